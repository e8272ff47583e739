// Writing programs to their files (crunched, protected or text form), the
// SAVE and PROTECT statements, the question before a changed program or
// text is discarded, and closing programs.
#include <cstring>
#include <string>

#include "editors/namedfile.h"
#include "editors/programfile.h"
#include "editors/text/editor.h"
#include "editors/text/textfile.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/cruncher.h"
#include "qx/msgnum.h"
#include "qx/reqdlg.h"
#include "qx/resources.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "qxplat/user.h"

using namespace qx::host;
using namespace qx::editors;

namespace {


constexpr uint16_t kCancelled = 11 | ERR_SILENT;  // 1035
constexpr uint16_t kProgramModified = 0x08;       // the Messages option "Program Modified", off when set
constexpr uint16_t kTextModified = 0x04;          // the Messages option "Text File Modified", off when set

// One line in the text form: its uncrunched text in UTF-8. A line the text
// form cannot carry (over 255 characters, or holding control bytes) is
// refused, so that no file is written that would not read back.
std::string text_form(const PROGRAMLINE* line, const char* path, uint32_t number) {
    char text[4096];
    uint16_t length = sizeof text;
    uint16_t e = qx_uncrunch(line->text, text, &length, nullptr, nullptr);
    // The blank that a crunched line starts with when it is not indented is
    // not typed.
    const char* start = line->text[0] == ' ' && text[0] == ' ' ? text + 1 : text;
    const size_t n = std::strlen(start);
    if (!e && n > kProgramLineMax) e = qx::msg::kFileDataInWrongFormat;
    for (size_t i = 0; !e && i < n; ++i)
        if (static_cast<uint8_t>(start[i]) < 0x20) e = qx::msg::kFileContainsNonTextCharacters;
    if (e) {
        char where[96];
        file_line_text(path, number, where, sizeof where);
        raise_error_text(where, e);
    }
    return qxplat::oem_to_utf8(std::string_view(start, n));
}

void write_program(PROGRAMRECORD* program, bool protect, bool text, const char* path) {
    if (!text) emit_line(protect ? "QXPP" : (program->file_flags & PRGF_SECONDKIND) ? "FDP" : "QXP");
    uint32_t number = 0;
    for (PROGRAMLINE* l = program_first_line(program); l; l = reinterpret_cast<PROGRAMLINE*>(l->link.next)) {
        ++number;
        if (text) {
            emit_line(text_form(l, path, number).c_str());
        } else if (protect) {
            std::string scrambled(l->text);
            PRGSCRAMBLELINE(1, scrambled.data());
            emit_line(scrambled.c_str());
        } else {
            emit_line(l->text);
        }
    }
}

// The name and extension of a path for a question.
std::string short_name(const char* path) {
    char name[16] = {};
    if (!path || !path[0] || PATHSPLIT(path, nullptr, name, nullptr, nullptr)) return std::string();
    return name;
}

// Runs a save with the name given as the statement argument it reads.
template <typename Save>
void save_by_name(const char* name, Save&& save) {
    static std::string argument;
    argument = std::string("\"") + name + "\"";
    ReadingText name_argument(argument.c_str());
    save();
}

}  // namespace

namespace qx::editors {

void save_current_program() {
    PROGRAMRECORD* program = current_program();
    const uint16_t protect = (program->flags & PRG_PROTECTED) ? 1 : 0;
    PRGSAVEFILE(program, protect, no_more_clauses() ? PSK_OWNNAME : PSK_STATEMENT, 1);
}

}  // namespace qx::editors

uint16_t TESTCOMMAKEYWORD(uint16_t token) {
    if (!take_comma()) return 0;
    return accept_keyword(static_cast<uint8_t>(token)) ? token : 0;
}

void PRGSAVEFILE(PROGRAMRECORD* program, uint16_t protect, uint16_t kind, uint16_t redisplay) {
    char name[kMaxText + 1];
    if (kind == PSK_OWNNAME) {
        if (!program->file.path[0]) raise_error(qx::msg::kNoFileNameGiven);
        std::strcpy(name, program->file.path);
    } else {
        const uint16_t length = read_text_clause(74);
        if (length == 0) raise_error(qx::msg::kNoFileNameGiven);
        std::memcpy(name, shared_text(), length + 1u);
    }
    bool text = (program->flags & PRG_FILEKIND) != 0;
    if (kind == PSK_STATEMENT && TESTCOMMAKEYWORD(TK_TEXT)) text = true;
    if (kind == PSK_TEXT) text = true;
    if (kind == PSK_PROTECTED) protect = 1;
    if (protect) text = false;
    char path[sizeof NAMEDFILELOCK::path];
    if (uint16_t err = program_file_name(name, (program->file_flags & PRGF_RUNONLY) != 0, path, sizeof path))
        raise_error_text(name, err);

    // A protected copy is written through a record of its own: the program
    // keeps its name and lock. Under the program's own name it checks the
    // stamp without taking the lock a second time.
    const bool own = program->file.path[0] && STRCOMPAREI(program->file.path, path) == 0;
    NAMEDFILELOCK copy{};
    if (kind == PSK_PROTECTED && own) {
        copy = program->file;
        copy.flags = static_cast<uint8_t>((copy.flags & ~NFL_HELD) | NFL_NOLOCKWANTED);
    }
    NAMEDFILELOCK* record = kind == PSK_PROTECTED ? &copy : &program->file;
    save_named_file(record, path, [&] { write_program(program, protect != 0, text, path); });

    if (text && kind != PSK_PROTECTED) program->flags |= PRG_FILEKIND;
    else if (!text) program->flags &= static_cast<uint8_t>(~PRG_FILEKIND);
    // The file on disk is now the protected copy, not the program's source.
    if (kind == PSK_PROTECTED && own) program->file.flags |= NFL_CHANGED;
    // The editor showing the program takes its new name into its title.
    if (redisplay) TXUPDATEWINDOW(&program->lines, &program->file, 0);
}

void STMTPROTECT(void) { PRGSAVEFILE(current_program(), 1, PSK_STATEMENT, 1); }

void TXASKSAVECHANGES(const char* name, uint16_t title_id, uint16_t kind, PROGRAMRECORD* program) {
    std::string question = qx::load_oem_string(kind ? 20124 : 20123) + ": ";
    const std::string shown = short_name(name);
    question += shown.empty() ? qx::load_oem_string(20533) : shown;
    const bool running = program_running() != 0;
    const uint16_t answer = show_message_box(reinterpret_cast<uintptr_t>(question.c_str()), 0,
                                       running ? MBS_YESNO : MBS_YESNOCANCEL);
    if (answer == 0 && !running) raise_error(kCancelled);
    if (answer != 1) return;  // No
    std::string target = name ? name : "";
    if (target.empty()) {
        // Untitled: the Save As dialog of its kind.
        char chosen[128] = {};
        const std::string title = qx::load_oem_string(kind ? title_id : 20151);
        AUTODLGREQUEST request{};
        request.owner = HWNDFRAME;
        request.prompt = reinterpret_cast<QXTEXT>(title.c_str());
        request.text = chosen;
        request.max_len = 78;
        request.flags_a = ADA_FILENAME | ADA_DEFEXT;
        request.options = uint8_t((ADO_COMMON & ~ADO_OPEN) | ADO_OVERWRITE);  // the Save dialog
        char extension[] = ".QXT";
        if (!kind) std::strcpy(extension, ".QXP");
        request.check_text = extension;
        std::strcpy(request.pattern, kind ? "*.QXT" : "*.QXP");
        if (AUTODIALOG(&request) != 1 || !chosen[0]) raise_error(kCancelled);
        target = chosen;
        if (kind && target.find('.') == std::string::npos) target += ".QXT";
    }
    if (kind) {
        save_by_name(target.c_str(), [] { TXSAVEFILE(); });
    } else {
        save_by_name(target.c_str(), [&] {
            PRGSAVEFILE(program, (program->flags & PRG_PROTECTED) ? 1 : 0, PSK_STATEMENT, 1);
        });
    }
}

void PRGCLOSEPROGRAMS(uint16_t kind, PROGRAMRECORD* program) {
    auto close_one = [](PROGRAMRECORD* p) {
        if ((p->file.flags & NFL_CHANGED) && !(MESSAGEOPTIONS & kProgramModified))
            TXASKSAVECHANGES(p->file.path, 20151, 0, p);
        discard_program(p);
    };
    if (kind == 1) {
        close_one(program);
        return;
    }
    LISTHEAD* list = open_programs();
    // Closing the last program keeps it, emptied: the loop ends when only the
    // given one (kind 3) or an empty untitled one (kind 2) is left.
    for (uint32_t guard = list->count + 1; guard; --guard) {
        auto* first = reinterpret_cast<PROGRAMRECORD*>(list->first);
        PROGRAMRECORD* victim = first == program && kind == 3 ? reinterpret_cast<PROGRAMRECORD*>(list->last) : first;
        if (!victim || (kind == 3 && victim == program)) break;
        if (list->count == 1 && (victim->flags & PRG_UNTITLED) && victim->lines.count < 3) break;
        close_one(victim);
    }
}

namespace qx::editors {

void ask_save_before_closing() {
    LISTHEAD* list = open_programs();
    for (LISTNODE* n = list ? list->first : nullptr; n; n = n->next) {
        auto* p = reinterpret_cast<PROGRAMRECORD*>(n);
        if ((p->file.flags & NFL_CHANGED) && !(p->flags & PRG_RECORDER) && !(MESSAGEOPTIONS & kProgramModified))
            TXASKSAVECHANGES(p->file.path, 20151, 0, p);
    }
    TEXTBUFFER* tb = text_buffer();
    if ((tb->file.flags & NFL_CHANGED) && !(MESSAGEOPTIONS & kTextModified))
        TXASKSAVECHANGES(tb->file.path, 20107, 1, nullptr);
}

}  // namespace qx::editors

void PRGRESETRUN(uint16_t redisplay) {
    (void)redisplay;
    if (current_program())
        continue_run_at(current_program(), reinterpret_cast<PROGRAMLINE*>(current_program()->lines.first));
    else
        clear_statement();
    reset_run(0);
}
