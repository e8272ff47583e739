/*
 * Checks the OEM, ANSI and Unicode character tables for code pages 437 and 865. Conversions
 * between the two 8-bit sets must round-trip for every character both contain, and UTF-8 must
 * carry every OEM byte there and back. Characters a page lacks fall back to a plain form with the
 * exact flag cleared. The OEM page is process-wide state set by set_oem_code_page, so the
 * parameterized fixture sets it in SetUp and restores 437 in TearDown, and the single tests set it
 * themselves.
 */
#include "qxplat/charset.h"

#include <cstring>
#include <string>

#include "testsupport.h"

using namespace qxplat;

namespace {

class CharsetTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { ASSERT_TRUE(set_oem_code_page(GetParam())); }
    void TearDown() override { set_oem_code_page(437); }
};

TEST_P(CharsetTest, CharactersBothSidesHaveRoundTrip) {
    int shared = 0;
    for (int c = 0; c < 256; ++c) {
        auto b = static_cast<uint8_t>(c);
        char32_t u = oem_to_unicode(b);
        bool in_ansi = false;
        // An OEM character counts as shared only if some ANSI byte maps to the same Unicode point,
        // which the inner loop finds by scanning all 256.
        for (int a = 0; a < 256; ++a) in_ansi |= ansi_to_unicode(static_cast<uint8_t>(a)) == u;
        if (!in_ansi) continue;
        ++shared;
        uint8_t a = oem_to_ansi(b);
        EXPECT_EQ(ansi_to_unicode(a), u) << std::hex << c;
        EXPECT_EQ(ansi_to_oem(a), b) << std::hex << c;
    }
    // More than 168 shared means that, beyond the 128 bytes of the lower half, at least 41 upper
    // bytes have an exact ANSI counterpart.
    EXPECT_GT(shared, 128 + 40);
    for (int c = 0; c < 256; ++c) {
        auto a = static_cast<uint8_t>(c);
        char32_t u = ansi_to_unicode(a);
        bool in_oem = false;
        for (int o = 0; o < 256; ++o) in_oem |= oem_to_unicode(static_cast<uint8_t>(o)) == u;
        if (in_oem) {
            // Only ANSI characters that some OEM byte also holds must come back unchanged; the
            // others fall to a plain form and need not.
            EXPECT_EQ(oem_to_ansi(ansi_to_oem(a)), a) << std::hex << c;
        }
    }
}

TEST_P(CharsetTest, Utf8RoundTripOfEveryOemByte) {
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    bool exact = false;
    EXPECT_EQ(utf8_to_oem(oem_to_utf8(all), &exact), all);
    EXPECT_TRUE(exact);
    std::string ansi(all.size(), 0);
    OemToAnsiBuff(all.data(), ansi.data(), all.size());
    EXPECT_EQ(utf8_to_ansi(ansi_to_utf8(ansi), &exact), ansi);
}

// Every character of the basic plane reads into the page as its table says:
// the first byte that stands for it, else a plain form that is not exact.
TEST_P(CharsetTest, EveryCharacterReadsAsTheTableSays) {
    // Encodes u as two- or three-byte UTF-8, enough for the range 0x80 to 0xFFFF walked below; for
    // example 0xE9 gives C3 A9.
    auto utf8 = [](char32_t u) {
        std::string b;
        if (u < 0x800) {
            b += char(0xC0 | (u >> 6));
        } else {
            b += char(0xE0 | (u >> 12));
            b += char(0x80 | ((u >> 6) & 0x3F));
        }
        b += char(0x80 | (u & 0x3F));
        return b;
    };
    for (char32_t u = 0x80; u < 0x10000; ++u) {
        // Surrogate code points have no valid UTF-8 form, so they are skipped.
        if (u >= 0xD800 && u < 0xE000) continue;
        int oem = -1, ansi = -1;
        // Scanning down from 255 leaves oem and ansi at the lowest upper byte that maps to u, the
        // first byte the table gives; -1 means the page lacks u.
        for (int c = 255; c >= 0x80; --c) {
            if (oem_to_unicode(uint8_t(c)) == u) oem = c;
            if (ansi_to_unicode(uint8_t(c)) == u) ansi = c;
        }
        bool exact = false;
        const std::string o = utf8_to_oem(utf8(u), &exact);
        // Every character, found or not, must read as exactly one byte.
        ASSERT_EQ(o.size(), 1u) << std::hex << uint32_t(u);
        EXPECT_EQ(exact, oem >= 0) << std::hex << uint32_t(u);
        if (oem >= 0) EXPECT_EQ(uint8_t(o[0]), oem) << std::hex << uint32_t(u);
        const std::string a = utf8_to_ansi(utf8(u), &exact);
        ASSERT_EQ(a.size(), 1u) << std::hex << uint32_t(u);
        EXPECT_EQ(exact, ansi >= 0) << std::hex << uint32_t(u);
        if (ansi >= 0) EXPECT_EQ(uint8_t(a[0]), ansi) << std::hex << uint32_t(u);
    }
}

INSTANTIATE_TEST_SUITE_P(CodePages, CharsetTest, ::testing::Values(437, 865));

TEST(Charset, NordicPageIsToldByCharacter9B) {
    ASSERT_TRUE(set_oem_code_page(865));
    EXPECT_EQ(oem_code_page(), 865);
    EXPECT_EQ(oem_to_ansi(0x9B), 0xF8);  // o with stroke
    EXPECT_EQ(oem_upper(0x9B), 0x9D);
    ASSERT_TRUE(set_oem_code_page(437));
    EXPECT_EQ(oem_to_ansi(0x9B), 0xA2);  // cent sign
    // 850 is not a supported page, so the call fails.
    EXPECT_FALSE(set_oem_code_page(850));
}

TEST(Charset, MissingCharactersTakeTheirPlainForm) {
    ASSERT_TRUE(set_oem_code_page(437));
    struct Case {
        uint8_t oem;
        uint8_t ansi;
    } oem_cases[] = {{0xC4, '-'}, {0xB3, '|'}, {0xC5, '+'}, {0xE0, 'a'}, {0x41, 'A'}, {0x82, 0xE9}};
    // ASCII bytes such as 0x41 pass through unchanged.
    for (auto c : oem_cases) EXPECT_EQ(oem_to_ansi(c.oem), c.ansi) << std::hex << int(c.oem);
    EXPECT_EQ(ansi_to_oem(0xC0), 'A');  // A grave has no OEM form
    EXPECT_EQ(ansi_to_oem(0x80), 'E');  // euro sign
    bool exact = true;
    EXPECT_EQ(utf8_to_oem("\xE2\x82\xAC", &exact), "E");
    EXPECT_FALSE(exact);
    // A malformed sequence reads as "?".
    EXPECT_EQ(utf8_to_oem("\xff", &exact), "?");  // malformed UTF-8
}

TEST(Charset, InPlaceConversionAndUpperCase) {
    ASSERT_TRUE(set_oem_code_page(437));
    char text[] = "Caf\x82 \x84";
    // Source and destination may be the same buffer, so the conversion works in place.
    OemToAnsi(text, text);
    EXPECT_STREQ(text, "Caf\xE9 \xE4");
    AnsiToOem(text, text);
    EXPECT_STREQ(text, "Caf\x82 \x84");
    EXPECT_EQ(oem_upper('a'), 'A');
    EXPECT_EQ(oem_upper(0x82), 0x90);
    // Upper-casing may leave the upper half: 0x83 maps to ASCII 'A', while 0x82 and 0x84 map to
    // other upper bytes, and digits are unchanged.
    EXPECT_EQ(oem_upper(0x83), 'A');
    EXPECT_EQ(oem_upper(0x84), 0x8E);
    EXPECT_EQ(oem_upper('1'), '1');
}

}  // namespace
