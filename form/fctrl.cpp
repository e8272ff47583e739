// List boxes and combo boxes as controls at run time: the modal loop of
// DOFCTRL, single messages, the list and combo handlers with their
// selection rules, type-ahead, mouse tracking, the list's scroll bar and
// the events sent to the form window.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fctrl.h"
#include "qx/export.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"

using namespace qxplat;

namespace qxform {

// The high bit of GetAsyncKeyState means the key is down at the moment of the call, not when the
// message being handled was posted. The result uses the same KF_SHIFT/KF_CTRL bits (0x04, 0x08)
// that mouse messages carry in wParam as MK_SHIFT/MK_CONTROL, so either source can be passed to
// choose.
uint16_t key_flags() {
    uint16_t k = 0;
    if (GetAsyncKeyState(VK_SHIFT) & 0x8000) k |= KF_SHIFT;
    if (GetAsyncKeyState(VK_CONTROL) & 0x8000) k |= KF_CTRL;
    return k;
}

// GetKeyState reflects the button as of the last message taken from the queue, so it agrees with
// the message being handled.
bool button_held() { return GetKeyState(VK_LBUTTON) & 0x8000; }

void track_mouse(HWND wnd, const std::function<void(const MSG&)>& step) {
    SetCapture(wnd);
    MSG m;
    for (;;) {
        if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (!WaitMessage()) break;  // nothing more can arrive
            continue;
        }
        // The release ends tracking and is consumed here, never dispatched.
        if (m.message == WM_LBUTTONUP) break;
        if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) continue;
        // Only this window's moves and timer ticks drive the step; messages for other windows are
        // still dispatched, so they keep painting during a drag.
        if (m.hwnd == wnd && (m.message == WM_MOUSEMOVE || m.message == WM_TIMER)) {
            step(m);
            continue;
        }
        DispatchMessage(&m);
    }
    // Reached on both exits, so capture is always released before returning.
    ReleaseCapture();
}

namespace {

// Handler results.
enum : uint16_t { H_TRANSLATE = 1, H_TAKEN = 2, H_REMOVED = 3, H_NOT = 4 };

// Event codes.
enum : uint16_t { EV_PRESS = 1, EV_DOUBLE = 2, EV_SELECTION = 6 };

// State of one SENDFCMESSAGE call or of one whole DOFCTRL loop. `changed` is sticky: it stays true
// once any handled message changed the selection. `peeked` is set only while DOFCTRL handles a
// message it has looked at but not yet removed.
struct Run {
    RenderState s;
    HWND wnd = nullptr;
    DATAOBJECT* o = nullptr;
    LISTEXT* x = nullptr;
    const MSG* peeked = nullptr;  // the message looked at in peek mode
    bool changed = false;         // a selection changed
    bool peek() const { return peeked != nullptr; }
};

bool is_combo(const Run& r) { return r.o->type == FT_COMBO; }
// A combo has a text field unless combo_style bit 0x0004 is set; list_only is true for the combos
// with that bit, and a list box is neither.
bool has_field(const Run& r) { return is_combo(r) && !(r.o->combo_style & 0x0004); }
bool list_only(const Run& r) { return is_combo(r) && (r.o->combo_style & 0x0004); }
bool simple(const Run& r) { return is_combo(r) && (r.o->combo_style & 0x0001); }
bool multi(const Run& r) { return r.x->flags & 0x0002; }
// Inclusive of the right and bottom edges.
bool in(const RECT& r, POINT p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// Attributes are reloaded on every call, so the rectangles follow scrolling or a drop-down opened
// since the last call.
ListAreas areas(Run& r) {
    load_attrs(r.s, r.o);
    return list_areas(r.s, r.o, r.x);
}

POINT logical(Run& r, LPARAM lp) {
    // The 16-bit words are sign-extended so points left of or above the client area stay negative
    // before DPtoLP maps them to the run's logical units.
    POINT p{int16_t(LOWORD(lp)), int16_t(HIWORD(lp))};
    DPtoLP(r.s.dc, &p, 1);
    return p;
}

// Removes the message being looked at (peek mode).
void take(Run& r) {
    // Outside peek mode (SENDFCMESSAGE) the message was never taken from a queue here, so there is
    // nothing to remove.
    if (!r.peeked) return;
    MSG m;
    PeekMessage(&m, r.peeked->hwnd, r.peeked->message, r.peeked->message, PM_REMOVE);
}

uint16_t send_event(Run& r, uint16_t code) {
    FORMRECORD* f = form_of(r.o);
    if (!f || !f->event_msg) return 0;
    FCEVENT ev{r.o, code, 0, 0};
    // Zero lets the handler go on; any non-zero answer becomes the handler's own result, which
    // DOFCTRL treats as removed (1 to 3), passed to the filter (4) or ending the loop (above 4).
    auto answer = uint16_t(SendMessage(r.wnd, f->event_msg, 0, reinterpret_cast<LPARAM>(&ev)));
    // An answer that says the message was removed: so it is.
    if (answer == H_REMOVED) take(r);
    return answer;
}

void draw_row(Run& r, uint16_t item) {
    // Item numbers are 1-based; 0 means no item and is skipped, so callers may push 0 into their
    // row lists.
    if (item) draw_list_rows(r.s, r.o, item, 1);
}

// Selects item a with key flags k; true when the selection changed.
bool choose(Run& r, uint16_t a, uint16_t k, bool after_search) {
    DATAOBJECT* o = r.o;
    LISTEXT* x = r.x;
    // An empty list never changes.
    if (!x->item_count) return false;
    // Choosing 0 clears the selection (and a list's anchor) but reports no change, so no selection
    // event follows.
    if (!a) {
        clear_selection(o);
        if (o->type == FT_LIST) o->anchor = 0;
        return false;
    }
    bool many = multi(r);
    // Re-choosing the selected item of a single-selection control is no change.
    if (!many && o->selection == a) return false;
    // Every row whose look may change is collected here so each is repainted once at the end.
    std::vector<uint16_t> rows;
    // Without Ctrl in a multi-selection list, or always in a single-selection one, the old
    // selection is cleared and its rows remembered for repainting.
    if (!(many && (k & KF_CTRL))) {
        if (!many) {
            rows.push_back(o->selection);
        } else {
            for (uint16_t i = 1; i <= x->item_count; ++i)
                if (item_selected(o, x, i)) rows.push_back(i);
        }
        clear_selection(o);
    }
    uint16_t old = o->current;
    rows.push_back(old);
    o->current = 0;
    bool range = many && (k & KF_SHIFT);
    if (range) {
        // The range starts at the anchor, else the old current item, else the target itself. With
        // anchor 3 and Shift on item 7, items 3 to 7 are inserted. A stale anchor past the end is
        // clamped: anchor 10 with 6 items and target 2 inserts 2 to 6.
        uint16_t from = o->anchor ? o->anchor : old ? old : a;
        from = std::min<uint16_t>(from, x->item_count);
        for (uint16_t i = std::min(from, a); i <= std::max(from, a); ++i) {
            sel_insert(o, i);
            rows.push_back(i);
        }
    }
    o->current = a;
    // Ctrl toggles the target in a multi-selection list; a selected item is removed.
    if (many && (k & KF_CTRL) && item_selected(o, x, a))
        sel_remove(o, a);
    else if (many)
        sel_insert(o, a);
    else
        o->selection = a;
    // This flag is what STOPFCEDIT reports as a modification.
    o->flags1 |= FH1_USERCHANGED;
    // The anchor moves only on a non-Shift choice, so repeated Shift choices all extend from the
    // same anchor.
    if (many && !range) o->anchor = a;
    rows.push_back(a);
    // top_index counts the rows above the view while items are 1-based. With top 5 and 4 visible
    // rows (items 6 to 9), choosing 3 sets top 2, and choosing 12 sets top 8 (items 9 to 12).
    uint16_t top = o->top_index, v = x->visible_rows;
    if (a <= top)
        top = uint16_t(a - 1);
    else if (v && a > top + v)
        top = uint16_t(a - v);
    // A scroll repaints the whole view; otherwise only the collected rows, sorted and made unique,
    // are redrawn.
    if (top != o->top_index) {
        o->top_index = top;
        draw_list_view(r.s, o);
    } else {
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        for (uint16_t i : rows) draw_row(r, i);
    }
    if (is_combo(r)) {
        // After a search the field takes the item's key from the first visible column, replacing
        // the typed text with the item's own spelling.
        if (after_search)
            edit_from_text(r.s, o, list_node_key(item_node(x, a, first_visible_column(x))));
        else
            edit_from_item(r.s, o, a);
        draw_combo_text_field(r.s, o);
    }
    r.changed = true;
    return true;
}

// Drops every space, so "New  York" and "NewYork" compare equal when a column asks for loose
// matching.
std::string squeezed(const char* t) {
    std::string s;
    for (; *t; ++t)
        if (*t != ' ') s += *t;
    return s;
}

// Type-ahead: a list or drop-down list compares the first character, a
// combo with a text field the whole text. True when an item was selected.
bool type_ahead(Run& r, const char* text) {
    DATAOBJECT* o = r.o;
    LISTEXT* x = r.x;
    bool whole = has_field(r);
    // Whole-text matching needs a visible column to read keys from.
    if (whole && !has_visible_column(x)) return false;
    uint16_t col = first_visible_column(x);
    // Bit 0x2000 of the column word turns on space-insensitive comparison.
    bool loose = x->col_words[col] & 0x2000;
    auto norm = [&](const char* t) { return loose ? squeezed(t) : std::string(t); };
    std::string want = norm(text);
    uint16_t found = 0, noted = 0;
    // An empty search text skips the loop entirely, so nothing is found and the view scrolls back
    // to the top.
    for (uint16_t i = 1; i <= x->item_count && !want.empty(); ++i) {
        std::string it = norm(list_node_key(item_node(x, i, col)));
        if (!whole) {
            // Only the first character is compared (count 1), and the scan always starts at item
            // 1, so typing the same letter again lands on the same first item. Items with an empty
            // key are skipped.
            if (!it.empty() && STRCOMPARENI(it.c_str(), want.c_str(), 1) == 0) {
                found = i;
                break;
            }
            continue;
        }
        // An exact match wins at once; otherwise the first item that starts with the text is
        // remembered for scrolling.
        if (STRCOMPAREI(it.c_str(), want.c_str()) == 0) {
            found = i;
            break;
        }
        if (!noted && STRCOMPARENI(it.c_str(), want.c_str(), uint32_t(want.size())) == 0) noted = i;
        // Selected items passed over before a match are deselected and repainted, so a field text
        // that matches nothing leaves no item selected.
        if (item_selected(o, x, i)) {
            o->selection = 0;
            draw_row(r, i);
        }
    }
    if (found) return choose(r, found, 0, whole);
    uint16_t top = 0;
    // With no match, a combo field scrolls its first prefix match to the top without leaving a
    // partial last page: 20 items, 5 visible and prefix match 18 give top min(17, 15) = 15. Every
    // other miss scrolls to the top.
    if (whole && noted) top = uint16_t(std::min<int>(noted - 1, std::max(0, int(x->item_count) - int(x->visible_rows))));
    if (top != o->top_index) {
        o->top_index = top;
        draw_list_view(r.s, o);
    }
    return false;
}

// Type-ahead from a key code or character (ANSI).
uint16_t type_key(Run& r, unsigned code) {
    char c = char(code);
    // The character is converted in place with AnsiToOemBuff before matching.
    AnsiToOemBuff(&c, &c, 1);
    char t[2] = {c, 0};
    // changed is reset so this call can tell whether its own search changed the selection, then
    // restored by OR so earlier changes in the run are kept.
    bool before = r.changed;
    r.changed = false;
    type_ahead(r, t);
    bool now = r.changed;
    r.changed = before || now;
    if (now)
        if (uint16_t a = send_event(r, EV_SELECTION)) return a;
    return H_TAKEN;
}

// The combo's text looked up after a change of its field.
uint16_t lookup(Run& r, uint16_t result) {
    bool before = r.changed;
    r.changed = false;
    // A null edit or text searches for the empty string, which matches nothing.
    type_ahead(r, r.o->combo_edit && r.o->combo_edit->text ? r.o->combo_edit->text : "");
    bool now = r.changed;
    r.changed = before || now;
    if (now) {
        if (uint16_t a = send_event(r, EV_SELECTION)) return a;
    } else {
        // Without a new selection the field is repainted anyway to show the edited text.
        draw_combo_text_field(r.s, r.o);
    }
    return result;
}

bool gain_focus(Run& r) {
    DATAOBJECT* o = r.o;
    // Bit 0x04 marks the field's caret as created; the caret is built only once per focus.
    if (has_field(r) && !(o->state & 0x04)) {
        // A non-zero result of edit_buffer refuses the focus; combo_handler beeps.
        if (edit_buffer(o)) return false;
        ListAreas a = areas(r);
        // The caret is a.f1 wide and one row (a.R) high.
        CreateCaret(r.wnd, nullptr, a.f1, a.R);
        SetCaretBlinkTime(250);
        SetCaretPos(0, 0);
        ShowCaret(r.wnd);
        COMBOEDIT* e = o->combo_edit;
        // The whole text is selected on a fresh object or when bit 0x40, set by STARTFCEDIT, is
        // on; clearing 0x40 makes this happen once per edit session. strnlen caps the length at
        // 255.
        if ((o->state == 0 && o->pressed == 0) || (o->state & 0x40)) {
            e->sel_start = 0;
            e->caret = e->sel_end = uint16_t(strnlen(e->text, 255));
            e->first_visible = 0;
            o->state &= uint8_t(~0x40);
        }
        edit_fit(r.s, o);
        o->state |= 0x04;
    }
    // Bit 0x02 is the focus bit that the mouse handlers require before acting.
    o->state |= 0x02;
    if (r.x->item_count) {
        // The old current row is repainted with current cleared, then current moves to the low
        // word of the current selection, or to item 1 when there is none.
        uint16_t old = o->current;
        o->current = 0;
        draw_row(r, old);
        uint32_t sel = 0;
        GETOBJCURSEL(o, &sel, 0);
        o->current = (sel & 0xFFFF) ? uint16_t(sel) : 1;
        draw_row(r, o->current);
    }
    if (is_combo(r)) draw_combo_text_field(r.s, o);
    return true;
}

void lose_focus(Run& r) {
    DATAOBJECT* o = r.o;
    uint16_t old = o->current;
    // Current is cleared first so the repaint draws the row as not current.
    o->current = 0;
    draw_row(r, old);
    o->state &= uint8_t(~0x02);
    if (!is_combo(r)) return;
    if (o->state & 0x04) {
        DestroyCaret();
        o->state &= uint8_t(~0x04);
    }
    // An open drop-down (bit 0x08) of a non-simple combo is closed only while bit 0x01 is clear;
    // otherwise only the field is repainted.
    if (!(o->state & 0x08) || simple(r))
        draw_combo_text_field(r.s, o);
    else if (!(o->state & 0x01))
        combo_toggle(r.s, o);
}

// The item under a point of the item area, limited to the items.
uint16_t row_at(Run& r, const ListAreas& a, int y) {
    // With the item area at y 40, rows 16 high, top_index 3 and a press at y 75, k is 2 and the
    // item is 6. max(1, a.R) avoids a division by zero, and the clamp keeps the result between 1
    // and the item count.
    int k = (y - a.items.top) / std::max(1, a.R);
    return uint16_t(std::clamp<int>(k + r.o->top_index + 1, 1, std::max<int>(1, r.x->item_count)));
}

// Selects the row under the mouse and follows it while the button is held;
// true when the selection changed.
bool track_items(Run& r, POINT p, uint16_t k) {
    DATAOBJECT* o = r.o;
    LISTEXT* x = r.x;
    bool single = !multi(r);
    uint16_t before = o->selection;
    bool any = false;
    ListAreas a = areas(r);
    any |= choose(r, row_at(r, a, p.y), k, false);
    // A single-selection control compares the selection before and after, so dragging away and
    // back to the original row counts as no change.
    if (!button_held()) return single ? o->selection != before : any;
    int y = p.y;
    bool ticking = false;
    auto step = [&] {
        ListAreas now = areas(r);
        uint16_t target;
        bool outside = y < now.items.top || y > now.items.bottom;
        // Above the rows the target is item top_index, the one just above the view; below them it
        // is the one just below, capped at the last item. choose then scrolls by one row. A target
        // of 0 (view already at the top) is skipped.
        if (y < now.items.top)
            target = o->top_index;
        else if (y > now.items.bottom)
            target = uint16_t(std::min<int>(o->top_index + x->visible_rows + 1, x->item_count));
        else
            target = row_at(r, now, y);
        // A 50 ms timer runs only while the pointer is outside the rows, so the list keeps
        // scrolling while the mouse is still.
        if (outside != ticking) {
            ticking = outside;
            if (outside) SetTimer(r.wnd, kListTimer, 50, nullptr);
            else KillTimer(r.wnd, kListTimer);
        }
        // Drag steps pass KF_SHIFT, so a multi-selection list extends a range from the anchor;
        // single-selection ignores it.
        if (target && target != o->current) any |= choose(r, target, KF_SHIFT, false);
    };
    track_mouse(r.wnd, [&](const MSG& m) {
        if (m.message == WM_MOUSEMOVE) {
            y = logical(r, m.lParam).y;
            step();
        } else if (m.wParam == kListTimer) {
            step();
        }
    });
    // The timer may still run if the button was released outside the rows.
    KillTimer(r.wnd, kListTimer);
    return single ? o->selection != before : any;
}

// A press on the list's scroll bar or heading row; true when taken.
bool bar_press(Run& r, POINT p) {
    DATAOBJECT* o = r.o;
    LISTEXT* x = r.x;
    ListAreas a = areas(r);
    ListBar b;
    if (!list_bar(r.s, o, x, a, &b) || !in(b.bar, p)) {
        // The heading row is R + f1 - 1 high at the top of the list and is active only with list
        // flag 0x0004; a press there is removed and does nothing else.
        RECT head{a.list.left, a.list.top, a.list.right, a.list.top + a.R + a.f1 - 1};
        if (!(x->flags & 0x0004) || !in(head, p)) return false;
        take(r);
        return true;
    }
    take(r);
    // Parts, by y: 0x1000 the top arrow, 0x2000 the bottom arrow, 0x3000 above the thumb, 0x5000
    // the thumb (arrow high), 0x4000 below it. 0 means no bar or no thumb.
    auto part_at = [&](int y) -> uint16_t {
        ListAreas now = areas(r);
        ListBar nb;
        if (!list_bar(r.s, o, x, now, &nb)) return 0;
        if (y < nb.bar.top + nb.arrow) return 0x1000;
        if (y > nb.bar.bottom - nb.arrow) return 0x2000;
        if (nb.thumb < 0) return 0;
        if (y < nb.thumb) return 0x3000;
        if (y < nb.thumb + nb.arrow) return 0x5000;
        return 0x4000;
    };
    uint16_t part = part_at(p.y);
    // span is the largest top_index, the item count minus the visible rows, never below 0.
    int n = x->item_count, v = x->visible_rows, span = std::max(0, n - v);
    int start_y = p.y, start_top = o->top_index, y = p.y;
    auto act = [&](bool repeat) {
        // The thumb follows the pointer anywhere; other parts act only while the pointer is still
        // over the part first pressed.
        bool over = part == 0x5000 || part_at(y) == part;
        int top = o->top_index;
        if (over) {
            switch (part) {
                case 0x1000: top -= 1; break;
                case 0x2000: top += 1; break;
                case 0x3000: top -= std::max(1, v - 1); break;
                case 0x4000: top += std::max(1, v - 1); break;
                case 0x5000:
                    // The thumb moves top in proportion to the drag: with span 30 and travel 60,
                    // dragging 20 pixels adds 10 to the starting top. Timer repeats do not move
                    // it.
                    if (!repeat && b.travel > 0) top = start_top + (y - start_y) * span / b.travel;
                    break;
            }
        }
        top = std::clamp(top, 0, span);
        // pressed holds the part's high byte (0x10 to 0x50) so the part is drawn pressed, or 0
        // once the pointer leaves it.
        uint8_t shown = uint8_t(over ? part >> 8 : 0);
        bool redraw = top != o->top_index || shown != o->pressed;
        o->pressed = shown;
        if (top != o->top_index) {
            o->top_index = uint16_t(top);
            draw_list_view(r.s, o);
        } else if (redraw) {
            draw_list_scroll(r.s, o);
        }
    };
    // A press on the bar but on no part is still consumed.
    if (!part) return true;
    act(false);
    if (button_held()) {
        // The first repeat comes after 200 ms, later ones every 50 ms.
        SetTimer(r.wnd, kListTimer, 200, nullptr);
        bool first = true;
        track_mouse(r.wnd, [&](const MSG& m) {
            if (m.message == WM_MOUSEMOVE) {
                y = logical(r, m.lParam).y;
                if (part == 0x5000) act(false);
            } else if (m.wParam == kListTimer) {
                if (part != 0x5000) act(true);
                if (first) SetTimer(r.wnd, kListTimer, 50, nullptr);
                first = false;
            }
        });
        KillTimer(r.wnd, kListTimer);
    }
    // Cleared after the loop so the bar is drawn unpressed again.
    o->pressed = 0;
    draw_list_scroll(r.s, o);
    return true;
}

// The new current item of a navigation key; false when the key is none.
bool nav_target(Run& r, unsigned vk, uint16_t* out) {
    DATAOBJECT* o = r.o;
    // The page step is one less than the visible rows, or 1 when none are known. With current 10
    // and 5 visible, PgUp gives 6; PgDn gives 14, or the last item when fewer than 14 + 4 remain.
    int c = o->current, v = r.x->visible_rows, n = r.x->item_count, s = v ? v - 1 : 1;
    bool sel = c && item_selected(o, r.x, uint16_t(c));
    bool combo = is_combo(r), dl = list_only(r);
    int a = 0;
    switch (vk) {
        case VK_PRIOR: a = s < c ? c - s : 1; break;
        case VK_NEXT: a = n - s >= c ? c + s : n; break;
        case VK_END:
        case VK_HOME:
            // A combo takes Home and End only as a drop-down list whose current item is selected.
            if (combo && !(dl && sel)) return false;
            a = vk == VK_END ? n : 1;
            break;
        case VK_LEFT:
        case VK_UP:
            // In a combo the arrows need a selected current item, and Left/Right act only in a
            // drop-down list. In a list an unselected current item yields 0, so the key is taken
            // but nothing moves.
            if (combo && vk == VK_LEFT && !dl) return false;
            if (combo && !sel) return false;
            if (sel) a = c - 1;
            break;
        case VK_RIGHT:
        case VK_DOWN:
            if (combo && vk == VK_RIGHT && !dl) return false;
            if (combo && !sel) return false;
            if (sel) a = c + 1;
            break;
        default: return false;
    }
    *out = a >= 1 && a <= n ? uint16_t(a) : 0;
    return true;
}

uint16_t navigate(Run& r, uint16_t a) {
    // Live Shift and Ctrl are passed, so Shift+arrow extends a range in a multi-selection list.
    if (a && choose(r, a, key_flags(), false))
        if (uint16_t e = send_event(r, EV_SELECTION)) return e;
    return H_TAKEN;
}

// Bit 29 of a key message's lParam is the context code, set while Alt is held.
bool alt_down(LPARAM lp) { return lp & (LPARAM(1) << 29); }

uint16_t list_handler(Run& r, const FCMESSAGE& m) {
    DATAOBJECT* o = r.o;
    switch (m.message) {
        case WM_SETFOCUS: gain_focus(r); return H_TRANSLATE;
        case WM_KILLFOCUS: lose_focus(r); return H_TRANSLATE;
        case WM_KEYDOWN: {
            uint16_t a = 0;
            if (nav_target(r, unsigned(m.wParam), &a)) return navigate(r, a);
            // Keys with Alt or Ctrl, and codes below 32, are left for the filter; other key codes
            // start type-ahead.
            if (alt_down(m.lParam) || (key_flags() & KF_CTRL) || m.wParam < 32) return H_NOT;
            return type_key(r, unsigned(m.wParam));
        }
        case WM_CHAR:
            if (!m.wParam) return H_TRANSLATE;
            if (alt_down(m.lParam) || (key_flags() & KF_CTRL) || m.wParam < 32) return H_NOT;
            return type_key(r, unsigned(m.wParam));
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            POINT p = logical(r, m.lParam);
            ListAreas a = areas(r);
            if (!in(a.list, p)) return H_NOT;
            // A press in the list but outside the rows goes to the scroll bar; H_REMOVED tells
            // DOFCTRL that take already removed it.
            if (!in(a.items, p)) return bar_press(r, p) ? H_REMOVED : H_NOT;
            if (!(o->state & 0x02)) return H_NOT;
            // The press or double-click event goes first; a non-zero answer stops the handling
            // before any selection.
            if (uint16_t e = send_event(r, m.message == WM_LBUTTONDBLCLK ? EV_DOUBLE : EV_PRESS)) return e;
            // The press must leave the queue before tracking, or track_mouse would pick it up
            // again and dispatch it.
            take(r);
            // The mouse wParam carries MK_SHIFT and MK_CONTROL, which equal KF_SHIFT and KF_CTRL.
            if (track_items(r, p, uint16_t(m.wParam) & (KF_SHIFT | KF_CTRL)))
                if (uint16_t e = send_event(r, EV_SELECTION)) return e;
            return r.peek() ? H_REMOVED : H_TRANSLATE;
        }
        default: return H_NOT;
    }
}

uint16_t combo_handler(Run& r, const FCMESSAGE& m) {
    DATAOBJECT* o = r.o;
    switch (m.message) {
        case WM_SETFOCUS:
            if (!gain_focus(r)) {
                MessageBeep(16);
                return H_NOT;
            }
            return H_TRANSLATE;
        case WM_KILLFOCUS: lose_focus(r); return H_TRANSLATE;
        case WM_KEYDOWN: {
            uint16_t a = 0;
            if (nav_target(r, unsigned(m.wParam), &a)) return navigate(r, a);
            if (alt_down(m.lParam)) return H_NOT;
            uint16_t k = key_flags();
            if (has_field(r)) {
                // A non-zero edit_key result means the field did not take the key; otherwise the
                // new text is searched for.
                if (edit_key(r.s, r.wnd, o, unsigned(m.wParam), k & KF_SHIFT, k & KF_CTRL)) return H_NOT;
                return lookup(r, H_TAKEN);
            }
            if ((k & KF_CTRL) || m.wParam < 32) return H_NOT;
            return type_key(r, unsigned(m.wParam));
        }
        case WM_CHAR:
            if (!m.wParam) return H_TRANSLATE;
            // Characters go only to a combo's text field.
            if (alt_down(m.lParam) || (key_flags() & KF_CTRL) || !has_field(r)) return H_NOT;
            if (edit_char(r.s, o, uint8_t(m.wParam))) return H_NOT;
            return lookup(r, H_TRANSLATE);
        case WM_SYSKEYDOWN:
            // Alt+Up or Alt+Down opens or closes the drop-down, except in a simple combo.
            if ((m.wParam == VK_UP || m.wParam == VK_DOWN) && !simple(r)) {
                combo_toggle(r.s, o);
                return H_TAKEN;
            }
            return H_NOT;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            POINT p = logical(r, m.lParam);
            ListAreas a = areas(r);
            if (!list_hit_px(a, o, p)) return H_NOT;
            uint16_t code = m.message == WM_LBUTTONDBLCLK ? EV_DOUBLE : EV_PRESS;
            bool button = !simple(r) && in(a.button, p);
            if (in(a.text, p) && !button) {
                if (uint16_t e = send_event(r, code)) return e;
                if (!(o->state & 0x02)) return H_NOT;
                if (list_only(r)) {
                    combo_toggle(r.s, o);
                    return H_TRANSLATE;
                }
                // When edit_press does not take the press it stays in the queue to be removed by
                // DOFCTRL.
                if (!edit_press(r.s, r.wnd, o, p)) return H_TRANSLATE;
                take(r);
                return r.peek() ? H_REMOVED : H_TRANSLATE;
            }
            if (button) {
                if (!(o->state & 0x02)) return H_NOT;
                combo_toggle(r.s, o);
                return H_TRANSLATE;
            }
            if ((o->state & 0x08) && in(a.items, p)) {
                if (uint16_t e = send_event(r, code)) return e;
                if (!(o->state & 0x02)) return H_NOT;
                take(r);
                bool changed = track_items(r, p, uint16_t(m.wParam) & (KF_SHIFT | KF_CTRL));
                // The drop-down closes before the selection event, so the form sees the final
                // state.
                if (!simple(r) && (o->state & 0x08)) combo_toggle(r.s, o);
                if (changed)
                    if (uint16_t e = send_event(r, EV_SELECTION)) return e;
                return r.peek() ? H_REMOVED : H_TRANSLATE;
            }
            // Any other press inside the hit area is taken even if the bar does not take it, so it
            // never reaches the filter.
            return bar_press(r, p) ? H_REMOVED : H_TRANSLATE;
        }
        default: return H_NOT;
    }
}

uint16_t handle(Run& r, const FCMESSAGE& m) {
    // Messages for other windows are left unhandled, which sends them to DOFCTRL's filter.
    if (m.hwnd != r.wnd) return H_NOT;
    return is_combo(r) ? combo_handler(r, m) : list_handler(r, m);
}

// Sets *out and returns 0 only for a list or combo that has a list extension.
uint16_t check(FORMOBJECT* obj, DATAOBJECT** out) {
    if (!obj) return kBadParam;
    if (obj->type != FT_LIST && obj->type != FT_COMBO) return kBadType;
    auto* o = static_cast<DATAOBJECT*>(obj);
    if (!ext_of(o)) return kBadParam;
    *out = o;
    return 0;
}

void start_run(Run& r, FORMCONTEXT* ctx, DATAOBJECT* o, HWND wnd, HDC dc, uint32_t host) {
    // Attributes are loaded once here; areas reloads them before each geometry query.
    state_init(r.s, ctx, o->page, dc, 0xC7FF, host);
    r.wnd = wnd;
    r.o = o;
    r.x = ext_of(o);
    load_attrs(r.s, o);
}

}  // namespace
}  // namespace qxform

using namespace qxform;

QX_EXPORT int16_t PTINLISTAREA(FORMCONTEXT* ctx, FORMOBJECT* obj, uint16_t x, uint16_t y) {
    if (!ctx || !obj) return int16_t(kBadParam);
    if (obj->type != FT_LIST && obj->type != FT_COMBO) return int16_t(kBadType);
    auto* o = static_cast<DATAOBJECT*>(obj);
    // The coordinates are passed through start_x and start_y before the test; 0 means inside, -1
    // outside.
    return list_hit_area(ctx, o, start_x(ctx, x), start_y(ctx, y)) ? 0 : -1;
}

QX_EXPORT uint16_t STARTFCEDIT(FORMOBJECT* obj) {
    if (!obj) return kBadParam;
    if (obj->type != FT_LIST && obj->type != FT_COMBO) return kBadType;
    auto* o = static_cast<DATAOBJECT*>(obj);
    // Bit 0x40 makes the next focus gain select the whole field text; clearing the user-change
    // flag makes STOPFCEDIT report only changes made after this call.
    o->state |= 0x41;
    o->flags1 &= uint8_t(~FH1_USERCHANGED);
    return 0;
}

QX_EXPORT uint16_t STOPFCEDIT(FORMOBJECT* obj, uint16_t* modified) {
    if (!obj) return kBadParam;
    if (obj->type != FT_LIST && obj->type != FT_COMBO) return kBadType;
    auto* o = static_cast<DATAOBJECT*>(obj);
    o->state &= uint8_t(~0x41);
    // Reports 0x0100 for a change; the flag itself is left as it is.
    if (modified) *modified = (o->flags1 & FH1_USERCHANGED) ? 0x0100 : 0;
    return 0;
}

QX_EXPORT uint16_t DOFCMODIFY(FORMOBJECT* obj, uint16_t flag) {
    if (!obj) return kBadParam;
    if (obj->type != FT_LIST && obj->type != FT_COMBO) return kBadType;
    if (flag)
        obj->flags1 |= FH1_USERCHANGED;
    else
        obj->flags1 &= uint8_t(~FH1_USERCHANGED);
    return 0;
}

// Handles one message outside any loop: peeked stays null, so take does nothing.
QX_EXPORT int16_t SENDFCMESSAGE(FORMCONTEXT* ctx, HWND wnd, HDC dc, FORMOBJECT* obj, const FCMESSAGE* msg,
                                uint32_t origin, uint32_t host_data) {
    if (!ctx || !wnd || !msg) return int16_t(kBadParam);
    DATAOBJECT* o = nullptr;
    if (uint16_t e = check(obj, &o)) return int16_t(e);
    HDC use = dc;
    if (!use) {
        if (!(use = GetDC(wnd))) return int16_t(kNoMemory);
        // The high word of origin is the x origin and the low word the y origin.
        SetWindowOrg(use, int16_t(HIWORD(origin)), int16_t(LOWORD(origin)));
    }
    Run r;
    start_run(r, ctx, o, wnd, use, host_data);
    uint16_t h = handle(r, *msg);
    state_done(r.s);
    if (!dc) ReleaseDC(wnd, use);
    if (h == H_NOT) return -1;
    // -1 when unhandled, 6 (the value of EV_SELECTION) when the selection changed, else 0.
    return r.changed ? 6 : 0;
}

QX_EXPORT int16_t DOFCFOCUS(FORMCONTEXT* ctx, HWND wnd, HDC dc, FORMOBJECT* obj, uint16_t gain, uint32_t host_data) {
    // Passes origin 0, so a window DC keeps its origin at 0,0.
    FCMESSAGE m{wnd, gain ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0};
    return SENDFCMESSAGE(ctx, wnd, dc, obj, &m, 0, host_data);
}

QX_EXPORT int16_t DOFCTRL(FORMCONTEXT* ctx, FORMOBJECT* obj, HWND wnd, HDC dc, int16_t x, int16_t y,
                          uint16_t* flags, FCFILTERPROC filter, uint32_t host_data) {
    if (!ctx || !wnd || !dc || !flags || !filter) return int16_t(kBadParam);
    DATAOBJECT* o = nullptr;
    if (uint16_t e = check(obj, &o)) return int16_t(e);
    Run r;
    start_run(r, ctx, o, wnd, dc, host_data);
    // Flag bit 0x0001 starts the loop from a click at x, y in device units; a click outside the
    // hit area returns -1 with flags 0 before focus is touched.
    bool click = *flags & 0x0001;
    if (click) {
        POINT p{x, y};
        DPtoLP(dc, &p, 1);
        if (!list_hit_px(areas(r), o, p)) {
            *flags = 0;
            state_done(r.s);
            return -1;
        }
    }
    HWND before = GetFocus();
    // Focus is moved to the window only when it is elsewhere and is given back at the end.
    bool gave = before != wnd;
    if (gave) SetFocus(wnd);
    // Must precede the focus handler so bit 0x40 makes it select the whole field text.
    STARTFCEDIT(o);
    auto give_up = [&](uint16_t result, bool kill) {
        // Only the click failure undoes the focus already gained by the handler.
        if (kill) handle(r, {wnd, WM_KILLFOCUS, 0, 0});
        STOPFCEDIT(o, nullptr);
        *flags = 0;
        state_done(r.s);
        return int16_t(result);
    };
    uint16_t h = handle(r, {wnd, WM_SETFOCUS, 0, 0});
    // H_NOT, or any event answer above it, ends the run before the loop.
    if (h >= H_NOT) return give_up(h, false);
    if (click) {
        // The click is replayed with live key flags, which match the mouse wParam bits.
        h = handle(r, {wnd, WM_LBUTTONDOWN, key_flags(), MAKELPARAM(WORD(x), WORD(y))});
        if (h >= H_NOT) return give_up(h, true);
    }
    uint16_t end = 0;
    for (;;) {
        MSG m;
        // Messages are only peeked so each handler decides whether the message leaves the queue.
        if (!PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!WaitMessage()) break;  // nothing more can arrive
            continue;
        }
        r.peeked = &m;
        h = handle(r, {m.hwnd, m.message, m.wParam, m.lParam});
        r.peeked = nullptr;
        // H_TRANSLATE and H_TAKEN remove the message here; only H_TRANSLATE is translated, and
        // neither is dispatched.
        if (h < H_REMOVED) {
            MSG got;
            PeekMessage(&got, m.hwnd, m.message, m.message, PM_REMOVE);
            if (h == H_TRANSLATE) TranslateMessage(&got);
            continue;
        }
        // H_REMOVED means the handler already removed it.
        if (h == H_REMOVED) continue;
        // An event answer above H_NOT ends the loop and becomes the return value.
        if (h > H_NOT) {
            end = h;
            break;
        }
        // Unhandled messages go to the filter; false ends the loop with the message still queued
        // for the caller, true dispatches it normally.
        if (!filter(m.hwnd, m.message, m.wParam, m.lParam, host_data)) break;
        MSG got;
        if (PeekMessage(&got, m.hwnd, m.message, m.message, PM_REMOVE)) {
            TranslateMessage(&got);
            DispatchMessage(&got);
        }
    }
    handle(r, {wnd, WM_KILLFOCUS, 0, 0});
    uint16_t word = 0;
    // flags receives 0x0100 when the user changed the selection, else 0; the flag is then cleared
    // for the next run.
    STOPFCEDIT(o, &word);
    *flags = word;
    o->flags1 &= uint8_t(~FH1_USERCHANGED);
    state_done(r.s);
    if (gave) SetFocus(before);
    // 0 when the filter or an ended queue stopped the loop.
    return int16_t(end);
}
