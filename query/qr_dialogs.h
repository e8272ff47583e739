// Helpers shared by the dialogs of the library: running and placing them,
// showing errors, texts of controls, the source combo and list, file
// requests and the query copy.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qr_query.h"
#include "qx/dlgctl.h"
#include "qx/msgbox.h"
#include "qx/querydlg.h"
#include "qxplat/dialogs.h"
#include "qxplat/user.h"

namespace qx::query::msg {
inline constexpr uint16_t kNoDimension = 350;    // "A crosstab must have at least one dimension"
inline constexpr uint16_t kNoCrosstabLib = 430;  // "Can't open crosstab library"
}  // namespace qx::query::msg

namespace qx::query::dlg {

using qxplat::HWND;

namespace id {
inline constexpr int kOk = 1, kCancel = 2, kClear = 3, kHelp = 4;
inline constexpr int kSourceCombo = 101, kSourceList = 102;
}  // namespace id

// String ids and message numbers of the dialogs.
namespace str {
inline constexpr uint16_t kOpenQuery = 20101, kOpenUpdate = 20104;
inline constexpr uint16_t kSaveQuery = 20106, kSaveUpdate = 20108;
inline constexpr uint16_t kQbeNotice = 20040;
inline constexpr uint16_t kUntitled = 20533;
inline constexpr uint16_t kDestinations = 20700;  // 20700 to 20706
inline constexpr uint16_t kColours = 20543;       // 20543 to 20546
inline constexpr uint16_t kValueButton = 20524, kOkButton = 20525;
inline constexpr uint16_t kNoAggregate = 21023;
inline constexpr uint16_t kQueryColumns = 20531, kQueryGroups = 20541;
inline constexpr uint16_t kVariables = 21017, kColumnCommands = 20547;
inline constexpr uint16_t kValidationPrefix = 20436;
}  // namespace str

// Host bits the dialogs read.
inline constexpr uint16_t kCrosstabLibrary = 0x08;  // library presence flags
inline constexpr uint16_t kEditionNoSave = 0x04;    // edition word

// --- Running dialogs ---------------------------------------------------------------

// The help context the next dialog opens with.
uint16_t help_context();
void set_help_context(uint16_t help);
// At WM_INITDIALOG: keeps the help context in "Propdialog", places the
// dialog over its owner and sets up its Help button.
void open_dialog(HWND dialog);
// The request a dialog keeps (GWL_USERDATA).
void keep_request(HWND dialog, void* request);
template <typename T>
T* request_of(HWND dialog) {
    return reinterpret_cast<T*>(qxplat::GetWindowLongPtr(dialog, qxplat::GWL_USERDATA));
}
// The OK and Cancel buttons of a dialog procedure: OK ends the dialog with 1
// once `ok` answers true (it stores what the dialog shows, or shows why it
// cannot), Cancel ends it with 0. TRUE when item is one of them.
template <typename Ok>
qxplat::BOOL ok_or_cancel(HWND dialog, int item, Ok&& ok) {
    if (item == qxplat::IDOK) {
        if (ok()) qxplat::EndDialog(dialog, 1);
        return qxplat::TRUE;
    }
    if (item != qxplat::IDCANCEL) return qxplat::FALSE;
    qxplat::EndDialog(dialog, 0);
    return qxplat::TRUE;
}
// Shows a message number with the insert text in force against the window
// (the active window without one).
void show_error(HWND window, uint16_t error);
// The owner of a dialog.
HWND owner_of(HWND dialog);

// --- Control texts ------------------------------------------------------------------

// An item's text in OEM, at most max characters.
std::string item_text(HWND dialog, int item, size_t max);
void set_item_text(HWND dialog, int item, const std::string& oem);
// A line of a list box (ANSI as shown).
std::string list_line(HWND list, int index);
int list_selection(HWND dialog, int item);
int list_count(HWND dialog, int item);
// Bound text as source text (at most max characters; 33 beyond).
uint16_t source_text(const char* bound, size_t max, std::string* out);
// A number typed in an edit (leading digits), 0 when none.
uint16_t item_number(HWND dialog, int item);
void check(HWND dialog, int item, bool on);
bool checked(HWND dialog, int item);
void enable(HWND dialog, int item, bool on);
void show(HWND dialog, int item, bool on);
// Replaces the caption of a button (a string id).
void set_caption(HWND dialog, int item, uint16_t string_id);

// --- Sources ----------------------------------------------------------------------------

// What the source combo and list of a dialog offer.
struct Sources {
    REPORTHOST* host = nullptr;
    QUERYRECORD* query = nullptr;  // columns and groups
    const uint16_t* kinds = nullptr;
    LISTHEAD* open_files = nullptr;  // QFILENODE
};
// One item of the source list.
struct SourceItem {
    uint16_t kind = 0;
    FILEOBJECT* file = nullptr;
    FIELDREC* field = nullptr;
    const REPENTRY* entry = nullptr;
    const VARRECORD* variable = nullptr;
    uint16_t token = 0;
};

// Collects the open files: the selected file first, then (all set) those of
// the current window and of the other windows, one per name. 88.
uint16_t collect_open_files(REPORTHOST* host, FILEOBJECT* selected, bool all, LISTHEAD* out);
void free_open_files(LISTHEAD* files);
// Fills the combo (101) and shows its first source in the list (102).
void fill_sources(HWND dialog, const Sources& s);
// Fills the list for the source chosen in the combo.
void fill_source_list(HWND dialog, const Sources& s);
// The item at a line of the list; false when there is none.
bool source_item(HWND dialog, const Sources& s, int line, SourceItem* out);
// The text a formula gets for an item (OEM).
std::string item_formula_text(const SourceItem& item);
// The file chosen in the combo, or null.
FILEOBJECT* chosen_file(HWND dialog);

// --- Files --------------------------------------------------------------------------------

// Asks for a query or update file name (kind QK_QUERY or QK_UPDATE) to open
// or to save; name holds the initial name and receives the answer.
bool ask_file_name(HWND owner, uint16_t kind, bool save, uint16_t help, std::string* name);
// Opens a query file into the query: true when it was loaded (225 shows the
// QBE notice and counts as loaded); an error is shown.
bool open_query_file(HWND dialog, QUERYRECORD* query, uint16_t help);
// Saves the query under a name asked for, with the replace question. The
// texts must be current. True when saved; an error is shown.
bool save_query_file(HWND dialog, QUERYRECORD* query, uint16_t help);
// The title of a definition dialog: its own text and the file's name.
std::string dialog_title(QXTEXT title, const QUERYRECORD* query);

// --- Texts in edits ------------------------------------------------------------------------

// An edit showing one of a query's texts as source text.
struct TextEdit {
    int item;
    uint16_t text;  // QT_*
};
// Shows the texts in their edits (33 shown for a text that does not fit).
void show_texts(HWND dialog, const QUERYRECORD* query, const TextEdit* edits, size_t count);
// Reads the edits into the query's texts and checks them (QRYCHKEVAL). On
// an error the texts are put back as they were and *failing is the edit of
// the text that failed.
uint16_t read_texts(HWND dialog, QUERYRECORD* query, const TextEdit* edits, size_t count, int* failing);

// --- Query copies ------------------------------------------------------------------------

// Copies what a query's Cancel restores: texts, capacities, options without
// QO_LISTS, report and header options, file record, the two words, host.
void copy_query(QUERYRECORD* to, const QUERYRECORD* from);
// Deep copy of an entry list (calculations and totals included). 88.
uint16_t copy_list(LISTHEAD* to, const LISTHEAD* from);
// A new entry of a list like another (its node size), after an entry (at
// the head when null). 88.
REPENTRY* insert_entry(LISTHEAD* list, REPENTRY* after);
// Takes the query-file lock when the query has a file; its result.
uint16_t lock_query(QUERYRECORD* query);

// The kind of bound text (DMLK_ANY when it is not a single expression).
uint16_t text_kind(const char* bound);

// --- Formulas ------------------------------------------------------------------------------

// WBREAK as the word-break procedure of an edit control.
int word_break(const char* text, int position, int length, int action);
// The lookup formula dialogs over a formula request: 1 when the builder's
// formula was replaced.
int16_t run_lookup(HWND builder, FORMULAREQUEST* request);
// The files a lookup may use: at least two are needed for the Lookup button.
uint16_t lookup_candidates(REPORTHOST* host, LISTHEAD* out);

// --- Entry lists ---------------------------------------------------------------------------

// The commands that the definition dialogs share with the crosstab
// definition: the sources, inserting, deleting, calculating, selecting and
// moving entries. False for a command of the dialog's own.
bool list_command(HWND dialog, QRYDEFREQUEST* request, int item, qxplat::UINT code, qxplat::LPARAM lp);
// Fills the sources and the entry list afresh.
void show_entries(HWND dialog, QRYDEFREQUEST* request);
// The entry selected in the entry list, or null.
REPENTRY* selected_entry(HWND dialog, QRYDEFREQUEST* request);

// --- Crosstabs ----------------------------------------------------------------------------

// The summary functions of a crosstab in their list order (strings 1990 on).
inline constexpr uint16_t kCrosstabFunctions[] = {TK_COUNT, TK_SUM, TK_AVG, TK_MIN, TK_MAX, TK_SD, TK_VAR};
inline constexpr uint16_t kCrosstabFunctionNames = 1990;
// Fills a combo with the functions and selects the query's summary.
void fill_crosstab_functions(HWND dialog, int item, uint16_t summary);
// The token of the function chosen in a combo.
uint16_t chosen_crosstab_function(HWND dialog, int item);
// The crosstab definition over a definition request: 1 on OK.
int16_t run_crosstab(HWND dialog, QRYDEFREQUEST* request);

}  // namespace qx::query::dlg
