// Open programs: the list of program records, the current program, and the
// lines of each program (a head sentinel line first).
#include "interp/programs.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "editors/editors.h"
#include "interp/dbghistory.h"
#include "interp/interp.h"
#include "qx/namedfile.h"
#include "qx/resources.h"
#include "qxplat/user.h"
#include "qx/util_dos.h"
#include "qx/util_sortarray.h"
#include "qx/util_string.h"
#include "interp/shellport.h"

namespace qx::interp {

// Open program records in a list; CLOSEPROGRAM never deletes the last record but makes it an empty
// untitled program again, so the list is not left empty once INITPROGRAMS has run.
LISTHEAD g_programs{};

namespace {

// Sub-heap for the program records and their line lists; INITPROGRAMS creates it only once.
SUBHEAP g_program_heap = 0;
// Open-program count at which new_program warns; it rises by 8 each time it is reached, so
// warnings come at 8, 16, 24 and so on until reset_program_warning.
uint32_t g_warning_threshold = 8;

// Empties the program down to its head sentinel line, creating that sentinel as an empty line when
// the list has none, then clears the file, caret and scroll fields. The top line becomes the
// sentinel. It returns kInsufficientMemory when the sentinel cannot be inserted.
uint16_t init_record(PROGRAMRECORD* program, uint8_t flags) {
    clear_program_lines(program);
    if (!program->lines.first && !insert_program_line(program, nullptr, "", 0)) return qx::msg::kInsufficientMemory;
    std::memset(&program->file, 0, sizeof program->file);
    program->top_line = reinterpret_cast<PROGRAMLINE*>(program->lines.first);
    program->caret_column = 0;
    program->caret_line = 0;
    program->scroll_column = 0;
    program->scroll_line = 0;
    program->flags = flags;
    return 0;
}

// The list node is taken as the start of the record, as the memsets past sizeof(LISTNODE) in
// new_program and INITPROGRAMS also assume.
PROGRAMRECORD* as_program(LISTNODE* node) { return reinterpret_cast<PROGRAMRECORD*>(node); }

// Linear search that lets GETPROGRAM and CLOSEPROGRAM ignore pointers that are not open programs.
bool in_list(PROGRAMRECORD* program) {
    for (LISTNODE* n = g_programs.first; n; n = n->next)
        if (as_program(n) == program) return true;
    return false;
}

// The previous or next program that is not hidden, wrapping around.
PROGRAMRECORD* step(PROGRAMRECORD* from, bool forward) {
    // At most count steps, wrapping at either end. With A, hidden B and C, stepping forward from A
    // gives C, and from C wraps to A. If every record is hidden, the loop ends and from is
    // returned.
    LISTNODE* n = &from->link;
    for (uint32_t i = 0; i < g_programs.count; ++i) {
        n = forward ? n->next : n->prev;
        if (!n) n = forward ? g_programs.first : g_programs.last;
        if (!(as_program(n)->flags & PRG_HIDDEN)) return as_program(n);
    }
    return from;
}

PROGRAMRECORD* new_program(uint16_t kind, uint8_t flags) {
    // Plain GP_NEW and GP_NEWQUIET reuse an untitled program holding at most one line after its
    // sentinel, re-initialised with the new flags. GP_NEWFRESH and hidden programs always get a
    // new record.
    if ((kind == GP_NEW || kind == GP_NEWQUIET) && !(flags & PRG_HIDDEN)) {
        for (LISTNODE* n = g_programs.first; n; n = n->next) {
            PROGRAMRECORD* p = as_program(n);
            if ((p->flags & PRG_UNTITLED) && p->lines.count < 2) {
                if (init_record(p, flags)) RAISEERROR(qx::msg::kInsufficientMemory);
                return p;
            }
        }
    }
    if (g_programs.count >= kMaxOpenPrograms) RAISEERROR(qx::msg::kTooManyOpenPrograms);
    // The threshold rises even when no box is shown (during a run or a quiet creation), so that
    // level's warning is skipped.
    if (g_programs.count == g_warning_threshold) {
        if (!g_run.program_running && kind != GP_NEWQUIET) {
            const std::string format = qx::load_oem_string(20158);
            char text[96];
            std::snprintf(text, sizeof text, format.c_str(), static_cast<unsigned>(g_programs.count));
            shell().message_box(20157, reinterpret_cast<uintptr_t>(text), qxplat::MB_ICONEXCLAMATION);
        }
        g_warning_threshold += 8;
    }
    LISTNODE* node = nullptr;
    // Appended at the end, with everything after the node zeroed before its line list is set up.
    if (LISTADDNODE(&g_programs, nullptr, g_programs.last, &node)) RAISEERROR(qx::msg::kInsufficientMemory);
    PROGRAMRECORD* p = as_program(node);
    std::memset(reinterpret_cast<char*>(p) + sizeof(LISTNODE), 0, sizeof *p - sizeof(LISTNODE));
    // On failure the half-made record is unlinked before raising, so the list never holds it.
    if (LISTINIT(&p->lines, static_cast<uint16_t>(sizeof(LISTNODE)), 0, g_program_heap) || init_record(p, flags)) {
        LISTDELETE(&g_programs, node);
        RAISEERROR(qx::msg::kInsufficientMemory);
    }
    return p;
}

}  // namespace


void reset_program_warning() { g_warning_threshold = 8; }

PROGRAMLINE* insert_program_line(PROGRAMRECORD* program, PROGRAMLINE* after, const char* text, int32_t length) {
    // A length of -1 means up to the NUL. Texts over 0x7FFF bytes get null, so the length fits the
    // int16_t the insert takes.
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    if (n > 0x7FFF) return nullptr;
    LISTNODE* where = after ? &after->link : program->lines.last;
    return reinterpret_cast<PROGRAMLINE*>(
        shell().insert_name_node(&program->lines, where, text, static_cast<int16_t>(n)));
}

PROGRAMLINE* first_program_line(PROGRAMRECORD* program) {
    LISTNODE* head = program->lines.first;
    // Skips the head sentinel; null only when the program has no lines at all.
    return head ? reinterpret_cast<PROGRAMLINE*>(head->next) : nullptr;
}

// Deletes every line after the head sentinel and keeps the sentinel. The history is reset first
// because it refers to lines.
void clear_program_lines(PROGRAMRECORD* program) {
    HISTORYRESET();  // the history names lines of the programs
    if (program->lines.key_index) {
        SORTARRFREE(program->lines.key_index);
        program->lines.key_index = nullptr;
    }
    LISTNODE* head = program->lines.first;
    if (!head) return;
    while (head->next) LISTDELETE(&program->lines, head->next);
}

uint16_t ensure_empty_last_line(PROGRAMRECORD* program) {
    auto* last = reinterpret_cast<PROGRAMLINE*>(program->lines.last);
    // The head sentinel never counts as the last line, so a program holding only its sentinel gets
    // an empty line appended.
    if (last && last != reinterpret_cast<PROGRAMLINE*>(program->lines.first) && last->text[0] == 0) return 0;
    return insert_program_line(program, nullptr, "", 0) ? 0 : qx::msg::kInsufficientMemory;
}

}  // namespace qx::interp

using namespace qx::interp;

uint16_t INITPROGRAMS(void) {
    // Each step is skipped when it is already done, so repeated calls keep the existing programs
    // and only point the run back at the first one's sentinel line.
    if (!g_program_heap && SUBHEAPCREATE(&g_program_heap, 8000, 0)) return qx::msg::kInsufficientMemory;
    if (g_programs.node_size == 0 &&
        LISTINIT(&g_programs, static_cast<uint16_t>(sizeof(PROGRAMRECORD)), 0, g_program_heap))
        return qx::msg::kInsufficientMemory;
    if (!g_programs.first) {
        LISTNODE* node = nullptr;
        if (LISTADDNODE(&g_programs, nullptr, nullptr, &node)) return qx::msg::kInsufficientMemory;
        PROGRAMRECORD* p = reinterpret_cast<PROGRAMRECORD*>(node);
        std::memset(reinterpret_cast<char*>(p) + sizeof(LISTNODE), 0, sizeof *p - sizeof(LISTNODE));
        if (LISTINIT(&p->lines, static_cast<uint16_t>(sizeof(LISTNODE)), 0, g_program_heap)) return qx::msg::kInsufficientMemory;
        if (!insert_program_line(p, nullptr, "", 0)) return qx::msg::kInsufficientMemory;
        p->top_line = reinterpret_cast<PROGRAMLINE*>(p->lines.first);
        p->flags = PRG_UNTITLED;
    }
    g_run.program = reinterpret_cast<PROGRAMRECORD*>(g_programs.first);
    g_run.line = reinterpret_cast<PROGRAMLINE*>(g_run.program->lines.first);
    g_run.pointer = "";
    return 0;
}

PROGRAMRECORD* GETPROGRAM(uint16_t kind, PROGRAMRECORD* program, uint8_t flags) {
    PROGRAMRECORD* current = g_run.program;
    // The current program's edit position is saved before any switch.
    if (current) SAVEPROGEDITPOS(current);
    PROGRAMRECORD* result = current;
    switch (kind) {
    case GP_NEW:
    case GP_NEWFRESH:
    case GP_NEWQUIET: result = new_program(kind, flags); break;
    case GP_PREVIOUS: result = current ? step(current, false) : nullptr; break;
    case GP_NEXT: result = current ? step(current, true) : nullptr; break;
    case GP_GIVEN:
        // A pointer that is not an open program leaves the current program in place, or gives null
        // without switching when PRG_HIDDEN is asked.
        if (program && in_list(program)) result = program;
        else if (flags & PRG_HIDDEN) return nullptr;
        break;
    default: break;
    }
    if (result && result != current && qx::editors::editor_has_block()) qx::editors::editor_forget_block();
    if (result) g_run.program = result;
    return result;
}

PROGRAMRECORD* FINDOPENPROGRAM(const char* name) {
    char full[qx::dos::kPathMax + 16];
    // Names too long for the buffer, or that cannot be made full, give null. Untitled programs,
    // with an empty path, never match.
    if (!name || std::strlen(name) >= sizeof full) return nullptr;
    std::strcpy(full, name);
    if (PATHMAKEFULL(full, 1)) return nullptr;
    for (LISTNODE* n = g_programs.first; n; n = n->next) {
        PROGRAMRECORD* p = reinterpret_cast<PROGRAMRECORD*>(n);
        if (p->file.path[0] && STRCOMPAREI(p->file.path, full) == 0) return p;
    }
    return nullptr;
}

PROGRAMRECORD* CLOSEPROGRAM(PROGRAMRECORD* program) {
    RunState& r = g_run;
    // Not an open program: nothing changes and the current program is returned.
    if (!program || !in_list(program)) return r.program;
    const bool was_current = r.program == program;
    qx::editors::forget_program(program);
    if (r.handler_program == program) {
        r.handler_program = nullptr;
        r.handler_line = nullptr;
        r.handler_state = 0;
    }
    UNLOCKNAMEDFILE(&program->file);
    // The untitled mark passes to the next record, or to the first when closing the last one.
    if ((program->flags & PRG_UNTITLED) && g_programs.count > 1) {
        LISTNODE* heir = program->link.next ? program->link.next : g_programs.first;
        as_program(heir)->flags |= PRG_UNTITLED;
    }
    // The current program moves to the next visible one before the lines are cleared.
    if (was_current) GETPROGRAM(GP_NEXT, nullptr, 0);
    clear_program_lines(program);
    // The only program is kept as an empty untitled one rather than deleted.
    if (g_programs.count == 1) {
        init_record(program, PRG_UNTITLED);
        program->file_flags = 0;
        r.program = program;
    } else {
        // If stepping found no other visible program, the current one becomes the next record in
        // the list.
        if (r.program == program) r.program = as_program(program->link.next ? program->link.next : g_programs.first);
        LISTDELETE(&program->lines, nullptr);
        LISTDELETE(&g_programs, &program->link);
    }
    if (was_current) {
        // The run line becomes the new current program's head sentinel.
        r.line = reinterpret_cast<PROGRAMLINE*>(r.program->lines.first);
        r.pointer = "";
    }
    return r.program;
}
