/*
 * Answers kernel calls from the host: temporary file names, fixed flag and version words, free
 * physical memory, the open-file limit and immediate exit.
 */
#include "qxplat/kernel.h"

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qxplat/dos.h"
#include "qxplat/profile.h"

namespace qxplat {

namespace {

// The folder of temporary files as a DOS path ending in a backslash.
std::string temp_folder() {
    std::string dir;
    // An absolute host TEMP is converted to a DOS path and cleared if that fails. Any other TEMP
    // is taken as a DOS path as is. When both give nothing, the Windows directory is used.
    if (const char* t = std::getenv("TEMP"); t && *t) {
        if (t[0] == '/') {
            if (dos_from_host(t, &dir) != 0) dir.clear();
        } else {
            dir = t;
        }
    }
    if (dir.empty()) {
        char buf[260] = {};
        if (GetWindowsDirectory(buf, sizeof buf)) dir = buf;
    }
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
    return dir;
}

}  // namespace

uint16_t GetTempFileName(uint8_t, const char* prefix, uint16_t unique, char* out) {
    if (!out) return 0;
    out[0] = 0;
    const std::string dir = temp_folder();
    char lead[4] = {};
    for (int i = 0; i < 3 && prefix && prefix[i]; ++i) lead[i] = prefix[i];
    // Shared by all threads and seeded from the process id, so separate processes start at
    // different numbers.
    static std::atomic<uint32_t> counter{static_cast<uint32_t>(::getpid()) * 40503u};
    // With a nonzero unique, the name is returned and no file is created. Otherwise prefix "abc"
    // and number 0x1A give abc001A.TMP, which is created exclusively; only errors 80 and 5 move on
    // to the next number.
    for (int attempt = 0; attempt < 0x10000; ++attempt) {
        uint16_t number = unique;
        if (!number) {
            number = static_cast<uint16_t>(counter++ & 0xFFFF);
            if (!number) continue;
        }
        char name[16];
        std::snprintf(name, sizeof name, "%s%04X.TMP", lead, number);
        const std::string path = dir + name;
        // The path and its terminator must fit in 144 bytes.
        if (path.size() + 1 > 144) return 0;
        if (unique) {
            std::memcpy(out, path.c_str(), path.size() + 1);
            return unique;
        }
        uint16_t handle = 0;
        const uint16_t e = dos_create_new(path.c_str(), 0, &handle);
        if (e == 0) {
            dos_close(handle);
            std::memcpy(out, path.c_str(), path.size() + 1);
            return number;
        }
        if (e != 80 && e != 5) return 0;
    }
    return 0;
}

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
    // Saturates at 0xFFFFFFFF.
    return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(bytes);
}

uint16_t SetHandleCount(uint16_t count) {
    // A count of 300 is cut to 255. A lower soft limit is raised when the hard limit allows, and
    // the lesser of the soft limit and count is returned.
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
