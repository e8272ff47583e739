// The statement table: every statement code of the catalogue (0x76 to
// 0x123) with its handler, in code order, and the forms of a statement that
// the keyword after it chooses (OPEN WINDOW, CLOSE OUTPUT, LOAD KEY,
// ? QUERY ...). The executor looks a statement up here; nothing registers
// itself.
//
// X(code, keyword, handler). A word that cannot begin a statement has
// MISPLACEDKEYWORD (or MISPLACEDKEYWORD2 above 0xFF). A member reference used as a statement comes as code 0xC6.
#pragma once
#include <cstdint>

#include "qx/tokens.h"

#define QX_STATEMENT_TABLE(X) \
    X(0x076, GOSUB, STMTGOSUB)                               \
    X(0x077, GOTO, STMTGOTO)                                 \
    X(0x078, RESTORE, STMTRESTORE)                           \
    X(0x079, RESUME, STMTRESUME)                             \
    X(0x07A, LIST, list_statement)                           \
    X(0x07B, QUERYMARK, question_statement)                  \
    X(0x07C, ADD, add_statement)                             \
    X(0x07D, AFTER, after_statement)                         \
    X(0x07E, ASK, STMTASK)                                   \
    X(0x07F, BELL, bell_statement)                           \
    X(0x080, BEFORE, before_statement)                       \
    X(0x081, BLANK, blank_statement)                         \
    X(0x082, BREAK, STMTBREAK)                               \
    X(0x083, CALL, CALLSTATEMENT)                            \
    X(0x084, CHAIN, STMTCHAIN)                               \
    X(0x085, CLEAR, clear_statement)                         \
    X(0x086, CLOSE, close_statement)                         \
    X(0x087, CLS, cls_statement)                             \
    X(0x088, COPY, STMTCOPY)                                 \
    X(0x089, CREATE, create_statement)                       \
    X(0x08A, DATA, STMTDATA)                                 \
    X(0x08B, DATEBASE, datebase_statement)                   \
    X(0x08C, DEBUG, STMTDEBUG)                               \
    X(0x08D, DELETE, STMTDELETE)                             \
    X(0x08E, DIRECTORY, directory_statement)                 \
    X(0x08F, DISPLAY, display_statement)                     \
    X(0x090, EDIT, STMTEDIT)                                 \
    X(0x091, EJECT, STMTEJECT)                 \
    X(0x092, END, STMTEND)                                   \
    X(0x093, MAX, MISPLACEDKEYWORD)                          \
    X(0x094, ENTER, qx::formview::enter_statement)           \
    X(0x095, ERASE, erase_statement)                         \
    X(0x096, EXECUTE, STMTEXECUTE)                           \
    X(0x097, EXPORT, export_statement)                       \
    X(0x098, FIELDS, MISPLACEDKEYWORD)                       \
    X(0x099, FILE, file_statement)                           \
    X(0x09A, FOOTING, footing_statement)                     \
    X(0x09B, FOR, STMTFOR)                                   \
    X(0x09C, FORM, qx::formview::form_statement)             \
    X(0x09D, GET, STMTGET)                                   \
    X(0x09E, GROUP, group_statement)                         \
    X(0x09F, HEADING, heading_statement)                     \
    X(0x0A0, HOME, home_statement)                           \
    X(0x0A1, IF, STMTIF)                                     \
    X(0x0A2, IMPORT, import_statement)                       \
    X(0x0A3, INDEX, index_statement)                         \
    X(0x0A4, INPUT, STMTINPUT)                               \
    X(0x0A5, KEY, key_statement)                             \
    X(0x0A6, LABELS, labels_statement)                       \
    X(0x0A7, LET, LETSTATEMENT)                              \
    X(0x0A8, LOAD, STMTLOAD)                                 \
    X(0x0A9, LOCATE, STMTLOCATE)               \
    X(0x0AA, MAKE, make_statement)                           \
    X(0x0AB, MEMORY, memory_statement)                       \
    X(0x0AC, MENU, menu_statement)                           \
    X(0x0AD, MERGE, merge_statement)                         \
    X(0x0AE, MODIFY, modify_statement)                       \
    X(0x0AF, NEWLINE, newline_statement)                     \
    X(0x0B0, NEW, STMTNEW)                                   \
    X(0x0B1, NEXT, STMTNEXT)                                 \
    X(0x0B2, NUMBASE, numbase_statement)                     \
    X(0x0B3, ON, STMTON)                                     \
    X(0x0B4, OPEN, open_channel)                             \
    X(0x0B5, ORDER, MISPLACEDKEYWORD)                        \
    X(0x0B6, OUTPUT, output_statement)                       \
    X(0x0B7, PASSWORD, password_statement)                   \
    X(0x0B8, POSITION, STMTPOSITION)                         \
    X(0x0B9, PRINT, print_statement)                         \
    X(0x0BA, PROTECT, PRGPROTECT)               \
    X(0x0BB, QUIT, QUITSTATEMENT)                            \
    X(0x0BC, READ, STMTREAD)                                 \
    X(0x0BD, REM, STMTREM)                                   \
    X(0x0BE, REMOVE, remove_statement)                       \
    X(0x0BF, RENAME, STMTRENAME)                             \
    X(0x0C0, REORGANIZE, reorganize_statement)               \
    X(0x0C1, REPORT, report_statement)                       \
    X(0x0C2, REQUEST, request_statement_handler)             \
    X(0x0C3, RETURN, STMTRETURN)                             \
    X(0x0C4, RUN, STMTRUN)                                   \
    X(0x0C5, SAVE, STMTSAVE)                                 \
    X(0x0C6, RESERVED_198, qx::objects::member_statement)    \
    X(0x0C7, RESERVED_199, MISPLACEDKEYWORD)                 \
    X(0x0C8, SHOW, qx::editors::show_statement)              \
    X(0x0C9, SELECT, select_statement)                       \
    X(0x0CA, SET, STMTSET)                                   \
    X(0x0CB, STATUS, qx::formview::status_statement)         \
    X(0x0CC, STORE, store_statement)                         \
    X(0x0CD, UPDATE, qx::exchange::update_statement)         \
    X(0x0CE, VIEW, view_statement)                           \
    X(0x0CF, WAIT, STMTWAIT)                                 \
    X(0x0D0, WHERE, MISPLACEDKEYWORD)                        \
    X(0x0D1, FG, attribute_statement)                        \
    X(0x0D2, BG, attribute_statement)                        \
    X(0x0D3, UL, attribute_statement)                        \
    X(0x0D4, BF, attribute_statement)                        \
    X(0x0D5, IT, attribute_statement)                        \
    X(0x0D6, ATTR, attribute_statement)                      \
    X(0x0D7, DIM, dim_statement)                             \
    X(0x0D8, WHILE, STMTWHILE)                               \
    X(0x0D9, WEND, STMTWEND)                                 \
    X(0x0DA, MIN, MISPLACEDKEYWORD)                          \
    X(0x0DB, VAR, MISPLACEDKEYWORD)                          \
    X(0x0DC, SD, MISPLACEDKEYWORD)                           \
    X(0x0DD, PG, pg_statement)                               \
    X(0x0DE, COMMS, comms_statement)                         \
    X(0x0DF, MOUSE, mouse_statement)                         \
    X(0x0E0, SHARE, MISPLACEDKEYWORD)                        \
    X(0x0E1, LOCK, lock_statement)                           \
    X(0x0E2, PANEL, STMTPANEL)                               \
    X(0x0E3, USERNAME, MISPLACEDKEYWORD)                     \
    X(0x0E4, MACRO, MISPLACEDKEYWORD)                        \
    X(0x0E5, FN, MISPLACEDKEYWORD)                           \
    X(0x0E6, CASE, STMTCASE)                                 \
    X(0x0E7, IS, MISPLACEDKEYWORD)                           \
    X(0x0E8, DDEINIT, stmt_ddeinit)                          \
    X(0x0E9, DDEEXEC, stmt_ddeexec)                          \
    X(0x0EA, DDETERM, stmt_ddeterm)                          \
    X(0x0EB, DDEREQ, stmt_ddereq)                            \
    X(0x0EC, DDEPOKE, stmt_ddepoke)                          \
    X(0x0ED, PAGE, MISPLACEDKEYWORD)                         \
    X(0x0EE, REGISTER, REGISTERSTATEMENT)                    \
    X(0x0EF, UNLOCK, unlock_statement)                       \
    X(0x0F0, SQL, qx::exchange::sql_statement)               \
    X(0x0F1, DIALOG, dialog_statement)                       \
    X(0x0F2, DISTINCT, MISPLACEDKEYWORD)                     \
    X(0x0F3, AVG, MISPLACEDKEYWORD)                          \
    X(0x0F4, WRAP, MISPLACEDKEYWORD)                         \
    X(0x0F5, FILEINFO, MISPLACEDKEYWORD)                     \
    X(0x0F6, FIELDINFO_S, MISPLACEDKEYWORD)                  \
    X(0x0F7, PROGRAMFILE, MISPLACEDKEYWORD)                  \
    X(0x0F8, RESERVED_248, MISPLACEDKEYWORD)                 \
    X(0x0F9, ENTRYORDER, MISPLACEDKEYWORD)                   \
    X(0x0FA, DBCOUNT, MISPLACEDKEYWORD)                      \
    X(0x0FB, EODB, MISPLACEDKEYWORD)                         \
    X(0x0FC, RESERVED_252, MISPLACEDKEYWORD)                 \
    X(0x0FD, RESERVED_253, MISPLACEDKEYWORD)                 \
    X(0x0FE, RESERVED_254, MISPLACEDKEYWORD)                 \
    X(0x0FF, UNWRITABLE_255, MISPLACEDKEYWORD)               \
    X(0x100, UNWRITABLE_256, MISPLACEDKEYWORD2)              \
    X(0x101, CALC, MISPLACEDKEYWORD2)                        \
    X(0x102, CURRENCYSYMBOL, MISPLACEDKEYWORD2)              \
    X(0x103, ANSICONVERT, MISPLACEDKEYWORD2)                 \
    X(0x104, NULLMODE, MISPLACEDKEYWORD2)                    \
    X(0x105, SUB, sub_statement)                             \
    X(0x106, FUNCTION, function_statement)                   \
    X(0x107, DESCENDING2, MISPLACEDKEYWORD2)                 \
    X(0x108, NUMDELIM, numdelim_statement)                   \
    X(0x109, SENDKEYS, sendkeys_statement)                   \
    X(0x10A, APPACTIVATE, appactivate_statement)             \
    X(0x10B, ELLIPSIS, MISPLACEDKEYWORD2)                    \
    X(0x10C, WINDOW, MISPLACEDKEYWORD2)                      \
    X(0x10D, REDIM, redim_statement)                         \
    X(0x10E, TABLEGRID, MISPLACEDKEYWORD2)                   \
    X(0x10F, QBE, MISPLACEDKEYWORD2)                         \
    X(0x110, FONT, MISPLACEDKEYWORD2)                        \
    X(0x111, DISPLAYSPEED, MISPLACEDKEYWORD2)                \
    X(0x112, GLOBAL, dim_statement)                          \
    X(0x113, ICON, icon_statement)                           \
    X(0x114, MCISEND, mcisend_statement)                     \
    X(0x115, EVENTCLASS, STMTEVENTCLASS)                     \
    X(0x116, EVENTPRIORITY, MISPLACEDKEYWORD2)               \
    X(0x117, REPEAT, MISPLACEDKEYWORD2)                      \
    X(0x118, FILLARRAY, fillarray_statement)                 \
    X(0x119, HELP, help_statement)                           \
    X(0x11A, DROW, MISPLACEDKEYWORD2)                        \
    X(0x11B, DDEREPLY, stmt_ddereply)                        \
    X(0x11C, FLUSH, MISPLACEDKEYWORD2)                       \
    X(0x11D, OLE, MISPLACEDKEYWORD2)                         \
    X(0x11E, CASCADE, MISPLACEDKEYWORD2)                     \
    X(0x11F, EVENTDEFAULT, STMTEVENTDEFAULT)                 \
    X(0x120, CROSSTAB, MISPLACEDKEYWORD2)                    \
    X(0x121, GETOBJECT, MISPLACEDKEYWORD2)                   \
    X(0x122, CREATEOBJECT, MISPLACEDKEYWORD2)                \
    X(0x123, NOTHING, MISPLACEDKEYWORD2)                    

// X(statement, keyword, handler): the form's handler runs with the program
// pointer behind the keyword.
#define QX_STATEMENT_FORMS(X) \
    X(LOAD, TEXT, qx::editors::load_text)      \
    X(SAVE, TEXT, qx::editors::save_text)      \
    X(NEW, TEXT, qx::editors::new_text)        \
    X(LOAD, QUERY, qx::exchange::load_query)   \
    X(SAVE, QUERY, qx::exchange::save_query)   \
    X(NEW, QUERY, qx::exchange::new_query)     \
    X(LOAD, UPDATE, qx::exchange::load_update) \
    X(LOAD, LABELS, qx::exchange::load_labels) \
    X(LOAD, QBE, qx::exchange::load_qbe)       \
    X(SAVE, QBE, qx::exchange::save_qbe)       \
    X(NEW, QBE, qx::exchange::new_qbe)         \
    X(EDIT, QBE, qx::exchange::edit_qbe)       \
    X(COPY, QBE, qx::exchange::copy_qbe)       \
    X(COPY, QUERY, qx::exchange::copy_query)   \
    X(SAVE, UPDATE, qx::exchange::save_update) \
    X(NEW, UPDATE, qx::exchange::new_update)   \
    X(CLOSE, HELP, close_help)                 \
    X(SELECT, CASE, STMTSELECTCASE)            \
    X(QUERYMARK, QUERY, query_form)            \
    X(QUERYMARK, QBE, qbe_form)                \
    X(QUERYMARK, WINDOW, window_form)          \
    X(QUERYMARK, TEXT, text_form)              \
    X(QUERYMARK, LIST, list_form)              \
    X(QUERYMARK, DIRECTORY, directory_form)    \
    X(QUERYMARK, MEMORY, memory_form)          \
    X(QUERYMARK, STATUS, status_form)          \
    X(OPEN, WINDOW, open_window)               \
    X(CLOSE, OUTPUT, close_output)             \
    X(CLOSE, APPEND, close_output)             \
    X(CLOSE, INPUT, close_input)               \
    X(CLOSE, WINDOW, close_window)             \
    X(ON, EVENTCLASS, STMTONEVENTCLASS)        \
    X(COPY, FROM, copy_from)                   \
    X(COPY, SELECT, copy_select)               \
    X(COPY, TO, copy_to)                       \
    X(LOAD, KEY, load_key)                     \
    X(SAVE, KEY, save_key)                     \
    X(LOAD, SET, load_set)                     \
    X(SAVE, SET, save_set)                     \
    X(OPEN, FILE, open_file_statement)         \
    X(OPEN, FIELDS, open_fields_statement)     \
    X(CLOSE, FIELDS, close_fields_statement)   \
    X(CLOSE, INDEX, close_index_statement)     \
    X(OPEN, INDEX, open_index_statement)       \
    X(OPEN, COMMS, open_comms)                 \
    X(CLOSE, COMMS, close_comms)               \
    X(WAIT, COMMS, wait_comms)                 \
    X(OPEN, FORM, open_form_statement)         \
    X(CLOSE, FORM, close_form_statement)       \
    X(CLOSE, REPORT, close_report_statement)   \
    X(LOAD, FORM, load_form_statement)         \
    X(LOAD, REPORT, load_report_statement)

namespace qx::interp {

// The statement handlers of the interpreter's files that the table names
// (the others are declared with their parts).
void add_statement();
void open_form_statement();
void close_form_statement();
void close_report_statement();
void load_form_statement();
void load_report_statement();
void after_statement();
void appactivate_statement();
void attribute_statement();
void before_statement();
void blank_statement();
void clear_statement();
void close_comms();
void close_help();
void close_input();
void close_output();
void close_statement();
void close_window();
void comms_statement();
void copy_from();
void copy_select();
void copy_to();
void create_statement();
void reorganize_statement();
void datebase_statement();
void dim_statement();
void directory_form();
void directory_statement();
void display_statement();
void erase_statement();
void export_statement();
void file_statement();
void fillarray_statement();
void footing_statement();
void group_statement();
void heading_statement();
void help_statement();
void import_statement();
void index_statement();
void key_statement();
void labels_statement();
void list_form();
void list_statement();
void load_key();
void load_set();
void lock_statement();
void make_statement();
void mcisend_statement();
void memory_form();
void memory_statement();
void merge_statement();
void modify_statement();
void newline_statement();
void numbase_statement();
void numdelim_statement();
void open_channel();
void open_comms();
void open_file_statement();
void open_fields_statement();
void close_fields_statement();
void close_index_statement();
void open_index_statement();
void open_window();
void output_statement();
void password_statement();
void pg_statement();
void print_statement();
void qbe_form();
void query_form();
void question_statement();
void redim_statement();
void remove_statement();
void report_statement();
void save_key();
void save_set();
void select_statement();
void sendkeys_statement();
void status_form();
void stmt_ddeexec();
void stmt_ddeinit();
void stmt_ddepoke();
void stmt_ddereply();
void stmt_ddereq();
void stmt_ddeterm();
void store_statement();
void text_form();
void unlock_statement();
void view_statement();
void wait_comms();
void window_form();
void sub_statement();
void function_statement();
// The keyboard and screen statements (the shell's).
void bell_statement();
void cls_statement();
void home_statement();
// The menu, mouse, icon, REQUEST and DIALOG statements.
void menu_statement();
void mouse_statement();
void icon_statement();
void request_statement_handler();
void dialog_statement();

}  // namespace qx::interp
