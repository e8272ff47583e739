// Help requests, recorded.
#include "qxplat/winhelp.h"

#include <cstring>

namespace qxplat {

namespace {
// A single list, created on first use, keeps every recorded request until help_requests takes it.
std::vector<headless::HelpRequest>& requests() {
    static std::vector<headless::HelpRequest> v;
    return v;
}
bool takes_text(UINT command) {
    return command == HELP_KEY || command == HELP_PARTIALKEY || command == HELP_COMMAND;
}
}  // namespace

BOOL WinHelp(HWND window, const char* file, UINT command, uintptr_t data) {
    headless::HelpRequest r;
    r.window = window;
    r.file = file ? file : "";
    r.command = command;
    if (takes_text(command)) {
        const char* key = reinterpret_cast<const char*>(data);
        // The key is read up to its NUL or 255 bytes, whichever comes first; a null pointer
        // records an empty key.
        r.key = key ? std::string(key, strnlen(key, 255)) : std::string();
    } else {
        r.data = data;
    }
    requests().push_back(std::move(r));
    return TRUE;
}

namespace headless {
std::vector<HelpRequest> help_requests() {
    std::vector<HelpRequest> v;
    // Swapping hands the recorded requests over and leaves the list empty, so each request is
    // returned once.
    v.swap(requests());
    return v;
}
}  // namespace headless

}  // namespace qxplat
