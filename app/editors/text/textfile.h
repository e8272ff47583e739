// Text files of the text editor: the formatted text file (.QXT) and plain
// text (any other extension).
//
// A .QXT file is a DOS text file of lines ended by CR LF, in the OEM set.
// A ruler line is 0x1B, the left margin and the right margin, each in
// decimal digits padded with blanks to exactly 3 characters (columns from
// 0). The first line is a ruler line, and a further one stands before every
// text line that starts a new ruler. A text line is the style codes in force
// at its start (1 underline, 2 bold, 3 italic, in that order), its text with
// its in-line style codes, 0x04 for a soft (wrapped) end, and CR LF. The
// buffer's empty last line is not written: an empty buffer is an empty file.
//
// A plain text file holds one paragraph per line: soft ends are written as
// one blank, style codes and the bytes 4 to 8 are left out. Read, each line
// becomes a paragraph wrapped to the margins of plain files; a tab is
// expanded to the next multiple of 8 columns (beyond 255 columns: 67), ^Z
// ends the file, other control bytes are dropped. With the Ansiconv setting
// plain files are in the ANSI set on disk.
#pragma once
#include <cstdint>

#include "editors/editors.h"

extern "C" {

// Inserts a text file (read as formatted) at the caret of the text buffer.
void TXINSERTFILE(uint16_t from_menu);
// Writes the text buffer under the name at the program pointer, or its own
// name (40 without one).
void TXSAVEFILE(void);
// Empties the text buffer, asking first to save its changes.
void TXRESETBUFFER(uint16_t redisplay);
// Makes the text buffer the editor's buffer and loads the named file into it.
void TXOPENTEXTFILE(const char* name);

}  // extern "C"
