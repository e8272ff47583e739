// Drawing helpers over the drawing layer (see gfx.h).
#include "gfx.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "qxplat/gdi.h"

namespace qxplat::gfx {

namespace {
// gfx.h carries the drawing layer's handles as numbers.
HDC D(uintptr_t h) { return reinterpret_cast<HDC>(h); }
// Overload for handles that are already an HDC, such as the measuring context, so each helper can
// wrap either form in D().
HDC D(HDC h) { return h; }
// O and N convert between the header's numbers and the drawing layer's object handles, one in each
// direction.
HGDIOBJ O(uintptr_t h) { return reinterpret_cast<HGDIOBJ>(h); }
uintptr_t N(const void* h) { return reinterpret_cast<uintptr_t>(h); }
::qxplat::RECT rect(Rc r) { return ::qxplat::RECT{r.l, r.t, r.r, r.b}; }
}  // namespace

// Turns clip into the drawing layer's rectangle and returns the new context as a number; hand it
// back to release_screen_dc, which deletes it.
uintptr_t screen_dc(int ox, int oy, Rc clip) {
    ::qxplat::RECT c = rect(clip);
    return N(create_surface_dc(&screen_shape(), ox, oy, &c));
}

void release_screen_dc(uintptr_t dc) { DeleteDC(D(dc)); }

namespace {
// Stock pens and brushes are shared; coloured ones are cached by colour.
HBRUSH brush(uint32_t c) {
    // One brush per colour, made on first use and kept in this map for the rest of the process, so
    // callers must not delete what brush() returns.
    static std::map<uint32_t, HBRUSH> m;
    auto it = m.find(c);
    if (it != m.end()) return it->second;
    return m[c] = CreateSolidBrush(c);
}
// Same caching as brush(): one solid one-pixel pen per colour.
HPEN pen(uint32_t c) {
    static std::map<uint32_t, HPEN> m;
    auto it = m.find(c);
    if (it != m.end()) return it->second;
    return m[c] = CreatePen(PS_SOLID, 1, c);
}
}  // namespace

void fill(uintptr_t dc, Rc r, uint32_t c) {
    // An empty or inverted rectangle draws nothing; bevel() relies on this when width is more than
    // half the rectangle.
    if (r.r <= r.l || r.b <= r.t) return;
    ::qxplat::RECT rr = rect(r);
    FillRect(D(dc), &rr, brush(c));
}

void fill_brush(uintptr_t dc, Rc r, uintptr_t b) {
    if (r.r <= r.l || r.b <= r.t) return;
    ::qxplat::RECT rr = rect(r);
    FillRect(D(dc), &rr, static_cast<HBRUSH>(O(b)));
}

uint32_t text_colour(uintptr_t dc) { return GetTextColor(D(dc)); }

void frame(uintptr_t dc, Rc r, uint32_t c) {
    if (r.r <= r.l || r.b <= r.t) return;
    ::qxplat::RECT rr = rect(r);
    FrameRect(D(dc), &rr, brush(c));
}

// Draws width one-pixel rings, each inset by i: top and left strips take tl, bottom and right take
// br, and the bottom strip runs to r.r - i, so the bottom-right corner gets br. For r {0,0,10,10}
// and width 1 the strips are {0,0,9,1}, {0,0,1,9}, {0,9,10,10} and {9,0,10,10}.
void bevel(uintptr_t dc, Rc r, bool raised, int width, uint32_t light, uint32_t shadow) {
    uint32_t tl = raised ? light : shadow, br = raised ? shadow : light;
    for (int i = 0; i < width; ++i) {
        fill(dc, {r.l + i, r.t + i, r.r - i - 1, r.t + i + 1}, tl);
        fill(dc, {r.l + i, r.t + i, r.l + i + 1, r.b - i - 1}, tl);
        fill(dc, {r.l + i, r.b - i - 1, r.r - i, r.b - i}, br);
        fill(dc, {r.r - i - 1, r.t + i, r.r - i, r.b - i}, br);
    }
}

void line(uintptr_t dc, int x0, int y0, int x1, int y1, uint32_t c) {
    // Selects the cached pen only for this line and then restores the previous one. LineTo leaves
    // out the end point, so a horizontal run covers x0 to x1 - 1.
    HGDIOBJ old = SelectObject(D(dc), pen(c));
    MoveTo(D(dc), x0, y0);
    LineTo(D(dc), x1, y1);
    SelectObject(D(dc), old);
}

void focus_rect(uintptr_t dc, Rc r) {
    ::qxplat::RECT rr = rect(r);
    DrawFocusRect(D(dc), &rr);
}

void invert(uintptr_t dc, Rc r) {
    ::qxplat::RECT rr = rect(r);
    InvertRect(D(dc), &rr);
}

void text(uintptr_t dc, uintptr_t f, Rc r, const std::string& s, unsigned dt, uint32_t colour) {
    // A zero font means the system font. The previous font is put back afterwards, but the text
    // colour and background mode stay as set here.
    HGDIOBJ old = SelectObject(D(dc), O(f ? f : system_font()));
    SetTextColor(D(dc), colour);
    SetBkMode(D(dc), TRANSPARENT);
    ::qxplat::RECT rr = rect(r);
    DrawText(D(dc), s.data(), int(s.size()), &rr, dt);
    SelectObject(D(dc), old);
}

void text_at(uintptr_t dc, uintptr_t f, int x, int y, const std::string& s, uint32_t colour, int ntabs,
             const int* tabs, bool opaque, uint32_t back) {
    HGDIOBJ old = SelectObject(D(dc), O(f ? f : system_font()));
    SetTextColor(D(dc), colour);
    SetBkColor(D(dc), back);
    SetBkMode(D(dc), opaque ? OPAQUE : TRANSPARENT);
    // Tab stops are measured from x, the same origin as the text.
    if (ntabs > 0) TabbedTextOut(D(dc), x, y, s.data(), int(s.size()), ntabs, tabs, x);
    else TextOut(D(dc), x, y, s.data(), int(s.size()));
    SelectObject(D(dc), old);
}

namespace {
HDC measure_dc() {
    // A memory context compatible with the screen, made on first use and kept; it is used only to
    // measure text.
    static HDC dc = CreateCompatibleDC(0);
    return dc;
}
}  // namespace

int text_width(uintptr_t f, const std::string& s) {
    HDC dc = measure_dc();
    HGDIOBJ old = SelectObject(D(dc), O(f ? f : system_font()));
    SIZE sz = GetTextExtent(dc, s.data(), int(s.size()));
    SelectObject(D(dc), old);
    return sz.cx;
}

static TEXTMETRIC metrics(uintptr_t f) {
    if (!f) f = system_font();
    // A font's metrics on the measuring DC never change, and a font handle
    // is never given to another font: the last few fonts measured are kept.
    struct Kept {
        uintptr_t font = 0;
        TEXTMETRIC tm{};
    };
    static Kept kept[8];
    // The slot comes from the handle's bits above the lowest two. A handle 0x1234 lands in slot 5,
    // and another font that maps to the same slot replaces it.
    Kept& k = kept[(f >> 2) & 7];
    if (k.font == f) return k.tm;
    HDC dc = measure_dc();
    HGDIOBJ old = SelectObject(D(dc), O(f));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(D(dc), old);
    k = {f, tm};
    return tm;
}

int font_height(uintptr_t f) { return metrics(f).tmHeight; }
int font_ave_width(uintptr_t f) {
    TEXTMETRIC tm = metrics(f);
    // Falls back to 8 pixels when the metrics give no positive width, for example when they were
    // left zero.
    return tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 8;
}

uintptr_t font(const std::string& face, int points, bool bold) {
    // An empty face or a non-positive size gives the system font, which is not cached.
    if (face.empty() || points <= 0) return system_font();
    static std::map<std::tuple<std::string, int, bool>, HFONT> cache;
    auto key = std::make_tuple(face, points, bold);
    auto it = cache.find(key);
    if (it != cache.end()) return N(it->second);
    LOGFONT lf{};
    // Converts points to pixels at 96 per inch, rounded to nearest; the negative sign asks for the
    // character height rather than the cell height. For 10 points, (960 + 36) / 72 = 13, so -13.
    lf.lfHeight = -(points * 96 + 36) / 72;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    // lf was zeroed, so copying at most size - 1 characters leaves a terminator.
    std::strncpy(lf.lfFaceName, face.c_str(), sizeof lf.lfFaceName - 1);
    HFONT f = CreateFontIndirect(&lf);
    // A failed creation caches the system font under this key, so the same request is not retried.
    return N(cache[key] = f ? f : static_cast<HFONT>(O(system_font())));
}

uintptr_t system_font() { return N(GetStockObject(SYSTEM_FONT)); }

void check_mark(uintptr_t dc, Rc b, uint32_t c) {
    // The mark starts 2 pixels in and just above the vertical centre: for t 0 and b 13, y is 5.
    // The first loop draws three 3-pixel columns stepping down; the second draws five stepping up.
    int x = b.l + 2, y = b.t + (b.b - b.t) / 2 - 1;
    for (int i = 0; i < 3; ++i) {
        line(dc, x + i, y + i, x + i, y + i + 3, c);
    }
    for (int i = 0; i < 5; ++i) line(dc, x + 3 + i, y + 1 - i, x + 3 + i, y + 4 - i, c);
}

void radio(uintptr_t dc, Rc b, bool checked, uint32_t face, uint32_t shadow, uint32_t light, uint32_t dot) {
    // Fills the circle with face, outlines it in shadow, then draws part of a ring one pixel
    // inside in light. The two objects saved here are restored at the end, which also undoes the
    // later pen and brush selections.
    HGDIOBJ ob = SelectObject(D(dc), brush(face));
    HGDIOBJ op = SelectObject(D(dc), pen(shadow));
    Ellipse(D(dc), b.l, b.t, b.r, b.b);
    SelectObject(D(dc), pen(light));
    Arc(D(dc), b.l + 1, b.t + 1, b.r - 1, b.b - 1, b.r, b.b, b.l, b.t);
    if (checked) {
        int cx = (b.l + b.r) / 2, cy = (b.t + b.b) / 2;
        SelectObject(D(dc), brush(dot));
        SelectObject(D(dc), pen(dot));
        Ellipse(D(dc), cx - 2, cy - 2, cx + 2, cy + 2);
    }
    SelectObject(D(dc), ob);
    SelectObject(D(dc), op);
}

void arrow(uintptr_t dc, Rc r, int dir, uint32_t c) {
    // Draws four rows (or columns) of 1, 3, 5 and 7 pixels around the centre. For up, row cy-2
    // holds the one-pixel tip and row cy+1 the widest row. Any dir other than 0, 1 or 2 points
    // right.
    int cx = (r.l + r.r) / 2, cy = (r.t + r.b) / 2;
    for (int i = 0; i < 4; ++i) {
        switch (dir) {
            case 0: line(dc, cx - i, cy - 2 + i, cx + i + 1, cy - 2 + i, c); break;
            case 1: line(dc, cx - i, cy + 1 - i, cx + i + 1, cy + 1 - i, c); break;
            case 2: line(dc, cx - 2 + i, cy - i, cx - 2 + i, cy + i + 1, c); break;
            default: line(dc, cx + 1 - i, cy - i, cx + 1 - i, cy + i + 1, c); break;
        }
    }
}

}  // namespace qxplat::gfx
