// Help of QXUWIN30: the system's help file QXHELP.HLP (beside the program) or
// another help file, the main window's help mode and help-button mode, Help
// buttons of dialogs, and the task map "QuaxelSteps".
//
// A help command is pointer-wide: 0 the index (a key number: that context),
// 2 quit, 3 the index, 4 help on help, 261 a key search, another value below
// 65536 a context number, a larger value the address of a key word.
#pragma once
#include <cstdint>

#include "qx/export.h"
#include "qxplat/wintypes.h"

extern "C" {

enum : uint16_t {
    QXHELP_TASKMAP = 914,     // QXHELP: the task map
    QXHELP_SEARCH = 261,      // a key search
    QXWM_HELPREQUEST = 1152,  // to the main window: wParam 0, lParam the command
    QXWM_MODELESS = 1136,     // to the main window: the active modeless dialog or 0
    QXDLG_HELPBUTTON = 4,     // the control id of Help buttons
};

// Main window words.
enum : int { QXWW_HELPMODE = 0, QXWW_HELPBUTTONMODE = 2 };

// 914 shows the task map (or brings it to the top); any other command goes to
// DOQXHELP without a key.
QX_EXPORT uint16_t QXHELP(qxplat::HWND window, uintptr_t command);
// Opens QXHELP.HLP on the command. Without a window the command is posted to
// the main window (QXWM_HELPREQUEST) instead.
QX_EXPORT uint16_t DOQXHELP(qxplat::HWND window, uintptr_t command, uintptr_t key);
// Opens a help file of its own (".HLP" added when it has no extension; looked
// for beside the program and in the Windows directory); an empty name hands
// over to DOQXHELP.
QX_EXPORT uint16_t QXCUSTOMHELP(qxplat::HWND window, const char* file, uintptr_t command, uintptr_t key);
// The main window's help mode and help-button mode; the setters return the
// previous mode.
QX_EXPORT uint16_t SETHELPMODE(qxplat::HWND window, uint16_t mode);
QX_EXPORT uint16_t INHELPMODE(qxplat::HWND window);
QX_EXPORT uint16_t SETHELPBUTTONMODE(qxplat::HWND window, uint16_t mode);
QX_EXPORT uint16_t INHELPBUTTONMODE(qxplat::HWND window);
// Turns a dialog's Help button into F1 presses to the main window and, unless
// help-button mode is on, hides it and closes up the button row. 0 for a
// dialog without a Help button, else 1.
QX_EXPORT uint16_t SETHELPBUTTONS(qxplat::HWND dialog);
QX_EXPORT qxplat::LRESULT HELPHOOKPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
QX_EXPORT qxplat::BOOL HELPMAPPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);

}  // extern "C"
