// Value and text conversion.
#include <gtest/gtest.h>

#include <string>

#include "interp/convert.h"
#include "interp/interp.h"
#include "interp_support.h"
#include "qx/catalogue.h"

namespace {

using qx::interp::g_numformat;

// One row of the table: a format, the value it is applied to and the exact text expected.
struct FormatCase {
    NUMFORMAT format;
    double value;
    const char* text;
};

TEST(InterpConvert, FormatDouble) {
    // flags, sign, integer places, decimals, fill, decimal fill
    const NUMFORMAT thousands{NF_THOUSANDS, 0, 7, 2, 0, '0'};
    const NUMFORMAT narrow{NF_THOUSANDS, 0, 3, 2, 0, '0'};
    const NUMFORMAT no_places{0, 0, 0, 2, 0, '0'};
    const NUMFORMAT blank_fill{0, 0, 4, 2, ' ', '0'};
    const NUMFORMAT blank_decimals{0, 0, 4, 2, ' ', ' '};
    const NUMFORMAT free_format{};
    const NUMFORMAT free_display{0, 0, 0, 0, ' ', ' '};
    const NUMFORMAT parentheses{NF_PARENTHESES, 0, 5, 1, ' ', '0'};
    const NUMFORMAT blank_zero{NF_BLANK_ZERO, 0, 3, 1, ' ', '0'};
    const NUMFORMAT percent{NF_PERCENT, '+', 0, 0, 0, 0};
    const NUMFORMAT exponent{NF_EXPONENT, 0, 2, 2, 0, '0'};
    const NUMFORMAT star_fill{NF_THOUSANDS, 0, 7, 0, '*', 0};
    // With 7 integer places and two decimals, 1234567.891 gives "1,234,567.89"; with only 3 places
    // the same value cannot fit, and every digit position shows '#'.
    const FormatCase cases[] = {
        {thousands, 1234567.891, "1,234,567.89"},
        {narrow, 1234567.891, "###.##"},
        {no_places, 1234567.891, "0.##"},
        {blank_fill, 0.25, "   0.25"},
        {blank_fill, 0.005, "   0.01"},
        {blank_fill, 0.004, "   0.00"},
        {blank_decimals, 12, "  12   "},
        {blank_fill, 9.999, "  10.00"},
        {free_display, 1e15, "1e 15"},
        {free_format, 1e15, "1e15"},
        {free_format, 123456789012345.0, "1.2345678901234e14"},
        {free_format, 12345678901234.0, "12345678901234"},
        {free_format, 0.00000000000001, "0.00000000000001"},
        {free_format, 0.000000000000001, "1e-15"},
        {free_format, 0, "0"},
        {free_format, -3.5, "-3.5"},
        {free_format, 60000, "60000"},
        {free_format, 0.5, "0.5"},
        {parentheses, -12.34, "   (12.3)"},
        {parentheses, 12.34, "   12.3 "},
        {blank_zero, 0, "     "},
        {percent, 5, "+5%"},
        {exponent, 1234.5, "12.35e002"},
        {star_fill, 1234, "****1,234"},
    };
    // Each case formats through a local copy; FORMATDOUBLE must leave g_numformat pointing at the
    // program's format again, which the second check confirms.
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.text);
        NUMFORMAT f = c.format;
        g_numformat = &f;
        EXPECT_EQ(std::string(FORMATDOUBLE(c.value)), c.text);
        EXPECT_EQ(g_numformat, &qx::interp::g_program_numformat);  // set back after use
    }
}

TEST(InterpConvert, FormatValueText) {
    DMLVALUE v{};
    v.type = DML_FLOAT;
    v.v.real = 0;
    EXPECT_STREQ(FORMATVALUETEXT(&v, DML_FLOAT), "0");
    v.v.real = 2.5;
    EXPECT_STREQ(FORMATVALUETEXT(&v, DML_FLOAT), "2.5");
    v.type = DML_LONG;
    v.v.i32 = -70000;
    EXPECT_STREQ(FORMATVALUETEXT(&v, DML_LONG), "-70000");
}

// Parentheses make the value negative and grouping commas are skipped. Text without digits returns
// 0 and sets the value to 0. With ',' as the decimal character, '.' groups instead.
TEST(InterpConvert, TextToDouble) {
    double d = 1;
    EXPECT_EQ(TEXTTODOUBLE("(1,234.50)", &d, '.'), 1);
    EXPECT_DOUBLE_EQ(d, -1234.5);
    EXPECT_EQ(TEXTTODOUBLE("letters only", &d, '.'), 0);
    EXPECT_DOUBLE_EQ(d, 0.0);
    EXPECT_EQ(TEXTTODOUBLE("1.234,5", &d, ','), 1);
    EXPECT_DOUBLE_EQ(d, 1234.5);
    EXPECT_EQ(TEXTTODOUBLE("$ 2e3", &d, '.'), 1);
    EXPECT_DOUBLE_EQ(d, 2000.0);
    // 45 digits raise error 38, which catch_errors returns as a code instead of letting it escape
    // the test.
    const uint16_t code = qx::interp::catch_errors(TRAP_CALLBACK, [&] {
        TEXTTODOUBLE(std::string(45, '1').c_str(), &d, '.');
    });
    REPORTERROR(0, code);
    EXPECT_EQ(code, 38);
}

TEST(InterpConvert, TextToLong) {
    int32_t n = 0;
    // Reading stops at the '-' after the digits, leaving 12; "-1,234.9" truncates to -1234, and 22
    // digits give error 33.
    EXPECT_EQ(TEXTTOLONG("12-3", &n), 0);
    EXPECT_EQ(n, 12);
    EXPECT_EQ(TEXTTOLONG("-1,234.9", &n), 0);
    EXPECT_EQ(n, -1234);
    EXPECT_EQ(TEXTTOLONG(std::string(22, '1').c_str(), &n), 33);
}

TEST(InterpConvert, ConvertCase) {
    char out[32] = {};
    const char* text = "hello WORLD.again";
    // CASE_WORDS capitalizes after a space and after '.'; CASE_FIRST capitalizes only the first
    // letter. CASE_LOGICAL accepts Y, N, T and F in either case and rejects "yes" with -1.
    EXPECT_EQ(CONVERTCASE(out, text, 17, CASE_WORDS), 0);
    EXPECT_STREQ(out, "Hello World.Again");
    EXPECT_EQ(CONVERTCASE(out, "aBC dEF", 7, CASE_FIRST), 0);
    EXPECT_EQ(std::string(out, 7), "Abc def");
    EXPECT_EQ(CONVERTCASE(out, "YnTf", 4, CASE_LOGICAL), 0);
    EXPECT_EQ(CONVERTCASE(out, "yes", 3, CASE_LOGICAL), -1);
    // The result is the difference of the first unequal characters in lower case: 'c' - 'd'.
    EXPECT_EQ(COMPARENOCASE("ABC", "abd", 3), 'c' - 'd');
    EXPECT_EQ(COMPARENOCASE("ABC", "abc", 3), 0);
}

TEST(InterpConvert, CodesAndCopies) {
    char out[16] = {};
    // Codes may be separated by spaces and commas; 300 does not fit a character and gives -1.
    EXPECT_EQ(CODESTOCHARS("65 ,66, 67", out, 10), 3);
    EXPECT_EQ(std::string(out, 3), "ABC");
    EXPECT_EQ(CODESTOCHARS("65 300", out, 10), -1);
    char codes[32];
    CHARSTOCODES(codes, "AB", ',', -1);
    EXPECT_STREQ(codes, "65,66");
    char padded[8];
    EXPECT_EQ(COPYPADBLANKS(padded, "ab", 4), 4);
    EXPECT_STREQ(padded, "ab  ");
    char num[16];
    // INTTOTEXT returns a pointer to the end of the text, so the difference is its length, 6.
    EXPECT_EQ(INTTOTEXT(num, -32768) - num, 6);
    EXPECT_STREQ(num, "-32768");
}

}  // namespace

namespace {

TEST(InterpConvert, CheckExprText) {
    // Empty text passes; a string expression where DMLK_NUMBER is required, or a string minus a
    // number, gives 20, and an unmatched ')' gives 41.
    EXPECT_EQ(CHECKEXPRTEXT("", 0, 4), 0);
    EXPECT_EQ(CHECKEXPRTEXT("1 + 2", 0, 3), 0);
    EXPECT_EQ(CHECKEXPRTEXT("1 + 2", DMLK_NUMBER, 3), 0);
    EXPECT_EQ(CHECKEXPRTEXT("\"a\" + \"b\"", DMLK_NUMBER, 3), 20);
    EXPECT_EQ(CHECKEXPRTEXT("\"a\" - 1", 0, 3), 20);
    EXPECT_EQ(CHECKEXPRTEXT("1 + 2 )", 0, 3), 41);
}

}  // namespace
