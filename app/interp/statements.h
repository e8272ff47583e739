// The statement table: every statement code of the catalogue (0x76 to
// 0x123) with its handler, in code order, and the forms of a statement that
// the keyword after it chooses (OPEN WINDOW, CLOSE OUTPUT, LOAD KEY,
// ? QUERY ...). The executor looks a statement up here; nothing registers
// itself.
//
// X(code, keyword, handler). A word that cannot begin a statement has
// MISPLACEDKEYWORD (or MISPLACEDKEYWORD2 above 0xFF). A member reference used as a statement comes as code 0xC6.
// A handler is named STMT and its keyword, a form's STMT and both keywords
// (STMTGOSUB, STMTLOADTEXT); statements.cpp checks it.
#pragma once
#include <cstdint>

#include "qx/tokens.h"

#define QX_STATEMENT_TABLE(X) \
    X(0x076, GOSUB, STMTGOSUB)                      \
    X(0x077, GOTO, STMTGOTO)                        \
    X(0x078, RESTORE, STMTRESTORE)                  \
    X(0x079, RESUME, STMTRESUME)                    \
    X(0x07A, LIST, STMTLIST)                        \
    X(0x07B, QUERYMARK, STMTQUERYMARK)              \
    X(0x07C, ADD, STMTADD)                          \
    X(0x07D, AFTER, STMTAFTER)                      \
    X(0x07E, ASK, STMTASK)                          \
    X(0x07F, BELL, STMTBELL)                        \
    X(0x080, BEFORE, STMTBEFORE)                    \
    X(0x081, BLANK, STMTBLANK)                      \
    X(0x082, BREAK, STMTBREAK)                      \
    X(0x083, CALL, STMTCALL)                        \
    X(0x084, CHAIN, STMTCHAIN)                      \
    X(0x085, CLEAR, STMTCLEAR)                      \
    X(0x086, CLOSE, STMTCLOSE)                      \
    X(0x087, CLS, STMTCLS)                          \
    X(0x088, COPY, STMTCOPY)                        \
    X(0x089, CREATE, STMTCREATE)                    \
    X(0x08A, DATA, STMTDATA)                        \
    X(0x08B, DATEBASE, STMTDATEBASE)                \
    X(0x08C, DEBUG, STMTDEBUG)                      \
    X(0x08D, DELETE, STMTDELETE)                    \
    X(0x08E, DIRECTORY, STMTDIRECTORY)              \
    X(0x08F, DISPLAY, STMTDISPLAY)                  \
    X(0x090, EDIT, STMTEDIT)                        \
    X(0x091, EJECT, STMTEJECT)                      \
    X(0x092, END, STMTEND)                          \
    X(0x093, MAX, MISPLACEDKEYWORD)                 \
    X(0x094, ENTER, qx::formview::STMTENTER)        \
    X(0x095, ERASE, STMTERASE)                      \
    X(0x096, EXECUTE, STMTEXECUTE)                  \
    X(0x097, EXPORT, STMTEXPORT)                    \
    X(0x098, FIELDS, MISPLACEDKEYWORD)              \
    X(0x099, FILE, STMTFILE)                        \
    X(0x09A, FOOTING, STMTFOOTING)                  \
    X(0x09B, FOR, STMTFOR)                          \
    X(0x09C, FORM, qx::formview::STMTFORM)          \
    X(0x09D, GET, STMTGET)                          \
    X(0x09E, GROUP, STMTGROUP)                      \
    X(0x09F, HEADING, STMTHEADING)                  \
    X(0x0A0, HOME, STMTHOME)                        \
    X(0x0A1, IF, STMTIF)                            \
    X(0x0A2, IMPORT, STMTIMPORT)                    \
    X(0x0A3, INDEX, STMTINDEX)                      \
    X(0x0A4, INPUT, STMTINPUT)                      \
    X(0x0A5, KEY, STMTKEY)                          \
    X(0x0A6, LABELS, STMTLABELS)                    \
    X(0x0A7, LET, STMTLET)                          \
    X(0x0A8, LOAD, STMTLOAD)                        \
    X(0x0A9, LOCATE, STMTLOCATE)                    \
    X(0x0AA, MAKE, STMTMAKE)                        \
    X(0x0AB, MEMORY, STMTMEMORY)                    \
    X(0x0AC, MENU, STMTMENU)                        \
    X(0x0AD, MERGE, STMTMERGE)                      \
    X(0x0AE, MODIFY, STMTMODIFY)                    \
    X(0x0AF, NEWLINE, STMTNEWLINE)                  \
    X(0x0B0, NEW, STMTNEW)                          \
    X(0x0B1, NEXT, STMTNEXT)                        \
    X(0x0B2, NUMBASE, STMTNUMBASE)                  \
    X(0x0B3, ON, STMTON)                            \
    X(0x0B4, OPEN, STMTOPEN)                        \
    X(0x0B5, ORDER, MISPLACEDKEYWORD)               \
    X(0x0B6, OUTPUT, STMTOUTPUT)                    \
    X(0x0B7, PASSWORD, STMTPASSWORD)                \
    X(0x0B8, POSITION, STMTPOSITION)                \
    X(0x0B9, PRINT, STMTPRINT)                      \
    X(0x0BA, PROTECT, STMTPROTECT)                  \
    X(0x0BB, QUIT, STMTQUIT)                        \
    X(0x0BC, READ, STMTREAD)                        \
    X(0x0BD, REM, STMTREM)                          \
    X(0x0BE, REMOVE, STMTREMOVE)                    \
    X(0x0BF, RENAME, STMTRENAME)                    \
    X(0x0C0, REORGANIZE, STMTREORGANIZE)            \
    X(0x0C1, REPORT, STMTREPORT)                    \
    X(0x0C2, REQUEST, STMTREQUEST)                  \
    X(0x0C3, RETURN, STMTRETURN)                    \
    X(0x0C4, RUN, STMTRUN)                          \
    X(0x0C5, SAVE, STMTSAVE)                        \
    X(0x0C6, RESERVED_198, qx::objects::STMTMEMBER) \
    X(0x0C7, RESERVED_199, MISPLACEDKEYWORD)        \
    X(0x0C8, SHOW, qx::editors::STMTSHOW)           \
    X(0x0C9, SELECT, STMTSELECT)                    \
    X(0x0CA, SET, STMTSET)                          \
    X(0x0CB, STATUS, qx::formview::STMTSTATUS)      \
    X(0x0CC, STORE, STMTSTORE)                      \
    X(0x0CD, UPDATE, qx::exchange::STMTUPDATE)      \
    X(0x0CE, VIEW, STMTVIEW)                        \
    X(0x0CF, WAIT, STMTWAIT)                        \
    X(0x0D0, WHERE, MISPLACEDKEYWORD)               \
    X(0x0D1, FG, STMTATTR)                          \
    X(0x0D2, BG, STMTATTR)                          \
    X(0x0D3, UL, STMTATTR)                          \
    X(0x0D4, BF, STMTATTR)                          \
    X(0x0D5, IT, STMTATTR)                          \
    X(0x0D6, ATTR, STMTATTR)                        \
    X(0x0D7, DIM, STMTDIM)                          \
    X(0x0D8, WHILE, STMTWHILE)                      \
    X(0x0D9, WEND, STMTWEND)                        \
    X(0x0DA, MIN, MISPLACEDKEYWORD)                 \
    X(0x0DB, VAR, MISPLACEDKEYWORD)                 \
    X(0x0DC, SD, MISPLACEDKEYWORD)                  \
    X(0x0DD, PG, STMTPG)                            \
    X(0x0DE, COMMS, STMTCOMMS)                      \
    X(0x0DF, MOUSE, STMTMOUSE)                      \
    X(0x0E0, SHARE, MISPLACEDKEYWORD)               \
    X(0x0E1, LOCK, STMTLOCK)                        \
    X(0x0E2, PANEL, STMTPANEL)                      \
    X(0x0E3, USERNAME, MISPLACEDKEYWORD)            \
    X(0x0E4, MACRO, MISPLACEDKEYWORD)               \
    X(0x0E5, FN, MISPLACEDKEYWORD)                  \
    X(0x0E6, CASE, STMTCASE)                        \
    X(0x0E7, IS, MISPLACEDKEYWORD)                  \
    X(0x0E8, DDEINIT, STMTDDEINIT)                  \
    X(0x0E9, DDEEXEC, STMTDDEEXEC)                  \
    X(0x0EA, DDETERM, STMTDDETERM)                  \
    X(0x0EB, DDEREQ, STMTDDEREQ)                    \
    X(0x0EC, DDEPOKE, STMTDDEPOKE)                  \
    X(0x0ED, PAGE, MISPLACEDKEYWORD)                \
    X(0x0EE, REGISTER, STMTREGISTER)                \
    X(0x0EF, UNLOCK, STMTUNLOCK)                    \
    X(0x0F0, SQL, qx::exchange::STMTSQL)            \
    X(0x0F1, DIALOG, STMTDIALOG)                    \
    X(0x0F2, DISTINCT, MISPLACEDKEYWORD)            \
    X(0x0F3, AVG, MISPLACEDKEYWORD)                 \
    X(0x0F4, WRAP, MISPLACEDKEYWORD)                \
    X(0x0F5, FILEINFO, MISPLACEDKEYWORD)            \
    X(0x0F6, FIELDINFO_S, MISPLACEDKEYWORD)         \
    X(0x0F7, PROGRAMFILE, MISPLACEDKEYWORD)         \
    X(0x0F8, RESERVED_248, MISPLACEDKEYWORD)        \
    X(0x0F9, ENTRYORDER, MISPLACEDKEYWORD)          \
    X(0x0FA, DBCOUNT, MISPLACEDKEYWORD)             \
    X(0x0FB, EODB, MISPLACEDKEYWORD)                \
    X(0x0FC, RESERVED_252, MISPLACEDKEYWORD)        \
    X(0x0FD, RESERVED_253, MISPLACEDKEYWORD)        \
    X(0x0FE, RESERVED_254, MISPLACEDKEYWORD)        \
    X(0x0FF, UNWRITABLE_255, MISPLACEDKEYWORD)      \
    X(0x100, UNWRITABLE_256, MISPLACEDKEYWORD2)     \
    X(0x101, CALC, MISPLACEDKEYWORD2)               \
    X(0x102, CURRENCYSYMBOL, MISPLACEDKEYWORD2)     \
    X(0x103, ANSICONVERT, MISPLACEDKEYWORD2)        \
    X(0x104, NULLMODE, MISPLACEDKEYWORD2)           \
    X(0x105, SUB, STMTSUB)                          \
    X(0x106, FUNCTION, STMTFUNCTION)                \
    X(0x107, DESCENDING2, MISPLACEDKEYWORD2)        \
    X(0x108, NUMDELIM, STMTNUMDELIM)                \
    X(0x109, SENDKEYS, STMTSENDKEYS)                \
    X(0x10A, APPACTIVATE, STMTAPPACTIVATE)          \
    X(0x10B, ELLIPSIS, MISPLACEDKEYWORD2)           \
    X(0x10C, WINDOW, MISPLACEDKEYWORD2)             \
    X(0x10D, REDIM, STMTREDIM)                      \
    X(0x10E, TABLEGRID, MISPLACEDKEYWORD2)          \
    X(0x10F, QBE, MISPLACEDKEYWORD2)                \
    X(0x110, FONT, MISPLACEDKEYWORD2)               \
    X(0x111, DISPLAYSPEED, MISPLACEDKEYWORD2)       \
    X(0x112, GLOBAL, STMTDIM)                       \
    X(0x113, ICON, STMTICON)                        \
    X(0x114, MCISEND, STMTMCISEND)                  \
    X(0x115, EVENTCLASS, STMTEVENTCLASS)            \
    X(0x116, EVENTPRIORITY, MISPLACEDKEYWORD2)      \
    X(0x117, REPEAT, MISPLACEDKEYWORD2)             \
    X(0x118, FILLARRAY, STMTFILLARRAY)              \
    X(0x119, HELP, STMTHELP)                        \
    X(0x11A, DROW, MISPLACEDKEYWORD2)               \
    X(0x11B, DDEREPLY, STMTDDEREPLY)                \
    X(0x11C, FLUSH, MISPLACEDKEYWORD2)              \
    X(0x11D, OLE, MISPLACEDKEYWORD2)                \
    X(0x11E, CASCADE, MISPLACEDKEYWORD2)            \
    X(0x11F, EVENTDEFAULT, STMTEVENTDEFAULT)        \
    X(0x120, CROSSTAB, MISPLACEDKEYWORD2)           \
    X(0x121, GETOBJECT, MISPLACEDKEYWORD2)          \
    X(0x122, CREATEOBJECT, MISPLACEDKEYWORD2)       \
    X(0x123, NOTHING, MISPLACEDKEYWORD2)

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
void STMTOPENFORM();
void STMTCLOSEFORM();
void STMTCLOSEREPORT();
void STMTLOADFORM();
void STMTLOADREPORT();
void STMTAFTER();
void STMTAPPACTIVATE();
void STMTATTR();
void STMTBEFORE();
void STMTBLANK();
void STMTCLEAR();
void STMTCLOSECOMMS();
void STMTCLOSEHELP();
void STMTCLOSEINPUT();
void STMTCLOSEOUTPUT();
void STMTCLOSE();
void STMTCLOSEWINDOW();
void STMTCOMMS();
void STMTCOPYFROM();
void STMTCOPYSELECT();
void STMTCOPYTO();
void STMTCREATE();
void STMTREORGANIZE();
void STMTDATEBASE();
void STMTDIM();
void STMTQUERYMARKDIRECTORY();
void STMTDIRECTORY();
void STMTDISPLAY();
void STMTERASE();
void STMTEXPORT();
void STMTFILE();
void STMTFILLARRAY();
void STMTFOOTING();
void STMTGROUP();
void STMTHEADING();
void STMTHELP();
void STMTIMPORT();
void STMTINDEX();
void STMTKEY();
void STMTLABELS();
void STMTQUERYMARKLIST();
void STMTLIST();
void STMTLOADKEY();
void STMTLOADSET();
void STMTLOCK();
void STMTMAKE();
void STMTMCISEND();
void STMTQUERYMARKMEMORY();
void STMTMEMORY();
void STMTMERGE();
void STMTMODIFY();
void STMTNEWLINE();
void STMTNUMBASE();
void STMTNUMDELIM();
void STMTOPEN();
void STMTOPENCOMMS();
void STMTOPENFILE();
void STMTOPENFIELDS();
void STMTCLOSEFIELDS();
void STMTCLOSEINDEX();
void STMTOPENINDEX();
void STMTOPENWINDOW();
void STMTOUTPUT();
void STMTPASSWORD();
void STMTPG();
void STMTPRINT();
void STMTQUERYMARKQBE();
void STMTQUERYMARKQUERY();
void STMTQUERYMARK();
void STMTREDIM();
void STMTREMOVE();
void STMTREPORT();
void STMTSAVEKEY();
void STMTSAVESET();
void STMTSELECT();
void STMTSENDKEYS();
void STMTQUERYMARKSTATUS();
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
void STMTWAITCOMMS();
void STMTQUERYMARKWINDOW();
void STMTSUB();
void STMTFUNCTION();
// The keyboard and screen statements (the shell's).
void STMTBELL();
void STMTCLS();
void STMTHOME();
// The menu, mouse, icon, REQUEST and DIALOG statements.
void STMTMENU();
void STMTMOUSE();
void STMTICON();
void STMTREQUEST();
void STMTDIALOG();

}  // namespace qx::interp
