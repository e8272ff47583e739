// The option dialogs. Every value is read and checked before any is taken,
// so that OK applies all of them and Cancel none.
#include "shell/optdlg.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "exchange/queryhost/qhstate.h"
#include "interp/channels.h"
#include "qx/dlgctl.h"
#include "qx/util_cache.h"
#include "qx/util_number.h"
#include "shell/frame.h"
#include "shell/msgbox.h"
#include "shell/prefs.h"
#include "shell/shellstate.h"
#include "shell/sysinfo.h"

using namespace qxplat;

namespace {

enum : int {
    ID_CURRENCY = 100, ID_SUFFIX = 101, ID_DECIMAL = 102, ID_THOUSANDS = 103, ID_BUFFERS = 104,
    ID_CALCS = 105, ID_EXTFILE = 106, ID_ANSICONV = 107, ID_START = 108, ID_NULLS = 113,
    ID_OLEUPDATE = 114, ID_MDI = 115,
};

// A check box of System Options and the preference it shows.
struct OptionBox {
    int id;
    uint16_t PREFERENCES::*word;
    uint8_t PREFERENCES::*byte;
};
constexpr OptionBox kOptionBoxes[] = {
    {ID_EXTFILE, &PREFERENCES::ext_file_display, nullptr},
    {ID_ANSICONV, nullptr, &PREFERENCES::ansi_convert},
    {ID_NULLS, &PREFERENCES::include_nulls, nullptr},
    {ID_OLEUPDATE, &PREFERENCES::ole_auto_update, nullptr},
    {ID_MDI, &PREFERENCES::initial_mdi, nullptr},
};

void enter_dialog(HWND dialog, uint16_t help) {
    HWNDOWNER = dialog;
    SetProp(dialog, QX_PROP_DIALOG, reinterpret_cast<HANDLE>(uintptr_t(help)));
    DLGPOSITION(dialog, HWNDFRAME, 0, 0, 0);
}

std::string item_oem(HWND dialog, int id, int room) {
    char text[128] = {};
    DLGGETOEM(dialog, id, text, room < int(sizeof text) ? room : int(sizeof text));
    return text;
}

// An unsigned number in an edit; false when it holds none.
bool item_number(HWND dialog, int id, unsigned long* out) {
    char text[16] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    const char* p = text;
    while (*p == ' ') ++p;
    if (*p < '0' || *p > '9') return false;
    char* end = nullptr;
    *out = std::strtoul(p, &end, 10);
    while (*end == ' ') ++end;
    return *end == 0;
}

void init_system_options(HWND dialog) {
    const NUMSEPS& seps = MAINSESSION->seps;
    SendDlgItemMessage(dialog, ID_CURRENCY, EM_LIMITTEXT, 4, 0);
    SendDlgItemMessage(dialog, ID_DECIMAL, EM_LIMITTEXT, 1, 0);
    SendDlgItemMessage(dialog, ID_THOUSANDS, EM_LIMITTEXT, 1, 0);
    SendDlgItemMessage(dialog, ID_BUFFERS, EM_LIMITTEXT, 4, 0);
    SendDlgItemMessage(dialog, ID_START, EM_LIMITTEXT, 66, 0);
    DLGSETOEM(dialog, ID_CURRENCY, reinterpret_cast<QXTEXT>(seps.currency));
    CheckDlgButton(dialog, ID_SUFFIX, seps.currency_after ? 1 : 0);
    const char decimal[2] = {seps.decimal, 0}, thousands[2] = {seps.thousands, 0};
    DLGSETOEM(dialog, ID_DECIMAL, reinterpret_cast<QXTEXT>(decimal));
    DLGSETOEM(dialog, ID_THOUSANDS, reinterpret_cast<QXTEXT>(thousands));
    SetDlgItemInt(dialog, ID_BUFFERS, PREFS.buffers, FALSE);
    SetDlgItemInt(dialog, ID_CALCS, PREFS.calcs, FALSE);
    DLGSETOEM(dialog, ID_START, reinterpret_cast<QXTEXT>(PREFS.start_dir));
    for (const OptionBox& b : kOptionBoxes)
        CheckDlgButton(dialog, b.id, (b.word ? PREFS.*b.word : PREFS.*b.byte) ? 1 : 0);
}

// OK of System Options: false (the dialog stays, nothing taken) when the two
// separators are the same character.
bool apply_system_options(HWND dialog) {
    NUMSEPS& seps = MAINSESSION->seps;
    const std::string decimal_text = item_oem(dialog, ID_DECIMAL, 2);
    const std::string thousands_text = item_oem(dialog, ID_THOUSANDS, 2);
    const char decimal = decimal_text.empty() || decimal_text[0] == ' ' ? seps.decimal : decimal_text[0];
    const char thousands = thousands_text.empty() ? seps.thousands : thousands_text[0];
    if (decimal == thousands) {
        MESSAGEBOX(20035, 0, 48);
        SetFocus(GetDlgItem(dialog, ID_DECIMAL));
        return false;
    }
    const std::string currency = item_oem(dialog, ID_CURRENCY, 5);
    std::memset(seps.currency, 0, sizeof seps.currency);
    std::strncpy(seps.currency, currency.c_str(), sizeof seps.currency - 1);
    seps.currency_after = IsDlgButtonChecked(dialog, ID_SUFFIX) ? 1 : 0;
    unsigned long n = 0;
    if (item_number(dialog, ID_BUFFERS, &n) && n >= 1 && n <= 2800 && MAINSESSION->cache) {
        auto* cache = static_cast<BLOCKCACHE*>(MAINSESSION->cache);
        if (BLKRESIZECACHE(&cache, uint16_t(n)) == 0) PREFS.buffers = uint16_t(n);
        MAINSESSION->cache = cache;
    }
    if (item_number(dialog, ID_CALCS, &n)) PREFS.calcs = uint8_t(n & 0xFF);
    const std::string start = item_oem(dialog, ID_START, 67);
    std::memset(PREFS.start_dir, 0, sizeof PREFS.start_dir);
    std::strncpy(PREFS.start_dir, start.c_str(), sizeof PREFS.start_dir - 1);
    seps.decimal = decimal;
    seps.thousands = thousands;
    for (const OptionBox& b : kOptionBoxes) {
        const bool on = IsDlgButtonChecked(dialog, b.id) != 0;
        if (b.word)
            PREFS.*b.word = on ? 1 : 0;
        else
            PREFS.*b.byte = on ? 1 : 0;
    }
    qx::exchange::g_external_display = PREFS.ext_file_display != 0;
    qx::interp::g_channels.ansi_convert = PREFS.ansi_convert != 0;
    return true;
}

// A box of Messages: its option bits (a checked box clears them) and the
// bits it shows.
struct MessageSwitch {
    int id;
    uint16_t shown, stored;
};
constexpr MessageSwitch kMessageBoxes[] = {
    {100, 0x1, 0x1},     {101, 0x2, 0x2},     {102, 0x4, 0x4},     {103, 0x8, 0x8},    {104, 0x40, 0x40},
    {105, 0x80, 0x80},   {110, 0x20, 0x20},   {109, 0x10, 0x10},   {111, 0x400, 0x400}, {112, 0x100, 0x300},
};
constexpr MessageSwitch kBellBoxes[] = {
    {114, 0x20, 0x20}, {113, 0x10, 0x10}, {115, 0x400, 0x400}, {116, 0x100, 0x300},
};

}  // namespace

namespace qx::shell {

std::string margin_text(double mm) {
    // Two integer places and two decimals, blank-filled before, zero after.
    const NUMFORMAT format{0, 0, 2, 2, ' ', '0'};
    const NUMSEPS seps = MAINSESSION ? MAINSESSION->seps : NUMSEPS{'.', ',', 0, "$"};
    const double value = PREFS.metric ? mm * 0.1 : mm * 0.39370078740157477 * 0.1;
    char out[64] = {};
    FILEFORMATNUMBER(value, &format, &seps, out);
    std::string text = out;
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

double margin_from_text(const char* text) {
    const char decimal = MAINSESSION ? MAINSESSION->seps.decimal : '.';
    char part[10] = {};
    std::strncpy(part, text ? text : "", 9);
    const double value = NUMTEXTTODOUBLE(part, decimal) * 10.0;
    return PREFS.metric ? value : value * 2.54;
}

}  // namespace qx::shell

extern "C" {

void SHOWMARGIN(HWND dialog, int item, double mm) {
    SetDlgItemText(dialog, item, qx::shell::margin_text(mm).c_str());
}


BOOL OPTPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            enter_dialog(dialog, 165);
            init_system_options(dialog);
            return 1;
        case WM_DESTROY: RemoveProp(dialog, QX_PROP_DIALOG); return 0;
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case IDOK:
                    if (apply_system_options(dialog)) EndDialog(dialog, 1);
                    return 1;
                case IDCANCEL: EndDialog(dialog, 0); return 1;
                default: return 0;
            }
        default: return 0;
    }
}

BOOL OMSGPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            enter_dialog(dialog, 167);
            for (const MessageSwitch& b : kMessageBoxes) CheckDlgButton(dialog, b.id, (MESSAGEOPTIONS & b.shown) ? 0 : 1);
            for (const MessageSwitch& b : kBellBoxes) CheckDlgButton(dialog, b.id, (MESSAGEBELLS & b.shown) ? 0 : 1);
            CheckDlgButton(dialog, 117, HWNDTIPS ? 1 : 0);
            return 1;
        case WM_DESTROY: RemoveProp(dialog, QX_PROP_DIALOG); return 0;
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case IDOK: {
                    uint16_t options = (MESSAGEOPTIONS & 0x800) ? 0xFFF : 0x7FF;
                    for (const MessageSwitch& b : kMessageBoxes)
                        if (IsDlgButtonChecked(dialog, b.id)) options &= uint16_t(~b.stored);
                    uint16_t bells = 0x730;
                    for (const MessageSwitch& b : kBellBoxes)
                        if (IsDlgButtonChecked(dialog, b.id)) bells &= uint16_t(~b.stored);
                    SHOWTOOLTIPS(IsDlgButtonChecked(dialog, 117) ? 1 : 0);
                    EndDialog(dialog, 1);
                    MESSAGEOPTIONS = options;
                    MESSAGEBELLS = bells;
                    WRITESETTING(PK_MESSAGES);
                    WRITESETTING(PK_SHOWTOOLTIPS);
                    return 1;
                }
                case IDCANCEL: EndDialog(dialog, 0); return 1;
                case 4:
                    PostMessage(QXGETMAINWIN(dialog), WM_KEYDOWN, VK_F1, 0);
                    return 1;
                default: return 0;
            }
        default: return 0;
    }
}

uint16_t SYSTEMOPTIONSDIALOG(void) {
    return uint16_t(RUNDIALOG(16022, OPTPROC, 0));
}

uint16_t MESSAGESDIALOG(void) {
    return uint16_t(RUNDIALOG(16048, OMSGPROC, 0));
}

}  // extern "C"
