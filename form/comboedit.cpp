// The text field of simple and drop-down combo boxes: the edit buffer, its
// caret, selection and first visible character, fitting the text to the
// field, the keys, mouse selection and the drawing of the text.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fctrl.h"
#include "qxplat/charset.h"

using namespace qxplat;

namespace qxform {
namespace {

// The most characters the field holds; edit_buffer allocates one byte more for the terminating
// NUL, and field() never measures further than this.
constexpr uint16_t kMaxEdit = 255;

// The edit state, its text and the text's length as measured when field() was called; functions
// that change the text call field() again rather than reuse an older length.
struct Field {
    COMBOEDIT* e;
    char* t;
    uint16_t len;
};

// With no edit state the text is null and the length 0; strnlen caps the length at kMaxEdit even
// when no NUL comes sooner.
Field field(DATAOBJECT* o) {
    COMBOEDIT* e = o->combo_edit;
    char* t = e ? e->text : nullptr;
    return {e, t, uint16_t(t ? strnlen(t, kMaxEdit) : 0)};
}

void clear_sel(COMBOEDIT* e) { e->sel_start = e->sel_end = e->caret; }
// A selection is the half-open range from sel_start to sel_end; the code here keeps sel_start at
// or below sel_end, and equal bounds mean nothing is selected.
bool has_sel(const COMBOEDIT* e) { return e->sel_start < e->sel_end; }
void mark_changed(DATAOBJECT* o) { o->flags1 |= FH1_USERCHANGED; }

// Width in pixels of n characters of an OEM text in the object's font.
int width_of(RenderState& s, const char* t, size_t n) {
    if (!n) return 0;
    // Converted in a copy, so the stored text stays in the OEM set while the measure uses the ANSI
    // text that is drawn.
    std::string a(t, n);
    OemToAnsiBuff(a.data(), a.data(), n);
    select_font(s);
    return GetTextExtent(s.dc, a.data(), int(n)).cx;
}

RECT field_rect(RenderState& s, DATAOBJECT* o) {
    load_attrs(s, o);
    return combo_field(list_areas(s, o, ext_of(o)));
}

// Fits the text after a change: a character inserted at `inserted`, or a
// whole new text (-1). False when the insertion had to be taken back.
bool fit(RenderState& s, DATAOBJECT* o, int inserted) {
    Field f = field(o);
    COMBOEDIT* e = f.e;
    // The caret is clamped first; when it is at or left of the first visible character, the view
    // simply starts at the caret.
    e->caret = std::min(e->caret, f.len);
    if (e->first_visible >= e->caret) {
        e->first_visible = e->caret;
        return true;
    }
    LISTEXT* x = ext_of(o);
    RECT r = field_rect(s, o);
    int w = r.right - r.left;
    // With bit 0x0010 of the list extension's flags set, the text scrolls instead of being cut.
    // With 10-pixel characters, a 100-pixel field, first_visible 0 and caret 12: 120 is too wide,
    // so first_visible goes to 1 (110), then 2 (100), which fits.
    if (x && (x->flags & 0x0010)) {
        if (width_of(s, f.t + e->first_visible, e->caret - e->first_visible) <= w) return true;
        e->first_visible = uint16_t(std::min<int>(e->first_visible + 1, e->caret - 1));
        while (e->first_visible + 1 < e->caret && width_of(s, f.t + e->first_visible, e->caret - e->first_visible) > w)
            ++e->first_visible;
        return true;
    }
    // Without scrolling the view always starts at 0 and the whole text has to fit.
    e->first_visible = 0;
    if (width_of(s, f.t, f.len) <= w) return true;
    uint16_t cut;
    // A refused insertion is taken back by closing the gap at `inserted`, which leaves the text as
    // it was before insert_char and the caret at the insertion point.
    if (inserted >= 0) {
        cut = uint16_t(inserted);
        std::memmove(f.t + cut, f.t + cut + 1, size_t(f.len - cut));  // the NUL moves with it
    } else {
        // A new text keeps its longest prefix that fits, never under one character: with 10-pixel
        // characters, a 45-pixel field and 8 characters, cut falls from 8 to 4.
        cut = f.len;
        while (cut > 1 && width_of(s, f.t, cut) > w) --cut;
        f.t[cut] = 0;
    }
    e->caret = cut;
    // A selection starting before the cut is trimmed to it; any other collapses onto the caret.
    if (e->sel_start < cut && has_sel(e))
        e->sel_end = std::min(e->sel_end, cut);
    else
        clear_sel(e);
    // Only a taken-back insertion reports false; a truncated new text is accepted.
    return inserted < 0;
}

bool insert_char(RenderState& s, DATAOBJECT* o, char c) {
    Field f = field(o);
    if (f.len >= kMaxEdit) return false;
    uint16_t at = std::min(f.e->caret, f.len);
    // Shifts the tail and its NUL one place right; len is below kMaxEdit here, so the result fits
    // the kMaxEdit + 1 byte buffer.
    std::memmove(f.t + at + 1, f.t + at, size_t(f.len - at) + 1);
    f.t[at] = c;
    f.e->caret = uint16_t(at + 1);
    // When fit takes the character back, the object is not marked as changed.
    if (!fit(s, o, at)) return false;
    mark_changed(o);
    return true;
}

// Removes [from, to), with to clipped to the text's end; an empty or reversed range changes
// nothing and returns false. The caller refits afterwards.
bool delete_range(DATAOBJECT* o, uint16_t from, uint16_t to) {
    Field f = field(o);
    to = std::min(to, f.len);
    if (from >= to) return false;
    std::memmove(f.t + from, f.t + to, size_t(f.len - to) + 1);
    f.e->caret = from;
    clear_sel(f.e);
    mark_changed(o);
    return true;
}

bool delete_selection(DATAOBJECT* o) {
    Field f = field(o);
    // False when there is no text or no selection, which lets Backspace and Delete fall back to a
    // single character.
    return f.t && has_sel(f.e) && delete_range(o, f.e->sel_start, f.e->sel_end);
}

// Moves left over spaces, then over the word before them: in "ab  cd" it returns 4 from 6, and 0
// from 4.
uint16_t word_left(const char* t, uint16_t p) {
    while (p > 0 && t[p - 1] == ' ') --p;
    while (p > 0 && t[p - 1] != ' ') --p;
    return p;
}

// Moves right over spaces, then over a word, then one character more unless at the end: in "ab cd"
// from 0 it returns 3.
uint16_t word_right(const char* t, uint16_t len, uint16_t p) {
    while (p < len && t[p] == ' ') ++p;
    while (p < len && t[p] != ' ') ++p;
    if (p < len) ++p;
    return p;
}

// Home, End, Left and Right: 0 handled, 1 not.
uint16_t move_key(DATAOBJECT* o, unsigned vk, bool shift, bool ctrl) {
    Field f = field(o);
    COMBOEDIT* e = f.e;
    // S and E are the selection's bounds, or both the caret when nothing is selected.
    bool had = has_sel(e);
    uint16_t c = e->caret, S = had ? e->sel_start : c, E = had ? e->sel_end : c;
    uint16_t to = c;
    bool extend = shift;
    switch (vk) {
        // Ctrl with Home or End moves without extending, even with Shift held.
        case VK_HOME: to = 0, extend = shift && !ctrl; break;
        case VK_END: to = f.len, extend = shift && !ctrl; break;
        case VK_LEFT: to = ctrl ? word_left(f.t, c) : uint16_t(c ? c - 1 : 0); break;
        // edit_key passes only the four move keys here, so the default case is Right.
        default: to = ctrl ? word_right(f.t, f.len, c) : uint16_t(std::min<int>(c + 1, f.len)); break;
    }
    // A key that cannot move the caret is unhandled when nothing is selected, Left at 0 for
    // example; with a selection it is handled, and the selection collapses unless extending.
    if (to == c) {
        if (!had) return 1;
        if (!extend) clear_sel(e);
        return 0;
    }
    e->caret = to;
    if (!extend) {
        clear_sel(e);
    } else if (vk == VK_HOME) {
        e->sel_start = 0, e->sel_end = S;
    } else if (vk == VK_END) {
        e->sel_start = S, e->sel_end = f.len;
    } else if (vk == VK_LEFT) {
        if (to < S) e->sel_start = to, e->sel_end = E;
        else e->sel_start = S, e->sel_end = to;
    } else {
        if (to > E) e->sel_start = S, e->sel_end = to;
        else e->sel_start = to, e->sel_end = E;
    }
    return 0;
}

// The widths of the first k characters, k = 0 .. length.
std::vector<int> boundaries(RenderState& s, const char* t, uint16_t len) {
    std::vector<int> w(size_t(len) + 1, 0);
    for (uint16_t k = 1; k <= len; ++k) w[k] = width_of(s, t, k);
    return w;
}

// The caret's boundary for a point's x (logical pixels), moving the first
// visible character as the point leaves the field.
uint16_t boundary_at(RenderState& s, COMBOEDIT* e, const std::vector<int>& E, const RECT& r, int px) {
    uint16_t len = uint16_t(E.size() - 1);
    e->first_visible = std::min(e->first_visible, len);
    int base = E[e->first_visible];
    // x is the point in text coordinates: its offset from the field's left edge plus the width
    // hidden left of first_visible.
    int x = px - r.left + base;
    uint16_t k = 0;
    // Left of the field the caret takes the last boundary strictly before x, or 0, and the view
    // scrolls back to show it.
    if (x < base) {
        for (uint16_t i = 0; i <= len; ++i)
            if (E[i] < x) k = i;
        if (e->first_visible > k) e->first_visible = k;
        return k;
    }
    // Otherwise the caret snaps to the last boundary at or left of x, not the nearest: with
    // 10-pixel characters, first_visible 0, the field at 20 and a point at 37, x is 17 and k is 1.
    for (uint16_t i = 0; i <= len; ++i)
        if (E[i] <= x) k = i;
    // Right of the field, first_visible advances until the span up to k fits the width, so
    // dragging past the edge scrolls the text.
    if (px >= r.right && k > 0) {
        int w = r.right - r.left;
        while (e->first_visible + 1 < k && E[k] - E[e->first_visible] > w) ++e->first_visible;
    }
    (void)s;
    return k;
}

}  // namespace

// Creates the edit state and its kMaxEdit + 1 byte text on first use; either failing returns
// kNoMemory.
uint16_t edit_buffer(DATAOBJECT* o) {
    FORMRECORD* f = form_of(o);
    if (!o->combo_edit && combo_edit_make(f, o)) return kNoMemory;
    if (!o->combo_edit->text && !(o->combo_edit->text = static_cast<char*>(alloc(f, kMaxEdit + 1)))) return kNoMemory;
    return 0;
}

void edit_fit(RenderState& s, DATAOBJECT* o) {
    if (field(o).t) fit(s, o, -1);
}

uint16_t edit_from_item(RenderState& s, DATAOBJECT* o, uint16_t item) {
    // With bit 0x0004 of combo_style set, the field is left alone and 0 returned.
    if (o->combo_style & 0x0004) return 0;
    if (uint16_t r = edit_buffer(o)) return r;
    LISTEXT* x = ext_of(o);
    COMBOEDIT* e = o->combo_edit;
    // The text becomes the key of the item's node in the first visible column, or empty when there
    // is no list extension or node.
    LISTNODE* n = x ? item_node(x, item, first_visible_column(x)) : nullptr;
    copy_field(e->text, kMaxEdit + 1, n ? list_node_key(n) : "", kMaxEdit);
    e->first_visible = 0;
    e->sel_start = 0;
    // The whole copied text is selected with the caret at its end before fit adjusts it.
    e->caret = e->sel_end = uint16_t(std::strlen(e->text));
    fit(s, o, -1);
    return 0;
}

uint16_t edit_from_text(RenderState& s, DATAOBJECT* o, const char* text) {
    if (o->combo_style & 0x0004) return 0;
    if (uint16_t r = edit_buffer(o)) return r;
    COMBOEDIT* e = o->combo_edit;
    // Passing the buffer itself skips the copy and just refits; a null text empties the field.
    if (text != e->text) copy_field(e->text, kMaxEdit + 1, text ? text : "", kMaxEdit);
    e->first_visible = 0;
    // The caret keeps its place, clamped to the new length, and the selection collapses onto it.
    e->caret = std::min<uint16_t>(e->caret, uint16_t(std::strlen(e->text)));
    clear_sel(e);
    fit(s, o, -1);
    return 0;
}

// Returns 0 when the key was handled and the field refitted, 1 when it was not handled or the
// buffer or clipboard failed.
uint16_t edit_key(RenderState& s, HWND wnd, DATAOBJECT* o, unsigned vk, bool shift, bool ctrl) {
    if (edit_buffer(o)) return 1;
    Field f = field(o);
    COMBOEDIT* e = f.e;
    // Clamped first because the branches below index the text at the caret.
    e->caret = std::min(e->caret, f.len);
    switch (vk) {
        case VK_BACK:
            if (!delete_selection(o) && e->caret) delete_range(o, uint16_t(e->caret - 1), e->caret);
            break;
        case VK_DELETE:
            // Shift+Delete copies the selection to the clipboard, then deletes it; without a
            // selection or when the copy fails the text is untouched. Ctrl+Shift+Delete acts as
            // plain Delete.
            if (shift && !ctrl) {
                if (!has_sel(e) || clip_text_out(wnd, f.t + e->sel_start, uint16_t(e->sel_end - e->sel_start))) return 1;
                delete_selection(o);
            } else if (!delete_selection(o)) {
                delete_range(o, e->caret, uint16_t(e->caret + 1));
            }
            break;
        case VK_HOME:
        case VK_END:
        case VK_LEFT:
        case VK_RIGHT:
            if (move_key(o, vk, shift, ctrl)) return 1;
            break;
        case VK_INSERT:
            // Ctrl wins over Shift: Ctrl+Insert copies the selection and returns without
            // refitting, Shift+Insert pastes, plain Insert is unhandled.
            if (ctrl) {
                if (!has_sel(e)) return 1;
                return clip_text_out(wnd, f.t + e->sel_start, uint16_t(e->sel_end - e->sel_start)) ? 1 : 0;
            }
            if (!shift) return 1;
            {
                char line[kMaxEdit + 1];
                // Pasted characters are inserted one by one at the caret until one is refused.
                if (clip_text_in(wnd, line, sizeof line)) return 1;
                for (const char* p = line; *p; ++p)
                    if (!insert_char(s, o, *p)) break;
            }
            break;
        default: return 1;
    }
    fit(s, o, -1);
    return 0;
}

uint16_t edit_char(RenderState& s, DATAOBJECT* o, uint8_t ansi) {
    if (edit_buffer(o)) return 1;
    delete_selection(o);
    char c = char(ansi);
    // Converted to the OEM set the buffer holds; characters that come out below 32 are refused
    // with 1.
    AnsiToOemBuff(&c, &c, 1);
    if (uint8_t(c) < 32) return 1;
    return insert_char(s, o, c) ? 0 : 1;
}

bool edit_press(RenderState& s, HWND wnd, DATAOBJECT* o, POINT at) {
    RECT r = field_rect(s, o);
    // Presses outside the field return false for the caller to handle; inside, true is returned
    // even when the buffer cannot be made.
    if (at.x < r.left || at.x >= r.right || at.y < r.top || at.y >= r.bottom) return false;
    if (edit_buffer(o)) return true;
    Field f = field(o);
    COMBOEDIT* e = f.e;
    clear_sel(e);
    // Boundaries are measured once and reused for every mouse move of the drag.
    std::vector<int> E = boundaries(s, f.t, f.len);
    // The press point is the anchor; the drag selects from it to the current boundary in either
    // direction.
    uint16_t anchor = boundary_at(s, e, E, r, at.x);
    e->caret = anchor;
    clear_sel(e);
    draw_combo_text_field(s, o);
    if (!button_held()) return true;
    track_mouse(wnd, [&](const MSG& m) {
        if (m.message != WM_MOUSEMOVE) return;
        // The position arrives as signed 16-bit device coordinates and is made logical to compare
        // with the field rectangle.
        POINT p{int16_t(LOWORD(m.lParam)), int16_t(HIWORD(m.lParam))};
        DPtoLP(s.dc, &p, 1);
        uint16_t fv = e->first_visible;
        uint16_t k = boundary_at(s, e, E, r, p.x);
        if (k == e->caret && fv == e->first_visible) return;
        e->caret = k;
        e->sel_start = std::min(anchor, k);
        e->sel_end = std::max(anchor, k);
        draw_combo_text_field(s, o);
    });
    return true;
}

void draw_edit_text(RenderState& s, DATAOBJECT* o, const RECT& in) {
    bool disabled = o->dmode & DM_DISABLED;
    COLORREF text, back;
    // System mode uses the window colours; otherwise the pen colour, gray when disabled, on the
    // paper colour with DM_PAPER, else white.
    if (o->dmode & DM_SYSTEM) {
        text = sys(disabled ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
        back = sys(COLOR_WINDOW);
    } else {
        text = disabled ? sys(COLOR_GRAYTEXT) : pal(s, o->pen);
        back = (o->dmode & DM_PAPER) ? pal(s, o->paper) : RGB(255, 255, 255);
    }
    Field f = field(o);
    COMBOEDIT* e = f.e;
    uint16_t fv = e ? std::min(e->first_visible, f.len) : 0;
    // Only text from first_visible on is drawn; the opaque fill paints the whole rectangle even
    // when the text is empty.
    std::string a = f.t ? std::string(f.t + fv, f.len - fv) : std::string();
    if (!a.empty()) OemToAnsiBuff(a.data(), a.data(), a.size());
    select_font(s);
    SetBkMode(s.dc, OPAQUE);
    SetTextColor(s.dc, text);
    SetBkColor(s.dc, back);
    ExtTextOut(s.dc, in.left, in.top, ETO_OPAQUE | ETO_CLIPPED, &in, a.c_str(), int(a.size()), nullptr);
    // Selection and caret are drawn only with edit state and bit 0x04 of state set.
    if (!e || !(o->state & 0x04)) return;
    uint16_t end = std::min(e->sel_end, f.len);
    // A disabled field shows no selection; one ending left of the view is skipped, and one
    // starting left of it is drawn from first_visible.
    if (!disabled && e->sel_start < end && end > fv) {
        uint16_t from = std::max(e->sel_start, fv);
        int x0 = in.left + width_of(s, f.t + fv, from - fv);
        int x1 = x0 + width_of(s, f.t + from, end - from);
        // The highlight is clipped to the field, and the selected characters are drawn over it in
        // swapped colours, or the system highlight colours.
        RECT sr{std::max(x0, int(in.left)), in.top, std::min(x1, int(in.right)), in.bottom};
        if (o->dmode & DM_SYSTEM) {
            SetTextColor(s.dc, sys(COLOR_HIGHLIGHTTEXT));
            SetBkColor(s.dc, sys(COLOR_HIGHLIGHT));
        } else {
            SetTextColor(s.dc, back);
            SetBkColor(s.dc, text);
        }
        if (sr.left < sr.right)
            ExtTextOut(s.dc, x0, in.top, ETO_OPAQUE | ETO_CLIPPED, &sr, a.c_str() + (from - fv), end - from, nullptr);
    }
    // A caret left of the view sits at the field's left edge; SetCaretPos takes device
    // coordinates, hence LPtoDP.
    POINT p{in.left + width_of(s, f.t + fv, std::max(e->caret, fv) - fv), in.top};
    LPtoDP(s.dc, &p, 1);
    SetCaretPos(p.x, p.y);
}

}  // namespace qxform
