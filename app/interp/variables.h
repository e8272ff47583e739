// The language's variables and arrays: the global list and the list of the
// running procedure's local variables, reading references with subscripts,
// storing values with conversion and dimensioning arrays. Object variables
// go to the object model, field references to the data views.
#pragma once
#include <cstddef>
#include <cstdint>

#include "interp/interp.h"
#include "interp/fastpaths.h"
#include "interp/linebuffer.h"
#include "qx/dmlvalue.h"
#include "qx/exprcrunch.h"
#include "qx/fileengine.h"
#include "qx/reftable.h"
#include "qx/util_list.h"
#include "qx/variables.h"

extern "C" {

// Flag bits of the two flag bytes that only the variable statements read.
enum : uint8_t {
    VAR_KEEPVALUE = 0x08,  // CLEAR keeps the value of a kept variable
    VAR_MOUSE = 0x40,      // bound by MOUSE
};
enum : uint8_t {
    VAR2_FILEBOUND = 0x02,  // bound to the current file: kept while a file is current
    VAR2_KEEP1 = 0x04,      // kept by ERASE; CLEAR resets the value and keeps the variable
    VAR2_KEEP2 = 0x08,
    VAR2_KEEP3 = 0x10,      // CLEAR resets the value and keeps the variable; FREEVARVALUE keeps the array
};

// Modes of EVALSUBSCRIPTS.
enum : uint16_t {
    SUBS_REFERENCE = 1,
    SUBS_DIMENSION = 2,
    SUBS_REDIMENSION = 4,
    SUBS_INPLACE = 8,  // evaluated inside an evaluation (the value stack is in use)
};

// Reads a variable or field reference at the program pointer, with its
// subscripts. Exactly one of *field and *variable is set; *element is the
// 1-based element (0: the scalar or the field's first element). Non-zero
// when the target is not text. Raises 111, 36, 37 and the subscript errors.
uint16_t PARSEVARREF(FIELDREC** field, VARRECORD** variable, uint32_t* element);
// A plain variable reference at the program pointer (111, 36).
VARRECORD* PARSEVARIABLE(void);
// Reads "(" subscripts ")" at *code for the mode (SUBS_*): the 1-based
// element of a reference; dimensioning allocates the array. Raises.
uint32_t EVALSUBSCRIPTS(const char** code, VARRECORD* variable, uint16_t mode);
// Stores a value into the variable (element 0) or into an element (1-based).
void STOREVAR(VARRECORD* variable, const DMLVALUE* value, uint32_t element);
// Converts a text to the target's kind and stores it.
void STOREVARTEXT(VARRECORD* variable, uint32_t element, const char* text, uint16_t length);
// Converts a value in place to DML_FLOAT, DML_INTEGER or DML_LONG: 0, 20 or 38.
uint16_t CONVERTVALUE(DMLVALUE* value, uint16_t kind);
// Element n (0-based) into *value; a text element is referenced, not copied.
void GETARRAYELEMENT(const VARRECORD* variable, uint32_t n, DMLVALUE* value);
// A one-dimensional array of at least n elements: 0 or 88.
uint16_t ALLOCARRAY(VARRECORD* variable, uint32_t n);
// Frees an array's blocks and descriptor (texts included); the pointer becomes null.
void ERASEARRAY(VARRECORD* variable);
// Resets a variable's value and frees its array (unless a flag keeps it).
void FREEVARVALUE(VARRECORD* variable);
// Makes a variable (205 is no error); raises any other error.
VARRECORD* CREATEVARIABLE(const char* name, LISTHEAD* list);
// Removes a variable from its list: its value is reset, its reference id released.
void DELETEVARIABLE(VARRECORD* variable, LISTHEAD* list);
// The evaluator's callback for a variable followed by '(' (array element,
// object member or FUNCTION call): 0 or the caught error number.
uint16_t EXARRAYFUNCCALLBACK(const char** code, DMLVALUE** value, VARRECORD* variable);

// The assignment statements.
void STMTLET(void);
void IMPLICITLET(void);

}  // extern "C"

namespace qx::interp {

namespace lists {
extern LISTHEAD g_globals;
extern LISTHEAD* g_locals;
extern SUBHEAP g_variable_heap;
SUBHEAP make_variable_heap();
}  // namespace lists

// Makes the global list (keyed by name): 0 or 88.
uint16_t init_variable_lists();
inline LISTHEAD* global_variables() { return &lists::g_globals; }
// The list of local variables in force (null outside procedures), and its slot.
inline LISTHEAD* local_variables() { return lists::g_locals; }
inline LISTHEAD** local_variables_slot() { return &lists::g_locals; }
// The local list of the caller of the newest procedure call (false at the
// top level).
bool caller_local_list(LISTHEAD* out);
// The heap of variable texts and array blocks.
inline SUBHEAP variable_heap() { return lists::g_variable_heap ? lists::g_variable_heap : lists::make_variable_heap(); }
// EXMAKVAR for the interpreter: a variable of a local list takes a record
// that a finished call gave back when there is one.
uint16_t make_variable(const char* name, LISTHEAD* list, VARRECORD** entry, LISTHEAD* global);
// Frees every variable of a finished call's local list; its emptied key
// index is kept for a later call. ids_given: the reference table's count of
// ids given when the call began (places::kNoFrame: unknown); while it is
// the same, none of the call's locals has an id to release.
inline constexpr uint64_t kIdsGivenUnknown = ~uint64_t{0};
void free_local_variables(LISTHEAD* list, uint64_t ids_given = kIdsGivenUnknown);
// How many variables of lists other than the global one DELETEVARIABLE has freed.
extern uint32_t g_locals_freed;
inline uint32_t local_variables_freed() { return g_locals_freed; }
inline void count_local_variable_freed() { ++g_locals_freed; }

// Reference ids of variables: the record of a variable id as the reference
// table gives it (null when there is none) and the table's release count.
namespace ids {
VARRECORD* resolve(uint32_t id);
inline uint32_t release_count() { return qx_ref_epoch.load(std::memory_order_acquire) - 1; }
}  // namespace ids

// Changes whenever a global variable is made or any variable other than a
// local one is freed.
inline uint32_t global_generation() {
    return qx_globals_made + ids::release_count() - local_variables_freed();
}

// The running call's locals by their places: the n-th local the call made
// holds place n while none of its locals was removed (the frame is then
// "gapped": a removed local's place names nothing, later locals take the
// next free places). A program line bound in the line buffer names a local
// by its place, so one binding serves every call of the procedure.
namespace places {
inline constexpr uint32_t kPlaces = 64;
struct Frame {
    LISTNODE* synced;  // the newest local given a place (null: none yet)
    uint32_t ids_given;  // the reference table's count of ids given when the call began
    uint16_t count;    // places given
    bool gapped;       // a local was removed during the call
    // The locals one kept binding of the call's first line made on entry,
    // named by that binding's fill (0: none noted): while the list holds
    // shape_count locals and none was removed, it holds just them.
    uint16_t shape_count;
    uint32_t shape;
    VARRECORD* place[kPlaces];
};
// The running call's frame; null outside procedures and in calls nested
// deeper than the frames kept.
extern Frame* g_frame;
// The id that names place n (below kPlaces): no byte of it is 0.
inline constexpr uint32_t id_of_place(uint32_t n) { return QXREF_LOCAL_PLACES | 0x010100u | (n + 1); }
// The local at a place id; null when there is none.
VARRECORD* local_of_place(uint32_t id);
inline VARRECORD* local_at(uint32_t id) {
    const Frame* f = g_frame;
    const uint32_t n = (id & 0xFFu) - 1;
    if (f && n < f->count && (id & 0x00FFFF00u) == 0x010100u) return f->place[n];
    return local_of_place(id);
}
// A local just linked last into the running call's list takes its place at
// once when every local before it has one (what the next look-up would give it).
inline void note_new_local(const LISTHEAD* list, VARRECORD* v) {
    Frame* f = g_frame;
    if (f && list == local_variables() && f->count < kPlaces && f->synced == v->link.prev) {
        f->place[f->count++] = v;
        f->synced = &v->link;
    }
}
// A call's frame begins (after its local list was made) and ends (when its
// caller's list comes back); reset leaves no frame.
inline void enter_frame();
// Gives the ended frame's count of ids given at its start (kNoFrame: none).
inline constexpr uint64_t kNoFrame = kIdsGivenUnknown;
// Frames of the calls in progress, the newest last; calls nested deeper
// than these have no frame and bind their lines by ids.
inline constexpr size_t kFrames = 48;
extern Frame g_frames[kFrames];
extern size_t g_depth;
inline uint64_t leave_frame() {
    Frame* const f = g_frame;
    // g_frame is always the newest call's frame, g_frames[g_depth - 1], or
    // null past kFrames: a frame's caller has the frame before it.
    if (f) [[likely]] {
        --g_depth;
        g_frame = g_depth ? f - 1 : nullptr;
        return f->ids_given;
    }
    if (g_depth) --g_depth;
    g_frame = g_depth && g_depth <= kFrames ? &g_frames[g_depth - 1] : nullptr;
    return kNoFrame;
}
void reset_frames();
// Hands the reference table the resolver of place ids (once).
void install_place_resolver();
extern bool g_resolver_installed;
inline void enter_frame() {
    if (!g_resolver_installed) install_place_resolver();
    ++g_depth;
    g_frame = g_depth <= kFrames ? &g_frames[g_depth - 1] : nullptr;
    if (Frame* f = g_frame) {
        f->synced = nullptr;
        f->ids_given = qx_ref_ids.load(std::memory_order_acquire);
        f->count = 0;
        f->gapped = false;
        f->shape = 0;
    }
}
// The running call's locals, all of them, were just made by the kept
// binding of the given fill.
inline void note_shape(Frame* f, uint32_t fill) {
    f->shape = fill;
    f->shape_count = f->count;
}
// Whether lines may be bound by places in the running call: a frame is
// kept for it and no local was removed during it.
inline bool places_usable() { return g_frame && !g_frame->gapped; }
}  // namespace places

// The record of a variable id: a place from the running call's frame, any
// other id from the reference table.
inline VARRECORD* variable_of_id(uint32_t id) {
    if (id >= QXREF_LOCAL_PLACES) return places::local_at(id);
    return ids::resolve(id);
}
// The global a reference at p names, from the resolved references of the
// kept binding the line buffer holds (linebuffer.h); null when it holds
// none or p is not one of its global references. When a record was
// released since they were resolved, they are resolved again first
// (held_global_again, links.cpp).
VARRECORD* held_global_again(const char* p);
inline VARRECORD* held_global_at(const char* p) {
    const BufferView* h = g_buffer_view;
    const uintptr_t at = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(h->from);
    if (at < h->count) [[likely]] {
        if (h->releases == ids::release_count()) [[likely]]
            return h->records[at];
        return held_global_again(p);
    }
    return nullptr;
}
// The same, null also when the globals are to be resolved again.
inline VARRECORD* held_global_fresh(const char* p) {
    const BufferView* h = g_buffer_view;
    const uintptr_t at = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(h->from);
    return at < h->count && h->releases == ids::release_count() ? h->records[at] : nullptr;
}
// The variable a reference names when the call's places or the line's
// resolved references hold it; null when it must be looked up.
inline const VARRECORD* known_variable(const char* p) {
    if (!g_fast_paths) [[unlikely]]
        return nullptr;
    const uint32_t id = ref_get(reinterpret_cast<const uint8_t*>(p) + 2);
    if (id >= QXREF_LOCAL_PLACES) {
        const places::Frame* f = places::g_frame;
        const uint32_t n = (id & 0xFFu) - 1;
        return f && n < f->count && (id & 0x00FFFF00u) == 0x010100u ? f->place[n] : nullptr;
    }
    return held_global_fresh(p);
}
// The id of a variable record (0 when the table is full).
inline uint32_t id_of_variable(VARRECORD* variable) {
    return variable ? qx_ref_bind(variable, QXREF_VARIABLE) : 0;
}
// The variable record a crunched variable reference at p names (null: released).
// Inlined into its readers: left to the compiler, recursion bench 2% slower.
[[gnu::always_inline]] inline VARRECORD* variable_at(const char* p) {
    const uint32_t id = ref_get(reinterpret_cast<const uint8_t*>(p) + 2);
    if (id >= QXREF_LOCAL_PLACES) return places::local_at(id);
    if (VARRECORD* v = held_global_at(p)) [[likely]]
        return v;
    return ids::resolve(id);
}
// Procedure levels entered while their caller's evaluation was pending
// (a FUNCTION called from an expression): while there are any, a text a
// variable gives up is kept (values on the value stack read texts in place)
// until an outermost evaluation begins with none left.
extern uint32_t g_evaluations_pending;
inline bool evaluations_pending() { return g_evaluations_pending != 0; }
bool retired_texts();
void release_retired_texts();

// A variable a statement holds while it evaluates expressions, which may
// run procedures that remove variables (ERASE, CLEAR): noted with the
// reference id that named it and the count of ids released then.
struct HeldVariable {
    VARRECORD* variable;
    uint32_t id;
    uint32_t releases;
};
// The variable named by the variable reference at p, held.
inline HeldVariable hold_variable(VARRECORD* v, const char* p) {
    return {v, ref_get(reinterpret_cast<const uint8_t*>(p) + 2), ids::release_count()};
}
// The held variable, to be written: 36 when it was removed meanwhile, as a
// reference to a removed variable reads (its id is released, whatever
// record now stands at its address).
VARRECORD* held_variable(const HeldVariable& held);

// Releases a variable's reference id (the record is being freed); a local
// of a running call also leaves its place.
void release_variable_id(VARRECORD* variable);
// The same for a local of a finished call, whose frame has ended.
void release_finished_local_id(VARRECORD* variable);

// The language values ORDER and ROW of form data entry (CLEAR ORDER and
// CLEAR ROW reset them).
extern uint16_t g_entry_order;
extern uint16_t g_row;

// Stores into the target of a reference: a variable (its element) or a
// field of the current record (element 1 = its first; 0 as 1). The text
// form converts to the target's type. Raises; 17 without the file layer.
void store_target_value(FIELDREC* field, VARRECORD* variable, uint32_t element, const DMLVALUE& value);
void store_target_text(FIELDREC* field, VARRECORD* variable, uint32_t element, const char* text, uint16_t length);

}  // namespace qx::interp
