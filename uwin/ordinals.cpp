// Exports reached by ordinal.
#include "qx/cruncher.h"
#include "qx/export.h"

QX_EXPORT const QXORDINAL QXUWIN30_ORDINALS[] = {
    {52, reinterpret_cast<void*>(&CBCRUNCH)},
    {0, nullptr},
};
