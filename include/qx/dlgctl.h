// Dialog control routines of QXUWIN30: list and combo fills, OEM edit texts,
// dialog placement, owner-drawn lines, the control subclasses, 32-bit window
// properties, the main window and the list of libraries loaded once.
//
// A text-or-id argument (QXTEXT) below 65536 is a string id of QXDATA30;
// any other value is the address of an OEM text.
#pragma once
#include <cstdint>

#include "qx/export.h"
#include "qxplat/wintypes.h"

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
