// The frame's children: the two interface modes, data-window creation, the
// Window menu, the walk over the MDI client's children, window titles and
// the icon window that stands for a data window.
#pragma once
#include "qx/appstate.h"
#include <cstdint>
#include <string>

#include "qx/hostrec.h"
#include "qx/wincontext.h"
#include "qxplat/user.h"

// Kinds of the frame's children (by class).
enum : uint16_t {
    WK_NONE = 0,
    WK_DATA = 1,    // QXV3CHILDCLASS
    WK_OUTPUT = 2,  // QXV3OUTPUTCLASS
    WK_XTAB = 3,    // QXV3XTABMDICLASS
    WK_IMAGE = 4,   // QXV3IMAGEMDICLASS
    WK_CONTROL = 5, // QXV3CNTLCLASS
};

// Operations of ENUMCHILDREN.
enum : uint16_t {
    EC_DESTROY = 1,
    EC_FINDCAPTION = 2,
    EC_OTHERDATA = 3,
    EC_OUTPUT = 4,
    EC_BYID = 5,
    EC_TITLES = 6,
    EC_PALETTE = 7,
    EC_FIELDNAMES = 8,
    EC_GRID = 9,
    EC_RELAYOUT = 10,
    EC_DISPLAYFONT = 11,
};

// Creation flags of the next data window.
enum : uint16_t { CWF_MINIMISED = 1, CWF_MAXIMISED = 2, CWF_HIDDEN = 4 };

extern "C" {

// The request of ENUMCHILDREN. For operation 3 result holds, on entry, the
// window to pass over.
struct ENUMREQUEST {
    uint16_t operation;
    const char* text;
    qxplat::HWND result;
    uint16_t value;
};

// The block a new data window receives as its creation parameter. The value
// is the address of the name its object is registered under, or 0.
struct DATAWINDOWCREATE {
    uintptr_t value;
    int16_t reserved;  // -1
    uint16_t result;   // set by the window's creation to an error number
};

// Place (x, y, width, height; 0x8000 the system's) and flags of the next
// data window.
extern int16_t CREATEPLACE[4];
extern uint16_t CREATEFLAGS;
extern uint16_t SHOWFIELDNAMES;

uint16_t SETMDIMODE(uint16_t mode);
uint16_t CREATEDATAWINDOW(qxplat::HWND* out, uintptr_t value, uint16_t fill);
qxplat::HMENU FINDWINDOWMENU(qxplat::HMENU menu);
void ENABLEWINDOWMENU(qxplat::HMENU menu);

void SETWINDOWTITLES(void);
uint16_t SETWINDOWTITLEENTRY(qxplat::HWND window, uint16_t kind, uint16_t renumber, const char* title);
void SETFRAMETITLE(const char* text);
void SETAPPTITLE(const char* text);
uint16_t GETAPPTITLE(char* buffer, uint16_t ansi);
void APPENDDIRECTORY(char* buffer, uint16_t room);
void GETCHILDTITLE(char* buffer);

void ENUMCHILDREN(ENUMREQUEST* request);
qxplat::BOOL ENUMCHILDPROC(qxplat::HWND window, qxplat::LPARAM request);
qxplat::HWND GETOUTPUTWINDOW(void);
uint16_t ISONLYDATAWINDOW(qxplat::HWND window);
void SETTABLEGRID(uint16_t on);
void SETSHOWFIELDNAMES(uint16_t on);
void SETUSEDISPLAYFONT(uint16_t on);
void SETDISPLAYFONT(const char* text);
void SETWINDOWUSEDISPLAYFONT(uint16_t on, WINDOWCONTEXT* context);
qxplat::HWND GETACTIVEMDICHILD(void);
qxplat::HWND GETACTIVEDATAWINDOW(void);
uint16_t OUTPUTHASSELECTION(void);
QXOBJHANDLE GETWINDOWOBJECT(qxplat::HWND window);
uint16_t ISIMAGEWINDOW(qxplat::HWND window);
WINDOWCONTEXT* FINDWINDOWBYIMAGE(qxplat::HWND image);
WINDOWCONTEXT* FINDCONTEXTBYWINDOW(qxplat::HWND window);
qxplat::LRESULT QXICONPROC(qxplat::HWND hwnd, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);

}  // extern "C"

namespace qx::shell {

uint16_t window_kind(qxplat::HWND window);
// The base title of a child (prefix, " - " and a name; the directory alone;
// the title its record holds), ANSI.
std::string base_title(qxplat::HWND window, uint16_t kind);
// A data window's title no longer takes part in the numbering (it leaves
// its group at once: the last of the group takes its number).
void leave_title_group(qxplat::HWND window);
// Frees the title groups (shutdown).
void free_title_groups();
void reset_windows();

}  // namespace qx::shell
