// List boxes and combo boxes on screen: their areas, row layout, rows with
// columns, heading row, scroll bar, the combo text field and drop-down
// button, and the wipe of a closing drop-down.
#include <algorithm>
#include <cstring>
#include <string>

#include "qxplat/charset.h"
#include "qxplat/user.h"
#include "render.h"

using namespace qxplat;

namespace qxform {
namespace {

// Text drawn in every column of sample rows when the object has no source-field chain.
const char kSample[] = "aAbByYzZ1290";

// ROW_HEADING rows use the button text colour, skip the background fill and ignore column
// alignment bits.
enum : uint8_t { ROW_SELECTED = 0x01, ROW_CURRENT = 0x02, ROW_DISABLED = 0x08, ROW_HEADING = 0x80 };

// The OEM-to-ANSI conversion is done in place on a copy, so the caller's text is never changed.
// Empty text is returned as is.
std::string ansi(const char* t) {
    std::string a(t);
    if (!a.empty()) OemToAnsiBuff(a.data(), a.data(), a.size());
    return a;
}

// list_layout tests this same bit 0x0004 directly when it reserves a row for the heading.
bool has_heading(const LISTEXT* x) { return x->flags & 0x0004; }

}  // namespace

// All rectangles are inclusive pixel rectangles at the render state's resolution. f1, f2 and f8
// are the frame widths of 1, 2 and 8 units.
ListAreas list_areas(const RenderState& s, DATAOBJECT* o, LISTEXT* x) {
    ListAreas a{};
    a.f1 = width_px(s, 1), a.f2 = width_px(s, 2), a.f8 = width_px(s, 8);
    // Rows are measured at the screen's resolution and scaled.
    int rs = std::max(1, to_px(screen_ppi_y(), x->row_height));
    // Row height is converted at screen resolution first and then scaled, so a row keeps its
    // proportions on other devices. Example: rs of 16 at 96 ppi, rendered at 600 ppi, gives R =
    // 16*600/96 = 100.
    a.R = std::max(1, int(int64_t(rs) * s.ppiy / screen_ppi_y()));
    a.obj = px_rect(s, o->rect);
    a.list = a.obj;
    int aw = to_px(s.ppix, arrow_width_units());
    if (o->type == FT_COMBO) {
        // The text area is one row plus two f2 insets, capped at the object's height. Without
        // combo style bit 0x0001 it gets an arrow-wide button on the right and overlaps it by f1;
        // style bit 0x0002 narrows the text area by f8 more.
        int th = std::min(a.R + 2 * a.f2, a.obj.bottom - a.obj.top + 1);
        a.text = {a.obj.left, a.obj.top, a.obj.right, a.obj.top + th - 1};
        if (!(o->combo_style & 0x0001)) {
            a.button = {a.obj.right - aw + 1, a.obj.top, a.obj.right, a.text.bottom};
            a.text.right = a.button.left + a.f1 - 1;
            if (o->combo_style & 0x0002) a.text.right -= a.f8;
        }
        // The drop-down list starts f1 above the text area's bottom so the two frames share a
        // line. Style bits 0x0003 indent it by f8.
        a.list.top = a.text.bottom - a.f1;
        if (o->combo_style & 0x0003) a.list.left += a.f8;
    }
    // Example: f1 of 1, R of 16, a heading and 5 visible rows give h = 2 + 6*16 = 98. With no rows
    // and no heading, h equals 2*f1 and the list keeps the object's bottom.
    int h = 2 * a.f1 + ((has_heading(x) ? 1 : 0) + x->visible_rows) * a.R;
    if (h > 2 * a.f1) a.list.bottom = a.list.top + h - 1;
    a.items = {a.list.left + a.f1, a.list.top + a.f1, a.list.right - a.f1, a.list.bottom - a.f1};
    if (has_heading(x)) a.items.top += a.R;
    // A bar appears only when there are more items than visible rows. The items area then gives up
    // the arrow width less one frame.
    a.bar = x->item_count > x->visible_rows;
    if (a.bar) a.items.right -= aw - a.f1;
    return a;
}

bool list_bar(const RenderState& s, DATAOBJECT* o, LISTEXT* x, const ListAreas& a, ListBar* out) {
    // There is no bar when the list fits, or when a combo's state bit 0x08 is clear. That is the
    // bit combo_toggle flips, and under which draw_combo draws the list.
    if (!a.bar || (o->type == FT_COMBO && !(o->state & 0x08))) return false;
    int w = to_px(s.ppix, arrow_width_units()), ah = to_px(s.ppiy, arrow_height_units());
    ListBar& b = *out;
    b.bar = {a.list.right - w + 1, a.items.top - a.f1, a.list.right, a.list.bottom};
    int h = b.bar.bottom - b.bar.top + 1;
    // The thumb needs room for three arrow heights plus 2. Arrows shrink to half the bar when it
    // is shorter than two arrows, and to 1 when the bar is 3 px or less. Example: ah 16 with h 20
    // gives arrows of 10 and no thumb.
    bool thumb = h >= 3 * ah + 2;
    if (h < 2 * ah + 1) ah = h <= 3 ? 1 : h / 2;
    b.arrow = ah;
    b.shaft = {b.bar.left, b.bar.top + ah - 1, b.bar.right, b.bar.bottom - ah + 1};
    // The shaft overlaps each arrow by one pixel, and the thumb travels the shaft height less its
    // own height.
    b.travel = (b.shaft.bottom - b.shaft.top + 1) - ah;
    b.thumb = -1;
    if (thumb) {
        // The thumb moves in proportion to top_index over the items that cannot be shown, with a
        // span of at least 1. Example: travel 50, 30 items and 10 rows, with top_index 10, gives
        // 50*10/20 = 25.
        int span = std::max(1, int(x->item_count) - int(x->visible_rows));
        b.thumb = b.shaft.top + int(int64_t(b.travel) * o->top_index / span);
    }
    return true;
}

RECT combo_field(const ListAreas& a) {
    const RECT& t = a.text;
    // The field is inset by f2. Right and bottom are exclusive, as ExtTextOut and DrawFocusRect
    // expect.
    return {t.left + a.f2, t.top + a.f2, t.right - a.f2 + 1, t.bottom - a.f2 + 1};
}

namespace {

// System mode uses system colours. Otherwise a selected row swaps pen and paper, and a disabled
// row draws the pen on a grey-text background. Paper is white when DM_PAPER is clear.
void row_colours(const RenderState& s, DATAOBJECT* o, uint8_t flags, COLORREF* text, COLORREF* back) {
    bool sel = flags & ROW_SELECTED, dis = flags & ROW_DISABLED;
    if (o->dmode & DM_SYSTEM) {
        *text = sel ? sys(COLOR_HIGHLIGHTTEXT) : dis ? sys(COLOR_GRAYTEXT) : sys(COLOR_WINDOWTEXT);
        *back = sel ? sys(COLOR_HIGHLIGHT) : sys(COLOR_WINDOW);
        return;
    }
    COLORREF paper = (o->dmode & DM_PAPER) ? pal(s, o->paper) : RGB(255, 255, 255);
    if (sel) *text = paper, *back = pal(s, o->pen);
    else if (dis) *text = pal(s, o->pen), *back = sys(COLOR_GRAYTEXT);
    else *text = pal(s, o->pen), *back = paper;
}

// One row: texts by column (a chain of nodes, or one text for every column).
void draw_row(RenderState& s, DATAOBJECT* o, LISTEXT* x, LISTNODE* chain, const char* each, RECT r, uint8_t flags,
              const ListAreas& a) {
    COLORREF text, back;
    if (flags & ROW_HEADING) {
        text = sys(COLOR_BTNTEXT);
        back = 0;
    } else {
        row_colours(s, o, flags, &text, &back);
        fill_solid(s.dc, {r.left, r.top, r.right + 1, r.bottom + 1}, back);
    }
    select_font(s);
    SetBkMode(s.dc, TRANSPARENT);
    SetTextColor(s.dc, text);
    int x0 = r.left;
    LISTNODE* c = chain;
    // The low 13 bits of a column word give a width in thousandths of ppix pixels; for example,
    // 1500 at 96 ppi is 144 px. A zero-width column is skipped, but the chain still advances, so
    // its text is dropped. Drawing stops once the columns pass the row's right edge.
    for (uint16_t i = 0; i < x->columns && x0 <= r.right; ++i, c = c ? c->next : nullptr) {
        uint16_t w = x->col_words[i];
        if (!(w & 0x1FFF)) continue;
        int cw = int(uint32_t(s.ppix) * (w & 0x1FFF) / 1000u);
        RECT cr{x0, r.top, std::min(x0 + cw, r.right + 1), r.bottom + 1};
        const char* t = each ? each : c ? list_node_key(c) : "";
        if (*t) {
            unsigned fmt = DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;
            // Bit 0x8000 centres the text and bit 0x4000 right-aligns it. Heading rows ignore
            // both.
            if (!(flags & ROW_HEADING)) fmt |= (w & 0x8000) ? DT_CENTER : (w & 0x4000) ? DT_RIGHT : 0;
            std::string an = ansi(t);
            DrawText(s.dc, an.c_str(), int(an.size()), &cr, fmt);
        }
        x0 += cw;
    }
    if (flags & ROW_CURRENT) {
        // The text and background colours are set to black and white for the focus rectangle and
        // restored afterwards.
        COLORREF ot = SetTextColor(s.dc, RGB(0, 0, 0)), ob = SetBkColor(s.dc, RGB(255, 255, 255));
        RECT f{r.left, r.top, r.right + 1, r.bottom + 1};
        DrawFocusRect(s.dc, &f);
        SetTextColor(s.dc, ot);
        SetBkColor(s.dc, ob);
    }
    (void)a;
}

void draw_rows(RenderState& s, DATAOBJECT* o, LISTEXT* x, const ListAreas& a, uint16_t first, uint16_t count) {
    if (o->type == FT_COMBO && !(o->state & 0x08)) return;
    uint16_t top = o->top_index;
    // first and count are 1-based item numbers, clamped to the rows on view. Example: top_index 4,
    // 5 visible rows, first 1, count 20 gives items 5 to 9 in slots 0 to 4.
    uint16_t last = uint16_t(std::min<uint32_t>(uint32_t(first) + count - 1, uint32_t(top) + x->visible_rows));
    first = std::max<uint16_t>(first, uint16_t(top + 1));
    // Sample rows (state bit 0x10, set by draw_list_part) fill every visible slot. The exception
    // is a list that has items and flag 0x2000, which draws its real rows.
    bool sample = (o->state & 0x10) && !(x->item_count && (x->flags & 0x2000));
    for (uint16_t i = first; i <= last; ++i) {
        int k = i - top - 1;
        RECT r{a.items.left, a.items.top + k * a.R, a.items.right, a.items.top + (k + 1) * a.R - 1};
        if (sample) {
            if (x->src_fields && x->src_fields->first)
                draw_row(s, o, x, x->src_fields->first, nullptr, r, (o->dmode & DM_DISABLED) ? ROW_DISABLED : 0, a);
            else
                draw_row(s, o, x, nullptr, kSample, r, (o->dmode & DM_DISABLED) ? ROW_DISABLED : 0, a);
            continue;
        }
        // Real rows stop after the last item, leaving lower slots untouched.
        if (i > x->item_count) break;
        uint8_t flags = 0;
        if (item_selected(o, x, i) && !(o->dmode & DM_DISABLED)) flags |= ROW_SELECTED;
        // A combo shows the focus on its current row only with combo style bit 0x0004.
        if (o->current == i && !(o->type == FT_COMBO && !(o->combo_style & 0x0004))) flags |= ROW_CURRENT;
        if (o->dmode & DM_DISABLED) flags |= ROW_DISABLED;
        draw_row(s, o, x, item_node(x, i, 0), nullptr, r, flags, a);
    }
}

// Each edge is drawn as a strip w pixels wide inside the inclusive rectangle r.
void framed(HDC dc, const RECT& r, int w, COLORREF c) {
    fill_solid(dc, {r.left, r.top, r.right + 1, r.top + w}, c);
    fill_solid(dc, {r.left, r.bottom + 1 - w, r.right + 1, r.bottom + 1}, c);
    fill_solid(dc, {r.left, r.top, r.left + w, r.bottom + 1}, c);
    fill_solid(dc, {r.right + 1 - w, r.top, r.right + 1, r.bottom + 1}, c);
}

void draw_scroll(RenderState& s, DATAOBJECT* o, LISTEXT* x, const ListAreas& a) {
    ListBar lb;
    if (!list_bar(s, o, x, a, &lb)) return;
    const RECT& bar = lb.bar;
    const RECT& shaft = lb.shaft;
    int w = bar.right - bar.left + 1, ah = lb.arrow;
    // The high nibble of pressed becomes 0x1000 (top arrow), 0x2000 (bottom arrow), 0x3000 (shaft
    // above the thumb) or 0x4000 (shaft below the thumb). The matching part is drawn pressed or
    // inverted.
    auto pressed = uint16_t((o->pressed & 0xF0) << 8);
    bool changed_only = s.flags & RF_CHANGED;
    fill_solid(s.dc, {shaft.left, shaft.top, shaft.right + 1, shaft.bottom + 1}, sys(COLOR_SCROLLBAR));
    framed(s.dc, shaft, 1, sys(COLOR_WINDOWFRAME));
    if (lb.thumb >= 0) {
        int t = lb.thumb;
        RECT th{bar.left, t, bar.right, t + ah - 1};
        RECT above{shaft.left + 1, shaft.top + 1, shaft.right, t}, below{shaft.left + 1, t + ah, shaft.right, shaft.bottom};
        if (pressed == 0x3000) InvertRect(s.dc, &above);
        if (pressed == 0x4000) InvertRect(s.dc, &below);
        draw_strip_image(s.dc, 6, th.left, th.top, th.right - th.left + 1, ah);
        framed(s.dc, th, a.f1, sys(COLOR_WINDOWFRAME));
    }
    // A changed-only redraw repaints the shaft and thumb but leaves the arrows as they are.
    if (!changed_only) {
        draw_strip_image(s.dc, pressed == 0x1000 ? 1 : 0, bar.left, bar.top, w, ah);
        framed(s.dc, {bar.left, bar.top, bar.right, bar.top + ah - 1}, 1, sys(COLOR_WINDOWFRAME));
        draw_strip_image(s.dc, pressed == 0x2000 ? 4 : 3, bar.left, bar.bottom - ah + 1, w, ah);
        framed(s.dc, {bar.left, bar.bottom - ah + 1, bar.right, bar.bottom}, 1, sys(COLOR_WINDOWFRAME));
    }
}

void draw_heading(RenderState& s, DATAOBJECT* o, LISTEXT* x, const ListAreas& a) {
    if (!has_heading(x)) return;
    // The heading spans one row plus a frame at the top of the list, and it is skipped entirely on
    // changed-only redraws.
    RECT h{a.list.left, a.list.top, a.list.right, a.list.top + a.R + a.f1 - 1};
    if (s.flags & RF_CHANGED) return;
    fill_solid(s.dc, {h.left, h.top, h.right + 1, h.bottom + 1}, sys(COLOR_BTNFACE));
    framed(s.dc, h, a.f1, (o->dmode & DM_SYSTEM) ? sys(COLOR_WINDOWFRAME) : pal(s, o->outline));
    if (x->headings && x->headings->first)
        draw_row(s, o, x, x->headings->first, nullptr, {h.left + a.f1, h.top + a.f1, h.right - a.f1, h.bottom}, ROW_HEADING, a);
}

COLORREF background(const RenderState& s, DATAOBJECT* o) {
    if (o->dmode & DM_SYSTEM) return sys(COLOR_WINDOW);
    return (o->dmode & DM_PAPER) ? pal(s, o->paper) : RGB(255, 255, 255);
}

// The field's text in sample, data-number and drop-down list modes.
void draw_field_text(RenderState& s, DATAOBJECT* o, LISTEXT* x, const RECT& in, uint16_t mode) {
    std::string text;
    // Sample mode shows "field, file". Example: field NAME with file CUST shows "NAME, CUST".
    if (mode & 0x08) {
        if (o->field_name) text = o->field_name;
        if (o->file_name && *o->file_name) text = text + ", " + o->file_name;
    } else if (o->combo_style & 0x0004) {
        uint16_t sel = o->selection;
        if (sel && sel <= x->item_count) {
            text = list_node_key(item_node(x, sel, first_visible_column(x)));
            uint8_t flags = 0;
            bool focus = (o->state & 0x02) && !(o->state & 0x08);
            if (o->dmode & DM_DISABLED) flags = ROW_DISABLED;
            else if (focus && o->current == sel) flags = ROW_SELECTED | ROW_CURRENT;
            COLORREF tc, bc;
            row_colours(s, o, flags, &tc, &bc);
            SetTextColor(s.dc, tc);
            SetBkColor(s.dc, bc);
            std::string an = ansi(text.c_str());
            ExtTextOut(s.dc, in.left, in.top, ETO_OPAQUE | ETO_CLIPPED, &in, an.c_str(), int(an.size()), nullptr);
            if (flags & ROW_CURRENT) DrawFocusRect(s.dc, &in);
            return;
        }
    }
    // Any other case draws empty text opaquely, which clears the field.
    std::string an = ansi(text.c_str());
    ExtTextOut(s.dc, in.left, in.top, ETO_OPAQUE | ETO_CLIPPED, &in, an.c_str(), int(an.size()), nullptr);
}

void draw_combo_text(RenderState& s, DATAOBJECT* o, LISTEXT* x, const ListAreas& a, uint16_t mode) {
    const RECT& t = a.text;
    // The frame and fill are skipped on changed-only redraws; the field text is always redrawn.
    if (!(s.flags & RF_CHANGED)) {
        framed(s.dc, t, a.f1, (o->dmode & DM_SYSTEM) ? sys(COLOR_WINDOWFRAME) : pal(s, o->outline));
        RECT in{t.left + a.f1, t.top + a.f1, t.right - a.f1 + 1, t.bottom - a.f1 + 1};
        fill_solid(s.dc, in, background(s, o));
    }
    RECT in = combo_field(a);
    bool caret = o->state & 0x04;
    // While state bit 0x04 is set, the caret is hidden for the drawing and shown again afterwards.
    if (caret) HideCaret(nullptr);
    select_font(s);
    SetBkMode(s.dc, OPAQUE);
    SetTextColor(s.dc, pal(s, o->pen));
    SetBkColor(s.dc, background(s, o));
    if (mode & 0x40) {
        draw_data_number(s, o->data_number, {in.left, in.top, in.right - 1, in.bottom - 1});
    } else if ((mode & 0x04) && !(o->combo_style & 0x0004)) {
        draw_edit_text(s, o, in);
    } else {
        draw_field_text(s, o, x, in, mode);
    }
    if (caret) ShowCaret(nullptr);
}

void draw_combo_button(RenderState& s, DATAOBJECT* o, const ListAreas& a) {
    const RECT& b = a.button;
    fill_solid(s.dc, {b.left, b.top, b.right + 1, b.bottom + 1}, sys(COLOR_BTNFACE));
    uint16_t d = s.dmode;
    // The bevel is drawn raised by forcing the draw mode, which is restored right after.
    s.dmode = uint16_t((d | DM_RAISED) & ~DM_SUNKEN);
    draw_bevel(s, b, Shape::Rect, a.f2);
    s.dmode = d;
    framed(s.dc, b, a.f1, pal(s, o->outline));
    HBITMAP bm = LoadBitmap(0, OBM_COMBO);
    if (!bm) return;
    BITMAP info{};
    GetObject(bm, sizeof info, &info);
    // The system combo-arrow bitmap is scaled from screen to render resolution and centred in the
    // button. SRCAND combines it with the button face; the bitmap and memory DC are released
    // before return.
    int w = info.bmWidth * s.ppix / screen_ppi_x(), h = info.bmHeight * s.ppiy / screen_ppi_y();
    HDC mem = CreateCompatibleDC(s.dc);
    HGDIOBJ old = SelectObject(mem, bm);
    COLORREF ot = SetTextColor(s.dc, sys(COLOR_BTNTEXT));
    StretchBlt(s.dc, (b.left + b.right + 1 - w) / 2, (b.top + b.bottom + 1 - h) / 2, w, h, mem, 0, 0, info.bmWidth,
               info.bmHeight, SRCAND);
    SetTextColor(s.dc, ot);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bm);
}

// Selects items from the host's value when the object is not running.
void take_host_value(DATAOBJECT* o, const HostValue& v) {
    // Nothing is taken when v.flags has 0x0200, when the value is null, or while state bit 0x01 is
    // set.
    if ((v.flags & 0x0200) || !v.value || (o->state & 0x01)) return;
    LISTEXT* x = ext_of(o);
    if (!x) return;
    if (x->flags & 0x0002) clear_selection(o);
    // With flag 0x0400 the value is a chain whose ownership passes here, and it is freed after
    // use. Only its first entry is selected unless the list allows several, which is x->flags bit
    // 0x0002.
    if (v.flags & 0x0400) {
        auto* chain = static_cast<LISTHEAD*>(v.value);
        for (LISTNODE* n = chain->first; n; n = n->next) {
            select_item(o, 0, list_node_key(n));
            if (!(x->flags & 0x0002)) break;
        }
        LISTFREE(chain);
    } else if (v.flags & 0x0081) {
        select_item(o, 0, static_cast<const char*>(v.value));
    }
}

// Data-number mode takes precedence over sample mode, and everything else falls back to mode 0x04.
uint16_t mode_of(const HostValue& v) { return (v.flags & 0x0040) ? 0x40 : (v.flags & 0x0008) ? 0x08 : 0x04; }

}  // namespace

void list_layout(const FORMCONTEXT*, DATAOBJECT* o) {
    LISTEXT* x = ext_of(o);
    if (!x) return;
    uint16_t ppi = screen_ppi_y();
    int em = em_height(form_of(o), o->font, o->point_size, o->attr, ppi);
    int R = std::max(1, em);
    // The row height is stored rounded up to thousandths of the screen ppi. Example: R of 16 at 96
    // ppi gives (16000+95)/96 = 167, and list_areas converts that back to 16.
    x->row_height = uint16_t((uint32_t(R) * 1000u + ppi - 1) / ppi);
    // Frame widths of 10 and 20 thousandths are rounded to the nearest pixel. At 96 ppi, f1 is 1
    // and f2 is 2.
    int f1 = int((10u * screen_ppi_x() + 500u) / 1000u), f2 = int((20u * screen_ppi_x() + 500u) / 1000u);
    int h = to_px(ppi, o->rect.bottom) - to_px(ppi, o->rect.top) + 1;
    // The combo text area, the heading row and two frames are taken off first. The combo area is
    // one row plus two f2 insets, less the shared f1 line. Example: a 100 px list with f1 of 1 and
    // R of 16 shows 98/16 = 6 rows.
    if (o->type == FT_COMBO) h -= R + 2 * f2 - f1;
    if (x->flags & 0x0004) h -= R;
    h -= 2 * f1;
    x->visible_rows = h > 0 ? uint16_t(h / R) : 0;
    // A single column takes the object's width, capped at 8000, and keeps its top three flag bits.
    if (x->columns == 1 && x->col_words)
        x->col_words[0] = uint16_t((x->col_words[0] & 0xE000) | std::min<uint32_t>(uint32_t(o->rect.right - o->rect.left) + 1, 8000));
}

bool list_hit_px(const ListAreas& a, DATAOBJECT* o, POINT p) {
    auto in = [&](const RECT& r) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; };
    // A combo's list counts for hits only while state bit 0x08 is set, and its button only when
    // combo style bit 0x0001 is clear.
    if (o->type == FT_LIST) return in(a.list);
    if (in(a.text) || (!(o->combo_style & 0x0001) && in(a.button))) return true;
    return (o->state & 0x08) && in(a.list);
}

bool list_hit_area(const FORMCONTEXT* ctx, DATAOBJECT* o, uint16_t x, uint16_t y) {
    LISTEXT* e = ext_of(o);
    // Without an extension or a context, the point is treated as a hit.
    if (!e || !ctx) return true;
    RenderState s;
    s.ppix = ctx->ppi_x, s.ppiy = ctx->ppi_y;
    return list_hit_px(list_areas(s, o, e), o, {to_px(ctx->ppi_x, x), to_px(ctx->ppi_y, y)});
}

void draw_list_part(RenderState& s, DATAOBJECT* o, uint16_t mode) {
    LISTEXT* x = ext_of(o);
    if (!x) return;
    load_attrs(s, o);
    // The sample bit must be set before the rows are drawn, because draw_rows reads it.
    if (mode & 0x08) o->state |= 0x10;
    else o->state &= uint8_t(~0x10);
    ListAreas a = list_areas(s, o, x);
    draw_scroll(s, o, x, a);
    draw_heading(s, o, x, a);
    if (!(s.flags & RF_CHANGED)) {
        HPEN pen = CreatePen(PS_INSIDEFRAME, a.f1, (o->dmode & DM_SYSTEM) ? sys(COLOR_WINDOWFRAME) : pal(s, o->outline));
        HGDIOBJ op = SelectObject(s.dc, pen), ob = SelectObject(s.dc, GetStockObject(NULL_BRUSH));
        Rectangle(s.dc, a.list.left, a.list.top, a.list.right + 1, a.list.bottom + 1);
        SelectObject(s.dc, op);
        SelectObject(s.dc, ob);
        DeleteObject(pen);
        if (o->type == FT_COMBO && (mode & 0x40))
            fill_solid(s.dc, {a.list.left + a.f1, a.list.top + a.f1, a.list.right - a.f1 + 1, a.list.bottom - a.f1 + 1},
                       background(s, o));
    }
    // Rows are drawn only in modes 0x04 and 0x08. In mode 0x40 a list shows its data number
    // instead, and a combo gets only the interior fill above.
    if (mode & 0x0C)
        draw_rows(s, o, x, a, uint16_t(o->top_index + 1), x->visible_rows);
    else if ((mode & 0x40) && o->type == FT_LIST)
        draw_data_number(s, o->data_number, a.items);
}

uint16_t draw_list(RenderState& s, DATAOBJECT* o, const HostValue& v) {
    take_host_value(o, v);
    draw_list_part(s, o, mode_of(v));
    return 0;
}

uint16_t draw_combo(RenderState& s, DATAOBJECT* o, const HostValue& v) {
    LISTEXT* x = ext_of(o);
    if (!x) return 0;
    // Only single string values are selected here, under the same skip rules as take_host_value;
    // chains are not handled.
    if (!(v.flags & 0x0200) && !(o->state & 0x01) && (v.flags & 0x0081) && v.value)
        select_item(o, 0, static_cast<const char*>(v.value));
    uint16_t mode = mode_of(v);
    if (mode & 0x08) o->state |= 0x10;
    else o->state &= uint8_t(~0x10);
    ListAreas a = list_areas(s, o, x);
    draw_combo_text(s, o, x, a, mode);
    if (!(o->combo_style & 0x0001) && !(s.flags & RF_CHANGED)) draw_combo_button(s, o, a);
    // The list part is drawn only while the combo is open, bit 0x20 is clear and at least one row
    // fits.
    if ((o->state & 0x08) && !(o->state & 0x20) && x->visible_rows) draw_list_part(s, o, mode);
    return 0;
}

void draw_list_rows(RenderState& s, DATAOBJECT* o, uint16_t first, uint16_t count) {
    LISTEXT* x = ext_of(o);
    // Row numbers are 1-based, so first 0 draws nothing.
    if (!x || !first) return;
    load_attrs(s, o);
    draw_rows(s, o, x, list_areas(s, o, x), first, count);
}

void draw_list_scroll(RenderState& s, DATAOBJECT* o) {
    LISTEXT* x = ext_of(o);
    if (!x) return;
    load_attrs(s, o);
    draw_scroll(s, o, x, list_areas(s, o, x));
}

void draw_list_view(RenderState& s, DATAOBJECT* o) {
    LISTEXT* x = ext_of(o);
    if (!x) return;
    load_attrs(s, o);
    ListAreas a = list_areas(s, o, x);
    draw_scroll(s, o, x, a);
    draw_heading(s, o, x, a);
    draw_rows(s, o, x, a, uint16_t(o->top_index + 1), x->visible_rows);
}

void draw_combo_text_field(RenderState& s, DATAOBJECT* o) {
    LISTEXT* x = ext_of(o);
    if (!x) return;
    load_attrs(s, o);
    draw_combo_text(s, o, x, list_areas(s, o, x), 0x04);
}

void combo_toggle(RenderState& s, DATAOBJECT* o) {
    LISTEXT* x = ext_of(o);
    if (!x) return;
    // Opening draws the list in normal mode. Closing repaints the page under the list with state
    // bit 0x01 set, which makes draw_combo and take_host_value skip host values during that
    // repaint. The bit is then put back as it was.
    o->state ^= 0x08;
    if (o->state & 0x08) {
        draw_list_part(s, o, 0x04);
    } else {
        load_attrs(s, o);
        ListAreas a = list_areas(s, o, x);
        bool running = o->state & 0x01;
        o->state |= 0x01;
        RECT r = a.list;
        repaint_page_area(s, &r, 0x87FF);
        if (!running) o->state &= uint8_t(~0x01);
    }
    draw_combo_text_field(s, o);
}

}  // namespace qxform
