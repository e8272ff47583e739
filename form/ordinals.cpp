// Exports reached by ordinal.
#include "qx/export.h"

QX_EXPORT const QXORDINAL QXFORM30_ORDINALS[] = {
    {0, nullptr},
};
