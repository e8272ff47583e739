// Messages and errors of QXUWIN30: a message number shown as a box, questions
// and notices built from string ids or texts, and the assertion box.
//
// Answers of every box: 1 for OK, Retry and Yes; 2 for No and Ignore (0 for
// No in a Yes/No box); 0 for Cancel and Abort.
#pragma once
#include <cstdint>

#include "qx/dlgctl.h"
#include "qx/errortext.h"
#include "qx/export.h"
#include "qxplat/wintypes.h"

extern "C" {

// Bits of QXERROR's message number word.
enum : uint16_t {
    QXERR_NUMBER = 0x01FF,     // the message number
    QXERR_QUIET = 0x0200,      // taken by the main program before it calls here
    QXERR_TWOBUTTON = 0x0800,  // OK and Cancel
    QXERR_RETRY = 0x2000,      // with QXERR_TWOBUTTON: Retry and Cancel
};

// Messages sent to the main window.
enum : uint16_t {
    QXWM_ERRORBOX = 1160,  // wParam message number + 2000 while an error box is up, then 0
};

// String ids of the main window's properties (QXGETPROPL).
enum : uint16_t {
    QXPROP_SYSNAME = 1950,    // address of the system's name (OEM)
    QXPROP_INUSENAME = 1951,  // address of the name of the user holding a lock
};

// The windows that a box disabled, to be enabled again, and the window
// that was active then (it gets the activation back).
struct POPUPLIST {
    qxplat::HWND windows[20];
    uint16_t count;
    qxplat::HWND active;
};

// Shows message number & 0x1FF with the insert text (null: none;
// QX_ERRORTEXT_KEEP: the insert buffer), then empties the insert buffer.
QX_EXPORT int16_t QXERROR(qxplat::HWND window, const char* text, uint16_t number);
// A box of part 1, a blank line and part 2 (at most 145 characters). The title
// is a string id, QXPROP_SYSNAME for the system's name, or a text; part 2 may
// be 0.
QX_EXPORT int16_t QXMSGBOX(qxplat::HWND window, QXTEXT title, QXTEXT part1, QXTEXT part2, uint16_t style);
// QXMSGBOX titled with the system's name.
QX_EXPORT int16_t QXMSGREQ(qxplat::HWND window, QXTEXT part1, QXTEXT part2, uint16_t style);
// QXMSGREQ of one string, or of the fallback text when the string is missing.
QX_EXPORT int16_t QXERRMSGREQ(qxplat::HWND window, const char* fallback, uint16_t id, uint16_t style);
QX_EXPORT int16_t QXNOMEMORY(qxplat::HWND window);
QX_EXPORT int16_t QXNODIALOG(qxplat::HWND window);
// Beeps, disables the task's other windows, shows the box (the OEM body is
// shown in ANSI; the caller's text is not changed) and maps the answer.
QX_EXPORT int16_t DOQXMSGBOX(qxplat::HWND window, const char* title, const char* body, uint16_t style);
// enable 0: collects the task's enabled visible top-level windows into the
// caller's list and disables them (not the window itself); non-zero: enables
// the listed windows again.
QX_EXPORT uint16_t ENABLEWINDOWPOPUPS(qxplat::HWND window, POPUPLIST* list, int16_t enable);
// The enumeration procedure of ENABLEWINDOWPOPUPS; lParam is the POPUPLIST.
QX_EXPORT qxplat::BOOL GETPOPUPS(qxplat::HWND window, qxplat::LPARAM list);
// A utility-library error code as a message number.
QX_EXPORT uint16_t QXERRTOERR(uint16_t code);
// The assertion box; answering No ends the program with code 1.
QX_EXPORT void DOQXASSERT(const char* expression, const char* file, int16_t line);

}  // extern "C"
