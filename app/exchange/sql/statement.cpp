// The SQL statement: its subcommands, the building of SQL text with the
// values of variables and fields put in (":name"), INTO clauses that bind
// result columns to variables and fields, execution, fetching into targets
// or a listing, and continuation lines.
//
// A value put into the text cannot change what the statement does: inside
// quotes its "'" are doubled; outside quotes it goes in bare only as a plain
// number or a name (or a comma list of names) of letters, digits, "_" and
// ".", otherwise as a quoted literal.
#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "exchange/sql/sql.h"
#include "formview/filelayer.h"
#include "interp/hostport.h"
#include "qx/appstate.h"
#include "qx/cruncher.h"
#include "qx/exprcrunch.h"
#include "exchange/importexport/importexport.h"
#include "qx/errortext.h"
#include "qx/fe_recordops.h"
#include "qx/msgnum.h"
#include "qx/tokens.h"

namespace qx::exchange::sql {

namespace {

constexpr size_t kBufferSize = 4000;
constexpr uint16_t kLastStatementWord = SUB_GETCOUNT;

const char* const kWords[] = {"CONNECT",  "DISCONNECT",  "FETCH",    "PREPARE",   "BUILDFILE",
                              "CREATEFILE", "BUILDTABLE", "CREATETABLE", "INSERTTABLE", "OPTION",
                              "GETCOUNT", "GETTABLES",   "GETDATABASES", "GETCOLUMNS"};

// The bind state of the statement in progress.
struct BindState {
    bool into = false;
    uint16_t binding = 0;  // 0 none, 1 targets, 2 all fields
    size_t next = 0;       // the column record bound next
    FILEOBJECT* target_file = nullptr;
};
BindState g_bind;

std::string g_buffer;

SQLCONN* need_connection() {
    SQLCONN* c = current_connection();
    if (!c) qx::host::RAISEERROR(msg::kNotConnectedToSqlSystem);
    return c;
}

FILEOBJECT* window_file() { return CURWINDOW ? CURWINDOW->current_file : nullptr; }

// SQLMATCHSUBCOMMAND: the word at p among first..last, p moved behind it
// and its blanks; 0 when none.
uint16_t match_subcommand(uint16_t first, uint16_t last, const char*& p) {
    const char* s = p;
    while (*s == ' ') ++s;
    std::string word;
    const char* e = s;
    while (*e && *e != ' ' && word.size() < 21) word.push_back(char(std::toupper(uint8_t(*e++))));
    if (*e && *e != ' ') return 0;
    if (!word.empty() && word.back() == ',') return 0;
    for (uint16_t id = first; id <= last; ++id) {
        if (word == kWords[id - 1]) {
            while (*e == ' ') ++e;
            p = e;
            return id;
        }
    }
    return 0;
}

bool is_name_char(char c) { return std::isalnum(uint8_t(c)) || c == '_'; }

// Binds the next column record to a field or a variable.
void bind_target(SQLCONN* conn, FIELDREC* field, VARRECORD* variable, uint32_t element) {
    SQLCOLUMN* col = nullptr;
    if (g_bind.next < conn->columns.size()) col = conn->columns[g_bind.next].get();
    else col = append_column(conn);
    ++g_bind.next;
    if (field) {
        col->target = field;
        col->target_type = uint8_t(field->attr & FA_TYPEMASK);
        col->bind_flags = QXSQL_BIND_FIELD;
        if (!g_bind.target_file) g_bind.target_file = field->file;
    } else {
        col->target = variable;
        col->target_type = uint8_t(element && variable->array ? variable->array->kind : variable->value.type);
        col->bind_flags = QXSQL_BIND_VARIABLE;
    }
    col->element = uint16_t(element);
}

// Reads the reference at p (behind its ":"), into the buffer or the binding.
void reference(const char*& p, bool in_into, bool in_quotes, std::string& out) {
    std::string ref;
    const char* s = p;
    while (is_name_char(*s)) ref.push_back(*s++);
    if (ref.size() > 16) qx::host::RAISEERRORTEXT(ref.c_str(), msg::kStringTooLong);
    bool field_ref = false;
    if (*s == '!' || *s == '#' || *s == '&' || *s == '%') {
        ref.push_back(*s++);
        if (*s == '%') ref.push_back(*s++);
    } else if (*s == '$') {
        ref.push_back(*s++);
        if (*s == '$') ref.push_back(*s++);
    } else if (*s == '.' && (is_name_char(s[1]) || s[1] == '"')) {
        field_ref = true;
        ref.push_back(*s++);
        if (*s == '"') {
            ref.push_back(*s++);
            while (*s && *s != '"') ref.push_back(*s++);
            if (*s == '"') ref.push_back(*s++);
        } else {
            while (is_name_char(*s)) ref.push_back(*s++);
        }
    }
    if (!field_ref && *s == '(') {
        int depth = 0;
        do {
            if (*s == '(') ++depth;
            else if (*s == ')') --depth;
            ref.push_back(*s++);
        } while (*s && depth > 0);
    }
    if (ref.size() > 255) qx::host::RAISEERROR(msg::kStringTooLong);
    p = s;
    if (ref.empty()) qx::host::RAISEERROR(msg::kVariableRequiredInStatement);
    if (in_into && strcasecmp(ref.c_str(), "ALL") == 0) {
        SQLCONN* conn = need_connection();
        FILEOBJECT* file = window_file();
        if (!file) qx::host::RAISEERROR(msg::kNoFileSelected);
        g_bind.binding = 2;
        for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) bind_target(conn, f, nullptr, 0);
        return;
    }
    std::string line(ref.size() * 2 + 16, '\0');
    CBCRUNCH(ref.c_str(), line.data(), 0);
    std::string code(1024, '\0');
    uint16_t length = 0;
    const uint16_t flags = uint16_t(EXV_EXPRESSION | (in_into ? 0 : EXV_VARS_EXIST));
    if (uint16_t e = EXVCRUNCH(qx::host::report_host(), line.c_str(), code.data(), &length, flags, window_file(),
                               uint16_t(code.size())))
        qx::host::RAISEERRORTEXT(ref.c_str(), e);
    const char*& pointer = qx::host::program_pointer();
    const char* saved = pointer;
    pointer = code.data();
    FIELDREC* field = nullptr;
    VARRECORD* variable = nullptr;
    uint32_t element = 0;
    uint16_t kind = 0;
    const uint16_t err = qx::host::catch_errors(
        TRAP_CALLBACK, [&] { kind = qx::host::PARSEVARREF(&field, &variable, &element); });
    pointer = saved;
    if (err) qx::host::RAISEERRORTEXT(ref.c_str(), err);
    if (!field && !variable) qx::host::RAISEERRORTEXT(ref.c_str(), msg::kVariableRequiredInStatement);
    if (in_into) {
        bind_target(need_connection(), field, variable, element);
        return;
    }
    std::string value;
    if (variable) {
        const char* t = qx::host::VARVALUETEXT(variable, element, 0, 0);
        value = t ? t : "";
    } else {
        const char* t = FIELDVALUETRIMMED(field);
        value = t ? t : "";
    }
    const bool numeric = kind != 0;
    if (numeric && value.empty()) value = "0";
    out += reference_text(value, in_quotes, numeric);
}

// SQLBUILDTEXT: the text at source with its references put in; the end of
// the source is left in source.
std::string build_text(const char*& source) {
    std::string out;
    bool quotes = false;
    bool into = false;
    const char* s = source;
    char previous = ' ';
    while (*s) {
        const char c = *s;
        if (into) {
            if (c == ' ' || c == ',') {
                ++s;
                continue;
            }
            if (c == ':') {
                ++s;
                reference(s, true, false, out);
                previous = 'x';
                continue;
            }
            into = false;
        }
        if (!quotes && previous == ' ' && strncasecmp(s, "INTO", 4) == 0) {
            const char* t = s + 4;
            while (*t == ' ') ++t;
            if (*t == ':' && (s[4] == ' ' || s[4] == ':')) {
                SQLCONN* conn = need_connection();
                for (auto& col : conn->columns) {
                    col->target = nullptr;
                    col->bind_flags = 0;
                    col->target_type = 0;
                    col->element = 0;
                }
                g_bind.into = true;
                g_bind.binding = 1;
                g_bind.next = 0;
                g_bind.target_file = nullptr;
                into = true;
                s = t;
                continue;
            }
        }
        if (c == '\'') quotes = !quotes;
        if (c == ':') {
            if (s[1] == ':') {
                out.push_back(':');
                s += 2;
            } else {
                ++s;
                reference(s, false, quotes, out);
            }
            previous = 'x';
        } else {
            out.push_back(c);
            previous = c;
            ++s;
        }
        if (out.size() >= kBufferSize) qx::host::RAISEERROR(msg::kStringTooLong);
    }
    source = s;
    return out;
}

// Sends one piece of statement text with its kind.
void send_piece(SQLCONN* conn, std::string text) {
    const char* p = text.c_str();
    uint16_t kind = match_subcommand(SUB_GETTABLES, SUB_GETCOLUMNS, p);
    if (kind == SUB_GETCOLUMNS) text.erase(0, size_t(p - text.c_str()));
    if (kind == 0 && text.empty()) return;
    to_ansi(conn, text.data(), text.size());
    if (!conn->driver.send) qx::host::RAISEERROR(msg::kNotConnectedToSqlSystem);
    if (conn->driver.send(conn->handle, text.c_str(), uint16_t(text.size()), kind)) raise_driver_error();
    conn->flags |= SQLF_SENT;
}

// The program line after the current one, when it continues the statement:
// its text behind the SQL keyword.
const char* continuation(PROGRAMLINE* line) {
    if (!line) return nullptr;
    const char* p = line->text;
    while (*p && *p != ' ' && uint8_t(*p) != kIndentCode) ++p;
    while (*p == ' ' || uint8_t(*p) == kIndentCode) {
        if (uint8_t(*p) == kIndentCode && p[1]) ++p;
        ++p;
    }
    if (token_at(p) != TK_SQL) return nullptr;
    p += 2;
    const char* word = p;
    if (match_subcommand(1, SUB_GETCOLUMNS, word)) return nullptr;
    while (*p == ' ') ++p;
    return *p ? p : nullptr;
}

DMLVALUE column_value(SQLCONN* conn, SQLCOLUMN* col, bool define, std::string& text) {
    DMLVALUE v{};
    if (define) {
        text = col->name;
        v.type = DML_TEXT;
    } else if (col->indicator == 0) {
        // A NULL column leaves an empty value, never the previous row's.
        text.clear();
        v.type = DML_TEXT;
    } else {
        switch (col->type) {
        case QXSQL_TEXT:
            text.assign(col->value.str.text ? col->value.str.text : "", col->value.str.len);
            to_oem(conn, text.data(), text.size());
            v.type = DML_TEXT;
            break;
        case QXSQL_NUMBER: v.type = DML_FLOAT; v.v.real = col->value.real; return v;
        case QXSQL_INTEGER: v.type = DML_INTEGER; v.v.i16 = col->value.i16; return v;
        case QXSQL_LONG: v.type = DML_LONG; v.v.i32 = col->value.i32; return v;
        case QXSQL_DATE: v.type = DML_DATE; v.v.i32 = col->value.i32; return v;
        case QXSQL_TIME: v.type = DML_TIME; v.v.i32 = col->value.i32; return v;
        default: text.clear(); v.type = DML_TEXT; break;
        }
    }
    v.v.str.text = text.data();
    v.v.str.len = uint16_t(text.size());
    return v;
}

// A column marked for a new field becomes a field of the file being built.
void new_field(SQLCONN* conn, SQLCOLUMN* col) {
    FILEOBJECT* file = g_bind.target_file;
    char name[32] = {};
    std::memcpy(name, col->name, sizeof name - 1);
    to_oem(conn, name, std::strlen(name));
    MAKEFIELDNAME(file, name, uint16_t(file->fields.count + 1));
    FIELDREC* field = ADDFIELDBYNAME(file, name);
    std::memset(&field->format, 0, sizeof field->format);
    const NUMFORMAT* num = MAINSESSION ? MAINSESSION->num_format : nullptr;
    const DATEFORMAT* date = MAINSESSION ? MAINSESSION->date_format : nullptr;
    switch (col->type) {
    case QXSQL_TEXT:
        field->attr = FA_TEXT | FA_NOVALUE;
        field->format.text.length = col->length ? col->length : 1;
        break;
    case QXSQL_NUMBER:
    case QXSQL_INTEGER:
    case QXSQL_LONG:
        field->attr = uint16_t((col->type == QXSQL_NUMBER ? FA_REAL : col->type == QXSQL_INTEGER ? FA_INT16 : FA_INT32) |
                               FA_NOVALUE);
        if (num) field->format.num = *num;
        field->format.num.int_digits = col->int_digits ? col->int_digits : 1;
        field->format.num.dec_digits = col->decimals;
        break;
    case QXSQL_DATE:
    case QXSQL_TIME:
        field->attr = uint16_t((col->type == QXSQL_DATE ? FA_DATE : FA_TIME) | FA_NOVALUE);
        if (date) field->format.date = *date;
        if (col->type == QXSQL_TIME) field->format.date.tflags = 9;
        break;
    default: break;
    }
    const uint32_t position = file->fields.count ? file->fields.count - 1 : 0;
    field->row = uint8_t(position > 255 ? 255 : position);
    if (field->row >= file->next_row) file->next_row = uint16_t(field->row + 1);
    FILEFIELDSIZE(field);
    field->state = 3;
    col->target = field;
    col->target_type = uint8_t(field->attr & FA_TYPEMASK);
    col->bind_flags = QXSQL_BIND_FIELD;
}

// SQLFETCHROW.
uint16_t fetch_row(SQLCONN* conn, bool define, int16_t direction, int32_t start) {
    if (!define) {
        const uint16_t r = conn->driver.fetch(conn->handle, direction, start);
        if (r != QXSQL_ROW && r != QXSQL_GROUP) return r;
    }
    uint16_t number = 0;
    for (auto& holder : conn->columns) {
        SQLCOLUMN* col = holder.get();
        ++number;
        if (!define) conn->driver.getdata(conn->handle, number, col);
        if (col->type == QXSQL_SKIP) continue;
        if (define && (col->bind_flags & QXSQL_BIND_NEWFIELD)) {
            new_field(conn, col);
            continue;
        }
        if (col->bind_flags & (QXSQL_BIND_FIELD | QXSQL_BIND_VARIABLE)) {
            std::string text;
            DMLVALUE v = column_value(conn, col, define, text);
            if (col->bind_flags & QXSQL_BIND_VARIABLE) {
                auto* variable = static_cast<VARRECORD*>(col->target);
                if (col->element && (!variable->array || col->element > variable->array->dims[0]))
                    qx::host::RAISEERRORTEXT(variable->name, msg::kInvalidSubscriptForArray);
                qx::host::STOREVAR(variable, &v, col->element);
                if (col->element) ++col->element;
            } else {
                SETFIELDVALUE(static_cast<FIELDREC*>(col->target), &v);
            }
        }
        if (!define && col->length == QXSQL_LONG_LENGTH) conn->driver.getdata(conn->handle, number, nullptr);
    }
    return 0;
}

std::string padded(std::string s, size_t width) {
    if (s.size() > width) s.resize(width);
    s.append(width - s.size(), ' ');
    return s;
}

void list_headings(SQLCONN* conn) {
    std::string line;
    bool first = true;
    for (auto& col : conn->columns) {
        if (col->width == QXSQL_LONG_WIDTH) {
            if (!first) {
                qx::host::OUTPUTLINE(line.c_str());
                line.clear();
            }
            qx::host::OUTPUTLINE(col->name);
        } else {
            line += padded(col->name, col->width + 1u);
        }
        first = false;
    }
    qx::host::OUTPUTLINE(line.c_str());
    line.clear();
    for (auto& col : conn->columns) {
        if (col->width == QXSQL_LONG_WIDTH) {
            if (!line.empty()) qx::host::OUTPUTLINE(line.c_str());
            qx::host::OUTPUTLINE(std::string(std::strlen(col->name), '-').c_str());
            line.clear();
        } else {
            line += std::string(col->width, '-') + " ";
        }
    }
    qx::host::OUTPUTLINE(line.c_str());
}

std::string value_text(SQLCONN* conn, SQLCOLUMN* col) {
    switch (col->type) {
    case QXSQL_TEXT: {
        std::string t(col->value.str.text ? col->value.str.text : "", col->value.str.len);
        to_oem(conn, t.data(), t.size());
        return t;
    }
    case QXSQL_DATE:
    case QXSQL_TIME: {
        if (col->type == QXSQL_DATE) {
            char out[64] = {};
            if (FILEFORMATDATE(col->value.i32, qx::host::g_port.date_format(), qx::host::g_port.date_names(),
                               qx::host::g_port.separators(), out) == 0)
                return out;
        }
        return std::string(col->text, strnlen(col->text, sizeof col->text));
    }
    default: {
        double x = 0;
        if (col->type == QXSQL_NUMBER) x = col->value.real;
        else if (col->type == QXSQL_INTEGER) x = col->value.i16;
        else if (col->type == QXSQL_LONG) x = col->value.i32;
        NUMFORMAT picture{0, 0x20, col->int_digits, col->decimals, ' ', '0'};
        const char* t = qx::host::query_format_number(x, &picture);
        std::string s = t ? t : "";
        while (!s.empty() && s.front() == ' ') s.erase(0, 1);
        return s;
    }
    }
}

uint16_t list_row(SQLCONN* conn, int16_t direction, int32_t start) {
    const uint16_t r = conn->driver.fetch(conn->handle, direction, start);
    if (r != QXSQL_ROW && r != QXSQL_GROUP) return r;
    std::string line;
    uint16_t number = 0;
    for (auto& holder : conn->columns) {
        SQLCOLUMN* col = holder.get();
        ++number;
        conn->driver.getdata(conn->handle, number, col);
        if (col->width == QXSQL_LONG_WIDTH) {
            if (!line.empty()) qx::host::OUTPUTLINE(line.c_str());
            line.clear();
            qx::host::OUTPUTLINE(col->indicator ? value_text(conn, col).c_str() : "");
        } else if (!col->indicator || col->type == QXSQL_SKIP) {
            line += std::string(col->width + 1u, ' ');
        } else if (col->type == QXSQL_TEXT) {
            line += padded(value_text(conn, col), col->width) + " ";
        } else {
            std::string t = value_text(conn, col);
            if (t.size() < col->width) t.insert(0, col->width - t.size(), ' ');
            line += t + " ";
        }
        if (col->length == QXSQL_LONG_LENGTH) conn->driver.getdata(conn->handle, number, nullptr);
    }
    qx::host::OUTPUTLINE(line.c_str());
    return 0;
}

// SQLFETCHROWS: mode 1 into targets, 0 a listing.
void fetch_rows(int32_t count, uint16_t mode, int32_t start) {
    SQLCONN* conn = need_connection();
    const bool names = count == 0;
    int16_t direction = 1;
    int64_t left = count;
    if (count < 0) {
        direction = -1;
        left = -int64_t(count);
    }
    if (names) left = 1;
    if (!(conn->flags & SQLF_DESCRIBED)) qx::host::RAISEERROR(msg::kNoSqlCommandHasBeenPrepared);
    conn->flags |= SQLF_FETCHING;
    uint16_t r = 0;
    if (mode & 4) {
        FILEOBJECT* file = g_bind.target_file;
        fetch_row(conn, true, direction, 0);
        if (uint16_t e = CREATEIMPORTINDEXES(file)) {
            const char* text = QXGETERRORTEXT();
            qx::host::RAISEERRORTEXT(text && text[0] ? text : nullptr, e);
        }
        uint8_t position = 0;
        for (LISTNODE* n = file->fields.first; n; n = n->next) {
            auto* f = reinterpret_cast<FIELDREC*>(n);
            SETFIELDCOLWIDTH(f);
            f->row = position < 255 ? position++ : position;
        }
        MAKENEWDATAFILE(file);
    }
    if (mode & 1) {
        FILEOBJECT* file = g_bind.target_file;
        qx::host::CHECKUSERBREAK(0x100);
        uint32_t rows = 0;
        bool first = true;
        while (left > 0) {
            if (file) FILENEWREC(file, 7);
            r = fetch_row(conn, names, direction, first ? start : 0);
            first = false;
            if (r != QXSQL_ROW && r != QXSQL_GROUP) break;
            r = 0;
            if (file) {
                CHECKRECORD(file);
                STORERECORD(file, 0);
            }
            --left;
            if (++rows % 30 == 0) qx::host::CHECKUSERBREAK(0x1600 + 30);
        }
        if (file) qx::host::flush_file(file);
    } else if (mode == 0) {
        qx::host::clear_text_area();
        list_headings(conn);
        bool first = true;
        while (!names && left > 0) {
            qx::host::CHECKUSERBREAK(0x1000);
            r = list_row(conn, direction, first ? start : 0);
            first = false;
            if (r) break;
            --left;
        }
    }
    if (r == QXSQL_NO_MORE) {
        status_value() = 10;
        conn->flags = 0;
        SQLFREECOLUMNS(conn);
    } else if (r) {
        raise_driver_error();
    }
}

int32_t read_number(const char*& p) {
    while (*p == ' ' || *p == ',') ++p;
    char* end = nullptr;
    const long n = std::strtol(p, &end, 10);
    if (end == p) return 0;
    p = end;
    while (*p == ' ') ++p;
    if (*p == ',') ++p;
    return int32_t(std::max<long>(INT32_MIN, std::min<long>(INT32_MAX, n)));
}

uint16_t read_charset(const char*& p) {
    while (*p == ' ') ++p;
    if (strncasecmp(p, "ANSI", 4) == 0 && (p[4] == ' ' || !p[4])) {
        p += 4;
        return QXSQL_ANSI;
    }
    if (strncasecmp(p, "OEM", 3) == 0 && (p[3] == ' ' || !p[3])) {
        p += 3;
        return QXSQL_OEM;
    }
    return 0;
}

// A word of at most maximum characters (up to a blank or comma).
std::string read_word(const char*& p, size_t maximum) {
    while (*p == ' ') ++p;
    std::string w;
    while (*p && *p != ' ' && *p != ',') {
        if (w.size() >= maximum) qx::host::RAISEERROR(msg::kNameTooLong);
        w.push_back(*p++);
    }
    while (*p == ' ') ++p;
    if (*p == ',') ++p;
    return w;
}

}  // namespace

void clear_bind_state() { g_bind = BindState{}; }

std::string reference_text(const std::string& value, bool in_quotes, bool numeric) {
    auto doubled = [](const std::string& v) {
        std::string out;
        for (char c : v) {
            out.push_back(c);
            if (c == '\'') out.push_back('\'');
        }
        return out;
    };
    if (in_quotes) return doubled(value);
    auto plain_number = [](const std::string& v) {
        size_t i = 0;
        if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
        bool digits = false, point = false;
        for (; i < v.size(); ++i) {
            if (std::isdigit(uint8_t(v[i]))) digits = true;
            else if (v[i] == '.' && !point) point = true;
            else return false;
        }
        return digits;
    };
    auto name_list = [](const std::string& v) {
        if (v.empty()) return false;
        bool need = true;
        for (char c : v) {
            if (c == ',') {
                if (need) return false;
                need = true;
            } else if (std::isalnum(uint8_t(c)) || c == '_' || c == '.') {
                need = false;
            } else {
                return false;
            }
        }
        return !need;
    };
    if (plain_number(value)) return value;
    if (!numeric && name_list(value)) return value;
    return "'" + doubled(value) + "'";
}

void SQLEXECUTE(uint16_t subcommand, const char* file_name) {
    SQLCONN* conn = need_connection();
    status_value() = 0;
    uint16_t count = 0;
    const uint16_t r = conn->driver.execute(conn->handle, &count);
    if (r == 0) {
        conn->flags = 0;
        SQLFREECOLUMNS(conn);
        return;
    }
    conn->flags |= SQLF_DESCRIBED;
    if (r != QXSQL_RESULT) raise_driver_error();
    while (conn->columns.size() < count) append_column(conn);
    if (count && conn->driver.describe(conn->handle, conn->columns.front().get(), count)) raise_driver_error();
    if (subcommand == SUB_PREPARE) return;
    if (subcommand == SUB_BUILDFILE || subcommand == SUB_CREATEFILE) {
        if (g_bind.into) qx::host::RAISEERROR(msg::kInvalidContextForInto);
        const char* name = file_name && file_name[0] == '"' ? file_name + 1 : file_name ? file_name : "";
        FILEOBJECT* file = NEWFILEOBJECT(name);
        for (auto& col : conn->columns)
            if (!col->target) col->bind_flags = QXSQL_BIND_NEWFIELD;
        g_bind.target_file = file;
        fetch_rows(INT32_MAX, subcommand == SUB_BUILDFILE ? 5 : 4, 0);
        return;
    }
    fetch_rows(INT32_MAX, g_bind.into ? 1 : 0, 0);
}

void SQLSENDTABLE(uint16_t subcommand, const char* table) {
    SQLCONN* conn = need_connection();
    std::string name = table ? table : "";
    to_ansi(conn, name.data(), name.size());
    NEEDCURFILE();
    FILEOBJECT* file = window_file();
    SQLFREECOLUMNS(conn);
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) {
        SQLCOLUMN* col = append_column(conn);
        std::snprintf(col->name, sizeof col->name, "%s", f->name);
        to_ansi(conn, col->name, std::strlen(col->name));
        col->target = f;
        col->bind_flags = QXSQL_BIND_FIELD;
        col->type = uint8_t(f->attr & FA_TYPEMASK);
        col->target_type = col->type;
        col->length = col->type == QXSQL_TEXT ? f->format.text.length : f->display_width;
        if (col->type & (QXSQL_NUMBER | QXSQL_INTEGER | QXSQL_LONG)) {
            col->int_digits = f->format.num.int_digits;
            col->decimals = f->format.num.dec_digits;
        }
    }
    if (conn->columns.empty()) qx::host::RAISEERROR(msg::kNoFileSelected);
    const uint16_t operation = subcommand == SUB_CREATETABLE ? QXSQL_CREATE
                               : subcommand == SUB_BUILDTABLE ? QXSQL_CREATE | QXSQL_BEGIN_INSERT
                                                              : QXSQL_BEGIN_INSERT;
    SQLCOLUMN* first = conn->columns.front().get();
    if (conn->driver.table(conn->handle, name.c_str(), first, operation)) raise_driver_error();
    if (operation & QXSQL_BEGIN_INSERT) {
        qx::host::CHECKUSERBREAK(0x100);
        uint32_t rows = 0;
        INDEXREC* index = file->current_index;
        for (uint16_t code = 1; qx::host::read_record_retry(file, index, code, 0); code = 4) {
            std::vector<std::string> texts(conn->columns.size());
            size_t i = 0;
            for (auto& holder : conn->columns) {
                SQLCOLUMN* col = holder.get();
                auto* f = static_cast<FIELDREC*>(col->target);
                col->value.field = f->value;
                col->indicator = (f->attr & FA_NOVALUE) ? 0 : -1;
                if (col->type & (QXSQL_DATE | QXSQL_TIME)) {
                    std::snprintf(col->text, sizeof col->text, "%s", FIELDVALUETRIMMED(f));
                    to_ansi(conn, col->text, std::strlen(col->text));
                } else if (col->type == QXSQL_TEXT && conn->charset == QXSQL_ANSI) {
                    texts[i].assign(reinterpret_cast<const char*>(f->value));
                    to_ansi(conn, texts[i].data(), texts[i].size());
                    col->value.field = texts[i].c_str();
                }
                ++i;
            }
            if (conn->driver.table(conn->handle, name.c_str(), first, QXSQL_INSERT)) raise_driver_error();
            if (++rows % 30 == 0) qx::host::CHECKUSERBREAK(0x1600 + 30);
        }
        if (conn->driver.table(conn->handle, name.c_str(), first, QXSQL_END_INSERT)) raise_driver_error();
    }
    SQLFREECOLUMNS(conn);
}

void SQLSTATEMENT() {
    const char*& pointer = qx::host::program_pointer();
    const char* p = pointer;
    const char* line_end = p + std::strlen(p);
    while (*p == ' ') ++p;
    std::string dialog_text;
    uint16_t sub = 0;
    if (*p == '?') {
        pointer = line_end;
        SQLREFRESHLIBS();
        if (!run_connection_dialog(&dialog_text)) qx::host::RAISEERROR(msg::kBreak);
        p = dialog_text.c_str();
        sub = SUB_CONNECT;
    } else {
        sub = match_subcommand(1, kLastStatementWord, p);
    }
    if (sub != SUB_CONNECT && sub != SUB_FETCH) {
        SQLCONN* c = current_connection();
        if (c && (c->flags & SQLF_SENT)) SQLCLOSEALL(QXSQL_CANCEL);
    }
    pointer = line_end;
    // The dialog's text is a connect text as typed: no references in it.
    g_buffer = dialog_text.empty() ? build_text(p) : dialog_text;
    const char* b = g_buffer.c_str();
    switch (sub) {
    case SUB_CONNECT: {
        const uint16_t charset = read_charset(b);
        const char* n = b;
        const int32_t number = read_number(n);
        const uint16_t e = qx::host::catch_errors(TRAP_CALLBACK, [&] { SQLCONNECTLIB(uint16_t(number), charset, b); });
        explicit_bzero(g_buffer.data(), g_buffer.size());
        if (!dialog_text.empty()) explicit_bzero(dialog_text.data(), dialog_text.size());
        if (e) qx::host::RAISEERROR(e);
        return;
    }
    case SUB_DISCONNECT: SQLDISCONNECT(uint16_t(read_number(b))); return;
    case SUB_BUILDTABLE:
    case SUB_CREATETABLE:
    case SUB_INSERTTABLE: {
        need_connection();
        const std::string table = read_word(b, 30);
        if (table.empty()) qx::host::RAISEERROR(msg::kNoFileNameGiven);
        SQLSENDTABLE(sub, table.c_str());
        return;
    }
    case SUB_OPTION: {
        SQLCONN* c = need_connection();
        std::string text = g_buffer;
        to_ansi(c, text.data(), text.size());
        if (c->driver.option(c->handle, text.c_str())) raise_driver_error();
        return;
    }
    case SUB_GETCOUNT: {
        SQLCONN* c = need_connection();
        int32_t n = 0;
        if (c->driver.count(c->handle, &n)) raise_driver_error();
        if (!c->columns.empty() && c->columns.front()->bind_flags) {
            SQLCOLUMN* col = c->columns.front().get();
            DMLVALUE v{};
            v.type = DML_LONG;
            v.v.i32 = n;
            if (col->bind_flags & QXSQL_BIND_VARIABLE)
                qx::host::STOREVAR(static_cast<VARRECORD*>(col->target), &v, col->element);
            else
                SETFIELDVALUE(static_cast<FIELDREC*>(col->target), &v);
            SQLFREECOLUMNS(c);
        } else {
            qx::host::OUTPUTLONG(n);
            qx::host::OUTPUTNEWLINES(1);
        }
        return;
    }
    default: break;
    }
    int32_t count = 0, start = 0;
    std::string file_name;
    std::string text = g_buffer;
    if (sub == SUB_FETCH) {
        count = read_number(b);
        start = read_number(b);
    } else if (sub == SUB_BUILDFILE || sub == SUB_CREATEFILE) {
        need_connection();
        while (*b == ' ') ++b;
        std::string name;
        if (*b == '"') {
            ++b;
            while (*b && *b != '"') {
                if (name.size() >= 8) qx::host::RAISEERROR(msg::kNameTooLong);
                name.push_back(*b++);
            }
            if (*b == '"') ++b;
        }
        while (*b == ' ') ++b;
        text = b;
        if (text.empty()) qx::host::RAISEERROR(msg::kInvalidStatement);
        if (name.empty()) qx::host::RAISEERROR(msg::kNoFileNameGiven);
        file_name = "\"" + name;
    }
    SQLCONN* conn = need_connection();
    if (!text.empty() || sub == SUB_FETCH) {
        if (sub != SUB_FETCH) send_piece(conn, text);
        // FETCH sends nothing: the lines after it are statements of their own.
        if (sub != SUB_FETCH && qx::host::program_running()) {
            PROGRAMLINE*& line = qx::host::current_line();
            while (line) {
                auto* next = reinterpret_cast<PROGRAMLINE*>(line->link.next);
                const char* more = continuation(next);
                if (!more) break;
                std::string piece = build_text(more);
                line = next;
                send_piece(conn, piece);
            }
        }
    }
    if (sub == SUB_FETCH) {
        fetch_rows(count, g_bind.into ? 1 : 0, start);
        return;
    }
    if (!text.empty()) SQLEXECUTE(sub, file_name.c_str());
}

}  // namespace qx::exchange::sql
