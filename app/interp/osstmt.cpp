// Starting programs, SENDKEYS, APPACTIVATE, MCISEND, HELP and CLOSE HELP.
#include "interp/osstmt.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "interp/setstmt.h"
#include "interp/variables.h"
#include "qx/errortext.h"
#include "qx/help.h"
#include "qx/media.h"
#include "qx/reqdlg.h"
#include "qx/resources.h"
#include "qx/tokens.h"
#include "qx/util_dos.h"
#include "qxplat/charset.h"
#include "qxplat/dos.h"
#include "qxplat/exec.h"
#include "qxplat/user.h"
#include "qxplat/winhelp.h"
#include "qx/appstate.h"
#include "interp/statements.h"

using namespace qx::interp;
using namespace qxplat;

namespace {

// --- Starting programs ------------------------------------------------------

bool executable(const std::string& host) {
    // True only for a regular file the process may execute, so a folder with its execute bit set
    // never counts as a program.
    struct stat st;
    return ::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(host.c_str(), X_OK) == 0;
}

std::string lower(std::string s) {
    // Each byte goes through unsigned char before tolower, so characters above 127 don't reach it
    // as negative values.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The names to try for a file name: as it is, and without an extension also
// with ".EXE" and ".COM".
std::vector<std::string> candidates(const std::string& name, bool has_extension) {
    std::vector<std::string> c{name};
    if (!has_extension) {
        // The suffixes are upper case; in_host_folder also tries the lower-case form, so "edit"
        // can be found as "edit.exe".
        c.push_back(name + ".EXE");
        c.push_back(name + ".COM");
    }
    return c;
}

// The host path of name in a host folder (the exact name, then lower case).
std::string in_host_folder(const std::string& folder, const std::vector<std::string>& names) {
    for (const std::string& n : names) {
        // Each candidate is tried as given and then in lower case, e.g. "EDIT.EXE" then
        // "edit.exe"; the first executable path wins.
        for (const std::string& form : {n, lower(n)}) {
            // A slash is added only when the folder lacks one: "/usr/bin" and "EDIT" give
            // "/usr/bin/EDIT", while "/opt/" gives "/opt/EDIT".
            const std::string path = folder + (folder.empty() || folder.back() != '/' ? "/" : "") + form;
            if (executable(path)) return path;
        }
    }
    return "";
}

// The host path of a DOS path that names an executable file, or empty.
std::string dos_executable(const std::string& dos_path) {
    std::string host;
    // A DOS path that can't be mapped to a host path is treated like a missing file.
    if (dos_to_host(dos_path.c_str(), &host) != 0) return "";
    return executable(host) ? host : "";
}

// A name with a folder is looked for only there, as the DOS path dir + name, so dir must end in a
// separator as PATHSPLIT and ask_folder leave it. A bare name is tried in the DOS current
// directory, then the program's folder, then each PATH folder in order.
std::string find_program(const std::string& dir, const std::string& name, bool has_extension) {
    const std::vector<std::string> names = candidates(name, has_extension);
    if (!dir.empty()) {
        for (const std::string& n : names)
            if (std::string host = dos_executable(dir + n); !host.empty()) return host;
        return "";
    }
    for (const std::string& n : names)
        if (std::string host = dos_executable(n); !host.empty()) return host;
    if (std::string host = in_host_folder(program_dir(), names); !host.empty()) return host;
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "";
    size_t start = 0;
    // The "<=" lets the entry after the last ':' be read. "/bin::usr" yields "/bin", "" and "usr",
    // and only "/bin" is searched because empty and relative entries are skipped.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        const std::string folder = list.substr(start, end - start);
        if (!folder.empty() && folder[0] == '/')
            if (std::string host = in_host_folder(folder, names); !host.empty()) return host;
        // When no ':' is left, end is the size and start becomes size + 1, which ends the loop.
        start = end + 1;
    }
    return "";
}

// Asks for the folder of a program not found (interactive starts): the
// folder typed, or empty when cancelled.
std::string ask_folder(const std::string& name) {
    // 66 characters as max_len allows, plus the terminator.
    char text[67] = {};
    AUTODLGREQUEST r{};
    r.owner = HWNDFRAME;
    char prompt[96];
    // The prompt leaves 13 bytes free so that strncat can add at most 12 characters of the name
    // and its terminator.
    QXLOADOEMSTRING(20032, prompt, sizeof prompt - 13);
    std::strncat(prompt, name.c_str(), 12);
    r.prompt = reinterpret_cast<QXTEXT>(prompt);
    r.title = 20031;
    r.text = text;
    r.max_len = 66;
    r.flags_a = ADA_NEEDTEXT;
    // Any result but 1 counts as cancelled.
    if (AUTODIALOG(&r) != 1) return "";
    std::string dir = text;
    // A backslash is added so that find_program can append the name: "C:\APPS" becomes "C:\APPS\",
    // while "C:" and "C:\APPS\" stay as typed.
    if (!dir.empty() && dir.back() != '\\' && dir.back() != ':') dir += '\\';
    return dir;
}

// The host folder of the DOS current directory: a started program's own
// current directory, so that names it is given mean what they mean here.
std::string current_host_folder() {
    uint16_t drive = 0;
    char dir[qx::dos::kPathMax + 1] = {};
    // Drive 0 is A. With drive 2 and directory "WORK" the DOS path is "C:\WORK". Any failure gives
    // an empty folder.
    if (dos_get_drive(&drive) != 0 || dos_get_cur_dir(0, dir, sizeof dir) != 0) return "";
    const std::string dos = std::string(1, char('A' + drive)) + ":\\" + dir;
    std::string host;
    return dos_to_host(dos.c_str(), &host) == 0 ? host : "";
}

// Polls the process with a timeout of 100 and checks the break key between polls. A break raises
// the error, which ends the wait.
void wait_for(int process) {
    while (!process_ended(process, 100))
        if (break_key_pressed()) RAISEERROR(qx::msg::kBreak);
}

// --- SENDKEYS ------------------------------------------------------------------

struct KeyName {
    const char* name;
    UINT vk;
};
// Names are matched ignoring case, and several aliases share a key ("bs", "bksp" and "backspace").
constexpr KeyName kKeyNames[] = {
    {"capslock", VK_CAPITAL}, {"numlock", VK_NUMLOCK}, {"scrolllock", VK_SCROLL}, {"backspace", VK_BACK},
    {"bs", VK_BACK},          {"bksp", VK_BACK},       {"break", VK_CANCEL},      {"clear", VK_CLEAR},
    {"delete", VK_DELETE},    {"del", VK_DELETE},      {"down", VK_DOWN},         {"end", VK_END},
    {"enter", VK_RETURN},     {"escape", VK_ESCAPE},   {"esc", VK_ESCAPE},        {"help", VK_HELP},
    {"home", VK_HOME},        {"insert", VK_INSERT},   {"left", VK_LEFT},         {"pgdn", VK_NEXT},
    {"pgup", VK_PRIOR},       {"prtsc", VK_SNAPSHOT},  {"right", VK_RIGHT},       {"tab", VK_TAB},
    {"up", VK_UP},
};

// kModifiers is the count, and it sizes mode, down_ and kModifierKey, which are all indexed by
// these values.
enum Modifier { kShift, kCtrl, kAlt, kModifiers };
constexpr UINT kModifierKey[kModifiers] = {VK_SHIFT, VK_CONTROL, VK_MENU};

class KeySender {
public:
    explicit KeySender(HWND target) : target_(target) {}

    // Modifier states: 0 off, 1 for the next key, 2 up to the matching ')'.
    uint8_t mode[kModifiers] = {0, 0, 0};

    // Every modifier whose mode is set is pressed first and stays down until end_key. Shift and
    // Ctrl that only this character needs are pressed around its count down/up pairs. While Alt is
    // down the pairs are posted as system keys.
    void key(UINT vk, uint16_t count, bool shift = false, bool ctrl = false) {
        for (int m = 0; m < kModifiers; ++m)
            if (mode[m]) press(m);
        // If "+" already holds Shift for "{A}", Shift is neither pressed again nor let go here.
        const bool extra_shift = shift && !down_[kShift];
        const bool extra_ctrl = ctrl && !down_[kCtrl];
        if (extra_shift) press(kShift);
        if (extra_ctrl) press(kCtrl);
        for (uint16_t i = 0; i < count; ++i) {
            post(alt() ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, false);
            post(alt() ? WM_SYSKEYUP : WM_KEYUP, vk, true);
        }
        if (extra_ctrl) release(kCtrl);
        if (extra_shift) release(kShift);
    }

    // A character without a key: Alt and its decimal code on the number pad.
    void alt_code(uint8_t c, uint16_t count) {
        char digits[4];
        // Four bytes hold up to "255" and its terminator. For 130, Alt is held while NUMPAD1,
        // NUMPAD3 and NUMPAD0 key-downs are posted.
        std::snprintf(digits, sizeof digits, "%u", unsigned(c));
        for (uint16_t i = 0; i < count; ++i) {
            const bool was = down_[kAlt];
            // Alt is pressed and let go only when it is not already held.
            if (!was) press(kAlt);
            for (const char* d = digits; *d; ++d) post(WM_SYSKEYDOWN, VK_NUMPAD0 + UINT(*d - '0'), false);
            if (!was) release(kAlt);
        }
    }

    // The modifiers of one key are let go (Shift, Ctrl, Alt).
    void end_key() {
        // Only mode 1 is cleared; a mode 2 modifier is kept until send_keys sees the group's ')'.
        for (int m = 0; m < kModifiers; ++m)
            if (mode[m] == 1) {
                mode[m] = 0;
                release(m);
            }
    }

    void toggle(UINT vk) {
        BYTE state[256];
        GetKeyboardState(state);
        // Flipping bit 0 changes the lock key's toggle state in the keyboard state before its
        // press is posted.
        state[vk] ^= 0x01;
        SetKeyboardState(state);
    }

private:
    bool alt() const { return down_[kAlt]; }

    void set_state(UINT vk, BYTE value) {
        BYTE state[256];
        GetKeyboardState(state);
        // The old toggle bit is kept and value is ORed in.
        state[vk] = BYTE((state[vk] & 0x01) | value);
        SetKeyboardState(state);
    }

    void press(int m) {
        // A modifier already down is not pressed again, so "+" inside a Shift group posts no
        // second key-down.
        if (down_[m]) return;
        set_state(kModifierKey[m], 0x81);
        down_[m] = true;
        post(m == kAlt ? WM_SYSKEYDOWN : WM_KEYDOWN, kModifierKey[m], false);
    }

    void release(int m) {
        if (!down_[m]) return;
        // While Alt is held, even Shift or Ctrl is let go with WM_SYSKEYUP.
        post(m == kAlt || down_[kAlt] ? WM_SYSKEYUP : WM_KEYUP, kModifierKey[m], true);
        down_[m] = false;
        set_state(kModifierKey[m], 0);
    }

    void post(UINT message, UINT vk, bool up) {
        // This follows the standard keystroke lParam layout: a repeat count of 1, the scan code in
        // bits 16 to 23, bit 29 while Alt is down, and bits 30 and 31 for a key-up.
        DWORD lp = 1u | (DWORD(MapVirtualKey(vk, 0) & 0xFF) << 16);
        if (down_[kAlt]) lp |= 1u << 29;
        if (up) lp |= (1u << 30) | (1u << 31);
        PostMessage(target_, message, WPARAM(vk), LPARAM(lp));
        MSG m;
        PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
    }

    HWND target_;
    bool down_[kModifiers] = {false, false, false};
};

bool same_ignoring_case(const std::string& a, const char* b) {
    // b must be lower case, because only a is folded; every entry in kKeyNames is.
    if (a.size() != std::strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

// The key of a braced name (one character, a key name, or F1 to F24);
// false when there is none. A character without a key sets *alt_char.
bool braced_key(const std::string& name, UINT* vk, bool* shift, bool* ctrl, int* alt_char) {
    *shift = *ctrl = false;
    *alt_char = -1;
    if (name.size() == 1) {
        // The low word is the scan code and the high word the shift state (bit 0 Shift, bit 1
        // Ctrl); all ones means no key makes the character.
        const DWORD scan = OemKeyScan(static_cast<uint8_t>(name[0]));
        if (scan == 0xFFFFFFFFu) {
            *alt_char = static_cast<uint8_t>(name[0]);
            return true;
        }
        *vk = MapVirtualKey(scan & 0xFFFF, 1);
        *shift = (scan >> 16) & 1;
        *ctrl = (scan >> 16) & 2;
        return true;
    }
    for (const KeyName& k : kKeyNames)
        if (same_ignoring_case(name, k.name)) {
            *vk = k.vk;
            return true;
        }
    // F plus one or two digits: "f12" gives VK_F1 + 11, while "F", "F25" and "Fx" are not keys.
    if ((name[0] == 'f' || name[0] == 'F') && name.size() <= 3) {
        int n = 0;
        for (size_t i = 1; i < name.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
            n = n * 10 + (name[i] - '0');
        }
        if (n >= 1 && n <= 24) {
            *vk = VK_F1 + UINT(n - 1);
            return true;
        }
    }
    return false;
}

void send_keys(const std::string& text) {
    // Keys go to the focused window, or else to the active window, which is given the focus. With
    // neither, nothing is sent and no error is raised.
    HWND target = GetFocus();
    if (!target) {
        target = GetActiveWindow();
        if (!target) return;
        SetFocus(target);
    }
    KeySender keys(target);
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i++];
        // "+", "^" and "%" hold Shift, Ctrl and Alt for the next key only, or with "(" for a
        // group. "+(ab)c" types "AB" and then an unshifted "c".
        int m = c == '+' ? kShift : c == '^' ? kCtrl : c == '%' ? kAlt : -1;
        if (m >= 0) {
            keys.mode[m] = 1;
            if (i < text.size() && text[i] == '(') {
                keys.mode[m] = 2;
                ++i;
            }
            continue;
        }
        if (c == '{') {
            // "{}}" types a closing brace.
            const size_t close = text.find('}', i < text.size() && text[i] == '}' ? i + 1 : i);
            // At most 13 characters fit between the braces, e.g. "backspace 20".
            if (close == std::string::npos || close - i > 13) RAISEERRORTEXT(text.c_str(), qx::msg::kInvalidParameter);
            std::string inside = text.substr(i, close - i);
            i = close + 1;
            uint16_t count = 1;
            // The count follows the last blank: "{left 3}" gives "left" three times. A count that
            // doesn't parse becomes 1. "{ }" is a space, because a one-character name is not
            // split.
            const size_t blank = inside.size() > 1 ? inside.rfind(' ') : std::string::npos;
            if (blank != std::string::npos && blank > 0) {
                count = static_cast<uint16_t>(std::atoi(inside.c_str() + blank + 1));
                if (count == 0) count = 1;
                inside.resize(blank);
            }
            UINT vk = 0;
            bool shift = false, ctrl = false;
            int alt_char = -1;
            if (inside.empty() || !braced_key(inside, &vk, &shift, &ctrl, &alt_char))
                RAISEERRORTEXT(inside.c_str(), qx::msg::kInvalidParameter);
            if (alt_char >= 0) {
                keys.alt_code(static_cast<uint8_t>(alt_char), count);
            } else {
                // Lock keys also flip their toggle state, as a real press would.
                if (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL) keys.toggle(vk);
                keys.key(vk, count, shift, ctrl);
            }
        } else if (c == '~') {
            // "~" types Enter.
            keys.key(VK_RETURN, 1);
        } else {
            const DWORD scan = OemKeyScan(static_cast<uint8_t>(c));
            if (scan == 0xFFFFFFFFu)
                keys.alt_code(static_cast<uint8_t>(c), 1);
            else
                keys.key(MapVirtualKey(scan & 0xFFFF, 1), 1, (scan >> 16) & 1, (scan >> 16) & 2);
        }
        // A group ends at its ')'.
        if (i < text.size() && text[i] == ')') {
            // A ')' ends every open group by turning mode 2 into 1, so end_key below lets go of
            // those modifiers. Without an open group the ')' is left in place and typed as a key.
            bool group = false;
            for (uint8_t& mode : keys.mode)
                if (mode == 2) {
                    mode = 1;
                    group = true;
                }
            if (group) ++i;
        }
        keys.end_key();
    }
}

}  // namespace

namespace qx::interp {

void STMTSENDKEYS() {
    // The text is taken up to 255 characters. An optional second argument is evaluated so that the
    // program pointer moves past it, but send_keys never gets it.
    const uint16_t n = EVALSTRARG(255);
    const std::string text(g_text_buffer, n);
    if (TESTCOMMA()) g_run.pointer = EVALEXPR(g_run.pointer);
    send_keys(text);
}

// --- APPACTIVATE, MCISEND, HELP -------------------------------------------------

void STMTAPPACTIVATE() {
    // The title is taken up to 80 characters and turned from OEM to ANSI, like window titles. The
    // first top-level window whose title begins with it, ignoring case, is activated: "note"
    // matches "Notepad - a.txt".
    const uint16_t n = EVALSTRARG(80);
    std::string wanted(n, '\0');
    OemToAnsiBuff(g_text_buffer, wanted.data(), n);
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
        char title[256] = {};
        const int len = GetWindowText(w, title, sizeof title);
        // A title shorter than the wanted text can't match.
        if (len < int(n)) continue;
        bool match = true;
        for (uint16_t i = 0; i < n && match; ++i)
            match = std::toupper(static_cast<unsigned char>(title[i])) ==
                    std::toupper(static_cast<unsigned char>(wanted[i]));
        if (!match) continue;
        SetActiveWindow(w);
        return;
    }
    // When no window matches, the error text is the original OEM text.
    RAISEERRORTEXT(std::string(g_text_buffer, n).c_str(), qx::msg::kInvalidParameter);
}

void STMTMCISEND() {
    const uint16_t n = EVALSTRARG(255);
    const std::string command(g_text_buffer, n);
    FIELDREC* field = nullptr;
    VARRECORD* variable = nullptr;
    uint32_t element = 0;
    // The answer variable is parsed before the command is sent, so a bad reference raises before
    // anything is sent.
    const bool answer = TESTCOMMA() != 0;
    if (answer) PARSEVARREF(&field, &variable, &element);
    char buffer[256] = {};
    const uint16_t err = MCISEND(HWNDFRAME, command.c_str(), buffer, sizeof buffer);
    // On failure the error text is whatever came back in the buffer, raised with the MCI error
    // code.
    if (err) RAISEERRORTEXT(buffer, err);
    if (answer) store_target_text(field, variable, element, buffer, static_cast<uint16_t>(strnlen(buffer, 255)));
}

void STMTHELP() {
    std::string file;
    // With no arguments the index of the program's help file is shown. A text second argument is
    // looked up as a keyword, while a number from 0 to 65535 is passed as the key with command 0.
    uintptr_t command = HELP_INDEX;
    uintptr_t key = 0;
    std::string keyword;
    if (!ATSTMTEND()) {
        const uint16_t n = EVALSTRARG(255);
        file.assign(g_text_buffer, n);
        if (TESTCOMMA()) {
            g_run.pointer = EVALEXPR(g_run.pointer);
            const DMLVALUE v = *g_eval.sp;
            if ((v.type & ~DML_TRANSIENT) == DML_TEXT) {
                keyword.assign(v.v.str.text, v.v.str.len);
            } else {
                double d = 0;
                VALUETODOUBLE(&d);
                if (d < 0 || d > 65535) RAISEERROR(qx::msg::kInvalidNumericParameter);
                command = 0;
                key = static_cast<uintptr_t>(d);
            }
        }
    }
    // An empty text keyword leaves the index command in place.
    if (!keyword.empty()) {
        // The keyword's text stays valid until QXCUSTOMHELP returns, because keyword lives to the
        // end of this function.
        command = reinterpret_cast<uintptr_t>(keyword.c_str());
        key = 0;
    }
    if (file.empty()) file = program_help_file();
    QXCUSTOMHELP(HWNDFRAME, file.c_str(), command, key);
}

void STMTCLOSEHELP() { CLOSEPROGRAMHELP(); }

// A reference, so SET HELP FILE and its callers can assign the setting in place.
std::string& program_help_file() { return g_settings.help_file; }

}  // namespace qx::interp

uint16_t STARTPROGRAM(const char* program, const char* parameters, uint16_t mode, int16_t show) {
    const bool interactive = mode == SPM_INTERACTIVE;
    const std::string name = program ? program : "";
    // Never the command interpreter: a program must be named.
    if (name.empty()) {
        if (interactive) {
            error_box(qx::msg::kCantFindThisFile);
            return qx::msg::kCantFindThisFile;
        }
        RAISEERROR(qx::msg::kCantFindThisFile);
    }
    char dir[qx::dos::kPathMax + 16], file[32], base[32], ext[16];
    // Names longer than kPathMax + 13 are rejected before PATHSPLIT writes into the fixed buffers.
    if (name.size() > qx::dos::kPathMax + 13 || PATHSPLIT(name.c_str(), dir, file, base, ext))
        RAISEERRORTEXT(name.c_str(), qx::msg::kNameTooLong);
    std::string folder = dir;
    std::string host = find_program(folder, file, ext[0] != 0);
    // Only an interactive start of a bare name asks for a folder, and it asks again until the
    // program is found or the dialog is cancelled. Cancelling returns 15 without a message box.
    while (host.empty() && interactive && folder.empty()) {
        folder = ask_folder(file);
        if (folder.empty()) return qx::msg::kCantFindThisFile;
        host = find_program(folder, file, ext[0] != 0);
        if (host.empty()) folder.clear();
    }
    if (host.empty()) {
        if (interactive) {
            QXSETERRORTEXT(name.c_str(), 0);
            error_box(qx::msg::kCantFindThisFile);
            return qx::msg::kCantFindThisFile;
        }
        RAISEERRORTEXT(name.c_str(), qx::msg::kCantFindThisFile);
    }
    // Used only as the error text.
    const std::string command = name + " " + (parameters ? parameters : "");
    DOSERROR = 0;
    int process = 0;
    // show -1 becomes a normal window. The program runs in the host folder of the DOS current
    // directory.
    const uint16_t result =
        start_process(host, split_parameters(parameters), show < 0 ? SW_SHOWNORMAL : show, &process,
                      current_host_folder());
    DOSERROR = result;
    // Results of 32 or more mean started. Below that, 0 maps to not enough memory, 2 or 3 to file
    // not found, and any other value to not responding.
    if (result >= 32) {
        // Only SPM_WAIT waits; SPM_NOWAIT and interactive starts return at once.
        if (mode == SPM_WAIT) wait_for(process);
        return 0;
    }
    set_last_dos_error(result);
    RAISEERRORTEXT(command.c_str(), result == 0 ? qx::msg::kNotEnoughMemoryToRunApplication : (result == 2 || result == 3) ? qx::msg::kCantFindThisFile : qx::msg::kApplicationNotResponding);
}

void CLOSEPROGRAMHELP(void) {
    // The program's own help file is closed first, if one is set, and then the application's help.
    if (!program_help_file().empty()) QXCUSTOMHELP(HWNDFRAME, program_help_file().c_str(), HELP_QUIT, 0);
    QXHELP(HWNDFRAME, HELP_QUIT);
}

namespace qx::interp {

void start_program(const char* program, const char* parameters, uint16_t wait, int16_t show) {
    // Never interactive, so every failure here is raised.
    STARTPROGRAM(program, parameters, wait ? SPM_WAIT : SPM_NOWAIT, show);
}

}  // namespace qx::interp
