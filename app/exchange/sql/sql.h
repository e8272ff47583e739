// The main program's SQL connections and the SQL statement: numbered
// connections through server link libraries (loaded by name from the
// program's folder) or through the file engine's ODBC link, both driven
// through the same twelve driver entries (qx/sqllink.h).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qx/fileengine.h"
#include "exchange/exchange.h"
#include "qx/sqllink.h"
#include "qx/variables.h"
#include "qxplat/module.h"

namespace qx::exchange::sql {

enum : uint16_t { KIND_LINK = 1, KIND_ODBC = 2 };

// State flags of a connection.
enum : uint16_t {
    SQLF_SENT = 0x01,       // a statement was sent and is not finished
    SQLF_DESCRIBED = 0x02,  // its result columns are described
    SQLF_FETCHING = 0x04,
};

struct SQLCONN {
    uint16_t number = 0;
    uint16_t kind = 0;
    uint16_t charset = 0;  // QXSQL_ANSI, QXSQL_OEM, 0 not stated
    uint16_t handle = 0;
    qxplat::HINSTANCE library = 0;
    char library_name[10] = {};
    uint16_t flags = 0;
    // The result columns or the bind list, chained by next/prev.
    std::vector<std::unique_ptr<SQLCOLUMN>> columns;
    SQLDRIVERTABLE driver{};
    std::string source;  // ODBC data source name (OEM); empty for a link
    // The driver takes the values of a statement as parameters
    // (QXSQL_SEND_PARAMETER): the ODBC link, and links of version 13 on.
    bool parameters = false;
};

// ---- Connections ----
// The connections in the order they were made; the current one (or null).
std::vector<std::unique_ptr<SQLCONN>>& connection_list();
SQLCONN* current_connection();
// The name of the ODBC source most recently connected or chosen.
std::string& current_source_name();
uint16_t& debug_level();
// The language's STATUS value.
int32_t& status_value();

// Makes connection n (CONNECT) from a connect text (its words separated by
// blanks or commas); raises on failure.
void SQLCONNECTLIB(uint16_t number, uint16_t charset, const char* text);
// The same from its words: the name, then the link's four words or the
// ODBC road's user and password ("?" and a connect text). No words make
// connection n current. Every word is wiped afterwards.
void SQLCONNECTWORDS(uint16_t number, uint16_t charset, std::vector<std::string>& words);
// Connects an ODBC source under the next free number: 0, 11 cancelled, else an error.
uint16_t SQLCONNECTODBC(const char* source, uint16_t charset);
uint16_t SQLFINDODBC(const char* source);
void SQLDISCONNECT(uint16_t number);
uint16_t SQLDISCONNECTODBC(const char* source);
uint16_t SQLDISCONNECTONE(SQLCONN* conn);
// 11 cancels the statement in progress; any other code disconnects all and
// raises the last error met.
void SQLCLOSEALL(uint16_t code);
// The driver's error text into buffer (QXSQL_ERROR_SIZE bytes): the message number.
uint16_t SQLERRORTEXT(char* buffer);
// The text of the SQL error raised last (what ERR$(0) gives after 182).
const std::string& kept_error_text();
void SQLFREECOLUMNS(SQLCONN* conn);
void SQLSETDEBUG();
// The SQL debug level set, and handed to the current connection's driver.
void set_debug_level(uint16_t level);
void SQLLISTCONNECTIONS();
// Raises the driver's error of the current connection with its text.
[[noreturn]] void raise_driver_error();
// A column record appended to the list (88 raised after cancelling).
SQLCOLUMN* append_column(SQLCONN* conn);

// The ODBC login (the SQL Connect dialog; 31 bytes each): false when cancelled.
bool login_dialog(char* user, char* password);

// Texts of the connection's character set: OEM to ANSI and back, in place.
void to_ansi(SQLCONN* conn, char* text, size_t length);
void to_oem(SQLCONN* conn, char* text, size_t length);

// The macro recorder: the character-set word of the statement being
// recorded ("ANSI", "OEM" or nothing); SQL BUILDFILE of an import (the bare
// file name and the select text) and SQL BUILDTABLE of an export.
void SQLRECORDCHARSET(uint16_t charset);
void record_build_file(const char* file_name, const std::string& select);
void record_build_table(const char* table);

// Tests: a connection record added as if connected (nothing is called).
SQLCONN* add_test_connection(uint16_t number, uint16_t kind, const char* source);

// ---- The statement ----
void SQLSTATEMENT();
// Sends, executes and fetches as the statement does (subcommand numbers as
// the statement's words; file name in double quotes for BUILDFILE).
void SQLEXECUTE(uint16_t subcommand, const char* file_name);
void SQLSENDTABLE(uint16_t subcommand, const char* table);

enum : uint16_t {
    SUB_CONNECT = 1,
    SUB_DISCONNECT,
    SUB_FETCH,
    SUB_PREPARE,
    SUB_BUILDFILE,
    SUB_CREATEFILE,
    SUB_BUILDTABLE,
    SUB_CREATETABLE,
    SUB_INSERTTABLE,
    SUB_OPTION,
    SUB_GETCOUNT,
    SUB_GETTABLES,
    SUB_GETDATABASES,
    SUB_GETCOLUMNS,
};

// The value of a reference in a statement: its type (QXSQL_TEXT,
// QXSQL_NUMBER, QXSQL_LONG for whole numbers, QXSQL_DATE a day number,
// QXSQL_TIME milliseconds), or null.
struct SqlValue {
    uint8_t type = QXSQL_TEXT;
    bool null = false;
    std::string text;  // OEM bytes
    double real = 0;
    int32_t whole = 0;
};
// Its text (a number as the server reads one, a date "1993-12-31", a time
// "23:59:58"; null empty) and its literal (a text, date or time quoted with
// its quotes doubled, a number as it is, null NULL).
std::string text_of(const SqlValue& v);
std::string literal_of(const SqlValue& v);

// ---- Dialogs and commands ----
// The installed link libraries into the settings (once: until the count is reset).
void SQLREFRESHLIBS();
uint16_t library_count();
void reset_library_count();
// Tests: as if the installed libraries had been counted n.
void set_library_count(uint16_t n);
// The SQL Connection dialog: the connect text ("ANSI name,server,...") on OK.
bool run_connection_dialog(std::string* text);
void SQLIMPORT();
void SQLEXPORT();
// The Open SQL Table road: "source:table" into output (128 bytes).
uint16_t SQLPICKTABLE(char* output, uint16_t* new_window);

// Clears the bind state of the statement in progress.
void clear_bind_state();

}  // namespace qx::exchange::sql
