// Help requests. No viewer for the system's help files exists here: each
// request is recorded (for the headless display and its tests) and answered
// TRUE.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qxplat/wintypes.h"

namespace qxplat {

inline constexpr UINT HELP_CONTEXT = 0x0001;
inline constexpr UINT HELP_QUIT = 0x0002;
inline constexpr UINT HELP_INDEX = 0x0003;
inline constexpr UINT HELP_HELPONHELP = 0x0004;
inline constexpr UINT HELP_SETINDEX = 0x0005;
inline constexpr UINT HELP_KEY = 0x0101;
inline constexpr UINT HELP_COMMAND = 0x0102;
inline constexpr UINT HELP_PARTIALKEY = 0x0105;
inline constexpr UINT HELP_MULTIKEY = 0x0201;

// data: a context number, or for HELP_KEY, HELP_PARTIALKEY and HELP_COMMAND
// the address of a text.
QXPLAT_API BOOL WinHelp(HWND window, const char* file, UINT command, uintptr_t data);

namespace headless {
struct HelpRequest {
    HWND window = nullptr;
    std::string file;
    UINT command = 0;
    uintptr_t data = 0;  // the number (0 for a text)
    std::string key;     // the text of a key command
};
// The requests since the last call.
QXPLAT_API std::vector<HelpRequest> help_requests();
}  // namespace headless

}  // namespace qxplat
