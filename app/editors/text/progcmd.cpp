// The Program Command dialog, which takes one command of the language to
// run at once and steps through the command history, and the Select
// Program Command dialog, which lists the history for choosing, deleting
// and limiting.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editors/editors.h"
#include "editors/text/dialogs.h"
#include "ports/programs.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/cruncher.h"
#include "qx/dlgctl.h"
#include "qxplat/charset.h"
#include "qxplat/controls.h"
#include "qxplat/gdi.h"

using namespace qxplat;
using namespace qx::host;

namespace qx::editors {

namespace {

// Stored by enter as the dialog's QX_PROP_DIALOG property.
constexpr uint16_t kHelp = 171;
constexpr int kCommandBox = 120, kNext = 107, kPrevious = 106, kSelect = 100;
constexpr int kMaximumBox = 102, kHistoryList = 103, kDelete = 101;
// Set in a history line's editor_byte by Delete; marked lines leave the history only when the
// Select dialog ends with OK, and each fill clears the mark so that marks from a cancelled run are
// dropped.
constexpr uint8_t kMarkedForDeletion = 0x04;
constexpr UINT kFocusTimer = 6;
// Limits the command box; g_command holds a blank, up to 255 characters and a NUL.
constexpr size_t kCommandMax = 255;

// One blank, then the command: a line that started with a non-blank would
// be read as a label.
char g_command[kCommandMax + 2] = {};
// The Select dialog's buffer for the chosen text.
char* g_chosen = nullptr;

// The history's lines start after its first node; the result is null when there is no history
// program or it has no lines.
PROGRAMLINE* history_first() {
    PROGRAMRECORD* h = g_programs.history_program();
    if (!h || !h->lines.first) return nullptr;
    return reinterpret_cast<PROGRAMLINE*>(h->lines.first->next);
}

std::string history_text(const PROGRAMLINE* line) {
    return line->text[0] ? qx::uncrunch_line(line->text) : std::string();
}

void enable_steps(HWND dialog) {
    // history_line with a null buffer only queries: mode 4 enables Previous, mode 2 enables Next
    // and mode 1 enables Select.
    EnableWindow(GetDlgItem(dialog, kPrevious), g_programs.history_line(nullptr, 4) != 0);
    EnableWindow(GetDlgItem(dialog, kNext), g_programs.history_line(nullptr, 2) != 0);
    EnableWindow(GetDlgItem(dialog, kSelect), g_programs.history_line(nullptr, 1) != 0);
}

void enter(HWND dialog) {
    SetProp(dialog, QX_PROP_DIALOG, reinterpret_cast<HANDLE>(uintptr_t(kHelp)));
    // Centres against the parent window, or against the frame when there is none.
    DLGPOSITION(dialog, GetParent(dialog) ? GetParent(dialog) : HWNDFRAME, 0, 0, 0);
}

std::string box_text(HWND dialog, int id) {
    char text[kCommandMax + 1] = {};
    DLGGETOEM(dialog, id, text, sizeof text);
    return text;
}

// The list's line as OEM text.
std::string list_line(HWND list, int index) {
    // A length of 0 or LB_ERR gives empty text; the buffer gets one byte more for the NUL, and the
    // ANSI entry is converted back to OEM.
    const LRESULT n = SendMessage(list, LB_GETTEXTLEN, WPARAM(index), 0);
    if (n <= 0) return std::string();
    std::string ansi(size_t(n) + 1, '\0');
    SendMessage(list, LB_GETTEXT, WPARAM(index), reinterpret_cast<LPARAM>(ansi.data()));
    ansi.resize(std::strlen(ansi.c_str()));
    std::string oem(ansi.size() + 1, '\0');
    AnsiToOem(ansi.c_str(), oem.data());
    oem.resize(std::strlen(oem.c_str()));
    return oem;
}

void fill_history_list(HWND dialog) {
    HWND list = GetDlgItem(dialog, kHistoryList);
    SetDlgItemInt(dialog, kMaximumBox, g_programs.history_limit(), FALSE);
    // Four digits at most, so a limit typed in the box is no more than 9999.
    SendDlgItemMessage(dialog, kMaximumBox, EM_LIMITTEXT, 4, 0);
    // The list's own font is selected so that entries are measured as shown; the widest entry plus
    // one average character sets the horizontal scroll extent.
    HDC dc = GetDC(list);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(list, WM_GETFONT, 0, 0)));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    int widest = 0, chosen = -1, count = 0;
    const std::string wanted = g_chosen ? std::string(g_chosen) : std::string();
    for (PROGRAMLINE* line = history_first(); line; line = reinterpret_cast<PROGRAMLINE*>(line->link.next)) {
        line->editor_byte &= uint8_t(~kMarkedForDeletion);
        const std::string oem = history_text(line);
        // Empty history lines get no entry.
        if (oem.empty()) continue;
        std::string ansi(oem.size() + 1, '\0');
        OemToAnsi(oem.c_str(), ansi.data());
        ansi.resize(oem.size());
        const int at = int(SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(ansi.c_str())));
        if (at < 0) continue;
        // The entry keeps its history line, so Delete can mark the line.
        SendMessage(list, LB_SETITEMDATA, WPARAM(at), reinterpret_cast<LPARAM>(line));
        const SIZE size = GetTextExtent(dc, ansi.c_str(), int(ansi.size()));
        widest = std::max(widest, int(size.cx));
        if (oem == wanted) chosen = at;
        ++count;
    }
    SelectObject(dc, old);
    ReleaseDC(list, dc);
    SendMessage(list, LB_SETHORIZONTALEXTENT, WPARAM(widest + tm.tmAveCharWidth), 0);
    // Selects the entry equal to the command box's text, or else the last entry.
    if (count) SendMessage(list, LB_SETCURSEL, WPARAM(chosen >= 0 ? chosen : count - 1), 0);
}

void delete_selected(HWND dialog) {
    HWND list = GetDlgItem(dialog, kHistoryList);
    const int at = int(SendMessage(list, LB_GETCURSEL, 0, 0));
    if (at < 0) {
        // Beeps and does nothing when no entry is selected.
        MessageBeep(0);
        return;
    }
    if (auto* line = reinterpret_cast<PROGRAMLINE*>(SendMessage(list, LB_GETITEMDATA, WPARAM(at), 0)))
        line->editor_byte |= kMarkedForDeletion;
    // The entry leaves the list at once; the line is only marked, and the selection moves to the
    // same index or to the new last entry.
    SendMessage(list, LB_DELETESTRING, WPARAM(at), 0);
    const int count = int(SendMessage(list, LB_GETCOUNT, 0, 0));
    if (count > 0) SendMessage(list, LB_SETCURSEL, WPARAM(std::min(at, count - 1)), 0);
    SetFocus(list);
}

void take_selection(HWND dialog) {
    HWND list = GetDlgItem(dialog, kHistoryList);
    const int at = int(SendMessage(list, LB_GETCURSEL, 0, 0));
    if (g_chosen && at >= 0) {
        const std::string oem = list_line(list, at);
        // Copies at most kCommandMax characters and then terminates the text, matching the
        // 256-byte buffer in PROGCMDPROC.
        std::strncpy(g_chosen, oem.c_str(), kCommandMax);
        g_chosen[kCommandMax] = 0;
    }
    // The marked lines go first, so that a smaller maximum keeps the newest of the others.
    for (PROGRAMLINE* line = history_first(); line;) {
        // The next line is read before the current one may be dropped.
        auto* next = reinterpret_cast<PROGRAMLINE*>(line->link.next);
        if (line->editor_byte & kMarkedForDeletion) g_programs.drop_history_line(line);
        line = next;
    }
    char number[8] = {};
    GetDlgItemText(dialog, kMaximumBox, number, sizeof number);
    const char* p = number;
    while (*p == ' ') ++p;
    // Leading blanks are skipped; text that does not start with a digit leaves the limit
    // unchanged, and strtoul stops at the first non-digit, so "12a" sets 12.
    if (*p >= '0' && *p <= '9') g_programs.change_history_limit(uint16_t(std::strtoul(p, nullptr, 10)));
}

}  // namespace

// After a successful PROGCMDRUN this is the command without line breaks; after a cancel it is
// empty.
const char* program_command_text() { return g_command; }

}  // namespace qx::editors

using namespace qx::editors;

extern "C" {

BOOL PROGCMDSELPROC(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
        case WM_INITDIALOG:
            // The caller's buffer: lp, or the one set before a run whose parameter is 0.
            if (lp) g_chosen = reinterpret_cast<char*>(lp);
            enter(dialog);
            fill_history_list(dialog);
            // Returning 1 lets the system place the focus, so a 60 ms timer moves it to the list
            // afterwards.
            SetTimer(dialog, kFocusTimer, 60, nullptr);
            return 1;
        case WM_TIMER:
            if (wp == kFocusTimer) {
                KillTimer(dialog, kFocusTimer);
                SetFocus(GetDlgItem(dialog, kHistoryList));
            }
            return 1;
        case WM_DESTROY:
            // The timer is killed again in case the dialog closed before it fired.
            KillTimer(dialog, kFocusTimer);
            RemoveProp(dialog, QX_PROP_DIALOG);
            return 0;
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case kHistoryList:
                    // A double click acts as OK; other list notifications are ignored.
                    if (HIWORD(wp) != LBN_DBLCLK) return 0;
                    [[fallthrough]];
                case IDOK:
                    take_selection(dialog);
                    EndDialog(dialog, 1);
                    return 1;
                case IDCANCEL:
                    EndDialog(dialog, 0);
                    return 1;
                case kDelete:
                    delete_selected(dialog);
                    return 1;
                case 4:
                    // Control 4 posts F1 to the main window.
                    PostMessage(QXGETMAINWIN(dialog), WM_KEYDOWN, VK_F1, 0);
                    return 1;
                default:
                    return 0;
            }
        default:
            return 0;
    }
}

BOOL PROGCMDPROC(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
    (void)lp;
    switch (message) {
        case WM_INITDIALOG:
            enter(dialog);
            SendDlgItemMessage(dialog, kCommandBox, EM_LIMITTEXT, kCommandMax, 0);
            // Shows the command without the leading blank.
            DLGSETOEM(dialog, kCommandBox, reinterpret_cast<QXTEXT>(g_command + 1));
            SendDlgItemMessage(dialog, kCommandBox, EM_SETSEL, 0, -1);
            enable_steps(dialog);
            SetFocus(GetDlgItem(dialog, kCommandBox));
            // Returns 0 so that Windows keeps the focus set on the command box.
            return 0;
        case WM_DESTROY:
            RemoveProp(dialog, QX_PROP_DIALOG);
            return 0;
        case WM_COMMAND: {
            const int id = LOWORD(wp);
            switch (id) {
                case kPrevious:
                case kNext: {
                    char text[kCommandMax + 2] = {};
                    // Mode 8 is added to fill the buffer; the box changes only when a line came
                    // back.
                    if (g_programs.history_line(text, uint16_t((id == kPrevious ? 4 : 2) | 8)))
                        DLGSETOEM(dialog, kCommandBox, reinterpret_cast<QXTEXT>(text));
                    enable_steps(dialog);
                    HWND pressed = GetDlgItem(dialog, id);
                    // The focus stays on the pressed button unless the step left it disabled.
                    SetFocus(IsWindowEnabled(pressed) ? pressed : GetDlgItem(dialog, kCommandBox));
                    return 1;
                }
                case kSelect: {
                    char chosen[kCommandMax + 1] = {};
                    const std::string now = box_text(dialog, kCommandBox);
                    std::strncpy(chosen, now.c_str(), kCommandMax);
                    // Dialog parameters are 32 bits wide: the buffer is handed over beside them.
                    g_chosen = chosen;
                    const intptr_t r = g_windows.run_dialog_template(16073, PROGCMDSELPROC, 0);
                    // chosen is local to this case, so the pointer is cleared before it goes out
                    // of scope.
                    g_chosen = nullptr;
                    if (r == 1) DLGSETOEM(dialog, kCommandBox, reinterpret_cast<QXTEXT>(chosen));
                    enable_steps(dialog);
                    return 1;
                }
                case IDOK: {
                    const std::string text = box_text(dialog, kCommandBox);
                    // The text goes after g_command[0], so the leading blank is kept.
                    std::strncpy(g_command + 1, text.c_str(), kCommandMax);
                    g_command[kCommandMax + 1] = 0;
                    EndDialog(dialog, 1);
                    return 1;
                }
                case IDCANCEL:
                    EndDialog(dialog, 0);
                    return 1;
                case 4:
                    PostMessage(QXGETMAINWIN(dialog), WM_KEYDOWN, VK_F1, 0);
                    return 1;
                default:
                    return 0;
            }
        }
        default:
            return 0;
    }
}

uint16_t PROGCMDRUN(void) {
    g_command[0] = ' ';
    g_command[1] = 0;
    // Mode 1|8 prefills the command from the history.
    g_programs.history_line(g_command + 1, 1 | 8);
    g_command[kCommandMax + 1] = 0;
    if (g_windows.run_dialog_template(16072, PROGCMDPROC, 0) != 1) {
        // A cancel leaves g_command empty.
        g_command[0] = 0;
        return 0;
    }
    std::string text = g_command;
    // When the command itself starts with a blank, the added blank is dropped.
    if (text.size() > 1 && text[1] == ' ') text.erase(0, 1);
    std::string joined;
    // CR becomes a blank and LF is dropped, so "A\r\nB" becomes "A B".
    for (char c : text) {
        if (c == '\r')
            joined.push_back(' ');
        else if (c != '\n')
            joined.push_back(c);
    }
    std::strncpy(g_command, joined.c_str(), kCommandMax + 1);
    g_command[kCommandMax + 1] = 0;
    return 1;
}

}  // extern "C"
