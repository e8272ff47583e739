// The image windows: a popup of QXV3IMAGECLASS in the single-window mode, an
// MDI child of QXV3IMAGEMDICLASS in the multiple-window mode. Creation,
// scroll bars and scrolling, keys, painting, the full-size toggle.
#include <algorithm>
#include <cstring>
#include <string>

#include "editors/image/image.h"
#include "ports/windows.h"
#include "objects/objects.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/help.h"
#include "qx/image.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qxplat/charset.h"
#include "qxplat/gdi.h"
#include "qxplat/user.h"

using namespace qxplat;

namespace qx::editors {

namespace {

constexpr const char* kPopupClass = "QXV3IMAGECLASS";
constexpr const char* kMdiClass = "QXV3IMAGEMDICLASS";
constexpr UINT kDefaultSize = cmd::kWindowDefaultSize;
constexpr UINT kFullSize = cmd::kWindowFullSize;
constexpr uint16_t kImageWindowClass = 26368;  // ImageWindow
// The scroll bars always run from 0 to 1000. Positions are the offset's share of the room left to
// scroll.
constexpr int kRange = 1000;
constexpr DWORD kPopupStyle =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_HSCROLL | WS_VSCROLL;

// This holds the remembered popup rectangle, starting at the default 320×260 at (360, 80). Moves,
// sizes and single-mode closing update it, but a full-screen window does not.
RECT g_last{360, 80, 360 + 320, 80 + 260};
const RECT kDefault{360, 80, 360 + 320, 80 + 260};

// The context pointer is stored in extra window word 0 when the window is created.
WINDOWCONTEXT* context_of(HWND window) {
    return reinterpret_cast<WINDOWCONTEXT*>(GetWindowLongPtr(window, 0));
}

// Registered again whenever the window system forgot the classes.
bool register_classes() {
    // Both classes share this setup, including one pointer of extra window memory.
    WNDCLASS wc{};
    wc.style = CS_DBLCLKS;
    wc.cbWndExtra = sizeof(void*);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    wc.lpfnWndProc = EIMPROC;
    wc.lpszClassName = kPopupClass;
    WNDCLASS existing;
    // The function returns at once when both classes already exist. A failed RegisterClass still
    // counts as success when the class is found afterwards.
    if (GetClassInfo(0, kPopupClass, &existing) && GetClassInfo(0, kMdiClass, &existing)) return true;
    if (!RegisterClass(&wc) && !GetClassInfo(0, kPopupClass, &existing)) return false;
    wc.lpfnWndProc = EIMMDIPROC;
    wc.lpszClassName = kMdiClass;
    return RegisterClass(&wc) || GetClassInfo(0, kMdiClass, &existing);
}

bool help_mode() {
    return HWNDFRAME && INHELPMODE(HWNDFRAME);
}

void help_on(HWND window, uintptr_t topic) {
    // Help mode ends before the topic is shown, and the cursor goes back to the arrow.
    SETHELPMODE(HWNDFRAME, 0);
    SetCursor(LoadCursor(0, IDC_ARROW));
    DOQXHELP(window, topic, 0);
}

void set_full_size_text(HWND window, uint16_t text) {
    if (HMENU menu = GetSystemMenu(window, FALSE))
        ModifyMenu(menu, kFullSize, MF_BYCOMMAND | MF_STRING, kFullSize, qx::load_oem_string(text).c_str());
}

void move_to(HWND window, const RECT& r) {
    MoveWindow(window, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

// The maximise box: the screen less the main window's bars, or back to the
// last rectangle.
void full_size_toggle(HWND window) {
    // A window at (0, 0) with the screen's width counts as full size and goes back to the last
    // rectangle. Otherwise it is remembered and fills the screen less the main window's bottom
    // bars. Example: 1024×768 with 40 of bars gives 1024×728.
    RECT r{};
    GetWindowRect(window, &r);
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    if (r.left == 0 && r.top == 0 && r.right - r.left == width) {
        move_to(window, g_last);
        set_full_size_text(window, 20800);
        return;
    }
    g_last = r;
    MoveWindow(window, 0, 0, width, height - qx::host::g_windows.bottom_bar_room(), TRUE);
    set_full_size_text(window, 20802);
}

void default_size(HWND window) {
    move_to(window, kDefault);
    set_full_size_text(window, 20800);
}

void adjust_system_menu(HWND window) {
    HMENU menu = GetSystemMenu(window, FALSE);
    if (!menu) return;
    // Minimise, maximise and task list are removed. The two size commands are added before Close,
    // default size first.
    DeleteMenu(menu, SC_MINIMIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
    DeleteMenu(menu, SC_TASKLIST, MF_BYCOMMAND);
    InsertMenu(menu, SC_CLOSE, MF_BYCOMMAND | MF_STRING, kDefaultSize, qx::load_oem_string(20801).c_str());
    InsertMenu(menu, SC_CLOSE, MF_BYCOMMAND | MF_STRING, kFullSize, qx::load_oem_string(20800).c_str());
}

void paint(HWND window, IMAGEDISPLAY* d) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (d && d->image) {
        RECT client{};
        GetClientRect(window, &client);
        RECT r{};
        // A non-zero read result draws the picture at its size, shifted by the scroll offsets.
        // Example: width 500 with scroll_x 100 gives left -100 and right 399. A zero result
        // stretches the picture to the client area.
        if (d->read_result) {
            r = {-d->scroll_x, -d->scroll_y, -d->scroll_x + d->width - 1, -d->scroll_y + d->height - 1};
        } else {
            r = {0, 0, client.right - 1, client.bottom - 1};
        }
        uint16_t res[2];
        display_resolution(&res[0], &res[1]);
        uint16_t flags = (!d->read_result || (d->colour_mode & 0x80)) ? DRI_STRETCH : 0;
        // The paint rectangle's exclusive right and bottom edges become inclusive, as the drawing
        // rectangle is.
        RECT clip{ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - 1, ps.rcPaint.bottom - 1};
        DRAWIMAGE(dc, d->image, &r, res, flags, &clip);
    }
    EndPaint(window, &ps);
}

// Keys: arrows by a line, Page Up and Down by a page (across with Ctrl),
// Home to the top left, End to the bottom right.
bool image_key(HWND window, IMAGEDISPLAY* d, WPARAM vk) {
    // The function returns false for keys it does not handle, so the window procedure passes them
    // on.
    const bool ctrl = GetKeyState(VK_CONTROL) & 0x8000, shift = GetKeyState(VK_SHIFT) & 0x8000;
    switch (vk) {
        case VK_UP: scroll_image(window, d, 1, SB_LINEUP, 0); return true;
        case VK_DOWN: scroll_image(window, d, 1, SB_LINEDOWN, 0); return true;
        case VK_LEFT: scroll_image(window, d, 0, SB_LINEUP, 0); return true;
        case VK_RIGHT: scroll_image(window, d, 0, SB_LINEDOWN, 0); return true;
        case VK_PRIOR: scroll_image(window, d, ctrl ? 0 : 1, SB_PAGEUP, 0); return true;
        case VK_NEXT: scroll_image(window, d, ctrl ? 0 : 1, SB_PAGEDOWN, 0); return true;
        case VK_HOME:
            scroll_image(window, d, 1, SB_TOP, 0);
            scroll_image(window, d, 0, SB_TOP, 0);
            return true;
        case VK_END:
            scroll_image(window, d, 1, SB_BOTTOM, 0);
            scroll_image(window, d, 0, SB_BOTTOM, 0);
            return true;
        case VK_F1:
            if (shift) SETHELPMODE(HWNDFRAME, 1);
            else DOQXHELP(window, 797, 0);
            return true;
        case VK_ESCAPE:
            if (help_mode()) SETHELPMODE(HWNDFRAME, 0);
            return true;
        default: return false;
    }
}

// What both window procedures do alike; true when handled.
bool common_message(HWND window, UINT message, WPARAM wp, LPARAM, IMAGEDISPLAY* d, LRESULT* out) {
    *out = 0;
    switch (message) {
        case WM_PAINT: paint(window, d); return true;
        case WM_HSCROLL:
        case WM_VSCROLL:
            // The low word of wp is the scroll code and the high word, as a signed value, is the
            // thumb position.
            if (d) scroll_image(window, d, message == WM_VSCROLL, LOWORD(wp), int16_t(HIWORD(wp)));
            return true;
        // A key press is handled only while a display is attached.
        case WM_KEYDOWN: return d && image_key(window, d, wp);
        case WM_SETCURSOR:
            if (help_mode()) {
                SetCursor(LoadCursor(0, IDC_UPARROW));
                *out = 1;
                return true;
            }
            return false;
        default: return false;
    }
}

}  // namespace

bool is_image_window(HWND window) {
    if (!window) return false;
    char name[32] = {};
    GetClassName(window, name, sizeof name);
    return std::strcmp(name, kPopupClass) == 0 || std::strcmp(name, kMdiClass) == 0;
}

RECT& last_image_rect() {
    return g_last;
}

const RECT& default_image_rect() {
    return kDefault;
}

void update_image_bars(HWND window, IMAGEDISPLAY* d) {
    // The busy flag stops recursion, because showing or hiding a bar resizes the client area and
    // its WM_SIZE calls back here.
    static bool busy = false;
    if (!window || !d || busy) return;
    busy = true;
    RECT client{};
    GetClientRect(window, &client);
    const int bar_w = GetSystemMetrics(SM_CXVSCROLL), bar_h = GetSystemMetrics(SM_CYHSCROLL);
    // The client area without bars.
    const int cw = client.right + ((d->bars & IDB_VERT) ? bar_w : 0);
    const int ch = client.bottom + ((d->bars & IDB_HORZ) ? bar_h : 0);
    const bool scrolled = d->image && d->read_result;
    bool horz = scrolled && d->width > cw, vert = scrolled && d->height > ch;
    // One bar can bring the other one in. Example: full area 300×200, picture 310×190, bars 17
    // wide: the horizontal bar is needed because 310 > 300, and then the vertical one because 190
    // > 183.
    horz = scrolled && (d->width > cw || (vert && d->width > cw - bar_w));
    vert = scrolled && (d->height > ch || (horz && d->height > ch - bar_h));
    // Setting a range shows a bar: the ranges first, then the bars wanted.
    SetScrollRange(window, SB_HORZ, 0, kRange, FALSE);
    SetScrollRange(window, SB_VERT, 0, kRange, FALSE);
    // The bars are shown or hidden only in the as-needed mode. Otherwise their state is left as it
    // is.
    if (d->bars & IDB_AS_NEEDED) {
        d->bars = uint16_t((d->bars & ~(IDB_HORZ | IDB_VERT)) | (horz ? IDB_HORZ : 0) | (vert ? IDB_VERT : 0));
        // Showing a bar sizes the client area again (WM_SIZE comes back here).
        ShowScrollBar(window, SB_HORZ, horz);
        ShowScrollBar(window, SB_VERT, vert);
    }
    // The offsets stay inside the picture shown in the new size.
    scroll_image(window, d, 0, -1, 0);
    scroll_image(window, d, 1, -1, 0);
    busy = false;
}

void scroll_image(HWND window, IMAGEDISPLAY* d, int vertical, int code, int position) {
    RECT client{};
    GetClientRect(window, &client);
    const int32_t e = vertical ? client.bottom : client.right;
    const int32_t s = vertical ? d->height : d->width;
    int32_t& offset = vertical ? d->scroll_y : d->scroll_x;
    // room is how far the picture extends past the visible extent, never below 0. A line step is
    // half the visible extent and a page is all of it.
    const int32_t room = std::max<int32_t>(s - e, 0);
    int32_t next = offset;
    switch (code) {
        case SB_LINEUP: next -= e / 2; break;
        case SB_LINEDOWN: next += e / 2; break;
        case SB_PAGEUP: next -= e; break;
        case SB_PAGEDOWN: next += e; break;
        case SB_THUMBPOSITION:
        // Example: a 1000-pixel picture in a 400-pixel client has room 600, so thumb 500 gives
        // offset 300.
        case SB_THUMBTRACK: next = int32_t(int64_t(room) * position / kRange); break;
        case SB_TOP: next = 0; break;
        case SB_BOTTOM: next = room; break;
        default: break;
    }
    next = std::clamp<int32_t>(next, 0, room);
    // An unchanged offset returns early, except for code -1, which refreshes the thumbs anyway.
    if (next == offset && code != -1) return;
    const bool moved = next != offset;
    offset = next;
    if (moved) InvalidateRect(window, nullptr, TRUE);
    const int32_t room_x = std::max<int32_t>(d->width - client.right, 0);
    const int32_t room_y = std::max<int32_t>(d->height - client.bottom, 0);
    // Both thumbs are derived again from the offsets. No room to scroll puts a thumb at 0.
    SetScrollPos(window, SB_HORZ, room_x ? int(int64_t(d->scroll_x) * kRange / room_x) : 0, TRUE);
    SetScrollPos(window, SB_VERT, room_y ? int(int64_t(d->scroll_y) * kRange / room_y) : 0, TRUE);
}

uint16_t open_image_window(WINDOWCONTEXT* c, const char* file_name) {
    if (!c) return qx::msg::kNoActiveWindow;
    IMAGEDISPLAY* d = &c->image;
    // The title: the name without its folder, at most 80 characters, ANSI.
    const char* base = file_name;
    // The base name starts after the last backslash, slash or colon.
    for (const char* p = file_name; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    char title[81] = {};
    std::strncpy(title, base, 80);
    OemToAnsiBuff(title, title, uint32_t(std::strlen(title)));
    std::memcpy(d->title, title, sizeof d->title);
    // An existing window is reused: it gets the new title, is shown without activating, and is
    // repainted.
    if (d->window && IsWindow(d->window)) {
        SetWindowText(d->window, title);
        ShowWindow(d->window, SW_SHOWNA);
        InvalidateRect(d->window, nullptr, TRUE);
        update_image_bars(d->window, d);
        return 0;
    }
    if (!register_classes()) return qx::msg::kProblemOpeningWindow;
    d->bars = IDB_AS_NEEDED | IDB_HORZ | IDB_VERT;
    d->fixed_width = d->fixed_height = -1;
    d->fixed_place = 0;
    if (MDIMODE && HWNDMDICLIENT) {
        MDICREATESTRUCT mcs;
        mcs.szClass = kMdiClass;
        mcs.szTitle = title;
        mcs.x = mcs.y = mcs.cx = mcs.cy = CW_USEDEFAULT;
        mcs.style = WS_HSCROLL | WS_VSCROLL;
        // A new child starts maximised when the active MDI child is maximised. The context travels
        // in lParam to the child's WM_CREATE.
        BOOL maximised = FALSE;
        if (SendMessage(HWNDMDICLIENT, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximised)) && maximised)
            mcs.style |= WS_MAXIMIZE;
        mcs.lParam = reinterpret_cast<LPARAM>(c);
        HWND w = reinterpret_cast<HWND>(SendMessage(HWNDMDICLIENT, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
        if (!w) return qx::msg::kInsufficientMemory;
        d->window = w;
        qx::host::set_window_titles();
    } else {
        // The popup opens at the remembered rectangle, owned by the frame, with the context as its
        // creation parameter, and is shown without activating it.
        HWND w = CreateWindow(kPopupClass, title, kPopupStyle, g_last.left, g_last.top, g_last.right - g_last.left,
                              g_last.bottom - g_last.top, HWNDFRAME, nullptr, 0, c);
        if (!w) return qx::msg::kProblemOpeningWindow;
        d->window = w;
        ShowWindow(w, SW_SHOWNA);
    }
    update_image_bars(d->window, d);
    InvalidateRect(d->window, nullptr, TRUE);
    return 0;
}

void destroy_image_window(WINDOWCONTEXT* c) {
    HWND w = c->image.window;
    if (!w) return;
    // The pointer is cleared before the window is destroyed. The popup's WM_DESTROY then finds no
    // display, while the MDI child's WM_DESTROY still frees the picture and the object.
    c->image.window = nullptr;
    if (!IsWindow(w)) return;
    RECT r{};
    GetWindowRect(w, &r);
    // Only the popup's rectangle is remembered; MDI children are not.
    if (!MDIMODE) g_last = r;
    if (MDIMODE && HWNDMDICLIENT && GetParent(w) == HWNDMDICLIENT) {
        SendMessage(HWNDMDICLIENT, WM_MDIDESTROY, reinterpret_cast<WPARAM>(w), 0);
        // Its title leaves the numbering of the titles it shared.
        qx::host::set_window_titles();
    } else {
        DestroyWindow(w);
    }
}

}  // namespace qx::editors

using namespace qx::editors;

extern "C" {

LRESULT EIMPROC(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
        // The context comes from CreateWindow's last argument.
        SetWindowLongPtr(window, 0, reinterpret_cast<intptr_t>(cs ? cs->lpCreateParams : nullptr));
        adjust_system_menu(window);
        SetScrollRange(window, SB_HORZ, 0, kRange, FALSE);
        SetScrollRange(window, SB_VERT, 0, kRange, FALSE);
        return 0;
    }
    WINDOWCONTEXT* c = context_of(window);
    // The display is used only while the context still names this window.
    IMAGEDISPLAY* d = c && c->image.window == window ? &c->image : nullptr;
    LRESULT result = 0;
    if (common_message(window, message, wp, lp, d, &result)) return result;
    switch (message) {
        case WM_NCHITTEST: {
            const LRESULT hit = DefWindowProc(window, message, wp, lp);
            // The picture drags the window as its caption does.
            return hit == HTCLIENT && !help_mode() ? HTCAPTION : hit;
        }
        case WM_LBUTTONDOWN:
            if (help_mode()) help_on(window, 797);
            return 0;
        case WM_NCLBUTTONDOWN:
            if (help_mode()) {
                // In help mode, the system menu works as usual. Clicks on the caption get one help
                // topic and the rest of the frame another.
                if (int(wp) == HTSYSMENU) break;
                help_on(window, int(wp) == HTCAPTION ? 798 : 797);
                return 0;
            }
            // The maximise and minimise buttons are repurposed as the full-size toggle and the
            // default size.
            if (int(wp) == HTMAXBUTTON) {
                full_size_toggle(window);
                return 0;
            }
            if (int(wp) == HTMINBUTTON) {
                default_size(window);
                return 0;
            }
            break;
        case WM_NCLBUTTONDBLCLK:
            if (int(wp) == HTCAPTION && !help_mode()) {
                full_size_toggle(window);
                return 0;
            }
            break;
        case WM_SYSCOMMAND:
            if (wp == kDefaultSize) {
                // The menu commands are posted as button clicks, so they share one path with the
                // buttons.
                PostMessage(window, WM_NCLBUTTONDOWN, HTMINBUTTON, 0);
                return 0;
            }
            if (wp == kFullSize) {
                PostMessage(window, WM_NCLBUTTONDOWN, HTMAXBUTTON, 0);
                return 0;
            }
            break;
        case WM_SIZE:
        case WM_MOVE: {
            // A stretched picture must be redrawn whole when the window is resized.
            if (d && d->image && !d->read_result && message == WM_SIZE) InvalidateRect(window, nullptr, TRUE);
            RECT r{};
            GetWindowRect(window, &r);
            if (HMENU menu = GetSystemMenu(window, FALSE))
                EnableMenuItem(menu, kDefaultSize, MF_BYCOMMAND | (EqualRect(&r, &kDefault) ? MF_GRAYED : MF_ENABLED));
            const int width = GetSystemMetrics(SM_CXSCREEN);
            if (!(r.left == 0 && r.top == 0 && r.right - r.left == width)) g_last = r;
            if (d && message == WM_SIZE) update_image_bars(window, d);
            return 0;
        }
        case WM_ACTIVATE:
            if (LOWORD(wp) != WA_INACTIVE)
                SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            break;
        // Commands are forwarded to the frame window.
        case WM_COMMAND:
            if (HWNDFRAME) return SendMessage(HWNDFRAME, message, wp, lp);
            return 0;
        case WM_CLOSE:
            if (c && d) {
                // Releasing the display destroys the window through destroy_image_window.
                release_display(c);
                return 0;
            }
            break;
        case WM_DESTROY:
            if (d) {
                IMGFREEHANDLE(&d->image);
                d->window = nullptr;
            }
            return 0;
        default: break;
    }
    return DefWindowProc(window, message, wp, lp);
}

LRESULT EIMMDIPROC(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    if (message == WM_CREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCT*>(lp);
        auto* mcs = cs ? static_cast<MDICREATESTRUCT*>(cs->lpCreateParams) : nullptr;
        auto* c = mcs ? reinterpret_cast<WINDOWCONTEXT*>(mcs->lParam) : nullptr;
        SetWindowLongPtr(window, 0, reinterpret_cast<intptr_t>(c));
        if (c) {
            IMAGEDISPLAY* d = &c->image;
            // The display is reset for the new child. Its window object is named by the first 31
            // characters of the title.
            d->titles = 0;
            d->object = 0;
            d->icon = LoadIcon(0, IDI_APPLICATION);
            d->bars = IDB_AS_NEEDED | IDB_HORZ | IDB_VERT;
            d->fixed_width = d->fixed_height = -1;
            d->fixed_place = 0;
            char title[81] = {};
            GetWindowText(window, title, sizeof title);
            std::memcpy(d->title, title, sizeof d->title);
            char name[32] = {};
            std::memcpy(name, title, std::min<size_t>(std::strlen(title), 31));
            QXOBJHANDLE object = 0;
            // A failed object creation returns -1, which aborts the window's creation.
            if (qx::objects::create_window_object(kImageWindowClass, name, window, &object)) return -1;
            d->object = object;
        }
        return DefMDIChildProc(window, message, wp, lp);
    }
    WINDOWCONTEXT* c = context_of(window);
    IMAGEDISPLAY* d = c && c->image.window == window ? &c->image : nullptr;
    LRESULT result = 0;
    if (common_message(window, message, wp, lp, d, &result)) return result;
    switch (message) {
        case WM_GETMINMAXINFO:
            // Tracking is fixed to one size only when both fixed sizes are set. open_image_window
            // sets them to -1.
            if (d && d->fixed_width >= 0 && d->fixed_height >= 0) {
                auto* info = reinterpret_cast<MINMAXINFO*>(lp);
                info->ptMinTrackSize = {d->fixed_width, d->fixed_height};
                info->ptMaxTrackSize = {d->fixed_width, d->fixed_height};
                return 0;
            }
            break;
        case WM_SIZE:
            if (d) {
                if (d->image && !d->read_result) InvalidateRect(window, nullptr, TRUE);
                update_image_bars(window, d);
            }
            break;
        case WM_SYSCOMMAND:
            // The low four bits of the system command are masked off before comparing with
            // SC_CLOSE.
            if ((wp & 0xFFF0) == SC_CLOSE && c && d) {
                release_display(c);
                return 0;
            }
            break;
        case WM_MDIACTIVATE:
            // The active child is repainted so that its palette is applied again.
            if (c && c->palette) InvalidateRect(window, nullptr, TRUE);
            break;
        case WM_DESTROY:
            // Closing the display lets go of the window before destroying
            // it: its object goes with it all the same.
            if (c && (d || !c->image.window)) {
                IMGFREEHANDLE(&c->image.image);
                c->image.window = nullptr;
                if (c->image.object) qx::objects::destroy_object(&c->image.object);
            }
            break;
        default: break;
    }
    return DefMDIChildProc(window, message, wp, lp);
}

}  // extern "C"
