// Key commands: keystrokes and a few menu commands as 16-bit key codes (a
// character of the OEM set, or a command code), the text of a defined
// function key typed as keys, and the wait for the next key.
#pragma once
#include <cstdint>

#include "qxplat/user.h"

// Command codes of the keys.
enum : uint16_t {
    KEY_INTERRUPT = 26,  // the wait ended on another action (KEPTMESSAGE)
    KEY_CTRLBACK = 28,
    KEY_TAB = 431,
    KEY_CTRLSHIFTTAB = 432,
    KEY_LEFT = 433,
    KEY_RIGHT = 434,
    KEY_UP = 435,
    KEY_DOWN = 436,
    KEY_PAGEUP = 437,
    KEY_PAGEDOWN = 438,
    KEY_DELETE = 441,
    KEY_END = 442,
    KEY_BACKTAB = 443,
    KEY_INSERT = 444,
    KEY_HOME = 445,
    KEY_EDITDELETE = 446,
    KEY_CUT = 447,
    KEY_COPY = 448,
    KEY_PASTE = 449,
    KEY_SELECT = 430,
    KEY_RETURNLINE = 457,
    KEY_UNDO = 458,
    KEY_CANCEL = 459,
    KEY_EDITORITEM = 463,
    KEY_F1 = 464,
    KEY_SHIFTF1 = 474,
    KEY_CTRLF1 = 484,
    KEY_CTRLSHIFTF1 = 494,
    KEY_ALTSHIFTF1 = 504,
    KEY_LASTF = 513,
};

// Interrupt-mask bits of the key wait.
enum : uint8_t {
    KWM_RIGHTBUTTON = 0x02,  // right-button messages on the current data window end it
    KWM_TIMER = 0x04,        // timer 8 ends it
    KWM_PRIVATE = 0x08,      // messages 998 and 1000 end it while a program runs
    KWM_NOREPORTPAGE = 0x10, // no report-page handling in the text area
};

// Function-key texts are numbered 0 to 40: Shift+, Ctrl+, Ctrl+Shift+ and
// Alt+Shift+ F1 to F10 are 1-10, 11-20, 21-30 and 31-40. The texts are the
// key statements' (qx::interp::function_key_text).
inline constexpr int FKEY_TEXTS = 41;

extern "C" {

extern int16_t PENDINGKEY;
extern qxplat::MSG KEPTMESSAGE;
extern uint8_t INSERTMODE;      // bit 1: insert, else overtype
extern uint8_t KEYWAITMASK;     // KWM_*

// The key command of a virtual key with the present shift state, -1 when it
// makes an ordinary character. Insert toggles INSERTMODE.
int16_t KEYTOCOMMAND(uint16_t vk);
// F1 to F10 with the shift state; a defined key's text becomes KEYTEXT.
int16_t FKEYTOCOMMAND(uint16_t vk);
// Movement codes in the editor window with Shift: block marking.
int16_t EDITORSHIFTKEY(int16_t code);
// The next key code without taking it; -1 when the queue is empty.
int16_t WAITFORKEY(void* object);
// The next key code, taken (waits for it).
int16_t GETNEXTKEY(void);
// Takes codes until none is left or 26 comes.
void FLUSHKEYS(void);
// True when a mouse message belongs to the icon bar or the selection bar.
bool ISICONBARCLICK(const qxplat::MSG* message);
uint16_t BEEP(void);

}  // extern "C"

namespace qx::shell {

// The text being typed as keys (KEYTEXT): null when none. Setting copies it.
// The cell editor's keys: the insert mode set (1, 0), toggled (-1) or read
// (2), the new mode; the next key code while *end_code stays 0 (-1 once it is set,
// 459 when no key can come); a function key's command and its defined text.
bool set_insert_mode(int on);
int16_t edit_key_wait(const uint16_t* end_code);
int16_t function_key(uint16_t vk, char* text, uint16_t size);
const char* key_text();
void set_key_text(const char* text);
// Takes the first character of the key text (the text ends when it runs out).
void take_key_text_char();

// Back to the state of a fresh start (tests).
void reset_keys();

}  // namespace qx::shell
