// The "Number Format" dialog: each control changes the working format, and
// the controls and the sample are drawn again from it.
#include "qx/numfmtdlg.h"

#include <cstring>
#include <map>
#include <string>

#include "qx/dlgctl.h"
#include "qx/msgbox.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "qxplat/gdi.h"
#include "reqdlg_internal.h"

using namespace qxplat;

namespace {

// Dialog template and control ids. Each group runs over consecutive ids, and an id's offset from
// the group's first id indexes the tables below. For example, fill button 152 selects kFills[2],
// which is '*' leading and '0' trailing.
constexpr uint16_t kTemplate = 16011;
enum : int {
    kIdSample = 101,
    kIdFill = 150,      // 150-153
    kIdSign = 154,      // 154-156
    kIdSymbol = 157,    // 157-160
    kIdOption = 161,    // 161-164
    kIdIntMore = 165,
    kIdIntLess = 166,
    kIdDecMore = 167,
    kIdDecLess = 168,
};
enum : uint16_t { kStrInteger = 20670, kStrLong = 20671, kStrDecimal = 20672 };
// The check comes before the increment. At 13 digits one more is still added, making 14; at 14 the
// bell rings.
constexpr int kDigitLimit = 13;  // no digit is added once the digits exceed it
constexpr int kDigitButtons[] = {kIdIntMore, kIdIntLess, kIdDecMore, kIdDecLess};

// Fills of leading and trailing positions, signs, symbols and options, in
// the order of their controls.
constexpr uint8_t kFills[4][2] = {{' ', ' '}, {' ', '0'}, {'*', '0'}, {'0', '0'}};
// The third sign choice stores 0. show maps every sign other than ' ' and '+' to the third button.
constexpr uint8_t kSigns[3] = {' ', '+', 0};
// The mask clears the currency and percent bits before a symbol choice sets its own, so the four
// choices exclude each other.
constexpr uint8_t kSymbolMask = 0x1C;
constexpr uint8_t kSymbols[4] = {0, NF_CURRENCY_BEFORE, NF_CURRENCY_BEFORE | NF_CURRENCY_APART, NF_PERCENT};
constexpr uint8_t kOptions[4] = {NF_PARENTHESES, NF_BLANK_ZERO, NF_THOUSANDS, NF_EXPONENT};

// State of one open dialog. work is a copy of the caller's format; the controls change it, and it
// is copied back only on OK.
struct NumRun {
    NUMFORMAT work;
    uint16_t help_id;
    uint16_t kind;
    const NUMSEPS* seps;
    HWND owner;
};

// Finds each open dialog's NumRun for messages after WM_INITDIALOG; the entry is erased on
// WM_DESTROY.
std::map<HWND, NumRun*>& runs() {
    static std::map<HWND, NumRun*> m;
    return m;
}

bool integer_kind(uint16_t kind) {
    return kind == QXNUM_INTEGER || kind == QXNUM_LONG;
}

// The reverse of kFills. A '*' or '0' leading fill decides the choice; with any other leading
// fill, a '0' decimal fill gives 1 and anything else gives 0.
int fill_choice(const NUMFORMAT& f) {
    if (f.int_fill == '*') return 2;
    if (f.int_fill == '0') return 3;
    return f.dec_fill == '0' ? 1 : 0;
}

// Sets every control from the working format and redraws the sample. The sample comes from
// FILENFORMTEXT and is converted to ANSI before it is shown.
void show(HWND dlg, const NumRun* r) {
    const NUMFORMAT& f = r->work;
    CheckRadioButton(dlg, kIdFill, kIdFill + 3, kIdFill + fill_choice(f));
    CheckRadioButton(dlg, kIdSign, kIdSign + 2, kIdSign + (f.sign == ' ' ? 0 : f.sign == '+' ? 1 : 2));
    // Percent takes precedence over currency. Without the before bit the choice is none, even if
    // the apart bit is set.
    int symbol = 1;
    if (f.flags & NF_PERCENT)
        symbol = 3;
    else if (!(f.flags & NF_CURRENCY_BEFORE))
        symbol = 0;
    else if (f.flags & NF_CURRENCY_APART)
        symbol = 2;
    CheckRadioButton(dlg, kIdSymbol, kIdSymbol + 3, kIdSymbol + symbol);
    for (int i = 0; i < 4; ++i) CheckDlgButton(dlg, kIdOption + i, (f.flags & kOptions[i]) ? 1 : 0);
    char picture[96] = {};
    FILENFORMTEXT(&f, r->seps, picture);
    std::string ansi = picture;
    OemToAnsiBuff(ansi.data(), ansi.data(), ansi.size());
    SetDlgItemText(dlg, kIdSample, ansi.c_str());
}

// The currency captions with the national symbol on its side.
void currency_captions(HWND dlg, const NUMSEPS* seps) {
    // When no separators are passed, the defaults are used. The symbol's length is bounded by its
    // array, because it need not end with a NUL.
    const NUMSEPS& s = seps ? *seps : qx::fe::default_seps();
    std::string symbol(s.currency, strnlen(s.currency, sizeof s.currency));
    OemToAnsiBuff(symbol.data(), symbol.data(), symbol.size());
    const bool after = s.currency_after != 0;
    // For example, a symbol "$" placed before gives "$99" and "$ 99", and placed after gives "99$"
    // and "99 $".
    SetDlgItemText(dlg, kIdSymbol + 1, (after ? "99" + symbol : symbol + "99").c_str());
    SetDlgItemText(dlg, kIdSymbol + 2, (after ? "99 " + symbol : symbol + " 99").c_str());
}

// Applies one command to the working format, then redraws. An unknown id returns without
// redrawing; a refused digit change rings the bell and leaves the format unchanged.
void change(HWND dlg, NumRun* r, int id) {
    NUMFORMAT& f = r->work;
    const int digits = f.int_digits + f.dec_digits;
    if (id >= kIdFill && id < kIdFill + 4) {
        f.int_fill = kFills[id - kIdFill][0];
        f.dec_fill = kFills[id - kIdFill][1];
    } else if (id >= kIdSign && id < kIdSign + 3) {
        f.sign = kSigns[id - kIdSign];
    } else if (id >= kIdSymbol && id < kIdSymbol + 4) {
        f.flags = uint8_t((f.flags & ~kSymbolMask) | kSymbols[id - kIdSymbol]);
    } else if (id >= kIdOption && id < kIdOption + 4) {
        // Each option check box flips its own bit, so a second click undoes the first.
        f.flags ^= kOptions[id - kIdOption];
    } else if (id == kIdIntMore || id == kIdDecMore) {
        if (digits > kDigitLimit) {
            DLGBELL();
            return;
        }
        if (id == kIdIntMore) {
            ++f.int_digits;
        } else {
            ++f.dec_digits;
            // The first decimal digit gets a fill if none is set: blank when the first fill button
            // is checked, '0' otherwise.
            if (!f.dec_fill) f.dec_fill = IsDlgButtonChecked(dlg, kIdFill) ? ' ' : '0';
        }
    } else if (id == kIdIntLess || id == kIdDecLess) {
        // n refers into the format, so the decrement changes it; at zero the bell rings instead.
        uint8_t& n = id == kIdIntLess ? f.int_digits : f.dec_digits;
        if (!n) {
            DLGBELL();
            return;
        }
        --n;
    } else {
        return;
    }
    show(dlg, r);
}

void end(HWND dlg, int result) {
    // The repeat behaviour of the digit buttons is cleared before the dialog ends.
    for (int id : kDigitButtons) DLGCLRREPEATB(GetDlgItem(dlg, id));
    EndDialog(dlg, result);
}

}  // namespace

QX_EXPORT BOOL NUMFORMPROC(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        // The NumRun arrives in lp only with WM_INITDIALOG. Later messages for a dialog without an
        // entry get FALSE.
        auto* r = reinterpret_cast<NumRun*>(lp);
        if (!r) return FALSE;
        runs()[dlg] = r;
        qx::uwin::set_help_id(dlg, r->help_id);
        // The caption changes only for a named kind; QXNUM_ANY keeps the template's caption.
        if (r->kind != QXNUM_ANY) {
            const uint16_t title = r->kind == QXNUM_INTEGER ? kStrInteger : r->kind == QXNUM_LONG ? kStrLong
                                                                                                 : kStrDecimal;
            SetWindowText(dlg, qx::load_ansi_string(title).c_str());
        }
        // For integer kinds the decimal buttons are disabled and the decimal digits are forced to
        // 0. That value reaches the caller on OK.
        if (integer_kind(r->kind)) {
            EnableWindow(GetDlgItem(dlg, kIdDecMore), FALSE);
            EnableWindow(GetDlgItem(dlg, kIdDecLess), FALSE);
            r->work.dec_digits = 0;
        }
        // The digit buttons get the fixed system font and repeat while they are held down.
        const HGDIOBJ fixed = GetStockObject(SYSTEM_FIXED_FONT);
        for (int id : kDigitButtons) {
            HWND b = GetDlgItem(dlg, id);
            SendMessage(b, WM_SETFONT, reinterpret_cast<WPARAM>(fixed), FALSE);
            DLGSETREPEATB(b);
        }
        currency_captions(dlg, r->seps);
        show(dlg, r);
        DLGPOSITION(dlg, r->owner, 0, 0, 0);
        return TRUE;
    }
    auto it = runs().find(dlg);
    if (it == runs().end()) return FALSE;
    NumRun* r = it->second;
    switch (msg) {
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case IDOK:
                    end(dlg, 1);
                    return TRUE;
                case IDCANCEL:
                    end(dlg, 0);
                    return TRUE;
                default:
                    change(dlg, r, LOWORD(wp));
                    return TRUE;
            }
        case WM_DESTROY:
            RemoveProp(dlg, QX_PROP_DIALOG);
            runs().erase(dlg);
            return FALSE;
        default:
            return FALSE;
    }
}

// Returns 1 and writes the edited format back only when the dialog ends with 1 (OK). Any other
// result returns 0 and leaves *format as it was. r lives on the stack for the whole modal run.
QX_EXPORT int16_t DLGNUMFORMAT(HWND owner, NUMFORMAT* format, uint16_t help_id, uint16_t kind,
                               const NUMSEPS* separators) {
    if (!format) return 0;
    NumRun r{*format, help_id, kind, separators, owner};
    POPUPLIST others{};
    // The task's other windows stay disabled while the dialog runs and are enabled again by the
    // paired call.
    ENABLEWINDOWPOPUPS(owner, &others, 0);
    const int16_t result = QXDIALOGBOXPARAM(kTemplate, owner, NUMFORMPROC, reinterpret_cast<LPARAM>(&r));
    ENABLEWINDOWPOPUPS(owner, &others, 1);
    if (result != 1) return 0;
    *format = r.work;
    return 1;
}
