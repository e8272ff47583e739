// The one message loop of the main program, re-entered for every modal wait,
// the shell's busy state and the key buffer typed ahead while a program runs.
#pragma once
#include <cstdint>

#include "interp/shellport.h"
#include "qx/wincontext.h"
#include "qxplat/user.h"
#include "shell/keys.h"


extern "C" {

// One pass over the queue; argument: MAKELONG(mode, wait mask). See the
// result codes above (0 nothing happened, 1 asked to end or events ran).
uint16_t MESSAGELOOP(uint32_t mode_and_mask);
// The idle loop of the top level: runs MESSAGELOOP until it answers 1.
void RUNMAINLOOP(void);
void BEGINBUSY(void);
void ENDBUSY(uint16_t count);
void SHOWWAITCURSOR(void);
void SHOWNORMALCURSOR(void);
// Presses the selection-bar toggle button of a code (0 releases them all).
void SHOWCOMMANDBUTTON(uint16_t code);
// Selection-bar code 1 to 18 of a key command in the current view, or 0.
uint16_t KEYTONAVCODE(WINDOWCONTEXT* context, uint16_t command, uint16_t mode);

}  // extern "C"

namespace qx::shell {

// The key buffer: at most 10 codes typed while a program runs.
inline constexpr int KEY_BUFFER_SIZE = 10;
int key_buffer_count();
// Takes the oldest key; -1 when the buffer is empty.
int32_t take_buffered_key();
void clear_key_buffer();
// The pending key text (a function key's text, "!" for a command line) and
// the pending command text the top level runs.
void set_pending_key_text(const char* text);
const char* pending_command_text();
void clear_pending_command_text();

// The modeless dialog whose messages go to it first (message 1136).
void set_modeless_dialog(qxplat::HWND dialog);
qxplat::HWND modeless_dialog();
// A menu command came and is not finished yet.
bool menu_command_pending();
void set_menu_command_pending(bool pending);
// The run is paused (Space or the pause button).
bool paused();
// A modal loop of a program (the form event loop) passes a message through
// the main loop: its pre-processing (true when the message is left to the
// caller) and its own handling of the messages the caller does not take.
bool loop_pretranslate(qxplat::MSG* message);
void loop_dispatch(qxplat::MSG* message);

// True between BEGINBUSY and ENDBUSY.
bool shell_busy();

// A menu command asks for the editor (the program editor, or the text
// editor with text): outside a program the idle loop opens it once the
// command is over, so the editor runs as after EDIT, with the shell idle;
// within a program it runs at once.
void open_editor_when_idle(bool text);

// Thrown by the loop when it meets the quit message: unwinds to the end of
// the program (not an error, so no trap takes it). The top level's own loop
// returns instead, and so do its callers up to the top level.
struct ProgramEnd {
    int code;
};

// True once the top level's own loop met the quit message; code (when
// given) takes the code it carried, and the mark is taken away.
bool top_level_quit(int* code = nullptr);

// Set when nothing can ever arrive (no display, no timers, no scripted
// input and no more standard input): the idle loop then shuts down.
bool idle_shutdown_requested();

// Back to the state of a fresh start (tests).
void reset_message_loop();

// Paints every window again, the lowest first, so that the screen shows
// each window above the ones it covers.
void paint_all_windows();
// QX_SCREENSHOT=name.png: writes the screen, every window painted, as a
// PNG once, when the run ends (idle or shut down).
void write_screenshot();
// The same to name-1.png, name-2.png ... (one sequence): at each key wait
// that types a line of standard input into anything but the editor, and
// each time the editor that EDIT asked for is left.
void write_numbered_screenshot();
// Whether the editor window or one of its children has the focus.
bool editor_has_focus();

}  // namespace qx::shell
