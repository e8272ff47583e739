// Run control and input statements: DATA, READ and RESTORE, GET and the
// keys typed ahead, WAIT with its options and the wait time, ASK with the
// text area's line editor, INPUT and POSITION of the input file.
#pragma once
#include <cstdint>
#include <string>

#include "qx/program.h"

extern "C" {

// The milliseconds of the time expression at the program pointer (seconds,
// or a time of day still to come); the clock is read into *deadline first
// and the answer added to it. Raises 27 beyond a day.
int32_t EVALWAITTIME(int32_t* deadline);
// The input file's current byte offset; raises 95 and 77.
int32_t INPUTPOSITION(void);

void STMTDATA(void);
void STMTREAD(void);
void STMTRESTORE(void);
void STMTGET(void);
void STMTWAIT(void);
void STMTASK(void);
void STMTINPUT(void);
void STMTPOSITION(void);

}  // extern "C"

namespace qx::interp {

// The WAIT option bits (the message loop's wait mask).
enum : uint16_t {
    WAITF_LOCK = 0x0008,
    WAITF_MENU = 0x0010,
    WAITF_MOUSE = 0x0020,
    WAITF_KEY = 0x0040,
    WAITF_PANEL = 0x0080,
    WAITF_TIMER = 0x0100,
    WAITF_UPDATE = 0x0200,
    WAITF_ICON = 0x0800,
};

// The next piece of a timed wait of remaining milliseconds: the first piece
// is the time modulo 65535 (65535 when that is 0), later ones at most 65535.
uint32_t wait_piece(uint32_t remaining, bool first);

// The wait mask of the WAIT in progress (0 when none).
extern uint16_t g_wait_mask;

// The DATA pointer returns to the start of the current program and the keys
// typed ahead are forgotten (a run begins).
void reset_run_input();
// The DATA pointer returns to the start of the current program.
void restore_data();

// The text of a key code: the character, a defined function key's text, or
// the key's name.
std::string key_code_text(uint16_t code);


}  // namespace qx::interp
