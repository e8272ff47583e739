// The network guard file beside a database file: when a guard exists on a
// network drive and nobody holds its guard byte, memory-based locking is
// refused for the file.
#include <string>

#include "qxplat/dos.h"
#include "tables.h"

namespace qxlock {

namespace {
constexpr uint8_t kGuardOpenMode = 0xC2;  // read-write, deny none, not inherited
constexpr uint32_t kGuardByte = 0xFFFFFF00u;
}  // namespace

uint16_t guard_check(const char* path) {
    if (!path) return 0;
    std::string guard;
    size_t last = 0;
    for (size_t i = 0; path[i]; i++)
        if (path[i] == '\\') last = i;
    for (size_t i = 0; path[i]; i++) {
        char ch = path[i];
        if (ch == '.' && i > last) break;
        guard += ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
    }
    guard += ".QX!";
    uint16_t handle = 0;
    if (qxplat::dos_open(guard.c_str(), kGuardOpenMode, &handle) != 0) return 0;
    uint16_t result = 0;
    if (qxplat::dos_lock(handle, kGuardByte, 1) == 0) {
        qxplat::dos_unlock(handle, kGuardByte, 1);
        int remote = 0;
        if (qxplat::dos_is_remote(handle, &remote) != 0 || remote) result = LOCKERR_NETWORKGUARD;
    }
    qxplat::dos_close(handle);
    return result;
}

}  // namespace qxlock
