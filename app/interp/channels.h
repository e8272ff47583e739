// The output and input channels of the language. The output channel is the
// current window's text area (kind 0); the input channel is a text file.
#pragma once
#include <cstdint>

extern "C" {

// Output kinds.
enum : uint16_t {
    OUT_SCREEN = 0,
    OUT_FILE = 1,
    OUT_PAGEDFILE = 0x401,
    OUT_PRINTER = 0xC02,
    OUT_WINDOW = 0x810,
};

void OUTPUTCHAR(char c);
// A terminated text; OUTPUTCHARS exactly n characters, NULs included.
void OUTPUTTEXT(const char* text);
void OUTPUTCHARS(const char* text, uint16_t n);
void OUTPUTLINE(const char* text);
void OUTPUTNEWLINES(uint16_t n);
void OUTPUTSPACES(uint16_t n);
void OUTPUTREPEAT(char c, uint16_t n);
// Mode 0: the first min(length, width) characters padded to the width; 1 left,
// 2 centre, 3 right: trimmed first, then aligned (a longer text is cut).
void OUTPUTJUSTIFIED(const char* text, uint16_t length, uint16_t width, uint16_t mode);
// As OUTPUTJUSTIFIED, but a width and mode of 0 write the text plainly.
void OUTPUTALIGNED(const char* text, uint16_t length, uint16_t width, uint16_t mode);

// The input channel's file: opening raises the error with the name.
void OPENINPUTFILE(const char* name);
void CLOSEINPUTFILE(void);
// One line into buffer (at most maximum - 1 characters and a NUL): its length
// plus 1 when a line feed ended it, the length of a last line without one, 0 at
// the end of the file; raises 66 and 67.
uint16_t INPUTREADTO(char* buffer, uint16_t maximum);

}  // extern "C"

namespace qx::interp {

extern uint16_t g_output_kind;

// The message of a file that could not be opened (from its DOS error).
uint16_t open_error_message(uint16_t dos_error);

}  // namespace qx::interp
