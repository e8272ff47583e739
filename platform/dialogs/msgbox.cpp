// Message boxes. Without a display the answer comes from a script and the
// box's caption and text go to standard error; nothing waits.
#include <cstdio>
#include <deque>

#include "qxplat/dialogs.h"

namespace qxplat {

namespace {
std::deque<int>& script() {
    static std::deque<int> q;
    return q;
}
std::vector<std::string>& shown() {
    static std::vector<std::string> v;
    return v;
}
}  // namespace

std::vector<int> message_box_buttons(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
        default: return {IDOK};
    }
}

int message_box_default(UINT type) {
    std::vector<int> b = message_box_buttons(type);
    size_t i = (type & MB_DEFMASK) >> 8;
    return i < b.size() ? b[i] : b[0];
}

int MessageBox(HWND, const char* text, const char* caption, UINT type) {
    std::string c = caption ? caption : "Error";
    std::string t = text ? text : "";
    shown().push_back(c + "\n" + t);
    std::fprintf(stderr, "[%s] %s\n", c.c_str(), t.c_str());
    int answer = message_box_default(type);
    if (!script().empty()) {
        int want = script().front();
        script().pop_front();
        for (int b : message_box_buttons(type))
            if (b == want) answer = want;
    }
    return answer;
}

namespace headless {
void message_box_script(const std::vector<int>& answers) { script().assign(answers.begin(), answers.end()); }
std::vector<std::string> message_box_log() {
    std::vector<std::string> v;
    v.swap(shown());
    return v;
}
}  // namespace headless

}  // namespace qxplat
