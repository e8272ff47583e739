// Whether two DOS paths name one host file; a handle against a name; the
// host key of a file.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>

#include "namespace.h"
#include "qxplat/dos.h"

namespace qxplat {

using namespace dosns;

// Both names must parse and resolve to existing host files and stat successfully; otherwise the
// answer is false. The answer is true only when device and inode match, so two DOS names reaching
// one file through different host paths still count as the same file.
bool dos_same_file(const char* a, const char* b) {
    std::lock_guard<std::mutex> lk(lock());
    DosPath pa, pb;
    std::string ha, hb;
    if (parse(a, &pa) || parse(b, &pb) || resolve(pa, false, &ha, nullptr) || resolve(pb, false, &hb, nullptr))
        return false;
    struct stat sa, sb;
    if (::stat(ha.c_str(), &sa) != 0 || ::stat(hb.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool dos_handle_is(uint16_t handle, const char* path) {
    // The host descriptor is fetched before the namespace lock is taken. A negative value means
    // the handle has no host file, and then the answer is false.
    const int fd = dos_host_fd(handle);
    if (fd < 0) return false;
    std::lock_guard<std::mutex> lk(lock());
    DosPath p;
    std::string host;
    if (parse(path, &p) || resolve(p, false, &host, nullptr)) return false;
    // Identity only: no times asked (see host_statx).
    struct statx sh, sp;
    // AT_EMPTY_PATH with an empty path asks about the open descriptor itself. Both sides compare
    // the device's major and minor numbers plus the inode.
    if (!host_statx(fd, "", AT_EMPTY_PATH, STATX_INO, &sh) || !host_statx(AT_FDCWD, host.c_str(), 0, STATX_INO, &sp))
        return false;
    return sh.stx_dev_major == sp.stx_dev_major && sh.stx_dev_minor == sp.stx_dev_minor && sh.stx_ino == sp.stx_ino;
}

uint16_t dos_host_key(const char* path, std::string* key) {
    std::lock_guard<std::mutex> lk(lock());
    DosPath p;
    // Every failure gives 3. A path with no components (a drive root) has no last name to key on.
    if (parse(path, &p) || p.comps.empty()) return 3;
    // The last name need not exist, because only its folder is looked up.
    std::string name = upper(p.comps.back());
    p.comps.pop_back();
    std::string folder;
    // With the last component removed, an empty list means the folder is the drive's root, taken
    // from the drive map.
    if (p.comps.empty()) {
        ensure_init();
        if (!drive_mapped(p.drive)) return 3;
        folder = drive_root(p.drive);
    } else if (resolve(p, false, &folder, nullptr)) {
        return 3;
    }
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 3;
    const size_t dot = name.find('.');
    // The key keeps only the part before the first dot. For a folder with device 0x803 and inode
    // 0x1a2, "readme.txt" gives "803:1a2\README", so names differing only in extension share a
    // key.
    if (dot != std::string::npos) name.resize(dot);
    char id[48];
    std::snprintf(id, sizeof id, "%llx:%llx\\", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    if (key) *key = id + name;
    return 0;
}

}  // namespace qxplat
