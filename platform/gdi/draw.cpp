// Pixels, lines and filled shapes.
#include <algorithm>
#include <cstring>
#include <cmath>

#include "gdi_internal.h"
#include "qxplat/headless.h"
#include "metafile_records.h"

namespace qxplat::gdi {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Calls f(y, x0, x1) for each run of pixels of r that the DC may paint: r
// within the surface, the DC's base clip and its clip region, row by row.
// The region painted is made once, band by band; its rows follow.
template <typename F>
void for_each_span(DcObj* d, const Region& r, F&& f) {
    Surface* s = target(d);
    if (!s || r.empty()) return;
    // Intersecting with the surface rectangle first keeps every span inside px, so callers may
    // index rows and columns without further bounds checks; the later intersections are skipped
    // once the region is already empty.
    Region paint = Region::combine(r, Region::rect(0, 0, s->width, s->height), RGN_AND);
    if (d->base_clip && !paint.empty()) paint = Region::combine(paint, *d->base_clip, RGN_AND);
    if (d->st.clip && !paint.empty()) {
        // The clip is copied before offsetting so the DC's stored clip keeps its own coordinates;
        // the offset by the DC origin moves it into surface coordinates like r.
        Region clip = *d->st.clip;
        clip.offset(d->origin_x, d->origin_y);
        paint = Region::combine(paint, clip, RGN_AND);
    }
    // A band shares one span list over rows y0 to y1 (exclusive), so each span is reported once
    // per row of the band.
    paint.each_band([&](int y0, int y1, const std::vector<Span>& spans) {
        for (int y = y0; y < y1; ++y)
            for (const Span& sp : spans) f(y, sp.x0, sp.x1);
    });
}

// Calls f(x, y, pixel) for each pixel of r that the DC may paint.
template <typename F>
void for_each_pixel(DcObj* d, const Region& r, F&& f) {
    Surface* s = target(d);
    for_each_span(d, r, [&](int y, int x0, int x1) {
        // Row-major index y * width + x, computed in size_t so large surfaces do not overflow int.
        for (int x = x0; x < x1; ++x) f(x, y, s->px[size_t(y) * size_t(s->width) + size_t(x)]);
    });
}

// Hatches repeat every 8 pixels; masking with 7 also wraps negative offsets, e.g. x = -1 becomes
// 7. Example: HS_BDIAGONAL at (5, 2) is set because 5 == 7 - 2.
bool hatch_bit(int hatch, int x, int y) {
    x &= 7;
    y &= 7;
    switch (hatch) {
        case HS_HORIZONTAL: return y == 0;
        case HS_VERTICAL: return x == 0;
        case HS_FDIAGONAL: return x == y;
        case HS_BDIAGONAL: return x == 7 - y;
        case HS_CROSS: return x == 0 || y == 0;
        case HS_DIAGCROSS: return x == y || x == 7 - y;
        default: return false;
    }
}

}  // namespace

// Returns the brush colour at a surface pixel, or nullopt where the pixel is left as it is (an
// unset hatch bit in transparent mode, or a style not handled). Example: origin_x 10 and
// brush_org.x 3 make surface x 13 the pattern's column 0.
std::optional<uint32_t> brush_pixel(DcObj* d, const BrushObj& b, int x, int y) {
    // Patterns are tiled from the brush origin in device coordinates.
    int px = x - d->origin_x - d->st.brush_org.x, py = y - d->origin_y - d->st.brush_org.y;
    switch (b.style) {
        case BS_SOLID: return resolve(d, b.color);
        case BS_HATCHED:
            if (hatch_bit(b.hatch, px, py)) return resolve(d, b.color);
            if (d->st.bk_mode == OPAQUE) return resolve(d, d->st.bk_color);
            return std::nullopt;
        case BS_PATTERN: {
            uint32_t c = b.pattern[size_t((py & 7) * 8 + (px & 7))];
            // In a mono pattern a nonzero entry takes the background colour and a zero entry the
            // text colour; colour patterns are returned as stored.
            if (b.mono_pattern) return c ? resolve(d, d->st.bk_color) : resolve(d, d->st.text_color);
            return c;
        }
        default: return std::nullopt;
    }
}

// Null or missing brushes and hidden screens paint nothing. Solid brushes go to paint_color for
// its fast copy path; other styles are worked out pixel by pixel through brush_pixel.
void fill_with_brush(DcObj* d, const Region& r, HGDIOBJ h, int rop2) {
    BrushObj* b = brush(h);
    if (!b || b->style == BS_NULL) return;
    if (unseen_screen(d)) return;  // nobody sees the fill
    Surface* s = target(d);
    if (!s) return;
    if (b->style == BS_SOLID) {
        paint_color(d, r, b->color, rop2);
        return;
    }
    for_each_pixel(d, r, [&](int x, int y, uint32_t& px) {
        // Brush colour and result are both converted to the surface format; pixels with no brush
        // colour keep their value.
        if (auto c = brush_pixel(d, *b, x, y)) px = to_surface(*s, rop2_apply(rop2, to_surface(*s, *c), px));
    });
}

namespace {

// n pixels of one colour: a few written one by one, the rest copied from
// them in doubling runs (the library's copy moves many pixels a step).
void fill_pixels(uint32_t* p, size_t n, uint32_t c) {
    // Example n = 50: 16 written directly, then copies of 16, 32 and finally 2 pixels. Each copy
    // reads only the already filled front, so source and destination never overlap.
    size_t done = n < 16 ? n : 16;
    for (size_t i = 0; i < done; ++i) p[i] = c;
    while (done < n) {
        const size_t k = done < n - done ? done : n - done;
        std::memcpy(p + done, p, k * sizeof *p);
        done += k;
    }
}

}  // namespace

// Resolves the colour once. With R2_COPYPEN whole spans are filled; any other mix combines the
// colour with each destination pixel.
void paint_color(DcObj* d, const Region& r, COLORREF color, int rop2) {
    if (unseen_screen(d)) return;
    Surface* s = target(d);
    if (!s) return;
    uint32_t c = to_surface(*s, resolve(d, color));
    if (rop2 == R2_COPYPEN) {
        for_each_span(d, r, [&](int y, int x0, int x1) {
            fill_pixels(s->px.data() + size_t(y) * size_t(s->width) + size_t(x0), size_t(x1 - x0), c);
        });
        return;
    }
    for_each_pixel(d, r, [&](int, int, uint32_t& px) { px = to_surface(*s, rop2_apply(rop2, c, px)); });
}

namespace {

// Defaults describe a solid, one pixel, colour 0 pen, used when the DC's selected pen is not a pen
// object.
struct PenInfo {
    int style = PS_SOLID;
    int width = 1;
    COLORREF color = 0;
};

PenInfo current_pen(DcObj* d) {
    PenInfo p;
    if (PenObj* o = pen(d->st.pen)) {
        p.style = o->lp.lopnStyle;
        p.color = o->lp.lopnColor;
        // The logical width is scaled to device pixels, but widths of 1 or less always draw one
        // pixel: a width of 1 at a 3x scale stays 1.
        p.width = std::max(1, scale_x(d, o->lp.lopnWidth.x));
        if (o->lp.lopnWidth.x <= 1) p.width = 1;
    }
    return p;
}

// Dash lengths of the styled pens, alternately drawn and skipped.
std::vector<int> dashes(int style) {
    switch (style) {
        case PS_DASH: return {18, 6};
        case PS_DOT: return {3, 3};
        case PS_DASHDOT: return {9, 6, 3, 6};
        case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
        default: return {};
    }
}

// A line in surface coordinates from (x0, y0) up to but excluding (x1, y1).
void draw_line(DcObj* d, int x0, int y0, int x1, int y1) {
    PenInfo p = current_pen(d);
    if (p.style == PS_NULL) return;
    std::vector<int> dash = p.width == 1 ? dashes(p.style) : std::vector<int>{};
    Region on, off;
    int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    int x = x0, y = y0;
    size_t seg = 0;
    // left counts the pixels still to go in the current dash segment; it moves to the next segment
    // when it reaches zero.
    int left = dash.empty() ? 0 : dash[0];
    int half = p.width / 2;
    while (!(x == x1 && y == y1)) {
        bool drawn = dash.empty() || seg % 2 == 0;
        Region& into = drawn ? on : off;
        if (p.width == 1) {
            into.add_span(y, x, x + 1);
        } else {
            // A wide pen stamps a width by width square: width 3 covers x-1 to x+1, width 4 covers
            // x-2 to x+1.
            for (int yy = y - half; yy < y - half + p.width; ++yy) into.add_span(yy, x - half, x - half + p.width);
        }
        if (!dash.empty() && --left == 0) {
            seg = (seg + 1) % dash.size();
            left = dash[seg];
        }
        // Example (0,0) to (3,1): dx 3, dy -1, err 2; the pixels visited are (0,0), (1,0), (2,1)
        // and the loop stops at (3,1) without painting it.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    paint_color(d, on, p.color, d->st.rop2);
    if (!off.empty() && d->st.bk_mode == OPAQUE) paint_color(d, off, d->st.bk_color, d->st.rop2);
}

// Logical point to surface coordinates: device mapping plus the DC origin.
POINT surf(DcObj* d, int x, int y) {
    POINT p = to_device(d, x, y);
    return {p.x + d->origin_x, p.y + d->origin_y};
}

// Angle of a pixel centre around (cx, cy), counter-clockwise on the screen.
double angle_of(double cx, double cy, double x, double y) {
    double a = std::atan2(cy - y, x - cx);
    return a < 0 ? a + 2 * kPi : a;
}

// Example: from π/2 to 0 spans 3π/2 counter-clockwise, so a = π (rel π/2) is inside.
bool in_sweep(double a, double from, double to) {
    // Counter-clockwise from 'from' to 'to'; equal angles give the full turn.
    double span = to - from;
    if (span <= 0) span += 2 * kPi;
    double rel = a - from;
    if (rel < 0) rel += 2 * kPi;
    return rel <= span;
}

enum class Shape { Rect, Ellipse, RoundRect, Pie, Chord };

struct ShapeArgs {
    Shape shape;
    // Corner sizes are kept as given; shape_region limits them to the rectangle.
    int ew = 0, eh = 0;                // round rectangle corners (device)
    double xs = 0, ys = 0, xe = 0, ye = 0;  // pie and chord radials (surface)
};

// Right and bottom are exclusive, as in Region::rect.
Region shape_region(const ShapeArgs& a, int l, int t, int r, int b) {
    switch (a.shape) {
        case Shape::Rect: return Region::rect(l, t, r, b);
        case Shape::Ellipse: return Region::ellipse(l, t, r, b);
        case Shape::RoundRect: {
            int ew = std::min(a.ew, r - l), eh = std::min(a.eh, b - t);
            // Corners of one pixel or less give a plain rectangle. Otherwise two crossing
            // rectangles plus a corner ellipse at each of the four corners make the rounded shape.
            if (ew <= 1 || eh <= 1) return Region::rect(l, t, r, b);
            Region g = Region::rect(l + ew / 2, t, r - ew / 2, b);
            g = Region::combine(g, Region::rect(l, t + eh / 2, r, b - eh / 2), RGN_OR);
            for (auto [x, y] : {std::pair{l, t}, std::pair{r - ew, t}, std::pair{l, b - eh}, std::pair{r - ew, b - eh}})
                g = Region::combine(g, Region::ellipse(x, y, x + ew, y + eh), RGN_OR);
            return g;
        }
        case Shape::Pie:
        case Shape::Chord: {
            Region e = Region::ellipse(l, t, r, b);
            double cx = (l + r) / 2.0, cy = (t + b) / 2.0;
            double from = angle_of(cx, cy, a.xs, a.ys), to = angle_of(cx, cy, a.xe, a.ye);
            Region out;
            // The chord's straight edge joins the points where the radials meet the ellipse.
            double rx = (r - l) / 2.0, ry = (b - t) / 2.0;
            // from and to serve as the ellipse's parameter to get the ends of the straight edge,
            // and mid, halfway along the counter-clockwise sweep, gives a point on the kept side.
            double sx = cx + rx * std::cos(from), sy = cy - ry * std::sin(from);
            double ex = cx + rx * std::cos(to), ey = cy - ry * std::sin(to);
            double mid = from + ((to > from ? to - from : to - from + 2 * kPi) / 2);
            double mx = cx + rx * std::cos(mid), my = cy - ry * std::sin(mid);
            auto side = [&](double px, double py) { return (ex - sx) * (py - sy) - (ey - sy) * (px - sx); };
            double want = side(mx, my);
            for (int y = e.top(); y < e.bottom(); ++y)
                for (const Span& s : e.row(y))
                    for (int x = s.x0; x < s.x1; ++x) {
                        double px = x + 0.5, py = y + 0.5;
                        // A pie keeps pixel centres inside the angular sweep. A chord keeps
                        // centres on the midpoint's side of the edge; when from equals to, start
                        // and end meet, every side value is 0 and the whole ellipse is kept.
                        bool keep = a.shape == Shape::Pie ? in_sweep(angle_of(cx, cy, px, py), from, to)
                                                          : (std::abs(want) < 1e-9 || side(px, py) * want >= 0);
                        if (keep) out.add_span(y, x, x + 1);
                    }
            return out;
        }
    }
    return {};
}

// Draws a closed shape in the pen and fills its inside with the brush: a
// null pen shrinks the shape by one pixel at the right and bottom; an
// inside-frame pen stays inside the bounding rectangle; other wide pens are
// centred on the outline.
bool draw_shape(HDC h, int l, int t, int r, int b, ShapeArgs a) {
    DcObj* d = dc(h);
    if (!d) return false;
    if (!target(d)) return true;
    RECT dr = device_rect(d, l, t, r, b);
    dr.left += d->origin_x;
    dr.right += d->origin_x;
    dr.top += d->origin_y;
    dr.bottom += d->origin_y;
    PenInfo p = current_pen(d);
    if (p.style == PS_NULL) {
        Region inside = shape_region(a, dr.left, dr.top, dr.right - 1, dr.bottom - 1);
        fill_with_brush(d, inside, d->st.brush, d->st.rop2);
        return true;
    }
    int w = p.width;
    // Growing by w/2 before and (w-1)/2 after widens the rectangle by w - 1: for w = 5, two pixels
    // each side; for w = 4, two left and top, one right and bottom.
    if (p.style != PS_INSIDEFRAME && w > 1) {
        dr.left -= w / 2;
        dr.top -= w / 2;
        dr.right += (w - 1) / 2;
        dr.bottom += (w - 1) / 2;
    }
    Region whole = shape_region(a, dr.left, dr.top, dr.right, dr.bottom);
    Region inside = whole;
    // Eroding w times leaves an outline w pixels thick inside the grown shape.
    for (int i = 0; i < w; ++i) inside = inside.eroded();
    Region outline = Region::combine(whole, inside, RGN_DIFF);
    fill_with_brush(d, inside, d->st.brush, d->st.rop2);
    if (a.shape == Shape::Rect && w == 1 && !dashes(p.style).empty()) {
        // Styled frames follow the four edges.
        POINT c[5] = {{dr.left, dr.top}, {dr.right - 1, dr.top}, {dr.right - 1, dr.bottom - 1},
                      {dr.left, dr.bottom - 1}, {dr.left, dr.top}};
        // Each edge excludes its end point, which is the next edge's start, so each corner is
        // drawn once.
        for (int i = 0; i < 4; ++i) draw_line(d, c[i].x, c[i].y, c[i + 1].x, c[i + 1].y);
    } else {
        paint_color(d, outline, p.color, d->st.rop2);
    }
    return true;
}

// Takes surface points and does nothing for fewer than three. Rows run from the top y up to but
// excluding the bottom y.
void polygon_fill(DcObj* d, const std::vector<POINT>& pts) {
    // Even-odd fill: a pixel belongs when its centre lies inside.
    if (pts.size() < 3) return;
    int top = INT32_MAX, bot = INT32_MIN;
    for (const POINT& p : pts) {
        top = std::min(top, p.y);
        bot = std::max(bot, p.y);
    }
    Region g;
    for (int y = top; y < bot; ++y) {
        double cy = y + 0.5;
        std::vector<double> xs;
        for (size_t i = 0; i < pts.size(); ++i) {
            POINT a = pts[i], b = pts[(i + 1) % pts.size()];
            // Each edge counts when the row centre lies in [low y, high y), so a shared vertex
            // counts once and horizontal edges never do.
            if ((a.y <= cy && b.y > cy) || (b.y <= cy && a.y > cy))
                xs.push_back(a.x + (cy - a.y) * double(b.x - a.x) / double(b.y - a.y));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2) {
            // ceil(x - 0.5) is the first pixel whose centre is at or right of a crossing. Example:
            // crossings 2.3 and 5.7 give pixels 2 to 5.
            int x0 = int(std::ceil(xs[i] - 0.5)), x1 = int(std::ceil(xs[i + 1] - 0.5));
            g.add_span(y, x0, x1);
        }
    }
    fill_with_brush(d, g, d->st.brush, d->st.rop2);
}

}  // namespace
}  // namespace qxplat::gdi

namespace qxplat {

using namespace gdi;

namespace {

// A count word followed by x and y words for each point.
std::vector<uint16_t> point_words(const POINT* pts, int count) {
    std::vector<uint16_t> p = {w16(count)};
    for (int i = 0; i < count; ++i) {
        p.push_back(w16(pts[i].x));
        p.push_back(w16(pts[i].y));
    }
    return p;
}

// Words are laid out in reverse of the argument order, last argument first.
std::vector<uint16_t> arc_words(int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    return {w16(ye), w16(xe), w16(ys), w16(xs), w16(b), w16(r), w16(t), w16(l)};
}

}  // namespace

// 0xFFFFFFFF means no DC, no surface or a point outside the visible area. Drawing returns the
// stored surface value rather than the colour asked for; the recorded metafile path returns c.
COLORREF SetPixel(HDC h, int x, int y, COLORREF c) {
    DcObj* d = gdi::dc(h);
    if (!d) return 0xFFFFFFFFu;
    QX_META(h, meta->rec(META_SETPIXEL, {lo16(c), hi16(c), w16(y), w16(x)}); return c)
    Surface* s = target(d);
    POINT p = surf(d, x, y);
    if (!s || !visible(d).contains(p.x, p.y)) return 0xFFFFFFFFu;
    uint32_t v = to_surface(*s, resolve(d, c));
    s->px[size_t(p.y) * size_t(s->width) + size_t(p.x)] = v;
    return v;
}

COLORREF GetPixel(HDC h, int x, int y) {
    DcObj* d = gdi::dc(h);
    if (!d) return 0xFFFFFFFFu;
    Surface* s = target(d);
    POINT p = surf(d, x, y);
    if (!s || !visible(d).contains(p.x, p.y)) return 0xFFFFFFFFu;
    return s->at(p.x, p.y);
}

// The previous position comes back packed as 16-bit words, x low and y high: (300, -2) gives
// 0xFFFE012C.
uint32_t MoveTo(HDC h, int x, int y) {
    DcObj* d = gdi::dc(h);
    if (!d) return 0;
    QX_META(h, meta->rec(META_MOVETO, {w16(y), w16(x)}))
    uint32_t old = uint32_t(uint16_t(d->st.pos.x)) | (uint32_t(uint16_t(d->st.pos.y)) << 16);
    d->st.pos = {x, y};
    return old;
}

POINT GetCurrentPosition(HDC h) {
    DcObj* d = gdi::dc(h);
    return d ? d->st.pos : POINT{0, 0};
}

bool LineTo(HDC h, int x, int y) {
    DcObj* d = gdi::dc(h);
    if (!d) return false;
    // The recorded path also moves the current position, so later MoveTo calls report it.
    QX_META(h, meta->rec(META_LINETO, {w16(y), w16(x)}); d->st.pos = {x, y}; return true)
    POINT a = surf(d, d->st.pos.x, d->st.pos.y), b = surf(d, x, y);
    // The end point is left unpainted, as draw_line excludes it.
    draw_line(d, a.x, a.y, b.x, b.y);
    d->st.pos = {x, y};
    return true;
}

// Each segment leaves out its end, so shared vertices are painted once and the final point not at
// all.
bool Polyline(HDC h, const POINT* pts, int count) {
    DcObj* d = gdi::dc(h);
    if (!d || !pts || count < 2) return false;
    QX_META(h, meta->rec(META_POLYLINE, point_words(pts, count)); return true)
    for (int i = 0; i + 1 < count; ++i) {
        POINT a = surf(d, pts[i].x, pts[i].y), b = surf(d, pts[i + 1].x, pts[i + 1].y);
        draw_line(d, a.x, a.y, b.x, b.y);
    }
    return true;
}

bool Polygon(HDC h, const POINT* pts, int count) {
    DcObj* d = gdi::dc(h);
    // Two points pass this check; polygon_fill then skips the fill and only the outline is drawn.
    if (!d || !pts || count < 2) return false;
    QX_META(h, meta->rec(META_POLYGON, point_words(pts, count)); return true)
    std::vector<POINT> dev;
    for (int i = 0; i < count; ++i) dev.push_back(surf(d, pts[i].x, pts[i].y));
    polygon_fill(d, dev);
    // The outline includes the closing edge from the last point back to the first, drawn after the
    // fill.
    for (int i = 0; i < count; ++i) {
        POINT a = dev[size_t(i)], b = dev[size_t((i + 1) % count)];
        draw_line(d, a.x, a.y, b.x, b.y);
    }
    return true;
}

bool Rectangle(HDC h, int l, int t, int r, int b) {
    QX_META(h, meta->rec(META_RECTANGLE, {w16(b), w16(r), w16(t), w16(l)}); return true)
    return draw_shape(h, l, t, r, b, {Shape::Rect});
}

bool Ellipse(HDC h, int l, int t, int r, int b) {
    QX_META(h, meta->rec(META_ELLIPSE, {w16(b), w16(r), w16(t), w16(l)}); return true)
    return draw_shape(h, l, t, r, b, {Shape::Ellipse});
}

bool RoundRect(HDC h, int l, int t, int r, int b, int ew, int eh) {
    DcObj* d = gdi::dc(h);
    if (!d) return false;
    QX_META(h, meta->rec(META_ROUNDRECT, {w16(eh), w16(ew), w16(b), w16(r), w16(t), w16(l)}); return true)
    ShapeArgs a{Shape::RoundRect};
    // Corner sizes are scaled to device units before the shape is built.
    a.ew = scale_x(d, ew);
    a.eh = scale_y(d, eh);
    return draw_shape(h, l, t, r, b, a);
}

namespace {
// Radial points are converted to surface coordinates for shape_region and Arc.
ShapeArgs radials(DcObj* d, Shape shape, int xs, int ys, int xe, int ye) {
    ShapeArgs a{shape};
    POINT s = surf(d, xs, ys), e = surf(d, xe, ye);
    a.xs = s.x;
    a.ys = s.y;
    a.xe = e.x;
    a.ye = e.y;
    return a;
}
}  // namespace

bool Pie(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    DcObj* d = gdi::dc(h);
    QX_META(h, meta->rec(META_PIE, arc_words(l, t, r, b, xs, ys, xe, ye)); return true)
    return d && draw_shape(h, l, t, r, b, radials(d, Shape::Pie, xs, ys, xe, ye));
}

bool Chord(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    DcObj* d = gdi::dc(h);
    QX_META(h, meta->rec(META_CHORD, arc_words(l, t, r, b, xs, ys, xe, ye)); return true)
    return d && draw_shape(h, l, t, r, b, radials(d, Shape::Chord, xs, ys, xe, ye));
}

// Only the pen is used: a ring of pen width inside the ellipse, limited to the counter-clockwise
// sweep between the radials. Unlike draw_shape the rectangle is not grown for wide pens.
bool Arc(HDC h, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
    DcObj* d = gdi::dc(h);
    if (!d) return false;
    QX_META(h, meta->rec(META_ARC, arc_words(l, t, r, b, xs, ys, xe, ye)); return true)
    PenInfo p = current_pen(d);
    if (p.style == PS_NULL || !target(d)) return true;
    RECT dr = device_rect(d, l, t, r, b);
    dr.left += d->origin_x;
    dr.right += d->origin_x;
    dr.top += d->origin_y;
    dr.bottom += d->origin_y;
    Region whole = Region::ellipse(dr.left, dr.top, dr.right, dr.bottom);
    Region inside = whole;
    for (int i = 0; i < p.width; ++i) inside = inside.eroded();
    Region ring = Region::combine(whole, inside, RGN_DIFF);
    ShapeArgs a = radials(d, Shape::Pie, xs, ys, xe, ye);
    double cx = (dr.left + dr.right) / 2.0, cy = (dr.top + dr.bottom) / 2.0;
    double from = angle_of(cx, cy, a.xs, a.ys), to = angle_of(cx, cy, a.xe, a.ye);
    Region arc;
    for (int y = ring.top(); y < ring.bottom(); ++y)
        for (const Span& s : ring.row(y))
            for (int x = s.x0; x < s.x1; ++x)
                if (in_sweep(angle_of(cx, cy, x + 0.5, y + 0.5), from, to)) arc.add_span(y, x, x + 1);
    paint_color(d, arc, p.color, d->st.rop2);
    return true;
}

namespace {
// A logical rectangle as a surface region.
Region surface_rect(DcObj* d, const RECT* r) {
    RECT dr = device_rect(d, r->left, r->top, r->right, r->bottom);
    return Region::rect(dr.left + d->origin_x, dr.top + d->origin_y, dr.right + d->origin_x,
                        dr.bottom + d->origin_y);
}
}  // namespace

// Returns 0 for a missing DC, rectangle or brush. On a metafile the brush is selected, recorded as
// a pattern copy and the previous object reselected; otherwise the fill always copies, ignoring
// the DC's mix mode.
int FillRect(HDC h, const RECT* r, HBRUSH b) {
    DcObj* d = gdi::dc(h);
    if (!d || !r || !brush(b)) return 0;
    if (meta_of(h)) {
        HGDIOBJ old = SelectObject(h, b);
        PatBlt(h, r->left, r->top, r->right - r->left, r->bottom - r->top, PATCOPY);
        SelectObject(h, old);
        return 1;
    }
    fill_with_brush(d, surface_rect(d, r), b, R2_COPYPEN);
    return 1;
}

int FrameRect(HDC h, const RECT* r, HBRUSH b) {
    DcObj* d = gdi::dc(h);
    if (!d || !r || !brush(b)) return 0;
    Region whole = surface_rect(d, r);
    // The frame is one pixel wide: the rectangle minus its erosion.
    Region frame = Region::combine(whole, whole.eroded(), RGN_DIFF);
    fill_with_brush(d, frame, b, R2_COPYPEN);
    return 1;
}

void InvertRect(HDC h, const RECT* r) {
    DcObj* d = gdi::dc(h);
    if (!d || !r) return;
    if (meta_of(h)) {
        PatBlt(h, r->left, r->top, r->right - r->left, r->bottom - r->top, DSTINVERT);
        return;
    }
    // R2_NOT ignores the colour and inverts each pixel.
    paint_color(d, surface_rect(d, r), 0, R2_NOT);
}

void DrawFocusRect(HDC h, const RECT* r) {
    DcObj* d = gdi::dc(h);
    if (!d || !r) return;
    Region whole = surface_rect(d, r);
    Region frame = Region::combine(whole, whole.eroded(), RGN_DIFF);
    // Every other pixel of the frame, inverted: drawing it twice removes it.
    Region dots;
    for (int y = frame.top(); y < frame.bottom(); ++y)
        for (const Span& s : frame.row(y))
            for (int x = s.x0; x < s.x1; ++x)
                if (((x + y) & 1) == 0) dots.add_span(y, x, x + 1);
    // XOR with white inverts each dot, so a second call restores them.
    paint_color(d, dots, RGB(255, 255, 255), R2_XORPEN);
}

bool FillRgn(HDC h, HRGN rgn, HBRUSH b) {
    DcObj* d = gdi::dc(h);
    RegionObj* r = gdi::region(rgn);
    if (!d || !r || !brush(b)) return false;
    // Copied so the region object is not moved; the offset takes it from device to surface
    // coordinates.
    Region g = r->rgn;
    g.offset(d->origin_x, d->origin_y);
    fill_with_brush(d, g, b, R2_COPYPEN);
    return true;
}

// Fills with the brush selected into the DC.
bool PaintRgn(HDC h, HRGN rgn) {
    DcObj* d = gdi::dc(h);
    return d && FillRgn(h, rgn, static_cast<HBRUSH>(d->st.brush));
}

}  // namespace qxplat
