/*
 * Keeps every GDI object the layer creates in one process-wide table that maps handles to owned
 * objects, whose values sit in a variant by kind. Handles come from a counter that starts at 0x100
 * and steps by 4, so a deleted handle is never handed out again. Stock objects are built lazily on
 * the first stock() or add_dc call and are flagged so DeleteObject leaves them in place. The typed
 * accessors all go through lookup, which checks the kind. The public creation calls validate their
 * arguments, build a value and register it with add.
 */
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <variant>

#include "gdi_internal.h"

namespace qxplat::gdi {

struct Obj {
    // One of the OBJ_ kinds, checked by lookup against the kind a caller asks for.
    int type;
    // Set only for objects made by make_stock. DeleteObject returns success without removing them,
    // and gdi_object_count skips them.
    bool stock = false;
    std::variant<PenObj, BrushObj, BitmapObj, PaletteObj, FontObj, RegionObj, DcObj> v;
};

namespace {

struct Table {
    std::unordered_map<HGDIOBJ, std::unique_ptr<Obj>> objs;
    uintptr_t next = 0x100;  // handles grow and are never reused
    // Indexed directly by the stock-object constants. An entry stays null until make_stock fills
    // it, and indices with no stock object stay null.
    std::array<HGDIOBJ, 17> stock{};
};

Table& table() {
    // A function-local static, so the table is built on first use.
    static Table t;
    return t;
}

template <typename T>
HGDIOBJ add(int type, T&& value, bool stock = false) {
    auto o = std::make_unique<Obj>();
    o->type = type;
    o->stock = stock;
    o->v = std::forward<T>(value);
    Table& t = table();
    HGDIOBJ h = reinterpret_cast<HGDIOBJ>(t.next);
    // Advances by 4, so handles are multiples of 4 from 0x100 and are never 0.
    t.next += 4;
    t.objs.emplace(h, std::move(o));
    return h;
}

template <typename T>
T* get(HGDIOBJ h, int type) {
    Obj* o = lookup(h, type);
    // Null when the handle is unknown, the kind does not match, or the variant holds a different
    // type.
    return o ? std::get_if<T>(&o->v) : nullptr;
}

void make_stock() {
    Table& t = table();
    // WHITE_BRUSH is the first entry filled, so a non-null entry means the whole set already
    // exists.
    if (t.stock[WHITE_BRUSH]) return;
    auto solid = [](COLORREF c) {
        BrushObj b;
        b.color = c;
        return b;
    };
    t.stock[WHITE_BRUSH] = add(OBJ_BRUSH, solid(RGB(255, 255, 255)), true);
    t.stock[LTGRAY_BRUSH] = add(OBJ_BRUSH, solid(RGB(192, 192, 192)), true);
    t.stock[GRAY_BRUSH] = add(OBJ_BRUSH, solid(RGB(128, 128, 128)), true);
    t.stock[DKGRAY_BRUSH] = add(OBJ_BRUSH, solid(RGB(64, 64, 64)), true);
    t.stock[BLACK_BRUSH] = add(OBJ_BRUSH, solid(RGB(0, 0, 0)), true);
    BrushObj null_brush;
    null_brush.style = BS_NULL;
    t.stock[NULL_BRUSH] = add(OBJ_BRUSH, null_brush, true);
    t.stock[WHITE_PEN] = add(OBJ_PEN, PenObj{{PS_SOLID, {1, 0}, RGB(255, 255, 255)}}, true);
    t.stock[BLACK_PEN] = add(OBJ_PEN, PenObj{{PS_SOLID, {1, 0}, RGB(0, 0, 0)}}, true);
    t.stock[NULL_PEN] = add(OBJ_PEN, PenObj{{PS_NULL, {1, 0}, RGB(0, 0, 0)}}, true);
    struct StockFont {
        int index, height;
        uint8_t charset, pitch;
        const char* face;
    };
    const StockFont fonts[] = {
        {OEM_FIXED_FONT, 16, OEM_CHARSET, FIXED_PITCH | FF_MODERN, "Terminal"},
        {ANSI_FIXED_FONT, -13, ANSI_CHARSET, FIXED_PITCH | FF_MODERN, "Courier New"},
        {ANSI_VAR_FONT, -11, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif"},
        {SYSTEM_FONT, 16, ANSI_CHARSET, FIXED_PITCH | FF_SWISS, "System"},
        {DEVICE_DEFAULT_FONT, 16, ANSI_CHARSET, FIXED_PITCH | FF_SWISS, "System"},
        {SYSTEM_FIXED_FONT, 16, ANSI_CHARSET, FIXED_PITCH | FF_MODERN, "System"},
    };
    for (const StockFont& f : fonts) {
        FontObj o;
        o.stock = f.index;
        o.lf.lfHeight = f.height;
        o.lf.lfWeight = FW_NORMAL;
        o.lf.lfCharSet = f.charset;
        o.lf.lfPitchAndFamily = f.pitch;
        // Copies at most one byte less than the buffer, so the face name stays terminated.
        std::strncpy(o.lf.lfFaceName, f.face, sizeof o.lf.lfFaceName - 1);
        t.stock[size_t(f.index)] = add(OBJ_FONT, std::move(o), true);
    }
    // The default palette: the twenty static colours.
    static const uint8_t kStatic[20][3] = {
        {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
        {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    PaletteObj pal;
    for (auto& c : kStatic) pal.entries.push_back({c[0], c[1], c[2], 0});
    t.stock[DEFAULT_PALETTE] = add(OBJ_PAL, std::move(pal), true);
}

}  // namespace

Obj* lookup(HGDIOBJ h, int type) {
    Table& t = table();
    auto it = t.objs.find(h);
    if (it == t.objs.end()) return nullptr;
    Obj* o = it->second.get();
    // A request for OBJ_DC also accepts memory contexts, so dc() works for both kinds.
    if (type == OBJ_DC) return (o->type == OBJ_DC || o->type == OBJ_MEMDC) ? o : nullptr;
    // Kind 0 matches any object. This is how DeleteObject and GetObjectType look up handles of
    // unknown kind.
    return (type == 0 || o->type == type) ? o : nullptr;
}

PenObj* pen(HGDIOBJ h) { return get<PenObj>(h, OBJ_PEN); }
BrushObj* brush(HGDIOBJ h) { return get<BrushObj>(h, OBJ_BRUSH); }
BitmapObj* bitmap(HGDIOBJ h) { return get<BitmapObj>(h, OBJ_BITMAP); }
PaletteObj* palette(HGDIOBJ h) { return get<PaletteObj>(h, OBJ_PAL); }
RegionObj* region(HGDIOBJ h) { return get<RegionObj>(h, OBJ_REGION); }
DcObj* dc(HDC h) { return get<DcObj>(h, OBJ_DC); }
bool is_font(HGDIOBJ h) { return lookup(h, OBJ_FONT) != nullptr; }
FontObj* font(HGDIOBJ h) { return get<FontObj>(h, OBJ_FONT); }

HDC add_dc(DcObj&& d, bool memory) {
    // Stock objects are made to exist before any context is registered.
    make_stock();
    return static_cast<HDC>(add(memory ? OBJ_MEMDC : OBJ_DC, std::move(d)));
}

void remove_object(HGDIOBJ h) { table().objs.erase(h); }

HGDIOBJ stock(int index) {
    make_stock();
    // Out-of-range indices give null. In-range indices with no stock object also give null.
    if (index < 0 || index >= int(table().stock.size())) return nullptr;
    return table().stock[size_t(index)];
}

HGDIOBJ add_bitmap(Surface&& s) {
    BitmapObj b;
    b.surface = std::move(s);
    return add(OBJ_BITMAP, std::move(b));
}

}  // namespace qxplat::gdi

namespace qxplat {

using namespace gdi;

HGDIOBJ GetStockObject(int index) { return gdi::stock(index); }

HPEN CreatePen(int style, int width, COLORREF color) {
    LOGPEN lp{style, {width, 0}, color};
    return CreatePenIndirect(&lp);
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
    // Styles outside PS_SOLID..PS_INSIDEFRAME are refused with a null handle.
    if (!lp || lp->lopnStyle < PS_SOLID || lp->lopnStyle > PS_INSIDEFRAME) return 0;
    PenObj p{*lp};
    // A negative width is stored as its magnitude, so a width of -3 becomes 3.
    if (p.lp.lopnWidth.x < 0) p.lp.lopnWidth.x = -p.lp.lopnWidth.x;
    return static_cast<HPEN>(add(OBJ_PEN, p));
}

HBRUSH CreateSolidBrush(COLORREF color) {
    BrushObj b;
    b.color = color;
    return static_cast<HBRUSH>(add(OBJ_BRUSH, b));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return 0;
    BrushObj b;
    b.style = BS_HATCHED;
    b.color = color;
    b.hatch = hatch;
    return static_cast<HBRUSH>(add(OBJ_BRUSH, b));
}

HBRUSH CreatePatternBrush(HBITMAP bm) {
    BitmapObj* src = bitmap(bm);
    // Only the top-left 8x8 pixels are copied, wrapping in smaller bitmaps. In a 3x2 bitmap,
    // pattern cell (7,5) comes from pixel (1,1). The brush holds no reference to the bitmap
    // afterwards.
    if (!src || src->surface.width < 1 || src->surface.height < 1) return 0;
    BrushObj b;
    b.style = BS_PATTERN;
    b.mono_pattern = src->surface.bits == 1;
    const Surface& s = src->surface;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) b.pattern[size_t(y * 8 + x)] = s.at(x % s.width, y % s.height);
    return static_cast<HBRUSH>(add(OBJ_BRUSH, b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb) return 0;
    switch (lb->lbStyle) {
        case BS_SOLID: return CreateSolidBrush(lb->lbColor);
        case BS_NULL: {
            BrushObj b;
            b.style = BS_NULL;
            return static_cast<HBRUSH>(add(OBJ_BRUSH, b));
        }
        case BS_HATCHED: return CreateHatchBrush(int(lb->lbHatch), lb->lbColor);
        // For pattern brushes, the hatch field carries the bitmap handle.
        case BS_PATTERN: return CreatePatternBrush(HBITMAP(lb->lbHatch));
        default: return 0;
    }
}

bool DeleteObject(HGDIOBJ h) {
    Obj* o = lookup(h, 0);
    // Contexts are never destroyed through this call.
    if (!o || o->type == OBJ_DC || o->type == OBJ_MEMDC) return false;
    if (o->stock) return true;  // stock objects are never deleted
    meta_object_deleted(h);
    // A bitmap still selected into a memory context is kept, and the call reports failure.
    if (auto* b = std::get_if<BitmapObj>(&o->v); b && b->selected_in) return false;
    remove_object(h);
    return true;
}

int GetObjectType(HGDIOBJ h) {
    Obj* o = lookup(h, 0);
    return o ? o->type : 0;
}

int GetObject(HGDIOBJ h, int size, void* out) {
    Obj* o = lookup(h, 0);
    if (!o || size <= 0 || !out) return 0;
    if (auto* p = std::get_if<PenObj>(&o->v)) {
        // At most `size` bytes are copied, so a short buffer gets a truncated structure. The
        // return value is the byte count copied.
        int n = std::min(size, int(sizeof(LOGPEN)));
        std::memcpy(out, &p->lp, size_t(n));
        return n;
    }
    if (auto* b = std::get_if<BrushObj>(&o->v)) {
        LOGBRUSH lb{b->style, b->color, b->hatch};
        int n = std::min(size, int(sizeof(LOGBRUSH)));
        std::memcpy(out, &lb, size_t(n));
        return n;
    }
    if (auto* bm = std::get_if<BitmapObj>(&o->v)) {
        const Surface& s = bm->surface;
        BITMAP info{0, s.width, s.height, 0, 1, uint8_t(s.bits)};
        // Monochrome rows are padded to 16 bits, so a width of 20 gives 4 bytes. Colour rows take
        // 4 bytes per pixel.
        info.bmWidthBytes = s.bits == 1 ? ((s.width + 15) / 16) * 2 : s.width * 4;
        int n = std::min(size, int(sizeof(BITMAP)));
        std::memcpy(out, &info, size_t(n));
        return n;
    }
    if (auto* f = std::get_if<FontObj>(&o->v)) {
        int n = std::min(size, int(sizeof(LOGFONT)));
        std::memcpy(out, &f->lf, size_t(n));
        return n;
    }
    if (auto* pal = std::get_if<PaletteObj>(&o->v)) {
        // For a palette only the 16-bit entry count is reported.
        if (size < 2) return 0;
        uint16_t count = uint16_t(pal->entries.size());
        std::memcpy(out, &count, 2);
        return 2;
    }
    return 0;
}

size_t gdi_object_count() {
    size_t n = 0;
    // Counts every non-stock handle, contexts included.
    for (auto& [h, o] : gdi::table().objs)
        if (!o->stock) ++n;
    return n;
}

// --- Bitmaps -------------------------------------------------------------

HBITMAP CreateBitmap(int width, int height, unsigned planes, unsigned bpp, const void* bits) {
    // Only single-plane bitmaps between 1 and 32767 pixels on each side are accepted.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || planes != 1) return 0;
    if (bpp != 1 && bpp != 24 && bpp != 32) return 0;
    Surface s;
    s.width = width;
    s.height = height;
    // 24-bit requests are stored as 32-bit surfaces, like 32-bit ones.
    s.bits = bpp == 1 ? 1 : 32;
    s.px.assign(size_t(width) * size_t(height), 0);
    HBITMAP h = static_cast<HBITMAP>(gdi::add_bitmap(std::move(s)));
    if (bits) {
        // The initial bits use SetBitmapBits' layout. A monochrome 20x3 bitmap reads 4*3 = 12
        // bytes.
        long bytes = bpp == 1 ? long((width + 15) / 16 * 2) * height : long(width) * height * 4;
        SetBitmapBits(h, bytes, bits);
    }
    return h;
}

HBITMAP CreateCompatibleBitmap(HDC h, int width, int height) {
    DcObj* d = gdi::dc(h);
    if (!d) return 0;
    bool mono = false;
    // The bitmap is monochrome only when the context is a memory context holding a 1-bit bitmap.
    // Every other context gets 32 bits.
    if (d->kind == DcKind::Memory) {
        BitmapObj* b = bitmap(d->bitmap);
        mono = b && b->surface.bits == 1;
    }
    // A non-positive size still returns a bitmap: a 1x1 monochrome one.
    if (width <= 0 || height <= 0) return CreateBitmap(1, 1, 1, 1, nullptr);
    HBITMAP bm = CreateBitmap(width, height, 1, mono ? 1 : 32, nullptr);
    return bm;
}

// Monochrome bits are rows of 16-bit-aligned bytes, most significant bit
// first, 1 white; colour bits are 32-bit pixels 0x00RRGGBB as the
// platform's device-dependent bitmaps hold them.
long GetBitmapBits(HBITMAP h, long size, void* out) {
    BitmapObj* b = bitmap(h);
    if (!b || size <= 0 || !out) return 0;
    const Surface& s = b->surface;
    auto* o = static_cast<uint8_t*>(out);
    long n = 0;
    if (s.bits == 1) {
        long stride = (s.width + 15) / 16 * 2;
        for (int y = 0; y < s.height; ++y)
            for (long i = 0; i < stride; ++i) {
                // Output stops once `size` bytes are written, which can leave a row incomplete.
                // The return value is the byte count written.
                if (n >= size) return n;
                uint8_t byte = 0;
                for (int k = 0; k < 8; ++k) {
                    int x = int(i * 8 + k);
                    // Any non-zero pixel sets its bit. Padding bits past the width stay 0.
                    if (x < s.width && s.at(x, y)) byte |= uint8_t(0x80 >> k);
                }
                o[n++] = byte;
            }
    } else {
        for (uint32_t p : s.px)
            for (int k = 0; k < 4; ++k) {
                if (n >= size) return n;
                uint32_t rgb = (GetRValue(p) << 16) | (GetGValue(p) << 8) | GetBValue(p);
                // Bytes go out low first: blue, green, red, then 0.
                o[n++] = uint8_t(rgb >> (8 * k));
            }
    }
    return n;
}

long SetBitmapBits(HBITMAP h, long size, const void* bits) {
    BitmapObj* b = bitmap(h);
    if (!b || size <= 0 || !bits) return 0;
    Surface& s = b->surface;
    auto* in = static_cast<const uint8_t*>(bits);
    long n = 0;
    if (s.bits == 1) {
        long stride = (s.width + 15) / 16 * 2;
        for (int y = 0; y < s.height; ++y)
            for (long i = 0; i < stride; ++i) {
                if (n >= size) return n;
                uint8_t byte = in[n++];
                for (int k = 0; k < 8; ++k) {
                    int x = int(i * 8 + k);
                    // A set bit becomes white (0xFFFFFF) and a clear bit black. Padding bits past
                    // the width are ignored.
                    if (x < s.width) s.px[size_t(y) * size_t(s.width) + size_t(x)] = (byte & (0x80 >> k)) ? 0xFFFFFFu : 0;
                }
            }
    } else {
        for (size_t i = 0; i < s.px.size(); ++i) {
            // A trailing partial pixel is left unread, and the pixels after it keep their old
            // values.
            if (n + 4 > size) return n;
            uint32_t rgb = uint32_t(in[n]) | (uint32_t(in[n + 1]) << 8) | (uint32_t(in[n + 2]) << 16);
            s.px[i] = RGB(uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb));
            n += 4;
        }
    }
    return n;
}

const Surface* bitmap_surface(HBITMAP h) {
    BitmapObj* b = bitmap(h);
    return b ? &b->surface : nullptr;
}

// --- Palettes ------------------------------------------------------------

HPALETTE CreatePalette(uint16_t count, const PALETTEENTRY* entries) {
    // Empty palettes, palettes with more than 256 entries, and a null entry array are all refused.
    if (count == 0 || count > 256 || !entries) return 0;
    PaletteObj p;
    p.entries.assign(entries, entries + count);
    return static_cast<HPALETTE>(add(OBJ_PAL, std::move(p)));
}

unsigned GetPaletteEntries(HPALETTE h, unsigned start, unsigned count, PALETTEENTRY* out) {
    PaletteObj* p = palette(h);
    if (!p) return 0;
    // With no output buffer, the call returns the palette's entry count.
    if (!out) return unsigned(p->entries.size());
    unsigned n = 0;
    // Copies from `start` until either `count` entries are copied or the palette ends. The return
    // value is how many were copied.
    for (unsigned i = start; i < p->entries.size() && n < count; ++i) out[n++] = p->entries[i];
    return n;
}

unsigned SetPaletteEntries(HPALETTE h, unsigned start, unsigned count, const PALETTEENTRY* in) {
    PaletteObj* p = palette(h);
    if (!p || !in) return 0;
    unsigned n = 0;
    for (unsigned i = start; i < p->entries.size() && n < count; ++i) p->entries[i] = in[n++];
    return n;
}

unsigned GetNearestPaletteIndex(HPALETTE h, COLORREF c) {
    PaletteObj* p = palette(h);
    if (!p || p->entries.empty()) return 0;
    unsigned best = 0;
    long best_d = -1;
    for (unsigned i = 0; i < p->entries.size(); ++i) {
        const auto& e = p->entries[i];
        long dr = long(e.peRed) - GetRValue(c), dg = long(e.peGreen) - GetGValue(c),
             db = long(e.peBlue) - GetBValue(c);
        // Squared RGB distance. Strict less-than keeps the lowest index on ties, and an empty
        // palette returns 0.
        long d = dr * dr + dg * dg + db * db;
        if (best_d < 0 || d < best_d) {
            best_d = d;
            best = i;
        }
    }
    return best;
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
    if (!lf) return 0;
    FontObj o;
    o.lf = *lf;
    // The face name is terminated even when the caller's is not.
    o.lf.lfFaceName[sizeof o.lf.lfFaceName - 1] = 0;
    return static_cast<HFONT>(add(OBJ_FONT, std::move(o)));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, uint8_t italic,
                 uint8_t underline, uint8_t strikeout, uint8_t charset, uint8_t out_precision, uint8_t clip_precision,
                 uint8_t quality, uint8_t pitch_family, const char* face) {
    LOGFONT lf{height, width, escapement, orientation, weight, italic, underline, strikeout, charset,
               out_precision, clip_precision, quality, pitch_family, {}};
    if (face) std::strncpy(lf.lfFaceName, face, sizeof lf.lfFaceName - 1);
    return CreateFontIndirect(&lf);
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    // The corners are normalised, so (10,5,2,1) becomes the rectangle from (2,1) to (10,5).
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    return static_cast<HRGN>(add(OBJ_REGION, RegionObj{Region::rect(left, top, right, bottom)}));
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    // The corners go to Region::ellipse as given, without normalising.
    return static_cast<HRGN>(add(OBJ_REGION, RegionObj{Region::ellipse(left, top, right, bottom)}));
}

}  // namespace qxplat
