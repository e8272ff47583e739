// The lists of the language's variables.
#include "interp/variables.h"

#include "interp/interp.h"
#include "qx/variables.h"

namespace qx::interp {

namespace {

LISTHEAD g_globals{};
LISTHEAD* g_locals = nullptr;
SUBHEAP g_variable_heap = 0;
uint32_t g_locals_freed = 0;

}  // namespace

uint16_t init_variable_lists() {
    if (g_globals.node_size) return 0;
    if (!g_variable_heap && SUBHEAPCREATE(&g_variable_heap, 4000, 0)) return 88;
    return LISTINIT(&g_globals, static_cast<uint16_t>(sizeof(VARRECORD)),
                    LIST_KEYED | LIST_INDEXED | LIST_ZEROFILL | LIST_KIND_NATIONAL, g_variable_heap)
               ? 88
               : 0;
}

LISTHEAD* global_variables() { return &g_globals; }

LISTHEAD* local_variables() { return g_locals; }

LISTHEAD** local_variables_slot() { return &g_locals; }

SUBHEAP variable_heap() {
    if (!g_variable_heap) SUBHEAPCREATE(&g_variable_heap, 4000, 0);
    return g_variable_heap;
}

uint32_t local_variables_freed() { return g_locals_freed; }

void count_local_variable_freed() { ++g_locals_freed; }

void lend_variables(LISTHEAD** globals, LISTHEAD*** locals, uint8_t** depth) {
    init_variable_lists();
    *globals = &g_globals;
    *locals = &g_locals;
    *depth = &g_run.procedure_depth;
}

}  // namespace qx::interp
