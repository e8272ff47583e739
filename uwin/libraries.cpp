// Libraries loaded once by name and freed together at the end.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "qx/dlgctl.h"
#include "qx/util_string.h"
#include "qxplat/module.h"

namespace {

// Names are kept and compared by their first 66 characters only.
constexpr size_t kNameMax = 66;
constexpr size_t kGrowBy = 10;

struct Entry {
    std::string name;
    qxplat::HINSTANCE module;
};
// Each loaded module with its name; names match regardless of case, so REGISTERLIBRARY loads a
// name once until FREELIBRARYLIST.
std::vector<Entry> g_libraries;

}  // namespace

QX_EXPORT qxplat::HINSTANCE REGISTERLIBRARY(const char* file) {
    // Null gives 2, a failed load returns LoadLibrary's value below 32, and no memory for the list
    // frees the module and gives 3.
    if (!file) return 2;
    const std::string name(file, strnlen(file, kNameMax));
    for (const Entry& e : g_libraries)
        if (STRCOMPAREI(e.name.c_str(), name.c_str()) == 0) return e.module;
    const qxplat::HINSTANCE module = qxplat::LoadLibrary(file);
    if (module < 32) return module;
    try {
        if (g_libraries.size() == g_libraries.capacity()) g_libraries.reserve(g_libraries.size() + kGrowBy);
        g_libraries.push_back({name, module});
    } catch (const std::bad_alloc&) {
        qxplat::FreeLibrary(module);
        return 3;
    }
    return module;
}

QX_EXPORT uint16_t FREELIBRARYLIST(void) {
    for (const Entry& e : g_libraries) qxplat::FreeLibrary(e.module);
    g_libraries.clear();
    // Releases the list's storage as well; later calls load names afresh.
    g_libraries.shrink_to_fit();
    return 0;
}
