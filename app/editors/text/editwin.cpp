// The editor window: the view of the buffer shown, the rendering of lines
// into the edit record, painting, the title, the guard before a change, and
// the window procedure.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "editors/editors.h"
#include "editors/namedfile.h"
#include "editors/programfile.h"
#include "editors/text/editor.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "ports/menus.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/cruncher.h"
#include "qx/exprcrunch.h"
#include "qx/help.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qx/util_sortarray.h"
#include "qxplat/charset.h"
#include "qxplat/gdi.h"

using namespace qxplat;
using namespace qx::host;

namespace qx::editors {

namespace {

// Class name registered once by register_class and used by CreateWindow in TXSHOWWINDOW.
constexpr const char* kEditorClass = "QXV3TEXTCLASS";
// Private message that WM_CLOSE posts to itself. The window is then destroyed after the close
// message has returned, not inside it. TXCLOSEEDITOR takes this message off the queue and sends it
// to close at once.
constexpr UINT kCloseLater = 1129;
// System menu item ids. WM_SYSCOMMAND turns both into posted non-client clicks on the minimise and
// maximise boxes, so each size change runs through one path.
constexpr UINT kDefaultSize = cmd::kWindowDefaultSize;
constexpr UINT kFullSize = cmd::kWindowFullSize;
// Where the editor stands the first time (screen pixels).
constexpr RECT kDefaultRect{32, 48, 32 + 640, 48 + 420};

// Per-window state. last_size is where the window opens next and what full_size_toggle restores
// to. ruler_hidden_for_program records that opening a program hid the ruler bar, so opening text
// shows it again. painting is true only inside paint().
struct EditorState {
    HWND window = nullptr;
    bool registered = false;
    RECT last_size = kDefaultRect;
    bool ruler_was_shown = false;
    bool ruler_hidden_for_program = false;
    bool painting = false;
};
// The single editor window's state. reset_editor puts it back to defaults.
EditorState g_win;
TEXTCARET g_caret{};
// g_edit holds the current line while it is edited. g_scratch is where PRGEDREDRAW renders every
// other visible row.
LINEEDITBUF g_edit{};
LINEEDITBUF g_scratch{};
// drawn starts as all zeros here. TXSHOWWINDOW and paint set it to -1 before the selection is
// drawn.
TEXTBLOCK g_block{};
uint8_t g_style = 0;
// g_in_edit means the current line is shown from g_edit instead of its node. It is cleared
// whenever the view moves to another line or buffer, so an edit record is never drawn over the
// wrong line.
bool g_in_edit = false;
bool g_dirty = false;
// One ruler shared by every program line, handed out by view_ruler_of and used as current_ruler in
// program view.
TEXTRULER g_program_ruler{{}, 0, 255};

int16_t char_width() {
    // The starting values 8 and 16 stand as the cell size wherever text_cell leaves them
    // untouched.
    int16_t w = 8, h = 16;
    g_windows.text_cell(&w, &h);
    return w;
}

int16_t line_height() {
    int16_t w = 8, h = 16;
    g_windows.text_cell(&w, &h);
    return h;
}

bool register_class() {
    // Registration happens once per run; reset_editor clears the flag.
    if (g_win.registered) return true;
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = TXWNDPROC;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    wc.lpszClassName = kEditorClass;
    // A failed RegisterClass still counts as success when GetClassInfo finds a class of that name
    // already there. CS_DBLCLKS lets WM_LBUTTONDBLCLK reach TXWNDPROC.
    if (!RegisterClass(&wc)) {
        WNDCLASS existing;
        if (!GetClassInfo(0, kEditorClass, &existing)) return false;
    }
    g_win.registered = true;
    return true;
}

// The metrics of the text area from the client rectangle.
void measure_area() {
    // With no window the client rectangle stays all zeros and rows and columns fall to 1.
    EDITVIEW* view = edit_view();
    RECT client{};
    if (g_win.window) GetClientRect(g_win.window, &client);
    const int cw = char_width(), lh = line_height();
    g_caret.window = g_win.window;
    g_caret.x_origin = 2;
    // The text area starts below the ruler rows. ruler_rows is 0 when the ruler bar is hidden.
    g_caret.y_origin = int16_t(view->ruler_rows * lh);
    const int height = client.bottom - g_caret.y_origin;
    // Only whole rows count, and at least one. Example: client 642×420, ruler_rows 2, cells 8×16:
    // y_origin 32, height 388, rows 24, columns (642−2)/8 = 80, row_limit 23, top_limit 32+24·16 =
    // 416.
    const int rows = std::max(1, height / lh);
    const int columns = std::max(1, (client.right - g_caret.x_origin) / cw);
    view->rows = uint16_t(rows);
    // Columns are capped at LINEEDIT_COLUMNS, so a drawn row never needs more than an edit record
    // holds.
    view->columns = uint16_t(std::min(columns, int(LINEEDIT_COLUMNS)));
    g_caret.row_limit = uint16_t(rows - 1);
    g_caret.visible_columns = view->columns;
    g_caret.right_limit = int16_t(client.right);
    // top_limit is the bottom of the last whole row. PRGEDREDRAW fills the part row below it.
    g_caret.top_limit = int16_t(g_caret.y_origin + rows * lh);
    g_caret.first_column = view->first_column;
}

// Draws one row of the text area from an edit record (null: an empty row).
void draw_row(int row, LINEEDITBUF* record) {
    // The caret record is copied, so setting row and first_column for this draw leaves g_caret
    // itself unchanged.
    TEXTCARET k = g_caret;
    k.row = uint16_t(row);
    k.first_column = edit_view()->first_column;
    TEXTLINE line{};
    // Static one-byte buffers give draw_text_line valid pointers with length 0 for a row below the
    // last line.
    static char empty_text[1] = {0};
    static uint8_t empty_attrs[1] = {0};
    line.text = record ? record->text : empty_text;
    line.attrs = record ? record->attrs : empty_attrs;
    line.length = record ? record->length : 0;
    g_windows.draw_text_line(&k, &line);
}

void set_title(const char* title) {
    if (!g_win.window) return;
    // Titles are built in OEM characters and converted to ANSI on a copy before SetWindowText.
    // Nothing happens without a window.
    std::string ansi(title);
    OemToAnsiBuff(ansi.data(), ansi.data(), ansi.size());
    SetWindowText(g_win.window, ansi.c_str());
}

bool shows_program() {
    return g_win.window && !edit_view()->text_mode;
}

// The system menu: no minimise, maximise or restore; default and full size
// before Close.
void adjust_system_menu(HWND window) {
    // GetSystemMenu with FALSE returns the window's own copy, so the changes reach only this
    // window.
    HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu) return;
    DeleteMenu(menu, SC_MINIMIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_RESTORE, MF_BYCOMMAND);
    std::string def = qx::load_oem_string(20801), full = qx::load_oem_string(20800);
    // Both items are inserted before Close, default size first, so full size ends up directly
    // above Close.
    InsertMenu(menu, SC_CLOSE, MF_BYCOMMAND | MF_STRING, kDefaultSize, def.c_str());
    InsertMenu(menu, SC_CLOSE, MF_BYCOMMAND | MF_STRING, kFullSize, full.c_str());
}

void set_full_size_text(HWND window, uint16_t text) {
    // The full-size item's text is swapped between string 20800 and string 20802, depending on
    // whether the next toggle enlarges or restores.
    if (HMENU menu = GetSystemMenu(window, FALSE))
        ModifyMenu(menu, kFullSize, MF_BYCOMMAND | MF_STRING, kFullSize, qx::load_oem_string(text).c_str());
}

// The maximise box: the whole screen (less the main window's bars at its
// bottom), or back to the last size.
void full_size_toggle(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    // The window counts as full size when it sits at 0,0 and spans the screen width. It then goes
    // back to last_size.
    if (r.left == 0 && r.top == 0 && r.right == width) {
        const RECT& l = g_win.last_size;
        MoveWindow(window, l.left, l.top, l.right - l.left, l.bottom - l.top, TRUE);
        set_full_size_text(window, 20800);
        return;
    }
    // The current place is kept before enlarging. That place is what a later toggle restores and
    // where the window reopens.
    g_win.last_size = r;
    // The height leaves out g_windows.bottom_bar_room() at the bottom of the screen.
    MoveWindow(window, 0, 0, width, height - g_windows.bottom_bar_room(), TRUE);
    if (HMENU menu = GetSystemMenu(window, FALSE)) EnableMenuItem(menu, kDefaultSize, MF_BYCOMMAND | MF_ENABLED);
    set_full_size_text(window, 20802);
}

// The minimise box.
void default_size(HWND window) {
    const RECT& r = kDefaultRect;
    // The window always returns to the fixed first-time rectangle; last_size is left unchanged.
    MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    set_full_size_text(window, 20800);
}

bool help_mode() {
    // Help mode exists only with a main window; without HWNDFRAME this is false.
    return HWNDFRAME && INHELPMODE(HWNDFRAME);
}

// Help mode ends on a click: help opens on the context.
void help_on(uintptr_t context) {
    // The click that chose the context also ends help mode and restores the arrow cursor.
    SETHELPMODE(HWNDFRAME, 0);
    SetCursor(LoadCursor(0, IDC_ARROW));
    DOQXHELP(g_win.window, context, 0);
}

void on_size() {
    // Metrics are recomputed before the window check, so a resize always refreshes rows and
    // columns.
    measure_area();
    if (!g_win.window) return;
    RECT r{};
    GetWindowRect(g_win.window, &r);
    // The default-size item is greyed exactly when the window already stands at kDefaultRect.
    if (HMENU menu = GetSystemMenu(g_win.window, FALSE))
        EnableMenuItem(menu, kDefaultSize,
                       MF_BYCOMMAND | (EqualRect(&r, &kDefaultRect) ? MF_GRAYED : MF_ENABLED));
    // The ruler stays across the top, two text lines high.
    RECT client{};
    GetClientRect(g_win.window, &client);
    if (HWND ruler = GetWindow(g_win.window, GW_CHILD))
        MoveWindow(ruler, 0, -1, client.right, 2 * line_height(), TRUE);
}

void paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(g_win.window, &ps);
    if (dc) {
        // Metrics are refreshed before drawing, because the paint can follow a resize before
        // WM_SIZE has updated them.
        measure_area();
        // While dc is set, PRGEDREDRAW and the selection drawing use the paint DC instead of
        // getting and releasing their own.
        g_caret.dc = dc;
        g_win.painting = true;
        const bool shown = g_caret.shown != 0;
        PRGEDREDRAW(0);
        // The repaint has erased any inverted block. Marking the last drawn block as unknown (-1)
        // stops TXDRAWSELECTION from inverting the old area back.
        g_block.drawn[0] = g_block.drawn[1] = g_block.drawn[2] = g_block.drawn[3] = -1;
        TXDRAWSELECTION(0);
        g_win.painting = false;
        g_caret.dc = nullptr;
        (void)shown;
    }
    // EndPaint is called whether or not BeginPaint gave a DC.
    EndPaint(g_win.window, &ps);
}

void forget_window() {
    // Only the handles and the caret flag are cleared. The window itself is destroyed by the
    // caller.
    g_win.window = nullptr;
    g_caret.window = nullptr;
    g_caret.shown = 0;
    // The callback is optional here and is called only when set.
    if (g_windows.editor_window_changed) g_windows.editor_window_changed(nullptr);
}

// A protected program is never shown: its first line's remark is listed.
void list_protected(PROGRAMRECORD* program) {
    // Nothing is listed for a program without lines, or whose first line is all blanks.
    PROGRAMLINE* first = program_first_line(program);
    if (!first) return;
    const std::string text = qx::uncrunch_line(first->text);
    size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) return;
    // The remark is listed from its first non-blank character when it starts with an apostrophe or
    // with REM in any case. Example: "  rem x" lists "rem x".
    if (text[i] == '\'' || (text.size() - i >= 3 && strncasecmp(text.c_str() + i, "REM", 3) == 0))
        emit_line(text.c_str() + i);
}

}  // namespace

LINEEDITBUF* line_edit() {
    return &g_edit;
}
TEXTBLOCK* text_block() {
    return &g_block;
}
TEXTCARET* editor_caret() {
    return &g_caret;
}
uint8_t& current_style() {
    return g_style;
}
bool& line_in_edit() {
    return g_in_edit;
}
bool& line_dirty() {
    return g_dirty;
}

PROGRAMLINE* line_at(uint32_t number) {
    // Returns null when nothing is shown or number is past the last line. The walk from the first
    // line costs one step per line.
    EDITVIEW* view = edit_view();
    if (!view->buffer) return nullptr;
    PROGRAMLINE* l = first_line(view->buffer);
    for (uint32_t i = 0; l && i < number; ++i) l = next_line(l);
    return l;
}

TEXTRULER* view_ruler_of(PROGRAMLINE* line) {
    // In text view each line's own ruler applies. In program view every line shares
    // g_program_ruler.
    return edit_view()->text_mode ? ruler_of(line) : &g_program_ruler;
}

void count_lines() {
    EDITVIEW* view = edit_view();
    uint32_t n = 0;
    uint16_t widest = 0;
    // A full walk of the shown buffer, taking the largest editor_word of any line as the widest.
    // With no buffer both results are 0.
    for (PROGRAMLINE* l = view->buffer ? first_line(view->buffer) : nullptr; l; l = next_line(l)) {
        ++n;
        widest = std::max(widest, l->editor_word);
    }
    view->line_count = n;
    view->widest = widest;
}

void reset_editor() {
    // The window is destroyed before the state is reset, and last_size goes back to kDefaultRect.
    if (g_win.window && IsWindow(g_win.window)) DestroyWindow(g_win.window);
    forget_window();
    g_win = EditorState{};
    g_caret = TEXTCARET{};
    g_edit = LINEEDITBUF{};
    g_block = TEXTBLOCK{};
    g_style = 0;
    g_in_edit = false;
    g_dirty = false;
}

HWND editor_window() {
    return g_win.window;
}
RECT& editor_place() {
    return g_win.last_size;
}
bool& editor_ruler_was_shown() {
    return g_win.ruler_was_shown;
}
uint16_t editor_mode() {
    // Reports 0 (program mode) whenever no window is open.
    return g_win.window ? edit_view()->text_mode : 0;
}
bool editor_has_block() {
    return g_block.buffer != nullptr;
}
void editor_forget_block() {
    // Repaints only when TXCLEARSELECTION reports that a block was cleared and a window exists.
    if (TXCLEARSELECTION() && g_win.window) InvalidateRect(g_win.window, nullptr, FALSE);
}

void forget_program(PROGRAMRECORD* program) {
    EDITVIEW* view = edit_view();
    // Only acts when that program is the buffer being shown.
    if (!program || view->buffer != &program->lines) return;
    if (g_block.buffer == view->buffer) TXCLEARSELECTION();
    // The edit record no longer matches a shown line, so it is neither drawn nor kept as the
    // current line.
    g_in_edit = false;
    view->buffer = nullptr;
    view->current_line = view->top_line = nullptr;
    if (g_win.window) InvalidateRect(g_win.window, nullptr, TRUE);
}

void show_in_editor(PROGRAMRECORD* program, bool open) {
    if (!program) return;
    // The program becomes current even when nothing is shown. The view opens only if the window
    // exists or open asks for it, at the program's saved place because no line is given.
    switch_program(GP_GIVEN, program, 0);
    if (!g_win.window && !open) return;
    uint16_t column = 0;
    uint32_t line = 0;
    TXOPENBUFFER(nullptr, 0, &column, &line);
}

}  // namespace qx::editors

using namespace qx::editors;

extern "C" {

void SAVEPROGEDITPOS(PROGRAMRECORD* program) {
    EDITVIEW* view = edit_view();
    // Saves only while program view shows this very program, so a text view never overwrites a
    // program's place.
    if (!program || view->text_mode || !view->buffer || view->buffer != &program->lines) return;
    // The current line is kept, or the first line when there is none, together with the scroll and
    // caret position that TXOPENBUFFER restores.
    program->top_line =
        view->current_line ? view->current_line : reinterpret_cast<PROGRAMLINE*>(program->lines.first);
    program->scroll_line = view->top_number;
    program->scroll_column = view->first_column;
    program->caret_line = view->caret_row;
    program->caret_column = view->caret_column;
}

void TXTITLE(char* out, const NAMEDFILELOCK* file, uint16_t text) {
    char app[128] = {};
    g_windows.app_title(app);
    std::string title = app;
    // A name is appended only while the application title is at most 60 characters. A longer title
    // stands alone.
    if (title.size() <= 60) {
        title += " - ";
        const char* path = file ? file->path : "";
        if (!path[0]) {
            // A buffer without a path gets string 20533 instead of a name.
            title += qx::load_oem_string(20533);
        } else if (text && file->flags & NFL_NOLOCKWANTED) {
            // A text buffer of a field value (NFL_NOLOCKWANTED) shows its whole path.
            title += path;
        } else {
            const char* base = path;
            for (const char* p = path; *p; ++p)
                if (*p == '\\' || *p == ':' || *p == '/') base = p + 1;
            std::string name = base;
            if (!text) {
                // A program's extension is replaced by .QXP. Example: C:\WORK\SALES.BAS gives
                // SALES.QXP; SALES gives SALES.QXP.
                const size_t dot = name.rfind('.');
                if (dot != std::string::npos) name.erase(dot);
                name += ".QXP";
            }
            title += name;
        }
    }
    // Truncated to 127 so the text and its NUL fit the 128-byte buffers callers pass.
    if (title.size() > 127) title.resize(127);
    std::memcpy(out, title.c_str(), title.size() + 1);
}

uint16_t TXSHOWWINDOW(const char* title) {
    // An existing window is raised and activated and gets the menu of the current mode and the new
    // title; its place and scrolling stay.
    if (g_win.window && IsWindow(g_win.window)) {
        SetWindowPos(g_win.window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetActiveWindow(g_win.window);
        g_menus.show_editor_menu(edit_view()->text_mode);
        set_title(title);
        return 0;
    }
    if (!register_class()) return qx::msg::kProblemOpeningWindow;
    std::string ansi(title);
    OemToAnsiBuff(ansi.data(), ansi.data(), ansi.size());
    const RECT& r = g_win.last_size;
    // A new window opens at last_size, owned by the main window, with both scroll bars.
    HWND w = CreateWindow(kEditorClass, ansi.c_str(), WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL, r.left,
                          r.top, r.right - r.left, r.bottom - r.top, HWNDFRAME, nullptr, 0, nullptr);
    if (!w) return qx::msg::kProblemOpeningWindow;
    g_win.window = w;
    g_caret = TEXTCARET{};
    g_caret.window = w;
    g_windows.editor_window_changed(w);
    EDITVIEW* view = edit_view();
    // A new window starts scrolled to the top left, with no block drawn yet.
    view->top_number = 0;
    view->first_column = 0;
    g_block.drawn[0] = g_block.drawn[1] = g_block.drawn[2] = g_block.drawn[3] = -1;
    measure_area();
    ShowWindow(w, SW_SHOWNORMAL);
    UpdateWindow(w);
    g_menus.show_editor_menu(view->text_mode);
    return 0;
}

void TXCLOSEEDITOR(void) {
    // WM_CLOSE only posts kCloseLater. Removing that posted message and sending it directly
    // destroys the window before this returns, and keeps it from arriving a second time.
    if (g_win.window) SendMessage(g_win.window, WM_CLOSE, 0, 0);
    // The window goes when its close message is handled.
    MSG m;
    if (g_win.window && PeekMessage(&m, g_win.window, kCloseLater, kCloseLater, PM_REMOVE))
        SendMessage(g_win.window, kCloseLater, 0, 0);
}

uint32_t TXOPENBUFFER(PROGRAMLINE* line, uint16_t text, uint16_t* caret_column, uint32_t* caret_line) {
    EDITVIEW* view = edit_view();
    char title[128];
    // Whatever was in the edit record is dropped before another buffer is shown. Callers must
    // store it first.
    g_in_edit = false;
    // The place in the program shown so far is kept for its return.
    if (!view->text_mode && current_program()) SAVEPROGEDITPOS(current_program());
    if (text) {
        TEXTBUFFER* tb = text_buffer();
        TXTITLE(title, &tb->file, 1);
        view->buffer = &tb->lines;
        view->text_mode = 1;
        // The text view starts with the buffer's first ruler as the current one.
        view->current_ruler = reinterpret_cast<TEXTRULER*>(tb->rulers.first);
    } else {
        PROGRAMRECORD* program = current_program();
        if (!program) return 0;
        // A protected program is never opened. Its opening remark is listed, and a program view
        // still open is closed.
        if (program->flags & PRG_PROTECTED) {
            list_protected(program);
            if (shows_program()) TXCLOSEEDITOR();
            return 0;
        }
        TXTITLE(title, &program->file, 0);
        // Coming from a text view with the ruler showing, the ruler bar is hidden for the program.
        // The flag brings it back when text is opened again.
        if (g_win.window && view->text_mode && view->ruler_rows) {
            g_windows.show_ruler_bar(0);
            g_win.ruler_hidden_for_program = true;
        }
        view->buffer = &program->lines;
        view->text_mode = 0;
        view->current_ruler = &g_program_ruler;
        PRGMEASURELINES(program, nullptr);
    }
    // A buffer must end in an empty line; failing to add one raises an out-of-memory error.
    if (ensure_last_empty_line(view->buffer)) raise_error(qx::msg::kInsufficientMemory);
    if (uint16_t e = TXSHOWWINDOW(title)) raise_error(e);
    measure_area();
    // A given line or a text buffer starts at the top. For text the caret starts at the ruler's
    // left margin.
    if (line || text) {
        view->top_number = 0;
        view->first_column = 0;
        view->caret_row = 0;
        view->caret_column = text ? view->current_ruler->left : 0;
        if (text && g_win.ruler_hidden_for_program) {
            g_win.ruler_hidden_for_program = false;
            g_windows.show_ruler_bar(1);
            measure_area();
        }
    } else {
        // Otherwise the program's place saved by SAVEPROGEDITPOS is restored.
        PROGRAMRECORD* program = current_program();
        view->top_number = program->scroll_line;
        view->first_column = program->scroll_column;
        view->caret_row = program->caret_line;
        view->caret_column = program->caret_column;
    }
    if (line) {
        uint32_t n = 0;
        // n is the line's index. For a line not in the buffer it becomes the line count.
        for (PROGRAMLINE* l = first_line(view->buffer); l && l != line; l = next_line(l)) ++n;
        if (n < view->rows) {
            view->caret_row = n;
        } else {
            // A line beyond the first page is scrolled onto the last row. Example: rows 24, n 30:
            // top 7, caret row 23, and 7 + 23 = 30.
            view->top_number = n - (view->rows - 1u);
            view->caret_row = view->rows - 1u;
        }
    }
    g_menus.show_editor_menu(view->text_mode);
    TXREFRESH();
    if (caret_column) *caret_column = view->caret_column;
    // The caret's line number in the buffer is the top line's number plus the caret row.
    const uint32_t at = view->top_number + view->caret_row;
    if (caret_line) *caret_line = at;
    return at;
}

void TXUPDATEWINDOW(LISTHEAD* list, NAMEDFILELOCK* file, uint16_t scroll) {
    EDITVIEW* view = edit_view();
    // Only a window showing exactly this list is touched.
    if (!g_win.window || view->buffer != list) return;
    // An empty list has nothing to show, so the window closes.
    if (!first_line(list)) {
        TXCLOSEEDITOR();
        return;
    }
    char title[128];
    TXTITLE(title, file, view->text_mode);
    set_title(title);
    if (scroll) {
        view->top_number = 0;
        view->first_column = 0;
        view->caret_row = 0;
        view->caret_column = view->text_mode && view->current_ruler ? view->current_ruler->left : 0;
    }
    // The edit record is dropped, because the list may have changed under it.
    g_in_edit = false;
    TXREFRESH();
}

void TXBEGINCHANGE(void) {
    EDITVIEW* view = edit_view();
    if (view->text_mode) {
        TEXTBUFFER* tb = text_buffer();
        // A field value's own begin-edit comes with the forms' data entry.
        if (tb->file.flags & NFL_NOLOCKWANTED) return;
        // The file is locked quietly; any failure raises with the file's path.
        if (uint16_t e = LOCKNAMEDFILE(&tb->file, NFO_QUIET)) raise_error_text(tb->file.path, e);
        return;
    }
    PROGRAMRECORD* program = current_program();
    // Only the current program, and only when it is the buffer shown, is guarded.
    if (!program || view->buffer != &program->lines) return;
    if (program->lines.key_index) {
        // The sorted key index is freed before the lines change.
        SORTARRFREE(program->lines.key_index);
        program->lines.key_index = nullptr;
    }
    auto refuse = [] {
        show_message_box(qx::msg::kCantLockFile, 20043, MB_ICONHAND | MB_OK);
        raise_error(ERR_SILENT);
    };
    // A lock refusal shows its own message box and then raises the silent error, so no second
    // message follows.
    const uint16_t e = LOCKNAMEDFILE(&program->file, NFO_QUIET);
    if (e == qx::msg::kCantLockFile) refuse();
    if (e) raise_error_text(program->file.path, e);
    program->file_flags &= static_cast<uint8_t>(~PRGF_SECONDKIND);
    if (!program->file.path[0]) return;
    // A named program is also refused while another open program with the same path (compared
    // ignoring case) has unsaved changes. This program's changed flag is cleared first.
    for (LISTNODE* n = open_programs()->first; n; n = n->next) {
        auto* other = reinterpret_cast<PROGRAMRECORD*>(n);
        if (other == program || !(other->file.flags & NFL_CHANGED)) continue;
        if (strcasecmp(other->file.path, program->file.path) != 0) continue;
        program->file.flags &= static_cast<uint8_t>(~NFL_CHANGED);
        refuse();
    }
}

void TXRENDERLINE(const char* text, LINEEDITBUF* record, uint16_t flags, uint16_t left) {
    uint16_t n = 0;
    if (edit_view()->text_mode) {
        // The first character's style comes from the line's flags.
        uint8_t style = uint8_t(flags & TLF_STYLES);
        // Columns before the ruler's left margin are filled with plain blanks.
        for (; n < left && n < LINEEDIT_COLUMNS; ++n) {
            record->text[n] = ' ';
            record->attrs[n] = EA_PLAIN;
        }
        for (const char* p = text; *p && n < LINEEDIT_COLUMNS; ++p) {
            const auto c = static_cast<uint8_t>(*p);
            // Bytes 1 to 3 toggle one style bit each (TLF_UNDERLINE shifted by code − 1) and take
            // no column. Example: "a\1b\1c" underlines only b.
            if (c >= 1 && c <= 3) {
                style ^= uint8_t(TLF_UNDERLINE << (c - 1));
                continue;
            }
            record->text[n] = *p;
            record->attrs[n++] = uint8_t(style | EA_PLAIN);
        }
    } else if (flags & RENDER_PLAIN) {
        const std::string plain = qx::uncrunch_line(text);
        for (; n < plain.size() && n < LINEEDIT_COLUMNS; ++n) {
            record->text[n] = plain[n];
            record->attrs[n] = EA_PLAIN;
        }
    } else {
        // Static buffers keep the large uncrunch output off the stack. They are overwritten on
        // each call.
        static char out[4096];
        static uint8_t classes[4096];
        uint16_t length = sizeof out;
        // Classes are prefilled with EA_CODE, so any position the uncruncher leaves unclassified
        // draws as code.
        std::memset(classes, EA_CODE, sizeof classes);
        // A nonzero result from EXUNCRUNBUFF takes the length from the NUL-terminated output
        // instead.
        if (EXUNCRUNBUFF(text, out, classes, &length) != 0) length = uint16_t(std::strlen(out));
        for (; n < length && n < LINEEDIT_COLUMNS; ++n) {
            record->text[n] = out[n];
            // Only class bytes with 0x80 set are program colours; any other value draws as
            // EA_CODE.
            record->attrs[n] = (classes[n] & 0x80) ? classes[n] : uint8_t(EA_CODE);
        }
    }
    // n never exceeds LINEEDIT_COLUMNS, and both arrays have one extra slot, so the terminators
    // always fit.
    record->text[n] = 0;
    record->attrs[n] = 0;
    record->length = n;
}

void TXSYNCTOPLINE(void) {
    EDITVIEW* view = edit_view();
    if (!view->buffer) return;
    count_lines();
    if (view->line_count == 0) return;
    // The last page stays full.
    const uint32_t last_top = view->line_count > view->rows ? view->line_count - view->rows : 0;
    if (view->top_number > last_top) view->top_number = last_top;
    view->top_line = line_at(view->top_number);
    view->top_ruler = view_ruler_of(view->top_line);
    // The caret row stays inside the window and on an existing line.
    if (view->rows && view->caret_row >= view->rows) view->caret_row = view->rows - 1u;
    if (view->top_number + view->caret_row >= view->line_count)
        view->caret_row = view->line_count - 1 - view->top_number;
    PROGRAMLINE* current = line_at(view->top_number + view->caret_row);
    // Moving to another line ends the edit through the record.
    if (current != view->current_line) g_in_edit = false;
    view->current_line = current;
    view->current_ruler = view_ruler_of(current);
}

void PRGEDREDRAW(uint16_t skip) {
    EDITVIEW* view = edit_view();
    if (!g_win.window || !view->buffer) return;
    measure_area();
    // Syncing first makes top_line, top_ruler and current_line match the clamped scroll position
    // before any row is drawn.
    TXSYNCTOPLINE();
    g_windows.update_editor_scroll();
    PROGRAMLINE* line = view->top_line;
    TEXTRULER* ruler = view->top_ruler;
    for (int row = 0; row < view->rows; ++row) {
        // Rows before skip are not drawn, but the walk still passes through them, so line and
        // ruler stay in step with the rows.
        if (row >= skip) {
            if (!line) {
                draw_row(row, nullptr);
            } else if (line == view->current_line && g_in_edit) {
                // The line being edited is drawn from the edit record, so changes not yet stored
                // show.
                draw_row(row, &g_edit);
            } else {
                // Other lines are rendered into the scratch record with their own style flags and
                // their ruler's left margin (0 in program view).
                TXRENDERLINE(line->text, &g_scratch, view->text_mode ? line->editor_byte : 0,
                             view->text_mode && ruler ? ruler->left : 0);
                draw_row(row, &g_scratch);
            }
        }
        if (line) {
            line = next_line(line);
            // A line flagged TLF_NEWRULER starts the next ruler of the list.
            if (line && view->text_mode && (line->editor_byte & TLF_NEWRULER) && ruler && ruler->link.next)
                ruler = reinterpret_cast<TEXTRULER*>(ruler->link.next);
        }
    }
    // The part row below the last whole one.
    HDC dc = g_caret.dc ? g_caret.dc : GetDC(g_win.window);
    if (dc) {
        RECT client{};
        GetClientRect(g_win.window, &client);
        RECT rest{0, g_caret.top_limit, client.right, client.bottom};
        // The strip is the left margin beside the rows, as wide as x_origin. Both areas are filled
        // with the window colour.
        RECT strip{0, g_caret.y_origin, g_caret.x_origin, g_caret.top_limit};
        HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
        if (rest.top < rest.bottom) FillRect(dc, &rest, brush);
        FillRect(dc, &strip, brush);
        DeleteObject(brush);
        if (!g_caret.dc) ReleaseDC(g_win.window, dc);
    }
    g_windows.draw_ruler();
}

LRESULT TXWNDPROC(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
        case WM_CREATE:
            adjust_system_menu(window);
            // Both scroll bars work on a fixed range of 0 to 1000.
            SetScrollRange(window, SB_HORZ, 0, 1000, FALSE);
            SetScrollRange(window, SB_VERT, 0, 1000, FALSE);
            return 0;
        case WM_PAINT:
            // WM_PAINT for any window other than the current one goes to DefWindowProc.
            if (window != g_win.window) break;
            paint();
            return 0;
        case WM_SIZE:
            if (window == g_win.window) on_size();
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lp);
            // The window cannot be made smaller than 20 columns plus the 2-pixel margin, or 15
            // rows plus the ruler area.
            info->ptMinTrackSize.x = 20 * char_width() + 2;
            info->ptMinTrackSize.y = 15 * line_height() + g_caret.y_origin;
            return 0;
        }
        case WM_SETFOCUS:
            if (window == g_win.window)
                SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            // A caret that was up is put up again: the flag is cleared first, then show_caret is
            // called.
            if (g_caret.shown) {
                g_caret.shown = 0;
                g_windows.show_caret(&g_caret);
            }
            return 0;
        case WM_KILLFOCUS:
            if (g_caret.shown) g_windows.hide_caret(&g_caret);
            return 0;
        case WM_CLOSE:
            // The ruler state is remembered for the next opening before the ruler bar is hidden.
            g_win.ruler_was_shown = edit_view()->ruler_rows != 0;
            g_windows.show_ruler_bar(0);
            if (HWNDFRAME) SetActiveWindow(HWNDFRAME);
            // Destruction is deferred to kCloseLater, after this message returns.
            PostMessage(window, kCloseLater, 0, 0);
            return 0;
        case kCloseLater:
            if (window == g_win.window) {
                // The window's place is kept so it reopens there.
                GetWindowRect(window, &g_win.last_size);
                if (g_caret.shown) g_windows.hide_caret(&g_caret);
                g_in_edit = false;
                forget_window();
                DestroyWindow(window);
            }
            return 0;
        case WM_ACTIVATE:
            // The main window translates the shown editor's shortcuts.
            if (LOWORD(wp) != WA_INACTIVE && window == g_win.window && HWNDFRAME)
                SendMessage(HWNDFRAME, 1135,
                            reinterpret_cast<WPARAM>(g_menus.editor_accelerators(edit_view()->text_mode)), 0);
            break;
        case WM_NCLBUTTONDOWN:
            if (window != g_win.window) break;
            if (help_mode()) {
                // Menu bar clicks pass through in help mode. Caption clicks give a help context
                // chosen by mode; any other area gives context 3.
                if (int(wp) == HTMENU) break;
                help_on(int(wp) == HTCAPTION ? (edit_view()->text_mode ? 711 : 721) : 3);
                return 0;
            }
            // The maximise box toggles full size and the minimise box returns to the default size;
            // neither maximises nor minimises.
            if (int(wp) == HTMAXBUTTON) {
                full_size_toggle(window);
                return 0;
            }
            if (int(wp) == HTMINBUTTON) {
                default_size(window);
                return 0;
            }
            break;
        case WM_NCLBUTTONDBLCLK:
            if (window == g_win.window && int(wp) == HTCAPTION && !help_mode()) {
                full_size_toggle(window);
                return 0;
            }
            break;
        case WM_SYSCOMMAND:
            // Both size items post the matching box click, so they run the same code as a click on
            // the box.
            if (wp == kDefaultSize) {
                PostMessage(window, WM_NCLBUTTONDOWN, HTMINBUTTON, 0);
                return 0;
            }
            if (wp == kFullSize) {
                PostMessage(window, WM_NCLBUTTONDOWN, HTMAXBUTTON, 0);
                return 0;
            }
            // Opening the menu by key or mouse is refused with a beep while commands are not
            // accepted.
            if (((wp & 0xFFF0) == SC_KEYMENU || (wp & 0xFFF0) == SC_MOUSEMENU) && !accepting_commands()) {
                MessageBeep(0);
                return 0;
            }
            break;
        case WM_SETCURSOR:
            if (help_mode()) {
                SetCursor(LoadCursor(0, IDC_UPARROW));
                return 1;
            }
            break;
        case WM_MENUSELECT:
            // The status bar shows the item's help text; its context is kept.
            if (HWNDFRAME) SendMessage(HWNDFRAME, WM_MENUSELECT, wp, lp);
            return 0;
        case WM_VSCROLL:
        case WM_HSCROLL:
            TXSCROLLBAR(window, message == WM_VSCROLL ? 1 : 0, LOWORD(wp), int16_t(HIWORD(wp)));
            return 0;
        case WM_CHAR:
            if (window == g_win.window) {
                // Typed characters are converted from ANSI to OEM before they reach the command
                // loop.
                TXEDITKEY(uint16_t(ansi_to_oem(uint8_t(wp))));
                return 0;
            }
            break;
        case WM_KEYDOWN:
            if (window == g_win.window) {
                // Only keys that command_of_key maps to a positive code are handled. The message
                // is consumed either way.
                const int16_t code = g_windows.command_of_key(uint16_t(wp));
                if (code > 0) {
                    // Ctrl+Z is a command: it types no control character too.
                    MSG typed;
                    // Ctrl+Z also queues a WM_CHAR of 26. That character is removed so it is not
                    // typed as well.
                    if (wp == 'Z' && PeekMessage(&typed, window, WM_CHAR, WM_CHAR, PM_NOREMOVE) &&
                        typed.wParam == 26)
                        PeekMessage(&typed, window, WM_CHAR, WM_CHAR, PM_REMOVE);
                    TXEDITKEY(uint16_t(code));
                }
                return 0;
            }
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (window == g_win.window && help_mode()) {
                help_on(edit_view()->text_mode ? 710 : 720);
                return 0;
            }
            // The click is kept as a message for the loop, which is entered with code 26.
            if (window == g_win.window) {
                MSG m{};
                m.hwnd = window;
                m.message = message;
                m.wParam = wp;
                m.lParam = lp;
                SetFocus(window);
                editor_click(m);
                TXEDITKEY(26);
                return 0;
            }
            break;
        case WM_COMMAND:
            // Ids at or below cmd::kBase are ignored. Others go to the main window with this
            // window as lParam, or beep while commands are not accepted.
            if (LOWORD(wp) <= qx::cmd::kBase) return 0;
            // The main window's road: help mode, the status bar, then the
            // command is posted where the loop or the idle loop takes it.
            if (accepting_commands() && HWNDFRAME)
                SendMessage(HWNDFRAME, WM_COMMAND, LOWORD(wp), reinterpret_cast<LPARAM>(window));
            else
                MessageBeep(0);
            return 0;
        case WM_INITMENUPOPUP:
            // Menu items are enabled as each popup opens.
            if (window == g_win.window) enable_editor_menu(reinterpret_cast<HMENU>(wp));
            return 0;
        default:
            break;
    }
    return DefWindowProc(window, message, wp, lp);
}

}  // extern "C"
