// The output window's procedure: binding the record, painting the text with
// its attributes, scrolling, selecting and copying, and the host's events.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "outwin_internal.h"
#include "qx/help.h"
#include "qx/msgbox.h"
#include "qx/resloaders.h"
#include "qx/stockobj.h"
#include "qxplat/gdi.h"
#include "qxplat/globalmem.h"
#include "winutil_internal.h"

using namespace qxplat;
using qx::uwin::record_of;

namespace {

// Message numbers passed to QXERROR, resource ids, and help topic numbers sent with QXWM_HELP.
enum : uint16_t {
    kMsgNoMemory = 88,
    kMsgNoClipboard = 158,
    kIcon = 15100,
    kAccelerators = 5195,
    kHelpTopic = 8,
    kTopicCaption = 800,
    kTopicWindow = 799,
};
// Event codes passed to the host's queue_event and raise_cancel.
enum : uint16_t { kEventResized = 1, kEventClose = 2, kEventMoved = 3, kEventHScroll = 4, kEventVScroll = 5 };
// Text starts at kTextLeft, right of the kMarginWidth-pixel margin strip. Dragging within kEdge
// pixels of an edge scrolls. One ExtTextOut draws at most kFixedChunk characters, and a horizontal
// page moves kPageColumns columns.
constexpr int kTextLeft = 4;
constexpr int kMarginWidth = 5;
constexpr int kEdge = 4;
constexpr int kFixedChunk = 100;
constexpr int kPageColumns = 8;

// Bytes 2 to 9 in the text are codes, not characters. is_layout leaves out 4 and 9, which
// copy_text handles on their own.
bool is_layout(uint8_t b) {
    return b == 2 || b == 3 || (b >= 5 && b <= 8);
}
bool is_code(uint8_t b) {
    return b >= 2 && b <= 9;
}

HWND main_of(HWND w) {
    return QXGETMAINWIN(w);
}

// An event is queued only when host, object and callback are all set.
void host_event(const OUTPUTRECORD* r, uint16_t event) {
    if (r->host && r->object && r->host->queue_event) r->host->queue_event(r->object, event);
}

// A child window goes through DefMDIChildProc, any other through DefWindowProc.
LRESULT default_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    return (GetWindowLong(w, GWL_STYLE) & WS_CHILD) ? DefMDIChildProc(w, m, wp, lp)
                                                    : DefWindowProc(w, m, wp, lp);
}

// Offset of the NUL that ends the line starting at o (the write position at most).
uint32_t line_end(const OUTPUTRECORD* r, uint32_t o) {
    while (o < r->write_pos && r->text[o]) ++o;
    return o;
}

// Offset of the line n lines on from the line starting at o (forward or back).
uint32_t lines_on(const OUTPUTRECORD* r, uint32_t o, int n) {
    // Forward, each step jumps past the line's NUL and stops at write_pos. Backward, each step
    // lands on the previous NUL and walks back to its line's start. For example, in "ab\0cd\0",
    // going back one line from 3 reaches 2, then 1, then 0.
    for (; n > 0 && o < r->write_pos; --n) o = line_end(r, o) + 1;
    for (; n < 0 && o > 0; ++n) {
        --o;  // the NUL of the line before
        while (o > 0 && r->text[o - 1]) --o;
    }
    return std::min(o, r->write_pos);
}

// vmax is the largest top line, 0 when everything fits. For example, 50 lines in 20 visible rows
// gives 30.
int vmax(const OUTPUTRECORD* r) {
    return std::max(0, int(r->line_count) - int(r->visible_rows));
}
int hmax(const OUTPUTRECORD* r) {
    return std::max(0, int(r->widest_line) - int(r->visible_cols));
}
int thousandths(int cur, int max) {
    return max ? cur * 1000 / max : 0;
}

bool has_selection(const OUTPUTRECORD* r) {
    return r->sel_anchor != r->sel_end;
}

// The range changes only when the bar's visibility flips; a range of 0 hides the bar. The given
// bit in scroll_state records whether the bar is shown, and the position is updated on every call
// while it is.
void set_bar(HWND w, OUTPUTRECORD* r, int bar, int max, int cur, uint16_t bit) {
    const bool show = max > 0;
    if (show != bool(r->scroll_state & bit)) {
        r->scroll_state = uint16_t(show ? (r->scroll_state | bit) : (r->scroll_state & ~bit));
        SetScrollRange(w, bar, 0, show ? 1000 : 0, TRUE);
    }
    if (show) SetScrollPos(w, bar, thousandths(cur, max), TRUE);
}

// ---- Painting -----------------------------------------------------------------

struct Colours {
    COLORREF window, text, highlight, highlight_text, menu, caption;
};

// State kept while one window is painted: colours, the selection [s0, s1), the current attributes
// and font. Fonts created for attribute changes are deleted, and done restores the font the DC
// had.
struct Painter {
    HWND w;
    HDC dc;
    OUTPUTRECORD* r;
    Colours c{};
    uint32_t s0 = 0, s1 = 0;
    int right = 0;  // logical right edge of the client area
    COLORREF fg = 0, bg = 0;
    bool underline = false, bold = false, italic = false;
    HFONT font = nullptr;
    HGDIOBJ old_font = nullptr;
    bool text_cells = false;  // the run is a text column (code 3)

    bool selected(uint32_t o) const { return o >= s0 && o < s1; }

    // Creates a font from the record's LOGFONT with the current attributes, selects it and deletes
    // the font it replaces. The DC's original font is kept for done.
    void make_font() {
        LOGFONT lf = r->font;
        lf.lfUnderline = underline;
        lf.lfItalic = italic;
        lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
        HFONT f = CreateFontIndirect(&lf);
        HGDIOBJ prev = SelectObject(dc, f);
        if (!old_font) old_font = prev;
        if (font) DeleteObject(font);
        font = f;
    }
    void done() {
        if (old_font) SelectObject(dc, old_font);
        if (font) DeleteObject(font);
    }
    void fill(int x0, int x1, int y, COLORREF colour) const {
        // An empty or reversed range draws nothing.
        if (x1 <= x0) return;
        HBRUSH b = CreateSolidBrush(colour);
        RECT rc{x0, y, x1, y + r->line_height};
        FillRect(dc, &rc, b);
        DeleteObject(b);
    }
    void attribute(uint8_t code) {
        // Codes 40 to 43 set the background and 44 to 47 the text colour, from window, text, menu
        // and caption colours. For example, 46 gives menu-coloured text. Font codes rebuild the
        // font; 54 and all other codes are ignored.
        const COLORREF four[4] = {c.window, c.text, c.menu, c.caption};
        if (code >= 40 && code <= 43) {
            bg = four[code - 40];
        } else if (code >= 44 && code <= 47) {
            fg = four[code - 44];
        } else if (code >= OUTA_UNDERLINE && code <= OUTA_PLAIN && code != 54) {
            switch (code) {
                case OUTA_UNDERLINE:
                    underline = true;
                    break;
                case OUTA_NOUNDERLINE:
                    underline = false;
                    break;
                case OUTA_BOLD:
                    bold = true;
                    break;
                case OUTA_NOBOLD:
                    bold = false;
                    break;
                case OUTA_ITALIC:
                    italic = true;
                    break;
                case OUTA_NOITALIC:
                    italic = false;
                    break;
                default:
                    underline = bold = italic = false;
                    break;
            }
            make_font();
        }
    }
    // Draws text[p, q) at x, y in cells of the given width; returns the x
    // where the drawn text ends.
    int draw(uint32_t p, uint32_t q, int x, int y, int cell, bool fixed) {
        int end = x;
        uint32_t i = p;
        // The range is split into runs of equal selection state, so each run gets its own colours.
        while (i < q) {
            const bool sel = selected(i);
            uint32_t j = i;
            while (j < q && selected(j) == sel) ++j;
            SetTextColor(dc, sel ? c.highlight_text : fg);
            SetBkColor(dc, sel ? c.highlight : bg);
            // Text in a proportional font keeps its own spacing (numbers
            // keep their cells, which line them up).
            const bool natural = fixed && cell == r->char_width && text_cells && (r->flags & OUTF_PROPORTIONAL);
            // The run's x comes from the measured width of the text before it when natural. In
            // fixed mode it comes from whole cells; otherwise it continues where the last run
            // ended.
            const int sx = natural ? x + GetTextExtent(dc, r->text + p, int(i - p)).cx
                           : fixed ? x + int(i - p) * cell
                                   : end;
            const char* s = r->text + i;
            int n = int(j - i);
            if (natural) {
                // The run stays within its cells, so the columns line up.
                const int limit = x + int(q - p) * cell;
                const int right = j == q ? limit : std::min(limit, sx + GetTextExtent(dc, s, n).cx);
                const RECT box{sx, y, right, y + int(r->line_height)};
                if (right > sx) ExtTextOut(dc, sx, y, ETO_CLIPPED | ETO_OPAQUE, &box, s, n, nullptr);
                end = right;
            } else if (fixed) {
                // dx gives each character the cell width. Long runs are drawn in chunks of 100
                // because dx holds at most that many entries.
                std::vector<int> dx(size_t(std::min(n, kFixedChunk)), cell);
                for (int k = 0; k < n; k += kFixedChunk) {
                    const int len = std::min(kFixedChunk, n - k);
                    ExtTextOut(dc, sx + k * cell, y, 0, nullptr, s + k, len, dx.data());
                }
                end = sx + n * cell;
            } else {
                TextOut(dc, sx, y, s, n);
                end = sx + GetTextExtent(dc, s, n).cx;
            }
            i = j;
        }
        return end;
    }
    // Paints the line starting at o on the row at y.
    void line(uint32_t o, int y) {
        // Colours and attributes are reset at each line start, so they never carry over from one
        // line to the next.
        fg = c.text;
        bg = c.window;
        if (underline || bold || italic) {
            underline = bold = italic = false;
            make_font();
        }
        const uint32_t e = line_end(r, o);
        // The margin strip is drawn only at column 0, highlighted when the line's start is
        // selected.
        if (r->left_col == 0) fill(0, kMarginWidth, y, selected(o) ? c.highlight : c.window);
        int x = kTextLeft;
        int cell = r->char_width;
        bool fixed = false;
        uint32_t p = o;
        while (p < e) {
            const uint8_t b = uint8_t(r->text[p]);
            if (is_code(b)) {
                // An OUTA_LEAD code is followed by its attribute byte, and both are skipped. A
                // lead byte at the line's end has no attribute applied.
                if (b == OUTA_LEAD) {
                    if (p + 1 < e) attribute(uint8_t(r->text[p + 1]));
                    p += 2;
                } else {
                    // Layout codes set the cell width and fixed mode for the next run only: 2 and
                    // 3 use char width, 5 and 6 digit width, 7 and 8 numeric width, and 3, 6 and 8
                    // are fixed. After the run they reset.
                    if (b == 2 || b == 3) cell = r->char_width;
                    if (b == 5 || b == 6) cell = r->digit_width;
                    if (b == 7 || b == 8) cell = r->numeric_width;
                    fixed = b == 3 || b == 6 || b == 8;
                    text_cells = b == 3;
                    ++p;
                }
                continue;
            }
            uint32_t q = p;
            while (q < e && !is_code(uint8_t(r->text[q]))) ++q;
            const int drawn = draw(p, q, x, y, cell, fixed);
            // The gap between the drawn text and the end of the run's cells is filled with the
            // background, or with the highlight if the last character is selected.
            const int next = x + cell * int(q - p);
            fill(drawn, next, y, selected(q - 1) ? c.highlight : bg);
            x = std::max(next, drawn);
            cell = r->char_width;
            fixed = text_cells = false;
            p = q;
        }
        // The rest of the row up to the right edge takes the background, or the highlight when the
        // line's end is selected.
        fill(x, right, y, selected(e) ? c.highlight : bg);
    }
};

void paint_text(HWND w, OUTPUTRECORD* r, HDC dc) {
    Painter pt{w, dc, r};
    auto nearest = [&](int index) { return GetNearestColor(dc, GetSysColor(index)); };
    pt.c = {nearest(COLOR_WINDOW),        nearest(COLOR_WINDOWTEXT), nearest(COLOR_HIGHLIGHT),
            nearest(COLOR_HIGHLIGHTTEXT), nearest(COLOR_MENU),       nearest(COLOR_ACTIVECAPTION)};
    pt.s0 = std::min(r->sel_anchor, r->sel_end);
    pt.s1 = std::max(r->sel_anchor, r->sel_end);
    RECT client{};
    GetClientRect(w, &client);
    // The origin is shifted so lines are drawn in unscrolled coordinates. For example, column 3
    // with 8-pixel characters shifts the origin by 24.
    const int shift = int(r->left_col) * r->char_width;
    SetWindowOrg(dc, shift, 0);
    pt.right = shift + client.right;
    SetBkMode(dc, OPAQUE);
    pt.make_font();
    uint32_t o = r->top_offset;
    // lh is at least 1, so the loop moves down even when the line height is 0. Rows past write_pos
    // are blanked.
    const int lh = std::max<int>(1, r->line_height);
    for (int y = 0; y < client.bottom; y += lh) {
        if (o > r->write_pos) {
            pt.fill(shift, pt.right, y, pt.c.window);
            continue;
        }
        pt.line(o, y);
        o = line_end(r, o) + 1;
    }
    pt.done();
    SetWindowOrg(dc, 0, 0);
}

// ---- Scrolling ------------------------------------------------------------------

// Where a scroll-bar request moves a position (lines or columns; the line
// and page codes of both bars share their values); none for another code.
std::optional<int> scroll_target(UINT code, int now, int page, int max, int thumb) {
    // The thumb's 0 to 1000 position is scaled to the maximum; for example, thumb 500 with maximum
    // 30 gives 15. Results may fall outside the range, and the callers clamp them.
    switch (code) {
        case SB_LINEUP: return now - 1;
        case SB_LINEDOWN: return now + 1;
        case SB_PAGEUP: return now - page;
        case SB_PAGEDOWN: return now + page;
        case SB_TOP: return 0;
        case SB_BOTTOM: return max;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: return thumb * max / 1000;
        default: return std::nullopt;
    }
}

void scroll_vertical(HWND w, OUTPUTRECORD* r, UINT code, int thumb) {
    const int max = vmax(r), top = r->top_line;
    const int page = std::max<int>(1, r->visible_rows);
    const std::optional<int> target = scroll_target(code, top, page, max, thumb);
    if (!target) return;
    const int want = std::clamp(*target, 0, max);
    const int step = want - top;
    if (step) {
        // top_offset moves by the same number of lines as top_line, so the two stay in step.
        r->top_offset = lines_on(r, r->top_offset, step);
        r->top_line = uint16_t(want);
        ScrollWindow(w, 0, -(step * r->line_height), nullptr, nullptr);
    }
    SetScrollPos(w, SB_VERT, thousandths(want, max), TRUE);
    RECT client{};
    GetClientRect(w, &client);
    // A partial row at the bottom is redrawn. For example, a 100-pixel client with 12-pixel lines
    // redraws pixels 96 to 100.
    if (r->line_height && client.bottom % r->line_height) {
        RECT part{0, client.bottom - client.bottom % r->line_height, client.right, client.bottom};
        InvalidateRect(w, &part, TRUE);
    }
    UpdateWindow(w);
    // The main window hears of the scroll only when the window has an object.
    if (r->object) SendMessage(main_of(w), QXWM_WINDOWSCROLLED, 1, LPARAM(r->object));
}

void scroll_horizontal(HWND w, OUTPUTRECORD* r, UINT code, int thumb) {
    // A page is always kPageColumns columns; only left_col and the pixels move.
    const int max = hmax(r), left = r->left_col;
    const std::optional<int> target = scroll_target(code, left, kPageColumns, max, thumb);
    if (!target) return;
    const int want = std::clamp(*target, 0, max);
    const int step = want - left;
    if (step) {
        r->left_col = uint16_t(want);
        ScrollWindow(w, -(step * r->char_width), 0, nullptr, nullptr);
    }
    SetScrollPos(w, SB_HORZ, thousandths(want, max), TRUE);
    UpdateWindow(w);
}

// ---- Selecting and copying --------------------------------------------------------

// The text offset under a point of the client area.
uint32_t offset_at(const OUTPUTRECORD* r, int x, int y) {
    const int lh = std::max<int>(1, r->line_height);
    // The row is clamped to line_count. target is the x in unscrolled pixels measured from where
    // text starts.
    const int row = std::min<int>(r->top_line + std::max(0, y) / lh, r->line_count);
    uint32_t o = lines_on(r, 0, row);
    const int target = int(r->left_col) * r->char_width + (x - kTextLeft);
    int pos = 0, cell = r->char_width;
    while (o < r->write_pos && r->text[o]) {
        const uint8_t b = uint8_t(r->text[o]);
        if (is_code(b)) {
            cell = r->char_width;
            if (b == 5 || b == 6) cell = r->digit_width;
            if (b == 7 || b == 8) cell = r->numeric_width;
            o += (b == OUTA_LEAD) ? 2 : 1;
            continue;
        }
        // Returns the character whose cell holds target. For example, target 20 with 8-pixel cells
        // gives the third character; past the line it gives the line's end.
        if (target < pos + cell) return o;
        pos += cell;
        ++o;
    }
    return std::min(o, r->write_pos);
}

void invalidate_selection_rows(HWND w) {
    // The whole client area is invalidated without erasing.
    InvalidateRect(w, nullptr, FALSE);
}

uint16_t copy_text(HWND w, const OUTPUTRECORD* r) {
    // Copies the selection, or the whole text when nothing is selected. Line ends become CRLF with
    // trailing blanks dropped, and an attribute pair becomes a tab. Code 9 becomes a tab unless it
    // ends the line or the range; other layout codes are dropped.
    uint32_t s = 0, f = r->write_pos;
    if (has_selection(r)) {
        s = std::min(r->sel_anchor, r->sel_end);
        f = std::max(r->sel_anchor, r->sel_end);
    }
    std::string out;
    for (uint32_t o = s; o < f; ++o) {
        const uint8_t b = uint8_t(r->text[o]);
        if (b == 0) {
            while (!out.empty() && out.back() == ' ') out.pop_back();
            out += "\r\n";
        } else if (b == OUTA_LEAD) {
            out += '\t';
            ++o;
        } else if (b == 9) {
            if (o + 1 < f && r->text[o + 1]) out += '\t';
        } else if (!is_layout(b)) {
            out += char(b);
        }
    }
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, out.size() + 1);
    // Returns 0, or a message number that the caller passes to QXERROR. Once SetClipboardData has
    // the handle, the clipboard owns it, so it is freed here only when the clipboard cannot be
    // opened.
    if (!h) return kMsgNoMemory;
    std::memcpy(GlobalLock(h), out.c_str(), out.size() + 1);
    GlobalUnlock(h);
    if (!OpenClipboard(w)) {
        GlobalFree(h);
        return kMsgNoClipboard;
    }
    EmptyClipboard();
    SetClipboardData(CF_TEXT, h);
    CloseClipboard();
    return 0;
}

void select_to(HWND w, OUTPUTRECORD* r, int x, int y) {
    r->sel_end = offset_at(r, x, y);
    invalidate_selection_rows(w);
}

void edge_scroll(HWND w, OUTPUTRECORD* r, int x, int y) {
    // While dragging past an edge, each mouse move scrolls one column or line if more can be
    // scrolled. Horizontal is checked first, so one move scrolls one way only.
    if ((x > r->client_width && r->left_col < hmax(r)) || (x < kEdge && r->left_col > 0)) {
        scroll_horizontal(w, r, x < kEdge ? SB_LINELEFT : SB_LINERIGHT, 0);
    } else if ((y >= int(r->visible_rows) * r->line_height && r->top_line < vmax(r)) ||
               (y < kEdge && r->top_line > 0)) {
        scroll_vertical(w, r, y < kEdge ? SB_LINEUP : SB_LINEDOWN, 0);
    }
}

// ---- Life -----------------------------------------------------------------------

LRESULT on_create(HWND w, const CREATESTRUCT* cs) {
    OUTPUTRECORD* r = nullptr;
    if (cs->style & WS_CHILD) {
        auto* mcs = static_cast<const MDICREATESTRUCT*>(cs->lpCreateParams);
        // An MDI child gets its record through MDICREATESTRUCT's lParam, and any other window gets
        // it directly. Without a record, creation fails with -1.
        r = mcs ? reinterpret_cast<OUTPUTRECORD*>(mcs->lParam) : nullptr;
    } else {
        r = static_cast<OUTPUTRECORD*>(cs->lpCreateParams);
    }
    if (!r) return -1;
    SetWindowLongPtr(w, 0, reinterpret_cast<intptr_t>(r));
    CHARMETRICS m{};
    int16_t proportional = 0;
    if (HDC dc = GetDC(w)) {
        HFONT f = CreateFontIndirect(&r->font);
        HGDIOBJ old = SelectObject(dc, f);
        proportional = GETCHARINFO(dc, nullptr, &m);
        SelectObject(dc, old);
        DeleteObject(f);
        ReleaseDC(w, dc);
    }
    if (proportional) r->flags |= OUTF_PROPORTIONAL;
    // Each metric is at least 1, so the later divisions by these widths and the height cannot
    // divide by zero.
    r->line_height = uint16_t(std::max<int>(1, m.height));
    r->char_width = uint16_t(std::max<int>(1, m.cap_width));
    r->digit_width = uint16_t(std::max<int>(1, m.widest_digit));
    r->numeric_width = uint16_t(std::max<int>(1, m.widest_numeric));
    r->cell_width = r->char_width;
    qx::uwin::remember_place(cs->x, cs->y);
    r->fixed_width = r->fixed_height = -1;
    r->not_movable = 0;
    r->icon = nullptr;
    r->scroll_state = 1;
    // For example, an 8-pixel character allows 4095 columns.
    r->column_limit = uint16_t(32767 / r->char_width);
    r->object = 0;
    // A nonzero return from mdiob_register fails the creation.
    if ((cs->style & WS_CHILD) && r->host && r->host->mdiob_register &&
        r->host->mdiob_register(qx::uwin::kObjectClassOutputWindow, r->object_name, &r->object, w))
        return -1;
    return 0;
}

void on_destroy(HWND w) {
    if (OUTPUTRECORD* r = record_of(w)) {
        if (r->selecting) ReleaseCapture();
        // What is needed after the block is freed is read first.
        HOSTCALLBACKS* host = r->host;
        const bool refresh = r->refresh_titles != 0;
        if (host && r->object && host->deregister) host->deregister(&r->object);
        HGLOBAL block = r->block;
        GlobalUnlock(block);
        GlobalFree(block);
        // With the record cleared, later messages find no record and go to the default procedure.
        SetWindowLongPtr(w, 0, 0);
        if (refresh && host && host->set_titles) host->set_titles();
    }
    qx::uwin::ring_unlink(w);
}

void on_size(HWND w, OUTPUTRECORD* r, int cx, int cy) {
    // A resize collapses the selection and recounts rows and columns. If the top line or left
    // column now passes the new maximum, the view moves to that maximum. For example, 50 lines and
    // top 30 at 25 rows move to 25.
    r->sel_anchor = r->sel_end;
    r->visible_rows = uint16_t(cy / std::max<int>(1, r->line_height));
    r->visible_cols = uint16_t(cx / std::max<int>(1, r->char_width));
    r->client_width = uint16_t(std::max(0, cx));
    qx::uwin::update_scroll_bars(w, r);
    if (r->top_line > vmax(r)) scroll_vertical(w, r, SB_BOTTOM, 0);
    if (r->left_col > hmax(r)) scroll_horizontal(w, r, SB_BOTTOM, 0);
}

void on_window_pos_changing(HWND w, OUTPUTRECORD* r, WINDOWPOS* pos) {
    RECT wr{};
    GetWindowRect(w, &wr);
    POINT at{wr.left, wr.top};
    // A child's position is compared in its parent's client coordinates.
    if (HWND parent = (GetWindowLong(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr)
        ScreenToClient(parent, &at);
    if (!(pos->flags & SWP_NOSIZE) && (pos->cx != wr.right - wr.left || pos->cy != wr.bottom - wr.top)) {
        // A fixed size strips the size change, and not_movable strips the move; otherwise the host
        // is told.
        if (r->fixed_width != -1)
            pos->flags |= SWP_NOSIZE;
        else
            host_event(r, kEventResized);
    }
    if (!(pos->flags & SWP_NOMOVE) && (pos->x != at.x || pos->y != at.y)) {
        if (r->not_movable)
            pos->flags |= SWP_NOMOVE;
        else
            host_event(r, kEventMoved);
    }
}

}  // namespace

namespace qx::uwin {

void update_scroll_bars(HWND w, OUTPUTRECORD* r) {
    // Showing or hiding a bar resizes the client area, which comes back here.
    static int depth = 0;
    // depth allows at most three nested calls.
    if (depth > 2) return;
    ++depth;
    set_bar(w, r, SB_VERT, vmax(r), r->top_line, 4);
    // The record is read again because showing a bar resizes the window, which comes back here
    // through WM_SIZE.
    if ((r = record_of(w))) set_bar(w, r, SB_HORZ, hmax(r), r->left_col, 2);
    --depth;
}

void invalidate_row(HWND w, const OUTPUTRECORD* r, int row) {
    // visible_rows itself is accepted: that is the partly shown row below the last full one.
    if (row < 0 || row > r->visible_rows) return;
    RECT client{};
    GetClientRect(w, &client);
    RECT band{0, row * r->line_height, client.right, (row + 1) * r->line_height};
    InvalidateRect(w, &band, TRUE);
}

HICON library_icon() {
    static HICON icon = nullptr;
    // The icon is loaded once and kept for every window.
    if (!icon) icon = QXLOADICON(kIcon);
    return icon;
}

HACCEL output_accelerators() {
    // Loaded again when the window system has dropped it.
    static HACCEL table = nullptr;
    // With a null buffer, CopyAcceleratorTable returns the entry count; 0 or less means the handle
    // no longer holds a table.
    if (!table || CopyAcceleratorTable(table, nullptr, 0) <= 0) table = QXLOADACCELERATORS(kAccelerators);
    return table;
}

}  // namespace qx::uwin

// Returns 1 when the key became a scroll message. Left and right page horizontally.
QX_EXPORT int16_t PROCSCROLLKEYS(HWND w, UINT key) {
    UINT msg = WM_VSCROLL, code = 0;
    switch (key) {
        case VK_HOME:
            code = SB_TOP;
            break;
        case VK_END:
            code = SB_BOTTOM;
            break;
        case VK_PRIOR:
            code = SB_PAGEUP;
            break;
        case VK_NEXT:
            code = SB_PAGEDOWN;
            break;
        case VK_UP:
            code = SB_LINEUP;
            break;
        case VK_DOWN:
            code = SB_LINEDOWN;
            break;
        case VK_LEFT:
            msg = WM_HSCROLL, code = SB_PAGELEFT;
            break;
        case VK_RIGHT:
            msg = WM_HSCROLL, code = SB_PAGERIGHT;
            break;
        default:
            return 0;
    }
    SendMessage(w, msg, MAKEWPARAM(WORD(code), 0), 0);
    return 1;
}

QX_EXPORT LRESULT QXOUTPUTPROC(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    // WM_CREATE and WM_DESTROY are handled before the record lookup; without a record, everything
    // goes to the default procedure.
    if (msg == WM_CREATE) return on_create(w, reinterpret_cast<const CREATESTRUCT*>(lp));
    if (msg == WM_DESTROY) {
        on_destroy(w);
        return default_proc(w, msg, wp, lp);
    }
    OUTPUTRECORD* r = record_of(w);
    if (!r) return default_proc(w, msg, wp, lp);
    switch (msg) {
        case WM_SIZE:
            on_size(w, r, LOWORD(uintptr_t(lp)), HIWORD(uintptr_t(lp)));
            // A resize also reaches the main window as an object change, the same as a move.
            [[fallthrough]];
        case WM_MOVE:
            if ((r = record_of(w)) && (r->flags & OUTF_MDICHILD) && r->object)
                SendMessage(main_of(w), QXWM_OBJECTCHANGED, 0, LPARAM(r->object));
            return default_proc(w, msg, wp, lp);
        case WM_ACTIVATE: {
            const bool active = LOWORD(wp) != WA_INACTIVE;
            if (active) {
                // On activation, the host's copy command follows the selection and the parent
                // receives the output accelerators.
                if (r->host && r->host->enable_copy) r->host->enable_copy(has_selection(r) ? 1 : 0);
                SendMessage(GetParent(w), QXWM_ACCELERATORS,
                            reinterpret_cast<WPARAM>(qx::uwin::output_accelerators()), 0);
            }
            LRESULT res = default_proc(w, msg, wp, lp);
            if (active && (r = record_of(w)))
                SendMessage(main_of(w), QXWM_WINDOWSCROLLED, 1, LPARAM(r->object));
            return res;
        }
        case WM_MDIACTIVATE: {
            // lp is the window being activated, so only that one notifies the main window.
            const bool active = reinterpret_cast<HWND>(lp) == w;
            if (active && r->host && r->object)
                SendMessage(main_of(w), QXWM_OBJECTACTIVE, reinterpret_cast<WPARAM>(w), LPARAM(r->object));
            LRESULT res = default_proc(w, msg, wp, lp);
            if (active) SendMessage(main_of(w), QXWM_WINDOWSCROLLED, 1, 0);
            return res;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(w, &ps);
            if (IsIconic(w))
                DrawIcon(dc, 0, 0, r->icon ? r->icon : qx::uwin::library_icon());
            else
                paint_text(w, r, dc);
            EndPaint(w, &ps);
            return 0;
        }
        case WM_ERASEBKGND:
            // The background is not erased for an iconic MDI child; WM_PAINT draws the icon.
            if (IsIconic(w) && (r->flags & OUTF_MDICHILD)) return 1;
            break;
        case WM_QUERYDRAGICON:
            return reinterpret_cast<LRESULT>(r->icon ? r->icon : qx::uwin::library_icon());
        case WM_GETMINMAXINFO:
            if (r->fixed_width != -1) {
                auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
                // A fixed size makes the smallest and largest tracking sizes equal.
                mm->ptMinTrackSize = mm->ptMaxTrackSize = POINT{r->fixed_width, r->fixed_height};
                return 0;
            }
            break;
        case WM_WINDOWPOSCHANGING:
            on_window_pos_changing(w, r, reinterpret_cast<WINDOWPOS*>(lp));
            break;
        case WM_INITMENU:
            if (reinterpret_cast<HMENU>(wp) == GetSystemMenu(w, FALSE)) {
                const bool fixed = r->fixed_width != -1 || r->fixed_height != -1;
                EnableMenuItem(reinterpret_cast<HMENU>(wp), SC_SIZE,
                               MF_BYCOMMAND | (fixed ? MF_GRAYED : MF_ENABLED));
                EnableMenuItem(reinterpret_cast<HMENU>(wp), SC_MOVE,
                               MF_BYCOMMAND | (r->not_movable ? MF_GRAYED : MF_ENABLED));
            }
            break;
        case WM_SYSCOMMAND:
            if ((wp & 0xFFF0) == SC_CLOSE && r->host && r->object) {
                // The host can refuse the close by returning nonzero from raise_cancel. Otherwise
                // the main window is told and the default procedure closes the window.
                if (r->host->raise_cancel && r->host->raise_cancel(r->object, kEventClose)) return 0;
                SendMessage(main_of(w), QXWM_OBJECTCLOSING, 0, LPARAM(r->object));
            }
            break;
        case WM_HSCROLL:
        case WM_VSCROLL:
            // The host event is queued before the scroll is done. The thumb comes from the high
            // word as a signed 16-bit value.
            host_event(r, msg == WM_HSCROLL ? kEventHScroll : kEventVScroll);
            if (msg == WM_HSCROLL)
                scroll_horizontal(w, r, LOWORD(wp), int16_t(HIWORD(wp)));
            else
                scroll_vertical(w, r, LOWORD(wp), int16_t(HIWORD(wp)));
            return 0;
        case WM_KEYDOWN:
            // F1 asks for help with 2 when Shift is down and 1 otherwise; Escape sends 4.
            if (wp == VK_F1) SendMessage(main_of(w), QXWM_HELP, GetKeyState(VK_SHIFT) < 0 ? 2 : 1, 0);
            if (wp == VK_ESCAPE) SendMessage(main_of(w), QXWM_HELP, 4, 0);
            if (wp == VK_CAPITAL || wp == VK_NUMLOCK) SendMessage(main_of(w), QXWM_KEYSTATE, 0, 0);
            if (PROCSCROLLKEYS(w, UINT(wp))) return 0;
            break;
        case WM_COMMAND:
            if (LOWORD(wp) == QXCMD_COPY) {
                if (uint16_t e = copy_text(w, r)) QXERROR(w, nullptr, e);
                return 0;
            }
            break;
        case WM_LBUTTONDOWN: {
            if (INHELPMODE(w)) {
                SendMessage(main_of(w), QXWM_HELP, kHelpTopic, kTopicWindow);
                return 0;
            }
            invalidate_selection_rows(w);
            const uint32_t o = offset_at(r, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            // Shift-click keeps the anchor and extends the selection.
            if (!(wp & MK_SHIFT)) r->sel_anchor = o;
            r->sel_end = o;
            // Capture keeps the mouse moves coming while the drag leaves the window.
            SetCapture(w);
            r->selecting = 1;
            return 0;
        }
        case WM_MOUSEMOVE:
            if (r->selecting) {
                edge_scroll(w, r, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
                select_to(w, r, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
            }
            return 0;
        case WM_LBUTTONUP:
            if (r->selecting) {
                select_to(w, r, GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
                r->selecting = 0;
                ReleaseCapture();
                // The host's copy command is updated once the drag ends.
                if (r->host && r->host->enable_copy) r->host->enable_copy(has_selection(r) ? 1 : 0);
            }
            return 0;
        case WM_NCLBUTTONDOWN:
            // In help mode, a click on the caption gives the caption topic and any other
            // non-client part except the menu the window topic.
            if (INHELPMODE(w) && int(wp) != HTMENU) {
                SendMessage(main_of(w), QXWM_HELP, kHelpTopic,
                            int(wp) == HTCAPTION ? kTopicCaption : kTopicWindow);
                return 0;
            }
            break;
        default:
            break;
    }
    return default_proc(w, msg, wp, lp);
}
