// The text editor of a query's four texts (18014) and the report
// destination (18016, 18017).
#include <cstring>
#include <string>

#include "qr_dialogs.h"

using namespace qxplat;

namespace qx::query::dlg {
namespace {

// Runs two dialogs: an editor of a query's four texts, and a picker of the report destination.
// QRYEDITPROC creates one Editor per dialog at WM_INITDIALOG, keeps it with keep_request, reaches
// it through request_of and deletes it at WM_DESTROY. init fills the edits and sets which buttons
// are shown and enabled from the request's mode, the host edition and whether a query is opened.
// The first real change to any text takes the query lock once. Run, Save and the default branch
// read the texts back into the query first and stop at the first text that fails. QRYDESTPROC
// checks the radio button that matches report_options and writes the checked choice back through
// ok_or_cancel; QRYDESTDLG picks the short or full template and help from the query's
// window/printer option.
enum : int {
    kFields = 105,
    kGroups = 106,
    kFilter = 107,
    kOrder = 108,
    kOpen = 109,
    kSave = 110,
    kRun = 111
};

constexpr uint16_t kHelpOpen = 131, kHelpSave = 132;

// Pairs each edit control with the query text it holds; fill, read and the Clear button all walk
// this same table.
constexpr TextEdit kTexts[] = {
    {kFields, QT_COLUMNS}, {kGroups, QT_REPORT}, {kFilter, QT_CONDITION}, {kOrder, QT_ORDER}};
// Controls that init disables while no query is opened and that a successful Open enables; the
// terminating 0 ends the list for DLGENABLELIST.
constexpr uint16_t kNeedQuery[] = {kFields, kGroups, kFilter, kOrder, kSave, kRun, IDOK, id::kClear, 0};
// Open and Save, hidden together when the request mode has XQ_NO_FILES; zero-terminated like
// kNeedQuery.
constexpr uint16_t kOpenSave[] = {kOpen, kSave, 0};

// Per-dialog state, allocated in QRYEDITPROC at WM_INITDIALOG and deleted there at WM_DESTROY.
struct Editor {
    QRYDEFREQUEST* request;
    bool filling = false;  // the edits are being filled: no change
    bool locked = false;   // the first change took the lock
};

// The filling flag is raised around show_texts so the EN_CHANGE notifications raised by setting
// the texts are ignored in command and do not take the lock.
void fill(HWND dlg, Editor* ed) {
    ed->filling = true;
    show_texts(dlg, ed->request->query, kTexts, std::size(kTexts));
    ed->filling = false;
}

// If read_texts fails, the error is shown and focus moves to the control it reports in failing, or
// to the Fields edit if it leaves failing as set; true only when all four texts were read.
bool checked_texts(HWND dlg, Editor* ed) {
    int failing = kFields;
    if (uint16_t e = read_texts(dlg, ed->request->query, kTexts, std::size(kTexts), &failing)) {
        show_error(dlg, e);
        SetFocus(GetDlgItem(dlg, failing));
        return false;
    }
    return true;
}

// keep_request comes first so that every later message finds this Editor through request_of.
void init(HWND dlg, Editor* ed) {
    keep_request(dlg, ed);
    open_dialog(dlg);
    const QRYDEFREQUEST* r = ed->request;
    for (const TextEdit& t : kTexts) {
        SendDlgItemMessage(dlg, t.item, EM_LIMITTEXT, QT_CAPACITY, 0);
        SendDlgItemMessage(dlg, t.item, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(&word_break));
    }
    fill(dlg, ed);
    if (r->mode & XQ_NO_FILES) DLGHIDELIST(dlg, kOpenSave);
    if (r->host->edition & kEditionNoSave) enable(dlg, kSave, false);
    // With 0 the query-dependent controls stay disabled until Open succeeds.
    if (!r->opened) DLGENABLELIST(dlg, kNeedQuery, 0);
}

void command(HWND dlg, Editor* ed, int item, UINT code) {
    QUERYRECORD* q = ed->request->query;
    if (item >= kFields && item <= kOrder) {
        // Only the first user change counts: changes made during fill and any after the first are
        // ignored. locked is set before lock_query, so a failed lock is not tried again, and the
        // dialog ends with 0.
        if (code != EN_CHANGE || ed->filling || ed->locked) return;
        ed->locked = true;
        if (uint16_t e = lock_query(q)) {
            show_error(dlg, e);
            EndDialog(dlg, 0);
        }
        return;
    }
    if (code != BN_CLICKED) return;
    switch (item) {
        // Run ends the dialog with 2, but only once all texts read back without error.
        case kRun:
            if (checked_texts(dlg, ed)) EndDialog(dlg, 2);
            break;
        case kSave:
            if (checked_texts(dlg, ed)) save_query_file(dlg, q, kHelpSave);
            break;
        // After a successful Open the query counts as opened, the dependent controls are enabled,
        // Save is disabled again on editions without saving, and the edits are refilled under the
        // filling guard.
        case kOpen:
            if (open_query_file(dlg, q, kHelpOpen)) {
                ed->request->opened = 1;
                DLGENABLELIST(dlg, kNeedQuery, 1);
                if (ed->request->host->edition & kEditionNoSave) enable(dlg, kSave, false);
                fill(dlg, ed);
            }
            break;
        case id::kClear:
            // SetDlgItemText raises EN_CHANGE outside fill, so Clear takes the lock just like a
            // typed change if none was taken yet.
            for (const TextEdit& t : kTexts) SetDlgItemText(dlg, t.item, "");
            break;
        default:
            // Every other command goes to ok_or_cancel with the text check as its condition.
            ok_or_cancel(dlg, item, [&] { return checked_texts(dlg, ed); });
            break;
    }
}

// --- Destination ------------------------------------------------------------------------

struct Choice {
    // Radio button id of the choice.
    int item;
    // The report_options value the button stands for.
    uint16_t value;
};
// The short form offers only the first two entries, and CheckRadioButton spans the first to the
// last counted item, so the order and contiguous ids matter.
constexpr Choice kChoices[] = {{101, QD_WINDOW},        {102, QD_PRINTER},   {103, QD_SCREEN},
                               {104, QD_DATABASE_FILE}, {105, QD_DISK_FILE}, {106, QD_CLIPBOARD},
                               {107, QD_ANSWER}};
constexpr uint16_t kTplDestination = 18016, kTplShortDestination = 18017;
constexpr uint16_t kHelpDestination = 352, kHelpShortDestination = 624;

// The short form is used when the query has QO_WINDOW_PRINTER; it selects the template, the help
// and the number of choices.
bool short_form(const QUERYRECORD* q) {
    return (q->options & QO_WINDOW_PRINTER) != 0;
}

}  // namespace
}  // namespace qx::query::dlg

using namespace qx::query;
using namespace qx::query::dlg;

// Before WM_INITDIALOG no Editor is kept, so any earlier message returns FALSE. At WM_DESTROY the
// kept pointer is cleared before the delete, so no later message can reach a freed Editor.
QX_EXPORT BOOL QRYEDITPROC(HWND dlg, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        init(dlg, new Editor{reinterpret_cast<QRYDEFREQUEST*>(lp)});
        return TRUE;
    }
    Editor* ed = request_of<Editor>(dlg);
    if (!ed) return FALSE;
    switch (message) {
        case WM_COMMAND:
            command(dlg, ed, LOWORD(wp), HIWORD(wp));
            return TRUE;
        case WM_DESTROY:
            keep_request(dlg, nullptr);
            delete ed;
            return FALSE;
        default:
            return FALSE;
    }
}

QX_EXPORT BOOL QRYDESTPROC(HWND dlg, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_INITDIALOG) {
        auto* q = reinterpret_cast<QUERYRECORD*>(lp);
        keep_request(dlg, q);
        open_dialog(dlg);
        // Example: in the short form with report_options equal to QD_PRINTER, count is 2 and item
        // becomes 102. Any value not among the counted choices leaves the first button, 101,
        // checked.
        const size_t count = short_form(q) ? 2 : std::size(kChoices);
        int item = kChoices[0].item;
        for (size_t k = 0; k < count; ++k)
            if (kChoices[k].value == q->report_options) item = kChoices[k].item;
        CheckRadioButton(dlg, kChoices[0].item, kChoices[count - 1].item, item);
        return TRUE;
    }
    auto* q = request_of<QUERYRECORD>(dlg);
    if (!q || message != WM_COMMAND) return FALSE;
    // Each choice that has a control in the template and is checked writes its value. The window
    // choice becomes QD_CROSSTAB_WINDOW when the query has QO_CROSSTAB.
    return ok_or_cancel(dlg, LOWORD(wp), [&] {
        for (const Choice& c : kChoices)
            if (GetDlgItem(dlg, c.item) && checked(dlg, c.item))
                q->report_options = c.value == QD_WINDOW && (q->options & QO_CROSSTAB)
                                        ? uint16_t(QD_CROSSTAB_WINDOW)
                                        : c.value;
        return true;
    });
}

// A null query returns 0 without a dialog; only a dialog result of 1 returns 1.
QX_EXPORT int16_t QRYDESTDLG(HWND owner, QUERYRECORD* query) {
    if (!query) return 0;
    const bool s = short_form(query);
    const int16_t r =
        QRYDODIALOG(s ? kTplShortDestination : kTplDestination, s ? kHelpShortDestination : kHelpDestination,
                    owner, QRYDESTPROC, reinterpret_cast<LPARAM>(query));
    return r == 1 ? 1 : 0;
}
