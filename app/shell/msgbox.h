// Message boxes and error reports of the main program. A text argument is
// either the address of an OEM text or, below 65536, a string id.
#pragma once
#include <cstdint>

#include "qxplat/wintypes.h"

extern "C" {

// Reports message number & 0x1FF with an optional insert text: a box, or a
// timed note in the status bar for the quiet messages (bit 0x200, and 8, 10,
// 11, 364). The box's result, or 1 when the message went to the status bar
// or is switched off.
uint16_t ERRORBOX(const char* text, uint16_t number);
// A box of the first and second parts (ids or texts) titled with the
// application title: 1 OK, Yes or Retry; 2 No or Ignore (not in a Yes/No
// box); 0 Cancel, and No in a Yes/No box.
uint16_t MESSAGEBOX(uintptr_t first, uintptr_t second, uint16_t style);
// The out-of-memory box.
void NOMEMORYBOX(void);

}  // extern "C"

namespace qx::shell {

// Message-box styles used across the program.
enum : uint16_t {
    MBS_OKCANCEL = 33,
    MBS_YESNOCANCEL = 35,
    MBS_YESNO = 36,
    MBS_YESNOCANCEL_NO = 291,
    MBS_YESNO_NO = 292,
};

// The owner for the next box: the active window when it belongs to the
// program's frame, otherwise the frame.
qxplat::HWND box_owner();

// Error boxes shown (not the quiet notes): a run that showed one did not
// end normally.
int error_boxes_shown();
void reset_error_boxes();

}  // namespace qx::shell
