// The "Directory" dialog and the directory listing written through the
// caller's output procedure.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "qx/datenames.h"
#include "qx/fileops.h"
#include "qx/msgbox.h"
#include "qx/reqdlg.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/util_dos.h"
#include "qx/util_list.h"
#include "qx/util_string.h"
#include "qxplat/dialogs.h"
#include "qxplat/dos.h"
#include "reqdlg_internal.h"
#include "winutil_internal.h"

using namespace qxplat;

namespace {

constexpr uint16_t kTemplate = 16055;
constexpr uint16_t kHelpId = 163;
enum : int { kIdDirs = 100, kIdDir = 101, kIdTypes = 102, kIdDetails = 103 };
constexpr size_t kTypesMax = 79;
enum : uint16_t {
    kMsgCantAccessDir = 12,
    kMsgNameTooLong = 14,
    kMsgNoMemory = 88,
    kStrListOf = 20352,
};
constexpr size_t kNameColumn = 19, kDetailName = 15, kSizeWidth = 10;
// In plain listings three padded names and a fourth unpadded one make up each line.
constexpr int kNamesPerLine = 4;

void list_dirs(HWND dlg) {
    char all[] = "*.*";
    // DDL_EXCLUSIVE with DDL_DIRECTORY and DDL_DRIVES lists only directories and drives, with no
    // files; the "[..]" entry is then added if it is missing.
    DlgDirList(dlg, all, kIdDirs, kIdDir, DDL_DRIVES | DDL_DIRECTORY | DDL_EXCLUSIVE);
    DLGADDPREVDIR(GetDlgItem(dlg, kIdDirs));
}

// A listing entry: the parts of the DOS directory entry.
struct Entry {
    uint8_t attribute;
    uint16_t time, date;
    uint32_t size;
    // Holds an 8.3 name plus its terminator; the terminator is forced after copying, so a full DTA
    // name stays terminated.
    char name[13];
};

Entry* entry_of(LISTNODE* n) {
    return static_cast<Entry*>(list_node_data(n));
}

// Reads a little-endian 16-bit value from DTA bytes, so 0x34, 0x12 gives 0x1234.
uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

// The national month and day names over the engine's.
DATENAMES national_names() {
    // Starts from the engine's names and replaces only those for which GETDATESTRING returns a
    // nonzero length; buf fits the longest national name of 11 characters plus its terminator.
    DATENAMES names = qx::fe::default_date_names();
    char buf[16];
    for (uint16_t m = 1; m <= 12; ++m) {
        if (GETDATESTRING(buf, QXDATE_MONTH, m)) qx::uwin::copy_text(names.month[m - 1], sizeof names.month[0], buf);
        if (GETDATESTRING(buf, QXDATE_SHORTMONTH, m))
            qx::uwin::copy_text(names.short_month[m - 1], sizeof names.short_month[0], buf);
    }
    for (uint16_t d = 1; d <= 7; ++d)
        if (GETDATESTRING(buf, QXDATE_DAY, d)) qx::uwin::copy_text(names.weekday[d - 1], sizeof names.weekday[0], buf);
    return names;
}

std::string formatted(int32_t value, const DATEFORMAT& fmt, const DATENAMES& names) {
    // value comes from FILEDATETODAYS or FILETIMETOMS, and it must match whether fmt carries
    // DF_TIME.
    char out[64] = {};
    FILEFORMATDATE(value, &fmt, &names, &qx::fe::default_seps(), out);
    return out;
}

std::string padded(std::string s, size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

// The listing's writer: texts and column marks through the caller's output.
struct Writer {
    // output gets each text with QXDIR_TEXT, column marks as empty texts with their code, and
    // QXDIR_GOON queries whose nonzero answer stops the listing; data is passed back unchanged on
    // every call.
    DIROUTPUTPROC output;
    uintptr_t data;
    void text(const std::string& s) const { output(s.c_str(), QXDIR_TEXT, data); }
    void mark(uint16_t code) const { output("", code, data); }
    uint16_t go_on() const { return output("", QXDIR_GOON, data); }
};

}  // namespace

QX_EXPORT BOOL DIRDIALOGPROC(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    // The request pointer arrives only with WM_INITDIALOG. It is stored on the window so later
    // messages can find it, and FALSE is returned because focus has already been set on the
    // pattern edit.
    if (msg == WM_INITDIALOG) {
        auto* r = reinterpret_cast<AUTODLGREQUEST*>(lp);
        if (!r) return FALSE;
        qx::uwin::set_address(dlg, qx::uwin::kRequestLo, qx::uwin::kRequestHi, r);
        qx::uwin::set_help_id(dlg, kHelpId);
        list_dirs(dlg);
        // result carries the details choice in both directions: in from the caller, and back out
        // on OK.
        CheckDlgButton(dlg, kIdDetails, r->result ? 1 : 0);
        SendDlgItemMessage(dlg, kIdTypes, EM_LIMITTEXT, kTypesMax, 0);
        DLGSETOEM(dlg, kIdTypes, qx::text_arg(r->text));
        DLGPOSITION(dlg, r->owner, 0, 0, 0);
        SetFocus(GetDlgItem(dlg, kIdTypes));
        return FALSE;
    }
    // Messages that arrive before WM_INITDIALOG or after WM_DESTROY find no request and are left
    // to default handling.
    auto* r = static_cast<AUTODLGREQUEST*>(qx::uwin::get_address(dlg, qx::uwin::kRequestLo, qx::uwin::kRequestHi));
    if (!r) return FALSE;
    switch (msg) {
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case IDOK: {
                    const std::string types = qx::uwin::item_text_oem(dlg, kIdTypes, kTypesMax);
                    // r->text points at a buffer of kTypesMax + 1 bytes, which matches the limit
                    // given to the edit at init.
                    qx::uwin::copy_text(r->text, kTypesMax + 1, types);
                    r->result = uint16_t(IsDlgButtonChecked(dlg, kIdDetails) ? 1 : 0);
                    EndDialog(dlg, 1);
                    return TRUE;
                }
                case IDCANCEL:
                    EndDialog(dlg, 0);
                    return TRUE;
                case kIdDetails:
                    // The checkbox is mirrored into result at once; DIRDIALOG uses result only
                    // after OK.
                    r->result = uint16_t(IsDlgButtonChecked(dlg, kIdDetails) ? 1 : 0);
                    return TRUE;
                case kIdDirs:
                    if (HIWORD(wp) == LBN_DBLCLK) {
                        char sel[DOS_MAX_PATH + 1] = {};
                        // DlgDirSelect returns nonzero for a drive or directory selection and
                        // leaves its bare name in sel, ready to enter.
                        if (DlgDirSelect(dlg, sel, kIdDirs)) {
                            // Entering changes the process's current directory; DIRDIALOG puts the
                            // old one back before it returns.
                            if (qx::uwin::enter_dir(sel))
                                list_dirs(dlg);
                            else
                                QXERROR(dlg, nullptr, kMsgCantAccessDir);
                        }
                    }
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_DESTROY:
            // Both properties are removed so nothing is left pointing at the caller's stack
            // request after the dialog is gone.
            qx::uwin::remove_address(dlg, qx::uwin::kRequestLo, qx::uwin::kRequestHi);
            RemoveProp(dlg, QX_PROP_DIALOG);
            return FALSE;
        default:
            return FALSE;
    }
}

QX_EXPORT int16_t DIRDIALOG(HWND owner, char* path, int16_t* details) {
    // Remembered because double-clicks in the dialog change the current directory.
    const std::string before = qx::uwin::current_dir();
    char types[kTypesMax + 1] = "*.*";
    AUTODLGREQUEST r{};
    r.owner = owner;
    r.text = types;
    r.result = uint16_t(details && *details ? 1 : 0);
    POPUPLIST others{};
    // The owner's other popups are disabled while the modal dialog runs and re-enabled right
    // after, whatever the dialog's result.
    ENABLEWINDOWPOPUPS(owner, &others, 0);
    const int16_t result = QXDIALOGBOXPARAM(kTemplate, owner, DIRDIALOGPROC, reinterpret_cast<LPARAM>(&r));
    ENABLEWINDOWPOPUPS(owner, &others, 1);
    int16_t answer = 0;
    if (result == 1) {
        // The pattern is taken in the directory the dialog ended in.
        char full[qx::dos::kPathMax + kTypesMax + 2] = {};
        std::memcpy(full, types, sizeof types);
        // full has room for a path plus the pattern. This step must come before the old directory
        // is restored; a nonzero result reports the name as too long and leaves path and details
        // untouched.
        if (PATHMAKEFULL(full, 1) == 0) {
            STRUPPER(full);
            if (path) qx::uwin::copy_text(path, qx::dos::kPathMax + 1, full);
            if (details) *details = int16_t(r.result);
            answer = 1;
        } else {
            QXERROR(owner, nullptr, kMsgNameTooLong);
        }
    }
    qx::uwin::enter_dir(before);
    return answer;
}

QX_EXPORT uint16_t DIRECTORYLIST(DIROUTPUTPROC output, const char* path, const DATEFORMAT* format,
                                 int16_t details, SUBHEAP heap, uintptr_t data) {
    // A null output makes the call a no-op that returns 0; any other failure returns a message
    // number and writes nothing.
    if (!output) return 0;
    char full[qx::dos::kPathMax + 16] = {};
    if (!path || std::strlen(path) > qx::dos::kPathMax) return kMsgNameTooLong;
    std::strcpy(full, path);
    char dir[qx::dos::kPathMax + 16] = {}, name[qx::dos::kNameMax + 1] = {};
    // dir receives the directory part and name the pattern part; name later decides what the
    // heading shows.
    if (PATHMAKEFULL(full, 1) || PATHSPLIT(full, dir, name, nullptr, nullptr)) return kMsgNameTooLong;

    LISTHEAD list;
    // Each node carries an Entry right after its LISTNODE header, and entry_of reads it back from
    // there.
    if (LISTINIT(&list, uint16_t(sizeof(LISTNODE) + sizeof(Entry)), 0, heap)) return kMsgNoMemory;
    uint8_t dta[QXDTA_LENGTH] = {};
    uint16_t e = DOSFINDFIRST(dta, full, 0);
    // Finding no match is not an error; the listing then shows only the heading.
    if (e && e != DOSERR_NO_MORE_FILES) return kMsgCantAccessDir;
    for (; !e; e = DOSFINDNEXT(dta)) {
        Entry entry{};
        entry.attribute = dta[QXDTA_ATTRIBUTE];
        entry.time = le16(dta + QXDTA_TIME);
        entry.date = le16(dta + QXDTA_DATE);
        // The 32-bit size is stored as two little-endian halves, low half first.
        entry.size = uint32_t(le16(dta + QXDTA_SIZE)) | (uint32_t(le16(dta + QXDTA_SIZE + 2)) << 16);
        std::memcpy(entry.name, dta + QXDTA_NAME, sizeof entry.name);
        entry.name[sizeof entry.name - 1] = 0;
        // The "." entry is left out, while ".." is kept.
        if (std::strcmp(entry.name, ".") == 0) continue;
        LISTNODE* before = list.first;
        while (before && STRCOMPAREI(entry_of(before)->name, entry.name) <= 0) before = before->next;
        LISTNODE* node = nullptr;
        if (LISTADDNODE(&list, nullptr, before ? before->prev : list.last, &node) || !node) {
            LISTFREE(&list);
            return kMsgNoMemory;
        }
        *entry_of(node) = entry;
    }
    // The loop also ends on errors; only DOSERR_NO_MORE_FILES means the search finished.
    if (e != DOSERR_NO_MORE_FILES) {
        LISTFREE(&list);
        return kMsgCantAccessDir;
    }

    DATEFORMAT date_fmt{};
    // Without a caller format the WIN.INI defaults are used; the time format is the same format
    // with DF_TIME added.
    if (format)
        date_fmt = *format;
    else
        GETDEFDATEFORMAT(&date_fmt);
    DATEFORMAT time_fmt = date_fmt;
    time_fmt.tflags |= DF_TIME;
    const DATENAMES names = national_names();
    const Writer out{output, data};
    // The heading shows only the directory for "*.*" and the full pattern path otherwise. A
    // trailing backslash is dropped, except on a root such as "C:\", whose length is 3.
    std::string where = std::string(name) == "*.*" ? std::string(dir) : std::string(full);
    if (where.size() > 3 && where.back() == '\\') where.pop_back();
    // Today from the system clock.
    DOSDATETIME stamp{};
    DOSGETDATETIME(&stamp);
    // The clock's year is an offset from 1980, as in DOS dates; hundredths are multiplied by ten
    // for the fourth time part.
    const uint16_t date_parts[3] = {uint16_t(stamp.year + 1980), stamp.month, stamp.day};
    const uint16_t time_parts[4] = {stamp.hour, stamp.minute, stamp.second, uint16_t(stamp.hundredths * 10)};
    int32_t today = 0, now = 0;
    FILEDATETODAYS(&today, date_parts);
    FILETIMETOMS(&now, time_parts);
    out.text(qx::load_oem_string(kStrListOf) + where + "     " + formatted(today, date_fmt, names) + "  " +
             formatted(now, time_fmt, names) + "\r\n\r\n");

    uint16_t result = 0;
    int column = 0;
    // go_on is asked before each entry. A nonzero answer ends the listing and becomes the return
    // value, and the closing blank line is then skipped.
    for (LISTNODE* n = list.first; n && !result; n = n->next) {
        if ((result = out.go_on()) != 0) break;
        const Entry& en = *entry_of(n);
        if (!details) {
            // column counts 1, 2, 3, writing a padded name and a field mark each time; at 4 the
            // name is written unpadded, the line ends, and column returns to 0.
            if (++column < kNamesPerLine) {
                out.text(padded(en.name, kNameColumn));
                out.mark(QXDIR_FIELD);
            } else {
                out.text(en.name);
                out.text("\r\n");
                column = 0;
            }
            continue;
        }
        out.text(padded(en.name, kDetailName));
        out.mark(QXDIR_FIELD);
        out.mark(QXDIR_LASTFIELD);
        char size[16];
        // The size is right-aligned in 10 columns and followed by two blanks, so 1234 prints as
        // six blanks, 1234 and two blanks.
        std::snprintf(size, sizeof size, "%*lu  ", int(kSizeWidth), static_cast<unsigned long>(en.size));
        out.text(size);
        out.mark(QXDIR_FIELD);
        // DOS date bits hold the year from 1980 in bits 9-15, the month in 5-8 and the day in 0-4;
        // 0x2A2F gives year offset 21, month 1, day 15.
        const uint16_t parts[3] = {uint16_t(en.date / 512 + 1980), uint16_t((en.date >> 5) & 0x0F),
                                   uint16_t(en.date & 0x1F)};
        int32_t days = 0;
        FILEDATETODAYS(&days, parts);
        out.text(formatted(days, date_fmt, names) + "  ");
        out.mark(QXDIR_FIELD);
        // DOS time bits hold the hour in 11-15, the minute in 5-10 and halved seconds in 0-4;
        // 0x6A2F gives 13, 17 and 30.
        const uint16_t clock[4] = {uint16_t(en.time / 2048), uint16_t((en.time >> 5) & 0x3F),
                                   uint16_t((en.time & 0x1F) * 2), 0};
        int32_t ms = 0;
        FILETIMETOMS(&ms, clock);
        out.text(formatted(ms, time_fmt, names));
        out.mark(QXDIR_LASTFIELD);
        out.text("\r\n");
    }
    if (!result) out.text("\r\n");
    LISTFREE(&list);
    return result;
}
