// BUTTON: push buttons, check boxes, radio buttons, group boxes, owner draw.
#include "ctl.h"
#include "qxplat/dialogs.h"

namespace qxplat::ctl {

namespace {
// Per-window state kept in g from WM_NCCREATE to WM_NCDESTROY.
struct Btn {
    // 0 is off and 1 is checked. 2 is the third state, drawn as a grey fill; only three-state
    // kinds store it.
    UINT check = 0;
    bool pushed = false;   // drawn pressed
    bool tracking = false; // mouse down inside
    bool focus = false;
};
Store<Btn> g;

// The low four style bits select the button kind.
DWORD kind(HWND h) { return DWORD(GetWindowLong(h, GWL_STYLE)) & 0x0F; }
bool is_push(DWORD k) { return k == BS_PUSHBUTTON || k == BS_DEFPUSHBUTTON || k == BS_USERBUTTON; }
bool is_radio(DWORD k) { return k == BS_RADIOBUTTON || k == BS_AUTORADIOBUTTON; }

// Repaints right away rather than waiting for the next paint.
void redraw(HWND h) { InvalidateRect(h, nullptr, FALSE), UpdateWindow(h); }

void paint(HWND h, Btn* b) {
    Paint p(h);
    if (!p.g) return;
    DWORD style = DWORD(GetWindowLong(h, GWL_STYLE));
    DWORD k = style & 0x0F;
    bool enabled = IsWindowEnabled(h);
    uintptr_t f = font_of(h);
    std::string text = window_text(h);
    gfx::Rc r = rc(p.rc);
    uint32_t txt = enabled ? sys(COLOR_BTNTEXT) : sys(COLOR_GRAYTEXT);
    // The control draws nothing itself. The notify target gets WM_DRAWITEM carrying the pressed,
    // focus and disabled states.
    if (k == BS_OWNERDRAW) {
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_BUTTON;
        di.CtlID = UINT(GetDlgCtrlID(h));
        di.itemAction = ODA_DRAWENTIRE;
        di.itemState = (b->pushed ? ODS_SELECTED : 0) | (b->focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
        di.hwndItem = h;
        di.hDC = p.dc;
        di.rcItem = p.rc;
        SendMessage(notify_target(h), WM_DRAWITEM, WPARAM(di.CtlID), reinterpret_cast<LPARAM>(&di));
        return;
    }
    // The colours come from the CTLCOLOR_BTN reply. Push buttons ignore them and use system
    // colours.
    Colours col = colours(h, p.g, CTLCOLOR_BTN, COLOR_BTNFACE, COLOR_BTNTEXT);
    if (is_push(k)) {
        gfx::fill(p.g, r, sys(COLOR_BTNFACE));
        bool def = k == BS_DEFPUSHBUTTON;
        gfx::frame(p.g, r, sys(COLOR_WINDOWFRAME));
        // A default push button gets a second frame, so its content sits 2 pixels in rather than
        // 1.
        gfx::Rc in{r.l + 1, r.t + 1, r.r - 1, r.b - 1};
        if (def) {
            gfx::frame(p.g, in, sys(COLOR_WINDOWFRAME));
            in = {in.l + 1, in.t + 1, in.r - 1, in.b - 1};
        }
        if (b->pushed) gfx::bevel(p.g, in, false, 1, sys(COLOR_BTNFACE), sys(COLOR_BTNSHADOW));
        else gfx::bevel(p.g, in, true, 2, sys(COLOR_BTNHIGHLIGHT), sys(COLOR_BTNSHADOW));
        gfx::Rc t = in;
        // Pressed text shifts 2 pixels right and down.
        if (b->pushed) t.l += 2, t.t += 2;
        gfx::text(p.g, f, t, text, gfx::DT_CENTER | gfx::DT_VCENTER | gfx::DT_SINGLELINE, txt);
        if (b->focus) {
            int w = gfx::text_width(f, text), hgt = gfx::font_height(f);
            int cx = (t.l + t.r) / 2, cy = (t.t + t.b) / 2;
            // The focus box centres on the text. Example: w 40, hgt 12, centre (50,20) gives
            // {28,13,72,27}.
            gfx::focus_rect(p.g, {cx - w / 2 - 2, cy - hgt / 2 - 1, cx + (w + 1) / 2 + 2, cy + (hgt + 1) / 2 + 1});
        }
        return;
    }
    col.fill(p.g, r);
    if (enabled) txt = col.text;
    int hgt = gfx::font_height(f);
    if (k == BS_GROUPBOX) {
        // The frame starts halfway down the caption line, so the caption sits on the top edge.
        int top = r.t + hgt / 2;
        gfx::Rc box{r.l, top, r.r, r.b};
        gfx::frame(p.g, box, sys(COLOR_BTNSHADOW));
        // The highlight frame is shifted one pixel down and right, then the shadow is redrawn over
        // it, so the highlight shows only along the offset edges.
        gfx::frame(p.g, {box.l + 1, box.t + 1, box.r + 1, box.b + 1}, sys(COLOR_BTNHIGHLIGHT));
        gfx::frame(p.g, box, sys(COLOR_BTNSHADOW));
        if (!text.empty()) {
            int w = gfx::text_width(f, text);
            // Clears from 6 to 10+w pixels, breaking the frame behind the caption with a 2-pixel
            // margin on each side.
            col.fill(p.g, {r.l + 6, r.t, r.l + 10 + w, r.t + hgt});
            gfx::text(p.g, f, {r.l + 8, r.t, r.r, r.t + hgt}, text, gfx::DT_LEFT | gfx::DT_SINGLELINE, txt);
        }
        return;
    }
    // Check boxes and radio buttons: a 13-pixel box and the text beside it.
    const int bs = 13;
    bool left_text = (style & BS_LEFTTEXT) != 0;
    // The box is centred vertically: with top 0 and bottom 21, by is 4.
    int by = (r.t + r.b - bs) / 2;
    // BS_LEFTTEXT puts the box at the right edge and right-aligns the text to its left.
    int bx = left_text ? r.r - bs : r.l;
    gfx::Rc box{bx, by, bx + bs, by + bs};
    if (is_radio(k)) {
        gfx::radio(p.g, box, b->check != 0, b->pushed ? sys(COLOR_BTNFACE) : sys(COLOR_WINDOW), sys(COLOR_BTNSHADOW),
                   sys(COLOR_BTNHIGHLIGHT), sys(COLOR_BTNTEXT));
    } else {
        gfx::fill(p.g, box, b->pushed ? sys(COLOR_BTNFACE) : sys(COLOR_WINDOW));
        gfx::frame(p.g, box, sys(COLOR_WINDOWFRAME));
        if (b->check == 1) gfx::check_mark(p.g, box, sys(COLOR_WINDOWTEXT));
        else if (b->check == 2) gfx::fill(p.g, {box.l + 2, box.t + 2, box.r - 2, box.b - 2}, sys(COLOR_BTNSHADOW));
    }
    // A 4-pixel gap separates the box from the text.
    gfx::Rc t = left_text ? gfx::Rc{r.l, r.t, bx - 4, r.b} : gfx::Rc{bx + bs + 4, r.t, r.r, r.b};
    gfx::text(p.g, f, t, text, (left_text ? gfx::DT_RIGHT : gfx::DT_LEFT) | gfx::DT_VCENTER | gfx::DT_SINGLELINE, txt);
    if (b->focus && !text.empty()) {
        int w = gfx::text_width(f, text);
        int cy = (t.t + t.b) / 2;
        // The focus box hugs the text, not the whole control.
        int x0 = left_text ? t.r - w : t.l;
        gfx::focus_rect(p.g, {x0 - 1, cy - hgt / 2 - 1, x0 + w + 1, cy + (hgt + 1) / 2 + 1});
    }
}

// A click: automatic kinds change their state, then the parent hears of it.
void click(HWND h, Btn* b) {
    DWORD k = kind(h);
    // Auto check boxes toggle; auto three-state boxes cycle 0, 1, 2, 0.
    if (k == BS_AUTOCHECKBOX) b->check = b->check ? 0 : 1;
    else if (k == BS_AUTO3STATE) b->check = (b->check + 1) % 3;
    else if (k == BS_AUTORADIOBUTTON) {
        HWND dlg = GetParent(h);
        if (dlg) {
            // Every automatic radio button of the group goes off, this one on.
            HWND c = h;
            // next_group_item walks the group and comes back to h after a full round. The
            // 1000-step cap ends the loop if it never comes back.
            for (int n = 0; n < 1000; ++n) {
                c = next_group_item(dlg, c, false);
                if (!c || c == h) break;
                // Only windows with button state and the automatic radio kind are cleared.
                if (g.get(c) && kind(c) == BS_AUTORADIOBUTTON) SendMessage(c, BM_SETCHECK, 0, 0);
            }
        }
        b->check = 1;
    }
    redraw(h);
    // The parent is told after the new state is painted.
    notify(h, BN_CLICKED);
}
}  // namespace

LRESULT button_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Btn* b = g.get(h);
    switch (msg) {
        // State is created before the default handling, so every later message finds it.
        case WM_NCCREATE:
            g.make(h);
            return DefWindowProc(h, msg, wp, lp);
        case WM_NCDESTROY:
            g.drop(h);
            forget_font(h);
            return DefWindowProc(h, msg, wp, lp);
        default: break;
    }
    // Messages for a window without state go to the default handling.
    if (!b) return DefWindowProc(h, msg, wp, lp);
    DWORD k = kind(h);
    switch (msg) {
        // WM_PAINT fills the background itself, except in owner draw, which leaves it to the
        // parent.
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: paint(h, b); return 0;
        case WM_NCHITTEST:
            // A group box takes no clicks: they reach the buttons inside it.
            if (k == BS_GROUPBOX) return HTTRANSPARENT;
            return DefWindowProc(h, msg, wp, lp);
        case WM_GETDLGCODE:
            if (is_push(k)) return DLGC_BUTTON | (k == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON);
            if (is_radio(k)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
            if (k == BS_GROUPBOX) return DLGC_STATIC;
            return DLGC_BUTTON;
        case WM_SETFONT:
            set_font(h, uintptr_t(wp));
            if (lp) redraw(h);
            return 0;
        case WM_GETFONT: return LRESULT(font_of(h));
        case WM_SETTEXT: {
            LRESULT r = DefWindowProc(h, msg, wp, lp);
            redraw(h);
            return r;
        }
        case WM_ENABLE: InvalidateRect(h, nullptr, FALSE); return 0;  // painted with the next paint
        case WM_SETFOCUS:
            b->focus = true;
            redraw(h);
            return 0;
        case WM_KILLFOCUS:
            b->focus = false;
            // Losing focus mid-press cancels the press and the mouse tracking, so no click
            // follows.
            if (b->pushed) b->pushed = false, ReleaseCapture();
            b->tracking = false;
            redraw(h);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (k == BS_GROUPBOX) return 0;
            SetCapture(h);
            if (GetFocus() != h) SetFocus(h);
            // Capture makes the button-up arrive even if it happens outside the button.
            b->tracking = b->pushed = true;
            redraw(h);
            return 0;
        case WM_MOUSEMOVE:
            if (b->tracking) {
                RECT r;
                GetClientRect(h, &r);
                bool in = PtInRect(&r, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
                // The pressed look follows whether the pointer is inside, so releasing outside
                // gives no click.
                if (in != b->pushed) b->pushed = in, redraw(h);
            }
            return 0;
        case WM_LBUTTONUP:
            if (b->tracking) {
                bool was = b->pushed;
                b->tracking = b->pushed = false;
                ReleaseCapture();
                redraw(h);
                if (was) click(h, b);
            }
            return 0;
        case WM_KEYDOWN:
            // Space presses the button and its release clicks it, matching the mouse.
            if (wp == VK_SPACE && k != BS_GROUPBOX) {
                b->pushed = true;
                redraw(h);
            }
            return 0;
        case WM_KEYUP:
            if (wp == VK_SPACE && b->pushed) {
                b->pushed = false;
                click(h, b);
            }
            return 0;
        case WM_CHAR: return 0;
        case ctl::QXM_CLICK: click(h, b); return 0;
        case BM_GETCHECK: return is_push(k) ? 0 : LRESULT(b->check);
        case BM_SETCHECK:
            if (!is_push(k) && k != BS_GROUPBOX) {
                UINT v = UINT(wp);
                // Three-state kinds clamp to 0 to 2, so 5 becomes 2. Other kinds store any nonzero
                // value as 1.
                b->check = (k == BS_3STATE || k == BS_AUTO3STATE) ? (v > 2 ? 2 : v) : (v ? 1 : 0);
                redraw(h);
            }
            return 0;
        // The check state sits in the low bits, with 4 for pressed and 8 for focus.
        case BM_GETSTATE: return LRESULT(b->check) | (b->pushed ? 4 : 0) | (b->focus ? 8 : 0);
        case BM_SETSTATE:
            b->pushed = wp != 0;
            redraw(h);
            return 0;
        case BM_SETSTYLE: {
            DWORD s = DWORD(GetWindowLong(h, GWL_STYLE));
            // Keeps the high 16 style bits and replaces the low 16 with wp.
            SetWindowLong(h, GWL_STYLE, LONG((s & ~0xFFFFu) | (DWORD(wp) & 0xFFFF)));
            if (lp) redraw(h);
            return 0;
        }
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

}  // namespace qxplat::ctl
