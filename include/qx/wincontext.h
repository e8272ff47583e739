// The context of a data window of the main program (and the frame's own):
// its open files, current file, view, form, text area and lock client. One
// context is current at a time. Nodes of the window list; in memory only.
// The query library reads the leading fields (links, open files, window,
// current file).
#pragma once
#include <cstdint>

#include "qx/imagedisp.h"
#include "qx/util_list.h"
#include "qxplat/gdi.h"
#include "qxplat/wintypes.h"

extern "C" {

struct FILEOBJECT;

// One row of a text area: a node of the context's ring of lines. Both
// buffers hold TEXTLINE_COLUMNS characters and a terminator; they are
// allocated from the main heap on the first write into the line.
inline constexpr uint16_t TEXTLINE_COLUMNS = 272;
struct TEXTLINE {
    LISTNODE link;
    uint16_t length;  // columns in use
    char* text;       // OEM characters, null until written
    uint8_t* attrs;   // one attribute byte per column
};

// Where a text area is drawn and where its caret stands (the editor keeps
// one of its own).
struct TEXTCARET {
    int16_t y_origin;  // of row 0 (pixels)
    int16_t x_origin;  // of column 0
    int16_t top_limit;
    int16_t right_limit;
    uint16_t row_limit;        // last row that is shown
    uint16_t visible_columns;
    uint16_t first_column;     // first column shown
    uint16_t row;
    uint16_t column;
    uint16_t shown;            // nonzero while the system caret is shown
    int16_t caret_y;
    int16_t x_end;             // x after the last character drawn
    qxplat::HWND window;
    qxplat::HDC dc;            // while painting, else null
};

// The text area of a window. The first two fields are the output position
// the evaluator reads (row, then column).
struct TEXTAREA {
    int32_t caret_row;      // current row
    uint16_t caret_column;  // current column, 0 .. TEXTLINE_COLUMNS - 1
    uint16_t rows;         // lines in the ring
    uint32_t line_count;   // lines written since the area was cleared
    uint32_t line_limit;   // last row (999)
    uint16_t columns;      // columns shown
    uint8_t attribute;     // attribute of the next character (1 by default)
    uint8_t reverse;       // nonzero: a line feed steps back
    TEXTCARET caret;
};

struct WINDOWCONTEXT {
    LISTNODE link;        // next and previous in the window list
    LISTHEAD open_files;  // file objects keyed by name
    qxplat::HWND window;  // null for the frame context until the frame exists
    FILEOBJECT* current_file;
    uint16_t key_commands;  // nonzero lets selection-bar codes other than 13, 14 act
    uint16_t view;          // WCV_*
    uint16_t flags;         // WCF_*
    char title[68];         // ANSI, at most 67 characters
    uint16_t title_number;
    uint16_t reserved[3];  // WCR_MARKS, WCR_TITLEFIXED, WCR_ATOM
    void* form;  // the open form or report
    uint32_t lock_client;
    int16_t scroll_x, scroll_y;
    LISTHEAD text_lines;  // lines of the text area
    LISTNODE* current_line;
    LISTNODE* first_shown_line;
    TEXTAREA text;
    qxplat::HWND output_window;
    qxplat::HDC paint_dc;
    uint16_t form_loaded;
    qxplat::HPALETTE palette;
    uint32_t object;                    // the window's language object
    int16_t fixed_width, fixed_height;  // -1, -1 when it can be resized
    uint16_t fixed_place;
    uint16_t represented;
    qxplat::HICON icon, form_icon;
    qxplat::HWND standing_window;
    IMAGEDISPLAY image;  // the image window and what it shows
    qxplat::HWND edit_control;
    qxplat::HBRUSH edit_brush;
    int32_t edit_text_colour, edit_back_colour;  // -1: the system colours
    uint16_t table_count;
};

// View (low byte) and its high-byte marks.
enum : uint16_t {
    WCV_TABLE = 0x0001,
    WCV_RECORD = 0x0002,
    WCV_PAGE = 0x0004,
    WCV_FORM = 0x0008,
    WCV_TABLE_LAYOUT = 0x0101,
    WCV_DISPLAY_FONT = 0x0100,
};

// Flags. The low byte is the display-flag byte: bits 1, 2 and 4 are set by
// the data views while they show records in the display-font layout.
enum : uint16_t {
    WCF_DISPLAYBITS = 0x0007,
    WCF_RESELECT = 0x0002,    // reselect pending (display bit 2)
    WCF_EXTERNAL = 0x0008,    // the window shows external data
    WCF_FORM_SHOWN = 0x0020,  // a form is shown (form objects take clicks and events)
    WCF_SHOW_ALL = 0x0040,    // the form shows all its external data
    WCF_STARTED = 0x1000,     // start-up finished (frame)
    // Flags a new window does not inherit from the current one.
    WCF_NOT_INHERITED = 0x0008 | 0x0020 | 0x0040 | 0x4000,
};

// The reserved words: marks, the title-fixed word (the title is not
// rebuilt), the atom word (the view is not cleared on a display-font change).
enum : int { WCR_MARKS = 0, WCR_TITLEFIXED = 1, WCR_ATOM = 2 };

// Marks of the first reserved word.
enum : uint16_t {
    WCR_LOCKCLIENT = 0x0001,  // lock_client holds an open client (0 is a valid handle)
    WCR_DESIGNING = 0x0002,   // form-design state: the window's form (or the report) is in the designer
};

// The window is in form-design state: the designer has its form.
inline bool window_in_design(const WINDOWCONTEXT* c) {
    return c && (c->reserved[WCR_MARKS] & WCR_DESIGNING);
}

}  // extern "C"
