// Keyboard state, focus, activation, capture, mouse input with double
// clicks, cursors, carets, beeps and hooks.
#include <algorithm>
#include <cstdlib>
#include <map>

#include "qxplat/gdi.h"
#include "user_impl.h"

namespace qxplat::usr {

// Windows that h owns (directly or through their owners) stay above it, in
// their own order.
static void raise_owned(HWND h) {
    // The desktop's child list is in z order, topmost first.
    auto& z = desk()->children;
    std::vector<HWND> owned;
    // A window counts as owned when h appears anywhere up its chain of owners.
    for (HWND c : z)
        for (Wnd* o = get(c); o && o->owner; o = get(o->owner))
            if (o->owner == h) {
                owned.push_back(c);
                break;
            }
    if (owned.empty()) return;
    // Owned windows are taken out and put back at the front in the order they had, so they sit
    // above h once h has been raised.
    z.erase(std::remove_if(z.begin(), z.end(),
                           [&](HWND c) { return std::find(owned.begin(), owned.end(), c) != owned.end(); }),
            z.end());
    z.insert(z.begin(), owned.begin(), owned.end());
}

// Sends the deactivation to the old window, records the new one, brings it to the top with its
// owned windows, then sends it WM_NCACTIVATE and WM_ACTIVATE. how becomes the low word of
// WM_ACTIVATE's wParam; the high word says whether the window is minimized.
void activate(HWND h, UINT how) {
    State& s = st();
    HWND old = s.active;
    // Activating the window already active sends nothing.
    if (old == h) return;
    if (old && IsWindow(old)) {
        send(old, WM_NCACTIVATE, FALSE, 0);
        send(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, WORD(IsIconic(old))), reinterpret_cast<LPARAM>(h));
    }
    // A handle destroyed during deactivation is treated as activating nothing, which also clears
    // the focus.
    if (h && !IsWindow(h)) h = nullptr;
    s.active = h;
    if (!h) {
        if (s.focus) SetFocus(nullptr);
        return;
    }
    Wnd* w = get(h);
    // Where the user came from; a window of its own (a dialog it opened)
    // handing the activation back, or one going away, is not that.
    Wnd* o = old ? get(old) : nullptr;
    bool own = false;
    // Walks up the old window's owners to see whether one of them is h.
    for (Wnd* up = o; up && !own; up = up->owner ? get(up->owner) : nullptr) own = up->owner == h;
    if (o && !o->destroying && !own) w->activated_from = old;
    link_child(desk(), h, HWND_TOP);
    raise_owned(h);
    // The owner remembers this window as its last active popup.
    if (w->owner)
        if (Wnd* o = get(w->owner)) o->last_popup = h;
    send(h, WM_NCACTIVATE, TRUE, 0);
    // The WM_NCACTIVATE handler may have activated another window; WM_ACTIVATE is then not sent
    // for this one.
    if (s.active != h) return;
    send(h, WM_ACTIVATE, MAKEWPARAM(WORD(how), WORD(IsIconic(h))), reinterpret_cast<LPARAM>(old));
}

// Called for a window going away: drops the capture and focus held by it or any descendant, and
// passes activation on when it is the active top-level window.
void focus_window_destroyed(Wnd* w) {
    State& s = st();
    HWND h = w->h;
    if (s.capture && (s.capture == h || IsChild(h, s.capture))) ReleaseCapture();
    if (s.focus && (s.focus == h || IsChild(h, s.focus))) {
        Wnd* p = get(w->parent);
        // Focus moves up to a parent that is not itself being destroyed; otherwise no window keeps
        // it.
        if (is_child(w) && p && !p->destroying)
            SetFocus(w->parent);
        else
            SetFocus(nullptr);
    }
    if (!is_child(w) && s.active == h) activate_next(h);
}

// Builds a key message lParam: repeat count 1, the key code in bits 16..23, bit 29 while Alt is
// down, bit 30 when the key was down already, bit 31 on release. Example: a fresh press of 0x41
// without Alt gives 0x00410001.
static DWORD key_lparam(UINT vk, bool down, bool was_down) {
    DWORD lp = 1;
    lp |= DWORD(vk & 0xFF) << 16;
    if (st().keys[VK_MENU] & 0x80) lp |= 1u << 29;
    if (was_down) lp |= 1u << 30;
    if (!down) lp |= 1u << 31;
    return lp;
}

void deliver_key(UINT vk, bool down, DWORD time) {
    State& s = st();
    vk &= 0xFF;
    // In keys, 0x80 means down and 0x01 is the toggle, flipped on each press that does not repeat
    // a held key.
    bool was_down = s.keys[vk] & 0x80;
    if (down) {
        if (!was_down) s.keys[vk] ^= 0x01;
        s.keys[vk] |= 0x80;
        // async_pressed stays set until GetAsyncKeyState reads it.
        s.async_pressed[vk] = 1;
        // alt_alone is set by a fresh Alt or F10 press and cleared by any other key press; the
        // key-up handling in DefWindowProc uses it to open the menu.
        if (vk == VK_MENU || vk == VK_F10) {
            if (!was_down) s.alt_alone = true;
        } else {
            s.alt_alone = false;
        }
    } else {
        s.keys[vk] &= ~0x80;
    }
    bool alt = s.keys[VK_MENU] & 0x80;
    bool ctrl = s.keys[VK_CONTROL] & 0x80;
    // Alt without Ctrl makes system key messages, as do Alt and F10 themselves; with no focus the
    // active window gets the key, always as a system key.
    bool sys = (alt && !ctrl) || vk == VK_MENU || vk == VK_F10;
    HWND target = s.focus;
    if (!target) {
        target = s.active;
        sys = true;
    }
    if (!target) return;
    MSG m;
    m.hwnd = target;
    m.message = sys ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    m.wParam = vk;
    m.lParam = LPARAM(key_lparam(vk, down, was_down));
    m.time = time;
    m.pt = s.cursor_pos;
    // A keyboard hook returning nonzero swallows the key.
    if (has_hook(WH_KEYBOARD) && call_hooks(WH_KEYBOARD, HC_ACTION, vk, m.lParam)) return;
    post_input(m);
}

// Characters go to the focus, or to the active window when nothing has focus; only the low byte is
// sent, with repeat count 1.
void deliver_char(UINT ch, DWORD time) {
    State& s = st();
    HWND target = s.focus ? s.focus : s.active;
    if (!target) return;
    MSG m;
    m.hwnd = target;
    m.message = WM_CHAR;
    m.wParam = ch & 0xFF;
    m.lParam = 1;
    m.time = time;
    m.pt = s.cursor_pos;
    post_input(m);
}

// Builds the button and modifier flags client mouse messages carry in wParam, from the current key
// state.
static UINT mk_flags() {
    State& s = st();
    UINT f = 0;
    if (s.keys[VK_LBUTTON] & 0x80) f |= MK_LBUTTON;
    if (s.keys[VK_RBUTTON] & 0x80) f |= MK_RBUTTON;
    if (s.keys[VK_MBUTTON] & 0x80) f |= MK_MBUTTON;
    if (s.keys[VK_SHIFT] & 0x80) f |= MK_SHIFT;
    if (s.keys[VK_CONTROL] & 0x80) f |= MK_CONTROL;
    return f;
}

// Finds the nearest MDI child at or above the clicked window and tells it of the click.
void mdi_click(HWND target) {
    for (Wnd* w = get(target); w; w = get(w->parent))
        if (is_mdi_child(w)) {
            mdi_child_activated_by_click(w->h);
            return;
        }
}

// kind: 0 move, 1/2 left down/up, 3/4 right, 5/6 middle.
void deliver_mouse(UINT kind, POINT pt, DWORD time) {
    State& s = st();
    // The point is kept on the screen, then inside the clip rectangle when one is on; the cursor
    // position is stored even for a kind that is then rejected.
    int sx = GetSystemMetrics(SM_CXSCREEN), sy = GetSystemMetrics(SM_CYSCREEN);
    pt.x = std::clamp(int(pt.x), 0, sx - 1);
    pt.y = std::clamp(int(pt.y), 0, sy - 1);
    if (s.clip_on) {
        pt.x = std::clamp(int(pt.x), int(s.clip.left), int(std::max(s.clip.left, s.clip.right - 1)));
        pt.y = std::clamp(int(pt.y), int(s.clip.top), int(std::max(s.clip.top, s.clip.bottom - 1)));
    }
    s.cursor_pos = pt;
    static const UINT msgs[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN,
                                WM_RBUTTONUP, WM_MBUTTONDOWN, WM_MBUTTONUP};
    static const UINT vks[] = {0, VK_LBUTTON, VK_LBUTTON, VK_RBUTTON, VK_RBUTTON, VK_MBUTTON, VK_MBUTTON};
    if (kind > 6) return;
    UINT msg = msgs[kind];
    bool down = kind == 1 || kind == 3 || kind == 5;
    if (kind) {
        if (down) {
            s.keys[vks[kind]] |= 0x80;
            s.async_pressed[vks[kind]] = 1;
        } else {
            s.keys[vks[kind]] &= ~0x80;
        }
    }
    HWND target;
    int hit;
    // With the capture set, every mouse message goes to the capturing window as client input.
    if (s.capture) {
        target = s.capture;
        hit = HTCLIENT;
    } else {
        target = WindowFromPoint(pt);
        if (!target) return;
        // WM_NCHITTEST takes screen coordinates.
        hit = int(send(target, WM_NCHITTEST, 0, MAKELPARAM(WORD(pt.x), WORD(pt.y))));
        // A transparent child (a label, a group box) lets the point through
        // to the windows beneath it, then to its parent.
        while (hit == HTTRANSPARENT && is_child(get(target))) {
            HWND beneath = window_beneath_at(target, pt);
            target = beneath ? beneath : GetParent(target);
            hit = int(send(target, WM_NCHITTEST, 0, MAKELPARAM(WORD(pt.x), WORD(pt.y))));
        }
        // A hit-test handler may destroy the window.
        if (!IsWindow(target)) return;
    }
    Wnd* w = get(target);
    // A disabled top-level window gets no mouse input, and a press on it beeps; the capture path
    // skips this check.
    if (!s.capture && !IsWindowEnabled(toplevel_of(target))) {
        if (down) MessageBeep(0);
        return;
    }
    bool client = hit == HTCLIENT || s.capture;
    // Double clicks.
    if (down) {
        bool dbl = false;
        // A press is a double click when it is the same button on the same window within the
        // double-click time and within half the double-click box each way from the last press; in
        // the client area the class must also have CS_DBLCLKS.
        if (s.last_click.msg == msg && s.last_click.hwnd == target &&
            time - s.last_click.time <= s.dblclk_time &&
            std::abs(pt.x - s.last_click.pt.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
            std::abs(pt.y - s.last_click.pt.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2 &&
            (!client || (w->cls && (w->cls->style & CS_DBLCLKS))))
            dbl = true;
        if (dbl) {
            msg += 2;  // the double-click message follows the up message
            // Clearing the last press makes a third click count as a single one again.
            s.last_click.msg = 0;
        } else {
            s.last_click.msg = msg;
            s.last_click.hwnd = target;
            s.last_click.time = time;
            s.last_click.pt = pt;
        }
    }
    // Non-client messages sit at a fixed offset below the client ones: WM_LBUTTONDOWN 0x201
    // becomes WM_NCLBUTTONDOWN 0xA1.
    UINT final_msg = client ? msg : msg - (WM_MOUSEMOVE - WM_NCMOUSEMOVE);
    if (has_hook(WH_MOUSE)) {
        MOUSEHOOKSTRUCT mh;
        mh.pt = pt;
        mh.hwnd = target;
        mh.wHitTestCode = UINT(hit);
        // A mouse hook returning nonzero swallows the event.
        if (call_hooks(WH_MOUSE, HC_ACTION, final_msg, reinterpret_cast<LPARAM>(&mh))) return;
        if (!IsWindow(target)) return;
    }
    if (!s.capture) {
        // WM_SETCURSOR is skipped under capture; its lParam carries the hit code and the mouse
        // message.
        send(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(WORD(hit), WORD(msg)));
        if (!IsWindow(target)) return;
    }
    if (down) {
        HWND top = toplevel_of(target);
        // A press in an inactive top-level window asks the target whether to activate:
        // MA_ACTIVATE, MA_ACTIVATEANDEAT or 0 activate, and both eat answers drop the press.
        if (top && top != s.active) {
            LRESULT r = send(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                             MAKELPARAM(WORD(hit), WORD(msg)));
            if (r == MA_ACTIVATE || r == MA_ACTIVATEANDEAT || r == 0) SetActiveWindow(top);
            if (r == MA_ACTIVATEANDEAT || r == MA_NOACTIVATEANDEAT) return;
        }
        if (!IsWindow(target)) return;
        mdi_click(target);
        if (!IsWindow(target)) return;
        // The parents of a child that is clicked hear of it.
        if (client && is_child(get(target))) {
            POINT c = pt;
            std::vector<HWND> chain;
            // Parents are collected first, stopping above a child with WS_EX_NOPARENTNOTIFY, then
            // each is told with the point in its own client coordinates.
            for (Wnd* x = get(target); x && is_child(x) && !(x->exstyle & WS_EX_NOPARENTNOTIFY);
                 x = get(x->parent))
                chain.push_back(x->parent);
            for (HWND p : chain) {
                if (!IsWindow(p)) break;
                POINT pc = c;
                ScreenToClient(p, &pc);
                send(p, WM_PARENTNOTIFY, MAKEWPARAM(WORD(msg), 0), MAKELPARAM(WORD(pc.x), WORD(pc.y)));
            }
            if (!IsWindow(target)) return;
        }
    }
    MSG m;
    m.hwnd = target;
    m.message = final_msg;
    m.time = time;
    m.pt = pt;
    // Client messages carry client coordinates and button flags; non-client ones carry the hit
    // code and screen coordinates.
    if (client) {
        POINT c = pt;
        ScreenToClient(target, &c);
        m.wParam = mk_flags();
        m.lParam = MAKELPARAM(WORD(c.x), WORD(c.y));
    } else {
        m.wParam = WPARAM(hit);
        m.lParam = MAKELPARAM(WORD(pt.x), WORD(pt.y));
    }
    post_input(m);
}

// No wheel message in this window system: the window under the point
// scrolls by lines.
void deliver_wheel(int lines, POINT pt) {
    HWND w = WindowFromPoint(pt);
    if (!w || !IsWindowEnabled(toplevel_of(w))) return;
    // One WM_VSCROLL is posted per line; positive counts scroll up.
    for (int i = 0; i < std::abs(lines); ++i)
        PostMessage(w, WM_VSCROLL, lines > 0 ? SB_LINEUP : SB_LINEDOWN, 0);
}

bool has_hook(int kind) {
    for (auto& h : st().hooks)
        if (h.kind == kind) return true;
    return false;
}

// Only the newest hook of the kind is called; older ones run only if it passes the call on through
// CallNextHookEx.
LRESULT call_hooks(int kind, int code, WPARAM wp, LPARAM lp) {
    auto& hs = st().hooks;
    for (auto it = hs.rbegin(); it != hs.rend(); ++it)
        if (it->kind == kind) {
            HOOKPROC p = it->proc;
            return p(code, wp, lp);
        }
    return 0;
}

}  // namespace qxplat::usr

namespace qxplat {
using namespace usr;

// Maps a character to a virtual key in the low word and a shift state in the high word: 1 for
// Shift, 2 for Ctrl. Example: 'A' gives 0x00010041, and character 3 gives 'C' with Ctrl,
// 0x00020043; an unmapped character gives 0xFFFFFFFF.
DWORD OemKeyScan(WORD oem) {
    const UINT c = oem & 0xFF;
    auto key = [](UINT vk, DWORD shift) { return (shift << 16) | vk; };
    if (c >= 'a' && c <= 'z') return key(c - 'a' + 'A', 0);
    if (c >= 'A' && c <= 'Z') return key(c, 1);
    if (c >= '0' && c <= '9') return key(c, 0);
    // The character at index i is shifted digit i, so ')' maps to '0' with Shift.
    static const char shifted_digits[] = ")!@#$%^&*(";
    for (UINT i = 0; i < 10; ++i)
        if (UINT(uint8_t(shifted_digits[i])) == c) return key('0' + i, 1);
    struct Oem {
        UINT vk;
        char plain, shifted;
    };
    static const Oem oems[] = {{VK_OEM_1, ';', ':'},      {VK_OEM_PLUS, '=', '+'}, {VK_OEM_COMMA, ',', '<'},
                               {VK_OEM_MINUS, '-', '_'},  {VK_OEM_PERIOD, '.', '>'}, {VK_OEM_2, '/', '?'},
                               {VK_OEM_3, '`', '~'},      {VK_OEM_4, '[', '{'},      {VK_OEM_5, '\\', '|'},
                               {VK_OEM_6, ']', '}'},      {VK_OEM_7, '\'', '"'}};
    for (const Oem& o : oems) {
        if (UINT(uint8_t(o.plain)) == c) return key(o.vk, 0);
        if (UINT(uint8_t(o.shifted)) == c) return key(o.vk, 1);
    }
    switch (c) {
        case ' ': return key(VK_SPACE, 0);
        case 8: return key(VK_BACK, 0);
        case 9: return key(VK_TAB, 0);
        case 13: return key(VK_RETURN, 0);
        case 27: return key(VK_ESCAPE, 0);
        default: break;
    }
    // Remaining codes 1..26 are Ctrl plus a letter; 8, 9, 13 and 27 were already taken above as
    // their own keys.
    if (c >= 1 && c <= 26) return key(c - 1 + 'A', 2);
    return 0xFFFFFFFFu;
}

UINT MapVirtualKey(UINT code, UINT type) {
    // Key codes serve as scan codes here, so types 0 and 1 return the low byte unchanged; other
    // types give 0.
    return type <= 1 ? (code & 0xFF) : 0;
}

int16_t GetKeyState(int vk) {
    BYTE k = st().keys[vk & 0xFF];
    // Bit 15 is set while the key is down; bit 0 is the toggle.
    return int16_t(((k & 0x80) ? 0x8000 : 0) | (k & 0x01));
}

int16_t GetAsyncKeyState(int vk) {
    State& s = st();
    BYTE k = s.keys[vk & 0xFF];
    // Bit 0 reports a press since the last call and is cleared by this read.
    int16_t r = int16_t(((k & 0x80) ? 0x8000 : 0) | (s.async_pressed[vk & 0xFF] ? 1 : 0));
    s.async_pressed[vk & 0xFF] = 0;
    return r;
}

void GetKeyboardState(BYTE* state) {
    if (state) std::copy(st().keys, st().keys + 256, state);
}

void SetKeyboardState(const BYTE* state) {
    if (state) std::copy(state, state + 256, st().keys);
}

// Activates the window's top-level window first if it is not active, then sends WM_KILLFOCUS to
// the old focus and WM_SETFOCUS to the new one, each naming the other. Returns the previous focus;
// if the new window is gone after the kill message, focus is left as it was.
HWND SetFocus(HWND hwnd) {
    State& s = st();
    if (hwnd) {
        Wnd* w = get(hwnd);
        if (!w) return nullptr;
        HWND top = toplevel_of(hwnd);
        if (top != s.active) {
            activate(top, WA_ACTIVE);
            if (!IsWindow(hwnd)) return nullptr;
        }
    }
    HWND old = s.focus;
    if (old == hwnd) return old;
    if (old && IsWindow(old)) send(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd && !IsWindow(hwnd)) return old;
    s.focus = hwnd;
    if (hwnd) send(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    return old;
}

HWND GetFocus() {
    return IsWindow(st().focus) ? st().focus : nullptr;
}

HWND SetActiveWindow(HWND hwnd) {
    HWND old = st().active;
    if (hwnd) {
        Wnd* w = get(hwnd);
        // A child window cannot be made active.
        if (!w || is_child(w)) return nullptr;
    }
    activate(hwnd, WA_ACTIVE);
    return old;
}

HWND GetActiveWindow() {
    return IsWindow(st().active) ? st().active : nullptr;
}
BOOL SetForegroundWindow(HWND hwnd) {
    // Gives TRUE when a window was active before the call or the top-level window is active after
    // it.
    return SetActiveWindow(toplevel_of(hwnd)) || GetActiveWindow() == toplevel_of(hwnd);
}
HWND GetForegroundWindow() {
    return GetActiveWindow();
}

HWND SetCapture(HWND hwnd) {
    HWND old = st().capture;
    // A destroyed window cannot take the capture; the current holder is returned and kept.
    if (hwnd && !IsWindow(hwnd)) return old;
    st().capture = hwnd;
    return old;
}

BOOL ReleaseCapture() {
    st().capture = nullptr;
    return TRUE;
}

HWND GetCapture() {
    // A capture held by a destroyed window reads as none.
    return IsWindow(st().capture) ? st().capture : nullptr;
}

BOOL GetCursorPos(POINT* pt) {
    if (!pt) return FALSE;
    *pt = st().cursor_pos;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    State& s = st();
    // Same clamping as mouse input: first to the screen, then to the clip rectangle. With clip
    // {10, 10, 50, 50}, x 80 becomes 49.
    x = std::clamp(x, 0, GetSystemMetrics(SM_CXSCREEN) - 1);
    y = std::clamp(y, 0, GetSystemMetrics(SM_CYSCREEN) - 1);
    if (s.clip_on) {
        x = std::clamp(x, int(s.clip.left), int(std::max(s.clip.left, s.clip.right - 1)));
        y = std::clamp(y, int(s.clip.top), int(std::max(s.clip.top, s.clip.bottom - 1)));
    }
    s.cursor_pos = {x, y};
    return TRUE;
}

BOOL ClipCursor(const RECT* r) {
    State& s = st();
    if (!r) {
        s.clip_on = false;
        return TRUE;
    }
    RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // The clip is cut to the screen; a rectangle wholly off screen fails without turning clipping
    // on.
    if (!IntersectRect(&s.clip, r, &screen)) return FALSE;
    s.clip_on = true;
    // The current position is pulled inside the new clip.
    SetCursorPos(s.cursor_pos.x, s.cursor_pos.y);
    return TRUE;
}

BOOL GetClipCursor(RECT* r) {
    if (!r) return FALSE;
    *r = st().clip_on ? st().clip : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return TRUE;
}

HCURSOR SetCursor(HCURSOR c) {
    HCURSOR old = st().cursor;
    st().cursor = c;
    return old;
}

HCURSOR GetCursor() {
    return st().cursor;
}

int ShowCursor(BOOL show) {
    // Returns the new count, which has no bound either way.
    return show ? ++st().cursor_count : --st().cursor_count;
}

// A cursor or icon image; when make is set, the pixels are produced from data on first draw.
struct CursorData {
    int hx, hy, cx, cy;
    std::vector<uint32_t> pixels;
    CursorPixelsProc make = nullptr;  // pixels still to be made
    const void* data = nullptr;
};
static std::map<uintptr_t, CursorData>& cursor_table() {
    static std::map<uintptr_t, CursorData> m;
    return m;
}
static uintptr_t next_cursor = 0x20000;
static CursorLoader g_cursor_loader = nullptr;

void SetCursorLoader(CursorLoader loader) {
    g_cursor_loader = loader;
}

HCURSOR LoadCursor(HINSTANCE inst, uintptr_t id) {
    // Without an instance only the standard cursor ids are known, and their handle is the id
    // itself; with an instance the installed loader decides.
    if (!inst) {
        switch (id) {
            case IDC_ARROW:
            case IDC_IBEAM:
            case IDC_WAIT:
            case IDC_CROSS:
            case IDC_UPARROW:
            case IDC_SIZE:
            case IDC_ICON:
            case IDC_SIZENWSE:
            case IDC_SIZENESW:
            case IDC_SIZEWE:
            case IDC_SIZENS:
                return handle_from_id<HCURSOR>(id);
            default:
                return nullptr;
        }
    }
    return g_cursor_loader ? g_cursor_loader(inst, id) : nullptr;
}

HICON LoadIcon(HINSTANCE inst, uintptr_t id) {
    if (!inst && id >= IDI_APPLICATION && id <= IDI_ASTERISK) return system_icon(id);
    return nullptr;
}

HCURSOR CreateCursorFromPixels(int hx, int hy, int cx, int cy, const uint32_t* argb) {
    // Sizes of 1..256 per side are accepted, and cx * cy pixels are copied.
    if (cx <= 0 || cy <= 0 || cx > 256 || cy > 256 || !argb) return nullptr;
    CursorData d{hx, hy, cx, cy, std::vector<uint32_t>(argb, argb + size_t(cx) * size_t(cy))};
    uintptr_t id = next_cursor++;
    cursor_table()[id] = std::move(d);
    return handle_from_id<HCURSOR>(id);
}

HCURSOR CreateCursorOnDemand(int hx, int hy, int cx, int cy, CursorPixelsProc make, const void* data) {
    if (cx <= 0 || cy <= 0 || cx > 256 || cy > 256 || !make) return nullptr;
    CursorData d{hx, hy, cx, cy, {}, make, data};
    uintptr_t id = next_cursor++;
    cursor_table()[id] = std::move(d);
    return handle_from_id<HCURSOR>(id);
}

// Converts mask and colour bits into ARGB. Mask rows are padded to whole 16-bit words: cx 20 gives
// 4 bytes a row. A set mask bit makes the pixel clear. A one-bit colour plane uses the same stride
// and a set bit is white; 32-bit colour is four bytes a pixel, unpadded, read as blue, green, red.
HICON CreateIcon(HINSTANCE, int cx, int cy, BYTE planes, BYTE bits, const void* and_bits, const void* xor_bits) {
    const int depth = planes * bits;
    if (cx <= 0 || cy <= 0 || cx > 256 || cy > 256 || !and_bits || !xor_bits || (depth != 1 && depth != 32))
        return nullptr;
    const auto* mask = static_cast<const uint8_t*>(and_bits);
    const auto* colour = static_cast<const uint8_t*>(xor_bits);
    const size_t mask_stride = size_t((cx + 15) / 16 * 2);
    std::vector<uint32_t> argb(size_t(cx) * size_t(cy));
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) {
            const bool clear = mask[size_t(y) * mask_stride + size_t(x / 8)] & (0x80 >> (x % 8));
            uint32_t rgb;
            if (depth == 1)
                rgb = (colour[size_t(y) * mask_stride + size_t(x / 8)] & (0x80 >> (x % 8))) ? 0xFFFFFF : 0;
            else {
                const uint8_t* p = colour + (size_t(y) * size_t(cx) + size_t(x)) * 4;
                rgb = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
            }
            argb[size_t(y) * size_t(cx) + size_t(x)] = (clear ? 0u : 0xFF000000u) | rgb;
        }
    // Icons share the cursor table, so DestroyIcon and DestroyCursor both remove from it.
    return reinterpret_cast<HICON>(CreateCursorFromPixels(0, 0, cx, cy, argb.data()));
}

BOOL DestroyIcon(HICON icon) {
    return cursor_table().erase(handle_id(icon)) ? TRUE : FALSE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    auto it = cursor_table().find(handle_id(icon));
    if (!dc || it == cursor_table().end()) return FALSE;
    CursorData& d = it->second;
    // make is cleared before it runs, so a failed make leaves no pixels and the image is neither
    // drawn nor made again.
    if (d.make) {
        CursorPixelsProc make = d.make;
        d.make = nullptr;
        d.pixels.assign(size_t(d.cx) * size_t(d.cy), 0);
        if (!make(d.data, d.pixels.data())) d.pixels.clear();
    }
    if (d.pixels.empty()) return FALSE;
    // Pixels at least half opaque are drawn; the others leave the destination.
    for (int j = 0; j < d.cy; ++j)
        for (int i = 0; i < d.cx; ++i) {
            const uint32_t p = d.pixels[size_t(j) * size_t(d.cx) + size_t(i)];
            if ((p >> 24) >= 0x80) SetPixel(dc, x + i, y + j, RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p)));
        }
    return TRUE;
}

BOOL DestroyCursor(HCURSOR c) {
    // The current cursor is forgotten when it is the one destroyed.
    if (st().cursor == c) st().cursor = nullptr;
    return cursor_table().erase(handle_id(c)) ? TRUE : FALSE;
}

UINT GetDoubleClickTime() {
    return st().dblclk_time;
}
BOOL SetDoubleClickTime(UINT ms) {
    // Zero restores 500 ms.
    st().dblclk_time = ms ? ms : 500;
    return TRUE;
}

BOOL MessageBeep(UINT kind) {
    // Beeps are only recorded in the state's list.
    st().beeps.push_back(kind);
    return TRUE;
}

// The caret starts hidden with a hide count of 1, so a ShowCaret is needed before it shows; sizes
// of zero or less fall back to the border metrics. A new caret replaces any existing one.
BOOL CreateCaret(HWND hwnd, HBITMAP, int width, int height) {
    if (!IsWindow(hwnd)) return FALSE;
    Caret& c = st().caret;
    c = Caret{};
    c.hwnd = hwnd;
    c.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
    c.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
    c.hide_count = 1;
    c.start = now();
    return TRUE;
}

BOOL DestroyCaret() {
    st().caret = Caret{};
    return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
    Caret& c = st().caret;
    // A null window matches the current caret.
    if (!c.hwnd || (hwnd && hwnd != c.hwnd)) return FALSE;
    // Show only counts down to zero; reaching zero restarts the blink timing.
    if (c.hide_count > 0 && --c.hide_count == 0) c.start = now();
    return TRUE;
}

BOOL HideCaret(HWND hwnd) {
    Caret& c = st().caret;
    if (!c.hwnd || (hwnd && hwnd != c.hwnd)) return FALSE;
    ++c.hide_count;
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    Caret& c = st().caret;
    if (!c.hwnd) return FALSE;
    c.pos = {x, y};
    // Moving the caret restarts the blink timing.
    c.start = now();
    return TRUE;
}

BOOL GetCaretPos(POINT* pt) {
    if (!pt) return FALSE;
    *pt = st().caret.pos;
    return TRUE;
}

BOOL SetCaretBlinkTime(UINT ms) {
    st().caret_blink = ms ? ms : 500;
    return TRUE;
}

UINT GetCaretBlinkTime() {
    return st().caret_blink;
}

HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE, HANDLE task) {
    if (!proc) return nullptr;
    // Only message filter, mouse and keyboard hooks are kept, and only for the current task or
    // none; new hooks go to the end of the list, which call_hooks tries first.
    if (kind != WH_MSGFILTER && kind != WH_MOUSE && kind != WH_KEYBOARD) return nullptr;
    if (task && task != GetCurrentTask()) return nullptr;
    static uintptr_t next = 0x30000;
    HHOOK h = handle_from_id<HHOOK>(next++);
    st().hooks.push_back(Hook{h, kind, proc});
    return h;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
    auto& hs = st().hooks;
    auto it = std::find_if(hs.begin(), hs.end(), [hook](const Hook& h) { return h.h == hook; });
    if (it == hs.end()) return FALSE;
    hs.erase(it);
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wp, LPARAM lp) {
    auto& hs = st().hooks;
    auto it = std::find_if(hs.begin(), hs.end(), [hook](const Hook& h) { return h.h == hook; });
    // An unknown hook passes nothing on and gives 0.
    if (it == hs.end()) return 0;
    int kind = it->kind;
    // Older hooks of the same kind come before this one in the list.
    for (auto r = std::make_reverse_iterator(it); r != hs.rend(); ++r)
        if (r->kind == kind) {
            HOOKPROC p = r->proc;
            return p(code, wp, lp);
        }
    return 0;
}

}  // namespace qxplat
