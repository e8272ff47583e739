// Drawing each object kind: shapes, lines, labels, option buttons, check
// boxes, command buttons and text boxes, with the host's values (slot 1) and
// the host's own drawing (slot 2); the button exports DRAWFOCUS and
// BUTTONONOFF.
#include <algorithm>
#include <cstring>

#include "qx/export.h"
#include "qxplat/user.h"
#include "render.h"

using namespace qxplat;

namespace qxform {
namespace {

// Flag word bits of the host's answer.
enum : uint16_t {
    HF_WRAP = 0x0001,
    HF_IMAGE = 0x0002,
    HF_ON = 0x0004,
    // host_value presets this bit for option buttons and check boxes before the host answers.
    HF_OFF = 0x0008,
    HF_STYLED = 0x0010,
    HF_DISABLED = 0x0020,
    // Draws the data number in place of the value. On a changed-only text box draw it also keeps
    // the paper bit out.
    HF_NUMBER = 0x0040,
    HF_LINE = 0x0080,
    HF_CAPTION = 0x0100,
    HF_OWNSTRING = 0x0200,
    // Hands the text box's content to the context's owner_draw.
    HF_HOSTDRAW = 0x4000,
    // On a changed-only draw, skips objects whose value the host reports as unchanged (see
    // draw_object).
    HF_UNCHANGED = 0x8000,
};

// The host's value read as a C string; it may be null, which the callers check.
const char* text_of(const HostValue& v) { return static_cast<const char*>(v.value); }

void follow_disabled(FORMOBJECT* o, const HostValue& v) {
    if (v.flags & HF_DISABLED)
        o->dmode |= DM_DISABLED;
    else
        o->dmode &= uint16_t(~DM_DISABLED);
}

// Only rectangles use cover pieces. That happens in refresh mode 1, when the rectangle isn't
// rounded and neither section exceeds 1. Ellipses and every other rectangle are drawn whole, with
// their pieces skipped.
uint16_t draw_shape(RenderState& s, FORMOBJECT* o) {
    RECT r = px_rect(s, o->rect);
    if (o->type == FT_ELLIPSE) {
        skip_pieces(s, o);
        draw_ellipse(s, r);
        return 0;
    }
    if (s.page->refresh == 1 && s.cursor() && !(s.dmode & DM_ROUND) && s.section1 <= 1 && s.section2 <= 1)
        draw_rect_pieces(s, r, o);
    else {
        skip_pieces(s, o);
        draw_rect(s, r);
    }
    return 0;
}

// A paper background is drawn as a plain fill in the paper colour, with outline and rounding
// dropped. Afterwards the shadow bit is cleared so the text casts none, and the pen is restored.
uint16_t draw_label(RenderState& s, LABELOBJECT* l) {
    RECT r = px_rect(s, l->rect);
    if (s.dmode & DM_PAPER) {
        uint16_t d = s.dmode;
        s.pen = l->paper;
        s.pattern = 0;
        s.step = 2;
        s.dmode = uint16_t(d & ~(DM_OUTLINE | DM_ROUND));
        s.section1 = s.section2 = 0;
        draw_rect(s, r);
        s.dmode = uint16_t(d & ~DM_SHADOW);
        s.pen = l->pen;
    }
    if (s.dmode & DM_FILL) {
        const char* t = l->data ? static_cast<const char*>(l->data) : "";
        draw_text_block(s, t, l->text_len, r, 0);
    }
    return 0;
}

uint16_t draw_button_box(RenderState& s, DATAOBJECT* o, const HostValue& v) {
    follow_disabled(o, v);
    RECT r = px_rect(s, o->rect);
    if (v.flags & HF_NUMBER) {
        draw_data_number(s, o->data_number, r);
        return 0;
    }
    if (!(s.dmode & (DM_FILL | DM_PAPER))) return 0;
    // The box is 0.136 inch square, capped by the object's height and width. At 96 ppi it is
    // 96*136/1000 = 13 px; a 10 px high object gives 10. It sits 1 px in from the left and is
    // centred vertically.
    int bs = std::min({int(uint32_t(s.ppix) * 136u / 1000u), r.bottom - r.top + 1, r.right - r.left + 1});
    RECT box{r.left + 1, r.top + (r.bottom - r.top + 1 - bs) / 2, 0, 0};
    box.right = box.left + bs - 1;
    box.bottom = box.top + bs - 1;
    uint16_t saved = s.dmode;
    s.dmode = uint16_t(saved & ~(DM_ROUND | DM_RAISED | DM_SUNKEN));
    // On a changed-only draw where the host reports no change, the box and its mark are left
    // alone; only a caption the host flags (HF_CAPTION) is redrawn.
    bool draw_box = !((s.flags & RF_CHANGED) && (v.flags & HF_UNCHANGED));
    Shape shape = o->type == FT_OPTION ? Shape::Ellipse : Shape::Rect;
    if (draw_box) {
        if (s.dmode & DM_SHADOW) draw_shadow(s, box, shape);
        HBRUSH b = CreateSolidBrush((s.dmode & DM_PAPER) ? pal(s, s.paper) : RGB(255, 255, 255));
        HGDIOBJ ob = SelectObject(s.dc, b), op = SelectObject(s.dc, GetStockObject(NULL_PEN));
        if (shape == Shape::Ellipse)
            Ellipse(s.dc, box.left, box.top, box.right + 2, box.bottom + 2);
        else
            Rectangle(s.dc, box.left, box.top, box.right + 2, box.bottom + 2);
        SelectObject(s.dc, ob);
        SelectObject(s.dc, op);
        DeleteObject(b);
        if (s.dmode & DM_FILL) draw_outline(s, box, shape, width_px(s, 1), pal(s, s.pen));
    }
    s.dmode = saved;
    if (!(s.dmode & DM_FILL)) return 0;
    if ((v.flags & HF_ON) && draw_box) {
        if (shape == Shape::Ellipse) {
            // The option dot is inset by a quarter of the box on each side, or by 2 px for boxes
            // of 6 or 7. A 13 px box gives an inset of 3.
            int dx = bs == 6 || bs == 7 ? 2 : bs / 4, dy = dx;
            HBRUSH b = CreateSolidBrush(pal(s, s.pen));
            HGDIOBJ ob = SelectObject(s.dc, b), op = SelectObject(s.dc, GetStockObject(NULL_PEN));
            Ellipse(s.dc, box.left + dx, box.top + dy, box.right + 2 - dx, box.bottom + 2 - dy);
            SelectObject(s.dc, ob);
            SelectObject(s.dc, op);
            DeleteObject(b);
        } else {
            // The check is a cross of two diagonals, inset by the line width minus one, drawn with
            // line style 1 and no shadow; both settings are restored afterwards.
            int w1 = width_px(s, 1), k = w1 - 1;
            uint16_t d = s.dmode;
            uint8_t ls = s.line_style;
            s.dmode &= uint16_t(~DM_SHADOW);
            s.line_style = 1;
            draw_line(s, {box.left + k, box.top + k}, {box.right - k, box.bottom - k});
            draw_line(s, {box.right - k, box.top + k}, {box.left + k, box.bottom - k});
            s.dmode = d;
            s.line_style = ls;
        }
    }
    if ((s.flags & RF_CHANGED) && !(v.flags & HF_CAPTION)) return 0;
    const char* t = display_string(o);
    // The caption starts one and a half box widths in; a disabled object uses different text
    // flags.
    RECT c{r.left + bs * 3 / 2, r.top, r.right, r.bottom};
    if (t && *t && c.left < c.right)
        draw_text_block(s, t, std::strlen(t), c, (o->dmode & DM_DISABLED) ? 0x51 : 0x11);
    return 0;
}

// Greys a disabled face. A missing grey brush skips it. The first pass ORs the pattern onto the
// face and the second ANDs it, so pattern pixels become exactly colour ((d|c)&c = c) and the
// others pass both unchanged.
void grey_face(RenderState& s, RECT face, COLORREF colour) {
    if (!grey_brush()) return;
    HGDIOBJ ob = SelectObject(s.dc, grey_brush()), op = SelectObject(s.dc, GetStockObject(NULL_PEN));
    COLORREF ot = SetTextColor(s.dc, colour), obk = SetBkColor(s.dc, RGB(0, 0, 0));
    int rop = SetROP2(s.dc, R2_MERGEPEN);
    Rectangle(s.dc, face.left, face.top, face.right + 2, face.bottom + 2);
    SetBkColor(s.dc, RGB(255, 255, 255));
    SetROP2(s.dc, R2_MASKPEN);
    Rectangle(s.dc, face.left, face.top, face.right + 2, face.bottom + 2);
    SetROP2(s.dc, rop);
    SetTextColor(s.dc, ot);
    SetBkColor(s.dc, obk);
    SelectObject(s.dc, ob);
    SelectObject(s.dc, op);
}

uint16_t draw_textbox(RenderState& s, DATAOBJECT* o, const HostValue& v);

uint16_t draw_command(RenderState& s, DATAOBJECT* o, const HostValue& v) {
    // Command buttons with data flag 0x0004 are drawn as text boxes; DRAWFOCUS and BUTTONONOFF
    // also refuse them.
    if (o->data_flags & 0x0004) return draw_textbox(s, o, v);
    follow_disabled(o, v);
    s.dmode = o->dmode;
    s.pattern = 0;
    s.line_style = 0;
    const char* caption = (v.flags & HF_OWNSTRING) ? display_string(o) : text_of(v);
    int w1 = width_px(s, 1), w2 = width_px(s, 2);
    RECT r = px_rect(s, o->rect);
    bool sys_colours = s.dmode & DM_SYSTEM;
    bool framed = s.dmode & (DM_OUTLINE | DM_SYSTEM);
    bool pressed = v.flags & HF_ON;
    // On a changed-only draw the frame, shadow and bevel are kept, and only the face and caption
    // are repainted.
    bool redraw = !(s.flags & RF_CHANGED);
    RECT face = r;
    if (framed) {
        // The frame grows w2 outward. Its ring is w1 one-pixel passes, with only the outermost
        // pass rounded at radius 3.
        r = {r.left - w2, r.top - w2, r.right + w2, r.bottom + w2};
        if (redraw && (s.dmode & DM_SHADOW) && (s.dmode & DM_PAPER) && !sys_colours) draw_shadow(s, r, Shape::Round);
        COLORREF ring = sys_colours ? RGB(0, 0, 0) : pal(s, s.outline);
        if (redraw) {
            HPEN pen = CreatePen(PS_SOLID, 1, ring);
            HGDIOBJ op = SelectObject(s.dc, pen), ob = SelectObject(s.dc, GetStockObject(NULL_BRUSH));
            for (int i = 0; i < w1; ++i)
                RoundRect(s.dc, r.left + i, r.top + i, r.right + 1 - i, r.bottom + 1 - i, i ? 0 : 3, i ? 0 : 3);
            SelectObject(s.dc, op);
            SelectObject(s.dc, ob);
            DeleteObject(pen);
        }
        RECT in{r.left + w1, r.top + w1, r.right - w1, r.bottom - w1};
        // Pressed: shadow strips of width w1 go along the top and left edges, and the face starts
        // w1 further in. Released: a raised bevel of width w2 is drawn and the face is inset by w2
        // on all sides.
        if (pressed) {
            if (redraw) {
                fill_solid(s.dc, {in.left, in.top, in.right + 1, in.top + w1}, sys(COLOR_BTNSHADOW));
                fill_solid(s.dc, {in.left, in.top, in.left + w1, in.bottom + 1}, sys(COLOR_BTNSHADOW));
            }
            face = {in.left + w1, in.top + w1, in.right, in.bottom};
        } else {
            if (redraw) {
                uint16_t d = s.dmode;
                s.dmode = uint16_t((d | DM_RAISED) & ~DM_SUNKEN);
                draw_bevel(s, in, Shape::Rect, w2);
                s.dmode = d;
            }
            face = {in.left + w2, in.top + w2, in.right - w2, in.bottom - w2};
        }
    } else if (redraw && (s.dmode & DM_SHADOW) && (s.dmode & DM_PAPER)) {
        draw_shadow(s, r, Shape::Rect);
    }
    COLORREF face_colour = sys_colours ? sys(COLOR_BTNFACE) : pal(s, s.paper);
    if (s.dmode & (DM_SYSTEM | DM_PAPER)) fill_solid(s.dc, {face.left, face.top, face.right + 1, face.bottom + 1}, face_colour);
    if (v.flags & HF_NUMBER) {
        draw_data_number(s, o->data_number, face);
    } else if (s.dmode & (DM_FILL | DM_SYSTEM)) {
        RECT c = face;
        // A pressed caption moves w2 right and down.
        if (pressed) c = {c.left + w2, c.top + w2, c.right + w2, c.bottom + w2};
        if (caption && *caption) {
            if (sys_colours) {
                SetTextColor(s.dc, sys(COLOR_BTNTEXT));
                draw_text_block(s, caption, std::strlen(caption), c, 0x1B);
            } else {
                draw_text_block(s, caption, std::strlen(caption), c, 0x13);
            }
        }
    }
    // A face that wasn't filled is greyed against white.
    if (o->dmode & DM_DISABLED) grey_face(s, face, (s.dmode & (DM_SYSTEM | DM_PAPER)) ? face_colour : RGB(255, 255, 255));
    return 0;
}

uint16_t draw_textbox(RenderState& s, DATAOBJECT* o, const HostValue& v) {
    // Rounding never applies to text boxes. A changed-only draw keeps just fill, kind and, unless
    // a number is shown, paper, so frame, bevel and shadow are not repainted.
    uint16_t d = uint16_t(o->dmode & ~DM_ROUND);
    if (s.flags & RF_CHANGED) d &= (v.flags & HF_NUMBER) ? uint16_t(DM_FILL | DM_KIND) : uint16_t(DM_FILL | DM_PAPER | DM_KIND);
    s.dmode = d;
    RECT r = px_rect(s, o->rect);
    RECT f = r;
    int w2 = width_px(s, 2);
    // Outline or bevel widens the filled area by w2 on every side. The background is always
    // filled, with paper or white.
    if (d & (DM_OUTLINE | DM_RAISED | DM_SUNKEN)) f = {r.left - w2, r.top - w2, r.right + w2, r.bottom + w2};
    if (d & DM_SHADOW) draw_shadow(s, f, Shape::Rect);
    fill_solid(s.dc, {f.left, f.top, f.right + 1, f.bottom + 1}, (d & DM_PAPER) ? pal(s, s.paper) : RGB(255, 255, 255));
    if (d & (DM_RAISED | DM_SUNKEN)) draw_bevel(s, f, Shape::Rect, w2);
    if (d & DM_OUTLINE) draw_outline(s, f, Shape::Rect, width_px(s, 1), pal(s, s.outline));
    s.dmode = uint16_t(d & ~DM_SHADOW);
    if (v.flags & HF_HOSTDRAW) {
        if (!s.ctx || !s.ctx->owner_draw) return kBadParam;
        // The rectangle is converted into the host's units in a block from the form's allocator,
        // released after the call. The host's result is returned as is.
        auto* rc = static_cast<FORMRECT*>(alloc(s.form, sizeof(FORMRECT)));
        if (!rc) return kNoMemory;
        RECTTOUNIT(s.ctx, &o->rect, rc);
        uint16_t res = s.ctx->owner_draw(s.dc, rc, v.value, v.flags, s.host_data);
        release(rc);
        return res;
    }
    if (!(s.dmode & DM_FILL) && !(v.flags & HF_NUMBER)) return 0;
    const char* t = text_of(v);
    // Content is chosen in this order: wrapped or single-line text, picture, styled lines, then
    // data number. For a picture, value is the handle and word its options; -1 means automatic.
    if ((v.flags & (HF_WRAP | HF_LINE)) && t && *t)
        draw_text_block(s, t, std::strlen(t), r, (v.flags & HF_WRAP) ? TL_WRAP : TL_WHOLE);
    else if (v.flags & HF_IMAGE)
        return draw_picture(s, o, uint16_t(reinterpret_cast<uintptr_t>(v.value)), r, int16_t(v.word), false);
    else if (v.flags & HF_STYLED)
        draw_styled_lines(s, v.value, r);
    else if (v.flags & HF_NUMBER)
        draw_data_number(s, o->data_number, r);
    return 0;
}

}  // namespace

// The master's string is used when the object has a master, otherwise its own; the result is ""
// when there is none and is never null.
const char* display_string(DATAOBJECT* o) {
    DATAOBJECT* m = master_of(o);
    if (!m) m = o;
    return m->string ? m->string : "";
}

// Resets every drawing attribute, then takes each one whose accessor returns a pointer for this
// kind. A line's width goes into line_style.
void load_attrs(RenderState& s, FORMOBJECT* o) {
    s.dmode = o->dmode;
    s.pattern = s.step = s.line_style = 0;
    s.section1 = s.section2 = 0;
    s.attr = 0;
    s.align = 0;
    s.font_index = kNoFont;
    if (uint8_t* p = pen_of(o)) s.pen = *p;
    if (uint8_t* p = paper_of(o)) s.paper = *p;
    if (uint8_t* p = outline_of(o)) s.outline = *p;
    if (uint8_t* p = font_of(o)) s.font_index = *p;
    if (uint16_t* p = size_of(o)) s.point_size = *p;
    if (uint8_t* p = attr_of(o)) s.attr = *p;
    if (uint8_t* p = align_of(o)) s.align = *p;
    if (o->type == FT_RECTANGLE || o->type == FT_ELLIPSE) {
        auto* x = static_cast<SHAPEOBJECT*>(o);
        s.line_style = x->line_style;
        s.pattern = x->pattern;
        s.step = x->step;
        if (o->type == FT_RECTANGLE) s.section1 = x->section1, s.section2 = x->section2;
    } else if (o->type == FT_LINE) {
        s.line_style = static_cast<LINEOBJECT*>(o)->width;
    }
}

// The host gets the object's data area, type and flags from GETDATAINFO. It starts with word set
// to the render flags and, for option buttons and check boxes, flags 8. Any non-zero return aborts
// the object's drawing.
uint16_t host_value(RenderState& s, FORMHEAD* h, HostValue* v) {
    if (!s.ctx || !s.ctx->get_data) return kBadParam;
    void* area = nullptr;
    uint16_t type = 0, flags = 0;
    GETDATAINFO(h, &type, &flags, &area);
    v->value = nullptr;
    v->word = s.flags;
    v->flags = (type == FT_OPTION || type == FT_CHECK) ? 8 : 0;
    return s.ctx->get_data(h, area, type, flags, &v->value, &v->word, &v->flags, s.host_data);
}

uint16_t draw_kind(RenderState& s, FORMOBJECT* o, const HostValue& v);

uint16_t draw_object(RenderState& s, FORMOBJECT* o) {
    if (!object_visible(s, o)) return 0;
    // Rectangles and pictures consume their own cover pieces in their drawing; every other kind
    // skips them here.
    if (o->type != FT_RECTANGLE && o->type != FT_IMAGE) skip_pieces(s, o);
    // A non-printing object is left out while printing, with its pieces consumed.
    if (s.printing() && (o->dmode & DM_NOPRINT)) {
        skip_pieces(s, o);
        return 0;
    }
    load_attrs(s, o);
    HostValue v;
    if (is_data(o)) {
        if (uint16_t r = host_value(s, o, &v)) return r;
        // An unchanged value ends a changed-only draw, except for a button whose caption changed.
        // Otherwise the object is redrawn whole, but only when reaches_drawn allows. Its value is
        // then asked for again with RF_CHANGED cleared, and the flags are restored.
        if ((s.flags & RF_CHANGED) && (v.flags & HF_UNCHANGED)) {
            bool buttons = o->type == FT_OPTION || o->type == FT_CHECK || o->type == FT_COMMAND;
            if (!buttons || !(v.flags & HF_CAPTION)) {
                if (!reaches_drawn(s, o)) return 0;
                // Drawn whole, its value asked for as a whole drawing asks.
                const uint16_t saved = s.flags;
                s.flags = uint16_t(s.flags & ~RF_CHANGED);
                HostValue whole;
                uint16_t r = host_value(s, o, &whole);
                if (!r) r = draw_kind(s, o, whole);
                s.flags = saved;
                note_drawn(s, o);
                return r;
            }
        }
    }
    const uint16_t r = draw_kind(s, o, v);
    note_drawn(s, o);
    return r;
}

// Draws one object as a full draw: RF_CHANGED is cleared and the object's kind bit is added, then
// the flags are restored.
uint16_t draw_whole(RenderState& s, FORMOBJECT* o) {
    const uint16_t saved = s.flags;
    s.flags = uint16_t((s.flags & ~RF_CHANGED) | kind_bit(o->type));
    const uint16_t r = draw_object(s, o);
    s.flags = saved;
    note_drawn(s, o);
    return r;
}

// Types not listed draw nothing and succeed.
uint16_t draw_kind(RenderState& s, FORMOBJECT* o, const HostValue& v) {
    switch (o->type) {
        case FT_RECTANGLE:
        case FT_ELLIPSE: return draw_shape(s, o);
        case FT_LINE:
            if (s.dmode & DM_FILL) {
                RECT r = px_rect(s, o->rect);
                draw_line(s, {r.left, r.top}, {r.right, r.bottom});
            }
            return 0;
        case FT_IMAGE: {
            auto* img = static_cast<IMAGEOBJECT*>(o);
            // Pictures use automatic options (-1) and cover pieces.
            return draw_picture(s, o, img->image, px_rect(s, o->rect), -1, true);
        }
        case FT_LABEL: return draw_label(s, static_cast<LABELOBJECT*>(o));
        case FT_OPTION:
        case FT_CHECK: return draw_button_box(s, static_cast<DATAOBJECT*>(o), v);
        case FT_COMMAND: return draw_command(s, static_cast<DATAOBJECT*>(o), v);
        case FT_TEXTBOX: return draw_textbox(s, static_cast<DATAOBJECT*>(o), v);
        case FT_LIST: return draw_list(s, static_cast<DATAOBJECT*>(o), v);
        case FT_COMBO: return draw_combo(s, static_cast<DATAOBJECT*>(o), v);
        default: return 0;
    }
}

}  // namespace qxform

using namespace qxform;

QX_EXPORT uint16_t DRAWFOCUS(FORMCONTEXT* ctx, HDC dc, FORMOBJECT* o) {
    // Returns 0 for bad input as well. Only option buttons, check boxes and command buttons not
    // drawn as text boxes get a focus rectangle.
    if (!ctx || !dc || !o) return 0;
    if (o->type != FT_OPTION && o->type != FT_CHECK && o->type != FT_COMMAND) return 0;
    if (o->type == FT_COMMAND && (static_cast<DATAOBJECT*>(o)->data_flags & 0x0004)) return 0;
    // The inclusive pixel rectangle, given +1 because DrawFocusRect excludes right and bottom.
    RECT r{to_px(ctx->ppi_x, o->rect.left), to_px(ctx->ppi_y, o->rect.top), to_px(ctx->ppi_x, o->rect.right) + 1,
           to_px(ctx->ppi_y, o->rect.bottom) + 1};
    if (o->type == FT_COMMAND) {
        // Command buttons are inset one pixel on left and right when taller than 3, then on top
        // and bottom when the inset width is still over 3.
        if (r.bottom - r.top > 3) ++r.left, --r.right;
        if (r.right - r.left > 3) ++r.top, --r.bottom;
    }
    // Black text on white background with transparent mode; DrawFocusRect inverts, so a second
    // call with the same rectangle removes it. All three settings are restored.
    COLORREF ot = SetTextColor(dc, RGB(0, 0, 0)), ob = SetBkColor(dc, RGB(255, 255, 255));
    int om = SetBkMode(dc, TRANSPARENT);
    DrawFocusRect(dc, &r);
    SetBkMode(dc, om);
    SetTextColor(dc, ot);
    SetBkColor(dc, ob);
    return 0;
}

QX_EXPORT uint16_t BUTTONONOFF(FORMCONTEXT* ctx, PAGERECORD* page, HDC dc, FORMOBJECT* o, uint16_t* state) {
    if (!ctx || !page || !dc || !o || !state) return kBadParam;
    if (o->type != FT_COMMAND || (static_cast<DATAOBJECT*>(o)->data_flags & 0x0004)) return kBadType;
    // Only framed command buttons animate; the others report 0x8000 and nothing is drawn.
    if (!(o->dmode & (DM_OUTLINE | DM_SYSTEM))) {
        *state = 0x8000;
        return 0;
    }
    RenderState s;
    state_init(s, ctx, page, dc, 0, 0);
    load_attrs(s, o);
    int w1 = width_px(s, 1), a = width_px(s, 2);
    RECT r = px_rect(s, o->rect);
    RECT face{r.left + w1, r.top + w1, r.right - w1, r.bottom - w1};
    // Input 0x0004 presses the button: the face moves a (w2) pixels right and down. Any other
    // value releases it, moving it back up and left. The output is 0x0004 or 0x0008.
    bool pressed = *state == 0x0004;
    // The scrolled area reaches a pixels past the face so the shifted face still fits inside it.
    RECT area{face.left, face.top, face.right + a + 1, face.bottom + a + 1};
    ScrollDC(dc, pressed ? a : -a, pressed ? a : -a, &area, &area, nullptr, nullptr);
    *state = pressed ? 0x0004 : 0x0008;
    RECT g{face.left - a, face.top - a, face.right + a, face.bottom + a};
    // On release the raised bevel is redrawn. On press, the top and left band of width 2a left by
    // the scroll is refilled with the face colour, then shadow strips of width w1 are drawn.
    if (!pressed) {
        s.dmode = uint16_t((o->dmode | DM_RAISED) & ~DM_SUNKEN);
        draw_bevel(s, g, Shape::Rect, a);
    } else {
        if (o->dmode & (DM_PAPER | DM_SYSTEM)) {
            COLORREF c = (o->dmode & DM_SYSTEM) ? sys(COLOR_BTNFACE) : pal(s, s.paper);
            fill_solid(dc, {g.left, g.top, g.right + 1, g.top + 2 * a}, c);
            fill_solid(dc, {g.left, g.top, g.left + 2 * a, g.bottom + 1}, c);
        }
        fill_solid(dc, {g.left, g.top, g.right + 1, g.top + w1}, sys(COLOR_BTNSHADOW));
        fill_solid(dc, {g.left, g.top, g.left + w1, g.bottom + 1}, sys(COLOR_BTNSHADOW));
    }
    state_done(s);
    return 0;
}
