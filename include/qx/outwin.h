// Output windows of QXUWIN30 (class "QXV3OUTPUTCLASS"): scrollable text
// windows, MDI children of the main frame or popups, holding program output
// and displayed text files.
//
// The store: one moveable global block holds the OUTPUTRECORD and, after it,
// the text. Lines end with a NUL and are ANSI once finished. Inside a line,
// bytes 2, 3, 5, 6, 7, 8 are layout codes (the next run measured in
// character, digit or numeric cells; 3, 6, 8 also fixed-pitch), 9 separates
// runs, 4 and a code byte set an attribute (40-43 background, 44-47 text
// colour: window, window text, menu, active caption; 48/49 underline, 50/51
// bold, 52/53 italic, 55 all three off); byte 1 and 10-255 are text. The
// bytes after the write position are always zero.
#pragma once
#include <cstdint>

#include "qx/dlgctl.h"
#include "qx/export.h"
#include "qx/hostrec.h"
#include "qxplat/gdi.h"

extern "C" {

// Record flags.
enum : uint8_t {
    OUTF_FULL = 0x01,          // the store could not grow: output refused
    OUTF_FIXEDRUN = 0x02,      // the run being drawn is fixed-pitch
    OUTF_PROPORTIONAL = 0x04,  // the font is proportional
    OUTF_MDICHILD = 0x08,
};

// Creation flags.
enum : uint16_t {
    OUTW_MINIMIZED = 1,
    OUTW_MAXIMIZED = 2,
    OUTW_HIDDEN = 4,  // created hidden without flicker
};

// Attribute codes (DOWINDOWCONTROL).
enum : uint8_t {
    OUTA_LEAD = 4,
    OUTA_BACK_WINDOW = 40,
    OUTA_TEXT_WINDOW = 44,
    OUTA_UNDERLINE = 48,
    OUTA_NOUNDERLINE = 49,
    OUTA_BOLD = 50,
    OUTA_NOBOLD = 51,
    OUTA_ITALIC = 52,
    OUTA_NOITALIC = 53,
    OUTA_PLAIN = 55,
};

// Messages sent to the main window.
enum : uint16_t {
    QXWM_ACCELERATORS = 1135,  // wParam the accelerator table of the active output window
    QXWM_KEYSTATE = 1144,      // Caps Lock or Num Lock changed
    QXWM_WINDOWSCROLLED = 1153,
    QXWM_HELP = 1158,           // wParam 1 window help, 2 context help, 4 leave help mode, 8 topic lParam
    QXWM_OBJECTCHANGED = 1576,  // lParam the object
    QXWM_OBJECTACTIVE = 1577,   // wParam the window, lParam the object
    QXWM_OBJECTCLOSING = 1578,  // lParam the object
};

// The copy command of the output windows.
enum : uint16_t { QXCMD_COPY = 5044 };

struct OUTPUTRECORD {
    uint32_t reserved;
    char* text;            // the text area, just after the record
    uint32_t capacity;     // bytes of the text area
    uint32_t write_pos;    // bytes used
    uint32_t unconverted;  // first byte of the current line still in OEM
    uint32_t top_offset;   // first visible line
    uint32_t sel_anchor;
    uint32_t sel_end;  // equal to the anchor: nothing selected
    qxplat::LOGFONT font;
    uint16_t char_width;  // average capital width
    uint16_t line_height;
    uint16_t digit_width;
    uint16_t numeric_width;  // widest numeric character
    uint16_t cell_width;     // of the run being drawn
    uint16_t line_count;     // finished lines
    uint16_t visible_rows;
    uint16_t top_line;
    uint16_t widest_line;  // characters
    uint16_t visible_cols;
    uint16_t left_col;
    uint16_t cur_col;  // characters of the unfinished line
    uint8_t flags;     // OUTF_*
    QXOBJHANDLE object;
    HOSTCALLBACKS* host;
    int16_t fixed_width;  // -1: none
    int16_t fixed_height;
    uint16_t not_movable;
    const char* object_name;  // the caller's value: the name the host registers the window under
    qxplat::HICON icon;       // shown when minimised (null: the library's)
    uint16_t selecting;
    uint16_t scroll_state;  // 1 at start; 2 horizontal bar shown; 4 vertical bar shown
    uint16_t client_width;
    uint16_t column_limit;
    char title[81];
    uint16_t refresh_titles;  // set: the host's titles are refreshed at destruction
    qxplat::HGLOBAL block;    // the block holding the record
};

// owner: the MDI client (the window becomes an MDI child) or another window
// (a popup of it). title: ANSI text or string id (80 characters). font: null
// for "MS Sans Serif" 10 point. place: x, y, width, height in left, top,
// right, bottom (null: default placement of an MDI child). object_name: the
// name an MDI child is registered under with the host (null: unnamed). The
// window or 0.
QX_EXPORT qxplat::HWND CREATEOUTPUTWINDOW(qxplat::HWND owner, QXTEXT title, const qxplat::LOGFONT* font,
                                          const qxplat::RECT* place, uint16_t flags, HOSTCALLBACKS* host,
                                          const char* object_name);
// Closes one output window of the owner (window 0: all of them) as the
// system menu's Close does; 1.
QX_EXPORT uint16_t DESTROYOUTPUTWINDOW(qxplat::HWND owner, qxplat::HWND window);
// The first output window of the owner whose title begins with the text,
// brought to the top; 0 when none. status (may be null) gets 0, or 89 when a
// window of the owner's ring has no record.
QX_EXPORT qxplat::HWND FINDOUTPUTWINDOW(qxplat::HWND owner, const char* title, uint16_t* status);
// Appends OEM text: 0, 11 the window is gone, 89 no record, 88 the store is full.
QX_EXPORT uint16_t DOWINDOWOUTPUT(qxplat::HWND window, const char* text, uint32_t count);
// Appends an attribute pair (4, code).
QX_EXPORT uint16_t DOWINDOWCONTROL(qxplat::HWND window, uint8_t code);
// Shows the unfinished last line now.
QX_EXPORT uint16_t FLUSHWINDOWOUTPUT(qxplat::HWND window);
QX_EXPORT uint16_t GETOUTPUTCOLUMN(qxplat::HWND window, uint16_t* column);
QX_EXPORT uint16_t SETOUTPUTWINDOWTITLE(qxplat::HWND window, const char* text, uint16_t max);
QX_EXPORT uint16_t HASSELECTEDTEXT(qxplat::HWND window, int16_t* flag);
// The selected text, or all text: its start and end in the store.
QX_EXPORT uint16_t GETOUTPUTWINDOWDATA(qxplat::HWND window, const char** start, const char** end);
// Shows a text file in a new output window titled "Display - NAME".
QX_EXPORT uint16_t FILELIST(qxplat::HWND owner, char* file, const qxplat::LOGFONT* font,
                            const qxplat::RECT* place, uint16_t flags, HOSTCALLBACKS* host);
// Home, End, Page Up/Down, Up, Down, Left, Right become scroll messages to
// the window: 1, else 0.
QX_EXPORT int16_t PROCSCROLLKEYS(qxplat::HWND window, qxplat::UINT key);
QX_EXPORT qxplat::LRESULT QXOUTPUTPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);

}  // extern "C"

#ifndef QXUWIN_API
#define QXUWIN_API __attribute__((visibility("default")))
#endif

namespace qx::uwin {

// Receives each finished line of every output window (ANSI), so a program
// without a display can mirror output windows. Null: none.
using OutputLineHook = void (*)(qxplat::HWND window, const char* line);
QXUWIN_API void set_output_line_hook(OutputLineHook hook);

// Registers the window classes of the library again (the library registers
// them when it is loaded; tests that reset the window system call this).
QXUWIN_API bool register_window_classes();

}  // namespace qx::uwin
