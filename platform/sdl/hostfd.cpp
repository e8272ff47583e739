// The descriptor of the desktop window's connection to the host's display
// server, so that the queue's wait sleeps on it instead of polling. Kept
// apart because the window system's headers clash with the host's.
#ifdef QX_HAVE_SDL2
#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include "qxplat/hostlib.h"

namespace qxplat::sdl {

namespace {
void* host_symbol(const char* library, const char* name) {
    void* lib = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (!lib) lib = dlopen(library, RTLD_NOW);
    return lib ? dlsym(lib, name) : nullptr;
}
// The window's system information, from the host window library.
bool window_info(SDL_Window* window, SDL_SysWMinfo* info) {
    using Info = decltype(&::SDL_GetWindowWMInfo);
    static const Info get =
        reinterpret_cast<Info>(hostlib::symbol(hostlib::open("libSDL2-2.0.so.0"), "SDL_GetWindowWMInfo"));
    return get && get(window, info);
}
}  // namespace

int host_connection_fd(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window_info(window, &info)) return -1;
    switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
        case SDL_SYSWM_X11: {
            auto number = reinterpret_cast<int (*)(void*)>(host_symbol("libX11.so.6", "XConnectionNumber"));
            return number && info.info.x11.display ? number(info.info.x11.display) : -1;
        }
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
        case SDL_SYSWM_WAYLAND: {
            auto fd =
                reinterpret_cast<int (*)(void*)>(host_symbol("libwayland-client.so.0", "wl_display_get_fd"));
            return fd && info.info.wl.display ? fd(info.info.wl.display) : -1;
        }
#endif
        default:
            return -1;
    }
}

}  // namespace qxplat::sdl
#endif
