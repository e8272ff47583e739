// Exports reached by ordinal.
#include "qx/buttonface.h"
#include "qx/export.h"
#include "qx/iconbar.h"

// clang-format off
#define QX_ORD(n, f) {n, reinterpret_cast<void*>(&f)}

// Each entry pairs an ordinal with the address of the function exported under it, taken through
// QX_ORD. The ordinals rise but skip numbers, and the closing entry with ordinal 0 and a null
// address ends the table.
QX_EXPORT const QXORDINAL QXIBAR30_ORDINALS[] = {
    QX_ORD(15, ENABLEICONBARITEM),
    QX_ORD(16, ISICONBARITEMENABLED),
    QX_ORD(18, SELECTICONBARITEM),
    QX_ORD(19, ISICONBARITEMSELECTED),
    QX_ORD(26, FDRAWBUTTON),
    QX_ORD(36, SETICONBARITEMBITMAP),
    QX_ORD(38, GETICONBARPOSITION),
    QX_ORD(41, SETICONBARITEMSTATUS),
    QX_ORD(46, CREATETIPSWINDOW),
    QX_ORD(47, SETICONBARITEMHELP),
    QX_ORD(48, SETICONBARITEMPROC),
    QX_ORD(51, GETICONBARRECT),
    QX_ORD(52, SETICONBARRECT),
    {0, nullptr},
};
// clang-format on
