// Library entry and exit.
#include <atomic>

#include "qx/export.h"

namespace {
// Set by LIBMAIN and read by GETRESOURCEHINST; atomic, so a read on any thread sees a whole value.
std::atomic<uintptr_t> g_instance{0};
}

QX_EXPORT int16_t LIBMAIN(uintptr_t instance, uint16_t, uint16_t, const char*) {
    g_instance.store(instance);
    return 1;
}

QX_EXPORT int16_t WEP(int16_t) {
    return 1;
}

QX_EXPORT uintptr_t GETRESOURCEHINST(void) {
    return g_instance.load();
}
