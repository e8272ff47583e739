// The File Import and File Export dialogs (one procedure for both: the
// import dialog has the conflict combo 127), the separator texts they show
// and keep in the settings, and the Unique Index Conflict dialog.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/importexport/importexport.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qx/reqdlg.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/settings.h"
#include "qx/util_dos.h"
#include "qxplat/charset.h"
#include "qxplat/controls.h"
#include "qxplat/user.h"

using namespace qxplat;
using namespace qx::exchange::ie;

namespace {

// Control ids of both dialogs. Only the import dialog has 127 (ID_CONFLICTS), and importing()
// tells the two dialogs apart by that alone. Ids 114, 116, 119, 122, 124 and 128 have no names
// here and are used as bare numbers in show_options.
enum : int {
    ID_FORMAT = 100,
    ID_EXPORT_SOURCE = 103,
    ID_EXPORT_TARGET = 104,
    ID_IMPORT_SOURCE = 105,
    ID_IMPORT_TARGET = 106,
    ID_MERGE_TARGET = 107,
    ID_BROWSE_FIRST = 108,
    ID_BROWSE_SECOND = 109,
    ID_DESCENDING = 110,
    ID_NAMES_FIRST = 111,
    ID_OPTIONS = 112,
    ID_SEPARATOR = 113,
    ID_RECORD_SEP = 115,
    ID_DELIMITER = 117,
    ID_MERGE = 118,
    ID_START_CELL = 120,
    ID_END_CELL = 121,
    ID_NAME_ROW = 123,
    ID_READ_NAMES = 125,
    ID_LOG = 126,
    ID_CONFLICTS = 127,
    ID_CONVERT_IMPORT = 129,
    ID_SQL_CURRENT = 130,
    ID_SQL_KEEP = 131,
    ID_CONVERT_EXPORT = 132,
    ID_INDEX = 133,
};

constexpr uint16_t kImportDialog = 16020;
constexpr uint16_t kExportDialog = 16021;
constexpr uint16_t kConflictDialog = 16080;
constexpr uint16_t kNoIndex = 21023;
// The first of six consecutive strings, 21700 to 21705, that init_dialog loads into the conflict
// combo in order, so a combo position equals the stored conflict_rule.
constexpr uint16_t kFirstConflictChoice = 21700;

// The nine choices of the three text combos: display string and stored text.
struct Choice {
    // Which of the three combos (record separator, field separator, delimiter) the entry belongs
    // to.
    int combo;
    uint16_t display;
    const char* text;
};
// Searched front to back by separator_display and separator_from_text, so the first entry whose
// text or display matches wins.
constexpr Choice kChoices[] = {
    {ID_RECORD_SEP, 21800, "\r"}, {ID_RECORD_SEP, 21801, "\n"}, {ID_RECORD_SEP, 21802, "\r\n"},
    {ID_SEPARATOR, 21803, ","},   {ID_SEPARATOR, 21804, "\t"},  {ID_SEPARATOR, 21805, " "},
    {ID_DELIMITER, 21806, ""},    {ID_DELIMITER, 21807, "\""},  {ID_DELIMITER, 21808, "'"},
};

// Reset by IMPORTEXPORTDIALOG, set by confirm, and returned only when the dialog ends with 1.
int16_t g_chosen = -1;  // the format id the dialog ended with
// Set around each SetDlgItemText the dialog does itself, so the EN_CHANGE it causes is not treated
// as typing and does not re-enter foreign_name_changed and show_options.
bool g_filling = false;  // the dialog is changing its own fields

std::string item_text(HWND d, int id) {
    // Zero-filled, so a failed read gives an empty string; longer texts are cut to 255 characters.
    char text[256] = {};
    GetDlgItemText(d, id, text, sizeof text);
    return text;
}

std::string combo_selection(HWND d, int id) {
    const LRESULT at = SendDlgItemMessage(d, id, CB_GETCURSEL, 0, 0);
    // With no list item selected (a negative result), the typed edit text is used instead, so a
    // value entered by hand still counts.
    if (at < 0) return item_text(d, id);
    char text[256] = {};
    SendDlgItemMessage(d, id, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text));
    return text;
}

void add_string(HWND d, int id, const std::string& text) {
    SendDlgItemMessage(d, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void select_string(HWND d, int id, const std::string& text) {
    // The exact-match search starts from the top (-1). When nothing matches, the text is put into
    // the edit part instead, so a stored value that is not in the list still shows.
    const LRESULT at = SendDlgItemMessage(d, id, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (at >= 0) SendDlgItemMessage(d, id, CB_SETCURSEL, WPARAM(at), 0);
    else SetDlgItemText(d, id, text.c_str());
}

void show(HWND d, int id, bool on) { ShowWindow(GetDlgItem(d, id), on ? SW_SHOW : SW_HIDE); }

bool importing(HWND d) { return GetDlgItem(d, ID_CONFLICTS) != nullptr; }

const std::list<IEFORMAT>& formats(HWND d) { return importing(d) ? registry()->imports : registry()->exports; }

// The first format of the current direction whose title matches exactly, or nullptr. Every caller
// checks for nullptr or passes the result on to show_options, which ignores it.
const IEFORMAT* format_titled(HWND d, const std::string& title) {
    for (const IEFORMAT& f : formats(d))
        if (f.title == title) return &f;
    return nullptr;
}

// The extension of a pattern ("*.CSV" gives ".CSV"), or empty.
std::string pattern_extension(const std::string& pattern) {
    // The last dot is used, so "*.CSV" gives ".CSV" and a pattern without a dot gives an empty
    // string.
    const size_t dot = pattern.find_last_of('.');
    return dot == std::string::npos ? std::string() : pattern.substr(dot);
}

// ASCII-only uppercasing, used to compare file extensions without regard to case.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// Measured once per dialog: a nonzero top (options_area[1]) means already measured, and
// init_dialog clears it. The group box's screen rectangle is mapped to dialog coordinates and
// inset by 4. The top also skips 12 more, plus 28 on import. Example: a box at (10,50)-(300,200)
// gives {14,66,296,196} on export and a top of 94 on import.
void measure_options(HWND d) {
    IEJOB& j = job();
    if (j.options_area[1]) return;
    RECT r{};
    HWND group = GetDlgItem(d, ID_OPTIONS);
    if (!group) return;
    GetWindowRect(group, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    MapWindowPoints(nullptr, d, corners, 2);
    j.options_area[0] = int16_t(corners[0].x + 4);
    j.options_area[1] = int16_t(corners[0].y + 4 + 12 + (importing(d) ? 28 : 0));
    j.options_area[2] = int16_t(corners[1].x - 4);
    j.options_area[3] = int16_t(corners[1].y - 4);
}

// Hides every format-specific control and then shows those of the format's layout. The format's
// before and after hooks run around that, each given the job and the dialog handle as an integer.
// Then the extension of the foreign file name is brought in line with the format's pattern. A null
// format changes nothing.
void show_options(HWND d, const IEFORMAT* f) {
    if (!f) return;
    IEJOB& j = job();
    const bool imp = importing(d);
    measure_options(d);
    if (f->options.before_options) f->options.before_options(&j, reinterpret_cast<uintptr_t>(d));
    // Separator, delimiter and SQL controls start hidden in both directions. The spreadsheet range
    // controls are hidden on import, and names-first on export.
    for (int id : {113, 114, 115, 116, 117, 128, int(ID_SQL_CURRENT), int(ID_SQL_KEEP)}) show(d, id, false);
    if (imp) {
        for (int id = 119; id <= 125; ++id) show(d, id, false);
        show(d, ID_CONVERT_IMPORT, false);
    } else {
        show(d, ID_NAMES_FIRST, false);
        show(d, ID_CONVERT_EXPORT, false);
    }
    // Spreadsheet shows the import range controls 119 to 125, or names-first on export. Delimited
    // adds the field separator (113, 114) to everything text shows. Text shows 115 to 117, 128 and
    // the conversion box. SQL shows the two SQL boxes and clears the database-side field.
    switch (f->layout) {
    case IE_LAYOUT_SPREADSHEET:
        if (imp)
            for (int id = 119; id <= 125; ++id) show(d, id, true);
        else show(d, ID_NAMES_FIRST, true);
        break;
    case IE_LAYOUT_DELIMITED:
        show(d, 113, true);
        show(d, 114, true);
        [[fallthrough]];
    case IE_LAYOUT_TEXT:
        for (int id : {115, 116, 117, 128}) show(d, id, true);
        show(d, imp ? ID_CONVERT_IMPORT : ID_CONVERT_EXPORT, true);
        break;
    case IE_LAYOUT_SQL:
        show(d, ID_SQL_CURRENT, true);
        show(d, ID_SQL_KEEP, true);
        g_filling = true;
        SetDlgItemText(d, imp ? ID_IMPORT_TARGET : ID_EXPORT_SOURCE, "");
        g_filling = false;
        break;
    default: break;
    }
    InvalidateRect(d, nullptr, TRUE);
    if (f->options.after_options) f->options.after_options(&j, reinterpret_cast<uintptr_t>(d));
    // The field on the non-database side: the import source, or the export target.
    const int foreign = imp ? ID_IMPORT_SOURCE : ID_EXPORT_TARGET;
    const std::string ext = pattern_extension(f->pattern);
    std::string name = item_text(d, foreign);
    // Only a pattern with an extension rewrites the name. The old extension is cut only when its
    // dot follows the last backslash or colon, so a dot in a directory name is kept. Example:
    // "C:\OUT\SALES.TXT" with "*.CSV" becomes "C:\OUT\SALES.CSV", and an empty field becomes
    // "*.CSV".
    if (!ext.empty()) {
        const size_t dot = name.find_last_of('.');
        const size_t slash = name.find_last_of("\\:");
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
        name = name.empty() ? f->pattern : name + ext;
        g_filling = true;
        SetDlgItemText(d, foreign, name.c_str());
        g_filling = false;
    }
    // foreign_name_changed skips this format, so typing the current format's own extension changes
    // nothing. Confirm and cancel clear it.
    registry()->shown = f;
}

// A typed foreign name whose extension is another format's selects that format.
void foreign_name_changed(HWND d, int id) {
    std::string name = item_text(d, id);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos) return;
    const std::string ext = upper(name.substr(dot));
    for (const IEFORMAT& f : formats(d)) {
        if (&f == registry()->shown || f.pattern.empty() || upper(pattern_extension(f.pattern)) != ext) continue;
        select_string(d, ID_FORMAT, f.title);
        show_options(d, &f);
        return;
    }
}

// Lists the names of open files, with the current window's files first when asked, then those of
// each window in WINDOWLIST order. A name already listed, including current-window files met again
// later, is added once. The current window's current file ends up selected.
void fill_open_files(HWND d, int id, bool current_first) {
    SendDlgItemMessage(d, id, CB_RESETCONTENT, 0, 0);
    WINDOWCONTEXT* w = qx::records::current_window();
    std::vector<std::string> names;
    auto add_window = [&](WINDOWCONTEXT* c) {
        for (LISTNODE* n = c->open_files.first; n; n = n->next) {
            const std::string name = reinterpret_cast<FILEOBJECT*>(n)->name;
            bool seen = false;
            for (const std::string& s : names) seen = seen || s == name;
            if (!seen) names.push_back(name);
        }
    };
    if (current_first && w) add_window(w);
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) add_window(reinterpret_cast<WINDOWCONTEXT*>(n));
    for (const std::string& s : names) add_string(d, id, s);
    if (w && w->current_file) select_string(d, id, w->current_file->name);
}

void fill_indexes(HWND d) {
    SendDlgItemMessage(d, ID_INDEX, CB_RESETCONTENT, 0, 0);
    // The no-index string is always entry 0. It is the one selected when there is no current file
    // or the file has no current index.
    add_string(d, ID_INDEX, qx::load_ansi_string(kNoIndex));
    WINDOWCONTEXT* w = qx::records::current_window();
    FILEOBJECT* f = w ? w->current_file : nullptr;
    if (!f) {
        SendDlgItemMessage(d, ID_INDEX, CB_SETCURSEL, 0, 0);
        return;
    }
    for (LISTNODE* n = f->indexes.first; n; n = n->next) add_string(d, ID_INDEX, reinterpret_cast<INDEXREC*>(n)->name);
    if (f->current_index) select_string(d, ID_INDEX, f->current_index->name);
    else SendDlgItemMessage(d, ID_INDEX, CB_SETCURSEL, 0, 0);
}

// The order matters. The closing flag and the option-area measurement are reset first, then the
// direction's own fields are filled from the job. The format is then chosen, and its options are
// shown before the separator combos are filled. So show_options and its hooks run while those
// combos are still empty.
void init_dialog(HWND d) {
    Registry* reg = registry();
    IEJOB& j = job();
    reg->closing = false;
    j.options_area[1] = 0;
    WINDOWCONTEXT* w = qx::records::current_window();
    FILEOBJECT* current = w ? w->current_file : nullptr;
    if (importing(d)) {
        reg->direction = kImport;
        // The box is the inverse of IE_ANSI: checked when the flag is clear. confirm writes it
        // back the same way.
        CheckDlgButton(d, ID_CONVERT_IMPORT, (j.options & IE_ANSI) ? 0 : 1);
        char cell[16];
        CELLREFTEXT(cell, j.start_row, j.start_column);
        SetDlgItemText(d, ID_START_CELL, cell);
        CELLREFTEXT(cell, j.end_row, j.end_column);
        SetDlgItemText(d, ID_END_CELL, cell);
        // confirm stores a name row of 0 as -1. Any negative value shows as 0, with Read Names
        // unchecked and the row field disabled.
        const int row = j.name_row < 0 ? 0 : j.name_row;
        SetDlgItemText(d, ID_NAME_ROW, std::to_string(row).c_str());
        CheckDlgButton(d, ID_READ_NAMES, row ? 1 : 0);
        EnableWindow(GetDlgItem(d, ID_NAME_ROW), row ? TRUE : FALSE);
        for (const IEFORMAT& f : reg->imports) add_string(d, ID_FORMAT, f.title);
        // A name starting with '*' counts as unnamed for named(), and lets browse propose a target
        // from the chosen source.
        SetDlgItemText(d, ID_IMPORT_TARGET, "*.QXF");
        // Merging needs an open file to merge into, so without a current file the merge flag is
        // dropped and the plain target field is shown.
        if (!current) j.options &= uint8_t(~IE_MERGE);
        const bool merge = j.options & IE_MERGE;
        show(d, ID_IMPORT_TARGET, !merge);
        show(d, ID_MERGE_TARGET, merge);
        CheckDlgButton(d, ID_MERGE, merge ? 1 : 0);
        fill_open_files(d, ID_MERGE_TARGET, true);
        for (uint16_t i = 0; i < 6; ++i) add_string(d, ID_CONFLICTS, qx::load_ansi_string(uint16_t(kFirstConflictChoice + i)));
        // A stored rule outside the six choices falls back to the first one.
        SendDlgItemMessage(d, ID_CONFLICTS, CB_SETCURSEL, WPARAM(j.conflict_rule < 6 ? j.conflict_rule : 0), 0);
    } else {
        reg->direction = kExport;
        CheckDlgButton(d, ID_DESCENDING, (j.options & IE_DESCENDING) ? 1 : 0);
        CheckDlgButton(d, ID_NAMES_FIRST, (j.options & IE_NAMES_FIRST) ? 1 : 0);
        CheckDlgButton(d, ID_CONVERT_EXPORT, (j.options & IE_ANSI) ? 0 : 1);
        for (const IEFORMAT& f : reg->exports) add_string(d, ID_FORMAT, f.title);
        fill_open_files(d, ID_EXPORT_SOURCE, false);
        fill_indexes(d);
    }
    // These title pointers point into a format's title and are set by confirm for its direction.
    const char* title = importing(d) ? j.source_title : j.target_title;
    if (title) select_string(d, ID_FORMAT, title);
    // When the stored title matched nothing, the first format is selected.
    if (SendDlgItemMessage(d, ID_FORMAT, CB_GETCURSEL, 0, 0) < 0) SendDlgItemMessage(d, ID_FORMAT, CB_SETCURSEL, 0, 0);
    show_options(d, format_titled(d, combo_selection(d, ID_FORMAT)));
    for (const Choice& c : kChoices) add_string(d, c.combo, qx::load_ansi_string(c.display));
    // Each stored value shows as its choice's display string when it equals a choice's text,
    // otherwise as comma-separated byte codes.
    select_string(d, ID_SEPARATOR, separator_display(j.field_separator));
    select_string(d, ID_RECORD_SEP, separator_display(j.record_separator));
    select_string(d, ID_DELIMITER, separator_display(j.field_delimiter));
    CheckDlgButton(d, ID_LOG, (j.report_flags & IE_LOG_ERRORS) ? 1 : 0);
    CheckDlgButton(d, ID_SQL_CURRENT, (j.report_flags & IE_SQL_CURRENT) ? 1 : 0);
    CheckDlgButton(d, ID_SQL_KEEP, (j.report_flags & IE_SQL_KEEP) ? 1 : 0);
}

constexpr uint16_t kOpenFileRequest = 0x1001;  // the common Open dialog

// Browse (108, 109): a file chosen in the Open File dialog, which lists the
// files of the format's pattern (database files on the system's side). A
// database file for a combo of open files (the export's source, a merge
// target) is opened and selected there; any other name goes into its field,
// and a chosen import source names the new file after it.
void browse(HWND d, int button) {
    // The database side is the second button on import and the first on export. There the listed
    // pattern is always "*.QXF", as it is when the format has no pattern of its own.
    const bool imp = importing(d);
    const bool merge = imp && IsDlgButtonChecked(d, ID_MERGE);
    const bool system_side = imp ? button == ID_BROWSE_SECOND : button == ID_BROWSE_FIRST;
    // On import, the second button fills the merge combo when Merge is checked and the plain
    // target field otherwise.
    const int field = imp ? (button == ID_BROWSE_FIRST ? ID_IMPORT_SOURCE : (merge ? ID_MERGE_TARGET : ID_IMPORT_TARGET))
                          : (button == ID_BROWSE_FIRST ? ID_EXPORT_SOURCE : ID_EXPORT_TARGET);
    const IEFORMAT* f = format_titled(d, combo_selection(d, ID_FORMAT));
    const std::string pattern = system_side || !f || f->pattern.empty() ? std::string("*.QXF") : f->pattern;
    char name[80] = {};
    uint16_t ok = 0;
    // The request runs under catch_errors. A trapped error is reported and changes nothing, and so
    // do a cancel (ok other than 1) or an empty name.
    const uint16_t e = qx::host::catch_errors(TRAP_CALLBACK, [&] {
        ok = qx::host::general_request(20102, 0, name, 78, pattern.c_str(), ADA_NEEDTEXT | ADA_FILENAME,
                                       kOpenFileRequest);
    });
    if (e) qx::host::report_error(REPORT_SHOW, e);
    if (e || ok != 1 || !name[0]) return;
    // A nonzero result from TRYOPENDBFILE ends here. Otherwise the current window's current file
    // is taken as the one just opened. It is added to the combo once and selected, and on export
    // the index list is refilled for it.
    if (field == ID_EXPORT_SOURCE || field == ID_MERGE_TARGET) {
        if (TRYOPENDBFILE(name, 33, 8)) return;
        WINDOWCONTEXT* w = qx::records::current_window();
        if (!w || !w->current_file) return;
        const std::string opened = w->current_file->name;
        if (SendDlgItemMessage(d, field, CB_FINDSTRINGEXACT, WPARAM(-1), LPARAM(opened.c_str())) < 0)
            add_string(d, field, opened);
        select_string(d, field, opened);
        if (field == ID_EXPORT_SOURCE) fill_indexes(d);
        return;
    }
    char ansi[80] = {};
    // The field gets the ANSI form of the name, while PATHSPLIT below works on the name as
    // returned.
    OemToAnsi(name, ansi);
    SetDlgItemText(d, field, ansi);
    SendDlgItemMessage(d, field, EM_SETSEL, 0, -1);
    // Only a chosen import source proposes a target, and only when the target is empty or starts
    // with '*'. Example: "C:\DATA\SALES.CSV" gives "SALES.QXF". g_filling is left clear when the
    // source text is set, so its change can pick the format by extension as typed text would.
    if (field != ID_IMPORT_SOURCE) return;
    const std::string target = item_text(d, ID_IMPORT_TARGET);
    if (!target.empty() && target[0] != '*') return;
    char dir[128] = {}, file[64] = {}, base[64] = {}, ext[16] = {};
    PATHSPLIT(name, dir, file, base, ext);
    SetDlgItemText(d, ID_IMPORT_TARGET, (std::string(base) + ".QXF").c_str());
    SendDlgItemMessage(d, ID_IMPORT_TARGET, EM_SETSEL, 0, -1);
}

// A name field that must hold a file name: false (with the error shown) when not.
bool named(HWND d, int id, const std::string& text) {
    // An empty name or one starting with '*' is refused. The error is shown and focus moves to the
    // field.
    if (!text.empty() && text[0] != '*') return true;
    qx::host::show_error_box(nullptr, qx::msg::kFromAndToFilesMustBeSpecified);
    SetFocus(GetDlgItem(d, id));
    return false;
}

void copy_name(char* out, const std::string& text) {
    // Zero-filled and cut to IE_NAME_SIZE - 1 characters, so the copy is always NUL-terminated.
    std::memset(out, 0, IE_NAME_SIZE);
    std::strncpy(out, text.c_str(), IE_NAME_SIZE - 1);
}

// OK: the job from the dialog; false when the dialog stays.
bool confirm(HWND d) {
    // Every check comes before the first write to the job, so an OK that is refused leaves the job
    // as it was.
    IEJOB& j = job();
    const IEFORMAT* f = format_titled(d, combo_selection(d, ID_FORMAT));
    if (!f) return false;
    // SQL formats need no target name; show_options clears the database-side field for them.
    const bool sql = f->layout == IE_LAYOUT_SQL;
    bool convert = false;
    if (!importing(d)) {
        const std::string target = item_text(d, ID_EXPORT_TARGET);
        if (!sql && !named(d, ID_EXPORT_TARGET, target)) return false;
        copy_name(j.target_name, target);
        copy_name(j.source_name, combo_selection(d, ID_EXPORT_SOURCE));
        j.target_format = const_cast<IEFORMAT*>(f);
        j.target_title = f->title.c_str();
        j.source_format = nullptr;
        j.source_title = nullptr;
        // Only these two bits are replaced; the other option bits are kept.
        j.options = uint8_t(j.options & ~(IE_NAMES_FIRST | IE_DESCENDING));
        if (IsDlgButtonChecked(d, ID_NAMES_FIRST)) j.options |= IE_NAMES_FIRST;
        if (IsDlgButtonChecked(d, ID_DESCENDING)) j.options |= IE_DESCENDING;
        convert = IsDlgButtonChecked(d, ID_CONVERT_EXPORT);
    } else {
        const std::string source = item_text(d, ID_IMPORT_SOURCE);
        if (!named(d, ID_IMPORT_SOURCE, source)) return false;
        const bool merge = IsDlgButtonChecked(d, ID_MERGE);
        const int target_id = merge ? ID_MERGE_TARGET : ID_IMPORT_TARGET;
        const std::string target = merge ? combo_selection(d, ID_MERGE_TARGET) : item_text(d, ID_IMPORT_TARGET);
        if (!sql && !named(d, target_id, target)) return false;
        int16_t start_row = 0, start_column = 0, end_row = 0, end_column = 0;
        PARSECELLREF(item_text(d, ID_START_CELL).c_str(), &start_row, &start_column);
        PARSECELLREF(item_text(d, ID_END_CELL).c_str(), &end_row, &end_column);
        // atoi gives 0 for an empty or non-numeric row, and 0 is stored as -1.
        int16_t name_row = int16_t(std::atoi(item_text(d, ID_NAME_ROW).c_str()));
        if (name_row == 0) name_row = -1;
        // All four parsed cell values must be nonzero. An end before its start is refused only
        // when the end is positive: end row 3 with start row 5 fails, while a negative end passes.
        if (!start_row || !start_column || !end_row || !end_column || (end_row > 0 && end_row < start_row) ||
            (end_column > 0 && end_column < start_column)) {
            qx::host::show_error_box(nullptr, qx::msg::kInvalidParameter);
            SetFocus(GetDlgItem(d, ID_START_CELL));
            return false;
        }
        copy_name(j.source_name, source);
        copy_name(j.target_name, target);
        j.source_format = const_cast<IEFORMAT*>(f);
        j.source_title = f->title.c_str();
        j.target_format = nullptr;
        j.target_title = nullptr;
        j.options = uint8_t(merge ? (j.options | IE_MERGE) : (j.options & ~IE_MERGE));
        j.start_row = start_row;
        j.start_column = start_column;
        j.end_row = end_row;
        j.end_column = end_column;
        j.name_row = name_row;
        // With no conflict choice selected, rule 0 is stored.
        const LRESULT rule = SendDlgItemMessage(d, ID_CONFLICTS, CB_GETCURSEL, 0, 0);
        j.conflict_rule = uint16_t(rule < 0 ? 0 : rule);
        convert = IsDlgButtonChecked(d, ID_CONVERT_IMPORT);
    }
    // IE_ANSI is set when the conversion box is clear, the inverse that init_dialog shows.
    j.options = uint8_t(convert ? (j.options & ~IE_ANSI) : (j.options | IE_ANSI));
    j.report_flags = uint8_t(j.report_flags & ~(IE_LOG_ERRORS | IE_SQL_CURRENT | IE_SQL_KEEP));
    if (IsDlgButtonChecked(d, ID_LOG)) j.report_flags |= IE_LOG_ERRORS;
    if (IsDlgButtonChecked(d, ID_SQL_CURRENT)) j.report_flags |= IE_SQL_CURRENT;
    if (IsDlgButtonChecked(d, ID_SQL_KEEP)) j.report_flags |= IE_SQL_KEEP;
    // Both flags are worked out again from the texts. IE_RECORD_SEP follows a non-empty record
    // separator and IE_DELIMITED a non-empty delimiter. The field separator sets no flag.
    j.options = uint8_t(j.options & ~(IE_DELIMITED | IE_RECORD_SEP));
    separator_from_text(item_text(d, ID_RECORD_SEP).c_str(), j.record_separator);
    if (j.record_separator[0]) j.options |= IE_RECORD_SEP;
    separator_from_text(item_text(d, ID_SEPARATOR).c_str(), j.field_separator);
    separator_from_text(item_text(d, ID_DELIMITER).c_str(), j.field_delimiter);
    if (j.field_delimiter[0]) j.options |= IE_DELIMITED;
    // This id is what IMPORTEXPORTDIALOG returns for this OK.
    g_chosen = int16_t(f->id);
    registry()->shown = nullptr;
    // The after hook runs a second time, on OK, only when the format asks for it with
    // after_on_confirm.
    if (f->options.after_on_confirm && f->options.after_options)
        f->options.after_options(&j, reinterpret_cast<uintptr_t>(d));
    // The settings keep each separator as decimal byte codes: a tab gives "9" and "\r\n" gives
    // "13,10".
    WRITEPROFSN(QXSEC_MAIN, "Fieldsep", separator_codes(j.field_separator).c_str());
    WRITEPROFSN(QXSEC_MAIN, "Recordsep", separator_codes(j.record_separator).c_str());
    WRITEPROFSN(QXSEC_MAIN, "Quotes", separator_codes(j.field_delimiter).c_str());
    return true;
}

void command(HWND d, int id, int code) {
    Registry* reg = registry();
    // Once OK or Cancel has set closing, later notifications, such as those sent while the dialog
    // ends, are ignored.
    if (reg->closing) return;
    switch (id) {
    case ID_FORMAT:
        if (code == CBN_SELCHANGE) show_options(d, format_titled(d, combo_selection(d, ID_FORMAT)));
        break;
    case ID_EXPORT_SOURCE:
        if (code == CBN_SELCHANGE) {
            WINDOWCONTEXT* w = qx::records::current_window();
            const std::string name = combo_selection(d, ID_EXPORT_SOURCE);
            // The first window that has an open file of the chosen name makes that file current.
            // The index list is then refilled from the current window's current file.
            for (LISTNODE* n = WINDOWLIST.first; n; n = n->next)
                if (FILEOBJECT* f = qx::records::find_open_file(reinterpret_cast<WINDOWCONTEXT*>(n), name.c_str())) {
                    SETCURFILE(f);
                    break;
                }
            (void)w;
            fill_indexes(d);
        }
        break;
    case ID_EXPORT_TARGET:
    case ID_IMPORT_SOURCE:
        // Only typed changes are acted on; text the dialog sets itself carries g_filling.
        if (code == EN_CHANGE && !g_filling) foreign_name_changed(d, id);
        break;
    case ID_BROWSE_FIRST:
    case ID_BROWSE_SECOND:
        if (code == BN_CLICKED) browse(d, id);
        break;
    // Only the visibility changes here; the merge flag reaches the job at OK.
    case ID_MERGE: {
        const bool merge = IsDlgButtonChecked(d, ID_MERGE);
        show(d, ID_MERGE_TARGET, merge);
        show(d, ID_IMPORT_TARGET, !merge);
        break;
    }
    case ID_READ_NAMES:
        if (IsDlgButtonChecked(d, ID_READ_NAMES)) {
            // Checking the box while the field is disabled proposes row 1; a row already typed is
            // kept. Unchecking writes 0, which confirm stores as -1.
            if (!IsWindowEnabled(GetDlgItem(d, ID_NAME_ROW))) SetDlgItemText(d, ID_NAME_ROW, "1");
            EnableWindow(GetDlgItem(d, ID_NAME_ROW), TRUE);
        } else {
            SetDlgItemText(d, ID_NAME_ROW, "0");
            EnableWindow(GetDlgItem(d, ID_NAME_ROW), FALSE);
        }
        break;
    case ID_INDEX:
        // The choice applies to the current file at once, not at OK, so a later Cancel does not
        // undo it. The last index with the chosen name wins, and no match, as with the no-index
        // entry, clears the current index.
        if (code == CBN_SELCHANGE) {
            WINDOWCONTEXT* w = qx::records::current_window();
            FILEOBJECT* f = w ? w->current_file : nullptr;
            if (!f) break;
            const std::string name = combo_selection(d, ID_INDEX);
            f->current_index = nullptr;
            for (LISTNODE* n = f->indexes.first; n; n = n->next)
                if (name == reinterpret_cast<INDEXREC*>(n)->name) f->current_index = reinterpret_cast<INDEXREC*>(n);
        }
        break;
    case IDOK:
        // A refused confirm keeps the dialog open with focus on the faulty field.
        if (!confirm(d)) break;
        reg->closing = true;
        EndDialog(d, 1);
        break;
    case IDCANCEL:
        reg->shown = nullptr;
        reg->closing = true;
        EndDialog(d, 0);
        break;
    default: break;
    }
}

// ---- The Unique Index Conflict dialog ----

void fill_list(HWND d, int id, const std::vector<std::string>& texts) {
    // Clears the list box and then adds the texts in vector order.
    SendDlgItemMessage(d, id, LB_RESETCONTENT, 0, 0);
    for (const std::string& t : texts) SendDlgItemMessage(d, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
}

const ConflictView* conflict_view(HWND d) {
    // Combo 104 is filled in the same order as conflict_views, so the selected position indexes
    // the view directly. No selection, or a position past the end, gives nullptr.
    const LRESULT at = SendDlgItemMessage(d, 104, CB_GETCURSEL, 0, 0);
    const std::vector<ConflictView>& views = registry()->conflict_views;
    return at >= 0 && size_t(at) < views.size() ? &views[size_t(at)] : nullptr;
}

}  // namespace

namespace qx::exchange::ie {

// Example: "\t" gives the display string 21804, while a stored "|" with no matching choice gives
// "124".
std::string separator_display(const char* stored) {
    for (const Choice& c : kChoices)
        if (std::strcmp(stored, c.text) == 0) return qx::load_ansi_string(c.display);
    return separator_codes(stored);
}

std::string separator_codes(const char* stored) {
    std::string out;
    // Reads at most IE_SEP_SIZE bytes and stops at the first NUL. Bytes are read as unsigned, so
    // 200 gives "200", and an empty text gives an empty string.
    for (size_t i = 0; i < IE_SEP_SIZE && stored[i]; ++i) {
        if (!out.empty()) out += ',';
        out += std::to_string(uint8_t(stored[i]));
    }
    return out;
}

// The output is always built in a zeroed buffer and copied whole, IE_SEP_SIZE bytes, so it is
// always NUL-terminated. A text equal to a choice's display string gives that choice's text.
void separator_from_text(const char* text, char* stored) {
    char out[IE_SEP_SIZE] = {};
    for (const Choice& c : kChoices)
        if (qx::load_ansi_string(c.display) == text) {
            std::strncpy(out, c.text, IE_SEP_SIZE - 1);
            std::memcpy(stored, out, IE_SEP_SIZE);
            return;
        }
    // Text that starts with a digit is read as byte codes, so a literal digit can never be a
    // separator: "5" gives byte 5. Example: "13, 10" gives "\r\n" and "9,300" gives "\t". "0"
    // gives nothing, since each code must be in 1 to 255.
    if (text[0] >= '0' && text[0] <= '9') {
        size_t n = 0;
        const char* p = text;
        while (n < IE_SEP_SIZE - 1 && *p >= '0' && *p <= '9') {
            // strtol moves p past the digits it read. Spaces around each comma are skipped, and
            // anything other than a comma ends the list.
            const long code = std::strtol(p, const_cast<char**>(&p), 10);
            if (code > 255 || code <= 0) break;
            out[n++] = char(code);
            while (*p == ' ') ++p;
            if (*p != ',') break;
            ++p;
            while (*p == ' ') ++p;
        }
    } else {
        // Any other text is kept as typed, cut to IE_SEP_SIZE - 1 characters.
        std::strncpy(out, text, IE_SEP_SIZE - 1);
    }
    std::memcpy(stored, out, IE_SEP_SIZE);
}

}  // namespace qx::exchange::ie

extern "C" {

int16_t IMPORTEXPORTDIALOG(uint16_t exporting) {
    // The registry is set up on first use; a nonzero result from INITIMPORTEXPORT ends with -1
    // before any dialog.
    if (!registry())
        if (INITIMPORTEXPORT()) return -1;
    g_chosen = -1;
    const int16_t r = QXDIALOGBOXPARAM(exporting ? kExportDialog : kImportDialog, HWNDFRAME, IEPROC, exporting);
    // The chosen format's id on OK, and -1 on cancel or when the dialog cannot run.
    return r == 1 ? g_chosen : int16_t(-1);
}

BOOL IEPROC(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        // The property is set before init_dialog runs and removed again on WM_DESTROY.
        SetProp(dialog, "Propdialog", reinterpret_cast<HANDLE>(uintptr_t(importing(dialog) ? 152 : 192)));
        init_dialog(dialog);
        return 1;
    case WM_DESTROY: RemoveProp(dialog, "Propdialog"); return 0;
    // The low word is the control id and the high word the notification code; every command is
    // reported as handled.
    case WM_COMMAND: command(dialog, LOWORD(wparam), HIWORD(wparam)); return 1;
    default: return 0;
    }
}

// List 106 shows the new record's texts. Combo 104 names each conflicting index, and list 105
// shows the existing texts of the view selected there. The first view is selected at start.
BOOL CONFLICTPROC(HWND d, UINT message, WPARAM wparam, LPARAM) {
    Registry* reg = registry();
    switch (message) {
    case WM_INITDIALOG:
        fill_list(d, 106, reg->conflict_new);
        for (const ConflictView& v : reg->conflict_views) add_string(d, 104, v.index_name);
        SendDlgItemMessage(d, 104, CB_SETCURSEL, 0, 0);
        if (const ConflictView* v = conflict_view(d)) fill_list(d, 105, v->texts);
        return 1;
    case WM_COMMAND: {
        const int id = LOWORD(wparam);
        const int code = HIWORD(wparam);
        if (id == 104 && code == CBN_SELCHANGE) {
            if (const ConflictView* v = conflict_view(d)) fill_list(d, 105, v->texts);
            SendDlgItemMessage(d, 105, LB_SETTOPINDEX, 0, 0);
            SendDlgItemMessage(d, 106, LB_SETTOPINDEX, 0, 0);
            return 1;
        }
        // Any notification from list 106 scrolls list 105 to the same top line, so the two lists
        // stay aligned.
        if (id == 106) {
            SendDlgItemMessage(d, 105, LB_SETTOPINDEX, WPARAM(SendDlgItemMessage(d, 106, LB_GETTOPINDEX, 0, 0)), 0);
            return 1;
        }
        // Buttons 107 to 111 end the dialog with 0 to 4. Before ending, 111 moves the conflict
        // whose record id matches the selected view to the front of the list, splicing the node in
        // place.
        if (id >= 107 && id <= 111) {
            if (id == 111)
                if (const ConflictView* v = conflict_view(d)) {
                    for (auto it = reg->conflicts.begin(); it != reg->conflicts.end(); ++it)
                        if (it->record_id == v->record_id) {
                            reg->conflicts.splice(reg->conflicts.begin(), reg->conflicts, it);
                            break;
                        }
                }
            EndDialog(d, id - 107);
            return 1;
        }
        if (id == IDCANCEL) {
            // Cancel ends with 2, the same result as button 109.
            EndDialog(d, 2);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

uint16_t run_conflict_dialog() {
    const int16_t r = QXDIALOGBOXPARAM(kConflictDialog, HWNDFRAME, CONFLICTPROC, 0);
    // A negative result, when the dialog could not run, is reported as 2, the same as Cancel.
    return r < 0 ? 2 : uint16_t(r);
}

}  // extern "C"
