// The painted views: the table, record and page views drawn with the
// display font, their scrolling, scroll bars and marked rows.
#include <algorithm>
#include <cstring>

#include "records/records.h"
#include "formview/views.h"
#include "formview/views/viewstate.h"
#include "ports/evaluation.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/fe_driver.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/msgnum.h"
#include "qx/resloaders.h"
#include "qxplat/charset.h"
#include "qxplat/gdi.h"
#include "qxplat/user.h"

using namespace qx::host;
using namespace qxplat;
using qx::fe::driver;

namespace qx::formview {

namespace {

// Paints a window's table, record and page views of its current file with the display font, keeps
// their scroll positions, extents and scroll bars in step, and turns mouse positions into cursor
// shapes, layout edits and value edits. paint_data_view is the entry point: it takes a bit set of
// requests, measures the font into the shared g_metrics, updates row counts and extents, then
// hands off to paint_table, paint_record or paint_page and moves the scroll boxes. The scroll
// functions store a new position in the file's view state and call paint_data_view again, while
// fill_table_rows gives the table one cursor per row around the current record. The guard classes
// give back the DC and font, the file position, the current cursor and a changed record on every
// way out of a painting. The click handlers repeat the painters' layout arithmetic from g_metrics
// and the stored scroll positions, so they match what was last painted.
constexpr uint16_t kMarked = 0x08;  // a cursor's row is shown inverted
constexpr uint16_t kEntryNew = 0x0200;  // a record entry not yet written

// The file's position saved around a painting; restored on every way out.
class SavedPosition {
public:
    // Saves only when the driver has a save entry and it returns 0; saved_ records that success so
    // the destructor never restores a position that was not saved.
    explicit SavedPosition(FILEOBJECT* file) : file_(file) {
        if (auto save = driver<DRV_SAVEPOS>(file)) saved_ = save(file, pos_) == 0;
    }
    ~SavedPosition() {
        if (saved_)
            if (auto restore = driver<DRV_RESTOREPOS>(file_)) restore(file_, pos_);
    }
    SavedPosition(const SavedPosition&) = delete;
    SavedPosition& operator=(const SavedPosition&) = delete;

private:
    FILEOBJECT* file_;
    // Opaque buffer that the driver's save fills and its restore reads back; the class never looks
    // inside it.
    uint8_t pos_[64] = {};
    bool saved_ = false;
};

// A device context and the display font selected into it, given back on
// every way out.
class ViewDC {
public:
    // With no DC given, own_ is set, a window DC is taken here and released in the destructor; a
    // given DC is left to its caller. When no font is made, nothing is selected and the DC keeps
    // its current font.
    ViewDC(HWND window, HDC dc) : window_(window), dc_(dc), own_(!dc) {
        if (own_) dc_ = GetDC(window);
        font_ = make_display_font();
        if (font_) old_font_ = SelectObject(dc_, font_);
    }
    // The old font goes back in before the display font is deleted, because a GDI object still
    // selected into a DC cannot be deleted.
    ~ViewDC() {
        if (font_) {
            SelectObject(dc_, old_font_);
            DeleteObject(font_);
        }
        if (own_) ReleaseDC(window_, dc_);
    }
    ViewDC(const ViewDC&) = delete;
    ViewDC& operator=(const ViewDC&) = delete;
    HDC dc() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
    bool own_;
    HFONT font_ = nullptr;
    HGDIOBJ old_font_ = nullptr;
};

// The cursor current when a table painting started is made current again
// on every way out.
class CurrentCursor {
public:
    // Captures the file's current cursor when the painting starts; it may be null, and then the
    // destructor does nothing.
    CurrentCursor(WINDOWCONTEXT* w, FILEOBJECT* f) : w_(w), cursor_(f->current_cursor) {}
    ~CurrentCursor() {
        // Goes through the window's current file at exit, not the file seen at construction, and
        // calls FILESETCURSOR only when that file's current cursor has moved away.
        if (cursor_ && w_->current_file && w_->current_file->current_cursor != cursor_)
            FILESETCURSOR(w_->current_file, cursor_);
    }
    CurrentCursor(const CurrentCursor&) = delete;
    CurrentCursor& operator=(const CurrentCursor&) = delete;
    CURSORREC* cursor() const { return cursor_; }

private:
    WINDOWCONTEXT* w_;
    CURSORREC* cursor_;
};

// A changed stored record keeps its image while the rows' cursors are made
// current: it is held as a new entry (not read again, its image not given up)
// and given back as a stored one on every way out.
class KeptChanges {
public:
    explicit KeptChanges(FILEOBJECT* f) : file_(f) {
        CURSORREC* c = f ? f->current_cursor : nullptr;
        // Only a stored record qualifies: a cursor with an entry, a positive record id, an entry
        // not flagged kEntryNew, and RECORDCHANGED true; anything else leaves cursor_ null, so the
        // destructor does nothing.
        if (!c || !c->entry || c->record_id <= 0 || (c->entry->flags & kEntryNew) || !RECORDCHANGED(f)) return;
        // The cursor is kept only when FILENEWRECID succeeds by returning 0; on failure nothing is
        // given back later.
        if (FILENEWRECID(f) == 0) cursor_ = c;
    }
    ~KeptChanges() {
        // Makes the kept cursor current again if the painting moved away, and calls FILEDISCARDNEW
        // only when that switch worked, so it never acts on another cursor.
        if (!cursor_ || !cursor_->entry) return;
        if (file_->current_cursor != cursor_) FILESETCURSOR(file_, cursor_);
        if (file_->current_cursor == cursor_) FILEDISCARDNEW(file_);
    }
    KeptChanges(const KeptChanges&) = delete;
    KeptChanges& operator=(const KeptChanges&) = delete;

private:
    FILEOBJECT* file_;
    CURSORREC* cursor_ = nullptr;
};

// Sets the shared metrics from the DC's current font, so it must run after the display font is
// selected. char_width averages the 62 letters and digits and cap_width averages the 26 capitals;
// for example, an extent of 434 over all 62 gives 7. Each value is at least 1 because later code
// divides client sizes by them.
void measure(HDC dc) {
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    const SIZE all = GetTextExtent(dc, kLetters, 62);
    const SIZE caps = GetTextExtent(dc, kLetters, 26);
    g_metrics.char_width = std::max(1, all.cx / 62);
    g_metrics.cap_width = std::max(1, caps.cx / 26);
    g_metrics.text_height = std::max(1, int(tm.tmHeight));
    // Two pixels of spacing over the font height; rows, lines of the record view and hit tests all
    // step by line_height.
    g_metrics.line_height = g_metrics.text_height + 2;
}

// Takes a system colour index, not a COLORREF; the brush is made and deleted on each call.
void fill(HDC dc, const RECT& r, int colour) {
    HBRUSH b = CreateSolidBrush(GetSysColor(colour));
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// The pen is selected only for this one segment, then the previous pen is put back and the new one
// deleted.
void line(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour, int style = PS_SOLID) {
    HPEN pen = CreatePen(style, 1, colour);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveTo(dc, x1, y1);
    LineTo(dc, x2, y2);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Values are held in the OEM character set and converted to ANSI for drawing. Text longer than the
// buffer is cut to its size minus one, and that cut length is what DrawText gets.
void text(HDC dc, const char* oem, RECT r, unsigned format) {
    char ansi[records::kValueBuffer];
    const size_t n = std::min(std::strlen(oem), sizeof ansi - 1);
    OemToAnsiBuff(oem, ansi, uint32_t(n));
    ansi[n] = 0;
    DrawText(dc, ansi, int(n), &r, format);
}

// The view state of the window's current file; the caller must make sure that file exists.
ViewFile& positions(WINDOWCONTEXT* w) { return view_file(w->current_file); }

// Draws a column's dividing line: frame colour through the header, a dotted grid line down the
// rows when TABLEGRID is set, and a highlight line one pixel to the right.
void separator(HDC dc, int x, int header, int rows_bottom) {
    line(dc, x, 0, x, header, GetSysColor(COLOR_WINDOWFRAME));
    if (TABLEGRID && rows_bottom > header) line(dc, x, header, x, rows_bottom, GetSysColor(COLOR_WINDOWTEXT), PS_DOT);
    line(dc, x + 1, 0, x + 1, header, GetSysColor(COLOR_BTNHIGHLIGHT));
}

void paint_table(HDC dc, uint16_t request, const RECT& rc, WINDOWCONTEXT* w) {
    FILEOBJECT* file = w->current_file;
    ViewFile& v = view_file(file);
    const ViewMetrics& m = g_metrics;
    RECT clip{};
    // When no clip box can be had, or it is empty, the whole client rectangle is taken as the area
    // to draw.
    if (GetClipBox(dc, &clip) == 0 || IsRectEmpty(&clip)) clip = rc;
    // The guards are built in this order so that they are destroyed in reverse: the saved cursor
    // is made current first, then the kept changed record is given back, and the file position is
    // restored last.
    SavedPosition position(file);
    KeptChanges kept(file);
    CurrentCursor saved(w, file);
    const bool names = field_names_shown();
    const int header = names ? m.line_height : 0;
    // The row count comes from table_count, which paint_data_view sets from the client height;
    // there is always at least one row.
    const int rows = std::max<int>(1, w->table_count);
    const int rows_bottom = header + rows * m.line_height;
    // PV_TABLE is set by paint_data_view after a table painting, so only the first painting erases
    // the background and draws the header and grid lines; later ones redraw only selected rows.
    const bool first_paint = !(w->flags & PV_TABLE);
    SetBkMode(dc, TRANSPARENT);
    if (first_paint) {
        fill(dc, clip, COLOR_WINDOW);
        line(dc, rc.left, rc.top, rc.right, rc.top, GetSysColor(COLOR_BTNHIGHLIGHT));
        if (names) line(dc, rc.left, rc.top + header, rc.right, rc.top + header, GetSysColor(COLOR_WINDOWFRAME));
        if (TABLEGRID)
            for (int r = 1; r <= rows; ++r) {
                // y is the last pixel of row r, where the dotted grid line goes; the loop stops
                // once a line falls below the clip.
                const int y = rc.top + header + r * m.line_height - 1;
                if (y > clip.bottom) break;
                line(dc, rc.left, y, rc.right, y, GetSysColor(COLOR_WINDOWTEXT), PS_DOT);
            }
    }
    // Columns begin half a character in, and dividers sit half a character before and after each
    // column.
    const int half = m.char_width / 2;
    // Walks the shown fields from the first visible column: f(field, x, width).
    auto columns = [&](auto&& each) {
        uint16_t running = 0;
        int x = rc.left + half;
        bool first = true;
        for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) {
            const uint16_t span = uint16_t(f->display_width + 1);
            // Columns that lie wholly left of hscroll are skipped, but never the last one, so at
            // least one column is shown. For example, widths 9 and 4 with hscroll 10: the first
            // span of 10 ends at 10 and is skipped, and the second is drawn at the left with
            // running 10.
            if (running + span <= v.hscroll && NEXTVIEWFIELD(file, f)) {
                running = uint16_t(running + span);
                continue;
            }
            if (x > clip.right) break;
            const int width = f->display_width * m.char_width;
            // The callback gets the field, its pixel left and width, whether it is the first
            // column drawn, and the character count of all columns before it.
            each(f, x, width, first, running);
            first = false;
            running = uint16_t(running + span);
            x += width + m.char_width;
        }
    };
    if (names) {
        // Starts two pixels in and one pixel down so the highlight line drawn on the first
        // painting stays visible.
        RECT band{rc.left + 2, rc.top + 1, rc.right, rc.top + header};
        fill(dc, band, COLOR_BTNFACE);
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        columns([&](FIELDREC* f, int x, int width, bool, uint16_t) {
            RECT cell{x, rc.top + 1, x + width, rc.top + header};
            text(dc, f->name, cell, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
        });
    }
    // On a later painting, when either bit of 0x0600 is set, the pixels of the row area are
    // scrolled one line, up when 0x0200 is set and down otherwise, and 0x0100 is added so every
    // row is then redrawn.
    if ((request & 0x0600) && !first_paint) {
        RECT area{rc.left, rc.top + header, rc.right, rc.top + rows_bottom};
        ScrollDC(dc, 0, (request & 0x0200) ? -m.line_height : m.line_height, &area, &area, nullptr, nullptr);
        request |= 0x0100;
    }
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    int y = rc.top + header;
    int current_top = -1;
    // Rows follow the cursor list in order; rows past its end get a null cursor and stay blank.
    LISTNODE* n = file->cursors.first;
    for (int r = 0; r < rows && y < clip.bottom; ++r, y += m.line_height) {
        auto* cursor = reinterpret_cast<CURSORREC*>(n);
        // True when any part of the row lies inside the clip; rows wholly above it are not drawn.
        const bool meets = y + m.line_height > clip.top;
        const bool is_current = cursor && cursor == saved.cursor();
        if (is_current) current_top = y;
        // A row is drawn on the first painting, when 0x0100 is set, or when it belongs to the
        // cursor that was current at the start; the other rows keep their pixels.
        if (meets && (first_paint || (request & 0x0100) || is_current)) {
            RECT row{rc.left, y + 1, rc.right, y + m.line_height - 1};
            // Text is drawn with a transparent background, so a row being redrawn is blanked
            // first.
            if (!first_paint) fill(dc, row, COLOR_WINDOW);
            if (cursor && cursor->record_id != FE_NO_RECORD) {
                // The row's cursor is made current so the field values read its record; an error
                // is raised but the rest of the row is still drawn. CurrentCursor puts the
                // original cursor back afterwards.
                if (uint16_t e = set_row_cursor(w, cursor, false)) raise_error(e);
                bool first = true;
                columns([&](FIELDREC* f, int x, int width, bool, uint16_t running) {
                    if (first) {
                        // The first column drawn writes its start back to hscroll, so the scroll
                        // position snaps to a column boundary, and first_shown tells
                        // scroll_position which column to step from.
                        v.hscroll = running;
                        v.first_shown = f;
                        first = false;
                    }
                    RECT cell{x, y + 1, x + width, y + m.line_height - 1};
                    const unsigned align = is_text_field(f) ? DT_LEFT : DT_RIGHT;
                    text(dc, records::cell_value_text(f, f->display_width).c_str(), cell, align | DT_SINGLELINE | DT_NOPREFIX);
                });
            }
        }
        if (n) n = n->next;
    }
    // The column lines go over the rows just painted, which erase them.
    if (names)
        columns([&](FIELDREC*, int x, int width, bool first, uint16_t) {
            // A divider goes before the first column and after each column. This runs after the
            // rows because redrawn rows would erase dividers drawn earlier.
            if (first) separator(dc, x - half, rc.top + header, rc.top + rows_bottom);
            separator(dc, x + width + half, rc.top + header, rc.top + rows_bottom);
        });
    // The current row is inverted inside its top two and bottom one pixels and flagged kMarked, so
    // clear_marked_rows can invert the same rectangle back; inverting the same rectangle twice
    // brings it back to how it was.
    if (current_top >= 0 && saved.cursor()) {
        RECT inv{rc.left, current_top + 2, rc.right, current_top + m.line_height - 1};
        InvertRect(dc, &inv);
        saved.cursor()->flags |= kMarked;
    }
}

// The frame rectangle extends one pixel above and one pixel right of r, with highlight lines
// inside its left and top edges. The name is centred on the button face, the text colour is put
// back afterwards, and the background mode stays transparent.
void label_box(HDC dc, const RECT& r, const char* name) {
    HPEN frame = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWFRAME));
    HGDIOBJ old_pen = SelectObject(dc, frame);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top - 1, r.right + 1, r.bottom + 1);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(frame);
    line(dc, r.left + 1, r.bottom - 1, r.left + 1, r.top, GetSysColor(COLOR_BTNHIGHLIGHT));
    line(dc, r.left + 1, r.top, r.right, r.top, GetSysColor(COLOR_BTNHIGHLIGHT));
    RECT inside{r.left + 2, r.top + 1, r.right, r.bottom};
    fill(dc, inside, COLOR_BTNFACE);
    SetBkMode(dc, TRANSPARENT);
    const COLORREF before = SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    text(dc, name, inside, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(dc, before);
}

// A value drawn in its rectangle: one line, or word-wrapped lines cut to
// whole text lines.
void value(HDC dc, FIELDREC* f, RECT r, int height, bool repaint) {
    // height is in text lines. A value of one line or less is drawn on a single line; a taller one
    // is word-wrapped.
    const ViewMetrics& m = g_metrics;
    const char* t = FIELDVALUETRIMMED(f);
    if (height <= 1) {
        if (repaint) fill(dc, r, COLOR_WINDOW);
        text(dc, t, r, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
        return;
    }
    // The box is cut to whole font lines so no line is half shown. For example, line_height 18,
    // text_height 16 and height 3: (54 - 2) / 16 is 3 lines, so the bottom becomes top + 50.
    r.bottom = r.top + 2 + ((height * m.line_height - 2) / m.text_height) * m.text_height;
    if (repaint) fill(dc, r, COLOR_WINDOW);
    text(dc, t, r, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
}

void paint_record(HDC dc, const RECT& rc, WINDOWCONTEXT* w) {
    FILEOBJECT* file = w->current_file;
    ViewFile& v = view_file(file);
    const ViewMetrics& m = g_metrics;
    // When PV_RECORD is already set, labels are not drawn again and only each value's box is
    // erased and redrawn; the first painting erases the whole area and draws labels and values.
    const bool repaint = (w->flags & PV_RECORD) != 0;
    if (!repaint) fill(dc, rc, COLOR_WINDOW);
    const bool names = field_names_shown();
    // Label boxes are one character wider than the longest label, measured in average character
    // widths.
    const int label = (v.label_width + 1) * m.char_width;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    uint16_t running = 0;
    bool first = true;
    int y = rc.top;
    // Fields whose starting line is before vscroll are skipped, and the first field shown writes
    // its start back to vscroll. For example, heights 2 and 3 with vscroll 1: the first field
    // starts at 0 and is skipped, and the second is shown, setting vscroll to 2. Drawing stops at
    // the bottom of the client area.
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f && y < rc.bottom; f = NEXTVIEWFIELD(file, f)) {
        const int h = std::max<int>(1, f->height);
        if (running < v.vscroll) {
            running = uint16_t(running + h);
            continue;
        }
        if (first) {
            v.vscroll = running;
            v.first_shown = f;
            first = false;
        }
        const int bottom = y + h * m.line_height;
        if (names && !repaint) label_box(dc, RECT{rc.left, y + 1, rc.left + label, bottom}, f->name);
        // With names shown, the value starts one character after the label box; otherwise it takes
        // the full width.
        RECT r{names ? rc.left + label + m.char_width : rc.left, y + 1, rc.right, bottom};
        value(dc, f, r, h, repaint);
        running = uint16_t(running + h);
        y = bottom;
    }
}

void paint_page(HDC dc, uint16_t request, const RECT& rc, WINDOWCONTEXT* w) {
    FILEOBJECT* file = w->current_file;
    ViewFile& v = view_file(file);
    ViewWindow& vw = view_window(w);
    const ViewMetrics& m = g_metrics;
    // As in the record view, PV_PAGE marks a later painting that redraws values only, without
    // labels or a full erase.
    const bool repaint = (w->flags & PV_PAGE) != 0;
    if (!repaint) fill(dc, rc, COLOR_WINDOW);
    const bool names = field_names_shown();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // Uses the visible rows stored by the last call and falls back to the client height when that
    // count is still zero.
    const int rows = vw.visible_rows ? vw.visible_rows : (rc.bottom - rc.top) / m.line_height;
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) {
        // Fields sit at their own row and column, in lines and characters, offset by the scroll
        // position.
        const int row = int(f->row) - v.vscroll;
        // A field one row past the visible count is still drawn, so a partly shown last line gets
        // filled.
        if (row < 0 || row > rows) continue;
        const int y = row * m.line_height + rc.top + 1;
        const int x = (int(f->column) - v.hscroll) * m.char_width + rc.left;
        // A field whose left edge lies left of the view is skipped whole, not clipped.
        if (y > rc.bottom || x > rc.right || x < rc.left) continue;
        const int h = std::max<int>(1, f->height);
        int label = 0;
        if (names) {
            // The label width is the name length plus one, times the capital width; the value
            // follows one character after the label.
            label = int(std::strlen(f->name) + 1) * m.cap_width;
            if (!repaint) label_box(dc, RECT{x, y, x + label, y + h * m.line_height - 1}, f->name);
            label += m.char_width;
        }
        RECT r{x + label, y, x + label + f->width * m.char_width, y + h * m.line_height - 1};
        value(dc, f, r, h, repaint);
    }
    // With 0x0004 set, every field in the file's field list that is not flagged FA_DELETED is
    // outlined in black, plus a divider where its label ends. This list is walked instead of the
    // view fields, and the outlines are not clipped to the view.
    if (request & 0x0004) {
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
        HGDIOBJ old = SelectObject(dc, pen);
        HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
        for (LISTNODE* n = file->fields.first; n; n = n->next) {
            auto* f = reinterpret_cast<FIELDREC*>(n);
            if (f->attr & FA_DELETED) continue;
            const int y = (int(f->row) - v.vscroll) * m.line_height + rc.top;
            const int x = (int(f->column) - v.hscroll) * m.char_width + rc.left;
            const int label = names ? int(std::strlen(f->name) + 1) * m.cap_width + m.char_width : 0;
            Rectangle(dc, x, y, x + label + f->width * m.char_width, y + std::max<int>(1, f->height) * m.line_height);
            if (names) {
                MoveTo(dc, x + label - m.char_width, y);
                LineTo(dc, x + label - m.char_width, y + std::max<int>(1, f->height) * m.line_height);
            }
        }
        SelectObject(dc, old_brush);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
}

// Extents are counted in characters and lines: the table's width is the sum of display_width + 1,
// the record view's height is the sum of field heights (at least 1 each), and the page view takes
// 1000 both ways. A bar is needed when its extent is more than what fits.
void update_scroll_bars(const RECT& rc, WINDOWCONTEXT* w) {
    ViewWindow& vw = view_window(w);
    FILEOBJECT* file = w->current_file;
    const ViewMetrics& m = g_metrics;
    const int columns = (rc.right - rc.left) / m.char_width;
    const int rows = (rc.bottom - rc.top) / m.line_height;
    int hext = 0, vext = 0;
    if (w->view & WCV_TABLE) {
        for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) hext += f->display_width + 1;
    } else if (w->view & WCV_RECORD) {
        for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) vext += std::max<int>(1, f->height);
    } else {
        hext = vext = 1000;
    }
    const bool horizontal = columns < hext, vertical = rows < vext;
    // Bars are shown and hidden only in automatic mode; the extents above are worked out even when
    // they are not used.
    if (!(vw.bars & VB_AUTO)) return;
    ViewFile& v = view_file(file);
    auto bar = [&](int which, bool need, uint8_t bit, uint16_t& position) {
        // A bar shown or hidden resizes the client area and comes back here.
        if (need && !(vw.bars & bit)) {
            vw.bars |= bit;
            // The range 0 to 1000 matches the scaling paint_data_view uses for SetScrollPos.
            SetScrollRange(w->window, which, 0, 1000, FALSE);
            ShowScrollBar(w->window, which, TRUE);
        } else if (!need && (vw.bars & bit)) {
            // When a bar is hidden, that axis's scroll position goes back to 0 so no content stays
            // scrolled out of reach.
            position = 0;
            vw.bars = uint8_t(vw.bars & ~bit);
            ShowScrollBar(w->window, which, FALSE);
        }
    };
    bar(SB_HORZ, horizontal, VB_HORZ, v.hscroll);
    bar(SB_VERT, vertical, VB_VERT, v.vscroll);
}

}  // namespace

void paint_data_view(WINDOWCONTEXT* w, HDC given, uint16_t request) {
    if (!w || !w->window) return;
    FILEOBJECT* file = w->current_file;
    // Without a file, or when bit 0x04 of the file's state is clear, bits 0x0002 and 0x0010 are
    // removed, so nothing is painted and no extents are updated.
    if (!file || !(file->state & 0x04)) request = uint16_t(request & ~0x0012);
    ViewDC vdc(w->window, given);
    HDC dc = vdc.dc();
    const bool iconic = IsIconic(w->window);
    HRGN empty = nullptr;
    // A minimized window gets an empty clip region: nothing reaches the screen, but the view state
    // is still updated.
    if (iconic) {
        empty = CreateRectRgn(0, 0, 0, 0);
        SelectClipRgn(dc, empty);
    }
    // The metrics are measured on every call, so g_metrics follows the font just selected and the
    // click handlers use the widths of the last painting.
    measure(dc);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    RECT rc{};
    GetClientRect(w->window, &rc);
    ViewWindow& vw = view_window(w);
    // Deletes the empty region on return. SelectClipRgn takes a copy of the region, so it can be
    // deleted while the DC is still in use.
    struct Done {
        HRGN region;
        ~Done() {
            if (region) DeleteObject(region);
        }
    } done{empty};
    // When 0x0010 and 0x0020 are both set, both scroll positions go back to 0 before anything is
    // measured or painted.
    if (file && (request & 0x0030) == 0x0030) {
        positions(w).hscroll = 0;
        positions(w).vscroll = 0;
    }
    // The row count is worked out again from the client height, less the header line, with a
    // minimum of 1. For example, 200 pixels at 18 per line gives 11 rows, or 10 with the header
    // shown.
    if (request & 0x1000) {
        int rows = (rc.bottom - rc.top) / g_metrics.line_height;
        if (field_names_shown()) --rows;
        w->table_count = uint16_t(std::max(1, rows));
        for (LISTNODE* n = w->open_files.first; n; n = n->next) {
            auto* f = reinterpret_cast<FILEOBJECT*>(n);
            // Extra cursors are released from the end of each open file's list; when the last one
            // is current the first is released instead, so the current record always stays.
            while (f->cursors.count > w->table_count) {
                auto* last = reinterpret_cast<CURSORREC*>(f->cursors.last);
                if (last == f->current_cursor) last = reinterpret_cast<CURSORREC*>(f->cursors.first);
                RELEASECURSOR(f, last);
            }
        }
        // The request is replaced: at most extents and scroll bars are updated (0x0010, when
        // WCF_DISPLAYBITS is set), and nothing is painted in this call.
        request = (file && (w->flags & WCF_DISPLAYBITS)) ? 0x0010 : 0;
    } else if (request & 0x0001) {
        w->flags = uint16_t(w->flags & ~WCF_DISPLAYBITS);
    }
    if (!file) return;
    // A zero row count is worked out once here with the same arithmetic, so later code always has
    // at least one row.
    if (!w->table_count) {
        const int rows = (rc.bottom - rc.top) / g_metrics.line_height - (field_names_shown() ? 1 : 0);
        w->table_count = uint16_t(std::max(1, rows));
    }
    // Bars are added or removed only in MDIMODE.
    if ((request & 0x0010) && MDIMODE) update_scroll_bars(rc, w);
    const ViewMetrics& m = g_metrics;
    ViewFile& v = view_file(file);
    if (w->view & WCV_TABLE) {
        if (request & 0x0010) {
            uint32_t extent = 0;
            for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) extent += f->display_width + 1u;
            vw.hextent = uint16_t(extent);
            vw.vextent = 1;
            const int visible = (rc.right - rc.left) / m.char_width;
            // hscroll is kept within extent minus the visible width; for example, with an extent
            // of 50 and 40 visible, it is at most 10.
            v.hscroll = uint16_t(std::min<int>(v.hscroll, std::max<int>(0, int(extent) - visible)));
        }
        if (request & 0x0002) {
            paint_table(dc, request, rc, w);
            // Setting PV_TABLE after the painting makes the next call a repaint that only redraws
            // selected rows.
            w->flags |= PV_TABLE;
        }
    } else if (w->view & WCV_RECORD) {
        if (request & 0x0010) {
            uint32_t extent = 0;
            for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f))
                extent += std::max<uint32_t>(1, f->height);
            vw.vextent = uint16_t(extent);
            vw.hextent = 1;
        }
        if (request & 0x0002) {
            paint_record(dc, rc, w);
            w->flags |= PV_RECORD;
        }
    } else if (w->view & WCV_PAGE) {
        // The page view's extents are fixed at 256 on both axes.
        if (request & 0x0010) vw.hextent = vw.vextent = 256;
        if (request & 0x0002) {
            paint_page(dc, request, rc, w);
            w->flags |= PV_PAGE;
        }
    }
    // Visible counts are refreshed whenever extents change or a count is zero, and the scroll
    // boxes are placed on a 0 to 1000 scale. For example, position 5 with extent 50 and 40 visible
    // gives 500; when everything fits, the box stays at 0.
    if ((request & 0x0010) || !vw.visible_columns || !vw.visible_rows) {
        vw.visible_columns = uint16_t((rc.right - rc.left) / m.char_width);
        vw.visible_rows = uint16_t((rc.bottom - rc.top) / m.line_height);
        auto place = [](uint16_t position, uint16_t extent, uint16_t visible) {
            return extent > visible ? int(uint32_t(position) * 1000 / (extent - visible)) : 0;
        };
        SetScrollPos(w->window, SB_HORZ, place(v.hscroll, vw.hextent, vw.visible_columns), TRUE);
        SetScrollPos(w->window, SB_VERT, place(v.vscroll, vw.vextent, vw.visible_rows), TRUE);
    }
}

namespace {

// Works out a new scroll position along one axis from kind: 0 and 1 step back and forward, 2 and 3
// move by a screen, 4 takes a 0 to 1000 box position, 6 and 7 go to the start and end, and any
// other kind returns 0. Returns 1 only when the view was repainted.
uint16_t scroll_position(WINDOWCONTEXT* w, uint16_t kind, uint16_t position, bool outlines, bool horizontal) {
    FILEOBJECT* file = w->current_file;
    if (!file) return 0;
    ViewFile& v = view_file(file);
    ViewWindow& vw = view_window(w);
    const int extent = horizontal ? vw.hextent : vw.vextent;
    const int visible = horizontal ? vw.visible_columns : vw.visible_rows;
    // When everything fits there is nothing to scroll: it beeps and returns 0.
    if (extent <= visible) {
        MessageBeep(0);
        return 0;
    }
    const int old = horizontal ? v.hscroll : v.vscroll;
    int p = old;
    const bool table = (w->view & WCV_TABLE) && horizontal;
    const bool record = (w->view & WCV_RECORD) && !horizontal;
    FIELDREC* first = v.first_shown;
    switch (kind) {
        case 0:
            if (table || record) {
                FIELDREC* before = first ? prev_view_field(file, first) : nullptr;
                // A step back in the table or record view moves by the width or height of the
                // field before the first one shown; with no such field, or in other views, it
                // moves by 1.
                p -= before ? (table ? before->display_width + 1 : std::max<int>(1, before->height)) : 1;
            } else {
                p -= 1;
            }
            break;
        // In the table a step forward moves by the first column's whole span, because painting
        // snaps hscroll back to the start of the column that contains it. In the record view +1 is
        // enough, because paint_record moves forward to the next field's start.
        case 1: p += (table && first) ? first->display_width + 1 : 1; break;
        case 2: p -= visible; break;
        case 3: p += visible; break;
        // For example, extent 50, 40 visible and position 500 gives (10 * 500) / 1000 = 5.
        case 4: p = (extent - visible) * position / 1000; break;
        case 6: p = 0; break;
        case 7: p = extent - visible; break;
        default: return 0;
    }
    p = std::clamp(p, 0, extent - visible);
    // A screen back in the record view snaps down to the start of the field containing p, so no
    // field is cut at the top.
    if (record && kind == 2) {
        int running = 0;
        for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) {
            const int h = std::max<int>(1, f->height);
            if (running + h > p) break;
            running += h;
        }
        p = running;
    }
    (horizontal ? v.hscroll : v.vscroll) = uint16_t(p);
    // The new position is stored even when no painting follows: a minimized window, or a position
    // that did not change, returns 0.
    if (p == old || IsIconic(w->window)) return 0;
    // Marks are cleared first because the rows move under them; 0x0117 adds 0x0004, which makes
    // paint_page draw outlines.
    clear_marked_rows(w);
    paint_data_view(w, nullptr, outlines ? 0x0117 : 0x0113);
    return 1;
}

}  // namespace

// Horizontal scrolling; see scroll_position for the kinds and the return value.
uint16_t hscroll_data_view(WINDOWCONTEXT* w, uint16_t kind, uint16_t position, bool outlines) {
    return scroll_position(w, kind, position, outlines, true);
}

// Vertical scrolling; see scroll_position for the kinds and the return value.
uint16_t vscroll_data_view(WINDOWCONTEXT* w, uint16_t kind, uint16_t position, bool outlines) {
    return scroll_position(w, kind, position, outlines, false);
}

// Every cursor flagged kMarked has its flag cleared. Its row is inverted back on screen only when
// the table has been painted and the window exists; otherwise only the flags change.
void clear_marked_rows(WINDOWCONTEXT* w) {
    FILEOBJECT* file = w->current_file;
    if (!file) return;
    const bool shown = (w->flags & PV_TABLE) && painted(w) && w->window;
    HDC dc = shown ? GetDC(w->window) : nullptr;
    RECT rc{};
    if (dc) GetClientRect(w->window, &rc);
    // Row numbers start at 1 under a header, and a row's pixel top is its number times line_height
    // from the client top, matching the rectangle paint_table inverted.
    int row = field_names_shown() ? 1 : 0;
    for (LISTNODE* n = file->cursors.first; n; n = n->next, ++row) {
        auto* c = reinterpret_cast<CURSORREC*>(n);
        if (!(c->flags & kMarked)) continue;
        c->flags = uint16_t(c->flags & ~kMarked);
        const int top = row * g_metrics.line_height;
        if (dc && top < rc.bottom) {
            RECT inv{rc.left, top + 2, rc.right, top + g_metrics.line_height - 1};
            InvertRect(dc, &inv);
        }
    }
    if (dc) ReleaseDC(w->window, dc);
}

uint16_t set_row_cursor(WINDOWCONTEXT* w, CURSORREC* cursor, bool discard) {
    FILEOBJECT* file = w->current_file;
    if (!file) return 0;
    // With discard set, the current cursor's unwritten new record is dropped before the switch.
    if (discard) DISCARDNEWRECORD(file, file->current_cursor);
    const uint16_t e = FILESETCURSOR(file, cursor);
    // A data-file problem is absorbed: the rows are marked unfilled, a blank record is made, and 0
    // is returned so the caller raises nothing. Any other error code is returned unchanged.
    if (e == msg::kThereIsAProblemInTheDataFile) {
        view_file(file).rows_filled = false;
        FILENEWREC(file, NR_BLANK | NR_RELEASE);
        return 0;
    }
    return e;
}

// Puts the file's position (its current index, else its storage order) on
// the current record, so that reads go on from there; false when the index
// cannot be placed.
static bool position_on_current(FILEOBJECT* file) {
    // Fails for a missing cursor or a record id below 1. Without an index, the storage position is
    // set straight to the record id.
    CURSORREC* current = file->current_cursor;
    if (!current || current->record_id < 1) return false;
    INDEXREC* index = file->current_index;
    if (!index) {
        FILESETSTOREPOS(file, current->record_id);
        return true;
    }
    uint8_t bytes[KEYIMAGE_MAX];
    KEYIMAGE key{0, bytes};
    // With an index, the current record's key is built into a local buffer and the driver is
    // positioned on that key and record id. It is false when the driver has no entry for this, the
    // index has no handle, or either call fails.
    auto position_at = driver<DRV_IDXPOSITION>(file);
    return position_at && index->driver_handle && FILEKEYFROMINDEX(index, &key) == 0 &&
           position_at(index->driver_handle, &key, uint32_t(current->record_id)) == 0;
}

// The table's rows around the current record: one cursor per row, the
// current one first unless the file ends before the rows do.
void fill_table_rows(WINDOWCONTEXT* w) {
    // Every cursor but the current one is released, so the rows are built fresh. rows_filled is
    // set even when the current cursor has no record, and then only that one row is left.
    FILEOBJECT* file = w->current_file;
    if (!file || !file->current_cursor) return;
    ViewFile& v = view_file(file);
    CURSORREC* current = file->current_cursor;
    for (LISTNODE* n = file->cursors.first; n;) {
        LISTNODE* next = n->next;
        if (reinterpret_cast<CURSORREC*>(n) != current) RELEASECURSOR(file, reinterpret_cast<CURSORREC*>(n));
        n = next;
    }
    v.rows_filled = true;
    if (current->record_id == FE_NO_RECORD) return;
    // The changed record and the file position are given back when this returns; the index
    // position is restored by hand on both paths below.
    KeptChanges kept(file);
    SavedPosition position(file);
    INDEXREC* index = file->current_index;
    // The index is put on the current record and given back as it was.
    uint8_t index_pos[128] = {};
    const bool index_saved = index && driver<DRV_SAVEINDEXPOS>(file) &&
                             driver<DRV_SAVEINDEXPOS>(file)(index, index_pos) == 0;
    if (!position_on_current(file)) {
        if (index_saved) driver<DRV_RESTOREINDEXPOS>(file)(index, index_pos);
        return;
    }
    const uint16_t rows = std::max<uint16_t>(1, w->table_count);
    // The records after the current one below it; near the end of the file
    // the screen turns, and the records before it fill the rows above.
    for (uint16_t step : {uint16_t(RD_NEXT), uint16_t(RD_PREV)}) {
        // The backward pass runs only while rows are still short, and it positions on the current
        // record again because the forward reads moved the file position.
        if (step == RD_PREV && (file->cursors.count >= rows || !position_on_current(file))) break;
        while (file->cursors.count < rows) {
            CURSORREC* c = nullptr;
            // Each new cursor is made current before the read so the read fills it; a failed read,
            // or one that finds no record, ends the pass with that cursor released and the
            // original cursor current again.
            if (FILENEWCURSOR(file, &c) || !c) break;
            FILESETCURSOR(file, c);
            if (FILEREADREC(file, index, nullptr, step, 0) || c->record_id == FE_NO_RECORD) {
                FILESETCURSOR(file, current);
                RELEASECURSOR(file, c);
                break;
            }
            // Earlier records go to the front of the list, so rows keep file order. For example,
            // with 5 rows and only two records after the current one: the forward pass fills 3
            // rows, and the backward pass puts the two earlier records above, giving prev2, prev1,
            // current, next1, next2.
            if (step == RD_PREV) LISTMOVEBEFORE(&file->cursors, &c->link, file->cursors.first);
        }
    }
    FILESETCURSOR(file, current);
    if (index_saved) driver<DRV_RESTOREINDEXPOS>(file)(index, index_pos);
}

namespace {

// Cursor shapes of the views.
enum : uint16_t { CUR_WIDTH = 15000, CUR_HEIGHT = 15001, CUR_MOVE = 15002, CUR_REORDER = 15004, CUR_COLUMN = 15005,
                  CUR_EDIT = 15023 };

// Id 0, or a shape that cannot be loaded, gives the standard arrow.
void shape(uint16_t id) {
    HCURSOR c = id ? view_cursor(id) : nullptr;
    SetCursor(c ? c : LoadCursor(0, IDC_ARROW));
}

// The record view: a label's body moves its field, its last 2 pixels (or
// the keyboard command) set its height; a value is edited.
uint16_t record_view_click(WINDOWCONTEXT* w, int x, int y, uint16_t kind) {
    FILEOBJECT* file = w->current_file;
    ViewFile& v = view_file(file);
    const ViewMetrics& m = g_metrics;
    RECT rc{};
    GetClientRect(w->window, &rc);
    // Over the vertical scroll bar only the arrow is shown, except for the keyboard layout
    // command, which has no mouse position.
    if (kind != VCK_LAYOUT && x >= rc.right - GetSystemMetrics(SM_CXVSCROLL)) {
        shape(0);
        return 1;
    }
    int running = 0, top = 0;
    FIELDREC* hit = nullptr;
    // The same skipping as paint_record, without moving vscroll; top is the pixel top of each
    // field shown, measured from the client top.
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) {
        const int h = std::max<int>(1, f->height);
        if (running < v.vscroll) {
            running += h;
            continue;
        }
        if (y < top + h * m.line_height) {
            hit = f;
            break;
        }
        top += h * m.line_height;
    }
    if (!hit) {
        shape(0);
        return 1;
    }
    const int bottom = top + std::max<int>(1, hit->height) * m.line_height;
    // The label area reaches two characters past the longest label. Only a press starts a move
    // (mode 3) or a height edit (mode 1); a mouse move only sets the shape.
    if (field_names_shown() && x < (v.label_width + 2) * m.char_width) {
        if (kind == VCK_LAYOUT) {
            shape(CUR_HEIGHT);
            EDITRECORDLAYOUT(w, top, 1, hit);
        } else if (y < bottom - 2) {
            shape(CUR_REORDER);
            if (kind == VCK_PRESS) EDITRECORDLAYOUT(w, top, 3, hit);
        } else {
            shape(CUR_HEIGHT);
            if (kind == VCK_PRESS) EDITRECORDLAYOUT(w, top, 1, hit);
        }
        return 1;
    }
    shape(CUR_EDIT);
    // Over a value, a press opens the edit for that field.
    if (kind == VCK_PRESS) edit_painted_view(w, hit);
    return 1;
}

// The page view: a label moves its field, its last capital width sets the
// width, its last 4 pixels the height; a value is edited.
uint16_t page_view_click(WINDOWCONTEXT* w, int x, int y, uint16_t kind) {
    FILEOBJECT* file = w->current_file;
    ViewFile& v = view_file(file);
    const ViewMetrics& m = g_metrics;
    const bool names = field_names_shown();
    // The keyboard layout command works only with names shown, and acts on the first page field.
    if (kind == VCK_LAYOUT) {
        if (names)
            if (FIELDREC* first = NEXTPAGEFIELD(w, nullptr)) EDITPAGELAYOUT(w, 2, first);
        return 1;
    }
    const int row = y / m.line_height;
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) {
        const int top = int(f->row) - v.vscroll, h = std::max<int>(1, f->height);
        // The first field in view order whose rows cover the mouse row and whose label and value
        // span cover x is taken; x0 is measured from the client left.
        if (row < top || row >= top + h) continue;
        const int x0 = (int(f->column) - v.hscroll) * m.char_width;
        const int label = names ? int(std::strlen(f->name) + 1) * m.cap_width : 0;
        const int end = x0 + label + (names ? m.char_width : 0) + f->width * m.char_width;
        if (x < x0 || x >= end) continue;
        if (x < x0 + label) {
            const int bottom = (top + h) * m.line_height;
            // The bottom 4 pixels of a label set the height, its last capital width sets the
            // width, and the rest moves the field. A double click on the width part puts the width
            // back to the format width, marks the file's definition changed, and repaints.
            if (y >= bottom - 4) {
                shape(CUR_HEIGHT);
                if (kind == VCK_PRESS) EDITPAGELAYOUT(w, 1, f);
            } else if (x >= x0 + label - m.cap_width) {
                shape(CUR_WIDTH);
                if (kind == VCK_DOUBLE) {
                    if (f->width != f->format_width) {
                        f->width = f->format_width;
                        file->host.open_flags |= FHO_DEF_CHANGED;
                        paint_data_view(w, nullptr, 0x0113);
                    }
                } else if (kind == VCK_PRESS) {
                    EDITPAGELAYOUT(w, 2, f);
                }
            } else {
                shape(CUR_MOVE);
                if (kind == VCK_PRESS) EDITPAGELAYOUT(w, 0, f);
            }
            return 1;
        }
        shape(CUR_EDIT);
        if (kind == VCK_PRESS) edit_painted_view(w, f);
        return 1;
    }
    shape(0);
    return 1;
}

}  // namespace

// Each shape between CUR_WIDTH and CUR_EDIT is loaded on first use into its slot. An id outside
// that range gives null, and a failed load leaves the slot empty, so it is tried again on the next
// call.
HCURSOR view_cursor(uint16_t id) {
    // Loaded once each, kept for the life of the program.
    static HCURSOR loaded[CUR_EDIT - CUR_WIDTH + 1] = {};
    if (id < CUR_WIDTH || id > CUR_EDIT) return nullptr;
    HCURSOR& c = loaded[id - CUR_WIDTH];
    if (!c) c = QXLOADCURSOR(id);
    return c;
}

uint16_t data_view_click(WINDOWCONTEXT* w, int x, int y, uint16_t kind) {
    // Returns 0 only when the view is not painted; every other path returns 1.
    if (!painted(w)) return 0;
    if (!w->current_file) {
        if (kind == VCK_MOVE) shape(0);
        return 1;
    }
    if (w->view & WCV_RECORD) return record_view_click(w, x, y, kind);
    if (!(w->view & WCV_TABLE)) return page_view_click(w, x, y, kind);
    FILEOBJECT* file = w->current_file;
    ViewFile& v = view_file(file);
    const ViewMetrics& m = g_metrics;
    const int header = field_names_shown() ? m.line_height : 0;
    if (kind == VCK_LAYOUT) {
        // The first visible column.
        int running = 0;
        FIELDREC* first = NEXTVIEWFIELD(file, nullptr);
        // Finds the first visible column the same way the painter does, and starts the width edit
        // at that column's pixel left.
        while (first && running + first->display_width + 1 <= v.hscroll && NEXTVIEWFIELD(file, first)) {
            running += first->display_width + 1;
            first = NEXTVIEWFIELD(file, first);
        }
        if (first) {
            shape(CUR_WIDTH);
            EDITTABLELAYOUT(w, m.char_width / 2 + (running - v.hscroll) * m.char_width, 2, first);
        }
        return 1;
    }
    // Clicks on rows are refused with a beep while the rows are not filled, because the row
    // cursors would not match the screen.
    if (y >= header && (kind == VCK_PRESS || kind == VCK_DOUBLE) && !v.rows_filled) {
        MessageBeep(0);
        return 1;
    }
    // The column under the mouse: its text, then the gap after it.
    uint16_t running = 0;
    int start = m.char_width / 2;
    for (FIELDREC* f = NEXTVIEWFIELD(file, nullptr); f; f = NEXTVIEWFIELD(file, f)) {
        const uint16_t span = uint16_t(f->display_width + 1);
        if (running + span <= v.hscroll && NEXTVIEWFIELD(file, f)) {
            running = uint16_t(running + span);
            continue;
        }
        const int text_end = start + f->display_width * m.char_width;
        const int gap_end = text_end + m.char_width;
        // A point in a column's text: over the header, a press or drag starts a column move at the
        // column's left edge; over a row, only a press acts. A point in a row's gap is not taken
        // here; it falls to the next column, since x is also below that column's text end.
        if (x < text_end) {
            if (kind == VCK_MOVE) {
                shape(y < header ? CUR_COLUMN : CUR_EDIT);
                return 1;
            }
            if (y < header) {
                if (kind == VCK_PRESS || kind == VCK_DRAG) EDITTABLELAYOUT(w, start - m.char_width / 2, 3, f);
                return 1;
            }
            const int row = (y - header) / m.line_height;
            if (kind != VCK_PRESS) return 1;
            LISTNODE* n = file->cursors.first;
            // The row number picks the cursor at that place in the list; rows past its end, or
            // with no record, do nothing.
            for (int i = 0; n && i < row; ++i) n = n->next;
            auto* c = reinterpret_cast<CURSORREC*>(n);
            if (!c || c->record_id == FE_NO_RECORD) return 1;
            clear_marked_rows(w);
            // Another row: pending changes may be saved, the old new record is discarded, the
            // row's cursor becomes current, and the rows are redrawn (0x0100) with the new mark.
            // The current row: it is repainted, then its field is edited.
            if (c != file->current_cursor) {
                ask_save_changes(0);
                if (uint16_t e = set_row_cursor(w, c, true)) raise_error(e);
                // Reads (and the record's reload when it is locked) go on from the row's record.
                position_on_current(file);
                paint_data_view(w, nullptr, 0x0102);
                return 1;
            }
            paint_data_view(w, nullptr, 0x0002);
            edit_painted_view(w, f);
            return 1;
        }
        // The gap after a column's header text adjusts its width: a double click sets it to the
        // format width, at most 30, and repaints when set_column_width reports a change; a press
        // starts a width edit.
        if (x < gap_end && y < header) {
            if (kind == VCK_MOVE) {
                shape(CUR_WIDTH);
                return 1;
            } else if (kind == VCK_DOUBLE) {
                if (set_column_width(f, std::min<int>(f->format_width, 30))) paint_data_view(w, nullptr, 0x0113);
            } else if (kind == VCK_PRESS) {
                EDITTABLELAYOUT(w, start - m.char_width / 2, 2, f);
            }
            return 1;
        }
        running = uint16_t(running + span);
        start = gap_end;
    }
    if (kind == VCK_MOVE) shape(0);
    return 1;
}

}  // namespace qx::formview
