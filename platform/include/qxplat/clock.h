// The clock: tick count, DOS date and time, and virtual time for tests.
//
// Setting QX_CLOCK="YYYY-MM-DD HH:MM:SS" in the environment starts a process
// in virtual time at that local date and time.
#pragma once
#include <cstdint>

#define QXPLAT_API __attribute__((visibility("default")))

namespace qxplat {

// Milliseconds since the host started (wraps after 49.7 days).
QXPLAT_API uint32_t GetTickCount();

// 2Ah / 2Ch: local date and time.
struct DosDateTime {
    uint16_t year;        // 1980..2107
    uint8_t month;        // 1..12
    uint8_t day;          // 1..31
    uint8_t day_of_week;  // 0 = Sunday
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint8_t hundredths;
};
QXPLAT_API void dos_get_date_time(DosDateTime* now);
// 2Bh / 2Dh: a program must not change the machine's clock: always refused
// (false), as DOS refuses an invalid date or time.
QXPLAT_API bool dos_set_date(uint16_t year, uint8_t month, uint8_t day);
QXPLAT_API bool dos_set_time(uint8_t hour, uint8_t minute, uint8_t second, uint8_t hundredths);

// Packed DOS file time and date words.
inline uint16_t dos_pack_date(unsigned year, unsigned month, unsigned day) {
    return static_cast<uint16_t>(((year - 1980u) << 9) | (month << 5) | day);
}
inline uint16_t dos_pack_time(unsigned hour, unsigned minute, unsigned second) {
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2u));
}
// Local time of host seconds since 1970 as DOS words (dates before 1980 give
// 1980-01-01), and back.
QXPLAT_API void dos_time_from_unix(int64_t unix_seconds, uint16_t* time, uint16_t* date);
QXPLAT_API int64_t dos_time_to_unix(uint16_t time, uint16_t date);

// Test hook. In virtual time the tick count and the date and time stand still
// until the test moves them.
// Starts virtual time at the given tick count and date and time
// (milliseconds since 1970 UTC; the host time zone applies when reading).
QXPLAT_API void clock_set_virtual(uint32_t tick_ms, int64_t unix_ms);
// Moves virtual time forward (tick count and date and time together).
QXPLAT_API void clock_advance(uint32_t ms);
// Returns to real time.
QXPLAT_API void clock_set_real();
QXPLAT_API bool clock_is_virtual();
// Milliseconds since 1970 by this clock.
QXPLAT_API int64_t clock_unix_ms();

}  // namespace qxplat
