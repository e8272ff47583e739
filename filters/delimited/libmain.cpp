// Start and exit routines of the filter library.
#include "qx/export.h"

QX_EXPORT uint16_t LIBMAIN() { return 1; }
QX_EXPORT uint16_t WEP() { return 1; }
