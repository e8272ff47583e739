// The update definition (18015): the condition and the assignments of an
// update query as source text, the formula builder for each, and update
// files (.QXU).
#include <cstring>
#include <string>

#include "qr_dialogs.h"

using namespace qxplat;

namespace qx::query::dlg {
namespace {

// Runs the update definition dialog. UPDATEREQ takes an FB_WORK_SIZE work buffer from the host
// heap, fills an UpdateRequest and runs the dialog with UPDATEPROC, which passes WM_INITDIALOG to
// init and WM_COMMAND to command. The condition and assignment edits show the query's texts; the
// first edit change, or any use of the formula builder, takes the query-file lock, and a failed
// lock ends the dialog. When the dialog ends, UPDATEREQ releases the named lock and the work
// buffer and returns 1 only when the dialog result was 1.
enum : int {
    kFilterButton = 101,
    kCondition = 102,
    kUpdateButton = 103,
    kAssignments = 104,
    kOpen = 105,
    kSave = 106
};

constexpr uint16_t kTplUpdate = 18015;
constexpr uint16_t kHelpUpdate = 222, kHelpUpdateFormula = 147, kHelpUpdateFilter = 148, kHelpOpen = 149,
                   kHelpSave = 150;
constexpr uint16_t kFilterTitle = 20416, kUpdateTitle = 20417;

constexpr TextEdit kTexts[] = {{kAssignments, QT_COLUMNS}, {kCondition, QT_CONDITION}};
// Zero-ended list of the controls that init disables when there is no current file and that open
// enables again.
constexpr uint16_t kNeedFile[] = {kFilterButton, kCondition, kUpdateButton, kAssignments, kSave, IDOK, 3, 0};
// Hidden when the request flags contain QRQ_STATEMENT.
constexpr uint16_t kOpenSave[] = {kOpen, kSave, 0};

struct UpdateRequest {
    QUERYRECORD* query;
    REPORTHOST* host;
    FILEOBJECT* current_file;
    char* work;  // FB_WORK_SIZE bytes from the host's heap
    EDITWORDBREAKPROC word_break;
    uint16_t flags;
    // Starts at 1 and is cleared by a successful lock, so only the first edit change tries to take
    // the lock.
    uint16_t lock_on_change;  // the next change takes the lock
    // Set during fill so that the EN_CHANGE notices caused by setting the texts do not take the
    // lock.
    bool filling;             // the edits are being filled: no change
};
using U = UpdateRequest;

void fill(HWND dlg, U* u) {
    u->filling = true;
    show_texts(dlg, u->query, kTexts, std::size(kTexts));
    u->filling = false;
}

// Takes the query-file lock; false (the dialog ended) when that failed.
bool lock(HWND dlg, U* u) {
    // A lock failure ends the dialog with 0, which UPDATEREQ returns as 0.
    if (uint16_t e = lock_query(u->query)) {
        show_error(dlg, e);
        EndDialog(dlg, 0);
        return false;
    }
    u->lock_on_change = 0;
    return true;
}

// The formula builder on one of the texts, as typed in its edit.
void build(HWND dlg, U* u, int edit, uint16_t title, uint16_t flags, uint16_t help) {
    if (!lock(dlg, u)) return;
    std::string typed = item_text(dlg, edit, QT_CAPACITY);
    // One byte of the work buffer is kept back for the ending zero.
    uint16_t length = FB_WORK_SIZE - 1;
    // The typed text is checked and bound into u->work; on error the focus returns to that edit
    // and the builder is not run.
    if (uint16_t e = EXPRCHKEVAL(u->host, typed.data(), u->work, EXC_BIND_ONLY | EXC_ALL_FILES, &length)) {
        show_error(dlg, e);
        SetFocus(GetDlgItem(dlg, edit));
        return;
    }
    FORMULAREQUEST f{};
    f.host = u->host;
    f.selected_file = u->current_file;
    f.title = title;
    f.flags = flags;
    f.capacity = QT_CAPACITY + 1;
    f.text = u->work;
    f.help = help;
    // Only a builder result of 1 writes back; any other result leaves the edit as it was.
    if (PXMWHERE(dlg, &f) != 1) return;
    std::string source;
    // After a conversion error the message is shown, and the edit still receives whatever source
    // holds.
    if (uint16_t e = source_text(u->work, QT_CAPACITY, &source)) show_error(dlg, e);
    set_item_text(dlg, edit, source);
}

// read_texts stores both edits into the query; failing starts at kCondition and names the edit to
// focus when the check fails.
bool checked_texts(HWND dlg, U* u) {
    int failing = kCondition;
    if (uint16_t e = read_texts(dlg, u->query, kTexts, std::size(kTexts), &failing)) {
        show_error(dlg, e);
        SetFocus(GetDlgItem(dlg, failing));
        return false;
    }
    return true;
}

void open(HWND dlg, U* u) {
    if (!open_query_file(dlg, u->query, kHelpOpen)) return;
    // After a file is opened, the current window's current file becomes the dialog's file, the
    // texts are refilled and the controls that need a file are enabled.
    if (const WINDOWCONTEXT* w = current_window(u->host)) u->current_file = w->current_file;
    fill(dlg, u);
    DLGENABLELIST(dlg, kNeedFile, 1);
}

void init(HWND dlg, U* u) {
    // Stores u so that request_of finds it on later messages.
    keep_request(dlg, u);
    open_dialog(dlg);
    for (const TextEdit& t : kTexts) {
        SendDlgItemMessage(dlg, t.item, EM_LIMITTEXT, QT_CAPACITY, 0);
        SendDlgItemMessage(dlg, t.item, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(u->word_break));
    }
    fill(dlg, u);
    if (u->flags & QRQ_STATEMENT) DLGHIDELIST(dlg, kOpenSave);
    if (!u->current_file) {
        DLGENABLELIST(dlg, kNeedFile, 0);
        // With no file, Open becomes the default button and takes the focus.
        SendMessage(dlg, DM_SETDEFID, kOpen, 0);
        SetFocus(GetDlgItem(dlg, kOpen));
    }
}

void command(HWND dlg, U* u, int item, UINT code) {
    if (item == kCondition || item == kAssignments) {
        if (code == EN_CHANGE && !u->filling && u->lock_on_change) lock(dlg, u);
        return;
    }
    if (code != BN_CLICKED) return;
    switch (item) {
        case kFilterButton:
            build(dlg, u, kCondition, kFilterTitle, FB_ALL_FILES | FB_CONDITION, kHelpUpdateFilter);
            break;
        case kUpdateButton:
            build(dlg, u, kAssignments, kUpdateTitle, FB_ALL_FILES | FB_ASSIGNMENTS, kHelpUpdateFormula);
            break;
        case kOpen:
            open(dlg, u);
            break;
        case kSave:
            if (checked_texts(dlg, u)) save_query_file(dlg, u->query, kHelpSave);
            break;
        case id::kClear:
            SetDlgItemText(dlg, kCondition, "");
            SetDlgItemText(dlg, kAssignments, "");
            break;
        default:
            // Any other button goes to ok_or_cancel, which is given checked_texts as the check it
            // may run.
            ok_or_cancel(dlg, item, [&] { return checked_texts(dlg, u); });
            break;
    }
}

}  // namespace
}  // namespace qx::query::dlg

using namespace qx::query;
using namespace qx::query::dlg;

QX_EXPORT BOOL UPDATEPROC(HWND dlg, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        init(dlg, reinterpret_cast<UpdateRequest*>(lp));
        // FALSE because init sets the focus itself.
        return FALSE;
    }
    auto* u = request_of<UpdateRequest>(dlg);
    // Messages that arrive before WM_INITDIALOG find no request and are left to the default
    // handling.
    if (!u || message != WM_COMMAND) return FALSE;
    command(dlg, u, LOWORD(wp), HIWORD(wp));
    return TRUE;
}

QX_EXPORT int16_t UPDATEREQ(HWND owner, QUERYRECORD* update, FILEOBJECT* current_file, uint16_t flags) {
    if (!update || !update->host) return 0;
    REPORTHOST* host = update->host;
    void* work = nullptr;
    if (SUBHEAPALLOC(host->heap, FB_WORK_SIZE, &work) || !work) {
        show_error(owner, msg::kNoMemory);
        return 0;
    }
    UpdateRequest u{};
    u.query = update;
    u.host = host;
    u.current_file = current_file;
    u.work = static_cast<char*>(work);
    u.word_break = word_break;
    u.flags = flags;
    u.lock_on_change = 1;
    int16_t result = QRYDODIALOG(kTplUpdate, kHelpUpdate, owner, UPDATEPROC, reinterpret_cast<LPARAM>(&u));
    // A negative result means the dialog could not be shown.
    if (result < 0) {
        QXNODIALOG(owner);
        result = 0;
    }
    // Called whether or not the lock was taken; for a lock that is not held it only clears the
    // flags.
    UNLOCKNAMEDFILE(&update->file);
    SUBHEAPFREE(work);
    return result == 1 ? 1 : 0;
}
