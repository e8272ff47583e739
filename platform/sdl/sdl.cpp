// The desktop window over SDL2. The window system runs as headless on the
// virtual screen; this back end shows that screen 1:1 in one host window of
// the same size and turns the host's events into the input script.
//
// - Input: every key, character, motion, button and wheel event of the host
//   is added to the input script with its own time, in order; the queue
//   turns them into messages one after the other (input.cpp), so double
//   clicks, activation, capture and focus are decided as for any input.
// - Showing: the queue calls show() before it waits and at most once a
//   display frame while the program is busy; the rows that changed since
//   the last show go to the host window, with the caret drawn over them.
// - Waiting: the queue sleeps on the host connection's descriptor (a wake
//   descriptor) and on the caret's next blink; nothing polls.
// - Size: the screen takes the host window's size; the window that filled
//   the screen (the main window) follows it. Host window events (exposed,
//   resized, restored, focus) draw everything again. Closing the host
//   window is the main window's Close; minimising the main window
//   minimises the host window, and restoring that restores it.
#include "qxplat/sdl.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../user/user_impl.h"
#include "qxplat/charset.h"
#include "qxplat/globalmem.h"
#include "qxplat/headless.h"
#include "qxplat/user.h"

#include "sdl/sdlapi.h"

namespace qxplat::sdl {

bool wanted() {
    const char* d = std::getenv("QX_DISPLAY");
    if (d && *d) return std::strcmp(d, "sdl") == 0;
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

#ifdef QX_HAVE_SDL2
int host_connection_fd(SDL_Window* window);  // hostfd.cpp

namespace {
using namespace qxplat::usr;

SDL_Window* g_win = nullptr;
int g_fd = -1;                  // the host connection (-1: none; then a display frame paces the waits)
std::vector<uint32_t> g_shown;  // the screen as the host shows it
bool g_all = true;              // the next show copies everything
bool g_visible = false;         // the host window is shown
bool g_iconic = false;          // the main window was minimised at the last show
bool g_in_show = false;
uint16_t g_mod = 0;     // the host's modifiers as the last key event left them
DWORD g_last_time = 0;  // time of the last event added
std::string g_clip;     // the last text taken from or given to the host
std::string g_title;    // the host window's title
RECT g_caret{};         // where the caret was drawn (empty: nowhere)
HCURSOR g_cursor = nullptr;
SDL_Cursor* g_cursors[SDL_NUM_SYSTEM_CURSORS] = {};

unsigned vk_of(SDL_Keycode k) {
    if (k >= SDLK_a && k <= SDLK_z) return unsigned('A' + (k - SDLK_a));
    if (k >= SDLK_0 && k <= SDLK_9) return unsigned('0' + (k - SDLK_0));
    if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + unsigned(k - SDLK_F1);
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return VK_NUMPAD0 + 1 + unsigned(k - SDLK_KP_1);
    switch (k) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return VK_RETURN;
        case SDLK_ESCAPE:
            return VK_ESCAPE;
        case SDLK_TAB:
            return VK_TAB;
        case SDLK_BACKSPACE:
            return VK_BACK;
        case SDLK_SPACE:
            return VK_SPACE;
        case SDLK_DELETE:
            return VK_DELETE;
        case SDLK_INSERT:
            return VK_INSERT;
        case SDLK_HOME:
            return VK_HOME;
        case SDLK_END:
            return VK_END;
        case SDLK_PAGEUP:
            return VK_PRIOR;
        case SDLK_PAGEDOWN:
            return VK_NEXT;
        case SDLK_LEFT:
            return VK_LEFT;
        case SDLK_RIGHT:
            return VK_RIGHT;
        case SDLK_UP:
            return VK_UP;
        case SDLK_DOWN:
            return VK_DOWN;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT:
            return VK_MENU;
        case SDLK_CAPSLOCK:
            return VK_CAPITAL;
        case SDLK_NUMLOCKCLEAR:
            return VK_NUMLOCK;
        case SDLK_SCROLLLOCK:
            return VK_SCROLL;
        case SDLK_PAUSE:
            return VK_PAUSE;
        case SDLK_PRINTSCREEN:
            return VK_SNAPSHOT;
        case SDLK_SEMICOLON:
            return VK_OEM_1;
        case SDLK_EQUALS:
            return VK_OEM_PLUS;
        case SDLK_COMMA:
            return VK_OEM_COMMA;
        case SDLK_MINUS:
            return VK_OEM_MINUS;
        case SDLK_PERIOD:
            return VK_OEM_PERIOD;
        case SDLK_SLASH:
            return VK_OEM_2;
        case SDLK_BACKQUOTE:
            return VK_OEM_3;
        case SDLK_LEFTBRACKET:
            return VK_OEM_4;
        case SDLK_BACKSLASH:
            return VK_OEM_5;
        case SDLK_RIGHTBRACKET:
            return VK_OEM_6;
        case SDLK_QUOTE:
            return VK_OEM_7;
        case SDLK_KP_0:
            return VK_NUMPAD0;
        case SDLK_KP_PERIOD:
            return VK_DECIMAL;
        case SDLK_KP_PLUS:
            return VK_ADD;
        case SDLK_KP_MINUS:
            return VK_SUBTRACT;
        case SDLK_KP_MULTIPLY:
            return VK_MULTIPLY;
        case SDLK_KP_DIVIDE:
            return VK_DIVIDE;
        default:
            return 0;
    }
}

// The time of a host event on the platform's clock, never before the one
// added last.
DWORD time_of(Uint32 stamp) {
    const DWORD now = headless::time_now();
    const Uint32 age = std::min<Uint32>(SDL_GetTicks() - stamp, 1000);
    DWORD t = now - age;
    if (int32_t(t - g_last_time) < 0) t = g_last_time;
    g_last_time = t;
    return t;
}

void key(DWORD t, const SDL_KeyboardEvent& k) {
    const bool down = k.type == SDL_KEYDOWN;
    g_mod = k.keysym.mod;
    // AltGr is Ctrl and Alt together, as the keyboards that have it give it.
    if (k.keysym.sym == SDLK_MODE) {
        headless::key_at(t, VK_CONTROL, down);
        headless::key_at(t, VK_MENU, down);
        return;
    }
    unsigned vk = vk_of(k.keysym.sym);
    if (vk == VK_PAUSE && (k.keysym.mod & KMOD_CTRL)) vk = VK_CANCEL;
    if (vk) headless::key_at(t, vk, down);
}

// Text of the host's keyboard layout. Characters typed with Ctrl or Alt
// (not AltGr) come from the keys themselves (TranslateMessage).
void text(DWORD t, const char* utf8) {
    if ((g_mod & (KMOD_CTRL | KMOD_ALT)) && !(g_mod & KMOD_MODE)) return;
    for (char c : utf8_to_ansi(utf8))
        if (uint8_t(c) >= 32) headless::char_at(t, uint8_t(c));
}

// Keys still down when the host window loses the keyboard go up.
void release_keys(DWORD t) {
    for (unsigned vk = 8; vk < 256; ++vk)
        if (GetKeyState(int(vk)) & 0x8000) headless::key_at(t, vk, false);
}

// The lock keys' lights as the host has them.
void take_lock_keys() {
    BYTE keys[256];
    GetKeyboardState(keys);
    const SDL_Keymod m = SDL_GetModState();
    keys[VK_CAPITAL] = BYTE((keys[VK_CAPITAL] & 0x80) | ((m & KMOD_CAPS) ? 1 : 0));
    keys[VK_NUMLOCK] = BYTE((keys[VK_NUMLOCK] & 0x80) | ((m & KMOD_NUM) ? 1 : 0));
    SetKeyboardState(keys);
}

// The main window: the lowest visible top-level window that nothing owns.
HWND main_window() {
    HWND found = nullptr;
    for (HWND h : desk()->children)
        if (Wnd* w = get(h); w && (w->style & WS_VISIBLE) && !w->owner) found = h;
    return found;
}

void close_main() {
    HWND m = main_window();
    if (!m) return;
    if (!IsWindowEnabled(m)) {
        // A modal window is up: it comes forward instead.
        MessageBeep(0);
        if (HWND p = GetLastActivePopup(m); p && p != m) SetActiveWindow(p);
        return;
    }
    PostMessage(m, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void redraw_all() {
    g_all = true;
    InvalidateRect(nullptr, nullptr, TRUE);
}

// Host clipboard text into CF_TEXT, when the host's changed.
void take_host_clipboard() {
    if (!SDL_HasClipboardText()) return;
    char* t = SDL_GetClipboardText();
    std::string host = utf8_to_ansi(t ? t : "");
    SDL_free(t);
    if (host == g_clip || !OpenClipboard(nullptr)) return;
    g_clip = host;
    EmptyClipboard();
    if (HGLOBAL m = GlobalAlloc(0x0002, host.size() + 1)) {
        std::memcpy(GlobalLock(m), host.c_str(), host.size() + 1);
        GlobalUnlock(m);
        SetClipboardData(CF_TEXT, m);
    }
    CloseClipboard();
}

// CF_TEXT to the host, when ours changed.
void give_clipboard() {
    if (!OpenClipboard(nullptr)) return;
    if (HANDLE d = GetClipboardData(CF_TEXT)) {
        HGLOBAL m = static_cast<HGLOBAL>(d);
        const char* p = static_cast<const char*>(GlobalLock(m));
        std::string ours = p ? std::string(p, strnlen(p, GlobalSize(m))) : std::string();
        GlobalUnlock(m);
        if (ours != g_clip) {
            g_clip = ours;
            SDL_SetClipboardText(ansi_to_utf8(ours).c_str());
        }
    }
    CloseClipboard();
}

void window_event(DWORD t, const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            headless::set_screen_size(e.data1, e.data2);
            redraw_all();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            release_keys(t);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            take_lock_keys();
            take_host_clipboard();
            redraw_all();
            break;
        case SDL_WINDOWEVENT_RESTORED:
            // The host window back from the task bar brings the main window
            // back from its icon.
            if (HWND m = main_window(); m && IsIconic(m)) PostMessage(m, WM_SYSCOMMAND, SC_RESTORE, 0);
            redraw_all();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
            redraw_all();
            break;
        case SDL_WINDOWEVENT_CLOSE:
            close_main();
            break;
        default:
            break;
    }
}

// Takes the host's events into the input script; true when there were any.
bool take_events() {
    SDL_PumpEvents();
    SDL_Event e;
    bool any = false;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        any = true;
        const DWORD t = time_of(e.common.timestamp);
        switch (e.type) {
            case SDL_WINDOWEVENT:
                window_event(t, e.window);
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                key(t, e.key);
                break;
            case SDL_TEXTINPUT:
                text(t, e.text.text);
                break;
            case SDL_MOUSEMOTION:
                headless::mouse_at(t, e.motion.x, e.motion.y);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const int b = e.button.button == SDL_BUTTON_LEFT     ? 0
                              : e.button.button == SDL_BUTTON_RIGHT  ? 1
                              : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                                     : -1;
                if (b >= 0) headless::button_at(t, b, e.type == SDL_MOUSEBUTTONDOWN, e.button.x, e.button.y);
                break;
            }
            case SDL_MOUSEWHEEL: {
                int y = e.wheel.y;
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
                POINT at;
                GetCursorPos(&at);
                headless::wheel_at(t, y * 3, at.x, at.y);
                break;
            }
            case SDL_CLIPBOARDUPDATE:
                take_host_clipboard();
                break;
            default:
                break;
        }
    }
    return any;
}

bool on_host_input(int) {
    return take_events();
}

// The caret's rectangle on the screen while it is lit, else empty.
RECT caret_on_screen() {
    const Caret& c = st().caret;
    Wnd* w = get(c.hwnd);
    if (!w || !headless::caret_visible()) return RECT{};
    const POINT o = client_origin_screen(w);
    const RECT r{o.x + c.pos.x, o.y + c.pos.y, o.x + c.pos.x + c.width, o.y + c.pos.y + c.height};
    // Only where its window shows: a window above covers the caret too.
    const std::vector<RECT> shown = visible_rects(w, r, false);
    return shown.empty() ? RECT{} : shown.front();
}

bool next_blink(DWORD* t) {
    const Caret& c = st().caret;
    if (!c.hwnd || c.hide_count > 0) return false;
    const DWORD blink = std::max<UINT>(GetCaretBlinkTime(), 1);
    *t = c.start + ((headless::time_now() - c.start) / blink + 1) * blink;
    return true;
}

void show_cursor() {
    const HCURSOR c = st().cursor;
    if (c == g_cursor) return;
    g_cursor = c;
    SDL_SystemCursor kind = SDL_SYSTEM_CURSOR_ARROW;
    switch (handle_id(c)) {
        case IDC_IBEAM:
            kind = SDL_SYSTEM_CURSOR_IBEAM;
            break;
        case IDC_WAIT:
            kind = SDL_SYSTEM_CURSOR_WAIT;
            break;
        case IDC_CROSS:
            kind = SDL_SYSTEM_CURSOR_CROSSHAIR;
            break;
        case IDC_SIZE:
            kind = SDL_SYSTEM_CURSOR_SIZEALL;
            break;
        case IDC_SIZENWSE:
            kind = SDL_SYSTEM_CURSOR_SIZENWSE;
            break;
        case IDC_SIZENESW:
            kind = SDL_SYSTEM_CURSOR_SIZENESW;
            break;
        case IDC_SIZEWE:
            kind = SDL_SYSTEM_CURSOR_SIZEWE;
            break;
        case IDC_SIZENS:
            kind = SDL_SYSTEM_CURSOR_SIZENS;
            break;
        default:
            break;
    }
    if (!g_cursors[kind]) g_cursors[kind] = SDL_CreateSystemCursor(kind);
    if (g_cursors[kind]) SDL_SetCursor(g_cursors[kind]);
}

// The host window is shown while a top-level window is, with the main
// window's title.
bool follow_windows() {
    HWND m = main_window();
    if (m) {
        char t[256] = {};
        GetWindowText(m, t, sizeof t);
        if (t != g_title) {
            g_title = t;
            SDL_SetWindowTitle(g_win, ansi_to_utf8(g_title).c_str());
        }
    }
    // The main window minimised minimises the host window.
    const bool iconic = m && IsIconic(m);
    if (iconic && !g_iconic && g_visible) SDL_MinimizeWindow(g_win);
    g_iconic = iconic;
    const bool any = m != nullptr;
    if (any != g_visible) {
        g_visible = any;
        g_all = true;
        if (any)
            SDL_ShowWindow(g_win);
        else
            SDL_HideWindow(g_win);
    }
    return g_visible;
}

uint32_t host_pixel(uint32_t c, const SDL_PixelFormat* f) {
    return SDL_MapRGB(f, Uint8(c), Uint8(c >> 8), Uint8(c >> 16));
}

// Puts the rows that changed (and those of the caret) on the host window.
void present() {
    if (!follow_windows()) return;
    SDL_Surface* s = SDL_GetWindowSurface(g_win);
    if (!s || s->format->BytesPerPixel != 4) return;
    const int sw = headless::screen_width(), sh = headless::screen_height();
    const int w = std::min(sw, s->w), h = std::min(sh, s->h);
    if (g_shown.size() != size_t(sw) * size_t(sh)) {
        g_shown.assign(size_t(sw) * size_t(sh), 0);
        g_all = true;
    }
    const uint32_t* src = headless::screen_pixels();
    const RECT caret = caret_on_screen();
    auto caret_row = [&](const RECT& r, int y) { return !IsRectEmpty(&r) && y >= r.top && y < r.bottom; };
    std::vector<SDL_Rect> bands;
    bool locked = false;
    const bool fast =
        s->format->format == SDL_PIXELFORMAT_RGB888 || s->format->format == SDL_PIXELFORMAT_ARGB8888;
    for (int y = 0; y < h; ++y) {
        const uint32_t* row = src + size_t(y) * size_t(sw);
        uint32_t* shown = g_shown.data() + size_t(y) * size_t(sw);
        const bool changed = std::memcmp(row, shown, size_t(w) * 4) != 0;
        if (!g_all && !changed && !caret_row(caret, y) && !caret_row(g_caret, y)) continue;
        if (!locked && SDL_MUSTLOCK(s)) SDL_LockSurface(s);
        locked = true;
        auto* out =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + size_t(y) * size_t(s->pitch));
        if (fast)
            for (int x = 0; x < w; ++x) {
                const uint32_t c = row[x];
                out[x] = 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
            }
        else
            for (int x = 0; x < w; ++x) out[x] = host_pixel(row[x], s->format);
        std::memcpy(shown, row, size_t(w) * 4);
        if (caret_row(caret, y))
            for (int x = std::max(0, int(caret.left)); x < std::min(w, int(caret.right)); ++x)
                out[x] = fast ? out[x] ^ 0xFFFFFFu : host_pixel(~row[x], s->format);
        if (!bands.empty() && bands.back().y + bands.back().h == y)
            ++bands.back().h;
        else
            bands.push_back(SDL_Rect{0, y, w, 1});
    }
    if (locked && SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
    g_all = false;
    g_caret = caret;
    if (!bands.empty()) SDL_UpdateWindowSurfaceRects(g_win, bands.data(), int(bands.size()));
}

void show() {
    if (g_in_show || !g_win) return;
    g_in_show = true;
    // Events first: a new size is taken before drawing.
    take_events();
    give_clipboard();
    show_cursor();
    present();
    // What the host's answers brought along.
    take_events();
    g_in_show = false;
}

// Without a descriptor to sleep on, a display frame paces the waits.
bool next_show(DWORD* t) {
    if (g_fd < 0) {
        *t = headless::time_now() + 16;
        return true;
    }
    return next_blink(t);
}
}  // namespace

namespace {
// SDL's drivers that show nothing: with no display to reach, SDL falls back
// to them and the program would run on unseen.
bool shows_nothing(const char* driver) {
    return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

bool fail(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}
}  // namespace

bool start(std::string* why) {
    if (g_win) return true;
    if (!bind_library()) return fail(why, "the SDL2 library (libSDL2-2.0.so.0) cannot be loaded");
    // Signals are the program's (see end_on_signals); the host window's
    // Close is the main window's.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The screen is drawn here: the host's own window buffer shows it,
    // without loading a 3D driver for the copy.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(why, SDL_GetError());
    if (const char* driver = SDL_GetCurrentVideoDriver(); shows_nothing(driver)) {
        const std::string found = std::string("SDL found only its ") + (driver ? driver : "(none)") + " driver";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        const char* x = std::getenv("DISPLAY");
        const char* w = std::getenv("WAYLAND_DISPLAY");
        std::string where = (x && *x) ? std::string("DISPLAY=") + x : std::string();
        if (w && *w) where += (where.empty() ? "" : ", ") + std::string("WAYLAND_DISPLAY=") + w;
        return fail(why, where.empty() ? "no display is set (" + found + ")"
                                       : "no display can be reached at " + where + " (" + found + ")");
    }
    int w = 1024, h = 768;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        w = std::min(w, usable.w);
        h = std::min(h, usable.h);
    }
    w = std::max(w, 640);
    h = std::max(h, 480);
    g_win = SDL_CreateWindow("Quaxel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!g_win) {
        const std::string error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return fail(why, "the window cannot be made: " + error);
    }
    SDL_SetWindowMinimumSize(g_win, 640, 480);
    SDL_EventState(SDL_DROPFILE, SDL_DISABLE);
    SDL_EventState(SDL_DROPTEXT, SDL_DISABLE);
    headless::set_screen_size(w, h);
    g_all = true;
    g_visible = false;
    g_shown.clear();
    g_title.clear();
    g_cursor = nullptr;
    g_last_time = headless::time_now();
    headless::set_host_text_input(true);
    SDL_StartTextInput();
    take_lock_keys();
    g_fd = host_connection_fd(g_win);
    if (g_fd >= 0) add_wake_fd(g_fd, on_host_input);
    HostDisplay host;
    host.show = show;
    host.due = next_show;
    set_host_display(host);
    return true;
}

void stop() {
    if (!g_win) return;
    set_host_display(HostDisplay{});
    if (g_fd >= 0) remove_wake_fd(g_fd);
    g_fd = -1;
    headless::set_host_text_input(false);
    for (SDL_Cursor*& c : g_cursors) {
        if (c) SDL_FreeCursor(c);
        c = nullptr;
    }
    SDL_DestroyWindow(g_win);
    g_win = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool active() {
    return g_win != nullptr;
}

bool window_origin(int* x, int* y) {
    if (!g_win) return false;
    SDL_GetWindowPosition(g_win, x, y);
    return true;
}

#else
bool start(std::string* why) {
    if (why) *why = "this build has no desktop window (SDL2)";
    return false;
}
void stop() {}
bool active() {
    return false;
}
bool window_origin(int*, int*) {
    return false;
}
#endif

}  // namespace qxplat::sdl
