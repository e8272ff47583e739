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
    QXM_STATUSREPAINT = 1144,
    QXM_ENDWAIT = 1145,
    QXM_SHOWFORMWINDOW = 1146,
    QXM_SETCONTEXT = 1147,
    QXM_OBJECTFORM = 1148,
    QXM_TOOLTIP = 1149,
    QXM_CONTEXTTEST = 1150,
    QXM_OBJECTEVENT = 1151,
    QXM_HELPREQUEST = 1152,
    QXM_OBJECTSCROLLED = 1153,
    QXM_MINIMISEFOR = 1154,
    QXM_STANDINGSHOWN = 1155,
    QXM_PRINTERQUERY = 1156,
    QXM_PRINTERNAME = 1157,
    QXM_HELPCOMMAND = 1158,
    QXM_OBJECTREQUEST = 1159,
    QXM_HELPCONTEXT = 1160,
    QXM_MENUHELPID = 1180,
    QXM_OPENFILELIST = 1524,
    QXM_STATUSTEXT = 1526,
    QXM_HIDEBAR = 1528,
    QXM_BARMOVED = 1530,
    QXM_OBJECTSIZED = 1576,
    QXM_OBJECTACTIVE = 1577,
    QXM_OBJECTCLOSING = 1578,
    QXM_OBJECTRELEASE = 1579,
    QXM_EVENTMESSAGE = 0x1000,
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
// True when the window's procedure is the data windows'.
bool is_data_window(qxplat::HWND hwnd);
// The number of print jobs the spooler reported left.
uint16_t spooler_jobs_left();
// A fixed size of the frame's tracking (SET POSITION) or none.
void reset_frame();

}  // namespace qx::shell
