// Exports reached by ordinal.
#include "qx/export.h"

QX_EXPORT uint16_t QXFILEVERSION(LIBVERSIONRECORD* rec);

// Ordinal 700 leads to QXFILEVERSION; the zero entry with a null address ends the table.
QX_EXPORT const QXORDINAL QXFILE30_ORDINALS[] = {
    {700, reinterpret_cast<void*>(&QXFILEVERSION)},
    {0, nullptr},
};
