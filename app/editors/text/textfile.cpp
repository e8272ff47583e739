// Loading, inserting, saving and emptying the text buffer; the LOAD TEXT,
// SAVE TEXT and NEW TEXT statements. The formats are in textfile.h.
#include "editors/editors.h"
#include "qx/msgnum.h"
#include "editors/text/textfile.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "editors/namedfile.h"
#include "editors/programfile.h"
#include "editors/text/textbuf.h"
#include "qx/errortext.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "qx/appstate.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/output.h"

using namespace qx::host;
using namespace qx::editors;

namespace {

constexpr uint16_t kLineRoom = 4000;           // bytes of a line as it is read
constexpr uint16_t kTextModified = 0x04;       // the Messages option "Text File Modified", off when set
constexpr uint8_t kRulerCode = 0x1B;
constexpr uint8_t kSoftEnd = 0x04;

}  // namespace

namespace qx::editors {

void STMTLOADTEXT() { TXLOADFILE(0); }

}  // namespace qx::editors


namespace qx::editors {

void STMTSAVETEXT() { TXSAVEFILE(); }

}  // namespace qx::editors


namespace qx::editors {

void STMTNEWTEXT() { TXRESETBUFFER(1); }

}  // namespace qx::editors

namespace {


TEXTRULER* add_ruler(TEXTRULER* after, uint16_t left, uint16_t right) {
    TEXTBUFFER* tb = text_buffer();
    LISTNODE* node = nullptr;
    if (LISTADDNODE(&tb->rulers, nullptr, after ? &after->link : tb->rulers.last, &node)) raise_error(qx::msg::kInsufficientMemory);
    auto* ruler = reinterpret_cast<TEXTRULER*>(node);
    ruler->left = left;
    ruler->right = right;
    return ruler;
}

// The margins of a ruler line: three characters after 0x1B, then the rest.
void parse_ruler(const char* line, uint16_t* left, uint16_t* right) {
    const std::string first(line + 1, strnlen(line + 1, 3));
    const long l = std::strtol(first.c_str(), nullptr, 10);
    const long r = std::strlen(line) > 4 ? std::strtol(line + 4, nullptr, 10) : 0;
    *left = static_cast<uint16_t>(l < 0 ? 0 : l > 255 ? 255 : l);
    *right = static_cast<uint16_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

// The name of a text file from the statement's text argument or the shared
// text buffer, made a full path keeping its extension (".QXT" when it has
// none and default_qxt is set); whether it is formatted.
bool name_text_file(bool from_statement, bool default_qxt, char* path) {
    if (from_statement) {
        const uint16_t length = read_text_clause(74);
        if (length == 0) raise_error(qx::msg::kNoFileNameGiven);
    }
    std::string name(shared_text());
    char ext[8] = {};
    if (PATHSPLIT(name.c_str(), nullptr, nullptr, nullptr, ext)) raise_error_text(name.c_str(), qx::msg::kNameTooLong);
    if (default_qxt && !ext[0]) {
        name += ".QXT";
        std::strcpy(ext, ".QXT");
    }
    if (name.size() >= sizeof NAMEDFILELOCK::path) raise_error_text(name.c_str(), qx::msg::kNameTooLong);
    std::strcpy(path, name.c_str());
    MAKEFULLPATH(path, 1);
    return STRCOMPAREI(ext, ".QXT") == 0;
}

bool append_follows() {
    if (*program_pointer() != ',' || token_at(program_pointer() + 1) != TK_APPEND) return false;
    TESTCOMMAKEYWORD(TK_APPEND);
    return true;
}

// Reads the open input file's lines into the text buffer after a line.
// Rulers: with first_sets the file's first ruler line sets the buffer's
// first ruler; every other one adds a ruler after `ruler` and marks the next
// text line. The line count is kept for a message.
struct TextReader {
    bool formatted;
    bool ansi;
    bool first_sets;
    TEXTRULER* ruler;
    PROGRAMLINE* after;
    uint32_t line = 0;
    bool stopped = false;  // a line could not be stored (insertion: stop silently)

    void run(bool stop_quietly) {
        TEXTBUFFER* tb = text_buffer();
        char buffer[kLineRoom + 1];
        uint16_t carry = 0;
        bool mark = false;
        for (;;) {
            uint16_t flags = 0;
            if (!carry) ++line;  // a carried part goes on with the same line of the file
            const int16_t got = read_input_line(buffer + carry, static_cast<uint16_t>(kLineRoom + 1 - carry),
                                          formatted ? IL_CODED : IL_TEXT, &flags);
            if (got <= 0 && carry == 0) break;
            uint16_t n = static_cast<uint16_t>(carry + (got > 0 ? got - 1 : 0));
            if (got <= 0) flags = TLF_HARDEND;  // what was carried ends the file
            buffer[n] = 0;
            carry = 0;
            if (formatted && static_cast<uint8_t>(buffer[0]) == kRulerCode) {
                uint16_t left = 0, right = 0;
                parse_ruler(buffer, &left, &right);
                if (first_sets) {
                    ruler->left = left;
                    ruler->right = right;
                    first_sets = false;
                } else {
                    ruler = add_ruler(ruler, left, right);
                    mark = true;
                }
                if (got <= 0) break;
                continue;
            }
            first_sets = false;
            uint16_t length = n;
            if (!(flags & TLF_HARDEND) && n >= kLineRoom) {
                // A line that filled the buffer breaks at its last blank
                // before column 3999; the rest begins the next line.
                uint16_t blank = kLineRoom - 2;
                while (blank > 0 && buffer[blank] != ' ') --blank;
                if (blank > 0) {
                    length = blank;
                    carry = static_cast<uint16_t>(n - blank - 1);
                }
            }
            if (ansi) qxplat::AnsiToOemBuff(buffer, buffer, length);
            uint8_t line_flags = static_cast<uint8_t>(flags & 0xFF);
            if (mark) line_flags |= TLF_NEWRULER;
            mark = false;
            PROGRAMLINE* added = insert_text_line(&tb->lines, after, buffer, length, line_flags);
            if (!added) {
                if (stop_quietly) {
                    stopped = true;
                    return;
                }
                raise_error(qx::msg::kInsufficientMemory);
            }
            after = added;
            if (carry) std::memmove(buffer, buffer + length + 1, carry);
            if (got <= 0) break;
        }
    }
};

// Deletes every line of the text buffer but its head sentinel.
void clear_lines() {
    TEXTBUFFER* tb = text_buffer();
    while (tb->lines.first && tb->lines.first->next) delete_line(&tb->lines, first_line(&tb->lines));
}

void reset_view() {
    EDITVIEW* view = edit_view();
    TEXTBUFFER* tb = text_buffer();
    if (view->buffer != &tb->lines) return;
    view->current_line = view->top_line = first_line(&tb->lines);
    view->current_ruler = view->top_ruler = reinterpret_cast<TEXTRULER*>(tb->rulers.first);
    view->top_number = 0;
    view->caret_row = 0;
    view->first_column = 0;
    view->caret_column = view->current_ruler ? view->current_ruler->left : 0;
}

// The text line as it is written to a .QXT file, without its line end.
std::string formatted_line(const PROGRAMLINE* line) {
    std::string out;
    for (uint8_t code = 1; code <= 3; ++code)
        if (line->editor_byte & (TLF_UNDERLINE << (code - 1))) out.push_back(static_cast<char>(code));
    out += line->text;
    if (!(line->editor_byte & TLF_HARDEND)) out.push_back(static_cast<char>(kSoftEnd));
    return out;
}

std::string ruler_line(const TEXTRULER* ruler) {
    std::string left = std::to_string(ruler->left), right = std::to_string(ruler->right);
    left.resize(3, ' ');
    right.resize(3, ' ');
    return std::string(1, static_cast<char>(kRulerCode)) + left + right;
}

void write_text(bool formatted) {
    TEXTBUFFER* tb = text_buffer();
    auto* ruler = reinterpret_cast<TEXTRULER*>(tb->rulers.first);
    bool first = true;
    for (PROGRAMLINE* l = first_line(&tb->lines); l; l = next_line(l)) {
        if (&l->link == tb->lines.last && l->text[0] == 0) break;  // the empty last line
        if (formatted) {
            for (int pass = 0; pass < 2; ++pass) {
                const bool due = pass == 0 ? first : (l->editor_byte & TLF_NEWRULER) != 0;
                if (!due || !ruler) continue;
                emit_line(ruler_line(ruler).c_str());
                if (ruler->link.next) ruler = reinterpret_cast<TEXTRULER*>(ruler->link.next);
            }
            first = false;
            emit_line(formatted_line(l).c_str());
            continue;
        }
        std::string plain;
        for (const char* p = l->text; *p; ++p)
            if (static_cast<uint8_t>(*p) > 8) plain.push_back(*p);
        if (ansi_convert()) qxplat::OemToAnsiBuff(plain.data(), plain.data(), plain.size());
        emit_text(plain.c_str());
        if (l->editor_byte & TLF_HARDEND) emit_new_lines(1);
        else emit_char(' ');
    }
}

// Raises an error of the line reader with the file and line as its text.
[[noreturn]] void raise_at(uint16_t code, const char* path, uint32_t line) {
    if (code == qx::msg::kFileDataInWrongFormat || code == qx::msg::kFileContainsNonTextCharacters) {
        char where[96];
        file_line_text(path, line, where, sizeof where);
        QXSETERRORTEXT(where, 0);
    }
    raise_error(code);
}

}  // namespace

void TXLOADFILE(uint16_t from_menu) {
    char path[sizeof NAMEDFILELOCK::path];
    const bool formatted = name_text_file(from_menu == 0, from_menu == 0, path);
    const bool append = from_menu == 0 && append_follows();
    if (!append && DOSTESTFILE(path) == 0) TXRESETBUFFER(0);
    take_input_from_file(path);
    TEXTBUFFER* tb = text_buffer();
    auto* first_ruler = reinterpret_cast<TEXTRULER*>(tb->rulers.first);
    if (!append) {
        std::strcpy(tb->file.path, path);
        GETNAMEDFILESTAMP(&tb->file);
        tb->file.flags &= static_cast<uint8_t>(~(NFL_INCOMPLETE | NFL_CHANGED));
        if (!formatted) external_margins(&first_ruler->left, &first_ruler->right);
    }
    TextReader reader{formatted, !formatted && ansi_convert(), !append && formatted,
                      append ? reinterpret_cast<TEXTRULER*>(tb->rulers.last) : first_ruler,
                      previous_line(&tb->lines, reinterpret_cast<PROGRAMLINE*>(tb->lines.last))};
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { reader.run(false); });
    end_file_input();
    if (e == qx::msg::kInsufficientMemory) {
        clear_lines();
    } else if (!e) {
        TXWRAP(&tb->lines, first_line(&tb->lines), ruler_width(first_ruler), 2);
    } else if (!append) {
        // The text holds part of its file: a save must not write it over the whole.
        tb->file.flags |= NFL_INCOMPLETE;
    }
    ensure_last_empty_line(&tb->lines);
    tb->wrapped = 1;
    reset_view();
    if (e) raise_at(e, path, reader.line);
}

void TXINSERTFILE(uint16_t from_menu) {
    char path[sizeof NAMEDFILELOCK::path];
    name_text_file(from_menu == 0, from_menu == 0, path);
    take_input_from_file(path);
    TEXTBUFFER* tb = text_buffer();
    EDITVIEW* view = edit_view();
    if (view->buffer != &tb->lines || !view->current_line) {
        view->buffer = &tb->lines;
        view->text_mode = 1;
        view->current_line = first_line(&tb->lines);
        view->current_ruler = ruler_of(view->current_line);
    }
    if (!view->current_ruler) view->current_ruler = ruler_of(view->current_line);
    TXSPLITLINE(1);
    TextReader reader{true, false, false, view->current_ruler, view->current_line};
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { reader.run(true); });
    end_file_input();
    ensure_last_empty_line(&tb->lines);
    if (e) raise_at(e, path, reader.line);
    if (reader.stopped) raise_error(ERR_SILENT);
}

void TXSAVEFILE(void) {
    TEXTBUFFER* tb = text_buffer();
    char path[sizeof NAMEDFILELOCK::path];
    bool formatted = false;
    if (!no_more_clauses()) {
        formatted = name_text_file(true, false, path);
    } else {
        if (!tb->file.path[0]) raise_error(qx::msg::kNoFileNameGiven);
        std::strcpy(path, tb->file.path);
        char ext[8] = {};
        PATHSPLIT(path, nullptr, nullptr, nullptr, ext);
        formatted = STRCOMPAREI(ext, ".QXT") == 0;
    }
    save_named_file(&tb->file, path, [&] { write_text(formatted); });
}

void TXRESETBUFFER(uint16_t redisplay) {
    (void)redisplay;  // the editor window is not there yet
    TEXTBUFFER* tb = text_buffer();
    if ((tb->file.flags & NFL_CHANGED) && !program_running() && !(MESSAGEOPTIONS & kTextModified))
        TXASKSAVECHANGES(tb->file.path, 20107, 1, nullptr);
    clear_lines();
    RELEASENAMEDFILE(&tb->file);
    std::memset(&tb->file, 0, sizeof tb->file);
    while (tb->rulers.first && tb->rulers.first->next) LISTDELETE(&tb->rulers, tb->rulers.last);
    auto* ruler = reinterpret_cast<TEXTRULER*>(tb->rulers.first);
    if (!ruler) ruler = add_ruler(nullptr, 0, 0);
    default_margins(&ruler->left, &ruler->right);
    tb->wrapped = 1;
    if (ensure_last_empty_line(&tb->lines)) raise_error(qx::msg::kInsufficientMemory);
    reset_view();
}

void TXOPENTEXTFILE(const char* name) {
    EDITVIEW* view = edit_view();
    view->buffer = &text_buffer()->lines;
    view->text_mode = 1;
    std::strncpy(shared_text(), name, kMaxText);
    shared_text()[kMaxText] = 0;
    TXLOADFILE(1);
}

namespace qx::editors {

uint16_t load_text_buffer(const char* name) {
    return catch_errors(TRAP_CALLBACK, [name] { TXOPENTEXTFILE(name); });
}

uint32_t text_buffer_lines() {
    const LISTHEAD& lines = text_buffer()->lines;
    return lines.count > 0 ? lines.count - 1 : 0;  // the head sentinel is no line
}

}  // namespace qx::editors
