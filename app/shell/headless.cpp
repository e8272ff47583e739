// Running without a display.
#include "shell/headless.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "editors/editors.h"
#include "qx/outwin.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "qxplat/ending.h"
#include "qxplat/headless.h"
#include "qxplat/sdl.h"
#include "qxplat/user.h"
#include "shell/menubars.h"
#include "shell/msgloop.h"
#include "shell/startup.h"
#include "shell/textarea.h"

using namespace qxplat;

namespace qx::shell {

namespace {

std::FILE* g_input = nullptr;

int answer_of(const std::string& name) {
    struct Name {
        const char* text;
        int id;
    };
    static const Name names[] = {{"ok", IDOK},   {"cancel", IDCANCEL}, {"yes", IDYES},   {"no", IDNO},
                                 {"retry", IDRETRY}, {"ignore", IDIGNORE}, {"abort", IDABORT}};
    std::string lower;
    for (char c : name) lower.push_back(char(std::tolower(uint8_t(c))));
    for (const Name& n : names)
        if (lower == n.text) return n.id;
    return 0;
}

}  // namespace

std::vector<int> parse_box_answers(const std::string& text) {
    std::vector<int> out;
    std::string word;
    for (size_t i = 0; i <= text.size(); ++i) {
        char c = i < text.size() ? text[i] : ',';
        if (c == ',' || c == ' ' || c == '\t') {
            if (!word.empty()) out.push_back(answer_of(word));
            word.clear();
        } else {
            word.push_back(c);
        }
    }
    return out;
}

void start_headless_run(std::FILE* in) {
    if (sdl::active()) return;
    if (const char* a = std::getenv("QX_ANSWERS")) headless::message_box_script(parse_box_answers(a));
    set_text_mirror(stdout);
    qx::uwin::set_output_line_hook(mirror_output_line);
    g_input = in;
}

bool headless_input() {
    return g_input != nullptr && !sdl::active();
}

bool type_next_input_line() {
    if (!g_input) return false;
    const int fd = fileno(g_input);
    // Until a line begins the queue goes on being served: a timer that falls
    // due, another copy's DDE or a signal wakes the wait as the input does,
    // and the caller looks at the queue again before asking once more.
    if (fd >= 0 && !readable_now(fd)) {
        watch_wake_fd(fd, [](int) { return true; });
        const bool woke = WaitMessage() != FALSE;
        unwatch_wake_fd(fd);
        if (!readable_now(fd)) return woke;
    }
    if (!editor_has_focus()) write_numbered_screenshot();
    std::string line;
    // A byte at a time from the descriptor, so that the wait for a line
    // also sees a signal that ends the program.
    auto next = [&]() -> int {
        if (fd < 0) return std::fgetc(g_input);
        for (;;) {
            if (!wait_readable(fd)) return EOF;
            unsigned char b;
            const ssize_t n = ::read(fd, &b, 1);
            if (n < 0 && errno == EINTR) continue;
            return n == 1 ? b : EOF;
        }
    };
    int c;
    bool any = false;
    while ((c = next()) != EOF) {
        any = true;
        if (c == '\n') break;
        if (c != '\r') line.push_back(char(c));
    }
    if (!any) {
        g_input = nullptr;
        return false;
    }
    uint32_t t = headless::time_now();
    // A key name in braces, as the shortcut texts spell it, is pressed as
    // that key; other brace text is typed; a closing {} types no Return.
    bool return_key = true;
    if (line.size() >= 2 && line.compare(line.size() - 2, 2, "{}") == 0) {
        line.erase(line.size() - 2);
        return_key = false;
    }
    std::string typed;
    auto flush = [&] {
        for (char ch : utf8_to_ansi(typed)) headless::char_at(t, uint8_t(ch));
        typed.clear();
    };
    for (size_t i = 0; i < line.size(); ++i) {
        const size_t close = line[i] == '{' ? line.find('}', i + 1) : std::string::npos;
        ACCENTRY key{};
        // A single character in braces is typed.
        if (close != std::string::npos && close > i + 2 &&
            ACCKEYPARSE(line.substr(i + 1, close - i - 1).c_str(), &key)) {
            flush();
            if (key.flags & ACCF_CTRL) headless::key_at(t, VK_CONTROL, true);
            if (key.flags & ACCF_SHIFT) headless::key_at(t, VK_SHIFT, true);
            if (key.flags & ACCF_ALT) headless::key_at(t, VK_MENU, true);
            headless::press_at(t, key.key);
            if (key.flags & ACCF_ALT) headless::key_at(t, VK_MENU, false);
            if (key.flags & ACCF_SHIFT) headless::key_at(t, VK_SHIFT, false);
            if (key.flags & ACCF_CTRL) headless::key_at(t, VK_CONTROL, false);
            i = close;
            continue;
        }
        typed.push_back(line[i]);
    }
    flush();
    if (return_key) headless::press_at(t, VK_RETURN);
    return true;
}

int exit_status() {
    // Ended by a signal as by closing the frame, the start included.
    if (end_requested()) return 0;
    if (start_failed()) return 2;
    return top_level_error_seen() ? 1 : 0;
}

}  // namespace qx::shell
