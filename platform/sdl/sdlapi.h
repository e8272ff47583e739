// The host window library, bound when the desktop window opens.
#pragma once
#ifdef QX_HAVE_SDL2
#include <SDL.h>

#include "qxplat/hostlib.h"

// Lists every SDL entry point the window code calls. The list is expanded twice: once to declare
// one pointer per name, once to bind each pointer from the shared library. A function used through
// these pointers must be added here, or it is neither declared nor loaded.
#define QX_SDL_FUNCTIONS(X) \
    X(SDL_CreateSystemCursor) \
    X(SDL_CreateWindow) \
    X(SDL_DestroyWindow) \
    X(SDL_EventState) \
    X(SDL_FreeCursor) \
    X(SDL_GetClipboardText) \
    X(SDL_GetCurrentVideoDriver) \
    X(SDL_GetDisplayUsableBounds) \
    X(SDL_GetError) \
    X(SDL_GetModState) \
    X(SDL_GetTicks) \
    X(SDL_GetWindowPosition) \
    X(SDL_GetWindowSurface) \
    X(SDL_HasClipboardText) \
    X(SDL_HideWindow) \
    X(SDL_InitSubSystem) \
    X(SDL_LockSurface) \
    X(SDL_MapRGB) \
    X(SDL_MinimizeWindow) \
    X(SDL_PeepEvents) \
    X(SDL_PumpEvents) \
    X(SDL_QuitSubSystem) \
    X(SDL_SetClipboardText) \
    X(SDL_SetCursor) \
    X(SDL_SetHint) \
    X(SDL_SetWindowMinimumSize) \
    X(SDL_SetWindowTitle) \
    X(SDL_ShowWindow) \
    X(SDL_StartTextInput) \
    X(SDL_UnlockSurface) \
    X(SDL_UpdateWindowSurfaceRects) \
    X(SDL_free)

namespace qxplat::sdl {
// Declares one function pointer per name in QX_SDL_FUNCTIONS, in this namespace, for bind_library
// to fill.
QX_HOSTLIB_POINTERS(QX_SDL_FUNCTIONS)
// True once every function is bound.
inline bool bind_library() {
    // Binds by the versioned soname of the SDL2 runtime, so only the runtime package needs to be
    // installed, not the development link. A false result means at least one pointer may still be
    // unset, so no SDL call should go through these pointers.
    return QX_HOSTLIB_BIND("libSDL2-2.0.so.0", QX_SDL_FUNCTIONS);
}
}  // namespace qxplat::sdl
#endif
