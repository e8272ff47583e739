// Scrambled lines of protected programs: every byte that can stand in a
// program line comes back, a scrambled line holds no 0x00 or 0xFF outside
// its token markers and no control byte outside escapes, and it reads back
// through the line reader of program files.
#include "editors_support.h"
#include "qx/util_buffile.h"
#include "qx/util_heap.h"

using namespace edtest;

namespace {

std::string scrambled(std::string line) {
    PRGSCRAMBLELINE(1, line.data());
    return line;
}

std::string unscrambled(std::string line) {
    PRGSCRAMBLELINE(0, line.data());
    return line;
}

bool escape(uint8_t c) { return c == 0x1B || c == 0x16 || c == 0xFF; }

// A scrambled line: no 0x00 (it is a C string), 0xFF only as token markers,
// any byte below 0x20 an escape or the byte after one.
void expect_readable(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<uint8_t>(s[i]);
        const bool after_escape = i > 0 && escape(static_cast<uint8_t>(s[i - 1]));
        if (c == 0xFF) {
            EXPECT_TRUE(i + 1 < s.size()) << "a marker ends the line";
        }
        if (c < 0x20 && c != 0x1B && c != 0x16) {
            EXPECT_TRUE(after_escape) << "byte " << int(c) << " at " << i;
        }
    }
}

TEST(EditorsScramble, EveryTextByteStaysATextByteAndComesBack) {
    for (int b = 0x20; b <= 0xFE; ++b) {
        const std::string line(1, char(b));
        const std::string s = scrambled(line);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_GE(uint8_t(s[0]), 0x20) << b;
        EXPECT_LT(uint8_t(s[0]), 0xFF) << b;
        EXPECT_EQ(unscrambled(s), line) << b;
    }
}

TEST(EditorsScramble, TokenIdsAndIndentationCountsComeBack) {
    for (int id = 1; id <= 0xFE; ++id) {
        for (const std::string& lead : {std::string("\xFF"), std::string("\xFF\xFF")}) {
            const std::string line = lead + char(id) + "x";
            const std::string s = scrambled(line);
            EXPECT_EQ(s.substr(0, lead.size()), lead);
            EXPECT_NE(uint8_t(s[lead.size()]), 0xFF);
            EXPECT_EQ(unscrambled(s), line) << id;
            expect_readable(s);
        }
        for (const char code : {'\x1B', '\x16'}) {
            const std::string line = std::string(1, code) + char(id) + "?";
            const std::string s = scrambled(line);
            EXPECT_EQ(s[0], code);
            EXPECT_EQ(unscrambled(s), line) << id;
            expect_readable(s);
        }
    }
}

class EditorsScrambleFile : public EditorsTest {};

TEST_F(EditorsScrambleFile, ScrambledLinesReadBackThroughTheLineReader) {
    // Crunched lines with tokens and counts that equal control codes, every
    // text byte in a string and in a remark, and an escape before a marker.
    std::vector<std::string> lines = {
        crunched("          ? 1 < 2 OR SGN(-1)"),     // count 10, tokens 0x0A, 0x0D, 0x1A
        crunched("             ? \"x\""),             // count 13
        "\xFF\xFF\x01 \x16\xFF\x0A\x1B\x1Bz",         // a token from 256 on, escapes in a row
        "",
    };
    std::string all_text;
    for (int b = 0x20; b <= 0xFE; ++b) all_text.push_back(char(b));
    lines.push_back(crunched("? \"" + all_text.substr(0, 120) + "\""));
    lines.push_back(crunched("' " + all_text.substr(120)));
    std::string file;
    for (const std::string& l : lines) {
        const std::string s = scrambled(l);
        expect_readable(s);
        file += s + "\r\n";
    }
    write("P.BIN", file);
    char path[] = "T:\\P.BIN";
    SUBHEAP heap = 0;
    ASSERT_EQ(SUBHEAPCREATE(&heap, 4096, 0), 0);
    BUFFILE* f = nullptr;
    ASSERT_EQ(BUFOPEN(path, 0x40, 0, heap, &f), 0);
    for (const std::string& l : lines) {
        char line[256];
        uint16_t length = 0;
        ASSERT_EQ(BUFREADLINE(f, line, sizeof line, &length), 0) << l;
        EXPECT_EQ(unscrambled(line), l);
    }
    BUFCLOSE(f);
    SUBHEAPDESTROY(heap);
}

}  // namespace
