// The bound form of a program line: what the interpreter works out of a
// stored line when it binds or first runs it, and reads on every later run
// instead of working it out again: the line's kept bindings (links.cpp),
// the plan of its SUB or FUNCTION statement (procbind.cpp) and the call
// entry made from it (procentry.cpp), its kept one-line IFs
// (flowstmt.cpp) and the labels and procedures it found (flowstack.cpp). The form hangs on its line (PROGRAMLINE::form); a line
// made or rewritten starts without one, so a change to a program (the
// editor, EXECUTE, a reload) drops the forms of the lines it changed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "qx/program.h"

namespace qx::interp {

struct BoundSet;
struct KeptIfs;
struct KeptLabels;
namespace calls {
struct ProcedurePlan;
struct FusedEntry;
}  // namespace calls

struct LineForm {
    const PROGRAMLINE* line = nullptr;  // whose form it is
    BoundSet* binding = nullptr;
    // The binding's recent way (links.cpp's record, read there), kept here
    // so that the run loop reaches it without reading the set first.
    const void* recent_binding = nullptr;
    calls::ProcedurePlan* plan = nullptr;
    calls::FusedEntry* entry = nullptr;
    KeptIfs* ifs = nullptr;
    KeptLabels* labels = nullptr;
};

namespace forms {

// Forms live in one array (its pages touched only as forms are given).
// When every place was given, all forms are dropped at once and numbering
// starts again: a line still naming an old number finds an empty place or a
// form of another line there and gets a new one.
inline constexpr uint32_t kForms = 16384;
extern LineForm g_forms[kForms];
extern uint32_t g_given;  // forms given since the last drop; numbers 1..g_given

}  // namespace forms

// The line's form, or null when it has none.
inline LineForm* form_of(const PROGRAMLINE* line) {
    const uint32_t n = line->form - 1u;
    if (n >= forms::kForms) return nullptr;
    LineForm& f = forms::g_forms[n];
    return f.line == line ? &f : nullptr;
}

// The line's form, made (empty) when it has none.
LineForm& own_form(const PROGRAMLINE* line);

// Every form given, for a walk over their parts.
template <typename F>
void for_each_form(F&& f) {
    for (uint32_t i = 0; i < forms::g_given; ++i) f(forms::g_forms[i]);
}

// The parts' own deleters, in their files.
void free_part(BoundSet* p);
void free_part(calls::ProcedurePlan* p);
void free_part(calls::FusedEntry* p);
void free_part(KeptIfs* p);
void free_part(KeptLabels* p);

}  // namespace qx::interp
