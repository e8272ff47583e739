// Library start: the window classes of the status bar, the output windows
// and the splash window, and whether the display is monochrome.
#include "outwin_internal.h"
#include "qx/splash.h"
#include "qx/statusbar.h"
#include "qxplat/gdi.h"
#include "splash_internal.h"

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
    wc.style = 0;
    wc.lpfnWndProc = QXSPLASHPROC;
    wc.cbWndExtra = sizeof(void*);  // the splash record
    wc.lpszClassName = kSplashClass;
    const bool splash = RegisterClass(&wc) != 0;
    HDC screen = GetDC(nullptr);
    set_monochrome(GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES) < 2);
    ReleaseDC(nullptr, screen);
    return status && output && splash;
}

}  // namespace qx::uwin

namespace {
// Runs when the library is loaded, after the libraries it stands on.
__attribute__((constructor)) void library_start() {
    qx::uwin::register_window_classes();
}
}  // namespace
