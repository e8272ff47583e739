// The bound form of a program line: what the interpreter works out of a
// stored line when it binds or first runs it, and reads on every later run
// instead of working it out again: the line's kept bindings (links.cpp),
// each with the places of its bytes (below), the plan of its SUB or
// FUNCTION statement (procbind.cpp) and the call entry made from it
// (procentry.cpp), and the labels and procedures it found (flowstack.cpp).
// The form hangs on its line (PROGRAMLINE::form); a line made or rewritten
// starts without one, so a change to a program (the editor, EXECUTE, a
// reload) drops the forms of the lines it changed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qx/dmlvalue.h"
#include "qx/program.h"

namespace qx::interp {

struct BoundSet;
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
    KeptLabels* labels = nullptr;
};

// The shape of an expression "v op b" as EVALUATE reads it from a place:
// v a variable with no '(' behind it, op an operator, b such a variable or
// a whole literal of up to five digits, and no operator behind b. The
// evaluator recognises it (expression_shape, evaluator.cpp) and reads it in
// one step (op 0: no expression of that shape begins at the place).
struct ExprShape {
    uint8_t op = 0;
    uint8_t length = 0;       // bytes from v to behind b
    bool b_variable = false;  // b is a variable (its reference behind op)
    DMLVALUE b{};             // the literal, as the walk reads it
};

struct LinePlaces;

// The shapes of a binding's places as EVALUATE reads them: the places from
// origin (the line buffer's address of the first place with a shape) on,
// below size bytes behind it, have an index byte (size 0: no shape at all).
struct BufferView {
    uint64_t serial = 0;  // of the places' making (0: none)
    uintptr_t origin = 0;
    uintptr_t size = 0;
    const uint8_t* index = nullptr;  // the byte of origin's place
    const ExprShape* shapes = nullptr;
    LinePlaces* places = nullptr;
};

// The places of a kept binding's bytes, made with the binding (links.cpp)
// and read while the line buffer holds its bytes (buffer_places): at each
// offset where an expression of the "v op b" shape begins, that shape, and
// for each offset where a pass walked the false branch of a one-line IF,
// where the branch stops. A new binding of the entry makes them again under
// a new serial.
struct LinePlaces {
    uint16_t size = 0;               // bytes described (the binding's, NUL included)
    std::vector<uint8_t> index;      // per offset: 1 + its shape in shapes, or 0
    std::vector<ExprShape> shapes;   // at most 255
    struct FalseEnd {
        uint16_t from;  // offset behind THEN
        uint16_t end;   // offset of the branch's stop
    };
    std::vector<FalseEnd> false_ends;
    BufferView view;  // of these places, with their serial
    // Makes the places of the bytes at bound (size with the NUL) afresh.
    void make(const char* bound, uint16_t bytes);
    // No mark taken before names these places any more.
    void retire() { view.serial = 0; }
};

// The view of the places of the kept binding whose bytes the line buffer
// holds, or g_no_view when it holds anything else: every write into the
// line buffer sets or clears it (a binding sets it; any other text clears
// it; a copy put back puts back its mark). Set only with the fast paths.
extern const BufferView* g_buffer_view;
extern const BufferView g_no_view;
inline LinePlaces* buffer_places() { return g_buffer_view->places; }

// The line buffer now holds the bytes of the binding of places (null: of
// none).
inline void set_buffer_places(LinePlaces* places) { g_buffer_view = places ? &places->view : &g_no_view; }

// The line buffer's places kept beside a copy of its bytes, to be put back
// with them.
struct BufferMark {
    const BufferView* view;
    uint64_t serial;
};
inline BufferMark buffer_mark() {
    const BufferView* v = g_buffer_view;
    return {v, v->serial};
}
// Serials below this one were dropped with every form (their records
// freed): a mark naming one is not followed.
extern uint64_t g_first_live_serial;
// Puts back the places of a copy put back into the line buffer: none when
// their binding was made again or dropped since the mark was taken (no
// places: serial 0, below every live one).
inline void put_buffer_mark(const BufferMark& mark) {
    g_buffer_view = mark.serial >= g_first_live_serial && mark.view->serial == mark.serial ? mark.view : &g_no_view;
}
// The line buffer was written with anything but a kept binding.
inline void buffer_written() { g_buffer_view = &g_no_view; }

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
void free_part(KeptLabels* p);

}  // namespace qx::interp
