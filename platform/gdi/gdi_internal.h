// Internal records of the drawing layer.
#pragma once
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "qxplat/gdi.h"

namespace qxplat::gdi {

// A half-open run of pixels [x0, x1) on one row.
struct Span {
    int x0, x1;
};

// A set of pixels kept as bands: runs of rows that hold the same sorted,
// disjoint spans. Bands are sorted, never empty, and two bands that touch
// never hold the same spans, so equal sets have equal bands.
class Region {
public:
    Region() = default;
    static Region rect(int l, int t, int r, int b);
    static Region ellipse(int l, int t, int r, int b);

    bool empty() const { return bands_.empty(); }
    bool contains(int x, int y) const;
    RECT box() const;
    int complexity() const;  // NULLREGION, SIMPLEREGION or COMPLEXREGION
    int top() const { return bands_.empty() ? 0 : bands_.front().y0; }
    int bottom() const { return bands_.empty() ? 0 : bands_.back().y1; }
    const std::vector<Span>& row(int y) const;
    void offset(int dx, int dy);
    // Pixels of this region whose four neighbours all lie in it.
    Region eroded() const;
    void add_span(int y, int x0, int x1);  // union of one span
    // Calls f(y0, y1, spans) for each band: rows [y0, y1) holding the spans.
    template <typename F>
    void each_band(F&& f) const {
        for (const Band& b : bands_) f(b.y0, b.y1, b.spans);
    }

    static Region combine(const Region& a, const Region& b, int mode);
    bool operator==(const Region& o) const;

private:
    struct Band {
        int y0, y1;  // rows [y0, y1)
        std::vector<Span> spans;
    };
    // Appends rows [y0, y1) below every band (empty spans: nothing).
    void append(int y0, int y1, std::vector<Span> spans);
    // Joins band i with its neighbours when they touch and hold the same spans.
    void join_around(size_t i);
    std::vector<Band> bands_;
};

struct PenObj {
    LOGPEN lp{};
};

struct BrushObj {
    int style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    // BS_PATTERN: 8x8 pixels; mono patterns take their colours from the DC.
    bool mono_pattern = false;
    std::array<uint32_t, 64> pattern{};
};

struct BitmapObj {
    Surface surface;
    HDC selected_in = nullptr;
};

struct PaletteObj {
    std::vector<PALETTEENTRY> entries;
};

struct RealFont;
struct FontObj {
    int stock = -1;
    LOGFONT lf{};
    // The face as last drawn, and the device height it was made for.
    std::shared_ptr<RealFont> real;
    int real_height = 0;
};

struct RegionObj {
    Region rgn;
};

struct DcState {
    HGDIOBJ pen = nullptr;
    HGDIOBJ brush = nullptr;
    HGDIOBJ font = nullptr;
    HGDIOBJ palette = nullptr;
    COLORREF text_color = 0x000000;
    COLORREF bk_color = 0xFFFFFF;
    int bk_mode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int stretch_mode = BLACKONWHITE;
    unsigned text_align = 0;
    POINT brush_org{0, 0};
    POINT pos{0, 0};
    int map_mode = MM_TEXT;
    POINT win_org{0, 0}, vp_org{0, 0};
    SIZE win_ext{1, 1}, vp_ext{1, 1};
    std::optional<Region> clip;  // device coordinates; none: the whole surface
};

enum class DcKind { Info, Memory, Surface, Printer, Metafile };

// The recording of a metafile context: the records' words and the table of
// objects the records create, select and delete by slot.
struct MetaRecorder {
    std::vector<uint16_t> words;
    std::vector<HGDIOBJ> slots;  // 0: free
    uint32_t max_record = 0;
    void rec(uint16_t fn, const std::vector<uint16_t>& params);
    // The slot of an object, recording its creation first when it has none.
    int slot_of(HGDIOBJ obj);
    void forget(HGDIOBJ obj);  // the object is deleted: record it and free its slot
};
// Packs values as the records hold them.
inline uint16_t w16(int v) { return uint16_t(v); }
std::vector<uint16_t> dib_words(const DibInfo& info, const void* bits, int usage);

struct DcObj {
    DcKind kind = DcKind::Memory;
    HGDIOBJ bitmap = nullptr;          // memory DC
    HGDIOBJ default_bitmap = nullptr;  // the 1x1 monochrome bitmap a new memory DC holds
    Surface* surface = nullptr;  // surface DC
    int origin_x = 0, origin_y = 0;
    std::optional<Region> base_clip;  // surface DC: the window's visible area
    DcState st;
    std::vector<DcState> saved;
    std::unique_ptr<MetaRecorder> meta;  // metafile context
    std::shared_ptr<struct PrinterState> printer;  // printer context
};
// Printer contexts: capabilities, and text that goes into the document as text.
HDC create_printer_dc(const char* driver, const char* device, const char* output, const void* init, bool info);
int printer_caps(DcObj* d, int index);
bool printer_text(DcObj* d, struct RealFont& f, int x, int y, const char* s, int len, const int* dx);
// The page raster of a printer context, made (white) when something first
// draws on it or reads it: a page of text alone never has one. Null for an
// information context.
Surface* printer_raster(DcObj* d);
#define QX_META(h, ...)                         \
    if (MetaRecorder* meta = meta_of(h)) {      \
        __VA_ARGS__;                            \
    }
inline uint16_t lo16(uint32_t v) { return uint16_t(v); }
inline uint16_t hi16(uint32_t v) { return uint16_t(v >> 16); }
// The recorder of a metafile context, or null.
MetaRecorder* meta_of(HDC h);
// Every metafile context still recording (so deletions reach them).
void meta_object_deleted(HGDIOBJ obj);

// Object table access.
struct Obj;
Obj* lookup(HGDIOBJ h, int type);
PenObj* pen(HGDIOBJ h);
BrushObj* brush(HGDIOBJ h);
BitmapObj* bitmap(HGDIOBJ h);
PaletteObj* palette(HGDIOBJ h);
RegionObj* region(HGDIOBJ h);
DcObj* dc(HDC h);
bool is_font(HGDIOBJ h);
FontObj* font(HGDIOBJ h);
HDC add_dc(DcObj&& d, bool memory);
HGDIOBJ add_bitmap(Surface&& s);
void remove_object(HGDIOBJ h);
HGDIOBJ stock(int index);

// The surface a DC draws into, or null.
Surface* target(DcObj* d);
// A context on the screen when nobody sees it.
bool unseen_screen(const DcObj* d);
// The visible device region of a DC (surface bounds, base clip, user clip).
Region visible(DcObj* d);
// Resolves palette colours to RGB through the DC's palette.
COLORREF resolve(DcObj* d, COLORREF c);
// A colour as stored on the target (black or white on a monochrome surface).
uint32_t to_surface(const Surface& s, COLORREF c);

// Logical to device.
POINT to_device(const DcObj* d, int x, int y);
POINT to_logical(const DcObj* d, int x, int y);
RECT device_rect(const DcObj* d, int l, int t, int r, int b);
int scale_x(const DcObj* d, int len);
int scale_y(const DcObj* d, int len);

// Binary raster operation on two pixels.
inline uint32_t rop2_apply(int rop2, uint32_t p, uint32_t dst) {
    unsigned t = unsigned(rop2 - 1) & 15u;
    uint32_t out = 0;
    if (t & 1) out |= ~p & ~dst;
    if (t & 2) out |= ~p & dst;
    if (t & 4) out |= p & ~dst;
    if (t & 8) out |= p & dst;
    return out & 0x00FFFFFFu;
}

// Ternary raster operation on three pixels: bit i of the code's index byte is
// the result for pattern, source, destination bits (i >> 2, i >> 1, i) & 1.
inline uint32_t rop3_apply(uint8_t code, uint32_t p, uint32_t s, uint32_t dst) {
    switch (code) {  // the common operations directly
        case 0x00: return 0;
        case 0x33: return ~s & 0x00FFFFFFu;
        case 0x44: return s & ~dst & 0x00FFFFFFu;
        case 0x55: return ~dst & 0x00FFFFFFu;
        case 0x5A: return (p ^ dst) & 0x00FFFFFFu;
        case 0x66: return (s ^ dst) & 0x00FFFFFFu;
        case 0x88: return s & dst & 0x00FFFFFFu;
        case 0xBB: return (~s | dst) & 0x00FFFFFFu;
        case 0xC0: return p & s & 0x00FFFFFFu;
        case 0xCC: return s & 0x00FFFFFFu;
        case 0xEE: return (s | dst) & 0x00FFFFFFu;
        case 0xF0: return p & 0x00FFFFFFu;
        case 0xFF: return 0x00FFFFFFu;
        default: break;
    }
    uint32_t out = 0;
    for (int i = 0; i < 8; ++i)
        if (code & (1u << i)) out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? dst : ~dst);
    return out & 0x00FFFFFFu;
}

// Brush colour at a device pixel, or nullopt where a hatch leaves the
// background untouched (transparent mode).
std::optional<uint32_t> brush_pixel(DcObj* d, const BrushObj& b, int x, int y);

// Painting in surface coordinates through the DC's visible region.
void fill_with_brush(DcObj* d, const Region& r, HGDIOBJ brush_handle, int rop2);
void paint_color(DcObj* d, const Region& r, COLORREF color, int rop2);

}  // namespace qxplat::gdi
