// Test module: one export by name and an ordinal table.
#include "qx/export.h"

QX_EXPORT int QXTMODVALUE() {
    return 42;
}
QX_EXPORT int QXTMODSEVEN() {
    return 7;
}
QX_EXPORT int QXTMODNINE() {
    return 9;
}

QX_EXPORT const QXORDINAL QXTMOD30_ORDINALS[] = {
    {7, reinterpret_cast<void*>(&QXTMODSEVEN)},
    {9, reinterpret_cast<void*>(&QXTMODNINE)},
    {0, nullptr},
};
