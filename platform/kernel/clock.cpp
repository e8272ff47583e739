/*
 * Supplies millisecond tick counts, Unix time and DOS-packed dates, from either the real system
 * clocks or a virtual clock. The virtual clock is started by QX_CLOCK or clock_set_virtual and
 * moves only through clock_advance. ClockState under g_mutex is the authority, and publish_locked
 * copies it into atomics so GetTickCount can read without locking. Every entry point reads the
 * environment once first, so a later first read cannot overwrite an explicitly set clock.
 */
#include "qxplat/clock.h"

#include <time.h>

#include <cstdio>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace qxplat {

namespace {

struct ClockState {
    bool is_virtual = false;
    uint64_t tick_ms = 0;
    int64_t unix_ms = 0;
};

std::mutex g_mutex;
ClockState g_clock;
std::once_flag g_env_once;
// Mirrors of the environment being read, of g_clock.is_virtual and of the
// virtual tick count, so that reading the tick count takes no lock. Writers
// hold g_mutex and store the tick before the flag.
std::atomic<bool> g_env_read{false};
std::atomic<bool> g_is_virtual{false};
std::atomic<uint32_t> g_virtual_tick{0};

void publish_locked() {
    // The 64-bit tick wraps to 32 bits here; for example, 2^32 + 5 is published as 5.
    g_virtual_tick.store(static_cast<uint32_t>(g_clock.tick_ms), std::memory_order_release);
    g_is_virtual.store(g_clock.is_virtual, std::memory_order_release);
}

// QX_CLOCK="YYYY-MM-DD HH:MM:SS" starts the process in virtual time.
void read_environment() {
    const char* e = std::getenv("QX_CLOCK");
    if (!e || !*e) return;
    struct tm tm {};
    int y, mo, d, h = 0, mi = 0, s = 0;
    // The date is required, and missing time fields stay 0 (midnight). mktime reads the fields as
    // local time and decides daylight saving itself.
    if (std::sscanf(e, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) < 3) return;
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    time_t t = mktime(&tm);
    if (t == static_cast<time_t>(-1)) return;
    g_clock.is_virtual = true;
    g_clock.tick_ms = 0;
    g_clock.unix_ms = static_cast<int64_t>(t) * 1000;
}

void read_environment_once() {
    if (g_env_read.load(std::memory_order_acquire)) return;
    // g_mutex is taken inside the once, so setters serialize with this first read.
    std::call_once(g_env_once, [] {
        std::lock_guard<std::mutex> lk(g_mutex);
        read_environment();
        publish_locked();
        g_env_read.store(true, std::memory_order_release);
    });
}

ClockState snapshot() {
    read_environment_once();
    std::lock_guard<std::mutex> lk(g_mutex);
    return g_clock;
}

int64_t real_unix_ms() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

uint32_t GetTickCount() {
    // Takes no lock: virtual time reads its mirror.
    read_environment_once();
    // The acquire load pairs with publish_locked's release stores, so a true flag guarantees the
    // tick stored before it is visible.
    if (g_is_virtual.load(std::memory_order_acquire)) {
        return g_virtual_tick.load(std::memory_order_acquire);
    }
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
    // Truncated to 32 bits, so real ticks wrap about every 49.7 days (2^32 ms).
    return static_cast<uint32_t>(ms);
}

int64_t clock_unix_ms() {
    ClockState c = snapshot();
    // Virtual Unix time stands still between clock_advance calls.
    return c.is_virtual ? c.unix_ms : real_unix_ms();
}

void dos_get_date_time(DosDateTime* now) {
    if (!now) return;
    int64_t ms = clock_unix_ms();
    time_t t = static_cast<time_t>(ms / 1000);
    struct tm tm {};
    localtime_r(&t, &tm);
    now->year = static_cast<uint16_t>(tm.tm_year + 1900);
    now->month = static_cast<uint8_t>(tm.tm_mon + 1);
    now->day = static_cast<uint8_t>(tm.tm_mday);
    now->day_of_week = static_cast<uint8_t>(tm.tm_wday);
    now->hour = static_cast<uint8_t>(tm.tm_hour);
    now->minute = static_cast<uint8_t>(tm.tm_min);
    now->second = static_cast<uint8_t>(tm.tm_sec);
    // Sub-second part from the milliseconds; for example, 1234 ms gives 234 / 10 = 23.
    now->hundredths = static_cast<uint8_t>((ms % 1000) / 10);
}

bool dos_set_date(uint16_t, uint8_t, uint8_t) {
    return false;
}
bool dos_set_time(uint8_t, uint8_t, uint8_t, uint8_t) {
    return false;
}

void dos_time_from_unix(int64_t unix_seconds, uint16_t* time, uint16_t* date) {
    time_t t = static_cast<time_t>(unix_seconds);
    struct tm tm {};
    localtime_r(&t, &tm);
    unsigned year = static_cast<unsigned>(tm.tm_year + 1900);
    uint16_t d, tw;
    // Years before 1980 become midnight of the first packable day. Years after 2107 clamp only the
    // year and keep month and day.
    if (year < 1980) {
        d = dos_pack_date(1980, 1, 1);
        tw = 0;
    } else {
        if (year > 2107) year = 2107;
        d = dos_pack_date(year, static_cast<unsigned>(tm.tm_mon + 1), static_cast<unsigned>(tm.tm_mday));
        tw = dos_pack_time(static_cast<unsigned>(tm.tm_hour), static_cast<unsigned>(tm.tm_min),
                           static_cast<unsigned>(tm.tm_sec));
    }
    if (time) *time = tw;
    if (date) *date = d;
}

int64_t dos_time_to_unix(uint16_t time, uint16_t date) {
    struct tm tm {};
    // The packed date holds the year since 1980 in bits 9-15, the month in bits 5-8 and the day in
    // bits 0-4. For example, 0x0021 unpacks to day 1 of month 1, 1980. Seconds are stored halved,
    // so odd seconds are lost.
    tm.tm_year = (date >> 9) + 80;
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_mday = date & 0x1F;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    tm.tm_isdst = -1;
    // mktime normalizes out-of-range fields (month 0 becomes the previous December) and returns -1
    // when it fails.
    return static_cast<int64_t>(mktime(&tm));
}

void clock_set_virtual(uint32_t tick_ms, int64_t unix_ms) {
    snapshot();
    std::lock_guard<std::mutex> lk(g_mutex);
    g_clock.is_virtual = true;
    g_clock.tick_ms = tick_ms;
    g_clock.unix_ms = unix_ms;
    publish_locked();
}

void clock_advance(uint32_t ms) {
    snapshot();
    std::lock_guard<std::mutex> lk(g_mutex);
    // Does nothing on the real clock; tick and Unix time advance together.
    if (!g_clock.is_virtual) return;
    g_clock.tick_ms += ms;
    g_clock.unix_ms += ms;
    publish_locked();
}

void clock_set_real() {
    snapshot();
    std::lock_guard<std::mutex> lk(g_mutex);
    // Leaves the virtual values stored, but clock_advance ignores them until clock_set_virtual
    // replaces them.
    g_clock.is_virtual = false;
    publish_locked();
}

bool clock_is_virtual() {
    read_environment_once();
    return g_is_virtual.load(std::memory_order_acquire);
}

}  // namespace qxplat
