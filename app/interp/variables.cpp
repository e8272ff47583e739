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

// The ids of variables this thread resolved or bound lately. An id names one
// record until that record is released, so the answers hold while every
// release is one the memo saw (release_variable_id forgets that record);
// any other release, by this thread or another, empties the memo.
using ids::IdMemo;
using ids::id_slot;
using ids::kIdMemo;
using ids::VariableIds;

size_t record_slot(const VARRECORD* v) {
    const auto p = reinterpret_cast<uintptr_t>(v);
    return ((p >> 4) ^ (p >> 12)) % kIdMemo;
}

inline VariableIds& current_ids() {
    VariableIds& m = ids::t_ids;
    const uint32_t releases = ids::release_count();
    if (m.releases != releases) {
        std::memset(m.by_id, 0, sizeof m.by_id);
        std::memset(m.by_record, 0, sizeof m.by_record);
        m.releases = releases;
    }
    return m;
}

// Every id answer has its record's entry, so that releasing a record finds it.
void remember(VariableIds& m, uint32_t id, VARRECORD* v) {
    IdMemo& r = m.by_record[record_slot(v)];
    if (r.record && r.record != v) {
        IdMemo& old = m.by_id[id_slot(r.id)];
        if (old.id == r.id) old = IdMemo{};
    }
    r = IdMemo{id, v};
    m.by_id[id_slot(id)] = IdMemo{id, v};
}

}  // namespace

namespace ids {
thread_local constinit VariableIds t_ids{};
const ptrdiff_t g_memo_offset =
    reinterpret_cast<const char*>(&t_ids) - static_cast<const char*>(__builtin_thread_pointer());
}  // namespace ids

VARRECORD* ids::resolve(uint32_t id) {
    return id ? static_cast<VARRECORD*>(qx_ref_resolve(id, QXREF_VARIABLE)) : nullptr;
}

VARRECORD* ids::look_up(uint32_t id) {
    if (!g_fast_paths) return resolve(id);
    if (!id) return nullptr;
    if (id >= QXREF_LOCAL_PLACES) return places::local_of_place(id);  // never remembered
    VariableIds& m = current_ids();
    const IdMemo& e = m.by_id[id_slot(id)];
    if (e.id == id) return e.record;
    auto* v = static_cast<VARRECORD*>(qx_ref_resolve(id, QXREF_VARIABLE));
    if (v) remember(m, id, v);
    return v;
}

uint32_t id_of_variable(VARRECORD* variable) {
    if (!variable) return 0;
    if (!g_fast_paths) return qx_ref_bind(variable, QXREF_VARIABLE);
    VariableIds& m = current_ids();
    const IdMemo& e = m.by_record[record_slot(variable)];
    if (e.record == variable) return e.id;
    const uint32_t id = qx_ref_bind(variable, QXREF_VARIABLE);
    if (id) remember(m, id, variable);
    return id;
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

void release_id(VARRECORD* variable) {
    VariableIds& m = current_ids();
    IdMemo& r = m.by_record[record_slot(variable)];
    if (r.record == variable) {
        IdMemo& e = m.by_id[id_slot(r.id)];
        if (e.id == r.id) e = IdMemo{};
        r = IdMemo{};
    }
    const uint32_t before = m.releases;
    qx_ref_release(variable);
    // Only this release since the memo was checked: it stays good.
    if (ids::release_count() == before + 1) m.releases = before + 1;
}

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
