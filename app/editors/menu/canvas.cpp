// The canvas of the menu and icon-bar editor: rows of opened lists, their
// item windows, layout, drawing, keys, mnemonics, selection, the press timer
// and captions edited in place.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editors/menu/menued.h"
#include "ports/menus.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qxplat/controls.h"
#include "qxplat/dialogs.h"
#include "qxplat/gdi.h"

using namespace qxplat;

namespace qx::editors {

namespace {

// The item window class name must match what register_canvas_classes registers, because item_at
// finds item windows by comparing the class name it reads back against kItemClass.
constexpr const char* kRowClass = "QXV3MENUITEMCLASS";
constexpr const char* kItemClass = "QXV3DRAGEDITCLASS";
// The id of the timer set on an item window at a press; it is killed when the button is released
// or when the timer itself fires.
constexpr UINT kPressTimer = 1;
constexpr UINT kLayout = WM_USER;  // to an item: bit 0 repaint, bit 1 recompute the width
// When sent to an item window, it runs place_submenu for that item.
constexpr UINT kPlaceSubmenu = WM_USER + 1;
// kLayout and kRelayoutRow share the same value but go to different window classes, so each window
// procedure reads it in its own way.
constexpr UINT kRelayoutRow = WM_USER;  // to a row: wParam non-zero also applies the menu-bar rule
// end_caption_edit accepts at most this many characters; a longer text beeps and leaves the item
// unchanged.
constexpr int kMaxCaption = 80;

// Passed as CreateWindow's creation parameter and copied into the row's MENUROWRECORD during
// WM_CREATE, so it only has to live until CreateWindow returns.
struct RowCreate {
    MENUTREELIST* list;
    uint16_t flags;
    uint16_t kind;
    HWND opener;
};

// The state of a press and a drag (one mouse at a time).
struct DragState {
    // pending is set at a press and cleared at the release. dragging is set once the press timer
    // fires and a drag begins. shift holds the Shift state at the press. double_click makes the
    // release that ends a double click do nothing.
    bool pending = false;
    bool dragging = false;
    bool shift = false;
    bool double_click = false;
    // The item where the press began; when that window is destroyed, the whole state is reset.
    HWND pressed = nullptr;
    HWND target = nullptr;  // the item before which the selection goes
    // No drop point was allowed at the cursor's last position; drop() then moves nothing.
    bool no_drop = true;
    // The row and the client rectangle of the inverted insertion bar. erase_bar inverts the same
    // rectangle a second time, so these must describe exactly what was drawn.
    HWND bar_row = nullptr;
    RECT bar{};
};
DragState g_drag;

// The in-place caption edit: its item window.
HWND g_edit_item = nullptr;
// Null when no edit is open, and start_caption_edit then refuses to open a second one.
// g_edit_previous holds the edit control's own procedure, which caption_edit_proc forwards to.
HWND g_edit = nullptr;
WNDPROC g_edit_previous = nullptr;

// The character height from the dialog base units, or 16 when its high word is zero; item heights
// derive from it.
int base_height() {
    const DWORD units = GetDialogBaseUnits();
    return HIWORD(units) ? HIWORD(units) : 16;
}

// A null record counts as not being a placeholder.
bool is_placeholder(const MENUITEMWINDOWRECORD* r) {
    return r && (r->flags & MTF_PLACEHOLDER);
}

// The mnemonic of a caption, upper-cased; 0 when none.
int mnemonic_of(const char* text) {
    for (const char* p = text; p && *p; ++p) {
        if (*p != '&') continue;
        // A doubled ampersand is an escaped '&' and is stepped over, so "Save && &Quit" yields
        // 'Q'; a trailing lone '&' yields 0.
        if (p[1] == '&') {
            ++p;
            continue;
        }
        // The byte is widened as unsigned, so characters above 127 are not passed to toupper as
        // negative values.
        return p[1] ? std::toupper(uint8_t(p[1])) : 0;
    }
    return 0;
}

// The picture of a button: its bitmap name, else its procedure's own.
std::string icon_picture(const MENUTREEITEM* item) {
    // A non-empty text wins, then the procedure name; an empty result means item_size treats the
    // button as having no picture.
    if (item->text && item->text[0]) return item->text;
    return item->procedure ? item->procedure : "";
}

HWND first_child(HWND w) {
    return GetWindow(w, GW_CHILD);
}

}  // namespace

// Slot 0 of an item window holds its record. It is set in WM_CREATE and zeroed in WM_NCDESTROY, so
// a destroyed item yields null, as does a null window.
MENUITEMWINDOWRECORD* item_record(HWND item) {
    return item ? reinterpret_cast<MENUITEMWINDOWRECORD*>(GetWindowLongPtr(item, 0)) : nullptr;
}

MENUROWRECORD* row_record(HWND row) {
    return row ? reinterpret_cast<MENUROWRECORD*>(GetWindowLongPtr(row, 0)) : nullptr;
}

// Items are children of rows and rows are children of the canvas, so two GetParent steps reach the
// canvas window, whose slot 0 holds the canvas record.
MENUCANVASRECORD* canvas_of_item(HWND item) {
    HWND row = item ? GetParent(item) : nullptr;
    HWND canvas = row ? GetParent(row) : nullptr;
    return canvas ? reinterpret_cast<MENUCANVASRECORD*>(GetWindowLongPtr(canvas, 0)) : nullptr;
}

namespace {

MENUCANVASRECORD* canvas_of_row(HWND row) {
    HWND canvas = row ? GetParent(row) : nullptr;
    return canvas ? reinterpret_cast<MENUCANVASRECORD*>(GetWindowLongPtr(canvas, 0)) : nullptr;
}

// The item windows of a row in the order of its list.
std::vector<HWND> row_items(HWND row) {
    std::vector<HWND> out;
    MENUROWRECORD* r = row_record(row);
    if (!r || !r->list) return out;
    std::vector<HWND> children;
    for (HWND c = first_child(row); c; c = GetWindow(c, GW_HWNDNEXT)) children.push_back(c);
    // Each list entry is matched against every child, so the order follows the tree list rather
    // than z-order; children with no matching record are left out.
    for (MENUTREEITEM* i = r->list->first; i; i = i->next)
        for (HWND c : children)
            if (MENUITEMWINDOWRECORD* ir = item_record(c); ir && ir->item == i) {
                out.push_back(c);
                break;
            }
    return out;
}

// Moves step places along list order; returns null when item is not in its row or the index falls
// outside, e.g. step -1 on the first item.
HWND next_in_row(HWND item, int step) {
    std::vector<HWND> items = row_items(GetParent(item));
    auto at = std::find(items.begin(), items.end(), item);
    if (at == items.end()) return nullptr;
    const long i = long(at - items.begin()) + step;
    return i >= 0 && i < long(items.size()) ? items[size_t(i)] : nullptr;
}

bool horizontal(HWND row) {
    MENUROWRECORD* r = row_record(row);
    return r && (r->flags & MRF_HORIZONTAL);
}

// The shortcut of an item (command 0 when none).
ACCENTRY shortcut_of(MENUCANVASRECORD* c, const MENUITEMWINDOWRECORD* r) {
    ACCENTRY e{};
    if (c && c->shortcuts && r && c->kind == MEK_MENU) ACCLISTFIND(c->shortcuts, uintptr_t(r->item), &e);
    return e;
}

// ACCKEYTEXT returns an allocated string, which is copied and then released with std::free; empty
// when the entry has no command.
std::string key_text(const ACCENTRY& e) {
    if (!e.command) return {};
    char* t = ACCKEYTEXT(&e);
    std::string s = t ? t : "";
    std::free(t);
    return s;
}

// An unavailable caption greyed through the pattern of bitmap 15017 in the
// current text colour; false when the brush cannot be made.
bool grey_caption(HDC dc, const std::string& caption, const RECT& rc) {
    auto pattern = reinterpret_cast<HBITMAP>(QXLOADBITMAP(15017));
    HBRUSH brush = pattern ? CreatePatternBrush(pattern) : nullptr;
    // The bitmap is deleted as soon as the brush exists; only the brush is used after this.
    if (pattern) DeleteObject(pattern);
    if (!brush) return false;
    // Carries the caption and the rectangle size to the GrayString callback through its data
    // argument; the callback draws from origin 0,0 into GrayString's own surface.
    struct Text {
        const std::string* caption;
        int width, height;
    } text{&caption, rc.right - rc.left, rc.bottom - rc.top};
    GrayString(
        dc, brush,
        [](HDC into, intptr_t data, int) {
            const auto* t = reinterpret_cast<const Text*>(data);
            RECT r{0, 0, t->width, t->height};
            DrawText(into, t->caption->c_str(), int(t->caption->size()), &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
            return true;
        },
        reinterpret_cast<intptr_t>(&text), 0, rc.left, rc.top, text.width, text.height);
    DeleteObject(brush);
    return true;
}

// Horizontal rows pad two spaces on each side. Vertical rows put four on the left, leaving room
// for the check tick drawn at x 2 to 9.
std::string padded(HWND row, const char* text) {
    return horizontal(row) ? "  " + std::string(text) + "  " : "    " + std::string(text) + "  ";
}

// Measures single-line text in the window's DC; gives 0 for empty text and 16 when no DC is
// available.
int text_width(HWND w, const std::string& text) {
    if (text.empty()) return 0;
    HDC dc = GetDC(w);
    if (!dc) return 16;
    RECT r{0, 0, 0, 0};
    DrawText(dc, text.c_str(), int(text.size()), &r, DT_SINGLELINE | DT_CALCRECT);
    ReleaseDC(w, dc);
    return r.right - r.left;
}

// The right-hand strip reserved on vertical submenu items; paint_item draws the arrow inside it.
constexpr int kArrowWidth = 8;
constexpr int kCheckWidth = 8;

// The natural size of an item window.
SIZE item_size(HWND item, int caption_width) {
    MENUITEMWINDOWRECORD* r = item_record(item);
    HWND row = GetParent(item);
    MENUROWRECORD* rr = row_record(row);
    // The default is 16 wide and one text line plus 2 high; it is returned unchanged when either
    // record is missing.
    SIZE s{16, base_height() + 2};
    if (!r || !rr) return s;
    const bool horiz = rr->flags & MRF_HORIZONTAL;
    // Icon buttons ask host::g_menus for their size, passing the flags and the item text read by
    // atoi (0 for non-numeric text). Without a picture or separator flag they stay 16 by 16, and a
    // placeholder is 16 by 26.
    if (r->flags & MTF_ICON) {
        int16_t w = 16, h = 16;
        if (!icon_picture(r->item).empty() || (r->flags & MTF_SEPARATOR))
            host::g_menus.icon_button_size(r->flags, uint16_t(std::atoi(r->item->text ? r->item->text : "")),
                                          0, &w, &h);
        if (r->flags & MTF_PLACEHOLDER) w = 16, h = 26;
        s.cx = w;
        s.cy = h;
        return s;
    }
    // In a vertical row a placeholder is 0 wide, so relayout_row stretches it to the row width,
    // and half a text line high.
    if (r->flags & MTF_PLACEHOLDER) {
        s.cx = horiz ? 16 : 0;
        if (!horiz) s.cy = base_height() / 2;
        return s;
    }
    if (r->flags & MTF_SEPARATOR) {
        s.cy = 7;
        s.cx = horiz ? 16 : 0;
        return s;
    }
    const int caption = text_width(item, padded(row, r->item->text));
    const std::string keys = key_text(shortcut_of(canvas_of_item(item), r));
    // Vertical items take the row's caption column. For example, a column of 80 with key text 40
    // wide gives max(16, 80 + 40 + 8) = 128; a vertical submenu item adds kArrowWidth + 1 = 9.
    s.cx =
        std::max(16, (horiz ? caption : std::max(caption, caption_width)) + text_width(item, keys) +
                         (keys.empty() ? 0 : 8) + (!horiz && (r->flags & MTF_SUBMENU) ? kArrowWidth + 1 : 0));
    return s;
}

void place_submenu(HWND item);

}  // namespace

// Lays a row out: item positions in list order, the caption column, the
// row's size; open submenus follow.
void relayout_row(HWND row) {
    MENUROWRECORD* rr = row_record(row);
    if (!rr) return;
    const bool horiz = rr->flags & MRF_HORIZONTAL;
    std::vector<HWND> items = row_items(row);
    int caption = 0;
    // The caption column is the widest padded caption among the plain text items of a vertical
    // row; horizontal rows leave it 0. paint_item starts key text at this column.
    if (!horiz)
        for (HWND i : items)
            if (MENUITEMWINDOWRECORD* r = item_record(i);
                r && !(r->flags & (MTF_SEPARATOR | MTF_PLACEHOLDER | MTF_ICON)))
                caption = std::max(caption, text_width(i, padded(row, r->item->text)));
    rr->caption_width = int16_t(caption);
    std::vector<SIZE> sizes;
    int widest = 0, tallest = 0, sum_w = 0, sum_h = 0;
    for (HWND i : items) {
        SIZE s = item_size(i, caption);
        sizes.push_back(s);
        widest = std::max(widest, int(s.cx));
        tallest = std::max(tallest, int(s.cy));
        sum_w += s.cx;
        sum_h += s.cy;
    }
    // A horizontal row is the sum of its widths by the tallest height; a vertical row is the
    // widest width by the sum of its heights.
    int width = horiz ? sum_w : widest, height = horiz ? tallest : sum_h;
    // widest is 0 only when every item is 0 wide, as with placeholders and separators. The width
    // then becomes at least 32, or 32 when the row has no opener.
    if (!horiz && widest <= 0) {
        // Only the placeholder: as wide as the row it hangs from.
        RECT o{};
        if (rr->opener) GetClientRect(GetParent(rr->opener), &o);
        width = std::max(32, int(o.right));
    }
    int x = 0, y = 0;
    for (size_t k = 0; k < items.size(); ++k) {
        // Each item of a vertical row gets the full row width; the items of a horizontal row all
        // share the tallest height.
        const int w = horiz ? sizes[k].cx : width, h = horiz ? tallest : sizes[k].cy;
        SetWindowPos(items[k], HWND_TOP, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        // The control id is rewritten to the list index, so ids follow list order after items
        // move.
        SetWindowLongPtr(items[k], GWL_ID, intptr_t(k));
        if (horiz)
            x += w;
        else
            y += h;
        InvalidateRect(items[k], nullptr, TRUE);
    }
    RECT wr{};
    GetWindowRect(row, &wr);
    POINT p{wr.left, wr.top};
    ScreenToClient(GetParent(row), &p);
    // The extra 2 covers the one-pixel WS_BORDER on each side, so the client area holds exactly
    // width by height.
    SetWindowPos(row, HWND_TOP, 0, 0, width + 2, height + 2, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Open submenus are moved after the items, since item positions may have changed;
    // update_canvas_scroll then sees the new extents.
    for (HWND i : items) place_submenu(i);
    update_canvas_scroll(GetParent(row));
}

namespace {

// Moves an item's open submenu next to it: below items of a horizontal row,
// at the right edge otherwise.
void place_submenu(HWND item) {
    MENUITEMWINDOWRECORD* r = item_record(item);
    if (!r || !r->submenu || !IsWindow(r->submenu)) return;
    HWND row = GetParent(item);
    HWND canvas = GetParent(row);
    RECT ir{};
    GetWindowRect(item, &ir);
    // The point is taken in screen coordinates and converted to the canvas, because submenu rows
    // are children of the canvas, not of the item.
    POINT p = horizontal(row) ? POINT{ir.left, ir.bottom} : POINT{ir.right, ir.top};
    ScreenToClient(canvas, &p);
    SetWindowPos(r->submenu, HWND_TOP, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    std::vector<HWND> sub = row_items(r->submenu);
    // Recursion carries nested open submenus along; it stops at items that have no open submenu.
    for (HWND s : sub) place_submenu(s);
}

HWND create_row(HWND canvas, MENUTREELIST* list, uint16_t flags, HWND opener, bool visible);

}  // namespace

// Posts WM_USER + 2 to the canvas's parent, so the update runs after the current message finishes
// rather than inside it.
void refresh_availability(MENUCANVASRECORD* canvas) {
    if (canvas) {
        HWND editor = GetParent(canvas->window);
        if (editor) PostMessage(editor, WM_USER + 2, 0, 0);
    }
}

namespace {

bool selection_contains(MENUCANVASRECORD* c, HWND w) {
    if (!c || !c->selection) return false;
    auto& v = c->selection->windows;
    return std::find(v.begin(), v.end(), w) != v.end();
}

// Keeps only the MSF_CLIPBOARD bit of the old flags and recomputes the rest. MSF_ROWS is set when
// two neighbouring entries lie in different rows. MSF_NOSUBMENU is set when no selected tree item
// has a submenu, which includes an empty selection. MSF_SEVERAL counts every entry, even one
// without a record.
void compute_selection_flags(MENUCANVASRECORD* c) {
    uint8_t f = c->selection_flags & MSF_CLIPBOARD;
    auto& v = c->selection->windows;
    HWND row = nullptr;
    bool no_sub = true;
    for (HWND w : v) {
        MENUITEMWINDOWRECORD* r = item_record(w);
        if (!r) continue;
        f |= MSF_ANY;
        if (r->flags & MTF_PLACEHOLDER) f |= MSF_PLACEHOLDER;
        if (r->item->submenu) no_sub = false;
        if (row && GetParent(w) != row) f |= MSF_ROWS;
        row = GetParent(w);
    }
    if (no_sub) f |= MSF_NOSUBMENU;
    if (v.size() > 1) f |= MSF_SEVERAL;
    c->selection_flags = f;
}

// True when one of the windows opened a row on the way up to item, or item
// opened (through its submenus) one of them.
bool related(HWND item, HWND other) {
    // Each step goes from a window to the opener of its row. Used to keep an item and its ancestor
    // or descendant out of the same selection.
    for (HWND w = item; w;) {
        MENUROWRECORD* rr = row_record(GetParent(w));
        w = rr ? rr->opener : nullptr;
        if (w == other) return true;
    }
    for (HWND w = other; w;) {
        MENUROWRECORD* rr = row_record(GetParent(w));
        w = rr ? rr->opener : nullptr;
        if (w == item) return true;
    }
    return false;
}

// Open submenus above their rows: the chain of the focus item.
void order_submenus(HWND item) {
    std::vector<HWND> rows;
    for (HWND w = item; w;) {
        MENUITEMWINDOWRECORD* r = item_record(w);
        // Inserting at the front leaves rows ordered from the outermost open submenu down to the
        // item's own; the reversed loop raises the deepest first, so the outermost ends uppermost.
        if (r && r->submenu) rows.insert(rows.begin(), r->submenu);
        MENUROWRECORD* rr = row_record(GetParent(w));
        w = rr ? rr->opener : nullptr;
    }
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        SetWindowPos(*it, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

}  // namespace

// With extend, a selected item is removed when toggle_only is 0 and kept when it is non-zero, and
// a selection holding a placeholder is not extended. Without extend, the old selection is
// repainted and cleared. The item joins only when fewer than 1023 windows are selected, no member
// is related by opener chain, and, for a placeholder, the selection is empty.
extern "C" void MENUSELECTITEM(HWND item, uint16_t extend, uint16_t toggle_only, uint16_t keep_focus) {
    MENUCANVASRECORD* c = canvas_of_item(item);
    MENUITEMWINDOWRECORD* r = item_record(item);
    if (!c || !r) return;
    auto& v = c->selection->windows;
    const uint8_t before = c->selection_flags;
    bool handled = false;
    if (extend) {
        if (c->selection_flags & MSF_PLACEHOLDER) {
            handled = true;
        } else if (selection_contains(c, item)) {
            if (!toggle_only) {
                v.erase(std::find(v.begin(), v.end(), item));
                InvalidateRect(item, nullptr, TRUE);
            }
            handled = true;
        }
    } else {
        for (HWND w : v)
            if (IsWindow(w)) InvalidateRect(w, nullptr, TRUE);
        v.clear();
    }
    if (!handled) {
        bool allowed = v.size() < 1023;
        for (HWND w : v)
            if (related(item, w)) allowed = false;
        if (is_placeholder(r) && !v.empty()) allowed = false;
        if (allowed) {
            v.push_back(item);
            InvalidateRect(item, nullptr, TRUE);
        }
    }
    compute_selection_flags(c);
    // Availability is only posted when the flags actually change, not on every selection step.
    if (c->selection_flags != before) refresh_availability(c);
    // Unless keep_focus is set, focus moves to the item and its open submenus are raised.
    if (!keep_focus) {
        SetFocus(item);
        order_submenus(item);
    }
}

namespace {

void close_row(HWND row);

// Closes every submenu opened from the items of a row.
void close_submenus_of(HWND row) {
    for (HWND i : row_items(row))
        if (MENUITEMWINDOWRECORD* r = item_record(i); r && r->submenu) close_row(r->submenu);
}

// Closes nested submenus first. It removes this row's items from the selection and focus, clears
// the opener's submenu handle and repaints the opener, then destroys the window.
void close_row(HWND row) {
    MENUROWRECORD* rr = row_record(row);
    if (!rr) return;
    close_submenus_of(row);
    MENUCANVASRECORD* c = canvas_of_row(row);
    if (c) {
        auto& v = c->selection->windows;
        bool removed = false;
        for (HWND i : row_items(row)) {
            auto at = std::find(v.begin(), v.end(), i);
            if (at != v.end()) v.erase(at), removed = true;
            if (c->focus_item == i) c->focus_item = nullptr;
        }
        if (removed) compute_selection_flags(c);
    }
    if (MENUITEMWINDOWRECORD* o = item_record(rr->opener)) {
        o->submenu = nullptr;
        InvalidateRect(rr->opener, nullptr, TRUE);
    }
    HWND focus = GetFocus();
    // Focus is handed to the opener before DestroyWindow, so keys keep going to an item window
    // instead of to a window being destroyed.
    if (focus && (focus == row || IsChild(row, focus)) && rr->opener) SetFocus(rr->opener);
    HWND canvas = GetParent(row);
    DestroyWindow(row);
    update_canvas_scroll(canvas);
}

HWND create_row(HWND canvas, MENUTREELIST* list, uint16_t flags, HWND opener, bool visible) {
    MENUCANVASRECORD* c = reinterpret_cast<MENUCANVASRECORD*>(GetWindowLongPtr(canvas, 0));
    // MRF_ROW is always added; the kind comes from the canvas, or is MEK_MENU when the canvas has
    // no record.
    RowCreate block{list, uint16_t(flags | MRF_ROW), c ? c->kind : uint16_t(MEK_MENU), opener};
    // The wait cursor covers WM_CREATE, which makes one item window per list entry.
    HCURSOR old = SetCursor(LoadCursor(0, IDC_WAIT));
    HWND row = CreateWindow(kRowClass, "", WS_CHILD | WS_BORDER | WS_CLIPSIBLINGS, 0, 0, 10, 10, canvas,
                            nullptr, 0, &block);
    SetCursor(old);
    if (!row) return nullptr;
    // A row whose WM_CREATE left no record is destroyed, and null is returned.
    if (!row_record(row)) {
        DestroyWindow(row);
        return nullptr;
    }
    // Bar items gain submenu lists before the first layout, so their sizes already account for
    // that.
    if (flags & MRF_MENUBAR)
        for (HWND i : row_items(row)) MENUCOMMITBARITEM(i);
    relayout_row(row);
    if (visible) ShowWindow(row, SW_SHOWNA);
    return row;
}

}  // namespace

// Returns 1 when it closed or opened a submenu and 0 otherwise. It beeps when the item claims a
// submenu but its tree item has none, or when the row cannot be created.
extern "C" uint16_t MENUITEMTOGGLEPOPUP(HWND item) {
    MENUITEMWINDOWRECORD* r = item_record(item);
    if (!r) return 0;
    if (r->submenu) {
        close_row(r->submenu);
        return 1;
    }
    if (!(r->flags & MTF_SUBMENU) || (r->flags & (MTF_PLACEHOLDER | MTF_SEPARATOR))) return 0;
    if (!r->item->submenu) {
        MessageBeep(0);
        return 0;
    }
    HWND canvas = GetParent(GetParent(item));
    // The row is created hidden, then placed, laid out, shown and raised, so it never appears at
    // its initial 0,0 position.
    HWND row = create_row(canvas, r->item->submenu, 0, item, false);
    if (!row) {
        MessageBeep(0);
        return 0;
    }
    r->submenu = row;
    place_submenu(item);
    relayout_row(row);
    ShowWindow(row, SW_SHOWNA);
    SetWindowPos(row, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    InvalidateRect(item, nullptr, TRUE);
    update_canvas_scroll(canvas);
    return 1;
}

// Only a non-placeholder, non-separator item of a menu-bar row that lacks MTF_SUBMENU is changed;
// every other case returns 1 untouched. A missing submenu list is built from a caption loaded from
// string 21302 plus a placeholder.
extern "C" uint16_t MENUCOMMITBARITEM(HWND item) {
    MENUITEMWINDOWRECORD* r = item_record(item);
    MENUROWRECORD* rr = row_record(GetParent(item));
    if (!r || !rr || !(rr->flags & MRF_MENUBAR) || (r->flags & (MTF_PLACEHOLDER | MTF_SEPARATOR))) return 1;
    if (r->flags & MTF_SUBMENU) return 1;
    r->flags |= MTF_SUBMENU;
    bool made = false;
    if (!r->item->submenu) {
        MENUTREELIST* sub = MENUTREENEWNODE(r->item);
        const std::string caption = qx::load_ansi_string(21302);
        MENUTREESTATE available{0, MTF_AVAILABLE};
        MENUTREESTATE placeholder{0, MTF_PLACEHOLDER};
        if (!sub || !MENUTREENEWITEM(sub, nullptr, caption.c_str(), "", "", 0, &available) ||
            !MENUTREENEWITEM(sub, nullptr, "", "", "", 0, &placeholder)) {
            MENUTREEFREE(sub);
            // On failure the flag is taken back, so the record matches the unchanged tree item.
            r->flags &= uint16_t(~MTF_SUBMENU);
            return 0;
        }
        made = true;
    }
    // Writes the record's flags, now including MTF_SUBMENU, back to the tree item, keeping its
    // reserved value and help context.
    MENUTREESTATE st{r->item->reserved, r->flags};
    if (!MENUTREESETITEM(r->item, nullptr, nullptr, nullptr, r->item->help_context, &st)) {
        if (made) MENUTREEFREE(r->item->submenu);
        r->flags &= uint16_t(~MTF_SUBMENU);
        return 0;
    }
    // Any shortcut keyed by this tree item is removed once the item has a submenu.
    if (MENUCANVASRECORD* c = canvas_of_row(GetParent(item)); c && c->shortcuts)
        ACCLISTREMOVE(c->shortcuts, uintptr_t(r->item));
    return 1;
}

namespace {

void set_focus_item(MENUCANVASRECORD* c, HWND item) {
    if (!c) return;
    HWND old = c->focus_item;
    c->focus_item = item;
    HWND row = GetParent(item);
    // Open submenus are reordered only when focus moves to another row.
    if (row != c->focus_row) {
        c->focus_row = row;
        order_submenus(item);
    }
    // The old focus item is repainted to remove its focus rectangle, unless it has already been
    // destroyed.
    if (old && old != item && IsWindow(old)) InvalidateRect(old, nullptr, TRUE);
    InvalidateRect(item, nullptr, TRUE);
    scroll_item_into_view(item);
    if (c->properties && IsWindow(c->properties)) SHOWITEMPROPERTIES(c->properties, item);
    refresh_availability(c);
}

// The top-level ancestor of an item (its item in the top row).
HWND bar_ancestor(HWND item) {
    HWND w = item;
    for (;;) {
        MENUROWRECORD* rr = row_record(GetParent(w));
        // Stops at the first item whose row has no opener, i.e. an item of a top row.
        if (!rr || !rr->opener) return w;
        w = rr->opener;
    }
}

bool hangs_from_bar(HWND row) {
    MENUROWRECORD* rr = row_record(row);
    // True for a row opened from an item of a horizontal row.
    return rr && rr->opener && horizontal(GetParent(rr->opener));
}

// A null target beeps. Ctrl moves focus only and leaves the selection as it is. Otherwise the
// target is selected, extending with Shift; toggle_only 1 keeps an already selected target
// selected.
void move_to(HWND to, bool ctrl, bool shift) {
    if (!to) {
        MessageBeep(0);
        return;
    }
    if (ctrl)
        SetFocus(to);
    else
        MENUSELECTITEM(to, shift, 1, 0);
}

void key_down(HWND item, WPARAM vk) {
    MENUITEMWINDOWRECORD* r = item_record(item);
    MENUCANVASRECORD* c = canvas_of_item(item);
    if (!r || !c) return;
    HWND row = GetParent(item);
    MENUROWRECORD* rr = row_record(row);
    const bool ctrl = GetKeyState(VK_CONTROL) < 0, shift = GetKeyState(VK_SHIFT) < 0;
    const bool horiz = horizontal(row);
    // During a drag only Escape acts: it ends the drag without a drop and releases the capture.
    if (g_drag.dragging) {
        if (vk == VK_ESCAPE) {
            g_drag.dragging = false;
            g_drag.pending = false;
            ReleaseCapture();
            SetCursor(LoadCursor(0, IDC_ARROW));
        }
        return;
    }
    // Arrows are mapped relative to the row: in a horizontal row Left and Right go along it and Up
    // and Down go across, and the reverse in vertical rows. For example, Down on a bar item gives
    // across = 1.
    int along = 0, across = 0;
    switch (vk) {
        case VK_LEFT:
            (horiz ? along : across) = -1;
            break;
        case VK_RIGHT:
            (horiz ? along : across) = 1;
            break;
        case VK_UP:
            (horiz ? across : along) = -1;
            break;
        case VK_DOWN:
            (horiz ? across : along) = 1;
            break;
        case VK_SPACE:
            MENUSELECTITEM(item, 1, 0, 0);
            return;
        case VK_RETURN:
            MENUITEMTOGGLEPOPUP(item);
            return;
        // Escape first closes any submenu open from this row; otherwise it selects the opener and
        // closes this row. In a top row with nothing open it does nothing.
        case VK_ESCAPE: {
            bool open = false;
            for (HWND i : row_items(row))
                if (MENUITEMWINDOWRECORD* ir = item_record(i); ir && ir->submenu) open = true;
            if (open) {
                close_submenus_of(row);
            } else if (rr->opener) {
                HWND opener = rr->opener;
                MENUSELECTITEM(opener, 0, 0, 0);
                close_row(row);
            }
            return;
        }
        default:
            return;
    }
    if (along) {
        HWND to = next_in_row(item, along);
        // Left on the first item of a drop-down from the bar goes back to the bar item.
        if (!to && along < 0 && hangs_from_bar(row)) to = rr->opener;
        move_to(to, ctrl, shift);
        return;
    }
    // Moving across into an item with a submenu opens it, or enters its first item when it is
    // already open; otherwise focus moves to the next item of the top row.
    if (across > 0) {
        if (r->item->submenu && (r->flags & MTF_SUBMENU) && !(r->flags & MTF_PLACEHOLDER)) {
            if (!r->submenu) {
                MENUITEMTOGGLEPOPUP(item);
                return;
            }
            std::vector<HWND> sub = row_items(r->submenu);
            move_to(sub.empty() ? nullptr : sub.front(), ctrl, shift);
            return;
        }
        move_to(next_in_row(bar_ancestor(item), 1), ctrl, shift);
        return;
    }
    // Leaving a submenu.
    if (horiz || hangs_from_bar(row)) {
        // Within the bar or its drop-down, an open submenu of this item is closed first. The bar
        // itself beeps; a drop-down moves to the previous bar item. Deeper rows return to their
        // opener.
        if (r->submenu) {
            close_row(r->submenu);
            return;
        }
        if (horiz) {
            MessageBeep(0);
            return;
        }
        move_to(next_in_row(bar_ancestor(item), -1), ctrl, shift);
        return;
    }
    move_to(rr->opener, ctrl, shift);
}

void mnemonic(HWND item, int ch) {
    const int want = std::toupper(ch);
    std::vector<HWND> items = row_items(GetParent(item));
    auto at = std::find(items.begin(), items.end(), item);
    // The search starts after the current item and wraps around. With "&File", "&Format" and
    // "&Edit" and focus on File, pressing f selects Format, and pressing it again selects File.
    size_t start = at == items.end() ? 0 : size_t(at - items.begin()) + 1;
    for (size_t k = 0; k < items.size(); ++k) {
        HWND w = items[(start + k) % items.size()];
        MENUITEMWINDOWRECORD* r = item_record(w);
        // Separators and placeholders never match a mnemonic.
        if (r && !(r->flags & (MTF_SEPARATOR | MTF_PLACEHOLDER)) && mnemonic_of(r->item->text) == want) {
            MENUSELECTITEM(w, 0, 0, 0);
            return;
        }
    }
    MessageBeep(0);
}

// Fills with the highlight colour when selected. Icon items are drawn by host::g_menus with state
// 1 for checked, 2 for unavailable and 0 otherwise, with checked taking precedence. Text items
// draw a separator line or a caption, key text, tick and arrow.
void paint_item(HWND item) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(item, &ps);
    MENUITEMWINDOWRECORD* r = item_record(item);
    MENUCANVASRECORD* c = canvas_of_item(item);
    HWND row = GetParent(item);
    MENUROWRECORD* rr = row_record(row);
    if (!r || !c || !rr) {
        EndPaint(item, &ps);
        return;
    }
    RECT rc{};
    GetClientRect(item, &rc);
    const bool selected = selection_contains(c, item);
    if (r->flags & MTF_ICON) {
        HBRUSH bg = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        FillRect(dc, &rc, bg);
        DeleteObject(bg);
        if (!(r->flags & MTF_PLACEHOLDER)) {
            RECT b = rc;
            if (selected) InflateRect(&b, -2, -2);
            const uint16_t state = (r->flags & MTF_CHECKED) ? 1 : !(r->flags & MTF_AVAILABLE) ? 2 : 0;
            const std::string picture =
                (r->flags & MTF_SEPARATOR) ? std::string(r->item->text) : icon_picture(r->item);
            host::g_menus.draw_icon_button(r->flags, picture.c_str(), state, dc, &b);
        }
    } else {
        HBRUSH bg = CreateSolidBrush(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
        FillRect(dc, &rc, bg);
        DeleteObject(bg);
        const COLORREF text = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
        if (r->flags & MTF_SEPARATOR) {
            if (!(r->flags & MTF_PLACEHOLDER)) {
                HPEN pen =
                    CreatePen(PS_SOLID, 1, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWFRAME));
                HGDIOBJ old = SelectObject(dc, pen);
                MoveTo(dc, rc.left, (rc.top + rc.bottom) / 2);
                LineTo(dc, rc.right, (rc.top + rc.bottom) / 2);
                SelectObject(dc, old);
                DeleteObject(pen);
            }
        } else if (!(r->flags & MTF_PLACEHOLDER)) {
            SetBkMode(dc, TRANSPARENT);
            const bool grey = !(r->flags & MTF_AVAILABLE);
            // Grey text is used for an unavailable item that is not selected when COLOR_GRAYTEXT
            // is non-zero; a value of 0 counts as no grey colour.
            const bool grey_text = grey && !selected && GetSysColor(COLOR_GRAYTEXT);
            SetTextColor(dc, grey_text ? GetSysColor(COLOR_GRAYTEXT) : text);
            const std::string caption = padded(row, r->item->text);
            RECT tr = rc;
            // Greyed through the pattern when selected or without a grey-text colour.
            const bool patterned = grey && !grey_text && grey_caption(dc, caption, rc);
            if (!patterned)
                DrawText(dc, caption.c_str(), int(caption.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
            const std::string keys = key_text(shortcut_of(c, r));
            if (!keys.empty()) {
                RECT kr = rc;
                // Vertical rows start key text at the shared caption column, so shortcuts line up;
                // horizontal rows place it right after this item's own caption.
                kr.left =
                    (rr->flags & MRF_HORIZONTAL) ? rc.left + text_width(item, caption) : rr->caption_width;
                DrawText(dc, keys.c_str(), int(keys.size()), &kr,
                         DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
            }
            HPEN pen = CreatePen(PS_SOLID, 1, text);
            HBRUSH mark = CreateSolidBrush(text);
            HGDIOBJ old_pen = SelectObject(dc, pen);
            HGDIOBJ old_brush = SelectObject(dc, mark);
            const int mid = (rc.top + rc.bottom) / 2;
            if (r->flags & MTF_CHECKED) {
                // The tick is drawn twice, one pixel apart, to make it two pixels thick.
                const POINT tick[] = {{rc.left + 2, mid}, {rc.left + 4, mid + 3}, {rc.left + 9, mid - 3}};
                Polyline(dc, tick, 3);
                const POINT tick2[] = {
                    {rc.left + 2, mid + 1}, {rc.left + 4, mid + 4}, {rc.left + 9, mid - 2}};
                Polyline(dc, tick2, 3);
            }
            if ((r->flags & MTF_SUBMENU) && !(rr->flags & MRF_HORIZONTAL)) {
                // The arrow fits in the last kArrowWidth pixels: with rc.right at 100 it spans x
                // 93 to 97 and mid - 4 to mid + 4.
                const POINT arrow[] = {{rc.right - 1 - kArrowWidth + 2, mid - 4},
                                       {rc.right - 1 - kArrowWidth + 6, mid},
                                       {rc.right - 1 - kArrowWidth + 2, mid + 4}};
                Polygon(dc, arrow, 3);
            }
            SelectObject(dc, old_pen);
            SelectObject(dc, old_brush);
            DeleteObject(pen);
            DeleteObject(mark);
        }
    }
    // The focus rectangle is drawn last, over the content.
    if (GetFocus() == item) DrawFocusRect(dc, &rc);
    EndPaint(item, &ps);
}

// ---- Captions edited in place ----

void end_caption_edit(bool apply) {
    // The globals are cleared before anything else. Destroying the edit triggers WM_KILLFOCUS,
    // which posts another WM_USER + 9, and that second call then finds no edit and returns at
    // once.
    HWND edit = g_edit, item = g_edit_item;
    g_edit = nullptr;
    g_edit_item = nullptr;
    if (!edit) return;
    if (apply && IsWindow(item)) {
        char buffer[256] = {};
        // The buffer takes up to 255 characters; any count above kMaxCaption beeps instead of
        // applying.
        const int n = GetWindowText(edit, buffer, sizeof buffer);
        MENUITEMWINDOWRECORD* r = item_record(item);
        MENUCANVASRECORD* c = canvas_of_item(item);
        if (r && c && n <= kMaxCaption) {
            MENUTREESTATE st{r->item->reserved, r->flags};
            if (MENUTREESETITEM(r->item, buffer, nullptr, nullptr, r->item->help_context, &st)) {
                SetWindowText(item, buffer);
                // The row is laid out again, since the new caption may change the caption column
                // and the row size.
                relayout_row(GetParent(item));
                MENUMARKCHANGED(c, 1);
            }
        } else {
            MessageBeep(0);
        }
    }
    if (IsWindow(edit)) DestroyWindow(edit);
    if (IsWindow(item)) {
        InvalidateRect(item, nullptr, TRUE);
        // Focus returns to the item, so keyboard editing continues from it.
        SetFocus(item);
    }
}

// Enter and Escape never reach the edit control. They post WM_USER + 9 to the row, with wParam 1
// for Enter (apply) and 0 for Escape. Posting rather than sending lets this procedure return
// before the edit is destroyed.
LRESULT caption_edit_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    WNDPROC previous = g_edit_previous;
    switch (msg) {
        case WM_KEYDOWN:
            if (wp == VK_RETURN || wp == VK_ESCAPE) {
                PostMessage(GetParent(w), WM_USER + 9, wp == VK_RETURN, 0);
                return 0;
            }
            break;
        case WM_CHAR:
            // The carriage-return and escape characters are swallowed, so the edit never sees them
            // as typed input.
            if (wp == '\r' || wp == 27) return 0;
            break;
        case WM_KILLFOCUS:
            // Losing focus cancels the edit, but only for the edit that is still current.
            if (w == g_edit) PostMessage(GetParent(w), WM_USER + 9, 0, 0);
            break;
        case WM_GETDLGCODE:
            // Claiming every key keeps dialog navigation from taking Enter, Escape or Tab.
            return DLGC_WANTALLKEYS;
        default:
            break;
    }
    return CallWindowProc(previous, w, msg, wp, lp);
}

// The edit control is laid over the item as a child of the row, at least 60 wide, and subclassed.
// at is the item-relative click position, replayed as a click so the caret lands where the user
// clicked; a negative x is clamped to 0.
void start_caption_edit(HWND item, LPARAM at) {
    MENUITEMWINDOWRECORD* r = item_record(item);
    if (!r || g_edit) return;
    HWND row = GetParent(item);
    RECT ir{};
    GetWindowRect(item, &ir);
    POINT p{ir.left, ir.top};
    ScreenToClient(row, &p);
    HWND edit =
        CreateWindow("EDIT", r->item->text, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, p.x, p.y,
                     std::max<int>(ir.right - ir.left, 60), ir.bottom - ir.top, row, nullptr, 0, nullptr);
    if (!edit) return;
    g_edit = edit;
    g_edit_item = item;
    g_edit_previous = reinterpret_cast<WNDPROC>(GetWindowLongPtr(edit, GWL_WNDPROC));
    SetWindowLongPtr(edit, GWL_WNDPROC, reinterpret_cast<intptr_t>(caption_edit_proc));
    // Raised above the sibling item windows so it is drawn over them.
    SetWindowPos(edit, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetFocus(edit);
    const int x = std::max<int>(0, int16_t(LOWORD(at)));
    SendMessage(edit, WM_LBUTTONDOWN, 0, MAKELPARAM(x, HIWORD(at)));
    SendMessage(edit, WM_LBUTTONUP, 0, MAKELPARAM(x, HIWORD(at)));
}

// ---- Drag and drop ----

void erase_bar() {
    // If the row has gone, the bar is simply forgotten; otherwise inverting the stored rectangle
    // again restores its pixels.
    if (!g_drag.bar_row || !IsWindow(g_drag.bar_row)) {
        g_drag.bar_row = nullptr;
        return;
    }
    HDC dc = GetDC(g_drag.bar_row);
    InvertRect(dc, &g_drag.bar);
    ReleaseDC(g_drag.bar_row, dc);
    g_drag.bar_row = nullptr;
}

void show_bar(HWND target) {
    erase_bar();
    if (!target) return;
    HWND row = GetParent(target);
    RECT tr{};
    GetWindowRect(target, &tr);
    POINT p{tr.left, tr.top};
    ScreenToClient(row, &p);
    RECT bar{};
    // A 2-pixel bar at the target's leading edge. In horizontal rows it is shifted 1 pixel left
    // when a previous item exists, so it straddles the boundary: a target at x = 40 gives a bar
    // from 39 to 41.
    if (horizontal(row)) {
        const int x = p.x - (next_in_row(target, -1) ? 1 : 0);
        bar = {x, p.y, x + 2, p.y + (tr.bottom - tr.top)};
    } else {
        bar = {p.x, p.y, p.x + (tr.right - tr.left), p.y + 2};
    }
    HDC dc = GetDC(row);
    InvertRect(dc, &bar);
    ReleaseDC(row, dc);
    g_drag.bar_row = row;
    g_drag.bar = bar;
}

// The item window under a screen point (itself or the one holding it).
HWND item_at(POINT screen) {
    // Climbs parents from the deepest window at the point, so points over child windows inside an
    // item still resolve to the item.
    for (HWND w = WindowFromPoint(screen); w; w = GetParent(w)) {
        char cls[32] = {};
        GetClassName(w, cls, sizeof cls);
        if (std::strcmp(cls, kItemClass) == 0) return w;
    }
    return nullptr;
}

// True when target lies in a submenu opened, directly or through further submenus, from a selected
// item, so the selection cannot be dropped inside itself.
bool in_dragged_submenus(MENUCANVASRECORD* c, HWND target) {
    for (HWND w = target; w;) {
        MENUROWRECORD* rr = row_record(GetParent(w));
        w = rr ? rr->opener : nullptr;
        if (w && selection_contains(c, w)) return true;
    }
    return false;
}

void track_drag(HWND item, POINT screen) {
    MENUCANVASRECORD* c = canvas_of_item(item);
    HWND target = item_at(screen);
    MENUITEMWINDOWRECORD* tr = item_record(target);
    g_drag.no_drop = true;
    g_drag.target = nullptr;
    uintptr_t cursor = 15008;
    if (tr && canvas_of_item(target) == c && !in_dragged_submenus(c, target)) {
        RECT r{};
        GetWindowRect(target, &r);
        const bool horiz = horizontal(GetParent(target));
        // The half of the hovered item decides the insertion point. For a vertical item spanning y
        // 20 to 40, y = 35 is in the second half, so the drop goes before the next item; a
        // placeholder always takes the drop before itself.
        const bool second = horiz ? screen.x >= (r.left + r.right) / 2 : screen.y >= (r.top + r.bottom) / 2;
        HWND drop = target;
        if (second && !(tr->flags & MTF_PLACEHOLDER)) drop = next_in_row(target, 1);
        const bool several = c->selection->windows.size() > 1;
        // A drop is refused when there is no next item, when the drop point or the item before it
        // is selected, or when the hovered item is selected; the arrow cursor is then shown.
        if (!drop || selection_contains(c, drop) || selection_contains(c, next_in_row(drop, -1)) ||
            selection_contains(c, target)) {
            cursor = 0;
        } else {
            g_drag.target = drop;
            g_drag.no_drop = false;
            // The resource cursor is chosen by row orientation, by whether several windows are
            // dragged, and by which half is hovered.
            cursor = horiz ? (several ? (second ? 15015 : 15014) : (second ? 15011 : 15010))
                           : (several ? (second ? 15013 : 15016) : (second ? 15009 : 15012));
        }
    }
    SetCursor(cursor ? QXLOADCURSOR(cursor) : LoadCursor(0, IDC_ARROW));
    show_bar(g_drag.no_drop ? nullptr : g_drag.target);
}

void drop(HWND item) {
    // The drag ends before any checks, so a refused drop still clears the bar and the cursor.
    erase_bar();
    g_drag.dragging = false;
    SetCursor(LoadCursor(0, IDC_ARROW));
    MENUCANVASRECORD* c = canvas_of_item(item);
    if (!c || g_drag.no_drop || !g_drag.target || !IsWindow(g_drag.target)) return;
    MENUTAKESNAPSHOT(c, 0, 0);
    // MENUMOVESELECTION works on a copy of the selection list, and a snapshot is taken before the
    // move.
    MENUWINDOWLIST moving = *c->selection;
    MENUMOVESELECTION(&moving, g_drag.target);
    MENUMARKCHANGED(c, 1);
    if (c->focus_item && IsWindow(c->focus_item)) SetFocus(c->focus_item);
}

void button_up(HWND item, LPARAM lp) {
    MENUITEMWINDOWRECORD* r = item_record(item);
    MENUCANVASRECORD* c = canvas_of_item(item);
    // The timer and the capture are released in every case, before deciding what the release
    // means.
    KillTimer(item, kPressTimer);
    const bool was_pending = g_drag.pending;
    g_drag.pending = false;
    if (GetCapture() == item) ReleaseCapture();
    if (g_drag.dragging) {
        drop(item);
        return;
    }
    // A release with no pending press, or one that ends a double click, only clears the
    // double-click mark.
    if (!was_pending || g_drag.double_click || !r || !c) {
        g_drag.double_click = false;
        return;
    }
    RECT rc{};
    GetClientRect(item, &rc);
    POINT p{int16_t(LOWORD(lp)), int16_t(HIWORD(lp))};
    // A release outside the item's client area does nothing.
    if (!PtInRect(&rc, p)) return;
    const bool selected = selection_contains(c, item);
    // Without Shift, the popup toggles when the item was already selected or has no open submenu,
    // so clicking a selected item closes its open submenu. With Shift, it toggles only on an
    // unselected item.
    if (g_drag.shift ? !selected : (selected || !r->submenu)) MENUITEMTOGGLEPOPUP(item);
    // Stops if the item window no longer exists after the toggle.
    if (!IsWindow(item)) return;
    MENUSELECTITEM(item, g_drag.shift, 0, 0);
    if (!(r->flags & MTF_PLACEHOLDER) && c->properties && IsWindow(c->properties)) {
        SHOWITEMPROPERTIES(c->properties, item);
        SetFocus(c->properties);
    }
}

}  // namespace

}  // namespace qx::editors

using namespace qx::editors;

extern "C" {

LRESULT DM_LDEMENUPROC(HWND row, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        // Allocates the row record from the RowCreate block, then creates one item window per list
        // entry, using its index as id and the tree item as creation parameter. Returning -1 makes
        // CreateWindow fail; any record already made is freed in WM_NCDESTROY.
        case WM_CREATE: {
            const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
            const auto* block = static_cast<const RowCreate*>(cs->lpCreateParams);
            auto* r = new (std::nothrow)
                MENUROWRECORD{row, block->list, block->flags, 0, block->kind, block->opener};
            if (!r) return -1;
            SetWindowLongPtr(row, 0, reinterpret_cast<intptr_t>(r));
            int index = 0;
            for (MENUTREEITEM* i = block->list ? block->list->first : nullptr; i; i = i->next, ++index) {
                HWND w = CreateWindow(kItemClass, i->text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 10,
                                      10, row, reinterpret_cast<HMENU>(uintptr_t(index)), 0, i);
                if (!w) return -1;
            }
            return 0;
        }
        case WM_MOVE:
            // Keeps open submenus attached whenever the row moves.
            for (HWND i : row_items(row)) place_submenu(i);
            return 0;
        case WM_LBUTTONDOWN:
            // A press that menu_editor_help_click handles is consumed.
            if (MENUROWRECORD* r = row_record(row); r && menu_editor_help_click(row, r->kind)) return 0;
            break;
        case kRelayoutRow:
            // A non-zero wParam first runs MENUCOMMITBARITEM over the items before the layout.
            if (wp)
                for (HWND i : row_items(row)) MENUCOMMITBARITEM(i);
            relayout_row(row);
            InvalidateRect(row, nullptr, TRUE);
            return 0;
        case WM_USER + 9:
            // Sent by the caption edit; a non-zero wParam applies the text.
            end_caption_edit(wp != 0);
            return 0;
        case WM_NCDESTROY: {
            // The slot is zeroed after the delete, so later record reads return null.
            delete row_record(row);
            SetWindowLongPtr(row, 0, 0);
            break;
        }
        default:
            break;
    }
    return DefWindowProc(row, msg, wp, lp);
}

LRESULT DE_LDRAGEDITPROC(HWND item, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE: {
            const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lp);
            auto* tree_item = static_cast<MENUTREEITEM*>(cs->lpCreateParams);
            // The record starts with the tree item's flags and no open submenu.
            auto* r = new (std::nothrow) MENUITEMWINDOWRECORD{item, tree_item, tree_item->flags, nullptr};
            if (!r) return -1;
            SetWindowLongPtr(item, 0, reinterpret_cast<intptr_t>(r));
            return 0;
        }
        case WM_PAINT:
            paint_item(item);
            return 0;
        case WM_ERASEBKGND:
            // paint_item fills the whole client area, so erasing would only add flicker.
            return 1;
        case WM_SETFOCUS:
            set_focus_item(canvas_of_item(item), item);
            return 0;
        case WM_KILLFOCUS:
            InvalidateRect(item, nullptr, TRUE);
            return 0;
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            key_down(item, wp);
            return 0;
        case WM_CHAR:
            // Printable characters go to the mnemonic search; space is left out because key_down
            // handles VK_SPACE.
            if (wp > ' ' && wp < 256) mnemonic(item, int(wp));
            return 0;
        case kLayout:
            if (wp & 1) InvalidateRect(item, nullptr, TRUE);
            return 0;
        case kPlaceSubmenu:
            place_submenu(item);
            return 0;
        case WM_LBUTTONDOWN: {
            MENUITEMWINDOWRECORD* r = item_record(item);
            if (!r) return 0;
            if (MENUCANVASRECORD* c = canvas_of_item(item); c && menu_editor_help_click(item, c->kind)) return 0;
            // Alt+click on a plain text item edits its caption in place instead of starting a
            // press.
            if (GetKeyState(VK_MENU) < 0 && !(r->flags & (MTF_SEPARATOR | MTF_PLACEHOLDER | MTF_ICON))) {
                start_caption_edit(item, lp);
                return 0;
            }
            SetCapture(item);
            SetFocus(item);
            g_drag = DragState{};
            g_drag.pending = true;
            g_drag.pressed = item;
            g_drag.shift = (wp & MK_SHIFT) != 0;
            // The press timer lasts the double-click time capped at 500 ms: 400 gives 400, and 700
            // gives 500.
            SetTimer(item, kPressTimer, std::min<UINT>(GetDoubleClickTime(), 500), nullptr);
            return 0;
        }
        case WM_TIMER:
            if (wp == kPressTimer) {
                KillTimer(item, kPressTimer);
                MENUITEMWINDOWRECORD* r = item_record(item);
                MENUCANVASRECORD* c = canvas_of_item(item);
                // A drag starts only while the button is still held with capture on this
                // non-placeholder item.
                if (!g_drag.pending || GetCapture() != item || !r || !c || (r->flags & MTF_PLACEHOLDER))
                    return 0;
                // An unselected item is added to the selection (extending with Shift) without
                // moving focus.
                if (!selection_contains(c, item)) MENUSELECTITEM(item, g_drag.shift, 1, 1);
                if (c->selection_flags & MSF_PLACEHOLDER || c->selection->windows.empty()) return 0;
                g_drag.dragging = true;
                SetCapture(item);
                POINT p{};
                GetCursorPos(&p);
                track_drag(item, p);
            }
            return 0;
        case WM_MOUSEMOVE:
            if (g_drag.dragging && GetCapture() == item) {
                // The coordinates are read as signed values, so positions left of or above the
                // item are negative.
                POINT p{int16_t(LOWORD(lp)), int16_t(HIWORD(lp))};
                ClientToScreen(item, &p);
                track_drag(item, p);
            }
            return 0;
        case WM_LBUTTONUP:
            button_up(item, lp);
            return 0;
        case WM_LBUTTONDBLCLK: {
            // Marks the double click so the button-up that follows does nothing; then it selects
            // only this item and opens the properties.
            g_drag.double_click = true;
            MENUITEMWINDOWRECORD* r = item_record(item);
            MENUCANVASRECORD* c = canvas_of_item(item);
            if (!r || !c) return 0;
            MENUSELECTITEM(item, 0, 0, 0);
            if (!(r->flags & MTF_PLACEHOLDER)) OPENITEMPROPERTIES(c, GetParent(c->window), 1);
            return 0;
        }
        case WM_NCDESTROY: {
            // Removes the window from the drag state, the selection and the focus before its
            // record is deleted.
            if (g_drag.pressed == item) g_drag = DragState{};
            MENUCANVASRECORD* c = canvas_of_item(item);
            if (c) {
                auto& v = c->selection->windows;
                auto at = std::find(v.begin(), v.end(), item);
                if (at != v.end()) v.erase(at);
                if (c->focus_item == item) c->focus_item = nullptr;
            }
            delete item_record(item);
            SetWindowLongPtr(item, 0, 0);
            break;
        }
        default:
            break;
    }
    return DefWindowProc(item, msg, wp, lp);
}

}  // extern "C"

namespace qx::editors {

bool register_canvas_classes() {
    WNDCLASS existing;
    WNDCLASS wc{};
    // CS_DBLCLKS is what makes item windows receive WM_LBUTTONDBLCLK; the one extra pointer slot
    // holds each window's record at offset 0.
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.cbWndExtra = sizeof(void*);
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_MENU + 1));
    wc.lpfnWndProc = DM_LDEMENUPROC;
    wc.lpszClassName = kRowClass;
    // A class that is already registered counts as success.
    if (!GetClassInfo(0, kRowClass, &existing) && !RegisterClass(&wc)) return false;
    wc.lpfnWndProc = DE_LDRAGEDITPROC;
    wc.lpszClassName = kItemClass;
    // Item windows have no background brush, since they paint their whole area.
    wc.hbrBackground = nullptr;
    return GetClassInfo(0, kItemClass, &existing) || RegisterClass(&wc);
}

// These wrappers expose the file's internal helpers unchanged.
HWND make_row(HWND canvas, MENUTREELIST* list, uint16_t flags, HWND opener, bool visible) {
    return create_row(canvas, list, flags, opener, visible);
}

std::vector<HWND> items_of_row(HWND row) {
    return row_items(row);
}

HWND item_after(HWND item, int step) {
    return next_in_row(item, step);
}

void recompute_selection(MENUCANVASRECORD* c) {
    compute_selection_flags(c);
}

void close_submenu_row(HWND row) {
    close_row(row);
}

void start_item_caption_edit(HWND item) {
    start_caption_edit(item, 0);
}

// True while an in-place caption edit is open.
bool caption_edit_open() {
    return g_edit != nullptr;
}

}  // namespace qx::editors
