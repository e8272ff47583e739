// The colour picker of the Object Properties window: a popup of palette
// cells under the editor button, eight to a row and six rows at a time,
// run in its own message loop until a colour is chosen or the popup closes.
#include <algorithm>

#include "objects/core/valuelist.h"
#include "objects/forms/forms.h"
#include "objects/propwindow/propwindow.h"
#include "qx/form.h"
#include "qx/msgnum.h"
#include "qx/stockobj.h"
#include "qxplat/dialogs.h"
#include "qxplat/gdi.h"
#include "qxplat/user.h"

namespace qx::objects::propwindow {

using namespace qxplat;

namespace {

constexpr const char* kClass = "QXV3COLORCLASS";
// Window data: the selected index (int32 at 0), the palette (pointer at 4).
constexpr int kIndexWord = 0, kPaletteWord = 4, kWindowData = 12;

// Only one picker runs at a time. open is true while its message loop runs, and result holds the
// chosen index, or -1 for none.
struct Loop {
    bool open = false;
    int result = -1;
};
Loop g_loop;

int selected(HWND w) { return int(GetWindowLong(w, kIndexWord)); }
HPALETTE palette_of(HWND w) { return reinterpret_cast<HPALETTE>(GetWindowLongPtr(w, kPaletteWord)); }

// Cells lie inside a one-pixel frame. Example: cell 9 is column 1, row 1, so it covers 19 to 37 on
// both axes.
RECT cell_rect(int cell) {
    const int x = 1 + (cell % kPickerColumns) * kPickerCell, y = 1 + (cell / kPickerColumns) * kPickerCell;
    return {x, y, x + kPickerCell, y + kPickerCell};
}

// Draws the cells starting at the row given by the scroll position, each filled by palette index.
// The selected index is framed black and the others in the button-face colour. Every brush made
// inside the loop is deleted inside it.
void paint(HWND w) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    HPALETTE old_palette = SelectPalette(dc, palette_of(w), FALSE);
    RealizePalette(dc);
    RECT client{};
    GetClientRect(w, &client);
    HBRUSH black = HBRUSH(GetStockObject(BLACK_BRUSH));
    FrameRect(dc, &client, black);
    HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    HGDIOBJ old_pen = SelectObject(dc, GETQXSTOCKOBJECT(QXSO_SHADOWPEN));
    const int top = GetScrollPos(w, SB_VERT);
    for (int cell = 0; cell < kPickerColumns * kPickerRows; ++cell) {
        const int index = top * kPickerColumns + cell;
        // With the top row capped at 26, the last cell shown is 26*8+47 = 255, and this stop keeps
        // indexes inside the palette.
        if (index > 255) break;
        RECT r = cell_rect(cell);
        FrameRect(dc, &r, index == selected(w) ? black : frame);
        RECT inner{r.left + 2, r.top + 2, r.right - 1, r.bottom - 1};
        HBRUSH fill = CreateSolidBrush(PALETTEINDEX(uint16_t(index)));
        FillRect(dc, &inner, fill);
        DeleteObject(fill);
        // Sunken: shadow above and left, highlight below and right.
        SelectObject(dc, GETQXSTOCKOBJECT(QXSO_SHADOWPEN));
        MoveTo(dc, r.left + 1, r.bottom - 2);
        LineTo(dc, r.left + 1, r.top + 1);
        LineTo(dc, r.right - 1, r.top + 1);
        SelectObject(dc, GETQXSTOCKOBJECT(QXSO_HIGHLIGHTPEN));
        MoveTo(dc, r.left + 2, r.bottom - 2);
        LineTo(dc, r.right - 2, r.bottom - 2);
        LineTo(dc, r.right - 2, r.top + 1);
    }
    SelectObject(dc, old_pen);
    DeleteObject(frame);
    SelectPalette(dc, old_palette, FALSE);
    EndPaint(w, &ps);
}

// The row is clamped to 0..26. An unchanged position neither moves the bar nor repaints.
void scroll_to(HWND w, int row) {
    row = std::clamp(row, 0, kPickerLastTop);
    if (row == GetScrollPos(w, SB_VERT)) return;
    SetScrollPos(w, SB_VERT, row, TRUE);
    InvalidateRect(w, nullptr, FALSE);
}

void select(HWND w, int index) {
    if (index == selected(w)) return;
    SetWindowLong(w, kIndexWord, LONG(index));
    // Scrolls only when the index lies outside the six shown rows. Example: index 100 is row 12;
    // with row 0 at the top, the view scrolls to 7 and shows rows 7 to 12.
    const int row = index / kPickerColumns, top = GetScrollPos(w, SB_VERT);
    if (row < top) scroll_to(w, row);
    else if (row >= top + kPickerRows) scroll_to(w, row - kPickerRows + 1);
    InvalidateRect(w, nullptr, FALSE);
}

// Only the first call while the loop is open does anything. A later call, such as from the focus
// loss that destroying the window brings, neither changes the result nor deletes the palette a
// second time.
void finish(HWND w, int result) {
    if (!g_loop.open) return;
    g_loop.open = false;
    g_loop.result = result;
    if (HPALETTE p = palette_of(w)) DeleteObject(p);
    SetWindowLongPtr(w, kPaletteWord, 0);
    DestroyWindow(w);
}

LRESULT picker_procedure(HWND w, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
        case WM_PAINT: paint(w); return 0;
        // Asks for every key, so Enter, Escape and the arrows reach WM_KEYDOWN.
        case WM_GETDLGCODE: return DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            // Enter keeps the selected index and Escape gives -1, so the old colour stays. Other
            // keys move the selection only when picker_key knows them.
            if (wp == VK_RETURN) finish(w, selected(w));
            else if (wp == VK_ESCAPE) finish(w, -1);
            else {
                const int to = picker_key(selected(w), unsigned(wp));
                if (to >= 0) select(w, to);
            }
            return 0;
        // Losing focus takes the selected index as the choice.
        case WM_KILLFOCUS: finish(w, selected(w)); return 0;
        case WM_VSCROLL: {
            const int top = GetScrollPos(w, SB_VERT);
            switch (LOWORD(wp)) {
                case SB_LINEUP: scroll_to(w, top - 1); break;
                case SB_LINEDOWN: scroll_to(w, top + 1); break;
                case SB_PAGEUP: scroll_to(w, top - kPickerRows); break;
                case SB_PAGEDOWN: scroll_to(w, top + kPickerRows); break;
                case SB_TOP: scroll_to(w, 0); break;
                case SB_BOTTOM: scroll_to(w, kPickerLastTop); break;
                // Thumb positions are clamped by scroll_to, like every other scroll.
                case SB_THUMBPOSITION: scroll_to(w, HIWORD(wp)); break;
                default: break;
            }
            return 0;
        }
        case WM_LBUTTONDOWN: {
            // A click on a cell border or outside the cells beeps and leaves the picker open. A
            // click on a cell chooses it at once.
            const int cell = picker_hit(GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            const int index = cell < 0 ? -1 : GetScrollPos(w, SB_VERT) * kPickerColumns + cell;
            if (index < 0 || index > 255) {
                MessageBeep(0);
                return 0;
            }
            SetWindowLong(w, kIndexWord, LONG(index));
            finish(w, index);
            return 0;
        }
        case WM_CLOSE: finish(w, -1); return 0;
        default: break;
    }
    return DefWindowProc(w, message, wp, lp);
}

bool register_class() {
    WNDCLASS wc{};
    // The class is registered once; later pickers find it through GetClassInfo.
    if (GetClassInfo(0, kClass, &wc)) return true;
    wc.lpfnWndProc = picker_procedure;
    wc.cbWndExtra = kWindowData;
    wc.hCursor = LoadCursor(0, IDC_ARROW);
    wc.lpszClassName = kClass;
    return RegisterClass(&wc) != 0;
}

// The page whose palette the picker shows: a Page's own, or the page that
// holds a form control.
PAGERECORD* page_of(core::OBJECT* object) {
    // Any other object, or a control whose page cannot be found, gives null, and the picker keeps
    // the palette built in OBCOLOURPICKER.
    if (auto* page = dynamic_cast<forms::PAGEOBJ*>(object)) return page->page;
    if (auto* control = dynamic_cast<forms::FORMCONTROLREC*>(object)) {
        PAGERECORD* page = nullptr;
        if (control->record && GETOBJPAGE(control->record, &page) == 0) return page;
    }
    return nullptr;
}

}  // namespace

int picker_key(int index, unsigned vk) {
    switch (vk) {
        // Left and right stop at 0 and 255. Up moves a row when one lies above; down moves only
        // below index 247. Otherwise the index stays.
        case VK_LEFT: return std::max(index - 1, 0);
        case VK_RIGHT: return std::min(index + 1, 255);
        case VK_UP: return index >= kPickerColumns ? index - kPickerColumns : index;
        case VK_DOWN: return index < 247 ? index + kPickerColumns : index;
        default: return -1;
    }
}

int picker_hit(int x, int y) {
    // Points on the outer frame, below the six shown rows, or past the eighth column give -1.
    // Example: x 19 lies in column 1 but is that cell's left edge, so it gives -1, while x 20
    // gives the cell.
    if (x < 1 || y < 1) return -1;
    const int column = (x - 1) / kPickerCell, row = (y - 1) / kPickerCell;
    if (column >= kPickerColumns || row >= kPickerRows) return -1;
    const RECT r = cell_rect(row * kPickerColumns + column);
    if (x == r.left || y == r.top || x == r.right - 1 || y == r.bottom - 1) return -1;
    return row * kPickerColumns + column;
}

int picker_first_row(int index) {
    // Puts the selected row fourth from the top where it can. Example: index 100 is row 12, so
    // rows show from 9. Index 250 is row 31, which becomes 28 after the shift and is capped to 26.
    int row = index / kPickerColumns;
    if (row > 3) row -= 3;
    return std::min(row, kPickerLastTop);
}

uint16_t OBCOLOURPICKER(int32_t right_bottom, core::OBJECT* object, DMLVALUE* value) {
    int32_t old = 0;
    // A float is clamped before the cast, so a value outside the int32 range cannot overflow it.
    // Other types start from 0.
    if (value->type == DML_LONG) old = value->v.i32;
    else if (value->type == DML_INTEGER) old = value->v.i16;
    else if (value->type == DML_FLOAT) old = int32_t(std::clamp(value->v.real, -2e9, 2e9));
    // Only the preselection is clamped: an old 300 selects 255, yet cancelling gives back 300.
    const int index = std::clamp(old, 0, 255);

    PALETTEENTRY entries[256] = {};
    SCOLPAL(entries);
    HPALETTE palette = CreatePalette(256, entries);
    if (!palette) return msg::kInsufficientMemory;
    if (PAGERECORD* page = object ? page_of(object) : nullptr) SETPALPAGE(palette, page);

    // The halves are read as signed 16-bit coordinates. The popup's right edge lines up with the
    // anchor's right, and its top sits one pixel above the anchor's bottom.
    const int right = int16_t(uint32_t(right_bottom) & 0xFFFF), bottom = int16_t(uint32_t(right_bottom) >> 16);
    const int width = kPickerWidth + GetSystemMetrics(SM_CXVSCROLL);
    HWND w = register_class() ? CreateWindowEx(WS_EX_TOPMOST, kClass, "", WS_POPUP | WS_VSCROLL, right - width,
                                               bottom - 1, width, kPickerHeight, window_handle(), nullptr,
                                               0, nullptr)
                              : nullptr;
    // The palette is deleted here because no window holds it yet; once it is stored in the window,
    // finish deletes it.
    if (!w) {
        DeleteObject(palette);
        return msg::kCantCreateChildWindow;
    }
    SetWindowLong(w, kIndexWord, LONG(index));
    SetWindowLongPtr(w, kPaletteWord, reinterpret_cast<intptr_t>(palette));
    SetScrollRange(w, SB_VERT, 0, kPickerLastTop, FALSE);
    SetScrollPos(w, SB_VERT, picker_first_row(index), FALSE);
    // Reset before the window is shown, so a finish during showing or focusing lands in this run.
    g_loop = {true, -1};
    ShowWindow(w, SW_SHOW);
    SetActiveWindow(w);
    SetFocus(w);
    MSG m{};
    // The loop ends once finish clears open, or once the window is gone some other way; in that
    // case the result stays -1.
    while (g_loop.open && IsWindow(w)) {
        // Nothing left to arrive (input ended) ends the picker unanswered; a
        // quit ends it too and goes on to the program's loop.
        const bool input_ended = !PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE) && !WaitMessage();
        if (input_ended || !GetMessage(&m, nullptr, 0, 0)) {
            if (!input_ended) PostQuitMessage(int(m.wParam));
            finish(w, -1);
            break;
        }
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    g_loop.open = false;
    *value = {};
    value->type = DML_LONG;
    value->v.i32 = g_loop.result >= 0 ? g_loop.result : old;
    return 0;
}

}  // namespace qx::objects::propwindow
