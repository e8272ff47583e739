// The main program on a desktop, used as a person would: quick clicks,
// keys and typed text through the X server, pictures of the screen, and the
// program's end by a signal or by closing its window.
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "desktop_support.h"

namespace desktop {

namespace {

// Places on the screen of the frame at its start (1024 x 768).
constexpr At kBoxOk{515, 352};           // the OK button of the box at the start
constexpr At kFileMenu{28, 30};          // "File" on the menu bar
constexpr At kOpenItem{40, 68};          // "Open" in the File menu
constexpr At kOptionsMenu{319, 30};      // "Options" on the menu bar
constexpr At kSystemItem{335, 130};      // "System..." in the Options menu
constexpr At kStartDirectory{510, 479};  // the start folder's field of System Options
constexpr At kDialogOk{436, 516};
constexpr At kDialogCancel{511, 516};
constexpr At kTextWindow{300, 300};    // the data window's text area
constexpr At kIconBarButton{370, 52};  // a greyed button of the icon bar
constexpr At kIconBarEnd{1015, 52};    // the icon bar past its last button
constexpr At kStatusBar{400, 755};
constexpr At kMinimise{991, 12};  // the frame's minimise button
constexpr At kIcon{34, 733};      // the frame's icon once minimised

}  // namespace

// Each quick click (press and release a few milliseconds apart) opens a
// menu, the first click after the start included; Escape closes one level
// at a time; the keyboard reaches the menus with Alt and F10. (The cost of
// the idle program is measured by bench_desktop_idle.)
TEST_F(DesktopTest, MenusFollowQuickClicksAndKeys) {
    Process qx = start();
    ASSERT_TRUE(qx.started());
    ASSERT_NO_FATAL_FAILURE(to_idle(x()));
    ASSERT_TRUE(xdo(x(), click(kFileMenu)));
    EXPECT_TRUE(shows(x(), "file-menu"));
    ASSERT_TRUE(xdo(x(), click(kOpenItem)));
    EXPECT_TRUE(shows(x(), "open-menu"));
    // Escape closes the open menus one after the other, then leaves the
    // menu bar.
    ASSERT_TRUE(xdo(x(), "key Escape"));
    EXPECT_TRUE(shows(x(), "open-menu-closed"));
    ASSERT_TRUE(xdo(x(), "key Escape"));
    EXPECT_TRUE(shows(x(), "menu-bar"));
    ASSERT_TRUE(xdo(x(), "key Escape"));
    EXPECT_TRUE(shows(x(), "after-menus"));
    // Alt+F opens File on its first item; Down and Return choose the
    // second, which opens its own menu on its first item.
    ASSERT_TRUE(xdo(x(), "key alt+f Down Return"));
    EXPECT_TRUE(shows(x(), "open-menu-keys"));
    ASSERT_TRUE(xdo(x(), "key Escape Escape Escape"));
    EXPECT_TRUE(shows(x(), "after-menus"));
    // F10 reaches the menu bar too; Down opens its first menu.
    ASSERT_TRUE(xdo(x(), "key F10 Down"));
    EXPECT_TRUE(shows(x(), "file-menu-keys"));
    ASSERT_TRUE(xdo(x(), "key Escape Escape"));
    EXPECT_TRUE(shows(x(), "after-menus"));
    end_with(qx, SIGTERM);
}

// System Options: text typed into a field and Cancel change nothing; OK
// keeps the setting in QX30.INI.
TEST_F(DesktopTest, SystemOptionsCancelKeepsAndOkSavesTheSettings) {
    Process qx = start();
    ASSERT_TRUE(qx.started());
    ASSERT_NO_FATAL_FAILURE(to_idle(x()));
    const std::string before = read("win/QX30.INI");
    for (At button : {kDialogCancel, kDialogOk}) {
        ASSERT_TRUE(xdo(x(), click(kOptionsMenu)));
        ASSERT_TRUE(xdo(x(), click(kSystemItem)));
        EXPECT_TRUE(shows(x(), "system-options"));
        ASSERT_TRUE(xdo(x(), click(kStartDirectory)));
        ASSERT_TRUE(xdo(x(), "type 'C:\\DATA'"));
        ASSERT_TRUE(xdo(x(), click(button)));
        EXPECT_TRUE(shows(x(), "system-options-closed"));
        if (button.x == kDialogCancel.x) {
            EXPECT_EQ(read("win/QX30.INI"), before);
        }
    }
    EXPECT_NE(read("win/QX30.INI").find("=C:\\DATA"), std::string::npos) << read("win/QX30.INI");
    end_with(qx, SIGTERM);
}

// Clicks in the text window and on the bars leave everything painted, and
// so do minimising and restoring the frame, hiding and showing the host
// window and resizing it (the frame follows). Closing the host window is
// the frame's Close.
TEST_F(DesktopTest, ClicksAndMinimisingLeaveEveryBarPainted) {
    Process qx = start();
    ASSERT_TRUE(qx.started());
    ASSERT_NO_FATAL_FAILURE(to_idle(x()));
    std::string clicks;
    for (At a : {kTextWindow, kIconBarButton, kStatusBar, kTextWindow, kIconBarEnd, kStatusBar, kTextWindow,
                 kIconBarButton, kStatusBar, kTextWindow})
        clicks += click(a) + " ";
    ASSERT_TRUE(xdo(x(), clicks));
    EXPECT_TRUE(shows(x(), "after-clicks"));
    ASSERT_TRUE(xdo(x(), click(kMinimise)));
    EXPECT_TRUE(shows(x(), "minimised"));
    // The pointer then rests where it shows no help on the status bar.
    ASSERT_TRUE(xdo(x(), move(kIcon) + " click --repeat 2 --delay 1 1 " + move(kTextWindow)));
    EXPECT_TRUE(shows(x(), "after-clicks"));
    ASSERT_TRUE(xdo(x(), "search --name '^Quaxel$' windowunmap --sync %@ windowmap --sync %@"));
    EXPECT_TRUE(shows(x(), "after-clicks"));
    // The frame takes the host window's size.
    ASSERT_TRUE(xdo(x(), "search --name '^Quaxel$' windowsize --sync %@ 800 600"));
    EXPECT_TRUE(shows(x(), "resized"));
    ASSERT_TRUE(xdo(x(), "search --name '^Quaxel$' windowsize --sync %@ 1024 768"));
    EXPECT_TRUE(shows(x(), "after-clicks"));
    // No program was found at the start, so the run ends with status 1.
    ASSERT_TRUE(close_host_window(x()));
    EXPECT_EQ(qx.wait(60000), 1) << qx.err();
}

// A signal while the start shows a box (its folder is missing) ends the
// program as one at any later time does.
TEST_F(DesktopTest, ASignalDuringTheStartEndsTheProgram) {
    write("win/QX30.INI", "[Quaxel]\nStart=C:\\MISSING\n");
    Process qx = start();
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "start-folder-missing"));
    end_with(qx, SIGTERM);
}

// A program's error shows its box; a click on OK goes on as a run after an
// error does: without RESTART.QXP that is reported too, and the run ends.
TEST_F(DesktopTest, AProgramsErrorBoxTakesAClick) {
    write("ERR.QXP", "? \"Before the error\"\nDIM a%(2)\na%(3) = 1\n? \"After the error\"\n");
    Process qx = start({"ERR.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "error-box"));
    ASSERT_TRUE(xdo(x(), click(kBoxOk)));
    ASSERT_TRUE(shows(x(), "no-restart"));
    ASSERT_TRUE(xdo(x(), click(kBoxOk)));
    EXPECT_EQ(qx.wait(60000), 1) << qx.err();
}

// A program waiting for a key takes the one typed, and what it prints shows
// in the text window while it runs.
TEST_F(DesktopTest, AProgramTakesATypedKeyAndShowsItsOutputAsItRuns) {
    write("KEYS.QXP", "? \"Press a key\"\nWAIT k$\n? \"You pressed \" + k$\nWAIT k$\n");
    Process qx = start({"KEYS.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "key-wait"));
    ASSERT_TRUE(xdo(x(), "type q"));
    ASSERT_TRUE(shows(x(), "key-taken"));
    end_with(qx, SIGTERM);
}

// A signal while a program has a database file open ends the program as
// closing it does: another copy then opens the file and finds its record.
TEST_F(DesktopTest, ASignalLeavesTheOpenDatabaseFileClean) {
    write("MAKE.QXP",
          "CREATE \"PEOPLE\"\nADD \"WHO;TXT IXD;10\"\nADD \"TOWN;TXT;12\"\nMAKE \"PEOPLE\"\n"
          "BLANK : WHO = \"Cy\" : TOWN = \"Oslo\" : STORE\n? \"Stored\"\nWAIT k$\n");
    write("READ.QXP", "OPEN FILE \"PEOPLE\"\nSELECT FIRST\n? TRIM$(WHO) + \" \" + TRIM$(TOWN)\n");
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        for (const auto& e : std::filesystem::directory_iterator(dir()))
            if (e.path().stem() == "PEOPLE") std::filesystem::remove(e.path());
        Process qx = start({"MAKE.QXP"});
        ASSERT_TRUE(qx.started());
        ASSERT_TRUE(shows(x(), "stored"));
        end_with(qx, sig);
        Process again = start({"READ.QXP"}, {{"QX_DISPLAY", "headless"}});
        EXPECT_EQ(again.wait(60000), 0) << again.err();
        EXPECT_EQ(again.out(), "Cy Oslo\n");
        EXPECT_EQ(again.err(), "");
    }
}

// The README's example: on a desktop its frame shows the output until a
// key is pressed; without a display it prints and ends (status 0).
TEST_F(DesktopTest, TheReadmeExampleWaitsForAKeyOnTheDesktopOnly) {
    std::filesystem::copy_file(source_root() / "examples" / "HELLO.QXP", dir() / "HELLO.QXP");
    Process shown = start({"HELLO.QXP"});
    ASSERT_TRUE(shown.started());
    ASSERT_TRUE(shows(x(), "hello"));
    ASSERT_TRUE(xdo(x(), "key q"));
    EXPECT_EQ(shown.wait(60000), 0) << shown.err();
    Process printed = start({"HELLO.QXP"}, {{"QX_DISPLAY", "headless"}});
    EXPECT_EQ(printed.wait(60000), 0) << printed.err();
    EXPECT_EQ(printed.out(), "Hello from Quaxel\nPress a key to end.\n");
}

// A database file given on the command line shows its record view; a
// label dragged to the top moves its field first, and Change Layout of the
// Edit menu makes that field taller with the keys; a value typed in place
// is stored after the question.
TEST_F(DesktopTest, TheRecordViewsLayoutChangesByTheMouseAndTheKeys) {
    write("MAKE.QXP",
          "CREATE \"CUST\"\nADD \"WHO;TXT IXD;10\"\nADD \"CITY;TXT;12\"\nADD \"AGE;NUM;999\"\nMAKE \"CUST\"\n"
          "BLANK : WHO = \"Cy\" : CITY = \"Oslo\" : AGE = 31 : STORE\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    Process qx = start({"CUST.QXF"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "view-record"));
    ASSERT_TRUE(xdo(x(), "mousemove 50 108 mousedown 1 mousemove 50 100 mousemove 50 92 mouseup 1"));
    ASSERT_TRUE(shows(x(), "view-moved"));
    ASSERT_TRUE(xdo(x(), "key alt+e h Down Down Return"));
    ASSERT_TRUE(shows(x(), "view-taller"));
    // A click on the value edits it in place; Enter on the last field asks
    // to save the record.
    ASSERT_TRUE(xdo(x(), "mousemove 200 96 click 1"));
    ASSERT_TRUE(shows(x(), "view-editing"));
    ASSERT_TRUE(xdo(x(), "key End BackSpace BackSpace BackSpace BackSpace"));
    ASSERT_TRUE(xdo(x(), "type Rome"));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "view-save-question"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "view-edited"));
    end_with(qx, SIGTERM);
}

// A program's own menu bar is chosen by the mouse while the program waits
// in WAIT MENU: a click opens the menu, a click on its second item is the
// choice, and the program ends.
TEST_F(DesktopTest, AProgramsMenuIsChosenByTheMouse) {
    write("MINE.QXP",
          "MENU 1, 0, 0, \"Mine\"\nMENU 1, 1, 0, \"First\"\nMENU 1, 2, 0, \"Second\"\nMENU ON m%, i%\n"
          "? \"Choose\"\nWAIT MENU\nDIM a%(2)\nIF m% <> 1 OR i% <> 2 THEN a%(3) = 1\n");
    Process qx = start({"MINE.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "program-menu-wait"));
    ASSERT_TRUE(xdo(x(), click(kFileMenu)));
    ASSERT_TRUE(shows(x(), "program-menu-open"));
    ASSERT_TRUE(xdo(x(), click(kOpenItem)));
    EXPECT_EQ(qx.wait(60000), 0) << qx.err();
}

// The selection bar moves through the records by the mouse: Next shows
// the second record, Last the third; View, Table chosen with the keys
// shows the records as rows.
TEST_F(DesktopTest, TheSelectionBarMovesAndTheKeysChooseAView) {
    write("MAKE.QXP",
          "CREATE \"CUST\"\nADD \"WHO;TXT IXD;10\"\nADD \"CITY;TXT;12\"\nMAKE \"CUST\"\n"
          "BLANK : WHO = \"Cy\" : CITY = \"Oslo\" : STORE\n"
          "BLANK : WHO = \"Di\" : CITY = \"Rome\" : STORE\n"
          "BLANK : WHO = \"Ed\" : CITY = \"Lima\" : STORE\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    Process qx = start({"CUST.QXF"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "nav-first"));
    ASSERT_TRUE(xdo(x(), "mousemove 201 731 click 1"));
    ASSERT_TRUE(shows(x(), "nav-next"));
    ASSERT_TRUE(xdo(x(), "mousemove 258 731 click 1"));
    ASSERT_TRUE(shows(x(), "nav-last"));
    ASSERT_TRUE(xdo(x(), "key alt+v t"));
    ASSERT_TRUE(shows(x(), "nav-table"));
    end_with(qx, SIGTERM);
}

// In the table, a click on the second row makes it current and a click on
// its CITY edits that value in that row; a value typed over the stored one,
// Tab and OK on the question store it in the file.
TEST_F(DesktopTest, AValueTypedInTheTableIsStoredInItsRow) {
    write("MAKE.QXP",
          "CREATE \"CUST\"\nADD \"WHO;TXT IXD;10\"\nADD \"CITY;TXT;12\"\nMAKE \"CUST\"\n"
          "BLANK : WHO = \"Cy\" : CITY = \"Oslo\" : STORE\n"
          "BLANK : WHO = \"Di\" : CITY = \"Rome\" : STORE\n"
          "BLANK : WHO = \"Ed\" : CITY = \"Lima\" : STORE\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    Process qx = start({"CUST.QXF"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "nav-first"));
    ASSERT_TRUE(xdo(x(), "key alt+v t"));
    ASSERT_TRUE(shows(x(), "table-rows"));
    // WHO first, then CITY: far enough apart not to be a double click.
    ASSERT_TRUE(xdo(x(), "mousemove 30 121 click 1"));
    ASSERT_TRUE(shows(x(), "table-second-row"));
    ASSERT_TRUE(xdo(x(), "mousemove 100 121 click 1"));
    ASSERT_TRUE(shows(x(), "table-editing"));
    ASSERT_TRUE(xdo(x(), "key End BackSpace BackSpace BackSpace BackSpace"));
    ASSERT_TRUE(xdo(x(), "type Bern"));
    ASSERT_TRUE(xdo(x(), "key Tab"));
    ASSERT_TRUE(shows(x(), "table-save-question"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "table-edited"));
    end_with(qx, SIGTERM);
    write("READ.QXP", "OPEN FILE \"CUST\"\nSELECT FIRST\nWHILE NOT EOF(\"CUST\")\n? TRIM$(WHO) + \" \" + TRIM$(CITY)\nSELECT NEXT\nWEND\n");
    Process read = start({"READ.QXP"}, {{"QX_DISPLAY", "headless"}});
    EXPECT_EQ(read.wait(60000), 0) << read.err();
    EXPECT_EQ(read.out(), "Cy Oslo\nDi Bern\nEd Lima\n");
}

// EDIT opens the program editor: typed text goes into the program, a line
// marked with Shift+Down is cut and pasted at the end, Ctrl+S saves.
TEST_F(DesktopTest, TheEditorTakesTypingABlockCutAndPasteAndSaves) {
    // The editor's caret blinks, so the screen never settles: new pictures
    // are taken after a short wait, and a comparison waits for the blink
    // that matches.
    const int wait = std::getenv("QX_UPDATE_GOLDEN") ? 3000 : 60000;
    write("ED.QXP", "? 1\n? 2\nEDIT\n");
    Process qx = start({"ED.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "editor-open", wait));
    // The EDIT line goes, "? 3" is typed in its place.
    ASSERT_TRUE(xdo(x(), "key Down Down ctrl+d"));
    ASSERT_TRUE(xdo(x(), "type '? 3'"));
    ASSERT_TRUE(shows(x(), "editor-typed", wait));
    // The first line is cut and pasted after the typed one.
    ASSERT_TRUE(xdo(x(), "key ctrl+Home shift+Down shift+Delete"));
    ASSERT_TRUE(xdo(x(), "key ctrl+End shift+Insert"));
    ASSERT_TRUE(shows(x(), "editor-pasted", wait));
    // Saving changes nothing on the screen: the file tells when it is done.
    ASSERT_TRUE(xdo(x(), "key ctrl+s"));
    ASSERT_TRUE(file_holds("ED.QXP", "? 3"));
    ASSERT_TRUE(shows(x(), "editor-saved", wait));
    // The saved program runs as edited.
    Process again = start({"ED.QXP"}, {{"QX_DISPLAY", "headless"}});
    EXPECT_EQ(again.wait(60000), 0) << again.err();
    EXPECT_EQ(again.out(), "2\n3\n1\n");
    end_with(qx, SIGTERM);
}

// Recording by the keys: Record Macro (Alt+P, R) asks for the program's
// name; a command line typed (Alt+P, C) that ends inside a text is recorded with its
// closing quote and the warning on the line before; Stop Recorder (Alt+P,
// O) ends the recording, and the recording plays back.
TEST_F(DesktopTest, ATypedLineIsRecordedWithItsClosingQuote) {
    Process qx = start();
    ASSERT_TRUE(qx.started());
    ASSERT_NO_FATAL_FAILURE(to_idle(x()));
    ASSERT_TRUE(xdo(x(), "key alt+p r"));
    ASSERT_TRUE(shows(x(), "record-name"));
    ASSERT_TRUE(xdo(x(), "type REC"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "record-started"));
    ASSERT_TRUE(xdo(x(), "key alt+p c"));
    ASSERT_TRUE(xdo(x(), "type '? \"Oslo'"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "record-typed"));
    ASSERT_TRUE(xdo(x(), "key alt+p o"));
    ASSERT_TRUE(xdo(x(), "key alt+p"));
    ASSERT_TRUE(shows(x(), "record-stopped"));
    ASSERT_TRUE(xdo(x(), "key Escape Escape"));
    end_with(qx, SIGTERM);
    Process play = start({"REC.QXP"}, {{"QX_DISPLAY", "headless"}});
    EXPECT_EQ(play.wait(60000), 0) << play.err();
    EXPECT_NE(play.out().find("Oslo"), std::string::npos) << play.out();
}

// The hidden launcher without the run-time edition beside it shows the
// failure in its message box; Enter ends it with the number.
TEST_F(DesktopTest, TheLauncherShowsItsFailureInAMessageBox) {
    for (const char* name : {"hiderun", "libqxplat.so"})
        std::filesystem::copy_file(qxtest::bin_dir() / name, dir() / name);
    Process launcher(x(), dir(), {(dir() / "hiderun").string()});
    ASSERT_TRUE(launcher.started());
    ASSERT_TRUE(shows(x(), "hiderun-failed"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    EXPECT_EQ(launcher.wait(60000), 2) << launcher.err();
}

}  // namespace desktop
