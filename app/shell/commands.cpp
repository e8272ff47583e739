// The built-in command dispatcher: a table of command ids and handlers.
#include "shell/commands.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "exchange/exchange.h"
#include "formview/formview.h"
#include "records/records.h"
#include "interp/interp.h"
#include "objects/objects.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/cruncher.h"
#include "qx/fe_recordops.h"
#include "qx/fileops.h"
#include "qx/help.h"
#include "qx/msgnum.h"
#include "qx/numfmtdlg.h"
#include "qx/resources.h"
#include "qx/splash.h"
#include "shell/barprog.h"
#include "shell/bars.h"
#include "shell/context.h"
#include "shell/filecmds.h"
#include "shell/formcmds.h"
#include "shell/iconbars.h"
#include "shell/layout.h"
#include "shell/macrec.h"
#include "shell/menubars.h"
#include "shell/msgbox.h"
#include "shell/msgloop.h"
#include "shell/navigate.h"
#include "shell/optdlg.h"
#include "shell/output.h"
#include "shell/prefs.h"
#include "shell/printsel.h"
#include "shell/sysinfo.h"
#include "shell/textarea.h"
#include "shell/windows.h"

using namespace qxplat;

namespace qx::shell {

namespace {

// The settings are kept before the dialog and handed to the macro recorder only when the dialog
// answers 1; a cancelled dialog records nothing.
void page_setup() {
    MACSETTINGS kept;
    MACSAVESETTINGS(&kept);
    if (PAGESETUPDIALOG() == 1) MACRECSETTINGS(&kept);
}

// Accepted changes are written to the settings store before being recorded; a cancel leaves both
// untouched.
void set_system() {
    MACSETTINGS kept;
    MACSAVESETTINGS(&kept);
    if (SYSTEMOPTIONSDIALOG() != 1) return;
    WRITESYSTEMSETTINGS();
    MACRECSETTINGS(&kept);
}

void set_display() {
    MACSETTINGS kept;
    MACSAVESETTINGS(&kept);
    if (DISPLAYOPTIONSDIALOG() != 1) return;
    WRITEDISPLAYSETTINGS();
    MACRECSETTINGS(&kept);
}


void function_keys() {
    FUNCTIONKEYSDIALOG();
}




// The docking commands: floating, top, left, right, bottom in command order.
constexpr uint16_t kDockPlaces[] = {ICONBAR_FLOATING, ICONBAR_TOP, ICONBAR_LEFT, ICONBAR_RIGHT, ICONBAR_BOTTOM};

// The dock place is the command's offset from the floating command, so the five dock commands must
// keep consecutive ids in kDockPlaces order: floating plus 2 gives ICONBAR_LEFT.
void move_icon_bar() {
    if (!HWNDICONBAR) return;
    bar_request(QXIB_DOCK, kDockPlaces[CURCOMMAND - cmd::kOptionsIconBarFloating], LPARAM(HWNDICONBAR));
    UPDATEICONBAR(512);
    UPDATEICONBAR(1024);
}

// Same offset rule as move_icon_bar, counted from the selection bar's floating command.
void move_selection_bar() {
    if (!HWNDSELECTIONBAR) return;
    bar_request(QXIB_DOCK, kDockPlaces[CURCOMMAND - cmd::kOptionsSelectionBarFloating],
                LPARAM(HWNDSELECTIONBAR));
}

// ChangeLayout: the layout of the current window's view edited with the
// keys, painted or on the text grid.
void change_layout() {
    // The painted view is asked first with VCK_LAYOUT; when it answers 0, the layout is edited on
    // the text grid as a drag of kind 2.
    WINDOWCONTEXT* w = CURWINDOW;
    if (!w || !w->current_file) return;
    if (!qx::formview::view_call(VIEW_CLICK, w, view_click_argument(0, 0, VCK_LAYOUT)))
        qx::formview::view_call(VIEW_DRAG_FIELD, w, view_click_argument(0, 0, 2));
}


// ---- Conditions ----

FILEOBJECT* need_file() {
    // Raises kNoFileSelected when there is no current window or it has no current file.
    WINDOWCONTEXT* w = CURWINDOW;
    if (!w || !w->current_file) RAISEERROR(qx::msg::kNoFileSelected);
    return w->current_file;
}

// The current file after a check that it allows the access bits in needs.
FILEOBJECT* need_access(uint16_t needs) {
    FILEOBJECT* file = need_file();
    CHECKFILEACCESS(file, needs);
    return file;
}

bool form_view() { return CURWINDOW && (CURWINDOW->view & WCV_FORM); }
// All bits of WCV_TABLE_LAYOUT must be set, and form view excludes it.
bool table_layout() {
    return CURWINDOW && (CURWINDOW->view & WCV_TABLE_LAYOUT) == WCV_TABLE_LAYOUT && !form_view();
}

// NextExternal and PrevExternal: the file's next or previous external
// field is shown.
void step_external() {
    // Steps +1 for Next External, -1 for Previous; a zero answer raises
    // kNoMoreImagesForThisRecord, otherwise selection 12 is recorded.
    need_file();
    if (!STEPEXTERNAL(CURCOMMAND == cmd::kViewNextExternal ? 1 : -1))
        RAISEERROR(qx::msg::kNoMoreImagesForThisRecord);
    MACRECSELECT(12, 0);
}

// ModifyMenu and ModifyIconbar: the bar editors.
void modify_bar() {
    // The editor opens on the menu for ModifyMenu (1) and on the icon bar for ModifyIconbar (0); a
    // failure to open is raised as a memory shortage.
    if (!OPENMENUEDITOR(HWNDFRAME, CURCOMMAND == cmd::kFileModifyMenu ? 1 : 0))
        RAISEERROR(qx::msg::kInsufficientMemory);
}

void edit_properties() {
    if (uint16_t err = qx::objects::edit_properties()) RAISEERROR(err);
}

// Records the file name, empty for a null file, then the statement template numbered template_id.
void record_file(uint16_t template_id, FILEOBJECT* file) {
    MACTEXT(file ? file->name : "", 0);
    MACSTAT(template_id);
}

// ---- File commands ----

void close_file() {
    WINDOWCONTEXT* w = CURWINDOW;
    // Without a current file nothing happens. The image display is released and the close recorded
    // before the prompts for unsaved record changes and definitions.
    FILEOBJECT* file = w ? w->current_file : nullptr;
    if (!file) return;
    qx::editors::release_image_display(w);
    record_file(5, file);
    ASKSAVECHANGES(1);
    ASKSAVEFILEDEF();
    // Passing 1 lets after_close remove a window left empty.
    CLOSEFILECMD(file, 1);
}

void close_form() {
    CLOSEFORMCMD(1, 1);
    MACSTAT(26);
}

void close_all() {
    CLOSEALLWINDOWS(1);
    CLEARCURRENTTEXTAREA();
    MACSTAT(4);
}

void save_file() {
    FILEOBJECT* file = need_file();
    // dBASE and SQL files skip the full-access check that native files need.
    if (!(file->share & (SH_DBASE | SH_SQL))) CHECKFILEACCESS(file, NEED_FULL);
    // Only an answer of 1 to message 20009 goes on to save.
    if (MESSAGEBOX(20009, 0, 33) != 1) return;
    // The session's error text is cleared before the save, so raise_file_error sees only this
    // save's text.
    if (file->session) file->session->error_text[0] = 0;
    if (uint16_t e = SAVEFILEDEF(file, 0)) qx::records::raise_file_error(file, e);
    record_file(134, file);
}

void remove_file() {
    FILEOBJECT* file = need_file();
    // SQL tables are refused with their part name; other files need full exclusive access.
    if (file->share & SH_SQL) RAISEERRORTEXT(GETFILEPARTNAME(file, 1), msg::kAccessToFileNotAllowed);
    CHECKFILEACCESS(file, NEED_FULL | NEED_EXCLUSIVE);
    const std::string format = qx::load_oem_string(20010);
    char question[512];
    // The question is message 20010 with the file name filled in, cut to 512 bytes.
    std::snprintf(question, sizeof question, format.c_str(), file->name);
    if (MESSAGEBOX(uintptr_t(question), 20001, 292) != 1) return;
    record_file(109, file);
    // The close is recorded first, then the entry leaves the recent list and the file is closed.
    REMOVEMRUFILE(GETFILEPARTNAME(file, 1), 0);
    CLOSEDBFILE(file, 1, 1);
    REDISPLAYCURRENT();
}

// Open Index of an SQL table: the typed fields become an ordering index of
// the table, descending when the check box is set.
void open_sql_index(FILEOBJECT* file) {
    char name[32] = {};
    // OPENMODE is zeroed before the dialog and read afterwards as the descending check box, then
    // zeroed again so later opens do not see it.
    OPENMODE = 0;
    if (AUTODIALOGBOX(20083, 20084, name, 30, qx::load_oem_string(20085).c_str(), 0x4009, 6) != 1) return;
    const bool descending = OPENMODE != 0;
    OPENMODE = 0;
    // An empty name leaves the SQL table's order unchanged.
    if (!name[0]) return;
    // The order itself runs descending: the moves keep their direction.
    INDEXREC* index = qx::interp::order_index_from_text(file, name, descending);
    MACTEXT(name, 0);
    MACWORD(1, 0);
    MACSTAT(158);
    SETCURRENTINDEX(index);
}

// Open Index of a dBASE file whose driver opens index files: the index file
// chosen is opened and its index made current; the first record is shown.
void open_dbase_index(FILEOBJECT* file) {
    char name[80] = {};
    // e starts as kBreak, so a cancelled dialog still raises a break, after the window has been
    // told of the change.
    uint16_t e = qx::msg::kBreak;
    if (AUTODIALOGBOX(20083, 20084, name, 8, qx::load_oem_string(21222).c_str(), 13, 0x1001) == 1) {
        INDEXREC* index = nullptr;
        e = OPENDBASEINDEX(file, name, &index);
        if (!e) {
            // Only a successful open makes the index current and is recorded.
            file->current_index = index;
            MACTEXT(name, 0);
            MACWORD(1, 1);
            MACSTAT(158);
        }
    }
    NOTIFYWINDOWCHANGE(CURWINDOW, WCHG_WINDOW);
    if (e) qx::records::raise_file_error(file, e);
    SELECTBYCODEERR(1);
}

// Open Index of a native file (and of a dBASE file whose driver does not
// open index files): the index of the typed name (case ignored) becomes
// current, descending when the check box is set; an empty name is the
// storage order.
void open_index() {
    FILEOBJECT* file = need_file();
    // SQL tables are handled first, then dBASE files whose driver opens index files; the rest use
    // the file's own index list.
    if (file->share & SH_SQL) {
        open_sql_index(file);
        return;
    }
    if (CANOPENDBASEINDEX(file)) {
        open_dbase_index(file);
        return;
    }
    char name[32] = {};
    OPENMODE = 0;
    if (AUTODIALOGBOX(20083, 20084, name, 30, qx::load_oem_string(20085).c_str(), 0x4009, 2) != 1) return;
    const bool descending = OPENMODE != 0;
    OPENMODE = 0;
    INDEXREC* found = nullptr;
    // The loop is skipped for an empty name. Names match ignoring case, and with no break the last
    // of several equal names wins.
    for (LISTNODE* n = file->indexes.first; n && name[0]; n = n->next) {
        auto* index = reinterpret_cast<INDEXREC*>(n);
        if (strcasecmp(index->name, name) == 0) found = index;
    }
    if (name[0] && !found) RAISEERRORTEXT(name, msg::kNotAnIndex);
    if (found) {
        // The direction is kept on the index itself in flag bit 0x4000: set when descending,
        // cleared otherwise.
        if (descending) found->flags = uint16_t(found->flags | 0x4000);
        else found->flags = uint16_t(found->flags & ~0x4000);
    }
    // A null index, from an empty name, selects the storage order.
    SETCURRENTINDEX(found);
    MACTEXT(name, 0);
    MACWORD(1, 1);
    MACSTAT(6);
    MACSTAT(3);
}

// Open SQL Table: the table chosen from a connected source opens as a file,
// in a new window when that option is chosen (offered in the multiple-window
// mode unless the current window is one of its own without a file).
void open_sql_table() {
    WINDOWCONTEXT* w = CURWINDOW;
    // The default is a new window in MDI mode unless the current window has a window but no file,
    // which is reused. Example: MDI with a window showing a file gives 1; an empty window gives 0.
    uint16_t new_window = MDIMODE && !(w && w->window && !w->current_file) ? 1 : 0;
    char name[128] = {};
    // The pick dialog may change new_window.
    if (uint16_t e = qx::exchange::pick_sql_table(name, &new_window)) RAISEERROR(e);
    // The image display is released only when the current window is reused.
    if (!new_window && w) qx::editors::release_image_display(w);
    OPENMODE = 8;
    HWND made = nullptr;
    if (new_window && MDIMODE) {
        // NORECORDWINDOWS is set only around the window creation and reset before any error is
        // raised.
        NORECORDWINDOWS = 1;
        const uint16_t e = CREATEDATAWINDOW(&made, 0, 1);
        NORECORDWINDOWS = 0;
        if (e) {
            OPENMODE = 0;
            RAISEERROR(e);
        }
    }
    // The open runs trapped so a window made for it can be destroyed before the error is raised
    // again; OPENMODE is reset on both paths.
    const uint16_t e = qx::interp::catch_errors(TRAP_CALLBACK, [&] {
        if (WINDOWCONTEXT* now = CURWINDOW) now->view = uint16_t(now->view & ~WCV_FORM);
        if (uint16_t r = OPENDBFILE(name, 8, 0)) RAISEERRORTEXT(name, r);
    });
    OPENMODE = 0;
    if (e) {
        if (made && IsWindow(made)) SendMessage(HWNDMDICLIENT, WM_MDIDESTROY, WPARAM(made), 0);
        RAISEERROR(e);
    }
    // Recorded with mode 8 and whether a new window was made, then added to the recent list.
    MACRECFILECMD(name, 8, made ? 1 : 0);
    ADDMRUFILE(name, 8, 0);
    REDISPLAYCURRENT();
}
void form_next_page() { qx::formview::step_form_page(0); }
void form_prev_page() { qx::formview::step_form_page(13); }

// Posted, so the frame closes after the command handler has returned.
void exit_command() { PostMessage(HWNDFRAME, WM_CLOSE, 0, 0); }

// The recent files of the file menu: entry k of the list.
void recent_file() {
    // k is the command's offset from the first recent-file command, used as an index into the
    // first recent list; an entry without a name does nothing.
    const uint16_t k = uint16_t(CURCOMMAND - cmd::kFileRecentFirst);
    const MRUENTRY& entry = RECENTFILES[0].entries[k];
    if (!entry.name) return;
    const std::string name = entry.name;
    const uint16_t mode = entry.kind;
    std::string extension;
    // The extension counts only when no backslash follows the last dot: "C:\\DATA.V1\\SALES" has
    // none and opens as a data file, "C:\\SALES.qxv" gives ".QXV" after upper-casing.
    if (size_t dot = name.rfind('.'); dot != std::string::npos && name.find('\\', dot) == std::string::npos)
        extension = name.substr(dot);
    for (char& c : extension) c = char(std::toupper(uint8_t(c)));
    if (extension == ".QXV") {
        if (uint16_t e = qx::formview::open_form(name.c_str())) RAISEERRORTEXT(name.c_str(), e);
    } else if (extension.empty() || extension == ".QXF" || extension == ".DBF") {
        const bool dbase = extension == ".DBF";
        // A .DBF adds 0x800 to the stored kind; a zero mode opens with 8. Example: kind 0 with
        // .QXF opens with 8, kind 0 with .DBF opens with 0x800.
        const uint16_t open_mode = uint16_t(dbase ? mode | 0x800 : mode);
        if (uint16_t e = OPENDBFILE(name.c_str(), open_mode ? open_mode : 8, 0)) RAISEERRORTEXT(name.c_str(), e);
        REDISPLAYCURRENT();
        MACRECDIRECTORY(1);
        MACRECFILECMD(name.c_str(), mode ? mode : 8, 0);
    } else {
        // Any other extension is dropped from the list and raised as not found.
        REMOVEMRUFILE(name.c_str(), 0);
        RAISEERRORTEXT(name.c_str(), qx::msg::kCantFindThisFile);
    }
    // The entry is added again with its stored kind after the open.
    ADDMRUFILE(name.c_str(), mode, 0);
}

// ---- Edit commands ----

// Remove Record: Cut puts the record on the clipboard first.
void remove_record() {
    // The command id is kept: only Cut copies the record to the clipboard first and records
    // statement 54.
    const uint16_t id = CURCOMMAND;
    WINDOWCONTEXT* w = CURWINDOW;
    FILEOBJECT* file = need_access(NEED_FULL);
    // A current entry with flag 0x0200 is passed to DISCARDNEWRECORD and the current record
    // reloaded before anything is removed.
    if (file->current_cursor && file->current_cursor->entry && (file->current_cursor->entry->flags & 0x0200)) {
        DISCARDNEWRECORD(file, file->current_cursor);
        LOADCURRENTRECORDERR(272);
    }
    // When the disk query does not answer a positive number, nothing is removed and the current
    // record is just shown again.
    const bool has_records = FILEINFOFROMDISK(16, file) > 0;
    if (!has_records) {
        qx::formview::show_current_record(w, 1);
        return;
    }
    if (MESSAGEBOX(20013, 0, 36) != 1) return;
    if (id == cmd::kEditCut) RECORDTOTEXT(file, 1);
    if (file->session) file->session->error_text[0] = 0;
    // Whether the first record is removed is taken before the delete; the table view then
    // refreshes with 16 for the first record and 144 otherwise.
    const bool first = file->current_record == 1;
    if (uint16_t e = FILEDELETEREC(file, 1, file->current_index)) qx::records::raise_file_error(file, e);
    FLUSHFILE(file);
    const auto record_removal = [&] {
        if (id == cmd::kEditCut) MACSTAT(54);
        MACSTAT(215);
    };
    if (table_layout()) {
        record_removal();
        SHOWBYCODE(first ? 16 : 144);
        return;
    }
    // With records left, the current record is loaded with 16 and then with 2; both failing clears
    // the text area and raises end of file.
    if (FILEINFOFROMDISK(16, file) > 0) {
        record_removal();
        if (!LOADCURRENTRECORD(16) && !LOADCURRENTRECORD(2)) {
            CLEARCURRENTTEXTAREA();
            RAISEERROR(qx::msg::kEndOfFile);
        }
        qx::formview::show_current_record(w, 1);
        return;
    }
    // With no records left, the removal is recorded and end of file raised after the display is
    // updated.
    if (LOADCURRENTRECORD(2)) qx::formview::show_current_record(w, 1);
    else CLEARCURRENTTEXTAREA();
    record_removal();
    RAISEERROR(qx::msg::kEndOfFile);
}

void edit_copy() {
    HWND active = GETACTIVEMDICHILD();
    // An output window copies its own text; otherwise an open crosstab window gets the command;
    // only then is the current record copied as text.
    if (active && window_kind(active) == WK_OUTPUT) {
        SendMessage(active, WM_COMMAND, cmd::kEditCopy, 0);
        MACSTAT(255);
        return;
    }
    if (HWND crosstab = crosstab_window()) {
        SendMessage(crosstab, WM_COMMAND, cmd::kEditCopy, 0);
        return;
    }
    FILEOBJECT* file = need_file();
    RECORDTOTEXT(file, 1);
    MACSTAT(54);
}

// The crosstab commands go to the crosstab window when one is open.
void crosstab_command() {
    // Without a crosstab window these commands do nothing.
    if (HWND crosstab = crosstab_window()) SendMessage(crosstab, WM_COMMAND, CURCOMMAND, 0);
}

void edit_paste() {
    FILEOBJECT* file = need_file();
    const uint16_t n = TEXTTORECORDS();
    // With pasted records the display is refreshed and the count shown unless message option 0x400
    // is set; 3 records fill message 20539 with 3. The paste is recorded even when none were
    // added.
    if (n) {
        if (table_layout()) SHOWBYCODE(144);
        else qx::formview::show_current_record(CURWINDOW, 1);
        const std::string format = qx::load_oem_string(20539);
        char text[120];
        std::snprintf(text, sizeof text, format.c_str(), static_cast<unsigned long>(n));
        if (!(MESSAGEOPTIONS & 0x400)) ERRORBOX(text, 0x200);
    }
    (void)file;
    MACRECPASTE();
    MACSTAT(53);
}

// Copies the current record as text with mode 99.
void copy_link() { RECORDTOTEXT(need_file(), 99); }

// ---- View commands ----

void view_command() {
    static constexpr uint16_t kViews[] = {WCV_TABLE, WCV_PAGE, WCV_RECORD, WCV_FORM};
    static constexpr uint16_t kTemplates[] = {27, 28, 29, 30};
    // The index is the command's offset from 5061, so the four view commands must keep ids 5061 to
    // 5064 in this order: 5064 gives index 3, WCV_FORM and template 30.
    const unsigned i = CURCOMMAND - 5061u;
    // Table, page and record views need a current file; form view does not.
    if (i < 3) need_file();
    SETVIEWMODE(kViews[i]);
    MACSTAT(kTemplates[i]);
}

// Automatic refresh of other users' changes, on or off for the window's files.
void auto_update() {
    // The setting is toggled, then the menu state, icon bar and refresh of the window's files
    // follow it, and the new state is recorded.
    bool& on = qx::interp::g_settings.auto_refresh;
    on = !on;
    MENUSTATE.auto_update = on ? 1 : 0;
    UPDATEICONBAR(8);
    SETAUTOREFRESH(nullptr, on ? 1 : 0);
    MACWORD(on ? 1 : 0, 0);
    MACSTAT(46);
}

// ---- Data commands ----

// The data-entry loop of Add Record and of a saved new record.
void entry_loop(bool ask_first) {
    // With ask_first false the first record is added without a question; each later one needs
    // answer 1 to message 20012, and message option 0x80 ends the loop. The loop ends when the
    // file has no positive current record after editing.
    WINDOWCONTEXT* w = CURWINDOW;
    bool ask = ask_first;
    for (;;) {
        if (ask) {
            if ((MESSAGEOPTIONS & 0x80) || MESSAGEBOX(20012, 0, 36) != 1) return;
        }
        ask = true;
        FILEOBJECT* file = need_file();
        // In form view the form takes over the entry and the loop ends; the form's own saving
        // continues it.
        if (form_view()) {
            // Entry of a blank record in the form; the form's own saving ends it.
            MACSTAT(107);
            if (uint16_t e = qx::formview::view_call(FORM_START_ENTRY, w, 1)) RAISEERROR(e);
            return;
        }
        if (file->session) file->session->error_text[0] = 0;
        if (uint16_t e = FILENEWREC(file, 7)) qx::records::raise_file_error(file, e);
        MACSTAT(106);
        qx::formview::view_call(VIEW_EDIT_RECORD, w, 0);
        if (file->current_record <= 0) return;
    }
}

void add_record() {
    need_access(NEED_WRITE);
    ASKSAVECHANGES(1);
    entry_loop(false);
}

void change_record() {
    need_access(NEED_WRITE);
    // The current record is loaded with 272 before it is edited in the form or the view.
    LOADCURRENTRECORDERR(272);
    if (form_view()) {
        if (uint16_t e = qx::formview::view_call(FORM_START_ENTRY, CURWINDOW, 0)) RAISEERROR(e);
        return;
    }
    qx::formview::view_call(VIEW_EDIT_RECORD, CURWINDOW, 0);
}

void save_record() {
    WINDOWCONTEXT* w = CURWINDOW;
    FILEOBJECT* file = need_access(NEED_WRITE);
    // A record number of 0 or less before saving marks a new record, which starts another entry
    // once saved.
    const bool was_new = file->current_record <= 0;
    if (form_view()) {
        // The form writes the changed records of all its files.
        MACRECRECORD(file, 0);
        uint32_t written = 0;
        SAVEFORMRECORDSEX(0, &written);
        // When the form wrote nothing there are no link updates and no new entry.
        if (!written) return;
        // Record links are advised with 512 and selection links with 256 after a write.
        if (file->host.dde & FHD_RECORD_LINKS) DDEADVISEFILE(file, 512);
        if (file->host.dde & FHD_SELECTION_LINKS) DDEADVISEFILE(file, 256);
        if (was_new) entry_loop(true);
        return;
    }
    if (file->session) file->session->error_text[0] = 0;
    CHECKRECORD(file);
    if (uint16_t e = STORERECORD(file, 0)) qx::records::raise_file_error(file, e);
    FLUSHFILE(file);
    qx::formview::show_current_record(w, 1);
    if (file->host.dde & FHD_RECORD_LINKS) DDEADVISEFILE(file, 512);
    if (file->host.dde & FHD_SELECTION_LINKS) DDEADVISEFILE(file, 256);
    // Table views refresh with 144 after the record is stored and shown.
    if (table_layout()) SHOWBYCODE(144);
    MACRECRECORD(file, 0);
    if (was_new) entry_loop(true);
}

void duplicate_record() {
    FILEOBJECT* file = need_access(NEED_WRITE);
    ASKSAVECHANGES(1);
    if (form_view()) {
        // The form blanks a new record keeping the shown values.
        ERRORBOX(nullptr, 20532 | 0x200);
        MACSTAT(108);
        if (uint16_t e = qx::formview::view_call(FORM_START_ENTRY, CURWINDOW, 2)) RAISEERROR(e);
        return;
    }
    ERRORBOX(nullptr, 20532 | 0x200);
    LOADCURRENTRECORD(16);
    if (file->session) file->session->error_text[0] = 0;
    if (uint16_t e = FILENEWREC(file, 6)) qx::records::raise_file_error(file, e);
    MACSTAT(108);
    qx::formview::view_call(VIEW_EDIT_RECORD, CURWINDOW, 0);
}

void remove_all() {
    FILEOBJECT* file = need_access(NEED_FULL | NEED_EXCLUSIVE);
    if (MESSAGEBOX(20015, 20001, 292) != 1) return;
    // The group condition is cleared first so all records are deleted, even before the
    // confirmation.
    SETGROUPCONDITION(file, "", 0);
    record_file(110, file);
    DELETEFILERECORDS(file);
    CLEARCURRENTTEXTAREA();
    SHOWBYCODE(1);
    if (file->host.dde & FHD_SELECTION_LINKS) DDEADVISEFILE(file, 256);
}

void remove_group() {
    FILEOBJECT* file = need_access(NEED_FULL);
    HELPCONTEXT = 202;
    // Cancelling the condition clears it and removes nothing.
    if (ASKCONDITION(file, 20401) != 1) {
        SETGROUPCONDITION(file, "", 0);
        return;
    }
    const std::string condition = qx::interp::file_filter(file);
    // A non-empty condition asks message 20014 and records file and condition under template 111;
    // an empty one acts as Remove All with message 20015 and template 110.
    if (!condition.empty()) {
        if (MESSAGEBOX(20014, 20001, 292) != 1) {
            SETGROUPCONDITION(file, "", 0);
            return;
        }
        MACTEXT(file->name, 0);
        MACTEXT(condition.c_str(), 1);
        MACSTAT(111);
    } else {
        if (MESSAGEBOX(20015, 20001, 292) != 1) return;
        record_file(110, file);
    }
    DELETEFILERECORDS(file);
    CLEARCURRENTTEXTAREA();
    SELECTBYCODEERR(1);
    if (file->host.dde & FHD_SELECTION_LINKS) DDEADVISEFILE(file, 256);
}

// Split: the records that satisfy a condition into one new file, the
// others into another.
void split_data() {
    FILEOBJECT* file = need_file();
    HELPCONTEXT = 155;
    // Only an accepted condition and two chosen file names go on to the split, which is recorded
    // with both names, the source and its condition.
    if (ASKCONDITION(file, 20407) != 1) return;
    char first[80] = {}, second[80] = {};
    if (!qx::exchange::split_dialog(first, second)) return;
    qx::exchange::split_file(file, first, second);
    MACTEXT(first, 0);
    MACTEXT(second, 1);
    MACTEXT(file->name, 2);
    MACTEXT(qx::interp::file_filter(file).c_str(), 3);
    MACSTAT(151);
}

// Define and print labels: the Label Definition dialog again and again,
// its Test previewing, until OK and the Labels Filter (the labels recorded
// and printed) or Cancel (the field selection switched off unless it was on
// before); a cancelled filter goes back to the dialog.
void labels_command() {
    FILEOBJECT* file = need_file();
    // The field selection state is kept before the loop so Cancel can restore it.
    const bool selection_was_on = qx::records::field_selection_on(file);
    for (;;) {
        const uint16_t answer = qx::exchange::labels_dialog();
        if (CURWINDOW && CURWINDOW->current_file) REDISPLAYCURRENT();
        // Answer 1 is OK, 0 is Cancel and any other answer is Test, which previews and shows the
        // dialog again.
        if (answer == 1) {
            WRITESETTING(PK_USECM);
            HELPCONTEXT = 242;
            // The file is fetched again after the dialog, since the current window's file may have
            // changed.
            file = need_file();
            // A cancelled filter goes back to the dialog.
            if (ASKCONDITION(file, 20405) != 1) continue;
            const std::string condition = qx::interp::file_filter(file);
            MACRECLABELS(file, condition.empty() ? nullptr : condition.c_str(), LABELSETUP);
            qx::exchange::print_labels(file);
            break;
        }
        if (answer == 0) {
            FILEOBJECT* f = CURWINDOW ? CURWINDOW->current_file : nullptr;
            // Cancel switches the selection off only when it was off before the command.
            if (f && !selection_was_on) SETFIELDSELECTION(f, 0);
            break;
        }
        qx::exchange::print_test_labels(need_file());
    }
    if (CURWINDOW && CURWINDOW->current_file) REDISPLAYCURRENT();
}

// The query-by-example window of the outside library.
void query_by_example() {
    if (uint16_t e = qx::exchange::open_qbe_window()) RAISEERROR(e);
}

void set_filter() {
    need_file();
    SELECTRECORDCMD(NAV_FILTER);
}

// ---- Utility commands ----

// A status report or a listing: into an output window titled "Status -
// name" (multiple windows) or by the report's own title, when the utility
// output goes to output windows and one opens; otherwise into the current
// window's text area. The output channel is given back afterwards. True
// when an output window took it.
template <typename F>
bool report_out(const std::string& title, F&& write) {
    // The current output destination is kept. An output window is tried only when OUTPUTWINDOWPREF
    // is set, with window creation kept out of recording in MDI mode; otherwise output goes to
    // destination 0.
    const uint16_t destination = qx::interp::output_destination();
    bool window = false;
    if (OUTPUTWINDOWPREF) {
        NORECORDWINDOWS = MDIMODE ? 1 : 0;
        window = OPENOUTPUTWINDOW(QXTEXT(title.c_str()), 0, 0) != 0;
        NORECORDWINDOWS = 0;
    }
    if (!window) qx::interp::set_output_destination(0);
    struct Restore {
        uint16_t destination;
        bool window;
        // The destination is given back when report_out leaves, and only when no window took the
        // output.
        ~Restore() {
            if (!window) qx::interp::set_output_destination(destination);
        }
    } restore{destination, window};
    write();
    return window;
}

std::string status_title(const std::string& name, uint16_t own_title) {
    // In MDI mode string 1682 joined with the name, as "Status - name"; otherwise the report's own
    // title string.
    if (MDIMODE) return qx::load_oem_string(1682) + " - " + name;
    return qx::load_oem_string(own_title);
}

void status_file() {
    FILEOBJECT* file = need_file();
    const std::string title = status_title(file->name, 20381);
    // Into the text area, template 117 is recorded; into a window, the title as well and 172 in
    // MDI mode or 49 otherwise.
    const bool window = report_out(title, [&] { PRINTFILESTATUS(file); });
    MACTEXT(file->name, 0);
    if (!window) {
        MACSTAT(117);
        return;
    }
    MACTEXT(title.c_str(), 1);
    MACSTAT(MDIMODE ? 172 : 49);
}

void status_form() {
    WINDOWCONTEXT* w = CURWINDOW;
    if (!w || !w->form) RAISEERROR(msg::kInvalidFormFile);
    char name[80] = {};
    if (w->window) GetWindowText(w->window, name, sizeof name);
    // The form's name is the window caption, or string 20533 when the caption is empty.
    const std::string title = status_title(name[0] ? name : qx::load_oem_string(20533), 20386);
    const bool window = report_out(title, [] { SHOWFORMSTATUS(); });
    if (!window) {
        MACSTAT(116);
        return;
    }
    MACTEXT(title.c_str(), 0);
    MACSTAT(MDIMODE ? 173 : 50);
}

void status_system() {
    const std::string title = status_title(qx::load_oem_string(1689), 20380);
    const bool window = report_out(title, [] { PRINTSYSTEMSTATUS(); });
    if (!window) {
        MACSTAT(115);
        return;
    }
    MACTEXT(title.c_str(), 0);
    MACSTAT(MDIMODE ? 174 : 51);
}

void print_command() {
    // Only a nonzero answer is recorded, masked with 0xFF02.
    if (const uint16_t r = PRINTCOMMAND()) MACRECPRINT(uint16_t(r & 0xFF02));
}

void directory_command() {
    char path[260] = {};
    int16_t all = 0;
    // Only an answer of 1 lists the path, with all as the second flag.
    if (DIRDIALOG(box_owner(), path, &all) != 1) return;
    const std::string title = qx::load_oem_string(20382);
    const bool window = report_out(title, [&] { LISTDIRECTORY(path, uint16_t(all)); });
    MACTEXT(path, 0);
    MACWORD(all ? 1 : 0, 1);
    // The title is recorded only when an output window took the listing; otherwise an empty text.
    MACTEXT(window ? title.c_str() : "", 2);
    MACSTAT(MDIMODE ? 118 : 52);
}

// ---- Option commands ----

void set_icon_bar() {
    // The new state, read after the call, sets or clears DISPLAYFLAGS bit 4 and is recorded as -1
    // for shown, 0 for hidden.
    SETICONBARSHOWN(ICONBARHIDDEN ? 0 : 1);
    WRITESETTING(PK_ICONBAR);
    if (ICONBARHIDDEN) DISPLAYFLAGS = uint8_t(DISPLAYFLAGS & ~4);
    else DISPLAYFLAGS = uint8_t(DISPLAYFLAGS | 4);
    MACRECSETTING(26407, ICONBARHIDDEN ? 0 : -1, 4);
}

void set_status_bar() {
    // Recorded as -1 when the status bar ends up shown, 0 when hidden.
    SHOWSTATUSBAR(STATUSBARHIDDEN ? 0 : 1);
    WRITESETTING(PK_PANEL);
    MACRECSETTING(26408, STATUSBARHIDDEN ? 0 : -1, 4);
}

void selection_bar() {
    SHOWSELECTIONBAR(SELECTIONBARHIDDEN ? 0 : 1);
    WRITESETTING(PK_PANEL);
    MACRECSETTING(26406, SELECTIONBARHIDDEN ? 0 : -1, 4);
}

void set_messages() {
    // The values are taken before the dialog so only the settings it changed are recorded; tips
    // count as on while the tips window exists.
    const uint16_t options = MESSAGEOPTIONS, bells = MESSAGEBELLS;
    const bool tips = HWNDTIPS != nullptr;
    MESSAGESDIALOG();
    if (MESSAGEOPTIONS != options) MACRECSETTING(26481, MESSAGEOPTIONS, 4);
    if (MESSAGEBELLS != bells) MACRECSETTING(26519, MESSAGEBELLS, 4);
    if ((HWNDTIPS != nullptr) != tips) MACRECSETTING(26692, HWNDTIPS ? -1 : 0, 4);
}

void set_paging() {
    uint16_t& paging = qx::exchange::g_page.display_paging;
    // Toggles paging, mirrors it in the menu state and icon bar and redisplays a window with a
    // file.
    paging = paging ? 0 : 1;
    MENUSTATE.paging = paging;
    UPDATEICONBAR(16);
    if (CURWINDOW && CURWINDOW->current_file) REDISPLAYCURRENT();
    MACRECSETTING(26411, paging ? -1 : 0, 0);
}

// The default number format: the dialog on it, the setting written and the
// format recorded as its picture.
void set_number() {
    HELPCONTEXT = 168;
    // Separators come from the main session, or '.', ',' and "$" without one.
    const NUMSEPS seps = MAINSESSION ? MAINSESSION->seps : NUMSEPS{'.', ',', 0, "$"};
    const int16_t answer = DLGNUMFORMAT(box_owner(), &PREFS.number_format, 168, 0, &seps);
    HELPCONTEXT = 0;
    if (answer != 1) return;
    WRITESETTING(PK_NUMERIC);
    char text[64] = {};
    FILENFORMTEXT(&PREFS.number_format, &seps, text);
    // The picture as NumericFormat answers it, without its trailing blanks.
    for (size_t n = std::strlen(text); n && text[n - 1] == ' '; --n) text[n - 1] = 0;
    MACRECSETTINGTEXT(26522, text, 0);
}

// ---- Program commands ----

// Program > Run, the RUN icon and the editor's Run: the idle loop runs the
// current program (RUNPROGRAMCMD).
void run_program() {
    // While a macro is recorded or a program runs, the editor is told its run ended and a beep
    // refuses the run.
    if (MACRECORDING(nullptr) || qx::interp::program_running()) {
        qx::editors::editor_run_ended(nullptr, nullptr);
        MessageBeep(0);
        return;
    }
    // The run is only posted; the frame runs it after the command returns.
    PostMessage(HWNDFRAME, QXM_RUNREQUEST, 0, 0);
}

// Program > Command: the command typed runs at once and joins the history,
// which the settings file keeps (lines with passwords stay in memory).
uint16_t run_typed_command() {
    // Nothing runs when the dialog is not run or the text is blank.
    if (!PROGCMDRUN()) return 0;
    const std::string text = qx::editors::program_command_text();
    if (text.find_first_not_of(' ') == std::string::npos) return 0;
    if (uint16_t e = ADDCOMMANDLINE(text.c_str(), nullptr, 1)) return e;
    SAVECOMMANDHISTORY();
    // The crunched buffer is twice the text length plus 16 bytes: "PRINT 1" gets 30.
    std::vector<char> line(text.size() * 2 + 16, 0);
    CBCRUNCH(text.c_str(), line.data(), 1);
    const char* crunched = line.data();
    const uint16_t code = qx::interp::catch_errors(
        TRAP_CALLBACK, [crunched] { qx::interp::run_statements(RUN_CRUNCH, crunched); });
    // Errors carrying ERR_STOP are dropped; other errors are given back to the caller.
    if (code && !(code & ERR_STOP)) return code;
    return 0;
}

void program_command() {
    if (uint16_t e = run_typed_command()) RAISEERROR(e);
}

void text_editor() {
    MACSTAT(121);
    open_editor_when_idle(true);
}

// The current program in the editor; with the editor open or the current
// program hidden, the next program that is not hidden (a new one when all
// are).
void edit_program() {
    PROGRAMRECORD* current = qx::interp::g_run.program;
    // With only one program and at most one line, the editor opens on it without choosing.
    const bool more = qx::interp::program_list()->count > 1 || (current && current->lines.count > 1);
    if (more) {
        if (qx::editors::editor_window() || (current && (current->flags & PRG_HIDDEN))) {
            MACSTAT(122);
            PROGRAMRECORD* p = current;
            // Tries at most as many programs as there are, stopping at the first visible one; when
            // all are hidden a new program is made.
            for (uint32_t tries = qx::interp::program_list()->count; tries; --tries) {
                p = GETPROGRAM(GP_NEXT, nullptr, 0);
                if (p && !(p->flags & PRG_HIDDEN)) break;
            }
            if (!p || (p->flags & PRG_HIDDEN)) GETPROGRAM(GP_NEW, nullptr, 0);
        } else {
            MACSTAT(120);
        }
    }
    open_editor_when_idle(false);
}

// ---- Window commands ----

void new_window() {
    MACTEXT(CURWINDOW ? CURWINDOW->title : "", 0);
    MACTEXT(qx::load_oem_string(26340).c_str(), 1);
    MACSTAT(236);
    // Window creation is kept out of recording, since the new window is recorded above as template
    // 236.
    NORECORDWINDOWS = 1;
    HWND made = nullptr;
    const uint16_t e = CREATEDATAWINDOW(&made, 0, 1);
    NORECORDWINDOWS = 0;
    if (e) RAISEERROR(e);
    SETWINDOWTITLES();
}

void arrange_windows() {
    if (!MDIMODE || !HWNDMDICLIENT) return;
    static constexpr UINT kMessages[] = {WM_MDICASCADE, WM_MDITILE, WM_MDIICONARRANGE};
    static constexpr uint16_t kTemplates[] = {239, 238, 240};
    // The offset from 5141 picks cascade, tile or arrange icons, so those ids must stay
    // consecutive in this order.
    const unsigned i = CURCOMMAND - 5141u;
    NORECORDWINDOWS = 1;
    SendMessage(HWNDMDICLIENT, kMessages[i], 0, 0);
    NORECORDWINDOWS = 0;
    MACSTAT(kTemplates[i]);
}

void window_number() { ACTIVATEWINDOWNUMBER(CURCOMMAND); }

// More Windows only records template 250.
void more_windows() { MACSTAT(250); }

void close_window() {
    if (!MDIMODE) return;
    // SC_CLOSE reaches the active child's own handling, so a standing window or CLOSINGLOCKED is
    // respected.
    if (HWND active = GETACTIVEMDICHILD()) SendMessage(active, WM_SYSCOMMAND, SC_CLOSE, 0);
}

void next_window() {
    if (!MDIMODE || !HWNDMDICLIENT) return;
    if (HWND active = GETACTIVEMDICHILD()) SendMessage(HWNDMDICLIENT, WM_MDINEXT, WPARAM(active), 0);
}

// ---- Help commands ----

void help_command() {
    static constexpr uintptr_t kHelp[] = {3, 261, 4, 914, 913, 920, 0, 909, 912};
    // The index is the offset from 5155 in table order; About is handled separately, so its slot
    // of 0 is not used.
    const unsigned i = CURCOMMAND - 5155u;
    if (CURCOMMAND == cmd::kHelpAboutQuaxel) {
        QXABOUT(box_owner(), 1500);
        return;
    }
    QXHELP(HWNDFRAME, kHelp[i]);
}

// ---- Control and record selection ----

void control_button() {
    // Pause posts 1 and Break 2, both with lParam 0x02000000.
    PostMessage(HWNDFRAME, QXM_KEYCOMMAND, CURCOMMAND == cmd::kControlPause ? 1 : 2, LPARAM(0x02000000));
}

void select_command() {
    need_file();
    // The navigation code is the command's distance above kHelpGlossary's id.
    SELECTRECORDCMD(uint16_t(CURCOMMAND - cmd::kHelpGlossary));
}


void object_command() {
    qx::editors::object_menu_command(CURCOMMAND);
}

void edit_links() {
    qx::editors::edit_links();
}

void insert_external() {
    qx::editors::insert_external_reference();
}

struct Command {
    // Must stay in ascending order in kCommands: find_command searches it by binary search.
    uint16_t id;
    void (*run)();
};
// By id.
constexpr Command kCommands[] = {
    {cmd::kFileNewFile, filecmds::new_file},                     // NewFile
    {cmd::kFileNewBlankForm, new_blank_form},                    // NewBlankForm
    {cmd::kFileNewForm, new_form},                               // NewForm
    {cmd::kFileNewBlankReport, new_blank_report},                // NewBlankReport
    {cmd::kFileNewReport, new_report},                           // NewReport
    {cmd::kFileOpenFile, filecmds::open_file},                   // OpenFile
    {cmd::kFileOpenForm, open_form_command},                     // OpenForm
    {cmd::kFileOpenReport, open_report_command},                 // OpenReport
    {cmd::kFileOpenDBASEFile, filecmds::open_dbase_file},        // OpendBaseFile
    {cmd::kFileOpenIndex, open_index},                           // OpenIndex
    {cmd::kFileOpenSqlTable, open_sql_table},                    // OpenSQLTable
    {cmd::kFileCloseFile, close_file},                           // CloseFile
    {cmd::kFileCloseForm, close_form},                           // CloseForm
    {cmd::kFileCloseAll, close_all},                             // CloseAll
    {cmd::kFileSaveFileDefinitions, save_file},                  // SaveFile
    {cmd::kFileSaveForm, save_form_command},                     // SaveForm
    {cmd::kFileSaveReport, save_report_command},                 // SaveReport
    {cmd::kFileModifyFile, filecmds::modify_file},               // ModifyFile
    {cmd::kFileModifyForm, modify_form},                         // ModifyForm
    {cmd::kFileModifyReport, modify_report},                     // ModifyReport
    {cmd::kFileModifyIconBar, modify_bar},                       // ModifyIconbar
    {cmd::kFileModifyMenu, modify_bar},                          // ModifyMenu
    {cmd::kFileRemove, remove_file},                             // RemoveFile
    {cmd::kFilePrint, print_command},                            // PrintSub
    {cmd::kFilePageSetup, page_setup},                           // PageSetup
    {cmd::kFilePrintSetup, filecmds::printer_setup},             // PrinterSetup
    {cmd::kFileIndexes, filecmds::modify_index},                 // ModifyIndex
    {cmd::kFileImport, filecmds::import_file},                   // ImportFile
    {cmd::kFileExport, filecmds::export_file},                   // ExportFile
    {cmd::kFileSqlConnections, filecmds::sql_connections},       // SQLConnections
    {cmd::kFileExit, exit_command},                              // Exit
    {cmd::kFileRecentFirst, recent_file},                        // OpenFile1
    {cmd::kFileRecentFirst + 1, recent_file},                    // OpenFile2
    {cmd::kFileRecentFirst + 2, recent_file},                    // OpenFile3
    {cmd::kFileRecentLast, recent_file},                         // OpenFile4
    {cmd::kEditCut, remove_record},                              // EditCut
    {cmd::kEditCopy, edit_copy},                                 // EditCopy
    {cmd::kEditPaste, edit_paste},                               // EditPaste
    {cmd::kEditPasteSpecial, object_command},                    // PasteSpecial
    {cmd::kEditDelete, remove_record},                           // EditDelete
    {cmd::kEditChangeLayout, change_layout},                     // ChangeLayout
    {cmd::kEditCopyLink, copy_link},                             // CopyLink
    {cmd::kEditLinks, edit_links},                               // EditLinks
    {cmd::kEditObjectVerbFirst, object_command},                 // ObjectVerb1
    {cmd::kEditObjectVerbFirst + 1, object_command},             // ObjectVerb2
    {cmd::kEditObjectVerbFirst + 2, object_command},             // ObjectVerb3
    {cmd::kEditObjectVerbFirst + 3, object_command},             // ObjectVerb4
    {cmd::kEditObjectVerbLast, object_command},                  // ObjectVerb5
    {cmd::kEditConvert, object_command},                         // ConvertObject
    {cmd::kEditInsertObject, object_command},                    // InsertObject
    {cmd::kEditInsertExternalFile, insert_external},             // InsertExternal
    {cmd::kViewTable, view_command},                             // TableView
    {cmd::kViewPage, view_command},                              // PageView
    {cmd::kViewRecord, view_command},                            // RecordView
    {cmd::kViewForm, view_command},                              // FormView
    {cmd::kViewCrosstabPivotXY, crosstab_command},               // XtabPivotXY
    {cmd::kViewCrosstabPivotYZ, crosstab_command},               // XtabPivotYZ
    {cmd::kViewCrosstabPivotXZ, crosstab_command},               // XtabPivotXZ
    {cmd::kViewCrosstabNextPage, crosstab_command},              // XtabNextPage
    {cmd::kViewCrosstabPreviousPage, crosstab_command},          // XtabPrevPage
    {cmd::kViewCrosstabRestore, crosstab_command},               // XtabRestore
    {cmd::kViewCrosstabOutput, crosstab_command},                // XtabOutput
    {cmd::kViewCrosstabProperties, crosstab_command},            // XtabProperties
    {cmd::kViewFieldSelection, filecmds::field_selection},       // FieldSelection
    {cmd::kViewNextExternal, step_external},                     // NextExternal
    {cmd::kViewPreviousExternal, step_external},                 // PrevExternal
    {cmd::kViewAutoUpdate, auto_update},                         // AutoUpdate
    {cmd::kDataAddRecord, add_record},                           // AddRecord
    {cmd::kDataChangeRecord, change_record},                     // ChangeRecord
    {cmd::kDataSaveRecord, save_record},                         // SaveRecord
    {cmd::kDataDuplicateRecord, duplicate_record},               // DuplicateRecord
    {cmd::kDataRemoveCurrentRecord, remove_record},              // RemoveCurrent
    {cmd::kDataRemoveCascade, filecmds::remove_cascade},         // RemoveCascade
    {cmd::kDataRemoveGroup, remove_group},                       // RemoveGroup
    {cmd::kDataRemoveAllRecords, remove_all},                    // RemoveAll
    {cmd::kDataSetFilter, set_filter},                           // SetFilter
    {cmd::kDataQuickReport, filecmds::quick_report},             // QuickReport
    {cmd::kDataQueryByExample, query_by_example},                // QueryByExample
    {cmd::kDataUpdate, filecmds::update_data},                   // UpdateData
    {cmd::kDataSplit, split_data},                               // SplitData
    {cmd::kDataMailMerge, filecmds::mail_merge},                 // MailMerge
    {cmd::kDataLabels, labels_command},                          // LabelSub
    {cmd::kUtilitiesTextEditor, text_editor},                    // TextEditor
    {cmd::kUtilitiesStatusFile, status_file},                    // StatusFile
    {cmd::kUtilitiesStatusForm, status_form},                    // StatusForm
    {cmd::kUtilitiesStatusSystem, status_system},                // StatusSystem
    {cmd::kUtilitiesSendMail, filecmds::send_mail},              // SendMail
    {cmd::kUtilitiesCommunications, filecmds::communications},   // Communications
    {cmd::kUtilitiesReorganize, reorganize_command},             // ReorganizeSub
    {cmd::kUtilitiesDirectory, directory_command},               // DirectorySub
    {cmd::kUtilitiesFiles, FILESCOMMAND},                        // Files
    {cmd::kUtilitiesCreateTemplate, filecmds::create_template},  // CreateTemplate
    {cmd::kOptionsIconBarHide, set_icon_bar},                    // SetIconBar
    {cmd::kOptionsIconBarFloating, move_icon_bar},               // MoveIconFloat
    {cmd::kOptionsIconBarTop, move_icon_bar},                    // MoveIconTop
    {cmd::kOptionsIconBarLeft, move_icon_bar},                   // MoveIconLeft
    {cmd::kOptionsIconBarRight, move_icon_bar},                  // MoveIconRight
    {cmd::kOptionsIconBarBottom, move_icon_bar},                 // MoveIconBottom
    {cmd::kOptionsStatusBar, set_status_bar},                    // SetStatusBar
    {cmd::kOptionsSelectionBarHide, selection_bar},              // SelectionBar
    {cmd::kOptionsSelectionBarFloating, move_selection_bar},     // MoveSelFloat
    {cmd::kOptionsSelectionBarTop, move_selection_bar},          // MoveSelTop
    {cmd::kOptionsSelectionBarLeft, move_selection_bar},         // MoveSelLeft
    {cmd::kOptionsSelectionBarRight, move_selection_bar},        // MoveSelRight
    {cmd::kOptionsSelectionBarBottom, move_selection_bar},       // MoveSelBottom
    {cmd::kOptionsPaging, set_paging},                           // SetPaging
    {cmd::kOptionsSystem, set_system},                           // SetSystem
    {cmd::kOptionsDisplay, set_display},                         // SetDisplay
    {cmd::kOptionsMessages, set_messages},                       // SetMessages
    {cmd::kOptionsNumberFormat, set_number},                     // SetNumber
    {cmd::kOptionsDateFormat, filecmds::set_date},               // SetDate
    {cmd::kOptionsTimeFormat, filecmds::set_time},               // SetTime
    {cmd::kProgramCommand, program_command},                     // ProgramCommand
    {cmd::kProgramProperties, edit_properties},                  // EditProperties
    {cmd::kProgramRecordMacro, record_macro_command},            // RecordMacro
    {cmd::kProgramRun, run_program},                             // RunProgram
    {cmd::kProgramLoad, filecmds::load_program},                 // LoadProgram
    {cmd::kProgramEdit, edit_program},                           // EditProgram
    {cmd::kProgramFunctionKeys, function_keys},                  // FunctionKeys
    {cmd::kProgramDialogEditor, filecmds::edit_dialog},          // EditDialog
    {cmd::kWindowNewWindow, new_window},                         // NewWindow
    {cmd::kWindowCascade, arrange_windows},                      // CascadeWindow
    {cmd::kWindowTile, arrange_windows},                         // TileWindow
    {cmd::kWindowArrangeIcons, arrange_windows},                 // ArrangeIcons
    {cmd::kWindowFirstListed, window_number},                    // Window1
    {cmd::kWindowFirstListed + 1, window_number},                // Window2
    {cmd::kWindowFirstListed + 2, window_number},                // Window3
    {cmd::kWindowFirstListed + 3, window_number},                // Window4
    {cmd::kWindowFirstListed + 4, window_number},                // Window5
    {cmd::kWindowFirstListed + 5, window_number},                // Window6
    {cmd::kWindowFirstListed + 6, window_number},                // Window7
    {cmd::kWindowFirstListed + 7, window_number},                // Window8
    {cmd::kWindowLastListed, window_number},                     // Window9
    {cmd::kWindowMoreWindows, more_windows},                     // MoreWindows
    {cmd::kHelpContents, help_command},                          // HelpContents
    {cmd::kHelpSearchForHelpOn, help_command},                   // HelpSearch
    {cmd::kHelpHowToUseHelp, help_command},                      // HelpOnHelp
    {cmd::kHelpTaskSteps, help_command},                         // HelpTasks
    {cmd::kHelpErrorMessages, help_command},                     // HelpErrors
    {cmd::kHelpLanguageReference, help_command},                 // HelpQXL
    {cmd::kHelpAboutQuaxel, help_command},                       // HelpAbout
    {cmd::kHelpKeyboard, help_command},                          // HelpKeyboard
    {cmd::kHelpGlossary, help_command},                          // HelpGlossary
    {cmd::kControlPause, control_button},                        // ControlPause
    {cmd::kControlBreak, control_button},                        // ControlBreak
    {cmd::kSelectFirst, select_command},                         // SelectFirst
    {cmd::kSelectRewind, select_command},                        // SelectRewind
    {cmd::kSelectPrevious, select_command},                      // SelectPrevious
    {cmd::kSelectCurrent, select_command},                       // SelectCurrent
    {cmd::kSelectNext, select_command},                          // SelectNext
    {cmd::kSelectFastForward, select_command},                   // SelectFForward
    {cmd::kSelectLast, select_command},                          // SelectLast
    {cmd::kSelectKey, select_command},                           // SelectKey
    {cmd::kSelectFilter, select_command},                        // SelectFilter
    {cmd::kSelectShow, select_command},                          // SelectShow
    {cmd::kFormNextPage, form_next_page},                        // FormNextPage
    {cmd::kFormPreviousPage, form_prev_page},                    // FormPrevPage
    {cmd::kCloseWindow, close_window},                           // CloseWindow
    {cmd::kNextWindow, next_window},                             // NextWindow
};

// lower_bound over kCommands sorted by id; an id out of order is not found. Null for an unknown
// id.
const Command* find_command(uint16_t id) {
    const Command* c = std::lower_bound(std::begin(kCommands), std::end(kCommands), id,
                                        [](const Command& a, uint16_t b) { return a.id < b; });
    return c != std::end(kCommands) && c->id == id ? c : nullptr;
}

// True while a handler runs under DOMENUCOMMAND; nested calls restore the outer value.
bool g_in_command = false;

}  // namespace

// The commands before which the focused control of the window's running
// form commits its pending input (sorted).
constexpr uint16_t kFocusCommands[] = {cmd::kFileNewFile,
                                       cmd::kFileNewBlankForm,
                                       cmd::kFileNewForm,
                                       cmd::kFileNewBlankReport,
                                       cmd::kFileNewReport,
                                       cmd::kFileOpenFile,
                                       cmd::kFileOpenForm,
                                       cmd::kFileOpenReport,
                                       cmd::kFileOpenDBASEFile,
                                       cmd::kFileOpenSqlTable,
                                       cmd::kFileCloseFile,
                                       cmd::kFileCloseForm,
                                       cmd::kFileCloseAll,
                                       cmd::kFileSaveFileDefinitions,
                                       cmd::kFileSaveForm,
                                       cmd::kFileSaveReport,
                                       cmd::kFileModifyFile,
                                       cmd::kFileModifyForm,
                                       cmd::kFileModifyReport,
                                       cmd::kFileRemove,
                                       cmd::kFilePrint,
                                       cmd::kFileIndexes,
                                       cmd::kFileImport,
                                       cmd::kFileExport,
                                       cmd::kFileSqlConnections,
                                       cmd::kFileRecentFirst,
                                       cmd::kFileRecentFirst + 1,
                                       cmd::kFileRecentFirst + 2,
                                       cmd::kFileRecentLast,
                                       cmd::kEditPasteSpecial,
                                       cmd::kEditChangeLayout,
                                       cmd::kEditCopyLink,
                                       cmd::kEditLinks,
                                       cmd::kEditObjectEdit,
                                       cmd::kEditObjectVerbFirst + 1,
                                       cmd::kEditObjectVerbFirst + 2,
                                       cmd::kEditObjectVerbFirst + 3,
                                       cmd::kEditObjectVerbLast,
                                       cmd::kEditConvert,
                                       cmd::kEditInsertObject,
                                       cmd::kViewTable,
                                       cmd::kViewPage,
                                       cmd::kViewRecord,
                                       cmd::kViewForm,
                                       cmd::kViewFieldSelection,
                                       cmd::kViewNextExternal,
                                       cmd::kViewPreviousExternal,
                                       cmd::kDataAddRecord,
                                       cmd::kDataSaveRecord,
                                       cmd::kDataDuplicateRecord,
                                       cmd::kDataRemoveCurrentRecord,
                                       cmd::kDataRemoveCascade,
                                       cmd::kDataRemoveGroup,
                                       cmd::kDataRemoveAllRecords,
                                       cmd::kDataSetFilter,
                                       cmd::kDataQuickReport,
                                       cmd::kDataQueryByExample,
                                       cmd::kDataUpdate,
                                       cmd::kDataSplit,
                                       cmd::kDataMailMerge,
                                       cmd::kDataLabels,
                                       cmd::kUtilitiesReorganize,
                                       cmd::kControlBreak,
                                       cmd::kFormNextPage,
                                       cmd::kFormPreviousPage,
                                       cmd::kCloseWindow};

uint16_t run_menu_command(uint16_t id) { return DOMENUCOMMAND(HWNDFRAME, id, 0); }

bool has_menu_command(uint16_t id) {
    return find_command(id) != nullptr;
}

bool in_command() { return g_in_command; }

// While the debugger holds a program stopped only Program Command is taken:
// its line runs at once in a nested run loop and an error is shown, leaving
// the program stopped.
bool stopped_menu_command(uint16_t id) {
    // The pending flag is cleared for any id; only Program Command is taken, its error shown
    // rather than raised so the stopped program stays as it is.
    set_menu_command_pending(false);
    if (id != cmd::kProgramCommand) return false;
    if (uint16_t e = run_typed_command()) REPORTERROR(REPORT_SHOW, e);
    return true;
}

}  // namespace qx::shell

extern "C" {

// The run request: the user's run of the only program, an empty one, first
// loads the program file the user picks; then the current program runs from
// its start. A hand-over of RUN has loaded its program already.
void RUNPROGRAMCMD(void) {
    PROGRAMRECORD* current = qx::interp::g_run.program;
    // The user picks a file only when there is no hand-over, one program, and that program is
    // missing or has fewer than 2 lines.
    if (!qx::interp::run_handover_pending() && qx::interp::program_list()->count == 1 &&
        (!current || current->lines.count < 2)) {
        HELPCONTEXT = 172;
        // The buffer starts with a quote and the dialog writes after it, so PRGLOADFILE reads the
        // name as a quoted literal.
        char name[80] = {'"'};
        const uint16_t answer = AUTODIALOGBOX(20150, 0, name + 1, 8, ".QXP", 5, 0x1001);
        HELPCONTEXT = 0;
        // Cancelling the dialog runs nothing.
        if (answer != 1) return;
        qx::host::ReadingText reading(name);
        PRGLOADFILE(PLF_KEEP);
    }
    RUNPROGRAM();
}

// While nonzero, windows made by commands are kept out of macro recording.
uint16_t NORECORDWINDOWS = 0;

uint16_t DOMENUCOMMAND(HWND, uint16_t id, int32_t) {
    const qx::shell::Command* command = qx::shell::find_command(id);
    // Ids missing from kCommands raise kUndefinedSubProcedure.
    if (!command) RAISEERROR(qx::msg::kUndefinedSubProcedure);
    // Statement routines a command calls read a chosen name at the program
    // pointer as a quoted literal.
    static char name_text[2] = {'"', 0};
    qx::host::ReadingText reading(name_text);
    CURCOMMAND = id;
    // The active window's context becomes current before the handler runs.
    if (ACTIVEWINDOW && CURWINDOW != ACTIVEWINDOW) ACTIVATEWINDOWCONTEXT(ACTIVEWINDOW);
    // binary_search needs kFocusCommands sorted; listed commands make the form commit pending
    // input first.
    if (std::binary_search(std::begin(qx::shell::kFocusCommands), std::end(qx::shell::kFocusCommands), id))
        qx::objects::forms::OBRESTOREFOCUS(CURWINDOW);
    const bool enabled = ENABLEMENUEVENTS() != 0;
    const bool outer = qx::shell::g_in_command;
    qx::shell::g_in_command = true;
    struct Restore {
        bool outer;
        ~Restore() { qx::shell::g_in_command = outer; }
    } restore{outer};
    command->run();
    // Menu events are disabled again only when ENABLEMENUEVENTS reported them enabled, and only
    // after run returns.
    if (enabled) DISABLEMENUEVENTS();
    return 0;
}

void HIDEEMPTYSCROLLBARS(void) {
    WINDOWCONTEXT* w = CURWINDOW;
    // Scroll bars are hidden only in MDI mode, for a window without a file, when the active window
    // has no form and the view is not page view.
    if (!MDIMODE || !w || !w->window || w->current_file) return;
    if (ACTIVEWINDOW && ACTIVEWINDOW->form) return;
    if (w->view & WCV_PAGE) return;
    ShowScrollBar(w->window, SB_BOTH, FALSE);
}

// A window left with neither a file nor a form goes, unless it is the only
// data window; otherwise it is shown again.
static void after_close(uint16_t close_window) {
    WINDOWCONTEXT* w = CURWINDOW;
    // Only a window left with no file, form or open file is removed, and only when another data
    // window exists: with two data windows the empty one goes and the redisplay is skipped.
    if (close_window && MDIMODE && w && w->window && w != FRAMECONTEXT && !w->current_file && !w->form &&
        !w->open_files.first) {
        uint16_t windows = 0;
        for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
            auto* c = reinterpret_cast<WINDOWCONTEXT*>(n);
            if (c != FRAMECONTEXT && c->window) ++windows;
        }
        if (windows > 1) {
            SendMessage(HWNDMDICLIENT, WM_MDIDESTROY, WPARAM(w->window), 0);
            return;
        }
    }
    HIDEEMPTYSCROLLBARS();
    REDISPLAYCURRENT();
}

void CLOSEFILECMD(FILEOBJECT* file, uint16_t close_window) {
    // A null file only runs the window check and title update.
    if (file) CLOSEDBFILE(file, 0, 1);
    after_close(close_window);
    // The window's title no longer names the file.
    SETWINDOWTITLES();
}

void CLOSEFORMCMD(uint16_t save_prompt, uint16_t close_window) {
    WINDOWCONTEXT* w = CURWINDOW;
    // The form is closed only when the current window has one.
    if (w && w->form) qx::formview::close_form(w, save_prompt);
    after_close(close_window);
    SETWINDOWTITLES();
}

void ACTIVATEWINDOWNUMBER(uint16_t id) {
    if (!HWNDMDICLIENT) return;
    // place is the command's offset from the first listed window: Window3 gives place 2, the third
    // data window in WINDOWLIST order, skipping the frame and windowless contexts.
    const uint16_t place = uint16_t(id - qx::cmd::kWindowFirstListed);
    uint16_t i = 0;
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
        auto* c = reinterpret_cast<WINDOWCONTEXT*>(n);
        if (c == FRAMECONTEXT || !c->window) continue;
        if (i++ != place) continue;
        // A minimised window is restored, otherwise activated; without a window at that place
        // nothing happens.
        if (IsIconic(c->window)) SendMessage(c->window, WM_SYSCOMMAND, SC_RESTORE, 0);
        else SendMessage(HWNDMDICLIENT, WM_MDIACTIVATE, WPARAM(c->window), 0);
        return;
    }
}

}  // extern "C"
