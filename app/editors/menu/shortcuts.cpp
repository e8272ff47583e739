// Shortcut lists: a plain array of entries, the display text and parsing of
// key combinations, and the translation of key messages.
#include "editors/menu/shortcuts.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qx/resources.h"
#include "qx/util_number.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"

using namespace qxplat;

namespace {

// The array grows in blocks of 40 entries, and its capacity follows from the count: at a count of
// 40 the next add reallocates to 80 entries.
constexpr int kGrowth = 40;
// String ids of the prefix words. A key's name string is kKeyNameBase plus its key code.
constexpr uint16_t kShiftPrefix = 21307, kCtrlPrefix = 21308, kAltPrefix = 21309;
constexpr uint16_t kKeyNameBase = 21341;
constexpr uint16_t kParseNames = 21650;
// The parse name string kParseNames + i gives the key kParseKeys[i]; both the table and the parse
// loop hold 15 entries.
constexpr uint16_t kParseKeys[] = {8, 9, 13, 27, 32, 33, 34, 35, 36, 37, 38, 39, 40, 45, 46};

bool same_keys(const ACCENTRY& a, const ACCENTRY& b) {
    // Only the key and the ACCF_KEYBITS part of the flags count; the command is ignored.
    return a.key == b.key && (a.flags & ACCF_KEYBITS) == (b.flags & ACCF_KEYBITS);
}

std::string prefix_word(uint16_t id) {
    std::string w = qx::load_oem_string(id);
    if (w.size() > 11) w.resize(11);
    return w;
}

bool key_down(int vk) {
    return (GetKeyState(vk) & 0x8000) != 0;
}

// The top-level window a child belongs to.
HWND main_window(HWND window) {
    while (window && (GetWindowLong(window, GWL_STYLE) & WS_CHILD)) {
        HWND parent = GetParent(window);
        if (!parent) break;
        window = parent;
    }
    return window;
}

// The menu item of a command id anywhere in a menu; false when none.
bool find_item_state(HMENU menu, UINT id, UINT* state) {
    const UINT s = GetMenuState(menu, id, MF_BYCOMMAND);
    if (s == UINT(-1)) return false;
    *state = s;
    return true;
}

}  // namespace

extern "C" {

ACCLIST* ACCLISTNEW(void) {
    return static_cast<ACCLIST*>(std::calloc(1, sizeof(ACCLIST)));
}

void ACCLISTFREE(ACCLIST* list) {
    if (!list) return;
    std::free(list->entries);
    std::free(list);
}

// Appends without looking for duplicates; ACCLISTSET is the call that replaces by command. Counts
// that could pass INT16_MAX are refused.
uint16_t ACCLISTADD(ACCLIST* list, const ACCENTRY* entry) {
    if (!list || !entry || list->count < 0 || list->count > INT16_MAX - kGrowth) return 0;
    if (list->count % kGrowth == 0) {
        void* grown = std::realloc(list->entries, size_t(list->count + kGrowth) * sizeof(ACCENTRY));
        if (!grown) return 0;
        list->entries = static_cast<ACCENTRY*>(grown);
    }
    list->entries[list->count++] = *entry;
    return 1;
}

uint16_t ACCLISTSET(ACCLIST* list, const ACCENTRY* entry) {
    if (!list || !entry) return 0;
    for (int i = 0; i < list->count; ++i)
        if (list->entries[i].command == entry->command) {
            list->entries[i] = *entry;
            return 1;
        }
    return ACCLISTADD(list, entry);
}

// Only the first entry with the command is removed, and the last entry fills its slot, so order is
// not kept. Example: removing A from A, B, C leaves C, B.
uint16_t ACCLISTREMOVE(ACCLIST* list, uintptr_t command) {
    if (!list) return 0;
    for (int i = 0; i < list->count; ++i)
        if (list->entries[i].command == command) {
            --list->count;
            list->entries[i] = list->entries[list->count];
            return 1;
        }
    return 0;
}

uint16_t ACCLISTFIND(const ACCLIST* list, uintptr_t command, ACCENTRY* out) {
    if (list)
        for (int i = 0; i < list->count; ++i)
            if (list->entries[i].command == command) {
                if (out) *out = list->entries[i];
                return 1;
            }
    // On a miss out->command is zeroed, so callers may test it instead of the result.
    if (out) out->command = 0;
    return 0;
}

// Returns the command of the first entry with the same key combination, or 0 when there is none.
uintptr_t ACCLISTFINDKEY(const ACCLIST* list, const ACCENTRY* entry) {
    if (!list || !entry) return 0;
    for (int i = 0; i < list->count; ++i)
        if (same_keys(list->entries[i], *entry)) return list->entries[i].command;
    return 0;
}

// Source entries whose key combination the destination already has are skipped, so the
// destination's keys win.
void ACCLISTMERGE(ACCLIST* destination, const ACCLIST* source) {
    if (!destination || !source) return;
    for (int i = 0; i < source->count; ++i)
        if (!ACCLISTFINDKEY(destination, &source->entries[i])) ACCLISTADD(destination, &source->entries[i]);
}

// Writes the Alt, Ctrl and Shift prefixes in that order, then the key. A character entry adds its
// character, keys 124 to 135 give "F13" to "F24" (the key minus 111), and other keys give their
// name string. A null entry or command 0 yields "". The result is malloc'd for the caller to free
// and holds at most 79 characters.
char* ACCKEYTEXT(const ACCENTRY* entry) {
    std::string text;
    if (entry && entry->command) {
        if (entry->flags & ACCF_ALT) text += qx::load_oem_string(kAltPrefix);
        if (entry->flags & ACCF_CTRL) text += qx::load_oem_string(kCtrlPrefix);
        if (entry->flags & ACCF_SHIFT) text += qx::load_oem_string(kShiftPrefix);
        if (entry->flags & ACCF_CHAR) {
            text += char(entry->key & 0xFF);
        } else if (entry->key >= 124 && entry->key <= 135) {
            // F13 to F24 have no name string.
            text += "F" + std::to_string(entry->key - 111);
        } else if (entry->key <= 0xFFFF - kKeyNameBase) {
            text += qx::load_oem_string(uint16_t(kKeyNameBase + entry->key));
        }
        if (text.size() > 79) text.resize(79);
    }
    char* out = static_cast<char*>(std::malloc(text.size() + 1));
    if (out) std::memcpy(out, text.c_str(), text.size() + 1);
    return out;
}

uint16_t ACCKEYPARSE(const char* text, ACCENTRY* out) {
    if (!text || !out) return 0;
    static const std::string prefixes[3] = {prefix_word(kAltPrefix), prefix_word(kCtrlPrefix),
                                            prefix_word(kShiftPrefix)};
    static const uint8_t prefix_flags[3] = {ACCF_ALT, ACCF_CTRL, ACCF_SHIFT};
    // Only the bits of out->flags inside 0xE2 carry over; the rest is rebuilt from the text.
    uint8_t flags = uint8_t(out->flags & 0xE2);
    uint16_t key = 0;
    std::string rest = text;
    // Each word before a '+' is compared with the prefix words by STRCOMPARENI over the word's
    // length, and a match sets that modifier; unmatched words are dropped. The loop stops at one
    // character, so "Ctrl++" ends with rest "+".
    for (size_t plus; rest.size() > 1 && (plus = rest.find('+')) != std::string::npos;) {
        const std::string word = rest.substr(0, plus);
        for (int i = 0; i < 3; ++i)
            if (!word.empty() &&
                STRCOMPARENI(word.c_str(), prefixes[i].c_str(), uint32_t(word.size())) == 0) {
                flags |= prefix_flags[i];
                break;
            }
        rest.erase(0, plus + 1);
    }
    // A single character is mapped through OemKeyScan and MapVirtualKey to a virtual key. Letters,
    // and digits typed without Shift, keep the modifiers written. For any other character, Ctrl
    // and Shift are replaced by the ones the character itself needs.
    if (rest.size() == 1) {
        char oem[2] = {rest[0], 0};
        AnsiToOemBuff(oem, oem, 1);
        const DWORD scan = OemKeyScan(uint8_t(oem[0]));
        if ((scan & 0xFFFF) == 0xFFFF && (scan >> 16) == 0xFFFF) return 0;
        const uint16_t shift = uint16_t(scan >> 16);
        key = uint16_t(MapVirtualKey(scan & 0xFFFF, 1));
        const bool shifted = (shift & 1) != 0;
        const bool digit = key >= '0' && key <= '9' && !shifted;
        const bool letter = key >= 'A' && key <= 'Z';
        if (!digit && !letter) {
            flags = uint8_t(flags & ~(ACCF_CTRL | ACCF_SHIFT));
            if (shift & 2) flags |= ACCF_CTRL;
            if (shifted) flags |= ACCF_SHIFT;
        }
    } else if (rest.size() > 1) {
        for (int i = 0; i < 15; ++i)
            if (STRCOMPAREI(rest.c_str(), qx::load_oem_string(uint16_t(kParseNames + i)).c_str()) == 0) {
                key = kParseKeys[i];
                break;
            }
        // Key 46 (VK_DELETE) with both Ctrl and Alt is refused, the same pair the properties
        // dialog keeps from being checked together.
        if (key == 46 && (flags & ACCF_ALT) && (flags & ACCF_CTRL)) return 0;
        // Longer text must otherwise match one of the 15 names exactly, ignoring case, or be "F"
        // followed by one or two digits from 1 to 24, which gives 111 plus the number: "f5" gives
        // 116, and "F25" fails.
        if (!key && std::toupper(uint8_t(rest[0])) == 'F') {
            const std::string digits = rest.substr(1);
            bool numeric = !digits.empty() && digits.size() <= 2;
            for (char c : digits) numeric = numeric && std::isdigit(uint8_t(c));
            const int32_t n = numeric ? NUMTEXTTOLONG(digits.c_str()) : 0;
            if (n >= 1 && n <= 24) key = uint16_t(111 + n);
        }
    }
    // On failure out is left untouched, and a parsed entry never carries ACCF_CHAR.
    if (!key) return 0;
    out->key = key;
    out->flags = uint8_t(flags & ~ACCF_CHAR);
    return 1;
}

// Handles only key-down and character messages, and the system ones only while the window is not
// minimized.
uint16_t ACCTRANSLATE(HWND window, const ACCLIST* list, HACCEL table, HACCEL fallback, MSG* message) {
    if (!message) return 0;
    const UINT m = message->message;
    const bool iconic = window && IsIconic(window);
    const bool key_message = m == WM_KEYDOWN || (m == WM_SYSKEYDOWN && !iconic);
    const bool char_message = m == WM_CHAR || (m == WM_SYSCHAR && !iconic);
    if (!key_message && !char_message) return 0;
    // Key 46 on key-down is left to an edit box that has the focus, so the key acts on its text.
    if (key_message && message->wParam == 46) {
        if (HWND focus = GetFocus()) {
            char name[80] = {};
            GetClassName(focus, name, sizeof name);
            if (STRCOMPAREI(name, "edit") == 0) return 0;
        }
    }
    uint16_t result = 0;
    if (!list) {
        if (table && TranslateAccelerator(window, table, message)) return 1;
    } else {
        const ACCENTRY* found = nullptr;
        const uint16_t code = uint16_t(message->wParam);
        // The first entry wins that has the message's code, the same kind (character or key) and
        // exactly the modifiers held down.
        for (int i = 0; i < list->count && !found; ++i) {
            const ACCENTRY& e = list->entries[i];
            if (e.key != code || ((e.flags & ACCF_CHAR) != 0) != char_message) continue;
            // The key states are asked only once the key matched.
            if (((e.flags & ACCF_ALT) != 0) == key_down(VK_MENU) &&
                ((e.flags & ACCF_CTRL) != 0) == key_down(VK_CONTROL) &&
                ((e.flags & ACCF_SHIFT) != 0) == key_down(VK_SHIFT))
                found = &e;
        }
        if (found) {
            HWND frame = main_window(window);
            HMENU menu = frame ? GetMenu(frame) : nullptr;
            const UINT id = UINT(found->command & 0xFFFF);
            UINT state = 0;
            // A command goes out only when the top-level window has a menu, answers WM_SYSCOMMAND
            // SC_KEYMENU with 0, and, after WM_INITMENU, still lists the id enabled. The id is the
            // command's low 16 bits.
            if (menu && !SendMessage(frame, WM_SYSCOMMAND, SC_KEYMENU, LPARAM(-1))) {
                SendMessage(frame, WM_INITMENU, WPARAM(reinterpret_cast<uintptr_t>(menu)), 0);
                if (find_item_state(menu, id, &state) && !(state & (MF_GRAYED | MF_DISABLED))) {
                    // The command went out: the fallback table must not run
                    // the key a second time, whatever the window answered.
                    SendMessage(window, WM_COMMAND, id, MAKELONG(0, 1));
                    result = 1;
                }
            }
        }
    }
    // The fallback table is tried only when no command was sent.
    if (!result && fallback) return uint16_t(TranslateAccelerator(window, fallback, message) != 0);
    return result;
}

}  // extern "C"

namespace qx::editors {

// Character entries cannot become an ACCEL, so they return false and leave out untouched. The
// command is cut to its low 16 bits, and out may be null.
bool shortcut_to_accel(const ACCENTRY& entry, ACCEL* out) {
    if (entry.flags & ACCF_CHAR) return false;
    ACCEL a{};
    a.fVirt = FVIRTKEY;
    if (entry.flags & ACCF_ALT) a.fVirt |= FALT;
    if (entry.flags & ACCF_CTRL) a.fVirt |= FCONTROL;
    if (entry.flags & ACCF_SHIFT) a.fVirt |= FSHIFT;
    a.key = entry.key;
    a.cmd = uint16_t(entry.command & 0xFFFF);
    if (out) *out = a;
    return true;
}

}  // namespace qx::editors
