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

uint32_t* screen_raster(int* w, int* h);  // dcprovider.cpp

namespace {
struct ScreenDc {
    Surface s;
    std::vector<uint32_t> before;
    Rc clip;
};
std::map<uintptr_t, std::unique_ptr<ScreenDc>>& screen_dcs() {
    static std::map<uintptr_t, std::unique_ptr<ScreenDc>> m;
    return m;
}
// The screen is 0x00RRGGBB, surfaces 0x00BBGGRR.
uint32_t swap_rb(uint32_t p) { return (p & 0x00FF00u) | ((p >> 16) & 0xFFu) | ((p & 0xFFu) << 16); }

::qxplat::RECT rect(Rc r) { return ::qxplat::RECT{r.l, r.t, r.r, r.b}; }
}  // namespace

uintptr_t screen_dc(int ox, int oy, Rc clip) {
    int W = 0, H = 0;
    uint32_t* ras = screen_raster(&W, &H);
    clip.l = std::max(clip.l, 0);
    clip.t = std::max(clip.t, 0);
    clip.r = std::min(clip.r, W);
    clip.b = std::min(clip.b, H);
    if (clip.r < clip.l) clip.r = clip.l;
    if (clip.b < clip.t) clip.b = clip.t;
    auto d = std::make_unique<ScreenDc>();
    d->clip = clip;
    int w = clip.r - clip.l, h = clip.b - clip.t;
    d->s.width = std::max(w, 1);
    d->s.height = std::max(h, 1);
    d->s.px.assign(size_t(d->s.width) * size_t(d->s.height), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            d->s.px[size_t(y) * size_t(d->s.width) + size_t(x)] =
                swap_rb(ras[size_t(clip.t + y) * size_t(W) + size_t(clip.l + x)]);
    d->before = d->s.px;
    ::qxplat::RECT c{0, 0, w, h};
    HDC dc = create_surface_dc(&d->s, ox - clip.l, oy - clip.t, &c);
    if (!dc) return 0;
    screen_dcs()[dc] = std::move(d);
    return dc;
}

// Only the pixels the context changed go back: the screen may have been
// painted directly meanwhile (erased backgrounds, frames).
void release_screen_dc(uintptr_t dc) {
    auto it = screen_dcs().find(dc);
    if (it == screen_dcs().end()) return;
    int W = 0, H = 0;
    uint32_t* ras = screen_raster(&W, &H);
    ScreenDc& d = *it->second;
    int w = d.clip.r - d.clip.l, h = d.clip.b - d.clip.t;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            size_t i = size_t(y) * size_t(d.s.width) + size_t(x);
            if (d.s.px[i] != d.before[i]) ras[size_t(d.clip.t + y) * size_t(W) + size_t(d.clip.l + x)] = swap_rb(d.s.px[i]);
        }
    DeleteDC(dc);
    screen_dcs().erase(it);
}

namespace {
// Stock pens and brushes are shared; coloured ones are cached by colour.
HBRUSH brush(uint32_t c) {
    static std::map<uint32_t, HBRUSH> m;
    auto it = m.find(c);
    if (it != m.end()) return it->second;
    return m[c] = CreateSolidBrush(c);
}
HPEN pen(uint32_t c) {
    static std::map<uint32_t, HPEN> m;
    auto it = m.find(c);
    if (it != m.end()) return it->second;
    return m[c] = CreatePen(PS_SOLID, 1, c);
}
}  // namespace

void fill(uintptr_t dc, Rc r, uint32_t c) {
    if (r.r <= r.l || r.b <= r.t) return;
    ::qxplat::RECT rr = rect(r);
    FillRect(dc, &rr, brush(c));
}

void fill_brush(uintptr_t dc, Rc r, uintptr_t b) {
    if (r.r <= r.l || r.b <= r.t) return;
    ::qxplat::RECT rr = rect(r);
    FillRect(dc, &rr, b);
}

uint32_t text_colour(uintptr_t dc) { return GetTextColor(dc); }

void frame(uintptr_t dc, Rc r, uint32_t c) {
    if (r.r <= r.l || r.b <= r.t) return;
    ::qxplat::RECT rr = rect(r);
    FrameRect(dc, &rr, brush(c));
}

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
    HGDIOBJ old = SelectObject(dc, pen(c));
    MoveTo(dc, x0, y0);
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
}

void focus_rect(uintptr_t dc, Rc r) {
    ::qxplat::RECT rr = rect(r);
    DrawFocusRect(dc, &rr);
}

void invert(uintptr_t dc, Rc r) {
    ::qxplat::RECT rr = rect(r);
    InvertRect(dc, &rr);
}

void text(uintptr_t dc, uintptr_t f, Rc r, const std::string& s, unsigned dt, uint32_t colour) {
    HGDIOBJ old = SelectObject(dc, f ? f : system_font());
    SetTextColor(dc, colour);
    SetBkMode(dc, TRANSPARENT);
    ::qxplat::RECT rr = rect(r);
    DrawText(dc, s.data(), int(s.size()), &rr, dt);
    SelectObject(dc, old);
}

void text_at(uintptr_t dc, uintptr_t f, int x, int y, const std::string& s, uint32_t colour, int ntabs,
             const int* tabs, bool opaque, uint32_t back) {
    HGDIOBJ old = SelectObject(dc, f ? f : system_font());
    SetTextColor(dc, colour);
    SetBkColor(dc, back);
    SetBkMode(dc, opaque ? OPAQUE : TRANSPARENT);
    if (ntabs > 0) TabbedTextOut(dc, x, y, s.data(), int(s.size()), ntabs, tabs, x);
    else TextOut(dc, x, y, s.data(), int(s.size()));
    SelectObject(dc, old);
}

namespace {
HDC measure_dc() {
    static HDC dc = CreateCompatibleDC(0);
    return dc;
}
}  // namespace

int text_width(uintptr_t f, const std::string& s) {
    HDC dc = measure_dc();
    HGDIOBJ old = SelectObject(dc, f ? f : system_font());
    SIZE sz = GetTextExtent(dc, s.data(), int(s.size()));
    SelectObject(dc, old);
    return sz.cx;
}

static TEXTMETRIC metrics(uintptr_t f) {
    HDC dc = measure_dc();
    HGDIOBJ old = SelectObject(dc, f ? f : system_font());
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    return tm;
}

int font_height(uintptr_t f) { return metrics(f).tmHeight; }
int font_ave_width(uintptr_t f) {
    TEXTMETRIC tm = metrics(f);
    return tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 8;
}

uintptr_t font(const std::string& face, int points, bool bold) {
    if (face.empty() || points <= 0) return system_font();
    static std::map<std::tuple<std::string, int, bool>, HFONT> cache;
    auto key = std::make_tuple(face, points, bold);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    LOGFONT lf{};
    lf.lfHeight = -(points * 96 + 36) / 72;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    std::strncpy(lf.lfFaceName, face.c_str(), sizeof lf.lfFaceName - 1);
    HFONT f = CreateFontIndirect(&lf);
    return cache[key] = f ? f : system_font();
}

uintptr_t system_font() { return GetStockObject(SYSTEM_FONT); }

void check_mark(uintptr_t dc, Rc b, uint32_t c) {
    int x = b.l + 2, y = b.t + (b.b - b.t) / 2 - 1;
    for (int i = 0; i < 3; ++i) {
        line(dc, x + i, y + i, x + i, y + i + 3, c);
    }
    for (int i = 0; i < 5; ++i) line(dc, x + 3 + i, y + 1 - i, x + 3 + i, y + 4 - i, c);
}

void radio(uintptr_t dc, Rc b, bool checked, uint32_t face, uint32_t shadow, uint32_t light, uint32_t dot) {
    HGDIOBJ ob = SelectObject(dc, brush(face));
    HGDIOBJ op = SelectObject(dc, pen(shadow));
    Ellipse(dc, b.l, b.t, b.r, b.b);
    SelectObject(dc, pen(light));
    Arc(dc, b.l + 1, b.t + 1, b.r - 1, b.b - 1, b.r, b.b, b.l, b.t);
    if (checked) {
        int cx = (b.l + b.r) / 2, cy = (b.t + b.b) / 2;
        SelectObject(dc, brush(dot));
        SelectObject(dc, pen(dot));
        Ellipse(dc, cx - 2, cy - 2, cx + 2, cy + 2);
    }
    SelectObject(dc, ob);
    SelectObject(dc, op);
}

void arrow(uintptr_t dc, Rc r, int dir, uint32_t c) {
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
