// Two questions of the host behind DOS names: do two paths name one file,
// and the replacement of a file by another in one step.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "namespace.h"
#include "qxplat/dos.h"

namespace qxplat {

using namespace dosns;

// Parses and resolves both names under the namespace lock, then compares device and inode numbers
// from stat. Any failure of parse, resolve or stat gives false rather than an error code: a
// missing file, a bad folder, and a device name, which has no host path.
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

uint16_t dos_replace(const char* from, const char* to) {
    std::lock_guard<std::mutex> lk(lock());
    DosPath a, b;
    if (uint16_t e = parse(from, &a)) return e;
    // A destination whose parse reports file-not-found comes back as access denied. Other parse
    // errors pass through unchanged.
    if (uint16_t e = parse(to, &b)) return e == DOSERR_FILE_NOT_FOUND ? DOSERR_ACCESS_DENIED : e;
    if (a.drive != b.drive) return DOSERR_NOT_SAME_DEVICE;
    // An empty component list is the drive's root folder, which can be neither renamed nor
    // replaced.
    if (a.comps.empty() || b.comps.empty()) return DOSERR_ACCESS_DENIED;
    std::string hf, ht;
    if (uint16_t e = resolve(a, false, &hf, nullptr)) return e;
    // The destination may be missing, since it is then simply created. A file-not-found from its
    // resolve is reported as path-not-found.
    if (uint16_t e = resolve(b, true, &ht, nullptr)) return e == DOSERR_FILE_NOT_FOUND ? DOSERR_PATH_NOT_FOUND : e;
    struct stat st;
    // A folder in the destination's place is refused here with access denied, before rename can
    // act on it.
    if (::stat(ht.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return DOSERR_ACCESS_DENIED;
    // rename puts the source in the destination's place in one step, replacing any file already
    // there.
    if (::rename(hf.c_str(), ht.c_str()) != 0) return errno == ENOENT ? DOSERR_PATH_NOT_FOUND : dos_error(errno);
    return 0;
}

}  // namespace qxplat
