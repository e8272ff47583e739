// Menu procedure names from the resource library (OEM text, as programs hold it).
#include "menuprocs_internal.h"
#include "qx/resources.h"

namespace qx::uwin {

int load_proc_string(uint16_t id, char* buf, int size) {
    if (!buf || size <= 0) return 0;
    buf[0] = 0;
    const int16_t n = QXLOADOEMSTRING(id, buf, static_cast<int16_t>(size));
    return n > 0 ? n : 0;
}

}  // namespace qx::uwin
