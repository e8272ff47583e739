// The frame's layout (bars, status bar, the data windows' area), the data
// windows' scroll bars on a 0 to 1000 scale, scrolling, the status line, the
// refresh after a change of the current window, and SET POSITION and
// SET DISPLAY.
#pragma once
#include "qx/appstate.h"
#include <cstdint>

#include "qx/dlgctl.h"
#include "qx/wincontext.h"
#include "qxplat/user.h"

// Change kinds of NOTIFYWINDOWCHANGE.
enum : uint16_t {
    WCHG_TITLES = 1,
    WCHG_FILE = 2,
    WCHG_WINDOW = 4,
    WCHG_SELECTION = 8,
    WCHG_INDEX = 16,
    WCHG_FILTER = 32,
    WCHG_STATE = 128,
    WCHG_ALL = 4095,
};

// Scroll kinds of SCROLLCURRENTWINDOW and SCROLLTEXTCONTEXT.
enum : uint16_t {
    SCRL_PAGEUP = 0,
    SCRL_PAGEDOWN = 1,
    SCRL_LINEUP = 2,
    SCRL_LINEDOWN = 3,
    SCRL_PAGELEFT = 4,
    SCRL_PAGERIGHT = 5,
    SCRL_LINELEFT = 6,
    SCRL_LINERIGHT = 7,
    SCRL_LEFTEDGE = 11,
    SCRL_HOME = 12,
    SCRL_END = 13,
    SCRL_REFRESH = 257,
    SCRL_RESET = 258,
};

// Scroll requests beyond the bar's own: only the boxes, and a forced redraw.
enum : int16_t { SCROLL_BOXES = 100, SCROLL_REDRAW = -1 };

// Ranges of a shown and a hidden scroll bar.
enum : int { SCROLL_SHOWN = 1000, SCROLL_HIDDEN = 1001 };

// Display flags (SET DISPLAY): the data window's scroll bars, the icon bar.
enum : uint8_t { DISP_VSCROLL = 1, DISP_HSCROLL = 2, DISP_ICONBAR = 4 };

extern "C" {

extern qxplat::HWND HWNDSTATUSBAR;
extern uint16_t STATUSBARHIDDEN;
extern uint8_t DISPLAYFLAGS;
// The frame's tracking sizes: minimum width and height, maximum width and
// height (-1: none).
extern int16_t FRAMETRACK[4];
// A program fixed the frame's caption (the title is not rebuilt).
extern uint16_t FRAMETITLEFIXED;
extern uint16_t PROGRAMSTATUSFLAGS;
// The option that shows the running line in the status bar.
extern uint16_t SHOWLINEOPTION;

void NOTIFYWINDOWCHANGE(WINDOWCONTEXT* context, uint16_t kind);
void GETFRAMECLIENTRECT(qxplat::RECT* rect);
void GETFRAMECLIENTORIGIN(qxplat::POINT* point);
void RELAYOUTWINDOW(qxplat::HWND window, const qxplat::RECT* rect);
void LAYOUTTEXTAREA(qxplat::HWND window, const qxplat::RECT* rect, TEXTCARET* caret);
// 0 show, 1 hide, 2 show without laying the frame out again; 0 or 146.
uint16_t SHOWSTATUSBAR(uint16_t kind);
void PLACESTATUSBAR(void);
void SHOWSTATUSTEXT(QXTEXT text);
int SHOWSCROLLBAR(qxplat::HWND window, int bar, bool show);
void SCROLLCURRENTWINDOW(uint16_t kind);
void SCROLLDATAWINDOW(qxplat::HWND window, int bar, int16_t request, int16_t position);
void SCROLLTEXTCONTEXT(TEXTCARET* caret, uint16_t kind);
void SCROLLTABLEVIEW(uint16_t kind);
void SCROLLFORMVIEW(qxplat::HWND window, int bar, int16_t request, int16_t position);
uint16_t SETFORMSCROLLBARS(int width, int height, bool clamp);
void SETTEXTSCROLLBOXES(void);
void SETTEXTSCROLLPOS(WINDOWCONTEXT* context, uint32_t place, uint32_t count);
// The editor window's scroll boxes (0 to 1000) from its top line and first
// column, over 256 columns and its line count; a box moves only when its
// inputs changed.
void SETEDITORSCROLLPOS(void);
void SCROLLBARRECT(qxplat::RECT* rect, uint16_t which);
// SET POSITION and SET DISPLAY: their operands are read from the statement.
void SETPOSITION(void);
void SETDISPLAY(void);

}  // extern "C"

namespace qx::shell {

// The idle loop's turn: a command's status text, or a running program's or
// an edited field's left from a command that has ended, gives way to
// "Ready".
void show_ready_when_idle();
// A run the user started has ended: the "Running program" it left gives way.
void show_ready_after_run();
// The status bar shows the text of the command chosen (until it has run).
void note_command_status();
// A change told to a window as the ports ask it (null: the current window).
void notify_window_change(WINDOWCONTEXT* window, uint16_t kind);

// The records shown in the current window at the last update of the box.
struct RecordDisplay {
    uint32_t place = 0;
    uint32_t count = 0;
    uint32_t rows = 0;
};
const RecordDisplay& record_display();
// The frame's client area less the bars along its edges.
qxplat::RECT free_client_rect();
void reset_layout();

}  // namespace qx::shell
