// The option dialogs. Every value is read and checked before any is taken,
// so that OK applies all of them and Cancel none.
#include "shell/optdlg.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "exchange/exchange.h"
#include "interp/interp.h"
#include "qx/appstate.h"
#include "qx/dlgctl.h"
#include "qx/msgnum.h"
#include "qx/util_cache.h"
#include "qx/util_number.h"
#include "shell/context.h"
#include "shell/frame.h"
#include "shell/msgbox.h"
#include "shell/output.h"
#include "shell/ports.h"
#include "shell/prefs.h"
#include "shell/print.h"
#include "shell/sysinfo.h"
#include "shell/windows.h"

using namespace qxplat;

namespace {

// Item ids of System Options. The Page Setup, Display Options and Function Key enums below reuse
// the same numbers for other items (103 is ID_THOUSANDS here and ID_FACE there), so an id only
// means something inside its own dialog procedure.
enum : int {
    ID_CURRENCY = 100, ID_SUFFIX = 101, ID_DECIMAL = 102, ID_THOUSANDS = 103, ID_BUFFERS = 104,
    ID_CALCS = 105, ID_EXTFILE = 106, ID_ANSICONV = 107, ID_START = 108, ID_NULLS = 113,
    ID_OLEUPDATE = 114, ID_MDI = 115,
};

// A check box of System Options and the preference it shows.
struct OptionBox {
    // The check box whose state both tables below read and write.
    int id;
    // Exactly one of word and byte is set in each kOptionBoxes entry. init_system_options and
    // apply_system_options test word first and use byte only when word is null.
    uint16_t PREFERENCES::*word;
    uint8_t PREFERENCES::*byte;
};
// Each entry is shown in init_system_options and written back, as 1 or 0, only after the separator
// check in apply_system_options has passed.
constexpr OptionBox kOptionBoxes[] = {
    {ID_EXTFILE, &PREFERENCES::ext_file_display, nullptr},
    {ID_ANSICONV, nullptr, &PREFERENCES::ansi_convert},
    {ID_NULLS, &PREFERENCES::include_nulls, nullptr},
    {ID_OLEUPDATE, &PREFERENCES::ole_auto_update, nullptr},
    {ID_MDI, &PREFERENCES::initial_mdi, nullptr},
};

// Shared WM_INITDIALOG step of every procedure below. The dialog becomes HWNDOWNER, the help
// number is kept as the value of the QX_PROP_DIALOG property (each procedure removes it on
// WM_DESTROY), and the dialog is placed against the frame window.
void enter_dialog(HWND dialog, uint16_t help) {
    HWNDOWNER = dialog;
    SetProp(dialog, QX_PROP_DIALOG, reinterpret_cast<HANDLE>(uintptr_t(help)));
    DLGPOSITION(dialog, HWNDFRAME, 0, 0, 0);
}

// The room is capped at the 128-byte buffer. The buffer starts zeroed, so the result is a
// terminated string even when the item is empty.
std::string item_oem(HWND dialog, int id, int room) {
    char text[128] = {};
    DLGGETOEM(dialog, id, text, room < int(sizeof text) ? room : int(sizeof text));
    return text;
}

// An unsigned number in an edit; false when it holds none.
bool item_number(HWND dialog, int id, unsigned long* out) {
    // A 16-byte buffer, so longer text is cut before it is parsed.
    char text[16] = {};
    GetDlgItemText(dialog, id, text, sizeof text);
    const char* p = text;
    while (*p == ' ') ++p;
    // The first non-blank must be a digit. An empty edit, a sign or any other lead character gives
    // false, so strtoul never parses a negative number into a huge unsigned one.
    if (*p < '0' || *p > '9') return false;
    char* end = nullptr;
    *out = std::strtoul(p, &end, 10);
    while (*end == ' ') ++end;
    // Only trailing blanks may follow the digits: " 12 " gives true and 12, "12a" gives false.
    return *end == 0;
}

// The text limits match the rooms used later by item_oem: 4 currency characters read with room 5,
// 1 separator character read with room 2, and 66 start-directory characters read with room 67.
void init_system_options(HWND dialog) {
    const NUMSEPS& seps = MAINSESSION->seps;
    SendDlgItemMessage(dialog, ID_CURRENCY, EM_LIMITTEXT, 4, 0);
    SendDlgItemMessage(dialog, ID_DECIMAL, EM_LIMITTEXT, 1, 0);
    SendDlgItemMessage(dialog, ID_THOUSANDS, EM_LIMITTEXT, 1, 0);
    SendDlgItemMessage(dialog, ID_BUFFERS, EM_LIMITTEXT, 4, 0);
    SendDlgItemMessage(dialog, ID_START, EM_LIMITTEXT, 66, 0);
    DLGSETOEM(dialog, ID_CURRENCY, reinterpret_cast<QXTEXT>(seps.currency));
    CheckDlgButton(dialog, ID_SUFFIX, seps.currency_after ? 1 : 0);
    // Each separator is a single char in NUMSEPS, so it is wrapped in a two-byte string for the
    // edit.
    const char decimal[2] = {seps.decimal, 0}, thousands[2] = {seps.thousands, 0};
    DLGSETOEM(dialog, ID_DECIMAL, reinterpret_cast<QXTEXT>(decimal));
    DLGSETOEM(dialog, ID_THOUSANDS, reinterpret_cast<QXTEXT>(thousands));
    SetDlgItemInt(dialog, ID_BUFFERS, PREFS.buffers, FALSE);
    SetDlgItemInt(dialog, ID_CALCS, PREFS.calcs, FALSE);
    DLGSETOEM(dialog, ID_START, reinterpret_cast<QXTEXT>(PREFS.start_dir));
    // A box is checked when its preference is nonzero.
    for (const OptionBox& b : kOptionBoxes)
        CheckDlgButton(dialog, b.id, (b.word ? PREFS.*b.word : PREFS.*b.byte) ? 1 : 0);
}

// OK of System Options: false (the dialog stays, nothing taken) when the two
// separators are the same character.
bool apply_system_options(HWND dialog) {
    // A reference, so the assignments below change the session's separators directly.
    NUMSEPS& seps = MAINSESSION->seps;
    const std::string decimal_text = item_oem(dialog, ID_DECIMAL, 2);
    const std::string thousands_text = item_oem(dialog, ID_THOUSANDS, 2);
    // An empty or blank decimal edit keeps the current decimal. The thousands edit falls back only
    // when it is empty, so a space is taken as a thousands separator. Example: decimal "" with
    // current '.' and thousands "," gives '.' and ','.
    const char decimal = decimal_text.empty() || decimal_text[0] == ' ' ? seps.decimal : decimal_text[0];
    const char thousands = thousands_text.empty() ? seps.thousands : thousands_text[0];
    // The check comes before every assignment below, so a refusal leaves every setting untouched.
    if (decimal == thousands) {
        MESSAGEBOX(20035, 0, 48);
        SetFocus(GetDlgItem(dialog, ID_DECIMAL));
        return false;
    }
    const std::string currency = item_oem(dialog, ID_CURRENCY, 5);
    // The field is zeroed and copied with one byte less than its size, so it stays terminated
    // whatever length was typed.
    std::memset(seps.currency, 0, sizeof seps.currency);
    std::strncpy(seps.currency, currency.c_str(), sizeof seps.currency - 1);
    seps.currency_after = IsDlgButtonChecked(dialog, ID_SUFFIX) ? 1 : 0;
    unsigned long n = 0;
    // The buffer count changes only for 1 to 2800 and only when the session has a cache. Other
    // input is ignored without a message.
    if (item_number(dialog, ID_BUFFERS, &n) && n >= 1 && n <= 2800 && MAINSESSION->cache) {
        auto* cache = static_cast<BLOCKCACHE*>(MAINSESSION->cache);
        // BLKRESIZECACHE receives the pointer's address and may replace the cache. The pointer is
        // stored back whatever the result, but the preference changes only when the call returns
        // 0.
        if (BLKRESIZECACHE(&cache, uint16_t(n)) == 0) PREFS.buffers = uint16_t(n);
        MAINSESSION->cache = cache;
    }
    // Any number is taken and only its low byte is kept: 300 is stored as 44.
    if (item_number(dialog, ID_CALCS, &n)) PREFS.calcs = uint8_t(n & 0xFF);
    const std::string start = item_oem(dialog, ID_START, 67);
    std::memset(PREFS.start_dir, 0, sizeof PREFS.start_dir);
    std::strncpy(PREFS.start_dir, start.c_str(), sizeof PREFS.start_dir - 1);
    // The separators are taken only here, after the check and the other fields.
    seps.decimal = decimal;
    seps.thousands = thousands;
    for (const OptionBox& b : kOptionBoxes) {
        const bool on = IsDlgButtonChecked(dialog, b.id) != 0;
        if (b.word)
            PREFS.*b.word = on ? 1 : 0;
        else
            PREFS.*b.byte = on ? 1 : 0;
    }
    // These module flags mirror the preferences just written, so the exchange and interpreter code
    // sees the new values at once.
    qx::exchange::g_external_display = PREFS.ext_file_display != 0;
    qx::interp::g_channels.ansi_convert = PREFS.ansi_convert != 0;
    return true;
}

// A box of Messages: its option bits (a checked box clears them) and the
// bits it shows.
struct MessageSwitch {
    // The dialog item of one box.
    int id;
    // shown is the bit tested to check the box (box checked when the bit is clear). stored is the
    // set of bits a checked box clears on OK. For items 112 and 116 a checked box also clears
    // 0x200, which no box shows.
    uint16_t shown, stored;
};
// The order of entries does not matter. Each entry is applied on its own by OMSGPROC.
constexpr MessageSwitch kMessageBoxes[] = {
    {100, 0x1, 0x1},     {101, 0x2, 0x2},     {102, 0x4, 0x4},     {103, 0x8, 0x8},    {104, 0x40, 0x40},
    {105, 0x80, 0x80},   {110, 0x20, 0x20},   {109, 0x10, 0x10},   {111, 0x400, 0x400}, {112, 0x100, 0x300},
};
// Same rule applied to MESSAGEBELLS. The stored bits together make 0x730, the start value OMSGPROC
// uses on OK.
constexpr MessageSwitch kBellBoxes[] = {
    {114, 0x20, 0x20}, {113, 0x10, 0x10}, {115, 0x400, 0x400}, {116, 0x100, 0x300},
};


// Page Setup item ids.
enum : int {
    ID_FACE = 103, ID_SIZE = 104, ID_PRINTERFONTS = 107, ID_LEFT = 109, ID_TOP = 110, ID_RIGHT = 111,
    ID_BOTTOM = 112, ID_INCHES = 117, ID_CM = 118, ID_DISPLAY = 119,
};
// The margin edits in the order of the preferences: left, right, top, bottom.
constexpr int kMarginItems[4] = {ID_LEFT, ID_RIGHT, ID_TOP, ID_BOTTOM};
// Sizes offered for a face that FLPROC does not treat as raster, added once in this order.
constexpr const char* kDefaultSizes[11] = {"6", "8", "10", "12", "14", "16", "18", "20", "24", "32", "40"};

// Passed through EnumFonts to CALLBACK_FLPROC. target is the combo box to fill. request is 0 for
// faces, 1 for sizes, 2 or 3 to copy the face's pitch and character set into PRINTFONT or
// DISPLAYFONT. ppi is the device's vertical resolution.
struct FontListRequest {
    HWND target;
    int request;
    int ppi;
};

// Called once per font. A return of 1 continues the enumeration and 0 stops it.
int CALLBACK_FLPROC(const LOGFONT* lf, const TEXTMETRIC* tm, int type, void* data) {
    auto* r = static_cast<FontListRequest*>(data);
    auto add_unless_there = [r](const char* text) {
        if (SendMessage(r->target, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text)) < 0)
            SendMessage(r->target, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    };
    switch (r->request) {
        // A face reported more than once appears only once in the list.
        case 0: add_unless_there(lf->lfFaceName); return 1;
        case 1:
            // Bit 1 of the type is the raster bit. Other faces get the fixed size list rather than
            // their own heights.
            if (!(type & 1)) {
                // More than 10 entries means the 11 defaults (or raster sizes) are already there,
                // so the enumeration stops. An empty list gets all 11 defaults on the first call.
                if (SendMessage(r->target, CB_GETCOUNT, 0, 0) > 10) return 0;
                for (const char* size : kDefaultSizes) SendMessage(r->target, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(size));
                return 1;
            } else {
                // Point size from the cell height without its internal leading, at 72.27 points
                // per inch, rounded. Example: height 16, leading 3, 96 ppi gives 13*72.27/96 =
                // 9.79, rounded to 10.
                const int points = int((tm->tmHeight - tm->tmInternalLeading) * 72.27 / r->ppi + 0.5);
                add_unless_there(std::to_string(points).c_str());
                return 1;
            }
        case 2:
        case 3: {
            // No list is touched here. The face was given to EnumFonts, and each callback
            // overwrites the same two fields, so the last one reported wins.
            LOGFONT& font = (r->request == 2 ? PRINTFONT : DISPLAYFONT).font;
            font.lfPitchAndFamily = lf->lfPitchAndFamily;
            font.lfCharSet = lf->lfCharSet;
            return 1;
        }
        default: return 1;
    }
}

// GetDlgItemText on a combo box reads its edit text, which may be typed and need not match any
// entry. The room is capped at 64.
std::string combo_text(HWND dialog, int id, int room) {
    char text[64] = {};
    GetDlgItemText(dialog, id, text, room < int(sizeof text) ? room : int(sizeof text));
    return text;
}

// The selected entry's text of a list ("" when none).
std::string selected_text(HWND dialog, int id) {
    // CB_ERR is negative, so no selection leaves the zeroed buffer and gives "".
    const LRESULT at = SendDlgItemMessage(dialog, id, CB_GETCURSEL, 0, 0);
    char text[64] = {};
    if (at >= 0) SendDlgItemMessage(dialog, id, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text));
    return text;
}

// Selects an entry equal to a text (the first entry when none is).
void select_or_first(HWND dialog, int id, const char* text) {
    // A text with no exact entry selects entry 0.
    LRESULT at = SendDlgItemMessage(dialog, id, CB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(text));
    SendDlgItemMessage(dialog, id, CB_SETCURSEL, WPARAM(at < 0 ? 0 : at), 0);
}

// mm[i] goes to kMarginItems[i], so the array must be in preference order: left, right, top,
// bottom.
void show_margins(HWND dialog, const double* mm) {
    for (int i = 0; i < 4; ++i) SHOWMARGIN(dialog, kMarginItems[i], mm[i]);
}

// The two radio buttons always show opposite states, taken from PREFS.metric.
void show_units(HWND dialog) {
    CheckDlgButton(dialog, ID_INCHES, PREFS.metric ? 0 : 1);
    CheckDlgButton(dialog, ID_CM, PREFS.metric ? 1 : 0);
}

// The size list refilled for the selected face, keeping the selected size
// ("10" when none); changed: the font-changed bit to set.
void refill_sizes(HWND dialog, int face_id, int size_id, uint8_t changed) {
    // Both texts are read before the reset below clears the list and its selection.
    const std::string face = selected_text(dialog, face_id);
    std::string size = selected_text(dialog, size_id);
    // With no size selected, "10" is the size looked for after the refill.
    if (size.empty()) size = "10";
    HWND list = GetDlgItem(dialog, size_id);
    // Drawing is turned off while the list is emptied and refilled. A blank entry is put at the
    // top and removed after drawing is turned back on, so the list ends with only the face's
    // sizes.
    SendMessage(list, WM_SETREDRAW, FALSE, 0);
    SendMessage(list, CB_RESETCONTENT, 0, 0);
    FILLFONTLIST(list, face.c_str(), 1);
    SendMessage(list, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(" "));
    SendMessage(list, WM_SETREDRAW, TRUE, 0);
    SendMessage(list, CB_DELETESTRING, 0, 0);
    select_or_first(dialog, size_id, size.c_str());
    // Sets a bit in PRINTINGFLAG marking the print or display font as changed.
    PRINTINGFLAG |= changed;
}

// Page Setup's form: its own lists and the print-font bit.
void refill_sizes(HWND dialog) {
    refill_sizes(dialog, ID_FACE, ID_SIZE, PF_PRINTFONTCHANGED);
}

// Selects the entry equal to a face without regard to case (none when no
// entry is).
void select_face(HWND dialog, int id, const char* face) {
    // A face with no match leaves the current selection as it was.
    const LRESULT count = SendDlgItemMessage(dialog, id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[64] = {};
        SendDlgItemMessage(dialog, id, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        if (strcasecmp(text, face) == 0) {
            SendDlgItemMessage(dialog, id, CB_SETCURSEL, WPARAM(i), 0);
            return;
        }
    }
}

// Fills Page Setup from the preferences and PRINTFONT.
void init_page_setup(HWND dialog) {
    // A negative result turns printer fonts off for good in PRINTFONT.flag and disables their
    // check box.
    if (GETPRINTERMETRICS() < 0) {
        PRINTFONT.flag = 0;
        EnableWindow(GetDlgItem(dialog, ID_PRINTERFONTS), FALSE);
    }
    // Must be set before the lists are filled, because FILLFONTLIST picks the printer or the
    // screen device by PRINTERFONTSCHOICE.
    PRINTERFONTSCHOICE = PRINTFONT.flag & 1;
    show_margins(dialog, PREFS.margins);
    SendDlgItemMessage(dialog, ID_FACE, CB_RESETCONTENT, 0, 0);
    FILLFONTLIST(GetDlgItem(dialog, ID_FACE), nullptr, 0);
    select_face(dialog, ID_FACE, PRINTFONT.font.lfFaceName);
    SendDlgItemMessage(dialog, ID_SIZE, CB_LIMITTEXT, 3, 0);
    FILLFONTLIST(GetDlgItem(dialog, ID_SIZE), PRINTFONT.font.lfFaceName, 1);
    const std::string size = std::to_string(PRINTFONT.size);
    // CB_FINDSTRING matches a prefix, not the whole text. The edit text is set to the exact size
    // right after, so a size missing from the list (say 9) still shows as "9".
    LRESULT at = SendDlgItemMessage(dialog, ID_SIZE, CB_FINDSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(size.c_str()));
    SendDlgItemMessage(dialog, ID_SIZE, CB_SETCURSEL, WPARAM(at < 0 ? 0 : at), 0);
    SetDlgItemText(dialog, ID_SIZE, size.c_str());
    CheckDlgButton(dialog, ID_PRINTERFONTS, PRINTERFONTSCHOICE);
    show_units(dialog);
}

// Flips between printer and screen fonts. The face list is rebuilt from the other device, the
// typed face is kept when that device has it (otherwise the first face is chosen), and the size
// list is then rebuilt for that face.
void toggle_printer_fonts(HWND dialog) {
    PRINTERFONTSCHOICE ^= 1;
    CheckDlgButton(dialog, ID_PRINTERFONTS, PRINTERFONTSCHOICE);
    // Read before the list is reset, capped at 31 characters plus the terminator.
    const std::string face = combo_text(dialog, ID_FACE, 32);
    HWND list = GetDlgItem(dialog, ID_FACE);
    SendMessage(list, WM_SETREDRAW, FALSE, 0);
    SendMessage(list, CB_RESETCONTENT, 0, 0);
    FILLFONTLIST(list, nullptr, 0);
    SendMessage(list, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(" "));
    SendMessage(list, WM_SETREDRAW, TRUE, 0);
    SendMessage(list, CB_DELETESTRING, 0, 0);
    select_or_first(dialog, ID_FACE, face.c_str());
    refill_sizes(dialog);
}

// OK of Page Setup: the margins are checked against the printable area
// before anything is taken. When some margin had to move, the adjusted
// margins are shown and the dialog stays with every setting as it was.
bool apply_page_setup(HWND dialog) {
    // Every field is read before anything is stored. The size counts only when it is a plain
    // unsigned number.
    const std::string face = combo_text(dialog, ID_FACE, 32);
    unsigned long size = 0;
    const bool sized = item_number(dialog, ID_SIZE, &size);
    double margins[4];
    // Each margin edit is read as at most 9 characters and turned into millimetres.
    for (int i = 0; i < 4; ++i)
        margins[i] = qx::shell::margin_from_text(combo_text(dialog, kMarginItems[i], 10).c_str());
    double old[4];
    // The new margins are put in PREFS so that GETPRINTERMETRICS checks them. The old ones are
    // kept to go back to.
    std::memcpy(old, PREFS.margins, sizeof old);
    std::memcpy(PREFS.margins, margins, sizeof margins);
    // A positive result means some margins were moved. The values it left in PREFS are kept as the
    // adjusted ones to show.
    if (GETPRINTERMETRICS() > 0) {
        double adjusted[4];
        std::memcpy(adjusted, PREFS.margins, sizeof adjusted);
        std::memcpy(PREFS.margins, old, sizeof old);
        // Called again after the old margins are restored, so the printer metrics match them
        // again.
        GETPRINTERMETRICS();
        ERRORBOX(nullptr, qx::msg::kInvalidMarginsSelected);
        SetFocus(dialog);
        show_margins(dialog, adjusted);
        return false;
    }
    // The size and the copied pitch and character set change only when the size edit held a
    // number. Request 2 with no target only copies that face's attributes into PRINTFONT.
    if (sized) {
        PRINTFONT.size = uint16_t(size);
        FILLFONTLIST(nullptr, face.c_str(), 2);
    }
    // Zeroed and copied with one byte less than the field, so the face stays terminated. An empty
    // face edit stores an empty name.
    std::memset(PRINTFONT.font.lfFaceName, 0, sizeof PRINTFONT.font.lfFaceName);
    std::strncpy(PRINTFONT.font.lfFaceName, face.c_str(), sizeof PRINTFONT.font.lfFaceName - 1);
    PRINTFONT.flag = PRINTERFONTSCHOICE;
    return true;
}


// Display Options.
enum : int {
    // Display Options item ids.
    ID_DFACE = 100, ID_DSIZE = 101, ID_SPEED = 103, ID_USEFONT = 104, ID_GRID = 105, ID_EDITFONT = 106,
    ID_SYSCOLORS = 107, ID_FIELDNAMES = 108, ID_OUTWINDOW = 109, ID_AUTOSELECT = 110,
};
// Top of the speed bar's range. The bar's position is kSpeedMax minus the display delay, so the
// right end (32) means no delay.
constexpr int kSpeedMax = 32;

// False when there is no current window.
bool uses_display_font() {
    return CURWINDOW && (CURWINDOW->view & WCV_DISPLAY_FONT);
}

// Falls back to 96 when no device context is available or it reports no resolution.
int screen_ppi() {
    int ppi = 96;
    if (HDC dc = GetDC(HWNDFRAME)) {
        if (int n = GetDeviceCaps(dc, LOGPIXELSY); n > 0) ppi = n;
        ReleaseDC(HWNDFRAME, dc);
    }
    return ppi;
}

int speed_position(HWND dialog) {
    return int(SendDlgItemMessage(dialog, ID_SPEED, SBM_GETPOS, 0, 0));
}

// Positions are clamped to 0 to 32 before being set, so scroll_speed can step past either end.
void show_speed(HWND dialog, int position) {
    SendDlgItemMessage(dialog, ID_SPEED, SBM_SETPOS, WPARAM(std::clamp(position, 0, kSpeedMax)), TRUE);
}

// Fills Display Options from the current window and the preferences.
void init_display_options(HWND dialog) {
    const bool uses = uses_display_font();
    CheckDlgButton(dialog, ID_USEFONT, uses ? 1 : 0);
    CheckDlgButton(dialog, ID_GRID, TABLEGRID ? 1 : 0);
    CheckDlgButton(dialog, ID_FIELDNAMES, SHOWFIELDNAMES ? 1 : 0);
    CheckDlgButton(dialog, ID_OUTWINDOW, OUTPUTWINDOWPREF ? 1 : 0);
    CheckDlgButton(dialog, ID_EDITFONT, PREFS.edit_font ? 1 : 0);
    CheckDlgButton(dialog, ID_SYSCOLORS, (PREFS.edit_attr & 1) ? 1 : 0);
    CheckDlgButton(dialog, ID_AUTOSELECT, (PREFS.edit_attr & 2) ? 1 : 0);
    // The grid box is enabled only while the display font is in use. ODISPPROC keeps this in step
    // when the use-font box is clicked.
    EnableWindow(GetDlgItem(dialog, ID_GRID), uses ? TRUE : FALSE);
    // Delays above 32 show as position 0.
    const int delay = std::min<int>(qx::interp::g_run.display_delay, kSpeedMax);
    SendDlgItemMessage(dialog, ID_SPEED, SBM_SETRANGE, 0, kSpeedMax);
    show_speed(dialog, kSpeedMax - delay);
    // Display Options always lists screen fonts. DISPLAYOPTIONSDIALOG puts the previous choice
    // back afterwards, because Page Setup can open this dialog.
    PRINTERFONTSCHOICE = 0;
    SendDlgItemMessage(dialog, ID_DFACE, CB_RESETCONTENT, 0, 0);
    FILLFONTLIST(GetDlgItem(dialog, ID_DFACE), nullptr, 0);
    select_face(dialog, ID_DFACE, DISPLAYFONT.font.lfFaceName);
    FILLFONTLIST(GetDlgItem(dialog, ID_DSIZE), DISPLAYFONT.font.lfFaceName, 1);
    const std::string size = std::to_string(DISPLAYFONT.size);
    // An exact match selects the entry. The edit text is then set to the stored size in any case,
    // so a size missing from the list still shows.
    select_or_first(dialog, ID_DSIZE, size.c_str());
    SendDlgItemMessage(dialog, ID_DSIZE, CB_LIMITTEXT, 3, 0);
    SetDlgItemText(dialog, ID_DSIZE, size.c_str());
}

// Line steps move 1, page steps move 5, the ends jump to 0 or 32, and the thumb gives its own
// position. Example: at 30 a page right gives 35, which show_speed clamps to 32.
void scroll_speed(HWND dialog, int code, int position) {
    int at = speed_position(dialog);
    switch (code) {
        case SB_LINELEFT: at -= 1; break;
        case SB_LINERIGHT: at += 1; break;
        case SB_PAGELEFT: at -= 5; break;
        case SB_PAGERIGHT: at += 5; break;
        case SB_TOP: at = 0; break;
        case SB_BOTTOM: at = kSpeedMax; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: at = position; break;
        default: break;
    }
    show_speed(dialog, at);
}

// Everything the dialog shows, read before any of it is taken.
struct DisplayChoice {
    // The dialog's values in the form the settings take.
    uint16_t edit_attr, edit_font, output_window, delay, grid, field_names, use_font;
    std::string face;
    // False when the size edit held no plain number. size is then 0.
    bool sized;
    unsigned long size;
};

// The settings Display Options changes, to put back when taking a choice
// fails half-way.
struct DisplaySettings {
    // The settings in DisplaySettings, including the whole FONTSPEC.
    uint16_t edit_attr, edit_font, output_window, delay, grid, field_names, use_font;
    FONTSPEC font;
    // Must be taken before take_display_options runs, since that changes the same globals.
    static DisplaySettings now() {
        return {PREFS.edit_attr, PREFS.edit_font, OUTPUTWINDOWPREF, qx::interp::g_run.display_delay,
                TABLEGRID,       SHOWFIELDNAMES,  uint16_t(uses_display_font() ? 1 : 0), DISPLAYFONT};
    }
};

DisplayChoice read_display_options(HWND dialog) {
    DisplayChoice c{};
    // Only the two lowest bits come from the boxes and the rest are kept. Example: 0x0D with
    // system colours off and auto-select on gives 0x0C | 2 = 0x0E.
    c.edit_attr = uint16_t((PREFS.edit_attr & ~3u) | (IsDlgButtonChecked(dialog, ID_SYSCOLORS) ? 1 : 0) |
                           (IsDlgButtonChecked(dialog, ID_AUTOSELECT) ? 2 : 0));
    c.edit_font = IsDlgButtonChecked(dialog, ID_EDITFONT) ? 1 : 0;
    c.output_window = IsDlgButtonChecked(dialog, ID_OUTWINDOW) ? 1 : 0;
    // Position 32 gives a delay of 0 and position 0 a delay of 32.
    c.delay = uint16_t(kSpeedMax - speed_position(dialog));
    c.grid = IsDlgButtonChecked(dialog, ID_GRID) ? 1 : 0;
    c.field_names = IsDlgButtonChecked(dialog, ID_FIELDNAMES) ? 1 : 0;
    c.use_font = IsDlgButtonChecked(dialog, ID_USEFONT) ? 1 : 0;
    c.face = combo_text(dialog, ID_DFACE, 32);
    c.sized = item_number(dialog, ID_DSIZE, &c.size);
    if (!c.sized) c.size = 0;
    return c;
}

// Takes a choice field by field. A failure partway through leaves earlier fields changed, which
// apply_display_options undoes.
void take_display_options(const DisplayChoice& c) {
    PREFS.edit_attr = c.edit_attr;
    PREFS.edit_font = c.edit_font;
    OUTPUTWINDOWPREF = c.output_window;
    qx::interp::g_run.display_delay = c.delay;
    // The setters are called only when a value differs.
    if (c.grid != TABLEGRID) SETTABLEGRID(c.grid);
    if (c.field_names != SHOWFIELDNAMES) SETSHOWFIELDNAMES(c.field_names);
    // Compared before the size is stored. An unreadable size (0) counts as a change unless the
    // stored size is also 0.
    bool changed = c.face != DISPLAYFONT.font.lfFaceName || c.size != DISPLAYFONT.size;
    // Request 3 with no target copies the face's pitch and character set into DISPLAYFONT.
    if (c.sized) {
        DISPLAYFONT.size = uint16_t(c.size);
        FILLFONTLIST(nullptr, c.face.c_str(), 3);
    }
    std::memset(DISPLAYFONT.font.lfFaceName, 0, sizeof DISPLAYFONT.font.lfFaceName);
    std::strncpy(DISPLAYFONT.font.lfFaceName, c.face.c_str(), sizeof DISPLAYFONT.font.lfFaceName - 1);
    // Negative height in pixels for the point size at the screen's resolution, in integer
    // arithmetic. Example: 10 points at 96 ppi gives -(960/72) = -13.
    DISPLAYFONT.font.lfHeight = -(int(DISPLAYFONT.size) * screen_ppi() / 72);
    if (changed) SETDISPLAYFONT(nullptr);
    // The display font's use is switched only when it differs from the current window's state.
    if (c.use_font && !uses_display_font())
        SETUSEDISPLAYFONT(1);
    else if (!c.use_font && uses_display_font())
        SETUSEDISPLAYFONT(0);
}

// Puts a snapshot back, calling each setter only when its state differs.
void restore_display_settings(const DisplaySettings& old) {
    // Compared byte for byte before DISPLAYFONT is overwritten on the next lines. Otherwise the
    // comparison would always find the two equal.
    const bool font_changed = std::memcmp(&old.font, &DISPLAYFONT, sizeof old.font) != 0;
    PREFS.edit_attr = old.edit_attr;
    PREFS.edit_font = old.edit_font;
    OUTPUTWINDOWPREF = old.output_window;
    qx::interp::g_run.display_delay = old.delay;
    DISPLAYFONT = old.font;
    if (old.grid != TABLEGRID) SETTABLEGRID(old.grid);
    if (old.field_names != SHOWFIELDNAMES) SETSHOWFIELDNAMES(old.field_names);
    if (font_changed) SETDISPLAYFONT(nullptr);
    if (old.use_font != (uses_display_font() ? 1 : 0)) SETUSEDISPLAYFONT(old.use_font);
}

// OK of Display Options: the choice is taken under an error trap; a caught
// error is reported, whatever was taken is put back and the dialog stays.
bool apply_display_options(HWND dialog) {
    // Both the choice and the snapshot are made before anything changes. The captureless lambdas
    // reach them through the void pointer.
    struct Job {
        DisplayChoice choice;
        DisplaySettings old;
    } job{read_display_options(dialog), DisplaySettings::now()};
    // run_trapped returns the caught error, or 0 when the function finished.
    const uint16_t caught = qx::interp::run_trapped(0xFFFF, [](void* p) {
        take_display_options(static_cast<Job*>(p)->choice);
    }, &job);
    if (!caught) return true;
    // The restore runs under its own trap, and any error it raises is not reported.
    qx::interp::run_trapped(0xFFFF, [](void* p) { restore_display_settings(static_cast<Job*>(p)->old); }, &job);
    REPORTERROR(4, caught);
    return false;
}


// Function Key Definition: the key on show is the key number (1 to 10) plus
// the modifier offset (0, 10, 20, 30), numbered as the key texts are.
enum : int {
    // F1 to F10 are items 101 to 110. Items 111 to 114 are the four modifier radios, giving
    // offsets 0, 10, 20 and 30.
    ID_F1 = 101, ID_F10 = 110, ID_SHIFT = 111, ID_SHIFTALT = 114, ID_KEYTEXT = 115, ID_OPENKEYS = 116,
    ID_SAVEKEYS = 117, ID_LISTKEYS = 118,
};
// One state for the dialog, reset on each WM_INITDIALOG. The key index is number + offset, so F3
// with offset 20 is key 23. ready is false while show_key fills the edit, so the EN_CHANGE this
// causes is ignored.
struct FunctionKeyState {
    int number = 1, offset = 0;
    bool ready = false;
    int index() const { return number + offset; }
} g_fk;

void show_key(HWND dialog) {
    // A key with no text shows an empty edit.
    const char* text = qx::interp::function_key_text(g_fk.index());
    DLGSETOEM(dialog, ID_KEYTEXT, reinterpret_cast<QXTEXT>(text ? text : ""));
}

// The edit's text becomes the current key's; false when memory is short.
bool store_key(HWND dialog) {
    // The buffer holds the 255 characters the edit allows plus the terminator.
    char text[256] = {};
    DLGGETOEM(dialog, ID_KEYTEXT, text, sizeof text);
    return qx::interp::set_function_key_text(g_fk.index(), text);
}

// The name chosen for a key file, without its extension.
std::string key_file_choice(uint16_t prompt, uint16_t kind) {
    // Kind 0x2001 is the one key_file_command uses for Save. Only then is the name prefilled from
    // the loaded key file.
    char name[80] = {};
    if (kind == 0x2001) {
        std::string loaded = qx::interp::key_file_lock()->path;
        // Everything up to the last \, / or : is dropped. Example: "C:\KEYS\MY.QXK" becomes
        // "MY.QXK", then "MY" once the extension is cut.
        if (const size_t slash = loaded.find_last_of("\\/:"); slash != std::string::npos) loaded.erase(0, slash + 1);
        std::strncpy(name, loaded.c_str(), sizeof name - 1);
    }
    if (char* dot = std::strrchr(name, '.')) *dot = 0;
    // Any answer other than 1, or an empty name, gives "" and the caller does nothing.
    if (AUTODIALOGBOX(prompt, 0, name, 8, ".QXK", 5, kind) != 1 || !name[0]) return {};
    // Only a typed .QXK ending is removed, in any case. Other extensions stay in the name.
    if (char* dot = std::strrchr(name, '.'); dot && strcasecmp(dot, ".QXK") == 0) *dot = 0;
    return name;
}

// Load or save under an error trap. A caught error is reported and the dialog stays open.
void key_file_command(bool save) {
    const std::string name = key_file_choice(save ? 20154 : 20153, save ? 0x2001 : 0x1001);
    if (name.empty()) return;
    struct Job {
        std::string name;
        bool save;
    } job{name, save};
    const uint16_t caught = qx::interp::run_trapped(0xFFFF, [](void* p) {
        auto* j = static_cast<Job*>(p);
        const std::string path = qx::interp::key_file_path(j->name.c_str());
        if (j->save)
            SAVEKEYFILE(path.c_str());
        else
            LOADKEYFILE(path.c_str());
    }, &job);
    if (caught) REPORTERROR(4, caught);
}

}  // namespace

namespace qx::shell {

// Millimetres become centimetres (times 0.1) or inches (times 0.03937, that is divided by 25.4).
// Example: 25.4 mm shows as "1.00" in inches, and 25 mm as "2.50" in centimetres.
std::string margin_text(double mm) {
    // Two integer places and two decimals, blank-filled before, zero after.
    const NUMFORMAT format{0, 0, 2, 2, ' ', '0'};
    // With no session, '.' and ',' are used as separators.
    const NUMSEPS seps = MAINSESSION ? MAINSESSION->seps : NUMSEPS{'.', ',', 0, "$"};
    const double value = PREFS.metric ? mm * 0.1 : mm * 0.39370078740157477 * 0.1;
    char out[64] = {};
    FILEFORMATNUMBER(value, &format, &seps, out);
    // The blanks that fill the integer places are removed, so " 1.00" becomes "1.00".
    std::string text = out;
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

// Reverses margin_text, using the session's decimal separator or '.' when there is no session.
double margin_from_text(const char* text) {
    const char decimal = MAINSESSION ? MAINSESSION->seps.decimal : '.';
    char part[10] = {};
    // Only the first 9 characters are parsed. A null text reads as empty.
    std::strncpy(part, text ? text : "", 9);
    // Centimetres times 10 give millimetres. Inches are also multiplied by 2.54, so "1.00" in
    // inches gives 10 * 2.54 = 25.4 mm.
    const double value = NUMTEXTTODOUBLE(part, decimal) * 10.0;
    return PREFS.metric ? value : value * 2.54;
}

}  // namespace qx::shell

extern "C" {

void SHOWMARGIN(HWND dialog, int item, double mm) {
    SetDlgItemText(dialog, item, qx::shell::margin_text(mm).c_str());
}


// System Options (help number 165). OK ends the dialog only when apply_system_options accepts the
// values. Cancel ends it with 0.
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

// Messages (help number 167), driven by kMessageBoxes and kBellBoxes.
BOOL OMSGPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            enter_dialog(dialog, 167);
            // A box is checked when its bit is clear.
            for (const MessageSwitch& b : kMessageBoxes) CheckDlgButton(dialog, b.id, (MESSAGEOPTIONS & b.shown) ? 0 : 1);
            for (const MessageSwitch& b : kBellBoxes) CheckDlgButton(dialog, b.id, (MESSAGEBELLS & b.shown) ? 0 : 1);
            CheckDlgButton(dialog, 117, HWNDTIPS ? 1 : 0);
            return 1;
        case WM_DESTROY: RemoveProp(dialog, QX_PROP_DIALOG); return 0;
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case IDOK: {
                    // Starts from every option bit set, keeping 0x800 only if it was already set,
                    // and clears the bits of each checked box. Example: only box 100 checked,
                    // 0x800 clear, gives 0x7FF & ~1 = 0x7FE.
                    uint16_t options = (MESSAGEOPTIONS & 0x800) ? 0xFFF : 0x7FF;
                    for (const MessageSwitch& b : kMessageBoxes)
                        if (IsDlgButtonChecked(dialog, b.id)) options &= uint16_t(~b.stored);
                    // Starts from the union of the bells' stored bits, so any other bit of
                    // MESSAGEBELLS is dropped.
                    uint16_t bells = 0x730;
                    for (const MessageSwitch& b : kBellBoxes)
                        if (IsDlgButtonChecked(dialog, b.id)) bells &= uint16_t(~b.stored);
                    SHOWTOOLTIPS(IsDlgButtonChecked(dialog, 117) ? 1 : 0);
                    // EndDialog only marks the dialog to close. The procedure goes on to store and
                    // write both settings before returning.
                    EndDialog(dialog, 1);
                    MESSAGEOPTIONS = options;
                    MESSAGEBELLS = bells;
                    WRITESETTING(PK_MESSAGES);
                    WRITESETTING(PK_SHOWTOOLTIPS);
                    return 1;
                }
                case IDCANCEL: EndDialog(dialog, 0); return 1;
                // Item 4 posts an F1 key press to the main window.
                case 4:
                    PostMessage(QXGETMAINWIN(dialog), WM_KEYDOWN, VK_F1, 0);
                    return 1;
                default: return 0;
            }
        default: return 0;
    }
}

// Chooses the device FILLFONTLIST enumerates: 0 is the screen, nonzero is the printer.
uint16_t PRINTERFONTSCHOICE = 0;
// Holds the PF_ bits set when a print or display font choice changes.
uint8_t PRINTINGFLAG = 0;

// Lists or copies font data by request from the device PRINTERFONTSCHOICE picks. An empty or null
// face enumerates every face.
void FILLFONTLIST(HWND target, const char* face, int request) {
    HDC printer = PRINTERFONTSCHOICE ? CREATEPRINTERDC(1) : nullptr;
    HDC dc = PRINTERFONTSCHOICE ? printer : GetDC(HWNDFRAME);
    FontListRequest r{target, request, 96};
    // No device context (for example no printer) leaves the target untouched.
    if (!dc) return;
    if (int ppi = GetDeviceCaps(dc, LOGPIXELSY); ppi > 0) r.ppi = ppi;
    SetMapperFlags(dc, 1);
    EnumFonts(dc, face && *face ? face : nullptr, CALLBACK_FLPROC, &r);
    // A printer context was created here and is deleted. The frame's context is released instead.
    if (printer)
        DeleteDC(printer);
    else
        ReleaseDC(HWNDFRAME, dc);
}

// Page Setup (help number 125). Page settings are written only after apply_page_setup accepts
// them.
BOOL FONTPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            enter_dialog(dialog, 125);
            init_page_setup(dialog);
            return 1;
        case WM_DESTROY: RemoveProp(dialog, QX_PROP_DIALOG); return 0;
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case IDOK:
                    if (apply_page_setup(dialog)) {
                        EndDialog(dialog, 1);
                        WRITEPAGESETTINGS();
                    }
                    return 1;
                case IDCANCEL: EndDialog(dialog, 0); return 1;
                case ID_PRINTERFONTS: toggle_printer_fonts(dialog); return 1;
                case ID_FACE:
                    if (HIWORD(wp) == CBN_SELCHANGE) refill_sizes(dialog);
                    return 1;
                case ID_SIZE:
                    if (HIWORD(wp) == CBN_SELCHANGE) PRINTINGFLAG |= PF_PRINTFONTCHANGED;
                    return 1;
                // Opens Display Options on top of Page Setup. DISPLAYOPTIONSDIALOG restores
                // PRINTERFONTSCHOICE afterwards.
                case ID_DISPLAY: DISPLAYOPTIONSDIALOG(); return 1;
                case ID_INCHES:
                case ID_CM:
                    // Either radio flips the unit at once, before OK. The edits are then refilled
                    // from the stored margins in the new unit, replacing any margins typed but not
                    // yet taken.
                    PREFS.metric ^= 1;
                    show_units(dialog);
                    show_margins(dialog, PREFS.margins);
                    return 1;
                default: return 0;
            }
        default: return 0;
    }
}

// Display Options (help number 166). The speed bar is driven by WM_HSCROLL, whose position is read
// as a signed 16-bit value.
BOOL ODISPPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            enter_dialog(dialog, 166);
            init_display_options(dialog);
            return 1;
        case WM_DESTROY: RemoveProp(dialog, QX_PROP_DIALOG); return 0;
        case WM_HSCROLL: scroll_speed(dialog, LOWORD(wp), int16_t(HIWORD(wp))); return 1;
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case IDOK:
                    // Settings are written before the dialog ends, and only when the choice was
                    // taken without error.
                    if (apply_display_options(dialog)) {
                        WRITEDISPLAYSETTINGS();
                        EndDialog(dialog, 1);
                    }
                    return 1;
                case IDCANCEL: EndDialog(dialog, 0); return 1;
                case ID_USEFONT:
                    EnableWindow(GetDlgItem(dialog, ID_GRID), IsDlgButtonChecked(dialog, ID_USEFONT) ? TRUE : FALSE);
                    return 1;
                case ID_DFACE:
                    if (HIWORD(wp) == CBN_SELCHANGE) refill_sizes(dialog, ID_DFACE, ID_DSIZE, PF_DISPLAYFONTCHANGED);
                    return 1;
                case ID_DSIZE:
                    if (HIWORD(wp) == CBN_SELCHANGE) PRINTINGFLAG |= PF_DISPLAYFONTCHANGED;
                    return 1;
                default: return 0;
            }
        default: return 0;
    }
}

// Runs Display Options and returns RUNDIALOG's result. The saved PRINTERFONTSCHOICE is put back,
// undoing the reset to 0 made in init_display_options.
uint16_t DISPLAYOPTIONSDIALOG(void) {
    // The dialog lists the screen's fonts; Page Setup's choice comes back.
    const uint16_t kept = PRINTERFONTSCHOICE;
    const uint16_t result = uint16_t(RUNDIALOG(16049, ODISPPROC, 0));
    PRINTERFONTSCHOICE = kept;
    return result;
}

// Function Key Definition (help number 174). Every command except Cancel first stores the edit's
// text in the current key, so a typed text is kept before another key is shown.
BOOL FKPROC(HWND dialog, UINT msg, WPARAM wp, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG:
            enter_dialog(dialog, 174);
            SendDlgItemMessage(dialog, ID_KEYTEXT, EM_LIMITTEXT, 255, 0);
            CheckRadioButton(dialog, ID_SHIFT, ID_SHIFTALT, ID_SHIFT);
            CheckRadioButton(dialog, ID_F1, ID_F10, ID_F1);
            g_fk = FunctionKeyState{};
            show_key(dialog);
            g_fk.ready = true;
            return 1;
        case WM_DESTROY: RemoveProp(dialog, QX_PROP_DIALOG); return 0;
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            if (id == IDCANCEL) {
                EndDialog(dialog, 0);
                return 1;
            }
            if (id == ID_KEYTEXT && HIWORD(wp) == EN_CHANGE) {
                if (!g_fk.ready) return 1;
                // On the first change, a loaded key file that is not held is locked with
                // LOCKNAMEDFILE. A nonzero result ends the dialog with 0.
                NAMEDFILELOCK* lock = qx::interp::key_file_lock();
                if (lock->path[0] && !(lock->flags & NFL_HELD) && LOCKNAMEDFILE(lock, 0x800)) {
                    EndDialog(dialog, 0);
                    return 1;
                }
            }
            // Failing to store the text ends the dialog with 0, the same result as Cancel, so
            // FUNCTIONKEYSDIALOG puts back every text.
            if (!store_key(dialog)) {
                NOMEMORYBOX();
                EndDialog(dialog, 0);
                return 1;
            }
            if (id == IDOK) {
                // Ends with 2 when the list box is checked, which makes FUNCTIONKEYSDIALOG list
                // the keys, or with 1 otherwise.
                EndDialog(dialog, IsDlgButtonChecked(dialog, ID_LISTKEYS) ? 2 : 1);
                return 1;
            }
            if (id >= ID_F1 && id <= ID_F10) {
                // Item 101 is key 1 and item 110 is key 10.
                g_fk.number = id - 100;
                CheckRadioButton(dialog, ID_F1, ID_F10, id);
            } else if (id >= ID_SHIFT && id <= ID_SHIFTALT) {
                // Item 111 gives offset 0 and item 113 gives offset 20.
                g_fk.offset = (id - ID_SHIFT) * 10;
                CheckRadioButton(dialog, ID_SHIFT, ID_SHIFTALT, id);
            } else if (id == ID_OPENKEYS || id == ID_SAVEKEYS) {
                key_file_command(id == ID_SAVEKEYS);
            } else {
                // Other items reach here after their text was stored. Edit notifications return 1
                // and everything else returns 0.
                return id == ID_KEYTEXT;
            }
            // The chosen key's text is shown with ready off, so the edit's own change notice
            // stores nothing.
            g_fk.ready = false;
            show_key(dialog);
            g_fk.ready = true;
            SetFocus(GetDlgItem(dialog, ID_KEYTEXT));
            return 1;
        }
        default: return 0;
    }
}

// Runs Function Key Definition. A result of 0 (Cancel, a failed lock or short memory) puts back
// the texts saved here. A result of 2 lists the keys in an output window.
uint16_t FUNCTIONKEYSDIALOG(void) {
    // The texts as they were, to put back when the dialog is cancelled.
    std::vector<std::string> backup(qx::interp::kFunctionKeys);
    // Tracks which keys had text. A key that had none is reset with nullptr rather than an empty
    // text.
    std::vector<bool> defined(qx::interp::kFunctionKeys);
    // Index 0 is never used, because key indices start at 1.
    for (int n = 1; n < qx::interp::kFunctionKeys; ++n)
        if (const char* text = qx::interp::function_key_text(n)) {
            backup[size_t(n)] = text;
            defined[size_t(n)] = true;
        }
    const uint16_t result = uint16_t(RUNDIALOG(16024, FKPROC, 0));
    if (result == 0)
        for (int n = 1; n < qx::interp::kFunctionKeys; ++n)
            if (!qx::interp::set_function_key_text(n, defined[size_t(n)] ? backup[size_t(n)].c_str() : nullptr))
                RAISEERROR(qx::msg::kInsufficientMemory);
    // The keys are listed into an output window opened for this, and output is then sent to
    // destination 0.
    if (result == 2) {
        OPENOUTPUTWINDOW(20385, 0, 0);
        qx::interp::list_function_keys();
        qx::interp::set_output_destination(0);
    }
    return result;
}

// RUNDIALOG's result for the Page Setup dialog, run by FONTPROC.
uint16_t PAGESETUPDIALOG(void) {
    return uint16_t(RUNDIALOG(16031, FONTPROC, 0));
}

// RUNDIALOG's result for the System Options dialog, run by OPTPROC.
uint16_t SYSTEMOPTIONSDIALOG(void) {
    return uint16_t(RUNDIALOG(16022, OPTPROC, 0));
}

// RUNDIALOG's result for the Messages dialog, run by OMSGPROC.
uint16_t MESSAGESDIALOG(void) {
    return uint16_t(RUNDIALOG(16048, OMSGPROC, 0));
}

}  // extern "C"
