// The Text Format and External Format dialogs: length, case conversion,
// Allow Returns and the number of responses of a text field, within the
// limits of the field format.
#include <cstdio>

#include "exchange/filedialogs/common.h"
#include "exchange/filedialogs/filedialogs.h"
#include "ports/windows.h"
#include "qx/appstate.h"

using namespace qxplat;
using namespace qx::exchange::fd;

namespace {

// Control identifiers. The case radio buttons run without a gap from kStandard to kLogical, which
// CheckRadioButton and the range test in the default branch rely on. The external dialog stops
// that range at kCapWords.
enum : int {
    kStandard = 230,
    kUpper = 231,
    kLower = 232,
    kCapField = 233,
    kCapWords = 234,
    kLogical = 235,
    kReturns = 236,
    kLength = 237,
    kPlus = 238,
    kMinus = 239,
    kCount = 240,
};
// Bound on a field's total size: the length, times the number of responses for an internal field,
// may not exceed it.
constexpr int kMaxLength = 4000;
constexpr int kMaxCount = 10;

// Dialog state, passed in through the WM_INITDIALOG lParam and read back by TEXTFORMATDLG after
// the dialog ends. Length and count are int so that out-of-range typed values can be seen and
// corrected before they are narrowed.
struct LenRun {
    uint16_t case_byte;
    int length;
    int count;
    bool external;
    // Set while show_values writes the edit boxes, so the notifications that writing raises are
    // dropped by the WM_COMMAND test instead of being read back as typed input.
    bool busy = false;
};

// The external format has no Logical button, so its radio group ends one button earlier.
int last_radio(const LenRun* r) {
    return r->external ? kCapWords : kLogical;
}

// The count box is written only for internal fields; the external dialog has no response count.
void show_values(HWND dlg, LenRun* r) {
    r->busy = true;
    SetDlgItemInt(dlg, kLength, UINT(r->length), FALSE);
    if (!r->external) SetDlgItemInt(dlg, kCount, UINT(r->count), FALSE);
    r->busy = false;
}

// Corrects the values to the limits; every correction beeps.
void correct(HWND dlg, LenRun* r) {
    auto fix = [](int& v, int to) {
        v = to;
        qx::host::alert_sound();
    };
    if (r->length < 1) fix(r->length, 1);
    if (r->length >= kMaxLength && r->length != kMaxLength) fix(r->length, kMaxLength);
    if (r->count < 1) fix(r->count, 1);
    if (r->count > kMaxCount) fix(r->count, kMaxCount);
    // The product is checked after the single bounds, so a count of 3 with a length of 2000 (6000)
    // gives a length of 4000 / 3 = 1333, with a beep.
    if (int32_t(r->count) * int32_t(r->length) > kMaxLength) fix(r->length, kMaxLength / r->count);
    show_values(dlg, r);
}

// A Logical field is fixed at one character and one response, with the other controls disabled.
// Otherwise Allow Returns can only be turned on while the count is below 2, and a checked Allow
// Returns disables the count.
void set_states(HWND dlg, LenRun* r) {
    if (r->external) return;
    if (checked(dlg, kLogical)) {
        for (int id : {kLength, kPlus, kMinus, kReturns, kCount}) enable(dlg, id, false);
        r->length = 1;
        r->count = 1;
        show_values(dlg, r);
        return;
    }
    for (int id : {kLength, kPlus, kMinus}) enable(dlg, id, true);
    const bool returns = checked(dlg, kReturns);
    if (!returns && r->count >= 2) CheckDlgButton(dlg, kReturns, 0);
    enable(dlg, kReturns, returns || r->count < 2);
    enable(dlg, kCount, !returns);
}

// Text that does not start with a number gives 0, which correct then raises to 1 with a beep.
int read_int(HWND dlg, int id) {
    BOOL ok = FALSE;
    const std::string t = item_text(dlg, id, 8);
    int v = 0;
    if (std::sscanf(t.c_str(), "%d", &v) != 1) v = 0;
    (void)ok;
    return v;
}

// Dialog procedure. The LenRun is attached to the dialog at WM_INITDIALOG and looked up again for
// every later message.
BOOL LENRREQ(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* r = reinterpret_cast<LenRun*>(lp);
        keep_record(dlg, r, take_help(r->external ? 105 : 104));
        send(dlg, kLength, EM_LIMITTEXT, 4);
        const HGDIOBJ fixed = GetStockObject(SYSTEM_FIXED_FONT);
        for (int id : {kPlus, kMinus}) {
            SendMessage(GetDlgItem(dlg, id), WM_SETFONT, reinterpret_cast<WPARAM>(fixed), FALSE);
            DLGSETREPEATB(GetDlgItem(dlg, id));
        }
        // The case bits are tested in a fixed order, so a value with both 2 and 1 set shows as
        // Upper. For internal fields bit 0x10 overrides them with Logical, and bit 0x20 checks
        // Allow Returns.
        const uint16_t c = r->case_byte;
        int radio = (c & 2)   ? kUpper
                    : (c & 1) ? kLower
                    : (c & 4) ? kCapField
                    : (c & 8) ? kCapWords
                              : kStandard;
        if (!r->external) {
            send(dlg, kCount, EM_LIMITTEXT, 3);
            if (c & 0x10) radio = kLogical;
            CheckDlgButton(dlg, kReturns, (c & 0x20) ? 1 : 0);
        }
        CheckRadioButton(dlg, kStandard, last_radio(r), radio);
        show_values(dlg, r);
        if (!r->external) {
            if (radio == kLogical) {
                for (int id : {kLength, kPlus, kMinus, kReturns, kCount}) enable(dlg, id, false);
            } else {
                const bool returns = checked(dlg, kReturns);
                enable(dlg, kCount, !returns);
                enable(dlg, kReturns, returns || r->count < 2);
            }
        }
        DLGPOSITION(dlg, HWNDFRAME, 0, 0, 0);
        return TRUE;
    }
    // Messages that arrive before WM_INITDIALOG has attached the record find none and are left to
    // the default handling.
    auto* r = record_of<LenRun>(dlg);
    if (!r) return FALSE;
    if (msg == WM_DESTROY) {
        drop_record(dlg);
        return FALSE;
    }
    if (msg != WM_COMMAND || r->busy) return FALSE;
    const int id = LOWORD(wp);
    const UINT code = HIWORD(wp);
    switch (id) {
        case IDOK: {
            // What was typed last counts, within the limits.
            r->length = read_int(dlg, kLength);
            if (!r->external) r->count = read_int(dlg, kCount);
            if (!r->external && checked(dlg, kLogical)) r->length = r->count = 1;
            correct(dlg, r);
            uint16_t c = checked(dlg, kUpper)      ? 2
                         : checked(dlg, kLower)    ? 1
                         : checked(dlg, kCapField) ? 4
                         : checked(dlg, kCapWords) ? 8
                                                   : 0;
            if (!r->external) {
                if (checked(dlg, kLogical)) c = 0x10;
                // Allow Returns is stored only for fields longer than 2 characters, even when it
                // was checked.
                if (checked(dlg, kReturns) && r->length > 2) c |= 0x20;
            }
            r->case_byte = c;
            // Auto-repeat is cleared on the plus and minus buttons before the dialog closes, on OK
            // and on Cancel alike.
            for (int b : {kPlus, kMinus}) DLGCLRREPEATB(GetDlgItem(dlg, b));
            EndDialog(dlg, 1);
            return TRUE;
        }
        case IDCANCEL:
            for (int b : {kPlus, kMinus}) DLGCLRREPEATB(GetDlgItem(dlg, b));
            EndDialog(dlg, 0);
            return TRUE;
        case kPlus:
        case kMinus:
            // The step starts from the text in the box, not from the stored length: with 4000
            // typed, plus gives 4001, which correct brings back to 4000 with a beep.
            r->length = read_int(dlg, kLength) + (id == kPlus ? 1 : -1);
            correct(dlg, r);
            return TRUE;
        case kLength:
            if (code != EN_KILLFOCUS) return FALSE;
            r->length = read_int(dlg, kLength);
            correct(dlg, r);
            return TRUE;
        case kCount:
            // While the user types, the count only updates whether Allow Returns may be turned on;
            // the limits are applied when the box loses focus.
            if (code == EN_CHANGE) {
                r->count = read_int(dlg, kCount);
                if (!checked(dlg, kLogical)) enable(dlg, kReturns, checked(dlg, kReturns) || r->count < 2);
                return TRUE;
            }
            if (code != EN_KILLFOCUS) return FALSE;
            r->count = read_int(dlg, kCount);
            correct(dlg, r);
            return TRUE;
        case kReturns:
            set_states(dlg, r);
            return TRUE;
        default:
            if (id >= kStandard && id <= last_radio(r)) {
                CheckRadioButton(dlg, kStandard, last_radio(r), id);
                set_states(dlg, r);
                return TRUE;
            }
            return FALSE;
    }
}

}  // namespace

// Returns 1 after OK, with the three values written back, or 0 with them unchanged. An external
// field always runs with a count of 1.
extern "C" uint16_t TEXTFORMATDLG(uint16_t* case_byte, uint16_t* length, uint16_t* count, uint16_t external) {
    LenRun r{*case_byte, *length, external ? 1 : *count, external != 0};
    const intptr_t answer =
        qx::host::run_dialog_template(external ? 16056 : 16013, LENRREQ, reinterpret_cast<intptr_t>(&r));
    if (answer != 1) return 0;
    // The count is bounded and the product taken in 32 bits, so that no
    // field grows past the limit.
    if (r.count < 1) r.count = 1;
    if (r.count > kMaxCount) r.count = kMaxCount;
    if (r.length < 1) r.length = 1;
    if (r.length > kMaxLength) r.length = kMaxLength;
    // The values are bounded again here, so the uint16_t results keep the limits whatever the
    // dialog left: a length of 0 with a count of 1 comes back as a length of 1.
    if (int32_t(r.count) * int32_t(r.length) > kMaxLength) r.length = kMaxLength / r.count;
    *case_byte = r.case_byte;
    *length = uint16_t(r.length);
    *count = uint16_t(r.count);
    return 1;
}
