// Exports reached by ordinal.
#include "qx/cruncher.h"
#include "qx/dlgctl.h"
#include "qx/errortext.h"
#include "qx/export.h"
#include "qx/help.h"
#include "qx/msgbox.h"
#include "qx/settings.h"
#include "qx/stockobj.h"

#define QX_ORD(n, f) \
    { n, reinterpret_cast<void*>(&f) }

QX_EXPORT const QXORDINAL QXUWIN30_ORDINALS[] = {
    QX_ORD(20, GETPROFS),       QX_ORD(23, WRITEPROFS), QX_ORD(52, CBCRUNCH),
    QX_ORD(57, QXGETMAINWIN),   QX_ORD(62, QXERROR),    QX_ORD(74, QXSETERRORTEXT),
    QX_ORD(75, QXGETERRORTEXT), QX_ORD(88, GETPOPUPS),  {0, nullptr},
};
