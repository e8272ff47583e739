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

#include "forked_copy.h"
#include "qx/lock.h"
#include "testsupport.h"

namespace locktest {

using qxtest::Channel;
using qxtest::Copy;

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
