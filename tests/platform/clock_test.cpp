/*
 * Checks the platform clock. A virtual mode set by clock_set_virtual holds a 32-bit tick count and
 * a wall time that move only through clock_advance, reads consistently from other threads, and can
 * be started by the QX_CLOCK environment variable. Setting the machine date or time is refused,
 * and DOS date and time words convert to and from Unix seconds. The fixture forces TZ to UTC so
 * local fields match the UTC moment, and TearDown returns to real time so no test leaves the clock
 * virtual.
 */
#include "qxplat/clock.h"

#include <atomic>
#include <cstdlib>
#include <thread>
#include <string>

#include "qxplat/exec.h"
#include "qxplat/kernel.h"
#include "testsupport.h"

using namespace qxplat;

namespace {

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override { clock_set_real(); }
};

// 1994-07-15 13:45:30.250 UTC
constexpr int64_t kMoment = 774279930250LL;

TEST_F(ClockTest, VirtualTimeMovesOnlyWhenTheTestMovesIt) {
    // The first argument is the starting tick count, the second the wall time in milliseconds
    // since the Unix epoch.
    clock_set_virtual(1000, kMoment);
    EXPECT_TRUE(clock_is_virtual());
    EXPECT_EQ(GetTickCount(), 1000u);
    EXPECT_EQ(GetTickCount(), 1000u);
    DosDateTime t{};
    dos_get_date_time(&t);
    EXPECT_EQ(t.year, 1994);
    EXPECT_EQ(t.month, 7);
    EXPECT_EQ(t.day, 15);
    EXPECT_EQ(t.day_of_week, 5);
    EXPECT_EQ(t.hour, 13);
    EXPECT_EQ(t.minute, 45);
    EXPECT_EQ(t.second, 30);
    // Hundredths come from the 250 ms part of kMoment: 250 / 10 = 25.
    EXPECT_EQ(t.hundredths, 25);
    // Ten hours and 250 ms turn 13:45:30.250 into 23:45:30.500, so hundredths read 50 and the day
    // stays the 15th.
    clock_advance(10 * 60 * 60 * 1000 + 250);
    EXPECT_EQ(GetTickCount(), 1000u + 36000250u);
    dos_get_date_time(&t);
    EXPECT_EQ(t.day, 15);
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.hundredths, 50);
    // One more hour crosses midnight to 00:45 on the 16th.
    clock_advance(60 * 60 * 1000);
    dos_get_date_time(&t);
    EXPECT_EQ(t.day, 16);
    EXPECT_EQ(t.hour, 0);
    // The tick count wraps at 32 bits as a 32-bit count does.
    clock_set_virtual(0xFFFFFFF0u, kMoment);
    // 0xFFFFFFF0 plus 0x20 leaves 0x10 once the carry past 32 bits is dropped.
    clock_advance(0x20);
    EXPECT_EQ(GetTickCount(), 0x10u);
    clock_set_real();
    EXPECT_FALSE(clock_is_virtual());
}

// Readers on other threads see the virtual tick count only move forward,
// by the steps the test makes, while the test moves it.
TEST_F(ClockTest, VirtualTickCountReadFromOtherThreads) {
    clock_set_virtual(500, kMoment);
    std::atomic<bool> done{false};
    std::atomic<int> faults{0};
    auto reader = [&] {
        uint32_t last = GetTickCount();
        while (!done.load()) {
            const uint32_t now = GetTickCount();
            // A fault is any reading that went backward, passed the final count of 60500, or is
            // not 500 plus a multiple of the step 3.
            if (now < last || now > 500u + 3u * 20000u || (now - 500u) % 3u != 0) faults.fetch_add(1);
            last = now;
        }
    };
    std::thread a(reader), b(reader);
    for (int i = 0; i < 20000; ++i) clock_advance(3);
    done.store(true);
    a.join();
    b.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(GetTickCount(), 500u + 3u * 20000u);
}

TEST_F(ClockTest, SettingTheMachineClockIsRefused) {
    EXPECT_FALSE(dos_set_date(2001, 1, 1));
    EXPECT_FALSE(dos_set_time(12, 0, 0, 0));
}

TEST_F(ClockTest, DosDateAndTimeWords) {
    uint16_t time = 0, date = 0;
    dos_time_from_unix(kMoment / 1000, &time, &date);
    EXPECT_EQ(date, dos_pack_date(1994, 7, 15));
    EXPECT_EQ(time, dos_pack_time(13, 45, 30));
    EXPECT_EQ(dos_time_to_unix(time, date), kMoment / 1000);
    // Zero seconds clamp to the first DOS date, with a zero time word.
    dos_time_from_unix(0, &time, &date);  // before 1980
    EXPECT_EQ(date, dos_pack_date(1980, 1, 1));
    EXPECT_EQ(time, 0);
}

// QX_CLOCK starts a process in virtual time: checked in a fresh process.
TEST_F(ClockTest, EnvironmentStartsVirtualTime) {
    // In the child the variable is set, so this branch checks the starting date and a tick count
    // of zero; in the parent it is unset, and the test reruns this one case in a new process.
    if (std::getenv("QX_CLOCK")) {
        EXPECT_TRUE(clock_is_virtual());
        DosDateTime t{};
        dos_get_date_time(&t);
        EXPECT_EQ(t.year, 2001);
        EXPECT_EQ(t.month, 2);
        EXPECT_EQ(t.day, 3);
        EXPECT_EQ(t.hour, 4);
        EXPECT_EQ(GetTickCount(), 0u);
        return;
    }
    // Output is discarded; only the exit status, zero when the child's checks pass, is compared.
    std::string cmd = "QX_CLOCK='2001-02-03 04:05:06' TZ=UTC '" + program_dir() +
                      "/test_platform' --gtest_filter=ClockTest.EnvironmentStartsVirtualTime >/dev/null 2>&1";
    EXPECT_EQ(qxtest::run_command(cmd), 0);
}

TEST(Kernel, WinFlagsSayEnhancedMode) {
    EXPECT_TRUE(GetWinFlags() & WF_ENHANCED);
}

}  // namespace
