// Day numbers agree with the file engine's; result columns take the shapes
// the main program lists and stores.
#include "convert.h"

#include <gtest/gtest.h>

#include "core.h"
#include "qx/fe_sql.h"

namespace {

// The dates span year 1 to 9999, century years with and without a leap day, and two days of
// September 1752. For each date, both directions must match the engine's own conversion.
TEST(Convert, DayNumbersAreTheEnginesBothWays) {
    const uint16_t dates[][3] = {{1, 1, 1},     {1600, 2, 29},  {1752, 9, 2},  {1752, 9, 14},
                                 {1900, 2, 28}, {1900, 3, 1},   {1970, 1, 1},  {1999, 12, 31},
                                 {2000, 2, 29}, {2024, 12, 31}, {9999, 12, 31}};
    for (const auto& d : dates) {
        int32_t engine = FILEDATETODAYS(nullptr, d);
        EXPECT_EQ(qx::sqllink::day_number(d[0], d[1], d[2]), engine) << d[0] << "-" << d[1] << "-" << d[2];
        uint16_t parts[3] = {};
        // The engine's day number is fed back to both converters, and calendar_date must give the
        // same year, month and day as FILEDAYSTODATE.
        FILEDAYSTODATE(&engine, parts);
        int y = 0, m = 0, day = 0;
        qx::sqllink::calendar_date(engine, y, m, day);
        EXPECT_EQ(y, parts[0]);
        EXPECT_EQ(m, parts[1]);
        EXPECT_EQ(day, parts[2]);
    }
}

// Times count milliseconds from midnight; a driver's time whose parts are out
// of range (a text that is no time) is held within the day.
TEST(Convert, TimesStayWithinTheDay) {
    EXPECT_EQ(qx::sqllink::time_ms(0, 0, 0, 0), 0);
    // 13:14:15.016 gives ((13*60+14)*60+15)*1000+16 = 47655016.
    EXPECT_EQ(qx::sqllink::time_ms(13, 14, 15, 16), ((13 * 60 + 14) * 60 + 15) * 1000 + 16);
    // 86399999 is the day's last millisecond, the most time_ms returns.
    EXPECT_EQ(qx::sqllink::time_ms(23, 59, 59, 999), 86399999);
    // Every part at its largest still ends at the day's last millisecond.
    EXPECT_EQ(qx::sqllink::time_ms(65535, 65535, 65535, 2147483), 86399999);
    // Each part is held in range on its own: hour 25 becomes 23, minute 61 becomes 59, -5 ms
    // becomes 0. That gives (23*60+59)*60000 = 86340000.
    EXPECT_EQ(qx::sqllink::time_ms(25, 61, 0, -5), (23 * 60 + 59) * 60000);
}

// Dates and times are read from the driver's text: ODBC's character forms,
// a timestamp's parts joined by a blank or a T; anything else is no value.
TEST(Convert, DatesAndTimesReadFromText) {
    // Refused cases give only text and false; every other field keeps its default.
    struct Case {
        const char* text;
        bool ok, date = false, time = false;
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    } cases[] = {
        {"2024-02-29", true, true, false, 2024, 2, 29, 0, 0, 0, 0},
        {"2024/2/9", true, true, false, 2024, 2, 9, 0, 0, 0, 0},
        {"13:14:15", true, false, true, 0, 0, 0, 13, 14, 15, 0},
        {"07:08", true, false, true, 0, 0, 0, 7, 8, 0, 0},
        {"2024-01-02 03:04:05.678", true, true, true, 2024, 1, 2, 3, 4, 5, 678},
        {"1999-12-31T23:59:60", true, true, true, 1999, 12, 31, 23, 59, 59, 0},
        {" 2024-01-02 ", true, true, false, 2024, 1, 2, 0, 0, 0, 0},
        {"", false}, {"hello", false}, {"2024-13-01", false}, {"2024-01-02 25:00:00", false},
        {"32767:99", false}, {"01 2024-01-01 99999:0", false}, {"2024-01-0", false},
        {"12:3x", false}, {"2024-01-02 10", false},
    };
    for (const Case& c : cases) {
        qx::sqllink::IsoParts p;
        const bool ok = qx::sqllink::parse_iso(c.text, &p);
        ASSERT_EQ(ok, c.ok) << c.text;
        if (!ok) continue;
        EXPECT_EQ(p.has_date, c.date) << c.text;
        EXPECT_EQ(p.has_time, c.time) << c.text;
        // The date is compared as one number, e.g. 2024-02-29 as 20240229. Times go through
        // time_ms, so "23:59:60" matches second 59.
        EXPECT_EQ(p.year * 10000 + p.month * 100 + p.day, c.y * 10000 + c.mo * 100 + c.d) << c.text;
        EXPECT_EQ(qx::sqllink::time_ms(p.hour, p.minute, p.second, p.fraction_ms),
                  qx::sqllink::time_ms(c.h, c.mi, c.s, c.ms))
            << c.text;
    }
}

TEST(Convert, TextCrossesAsUtf8OfTheConnectionsSet) {
    EXPECT_EQ(qx::sqllink::to_utf8("\x8E", QXSQL_OEM), "\xC3\x84");
    EXPECT_EQ(qx::sqllink::to_utf8("\xC4", QXSQL_ANSI), "\xC3\x84");
    EXPECT_EQ(qx::sqllink::from_utf8("\xC3\x84", QXSQL_OEM), "\x8E");
    EXPECT_EQ(qx::sqllink::from_utf8("\xC3\x84", QXSQL_ANSI), "\xC4");
    // A set of 0 converts as the OEM set does.
    EXPECT_EQ(qx::sqllink::to_utf8("\x8E", 0), "\xC3\x84");  // not stated: OEM
    // Every byte of either set comes back as it went.
    for (int cs : {QXSQL_ANSI, QXSQL_OEM})
        for (int b = 1; b < 256; ++b) {
            std::string one(1, char(b));
            // One byte, converted to UTF-8 and back under the same set, must come back unchanged.
            EXPECT_EQ(qx::sqllink::from_utf8(qx::sqllink::to_utf8(one, cs), cs), one) << cs << " " << b;
        }
}

// Text width is the larger of length and heading, so "a_long_heading" gets 14 for a length of 3.
// VARCHAR of 255, a size of 0 and long text take the long length and width. Integers get one more
// place than their digits, e.g. SMALLINT 5 gives 6. NUMERIC(8,2) has 6 integer digits and 2
// decimals in a length of 10. DECIMAL without a size and DOUBLE fall back to 10 and 2 in 14. A
// timestamp becomes a TIME of 19.
TEST(Convert, ColumnsTakeTheirShapes) {
    struct Case {
        const char* name;
        SQLSMALLINT sql_type;
        SQLULEN size;
        SQLSMALLINT scale;
        uint8_t type;
        uint16_t length;
        uint8_t width, int_digits, decimals;
    } cases[] = {
        {"code", SQL_VARCHAR, 8, 0, QXSQL_TEXT, 8, 8, 0, 0},
        {"a_long_heading", SQL_CHAR, 3, 0, QXSQL_TEXT, 3, 14, 0, 0},
        {"v", SQL_VARCHAR, 255, 0, QXSQL_TEXT, QXSQL_LONG_LENGTH, QXSQL_LONG_WIDTH, 0, 0},
        {"v", SQL_WVARCHAR, 0, 0, QXSQL_TEXT, QXSQL_LONG_LENGTH, QXSQL_LONG_WIDTH, 0, 0},
        {"memo", SQL_LONGVARCHAR, 8190, 0, QXSQL_TEXT, QXSQL_LONG_LENGTH, QXSQL_LONG_WIDTH, 0, 0},
        {"s", SQL_SMALLINT, 5, 0, QXSQL_INTEGER, 6, 6, 5, 0},
        {"i", SQL_INTEGER, 10, 0, QXSQL_LONG, 11, 11, 10, 0},
        {"b", SQL_BIGINT, 19, 0, QXSQL_NUMBER, 20, 20, 19, 0},
        {"p", SQL_NUMERIC, 8, 2, QXSQL_NUMBER, 10, 10, 6, 2},
        {"p", SQL_DECIMAL, 0, 0, QXSQL_NUMBER, 14, 14, 10, 2},
        {"f", SQL_DOUBLE, 15, 0, QXSQL_NUMBER, 14, 14, 10, 2},
        {"d", SQL_TYPE_DATE, 10, 0, QXSQL_DATE, 10, 10, 0, 0},
        {"t", SQL_TYPE_TIME, 8, 0, QXSQL_TIME, 8, 8, 0, 0},
        {"ts", SQL_TYPE_TIMESTAMP, 26, 6, QXSQL_TIME, 19, 19, 0, 0},
        {"blob", SQL_LONGVARBINARY, 100, 0, QXSQL_SKIP, 4, 4, 0, 0},
    };
    for (const Case& c : cases) {
        qx::sqllink::ColumnDesc d = qx::sqllink::shape_column(c.name, c.sql_type, c.size, c.scale);
        EXPECT_EQ(d.type, c.type) << c.name << " " << c.sql_type;
        EXPECT_EQ(d.length, c.length) << c.name << " " << c.sql_type;
        EXPECT_EQ(d.width, c.width) << c.name << " " << c.sql_type;
        EXPECT_EQ(d.int_digits, c.int_digits) << c.name << " " << c.sql_type;
        EXPECT_EQ(d.decimals, c.decimals) << c.name << " " << c.sql_type;
    }
    // A 40-character name is cut to 31 characters.
    EXPECT_EQ(qx::sqllink::shape_column(std::string(40, 'n'), SQL_INTEGER, 10, 0).name.size(), 31u);
}

}  // namespace
