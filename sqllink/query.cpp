// The query hooks: the tables of one source that a query reads together go
// to the server as one SELECT, with the part of the condition the server can
// evaluate as its WHERE. Every literal of the condition is a bound
// parameter, never part of the statement's text.
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "convert.h"
#include "qx/fe_records.h"
#include "qx/query.h"
#include "qx/reftable.h"
#include "qx/tokens.h"
#include "table.h"

namespace qx::sqllink {
namespace {

struct Param {
    bool text = false;
    std::string bytes;  // UTF-8
    int64_t whole = 0;
    double real = 0;
    bool integral = false;
    SQLLEN length = 0;
};

struct QueryStatement {
    std::vector<FILEOBJECT*> files;
    uint16_t connection = 0;
    std::string select;  // SELECT ... FROM ... WHERE ...
    std::string order;   // " ORDER BY ..." or empty
    std::vector<Param> params;
    std::vector<ColumnDesc> cols;  // every table's columns in turn
    std::vector<size_t> first;     // first column of each table
    SQLHSTMT st = nullptr;
    bool fresh = false;  // executed and not fetched from yet
    // Per table: the record id of each row's values, made on first use.
    std::vector<std::map<std::string, int32_t>> ids;
    std::vector<bool> ids_made;

    ~QueryStatement() { close(); }
    void close() {
        if (st) SQLFreeHandle(SQL_HANDLE_STMT, st);
        st = nullptr;
        fresh = false;
    }
};

std::vector<std::unique_ptr<QueryStatement>>& statements() {
    static std::vector<std::unique_ptr<QueryStatement>> s;
    return s;
}

QueryStatement* statement_of(void* handle) {
    uintptr_t n = reinterpret_cast<uintptr_t>(handle);
    if (n < 1 || n > statements().size()) return nullptr;
    return statements()[n - 1].get();
}

using ResolveProc = void* (*)(uint32_t, uint16_t);

// The process's reference table (the main program's); null without one.
ResolveProc resolver() {
    static ResolveProc p = reinterpret_cast<ResolveProc>(dlsym(RTLD_DEFAULT, "qx_ref_resolve"));
    return p;
}

std::string alias(size_t table) {
    return "t" + std::to_string(table + 1);
}

// The condition's text as SQL: field references, = and <>, AND,
// parentheses, quoted texts (in the OEM set, as every text of the file
// engine) and numbers. false: something else.
bool translate(const uint8_t* p, QueryStatement& q, const std::vector<OpenTable*>& tabs, std::string& out) {
    int depth = 0;
    bool negative = false;
    while (*p) {
        // A sign stands only before a number.
        if (negative && !((*p >= '0' && *p <= '9') || *p == '.' || *p == ' ' ||
                          (*p == kTokenLead && (p[1] == TK_MINUS || p[1] == TK_PLUS))))
            return false;
        if (*p == kTokenLead) {
            const uint8_t kind = p[1];
            if (kind == kRefField) {
                ResolveProc resolve = resolver();
                if (!resolve) return false;
                auto* fld = static_cast<FIELDREC*>(resolve(ref_get(p + 2), QXREF_FIELD));
                if (!fld) return false;
                bool found = false;
                for (size_t k = 0; k < tabs.size() && !found; ++k)
                    for (size_t i = 0; i < tabs[k]->fields.size(); ++i)
                        if (tabs[k]->fields[i] == fld) {
                            out += alias(k) + "." + tabs[k]->names[i];
                            found = true;
                            break;
                        }
                if (!found) return false;
                p += kRefSize;
                continue;
            }
            switch (kind) {
                case TK_EQ: out += " = "; break;
                case TK_NE: out += " <> "; break;
                case TK_AND: out += " AND "; break;
                case TK_MINUS: negative = !negative; break;
                case TK_PLUS: break;
                default: return false;
            }
            p += 2;
            continue;
        }
        if (*p == ' ') {
            ++p;
        } else if (*p == '(') {
            ++depth;
            out += '(';
            ++p;
        } else if (*p == ')') {
            if (--depth < 0) return false;
            out += ')';
            ++p;
        } else if (*p == '"') {
            // A text: "" inside stands for one quote.
            std::string text;
            ++p;
            for (;;) {
                if (!*p) return false;
                if (*p == '"') {
                    if (p[1] == '"') {
                        text += '"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                text += char(*p++);
            }
            Param prm;
            prm.text = true;
            prm.bytes = to_utf8(text, QXSQL_OEM);
            q.params.push_back(std::move(prm));
            out += '?';
        } else if ((*p >= '0' && *p <= '9') || *p == '.') {
            std::string digits = negative ? "-" : "";
            negative = false;
            while ((*p >= '0' && *p <= '9') || *p == '.' || *p == 'e' || *p == 'E') {
                const bool exp = *p == 'e' || *p == 'E';
                digits += char(*p++);
                if (exp && *p == kTokenLead && (p[1] == TK_MINUS || p[1] == TK_PLUS)) {
                    digits += p[1] == TK_MINUS ? '-' : '+';
                    p += 2;
                }
            }
            char* end = nullptr;
            Param prm;
            prm.real = std::strtod(digits.c_str(), &end);
            if (!end || *end || !std::isfinite(prm.real)) return false;
            if (prm.real == std::floor(prm.real) && std::fabs(prm.real) < 9.0e15) {
                prm.integral = true;
                prm.whole = int64_t(prm.real);
            }
            q.params.push_back(prm);
            out += '?';
        } else {
            return false;
        }
    }
    return depth == 0 && !negative;
}

std::string describe_param(const Param& p) {
    if (p.text) return "'" + p.bytes + "'";
    if (p.integral) return std::to_string(p.whole);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", p.real);
    return buf;
}

uint16_t execute(QueryStatement& q) {
    q.close();
    Connection* c = sessions().find(q.connection);
    if (!c) return 185;
    c->clear_error();
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, c->dbc(), &q.st))) {
        q.st = nullptr;
        return 88;
    }
    const std::string text = q.select + q.order;
    c->trace("query: " + text);
    for (size_t i = 0; i < q.params.size(); ++i) {
        Param& p = q.params[i];
        c->trace("parameter " + std::to_string(i + 1) + ": " + describe_param(p));
        SQLRETURN r;
        const auto n = SQLUSMALLINT(i + 1);
        if (p.text) {
            p.length = SQLLEN(p.bytes.size());
            r = SQLBindParameter(q.st, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                 std::max<SQLULEN>(p.bytes.size(), 1), 0, p.bytes.data(), 0, &p.length);
        } else if (p.integral) {
            p.length = 0;
            r = SQLBindParameter(q.st, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &p.whole, 0, nullptr);
        } else {
            r = SQLBindParameter(q.st, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &p.real, 0, nullptr);
        }
        if (!SQL_SUCCEEDED(r)) {
            c->fail_statement(q.st);
            q.close();
            return 182;
        }
    }
    SQLRETURN r = SQLExecDirect(q.st, (SQLCHAR*)text.c_str(), SQLINTEGER(text.size()));
    if (!SQL_SUCCEEDED(r) && r != SQL_NO_DATA) {
        c->fail_statement(q.st);
        if (!q.files.empty() && q.files[0]->session) {
            const std::string& e = c->error_text();
            std::snprintf(q.files[0]->session->error_text, sizeof q.files[0]->session->error_text, "%s",
                          e.c_str());
        }
        q.close();
        return 182;
    }
    q.fresh = true;
    return 0;
}

// The values of one table's columns as a text that tells rows apart.
std::string row_key(const Row& row, size_t from, size_t count, const std::vector<size_t>& key) {
    std::string s;
    auto add = [&](const Cell& c) {
        s += c.null ? 'N' : 'V';
        s += c.text;
        s.append(reinterpret_cast<const char*>(&c.real), sizeof c.real);
        s.append(reinterpret_cast<const char*>(&c.i32), sizeof c.i32);
        s += '\x1F';
    };
    if (!key.empty())
        for (size_t k : key) add(row[from + k]);
    else
        for (size_t i = 0; i < count; ++i) add(row[from + i]);
    return s;
}

// Makes the row of table k current in its file: the record of the same
// values in the table's rows, read as any record is.
uint16_t make_current(QueryStatement& q, size_t k, const Row& row) {
    FILEOBJECT* f = q.files[k];
    OpenTable* t = table_of(f);
    if (!t) return 41;
    if (!t->loaded)
        if (uint16_t e = sqltab_open_data(f)) return e;
    if (!q.ids_made[k]) {
        auto& m = q.ids[k];
        m.clear();
        for (size_t i = 0; i < t->rows.size(); ++i)
            m.emplace(row_key(t->rows[i], 0, t->cols.size(), t->key), int32_t(i + 1));
        q.ids_made[k] = true;
    }
    auto it = q.ids[k].find(row_key(row, q.first[k], t->cols.size(), t->key));
    if (it == q.ids[k].end()) {
        // A row added since the table was read: its values stand in the
        // current image.
        if (!f->current_image) return 72;
        Row part(row.begin() + long(q.first[k]), row.begin() + long(q.first[k] + t->cols.size()));
        put_row(*t, part);
        return 0;
    }
    CURSORREC* c = f->current_cursor;
    if (!c) return 41;
    if (uint16_t e = FILECURSORGOTO(c, it->second)) return e;
    return FILESETCURSOR(f, c);
}

}  // namespace
}  // namespace qx::sqllink

using namespace qx::sqllink;

extern "C" {

// 200: one SELECT over the group's tables with the condition as its WHERE.
uint16_t sqlqry_prepare(void* files, const void* condition, void** statement) {
    if (!statement) return 41;
    *statement = nullptr;
    auto** list = static_cast<FILEOBJECT**>(files);
    if (!list || !list[0]) return 44;
    auto q = std::make_unique<QueryStatement>();
    std::vector<OpenTable*> tabs;
    for (FILEOBJECT** f = list; *f; ++f) {
        OpenTable* t = table_of(*f);
        if (!t) return 41;
        if (tabs.empty())
            q->connection = t->connection;
        else if (t->connection != q->connection)
            return 41;
        tabs.push_back(t);
        q->files.push_back(*f);
    }
    Connection* c = sessions().find(q->connection);
    if (!c) return 185;
    std::string select = "SELECT ";
    std::string from = " FROM ";
    for (size_t k = 0; k < tabs.size(); ++k) {
        q->first.push_back(q->cols.size());
        for (size_t i = 0; i < tabs[k]->cols.size(); ++i) {
            select += (q->cols.empty() ? "" : ", ") + alias(k) + "." + tabs[k]->names[i];
            ColumnDesc d = tabs[k]->cols[i];
            d.source = SQLUSMALLINT(q->cols.size() + 1);
            q->cols.push_back(d);
        }
        from += (k ? ", " : "") + tabs[k]->from + " " + alias(k);
    }
    std::string where;
    const auto* text = static_cast<const uint8_t*>(condition);
    if (text && *text && !translate(text, *q, tabs, where)) return 41;
    q->select = select + from + (where.empty() ? "" : " WHERE " + where);
    q->ids.resize(tabs.size());
    q->ids_made.assign(tabs.size(), false);
    auto& all = statements();
    size_t slot = 0;
    while (slot < all.size() && all[slot]) ++slot;
    if (slot == all.size()) all.emplace_back();
    all[slot] = std::move(q);
    *statement = reinterpret_cast<void*>(uintptr_t(slot + 1));
    return 0;
}

// 201: the order of the sort list, as far as its fields are the first
// table's, is the server's; delivered counts the entries it covers.
uint16_t sqlqry_plan(void* statement, void* sort_list, uint16_t* delivered) {
    QueryStatement* q = statement_of(statement);
    if (!q) return 41;
    auto* list = static_cast<LISTHEAD*>(sort_list);
    OpenTable* t = table_of(q->files[0]);
    if (!t || !list) return 0;
    std::string order;
    uint16_t n = 0;
    for (LISTNODE* node = list->first; node; node = node->next) {
        const auto* e = reinterpret_cast<const REPENTRY*>(node);
        size_t i = 0;
        while (i < t->fields.size() && (!e->field || t->fields[i] != e->field)) ++i;
        if (i == t->fields.size()) break;
        order += (n ? ", " : " ORDER BY ") + alias(0) + "." + t->names[i] +
                 ((e->flags & RE_DESCENDING) ? " DESC" : "");
        ++n;
    }
    if (!n) return 0;
    q->order = order;
    q->close();
    if (delivered) *delivered = n;
    return 0;
}

// 202: the order is given up (the query run sorts).
uint16_t sqlqry_reset(void* statement) {
    QueryStatement* q = statement_of(statement);
    if (!q) return 41;
    q->order.clear();
    q->close();
    return 0;
}

// 203: the statement runs.
uint16_t sqlqry_begin(void* statement) {
    QueryStatement* q = statement_of(statement);
    if (!q) return 41;
    return execute(*q);
}

// 204: 1 the first row (the statement runs again unless just begun), 4 the
// next; each table's row becomes its file's current record. 10 at the end.
uint16_t sqlqry_fetch(void* statement, uint16_t mode) {
    QueryStatement* q = statement_of(statement);
    if (!q) return 41;
    if (mode != 1 && mode != 4) return 41;
    if (mode == 1 && !q->fresh)
        if (uint16_t e = execute(*q)) return e;
    if (!q->st) return 10;
    q->fresh = false;
    Connection* c = sessions().find(q->connection);
    if (!c) return 185;
    SQLRETURN r = SQLFetch(q->st);
    if (r == SQL_NO_DATA) return 10;
    if (!SQL_SUCCEEDED(r)) {
        c->fail_statement(q->st);
        return 182;
    }
    Row row;
    if (c->read_row_of(q->st, q->cols, row, QXSQL_OEM)) return 182;
    for (size_t k = 0; k < q->files.size(); ++k)
        if (uint16_t e = make_current(*q, k, row)) return e;
    return 0;
}

// 205: the statement is freed.
uint16_t sqlqry_free(void* statement) {
    uintptr_t n = reinterpret_cast<uintptr_t>(statement);
    auto& all = statements();
    if (n < 1 || n > all.size() || !all[n - 1]) return 41;
    all[n - 1].reset();
    while (!all.empty() && !all.back()) all.pop_back();
    return 0;
}

}  // extern "C"
