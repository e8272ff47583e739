// The SQL statement: its subcommands, the building of SQL text with the
// values of variables and fields put in (":name"), INTO clauses that bind
// result columns to variables and fields, execution, fetching into targets
// or a listing, and continuation lines.
//
// A value never becomes SQL text or a name: outside an INTO clause each
// reference is a parameter of the statement ("?", its value sent apart)
// where the statement takes parameters, else a literal of its type (a text
// quoted with its quotes doubled, a number as a number). Inside a '...'
// text the whole text becomes the parameter, or the value goes in with its
// quotes doubled. The text is read as servers read it (see TextBuilder).
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "exchange/sql/sql.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/recordreads.h"
#include "ports/output.h"
#include "ports/windows.h"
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
    if (!c) qx::host::raise_error(msg::kNotConnectedToSqlSystem);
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

// Sends one piece of statement text with its kind.
void send_piece(SQLCONN* conn, std::string text, uint16_t kind) {
    to_ansi(conn, text.data(), text.size());
    if (!conn->driver.send) qx::host::raise_error(msg::kNotConnectedToSqlSystem);
    if (conn->driver.send(conn->handle, text.c_str(), uint16_t(text.size()), kind)) raise_driver_error();
    conn->flags |= SQLF_SENT;
}

// The field or the variable (and element) a reference names.
struct Reference {
    FIELDREC* field = nullptr;
    VARRECORD* variable = nullptr;
    uint32_t element = 0;
};

// Reads the reference at p (behind its ":"); in an INTO clause it binds
// the next column to it (INTO ALL binds the view fields and names neither).
Reference read_reference(const char*& p, bool in_into) {
    std::string ref;
    const char* s = p;
    while (is_name_char(*s)) ref.push_back(*s++);
    if (ref.size() > 16) qx::host::raise_error_text(ref.c_str(), msg::kStringTooLong);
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
    if (ref.size() > 255) qx::host::raise_error(msg::kStringTooLong);
    p = s;
    if (ref.empty()) qx::host::raise_error(msg::kVariableRequiredInStatement);
    Reference r;
    if (in_into && strcasecmp(ref.c_str(), "ALL") == 0) {
        SQLCONN* conn = need_connection();
        FILEOBJECT* file = window_file();
        if (!file) qx::host::raise_error(msg::kNoFileSelected);
        g_bind.binding = 2;
        for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) bind_target(conn, f, nullptr, 0);
        return r;
    }
    std::string line(ref.size() * 2 + 16, '\0');
    CBCRUNCH(ref.c_str(), line.data(), 0);
    std::string code(1024, '\0');
    uint16_t length = 0;
    const uint16_t flags = uint16_t(EXV_EXPRESSION | (in_into ? 0 : EXV_VARS_EXIST));
    if (uint16_t e = EXVCRUNCH(qx::host::query_report_host(), line.c_str(), code.data(), &length, flags, window_file(),
                               uint16_t(code.size())))
        qx::host::raise_error_text(ref.c_str(), e);
    const uint16_t err = qx::host::catch_errors(TRAP_CALLBACK, [&] {
        qx::host::ReadingText reference(code.data());
        qx::host::read_field_or_variable(&r.field, &r.variable, &r.element);
    });
    if (err) qx::host::raise_error_text(ref.c_str(), err);
    if (!r.field && !r.variable) qx::host::raise_error_text(ref.c_str(), msg::kVariableRequiredInStatement);
    if (in_into) bind_target(need_connection(), r.field, r.variable, r.element);
    return r;
}

// The value a reference names, as it is kept: an empty number is 0, an
// empty date or time NULL.
SqlValue value_of(const Reference& r) {
    SqlValue v;
    if (r.variable) {
        DMLVALUE d{};
        qx::host::variable_value(r.variable, r.element, &d);
        const bool empty = (d.type & DML_EMPTY) != 0;
        switch (d.type & ~(DML_EMPTY | DML_TRANSIENT)) {
        case DML_TEXT:
            v.type = QXSQL_TEXT;
            if (d.v.str.text) v.text.assign(d.v.str.text, d.v.str.len);
            break;
        case DML_FLOAT: v.type = QXSQL_NUMBER; v.real = empty ? 0 : d.v.real; break;
        case DML_INTEGER: v.type = QXSQL_LONG; v.whole = empty ? 0 : d.v.i16; break;
        case DML_LONG: v.type = QXSQL_LONG; v.whole = empty ? 0 : d.v.i32; break;
        case DML_DATE: v.type = QXSQL_DATE; v.whole = d.v.i32; v.null = empty; break;
        case DML_TIME: v.type = QXSQL_TIME; v.whole = d.v.i32; v.null = empty; break;
        default: v.type = QXSQL_TEXT; break;  // an object has no value of its own here
        }
        return v;
    }
    const FIELDREC* f = r.field;
    const bool empty = (f->attr & FA_NOVALUE) || !f->value;
    auto read = [f](auto& out) { std::memcpy(&out, f->value, sizeof out); };
    switch (f->attr & FA_TYPEMASK) {
    case FA_REAL: v.type = QXSQL_NUMBER; if (!empty) read(v.real); break;
    case FA_INT16: {
        int16_t i = 0;
        if (!empty) read(i);
        v.type = QXSQL_LONG;
        v.whole = i;
        break;
    }
    case FA_INT32: v.type = QXSQL_LONG; if (!empty) read(v.whole); break;
    case FA_DATE: v.type = QXSQL_DATE; v.null = empty; if (!empty) read(v.whole); break;
    case FA_TIME: v.type = QXSQL_TIME; v.null = empty; if (!empty) read(v.whole); break;
    default: {
        const char* t = FIELDVALUETRIMMED(const_cast<FIELDREC*>(f));
        v.type = QXSQL_TEXT;
        v.text = t ? t : "";
        break;
    }
    }
    return v;
}

// How the values of a statement's references go to the server.
enum class Mode : uint8_t {
    Plain,       // no SQL: the words of a subcommand or a catalogue request take the values' text
    Parameters,  // each value a parameter, a "?" in its place
    Literals,    // each value a literal of its type
};

// The words that begin a statement whose values can be parameters.
bool takes_parameters(const char* s) {
    static const char* const kWordsWithParameters[] = {"SELECT", "INSERT", "UPDATE", "DELETE",
                                                       "WITH",   "VALUES", "REPLACE", "MERGE"};
    for (;;) {
        while (*s == ' ' || *s == '(' || *s == '\t') ++s;
        if (s[0] == '-' && s[1] == '-') return false;  // the word comes on a later line: no guess
        if (s[0] == '/' && s[1] == '*') {
            const char* end = std::strstr(s + 2, "*/");
            if (!end) return false;
            s = end + 2;
            continue;
        }
        break;
    }
    size_t n = 0;
    while (std::isalpha(uint8_t(s[n]))) ++n;
    for (const char* w : kWordsWithParameters)
        if (n == std::strlen(w) && strncasecmp(s, w, n) == 0) return true;
    return false;
}

bool is_word_char(char c) { return is_name_char(c) || c == '$' || uint8_t(c) >= 0x80; }

// Whether a character beside a value keeps the value a token of its own;
// any other gets a blank between (so "-" and a negative number never make
// "--", a name never takes a value's digits, "E" never prefixes a text).
bool keeps_apart(char c) {
    return c == 0 || c == ' ' || c == '\t' || c == '\n' || c == '(' || c == ')' || c == ',' || c == ';' ||
           c == '=' || c == '<' || c == '>';
}

// The SQL text of a statement built line by line. It reads the text as
// servers do: '...' texts (a doubled quote inside), E'...' texts with
// backslash escapes, "..." and `...` names, -- comments to the end of the
// line, /* ... */ comments (nested), and $tag$ ... $tag$ texts; its state
// carries over to the statement's next line. A reference is read in the SQL
// itself and in '...' texts; elsewhere ":" is a character (two still make
// one). With parameters no value enters the text, so a server that reads a
// text otherwise (SQLite's [name]) can only fail the statement.
class TextBuilder {
public:
    explicit TextBuilder(SQLCONN* conn) : conn_(conn) {}

    // Builds the line at source (its end is left in source) into a new piece.
    void line(const char*& source) {
        pieces_.emplace_back();
        const char* word = source;
        const bool catalogue = match_subcommand(SUB_GETTABLES, SUB_GETCOLUMNS, word) != 0;
        if (catalogue) {
            plain(source, pieces_.back());
            return;
        }
        if (!started_) {
            started_ = true;
            mode_ = !conn_ ? Mode::Plain
                    : (conn_->parameters && takes_parameters(source)) ? Mode::Parameters
                                                                       : Mode::Literals;
        }
        if (mode_ == Mode::Plain) {
            plain(source, pieces_.back());
            return;
        }
        sql(source);
        if (in_ == In::LineComment) in_ = In::Code;
    }

    // The pieces to send, one per line (a text holding a reference taken
    // out as a parameter may leave a line empty), and the parameters in the
    // order of their "?".
    std::vector<std::string>& finish() {
        if (open_.reference) close_literal();
        return pieces_;
    }
    const std::vector<SqlValue>& parameters() const { return parameters_; }

    // A subcommand's words: values as their text, no SQL read.
    static void plain(const char*& source, std::string& out) {
        const char* s = source;
        char previous = ' ';
        bool into = false;
        while (*s) {
            if (into_clause(s, previous, into)) continue;
            if (*s == ':') {
                if (s[1] == ':') {
                    out.push_back(':');
                    s += 2;
                } else {
                    ++s;
                    out += text_of(value_of(read_reference(s, false)));
                }
                previous = 'x';
                continue;
            }
            previous = *s;
            out.push_back(*s++);
            if (out.size() >= kBufferSize) qx::host::raise_error(msg::kStringTooLong);
        }
        source = s;
    }

private:
    enum class In : uint8_t { Code, Text, EscapedText, Name, LineComment, Comment, Dollar };

    // The INTO clause: "INTO" at the start of a word followed by ":" begins
    // it; blanks and commas in it are dropped, its references bound. True
    // when s moved.
    static bool into_clause(const char*& s, char previous, bool& into) {
        if (into) {
            if (*s == ' ' || *s == ',') {
                ++s;
                return true;
            }
            if (*s == ':' && s[1] != ':') {
                ++s;
                read_reference(s, true);
                return true;
            }
            into = false;
            return false;
        }
        if (previous != ' ' || strncasecmp(s, "INTO", 4) != 0 || (s[4] != ' ' && s[4] != ':')) return false;
        const char* t = s + 4;
        while (*t == ' ') ++t;
        if (*t != ':' || t[1] == ':') return false;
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
        return true;
    }

    std::string& out() { return pieces_.back(); }

    void sql(const char*& source) {
        const char* s = source;
        char previous = ' ';  // the source character before s ('x' after a reference)
        bool into = false;
        while (*s) {
            const char c = *s;
            if (in_ == In::Code && into_clause(s, previous, into)) {
                previous = 'x';
                continue;
            }
            if (c == ':' && s[1] == ':') {  // one colon, wherever it stands
                if (in_ == In::Text) open_.content.push_back(':');
                take(":", 1, s);
                ++s;
                previous = ':';
                continue;
            }
            switch (in_) {
            case In::Code:
                if (c == ':') {
                    ++s;
                    const SqlValue v = value_of(read_reference(s, false));
                    place(v, *s);
                    previous = 'x';
                    continue;
                }
                if (c == '\'') {
                    const bool escaped = (previous == 'E' || previous == 'e') && out().size() >= 1 &&
                                         (out().size() < 2 || !is_word_char(out()[out().size() - 2]));
                    in_ = escaped ? In::EscapedText : In::Text;
                    if (in_ == In::Text && mode_ == Mode::Parameters)
                        open_ = Open{pieces_.size() - 1, out().size(), std::string(), false};
                } else if (c == '"' || c == '`') {
                    in_ = In::Name;
                    name_close_ = c;
                } else if ((c == '-' && s[1] == '-') || (c == '/' && s[1] == '*')) {
                    // With parameters the comment goes as one blank: drivers
                    // that count the "?" of a text read no comments.
                    if (mode_ == Mode::Parameters) out().push_back(' ');
                    in_ = c == '-' ? In::LineComment : In::Comment;
                    depth_ = 1;
                    previous = 'x';
                    take(s, 2, s);
                    continue;
                } else if (c == '$' && !is_word_char(previous)) {
                    size_t n = 1;
                    if (std::isalpha(uint8_t(s[1])) || s[1] == '_' || uint8_t(s[1]) >= 0x80)
                        while (is_name_char(s[n]) || uint8_t(s[n]) >= 0x80) ++n;
                    if (s[n] == '$') {
                        tag_.assign(s, n + 1);
                        in_ = In::Dollar;
                        previous = '$';
                        take(s, n + 1, s);
                        continue;
                    }
                }
                break;
            case In::Text:
            case In::EscapedText:
                if (c == '\\' && in_ == In::EscapedText && s[1]) {
                    take(s, 2, s);
                    previous = 'x';
                    continue;
                }
                if (c == '\'') {
                    if (s[1] == '\'') {
                        if (in_ == In::Text) open_.content.push_back('\'');
                        take(s, 2, s);
                        previous = 'x';
                        continue;
                    }
                    ++s;
                    previous = '\'';
                    if (in_ == In::Text && open_.reference) {
                        in_ = In::Code;
                        close_literal();
                        if (!keeps_apart(*s)) out().push_back(' ');
                    } else {
                        in_ = In::Code;
                        out().push_back('\'');
                    }
                    open_ = Open{};
                    continue;
                }
                if (c == ':') {
                    ++s;
                    const std::string t = text_of(value_of(read_reference(s, false)));
                    if (mode_ == Mode::Parameters && in_ == In::Text) {
                        open_.content += t;
                        open_.reference = true;
                    } else {
                        // Spliced into the text: every quote (and in an E'...'
                        // text every backslash) doubled keeps it inside.
                        for (char ch : t) {
                            out().push_back(ch);
                            if (ch == '\'' || (ch == '\\' && in_ == In::EscapedText)) out().push_back(ch);
                        }
                    }
                    previous = 'x';
                    continue;
                }
                if (in_ == In::Text && mode_ == Mode::Parameters) open_.content.push_back(c);
                break;
            case In::Name:
                if (c == name_close_) in_ = In::Code;  // a doubled quote reopens at once
                break;
            case In::LineComment:
                break;
            case In::Comment:
                if ((c == '/' && s[1] == '*') || (c == '*' && s[1] == '/')) {
                    depth_ = c == '/' ? depth_ + 1 : depth_ - 1;
                    take(s, 2, s);
                    if (depth_ == 0) in_ = In::Code;
                    previous = 'x';
                    continue;
                }
                break;
            case In::Dollar:
                if (c == '$' && std::strncmp(s, tag_.c_str(), tag_.size()) == 0) {
                    in_ = In::Code;
                    previous = '$';
                    take(s, tag_.size(), s);
                    continue;
                }
                break;
            }
            previous = c;
            take(s, 1, s);
        }
        // A text continued on the next line holds the line end the link puts between them.
        if (in_ == In::Text && mode_ == Mode::Parameters) open_.content.push_back('\n');
        source = s;
    }

    // Copies n characters of text to the piece (none of a comment when
    // values are parameters); s moves by n.
    void take(const char* text, size_t n, const char*& s) {
        if (mode_ != Mode::Parameters || (in_ != In::LineComment && in_ != In::Comment)) out().append(text, n);
        s += n;
        if (out().size() >= kBufferSize) qx::host::raise_error(msg::kStringTooLong);
    }

    // A value in the SQL itself: a parameter or a literal, a token of its own.
    void place(const SqlValue& v, char next) {
        if (!out().empty() && !keeps_apart(out().back())) out().push_back(' ');
        if (mode_ == Mode::Parameters) {
            out().push_back('?');
            parameters_.push_back(v);
        } else {
            out() += literal_of(v);
        }
        if (!keeps_apart(next)) out().push_back(' ');
        if (out().size() >= kBufferSize) qx::host::raise_error(msg::kStringTooLong);
    }

    // A '...' text that holds a reference becomes one parameter: its
    // characters and values, never part of the statement's text.
    void close_literal() {
        std::string& first = pieces_[open_.piece];
        first.resize(open_.at);
        for (size_t i = open_.piece + 1; i < pieces_.size(); ++i) pieces_[i].clear();
        if (!first.empty() && !keeps_apart(first.back())) first.push_back(' ');
        first.push_back('?');
        SqlValue v;
        v.type = QXSQL_TEXT;
        v.text = std::move(open_.content);
        parameters_.push_back(std::move(v));
        open_ = Open{};
    }

    SQLCONN* conn_;
    std::vector<std::string> pieces_;
    std::vector<SqlValue> parameters_;
    bool started_ = false;
    Mode mode_ = Mode::Literals;
    In in_ = In::Code;
    int depth_ = 0;
    char name_close_ = '"';
    std::string tag_;
    // The '...' text being read while values are parameters: where it
    // began, its characters, whether a reference was met.
    struct Open {
        size_t piece = 0;
        size_t at = 0;
        std::string content;
        bool reference = false;
    } open_;
};

// Sends the built pieces, each with its kind, then the parameters.
void send_statement(SQLCONN* conn, TextBuilder& builder) {
    for (std::string& piece : builder.finish()) {
        const char* p = piece.c_str();
        const uint16_t kind = match_subcommand(SUB_GETTABLES, SUB_GETCOLUMNS, p);
        if (kind == SUB_GETCOLUMNS) piece.erase(0, size_t(p - piece.c_str()));
        if (kind == 0 && piece.empty()) continue;
        send_piece(conn, piece, kind);
    }
    for (const SqlValue& v : builder.parameters()) {
        std::string bytes;
        uint16_t type = v.null ? QXSQL_SKIP : v.type;
        if (!v.null) switch (v.type) {
            case QXSQL_TEXT:
                bytes = v.text;
                to_ansi(conn, bytes.data(), bytes.size());
                break;
            case QXSQL_NUMBER: bytes.assign(reinterpret_cast<const char*>(&v.real), sizeof v.real); break;
            default: bytes.assign(reinterpret_cast<const char*>(&v.whole), sizeof v.whole); break;
            }
        if (bytes.size() > UINT16_MAX) qx::host::raise_error(msg::kStringTooLong);
        if (conn->driver.send(conn->handle, bytes.data(), uint16_t(bytes.size()), QXSQL_SEND_PARAMETER | type))
            raise_driver_error();
    }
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

static_assert(QXSQL_NUMBER == DML_FLOAT && QXSQL_INTEGER == DML_INTEGER && QXSQL_LONG == DML_LONG);

DMLVALUE column_value(SQLCONN* conn, SQLCOLUMN* col, bool define, std::string& text) {
    DMLVALUE v{};
    if (define) {
        text = col->name;
        v.type = DML_TEXT;
    } else if (col->indicator == 0) {
        // A NULL column leaves an empty value, never the previous row's: a
        // number 0 (of a numeric target's type when the column is none), a
        // text empty.
        const bool numeric_column = col->type & (QXSQL_NUMBER | QXSQL_INTEGER | QXSQL_LONG);
        const bool numeric_target = (col->bind_flags & QXSQL_BIND_VARIABLE) &&
                                    (col->target_type & (DML_FLOAT | DML_INTEGER | DML_LONG));
        if (numeric_column || numeric_target) {
            v.type = numeric_column ? uint16_t(col->type) : uint16_t(col->target_type);
            if (v.type == DML_FLOAT) v.v.real = 0;
            else if (v.type == DML_INTEGER) v.v.i16 = 0;
            else v.v.i32 = 0;
            return v;
        }
        text.clear();
        v.type = DML_TEXT;
    } else if (col->type == QXSQL_TIME && col->target_type == DML_TEXT) {
        // A time or timestamp into a text keeps all it has: "2024-03-15 10:30:45".
        text.assign(col->text, strnlen(col->text, sizeof col->text));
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
                    qx::host::raise_error_text(variable->name, msg::kInvalidSubscriptForArray);
                qx::host::assign_variable(variable, &v, col->element);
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
                qx::host::emit_line(line.c_str());
                line.clear();
            }
            qx::host::emit_line(col->name);
        } else {
            line += padded(col->name, col->width + 1u);
        }
        first = false;
    }
    qx::host::emit_line(line.c_str());
    line.clear();
    for (auto& col : conn->columns) {
        if (col->width == QXSQL_LONG_WIDTH) {
            if (!line.empty()) qx::host::emit_line(line.c_str());
            qx::host::emit_line(std::string(std::strlen(col->name), '-').c_str());
            line.clear();
        } else {
            line += std::string(col->width, '-') + " ";
        }
    }
    qx::host::emit_line(line.c_str());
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
            if (FILEFORMATDATE(col->value.i32, qx::host::g_evaluation.date_format(), qx::host::g_evaluation.date_names(),
                               qx::host::g_evaluation.separators(), out) == 0)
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
        const char* t = qx::host::format_with_picture(x, &picture);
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
            if (!line.empty()) qx::host::emit_line(line.c_str());
            line.clear();
            qx::host::emit_line(col->indicator ? value_text(conn, col).c_str() : "");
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
    qx::host::emit_line(line.c_str());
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
    if (!(conn->flags & SQLF_DESCRIBED)) qx::host::raise_error(msg::kNoSqlCommandHasBeenPrepared);
    conn->flags |= SQLF_FETCHING;
    uint16_t r = 0;
    if (mode & 4) {
        FILEOBJECT* file = g_bind.target_file;
        fetch_row(conn, true, direction, 0);
        if (uint16_t e = CREATEIMPORTINDEXES(file)) {
            const char* text = QXGETERRORTEXT();
            qx::host::raise_error_text(text && text[0] ? text : nullptr, e);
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
        qx::host::break_requested(0x100);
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
            if (++rows % 30 == 0) qx::host::break_requested(0x1600 + 30);
        }
        if (file) qx::host::flush_file(file);
    } else if (mode == 0) {
        qx::host::clear_output_area();
        list_headings(conn);
        bool first = true;
        while (!names && left > 0) {
            qx::host::break_requested(0x1000);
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
        if (w.size() >= maximum) qx::host::raise_error(msg::kNameTooLong);
        w.push_back(*p++);
    }
    while (*p == ' ') ++p;
    if (*p == ',') ++p;
    return w;
}

}  // namespace

void clear_bind_state() { g_bind = BindState{}; }

namespace {

// A number written as the server reads one: the shortest text that reads
// back as the same double.
std::string number_text(double x) {
    char text[40];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, x);
        if (std::strtod(text, nullptr) == x) break;
    }
    return text;
}

}  // namespace

std::string text_of(const SqlValue& v) {
    if (v.null) return std::string();
    char text[40];
    switch (v.type) {
    case QXSQL_TEXT: return v.text;
    case QXSQL_NUMBER: return number_text(v.real);
    case QXSQL_DATE: {
        uint16_t parts[3] = {};
        FILEDAYSTODATE(&v.whole, parts);
        std::snprintf(text, sizeof text, "%04u-%02u-%02u", parts[0], parts[1], parts[2]);
        return text;
    }
    case QXSQL_TIME: {
        const int32_t ms = std::clamp<int32_t>(v.whole, 0, 86399999);
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60);
        std::string t = text;
        if (ms % 1000) {
            std::snprintf(text, sizeof text, ".%03d", ms % 1000);
            t += text;
        }
        return t;
    }
    default: return std::to_string(v.whole);
    }
}

std::string literal_of(const SqlValue& v) {
    if (v.null || (v.type == QXSQL_NUMBER && !std::isfinite(v.real))) return "NULL";
    if (v.type == QXSQL_NUMBER || v.type == QXSQL_LONG) return text_of(v);
    std::string out = "'";
    for (char c : text_of(v)) {
        out.push_back(c);
        if (c == '\'') out.push_back(c);
    }
    return out + "'";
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
    // Dates are listed in the session's format, which may be wider than
    // the column's ten characters (a day 0 formats as that many blanks).
    char blanks[64] = {};
    FILEFORMATDATE(0, qx::host::g_evaluation.date_format(), qx::host::g_evaluation.date_names(), qx::host::g_evaluation.separators(),
                   blanks);
    const auto date_width = uint8_t(std::min<size_t>(std::strlen(blanks), QXSQL_LONG_WIDTH - 1));
    for (auto& col : conn->columns)
        if (col->type == QXSQL_DATE && col->width < date_width) col->width = date_width;
    if (subcommand == SUB_PREPARE) return;
    if (subcommand == SUB_BUILDFILE || subcommand == SUB_CREATEFILE) {
        if (g_bind.into) qx::host::raise_error(msg::kInvalidContextForInto);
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
    if (conn->columns.empty()) qx::host::raise_error(msg::kNoFileSelected);
    const uint16_t operation = subcommand == SUB_CREATETABLE ? QXSQL_CREATE
                               : subcommand == SUB_BUILDTABLE ? QXSQL_CREATE | QXSQL_BEGIN_INSERT
                                                              : QXSQL_BEGIN_INSERT;
    SQLCOLUMN* first = conn->columns.front().get();
    if (conn->driver.table(conn->handle, name.c_str(), first, operation)) raise_driver_error();
    if (operation & QXSQL_BEGIN_INSERT) {
        qx::host::break_requested(0x100);
        uint32_t rows = 0;
        INDEXREC* index = file->current_index;
        for (uint16_t code = 1; qx::host::read_record_retrying(file, index, code, 0); code = 4) {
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
            if (++rows % 30 == 0) qx::host::break_requested(0x1600 + 30);
        }
        if (conn->driver.table(conn->handle, name.c_str(), first, QXSQL_END_INSERT)) raise_driver_error();
    }
    SQLFREECOLUMNS(conn);
}

namespace {

// SQL CONNECT [ANSI|OEM] n [name [words]]: each word runs to a blank or a
// comma, and a reference in it puts in its value's text, so a value is one
// word (or part of one) whatever characters it holds: a password is never
// split, quoted or read as SQL.
void connect_statement(const char* p) {
    const uint16_t charset = read_charset(p);
    while (*p == ' ' || *p == ',') ++p;
    std::vector<std::string> words;
    std::string word;
    int32_t number = 0;
    bool have_number = false;
    struct Wiped {
        std::string& word;
        std::vector<std::string>& words;
        ~Wiped() {
            explicit_bzero(word.data(), word.size());
            for (std::string& w : words) explicit_bzero(w.data(), w.size());
        }
    } wiped{word, words};
    while (*p) {
        word.clear();
        while (*p == ' ') ++p;
        while (*p && *p != ' ' && *p != ',') {
            if (*p == ':' && p[1] == ':') {
                word.push_back(':');
                p += 2;
            } else if (*p == ':') {
                ++p;
                word += text_of(value_of(read_reference(p, false)));
            } else {
                word.push_back(*p++);
            }
        }
        while (*p == ' ') ++p;
        if (*p == ',') ++p;
        if (!have_number) {
            const char* n = word.c_str();
            number = read_number(n);
            have_number = true;
            // The number ends at the first character that is no digit: the name may follow it.
            while (*n == ' ') ++n;
            if (!*n) continue;
            word.erase(0, size_t(n - word.c_str()));
        }
        words.push_back(word);
    }
    SQLCONNECTWORDS(uint16_t(number), charset, words);
}

}  // namespace

void SQLSTATEMENT() {
    const char* p = qx::host::program_pointer();
    const char* line_end = p + std::strlen(p);
    while (*p == ' ') ++p;
    if (*p == '?') {
        qx::host::resume_at(line_end);
        SQLREFRESHLIBS();
        std::string dialog_text;
        if (!run_connection_dialog(&dialog_text)) qx::host::raise_error(msg::kBreak);
        // The dialog's text is a connect text as typed: no references in it.
        const char* b = dialog_text.c_str();
        const uint16_t charset = read_charset(b);
        const char* n = b;
        const int32_t number = read_number(n);
        const uint16_t e = qx::host::catch_errors(TRAP_CALLBACK, [&] { SQLCONNECTLIB(uint16_t(number), charset, b); });
        explicit_bzero(dialog_text.data(), dialog_text.size());
        if (e) qx::host::raise_error(e);
        return;
    }
    const uint16_t sub = match_subcommand(1, kLastStatementWord, p);
    if (sub != SUB_CONNECT && sub != SUB_FETCH) {
        SQLCONN* c = current_connection();
        if (c && (c->flags & SQLF_SENT)) SQLCLOSEALL(QXSQL_CANCEL);
    }
    qx::host::resume_at(line_end);
    if (sub == SUB_CONNECT) {
        connect_statement(p);
        return;
    }
    // The subcommands' words are no SQL: values go in as their text.
    if (sub != 0 && sub != SUB_PREPARE && sub != SUB_BUILDFILE && sub != SUB_CREATEFILE) {
        g_buffer.clear();
        TextBuilder::plain(p, g_buffer);
    }
    const char* b = g_buffer.c_str();
    switch (sub) {
    case SUB_DISCONNECT: SQLDISCONNECT(uint16_t(read_number(b))); return;
    case SUB_BUILDTABLE:
    case SUB_CREATETABLE:
    case SUB_INSERTTABLE: {
        need_connection();
        const std::string table = read_word(b, 30);
        if (table.empty()) qx::host::raise_error(msg::kNoFileNameGiven);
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
                qx::host::assign_variable(static_cast<VARRECORD*>(col->target), &v, col->element);
            else
                SETFIELDVALUE(static_cast<FIELDREC*>(col->target), &v);
            SQLFREECOLUMNS(c);
        } else {
            qx::host::emit_integer(n);
            qx::host::emit_new_lines(1);
        }
        return;
    }
    case SUB_FETCH: {
        need_connection();
        const int32_t count = read_number(b);
        const int32_t start = read_number(b);
        // FETCH sends nothing: the lines after it are statements of their own.
        fetch_rows(count, g_bind.into ? 1 : 0, start);
        return;
    }
    default: break;
    }
    std::string file_name;
    if (sub == SUB_BUILDFILE || sub == SUB_CREATEFILE) {
        need_connection();
        while (*p == ' ') ++p;
        std::string name;
        if (*p == '"') {
            ++p;
            while (*p && *p != '"') {
                if (name.size() >= 8) qx::host::raise_error(msg::kNameTooLong);
                name.push_back(*p++);
            }
            if (*p == '"') ++p;
        }
        while (*p == ' ') ++p;
        if (!*p) qx::host::raise_error(msg::kInvalidStatement);
        if (name.empty()) qx::host::raise_error(msg::kNoFileNameGiven);
        file_name = "\"" + name;
    }
    SQLCONN* conn = need_connection();
    if (!*p) return;
    TextBuilder builder(conn);
    builder.line(p);
    if (qx::host::program_running()) {
        PROGRAMLINE* line = qx::host::current_line();
        while (line) {
            auto* next = reinterpret_cast<PROGRAMLINE*>(line->link.next);
            const char* more = continuation(next);
            if (!more) break;
            builder.line(more);
            qx::host::pass_over_line(next);
            line = next;
        }
    }
    send_statement(conn, builder);
    SQLEXECUTE(sub, file_name.c_str());
}

}  // namespace qx::exchange::sql
