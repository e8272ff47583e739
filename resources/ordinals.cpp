// Exports reached by ordinal.
#include "qx/export.h"
#include "qx/resloaders.h"
#include "qx/resources.h"

// Maps the ordinals 1 to 15 to the addresses of the library's exported string, menu, accelerator,
// cursor, bitmap and dialog entry points, each cast to void*. The closing row, ordinal 0 with a
// null address, marks the end of the table, which has no separate count.
QX_EXPORT const QXORDINAL QXDATA30_ORDINALS[] = {
    {1, reinterpret_cast<void*>(&WEP)},
    {2, reinterpret_cast<void*>(&LIBMAIN)},
    {3, reinterpret_cast<void*>(&QXLOADSTRING)},
    {4, reinterpret_cast<void*>(&QXLOADMENU)},
    {5, reinterpret_cast<void*>(&QXLOADACCELERATORS)},
    {6, reinterpret_cast<void*>(&QXLOADCURSOR)},
    {7, reinterpret_cast<void*>(&QXLOADBITMAP)},
    {8, reinterpret_cast<void*>(&QXDIALOGBOX)},
    {9, reinterpret_cast<void*>(&QXDIALOGBOXPARAM)},
    {10, reinterpret_cast<void*>(&QXCREATEDIALOG)},
    {11, reinterpret_cast<void*>(&QXCHANGEMENU)},
    {12, reinterpret_cast<void*>(&GETRESOURCEHINST)},
    {13, reinterpret_cast<void*>(&QXCREATEDIALOGPARAM)},
    {14, reinterpret_cast<void*>(&QXLOADOEMSTRING)},
    {15, reinterpret_cast<void*>(&QXDATAVERSION)},
    {0, nullptr},
};
