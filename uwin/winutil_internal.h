// Helpers shared by the message, dialog, help and drawing routines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "qx/dlgctl.h"
#include "qxplat/wintypes.h"

namespace qx::uwin {

// The class of the main program's frame window.
inline constexpr const char* kMainClass = "QXV3DATACLASS";

inline bool is_string_id(QXTEXT t) {
    return t < 65536;
}

// A text-or-id argument as ANSI text (an id loaded as ANSI, a text converted
// from OEM) or as OEM text (an id loaded as OEM, a text copied), at most max
// characters.
std::string ansi_text(QXTEXT t, size_t max);
std::string oem_text(QXTEXT t, size_t max);

// Copies text into buf of room bytes (at most room - 1 characters and a NUL);
// returns the length copied.
size_t copy_text(char* buf, size_t room, const std::string& text);

// The main window of a window: its topmost ancestor, or the window of the
// main program's frame class when no window is given.
qxplat::HWND main_window(qxplat::HWND window);

// The system's name (the main window's QXPROP_SYSNAME) in ANSI, at most 80
// characters; empty when the main window has none.
std::string system_title(qxplat::HWND window);

}  // namespace qx::uwin
