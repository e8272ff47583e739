// The message queue: sending, posting, retrieving, translating and
// dispatching messages; timers; message filters.
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "qxplat/clock.h"
#include "qxplat/profile.h"
#include "user_impl.h"

namespace qxplat::usr {

// Every time in the queue comes from the display clock, which may run in virtual time; times are
// compared elsewhere by signed 32-bit difference, so a wrap of the count does not upset ordering.
DWORD now() {
    return display::clock_now();
}

// Calls the window procedure directly and synchronously, and returns 0 for an unknown window or
// one without a procedure; send_depth counts how deeply such calls are nested while the procedure
// runs.
LRESULT send(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    Wnd* w = get(h);
    if (!w || !w->proc) return 0;
    State& s = st();
    ++s.send_depth;
    LRESULT r = w->proc(h, msg, wp, lp);
    --s.send_depth;
    return r;
}

static bool in_range(UINT m, UINT first, UINT last) {
    if (first == 0 && last == 0) return true;
    return m >= first && m <= last;
}

// A null filter takes every message; the handle made from id -1 takes only messages with no
// window; any other filter takes the window itself and its descendants through IsChild.
static bool hwnd_matches(HWND filter, HWND h) {
    if (!filter) return true;
    if (filter == handle_from_id<HWND>(uintptr_t(-1))) return h == nullptr;
    return h == filter || IsChild(filter, h);
}

bool message_matches(const MSG& m, HWND hwnd, UINT first, UINT last) {
    return in_range(m.message, first, last) && hwnd_matches(hwnd, m.hwnd);
}

// Input goes to the back and is marked so that post_front_of_input, PostMessage's limit and
// GetInputState can tell it from posted messages; seq shares the msg_seq counter that
// wait_for_input compares against seen_seq.
void post_input(const MSG& m) {
    QMsg q;
    q.m = m;
    q.input = true;
    q.seq = ++st().msg_seq;
    st().queue.push_back(q);
}

// A message made from input goes before the input that follows it.
void post_front_of_input(const MSG& m) {
    auto& q = st().queue;
    // The new message lands before the first input entry, so it follows messages posted earlier
    // but precedes keys still waiting; with no input queued the iterator is end and it is
    // appended.
    auto it = std::find_if(q.begin(), q.end(), [](const QMsg& x) { return x.input; });
    QMsg n;
    n.m = m;
    n.input = false;
    n.seq = ++st().msg_seq;
    q.insert(it, n);
}

// Picks, among timers already due at t, the earliest due, breaking ties by the lower seq; for
// example at t=100, timers due at 90 and 95 are both due and the one at 90 wins. *idx is read only
// after a first match sets it.
static bool find_timer(HWND filter, DWORD t, size_t* idx) {
    auto& ts = st().timers;
    bool found = false;
    for (size_t i = 0; i < ts.size(); ++i) {
        const Timer& x = ts[i];
        if (int32_t(t - x.due) < 0) continue;
        // A timer without a window matches only the null filter or the no-window filter of id -1.
        if (x.hwnd ? !hwnd_matches(filter, x.hwnd)
                   : (filter && filter != handle_from_id<HWND>(uintptr_t(-1))))
            continue;
        if (!found || int32_t(x.due - ts[*idx].due) < 0 || (x.due == ts[*idx].due && x.seq < ts[*idx].seq)) {
            *idx = i;
            found = true;
        }
    }
    return found;
}

// Callbacks for showing the drawing on the host and asking when it next wants a turn; g_host_shown
// is the time of the last show.
static HostDisplay g_host;
static DWORD g_host_shown = 0;

void set_host_display(const HostDisplay& host) {
    g_host = host;
}

// The host's screen follows the drawing at most once a display frame
// while the program is busy, and at every wait.
static void show_on_host(DWORD t, bool now) {
    // Unless forced, a show within 16 ms of the last is skipped: shown at 1000, a busy peek at
    // 1010 does nothing and one at 1016 shows again.
    if (!g_host.show || (!now && int32_t(t - g_host_shown) < 16)) return;
    g_host_shown = t;
    g_host.show();
}

// Keys read ahead belong to the focus window of the moment they are taken:
// a key that moved the focus sends the keys after it to the new focus, and
// no key is lost with a window destroyed after it was read.
static void retarget_keys() {
    State& s = st();
    for (QMsg& q : s.queue) {
        // Only queued input in the keyboard range is moved; posted and translated messages keep
        // their window.
        if (!q.input || q.m.message < WM_KEYFIRST || q.m.message > WM_KEYLAST) continue;
        HWND to = s.focus;
        // With a focus, every key goes to it; without one, a key stays where it was unless its
        // window is gone and an active window exists.
        if (to && to != q.m.hwnd) {
            q.m.hwnd = to;
        } else if (!to && !IsWindow(q.m.hwnd) && s.active) {
            // No focus: the active window takes them as system keys.
            q.m.hwnd = s.active;
            if (q.m.message == WM_KEYDOWN) q.m.message = WM_SYSKEYDOWN;
            if (q.m.message == WM_KEYUP) q.m.message = WM_SYSKEYUP;
            if (q.m.message == WM_CHAR) q.m.message = WM_SYSCHAR;
        }
    }
}

// Looks in a fixed order: queued messages, then the quit flag, then a window needing paint, then a
// due timer; paint and timer messages are made on demand, never queued, so the quit only arrives
// once no matching queued message is left.
bool peek(MSG* out, HWND hwnd, UINT first, UINT last, UINT flags) {
    State& s = st();
    DWORD t = now();
    // A signal asked for the end: the quit message ends every loop.
    if (take_end_request()) PostQuitMessage(0);
    show_on_host(t, false);
    // The pump turns pending display events into queue entries before the search, so the search
    // sees them.
    display::pump(t, hwnd, first, last);
    // Everything queued so far now counts as seen, so wait_for_input wakes only for messages that
    // arrive after this peek.
    s.seen_seq = s.msg_seq;
    retarget_keys();
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if (!in_range(it->m.message, first, last) || !hwnd_matches(hwnd, it->m.hwnd)) continue;
        *out = it->m;
        // The iterator is not touched after the erase, since the function returns at once.
        if (flags & PM_REMOVE) s.queue.erase(it);
        s.last = *out;
        return true;
    }
    if (s.quit && in_range(WM_QUIT, first, last)) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = WPARAM(s.quit_code);
        out->time = t;
        out->pt = s.cursor_pos;
        // Only a removing peek clears the quit; a peek without PM_REMOVE leaves it to be found
        // again.
        if (flags & PM_REMOVE) s.quit = false;
        s.last = *out;
        return true;
    }
    HWND ph = nullptr;
    if (in_range(WM_PAINT, first, last) && find_paint(hwnd, &ph)) {
        *out = MSG{};
        out->hwnd = ph;
        out->message = WM_PAINT;
        out->time = t;
        out->pt = s.cursor_pos;
        s.last = *out;
        return true;
    }
    size_t ti = 0;
    if (in_range(WM_TIMER, first, last) && find_timer(hwnd, t, &ti)) {
        Timer& x = s.timers[ti];
        *out = MSG{};
        out->hwnd = x.hwnd;
        out->message = WM_TIMER;
        out->wParam = x.id;
        // The procedure rides in lParam so DispatchMessage can check it against the timer that
        // still runs.
        out->lParam = reinterpret_cast<LPARAM>(x.proc);
        out->time = x.due;
        out->pt = s.cursor_pos;
        // A removed timer is rescheduled from now rather than from its due time, so missed periods
        // never pile up; the new seq puts it behind timers with the same due time. Without
        // PM_REMOVE it stays due.
        if (flags & PM_REMOVE) {
            x.due = t + x.period;
            x.seq = ++s.timer_seq;
        }
        s.last = *out;
        return true;
    }
    return false;
}

static ExternalSource g_external;
int g_outside_sends = 0;

// A descriptor to watch while waiting, with a callback that reads it and says whether a message
// was made.
struct WakeFd {
    int fd;
    bool (*ready)(int fd);
};
static std::vector<WakeFd> g_wake;

void add_wake_fd(int fd, bool (*ready)(int fd)) {
    // Removing first keeps one entry per descriptor, so adding it again only replaces the
    // callback.
    remove_wake_fd(fd);
    g_wake.push_back({fd, ready});
}

void remove_wake_fd(int fd) {
    g_wake.erase(std::remove_if(g_wake.begin(), g_wake.end(), [fd](const WakeFd& w) { return w.fd == fd; }),
                 g_wake.end());
}

// Waits up to ms (-1: until something arrives) for the other source, the
// wake descriptors and a signal asking for the end; true when one of them
// made a message. False at once when there is nothing to wait for.
static bool wait_sources(int ms) {
    const int end = end_fd();
    // Without wake descriptors the other source's own wait, when set, decides alone; otherwise
    // only the end descriptor is polled, and a wait with no limit or no end descriptor returns
    // false.
    if (g_wake.empty()) {
        if (g_external.wait) return g_external.wait(ms);
        if (ms <= 0 || end < 0) return false;
        // Only a timer is due: the wait for it watches the signals.
        pollfd p{end, POLLIN, 0};
        int n;
        do n = ::poll(&p, 1, ms);
        while (n < 0 && errno == EINTR);
        return n > 0;
    }
    // With ms of -1 the deadline is unused, as the poll below then waits without limit.
    const DWORD deadline = now() + DWORD(std::max(ms, 0));
    for (;;) {
        std::vector<pollfd> fds;
        // The pollfd layout is wake descriptors first, then the other source's descriptors, then
        // the end descriptor last; the index arithmetic below depends on this order.
        for (const WakeFd& w : g_wake) fds.push_back({w.fd, POLLIN, 0});
        std::vector<int> outside;
        if (g_external.wait && g_external.fds) g_external.fds(&outside);
        for (int fd : outside) fds.push_back({fd, POLLIN, 0});
        if (end >= 0) fds.push_back({end, POLLIN, 0});
        // The time left is recomputed on every pass, so an interrupted or fruitless poll never
        // waits past the deadline.
        const int left = ms < 0 ? -1 : std::max<int32_t>(int32_t(deadline - now()), 0);
        int n = ::poll(fds.data(), fds.size(), left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        bool made = false;
        // A signal on the end descriptor counts as a message, since the next peek turns it into
        // the quit.
        if (end >= 0 && fds.back().revents) made = true;
        for (size_t i = 0; i < outside.size(); ++i)
            if (fds[g_wake.size() + i].revents) {
                if (g_external.wait(0)) made = true;
                break;
            }
        // A copy is walked because a ready callback may add or remove wake descriptors, which
        // would shift g_wake out of line with fds.
        const std::vector<WakeFd> wake = g_wake;
        for (size_t i = 0; i < wake.size(); ++i)
            if (fds[i].revents && wake[i].ready(wake[i].fd)) made = true;
        if (made) return true;
        // Input that made no message (below its trigger) does not end the
        // wait before its time.
        if (ms == 0 || (ms > 0 && int32_t(deadline - now()) <= 0)) return false;
    }
}

// Waits for the next thing that can make a message: a timer falling due or
// scripted input. False when there is none.
static bool wait_new() {
    // After the quit for a signal nothing more is waited for.
    if (end_taken()) return false;
    // Profiling is told before the wait, and the host screen is brought up to date
    // unconditionally, since the program is about to idle.
    profile_reads_wait();
    show_on_host(now(), true);
    DWORD t = now();
    bool have = false;
    DWORD next = 0;
    // Timers already due are skipped, as a peek will find them; next becomes the earliest future
    // time among timers, scripted input and the host.
    for (const Timer& x : st().timers) {
        if (int32_t(x.due - t) <= 0) continue;
        if (!have || int32_t(x.due - next) < 0) next = x.due;
        have = true;
    }
    DWORD st_time;
    if (display::next_input_time(&st_time)) {
        // Scripted input already late is clamped to now, so the wait below takes 0 ms. For example
        // timers at t+30 and t+10 and input at t-5 give next = t.
        if (int32_t(st_time - t) < 0) st_time = t;
        if (!have || int32_t(st_time - next) < 0) next = st_time;
        have = true;
    }
    DWORD host_time;
    if (g_host.due && g_host.due(&host_time)) {
        if (int32_t(host_time - t) < 0) host_time = t;
        if (!have || int32_t(host_time - next) < 0) next = host_time;
        have = true;
    }
    // Nothing timed: wait on the sources alone, which may be forever or, with nothing to watch,
    // false at once.
    if (!have) return wait_sources(-1);
    // In virtual time only what has already arrived is served.
    const int32_t ms = clock_is_virtual() ? 0 : std::max<int32_t>(int32_t(next - t), 0);
    if (wait_sources(int(ms))) return true;
    // When the sources made nothing, the display waits until next, and true is returned because
    // something falls due then.
    display::wait_until(next);
    return true;
}

void set_external_source(const ExternalSource& source) {
    g_external = source;
}

bool wait_for_input() {
    State& s = st();
    // True at once for a pending quit or a queue entry newer than the last peek; entries already
    // looked at by a peek do not stop the wait.
    if (s.quit ||
        std::any_of(s.queue.begin(), s.queue.end(), [&](const QMsg& q) { return q.seq > s.seen_seq; }))
        return true;
    HWND ph;
    size_t ti;
    if (find_paint(nullptr, &ph) || find_timer(nullptr, now(), &ti)) return true;
    return wait_new();
}

// Drops the window's timers and clears every reference to it, so later focus, capture, caret,
// click, popup and clipboard handling never reach the dead handle.
void on_window_destroyed(HWND h) {
    State& s = st();
    s.timers.erase(
        std::remove_if(s.timers.begin(), s.timers.end(), [h](const Timer& t) { return t.hwnd == h; }),
        s.timers.end());
    if (s.caret.hwnd == h) DestroyCaret();
    if (s.focus == h) s.focus = nullptr;
    if (s.active == h) s.active = nullptr;
    if (s.capture == h) s.capture = nullptr;
    if (s.last_click.hwnd == h) s.last_click.hwnd = nullptr;
    for (auto& [id, w] : s.windows)
        if (w->last_popup == h) w->last_popup = nullptr;
    clipboard_window_destroyed(h);
}

}  // namespace qxplat::usr

namespace qxplat {
using namespace usr;

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (hwnd == HWND_BROADCAST) {
        // A copy of the desktop's children is walked, since the procedures called may create or
        // destroy windows.
        std::vector<HWND> list = desk()->children;
        for (HWND h : list) send(h, msg, wp, lp);
        LRESULT ignored = 0;
        // WM_DDE_INITIATE is also offered to the other source as a send; broadcasts always return
        // 0.
        if (msg == WM_DDE_INITIATE && g_external.forward) g_external.forward(hwnd, msg, wp, lp, true, &ignored);
        return 0;
    }
    LRESULT result = 0;
    // A handle that is no window here goes to the other source; when it declines, the call falls
    // through to send.
    if (hwnd && g_external.forward && !IsWindow(hwnd) && g_external.forward(hwnd, msg, wp, lp, true, &result))
        return result;
    return send(hwnd, msg, wp, lp);
}

BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (hwnd == HWND_BROADCAST) {
        // Posting runs no procedure, so the children list is walked directly.
        for (HWND h : desk()->children) PostMessage(h, msg, wp, lp);
        return TRUE;
    }
    // For a foreign handle the other source's result becomes the return value, and FALSE when
    // there is no forwarder or it declines; a null window stays local as a message with no window.
    if (hwnd && !IsWindow(hwnd)) {
        LRESULT result = 0;
        return g_external.forward && g_external.forward(hwnd, msg, wp, lp, false, &result) ? BOOL(result) : FALSE;
    }
    // The limit counts posted messages only; input never fills the queue. With a limit of 8 and 8
    // posted messages waiting, the post fails.
    if (st().queue_limit &&
        size_t(std::count_if(st().queue.begin(), st().queue.end(), [](const QMsg& q) { return !q.input; })) >=
            st().queue_limit)
        return FALSE;
    QMsg q;
    q.seq = ++st().msg_seq;
    q.m.hwnd = hwnd;
    q.m.message = msg;
    q.m.wParam = wp;
    q.m.lParam = lp;
    q.m.time = now();
    q.m.pt = st().cursor_pos;
    st().queue.push_back(q);
    return TRUE;
}

void watch_wake_fd(int fd, bool (*ready)(int fd)) {
    if (fd >= 0 && ready) add_wake_fd(fd, ready);
}

void unwatch_wake_fd(int fd) {
    remove_wake_fd(fd);
}

BOOL PostAppMessage(HANDLE task, UINT msg, WPARAM wp, LPARAM lp) {
    // Only the current task can be posted to; the message goes in without a window.
    if (task != GetCurrentTask()) return FALSE;
    return PostMessage(nullptr, msg, wp, lp);
}

BOOL SetMessageQueue(int size) {
    // Accepts sizes 1 to kMaxQueueSize; setting it discards every posted message but keeps queued
    // input.
    if (size < 1 || size > kMaxQueueSize) return FALSE;
    auto& q = st().queue;
    q.erase(std::remove_if(q.begin(), q.end(), [](const QMsg& m) { return !m.input; }), q.end());
    st().queue_limit = size_t(size);
    return TRUE;
}

// The quit is a flag, not a queue entry; a second call before it is taken replaces the code.
void PostQuitMessage(int code) {
    st().quit = true;
    st().quit_code = code;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT first, UINT last) {
    // -1 is the error result for a null pointer, distinct from FALSE for the quit.
    if (!msg) return -1;
    // Each pass peeks and, when nothing matched, waits for the next timer, input or source; the
    // pass count puts a ceiling on the loop.
    for (long spins = 0; spins < 10000000; ++spins) {
        if (peek(msg, hwnd, first, last, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE : TRUE;
        if (!wait_new()) break;
    }
    // Nothing can ever arrive: the loop ends as if the program quit.
    *msg = MSG{};
    msg->message = WM_QUIT;
    msg->time = now();
    msg->pt = st().cursor_pos;
    return FALSE;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT first, UINT last, UINT flags) {
    if (!msg) return FALSE;
    return peek(msg, hwnd, first, last, flags) ? TRUE : FALSE;
}

// Like peek, but a predicate replaces the window filter, and it neither updates the host screen
// nor makes quit, paint or timer messages.
BOOL PeekMessageIf(MSG* msg, UINT first, UINT last, UINT flags, bool (*accept)(const MSG& msg)) {
    if (!msg || !accept) return FALSE;
    State& s = st();
    if (take_end_request()) PostQuitMessage(0);
    display::pump(now(), nullptr, first, last);
    s.seen_seq = s.msg_seq;
    retarget_keys();
    for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
        if (!in_range(it->m.message, first, last) || !accept(it->m)) continue;
        *msg = it->m;
        if (flags & PM_REMOVE) s.queue.erase(it);
        s.last = *msg;
        return TRUE;
    }
    return FALSE;
}

BOOL WaitMessage() {
    return wait_for_input() ? TRUE : FALSE;
}

DWORD GetMessageTime() {
    return st().last.time;
}

DWORD GetMessagePos() {
    // x goes in the low word and y in the high word, each cut to 16 bits, so a negative coordinate
    // appears in two's complement.
    return MAKELONG(WORD(st().last.pt.x), WORD(st().last.pt.y));
}

BOOL InSendMessage() {
    // Only g_outside_sends counts here; send_depth from calls within the program does not.
    return usr::g_outside_sends > 0 ? TRUE : FALSE;
}

DWORD GetQueueStatus(UINT flags) {
    State& s = st();
    UINT have = 0;
    for (auto& q : s.queue) {
        // Character messages fall in the keyboard range and count as keys; any message outside the
        // keyboard and mouse ranges counts as posted.
        UINT m = q.m.message;
        if (m >= WM_KEYFIRST && m <= WM_KEYLAST)
            have |= QS_KEY;
        else if (m == WM_MOUSEMOVE || m == WM_NCMOUSEMOVE)
            have |= QS_MOUSEMOVE;
        else if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
                 (m >= WM_NCLBUTTONDOWN && m <= WM_NCMBUTTONDBLCLK))
            have |= QS_MOUSEBUTTON;
        else
            have |= QS_POSTMESSAGE;
    }
    HWND ph;
    if (find_paint(nullptr, &ph)) have |= QS_PAINT;
    size_t ti;
    if (find_timer(nullptr, now(), &ti)) have |= QS_TIMER;
    // Both halves carry the same bits, masked by flags.
    return MAKELONG(WORD(have & flags), WORD(have & flags));
}

BOOL GetInputState() {
    // The pump runs first so events not yet queued still count as input.
    display::pump(now());
    for (auto& q : st().queue)
        if (q.input) return TRUE;
    return FALSE;
}

UINT RegisterWindowMessage(const char* name) {
    // Names are matched without regard to case and numbered from 0xC000 in order of first
    // registration; the second name gets 0xC001, and once 0xFFFF is passed registration returns 0.
    if (!name || !*name) return 0;
    auto& m = st().registered_msgs;
    std::string key = lower(name);
    auto it = m.find(key);
    if (it != m.end()) return it->second;
    UINT id = UINT(0xC000 + m.size());
    if (id > 0xFFFF) return 0;
    m[key] = id;
    // The spelling of the first registration is kept for the number.
    st().registered_names[id] = name;
    return id;
}

BOOL CallMsgFilter(MSG* msg, int code) {
    if (!has_hook(WH_MSGFILTER)) return FALSE;
    return call_hooks(WH_MSGFILTER, code, 0, reinterpret_cast<LPARAM>(msg)) ? TRUE : FALSE;
}

// Characters of the keys on the host's standard layout, in the ANSI set.
static int key_char(UINT vk, bool shift, bool caps, bool ctrl, bool numlock) {
    if (vk >= 'A' && vk <= 'Z') {
        if (ctrl) return int(vk - 'A' + 1);
        bool up = shift != caps;
        return up ? int(vk) : int(vk - 'A' + 'a');
    }
    if (vk >= '0' && vk <= '9') {
        if (ctrl) return -1;
        static const char shifted[] = ")!@#$%^&*(";
        return shift ? shifted[vk - '0'] : int(vk);
    }
    // Keypad digits give characters only with Num Lock on.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) return numlock ? int('0' + (vk - VK_NUMPAD0)) : -1;
    switch (vk) {
        case VK_SPACE:
            return ' ';
        case VK_RETURN:
            return ctrl ? 10 : 13;
        case VK_BACK:
            return ctrl ? 127 : 8;
        case VK_TAB:
            return ctrl ? -1 : 9;
        case VK_ESCAPE:
            return 27;
        case VK_CANCEL:
            return ctrl ? 3 : -1;
        case VK_MULTIPLY:
            return '*';
        case VK_ADD:
            return '+';
        case VK_SUBTRACT:
            return '-';
        case VK_DECIMAL:
            return numlock ? '.' : -1;
        case VK_DIVIDE:
            return '/';
        default:
            break;
    }
    struct Oem {
        UINT vk;
        char plain, shifted;
        int ctrl;
    };
    static const Oem oem[] = {
        {VK_OEM_1, ';', ':', -1},     {VK_OEM_PLUS, '=', '+', -1},   {VK_OEM_COMMA, ',', '<', -1},
        {VK_OEM_MINUS, '-', '_', 31}, {VK_OEM_PERIOD, '.', '>', -1}, {VK_OEM_2, '/', '?', -1},
        {VK_OEM_3, '`', '~', -1},     {VK_OEM_4, '[', '{', 27},      {VK_OEM_5, '\\', '|', 28},
        {VK_OEM_6, ']', '}', 29},     {VK_OEM_7, '\'', '"', -1}};
    for (const Oem& o : oem)
        if (o.vk == vk) return ctrl ? o.ctrl : (shift ? o.shifted : o.plain);
    return -1;
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg) return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
    State& s = st();
    // The high bit of a key state means held down, the low bit means toggled on.
    bool shift = s.keys[VK_SHIFT] & 0x80;
    bool ctrl = s.keys[VK_CONTROL] & 0x80;
    bool alt = s.keys[VK_MENU] & 0x80;
    bool caps = s.keys[VK_CAPITAL] & 0x01;
    bool num = s.keys[VK_NUMLOCK] & 0x01;
    // Ctrl together with Alt is passed as no Ctrl, so such combinations yield their plain or
    // shifted characters.
    int ch = key_char(UINT(msg->wParam), shift, caps, ctrl && !alt, num);
    if (ch < 0) return FALSE;
    // The host's text input gives the characters of its own keyboard layout;
    // only control characters and those of Alt come from the key here.
    if (s.host_text && msg->message == WM_KEYDOWN && !(ctrl && !alt) && ch >= 32 && ch != 127) return FALSE;
    MSG c = *msg;
    // WM_SYSCHAR only comes from a system key with Alt held; a system key without Alt, as from
    // keys moved to the active window, gives WM_CHAR.
    c.message = (msg->message == WM_SYSKEYDOWN && alt) ? WM_SYSCHAR : WM_CHAR;
    c.wParam = WPARAM(ch);
    // The character goes before input still waiting, so it is seen right after its key and ahead
    // of later keys.
    post_front_of_input(c);
    return TRUE;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    // A timer message with a procedure never goes to the window procedure; after KillTimer or a
    // change of procedure it does nothing.
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a timer that still runs calls its procedure.
        for (const Timer& t : st().timers)
            if (t.hwnd == msg->hwnd && t.id == UINT(msg->wParam) &&
                reinterpret_cast<LPARAM>(t.proc) == msg->lParam) {
                TIMERPROC p = t.proc;
                // The procedure receives the current time, not the time the message carries.
                p(msg->hwnd, WM_TIMER, UINT(msg->wParam), now());
                return 0;
            }
        return 0;
    }
    // Messages with no window or a destroyed one are dropped, returning 0.
    if (!msg->hwnd || !IsWindow(msg->hwnd)) return 0;
    return send(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

UINT SetTimer(HWND hwnd, UINT id, UINT ms, TIMERPROC proc) {
    State& s = st();
    if (hwnd && !IsWindow(hwnd)) return 0;
    // The period is clamped to 1..65535 ms: 0 becomes 1 and 100000 becomes 65535.
    if (ms > 65535) ms = 65535;
    if (ms == 0) ms = 1;
    if (!hwnd) {
        // A timer without a window gets a number of its own.
        do {
            id = ++s.next_timer_id;
            if (s.next_timer_id >= 0xFFF0) s.next_timer_id = 0x7000;
        } while (std::any_of(s.timers.begin(), s.timers.end(),
                             [id](const Timer& t) { return !t.hwnd && t.id == id; }));
    }
    for (Timer& t : s.timers)
        if (t.hwnd == hwnd && t.id == id) {
            t.period = ms;
            t.due = now() + ms;
            t.proc = proc;
            t.seq = ++s.timer_seq;
            return id ? id : 1;
        }
    s.timers.push_back(Timer{hwnd, id, ms, now() + ms, proc, ++s.timer_seq});
    return id ? id : 1;
}

BOOL KillTimer(HWND hwnd, UINT id) {
    auto& ts = st().timers;
    auto it =
        std::find_if(ts.begin(), ts.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    // Only the first matching timer is removed; a timer message already taken for it then does
    // nothing in DispatchMessage.
    if (it == ts.end()) return FALSE;
    ts.erase(it);
    return TRUE;
}

}  // namespace qxplat
