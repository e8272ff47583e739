// Aggregates of the language used outside reports: a field totalled over the
// rows of the current form's repeating blocks, with the form's record
// positions put back afterwards.
#include <cstring>

#include "exchange/queryhost/totals.h"
#include "formview/forms/forms.h"
#include "formview/forms/rows.h"
#include "formview/filelayer.h"
#include "formview/fvstate.h"
#include "qxplat/clock.h"
#include "interp/hostport.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qx/tokens.h"
#include "qxplat/kernel.h"
#include "qxplat/user.h"

using namespace qx::host;

namespace qx::formview {

namespace {

template <typename T>
T* node_as(LISTNODE* n) {
    return reinterpret_cast<T*>(n);
}

// The running total of one aggregate.
REPTOTAL g_total{};

uint16_t statistic_of(uint16_t token) {
    switch (token) {
        case TK_SUM: return RS_SUM;
        case TK_COUNT: return RS_COUNT;
        case TK_MEAN:
        case TK_AVG: return RS_AVG;
        case TK_MIN: return RS_MIN;
        case TK_MAX: return RS_MAX;
        case TK_SD: return RS_SD;
        case TK_VAR: return RS_VAR;
        default: return 0;
    }
}

bool shows_field(DATATREENODE* d, FIELDREC* field) {
    for (LISTNODE* r = d->rows.first; r; r = r->next)
        for (LISTNODE* b = node_as<ROWGROUP>(r)->bindings.first; b; b = b->next) {
            const DATABINDING& binding = node_as<BINDINGNODE>(b)->binding;
            if ((binding.flags & DBF_KIND) == DBK_FIELD && binding.target.field.field == field) return true;
        }
    return false;
}

// The busy cursor once the walk has lasted a second.
struct Busy {
    uint32_t start = qxplat::GetTickCount();
    qxplat::HCURSOR replaced = nullptr;
    bool set = false;
    void tick() {
        if (set || qxplat::GetTickCount() - start <= 1000) return;
        replaced = qxplat::SetCursor(qxplat::LoadCursor(0, qxplat::IDC_WAIT));
        set = true;
    }
    ~Busy() {
        if (set) qxplat::SetCursor(replaced);
    }
};

// Adds the field's value of every held row of a node to the total.
uint16_t accumulate(FORMINSTANCE* fi, DATATREENODE* d, Busy& busy) {
    const uint32_t held = d->linked ? d->records_known : d->rows_shown;
    for (uint32_t at = 0; at < held; ++at) {
        bool any = false;
        for (LISTNODE* n = d->files.first; n; n = n->next) {
            auto* fe = node_as<TREEFILEENTRY>(n);
            if (fe->row_ids && at < d->row_capacity && fe->row_ids[at] > 0) any = true;
        }
        if (!any) continue;
        busy.tick();
        for (LISTNODE* n = d->files.first; n; n = n->next) {
            auto* fe = node_as<TREEFILEENTRY>(n);
            const int32_t id = fe->row_ids && at < d->row_capacity ? fe->row_ids[at] : 0;
            if (uint16_t e = GOTORECORDPOS(fe->file, id > 0 ? id : 0)) return e;
        }
        if (REPORTFORM != fi && (!current_window() || current_window()->form != fi))
            return qx::msg::kCantFindFormObject;
        TOTALADD(&g_total);
    }
    return 0;
}

}  // namespace

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

uint16_t FORMAGGREGATE(FIELDREC* field, uint16_t token, DMLVALUE* out) {
    out->type = DML_INTEGER;
    out->v.i16 = 0;
    WINDOWCONTEXT* w = current_window();
    auto* fi = w ? static_cast<FORMINSTANCE*>(w->form) : nullptr;
    const uint16_t statistic = statistic_of(token);
    if (!fi || !field || !statistic) return 0;
    g_total = REPTOTAL{};
    g_total.field = field;
    g_total.flags = RE_TOTAL;
    g_total.summary = statistic;
    RESETTOTALS(&g_total);
    PositionList saved;
    if (uint16_t e = SAVEFORMPOSITIONS(fi, &saved)) return e;
    uint16_t error = 0;
    {
        Busy busy;
        for (LISTNODE* n = fi->data_tree ? fi->data_tree->first : nullptr; n && !error; n = n->next) {
            auto* d = node_as<DATATREENODE>(n);
            if (!d->block_node || !shows_field(d, field)) continue;
            error = accumulate(fi, d, busy);
        }
    }
    const uint16_t restored = RESTOREFORMPOSITIONS(&saved, 1);
    if (error) return error;
    if (restored) return restored;
    const double value = qx::exchange::total_value(&g_total, statistic);
    if (statistic == RS_COUNT) {
        out->type = DML_LONG;
        out->v.i32 = int32_t(value);
    } else {
        out->type = DML_FLOAT;
        out->v.real = value;
    }
    return 0;
}

}  // extern "C"
