// The Field Selection dialog: the fields of the current file, the selected
// fields in the order the views show them, reordered by dragging.
#include <string>

#include "exchange/filedialogs/common.h"
#include "exchange/exchangeport.h"
#include "exchange/filedialogs/filedialogs.h"
#include "records/records.h"
#include "ports/recordreads.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/resloaders.h"
#include "qxplat/charset.h"

using namespace qxplat;
using namespace qx::exchange::fd;

namespace {

enum : int { kFields = 102, kSelected = 103, kDelete = 104, kInsertAll = 105, kInsert = 241, kClear = 3 };
// The drag state lives in the QX_PROP_DRAG window property. A selection change while Armed moves
// it to Dragging, and later changes while Dragging post line moves.
constexpr int kDragNone = 0, kDragArmed = 1, kDragging = 2;

struct SelectRun {
    FILEOBJECT* file;
    // Lets a selection change be recognised as a move; -1 while the list is empty.
    int remembered = -1;  // the selected line of kSelected, 0-based
};

int drag_state(HWND dlg) {
    // A missing property reads as 0, which is kDragNone.
    return int(reinterpret_cast<uintptr_t>(GetProp(dlg, QX_PROP_DRAG)));
}
void set_drag(HWND dlg, int state) {
    SetProp(dlg, QX_PROP_DRAG, reinterpret_cast<HANDLE>(uintptr_t(state)));
}

void set_default(HWND dlg, int id, bool on) {
    SendMessage(GetDlgItem(dlg, id), BM_SETSTYLE, on ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

// Clear, OK and Delete only make sense while at least one field is selected.
void enable_selection_buttons(HWND dlg, bool on) {
    for (int id : {int(kClear), int(IDOK), int(kDelete)}) enable(dlg, id, on);
}

// Inserts the selected field of kFields after the selected line; false
// when the list refuses it.
bool insert_one(HWND dlg, SelectRun* r, int line, bool redraw) {
    const std::string name = list_line(dlg, kFields, line);
    const int at = int(send(dlg, kSelected, LB_GETCURSEL));
    const int to = at < 0 ? -1 : at + 1;
    const LRESULT added =
        send(dlg, kSelected, LB_INSERTSTRING, WPARAM(to), reinterpret_cast<LPARAM>(name.c_str()));
    // A negative result is a list error; the caller then ends the dialog with 0.
    if (added < 0) return false;
    // The new line becomes the selection, so the next insert follows it; this keeps Insert All in
    // list order.
    send(dlg, kSelected, LB_SETCURSEL, WPARAM(added));
    r->remembered = int(added);
    if (redraw) InvalidateRect(GetDlgItem(dlg, kSelected), nullptr, TRUE);
    return true;
}

void after_insert(HWND dlg) {
    // Clears the Fields selection and makes OK the default button now that something is selected.
    send(dlg, kFields, LB_SETCURSEL, WPARAM(-1));
    enable_selection_buttons(dlg, true);
    set_default(dlg, IDOK, true);
    set_default(dlg, IDCANCEL, false);
}

bool apply(HWND dlg, SelectRun* r) {
    FILEOBJECT* file = r->file;
    // The file's selection is rebuilt from scratch in the order of the Selected list.
    qx::records::clear_field_selection(file);
    const int n = int(send(dlg, kSelected, LB_GETCOUNT));
    for (int i = 0; i < n; ++i) {
        std::string name = list_line(dlg, kSelected, i);
        // An ending of a full stop and up to three characters (a file's
        // name) is cut off.
        const size_t dot = name.rfind('.');
        // E.g. "CUSTNO.ABC" has size 10 and its dot at 6, so 4 characters are cut and "CUSTNO"
        // remains. A longer ending after the last dot is kept.
        if (dot != std::string::npos && name.size() - dot <= 4) name.resize(dot);
        AnsiToOem(name.data(), name.data());
        LISTNODE* node = nullptr;
        // A name that is not found, a null node, or a failed add all show the out-of-memory box,
        // switch the selection off, and make OK end the dialog with 0.
        if (LISTFINDKEY(&file->fields, name.c_str(), &node) || !node ||
            qx::records::add_selected_field(file, reinterpret_cast<FIELDREC*>(node))) {
            qx::host::out_of_memory_box();
            SETFIELDSELECTION(file, 0);
            return false;
        }
    }
    // The selection is switched on only after every line was added.
    SETFIELDSELECTION(file, 1);
    return true;
}

// The pointer over a list whose lines can be dragged.
constexpr uint16_t kDragCursor = 62700;
HCURSOR drag_cursor() {
    // Loaded once; if loading fails, the standard arrow is used.
    static HCURSOR cursor = QXLOADCURSOR(kDragCursor);
    return cursor ? cursor : LoadCursor(0, IDC_ARROW);
}

// WM_INITDIALOG keeps the SelectRun with help context 129, lists the file's fields, makes the
// Selected list draggable and fills it with the selected fields that are not deleted. The last
// line is then selected and remembered.
BOOL OPFPROC(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* r = reinterpret_cast<SelectRun*>(lp);
        keep_record(dlg, r, take_help(129));
        qx::host::list_names(r->file, nullptr, GetDlgItem(dlg, kFields), 6);
        HWND selected = GetDlgItem(dlg, kSelected);
        DLGSETLBDRAG(selected);
        for (FIELDREC* f : qx::records::selected_fields(r->file)) {
            if (f->attr & FA_DELETED) continue;
            char ansi[40] = {};
            OemToAnsi(f->name, ansi);
            SendMessage(selected, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ansi));
        }
        const int n = int(SendMessage(selected, LB_GETCOUNT, 0, 0));
        if (n > 0) SendMessage(selected, LB_SETCURSEL, WPARAM(n - 1), 0);
        r->remembered = n - 1;
        enable_selection_buttons(dlg, n > 0);
        if (n > 0) {
            set_default(dlg, IDOK, true);
            set_default(dlg, IDCANCEL, false);
        }
        DLGPOSITION(dlg, HWNDFRAME, 0, 0, 0);
        return TRUE;
    }
    auto* r = record_of<SelectRun>(dlg);
    if (!r) return FALSE;
    switch (msg) {
        case WM_DESTROY:
            // Undoes the drag setup and both properties before the window goes.
            DLGCLRLBDRAG(GetDlgItem(dlg, kSelected));
            RemoveProp(dlg, QX_PROP_DRAG);
            drop_record(dlg);
            return FALSE;
        case WM_DRAWITEM:
            DLGDRAWLBITEM(dlg, reinterpret_cast<const DRAWITEMSTRUCT*>(lp));
            return TRUE;
        case WM_SETCURSOR:
            // Over the Selected Fields list the pointer shows its lines can be dragged.
            if (reinterpret_cast<HWND>(wp) != GetDlgItem(dlg, kSelected) || LOWORD(lp) != HTCLIENT) return FALSE;
            SetCursor(drag_cursor());
            // The TRUE result tells the system the cursor is already set, so it does not restore
            // the class cursor.
            SetWindowLong(dlg, DWL_MSGRESULT, TRUE);
            return TRUE;
        case WM_COMMAND:
            break;
        default:
            return FALSE;
    }
    const int id = LOWORD(wp);
    const UINT code = HIWORD(wp);
    switch (id) {
        case IDOK:
            // An apply failure ends with 0, so FIELDSELECTDLG reports no change.
            EndDialog(dlg, apply(dlg, r) ? 1 : 0);
            return TRUE;
        case IDCANCEL:
            EndDialog(dlg, 0);
            return TRUE;
        case kFields:
            if (code != LBN_DBLCLK) return FALSE;
            // A double-click on a field acts as Insert.
            [[fallthrough]];
        case kInsert: {
            const int line = int(send(dlg, kFields, LB_GETCURSEL));
            if (line < 0) return TRUE;
            if (!insert_one(dlg, r, line, true)) {
                EndDialog(dlg, 0);
                return TRUE;
            }
            after_insert(dlg);
            return TRUE;
        }
        case kInsertAll: {
            const int n = int(send(dlg, kFields, LB_GETCOUNT));
            if (n <= 0) return TRUE;
            // Redraw is suspended while all fields are inserted, then restored with one repaint.
            send(dlg, kSelected, WM_SETREDRAW, FALSE);
            for (int i = 0; i < n; ++i)
                if (!insert_one(dlg, r, i, false)) {
                    EndDialog(dlg, 0);
                    return TRUE;
                }
            send(dlg, kSelected, WM_SETREDRAW, TRUE);
            InvalidateRect(GetDlgItem(dlg, kSelected), nullptr, TRUE);
            after_insert(dlg);
            return TRUE;
        }
        case kDelete: {
            const int line = int(send(dlg, kSelected, LB_GETCURSEL));
            if (line < 0) return TRUE;
            send(dlg, kSelected, LB_DELETESTRING, WPARAM(line));
            const int n = int(send(dlg, kSelected, LB_GETCOUNT));
            if (n == 0) {
                // Focus leaves Delete before it is disabled.
                if (GetFocus() == GetDlgItem(dlg, kDelete)) SetFocus(GetDlgItem(dlg, kInsert));
                enable_selection_buttons(dlg, false);
                r->remembered = -1;
                return TRUE;
            }
            const int now = line < n ? line : n - 1;
            send(dlg, kSelected, LB_SETCURSEL, WPARAM(now));
            r->remembered = now;
            return TRUE;
        }
        case kSelected: {
            if (code != LBN_SELCHANGE) return FALSE;
            const int now = int(send(dlg, kSelected, LB_GETCURSEL));
            if (now >= 0 && now != r->remembered) {
                const int state = drag_state(dlg);
                if (state == kDragArmed) {
                    set_drag(dlg, kDragging);
                } else if (state == kDragging && r->remembered >= 0) {
                    PostMessage(dlg, WM_COMMAND, QXDLG_DRAGMOVE,
                                MAKELPARAM(WORD(r->remembered + 1), WORD(now + 1)));
                }
            }
            r->remembered = now;
            return TRUE;
        }
        case QXDLG_DRAGMOVE: {
            HWND list = GetDlgItem(dlg, kSelected);
            const int n = int(SendMessage(list, LB_GETCOUNT, 0, 0));
            const int from = int(LOWORD(lp)) - 1, to = int(HIWORD(lp)) - 1;
            // Ignores moves with fewer than two lines or with an index out of range.
            if (n > 1 && from >= 0 && from < n && to >= 0 && to < n) {
                const int saved = drag_state(dlg);
                // The state is None during the move so that selection changes caused by the move
                // post no further moves; it is restored afterwards.
                set_drag(dlg, kDragNone);
                DLGMOVLBTEXT(list, from, to);
                r->remembered = to;
                set_drag(dlg, saved);
            }
            return TRUE;
        }
        case kClear:
            // With the list empty, Cancel becomes the default and focus returns to the Fields
            // list.
            send(dlg, kSelected, LB_RESETCONTENT);
            r->remembered = -1;
            enable_selection_buttons(dlg, false);
            set_default(dlg, IDOK, false);
            set_default(dlg, kClear, false);
            set_default(dlg, IDCANCEL, true);
            SetFocus(GetDlgItem(dlg, kFields));
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

extern "C" uint16_t FIELDSELECTDLG(void) {
    // Returns 0 with no current window or file. Otherwise it returns 1 only when OK applied the
    // selection.
    FILEOBJECT* file = CURWINDOW ? CURWINDOW->current_file : nullptr;
    if (!file) return 0;
    SelectRun r{file};
    return qx::host::run_dialog_template(16026, OPFPROC, reinterpret_cast<intptr_t>(&r)) == 1 ? 1 : 0;
}
