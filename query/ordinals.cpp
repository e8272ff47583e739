// Exports reached by ordinal.
#include "qx/export.h"
#include "qx/exprcrunch.h"

QX_EXPORT const QXORDINAL QXREPT30_ORDINALS[] = {
    {41, reinterpret_cast<void*>(&EXPRCHECK)},
    {44, reinterpret_cast<void*>(&EXVCRUNCH)},
    {47, reinterpret_cast<void*>(&EXMAKVAR)},
    {0, nullptr},
};
