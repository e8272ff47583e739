// The "File Operations" dialog: copy, rename, delete or display the files of
// any directory, one named in the edit or several chosen in the list; the
// caller's procedure hears of every completed operation.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "qx/fileops.h"
#include "qx/msgbox.h"
#include "qx/reqdlg.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "qxplat/dos.h"
#include "reqdlg_internal.h"
#include "winutil_internal.h"

using namespace qxplat;
using qx::uwin::has_wildcards;

namespace {

// These are the dialog's resource template and its help id.
constexpr uint16_t kTemplate = 16057;
constexpr uint16_t kHelpId = 164;
enum : int {
    kIdDefault = 1,
    kIdEdit = 102,
    kIdFiles = 103,
    kIdDir = 105,
    kIdDirs = 110,
    kIdDisplay = 111,
    kIdCopy = 112,
    kIdRename = 113,
    kIdDelete = 114,
    kIdOk = 115,
};
// A private message posted from WM_INITDIALOG, handled once the dialog is shown.
constexpr UINT kMsgRefill = 1175;
enum : uint16_t {
    kMsgCantAccessDir = 12,
    kMsgNotFound = 15,
    kMsgCantDelete = 53,
    kMsgCantRename = 91,
    kStrDeleteMany = 20036,
    kStrDeleteOne = 20002,
    kStrContinue = 20001,
    kStrCopyFile = 20115,
    kStrRenameFile = 20116,
    kStrNewName = 20117,
    kStrDestination = 20128,
    kStrCopyFiles = 20142,
    kHelpCopyFiles = 616,
    kHelpCopyFile = 617,
    kHelpRename = 419,
};
constexpr size_t kListedNames = 50;  // the delete question lists names up to this length
// Display is left out of the group list, since it applies only to a single name in the edit.
constexpr uint16_t kOperations[] = {kIdCopy, kIdRename, kIdDelete, kIdDisplay, 0};
constexpr uint16_t kGroupOps[] = {kIdCopy, kIdRename, kIdDelete, 0};

// The dialog's request and what the library keeps beside it.
struct FilesRun {
    // req.text points at text, and req.pattern holds the file filter used to fill the list.
    AUTODLGREQUEST req{};
    FILEOPNOTIFYPROC notify = nullptr;
    char text[QX_AUTODLG_PATTERN + 1] = {};  // the pattern, OEM
    std::string display;                     // the file chosen with "&Display"
};

// Maps each open dialog to its FilesRun, so messages after WM_INITDIALOG find their state. The
// entry is removed on WM_DESTROY.
std::map<HWND, FilesRun*>& runs() {
    static std::map<HWND, FilesRun*> m;
    return m;
}

std::string pattern_of(const FilesRun* f) {
    // The pattern is read up to QX_AUTODLG_PATTERN-1 bytes, so an unterminated pattern is still
    // bounded.
    return std::string(f->req.pattern, strnlen(f->req.pattern, QX_AUTODLG_PATTERN - 1));
}

std::string with_folder(const std::string& name) {
    std::string dir = qx::uwin::current_dir();
    // No separator is added after a directory that already ends in a backslash, such as a root
    // "C:\".
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    return dir + name;
}

void enable_ops(HWND dlg, const uint16_t* ids, bool on) {
    DLGENABLELIST(dlg, ids, on ? 1 : 0);
}

int selected_count(HWND dlg) {
    return int(SendDlgItemMessage(dlg, kIdFiles, LB_GETSELCOUNT, 0, 0));
}

// The selected names in list order, upper case.
std::vector<std::string> selected_names(HWND dlg) {
    HWND list = GetDlgItem(dlg, kIdFiles);
    const int n = selected_count(dlg);
    std::vector<int> at(size_t(std::max(n, 0)));
    if (n > 0) SendMessage(list, LB_GETSELITEMS, WPARAM(n), reinterpret_cast<LPARAM>(at.data()));
    std::vector<std::string> names;
    for (int i : at) {
        char b[DOS_MAX_PATH] = {};
        // Names too long for the buffer are skipped. The rest are converted from ANSI to OEM in
        // place.
        if (SendMessage(list, LB_GETTEXTLEN, WPARAM(i), 0) >= LRESULT(sizeof b)) continue;
        SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(b));
        std::string s = b;
        AnsiToOemBuff(s.data(), s.data(), s.size());
        STRUPPER(s.data());
        names.push_back(s);
    }
    return names;
}

// The edit's rule: a name without wildcards that does not end in ":" or
// "\"; an empty edit counts while files are selected.
void update_ops(HWND dlg) {
    // For example, "*.TXT", "C:" and "WORK\" disable the operations, while "REPORT.TXT" enables
    // them.
    const std::string text = qx::uwin::item_text_oem(dlg, kIdEdit, qx::dos::kPathMax);
    bool on;
    if (text.empty())
        on = selected_count(dlg) > 0;
    else
        on = !has_wildcards(text) && text.back() != ':' && text.back() != '\\';
    enable_ops(dlg, kOperations, on);
}

void fill_lists(HWND dlg, FilesRun* f) {
    char all[] = "*.*";
    // The directory list gets drives and directories only, plus an entry for the parent directory.
    // The file list gets the files that match the pattern. pat is larger than the pattern because
    // DlgDirList may write into the path it is given.
    DlgDirList(dlg, all, kIdDirs, kIdDir, DDL_DRIVES | DDL_DIRECTORY | DDL_EXCLUSIVE);
    DLGADDPREVDIR(GetDlgItem(dlg, kIdDirs));
    char pat[DOS_MAX_PATH + QX_AUTODLG_PATTERN] = {};
    qx::uwin::copy_text(pat, QX_AUTODLG_PATTERN, pattern_of(f));
    DlgDirList(dlg, pat, kIdFiles, 0, DDL_READWRITE);
}

void show_pattern(HWND dlg, FilesRun* f) {
    DLGSETOEM(dlg, kIdEdit, qx::text_arg(f->text));
    update_ops(dlg);
}

void refill(HWND dlg, FilesRun* f) {
    fill_lists(dlg, f);
    show_pattern(dlg, f);
    // Display is enabled again because a multiple selection disables it.
    EnableWindow(GetDlgItem(dlg, kIdDisplay), TRUE);
}

void notify(FilesRun* f, const std::string& a, const std::string& b, uint16_t code) {
    // Without a caller procedure, nothing is notified.
    if (f->notify) f->notify(a.c_str(), b.c_str(), code);
}

void failure(HWND dlg, FilesRun* f, const std::string& path, uint16_t number) {
    QXMSGBOX(dlg, f->req.title, qx::text_arg(path.c_str()), number, MB_OK | MB_ICONEXCLAMATION);
}

// Asks with the generic request; the answer (OEM) or "" when cancelled.
std::string ask(HWND dlg, uint16_t title, uint16_t prompt, uint16_t max_len, uint16_t help_id, uint8_t kind,
                const std::string& initial) {
    AUTODLGREQUEST r{};
    // The buffer holds at least a full path even when max_len is short. A cancel and an empty
    // answer both return "".
    std::vector<char> text(std::max<size_t>(max_len, qx::dos::kPathMax) + 1, '\0');
    qx::uwin::copy_text(text.data(), text.size(), initial);
    r.owner = dlg;
    r.title = title;
    r.prompt = prompt;
    r.text = text.data();
    r.max_len = max_len;
    r.flags_a = ADA_NEEDTEXT;
    r.kind = kind;
    r.help_id = help_id;
    // The file request starts with the pattern *.*.
    if (kind == ADK_FILES) std::strcpy(r.pattern, "*.*");
    return AUTODIALOG(&r) == 1 ? std::string(text.data()) : std::string();
}

void copy_file(HWND dlg, FilesRun* f, const std::string& from, const std::string& to) {
    bool copied = false;
    // file_copy asks before replacing. A declined replacement is neither reported as a failure nor
    // notified.
    if (uint16_t e = qx::uwin::file_copy(dlg, f->req.title, from.c_str(), to.c_str(), true, &copied))
        failure(dlg, f, from, e);
    else if (copied)
        notify(f, from, to, QXFILEOP_COPIED);
}

void rename_file(HWND dlg, FilesRun* f, const std::string& from, const std::string& name) {
    if (DOSTESTFILE(from.c_str()) != 0) {
        failure(dlg, f, from, kMsgNotFound);
        return;
    }
    std::string dir, old_name;
    qx::uwin::split_path(from, &dir, &old_name);
    std::string new_dir, new_name;
    qx::uwin::split_path(name, &new_dir, &new_name);
    // A new name without a folder stays in the source's folder; a name with a folder is resolved
    // against the current directory. For example, "C:\W\A.TXT" renamed to "B.TXT" becomes
    // "C:\W\B.TXT". The notification carries the name as typed.
    const std::string to = new_dir.empty() ? dir + name : qx::uwin::resolve_name(name);
    if (DOSRENAMEFILE(from.c_str(), to.c_str()))
        failure(dlg, f, from, kMsgCantRename);
    else
        notify(f, from, name, QXFILEOP_RENAMED);
}

void delete_file(HWND dlg, FilesRun* f, const std::string& path) {
    if (DOSDELETEFILE(path.c_str()))
        failure(dlg, f, path, kMsgCantDelete);
    else
        notify(f, path, "", QXFILEOP_DELETED);
}

std::string question(uint16_t first) {
    return qx::load_oem_string(first) + "\n\n" + qx::load_oem_string(kStrContinue);
}

bool confirm_delete(HWND dlg, FilesRun* f, const std::string& names, uint16_t text) {
    const std::string q = question(text);
    // The delete is confirmed only when QXMSGBOX returns 1, and No is the default button.
    return QXMSGBOX(dlg, f->req.title, qx::text_arg(names.c_str()), qx::text_arg(q.c_str()),
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == 1;
}

// Operations on the files selected in the list.
void on_selected(HWND dlg, FilesRun* f, int op) {
    const std::vector<std::string> names = selected_names(dlg);
    if (names.empty()) return;
    std::string dest;
    if (op == kIdCopy) {
        // The destination is checked by entering it, and its full form is read back from the
        // current directory. The previous directory is then entered again, so dest is a full path
        // ending in a backslash.
        dest = ask(dlg, kStrCopyFiles, kStrDestination, qx::dos::kPathMax, kHelpCopyFiles, ADK_TEXT, "");
        if (dest.empty()) return;
        const std::string here = qx::uwin::current_dir();
        if (!qx::uwin::enter_dir(dest)) {
            QXERROR(dlg, nullptr, kMsgCantAccessDir);
            return;
        }
        dest = qx::uwin::current_dir();
        qx::uwin::enter_dir(here);
        if (dest.back() != '\\') dest += '\\';
    } else if (op == kIdDelete) {
        std::string listed;
        size_t i = 0;
        // Names are joined by commas while the text stays within 50 characters, and any names left
        // over become "...". For example, with four names of 20 characters the text reaches 62
        // after the third, so "..." follows it.
        for (; i < names.size() && listed.size() <= kListedNames; ++i) listed += (i ? "," : "") + names[i];
        if (i < names.size()) listed += "...";
        if (!confirm_delete(dlg, f, listed, kStrDeleteMany)) return;
    }
    for (const std::string& name : names) {
        const std::string path = with_folder(name);
        if (op == kIdCopy) {
            copy_file(dlg, f, path, dest + name);
        } else if (op == kIdRename) {
            // Each file is asked for its own new name, with at most 12 characters. Cancelling
            // skips only that file.
            const std::string to = ask(dlg, kStrRenameFile, kStrNewName, 12, kHelpRename, ADK_TEXT, name);
            if (!to.empty()) rename_file(dlg, f, path, to);
        } else {
            delete_file(dlg, f, path);
        }
    }
    // The lists are refreshed once, after every selected file has been handled.
    refill(dlg, f);
}

// Operations on the name in the edit.
void on_edit(HWND dlg, FilesRun* f, int op) {
    const std::string text = qx::uwin::item_text_oem(dlg, kIdEdit, qx::dos::kPathMax);
    if (text.empty() || has_wildcards(text)) return;
    const std::string path = qx::uwin::resolve_name(text);
    std::string dir, name;
    qx::uwin::split_path(path, &dir, &name);
    switch (op) {
        case kIdDisplay:
            // The resolved path is kept, and ending with 1 lets FILESDIALOG copy it to the caller.
            f->display = path;
            EndDialog(dlg, 1);
            return;
        case kIdCopy: {
            // The directory is entered again after the request, so no directory change from the
            // request remains. dest is resolved before that, against the directory current when
            // the request ended.
            const std::string here = qx::uwin::current_dir();
            const std::string to = ask(dlg, kStrCopyFile, kStrNewName, 12, kHelpCopyFile, ADK_FILES, "");
            const std::string dest = to.empty() ? std::string() : qx::uwin::resolve_name(to);
            qx::uwin::enter_dir(here);
            if (dest.empty()) return;
            copy_file(dlg, f, path, dest);
            break;
        }
        case kIdRename: {
            const std::string to = ask(dlg, kStrRenameFile, kStrNewName, 12, kHelpRename, ADK_TEXT, name);
            if (to.empty()) return;
            rename_file(dlg, f, path, to);
            break;
        }
        case kIdDelete:
            if (!confirm_delete(dlg, f, path, kStrDeleteOne)) return;
            delete_file(dlg, f, path);
            break;
        default:
            return;
    }
    refill(dlg, f);
}

void operation(HWND dlg, FilesRun* f, int op) {
    const bool edit_on = IsWindowEnabled(GetDlgItem(dlg, kIdEdit));
    const std::string text = qx::uwin::item_text_oem(dlg, kIdEdit, qx::dos::kPathMax);
    // A nonempty, enabled edit wins. Otherwise the list selection is used, and Display does
    // nothing without a name in the edit.
    if (edit_on && !text.empty())
        on_edit(dlg, f, op);
    else if (op != kIdDisplay)
        on_selected(dlg, f, op);
}

// A drive or directory of the directory list: entered, both lists again.
void enter_listed(HWND dlg, FilesRun* f) {
    char sel[DOS_MAX_PATH + 1] = {};
    // DlgDirSelect reports false when the selection is not a drive or a directory, and then
    // nothing happens.
    if (!DlgDirSelect(dlg, sel, kIdDirs)) return;
    if (!qx::uwin::enter_dir(sel)) {
        QXERROR(dlg, nullptr, kMsgCantAccessDir);
        return;
    }
    refill(dlg, f);
}

// Enter on the edit: a pattern, a directory, or both.
void enter(HWND dlg, FilesRun* f) {
    if (GetFocus() == GetDlgItem(dlg, kIdDirs)) {
        enter_listed(dlg, f);
        return;
    }
    std::string text = qx::uwin::item_text_oem(dlg, kIdEdit, qx::dos::kPathMax);
    std::string dir, name;
    qx::uwin::split_path(text, &dir, &name);
    // A name without wildcards that is an existing directory is entered as a whole. For example,
    // "C:\WORK\*.TXT" enters "C:\WORK\" with pattern "*.TXT", while "C:\WORK" just enters that
    // directory.
    if (!name.empty() && !has_wildcards(name) && qx::uwin::is_directory(text)) {
        dir = text;
        name.clear();
    }
    if (has_wildcards(name)) {
        STRUPPER(name.data());
        qx::uwin::copy_text(f->req.pattern, QX_AUTODLG_PATTERN, name);
        qx::uwin::copy_text(f->text, sizeof f->text, name);
    }
    if (!dir.empty() && !qx::uwin::enter_dir(dir)) {
        QXERROR(dlg, nullptr, kMsgCantAccessDir);
        return;
    }
    // The lists are refilled only when the directory or the pattern changed.
    if (!dir.empty() || has_wildcards(name)) fill_lists(dlg, f);
    show_pattern(dlg, f);
}

void file_selection(HWND dlg, FilesRun* f) {
    const int n = selected_count(dlg);
    HWND edit = GetDlgItem(dlg, kIdEdit);
    // With two or more names selected, the edit and Display are disabled and the group operations
    // are enabled. One name is shown in the edit, and with none the pattern comes back.
    if (n >= 2) {
        EnableWindow(edit, FALSE);
        enable_ops(dlg, kGroupOps, true);
        EnableWindow(GetDlgItem(dlg, kIdDisplay), FALSE);
        return;
    }
    EnableWindow(edit, TRUE);
    if (n == 1) {
        const std::vector<std::string> names = selected_names(dlg);
        DLGSETOEM(dlg, kIdEdit, qx::text_arg(names.empty() ? "" : names[0].c_str()));
    } else {
        DLGSETOEM(dlg, kIdEdit, qx::text_arg(f->text));
    }
    update_ops(dlg);
}

}  // namespace

QX_EXPORT BOOL QXFILEPROC(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        // lp is the FilesRun from FILESDIALOG. It is stored both in the map and, through its
        // request, in the two address properties.
        auto* f = reinterpret_cast<FilesRun*>(lp);
        if (!f) return FALSE;
        runs()[dlg] = f;
        qx::uwin::set_address(dlg, qx::uwin::kRequestLo, qx::uwin::kRequestHi, &f->req);
        qx::uwin::set_help_id(dlg, kHelpId);
        qx::uwin::copy_text(f->text, sizeof f->text, pattern_of(f));
        fill_lists(dlg, f);
        DLGSETOEM(dlg, kIdEdit, qx::text_arg(f->text));
        // The first file is selected now. The posted refill then clears that selection and focuses
        // the list once the dialog is shown.
        SendDlgItemMessage(dlg, kIdFiles, LB_SETSEL, TRUE, 0);
        PostMessage(dlg, kMsgRefill, 0, 0);
        DLGPOSITION(dlg, f->req.owner, 0, 0, 0);
        return TRUE;
    }
    auto it = runs().find(dlg);
    // Messages for a window without a map entry, such as those after WM_DESTROY, are not handled.
    if (it == runs().end()) return FALSE;
    FilesRun* f = it->second;
    switch (msg) {
        case kMsgRefill:
            SetFocus(GetDlgItem(dlg, kIdFiles));
            SendDlgItemMessage(dlg, kIdFiles, LB_SETSEL, FALSE, -1);
            show_pattern(dlg, f);
            return TRUE;
        case WM_COMMAND: {
            const int id = LOWORD(wp), code = HIWORD(wp);
            switch (id) {
                case kIdDefault:
                    enter(dlg, f);
                    return TRUE;
                case kIdOk:
                case IDCANCEL:
                    EndDialog(dlg, 0);
                    return TRUE;
                case kIdCopy:
                case kIdRename:
                case kIdDelete:
                case kIdDisplay:
                    operation(dlg, f, id);
                    return TRUE;
                case kIdEdit:
                    if (code == EN_CHANGE) update_ops(dlg);
                    // Focusing the edit clears the list selection, so the operations then act on
                    // the typed name.
                    if (code == EN_SETFOCUS) SendDlgItemMessage(dlg, kIdFiles, LB_SETSEL, FALSE, -1);
                    return TRUE;
                case kIdFiles:
                    if (code == LBN_SELCHANGE) file_selection(dlg, f);
                    if (code == LBN_DBLCLK) enter(dlg, f);
                    return TRUE;
                case kIdDirs:
                    if (code == LBN_DBLCLK) {
                        enter_listed(dlg, f);
                    } else if (code == LBN_SELCHANGE) {
                        char sel[DOS_MAX_PATH + 1] = {};
                        DlgDirSelect(dlg, sel, kIdDirs);
                        DLGSETOEM(dlg, kIdEdit, qx::text_arg(sel));
                        // A directory chosen in the list is shown in the edit, and the operations
                        // are disabled after the text is set.
                        enable_ops(dlg, kOperations, false);
                    }
                    return TRUE;
                default:
                    return FALSE;
            }
        }
        case WM_DESTROY:
            // The properties and the map entry are removed here, so a later message finds no
            // state.
            qx::uwin::remove_address(dlg, qx::uwin::kRequestLo, qx::uwin::kRequestHi);
            RemoveProp(dlg, QX_PROP_DIALOG);
            runs().erase(dlg);
            return FALSE;
        default:
            return FALSE;
    }
}

QX_EXPORT int16_t FILESDIALOG(HWND owner, QXTEXT title, char* text, FILEOPNOTIFYPROC notify) {
    // The current directory is restored after the dialog, whatever was entered while it was open.
    const std::string before = qx::uwin::current_dir();
    FilesRun f;
    f.req.owner = owner;
    f.req.text = f.text;
    f.req.flags_a = ADA_WILDFILTER;
    f.req.kind = ADK_FILES;
    f.req.title = title;
    std::strcpy(f.req.pattern, "*.*");
    f.notify = notify;
    POPUPLIST others{};
    // The owner's other popups are disabled for the length of the dialog and enabled again
    // afterwards.
    ENABLEWINDOWPOPUPS(owner, &others, 0);
    const int16_t result = QXDIALOGBOXPARAM(kTemplate, owner, QXFILEPROC, reinterpret_cast<LPARAM>(&f));
    ENABLEWINDOWPOPUPS(owner, &others, 1);
    qx::uwin::enter_dir(before);
    // Only Display ends the dialog with 1. Its path is copied into text, which must have room for
    // kPathMax+1 bytes.
    if (result != 1) return 0;
    if (text) qx::uwin::copy_text(text, qx::dos::kPathMax + 1, f.display);
    return 1;
}
