// Where notifications go: the window layer's port when one is installed,
// else a queue of this process with windows that are plain numbers.
#include <deque>
#include <mutex>
#include <set>

#include "tables.h"

namespace qxlock {

namespace {

// One mutex guards every variable below, and each function here takes it first.
std::mutex g_mutex;
bool g_have_port = false;
WindowPort g_port{};
std::set<LOCKHWND> g_windows;
std::deque<QueuedMessage> g_queue;
// Queue windows are numbered upward from 0x100, one number per call to queue_create_window.
LOCKHWND g_next = 0x100;

}  // namespace

void set_window_port(const WindowPort* port) {
    std::lock_guard<std::mutex> g(g_mutex);
    // A port counts only when both callbacks are set. A null port, or one lacking either callback,
    // sends later calls back to the queue.
    g_have_port = port && port->is_window && port->post_message;
    if (g_have_port) g_port = *port;
}

LOCKHWND queue_create_window() {
    std::lock_guard<std::mutex> g(g_mutex);
    LOCKHWND w = g_next++;
    g_windows.insert(w);
    return w;
}

void queue_destroy_window(LOCKHWND window) {
    std::lock_guard<std::mutex> g(g_mutex);
    g_windows.erase(window);
    // Messages still queued for the window are dropped along with it.
    for (auto it = g_queue.begin(); it != g_queue.end();)
        it = it->window == window ? g_queue.erase(it) : it + 1;
}

bool queue_take(LOCKHWND window, QueuedMessage* out) {
    std::lock_guard<std::mutex> g(g_mutex);
    // Hands out the oldest queued message for this window first. With out null, the message is
    // taken and discarded.
    for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
        if (it->window != window) continue;
        if (out) *out = *it;
        g_queue.erase(it);
        return true;
    }
    return false;
}

bool port_is_window(LOCKHWND window) {
    std::unique_lock<std::mutex> g(g_mutex);
    if (g_have_port) {
        // The port is copied and the mutex released before the callback runs, so a callback that
        // calls back into these functions does not block on the non-recursive mutex.
        WindowPort p = g_port;
        g.unlock();
        return p.is_window(window);
    }
    return g_windows.count(window) != 0;
}

void port_post(LOCKHWND window, uint16_t msg, uint16_t wparam, int32_t lparam) {
    std::unique_lock<std::mutex> g(g_mutex);
    if (g_have_port) {
        WindowPort p = g_port;
        g.unlock();
        p.post_message(window, msg, wparam, lparam);
        return;
    }
    // A post to a window the queue does not know is dropped without notice.
    if (g_windows.count(window)) g_queue.push_back({window, msg, wparam, lparam});
}

}  // namespace qxlock
