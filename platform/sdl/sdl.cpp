// The desktop window over SDL2. The window system runs as headless; a timer
// of the display's pace turns host events into input at the current time
// (through the headless input script) and shows the screen raster.
#include "qxplat/sdl.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "qxplat/globalmem.h"
#include "qxplat/headless.h"
#include "qxplat/user.h"

#ifdef QX_HAVE_SDL2
#include <SDL.h>
#endif

namespace qxplat::sdl {

#ifdef QX_HAVE_SDL2
namespace {
SDL_Window* g_win = nullptr;
SDL_Renderer* g_ren = nullptr;
SDL_Texture* g_tex = nullptr;
UINT g_timer = 0;
std::string g_clip;  // the last text taken from or given to the host

unsigned vk_of(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return unsigned('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return unsigned('0' + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + unsigned(k - SDLK_F1);
    switch (k) {
        case SDLK_RETURN: case SDLK_KP_ENTER: return VK_RETURN;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_TAB: return VK_TAB;
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_DELETE: return VK_DELETE;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_HOME: return VK_HOME;
        case SDLK_END: return VK_END;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_UP: return VK_UP;
        case SDLK_DOWN: return VK_DOWN;
        case SDLK_LSHIFT: case SDLK_RSHIFT: return VK_SHIFT;
        case SDLK_LCTRL: case SDLK_RCTRL: return VK_CONTROL;
        case SDLK_LALT: case SDLK_RALT: return VK_MENU;
        case SDLK_CAPSLOCK: return VK_CAPITAL;
        case SDLK_SEMICOLON: return VK_OEM_1;
        case SDLK_EQUALS: return VK_OEM_PLUS;
        case SDLK_COMMA: return VK_OEM_COMMA;
        case SDLK_MINUS: return VK_OEM_MINUS;
        case SDLK_PERIOD: return VK_OEM_PERIOD;
        case SDLK_SLASH: return VK_OEM_2;
        case SDLK_BACKQUOTE: return VK_OEM_3;
        case SDLK_LEFTBRACKET: return VK_OEM_4;
        case SDLK_BACKSLASH: return VK_OEM_5;
        case SDLK_RIGHTBRACKET: return VK_OEM_6;
        case SDLK_QUOTE: return VK_OEM_7;
        case SDLK_KP_PLUS: return VK_ADD;
        case SDLK_KP_MINUS: return VK_SUBTRACT;
        case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
        case SDLK_KP_DIVIDE: return VK_DIVIDE;
        default: return 0;
    }
}

// Host clipboard text <-> CF_TEXT, when either side changed.
void sync_clipboard() {
    if (SDL_HasClipboardText()) {
        char* t = SDL_GetClipboardText();
        std::string host = t ? t : "";
        SDL_free(t);
        if (host != g_clip && OpenClipboard(nullptr)) {
            g_clip = host;
            EmptyClipboard();
            HGLOBAL m = GlobalAlloc(0x0002, host.size() + 1);
            if (m) {
                std::memcpy(GlobalLock(m), host.c_str(), host.size() + 1);
                GlobalUnlock(m);
                SetClipboardData(CF_TEXT, m);
            }
            CloseClipboard();
            return;
        }
    }
    if (OpenClipboard(nullptr)) {
        if (HANDLE d = GetClipboardData(CF_TEXT)) {
            HGLOBAL m = static_cast<HGLOBAL>(d);
            const char* p = static_cast<const char*>(GlobalLock(m));
            std::string ours = p ? std::string(p, strnlen(p, GlobalSize(m))) : std::string();
            GlobalUnlock(m);
            if (ours != g_clip) {
                g_clip = ours;
                SDL_SetClipboardText(ours.c_str());
            }
        }
        CloseClipboard();
    }
}

void present() {
    SDL_UpdateTexture(g_tex, nullptr, headless::screen_pixels(), headless::screen_width() * 4);
    SDL_RenderClear(g_ren);
    SDL_RenderCopy(g_ren, g_tex, nullptr, nullptr);
    SDL_RenderPresent(g_ren);
}

void tick(HWND, UINT, UINT, DWORD) {
    if (!g_win) return;
    uint32_t now = headless::time_now();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: {
                HWND a = GetActiveWindow();
                if (a) PostMessage(a, WM_SYSCOMMAND, SC_CLOSE, 0);
                else PostQuitMessage(0);
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                if (unsigned vk = vk_of(e.key.keysym.sym)) headless::key_at(now, vk, e.type == SDL_KEYDOWN);
                break;
            case SDL_MOUSEMOTION: headless::mouse_at(now, e.motion.x, e.motion.y); break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                int b = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
                headless::button_at(now, b, e.type == SDL_MOUSEBUTTONDOWN, e.button.x, e.button.y);
                break;
            }
            case SDL_MOUSEWHEEL: {
                // No wheel message in this window system: the wheel scrolls
                // the window under the mouse by lines.
                int x = 0, y = 0;
                SDL_GetMouseState(&x, &y);
                float lx = 0, ly = 0;
                SDL_RenderWindowToLogical(g_ren, x, y, &lx, &ly);
                HWND w = WindowFromPoint(POINT{int(lx), int(ly)});
                if (w && e.wheel.y)
                    for (int i = 0; i < std::abs(e.wheel.y) * 3; ++i)
                        PostMessage(w, WM_VSCROLL, e.wheel.y > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
                break;
            }
            default: break;
        }
    }
    sync_clipboard();
    present();
}
}  // namespace

bool start() {
    if (g_win) return true;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    int w = headless::screen_width(), h = headless::screen_height();
    g_win = SDL_CreateWindow("Quaxel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, SDL_WINDOW_RESIZABLE);
    if (!g_win) {
        SDL_Quit();
        return false;
    }
    g_ren = SDL_CreateRenderer(g_win, -1, SDL_RENDERER_PRESENTVSYNC);
    if (!g_ren) g_ren = SDL_CreateRenderer(g_win, -1, SDL_RENDERER_SOFTWARE);
    if (!g_ren) {
        stop();
        return false;
    }
    // Mouse positions arrive in virtual-screen coordinates at any size.
    SDL_RenderSetLogicalSize(g_ren, w, h);
    g_tex = SDL_CreateTexture(g_ren, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
    // The display's pace; the timer also keeps the queue waiting for input.
    g_timer = SetTimer(nullptr, 0, 16, tick);
    present();
    return g_tex != nullptr && g_timer != 0;
}

void stop() {
    if (g_timer) KillTimer(nullptr, g_timer);
    g_timer = 0;
    if (g_tex) SDL_DestroyTexture(g_tex);
    if (g_ren) SDL_DestroyRenderer(g_ren);
    if (g_win) SDL_DestroyWindow(g_win);
    if (g_win) SDL_Quit();
    g_tex = nullptr;
    g_ren = nullptr;
    g_win = nullptr;
}

bool active() { return g_win != nullptr; }

bool window_origin(int* x, int* y) {
    if (!g_win) return false;
    SDL_GetWindowPosition(g_win, x, y);
    return true;
}

namespace {
struct AutoStart {
    AutoStart() {
        const char* d = std::getenv("QX_DISPLAY");
        if (d && std::strcmp(d, "sdl") == 0) start();
    }
};
AutoStart g_auto;
}  // namespace

#else
bool start() { return false; }
void stop() {}
bool active() { return false; }
bool window_origin(int*, int*) { return false; }
#endif

}  // namespace qxplat::sdl
