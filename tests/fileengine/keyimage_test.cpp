// Key images: encodings, order, comparison, and value conversion.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "fe_support.h"
#include "qx/fe_storage.h"

namespace {

// Builds a value's key image in a KEYIMAGE_MAX stack buffer and copies out exactly k.length bytes.
// The tests below can then use std::vector's lexicographic comparison as byte-wise key order.
std::vector<uint8_t> image(uint16_t type, uint16_t key_format, const void* v) {
    uint8_t buf[KEYIMAGE_MAX];
    KEYIMAGE k{0, buf};
    qx::fe::key_image(type, key_format, v, &k);
    return std::vector<uint8_t>(buf, buf + k.length);
}

// The helpers fix the key format at 5 and pass the value's address; imgt passes the text's
// zero-terminated characters.
std::vector<uint8_t> img16(int16_t v) {
    return image(FA_INT16, 5, &v);
}
std::vector<uint8_t> img32(int32_t v) {
    return image(FA_INT32, 5, &v);
}
std::vector<uint8_t> imgr(double v) {
    return image(FA_REAL, 5, &v);
}
std::vector<uint8_t> imgt(const std::string& t) {
    return image(FA_TEXT, 5, t.c_str());
}

// True when the image's only zero byte is its last. The loop stops one short of the end, so any
// earlier zero fails, and an empty vector fails too. For {0x41, 0x00} the loop sees 0x41 and the
// final 0 passes.
bool no_inner_zero(const std::vector<uint8_t>& v) {
    for (size_t i = 0; i + 1 < v.size(); ++i)
        if (v[i] == 0) return false;
    return !v.empty() && v.back() == 0;
}

TEST(KeyImage, Int16AllValuesSortInOrder) {
    std::vector<uint8_t> prev = img16(-32768);
    // The smallest int16 is expected to take lead byte 0x01 and a four-byte image.
    EXPECT_EQ(prev[0], 0x01);
    EXPECT_EQ(prev.size(), 4u);
    // Walks every remaining int16 in ascending order. Each image must be strictly greater than the
    // one before, zero-terminated with no inner zero, and never start with 0xFF.
    for (int v = -32767; v <= 32767; ++v) {
        auto cur = img16(int16_t(v));
        ASSERT_TRUE(no_inner_zero(cur)) << v;
        ASSERT_LT(prev, cur) << v;
        ASSERT_NE(cur[0], 0xFF) << v;
        // For values whose high byte is 0x7E or 0x7F, such as 0x7E00 = 32256, the lead byte is
        // expected to be 0xFE. Those two high bytes share one lead byte, and the ASSERT_LT above
        // shows order still holds through the later bytes.
        if (((v >> 8) & 0xFF) == 0x7E || ((v >> 8) & 0xFF) == 0x7F) {
            ASSERT_EQ(cur[0], 0xFE) << v;
        }
        prev = cur;
    }
}

TEST(KeyImage, Int32AndRealSortInOrder) {
    std::mt19937 rng(7);
    // Fixed edge values plus 2000 draws from a seeded generator. 0x7EFFFFFF and 0x7F000000
    // straddle the same high-byte boundary the int16 test checks.
    std::vector<int32_t> ints = {INT32_MIN, -1, 0, 1, INT32_MAX, 0x7EFFFFFF, 0x7F000000};
    for (int i = 0; i < 2000; ++i) ints.push_back(int32_t(rng()));
    std::sort(ints.begin(), ints.end());
    for (size_t i = 1; i < ints.size(); ++i) {
        auto a = img32(ints[i - 1]), b = img32(ints[i]);
        ASSERT_EQ(b.size(), 6u);
        ASSERT_TRUE(no_inner_zero(b));
        ASSERT_NE(b[0], 0xFF);
        // Random draws can repeat after sorting; equal values must give identical images.
        if (ints[i - 1] < ints[i]) {
            ASSERT_LT(a, b) << ints[i];
        } else {
            ASSERT_EQ(a, b);
        }
    }
    std::uniform_real_distribution<double> d(-1e9, 1e9);
    // Reals are checked only where a value strictly increases, so equal neighbours impose nothing.
    std::vector<double> reals = {-1e300, -1.0, -0.5, 0.0, 0.5, 1.0, 1e300};
    for (int i = 0; i < 2000; ++i) reals.push_back(d(rng));
    std::sort(reals.begin(), reals.end());
    for (size_t i = 1; i < reals.size(); ++i) {
        auto a = imgr(reals[i - 1]), b = imgr(reals[i]);
        ASSERT_EQ(b.size(), 11u);
        ASSERT_TRUE(no_inner_zero(b));
        if (reals[i - 1] < reals[i]) {
            ASSERT_LT(a, b);
        }
    }
    // Expected lead bytes: 0x01 for a negative real, 0x03 for zero.
    EXPECT_EQ(imgr(-1.0)[0], 0x01);
    EXPECT_EQ(imgr(0.0)[0], 0x03);
}

TEST(KeyImage, DatesByKeyFormat) {
    int32_t day = 730000;
    // Date and time values key as int32 under formats 5 and 1, but as a real under format 0. The
    // unknown type 0x40 and a null value pointer both give the two-byte image {0x01, 0}.
    EXPECT_EQ(image(FA_DATE, 5, &day), img32(day));
    EXPECT_EQ(image(FA_TIME, 1, &day), img32(day));
    EXPECT_EQ(image(FA_DATE, 0, &day), imgr(730000.0));
    EXPECT_EQ(image(0x40, 5, &day), (std::vector<uint8_t>{0x01, 0}));
    EXPECT_EQ(image(FA_INT16, 5, nullptr), (std::vector<uint8_t>{0x01, 0}));
}

TEST(KeyImage, Texts) {
    // The empty text keys like a null value, and letters fold case. A text of 150 characters gives
    // 101 bytes, which is 100 characters plus the terminator. A prefix sorts before its extension.
    EXPECT_EQ(imgt(""), (std::vector<uint8_t>{0x01, 0}));
    EXPECT_EQ(imgt("ABC"), imgt("abc"));
    EXPECT_EQ(imgt(std::string(150, 'x')).size(), 101u);
    EXPECT_LT(imgt("ab"), imgt("abc"));
    // A first character 0xFF is keyed as a blank: never the sentinel.
    auto ff = imgt(
        "\xFF"
        "abc");
    EXPECT_NE(ff[0], 0xFF);
    EXPECT_EQ(ff, imgt(" abc"));
}

TEST(KeyImage, Compare) {
    auto a = imgt("ab"), b = imgt("abc");
    // Wraps the vectors as KEYIMAGE records. Lengths include the trailing zero, so "ab" is 3 bytes
    // and "abc" 4.
    KEYIMAGE ka{uint16_t(a.size()), a.data()}, kb{uint16_t(b.size()), b.data()};
    EXPECT_EQ(ka.length, 3);
    EXPECT_EQ(kb.length, 4);
    // FILEKEYCOMPARE returns only a sign. "ab" is lower because its terminating 0 meets a nonzero
    // byte of "abc", since images have no inner zero.
    EXPECT_LT(FILEKEYCOMPARE(&ka, &kb), 0);
    EXPECT_GT(FILEKEYCOMPARE(&kb, &ka), 0);
    auto c = imgt("ab");
    KEYIMAGE kc{uint16_t(c.size()), c.data()};
    EXPECT_EQ(FILEKEYCOMPARE(&ka, &kc), 0);
}

// Each call adds a fresh field F1, F2, and so on to the object CONV, created on first use, and
// sets its attr to the requested type. Conversions can then be aimed at fields of known types.
class ConvertTest : public fetest::SessionTest {
protected:
    FIELDREC* field(uint16_t type) {
        if (!file) file = object("CONV");
        FIELDREC* f = nullptr;
        std::string name = "F" + std::to_string(++count);
        EXPECT_EQ(FILENEWFIELD(file, name.c_str(), &f), 0);
        f->attr = type;
        return f;
    }
    FILEOBJECT* file = nullptr;
    int count = 0;
};

// Points the DML_TEXT value at t without copying; the length is strlen narrowed to uint16_t.
DMLVALUE text_value(const char* t) {
    DMLVALUE v{};
    v.type = DML_TEXT;
    v.v.str.text = const_cast<char*>(t);
    v.v.str.len = uint16_t(std::strlen(t));
    return v;
}

TEST_F(ConvertTest, TextToNumbers) {
    // With ',' as decimal and '.' as thousands, "-1.234,5" reads as -1234.5. An integer parse of
    // "12abc" stops at 12, and "  --7" is expected to give 7.
    session->seps.decimal = ',';
    session->seps.thousands = '.';
    char buf[32];
    DMLVALUE v = text_value("-1.234,5");
    ASSERT_EQ(FILECONVERTVALUE(&v, field(FA_REAL), buf), 0);
    EXPECT_EQ(v.type, FA_REAL);
    EXPECT_DOUBLE_EQ(v.v.real, -1234.5);
    v = text_value("12abc");
    ASSERT_EQ(FILECONVERTVALUE(&v, field(FA_INT32), buf), 0);
    EXPECT_EQ(v.v.i32, 12);
    v = text_value("  --7");
    ASSERT_EQ(FILECONVERTVALUE(&v, field(FA_INT16), buf), 0);
    EXPECT_EQ(v.v.i16, 7);
    v = text_value("x");
    EXPECT_EQ(FILECONVERTVALUE(&v, field(0), buf), 20);
}

TEST_F(ConvertTest, NumbersBetweenWidths) {
    char buf[32];
    DMLVALUE v{};
    v.type = DML_FLOAT;
    v.v.real = 40000.0;
    // 40000 does not fit int16, so code 38 is returned and v keeps its DML_FLOAT type. -3.9
    // becomes -3, and 3e9 lies beyond int32 for a date.
    EXPECT_EQ(FILECONVERTVALUE(&v, field(FA_INT16), buf), 38);
    EXPECT_EQ(v.type, DML_FLOAT);
    v.v.real = -3.9;
    ASSERT_EQ(FILECONVERTVALUE(&v, field(FA_INT32), buf), 0);
    EXPECT_EQ(v.v.i32, -3);
    // The type is reset because the successful conversion just above changed it.
    v.type = DML_FLOAT;
    v.v.real = 3e9;
    EXPECT_EQ(FILECONVERTVALUE(&v, field(FA_DATE), buf), 38);
    v.type = DML_INTEGER;
    v.v.i16 = -5;
    ASSERT_EQ(FILECONVERTVALUE(&v, field(FA_REAL), buf), 0);
    EXPECT_DOUBLE_EQ(v.v.real, -5.0);
    v.type = DML_LONG;
    v.v.i32 = 5;
    ASSERT_EQ(FILECONVERTVALUE(&v, field(FA_INT32), buf), 0);  // shares a bit: unchanged
    EXPECT_EQ(v.type, DML_LONG);
}

TEST_F(ConvertTest, DatesAndTimes) {
    char buf[32];
    DMLVALUE v{};
    v.type = DML_DATE;
    v.v.i32 = 730000;
    // Round trip: a date rendered to text in buf, then parsed through a field with the default
    // date format, must give 730000 again.
    ASSERT_EQ(FILECONVERTVALUE(&v, field(FA_TEXT), buf), 0);
    EXPECT_EQ(v.type, FA_TEXT);
    EXPECT_GT(v.v.str.len, 0);
    // Copied out because the next conversion writes into the same buf.
    std::string shown(buf);
    FIELDREC* date = field(FA_DATE);
    date->format.date = qx::fe::default_date_format();
    DMLVALUE back = text_value(shown.c_str());
    ASSERT_EQ(FILECONVERTVALUE(&back, date, buf), 0);
    EXPECT_EQ(back.type, FA_DATE);
    EXPECT_EQ(back.v.i32, 730000);
    DMLVALUE empty = text_value("");
    // Empty text parses to day 0. Text that cannot be parsed fails and leaves the value's type as
    // DML_TEXT.
    ASSERT_EQ(FILECONVERTVALUE(&empty, date, buf), 0);
    EXPECT_EQ(empty.v.i32, 0);
    DMLVALUE bad = text_value("not a date");
    EXPECT_NE(FILECONVERTVALUE(&bad, date, buf), 0);
    EXPECT_EQ(bad.type, DML_TEXT);
    v.type = DML_TIME;
    v.v.i32 = 3600000;
    // The time 3600000 renders to a text containing a '1'; an object value cannot be converted to
    // text.
    ASSERT_EQ(FILECONVERTVALUE(&v, field(FA_TEXT), buf), 0);
    EXPECT_NE(std::string(buf).find("1"), std::string::npos);
    DMLVALUE obj{};
    obj.type = DML_OBJECT;
    EXPECT_EQ(FILECONVERTVALUE(&obj, field(FA_TEXT), buf), 20);
}

TEST_F(ConvertTest, NumberToTextAndKeyOfValue) {
    char buf[32];
    DMLVALUE v{};
    v.type = DML_LONG;
    v.v.i32 = 42;
    ASSERT_EQ(FILECONVERTVALUE(&v, field(FA_TEXT), buf), 0);
    EXPECT_EQ(v.type, FA_TEXT);
    // The converted text lives in the caller's buf, not in new storage.
    EXPECT_EQ(v.v.str.text, buf);
    EXPECT_NE(std::string(buf).find("42"), std::string::npos);

    INDEXREC* ix = nullptr;
    ASSERT_EQ(FILENEWINDEX(file, "IX", &ix), 0);
    // A key built from a value follows the index's key field type. The text "77" converted for an
    // int16 field gives the same bytes as img16(77).
    ix->key_field = field(FA_INT16);
    DMLVALUE t = text_value("77");
    uint8_t kb[KEYIMAGE_MAX];
    KEYIMAGE k{0, kb};
    ASSERT_EQ(FILEKEYFROMVALUE(ix, &t, &k), 0);
    EXPECT_EQ(std::vector<uint8_t>(kb, kb + k.length), img16(77));
    DMLVALUE none{};
    none.type = 0x40;
    // A value of type 0x40 keys as the two-byte {0x01, 0} image, matching the null case in
    // DatesByKeyFormat.
    ASSERT_EQ(FILEKEYFROMVALUE(ix, &none, &k), 0);
    EXPECT_EQ(k.length, 2);
    EXPECT_EQ(kb[0], 0x01);
    // A text key cut at its length, not at a zero byte.
    ix->key_field = field(FA_TEXT);
    DMLVALUE part = text_value("abcdef");
    part.v.str.len = 3;
    ASSERT_EQ(FILEKEYFROMVALUE(ix, &part, &k), 0);
    EXPECT_EQ(std::vector<uint8_t>(kb, kb + k.length), imgt("abc"));
}

}  // namespace
