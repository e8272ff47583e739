// Support of the lock manager tests: a segment of the test's own, and copies
// of the program run as forked processes that talk through pipes.
#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>

#include "qx/lock.h"
#include "testsupport.h"

namespace locktest {

// Two pipes between the test and one forked copy.
class Channel {
public:
    Channel(int rd, int wr) : rd_(rd), wr_(wr) {}
    void send(uint32_t v) {
        if (::write(wr_, &v, sizeof v) != static_cast<ssize_t>(sizeof v)) ::_exit(90);
    }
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
    void send_name(const char* name) {
        for (int i = 0; i < LOCKNAMELEN; i++) send(static_cast<uint8_t>(name[i]));
    }
    std::string recv_name() {
        std::string s;
        for (int i = 0; i < LOCKNAMELEN; i++) s += static_cast<char>(recv());
        return s;
    }

private:
    int rd_;
    int wr_;
};

// A running copy: the body runs in a forked process and ends it.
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
    Channel channel() { return Channel(rd_, wr_); }
    void send(uint32_t v) { channel().send(v); }
    uint32_t recv() { return channel().recv(); }
    std::string recv_name() { return channel().recv_name(); }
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

// Every test has a segment of its own, removed afterwards.
class LockTest : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::random_device rd;
        seg_ = "/qxlock-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
        ::setenv("QX_LOCK_SEGMENT", seg_.c_str(), 1);
        win_ = qxlock::queue_create_window();
    }
    void TearDown() override {
        qxlock::queue_destroy_window(win_);
        qxlock::remove_segment(seg_);
        ::unsetenv("QX_LOCK_SEGMENT");
        TempDirTest::TearDown();
    }
    uint32_t logon(const char* name) {
        uint32_t u = 0xFFFFFFFFu;
        EXPECT_EQ(LOCKLOGON(0, 0, 0, 0, 0, name, &u), 0);
        return u;
    }
    uint32_t client(uint32_t user, bool notify = false) {
        uint32_t c = 0xFFFFFFFFu;
        EXPECT_EQ(LOCKOPENCLIENT(user, win_, &c), 0);
        if (notify) {
            EXPECT_EQ(LOCKENABLENOTIFY(c), 0);
        }
        return c;
    }
    static std::string padded(const std::string& s) { return s + std::string(LOCKNAMELEN - s.size(), ' '); }
    static std::string name_of(const char* buf) { return std::string(buf, LOCKNAMELEN); }
    void expect_consistent() {
        std::string fault;
        EXPECT_TRUE(qxlock::check_tables(&fault)) << fault;
    }

    std::string seg_;
    LOCKHWND win_ = 0;
};

}  // namespace locktest
