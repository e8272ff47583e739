// Exports reached by ordinal.
#include "qx/export.h"

QX_EXPORT uint16_t QXLOCKVERSION(LIBVERSIONRECORD* rec);

QX_EXPORT const QXORDINAL QXLOCK30_ORDINALS[] = {
    {43, reinterpret_cast<void*>(&QXLOCKVERSION)},
    {0, nullptr},
};
