// SCROLLBAR controls: range, position, arrows, page areas and the thumb.
#include <algorithm>

#include "ctl.h"
#include "qxplat/dialogs.h"

namespace qxplat::ctl {

namespace {
// Per-window state, kept in the store g keyed by the window handle. It is created on WM_NCCREATE
// and dropped on WM_NCDESTROY; hit stays -1 while no button is held.
struct Sb {
    int min = 0, max = 100, pos = 0;
    int hit = -1;  // part under a pressed button: 0 line up, 1 line down, 2 page up, 3 page down, 5 thumb
    // Where a thumb drag has taken the thumb so far. Dragging never changes pos in this file; the
    // value only reaches the parent through SB_THUMBTRACK and SB_THUMBPOSITION.
    int track_pos = 0;
    int grab = 0;  // offset of the mouse inside the thumb
};
Store<Sb> g;

// Reads the style on every call, so a later SBS_VERT change takes effect on the next paint or
// click.
bool vert(HWND h) { return (DWORD(GetWindowLong(h, GWL_STYLE)) & SBS_VERT) != 0; }

// Pixel measures along the bar's long axis, counted from the client origin.
struct Geo {
    int len, arrow, thumb, thumb_at;  // along the bar
};
// Example: a vertical bar with a 20x200 client gives len 200 and arrow min(20,100)=20. Shaft is
// then 160 and thumb min(20,160)=20, leaving room 140. With range 0..100 and pos 50, thumb_at is
// 20+50*140/100=90. Arrows and thumb are square, and the arrows shrink to half the length on a
// short bar.
Geo geo(HWND h, const Sb& s) {
    RECT r;
    GetClientRect(h, &r);
    bool v = vert(h);
    int len = v ? r.bottom : r.right;
    int across = v ? r.right : r.bottom;
    Geo gm{};
    gm.len = len;
    gm.arrow = std::min(across, len / 2);
    int shaft = len - 2 * gm.arrow;
    gm.thumb = std::min(across, std::max(shaft, 0));
    int span = s.max - s.min;
    int room = shaft - gm.thumb;
    // The 64-bit product keeps (pos-min)*room from overflowing. An empty or reversed range, or no
    // free shaft, puts the thumb right after the first arrow.
    gm.thumb_at = gm.arrow + (span > 0 && room > 0 ? int(int64_t(s.pos - s.min) * room / span) : 0);
    return gm;
}

// The position is cut to 16 bits by WORD, and lParam carries the bar's own handle. Nothing is sent
// when notify_target gives no window.
void send_scroll(HWND h, UINT code, int pos) {
    HWND p = notify_target(h);
    if (p) SendMessage(p, vert(h) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(WORD(code), WORD(pos)), reinterpret_cast<LPARAM>(h));
}

void paint(HWND h, Sb* s) {
    Paint p(h);
    if (!p.g) return;
    ctlcolor(h, p.g, CTLCOLOR_SCROLLBAR);
    Geo gm = geo(h, *s);
    bool v = vert(h);
    gfx::Rc r = rc(p.rc);
    gfx::fill(p.g, r, sys(COLOR_SCROLLBAR));
    // Turns a span along the bar into a rectangle covering the bar's full width across.
    auto part = [&](int a, int b) { return v ? gfx::Rc{r.l, a, r.r, b} : gfx::Rc{a, r.t, b, r.b}; };
    gfx::Rc a1 = part(0, gm.arrow), a2 = part(gm.len - gm.arrow, gm.len);
    for (int i = 0; i < 2; ++i) {
        gfx::Rc a = i ? a2 : a1;
        gfx::fill(p.g, a, sys(COLOR_BTNFACE));
        gfx::frame(p.g, a, sys(COLOR_WINDOWFRAME));
        // Only hit 0 and 1 draw an arrow as pressed (bevel inverted). A held page area looks no
        // different.
        bool down = s->hit == i;
        gfx::bevel(p.g, {a.l + 1, a.t + 1, a.r - 1, a.b - 1}, !down, 1, sys(COLOR_BTNHIGHLIGHT), sys(COLOR_BTNSHADOW));
        // The direction index is 0/1 for a vertical bar and 2/3 for a horizontal one.
        gfx::arrow(p.g, a, v ? i : 2 + i, IsWindowEnabled(h) ? sys(COLOR_BTNTEXT) : sys(COLOR_GRAYTEXT));
    }
    if (s->max > s->min && gm.thumb > 0) {
        // During a drag the thumb is placed by running geo on a temporary Sb that holds track_pos.
        // The thumb therefore follows the mouse while pos stays put.
        int at = s->hit == 5 ? geo(h, Sb{s->min, s->max, s->track_pos}).thumb_at : gm.thumb_at;
        gfx::Rc t = part(at, at + gm.thumb);
        gfx::fill(p.g, t, sys(COLOR_BTNFACE));
        gfx::frame(p.g, t, sys(COLOR_WINDOWFRAME));
        gfx::bevel(p.g, {t.l + 1, t.t + 1, t.r - 1, t.b - 1}, true, 1, sys(COLOR_BTNHIGHLIGHT), sys(COLOR_BTNSHADOW));
    }
}

// Inverse of geo's thumb_at formula. With the numbers above, along 90 gives 0+70*100/140=50. The
// result is clamped into the range whichever way round min and max are, and it is min when the
// shaft has no free room.
int pos_from(HWND h, const Sb& s, int along) {
    Geo gm = geo(h, s);
    int room = gm.len - 2 * gm.arrow - gm.thumb;
    if (room <= 0) return s.min;
    int v = s.min + int(int64_t(along - gm.arrow) * (s.max - s.min) / room);
    return std::clamp(v, std::min(s.min, s.max), std::max(s.min, s.max));
}
}  // namespace

LRESULT scrollbar_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Sb* s = g.get(h);
    switch (msg) {
        // Handled before the null check so state exists for every later message. Messages that
        // arrive without state fall to DefWindowProc.
        case WM_NCCREATE: g.make(h); return DefWindowProc(h, msg, wp, lp);
        case WM_NCDESTROY: g.drop(h); return DefWindowProc(h, msg, wp, lp);
        default: break;
    }
    if (!s) return DefWindowProc(h, msg, wp, lp);
    switch (msg) {
        // Erasing is skipped because paint fills the whole client area itself.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: paint(h, s); return 0;
        // Wanting arrows stops IsDialogMessage from using them for group moves, so they arrive
        // here as WM_KEYDOWN.
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case SBM_SETPOS: {
            int old = s->pos;
            // Example: with range 0..100, wp 150 stores 100. A nonzero lp repaints at once, and
            // the old position is returned.
            s->pos = std::clamp(int(intptr_t(wp)), std::min(s->min, s->max), std::max(s->min, s->max));
            if (lp) InvalidateRect(h, nullptr, FALSE), UpdateWindow(h);
            return old;
        }
        case SBM_GETPOS: return s->pos;
        // min may exceed max; pos is clamped again into the new range.
        case SBM_SETRANGE:
            s->min = int(intptr_t(wp));
            s->max = int(lp);
            s->pos = std::clamp(s->pos, std::min(s->min, s->max), std::max(s->min, s->max));
            InvalidateRect(h, nullptr, FALSE);
            return TRUE;
        case SBM_GETRANGE:
            if (wp) *reinterpret_cast<int*>(wp) = s->min;
            if (lp) *reinterpret_cast<int*>(lp) = s->max;
            return TRUE;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // Parts are tested in order: first arrow, last arrow, area before the thumb, area
            // after it, and otherwise the thumb. Mouse capture makes the later move and button-up
            // messages arrive even off the bar.
            int along = vert(h) ? GET_Y_LPARAM(lp) : GET_X_LPARAM(lp);
            Geo gm = geo(h, *s);
            UINT code;
            if (along < gm.arrow) s->hit = 0, code = SB_LINEUP;
            else if (along >= gm.len - gm.arrow) s->hit = 1, code = SB_LINEDOWN;
            else if (along < gm.thumb_at) s->hit = 2, code = SB_PAGEUP;
            else if (along >= gm.thumb_at + gm.thumb) s->hit = 3, code = SB_PAGEDOWN;
            else {
                s->hit = 5;
                // Keeping the grab offset stops the thumb from jumping so its edge sits under the
                // cursor.
                s->grab = along - gm.thumb_at;
                s->track_pos = s->pos;
                SetCapture(h);
                InvalidateRect(h, nullptr, FALSE);
                return 0;
            }
            SetCapture(h);
            InvalidateRect(h, nullptr, FALSE);
            // A press sends its line or page code once; nothing here repeats it while the button
            // is held.
            send_scroll(h, code, 0);
            return 0;
        }
        case WM_MOUSEMOVE:
            if (s->hit == 5) {
                // Removing grab turns the cursor position into the thumb's leading edge, which is
                // what pos_from expects.
                int along = (vert(h) ? GET_Y_LPARAM(lp) : GET_X_LPARAM(lp)) - s->grab;
                int np = pos_from(h, *s, along);
                if (np != s->track_pos) {
                    s->track_pos = np;
                    InvalidateRect(h, nullptr, FALSE);
                    send_scroll(h, SB_THUMBTRACK, np);
                }
            }
            return 0;
        case WM_LBUTTONUP:
            // Ends any kind of press. A thumb drag reports its final track_pos before
            // SB_ENDSCROLL.
            if (s->hit >= 0) {
                int was = s->hit;
                s->hit = -1;
                ReleaseCapture();
                if (was == 5) send_scroll(h, SB_THUMBPOSITION, s->track_pos);
                send_scroll(h, SB_ENDSCROLL, 0);
                InvalidateRect(h, nullptr, FALSE);
            }
            return 0;
        case WM_KEYDOWN: {
            bool v = vert(h);
            // 0xFFFF marks "no code"; arrow keys across the bar's axis are ignored. Every key that
            // maps to a code sends it followed by SB_ENDSCROLL.
            UINT code = 0xFFFF;
            switch (wp) {
                case VK_UP: code = v ? SB_LINEUP : 0xFFFF; break;
                case VK_LEFT: code = v ? 0xFFFF : SB_LINEUP; break;
                case VK_DOWN: code = v ? SB_LINEDOWN : 0xFFFF; break;
                case VK_RIGHT: code = v ? 0xFFFF : SB_LINEDOWN; break;
                case VK_PRIOR: code = SB_PAGEUP; break;
                case VK_NEXT: code = SB_PAGEDOWN; break;
                case VK_HOME: code = SB_TOP; break;
                case VK_END: code = SB_BOTTOM; break;
                default: break;
            }
            if (code != 0xFFFF) {
                send_scroll(h, code, 0);
                send_scroll(h, SB_ENDSCROLL, 0);
            }
            return 0;
        }
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

}  // namespace qxplat::ctl
