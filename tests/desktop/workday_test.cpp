// The desktop as a user works in it, by mouse and keys alone: a program
// typed in the editor, saved under a name, run by the menu, the editor's
// menu and the icon, a command that runs alone, and the close that asks
// about the program never saved; a file opened from the menu, records added
// and saved by the menu and the icon while their value is being typed, the
// keys moving through the table; radio buttons by the mouse and their
// mnemonics; the tool tips of the bars.
#include <csignal>
#include <cstdlib>
#include <string>

#include "desktop_support.h"
#include "form_builder.h"

namespace desktop {

namespace {

constexpr At kDataMenu{171, 30};        // "Data" on the menu bar
constexpr At kAddRecord{200, 50};       // "Add Record" in the Data menu
constexpr At kSaveRecord{207, 86};      // "Save Record" in the Data menu
constexpr At kProgramMenu{392, 30};     // "Program" on the menu bar
constexpr At kCommandItem{410, 50};     // "Command..." in the Program menu
constexpr At kSaveIcon{517, 52};        // SAV on the icon bar
constexpr At kRunIcon{609, 52};         // RUN on the icon bar
constexpr At kNextButton{201, 731};     // ">" on the selection bar
constexpr At kEditorCaption{300, 60};   // the editor window's caption where it opens
constexpr At kEditorProgram{503, 418};  // "Program" on the editor's menu bar, once moved
constexpr At kEditorRun{496, 474};      // "Run" in that menu
constexpr At kEditorText{500, 600};     // the editor's text, once moved
constexpr At kRest{880, 600};           // the frame's empty client area

}  // namespace

// Program > Edit on the empty program of a fresh session: lines typed slowly
// and quickly keep their words, and Enter gives the next line the
// indentation of the line before it; Ctrl+S
// asks for a name and the title then shows it. The program runs by the
// editor's Program > Run and by the RUN icon; Program > Command runs its
// line alone. A new program typed and never saved makes the frame's close
// ask: Cancel keeps the frame, No ends without saving it.
TEST_F(DesktopTest, AProgramTypedInTheEditorIsSavedRunAndAskedAboutOnClose) {
    // The editor's caret blinks, so the screen never settles: new pictures
    // are taken after a short wait, and a comparison waits for the blink
    // that matches.
    const int wait = std::getenv("QX_UPDATE_GOLDEN") ? 3000 : 60000;
    Process qx = start();
    ASSERT_TRUE(qx.started());
    ASSERT_NO_FATAL_FAILURE(to_idle(x()));
    ASSERT_TRUE(xdo(x(), "key alt+p e"));
    // The editor is moved down, so that the data window's output shows.
    ASSERT_TRUE(
        xdo(x(), move(kEditorCaption) + " mousedown 1 mousemove 400 300 mousemove 500 400 mouseup 1"));
    ASSERT_TRUE(shows(x(), "workday-editor", wait));
    ASSERT_TRUE(xdo(x(), "type --delay 150 'FOR j% = 1 TO 2'"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(xdo(x(), "type --delay 5 '  ? \"prog\"; j%'"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(xdo(x(), "type 'NEXT'"));
    ASSERT_TRUE(shows(x(), "workday-typed", wait));
    ASSERT_TRUE(xdo(x(), "key ctrl+s"));
    ASSERT_TRUE(shows(x(), "workday-save-as", wait));
    ASSERT_TRUE(xdo(x(), "type mine"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(file_holds("MINE.QXP", "QXP"));
    ASSERT_TRUE(shows(x(), "workday-saved", wait));
    // The editor's own Program menu runs it, and so does the icon.
    ASSERT_TRUE(xdo(x(), click(kEditorProgram)));
    ASSERT_TRUE(xdo(x(), click(kEditorRun)));
    ASSERT_TRUE(shows(x(), "workday-ran", wait));
    ASSERT_TRUE(xdo(x(), click(kRunIcon) + " " + move(kRest)));
    ASSERT_TRUE(shows(x(), "workday-ran-icon", wait));
    // Program > Command: its line alone runs.
    ASSERT_TRUE(xdo(x(), click(kProgramMenu)));
    ASSERT_TRUE(xdo(x(), click(kCommandItem)));
    ASSERT_TRUE(xdo(x(), "type '? \"cmd\"'"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "workday-command", wait));
    // A new program, never saved: the close asks.
    ASSERT_TRUE(xdo(x(), click(kEditorText)));
    ASSERT_TRUE(xdo(x(), "key ctrl+n"));
    ASSERT_TRUE(xdo(x(), "type '? 3'"));
    ASSERT_TRUE(close_host_window(x()));
    ASSERT_TRUE(shows(x(), "workday-close-question", wait));
    ASSERT_TRUE(xdo(x(), "key Escape"));
    ASSERT_TRUE(shows(x(), "workday-close-cancelled", wait));
    // The editor has the keyboard again and the status line says Ready.
    ASSERT_TRUE(close_host_window(x()));
    ASSERT_TRUE(shows(x(), "workday-close-question-again", wait));
    ASSERT_TRUE(xdo(x(), "key n"));
    // The start program was missing, so the run ends with status 1.
    EXPECT_EQ(qx.wait(60000), 1) << qx.err();
    // The saved program is the one typed.
    Process again = start({"MINE.QXP"}, {{"QX_DISPLAY", "headless"}});
    EXPECT_EQ(again.wait(60000), 0) << again.err();
    EXPECT_EQ(again.out(), "prog1\nprog2\n");
}

// A session started without a file: File > Open by its key, the file's
// access chosen by a click and by mnemonics; the selection bar moves. A
// record added is saved by Data > Save Record while its value is typed, the
// next by the SAV icon and the third by Alt+D S; the table shows every
// record and the keys move its current row; Enter on the last field of a
// record view asks to save. The file holds what was typed.
TEST_F(DesktopTest, RecordsTypedAreSavedByTheMenuAndTheIconAndTheKeysMoveThroughThem) {
    write("MAKE.QXP",
          "CREATE \"CUST\"\nADD \"WHO;TXT IXD;10\"\nADD \"CITY;TXT;12\"\nMAKE \"CUST\"\n"
          "BLANK : WHO = \"Cy\" : CITY = \"Oslo\" : STORE\n"
          "BLANK : WHO = \"Di\" : CITY = \"Rome\" : STORE\n"
          "BLANK : WHO = \"Ed\" : CITY = \"Lima\" : STORE\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    Process qx = start();
    ASSERT_TRUE(qx.started());
    ASSERT_NO_FATAL_FAILURE(to_idle(x()));
    ASSERT_TRUE(xdo(x(), "key ctrl+o"));
    ASSERT_TRUE(xdo(x(), "type cust.qxf"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    // Personal access Read-Only by a click, others' by its mnemonic; then
    // both back to Read/Write by their mnemonics.
    ASSERT_TRUE(xdo(x(), "mousemove 474 389 click 1 key alt+o"));
    ASSERT_TRUE(shows(x(), "workday-access-read-only"));
    ASSERT_TRUE(xdo(x(), "key alt+w alt+i"));
    ASSERT_TRUE(shows(x(), "workday-access-read-write"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "workday-opened"));
    ASSERT_TRUE(xdo(x(), click(kNextButton) + " " + move(kRest)));
    ASSERT_TRUE(shows(x(), "workday-next"));
    // Data > Add Record, a value typed, Data > Save Record: the value is
    // stored and the data entry goes on; the next value is saved by the SAV
    // icon.
    ASSERT_TRUE(xdo(x(), click(kDataMenu)));
    ASSERT_TRUE(xdo(x(), click(kAddRecord)));
    ASSERT_TRUE(xdo(x(), "type Zed"));
    ASSERT_TRUE(xdo(x(), click(kDataMenu)));
    ASSERT_TRUE(xdo(x(), click(kSaveRecord)));
    ASSERT_TRUE(shows(x(), "workday-continue"));
    ASSERT_TRUE(xdo(x(), "key y"));
    ASSERT_TRUE(xdo(x(), "type Amy"));
    ASSERT_TRUE(xdo(x(), click(kSaveIcon) + " " + move(kRest)));
    ASSERT_TRUE(shows(x(), "workday-continue-icon"));
    ASSERT_TRUE(xdo(x(), "key n"));
    // By the keys alone: Alt+D A, the value, Alt+D S.
    ASSERT_TRUE(xdo(x(), "key alt+d a"));
    ASSERT_TRUE(xdo(x(), "type Eve"));
    ASSERT_TRUE(xdo(x(), "key alt+d s"));
    ASSERT_TRUE(shows(x(), "workday-continue-keys"));
    ASSERT_TRUE(xdo(x(), "key n"));
    // The table shows every record; End, Up and Home move its current row.
    ASSERT_TRUE(xdo(x(), "key alt+v t"));
    ASSERT_TRUE(shows(x(), "workday-table"));
    ASSERT_TRUE(xdo(x(), "key End Up Up"));
    ASSERT_TRUE(shows(x(), "workday-table-up"));
    ASSERT_TRUE(xdo(x(), "key Home"));
    ASSERT_TRUE(shows(x(), "workday-table-home"));
    // Record view: Enter on the last field asks to save the record.
    ASSERT_TRUE(xdo(x(), "key alt+v r"));
    ASSERT_TRUE(xdo(x(), "key alt+d a"));
    ASSERT_TRUE(xdo(x(), "type Bo"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(xdo(x(), "type Rome"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "workday-save-question"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "workday-continue-after-enter"));
    ASSERT_TRUE(xdo(x(), "key n"));
    // The tool tip of an icon and of a selection-bar button, with the
    // status text, once the pointer rests on them.
    ASSERT_TRUE(xdo(x(), move(kSaveIcon)));
    ASSERT_TRUE(shows(x(), "workday-tip-icon"));
    ASSERT_TRUE(xdo(x(), move(kNextButton)));
    ASSERT_TRUE(shows(x(), "workday-tip-selection"));
    end_with(qx, SIGTERM);
    write("READ.QXP",
          "OPEN FILE \"CUST\"\nSELECT FIRST\nWHILE NOT EOF(\"CUST\")\n? TRIM$(WHO) + \" \" + TRIM$(CITY)\n"
          "SELECT NEXT\nWEND\n");
    Process read = start({"READ.QXP"}, {{"QX_DISPLAY", "headless"}});
    EXPECT_EQ(read.wait(60000), 0) << read.err();
    EXPECT_EQ(read.out(), "Amy \nBo Rome\nCy Oslo\nDi Rome\nEd Lima\nEve \nZed \n");
}

// Radio buttons take a click and their mnemonic: File > Print by its key
// with Alt+D (Directory), then Disk File clicked; Options > Number Format
// with "$99" and "-99" clicked. Then Program > Dialog Editor, whose program
// is missing: its box alone.
TEST_F(DesktopTest, RadioButtonsTakeTheMouseAndTheirMnemonics) {
    Process qx = start();
    ASSERT_TRUE(qx.started());
    ASSERT_NO_FATAL_FAILURE(to_idle(x()));
    ASSERT_TRUE(xdo(x(), "key ctrl+p"));
    ASSERT_TRUE(xdo(x(), "key alt+d"));
    ASSERT_TRUE(shows(x(), "workday-print-directory"));
    ASSERT_TRUE(xdo(x(), "mousemove 390 440 click 1"));
    ASSERT_TRUE(shows(x(), "workday-print-disk-file"));
    ASSERT_TRUE(xdo(x(), "key Escape"));
    ASSERT_TRUE(xdo(x(), "key alt+o n"));
    ASSERT_TRUE(xdo(x(), "mousemove 325 486 click 1 mousemove 495 372 click 1"));
    ASSERT_TRUE(shows(x(), "workday-number-format"));
    ASSERT_TRUE(xdo(x(), "key Escape"));
    // A command's error is shown once: no restart program follows it, since
    // no program ran.
    ASSERT_TRUE(xdo(x(), "key alt+p d"));
    ASSERT_TRUE(shows(x(), "workday-command-error"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "workday-after-error"));
    end_with(qx, SIGTERM);
}

// A value typed into a form's text box is kept by Data > Save Record: the
// focused control gives up its input before the command runs.
TEST_F(DesktopTest, AFormsTypedValueIsSavedByTheMenu) {
    write("MAKE.QXP", "CREATE \"CUST\"\nADD \"WHO;TXT;12\"\nMAKE \"CUST\"\nBLANK : WHO = \"Ann\" : STORE\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    {
        FormBuilder b("CUSTF");
        ASSERT_TRUE(b.ok());
        b.add_text_box("Who", "CUST", 200, 200);
        ASSERT_EQ(b.save("C:\\CUSTF.QXV"), 0);
    }
    Process qx = start({"CUSTF.QXV"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "workday-form"));
    ASSERT_TRUE(xdo(x(), "mousemove 40 115 click 1"));
    ASSERT_TRUE(xdo(x(), "key End BackSpace BackSpace BackSpace"));
    ASSERT_TRUE(xdo(x(), "type Zoe"));
    ASSERT_TRUE(shows(x(), "workday-form-typed"));
    ASSERT_TRUE(xdo(x(), click(kDataMenu)));
    ASSERT_TRUE(xdo(x(), click(kSaveRecord) + " " + move(kRest)));
    ASSERT_TRUE(shows(x(), "workday-form-saved"));
    end_with(qx, SIGTERM);
    write("READ.QXP", "OPEN FILE \"CUST\"\nSELECT FIRST\n? TRIM$(WHO)\n");
    Process read = start({"READ.QXP"}, {{"QX_DISPLAY", "headless"}});
    EXPECT_EQ(read.wait(60000), 0) << read.err();
    EXPECT_EQ(read.out(), "Zoe\n");
}

}  // namespace desktop
