// Open programs of the command language and their lines. In memory only.
#pragma once
#include <cstdint>

#include "qx/namedfile.h"
#include "qx/util_list.h"

extern "C" {

// One line of a program: a name node whose text is the crunched line.
// The text buffer of the text editor keeps its lines in the same nodes.
struct PROGRAMLINE {
    LISTNODE link;
    // The interpreter's bound form of the line (0: none). A node is made
    // with none, and a text rewritten in place sets it back to 0, so a form
    // is always of the text its line holds.
    uint32_t form;
    uint16_t room;    // bytes the node holds for the text (its NUL included)
    uint16_t length;  // text length without its terminating zero
    uint16_t editor_word;  // display length: the characters the line shows
    uint8_t editor_byte;   // line flags of a text line (TLF_*); 0 for a program line
    char text[1];  // crunched text (a text line: OEM text with style codes 1 to 3), NUL-terminated
};

// Counts the writes of line texts: a line node made (it may take the place
// of a freed one) or a line's text rewritten in place. Whoever writes the
// text of a line counts it, so that a text seen while the count stood still
// is unchanged.
extern uint64_t qx_line_texts_written;

// One open program: a node of the open-program list.
struct PROGRAMRECORD {
    LISTNODE link;
    NAMEDFILELOCK file;  // empty path for an untitled program
    // The editor's view, saved while another program is current.
    PROGRAMLINE* top_line;
    uint16_t caret_column;
    uint32_t caret_line;
    uint16_t scroll_column;
    uint32_t scroll_line;
    // Lines; the first node is a head sentinel; the key-index slot holds the
    // label index once built.
    LISTHEAD lines;
    uint8_t flags;       // PRG_*
    uint8_t file_flags;  // PRGF_*: how the program file was read
};

enum : uint8_t {
    PRG_UNTITLED = 0x01,   // untitled and reusable
    PRG_FORCALL = 0x02,    // loaded to serve a procedure call
    PRG_RECORDER = 0x04,   // the macro recorder writes into it
    PRG_HIDDEN = 0x08,     // not offered by previous/next, not searched
    PRG_PROTECTED = 0x10,  // loaded from a protected program file: saved protected, never shown
    PRG_FILEKIND = 0x20,   // the kind of program file it was loaded from: text (no magic line)
    PRG_REMEASURE = 0x40,  // the lines' display lengths must be recomputed (PRGMEASURELINES)
};

enum : uint8_t {
    PRGF_RUNONLY = 0x01,     // opened from a .QXR file: saved as .QXR again
    PRGF_SECONDKIND = 0x02,  // the file carried "FDP": saved with "FDP" until edited
};

}  // extern "C"
