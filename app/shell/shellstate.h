// State of the application shell that the rest of the main program reads:
// the frame, the window contexts, the edition, the user and sharing mode,
// the heaps handed to the libraries and the shell's state word.
#pragma once
#include <cstdint>

#include "qx/fileengine.h"
#include "qx/hostrec.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"
#include "qx/wincontext.h"
#include "qxplat/wintypes.h"

struct FORMCONTEXT;

extern "C" {

// Edition word: 0 the full edition (QX30), 2 the run-time edition (QXRTS).
enum : uint16_t { EDITION_FULL = 0, EDITION_RUNTIME = 2 };
extern uint16_t EDITION;

extern qxplat::HWND HWNDFRAME;
extern qxplat::HWND HWNDMDICLIENT;
extern uint16_t MDIMODE;  // 1: data windows are MDI children

// Window contexts: the frame's own (first node of WINDOWLIST), the current
// one that file statements work on, and the active data window's.
extern LISTHEAD WINDOWLIST;
extern WINDOWCONTEXT* FRAMECONTEXT;
extern WINDOWCONTEXT* CURWINDOW;
extern WINDOWCONTEXT* ACTIVEWINDOW;

// Sharing mode: 0 single user, 1 network, 2 several copies on one machine.
enum : uint16_t { SHARING_SINGLE = 0, SHARING_NETWORK = 1, SHARING_LOCAL = 2 };
extern uint16_t SHARINGMODE;
// The name this copy logs on with (at most 16 characters) and the number of
// this running copy (0 for the first).
extern char USERNAME[17];
extern uint16_t INSTANCENUMBER;

// Library presence flags.
enum : uint8_t { LIBF_DBASE = 0x01, LIBF_XTAB = 0x08, LIBF_QBE = 0x10 };
extern uint8_t LIBRARYFLAGS;

// The last DOS error of the shell's file operations.
extern uint16_t DOSERROR;

// The five sub-heaps taken at start: the main heap handed to the libraries,
// the heap of the windows' open-file lists, and three for lists.
extern SUBHEAP MAINHEAP;
extern SUBHEAP FILELISTHEAP;
extern SUBHEAP SHELLHEAPS[3];

// The form context of the default form instance (from the form library).
extern FORMCONTEXT* DEFAULTFORMCONTEXT;

// The main program's file-engine session.
extern FILESESSION* MAINSESSION;

// The records handed to the query library and the window utilities.
extern REPORTHOST* THEREPORTHOST;
extern HOSTCALLBACKS* THEHOSTCALLBACKS;
// Query option bits (QOPT_*).
extern uint8_t QUERYOPTIONS;
// Receives the name of a user who holds a lock.
extern char LOCKUSERNAME[20];
// Takes a holder's name into LOCKUSERNAME: at most 18 characters.
void set_lock_user_name(const char* name);

// The shell's state word: the high byte is UISTATE, the low byte the mouse
// and cursor flags.
enum : uint16_t {
    UI_IDLE = 0x0100,          // commands enabled
    UI_MENUWAIT = 0x0200,      // a program waits for a menu choice
    UI_PLACEHOLDER = 0x0400,   // placeholder menu bar shown
    UI_PROGRAMBAR = 0x0800,    // the program's menu bar is in use
    UI_MENUSON = 0x1000,       // the program's menus are enabled
    UI_IDLE2 = 0x2000,         // set and cleared with UI_IDLE
    UI_ICONWAIT = 0x4000,      // a program waits for icon-bar clicks
    UI_MOUSEREPORTS = 0x0001,  // MOUSE variables wanted
    UI_WAITCURSOR = 0x0004,    // the wait cursor is the application cursor
    UI_DRAGGED = 0x0008,       // the last mouse report was a drag
};
extern uint16_t UISTATEWORD;

// The owner of the next box and the help context of the action in progress.
extern qxplat::HWND HWNDOWNER;
extern uint16_t HELPCONTEXT;
// Program options: 1 Return inserts a line in the editor (InsertReturns), 2
// programs are saved as text.
extern uint16_t PROGRAMOPTIONS;
// Message preferences: a set bit switches a message, or its bell, off.
extern uint16_t MESSAGEOPTIONS;
extern uint16_t MESSAGEBELLS;

}  // extern "C"
