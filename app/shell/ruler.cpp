// The editor's ruler window.
#include "shell/ruler.h"

#include <cstdio>

#include "editors/editors.h"
#include "qx/msgnum.h"
#include "qxplat/gdi.h"
#include "shell/msgbox.h"
#include "shell/textarea.h"

using namespace qxplat;
using qx::editors::edit_view;
using qx::editors::first_line;
using qx::editors::previous_line;
using qx::editors::ruler_width;
using qx::editors::text_buffer;

extern "C" {
// Stays null until the editor window sets it; SHOWRULER makes no ruler without it, and reset_ruler
// clears it.
HWND HWNDEDITOR = nullptr;
// Set only after CreateWindow succeeds, so a failed attempt leaves it null and a later SHOWRULER
// can try again.
HWND HWNDRULER = nullptr;
uint16_t RULERROWS = 0;
}

namespace qx::shell {
namespace {

// The same name is used to register, create and unregister the window class, so all three must
// agree.
constexpr const char* kRulerClass = "QXV3RULERCLASS";
constexpr int kRulerId = 4;

// Until the text area has measured its font (width or height 0 or less), an 8 by 16 cell is
// assumed so the scale and the column maths never divide by zero.
int char_width() { return TEXTCHARWIDTH > 0 ? TEXTCHARWIDTH : 8; }
int line_height() { return TEXTLINEHEIGHT > 0 ? TEXTLINEHEIGHT : 16; }

// The line and the ticks of every visible column, offset pixels right of
// each column's left edge.
void draw_scale(HDC dc, int width, int height, int offset, int first_column) {
    // With offset 1 the whole scale, line and ticks, is drawn one pixel lower and further right
    // than with offset 0.
    const int base = height / 2 + (offset ? 1 : 0);
    MoveTo(dc, 0, base);
    LineTo(dc, width, base);
    const int cw = char_width();
    for (int column = first_column, x = 0; x < width; ++column, x += cw) {
        // Every eighth column gets a long tick reaching to an eighth of the height, the rest to a
        // quarter; with height 32 the line is at 16, long ticks rise to 4 and short ones to 8.
        const int top = column % 8 == 0 ? height / 8 : height / 4;
        MoveTo(dc, x + offset, base);
        LineTo(dc, x + offset, top);
    }
}

// A margin's marker: a triangle pointing down below the line, and its column
// counted from 1 at the top.
void draw_marker(HDC dc, int height, int first_column, uint16_t margin) {
    // A margin scrolled off to the left has no marker; the subtraction below would otherwise go
    // negative.
    if (margin < first_column) return;
    const int cw = char_width();
    const int x = (margin - first_column) * cw;
    const int below = height / 2 + 3;
    const POINT tri[3] = {{x, below}, {x + cw, below}, {x + cw / 2, height * 3 / 4 - 3}};
    Polygon(dc, tri, 3);
    char number[8];
    // The label is margin + 1, so margin 0 reads "1"; eight bytes hold any 16-bit value plus one.
    const int n = std::snprintf(number, sizeof number, "%u", unsigned(margin) + 1);
    TextOut(dc, x, 0, number, n);
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (dc) {
        RECT r;
        GetClientRect(hwnd, &r);
        // The brush is deleted right after the fill because only FillRect uses it.
        HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        FillRect(dc, &r, face);
        DeleteObject(face);
        SetBkMode(dc, TRANSPARENT);
        const EDITVIEW* view = edit_view();
        const int first = view->first_column;
        // The white pass comes first so the black pass, one pixel up and left, is drawn over it.
        HGDIOBJ old_pen = SelectObject(dc, GetStockObject(WHITE_PEN));
        draw_scale(dc, r.right, r.bottom, 1, first);
        SelectObject(dc, GetStockObject(BLACK_PEN));
        draw_scale(dc, r.right, r.bottom, 0, first);
        HGDIOBJ old_brush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
        if (const TEXTRULER* ruler = view->current_ruler) {
            draw_marker(dc, r.bottom, first, ruler->left);
            draw_marker(dc, r.bottom, first, ruler->right);
        }
        // The stock pen and brush are swapped back out before EndPaint releases the device
        // context.
        SelectObject(dc, old_brush);
        SelectObject(dc, old_pen);
    }
    EndPaint(hwnd, &ps);
}

// The first line of the block the current ruler applies to.
PROGRAMLINE* block_start(EDITVIEW* view) {
    PROGRAMLINE* line = view->current_line;
    // Walks back to the nearest line flagged as starting a new ruler; when none is flagged the
    // walk stops at the buffer's first line.
    while (line && !(line->editor_byte & TLF_NEWRULER)) {
        PROGRAMLINE* before = previous_line(view->buffer, line);
        if (!before) break;
        line = before;
    }
    // With no current line the block is taken to begin at the top of the buffer.
    return line ? line : first_line(view->buffer);
}

void on_click(int x) {
    EDITVIEW* view = edit_view();
    TEXTRULER* ruler = view->current_ruler;
    if (!ruler) return;
    const uint16_t column = ruler_column(x);
    uint16_t left = ruler->left, right = ruler->right;
    // A click on the midpoint between the margins, or on the margin itself, changes nothing and is
    // not redrawn.
    if (!move_nearer_margin(&left, &right, column)) return;
    // The ruler record is the block's own: changing it marks the text changed.
    ruler->left = left;
    ruler->right = right;
    // Only the text editor's file gets the changed flag.
    if (view->text_mode) text_buffer()->file.flags |= NFL_CHANGED;
    REDRAWRULER();
    // The block is re-wrapped from its first line to the new width, so lines above the caret that
    // share the ruler wrap too.
    if (view->text_mode && view->current_line) TXWRAP(view->buffer, block_start(view), ruler_width(ruler), 2);
    if (HWNDEDITOR) InvalidateRect(HWNDEDITOR, nullptr, TRUE);
    // The caret moves to the clicked column even when wrapping moved the text.
    view->caret_column = column;
}

}  // namespace

uint16_t ruler_column(int x) {
    // A negative x counts as 0; with an 8-pixel cell and first column 5, x = 100 gives 12 + 5 =
    // 17.
    const int c = (x < 0 ? 0 : x) / char_width() + edit_view()->first_column;
    return static_cast<uint16_t>(c > 0xFFFF ? 0xFFFF : c);
}

uint16_t move_nearer_margin(uint16_t* left, uint16_t* right, uint16_t column) {
    // Comparing twice the column with the sum of the margins finds the nearer one without halving;
    // in unsigned arithmetic 2 * 65535 cannot overflow. With margins 10 and 70 the sum is 80:
    // column 30 gives 60, so left becomes 30, and column 40 gives 80, so neither moves.
    const unsigned twice = 2u * column, both = unsigned(*left) + unsigned(*right);
    uint16_t* margin = twice < both ? left : twice > both ? right : nullptr;
    if (!margin || *margin == column) return 0;
    *margin = column;
    return 1;
}

bool register_ruler_class(HINSTANCE instance) {
    WNDCLASS wc;
    wc.lpfnWndProc = RULPROC;
    wc.hInstance = instance;
    wc.lpszClassName = kRulerClass;
    return RegisterClass(&wc);
}

void unregister_ruler_class(HINSTANCE instance) { UnregisterClass(kRulerClass, instance); }

void reset_ruler() {
    HWNDEDITOR = HWNDRULER = nullptr;
    RULERROWS = 0;
}

}  // namespace qx::shell

extern "C" {

void SHOWRULER(int16_t n) {
    // Zero or a negative count hides the ruler and tells the editor view that no text rows are
    // covered.
    if (n <= 0) {
        if (HWNDRULER) DestroyWindow(HWNDRULER);
        HWNDRULER = nullptr;
        RULERROWS = 0;
        edit_view()->ruler_rows = 0;
        return;
    }
    // A second show while one is up, or a show with no editor window, does nothing.
    if (HWNDRULER || !HWNDEDITOR) return;
    RECT r;
    GetClientRect(HWNDEDITOR, &r);
    const int height = 2 * qx::shell::line_height();
    HWND made = CreateWindow(qx::shell::kRulerClass, nullptr, WS_CHILD | WS_BORDER, r.left, r.top - 1, r.right - r.left,
                             height, HWNDEDITOR, reinterpret_cast<HMENU>(uintptr_t(qx::shell::kRulerId)), 0, nullptr);
    // On failure an error box is shown and RULERROWS stays 0.
    if (!made) {
        ERRORBOX(nullptr, qx::msg::kCantCreateChildWindow);
        return;
    }
    HWNDRULER = made;
    ShowWindow(made, SW_SHOW);
    // The height is two line heights, so this always stores 2.
    RULERROWS = static_cast<uint16_t>(height / qx::shell::line_height());
    edit_view()->ruler_rows = RULERROWS;
}

void REDRAWRULER(void) {
    if (HWNDRULER) InvalidateRect(HWNDRULER, nullptr, TRUE);
}

LRESULT RULPROC(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT:
        qx::shell::paint(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
        // The low word is read as signed, so a position left of the window stays negative and
        // ruler_column clamps it to column 0.
        qx::shell::on_click(static_cast<int16_t>(LOWORD(lp)));
        return 0;
    default:
        return DefWindowProc(hwnd, msg, wp, lp);
    }
}

}  // extern "C"
