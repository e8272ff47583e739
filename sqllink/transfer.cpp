// Table transfers: CREATE TABLE from a column list, and rows inserted by one
// prepared INSERT whose values are always bound, never written into the
// statement. Names are quoted with the driver's quote character (doubled
// inside). Inserting runs in one transaction that END_INSERT commits; any
// other call on the session before that rolls it back.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "connect_text.h"
#include "convert.h"
#include "core.h"

namespace qx::sqllink {
namespace {

constexpr size_t kMaxColumns = 4096;

// The columns of a list that take part (type not QXSQL_SKIP).
std::vector<SQLCOLUMN*> columns_of(SQLCOLUMN* first) {
    // Upper bound on the columns taken from one list; the walk along next links stops once this
    // many columns are collected.
    std::vector<SQLCOLUMN*> out;
    // Skipped columns do not count toward the cap. A null first gives an empty vector, which table
    // reports as "No columns".
    for (SQLCOLUMN* c = first; c && out.size() < kMaxColumns; c = c->next)
        if (c->type != QXSQL_SKIP) out.push_back(c);
    return out;
}

std::string column_name(const SQLCOLUMN& c) {
    // The name array need not end with a zero byte: strnlen stops at the array's size, so a name
    // filling the whole array is taken in full.
    return std::string(c.name, strnlen(c.name, sizeof c.name));
}

bool plain_identifier(std::string_view s) {
    // A plain identifier is non-empty, does not start with a digit, and holds only letters, digits
    // and underscores. For example, order_2 passes, while 2nd and "unit price" fail.
    if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// Type names come from the driver; anything but a plain name is not used.
bool plain_type_name(std::string_view s) {
    // Spaces are allowed so that names such as DOUBLE PRECISION pass. An empty string fails, so
    // type_name treats that type as unknown.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ' ';
    });
}

}  // namespace

std::string Connection::quote(std::string_view name) const {
    // With no quote character only plain names can be used; any other name gives an empty string,
    // which table treats as an error.
    if (quote_char_.empty()) return plain_identifier(name) ? std::string(name) : std::string();
    std::string out = quote_char_;
    for (size_t i = 0; i < name.size(); ++i) {
        // The comparison works for quote strings of any length. Each occurrence is doubled, so
        // with the quote " the name a"b becomes "a""b". After a match, i skips the rest of the
        // matched sequence.
        if (name.compare(i, quote_char_.size(), quote_char_) == 0) {
            out += quote_char_;
            out += quote_char_;
            i += quote_char_.size() - 1;
        } else {
            out += name[i];
        }
    }
    out += quote_char_;
    return out;
}

bool Connection::type_name(SQLSMALLINT sql_type, std::string& name, std::string& params) {
    // Results are cached per SQL type in type_info_, failures included, so the driver is asked
    // about each type only once.
    auto it = type_info_.find(sql_type);
    if (it == type_info_.end()) {
        std::pair<std::string, std::string> info;
        SQLHSTMT st = nullptr;
        if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st))) {
            // Only the first row of SQLGetTypeInfo is read, which is the first type the driver
            // offers for that SQL type. Column 1 is TYPE_NAME and column 6 is CREATE_PARAMS.
            if (SQL_SUCCEEDED(SQLGetTypeInfo(st, sql_type)) && SQL_SUCCEEDED(SQLFetch(st))) {
                char n[256] = {}, p[256] = {};
                SQLLEN ni = 0, pi = 0;
                // If the name is null or not plain, the cache entry stays empty, and column_type
                // moves on to its next candidate.
                if (SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_CHAR, n, sizeof n, &ni)) && ni != SQL_NULL_DATA &&
                    plain_type_name(n)) {
                    info.first = n;
                    if (SQL_SUCCEEDED(SQLGetData(st, 6, SQL_C_CHAR, p, sizeof p, &pi)) && pi != SQL_NULL_DATA)
                        info.second = p;
                }
            }
            SQLFreeHandle(SQL_HANDLE_STMT, st);
        }
        // An empty pair is cached as well, so an unknown type makes the function return false on
        // every later call without a new query.
        it = type_info_.emplace(sql_type, std::move(info)).first;
    }
    name = it->second.first;
    params = it->second.second;
    return !name.empty();
}

// The column's type in a CREATE TABLE: the first type the driver offers
// among those that hold the column's values.
std::string Connection::column_type(const SQLCOLUMN& c) {
    // Text at or over QXSQL_LONG_LENGTH goes to long types, which get no length. digits is the
    // precision: 5 integer digits and 2 decimals give 7.
    const bool is_long = c.type == QXSQL_TEXT && c.length >= QXSQL_LONG_LENGTH;
    const unsigned digits = unsigned(c.int_digits) + c.decimals;
    std::vector<SQLSMALLINT> candidates;
    std::string fallback;
    switch (c.type) {
        case QXSQL_TEXT:
            if (is_long) {
                candidates = {SQL_LONGVARCHAR, SQL_WLONGVARCHAR};
                fallback = "VARCHAR(4000)";
            } else {
                candidates = {SQL_VARCHAR, SQL_WVARCHAR, SQL_CHAR, SQL_WCHAR, SQL_LONGVARCHAR};
                fallback = "VARCHAR";
            }
            break;
        case QXSQL_NUMBER:
            // A number with no digit counts goes straight to the floating types.
            if (digits > 0) candidates = {SQL_DECIMAL, SQL_NUMERIC};
            candidates.insert(candidates.end(), {SQL_DOUBLE, SQL_FLOAT, SQL_REAL});
            fallback = "DOUBLE PRECISION";
            break;
        case QXSQL_INTEGER:
            candidates = {SQL_SMALLINT, SQL_INTEGER};
            fallback = "SMALLINT";
            break;
        case QXSQL_LONG:
            candidates = {SQL_INTEGER, SQL_BIGINT};
            fallback = "INTEGER";
            break;
        case QXSQL_DATE:
            candidates = {SQL_TYPE_DATE, SQL_TYPE_TIMESTAMP};
            fallback = "DATE";
            break;
        default:
            // Every type not matched above is treated as a time.
            candidates = {SQL_TYPE_TIME, SQL_TYPE_TIMESTAMP};
            fallback = "TIME";
            break;
    }
    for (SQLSMALLINT t : candidates) {
        std::string name, params;
        if (!type_name(t, name, params)) continue;
        std::string p;
        // The create params are lowercased so that matching ignores their case.
        for (char& ch : params) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        // Example: DECIMAL with the params "precision,scale" and a column of 5 integer digits and
        // 2 decimals yields DECIMAL(7,2). A VARCHAR whose params contain "length", for a text
        // column of length 30, yields VARCHAR(30). A length of 0 becomes (1).
        if (params.find("precision") != std::string::npos && params.find("scale") != std::string::npos) {
            if (c.type == QXSQL_NUMBER && digits > 0)
                p = "(" + std::to_string(digits) + "," + std::to_string(c.decimals) + ")";
        } else if (params.find("length") != std::string::npos && c.type == QXSQL_TEXT && !is_long) {
            p = "(" + std::to_string(std::max<unsigned>(c.length, 1)) + ")";
        }
        // The first candidate the driver knows wins. When its params do not fit the column, the
        // bare name is used.
        return name + p;
    }
    // The fallback is used only when the driver offers none of the candidates; only the short-text
    // fallback gets a length.
    if (fallback == "VARCHAR") fallback += "(" + std::to_string(std::max<unsigned>(c.length, 1)) + ")";
    return fallback;
}

void Connection::end_transfer(bool commit) {
    // Calling this without a transfer does nothing. If the connection is gone, the transaction end
    // and the autocommit reset are skipped, but the transfer state is still dropped.
    if (!transfer_) return;
    if (transfer_->stmt) SQLFreeHandle(SQL_HANDLE_STMT, transfer_->stmt);
    if (dbc_ && connected_) {
        SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK);
        // Autocommit is switched back on only when table switched it off.
        if (transfer_->restore_autocommit)
            SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                              reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_AUTOCOMMIT_ON)), 0);
    }
    trace(commit ? "transfer committed" : "transfer rolled back");
    transfer_.reset();
}

uint16_t Connection::insert_row(SQLCOLUMN* first) {
    std::vector<SQLCOLUMN*> cols = columns_of(first);
    // The row must have as many taking-part columns as the INSERT was prepared with.
    if (cols.size() != transfer_->params)
        return fail(QXSQL_FAILED, "The columns differ from those of the insert");
    // The slots hold the converted values that the bound parameters refer to, and they must live
    // until SQLExecute returns.
    std::vector<BoundValue> slots(cols.size());
    SQLHSTMT st = transfer_->stmt;
    // This drops the previous row's bindings, which point into the slots of the earlier call that
    // no longer exist.
    SQLFreeStmt(st, SQL_RESET_PARAMS);
    for (size_t i = 0; i < cols.size(); ++i) {
        const SQLCOLUMN& c = *cols[i];
        const void* v = c.indicator == 0 ? nullptr : c.value.field;
        // The field's text ends with a zero byte at the latest after its length.
        const bool long_text = c.length >= QXSQL_LONG_LENGTH;
        // Text length is bounded by the field length, or by QXSQL_MAX_STATEMENT for long text. For
        // example, a field of length 10 holding abc and a zero byte gives 3, while ten characters
        // with no zero give 10. Values that are not text pass 0.
        const size_t n = v && c.type == QXSQL_TEXT
                             ? strnlen(static_cast<const char*>(v), long_text ? QXSQL_MAX_STATEMENT : c.length)
                             : 0;
        if (!SQL_SUCCEEDED(bind_value(st, SQLUSMALLINT(i + 1), c.type, v, n, long_text, charset, slots[i])))
            return fail_diag(SQL_HANDLE_STMT, st);
    }
    SQLRETURN r = SQLExecute(st);
    // SQL_NO_DATA is accepted, since an execution that affects no rows returns it.
    if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) return fail_diag(SQL_HANDLE_STMT, st);
    return 0;
}

// op is a set of flags, and its steps run in a fixed order: set up the create or begin, then
// insert a row, then end. One call can therefore combine, say, BEGIN_INSERT and INSERT.
uint16_t Connection::table(std::string_view name_in, SQLCOLUMN* first, uint16_t op) {
    clear_error();
    if (!dbc_ || !connected_) return fail(QXSQL_NOT_CONNECTED, "Not connected");
    std::string name = to_utf8(name_in, charset);
    if (op & (QXSQL_CREATE | QXSQL_BEGIN_INSERT)) {
        // A transfer still open is rolled back before a new create or begin.
        if (transfer_) end_transfer(false);
        close_statement();
        if (name.empty()) return fail(QXSQL_FAILED, "No table name");
        std::vector<SQLCOLUMN*> cols = columns_of(first);
        if (cols.empty()) return fail(QXSQL_FAILED, "No columns");
        std::string table = quote(name);
        std::vector<std::string> names;
        for (SQLCOLUMN* c : cols) {
            names.push_back(quote(to_utf8(column_name(*c), charset)));
            // Clearing table when any column name cannot be quoted lets one check cover the table
            // and all its columns.
            if (names.back().empty()) table.clear();
        }
        if (table.empty()) return fail(QXSQL_FAILED, "The driver quotes no names, and a name is not plain");
        if (op & QXSQL_BEGIN_INSERT) {
            transfer_ = std::make_unique<Transfer>();
            // Autocommit is turned off only if it was on. If that fails, the transfer is dropped
            // without end_transfer, as nothing is pending.
            if (autocommit_) {
                SQLRETURN r = SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT,
                                                reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_AUTOCOMMIT_OFF)), 0);
                if (!SQL_SUCCEEDED(r)) {
                    transfer_.reset();
                    return fail_diag(SQL_HANDLE_DBC, dbc_);
                }
                transfer_->restore_autocommit = true;
            }
        }
        // With both flags, CREATE TABLE runs after autocommit is off, inside the transfer's
        // transaction. With CREATE alone there is no transfer, and end_transfer(false) does
        // nothing.
        if (op & QXSQL_CREATE) {
            std::string sql = "CREATE TABLE " + table + " (";
            for (size_t i = 0; i < cols.size(); ++i) {
                if (i) sql += ", ";
                sql += names[i] + " " + column_type(*cols[i]);
            }
            sql += ")";
            trace("table " + sql);
            SQLHSTMT st = nullptr;
            if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &st))) {
                uint16_t e = fail_diag(SQL_HANDLE_DBC, dbc_);
                end_transfer(false);
                return e;
            }
            SQLRETURN r = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(sql.data()), SQLINTEGER(sql.size()));
            // SQL_NO_DATA counts as success here as well.
            uint16_t e = SQL_SUCCEEDED(r) || r == SQL_NO_DATA ? 0 : fail_diag(SQL_HANDLE_STMT, st);
            SQLFreeHandle(SQL_HANDLE_STMT, st);
            if (e) {
                end_transfer(false);
                return e;
            }
        }
        if (op & QXSQL_BEGIN_INSERT) {
            std::string sql = "INSERT INTO " + table + " (";
            std::string marks;
            for (size_t i = 0; i < cols.size(); ++i) {
                sql += (i ? ", " : "") + names[i];
                marks += i ? ", ?" : "?";
            }
            sql += ") VALUES (" + marks + ")";
            trace("table " + sql);
            if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &transfer_->stmt))) {
                // The handle is nulled so that end_transfer does not free a handle that was never
                // allocated.
                transfer_->stmt = nullptr;
                uint16_t e = fail_diag(SQL_HANDLE_DBC, dbc_);
                end_transfer(false);
                return e;
            }
            if (!SQL_SUCCEEDED(SQLPrepare(transfer_->stmt, reinterpret_cast<SQLCHAR*>(sql.data()),
                                          SQLINTEGER(sql.size())))) {
                uint16_t e = fail_diag(SQL_HANDLE_STMT, transfer_->stmt);
                end_transfer(false);
                return e;
            }
            // insert_row compares each row's column count with this value.
            transfer_->params = uint16_t(cols.size());
        }
    }
    if (op & QXSQL_INSERT) {
        if (!transfer_) return fail(QXSQL_FAILED, "Inserting has not begun");
        // If a row fails, the transfer stays open.
        if (uint16_t e = insert_row(first)) return e;
    }
    if (op & QXSQL_END_INSERT) {
        if (!transfer_) return fail(QXSQL_FAILED, "Inserting has not begun");
        // The commit is done here so that its failure can be reported. On failure, end_transfer
        // rolls back and restores autocommit.
        SQLRETURN r = SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT);
        if (!SQL_SUCCEEDED(r)) {
            uint16_t e = fail_diag(SQL_HANDLE_DBC, dbc_);
            end_transfer(false);
            return e;
        }
        // end_transfer frees the prepared INSERT and restores autocommit if needed.
        end_transfer(true);
    }
    return 0;
}

}  // namespace qx::sqllink
