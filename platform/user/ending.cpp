// Ending on TERM, INT and HUP: the handler only notes the signal and writes
// a byte into a pipe that every wait of the queue watches; the queue then
// posts the quit message at the next look (see peek).
#include "qxplat/ending.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "user_impl.h"

namespace qxplat::usr {

namespace {
std::atomic<bool> g_requested{false};
int g_pipe[2] = {-1, -1};
bool g_acted = false;

void on_signal(int sig) {
    if (g_requested.exchange(true)) {
        // The second one: no more waiting.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    const int saved = errno;
    if (g_pipe[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] ssize_t n = ::write(g_pipe[1], &b, 1);
    }
    errno = saved;
}
}  // namespace

int end_fd() {
    return g_pipe[0];
}

bool take_end_request() {
    if (g_acted || !g_requested.load()) return false;
    g_acted = true;
    // Emptied: from now on waits are no longer woken by it.
    char buf[16];
    if (g_pipe[0] >= 0)
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
    return true;
}

bool end_taken() {
    return g_acted;
}

}  // namespace qxplat::usr

namespace qxplat {

void end_on_signals() {
    using namespace usr;
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) g_pipe[0] = g_pipe[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

bool end_requested() {
    return usr::g_requested.load();
}

bool wait_readable(int fd) {
    if (fd < 0) return !end_requested();
    for (;;) {
        if (end_requested()) return false;
        pollfd p[2] = {{fd, POLLIN, 0}, {usr::g_pipe[0], POLLIN, 0}};
        const int n = ::poll(p, usr::g_pipe[0] >= 0 ? 2 : 1, -1);
        if (n < 0 && errno == EINTR) continue;
        if (end_requested()) return false;
        return n > 0;
    }
}

bool readable_now(int fd) {
    if (fd < 0) return true;
    pollfd p{fd, POLLIN, 0};
    int n;
    do n = ::poll(&p, 1, 0);
    while (n < 0 && errno == EINTR);
    return n > 0 && p.revents;
}

}  // namespace qxplat
