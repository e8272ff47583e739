// The lock manager's calls with other copies logged on: a record locked
// and unlocked, and the change counter read, per call in nanoseconds, with
// dead copies looked for only when a call meets a conflict (the default)
// and at every call (QX_LOCK_SWEEP_EACH_CALL=1). Seven other copies (forked
// processes) are logged on and keep the file open. QX_BENCH_LOCK_CALLS sets
// the calls of each kind (200,000).
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qx/lock.h"

namespace {

constexpr const char* kPath = "C:\\BENCH\\ORDERS.QXF";
constexpr int kOthers = 7;

uint32_t open_file(const char* name, LOCKHWND window) {
    uint32_t u = 0, c = 0, f = 0;
    if (LOCKLOGON(0, 0, 0, 0, 0, name, &u) || LOCKOPENCLIENT(u, window, &c) || LOCKOPENFILE(c, kPath, 3, &f)) {
        std::fprintf(stderr, "%s: the lock manager refused\n", name);
        std::exit(1);
    }
    return f;
}

// Measured in a process of its own, so the switch is read afresh; the
// figures come back through the pipe.
void measure(bool each_call, long calls, double out[2]) {
    int p[2];
    if (pipe(p) != 0) std::exit(1);
    pid_t pid = fork();
    if (pid == 0) {
        close(p[0]);
        if (each_call) setenv("QX_LOCK_SWEEP_EACH_CALL", "1", 1);
        const uint32_t f = open_file("BENCH", qxlock::queue_create_window());
        using Clock = std::chrono::steady_clock;
        double r[2];
        auto t = Clock::now();
        for (long i = 0; i < calls; i++) {
            uint32_t id = 0;
            LOCKLOCKRECORD(f, int32_t(i & 1023), nullptr, &id);
            LOCKUNLOCKRECORD(id, 0);
        }
        r[0] = std::chrono::duration<double, std::nano>(Clock::now() - t).count() / double(calls * 2);
        t = Clock::now();
        uint32_t counter = 0;
        for (long i = 0; i < calls; i++) LOCKCHANGECOUNT(f, 0, &counter);
        r[1] = std::chrono::duration<double, std::nano>(Clock::now() - t).count() / double(calls);
        if (write(p[1], r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
        _exit(0);
    }
    close(p[1]);
    if (read(p[0], out, 2 * sizeof(double)) != static_cast<ssize_t>(2 * sizeof(double))) std::exit(1);
    close(p[0]);
    int st = 0;
    waitpid(pid, &st, 0);
}

}  // namespace

int main() {
    const char* n = std::getenv("QX_BENCH_LOCK_CALLS");
    const long calls = n && std::atol(n) > 0 ? std::atol(n) : 200000;
    const std::string segment = "qxbench-lock-" + std::to_string(getpid());
    setenv("QX_LOCK_SEGMENT", segment.c_str(), 1);
    // The other copies: logged on with the file open until told to go.
    int hold[2];
    if (pipe(hold) != 0) return 1;
    std::vector<pid_t> others;
    for (int i = 0; i < kOthers; i++) {
        int ready[2];
        if (pipe(ready) != 0) return 1;
        pid_t pid = fork();
        if (pid == 0) {
            close(hold[1]);
            close(ready[0]);
            open_file(("OTHER" + std::to_string(i)).c_str(), qxlock::queue_create_window());
            char c = 0;
            if (write(ready[1], &c, 1) != 1) _exit(1);
            while (read(hold[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        close(ready[1]);
        char c;
        if (read(ready[0], &c, 1) != 1) return 1;
        close(ready[0]);
        others.push_back(pid);
    }
    double dflt[2], each[2];
    // Alternating rounds; the best of each kept.
    double best_dflt[2] = {1e18, 1e18}, best_each[2] = {1e18, 1e18};
    for (int round = 0; round < 3; round++) {
        measure(false, calls, dflt);
        measure(true, calls, each);
        for (int k = 0; k < 2; k++) {
            if (dflt[k] < best_dflt[k]) best_dflt[k] = dflt[k];
            if (each[k] < best_each[k]) best_each[k] = each[k];
        }
    }
    close(hold[1]);
    for (pid_t pid : others) waitpid(pid, nullptr, 0);
    qxlock::remove_segment(segment);
    std::printf("lock manager calls with %d other copies logged on (ns per call, best of 3)\n", kOthers);
    std::printf("%-34s %14s %16s\n", "call", "sweep on wait", "sweep each call");
    std::printf("%-34s %14.0f %16.0f\n", "record lock / unlock", best_dflt[0], best_each[0]);
    std::printf("%-34s %14.0f %16.0f\n", "change counter", best_dflt[1], best_each[1]);
    return 0;
}
