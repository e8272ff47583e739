// Exports reached by ordinal.
#include "qx/cruncher.h"
#include "qx/dlgctl.h"
#include "qx/errortext.h"
#include "qx/export.h"
#include "qx/help.h"
#include "qx/media.h"
#include "qx/msgbox.h"
#include "qx/outwin.h"
#include "qx/settings.h"
#include "qx/statusbar.h"
#include "qx/stockobj.h"

// Pairs an ordinal with the address of the exported function. The ordinals below ascend, and the
// list ends with a {0, nullptr} entry.
#define QX_ORD(n, f) {n, reinterpret_cast<void*>(&f)}

// clang-format off
QX_EXPORT const QXORDINAL QXUWIN30_ORDINALS[] = {
    QX_ORD(20, GETPROFS),
    QX_ORD(23, WRITEPROFS),
    QX_ORD(52, CBCRUNCH),
    QX_ORD(57, QXGETMAINWIN),
    QX_ORD(62, QXERROR),
    QX_ORD(74, QXSETERRORTEXT),
    QX_ORD(75, QXGETERRORTEXT),
    QX_ORD(76, DLGADDCBTEXT),
    QX_ORD(88, GETPOPUPS),
    QX_ORD(91, GETQXSTOCKOBJECT),
    QX_ORD(128, MCILASTERROR),
    QX_ORD(130, QXGETMENUITEMID),
    QX_ORD(146, SETHELPBUTTONS),
    QX_ORD(151, SETOUTPUTWINDOWTITLE),
    QX_ORD(152, SETHELPMODE),
    QX_ORD(153, INHELPMODE),
    QX_ORD(154, SETHELPBUTTONMODE),
    QX_ORD(155, INHELPBUTTONMODE),
    QX_ORD(166, DRAWTRANSPARENTBITMAP),
    {0, nullptr},
};
// clang-format on
