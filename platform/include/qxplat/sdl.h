// The desktop window: the virtual screen shown 1:1 in one resizable host
// window (SDL2), with the host's keyboard (its layout's characters), mouse,
// clipboard text and cursor shapes. The screen takes the window's size.
#pragma once

#include <string>

#include "qxplat/wintypes.h"

namespace qxplat::sdl {

// Whether the environment asks for the desktop window: QX_DISPLAY=sdl, or
// no QX_DISPLAY and a display (DISPLAY or WAYLAND_DISPLAY); QX_DISPLAY=headless
// (or any other value) keeps the headless display.
QXPLAT_API bool wanted();
// True when the desktop window is open.
QXPLAT_API bool active();
// Opens it now (false when SDL or a display is missing, or SDL reaches only
// a driver that shows nothing; why then tells the reason). The host window
// shows once a top-level window is visible.
QXPLAT_API bool start(std::string* why = nullptr);
// The host screen position of the virtual screen's 0,0.
QXPLAT_API bool window_origin(int* x, int* y);
// Closes the window; the program goes on headless.
QXPLAT_API void stop();

}  // namespace qxplat::sdl
