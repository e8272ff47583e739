// Frames, captions, menu bars, pop-up menus and window scroll bars, drawn
// through the drawing layer in the system colours. All rectangles here are
// in screen coordinates: the window DC's origin is moved to the screen's.
#include <algorithm>
#include <cstring>

#include "qxplat/gdi.h"
#include "user_impl.h"

namespace qxplat::usr {

namespace {

void fill_c(HDC dc, const RECT& r, COLORREF c) {
    // Empty or inverted rectangles return before a brush is made. Each call creates its own brush
    // and deletes it.
    if (r.right <= r.left || r.bottom <= r.top) return;
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// Looks the colour up at every call, so a change made through SetSysColors shows at the next
// paint.
void fill(HDC dc, const RECT& r, int color) {
    fill_c(dc, r, GetSysColor(color));
}

// Draws a one-pixel outline just inside r as four thin fills. The corners are covered twice, which
// gives the same result with a solid colour.
void frame(HDC dc, const RECT& r, int color) {
    COLORREF c = GetSysColor(color);
    fill_c(dc, {r.left, r.top, r.right, r.top + 1}, c);
    fill_c(dc, {r.left, r.bottom - 1, r.right, r.bottom}, c);
    fill_c(dc, {r.left, r.top, r.left + 1, r.bottom}, c);
    fill_c(dc, {r.right - 1, r.top, r.right, r.bottom}, c);
}

// A raised button face: light top and left edges, shadowed bottom and right.
void raised(HDC dc, const RECT& r) {
    // The order matters: face, then highlight, then shadow. The shadow therefore wins the
    // top-right and bottom-left corner pixels, where the highlight edges stop one pixel short.
    fill(dc, r, COLOR_BTNFACE);
    fill(dc, {r.left, r.top, r.right - 1, r.top + 1}, COLOR_BTNHIGHLIGHT);
    fill(dc, {r.left, r.top, r.left + 1, r.bottom - 1}, COLOR_BTNHIGHLIGHT);
    fill(dc, {r.left, r.bottom - 1, r.right, r.bottom}, COLOR_BTNSHADOW);
    fill(dc, {r.right - 1, r.top, r.right, r.bottom}, COLOR_BTNSHADOW);
    // Only boxes larger than 6 by 6 get the second, inner shadow line, so small boxes keep room
    // for their glyph.
    if (r.right - r.left > 6 && r.bottom - r.top > 6) {
        fill(dc, {r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 1}, COLOR_BTNSHADOW);
        fill(dc, {r.right - 2, r.top + 1, r.right - 1, r.bottom - 1}, COLOR_BTNSHADOW);
    }
}

// The direction in which the arrow helper points its tip.
enum Dir { kUp, kDown, kLeft, kRight };

// A solid arrow head of n rows centred on (cx, cy).
void arrow(HDC dc, int cx, int cy, Dir d, int n, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    // Row i is 2i+1 pixels wide, so the tip is one pixel and the base is 2n-1. With n = 4 the rows
    // are 1, 3, 5 and 7 wide, and the tip sits n/2 = 2 pixels from the centre.
    for (int i = 0; i < n; ++i) {
        RECT r;
        switch (d) {
            case kUp:
                r = {cx - i, cy - n / 2 + i, cx + i + 1, cy - n / 2 + i + 1};
                break;
            case kDown:
                r = {cx - i, cy + n / 2 - i, cx + i + 1, cy + n / 2 - i + 1};
                break;
            case kLeft:
                r = {cx - n / 2 + i, cy - i, cx - n / 2 + i + 1, cy + i + 1};
                break;
            default:
                r = {cx + n / 2 - i, cy - i, cx + n / 2 - i + 1, cy + i + 1};
                break;
        }
        FillRect(dc, &r, b);
    }
    DeleteObject(b);
}

// A check mark with its left end at (x, cy).
void check_mark(HDC dc, int x, int cy, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    // The short stroke goes down and right over three columns, each three pixels tall. The long
    // stroke then rises up and right over five columns, so the tick spans x to x+7.
    for (int i = 0; i < 3; ++i) {
        RECT r{x + i, cy + i - 1, x + i + 1, cy + i + 2};
        FillRect(dc, &r, b);
    }
    for (int i = 0; i < 5; ++i) {
        RECT r{x + 3 + i, cy + 1 - i, x + 4 + i, cy + 4 - i};
        FillRect(dc, &r, b);
    }
    DeleteObject(b);
}

void text(HDC dc, const std::string& s, RECT r, unsigned fmt, COLORREF c) {
    SetTextColor(dc, c);
    // Text is always drawn on one line, centred vertically in r. r is a copy, so DrawText may
    // change it without touching the caller's rectangle.
    DrawText(dc, s.c_str(), int(s.size()), &r, fmt | DT_SINGLELINE | DT_VCENTER);
}

// A device context on a window's whole area with screen coordinates.
HDC window_dc(Wnd* w) {
    HDC dc = GetWindowDC(w->h);
    if (!dc) return nullptr;
    // Returns null, after giving back the DC, when the DC has no drawing surface, so callers only
    // ever draw on a surface.
    if (!dc_surface(dc)) {
        ReleaseDC(w->h, dc);
        return nullptr;
    }
    RECT wr = window_rect_screen(w);
    // Putting the origin at the window's top-left screen corner lets every rectangle in these
    // helpers be given in screen coordinates.
    SetWindowOrg(dc, wr.left, wr.top);
    // The frame's drawing leaves the client area alone.
    if (!(w->style & WS_MINIMIZE)) {
        const RECT c = client_rect_screen(w);
        if (!IsRectEmpty(&c)) ExcludeClipRect(dc, c.left, c.top, c.right, c.bottom);
    }
    // The transparent background keeps caption and menu text from painting a box over the fills
    // drawn before it.
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    return dc;
}

void draw_caption(HDC dc, Wnd* w, RECT c, bool act) {
    DWORD s = w->style;
    fill(dc, c, act ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    fill(dc, {c.left, c.bottom - 1, c.right, c.bottom}, COLOR_WINDOWFRAME);
    // The bottom pixel row is the frame line, so the buttons and the title stay above it.
    RECT t{c.left, c.top, c.right, c.bottom - 1};
    int box = GetSystemMetrics(SM_CXSIZE);
    if (s & WS_SYSMENU) {
        RECT b{t.left, t.top, t.left + box, t.bottom};
        fill(dc, b, COLOR_BTNFACE);
        fill(dc, {b.right, t.top, b.right + 1, t.bottom}, COLOR_WINDOWFRAME);
        // The bar of the system-menu box, with its shadow.
        int cy = (b.top + b.bottom) / 2;
        // The bar is inset 3 pixels from each side and is 3 pixels high around the box's middle.
        // Its shadow is drawn first, one pixel down and right, so the bar covers all of it except
        // that offset edge.
        RECT bar{b.left + 3, cy - 2, b.right - 3, cy + 1};
        fill(dc, {bar.left + 1, bar.top + 1, bar.right + 1, bar.bottom + 1}, COLOR_BTNSHADOW);
        fill(dc, bar, COLOR_BTNHIGHLIGHT);
        frame(dc, bar, COLOR_BTNTEXT);
        // The title area starts after the system-menu box and its one-pixel divider.
        t.left = b.right + 1;
    }
    COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    if (s & WS_MAXIMIZEBOX) {
        RECT b{t.right - box, t.top, t.right, t.bottom};
        fill(dc, {b.left - 1, t.top, b.left, t.bottom}, COLOR_WINDOWFRAME);
        raised(dc, b);
        int cx = (b.left + b.right) / 2 - 1, cy = (b.top + b.bottom) / 2;
        // A maximised window shows a stacked up and down arrow. Otherwise it shows one larger up
        // arrow.
        if (s & WS_MAXIMIZE) {
            arrow(dc, cx, cy - 3, kUp, 4, ink);
            arrow(dc, cx, cy + 2, kDown, 4, ink);
        } else {
            arrow(dc, cx, cy - 1, kUp, 5, ink);
        }
        // Moving t.right past the divider places the minimise box, when there is one, right next
        // to the maximise box.
        t.right = b.left - 1;
    }
    if (s & WS_MINIMIZEBOX) {
        RECT b{t.right - box, t.top, t.right, t.bottom};
        fill(dc, {b.left - 1, t.top, b.left, t.bottom}, COLOR_WINDOWFRAME);
        raised(dc, b);
        arrow(dc, (b.left + b.right) / 2 - 1, (b.top + b.bottom) / 2 - 1, kDown, 5, ink);
        t.right = b.left - 1;
    }
    // DT_NOPREFIX keeps an ampersand in the title as a literal character. The title is centred in
    // whatever strip the buttons left.
    text(dc, w->text, t, DT_CENTER | DT_NOPREFIX,
         GetSysColor(act ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
}

void draw_bar_items(HDC dc, Wnd* w, RECT m) {
    fill(dc, m, COLOR_MENU);
    fill(dc, {m.left, m.bottom - 1, m.right, m.bottom}, COLOR_WINDOWFRAME);
    // The strip and its bottom line are painted before the menu is looked up, so a handle that
    // does not resolve still leaves an empty bar. layout_menu_bar must run before the item
    // rectangles are read.
    Menu* menu = menu_of(w->menu);
    if (!menu) return;
    layout_menu_bar(w);
    for (const MenuItem& it : menu->items) {
        // Separators, bitmap items and owner-drawn items get no text here; only the strip colour
        // shows where they are.
        if (it.flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) continue;
        RECT r = it.rect;
        // Clamped so that a highlight never covers the strip's bottom frame line.
        r.bottom = std::min(r.bottom, m.bottom - 1);
        COLORREF ink = GetSysColor((it.flags & MF_GRAYED) ? COLOR_GRAYTEXT : COLOR_MENUTEXT);
        if (it.flags & MF_HILITE) {
            fill(dc, r, COLOR_HIGHLIGHT);
            // Greyed text stays grey even when its item is highlighted.
            if (!(it.flags & MF_GRAYED)) ink = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
        text(dc, it.text, r, DT_CENTER, ink);
    }
}

void draw_scroll_bar(HDC dc, Wnd* w, int bar) {
    RECT r = scroll_bar_rect(w, bar);
    bool vert = bar == SB_VERT;
    fill(dc, r, COLOR_SCROLLBAR);
    frame(dc, r, COLOR_WINDOWFRAME);
    // The bar is laid out along its long axis from start to end. It has an arrow box of a pixels
    // at each end, a one-pixel line after each box, and the thumb placed in the track between them
    // according to the position.
    int start = vert ? r.top : r.left, end = vert ? r.bottom : r.right;
    int a = vert ? GetSystemMetrics(SM_CYVSCROLL) : GetSystemMetrics(SM_CXHSCROLL);
    int t = vert ? GetSystemMetrics(SM_CYVTHUMB) : GetSystemMetrics(SM_CXHTHUMB);
    COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    // Maps a span along the bar to a rectangle that is inset one pixel from the outer frame across
    // the bar.
    auto part = [&](int from, int to) {
        return vert ? RECT{r.left + 1, from, r.right - 1, to} : RECT{from, r.top + 1, to, r.bottom - 1};
    };
    // A bar shorter than two arrow boxes gives each box half its length. A 20-pixel bar gets a =
    // 10 and no track.
    if (end - start < 2 * a) a = (end - start) / 2;
    RECT one = part(start + 1, start + a - 1), two = part(end - a + 1, end - 1);
    raised(dc, one);
    raised(dc, two);
    // Lines between the arrows and the track.
    fill(dc, vert ? RECT{r.left, start + a - 1, r.right, start + a} : RECT{start + a - 1, r.top, start + a, r.bottom},
         COLOR_WINDOWFRAME);
    fill(dc, vert ? RECT{r.left, end - a, r.right, end - a + 1} : RECT{end - a, r.top, end - a + 1, r.bottom},
         COLOR_WINDOWFRAME);
    auto centre = [](const RECT& x) { return POINT{(x.left + x.right) / 2, (x.top + x.bottom) / 2}; };
    POINT p1 = centre(one), p2 = centre(two);
    arrow(dc, p1.x, p1.y, vert ? kUp : kLeft, 4, ink);
    arrow(dc, p2.x, p2.y, vert ? kDown : kRight, 4, ink);
    // The free length for the thumb's leading edge. A 200-pixel bar with a = 17 and t = 17 gives
    // 200 - 34 - 17 = 149.
    int track = end - start - 2 * a - t;
    // With no room for a thumb, only the arrows are drawn.
    if (track < 0) return;
    const ScrollBar& b = w->sb[bar];
    int span = b.max - b.min;
    // Maps pos linearly from the range onto 0 to track. With min 0, max 100, pos 50 and track 149,
    // the thumb starts 7450/100 = 74 pixels past start + a. A zero span puts it at the start. With
    // min above max, both the offset and the span are negative, so the result is still from 0 to
    // track.
    int at = start + a + (span > 0 ? (b.pos - b.min) * track / span : 0);
    RECT th = part(at, at + t);
    // The thumb's frame begins one pixel before at, so at the lowest position it shares the line
    // drawn after the first arrow box.
    frame(dc, vert ? RECT{r.left, at - 1, r.right, at + t} : RECT{at - 1, r.top, at + t, r.bottom},
          COLOR_WINDOWFRAME);
    // Trimming one pixel keeps the raised face inside the far edge of the thumb's frame.
    if (vert)
        th.bottom -= 1;
    else
        th.right -= 1;
    raised(dc, th);
}

}  // namespace

// Draws the frame, caption, menu bar and scroll bars from the outside in. in starts as the window
// box shrunk by the frame width, and the caption takes its height off the top. A thick frame is
// filled in the border colour and any other frame wider than one pixel in the caption colour. Both
// are then outlined at their outer and inner edges.
void paint_non_client(Wnd* w, bool active) {
    HDC dc = window_dc(w);
    if (!dc) return;
    RECT wr = window_rect_screen(w);
    // The frame never draws over what the window painted in its client area.
    if (!(w->style & WS_MINIMIZE)) {
        const RECT cr = client_rect_screen(w);
        if (!IsRectEmpty(&cr)) ExcludeClipRect(dc, cr.left, cr.top, cr.right, cr.bottom);
    }
    // f is the frame thickness for these styles. 0 means nothing is drawn for a frame, and 1 means
    // a bare outline.
    int f = frame_width(w->style, w->exstyle);
    if (f > 0) {
        if (w->style & WS_THICKFRAME)
            fill(dc, wr, active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER);
        else if (f > 1)
            fill(dc, wr, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
        frame(dc, wr, COLOR_WINDOWFRAME);
        if (f > 1) {
            RECT inner = wr;
            // With f = 4 the inner outline sits 3 pixels in, which is the last pixel row of the
            // frame band.
            InflateRect(&inner, -(f - 1), -(f - 1));
            frame(dc, inner, COLOR_WINDOWFRAME);
        }
        if ((w->style & WS_THICKFRAME) && f > 2) {
            // Marks where the corners of the sizing border begin.
            int k = GetSystemMetrics(SM_CYCAPTION);
            COLORREF c = GetSysColor(COLOR_WINDOWFRAME);
            fill_c(dc, {wr.left + k, wr.top, wr.left + k + 1, wr.top + f}, c);
            fill_c(dc, {wr.right - k - 1, wr.top, wr.right - k, wr.top + f}, c);
            fill_c(dc, {wr.left + k, wr.bottom - f, wr.left + k + 1, wr.bottom}, c);
            fill_c(dc, {wr.right - k - 1, wr.bottom - f, wr.right - k, wr.bottom}, c);
            fill_c(dc, {wr.left, wr.top + k, wr.left + f, wr.top + k + 1}, c);
            fill_c(dc, {wr.right - f, wr.top + k, wr.right, wr.top + k + 1}, c);
            fill_c(dc, {wr.left, wr.bottom - k - 1, wr.left + f, wr.bottom - k}, c);
            fill_c(dc, {wr.right - f, wr.bottom - k - 1, wr.right, wr.bottom - k}, c);
        }
    }
    RECT in = wr;
    InflateRect(&in, -f, -f);
    // A minimised window gets only its frame and a filled inner box, with no caption, menu or
    // scroll bars.
    if (w->style & WS_MINIMIZE) {
        fill(dc, in, active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
        ReleaseDC(w->h, dc);
        return;
    }
    int cap = caption_height(w->style);
    if (cap) {
        draw_caption(dc, w, RECT{in.left, in.top, in.right, in.top + cap}, active);
        in.top += cap;
    }
    if (has_menu_bar(w)) {
        draw_bar_items(dc, w, RECT{in.left, in.top, in.right, in.top + GetSystemMetrics(SM_CYMENU)});
    }
    // Records which bars were drawn, so that the corner square is filled only when both exist.
    bool shown[2] = {false, false};
    for (int b = 0; b < 2; ++b) {
        DWORD flag = b == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
        // A bar is drawn only when its style bit is set and its hidden flag is clear.
        if (!(w->style & flag) || w->sb[b].hidden) continue;
        shown[b] = true;
        draw_scroll_bar(dc, w, b);
    }
    if (shown[SB_HORZ] && shown[SB_VERT]) {
        RECT c = client_rect_screen(w);
        // The square where the two bars meet, to the right of and below the client area, is filled
        // with the button face colour.
        fill(dc, {c.right, c.bottom, c.right + GetSystemMetrics(SM_CXVSCROLL), c.bottom + GetSystemMetrics(SM_CYHSCROLL)},
             COLOR_BTNFACE);
    }
    ReleaseDC(w->h, dc);
}

void paint_menu_bar(Wnd* w) {
    // Does nothing for windows without a menu bar, for minimised windows, and for windows hidden
    // anywhere along their parent chain. It places the strip below the frame and the caption, as
    // paint_non_client does.
    if (!has_menu_bar(w) || (w->style & WS_MINIMIZE) || !visible_chain(w)) return;
    HDC dc = window_dc(w);
    if (!dc) return;
    RECT wr = window_rect_screen(w);
    int f = frame_width(w->style, w->exstyle);
    int top = wr.top + f + caption_height(w->style);
    draw_bar_items(dc, w, RECT{wr.left + f, top, wr.right - f, top + GetSystemMetrics(SM_CYMENU)});
    ReleaseDC(w->h, dc);
}

void paint_popup(Menu* m, const RECT& box) {
    // Draws on the screen surface through a DC that covers the whole screen, with no window
    // clipping. box and the item rectangles are read as screen coordinates and must already be
    // laid out.
    Surface& s = screen_surface();
    RECT all{0, 0, s.width, s.height};
    HDC dc = create_surface_dc(&s, 0, 0, &all);
    if (!dc) return;
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    fill(dc, box, COLOR_MENU);
    frame(dc, box, COLOR_WINDOWFRAME);
    for (const MenuItem& it : m->items) {
        RECT r = it.rect;
        // A separator is a one-pixel line across the middle of its item, in the menu text colour.
        if (it.flags & MF_SEPARATOR) {
            int cy = (r.top + r.bottom) / 2;
            fill(dc, {r.left, cy, r.right, cy + 1}, COLOR_MENUTEXT);
            continue;
        }
        COLORREF ink = GetSysColor((it.flags & MF_GRAYED) ? COLOR_GRAYTEXT : COLOR_MENUTEXT);
        if (it.flags & MF_HILITE) {
            fill(dc, r, COLOR_HIGHLIGHT);
            if (!(it.flags & MF_GRAYED)) ink = GetSysColor(COLOR_HIGHLIGHTTEXT);
        }
        int cy = (r.top + r.bottom) / 2;
        // The tick is drawn 3 pixels in, using the item's ink. It comes before the check that
        // skips bitmap and owner-drawn items, so those items can still show it.
        if (it.flags & MF_CHECKED) check_mark(dc, r.left + 3, cy, ink);
        if (it.flags & (MF_BITMAP | MF_OWNERDRAW)) continue;
        std::string label = it.text, keys;
        // Text after the first tab is drawn on its own. "Open\tCtrl+O" draws "Open" left-aligned
        // from 15 pixels in, and "Ctrl+O" right-aligned 12 pixels from the right edge.
        if (size_t tab = label.find('\t'); tab != std::string::npos) {
            keys = label.substr(tab + 1);
            label.resize(tab);
        }
        text(dc, label, RECT{r.left + 15, r.top, r.right - 8, r.bottom}, DT_LEFT, ink);
        if (!keys.empty()) text(dc, keys, RECT{r.left + 15, r.top, r.right - 12, r.bottom}, DT_RIGHT, ink);
        // The submenu arrow's rows lie between 4 and 7 pixels from the right edge, inside the
        // margin the shortcut text keeps clear.
        if (it.sub) arrow(dc, r.right - 6, cy, kRight, 4, ink);
    }
    DeleteDC(dc);
}

// The screen under an open pop-up menu is kept and put back when it closes.
std::vector<uint32_t> save_screen(const RECT& box) {
    Surface& s = screen_surface();
    RECT all{0, 0, s.width, s.height}, r;
    std::vector<uint32_t> v;
    if (!IntersectRect(&r, &box, &all)) return v;
    for (int y = r.top; y < r.bottom; ++y)
        v.insert(v.end(), s.px.begin() + (ptrdiff_t(y) * s.width + r.left),
                 s.px.begin() + (ptrdiff_t(y) * s.width + r.right));
    return v;
}

void restore_screen(const RECT& box, const std::vector<uint32_t>& v) {
    Surface& s = screen_surface();
    RECT all{0, 0, s.width, s.height}, r;
    if (!IntersectRect(&r, &box, &all)) return;
    size_t row = size_t(r.right - r.left);
    // Must be given the same box that was saved. A vector whose size does not match the box's
    // current on-screen part is ignored, as happens when the screen size changed in between.
    if (v.size() != row * size_t(r.bottom - r.top)) return;
    for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(&s.px[size_t(y) * size_t(s.width) + size_t(r.left)], &v[size_t(y - r.top) * row],
                    row * sizeof(uint32_t));
}

}  // namespace qxplat::usr

namespace qxplat {

// The system bitmaps of scroll arrows and the combo box button, drawn like
// the window scroll bars' own arrows.
HBITMAP LoadBitmap(HINSTANCE inst, uintptr_t id) {
    using namespace usr;
    bool up = id == OBM_UPARROW || id == OBM_UPARROWD || id == OBM_UPARROWI;
    bool down = id == OBM_DNARROW || id == OBM_DNARROWD || id == OBM_DNARROWI;
    if (inst || !(up || down || id == OBM_COMBO)) return nullptr;
    // Every one of these bitmaps is the size of a vertical scroll-arrow box, 17 by 17 here.
    int w = GetSystemMetrics(SM_CXVSCROLL), h = GetSystemMetrics(SM_CYVSCROLL);
    HDC screen = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bm = CreateCompatibleBitmap(screen, w, h);
    // The information context only serves to make the memory DC and the bitmap compatible with the
    // display, so it is freed at once.
    DeleteDC(screen);
    if (!dc || !bm) {
        if (dc) DeleteDC(dc);
        if (bm) DeleteObject(bm);
        return nullptr;
    }
    // The old object is selected back before the DC is deleted, so the returned bitmap is not left
    // in a DC. The caller owns bm.
    HGDIOBJ old = SelectObject(dc, bm);
    RECT r{0, 0, w, h};
    bool pressed = id == OBM_UPARROWD || id == OBM_DNARROWD;
    COLORREF ink = GetSysColor(id == OBM_UPARROWI || id == OBM_DNARROWI ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
    if (id == OBM_COMBO) {
        fill(dc, r, COLOR_BTNFACE);
        // The combo glyph is a down arrow with a 7-pixel bar under it.
        arrow(dc, w / 2, h / 2 - 2, kDown, 4, ink);
        fill(dc, {w / 2 - 3, h / 2 + 2, w / 2 + 4, h / 2 + 3}, COLOR_BTNTEXT);
    } else {
        frame(dc, r, COLOR_WINDOWFRAME);
        RECT in{1, 1, w - 1, h - 1};
        // A pressed box looks sunk: a flat face with shadow only on its top and left, and the
        // arrow drawn one pixel down and right.
        if (pressed) {
            fill(dc, in, COLOR_BTNFACE);
            fill(dc, {in.left, in.top, in.right, in.top + 1}, COLOR_BTNSHADOW);
            fill(dc, {in.left, in.top, in.left + 1, in.bottom}, COLOR_BTNSHADOW);
        } else {
            raised(dc, in);
        }
        int k = pressed ? 1 : 0;
        arrow(dc, w / 2 + k, h / 2 + k, up ? kUp : kDown, 4, ink);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
    return bm;
}

}  // namespace qxplat
