// The File Definition dialog: the fields of the window's files, changed in
// place on the file and field records, each change marking its file; the
// command that ran the dialog saves or applies what it marked.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "exchange/filedialogs/common.h"
#include "exchange/filedialogs/filedialogs.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "ports/recordreads.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/errortext.h"
#include "qx/fe_storage.h"
#include "qx/msgnum.h"
#include "qx/numfmtdlg.h"
#include "qx/querydlg.h"
#include "qx/reqdlg.h"
#include "qx/resources.h"
#include "qx/util_heap.h"
#include "qxplat/charset.h"
#include "qxplat/globalmem.h"

using namespace qxplat;
using namespace qx::exchange::fd;

namespace {

// Edits the field definitions of the current window's open files while a modal dialog runs,
// changing the file and field records in place. FILEDEFDIALOG sets up a FileDefRun with four
// scratch text buffers and runs FILERREQ, which keeps the run as the dialog's record. Each command
// changes the chosen file's fields and marks the file changed, and then refresh redraws the
// field's line and re-enables the buttons. Before Add is used, a working field holds the chosen
// type and format. New passwords wait in a map keyed by file until take_new_passwords collects
// them. CHANGEFIELDTYPE and INDEXCHANGEOK also serve the smaller field-properties dialog run by
// FIELDPROPSDLG.
enum : int {
    kValidation = 110,
    kCalculation = 111,
    kRequired = 113,
    kAdd = 115,
    kDelete = 116,
    kList = 117,
    kReadOnly = 118,
    kDefault = 119,
    kRename = 121,
    kNonStored = 122,
    kType = 123,
    kFormat = 124,
    kHelpText = 125,
    kComment = 126,
    kIndex = 127,
    kPasswords = 128,
    kFile = 129,
    kCopy = 130,
    kPaste = 131,
    kUse = 132,
    kSave = 133,
};
// Size of each of the four scratch text buffers: 256 characters plus the terminator. It bounds the
// memsets and snprintf copies in formula and attached_text.
constexpr int kTextRoom = 257;
// Under the headers of the list: properties, index, format, then the
// numbers of the definition line.
constexpr int kTabStops[6] = {60, 114, 142, 232, 246, 260};
// Name of the private clipboard format. Copy writes it beside CF_TEXT, Paste reads only it, and
// whether it is present decides if Paste is enabled.
constexpr char kClipFormat[] = "QXCLIPFLD";
// Longest definition line: field_definition_text cuts the copied line to this length, and
// paste_field rejects a first line longer than this.
constexpr size_t kDefLineMax = 312;
// Longest attached-text line paste_field accepts after the definition line: 263 characters in all.
constexpr size_t kTextLineMax = 4 + 3 + 1 + 255;
// What a set password shows in its edit: it is never read back.
constexpr char kPasswordMask[] = "\x7F\x7F\x7F\x7F\x7F\x7F\x7F\x7F";
// Each of the three passwords takes 11 bytes of the plain buffer, 33 bytes in all, the same size
// as the hashed password area.
constexpr size_t kPasswordField = 11;

// Type positions of the Data Type box.
constexpr uint16_t kTypes[7] = {FA_TEXT, FA_TEXT | FA_EXTERNAL, FA_REAL, FA_INT32, FA_INT16, FA_DATE,
                                FA_TIME};

// State of one run of the dialog. work points at FILEDEFDIALOG's FILEDEFWORK and its text buffers,
// file is the file whose fields the list shows, and current picks the field that commands act on.
struct FileDefRun {
    FILEDEFWORK* work;
    FILEOBJECT* file = nullptr;
    FIELDREC* current = nullptr;  // null: the working field
    // Scratch field with no owning file. Add copies its type, format and options into the new
    // field; commands that change it do not mark any file.
    FIELDREC working{};
};

HWND g_dialog = nullptr;  // the File Definition dialog while it runs
// Hashed password areas set in this dialog, keyed by file. They outlive the dialog and stay here
// until take_new_passwords removes them.
std::map<FILEOBJECT*, std::array<uint8_t, 33>> g_new_passwords;

// ---------------------------------------------------------------------------
// Files and fields.

bool open_for_records(const FILEOBJECT* f) {
    return (f->state & FS_RECORDS) != 0;
}
// A definition may change when the file was opened with full host access, or when it is not open
// for records at all.
bool may_change(const FILEOBJECT* f) {
    return (f->host.open_flags & FHO_FULL) || !open_for_records(f);
}
// Files shared as dBASE or SQL: their added fields are forced non-stored, and their Index and
// Passwords buttons are turned off.
bool foreign(const FILEOBJECT* f) {
    return (f->share & (SH_DBASE | SH_SQL)) != 0;
}
// The definition-changed flag is what cancel asks about and what Use checks before resetting field
// walks; the caller reads it after the dialog.
void mark_changed(FILEOBJECT* f) {
    f->host.open_flags |= FHO_DEF_CHANGED;
}
bool changed(const FILEOBJECT* f) {
    return (f->host.open_flags & FHO_DEF_CHANGED) != 0;
}

// Walks the file's field list in order; the cast treats each list node as the field record it
// heads.
template <typename F>
void each_field(FILEOBJECT* file, F&& f) {
    for (LISTNODE* n = file->fields.first; n; n = n->next) f(reinterpret_cast<FIELDREC*>(n));
}
template <typename F>
void each_file(F&& f) {
    // With no current window there are no files, so callers see an empty walk.
    if (!CURWINDOW) return;
    for (LISTNODE* n = CURWINDOW->open_files.first; n; n = n->next) f(reinterpret_cast<FILEOBJECT*>(n));
}

// Looks a field up by its OEM name through LISTFINDKEY. A nonzero return or a missing node gives
// null, and so does a null file.
FIELDREC* find_field(FILEOBJECT* file, const char* oem) {
    LISTNODE* node = nullptr;
    if (!file || LISTFINDKEY(&file->fields, oem, &node) || !node) return nullptr;
    return reinterpret_cast<FIELDREC*>(node);
}

// Maps a field's attribute bits to its position in the Data Type box. External text carries
// FA_TEXT as well (see kTypes[1]), so FA_EXTERNAL is tested first, or it would show as plain text.
// Bits that match nothing give position 0.
int type_position(const FIELDREC* f) {
    const uint16_t t = f->attr;
    if (t & FA_EXTERNAL) return 1;
    if (t & FA_TEXT) return 0;
    if (t & FA_REAL) return 2;
    if (t & FA_INT32) return 3;
    if (t & FA_INT16) return 4;
    if (t & FA_DATE) return 5;
    if (t & FA_TIME) return 6;
    return 0;
}

// Frees one attached text and clears its pointer. For a formula or a validation it also clears the
// stored and compiled forms and their length, so no form of the old text stays on the field.
void free_text(FIELDREC* f, int kind) {
    if (f->texts[kind]) SUBHEAPFREE(f->texts[kind]);
    f->texts[kind] = nullptr;
    if (kind == TEXT_FRM) {
        f->stored_frm = nullptr;
        f->compiled_frm = nullptr;
        f->stored_frm_len = 0;
    } else if (kind == TEXT_VAL) {
        f->stored_val = nullptr;
        f->compiled_val = nullptr;
        f->stored_val_len = 0;
    }
}

// Stores a text from the file's heap; false (the memory box shown) when it
// cannot be had.
bool store_text(FIELDREC* f, FILEOBJECT* file, int kind, const char* text) {
    void* p = nullptr;
    const size_t n = std::strlen(text);
    // The allocation includes the terminator. A nonzero return or a null pointer both count as
    // failure, and the field's text is then left as it was.
    if (SUBHEAPALLOC(file->heap, uint32_t(n + 1), &p) || !p) {
        qx::host::out_of_memory_box();
        return false;
    }
    std::memcpy(p, text, n + 1);
    f->texts[kind] = static_cast<char*>(p);
    return true;
}

// SETFIELDCOLWIDTH reads the field's owning file. The working field has none, so it borrows file
// for the call and gets null back afterward; a real field keeps its own file.
void col_width(FIELDREC* f, FILEOBJECT* file) {
    FILEOBJECT* own = f->file;
    if (!own) f->file = file;
    SETFIELDCOLWIDTH(f);
    f->file = own;
}

bool is_working(const FileDefRun* r, const FIELDREC* f) {
    return f == &r->working;
}
FIELDREC* current_field(FileDefRun* r) {
    return r->current ? r->current : &r->working;
}

// Resets the working field to text, 20 characters and one line, and mirrors those numbers into
// work so the text format dialog opens with the same values.
void make_new_working(FileDefRun* r) {
    FIELDREC& w = r->working;
    w = FIELDREC{};
    w.attr = FA_TEXT;
    w.format.text.length = 20;
    w.format.text.count = 1;
    r->work->length = 20;
    r->work->count = 1;
    r->work->case_byte = 0;
}

// The working field mirrors the current field (without index bits).
void load_working(FileDefRun* r) {
    FILEDEFWORK* w = r->work;
    // Index, unique, no-value and deleted bits are stripped, and of the flags only non-stored is
    // copied, so the working field never claims an index.
    if (r->current) {
        FIELDREC* f = r->current;
        r->working.attr = uint16_t(f->attr & ~(FA_INDEXED | FA_UNIQUE | FA_NOVALUE | FA_DELETED));
        r->working.flags = uint8_t(f->flags & FF_VIRTUAL);
        r->working.format = f->format;
    }
    // Fills work from the working field. A text length or count of 0 becomes 20 or 1, so a fresh
    // text field opens its format dialog at 20 by 1.
    const FIELDREC& f = r->working;
    if (f.attr & FA_TEXT) {
        w->length = f.format.text.length ? f.format.text.length : 20;
        w->count = f.format.text.count ? f.format.text.count : 1;
        w->case_byte = f.format.text.flags;
    } else if (f.attr & (FA_REAL | FA_INT16 | FA_INT32)) {
        w->number = f.format.num;
    } else if (f.attr & (FA_DATE | FA_TIME)) {
        w->date = f.format.date;
    }
}

// ---------------------------------------------------------------------------
// The field list.

std::string field_line(FIELDREC* f) {
    // The host writes the definition line in OEM characters; it is converted in place to ANSI for
    // the list box.
    char line[600] = {};
    qx::host::field_definition_line(f, line);
    OemToAnsi(line, line);
    return line;
}

// The name column is at most the first 15 characters, cut at the first tab and trimmed of spaces
// on both sides. For example "  Amount\t..." gives "Amount".
std::string line_name(const std::string& line) {
    std::string n = line.substr(0, std::min<size_t>(15, line.size()));
    const size_t tab = n.find('\t');
    if (tab != std::string::npos) n.resize(tab);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    size_t lead = 0;
    while (lead < n.size() && n[lead] == ' ') ++lead;
    return n.substr(lead);
}

// Finds a field's line by comparing its ANSI name with each line's name column. It is a linear
// scan, and -1 means the field has no line.
int line_of(HWND dlg, const FIELDREC* f) {
    char ansi[40] = {};
    OemToAnsi(f->name, ansi);
    const int n = int(send(dlg, kList, LB_GETCOUNT));
    for (int i = 0; i < n; ++i)
        if (line_name(list_line(dlg, kList, i)) == ansi) return i;
    return -1;
}

// Removes the single-space placeholder that fill_list adds for a file with no fields. It scans
// from the end so a deletion does not shift lines not yet checked.
void remove_blank_line(HWND dlg) {
    const int n = int(send(dlg, kList, LB_GETCOUNT));
    for (int i = n - 1; i >= 0; --i)
        if (list_line(dlg, kList, i) == " ") send(dlg, kList, LB_DELETESTRING, WPARAM(i));
}

// Rewrites the field's line where its name already appears, or appends a new line, and selects it
// either way. After a rename the old line is gone, so the field gets a fresh line here.
void show_line(HWND dlg, FIELDREC* f) {
    remove_blank_line(dlg);
    const std::string text = field_line(f);
    const int at = line_of(dlg, f);
    if (at >= 0) {
        send(dlg, kList, LB_DELETESTRING, WPARAM(at));
        send(dlg, kList, LB_INSERTSTRING, WPARAM(at), reinterpret_cast<LPARAM>(text.c_str()));
        send(dlg, kList, LB_SETCURSEL, WPARAM(at));
    } else {
        const LRESULT i = send(dlg, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        send(dlg, kList, LB_SETCURSEL, WPARAM(i));
    }
}

// RegisterClipboardFormat gives the same id for the same name each time, so this matches what
// copy_field wrote.
bool clip_has_fields() {
    return IsClipboardFormatAvailable(RegisterClipboardFormat(kClipFormat)) != 0;
}

// ---------------------------------------------------------------------------
// Enabling.

constexpr int kFieldButtons[] = {kRename, kDelete, kIndex, kValidation, kDefault, kCalculation, kCopy};

// On a changeable file the field buttons follow the selection, and Help Text and Comment also need
// file version 5 or later. On a file that may not change only Index follows the selection. Foreign
// files, and files open for records without write sharing, lose Index and Passwords in every case.
void field_buttons(HWND dlg, FileDefRun* r, bool selected) {
    FILEOBJECT* f = r->file;
    if (may_change(f)) {
        for (int id : kFieldButtons) enable(dlg, id, selected);
        enable(dlg, kHelpText, selected && f->version >= 5);
        enable(dlg, kComment, selected && f->version >= 5);
        enable(dlg, kPasswords, true);
    } else {
        enable(dlg, kIndex, selected);
        enable(dlg, kPasswords, false);
    }
    if (foreign(f) || (open_for_records(f) && !(f->share & SH_WRITE))) {
        enable(dlg, kIndex, false);
        enable(dlg, kPasswords, false);
    }
}

void show_type(HWND dlg, FileDefRun* r) {
    send(dlg, kType, CB_SETCURSEL, WPARAM(type_position(current_field(r))));
}

// Use and Save are turned off when any open file has no undeleted field. Use is also turned off
// when a file is not open for records, or is changed with a field waiting for an index rebuild.
// The current field's line and buttons are then redrawn, and the check boxes and type follow the
// current or working field.
void refresh(HWND dlg, FileDefRun* r) {
    bool use = true, save = true;
    each_file([&](FILEOBJECT* f) {
        bool live = false, rebuild = false;
        each_field(f, [&](FIELDREC* x) {
            if (!(x->attr & FA_DELETED)) live = true;
            if (x->flags & FF_REBUILD) rebuild = true;
        });
        if (!live) save = use = false;
        if (!open_for_records(f) || (changed(f) && rebuild)) use = false;
    });
    enable(dlg, kUse, use);
    enable(dlg, kSave, save);
    if (r->current) {
        show_line(dlg, r->current);
        field_buttons(dlg, r, true);
    }
    // Runs after show_line so that the working field and work mirror the current field before the
    // check boxes are read.
    load_working(r);
    const FIELDREC* w = current_field(r);
    CheckDlgButton(dlg, kRequired, (w->attr & FA_REQUIRED) ? 1 : 0);
    CheckDlgButton(dlg, kReadOnly, (w->attr & FA_READONLY) ? 1 : 0);
    CheckDlgButton(dlg, kNonStored, (w->flags & FF_VIRTUAL) ? 1 : 0);
    show_type(dlg, r);
    // Paste needs a changeable file, Add enabled (which choose_file ties to the file) and field
    // data on the clipboard.
    enable(dlg, kPaste, may_change(r->file) && enabled(dlg, kAdd) && clip_has_fields());
}

// The host fills the list from the file's fields, and the first field becomes current. A file with
// no fields gets the blank placeholder line and a fresh working field instead, with the field
// buttons off.
void fill_list(HWND dlg, FileDefRun* r) {
    qx::host::list_names(r->file, nullptr, GetDlgItem(dlg, kList), 3);
    r->current = nullptr;
    // Only the first node is taken; the loop stops after one pass.
    for (LISTNODE* n = r->file->fields.first; n; n = n->next) {
        r->current = reinterpret_cast<FIELDREC*>(n);
        break;
    }
    if (r->current) {
        send(dlg, kList, LB_SETCURSEL, 0);
        field_buttons(dlg, r, true);
    } else {
        send(dlg, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(" "));
        make_new_working(r);
        field_buttons(dlg, r, false);
    }
}

// ---------------------------------------------------------------------------
// Requests.

// A one-line request titled title (an id or a text) with a label; the
// answer in buffer (OEM). True on OK.
bool ask_text(QXTEXT title, QXTEXT label, char* buffer, uint16_t max, uint16_t help) {
    qx::exchange::set_dialog_help(help);
    // Only a result of 1 counts as OK; any other answer leaves the buffer unused by the callers.
    const bool ok = qx::host::general_request(title, label, buffer, max, nullptr, 0x0009, 0) == 1;
    qx::exchange::set_dialog_help(0);
    return ok;
}

// Builds a request title from an OEM resource string followed by the field's name.
std::string titled(uint16_t id, const FIELDREC* f) {
    return qx::load_oem_string(id) + f->name;
}

void focus(HWND dlg, int id) {
    SetFocus(GetDlgItem(dlg, id));
}

// An error caught under the dialog's own trap, shown with its insert text.
void report(uint16_t e) {
    // An empty insert text is passed as null, so the box then shows only the message for the
    // masked error number.
    const char* text = QXGETERRORTEXT();
    qx::host::show_error_box(text && *text ? text : nullptr, uint16_t(e & ERR_NUMBER));
}

// ---------------------------------------------------------------------------
// Commands.

void add_field(HWND dlg, FileDefRun* r) {
    FILEOBJECT* file = r->file;
    char name[32] = {};
    if (!ask_text(20140, 20129, name, 15, 102)) return;
    const uint16_t e = CHECKFIELDNAME(file, name);
    FIELDREC* f = nullptr;
    if (e == qx::msg::kAFieldWithThisNameAlreadyExists) {
        FIELDREC* old = find_field(file, name);
        if (!old || !(old->attr & FA_DELETED)) {
            qx::host::show_error_box(name, e);
            focus(dlg, kAdd);
            return;
        }
        if (qx::host::show_message_box(20048, 20049, MB_YESNO) != 1) {
            focus(dlg, kAdd);
            return;
        }
        f = old;
    } else if (e) {
        qx::host::show_error_box(name, e);
        focus(dlg, kAdd);
        return;
    } else {
        const uint16_t trapped =
            qx::host::catch_errors(TRAP_CALLBACK, [&] { f = ADDFIELDBYNAME(file, name); });
        if (trapped || !f) {
            if (trapped) report(trapped);
            focus(dlg, kAdd);
            return;
        }
    }
    // The new or revived field takes the working field's type, options and format, but no formula,
    // validation, default, index or deleted bit. Its own no-value bit is kept.
    const FIELDREC& w = r->working;
    f->attr = uint16_t(
        (w.attr & ~(FA_CALCULATED | FA_VALIDATED | FA_INITIAL | FA_INDEXED | FA_UNIQUE | FA_DELETED)) |
        (f->attr & FA_NOVALUE));
    f->flags = uint8_t((f->flags & ~FF_VIRTUAL) | (w.flags & FF_VIRTUAL));
    // On a dBASE or SQL file every added field is non-stored, whatever the working field says.
    if (foreign(file)) f->flags |= FF_VIRTUAL;
    f->format = w.format;
    if (f->attr & FA_TEXT) f->format.text.count = 1;
    // All four attached texts are dropped, so a revived field comes back without its old formula,
    // validation, help or comment.
    for (int k = 0; k < 4; ++k) free_text(f, k);
    // The row number stops at 255, while next_row keeps counting: with next_row at 300 the field
    // gets row 255 and next_row becomes 301.
    f->row = uint8_t(std::min<uint16_t>(file->next_row, 255));
    ++file->next_row;
    col_width(f, file);
    mark_changed(file);
    r->current = f;
    show_line(dlg, f);
}

// Deleting only marks the record, so add_field can later revive it under the same name. An indexed
// field loses its index and unique bits and is flagged for an index rebuild. On files that are not
// foreign it also stops being non-stored.
void delete_field(FileDefRun* r) {
    FIELDREC* f = r->current;
    if (!f) return;
    if (f->attr & FA_INDEXED) {
        f->attr &= uint16_t(~(FA_INDEXED | FA_UNIQUE));
        f->flags |= FF_REBUILD;
    }
    f->attr |= FA_DELETED;
    if (!foreign(r->file)) f->flags &= uint8_t(~FF_VIRTUAL);
    mark_changed(r->file);
}

void rename_field(HWND dlg, FileDefRun* r) {
    FIELDREC* f = r->current;
    if (!f) return;
    char name[32] = {};
    // The request edits the current name in place, limited to 15 characters.
    std::snprintf(name, sizeof name, "%s", f->name);
    if (!ask_text(20141, 20129, name, 15, 103)) return;
    char trimmed[32];
    std::snprintf(trimmed, sizeof trimmed, "%s", name);
    // A name that differs only in letter case from the old one is taken as no change.
    if (strcasecmp(trimmed, f->name) == 0) return;
    if (uint16_t e = CHECKFIELDNAME(r->file, trimmed)) {
        qx::host::show_error_box(trimmed, e);
        focus(dlg, kRename);
        return;
    }
    // The line is found before the rename, because line_of matches the current name. That old line
    // is then deleted so refresh can append the renamed one.
    const int line = line_of(dlg, f);
    if (uint16_t e = qx::host::catch_errors(TRAP_CALLBACK, [&] { RENAMEFIELD(f, trimmed); })) {
        report(e);
        return;
    }
    if (line >= 0) send(dlg, kList, LB_DELETESTRING, WPARAM(line));
    mark_changed(r->file);
}

// Edits a calculation, a default or a validation formula, chosen by id. Calculation and default
// share the TEXT_FRM slot, and the attribute bits say which one it holds. An indexed non-stored
// field asks for the index change before its calculation or default is edited. Validation uses
// buffer 1 and the others use buffer 0.
void formula(HWND dlg, FileDefRun* r, int id) {
    FIELDREC* f = r->current;
    if (!f) return;
    const bool calc = id == kCalculation;
    const bool val = id == kValidation;
    if (!val && (f->attr & FA_INDEXED) && (f->flags & FF_VIRTUAL)) {
        if (!INDEXCHANGEOK(dlg)) return;
        f->flags |= FF_REBUILD;
    }
    char* buffer = r->work->texts[val ? 1 : 0];
    std::memset(buffer, 0, kTextRoom);
    const int kind = val ? TEXT_VAL : TEXT_FRM;
    FILESYNCFIELDTEXTS(f);
    // The stored formula is shown only for the kind the field now has. Opening Default on a
    // calculated field starts empty, though both kinds live in TEXT_FRM.
    bool current_kind = val || (calc ? (f->attr & FA_CALCULATED) : (f->attr & FA_INITIAL));
    if (current_kind && f->texts[kind]) std::snprintf(buffer, kTextRoom, "%s", f->texts[kind]);
    const std::string title = titled(val ? 20436 : calc ? 20435 : 20434, f);
    const uint16_t mode = val ? 1030 : (f->attr & FA_TEXT) ? 10 : 18;
    uint16_t length = kTextRoom;
    // The dialog property is set for the formula window only while XMWHERE runs, then put back to
    // the File Definition value.
    SetProp(dlg, QX_PROP_DIALOG, reinterpret_cast<HANDLE>(uintptr_t(val ? 115 : calc ? 119 : 118)));
    const int16_t ok =
        XMWHERE(dlg, r->file, buffer, qx::text_arg(title.c_str()), mode, &length, qx::host::query_report_host());
    SetProp(dlg, QX_PROP_DIALOG, reinterpret_cast<HANDLE>(uintptr_t(101)));
    if (ok != 1) return;
    // Taken before the bits are cleared. Read-only is switched on only when a field first becomes
    // calculated, so editing an existing calculation keeps the user's read-only choice.
    const bool was_calculated = (f->attr & FA_CALCULATED) != 0;
    free_text(f, kind);
    if (val) {
        f->attr &= uint16_t(~FA_VALIDATED);
    } else {
        f->attr &= uint16_t(~(FA_CALCULATED | FA_INITIAL));
    }
    // A formula shorter than two characters, or one that cannot be stored, leaves the field
    // without that kind of formula. The file is marked changed in either case.
    if (std::strlen(buffer) >= 2 && store_text(f, r->file, kind, buffer)) {
        if (val) {
            f->attr |= FA_VALIDATED;
        } else if (calc) {
            f->attr |= FA_CALCULATED;
            if (!was_calculated) f->attr |= FA_READONLY;
        } else {
            f->attr |= FA_INITIAL;
        }
    }
    mark_changed(r->file);
}

// Edits the help text or the comment, up to 255 characters. Line feeds are dropped and carriage
// returns become spaces, so "a\r\nb" is stored as "a b". An empty result removes the text.
void attached_text(FileDefRun* r, int id) {
    FIELDREC* f = r->current;
    if (!f) return;
    const bool help = id == kHelpText;
    const int kind = help ? TEXT_HLP : TEXT_COM;
    char* buffer = r->work->texts[help ? 2 : 3];
    std::memset(buffer, 0, kTextRoom);
    if (f->texts[kind]) std::snprintf(buffer, kTextRoom, "%s", f->texts[kind]);
    const std::string title = titled(help ? 20432 : 20430, f);
    if (!ask_text(qx::text_arg(title.c_str()), help ? 20433 : 20431, buffer, 255, help ? 113 : 114)) return;
    std::string text;
    for (const char* p = buffer; *p; ++p) {
        if (*p == '\n') continue;
        text += *p == '\r' ? ' ' : *p;
    }
    free_text(f, kind);
    if (!text.empty()) store_text(f, r->file, kind, text.c_str());
    mark_changed(r->file);
}

// Flips Required, Read-only or Non-stored on the current field, or on the working field when none
// is chosen. Making an indexed real field stored or non-stored first needs the index change
// confirmed and flags a rebuild. Only real fields mark the file.
void toggle_option(HWND dlg, FileDefRun* r, int id) {
    FIELDREC* f = current_field(r);
    if (id == kNonStored) {
        if (!is_working(r, f) && (f->attr & FA_INDEXED)) {
            if (!INDEXCHANGEOK(dlg)) return;
            f->flags |= FF_REBUILD;
        }
        f->flags ^= FF_VIRTUAL;
    } else {
        f->attr ^= id == kRequired ? FA_REQUIRED : FA_READONLY;
    }
    if (!is_working(r, f)) mark_changed(r->file);
}

// A picture with decimal digits but no decimal fill gets a space as its fill.
void fix_decimal_picture(NUMFORMAT& n) {
    if (n.dec_digits && !n.dec_fill) n.dec_fill = ' ';
}

// A number format without integer digits (the default format has none)
// holds no value of its field: it gets those of the language's own pictures,
// "-99999" for integers and "-9999999999" for long integers and decimals
// (beside the decimals), the sign's place included.
void hold_values(NUMFORMAT& n, int pos) {
    // Formats that already have integer digits, or that use an exponent, are left alone.
    if (n.int_digits || (n.flags & NF_EXPONENT)) return;
    // Position 4 (integer) gets 5 digits, and the others get 10. Integer and decimal digits
    // together stay within 14: with 6 decimals a decimal field gets min(10, 8) = 8 integer digits.
    const uint8_t digits = pos == 4 ? 5 : 10;
    n.int_digits = uint8_t(std::min<int>(digits, 14 - n.dec_digits));
    if (!n.sign) n.sign = ' ';
    if (!n.int_fill) n.int_fill = ' ';
}

// Opens the format dialog for the type selected in the Data Type box and writes the result to both
// work and the field. Text dialogs work on copies, so cancelling changes nothing. Number and date
// dialogs also reset the column width.
void format_field(HWND dlg, FileDefRun* r) {
    FIELDREC* f = current_field(r);
    FILEDEFWORK* w = r->work;
    const int pos = int(send(dlg, kType, CB_GETCURSEL));
    if (pos == 0 || pos == 1) {
        const bool external = pos == 1;
        uint16_t case_byte = w->case_byte, length = w->length, count = w->count;
        qx::exchange::set_dialog_help(external ? 105 : 104);
        if (!TEXTFORMATDLG(&case_byte, &length, &count, external ? 1 : 0)) return;
        if (!is_working(r, f)) {
            mark_changed(r->file);
            const uint16_t old = f->format.text.length;
            // An indexed text field shortened below its old length and below 100 characters asks
            // for the index change and is flagged for a rebuild. Lengthening it does not ask.
            if ((f->attr & FA_INDEXED) && length < old && length < 100) {
                if (!INDEXCHANGEOK(dlg)) return;
                f->flags |= FF_REBUILD;
            }
        }
        w->length = length;
        w->count = count;
        f->format.text.length = length;
        f->format.text.count = uint8_t(count);
        // The text choice also sets the field's type. Other type bits, external and deleted are
        // cleared, and the rest of the attributes remain.
        f->attr = uint16_t((f->attr & ~(FA_TYPEMASK | FA_EXTERNAL) & ~FA_DELETED) | (f->attr & FA_NOVALUE) |
                           (external ? FA_TEXT | FA_EXTERNAL : FA_TEXT));
        // External text clears this case bit, as CHANGEFIELDTYPE does when it switches a field to
        // external text.
        if (external) case_byte &= uint16_t(~0x10);
        w->case_byte = case_byte;
        f->format.text.flags = uint8_t(case_byte);
    } else if (pos >= 2 && pos <= 4) {
        // Positions 2, 3 and 4 of the Data Type box are decimal, long integer and integer.
        const uint16_t kind = pos == 2 ? QXNUM_DECIMAL : pos == 3 ? QXNUM_LONG : QXNUM_INTEGER;
        if (DLGNUMFORMAT(dlg, &w->number,
                         uint16_t(pos == 2   ? 106
                                  : pos == 3 ? 107
                                             : 108),
                         kind, qx::host::g_evaluation.separators()) != 1)
            return;
        fix_decimal_picture(w->number);
        f->format.num = w->number;
        col_width(f, r->file);
        if (!is_working(r, f)) mark_changed(r->file);
    } else {
        // DF_TIME is set for time and cleared for date before the dialog, so each dialog opens on
        // its own kind.
        const bool time = pos == 6;
        DATEFORMAT d = w->date;
        if (time)
            d.tflags |= DF_TIME;
        else
            d.tflags &= uint8_t(~DF_TIME);
        qx::exchange::set_dialog_help(time ? 110 : 109);
        if (!(time ? TIMEFORMATDLG(&d) : DATEFORMATDLG(&d))) return;
        // Files below version 5 get extra bits in the month byte depending on its low three bits.
        // For example 0x01 becomes 0x09, and 0x0A becomes 0x8A.
        if (r->file->version < 5) {
            if ((d.month & 7) == 1) d.month |= 0x08;
            if ((d.month & 7) == 2 && (d.month & 0x08)) d.month |= 0x80;
        }
        w->date = d;
        f->format.date = d;
        col_width(f, r->file);
        if (!is_working(r, f)) mark_changed(r->file);
    }
}

// Starts from passwords already set in this run, else from the file's stored area when it has
// data, else from an empty area. Each set password shows as the mask; a slot still holding the
// mask is kept, and any other slot is hashed by FILEPASSSET. The first error stops and nothing is
// kept. The plain text is wiped on every way out.
void passwords(FileDefRun* r) {
    FILEOBJECT* file = r->file;
    std::array<uint8_t, 33> hashed{};
    auto pending = g_new_passwords.find(file);
    if (pending != g_new_passwords.end())
        hashed = pending->second;
    else if (file->data_mode)
        FILEGETPASSAREA(file, hashed.data());
    char plain[3 * kPasswordField] = {};
    for (uint16_t i = 0; i < 3; ++i)
        if (FILEPASSISSET(hashed.data(), i))
            std::memcpy(plain + i * kPasswordField, kPasswordMask, sizeof kPasswordMask - 1);
    if (!PASSWORDDLG(plain)) {
        wipe(plain, sizeof plain);
        return;
    }
    std::array<uint8_t, 33> next = hashed;
    uint16_t e = 0;
    for (uint16_t i = 0; i < 3 && !e; ++i) {
        const char* typed = plain + i * kPasswordField;
        // The mask fills 8 of the 11 bytes and is followed by zeros, so only an untouched edit
        // compares equal here.
        if (std::strncmp(typed, kPasswordMask, kPasswordField) == 0) continue;
        e = FILEPASSSET(next.data(), i, typed);
    }
    wipe(plain, sizeof plain);
    if (e) {
        qx::host::show_error_box(nullptr, e);
        return;
    }
    // The new area waits in the map. The file is flagged both as changed and as having changed
    // passwords, for the caller to act on.
    g_new_passwords[file] = next;
    mark_changed(file);
    file->host.open_flags |= FHO_PASS_CHANGED;
}

// ---------------------------------------------------------------------------
// Copy and Paste.

// The field's definition line and its attached texts, lines ending CR LF.
std::string field_definition_text(FIELDREC* f) {
    // The attached texts are synced first, so the copy shows the field's current formula and
    // validation.
    FILESYNCFIELDTEXTS(f);
    char line[kDefLineMax + 200] = {};
    FILEFIELDDEFLINE(line, f, ';', ' ', qx::host::g_evaluation.separators());
    std::string s(line, std::min(std::strlen(line), kDefLineMax));
    static const char* kKeys[4] = {"FRM", "VAL", "HLP", "COM"};
    std::string rest;
    for (int k = 0; k < 4; ++k) {
        // Each present text adds one '>' to the definition line and one indented line "   KEY
        // text". For example, a formula and a help text give "...>>\r\n   FRM ...\r\n   HLP
        // ...\r\n", and paste_field counts the '>' marks to know how many lines follow.
        if (!f->texts[k]) continue;
        s += '>';
        rest += std::string("   ") + kKeys[k] + " " + f->texts[k] + "\r\n";
    }
    return s + "\r\n" + rest;
}

// Puts the field's text, converted to ANSI, on the clipboard twice: as CF_TEXT and as the private
// format, each in its own block. Errors raised inside go through the trap to report, and the
// clipboard is closed before an allocation failure is raised.
void copy_field(HWND dlg, FileDefRun* r) {
    FIELDREC* f = r->current;
    if (!f) return;
    const uint16_t e = qx::host::catch_errors(TRAP_CALLBACK, [&] {
        std::string text = field_definition_text(f);
        OemToAnsiBuff(text.data(), text.data(), uint32_t(text.size()));
        if (!OpenClipboard(dlg)) qx::host::raise_error(qx::msg::kCantOpenTheClipboard);
        EmptyClipboard();
        for (UINT format : {UINT(CF_TEXT), RegisterClipboardFormat(kClipFormat)}) {
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
            if (!block) {
                CloseClipboard();
                qx::host::raise_error(qx::msg::kInsufficientMemory);
            }
            std::memcpy(GlobalLock(block), text.c_str(), text.size() + 1);
            GlobalUnlock(block);
            SetClipboardData(format, block);
        }
        CloseClipboard();
    });
    if (e) report(e);
}

// The pasted text split into lines, and the index of the next line read_paste_line hands out.
struct PasteLines {
    std::vector<std::string> lines;
    size_t next = 0;
};

// The line reader for FILEREADFIELDLINE. It reports wrong format when the lines run out or a line
// and its terminator do not fit in size, and the length out-parameter is optional.
uint16_t read_paste_line(void* source, char* buffer, uint16_t size, uint16_t* length) {
    auto* p = static_cast<PasteLines*>(source);
    if (p->next >= p->lines.size()) return qx::msg::kFileDataInWrongFormat;
    const std::string& l = p->lines[p->next++];
    if (l.size() + 1 > size) return qx::msg::kFileDataInWrongFormat;
    std::memcpy(buffer, l.c_str(), l.size() + 1);
    if (length) *length = uint16_t(l.size());
    return 0;
}

// An index callback that creates nothing and reports success, so a pasted definition never builds
// an index.
uint16_t no_index(FILEOBJECT*, const char*, const char*, const char*, const char*, uint16_t, uint16_t,
                  uint16_t, INDEXREC**) {
    return 0;
}

// The clipboard's field text, read within its block; empty when none.
std::string clipboard_fields(HWND dlg) {
    std::string text;
    // Raised errors are caught by the caller's trap; the function is only called inside one.
    if (!OpenClipboard(dlg)) qx::host::raise_error(qx::msg::kCantOpenTheClipboard);
    if (auto block = static_cast<HGLOBAL>(GetClipboardData(RegisterClipboardFormat(kClipFormat)))) {
        const size_t size = GlobalSize(block);
        if (const char* p = static_cast<const char*>(GlobalLock(block))) {
            // The length is bounded by the block size, so a block without a terminator is not read
            // past its end.
            text.assign(p, strnlen(p, size));
            GlobalUnlock(block);
        }
    }
    CloseClipboard();
    return text;
}

// Reads the private clipboard format, blanks an index marker, splits the text into lines and
// checks their sizes and the count of '>' marks. The name is repaired and made unique before the
// engine reads the definition. The new field is then made current, given a row, shown and its file
// marked.
void paste_field(HWND dlg, FileDefRun* r) {
    FILEOBJECT* file = r->file;
    const uint16_t e = qx::host::catch_errors(TRAP_CALLBACK, [&] {
        std::string text = clipboard_fields(dlg);
        AnsiToOemBuff(text.data(), text.data(), uint32_t(text.size()));
        // The pasted field is not indexed.
        const size_t from = std::min<size_t>(15, text.find(';'));
        if (from < text.size()) {
            for (size_t i = from; i + 3 <= text.size(); ++i) {
                const std::string w = text.substr(i, 3);
                if (strcasecmp(w.c_str(), "IXD") == 0 || strcasecmp(w.c_str(), "IXU") == 0) {
                    text.replace(i, 3, "   ");
                    break;
                }
            }
        }
        // Lines.
        PasteLines lines;
        // Splits on CR, LF or CR LF; a CR LF pair ends just one line.
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find_first_of("\r\n", at);
            if (end == std::string::npos) end = text.size();
            lines.lines.push_back(text.substr(at, end - at));
            at = end;
            if (at < text.size() && text[at] == '\r') ++at;
            if (at < text.size() && text[at] == '\n') ++at;
        }
        if (lines.lines.empty() || lines.lines[0].size() > kDefLineMax)
            qx::host::raise_error(qx::msg::kFileDataInWrongFormat);
        for (size_t i = 1; i < lines.lines.size(); ++i)
            if (lines.lines[i].size() > kTextLineMax) qx::host::raise_error(qx::msg::kFileDataInWrongFormat);
        // Counts the '>' marks at the end of the first line. More than four, or more marks than
        // lines after it, is wrong format: ">>" needs at least three lines.
        size_t marks = 0;
        for (size_t i = lines.lines[0].size(); i > 0 && lines.lines[0][i - 1] == '>'; --i) ++marks;
        if (marks > 4 || marks + 1 > lines.lines.size())
            qx::host::raise_error(qx::msg::kFileDataInWrongFormat);
        std::string& def = lines.lines[0];
        const size_t semi = def.find(';');
        // The name is what comes before ';', at most 15 characters, with trailing spaces trimmed.
        std::string name = def.substr(0, std::min<size_t>(semi == std::string::npos ? def.size() : semi, 15));
        while (!name.empty() && name.back() == ' ') name.pop_back();
        char repaired[32] = {};
        std::snprintf(repaired, sizeof repaired, "%s", name.c_str());
        // The name is checked and repaired in place, so a paste over an existing name gets a name
        // of its own.
        FILECHECKFIELDNAME(file, repaired, 15, 1);
        char padded[20];
        // The name is padded back to 15 characters before the ';', so "Amount;..." becomes "Amount
        // ;...".
        std::snprintf(padded, sizeof padded, "%-15s;", repaired);
        def = padded + (semi == std::string::npos ? std::string() : def.substr(semi + 1));
        std::vector<char> line(def.begin(), def.end());
        line.push_back(0);
        lines.next = 1;
        // Cleared so any error text shown after the read comes from this read.
        if (file->session) file->session->error_text[0] = 0;
        const uint16_t d =
            FILEREADFIELDLINE(file, FILEDEFINEFIELD, no_index, read_paste_line, &lines, line.data());
        if (d) {
            const char* engine = file->session ? file->session->error_text : "";
            qx::host::raise_error_text(*engine ? engine : file->name, d);
        }
        // The field is looked up by the repaired name. Its index bits are cleared again, and it
        // takes the next row number like an added field.
        FIELDREC* f = find_field(file, repaired);
        if (!f) qx::host::raise_error_text(file->name, qx::msg::kFileDataInWrongFormat);
        f->attr &= uint16_t(~(FA_INDEXED | FA_UNIQUE));
        f->row = uint8_t(std::min<uint16_t>(file->next_row, 255));
        ++file->next_row;
        r->current = f;
        show_line(dlg, f);
        mark_changed(file);
    });
    if (e) report(e);
}

// ---------------------------------------------------------------------------

void choose_file(HWND dlg, FileDefRun* r) {
    const int at = int(send(dlg, kFile, CB_GETCURSEL));
    int i = 0;
    FILEOBJECT* chosen = nullptr;
    each_file([&](FILEOBJECT* f) {
        if (i++ == at) chosen = f;
    });
    if (!chosen) return;
    const bool add_was = enabled(dlg, kAdd);
    r->file = chosen;
    fill_list(dlg, r);
    static const int kChangeable[] = {kValidation, kDefault, kCalculation, kRename,   kAdd,
                                      kDelete,     kType,    kFormat,      kRequired, kReadOnly};
    if (may_change(chosen) && !add_was) {
        if (!foreign(chosen)) enable(dlg, kNonStored, true);
        if (!open_for_records(chosen) || (chosen->share & SH_WRITE)) {
            enable(dlg, kPasswords, true);
            enable(dlg, kIndex, true);
        }
        for (int id : kChangeable) enable(dlg, id, true);
        enable(dlg, kPaste, clip_has_fields());
    } else if (!may_change(chosen) && add_was) {
        for (int id : kChangeable) enable(dlg, id, false);
        for (int id : {kPasswords, kIndex, kNonStored, kPaste, kHelpText, kComment}) enable(dlg, id, false);
    }
}

// Maps the selected line back to its field through the OEM name. A line with no field, such as the
// blank placeholder, clears current and resets the working field.
void select_line(HWND dlg, FileDefRun* r) {
    const int at = int(send(dlg, kList, LB_GETCURSEL));
    if (at < 0) return;
    std::string name = line_name(list_line(dlg, kList, at));
    AnsiToOem(name.data(), name.data());
    FIELDREC* f = find_field(r->file, name.c_str());
    r->current = f;
    if (!f) make_new_working(r);
}

// A double click at x (pixels in the list) in the column it falls in.
void double_click(HWND dlg, FileDefRun* r, int line, int x) {
    const int count = int(send(dlg, kList, LB_GETCOUNT));
    // A double click with no fields, or outside the list's lines, acts as Add when Add is enabled.
    if (!r->file->fields.first || line < 0 || line >= count) {
        if (enabled(dlg, kAdd)) add_field(dlg, r);
        return;
    }
    // The low word of the base units is the average character width in pixels, and tab stops are
    // in quarter characters. With units of 8 and x of 200 the column is 25 characters; that is
    // past 60/4 = 15 but before 114/4 = 28, so column 1 opens the field properties. Columns past 3
    // do nothing.
    const int units = GetDialogBaseUnits() & 0xFFFF;
    const int chars = units ? x / units : 0;
    int column = 0;
    while (column < 6 && chars >= kTabStops[column] / 4) ++column;
    FIELDREC* f = r->current;
    if (column == 0) {
        if (enabled(dlg, kRename)) rename_field(dlg, r);
    } else if (column == 1) {
        if (!f) return;
        FIELDPROPSWORK props{r->file, f, r->work, 0, 0, 0, 0};
        if (FIELDPROPSDLG(&props) == 1) mark_changed(r->file);
    } else if (column == 2) {
        if (enabled(dlg, kIndex)) {
            // Changing the indexes refills the list, which resets current to the first field, so
            // the previous current field is put back.
            if (INDEXDEFDIALOG(r->file)) {
                mark_changed(r->file);
                FIELDREC* keep = r->current;
                fill_list(dlg, r);
                if (keep) r->current = keep;
            }
        }
    } else if (column == 3) {
        format_field(dlg, r);
    }
}

// Asks for confirmation only when some file is marked changed; declining keeps the dialog open.
void cancel(HWND dlg) {
    bool any = false;
    each_file([&](FILEOBJECT* f) { any = any || changed(f); });
    if (any && qx::host::show_message_box(20021, 20001, MB_OKCANCEL) != 1) return;
    EndDialog(dlg, 0);
}

// Returns FALSE for notifications it does not handle. Commands that break out of the switch end
// with a refresh, and commands that close the dialog return at once.
BOOL command(HWND dlg, FileDefRun* r, int id, UINT code) {
    switch (id) {
        case kFile:
            if (code != CBN_SELCHANGE) return FALSE;
            choose_file(dlg, r);
            break;
        case kList:
            if (code != LBN_SELCHANGE && code != LBN_DBLCLK) return FALSE;
            select_line(dlg, r);
            break;
        case kType:
            if (code != CBN_SELCHANGE) return FALSE;
            // A type reached only by the arrow keys returns here without any change.
            if (DLGCHKLBONECLICK(GetDlgItem(dlg, kType))) return TRUE;
            // When the type change is refused, the box goes back to the field's type.
            if (!CHANGEFIELDTYPE(dlg, nullptr, &r->working)) show_type(dlg, r);
            break;
        case kFormat:
            format_field(dlg, r);
            break;
        case kAdd:
            add_field(dlg, r);
            break;
        case kDelete:
            delete_field(r);
            break;
        case kRename:
            rename_field(dlg, r);
            break;
        case kRequired:
        case kReadOnly:
        case kNonStored:
            toggle_option(dlg, r, id);
            break;
        case kValidation:
        case kCalculation:
        case kDefault:
            formula(dlg, r, id);
            break;
        case kHelpText:
        case kComment:
            attached_text(r, id);
            break;
        case kIndex:
            if (INDEXDEFDIALOG(r->file)) {
                mark_changed(r->file);
                FIELDREC* keep = r->current;
                fill_list(dlg, r);
                if (keep) r->current = keep;
            }
            break;
        case kPasswords:
            passwords(r);
            break;
        case kCopy:
            copy_field(dlg, r);
            break;
        case kPaste:
            paste_field(dlg, r);
            break;
        case IDOK:
        case kUse:
            // OK acts as Use and works only while Use is enabled. Changed files have their field
            // walks reset, and answer 0 makes FILEDEFDIALOG return 2; Save's answer 1 makes it
            // return 1.
            if (!enabled(dlg, kUse)) return TRUE;
            each_file([](FILEOBJECT* f) {
                if (changed(f)) RESETFIELDWALK(f);
            });
            r->work->answer = 0;
            EndDialog(dlg, 1);
            return TRUE;
        case kSave:
            if (!enabled(dlg, kSave)) return TRUE;
            r->work->answer = 1;
            EndDialog(dlg, 1);
            return TRUE;
        case IDCANCEL:
            cancel(dlg);
            return TRUE;
        default:
            return FALSE;
    }
    refresh(dlg, r);
    return TRUE;
}

// The list box's own window procedure, saved when the list is subclassed and put back at
// WM_DESTROY.
WNDPROC g_list_proc = nullptr;

// Ctrl+Insert copies and Shift+Insert pastes when the button is enabled. Every other key and
// message goes to the saved procedure.
LRESULT list_keys(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_KEYDOWN && wp == VK_INSERT) {
        HWND dlg = GetParent(w);
        if (GetKeyState(VK_CONTROL) < 0 && enabled(dlg, kCopy)) {
            SendMessage(dlg, WM_COMMAND, kCopy, 0);
            return 0;
        }
        if (GetKeyState(VK_SHIFT) < 0 && enabled(dlg, kPaste)) {
            SendMessage(dlg, WM_COMMAND, kPaste, 0);
            return 0;
        }
    }
    return CallWindowProc(g_list_proc, w, msg, wp, lp);
}

}  // namespace

// The file box is filled in open-list order with the current file selected, and the type box with
// seven resource strings. The list gets its tab stops, its double-click hook and its key subclass.
// Number and date formats start from the preferences and the evaluation settings before the first
// fill and refresh.
BOOL FILERREQ(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* r = reinterpret_cast<FileDefRun*>(lp);
        keep_record(dlg, r, take_help(101));
        g_dialog = dlg;
        int at = 0, i = 0;
        each_file([&](FILEOBJECT* f) {
            char ansi[40] = {};
            OemToAnsi(f->name, ansi);
            send(dlg, kFile, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ansi));
            if (f == CURWINDOW->current_file) at = i;
            ++i;
        });
        send(dlg, kFile, CB_SETCURSEL, WPARAM(at));
        for (uint16_t t = 0; t < 7; ++t) {
            const std::string name = qx::load_ansi_string(uint16_t(20650 + t));
            send(dlg, kType, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        }
        send(dlg, kType, CB_SETCURSEL, 0);
        // A type reached by the arrow keys counts once Space confirms it.
        DLGSETLBONECLICK(GetDlgItem(dlg, kType), 0);
        HWND list = GetDlgItem(dlg, kList);
        int stops[6];
        std::copy(kTabStops, kTabStops + 6, stops);
        SendMessage(list, LB_SETTABSTOPS, 6, reinterpret_cast<LPARAM>(stops));
        DLGSETLBDBLCLICK(list);
        g_list_proc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtr(list, GWL_WNDPROC, reinterpret_cast<intptr_t>(list_keys)));
        r->work->number = PREFS.number_format;
        if (const DATEFORMAT* d = qx::host::g_evaluation.date_format()) r->work->date = *d;
        fill_list(dlg, r);
        if (!r->current) refresh(dlg, r);
        refresh(dlg, r);
        DLGPOSITION(dlg, HWNDFRAME, 0, 0, 0);
        return TRUE;
    }
    // No record exists before WM_INITDIALOG or after WM_DESTROY, and messages arriving then are
    // left unhandled.
    auto* r = record_of<FileDefRun>(dlg);
    if (!r) return FALSE;
    switch (msg) {
        // The list's procedure and hooks are restored before the record is dropped. FALSE lets
        // default processing go on.
        case WM_DESTROY: {
            HWND list = GetDlgItem(dlg, kList);
            if (g_list_proc) SetWindowLongPtr(list, GWL_WNDPROC, reinterpret_cast<intptr_t>(g_list_proc));
            g_list_proc = nullptr;
            DLGCLRLBDBLCLICK(list);
            DLGCLRLBONECLICK(GetDlgItem(dlg, kType));
            drop_record(dlg);
            g_dialog = nullptr;
            return FALSE;
        }
        case WM_COMMAND:
            // The double-click hook's code is ignored as a command; it arrives as its own message,
            // with the line in wp and the signed x position in the low word of lp.
            if (LOWORD(wp) == QXDLG_DBLCLICK) return FALSE;
            return command(dlg, r, LOWORD(wp), HIWORD(wp));
        case QXDLG_DBLCLICK:
            select_line(dlg, r);
            double_click(dlg, r, int(wp), int(int16_t(LOWORD(lp))));
            refresh(dlg, r);
            return TRUE;
        default:
            return FALSE;
    }
}

// ---------------------------------------------------------------------------
// Field types.

extern "C" {

// Reads the File Definition dialog's Index button even when called from the properties dialog.
// When Index is enabled, the user may confirm, and 1 is returned only for OK. Otherwise a notice
// is shown and 0 is returned.
uint16_t INDEXCHANGEOK(HWND dialog) {
    HWND fdd = g_dialog ? g_dialog : dialog;
    if (enabled(fdd, kIndex)) return qx::host::show_message_box(20024, 0, MB_OKCANCEL) == 1 ? 1 : 0;
    qx::host::show_message_box(20024, 20053, MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

// The properties dialog shows types in a list box and the File Definition dialog in a combo box,
// both under the same control id.
void FIELDTYPEINDEX(HWND dialog, uint16_t list_box, const FIELDREC* field) {
    send(dialog, kType, list_box ? LB_SETCURSEL : CB_SETCURSEL, WPARAM(type_position(field)));
}

// The working field takes only the length, with 0 becoming 20. A real field is updated only for a
// nonzero length, and then takes the count too and has raw[4] cleared.
void SETFIELDTEXTFORMAT(uint16_t length, uint16_t count, FIELDREC* working, FIELDREC* field) {
    if (field == working) {
        field->format.text.length = length ? length : 20;
    } else if (length) {
        field->format.text.length = length;
        field->format.text.count = uint8_t(count);
        field->format.raw[4] = 0;
    }
}

// Called with a record from the properties dialog, it takes the field, file and work from that
// record and reads the list box. Without one, it uses the running File Definition dialog's current
// or working field and reads the combo. A change of kind on a real field needs the index change
// confirmed, and is refused while the field has a formula, validation or default.
uint16_t CHANGEFIELDTYPE(HWND dialog, FIELDPROPSWORK* record, FIELDREC* working) {
    FileDefRun* run = g_dialog ? record_of<FileDefRun>(g_dialog) : nullptr;
    FIELDREC* f = record ? record->field : run ? current_field(run) : nullptr;
    FILEOBJECT* file = record ? record->file : run ? run->file : nullptr;
    FILEDEFWORK* w = record ? record->work : run ? run->work : nullptr;
    if (!f || !file || !w) return 0;
    int pos = int(send(dialog, kType, record ? LB_GETCURSEL : CB_GETCURSEL));
    if (pos < 0 || pos > 6) return 0;
    const uint16_t t = f->attr;
    bool kind_changes = false;
    if (pos <= 1) {
        kind_changes = (t & (FA_REAL | FA_INT16 | FA_INT32 | FA_DATE | FA_TIME)) != 0;
    } else if (pos <= 4) {
        // Files of version 0 take every number position as decimal.
        if (file->version == 0) pos = 2;
        if (pos == 2) kind_changes = !(t & FA_REAL);
        if (pos == 3) kind_changes = !(t & (FA_INT32 | FA_DATE | FA_TIME));
        if (pos == 4) kind_changes = !(t & FA_INT16);
    } else {
        // Date and time both count as long-integer kind here. Integer to date is a change of kind,
        // so a calculated integer field is refused; long integer to date is not, so it is allowed.
        kind_changes = (t & (FA_TEXT | FA_REAL | FA_INT16)) != 0;
    }
    // Every field except the File Definition dialog's working field is real, and only real fields
    // mark the file or ask about indexes.
    const bool real = !run || !is_working(run, f);
    if (kind_changes && real) {
        if (f->attr & FA_INDEXED) {
            if (!INDEXCHANGEOK(dialog)) return 0;
            f->flags |= FF_REBUILD;
        }
        if (f->attr & (FA_CALCULATED | FA_VALIDATED | FA_INITIAL)) {
            qx::host::show_error_box(nullptr, qx::msg::kDataTypesDontMatch);
            return 0;
        }
    }
    // The file is marked even when only the format within the same kind changes.
    if (real) mark_changed(file);
    if (record)
        record->type_changed = 1;
    else
        SETFIELDTEXTFORMAT(w->length, w->count, working, f);
    // Type, external and deleted bits are dropped, and the other attributes are carried over to
    // the new type.
    const uint16_t keep =
        uint16_t((f->attr & ~(FA_TYPEMASK | FA_EXTERNAL | FA_DELETED)) | (f->attr & FA_NOVALUE));
    f->attr = uint16_t(keep | kTypes[pos]);
    if (pos <= 1) {
        if (pos == 1) w->case_byte &= uint16_t(~0x10);
        f->format.text.flags = uint8_t(w->case_byte);
        f->format.text.count = 1;
        if (!f->format.text.length) f->format.text.length = w->length ? w->length : 20;
    } else if (pos <= 4) {
        // Integer types lose their decimal digits, then get a fill and enough integer digits to
        // hold a value. An integer with none gets 5.
        if (pos != 2) w->number.dec_digits = 0;
        fix_decimal_picture(w->number);
        hold_values(w->number, pos);
        f->format.num = w->number;
    } else {
        if (pos == 5)
            w->date.tflags &= uint8_t(~DF_TIME);
        else
            w->date.tflags |= DF_TIME;
        f->format.date = w->date;
    }
    col_width(f, file);
    return 1;
}

}  // extern "C"

namespace {

// The properties dialog's type list box uses the same id as the main dialog's Data Type box, which
// FIELDTYPEINDEX and CHANGEFIELDTYPE rely on.
enum : int { kPropsType = 123 };

// The check boxes toggle only the record's copies. OK, or a double click on the type list, applies
// non-stored to the field directly and the type through CHANGEFIELDTYPE, and only closes when that
// succeeds. FIELDPROPSDLG applies required and read-only afterward.
BOOL FLDRREQ(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* r = reinterpret_cast<FIELDPROPSWORK*>(lp);
        keep_record(dlg, r, take_help(227));
        for (uint16_t t = 0; t < 7; ++t) {
            const std::string name = qx::load_ansi_string(uint16_t(20650 + t));
            send(dlg, kPropsType, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        }
        FIELDTYPEINDEX(dlg, 1, r->field);
        CheckDlgButton(dlg, kRequired, r->required);
        CheckDlgButton(dlg, kNonStored, r->non_stored);
        CheckDlgButton(dlg, kReadOnly, r->read_only);
        DLGPOSITION(dlg, HWNDFRAME, 0, 0, 0);
        return TRUE;
    }
    auto* r = record_of<FIELDPROPSWORK>(dlg);
    if (!r) return FALSE;
    if (msg == WM_DESTROY) {
        drop_record(dlg);
        return FALSE;
    }
    if (msg != WM_COMMAND) return FALSE;
    const int id = LOWORD(wp);
    switch (id) {
        case kRequired:
            r->required ^= 1;
            CheckDlgButton(dlg, id, r->required);
            return TRUE;
        case kReadOnly:
            r->read_only ^= 1;
            CheckDlgButton(dlg, id, r->read_only);
            return TRUE;
        case kNonStored:
            r->non_stored ^= 1;
            CheckDlgButton(dlg, id, r->non_stored);
            return TRUE;
        case kPropsType:
            if (HIWORD(wp) != LBN_DBLCLK) return FALSE;
            [[fallthrough]];
        case IDOK: {
            FIELDREC* f = r->field;
            // A change to non-stored on an indexed field asks for the index change and flags a
            // rebuild before the flag flips.
            if (bool(r->non_stored) != bool(f->flags & FF_VIRTUAL)) {
                if (f->attr & FA_INDEXED) {
                    if (!INDEXCHANGEOK(dlg)) return TRUE;
                    f->flags |= FF_REBUILD;
                }
                f->flags ^= FF_VIRTUAL;
            }
            if (!CHANGEFIELDTYPE(dlg, r, nullptr)) return TRUE;
            EndDialog(dlg, 1);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dlg, 0);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

extern "C" {

// Seeds the record's three options from the field and runs the properties dialog. Required and
// read-only are written back only on OK, and the result is 1 for OK and 0 otherwise.
uint16_t FIELDPROPSDLG(FIELDPROPSWORK* record) {
    FIELDREC* f = record->field;
    record->required = (f->attr & FA_REQUIRED) ? 1 : 0;
    record->read_only = (f->attr & FA_READONLY) ? 1 : 0;
    record->non_stored = (f->flags & FF_VIRTUAL) ? 1 : 0;
    const uint16_t answer =
        qx::host::run_dialog_template(16015, FLDRREQ, reinterpret_cast<intptr_t>(record)) == 1 ? 1 : 0;
    if (answer) {
        f->attr = uint16_t((f->attr & ~(FA_READONLY | FA_REQUIRED)) | (record->read_only ? FA_READONLY : 0) |
                           (record->required ? FA_REQUIRED : 0));
    }
    return answer;
}

// Needs a current window with a current file. Four scratch buffers come from that file's heap; if
// one cannot be had, the ones already taken are freed and an error is raised. After the dialog the
// buffers are wiped and freed and the titles reset. The result is 0 for cancel, 1 for Save and 2
// for Use.
uint16_t FILEDEFDIALOG(void) {
    if (!CURWINDOW || !CURWINDOW->current_file) return 0;
    FILEDEFWORK work{};
    std::vector<char*> taken;
    for (int i = 0; i < 4; ++i) {
        void* p = nullptr;
        if (SUBHEAPALLOC(CURWINDOW->current_file->heap, kTextRoom, &p) || !p) {
            for (char* t : taken) SUBHEAPFREE(t);
            qx::host::raise_error(qx::msg::kInsufficientMemory);
        }
        std::memset(p, 0, kTextRoom);
        taken.push_back(static_cast<char*>(p));
        work.texts[i] = static_cast<char*>(p);
    }
    // The run starts on the window's current file; FILERREQ gets it through the dialog's init
    // parameter.
    FileDefRun run{&work, CURWINDOW->current_file};
    const intptr_t r = qx::host::run_dialog_template(16012, FILERREQ, reinterpret_cast<intptr_t>(&run));
    for (char* t : taken) {
        wipe(t, kTextRoom);
        SUBHEAPFREE(t);
    }
    qx::host::set_window_titles();
    if (r != 1) return 0;
    return work.answer == 1 ? 1 : 2;
}

}  // extern "C"

namespace qx::exchange {

// Copies the pending 33-byte area for file into area when area is given, then wipes and removes
// it. It returns false when the file has no pending passwords; a null area just discards them.
bool take_new_passwords(FILEOBJECT* file, uint8_t* area) {
    auto it = g_new_passwords.find(file);
    if (it == g_new_passwords.end()) return false;
    if (area) std::memcpy(area, it->second.data(), 33);
    fd::wipe(it->second.data(), 33);
    g_new_passwords.erase(it);
    return true;
}

}  // namespace qx::exchange
