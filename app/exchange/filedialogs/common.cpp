/*
 * Keeps a dialog's record and help context in its window properties, hands out a one-time help
 * context, and reads item and list texts, overwriting temporary buffers.
 */
#include "exchange/filedialogs/common.h"

#include <vector>

using namespace qxplat;

namespace qx::exchange::fd {

// Zero means no caller context is pending.
uint16_t g_help = 0;

void keep_record(HWND dialog, void* record, uint16_t help) {
    QXSETPROPL(dialog, text_arg("Prop"), reinterpret_cast<uintptr_t>(record));
    SetProp(dialog, QX_PROP_DIALOG, reinterpret_cast<HANDLE>(uintptr_t(help)));
}

void drop_record(HWND dialog) {
    QXREMOVEPROPL(dialog, text_arg("Prop"));
    RemoveProp(dialog, QX_PROP_DIALOG);
}

uint16_t take_help(uint16_t fallback) {
    // One-shot: after set_dialog_help(500), take_help(169) gives 500 and the next call gives 169.
    const uint16_t h = g_help ? g_help : fallback;
    g_help = 0;
    return h;
}

std::string item_text(HWND dialog, int id, int max) {
    std::vector<char> b(size_t(max) + 1, 0);
    // The size max + 1 leaves room for the terminator, so at most max characters are read.
    GetDlgItemText(dialog, id, b.data(), max + 1);
    std::string s(b.data());
    wipe(b.data(), b.size());
    return s;
}

std::string list_line(HWND dialog, int id, int line) {
    const LRESULT n = send(dialog, id, LB_GETTEXTLEN, WPARAM(line));
    // A bad line index makes the length negative, and this returns an empty string.
    if (n < 0) return {};
    std::string s(size_t(n) + 1, 0);
    send(dialog, id, LB_GETTEXT, WPARAM(line), reinterpret_cast<LPARAM>(s.data()));
    // Trims the extra terminator slot so the string's size matches its text.
    s.resize(std::strlen(s.c_str()));
    return s;
}

void wipe(std::string& s) {
    wipe(s.data(), s.size());
    s.clear();
}

}  // namespace qx::exchange::fd

namespace qx::exchange {
void set_dialog_help(uint16_t help) {
    fd::g_help = help;
}
}  // namespace qx::exchange
