// The ODBC core that both SQL link libraries are built on: one session per
// handle, each an ODBC connection with one statement in progress, its result
// and an optional table transfer.
#pragma once
#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qx/sqllink.h"

namespace qx::sqllink {

// A result column as the link describes it.
struct ColumnDesc {
    std::string name;  // in the connection's set, at most 31 bytes
    SQLSMALLINT sql_type = 0;
    SQLUSMALLINT source = 0;  // column number of the driver's result
    uint8_t type = QXSQL_SKIP;
    uint16_t length = 0;
    uint8_t width = 0;
    uint8_t int_digits = 0;
    uint8_t decimals = 0;
};

// A value of the current row as read from the driver.
struct Cell {
    bool null = true;
    std::string text;  // text columns (the connection's set); dates: ISO text
    double real = 0;
    int32_t i32 = 0;
    size_t offset = 0;  // long values: what GETDATA has handed out
    bool delivered = false;
};
using Row = std::vector<Cell>;

// A value bound to a statement's parameter: its buffers live as long as
// the binding.
struct BoundValue {
    std::string text;  // UTF-8
    double real = 0;
    SQLSMALLINT i16 = 0;
    SQLINTEGER i32 = 0;
    SQL_DATE_STRUCT date{};
    SQL_TIME_STRUCT time{};
    SQLLEN ind = 0;
};
// Binds parameter n of a statement to a value of a data type (QXSQL_TEXT
// to QXSQL_DATE; any other a time) given by its bytes: a text in the set
// given, a double, a 16- or 32-bit integer, a day number, milliseconds;
// null bytes bind NULL.
SQLRETURN bind_value(SQLHSTMT st, SQLUSMALLINT n, uint8_t type, const void* bytes, size_t length, bool long_text,
                     int set, BoundValue& b);
// The value as the trace shows it ('text', a number, 1993-12-31, NULL).
std::string shown_value(uint8_t type, const BoundValue& b);

// Shapes a described column: type, length, width and number format.
ColumnDesc shape_column(std::string name, SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT scale);

class Connection {
public:
    explicit Connection(int charset);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Words: the user name and password go to the driver as arguments of
    // their own; a database (when given) goes into a connect text.
    uint16_t connect_words(std::string_view source, std::string_view database, std::string_view user,
                           std::string_view password);
    // A caller's connect text (the "?" form). login_refused is set when the
    // driver refused the user name or password. completed receives the
    // driver's completed text without passwords.
    uint16_t connect_text(std::string_view source, std::string_view text, std::string* completed,
                          bool* login_refused);

    uint16_t send(std::string_view text, uint16_t kind);
    uint16_t execute(uint16_t* columns);
    uint16_t describe(SQLCOLUMN* first, uint16_t count);
    uint16_t fetch(int16_t direction, int32_t start);
    uint16_t getdata(uint16_t column, SQLCOLUMN* record);
    uint16_t table(std::string_view name, SQLCOLUMN* first, uint16_t operation);
    uint16_t option(std::string_view text);
    uint16_t count(int32_t* out);
    // Ends the statement in progress and an open table transfer.
    void cancel();
    uint16_t list_tables(SQLNAMELIST* list);

    uint16_t error_code() const { return error_code_; }
    const std::string& error_text() const { return error_text_; }
    void clear_error() {
        error_code_ = 0;
        error_text_.clear();
    }

    int charset = 0;
    uint16_t debug = 0;
    uint16_t handle = 0;
    // The ODBC link's sessions: the engine session's state and the source.
    const uint8_t* session = nullptr;
    std::string source;

    // The SQL tables opened as database files work on statements of their
    // own over the connection.
    SQLHDBC dbc() const { return dbc_; }
    // A name quoted with the driver's identifier quote (empty: not usable).
    std::string quote_name(std::string_view name_utf8) const { return quote(name_utf8); }
    // Reads the current row of a statement of the connection into cells,
    // texts in the set given (tables read as files are in the OEM set
    // whatever the connection's). A text holding a character that the set
    // lacks is refused (QXSQL_UNCONVERTIBLE), never changed.
    uint16_t read_row_of(SQLHSTMT st, const std::vector<ColumnDesc>& cols, Row& row, int set);
    // The driver's error of a statement as the connection's error.
    uint16_t fail_statement(SQLHSTMT st) { return fail_diag(SQL_HANDLE_STMT, st); }
    uint16_t fail_text(uint16_t code, std::string_view utf8_text) { return fail(code, utf8_text); }
    void trace(const std::string& line) const;

    // Tests: act as a driver without scrollable cursors (rows cached here).
    static void force_forward_only(bool on);

private:
    enum class Phase { Idle, Pieces, Result };

    uint16_t fail(uint16_t code, std::string_view utf8_text);
    uint16_t fail_diag(SQLSMALLINT type, SQLHANDLE h, std::string* state = nullptr);
    uint16_t open_connection();
    uint16_t after_connect();
    void close_statement();
    void end_transfer(bool commit);
    uint16_t read_row(Row& row);
    uint16_t read_text(SQLHSTMT st, const ColumnDesc& d, Cell& cell, int set);
    uint16_t bind_parameters();
    uint16_t run_catalogue(const std::string& text);
    std::string quote(std::string_view name_utf8) const;
    bool type_name(SQLSMALLINT sql_type, std::string& name, std::string& params);
    std::string column_type(const SQLCOLUMN& c);
    uint16_t insert_row(SQLCOLUMN* first);

    SQLHDBC dbc_ = nullptr;
    SQLHSTMT stmt_ = nullptr;
    bool connected_ = false;
    bool can_scroll_ = false;
    bool autocommit_ = true;
    SQLULEN timeout_ = 0;
    std::string quote_char_;
    std::string secret_;  // during a connect only

    Phase phase_ = Phase::Idle;
    std::string pieces_;
    // Parameters of the statement being sent (type, bytes as sent), and
    // the values bound from them while it runs.
    struct Parameter {
        uint8_t type = QXSQL_SKIP;
        std::string bytes;
        BoundValue bound;
    };
    std::vector<Parameter> params_;
    uint16_t kind_ = 0;
    std::vector<ColumnDesc> cols_;
    bool scrolling_ = false;
    std::vector<Row> cache_;
    bool cache_complete_ = false;
    int64_t pos_ = 0;  // current row number (1 first; 0 before the first)
    Row current_;
    bool have_row_ = false;
    std::vector<std::string> handed_;  // what GETDATA handed out, per column
    SQLLEN row_count_ = -1;

    struct Transfer {
        SQLHSTMT stmt = nullptr;
        bool restore_autocommit = false;
        uint16_t params = 0;
    };
    std::unique_ptr<Transfer> transfer_;
    std::map<int, std::pair<std::string, std::string>> type_info_;

    uint16_t error_code_ = 0;
    std::string error_text_;  // OEM
};

// The library's sessions by handle (1 to QXSQL_MAX_HANDLE).
class Sessions {
public:
    // The new session's handle, 0 when the table is full.
    uint16_t add(std::unique_ptr<Connection> c);
    Connection* find(uint16_t handle) const;
    void remove(uint16_t handle);
    bool empty() const { return live_ == 0; }
    template <class F>
    Connection* find_if(F f) const {
        for (const auto& c : slots_)
            if (c && f(*c)) return c.get();
        return nullptr;
    }
    void clear();

private:
    std::vector<std::unique_ptr<Connection>> slots_;  // slot i: handle i + 1
    size_t live_ = 0;
};
Sessions& sessions();

// SQLite connections of this process refuse load_extension (see
// sqlite_guard.cpp); called before every connect, does its work once.
void keep_sqlite_extensions_off();

// The library's ODBC environment, made on first use; freed when no session
// needs it.
SQLHENV environment();
void release_environment_if_idle();

// The last failed connect: what SQLDRVERROR gives for handle 0.
struct ConnectFailure {
    uint16_t code = 0;
    std::string text;  // OEM
};
ConnectFailure& last_connect_failure();
// Debug level for connections made from now on (SQLDRVDEBUG with handle 0).
uint16_t& default_debug_level();
// Writes a trace line to standard error.
void trace_line(uint16_t handle, const std::string& line);

// Data sources of the driver manager (user and system), names in OEM.
uint16_t list_sources(SQLNAMELIST* list);

}  // namespace qx::sqllink

// The ten entries both libraries share (connect and end are each library's).
extern "C" {
uint16_t SQLDRVSEND(uint16_t handle, const char* text, uint16_t length, uint16_t kind);
uint16_t SQLDRVEXECUTE(uint16_t handle, uint16_t* columns);
uint16_t SQLDRVDESCRIBE(uint16_t handle, SQLCOLUMN* first, uint16_t count);
uint16_t SQLDRVFETCH(uint16_t handle, int16_t direction, int32_t start);
uint16_t SQLDRVGETDATA(uint16_t handle, uint16_t column, SQLCOLUMN* record);
uint16_t SQLDRVTABLE(uint16_t handle, const char* table, SQLCOLUMN* first, uint16_t operation);
uint16_t SQLDRVOPTION(uint16_t handle, const char* option);
uint16_t SQLDRVERROR(uint16_t handle, char* buffer);
uint16_t SQLDRVDEBUG(uint16_t handle, uint16_t level);
uint16_t SQLDRVCOUNT(uint16_t handle, int32_t* count);
}
