// The command line of the main program: switches -c, -h, -n and the word
// naming what to open at start.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "qxplat/user.h"
#include "shell/startup.h"

namespace qx::shell {

namespace {
bool separator(char c) {
    return c == ' ' || c == ',' || c == '\t';
}
}  // namespace

CommandLine parse_command_line(const char* text) {
    CommandLine r;
    if (!text) return r;
    size_t n = std::strlen(text), i = 0;
    while (i < n) {
        while (i < n && separator(text[i])) ++i;
        if (i >= n) break;
        size_t end = i;
        while (end < n && !separator(text[end])) ++end;
        if (text[i] == '-' || text[i] == '/') {
            // The letter counts only in lower case: -H is not the hide switch.
            char letter = i + 1 < end ? text[i + 1] : 0;
            if (letter == 'c') {
                uint32_t v = 0;
                for (size_t j = i + 2; j < end && std::isdigit(uint8_t(text[j])); ++j)
                    v = std::min<uint32_t>(v * 10 + uint32_t(text[j] - '0'), 0xFFFF);
                r.cache = uint16_t(v);
            } else if (letter == 'h') {
                r.hide = true;
            } else if (letter == 'n') {
                r.lock_directory.assign(text + i + 2, end - i - 2);
            }
        } else if (text[i] != ':') {
            r.open_word.assign(text + i, end - i);
            r.has_open_word = true;
            break;
        }
        i = end;
    }
    return r;
}

int start_show_command(const CommandLine& line, int show) {
    return line.hide && show == qxplat::SW_SHOWNORMAL ? qxplat::SW_HIDE : show;
}

}  // namespace qx::shell
