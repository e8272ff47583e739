// The output and input channels of the language. Output goes to the
// current window's text area (kind 0), a text file, a paged text file, the
// printer or an output window; input comes from a text file.
#pragma once
#include <cstdint>

#include "interp/interp.h"
#include "ports/output.h"
#include "qx/util_buffile.h"
#include "qxplat/wintypes.h"

extern "C" {

// Exactly n characters, NULs included.
void OUTPUTCHARS(const char* text, uint16_t n);
void OUTPUTLINE(const char* text);
void OUTPUTNEWLINES(uint16_t n);
void OUTPUTSPACES(uint16_t n);
void OUTPUTREPEAT(char c, uint16_t n);
// n = 0: the whole text; otherwise exactly n characters, blanks after its end.
void OUTPUTFIELD(const char* text, uint16_t n);
// Mode 0: the first min(length, width) characters padded to the width; 1 left,
// 2 centre, 3 right: trimmed first, then aligned (a longer text is cut).
void OUTPUTJUSTIFIED(const char* text, uint16_t length, uint16_t width, uint16_t mode);
// As OUTPUTJUSTIFIED, but a width and mode of 0 write the text plainly.
void OUTPUTALIGNED(const char* text, uint16_t length, uint16_t width, uint16_t mode);
// n = 0: up to the first CR, LF or end; otherwise exactly n characters with
// CR, LF and the end written as blanks.
void OUTPUTTEXTLINE(const char* text, uint16_t n);
// Writes the attribute code when the column flags have one of the bits 0x2E.
void OUTPUTATTRCODE(uint16_t column_flags, uint8_t code, uint16_t field_flags);
// Today's date in the current date format; the width written.
uint16_t OUTPUTDATE(void);
void OUTPUTTIME(void);
void OUTPUTINT(int16_t n);
void OUTPUTLONG(int32_t n);
// Clears the current window's text area when the channel is the screen.
void CLEARSCREENOUTPUT(void);
// On a counted channel, line ends until the line count returns to 0.
void FINISHPAGE(void);
// Feeds a page by the feed mode.
void OUTPUTNEWPAGE(void);
// Applies an attribute code (40 to 55) to the current destination.
void OUTPUTATTRIBUTE(uint16_t code);

// Channel control; errors are raised.
void OPENOUTPUTFILE(const char* name, uint16_t flags);
void CLOSEOUTPUTFILE(void);
void RESETINPUTCHANNEL(void);
// One line into buffer (at most maximum - 1 characters and a NUL): its length
// plus 1 when a line feed ended it, the length of a last line without one, 0 at
// the end of the file; raises 66 and 67.
uint16_t INPUTREADTO(char* buffer, uint16_t maximum);
// One field or line of the input file by the mode (IL_*): the length plus 1,
// 0 at the end of the file (nothing read), -1 at ^Z in text mode; the low
// byte of *line_flags gets the line's flags. Raises 67.
int16_t INPUTLINE(char* buffer, uint16_t maximum, uint16_t mode, uint16_t* line_flags);

}  // extern "C"

namespace qx::interp {

// The message of a file that could not be opened (from its DOS error).
uint16_t open_error_message(uint16_t dos_error);
// The output channel lets go of a file it holds (the caller closes it), back
// to its default output: false when the channel has moved on from it.
bool release_output_file(BUFFILE* file);
// Opens an output window titled by an OEM text (a new one when fresh, else
// the one of that title when there is one) and makes it the channel: 0 or an error.
uint16_t open_output_window(const char* title, bool fresh);
// The output window of that title (ANSI) under the frame or the MDI client, or null.
qxplat::HWND find_output_window(const char* title);
// The channel returns to the screen when its output window is gone.
void check_output_window();
// Closes the current and the default output file; a print job that runs
// goes on (the kind returns to the screen; PRINT takes the printer again).
void close_output_files();

}  // namespace qx::interp
