// The headless display: clock, scripted input, a screen raster and its
// picture.
#include "qxplat/headless.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>

#include "../user/user_impl.h"
#include "qxplat/clock.h"
#include "qxplat/gdi.h"

namespace qxplat::usr::display {

namespace {

// One scripted input. script() keeps these sorted by time, then by seq, so events given the same
// time are delivered in the order they were added.
struct Event {
    DWORD t;
    uint64_t seq;
    int kind;  // 0 key, 1 mouse, 2 character, 3 wheel
    UINT a;    // key: vk; mouse: 0 move, 1..6 buttons; wheel: lines (signed)
    bool down;
    POINT pt;
};
// The vector is created on the first call and shared by every caller in this file. pump consumes
// it from the front.
std::vector<Event>& script() {
    static std::vector<Event> v;
    return v;
}
// Numbers every added event. Neither reset nor clear_input resets it, so events keep their
// insertion order among equal times.
uint64_t g_seq = 0;

// upper_bound puts the event after every event that sorts before or with it, so the vector stays
// sorted and equal-time events stay in arrival order.
void add(Event e) {
    e.seq = ++g_seq;
    auto& v = script();
    auto it = std::upper_bound(v.begin(), v.end(), e, [](const Event& a, const Event& b) {
        // Times are compared by their signed 32-bit difference, so the order holds across tick
        // wraparound. For a.t = 0xFFFFFFF0 and b.t = 0x10, a.t - b.t is 0xFFFFFFE0, which is -32
        // as int32, so a sorts first.
        return int32_t(a.t - b.t) < 0 || (a.t == b.t && a.seq < b.seq);
    });
    v.insert(it, e);
}

// The screen is the drawing layer's display surface: pixels are COLORREFs.
std::vector<uint32_t>& raster() {
    // The screen raster is row-major, so the pixel at (x, y) sits at index y * width + x; fill,
    // scroll and write_png all index it this way.
    return screen_surface().px;
}
int width() {
    return screen_shape().width;
}
int height() {
    return screen_shape().height;
}

// Only the low 24 colour bits of a COLORREF reach a pixel. For example, 0x01FF0000 becomes
// 0x00FF0000.
uint32_t px(COLORREF c) {
    return c & 0x00FFFFFFu;
}
}  // namespace

// The tick count against which event times and wait targets are compared.
DWORD clock_now() {
    return GetTickCount();
}

// In virtual time the clock jumps to t; in real time the process waits
// (an end asked for by a signal cuts the wait short).
void wait_until(DWORD t) {
    // The signed difference makes a target that is now or already past, even across wraparound,
    // return at once.
    DWORD n = GetTickCount();
    if (int32_t(t - n) <= 0) return;
    if (clock_is_virtual()) {
        // In virtual time the clock jumps by the remaining gap, so no real time passes.
        clock_advance(t - n);
        return;
    }
    // poll sleeps for the remaining milliseconds and wakes early when the end descriptor becomes
    // readable. If end_fd is negative, poll is given zero descriptors and simply sleeps.
    pollfd p{usr::end_fd(), POLLIN, 0};
    ::poll(&p, p.fd >= 0 ? 1 : 0, int(t - n));
}

// The front event is the earliest because add keeps the order. When the script is empty, *t is
// left untouched.
bool next_input_time(DWORD* t) {
    if (script().empty()) return false;
    *t = script().front().t;
    return true;
}

// Input becomes a message only when the one before it has been taken, so
// that capture and focus at that moment decide where it goes; input that a
// filtered look holds back (type-ahead while a program runs) lets the next
// come behind it.
void pump(DWORD t, HWND hwnd, UINT first, UINT last) {
    // Delivers due events (time at or before t) one at a time, and stops as soon as the queue
    // holds an input message that blocks.
    auto& v = script();
    auto& q = usr::st().queue;
    // A look for other messages than input holds nothing back.
    auto overlaps = [&](UINT a, UINT b) { return (first == 0 && last == 0) || (first <= b && a <= last); };
    // True when the look covers any part of the non-client mouse, key or client mouse ranges.
    const bool for_input = overlaps(WM_NCMOUSEMOVE, WM_NCMBUTTONDBLCLK) ||
                           overlaps(WM_KEYFIRST, WM_KEYLAST) || overlaps(WM_MOUSEFIRST, WM_MOUSELAST);
    // If the look is not for input, any queued input message blocks. If it is, only input that the
    // filter would take blocks, and input the filter skips lets more input through behind it.
    auto waiting = [&](const usr::QMsg& m) {
        return m.input && (!for_input || usr::message_matches(m.m, hwnd, first, last));
    };
    while (!v.empty() && int32_t(v.front().t - t) <= 0) {
        // Checked before each event, so once a delivered event leaves a blocking message, the
        // later events wait for a later pump.
        if (std::any_of(q.begin(), q.end(), waiting)) break;
        // The event is copied out before it is erased from the front.
        Event e = v.front();
        v.erase(v.begin());
        if (e.kind == 0)
            deliver_key(e.a, e.down, e.t);
        else if (e.kind == 1)
            deliver_mouse(e.a, e.pt, e.t);
        else if (e.kind == 3)
            deliver_wheel(int(e.a), e.pt);
        else
            deliver_char(e.a, e.t);
    }
}

// Fills r clipped to both clip and the screen. Right and bottom edges are exclusive.
void fill(const RECT& r, const RECT& clip, COLORREF c) {
    const int W = width();
    RECT s{0, 0, W, height()}, a;
    // IntersectRect fails on an empty result, so a zero-size or off-screen rectangle draws
    // nothing.
    if (!IntersectRect(&a, &r, &clip) || !IntersectRect(&a, &a, &s)) return;
    uint32_t p = px(c);
    auto& ras = raster();
    for (int y = a.top; y < a.bottom; ++y)
        std::fill(&ras[size_t(y) * W + size_t(a.left)], &ras[size_t(y) * W + size_t(a.right)], p);
}

// A one-pixel border inside r, drawn as four fills. Corners are filled twice with the same colour.
void frame(const RECT& r, const RECT& clip, COLORREF c) {
    fill({r.left, r.top, r.right, r.top + 1}, clip, c);
    fill({r.left, r.bottom - 1, r.right, r.bottom}, clip, c);
    fill({r.left, r.top, r.left + 1, r.bottom}, clip, c);
    fill({r.right - 1, r.top, r.right, r.bottom}, clip, c);
}

// Shifts the pixels of r (clipped to the screen) by dx, dy. A pixel whose source lies outside the
// area keeps its old value.
void scroll(const RECT& r, int dx, int dy) {
    const int W = width();
    RECT s{0, 0, W, height()}, a;
    if (!IntersectRect(&a, &r, &s)) return;
    auto& ras = raster();
    // Rows are copied in the order that reads each source before it is
    // overwritten.
    const int w = a.right - a.left;
    // A whole source row is buffered first, so a horizontal shift within one row reads values
    // before they are overwritten.
    std::vector<uint32_t> row(size_t(std::max(w, 0)));
    auto copy_row = [&](int y) {
        const int sy = y - dy;
        if (sy < a.top || sy >= a.bottom) return;
        std::copy_n(&ras[size_t(sy) * W + size_t(a.left)], w, row.begin());
        for (int x = a.left; x < a.right; ++x) {
            const int sx = x - dx;
            if (sx >= a.left && sx < a.right) ras[size_t(y) * W + size_t(x)] = row[size_t(sx - a.left)];
        }
    };
    // Moving down walks rows bottom-up. With dy = 2, row 10 reads row 8 before row 8 is
    // overwritten from row 6. Moving up or not moving walks top-down.
    if (dy > 0)
        for (int y = a.bottom - 1; y >= a.top; --y) copy_row(y);
    else
        for (int y = a.top; y < a.bottom; ++y) copy_row(y);
}

}  // namespace qxplat::usr::display

namespace qxplat::headless {
using namespace qxplat::usr::display;

// The tick count starts at start.
void use_virtual_time(uint32_t start) {
    // 2000-01-01 00:00:00 UTC for the date and time.
    clock_set_virtual(start, int64_t(946684800) * 1000);
}
bool virtual_time() {
    return clock_is_virtual();
}
// Does nothing in real time.
void advance_time(uint32_t ms) {
    if (clock_is_virtual()) clock_advance(ms);
}
uint32_t time_now() {
    return clock_now();
}

void key_at(uint32_t t, unsigned vk, bool down) {
    add(Event{t, 0, 0, vk, down, POINT{}});
}
// Down and up at the same time stay in that order through their seq numbers.
void press_at(uint32_t t, unsigned vk) {
    key_at(t, vk, true);
    key_at(t, vk, false);
}
void char_at(uint32_t t, uint8_t ansi) {
    add(Event{t, 0, 2, ansi, false, POINT{}});
}
void mouse_at(uint32_t t, int x, int y) {
    add(Event{t, 0, 1, 0, false, POINT{x, y}});
}
void button_at(uint32_t t, int button, bool down, int x, int y) {
    if (button < 0 || button > 2) return;
    // Down maps to 1 + 2 * button, and up adds one. For example, button 1 going up gives 4, and
    // buttons 0 to 2 give 1 to 6. Other buttons are ignored.
    add(Event{t, 0, 1, UINT(1 + button * 2 + (down ? 0 : 1)), down, POINT{x, y}});
}
void wheel_at(uint32_t t, int lines, int x, int y) {
    // A zero line count adds nothing. A negative count is stored through UINT conversion.
    if (lines) add(Event{t, 0, 3, UINT(lines), false, POINT{x, y}});
}
// Move, down and up share one time, and their seq numbers keep that order.
void click_at(uint32_t t, int x, int y) {
    mouse_at(t, x, y);
    button_at(t, 0, true, x, y);
    button_at(t, 0, false, x, y);
}
void set_host_text_input(bool on) {
    usr::st().host_text = on;
}
size_t pending_input() {
    return script().size();
}
void clear_input() {
    script().clear();
}

std::vector<unsigned> beeps() {
    return std::vector<unsigned>(usr::st().beeps.begin(), usr::st().beeps.end());
}
void clear_beeps() {
    usr::st().beeps.clear();
}

// With no caret window, or with a positive hide count, the caret is hidden. Otherwise it is shown
// in the even blink periods. For example, with start 1000, blink 500 and now 1700, 700 / 500 = 1
// is odd, so it is hidden.
bool caret_visible() {
    const usr::Caret& c = usr::st().caret;
    if (!c.hwnd || c.hide_count > 0) return false;
    DWORD blink = usr::st().caret_blink;
    return ((clock_now() - c.start) / blink) % 2 == 0;
}

SIZE caret_size() {
    const usr::Caret& c = usr::st().caret;
    return c.hwnd ? SIZE{c.width, c.height} : SIZE{0, 0};
}

HCURSOR current_cursor() {
    return usr::st().cursor;
}

void reset() {
    using namespace usr;
    // Each pass copies the desktop's children before destroying them, so DestroyWindow changing
    // the list does not disturb the loop. Later passes catch top windows present after an earlier
    // pass.
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<HWND> tops = desk()->children;
        for (HWND h : tops) DestroyWindow(h);
    }
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    State& s = st();
    // Only classes marked system survive.
    s.classes.erase(std::remove_if(s.classes.begin(), s.classes.end(),
                                   [](const std::unique_ptr<Class>& c) { return !c->system; }),
                    s.classes.end());
    s.queue.clear();
    s.queue_limit = 0;
    s.quit = false;
    s.timers.clear();
    set_display_depth(24);
    s.hooks.clear();
    s.menus.clear();
    s.found_menus = {};
    // Incremented rather than zeroed, so the value differs from the one before the reset.
    ++s.menu_changes;
    s.overlays.clear();
    s.host_text = false;
    s.unseen = false;
    s.accels.clear();
    std::fill(std::begin(s.keys), std::end(s.keys), BYTE(0));
    std::fill(std::begin(s.async_pressed), std::end(s.async_pressed), BYTE(0));
    s.focus = s.active = s.capture = nullptr;
    s.clip_on = false;
    s.cursor = nullptr;
    // The centre of the 1024 x 768 screen set below.
    s.cursor_pos = {512, 384};
    s.last_click = {};
    s.caret = Caret{};
    s.beeps.clear();
    s.alt_alone = false;
    s.dblclk_time = 500;
    s.caret_blink = 500;
    script().clear();
    clock_set_real();
    // set_screen_size returns early when the size is already 1024 x 768 and then refills nothing.
    // The explicit fill that follows colours the screen either way.
    set_screen_size(1024, 768);
    std::fill(raster().begin(), raster().end(), RGB(0, 128, 128));
}

int screen_width() {
    return width();
}
int screen_height() {
    return height();
}

void set_screen_size(int w, int h) {
    using namespace usr;
    Surface& s = screen_surface();
    // The size is clamped before comparing. For example, 100 x 10000 becomes 320 x 8192. An
    // unchanged size returns without repainting or moving windows.
    w = std::clamp(w, 320, 8192);
    h = std::clamp(h, 200, 8192);
    if (w == s.width && h == s.height) return;
    const RECT old{0, 0, s.width, s.height};
    s.width = w;
    s.height = h;
    // All pixels restart in the background system colour, keeping its low 24 bits.
    s.px.assign(size_t(w) * size_t(h), GetSysColor(COLOR_BACKGROUND) & 0x00FFFFFFu);
    Wnd* d = desk();
    d->wr = d->cr = RECT{0, 0, w, h};
    // A window that filled the screen fills it again; a maximised one is
    // maximised anew; the others keep their places within reach.
    const std::vector<HWND> tops = d->children;
    for (HWND t : tops) {
        Wnd* o = get(t);
        if (!o || (o->style & WS_MINIMIZE)) continue;
        if (o->style & WS_MAXIMIZE) {
            MINMAXINFO mm = get_minmax(o);
            // o is looked up again after get_minmax, and the window is skipped if the handle no
            // longer resolves.
            if ((o = get(t)))
                place(o,
                      RECT{mm.ptMaxPosition.x, mm.ptMaxPosition.y, mm.ptMaxPosition.x + mm.ptMaxSize.x,
                           mm.ptMaxPosition.y + mm.ptMaxSize.y},
                      SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (o->wr == old) {
            place(o, RECT{0, 0, w, h}, SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (o->wr.left >= w - 8 || o->wr.top >= h - 8) {
            RECT r = o->wr;
            OffsetRect(&r, std::min(0, int(w - 8 - r.left)), std::min(0, int(h - 8 - r.top)));
            place(o, r, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    // The whole screen is invalidated with erase, so every window repaints at the new size.
    InvalidateRect(nullptr, nullptr, TRUE);
}
const uint32_t* screen_pixels() {
    return raster().data();
}
uint32_t* screen_buffer() {
    return raster().data();
}

bool write_png(const char* path) {
    if (!path) return false;
    // The caret stands in the picture wherever it is shown (whatever its
    // blink), inverted over the screen as the display draws it.
    const usr::Caret& c = usr::st().caret;
    const usr::Wnd* w = usr::get(c.hwnd);
    // When there is no caret window, the caret is hidden, or visible_chain rejects its window, the
    // live surface is saved unchanged.
    if (!w || c.hide_count > 0 || !usr::visible_chain(w)) return save_png(screen_surface(), path);
    // The inversion is done on a copy, so the live screen is untouched.
    Surface copy = screen_surface();
    const POINT o = usr::client_origin_screen(w);
    const RECT client = usr::client_rect_screen(w);
    // The caret box in screen coordinates, clipped to the screen and to the window's client area.
    // An empty box inverts nothing.
    const int left = std::max<int>({0, int(o.x + c.pos.x), int(client.left)});
    const int right = std::min<int>({copy.width, int(o.x + c.pos.x + c.width), int(client.right)});
    const int top = std::max<int>({0, int(o.y + c.pos.y), int(client.top)});
    const int bottom = std::min<int>({copy.height, int(o.y + c.pos.y + c.height), int(client.bottom)});
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            uint32_t& p = copy.px[size_t(y) * size_t(copy.width) + size_t(x)];
            // XOR with 0xFFFFFF inverts each colour bit. For example, 0x008080 becomes 0xFF7F7F.
            p = (p ^ 0xFFFFFFu) & 0xFFFFFFu;
        }
    return save_png(copy, path);
}

}  // namespace qxplat::headless
