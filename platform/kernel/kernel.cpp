#include "qxplat/kernel.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>

namespace qxplat {

uint32_t GetWinFlags() {
    return WF_PMODE | WF_CPU486 | WF_ENHANCED | WF_80x87;
}

void FatalExit(int code) {
    std::_Exit(code);
}

uint32_t GetVersion() {
    return 0x06160A03u;
}

uint32_t GetFreeSpace(uint16_t) {
    long pages = ::sysconf(_SC_AVPHYS_PAGES);
    long size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0) return 0;
    unsigned long long bytes = (unsigned long long)pages * (unsigned long long)size;
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(bytes);
}

uint16_t SetHandleCount(uint16_t count) {
    if (count > 255) count = 255;
    struct rlimit r {};
    if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return count;
    if (r.rlim_cur < count && r.rlim_max >= count) {
        r.rlim_cur = count;
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
    return uint16_t(r.rlim_cur < count ? r.rlim_cur : count);
}

}  // namespace qxplat
