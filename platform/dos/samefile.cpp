// Whether two DOS paths name one host file.
#include <sys/stat.h>

#include "namespace.h"
#include "qxplat/dos.h"

namespace qxplat {

using namespace dosns;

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

}  // namespace qxplat
