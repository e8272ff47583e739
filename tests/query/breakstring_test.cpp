// Breaking texts into lines of a width.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qx/query.h"

namespace {

TEST(BreakString, BreakPoints) {
    const struct {
        const char* text;
        uint16_t width;
        uint16_t found, position, skip;
    } cases[] = {
        {"abc 3.14159", 8, 1, 3, 1},      // the number stays whole
        {"ab3.14159", 5, 0, 5, 0},        // no break point: cut at the width
        {"End. Next words", 8, 1, 4, 1},  // before the blank after the point
        {"End.Next words", 6, 1, 4, 0},   // after a point that ends a sentence
        {"one-two three", 6, 1, 4, 0},    // after a hyphen
        {"a,b;c:d!e", 8, 1, 8, 0},        // the last punctuation within the width
        {"ab\r\ncd", 10, 1, 2, 2},        // a line end ends the line
        {"ab\ncd", 10, 1, 2, 1},         {"ab\rcd", 10, 1, 2, 1}, {"short", 10, 0, 5, 0},  // fits
        {"abcd efgh", 4, 1, 4, 1},   // a blank just past the width
        {"abcd\tefgh", 6, 1, 4, 0},  // before a tab, which stays
        {" abcdefgh", 4, 0, 4, 0},   // a leading blank is no break
    };
    for (const auto& c : cases) {
        uint16_t position = 99, skip = 99;
        EXPECT_EQ(BREAKSTRING(c.text, static_cast<uint16_t>(std::strlen(c.text)), c.width, &position, &skip),
                  c.found)
            << c.text;
        EXPECT_EQ(position, c.position) << c.text;
        EXPECT_EQ(skip, c.skip) << c.text;
    }
}

TEST(BreakString, LineCounts) {
    const struct {
        const char* text;
        uint16_t width;
        uint16_t lines;
    } cases[] = {
        {"", 10, 1},           {"abc", 10, 1},
        {"abc\r\n", 10, 1},  // ending at a break counts one line less
        {"abc\r\ndef", 10, 2}, {"aaaa bbbb cccc", 4, 3},
        {"aaaaaaaaaa", 3, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(STRINGLINES(c.text, static_cast<uint16_t>(std::strlen(c.text)), c.width), c.lines)
            << c.text;
}

}  // namespace
