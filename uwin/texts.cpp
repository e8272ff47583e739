// Text-or-id arguments and the main window.
#include <cstring>

#include "qx/msgbox.h"
#include "qx/resources.h"
#include "qxplat/charset.h"
#include "qxplat/user.h"
#include "winutil_internal.h"

namespace qx::uwin {

namespace {
// The buffer holds max characters plus a NUL, and the room passed is capped at 32767 to fit
// int16_t; max 80 passes a room of 81. A count of 0 or less gives an empty string.
std::string load(uint16_t id, size_t max, bool oem) {
    std::string buf(max + 1, '\0');
    const int16_t room = static_cast<int16_t>(max + 1 > 32767 ? 32767 : max + 1);
    const int16_t n = oem ? QXLOADOEMSTRING(id, buf.data(), room) : QXLOADSTRING(id, buf.data(), room);
    buf.resize(n > 0 ? size_t(n) : 0);
    return buf;
}

// Stops at max characters or at the first NUL; a null pointer gives an empty string.
std::string cut(const char* s, size_t max) {
    if (!s) return {};
    return std::string(s, strnlen(s, max));
}
}  // namespace

std::string ansi_text(QXTEXT t, size_t max) {
    if (is_string_id(t)) return load(uint16_t(t), max, false);
    std::string s = cut(reinterpret_cast<const char*>(t), max);
    // The conversion works in place on the copy, so the caller's text is left untouched.
    qxplat::OemToAnsiBuff(s.data(), s.data(), s.size());
    return s;
}

std::string oem_text(QXTEXT t, size_t max) {
    if (is_string_id(t)) return load(uint16_t(t), max, true);
    return cut(reinterpret_cast<const char*>(t), max);
}

size_t copy_text(char* buf, size_t room, const std::string& text) {
    if (!buf || room == 0) return 0;
    // Longer text is cut: with a room of 81, a 100-character text copies 80.
    size_t n = text.size() < room - 1 ? text.size() : room - 1;
    std::memcpy(buf, text.data(), n);
    buf[n] = 0;
    return n;
}

qxplat::HWND main_window(qxplat::HWND window) {
    if (!window) return qxplat::FindWindow(kMainClass, nullptr);
    return QXGETMAINWIN(window);
}

std::string system_title(qxplat::HWND window) {
    constexpr size_t kTitleMax = 80;
    qxplat::HWND main = main_window(window);
    const uintptr_t name = main ? QXGETPROPL(main, QXPROP_SYSNAME) : 0;
    // Empty when no main window is found or it has no name property.
    return name ? ansi_text(name, kTitleMax) : std::string();
}

}  // namespace qx::uwin
