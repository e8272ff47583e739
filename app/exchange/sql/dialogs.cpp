// The SQL dialogs and commands: the installed link libraries, the SQL
// Connection dialog (a server link), the SQL Connections and SQL Connect
// dialogs (ODBC sources and their login), the SQL Import dialog, the choice
// of a connected source and of its table, and the import, export and table
// commands built on them.
//
// No password is stored: the SQL Connection dialog keeps the library, server,
// database and user in the settings, never the password, and every buffer
// that held one is wiped.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "exchange/sql/sql.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/fe_sql.h"
#include "qx/msgnum.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qxplat/charset.h"
#include "qxplat/controls.h"
#include "qxplat/dos.h"
#include "qxplat/exec.h"
#include "qxplat/profile.h"
#include "qxplat/user.h"

using namespace qxplat;

namespace qx::exchange::sql {

namespace {

// Every setting this file reads or writes is kept under this section of this settings file.
constexpr const char* kSection = "SQL Library";
constexpr const char* kIni = "QX30.INI";
// SQLREFRESHLIBS probes this many libraries: library i has its name in string resource kFirstName
// + i and its description in kFirstDescription + i, so i = 2 uses resources 1103 and 1123.
constexpr uint16_t kKnownLibraries = 9;
constexpr uint16_t kFirstName = 1101, kFirstDescription = 1121;
enum : uint16_t { kConnectionDialog = 16044, kImportDialog = 16045, kSourcesDialog = 16200,
                  kLoginDialog = 16201, kSelectDialog = 16202, kTableDialog = 16203 };
// A private message that a dialog posts to itself so that work runs after WM_INITDIALOG has
// returned. The Connection dialog uses it to move focus to the password field, and the Import
// dialog uses it to fill the file and statement fields.
constexpr UINT kPrivateFocus = 1134;

// 255 means the libraries have not been counted yet. SQLREFRESHLIBS counts only while it holds
// 255, and reset_library_count puts 255 back to force a recount.
uint16_t g_library_count = 255;

// Reads a key of the SQL section into a zero-filled buffer one byte longer than size, so the value
// is cut at size bytes. def is returned when the key is absent.
std::string profile(const char* key, const char* def, size_t size = 256) {
    std::vector<char> buf(size + 1, 0);
    GetPrivateProfileString(kSection, key, def, buf.data(), uint32_t(buf.size()), kIni);
    return buf.data();
}

// Commas and blanks both separate names, and empty words are dropped: "A, B,,C" gives A, B and C.
// The comma appended to the text flushes the last word.
std::vector<std::string> split_names(const std::string& text) {
    std::vector<std::string> out;
    std::string w;
    for (char c : text + ",") {
        if (c == ',' || c == ' ') {
            if (!w.empty()) out.push_back(w);
            w.clear();
        } else {
            w.push_back(c);
        }
    }
    return out;
}

// Looks in the program folder for the lower-cased name with ".so" appended, through its DOS form.
// A name whose DOS form cannot be made counts as absent.
bool library_file_exists(const std::string& name) {
    std::string lower = name;
    for (char& c : lower) c = char(std::tolower(uint8_t(c)));
    std::string dos;
    if (dos_from_host((program_dir() + "/" + lower + ".so").c_str(), &dos)) return false;
    return dos_test_file(dos.c_str()) == 0;
}

// Reads a control's text into a zero-filled buffer, so the result is cut at size bytes and ends at
// the first zero.
std::string item_text(HWND d, int id, size_t size = 256) {
    std::vector<char> text(size + 1, 0);
    GetDlgItemText(d, id, text.data(), int(text.size()));
    return text.data();
}

// The control's text converted to OEM in place; the length stays the same.
std::string item_oem(HWND d, int id, size_t size = 256) {
    std::string t = item_text(d, id, size);
    AnsiToOemBuff(t.data(), t.data(), t.size());
    return t;
}

// Takes its text by value, so the caller's OEM text is left unchanged and an ANSI copy is returned
// for display.
std::string ansi(std::string t) {
    OemToAnsiBuff(t.data(), t.data(), t.size());
    return t;
}

// Used on the password field so a typed password does not stay in the control once its dialog
// ends.
void wipe_item(HWND d, int id) { SetDlgItemText(d, id, ""); }

// The help context is kept as a window property; every dialog procedure here removes it on
// WM_DESTROY.
void set_help(HWND d, uintptr_t context) { SetProp(d, "Propdialog", reinterpret_cast<HANDLE>(context)); }

// ---- SQL Connection (a server link) ----

std::string g_connect_text;

// Procedure of the SQL Connection dialog. On OK it leaves the connect text in g_connect_text:
// "ANSI " or "OEM " according to check box 111, then the library name, server, database, user and,
// when typed, the password, joined by commas, as in "OEM LIB,srv,db,bob,pw". It ends with 1 only
// then; it ends with 0 on Cancel or when no library matches.
BOOL SQLCONPROC(HWND d, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        set_help(d, 224);
        // The four edit fields take at most 30 characters, matching the 30-byte reads made on OK.
        for (int id = 102; id <= 105; ++id) SendDlgItemMessage(d, id, EM_LIMITTEXT, 30, 0);
        CheckDlgButton(d, 111, 0);
        // The library chosen last, read at 9 bytes at most; its entry is preselected below.
        const std::string chosen = profile("Slibrary", "", 9);
        int select = 0, n = 0;
        // A listed library enters the box only when it has a description. n counts only the
        // entries actually added, so select is a box index: if the second of three libraries has
        // no description, the third gets index 1.
        for (const std::string& name : split_names(profile("Sqllibs", " "))) {
            const std::string description = profile(name.c_str(), "");
            if (description.empty()) continue;
            SendDlgItemMessage(d, 101, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ansi(description).c_str()));
            if (strcasecmp(name.c_str(), chosen.c_str()) == 0) select = n;
            ++n;
        }
        SendDlgItemMessage(d, 101, CB_SETCURSEL, WPARAM(select), 0);
        // The default user is the session user cut to 16 characters. A stored Suser value replaces
        // it below.
        SetDlgItemText(d, 104, ansi(std::string(qx::host::session_user()).substr(0, 16)).c_str());
        static const char* const keys[] = {"Sserver", "Sdatabase", "Suser"};
        for (int i = 0; i < 3; ++i) {
            // "\x01" marks a missing key, so a stored value that is empty still replaces the
            // field's text, including the session user set above.
            const std::string v = profile(keys[i], "\x01", 30);
            if (v != "\x01") SetDlgItemText(d, 102 + i, ansi(v).c_str());
        }
        // Posted rather than done here, so focus moves to the password field after WM_INITDIALOG's
        // return of 1 has set the default focus.
        if (!chosen.empty()) PostMessage(d, kPrivateFocus, 0, 0);
        return 1;
    }
    case kPrivateFocus: SetFocus(GetDlgItem(d, 105)); return 1;
    case WM_DESTROY: RemoveProp(d, "Propdialog"); return 0;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK: {
            // The box shows descriptions, so the library name is found by converting the chosen
            // description to OEM and comparing it with each listed library's stored description.
            // If two libraries share a description, the last one listed wins.
            const LRESULT at = SendDlgItemMessage(d, 101, CB_GETCURSEL, 0, 0);
            std::string library;
            if (at >= 0) {
                char description[256] = {};
                SendDlgItemMessage(d, 101, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(description));
                AnsiToOem(description, description);
                for (const std::string& name : split_names(profile("Sqllibs", " ")))
                    if (profile(name.c_str(), "") == description) library = name;
            }
            // With no selection or no matching library, the dialog ends as cancelled; the password
            // field is still emptied.
            if (library.empty()) {
                wipe_item(d, 105);
                EndDialog(d, 0);
                return 1;
            }
            std::string text = IsDlgButtonChecked(d, 111) ? "ANSI " : "OEM ";
            text += library;
            // The password is read first and zeroed right after it is appended. The connect text
            // still carries it until connect_for_transfer wipes that text after connecting.
            std::string password = item_oem(d, 105, 30);
            const std::string server = item_oem(d, 102, 30), database = item_oem(d, 103, 30),
                              user = item_oem(d, 104, 30);
            text += "," + server + "," + database + "," + user;
            if (!password.empty()) text += "," + password;
            explicit_bzero(password.data(), password.size());
            wipe_item(d, 105);
            // The settings receive the library, server, database and user, but never the password.
            WritePrivateProfileString(kSection, "Slibrary", library.c_str(), kIni);
            WritePrivateProfileString(kSection, "Sserver", server.c_str(), kIni);
            WritePrivateProfileString(kSection, "Sdatabase", database.c_str(), kIni);
            WritePrivateProfileString(kSection, "Suser", user.c_str(), kIni);
            g_connect_text = std::move(text);
            EndDialog(d, 1);
            return 1;
        }
        case IDCANCEL:
            wipe_item(d, 105);
            EndDialog(d, 0);
            return 1;
        default: return 0;
        }
    default: return 0;
    }
}

// ---- SQL Connect (an ODBC login) ----

struct Login {
    // 31 bytes each: the 30 characters the fields allow plus the terminator.
    char user[31];
    char password[31];
};

// Procedure of the SQL Connect dialog. It receives a Login through lparam and keeps it as a
// property. On OK it copies the user and password into it, each cut to fit its 31 bytes, and
// empties the password field on both OK and Cancel.
BOOL ODBCUNAMEPROC(HWND d, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        SetProp(d, "Proplo", reinterpret_cast<HANDLE>(lparam));
        set_help(d, 662);
        SendDlgItemMessage(d, 104, EM_LIMITTEXT, 30, 0);
        SendDlgItemMessage(d, 105, EM_LIMITTEXT, 30, 0);
        return 1;
    case WM_DESTROY:
        RemoveProp(d, "Proplo");
        RemoveProp(d, "Propdialog");
        return 0;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            auto* login = reinterpret_cast<Login*>(GetProp(d, "Proplo"));
            GetDlgItemText(d, 104, login->user, sizeof login->user);
            GetDlgItemText(d, 105, login->password, sizeof login->password);
            wipe_item(d, 105);
            EndDialog(d, 1);
            return 1;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            wipe_item(d, 105);
            EndDialog(d, 0);
            return 1;
        }
        return 0;
    default: return 0;
    }
}

// The dialog fills a zeroed Login on the stack. Only on OK are 31 bytes of each field copied out,
// so the caller's buffers must hold 31 bytes each and stay untouched on cancel. The local copy is
// zeroed in either case.
bool run_login_dialog(char* user, char* password) {
    Login login{};
    const int16_t r = QXDIALOGBOXPARAM(kLoginDialog, HWNDFRAME, ODBCUNAMEPROC, reinterpret_cast<LPARAM>(&login));
    if (r == 1) {
        std::memcpy(user, login.user, sizeof login.user);
        std::memcpy(password, login.password, sizeof login.password);
    }
    explicit_bzero(&login, sizeof login);
    return r == 1;
}

// ---- SQL Connections (ODBC sources) ----

void sources_buttons(HWND d) {
    // List 125 holds the sources that are not connected and list 126 the connected ones. Buttons
    // 106 and 111 follow a selection in 125, and button 107 follows a selection in 126.
    const bool from = SendDlgItemMessage(d, 125, LB_GETCURSEL, 0, 0) >= 0;
    const bool to = SendDlgItemMessage(d, 126, LB_GETCURSEL, 0, 0) >= 0;
    EnableWindow(GetDlgItem(d, 106), from);
    EnableWindow(GetDlgItem(d, 111), from);
    EnableWindow(GetDlgItem(d, 107), to);
}

std::string list_text(HWND d, int id, LRESULT at) {
    char text[QXSQL_NAME_SIZE + 1] = {};
    SendDlgItemMessage(d, id, LB_GETTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text));
    return text;
}

// Connects the selected source in list 125 (connect true) or disconnects the selected one in 126.
// The ANSI text shown in the list is converted to OEM for the call, while the shown text itself is
// what moves to the other list. On success the selection moves with the item, and focus passes
// from the button used to its opposite if that button had focus.
void sources_action(HWND d, bool connect) {
    const int from = connect ? 125 : 126, to = connect ? 126 : 125;
    const LRESULT at = SendDlgItemMessage(d, from, LB_GETCURSEL, 0, 0);
    if (at < 0) return;
    const std::string shown = list_text(d, from, at);
    std::string name = shown;
    AnsiToOemBuff(name.data(), name.data(), name.size());
    // The "?" property is set for the length of the call; while it is set, the dialog's WM_COMMAND
    // handler swallows every command.
    SetProp(d, "?", reinterpret_cast<HANDLE>(1));
    uint16_t e = 0;
    const uint16_t caught = qx::host::catch_errors(TRAP_CALLBACK, [&] {
        e = connect ? SQLCONNECTODBC(name.c_str(), IsDlgButtonChecked(d, 111) ? QXSQL_ANSI : QXSQL_OEM)
                    : SQLDISCONNECTODBC(name.c_str());
    });
    RemoveProp(d, "?");
    // An error raised and caught during the call takes the place of the returned code. A break
    // ends the action quietly, and any other error is shown with the session's error text, which
    // is then cleared.
    if (caught) e = caught;
    if (e == msg::kBreak) return;
    if (e) {
        const std::string text = MAINSESSION ? MAINSESSION->error_text : "";
        qx::host::show_error_box(text.empty() ? nullptr : text.c_str(), e);
        if (MAINSESSION) MAINSESSION->error_text[0] = 0;
        return;
    }
    const HWND focus = GetFocus();
    // Focus is checked before the lists change, because sources_buttons disables the button that
    // was used once its list has no selection.
    const bool had_focus = focus == GetDlgItem(d, connect ? 106 : 107);
    SendDlgItemMessage(d, from, LB_DELETESTRING, WPARAM(at), 0);
    const LRESULT added = SendDlgItemMessage(d, to, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    SendDlgItemMessage(d, from, LB_SETCURSEL, WPARAM(-1), 0);
    SendDlgItemMessage(d, to, LB_SETCURSEL, WPARAM(added), 0);
    sources_buttons(d);
    if (had_focus) SetFocus(GetDlgItem(d, connect ? 107 : 106));
}

// Procedure of the SQL Connections dialog. It lists up to 256 sources from FILESQLSOURCES, each
// going into list 126 when SQLFINDODBC finds it connected and into list 125 otherwise. If listing
// fails, the error is shown and both lists stay empty.
BOOL ODBCCONPROC(HWND d, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        set_help(d, 659);
        std::vector<SQLNAMEENTRY> entries(256);
        SQLNAMELIST list{entries.data(), uint16_t(entries.size()), 0, 0};
        // Cleared first so that an error box shows only text set by this listing.
        if (MAINSESSION) MAINSESSION->error_text[0] = 0;
        if (uint16_t e = FILESQLSOURCES(MAINSESSION, &list, sizeof list)) {
            qx::host::show_error_box(MAINSESSION && MAINSESSION->error_text[0] ? MAINSESSION->error_text : nullptr, e);
        } else {
            for (uint16_t i = 0; i < list.count; ++i) {
                const int id = SQLFINDODBC(entries[i].name) ? 126 : 125;
                SendDlgItemMessage(d, id, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ansi(entries[i].name).c_str()));
            }
        }
        sources_buttons(d);
        return 1;
    }
    case WM_DESTROY: RemoveProp(d, "Propdialog"); return 0;
    case WM_COMMAND: {
        if (GetProp(d, "?")) return 1;
        const int id = LOWORD(wparam), code = HIWORD(wparam);
        // Selecting in one list clears the other, so only one side's buttons are enabled. If focus
        // sits on a button that is about to be disabled, it moves to OK.
        if ((id == 125 || id == 126) && code == LBN_SELCHANGE) {
            const int other = id == 125 ? 126 : 125;
            SendDlgItemMessage(d, other, LB_SETCURSEL, WPARAM(-1), 0);
            const HWND off = GetDlgItem(d, id == 125 ? 107 : 106);
            if (GetFocus() == off) SetFocus(GetDlgItem(d, IDOK));
            sources_buttons(d);
            return 1;
        }
        // A double click acts like the list's button: in 125 it connects, in 126 it disconnects.
        if ((id == 125 || id == 126) && code == LBN_DBLCLK) {
            sources_action(d, id == 125);
            return 1;
        }
        if (id == 106 || id == 107) {
            sources_action(d, id == 106);
            return 1;
        }
        if (id == IDOK || id == IDCANCEL) {
            EndDialog(d, id == IDOK ? 1 : 0);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

// ---- Select SQL Connection and Open SQL Table ----

struct ListEntry {
    std::string name;
    bool system = false;
};

// Passed both ways between SQLPICKTABLE and ODBCLISTPROC. no_select disables button 106, preselect
// picks the first entry shown, and show_system gives the start state of box 110. chosen receives
// the OEM result, cut to 32 bytes, on OK only. new_window and button (the id that closed the
// dialog) are set on every close through IDOK, IDCANCEL or 106; otherwise button stays 0.
struct ListRecord {
    std::vector<ListEntry> names;
    std::string preselect;
    bool no_select = false;
    std::string chosen;
    bool new_window = false;
    bool show_system = false;
    int button = 0;
};

// Refills box 103 and keeps the text typed in it. Box 110 is enabled when a system entry was left
// out or system entries are shown, so with no system entries and box 110 unchecked it stays
// disabled.
void fill_names(HWND d, ListRecord* r, bool system) {
    const std::string typed = item_text(d, 103);
    SendDlgItemMessage(d, 103, CB_RESETCONTENT, 0, 0);
    bool left_out = false;
    for (const ListEntry& e : r->names) {
        if (e.system && !system) {
            left_out = true;
            continue;
        }
        SendDlgItemMessage(d, 103, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ansi(e.name).c_str()));
    }
    if (GetDlgItem(d, 110)) EnableWindow(GetDlgItem(d, 110), left_out || system);
    SetDlgItemText(d, 103, typed.c_str());
}

// Serves both the Open SQL Table and Select SQL Connection dialogs; the table dialog is recognised
// by having control 100, which shows the current source. r comes from the property before the
// switch, so it is null until WM_INITDIALOG stores it, hence the check under WM_COMMAND.
BOOL ODBCLISTPROC(HWND d, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* r = reinterpret_cast<ListRecord*>(GetProp(d, "Proplo"));
    switch (message) {
    case WM_INITDIALOG: {
        SetProp(d, "Proplo", reinterpret_cast<HANDLE>(lparam));
        r = reinterpret_cast<ListRecord*>(lparam);
        const bool table = GetDlgItem(d, 100) != nullptr;
        set_help(d, table ? 661 : 660);
        if (table) SetDlgItemText(d, 100, ansi(current_source_name()).c_str());
        CheckDlgButton(d, 110, r->show_system ? 1 : 0);
        fill_names(d, r, r->show_system);
        // The first entry is selected, then replaced by an exact match for preselect when one
        // exists.
        SendDlgItemMessage(d, 103, CB_SETCURSEL, 0, 0);
        if (!r->preselect.empty()) {
            const LRESULT at = SendDlgItemMessage(d, 103, CB_FINDSTRINGEXACT, WPARAM(-1),
                                                  reinterpret_cast<LPARAM>(ansi(r->preselect).c_str()));
            if (at >= 0) SendDlgItemMessage(d, 103, CB_SETCURSEL, WPARAM(at), 0);
        }
        EnableWindow(GetDlgItem(d, IDOK), !item_text(d, 103).empty());
        if (r->no_select) EnableWindow(GetDlgItem(d, 106), FALSE);
        if (HWND nw = GetDlgItem(d, 124)) {
            CheckDlgButton(d, 124, r->new_window ? 1 : 0);
            // Box 124 is shown only in MDI mode, but its check state is read on every close either
            // way.
            ShowWindow(nw, MDIMODE ? SW_SHOW : SW_HIDE);
        }
        return 1;
    }
    case WM_DESTROY:
        RemoveProp(d, "Proplo");
        RemoveProp(d, "Propdialog");
        return 0;
    case WM_COMMAND: {
        if (!r) return 0;
        const int id = LOWORD(wparam), code = HIWORD(wparam);
        // Posted, so OK is handled after the combo box's notification has returned.
        if (id == 103 && code == CBN_DBLCLK) {
            PostMessage(d, WM_COMMAND, IDOK, 0);
            return 1;
        }
        if (id == 103 && (code == CBN_EDITCHANGE || code == CBN_SELCHANGE)) {
            std::string t = item_text(d, 103);
            // On a selection change the edit part may not show the new item yet, so any valid
            // selection enables OK whatever the edit text reads.
            if (code == CBN_SELCHANGE) {
                const LRESULT at = SendDlgItemMessage(d, 103, CB_GETCURSEL, 0, 0);
                if (at >= 0) t = "x";
            }
            EnableWindow(GetDlgItem(d, IDOK), !t.empty());
            return 1;
        }
        if (id == 110) {
            fill_names(d, r, IsDlgButtonChecked(d, 110) != 0);
            return 1;
        }
        if (id == IDOK || id == IDCANCEL || id == 106) {
            r->new_window = GetDlgItem(d, 124) && IsDlgButtonChecked(d, 124);
            r->button = id;
            if (id == IDOK) {
                // The typed text, up to 32 bytes, is preferred; the selected item's text is used
                // only when nothing is typed. The result is cut to 32 bytes and converted to OEM.
                std::string t = item_text(d, 103, 32);
                const LRESULT at = SendDlgItemMessage(d, 103, CB_GETCURSEL, 0, 0);
                if (at >= 0) {
                    char text[256] = {};
                    SendDlgItemMessage(d, 103, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text));
                    if (t.empty()) t = text;
                }
                if (t.size() > 32) t.resize(32);
                AnsiToOemBuff(t.data(), t.data(), t.size());
                r->chosen = t;
            }
            EndDialog(d, id == IDOK ? 1 : 0);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

// ---- SQL Import ----

struct ImportRecord {
    // file_name starts with a double quote, the form SQLEXECUTE takes for BUILDFILE; select is the
    // statement in OEM, read at up to 4000 bytes.
    std::string file_name;
    std::string select;
};

// The selected item's text is taken, or the typed text when nothing is selected, cut to 30 bytes.
// It fills the statement and the file name, which is the part after the last dot cut to 8 bytes:
// "SALES.CUSTOMERS" gives "SELECT * FROM SALES.CUSTOMERS" and file "CUSTOMER".
void import_table_chosen(HWND d) {
    std::string table = item_text(d, 101);
    const LRESULT at = SendDlgItemMessage(d, 101, CB_GETCURSEL, 0, 0);
    if (at >= 0) {
        char text[256] = {};
        SendDlgItemMessage(d, 101, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text));
        table = text;
    }
    if (table.size() > 30) table.resize(30);
    SetDlgItemText(d, 103, ("SELECT * FROM " + table).c_str());
    const size_t dot = table.find_last_of('.');
    std::string file = dot == std::string::npos ? table : table.substr(dot + 1);
    if (file.size() > 8) file.resize(8);
    SetDlgItemText(d, 102, file.c_str());
}

// Procedure of the SQL Import dialog. It fetches the rows of the table list that SQLIMPORT sent
// before opening it, reading column 1 as the owner and column 2 as the table. An entry is
// "owner.table", or just the table when the owner is empty. A null or non-text column counts as
// empty, and the columns are freed once the rows run out.
BOOL SQLIMPPROC(HWND d, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: {
        SetProp(d, "Proplo", reinterpret_cast<HANDLE>(lparam));
        set_help(d, 201);
        SQLCONN* c = current_connection();
        if (c) {
            while (c->driver.fetch(c->handle, 1, 0) == QXSQL_ROW) {
                std::string owner, table;
                // Guards against a result with fewer than two columns.
                for (uint16_t n = 1; n <= 2 && n <= c->columns.size(); ++n) {
                    SQLCOLUMN* col = c->columns[n - 1].get();
                    c->driver.getdata(c->handle, n, col);
                    std::string v;
                    if (col->indicator && col->type == QXSQL_TEXT && col->value.str.text)
                        v.assign(col->value.str.text, col->value.str.len);
                    to_oem(c, v.data(), v.size());
                    (n == 1 ? owner : table) = v;
                }
                const std::string entry = owner.empty() ? table : owner + "." + table;
                SendDlgItemMessage(d, 101, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ansi(entry).c_str()));
            }
            SQLFREECOLUMNS(c);
        }
        SendDlgItemMessage(d, 101, CB_SETCURSEL, 0, 0);
        // Posted so the fields are filled from the selection that was just set, after
        // initialisation ends.
        PostMessage(d, kPrivateFocus, 0, 0);
        return 1;
    }
    case kPrivateFocus:
        import_table_chosen(d);
        EnableWindow(GetDlgItem(d, IDOK), !item_text(d, 102).empty());
        return 1;
    case WM_DESTROY:
        RemoveProp(d, "Proplo");
        RemoveProp(d, "Propdialog");
        return 0;
    case WM_COMMAND: {
        const int id = LOWORD(wparam), code = HIWORD(wparam);
        if (id == 101) {
            // Posted so the new selection is read after the combo box has finished its
            // notification.
            if (code == CBN_SELCHANGE) PostMessage(d, kPrivateFocus, 0, 0);
            return 1;
        }
        if (id == 102 && code == EN_CHANGE) {
            EnableWindow(GetDlgItem(d, IDOK), !item_text(d, 102).empty());
            return 1;
        }
        if (id == IDOK) {
            auto* r = reinterpret_cast<ImportRecord*>(GetProp(d, "Proplo"));
            // The leading quote is added here; SQLIMPORT strips it for the macro recorder and
            // passes the quoted form to SQLEXECUTE.
            r->file_name = "\"" + item_oem(d, 102, 255);
            r->select = item_oem(d, 103, 4000);
            EndDialog(d, 1);
            return 1;
        }
        if (id == IDCANCEL) {
            EndDialog(d, 0);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

// Connects for an import or export unless the job keeps the current
// connection: false when no connection is current afterwards.
bool connect_for_transfer(const IEJOB& job) {
    // The current connection is kept only when one exists and the job asks to keep it.
    if (current_connection() && (job.report_flags & IE_SQL_CURRENT)) return true;
    SQLREFRESHLIBS();
    // When libraries are counted, the Connection dialog supplies a connect text. With none, the
    // Connections dialog is run instead and does its own connecting. "ANSI lib,srv,..." yields the
    // ANSI charset with p pointing at "lib,srv,...". The text is wiped before any error is raised
    // again, so the password does not outlive the call.
    if (g_library_count) {
        std::string text;
        if (run_connection_dialog(&text)) {
            const char* p = text.c_str();
            uint16_t charset = 0;
            if (strncasecmp(p, "ANSI ", 5) == 0) charset = QXSQL_ANSI, p += 5;
            else if (strncasecmp(p, "OEM ", 4) == 0) charset = QXSQL_OEM, p += 4;
            const uint16_t e = qx::host::catch_errors(TRAP_CALLBACK, [&] { SQLCONNECTLIB(0, charset, p); });
            explicit_bzero(text.data(), text.size());
            if (e) qx::host::raise_error(e);
        }
    } else {
        run_sources_dialog();
    }
    // Also true when a connection was already current and the dialog was cancelled.
    return current_connection() != nullptr;
}

void close_after(const IEJOB& job) {
    // Disconnects connection 0 unless the job asks to keep it.
    if (!(job.report_flags & IE_SQL_KEEP)) SQLDISCONNECT(0);
}

}  // namespace

bool login_dialog(char* user, char* password) { return run_login_dialog(user, password); }

uint16_t library_count() { return g_library_count; }
void reset_library_count() { g_library_count = 255; }

// Runs only while the count is unset (255). Each known library whose file exists gets its
// description written and its name added when not already listed, compared without case. The count
// covers every listed name, installed or not. The list is written back only when a name was added,
// so stored "B,A" with nothing new is left in that order.
void SQLREFRESHLIBS() {
    if (g_library_count != 255) return;
    std::vector<std::string> names = split_names(profile("Sqllibs", " ", 255));
    const size_t before = names.size();
    for (uint16_t i = 0; i < kKnownLibraries; ++i) {
        const std::string name = qx::load_oem_string(uint16_t(kFirstName + i));
        if (!library_file_exists(name)) continue;
        const std::string description = qx::load_oem_string(uint16_t(kFirstDescription + i));
        WritePrivateProfileString(kSection, name.c_str(), description.c_str(), kIni);
        const bool listed = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
            return strcasecmp(n.c_str(), name.c_str()) == 0;
        });
        if (!listed) names.push_back(name);
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    g_library_count = uint16_t(names.size());
    if (names.size() != before) {
        std::string joined;
        for (const std::string& n : names) joined += (joined.empty() ? "" : ",") + n;
        WritePrivateProfileString(kSection, "Sqllibs", joined.c_str(), kIni);
    }
}

// The global is cleared before the dialog, moved out after it, then zeroed and cleared, so no
// connect text remains in it after return. *text is set on cancel too, and is empty then. Only a
// dialog result of 1 counts as OK.
bool run_connection_dialog(std::string* text) {
    g_connect_text.clear();
    const int16_t r = QXDIALOGBOXPARAM(kConnectionDialog, HWNDFRAME, SQLCONPROC, 0);
    *text = std::move(g_connect_text);
    if (!g_connect_text.empty()) explicit_bzero(g_connect_text.data(), g_connect_text.size());
    g_connect_text.clear();
    return r == 1;
}
void set_library_count(uint16_t n) {
    g_library_count = n;
}

void run_sources_dialog() { QXDIALOGBOXPARAM(kSourcesDialog, HWNDFRAME, ODBCCONPROC, 0); }


// Connects, sends the table-list request and runs PREPARE so its rows are ready for the dialog to
// fetch. On OK the listing is closed, the build is recorded, the statement is converted to the
// connection's character set and sent, and BUILDFILE builds the file. close_after runs whether or
// not OK was pressed.
void SQLIMPORT() {
    IEJOB& job = transfer_job();
    if (!connect_for_transfer(job)) return;
    SQLCONN* c = current_connection();
    if (c->driver.send(c->handle, "", 0, QXSQL_SEND_TABLES)) raise_driver_error();
    c->flags |= SQLF_SENT;
    SQLEXECUTE(SUB_PREPARE, nullptr);
    ImportRecord record;
    if (QXDIALOGBOXPARAM(kImportDialog, HWNDFRAME, SQLIMPPROC, reinterpret_cast<LPARAM>(&record)) == 1) {
        // The current connection is read again after the dialog.
        c = current_connection();
        SQLCLOSEALL(QXSQL_CANCEL);
        const char* bare = record.file_name.c_str();
        if (*bare == '"') ++bare;
        record_build_file(bare, record.select);
        std::string text = record.select;
        to_ansi(c, text.data(), text.size());
        if (c->driver.send(c->handle, text.c_str(), uint16_t(text.size()), QXSQL_SEND_IMPORT)) raise_driver_error();
        c->flags |= SQLF_SENT;
        SQLEXECUTE(SUB_BUILDFILE, record.file_name.c_str());
        qx::host::clear_output_area();
        // The new file is shown from its first record.
        if (CURWINDOW && CURWINDOW->current_file) qx::host::show_record_by_code(1);
    }
    close_after(job);
}

void SQLEXPORT() {
    IEJOB& job = transfer_job();
    // A current file is required before any connection is made; its name, at most 30 characters,
    // is offered as the table name.
    NEEDCURFILE();
    if (!connect_for_transfer(job)) return;
    FILEOBJECT* file = CURWINDOW->current_file;
    char name[31] = {};
    // Copies only up to the first zero of the file name and never more than 30 bytes, keeping name
    // terminated.
    std::memcpy(name, file->name, std::min(sizeof name - 1, strnlen(file->name, sizeof file->name)));
    if (qx::host::text_request(20126, name, 30, 225)) {
        SQLSENDTABLE(SUB_BUILDTABLE, name);
        record_build_table(name);
    }
    close_after(job);
}

// Opens the Connections dialog once by itself when no ODBC source is connected, and returns a
// break if none is connected after that. The current source defaults to the first connected one.
// OK writes "source:table" to output, cut to 127 bytes plus a terminator, as in "DSN:ORDERS".
// Button 106 leads to the Select dialog, and the table dialog then reopens.
uint16_t SQLPICKTABLE(char* output, uint16_t* new_window) {
    auto connected = [] {
        std::vector<ListEntry> out;
        for (auto& c : connection_list())
            if (c->kind == KIND_ODBC) out.push_back({c->source, false});
        return out;
    };
    bool offered = false;
    for (;;) {
        std::vector<ListEntry> sources = connected();
        if (sources.empty() && !offered) {
            offered = true;
            run_sources_dialog();
            sources = connected();
        }
        if (sources.empty()) return msg::kBreak;
        if (current_source_name().empty()) current_source_name() = sources.front().name;
        std::vector<SQLNAMEENTRY> entries(512);
        SQLNAMELIST all{entries.data(), uint16_t(entries.size()), 0, 0};
        // Both lists share entries: the sources call matters only for its total, and the table
        // list then overwrites the same entries.
        if (uint16_t e = FILESQLSOURCES(MAINSESSION, &all, sizeof all)) return e;
        ListRecord tables;
        SQLNAMELIST list{entries.data(), uint16_t(entries.size()), 0, 0};
        if (FILESQLLIST(MAINSESSION, current_source_name().c_str(), &list) == 0)
            for (uint16_t i = 0; i < list.count; ++i) tables.names.push_back({entries[i].name, entries[i].system != 0});
        // Button 106 is disabled when the listing reports only one source in total.
        tables.no_select = all.total == 1;
        tables.new_window = new_window && *new_window;
        const int16_t r = QXDIALOGBOXPARAM(kTableDialog, HWNDFRAME, ODBCLISTPROC, reinterpret_cast<LPARAM>(&tables));
        // Cancel ends it, as does any close other than OK or button 106.
        if (tables.button == IDCANCEL || (r != 1 && tables.button != 106)) return msg::kBreak;
        if (tables.button == IDOK) {
            if (new_window) *new_window = tables.new_window ? 1 : 0;
            const std::string out = current_source_name() + ":" + tables.chosen;
            const size_t n = std::min<size_t>(out.size(), 127);
            std::memcpy(output, out.data(), n);
            output[n] = 0;
            return 0;
        }
        // Select...: another connected source.
        for (;;) {
            ListRecord pick;
            pick.names = connected();
            pick.preselect = current_source_name();
            const int16_t s = QXDIALOGBOXPARAM(kSelectDialog, HWNDFRAME, ODBCLISTPROC, reinterpret_cast<LPARAM>(&pick));
            // The current source changes only on OK; in the Select dialog, button 106 opens the
            // Connections dialog and then shows Select again.
            if (s == 1 && pick.button == IDOK) current_source_name() = pick.chosen;
            if (pick.button == 106) {
                run_sources_dialog();
                continue;
            }
            break;
        }
        // After a Select round, the Connections dialog is no longer opened automatically.
        offered = true;
    }
}

}  // namespace qx::exchange::sql
