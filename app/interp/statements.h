// The statement table: every statement code of the catalogue (0x76 to
// 0x123) with its handler, in code order, and the forms of a statement that
// the keyword after it chooses (OPEN WINDOW, CLOSE OUTPUT, LOAD KEY,
// ? QUERY ...). The executor looks a statement up here; nothing registers
// itself.
//
// X(code, keyword, handler, contexts). A word that cannot begin a statement
// has MISPLACEDKEYWORD (or MISPLACEDKEYWORD2 above 0xFF). A member reference
// used as a statement comes as code 0xC6. contexts: the contexts that
// refuse the statement or run it their own way (StatementContext).
// A handler is named STMT and its keyword, a form's STMT and both keywords
// (STMTGOSUB, STMTLOADTEXT); statements.cpp checks it.
#pragma once
#include <cstdint>

#include "qx/tokens.h"

namespace qx::interp {

// The contexts a run may be in that treat some statements otherwise, as
// flags: a statement's row names those that treat it so, and the executor
// looks at them while one is in force (StatementContextScope, executor.h).
enum StatementContext : uint8_t {
    // A message event refuses a statement that ends or replaces the run
    // (129; END only alone: END IF, END SUB ... run).
    kInMessageEvent = 0x01,
    // A sent message event refuses DEBUG too.
    kInSentMessageEvent = 0x02,
    // Executed DDE commands end at QUIT, which asks the frame to shut down.
    kInDdeExecute = 0x04,
};

}  // namespace qx::interp

// statements.cpp expands this with a different X for each array it builds, so row order is code
// order and must stay so. A new code goes in as a row with the next code and a keyword whose TK_
// token equals that code, or the build fails. Every array is indexed by code minus 0x76, so DIM
// (0xD7) sits at 97. Only five rows name contexts: CHAIN, DEBUG, END, QUIT and RUN.
#define QX_STATEMENT_TABLE(X) \
    X(0x076, GOSUB, STMTGOSUB, 0)                             \
    X(0x077, GOTO, STMTGOTO, 0)                               \
    X(0x078, RESTORE, STMTRESTORE, 0)                         \
    X(0x079, RESUME, STMTRESUME, 0)                           \
    X(0x07A, LIST, STMTLIST, 0)                               \
    X(0x07B, QUERYMARK, STMTQUERYMARK, 0)                     \
    X(0x07C, ADD, STMTADD, 0)                                 \
    X(0x07D, AFTER, STMTAFTER, 0)                             \
    X(0x07E, ASK, STMTASK, 0)                                 \
    X(0x07F, BELL, STMTBELL, 0)                               \
    X(0x080, BEFORE, STMTBEFORE, 0)                           \
    X(0x081, BLANK, STMTBLANK, 0)                             \
    X(0x082, BREAK, STMTBREAK, 0)                             \
    X(0x083, CALL, STMTCALL, 0)                               \
    X(0x084, CHAIN, STMTCHAIN, kInMessageEvent)               \
    X(0x085, CLEAR, STMTCLEAR, 0)                             \
    X(0x086, CLOSE, STMTCLOSE, 0)                             \
    X(0x087, CLS, STMTCLS, 0)                                 \
    X(0x088, COPY, STMTCOPY, 0)                               \
    X(0x089, CREATE, STMTCREATE, 0)                           \
    X(0x08A, DATA, STMTDATA, 0)                               \
    X(0x08B, DATEBASE, STMTDATEBASE, 0)                       \
    X(0x08C, DEBUG, STMTDEBUG, kInSentMessageEvent)           \
    X(0x08D, DELETE, STMTDELETE, 0)                           \
    X(0x08E, DIRECTORY, STMTDIRECTORY, 0)                     \
    X(0x08F, DISPLAY, STMTDISPLAY, 0)                         \
    X(0x090, EDIT, STMTEDIT, 0)                               \
    X(0x091, EJECT, STMTEJECT, 0)                             \
    X(0x092, END, STMTEND, kInMessageEvent)                   \
    X(0x093, MAX, MISPLACEDKEYWORD, 0)                        \
    X(0x094, ENTER, qx::formview::STMTENTER, 0)               \
    X(0x095, ERASE, STMTERASE, 0)                             \
    X(0x096, EXECUTE, STMTEXECUTE, 0)                         \
    X(0x097, EXPORT, STMTEXPORT, 0)                           \
    X(0x098, FIELDS, MISPLACEDKEYWORD, 0)                     \
    X(0x099, FILE, STMTFILE, 0)                               \
    X(0x09A, FOOTING, STMTFOOTING, 0)                         \
    X(0x09B, FOR, STMTFOR, 0)                                 \
    X(0x09C, FORM, qx::formview::STMTFORM, 0)                 \
    X(0x09D, GET, STMTGET, 0)                                 \
    X(0x09E, GROUP, STMTGROUP, 0)                             \
    X(0x09F, HEADING, STMTHEADING, 0)                         \
    X(0x0A0, HOME, STMTHOME, 0)                               \
    X(0x0A1, IF, STMTIF, 0)                                   \
    X(0x0A2, IMPORT, STMTIMPORT, 0)                           \
    X(0x0A3, INDEX, STMTINDEX, 0)                             \
    X(0x0A4, INPUT, STMTINPUT, 0)                             \
    X(0x0A5, KEY, STMTKEY, 0)                                 \
    X(0x0A6, LABELS, STMTLABELS, 0)                           \
    X(0x0A7, LET, STMTLET, 0)                                 \
    X(0x0A8, LOAD, STMTLOAD, 0)                               \
    X(0x0A9, LOCATE, STMTLOCATE, 0)                           \
    X(0x0AA, MAKE, STMTMAKE, 0)                               \
    X(0x0AB, MEMORY, STMTMEMORY, 0)                           \
    X(0x0AC, MENU, STMTMENU, 0)                               \
    X(0x0AD, MERGE, STMTMERGE, 0)                             \
    X(0x0AE, MODIFY, STMTMODIFY, 0)                           \
    X(0x0AF, NEWLINE, STMTNEWLINE, 0)                         \
    X(0x0B0, NEW, STMTNEW, 0)                                 \
    X(0x0B1, NEXT, STMTNEXT, 0)                               \
    X(0x0B2, NUMBASE, STMTNUMBASE, 0)                         \
    X(0x0B3, ON, STMTON, 0)                                   \
    X(0x0B4, OPEN, STMTOPEN, 0)                               \
    X(0x0B5, ORDER, MISPLACEDKEYWORD, 0)                      \
    X(0x0B6, OUTPUT, STMTOUTPUT, 0)                           \
    X(0x0B7, PASSWORD, STMTPASSWORD, 0)                       \
    X(0x0B8, POSITION, STMTPOSITION, 0)                       \
    X(0x0B9, PRINT, STMTPRINT, 0)                             \
    X(0x0BA, PROTECT, STMTPROTECT, 0)                         \
    X(0x0BB, QUIT, STMTQUIT, kInMessageEvent | kInDdeExecute) \
    X(0x0BC, READ, STMTREAD, 0)                               \
    X(0x0BD, REM, STMTREM, 0)                                 \
    X(0x0BE, REMOVE, STMTREMOVE, 0)                           \
    X(0x0BF, RENAME, STMTRENAME, 0)                           \
    X(0x0C0, REORGANIZE, STMTREORGANIZE, 0)                   \
    X(0x0C1, REPORT, STMTREPORT, 0)                           \
    X(0x0C2, REQUEST, STMTREQUEST, 0)                         \
    X(0x0C3, RETURN, STMTRETURN, 0)                           \
    X(0x0C4, RUN, STMTRUN, kInMessageEvent)                   \
    X(0x0C5, SAVE, STMTSAVE, 0)                               \
    X(0x0C6, RESERVED_198, qx::objects::STMTMEMBER, 0)        \
    X(0x0C7, RESERVED_199, MISPLACEDKEYWORD, 0)               \
    X(0x0C8, SHOW, qx::editors::STMTSHOW, 0)                  \
    X(0x0C9, SELECT, STMTSELECT, 0)                           \
    X(0x0CA, SET, STMTSET, 0)                                 \
    X(0x0CB, STATUS, qx::formview::STMTSTATUS, 0)             \
    X(0x0CC, STORE, STMTSTORE, 0)                             \
    X(0x0CD, UPDATE, qx::exchange::STMTUPDATE, 0)             \
    X(0x0CE, VIEW, STMTVIEW, 0)                               \
    X(0x0CF, WAIT, STMTWAIT, 0)                               \
    X(0x0D0, WHERE, MISPLACEDKEYWORD, 0)                      \
    X(0x0D1, FG, STMTATTR, 0)                                 \
    X(0x0D2, BG, STMTATTR, 0)                                 \
    X(0x0D3, UL, STMTATTR, 0)                                 \
    X(0x0D4, BF, STMTATTR, 0)                                 \
    X(0x0D5, IT, STMTATTR, 0)                                 \
    X(0x0D6, ATTR, STMTATTR, 0)                               \
    X(0x0D7, DIM, STMTDIM, 0)                                 \
    X(0x0D8, WHILE, STMTWHILE, 0)                             \
    X(0x0D9, WEND, STMTWEND, 0)                               \
    X(0x0DA, MIN, MISPLACEDKEYWORD, 0)                        \
    X(0x0DB, VAR, MISPLACEDKEYWORD, 0)                        \
    X(0x0DC, SD, MISPLACEDKEYWORD, 0)                         \
    X(0x0DD, PG, STMTPG, 0)                                   \
    X(0x0DE, COMMS, STMTCOMMS, 0)                             \
    X(0x0DF, MOUSE, STMTMOUSE, 0)                             \
    X(0x0E0, SHARE, MISPLACEDKEYWORD, 0)                      \
    X(0x0E1, LOCK, STMTLOCK, 0)                               \
    X(0x0E2, PANEL, STMTPANEL, 0)                             \
    X(0x0E3, USERNAME, MISPLACEDKEYWORD, 0)                   \
    X(0x0E4, MACRO, MISPLACEDKEYWORD, 0)                      \
    X(0x0E5, FN, MISPLACEDKEYWORD, 0)                         \
    X(0x0E6, CASE, STMTCASE, 0)                               \
    X(0x0E7, IS, MISPLACEDKEYWORD, 0)                         \
    X(0x0E8, DDEINIT, STMTDDEINIT, 0)                         \
    X(0x0E9, DDEEXEC, STMTDDEEXEC, 0)                         \
    X(0x0EA, DDETERM, STMTDDETERM, 0)                         \
    X(0x0EB, DDEREQ, STMTDDEREQ, 0)                           \
    X(0x0EC, DDEPOKE, STMTDDEPOKE, 0)                         \
    X(0x0ED, PAGE, MISPLACEDKEYWORD, 0)                       \
    X(0x0EE, REGISTER, STMTREGISTER, 0)                       \
    X(0x0EF, UNLOCK, STMTUNLOCK, 0)                           \
    X(0x0F0, SQL, qx::exchange::STMTSQL, 0)                   \
    X(0x0F1, DIALOG, STMTDIALOG, 0)                           \
    X(0x0F2, DISTINCT, MISPLACEDKEYWORD, 0)                   \
    X(0x0F3, AVG, MISPLACEDKEYWORD, 0)                        \
    X(0x0F4, WRAP, MISPLACEDKEYWORD, 0)                       \
    X(0x0F5, FILEINFO, MISPLACEDKEYWORD, 0)                   \
    X(0x0F6, FIELDINFO_S, MISPLACEDKEYWORD, 0)                \
    X(0x0F7, PROGRAMFILE, MISPLACEDKEYWORD, 0)                \
    X(0x0F8, RESERVED_248, MISPLACEDKEYWORD, 0)               \
    X(0x0F9, ENTRYORDER, MISPLACEDKEYWORD, 0)                 \
    X(0x0FA, DBCOUNT, MISPLACEDKEYWORD, 0)                    \
    X(0x0FB, EODB, MISPLACEDKEYWORD, 0)                       \
    X(0x0FC, RESERVED_252, MISPLACEDKEYWORD, 0)               \
    X(0x0FD, RESERVED_253, MISPLACEDKEYWORD, 0)               \
    X(0x0FE, RESERVED_254, MISPLACEDKEYWORD, 0)               \
    X(0x0FF, UNWRITABLE_255, MISPLACEDKEYWORD, 0)             \
    X(0x100, UNWRITABLE_256, MISPLACEDKEYWORD2, 0)            \
    X(0x101, CALC, MISPLACEDKEYWORD2, 0)                      \
    X(0x102, CURRENCYSYMBOL, MISPLACEDKEYWORD2, 0)            \
    X(0x103, ANSICONVERT, MISPLACEDKEYWORD2, 0)               \
    X(0x104, NULLMODE, MISPLACEDKEYWORD2, 0)                  \
    X(0x105, SUB, STMTSUB, 0)                                 \
    X(0x106, FUNCTION, STMTFUNCTION, 0)                       \
    X(0x107, DESCENDING2, MISPLACEDKEYWORD2, 0)               \
    X(0x108, NUMDELIM, STMTNUMDELIM, 0)                       \
    X(0x109, SENDKEYS, STMTSENDKEYS, 0)                       \
    X(0x10A, APPACTIVATE, STMTAPPACTIVATE, 0)                 \
    X(0x10B, ELLIPSIS, MISPLACEDKEYWORD2, 0)                  \
    X(0x10C, WINDOW, MISPLACEDKEYWORD2, 0)                    \
    X(0x10D, REDIM, STMTREDIM, 0)                             \
    X(0x10E, TABLEGRID, MISPLACEDKEYWORD2, 0)                 \
    X(0x10F, QBE, MISPLACEDKEYWORD2, 0)                       \
    X(0x110, FONT, MISPLACEDKEYWORD2, 0)                      \
    X(0x111, DISPLAYSPEED, MISPLACEDKEYWORD2, 0)              \
    X(0x112, GLOBAL, STMTDIM, 0)                              \
    X(0x113, ICON, STMTICON, 0)                               \
    X(0x114, MCISEND, STMTMCISEND, 0)                         \
    X(0x115, EVENTCLASS, STMTEVENTCLASS, 0)                   \
    X(0x116, EVENTPRIORITY, MISPLACEDKEYWORD2, 0)             \
    X(0x117, REPEAT, MISPLACEDKEYWORD2, 0)                    \
    X(0x118, FILLARRAY, STMTFILLARRAY, 0)                     \
    X(0x119, HELP, STMTHELP, 0)                               \
    X(0x11A, DROW, MISPLACEDKEYWORD2, 0)                      \
    X(0x11B, DDEREPLY, STMTDDEREPLY, 0)                       \
    X(0x11C, FLUSH, MISPLACEDKEYWORD2, 0)                     \
    X(0x11D, OLE, MISPLACEDKEYWORD2, 0)                       \
    X(0x11E, CASCADE, MISPLACEDKEYWORD2, 0)                   \
    X(0x11F, EVENTDEFAULT, STMTEVENTDEFAULT, 0)               \
    X(0x120, CROSSTAB, MISPLACEDKEYWORD2, 0)                  \
    X(0x121, GETOBJECT, MISPLACEDKEYWORD2, 0)                 \
    X(0x122, CREATEOBJECT, MISPLACEDKEYWORD2, 0)              \
    X(0x123, NOTHING, MISPLACEDKEYWORD2, 0)

// X(statement, keyword, handler): the form's handler runs with the program
// pointer behind the keyword.
#define QX_STATEMENT_FORMS(X) \
    X(LOAD, TEXT, qx::editors::STMTLOADTEXT)        \
    X(SAVE, TEXT, qx::editors::STMTSAVETEXT)        \
    X(NEW, TEXT, qx::editors::STMTNEWTEXT)          \
    X(LOAD, QUERY, qx::exchange::STMTLOADQUERY)     \
    X(SAVE, QUERY, qx::exchange::STMTSAVEQUERY)     \
    X(NEW, QUERY, qx::exchange::STMTNEWQUERY)       \
    X(LOAD, UPDATE, qx::exchange::STMTLOADUPDATE)   \
    X(LOAD, LABELS, qx::exchange::STMTLOADLABELS)   \
    X(LOAD, QBE, qx::exchange::STMTLOADQBE)         \
    X(SAVE, QBE, qx::exchange::STMTSAVEQBE)         \
    X(NEW, QBE, qx::exchange::STMTNEWQBE)           \
    X(EDIT, QBE, qx::exchange::STMTEDITQBE)         \
    X(COPY, QBE, qx::exchange::STMTCOPYQBE)         \
    X(COPY, QUERY, qx::exchange::STMTCOPYQUERY)     \
    X(SAVE, UPDATE, qx::exchange::STMTSAVEUPDATE)   \
    X(NEW, UPDATE, qx::exchange::STMTNEWUPDATE)     \
    X(CLOSE, HELP, STMTCLOSEHELP)                   \
    X(SELECT, CASE, STMTSELECTCASE)                 \
    X(QUERYMARK, QUERY, STMTQUERYMARKQUERY)         \
    X(QUERYMARK, QBE, STMTQUERYMARKQBE)             \
    X(QUERYMARK, WINDOW, STMTQUERYMARKWINDOW)       \
    X(QUERYMARK, TEXT, STMTQUERYMARKTEXT)           \
    X(QUERYMARK, LIST, STMTQUERYMARKLIST)           \
    X(QUERYMARK, DIRECTORY, STMTQUERYMARKDIRECTORY) \
    X(QUERYMARK, MEMORY, STMTQUERYMARKMEMORY)       \
    X(QUERYMARK, STATUS, STMTQUERYMARKSTATUS)       \
    X(OPEN, WINDOW, STMTOPENWINDOW)                 \
    X(CLOSE, OUTPUT, STMTCLOSEOUTPUT)               \
    X(CLOSE, APPEND, STMTCLOSEOUTPUT)               \
    X(CLOSE, INPUT, STMTCLOSEINPUT)                 \
    X(CLOSE, WINDOW, STMTCLOSEWINDOW)               \
    X(ON, EVENTCLASS, STMTONEVENTCLASS)             \
    X(COPY, FROM, STMTCOPYFROM)                     \
    X(COPY, SELECT, STMTCOPYSELECT)                 \
    X(COPY, TO, STMTCOPYTO)                         \
    X(LOAD, KEY, STMTLOADKEY)                       \
    X(SAVE, KEY, STMTSAVEKEY)                       \
    X(LOAD, SET, STMTLOADSET)                       \
    X(SAVE, SET, STMTSAVESET)                       \
    X(OPEN, FILE, STMTOPENFILE)                     \
    X(OPEN, FIELDS, STMTOPENFIELDS)                 \
    X(CLOSE, FIELDS, STMTCLOSEFIELDS)               \
    X(CLOSE, INDEX, STMTCLOSEINDEX)                 \
    X(OPEN, INDEX, STMTOPENINDEX)                   \
    X(OPEN, COMMS, STMTOPENCOMMS)                   \
    X(CLOSE, COMMS, STMTCLOSECOMMS)                 \
    X(WAIT, COMMS, STMTWAITCOMMS)                   \
    X(OPEN, FORM, STMTOPENFORM)                     \
    X(CLOSE, FORM, STMTCLOSEFORM)                   \
    X(CLOSE, REPORT, STMTCLOSEREPORT)               \
    X(LOAD, FORM, STMTLOADFORM)                     \
    X(LOAD, REPORT, STMTLOADREPORT)

namespace qx::interp {

// The statement handlers of the interpreter's files that the table names
// (the others are declared with their parts).
void STMTADD();
// The OPEN FORM form, reached through statement_form after OPEN; the next four lines are CLOSE
// FORM, CLOSE REPORT, LOAD FORM and LOAD REPORT.
void STMTOPENFORM();
void STMTCLOSEFORM();
void STMTCLOSEREPORT();
void STMTLOADFORM();
void STMTLOADREPORT();
// AFTER, row 0x7D.
void STMTAFTER();
// APPACTIVATE, row 0x10A, index 148 of the arrays.
void STMTAPPACTIVATE();
// Shared by the six rows FG, BG, UL, BF, IT and ATTR (0xD1 to 0xD6). replace_statement changes one
// code's slot per call, so replacing it for all six takes six calls.
void STMTATTR();
// BEFORE, row 0x80.
void STMTBEFORE();
// BLANK, row 0x81.
void STMTBLANK();
// CLEAR, row 0x85.
void STMTCLEAR();
// The CLOSE COMMS form; OPEN COMMS and WAIT COMMS have their own handlers.
void STMTCLOSECOMMS();
// The CLOSE HELP form; HELP alone is its own statement at 0x119, with STMTHELP.
void STMTCLOSEHELP();
void STMTCLOSEINPUT();
// Serves two forms, CLOSE OUTPUT and CLOSE APPEND.
void STMTCLOSEOUTPUT();
// The CLOSE row, 0x86. CLOSE begins ten forms (HELP, OUTPUT, APPEND, INPUT, WINDOW, FIELDS, INDEX,
// COMMS, FORM, REPORT), so it gets no slot in g_plain_statements.
void STMTCLOSE();
void STMTCLOSEWINDOW();
void STMTCOMMS();
// The COPY FROM form; the next two are COPY SELECT and COPY TO. COPY QBE and COPY QUERY have
// handlers in qx::exchange.
void STMTCOPYFROM();
void STMTCOPYSELECT();
void STMTCOPYTO();
// CREATE, row 0x89.
void STMTCREATE();
// REORGANIZE, row 0xC0.
void STMTREORGANIZE();
void STMTDATEBASE();
// Serves both DIM (0xD7) and GLOBAL (0x112).
void STMTDIM();
// The ? DIRECTORY form; QUERYMARK begins eight forms: QUERY, QBE, WINDOW, TEXT, LIST, DIRECTORY,
// MEMORY and STATUS.
void STMTQUERYMARKDIRECTORY();
// DIRECTORY alone, row 0x8E.
void STMTDIRECTORY();
void STMTDISPLAY();
void STMTERASE();
void STMTEXPORT();
// FILE, row 0x99; OPEN FILE is a separate form handler.
void STMTFILE();
void STMTFILLARRAY();
void STMTFOOTING();
void STMTGROUP();
void STMTHEADING();
void STMTHELP();
void STMTIMPORT();
void STMTINDEX();
// KEY alone, row 0xA5; LOAD KEY and SAVE KEY are forms with their own handlers.
void STMTKEY();
void STMTLABELS();
// The ? LIST form; LIST alone is row 0x7A.
void STMTQUERYMARKLIST();
void STMTLIST();
// The LOAD KEY form. LOAD begins nine forms (TEXT, QUERY, UPDATE, LABELS, QBE, KEY, SET, FORM,
// REPORT), so it has no plain slot.
void STMTLOADKEY();
// The LOAD SET form.
void STMTLOADSET();
void STMTLOCK();
void STMTMAKE();
void STMTMCISEND();
// The ? MEMORY form; MEMORY alone is row 0xAB.
void STMTQUERYMARKMEMORY();
void STMTMEMORY();
void STMTMERGE();
void STMTMODIFY();
void STMTNEWLINE();
void STMTNUMBASE();
void STMTNUMDELIM();
// The OPEN row, 0xB4. OPEN begins six forms (WINDOW, FILE, FIELDS, INDEX, COMMS, FORM), so it has
// no plain slot.
void STMTOPEN();
void STMTOPENCOMMS();
void STMTOPENFILE();
// The OPEN FIELDS form; FIELDS alone (0x98) is a misplaced keyword.
void STMTOPENFIELDS();
// The CLOSE FIELDS form; the next two are CLOSE INDEX and OPEN INDEX, while INDEX alone (0xA3) has
// STMTINDEX.
void STMTCLOSEFIELDS();
void STMTCLOSEINDEX();
void STMTOPENINDEX();
// The OPEN WINDOW form; WINDOW alone (0x10C) cannot begin a statement.
void STMTOPENWINDOW();
void STMTOUTPUT();
void STMTPASSWORD();
// PG, row 0xDD.
void STMTPG();
void STMTPRINT();
void STMTQUERYMARKQBE();
void STMTQUERYMARKQUERY();
// ? alone, row 0x7B; it is also the first keyword of eight forms.
void STMTQUERYMARK();
void STMTREDIM();
void STMTREMOVE();
void STMTREPORT();
// The SAVE KEY form; SAVE begins six forms (TEXT, QUERY, QBE, UPDATE, KEY, SET).
void STMTSAVEKEY();
// The SAVE SET form; LOAD SET is the matching form of LOAD.
void STMTSAVESET();
// The SELECT row, 0xC9. SELECT CASE is a form, CASE alone (0xE6) has STMTCASE, and COPY SELECT
// uses STMTCOPYSELECT.
void STMTSELECT();
void STMTSENDKEYS();
void STMTQUERYMARKSTATUS();
// DDEEXEC, row 0xE9; the next five are DDEINIT, DDEPOKE, DDEREPLY, DDEREQ and DDETERM.
void STMTDDEEXEC();
void STMTDDEINIT();
void STMTDDEPOKE();
void STMTDDEREPLY();
void STMTDDEREQ();
void STMTDDETERM();
void STMTSTORE();
void STMTQUERYMARKTEXT();
void STMTUNLOCK();
void STMTVIEW();
// The WAIT COMMS form, the only form that WAIT (0xCF) begins.
void STMTWAITCOMMS();
// The ? WINDOW form.
void STMTQUERYMARKWINDOW();
// SUB, row 0x105; FUNCTION follows at 0x106. Both are above 0xFF.
void STMTSUB();
void STMTFUNCTION();
// The keyboard and screen statements (the shell's).
void STMTBELL();
// Asks the shell to clear its text area; defined in statements.cpp along with STMTBELL and
// STMTHOME.
void STMTCLS();
// Asks the shell to move its caret home.
void STMTHOME();
// The menu, mouse, icon, REQUEST and DIALOG statements.
void STMTMENU();
// MOUSE, row 0xDF.
void STMTMOUSE();
// ICON, row 0x113.
void STMTICON();
// REQUEST, row 0xC2.
void STMTREQUEST();
// DIALOG, row 0xF1.
void STMTDIALOG();

}  // namespace qx::interp
