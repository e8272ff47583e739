// Number and date formats, the day-number calendar and times.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "qx/fileengine.h"
#include "qxplat/clock.h"
#include "testsupport.h"

namespace {

// Starts from a zeroed format and reports any non-zero parse result together with the picture
// text.
NUMFORMAT nform(const char* picture) {
    NUMFORMAT f{};
    EXPECT_EQ(FILEPARSENFORM(picture, &f), 0) << picture;
    return f;
}

// Parses the picture and then formats v into a 128-byte buffer, passing seps through unchanged; it
// is null unless the test gives one.
std::string fmt_number(double v, const char* picture, const NUMSEPS* seps = nullptr) {
    NUMFORMAT f = nform(picture);
    char out[128];
    EXPECT_EQ(FILEFORMATNUMBER(v, &f, seps, out), 0);
    return out;
}

// Date counterpart of nform: it starts zeroed and reports a failing picture.
DATEFORMAT dform(const char* picture) {
    DATEFORMAT f{};
    EXPECT_EQ(FILEPARSEDFORM(picture, &f), 0) << picture;
    return f;
}

// The return code is ignored; callers compare only the day number written to n.
int32_t days(int y, int m, int d) {
    uint16_t parts[3] = {uint16_t(y), uint16_t(m), uint16_t(d)};
    int32_t n = 0;
    FILEDATETODAYS(&n, parts);
    return n;
}

// Formats with null for both optional arguments and ignores the return code, so a failing value
// shows up only through the text.
std::string fmt_date(int32_t v, const DATEFORMAT& f) {
    char out[64];
    FILEFORMATDATE(v, &f, nullptr, nullptr, out);
    return out;
}

}  // namespace

TEST(NumberPicture, ParsesTheParts) {
    // Four integer digits and two decimals; the comma sets NF_THOUSANDS, and 9s give space fill on
    // both sides.
    NUMFORMAT f = nform("9,999.99");
    EXPECT_EQ(f.int_digits, 4);
    EXPECT_EQ(f.dec_digits, 2);
    EXPECT_EQ(f.flags, NF_THOUSANDS);
    EXPECT_EQ(f.int_fill, ' ');
    EXPECT_EQ(f.dec_fill, ' ');

    // Each mark sets its own flag; '-' makes the sign ' ', 0s set an integer fill of '0', and x
    // decimals leave the decimal fill 0.
    f = nform("$ -000.xx%ZE(");
    EXPECT_EQ(f.flags, NF_CURRENCY_BEFORE | NF_CURRENCY_APART | NF_PERCENT | NF_BLANK_ZERO |
                           NF_EXPONENT | NF_PARENTHESES);
    EXPECT_EQ(f.sign, ' ');
    EXPECT_EQ(f.int_fill, '0');
    EXPECT_EQ(f.dec_fill, 0);

    // A $ after the digits, preceded by a space, gives CURRENCY_AFTER together with APART.
    f = nform("99.99 $");
    EXPECT_EQ(f.flags, NF_CURRENCY_AFTER | NF_CURRENCY_APART);
    f = nform("");
    EXPECT_EQ(std::memcmp(&f, "\0\0\0\0\0\0", 6), 0);

    NUMFORMAT out{};
    // '#' is not a picture character; 14 digit positions are accepted, 15 answer 74, and a null
    // picture answers 41.
    EXPECT_EQ(FILEPARSENFORM("99#9", &out), 74);
    EXPECT_EQ(FILEPARSENFORM("999999999999999", &out), 74);  // 15 positions
    EXPECT_EQ(FILEPARSENFORM("99999999999999", &out), 0);
    EXPECT_EQ(FILEPARSENFORM(nullptr, &out), 41);
}

TEST(NumberPicture, WritesTheText) {
    struct Case {
        const char* picture;
        const char* text;
    } cases[] = {
        {"9,999.99", ",9999.99              "},
        {"z(+000.**e%", "z(+000.**e%           "},
        {"$ 99", "$ 99.                 "},
        {"99$", "99.$"},
        {"", ".                     "},
        {"x.xx", "x.xx                  "},
    };
    // Each picture is written back as text and parsed again, and the first six bytes must match,
    // so the written form describes the same format; for example "9,999.99" comes out with the
    // comma moved to the front and padding after it.
    for (const Case& c : cases) {
        NUMFORMAT f = nform(c.picture);
        char out[64];
        EXPECT_EQ(FILENFORMTEXT(&f, nullptr, out), 0);
        EXPECT_STREQ(out, c.text) << c.picture;
        NUMFORMAT back{};
        EXPECT_EQ(FILEPARSENFORM(out, &back), 0);
        EXPECT_EQ(std::memcmp(&back, &f, 6), 0) << c.picture;
    }
    // The country's separators; currency after the number.
    NUMSEPS seps{',', '.', 1, "kr"};
    NUMFORMAT f = nform("$9.99");
    char out[64];
    FILENFORMTEXT(&f, &seps, out);
    EXPECT_STREQ(out, "9,99kr");
}

TEST(NumberFormat, PictureTable) {
    struct Case {
        double value;
        const char* picture;
        const char* text;
    } cases[] = {
        {1234.567, "9,999.99", "1,234.57"},
        {12345.6, "9,999.99", "#,###.##"},
        {0.5, "x.xx", "0.5"},
        {0.5, ".00", "0.50"},
        {1.5, "99.99", " 1.5 "},
        {1, "99.99", " 1   "},
        {1.995, "9.99", "2   "},
        {1.995, "9.00", "2.00"},
        {9.96, "9.9", "#.#"},
        {0, "", ""},
        {0.05, "", "0.05"},
        {-1.5, "", "-1.5"},
        {1.5e15, "", "1.5e15"},
        {123456, "", "123456"},
        {5, "-999", "   5"},
        {5, "-000", "0005"},
        {-5, "-000", "-005"},
        {0, "z999", "   "},
        {-5, "(999", "  (5)"},
        {5, "(999", "  5 "},
        {5, "+999", "  +5"},
        {12.5, "$999.99", " $12.5 "},
        {12.5, "$000.00", "$012.50"},
        {12.5, "$ 999.99", "$ 12.5 "},
        {12.5, "99%", "13%"},
        {123, "9,999", "  123"},
        {1234567, "9,999,999", "1,234,567"},
        {1234, "9.99e", "1.23e  3"},
        {0.00123, "9.99e", "1.23e-  3"},
        {0.006, "9.99", "0.01"},
        {0.0006, "9.99", "0   "},
        {-0.001, "9.99", "0   "},
        // Whole numbers on both sides of 14 digits.
        {1000, "", "1000"},
        {-700, "9999", " -700"},
        {99999999999999, "", "99999999999999"},
        {100000000000000, "", "1e14"},
        {123456789012345, "", "1.2345678901234e14"},
        {99995, "9.99e", "1   e  5"},
    };
    // Traces from the table: 12345.6 overflows four integer digits, so every position turns into
    // '#'; 1.995 rounds to 2, where 9 decimals blank trailing zeros but 0 decimals keep "2.00";
    // 1e14 is the first whole number that the empty picture writes in exponent form.
    for (const Case& c : cases) EXPECT_EQ(fmt_number(c.value, c.picture), c.text) << c.picture << " " << c.value;
}

TEST(NumberFormat, CurrencyAfterWithTheCountrysSeparators) {
    NUMSEPS seps{',', '.', 1, "kr"};
    // The decimal and thousands marks come from seps, so 1234.5 gives "1.234,5"; the currency is
    // set apart by a space even when the picture has none.
    EXPECT_EQ(fmt_number(1234.5, "9,999.99$", &seps), "1.234,5 kr");
    EXPECT_EQ(fmt_number(1234.5, "9,999.00 $", &seps), "1.234,50 kr");
    EXPECT_EQ(fmt_number(12.5, "000.00$", &seps), "012,50 kr");
}

TEST(DatePicture, ParsesAndWritesBack) {
    struct Case {
        const char* picture;
        uint8_t bytes[6];
        const char* text;
    } cases[] = {
        {"", {' ', ' ', 0x32, 0x43, 0, 0}, "dd mmm yyyy"},
        {"dd/mm/yyyy", {'/', '/', 0xA2, 0x43, 0, 0}, "dd/mm/yyyy"},
        {"mm/dd/yy", {'/', '/', 0x29, 0x23, 0, 0}, "mm/dd/yy"},
        {"0d.0m.yy", {'.', '.', 0xAA, 0x23, 0, 0}, "0d.mm.yy"},
        {"dd/zm/yy", {'/', '/', 0x22, 0x23, 0, 0}, "dd/zm/yy"},
        {"mm/zd/yy", {'/', '/', 0x21, 0x23, 0, 0}, "mm/zd/yy"},
        {"yyyy-mm-dd", {'-', '-', 0xA2, 0x41, 0, 0}, "yyyy-mm-dd"},
        {"ddmmyy", {0, 0, 0xAA, 0x23, 0, 0}, "ddmmyy"},
        {"MMMM dd, yyyy", {' ', ',', 0x49, 0x43, 0, 0}, "mmmm dd,yyyy"},
        {"dd/yy/mm", {'/', '/', 0x23, 0x22, 0, 0}, "dd/yy/mm"},
        {"0d/yy/zm", {'/', '/', 0x2B, 0x22, 0, 0}, "0d/yy/zm"},
        {"hh:mm", {' ', ' ', '2', 'C', ':', 0x08}, "hh:mm"},
        {"hh:mm:ss.s am", {' ', ' ', '2', 'C', ':', 0x0F}, "hh:mm:ss.s am"},
        {"hh", {' ', ' ', '2', 'C', 0, 0x08}, "hh"},
    };
    // Written forms are canonical: "0d.0m.yy" comes back as "0d.mm.yy", and "MMMM dd, yyyy" is
    // lowered and loses the space after the comma.
    for (const Case& c : cases) {
        DATEFORMAT f = dform(c.picture);
        EXPECT_EQ(std::memcmp(&f, c.bytes, 6), 0) << c.picture;
        char out[64];
        EXPECT_EQ(FILEDFORMTEXT(&f, out), 0);
        EXPECT_STREQ(out, c.text) << c.picture;
        DATEFORMAT back = dform(out);
        EXPECT_EQ(std::memcmp(&back, &f, 6), 0) << c.picture;
    }
    DATEFORMAT out{};
    // Each answers 73: too few parts, a wrong part width, a doubled or trailing separator, a
    // repeated part, a misplaced modifier or trailing text.
    for (const char* bad : {"dd/mm", "d/mm/yy", "dd/mmmmm/yy", "dd/mm/yyy", "dd//mm/yy", "dd/mm/yy/",
                            "dd/mm/dd", "z/dd/mm/yy", "0yy/mm/dd", "dd/mm/yy x"}) {
        EXPECT_EQ(FILEPARSEDFORM(bad, &out), 73) << bad;
    }
}

TEST(Calendar, DayNumbers) {
    // Day 1 is 1 January of year 1; 2 and 14 September 1752 are consecutive day numbers, so the
    // days between them do not exist; 2000 is a leap year and 1900 is not.
    EXPECT_EQ(days(1, 1, 1), 1);
    EXPECT_EQ(days(1752, 9, 2), 639785);
    EXPECT_EQ(days(1752, 9, 14), 639786);
    EXPECT_EQ(days(1994, 1, 5) - days(1994, 1, 4), 1);
    EXPECT_EQ(days(2000, 3, 1) - days(2000, 2, 28), 2);
    EXPECT_EQ(days(1900, 3, 1) - days(1900, 2, 28), 1);
    // Every day from the year 1 to 2200 splits back into itself.
    int32_t prev = 0;
    // Every day number from 1 to 802999 splits into a date and back; FILEDAYSTODATE also returns
    // the day of the month, which must equal parts[2].
    for (int32_t n = 1; n < 803000; n += 1) {
        uint16_t parts[3];
        uint16_t day = FILEDAYSTODATE(&n, parts);
        ASSERT_EQ(day, parts[2]);
        ASSERT_EQ(days(parts[0], parts[1], parts[2]), n) << n;
        prev = n;
    }
    EXPECT_GT(prev, 0);
    const DATENAMES& names = qx::fe::default_date_names();
    // The month arrays are indexed from zero: index 5 is June, and index 12, the slot after
    // December, holds MMM.
    EXPECT_STREQ(names.weekday[639786 % 7], "Thursday");
    EXPECT_STREQ(names.month[5], "June");
    EXPECT_STREQ(names.short_month[5], "Jun");
    EXPECT_STREQ(names.month[12], "MMM");
}

TEST(DateFormat, FormatsDates) {
    DATEFORMAT def = qx::fe::default_date_format();
    // The default format pads a one-digit day with a space, giving width 11.
    EXPECT_EQ(fmt_date(days(1994, 1, 5), def), " 5 Jan 1994");
    EXPECT_EQ(fmt_date(639785, dform("dd mmmm yyyy")), " 2 September 1752");
    EXPECT_EQ(fmt_date(639786, dform("dd mmmm yyyy")), "14 September 1752");
    // "dd mmmm yyyy" pads every date to a width of 17 (see 645), so "5 June 1994" gets six leading
    // spaces while "14 September 1752" fills it exactly.
    EXPECT_EQ(fmt_date(days(1994, 6, 5), dform("dd mmmm yyyy")), "      5 June 1994");
    // A leading day or month is space-padded and the part after it is zero-padded; without
    // separators, as in "ddmmyy", every part is zero-padded.
    EXPECT_EQ(fmt_date(days(1994, 1, 5), dform("dd/mm/yy")), " 5/01/94");
    EXPECT_EQ(fmt_date(days(1994, 1, 5), dform("mm/dd/yyyy")), " 1/05/1994");
    EXPECT_EQ(fmt_date(days(1994, 1, 5), dform("ddmmyy")), "050194");
    EXPECT_EQ(fmt_date(days(1994, 1, 5), dform("mmm dd, yyyy")), "Jan 05, 1994");
    char out[64];
    // Day 0 answers 19 and still fills the output with spaces to the width of 11.
    EXPECT_EQ(FILEFORMATDATE(0, &def, nullptr, nullptr, out), 19);
    EXPECT_STREQ(out, "           ");
    uint16_t w = 0;
    FILEDFORMWIDTH(&def, nullptr, &w);
    EXPECT_EQ(w, 11);
    DATEFORMAT full = dform("dd mmmm yyyy");
    FILEDFORMWIDTH(&full, nullptr, &w);
    EXPECT_EQ(w, 17);
}

TEST(DateFormat, FormatsTimes) {
    DATEFORMAT t = qx::fe::default_time_format();
    // The default time format is twelve-hour: 0 ms is 12 am, 13:05 becomes 1 pm, 25 hours prints
    // as 25 with blanks in place of am or pm, and a negative value formats as its magnitude.
    EXPECT_EQ(fmt_date(0, t), "12:00:00.000 am");
    EXPECT_EQ(fmt_date(13 * 3600000 + 5 * 60000 + 7 * 1000 + 42, t), " 1:05:07.042 pm");
    EXPECT_EQ(fmt_date(25 * 3600000, t), "25:00:00.000   ");
    EXPECT_EQ(fmt_date(9 * 3600000 + 30 * 60000, dform("hh:mm")), " 9:30");
    EXPECT_EQ(fmt_date(-(9 * 3600000 + 30 * 60000), dform("hh:mm")), " 9:30");
    EXPECT_EQ(fmt_date(9 * 3600000 + 30 * 60000, dform("hh")), " 9");
    uint16_t w = 0;
    FILEDFORMWIDTH(&t, nullptr, &w);
    EXPECT_EQ(w, 15);
}

TEST(DateParse, DatesAgainstTheirFormat) {
    struct Case {
        const char* text;
        const char* picture;
        uint16_t result;
        int y, m, d;
    } cases[] = {
        {"31/04/1994", "dd/mm/yyyy", 19, 0, 0, 0},
        {"29/02/1996", "dd/mm/yyyy", 0, 1996, 2, 29},
        {"29/02/1995", "dd/mm/yyyy", 19, 0, 0, 0},
        {"5/1/94", "dd/mm/yyyy", 0, 1994, 1, 5},
        {"5/1/0094", "dd/mm/yyyy", 0, 94, 1, 5},
        {"5/1/94, 10:00", "dd/mm/yy", 0, 1994, 1, 5},
        {"5/1/94 10:00", "dd/mm/yy", 19, 0, 0, 0},
        {"5/1/94x1", "dd/mm/yy", 19, 0, 0, 0},
        {"5 sept 1752", "dd mmm yyyy", 19, 0, 0, 0},
        {"14 SEPTEMBER 1752", "dd mmm yyyy", 0, 1752, 9, 14},
        {"10 sep 1752", "dd mmm yyyy", 19, 0, 0, 0},
        {"jun 5, 1994", "mmm dd, yyyy", 0, 1994, 6, 5},
        {"940105", "yymmdd", 0, 1994, 1, 5},
        {"19940105", "yyyymmdd", 0, 1994, 1, 5},
        {"0/1/94", "dd/mm/yy", 19, 0, 0, 0},
        {"5/13/94", "dd/mm/yy", 19, 0, 0, 0},
        {"", "dd/mm/yy", 19, 0, 0, 0},
    };
    for (const Case& c : cases) {
        DATEFORMAT f = dform(c.picture);
        int32_t v = -7;
        // v starts at -7 so a failing case can be shown to leave the output untouched: 31 April
        // and 29 February 1995 answer 19, a two-digit 94 reads as 1994 while 0094 stays 94, and a
        // comma ends the date while a space or other character after it answers 19.
        EXPECT_EQ(FILEPARSETIME(c.text, &f, nullptr, &v, 0), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(v, days(c.y, c.m, c.d)) << c.text;
        } else {
            EXPECT_EQ(v, -7) << c.text;
        }
    }
}

TEST(DateParse, Times) {
    struct Case {
        const char* text;
        uint16_t result;
        int32_t ms;
    } cases[] = {
        {"12:00 am", 0, 0},
        {"12:00 pm", 0, 43200000},
        {"13:00 pm", 94, 0},
        {"1:30 PM", 0, 13 * 3600000 + 30 * 60000},
        {"10:05:03.250", 0, 10 * 3600000 + 5 * 60000 + 3000 + 250},
        {"9", 0, 9 * 3600000},
        {"24:00", 94, 0},
        {"10:60", 94, 0},
        {"10:00 ax", 94, 0},
        {"10:00 later", 0, 10 * 3600000},
    };
    DATEFORMAT t = qx::fe::default_time_format();
    DATEFORMAT d = qx::fe::default_date_format();
    for (const Case& c : cases) {
        int32_t v = -1;
        // Each text is parsed as a time with the time format and flag 0, then with the date format
        // and flag 1, and both parses must give the same result code; noon is "12:00 pm", a
        // trailing word is accepted, but "ax" is not.
        EXPECT_EQ(FILEPARSETIME(c.text, &t, nullptr, &v, 0), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(v, c.ms) << c.text;
        }
        int32_t v2 = -1;
        EXPECT_EQ(FILEPARSETIME(c.text, &d, nullptr, &v2, 1), c.result) << c.text;
    }
    uint16_t parts[4] = {13, 5, 7, 42};
    int32_t ms = 0;
    // 13*3600000 + 5*60000 + 7*1000 + 42 = 47107042, and FILEMSTOTIME splits it back into the same
    // four parts.
    EXPECT_EQ(FILETIMETOMS(&ms, parts), 47107042);
    uint16_t back[4] = {};
    FILEMSTOTIME(&ms, back);
    EXPECT_EQ(std::memcmp(parts, back, sizeof parts), 0);
}

TEST(Clock, SetDateMovesTheEnginesClock) {
    int32_t today = 0;
    EXPECT_EQ(FILEGETDATE(&today), 0);
    EXPECT_GT(today, days(2020, 1, 1));
    int32_t t = -1;
    EXPECT_EQ(FILEGETTIME(&t), 0);
    EXPECT_GE(t, 0);
    EXPECT_LT(t, 86400000);
    // The time has a resolution of whole tens of milliseconds.
    EXPECT_EQ(t % 10, 0);
    int32_t target = days(1999, 12, 31);
    // FILESETDATE moves the engine's clock; reading it back may give the next day if midnight
    // passes, and the real date is restored at the end.
    EXPECT_EQ(FILESETDATE(&target), 0);
    int32_t now = 0;
    FILEGETDATE(&now);
    EXPECT_TRUE(now == target || now == target + 1);
    FILESETDATE(&today);
}

TEST(Clock, DateAndTimeFollowThePlatformClock) {
    // 2001-02-03 04:05:06.789 in local time, held still by virtual time.
    struct tm want {};
    want.tm_year = 101;
    want.tm_mon = 1;
    want.tm_mday = 3;
    want.tm_hour = 4;
    want.tm_min = 5;
    want.tm_sec = 6;
    want.tm_isdst = -1;
    // Local time from mktime, in milliseconds since the epoch, plus 789 ms.
    const int64_t moment = int64_t(mktime(&want)) * 1000 + 789;
    qxplat::clock_set_virtual(0, moment);
    int32_t day = 0, ms = 0;
    EXPECT_EQ(FILEGETDATE(&day), 0);
    EXPECT_EQ(FILEGETTIME(&ms), 0);
    EXPECT_EQ(day, days(2001, 2, 3));
    // The 789 ms reads back as 780, matching the ten-millisecond resolution seen at 742.
    EXPECT_EQ(ms, ((4 * 60 + 5) * 60 + 6) * 1000 + 780);
    // Advancing one day and one second moves the date by one and the seconds from 6 to 7.
    qxplat::clock_advance(86400000 + 1000);
    EXPECT_EQ(FILEGETDATE(&day), 0);
    EXPECT_EQ(FILEGETTIME(&ms), 0);
    EXPECT_EQ(day, days(2001, 2, 4));
    EXPECT_EQ(ms, ((4 * 60 + 5) * 60 + 7) * 1000 + 780);
    // Returns to the real clock so that later tests see real time.
    qxplat::clock_set_real();
}

namespace {

// Every plain picture (no flags) over whole numbers and one fraction, as
// "value|sign|ints|decs|int fill|dec fill|text".
std::string whole_number_listing() {
    // Includes signed zero, the largest 14-digit whole number and 1e14, where the empty picture
    // switches to exponent form, plus 2.5 as the one fraction.
    const double values[] = {0.0, -0.0, 7, -42, 1000, -123456, 99999999999999.0, 1e14, 2.5};
    const uint8_t signs[] = {0, ' ', '+'};
    const uint8_t ints[] = {0, 1, 3, 6};
    const uint8_t decs[] = {0, 2};
    const uint8_t int_fills[] = {0, ' ', '0', '*'};
    const uint8_t dec_fills[] = {0, ' ', '0'};
    std::string out;
    for (double v : values)
        for (uint8_t s : signs)
            for (uint8_t i : ints)
                for (uint8_t d : decs)
                    for (uint8_t fi : int_fills)
                        for (uint8_t fd : dec_fills) {
                            // Every combination is formatted with the flags at 0: 9*3*4*2*4*3 =
                            // 2592 lines.
                            NUMFORMAT f{0, s, i, d, fi, fd};
                            char text[128] = {};
                            EXPECT_EQ(FILEFORMATNUMBER(v, &f, nullptr, text), 0);
                            char line[200];
                            // %.17g prints each value exactly, and -0.0 appears as "-0", so the
                            // two zeros give separate lines.
                            std::snprintf(line, sizeof line, "%.17g|%d|%d|%d|%d|%d|%s\n", v, s, i, d, fi, fd, text);
                            out += line;
                        }
    return out;
}

}  // namespace

TEST(NumberFormat, PlainPicturesOfWholeNumbers) {
    const auto path = qxtest::data_dir() / "fileengine" / "whole_numbers.txt";
    const std::string got = whole_number_listing();
    // With QX_UPDATE_GOLDEN set, the listing is written to the data file first, so the comparison
    // then passes; otherwise the stored file has to exist already.
    if (std::getenv("QX_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << got;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << path;
    // The file is read in binary so that line endings compare exactly.
    const std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, want);
}
