// A program's own icon-bar button on the desktop: WAIT ICON takes a click
// on it, and the button's number reaches the program's variable.
#include <cstdint>
#include <string>

#include "desktop_support.h"

namespace desktop {

namespace {

// A 24 x 22 picture of red and white stripes as a 24-bit BMP file.
std::string striped_bmp() {
    const int w = 24, h = 22, row = (w * 3 + 3) & ~3;
    std::string pixels;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) pixels += (x + y) % 6 < 3 ? std::string("\0\0\xC8", 3) : std::string("\xFF\xFF\xFF");
        pixels.append(size_t(row - w * 3), '\0');
    }
    std::string f;
    auto u16 = [&f](uint32_t v) { f += char(v & 0xFF), f += char((v >> 8) & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    f += "BM";
    u32(uint32_t(54 + pixels.size())), u32(0), u32(54);
    u32(40), u32(w), u32(h), u16(1), u16(24), u32(0), u32(uint32_t(pixels.size())), u32(2835), u32(2835), u32(0),
        u32(0);
    return f + pixels;
}

}  // namespace

TEST_F(DesktopTest, AProgramsIconButtonIsClickedDuringWaitIcon) {
    write("P.BMP", striped_bmp());
    write("ICN.QXP",
          "ICON 1, \"P.BMP\", \"\", 1, \"\", 7\nICON ON c%\n? \"Click\"\nWAIT ICON\nDIM a%(2)\n"
          "IF c% <> 7 THEN a%(3) = 1\n");
    Process qx = start({"ICN.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "icon-wait"));
    // A click beside the button is no choice; the one on it is.
    ASSERT_TRUE(xdo(x(), "mousemove 400 300 click 1"));
    ASSERT_TRUE(xdo(x(), "mousemove 20 52 click 1"));
    EXPECT_EQ(qx.wait(60000), 0) << qx.err();
}

}  // namespace desktop
