/*
 * Checks the number and memory helpers against fixed tables: text to 32-bit integers, 16- and
 * 32-bit integers to text in radix 2 to 36, text to double and back with a chosen decimal
 * separator, and byte and word scans, compares and moves. Each table test runs every case through
 * one call and compares the result exactly, naming the input on failure. The read-back test needs
 * the two double conversions to agree with each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "qx/util_number.h"

namespace {

// Parsing skips leading blanks and takes one sign only when it is right before the digits, so "-
// 5" gives 0. It stops at the first non-digit, and no digits, empty text or a null pointer gives
// 0. Values past 2147483647 wrap in 32 bits, so 4294967295 reads as -1.
TEST(Numbers, TextToLong) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"  +123abc", 123}, {"\t-42", -42}, {"abc", 0}, {"", 0},
        {"- 5", 0},         {"007", 7},     {"2147483647", 2147483647}, {"4294967295", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(NUMTEXTTOLONG(c.text), c.value) << c.text;
    EXPECT_EQ(NUMTEXTTOLONG(nullptr), 0);
}

// is_signed decides whether the top bit means negative: 0xFFFF is -1 signed but 65535 unsigned,
// and 0x8000 signed is -32768. Digits above 9 are lower-case letters, so 35 in radix 36 is z.
TEST(Numbers, IntegersToText) {
    struct Case {
        uint32_t value;
        bool is_long;
        uint16_t is_signed;
        uint16_t radix;
        const char* text;
    } cases[] = {
        {0xFFFF, false, 1, 10, "-1"},
        {0xFFFF, false, 0, 10, "65535"},
        {0xFFFF, false, 0, 16, "ffff"},
        {0, false, 1, 10, "0"},
        {0x8000, false, 1, 10, "-32768"},
        {255, false, 0, 2, "11111111"},
        {35, false, 0, 36, "z"},
        {0xFFFFFFFF, true, 1, 10, "-1"},
        {0xFFFFFFFF, true, 0, 10, "4294967295"},
        {0x80000000, true, 1, 10, "-2147483648"},
        {0xDEADBEEF, true, 0, 16, "deadbeef"},
        {0x80000000, true, 1, 2, "-10000000000000000000000000000000"},
    };
    for (const Case& c : cases) {
        // NUMTEXT_LONGMAX must hold the longest case, which is a sign plus 32 binary digits for
        // 0x80000000 in radix 2, plus the terminator.
        char buf[NUMTEXT_LONGMAX];
        uint16_t r = c.is_long ? NUMLONGTOTEXT(c.value, c.is_signed, buf, c.radix)
                               : NUMINTTOTEXT(static_cast<uint16_t>(c.value), c.is_signed, buf, c.radix);
        EXPECT_EQ(r, 0);
        EXPECT_STREQ(buf, c.text);
    }
    // A radix outside 2 to 36 returns 1 and writes nothing, which the preset text "same" shows.
    for (uint16_t radix : {0, 1, 37}) {
        char buf[8] = "same";
        EXPECT_EQ(NUMINTTOTEXT(5, 0, buf, radix), 1);
        EXPECT_EQ(NUMLONGTOTEXT(5, 0, buf, radix), 1);
        EXPECT_STREQ(buf, "same");
    }
}

// Only the given separator is taken as a decimal point, so with ',' the text 1.5 stops at the dot
// and gives 1.0. The exponent letter may be E or e with an optional sign. Overflow gives HUGE_VAL,
// underflow gives 0, and trailing text such as x after 12.5e+1 is ignored.
TEST(Numbers, TextToDouble) {
    struct Case {
        const char* text;
        char sep;
        double value;
    } cases[] = {
        {"1,5", ',', 1.5},   {"1.5", ',', 1.0},    {"1.5", '.', 1.5},  {"2E2", '.', 200.0},
        {"2e-2", '.', 0.02}, {" -0.25", '.', -0.25}, {"+3", '.', 3.0}, {"0.3", '.', 0.3},
        {"1.", '.', 1.0},    {"1.e2", '.', 100.0}, {"x", '.', 0.0},    {"12.5e+1x", '.', 125.0},
        {"1e400", '.', HUGE_VAL}, {"1e-400", '.', 0.0},
    };
    for (const Case& c : cases) EXPECT_EQ(NUMTEXTTODOUBLE(c.text, c.sep), c.value) << c.text;
}

// At most nine significant digits are kept, cut rather than rounded, so 2/3 shows as
// 6.66666666e-1. Trailing zeros are dropped and an exponent is written only when it is not zero:
// 1500 becomes 1.5e3 while 1.05 stays 1.05. Negative zero prints as 0.
TEST(Numbers, DoubleToText) {
    struct Case {
        double value;
        char sep;
        const char* text;
    } cases[] = {
        {1500, '.', "1.5e3"},
        {-0.25, ',', "-2,5e-1"},
        {7, '.', "7"},
        {0, '.', "0"},
        {-0.0, '.', "0"},
        {0.3, '.', "3e-1"},
        {1.0 / 3, '.', "3.33333333e-1"},
        {2.0 / 3, '.', "6.66666666e-1"},
        {123456789, '.', "1.23456789e8"},
        {1.05, '.', "1.05"},
        {1.000000001, '.', "1"},
        {1.00000002, '.', "1.00000002"},
        {1e-300, '.', "1e-300"},
        {-1.7976931348623157e308, '.', "-1.79769313e308"},
    };
    for (const Case& c : cases) {
        char buf[NUMTEXT_DOUBLEMAX];
        // The buffer is filled with x first, so the expected text can only come out right if the
        // function writes its own terminator.
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(NUMDOUBLETOTEXT(c.value, c.sep, buf), 0);
        EXPECT_STREQ(buf, c.text);
    }
}

// Each value fits in nine digits, so the cut to nine digits cannot change it on the way back.
TEST(Numbers, DoubleTextReadsBack) {
    for (double v : {1.5, 0.125, 42.0, -7.25, 1e10, 3.5e-5}) {
        char buf[NUMTEXT_DOUBLEMAX];
        NUMDOUBLETOTEXT(v, '.', buf);
        EXPECT_EQ(NUMTEXTTODOUBLE(buf, '.'), v) << buf;
    }
}

// MEMSKIPBYTE returns the first byte that differs from the given one and MEMFINDBYTE the first
// byte equal to it. Both return -1 when the range holds no such byte, as a length of 9 shows by
// stopping just before index 9.
TEST(Memory, FunctionsOnBytes) {
    unsigned char buf[16];
    MEMFILL(buf, sizeof buf, 0xAB);
    EXPECT_EQ(MEMSKIPBYTE(buf, sizeof buf, 0xAB), -1);
    buf[9] = 1;
    EXPECT_EQ(MEMSKIPBYTE(buf, sizeof buf, 0xAB), 9);
    EXPECT_EQ(MEMFINDBYTE(buf, sizeof buf, 1), 9);
    EXPECT_EQ(MEMFINDBYTE(buf, 9, 1), -1);

    EXPECT_EQ(MEMCOMPARE("abc", "abd", 3), -1);
    EXPECT_EQ(MEMCOMPARE("abd", "abc", 3), 1);
    EXPECT_EQ(MEMCOMPARE("abd", "abc", 2), 0);
    EXPECT_EQ(MEMCOMPARE("x", "y", 0), 0);
    // The byte 0xff compares above 0x01, so bytes are compared as unsigned.
    EXPECT_EQ(MEMCOMPARE("\xff", "\x01", 1), 1);

    const char* full = "abcdef";
    // The common prefix is compared first, and when it is equal the longer range sorts after. "zz"
    // beats "abcdef" on its first byte even though it is shorter.
    EXPECT_EQ(MEMCOMPARELEN(6, full, 3, full), 1);
    EXPECT_EQ(MEMCOMPARELEN(3, full, 6, full), -1);
    EXPECT_EQ(MEMCOMPARELEN(3, "abc", 3, "abc"), 0);
    EXPECT_EQ(MEMCOMPARELEN(2, "zz", 6, full), 1);

    const uint16_t words[] = {1, 2, 3, 2};
    EXPECT_EQ(MEMFINDWORD(words, 4, 2), 1);
    EXPECT_EQ(MEMFINDWORD(words, 4, 9), -1);

    char move[] = "0123456789";
    // The source comes first and the destination second. This move overlaps towards higher
    // addresses and still yields 0101234589, so the bytes are not overwritten before they are
    // read.
    MEMMOVETO(move, move + 2, 6);
    EXPECT_STREQ(move, "0101234589");
    char move2[] = "0123456789";
    MEMMOVETO(move2 + 2, move2, 6);
    EXPECT_STREQ(move2, "2345676789");

    // The 200000-byte string and the 100000-byte move both exceed 65535 bytes. The 26-letter
    // pattern makes any byte that lands in the wrong place show up in the compare.
    std::string huge(200000, 'a');
    for (size_t i = 0; i < huge.size(); ++i) huge[i] = static_cast<char>('a' + i % 26);
    std::string copy = huge;
    MEMMOVEHUGE(huge.data(), huge.data() + 70000, 100000);
    EXPECT_EQ(huge.compare(70000, 100000, copy, 0, 100000), 0);
}

}  // namespace
