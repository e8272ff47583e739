// The frame's layout, the data windows' scroll bars and scrolling, the
// status line and the window clauses of the SET statement.
#include "shell/layout.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "editors/editors.h"
#include "qx/appstate.h"
#include "qx/iconbar.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qx/statusbar.h"
#include "qx/tokens.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "shell/bars.h"
#include "shell/context.h"
#include "shell/filelink.h"
#include "shell/frame.h"
#include "shell/keys.h"
#include "shell/menubars.h"
#include "shell/msgbox.h"
#include "shell/msgloop.h"
#include "shell/ports.h"
#include "shell/sysinfo.h"
#include "shell/textarea.h"
#include "shell/windows.h"

using namespace qxplat;

extern "C" {
// The status bar window. SHOWSTATUSBAR creates and destroys it, and it is null while no bar
// exists. SHOWSTATUSTEXT, send_status and PLACESTATUSBAR return early while it is null.
HWND HWNDSTATUSBAR = nullptr;
// This is 1 while no bar exists and 0 once SHOWSTATUSBAR has created one; reset_layout sets it
// back to 1.
uint16_t STATUSBARHIDDEN = 1;
// Holds the SET DISPLAY number, 0 to 7. The two scroll-bar bits start on, and SETDISPLAY reads
// them to show or hide the current data window's bars.
uint8_t DISPLAYFLAGS = DISP_VSCROLL | DISP_HSCROLL;
// The first pair is the frame's width and height. The second pair is that same size or -1.
// SETPOSITION with no operands copies the frame's size into both pairs; with a position it resets
// them to 28 by 15 character cells and -1, -1.
int16_t FRAMETRACK[4] = {224, 240, -1, -1};
// While nonzero, window changes leave the frame title alone (see refresh_title); SETPOSITION still
// sets the title.
uint16_t FRAMETITLEFIXED = 0;
// Bit 0x10 keeps SHOWSTATUSTEXT from repainting the bar at once after it sends the program's own
// status text.
uint16_t PROGRAMSTATUSFLAGS = 0;
// When nonzero and a program or menu command is busy, the bar shows the first statement of the
// running line ahead of every other text.
uint16_t SHOWLINEOPTION = 0;
}

namespace qx::shell {

namespace {

// Holds the current window's last record place, record count and visible row count.
// SETTEXTSCROLLPOS and SCROLLDATAWINDOW write it, and SETTEXTSCROLLBOXES derives the vertical box
// from it.
RecordDisplay g_display;
// The status bar's panes: the key indicators.
constexpr uint16_t kPanes[] = {20923, 20922, 20920, 0};


// False when no window is current. It lets SCROLLTEXTCONTEXT act only on the current window's own
// text caret.
bool is_current_caret(const TEXTCARET* caret) {
    return CURWINDOW && caret == &CURWINDOW->text.caret;
}

// Visible columns less 271: the span the horizontal box moves over; none
// when every column is visible.
int column_span(const TEXTCARET& k) {
    // Callers divide by this only when it is positive. SCROLLDATAWINDOW also uses it as the upper
    // clamp of first_column, so a zero or negative span pins the first column at 0.
    return int(TEXTLINE_COLUMNS - 1) - int(k.visible_columns);
}

void refresh_title(WINDOWCONTEXT*) {
    // SETFRAMETITLE is called with null rather than a text; a fixed title is never replaced here.
    if (!FRAMETITLEFIXED) SETFRAMETITLE(nullptr);
}

// Text up to the first ':' outside double quotes.
std::string first_statement(const char* line) {
    std::string out;
    bool quoted = false;
    // Stops at the end of the line, at an unquoted ':' or after 255 characters. For example, PRINT
    // "a:b": X yields PRINT "a:b" followed by a space.
    for (const char* p = line; *p && out.size() < 255; ++p) {
        // The quote toggles before the colon test, and the quote character itself is kept in the
        // output.
        if (*p == '"') quoted = !quoted;
        if (*p == ':' && !quoted) break;
        out.push_back(*p);
    }
    return out;
}

// A text of its own is shown whole: the bar takes a single ";" as the start
// of a button's tip, so each one is doubled. A string id is a help text,
// whose tip is cut off.
void send_status(QXTEXT text) {
    if (!HWNDSTATUSBAR) return;
    // Values below 0x20000 go to the bar unchanged as string ids. Any other value is read as a
    // pointer to a zero-terminated text.
    if (text < 0x20000) {
        SendMessage(HWNDSTATUSBAR, QXSB_SHOWHELP, 0, LPARAM(text));
        return;
    }
    std::string whole;
    // For example, a;b is sent as a;;b.
    for (const char* p = reinterpret_cast<const char*>(text); *p; ++p) {
        whole.push_back(*p);
        if (*p == ';') whole.push_back(';');
    }
    // SendMessage returns only after the bar has handled the message, so the local copy lasts long
    // enough.
    SendMessage(HWNDSTATUSBAR, QXSB_SHOWHELP, 0, LPARAM(whole.c_str()));
}

// Primary screen size in pixels; SETPOSITION uses it to bound its operands.
int screen_w() {
    return GetSystemMetrics(SM_CXSCREEN);
}
int screen_h() {
    return GetSystemMetrics(SM_CYSCREEN);
}

// The window whose caption begins with the title, without regard to case.
HWND find_titled_window(const char* title) {
    // In MDI mode the child windows are searched first. The top-level windows are searched only
    // when no child matches.
    if (MDIMODE) {
        ENUMREQUEST r{EC_FINDCAPTION, title, nullptr, 0};
        ENUMCHILDREN(&r);
        if (r.result) return r.result;
    }
    struct Find {
        const char* title;
        HWND found;
    } f{title, nullptr};
    // Only the title's length of each caption is compared, so a title matches any caption it
    // begins. Returning FALSE stops at the first match, and captions are read up to 127
    // characters.
    EnumWindows(
        [](HWND w, LPARAM lp) -> BOOL {
            auto* f = reinterpret_cast<Find*>(lp);
            char caption[128] = {};
            GetWindowText(w, caption, sizeof caption);
            if (STRCOMPARENI(caption, f->title, uint16_t(std::strlen(f->title))) == 0) {
                f->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&f));
    // Null when no window matches.
    return f.found;
}

}  // namespace

const RecordDisplay& record_display() {
    return g_display;
}

// The frame's client area left over by the icon bars; an empty rectangle when there is no frame.
RECT free_client_rect() {
    RECT r{};
    GETFRAMECLIENTRECT(&r);
    return r;
}

// Restores the same values as the initializers, and also clears PROGRAMSTATUSTEXT and g_display.
// An existing bar window is not destroyed; only the variables are reset.
void reset_layout() {
    HWNDSTATUSBAR = nullptr;
    STATUSBARHIDDEN = 1;
    DISPLAYFLAGS = DISP_VSCROLL | DISP_HSCROLL;
    FRAMETRACK[0] = 224;
    FRAMETRACK[1] = 240;
    FRAMETRACK[2] = FRAMETRACK[3] = -1;
    FRAMETITLEFIXED = 0;
    PROGRAMSTATUSTEXT[0] = 0;
    PROGRAMSTATUSFLAGS = 0;
    SHOWLINEOPTION = 0;
    g_display = RecordDisplay{};
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

void NOTIFYWINDOWCHANGE(WINDOWCONTEXT* context, uint16_t kind) {
    // Null contexts and windows other than the current one are ignored, so only the current window
    // drives the frame's title, icon bar and selection buttons.
    if (!context || context != CURWINDOW) return;
    switch (kind) {
        case WCHG_TITLES:
            SETWINDOWTITLES();
            // A title change refreshes the frame title only while the window has no current file.
            if (!context->current_file) refresh_title(context);
            break;
        case WCHG_FILE:
            // The extra update with bit 4 happens only when a file is now current.
            if (context->current_file) UPDATEICONBAR(4);
            refresh_title(context);
            UPDATEICONBAR(1 | 4);
            UPDATEICONBAR(1024);
            qx::objects::notify_properties(context->object);
            break;
        case WCHG_WINDOW:
            refresh_title(context);
            UPDATEICONBAR(1024);
            qx::objects::notify_properties(context->object);
            break;
        case WCHG_SELECTION: ENABLESELECTIONBUTTONS(uint16_t(-7)); break;
        case WCHG_INDEX:
            refresh_title(context);
            UPDATEICONBAR(1 | 4);
            break;
        case WCHG_FILTER:
            UPDATEICONBAR(1);
            refresh_title(context);
            UPDATEICONBAR(1 | 4 | 2 | 1024);
            ENABLESELECTIONBUTTONS(uint16_t(-7));
            qx::objects::notify_properties(context->object);
            break;
        case WCHG_STATE:
        // WCHG_STATE and WCHG_ALL share this path; only WCHG_STATE also refreshes the selection
        // buttons.
        case WCHG_ALL:
            refresh_title(context);
            UPDATEICONBAR(512 | 1 | 4 | 2 | 1024);
            if (kind == WCHG_STATE) ENABLESELECTIONBUTTONS(uint16_t(-7));
            qx::objects::notify_properties(context->object);
            break;
        default: break;
    }
}

void GETFRAMECLIENTRECT(RECT* rect) {
    *rect = RECT{};
    if (HWNDFRAME) GETICONBARFRAMERECT(HWNDFRAME, rect);
}

void GETFRAMECLIENTORIGIN(POINT* point) {
    RECT r;
    GETFRAMECLIENTRECT(&r);
    *point = POINT{r.left, r.top};
    // Without a frame the point stays (0, 0) and is not converted to screen coordinates.
    if (HWNDFRAME) ClientToScreen(HWNDFRAME, point);
}

void PLACESTATUSBAR(void) {
    if (!HWNDSTATUSBAR || !HWNDFRAME) return;
    RECT client, bar;
    GetClientRect(HWNDFRAME, &client);
    GetWindowRect(HWNDSTATUSBAR, &bar);
    int h = bar.bottom - bar.top;
    // The bar keeps its height and sits one pixel beyond the client area on the left, right and
    // bottom. For example, with an 800 by 600 client and a bar 20 high, it moves to x -1, y 581,
    // width 802.
    MoveWindow(HWNDSTATUSBAR, client.left - 1, client.bottom - h + 1, client.right - client.left + 2, h, TRUE);
}

void RELAYOUTWINDOW(HWND window, const RECT* rect) {
    // The frame uses FRAMECONTEXT; other windows are looked up. Without a context the caret is
    // null, and LAYOUTTEXTAREA then only places windows.
    WINDOWCONTEXT* c = window == HWNDFRAME ? FRAMECONTEXT : window_context(window);
    TEXTCARET* caret = c ? &c->text.caret : nullptr;
    LAYOUTTEXTAREA(window, rect, caret);
}

void LAYOUTTEXTAREA(HWND window, const RECT* rect, TEXTCARET* caret) {
    RECT r{};
    // In MDI mode the MDI client fills the area and nothing more happens. Otherwise the first live
    // child of the frame in WINDOWLIST fills it and the function returns. Only when there is no
    // such child is the frame's own caret laid out.
    if (window == HWNDFRAME) {
        r = rect ? *rect : free_client_rect();
        if (MDIMODE) {
            if (HWNDMDICLIENT) MoveWindow(HWNDMDICLIENT, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
            return;
        }
        for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
            auto* c = reinterpret_cast<WINDOWCONTEXT*>(n);
            if (c->window && c->window != HWNDFRAME && IsWindow(c->window) && GetParent(c->window) == HWNDFRAME) {
                MoveWindow(c->window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
                return;
            }
        }
    } else if (CURWINDOW && window == CURWINDOW->window) {
        GetClientRect(window, &r);
    } else {
        GetClientRect(window, &r);
        // A window that is not current loses 4 pixels on the right of its text area.
        r.right -= 4;
    }
    if (!caret) return;
    // The old last-row index is kept so that growing and shrinking can be handled after the new
    // layout.
    const uint16_t old_limit = caret->row_limit;
    const int width = std::max(0, int(r.right - r.left));
    const int height = std::max(0, int(r.bottom - r.top));
    caret->y_origin = 1;
    caret->x_origin = int16_t(r.left);
    caret->right_limit = int16_t(r.left + width);
    // For example, a width of 640 with 8-pixel characters gives 79 visible columns. A height of
    // 301 with 20-pixel lines gives (301 - 1) / 20 = 15 rows, so row_limit is 14.
    int columns = width / TEXTCHARWIDTH - 1;
    caret->visible_columns = uint16_t(std::max(0, columns));
    int rows = (height - 1) / TEXTLINEHEIGHT;
    if (rows < 1) rows = 1;
    WINDOWCONTEXT* c = nullptr;
    // The owner is found by the caret's address. A caret that no listed window owns gets its
    // limits and nothing else.
    for (LISTNODE* n = WINDOWLIST.first; n && !c; n = n->next)
        if (&reinterpret_cast<WINDOWCONTEXT*>(n)->text.caret == caret) c = reinterpret_cast<WINDOWCONTEXT*>(n);
    // Capped to the window's line buffer. For example, text.rows 10 with room for 15 gives 9 rows,
    // so row_limit is 8.
    if (c && c->text.rows && rows > c->text.rows - 1) rows = c->text.rows - 1;
    caret->top_limit = int16_t(rows * TEXTLINEHEIGHT);
    caret->row_limit = uint16_t(rows - 1);
    if (!c) return;
    // Only the current window updates its scroll boxes. In form view the offsets are re-clamped,
    // and the window repaints when the clamp moved them.
    if (c == CURWINDOW) {
        if (!(c->flags & WCF_FORM_SHOWN)) {
            SETTEXTSCROLLBOXES();
        } else {
            int16_t x = c->scroll_x, y = c->scroll_y;
            SETFORMSCROLLBARS(width, height, true);
            if ((x != c->scroll_x || y != c->scroll_y) && c->window) InvalidateRect(c->window, nullptr, TRUE);
        }
    }
    // After shrinking, a caret below the new last row is moved onto that row in the same column.
    if (caret->row_limit < old_limit) {
        if (c->text.caret_row > caret->row_limit) SETTEXTCARET(c, caret->row_limit, c->text.caret_column);
    } else if (caret->row_limit > old_limit) {
        // The lines that came into view are emptied.
        LISTNODE* n = c->first_shown_line;
        // The walk wraps from the last node back to text_lines.first. Only rows past the old limit
        // and below the caret row are cleared.
        for (int row = 0; n && row <= caret->row_limit; ++row) {
            if (row > old_limit && row > c->text.caret_row) {
                auto* line = reinterpret_cast<TEXTLINE*>(n);
                line->length = 0;
                if (line->text) line->text[0] = 0;
            }
            n = n->next ? n->next : c->text_lines.first;
        }
        // A zero-row scroll refills the records of the current window, unless display_font_layout
        // reports a font layout.
        if (!display_font_layout(c) && c == CURWINDOW) view_call(VIEW_SCROLL_RECORDS, c, 0);
    }
}

uint16_t SHOWSTATUSBAR(uint16_t kind) {
    // Kind 1 hides the bar; any other kind shows it, and kind 2 also skips the frame relayout.
    // When the bar is already in the wanted state, the function returns 0 and does nothing.
    const bool show = kind != 1;
    if (show == (HWNDSTATUSBAR != nullptr)) return 0;
    if (!show) {
        // Taken out of the frame's layout before the window is destroyed.
        SETWINDOWINFRAME(HWNDSTATUSBAR, 0);
        DESTROYSTATUSWINDOW(HWNDSTATUSBAR);
        HWNDSTATUSBAR = nullptr;
        STATUSBARHIDDEN = 1;
    } else {
        // Without a frame the error code is returned with no message box. A creation failure also
        // shows ERRORBOX.
        if (!HWNDFRAME) return qx::msg::kCantCreateChildWindow;
        RECT r;
        GetClientRect(HWNDFRAME, &r);
        HWND w = CREATESTATUSWINDOW(HWNDFRAME, 0, &r, nullptr, kPanes);
        if (!w) {
            ERRORBOX(nullptr, qx::msg::kCantCreateChildWindow);
            return qx::msg::kCantCreateChildWindow;
        }
        HWNDSTATUSBAR = w;
        // Placed as every later layout places it (the frame's size changes).
        PLACESTATUSBAR();
        SETWINDOWINFRAME(w, 1);
        // The insert indicator comes from the low bit of INSERTMODE.
        SendMessage(w, QXSB_SETINSERT, INSERTMODE & 1, 0);
        STATUSBARHIDDEN = 0;
        ShowWindow(w, SW_SHOW);
        UpdateWindow(w);
    }
    // The icon bars are repositioned either way, since the free client area has changed size.
    UPDATEICONBAR(128);
    REPOSITIONICONBARS(HWNDFRAME);
    if (kind != 2) {
        RELAYOUTWINDOW(HWNDFRAME, nullptr);
        // WCF_RESELECT is cleared on the current window after the relayout.
        if (CURWINDOW) CURWINDOW->flags &= uint16_t(~WCF_RESELECT);
    }
    // A bar that has just been created shows the program's own status text again.
    if (HWNDSTATUSBAR && PROGRAMSTATUSTEXT[0]) SHOWSTATUSTEXT(reinterpret_cast<QXTEXT>(PROGRAMSTATUSTEXT));
    return 0;
}

namespace {
// The bar shows what lasts only while a command runs: the command's own
// text, a field being edited (9508) or a command's "Running program"
// (9505).
bool g_busy_text_shown = false;
// The bar shows "Running program" for a program's run.
bool g_run_text_shown = false;
}  // namespace

// Texts are chosen in this order. First, the running line's first statement, when SHOWLINEOPTION
// is set and a program or menu command is busy. Second, the program's own text while busy. Last,
// the given text, where 9501 becomes 9507 while paused or 9505 while busy.
void SHOWSTATUSTEXT(QXTEXT text) {
    // A text of the program's own takes the place of a button's tip.
    if (HWNDTIPS) SendMessage(HWNDTIPS, WM_USER, 0, 0);
    if (!HWNDSTATUSBAR) return;
    // Both flags are reset on each call that reaches the bar and are set again further down.
    g_busy_text_shown = text == 9508;
    g_run_text_shown = false;
    const bool busy = qx::interp::program_running() || menu_command_pending();
    if (busy && SHOWLINEOPTION) {
        char line[512] = {};
        if (qx::interp::running_line_text(line, sizeof line)) {
            static std::string shown;
            shown = first_statement(line);
            send_status(reinterpret_cast<QXTEXT>(shown.c_str()));
            UpdateWindow(HWNDSTATUSBAR);
            return;
        }
    }
    if (busy && PROGRAMSTATUSTEXT[0]) {
        send_status(reinterpret_cast<QXTEXT>(PROGRAMSTATUSTEXT));
        // Flag 0x10 leaves the repaint to the bar's next normal paint.
        if (!(PROGRAMSTATUSFLAGS & 0x10)) UpdateWindow(HWNDSTATUSBAR);
        return;
    }
    if (text == 9501) {
        if (paused())
            text = 9507;
        else if (busy)
            text = 9505;
    }
    // "Running program" for a command is stale once the command ends, for a
    // program's run once the run ends (a program waiting for a menu event
    // still runs, whatever the idle loop sees meanwhile).
    g_busy_text_shown = g_busy_text_shown || (text == 9505 && !qx::interp::program_running());
    g_run_text_shown = text == 9505 && qx::interp::program_running();
    send_status(text);
    UpdateWindow(HWNDSTATUSBAR);
}


// The range's upper bound records whether the bar is shown. The position is saved across the range
// change, and nothing changes when the bound already matches. Returns the previous bound.
int SHOWSCROLLBAR(HWND window, int bar, bool show) {
    if (!window || !IsWindow(window)) return 0;
    int lo = 0, hi = 0;
    GetScrollRange(window, bar, &lo, &hi);
    int wanted = show ? SCROLL_SHOWN : SCROLL_HIDDEN;
    if (wanted != hi) {
        int pos = GetScrollPos(window, bar);
        SetScrollRange(window, bar, 0, wanted, FALSE);
        SetScrollPos(window, bar, pos, FALSE);
        ShowScrollBar(window, bar, show ? TRUE : FALSE);
    }
    return hi;
}

// Only the current window is recorded, and the boxes are redrawn only when place, count or row
// count changed.
void SETTEXTSCROLLPOS(WINDOWCONTEXT* context, uint32_t place, uint32_t count) {
    if (!context) return;
    uint32_t rows = uint32_t(context->text.caret.row_limit) + 1;
    if (context == CURWINDOW &&
        (place != g_display.place || count != g_display.count || rows != g_display.rows)) {
        g_display.place = place;
        g_display.count = count;
        g_display.rows = rows;
        SETTEXTSCROLLBOXES();
    }
}

void SETTEXTSCROLLBOXES(void) {
    WINDOWCONTEXT* c = CURWINDOW;
    if (!c || !c->window || c->window == HWNDFRAME || display_font_layout(c)) return;
    const TEXTCARET& k = c->text.caret;
    int span = column_span(k);
    // Both boxes run from 0 to 1000. For example, first_column 20 with a span of 40 gives 500.
    int h = span > 0 ? int(k.first_column) * 1000 / span : 0;
    SetScrollPos(c->window, SB_HORZ, h, TRUE);
    uint32_t rows = uint32_t(k.row_limit) + 1;
    // For example, place 45, count 100 and 10 rows give 45 * 1000 / 90 = 500. The value is 0 when
    // every record fits, and the product is taken in 64 bits so a large place cannot overflow.
    int v = g_display.count > rows ? int(uint64_t(g_display.place) * 1000 / (g_display.count - rows)) : 0;
    SetScrollPos(c->window, SB_VERT, std::min(v, 1000), TRUE);
}

// The static copies hold the last values sent. Each box is set only when its own inputs or the
// editor window changed.
void SETEDITORSCROLLPOS(void) {
    const HWND editor = qx::editors::editor_window();
    if (!editor) return;
    const EDITVIEW* view = qx::editors::edit_view();
    static HWND s_window = nullptr;
    static uint32_t s_top = 0, s_count = 0, s_rows = 0;
    static uint16_t s_first = 0, s_columns = 0;
    const uint32_t rows = view->rows;
    if (editor != s_window || view->top_number != s_top || view->line_count != s_count || rows != s_rows) {
        const int v = view->line_count > rows
                          ? int(std::min<uint64_t>(uint64_t(view->top_number) * 1000 / (view->line_count - rows), 1000))
                          : 0;
        SetScrollPos(editor, SB_VERT, v, TRUE);
    }
    if (editor != s_window || view->first_column != s_first || view->columns != s_columns) {
        // The horizontal span is 255 columns less the visible ones.
        const int span = 255 - int(view->columns);
        const int h = span > 0 ? std::min(int(view->first_column) * 1000 / span, 1000) : 0;
        SetScrollPos(editor, SB_HORZ, h, TRUE);
    }
    s_window = editor;
    s_top = view->top_number;
    s_count = view->line_count;
    s_rows = rows;
    s_first = view->first_column;
    s_columns = view->columns;
}

void SCROLLDATAWINDOW(HWND window, int bar, int16_t request, int16_t position) {
    WINDOWCONTEXT* c = CURWINDOW;
    if (!c) return;
    TEXTCARET& k = c->text.caret;
    const int span = column_span(k);
    const int old_first = k.first_column;
    int first = old_first;
    // A minimized window treats every request as horizontal and is never redrawn. Horizontal steps
    // move the first column by 5 or by a page of visible columns.
    if (bar == SB_HORZ || (window && IsIconic(window))) {
        switch (request) {
            case SB_LINELEFT: first -= 5; break;
            case SB_LINERIGHT: first += 5; break;
            case SB_PAGELEFT: first -= k.visible_columns; break;
            case SB_PAGERIGHT: first += k.visible_columns; break;
            case SB_THUMBPOSITION: first = span > 0 ? span * position / 1000 : 0; break;
            case SB_TOP: first = 0; break;
            case SB_BOTTOM: first = span; break;
            default: break;
        }
    } else {
        uint32_t place = 0, count = 0;
        // The record position is read before the step and again after the view has scrolled, so
        // g_display holds the real result.
        qx::formview::record_position(c, &place, &count);
        g_display.place = place;
        g_display.count = count;
        const int32_t rows = int32_t(k.row_limit) + 1;
        // For example, count 100 and 10 rows give last_start 90. A thumb at 500 from place 40 then
        // gives a delta of 45 - 40 = 5.
        const int32_t last_start = std::max<int32_t>(0, int32_t(count) - rows);
        int32_t delta = 0;
        switch (request) {
            case SB_LINEUP: delta = place > 0 ? -1 : 0; break;
            case SB_LINEDOWN: delta = int32_t(place) + rows < int32_t(count) ? 1 : 0; break;
            // A page moves row_limit rows, one fewer than are visible, so one row of the old page
            // stays in view. Paging down stops at last_start; for example, place 85 with row_limit
            // 9 moves only 5.
            case SB_PAGEUP: delta = -std::min<int32_t>(k.row_limit, int32_t(place)); break;
            case SB_PAGEDOWN: delta = std::max<int32_t>(0, std::min<int32_t>(k.row_limit, last_start - int32_t(place)));
                break;
            case SB_THUMBPOSITION: delta = int32_t(int64_t(last_start) * position / 1000) - int32_t(place); break;
            default: break;
        }
        if (delta) {
            view_call(VIEW_SCROLL_RECORDS, c, delta);
            qx::formview::record_position(c, &place, &count);
            g_display.place = place;
            g_display.count = count;
        }
    }
    // With every column visible the first visible column stays 0.
    first = std::clamp(first, 0, std::max(0, span));
    k.first_column = uint16_t(first);
    SETTEXTSCROLLBOXES();
    // Redraws when the first column changed or on SCROLL_REDRAW, but never for a minimized window.
    if ((first != old_first || request == SCROLL_REDRAW) && !(window && IsIconic(window))) REDRAWTEXTAREA(1);
}

void SCROLLCURRENTWINDOW(uint16_t kind) {
    WINDOWCONTEXT* c = CURWINDOW;
    if (!c || !c->window) return;
    // The table serves both directions: Windows gives SB_PAGELEFT, SB_PAGERIGHT, SB_LINELEFT and
    // SB_LINERIGHT the same values as their vertical counterparts. So SCRL_PAGELEFT to
    // SCRL_LINERIGHT must follow SCRL_LINEDOWN in this same order.
    static const UINT vertical[4] = {SB_PAGEUP, SB_PAGEDOWN, SB_LINEUP, SB_LINEDOWN};
    if (kind <= SCRL_LINEDOWN) {
        SendMessage(c->window, WM_VSCROLL, vertical[kind], 0);
    } else if (kind <= SCRL_LINERIGHT) {
        SendMessage(c->window, WM_HSCROLL, vertical[kind - SCRL_PAGELEFT], 0);
    } else if (kind == SCRL_LEFTEDGE) {
        SendMessage(c->window, WM_HSCROLL, SB_TOP, 0);
    } else if (kind == SCRL_REFRESH) {
        // SCROLL_REDRAW and SCROLL_BOXES are private requests carried in the message's low word.
        SendMessage(c->window, WM_HSCROLL, uint16_t(SCROLL_REDRAW), 0);
    } else {
        SendMessage(c->window, WM_HSCROLL, uint16_t(SCROLL_BOXES), 0);
    }
}

void SCROLLTEXTCONTEXT(TEXTCARET* caret, uint16_t kind) {
    if (!is_current_caret(caret)) return;  // the editor's own caret scrolls with the editor
    // A shown form scrolls by way of SCROLLTABLEVIEW, which also redraws the form.
    if (CURWINDOW->flags & WCF_FORM_SHOWN)
        SCROLLTABLEVIEW(kind);
    else
        SCROLLCURRENTWINDOW(kind);
}

void SCROLLTABLEVIEW(uint16_t kind) {
    WINDOWCONTEXT* c = CURWINDOW;
    if (!c || !(c->flags & WCF_FORM_SHOWN)) return;
    int16_t x = c->scroll_x, y = c->scroll_y;
    SCROLLCURRENTWINDOW(kind);
    // The form is redrawn only when the scroll offsets actually moved; a redraw failure raises its
    // error code.
    if (x != c->scroll_x || y != c->scroll_y) {
        if (uint16_t e = view_call(FORM_REDRAW, c, 0x87FF)) raise_error(nullptr, e);
    }
}

void SCROLLFORMVIEW(HWND window, int bar, int16_t request, int16_t position) {
    WINDOWCONTEXT* c = CURWINDOW;
    if (!c || !window) return;
    HDC dc = GetDC(window);
    RECT clip{};
    GetClipBox(dc, &clip);
    ReleaseDC(window, dc);
    POINT total{0, 0};
    view_call(FORM_SIZE, c, reinterpret_cast<intptr_t>(&total));
    const bool horizontal = bar == SB_HORZ;
    const int visible = horizontal ? clip.right - clip.left : clip.bottom - clip.top;
    const int whole = horizontal ? total.x : total.y;
    int16_t& pos = horizontal ? c->scroll_x : c->scroll_y;
    const int small = horizontal ? TEXTCHARWIDTH : TEXTLINEHEIGHT;
    // Steps are in pixels. A line is an eighth of the visible extent, or 1 when less than one
    // character cell is visible; for example, 400 visible pixels give a step of 50.
    const int line = visible < small ? 1 : std::max(1, visible / 8);
    int p = pos;
    switch (request) {
        case SB_LINEUP: p -= line; break;
        case SB_LINEDOWN: p += line; break;
        case SB_PAGEUP: p -= visible; break;
        case SB_PAGEDOWN: p += visible; break;
        // For example, a whole of 1000 with 400 visible and the thumb at 500 gives (1000 - 400) *
        // 500 / 1000 = 300.
        case SB_THUMBPOSITION: p = (whole - visible) * position / 1000; break;
        case SB_TOP:
            if (horizontal) p = 0;
            break;
        case SCROLL_REDRAW: break;
        // Any other request goes to DefWindowProc, and the offsets and bars are left untouched.
        default: DefWindowProc(window, horizontal ? WM_HSCROLL : WM_VSCROLL, uint16_t(request), 0); return;
    }
    p = std::clamp(p, 0, std::max(0, whole - visible));
    const bool changed = p != pos;
    pos = int16_t(p);
    // The offset is already clamped, so the bars are set without another clamp.
    SETFORMSCROLLBARS(clip.right - clip.left, clip.bottom - clip.top, false);
    if ((changed || request == SCROLL_REDRAW) && !IsIconic(window)) {
        // The edit field is placed before the repaint, at the new offsets.
        view_call(FORM_PLACE_EDIT, c, 0);
        InvalidateRect(window, nullptr, TRUE);
    }
}

// Returns how many axes the clamp moved, 0 to 2; without clamping it is always 0. The boxes run
// from 0 to 1000, and an axis that fits entirely gets 0.
uint16_t SETFORMSCROLLBARS(int width, int height, bool clamp) {
    WINDOWCONTEXT* c = CURWINDOW;
    if (!c || !c->window) return 0;
    POINT total{0, 0};
    view_call(FORM_SIZE, c, reinterpret_cast<intptr_t>(&total));
    uint16_t changed = 0;
    struct Axis {
        int16_t* pos;
        int total, visible, bar;
    } axes[2] = {{&c->scroll_x, total.x, width, SB_HORZ}, {&c->scroll_y, total.y, height, SB_VERT}};
    for (Axis& a : axes) {
        int p = *a.pos;
        if (clamp) p = std::clamp(p, 0, std::max(0, a.total - a.visible));
        if (p != *a.pos) {
            *a.pos = int16_t(p);
            ++changed;
        }
        int span = a.total - a.visible;
        SetScrollPos(c->window, a.bar, span > 0 ? p * 1000 / span : 0, TRUE);
    }
    return changed;
}

void SCROLLBARRECT(RECT* rect, uint16_t which) {
    RECT r = free_client_rect();
    const int vw = GetSystemMetrics(SM_CXVSCROLL), hh = GetSystemMetrics(SM_CYHSCROLL);
    HWND w = CURWINDOW ? CURWINDOW->window : nullptr;
    int lo = 0, vmax = 0, hmax = 0;
    if (w && IsWindow(w)) {
        GetScrollRange(w, SB_VERT, &lo, &vmax);
        GetScrollRange(w, SB_HORZ, &lo, &hmax);
    }
    const bool vertical_shown = vmax == SCROLL_SHOWN, horizontal_shown = hmax == SCROLL_SHOWN;
    // 1001 is the horizontal strip and 1002 the vertical strip; any other value gives the corner
    // square. Each strip is shortened by the other bar's width when that bar is shown.
    if (which == 1001)
        *rect = RECT{r.left, r.bottom - hh, r.right - (vertical_shown ? vw : 0), r.bottom};
    else if (which == 1002)
        *rect = RECT{r.right - vw, r.top, r.right, r.bottom - (horizontal_shown ? hh : 0)};
    else
        *rect = RECT{r.right - vw, r.bottom - hh, r.right, r.bottom};
}

void SETPOSITION(void) {
    HWND target = HWNDFRAME;
    // The frame must keep at least 28 by 15 character cells; a window named with FOR needs only 20
    // pixels each way.
    int min_w = 28 * TEXTCHARWIDTH, min_h = 15 * TEXTLINEHEIGHT;
    if (qx::interp::operand_take_token(TK_FOR)) {
        char title[81] = {};
        if (!qx::interp::operand_text(title, 80)) raise_error(nullptr, qx::msg::kInvalidParameter);
        target = find_titled_window(title);
        if (!target) raise_error(title, qx::msg::kInvalidParameter);
        min_w = min_h = 20;
    }
    if (!target) return;
    // With no position given, only the frame's size is recorded. A minimized frame keeps the
    // stored size rather than its icon's size.
    if (qx::interp::operand_at_end()) {
        if (target == HWNDFRAME) {
            RECT r;
            GetWindowRect(target, &r);
            int16_t w = int16_t(r.right - r.left), h = int16_t(r.bottom - r.top);
            if (IsIconic(target)) {
                w = FRAMETRACK[0];
                h = FRAMETRACK[1];
            }
            FRAMETRACK[0] = FRAMETRACK[2] = w;
            FRAMETRACK[1] = FRAMETRACK[3] = h;
        }
        return;
    }
    const int sw = screen_w(), sh = screen_h();
    int x = qx::interp::operand_number(-sw, sw);
    if (!qx::interp::operand_take_char(',')) raise_error(nullptr, qx::msg::kCommaMissing);
    int y = qx::interp::operand_number(-sh, sh);
    bool sized = false;
    int w = 0, h = 0;
    if (qx::interp::operand_take_char(',')) {
        sized = true;
        w = std::max(qx::interp::operand_number(-32768, sw + 2 * GetSystemMetrics(SM_CXFRAME)), min_w);
        if (!qx::interp::operand_take_char(',')) raise_error(nullptr, qx::msg::kCommaMissing);
        h = std::max(qx::interp::operand_number(-32768, sh + 2 * GetSystemMetrics(SM_CYFRAME)), min_h);
        // A window lying wholly left of or above the screen origin is rejected.
        if (x + w <= 0 || y + h <= 0) raise_error(nullptr, qx::msg::kInvalidNumericParameter);
    }
    if (target == HWNDFRAME) {
        FRAMETRACK[0] = int16_t(28 * TEXTCHARWIDTH);
        FRAMETRACK[1] = int16_t(15 * TEXTLINEHEIGHT);
        FRAMETRACK[2] = FRAMETRACK[3] = -1;
    }
    // A maximized window is restored first, so that the new position applies to its normal
    // placement.
    if (IsZoomed(target)) ShowWindow(target, SW_RESTORE);
    UINT flags = SWP_NOACTIVATE | SWP_NOZORDER;
    // With no size given, or for a minimized window, the window is only moved.
    if (!sized || IsIconic(target)) flags |= SWP_NOSIZE;
    SetWindowPos(target, nullptr, x, y, w, h, flags);
    if (target == HWNDFRAME) SETFRAMETITLE(nullptr);
}

void SETDISPLAY(void) {
    struct Word {
        uint16_t token;
        int show;
    };
    static const Word words[] = {{TK_OFF, SW_HIDE}, {TK_RESTORE, SW_RESTORE}, {TK_MAX, SW_SHOWMAXIMIZED},
                                 {TK_ON, SW_SHOW},  {TK_MIN, SW_SHOWMINIMIZED}};
    // The first word that matches wins; the show command goes to the frame only.
    for (const Word& w : words)
        if (qx::interp::operand_take_token(w.token)) {
            if (HWNDFRAME) ShowWindow(HWNDFRAME, w.show);
            return;
        }
    if (qx::interp::operand_take_token(TK_FONT)) {
        if (qx::interp::operand_at_end()) raise_error(nullptr, qx::msg::kIncompleteStatement);
        char font[81] = {};
        qx::interp::operand_text(font, 80);
        SETDISPLAYFONT(font);
        return;
    }
    // The scroll bars follow only a current child window, never the frame; DISP_ICONBAR then
    // updates the icon bar.
    DISPLAYFLAGS = uint8_t(qx::interp::operand_number(0, 7));
    if (CURWINDOW && CURWINDOW->window && CURWINDOW->window != HWNDFRAME) {
        SHOWSCROLLBAR(CURWINDOW->window, SB_VERT, DISPLAYFLAGS & DISP_VSCROLL);
        SHOWSCROLLBAR(CURWINDOW->window, SB_HORZ, DISPLAYFLAGS & DISP_HSCROLL);
    }
    if (DISPLAYFLAGS & DISP_ICONBAR) UPDATEICONBAR(128);
}

}  // extern "C"

namespace qx::shell {

void note_command_status() {
    // Marks a command's own text as shown, so that show_ready_when_idle replaces it once nothing
    // runs.
    g_busy_text_shown = true;
}

void show_ready_after_run() {
    // Brings back 9501 only after a run that had shown 9505.
    if (g_run_text_shown && !qx::interp::program_running()) SHOWSTATUSTEXT(9501);
}

void show_ready_when_idle() {
    // Waits until neither a program nor a menu command is busy.
    if (g_busy_text_shown && !qx::interp::program_running() && !menu_command_pending()) SHOWSTATUSTEXT(9501);
}

void notify_window_change(WINDOWCONTEXT* window, uint16_t kind) {
    // Null means the current window, so the change always reaches NOTIFYWINDOWCHANGE's
    // current-window check.
    NOTIFYWINDOWCHANGE(window ? window : CURWINDOW, kind);
}

}  // namespace qx::shell
