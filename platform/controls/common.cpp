// The standard control classes: registration, the window DCs over the
// headless screen, and helpers shared by the controls.
#include <algorithm>
#include <cstring>

#include "../user/user_impl.h"
#include "ctl.h"
#include "qxplat/headless.h"

namespace qxplat::gfx {
// Gives the drawing layer the headless screen's pixel buffer and fills in its width and height.
uint32_t* screen_raster(int* w, int* h) {
    *w = headless::screen_width();
    *h = headless::screen_height();
    return headless::screen_buffer();
}
}  // namespace qxplat::gfx

namespace qxplat::ctl {

// BeginPaint in the constructor and EndPaint in the destructor bracket a paint; copying is deleted
// so EndPaint runs once.
Paint::Paint(HWND h) : hwnd(h) {
    dc = BeginPaint(h, &ps);
    g = handle_id(dc);
    GetClientRect(h, &rc);
}
Paint::~Paint() { EndPaint(hwnd, &ps); }

// Parent first, else owner, so a popup such as a combo's list still has somewhere to send
// notifications.
HWND notify_target(HWND ctl) {
    HWND p = GetParent(ctl);
    return p ? p : GetWindow(ctl, GW_OWNER);
}

void notify(HWND ctl, UINT code) {
    HWND p = notify_target(ctl);
    if (!p) return;
    // The control id goes in the low word and the notification code in the high word, with the
    // control as lParam.
    SendMessage(p, WM_COMMAND, MAKEWPARAM(WORD(GetDlgCtrlID(ctl)), WORD(code)), reinterpret_cast<LPARAM>(ctl));
}

LRESULT ctlcolor(HWND ctl, uintptr_t dc, int) {
    HWND p = notify_target(ctl);
    if (!p) return 0;
    // Returns the parent's answer unchanged; 0 when there is no target or no answer.
    return SendMessage(p, WM_CTLCOLOR, WPARAM(dc), reinterpret_cast<LPARAM>(ctl));
}

uint32_t sys(int index) { return GetSysColor(index); }

// Starts from the system colours. When the parent answers WM_CTLCOLOR with a brush, that brush is
// used and the text colour is read back from the DC it set.
Colours colours(HWND ctl, uintptr_t dc, int kind, int back_index, int text_index) {
    Colours c;
    c.back = GetSysColor(back_index);
    c.text = GetSysColor(text_index);
    LRESULT b = ctlcolor(ctl, dc, kind);
    if (b) {
        c.brush = uintptr_t(b);
        c.text = gfx::text_colour(dc);
    }
    return c;
}

// The map is created on first use and holds only fonts set with WM_SETFONT.
static std::map<HWND, uintptr_t>& fonts() {
    static std::map<HWND, uintptr_t> m;
    return m;
}
void set_font(HWND h, uintptr_t f) { fonts()[h] = f; }
void forget_font(HWND h) { fonts().erase(h); }
uintptr_t font_of(HWND h) {
    auto it = fonts().find(h);
    // A window with no entry, or one set to 0, gets the system font.
    return it != fonts().end() && it->second ? it->second : gfx::system_font();
}

std::string window_text(HWND h) {
    int n = GetWindowTextLength(h);
    // Room for the terminator, then trimmed to the count actually copied; a negative length is
    // treated as 0.
    std::string s(size_t(std::max(n, 0)) + 1, '\0');
    int got = GetWindowText(h, s.data(), n + 1);
    s.resize(size_t(std::max(got, 0)));
    return s;
}

namespace {
HDC acquire_dc(HWND, POINT origin, RECT clip) {
    uintptr_t dc = gfx::screen_dc(origin.x, origin.y, gfx::Rc{clip.left, clip.top, clip.right, clip.bottom});
    return dc ? handle_from_id<HDC>(dc) : nullptr;
}
void release_dc(HDC dc) { gfx::release_screen_dc(handle_id(dc)); }

void reg(const char* name, WNDPROC proc, UINT style, uintptr_t cursor) {
    WNDCLASS wc{};
    // CS_GLOBALCLASS is added to every control class, and each one is marked as a system class
    // after registration.
    wc.style = style | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    wc.hCursor = LoadCursor(0, cursor);
    RegisterClass(&wc);
    if (usr::Class* c = usr::find_class(name, 0)) c->system = true;
}

// One static instance runs at load: it installs the DC provider and then registers the six control
// classes.
struct Registrar {
    Registrar() {
        // Static, so the pointer handed to SetDcProvider stays valid.
        static const DcProvider provider{acquire_dc, release_dc};
        SetDcProvider(&provider);
        reg("BUTTON", button_proc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW);
        reg("STATIC", static_proc, CS_PARENTDC, IDC_ARROW);
        reg("EDIT", edit_proc, CS_DBLCLKS | CS_PARENTDC, IDC_IBEAM);
        reg("LISTBOX", listbox_proc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW);
        reg("COMBOBOX", combobox_proc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW);
        reg("SCROLLBAR", scrollbar_proc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW);
    }
};
Registrar g_registrar;
}  // namespace

}  // namespace qxplat::ctl

namespace qxplat {

// Compares the lower-cased class name; a combo box counts as a list box, and any unknown class
// gets CTLCOLOR_DLG.
int ctlcolor_kind(HWND h) {
    char cls[32] = {};
    GetClassName(h, cls, sizeof cls);
    std::string c = usr::lower(cls);
    if (c == "edit") return CTLCOLOR_EDIT;
    if (c == "listbox" || c == "combobox") return CTLCOLOR_LISTBOX;
    if (c == "button") return CTLCOLOR_BTN;
    if (c == "scrollbar") return CTLCOLOR_SCROLLBAR;
    if (c == "static") return CTLCOLOR_STATIC;
    return CTLCOLOR_DLG;
}

uintptr_t default_control_font() { return gfx::system_font(); }

}  // namespace qxplat
