// A copy of the test program run as a forked process, talking with the test
// through two pipes, for tests of what several running copies share.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>

namespace qxtest {

// One end of the two pipes.
class Channel {
public:
    Channel(int rd, int wr) : rd_(rd), wr_(wr) {}
    void send(uint32_t v) {
        if (::write(wr_, &v, sizeof v) != static_cast<ssize_t>(sizeof v)) ::_exit(90);
    }
    // 0xFFFFFFFF when the other end is gone.
    uint32_t recv() {
        uint32_t v = 0;
        size_t got = 0;
        while (got < sizeof v) {
            ssize_t n = ::read(rd_, reinterpret_cast<char*>(&v) + got, sizeof v - got);
            if (n <= 0) return 0xFFFFFFFFu;
            got += static_cast<size_t>(n);
        }
        return v;
    }

private:
    int rd_;
    int wr_;
};

// A running copy: the body runs in the forked process and ends it.
class Copy {
public:
    explicit Copy(const std::function<void(Channel&)>& body) {
        int down[2], up[2];
        if (::pipe(down) != 0 || ::pipe(up) != 0) std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(down[1]);
            ::close(up[0]);
            Channel ch(down[0], up[1]);
            body(ch);
            ::_exit(0);
        }
        ::close(down[0]);
        ::close(up[1]);
        rd_ = up[0];
        wr_ = down[1];
    }
    ~Copy() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        ::close(rd_);
        ::close(wr_);
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    Channel channel() { return Channel(rd_, wr_); }
    void send(uint32_t v) { channel().send(v); }
    uint32_t recv() { return channel().recv(); }
    // Waits for the copy to end; its exit status, or 128 + signal.
    int wait() {
        if (pid_ <= 0) return status_;
        int st = 0;
        while (::waitpid(pid_, &st, 0) < 0) {
        }
        pid_ = -1;
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return status_;
    }
    void kill9() {
        ::kill(pid_, SIGKILL);
        wait();
    }

private:
    pid_t pid_ = -1;
    int rd_ = -1;
    int wr_ = -1;
    int status_ = -1;
};

}  // namespace qxtest
