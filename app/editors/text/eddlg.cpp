// The editors' smaller dialogs: Margin Setup, Program Editor Options, Print
// Options with the printing it starts, Paste Command and Paste Function,
// and the plain dialog of DEBUG DIALOG.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "editors/text/dialogs.h"
#include "editors/text/editor.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/cruncher.h"
#include "qx/dlgctl.h"
#include "qx/dmllist.h"
#include "qx/msgnum.h"
#include "qxplat/charset.h"
#include "qxplat/controls.h"
#include "qxplat/gdi.h"

using namespace qxplat;
using namespace qx::host;

namespace qx::editors {

namespace {

// Stores the help number as a dialog property and centres the dialog over the editor window, or
// over the frame when there is none.
void enter(HWND dialog, uint16_t help) {
    SetProp(dialog, QX_PROP_DIALOG, reinterpret_cast<HANDLE>(uintptr_t(help)));
    DLGPOSITION(dialog, editor_window() ? editor_window() : HWNDFRAME, 0, 0, 0);
}

// Button 4 posts an F1 key to the main window to open help. Cancel ends the dialog with 0. True
// tells the caller that the command was handled.
bool help_or_leave(HWND dialog, int id) {
    if (id == 4) {
        PostMessage(QXGETMAINWIN(dialog), WM_KEYDOWN, VK_F1, 0);
        return true;
    }
    if (id == IDCANCEL) {
        EndDialog(dialog, 0);
        return true;
    }
    return false;
}

// A whole number of an edit box; false when it holds none.
bool box_number(HWND dialog, int id, long* out) {
    // " 12 " gives 12 and true. "12a", blanks only, and an empty box give false. Text beyond 15
    // characters is cut by the 16-byte buffer.
    char text[16] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    const char* p = text;
    while (*p == ' ') ++p;
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p) return false;
    while (*end == ' ') ++end;
    if (*end) return false;
    *out = v;
    return true;
}

// ---- Margin Setup ----

constexpr int kMarginBoxes[3][2] = {{103, 105}, {108, 110}, {113, 115}};

// Margins are held from 0 but shown from 1, so a stored 9 appears as 10.
void show_pair(HWND dialog, int pair, int left, int right) {
    SetDlgItemInt(dialog, kMarginBoxes[pair][0], UINT(left + 1), FALSE);
    SetDlgItemInt(dialog, kMarginBoxes[pair][1], UINT(right + 1), FALSE);
}

// The paragraph's first line of a text line.
PROGRAMLINE* paragraph_of(PROGRAMLINE* line) {
    // Steps back while the line before carries no hard end. The first line, or a line whose
    // predecessor ends hard, starts the paragraph.
    LISTHEAD* list = &text_buffer()->lines;
    for (;;) {
        PROGRAMLINE* before = previous_line(list, line);
        if (!before || (before->editor_byte & TLF_HARDEND)) return line;
        line = before;
    }
}

// New current margins from the current line's paragraph on.
void set_current_margins(uint16_t left, uint16_t right) {
    // A line still being edited is stored first, so the rewrap works on its current text.
    EDITVIEW* view = edit_view();
    TEXTBUFFER* tb = text_buffer();
    if (line_in_edit() && line_dirty()) {
        view->caret_column = editor_caret()->column;
        TXSTORELINE(0);
    }
    line_in_edit() = false;
    TXBEGINCHANGE();
    PROGRAMLINE* line = view->current_line ? paragraph_of(view->current_line) : first_line(&tb->lines);
    TEXTRULER* ruler = ruler_of(line);
    // A paragraph other than the first that still shares an earlier ruler gets its own copy, added
    // after that ruler and flagged on the line. The first line always changes the first ruler in
    // place. A failed add raises an out-of-memory error.
    if (line != first_line(&tb->lines) && !(line->editor_byte & TLF_NEWRULER)) {
        LISTNODE* node = nullptr;
        if (LISTADDNODE(&tb->rulers, nullptr, &ruler->link, &node) || !node) raise_error(qx::msg::kInsufficientMemory);
        ruler = reinterpret_cast<TEXTRULER*>(node);
        line->editor_byte |= TLF_NEWRULER;
    }
    ruler->left = left;
    ruler->right = right;
    // Rewraps from the paragraph's first line to the new width. The caret is then pulled right of
    // the new left margin.
    TXWRAP(&tb->lines, line, ruler_width(ruler), 2);
    tb->file.flags |= NFL_CHANGED;
    count_lines();
    if (view->caret_column < left) view->caret_column = left;
    TXSYNCTOPLINE();
    g_windows.draw_ruler();
    TXREFRESH();
}

// ---- Program Editor Options ----

constexpr COLORREF kColours[15] = {
    RGB(0, 0, 0),       RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(0, 0, 255),     RGB(0, 255, 255),
    RGB(255, 255, 0),   RGB(255, 0, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 0, 0),
    RGB(0, 128, 0),     RGB(0, 0, 128),   RGB(0, 128, 128), RGB(128, 128, 0),   RGB(128, 0, 128),
};
// Combo boxes for the four program colours. Each selection is an index into kColours, held in
// PROGRAMCOLORS.
constexpr int kColourBoxes[4] = {101, 102, 103, 104};
constexpr int kTabBox = 100;

// Only selections 0 to 14 are stored. A combo with no selection returns a negative value and
// leaves its colour unchanged.
void read_colours(HWND dialog) {
    for (int i = 0; i < 4; ++i) {
        const LRESULT at = SendDlgItemMessage(dialog, kColourBoxes[i], CB_GETCURSEL, 0, 0);
        if (at >= 0 && at < 15) PROGRAMCOLORS[i] = uint8_t(at);
    }
}

// Repaints only when the program editor, not the text editor, is showing.
void repaint_editor() {
    if (editor_window() && !edit_view()->text_mode) PRGEDREDRAW(0);
}

// itemID is -1 for an empty combo. Items were added in order 0 to 14, so the ID is also the colour
// index. The sample is inset 2 pixels on a white ground, and a selected item gets a two-pixel
// black frame.
void draw_colour_item(const DRAWITEMSTRUCT* d) {
    if (d->itemID == UINT(-1)) return;
    HDC dc = d->hDC;
    RECT r = d->rcItem;
    HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(dc, &r, white);
    DeleteObject(white);
    RECT sample{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    HBRUSH colour = CreateSolidBrush(kColours[d->itemID < 15 ? d->itemID : 0]);
    FillRect(dc, &sample, colour);
    DeleteObject(colour);
    if (d->itemState & ODS_SELECTED) {
        HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
        FrameRect(dc, &r, black);
        RECT inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        FrameRect(dc, &inner, black);
        DeleteObject(black);
    }
}

// ---- Print Options ----

void print_buffer(bool selection) {
    // Only the whole-program listing ends the page here.
    const bool text = edit_view()->text_mode != 0;
    if (text) {
        if (selection)
            TXPRINTSELECTION();
        else
            TXPRINTTEXT();
    } else if (selection) {
        PRGLISTSELECTION();
    } else {
        PRGLISTPROGRAM(current_program());
        g_output.end_page();
    }
}

// ---- Paste Command and Paste Function ----

struct PasteRequest {
    // Also 0 for Paste Field, which reads only out.
    uint16_t kind;  // 1 commands, 2 functions
    char* out;
};
// The request of the Paste dialog running (dialog parameters are 32 bits wide).
PasteRequest g_paste{};

// Commands and functions share this procedure and differ only in list ID and help number. The
// request comes from g_paste, not from lp.
BOOL paste_proc(HWND dialog, UINT message, WPARAM wp, LPARAM lp, int list_id, uint16_t help) {
    switch (message) {
        case WM_INITDIALOG: {
            (void)lp;
            enter(dialog, help);
            const PasteRequest* r = &g_paste;
            HWND list = GetDlgItem(dialog, list_id);
            GETDMLLIST(list, r->kind);
            SendMessage(list, LB_SETCURSEL, 0, 0);
            SetFocus(list);
            // Returns 0 because focus was already set to the list.
            return 0;
        }
        case WM_DESTROY:
            RemoveProp(dialog, QX_PROP_DIALOG);
            return 0;
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            if (help_or_leave(dialog, id)) return 1;
            if (id == IDOK || (id == list_id && HIWORD(wp) == LBN_DBLCLK)) {
                PasteRequest* r = &g_paste;
                HWND list = GetDlgItem(dialog, list_id);
                const LRESULT at = SendMessage(list, LB_GETCURSEL, 0, 0);
                if (at < 0 || !r) return 1;
                char ansi[64] = {};
                // Entries of 64 or more characters are refused, and the dialog stays open.
                if (SendMessage(list, LB_GETTEXTLEN, WPARAM(at), 0) >= LRESULT(sizeof ansi)) return 1;
                SendMessage(list, LB_GETTEXT, WPARAM(at), reinterpret_cast<LPARAM>(ansi));
                std::string name = ansi;
                // A function's entry shows its arguments: the name is typed alone.
                if (size_t cut = name.find(" ("); cut != std::string::npos) name.resize(cut);
                // Converted to OEM in out, followed by a blank, so out needs room for the name
                // plus two bytes.
                AnsiToOem(name.c_str(), r->out);
                std::strcat(r->out, " ");
                EndDialog(dialog, 1);
                return 1;
            }
            return 0;
        }
        default:
            return 0;
    }
}

// ---- Paste Field ----

// The file last chosen in Paste Field, offered first next time.
std::string g_last_paste_file;
// The files of the Paste Field box, in its order.
std::vector<FILEOBJECT*> g_paste_files;

// The files open in all data windows, each name once.
std::vector<FILEOBJECT*> files_of_all_windows() {
    // Names are compared without regard to case. The first window's file wins, and window order is
    // kept.
    std::vector<FILEOBJECT*> out;
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
        auto* c = reinterpret_cast<WINDOWCONTEXT*>(n);
        for (LISTNODE* f = c->open_files.first; f; f = f->next) {
            auto* file = reinterpret_cast<FILEOBJECT*>(f);
            const bool listed = std::any_of(out.begin(), out.end(), [file](const FILEOBJECT* o) {
                return strcasecmp(o->name, file->name) == 0;
            });
            if (!listed) out.push_back(file);
        }
    }
    return out;
}

FILEOBJECT* chosen_paste_file(HWND dialog) {
    // Combo items were added in g_paste_files order, so the index maps straight into it. An
    // out-of-range index or no selection gives null.
    const LRESULT at = SendDlgItemMessage(dialog, 100, CB_GETCURSEL, 0, 0);
    return at >= 0 && size_t(at) < g_paste_files.size() ? g_paste_files[size_t(at)] : nullptr;
}

// The chosen file's fields (deleted ones left out), the first selected.
void fill_paste_fields(HWND dialog) {
    // The list is rebuilt on each call, and empty when no file is chosen.
    HWND list = GetDlgItem(dialog, 101);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    FILEOBJECT* file = chosen_paste_file(dialog);
    for (LISTNODE* n = file ? file->fields.first : nullptr; n; n = n->next) {
        const auto* f = reinterpret_cast<const FIELDREC*>(n);
        if (f->attr & FA_DELETED) continue;
        char ansi[64] = {};
        OemToAnsi(f->name, ansi);
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ansi));
    }
    SendMessage(list, LB_SETCURSEL, 0, 0);
}

// The colours when Program Editor Options opened: Cancel brings them back.
uint8_t g_saved_colours[4] = {};

}  // namespace

}  // namespace qx::editors

using namespace qx::editors;

extern "C" {

BOOL MARGINPROC(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    (void)lp;
    switch (message) {
        case WM_INITDIALOG: {
            // Shows three pairs: the current ruler (falling back to the buffer's first ruler, or 0
            // and 0 if there is none), the defaults, and the external margins.
            enter(dialog, 191);
            const TEXTRULER* current = edit_view()->current_ruler;
            if (!current) current = reinterpret_cast<TEXTRULER*>(text_buffer()->rulers.first);
            show_pair(dialog, 0, current ? current->left : 0, current ? current->right : 0);
            uint16_t l = 0, r = 0;
            default_margins(&l, &r);
            show_pair(dialog, 1, l, r);
            external_margins(&l, &r);
            show_pair(dialog, 2, l, r);
            return 1;
        }
        case WM_DESTROY:
            RemoveProp(dialog, QX_PROP_DIALOG);
            return 0;
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            if (help_or_leave(dialog, id)) return 1;
            if (id != IDOK) return 0;
            long values[3][2] = {};
            for (int pair = 0; pair < 3; ++pair) {
                const bool read = box_number(dialog, kMarginBoxes[pair][0], &values[pair][0]) &&
                                  box_number(dialog, kMarginBoxes[pair][1], &values[pair][1]);
                // The right margin must stand beyond the left: a line needs room.
                if (!read || values[pair][0] < 1 || values[pair][1] <= values[pair][0] || values[pair][1] > 255) {
                    g_windows.show_error_box(nullptr, qx::msg::kInvalidMarginsSelected);
                    SetFocus(GetDlgItem(dialog, kMarginBoxes[pair][0]));
                    return 1;
                }
            }
            // Errors raised while applying the margins are caught here, so the dialog still
            // closes.
            const uint16_t error = catch_errors(TRAP_CALLBACK, [&] {
                const TEXTRULER* current = edit_view()->current_ruler;
                // Converted back to zero-based. The text is rewrapped only when the current
                // margins really change.
                const uint16_t left = uint16_t(values[0][0] - 1), right = uint16_t(values[0][1] - 1);
                if (!current || current->left != left || current->right != right) set_current_margins(left, right);
                int16_t* held = editor_settings().text_margins;
                const int16_t wanted[4] = {int16_t(values[1][0] - 1), int16_t(values[1][1] - 1),
                                           int16_t(values[2][0] - 1), int16_t(values[2][1] - 1)};
                // The default and external margins are saved to the preferences only when they
                // differ from those held.
                if (!std::equal(wanted, wanted + 4, held)) {
                    std::copy(wanted, wanted + 4, held);
                    std::copy(wanted, wanted + 4, PREFS.text_margins);
                    g_windows.write_editor_setting(EDSET_TEXTMARGINS);
                }
            });
            // Silent errors are not reported. The dialog ends with 1 even after an error.
            if (error && !(error & ERR_SILENT)) g_evaluation.report_error(REPORT_SHOW, error);
            EndDialog(dialog, 1);
            return 1;
        }
        default:
            return 0;
    }
}

uint16_t MARGINDIALOG(void) {
    // Outside text mode the dialog does not open, and 0 is returned.
    if (!edit_view()->text_mode) return 0;
    return static_cast<uint16_t>(g_windows.run_dialog_template(16032, MARGINPROC, 0));
}

BOOL PEOPTPROC(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
        case WM_INITDIALOG:
            enter(dialog, 248);
            // The colours on entry are saved so Cancel can restore them after the live preview.
            std::copy(PROGRAMCOLORS, PROGRAMCOLORS + 4, g_saved_colours);
            for (int i = 0; i < 4; ++i) {
                HWND box = GetDlgItem(dialog, kColourBoxes[i]);
                for (int c = 0; c < 15; ++c) SendMessage(box, CB_ADDSTRING, 0, LPARAM(c));
                SendMessage(box, CB_SETCURSEL, WPARAM(PROGRAMCOLORS[i] < 15 ? PROGRAMCOLORS[i] : 0), 0);
            }
            SetDlgItemInt(dialog, kTabBox, PREFS.editor_tab, FALSE);
            return 1;
        case WM_MEASUREITEM: {
            auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
            // Each owner-drawn colour item is 12 pixels high.
            m->itemHeight = 12;
            return 1;
        }
        case WM_DRAWITEM:
            draw_colour_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
            return 1;
        case WM_DESTROY:
            RemoveProp(dialog, QX_PROP_DIALOG);
            return 0;
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            if (id >= 101 && id <= 104) {
                if (HIWORD(wp) == CBN_SELCHANGE) {
                    // Each selection change is applied and repainted at once, as a preview.
                    read_colours(dialog);
                    repaint_editor();
                }
                return 1;
            }
            if (id == 4) return help_or_leave(dialog, id);
            if (id == IDCANCEL) {
                // The saved colours come back.
                std::copy(g_saved_colours, g_saved_colours + 4, PROGRAMCOLORS);
                repaint_editor();
                EndDialog(dialog, 0);
                return 1;
            }
            if (id != IDOK) return 0;
            read_colours(dialog);
            g_windows.write_editor_setting(EDSET_PROGRAMCOLORS);
            long tab = 0;
            // Tab widths outside 1 to 32, or a box that is not a number, are ignored. The colours
            // are saved either way.
            if (box_number(dialog, kTabBox, &tab) && tab >= 1 && tab <= 32) {
                PREFS.editor_tab = uint16_t(tab);
                g_windows.write_editor_setting(EDSET_EDITORTAB);
            }
            repaint_editor();
            EndDialog(dialog, 1);
            return 1;
        }
        default:
            return 0;
    }
}

uint16_t PEOPTDIALOG(void) {
    return static_cast<uint16_t>(g_windows.run_dialog_template(16205, PEOPTPROC, 0));
}

BOOL EDPRTPROC(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    (void)lp;
    switch (message) {
        case WM_INITDIALOG: {
            // Help 188 for the text editor, 180 for the program editor.
            enter(dialog, edit_view()->text_mode ? 188 : 180);
            const TEXTBLOCK* b = text_block();
            // The Selection choice is enabled only when the marked block lies in the buffer shown.
            // Whole is checked by default.
            EnableWindow(GetDlgItem(dialog, 101), b->buffer && b->buffer == edit_view()->buffer);
            CheckRadioButton(dialog, 100, 101, 100);
            CheckDlgButton(dialog, 102, print_options().minimize ? 1 : 0);
            CheckDlgButton(dialog, 103, print_options().double_space ? 1 : 0);
            return 1;
        }
        case WM_DESTROY:
            RemoveProp(dialog, QX_PROP_DIALOG);
            return 0;
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            if (help_or_leave(dialog, id)) return 1;
            if (id == 123) {
                g_output.ask_printer_setup();
                return 1;
            }
            if (id != IDOK) return 0;
            print_options().minimize = IsDlgButtonChecked(dialog, 102) != 0;
            print_options().double_space = IsDlgButtonChecked(dialog, 103) != 0;
            // Ends with 2 for the selection and 1 for the whole buffer.
            EndDialog(dialog, IsDlgButtonChecked(dialog, 101) ? 2 : 1);
            return 1;
        }
        default:
            return 0;
    }
}

uint16_t PRINTDIALOG(void) {
    EDITVIEW* view = edit_view();
    // A line still being edited is stored first, so it is printed as shown.
    if (line_in_edit() && line_dirty()) {
        view->caret_column = editor_caret()->column;
        TXSTORELINE(0);
    }
    line_in_edit() = false;
    const intptr_t choice = g_windows.run_dialog_template(16058, EDPRTPROC, 0);
    // Cancel, or any result other than 1 or 2, prints nothing and returns 0.
    if (choice != 1 && choice != 2) return 0;
    const bool minimized = print_options().minimize && HWNDFRAME;
    if (minimized) ShowWindow(HWNDFRAME, SW_MINIMIZE);
    // Output mode 3 gives double spacing and 1 single spacing.
    const uint16_t error = catch_errors(TRAP_CALLBACK, [&] {
        g_output.printer_output(print_options().double_space ? 3 : 1);
        print_buffer(choice == 2);
    });
    // Printer output is closed in its own trap, even after a printing error. The frame and focus
    // come back before either error is raised, and the printing error comes first.
    const uint16_t closing = catch_errors(TRAP_CALLBACK, [] { g_output.printer_output(0); });
    if (minimized) ShowWindow(HWNDFRAME, SW_RESTORE);
    if (editor_window()) SetFocus(editor_window());
    if (error) raise_error(error);
    if (closing) raise_error(closing);
    return 1;
}

BOOL DEBUGDLGPROC(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    (void)lp;
    switch (message) {
        case WM_INITDIALOG:
            // Centred over the frame, with no help property stored.
            DLGPOSITION(dialog, HWNDFRAME, 0, 0, 0);
            return 1;
        case WM_COMMAND:
            if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
                EndDialog(dialog, LOWORD(wp) == IDOK ? 1 : 0);
                return 1;
            }
            return 0;
        default:
            return 0;
    }
}

BOOL PPCOMMPROC(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    // The command list is control 103, with help 214.
    return paste_proc(dialog, message, wp, lp, 103, 214);
}

BOOL PPFUNCPROC(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    // The function list is control 102, with help 215.
    return paste_proc(dialog, message, wp, lp, 102, 215);
}

BOOL PPASTEPROC(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    (void)lp;
    switch (message) {
        case WM_INITDIALOG: {
            enter(dialog, 182);
            // The file list is rebuilt on each opening, since files may have opened or closed
            // since last time.
            g_paste_files = files_of_all_windows();
            FILEOBJECT* current = CURWINDOW ? CURWINDOW->current_file : nullptr;
            int chosen = -1, fallback = -1;
            for (size_t i = 0; i < g_paste_files.size(); ++i) {
                FILEOBJECT* f = g_paste_files[i];
                char ansi[64] = {};
                OemToAnsi(f->name, ansi);
                SendDlgItemMessage(dialog, 100, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ansi));
                // The file chosen last time is preferred. Otherwise the current window's current
                // file is used.
                if (!g_last_paste_file.empty() && strcasecmp(f->name, g_last_paste_file.c_str()) == 0)
                    chosen = int(i);
                if (current && strcasecmp(f->name, current->name) == 0) fallback = int(i);
            }
            if (chosen < 0) chosen = fallback;
            // When neither file is listed, both boxes are disabled, even if other files are open,
            // and only Cancel or help is left.
            if (chosen < 0) {
                EnableWindow(GetDlgItem(dialog, 100), FALSE);
                EnableWindow(GetDlgItem(dialog, 101), FALSE);
                return 1;
            }
            SendDlgItemMessage(dialog, 100, CB_SETCURSEL, WPARAM(chosen), 0);
            fill_paste_fields(dialog);
            SetFocus(GetDlgItem(dialog, 101));
            // Returns 0 because focus was set to the field list.
            return 0;
        }
        case WM_DESTROY:
            RemoveProp(dialog, QX_PROP_DIALOG);
            // Cleared so that no file pointers outlive the dialog.
            g_paste_files.clear();
            return 0;
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            if (help_or_leave(dialog, id)) return 1;
            if (id == 100 && HIWORD(wp) == CBN_SELCHANGE) {
                fill_paste_fields(dialog);
                return 1;
            }
            if (id != IDOK && !(id == 101 && HIWORD(wp) == LBN_DBLCLK)) return 0;
            FILEOBJECT* file = chosen_paste_file(dialog);
            HWND list = GetDlgItem(dialog, 101);
            const LRESULT at = SendMessage(list, LB_GETCURSEL, 0, 0);
            if (!file || at < 0 || !g_paste.out) return 1;
            char ansi[64] = {};
            if (SendMessage(list, LB_GETTEXTLEN, WPARAM(at), 0) >= LRESULT(sizeof ansi)) return 1;
            SendMessage(list, LB_GETTEXT, WPARAM(at), reinterpret_cast<LPARAM>(ansi));
            // The field name in OEM, then the qualification that FNAMEQ writes at its end, then a
            // blank.
            AnsiToOem(ansi, g_paste.out);
            char* end = g_paste.out + std::strlen(g_paste.out);
            end = FNAMEQ(end, file->name);
            std::strcpy(end, " ");
            // Remembered so the next opening offers this file first.
            g_last_paste_file = file->name;
            EndDialog(dialog, 1);
            return 1;
        }
        default:
            return 0;
    }
}

uint16_t PASTEFIELDDIALOG(char* out) {
    // Cleared first, so anything but OK leaves an empty string.
    out[0] = 0;
    g_paste = {0, out};
    // Only a result of 1 counts as pasted.
    return g_windows.run_dialog_template(16047, PPASTEPROC, 0) == 1 ? 1 : 0;
}

uint16_t PASTECOMMANDDIALOG(char* out) {
    out[0] = 0;
    // The kind tells paste_proc which names GETDMLLIST puts in the list.
    g_paste = {DMLLIST_COMMANDS, out};
    return g_windows.run_dialog_template(16065, PPCOMMPROC, 0) == 1 ? 1 : 0;
}

uint16_t PASTEFUNCTIONDIALOG(char* out) {
    out[0] = 0;
    g_paste = {DMLLIST_FUNCTIONS, out};
    return g_windows.run_dialog_template(16066, PPFUNCPROC, 0) == 1 ? 1 : 0;
}

}  // extern "C"
