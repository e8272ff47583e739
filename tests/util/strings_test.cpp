/*
 * Checks the string helpers: lengths, searches, copies, padding, token splitting, comparisons and
 * case conversion. Comparisons and case conversion use the national tables for bytes above 127.
 * Comparison results are reduced to their sign except where a test pins the exact value.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qx/util_string.h"

namespace {

// Reduces a comparison to -1, 0 or 1, so the cases do not depend on its magnitude.
int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

TEST(Strings, LengthsAndSearches) {
    EXPECT_EQ(STRLENGTH(nullptr), 0u);
    EXPECT_EQ(STRLENGTH("abc"), 3u);
    EXPECT_EQ(STRFINDCHAR("abcabc", 'c'), 2);
    EXPECT_EQ(STRFINDCHAR("abc", 'x'), -1);
    // The terminator is never matched, so searching for '\0' gives -1.
    EXPECT_EQ(STRFINDCHAR("abc", '\0'), -1);
    const char* t = "hello";
    EXPECT_EQ(STRCHARPTR(t, 'l'), t + 2);
    EXPECT_EQ(STRCHARPTR(t, 'z'), nullptr);
    EXPECT_EQ(STRFINDSTR("the cat sat", "sat"), 8);
    EXPECT_EQ(STRFINDSTR("the cat", "dog"), -1);
    // An empty needle is found at 0.
    EXPECT_EQ(STRFINDSTR("abc", ""), 0);

    // The word list ends at 0, and indices are zero-based.
    const uint16_t words[] = {5, 9, 12, 0};
    EXPECT_EQ(WORDLISTINDEX(words, 12), 2);
    EXPECT_EQ(WORDLISTINDEX(words, 7), -1);
    // The pair list ends after an entry whose halves share no bit.
    const uint32_t pairs[] = {0x00030001, 0x00070007, 0x00100001, 0x00090009};
    // 0x00100001 still matches at index 2 because the ending entry is searched too. 0x00090009
    // lies past it and is not found.
    EXPECT_EQ(PAIRLISTINDEX(pairs, 0x00070007), 1);
    EXPECT_EQ(PAIRLISTINDEX(pairs, 0x00100001), 2);
    EXPECT_EQ(PAIRLISTINDEX(pairs, 0x00090009), -1);
}

TEST(Strings, CopiesAndPadding) {
    char buf[32];
    EXPECT_EQ(STRCOPY(buf, "abc"), 3u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(STRAPPEND(buf, "def"), 6u);
    EXPECT_STREQ(buf, "abcdef");
    EXPECT_EQ(STRCOPYN(buf, "abcdef", 4), 4u);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(STRCOPYN(buf, "ab", 4), 2u);
    EXPECT_STREQ(buf, "ab");
    std::strcpy(buf, "text   ");
    // With -1 the whole string is trimmed from its end. With 4 the string is cut to 4 characters
    // first and then trimmed, so "ab  cd  " becomes "ab". The new length is returned.
    EXPECT_EQ(STRTRIMRIGHT(buf, -1), 4u);
    EXPECT_STREQ(buf, "text");
    std::strcpy(buf, "ab  cd  ");
    EXPECT_EQ(STRTRIMRIGHT(buf, 4), 2u);
    EXPECT_STREQ(buf, "ab");
    std::memset(buf, 'x', sizeof buf);
    // Exactly n characters are written, padded with blanks or cut from the source, plus a
    // terminator.
    EXPECT_EQ(STRCOPYPAD(buf, "abc", 5), 5u);
    EXPECT_STREQ(buf, "abc  ");
    EXPECT_EQ(STRCOPYPAD(buf, "abcdefgh", 5), 5u);
    EXPECT_STREQ(buf, "abcde");
}

TEST(Strings, NextToken) {
    const char* p = "one,two,,three";
    char tok[4];
    // tok holds three characters plus a terminator. p moves past the delimiter, and an empty field
    // returns 0 with an empty token.
    EXPECT_EQ(STRNEXTTOKEN(&p, tok, sizeof tok, ','), 3u);
    EXPECT_STREQ(tok, "one");
    EXPECT_STREQ(p, "two,,three");
    EXPECT_EQ(STRNEXTTOKEN(&p, tok, sizeof tok, ','), 3u);
    EXPECT_EQ(STRNEXTTOKEN(&p, tok, sizeof tok, ','), 0u);
    EXPECT_STREQ(tok, "");
    // Longer than the buffer: cut, but the full length is returned.
    EXPECT_EQ(STRNEXTTOKEN(&p, tok, sizeof tok, ','), 5u);
    EXPECT_STREQ(tok, "thr");
    EXPECT_EQ(*p, '\0');
    const char* whole = "no delimiter";
    const char* q = whole;
    char big[32];
    EXPECT_EQ(STRNEXTTOKEN(&q, big, sizeof big, ';'), 12u);
    EXPECT_STREQ(big, "no delimiter");
    EXPECT_EQ(q, whole + 12);
    q = whole;
    // With a size of 0 only the length is returned.
    EXPECT_EQ(STRNEXTTOKEN(&q, big, 0, ';'), 12u);  // no room at all: nothing written
}

TEST(Strings, Comparisons) {
    struct Case {
        const char* a;
        const char* b;
        int exact;
        int nocase;
    } cases[] = {
        {"abc", "abc", 0, 0},
        {"abc", "ABC", 1, 0},
        {"a", "b", -1, -1},
        {"B", "a", -1, 1},
        {"ab", "abc", -1, -1},
        {"abc", "ab", 1, 1},
        {"\x82t\x82", "\x90T\x90", -1, 0},  // e-acute and its capital
        {"", "", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(STRCOMPARE(c.a, c.b)), c.exact) << c.a << " / " << c.b;
        EXPECT_EQ(sign(STRCOMPAREI(c.a, c.b)), c.nocase) << c.a << " / " << c.b;
    }
    // STRCOMPARE returns the byte difference, while STRCOMPAREI returns -1 for the same kind of
    // pair.
    EXPECT_EQ(STRCOMPARE("a", "c"), 'a' - 'c');
    EXPECT_EQ(STRCOMPAREI("a", "b"), -1);
    EXPECT_EQ(STRCOMPAREN("abcd", "abxy", 2), 0);
    EXPECT_LT(STRCOMPAREN("abcd", "abxy", 3), 0);
    EXPECT_EQ(STRCOMPARENI("ABcd", "abXY", 2), 0);
    EXPECT_NE(STRCOMPARENI("ABcd", "abXY", 3), 0);
    // Against a folded key: a's characters go through the sort table.
    EXPECT_EQ(STRCOMPAREFOLD("Caf\x82", "cafe"), 0);
    EXPECT_GT(STRCOMPAREFOLD("Cafz", "cafe"), 0);
}

// Each function changes the string in place and returns its argument. STRCAPWORDS starts a new
// word after a blank, dot or newline and lowers the rest of each word. STRCAPFIRST capitalises the
// first letter, even after digits, and lowers the rest.
TEST(Strings, CaseConversion) {
    struct Case {
        char* (*fn)(char*);
        const char* in;
        const char* out;
    } cases[] = {
        {STRUPPER, "abc xyz 1", "ABC XYZ 1"},
        {STRUPPER, "\x82\x83\x84", "\x90\x41\x8e"},
        {STRLOWER, "ABC \x90\x8e", "abc \x82\x84"},
        {STRCAPWORDS, "hELLO wORLD.again\nnext", "Hello World.Again\nNext"},
        {STRCAPWORDS, "  two  blanks", "  Two  Blanks"},
        {STRCAPFIRST, "12 hELLO WORLD", "12 Hello world"},
        {STRCAPFIRST, "123", "123"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(c.fn(s.data()), s.data());
        EXPECT_EQ(s, c.out) << c.in;
    }
}

}  // namespace
