// Reading program files into open programs: loading (LOAD, CHAIN, RUN and
// the start road), reading a body, inserting a file, and the display lengths
// of program lines. The format is described in programfile.h.
#include "editors/programfile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "editors/namedfile.h"
#include "editors/text/textbuf.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/output.h"
#include "qx/appstate.h"
#include "qx/cruncher.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qx/util_dos.h"
#include "qx/util_sortarray.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"

namespace qx::editors {

void file_line_text(const char* path, uint32_t line, char* out, size_t size) {
    char name[qx::dos::kNameMax + 4] = {};
    if (PATHSPLIT(path, nullptr, name, nullptr, nullptr) || !name[0]) {
        std::strncpy(name, path, sizeof name - 1);
    }
    const std::string format = qx::load_oem_string(20125);
    std::snprintf(out, size, format.c_str(), name, static_cast<unsigned long>(line));
}

}  // namespace qx::editors

namespace qx::editors {

uint16_t program_file_name(const char* text, bool run_only, char* out, size_t size) {
    const size_t n = std::strlen(text);
    if (n > 4 && STRCOMPAREI(text + n - 4, ".QXR") == 0) run_only = true;
    char full[sizeof NAMEDFILELOCK::path + 1];
    if (n >= sizeof full) return msg::kNameTooLong;
    std::memcpy(full, text, n + 1);
    if (uint16_t err = PATHMAKEFULL(full, 0)) return err;
    const size_t length = std::strlen(full);
    if (length + 5 > size || length + 5 > sizeof NAMEDFILELOCK::path) return msg::kNameTooLong;
    std::memcpy(out, full, length);
    std::memcpy(out + length, run_only ? ".QXR" : ".QXP", 5);
    return 0;
}

}  // namespace qx::editors

using namespace qx::host;
using namespace qx::editors;

namespace {

constexpr uint16_t kNotText = 66;
constexpr uint16_t kWrongFormat = 67;
// The UTF-8 bytes of a text line that can still give 255 characters.
constexpr size_t kRawLineMax = 4 * kProgramLineMax + 64;

// The open input file being read as a program file.
struct ProgramReader {
    BUFFILE* in;
    const char* path;
    uint32_t line = 0;  // the line of the file last read

    [[noreturn]] void fail(uint16_t code, const std::string& why = std::string()) const {
        char text[96];
        file_line_text(path, line, text, sizeof text);
        raise_error_text(why.empty() ? text : (std::string(text) + ": " + why).c_str(), code);
    }

    // The next line's bytes up to its LF; false at the end of the file.
    bool raw_line(std::string* out) {
        out->clear();
        bool any = false;
        for (int b = qx::buf::get_byte(in); b >= 0; b = qx::buf::get_byte(in)) {
            if (!any) ++line;
            any = true;
            if (b == '\n') return true;
            if (out->size() >= kRawLineMax) fail(kWrongFormat);
            out->push_back(static_cast<char>(b));
        }
        return any;
    }

    // The next line of a crunched body (the line reader's rules); false at the end.
    bool crunched_line(char* out) {
        ++line;
        uint16_t length = 0;
        const uint16_t err = BUFREADLINE(in, out, kProgramLineMax + 1, &length);
        if (err == 0xFFFE) fail(kNotText);
        if (err) fail(kWrongFormat);
        return length != 0;
    }

    // A line of the text form in the OEM set with its tabs expanded.
    void text_line(const std::string& raw, char* out) const {
        bool exact = true;
        const std::string oem = qxplat::utf8_to_oem(raw, &exact);
        // A character the code page lacks is named, with the setting that holds it.
        if (!exact) fail(kNotText, qxplat::unconvertible_text(qxplat::unconvertible_character(raw)));
        size_t n = 0;
        for (const char ch : oem) {
            const auto c = static_cast<uint8_t>(ch);
            if (c == '\r' || c == '\f' || c == 0x1A) continue;
            if (c == '\t') {
                do {
                    if (n >= kProgramLineMax) fail(kWrongFormat);
                    out[n++] = ' ';
                } while (n % 8);
                continue;
            }
            if (c < 0x20) fail(kNotText);
            if (n >= kProgramLineMax) fail(kWrongFormat);
            out[n++] = static_cast<char>(c);
        }
        out[n] = 0;
    }
};

void store_line(PROGRAMRECORD* program, const char* text) {
    if (!add_program_line(program, nullptr, text, -1)) raise_error(qx::msg::kInsufficientMemory);
}

// A line of the text form crunched; an empty line stays empty, as the
// empty last line of every program is.
const char* crunch_text_line(const char* line, char* out) {
    if (!line[0]) return "";
    CBCRUNCH(line, out, 1);
    return out;
}

bool strip_bom(std::string* raw) {
    if (raw->compare(0, 3, "\xEF\xBB\xBF") != 0) return false;
    raw->erase(0, 3);
    return true;
}

// The magic of a first line: 1 "QXP", 2 "FDP", 3 "QXPP", 0 none.
int magic_of(std::string raw) {
    while (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (raw == "QXP") return 1;
    if (raw == "FDP") return 2;
    if (raw == "QXPP") return 3;
    return 0;
}

// Reads the body of the open input file into the program's lines. Errors
// are raised; the lines read so far stay.
void read_body(PROGRAMRECORD* program, ProgramReader& reader) {
    std::string raw;
    if (!reader.raw_line(&raw)) return;
    const int magic = magic_of(raw);
    if (magic) {
        if (magic == 2) program->file_flags |= PRGF_SECONDKIND;
        if (magic == 3) program->flags |= PRG_PROTECTED;
        char line[kProgramLineMax + 1];
        while (reader.crunched_line(line)) {
            if (magic == 3) PRGSCRAMBLELINE(0, line);
            store_line(program, line);
        }
        return;
    }
    program->flags |= PRG_FILEKIND;
    strip_bom(&raw);
    char line[kProgramLineMax + 1];
    char crunched[2 * kProgramLineMax + 2];
    do {
        reader.text_line(raw, line);
        store_line(program, crunch_text_line(line, crunched));
    } while (reader.raw_line(&raw));
}

// The name at the program pointer made the full name of a program file.
void name_program_file(char* path, size_t size) {
    const uint16_t length = read_text_clause(74);
    if (length == 0) raise_error(qx::msg::kNoFileNameGiven);
    char name[kMaxText + 1];
    std::memcpy(name, shared_text(), length + 1u);
    if (uint16_t err = program_file_name(name, false, path, size)) raise_error_text(name, err);
}

}  // namespace

uint16_t PRGREADFILE(PROGRAMRECORD* program, const char* path, uint16_t keep_name, uint16_t run_only,
                     uint16_t keep_editor) {
    // The program editor is not there yet: a protected program never shows in it.
    (void)keep_editor;
    if (!keep_name) {
        UNLOCKNAMEDFILE(&program->file);
        std::memset(&program->file, 0, sizeof program->file);
        std::strncpy(program->file.path, path, sizeof program->file.path - 1);
        GETNAMEDFILESTAMP(&program->file);
        if (run_only) program->file_flags |= PRGF_RUNONLY;
    }
    ProgramReader reader{g_output.channels().in, path};
    uint16_t result = reader.in ? catch_errors(TRAP_CALLBACK, [&] { read_body(program, reader); }) : 0;
    if (result) {
        result = report_error(REPORT_SHOW, result);
        // The program holds part of its file: a save must not write it over the whole.
        if (!keep_name) program->file.flags |= NFL_INCOMPLETE;
    }
    if (end_with_empty_line(program) && !result) result = qx::msg::kInsufficientMemory;
    program->flags |= PRG_REMEASURE;
    return result & 0xFF;
}

void PRGLOADFILE(uint16_t flags) {
    PROGRAMRECORD* kept = nullptr;
    PROGRAMRECORD* program = nullptr;
    try {
        char path[sizeof NAMEDFILELOCK::path];
        name_program_file(path, sizeof path);
        bool append = false;
        if (*program_pointer() == ',' && token_at(program_pointer() + 1) == TK_APPEND) {
            TESTCOMMAKEYWORD(TK_APPEND);
            append = true;
            program = current_program();
            if (program->lines.key_index) {
                SORTARRFREE(program->lines.key_index);
                program->lines.key_index = nullptr;
            }
        } else if (DOSTESTFILE(path) == 0) {
            if ((flags & PLF_KEEP) || (!(flags & PLF_NONEW) && accept_keyword(TK_NEW))) {
                kept = current_program();
            } else if (!(current_program()->flags & PRG_RECORDER)) {
                PRGCLOSEPROGRAMS(1, current_program());
            }
            program = switch_program((flags & PLF_SERIES) ? GP_NEWQUIET : GP_NEW, nullptr, 0);
            empty_program(program);
            program->file_flags = 0;
            program->flags &= static_cast<uint8_t>(~(PRG_FILEKIND | PRG_UNTITLED | PRG_PROTECTED));
        }
        take_input_from_file(path);
        if (!program) {  // the file is there now but was not before: nothing to read into
            end_file_input();
            raise_error_text(path, qx::msg::kCantFindThisFile);
        }
        const size_t n = std::strlen(path);
        const bool run_only = n > 4 && STRCOMPAREI(path + n - 4, ".QXR") == 0;
        const uint16_t e = PRGREADFILE(program, path, append ? 1 : 0, run_only ? 1 : 0,
                                       (flags & PLF_KEEPEDITOR) ? 1 : 0);
        end_file_input();
        if (e) {
            // What was read stays, but it is not run: RUN, CHAIN and the start
            // road end here with the number, already shown.
            if (kept) switch_program(GP_GIVEN, kept, 0);
            continue_run_at(current_program(), reinterpret_cast<PROGRAMLINE*>(current_program()->lines.last));
            raise_error(e | ERR_REPORTED);
        }
    } catch (...) {
        cancel_chain();
        throw;
    }

    if (!program_running() && !(chain_flags() & RF2_CHAIN)) {
        continue_run_at(program, reinterpret_cast<PROGRAMLINE*>(program->lines.last));
    } else if (kept) {
        switch_program(GP_GIVEN, kept, 0);
    } else {
        continue_run_at(program, current_line());
        run_current_program();
    }
}

void PRGINSERTFILE(void) {
    PROGRAMRECORD* program = current_program();
    char path[sizeof NAMEDFILELOCK::path];
    name_program_file(path, sizeof path);
    take_input_from_file(path);
    // The lines go after the caret's line when the caret stands past its first
    // character, else before it; before the last line when the editor shows
    // another buffer.
    EDITVIEW* view = edit_view();
    PROGRAMLINE* after = reinterpret_cast<PROGRAMLINE*>(program->lines.last->prev);
    if (view->buffer == &program->lines && view->current_line) {
        after = view->current_line;
        if (view->caret_column == 0) after = reinterpret_cast<PROGRAMLINE*>(after->link.prev);
    }
    if (!after) after = reinterpret_cast<PROGRAMLINE*>(program->lines.first);
    ProgramReader reader{g_output.channels().in, path};
    bool stopped = false;
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
        std::string raw;
        if (!reader.raw_line(&raw)) return;
        const int magic = magic_of(raw);
        if (magic == 3) return;
        char line[kProgramLineMax + 1];
        char crunched[2 * kProgramLineMax + 2];
        if (!magic) strip_bom(&raw);
        for (bool more = true; more && !stopped;) {
            const char* text = line;
            if (magic) {
                if (!reader.crunched_line(line)) break;
            } else {
                reader.text_line(raw, line);
                text = crunch_text_line(line, crunched);
            }
            PROGRAMLINE* added = add_program_line(program, after, text, -1);
            if (!added) stopped = true;
            else after = added;
            if (!magic) more = reader.raw_line(&raw);
        }
    });
    end_file_input();
    end_with_empty_line(program);
    program->flags |= PRG_REMEASURE;
    if (program->lines.key_index) {
        SORTARRFREE(program->lines.key_index);
        program->lines.key_index = nullptr;
    }
    if (e) raise_error(e);
    if (stopped) raise_error(ERR_SILENT);
}

void PRGMEASURELINES(PROGRAMRECORD* program, PROGRAMLINE* line) {
    auto measure = [](PROGRAMLINE* l) {
        char text[4096];
        uint16_t length = sizeof text;
        qx_uncrunch(l->text, text, &length, nullptr, nullptr);
        l->editor_word = static_cast<uint16_t>(std::strlen(text));
    };
    if (line) {
        measure(line);
        return;
    }
    auto all_lines = [&](PROGRAMRECORD* p) {
        if (!(p->flags & PRG_REMEASURE)) return;
        for (PROGRAMLINE* l = program_first_line(p); l; l = reinterpret_cast<PROGRAMLINE*>(l->link.next)) measure(l);
        p->flags &= static_cast<uint8_t>(~PRG_REMEASURE);
    };
    if (program) {
        all_lines(program);
        return;
    }
    for (LISTNODE* n = open_programs()->first; n; n = n->next) all_lines(reinterpret_cast<PROGRAMRECORD*>(n));
}
