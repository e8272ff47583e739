// The editor's buffers: the lines of an open program (the program editor)
// and the one text buffer (the text editor), with the view state that says
// which buffer is shown, which line is current and where the caret is.
//
// Both buffers are element lists of PROGRAMLINE nodes whose first node is a
// head sentinel; a buffer always ends with an empty line. A text line holds
// OEM characters and the in-line style codes 1 (underline), 2 (bold) and 3
// (italic), which toggle a style from there on and take no column; its flag
// byte (PROGRAMLINE::editor_byte) holds the TLF_* bits, its display length
// (editor_word) the characters it shows.
#pragma once
#include <cstdint>

#include "qx/namedfile.h"
#include "qx/program.h"
#include "qx/util_list.h"

extern "C" {

// Line flags of a text line.
enum : uint8_t {
    TLF_NEWRULER = 0x08,   // a new ruler starts at this line
    TLF_UNDERLINE = 0x10,  // styles in force at the start of the line
    TLF_BOLD = 0x20,
    TLF_ITALIC = 0x40,
    TLF_STYLES = 0x70,
    TLF_HARDEND = 0x80,    // the line ends its paragraph
};

// Left and right margin of the lines from the one it applies to; columns
// from 0, the line width is right - left.
struct TEXTRULER {
    LISTNODE link;
    uint16_t left;
    uint16_t right;
};

// The text buffer.
struct TEXTBUFFER {
    LISTHEAD lines;   // PROGRAMLINE nodes after a head sentinel
    LISTHEAD rulers;  // the first applies from the first line, each further one from the next line marked TLF_NEWRULER
    uint16_t wrapped;  // the lines are word-wrapped to their ruler
    NAMEDFILELOCK file;  // the text's file (empty name: untitled), stamp, lock and changed flag
};

// What the editor shows and where its caret is.
struct EDITVIEW {
    LISTHEAD* buffer;        // the lines shown: the text buffer's or the current program's
    uint16_t text_mode;      // 1 the text buffer, 0 a program
    uint32_t top_number;     // the line in the first text row (from 0)
    PROGRAMLINE* top_line;
    TEXTRULER* top_ruler;
    uint16_t first_column;   // horizontal scroll
    uint32_t caret_row;      // window row of the caret, from the first text row
    uint16_t caret_column;   // column of the caret in its line
    PROGRAMLINE* current_line;
    TEXTRULER* current_ruler;
    uint16_t rows, columns;  // text rows and columns that fit the window
    uint16_t ruler_rows;     // 2 while the ruler is shown above the text
    uint32_t line_count;
    uint16_t widest;
};

// Characters a text line shows: its length without the style codes 1 to 3.
uint16_t TXDISPLAYLENGTH(const char* text);
// Word-wraps lines of a list from the given line to a width. Mode 0 stops at
// the first line that needs no change, 1 goes on through the soft lines of a
// paragraph, 2 through the whole buffer (up to a line that starts a new
// ruler); with 0x10 added the first join adds no blank. 1 when a line changed.
uint16_t TXWRAP(LISTHEAD* list, PROGRAMLINE* line, uint16_t width, uint16_t mode);
// The byte offset at which a text must break to fit a width, walking from
// *column (style codes toggle *style and take no column). At the end of the
// text: its end. When the walk stops at a character that is not a blank
// after a blank, and *column was not 0 on entry, the break is at the last
// blank before it. *column and *style are those at the break.
uint16_t TXFITLINE(const char* text, uint16_t* column, uint8_t* style, uint16_t width);
// Splits the current line at the caret: 1 when split, 0 when nothing was
// done (a program line at column 0 without force). Raises 88.
uint16_t TXSPLITLINE(uint16_t force);

}  // extern "C"

namespace qx::editors {

// The one text buffer and the one view.
TEXTBUFFER* text_buffer();
EDITVIEW* edit_view();

// The first line after the head sentinel of a buffer, or null.
PROGRAMLINE* first_line(LISTHEAD* list);
PROGRAMLINE* next_line(PROGRAMLINE* line);
PROGRAMLINE* previous_line(LISTHEAD* list, PROGRAMLINE* line);
// A new line after the given one (after the head sentinel when null) with
// its flags and display length; null when memory is short.
PROGRAMLINE* insert_text_line(LISTHEAD* list, PROGRAMLINE* after, const char* text, uint16_t length, uint8_t flags);
// Gives a line a new text: in place when it fits, else in a new node that
// takes the old one's place, flags and display length (every pointer of the
// view and of the programs that named the old node moves to it). The line
// that holds the text, or null when memory is short (the old line stays).
PROGRAMLINE* set_line_text(LISTHEAD* list, PROGRAMLINE* line, const char* text, uint16_t length);
// Deletes a line; pointers that named it move to its neighbour.
void delete_line(LISTHEAD* list, PROGRAMLINE* line);
// Ensures the buffer ends with an empty line (a hard end for text): 0 or 88.
uint16_t ensure_last_empty_line(LISTHEAD* list);
// The ruler that applies to a line of the text buffer.
TEXTRULER* ruler_of(PROGRAMLINE* line);
// Width of a ruler.
inline uint16_t ruler_width(const TEXTRULER* ruler) {
    return ruler && ruler->right > ruler->left ? static_cast<uint16_t>(ruler->right - ruler->left) : 0;
}
// The default margins of a new text and those of plain text files (columns from 0).
void default_margins(uint16_t* left, uint16_t* right);
void external_margins(uint16_t* left, uint16_t* right);
// The Ansiconv setting: plain text files are ANSI on disk.
bool ansi_convert();

// Editor settings that other parts of the program set: the margins of the
// TextMargins setting (held minus 1: left, right of a new text, left,
// right of plain files) and the program option "save programs as text".
struct EditorSettings {
    int16_t text_margins[4] = {4, 74, 0, 79};
    bool save_program_as_text = false;
};
EditorSettings& editor_settings();

// Forgets the text buffer's lines and rulers and the view (tests, shut-down).
void reset_text_buffer();

// The text buffer and the view kept aside while another text is edited in
// the buffer: keep_text_buffer leaves a new empty buffer in its place,
// restore_text_buffer frees that one (its lock released) and puts the kept
// one back, view included.
struct KeptTextBuffer {
    TEXTBUFFER text{};
    EDITVIEW view{};
    bool kept = false;
};
void keep_text_buffer(KeptTextBuffer* kept);
void restore_text_buffer(KeptTextBuffer* kept);

}  // namespace qx::editors
