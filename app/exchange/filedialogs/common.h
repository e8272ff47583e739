// Helpers the file dialogs share.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>

#include "qx/dlgctl.h"
#include "qxplat/controls.h"
#include "qxplat/dialogs.h"
#include "qxplat/user.h"

namespace qx::exchange::fd {

// The record of a dialog, kept in its window properties.
template <typename T>
T* record_of(qxplat::HWND dialog) {
    return reinterpret_cast<T*>(QXGETPROPL(dialog, text_arg("Prop")));
}
void keep_record(qxplat::HWND dialog, void* record, uint16_t help);
void drop_record(qxplat::HWND dialog);
// The caller's help context for the next dialog (taken once).
extern uint16_t g_help;
uint16_t take_help(uint16_t fallback);

inline void enable(qxplat::HWND dialog, int id, bool on) {
    qxplat::EnableWindow(qxplat::GetDlgItem(dialog, id), on ? 1 : 0);
}
inline bool enabled(qxplat::HWND dialog, int id) {
    return qxplat::IsWindowEnabled(qxplat::GetDlgItem(dialog, id)) != 0;
}
inline bool checked(qxplat::HWND dialog, int id) {
    return qxplat::IsDlgButtonChecked(dialog, id) != 0;
}
inline qxplat::LRESULT send(qxplat::HWND dialog, int id, qxplat::UINT msg, qxplat::WPARAM wp = 0,
                            qxplat::LPARAM lp = 0) {
    return qxplat::SendDlgItemMessage(dialog, id, msg, wp, lp);
}
// An item's text (ANSI), at most max characters.
std::string item_text(qxplat::HWND dialog, int id, int max = 255);
// A list line's text.
std::string list_line(qxplat::HWND dialog, int id, int line);
// Overwrites a buffer before it goes.
inline void wipe(void* p, size_t n) {
    volatile char* v = static_cast<volatile char*>(p);
    while (n--) *v++ = 0;
}
void wipe(std::string& s);

}  // namespace qx::exchange::fd
