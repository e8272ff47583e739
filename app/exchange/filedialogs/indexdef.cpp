// The Index Definition dialog: fields move between the list of fields
// without index and the list of indexed fields; only the field bits and
// the rebuild marks change, and Cancel puts them back.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/filedialogs/common.h"
#include "exchange/filedialogs/filedialogs.h"
#include "ports/recordreads.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qxplat/charset.h"

using namespace qxplat;
using namespace qx::exchange::fd;

namespace {

// Lets the user move fields between a list of unindexed fields and a list of indexed fields,
// changing each FIELDREC's FA_INDEXED and FA_UNIQUE bits and FF_REBUILD flag directly as the user
// works. INDEXDEFDIALOG takes a snapshot of the indexed fields into an IndexRun and hands it to
// INDXRREQ as the dialog record. After Cancel it restores the index bits and rebuild marks from
// that snapshot. add_index and remove_index serve both the buttons and double clicks, and
// field_named maps a shown list line back to its field.
enum : int { kRemove = 240, kAdd = 241, kFields = 243, kIndexes = 244, kUnique = 246 };

// One indexed field's attribute bits and flags as they were before the dialog ran; the Cancel path
// restores from these.
struct Saved {
    FIELDREC* field;
    uint16_t attr;
    uint8_t flags;
};

struct IndexRun {
    FILEOBJECT* file;
    std::vector<Saved> saved;  // the indexed fields as they were, by name
};

// List lines are shown in ANSI while field keys are kept in OEM, so the name is converted back
// before LISTFINDKEY; a nonzero result or a null node both give nullptr.
FIELDREC* field_named(FILEOBJECT* file, const std::string& ansi) {
    std::string oem = ansi;
    AnsiToOem(oem.data(), oem.data());
    LISTNODE* node = nullptr;
    if (LISTFINDKEY(&file->fields, oem.c_str(), &node) || !node) return nullptr;
    // The found node is taken as the field record itself.
    return reinterpret_cast<FIELDREC*>(node);
}

int selection(HWND dlg, int id) {
    return int(send(dlg, id, LB_GETCURSEL));
}

// Converts an OEM field name to ANSI before it is shown in a list.
void add_line(HWND dlg, int id, const char* oem) {
    char ansi[40] = {};
    OemToAnsi(oem, ansi);
    send(dlg, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ansi));
}

// Moves the selected unindexed field into the indexed list and marks it indexed, and also unique
// when the Unique box is checked, then flags it for rebuild. Nothing happens with no selection or
// when the line names no field. Add and Unique stay disabled until a new selection.
void add_index(HWND dlg, IndexRun* r, bool by_button) {
    const int line = selection(dlg, kFields);
    if (line < 0) return;
    const std::string name = list_line(dlg, kFields, line);
    FIELDREC* f = field_named(r->file, name);
    if (!f) return;
    send(dlg, kFields, LB_DELETESTRING, WPARAM(line));
    send(dlg, kIndexes, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    // Only a button press moves focus to the indexed list; a double click leaves focus where it
    // is.
    if (by_button) SetFocus(GetDlgItem(dlg, kIndexes));
    f->attr |= FA_INDEXED;
    if (checked(dlg, kUnique)) f->attr |= FA_UNIQUE;
    f->flags |= FF_REBUILD;
    enable(dlg, kAdd, false);
    CheckDlgButton(dlg, kUnique, 0);
    enable(dlg, kUnique, false);
}

// Unlike add_index, the line is moved even when its field is not found; only the bit changes are
// skipped then.
void remove_index(HWND dlg, IndexRun* r, bool by_button) {
    const int line = selection(dlg, kIndexes);
    if (line < 0) return;
    const std::string name = list_line(dlg, kIndexes, line);
    FIELDREC* f = field_named(r->file, name);
    send(dlg, kIndexes, LB_DELETESTRING, WPARAM(line));
    send(dlg, kFields, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    if (by_button) SetFocus(GetDlgItem(dlg, kFields));
    if (f) {
        // Removing an index clears unique as well, so unique is not left on a field that loses its
        // index.
        f->attr &= uint16_t(~(FA_INDEXED | FA_UNIQUE));
        f->flags |= FF_REBUILD;
    }
    CheckDlgButton(dlg, kUnique, 0);
    enable(dlg, kUnique, false);
    enable(dlg, kRemove, false);
}

// The IndexRun arrives with WM_INITDIALOG and is stored on the window; later messages fetch it
// with record_of and ignore the message if none is stored.
BOOL INDXRREQ(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* r = reinterpret_cast<IndexRun*>(lp);
        keep_record(dlg, r, take_help(112));
        qx::host::list_names(r->file, nullptr, GetDlgItem(dlg, kFields), 4);
        // The indexed list is filled from the sorted snapshot, so it opens in name order.
        for (const Saved& s : r->saved) add_line(dlg, kIndexes, s.field->name);
        for (int id : {kAdd, kRemove, kUnique}) enable(dlg, id, false);
        DLGPOSITION(dlg, HWNDFRAME, 0, 0, 0);
        if (send(dlg, kFields, LB_GETCOUNT) > 0) {
            send(dlg, kFields, LB_SETCURSEL, 0);
            enable(dlg, kAdd, true);
            enable(dlg, kUnique, true);
            SetFocus(GetDlgItem(dlg, kFields));
        } else {
            SetFocus(GetDlgItem(dlg, kIndexes));
        }
        // FALSE because focus has already been set by hand.
        return FALSE;
    }
    auto* r = record_of<IndexRun>(dlg);
    if (!r) return FALSE;
    if (msg == WM_DESTROY) {
        drop_record(dlg);
        return FALSE;
    }
    if (msg != WM_COMMAND) return FALSE;
    const UINT code = HIWORD(wp);
    switch (LOWORD(wp)) {
        case IDOK:
            EndDialog(dlg, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dlg, 0);
            return TRUE;
        case kFields:
            if (code == LBN_SELCHANGE) {
                // Selecting in one list clears the other list's selection, so only the button for
                // the active list stays enabled.
                send(dlg, kIndexes, LB_SETCURSEL, WPARAM(-1));
                enable(dlg, kRemove, false);
                const bool any = selection(dlg, kFields) >= 0;
                enable(dlg, kAdd, any);
                enable(dlg, kUnique, any);
            } else if (code == LBN_DBLCLK) {
                add_index(dlg, r, false);
            }
            return TRUE;
        case kAdd:
            add_index(dlg, r, true);
            return TRUE;
        case kIndexes:
            if (code == LBN_SELCHANGE) {
                send(dlg, kFields, LB_SETCURSEL, WPARAM(-1));
                enable(dlg, kAdd, false);
                const int line = selection(dlg, kIndexes);
                FIELDREC* f = line >= 0 ? field_named(r->file, list_line(dlg, kIndexes, line)) : nullptr;
                // For an indexed line, Unique is enabled and checked only when the field is
                // already unique, so here the box can only take uniqueness off.
                const bool unique = f && (f->attr & FA_UNIQUE);
                enable(dlg, kUnique, unique);
                CheckDlgButton(dlg, kUnique, unique ? 1 : 0);
                enable(dlg, kRemove, line >= 0);
            } else if (code == LBN_KILLFOCUS) {
                // Leaving the indexed list with nothing selected clears the check, so it again
                // means the unique choice for the next add.
                if (selection(dlg, kIndexes) < 0) CheckDlgButton(dlg, kUnique, 0);
            } else if (code == LBN_DBLCLK) {
                remove_index(dlg, r, false);
            }
            return TRUE;
        case kRemove:
            remove_index(dlg, r, true);
            return TRUE;
        case kUnique: {
            const int line = selection(dlg, kIndexes);
            // With no indexed line selected the box is the unique choice for the next add and
            // simply toggles.
            if (line < 0) {
                CheckDlgButton(dlg, kUnique, checked(dlg, kUnique) ? 0 : 1);
                return TRUE;
            }
            // With an indexed line selected, a click only drops uniqueness, keeps the index and
            // marks the field for rebuild.
            if (FIELDREC* f = field_named(r->file, list_line(dlg, kIndexes, line))) {
                f->attr &= uint16_t(~FA_UNIQUE);
                f->flags |= FF_REBUILD;
            }
            CheckDlgButton(dlg, kUnique, 0);
            enable(dlg, kUnique, false);
            SetFocus(GetDlgItem(dlg, send(dlg, kFields, LB_GETCOUNT) > 0 ? kFields : kIndexes));
            return TRUE;
        }
        default:
            return FALSE;
    }
}

}  // namespace

// Returns 1 on OK, and 0 on Cancel or a null file. The snapshot is sorted by name with strcmp.
extern "C" uint16_t INDEXDEFDIALOG(FILEOBJECT* file) {
    if (!file) return 0;
    IndexRun r{file, {}};
    for (LISTNODE* n = file->fields.first; n; n = n->next) {
        auto* f = reinterpret_cast<FIELDREC*>(n);
        if (f->attr & FA_INDEXED) r.saved.push_back({f, f->attr, f->flags});
    }
    std::sort(r.saved.begin(), r.saved.end(),
              [](const Saved& a, const Saved& b) { return std::strcmp(a.field->name, b.field->name) < 0; });
    const uint16_t answer = qx::host::run_dialog_template(16014, INDXRREQ, reinterpret_cast<intptr_t>(&r)) == 1 ? 1 : 0;
    if (!answer) {
        // On Cancel each field is walked. Fields absent from the snapshot lose any index bits
        // added. Snapshot fields get their old index and unique bits back, and their rebuild mark
        // is cleared unless it was set before.
        for (LISTNODE* n = file->fields.first; n; n = n->next) {
            auto* f = reinterpret_cast<FIELDREC*>(n);
            auto it =
                std::find_if(r.saved.begin(), r.saved.end(), [f](const Saved& s) { return s.field == f; });
            if (it == r.saved.end()) {
                f->attr &= uint16_t(~(FA_INDEXED | FA_UNIQUE));
                continue;
            }
            f->attr = uint16_t((f->attr & ~(FA_INDEXED | FA_UNIQUE)) | (it->attr & (FA_INDEXED | FA_UNIQUE)));
            if (!(it->flags & FF_REBUILD)) f->flags &= uint8_t(~FF_REBUILD);
        }
    }
    return answer;
}
