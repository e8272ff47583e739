// Wildcard and sound patterns, and pattern items for index searches.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qx/fe_expr.h"
#include "qx/util_string.h"

namespace {

bool match(const std::string& text, const std::string& pattern) {
    // Lengths are passed explicitly, so FILEMATCH does not need the texts to end in a zero byte.
    return FILEMATCH(uint16_t(text.size()), text.c_str(), uint16_t(pattern.size()), pattern.c_str()) != 0;
}

struct Case {
    const char* text;
    const char* pattern;
    bool matches;
};

TEST(Wildcard, PatternTable) {
    // The table shows that matching ignores case ("ABC" against "a?c"), a reversed range such as
    // "[c-a]" acts as "[a-c]", "?" needs exactly one character, and an unclosed "[ab" matches a
    // single character from the set and nothing longer.
    const Case cases[] = {
        {"abc", "A*", true},      {"A", "A*", true},         {"abc", "*c", true},
        {"ABC", "a?c", true},     {"ac", "a?c", false},      {"Bx", "[a-c]x", true},
        {"bx", "[^a-c]x", false}, {"dx", "[^a-c]x", true},   {"Bx", "[c-a]x", true},
        {"dx", "[a-c]x", false},  {"abc", "**", true},       {"", "**", true},
        {"abc", "abc", true},     {"abcd", "abc", false},    {"ab", "abc", false},
        {"abcabc", "*bc", true},  {"abxbc", "a*bc", true},   {"abxbd", "a*bc", false},
        {"hello world", "h*o*d", true}, {"hello", "h*z*", false}, {"x", "?", true},
        {"", "?", false},         {"a-c", "a[-]c", true},    {"xyz", "*y*", true},
        {"aXb", "a[x]b", true},   {"abc", "[ab", false},     {"a", "[ab", true},
        {"aab", "*ab", true},     {"ab", "*?b", true},       {"b", "*?b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(match(c.text, c.pattern), c.matches) << c.text << " ~ " << c.pattern;
}

// A lone "*" is any run of characters, as "**" is.
TEST(Wildcard, LoneStarMatchesEveryText) {
    EXPECT_TRUE(match("abc", "*"));
    EXPECT_TRUE(match("", "*"));
    EXPECT_TRUE(match("x", "*"));
}

TEST(Wildcard, EmptyPattern) {
    EXPECT_TRUE(match("", ""));
    EXPECT_FALSE(match("a", ""));
    const char zero[2] = {0, 'a'};
    // A two-byte text whose first byte is zero matches the empty pattern, as the empty text does.
    EXPECT_NE(FILEMATCH(2, zero, 0, ""), 0);
    EXPECT_EQ(FILEMATCH(1, "a", 0, nullptr), 0);
    EXPECT_EQ(FILEMATCH(3, "abc", 0, ""), 0);
}

TEST(Wildcard, SoundTable) {
    // A leading "|" makes the rest a sound pattern: letters that sound alike match ("Rupert" for
    // "Robert"), a different first letter does not ("Tobert"), "|" alone matches any text, and an
    // empty text matches no name.
    const Case cases[] = {
        {"Rupert", "|Robert", true}, {"Rubin", "|Robert", false}, {"rupert", "|Robert", true},
        {"Tobert", "|Robert", false}, {"Ashcraft", "|Ashcroft", true}, {"anything", "|", true},
        {"", "|Robert", false},      {"Lee", "|Li", true},           {"Pfister", "|Pfyster", true},
        {"Robert Smith", "|Rupert", true},
    };
    for (const Case& c : cases) EXPECT_EQ(match(c.text, c.pattern), c.matches) << c.text << " ~ " << c.pattern;
}

TEST(Wildcard, PatternItems) {
    struct Item {
        const char* pattern;
        uint8_t low, high;
        int moved;
    };
    // The bounds are sort-table values, and the table ranks "a" and "A" alike.
    const uint8_t* sort = NATSORTTABLE;
    // moved is how far the pattern pointer advances: a bracket set consumes all five characters,
    // "*x" consumes nothing and spans 0 to 255, while "?" and a plain character consume one; "bcd"
    // gives only the bounds of "b".
    const Item items[] = {
        {"[c-a]x", sort['a'], sort['c'], 5},
        {"[abc]", sort['a'], sort['c'], 5},
        {"[^a]", 1, 255, 4},
        {"*x", 0, 255, 0},
        {"?x", 1, 255, 1},
        {"bcd", sort['b'], sort['b'], 1},
        {"7", sort['7'], sort['7'], 1},
        {"-", sort['-'], sort['-'], 1},
    };
    for (const Item& it : items) {
        const char* p = it.pattern;
        uint8_t lo = 0xAA, hi = 0xAA;
        ASSERT_EQ(FILEPATTERNITEM(&p, uint16_t(std::strlen(it.pattern)), &lo, &hi), 0);
        EXPECT_EQ(lo, it.low) << it.pattern;
        EXPECT_EQ(hi, it.high) << it.pattern;
        EXPECT_EQ(p - it.pattern, it.moved) << it.pattern;
    }
    const char* p = "";
    uint8_t lo = 9, hi = 9;
    // An empty pattern yields bounds of 0 and 0 and still returns 0.
    EXPECT_EQ(FILEPATTERNITEM(&p, 0, &lo, &hi), 0);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 0);
    EXPECT_EQ(sort['a'], sort['A']);
}

}  // namespace
