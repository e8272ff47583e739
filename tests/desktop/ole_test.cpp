// Objects on a desktop: a record's linked object shown in its window, its
// verbs in the Edit menu's object pop-up, and the Links dialog by its keys (Update Now on a link whose document cannot
// be reached).
#include <csignal>
#include <string>

#include "desktop_support.h"

namespace desktop {

namespace {

void put32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b += char(v >> (8 * i));
}
void put_str(std::string& b, const std::string& s) {
    put32(b, uint32_t(s.size() + 1));
    b += s;
    b += '\0';
}

// A link to a worksheet with a picture of 96 x 64 pixels in squares.
std::string link_object() {
    std::string b;
    put32(b, 0x0501);
    put32(b, 1);
    put_str(b, "Sheet");
    put_str(b, "C:\\BUDGET.XLS");
    put_str(b, "R1C1:R4C4");
    put32(b, 0);  // network name
    put32(b, 0);
    put32(b, 0);  // automatic
    put32(b, 0x0501);
    put32(b, 5);
    put_str(b, "DIB");
    put32(b, 2540);
    put32(b, 1693);
    const int w = 96, h = 64, row = w * 3;
    std::string dib;
    put32(dib, 40);
    put32(dib, w);
    put32(dib, h);
    dib += std::string("\1\0\x18\0", 4);
    for (int i = 0; i < 6; ++i) put32(dib, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool dark = (x / 16 + y / 16) % 2;
            dib += char(dark ? 0x90 : 0x30);
            dib += char(dark ? 0x40 : 0xB0);
            dib += char(dark ? 0x20 : 0xE0);
        }
    (void)row;
    put32(b, uint32_t(dib.size()));
    return b + dib;
}

// An objects file holding one object as object 1.
std::string objects_file(const std::string& object) {
    const size_t blocks = (object.size() + 251) / 252;
    std::string f;
    put32(f, 0);
    put32(f, 0);
    put32(f, 1);
    put32(f, uint32_t(blocks + 1));
    f += std::string("\0\1\5\0", 4);
    f.resize(256, '\0');
    for (size_t i = 0; i < blocks; ++i) {
        const uint32_t next = i + 1 < blocks ? uint32_t(i + 2) : 0;
        put32(f, next | (i == 0 ? 0x80000000u : 0));
        std::string piece = object.substr(i * 252, 252);
        piece.resize(252, '\0');
        f += piece;
    }
    return f;
}

}  // namespace

TEST_F(DesktopTest, ALinkedObjectShowsAndTheLinksDialogWorksByKeys) {
    write("win/QXREG.DAT",
          "Sheet = Worksheet\nSheet\\protocol\\StdFileEditing\\server = sheet\n"
          "Paint = Paint Picture\nPaint\\protocol\\StdFileEditing\\server = paint\n");
    write("MAKE.QXP",
          "CREATE \"DOCS\"\nADD \"Name;TXT;10\"\nADD \"Picture;EXT;20\"\nMAKE \"DOCS\"\n"
          "BLANK : Name = \"Budget\" : Picture = \"sheet.ole,1\" : STORE\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    write("DOCS.QXO", objects_file(link_object()));
    write("SHOW.QXP", "OPEN FILE \"DOCS\"\nSELECT FIRST\nSHOW Picture\nWAIT MENU\nWAIT MENU\nWAIT MENU\nWAIT MENU\n");
    Process qx = start({"SHOW.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "ole-window"));
    // Edit, Links: the link is automatic; Update Now cannot reach its
    // document: the message, then the row reads "Unavailable" and Update
    // Now is grey.
    ASSERT_TRUE(xdo(x(), "key alt+e k"));
    ASSERT_TRUE(shows(x(), "ole-links"));
    ASSERT_TRUE(xdo(x(), "key alt+u"));
    ASSERT_TRUE(shows(x(), "ole-link-failed"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "ole-links-unavailable"));
    ASSERT_TRUE(xdo(x(), "key Escape"));
    end_with(qx, SIGTERM);
}

// The Edit menu's object pop-up, opened by its mnemonic, carries the shown
// object's class name and its verbs (the class lists none: "&Edit").
TEST_F(DesktopTest, TheObjectPopUpShowsTheShownObjectsVerbs) {
    write("win/QXREG.DAT", "Sheet = Worksheet\nSheet\\protocol\\StdFileEditing\\server = sheet\n");
    write("MAKE.QXP",
          "CREATE \"DOCS\"\nADD \"Name;TXT;10\"\nADD \"Picture;EXT;20\"\nMAKE \"DOCS\"\n"
          "BLANK : Name = \"Budget\" : Picture = \"sheet.ole,1\" : STORE\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    write("DOCS.QXO", objects_file(link_object()));
    write("SHOW.QXP", "OPEN FILE \"DOCS\"\nSELECT FIRST\nSHOW Picture\nWAIT MENU\nWAIT MENU\n");
    Process qx = start({"SHOW.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "ole-window"));
    ASSERT_TRUE(xdo(x(), "key alt+e"));
    ASSERT_TRUE(xdo(x(), "key o"));
    ASSERT_TRUE(shows(x(), "ole-object-menu"));
    ASSERT_TRUE(xdo(x(), "key Escape Escape"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
