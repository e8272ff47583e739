// The statement recorder and the statements of objects: templates filled
// with operands and inserted as crunched lines into the recording program.
#include "interp/recorder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "interp/convert.h"
#include "interp/interp.h"
#include "interp/seams.h"
#include "interp/programs.h"
#include "interp/services.h"
#include "objects/objects.h"
#include "qx/crunched.h"
#include "qx/cruncher.h"
#include "qx/errortext.h"
#include "qx/fileengine.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"
#include "qx/namedfile.h"
#include "qx/resources.h"
#include "qx/util_string.h"

namespace qx::interp {

namespace {

// An argument of the statement being assembled, kept until MACSTAT takes it; slot is the number a
// template placeholder such as <S2> names, and only the member matching kind is read.
struct Operand {
    uint16_t kind = 0;  // DML_TEXT, DML_FLOAT, DML_INTEGER or DML_LONG
    std::string text;
    double real = 0;
    int32_t number = 0;
    uint8_t slot = 0;
    bool literal = false;  // a text already written as the inside of a literal
};

// Flags of an entry.
enum : uint8_t {
    // Set once emit has written the entry, so emitting the same entry again does nothing.
    EF_EMITTED = 0x01,
    EF_INLINE = 0x02,  // an inline remark
    EF_OWNLINE = 0x04, // the remark on a line of its own
    EF_NOREMARK = 0x08,
    EF_WRAP = 0x10,    // may be split over continuation lines
};

// The statement being assembled: the MAC* calls add operands and MACSTAT copies MACSOURCE and
// CURCOMMAND into source and command before emitting. insert_position is the n passed to
// line_before_last, so by default a new line goes in with two lines still after it.
struct Entry {
    uint16_t insert_position = 2;
    uint8_t flags = 0;
    uint8_t source = 0;
    uint16_t command = 0;
    std::string remark;
    std::vector<Operand> operands;
};

// Template n is the string resource kTemplateBase + n; emit cuts it to 256 characters before
// filling it.
constexpr uint16_t kTemplateBase = 25000;
// "Warning: Statement may not play back correctly"
constexpr uint16_t kPlaybackWarning = 26201;
// A line of 242 characters or more is not inserted but counted in lost.
constexpr size_t kLongestLine = 242;
// Room for the MACADDARG list, each argument's trailing comma included.
constexpr size_t kArgumentRoom = 255;
// A statement followed by ":REM " is padded with blanks to this column before the remark text.
constexpr size_t kRemarkColumn = 56;
// The longest statement that still gets an inline remark; also the number of blanks put before a
// source remark written on a line of its own.
constexpr size_t kLongestInline = 52;
// A statement of this length or more gets its remark on a REM line of its own.
constexpr size_t kRemarkLineFrom = 57;
// Wrapping starts only above 128 characters, and each piece cut off holds at most 127.
constexpr size_t kWrapAbove = 128;
constexpr size_t kWrapWidth = 127;

// The state of the one recording; reset_recorder replaces it whole, so each field goes back to
// these defaults when a recording starts.
struct Recorder {
    bool recording = false;
    PROGRAMRECORD* program = nullptr;
    Entry current;
    // Level 0 to 10 (MACSETINDENT ignores more); level L puts 2L+1 blanks before a filled
    // template.
    uint16_t indent = 0;
    // Bits 1 and 2 of MACDECLARELOCAL already written, so each declaration goes in once per
    // recording.
    uint8_t declared = 0;
    // Lines that were too long or could not be inserted, reported by MACLOSTLINES.
    uint16_t lost = 0;
    PROGRAMLINE* procedure_line = nullptr;  // the line of the last SUB recorded
    // Formatted arguments, each followed by a comma, collected by MACADDARG and used up by
    // MACMETHODCALL.
    std::string arguments;
    bool have_arguments = false;
    // The source and command of the last statement emitted.
    bool have_previous = false;
    // Used to choose the remark: a repeated source gives blanks for its prefix, a repeated source
    // and command gives no source remark.
    uint8_t previous_source = 0;
    uint16_t previous_command = 0;
    uint32_t emitted = 0;  // statements emitted since recording started
    // Set by note_command_line and cleared when record_command_line writes it.
    std::string command_line;  // the last typed command line
};
Recorder g_rec;

// The first operand with the slot, so when a slot is given twice the earlier one wins; null when
// there is none.
const Operand* operand_of(const Entry& e, unsigned slot) {
    for (const Operand& o : e.operands)
        if (o.slot == slot) return &o;
    return nullptr;
}

// The end of a conditional section that starts at from (after "<?n"): the
// matching '>' with nested placeholders counted; npos when there is none.
size_t section_end(const std::string& t, size_t from) {
    // Every '<' raises the depth, so for "<?1 A<S2>B>" scanned from after "<?1" the '>' of <S2> is
    // passed over and the last '>' is returned.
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

// Numbers are written in decimal; real is not read here, so a DML_FLOAT is written only through
// the D placeholder.
std::string operand_text(const Operand& o) {
    if (o.kind == DML_TEXT) return o.text;
    return std::to_string(o.number);
}

bool special_char(uint8_t c);

// A text as a literal: a character that cannot stand between quotes is
// written as "+CHR$(n)+".
std::string quoted(const std::string& text) {
    // For a"b the result is "a"+CHR$(34)+"b"; blanks, letters, digits and punctuation stay between
    // the quotes.
    std::string out = "\"";
    for (char ch : text) {
        const uint8_t c = uint8_t(ch);
        if (special_char(c)) {
            out += "\"+CHR$(" + std::to_string(c) + ")+\"";
        } else {
            out += ch;
        }
    }
    out += '"';
    return out;
}

// Fills a template with the entry's operands.
std::string fill(std::string t, const Entry& e, uint16_t indent) {
    // A placeholder is '<', a letter and one or two digits: C and T write the operand as it is, S
    // as a quoted literal, W a signed word, L a long, D a float. <?n ...> keeps its section when
    // operand n is set and <!n ...> when it is not. A backquote is dropped wherever it stands,
    // which is how a kept section's closing '>' disappears.
    std::string out;
    // Indent 2, for example, gives five leading blanks.
    if (indent) out.assign(2u * indent + 1u, ' ');
    size_t i = 0;
    while (i < t.size()) {
        const char c = t[i];
        if (c == '`') {
            ++i;
            continue;
        }
        // A '<' without at least a letter and one more character after it is plain text.
        if (c != '<' || i + 2 >= t.size()) {
            out += c;
            ++i;
            continue;
        }
        const char letter = t[i + 1];
        size_t p = i + 2;
        unsigned slot = 0;
        int digits = 0;
        // At most two digits are read, so slots run from 0 to 99.
        while (p < t.size() && digits < 2 && t[p] >= '0' && t[p] <= '9') {
            slot = slot * 10 + unsigned(t[p] - '0');
            ++p;
            ++digits;
        }
        // With no digit the '<' is copied and scanning goes on at the letter.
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
            // Set means the low byte of the text's length or of the number is nonzero, so a
            // 256-character text or the number 256 counts as not set.
            const uint32_t value = o->kind == DML_TEXT ? uint32_t(o->text.size()) : uint32_t(o->number);
            const bool set = (value & 0xFF) != 0;
            // A kept section has its closing '>' turned into a backquote and is scanned on from
            // its start, so placeholders inside it are filled; a dropped one is skipped past its
            // '>'.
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
        case 'C':  // program text, written as it is
        case 'S':
        case 'T':
            if (o->kind != DML_TEXT && o->kind != DML_INTEGER && o->kind != DML_LONG) return stop();
            // An operand marked literal already has CHR$ pieces for its special characters, so it
            // only gets the outer quotes.
            if (letter == 'S' && o->literal) out += '"' + o->text + '"';
            else out += letter == 'S' ? quoted(operand_text(*o)) : operand_text(*o);
            break;
        case 'W':
            // A word is a signed integer of the language (-1 is True).
            if (o->kind != DML_INTEGER) return stop();
            // Cast to 16 bits signed: a stored 65535 is written as -1.
            out += std::to_string(static_cast<int16_t>(o->number));
            break;
        case 'L':
            if (o->kind != DML_LONG) return stop();
            out += std::to_string(o->number);
            break;
        case 'D': {
            // A literal of the language: '.' whatever the decimal separator.
            if (o->kind != DML_FLOAT) return stop();
            DMLVALUE v{};
            v.type = DML_FLOAT;
            v.v.real = o->real;
            // The formatted number may carry blanks; they are trimmed from both ends.
            std::string number = FORMATVALUETEXT(&v, DML_FLOAT);
            while (!number.empty() && number.front() == ' ') number.erase(number.begin());
            while (!number.empty() && number.back() == ' ') number.pop_back();
            out += number;
            break;
        }
        default: return stop();
        }
        i = p + 1;
    }
    return out;
}

// n = 0 gives the last line and n = 1 the one before it; walking back stops at the program's first
// line, the empty head MACSTARTPROGRAM puts in, so nothing is ever placed before that head.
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
    // The length is checked before crunching: a text of 242 characters or more is dropped and
    // counted.
    if (text.size() >= kLongestLine) {
        ++g_rec.lost;
        return nullptr;
    }
    PROGRAMLINE* line = nullptr;
    if (text.empty()) {
        line = insert_program_line(g_rec.program, after, "", 0);
    } else {
        // The crunch buffer is twice the text plus two bytes; the length inserted is read back
        // from the crunched text with DMLSTRLEN.
        std::vector<char> out(text.size() * 2 + 2, 0);
        CBCRUNCH(text.c_str(), out.data(), 1);
        line = insert_program_line(g_rec.program, after, out.data(), int32_t(DMLSTRLEN(out.data())));
    }
    if (!line) ++g_rec.lost;
    else g_rec.program->flags |= PRG_REMEASURE;
    return line;
}

// The remark built from an entry's source: kind 3 writes the source's
// prefix, kind 2 as many blanks, then the name of the action.
std::string source_remark(const Entry& e, int kind) {
    // Sources run from 1 to 7; 0 or above 7 gives no remark. The prefix is string resource 26000 +
    // source - 1, and kind 2 puts blanks of the same width in its place so remarks of a repeated
    // source line up under the first.
    if (e.source == 0 || e.source > 7) return {};
    std::string prefix = qx::load_oem_string(uint16_t(26000 + e.source - 1));
    std::string out = kind == 3 ? prefix : std::string(prefix.size(), ' ');
    switch (e.source) {
    case 1:
    // The action's name is resource command + 17000, up to its first comma.
    case 4: {
        std::string name = qx::load_oem_string(uint16_t(e.command + 17000));
        if (size_t comma = name.find(','); comma != std::string::npos) name.erase(comma);
        out += name;
        break;
    }
    case 2: out += qx::load_oem_string(uint16_t(e.command + 26010)); break;
    case 3: {
        // The command is a key: only a letter or digit code up to 255 is written, in single
        // quotes; any other code drops the whole remark.
        const uint8_t c = uint8_t(e.command);
        if (e.command > 0xFF || !(NATCLASSTABLE[c] & (CHARCLASS_UPPER | CHARCLASS_LOWER | CHARCLASS_DIGIT))) return {};
        out += '\'';
        out += char(c);
        out += '\'';
        break;
    }
    case 5: out += qx::load_oem_string(uint16_t(e.command + 26100)); break;
    case 6: out += qx::load_oem_string(uint16_t(e.command + 26150)); break;
    default: break;
    }
    return out;
}

// Cuts a long statement into lines of at most kWrapWidth characters, each
// ending after its last comma outside quotes, or before its last word.
std::vector<std::string> split_statement(const std::string& text, uint16_t indent) {
    // The loop test is 128 for the first piece and 127 after, while each cut falls within the
    // first 127 characters. Later pieces start with the same indent blanks, and blanks after a cut
    // are dropped.
    std::vector<std::string> lines;
    const std::string lead = indent ? std::string(2u * indent + 1u, ' ') : std::string();
    std::string rest = text;
    bool first = true;
    while (rest.size() > (first ? kWrapAbove : kWrapWidth)) {
        const size_t width = kWrapWidth;
        size_t cut = std::string::npos, blank = std::string::npos;
        bool quote = false;
        for (size_t i = 0; i < width && i < rest.size(); ++i) {
            if (rest[i] == '"') quote = !quote;
            else if (!quote && rest[i] == ',') cut = i + 1;
            else if (!quote && rest[i] == ' ' && i > lead.size()) blank = i;
        }
        if (cut == std::string::npos) cut = blank;
        // With no comma or blank outside quotes the piece is cut hard at 127.
        if (cut == std::string::npos || cut == 0) cut = width;
        lines.push_back(rest.substr(0, cut));
        size_t next = cut;
        while (next < rest.size() && rest[next] == ' ') ++next;
        rest = lead + rest.substr(next);
        first = false;
    }
    lines.push_back(rest);
    return lines;
}

// kind chooses the source remark: 3 the full prefix, 2 blanks for the prefix when the previous
// statement came from the same source, 0 none when source and command both repeat. n = 0 gives an
// empty line.
void emit(Entry& e, uint16_t n) {
    if (e.flags & EF_EMITTED) return;
    int kind = 3;
    if (g_rec.have_previous && g_rec.previous_source == e.source)
        kind = g_rec.previous_command == e.command ? 0 : 2;
    std::string text;
    if (n) text = fill(qx::load_oem_string(uint16_t(kTemplateBase + n)).substr(0, 256), e, g_rec.indent);
    const auto insert = [&](const std::string& line) {
        // All lines of one entry go to the same distance before the program's end, so a REM line,
        // the pieces of a wrapped statement and the statement keep their order.
        return insert_text(line, line_before_last(g_rec.program, e.insert_position));
    };
    // A REM line of its own comes first when the entry asks for it or the statement is too long
    // for an inline remark; the entry's own remark is used when shorter than 76, else the source
    // remark shifted right by 52 blanks. kind then becomes 0 so no second source remark follows
    // inline.
    if (MACREMARKS && ((e.flags & EF_OWNLINE) || text.size() >= kRemarkLineFrom)) {
        std::string remark;
        if (!e.remark.empty() && e.remark.size() < 76) remark = e.remark;
        else if (kind != 0) {
            const std::string built = source_remark(e, kind);
            if (!built.empty()) remark = std::string(kLongestInline, ' ') + built;
        }
        if (!remark.empty()) insert("REM " + remark);
        kind = 0;
    }
    PROGRAMLINE* line = nullptr;
    // Inline only for statements of 2 to 52 characters, and only when there is a source remark to
    // give or the entry asked for an inline remark.
    const bool inline_remark = MACREMARKS && text.size() >= 2 && text.size() <= kLongestInline &&
                               !(e.flags & (EF_OWNLINE | EF_NOREMARK)) &&
                               ((kind != 0 && e.source != 0) || (e.flags & EF_INLINE));
    std::string remark;
    if (inline_remark) remark = (e.flags & EF_INLINE) && !e.remark.empty() ? e.remark : source_remark(e, kind);
    if (!remark.empty()) {
        std::string with = text + ":REM ";
        std::string crunched;
        // Crunching and uncrunching the statement with its ":REM " gives the text as the program
        // will list it, so the padding to column 56 is measured on that text.
        if (qx::crunch_line(with, false, &crunched)) with = qx::uncrunch_line(crunched);
        if (with.size() < kRemarkColumn) with.append(kRemarkColumn - with.size(), ' ');
        line = insert(with + remark);
    } else if ((e.flags & EF_WRAP) && text.size() > kWrapAbove) {
        for (const std::string& piece : split_statement(text, g_rec.indent)) line = insert(piece);
    } else {
        line = insert(text);
    }
    // A line from template 16 is remembered as the procedure line, after which MACDECLARELOCAL
    // puts its declarations.
    if (line && n == 16) g_rec.procedure_line = line;
    // The previous-statement record is updated even when no line could be inserted.
    e.flags = uint8_t(e.flags | EF_EMITTED);
    g_rec.have_previous = true;
    g_rec.previous_source = e.source;
    g_rec.previous_command = e.command;
    ++g_rec.emitted;
}

// A value of 0x10000 or more is taken as a pointer to a name; a smaller one is a string resource
// id, cut at its first comma, and an empty resource sets *ok false.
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

// The quote is always special and the blank never; any other character is special unless
// NATCLASSTABLE classes it as a letter, digit or punctuation.
bool special_char(uint8_t c) {
    if (c == '"') return true;
    if (c == ' ') return false;
    return !(NATCLASSTABLE[c] & (CHARCLASS_UPPER | CHARCLASS_LOWER | CHARCLASS_DIGIT | CHARCLASS_PUNCT));
}

}  // namespace

// Also clears g_recorder_on, the flag read outside this file.
void reset_recorder() {
    g_rec = Recorder{};
    g_recorder_on = false;
}

}  // namespace qx::interp

using namespace qx::interp;

extern "C" {

// MACSOURCE and CURCOMMAND are read when MACSTAT completes a statement; MACREMARKS nonzero turns
// remarks on.
uint8_t MACSOURCE = 0;
uint8_t MACREMARKS = 1;
uint16_t CURCOMMAND = 0;

// kind, copy and flags are not used. The path must fit the lock's path field. On any failure the
// new program is closed, the previous one made current again and null returned.
PROGRAMRECORD* MACSTARTPROGRAM(const char* file, uint16_t kind, const void* copy, uint16_t flags) {
    (void)kind;
    (void)copy;
    (void)flags;
    if (!file || std::strlen(file) >= sizeof NAMEDFILELOCK::path) return nullptr;
    PROGRAMRECORD* previous = g_run.program;
    PROGRAMRECORD* program = GETPROGRAM(GP_NEWFRESH, nullptr, PRG_HIDDEN);
    program->flags = static_cast<uint8_t>((program->flags & ~PRG_UNTITLED) | PRG_RECORDER | PRG_HIDDEN);
    clear_program_lines(program);
    // This single empty line is the head that line_before_last never walks past.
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
    // reset_recorder clears g_recorder_on, so it is set again below.
    reset_recorder();
    CURCOMMAND = 0;
    MACSOURCE = 0;
    g_rec.recording = true;
    g_recorder_on = true;
    g_rec.program = program;
    return program;
}

// A null program stops whatever is recording, while a stop for another program is ignored; the
// entry being assembled is thrown away.
void MACSTOP(PROGRAMRECORD* program) {
    if (!g_rec.recording || (program && program != g_rec.program)) return;
    MACEMITPENDING();
    if (g_rec.program) g_rec.program->flags &= static_cast<uint8_t>(~PRG_RECORDER);
    g_rec.recording = false;
    g_recorder_on = false;
    g_rec.program = nullptr;
    g_rec.current = Entry{};
}

PROGRAMRECORD* MACRECORDING(PROGRAMRECORD* program) {
    if (!g_rec.recording || (program && program != g_rec.program)) return nullptr;
    return g_rec.program;
}

// A null text records an empty operand. Operands pile up in the current entry until MACSTAT takes
// them.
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

// Stored unsigned in number; the W placeholder writes it back signed.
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

// The current entry is taken and replaced before the running check, so operands given while a
// program runs are dropped instead of joining the next statement typed; nothing is emitted during
// a run.
void MACSTAT(uint16_t n) {
    if (!g_rec.recording) return;
    Entry entry = std::move(g_rec.current);
    g_rec.current = Entry{};
    if (g_run.program_running) return;
    entry.source = MACSOURCE;
    entry.command = CURCOMMAND;
    emit(entry, n);
}

void MACSTATWRAP(uint16_t n) {
    g_rec.current.flags = uint8_t(g_rec.current.flags | EF_WRAP);
    MACSTAT(n);
}

// Flag 8 (EF_NOREMARK) leaves the remark text as it was; with another flag a given text replaces
// it.
void MACREMARK(const char* text, uint8_t flags) {
    if (!g_rec.recording) return;
    g_rec.current.flags = static_cast<uint8_t>(g_rec.current.flags | flags);
    if (flags != 8 && text) g_rec.current.remark = text;
}

// Holds only for the entry being assembled; the next entry starts again at 2.
void MACSETINSERTPOS(uint16_t n) { g_rec.current.insert_position = n; }

// A level above 10 is ignored and the previous level stays.
void MACSETINDENT(uint16_t level) {
    if (level <= 10) g_rec.indent = level;
}

// The line count less the head; 0 when not recording or the program has no lines.
uint32_t MACCURRENTLINE(void) {
    return g_rec.recording && g_rec.program->lines.count ? g_rec.program->lines.count - 1 : 0;
}

void MACEMITPENDING(void) {
    // Statements are emitted as they are completed: nothing waits.
}

// Only bits 1 and 2, each once per recording. The declaration (template 132 for bit 1, 183 for bit
// 2) is filled with indent 1 and no operands, goes after the last SUB line recorded or after the
// head, and gets an empty line after it.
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

// Returns 0 when the whole text fits in room as the inside of an open quote; 13 is the longest
// CHR$ piece, as in "+CHR$(255)+". Example: ab"c becomes ab"+CHR$(34)+"c. Otherwise it returns 1
// after recording statements that build the text piece by piece, and leaves in output the last run
// of ordinary characters when that run fits, else an empty text.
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
    // A run of ordinary characters holds at most room - 5 characters, and 1 when room is 5 or
    // less.
    const uint16_t piece_room = room > 5 ? uint16_t(room - 5) : 1;
    bool first = true;
    uint16_t pos = 0;
    while (pos < length) {
        const uint8_t c = uint8_t(text[pos]);
        if (special_char(c)) {
            MACWORD(c, 0);
            // Each special character is a statement of its own with its code; the first piece uses
            // a starting template (293, or 180 for a run) and later pieces an adding one (292, or
            // 181).
            MACSTAT(first ? 293 : 292);
            first = false;
            ++pos;
            continue;
        }
        uint16_t run = 0;
        while (pos + run < length && run < piece_room && !special_char(uint8_t(text[pos + run]))) ++run;
        // The final run is not emitted but handed back for the caller's own statement.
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

// For a text the literal is built first, because MACSTRINGLITERAL may record statements itself and
// those must go out before this statement's operands are queued. room is 210 less the path's
// length, for example 160 for a 50-character path, and 10 for paths of 200 or more.
uint16_t MACPROPSET(const char* path, uintptr_t property, const DMLVALUE* value) {
    bool ok = false;
    const std::string name = name_of(property, &ok);
    if (!ok) return qx::msg::kInvalidParameter;
    const std::string object = path ? path : "";
    if (value->type == DML_TEXT) {
        const uint16_t room = uint16_t(object.size() < 200 ? 210 - object.size() : 10);
        std::vector<char> literal(size_t(room) + 1u, 0);
        const uint16_t split = MACSTRINGLITERAL(value->v.str.len, room, value->v.str.text, literal.data());
        if (split) MACDECLARELOCAL(2);
        MACTEXT(object.c_str(), 0);
        MACTEXT(name.c_str(), 1);
        // After a split an empty output means the text ended in a special character already
        // recorded, so template 294 is used with no literal.
        if (!split || literal[0]) {
            MACTEXT(literal.data(), 2);
            // Written between quotes as it is: its quotes are already pieces.
            if (g_rec.recording) g_rec.current.operands.back().literal = true;
            MACSTAT(split ? 291 : 265);
        } else {
            MACSTAT(294);
        }
        return 0;
    }
    // A value of any other type is formatted by its own type and goes into template 261.
    MACTEXT(object.c_str(), 0);
    MACTEXT(name.c_str(), 1);
    MACTEXT(FORMATVALUETEXT(value, value->type), 2);
    MACSTAT(261);
    return 0;
}

// Null texts become empty operands; slots 0 to 3 fill template 280.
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

// A null value clears the list. A text is quoted with CHR$ pieces, other values are formatted; an
// argument that would take the list past 255 with its comma is refused and the list stays as it
// was.
uint16_t MACADDARG(const DMLVALUE* value) {
    if (!value) {
        g_rec.arguments.clear();
        g_rec.have_arguments = false;
        return 0;
    }
    std::string piece;
    if (value->type == DML_TEXT) {
        piece = quoted(std::string(value->v.str.text, value->v.str.len));
    } else {
        piece = FORMATVALUETEXT(value, value->type);
    }
    if (g_rec.arguments.size() + piece.size() + 1 > kArgumentRoom) return qx::msg::kStringTooLong;
    g_rec.arguments += piece;
    g_rec.arguments += ',';
    g_rec.have_arguments = true;
    return 0;
}

// The arguments lose their trailing comma and the list is cleared before the call is recorded, so
// the next call starts empty; a bad name returns before that and the list is kept.
uint16_t MACMETHODCALL(uintptr_t object, uintptr_t method) {
    bool ok_object = false, ok_method = false;
    const std::string o = name_of(object, &ok_object);
    const std::string m = name_of(method, &ok_method);
    if (!ok_object || !ok_method) return qx::msg::kInvalidParameter;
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

namespace qx::interp {

// Only typed lines are kept: nothing is stored while a program runs.
void note_command_line(const char* text) {
    if (g_rec.recording && !g_run.program_running) g_rec.command_line = text ? text : "";
}

bool g_recorder_on = false;

const void* recorder_line_position() {
    if (!g_rec.recording) return nullptr;
    // Moves with every statement emitted.
    return reinterpret_cast<const char*>(&g_rec) + 1 + g_rec.emitted;
}

// A typed line ending inside a text gets its closing quote, and a warning
// on a line of its own before it: the statement recorded is not the one
// typed.
void record_command_line() {
    // The stored line is used up, so it is written at most once; leading blanks are removed and a
    // blank line records nothing. Example: PRINT "abc has one quote, so PRINT "abc" is recorded
    // below the warning REM.
    if (!g_rec.recording || g_run.program_running || g_rec.command_line.empty()) return;
    std::string text = g_rec.command_line;
    g_rec.command_line.clear();
    size_t start = text.find_first_not_of(' ');
    if (start == std::string::npos) return;
    text.erase(0, start);
    const bool warn = std::count(text.begin(), text.end(), '"') % 2 != 0;
    if (warn) {
        text += '"';
        // The warning and the line both go before the last two lines, so the warning stays above
        // the statement.
        insert_text("REM " + qx::load_oem_string(kPlaybackWarning), line_before_last(g_rec.program, 2));
    }
    insert_text(text, line_before_last(g_rec.program, 2));
    ++g_rec.emitted;
}

// Like record_command_line but for a text given directly, with no quote check.
void record_statement_text(const char* text) {
    if (!g_rec.recording || g_run.program_running || !text) return;
    std::string line = text;
    const size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) return;
    line.erase(0, start);
    insert_text(line, line_before_last(g_rec.program, 2));
    ++g_rec.emitted;
}

// True when a recording ended or an error was raised while ending it; that error is trapped here
// and not passed on.
bool stop_recording() {
    bool recorded = false;
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { recorded = MACENDMACRO(); });
    return recorded || e != 0;
}

}  // namespace qx::interp

extern "C" {

// The name is the path's last part without its extension, so C:\MACROS\SALES.MAC gives SALES; it
// must have 1 to 8 characters, start with a letter or underscore, go on with letters, digits or
// underscores, and not crunch to a token. On refusal name is empty and the error text holds the
// base name; name needs room for 9 bytes.
uint16_t MACMACRONAME(const char* path, char* name) {
    name[0] = 0;
    std::string base = path ? path : "";
    if (size_t cut = base.find_last_of("\\/:"); cut != std::string::npos) base.erase(0, cut + 1);
    if (size_t dot = base.find('.'); dot != std::string::npos) base.erase(dot);
    const auto letter = [](uint8_t c) { return (NATCLASSTABLE[c] & (CHARCLASS_UPPER | CHARCLASS_LOWER)) != 0; };
    const auto digit = [](uint8_t c) { return (NATCLASSTABLE[c] & CHARCLASS_DIGIT) != 0; };
    bool ok = !base.empty() && base.size() <= 8 && (letter(uint8_t(base[0])) || base[0] == '_');
    for (size_t i = 1; ok && i < base.size(); ++i) {
        const uint8_t c = uint8_t(base[i]);
        ok = letter(c) || digit(c) || c == '_';
    }
    if (ok) {
        std::string crunched;
        qx::crunch_line(base, false, &crunched);
        if (!crunched.empty() && qx::token_at(crunched.c_str())) ok = false;
    }
    if (!ok) {
        QXSETERRORTEXT(base.c_str(), 0);
        return qx::msg::kInvalidMacroName;
    }
    std::memcpy(name, base.c_str(), base.size() + 1);
    return 0;
}

// Makes the macro program visible and current, then records its frame with source 0
// (MACSTARTPROGRAM reset MACSOURCE), so these lines carry no source remark. Each frame statement
// is placed with one line after it instead of the default two.
PROGRAMRECORD* MACBEGINMACRO(const char* file, const char* name) {
    PROGRAMRECORD* program = MACSTARTPROGRAM(file, MSP_MACRO, nullptr, 0);
    if (!program) return nullptr;
    program->flags &= static_cast<uint8_t>(~PRG_HIDDEN);
    GETPROGRAM(GP_GIVEN, program, 0);
    const auto frame = [](uint16_t n, const char* operand) {
        MACSETINSERTPOS(1);
        if (operand) MACTEXT(operand, 0);
        MACSTAT(n);
    };
    frame(16, "main");
    frame(23, name);
    frame(17, nullptr);
    frame(24, nullptr);
    // The macro's procedure, stamped with the date and time of recording.
    int32_t today = 0, now = 0;
    FILEGETDATE(&today);
    FILEGETTIME(&now);
    DMLVALUE date{};
    date.type = DML_DATE;
    date.v.i32 = today;
    std::string stamp = FORMATVALUETEXT(&date, DML_DATE);
    const int32_t seconds = now / 1000;
    char clock[16];
    std::snprintf(clock, sizeof clock, " %02d:%02d:%02d", int(seconds / 3600 % 24), int(seconds / 60 % 60),
                  int(seconds % 60));
    stamp += clock;
    // Flag 2 is EF_INLINE: the stamp becomes the inline remark of the next statement.
    MACREMARK(stamp.c_str(), 2);
    frame(16, name);
    uint16_t drive = 0;
    DOSGETDRIVE(&drive);
    char dir[80] = {};
    if (DOSGETCURDIR(0, dir)) dir[0] = 0;
    // Drive 0 is A, so drive 2 with directory WORK gives C:\WORK; when the directory cannot be
    // read this gives C:\.
    const std::string directory = std::string(1, char('A' + drive)) + ":\\" + dir;
    // Flag 8 keeps the directory statement free of any remark.
    MACREMARK(nullptr, 8);
    frame(175, directory.c_str());
    frame(17, nullptr);
    return program;
}

// An empty line goes in with one line after it. Only a macro (not hidden) is saved, and only with
// more than two lines; true whenever a recording was ended.
bool MACENDMACRO(void) {
    if (!g_rec.recording) return false;
    PROGRAMRECORD* program = g_rec.program;
    const bool macro = !(program->flags & PRG_HIDDEN);
    insert_text("", line_before_last(program, 1));
    program->flags &= static_cast<uint8_t>(~PRG_RECORDER);
    MACSTOP(program);
    if (macro && program->lines.count > 2) PRGSAVEFILE(program, 0, PSK_OWNNAME, 1);
    return true;
}

// Shows the line before the last in the editor; nothing when no editor window is open or only the
// head is there.
void MACSHOWRECORDING(void) {
    if (!g_rec.recording || !g_rec.program || !qx::editors::editor_window()) return;
    PROGRAMRECORD* program = g_rec.program;
    auto* before_last = reinterpret_cast<LISTNODE*>(line_before_last(program, 1));
    if (before_last == program->lines.first) return;  // no line but the head
    qx::editors::show_program_line(program, reinterpret_cast<PROGRAMLINE*>(before_last));
}

// program_running is cleared while the code is generated so that MACSTAT and the record functions,
// which skip everything during a run, record it; it is restored on return and on an exception,
// which is thrown on.
uint16_t OBJWRITECODE(const char* parameter, qx::objects::core::OBJECT* object) {
    const uint16_t running = g_run.program_running;
    g_run.program_running = 0;
    uint16_t result = 0;
    try {
        result = qx::objects::generate_code(object, parameter);
    } catch (...) {
        g_run.program_running = running;
        throw;
    }
    g_run.program_running = running;
    return result;
}

// A position counted from 0; -1 when the node is not in the list or the list is null.
int32_t LISTINDEXOF(const LISTHEAD* list, const LISTNODE* node) {
    int32_t i = 0;
    for (const LISTNODE* n = list ? list->first : nullptr; n; n = n->next, ++i)
        if (n == node) return i;
    return -1;
}

// Each node's name is the NUL-terminated text right after the node. Names are joined with commas
// and the first name that would take the result past maximum ends it: AB, CD, EF with maximum 5
// give AB,CD. buffer needs maximum + 1 bytes.
char* JOINNAMELIST(const LISTHEAD* list, char* buffer, uint16_t maximum) {
    std::string out;
    for (const LISTNODE* n = list ? list->first : nullptr; n; n = n->next) {
        const char* name = reinterpret_cast<const char*>(n + 1);
        const size_t add = std::strlen(name) + (out.empty() ? 0 : 1);
        if (out.size() + add > maximum) break;
        if (!out.empty()) out += ',';
        out += name;
    }
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return buffer;
}

}  // extern "C"
