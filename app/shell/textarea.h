// The text area of a window context: a ring of 272-column lines with a caret
// and a byte of attributes per character, where program output is shown, and
// its drawing (runs of equal attributes, eight fonts, scrolling by rows).
// Without a display each completed line is also written to standard output
// (the mirror).
#pragma once
#include <cstdint>
#include <cstdio>

#include "qx/wincontext.h"
#include "qxplat/gdi.h"

// Attribute bits of a character.
enum : uint8_t {
    TA_TEXTMASK = 0x03,   // text colour: window, window text, menu, active caption
    TA_BACKMASK = 0x0C,   // background (the same four)
    TA_UNDERLINE = 0x10,
    TA_BOLD = 0x20,
    TA_ITALIC = 0x40,
    TA_COLOURLIST = 0x80,  // text colour from the colour list (bits 0-3), window background
    TA_DEFAULT = 0x01,
};

extern "C" {

// Cell width and line height of the text area's font.
extern int16_t TEXTCHARWIDTH;
extern int16_t TEXTLINEHEIGHT;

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
// The same for any caret record (the current context's goes to SETTEXTCARET).
void MOVECARET(TEXTCARET* caret, int32_t row, uint16_t column);
void HOMETEXTCARET(void);
// Changes the attribute of the next characters by the codes 40 to 55.
void SETOUTPUTATTRIBUTE(uint16_t code);
// Redraws the visible lines of the current context (flag 0x8000 erases all).
void REDRAWTEXTAREA(uint16_t flag);
// Redraws one line of the current context at its row.
void REDRAWTEXTLINE(TEXTCARET* caret, TEXTLINE* line);
// The current window's current line takes the text (the columns beyond it
// go) and is drawn again; characters that changed take the output attribute.
void PUTTEXTLINE(const char* text, uint16_t length);
// The line's text plainly (window text on window colour, display font).
void DRAWEDITLINE(TEXTCARET* caret, TEXTLINE* line);
void SHOWTEXTCARET(TEXTCARET* caret);
void HIDETEXTCARET(TEXTCARET* caret);
// Flag 0x80: a 2 by 4 pixel mark left of the caret.
void DRAWLINEMARK(uint16_t flags);
// A one-pixel bar at a column of the current row (text colour on, background off).
void DRAWCOLUMNBAR(uint16_t column, uint16_t on);
// Scrolls the current context's text area up by rows (the view moved on).
void SCROLLTEXTAREA(int16_t rows);
// The window's device context, clipped to nothing when it is minimised.
qxplat::HDC GETCLIPPEDDC(qxplat::HWND window);

}  // extern "C"

namespace qx::shell {

// Gives a context its ring of lines (rows empty lines) and text-area limits;
// 88 when memory runs out.
uint16_t init_text_area(WINDOWCONTEXT* context, uint16_t rows);
// Frees the lines' buffers and the ring.
void free_text_area(WINDOWCONTEXT* context);
// The number of lines a text area keeps: the screen's rows and two.
uint16_t text_area_lines();
// Measures the text area's font (the frame's creation).
void measure_text_font();

// The mirror: completed lines go to out in UTF-8 (null switches it off).
void set_text_mirror(std::FILE* out);
// Writes the line still open, when it holds anything (end of a run).
void flush_text_mirror();
// A finished line of an output window (ANSI) goes to the mirror too.
void mirror_output_line(qxplat::HWND window, const char* line);
// The mirror's stream, or null.
std::FILE* text_mirror();

// The text of a line (its used columns).
const char* text_line_chars(const TEXTLINE* line, uint16_t* length);
// The colour of a character's text and background.
qxplat::COLORREF attribute_text_colour(uint8_t attribute);
qxplat::COLORREF attribute_back_colour(uint8_t attribute);

}  // namespace qx::shell
