// Library start-up and page rendering: the shared drawing objects, the
// button-image strip, the image print mode, RENDERPAGE and the repaint of a
// pixel area.
#include <algorithm>
#include <cstring>
#include <vector>

#include "qx/export.h"
#include "qx/settings.h"
#include "qxplat/charset.h"
#include "qxplat/user.h"
#include "render.h"

using namespace qxplat;

namespace qxform {
namespace {

// The seven-image button strip as a device-independent bitmap: the header and pixel bits read back
// from the memory bitmap. w and h are one image's size, so the bitmap is w wide and 7*h tall.
struct Strip {
    DibInfo info;
    std::vector<uint8_t> bits;
    int w = 0, h = 0;  // one image
};

// Library-wide state shared by every rendering call. starts counts QXFORMINIT calls not yet
// matched by QXFORMCLEAR. strip_due defers making the strip until it is first needed. image_print
// stays -1 when the setting matches no known letter.
struct Globals {
    uint16_t starts = 0;
    HBRUSH grey = nullptr;
    Strip* strip = nullptr;
    bool strip_due = false;  // the strip is made when first drawn
    int image_print = -1;
};

// A function-local static is built on first use, so the load-time constructor below can reach it
// whatever order statics are initialised in.
Globals& g() {
    static Globals v;
    return v;
}

// Only the first character of the setting counts, after conversion to the OEM character set, with
// case ignored: C gives 0, M gives 1, E gives 2 and H gives 4. Any other character leaves -1.
void read_image_print() {
    char buf[4] = {};
    GETPROFSN(QXSEC_MAIN, "ImagePrint", "", buf, sizeof buf);
    char oem[4] = {};
    AnsiToOem(buf, oem);
    int mode = -1;
    switch (oem[0]) {
        case 'C': case 'c': mode = 0; break;
        case 'M': case 'm': mode = 1; break;
        case 'E': case 'e': mode = 2; break;
        case 'H': case 'h': mode = 4; break;
        default: break;
    }
    g().image_print = mode;
}

// Seven images of scroll-arrow size, made in a memory bitmap and read out
// as a device-independent bitmap (rows stored bottom-up: image 0 is the
// bitmap's last row of images).
Strip* make_strip() {
    int w = GetSystemMetrics(SM_CXVSCROLL), h = GetSystemMetrics(SM_CYVSCROLL);
    HDC screen = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    if (!screen) return nullptr;
    // Bits per pixel of the display; this picks the DIB bit count below.
    int depth = GetDeviceCaps(screen, PLANES) * GetDeviceCaps(screen, BITSPIXEL);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is one image wide and seven tall. The display IC can be deleted next because the
    // DC and the bitmap are already made compatible with it.
    HBITMAP bm = CreateCompatibleBitmap(screen, w, 7 * h);
    DeleteDC(screen);
    Strip* s = nullptr;
    bool ok = dc && bm;
    if (ok) {
        HGDIOBJ old = SelectObject(dc, bm);
        HDC src = CreateCompatibleDC(dc);
        // Copies the top-left w by h of a system bitmap into row `row` (counted from the top) of
        // the memory bitmap. Returns false when the bitmap cannot be loaded.
        auto put = [&](uintptr_t id, int row) {
            HBITMAP b = LoadBitmap(0, id);
            if (!b) return false;
            HGDIOBJ o = SelectObject(src, b);
            BitBlt(dc, 0, row * h, w, h, src, 0, 0, SRCCOPY);
            SelectObject(src, o);
            DeleteObject(b);
            return true;
        };
        // Memory row r becomes strip image 6 - r, because the DIB is bottom-up. So up arrow is
        // image 0, pressed up 1, inactive up 2, down 3, pressed down 4, inactive down 5 and the
        // thumb 6. The four normal and pressed arrows must load or no strip is made.
        ok = src && put(OBM_UPARROW, 6) && put(OBM_UPARROWD, 5) && put(OBM_DNARROW, 3) && put(OBM_DNARROWD, 2);
        if (ok) {
            // The inactive rows first receive a copy of the normal arrow, so a row still holds an
            // arrow when its inactive bitmap fails to load; put's result is ignored there.
            BitBlt(dc, 0, 4 * h, w, h, dc, 0, 6 * h, SRCCOPY);
            put(OBM_UPARROWI, 4);
            BitBlt(dc, 0, 1 * h, w, h, dc, 0, 3 * h, SRCCOPY);
            put(OBM_DNARROWI, 1);
            // The blank thumb.
            RECT t{0, 0, w, h};
            // Row 0 (image 6): a one-pixel frame, a face interior, highlight on the inner top and
            // left edges, and a two-pixel shadow on the bottom and right.
            fill_solid(dc, t, GetSysColor(COLOR_WINDOWFRAME));
            fill_solid(dc, {1, 1, w - 1, h - 1}, GetSysColor(COLOR_BTNFACE));
            fill_solid(dc, {1, 1, w - 1, 2}, GetSysColor(COLOR_BTNHIGHLIGHT));
            fill_solid(dc, {1, 1, 2, h - 1}, GetSysColor(COLOR_BTNHIGHLIGHT));
            fill_solid(dc, {1, h - 2, w - 1, h - 1}, GetSysColor(COLOR_BTNSHADOW));
            fill_solid(dc, {2, h - 3, w - 1, h - 2}, GetSysColor(COLOR_BTNSHADOW));
            fill_solid(dc, {w - 2, 1, w - 1, h - 1}, GetSysColor(COLOR_BTNSHADOW));
            fill_solid(dc, {w - 3, 2, w - 2, h - 2}, GetSysColor(COLOR_BTNSHADOW));
        }
        if (src) DeleteDC(src);
        // The bitmap is deselected before GetDIBits reads it, as GetDIBits requires.
        SelectObject(dc, old);
    }
    if (ok) {
        s = new Strip;
        s->w = w;
        s->h = h;
        // 40 is the size of BITMAPINFOHEADER; the positive height makes the DIB bottom-up.
        s->info.header.biSize = 40;
        s->info.header.biWidth = w;
        s->info.header.biHeight = 7 * h;
        s->info.header.biPlanes = 1;
        // Display depth rounded up to a DIB bit count. For example, 16 or 32 bits give 24, 8 gives
        // 8, 2 to 4 give 4, and 1 gives 1.
        s->info.header.biBitCount = uint16_t(depth > 8 ? 24 : depth > 4 ? 8 : depth > 1 ? 4 : 1);
        s->bits.resize(size_t(dib_row_bytes(w, s->info.header.biBitCount)) * size_t(7 * h));
        // When no scan lines are read back, the strip is dropped and null is returned.
        if (GetDIBits(dc, bm, 0, unsigned(7 * h), s->bits.data(), &s->info, DIB_RGB_COLORS) <= 0) {
            delete s;
            s = nullptr;
        }
    }
    if (dc) DeleteDC(dc);
    if (bm) DeleteObject(bm);
    return s;
}

// The old strip is replaced only once a new one exists; on failure the old one stays and kNoMemory
// is returned.
uint16_t rebuild_strip() {
    Strip* s = make_strip();
    if (!s) return kNoMemory;
    delete g().strip;
    g().strip = s;
    g().strip_due = false;
    return 0;
}

// strip_due is cleared before making, so a failed make leaves the strip null until rebuild_strip
// makes it again.
const Strip* strip_of() {
    Globals& G = g();
    if (G.strip_due) [[unlikely]] {
        G.strip_due = false;
        G.strip = make_strip();
    }
    return G.strip;
}

// The library's start when it is loaded.
__attribute__((constructor)) void library_start() { read_image_print(); }

}  // namespace

HBRUSH grey_brush() { return g().grey; }
bool strip_ready() { return strip_of() != nullptr; }
int image_print_mode() { return g().image_print; }
uint16_t shadow_offset() { return 100; }

// Draws nothing when there is no strip or the target is empty.
void draw_strip_image(HDC dc, int index, int x, int y, int w, int h) {
    const Strip* s = strip_of();
    if (!s || w <= 0 || h <= 0) return;
    // Image i lies i images above the bitmap's bottom row (source
    // coordinates of a bottom-up DIB count from its bottom).
    StretchDIBits(dc, x, y, w, h, 0, index * s->h, s->w, s->h, s->bits.data(), &s->info, DIB_RGB_COLORS, SRCCOPY);
}

// The clip starts as the whole page in units, or unbounded both ways when there is no page.
void state_init(RenderState& s, const FORMCONTEXT* ctx, PAGERECORD* page, HDC dc, uint16_t flags,
                uint32_t host_data) {
    s.ctx = ctx;
    s.ppix = ctx ? ctx->ppi_x : screen_ppi_x();
    s.ppiy = ctx ? ctx->ppi_y : screen_ppi_y();
    s.page = page;
    s.form = page ? page->form : nullptr;
    s.dc = dc;
    s.flags = flags;
    s.host_data = host_data;
    s.clip = {0, 0, page ? page->width : kMaxCoord, page ? page->height : kMaxCoord};
}

// The font is reset after deletion, so a second call deletes nothing.
void state_done(RenderState& s) {
    if (s.font.handle) DeleteObject(s.font.handle);
    s.font = StateFont{};
}

RECT px_rect(const RenderState& s, const FORMRECT& r) {
    return {px_x(s, r.left), px_y(s, r.top), px_x(s, r.right), px_y(s, r.bottom)};
}

// Hundredths become thousandths (×10), then pixels at the state's horizontal ppi, rounded to
// nearest. For example, 2 at 96 ppi gives (1920+500)/1000 = 2.
int width_px(const RenderState& s, uint16_t w) {
    if (!w) return 1;
    return int((uint32_t(w) * 10u * s.ppix + 500u) / 1000u);
}

namespace {

// The page background, the margins right of and below the page and, in
// design view, the page's frame.
void paint_background(RenderState& s) {
    // Every branch advances the page's coverage cursor past the page's own pieces, so the object
    // pass finds the objects' pieces next.
    PAGERECORD* p = s.page;
    COVERPIECE*& cur = s.cursor();
    if (!(s.flags & RF_BACKGROUND)) {
        skip_pieces(s, p);
        return;
    }
    // Bit 0 of the page's background picks its palette colour; otherwise the window colour is
    // used.
    COLORREF c = (p->background & 1) ? pal(s, p->bg_colour) : sys(COLOR_WINDOW);
    // The clip intersected with the page in pixels. The +1 turns inclusive edges into the
    // exclusive ones fill_solid takes.
    RECT pr{px_x(s, s.clip.left), px_y(s, s.clip.top),
            std::min(px_x(s, p->width), px_x(s, s.clip.right)) + 1,
            std::min(px_y(s, p->height), px_y(s, s.clip.bottom)) + 1};
    // With coverage and refresh 1, only the page's coverage pieces that meet the clip (inclusive
    // edges) are filled. Otherwise the whole area is filled, but only when the cursor is at a
    // piece of this page.
    if (!cur || (s.form->flags & FF_NOOBJECTS)) {
        fill_solid(s.dc, pr, c);
    } else if (p->refresh == 1) {
        while (cur && cur->owner == p) {
            if (!(cur->right < s.clip.left || cur->left > s.clip.right || cur->bottom < s.clip.top ||
                  cur->top > s.clip.bottom))
                fill_solid(s.dc, {px_x(s, cur->left), px_y(s, cur->top), px_x(s, cur->right) + 1,
                                  px_y(s, cur->bottom) + 1},
                           c);
            cur = node_as<COVERPIECE>(cur->link.next);
        }
    } else if (cur->owner == p) {
        fill_solid(s.dc, pr, c);
        skip_pieces(s, p);
    }
    COLORREF w = sys(COLOR_WINDOW);
    // A clip edge at kMaxCoord stands for no bound, and 32000 pixels is then the far edge of the
    // margins.
    int cr = s.clip.right >= kMaxCoord ? 32000 : px_x(s, s.clip.right);
    int cb = s.clip.bottom >= kMaxCoord ? 32000 : px_y(s, s.clip.bottom);
    // The margin right of the page, then the band below it from x 0, both in the window colour.
    if (cr > pr.right) fill_solid(s.dc, {pr.right, pr.top, cr, pr.bottom}, w);
    if (cb > pr.bottom) fill_solid(s.dc, {0, pr.bottom, std::max(cr, pr.right), cb}, w);
    if (s.design()) {
        // A monochrome pattern brush takes its colours from the text and background colours, so
        // they are set to black and white for the frame and then restored.
        COLORREF ot = SetTextColor(s.dc, RGB(0, 0, 0)), ob = SetBkColor(s.dc, RGB(255, 255, 255));
        RECT f{0, 0, px_x(s, p->width) + 1, px_y(s, p->height) + 1};
        if (grey_brush()) FrameRect(s.dc, &f, grey_brush());
        SetTextColor(s.dc, ot);
        SetBkColor(s.dc, ob);
    }
}

void draw_selection_marks(RenderState& s) {
    // A dotted pen with a hollow brush. OPAQUE mode fills the gaps between dots with the
    // background colour. Pen, brush and mode are restored and the pen is deleted afterwards.
    HPEN pen = CreatePen(PS_DOT, 0, RGB(0, 0, 0));
    HGDIOBJ op = SelectObject(s.dc, pen), ob = SelectObject(s.dc, GetStockObject(NULL_BRUSH));
    int om = SetBkMode(s.dc, OPAQUE);
    for (FORMOBJECT* o = first_obj(s.page); o; o = next_obj(o)) {
        if (!(o->flags1 & FH1_SELECTED)) continue;
        RECT r = px_rect(s, o->rect);
        if (o->type == FT_LINE) {
            // A selected line is marked along the diagonal of its rectangle, from top-left to
            // bottom-right.
            POINT pts[2] = {{r.left, r.top}, {r.right, r.bottom}};
            Polyline(s.dc, pts, 2);
        } else if (o->type == FT_ELLIPSE) {
            Ellipse(s.dc, r.left, r.top, r.right + 1, r.bottom + 1);
        } else {
            Rectangle(s.dc, r.left, r.top, r.right + 1, r.bottom + 1);
        }
    }
    SetBkMode(s.dc, om);
    SelectObject(s.dc, op);
    SelectObject(s.dc, ob);
    DeleteObject(pen);
}


// The objects of the page back to front; a combo whose list is open is
// remembered (its list is drawn last) when asked.
uint16_t object_pass(RenderState& s, bool poll, DATAOBJECT** open_combo) {
    uint16_t r = 0;
    // The pass stops at the first nonzero result, which becomes its result.
    for (FORMOBJECT* o = first_obj(s.page); o && !r; o = next_obj(o)) {
        if (!(s.flags & kind_bit(o->type))) {
            // A kind an update pass leaves alone, drawn whole when it
            // reaches what the pass drew.
            if (reaches_drawn(s, o))
                r = draw_whole(s, o);
            else
                skip_pieces(s, o);
            continue;
        }
        auto* d = o->type == FT_COMBO ? static_cast<DATAOBJECT*>(o) : nullptr;
        // A combo whose state has bits 0x01 and 0x08 set and whose style lacks 0x0001 is drawn
        // with bit 0x20 set for that draw only. It is remembered (the last such combo wins) so
        // that RENDERPAGE can draw its list after all other objects.
        bool later = open_combo && d && (d->state & 0x09) == 0x09 && !(d->combo_style & 0x0001);
        if (later) {
            d->state |= 0x20;
            *open_combo = d;
        }
        r = draw_object(s, o);
        if (later) d->state &= uint8_t(~0x20);
        // When polling, the form's get_info hook is called with code 6 after each object. A
        // nonzero answer stops the pass and becomes the result.
        if (!r && poll && s.form->get_info) r = s.form->get_info(s.form, nullptr, s.flags, nullptr, nullptr, 6);
    }
    return r;
}

uint16_t bar_pass(RenderState& s) {
    uint16_t r = 0;
    // Bars are skipped when printing or when no data-kind flag is set.
    if (s.printing() || !(s.flags & RF_DATAKINDS)) return 0;
    for (SBARRECORD* b = first_bar(s.page); b && !r; b = next_bar(b)) r = draw_bar(s, b, 0);
    return r;
}

}  // namespace

// Kinds from FT_RECTANGLE to FT_TEXTBOX take one bit each, counted from FT_RECTANGLE. Any other
// kind gets 0, so object_pass always treats it as a kind the pass leaves alone.
uint16_t kind_bit(uint16_t type) {
    switch (type) {
        case FT_LIST: return 0x0200;
        case FT_COMBO: return 0x0400;
        default: return type >= FT_RECTANGLE && type <= FT_TEXTBOX ? uint16_t(1u << (type - FT_RECTANGLE)) : 0;
    }
}

// The state's flags and clip are replaced for this call and restored before it returns.
uint16_t repaint_page_area(RenderState& s, const RECT* px, uint16_t flags) {
    uint16_t saved_flags = s.flags;
    FORMRECT saved_clip = s.clip;
    s.flags = flags;
    // Pixels to thousandths of an inch, rounded up, with negatives taken as 0 and the result
    // capped at kMaxCoord. For example, 10 px at 96 ppi gives (10000+95)/96 = 105.
    auto up = [](int v, uint16_t ppi) { return uint16_t(std::min<uint32_t>((uint32_t(std::max(v, 0)) * 1000u + ppi - 1) / ppi, kMaxCoord)); };
    if (px)
        s.clip = {up(px->left, s.ppix), up(px->top, s.ppiy), up(px->right, s.ppix), up(px->bottom, s.ppiy)};
    else
        s.clip = {0, 0, s.page->width, s.page->height};
    // SaveDC and RestoreDC undo the clip intersection afterwards.
    int saved = SaveDC(s.dc);
    IntersectClipRect(s.dc, px_x(s, s.clip.left), px_y(s, s.clip.top), px_x(s, s.clip.right) + 1,
                      px_y(s, s.clip.bottom) + 1);
    // Printing uses no coverage list, so the cursor is null.
    s.cursor() = s.printing() ? nullptr : node_as<COVERPIECE>(s.page->coverage.first);
    paint_background(s);
    uint16_t r1 = object_pass(s, false, nullptr);
    uint16_t r2 = bar_pass(s);
    RestoreDC(s.dc, saved);
    s.flags = saved_flags;
    s.clip = saved_clip;
    // A failure of the object pass takes precedence over one from the bars.
    return r1 ? r1 : r2;
}

}  // namespace qxform

using namespace qxform;

// Only the call that brings starts to 0 frees the brush and strip. A call when starts is already 0
// frees them too.
QX_EXPORT void QXFORMCLEAR() {
    Globals& G = g();
    if (G.starts) --G.starts;
    if (G.starts) return;
    if (G.grey) DeleteObject(G.grey);
    G.grey = nullptr;
    delete G.strip;
    G.strip = nullptr;
    G.strip_due = false;
}

// Only the first start makes the shared objects and rereads the ImagePrint setting; later starts
// only count.
QX_EXPORT uint16_t QXFORMINIT() {
    Globals& G = g();
    if (G.starts == 0) {
        static const uint16_t rows[8] = {0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA, 0x5555, 0xAAAA};
        HBITMAP bm = CreateBitmap(16, 8, 1, 1, rows);
        // The brush keeps its own copy of the pattern, so the bitmap is deleted straight away.
        G.grey = bm ? CreatePatternBrush(bm) : nullptr;
        if (bm) DeleteObject(bm);
        if (!G.grey) {
            // starts is set to 1 so QXFORMCLEAR brings it to 0 and frees everything.
            G.starts = 1;
            QXFORMCLEAR();
            return kNoMemory;
        }
        G.strip_due = true;
        read_image_print();
    }
    ++G.starts;
    return 0;
}

// The strip is remade from the current system colours and bitmaps.
QX_EXPORT uint16_t QXFORMSYSCOLOUR() { return rebuild_strip(); }

QX_EXPORT uint16_t RENDERPAGE(FORMCONTEXT* ctx, HDC dc, PAGERECORD* page, const uint16_t* clip, uint16_t flags,
                              uint32_t host_data) {
    if (!ctx || !dc || !page || !page->form) return kBadParam;
    RenderState s;
    state_init(s, ctx, page, dc, flags, host_data);
    FORMRECORD* f = page->form;
    // Polling between objects is enabled only when the form's get_info hook answers code 5 with 0.
    bool poll = f->get_info && f->get_info(f, nullptr, flags, nullptr, nullptr, 5) == 0;
    SetMapperFlags(dc, 1);
    // clip holds left, top, right and bottom in the context's output coordinates. A right or
    // bottom at or past the page's converted size becomes unbounded, so the margins beyond the
    // page are painted as well.
    if (clip) {
        s.clip.left = start_x(ctx, clip[0]);
        s.clip.top = start_y(ctx, clip[1]);
        s.clip.right = clip[2] >= out_x(ctx, page->width) ? kMaxCoord : end_x(ctx, clip[2]);
        s.clip.bottom = clip[3] >= out_y(ctx, page->height) ? kMaxCoord : end_y(ctx, clip[3]);
    }
    // The coverage list is built for screen drawing only.
    if (!s.printing()) build_coverage(s);
    uint16_t r = 0;
    // Flags of exactly RF_BACKGROUND paint only the background, and the null cursor makes it fill
    // the whole area.
    if (flags == RF_BACKGROUND) {
        s.cursor() = nullptr;
        paint_background(s);
    } else {
        s.cursor() = s.printing() ? nullptr : node_as<COVERPIECE>(page->coverage.first);
        paint_background(s);
        if (!(f->flags & FF_NOOBJECTS)) {
            DATAOBJECT* open = nullptr;
            r = object_pass(s, poll, &open);
            // The deferred combo's list is drawn over every other object, in mode 8 when its state
            // has bit 0x10 and in mode 4 otherwise.
            if (!r && open) draw_list_part(s, open, (open->state & 0x10) ? 8 : 4);
            // The first failure is the result: the bars are drawn all the same.
            uint16_t rb = bar_pass(s);
            if (!r) r = rb;
            // A selection left above kMaxCoord means nothing is selected.
            if (s.design() && page->selection.left <= kMaxCoord) draw_selection_marks(s);
        }
    }
    // The cursor lives in the page record, so it is cleared before returning.
    s.cursor() = nullptr;
    state_done(s);
    return r;
}
