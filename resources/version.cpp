// Library version.
#include "qx/export.h"

// Fills the caller's version record through qx::fill_version and returns that call's result.
QX_EXPORT uint16_t QXDATAVERSION(LIBVERSIONRECORD* rec) {
    return qx::fill_version(rec);
}
