// STATIC: texts, icons, filled rectangles and frames.
#include "ctl.h"
#include "qxplat/dialogs.h"

namespace qxplat::ctl {

namespace {
// Per-window state in the store g. The icon is only drawn for SS_ICON.
struct Stat {
    HICON icon = nullptr;
};
Store<Stat> g;
}  // namespace

LRESULT static_proc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_NCCREATE: {
            Stat* s = g.make(h);
            const CREATESTRUCT* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
            // The low four style bits pick the kind of static throughout. A name beginning with
            // '#' is a decimal id, so "#12" loads icon 12; any other name is passed as the icon's
            // name.
            if (cs && (cs->style & 0x0F) == SS_ICON && cs->lpszName && cs->lpszName[0]) {
                HINSTANCE inst = cs->hInstance;
                s->icon = cs->lpszName[0] == '#' ? LoadIcon(inst, uintptr_t(std::atoi(cs->lpszName + 1)))
                                                 : LoadIcon(inst, reinterpret_cast<uintptr_t>(cs->lpszName));
            }
            return DefWindowProc(h, msg, wp, lp);
        }
        case WM_NCDESTROY:
            g.drop(h);
            // Drops the font remembered by set_font along with the state.
            forget_font(h);
            return DefWindowProc(h, msg, wp, lp);
        case WM_ERASEBKGND: return 1;
        case WM_GETDLGCODE: return DLGC_STATIC;
        // Clicks pass through to the window beneath.
        case WM_NCHITTEST: return HTTRANSPARENT;
        case WM_SETFONT:
            set_font(h, uintptr_t(wp));
            if (lp) InvalidateRect(h, nullptr, TRUE);
            return 0;
        case WM_GETFONT: return LRESULT(font_of(h));
        case WM_SETTEXT: {
            // The text is stored first, then the control repaints at once.
            LRESULT r = DefWindowProc(h, msg, wp, lp);
            InvalidateRect(h, nullptr, TRUE);
            UpdateWindow(h);
            return r;
        }
        case STM_SETICON: {
            Stat* s = g.get(h);
            if (!s) return 0;
            // Returns the previous icon; without state it returns 0 and changes nothing.
            HICON old = s->icon;
            s->icon = reinterpret_cast<HICON>(wp);
            InvalidateRect(h, nullptr, TRUE);
            return reinterpret_cast<LRESULT>(old);
        }
        case STM_GETICON: {
            Stat* s = g.get(h);
            return s ? reinterpret_cast<LRESULT>(s->icon) : 0;
        }
        case WM_PAINT: {
            Paint p(h);
            if (!p.g) return 0;
            DWORD style = DWORD(GetWindowLong(h, GWL_STYLE));
            gfx::Rc r = rc(p.rc);
            // The rectangle and frame kinds draw only a colour, with no text and no WM_CTLCOLOR
            // query.
            switch (style & 0x0F) {
                case SS_BLACKRECT: gfx::fill(p.g, r, sys(COLOR_WINDOWFRAME)); return 0;
                case SS_GRAYRECT: gfx::fill(p.g, r, sys(COLOR_BTNSHADOW)); return 0;
                case SS_WHITERECT: gfx::fill(p.g, r, sys(COLOR_WINDOW)); return 0;
                case SS_BLACKFRAME: gfx::frame(p.g, r, sys(COLOR_WINDOWFRAME)); return 0;
                case SS_GRAYFRAME: gfx::frame(p.g, r, sys(COLOR_BTNSHADOW)); return 0;
                case SS_WHITEFRAME: gfx::frame(p.g, r, sys(COLOR_WINDOW)); return 0;
                case SS_ICON: {
                    // Without a picture of its own a sunken square stands in.
                    gfx::fill(p.g, r, sys(COLOR_BTNFACE));
                    const Stat* s = g.get(h);
                    // The 32x32 bevel is used when there is no state, no icon, or DrawIcon fails.
                    if (!s || !s->icon || !DrawIcon(p.dc, r.l, r.t, s->icon))
                        gfx::bevel(p.g, {r.l, r.t, r.l + 32, r.t + 32}, false, 1, sys(COLOR_BTNHIGHLIGHT),
                                   sys(COLOR_BTNSHADOW));
                    return 0;
                }
                default: break;
            }
            // Gets fill and text colours for CTLCOLOR_STATIC, passing COLOR_BTNFACE and
            // COLOR_WINDOWTEXT as the defaults.
            Colours col = colours(h, p.g, CTLCOLOR_STATIC, COLOR_BTNFACE, COLOR_WINDOWTEXT);
            col.fill(p.g, r);
            // Any text kind not listed below draws left-aligned and word-wrapped. SS_SIMPLE and
            // SS_LEFTNOWORDWRAP draw a single line.
            unsigned dt = gfx::DT_LEFT | gfx::DT_WORDBREAK | gfx::DT_EXPANDTABS;
            switch (style & 0x0F) {
                case SS_CENTER: dt = gfx::DT_CENTER | gfx::DT_WORDBREAK | gfx::DT_EXPANDTABS; break;
                case SS_RIGHT: dt = gfx::DT_RIGHT | gfx::DT_WORDBREAK | gfx::DT_EXPANDTABS; break;
                case SS_SIMPLE:
                case SS_LEFTNOWORDWRAP: dt = gfx::DT_LEFT | gfx::DT_SINGLELINE | gfx::DT_EXPANDTABS; break;
                default: break;
            }
            if (style & SS_NOPREFIX) dt |= gfx::DT_NOPREFIX;
            gfx::text(p.g, font_of(h), r, window_text(h), dt,
                      IsWindowEnabled(h) ? col.text : sys(COLOR_GRAYTEXT));
            return 0;
        }
        default: return DefWindowProc(h, msg, wp, lp);
    }
}

}  // namespace qxplat::ctl
