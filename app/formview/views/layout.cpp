// Layout editing of the views: the box tracked over a painted view, the
// table's column widths and order, the places of page-view fields in both
// display ways.
#include <algorithm>
#include <cstring>

#include "records/records.h"
#include "formview/views.h"
#include "formview/views/viewstate.h"
#include "ports/windows.h"
#include "ports/recorder.h"
#include "qx/appstate.h"
#include "qxplat/gdi.h"
#include "qxplat/user.h"

using namespace qx::host;
using namespace qxplat;

namespace qx::formview {

namespace {

// Right limit for PAGEPLACEFREE: a run that starts at column and spans extent characters may not
// pass this column count.
constexpr uint16_t kGridColumns = 272;  // columns of a text-area line
// TRACKLAYOUTBOX only treats a WM_TIMER as a drag tick when it carries this id and comes from the
// main window the timer was set on.
constexpr UINT kDragTimer = 4;           // repeats a drag's scroll on the main window

// Flags the file's definition as changed. Each helper calls this only after a value has really
// changed.
void layout_changed(FILEOBJECT* file) { file->host.open_flags |= FHO_DEF_CHANGED; }

// The drawing mode is set to R2_NOT during tracking, so a second draw at the same place restores
// the pixels. Every move therefore draws the old box, changes it, then draws the new one. The null
// brush leaves the interior unpainted.
void draw_box(HDC dc, const POINT& p, const SIZE& s, int line) {
    HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, p.x, p.y, p.x + s.cx, p.y + s.cy);
    // A nonzero line draws a divider that many pixels right of the left edge. The page move mode
    // passes the label width here, so the divider marks where the label ends.
    if (line) {
        MoveTo(dc, p.x + line, p.y);
        LineTo(dc, p.x + line, p.y + s.cy);
    }
    // The old objects are put back before the pen is deleted, so the pen is no longer selected
    // into the DC when it goes.
    SelectObject(dc, old_brush);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// The high bit of GetKeyState is set while the key is down, as of the message being handled.
bool down(int vk) { return (GetKeyState(vk) & 0x8000) != 0; }

// The mouse put at a point of the window's client area.
void put_mouse(WINDOWCONTEXT* w, int x, int y) {
    // SetCursorPos works in screen coordinates, so the client point is converted first.
    POINT p{x, y};
    ClientToScreen(w->window, &p);
    SetCursorPos(p.x, p.y);
}

}  // namespace

// Keeps the mouse within a rectangle of the window's client area until the
// tracking ends.
void CONFINECURSOR(WINDOWCONTEXT* w, int left, int top, int right, int bottom) {
    POINT a{left, top}, b{right, bottom};
    ClientToScreen(w->window, &a);
    ClientToScreen(w->window, &b);
    // The max keeps the rectangle at least one pixel wide and tall. With screen left 100 and right
    // 40, right becomes 101, so the cursor is pinned at x 100. TRACKLAYOUTBOX releases the clip
    // with ClipCursor(nullptr) when it ends.
    const RECT r{a.x, a.y, std::max(a.x + 1, b.x), std::max(a.y + 1, b.y)};
    ClipCursor(&r);
}

// Writes six layout values, one byte each, in a fixed order; copy needs room for six bytes. The
// editors take this before any change and pass it to record_field_layout as the prior state.
void SAVEFIELDLAYOUT(uint8_t* copy, const FIELDREC* field) {
    copy[0] = field->display_width;
    copy[1] = field->row;
    copy[2] = field->column;
    copy[3] = field->format_width;
    copy[4] = field->height;
    copy[5] = field->width;
}

// Passes the copy on only while a macro is recording and the field is non-null. The flags name the
// editor: 0x101 record view, 0x102 table, 0x104 page view.
void record_field_layout(const uint8_t* copy, FIELDREC* field, uint16_t flags) {
    if (field && macro_recording()) qx::host::record_field_layout(copy, field, flags);
}

// Takes the view fields' names, joined by commas, only while field selection is on; otherwise
// was_on is false and names stays empty. The list stops before a name that would push it past 4000
// characters: at 3995 characters a 4-letter name still fits (3995+4+1), a 5-letter one ends it.
FieldOrder keep_field_order(FILEOBJECT* file) {
    FieldOrder order;
    order.was_on = records::field_selection_on(file);
    if (!order.was_on) return order;
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) {
        if (order.names.size() + std::strlen(f->name) + 1 > 4000) break;
        if (!order.names.empty()) order.names += ',';
        order.names += f->name;
    }
    return order;
}

// Tests selection after the edit, so a move that switched selection on is recorded even when
// before.was_on was false.
void record_field_order(FILEOBJECT* file, const FieldOrder& before) {
    if (macro_recording() && records::field_selection_on(file)) qx::host::record_field_selection(file, before.old());
}

// Clamping to 1..255 keeps the width within a byte: 0 becomes 1, 300 becomes 255. The function
// returns 1 only on a real change, so callers repaint only then.
uint16_t set_column_width(FIELDREC* field, int width) {
    const int w = std::clamp(width, 1, 255);
    if (w == field->display_width) return 0;
    field->display_width = uint8_t(w);
    layout_changed(field->file);
    return 1;
}

// On the first move while selection is off, the selection is turned on and seeded with the current
// view fields in order. If there are none, it stays off and 0 is returned.
uint16_t move_view_field(FILEOBJECT* file, FIELDREC* field, FIELDREC* target) {
    records::FieldSelection& v = records::field_selection(file);
    if (!v.on) {
        v.fields.clear();
        for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) v.fields.push_back(f);
        if (v.fields.empty()) return 0;
        v.on = true;
    }
    auto& s = v.fields;
    const auto from = std::find(s.begin(), s.end(), field);
    const auto to = std::find(s.begin(), s.end(), target);
    if (from == s.end() || to == s.end() || from == to) return 0;
    // A field moved toward the front lands before the target, one moved toward the back lands
    // after it. For [A,B,C,D], moving B onto D gives [A,C,D,B]; moving D onto B gives [A,D,B,C].
    const bool target_first = to < from;
    s.erase(from);
    // The target is searched for again because erase invalidates iterators at and after from.
    auto at = std::find(s.begin(), s.end(), target);
    s.insert(target_first ? at : at + 1, field);
    layout_changed(file);
    return 1;
}

// A page-view field may stand at (row, column) in the painted view: its area
// (label, value and the character after it) meets no other field's.
bool page_place_free(FILEOBJECT* file, FIELDREC* field, int row, int column) {
    // area gives a field's pixel rectangle. The label is name length + 1 caps wide when names are
    // shown, the value is width + 1 characters, and the height is at least one line. Example:
    // char_width 8, line_height 16, cap_width 10, name "Age", width 3, at row 2 column 5 gives
    // left 40, top 32, right 112, bottom 48.
    const ViewMetrics& m = g_metrics;
    const bool names = field_names_shown();
    auto area = [&](FIELDREC* f, int r, int c) {
        const int label = names ? int(std::strlen(f->name) + 1) * m.cap_width : 0;
        return RECT{c * m.char_width, r * m.line_height, c * m.char_width + label + (f->width + 1) * m.char_width,
                    (r + std::max<int>(1, f->height)) * m.line_height};
    };
    const RECT mine = area(field, row, column);
    // The whole field list is walked, not just the view's fields. Only deleted fields and the
    // field itself are skipped.
    for (LISTNODE* n = file->fields.first; n; n = n->next) {
        auto* f = reinterpret_cast<FIELDREC*>(n);
        if (f == field || (f->attr & FA_DELETED)) continue;
        RECT other = area(f, f->row, f->column), meet{};
        if (IntersectRect(&meet, &mine, &other)) return false;
    }
    return true;
}

uint16_t place_page_field(FILEOBJECT* file, FIELDREC* field, int row, int column) {
    // Row and column are stored as bytes, hence the 0..255 range. A refused place beeps and
    // returns 0, as does an unchanged one.
    if (row < 0 || column < 0 || row > 255 || column > 255 || !page_place_free(file, field, row, column)) {
        MessageBeep(0);
        return 0;
    }
    if (field->row == row && field->column == column) return 0;
    field->row = uint8_t(row);
    field->column = uint8_t(column);
    // next_row is only raised here, so it stays at least the highest row a field is placed on.
    if (file->next_row < row) file->next_row = uint16_t(row);
    layout_changed(file);
    return 1;
}

// Character-grid check on one row only, ignoring heights. It returns -1 if the run [column,
// column+extent) passes kGridColumns, if row is 256 or more, or if the run overlaps a live field
// on that row. That field spans its format_width, plus its name length + 3 when names are shown.
// It returns 0 when the run is free.
int16_t PAGEPLACEFREE(FILEOBJECT* file, int column, int row, int extent, FIELDREC* field) {
    if (column + extent > kGridColumns || row >= 256) return -1;
    const bool names = field_names_shown();
    for (LISTNODE* n = file->fields.first; n; n = n->next) {
        auto* f = reinterpret_cast<FIELDREC*>(n);
        if (f == field || (f->attr & FA_DELETED) || f->row != row) continue;
        const int other = f->format_width + (names ? int(std::strlen(f->name)) + 3 : 0);
        if (column < f->column + other && f->column < column + extent) return -1;
    }
    return 0;
}

// Tracks a box with the mouse and keys: 0 ended, 1 Tab, 2 Shift+Tab, -1
// width mode, -2 height mode, 3 to 6 Ctrl+arrows in a resize mode. In the
// move mode a mouse beyond the bounds scrolls the view a step, repeated by
// the drag timer while the button stays down.
int16_t TRACKLAYOUTBOX(WINDOWCONTEXT* w, HDC dc, SIZE* size, POINT* pos, bool keep_inside, const RECT& bounds,
                       int mode, bool outlines, bool* escaped) {
    // Reset so the caller sees true only after an Escape in this call.
    if (escaped) *escaped = false;
    HWND window = w->window;
    const ViewMetrics& m = g_metrics;
    const int old_rop = SetROP2(dc, R2_NOT);
    SetBkMode(dc, TRANSPARENT);
    // A positive mode is the divider offset and still counts as move mode; -1 and -2 are the
    // resize modes.
    const int line = mode > 0 ? mode : 0;
    // Kept so Escape can put the box back where it started.
    const POINT start = *pos;
    const SIZE start_size = *size;
    POINT mouse{};
    GetCursorPos(&mouse);
    ScreenToClient(window, &mouse);
    draw_box(dc, *pos, *size, line);
    int16_t result = 0;
    bool timer = false;
    HWND main = HWNDFRAME ? HWNDFRAME : window;
    auto change = [&](int dx, int dy) {
        draw_box(dc, *pos, *size, line);
        if (mode == -1) {
            // The width grows or shrinks by dx, from at least two characters up to the right
            // bound. The max keeps clamp's upper limit no lower than its lower one when the box
            // already reaches past the bound. With char_width 8, right 400, pos.x 350, the range
            // is 16..50.
            size->cx = std::clamp(int(size->cx + dx), 2 * m.char_width, std::max<int>(2 * m.char_width, bounds.right - pos->x));
        } else if (mode == -2) {
            size->cy = std::clamp(int(size->cy + dy), m.line_height, std::max<int>(m.line_height, bounds.bottom - pos->y));
        } else {
            // With keep_inside, the box may stick out to the right until its divider reaches the
            // right bound, so only the label part must stay inside; otherwise the whole box must.
            const int right = keep_inside ? bounds.right - line : bounds.right - size->cx;
            pos->x = std::clamp(int(pos->x + dx), int(bounds.left), std::max<int>(bounds.left, right));
            pos->y = std::clamp(int(pos->y + dy), int(bounds.top), std::max<int>(bounds.top, bounds.bottom - size->cy));
        }
        draw_box(dc, *pos, *size, line);
    };
    // A mouse at now: the view scrolls a step when it lies beyond the
    // bounds in the move mode, then the box follows.
    auto moved = [&](POINT now) {
        // Scrolling happens only in move modes. The outline is erased first and redrawn afterwards
        // so it is not part of what the scroll moves or repaints.
        if (mode >= 0) {
            uint16_t scrolled = 0;
            draw_box(dc, *pos, *size, line);
            if (now.x < bounds.left) scrolled |= hscroll_data_view(w, 0, 0, outlines);
            else if (now.x >= bounds.right) scrolled |= hscroll_data_view(w, 1, 0, outlines);
            if (now.y < bounds.top) scrolled |= vscroll_data_view(w, 0, 0, outlines);
            else if (now.y >= bounds.bottom) scrolled |= vscroll_data_view(w, 1, 0, outlines);
            draw_box(dc, *pos, *size, line);
            // The timer is started once, only after a real scroll while the button is down. Each
            // tick feeds the current cursor into moved, so holding the mouse outside the bounds
            // keeps scrolling without any motion.
            if (scrolled && down(VK_LBUTTON) && !timer) timer = SetTimer(main, kDragTimer, 200, nullptr) != 0;
        }
        // The box follows the mouse's motion since the last seen point. That point is updated even
        // when clamping stopped the box.
        change(now.x - mouse.x, now.y - mouse.y);
        mouse = now;
    };
    for (bool going = true; going;) {
        MSG msg{};
        // Peeking without removing leaves messages this loop does not take in the queue for normal
        // handling after it returns. Each handled message is removed explicitly.
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!WaitMessage()) break;
            continue;
        }
        if (msg.message == WM_TIMER && msg.hwnd == main && msg.wParam == kDragTimer) {
            PeekMessage(&msg, msg.hwnd, WM_TIMER, WM_TIMER, PM_REMOVE);
            if (down(VK_LBUTTON)) {
                POINT now{};
                GetCursorPos(&now);
                ScreenToClient(window, &now);
                moved(now);
            }
            continue;
        }
        // Paint messages of any window are dispatched so views keep repainting during tracking.
        if (msg.message == WM_PAINT) {
            PeekMessage(&msg, msg.hwnd, WM_PAINT, WM_PAINT, PM_REMOVE);
            DispatchMessage(&msg);
            continue;
        }
        // A message for another window ends tracking and stays queued.
        if (msg.hwnd != window) break;
        switch (msg.message) {
            case WM_KEYDOWN: {
                PeekMessage(&msg, msg.hwnd, msg.message, msg.message, PM_REMOVE);
                const bool ctrl = down(VK_CONTROL), resize = mode < 0;
                switch (msg.wParam) {
                    case VK_LEFT:
                    case VK_RIGHT: {
                        const int step = msg.wParam == VK_LEFT ? -m.char_width : m.char_width;
                        // Ctrl in a resize mode ends with 5 or 6. Without Ctrl, height and move
                        // modes end with -1 to switch to width mode. Otherwise the box steps one
                        // character: width mode without Ctrl, or move mode with Ctrl.
                        if (ctrl && resize) result = msg.wParam == VK_LEFT ? 5 : 6, going = false;
                        else if (mode == -2 && !ctrl) result = -1, going = false;
                        else if (mode >= 0 && !ctrl) result = -1, going = false;
                        else change(step, 0);
                        break;
                    }
                    case VK_UP:
                    case VK_DOWN: {
                        const int step = msg.wParam == VK_UP ? -m.line_height : m.line_height;
                        // Ctrl in a resize mode ends with 3 or 4. Without Ctrl, the move and width
                        // modes end with -2 to switch to height mode. Otherwise the box steps one
                        // line: height mode without Ctrl, or move mode with Ctrl.
                        if (ctrl && resize) result = msg.wParam == VK_UP ? 3 : 4, going = false;
                        else if (mode != -2 && !ctrl) result = -2, going = false;
                        else change(0, step);
                        break;
                    }
                    case VK_TAB: result = down(VK_SHIFT) ? 2 : 1; going = false; break;
                    case VK_RETURN: going = false; break;
                    // The box is erased, put back at its start, and drawn again, so the erase
                    // after the loop clears it. result stays 0.
                    case VK_ESCAPE:
                        if (escaped) *escaped = true;
                        draw_box(dc, *pos, *size, line);
                        *pos = start;
                        *size = start_size;
                        draw_box(dc, *pos, *size, line);
                        going = false;
                        break;
                    default: break;
                }
                break;
            }
            case WM_KEYUP:
            case WM_CHAR:
            case WM_SYSKEYUP:
            // Swallowed so these messages do not reach the window as typing after tracking.
            case WM_SYSCHAR: PeekMessage(&msg, msg.hwnd, msg.message, msg.message, PM_REMOVE); break;
            case WM_MOUSEMOVE: {
                PeekMessage(&msg, msg.hwnd, msg.message, msg.message, PM_REMOVE);
                // Casting to int16_t sign-extends, so points left of or above the client area come
                // out negative and count as beyond the bounds.
                moved(POINT{int16_t(LOWORD(msg.lParam)), int16_t(HIWORD(msg.lParam))});
                break;
            }
            // A button release, for example, ends tracking here and is left for the window.
            default: going = false; break;  // stays in the queue
        }
    }
    // Final erase of the box, then the drawing mode, the cursor clip set by callers and the drag
    // timer are all released.
    draw_box(dc, *pos, *size, line);
    SetROP2(dc, old_rop);
    ClipCursor(nullptr);
    if (timer) KillTimer(main, kDragTimer);
    return result;
}

// The table's layout from a column: kind 1 or 2 resize, 3 move.
void EDITTABLELAYOUT(WINDOWCONTEXT* w, int column_start, uint16_t kind, FIELDREC* field) {
    FILEOBJECT* file = w->current_file;
    const ViewMetrics& m = g_metrics;
    RECT client{};
    GetClientRect(w->window, &client);
    // Capture keeps mouse messages coming to this window even when the cursor leaves it.
    SetCapture(w->window);
    SetFocus(w->window);  // the keys reach the tracking
    HDC dc = GetDC(w->window);
    ViewFile& v = view_file(file);
    // Taken before any move so the recording gets the order as it was.
    const FieldOrder order = keep_field_order(file);
    bool tabbed = false;
    while (field) {
        uint8_t saved[6];
        SAVEFIELDLAYOUT(saved, field);
        // The box spans the display width plus one separator character at full height;
        // display_width 10 with char_width 8 gives 88 pixels.
        SIZE size{(field->display_width + 1) * m.char_width, client.bottom};
        if (kind != 3) {
            // The whole box in view, a character at a time.
            bool scrolled = false;
            // The view scrolls a character at a time until the box's right edge is in view, or its
            // left edge once the start is negative. The column_start > 0 test stops this when the
            // box is wider than the client area.
            while (column_start + size.cx > client.right && column_start > 0) {
                ++v.hscroll;
                column_start -= m.char_width;
                scrolled = true;
            }
            while (column_start < 0 && v.hscroll > 0) {
                --v.hscroll;
                column_start += m.char_width;
                scrolled = true;
            }
            if (scrolled) paint_data_view(w, nullptr, 0x0113);
        }
        POINT pos{column_start, 0};
        int16_t r;
        if (kind == 3) {
            // After Tab the mouse is put at the new box's centre so the drag goes on from there.
            if (tabbed) put_mouse(w, column_start + size.cx / 2, client.bottom / 2);
            r = TRACKLAYOUTBOX(w, dc, &size, &pos, false, client, 0, false);
            // drop is the box's left edge as a column in characters. The walk sums width + 1 per
            // field until the sum passes drop, or ends on the last field. With widths 10, 5, 8
            // (sums 11, 17, 26), a drop of 14 picks the second field.
            const int drop = view_file(file).hscroll + pos.x / m.char_width;
            int running = 0;
            FIELDREC* target = nullptr;
            for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) {
                target = f;
                running += f->display_width + 1;
                if (running > drop) break;
            }
            if (target && move_view_field(file, field, target)) show_current_record(w, 1), paint_data_view(w, nullptr, 0x0113);
        } else {
            if (tabbed) {
                POINT now{};
                GetCursorPos(&now);
                ScreenToClient(w->window, &now);
                // The mouse goes to the right edge of the new column, keeping its height, so the
                // width drag goes on there.
                put_mouse(w, column_start + size.cx, now.y);
            }
            // The cursor stays at least two characters right of the column start, matching the
            // minimum width in TRACKLAYOUTBOX.
            CONFINECURSOR(w, column_start + 2 * m.char_width, 0, client.right, client.bottom);
            r = TRACKLAYOUTBOX(w, dc, &size, &pos, false, client, -1, false);
            // Dividing by char_width and taking off the separator gives the width: 120 pixels at 8
            // each gives 14.
            if (set_column_width(field, size.cx / m.char_width - 1)) paint_data_view(w, nullptr, 0x0113);
        }
        record_field_layout(saved, field, 0x102);
        tabbed = r == 1 || r == 2;
        if (r == 1) {
            // Tab advances by the field's width after the edit; Shift+Tab steps back by the
            // previous field's width.
            column_start += (field->display_width + 1) * m.char_width;
            field = NEXTVIEWFIELD(file, field);
        } else if (r == 2) {
            field = prev_view_field(file, field);
            if (field) column_start -= (field->display_width + 1) * m.char_width;
        } else {
            field = nullptr;
        }
    }
    ReleaseDC(w->window, dc);
    ReleaseCapture();
    // The order is recorded once, only for the move kind.
    if (kind == 3) record_field_order(file, order);
}

// The record view's layout from a field: kind 1 or 2 its height, 3 its
// place among the shown fields.
void EDITRECORDLAYOUT(WINDOWCONTEXT* w, int field_top, uint16_t kind, FIELDREC* field) {
    FILEOBJECT* file = w->current_file;
    const ViewMetrics& m = g_metrics;
    RECT client{};
    GetClientRect(w->window, &client);
    SetCapture(w->window);
    SetFocus(w->window);  // the keys reach the tracking
    HDC dc = GetDC(w->window);
    ViewFile& v = view_file(file);
    const FieldOrder order = keep_field_order(file);
    bool tabbed = false;
    while (field) {
        uint8_t saved[6];
        SAVEFIELDLAYOUT(saved, field);
        // A height of 0 is shown as one line.
        int h = std::max<int>(1, field->height) * m.line_height;
        // A field not wholly in view is scrolled to the top: vscroll becomes the lines of all view
        // fields before it.
        if (field_top < 0 || field_top + h > client.bottom) {
            // The field scrolled to the top of the view.
            int lines = 0;
            for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f && f != field; f = NEXTVIEWFIELD(file, f))
                lines += std::max<int>(1, f->height);
            v.vscroll = uint16_t(lines);
            paint_data_view(w, nullptr, 0x0113);
            field_top = 0;
        }
        int16_t r;
        if (kind == 3) {
            SIZE size{client.right, h};
            POINT pos{0, field_top};
            r = TRACKLAYOUTBOX(w, dc, &size, &pos, false, client, 0, false);
            // drop is the box's top in pixels from the top of the whole view. The walk sums field
            // heights until it passes drop, as the table does with widths.
            const int drop = v.vscroll * m.line_height + pos.y;
            int running = 0;
            FIELDREC* target = nullptr;
            for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) {
                target = f;
                running += std::max<int>(1, f->height) * m.line_height;
                if (running > drop) break;
            }
            if (target && move_view_field(file, field, target)) {
                show_current_record(w, 1);
                paint_data_view(w, nullptr, 0x0113);
            }
        } else {
            SIZE size{(v.label_width + 1) * m.char_width, h};
            POINT pos{0, field_top};
            if (tabbed) put_mouse(w, size.cx / 2, field_top + h - 2);
            // The cursor is kept at least one line below the field's top, so the height cannot go
            // under one line.
            CONFINECURSOR(w, 0, field_top + m.line_height, size.cx, client.bottom);
            r = TRACKLAYOUTBOX(w, dc, &size, &pos, false, client, -2, false);
            // Rounds to the nearest line, capped at 255: with line_height 16, a size of 40 gives
            // (40+8)/16 = 3.
            const int lines = std::min(255, int((size.cy + m.line_height / 2) / m.line_height));
            // Compared with max(1, height) so dragging a zero-height field to one line is not
            // counted as a change.
            if (lines >= 1 && lines != std::max<int>(1, field->height)) {
                field->height = uint8_t(lines);
                layout_changed(file);
                paint_data_view(w, nullptr, 0x0113);
            }
        }
        record_field_layout(saved, field, 0x101);
        // Taken again after a resize so Tab advances by the new height.
        h = std::max<int>(1, field->height) * m.line_height;
        tabbed = r == 1 || r == 2;
        if (r == 1) {
            field_top += h;
            field = NEXTVIEWFIELD(file, field);
        } else if (r == 2) {
            field = prev_view_field(file, field);
            if (field) field_top -= std::max<int>(1, field->height) * m.line_height;
        } else {
            field = nullptr;
        }
    }
    ReleaseDC(w->window, dc);
    ReleaseCapture();
    if (kind == 3) record_field_order(file, order);
}

// The page view's layout from a field: mode 0 its place, 1 its height, 2
// its width; Tab and Shift+Tab go on in reading order.
void EDITPAGELAYOUT(WINDOWCONTEXT* w, int mode, FIELDREC* field) {
    FILEOBJECT* file = w->current_file;
    const ViewMetrics& m = g_metrics;
    RECT client{};
    GetClientRect(w->window, &client);
    SetCapture(w->window);
    SetFocus(w->window);  // the keys reach the tracking
    HDC dc = GetDC(w->window);
    ViewFile& v = view_file(file);
    const bool names = field_names_shown();
    bool escaped = false, switched = false;
    while (field) {
        uint8_t saved[6];
        SAVEFIELDLAYOUT(saved, field);
        // Visible columns and rows, at least one each, so the scroll sums below stay meaningful.
        const int columns = std::max<int>(1, client.right / m.char_width);
        const int rows = std::max<int>(1, client.bottom / m.line_height);
        // The view scrolls to keep the field at least 10 columns from the right edge, or with up
        // to 10 columns of margin on its left, never below 0. With 80 columns, hscroll 0 and field
        // column 75, hscroll becomes 5.
        if (field->column >= v.hscroll + columns - 10) v.hscroll = uint16_t(std::max(0, field->column - columns + 10));
        else if (field->column < v.hscroll) v.hscroll = uint16_t(std::max(0, field->column - 10));
        // The view scrolls vertically only when the row is out of view, putting it at the top.
        if (field->row < v.vscroll || field->row >= v.vscroll + rows) v.vscroll = field->row;
        paint_data_view(w, nullptr, 0x0117);
        const int label = names ? int(std::strlen(field->name) + 1) * m.cap_width : 0;
        const int height = std::max<int>(1, field->height);
        POINT pos{(field->column - v.hscroll) * m.char_width, (field->row - v.vscroll) * m.line_height};
        SIZE size{label + (field->width + 1) * m.char_width, height * m.line_height};
        int16_t r;
        if (mode == 2) {
            POINT before{};
            GetCursorPos(&before);
            // Width mode always puts the mouse at the middle of the right edge, and puts the
            // cursor back where it was afterwards.
            put_mouse(w, pos.x + size.cx, pos.y + size.cy / 2);
            // The cursor stays at least label plus two characters to the right, matching the
            // minimum width of 2.
            CONFINECURSOR(w, pos.x + label + 2 * m.char_width, pos.y, client.right, pos.y + size.cy);
            r = TRACKLAYOUTBOX(w, dc, &size, &pos, false, client, -1, true);
            SetCursorPos(before.x, before.y);
        } else if (mode == 1) {
            if (switched) put_mouse(w, pos.x + label / 2, pos.y + size.cy - 2);
            CONFINECURSOR(w, pos.x, pos.y + m.line_height, pos.x + std::max(label, m.char_width), client.bottom);
            r = TRACKLAYOUTBOX(w, dc, &size, &pos, false, client, -2, true);
        } else {
            if (switched) put_mouse(w, pos.x + 2 * m.char_width, pos.y + m.line_height / 2);
            // The label width is passed as the mode, so this is move mode with a divider and
            // keep_inside. Only this mode passes escaped, so Escape here ends the whole edit.
            r = TRACKLAYOUTBOX(w, dc, &size, &pos, true, client, label, true, &escaped);
        }
        // After Escape nothing is applied or recorded.
        if (escaped) break;
        // The width is the box minus the label and one trailing character, at least 2. With label
        // 40, size 136 and char_width 8, it is 96/8 - 1 = 11. Only width mode keeps it.
        int new_width = std::max(2, int((size.cx - label) / m.char_width) - 1);
        if (mode != 2) new_width = field->width;
        const int new_height = mode == 1 ? std::clamp(int((size.cy + m.line_height / 2) / m.line_height), 1, 255) : height;
        // The box's position is rounded to the nearest cell and offset by the scroll. In the
        // resize modes pos is unchanged, so this gives the field's current place.
        const int row = (pos.y + m.line_height / 2) / m.line_height + v.vscroll;
        const int column = (pos.x + m.char_width / 2) / m.char_width + v.hscroll;
        const uint8_t old_width = field->width, old_height = field->height;
        // The new size is set first because page_place_free measures the field with its own width
        // and height. On refusal both are restored and the place is left as it was.
        field->width = uint8_t(std::min(255, new_width));
        field->height = uint8_t(new_height);
        if (row > 255 || column > 255 || !page_place_free(file, field, row, column)) {
            field->width = old_width;
            field->height = old_height;
            MessageBeep(0);
        } else {
            if (field->width != old_width || field->height != old_height) layout_changed(file);
            if (row != field->row || column != field->column) {
                field->row = uint8_t(row);
                field->column = uint8_t(column);
                if (file->next_row < row) file->next_row = uint16_t(row);
                layout_changed(file);
            }
        }
        record_field_layout(saved, field, 0x104);
        // Any nonzero result means the next round puts the mouse where the new field or mode
        // starts.
        switched = r != 0;
        switch (r) {
            case 1: field = NEXTPAGEFIELD(w, field); break;
            case 2: field = PREVPAGEFIELD(w, field); break;
            // -1 and -2 switch the same field to width or height mode; the Ctrl+arrow results 3 to
            // 6 go back to move mode.
            case -1: mode = 2; break;
            case -2: mode = 1; break;
            case 3:
            case 4:
            case 5:
            case 6: mode = 0; break;
            default: field = nullptr; break;
        }
    }
    paint_data_view(w, nullptr, 0x0113);
    ReleaseDC(w->window, dc);
    ReleaseCapture();
}

}  // namespace qx::formview
