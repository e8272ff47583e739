// A text file edited in the editor window placed over a form's object: the
// user's own text buffer and the editor's view are kept aside meanwhile, the
// window waits until it is closed, and a changed text is written to its file
// (or under a name asked for when it has none).
#include <algorithm>
#include <cstring>
#include <string>

#include "editors/editors.h"
#include "editors/namedfile.h"
#include "editors/text/editor.h"
#include "editors/text/textfile.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qxplat/user.h"

using namespace qxplat;
using namespace qx::host;

namespace qx::editors {

namespace {

// "Save Text File As"
constexpr uint16_t kSaveTextAs = 20107;

bool inside_editor(HWND window) {
    const HWND editor = editor_window();
    for (HWND w = window; w; w = GetParent(w))
        if (w == editor) return true;
    return false;
}

bool is_input(UINT message) {
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && message != WM_MOUSEMOVE) ||
           message == WM_NCLBUTTONDOWN || message == WM_NCLBUTTONDBLCLK || message == WM_NCRBUTTONDOWN;
}

bool is_press(UINT message) {
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
           message == WM_NCLBUTTONDOWN || message == WM_NCRBUTTONDOWN;
}

// Messages go on as the main loop passes them, until the window is closed;
// keys and clicks meant for other windows are refused meanwhile. When nothing
// can arrive any more, the window is left as by Exit.
void wait_until_closed() {
    const HWND window = editor_window();
    while (window && editor_window() == window) {
        MSG m;
        if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (is_input(m.message) && !inside_editor(m.hwnd)) {
                if (is_press(m.message)) MessageBeep(0);
                continue;
            }
            if (!g_windows.pre_translate(&m)) continue;
            g_windows.dispatch_in_main_loop(&m);
            continue;
        }
        if (g_windows.type_input_line && g_windows.type_input_line()) continue;
        if (!WaitMessage()) exit_editor_window();
    }
}

// The window's rectangle on the screen for a client area.
RECT window_for(const RECT& area, bool at_least) {
    int width = area.right - area.left, height = area.bottom - area.top;
    if (at_least) {
        int16_t cw = 8, lh = 16;
        g_windows.text_cell(&cw, &lh);
        width = std::max(width, 20 * cw + GetSystemMetrics(SM_CXVSCROLL));
        height = std::max(height, 15 * lh + GetSystemMetrics(SM_CYHSCROLL));
    }
    width += 2 * GetSystemMetrics(SM_CXFRAME);
    height += 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU);
    return RECT{area.left, area.top, area.left + width, area.top + height};
}

// A changed text is written to its file; an untitled one, or one whose file
// cannot be written, under a name asked for. False when nothing was written.
bool save_changed_text() {
    TEXTBUFFER* tb = text_buffer();
    if (!(tb->file.flags & NFL_CHANGED)) return false;
    std::string target = tb->file.path;
    for (;;) {
        if (target.empty() && !ask_text_file_name(kSaveTextAs, &target)) return false;
        const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { save_text_named(target); });
        if (!e) return true;
        if (!(e & ERR_SILENT)) report_error(REPORT_SHOW, e);
        target.clear();
    }
}

// The editor as the user left it, and its return.
struct KeptEditor {
    bool open = false;
    uint16_t text_mode = 0;
    bool ruler = false;
    RECT place{};
    bool ruler_was_shown = false;
    uint8_t style = 0;
    KeptTextBuffer buffer;

    void keep() {
        EDITVIEW* view = edit_view();
        open = editor_window() != nullptr;
        text_mode = view->text_mode;
        ruler = open && view->ruler_rows != 0;
        if (open && !text_mode && current_program()) SAVEPROGEDITPOS(current_program());
        TXCLEARSELECTION();
        if (open) TXCLOSEEDITOR();
        place = editor_place();
        ruler_was_shown = editor_ruler_was_shown();
        style = current_style();
        forget_undelete_list();
        keep_text_buffer(&buffer);
        current_style() = 0;
    }

    void restore() {
        if (editor_window()) {
            const HWND w = editor_window();
            TXCLOSEEDITOR();
            if (editor_window() == w) reset_editor();
        }
        TXCLEARSELECTION();
        forget_undelete_list();
        restore_text_buffer(&buffer);
        editor_place() = place;
        editor_ruler_was_shown() = ruler_was_shown;
        current_style() = style;
        EDITVIEW* view = edit_view();
        view->ruler_rows = 0;
        if (!open) return;
        const EDITVIEW before = *view;
        const uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
            uint16_t column = 0;
            uint32_t line = 0;
            TXOPENBUFFER(nullptr, text_mode, &column, &line);
            if (!text_mode || !editor_window()) return;
            if (ruler) g_windows.show_ruler_bar(1);
            view->top_number = before.top_number;
            view->top_line = before.top_line;
            view->top_ruler = before.top_ruler;
            view->first_column = before.first_column;
            view->caret_row = before.caret_row;
            view->caret_column = before.caret_column;
            view->current_line = before.current_line;
            view->current_ruler = before.current_ruler;
            TXREFRESH();
        });
        if (e && !(e & ERR_SILENT)) report_error(REPORT_SHOW, e);
    }
};

}  // namespace

TextWindowEdit edit_text_file_at(const char* name, const RECT& area, bool at_least) {
    if (command_loop_running()) raise_error(qx::msg::kProblemOpeningWindow);
    KeptEditor kept;
    kept.keep();
    TextWindowEdit result;
    try {
        editor_place() = window_for(area, at_least);
        TXOPENTEXTFILE(name);
        // The window takes the keys from the start.
        uint16_t column = 0;
        uint32_t line = 0;
        TXOPENBUFFER(nullptr, 1, &column, &line);
        if (HWND w = editor_window()) {
            SetActiveWindow(w);
            SetFocus(w);
        }
        TXEDIT(nullptr, 1);
        wait_until_closed();
        result.saved = save_changed_text();
        result.name = text_buffer()->file.path;
    } catch (...) {
        kept.restore();
        throw;
    }
    kept.restore();
    return result;
}

}  // namespace qx::editors
