// Exports reached by ordinal.
#include "qx/export.h"
#include "qx/resources.h"

QX_EXPORT const QXORDINAL QXDATA30_ORDINALS[] = {
    {1, reinterpret_cast<void*>(&WEP)},
    {2, reinterpret_cast<void*>(&LIBMAIN)},
    {3, reinterpret_cast<void*>(&QXLOADSTRING)},
    {12, reinterpret_cast<void*>(&GETRESOURCEHINST)},
    {14, reinterpret_cast<void*>(&QXLOADOEMSTRING)},
    {15, reinterpret_cast<void*>(&QXDATAVERSION)},
    {0, nullptr},
};
