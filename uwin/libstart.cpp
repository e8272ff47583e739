// Library start: the window classes of the status bar and the output windows.
#include "outwin_internal.h"
#include "qx/statusbar.h"

using namespace qxplat;

namespace qx::uwin {

bool register_window_classes() {
    WNDCLASS wc;
    wc.style = CS_HREDRAW | CS_VREDRAW | CS_GLOBALCLASS;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.lpfnWndProc = QXSTATUSPROC;
    wc.cbWndExtra = sizeof(void*);  // the status block
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
    wc.lpszClassName = kStatusClass;
    const bool status = RegisterClass(&wc) != 0;
    wc.lpfnWndProc = QXOUTPUTPROC;
    wc.cbWndExtra = sizeof(void*);  // the record
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    wc.lpszClassName = kOutputClass;
    const bool output = RegisterClass(&wc) != 0;
    return status && output;
}

}  // namespace qx::uwin

namespace {
// Runs when the library is loaded, after the libraries it stands on.
__attribute__((constructor)) void library_start() {
    qx::uwin::register_window_classes();
}
}  // namespace
