// The Print command of the menus: the Print Selection dialog and what it
// prints (the current record or form, all records of the file, the status
// reports, a directory, a disk file, the text of an output window).
#include "shell/printsel.h"

#include <cstring>
#include <string>
#include <strings.h>

#include "formview/formview.h"
#include "interp/interp.h"
#include "qx/appstate.h"
#include "qx/dlgctl.h"
#include "qx/help.h"
#include "qx/msgnum.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/fileops.h"
#include "qx/util_dos.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "shell/context.h"
#include "shell/hostsvc.h"
#include "shell/macrec.h"
#include "shell/msgbox.h"
#include "shell/navigate.h"
#include "shell/output.h"
#include "shell/print.h"
#include "shell/windows.h"

using namespace qxplat;

namespace qx::shell {

namespace {

// The last choice of the dialog and the minimise bits (1 asked, 2 restore).
uint16_t g_choice = 101;
// Bit 1 comes from the dialog's check box 108 or from PRINTSELECTION's argument. minimize_on_print
// replaces it with bit 2 only when ShowWindow does not return 2. restore_after_print clears every
// bit, so one print minimises and restores the frame at most once.
uint16_t g_minimize = 0;
// What the last print took from the user, for the recorder: the directory
// listed, the disk file printed.
std::string g_printed_name;
// The output window active when the dialog was opened.
HWND g_output = nullptr;

WINDOWCONTEXT* window() { return CURWINDOW; }

// This is null-safe. It holds only when the window exists, has a form, and its view has the
// WCV_FORM bit, so a window whose form is hidden counts as not showing one.
bool shows_form(WINDOWCONTEXT* w) { return w && w->form && (w->view & WCV_FORM); }

HWND active_output_window() {
    // The MDI client is asked for its active child, giving null when there is no client. The child
    // is kept only if it is an output window, and that decides whether choice 109 is enabled.
    HWND active = HWNDMDICLIENT ? HWND(SendMessage(HWNDMDICLIENT, WM_MDIGETACTIVE, 0, 0)) : nullptr;
    return active && window_kind(active) == WK_OUTPUT ? active : nullptr;
}

// Minimises the main window while printing when it was asked.
void minimize_on_print() {
    if (!(g_minimize & 1)) return;
    const BOOL shown = ShowWindow(HWNDFRAME, SW_SHOWMINIMIZED);
    // Bit 1 is dropped either way, so a second call in the same print never minimises again.
    g_minimize = shown == 2 ? 0 : 2;
}

void restore_after_print() {
    // The restore happens only when minimising left bit 2 behind.
    if (g_minimize & 2) ShowWindow(HWNDFRAME, SW_RESTORE);
    g_minimize = 0;
}

// A print job on the output channel for a text report.
template <class F>
void print_text(F&& write) {
    minimize_on_print();
    qx::host::printer_output(1);
    // Back's destructor runs on a normal return and also when write raises. The channel then goes
    // back to the screen and the frame is restored. printer_output(0) runs inside catch_errors, so
    // an error there does not escape the destructor.
    struct Back {
        ~Back() {
            qx::interp::catch_errors(TRAP_CALLBACK, [] { qx::host::printer_output(0); });
            restore_after_print();
        }
    } back;
    write();
}

// The index whose key name or name matches, ignoring case.
INDEXREC* index_named(FILEOBJECT* file, const char* name) {
    // Each node of the file's index list is read as an INDEXREC. The key field name is compared
    // first when it is set, then the index's own name. The first match wins, and null is returned
    // when nothing matches.
    for (LISTNODE* n = file->indexes.first; n; n = n->next) {
        auto* ix = reinterpret_cast<INDEXREC*>(n);
        if ((ix->key_field_name && !strcasecmp(ix->key_field_name, name)) || !strcasecmp(ix->name, name)) return ix;
    }
    return nullptr;
}

void print_all_records() {
    WINDOWCONTEXT* w = window();
    if (!w || !w->current_file) RAISEERROR(qx::msg::kNoFileSelected);
    FILEOBJECT* file = w->current_file;
    // Any answer but 1 ends the command without printing.
    if (ASKCONDITION(file, 20404) != 1) return;
    bool reverse = false;
    if (file->indexes.first) {
        // The buffer holds 30 characters and a terminator. strncpy copies at most 30 characters
        // into a zeroed buffer, so the string always stays terminated.
        char name[31] = {};
        if (file->current_index)
            std::strncpy(name, file->current_index->key_field_name ? file->current_index->key_field_name
                                                                   : file->current_index->name, 30);
        else
            std::strncpy(name, qx::load_oem_string(21023).c_str(), 30);
        // The index by name, and the reverse order by the check box.
        HELPCONTEXT = 611;
        // OPENMODE carries the reverse check box out of the dialog. It is cleared before the
        // dialog, read after it even on cancel, and cleared again so later dialogs start from 0.
        OPENMODE = 0;
        const uint16_t ok = AUTODIALOGBOX(20028, 20084, name, 30, qx::load_oem_string(20085).c_str(), 0x4009, 2);
        reverse = OPENMODE != 0;
        OPENMODE = 0;
        if (ok != 1) return;
        // If the typed name matches no index, chosen is null, and SETCURRENTINDEX is called with
        // null whenever a current index was set.
        INDEXREC* chosen = index_named(file, name);
        if (chosen != file->current_index) SETCURRENTINDEX(chosen);
    }
    // From the first record forwards, or from the last backwards.
    const uint16_t start = reverse ? 2 : 1, step = reverse ? 8 : 4;
    bool found;
    // With a form shown, the move goes through the form view, which refreshes the form. Otherwise
    // the record is read directly and then shown.
    if (shows_form(w))
        found = qx::formview::move_record_refresh(w, file, start);
    else {
        found = READRECORDRETRY(file, nullptr, start, 0) != 0;
        qx::formview::show_current_record(w, 1);
    }
    // Nothing is printed when the file has no first or last record to start from.
    if (found) PRINTRECORDS(0, nullptr, step);
}

// A disk file's text on the printer.
void print_disk_file() {
    // The buffer has 12 characters plus a terminator, matching the limit given to text_request. A
    // cancelled request or an empty name prints nothing.
    char name[13] = {};
    if (!qx::host::text_request(20130, name, 12, 196) || !name[0]) return;
    g_printed_name = name;
    print_text([&] { LISTTEXTFILE(name); });
}

}  // namespace

uint16_t last_print_choice() { return g_choice; }
const char* last_printed_name() { return g_printed_name.c_str(); }

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

BOOL PTYPEPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG: {
            // The property is removed again on WM_DESTROY.
            SetProp(dialog, QX_PROP_DIALOG, reinterpret_cast<HANDLE>(uintptr_t(128)));
            WINDOWCONTEXT* w = window();
            const bool file = w && w->current_file;
            const bool form = shows_form(w);
            // Choice 101 is the default when there is a file or a form, else 103. Choices 102 and
            // 104 need a file, 105 a shown form, and 109 the output window that PRINTCOMMAND
            // captured.
            CheckRadioButton(dialog, 101, 109, file || form ? 101 : 103);
            if (!file && !form) EnableWindow(GetDlgItem(dialog, 101), FALSE);
            if (!file) {
                EnableWindow(GetDlgItem(dialog, 102), FALSE);
                EnableWindow(GetDlgItem(dialog, 104), FALSE);
            }
            EnableWindow(GetDlgItem(dialog, 109), g_output ? TRUE : FALSE);
            EnableWindow(GetDlgItem(dialog, 105), form ? TRUE : FALSE);
            CheckDlgButton(dialog, 108, (g_minimize & 1) ? 1 : 0);
            DLGPOSITION(dialog, HWNDFRAME, 0, 0, 0);
            return TRUE;
        }
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                // Printer set-up opens over the dialog and leaves it open, and its result is
                // ignored.
                case 123: PRINTERSETUPDIALOG(); return TRUE;
                case IDOK: {
                    g_choice = 101;
                    // The last checked button from 101 to 109 wins, skipping check box 108. Choice
                    // 101 is the result when none is checked.
                    for (int id = 101; id <= 109; ++id)
                        if (id != 108 && IsDlgButtonChecked(dialog, id)) g_choice = uint16_t(id);
                    // The minimise wish and the choice are stored only on OK, so a cancel keeps
                    // the previous ones.
                    g_minimize = IsDlgButtonChecked(dialog, 108) ? 1 : 0;
                    EndDialog(dialog, 1);
                    return TRUE;
                }
                case IDCANCEL: EndDialog(dialog, 0); return TRUE;
                default: return FALSE;
            }
        case WM_DESTROY: RemoveProp(dialog, QX_PROP_DIALOG); return FALSE;
        default: return FALSE;
    }
}

void PRINTSELECTION(uint16_t choice, uint16_t minimize, HWND output) {
    // Only bit 1 is set here. Back restores the frame on every exit, including a raised error.
    g_minimize = minimize ? 1 : 0;
    struct Back {
        ~Back() { restore_after_print(); }
    } back;
    WINDOWCONTEXT* w = window();
    switch (choice) {
        case 101:
            ASKSAVECHANGES(0);
            // A table view is switched to page view before printing, and a form view is left as it
            // is.
            if (w && !shows_form(w) && (w->view & WCV_TABLE)) SETVIEWMODE(WCV_PAGE);
            // This choice prints without print_text, so it minimises itself.
            minimize_on_print();
            PRINTRECORDS(1, nullptr, 4);
            return;
        case 102:
            ASKSAVECHANGES(0);
            print_all_records();
            return;
        case 103:
            print_text([] { PRINTSYSTEMSTATUS(); });
            // The recorder hears of the report only if printing returned without raising.
            MACRECSTATUSPRINT('d');
            return;
        case 104: {
            if (!w || !w->current_file) RAISEERROR(qx::msg::kNoFileSelected);
            FILEOBJECT* file = w->current_file;
            print_text([&] { PRINTFILESTATUS(file); });
            MACRECSTATUSPRINT('f');
            return;
        }
        case 105:
            print_text([] { SHOWFORMSTATUS(); });
            MACRECSTATUSPRINT('e');
            return;
        case 106: {
            char path[260] = {};
            int16_t all = 0;
            // Only a result of 1 goes on, and the all flag is passed through to the listing.
            if (DIRDIALOG(HWNDFRAME, path, &all) != 1) return;
            g_printed_name = path;
            print_text([&] { LISTDIRECTORY(path, uint16_t(all)); });
            return;
        }
        case 107: print_disk_file(); return;
        case 109: print_text([&] { PRINTOUTPUTWINDOW(output); }); return;
        // Choice 108 is the minimise box, and it prints nothing, as does any unknown value.
        default: return;
    }
}

uint16_t PRINTCOMMAND(void) {
    // This must be set before the dialog opens, because PTYPEPROC reads g_output in WM_INITDIALOG
    // to enable choice 109.
    g_output = active_output_window();
    char directory[260] = {};
    // The current directory is saved so Back can put it back after the chosen print, whatever that
    // print did to it, even when an error is raised.
    PATHCURDIR(directory);
    HELPCONTEXT = 128;
    const intptr_t ok = QXDIALOGBOX(16039, HWNDOWNER ? HWNDOWNER : HWNDFRAME, PTYPEPROC);
    HELPCONTEXT = 0;
    if (ok != 1) return 0;
    const uint16_t minimize = g_minimize;
    if (minimize) MACRECSETTING(26651, 1, 0);
    struct Back {
        const char* directory;
        ~Back() { CHANGEDIRECTORY(directory); }
    } back{directory};
    PRINTSELECTION(g_choice, minimize, g_output);
    // 3 is returned whenever minimising was asked, whether or not the frame was actually
    // minimised.
    return minimize ? 3 : 1;
}

}  // extern "C"
