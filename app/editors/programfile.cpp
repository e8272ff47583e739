// Loading program files into open programs (the read path).
#include "editors/programfile.h"

#include <cstring>

#include "interp/channels.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/programs.h"
#include "interp/services.h"
#include "qx/cruncher.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"

namespace qx::interp {

uint16_t program_file_name(const char* text, bool run_only, char* out, size_t size) {
    const size_t n = std::strlen(text);
    if (n > 4 && STRCOMPAREI(text + n - 4, ".QXR") == 0) run_only = true;
    char full[qx::dos::kPathMax + 16];
    if (n >= sizeof full) return 14;
    std::memcpy(full, text, n + 1);
    if (uint16_t err = PATHMAKEFULL(full, 0)) return err;
    const size_t length = std::strlen(full);
    if (length + 5 > size) return 14;
    std::memcpy(out, full, length);
    std::memcpy(out + length, run_only ? ".QXR" : ".QXP", 5);
    return 0;
}

}  // namespace qx::interp

using namespace qx::interp;

namespace {

// Reads the body of the open input file into the program's lines; errors are
// raised, the lines read so far stay.
void read_body(PROGRAMRECORD* program) {
    char line[kProgramLineMax + 1];
    uint16_t got = INPUTREADTO(line, sizeof line);
    if (got == 0) return;
    bool crunched = false;
    if (std::strcmp(line, "QXPP") == 0) {
        RAISEERROR(67);  // protected programs are read by the program editor's part
    } else if (std::strcmp(line, "FDP") == 0) {
        program->file_flags |= PRGF_SECONDKIND;
        crunched = true;
    } else if (std::strcmp(line, "QXP") == 0) {
        crunched = true;
    } else {
        program->flags |= PRG_FILEKIND;
    }
    if (crunched) got = INPUTREADTO(line, sizeof line);
    char crunch_buffer[2 * kProgramLineMax + 2];
    while (got != 0) {
        const char* text = line;
        if (!crunched) {
            CBCRUNCH(line, crunch_buffer, 1);
            text = crunch_buffer;
        }
        if (!insert_program_line(program, nullptr, text, -1)) RAISEERROR(88);
        got = INPUTREADTO(line, sizeof line);
    }
}

}  // namespace

uint16_t PRGREADFILE(PROGRAMRECORD* program, const char* path, uint16_t keep_name, uint16_t run_only,
                     uint16_t keep_editor) {
    (void)keep_editor;
    if (!keep_name) {
        std::memset(&program->file, 0, sizeof program->file);
        std::strncpy(program->file.path, path, sizeof program->file.path - 1);
        if (run_only) program->file_flags |= PRGF_RUNONLY;
    }
    uint16_t result = catch_errors(TRAP_CALLBACK, [&] { read_body(program); });
    if (result) result = REPORTERROR(REPORT_SHOW, result);
    if (ensure_empty_last_line(program) && !result) result = 88;
    program->flags |= PRG_REMEASURE;
    return result & 0xFF;
}

void PRGLOADFILE(uint16_t flags) {
    RunState& r = g_run;
    const uint16_t length = EVALSTRARG(74);
    if (length == 0) RAISEERROR(40);
    char name[kMaxText + 1];
    std::memcpy(name, g_text_buffer, length + 1u);
    char path[qx::dos::kPathMax + 16];
    if (uint16_t err = program_file_name(name, false, path, sizeof path)) RAISEERRORTEXT(name, err);

    PROGRAMRECORD* kept = nullptr;
    PROGRAMRECORD* program = nullptr;
    bool append = false;
    if (*r.pointer == ',' && r.pointer[1] == '\xFF' && static_cast<uint8_t>(r.pointer[2]) == TK_APPEND) {
        r.pointer += 3;
        append = true;
        program = r.program;
        if (program->lines.key_index) {
            SORTARRFREE(program->lines.key_index);
            program->lines.key_index = nullptr;
        }
    } else if (DOSTESTFILE(path) == 0) {
        if ((flags & PLF_KEEP) || (!(flags & PLF_NONEW) && TESTKEYWORD(TK_NEW))) {
            kept = r.program;
        } else if (!(r.program->flags & PRG_RECORDER)) {
            CLOSEPROGRAM(r.program);
        }
        program = GETPROGRAM((flags & PLF_SERIES) ? GP_NEWQUIET : GP_NEW, nullptr, 0);
        clear_program_lines(program);
        program->file_flags = 0;
        program->flags &= static_cast<uint8_t>(~(PRG_FILEKIND | PRG_UNTITLED));
    }
    OPENINPUTFILE(path);
    if (!program) {  // nothing to read into: the open above has raised
        CLOSEINPUTFILE();
        RAISEERRORTEXT(path, 15);
    }
    const size_t n = std::strlen(path);
    const bool run_only = n > 4 && STRCOMPAREI(path + n - 4, ".QXR") == 0;
    PRGREADFILE(program, path, append ? 1 : 0, run_only ? 1 : 0, (flags & PLF_KEEPEDITOR) ? 1 : 0);
    CLOSEINPUTFILE();

    if (!r.program_running && !(r.chain_flags & RF2_CHAIN)) {
        r.program = program;
        r.line = reinterpret_cast<PROGRAMLINE*>(program->lines.last);
        r.pointer = "";
    } else if (kept) {
        GETPROGRAM(GP_GIVEN, kept, 0);
    } else {
        r.program = program;
        r.pointer = "";
        STMTRUN();
    }
}
