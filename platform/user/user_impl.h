// Internal state of the window system. Everything lives on the one thread.
#pragma once
#include <atomic>
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "qxplat/user.h"

namespace qxplat::usr {

struct Class {
    std::string name;  // as registered
    std::string key;   // lower-case name
    UINT style = 0;
    WNDPROC proc = nullptr;
    std::vector<uint8_t> extra;
    int wnd_extra = 0;
    HINSTANCE inst = 0;
    HICON icon = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    std::string menu_name;
    bool system = false;  // built in (MDIClient)
    int windows = 0;
};

struct ScrollBar {
    int min = 0;
    int max = 100;
    int pos = 0;
    bool hidden = false;  // ShowScrollBar(FALSE) on a window that has the style
};

struct MdiClient;
struct MdiDeleter {
    void operator()(MdiClient* p) const;
};

// Something may need painting: the next look for WM_PAINT walks the windows.
void paint_may_be_due();

// A flag that, once set, has the next look for WM_PAINT walk the windows.
struct PaintFlag {
    bool on;
    PaintFlag(bool v = false) : on(v) {}
    PaintFlag& operator=(bool v) {
        on = v;
        if (v) paint_may_be_due();
        return *this;
    }
    operator bool() const { return on; }
};

struct Wnd {
    HWND h = nullptr;
    Class* cls = nullptr;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exstyle = 0;
    HWND parent = nullptr;  // the desktop for top-level windows
    HWND owner = nullptr;
    std::vector<HWND> children;  // z-order, topmost first
    RECT wr;                     // window rectangle in the parent's client coordinates
    RECT cr;                     // client rectangle, same coordinates
    RECT normal;                 // restored rectangle while minimised or maximised
    POINT icon_pos{-1, -1};
    std::string text;
    std::vector<uint8_t> extra;
    std::vector<std::pair<std::string, HANDLE>> props;
    HMENU menu = nullptr;  // menu bar (top-level)
    uintptr_t id = 0;      // child id
    HMENU sysmenu = nullptr;
    HINSTANCE inst = 0;
    intptr_t userdata = 0;
    RECT update;  // invalid area, client coordinates
    bool update_erase = false;
    PaintFlag nc_dirty = false;
    PaintFlag internal_paint = false;
    PaintFlag redraw = true;
    ScrollBar sb[2];
    bool destroying = false;
    bool created = false;
    HWND last_popup = nullptr;
    HWND activated_from = nullptr;  // the window that was active when this one became active
    bool restore_max = false;  // minimised from maximised
    bool nc_active = false;    // caption drawn active
    std::unique_ptr<MdiClient, MdiDeleter> mdi;
    void* surface_tag = nullptr;
};

struct QMsg {
    MSG m;
    bool input = false;
    uint64_t seq = 0;  // order of arrival; above State::seen_seq it is new
};

struct Timer {
    HWND hwnd;
    UINT id;
    UINT period;
    DWORD due;
    TIMERPROC proc;
    uint64_t seq;
};

struct Hook {
    HHOOK h;
    int kind;
    HOOKPROC proc;
};

struct MenuItem {
    UINT flags = 0;
    uintptr_t id = 0;
    HMENU sub = nullptr;
    std::string text;
    RECT rect;  // last layout, owner-relative
};

struct Menu {
    HMENU h = nullptr;
    bool popup = false;
    bool system = false;
    std::vector<MenuItem> items;
};

struct Caret {
    HWND hwnd = nullptr;
    int width = 0;
    int height = 0;
    POINT pos;
    int hide_count = 1;
    DWORD start = 0;
};

struct State {
    std::unordered_map<uintptr_t, std::unique_ptr<Wnd>> windows;
    // Windows found lately, by the low bits of their handles (handles are
    // never used again; a window taken out of windows leaves it).
    struct Found {
        uintptr_t id = 0;
        Wnd* wnd = nullptr;
    };
    static constexpr size_t kFound = 256;
    std::array<Found, kFound> found{};
    uintptr_t next_handle = 0x100;
    HWND desktop = nullptr;
    std::vector<std::unique_ptr<Class>> classes;
    std::deque<QMsg> queue;
    uint64_t msg_seq = 0;    // the last message's arrival number
    uint64_t seen_seq = 0;   // what had arrived at the last look at the queue
    size_t queue_limit = 0;  // SetMessageQueue; 0: no limit
    bool quit = false;
    int quit_code = 0;
    MSG last;  // last message retrieved
    int send_depth = 0;
    std::vector<Timer> timers;
    uint64_t timer_seq = 0;
    UINT next_timer_id = 0x7000;
    std::vector<Hook> hooks;
    std::unordered_map<uintptr_t, std::unique_ptr<Menu>> menus;
    // Menus found lately, as windows are (menu handles are not used again).
    struct FoundMenu {
        uintptr_t id = 0;
        Menu* menu = nullptr;
    };
    std::array<FoundMenu, 256> found_menus{};
    // Where each command of a menu tree lies, as a search by command finds
    // it; made on the first search after the trees last changed.
    struct CommandIndex {
        HMENU root = nullptr;
        uint64_t made_at = 0;  // menu_changes when made
        struct At {
            uintptr_t id;
            Menu* menu;
            size_t pos;
        };
        std::vector<At> at;  // by id; of equal ids the one a search finds first
    };
    std::array<CommandIndex, 4> command_indexes{};
    uint64_t menu_changes = 1;  // counts every change of an item list, an item's id or kind
    HMENU searched_root = nullptr;  // the last tree searched without an index
    uint64_t searched_at = 0;
    std::unordered_map<uintptr_t, std::vector<ACCEL>> accels;
    BYTE keys[256] = {};
    BYTE async_pressed[256] = {};
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    POINT cursor_pos{512, 384};
    bool clip_on = false;
    RECT clip;
    HCURSOR cursor = nullptr;
    int cursor_count = 0;
    UINT dblclk_time = 500;
    struct {
        UINT msg = 0;
        HWND hwnd = nullptr;
        DWORD time = 0;
        POINT pt;
    } last_click;
    Caret caret;
    UINT caret_blink = 500;
    std::vector<UINT> beeps;
    std::map<std::string, UINT> registered_msgs;
    std::map<UINT, std::string> registered_names;
    DcProvider dcs;
    int menu_depth = 0;  // menu loops running
    bool in_menu_mode = false;
    bool alt_alone = false;  // Alt went down with no other key since
    std::vector<RECT> overlays;  // open pop-up menus, drawn over every window
    bool host_text = false;      // characters come from the host's text input
    // No window the look for WM_PAINT reaches wants painting or its frame
    // drawn: set by a walk that found none, cleared by every change that can
    // make one (invalid areas, frames, shown windows, parents, redraw).
    bool paint_clean = false;
    bool unseen = false;  // nobody looks at the screen: nothing is painted
};

// The state is made at its first use; later uses read it in place.
extern std::atomic<State*> g_state;
State& make_state();
inline State& st() {
    State* s = g_state.load(std::memory_order_relaxed);
    return s ? *s : make_state();
}
Wnd* find_window(HWND h);
// Null for a stale or null handle.
inline Wnd* get(HWND h) {
    if (!h) return nullptr;
    const State::Found& f = st().found[handle_id(h) & (State::kFound - 1)];
    return f.id == handle_id(h) ? f.wnd : find_window(h);
}
Wnd* desk();       // the desktop window
HWND new_handle_value();
Class* find_class(const char* name, HINSTANCE inst);
std::string lower(const std::string& s);
bool iequal(std::string_view a, std::string_view b);

// Geometry.
bool is_child(const Wnd* w);
bool is_toplevel(const Wnd* w);
POINT client_origin_screen(const Wnd* w);  // screen position of the client area's 0,0
POINT window_origin_screen(const Wnd* w);
RECT window_rect_screen(const Wnd* w);
RECT client_rect_screen(const Wnd* w);
bool visible_chain(const Wnd* w);  // the window and all its parents visible
RECT nc_client_from_window(const Wnd* w, const RECT& wr);
int caption_height(DWORD style);
int frame_width(DWORD style, DWORD exstyle);
bool has_menu_bar(const Wnd* w);
HWND toplevel_of(HWND h);
int hit_test_default(Wnd* w, POINT screen);
// The window under a screen point beneath the child window h (its later
// siblings, visible and enabled, and their children); null when none.
HWND window_beneath_at(HWND h, POINT screen);
void invalidate_parent_area(Wnd* w, const RECT& wr_parent);
MINMAXINFO get_minmax(Wnd* w);
void link_child(Wnd* parent, HWND h, HWND after);
void place(Wnd* w, RECT nr, UINT flags);

// Messages.
LRESULT send(HWND h, UINT msg, WPARAM wp, LPARAM lp);
// Whether a message passes a filter of PeekMessage or GetMessage.
bool message_matches(const MSG& m, HWND hwnd, UINT first, UINT last);
void post_input(const MSG& m);
void post_front_of_input(const MSG& m);
bool peek(MSG* out, HWND hwnd, UINT first, UINT last, UINT flags);
// Waits until something new arrives (messages a look at the queue left
// there, such as held-back type-ahead, are not new); false when nothing can
// arrive.
bool wait_for_input();

// Another source of messages than timers and input: the connection to other
// running copies (platform/ipc). wait serves what arrives within timeout_ms
// (-1: until something does) and tells whether it served anything; forward
// carries a message to a window of another copy (false: not such a window).
struct ExternalSource {
    bool (*wait)(int timeout_ms) = nullptr;
    bool (*forward)(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool wait, LRESULT* result) = nullptr;
    // The descriptors wait watches, for waits that watch wake descriptors
    // as well.
    void (*fds)(std::vector<int>* out) = nullptr;
};
void set_external_source(const ExternalSource& source);
// Descriptors whose input wakes a wait of the queue (serial ports): ready
// takes the input and tells whether it made a message.
void add_wake_fd(int fd, bool (*ready)(int fd));
void remove_wake_fd(int fd);
// The descriptor that becomes readable when a signal asks for the end (-1:
// signals are not watched), and whether the end was asked for and not yet
// acted on (true once: the queue then posts the quit message).
int end_fd();
bool take_end_request();
bool end_taken();  // the quit message for a signal was posted

// A display shown on the host (the desktop window): show puts what changed
// on the host's screen and takes the host's input into the input script;
// due tells when it next needs show without input (a caret's blink).
struct HostDisplay {
    void (*show)() = nullptr;
    bool (*due)(DWORD* t) = nullptr;
};
void set_host_display(const HostDisplay& host);

// Messages being sent by another running copy (InSendMessage is true).
extern int g_outside_sends;
DWORD now();
void on_window_destroyed(HWND h);

// Painting.
void invalidate(Wnd* w, const RECT* r, bool erase, bool children);
// What a window may draw of a screen rectangle: inside its ancestors' client
// areas, less the windows above it, the open pop-up menus and, with
// clip_children, its own children; disjoint rectangles, none when hidden.
std::vector<RECT> visible_rects(const Wnd* w, const RECT& screen, bool clip_children);
// The part of a screen rectangle no window covers.
std::vector<RECT> desktop_rects(const RECT& screen);
void subtract_rect(std::vector<RECT>& v, const RECT& r);
bool find_paint(HWND filter, HWND* out);
void nc_paint(Wnd* w);

// Input and activation.
void activate(HWND h, UINT how);
void activate_next(HWND h);
void focus_window_destroyed(Wnd* w);
void deliver_key(UINT vk, bool down, DWORD time);
void deliver_char(UINT ch, DWORD time);
void deliver_mouse(UINT kind, POINT pt, DWORD time);
void deliver_wheel(int lines, POINT pt);
LRESULT call_hooks(int kind, int code, WPARAM wp, LPARAM lp);
bool has_hook(int kind);

// The message boxes' icons (IDI_HAND ... IDI_ASTERISK), drawn once.
HICON system_icon(uintptr_t id);

// Menus.
Menu* menu_of(HMENU h);
HMENU new_system_menu(bool child);
void destroy_menu_tree(HMENU h);
LRESULT menu_loop(HWND owner, HMENU bar, HMENU popup, int mode, int first_char, POINT at, UINT tpm_flags);
void layout_menu_bar(Wnd* w);

// Drawing of frames, menus and window scroll bars (ncdraw.cpp).
void paint_non_client(Wnd* w, bool active);
void paint_menu_bar(Wnd* w);
void paint_popup(Menu* m, const RECT& box);
std::vector<uint32_t> save_screen(const RECT& box);
void restore_screen(const RECT& box, const std::vector<uint32_t>& v);
bool menu_find_command(HMENU menu, UINT id, HMENU* owner_menu, int* pos);

// MDI.
bool is_mdi_client(const Wnd* w);
bool is_mdi_child(const Wnd* w);
void mdi_child_destroyed(Wnd* client, HWND child);
void mdi_child_activated_by_click(HWND child);
void register_system_classes();
LRESULT mdi_client_proc(HWND, UINT, WPARAM, LPARAM);

// Scroll bars of windows.
LRESULT scroll_track(Wnd* w, int bar, POINT screen);
RECT scroll_bar_rect(const Wnd* w, int bar);  // screen coordinates
RECT visible_client_screen(Wnd* w);
RECT visible_window_screen(Wnd* w);
bool modal_get(MSG* m);  // next message of a modal loop; false when none can come

// Clipboard.
void clipboard_window_destroyed(HWND h);

// The display back end (headless): clock, scripted input, the screen.
namespace display {
DWORD clock_now();
void wait_until(DWORD t);        // moves virtual time, or waits
bool next_input_time(DWORD* t);  // the next scripted input
// Turns due input into messages, one after another as each is taken; input
// held back by a filtered look (hwnd, first, last as PeekMessage takes them)
// lets the next come behind it.
void pump(DWORD t, HWND hwnd = nullptr, UINT first = 0, UINT last = 0);
void fill(const RECT& screen, const RECT& clip, COLORREF c);
void frame(const RECT& screen, const RECT& clip, COLORREF c);
void scroll(const RECT& screen, int dx, int dy);
}  // namespace display

}  // namespace qxplat::usr
