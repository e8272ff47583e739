// Running without a display.
#include "shell/headless.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "qx/outwin.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "qxplat/headless.h"
#include "qxplat/sdl.h"
#include "qxplat/user.h"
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

void write_screenshot(bool at_key) {
    static int count = 0;
    static bool written = false;
    const char* name = std::getenv("QX_SCREENSHOT");
    if (!name || !*name || sdl::active() || (!at_key && written)) return;
    if (!at_key) written = true;
    // Paints still pending reach the screen first.
    MSG m;
    while (PeekMessage(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessage(&m);
    std::string path = name;
    if (at_key) {
        const size_t dot = path.rfind('.');
        const size_t slash = path.rfind('/');
        const size_t at = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? dot : path.size();
        path.insert(at, "-" + std::to_string(++count));
    }
    headless::write_png(path.c_str());
}

bool type_next_input_line() {
    if (!g_input) return false;
    write_screenshot(true);
    std::string line;
    int c;
    bool any = false;
    while ((c = std::fgetc(g_input)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (c != '\r') line.push_back(char(c));
    }
    if (!any) {
        g_input = nullptr;
        return false;
    }
    uint32_t t = headless::time_now();
    for (char ch : utf8_to_ansi(line)) headless::char_at(t, uint8_t(ch));
    headless::press_at(t, VK_RETURN);
    return true;
}

int exit_status() {
    if (start_failed()) return 2;
    return top_level_error_seen() ? 1 : 0;
}

}  // namespace qx::shell
