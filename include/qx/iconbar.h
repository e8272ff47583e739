// Icon bars of QXIBAR30: named strips of picture buttons and controls that a
// frame window docks along an edge of its client area or floats in a small
// window of their own, and the tip window that names the button under the
// pointer.
//
// A bar handle and an item handle are the bitwise complement of the record's
// address (0: none). Every export checks a handle against the bars and items
// that exist: 0 or a stale handle does nothing and answers 0.
//
// Messages (the notify procedure is called like a window procedure with the
// bar window, or for QXIB_FILLLIST the item window):
//   QXIB_CHOSEN   to the notify procedure, else sent to the frame: an item was
//                 chosen. A picture button: wParam its command id, lParam its
//                 order number. A control: wParam MAKEWPARAM(command id,
//                 notification code), lParam the control window.
//   QXIB_STATUS   to the notify procedure: wParam a string id or 0, lParam an
//                 OEM text or 0 (both 0: clear the status text).
//   QXIB_CLOSE    posted to the frame (and, for WM_CLOSE, to the notify
//                 procedure): lParam the bar handle.
//   QXIB_HELP     to the notify procedure, else sent to the frame: lParam the
//                 item's help value or the bar's user value.
//   QXIB_DOCK     posted to the frame: wParam the position asked for, lParam
//                 the bar handle.
//   QXIB_FILLLIST to the notify procedure: wParam the command id.
// The frame acts on QXIB_CLOSE and QXIB_DOCK itself (DESTROYICONBAR,
// REPOSITIONICONBAR); a handle that arrives stale is refused.
#pragma once
#include <cstdint>

#include "qx/export.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"
#include "qxplat/gdi.h"
#include "qxplat/user.h"

extern "C" {

enum : uint16_t {
    QXIB_HOVER = 1524,   // item window to bar: lParam the item on entry, 0 on leaving
    QXIB_CHOSEN = 1525,  // also item window to bar: a click in help mode, lParam the item
    QXIB_STATUS = 1526,  // also to an item window: the pointer left it
    QXIB_CLOSE = 1528,
    QXIB_HELP = 1529,
    QXIB_DOCK = 1530,
    QXIB_FILLLIST = 1531,
    // SENDICONBARMESSAGE operations on an item.
    QXIB_SELECTSTRING = 1534,  // lParam a text: select the entry beginning with it
    QXIB_GETSELECTED = 1535,   // lParam a buffer: the selected entry's text; its length
    QXIB_FILL = 1536,          // ask the notify procedure to fill the list
    QXIB_ADDSTRING = 1537,
    QXIB_DELETESTRING = 1538,
    QXIB_CLOSEUP = 1539,
    QXIB_SETREPEAT = 1540,
    QXIB_CLEARREPEAT = 1541,
    QXIB_REPAINT = 1542,
};

// Positions.
enum : uint16_t {
    ICONBAR_TOP = 0,
    ICONBAR_LEFT = 1,
    ICONBAR_BOTTOM = 2,
    ICONBAR_RIGHT = 3,
    ICONBAR_FLOATING = 4,
    ICONBAR_LAYOUT = 5,  // REPOSITIONICONBAR: lay out every docked bar again
};

// Menu box commands of a floating bar (and SC_CLOSE).
enum : uint16_t { IBCMD_LEFT = 0xE001, IBCMD_TOP = 0xE002, IBCMD_RIGHT = 0xE003, IBCMD_BOTTOM = 0xE004 };

enum : uint16_t { ICONBAR_NAMEMAX = 20 };

// A rectangle of a bar record (16-bit coordinates).
struct IBRECT {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
};

// The bars of one frame window (in the caller's sub-heap).
struct FRAMEBARLIST {
    qxplat::HWND frame;
    qxplat::HINSTANCE instance;
    SUBHEAP heap;
    LISTHEAD bars;  // of ICONBARRECORD, newest first
};

// ICONBARRECORD flags A and B.
enum : uint16_t { IBA_RELAYOUT = 0x01 };
enum : uint8_t { IBB_WAITING = 0x02, IBB_HIDDEN = 0x08, IBB_MDICHILD = 0x80 };

// A bar: the data of a node of its frame's list, keyed by the name.
struct ICONBARRECORD {
    char name[ICONBAR_NAMEMAX + 1];
    FRAMEBARLIST* owner;
    qxplat::HWND window;     // 0 while none
    uint16_t position;       // ICONBAR_TOP .. ICONBAR_FLOATING
    uint16_t dock_position;  // where a floating bar docks again
    IBRECT window_rect;      // screen, as last read
    IBRECT float_rect;       // screen; all 0 until first set
    // Floating frame geometry in window coordinates, right and bottom
    // inclusive.
    IBRECT outer, inner, menu_box, caption, item_area;
    uint16_t active;         // the floating window is active
    uint16_t columns, rows;  // of a floating bar; 0: not yet chosen
    uint16_t float_height;
    uint16_t spare;
    uint16_t button_width, button_height;  // 30 x 22
    uint16_t flags_a;
    uint8_t flags_b;
    uint16_t float_width;
    uint16_t sizing_edge;  // HTLEFT, HTRIGHT, HTTOP, HTBOTTOM of the last sizing, 0 none
    uint16_t widest, tallest;
    uint16_t row_width;  // window width of the bar as one row
    uint16_t units;      // sum of the items' widths in buttons
    uint32_t user_value;
    LISTHEAD items;  // of ICONBARITEM, by order number
    qxplat::WNDPROC notify;
    SUBHEAP heap;
    qxplat::HFONT combo_font;  // shared font 20 while a combo box has it
};

// ICONBARITEM flags.
enum : uint8_t { IBI_ENABLED = 0x01, IBI_SELECTED = 0x02, IBI_REPEAT = 0x04, IBI_SHOWNPRESSED = 0x08 };

// An item: the data of a node of its bar's list, keyed by the name.
struct ICONBARITEM {
    char name[ICONBAR_NAMEMAX + 1];
    qxplat::HWND window;
    ICONBARRECORD* bar;
    uint16_t command;  // control id of the window
    uint16_t order;    // place in the bar, from 1; missing numbers are gaps
    IBRECT rect;       // in the bar's client area; -1 while not placed
    uint16_t height, width;
    uintptr_t bitmap;  // below 65536 a bitmap id, else a copied text
    uintptr_t proc;    // a copied text, a number below 65536, or 0
    char* class_name;  // copied; null for a picture button
    uintptr_t status;  // a copied text, or a string id below 65536
    uint32_t help;
    uint8_t flags;
    uint16_t repaint;  // a change waits for REDRAWICONBAR
    uint32_t style;    // of a control
    uint16_t units;    // width in buttons
    qxplat::WNDPROC former;
};

// ---- Bars --------------------------------------------------------------------
QX_EXPORT uintptr_t CREATEICONBAR(qxplat::HWND frame, qxplat::HINSTANCE instance, const char* name,
                                  uint16_t position, const qxplat::RECT* floating, uint32_t user_value,
                                  qxplat::WNDPROC notify, SUBHEAP heap);
QX_EXPORT uint16_t DESTROYICONBAR(uintptr_t bar);
QX_EXPORT uint16_t DESTROYICONBARS(qxplat::HWND frame);
QX_EXPORT uintptr_t FINDICONBAR(qxplat::HWND frame, const char* name);
QX_EXPORT uint16_t SHOWICONBAR(uintptr_t bar, uint16_t show);
QX_EXPORT uint16_t REPOSITIONICONBAR(uintptr_t bar, uint16_t position);
QX_EXPORT uint16_t REPOSITIONICONBARS(qxplat::HWND frame);
QX_EXPORT uint16_t CLEARICONBAR(uintptr_t bar);
// The frame's client rectangle less every docked child window.
QX_EXPORT uint16_t GETICONBARFRAMERECT(qxplat::HWND frame, qxplat::RECT* out);
QX_EXPORT uint16_t REDRAWICONBAR(uintptr_t bar, uint16_t all);
// Marks a child window of a frame as docked in it ("QXV3include"), or not.
QX_EXPORT uint16_t SETWINDOWINFRAME(qxplat::HWND window, uint16_t flag);
QX_EXPORT uint16_t GETICONBARPOSITION(uintptr_t bar);
// 1 when the widest item is not button-wide (or there is none).
QX_EXPORT uint16_t GETICONBARSAMEWIDTH(uintptr_t bar);
QX_EXPORT uint16_t ISMOUSEOVERICON(uint16_t unused);
// The kept floating rectangle of a floating bar, else its window rectangle.
QX_EXPORT uint16_t GETICONBARRECT(uintptr_t bar, qxplat::RECT* out);
// Moves and sizes a floating bar and reads its rectangle back; -1 for a
// docked bar.
QX_EXPORT int16_t SETICONBARRECT(uintptr_t bar, qxplat::RECT* rect);
QX_EXPORT uint16_t ISICONBARWINDOW(uintptr_t bar, qxplat::HWND window);
QX_EXPORT uint16_t ISICONBARBUTTON(uintptr_t bar, qxplat::HWND window);
QX_EXPORT uint16_t QXIBARVERSION(LIBVERSIONRECORD* rec);

// ---- Items -------------------------------------------------------------------
// position: x in the high word, y in the low; size: width high, height low.
// bitmap, proc and status: below 65536 a number, else a text (copied).
QX_EXPORT uintptr_t ADDICONBARITEM(uintptr_t bar, const char* name, uint16_t command, int16_t order,
                                   const char* class_name, uint32_t style, uint32_t position, uint32_t size,
                                   uintptr_t bitmap, uintptr_t proc, uintptr_t status, uint32_t help);
QX_EXPORT uint16_t REMOVEICONBARITEM(uintptr_t item);
// hold 1: items added from now on are placed together when the hold is let
// go (hold 0), so a bar filled at once is laid out once.
QX_EXPORT uint16_t HOLDICONBARLAYOUT(uintptr_t bar, uint16_t hold);
QX_EXPORT uintptr_t FINDICONBARITEM(uintptr_t bar, const char* name, uint16_t command);
QX_EXPORT uint16_t ENABLEICONBARITEM(uintptr_t item, uint16_t flag);
QX_EXPORT uint16_t ISICONBARITEMENABLED(uintptr_t item);
QX_EXPORT uint16_t ENABLEICONBARITEMS(qxplat::HWND frame, uint16_t command, uint16_t flag);
QX_EXPORT uint16_t SELECTICONBARITEM(uintptr_t item, uint16_t flag);
QX_EXPORT uint16_t ISICONBARITEMSELECTED(uintptr_t item);
QX_EXPORT uint16_t SELECTICONBARITEMS(qxplat::HWND frame, uint16_t command, uint16_t flag);
QX_EXPORT uint16_t SELECTICONFROMGROUP(uintptr_t bar, uint16_t first, uint16_t last, uint16_t chosen);

// The item is given by its handle or, with 0, by command id; 1, or 0 when
// there is no such item.
QX_EXPORT uint16_t GETICONBARITEMBITMAP(uintptr_t bar, uintptr_t item, uint16_t command, uintptr_t* out);
QX_EXPORT uint16_t GETICONBARITEMHELP(uintptr_t bar, uintptr_t item, uint16_t command, uint32_t* out);
QX_EXPORT uint16_t GETICONBARITEMNAME(uintptr_t bar, uintptr_t item, uint16_t command, const char** out);
QX_EXPORT uint16_t GETICONBARITEMPROC(uintptr_t bar, uintptr_t item, uint16_t command, uintptr_t* out);
QX_EXPORT uint16_t GETICONBARITEMSTATUS(uintptr_t bar, uintptr_t item, uint16_t command, uintptr_t* out);
QX_EXPORT uint16_t SETICONBARITEMBITMAP(uintptr_t bar, uintptr_t item, uint16_t command, uintptr_t value);
QX_EXPORT uint16_t SETICONBARITEMSTATUS(uintptr_t bar, uintptr_t item, uint16_t command, uintptr_t value);
QX_EXPORT uint16_t SETICONBARITEMPROC(uintptr_t bar, uintptr_t item, uint16_t command, uintptr_t value);
QX_EXPORT uint16_t SETICONBARITEMHELP(uintptr_t bar, uintptr_t item, uint16_t command, uint32_t value);
QX_EXPORT uint16_t GETICONBARITEMID(uintptr_t bar, uintptr_t item, uint16_t* out);
QX_EXPORT uint16_t GETICONBARITEMPOSITION(uintptr_t bar, uintptr_t item, uint16_t command);

QX_EXPORT qxplat::LRESULT SENDICONBARITEMMESSAGE(uintptr_t item, qxplat::UINT message, qxplat::WPARAM wp,
                                                 qxplat::LPARAM lp);
QX_EXPORT qxplat::LRESULT SENDICONBARMESSAGE(uintptr_t bar, uintptr_t item, uint16_t command,
                                             qxplat::UINT message, qxplat::LPARAM lp);

// ---- Window procedures -----------------------------------------------------------
QX_EXPORT qxplat::LRESULT QXIBARPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
QX_EXPORT qxplat::LRESULT BTPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
QX_EXPORT qxplat::LRESULT ICONMOUSEPROC(int code, qxplat::WPARAM wp, qxplat::LPARAM lp);

// ---- Tips --------------------------------------------------------------------------
// The tip window takes WM_USER with wParam a string id, or 0 and lParam an
// OEM text; both 0 hide it. It shows what follows the first single ";".
QX_EXPORT qxplat::HWND CREATETIPSWINDOW(qxplat::HWND owner);
QX_EXPORT qxplat::LRESULT ICONTIPSPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);

}  // extern "C"

namespace qx::ibar {

// Registers the library's window classes again (the library registers them
// when it is loaded; tests that reset the window system call this).
__attribute__((visibility("default"))) bool register_window_classes();

}  // namespace qx::ibar
