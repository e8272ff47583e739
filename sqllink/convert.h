// Conversions at the link's edge: a connection's 8-bit set to and from the
// UTF-8 that crosses the driver, and the system's day numbers and times to
// and from calendar dates.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace qx::sqllink {

// Character set 1 is ANSI (Windows-1252); every other value is the OEM page.
std::string to_utf8(std::string_view bytes, int charset);
std::string from_utf8(std::string_view utf8, int charset);

// Day numbers as the file engine counts them (the calendar switch of 1752
// included): day_number(1, 1, 1) is 1.
int32_t day_number(int year, int month, int day);
void calendar_date(int32_t days, int& year, int& month, int& day);

// A date, a time or both as a driver gives them in text (ODBC's character
// forms: yyyy-mm-dd, hh:mm:ss with a fraction, the two joined by a blank or
// a T). false when the text holds neither.
struct IsoParts {
    bool has_date = false, has_time = false;
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0, fraction_ms = 0;
};
bool parse_iso(std::string_view text, IsoParts* out);

// Milliseconds since midnight. A part out of its range (a driver's reading of
// a text that is no time) is held to it, as day_number holds the month.
inline int32_t time_ms(int hour, int minute, int second, int fraction_ms) {
    auto held = [](int v, int high) { return v < 0 ? 0 : v > high ? high : v; };
    return ((held(hour, 23) * 60 + held(minute, 59)) * 60 + held(second, 59)) * 1000 + held(fraction_ms, 999);
}

}  // namespace qx::sqllink
