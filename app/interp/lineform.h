// The bound form of a program line: what the interpreter works out of a
// stored line when it binds or first runs it, and reads on every later run
// instead of working it out again: the line's kept bindings (links.cpp),
// the plan of its SUB or FUNCTION statement (procbind.cpp) and the call
// entry made from it (procentry.cpp), and its kept one-line IFs
// (flowstmt.cpp). The form hangs on its line (PROGRAMLINE::form); a line
// made or rewritten starts without one, so a change to a program (the
// editor, EXECUTE, a reload) drops the forms of the lines it changed.
#pragma once
#include <cstddef>
#include <cstdint>

#include "qx/program.h"

namespace qx::interp {

struct BoundSet;
struct KeptIfs;
namespace calls {
struct ProcedurePlan;
struct FusedEntry;
}  // namespace calls

struct LineForm {
    const PROGRAMLINE* line = nullptr;  // whose form it is
    BoundSet* binding = nullptr;
    calls::ProcedurePlan* plan = nullptr;
    calls::FusedEntry* entry = nullptr;
    KeptIfs* ifs = nullptr;
};

namespace forms {

// Forms live in chunks that never move. When every place was given, all
// forms are dropped at once and numbering starts again: a line still naming
// an old number finds a form of another line there (or none) and gets a new
// one.
inline constexpr size_t kChunkBits = 10;
inline constexpr size_t kChunkForms = size_t{1} << kChunkBits;
inline constexpr size_t kChunks = 16;
extern LineForm* g_chunks[kChunks];
extern uint32_t g_given;  // forms given since the last drop; numbers 1..g_given

}  // namespace forms

// The line's form, or null when it has none.
[[gnu::always_inline]] inline LineForm* form_of(const PROGRAMLINE* line) {
    const uint32_t n = line->form;
    if (n - 1u >= forms::g_given) return nullptr;
    LineForm& f = forms::g_chunks[(n - 1u) >> forms::kChunkBits][(n - 1u) & (forms::kChunkForms - 1)];
    return f.line == line ? &f : nullptr;
}

// The line's form, made (empty) when it has none.
LineForm& own_form(const PROGRAMLINE* line);

// Every form given, for a walk over their parts.
template <typename F>
void for_each_form(F&& f) {
    for (uint32_t i = 0; i < forms::g_given; ++i) f(forms::g_chunks[i >> forms::kChunkBits][i & (forms::kChunkForms - 1)]);
}

// The parts' own deleters, in their files.
void free_part(BoundSet* p);
void free_part(calls::ProcedurePlan* p);
void free_part(calls::FusedEntry* p);
void free_part(KeptIfs* p);

}  // namespace qx::interp
