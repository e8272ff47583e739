// An image window on a desktop: a record's picture shown by SHOW, scrolled
// by its keys and by the mouse on its scroll bar.
#include <csignal>
#include <cstdlib>
#include <string>

#include "desktop_support.h"

namespace desktop {

namespace {

// A 24-bit picture of squares at 96 pixels per inch.
std::string picture(int w, int h) {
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
            p[1] = char((x / 50 + y / 50) % 2 ? 210 : 50);
            p[2] = char(y * 255 / h);
        }
    return b;
}

// The system-menu box of the image window that SHOW opens in the main
// window, and the menu's Close.
constexpr At kSystemBox{40, 102};
constexpr At kCloseItem{67, 220};

std::string click(int x, int y) {
    return "mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1";
}

}  // namespace

TEST_F(DesktopTest, AnImageWindowScrollsByItsKeysAndItsBars) {
    write("BIG.BMP", picture(1400, 1000));
    write("PIC.QXP",
          "CREATE \"PHOTOS\"\nADD \"Picture;EXT;20\"\nMAKE \"PHOTOS\"\n"
          "BLANK : Picture = \"BIG.BMP\" : STORE\nSHOW Picture\nWAIT MENU\n");
    Process qx = start({"PIC.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "image-open"));
    // A click on the picture brings its window forward; End goes to the
    // bottom right, Home back.
    ASSERT_TRUE(xdo(x(), click(300, 300)));
    ASSERT_TRUE(xdo(x(), "key End"));
    ASSERT_TRUE(shows(x(), "image-end"));
    ASSERT_TRUE(xdo(x(), "key Home"));
    ASSERT_TRUE(shows(x(), "image-open"));
    // The horizontal bar's right arrow moves by half the window.
    ASSERT_TRUE(xdo(x(), click(745, 554)));
    ASSERT_TRUE(shows(x(), "image-right"));
    end_with(qx, SIGTERM);
}

TEST_F(DesktopTest, NextAndPreviousExternalShowARecordsOtherPicture) {
    write("FRONT.BMP", picture(300, 200));
    write("BACK.BMP", picture(200, 300));
    write("CARDS.QXP",
          "CREATE \"CARDS\"\nADD \"Front;EXT;20\"\nADD \"Back;EXT;20\"\nMAKE \"CARDS\"\n"
          "BLANK : Front = \"FRONT.BMP\" : Back = \"BACK.BMP\" : STORE\nSHOW Front\n"
          "again: WAIT MENU\nGOTO again\n");
    Process qx = start({"CARDS.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "extstep-front"));
    // View, Next External: the back; View, Previous External: the front.
    ASSERT_TRUE(xdo(x(), "key alt+v x"));
    ASSERT_TRUE(shows(x(), "extstep-back"));
    ASSERT_TRUE(xdo(x(), "key alt+v v"));
    ASSERT_TRUE(shows(x(), "extstep-front-again"));
    end_with(qx, SIGTERM);
}

// While the program waits for a key, the keys typed into the image window
// that has the focus are the program's.
TEST_F(DesktopTest, AProgramWaitingForAKeyGetsTheKeysOfItsImageWindow) {
    write("B4.BMP", picture(1400, 1000));
    write("KEY.QXP",
          "SHOW \"B4.BMP\"\nWAIT k$\nOPEN \"KEY.TXT\" FOR OUTPUT : ? k$ : CLOSE OUTPUT\n"
          "WAIT KEY\nGET k$\nOPEN \"KEY2.TXT\" FOR OUTPUT : ? k$ : CLOSE OUTPUT\n"
          "again: WAIT MENU\nGOTO again\n");
    Process qx = start({"KEY.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "imagekey-open"));
    ASSERT_TRUE(xdo(x(), "key z"));
    ASSERT_TRUE(file_holds("KEY.TXT", "z\r\n"));
    ASSERT_TRUE(xdo(x(), "key q"));
    ASSERT_TRUE(file_holds("KEY2.TXT", "q\r\n"));
    // Waiting for a menu choice, the picture takes its keys again.
    ASSERT_TRUE(xdo(x(), "key End"));
    ASSERT_TRUE(shows(x(), "imagekey-end"));
    end_with(qx, SIGTERM);
}

// A closed image window takes its object out of the Windows collection, so
// the picture shows again: closed by Ctrl+F4 and by its close box.
TEST_F(DesktopTest, AClosedImageWindowShowsItsPictureAgain) {
    write("B4.BMP", picture(300, 200));
    Process qx = start();
    ASSERT_TRUE(qx.started());
    ASSERT_NO_FATAL_FAILURE(to_idle(x()));
    auto command = [&](const std::string& line) {
        ASSERT_TRUE(xdo(x(), "key alt+p c"));
        ASSERT_TRUE(xdo(x(), "type '" + line + "'"));
        ASSERT_TRUE(xdo(x(), "key Return"));
    };
    const std::string count = "OPEN \"N.TXT\" FOR OUTPUT : ? Quaxel.Windows.Count : CLOSE OUTPUT";
    ASSERT_NO_FATAL_FAILURE(command(count));
    ASSERT_TRUE(file_holds("N.TXT", "1\r\n"));
    ASSERT_NO_FATAL_FAILURE(command("SHOW \"B4.BMP\""));
    ASSERT_TRUE(shows(x(), "reshow-open"));
    ASSERT_NO_FATAL_FAILURE(command(count));
    ASSERT_TRUE(file_holds("N.TXT", "2\r\n"));
    ASSERT_TRUE(xdo(x(), "key ctrl+F4"));
    ASSERT_TRUE(shows(x(), "reshow-closed"));
    ASSERT_NO_FATAL_FAILURE(command(count));
    ASSERT_TRUE(file_holds("N.TXT", "1\r\n"));
    ASSERT_NO_FATAL_FAILURE(command("SHOW \"B4.BMP\""));
    ASSERT_TRUE(shows(x(), "reshow-open"));
    ASSERT_TRUE(xdo(x(), click(kSystemBox.x, kSystemBox.y)));
    ASSERT_TRUE(shows(x(), "reshow-menu"));
    ASSERT_TRUE(xdo(x(), click(kCloseItem.x, kCloseItem.y)));
    ASSERT_TRUE(shows(x(), "reshow-closed"));
    ASSERT_NO_FATAL_FAILURE(command("SHOW \"B4.BMP\""));
    ASSERT_TRUE(shows(x(), "reshow-open"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
