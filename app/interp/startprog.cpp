// Bar programs: the writer's frame of lines and the check of a loaded
// program's shape, compared statement by statement as source text read
// back from the crunched lines.
#include "interp/startprog.h"

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "interp/convert.h"
#include "interp/interp.h"
#include "interp/programs.h"
#include "interp/recorder.h"
#include "qx/cruncher.h"
#include "qx/fileengine.h"
#include "qx/tokens.h"
#include "qx/util_string.h"

namespace qx::interp {

namespace {

// Writes bar start programs and checks the shape of loaded ones. WRITESTARTPROGRAM records a
// program through the recorder calls: a procedure header, then for a non-default program the frame
// of lines and a dated procedure, then whatever the generator emits. It then saves the program,
// closes it and restores the previous one. READSTARTPROGRAM has Reader walk the program's
// non-empty lines through NEXTPROGRAMLINE. Reader turns each crunched line back into text and
// splits it into tokens, and check_shape compares those tokens with expected lines or with the
// patterns of definition. The Reader's set of declared names is shared state: DIM lines fill it
// and definition consults it.
const char* collection_of(uint16_t kind) { return kind == BARKIND_MENUBAR ? "MenuBars" : "IconBars"; }
const char* element_of(uint16_t kind) { return kind == BARKIND_MENUBAR ? "MenuBar" : "IconBar"; }
const char* item_of(uint16_t kind) { return kind == BARKIND_MENUBAR ? "MenuItem" : "IconControl"; }

// The file name of a path and its base name in capitals.
std::string file_part(const char* path) {
    // A null path counts as empty. The cut falls after the last backslash, slash or colon, so
    // "C:\BARS\MNSTART.QXP" gives "MNSTART.QXP".
    std::string p = path ? path : "";
    const size_t cut = p.find_last_of("\\/:");
    return cut == std::string::npos ? p : p.substr(cut + 1);
}
std::string base_name(const char* path) {
    std::string f = file_part(path);
    // Everything from the first dot is erased, so "my.bar.qxp" becomes "MY".
    if (size_t dot = f.find('.'); dot != std::string::npos) f.erase(dot);
    for (char& c : f) c = char(std::toupper(uint8_t(c)));
    return f;
}

// Only the file part is compared, without regard to case, so the directory does not matter.
bool is_start_name(uint16_t kind, const char* path) {
    return STRCOMPAREI(file_part(path).c_str(), kind == BARKIND_MENUBAR ? "MNSTART.QXP" : "IBSTART.QXP") == 0;
}

// A null argument is added before the method call. The object text and the method name are passed
// as addresses.
void record_call(const std::string& object, const char* method) {
    MACADDARG(nullptr);
    MACMETHODCALL(reinterpret_cast<uintptr_t>(object.c_str()), reinterpret_cast<uintptr_t>(method));
}

// The lines 2 to 11 of a named program.
void record_frame(uint16_t kind, const std::string& name) {
    const std::string collection = collection_of(kind);
    // For a menu bar named "TOOLS" this gives MenuBars("TOOLS").
    const std::string item = collection + "(\"" + name + "\")";
    MACTEXT(collection.c_str(), 0);
    MACWORD(1, 1);
    MACTEXT(name.c_str(), 2);
    MACSTAT(287);
    MACSETINDENT(1);
    record_call(item, "Delete");
    MACSETINDENT(0);
    MACSTAT(288);
    MACSTAT(24);
    MACTEXT(name.c_str(), 0);
    MACSTAT(23);
    record_call(item, "SetActive");
    record_call(item, "SetCurrent");
    MACSTAT(17);
    MACSTAT(24);
    // The procedure with the date of writing.
    int32_t today = 0;
    FILEGETDATE(&today);
    DMLVALUE date{};
    date.type = DML_DATE;
    date.v.i32 = today;
    const std::string stamp = FORMATVALUETEXT(&date, DML_DATE);
    MACTEXT(name.c_str(), 0);
    MACREMARK(stamp.c_str(), 2);
    MACSTAT(16);
}

// --- Reading ---------------------------------------------------------------

struct Tok {
    char kind;  // 'n' name, 's' quoted text, '9' number, else the character
    std::string text;
};

// Spaces and tabs between tokens are dropped. A quote with no closing quote becomes one '?' token
// holding the rest of the line, and reading stops there.
std::vector<Tok> lex(const std::string& s) {
    std::vector<Tok> out;
    size_t i = 0;
    while (i < s.size()) {
        const uint8_t c = uint8_t(s[i]);
        if (c == ' ' || c == '\t') {
            ++i;
            continue;
        }
        if (c == '"') {
            const size_t end = s.find('"', i + 1);
            if (end == std::string::npos) {
                out.push_back({'?', s.substr(i)});
                break;
            }
            out.push_back({'s', s.substr(i + 1, end - i - 1)});
            i = end + 1;
            continue;
        }
        // Bytes from 0x80 up count as letters. One type suffix ($ % & ! #) stays part of the name,
        // so "A$" is a single token.
        if (std::isalpha(c) || c == '_' || c >= 0x80) {
            size_t j = i;
            while (j < s.size() && (std::isalnum(uint8_t(s[j])) || s[j] == '_' || uint8_t(s[j]) >= 0x80)) ++j;
            if (j < s.size() && (s[j] == '$' || s[j] == '%' || s[j] == '&' || s[j] == '!' || s[j] == '#')) ++j;
            out.push_back({'n', s.substr(i, j - i)});
            i = j;
            continue;
        }
        // Digits and dots run together, with an optional signed exponent. ".5" starts a number,
        // but a lone "." becomes a punctuation token.
        if (std::isdigit(c) || (c == '.' && i + 1 < s.size() && std::isdigit(uint8_t(s[i + 1])))) {
            size_t j = i;
            while (j < s.size() && (std::isdigit(uint8_t(s[j])) || s[j] == '.')) ++j;
            if (j < s.size() && (s[j] == 'E' || s[j] == 'e')) {
                ++j;
                if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
                while (j < s.size() && std::isdigit(uint8_t(s[j]))) ++j;
            }
            out.push_back({'9', s.substr(i, j - i)});
            i = j;
            continue;
        }
        // Any other character is a token whose kind is the character itself, so "(" has kind '('.
        out.push_back({char(c), std::string(1, char(c))});
        ++i;
    }
    return out;
}

bool same_name(const std::string& a, const std::string& b) { return STRCOMPAREI(a.c_str(), b.c_str()) == 0; }

// Names and quoted texts are compared without regard to case, and all other tokens exactly. So
// "Sub Main()" matches "SUB main()", and "Open" matches "OPEN" inside quotes.
bool same_tokens(const std::vector<Tok>& a, const std::vector<Tok>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind) return false;
        if (a[i].kind == 'n' || a[i].kind == 's') {
            if (!same_name(a[i].text, b[i].text)) return false;
        } else if (a[i].text != b[i].text) {
            return false;
        }
    }
    return true;
}

// A line's statement text, read back from its crunched code.
bool source_of(const char* position, std::string* out) {
    // The buffer is zero-filled, so the text read back ends at a NUL. A nonzero result from
    // qx_uncrunch means the line could not be read back.
    std::vector<char> buffer(1024, 0);
    uint16_t length = uint16_t(buffer.size());
    if (qx_uncrunch(position, buffer.data(), &length, nullptr, nullptr)) return false;
    out->assign(buffer.data());
    return true;
}

class Reader {
public:
    // next() searches from the node after the current one, so the first node of the list is never
    // read.
    Reader(uint16_t kind, PROGRAMRECORD* program) : kind_(kind) {
        line_ = reinterpret_cast<PROGRAMLINE*>(program->lines.first);
    }

    // The next line that holds anything, as tokens; false at the end.
    bool next(std::vector<Tok>* tokens) {
        const char* at = nullptr;
        if (!NEXTPROGRAMLINE(&line_, &at)) return false;
        std::string text;
        // An unreadable line becomes a single '?' token. No frame line, SUB or DIM check, or
        // definition pattern accepts that token, so the shape check fails on it.
        if (!source_of(at, &text)) {
            tokens->assign(1, Tok{'?', ""});
            return true;
        }
        *tokens = lex(text);
        return true;
    }
    bool expect(const std::string& source) {
        std::vector<Tok> got;
        return next(&got) && same_tokens(got, lex(source));
    }

    // check_shape fills this from the DIM lines, and definition reads it through known_at.
    std::set<std::string> known;  // declared variables, in capitals
    uint16_t kind_;

private:
    PROGRAMLINE* line_;
};

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(uint8_t(c)));
    return s;
}

bool is_name(const Tok& t, const char* name) { return t.kind == 'n' && same_name(t.text, name); }

// text ( + text )*, a text being a quoted text, CHR$(n) or A$; or an
// optionally signed number. Reads from t[i] to the end.
bool value_at(const std::vector<Tok>& t, size_t i) {
    // Examples: "-5" passes. "\"a\" + CHR$(13) + A$" passes. "5 + 1" fails, because a number must
    // be the whole rest of the line.
    if (i >= t.size()) return false;
    if (t[i].kind == '-' || t[i].kind == '+') {
        return i + 2 == t.size() && t[i + 1].kind == '9';
    }
    if (t[i].kind == '9') return i + 1 == t.size();
    for (;;) {
        if (i >= t.size()) return false;
        // CHR$ is accepted only with a literal number between its parentheses.
        if (t[i].kind == 's' || is_name(t[i], "A$")) {
            ++i;
        } else if (is_name(t[i], "CHR$") && i + 3 < t.size() && t[i + 1].kind == '(' && t[i + 2].kind == '9' &&
                   t[i + 3].kind == ')') {
            i += 4;
        } else {
            return false;
        }
        if (i == t.size()) return true;
        if (t[i].kind != '+') return false;
        ++i;
    }
}

bool known_at(const Reader& r, const Tok& t) { return t.kind == 'n' && r.known.count(upper(t.text)) != 0; }

// A definition line: object.member = value; [SET var =] object.Add(...);
// A$ = text.
bool definition(const Reader& r, const std::vector<Tok>& t) {
    if (t.empty()) return false;
    if (is_name(t[0], "A$")) return t.size() > 2 && t[1].kind == '=' && value_at(t, 2);
    size_t i = 0;
    if (is_name(t[0], "SET")) {
        // SET must assign to an already declared name, as in SET Item1 = Bar1.Add("Open").
        if (t.size() < 4 || !known_at(r, t[1]) || t[2].kind != '=') return false;
        i = 3;
    }
    // The collection name itself may begin an Add call, but not a member assignment.
    const bool collection = is_name(t[i], collection_of(r.kind_));
    if (!known_at(r, t[i]) && !collection) return false;
    if (i + 2 >= t.size() || t[i + 1].kind != '.' || t[i + 2].kind != 'n') return false;
    // A member assignment is allowed only without SET, for example Bar1.Caption = "File".
    if (i == 0 && !collection && t.size() > 3 && t[3].kind == '=') return value_at(t, 4);
    // An Add call with no argument, a name, or a name and a class.
    if (!is_name(t[i + 2], "Add") || i + 3 >= t.size() || t[i + 3].kind != '(') return false;
    size_t j = i + 4;
    if (j < t.size() && t[j].kind == 's') {
        ++j;
        if (j < t.size() && t[j].kind == ',') {
            if (j + 1 >= t.size() || t[j + 1].kind != 's') return false;
            j += 2;
        }
    }
    return j + 1 == t.size() && t[j].kind == ')';
}

uint16_t check_shape(uint16_t kind, char* name, PROGRAMRECORD* program) {
    // The result is 1 at the first line that departs from the expected shape, and 0 when the whole
    // program matches.
    const std::string path = program->file.path;
    const std::string base = base_name(path.c_str());
    const std::string collection = collection_of(kind);
    const std::string item = collection + "(\"" + base + "\")";
    Reader r(kind, program);
    // MNSTART.QXP and IBSTART.QXP have no frame. Every other program must begin with these eight
    // lines, matched token by token.
    if (!is_start_name(kind, path.c_str())) {
        const std::string frame[] = {
            "SUB main()",
            "IF " + collection + ".Exists(\"" + base + "\") THEN",
            item + ".Delete()",
            "END IF",
            "CALL " + base + "()",
            item + ".SetActive()",
            item + ".SetCurrent()",
            "END SUB",
        };
        for (const std::string& line : frame)
            if (!r.expect(line)) return 1;
    }
    // SUB NAME() with an optional remark.
    std::vector<Tok> t;
    if (!r.next(&t) || t.size() < 4 || !is_name(t[0], "SUB") || t[1].kind != 'n' || !same_name(t[1].text, base) ||
        t[2].kind != '(' || t[3].kind != ')')
        return 1;
    // After SUB NAME() only a remark may follow, either a quote or ": REM".
    if (t.size() > 4 && !(t[4].kind == '\'' || (t[4].kind == ':' && t.size() > 5 && is_name(t[5], "REM"))))
        return 1;
    // The caller's buffer must hold 16 bytes. At most 15 characters are copied, spelled as in the
    // program.
    if (name) {
        std::strncpy(name, t[1].text.c_str(), 15);
        name[15] = 0;
    }
    // The declarations: the bar, then its items.
    if (!r.next(&t)) return 1;
    // An optional "DIM A$" line is skipped before the bar's declaration.
    if (t.size() == 2 && is_name(t[0], "DIM") && is_name(t[1], "A$") && !r.next(&t)) return 1;
    const auto dim_of = [&](const char* cls) {
        return t.size() == 4 && is_name(t[0], "DIM") && t[1].kind == 'n' && is_name(t[2], "AS") && is_name(t[3], cls);
    };
    // The first DIM must be of the bar's class. Each later DIM of the item class adds a name, and
    // the first other line starts the definitions.
    if (!dim_of(element_of(kind))) return 1;
    r.known.insert(upper(t[1].text));
    for (;;) {
        if (!r.next(&t)) return 1;
        if (!dim_of(item_of(kind))) break;
        r.known.insert(upper(t[1].text));
    }
    // The definitions up to the end of the procedure.
    for (;;) {
        if (t.size() == 2 && is_name(t[0], "END") && is_name(t[1], "SUB")) break;
        if (!definition(r, t)) return 1;
        if (!r.next(&t)) return 1;
    }
    // Any line after END SUB makes the shape fail.
    return r.next(&t) ? 1 : 0;
}

}  // namespace

}  // namespace qx::interp

using namespace qx::interp;

extern "C" {

// The search starts after *line and skips leading spaces and indent codes, each code with its
// following byte. It returns 1, moves *line forward and sets the position after the indentation.
// When no later line holds anything, it returns 0 and leaves *line unchanged.
uint16_t NEXTPROGRAMLINE(PROGRAMLINE** line, const char** position) {
    if (!line || !*line) return 0;
    for (LISTNODE* n = (*line)->link.next; n; n = n->next) {
        auto* l = reinterpret_cast<PROGRAMLINE*>(n);
        const char* p = l->text;
        for (;;) {
            if (*p == ' ') ++p;
            else if (uint8_t(*p) == qx::kIndentCode && p[1]) p += 2;
            else break;
        }
        if (!*p) continue;
        *line = l;
        if (position) *position = p;
        return 1;
    }
    return 0;
}

uint16_t READSTARTPROGRAM(uint16_t kind, char* name, PROGRAMRECORD* program) {
    if (!program) return 1;
    // A start program that fails the check gives 2, and any other failing program gives 1. A null
    // program also gives 1.
    const uint16_t fault = is_start_name(kind, program->file.path) ? 2 : 1;
    return check_shape(kind, name, program) ? fault : 0;
}

uint16_t WRITESTARTPROGRAM(NAMEDFILELOCK* result, const char* path, BARCODEGENERATOR generator, void* parameters,
                           uint16_t kind, uint16_t default_program) {
    const std::string name = base_name(path);
    PROGRAMRECORD* previous = g_run.program;
    const uint16_t running = g_run.program_running;
    PROGRAMRECORD* program = nullptr;
    uint16_t written = 0;
    // Errors raised inside the lambda are caught here and come back as a nonzero code.
    uint16_t code = catch_errors(TRAP_CALLBACK, [&] {
        program = MACSTARTPROGRAM(path, MSP_WRITER, nullptr, 0);
        if (!program) return;
        // program_running is cleared while writing and restored below, even after an error.
        g_run.program_running = 0;
        MACSTAT(17);
        // A default program's procedure is named after the file. Otherwise the procedure is
        // "main", and the frame follows it.
        MACTEXT(default_program ? name.c_str() : "main", 0);
        MACSTAT(16);
        if (!default_program) record_frame(kind, name);
        const uint16_t e = generator ? generator(parameters) : 0;
        MACEMITPENDING();
        // The generator's error is raised only after MACEMITPENDING, so its pending output is
        // emitted first. Lost lines raise insufficient memory.
        if (e) RAISEERROR(e);
        if (MACLOSTLINES()) RAISEERROR(qx::msg::kInsufficientMemory);
        PRGSAVEFILE(program, 0, PSK_OWNNAME, 1);
        if (result) {
            // The lock goes with the program closed below.
            *result = program->file;
            result->flags = static_cast<uint8_t>(result->flags & ~NFL_HELD);
            result->write_locked = 0;
            result->lock_id = 0;
        }
        written = 1;
    });
    g_run.program_running = running;
    // Once a program was started, it is stopped and closed and the previous program is taken back,
    // whether or not writing succeeded. The run is reset only when no error came before, and any
    // error of the reset is caught too.
    if (program) {
        MACSTOP(program);
        CLOSEPROGRAM(program);
        GETPROGRAM(GP_GIVEN, previous, 0);
        code = code ? code : catch_errors(TRAP_CALLBACK, [] { PRGRESETRUN(0); });
    }
    if (code) REPORTERROR(REPORT_SHOW, code);
    // Any error is reported. The result is 1 only when the program was written and no error
    // followed.
    return code ? 0 : written;
}

}  // extern "C"
