// Exports reached by ordinal.
#include "qx/export.h"

QX_EXPORT uint16_t QXDIALVERSION(LIBVERSIONRECORD* rec);

// Ordinal 16 reaches QXDIALVERSION; the zero, null entry ends the table.
QX_EXPORT const QXORDINAL QXDIAL30_ORDINALS[] = {
    {16, reinterpret_cast<void*>(&QXDIALVERSION)},
    {0, nullptr},
};
