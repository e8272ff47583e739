// Shared pieces of the standard controls.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "gfx.h"
#include "qxplat/controls.h"
#include "qxplat/user.h"

namespace qxplat::ctl {

// Internal messages between the controls and the dialog manager.
inline constexpr UINT QXM_CLICK = WM_USER + 0x7F0;     // a button clicks itself
inline constexpr UINT QXM_LBOWNER = WM_USER + 0x7F1;   // lParam: the window a list box reports to
inline constexpr UINT QXM_LBCHOSEN = WM_USER + 0x7F2;  // list to combo: wParam 1 chosen, 0 cancelled
inline constexpr UINT QXM_LBSELECT = WM_USER + 0x7F3;  // combo to list: a key, wParam vk

// A paint in progress: the window DC and the drawing layer's context.
struct Paint {
    HWND hwnd;
    PAINTSTRUCT ps;
    HDC dc;
    uintptr_t g;  // 0 when no drawing layer is attached
    RECT rc;      // client rectangle
    explicit Paint(HWND h);
    ~Paint();
    Paint(const Paint&) = delete;
    Paint& operator=(const Paint&) = delete;
};
inline gfx::Rc rc(const RECT& r) { return gfx::Rc{r.left, r.top, r.right, r.bottom}; }

// Per-window state of a control class, removed with the window.
template <typename T>
struct Store {
    std::map<HWND, std::unique_ptr<T>> m;
    T* get(HWND h) {
        auto it = m.find(h);
        return it == m.end() ? nullptr : it->second.get();
    }
    T* make(HWND h) {
        auto& p = m[h];
        p = std::make_unique<T>();
        return p.get();
    }
    void drop(HWND h) { m.erase(h); }
};

void notify(HWND ctl, UINT code);  // WM_COMMAND to the parent
HWND notify_target(HWND ctl);
LRESULT ctlcolor(HWND ctl, uintptr_t dc, int kind);
// The background and text colours of a control: the parent's WM_CTLCOLOR
// answer (its brush and the text colour it set), else the defaults.
struct Colours {
    uintptr_t brush = 0;
    uint32_t back = 0, text = 0;
    void fill(uintptr_t dc, gfx::Rc r) const { brush ? gfx::fill_brush(dc, r, brush) : gfx::fill(dc, r, back); }
};
Colours colours(HWND ctl, uintptr_t dc, int kind, int back_index, int text_index);
uint32_t sys(int index);
uintptr_t font_of(HWND ctl);
std::string window_text(HWND h);
// The dialog manager's helpers the controls need.
HWND next_group_item(HWND dlg, HWND ctl, bool previous);

LRESULT button_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT static_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT edit_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT listbox_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT combobox_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT scrollbar_proc(HWND, UINT, WPARAM, LPARAM);

// Fonts set with WM_SETFONT, by window.
void set_font(HWND h, uintptr_t font);
void forget_font(HWND h);

}  // namespace qxplat::ctl
