// The text area of a window context: a ring of 272-column lines with a caret
// and a byte of attributes per character, where program output is shown.
// Without a display each completed line is also written to standard output
// (the mirror).
#pragma once
#include <cstdint>
#include <cstdio>

#include "qx/wincontext.h"

extern "C" {

// Writes one OEM character at the current window's caret: CR goes to column
// 0, LF starts the next line, other characters are stored while the column
// is below 272 (later ones are dropped). 88 is raised when a line's buffers
// cannot be had.
void TEXTPUTCHAR(uint8_t c);
// Ends the current line and steps to the next (back, in reverse direction).
void TEXTNEWLINE(void);
// Empties every line of the context's text area and homes its caret.
void CLEARTEXTAREA(WINDOWCONTEXT* context);
void CLEARCURRENTTEXTAREA(void);
// Moves the caret of a context: a column outside 0..271 is ignored, the row
// is kept within the last row.
void SETTEXTCARET(WINDOWCONTEXT* context, int32_t row, uint16_t column);
void HOMETEXTCARET(void);
// Changes the attribute of the next characters by the codes 40 to 55.
void SETOUTPUTATTRIBUTE(uint16_t code);

}  // extern "C"

namespace qx::shell {

// Gives a context its ring of lines (rows empty lines) and text-area limits;
// 88 when memory runs out.
uint16_t init_text_area(WINDOWCONTEXT* context, uint16_t rows);
// Frees the lines' buffers and the ring.
void free_text_area(WINDOWCONTEXT* context);

// The mirror: completed lines go to out in UTF-8 (null switches it off).
void set_text_mirror(std::FILE* out);
// Writes the line still open, when it holds anything (end of a run).
void flush_text_mirror();
// The mirror's stream, or null.
std::FILE* text_mirror();

// The text of a line (its used columns).
const char* text_line_chars(const TEXTLINE* line, uint16_t* length);

}  // namespace qx::shell
