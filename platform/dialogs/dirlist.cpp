// Directory lists of the DOS namespace in list and combo boxes.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "../controls/ctl.h"
#include "qxplat/dialogs.h"
#include "qxplat/dos.h"

namespace qxplat {

namespace ctl {
// Adds the entries of a pattern to a list (or combo) box: files by name,
// directories "[name]", drives "[-x-]", all in lower case.
int dir_fill(HWND list, UINT add_msg, const char* pattern, UINT attrs) {
    // A null or empty pattern falls back to "*.*", which lists every file.
    std::string pat = pattern && *pattern ? pattern : "*.*";
    int added = 0;
    auto add = [&](const std::string& s) {
        // Only strings the box accepts are counted; a negative reply (an error, or no room) adds
        // nothing to the total.
        if (SendMessage(list, add_msg, 0, reinterpret_cast<LPARAM>(s.c_str())) >= 0) ++added;
    };
    auto lower = [](std::string s) {
        // The character goes through uint8_t so that high characters never reach tolower as
        // negative values.
        for (char& c : s) c = char(std::tolower(uint8_t(c)));
        return s;
    };
    // Only the hidden and system bits go to the search, so this pass finds plain files plus those
    // two kinds; directories come from the second pass.
    uint16_t search_attrs = uint16_t(attrs & (DDL_HIDDEN | DDL_SYSTEM));
    // Files are skipped only when DDL_EXCLUSIVE is set and no other bits are set beyond directory,
    // drives and post-messages. For example, DDL_DIRECTORY | DDL_EXCLUSIVE lists no files, while
    // DDL_READONLY | DDL_EXCLUSIVE still does.
    if (!(attrs & DDL_EXCLUSIVE) || (attrs & ~(DDL_EXCLUSIVE | DDL_DIRECTORY | DDL_DRIVES | DDL_POSTMSGS))) {
        DosFindData fd{};
        if (dos_find_first(pat.c_str(), search_attrs, &fd) == 0) {
            do {
                if (fd.attrib & DOS_ATTR_DIRECTORY) continue;
                // Read-only together with exclusive narrows the list to read-only files.
                if ((attrs & DDL_READONLY) && (attrs & DDL_EXCLUSIVE) && !(fd.attrib & DOS_ATTR_READONLY)) continue;
                add(lower(fd.name));
            } while (dos_find_next(&fd) == 0);
            dos_find_close(&fd);
        }
    }
    if (attrs & DDL_DIRECTORY) {
        DosFindData fd{};
        // Directories are searched with "*.*" rather than the caller's pattern, so every
        // subdirectory shows whatever file pattern is in force.
        if (dos_find_first("*.*", uint16_t(DOS_ATTR_DIRECTORY | search_attrs), &fd) == 0) {
            do {
                // "." is dropped, but ".." stays as "[..]" so the user can climb one level.
                if (!(fd.attrib & DOS_ATTR_DIRECTORY) || std::strcmp(fd.name, ".") == 0) continue;
                add("[" + lower(fd.name) + "]");
            } while (dos_find_next(&fd) == 0);
            dos_find_close(&fd);
        }
    }
    if (attrs & DDL_DRIVES) {
        for (int d = 0; d < 26; ++d)
            if (!dos_drive_root(d).empty()) add(std::string("[-") + char('a' + d) + "-]");
    }
    return added;
}
}  // namespace ctl

namespace {
// Splits "C:\DIR\*.TXT" into a place to change to and the pattern; changes
// the drive and directory. False when the place does not exist.
bool enter_path(char* path, std::string* pattern) {
    std::string p = path ? path : "";
    // The cut falls after the last backslash or colon. "C:\DIR\*.TXT" gives the place "C:\DIR\"
    // and the pattern "*.TXT"; "A:" gives the place "A:" and an empty pattern.
    size_t cut = p.find_last_of("\\:");
    std::string dir = cut == std::string::npos ? "" : p.substr(0, cut + 1);
    std::string pat = cut == std::string::npos ? p : p.substr(cut + 1);
    // A bare directory name without a pattern is a directory to enter.
    if (!pat.empty() && pat.find_first_of("*?") == std::string::npos) {
        std::string probe = dir + pat;
        uint16_t a = 0;
        // When dir + pat names an existing directory, the whole text becomes the place and the
        // default pattern applies.
        if (dos_get_attributes(probe.c_str(), &a) == 0 && (a & DOS_ATTR_DIRECTORY)) {
            dir = probe + "\\";
            pat.clear();
        }
    }
    if (pat.empty()) pat = "*.*";
    if (dir.size() >= 2 && dir[1] == ':') {
        int d = std::toupper(uint8_t(dir[0])) - 'A';
        // The drive letter must fall within A to Z and have a root; it is stripped once the drive
        // is set.
        if (d < 0 || d > 25 || dos_drive_root(d).empty()) return false;
        if (dos_set_drive(uint16_t(d)) != 0) return false;
        dir = dir.substr(2);
    }
    if (!dir.empty()) {
        // A trailing backslash is removed, except from a lone "\" that names the root.
        if (dir.size() > 1 && dir.back() == '\\') dir.pop_back();
        // When this change fails, the drive set above stays changed.
        if (dos_chdir(dir.c_str()) != 0) return false;
    }
    *pattern = pat;
    // The caller's buffer is rewritten to hold only the pattern.
    if (path) std::strcpy(path, pat.c_str());
    return true;
}

void show_dir(HWND dlg, int static_id) {
    // A zero id means the dialog has no label to update.
    if (!static_id) return;
    uint16_t drive = 0;
    dos_get_drive(&drive);
    char cur[DOS_MAX_PATH + 1] = {};
    // dos_get_drive counts from 0 while dos_get_cur_dir takes 1 for A, hence the + 1. For drive 2
    // with "DOS", the label reads "C:\DOS".
    dos_get_cur_dir(uint16_t(drive + 1), cur, sizeof cur);
    std::string s = std::string(1, char('A' + drive)) + ":\\" + cur;
    for (char& c : s) c = char(std::toupper(uint8_t(c)));
    SetDlgItemText(dlg, static_id, s.c_str());
}

int dir_list(HWND dlg, char* path, int id, int static_id, UINT attrs, bool combo) {
    std::string pat;
    if (!enter_path(path, &pat)) return FALSE;
    // An id of 0 only changes the place and updates the label; no box is touched.
    if (id) {
        HWND c = GetDlgItem(dlg, id);
        if (!c) return FALSE;
        SendMessage(c, combo ? CB_RESETCONTENT : LB_RESETCONTENT, 0, 0);
        ctl::dir_fill(c, combo ? CB_ADDSTRING : LB_ADDSTRING, pat.c_str(), attrs);
    }
    show_dir(dlg, static_id);
    return TRUE;
}

BOOL dir_select(HWND dlg, char* out, int id, bool combo) {
    HWND c = GetDlgItem(dlg, id);
    if (!c || !out) return FALSE;
    // With no selection, out is emptied and FALSE is returned.
    int i = int(SendMessage(c, combo ? CB_GETCURSEL : LB_GETCURSEL, 0, 0));
    if (i < 0) {
        out[0] = 0;
        return FALSE;
    }
    int n = int(SendMessage(c, combo ? CB_GETLBTEXTLEN : LB_GETTEXTLEN, WPARAM(i), 0));
    // One extra byte leaves room for the terminator that the control writes.
    std::string s(size_t(std::max(n, 0)) + 1, '\0');
    SendMessage(c, combo ? CB_GETLBTEXT : LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(s.data()));
    s.resize(size_t(std::max(n, 0)));
    BOOL dir = FALSE;
    // A drive entry such as "[-c-]" becomes "C:".
    if (s.size() == 5 && s[0] == '[' && s[1] == '-' && s[3] == '-' && s[4] == ']') {
        s = std::string(1, char(std::toupper(uint8_t(s[2])))) + ":";
        dir = TRUE;
    } else if (s.size() >= 2 && s.front() == '[' && s.back() == ']') {
        // A directory entry such as "[dos]" becomes "DOS\"; "[..]" becomes "..\".
        s = s.substr(1, s.size() - 2) + "\\";
        dir = TRUE;
    }
    for (char& ch : s) ch = char(std::toupper(uint8_t(ch)));
    // The DOS names are short; the caller's buffer holds a path.
    s.resize(std::min(s.size(), DOS_MAX_PATH - 1));
    std::strcpy(out, s.c_str());
    // TRUE means a directory or drive was chosen; FALSE means a plain file name.
    return dir;
}
}  // namespace

int DlgDirList(HWND dlg, char* path, int id, int static_id, UINT attrs) {
    return dir_list(dlg, path, id, static_id, attrs, false);
}
int DlgDirListComboBox(HWND dlg, char* path, int id, int static_id, UINT attrs) {
    return dir_list(dlg, path, id, static_id, attrs, true);
}
BOOL DlgDirSelect(HWND dlg, char* out, int id) { return dir_select(dlg, out, id, false); }
BOOL DlgDirSelectComboBox(HWND dlg, char* out, int id) { return dir_select(dlg, out, id, true); }

}  // namespace qxplat
