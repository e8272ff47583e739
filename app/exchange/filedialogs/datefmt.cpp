// The Date Format and Time Format dialogs: each control changes a copy of
// the format, the controls are set again from it and the sample redrawn.
#include <cstring>

#include "exchange/filedialogs/common.h"
#include "exchange/filedialogs/filedialogs.h"
#include "ports/evaluation.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/datenames.h"
#include "qxplat/charset.h"

using namespace qxplat;
using namespace qx::exchange::fd;

namespace {

// The time ids reuse 130 to 132 because the Time Format template is a separate dialog.
enum : int {
    kDmy = 130,
    kMdy = 131,
    kYmd = 132,
    kMonthStyle = 133,
    kYearStyle = 134,
    kSep1 = 135,
    kSep2 = 136,
    kDayZero = 137,
    kMonthZero = 138,
    kSample = 139,
    kTimeSep = 140,
    kSeconds = 130,
    kMillis = 131,
    kAmPm = 132,
};
// The fixed day number whose year and month fill the combos and whose formatting is the date
// sample.
constexpr int32_t kSampleDay = 727251;
// Timer id for the once-a-second redraw of the time sample.
constexpr UINT kTimer = 6;

// The dialog edits this copy of the format; the caller's format changes only on OK. busy makes the
// procedure ignore the notifications that show_date and show_time cause while they set the
// controls.
struct DateRun {
    DATEFORMAT f;
    bool busy = false;  // the controls are being set
};

// Formats the day or time value as OEM text, using the evaluation's names and separators, then
// converts it to ANSI in place for the control.
void show_sample(HWND dlg, const DATEFORMAT& f, int32_t value) {
    char out[96] = {};
    FILEFORMATDATE(value, &f, qx::host::g_evaluation.date_names(), qx::host::g_evaluation.separators(), out);
    OemToAnsi(out, out);
    SetDlgItemText(dlg, kSample, out);
}

void set_sep(HWND dlg, int id, uint8_t c) {
    char t[2] = {char(c), 0};
    OemToAnsi(t, t);
    // The edit is written only when its text differs, so an edit the user just typed in is left
    // alone. A zero separator shows as empty.
    if (item_text(dlg, id, 1) != t) SetDlgItemText(dlg, id, t);
}

void show_date(HWND dlg, DateRun* r) {
    r->busy = true;
    const DATEFORMAT& f = r->f;
    // The order comes from the low three bits, which are the positions that set_positions writes.
    // A year at position 1 means Y-M-D, otherwise a month at position 1 means M-D-Y, otherwise
    // D-M-Y.
    const int order = (f.year & 7) == 1 ? kYmd : (f.month & 7) == 1 ? kMdy : kDmy;
    CheckRadioButton(dlg, kDmy, kYmd, order);
    const int style = (f.month >> 4) & 7;
    send(dlg, kMonthStyle, CB_SETCURSEL, WPARAM(style >= 2 && style <= 4 ? style - 2 : 0));
    enable(dlg, kMonthZero, style <= 2);
    send(dlg, kYearStyle, CB_SETCURSEL, WPARAM(((f.year >> 5) & 7) == 2 ? 1 : 0));
    set_sep(dlg, kSep1, f.sep1);
    set_sep(dlg, kSep2, f.sep2);
    CheckDlgButton(dlg, kDayZero, (f.month & 0x08) ? 1 : 0);
    CheckDlgButton(dlg, kMonthZero, (f.month & 0x80) ? 1 : 0);
    show_sample(dlg, f, kSampleDay);
    r->busy = false;
}

void add_combo(HWND dlg, int id, const char* oem) {
    char ansi[64] = {};
    OemToAnsi(oem, ansi);
    send(dlg, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ansi));
}

void set_positions(DATEFORMAT& f, uint8_t month, uint8_t year) {
    // Replaces only the position bits and keeps the style and zero bits.
    f.month = uint8_t((f.month & ~7) | month);
    f.year = uint8_t((f.year & ~7) | year);
}

// A one-character separator edit: a new character is stored, an emptied
// edit stores none.
bool take_sep(HWND dlg, int id, uint8_t& sep, bool empty_clears) {
    std::string t = item_text(dlg, id, 1);
    if (t.empty()) {
        // An empty edit changes nothing when clearing is not allowed or no separator is set. A
        // false return makes the caller skip the redraw.
        if (!empty_clears || !sep) return false;
        sep = 0;
        return true;
    }
    AnsiToOem(t.data(), t.data());
    if (uint8_t(t[0]) == sep) return false;
    sep = uint8_t(t[0]);
    return true;
}

// WM_INITDIALOG receives the DateRun in lp and keeps it with help context 169 unless a caller's
// context is pending.
BOOL DATERREQ(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* r = reinterpret_cast<DateRun*>(lp);
        keep_record(dlg, r, take_help(169));
        int32_t day = kSampleDay;
        uint16_t parts[3] = {};
        // parts[0] is used as the year and parts[1] as the month. The month combo is filled in the
        // order that style 2 + selection expects.
        FILEDAYSTODATE(&day, parts);
        char name[16] = {};
        char number[8];
        std::snprintf(number, sizeof number, "%u", parts[1]);
        add_combo(dlg, kMonthStyle, number);
        GETDATESTRING(name, QXDATE_SHORTMONTH, parts[1]);
        add_combo(dlg, kMonthStyle, name);
        GETDATESTRING(name, QXDATE_MONTH, parts[1]);
        add_combo(dlg, kMonthStyle, name);
        // A two-digit year, e.g. a parts[0] of 2005 gives "05".
        std::snprintf(number, sizeof number, "%02u", unsigned(parts[0] - 1900) % 100);
        add_combo(dlg, kYearStyle, number);
        std::snprintf(number, sizeof number, "%u", parts[0]);
        add_combo(dlg, kYearStyle, number);
        // One character per separator edit, matching the one-character reads of take_sep and
        // set_sep.
        send(dlg, kSep1, EM_LIMITTEXT, 1);
        send(dlg, kSep2, EM_LIMITTEXT, 1);
        show_date(dlg, r);
        DLGPOSITION(dlg, HWNDFRAME, 0, 0, 0);
        return TRUE;
    }
    auto* r = record_of<DateRun>(dlg);
    // Messages that arrive before WM_INITDIALOG find no record and are left to the default
    // handling.
    if (!r) return FALSE;
    if (msg == WM_DESTROY) {
        drop_record(dlg);
        return FALSE;
    }
    if (msg != WM_COMMAND || r->busy) return FALSE;
    const int id = LOWORD(wp);
    const UINT code = HIWORD(wp);
    DATEFORMAT& f = r->f;
    switch (id) {
        case IDOK:
            EndDialog(dlg, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dlg, 0);
            return TRUE;
        case kDmy:
        case kMdy:
            if (id == kDmy)
                set_positions(f, 2, 3);
            else
                set_positions(f, 1, 3);
            // A D-M-Y or M-D-Y order without a first separator also gets both zero bits set.
            if (!f.sep1) f.month |= 0x88;
            break;
        case kYmd:
            set_positions(f, 2, 1);
            break;
        case kMonthStyle:
            if (code != CBN_SELCHANGE) return FALSE;
            // Keeps the position and zero bits (0x8F) and sets the style to 2 plus the selection,
            // e.g. selection 1 gives 0x30, style 3.
            f.month = uint8_t((f.month & 0x8F) | (0x20 + 0x10 * int(send(dlg, id, CB_GETCURSEL))));
            break;
        case kYearStyle:
            if (code != CBN_SELCHANGE) return FALSE;
            // Keeps the low five bits; selection 1 gives year style 2 (0x40), and anything else
            // gives style 1 (0x20).
            f.year = uint8_t((f.year & 0x1F) | (send(dlg, id, CB_GETCURSEL) == 1 ? 0x40 : 0x20));
            break;
        case kSep1:
        case kSep2:
            if (code != EN_CHANGE) return FALSE;
            if (!take_sep(dlg, id, id == kSep1 ? f.sep1 : f.sep2, true)) return TRUE;
            break;
        case kDayZero:
            f.month ^= 0x08;
            break;
        case kMonthZero:
            f.month ^= 0x80;
            break;
        default:
            return FALSE;
    }
    // Each accepted change resets every control and the sample from the copy.
    show_date(dlg, r);
    return TRUE;
}

void show_time(HWND dlg, DateRun* r) {
    r->busy = true;
    const DATEFORMAT& f = r->f;
    CheckDlgButton(dlg, kSeconds, (f.tflags & DF_SECONDS) ? 1 : 0);
    CheckDlgButton(dlg, kMillis, (f.tflags & DF_THOUSANDTHS) ? 1 : 0);
    CheckDlgButton(dlg, kAmPm, (f.tflags & DF_TWELVE_HOUR) ? 1 : 0);
    set_sep(dlg, kTimeSep, f.tsep);
    int32_t now = 0;
    // The time sample shows the current time, so it changes with every timer tick.
    FILEGETTIME(&now);
    show_sample(dlg, f, now);
    r->busy = false;
}

BOOL TIMERREQ(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* r = reinterpret_cast<DateRun*>(lp);
        keep_record(dlg, r, take_help(170));
        send(dlg, kTimeSep, EM_LIMITTEXT, 1);
        show_time(dlg, r);
        // Redraws the sample each second; the timer is killed when the dialog ends.
        SetTimer(dlg, kTimer, 1000, nullptr);
        DLGPOSITION(dlg, HWNDFRAME, 0, 0, 0);
        return TRUE;
    }
    auto* r = record_of<DateRun>(dlg);
    if (!r) return FALSE;
    switch (msg) {
        case WM_DESTROY:
            drop_record(dlg);
            return FALSE;
        case WM_TIMER:
            if (wp == kTimer) show_time(dlg, r);
            return TRUE;
        case WM_COMMAND:
            break;
        default:
            return FALSE;
    }
    if (r->busy) return FALSE;
    DATEFORMAT& f = r->f;
    switch (LOWORD(wp)) {
        case IDOK:
        case IDCANCEL:
            KillTimer(dlg, kTimer);
            EndDialog(dlg, LOWORD(wp) == IDOK ? 1 : 0);
            return TRUE;
        case kSeconds:
            f.tflags ^= DF_SECONDS;
            // Thousandths are never kept without seconds: clearing seconds clears thousandths, and
            // setting thousandths sets seconds.
            if (!(f.tflags & DF_SECONDS)) f.tflags &= uint8_t(~DF_THOUSANDTHS);
            break;
        case kMillis:
            f.tflags ^= DF_THOUSANDTHS;
            if (f.tflags & DF_THOUSANDTHS) f.tflags |= DF_SECONDS;
            break;
        case kAmPm:
            f.tflags ^= DF_TWELVE_HOUR;
            break;
        case kTimeSep:
            // The time separator is never cleared by emptying the edit, because empty_clears is
            // false.
            if (HIWORD(wp) != EN_CHANGE || !take_sep(dlg, kTimeSep, f.tsep, false)) return TRUE;
            break;
        default:
            return FALSE;
    }
    show_time(dlg, r);
    return TRUE;
}

// A null format returns 0 without a dialog. Only a dialog result of 1 copies the edited format
// back, so Cancel leaves the caller's format as it was.
uint16_t run_format(uint16_t template_id, DLGPROC procedure, DATEFORMAT* format) {
    if (!format) return 0;
    DateRun r{*format};
    const bool ok = qx::host::run_dialog_template(template_id, procedure, reinterpret_cast<intptr_t>(&r)) == 1;
    if (ok) *format = r.f;
    return ok ? 1 : 0;
}

}  // namespace

extern "C" {

// Template 16010 is the Date Format dialog and 16050 the Time Format dialog; both return 1 for OK
// and 0 otherwise.
uint16_t DATEFORMATDLG(DATEFORMAT* format) {
    return run_format(16010, DATERREQ, format);
}
uint16_t TIMEFORMATDLG(DATEFORMAT* format) {
    return run_format(16050, TIMERREQ, format);
}

}  // extern "C"
