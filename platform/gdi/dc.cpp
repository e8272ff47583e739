/*
 * Implements device contexts for a headless GDI layer. It creates display, information, memory and
 * caller-surface contexts, and keeps each context's drawing state in `DcObj::st`: pen, brush,
 * font, palette, colours, modes, mapping and clip. `SaveDC` pushes copies of that state onto
 * `saved`, and `RestoreDC` pops them. When a handle has a metafile recorder, the setters record
 * through `QX_META` or `meta_of`, usually before they change state. Screen pixels are made lazily:
 * `target` makes them, while `visible`, `dc_surface` and `GetDeviceCaps` read only the shared
 * screen's size.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdi_internal.h"
#include "metafile_records.h"
#include "qxplat/headless.h"

namespace qxplat::gdi {

namespace {

// The display: a true-colour screen at 96 pixels per inch, 1024 x 768 unless
// the desktop window sets its size.
constexpr int kScreenW = 1024, kScreenH = 768, kDpi = 96;

// The screen's pixels are made when something first draws on it or reads
// it (on a screen nobody sees, perhaps never).
struct Screen {
    Surface s;
    // Stays true until `screen_surface_impl` first fills `px`.
    bool unmade = true;
};

// Built once on first use with the default size and no pixels; every screen context points at this
// one record.
Screen& screen_record() {
    static Screen s = [] {
        Screen x;
        x.s.width = kScreenW;
        x.s.height = kScreenH;
        return x;
    }();
    return s;
}

// The first call fills every pixel with RGB(0, 128, 128) and clears `unmade`; later calls return
// the surface untouched.
Surface& screen_surface_impl() {
    Screen& x = screen_record();
    if (x.unmade) {
        x.unmade = false;
        x.s.px.assign(size_t(x.s.width) * size_t(x.s.height), RGB(0, 128, 128));
    }
    return x.s;
}

// Computes a*b/c rounded half away from zero, and gives 0 for c == 0. Example: 3*1/2 gives
// q=(6+2)/4=2; -3*1/2 gives -2; 5*1/4 gives (10+4)/8=1.
int mul_div(long a, long b, long c) {
    if (c == 0) return 0;
    long n = a * b;
    // Round half away from zero.
    long q = (std::labs(n) * 2 + std::labs(c)) / (std::labs(c) * 2);
    return int(((n < 0) != (c < 0)) ? -q : q);
}

// Low word holds x and high word holds y, each cut to 16 bits, so x=-1, y=2 packs to 0x0002FFFF.
uint32_t pack(int x, int y) { return (uint32_t(uint16_t(x))) | (uint32_t(uint16_t(y)) << 16); }

// For a fixed mode, the window extent is units per inch and the viewport extent is 96 pixels with
// y negated, so logical y grows upward. MM_LOMETRIC maps 254 units to 96 pixels. MM_TEXT resets to
// 1:1, and the isotropic and anisotropic modes keep their extents.
void set_fixed_scale(DcState& s) {
    int per_inch = 0;
    switch (s.map_mode) {
        case MM_LOMETRIC: per_inch = 254; break;
        case MM_HIMETRIC: per_inch = 2540; break;
        case MM_LOENGLISH: per_inch = 100; break;
        case MM_HIENGLISH: per_inch = 1000; break;
        case MM_TWIPS: per_inch = 1440; break;
        default: break;
    }
    if (s.map_mode == MM_TEXT) {
        s.win_ext = {1, 1};
        s.vp_ext = {1, 1};
    } else if (per_inch) {
        s.win_ext = {per_inch, per_inch};
        s.vp_ext = {kDpi, -kDpi};
    }
}

// Shrinks the viewport extent on the axis with the larger scale so both axes match, and keeps its
// sign. Example: window 100x100 with viewport 200x50 gives xs=2 and ys=0.5, so cx becomes
// mul_div(50,100,100)=50.
void fix_isotropic(DcState& s) {
    if (s.map_mode != MM_ISOTROPIC || !s.win_ext.cx || !s.win_ext.cy || !s.vp_ext.cx || !s.vp_ext.cy) return;
    double xs = std::fabs(double(s.vp_ext.cx) / s.win_ext.cx);
    double ys = std::fabs(double(s.vp_ext.cy) / s.win_ext.cy);
    if (xs < ys) {
        long v = mul_div(std::labs(s.vp_ext.cx), std::labs(s.win_ext.cy), std::labs(s.win_ext.cx));
        s.vp_ext.cy = int(s.vp_ext.cy < 0 ? -v : v);
    } else if (ys < xs) {
        long v = mul_div(std::labs(s.vp_ext.cy), std::labs(s.win_ext.cx), std::labs(s.win_ext.cy));
        s.vp_ext.cx = int(s.vp_ext.cx < 0 ? -v : v);
    }
}

}  // namespace

// Returns the pixel surface for drawing: a memory context's selected bitmap, the screen (its
// pixels made here), or the printer raster. An information context gets nullptr.
Surface* target(DcObj* d) {
    switch (d->kind) {
        case DcKind::Memory: {
            BitmapObj* b = bitmap(d->bitmap);
            return b ? &b->surface : nullptr;
        }
        case DcKind::Surface:
            if (d->surface == &screen_record().s) return &screen_surface_impl();
            return d->surface;
        case DcKind::Printer: return printer_raster(d);
        default: return nullptr;
    }
}

// True only for a surface context on the shared screen while the headless layer reports it unseen.
bool unseen_screen(const DcObj* d) {
    return d->kind == DcKind::Surface && d->surface == &screen_record().s && headless::unseen();
}

// Gives the device-space region that can be drawn: surface bounds, then `base_clip` in surface
// coordinates, then `st.clip` shifted by the origin. An information context has no target, so its
// region is empty.
Region visible(DcObj* d) {
    // The bounds alone: the screen's and a printer page's pixels need not be
    // made for them.
    Surface* s = d->kind == DcKind::Surface || d->kind == DcKind::Printer ? d->surface : target(d);
    if (!s) return {};
    Region v = Region::rect(0, 0, s->width, s->height);
    if (d->base_clip) v = Region::combine(v, *d->base_clip, RGN_AND);
    if (d->st.clip) {
        Region c = *d->st.clip;
        c.offset(d->origin_x, d->origin_y);
        v = Region::combine(v, c, RGN_AND);
    }
    return v;
}

// A top byte of 1 means a palette index in the low 16 bits. An out-of-range index falls back to
// entry 0, a missing or empty palette gives 0, and any other top byte is simply stripped.
COLORREF resolve(DcObj* d, COLORREF c) {
    uint8_t kind = uint8_t(c >> 24);
    if (kind == 1) {
        PaletteObj* p = palette(d->st.palette ? d->st.palette : stock(DEFAULT_PALETTE));
        unsigned i = c & 0xFFFF;
        if (!p || i >= p->entries.size()) i = 0;
        if (!p || p->entries.empty()) return 0;
        const auto& e = p->entries[i];
        return RGB(e.peRed, e.peGreen, e.peBlue);
    }
    return c & 0x00FFFFFFu;
}

uint32_t to_surface(const Surface& s, COLORREF c) {
    c &= 0x00FFFFFFu;
    if (s.bits != 1) return c;
    // A monochrome surface keeps white for colours nearer white than black.
    unsigned sum = unsigned(GetRValue(c)) + GetGValue(c) + GetBValue(c);
    // Example: RGB(128,128,128) sums to 384 and becomes white, while RGB(127,127,127) sums to 381
    // and becomes black.
    return sum >= 384 ? 0xFFFFFFu : 0;
}

// Computes (x - window origin) * viewport extent / window extent + viewport origin on each axis,
// rounded by `mul_div`. Under MM_LOMETRIC, (254, 254) maps to (96, -96).
POINT to_device(const DcObj* d, int x, int y) {
    const DcState& s = d->st;
    return {mul_div(long(x) - s.win_org.x, s.vp_ext.cx, s.win_ext.cx) + s.vp_org.x,
            mul_div(long(y) - s.win_org.y, s.vp_ext.cy, s.win_ext.cy) + s.vp_org.y};
}

// The result is absolute, so a flipped axis still gives a positive length; under MM_LOMETRIC, 127
// maps to 48.
int scale_x(const DcObj* d, int len) { return std::abs(mul_div(len, d->st.vp_ext.cx, d->st.win_ext.cx)); }
int scale_y(const DcObj* d, int len) { return std::abs(mul_div(len, d->st.vp_ext.cy, d->st.win_ext.cy)); }

// Inverse of `to_device`, with the extents swapped. Rounding makes it lossy: under MM_LOMETRIC,
// device x=1 gives logical 3, which maps back to 1.
POINT to_logical(const DcObj* d, int x, int y) {
    const DcState& s = d->st;
    return {mul_div(long(x) - s.vp_org.x, s.win_ext.cx, s.vp_ext.cx) + s.win_org.x,
            mul_div(long(y) - s.vp_org.y, s.win_ext.cy, s.vp_ext.cy) + s.win_org.y};
}

// A logical rectangle as a normalised device rectangle.
RECT device_rect(const DcObj* d, int l, int t, int r, int b) {
    // Both corners are mapped separately and then ordered, because a negative extent swaps top and
    // bottom.
    POINT a = to_device(d, l, t), c = to_device(d, r, b);
    return {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

}  // namespace qxplat::gdi

namespace qxplat {

using namespace gdi;

namespace {

// Starts every context with the stock black pen, white brush, system font and default palette; the
// other state keeps `DcState` defaults.
DcObj new_dc(DcKind kind) {
    DcObj d;
    d.kind = kind;
    d.st.pen = stock(BLACK_PEN);
    d.st.brush = stock(WHITE_BRUSH);
    d.st.font = stock(SYSTEM_FONT);
    d.st.palette = stock(DEFAULT_PALETTE);
    return d;
}

// Case-insensitive ASCII comparison; a null on either side is false, and the lengths must match.
bool iequals(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (std::toupper(static_cast<unsigned char>(*a)) != std::toupper(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

}  // namespace

// Any driver name other than DISPLAY goes to the printer path with the information-only flag set;
// DISPLAY gives an Info context with no surface.
HDC CreateIC(const char* driver, const char* device, const char* output, const void* init) {
    if (!iequals(driver, "DISPLAY")) return create_printer_dc(driver, device, output, init, true);
    stock(0);
    return add_dc(new_dc(DcKind::Info), false);
}

// The context points at the screen record without making its pixels.
HDC CreateDC(const char* driver, const char* device, const char* output, const void* init) {
    if (!iequals(driver, "DISPLAY")) return create_printer_dc(driver, device, output, init, false);
    stock(0);
    DcObj d = new_dc(DcKind::Surface);
    d.surface = &screen_shape();
    return add_dc(std::move(d), false);
}

// A null handle is allowed, but a non-null handle that is not a context fails.
HDC CreateCompatibleDC(HDC other) {
    if (other && !gdi::dc(other)) return 0;
    stock(0);
    DcObj d = new_dc(DcKind::Memory);
    // A new memory context holds a 1 x 1 monochrome bitmap.
    Surface one;
    one.width = one.height = 1;
    one.bits = 1;
    one.px.assign(1, 0);
    d.default_bitmap = add_bitmap(std::move(one));
    d.bitmap = d.default_bitmap;
    // `selected_in` is set only after `add_dc`, because the handle exists only then; it keeps the
    // default bitmap from being selected into another context.
    HDC h = add_dc(std::move(d), true);
    gdi::bitmap(gdi::dc(h)->bitmap)->selected_in = h;
    return h;
}

// Wraps a caller-owned surface. The origin offsets the context's device coordinates inside that
// surface, and the optional clip, in surface coordinates, becomes `base_clip`.
HDC create_surface_dc(Surface* surface, int origin_x, int origin_y, const RECT* clip) {
    if (!surface) return 0;
    stock(0);
    DcObj d = new_dc(DcKind::Surface);
    d.surface = surface;
    d.origin_x = origin_x;
    d.origin_y = origin_y;
    if (clip) d.base_clip = Region::rect(clip->left, clip->top, clip->right, clip->bottom);
    return add_dc(std::move(d), false);
}

// Replaces `base_clip` with the union of the rectangles; an empty list stores an empty region
// rather than clearing it.
void set_visible_rects(HDC h, const std::vector<RECT>& rects) {
    DcObj* d = gdi::dc(h);
    if (!d || d->kind != DcKind::Surface) return;
    Region v;
    for (const RECT& r : rects) {
        Region one = Region::rect(r.left, r.top, r.right, r.bottom);
        // The first rectangle is taken as it is instead of being combined with the empty starting
        // region.
        v = v.empty() ? std::move(one) : Region::combine(v, one, RGN_OR);
    }
    d->base_clip = std::move(v);
}

// Makes the screen pixels if needed; `screen_shape` gives the same surface without making them.
Surface& screen_surface() { return gdi::screen_surface_impl(); }

Surface& screen_shape() { return gdi::screen_record().s; }

const Surface* dc_surface(HDC h) {
    DcObj* d = gdi::dc(h);
    // A context on the screen: the surface, whether or not its pixels are made.
    if (d && d->kind == DcKind::Surface) return d->surface;
    // Memory and printer contexts go through `target`, which for a printer may produce its raster.
    return d ? target(d) : nullptr;
}

// A bitmap the caller selected is only unmarked, not deleted. The default bitmap handle is read
// before `remove_object` and deleted after it.
bool DeleteDC(HDC h) {
    DcObj* d = gdi::dc(h);
    if (!d) return false;
    if (BitmapObj* b = gdi::bitmap(d->bitmap)) b->selected_in = 0;
    HGDIOBJ def = d->default_bitmap;
    remove_object(h);
    if (def) DeleteObject(def);
    return true;
}

namespace {
int g_display_bits = 24;  // the headless display's reported depth
}  // namespace

namespace headless {
void set_display_depth(int bits) {
    // A non-positive depth falls back to 24.
    g_display_bits = bits > 0 ? bits : 24;
}
}  // namespace headless

// Printer contexts are answered by `printer_caps`; every other context reports the screen at 96
// dpi.
int GetDeviceCaps(HDC h, int index) {
    DcObj* d = gdi::dc(h);
    if (!d) return 0;
    if (d->printer) return printer_caps(d, index);
    switch (index) {
        case DRIVERVERSION: return 0x030A;
        case TECHNOLOGY: return DT_RASDISPLAY;
        case HORZSIZE:
            // Rounds to the nearest millimetre, since 480 is half of the 960 divisor; 1024 pixels
            // gives 260576/960 = 271.
            return (screen_shape().width * 254 + kDpi * 5) / (kDpi * 10);  // millimetres at 96 per inch
        case VERTSIZE:
            return (screen_shape().height * 254 + kDpi * 5) / (kDpi * 10);
        case HORZRES:
            return screen_shape().width;
        case VERTRES:
            return screen_shape().height;
        case BITSPIXEL: return g_display_bits;
        case PLANES: return 1;
        case NUMBRUSHES: return -1;
        case NUMPENS: return -1;
        case NUMFONTS: return 0;
        case NUMCOLORS: return -1;
        case ASPECTX: return 36;
        case ASPECTY: return 36;
        case ASPECTXY: return 51;
        case LOGPIXELSX: return 96;
        case LOGPIXELSY: return 96;
        case SIZEPALETTE: return 0;
        case NUMRESERVED: return 20;
        case COLORRES: return g_display_bits;
        case RASTERCAPS:
            return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_BIGFONT | RC_STRETCHBLT |
                   RC_FLOODFILL | RC_STRETCHDIB;
        default: return 0;
    }
}

// When recording, a pen, brush or font must already have a metafile slot or the call fails with no
// change, and bitmaps are refused. Otherwise the new object is swapped in and the previous one
// returned.
HGDIOBJ SelectObject(HDC h, HGDIOBJ obj) {
    DcObj* d = gdi::dc(h);
    if (!d) return 0;
    if (MetaRecorder* meta = meta_of(h)) {
        int type = GetObjectType(obj);
        if (type == OBJ_PEN || type == OBJ_BRUSH || type == OBJ_FONT) {
            int slot = meta->slot_of(obj);
            if (slot < 0) return 0;
            meta->rec(META_SELECTOBJECT, {uint16_t(slot)});
        } else if (type == OBJ_BITMAP) {
            return 0;  // a metafile holds no bitmap
        }
    }
    switch (GetObjectType(obj)) {
        case OBJ_PEN: std::swap(d->st.pen, obj); return obj;
        case OBJ_BRUSH: std::swap(d->st.brush, obj); return obj;
        case OBJ_FONT: std::swap(d->st.font, obj); return obj;
        // A region is not kept as an object; the clip result from `SelectClipRgn` comes back cast
        // to a handle.
        case OBJ_REGION: return reinterpret_cast<HGDIOBJ>(uintptr_t(SelectClipRgn(h, static_cast<HRGN>(obj))));
        case OBJ_BITMAP: {
            // Only memory contexts take bitmaps, and a bitmap already selected into another
            // context is refused.
            if (d->kind != DcKind::Memory) return 0;
            BitmapObj* b = gdi::bitmap(obj);
            if (b->selected_in && b->selected_in != h) return 0;
            if (BitmapObj* old = gdi::bitmap(d->bitmap)) old->selected_in = 0;
            b->selected_in = h;
            std::swap(d->bitmap, obj);
            return obj;
        }
        default: return 0;
    }
}

// A null region clears the clip. Otherwise the region's value is stored as is, in device
// coordinates relative to the context origin, as `visible` expects.
int SelectClipRgn(HDC h, HRGN rgn) {
    DcObj* d = gdi::dc(h);
    if (!d) return ERROR;
    if (!rgn) {
        d->st.clip.reset();
        return SIMPLEREGION;
    }
    RegionObj* r = gdi::region(rgn);
    if (!r) return ERROR;
    d->st.clip = r->rgn;
    return r->rgn.complexity();
}

int SaveDC(HDC h) {
    DcObj* d = gdi::dc(h);
    if (!d) return 0;
    QX_META(h, meta->rec(META_SAVEDC, {}))
    d->saved.push_back(d->st);
    // Returns the new depth, which is 1 after the first save.
    return int(d->saved.size());
}

// The restore is recorded even when the level proves invalid. A negative level counts back from
// the newest save: with 3 saves, -1 becomes 3, which restores `saved[2]` and leaves 2 entries.
// Level 0 fails.
bool RestoreDC(HDC h, int level) {
    DcObj* d = gdi::dc(h);
    if (!d) return false;
    QX_META(h, meta->rec(META_RESTOREDC, {w16(level)}))
    int n = int(d->saved.size());
    if (level < 0) level = n + 1 + level;
    if (level < 1 || level > n) return false;
    d->st = d->saved[size_t(level - 1)];
    d->saved.resize(size_t(level - 1));
    return true;
}

// Generates a setter and getter pair. The setter calls `record_<field>` and then returns the old
// value; an invalid handle gives `T{}`.
#define QX_DC_ACCESSOR(Set, Get, T, field)      \
    T Set(HDC h, T v) {                         \
        DcObj* d = gdi::dc(h);                  \
        if (!d) return T{};                     \
        record_##field(h, v);                   \
        T old = d->st.field;                    \
        d->st.field = v;                        \
        return old;                             \
    }                                           \
    T Get(HDC h) {                              \
        DcObj* d = gdi::dc(h);                  \
        return d ? d->st.field : T{};           \
    }

namespace {
// A colour is recorded as its low and then its high 16-bit word.
void record_text_color(HDC h, COLORREF c) { QX_META(h, meta->rec(META_SETTEXTCOLOR, {lo16(c), hi16(c)})) }
void record_bk_color(HDC h, COLORREF c) { QX_META(h, meta->rec(META_SETBKCOLOR, {lo16(c), hi16(c)})) }
void record_stretch_mode(HDC h, int m) { QX_META(h, meta->rec(META_SETSTRETCHBLTMODE, {w16(m)})) }
void record_text_align(HDC h, unsigned a) { QX_META(h, meta->rec(META_SETTEXTALIGN, {w16(int(a))})) }
}  // namespace

QX_DC_ACCESSOR(SetTextColor, GetTextColor, COLORREF, text_color)
QX_DC_ACCESSOR(SetBkColor, GetBkColor, COLORREF, bk_color)
QX_DC_ACCESSOR(SetStretchBltMode, GetStretchBltMode, int, stretch_mode)
QX_DC_ACCESSOR(SetTextAlign, GetTextAlign, unsigned, text_align)
#undef QX_DC_ACCESSOR

int SetBkMode(HDC h, int mode) {
    DcObj* d = gdi::dc(h);
    // Only TRANSPARENT or OPAQUE is accepted; a rejected mode returns 0 and records nothing.
    if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    QX_META(h, meta->rec(META_SETBKMODE, {w16(mode)}))
    int old = d->st.bk_mode;
    d->st.bk_mode = mode;
    return old;
}
int GetBkMode(HDC h) {
    DcObj* d = gdi::dc(h);
    return d ? d->st.bk_mode : 0;
}

int SetROP2(HDC h, int rop2) {
    DcObj* d = gdi::dc(h);
    // Accepts only the range from R2_BLACK to R2_WHITE.
    if (!d || rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
    QX_META(h, meta->rec(META_SETROP2, {w16(rop2)}))
    int old = d->st.rop2;
    d->st.rop2 = rop2;
    return old;
}
int GetROP2(HDC h) {
    DcObj* d = gdi::dc(h);
    return d ? d->st.rop2 : 0;
}

// Not recorded in metafiles; the old origin is returned packed.
uint32_t SetBrushOrg(HDC h, int x, int y) {
    DcObj* d = gdi::dc(h);
    if (!d) return 0;
    uint32_t old = pack(d->st.brush_org.x, d->st.brush_org.y);
    d->st.brush_org = {x, y};
    return old;
}

int SetMapMode(HDC h, int mode) {
    DcObj* d = gdi::dc(h);
    if (!d || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    QX_META(h, meta->rec(META_SETMAPMODE, {w16(mode)}))
    int old = d->st.map_mode;
    d->st.map_mode = mode;
    // Fixed modes reset the extents here; the isotropic and anisotropic modes keep whatever
    // extents were last set.
    set_fixed_scale(d->st);
    return old;
}
int GetMapMode(HDC h) {
    DcObj* d = gdi::dc(h);
    return d ? d->st.map_mode : 0;
}

uint32_t SetWindowOrg(HDC h, int x, int y) {
    DcObj* d = gdi::dc(h);
    if (!d) return 0;
    // The metafile record stores y before x.
    QX_META(h, meta->rec(META_SETWINDOWORG, {w16(y), w16(x)}))
    uint32_t old = pack(d->st.win_org.x, d->st.win_org.y);
    d->st.win_org = {x, y};
    return old;
}

uint32_t SetViewportOrg(HDC h, int x, int y) {
    DcObj* d = gdi::dc(h);
    if (!d) return 0;
    QX_META(h, meta->rec(META_SETVIEWPORTORG, {w16(y), w16(x)}))
    uint32_t old = pack(d->st.vp_org.x, d->st.vp_org.y);
    d->st.vp_org = {x, y};
    return old;
}

uint32_t SetWindowExt(HDC h, int x, int y) {
    DcObj* d = gdi::dc(h);
    if (!d) return 0;
    QX_META(h, meta->rec(META_SETWINDOWEXT, {w16(y), w16(x)}))
    uint32_t old = pack(d->st.win_ext.cx, d->st.win_ext.cy);
    // The extent changes only in the isotropic and anisotropic modes and only with both values
    // nonzero. The record and the returned old value happen regardless.
    if ((d->st.map_mode == MM_ISOTROPIC || d->st.map_mode == MM_ANISOTROPIC) && x && y) {
        d->st.win_ext = {x, y};
        fix_isotropic(d->st);
    }
    return old;
}

uint32_t SetViewportExt(HDC h, int x, int y) {
    DcObj* d = gdi::dc(h);
    if (!d) return 0;
    QX_META(h, meta->rec(META_SETVIEWPORTEXT, {w16(y), w16(x)}))
    uint32_t old = pack(d->st.vp_ext.cx, d->st.vp_ext.cy);
    // As for `SetWindowExt`, the isotropic mode then adjusts this viewport extent.
    if ((d->st.map_mode == MM_ISOTROPIC || d->st.map_mode == MM_ANISOTROPIC) && x && y) {
        d->st.vp_ext = {x, y};
        fix_isotropic(d->st);
    }
    return old;
}

POINT GetWindowOrg(HDC h) {
    DcObj* d = gdi::dc(h);
    return d ? d->st.win_org : POINT{0, 0};
}
SIZE GetWindowExt(HDC h) {
    DcObj* d = gdi::dc(h);
    return d ? d->st.win_ext : SIZE{0, 0};
}
POINT GetViewportOrg(HDC h) {
    DcObj* d = gdi::dc(h);
    return d ? d->st.vp_org : POINT{0, 0};
}
SIZE GetViewportExt(HDC h) {
    DcObj* d = gdi::dc(h);
    return d ? d->st.vp_ext : SIZE{0, 0};
}

bool LPtoDP(HDC h, POINT* pts, int count) {
    DcObj* d = gdi::dc(h);
    // A count of 0 succeeds without touching `pts`.
    if (!d || !pts || count < 0) return false;
    for (int i = 0; i < count; ++i) pts[i] = to_device(d, pts[i].x, pts[i].y);
    return true;
}

bool DPtoLP(HDC h, POINT* pts, int count) {
    DcObj* d = gdi::dc(h);
    if (!d || !pts || count < 0) return false;
    for (int i = 0; i < count; ++i) pts[i] = to_logical(d, pts[i].x, pts[i].y);
    return true;
}

int IntersectClipRect(HDC h, int l, int t, int r, int b) {
    DcObj* d = gdi::dc(h);
    if (!d) return ERROR;
    // A metafile context only records the call and reports SIMPLEREGION, leaving its own clip
    // unchanged.
    QX_META(h, meta->rec(META_INTERSECTCLIPRECT, {w16(b), w16(r), w16(t), w16(l)}); return SIMPLEREGION)
    RECT dr = device_rect(d, l, t, r, b);
    Region rect = Region::rect(dr.left, dr.top, dr.right, dr.bottom);
    if (d->st.clip) {
        d->st.clip = Region::combine(*d->st.clip, rect, RGN_AND);
    } else {
        // Without a clip region the whole device area is visible.
        Region all = visible(d);
        // Removing the origin keeps the stored clip origin-relative, the same form `SelectClipRgn`
        // stores.
        all.offset(-d->origin_x, -d->origin_y);
        d->st.clip = Region::combine(all, rect, RGN_AND);
    }
    return d->st.clip->complexity();
}

int ExcludeClipRect(HDC h, int l, int t, int r, int b) {
    DcObj* d = gdi::dc(h);
    if (!d) return ERROR;
    QX_META(h, meta->rec(META_EXCLUDECLIPRECT, {w16(b), w16(r), w16(t), w16(l)}); return SIMPLEREGION)
    RECT dr = device_rect(d, l, t, r, b);
    Region rect = Region::rect(dr.left, dr.top, dr.right, dr.bottom);
    if (!d->st.clip) {
        // With no clip yet, the exclusion starts from the whole visible area, made
        // origin-relative.
        Region all = visible(d);
        all.offset(-d->origin_x, -d->origin_y);
        d->st.clip = all;
    }
    d->st.clip = Region::combine(*d->st.clip, rect, RGN_DIFF);
    return d->st.clip->complexity();
}

int GetClipBox(HDC h, RECT* out) {
    DcObj* d = gdi::dc(h);
    if (!d || !out) return ERROR;
    Region v = visible(d);
    // An information context reports the full screen even though its visible region is empty.
    if (d->kind == DcKind::Info) {
        *out = {0, 0, screen_shape().width, screen_shape().height};
        return SIMPLEREGION;
    }
    RECT b = v.box();
    // The box loses the origin before the logical mapping, and its corners are reordered for
    // flipped axes.
    POINT a = to_logical(d, b.left - d->origin_x, b.top - d->origin_y);
    POINT c = to_logical(d, b.right - d->origin_x, b.bottom - d->origin_y);
    *out = {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
    return v.complexity();
}

bool PtVisible(HDC h, int x, int y) {
    DcObj* d = gdi::dc(h);
    if (!d) return false;
    POINT p = to_device(d, x, y);
    return visible(d).contains(p.x + d->origin_x, p.y + d->origin_y);
}

// The third argument is ignored. The selection proceeds even when the metafile has no slot for the
// palette.
HPALETTE SelectPalette(HDC h, HPALETTE pal, bool) {
    DcObj* d = gdi::dc(h);
    if (!d || !gdi::palette(pal)) return 0;
    if (MetaRecorder* meta = meta_of(h)) {
        int slot = meta->slot_of(pal);
        if (slot >= 0) meta->rec(META_SELECTPALETTE, {uint16_t(slot)});
    }
    HGDIOBJ old = d->st.palette;
    d->st.palette = pal;
    return static_cast<HPALETTE>(old);
}

// A true-colour device maps nothing: the palette is kept as data.
unsigned RealizePalette(HDC h) {
    QX_META(h, meta->rec(META_REALIZEPALETTE, {}))
    return gdi::dc(h) ? 0 : unsigned(-1);
}

COLORREF GetNearestColor(HDC h, COLORREF c) {
    DcObj* d = gdi::dc(h);
    if (!d) return 0xFFFFFFFFu;
    COLORREF rgb = resolve(d, c);
    // Calling `target` here may make the screen pixels. A monochrome target reduces the colour to
    // black or white.
    if (Surface* s = target(d); s && s->bits == 1) return to_surface(*s, rgb);
    return rgb;
}

}  // namespace qxplat
