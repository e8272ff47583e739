// The SQL driver's storage slots: a table of a connected source as a
// read-only database file. The definition comes from the table's columns;
// the rows are read when the data opens and numbered 1 to n in primary-key
// order (the server's order when the table has no key); a record read reads
// its row again by its key.
#include "table.h"

#include <algorithm>
#include <cstring>

#include "convert.h"
#include "qx/fe_records.h"
#include "qx/fileengine.h"

namespace qx::sqllink {
namespace {

// Open tables by number; a file object keeps its table's number in its
// first driver work word, never an address.
std::vector<std::unique_ptr<OpenTable>>& tables() {
    // Owns every OpenTable. A freed table's slot is reset rather than erased, so the numbers other
    // files hold stay valid, and only empty slots at the end are trimmed. Example: with tables 1,
    // 2 and 3, forgetting 2 leaves an empty slot; forgetting 3 then pops both 3 and 2.
    static std::vector<std::unique_ptr<OpenTable>> t;
    return t;
}

// The number is 1-based, so a null work word (0) means the file has no table.
uintptr_t number_of(const FILEOBJECT* f) {
    return reinterpret_cast<uintptr_t>(f->driver_work[0]);
}

// A number out of range resets no table, but the file's work word is still cleared.
void forget(FILEOBJECT* f) {
    uintptr_t n = number_of(f);
    if (n >= 1 && n <= tables().size()) tables()[n - 1].reset();
    while (!tables().empty() && !tables().back()) tables().pop_back();
    f->driver_work[0] = nullptr;
}

// Copies at most the buffer's size less one byte and always ends the text with a zero, so a longer
// text is cut. Nothing is written when the file has no session.
void put_error(FILEOBJECT* f, const std::string& text) {
    if (!f || !f->session) return;
    size_t n = std::min(text.size(), sizeof f->session->error_text - 1);
    std::memcpy(f->session->error_text, text.data(), n);
    f->session->error_text[n] = 0;
}

// The connection of the file's source in its session.
Connection* source_connection(const FILEOBJECT* f) {
    // The directory names the source, and a trailing colon is dropped, so "Sales:" and "Sales"
    // find the same connection. Only a connection opened in the file's own session (the same
    // sql_state) matches.
    if (!f || !f->session || !f->directory) return nullptr;
    std::string source = f->directory;
    if (!source.empty() && source.back() == ':') source.pop_back();
    const uint8_t* state = f->session->sql_state;
    return sessions().find_if([&](const Connection& c) { return c.session == state && c.source == source; });
}

// The driver's error as the file's error: the text goes to the session.
uint16_t failed(FILEOBJECT* f, Connection& c) {
    // A connection whose error code is no-memory gives message 88; every other driver failure
    // gives 182.
    put_error(f, c.error_text());
    return c.error_code() == QXSQL_NO_MEMORY ? 88 : 182;
}

// n nines, the digit positions of a number format: nines(3) is "999".
std::string nines(unsigned n) {
    return std::string(n, '9');
}

// The definition of a column as a field. Number formats have a place for
// the sign ("-"), so a negative value shows every digit.
void field_info(const ColumnDesc& d, FIELDINFO& info) {
    std::string format;
    switch (d.type) {
        case QXSQL_INTEGER:
            info.attr = FA_INT16;
            format = "-" + nines(5);
            break;
        case QXSQL_LONG:
            info.attr = FA_INT32;
            format = "-" + nines(10);
            break;
        // Decimals are capped at 6, and the integer digits are clamped to 1 through 13 less the
        // decimals. Example: 2 decimals and 20 digits give 11 digits, so the format is
        // "-99999999999.99". With 0 decimals and 0 digits the format is "-9".
        case QXSQL_NUMBER: {
            info.attr = FA_REAL;
            // At most 14 positions in a number format.
            unsigned decimals = std::min<unsigned>(d.decimals, 6);
            unsigned digits = std::clamp<unsigned>(d.int_digits, 1, 13 - decimals);
            format = "-" + nines(digits);
            if (decimals) format += "." + nines(decimals);
            break;
        }
        case QXSQL_DATE:
            info.attr = FA_DATE;
            format = "dd/mm/yyyy";
            break;
        case QXSQL_TIME:
            info.attr = FA_TIME;
            format = "hh:mm:ss";
            break;
        default:
            info.attr = FA_TEXT;
            // Long columns are the longest text field the engine keeps.
            format = std::to_string(std::clamp<unsigned>(d.length, 1, QXSQL_LONG_LENGTH));
            break;
    }
    // The format is cut to the buffer's size less one. The closing zero comes from the caller
    // zeroing info (FIELDINFO info{}).
    std::memcpy(info.format, format.data(), std::min(format.size(), sizeof info.format - 1));
}

// The primary-key columns of the table, in key order.
void read_key(OpenTable& t, Connection& c, const std::string& owner, const std::string& table) {
    // Each key part is collected with its sequence number (result column 5, the column name being
    // column 4). The parts are then sorted, so the key follows key order whatever order the driver
    // returns. If the handle can't be allocated, t.key stays empty.
    SQLHSTMT st = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc(), &st))) return;
    std::vector<std::pair<int, std::string>> parts;
    SQLRETURN r = SQLPrimaryKeys(st, nullptr, 0,
                                 owner.empty() ? nullptr : (SQLCHAR*)owner.c_str(),
                                 owner.empty() ? 0 : SQLSMALLINT(owner.size()), (SQLCHAR*)table.c_str(),
                                 SQLSMALLINT(table.size()));
    if (SQL_SUCCEEDED(r)) {
        while (SQL_SUCCEEDED(SQLFetch(st))) {
            char name[512] = {};
            SQLSMALLINT seq = 0;
            SQLLEN ind = 0, ind2 = 0;
            SQLGetData(st, 4, SQL_C_CHAR, name, sizeof name, &ind);
            SQLGetData(st, 5, SQL_C_SSHORT, &seq, 0, &ind2);
            // A part counts only when its name came back with a positive length.
            if (ind > 0) parts.emplace_back(seq, name);
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    std::sort(parts.begin(), parts.end());
    for (auto& [seq, name] : parts) {
        // Names are compared in quoted form, the same form t.names holds.
        const std::string quoted = c.quote_name(name);
        for (size_t i = 0; i < t.names.size(); ++i)
            if (t.names[i] == quoted) t.key.push_back(i);
    }
    // If the matched columns don't come to the same count as the key parts (for example, a key
    // column that was skipped), the key is dropped. The table then reads in server order and its
    // rows are never read again.
    if (t.key.size() != parts.size()) t.key.clear();
}

// Replaces the rows only when every step succeeds; on a failure the previous rows and the loaded
// flag stay as they were. The record count becomes the row count, and the block count is one more.
uint16_t load_rows(OpenTable& t) {
    Connection* c = connection_of(t);
    if (!c) {
        put_error(t.file, t.file->directory ? t.file->directory : "");
        return 185;
    }
    std::string sql = "SELECT ";
    for (size_t i = 0; i < t.names.size(); ++i) sql += (i ? ", " : "") + t.names[i];
    sql += " FROM " + t.from;
    if (!t.key.empty()) {
        sql += " ORDER BY ";
        for (size_t i = 0; i < t.key.size(); ++i) sql += (i ? ", " : "") + t.names[t.key[i]];
    }
    SQLHSTMT st = nullptr;
    uint16_t e = run_direct(*c, sql, &st);
    std::vector<Row> rows;
    // The loop stops at the first failure, whether it comes from the fetch or from reading the
    // row.
    while (!e) {
        SQLRETURN r = SQLFetch(st);
        if (r == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(r)) {
            e = c->fail_statement(st);
            break;
        }
        Row row;
        e = c->read_row_of(st, t.cols, row, QXSQL_OEM);
        if (!e) rows.push_back(std::move(row));
    }
    if (st) SQLFreeHandle(SQL_HANDLE_STMT, st);
    if (e) return failed(t.file, *c);
    t.rows = std::move(rows);
    // One gone flag per row, all false, so a fresh load brings back any row that was marked gone
    // before.
    t.gone.assign(t.rows.size(), false);
    t.loaded = true;
    FILEOBJECT* f = t.file;
    f->header.records = uint32_t(t.rows.size());
    f->header.blocks = uint32_t(t.rows.size() + 1);
    return 0;
}

// Whether a row can be read again by its key: a key of texts and numbers,
// none of them null.
bool rereadable(const OpenTable& t, const Row& row) {
    // Only text and number key columns can be bound by reread, and a null key value can't be
    // matched by =.
    if (t.key.empty()) return false;
    for (size_t k : t.key) {
        const uint8_t type = t.cols[k].type;
        if (type != QXSQL_TEXT && type != QXSQL_INTEGER && type != QXSQL_LONG && type != QXSQL_NUMBER)
            return false;
        if (k >= row.size() || row[k].null) return false;
    }
    return true;
}

// Reads row n (from 0) again by its key, every key value a bound parameter.
// 10: the row is no longer on the server.
uint16_t reread(OpenTable& t, size_t n) {
    // Builds "SELECT cols FROM from WHERE k1 = ? AND k2 = ?" for a key of k1 and k2, and binds the
    // values in key order.
    Connection* c = connection_of(t);
    if (!c) return 185;
    std::string sql = "SELECT ";
    for (size_t i = 0; i < t.names.size(); ++i) sql += (i ? ", " : "") + t.names[i];
    sql += " FROM " + t.from + " WHERE ";
    for (size_t i = 0; i < t.key.size(); ++i) sql += (i ? " AND " : "") + t.names[t.key[i]] + " = ?";
    c->clear_error();
    SQLHSTMT st = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, c->dbc(), &st))) {
        c->fail_text(QXSQL_NO_MEMORY, "No ODBC statement handle");
        return failed(t.file, *c);
    }
    c->trace("table: " + sql);
    const Row& was = t.rows[n];
    // The vectors are sized once, before binding, so the addresses handed to SQLBindParameter stay
    // fixed until the statement is freed after the fetch.
    std::vector<std::string> texts(t.key.size());
    std::vector<SQLLEN> lengths(t.key.size());
    std::vector<SQLBIGINT> wholes(t.key.size());
    std::vector<double> reals(t.key.size());
    uint16_t e = 0;
    for (size_t i = 0; i < t.key.size() && !e; ++i) {
        const Cell& cell = was[t.key[i]];
        const auto p = SQLUSMALLINT(i + 1);
        SQLRETURN r;
        switch (t.cols[t.key[i]].type) {
            case QXSQL_TEXT:
                texts[i] = to_utf8(cell.text, QXSQL_OEM);
                lengths[i] = SQLLEN(texts[i].size());
                c->trace("parameter " + std::to_string(p) + ": '" + texts[i] + "'");
                r = SQLBindParameter(st, p, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                     std::max<SQLULEN>(texts[i].size(), 1), 0, texts[i].data(), 0, &lengths[i]);
                break;
            case QXSQL_NUMBER:
                reals[i] = cell.real;
                c->trace("parameter " + std::to_string(p) + ": " + std::to_string(cell.real));
                r = SQLBindParameter(st, p, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &reals[i], 0, nullptr);
                break;
            // INTEGER and LONG, the remaining types rereadable allows, are bound as a 64-bit value
            // taken from i32.
            default:
                wholes[i] = cell.i32;
                c->trace("parameter " + std::to_string(p) + ": " + std::to_string(cell.i32));
                r = SQLBindParameter(st, p, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &wholes[i], 0,
                                     nullptr);
                break;
        }
        // Binding stops at the first failure.
        if (!SQL_SUCCEEDED(r)) e = c->fail_statement(st);
    }
    if (!e) {
        SQLRETURN r = SQLExecDirect(st, (SQLCHAR*)sql.c_str(), SQLINTEGER(sql.size()));
        if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) e = c->fail_statement(st);
    }
    Row row;
    bool found = false;
    if (!e) {
        // Only the first matching row is used. No row means the row has left the server, which
        // gives 10.
        SQLRETURN r = SQLFetch(st);
        if (SQL_SUCCEEDED(r)) {
            e = c->read_row_of(st, t.cols, row, QXSQL_OEM);
            found = !e;
        } else if (r != SQL_NO_DATA) {
            e = c->fail_statement(st);
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    if (e) return failed(t.file, *c);
    if (!found) return 10;
    // Replaces the kept row, so the next put_row shows the server's current values.
    t.rows[n] = std::move(row);
    return 0;
}

}  // namespace

// Null when the number is out of range, the slot is empty, or the slot's table belongs to another
// file object. A stale number in a work word therefore never reaches another file's table.
OpenTable* table_of(const FILEOBJECT* f) {
    if (!f) return nullptr;
    uintptr_t n = number_of(f);
    if (n < 1 || n > tables().size()) return nullptr;
    OpenTable* t = tables()[n - 1].get();
    return t && t->file == f ? t : nullptr;
}

// The name of the first open table on that connection, or null when none is open; disconnect
// refuses with 122 on a name.
const char* table_open_on(uint16_t connection) {
    for (const auto& t : tables())
        if (t && t->connection == connection) return t->file->name;
    return nullptr;
}

// Yields the connection only while it still belongs to the table's session; a handle that now
// belongs to another session gives null.
Connection* connection_of(const OpenTable& t) {
    Connection* c = sessions().find(t.connection);
    return c && c->session == t.file->session->sql_state ? c : nullptr;
}

// On a failure after allocation, *st still holds the statement handle, and the callers free it.
// SQL_NO_DATA counts as success.
uint16_t run_direct(Connection& c, const std::string& utf8, SQLHSTMT* st) {
    *st = nullptr;
    c.clear_error();
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc(), st))) {
        *st = nullptr;
        return c.fail_text(QXSQL_NO_MEMORY, "No ODBC statement handle");
    }
    c.trace("table: " + utf8);
    SQLRETURN r = SQLExecDirect(*st, (SQLCHAR*)utf8.c_str(), SQLINTEGER(utf8.size()));
    if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) return c.fail_statement(*st);
    return 0;
}

// Each column is written into its field's value: the no-value attribute and the two bytes before
// the value are cleared and the storage is zeroed, so a null cell reads as zeros. Columns beyond
// the row, or without a field or a value, are skipped.
void put_row(OpenTable& t, const Row& row) {
    for (size_t i = 0; i < t.cols.size() && i < row.size(); ++i) {
        FIELDREC* fld = t.fields[i];
        if (!fld || !fld->value) continue;
        const Cell& cell = row[i];
        fld->attr &= uint16_t(~FA_NOVALUE);
        fld->value[-2] = 0;
        fld->value[-1] = 0;
        std::memset(fld->value, 0, fld->storage_size);
        if (cell.null) continue;
        switch (fld->attr & FA_TYPEMASK) {
            case FA_TEXT: {
                // Text is cut to the field's format length and to the storage size less one, so a
                // closing zero always stays.
                size_t n = std::min<size_t>(cell.text.size(), fld->format.text.length);
                n = std::min<size_t>(n, fld->storage_size ? fld->storage_size - 1u : 0u);
                std::memcpy(fld->value, cell.text.data(), n);
                break;
            }
            case FA_REAL: {
                // A real field takes cell.real for a NUMBER column; otherwise it takes the whole
                // value i32, converted.
                double d = t.cols[i].type == QXSQL_NUMBER ? cell.real : double(cell.i32);
                std::memcpy(fld->value, &d, 8);
                break;
            }
            case FA_INT16: {
                // The 32-bit whole value is cut to 16 bits.
                int16_t v = int16_t(cell.i32);
                std::memcpy(fld->value, &v, 2);
                break;
            }
            // Every other field type takes the cell's 4-byte whole value.
            default:
                std::memcpy(fld->value, &cell.i32, 4);
                break;
        }
    }
}

}  // namespace qx::sqllink

using namespace qx::sqllink;

extern "C" {

// 31: the definition from the table's columns.
uint16_t sqltab_readdef(FILEOBJECT* f, DEFINEFIELDPROC define_field, DEFINEINDEXPROC, ADDREFPROC,
                        EXTRALINEPROC) {
    // Requires a file that has been named but not yet defined (state exactly FS_NAMED).
    if (!f || f->state != FS_NAMED || !define_field || !f->base_name) return 41;
    Connection* c = source_connection(f);
    if (!c) {
        put_error(f, f->directory ? f->directory : "");
        return 185;
    }
    auto t = std::make_unique<OpenTable>();
    t->file = f;
    t->connection = c->handle;
    const std::string owner = f->qualifier ? to_utf8(f->qualifier, QXSQL_OEM) : std::string();
    const std::string table = to_utf8(f->base_name, QXSQL_OEM);
    if (f->open_text) {
        // A table made by the program's selection (OPEN FILE "source:"
        // SELECT $text AS name): its rows are the selection's, in its order.
        t->from = "(" + to_utf8(f->open_text, QXSQL_OEM) + ") qxselection";
    } else {
        const std::string qowner = owner.empty() ? std::string() : c->quote_name(owner);
        const std::string qtable = c->quote_name(table);
        // An empty quoted name means the name could not be quoted; it is refused with 41, and the
        // name becomes the error text.
        if (qtable.empty() || (!owner.empty() && qowner.empty())) {
            put_error(f, f->base_name);
            return 41;
        }
        t->from = owner.empty() ? qtable : qowner + "." + qtable;
    }

    SQLHSTMT st = nullptr;
    // "WHERE 1 = 0" returns no rows, but it still gives the result's columns and their types.
    uint16_t e = run_direct(*c, "SELECT * FROM " + t->from + " WHERE 1 = 0", &st);
    SQLSMALLINT count = 0;
    if (!e && !SQL_SUCCEEDED(SQLNumResultCols(st, &count))) e = c->fail_statement(st);
    for (SQLSMALLINT i = 1; !e && i <= count; ++i) {
        SQLCHAR name[512] = {};
        SQLSMALLINT nl = 0, type = 0, scale = 0, nullable = 0;
        SQLULEN size = 0;
        if (!SQL_SUCCEEDED(SQLDescribeCol(st, SQLUSMALLINT(i), name, sizeof name, &nl, &type, &size, &scale,
                                          &nullable))) {
            e = c->fail_statement(st);
            break;
        }
        ColumnDesc d = shape_column(from_utf8(reinterpret_cast<char*>(name), QXSQL_OEM), type, size, scale);
        // Skipped columns get no number, so sources count kept columns only: columns a, b
        // (skipped) and c get sources 1 and 2.
        if (d.type == QXSQL_SKIP) continue;
        d.source = SQLUSMALLINT(t->cols.size() + 1);
        t->names.push_back(c->quote_name(reinterpret_cast<char*>(name)));
        t->cols.push_back(d);
    }
    if (st) SQLFreeHandle(SQL_HANDLE_STMT, st);
    if (e) return failed(f, *c);
    if (t->cols.empty()) {
        put_error(f, f->base_name);
        // 37 when no column of the table can be a field.
        return 37;
    }
    // A selection's table has no key, so its rows keep the selection's order and are never read
    // again.
    if (!f->open_text) read_key(*t, *c, owner, table);

    // Fields: column names repaired to field names of at most 30 characters.
    for (const ColumnDesc& d : t->cols) {
        FIELDINFO info{};
        char name[32] = {};
        // The name is cut to 30 bytes, then repaired in place within 30 characters.
        std::memcpy(name, d.name.data(), std::min<size_t>(d.name.size(), 30));
        FILECHECKFIELDNAME(f, name, 30, 1);
        std::memcpy(info.name, name, std::min<size_t>(std::strlen(name), 30));
        field_info(d, info);
        char* texts[4] = {};
        FIELDREC* fld = nullptr;
        if (uint16_t r = define_field(f, &info, texts, &fld)) {
            // Any fields already defined are freed and the state goes back to FS_NAMED. The table
            // is dropped with t, so no number is given.
            FILEFREEDEF(f, FILEREMOVEFIELD, FILEDROPINDEX, FILEFREEFIELDREF, nullptr);
            f->state = FS_NAMED;
            return r;
        }
        t->fields.push_back(fld);
    }
    // Takes the first empty slot or appends a new one; the work word then holds the slot plus one.
    auto& all = tables();
    size_t slot = 0;
    while (slot < all.size() && all[slot]) ++slot;
    if (slot == all.size()) all.emplace_back();
    all[slot] = std::move(t);
    f->driver_work[0] = reinterpret_cast<void*>(uintptr_t(slot + 1));
    f->state |= FS_DEFINED;
    return 0;
}

// 32: the definition freed with the table.
uint16_t sqltab_freedef(FILEOBJECT* f, REMOVEFIELDPROC remove_field, REMOVEINDEXPROC remove_index,
                        REMOVEREFPROC remove_ref, REMOVEEXTRAPROC remove_extra) {
    // The table is forgotten only after the engine has freed the definition without error.
    uint16_t r = FILEFREEDEF(f, remove_field, remove_index, remove_ref, remove_extra);
    if (!r && f) forget(f);
    return r;
}

// 41 to 43: the rows are the table's data.
uint16_t sqltab_attach(FILEOBJECT* f) {
    if (!f) return 41;
    // Attaching an already open file does nothing.
    if (f->data_mode == DM_OPEN) return 0;
    if (uint16_t e = sqltab_data_open(f)) return e;
    f->data_mode = DM_OPEN;
    return 0;
}

uint16_t sqltab_commit(FILEOBJECT* f) {
    return f && f->data_mode == DM_OPEN ? 0 : 41;
}

// Drops the rows, so the next scan or read loads them again from the server.
uint16_t sqltab_detach(FILEOBJECT* f) {
    if (!f) return 41;
    if (OpenTable* t = table_of(f)) {
        t->rows.clear();
        t->gone.clear();
        t->loaded = false;
    }
    f->data_mode = DM_CLOSED;
    return 0;
}

// 45: an SQL table has no passwords of its own.
uint16_t sqltab_passarea(FILEOBJECT* f, uint8_t* area) {
    if (!f || !area) return 41;
    // Zeroes a 33-byte password area.
    std::memset(area, 0, 33);
    return 0;
}

// 46: fields are laid out as for any file.
uint16_t sqltab_before_layout(FILEOBJECT* f) {
    return table_of(f) ? 0 : 41;
}

// 51: record ids in storage order are 1 to n.
uint16_t sqltab_scan(FILEOBJECT* f, int32_t start, uint16_t code, int32_t* out) {
    // out is set to INT32_MIN first, so every failure leaves that value.
    if (out) *out = INT32_MIN;
    OpenTable* t = table_of(f);
    if (!t) return 41;
    if (!t->loaded)
        if (uint16_t e = load_rows(*t)) return e;
    const int32_t n = int32_t(t->rows.size());
    if (n == 0) return 10;
    int32_t id = 0;
    // 0x01 is the first row and 0x02 the last; 0x04/0x20 the row after start, 0x08/0x40 the row
    // before it, and 0x10 start itself, capped at n. Example with n = 5: 0x08 from 9 gives min(9,
    // 6) - 1 = 5, from 3 gives 2; 0x04 from 5 gives 6, which gives 10.
    switch (code) {
        case 0x01: id = 1; break;
        case 0x02: id = n; break;
        case 0x04:
        case 0x20: id = start <= 0 ? 1 : start + 1; break;
        case 0x08:
        case 0x40: id = start <= 0 ? n : std::min(start, n + 1) - 1; break;
        case 0x10: id = start <= 0 ? 1 : start <= n ? start : n; break;
        default: return 41;
    }
    // Rows gone from the server are passed over in the scan's direction.
    const int32_t step = (code == 0x02 || code == 0x08 || code == 0x40) ? -1 : 1;
    while (id >= 1 && id <= n && t->gone[size_t(id) - 1]) id += step;
    // 10 when passing over gone rows walks out of the range 1 to n.
    if (id < 1 || id > n) return 10;
    if (out) *out = id;
    return 0;
}

// 52: a row into the current image.
uint16_t sqltab_read(FILEOBJECT* f, int32_t id) {
    OpenTable* t = table_of(f);
    if (!t) return 41;
    if (!t->loaded)
        if (uint16_t e = load_rows(*t)) return e;
    // 72 for an id of zero or below, 10 for one past the last row.
    if (id <= 0) return 72;
    if (size_t(id) > t->rows.size()) return 10;
    const size_t n = size_t(id) - 1;
    // A keyed row is read again on every read. The first time the server no longer has it, the row
    // is marked gone and the record count drops by one; later reads return 135 without asking the
    // server.
    if (!t->gone[n] && rereadable(*t, t->rows[n])) {
        uint16_t e = reread(*t, n);
        if (e == 10) {
            t->gone[n] = true;
            if (f->header.records) --f->header.records;
        } else if (e) {
            return e;
        }
    }
    // The key of a row deleted on the server has gone.
    if (t->gone[n]) return 135;
    put_row(*t, t->rows[n]);
    return 0;
}

// 71 to 75: opening reads the rows; there is nothing to create or flush.
uint16_t sqltab_data_open(FILEOBJECT* f) {
    OpenTable* t = table_of(f);
    if (!t) return 41;
    return load_rows(*t);
}

// Creating data is refused with 6.
uint16_t sqltab_data_create(FILEOBJECT*) {
    return 6;
}

// Loads only when the rows are not yet loaded, whereas sqltab_data_open always loads them again.
uint16_t sqltab_open_data(FILEOBJECT* f) {
    OpenTable* t = table_of(f);
    if (!t) return 41;
    return t->loaded ? 0 : load_rows(*t);
}

uint16_t sqltab_flush(FILEOBJECT* f) {
    return table_of(f) ? 0 : 41;
}

uint16_t sqltab_close(FILEOBJECT* f) {
    return table_of(f) ? 0 : 41;
}

// 61, 62, 110 to 113: nobody else writes through this link, so there is
// nothing to lock.
uint16_t sqltab_begin_update(FILEOBJECT* f, uint16_t) {
    // Beginning and ending an update and the four lock entries only check their argument.
    return f ? 0 : 41;
}
uint16_t sqltab_end_update(FILEOBJECT* f) {
    return f ? 0 : 41;
}
uint16_t sqltab_lock_entry(RECENTRY* e, char* holder) {
    if (holder) holder[0] = 0;
    return e ? 0 : 41;
}
uint16_t sqltab_unlock_entry(RECENTRY* e, int16_t) {
    return e ? 0 : 41;
}
uint16_t sqltab_lock_file(FILEOBJECT* f) {
    return f ? 0 : 41;
}
uint16_t sqltab_unlock_file(FILEOBJECT* f) {
    return f ? 0 : 41;
}

// 81, 82, 120: positions are the engine's own.
uint16_t sqltab_save_pos(FILEOBJECT* f, uint8_t* out) {
    // Saving, restoring and setting a position pass straight to the engine's own calls.
    return FILESAVEPOS(f, out);
}
uint16_t sqltab_restore_pos(FILEOBJECT* f, const uint8_t* saved) {
    return FILERESTOREPOS(f, saved);
}
uint16_t sqltab_set_store_pos(FILEOBJECT* f, int32_t id) {
    return FILESETSTOREPOS(f, id);
}

}  // extern "C"
