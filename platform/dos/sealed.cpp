// Sealed files: host files that the DOS calls may read but never change,
// nor put another file in the place of (see dos_seal_file).
#include <limits.h>
#include <stdlib.h>
#include <strings.h>

#include <string>
#include <vector>

#include "namespace.h"
#include "qxplat/dos.h"

namespace qxplat {

namespace dosns {

namespace {

// Sealed paths, each with its folders' symbolic links followed.
std::vector<std::string> g_sealed;

// The path with the symbolic links of its longest existing part followed
// and the rest as written ("/a/b/c" with only "/a" there: real("/a") + "/b/c").
std::string real_path(const std::string& path) {
    char buf[PATH_MAX];
    std::string head = path, tail;
    for (;;) {
        if (::realpath(head.c_str(), buf)) {
            const std::string real = buf;
            return (real == "/" ? std::string() : real) + tail;
        }
        const size_t slash = head.find_last_of('/');
        if (slash == std::string::npos || slash == 0) return path;
        tail = head.substr(slash) + tail;
        head.resize(slash);
    }
}

// a and b name one file: one folder, names equal without regard to case (the
// namespace finds a name so).
bool same_file(const std::string& a, const std::string& b) {
    const size_t sa = a.find_last_of('/'), sb = b.find_last_of('/');
    return sa == sb && a.compare(0, sa, b, 0, sb) == 0 && ::strcasecmp(a.c_str() + sa, b.c_str() + sb) == 0;
}

}  // namespace

bool sealed(const std::string& host) {
    if (g_sealed.empty()) return false;
    const std::string real = real_path(host);
    for (const std::string& s : g_sealed)
        if (same_file(real, s)) return true;
    return false;
}

bool sealed_way(const std::string& host) {
    if (g_sealed.empty()) return false;
    const std::string real = real_path(host);
    for (const std::string& s : g_sealed)
        if (same_file(real, s) || (s.size() > real.size() && s.compare(0, real.size(), real) == 0 &&
                                   (s[real.size()] == '/' || real.empty())))
            return true;
    return false;
}

}  // namespace dosns

void dos_seal_file(const char* host_path) {
    if (!host_path || host_path[0] != '/') return;
    std::lock_guard<std::mutex> lk(dosns::lock());
    std::string real = dosns::real_path(host_path);
    for (const std::string& s : dosns::g_sealed)
        if (s == real) return;
    dosns::g_sealed.push_back(std::move(real));
}

}  // namespace qxplat
