// Menu procedure names from the resource library.
#include "menuprocs_internal.h"

namespace qx::uwin {

int load_proc_string(uint16_t, char* buf, int size) {
    if (buf && size > 0) buf[0] = 0;
    return 0;
}

}  // namespace qx::uwin
