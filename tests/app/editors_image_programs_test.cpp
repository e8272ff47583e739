// SHOW through the main program: the picture of a record in its image
// window (screen pictures compared with tests/data/shell), an empty field,
// a field that is not external.
#include <cstdlib>
#include <fstream>

#include "program_runner.h"
#include "qxplat/gdi.h"
#include "screen_golden.h"

namespace {

class ShowPrograms : public qxtest::ProgramsTest {
protected:
    void SetUp() override {
        ProgramsTest::SetUp();
        write("MK.QXP",
              "CREATE \"PHOTOS\"\nADD \"Name;TXT;20\"\nADD \"Picture;EXT;20\"\nMAKE \"PHOTOS\"\n"
              "BLANK : Name = \"Ann\" : Picture = \"PHOTO.BMP\" : STORE\n"
              "BLANK : Name = \"Bob\" : Picture = \"WIDE.BMP,s\" : STORE\n"
              "BLANK : Name = \"Cy\" : STORE\nCLOSE\n");
        write_picture("PHOTO.BMP", 900, 120);
        write_picture("WIDE.BMP", 900, 500);
        const Run made = run("qx30", "MK.QXP");
        ASSERT_EQ(made.status, 0) << made.err;
    }
    // A 24-bit picture of bands and squares at 96 pixels per inch.
    void write_picture(const std::string& name, int w, int h) {
        const int row = (w * 3 + 3) & ~3;
        std::string b(54 + size_t(row) * h, '\0');
        auto put = [&](size_t at, uint32_t v, int n) {
            for (int i = 0; i < n; ++i) b[at + i] = char(v >> (8 * i));
        };
        b[0] = 'B';
        b[1] = 'M';
        put(2, uint32_t(b.size()), 4);
        put(10, 54, 4);
        put(14, 40, 4);
        put(18, uint32_t(w), 4);
        put(22, uint32_t(h), 4);
        put(26, 1, 2);
        put(28, 24, 2);
        put(38, 3780, 4);
        put(42, 3780, 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                char* p = &b[54 + size_t(y) * row + size_t(x) * 3];
                p[0] = char(x * 255 / w);
                p[1] = char((x / 40 + y / 40) % 2 ? 200 : 60);
                p[2] = char(y * 255 / h);
            }
        write(name, b);
    }
    // The data windows' part of a screen picture compared with (or, with
    // QX_UPDATE_GOLDEN=1, written to) a PNG of tests/data/shell.
    ::testing::AssertionResult part_matches(const std::string& shot, const std::string& name) {
        return qxtest::shot_matches_png(
            (dir() / shot).string(), qxplat::RECT{0, 64, 800, 64 + 520},
            (source_root() / "tests" / "data" / "shell" / (name + ".png")).string(), name);
    }
};

TEST_F(ShowPrograms, ARecordsPictureShowsInItsImageWindow) {
    write("SHOWPIC.QXP", "OPEN FILE \"PHOTOS\"\nSELECT FIRST\nSHOW Picture\n");
    const Run r = run("qx30", "SHOWPIC.QXP", "", "QX_SCREENSHOT=pic.png");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(part_matches("pic.png", "image-showpic"));
    // Scaled to the window: no bars.
    write("SCALED.QXP", "OPEN FILE \"PHOTOS\"\nSELECT FIRST\nSELECT NEXT\nSHOW Picture\n");
    const Run scaled = run("qx30", "SCALED.QXP", "", "QX_SCREENSHOT=scaled.png");
    EXPECT_EQ(scaled.status, 0) << scaled.err;
    EXPECT_TRUE(part_matches("scaled.png", "image-scaled"));
}

TEST_F(ShowPrograms, EmptyFieldsShowNothingAndTextFieldsAreRefused) {
    write("EMPTY.QXP", "OPEN FILE \"PHOTOS\"\nSELECT LAST\nSHOW Picture\n? \"on\"\n");
    const Run empty = run("qx30", "EMPTY.QXP");
    EXPECT_EQ(empty.out, "on\n");
    EXPECT_EQ(empty.status, 0) << empty.err;
    write("NAME.QXP", "OPEN FILE \"PHOTOS\"\nSELECT FIRST\nSHOW Name\n? \"not reached\"\n");
    const Run name = run("qx30", "NAME.QXP");
    EXPECT_EQ(name.out, "");
    EXPECT_EQ(name.status, 1);
    EXPECT_NE(name.err.find("Not an external field"), std::string::npos) << name.err;
    EXPECT_NE(name.err.find("Name"), std::string::npos) << name.err;
}

// The image window SHOW opens takes the focus; a key wait of the program
// still gets the lines typed.
TEST_F(ShowPrograms, AKeyWaitGetsTheKeysTypedIntoThePicture) {
    write("WAITS.QXP",
          "OPEN FILE \"PHOTOS\"\nSELECT FIRST\nSHOW Picture\nWAIT k$\n? \"got \" + k$\n"
          "WAIT KEY\nGET k$\n? \"then \" + k$\n");
    const Run r = run("qx30", "WAITS.QXP", "x{}\ny{}\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "got x\nthen y\n");
}

}  // namespace
