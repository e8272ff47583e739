// Helpers of the request, file, directory and number format dialogs:
// address properties, the current directory and its display form, names
// resolved against it, item texts and text widths in dialog units.
#include <cstring>

#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "qxplat/dos.h"
#include "reqdlg_internal.h"

using namespace qxplat;

namespace qx::uwin {

// Splits a pointer over two window properties so that each value fits in 32 bits: the low half
// goes under lo and the high half under hi. For example, 0x0000001234567890 is stored as lo
// 0x34567890 and hi 0x12. get_address and remove_address must be given the same two names.
void set_address(HWND window, const char* lo, const char* hi, const void* address) {
    const uint64_t v = reinterpret_cast<uintptr_t>(address);
    SetProp(window, lo, reinterpret_cast<HANDLE>(uintptr_t(v & 0xFFFFFFFFu)));
    SetProp(window, hi, reinterpret_cast<HANDLE>(uintptr_t(v >> 32)));
}

// Joins the two halves that set_address stored. A property that was never set reads as 0, so with
// neither one present the result is null.
void* get_address(HWND window, const char* lo, const char* hi) {
    const uint64_t v = (uint64_t(reinterpret_cast<uintptr_t>(GetProp(window, hi))) << 32) |
                       (uint64_t(reinterpret_cast<uintptr_t>(GetProp(window, lo))) & 0xFFFFFFFFu);
    return reinterpret_cast<void*>(uintptr_t(v));
}

void remove_address(HWND window, const char* lo, const char* hi) {
    RemoveProp(window, lo);
    RemoveProp(window, hi);
}

void set_help_id(HWND dialog, uint16_t help_id) {
    SetProp(dialog, QX_PROP_DIALOG, reinterpret_cast<HANDLE>(uintptr_t(help_id)));
}

std::string current_dir() {
    char buf[qx::dos::kPathMax + 8] = {};
    // On failure this returns an empty string, never a partly filled buffer.
    if (PATHCURDIR(buf) != 0) return {};
    return buf;
}

std::string short_dir(const std::string& dir, size_t max) {
    // Shortens a path by keeping its drive part, adding "...", and then keeping the tail from the
    // first backslash that leaves room. For example, "C:\ALPHA\BETA\GAMMA" (19 characters) with
    // max 12 gives head "C:..." (5 characters) and a start of 19-7=12. The next backslash is at
    // 13, so the result is "C:...\GAMMA". When no backslash follows the start, the tail begins at
    // the last backslash.
    if (dir.size() <= max || dir.size() < 3) return dir;
    const std::string head = dir.substr(0, 2) + "...";
    size_t at = dir.size() - (max > head.size() ? max - head.size() : 0);
    at = dir.find('\\', at);
    if (at == std::string::npos) at = dir.find_last_of('\\');
    return head + dir.substr(at);
}

bool enter_dir(const std::string& dir) {
    uint16_t drive = 0;
    // The drive is read before the change so that a failed change can restore it, leaving the
    // current drive as it was.
    DOSGETDRIVE(&drive);
    if (PATHCHANGEDIR(dir.c_str()) == 0) return true;
    DOSSETDRIVE(drive);
    return false;
}

void split_path(const std::string& text, std::string* dir, std::string* name) {
    // The cut is after the last backslash or colon, and dir keeps that separator.
    // "C:\DOS\EDIT.COM" gives "C:\DOS\" and "EDIT.COM", and "A:X" gives "A:" and "X". A text with
    // no separator gives an empty dir.
    const size_t cut = text.find_last_of("\\:");
    *dir = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
    *name = cut == std::string::npos ? text : text.substr(cut + 1);
}

std::string resolve_name(const std::string& text) {
    std::string s = text;
    STRUPPER(s.data());
    // A name that is already upper-cased and begins "X:\" is returned as it is.
    if (s.size() >= 3 && s[1] == ':' && s[2] == '\\') return s;
    uint16_t drive = 0;
    DOSGETDRIVE(&drive);
    std::string rest = s;
    if (s.size() >= 2 && s[1] == ':') {
        // An explicit drive letter replaces the current drive, which is counted from 0 for A, as
        // the 'A' + drive below shows.
        drive = uint16_t(s[0] - 'A');
        rest = s.substr(2);
    }
    std::string base = std::string(1, char('A' + drive)) + ":\\";
    // A rest that begins with a backslash is rooted, so "B:\X" or "\X" ignores the drive's current
    // directory.
    if (!rest.empty() && rest[0] == '\\') return base + rest.substr(1);
    char cur[qx::dos::kPathMax + 8] = {};
    // DOSGETCURDIR takes the drive counted from 1. An empty answer, as for the root, adds nothing.
    // For example, "b:sub\x" with B's directory "WORK" becomes "B:\WORK\SUB\X".
    if (drive < 26 && DOSGETCURDIR(uint16_t(drive + 1), cur) == 0 && cur[0]) base += std::string(cur) + "\\";
    return base + rest;
}

bool has_wildcards(const std::string& text) {
    return text.find_first_of("*?") != std::string::npos;
}

bool is_directory(const std::string& path) {
    uint16_t attrs = 0;
    // An empty path is reported as not a directory without querying its attributes.
    return !path.empty() && dos_get_attributes(path.c_str(), &attrs) == 0 && (attrs & DOS_ATTR_DIRECTORY);
}

std::string item_text_oem(HWND dialog, int item, size_t max) {
    // The extra byte holds the terminator. The string is then cut to the count DLGGETOEM returns,
    // and a zero or negative count gives "".
    std::string s(max + 1, '\0');
    const int n = DLGGETOEM(dialog, item, s.data(), int(max + 1));
    s.resize(n > 0 ? size_t(n) : 0);
    return s;
}

int text_units(HWND dialog, HFONT font, const std::string& ansi) {
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, font);
    const SIZE ext = GetTextExtent(dc, ansi.c_str(), int(ansi.size()));
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    RECT hundred{0, 0, 100, 0};
    MapDialogRect(dialog, &hundred);
    // Maps 100 horizontal dialog units to pixels, then converts the text's pixel width back into
    // dialog units, adding 1 so the result is rounded up. For example, 150 px with 100 units = 150
    // px gives 150*100/150+1 = 101. If the mapping yields 0, the pixel width is returned.
    return hundred.right > 0 ? ext.cx * 100 / hundred.right + 1 : ext.cx;
}

}  // namespace qx::uwin
