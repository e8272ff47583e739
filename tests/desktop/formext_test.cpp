// External data of a form on the desktop: the selection bar's EXT button
// shows the text or the picture of the file an external field names in place
// of the name.
#include <csignal>
#include <string>

#include "desktop_support.h"
#include "docs_form.h"
#include "form_builder.h"
#include "qx/form.h"

namespace desktop {

TEST_F(ExternalDocsTest, TheExternalButtonShowsAFieldsTextInAForm) {
    // The helper writes NOTE.TXT with this text and a record whose DOC field names C:\NOTE.TXT, so
    // the form first shows that name and, once EXT is pressed, this text.
    ASSERT_NO_FATAL_FAILURE(make_docs_form("Hello from the file"));
    Process qx = start({"DOCF.QXV"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "formext-name"));
    // The EXT button on the selection bar; the picture test below presses the same spot.
    ASSERT_TRUE(xdo(x(), "mousemove 357 731 click 1"));
    ASSERT_TRUE(shows(x(), "formext-text"));
    end_with(qx, SIGTERM);
}

// A 24-bit picture of four coloured quarters with a dark frame.
std::string quarters_bmp(int w, int h) {
    // BMP pixel rows are padded to a multiple of four bytes: 64 pixels give 192 bytes, already
    // aligned, while 5 pixels would give 15, rounded up to 16.
    const int row = (w * 3 + 3) & ~3;
    // 54 bytes of headers (14 for the file, 40 for the info block) come before the rows.
    std::string b(54 + size_t(row) * h, '\0');
    // Writes v in n bytes, lowest byte first, as BMP fields are little-endian.
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = char(uint8_t(v >> (8 * i)));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, uint32_t(b.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(w), 4);
    // A positive height makes the rows run bottom-up, so y = 0 here is the picture's bottom row.
    put(22, uint32_t(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, uint32_t(row * h), 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool edge = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
            // The quarter's index: 0 or 1 for the left or right half, plus 0 or 2 for the half of
            // the rows.
            const int q = (x < w / 2 ? 0 : 1) + (y < h / 2 ? 0 : 2);
            static const uint32_t colours[4] = {0x2060D0, 0xE0C020, 0x30A040, 0xC03030};
            const uint32_t c = edge ? 0x202020 : colours[q];
            put(54 + size_t(y) * row + size_t(x) * 3, c, 3);
        }
    return b;
}

TEST_F(DesktopTest, TheExternalButtonShowsAFieldsPictureInAForm) {
    write("MAKE.QXP",
          "CREATE \"PHOTOS\"\nADD \"PICTURE;EXT;20\"\nADD \"NAME;TXT;12\"\nMAKE \"PHOTOS\"\n"
          "BLANK FILE \"PHOTOS\" : PICTURE = \"C:\\PHOTO.BMP,s\" : NAME = \"Photo\" : STORE FILE \"PHOTOS\"\n");
    write("PHOTO.BMP", quarters_bmp(64, 48));
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    {
        FormBuilder b("PHOTOF");
        ASSERT_TRUE(b.ok());
        // A larger box than the default, for the picture.
        b.add_text_box("Picture", "PHOTOS", 200, 200, 2000, 1500);
        b.add_text_box("Name", "PHOTOS", 200, 1900);
        ASSERT_EQ(b.save("C:\\PHOTOF.QXV"), 0);
    }
    Process qx = start({"PHOTOF.QXV"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "formext-picname"));
    ASSERT_TRUE(xdo(x(), "mousemove 357 731 click 1"));
    ASSERT_TRUE(shows(x(), "formext-picture"));
    // Pressed again, the name comes back.
    ASSERT_TRUE(xdo(x(), "mousemove 357 731 click 1"));
    ASSERT_TRUE(shows(x(), "formext-picname-again"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
