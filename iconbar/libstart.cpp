// Library start: the window classes of the icon bars and the tip window, and
// one user of the window library's shared drawing objects, which bars and
// button faces draw with for as long as the library is loaded.
#include "ibar_internal.h"
#include "qx/stockobj.h"

namespace qx::ibar {

bool register_window_classes() {
    forget_hover_hook();  // a reset window system has no hooks left
    WNDCLASS wc;
    wc.style = CS_GLOBALCLASS | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = QXIBARPROC;
    wc.cbClsExtra = 4;
    wc.cbWndExtra = 4;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
    wc.lpszClassName = kBarClass;
    const bool bars = RegisterClass(&wc) != 0;
    static HBRUSH tip_brush = CreateSolidBrush(RGB(255, 255, 128));
    wc.style = CS_GLOBALCLASS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = ICONTIPSPROC;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 16;
    wc.hbrBackground = tip_brush;
    wc.lpszClassName = kTipClass;
    const bool tips = RegisterClass(&wc) != 0;
    return bars && tips;
}

}  // namespace qx::ibar

namespace {
// Runs when the library is loaded, after the libraries it stands on.
__attribute__((constructor)) void library_start() {
    INITQXSTOCKOBJECTS();
    qx::ibar::register_window_classes();
}
}  // namespace
