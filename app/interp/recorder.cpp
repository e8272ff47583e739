// The statement recorder and the statements of objects: templates filled
// with operands and inserted as crunched lines into the recording program.
#include "interp/recorder.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editors/namedfile.h"
#include "interp/convert.h"
#include "interp/interp.h"
#include "interp/programs.h"
#include "qx/cruncher.h"
#include "qx/namedfile.h"
#include "qx/resources.h"
#include "qx/util_string.h"

namespace qx::interp {

namespace {

struct Operand {
    uint16_t kind = 0;  // DML_TEXT, DML_FLOAT, DML_INTEGER or DML_LONG
    std::string text;
    double real = 0;
    int32_t number = 0;
    uint8_t slot = 0;
};

struct Entry {
    uint16_t insert_position = 2;
    uint8_t flags = 0;  // 2: inline remark
    std::string remark;
    std::vector<Operand> operands;
};

constexpr uint16_t kTemplateBase = 25000;
constexpr size_t kLongestLine = 242;
constexpr size_t kArgumentRoom = 255;

struct Recorder {
    bool recording = false;
    PROGRAMRECORD* program = nullptr;
    Entry current;
    uint16_t indent = 0;
    uint8_t declared = 0;
    uint16_t lost = 0;
    PROGRAMLINE* procedure_line = nullptr;  // the line of the last SUB recorded
    std::string arguments;
    bool have_arguments = false;
};
Recorder g_rec;

const Operand* operand_of(const Entry& e, unsigned slot) {
    for (const Operand& o : e.operands)
        if (o.slot == slot) return &o;
    return nullptr;
}

// The end of a conditional section that starts at from (after "<?n"): the
// matching '>' with nested placeholders counted; npos when there is none.
size_t section_end(const std::string& t, size_t from) {
    int depth = 0;
    for (size_t i = from; i < t.size(); ++i) {
        if (t[i] == '<') ++depth;
        else if (t[i] == '>') {
            if (depth == 0) return i;
            --depth;
        }
    }
    return std::string::npos;
}

std::string operand_text(const Operand& o) {
    if (o.kind == DML_TEXT) return o.text;
    return std::to_string(o.number);
}

// Fills a template with the entry's operands.
std::string fill(std::string t, const Entry& e, uint16_t indent) {
    std::string out;
    if (indent) out.assign(2u * indent + 1u, ' ');
    size_t i = 0;
    while (i < t.size()) {
        const char c = t[i];
        if (c == '`') {
            ++i;
            continue;
        }
        if (c != '<' || i + 2 >= t.size()) {
            out += c;
            ++i;
            continue;
        }
        const char letter = t[i + 1];
        size_t p = i + 2;
        unsigned slot = 0;
        int digits = 0;
        while (p < t.size() && digits < 2 && t[p] >= '0' && t[p] <= '9') {
            slot = slot * 10 + unsigned(t[p] - '0');
            ++p;
            ++digits;
        }
        if (!digits) {
            out += c;
            ++i;
            continue;
        }
        const Operand* o = operand_of(e, slot);
        const auto stop = [&] { return t.substr(p); };
        if (letter == '?' || letter == '!') {
            if (!o) return stop();
            const size_t end = section_end(t, p);
            if (end == std::string::npos) return stop();
            const uint32_t value = o->kind == DML_TEXT ? uint32_t(o->text.size()) : uint32_t(o->number);
            const bool set = (value & 0xFF) != 0;
            if (set == (letter == '?')) {
                t[end] = '`';
                i = p;
            } else {
                i = end + 1;
            }
            continue;
        }
        if (p >= t.size() || t[p] != '>' || !o) return stop();
        switch (letter) {
        case 'S':
        case 'T':
            if (o->kind != DML_TEXT && o->kind != DML_INTEGER && o->kind != DML_LONG) return stop();
            if (letter == 'S') out += '"';
            out += operand_text(*o);
            if (letter == 'S') out += '"';
            break;
        case 'W':
            if (o->kind != DML_INTEGER) return stop();
            out += std::to_string(o->number);
            break;
        case 'L':
            if (o->kind != DML_LONG) return stop();
            out += std::to_string(o->number);
            break;
        case 'D': {
            if (o->kind != DML_FLOAT) return stop();
            out += FORMATDOUBLE(o->real);
            break;
        }
        default: return stop();
        }
        i = p + 1;
    }
    return out;
}

PROGRAMLINE* line_before_last(PROGRAMRECORD* program, uint16_t n) {
    // The line after which a new line goes so that n lines follow it.
    auto* head = reinterpret_cast<PROGRAMLINE*>(program->lines.first);
    LISTNODE* node = program->lines.last;
    for (uint16_t i = 0; i < n; ++i) {
        if (!node || node == &head->link) return head;
        node = node->prev;
    }
    return node ? reinterpret_cast<PROGRAMLINE*>(node) : head;
}

// Crunches a line and puts it into the recording program after the given
// line; the new line, or null when it could not be put in.
PROGRAMLINE* insert_text(const std::string& text, PROGRAMLINE* after) {
    if (text.size() >= kLongestLine) {
        ++g_rec.lost;
        return nullptr;
    }
    PROGRAMLINE* line = nullptr;
    if (text.empty()) {
        line = insert_program_line(g_rec.program, after, "", 0);
    } else {
        std::vector<char> out(text.size() * 2 + 2, 0);
        CBCRUNCH(text.c_str(), out.data(), 1);
        line = insert_program_line(g_rec.program, after, out.data(), int32_t(DMLSTRLEN(out.data())));
    }
    if (!line) ++g_rec.lost;
    else g_rec.program->flags |= PRG_REMEASURE;
    return line;
}

void emit(const Entry& e, uint16_t n) {
    std::string text;
    if (n) text = fill(qx::load_oem_string(uint16_t(kTemplateBase + n)).substr(0, 256), e, g_rec.indent);
    if (!e.remark.empty() && (e.flags & 2)) {
        if (text.size() >= 2 && text.size() <= 52) {
            text += ":REM ";
            if (text.size() < 56) text.append(56 - text.size(), ' ');
            text += e.remark;
        } else {
            insert_text("REM " + e.remark, line_before_last(g_rec.program, e.insert_position));
        }
    }
    PROGRAMLINE* line = insert_text(text, line_before_last(g_rec.program, e.insert_position));
    if (line && n == 16) g_rec.procedure_line = line;
}

std::string name_of(uintptr_t name, bool* ok) {
    *ok = true;
    if (name >= 0x10000) return reinterpret_cast<const char*>(name);
    std::string text = qx::load_oem_string(uint16_t(name));
    if (text.empty()) {
        *ok = false;
        return text;
    }
    if (size_t comma = text.find(','); comma != std::string::npos) text.erase(comma);
    return text;
}

bool special_char(uint8_t c) {
    if (c == '"') return true;
    if (c == ' ') return false;
    return !(NATCLASSTABLE[c] & (CHARCLASS_UPPER | CHARCLASS_LOWER | CHARCLASS_DIGIT | CHARCLASS_PUNCT));
}

}  // namespace

void reset_recorder() { g_rec = Recorder{}; }

}  // namespace qx::interp

using namespace qx::interp;

extern "C" {

PROGRAMRECORD* MACSTARTPROGRAM(const char* file, uint16_t kind, const void* copy, uint16_t flags) {
    (void)kind;
    (void)copy;
    (void)flags;
    if (!file || std::strlen(file) >= sizeof NAMEDFILELOCK::path) return nullptr;
    PROGRAMRECORD* previous = g_run.program;
    PROGRAMRECORD* program = GETPROGRAM(GP_NEWFRESH, nullptr, PRG_HIDDEN);
    program->flags = static_cast<uint8_t>((program->flags & ~PRG_UNTITLED) | PRG_RECORDER | PRG_HIDDEN);
    clear_program_lines(program);
    if (!insert_program_line(program, nullptr, "", 0)) {
        CLOSEPROGRAM(program);
        GETPROGRAM(GP_GIVEN, previous, 0);
        return nullptr;
    }
    std::memset(&program->file, 0, sizeof program->file);
    std::strcpy(program->file.path, file);
    STRUPPER(program->file.path);
    if (LOCKNAMEDFILE(&program->file, NFO_REPORT)) {
        CLOSEPROGRAM(program);
        GETPROGRAM(GP_GIVEN, previous, 0);
        return nullptr;
    }
    reset_recorder();
    g_rec.recording = true;
    g_rec.program = program;
    return program;
}

void MACSTOP(PROGRAMRECORD* program) {
    if (!g_rec.recording || (program && program != g_rec.program)) return;
    MACEMITPENDING();
    if (g_rec.program) g_rec.program->flags &= static_cast<uint8_t>(~PRG_RECORDER);
    g_rec.recording = false;
    g_rec.program = nullptr;
    g_rec.current = Entry{};
}

PROGRAMRECORD* MACRECORDING(PROGRAMRECORD* program) {
    if (!g_rec.recording || (program && program != g_rec.program)) return nullptr;
    return g_rec.program;
}

void MACTEXTN(const char* text, uint16_t length, uint8_t slot) {
    if (!g_rec.recording) return;
    Operand o;
    o.kind = DML_TEXT;
    o.text.assign(text ? text : "", text ? length : 0);
    o.slot = slot;
    g_rec.current.operands.push_back(std::move(o));
}

void MACTEXT(const char* text, uint8_t slot) {
    MACTEXTN(text, uint16_t(text ? std::strlen(text) : 0), slot);
}

void MACWORD(uint16_t value, uint8_t slot) {
    if (!g_rec.recording) return;
    Operand o;
    o.kind = DML_INTEGER;
    o.number = value;
    o.slot = slot;
    g_rec.current.operands.push_back(o);
}

void MACLONG(int32_t value, uint8_t slot) {
    if (!g_rec.recording) return;
    Operand o;
    o.kind = DML_LONG;
    o.number = value;
    o.slot = slot;
    g_rec.current.operands.push_back(o);
}

void MACFLOAT(double value, uint8_t slot) {
    if (!g_rec.recording) return;
    Operand o;
    o.kind = DML_FLOAT;
    o.real = value;
    o.slot = slot;
    g_rec.current.operands.push_back(o);
}

void MACSTAT(uint16_t n) {
    if (!g_rec.recording) return;
    Entry entry = std::move(g_rec.current);
    g_rec.current = Entry{};
    if (g_run.program_running) return;
    emit(entry, n);
}

void MACREMARK(const char* text, uint8_t flags) {
    if (!g_rec.recording) return;
    g_rec.current.flags = static_cast<uint8_t>(g_rec.current.flags | flags);
    if (flags != 8 && text) g_rec.current.remark = text;
}

void MACSETINSERTPOS(uint16_t n) { g_rec.current.insert_position = n; }

void MACSETINDENT(uint16_t level) {
    if (level <= 10) g_rec.indent = level;
}

uint32_t MACCURRENTLINE(void) {
    return g_rec.recording && g_rec.program->lines.count ? g_rec.program->lines.count - 1 : 0;
}

void MACEMITPENDING(void) {
    // Statements are emitted as they are completed: nothing waits.
}

void MACDECLARELOCAL(uint16_t bit) {
    if (!g_rec.recording || (g_rec.declared & bit) || !(bit == 1 || bit == 2)) return;
    g_rec.declared = static_cast<uint8_t>(g_rec.declared | bit);
    PROGRAMLINE* after = g_rec.procedure_line ? g_rec.procedure_line
                                              : reinterpret_cast<PROGRAMLINE*>(g_rec.program->lines.first);
    const Entry none;
    PROGRAMLINE* line =
        insert_text(fill(qx::load_oem_string(uint16_t(kTemplateBase + (bit == 1 ? 132 : 183))), none, 1), after);
    if (line) insert_text("", line);
}

uint16_t MACLOSTLINES(void) { return g_rec.lost; }

uint16_t MACSTRINGLITERAL(uint16_t length, uint16_t room, const char* text, char* output) {
    output[0] = 0;
    uint32_t specials = 0;
    for (uint16_t i = 0; i < length; ++i)
        if (special_char(uint8_t(text[i]))) ++specials;
    if (uint32_t(length) + 13u * specials < room) {
        // Inside an open quote: special characters as CHR$ pieces.
        std::string out;
        bool quoted = true;
        for (uint16_t i = 0; i < length; ++i) {
            const uint8_t c = uint8_t(text[i]);
            if (special_char(c)) {
                char piece[16];
                std::snprintf(piece, sizeof piece, quoted ? "\"+CHR$(%d)" : "+CHR$(%d)", c);
                out += piece;
                quoted = false;
                continue;
            }
            if (!quoted) out += "+\"";
            quoted = true;
            out += char(c);
        }
        if (!quoted) out += "+\"";
        std::memcpy(output, out.c_str(), out.size() + 1);
        return 0;
    }
    const uint16_t piece_room = room > 5 ? uint16_t(room - 5) : 1;
    bool first = true;
    uint16_t pos = 0;
    while (pos < length) {
        const uint8_t c = uint8_t(text[pos]);
        if (special_char(c)) {
            MACWORD(c, 0);
            MACSTAT(first ? 293 : 292);
            first = false;
            ++pos;
            continue;
        }
        uint16_t run = 0;
        while (pos + run < length && run < piece_room && !special_char(uint8_t(text[pos + run]))) ++run;
        if (pos + run == length && run < piece_room) {
            std::memcpy(output, text + pos, run);
            output[run] = 0;
            return 1;
        }
        MACTEXTN(text + pos, run, 0);
        MACSTAT(first ? 180 : 181);
        first = false;
        pos = uint16_t(pos + run);
    }
    return 1;
}

uint16_t MACPROPSET(const char* path, uintptr_t property, const DMLVALUE* value) {
    bool ok = false;
    const std::string name = name_of(property, &ok);
    if (!ok) return 41;
    const std::string object = path ? path : "";
    if (value->type == DML_TEXT) {
        const uint16_t room = uint16_t(object.size() < 200 ? 210 - object.size() : 10);
        std::vector<char> literal(size_t(room) + 1u, 0);
        const uint16_t split = MACSTRINGLITERAL(value->v.str.len, room, value->v.str.text, literal.data());
        if (split) MACDECLARELOCAL(2);
        MACTEXT(object.c_str(), 0);
        MACTEXT(name.c_str(), 1);
        if (!split || literal[0]) {
            MACTEXT(literal.data(), 2);
            MACSTAT(split ? 291 : 265);
        } else {
            MACSTAT(294);
        }
        return 0;
    }
    MACTEXT(object.c_str(), 0);
    MACTEXT(name.c_str(), 1);
    MACTEXT(FORMATVALUETEXT(value, value->type), 2);
    MACSTAT(261);
    return 0;
}

uint16_t MACADDOBJECT(const char* variable, const char* collection, const char* name, const char* class_name) {
    MACTEXT(variable ? variable : "", 0);
    MACTEXT(collection ? collection : "", 1);
    MACTEXT(name ? name : "", 2);
    MACTEXT(class_name ? class_name : "", 3);
    MACSTAT(280);
    return 0;
}

uint16_t MACDIMOBJECT(const char* name, const char* class_name) {
    MACTEXT(name, 0);
    MACTEXT(class_name, 1);
    MACSTAT(260);
    return 0;
}

uint16_t MACADDARG(const DMLVALUE* value) {
    if (!value) {
        g_rec.arguments.clear();
        g_rec.have_arguments = false;
        return 0;
    }
    std::string piece;
    if (value->type == DML_TEXT) {
        piece = "\"" + std::string(value->v.str.text, value->v.str.len) + "\"";
    } else {
        piece = FORMATVALUETEXT(value, value->type);
    }
    if (g_rec.arguments.size() + piece.size() + 1 > kArgumentRoom) return 33;
    g_rec.arguments += piece;
    g_rec.arguments += ',';
    g_rec.have_arguments = true;
    return 0;
}

uint16_t MACMETHODCALL(uintptr_t object, uintptr_t method) {
    bool ok_object = false, ok_method = false;
    const std::string o = name_of(object, &ok_object);
    const std::string m = name_of(method, &ok_method);
    if (!ok_object || !ok_method) return 41;
    std::string list = g_rec.arguments;
    if (!list.empty()) list.pop_back();
    MACADDARG(nullptr);
    MACTEXT(o.c_str(), 0);
    MACTEXT(m.c_str(), 1);
    MACTEXT(list.c_str(), 2);
    MACSTAT(262);
    return 0;
}

}  // extern "C"
