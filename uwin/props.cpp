// Pointer-wide window properties kept as two properties, and the main window.
#include <cstdint>
#include <string>

#include "qx/dlgctl.h"
#include "qxplat/user.h"
#include "winutil_internal.h"

using namespace qxplat;

namespace {
// Passed to ansi_text as the length limit of a property name.
constexpr size_t kNameMax = 80;

// The names of the low and the high half; false when a string id has no text.
bool prop_names(QXTEXT name, std::string* lo, std::string* hi) {
    std::string n = qx::uwin::ansi_text(name, kNameMax);
    if (n.empty()) return false;
    *lo = n + "l";
    *hi = n + "h";
    return true;
}

HANDLE as_handle(uint64_t v) {
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(v));
}
uint64_t as_value(HANDLE h) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h));
}
}  // namespace

QX_EXPORT uint16_t QXSETPROPL(HWND window, QXTEXT name, uintptr_t value) {
    std::string lo, hi;
    if (!prop_names(name, &lo, &hi)) return 0;
    const uint64_t v = value;
    // The low 32 bits go under "l" and the high under "h"; 0x100000002 stores 2 and 1. The result
    // is 1 only when both are set. If the high set fails, the low one stays.
    if (!SetProp(window, lo.c_str(), as_handle(v & 0xFFFFFFFFu))) return 0;
    return SetProp(window, hi.c_str(), as_handle(v >> 32)) ? 1 : 0;
}

QX_EXPORT uintptr_t QXGETPROPL(HWND window, QXTEXT name) {
    std::string lo, hi;
    if (!prop_names(name, &lo, &hi)) return 0;
    // A missing property reads as 0, so a name that was never set gives 0.
    const uint64_t v =
        (as_value(GetProp(window, hi.c_str())) << 32) | (as_value(GetProp(window, lo.c_str())) & 0xFFFFFFFFu);
    return static_cast<uintptr_t>(v);
}

QX_EXPORT uint16_t QXREMOVEPROPL(HWND window, QXTEXT name) {
    std::string lo, hi;
    if (!prop_names(name, &lo, &hi)) return 0;
    RemoveProp(window, lo.c_str());
    RemoveProp(window, hi.c_str());
    // The result is 0 in every case.
    return 0;
}

QX_EXPORT HWND QXGETMAINWIN(HWND window) {
    if (!window) return nullptr;
    // The walk climbs GetParent until it returns null; a null window gives null.
    for (HWND up = GetParent(window); up; up = GetParent(window)) window = up;
    return window;
}
