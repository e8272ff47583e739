// The lookup formula dialogs (18011, 18012).
#include "qr_dialogs.h"

using namespace qxplat;

namespace qx::query::dlg {

uint16_t lookup_candidates(REPORTHOST* host, LISTHEAD* out) {
    collect_open_files(host, nullptr, true, out);
    return uint16_t(out->count);
}

int16_t run_lookup(HWND, FORMULAREQUEST*) {
    return 0;
}

}  // namespace qx::query::dlg
