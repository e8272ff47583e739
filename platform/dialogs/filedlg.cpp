// The open and save file dialogs over the DOS namespace.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "../controls/ctl.h"
#include "qxplat/dialogs.h"
#include "qxplat/dos.h"

namespace qxplat {

bool dialog_template_from_loader(HINSTANCE inst, uintptr_t name, DialogTemplate* t);  // dialog.cpp

namespace {
// Holds the last failure code. Each run resets it, answer and run set it, and CommDlgExtendedError
// reports it.
DWORD g_error = 0;

// Per-dialog state lives on run's stack for the life of the modal dialog and is reached through
// the "QxFileDlg" window property.
struct FileDlg {
    OPENFILENAME* ofn;
    bool save;
    std::vector<FileFilter> filters;
    std::string pattern;  // the patterns of the list now
    // A registered message that goes to the hook when the file list selection changes; help_msg
    // goes to the owner when Help is pressed.
    UINT selchange_msg;
    UINT help_msg;
};

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(uint8_t(c)));
    return s;
}

std::string current_dir() {
    uint16_t drive = 0;
    dos_get_drive(&drive);
    char cur[DOS_MAX_PATH + 1] = {};
    dos_get_cur_dir(uint16_t(drive + 1), cur, sizeof cur);
    // This builds the same upper-case "C:\DIR" text as the directory label, so a root comes out as
    // "C:\" with a trailing backslash.
    return upper(std::string(1, char('A' + drive)) + ":\\" + cur);
}

// Refills the whole dialog from f->pattern and the current drive and directory: the files, the
// directory list, the drive combo and its selection. It runs after every change of place or
// filter.
void fill_files(HWND dlg, FileDlg* f) {
    HWND list = GetDlgItem(dlg, IDC_FILE_LIST);
    // Redraw is off while the LB_DIR calls add entries, then switched back on.
    SendMessage(list, WM_SETREDRAW, FALSE, 0);
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    std::string pats = f->pattern;
    size_t at = 0;
    // Each ';'-separated piece gets its own LB_DIR call, so "*.TXT;*.DOC" adds both sets. Empty
    // pieces, as in "*.A;;*.B", are skipped.
    while (at <= pats.size()) {
        size_t semi = pats.find(';', at);
        std::string p = pats.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
        if (!p.empty()) SendMessage(list, LB_DIR, DDL_READWRITE | DDL_READONLY | DDL_ARCHIVE, reinterpret_cast<LPARAM>(p.c_str()));
        if (semi == std::string::npos) break;
        at = semi + 1;
    }
    SendMessage(list, WM_SETREDRAW, TRUE, 0);
    // The buffers are writable because DlgDirList rewrites its path; "*.*" carries no place, so
    // the current directory is kept.
    char star[] = "*.*";
    DlgDirList(dlg, star, IDC_DIR_LIST, IDC_DIR_TEXT, DDL_DIRECTORY | DDL_EXCLUSIVE);
    char drives[] = "*.*";
    DlgDirListComboBox(dlg, drives, IDC_DRIVE_COMBO, 0, DDL_DRIVES | DDL_EXCLUSIVE);
    uint16_t drive = 0;
    dos_get_drive(&drive);
    std::string d = std::string("[-") + char('a' + drive) + "-]";
    // A start index of -1 searches the combo from its top for the entry of the current drive.
    SendDlgItemMessage(dlg, IDC_DRIVE_COMBO, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(d.c_str()));
}

bool has_wild(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

bool exists(const std::string& path, bool* dir) {
    uint16_t a = 0;
    if (dos_get_attributes(path.c_str(), &a) != 0) return false;
    *dir = (a & DOS_ATTR_DIRECTORY) != 0;
    return true;
}

std::string join(const std::string& dir, const std::string& name) {
    // dir must not be empty. A root such as "C:\" already ends in a backslash, so none is doubled.
    return dir.back() == '\\' ? dir + name : dir + "\\" + name;
}

// Hands the answer to the caller; false when its buffer is too small.
bool answer(HWND dlg, FileDlg* f, const std::string& full, size_t name_at) {
    OPENFILENAME* o = f->ofn;
    // When the buffer is too small, its first two bytes receive the needed size, terminator
    // included, as a host-order 16-bit value. A 40-character answer into 20 bytes stores 41. The
    // dialog then ends with IDABORT, so run returns FALSE.
    if (!o->lpstrFile || full.size() + 1 > o->nMaxFile) {
        if (o->lpstrFile && o->nMaxFile >= 2) {
            uint16_t need = uint16_t(std::min<size_t>(full.size() + 1, 0xFFFF));
            std::memcpy(o->lpstrFile, &need, 2);
        }
        g_error = FNERR_BUFFERTOOSMALL;
        EndDialog(dlg, IDABORT);
        return false;
    }
    std::strcpy(o->lpstrFile, full.c_str());
    o->nFileOffset = WORD(name_at);
    size_t dot = full.find('.', name_at);
    size_t space = full.find(' ', name_at);
    // The extension offset points one past the first dot of the name, counting only a dot before
    // any space. For "C:\DOCS\A.TXT", name_at is 8 and the offset is 10; with no dot it is 0.
    o->nFileExtension = WORD(dot != std::string::npos && (space == std::string::npos || dot < space) ? dot + 1 : 0);
    if (o->lpstrFileTitle && o->nMaxFileTitle > 0) {
        // With several files, the title is the first name, cut at the first space.
        std::string title = full.substr(name_at, space == std::string::npos ? std::string::npos : space - name_at);
        std::strncpy(o->lpstrFileTitle, title.c_str(), o->nMaxFileTitle - 1);
        o->lpstrFileTitle[o->nMaxFileTitle - 1] = 0;
    }
    // The Read Only box's state is copied into Flags both ways.
    if (IsDlgButtonChecked(dlg, IDC_READONLY_CHECK)) o->Flags |= OFN_READONLY;
    else o->Flags &= ~OFN_READONLY;
    EndDialog(dlg, IDOK);
    return true;
}

void ok(HWND dlg, FileDlg* f) {
    OPENFILENAME* o = f->ofn;
    // Several files chosen: "dir name name ...".
    if (o->Flags & OFN_ALLOWMULTISELECT) {
        HWND list = GetDlgItem(dlg, IDC_FILE_LIST);
        int n = int(SendMessage(list, LB_GETSELCOUNT, 0, 0));
        // A single selection falls through to the edit text. The answer then takes the form
        // "C:\DIR A.TXT B.TXT", with the name offset at the first name.
        if (n > 1) {
            std::vector<int> sel(static_cast<size_t>(n), 0);
            SendMessage(list, LB_GETSELITEMS, WPARAM(n), reinterpret_cast<LPARAM>(sel.data()));
            std::string dir = current_dir();
            std::string full = dir;
            for (int i : sel) {
                char name[16] = {};
                // Texts of 16 characters or more are left blank, which adds only a space to the
                // answer.
                if (SendMessage(list, LB_GETTEXTLEN, WPARAM(i), 0) < 16) SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(name));
                full += " " + upper(name);
            }
            answer(dlg, f, full, dir.size() + 1);
            return;
        }
    }
    char buf[DOS_MAX_PATH * 2] = {};
    GetDlgItemText(dlg, IDC_FILE_NAME_EDIT, buf, sizeof buf);
    std::string text = upper(buf);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    if (text.empty()) return;
    if (has_wild(text)) {
        // A pattern, perhaps with a place: go there and list it.
        char path[DOS_MAX_PATH * 2];
        std::strncpy(path, text.c_str(), sizeof path - 1);
        path[sizeof path - 1] = 0;
        // With id 0, DlgDirList only changes the place and cuts path down to the pattern.
        // "D:\SRC\*.C" moves to D:\SRC and leaves "*.C" for the list and the edit box.
        if (!DlgDirList(dlg, path, 0, 0, 0)) {
            MessageBox(dlg, "Path not found.", o->lpstrTitle ? o->lpstrTitle : (f->save ? "Save As" : "Open"),
                       MB_OK | MB_ICONEXCLAMATION);
            return;
        }
        f->pattern = path;
        fill_files(dlg, f);
        SetDlgItemText(dlg, IDC_FILE_NAME_EDIT, path);
        return;
    }
    bool dir = false;
    // A typed directory is entered, and the edit box goes back to showing the pattern.
    if (exists(text, &dir) && dir) {
        if (dos_chdir(text.c_str()) == 0) fill_files(dlg, f);
        SetDlgItemText(dlg, IDC_FILE_NAME_EDIT, f->pattern.c_str());
        return;
    }
    std::string full;
    // "C:\X\A.TXT" is kept as given; "C:A.TXT" is joined to the current directory; "\X\A.TXT"
    // takes the current drive; any other text is joined to the current directory.
    if (text.size() >= 2 && text[1] == ':') full = text.size() > 2 && text[2] == '\\' ? text : join(current_dir(), text.substr(2));
    else if (text[0] == '\\') full = current_dir().substr(0, 2) + text;
    else full = join(current_dir(), text);
    size_t name_at = full.find_last_of('\\') + 1;
    // A name with no dot gets up to three characters of the default extension, so "REPORT" with
    // "txt" becomes "REPORT.TXT".
    if (o->lpstrDefExt && *o->lpstrDefExt && full.find('.', name_at) == std::string::npos)
        full += "." + upper(std::string(o->lpstrDefExt).substr(0, 3));
    const char* title = o->lpstrTitle ? o->lpstrTitle : (f->save ? "Save As" : "Open");
    // The place keeps its backslash only at a root. "C:\A.TXT" gives "C:\", and "C:\DOCS\A.TXT"
    // gives "C:\DOCS".
    std::string place = full.substr(0, name_at == 3 ? 3 : name_at - 1);
    bool place_dir = false;
    if ((o->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !(exists(place, &place_dir) && place_dir)) {
        MessageBox(dlg, (full + "\nPath does not exist.\nPlease verify the correct path was given.").c_str(), title,
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    bool isdir = false;
    bool there = exists(full, &isdir);
    if ((o->Flags & OFN_FILEMUSTEXIST) && !there) {
        MessageBox(dlg, (full + "\nFile not found.\nPlease verify the correct filename was given.").c_str(), title,
                   MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    // Saving over an existing file asks first when OFN_OVERWRITEPROMPT is set; answering No leaves
    // the dialog open.
    if (f->save && there && (o->Flags & OFN_OVERWRITEPROMPT)) {
        if (MessageBox(dlg, (full + " already exists.\nDo you want to replace it?").c_str(), title,
                       MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return;
    }
    // Opening a missing file asks first when OFN_CREATEPROMPT is set.
    if (!f->save && !there && (o->Flags & OFN_CREATEPROMPT)) {
        if (MessageBox(dlg, (full + "\nThis file does not exist.\nCreate the file?").c_str(), title,
                       MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }
    answer(dlg, f, full, name_at);
}


BOOL file_proc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    FileDlg* f = reinterpret_cast<FileDlg*>(GetProp(dlg, "QxFileDlg"));
    // The pointer arrives as WM_INITDIALOG's lParam; messages before that get FALSE.
    if (!f && msg == WM_INITDIALOG) {
        f = reinterpret_cast<FileDlg*>(lp);
        SetProp(dlg, "QxFileDlg", f);
    }
    if (!f) return FALSE;
    OPENFILENAME* o = f->ofn;
    // The hook is used only when both the flag and the pointer are set.
    bool hook = (o->Flags & OFN_ENABLEHOOK) && o->lpfnHook;
    if (msg == WM_INITDIALOG) {
        HWND combo = GetDlgItem(dlg, IDC_FILTER_COMBO);
        for (const FileFilter& ff : f->filters)
            SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ff.description.c_str()));
        // nFilterIndex counts from 1. Zero, or a value past the last filter, selects the first
        // filter.
        DWORD idx = o->nFilterIndex ? o->nFilterIndex : 1;
        if (idx > f->filters.size()) idx = 1;
        f->pattern = f->filters.empty() ? "*.*" : upper(f->filters[idx - 1].patterns);
        SendMessage(combo, CB_SETCURSEL, idx - 1, 0);
        std::string start = o->lpstrFile ? upper(o->lpstrFile) : std::string();
        // A wildcard start name replaces the filter's pattern; any other start name is shown as
        // the file name.
        if (has_wild(start)) f->pattern = start;
        fill_files(dlg, f);
        SetDlgItemText(dlg, IDC_FILE_NAME_EDIT, has_wild(start) || start.empty() ? f->pattern.c_str() : start.c_str());
        if (o->Flags & OFN_HIDEREADONLY) ShowWindow(GetDlgItem(dlg, IDC_READONLY_CHECK), SW_HIDE);
        CheckDlgButton(dlg, IDC_READONLY_CHECK, (o->Flags & OFN_READONLY) ? 1 : 0);
        if (!(o->Flags & OFN_SHOWHELP)) ShowWindow(GetDlgItem(dlg, IDC_HELP_BUTTON), SW_HIDE);
        if (o->lpstrTitle) SetWindowText(dlg, o->lpstrTitle);
        // At init the hook receives the OPENFILENAME pointer as lParam, and its reply becomes the
        // dialog's reply.
        if (hook) return BOOL(o->lpfnHook(dlg, msg, wp, reinterpret_cast<LPARAM>(o)));
        return TRUE;
    }
    // For every later message the hook goes first, and a nonzero reply consumes the message.
    if (hook && o->lpfnHook(dlg, msg, wp, lp)) return TRUE;
    if (msg != WM_COMMAND) return FALSE;
    int id = LOWORD(wp);
    int code = HIWORD(wp);
    switch (id) {
        case IDOK: ok(dlg, f); return TRUE;
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
        case IDC_HELP_BUTTON:
            if (o->hwndOwner) SendMessage(o->hwndOwner, f->help_msg, reinterpret_cast<WPARAM>(dlg), 0);
            return TRUE;
        case IDC_FILE_LIST:
            if (code == LBN_SELCHANGE) {
                HWND list = GetDlgItem(dlg, IDC_FILE_LIST);
                int i = int(SendMessage(list, LB_GETCARETINDEX, 0, 0));
                // A multiple-selection list reports the item under the caret; a single-selection
                // list reports its current selection.
                if (!(o->Flags & OFN_ALLOWMULTISELECT)) i = int(SendMessage(list, LB_GETCURSEL, 0, 0));
                if (i >= 0 && SendMessage(list, LB_GETTEXTLEN, WPARAM(i), 0) < 16) {
                    char name[16] = {};
                    SendMessage(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(name));
                    SetDlgItemText(dlg, IDC_FILE_NAME_EDIT, name);
                }
                // The hook gets the item index in the low word and 1 in the high word; with no
                // item, the index is -1, sent as 0xFFFF.
                if (hook) o->lpfnHook(dlg, f->selchange_msg, IDC_FILE_LIST, MAKELPARAM(WORD(i), 1));
            } else if (code == LBN_DBLCLK) {
                // As the OK button: the hook sees IDOK first.
                SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                            reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDOK)));
            }
            return TRUE;
        case IDC_DIR_LIST:
            if (code == LBN_DBLCLK) {
                char d[DOS_MAX_PATH + 1];
                if (DlgDirSelect(dlg, d, IDC_DIR_LIST)) {
                    std::string s = d;
                    // DlgDirSelect returns "DOS\" or "..\"; the trailing backslash is dropped
                    // before the change.
                    if (s.size() > 1 && s.back() == '\\') s.pop_back();
                    if (dos_chdir(s.c_str()) == 0) fill_files(dlg, f);
                }
            }
            return TRUE;
        case IDC_DRIVE_COMBO:
            if (code == CBN_SELCHANGE) {
                char d[DOS_MAX_PATH + 1];
                // Drive entries come back as two characters, such as "C:".
                if (DlgDirSelectComboBox(dlg, d, IDC_DRIVE_COMBO) && std::strlen(d) == 2) {
                    uint16_t was = 0;
                    dos_get_drive(&was);
                    // When the new drive cannot be set, the old one is restored; the lists are
                    // refilled in either case.
                    if (dos_set_drive(uint16_t(std::toupper(uint8_t(d[0])) - 'A')) != 0) dos_set_drive(was);
                    fill_files(dlg, f);
                }
            }
            return TRUE;
        case IDC_FILTER_COMBO:
            if (code == CBN_SELCHANGE) {
                int i = int(SendDlgItemMessage(dlg, IDC_FILTER_COMBO, CB_GETCURSEL, 0, 0));
                // The combo index counts from 0, while nFilterIndex is stored counting from 1.
                if (i >= 0 && size_t(i) < f->filters.size()) {
                    f->pattern = upper(f->filters[size_t(i)].patterns);
                    o->nFilterIndex = DWORD(i + 1);
                    fill_files(dlg, f);
                    SetDlgItemText(dlg, IDC_FILE_NAME_EDIT, f->pattern.c_str());
                }
            }
            return TRUE;
        default: return FALSE;
    }
}

// The built-in layout is in dialog units. Multiple selection only adds LBS_EXTENDEDSEL to the file
// list.
DialogTemplate file_template(bool save, bool multi) {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
    t.x = 36, t.y = 24, t.cx = 264, t.cy = 134;
    t.caption = save ? "Save As" : "Open";
    t.points = 8;
    t.face = "MS Sans Serif";
    auto it = [](int id, const char* cls, const char* text, DWORD style, int x, int y, int cx, int cy) {
        DialogItem i;
        i.id = id, i.cls = cls, i.text = text, i.style = style | WS_CHILD | WS_VISIBLE;
        i.x = x, i.y = y, i.cx = cx, i.cy = cy;
        return i;
    };
    t.items = {
        it(1090, "STATIC", "File &Name:", SS_LEFT, 6, 6, 76, 9),
        it(IDC_FILE_NAME_EDIT, "EDIT", "", ES_AUTOHSCROLL | ES_OEMCONVERT | WS_BORDER | WS_TABSTOP | WS_GROUP, 6, 16, 90, 12),
        it(IDC_FILE_LIST, "LISTBOX", "",
           LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | (multi ? LBS_EXTENDEDSEL : 0), 6, 32, 90, 68),
        it(1089, "STATIC", "List Files of &Type:", SS_LEFT, 6, 104, 90, 9),
        it(IDC_FILTER_COMBO, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 6, 114, 90, 36),
        it(1091, "STATIC", "&Directories:", SS_LEFT, 110, 6, 92, 9),
        it(IDC_DIR_TEXT, "STATIC", "", SS_LEFT | SS_NOPREFIX, 110, 18, 92, 9),
        it(IDC_DIR_LIST, "LISTBOX", "", LBS_SORT | LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 110, 32, 92, 68),
        it(1092, "STATIC", "Dri&ves:", SS_LEFT, 110, 104, 92, 9),
        it(IDC_DRIVE_COMBO, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 110, 114, 92, 68),
        it(IDOK, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 208, 6, 50, 14),
        it(IDCANCEL, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 208, 24, 50, 14),
        it(IDC_HELP_BUTTON, "BUTTON", "&Help", BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 208, 46, 50, 14),
        it(IDC_READONLY_CHECK, "BUTTON", "&Read Only", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 208, 68, 50, 12),
    };
    return t;
}

BOOL run(OPENFILENAME* o, bool save) {
    g_error = 0;
    if (!o || o->lStructSize != sizeof(OPENFILENAME)) {
        g_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    // The filters are parsed once; the "*.*" pattern is replaced during WM_INITDIALOG.
    FileDlg f{o, save, parse_file_filter(o->lpstrFilter), "*.*", RegisterWindowMessage("commdlg_LBSelChangedNotify"),
              RegisterWindowMessage("commdlg_help")};
    uint16_t drive = 0;
    dos_get_drive(&drive);
    // The drive and directory are kept so that OFN_NOCHANGEDIR can restore them afterwards.
    std::string before = current_dir();
    if (o->lpstrInitialDir && *o->lpstrInitialDir) {
        std::string s = upper(o->lpstrInitialDir);
        // A trailing separator makes the whole text count as the place, so "C:\DOCS" becomes
        // "C:\DOCS\".
        if (s.back() != '\\' && s.back() != ':') s += "\\";
        // A missing start folder leaves the current one.
        size_t cut = s.find_last_of("\\:");
        std::string dir = s.substr(0, cut + 1);
        if (dir.size() >= 2 && dir[1] == ':') dos_set_drive(uint16_t(std::toupper(uint8_t(dir[0])) - 'A'));
        std::string rest = dir.size() >= 2 && dir[1] == ':' ? dir.substr(2) : dir;
        if (rest.size() > 1 && rest.back() == '\\') rest.pop_back();
        if (!rest.empty()) dos_chdir(rest.c_str());
    }
    DialogTemplate t = file_template(save, (o->Flags & OFN_ALLOWMULTISELECT) != 0);
    if (o->Flags & OFN_ENABLETEMPLATEHANDLE) {
        // hInstance carries the address of an in-memory template.
        if (!o->hInstance || !parse_dialog_template(reinterpret_cast<const uint8_t*>(o->hInstance), 65535, &t)) {
            g_error = CDERR_INITIALIZATION;
            return FALSE;
        }
    } else if (o->Flags & OFN_ENABLETEMPLATE) {
        DialogTemplate custom;
        // lpTemplateName is passed to the loader as an integer, so it can hold an id or a pointer.
        if (!dialog_template_from_loader(o->hInstance, reinterpret_cast<uintptr_t>(o->lpTemplateName), &custom)) {
            g_error = CDERR_INITIALIZATION;
            return FALSE;
        }
        t = custom;
    }
    int r = DialogBoxTemplate(0, t, o->hwndOwner, file_proc, reinterpret_cast<LPARAM>(&f));
    if (o->Flags & OFN_NOCHANGEDIR) {
        dos_set_drive(drive);
        // before.substr(2) drops "C:" and leaves an absolute path such as "\DOS".
        dos_chdir(before.substr(2).c_str());
    }
    // Only -1 sets the generic error here; a code already set by answer is kept.
    if (r == -1 && !g_error) g_error = CDERR_INITIALIZATION;
    // Only IDOK succeeds; IDABORT from answer and IDCANCEL both give FALSE.
    return r == IDOK ? TRUE : FALSE;
}
}  // namespace

std::vector<FileFilter> parse_file_filter(const char* p) {
    std::vector<FileFilter> v;
    if (!p) return v;
    // Pairs of zero-ended texts; two zeros end the list. At most 64 KB read.
    size_t guard = 0;
    // The guard counts the bytes consumed and is checked only between pairs.
    while (*p && guard < 65536) {
        FileFilter f;
        f.description = p;
        p += f.description.size() + 1;
        guard += f.description.size() + 1;
        // A description with no patterns after it is kept with empty patterns and ends the list.
        if (!*p) {
            v.push_back(f);
            break;
        }
        f.patterns = p;
        p += f.patterns.size() + 1;
        guard += f.patterns.size() + 1;
        v.push_back(f);
    }
    return v;
}

// Matches a name against ';'-separated 8.3 patterns without regard to case. Names longer than the
// field widths are compared only on their first 8 and 3 characters.
bool file_pattern_match(const std::string& patterns, const std::string& name) {
    auto split83 = [](const std::string& s, std::string* base, std::string* ext) {
        size_t dot = s.rfind('.');
        *base = upper(dot == std::string::npos ? s : s.substr(0, dot));
        *ext = upper(dot == std::string::npos ? "" : s.substr(dot + 1));
    };
    // Both sides are padded with spaces to the field width: '*' accepts the rest of the field, and
    // '?' accepts any character, a pad included. "A?.C" matches "A.C".
    auto part = [](const std::string& pat, const std::string& s, size_t width) {
        for (size_t i = 0; i < width; ++i) {
            char pc = i < pat.size() ? pat[i] : ' ';
            char sc = i < s.size() ? s[i] : ' ';
            if (pc == '*') return true;
            if (pc == '?') continue;
            if (pc != sc) return false;
        }
        return true;
    };
    std::string nb, ne;
    split83(name, &nb, &ne);
    size_t at = 0;
    while (at <= patterns.size()) {
        size_t semi = patterns.find(';', at);
        std::string p = patterns.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
        if (!p.empty()) {
            std::string pb, pe;
            split83(p, &pb, &pe);
            if (p.find('.') == std::string::npos) pe = "";
            // A pattern with no dot needs an empty extension, so "*" matches "README" but not
            // "A.TXT".
            if (part(pb, nb, 8) && part(pe, ne, 3)) return true;
        }
        if (semi == std::string::npos) break;
        at = semi + 1;
    }
    return false;
}

BOOL GetOpenFileName(OPENFILENAME* o) { return run(o, false); }
BOOL GetSaveFileName(OPENFILENAME* o) { return run(o, true); }
DWORD CommDlgExtendedError() { return g_error; }
// Lets other code set the value that CommDlgExtendedError returns.
void set_commdlg_error(DWORD e) { g_error = e; }

}  // namespace qxplat
