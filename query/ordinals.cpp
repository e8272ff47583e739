// Exports reached by ordinal.
#include "qx/export.h"

QX_EXPORT const QXORDINAL QXREPT30_ORDINALS[] = {
    {0, nullptr},
};
