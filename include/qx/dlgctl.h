// Dialog control routines of QXUWIN30: list and combo fills, OEM edit texts,
// dialog placement, owner-drawn lines, the control subclasses, 32-bit window
// properties, the main window and the list of libraries loaded once.
//
// A text-or-id argument (QXTEXT) below 65536 is a string id of QXDATA30;
// any other value is the address of an OEM text.
#pragma once
#include <cstdint>

#include "qx/export.h"
#include "qx/util_list.h"
#include "qxplat/controls.h"

extern "C" {

typedef uintptr_t QXTEXT;

// Window properties of the subclassed controls.
#define QX_PROP_DRAG "Propdrag"
#define QX_PROP_TIMER "Proptimer"
// The help id of a dialog.
#define QX_PROP_DIALOG "Propdialog"

// Messages the subclassed lists send their dialog.
enum : uint16_t {
    QXDLG_DRAGMOVE = 8000,  // WM_COMMAND id: lParam MAKELPARAM(from, to), 1-based
    QXDLG_DBLCLICK = 1178,  // wParam the selected line, lParam the mouse position
    QXDLG_REPEATTIMER = 601,
    QXDLG_REPEATMS = 130,
};

// Room REPLACEFILEMSG needs in its output.
#define QX_REPLACEFILEMSG_ROOM 96

// Moves a control to a rectangle given in dialog units; MoveWindow's result.
QX_EXPORT int16_t DLGMOVEWND(qxplat::HWND dialog, qxplat::HWND control, int x, int y, int cx, int cy);
// Inserts "[..]" as line 0 unless it is there or the current directory is a root.
QX_EXPORT uint16_t DLGADDPREVDIR(qxplat::HWND list);
// An item's text converted to OEM; its length.
QX_EXPORT int16_t DLGGETOEM(qxplat::HWND dialog, int item, char* buf, int max);
// Sets an item's text (item 0: the dialog's own); null sets "". The item's
// window, 0 when there is none.
QX_EXPORT qxplat::HWND DLGSETOEM(qxplat::HWND dialog, int item, QXTEXT text);
// Places the dialog over its owner's client area (x = y = 0) or at x, y
// (screen), keeps it on the screen and sets up its Help button. size holds
// the height in its low word and the width in its high word (0: as it is).
// SETHELPBUTTONS's result.
QX_EXPORT uint16_t DLGPOSITION(qxplat::HWND dialog, qxplat::HWND owner, int x, int y, uint32_t size);
// Fills a list box with the text at the start of each node's data.
QX_EXPORT uint16_t DLGADDLBLIST(qxplat::HWND list, LISTHEAD* nodes);
// Adds or inserts a line (ANSI); the list's answer (the new index).
QX_EXPORT int16_t DLGADDLBTEXT(qxplat::HWND list, QXTEXT text);
QX_EXPORT int16_t DLGINSLBTEXT(qxplat::HWND list, QXTEXT text, int position);
QX_EXPORT int16_t DLGADDCBTEXT(qxplat::HWND combo, QXTEXT text);
// Replaces a line by an ANSI text and selects it.
QX_EXPORT uint16_t DLGUPDLBANSI(qxplat::HWND list, int index, const char* ansi);
// Moves a line and selects it at its new place.
QX_EXPORT uint16_t DLGMOVLBTEXT(qxplat::HWND list, int from, int to);
// Draws an owner-drawn list line.
QX_EXPORT uint16_t DLGDRAWLBITEM(qxplat::HWND dialog, const qxplat::DRAWITEMSTRUCT* item);
// Enables or disables, or disables and hides, the items of a zero-ended id list.
QX_EXPORT uint16_t DLGENABLELIST(qxplat::HWND dialog, const uint16_t* ids, int16_t enable);
QX_EXPORT uint16_t DLGHIDELIST(qxplat::HWND dialog, const uint16_t* ids);
// Appends an OEM text at the end of an edit (null: "").
QX_EXPORT uint16_t DLGAPPEDIT(qxplat::HWND dialog, int item, const char* text);
QX_EXPORT uint16_t DLGBELL(void);

// The subclasses. Every control of one kind must have had the same window
// procedure before (the standard control's).
QX_EXPORT uint16_t DLGSETEDITNUM(qxplat::HWND edit);  // digits and the full stop only
QX_EXPORT uint16_t DLGCLREDITNUM(qxplat::HWND edit);
QX_EXPORT uint16_t DLGSETLBDRAG(qxplat::HWND list);  // drag and Ctrl+Up/Down moves: QXDLG_DRAGMOVE
QX_EXPORT uint16_t DLGCLRLBDRAG(qxplat::HWND list);
QX_EXPORT uint16_t DLGSETREPEATB(qxplat::HWND button);  // repeats its command while held
QX_EXPORT uint16_t DLGCLRREPEATB(qxplat::HWND button);
QX_EXPORT uint16_t DLGSETLBONECLICK(qxplat::HWND list, int16_t kind_b);  // Space confirms a choice
QX_EXPORT uint16_t DLGCLRLBONECLICK(qxplat::HWND list);
// 2 when the selection was moved by keyboard since the last check, else 0.
QX_EXPORT uint16_t DLGCHKLBONECLICK(qxplat::HWND list);
QX_EXPORT uint16_t DLGSETLBDBLCLICK(qxplat::HWND list);  // double clicks: QXDLG_DBLCLICK
QX_EXPORT uint16_t DLGCLRLBDBLCLICK(qxplat::HWND list);
QX_EXPORT qxplat::LRESULT EDITNUMPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
QX_EXPORT qxplat::LRESULT DRAGLISTPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
QX_EXPORT qxplat::LRESULT REPEATBPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
QX_EXPORT qxplat::LRESULT ONECLICKLISTPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
QX_EXPORT qxplat::LRESULT DBLCLICKLISTPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);

// The module of a library, loaded once by name (case-insensitive); a value
// below 32 is the load failure, 3 when the list cannot grow.
QX_EXPORT qxplat::HINSTANCE REGISTERLIBRARY(const char* file);
// Frees every registered library and empties the list.
QX_EXPORT uint16_t FREELIBRARYLIST(void);
// "Replace existing <name>" for the file name of a path, into out
// (QX_REPLACEFILEMSG_ROOM bytes); 14 when the path has no file name.
QX_EXPORT uint16_t REPLACEFILEMSG(char* out, const char* path);

// A property pair "<name>l" / "<name>h" holding one pointer-wide value (the
// low and the high 32 bits). The name is a string id or a text (80 characters).
QX_EXPORT uint16_t QXSETPROPL(qxplat::HWND window, QXTEXT name, uintptr_t value);
QX_EXPORT uintptr_t QXGETPROPL(qxplat::HWND window, QXTEXT name);
QX_EXPORT uint16_t QXREMOVEPROPL(qxplat::HWND window, QXTEXT name);
// The topmost ancestor (parents and owners); 0 for 0.
QX_EXPORT qxplat::HWND QXGETMAINWIN(qxplat::HWND window);

}  // extern "C"

namespace qx {
inline QXTEXT text_arg(const char* s) {
    return reinterpret_cast<QXTEXT>(s);
}
}  // namespace qx
