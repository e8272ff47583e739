// Drawing primitives of form objects: fills and patterns, shadows, bevels,
// outlines, section lines and lines; the pattern table and the palette
// copies between a page and a logical palette.
#include <algorithm>

#include "qx/export.h"
#include "qxplat/user.h"
#include "render.h"

using namespace qxplat;

namespace qxform {
namespace {

// Rows of the sixteen fill patterns, top to bottom; a 0 bit is a
// foreground pixel.
const uint8_t kPatterns[16][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA},
    {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}, {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF},
    {0x7F, 0xFF, 0xF7, 0xFF, 0x7F, 0xFF, 0xF7, 0xFF}, {0x7F, 0xFF, 0xFF, 0xFF, 0xF7, 0xFF, 0xFF, 0xFF},
    {0x33, 0xFF, 0xCC, 0xFF, 0x33, 0xFF, 0xCC, 0xFF}, {0x3F, 0xFF, 0xFF, 0xFF, 0xF3, 0xFF, 0xFF, 0xFF},
    {0x33, 0x33, 0xCC, 0xCC, 0x33, 0x33, 0xCC, 0xCC}, {0x3F, 0x3F, 0xF3, 0xF3, 0x3F, 0x3F, 0xF3, 0xF3},
    {0x3F, 0x3F, 0xFF, 0xFF, 0xF3, 0xF3, 0xFF, 0xFF}, {0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF},
    {0x77, 0xFF, 0x77, 0xFF, 0x77, 0xFF, 0x77, 0xFF}, {0x77, 0xFF, 0xFF, 0xFF, 0x77, 0xFF, 0xFF, 0xFF},
    {0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}, {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
};

// The sum of the three channels is used only to compare how bright two colours are.
int sum(COLORREF c) { return GetRValue(c) + GetGValue(c) + GetBValue(c); }

// A monochrome pattern brush from the table (bits inverted when asked).
HBRUSH mono_brush(uint8_t pattern, bool invert) {
    // Each row byte goes into both halves of a 16-bit word, which fills one scan line of the 16 by
    // 8 monochrome bitmap, so the 8-pixel row appears twice across the width.
    uint16_t rows[8];
    for (int y = 0; y < 8; ++y) {
        uint8_t b = invert ? uint8_t(~kPatterns[pattern][y]) : kPatterns[pattern][y];
        rows[y] = uint16_t(b | (b << 8));
    }
    // The brush is returned to the caller, who deletes it. Null is returned if either the bitmap
    // or the brush cannot be made.
    HBITMAP bm = CreateBitmap(16, 8, 1, 1, rows);
    if (!bm) return nullptr;
    HBRUSH br = CreatePatternBrush(bm);
    DeleteObject(bm);
    return br;
}

// Selects o into d and keeps the object it replaced. On destruction it puts that object back first
// and only then deletes o, and only when own is true. Stock objects must be passed with own false.
// Objects declared on one line are destroyed in reverse order, so the later one is restored first.
struct Selected {
    HDC dc;
    HGDIOBJ old;
    HGDIOBJ mine;
    Selected(HDC d, HGDIOBJ o, bool own = true) : dc(d), old(SelectObject(d, o)), mine(own ? o : nullptr) {}
    ~Selected() {
        SelectObject(dc, old);
        if (mine) DeleteObject(mine);
    }
};

// Fills the polygon with c and draws no border, because the null pen is selected. The brush is
// deleted when sb goes out of scope.
void polygon(HDC dc, std::initializer_list<POINT> pts, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    Selected sb(dc, b), sp(dc, GetStockObject(NULL_PEN), false);
    Polygon(dc, pts.begin(), int(pts.size()));
}

}  // namespace

// PALETTERGB makes a device with a palette match the nearest palette colour rather than dither.
COLORREF pal(const RenderState& s, uint8_t i) {
    const PALETTEENTRY& e = s.page->palette[i];
    return PALETTERGB(e.peRed, e.peGreen, e.peBlue);
}

COLORREF sys(int index) { return GetSysColor(index); }

// An empty or inverted rectangle draws nothing.
void fill_solid(HDC dc, const RECT& r, COLORREF c) {
    if (r.right <= r.left || r.bottom <= r.top) return;
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// On a two-colour device the pattern is inverted when bg is darker than fg. For example, fg black
// (sum 0) over bg white (sum 765) is not inverted. If fg and bg are equally bright, no pattern
// brush is made. On other devices an 8 by 8 bitmap is filled with bg, and each clear bit is set to
// fg, with bit 7 as the leftmost pixel. A pattern of 16 or more, or any failure, falls back to a
// solid brush in the s.pen colour, not in fg.
HBRUSH pattern_brush(const RenderState& s, uint8_t p, COLORREF fg, COLORREF bg) {
    HBRUSH br = nullptr;
    if (p < 16) {
        if (GetDeviceCaps(s.dc, NUMCOLORS) == 2) {
            if (sum(bg) != sum(fg)) br = mono_brush(p, sum(bg) < sum(fg));
        } else {
            HBITMAP bm = CreateCompatibleBitmap(s.dc, 8, 8);
            HDC mem = bm ? CreateCompatibleDC(s.dc) : nullptr;
            if (mem) {
                HGDIOBJ old = SelectObject(mem, bm);
                fill_solid(mem, {0, 0, 8, 8}, bg);
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        if (!(kPatterns[p][y] & (0x80 >> x))) SetPixel(mem, x, y, fg);
                SelectObject(mem, old);
                DeleteDC(mem);
                br = CreatePatternBrush(bm);
            }
            if (bm) DeleteObject(bm);
        }
    }
    return br ? br : CreateSolidBrush(pal(s, s.pen));
}

// When only DM_PAPER is set, the brush is plain paper colour. Otherwise a nonzero pattern is drawn
// in the pen colour over paper, or over white without DM_PAPER. Pattern 0 gives a solid pen-colour
// brush. The caller deletes the result.
HBRUSH fill_brush(const RenderState& s) {
    bool fill = s.dmode & DM_FILL, paper = s.dmode & DM_PAPER;
    if (!fill && paper) return CreateSolidBrush(pal(s, s.paper));
    if (s.pattern)
        return pattern_brush(s, s.pattern, pal(s, s.pen), paper ? pal(s, s.paper) : RGB(255, 255, 255));
    return CreateSolidBrush(pal(s, s.pen));
}

// The offset is shadow_offset() scaled by ppi / 1000. For example, 50 with s.ppix 96 gives 4
// pixels. Unsigned arithmetic keeps the product from going negative.
void draw_shadow(RenderState& s, RECT r, Shape shape) {
    int sx = int(uint32_t(shadow_offset()) * s.ppix / 1000u), sy = int(uint32_t(shadow_offset()) * s.ppiy / 1000u);
    if (!grey_brush()) return;
    Selected sb(s.dc, grey_brush(), false), sp(s.dc, GetStockObject(NULL_PEN), false);
    COLORREF ot = SetTextColor(s.dc, RGB(0, 0, 0)), ob = SetBkColor(s.dc, RGB(255, 255, 255));
    // R2_MASKPEN ANDs the grey brush into the pixels already there, so the shadow darkens what
    // lies underneath. Black text and a white background set which colours a monochrome brush
    // uses.
    int rop = SetROP2(s.dc, R2_MASKPEN);
    if (shape == Shape::Ellipse) {
        Ellipse(s.dc, r.left + sx, r.top + sy, r.right + sx + 2, r.bottom + sy + 2);
    } else if (shape == Shape::Round) {
        // The corner size is 125/1000 of ppi, for example 12 pixels at 96.
        RoundRect(s.dc, r.left + sx, r.top + sy, r.right + sx + 2, r.bottom + sy + 2, s.ppix * 125 / 1000,
                  s.ppiy * 125 / 1000);
    } else if (r.right - r.left < sx || r.bottom - r.top < sy) {
        Rectangle(s.dc, r.left + sx, r.top + sy, r.right + sx + 2, r.bottom + sy + 2);
    } else {
        Rectangle(s.dc, r.right, r.top + sy, r.right + sx + 2, r.bottom + 2);
        Rectangle(s.dc, r.left + sx, r.bottom, r.right + sx + 2, r.bottom + sy + 2);
    }
    SetROP2(s.dc, rop);
    SetTextColor(s.dc, ot);
    SetBkColor(s.dc, ob);
}

// b is clamped to half the width and half the height (right and bottom are exclusive here). Raised
// shapes are light at top-left and dark at bottom-right, and sunken shapes the reverse.
void draw_bevel(RenderState& s, RECT r, Shape shape, int b) {
    int right = r.right + 1, bottom = r.bottom + 1;
    b = std::min({b, (right - r.left) / 2, (bottom - r.top) / 2});
    if (b <= 0) return;
    COLORREF hi = sys(COLOR_BTNHIGHLIGHT), sh = sys(COLOR_BTNSHADOW);
    COLORREF tl = (s.dmode & DM_RAISED) ? hi : sh, br = (s.dmode & DM_RAISED) ? sh : hi;
    if (shape == Shape::Ellipse) {
        Selected nb(s.dc, GetStockObject(NULL_BRUSH), false);
        {
            Selected p(s.dc, CreatePen(PS_INSIDEFRAME, b, tl));
            Arc(s.dc, r.left, r.top, right, bottom, right, r.top, r.left, bottom);
        }
        Selected p(s.dc, CreatePen(PS_INSIDEFRAME, b, br));
        Arc(s.dc, r.left, r.top, right, bottom, r.left, bottom, right, r.top);
        return;
    }
    int l = r.left, t = r.top;
    // Two six-point polygons meet on the diagonals. For example, with l=0, t=0, right=10,
    // bottom=10 and b=2, the light one is (0,10),(0,0),(10,0),(8,2),(2,2),(2,8).
    polygon(s.dc, {{l, bottom}, {l, t}, {right, t}, {right - b, t + b}, {l + b, t + b}, {l + b, bottom - b}}, tl);
    polygon(s.dc,
            {{l, bottom}, {right, bottom}, {right, t}, {right - b, t + b}, {right - b, bottom - b}, {l + b, bottom - b}},
            br);
}

void draw_outline(RenderState& s, RECT r, Shape shape, int w, COLORREF colour) {
    // w is clamped to half of each side but never below 1.
    w = std::min({w, std::max(1, (r.right - r.left) / 2), std::max(1, (r.bottom - r.top) / 2)});
    bool mono = GetDeviceCaps(s.dc, NUMCOLORS) == 2;
    // A PS_SOLID pen on a two-colour device is centred on the path, so the rectangle is inset by k
    // = (w-1)/2. Even widths also move left and top by 1. For example, w=4 gives k=1 and then one
    // more on left and top, and w=2 gives only that extra pixel. Odd ellipse widths of 3 or more
    // first grow the right and bottom by 1.
    if (mono) {
        if (shape == Shape::Ellipse && w >= 3 && (w & 1)) ++r.right, ++r.bottom;
        int k = w >= 3 ? (w - 1) / 2 : 0;
        r.left += k, r.top += k, r.right -= k, r.bottom -= k;
        if (w - 2 * k == 2) ++r.left, ++r.top;
    }
    Selected p(s.dc, CreatePen(mono ? PS_SOLID : PS_INSIDEFRAME, w, colour));
    Selected b(s.dc, GetStockObject(NULL_BRUSH), false);
    if (shape == Shape::Ellipse)
        Ellipse(s.dc, r.left, r.top, r.right + 1, r.bottom + 1);
    else if (shape == Shape::Round)
        RoundRect(s.dc, r.left, r.top, r.right + 1, r.bottom + 1, s.ppix * 125 / 1000, s.ppiy * 125 / 1000);
    else
        Rectangle(s.dc, r.left, r.top, r.right + 1, r.bottom + 1);
}

// section1 draws horizontal lines and section2 vertical ones. n sections need n-1 lines of
// thickness c, spread over extent+1 pixels and centred by c/2. For example, top 0, bottom 99, n=4
// and c=2 put lines at 24, 49 and 74. The 64-bit product avoids overflow.
void draw_sections(RenderState& s, RECT r) {
    int c = width_px(s, s.line_style);
    HBRUSH b = CreateSolidBrush(pal(s, s.outline));
    auto band = [&](bool rows, uint16_t n) {
        if (n < 2) return;
        int extent = rows ? r.bottom - r.top : r.right - r.left;
        for (uint16_t i = 1; i < n; ++i) {
            int at = (rows ? r.top : r.left) + int(int64_t(extent + 1) * i / n) - c / 2;
            RECT x = rows ? RECT{r.left, at, r.right + 1, at + c} : RECT{at, r.top, at + c, r.bottom + 1};
            FillRect(s.dc, &x, b);
        }
    };
    band(true, s.section1);
    band(false, s.section2);
    DeleteObject(b);
}

// Drawing order is shadow, fill, bevel, then outline and sections. Section lines are drawn only
// with an outline.
void draw_rect(RenderState& s, RECT r) {
    bool round = s.dmode & DM_ROUND;
    Shape shape = round ? Shape::Round : Shape::Rect;
    if (s.dmode & (DM_FILL | DM_PAPER)) {
        if (s.dmode & DM_SHADOW) draw_shadow(s, r, shape);
        HBRUSH b = fill_brush(s);
        if (round) {
            // The brush is selected with own false so that it is restored first and then deleted
            // by the DeleteObject below.
            Selected sb(s.dc, b, false), sp(s.dc, GetStockObject(NULL_PEN), false);
            RoundRect(s.dc, r.left, r.top, r.right + 2, r.bottom + 2, s.ppix * 125 / 1000, s.ppiy * 125 / 1000);
        } else {
            RECT f{r.left, r.top, r.right + 1, r.bottom + 1};
            FillRect(s.dc, &f, b);
        }
        DeleteObject(b);
        if (s.dmode & (DM_RAISED | DM_SUNKEN)) draw_bevel(s, r, shape, width_px(s, s.step));
    }
    if (s.dmode & DM_OUTLINE) {
        draw_outline(s, r, shape, width_px(s, s.line_style), pal(s, s.outline));
        draw_sections(s, r);
    }
}

// Draws only what lies inside the cover pieces belonging to owner, starting at s.cursor(). Pieces
// outside s.clip are skipped. o is the outline width and v the bevel width, and v includes the
// outline. A bevel no wider than the outline is dropped. b = f - o is the bevel band inside the
// outline. For example, o=2 and v=6 give f=6 and b=4, while o=3 and v=2 give f=3 and b=0.
void draw_rect_pieces(RenderState& s, RECT r, const void* owner) {
    if (s.dmode & (DM_FILL | DM_PAPER) && (s.dmode & DM_SHADOW)) draw_shadow(s, r, Shape::Rect);
    bool filled = s.dmode & (DM_FILL | DM_PAPER);
    int o = (s.dmode & DM_OUTLINE) ? std::min(width_px(s, s.line_style), 32767) : 0;
    int v = filled && (s.dmode & (DM_RAISED | DM_SUNKEN)) ? width_px(s, s.step) : 0;
    if (o >= v) v = 0;
    int f = std::max(o, v);
    f = std::min({f, (r.right + 1 - r.left) / 2, (r.bottom + 1 - r.top) / 2});
    o = std::min(o, f);
    RECT outer{r.left, r.top, r.right + 1, r.bottom + 1};
    RECT inner{outer.left + f, outer.top + f, outer.right - f, outer.bottom - f};
    RECT bevel{outer.left + o, outer.top + o, outer.right - o, outer.bottom - o};
    int b = f - o;
    COLORREF hi = sys(COLOR_BTNHIGHLIGHT), sh = sys(COLOR_BTNSHADOW);
    COLORREF tl = (s.dmode & DM_RAISED) ? hi : sh, br = (s.dmode & DM_RAISED) ? sh : hi;
    HBRUSH fb = filled ? fill_brush(s) : nullptr;
    HBRUSH tlb = CreateSolidBrush(tl), brb = CreateSolidBrush(br), ob = CreateSolidBrush(pal(s, s.outline));
    bool corner_tr = false, corner_bl = false;
    auto part = [&](const RECT& a, const RECT& pc, HBRUSH brush) {
        RECT x{std::max(a.left, pc.left), std::max(a.top, pc.top), std::min(a.right, pc.right),
               std::min(a.bottom, pc.bottom)};
        if (brush && x.left < x.right && x.top < x.bottom) FillRect(s.dc, &x, brush);
    };
    // c is a reference to the cursor itself, so the loop leaves it at the first piece of another
    // owner for the next caller.
    COVERPIECE*& c = s.cursor();
    for (; c && c->owner == owner; c = node_as<COVERPIECE>(c->link.next)) {
        if (c->right < s.clip.left || c->left > s.clip.right || c->bottom < s.clip.top || c->top > s.clip.bottom)
            continue;
        RECT pc{px_x(s, c->left), px_y(s, c->top), px_x(s, c->right) + 1, px_y(s, c->bottom) + 1};
        if (filled) part(inner, pc, fb);
        // The top and left strips cover the top-right and bottom-left corner squares. A corner's
        // dark triangle is drawn later without clipping, so it is drawn only when a single piece
        // covers that whole square.
        if (b > 0) {
            part({bevel.left, bevel.top, bevel.right, bevel.top + b}, pc, tlb);
            part({bevel.left, bevel.top, bevel.left + b, bevel.bottom}, pc, tlb);
            part({bevel.left + b, bevel.bottom - b, bevel.right, bevel.bottom}, pc, brb);
            part({bevel.right - b, bevel.top + b, bevel.right, bevel.bottom}, pc, brb);
            if (pc.left <= bevel.right - b && pc.right >= bevel.right && pc.top <= bevel.top && pc.bottom >= bevel.top + b)
                corner_tr = true;
            if (pc.left <= bevel.left && pc.right >= bevel.left + b && pc.top <= bevel.bottom - b &&
                pc.bottom >= bevel.bottom)
                corner_bl = true;
        }
        // The outline strips are painted after the bevel and fill, so they cover the outer o
        // pixels.
        if (o > 0) {
            part({outer.left, outer.top, outer.right, outer.top + o}, pc, ob);
            part({outer.left, outer.bottom - o, outer.right, outer.bottom}, pc, ob);
            part({outer.left, outer.top, outer.left + o, outer.bottom}, pc, ob);
            part({outer.right - o, outer.top, outer.right, outer.bottom}, pc, ob);
        }
    }
    if (corner_tr)
        polygon(s.dc, {{bevel.right, bevel.top}, {bevel.right, bevel.top + b}, {bevel.right - b, bevel.top + b}}, br);
    if (corner_bl)
        polygon(s.dc, {{bevel.left, bevel.bottom}, {bevel.left + b, bevel.bottom - b}, {bevel.left + b, bevel.bottom}},
                br);
    if (fb) DeleteObject(fb);
    DeleteObject(tlb);
    DeleteObject(brb);
    DeleteObject(ob);
}

// Here Selected owns the fill brush, so the inner scope deletes it before the bevel is drawn.
void draw_ellipse(RenderState& s, RECT r) {
    if (s.dmode & (DM_FILL | DM_PAPER)) {
        if (s.dmode & DM_SHADOW) draw_shadow(s, r, Shape::Ellipse);
        {
            Selected sb(s.dc, fill_brush(s)), sp(s.dc, GetStockObject(NULL_PEN), false);
            Ellipse(s.dc, r.left, r.top, r.right + 2, r.bottom + 2);
        }
        if (s.dmode & (DM_RAISED | DM_SUNKEN)) draw_bevel(s, r, Shape::Ellipse, width_px(s, s.step));
    }
    if (s.dmode & DM_OUTLINE) draw_outline(s, r, Shape::Ellipse, width_px(s, s.line_style), pal(s, s.outline));
}

// Line style 0 gives pen width 0, a one-pixel pen. LineTo omits the end point, so horizontal and
// vertical lines are extended one pixel away from a. For example, a=(10,5) and b=(20,5) become
// b=(21,5). Diagonal lines are left as they are. The shadow is drawn first in fixed light grey.
void draw_line(RenderState& s, POINT a, POINT b) {
    bool mono = GetDeviceCaps(s.dc, NUMCOLORS) == 2;
    int w = s.line_style ? width_px(s, s.line_style) : 0;
    if (a.y == b.y) b.x += b.x >= a.x ? 1 : -1;
    else if (a.x == b.x) b.y += b.y >= a.y ? 1 : -1;
    int style = mono ? PS_SOLID : PS_INSIDEFRAME;
    if (s.dmode & DM_SHADOW) {
        int sx = int(uint32_t(shadow_offset()) * s.ppix / 1000u), sy = int(uint32_t(shadow_offset()) * s.ppiy / 1000u);
        Selected p(s.dc, CreatePen(style, w, RGB(192, 192, 192)));
        MoveTo(s.dc, a.x + sx, a.y + sy);
        LineTo(s.dc, b.x + sx, b.y + sy);
    }
    Selected p(s.dc, CreatePen(style, w, pal(s, s.pen)));
    MoveTo(s.dc, a.x, a.y);
    LineTo(s.dc, b.x, b.y);
}

}  // namespace qxform

using namespace qxform;

// Returns null above pattern 15. The caller deletes the brush.
QX_EXPORT HBRUSH GETPATBRUSH(uint16_t pattern) {
    if (pattern > 15) return nullptr;
    return mono_brush(uint8_t(pattern), false);
}

// Copies all 256 page entries into the logical palette. A null palette does nothing and still
// returns 0.
QX_EXPORT uint16_t SETPALPAGE(HPALETTE palette, PAGERECORD* page) {
    if (!page) return kBadParam;
    if (palette) SetPaletteEntries(palette, 0, 256, page->palette);
    return 0;
}

// Reads 256 entries from the palette and clears their flags. The form is marked modified even if
// the colours did not change.
QX_EXPORT uint16_t SETPAGEPAL(PAGERECORD* page, HPALETTE palette) {
    if (!page) return kBadParam;
    if (!palette) return 0;
    GetPaletteEntries(palette, 0, 256, page->palette);
    for (PALETTEENTRY& e : page->palette) e.peFlags = 0;
    mark_modified(page->form);
    return 0;
}
