// The status bar of QXUWIN30 (class "QXV3STATUSCLASS"): the help text of the
// menu item under the cursor on the left, boxed panes for the key indicators
// and for texts the program sets on the right; and the help ids, help texts
// and procedure names of menu items.
#pragma once
#include <cstdint>
#include <string>

#include "qx/export.h"
#include "qx/hostrec.h"
#include "qx/util_list.h"
#include "qxplat/wintypes.h"

extern "C" {

// Node data of the list of the program's own menu items.
struct MENUITEMNODE {
    uint16_t id;
    const char* name;  // the procedure's name
    const char* help;  // its help text (OEM)
    uint16_t length;   // handed back as the item's length
    QXOBJHANDLE object;
};

// Messages of the status bar.
enum : qxplat::UINT {
    QXSB_SHOWHELP = 0x0400,     // WM_USER: wParam a command id, or lParam a text (OEM) or an id
    QXSB_SETINSERT = 0x0401,    // wParam the insert mode
    QXSB_TIMEDTEXT = 0x0402,    // wParam: keep the text shown that many milliseconds (0: stop)
    QXSB_SETITEMS = 0x0403,     // lParam the list of the program's menu items
    QXSB_FREEZE = 0x0404,       // wParam
    QXSB_SETPANE = 0x0406,      // pane wParam (from 0) shows the text lParam
    QXSB_SHOWHELPTOO = 0x0407,  // as QXSB_SHOWHELP
};

// Message posted to the main window when the bar is clicked.
enum : uint16_t { QXWM_STATUSCLICK = 1174 };
// Help ids.
enum : uint16_t { QXHELP_SYSTEMMENU = 9000, QXHELP_BLANK = 9502 };

// The bar along the bottom of the rectangle (whose bottom grows by 1), with
// one pane per string id of the zero-ended list (20920 CAPS, 20921 INS,
// 20922 NUM, 20923 OVR are the key indicators). The window or 0.
QX_EXPORT qxplat::HWND CREATESTATUSWINDOW(qxplat::HWND parent, uint16_t reserved, qxplat::RECT* rect,
                                          LISTHEAD* items, const uint16_t* pane_ids);
QX_EXPORT uint16_t DESTROYSTATUSWINDOW(qxplat::HWND bar);
QX_EXPORT qxplat::LRESULT QXSTATUSPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
// The help id of WM_MENUSELECT's parameters (item and flags in wParam, the
// menu in lParam) for a window with a menu bar; 0 for none.
QX_EXPORT uint32_t XLATMENUSELECT(qxplat::HWND window, qxplat::WPARAM wp, qxplat::LPARAM lp);
// The command id of a menu item; for a popup the id made from the first
// command below it (minus the popups met), or without a menu bar the popup's
// handle's low word with 1 in the high word.
QX_EXPORT uint32_t GETMENULISTID(qxplat::HMENU bar, int position, qxplat::HMENU menu);
QX_EXPORT uint16_t QXGETMENUITEMID(qxplat::HMENU menu, int position);
// The help text and the procedure name of a menu item: a program's own item
// from the list, else the built-in texts. Buffers receive copies, the out
// pointers (each may be null) the texts.
QX_EXPORT uint16_t GETMENUITEMSTRINGS(LISTHEAD* items, uint16_t id, char* help, uint16_t help_size,
                                      const char** help_out, char* name, uint16_t name_size,
                                      const char** name_out, uint16_t* length_out);
QX_EXPORT QXOBJHANDLE GETMENUITEMOBJECT(LISTHEAD* items, uint16_t id);

}  // extern "C"

#ifndef QXUWIN_API
#define QXUWIN_API __attribute__((visibility("default")))
#endif

namespace qx::uwin {
// The help text the bar drew last (ANSI).
QXUWIN_API std::string status_help_drawn(qxplat::HWND bar);
}  // namespace qx::uwin
