// Exports reached by ordinal.
#include "qx/export.h"

QX_EXPORT uint16_t QXDATAVERSION(LIBVERSIONRECORD* rec);

QX_EXPORT const QXORDINAL QXDATA30_ORDINALS[] = {
    {15, reinterpret_cast<void*>(&QXDATAVERSION)},
    {0, nullptr},
};
