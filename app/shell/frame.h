// The frame window (class QXV3DATACLASS) and the data windows (class
// QXV3CHILDCLASS), and the private messages of the main window.
#pragma once
#include <cstdint>

#include "qxplat/user.h"

// Private messages posted or sent to the frame.
enum : qxplat::UINT {
    QXM_KEYCOMMAND = 1124,   // a selection-bar code in wParam
    QXM_MENUCOMMAND = 1125,  // a menu command id in wParam
    QXM_ENDLOOP = 1126,
    QXM_SHUTDOWN = 1129,
    QXM_KEYTOFRAME = 1132,
    QXM_SETSHORTCUTS = 1135,
    QXM_SETMODELESS = 1136,
    QXM_RUNREQUEST = 1137,
    QXM_ICONCOMMAND = 1138,
    QXM_RAISE = 1140,
    QXM_RESELECT = 1142,
    QXM_RUNEVENTS = 1143,
    QXM_ENDWAIT = 1145,
    QXM_SETCONTEXT = 1147,
    QXM_HELPREQUEST = 1152,
    QXM_HELPCONTEXT = 1160,
    QXM_STATUSCLICK = 1174,
    QXM_ACTIVATECHILD = 1179,
    QXM_BREAK = 1575,
    QXM_QBEREQUEST = 2024,
    QXM_WAITEND = 2026,
};

// Frame timers.
enum : qxplat::UINT {
    FRAME_TIMER_DELAY = 4,
    FRAME_TIMER_WAIT = 7,
    FRAME_TIMER_EVENTS = 8,
    FRAME_TIMER_MAIL = 9,
    FRAME_TIMER_LOCKS = 16,
};

// Child ids of the MDI client and of the single data window.
enum : int { MDICLIENT_ID = 3244, MDI_FIRSTCHILD = 5144, DATAWINDOW_ID = 2 };

extern "C" {

qxplat::LRESULT QXWNDPROC(qxplat::HWND hwnd, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);
qxplat::LRESULT QXCHILDPROC(qxplat::HWND hwnd, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);

}  // extern "C"

namespace qx::shell {

// The frame class name in use (QXV3DATACLASS, with the instance number).
const char* frame_class_name();
// A data window: an MDI child of the client window, or the single data
// window over the frame's client area; null when it cannot be made.
qxplat::HWND create_data_window(const char* title);
// True when the window's procedure is the data windows'.
bool is_data_window(qxplat::HWND hwnd);

}  // namespace qx::shell
