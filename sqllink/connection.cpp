// One session over an ODBC connection.
//
// Texts cross the driver as UTF-8 through the driver manager's narrow calls;
// the link converts them from and to the connection's 8-bit set (ANSI for
// character set 1, else the OEM page). Error texts are always OEM.
//
// A statement is sent in pieces (joined by line ends) and run by EXECUTE.
// FETCH reads the whole row at once; GETDATA hands out the values of that row.
// With a scrollable (static) cursor rows are reached by the driver's absolute
// and relative moves; without one the link keeps every row read so far.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "connect_text.h"
#include "convert.h"
#include "core.h"
#include "qxplat/charset.h"

namespace qx::sqllink {
namespace {

// Process-wide switch, read by every execute in this file: when set, results use the row cache
// even if the driver could scroll.
bool g_forward_only = false;

// Long values past this are cut.
constexpr size_t kMaxLongValue = 16u << 20;
// Pieces of a long value that one GETDATA hands out.
constexpr size_t kPiece = 65535;

// Views of a string's bytes for the driver calls. The pointer holds only while the string is
// unchanged, and sqlptr gives the writable form that some calls are declared with.
const SQLCHAR* sqlstr(const std::string& s) {
    return reinterpret_cast<const SQLCHAR*>(s.c_str());
}
SQLCHAR* sqlptr(std::string& s) {
    return reinterpret_cast<SQLCHAR*>(s.data());
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Unlike the trim of connect_text.cpp, this strips any isspace character and returns a copy.
std::string trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return std::string(s);
}

// Searches without regard to case by uppercasing both texts byte by byte.
bool contains_ci(std::string_view hay, std::string_view needle) {
    return upper(hay).find(upper(needle)) != std::string::npos;
}

// Search patterns of catalogue calls take "_" and "%" as wildcards.
std::string escape_pattern(std::string_view s, const std::string& escape) {
    std::string out;
    for (char c : s) {
        // With the driver's escape "\" the name "MY_TAB" becomes "MY\_TAB", so "_" matches only
        // itself, and an escape character in the name is escaped too. When the driver reports no
        // escape, the name goes unchanged and its wildcards stay.
        if (!escape.empty() && (c == '_' || c == '%' || escape.find(c) != std::string::npos)) out += escape;
        out += c;
    }
    return out;
}

// Widths are held to 0 through 254, and a negative value becomes 0.
uint8_t clamp8(long v) {
    return uint8_t(std::clamp<long>(v, 0, 254));
}

}  // namespace

// Takes effect at the next execute; a result already open keeps its cursor.
void Connection::force_forward_only(bool on) {
    g_forward_only = on;
}

// ---------------------------------------------------------------------------
// Columns.

ColumnDesc shape_column(std::string name, SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT scale) {
    ColumnDesc d;
    // Names are cut to 31 bytes before the width takes their length into account.
    if (name.size() > 31) name.resize(31);
    d.name = std::move(name);
    d.sql_type = sql_type;
    long digits = 0;  // display width of the data
    switch (sql_type) {
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            // Binary columns are skipped; digits stays 0, so their width is the length of the
            // name.
            d.type = QXSQL_SKIP;
            break;
        // Long texts return early with the fixed long length and width, so the name's length plays
        // no part.
        case SQL_LONGVARCHAR:
        case SQL_WLONGVARCHAR:
            d.type = QXSQL_TEXT;
            d.length = QXSQL_LONG_LENGTH;
            d.width = QXSQL_LONG_WIDTH;
            return d;
        case SQL_BIT:
        case SQL_TINYINT:
        case SQL_SMALLINT:
            d.type = QXSQL_INTEGER;
            d.int_digits = 5;
            digits = 6;
            break;
        case SQL_INTEGER:
            d.type = QXSQL_LONG;
            d.int_digits = 10;
            digits = 11;
            break;
        case SQL_BIGINT:
            d.type = QXSQL_NUMBER;
            d.int_digits = 19;
            digits = 20;
            break;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            d.type = QXSQL_NUMBER;
            // The driver's precision and scale are used when the size is 1 to 60 and the scale
            // fits in it. NUMERIC(12,4) gives 8 integer digits, 4 decimals and 14 display digits,
            // and NUMERIC(4,4) still keeps 1 integer digit. Any other size falls back to 10 and 2.
            if (size > 0 && size <= 60 && scale >= 0 && SQLULEN(scale) <= size) {
                d.int_digits = uint8_t(std::max<long>(1, long(size) - scale));
                d.decimals = uint8_t(scale);
            } else {
                d.int_digits = 10;
                d.decimals = 2;
            }
            digits = d.int_digits + d.decimals + 2;
            break;
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            d.type = QXSQL_NUMBER;
            d.int_digits = 10;
            d.decimals = 2;
            digits = 14;
            break;
        case SQL_TYPE_DATE:
        case SQL_DATE:
            d.type = QXSQL_DATE;
            digits = 10;
            break;
        case SQL_TYPE_TIME:
        case SQL_TIME:
            d.type = QXSQL_TIME;
            digits = 8;
            break;
        case SQL_TYPE_TIMESTAMP:
        case SQL_TIMESTAMP:
            d.type = QXSQL_TIME;
            digits = 19;
            break;
        default:  // characters and whatever else the driver can give as text
            d.type = QXSQL_TEXT;
            // A size of 0, or one of at least QXSQL_LONG_WIDTH, makes the column a long text.
            if (size == 0 || size >= QXSQL_LONG_WIDTH) {
                d.length = QXSQL_LONG_LENGTH;
                d.width = QXSQL_LONG_WIDTH;
                return d;
            }
            digits = long(size);
            break;
    }
    // The width is the larger of the data width and the name length, then clamped: an INTEGER
    // column named CUSTOMER_NUMBER gets 15, not 11. Text keeps the driver's size as its length,
    // and other types use the width.
    d.width = clamp8(std::max<long>(digits, long(d.name.size())));
    d.length = d.type == QXSQL_TEXT ? uint16_t(digits) : d.width;
    return d;
}

// ---------------------------------------------------------------------------
// Errors and trace.

uint16_t Connection::fail(uint16_t code, std::string_view utf8_text) {
    error_code_ = code;
    // The driver's text is converted to OEM and scrubbed of password pairs and of the held secret
    // before it is kept. A message that echoes the connect text therefore loses the password.
    std::string t = scrub(from_utf8(utf8_text, QXSQL_OEM), secret_);
    // Cut to leave room for a terminator within QXSQL_ERROR_SIZE.
    if (t.size() >= QXSQL_ERROR_SIZE) t.resize(QXSQL_ERROR_SIZE - 1);
    error_text_ = std::move(t);
    trace("error " + std::to_string(code) + ": " + std::string(utf8_text));
    return code;
}

// The driver's diagnostics of a handle as the error text; state receives
// the first SQLSTATE.
uint16_t Connection::fail_diag(SQLSMALLINT type, SQLHANDLE h, std::string* state) {
    std::string text;
    // Reads up to 20 records and stops at the first call that does not succeed. Each message loses
    // its trailing line ends, and the messages are joined with line ends.
    for (SQLSMALLINT i = 1; i <= 20; ++i) {
        SQLCHAR st[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR msg[2048];
        SQLSMALLINT n = 0;
        SQLRETURN r = SQLGetDiagRec(type, h, i, st, &native, msg, sizeof msg, &n);
        if (r != SQL_SUCCESS && r != SQL_SUCCESS_WITH_INFO) break;
        // Only an empty state is filled, so the SQLSTATE of the first record is the one kept.
        if (state && state->empty()) *state = reinterpret_cast<char*>(st);
        std::string m = reinterpret_cast<char*>(msg);
        while (!m.empty() && (m.back() == '\n' || m.back() == '\r')) m.pop_back();
        if (!text.empty()) text += '\n';
        text += m;
    }
    // The result is QXSQL_FAILED through fail, also when the driver gave no record.
    if (text.empty()) text = "The driver failed without a message";
    return fail(QXSQL_FAILED, text);
}

void Connection::trace(const std::string& line) const {
    // Writes only when debug is set. Each line is scrubbed with the secret, so callers may pass
    // connect texts as they are.
    if (debug) trace_line(handle, scrub(line, secret_));
}

// ---------------------------------------------------------------------------
// Connecting.

Connection::Connection(int cs) : charset(cs), debug(default_debug_level()) {}

Connection::~Connection() {
    // Teardown order: an open transfer is ended first, then the statement handle is freed, and
    // only then is the connection handled.
    if (transfer_) end_transfer(false);
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    if (dbc_) {
        // Work left uncommitted is rolled back: a driver refuses to
        // disconnect in the middle of a transaction and keeps its locks.
        if (connected_ && !autocommit_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        if (connected_) SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
}

uint16_t Connection::open_connection() {
    // keep_sqlite_extensions_off runs before each new connection handle.
    keep_sqlite_extensions_off();
    SQLHENV env = environment();
    if (!env) return fail(QXSQL_NO_MEMORY, "The ODBC driver manager cannot start");
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc_))) {
        // The handle is reset on failure so the destructor does not free it.
        dbc_ = nullptr;
        return fail(QXSQL_NO_MEMORY, "No ODBC connection handle");
    }
    return 0;
}

uint16_t Connection::after_connect() {
    connected_ = true;
    // The secret is dropped once connected. Later scrubbing still removes PWD and PASSWORD pairs
    // but no longer masks the password text itself.
    secret_.clear();
    SQLCHAR q[8] = {};
    SQLSMALLINT n = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(dbc_, SQL_IDENTIFIER_QUOTE_CHAR, q, sizeof q, &n)))
        quote_char_ = trim(reinterpret_cast<char*>(q));
    SQLUINTEGER scroll = 0;
    if (SQL_SUCCEEDED(SQLGetInfo(dbc_, SQL_SCROLL_OPTIONS, &scroll, sizeof scroll, nullptr)))
        can_scroll_ = (scroll & SQL_SO_STATIC) != 0;
    // One statement handle serves the whole session; a failure here is reported with the
    // connection's diagnostics.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_))) {
        stmt_ = nullptr;
        return fail_diag(SQL_HANDLE_DBC, dbc_);
    }
    return 0;
}

uint16_t Connection::connect_words(std::string_view source_name, std::string_view database,
                                   std::string_view user, std::string_view password) {
    clear_error();
    std::string dsn = to_utf8(source_name, charset);
    std::string db = to_utf8(database, charset);
    std::string uid = to_utf8(user, charset);
    std::string pwd = to_utf8(password, charset);
    // The secret is taken before the trace and the checks, so the trace and any error after this
    // mask the password.
    secret_ = pwd;
    trace("connect " + dsn + (db.empty() ? "" : " database " + db) + (uid.empty() ? "" : " user " + uid));
    if (std::string why = refuse_source(dsn); !why.empty()) return fail(QXSQL_BAD_CONNECT, why);
    if (uint16_t e = open_connection()) return e;
    SQLRETURN r;
    // Without a database, the driver manager's plain connect is used, with an empty user or
    // password passed as null. With a database, a connect text such as
    // "DSN=Sales;DATABASE=q1;UID=u" is built instead.
    if (db.empty()) {
        r = SQLConnect(dbc_, sqlptr(dsn), SQL_NTS, uid.empty() ? nullptr : sqlptr(uid), SQL_NTS,
                       pwd.empty() ? nullptr : sqlptr(pwd), SQL_NTS);
    } else {
        std::vector<ConnectPair> pairs{{"DSN", dsn}, {"DATABASE", db}};
        if (!uid.empty()) pairs.push_back({"UID", uid});
        if (!pwd.empty()) pairs.push_back({"PWD", pwd});
        for (const ConnectPair& p : pairs)
            if (std::string why = refuse_word(p.key == "PWD" ? "The password" : p.key, p.value); !why.empty())
                return fail(QXSQL_BAD_CONNECT, why);
        std::string text = join_connect_text(pairs);
        // SQL_DRIVER_NOPROMPT means no dialog is shown, so missing information makes the connect
        // fail.
        r = SQLDriverConnect(dbc_, nullptr, sqlptr(text), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    }
    if (!SQL_SUCCEEDED(r)) return fail_diag(SQL_HANDLE_DBC, dbc_);
    return after_connect();
}

uint16_t Connection::connect_text(std::string_view source_name, std::string_view text_in,
                                  std::string* completed, bool* login_refused) {
    clear_error();
    if (login_refused) *login_refused = false;
    std::string dsn = to_utf8(source_name, charset);
    std::string text = to_utf8(text_in, charset);
    std::vector<ConnectPair> given;
    // The caller's text is parsed in UTF-8, after conversion from the connection's set.
    if (!parse_connect_text(text, given)) return fail(QXSQL_BAD_CONNECT, "Invalid connect text");
    // The source name leads as the only DSN pair. Any DSN pair in the caller's text must name the
    // same source, in any case, and is then dropped.
    std::vector<ConnectPair> pairs{{"DSN", dsn}};
    for (const ConnectPair& p : given) {
        // The first password value of the text becomes the secret masked in traces and errors,
        // unless a secret is already held.
        if (is_secret_key(p.key) && secret_.empty()) secret_ = p.value;
        if (upper(p.key) == "DSN") {
            if (upper(p.value) != upper(dsn))
                return fail(QXSQL_BAD_CONNECT, "The connect text names another data source");
            continue;
        }
        // Every other pair must pass refuse_pair, and the pairs go on in the caller's order.
        if (std::string why = refuse_pair(p); !why.empty()) return fail(QXSQL_BAD_CONNECT, why);
        pairs.push_back(p);
    }
    if (std::string why = refuse_source(dsn); !why.empty()) return fail(QXSQL_BAD_CONNECT, why);
    std::string full = join_connect_text(pairs);
    trace("connect " + full);
    if (uint16_t e = open_connection()) return e;
    // The driver writes the completed text into this 4096-byte buffer, and only the part before
    // the first NUL is used.
    std::string out(4096, '\0');
    SQLSMALLINT out_len = 0;
    SQLRETURN r = SQLDriverConnect(dbc_, nullptr, sqlptr(full), SQL_NTS, sqlptr(out), SQLSMALLINT(out.size()),
                                   &out_len, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(r)) {
        std::string state;
        // fail_diag fills error_text_ with the scrubbed text, which the login test below searches.
        uint16_t e = fail_diag(SQL_HANDLE_DBC, dbc_, &state);
        // Drivers report a refused login as 28000, or as a failed connection
        // whose text names the password or the authentication.
        if (login_refused)
            *login_refused = state.rfind("28", 0) == 0 ||
                             (state.rfind("08", 0) == 0 && (contains_ci(error_text_, "password") ||
                                                            contains_ci(error_text_, "authentication")));
        return e;
    }
    if (completed) {
        out.resize(std::strlen(out.c_str()));
        std::vector<ConnectPair> done;
        std::string clean;
        // The completed text loses its password pairs: when it parses, it is rebuilt from its
        // pairs; otherwise it is scrubbed as raw text. It is then converted to the caller's set.
        if (parse_connect_text(out, done)) {
            done.erase(std::remove_if(done.begin(), done.end(),
                                      [](const ConnectPair& p) { return is_secret_key(p.key); }),
                       done.end());
            clean = join_connect_text(done);
        } else {
            clean = scrub(out, secret_);
        }
        *completed = from_utf8(clean, charset);
    }
    return after_connect();
}

// ---------------------------------------------------------------------------
// Statements.

void Connection::close_statement() {
    // Closes the cursor and drops the column bindings and parameters, but keeps the handle for the
    // next statement.
    if (stmt_) {
        SQLFreeStmt(stmt_, SQL_CLOSE);
        SQLFreeStmt(stmt_, SQL_UNBIND);
        SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
    }
    // Resets all per-statement state. The texts getdata gave out live in handed_, so the pointers
    // to them end here.
    phase_ = Phase::Idle;
    pieces_.clear();
    params_.clear();
    kind_ = 0;
    cols_.clear();
    cache_.clear();
    cache_complete_ = false;
    pos_ = 0;
    current_.clear();
    have_row_ = false;
    handed_.clear();
}

void Connection::cancel() {
    if (transfer_) end_transfer(false);
    // SQLCancel is sent only while a result is open; the statement is closed either way.
    if (stmt_ && phase_ == Phase::Result) SQLCancel(stmt_);
    close_statement();
}

uint16_t Connection::send(std::string_view text, uint16_t kind) {
    clear_error();
    if (!stmt_) return fail(QXSQL_NOT_CONNECTED, "Not connected");
    if (transfer_) end_transfer(false);
    const bool parameter = (kind & QXSQL_SEND_PARAMETER) != 0;
    // The first piece after a result or an idle state starts a new statement and closes the old
    // one. Its kind becomes the statement's kind, or PLAIN when that first piece is a parameter.
    if (phase_ != Phase::Pieces) {
        close_statement();
        kind_ = parameter ? QXSQL_SEND_PLAIN : kind;
        phase_ = Phase::Pieces;
    }
    if (parameter) {
        Parameter p;
        // A parameter's type is the low byte of kind, and its bytes must fit the type:
        // sizeof(double) for NUMBER, 4 for LONG, DATE and TIME, 0 for SKIP, and any length for
        // TEXT. Other types, QXSQL_INTEGER among them, are refused, and a refusal drops the whole
        // statement.
        p.type = uint8_t(kind & 0xFF);
        p.bytes.assign(text);
        const size_t size = p.type == QXSQL_NUMBER                                            ? sizeof(double)
                            : p.type == QXSQL_LONG || p.type == QXSQL_DATE || p.type == QXSQL_TIME ? 4
                            : p.type == QXSQL_SKIP                                                 ? 0
                                                                                                   : text.size();
        if ((p.type != QXSQL_TEXT && text.size() != size) ||
            (p.type != QXSQL_TEXT && p.type != QXSQL_NUMBER && p.type != QXSQL_LONG && p.type != QXSQL_DATE &&
             p.type != QXSQL_TIME && p.type != QXSQL_SKIP)) {
            close_statement();
            return fail(QXSQL_FAILED, "Invalid parameter");
        }
        params_.push_back(std::move(p));
        return 0;
    }
    // Pieces are joined by one line end. An empty piece adds nothing, and no line end goes before
    // the first piece.
    if (!text.empty() && !pieces_.empty()) {
        pieces_ += '\n';
    }
    // The limit counts bytes in the caller's set, before the UTF-8 conversion that execute makes;
    // going over it drops the statement.
    if (pieces_.size() + text.size() > QXSQL_MAX_STATEMENT) {
        close_statement();
        return fail(QXSQL_TOO_LONG, "The statement is too long");
    }
    pieces_.append(text);
    trace("send " + std::to_string(kind) + ": " + to_utf8(text, charset));
    return 0;
}

uint16_t Connection::run_catalogue(const std::string& text) {
    SQLRETURN r;
    if (kind_ == QXSQL_SEND_TABLES) {
        // Lists the tables and views of every catalogue and owner. The static strings keep their
        // pointers valid for the call.
        static const std::string types = "TABLE,VIEW";
        r = SQLTables(stmt_, nullptr, 0, nullptr, 0, nullptr, 0, const_cast<SQLCHAR*>(sqlstr(types)),
                      SQL_NTS);
    } else if (kind_ == QXSQL_SEND_DATABASES) {
        // All catalogues with empty owner and table names is the ODBC form that lists only the
        // catalogues.
        static const std::string all = SQL_ALL_CATALOGS;
        static const std::string none;
        r = SQLTables(stmt_, const_cast<SQLCHAR*>(sqlstr(all)), SQL_NTS, const_cast<SQLCHAR*>(sqlstr(none)),
                      0, const_cast<SQLCHAR*>(sqlstr(none)), 0, nullptr, 0);
    } else {
        // GETCOLUMNS: "table" or "owner.table", either part in double quotes.
        std::string name = trim(text), owner;
        size_t dot = std::string::npos;
        bool in_quotes = false;
        // The last "." outside double quotes splits owner from table: dbo."a.b" gives owner dbo
        // and table a.b.
        for (size_t i = 0; i < name.size(); ++i) {
            if (name[i] == '"')
                in_quotes = !in_quotes;
            else if (name[i] == '.' && !in_quotes)
                dot = i;
        }
        if (dot != std::string::npos) {
            owner = name.substr(0, dot);
            name = name.substr(dot + 1);
        }
        auto unquote = [](std::string s) {
            // Only the outer quotes go; doubled quotes inside stay as written.
            if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
            return s;
        };
        owner = unquote(trim(owner));
        name = unquote(trim(name));
        if (name.empty()) return fail(QXSQL_FAILED, "GETCOLUMNS needs a table name");
        SQLCHAR e[8] = {};
        SQLSMALLINT n = 0;
        std::string escape;
        if (SQL_SUCCEEDED(SQLGetInfo(dbc_, SQL_SEARCH_PATTERN_ESCAPE, e, sizeof e, &n)))
            escape = reinterpret_cast<char*>(e);
        std::string pname = escape_pattern(name, escape);
        std::string powner = escape_pattern(owner, escape);
        // When there is no owner, null is passed, so the table is looked up under any owner.
        r = SQLColumns(stmt_, nullptr, 0, owner.empty() ? nullptr : sqlptr(powner), SQL_NTS, sqlptr(pname),
                       SQL_NTS, nullptr, 0);
    }
    if (!SQL_SUCCEEDED(r)) return fail_diag(SQL_HANDLE_STMT, stmt_);
    return 0;
}

uint16_t Connection::execute(uint16_t* columns) {
    clear_error();
    if (columns) *columns = 0;
    if (!stmt_) return fail(QXSQL_NOT_CONNECTED, "Not connected");
    if (transfer_) end_transfer(false);
    if (phase_ != Phase::Pieces) return fail(QXSQL_FAILED, "No statement has been sent");
    // The pieces are converted to UTF-8. The kind and the parameters are moved out and back
    // because close_statement clears them.
    std::string text = to_utf8(pieces_, charset);
    uint16_t kind = kind_;
    std::vector<Parameter> params = std::move(params_);
    close_statement();
    kind_ = kind;
    params_ = std::move(params);
    trace("execute " + text);
    // Parameters are bound before the cursor type and timeout are set, and before the statement
    // runs.
    if (uint16_t e = bind_parameters()) return e;
    scrolling_ = can_scroll_ && !g_forward_only;
    // A static cursor is asked for when the driver offers one and forward-only is not forced. If
    // the request fails, the link keeps the rows itself.
    if (scrolling_ &&
        !SQL_SUCCEEDED(SQLSetStmtAttr(stmt_, SQL_ATTR_CURSOR_TYPE,
                                      reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_CURSOR_STATIC)), 0)))
        scrolling_ = false;
    // A nonzero timeout from OPTION TIMEOUT is set on the statement before it runs.
    if (timeout_) SQLSetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout_), 0);

    std::vector<SQLUSMALLINT> map;  // catalogue results: which columns are shown
    const bool catalogue = kind == QXSQL_SEND_TABLES || kind == QXSQL_SEND_DATABASES || kind == QXSQL_SEND_COLUMNS;
    if (catalogue) {
        if (uint16_t e = run_catalogue(text)) return e;
        // Catalogue results show chosen columns by their ODBC numbers. For tables these are the
        // schema, table name and type from SQLTables; for catalogues, the catalogue name. For
        // SQLColumns they are the column name, type name, size, decimal digits and nullability.
        if (kind == QXSQL_SEND_TABLES)
            map = {2, 3, 4};
        else if (kind == QXSQL_SEND_DATABASES)
            map = {1};
        else
            map = {4, 6, 7, 9, 11};
    } else {
        SQLRETURN r = SQLExecDirect(stmt_, sqlptr(text), SQLINTEGER(text.size()));
        // SQL_NO_DATA, as from a change that touched no rows, counts as success.
        if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) return fail_diag(SQL_HANDLE_STMT, stmt_);
    }
    // The count is of the rows a statement changed; a statement with a
    // result changed none that the count could tell (drivers answer 0 or
    // the rows read), so it is -1 there on every driver.
    row_count_ = -1;
    SQLSMALLINT n = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(stmt_, &n))) return fail_diag(SQL_HANDLE_STMT, stmt_);
    // A statement without result columns keeps its row count, is closed, and returns 0 rather than
    // QXSQL_RESULT.
    if (n <= 0) {
        SQLRowCount(stmt_, &row_count_);
        close_statement();
        return 0;
    }
    // The driver may run with a different cursor than the one asked for, so the cursor type is
    // checked again after execution.
    if (scrolling_) {
        SQLULEN cursor = 0;
        if (!SQL_SUCCEEDED(SQLGetStmtAttr(stmt_, SQL_ATTR_CURSOR_TYPE, &cursor, 0, nullptr)) ||
            cursor != SQL_CURSOR_STATIC)
            scrolling_ = false;
    }
    if (map.empty())
        for (SQLSMALLINT i = 1; i <= n; ++i) map.push_back(SQLUSMALLINT(i));
    for (SQLUSMALLINT src : map) {
        // Catalogue columns that the driver does not have are left out.
        if (src > n) continue;
        SQLCHAR name[256] = {};
        SQLSMALLINT name_len = 0, type = 0, scale = 0, nullable = 0;
        SQLULEN size = 0;
        if (!SQL_SUCCEEDED(
                SQLDescribeCol(stmt_, src, name, sizeof name, &name_len, &type, &size, &scale, &nullable)))
            return fail_diag(SQL_HANDLE_STMT, stmt_);
        // The name is converted to the caller's set before shape_column cuts it to 31 bytes.
        ColumnDesc d = shape_column(from_utf8(reinterpret_cast<char*>(name), charset), type, size, scale);
        d.source = src;
        // Catalogue texts are names: as long as the longest name kept, on
        // the row whatever size the driver reports for them.
        if (catalogue && d.type == QXSQL_TEXT) {
            d.length = QXSQL_NAME_SIZE - 1;
            d.width = QXSQL_NAME_SIZE - 1;
        }
        cols_.push_back(std::move(d));
    }
    // One handed_ slot per column, for the texts that getdata gives out.
    handed_.assign(cols_.size(), std::string());
    phase_ = Phase::Result;
    if (columns) *columns = uint16_t(cols_.size());
    return QXSQL_RESULT;
}

// The driver reads a bound value from b's fields at execute time, so b must live until then.
// bind_parameters passes the bound member of a Parameter in params_, which stays until the
// statement closes.
SQLRETURN bind_value(SQLHSTMT st, SQLUSMALLINT n, uint8_t type, const void* bytes, size_t length, bool long_text,
                     int set, BoundValue& b) {
    // The C type, SQL type, size and place of the value.
    SQLSMALLINT c_type = SQL_C_CHAR, sql_type = SQL_VARCHAR;
    SQLULEN size = 1;
    SQLPOINTER value = nullptr;
    auto as = [&](SQLSMALLINT c, SQLSMALLINT s, SQLULEN z, SQLPOINTER v) {
        c_type = c;
        sql_type = s;
        size = z;
        value = v;
    };
    SQLLEN capacity = 0;
    // When there are no bytes, a NULL of the given type is bound.
    b.ind = bytes ? 0 : SQL_NULL_DATA;
    int32_t whole = 0;
    // For type codes from QXSQL_LONG up, the first four bytes are read as one int32.
    if (bytes && type >= QXSQL_LONG) std::memcpy(&whole, bytes, sizeof whole);
    switch (type) {
        case QXSQL_TEXT:
            if (bytes) {
                b.text = to_utf8(std::string_view(static_cast<const char*>(bytes), length), set);
                b.ind = SQLLEN(b.text.size());
            }
            // Texts are bound in UTF-8 with a column size of at least 1, and long_text binds them
            // as long varchar.
            as(SQL_C_CHAR, long_text ? SQL_LONGVARCHAR : SQL_VARCHAR, std::max<SQLULEN>(b.text.size(), 1),
               b.text.data());
            capacity = SQLLEN(b.text.size() + 1);
            break;
        case QXSQL_NUMBER:
            if (bytes) std::memcpy(&b.real, bytes, sizeof b.real);
            as(SQL_C_DOUBLE, SQL_DOUBLE, 15, &b.real);
            break;
        case QXSQL_INTEGER:
            if (bytes) std::memcpy(&b.i16, bytes, sizeof b.i16);
            as(SQL_C_SSHORT, SQL_SMALLINT, 5, &b.i16);
            break;
        case QXSQL_LONG:
            b.i32 = whole;
            as(SQL_C_SLONG, SQL_INTEGER, 10, &b.i32);
            break;
        case QXSQL_DATE: {
            int y = 0, m = 0, d = 0;
            // A DATE value is a day number, which calendar_date turns into year, month and day.
            calendar_date(whole, y, m, d);
            b.date = {SQLSMALLINT(y), SQLUSMALLINT(m), SQLUSMALLINT(d)};
            as(SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, &b.date);
            break;
        }
        default: {  // a time of day
            // The milliseconds of the day are clamped to one day and split into hours, minutes and
            // seconds, dropping the milliseconds: 45296789 gives 12:34:56. This branch also takes
            // any other type code.
            const int32_t ms = std::clamp<int32_t>(whole, 0, 86399999);
            b.time = {SQLUSMALLINT(ms / 3600000), SQLUSMALLINT(ms / 60000 % 60), SQLUSMALLINT(ms / 1000 % 60)};
            as(SQL_C_TYPE_TIME, SQL_TYPE_TIME, 8, &b.time);
            break;
        }
    }
    return SQLBindParameter(st, n, SQL_PARAM_INPUT, c_type, sql_type, size, 0, value, capacity, &b.ind);
}

// Gives the trace form of a bound value; %.17g prints a double with enough digits to read back the
// same value.
std::string shown_value(uint8_t type, const BoundValue& b) {
    if (b.ind == SQL_NULL_DATA) return "NULL";
    char text[40];
    switch (type) {
        case QXSQL_TEXT: return "'" + b.text + "'";
        case QXSQL_NUMBER: std::snprintf(text, sizeof text, "%.17g", b.real); break;
        case QXSQL_INTEGER: std::snprintf(text, sizeof text, "%d", int(b.i16)); break;
        case QXSQL_LONG: std::snprintf(text, sizeof text, "%d", int(b.i32)); break;
        case QXSQL_DATE:
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", b.date.year, b.date.month, b.date.day);
            break;
        default:
            std::snprintf(text, sizeof text, "%02d:%02d:%02d", b.time.hour, b.time.minute, b.time.second);
            break;
    }
    return text;
}

// Binds the parameters sent with the statement to its "?", in order: the
// values never become part of its text.
uint16_t Connection::bind_parameters() {
    for (size_t i = 0; i < params_.size(); ++i) {
        Parameter& p = params_[i];
        // A SKIP parameter is sent as a NULL text.
        const bool null = p.type == QXSQL_SKIP;
        const auto number = SQLUSMALLINT(i + 1);
        // Parameters are numbered from 1 in the order they were sent. A text longer than 4000
        // bytes in the caller's set binds as long text.
        const SQLRETURN r = bind_value(stmt_, number, null ? QXSQL_TEXT : p.type, null ? nullptr : p.bytes.data(),
                                       p.bytes.size(), p.bytes.size() > 4000, charset, p.bound);
        trace("parameter " + std::to_string(number) + ": " + shown_value(p.type, p.bound));
        if (!SQL_SUCCEEDED(r)) return fail_diag(SQL_HANDLE_STMT, stmt_);
    }
    return 0;
}

uint16_t Connection::describe(SQLCOLUMN* first, uint16_t count) {
    clear_error();
    if (phase_ != Phase::Result) return fail(QXSQL_FAILED, "No result to describe");
    SQLCOLUMN* c = first;
    // Walks the caller's chain through next for at most count records. Records past the result's
    // columns are marked SKIP with zero sizes, and names are cut to leave room for a terminator.
    for (uint16_t i = 0; i < count && c; ++i, c = c->next) {
        std::memset(c->name, 0, sizeof c->name);
        if (i < cols_.size()) {
            const ColumnDesc& d = cols_[i];
            std::memcpy(c->name, d.name.data(), std::min(d.name.size(), sizeof c->name - 1));
            c->width = d.width;
            c->type = d.type;
            c->length = d.length;
            c->int_digits = d.int_digits;
            c->decimals = d.decimals;
        } else {
            c->width = 0;
            c->type = QXSQL_SKIP;
            c->length = 0;
            c->int_digits = c->decimals = 0;
        }
    }
    return 0;
}

uint16_t Connection::read_text(SQLHSTMT st, const ColumnDesc& d, Cell& cell, int set) {
    const SQLUSMALLINT n = d.source;
    std::string acc;
    char buf[8192];
    for (;;) {
        SQLLEN ind = 0;
        // Reads in 8192-byte chunks. A chunk the buffer could not hold (SQL_SUCCESS_WITH_INFO with
        // no total, or a larger one) carries 8191 bytes and a NUL.
        SQLRETURN r = SQLGetData(st, n, SQL_C_CHAR, buf, sizeof buf, &ind);
        if (r == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(r)) return fail_diag(SQL_HANDLE_STMT, st);
        // For NULL, returns with the cell as row.assign left it.
        if (ind == SQL_NULL_DATA) return 0;
        bool more = r == SQL_SUCCESS_WITH_INFO && (ind == SQL_NO_TOTAL || ind >= SQLLEN(sizeof buf));
        size_t got = more ? sizeof buf - 1 : size_t(std::max<SQLLEN>(ind, 0));
        got = std::min(got, sizeof buf - 1);
        // Up to kMaxLongValue bytes are kept; the rest is still read and then dropped.
        if (acc.size() < kMaxLongValue) acc.append(buf, std::min(got, kMaxLongValue - acc.size()));
        if (!more) break;
    }
    // A character the caller's set lacks would come back as another one:
    // the value is refused with the column, the character and the setting.
    if (const char32_t u = qxplat::unconvertible_character(acc, set == QXSQL_ANSI))
        return fail(QXSQL_UNCONVERTIBLE, "Column " + to_utf8(d.name, set) + ": " + qxplat::unconvertible_text(u));
    cell.null = false;
    cell.text = from_utf8(acc, set);
    return 0;
}

uint16_t Connection::read_row(Row& row) {
    return read_row_of(stmt_, cols_, row, charset);
}

// Works on any statement handle and column list. It reads columns in ascending order, the order
// ODBC allows without SQL_GD_ANY_ORDER. The row is reset first, so skipped cells keep their
// default values.
uint16_t Connection::read_row_of(SQLHSTMT st, const std::vector<ColumnDesc>& cols, Row& row, int set) {
    row.assign(cols.size(), Cell());
    for (size_t i = 0; i < cols.size(); ++i) {
        const ColumnDesc& d = cols[i];
        Cell& cell = row[i];
        SQLLEN ind = 0;
        SQLRETURN r = SQL_SUCCESS;
        char iso[40];
        switch (d.type) {
            case QXSQL_SKIP:
                continue;
            case QXSQL_TEXT:
                if (uint16_t e = read_text(st, d, cell, set)) return e;
                continue;
            case QXSQL_NUMBER:
                r = SQLGetData(st, d.source, SQL_C_DOUBLE, &cell.real, 0, &ind);
                break;
            case QXSQL_INTEGER: {
                SQLSMALLINT v = 0;
                // SMALLINT-class values are read as a short and widened into i32.
                r = SQLGetData(st, d.source, SQL_C_SSHORT, &v, 0, &ind);
                cell.i32 = v;
                break;
            }
            case QXSQL_LONG: {
                SQLINTEGER v = 0;
                r = SQLGetData(st, d.source, SQL_C_SLONG, &v, 0, &ind);
                cell.i32 = v;
                break;
            }
            case QXSQL_DATE:
            case QXSQL_TIME: {
                // Dates and times come as the driver's text (ODBC's character
                // form) and are read here: a driver's own reading of a value
                // that is no date (a blob, a stray text) is not relied on. A
                // value that reads as no date or time is absent, as drivers
                // give such values.
                char raw[64] = {};
                r = SQLGetData(st, d.source, SQL_C_CHAR, raw, sizeof raw, &ind);
                if (!SQL_SUCCEEDED(r) || ind == SQL_NULL_DATA) break;
                // The length comes from the indicator when it fits the buffer, and otherwise runs
                // up to the first NUL.
                const size_t n = ind >= 0 && size_t(ind) < sizeof raw ? size_t(ind) : strnlen(raw, sizeof raw - 1);
                IsoParts v;
                // A TIME column whose SQL type is not a plain time is a timestamp, which needs a
                // date part; a plain time needs a time part.
                const bool timestamp = d.type == QXSQL_TIME && d.sql_type != SQL_TYPE_TIME && d.sql_type != SQL_TIME;
                const bool read = parse_iso(std::string_view(raw, n), &v) &&
                                  (d.type == QXSQL_DATE || timestamp ? v.has_date : v.has_time);
                if (!read) {
                    ind = SQL_NULL_DATA;
                    break;
                }
                // Dates keep a day number, and times and timestamps keep the milliseconds of the
                // day. The text keeps the ISO form, the only place a timestamp's date survives.
                if (d.type == QXSQL_DATE) {
                    cell.i32 = day_number(v.year, v.month, v.day);
                    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", v.year, v.month, v.day);
                } else if (!timestamp) {
                    cell.i32 = time_ms(v.hour, v.minute, v.second, 0);
                    std::snprintf(iso, sizeof iso, "%02d:%02d:%02d", v.hour, v.minute, v.second);
                } else {
                    cell.i32 = time_ms(v.hour, v.minute, v.second, v.fraction_ms);
                    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d %02d:%02d:%02d", v.year, v.month, v.day,
                                  v.hour, v.minute, v.second);
                }
                cell.text = iso;
                break;
            }
        }
        if (!SQL_SUCCEEDED(r)) return fail_diag(SQL_HANDLE_STMT, st);
        // Cells without a value are cleared, so a NULL never shows an earlier reading.
        cell.null = ind == SQL_NULL_DATA;
        if (cell.null) {
            cell.text.clear();
            cell.real = 0;
            cell.i32 = 0;
        }
    }
    return 0;
}

uint16_t Connection::fetch(int16_t direction, int32_t start) {
    clear_error();
    if (phase_ != Phase::Result) return fail(QXSQL_FAILED, "No result to fetch from");
    const bool back = direction < 0;
    // Each fetch resets handed_, so the texts getdata gave out for the previous row end here.
    handed_.assign(cols_.size(), std::string());
    have_row_ = false;
    if (scrolling_) {
        SQLRETURN r;
        // A start above 0 is an absolute row number. Otherwise a negative direction steps back and
        // any other direction steps forward.
        if (start > 0)
            r = SQLFetchScroll(stmt_, SQL_FETCH_ABSOLUTE, start);
        else
            r = SQLFetchScroll(stmt_, back ? SQL_FETCH_PRIOR : SQL_FETCH_NEXT, 0);
        if (r == SQL_NO_DATA) return QXSQL_NO_MORE;
        if (!SQL_SUCCEEDED(r)) return fail_diag(SQL_HANDLE_STMT, stmt_);
        if (uint16_t e = read_row(current_)) return e;
        have_row_ = true;
        return QXSQL_ROW;
    }
    // Rows kept by the link: row n is cache_[n - 1].
    int64_t target = start > 0 ? start : pos_ + (back ? -1 : 1);
    if (target < 1) {
        pos_ = 0;
        return QXSQL_NO_MORE;
    }
    // Rows are fetched only as far as the target, so the cache grows with the furthest row
    // reached.
    while (int64_t(cache_.size()) < target && !cache_complete_) {
        SQLRETURN r = SQLFetch(stmt_);
        if (r == SQL_NO_DATA) {
            cache_complete_ = true;
            break;
        }
        if (!SQL_SUCCEEDED(r)) return fail_diag(SQL_HANDLE_STMT, stmt_);
        Row row;
        if (uint16_t e = read_row(row)) return e;
        cache_.push_back(std::move(row));
    }
    if (target > int64_t(cache_.size())) {
        // Past the end, the position becomes one beyond the last row. With 5 rows, a forward fetch
        // at row 5 returns QXSQL_NO_MORE and leaves 6, so a backward fetch then gives row 5.
        // Before the first row the position is 0, so the next forward fetch gives row 1.
        pos_ = int64_t(cache_.size()) + 1;
        return QXSQL_NO_MORE;
    }
    pos_ = target;
    // current_ is a copy, so handing out pieces of a long value leaves the kept row whole for a
    // later fetch.
    current_ = cache_[size_t(pos_ - 1)];
    have_row_ = true;
    return QXSQL_ROW;
}

uint16_t Connection::getdata(uint16_t column, SQLCOLUMN* rec) {
    clear_error();
    // Without a row, or with a bad column, the record reads as empty and the call fails.
    if (!have_row_ || column < 1 || column > current_.size()) {
        if (rec) {
            rec->indicator = 0;
            std::memset(&rec->value, 0, sizeof rec->value);
        }
        return fail(QXSQL_FAILED, have_row_ ? "No such column" : "No row has been fetched");
    }
    Cell& cell = current_[column - 1];
    const ColumnDesc& d = cols_[column - 1];
    if (!rec) {  // what is left of a long value goes (kept rows keep theirs)
        std::string().swap(cell.text);
        cell.offset = 0;
        cell.delivered = true;
        std::string().swap(handed_[column - 1]);
        return 0;
    }
    // A record that asks for SKIP gets nothing written.
    if (rec->type == QXSQL_SKIP) return 0;
    std::memset(&rec->value, 0, sizeof rec->value);
    const bool is_long = d.length == QXSQL_LONG_LENGTH;
    // Indicator 0 means no value: either NULL, or a long value already handed out to its end.
    // Indicator -1 means a value follows.
    if (cell.null || (is_long && cell.delivered && cell.offset >= cell.text.size())) {
        rec->indicator = 0;
        return 0;
    }
    rec->indicator = -1;
    const uint8_t want = rec->type;
    if (d.type == QXSQL_TEXT || want == QXSQL_TEXT) {
        // Text goes only to text. Asking a text column for a number, or a number column for text,
        // reads as no value without an error.
        if (d.type != QXSQL_TEXT || want != QXSQL_TEXT) {  // text and numbers do not mix
            rec->indicator = 0;
            return 0;
        }
        size_t from = is_long ? cell.offset : 0;
        // Long values come in pieces of kPiece bytes from the kept offset: a 150000-byte text
        // gives 65535, 65535 and 18930 bytes, then indicator 0. Other texts are given from the
        // start each time, cut to one piece.
        size_t n = std::min(cell.text.size() - std::min(from, cell.text.size()), kPiece);
        std::string& out = handed_[column - 1];
        out.assign(cell.text, from, n);
        if (is_long) {
            cell.offset = from + n;
            cell.delivered = true;
        }
        // The pointer leads into handed_. It stays valid until the next getdata on this column,
        // the next fetch or the statement's close.
        rec->value.str.text = out.data();
        rec->value.str.len = uint16_t(n);
        return 0;
    }
    if (d.type == QXSQL_DATE || d.type == QXSQL_TIME) {
        // Date and time columns also hand out their ISO text.
        std::memset(rec->text, 0, sizeof rec->text);
        std::memcpy(rec->text, cell.text.data(), std::min(cell.text.size(), sizeof rec->text - 1));
    }
    double v = d.type == QXSQL_NUMBER ? cell.real : double(cell.i32);
    switch (want) {
        case QXSQL_NUMBER:
            rec->value.real = v;
            break;
        case QXSQL_INTEGER:
            // Numbers are rounded and clamped: 40000.6 asked as INTEGER gives 32767, and asked as
            // LONG gives 40001.
            rec->value.i16 = int16_t(std::clamp(std::llround(v), -32768LL, 32767LL));
            break;
        default:
            // Any other wanted type gets a 32-bit value, and non-number columns pass i32 as it was
            // read.
            rec->value.i32 = d.type == QXSQL_NUMBER
                                 ? int32_t(std::clamp(std::llround(v), -2147483648LL, 2147483647LL))
                                 : cell.i32;
            break;
    }
    return 0;
}

uint16_t Connection::count(int32_t* out) {
    clear_error();
    if (!out) return fail(QXSQL_FAILED, "No place for the count");
    *out = int32_t(std::clamp<SQLLEN>(row_count_, -1, 2147483647));
    return 0;
}

// ---------------------------------------------------------------------------
// Options.

uint16_t Connection::option(std::string_view text) {
    clear_error();
    if (!dbc_ || !connected_) return fail(QXSQL_NOT_CONNECTED, "Not connected");
    // The option is uppercased before parsing, so keys and values match in any case; the trace
    // shows the uppercased form.
    std::string t = upper(trim(text));
    trace("option " + t);
    std::string key = t, value;
    if (size_t eq = t.find('='); eq != std::string::npos) {
        key = trim(t.substr(0, eq));
        value = trim(t.substr(eq + 1));
    }
    if (key == "COMMIT" || key == "ROLLBACK") {
        // COMMIT and ROLLBACK take no "=" at all, so "COMMIT=" is refused.
        if (!value.empty() || t.find('=') != std::string::npos)
            return fail(QXSQL_BAD_OPTION, "Invalid option");
        if (transfer_) end_transfer(false);
        if (!SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, key == "COMMIT" ? SQL_COMMIT : SQL_ROLLBACK)))
            return fail_diag(SQL_HANDLE_DBC, dbc_);
        return 0;
    }
    if (key == "AUTOCOMMIT" && (value == "ON" || value == "OFF")) {
        if (transfer_) end_transfer(false);
        bool on = value == "ON";
        SQLULEN v = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
        if (!SQL_SUCCEEDED(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(v), 0)))
            return fail_diag(SQL_HANDLE_DBC, dbc_);
        // autocommit_ tells the destructor whether to roll back open work.
        autocommit_ = on;
        return 0;
    }
    // At most nine digits are accepted, so stoul cannot overflow. The timeout is set on the
    // statement handle now and kept for later executes.
    if (key == "TIMEOUT" && !value.empty() && value.size() <= 9 &&
        std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        SQLULEN seconds = std::stoul(value);
        SQLRETURN r = SQLSetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), 0);
        if (!SQL_SUCCEEDED(r)) return fail_diag(SQL_HANDLE_STMT, stmt_);
        timeout_ = seconds;
        return 0;
    }
    return fail(QXSQL_BAD_OPTION, "Invalid option: " + std::string(text));
}

// ---------------------------------------------------------------------------
// Tables of a source (the ODBC link's table list).

uint16_t Connection::list_tables(SQLNAMELIST* list) {
    clear_error();
    if (!dbc_ || !connected_) return fail(QXSQL_NOT_CONNECTED, "Not connected");
    // list is written before any check, so it must not be null.
    list->count = list->total = 0;
    SQLHSTMT st = nullptr;
    // A statement handle of its own leaves any result open on stmt_ untouched.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st))) return fail_diag(SQL_HANDLE_DBC, dbc_);
    uint16_t result = 0;
    // With no filters, every table of every type is listed; column 3 holds the name and column 4
    // the type.
    if (!SQL_SUCCEEDED(SQLTables(st, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0))) {
        result = fail_diag(SQL_HANDLE_STMT, st);
    } else {
        for (;;) {
            SQLRETURN r = SQLFetch(st);
            if (r == SQL_NO_DATA) break;
            if (!SQL_SUCCEEDED(r)) {
                result = fail_diag(SQL_HANDLE_STMT, st);
                break;
            }
            char name[512] = {}, type[128] = {};
            SQLLEN ind = 0, tind = 0;
            SQLGetData(st, 3, SQL_C_CHAR, name, sizeof name, &ind);
            SQLGetData(st, 4, SQL_C_CHAR, type, sizeof type, &tind);
            if (ind == SQL_NULL_DATA) continue;
            // Names are converted to OEM, whatever the connection's set. Empty names and names too
            // long for QXSQL_NAME_SIZE are neither kept nor counted.
            std::string n = from_utf8(name, QXSQL_OEM);
            if (n.empty() || n.size() >= QXSQL_NAME_SIZE) continue;  // a name no caller could hold
            // total counts every name kept, up to 0xFFFF, while entries stop at capacity; a total
            // above count tells the caller the list was too small.
            if (list->total < 0xFFFF) ++list->total;
            if (list->count < list->capacity && list->entries) {
                SQLNAMEENTRY& e = list->entries[list->count++];
                std::memset(e.name, 0, sizeof e.name);
                std::memcpy(e.name, n.data(), n.size());
                // A type text holding "SYSTEM", in any case, marks a system table.
                e.system = tind != SQL_NULL_DATA && contains_ci(type, "SYSTEM") ? 1 : 0;
            }
        }
    }
    // The handle is freed on every path once it has been allocated.
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return result;
}

}  // namespace qx::sqllink
