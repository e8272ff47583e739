// Exports reached by ordinal.
#include "qx/export.h"
#include "qx/exprcrunch.h"
#include "qx/query.h"

// Pairs each export ordinal with its function's address; the entry with ordinal 0 and a null
// address ends the table.
QX_EXPORT const QXORDINAL QXREPT30_ORDINALS[] = {
    {20, reinterpret_cast<void*>(&QRYDEFAULTFLAGS)}, {41, reinterpret_cast<void*>(&EXPRCHECK)},
    {44, reinterpret_cast<void*>(&EXVCRUNCH)},       {47, reinterpret_cast<void*>(&EXMAKVAR)},
    {51, reinterpret_cast<void*>(&CHKQFILE)},        {0, nullptr},
};
