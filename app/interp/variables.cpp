// The lists of the language's variables.
#include "interp/variables.h"

#include <algorithm>
#include <cstring>

#include "interp/flow.h"
#include "interp/interp.h"
#include "qx/crunched.h"
#include "qx/reftable.h"
#include "qx/variables.h"

namespace qx::interp {

namespace lists {
LISTHEAD g_globals{};
LISTHEAD* g_locals = nullptr;
SUBHEAP g_variable_heap = 0;
}  // namespace lists

namespace {

using lists::g_globals;
using lists::g_variable_heap;

}  // namespace

VARRECORD* ids::resolve(uint32_t id) {
    return id ? static_cast<VARRECORD*>(qx_ref_resolve(id, QXREF_VARIABLE)) : nullptr;
}

namespace places {

Frame* g_frame = nullptr;

static_assert(kFrames == kMaxCalls + 8u);
Frame g_frames[kFrames];
size_t g_depth = 0;

namespace {


void* resolve_place(uint32_t id) { return local_of_place(id); }

// Gives places to the locals made since the frame last looked.
void sync(Frame& f) {
    LISTHEAD* list = local_variables();
    if (!list) return;
    for (LISTNODE* n = f.synced ? f.synced->next : list->first; n && f.count < kPlaces; n = n->next) {
        f.place[f.count++] = reinterpret_cast<VARRECORD*>(n);
        f.synced = n;
    }
}

// A local leaves its place in f (which must have given places to all of
// its list first); false when it had none there.
bool leave_place(Frame& f, VARRECORD* v) {
    for (uint16_t k = 0; k < f.count; ++k)
        if (f.place[k] == v) {
            f.place[k] = nullptr;
            f.gapped = true;
            if (f.synced == &v->link) f.synced = v->link.prev;
            return true;
        }
    return false;
}

}  // namespace

VARRECORD* local_of_place(uint32_t id) {
    Frame* f = g_frame;
    const uint32_t n = (id & 0xFFu) - 1;
    if (!f || id < QXREF_LOCAL_PLACES || (id & 0x00FFFF00u) != 0x010100u || n >= kPlaces) return nullptr;
    if (n >= f->count) sync(*f);
    return n < f->count ? f->place[n] : nullptr;
}

bool g_resolver_installed = false;

void install_place_resolver() {
    qx_ref_set_local_resolver(resolve_place);
    g_resolver_installed = true;
}

void reset_frames() {
    g_depth = 0;
    g_frame = nullptr;
}

}  // namespace places

namespace {

// A local being removed from a running call leaves its place, so that no
// place names a freed record. It belongs to the newest call's list, where
// the statements remove locals; older frames are searched as well.
void forget_place(VARRECORD* v) {
    using namespace places;
    if (!(v->flags2 & VAR2_LOCAL) || !g_depth) return;
    if (g_frame) {
        sync(*g_frame);
        if (leave_place(*g_frame, v)) return;
    }
    for (size_t d = std::min(g_depth, kFrames); d-- > 0;)
        if (&g_frames[d] != g_frame && leave_place(g_frames[d], v)) return;
}

void release_id(VARRECORD* variable) { qx_ref_release(variable); }

}  // namespace

void release_variable_id(VARRECORD* variable) {
    forget_place(variable);
    release_id(variable);
}

void release_finished_local_id(VARRECORD* variable) { release_id(variable); }

VARRECORD* held_variable(const HeldVariable& held) {
    if (held.variable && ids::release_count() != held.releases && variable_of_id(held.id) != held.variable)
        RAISEERROR(qx::msg::kVariableNotDefined);
    return held.variable;
}

uint16_t init_variable_lists() {
    if (g_globals.node_size) return 0;
    if (!g_variable_heap && SUBHEAPCREATE(&g_variable_heap, 4000, 0)) return qx::msg::kInsufficientMemory;
    return LISTINIT(&g_globals, static_cast<uint16_t>(sizeof(VARRECORD)),
                    LIST_KEYED | LIST_INDEXED | LIST_ZEROFILL | LIST_KIND_NATIONAL, g_variable_heap)
               ? 88
               : 0;
}

SUBHEAP lists::make_variable_heap() {
    if (!g_variable_heap) SUBHEAPCREATE(&g_variable_heap, 4000, 0);
    return g_variable_heap;
}

uint32_t g_locals_freed = 0;

void lend_variables(LISTHEAD** globals, LISTHEAD*** locals, uint8_t** depth) {
    init_variable_lists();
    *globals = &g_globals;
    *locals = &lists::g_locals;
    *depth = &g_run.procedure_depth;
}

}  // namespace qx::interp
