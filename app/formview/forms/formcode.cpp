// Running the texts of data objects: a button's statements, a formula, a
// validation, each nested in whatever runs now, with the interpreter's
// reading position saved and put back level by level.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "records/records.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/formviewport.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/output.h"
#include "ports/recorder.h"
#include "qx/cruncher.h"
#include "qx/exprcrunch.h"
#include "qx/fe_expr.h"
#include "qx/msgnum.h"

using namespace qx::host;

extern "C" {
// Each run below sets this to 1, and RESTOREEVALSTATE puts back the value that SAVEEVALSTATE kept
// for the level.
uint16_t FORMINENTRY = 0;
}

namespace {

// The state used when the form's object went while a level ran.
EVALSTATE g_fallback{};

// A null reference never counts as gone. The check codes 2 and 3 send RESTOREEVALSTATE to
// g_fallback instead of the instance's stack.
bool replaced_or_gone(void* reference) {
    if (!reference) return false;
    const uint16_t r = qx::formview::g_above.check_reference(static_cast<OBREF*>(reference));
    return r == 2 || r == 3;
}

// A level's private copy of its text, sized from the text.
std::vector<char> private_buffer(uint16_t length) { return std::vector<char>(size_t(length) * 2 + 520, 0); }

// The statements as written: the text of the formula whose code they are,
// else the code turned back into text.
void record_statements(FORMINSTANCE* fi, const char* code, uint16_t length) {
    // The formula is found by pointer identity with its code, not by comparing the bytes, so only
    // code taken straight from a compiled formula matches.
    if (fi && fi->formulas)
        for (LISTNODE* n = fi->formulas->first; n; n = n->next) {
            auto* f = reinterpret_cast<FORMFORMULA*>(n);
            if (f->code == code && f->text) {
                record_object_statements(f->text);
                return;
            }
        }
    // When no formula owns the code, the given length bounds what is turned back into text.
    record_object_statements(qx::uncrunch_line(std::string(code, length)).c_str());
}

}  // namespace

extern "C" {

// The stack grows by doubling from 16 entries, so a push at depth 16 with capacity 16 makes room
// for 32. If the reallocation fails, the old array and the depth stay as they were.
uint16_t SAVEEVALSTATE(FORMINSTANCE* fi, const char* buffer, uint32_t size) {
    if (fi->eval_depth >= fi->eval_capacity) {
        const uint32_t capacity = fi->eval_capacity ? fi->eval_capacity * 2 : 16;
        void* grown = std::realloc(fi->eval_states, capacity * sizeof(EVALSTATE));
        if (!grown) return qx::msg::kInsufficientMemory;
        fi->eval_states = static_cast<EVALSTATE*>(grown);
        fi->eval_capacity = capacity;
    }
    EVALSTATE& s = fi->eval_states[fi->eval_depth++];
    s.in_entry = FORMINENTRY;
    s.position = program_pointer();
    s.buffer = buffer;
    s.buffer_size = size;
    // The copy lets a restore still return somewhere after the form's object was replaced or
    // removed.
    g_fallback = s;
    return 0;
}

// The depth is the one read before the matching save. For a level saved at depth 2, any unrestored
// levels 3 and 4 are dropped, the entry at index 2 is taken, and eval_depth ends at 2.
void RESTOREEVALSTATE(FORMINSTANCE* fi, void* reference, uint32_t depth) {
    EVALSTATE state{};
    if (replaced_or_gone(reference)) {
        state = g_fallback;
    } else {
        if (!fi || fi->eval_depth <= depth) return;
        while (fi->eval_depth > depth + 1) --fi->eval_depth;
        state = fi->eval_states[--fi->eval_depth];
    }
    FORMINENTRY = state.in_entry;
    // The interpreter jumps back only when its reading position has moved.
    if (program_pointer() != state.position) return_to(state.position);
}

namespace {

uint16_t run_statements(FORMINSTANCE* fi, void* reference, const char* text, uint16_t length, uint16_t record,
                        uint16_t mode) {
    // The caller's fallback is kept so that the fallback written by this level's save does not
    // outlive it.
    const EVALSTATE fallback = g_fallback;
    std::vector<char> buffer = private_buffer(length);
    const uint32_t depth = fi->eval_depth;
    if (uint16_t e = SAVEEVALSTATE(fi, buffer.data(), uint32_t(buffer.size()))) return e;
    // The count rises for each active run. It falls only while the object still stands and the
    // count is above zero.
    ++fi->runner_word;
    FORMINENTRY = 1;
    const uint16_t e = run_object_text(text, length, mode, buffer.data(), uint32_t(buffer.size()), nullptr);
    g_fallback = fallback;
    RESTOREEVALSTATE(fi, reference, depth);
    if (!replaced_or_gone(reference) && fi->runner_word) --fi->runner_word;
    // Statements are recorded only after a successful run while a macro is being recorded and no
    // program is running.
    if (record && !e && macro_recording() && !program_running()) record_statements(fi, text, length);
    return e;
}


}  // namespace

uint16_t RUNOBJECTSTATEMENTS(FORMINSTANCE* fi, void* reference, const char* text, uint16_t length, uint16_t record) {
    return run_statements(fi, reference, text, length, record, 0);
}

uint16_t RUNOBJECTCODE(FORMINSTANCE* fi, void* reference, const char* code, uint16_t length, uint16_t record) {
    return run_statements(fi, reference, code, length, record, 2);
}

// Unlike run_statements, this leaves runner_word and g_fallback untouched, and end receives where
// the reading stopped.
uint16_t EVALOBJECTFORMULA(FORMINSTANCE* fi, void* reference, const char* text, uint16_t length, const char** end) {
    std::vector<char> buffer = private_buffer(length);
    const uint32_t depth = fi->eval_depth;
    if (uint16_t e = SAVEEVALSTATE(fi, buffer.data(), uint32_t(buffer.size()))) return e;
    FORMINENTRY = 1;
    const uint16_t e = run_object_text(text, length, 1, buffer.data(), uint32_t(buffer.size()), end);
    RESTOREEVALSTATE(fi, reference, depth);
    return e;
}

uint16_t VALIDATEOBJECTTEXT(FORMINSTANCE* fi, void* reference, const char* text, uint16_t length, FIELDREC* field) {
    // The text is copied with two zero bytes after it, so the validator reads a terminated copy.
    std::vector<char> buffer(size_t(length) + 2, 0);
    std::memcpy(buffer.data(), text, length);
    const uint32_t depth = fi->eval_depth;
    if (uint16_t e = SAVEEVALSTATE(fi, buffer.data(), uint32_t(buffer.size()))) return e;
    FORMINENTRY = 1;
    // When the field refuses the text, the level pushed above stays on the stack.
    const uint16_t e = FILEVALIDATEFIELD(field, reinterpret_cast<const uint8_t*>(buffer.data()));
    // The state stays for the caller's trap when the text is refused.
    if (!e) RESTOREEVALSTATE(fi, reference, depth);
    return e;
}

uint16_t CRUNCHFORMFORMULA(const char* text, char* out, uint16_t* length, uint16_t form_flag) {
    WINDOWCONTEXT* w = qx::records::current_window();
    // The crunch buffer is twice the text length plus 8 bytes, so 10 characters get 28 bytes.
    std::vector<char> crunched(std::strlen(text) * 2 + 8, 0);
    CBCRUNCH(text, crunched.data(), 0);
    return EXVCRUNCH(query_report_host(), crunched.data(), out, length, form_flag ? 1298 : 1290,
                     w ? w->current_file : nullptr, 0);
}

}  // extern "C"
