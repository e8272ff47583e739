// Companion library files: present, their versions, and whether a library
// fits its program.
#include <string>

#include "qx/resources.h"
#include "qx/splash.h"
#include "qxplat/module.h"
#include "qxplat/version.h"

using namespace qxplat;

namespace {

// These are the message numbers that QXDLLISVALID returns for a missing second file and for any
// other mismatch.
enum : uint16_t { kMsgNotFound = 15, kMsgOutOfDate = 295 };

// The DOS path of a file in the folder of a module's file (module 0: the
// resource library's).
std::string beside(HINSTANCE module, const char* file) {
    char path[260] = {};
    // Returns "" when no file name is given or when the module's path cannot be read. A null
    // module means the resource library.
    if (!GetModuleFileName(module ? module : GETRESOURCEHINST(), path, sizeof path) || !file) return {};
    std::string p = path;
    const size_t cut = p.find_last_of("\\:");
    // The module's path is cut after its last backslash or colon, and the file name is appended
    // there.
    return (cut == std::string::npos ? std::string() : p.substr(0, cut + 1)) + file;
}

bool exists(const std::string& dos) {
    return !dos.empty() && module_file_exists(dos.c_str());
}

}  // namespace

QX_EXPORT int16_t QXDLLEXISTS(HINSTANCE module, const char* file) {
    // Returns 1 when the file exists in the module's folder, otherwise 0.
    return exists(beside(module, file)) ? 1 : 0;
}

QX_EXPORT int16_t QXDLLVERSION(HINSTANCE module, const char* file, uint32_t* most, uint32_t* least) {
    // Both versions are zeroed first, so a missing file or an unreadable version reports 0 and 0.
    if (most) *most = 0;
    if (least) *least = 0;
    const std::string dos = beside(module, file);
    if (!exists(dos)) return 0;
    DWORD handle = 0;
    if (GetFileVersionInfoSize(dos.c_str(), &handle) >= sizeof(VS_FIXEDFILEINFO)) {
        VS_FIXEDFILEINFO info{};
        void* fixed = nullptr;
        UINT size = 0;
        if (GetFileVersionInfo(dos.c_str(), handle, sizeof info, &info) &&
            VerQueryValue(&info, "\\", &fixed, &size) && size >= sizeof info) {
            if (most) *most = info.dwFileVersionMS;
            if (least) *least = info.dwFileVersionLS;
        }
    }
    // A file that exists returns 1 even when its version could not be read.
    return 1;
}

QX_EXPORT uint16_t QXDLLISVALID(HINSTANCE module, const char* first, const char* second) {
    uint32_t ms1 = 0, ls1 = 0, ms2 = 0, ls2 = 0;
    const bool have1 = QXDLLVERSION(module, first, &ms1, &ls1) != 0;
    const bool have2 = QXDLLVERSION(module, second, &ms2, &ls2) != 0;
    // Returns 0 only when both files exist, the first has a nonzero version, the high parts are
    // equal, and the second's low part is at least the first's. For example, 0x00010000/0x00020000
    // against 0x00010000/0x00030000 gives 0. With the first present and the second missing the
    // result is 15; every other case, including a missing first file, gives 295.
    if (have1 && have2 && (ms1 || ls1) && ms2 == ms1 && ls2 >= ls1) return 0;
    if (have1 && !have2) return kMsgNotFound;
    return kMsgOutOfDate;
}
