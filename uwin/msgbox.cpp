// Message boxes by message number, string id or text.
#include "qx/msgbox.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "qx/resources.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "qxplat/kernel.h"
#include "qxplat/user.h"
#include "winutil_internal.h"

using namespace qxplat;
using qx::uwin::main_window;

namespace {

// kTitleMax caps the caption text in QXMSGBOX; kMessageMax caps the text looked up by message
// number in QXERROR, including any lock holder's name appended to it.
constexpr size_t kTitleMax = 80;
constexpr size_t kMessageMax = 80;
// kBodyMax bounds the joined two-part body and the trimmed insert of QXERROR, and kPartMax bounds
// the first part alone. An SQL error whose message and insert together exceed kSqlInsertLimit
// shows only the insert.
constexpr size_t kBodyMax = 145;
constexpr size_t kPartMax = 144;
constexpr size_t kSqlInsertLimit = 128;

// Message numbers that QXERROR treats on their own, and string resource ids. The message number
// plus kErrorBoxBase is what the main window receives while an error box is up.
enum : uint16_t {
    kMsgNoMemory = 88,
    kMsgRecordLocked = 130,
    kMsgFileLocked = 137,
    kMsgDiskFull = 153,
    kMsgSqlError = 182,
    kStrFreeDiskSpace = 20034,
    kStrCantCreateDialog = 20537,
    kStrOutOfMemory = 20538,
    kErrorBoxBase = 2000,
};

// The main window gets the number plus base before the box and 0 after it; nothing is sent when
// main_window finds no main window.
void notify_main(HWND window, WPARAM wp) {
    if (HWND main = main_window(window)) SendMessage(main, QXWM_ERRORBOX, wp, 0);
}

// Turns a MessageBox answer into 1, 0 or 2. For example, IDNO from an MB_YESNO box gives 0, but
// IDNO from MB_YESNOCANCEL gives 2; IDCANCEL, IDABORT and any other answer give 0.
int16_t map_answer(int answer, uint16_t style) {
    switch (answer) {
        case IDOK:
        case IDRETRY:
        case IDYES:
            return 1;
        case IDNO:
            return (style & MB_TYPEMASK) == MB_YESNO ? 0 : 2;
        case IDIGNORE:
            return 2;
        default:
            return 0;
    }
}

}  // namespace

// Enumeration callback that collects the enabled, visible top-level or popup windows into the
// POPUPLIST passed through lp. Returning FALSE stops the enumeration once the count reaches 20.
QX_EXPORT BOOL GETPOPUPS(HWND window, LPARAM lp) {
    auto* list = reinterpret_cast<POPUPLIST*>(lp);
    if (!list) return FALSE;
    const DWORD style = DWORD(GetWindowLong(window, GWL_STYLE));
    // A child window that is not also a popup is skipped, but the enumeration goes on.
    if ((style & WS_CHILD) && !(style & WS_POPUP)) return TRUE;
    if (!IsWindowEnabled(window) || !IsWindowVisible(window)) return TRUE;
    list->windows[list->count++] = window;
    return list->count < 20 ? TRUE : FALSE;
}

// With enable 0, it records the active window and disables every collected window except window
// itself. With a nonzero enable, it enables again those that still exist. Both calls must use the
// same list, as DOQXMSGBOX and DLGNUMFORMAT do, and the result is always 0.
QX_EXPORT uint16_t ENABLEWINDOWPOPUPS(HWND window, POPUPLIST* list, int16_t enable) {
    if (!list) return 0;
    if (!enable) {
        list->count = 0;
        list->active = GetActiveWindow();
        EnumTaskWindows(GetWindowTask(window), GETPOPUPS, reinterpret_cast<LPARAM>(list));
        for (uint16_t i = 0; i < list->count; ++i)
            if (list->windows[i] != window) EnableWindow(list->windows[i], FALSE);
        return 0;
    }
    bool back = false;
    // The i < 20 bound keeps the loop inside the list's slots whatever count holds.
    for (uint16_t i = 0; i < list->count && i < 20; ++i) {
        if (list->windows[i] == window || !IsWindow(list->windows[i])) continue;
        EnableWindow(list->windows[i], TRUE);
        // back becomes true when the window that was active before the disabling is among the
        // windows enabled again.
        back = back || list->windows[i] == list->active;
    }
    // A box owned by the window gave the activation to it while the window
    // the user worked in was disabled: that one gets it back.
    if (back && window && GetActiveWindow() == window && IsWindowVisible(list->active))
        SetActiveWindow(list->active);
    return 0;
}

QX_EXPORT int16_t DOQXMSGBOX(HWND window, const char* title, const char* body, uint16_t style) {
    // The body is shown in ANSI; a copy is converted, the caller's text stays.
    std::string text = body ? body : "";
    // The conversion works in place on the copy and keeps its length.
    OemToAnsiBuff(text.data(), text.data(), text.size());
    MessageBeep(style);
    // While MessageBox runs, the task's other enabled windows are disabled, so the box stops input
    // to all of them. They are enabled again before the answer is mapped.
    POPUPLIST disabled{};
    ENABLEWINDOWPOPUPS(window, &disabled, 0);
    const int answer = MessageBox(window, text.c_str(), title ? title : "", style);
    ENABLEWINDOWPOPUPS(window, &disabled, 1);
    return map_answer(answer, style);
}

QX_EXPORT int16_t QXMSGBOX(HWND window, QXTEXT title, QXTEXT part1, QXTEXT part2, uint16_t style) {
    // The body is part1, a blank line, then part2. For example, a 9-character part1 becomes 11
    // characters with "\n\n", and part2 is then cut to 145 - 11 = 134 characters. An empty part1
    // gets only one newline before part2.
    std::string body = qx::uwin::oem_text(part1, kPartMax);
    if (part2 && body.size() <= kPartMax) {
        if (!body.empty()) body += '\n';
        body += '\n';
        if (body.size() < kBodyMax) body += qx::uwin::oem_text(part2, kBodyMax - body.size());
    }
    std::string caption;
    // QXPROP_SYSNAME asks for the system title of the window. A string id is loaded through
    // ansi_text and any other title through oem_text, both to at most kTitleMax characters.
    if (title == QXPROP_SYSNAME)
        caption = qx::uwin::system_title(window);
    else if (qx::uwin::is_string_id(title))
        caption = qx::uwin::ansi_text(title, kTitleMax);
    else
        caption = qx::uwin::oem_text(title, kTitleMax);  // copied as given
    return DOQXMSGBOX(window, caption.c_str(), body.c_str(), style);
}

// A two-part box that always has the system title as its caption.
QX_EXPORT int16_t QXMSGREQ(HWND window, QXTEXT part1, QXTEXT part2, uint16_t style) {
    return QXMSGBOX(window, QXPROP_SYSNAME, part1, part2, style);
}

QX_EXPORT int16_t QXERRMSGREQ(HWND window, const char* fallback, uint16_t id, uint16_t style) {
    // The resource string takes precedence; the fallback is used only when the id loads as empty
    // text. The result becomes the single part of the box.
    std::string text = qx::load_oem_string(id);
    if (text.empty()) text = fallback ? fallback : "";
    return QXMSGREQ(window, qx::text_arg(text.c_str()), 0, style);
}

QX_EXPORT int16_t QXNOMEMORY(HWND window) {
    return QXERRMSGREQ(window, "Out of Memory", kStrOutOfMemory, MB_SYSTEMMODAL | MB_ICONHAND);
}

QX_EXPORT int16_t QXNODIALOG(HWND window) {
    return QXERRMSGREQ(window, "Cannot Create Dialog Box", kStrCantCreateDialog, MB_ICONHAND);
}

QX_EXPORT int16_t QXERROR(HWND window, const char* text, uint16_t number) {
    // Bits outside QXERR_NUMBER are flags; QXERR_TWOBUTTON and QXERR_RETRY choose the buttons
    // below.
    const uint16_t n = number & QXERR_NUMBER;
    notify_main(window, WPARAM(n + kErrorBoxBase));
    // The out-of-memory path ignores its box's answer and returns 1.
    int16_t answer = 1;
    if (n == kMsgNoMemory) {
        QXNOMEMORY(window);
    } else {
        std::string message = qx::uwin::oem_text(n, kMessageMax);
        if (n == kMsgRecordLocked || n == kMsgFileLocked) {
            // The holder's name is another user's text: it fills at most the
            // message's room.
            if (HWND main = main_window(window))
                if (const char* holder = reinterpret_cast<const char*>(QXGETPROPL(main, QXPROP_INUSENAME)))
                    message += std::string(holder, strnlen(holder, kMessageMax - message.size()));
        }
        std::string insert;
        // QX_ERRORTEXT_KEEP takes the text stored earlier through QXSETERRORTEXT; a null text adds
        // nothing.
        if (text == QX_ERRORTEXT_KEEP)
            insert = QXGETERRORTEXT();
        else if (text)
            insert = text;

        // One OK button by default. With QXERR_TWOBUTTON the buttons are Retry/Cancel when
        // QXERR_RETRY is set, and OK/Cancel otherwise.
        uint16_t style = MB_ICONEXCLAMATION | MB_OK;
        if (number & QXERR_TWOBUTTON)
            style = MB_ICONEXCLAMATION | ((number & QXERR_RETRY) ? MB_RETRYCANCEL : MB_OKCANCEL);

        if (n == kMsgDiskFull) {
            // The disk-full message is shown first, with the free-disk-space string id as the
            // second part.
            answer = QXMSGREQ(window, qx::text_arg(message.c_str()), kStrFreeDiskSpace, style);
        } else if (n == kMsgSqlError && message.size() + insert.size() > kSqlInsertLimit) {
            // The server's message alone.
            answer = DOQXMSGBOX(window, qx::uwin::system_title(window).c_str(), insert.c_str(), style);
        } else {
            // The insert is trimmed so that insert, blank line and message fit kBodyMax. For
            // example, a 60-character message with a 100-character insert gives 162 > 145, so the
            // insert is cut to 83. The message is at most 80 characters, so the new size stays
            // non-negative.
            if (insert.size() + message.size() + 2 > kBodyMax) insert.resize(kBodyMax - 2 - message.size());
            // The insert goes first and the looked-up message second.
            answer = QXMSGREQ(window, qx::text_arg(insert.c_str()), qx::text_arg(message.c_str()), style);
        }
    }
    // The stored error text is cleared after every error, so a later QX_ERRORTEXT_KEEP does not
    // show it again.
    QXSETERRORTEXT(nullptr, 0);
    notify_main(window, 0);
    return answer;
}

// Maps an internal result code to a message number that QXERROR can show. 0 stays 0, and any
// unlisted code gives the internal-error message.
QX_EXPORT uint16_t QXERRTOERR(uint16_t code) {
    switch (code) {
        case 0:
            return 0;
        case 3:
            return 88;  // "Insufficient memory"
        case 4:
            return 63;  // "Problem allocating memory"
        case 7:
            return 153;  // "Write failed. Disk is full"
        case 8:
            return 52;  // "Can't open this file"
        case 9:
            return 75;  // "Problem reading data file"
        case 10:
            return 76;  // "Problem writing data file"
        case 11:
            return 77;  // "Problem positioning in data file"
        default:
            return 89;  // "Internal error"
    }
}

QX_EXPORT void DOQXASSERT(const char* expression, const char* file, int16_t line) {
    char text[512];
    // snprintf truncates the assertion text to 511 characters plus the NUL.
    std::snprintf(text, sizeof text, "Expression %s, File %s, Line %d\n\nTry to continue?",
                  expression ? expression : "", file ? file : "", int(line));
    // No maps to 0 and ends the program through FatalExit; Yes returns, and execution continues
    // past the assertion.
    if (DOQXMSGBOX(nullptr, "QUAXEL ASSERTION FAILED", text, MB_ICONHAND | MB_YESNO) == 0) FatalExit(1);
}
