// Library version.
#include "qx/lock.h"

// Fills the caller's record through qx::fill_version and returns what that call returns.
QX_EXPORT uint16_t QXLOCKVERSION(LIBVERSIONRECORD* rec) {
    return qx::fill_version(rec);
}
