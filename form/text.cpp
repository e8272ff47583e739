// Fonts of a drawing state and the texts of forms: text blocks line by line,
// greyed text, styled lines, data numbers; the font exports and the font
// lists of a device. Texts are OEM and meet GDI in ANSI.
#include <algorithm>
#include <cstring>
#include <string>

#include "qx/export.h"
#include "qx/stockobj.h"
#include "qxplat/charset.h"
#include "qxplat/user.h"
#include "render.h"

using namespace qxplat;

namespace qxform {
namespace {

// Converts a copy of exactly len bytes, embedded NULs included, leaving the OEM source untouched.
std::string ansi(const char* oem, size_t len) {
    std::string a(oem, len);
    if (len) OemToAnsiBuff(a.data(), a.data(), len);
    return a;
}

// The format DGTXT draws with, kept for the call.
unsigned g_grey_format = 0;

// Reaches FLPROC through EnumFonts' data pointer. mode 0 collects distinct face names, mode 1 the
// point sizes of one face; device is copied into each entry, 1 for the given device and 0 for the
// screen.
struct FontEnum {
    LISTHEAD* list;
    uint16_t ppi;
    uint16_t mode;  // 0 faces, 1 sizes
    uint8_t device;
};

// Sizes FLPROC adds for any font without bit 0x01 in its type.
const uint16_t kStandardSizes[16] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// Appends after the list's last node; a failed add gives null and the caller skips the entry.
FONTLISTENTRY* add_entry(LISTHEAD* l, const char* face) {
    LISTNODE* n = nullptr;
    if (LISTADDNODE(l, face, l->last, &n) != LIST_OK) return nullptr;
    return reinterpret_cast<FONTLISTENTRY*>(n);
}

bool has_size(LISTHEAD* l, uint16_t size) {
    for (LISTNODE* n = l->first; n; n = n->next)
        if (reinterpret_cast<FONTLISTENTRY*>(n)->point_size == size) return true;
    return false;
}

}  // namespace

// The height of "M" in the state's font, used as the line height.
int state_line_height(RenderState& s) {
    select_font(s);
    return GetTextExtent(s.dc, "M", 1).cy;
}

// When every attribute matches the cached font, it is only selected again. Otherwise a new font is
// created and selected, and the old one is deleted only after that. If creation fails or the font
// index is unknown, the DC and the cache are left as they were.
void select_font(RenderState& s) {
    FORMFONT* ft = font_at(s.form, s.font_index);
    if (!ft) return;
    StateFont& f = s.font;
    if (f.handle && f.size == s.point_size && f.attr == s.attr && f.pitch_family == ft->pitch_family &&
        f.charset == ft->charset && f.ppi == s.ppiy && std::strcmp(f.face, ft->face) == 0) {
        SelectObject(s.dc, f.handle);
        return;
    }
    LOGFONT lf;
    make_logfont(ft->face, ft->pitch_family, ft->charset, s.point_size, s.attr, s.ppiy, &lf);
    HFONT h = CreateFontIndirect(&lf);
    if (!h) return;
    SelectObject(s.dc, h);
    if (f.handle) DeleteObject(f.handle);
    f.handle = h;
    copy_field(f.face, ft->face);
    f.attr = s.attr, f.pitch_family = ft->pitch_family, f.charset = ft->charset;
    f.size = s.point_size, f.ppi = s.ppiy;
}

// If dither is asked or the system grey text colour is 0, GrayString draws through DGTXT at the
// position DrawText would use. When that fails, or in the other case, DrawText draws in the grey
// colour. A negative len means NUL-terminated.
void draw_grey_text(RenderState& s, const char* text, int len, unsigned format, bool dither, RECT r) {
    COLORREF grey = sys(COLOR_GRAYTEXT);
    if (dither || grey == 0) {
        int n = len < 0 ? int(std::strlen(text)) : len;
        SIZE e = GetTextExtent(s.dc, text, n);
        int x = r.left, y = r.top;
        // GrayString takes a position, not a format, so only DT_VCENTER, DT_CENTER and DT_RIGHT
        // are applied here, and only when the text fits: 60 wide in 100 centres at left + 20.
        if ((format & DT_VCENTER) && e.cy < r.bottom - r.top) y += (r.bottom - r.top - e.cy) / 2;
        if ((format & DT_CENTER) && e.cx < r.right - r.left) x += (r.right - r.left - e.cx) / 2;
        else if ((format & DT_RIGHT) && e.cx < r.right - r.left) x = r.right - e.cx;
        // DGTXT reads its format from this global, which keeps only DT_NOPREFIX.
        g_grey_format = format & DT_NOPREFIX;
        int rop = SetROP2(s.dc, R2_MASKPEN);
        bool ok = GrayString(s.dc, HBRUSH(GetStockObject(BLACK_BRUSH)),
                             reinterpret_cast<GRAYSTRINGPROC>(&DGTXT), reinterpret_cast<intptr_t>(text), n, x, y,
                             e.cx, e.cy);
        SetROP2(s.dc, rop);
        if (ok) return;
    }
    COLORREF old = SetTextColor(s.dc, grey);
    DrawText(s.dc, text, len, &r, format);
    SetTextColor(s.dc, old);
}

// Draws transparently in the pen colour unless TL_KEEPCOLOUR is set. Wrapped or whole text goes to
// DrawText in one call; other text is split by text_lines, one line per row, stopping at the
// rectangle's bottom. Rectangles are inclusive, so right and bottom get 1 added.
void draw_text_block(RenderState& s, const char* text, size_t len, RECT r, uint16_t layout) {
    select_font(s);
    SetBkMode(s.dc, TRANSPARENT);
    if (!(layout & TL_KEEPCOLOUR)) SetTextColor(s.dc, pal(s, s.pen));
    SetTextAlign(s.dc, 0);
    unsigned fmt = (layout & TL_PREFIX) ? 0 : DT_NOPREFIX;
    fmt |= (layout & TL_WRAP) ? DT_WORDBREAK : DT_SINGLELINE;
    int line_h;
    if (layout & (TL_VCENTER | TL_CENTER)) {
        // With centring, each line box spans the whole rectangle, and DrawText centres within it.
        line_h = r.bottom - r.top + 1;
        if (layout & TL_VCENTER) fmt |= DT_VCENTER;
        if (layout & TL_CENTER) fmt |= DT_CENTER;
    } else {
        line_h = GetTextExtent(s.dc, "M", 1).cy;
        // Without layout centring, the state's alignment bits choose centre or right.
        if (s.align & 0x02) fmt |= DT_CENTER;
        else if (s.align & 0x04) fmt |= DT_RIGHT;
    }
    auto one = [&](const std::string& a, RECT lr) {
        if (layout & (TL_GREY | TL_DITHER))
            draw_grey_text(s, a.c_str(), int(a.size()), fmt, layout & TL_DITHER, lr);
        else
            DrawText(s.dc, a.c_str(), int(a.size()), &lr, fmt);
    };
    if (layout & (TL_WRAP | TL_WHOLE)) {
        std::string a = ansi(text, len);
        RECT x{r.left, r.top, r.right + 1, r.bottom + 1};
        one(a, x);
        return;
    }
    // When printing, lines are not clipped to their boxes.
    if (s.printing()) fmt |= DT_NOCLIP;
    // The shadow offset is scaled as thousandths of an inch; 40 at 96 ppi gives 3 pixels.
    int sx = int(uint32_t(shadow_offset()) * s.ppix / 1000u), sy = int(uint32_t(shadow_offset()) * s.ppiy / 1000u);
    int page_r = px_x(s, s.page->width), page_b = px_y(s, s.page->height);
    int top = r.top;
    for (const std::string& line : text_lines(text, len)) {
        if (top >= r.bottom + 1) break;
        RECT lr{r.left, top, r.right + 1, std::min(top + line_h, r.bottom + 1)};
        std::string a = ansi(line.data(), line.size());
        // The shadow is drawn first, dithered and offset down-right, and only when its corner lies
        // within the page.
        if ((s.dmode & DM_SHADOW) && lr.left + sx <= page_r && lr.top + sy <= page_b) {
            RECT sr{lr.left + sx, lr.top + sy, lr.right + sx, lr.bottom + sy};
            draw_grey_text(s, a.c_str(), int(a.size()), fmt, true, sr);
        }
        one(a, lr);
        top += line_h;
    }
}

// Each STYLEDLINE takes one row of cm.height pixels, and rows are drawn while they fit. Line flags
// 0x10, 0x20 and 0x40 set attribute bits 0x04, 0x01 and 0x02 over the base with its low three bits
// cleared. The state's attribute is restored at the end.
void draw_styled_lines(RenderState& s, const void* value, RECT r) {
    auto* st = static_cast<const STYLEDTEXT*>(value);
    if (!st) return;
    SetBkMode(s.dc, TRANSPARENT);
    SetTextColor(s.dc, pal(s, s.pen));
    SetTextAlign(s.dc, 0);
    select_font(s);
    CHARMETRICS cm{};
    GETCHARINFO(s.dc, nullptr, &cm);
    int h = std::max<int>(cm.height, 1);
    const STYLEDINDENT* indent = st->indents;
    uint8_t base = s.attr;
    int top = r.top;
    for (const STYLEDLINE* l = st->first; l && top + h < r.bottom + 1; l = l->next, top += h) {
        // A line flagged 0x08, other than the first, moves to the next indent entry; the last
        // entry stays in force.
        if ((l->flags & 0x08) && l != st->first && indent && indent->next) indent = indent->next;
        uint8_t attr = uint8_t(base & ~0x07);
        if (l->flags & 0x10) attr |= 0x04;
        if (l->flags & 0x20) attr |= 0x01;
        if (l->flags & 0x40) attr |= 0x02;
        s.attr = attr;
        select_font(s);
        // The indent counts blanks, measured by the width of a space in the line's font.
        int x = r.left + (indent ? indent->blanks * GetTextExtent(s.dc, " ", 1).cx : 0);
        const char* t = l->text;
        size_t n = std::strlen(t);
        size_t start = 0;
        // The loop runs to n so the final run is drawn too. In "a\1b", "a" is drawn, bit 0x04
        // toggles, then "b" is drawn to its right.
        for (size_t i = 0; i <= n; ++i) {
            bool code = i < n && t[i] >= 1 && t[i] <= 3;
            if (i < n && !code) continue;
            if (i > start) {
                std::string a = ansi(t + start, i - start);
                RECT lr{x, top, r.right + 1, top + h};
                DrawText(s.dc, a.c_str(), int(a.size()), &lr, DT_NOPREFIX | DT_SINGLELINE);
                x += GetTextExtent(s.dc, a.c_str(), int(a.size())).cx;
            }
            start = i + 1;
            if (code) {
                s.attr ^= t[i] == 1 ? 0x04 : t[i] == 2 ? 0x01 : 0x02;
                select_font(s);
            }
        }
    }
    s.attr = base;
}

// A white box with the number in black, vertically centred at the left of the inclusive rectangle.
void draw_data_number(RenderState& s, uint16_t number, RECT r) {
    select_font(s);
    SetBkMode(s.dc, TRANSPARENT);
    SetTextColor(s.dc, RGB(0, 0, 0));
    SetTextAlign(s.dc, 0);
    RECT x{r.left, r.top, r.right + 1, r.bottom + 1};
    fill_solid(s.dc, x, RGB(255, 255, 255));
    std::string t = std::to_string(number);
    DrawText(s.dc, t.c_str(), int(t.size()), &x, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

}  // namespace qxform

using namespace qxform;

// Called by GrayString: whitens a large area with no outline, then draws the text at the origin in
// the format draw_grey_text stored. Returns true.
QX_EXPORT bool DGTXT(HDC dc, intptr_t text, int count) {
    HGDIOBJ ob = SelectObject(dc, GetStockObject(WHITE_BRUSH)), op = SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, 0, 0, 32000, 32000);
    SelectObject(dc, ob);
    SelectObject(dc, op);
    RECT r{0, 0, 32000, 32000};
    DrawText(dc, reinterpret_cast<const char*>(text), count, &r, DT_SINGLELINE | g_grey_format);
    return true;
}

// Fills lf from the context's face, size, text attributes and vertical ppi.
QX_EXPORT uint16_t SETLFSTRUCT(const FORMCONTEXT* ctx, LOGFONT* lf) {
    if (!ctx || !lf) return kBadParam;
    make_logfont(ctx->font.face, ctx->font.pitch_family, ctx->font.charset, ctx->point_size, ctx->text_attr,
                 ctx->ppi_y, lf);
    return 0;
}

// A context without a face name gives null; otherwise the caller owns the created font.
QX_EXPORT HFONT CREATEFORMFONT(const FORMCONTEXT* ctx) {
    if (!ctx || !ctx->font.face[0]) return nullptr;
    LOGFONT lf;
    SETLFSTRUCT(ctx, &lf);
    return CreateFontIndirect(&lf);
}

// Mode 0 adds a face once, compared without case, and continues. In mode 1 a raster font adds its
// real size once: height 16, internal leading 3 at 96 ppi gives (13*72+48)/96 = 10. Any other font
// adds every standard size, and returning 0 stops enumeration.
QX_EXPORT int FLPROC(const LOGFONT* lf, const TEXTMETRIC* tm, int type, void* data) {
    auto* e = static_cast<FontEnum*>(data);
    if (e->mode == 0) {
        for (LISTNODE* n = e->list->first; n; n = n->next)
            if (strcasecmp(reinterpret_cast<FONTLISTENTRY*>(n)->face, lf->lfFaceName) == 0) return 1;
        if (FONTLISTENTRY* x = add_entry(e->list, lf->lfFaceName)) {
            x->pitch_family = lf->lfPitchAndFamily;
            x->charset = lf->lfCharSet;
            x->device = e->device;
            x->truetype = (type & 0x04) ? 1 : 0;
        }
        return 1;
    }
    auto add = [&](uint16_t size) {
        if (FONTLISTENTRY* x = add_entry(e->list, lf->lfFaceName)) {
            x->pitch_family = lf->lfPitchAndFamily;
            x->charset = lf->lfCharSet;
            x->point_size = size;
            x->device = e->device;
            x->truetype = (type & 0x04) ? 1 : 0;
        }
    };
    if (type & 0x01) {
        uint16_t ppi = e->ppi ? e->ppi : 96;
        auto size = uint16_t(((tm->tmHeight - tm->tmInternalLeading) * 72 + ppi / 2) / ppi);
        if (!has_size(e->list, size)) add(size);
        return 1;
    }
    for (uint16_t size : kStandardSizes) add(size);
    return 0;
}

// Creates the list on first use. With a face given, its sizes come from the device when the face
// is a device face, otherwise from the screen. Without one, device faces come first, then screen
// faces, with duplicate names skipped.
QX_EXPORT uint16_t GETFONTLIST(HDC dc, LISTHEAD** list, SUBHEAP pool, const FONTLISTENTRY* face) {
    if (!list) return kBadParam;
    if (!*list && LISTCREATE(list, sizeof(FONTLISTENTRY), LIST_KEYED | LIST_ZEROFILL, pool) != LIST_OK)
        return kNoMemory;
    bool sizes = face && face->face[0];
    const char* name = sizes ? face->face : nullptr;
    FontEnum e{*list, 0, uint16_t(sizes ? 1 : 0), 1};
    if (dc && (!sizes || face->device)) {
        SetMapperFlags(dc, 1);
        e.ppi = uint16_t(GetDeviceCaps(dc, LOGPIXELSY));
        EnumFonts(dc, name, &FLPROC, &e);
        if (sizes) return 0;
    }
    HWND desk = GetDesktopWindow();
    HDC screen = GetDC(desk);
    if (screen) {
        e.device = 0;
        e.ppi = uint16_t(GetDeviceCaps(screen, LOGPIXELSY));
        EnumFonts(screen, name, &FLPROC, &e);
        ReleaseDC(desk, screen);
    }
    return 0;
}

// Measures the wrapped text in the object's font and width. The result keeps the object's left,
// top and right, takes its bottom from the measured text, and is converted by RECTTOUNIT. A zero
// count or any null argument gives kBadParam.
QX_EXPORT uint16_t GETOBJECTTEXTRECT(FORMCONTEXT* ctx, PAGERECORD* page, FORMOBJECT* o, HDC dc, const char* text,
                                     uint16_t count, FORMRECT* out) {
    if (!ctx || !page || !o || !dc || !text || !count || !out) return kBadParam;
    RenderState s;
    state_init(s, ctx, page, dc, 0, 0);
    load_attrs(s, o);
    SetMapperFlags(dc, 1);
    select_font(s);
    RECT r = px_rect(s, o->rect);
    std::string a = ansi(text, count);
    SetTextAlign(dc, 0);
    // DT_CALCRECT changes only calc.bottom here, which becomes the measured text's end.
    RECT calc{r.left, r.top, r.right + 1, r.bottom};
    DrawText(dc, a.c_str(), int(a.size()), &calc, DT_NOPREFIX | DT_CALCRECT | DT_WORDBREAK);
    FORMRECT u{px_start(s.ppix, r.left), px_start(s.ppiy, r.top), o->rect.right, px_end(s.ppiy, calc.bottom)};
    uint16_t rc = RECTTOUNIT(ctx, &u, out);
    state_done(s);
    return rc;
}
