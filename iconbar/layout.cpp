// Where the items of a bar stand, and the grid and frame of a floating bar.
//
// Docked bars hold one row (top, bottom) or column (left, right) of items;
// neighbouring buttons overlap by one pixel so that they share a border
// line, and each missing order number leaves a gap of 6 pixels. A floating
// bar arranges its items in columns and rows inside a frame of its own:
//   outer frame (0, 0) to (2f + W, 2g + k + H)      (right, bottom inclusive)
//   inner area  (f, g) to (f + W, g + k + H)
//   menu box    (f, g) to (f + m, g + k), caption from there to (f + W, g + k)
//   item area   (f, g + k) to (f + W, g + k + H)
// with f, g the frame strip (system frame size - 1), k the caption height and
// W x H the grid. Its client area starts at (f + 1, g), so that items placed
// from (-1, k) share their outer lines with the inner area's.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ibar_internal.h"

namespace qx::ibar {

namespace {

int g_self_sizing = 0;

constexpr int kGap = 6;       // per missing order number
constexpr int kComboPad = 4;  // after a combo box in a row

int ceil_div(int a, int b) {
    return b > 0 ? (a + b - 1) / b : a;
}

int round_up_even(int v) {
    return v + (v & 1);
}

// An item's height as its window has it: a drop-down combo box is as high
// as its selection field once it is made.
int height_of(const ICONBARITEM* i) {
    RECT r{};
    if (!i->window || !GetWindowRect(i->window, &r)) return i->height;
    return r.bottom - r.top;
}

struct Packing {
    int rows = 0, width = 0, height = 0;
};

// Rows of at most cols button widths, each item taking its width - 1; a row
// is as high as its tallest item - 1, at least a button height - 1.
Packing pack(const ICONBARRECORD* b, const std::vector<ICONBARITEM*>& items, int cols) {
    const int limit = cols * b->button_width;
    Packing p;
    int row_w = 0, row_h = 0;
    bool open = false;
    auto close_row = [&] {
        p.width = std::max(p.width, row_w);
        p.height += row_h;
        ++p.rows;
        row_w = row_h = 0;
        open = false;
    };
    for (const ICONBARITEM* i : items) {
        const int w = i->width - 1;
        if (open && row_w + w > limit) close_row();
        row_w += w;
        row_h = std::max({row_h, height_of(i) - 1, b->button_height - 1});
        open = true;
    }
    if (open) close_row();
    return p;
}

// The length of one row (or column) exactly as the layout advances.
int run_length(const std::vector<ICONBARITEM*>& items, bool vertical) {
    int len = 0, prev = 0;
    for (const ICONBARITEM* i : items) {
        if (prev && i->order > prev + 1) len += kGap * (i->order - prev - 1);
        prev = i->order;
        len += (vertical ? height_of(i) : i->width) - 1;
        if (!vertical && is_combo(i)) len += kComboPad;
    }
    return len;
}

bool all_button_wide(const std::vector<ICONBARITEM*>& items) {
    return std::all_of(items.begin(), items.end(), [](const ICONBARITEM* i) { return button_wide(i); });
}

IBRECT ib(int l, int t, int r, int b) {
    return IBRECT{int16_t(l), int16_t(t), int16_t(r), int16_t(b)};
}

}  // namespace

SelfSizing::SelfSizing() {
    ++g_self_sizing;
}
SelfSizing::~SelfSizing() {
    --g_self_sizing;
}
bool self_sizing() {
    return g_self_sizing > 0;
}

FloatMetrics float_metrics() {
    FloatMetrics fm;
    fm.f = GetSystemMetrics(SM_CXFRAME) - 1;
    fm.g = GetSystemMetrics(SM_CYFRAME) - 1;
    fm.k = round_up_even(ceil_div(GetSystemMetrics(SM_CYSIZE), 2));
    fm.m = round_up_even(ceil_div(3 * GetSystemMetrics(SM_CXSIZE), 4));
    return fm;
}

void measure_floating(ICONBARRECORD* b) {
    settle_items(b);
    const std::vector<ICONBARITEM*> items = items_of(b);
    const FloatMetrics fm = float_metrics();
    const int bw = b->button_width, bh = b->button_height;
    int W = bw - 1, H = bh - 1;
    if (!items.empty()) {
        const int n = int(items.size());
        const int wide = std::max(1, ceil_div(b->widest, bw));
        const bool buttons = all_button_wide(items);
        int cols = b->columns, rows = b->rows;
        if (!rows && !cols) rows = n;  // one column of buttons
        const bool rows_chosen = rows && !cols;
        if (rows_chosen) cols = std::max(wide, ceil_div(buttons ? n : b->units, rows));
        cols = std::max(cols, wide);
        Packing p = pack(b, items, cols);
        // More rows than chosen: one more column, when that gives them exactly.
        if (rows_chosen && p.rows > rows) {
            Packing q = pack(b, items, cols + 1);
            if (q.rows == rows) {
                ++cols;
                p = q;
            }
        }
        b->columns = uint16_t(cols);
        b->rows = uint16_t(p.rows);
        W = p.width;
        H = p.height;
        if (p.rows == 1)
            W = run_length(items, false);
        else if (cols == 1 && buttons)
            H = run_length(items, true);
    }
    const int f = fm.f, g = fm.g, k = fm.k;
    b->outer = ib(0, 0, 2 * f + W, 2 * g + H + k);
    b->inner = ib(f, g, f + W, g + k + H);
    b->menu_box = ib(f, g, f + fm.m, g + k);
    b->caption = ib(f + fm.m, g, f + W, g + k);
    b->item_area = ib(f, g + k, f + W, g + k + H);
    b->float_width = uint16_t(2 * f + W + 1);
    b->float_height = uint16_t(2 * g + H + k + 1);
    b->row_width = uint16_t(one_row_width(b));
}

int one_row_width(ICONBARRECORD* b) {
    const std::vector<ICONBARITEM*> items = items_of(b);
    const int f = float_metrics().f;
    return 2 * f + (items.empty() ? b->button_width - 1 : run_length(items, false)) + 1;
}

void settle_items(ICONBARRECORD* b) {
    if (b->flags_a & IBA_ITEMS_PENDING) layout_items(b);
}

void layout_items(ICONBARRECORD* b) {
    b->flags_a &= uint16_t(~IBA_ITEMS_PENDING);
    const std::vector<ICONBARITEM*> items = items_of(b);
    const bool vertical = b->position == ICONBAR_LEFT || b->position == ICONBAR_RIGHT;
    const bool flt = floating(b);
    const int bw = b->button_width, bh = b->button_height;
    int x, y, limit = 0;
    if (flt) {
        x = -1;
        y = float_metrics().k;
        limit = b->inner.right - b->inner.left + 2;
    } else if (vertical) {
        x = y = 0;
    } else {
        x = 4;
        y = 2;
    }
    // A bar not on the screen is painted whole when it shows: its items move
    // without marking what they uncover.
    const UINT quiet = b->window && !IsWindowVisible(b->window) ? SWP_NOREDRAW : 0;
    const bool one_row = flt && b->rows == 1;
    const bool one_column = flt && b->columns == 1 && all_button_wide(items);
    int prev = 0, row_h = 0;
    for (size_t n = 0; n < items.size(); ++n) {
        ICONBARITEM* i = items[n];
        const bool control = i->class_name != nullptr;
        if (prev && i->order > prev + 1) {
            const int gap = kGap * (i->order - prev - 1);
            if (!flt)
                (vertical ? y : x) += gap;
            else if (one_row)
                x += gap;
            else if (one_column)
                y += gap;
        }
        prev = i->order;
        const int iy = y + (is_combo(i) ? 1 : 0), h = height_of(i);
        const IBRECT at = ib(x, iy, x + i->width, iy + h);
        if (i->window && std::memcmp(&at, &i->rect, sizeof at) != 0) {
            SetWindowPos(i->window, nullptr, x, iy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | quiet);
            i->rect = at;
        }
        if (vertical) {
            y += (control ? h : bh) - 1;
            continue;
        }
        x += (control ? i->width : bw) - 1;
        if (is_combo(i) && (!flt || one_row)) x += kComboPad;
        if (!flt) continue;
        row_h = std::max(row_h, control ? h : bh - 1);
        const ICONBARITEM* next = n + 1 < items.size() ? items[n + 1] : nullptr;
        if (x > limit || (next && x + next->width - 1 > limit)) {
            x = -1;
            y += row_h;
            row_h = 0;
        }
    }
}

RECT track_edge(ICONBARRECORD* b, int edge, const RECT& r) {
    const FloatMetrics fm = float_metrics();
    const int bw = b->button_width, bh = b->button_height;
    const int total = std::max<int>(1, b->units);
    settle_items(b);
    ICONBARRECORD grid = *b;  // the bar keeps its grid until the window is sized
    if (edge == HTLEFT || edge == HTRIGHT) {
        const int cols = (r.right - r.left - 2 * fm.f + bw + 1) / (bw - 1);
        grid.columns = uint16_t(std::clamp(cols, 1, total));
        grid.rows = 0;
    } else {
        const int rows = (r.bottom - r.top - 2 * fm.g + bh - fm.k - 3) / (bh - 1);
        grid.rows = uint16_t(std::clamp(rows, 1, total));
        grid.columns = 0;
    }
    measure_floating(&grid);
    const int W = grid.item_area.right - grid.item_area.left;
    const int H = grid.item_area.bottom - grid.item_area.top;
    const int w = W + 2 * GetSystemMetrics(SM_CXFRAME) - 1;
    const int h = fm.k + 2 * GetSystemMetrics(SM_CYFRAME) + H - 2;
    RECT t = r;
    if (edge == HTLEFT)
        t.left = t.right - w;
    else
        t.right = t.left + w;
    if (edge == HTTOP)
        t.top = t.bottom - h;
    else
        t.bottom = t.top + h;
    return t;
}

void columns_from_width(ICONBARRECORD* b, int w) {
    settle_items(b);
    const FloatMetrics fm = float_metrics();
    const int bw = b->button_width;
    const int total = std::max<int>(1, b->units);
    int cols = (w - 2 * fm.f + bw - 3) / (bw - 1);
    cols = std::min(cols, total);
    if (w >= one_row_width(b)) cols = total;
    b->columns = uint16_t(std::max(cols, 1));
    b->rows = 0;
}

void snap_after_resize(ICONBARRECORD* b, int old_w, int old_h) {
    settle_items(b);
    RECT wr{};
    GetWindowRect(b->window, &wr);
    const int w = wr.right - wr.left, h = wr.bottom - wr.top;
    const int edge = b->sizing_edge;
    const bool by_width =
        edge == HTLEFT || edge == HTRIGHT || (!edge && std::abs(w - old_w) >= std::abs(h - old_h));
    if (by_width) {
        columns_from_width(b, w);
    } else {
        const FloatMetrics fm = float_metrics();
        const int bh = b->button_height;
        const int n = std::max<int>(1, int(b->items.count));
        const int rows = (h - 2 * fm.g - 4 - fm.k + bh) / bh;
        b->rows = uint16_t(std::clamp(rows, 1, n));
        b->columns = 0;
    }
    b->sizing_edge = 0;
    measure_floating(b);
    {
        SelfSizing quiet;
        SetWindowPos(b->window, nullptr, std::max(0, int(wr.left)), std::max(0, int(wr.top)), b->float_width,
                     b->float_height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    read_window_rect(b);
    b->float_rect = b->window_rect;
    b->flags_a |= IBA_RELAYOUT;
    InvalidateRect(b->window, nullptr, TRUE);
}

}  // namespace qx::ibar
