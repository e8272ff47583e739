// Drawing an in-form scroll bar: a classic bar (arrows, shaft, thumb) or a
// column of record-navigation buttons.
#include <algorithm>

#include "qx/buttonface.h"
#include "qxplat/user.h"
#include "render.h"

using namespace qxplat;

namespace qxform {
namespace {

// Cells of the navigation strip: first, previous, previous page, next page, next, last.
constexpr uint16_t kCellFirst = 15330, kCellPrev = 15332, kCellPrevPage = 15342, kCellNextPage = 15343,
                   kCellNext = 15334, kCellLast = 15336;

// Loads a predefined system bitmap by id and stretches it from the system's vertical scroll-bar
// arrow size into the given pixel box. If the bitmap cannot be loaded, nothing is drawn. The
// memory DC gets its original object back before the DC and the bitmap are deleted.
void blit_system(HDC dc, uintptr_t id, int x, int y, int w, int h) {
    HBITMAP bm = LoadBitmap(0, id);
    if (!bm) return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, bm);
    StretchBlt(dc, x, y, w, h, mem, 0, 0, GetSystemMetrics(SM_CXVSCROLL), GetSystemMetrics(SM_CYVSCROLL), SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(bm);
}

// Draws the two arrows, each e pixels tall, and between them the shaft outlined with an f-pixel
// pen. pressed picks the sunken arrow (1 up, 2 down) or the inverted shaft half (3 above the
// thumb, 4 below).
void draw_classic(RenderState& s, SBARRECORD* b, uint16_t pressed) {
    RECT r = px_rect(s, b->rect);
    int e = std::max(1, px_y(s, b->button_height));
    int w = r.right - r.left + 1;
    blit_system(s.dc, pressed == 1 ? OBM_UPARROWD : OBM_UPARROW, r.left, r.top, w, e);
    blit_system(s.dc, pressed == 2 ? OBM_DNARROWD : OBM_DNARROW, r.left, r.bottom - e + 1, w, e);
    int f = width_px(s, 1);
    // Insets the outline by half the pen width so a wide pen stays inside the bar: f = 5 gives k =
    // 2, while f of 1 or 2 gives k = 0.
    int k = f >= 3 ? (f - 1) / 2 : 0;
    HBRUSH br = CreateSolidBrush(sys(COLOR_SCROLLBAR));
    HPEN pen = CreatePen(PS_SOLID, f, RGB(0, 0, 0));
    HGDIOBJ ob = SelectObject(s.dc, br), op = SelectObject(s.dc, pen);
    // The shaft overlaps each arrow by f pixels so its outline meets the arrow edges.
    RECT sh{r.left + k, r.top + e - f + k, r.right + 1 - k, r.bottom - e + 1 + f - k};
    Rectangle(s.dc, sh.left, sh.top, sh.right, sh.bottom);
    if (b->style & 0x0002) {
        uint32_t range = b->range;
        // Travel is the height left after three button heights, for the two arrows and the thumb,
        // less one pixel of overlap each. Example: a height of 100 with e = 16 gives 100 - 48 + 3
        // = 55, and position 50 of range 100 puts the thumb 27 pixels down.
        int travel = (r.bottom - r.top) - 3 * e + 3;
        // A zero or all-ones range leaves the thumb at the top of the shaft. A position above
        // range is clamped to range.
        int t = range && range != 0xFFFFFFFFu ? int(int64_t(std::max(travel, 0)) * std::min(b->position, range) / range) : 0;
        int top = r.top + e - 1 + t;
        RECT above{r.left + f, r.top + e, r.right + 1 - f, top}, below{r.left + f, top + e, r.right + 1 - f, r.bottom - e + 1};
        if (pressed == 3) InvertRect(s.dc, &above);
        if (pressed == 4) InvertRect(s.dc, &below);
        SelectObject(s.dc, GetStockObject(NULL_BRUSH));
        HBRUSH face = CreateSolidBrush(sys(COLOR_BTNFACE));
        SelectObject(s.dc, face);
        Rectangle(s.dc, r.left + k, top + k, r.right + 1 - k, top + e - k);
        // The original brush goes back in before the face brush is deleted, so no deleted brush
        // stays selected.
        SelectObject(s.dc, ob);
        DeleteObject(face);
        // White strips on the top and left and grey strips on the bottom and right, all inside the
        // outline, make the thumb look raised.
        fill_solid(s.dc, {r.left + f, top + f, r.right + 1 - f, top + 2 * f}, RGB(255, 255, 255));
        fill_solid(s.dc, {r.left + f, top + f, r.left + 2 * f, top + e - f}, RGB(255, 255, 255));
        fill_solid(s.dc, {r.left + f, top + e - 3 * f, r.right + 1 - f, top + e - f}, RGB(128, 128, 128));
        fill_solid(s.dc, {r.right + 1 - 3 * f, top + f, r.right + 1 - f, top + e - f}, RGB(128, 128, 128));
    }
    SelectObject(s.dc, ob);
    SelectObject(s.dc, op);
    DeleteObject(br);
    DeleteObject(pen);
}

// Stacks the buttons from the top, each e pixels tall and sharing one pixel with the next. The
// button whose part equals pressed is drawn latched.
void draw_navigation(RenderState& s, SBARRECORD* b, uint16_t pressed) {
    RECT r = px_rect(s, b->rect);
    int e = std::max(1, px_y(s, b->button_height));
    struct Button {
        uint16_t part, cell, needs;
    };
    // Each entry pairs the part number the tracking hit test reports with a cell and the style bit
    // it needs. 0x0004 enables first and last, 0x0008 the page buttons, and previous and next
    // always show. The order matches nav_parts.
    static const Button kButtons[] = {{6, kCellFirst, 0x0004}, {1, kCellPrev, 0},        {3, kCellPrevPage, 0x0008},
                                      {4, kCellNextPage, 0x0008}, {2, kCellNext, 0}, {7, kCellLast, 0x0004}};
    int top = r.top;
    for (const Button& x : kButtons) {
        if (x.needs && !(b->style & x.needs)) continue;
        FDRAWBUTTON(s.dc, r.left, top, r.right, top + e - 1, x.cell, 0, 30, 22, 1,
                    pressed == x.part ? BUTTON_LATCHED : BUTTON_NORMAL);
        top += e - 1;
    }
}

}  // namespace

// Skips a bar parked beyond kMaxCoord or not visible. In a changed-only pass it also skips one
// whose host value has bit 0x8000 and that reaches_drawn rejects. A non-zero host_value result is
// returned as is. Style bit 0x0001 selects the navigation strip.
uint16_t draw_bar(RenderState& s, SBARRECORD* b, uint16_t pressed) {
    if (b->rect.left > kMaxCoord) return 0;
    if (!object_visible(s, b)) return 0;
    HostValue v;
    if (uint16_t r = host_value(s, b, &v)) return r;
    if ((s.flags & RF_CHANGED) && (v.flags & 0x8000) && !reaches_drawn(s, b)) return 0;
    if (b->style & 0x0001)
        draw_navigation(s, b, pressed);
    else
        draw_classic(s, b, pressed);
    note_drawn(s, b);
    return 0;
}

}  // namespace qxform
