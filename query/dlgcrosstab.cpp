// The crosstab definition (18018).
#include "qr_dialogs.h"
#include "qx/resources.h"

using namespace qxplat;

namespace qx::query::dlg {

void fill_crosstab_functions(HWND dialog, int item, uint16_t summary) {
    HWND combo = GetDlgItem(dialog, item);
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    int chosen = 0;
    for (size_t k = 0; k < std::size(kCrosstabFunctions); ++k) {
        DLGADDCBTEXT(combo, uint16_t(kCrosstabFunctionNames + k));
        if (kCrosstabFunctions[k] == summary) chosen = int(k);
    }
    SendMessage(combo, CB_SETCURSEL, WPARAM(chosen), 0);
}

uint16_t chosen_crosstab_function(HWND dialog, int item) {
    const LRESULT sel = SendDlgItemMessage(dialog, item, CB_GETCURSEL, 0, 0);
    return sel >= 0 && size_t(sel) < std::size(kCrosstabFunctions) ? kCrosstabFunctions[sel] : uint16_t(TK_COUNT);
}

int16_t run_crosstab(HWND, QRYDEFREQUEST*) {
    return 0;
}

}  // namespace qx::query::dlg
