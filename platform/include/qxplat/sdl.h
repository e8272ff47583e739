// The desktop window: the virtual screen shown in one resizable SDL window,
// with the host's keyboard, mouse and clipboard text. Chosen with
// QX_DISPLAY=sdl when the program starts (headless otherwise).
#pragma once

#include "qxplat/wintypes.h"

namespace qxplat::sdl {

// True when the desktop window is open.
QXPLAT_API bool active();
// Opens it now (false when SDL or a display is missing); done at start-up
// when QX_DISPLAY=sdl.
QXPLAT_API bool start();
// The host screen position of the virtual screen's 0,0 (at scale 1).
QXPLAT_API bool window_origin(int* x, int* y);
// Closes the window; the program goes on headless.
QXPLAT_API void stop();

}  // namespace qxplat::sdl
