// The form event loop on the desktop: Process hands a form's controls to
// the user, Tab and a click move the focus, what was typed is stored as
// the focus leaves a text box, and a command button's click runs its
// procedure.
#include <csignal>
#include <cstring>

#include "desktop_support.h"
#include "form_builder.h"
#include "qx/form.h"

namespace desktop {

namespace {

// The form EVF.QXV: the customer's name and town, and a button Go bound
// to a variable.
void write_event_form(const char* path) {
    FormBuilder b("EVF");
    ASSERT_TRUE(b.ok());
    b.add_text_box("Who", "CUST", 200, 200);
    b.add_text_box("Town", "CUST", 200, 700);
    ADDOBJPARAMS p{"V$", uint16_t(-1), 0, nullptr};
    ASSERT_EQ(ADDOBJECT(b.ctx, b.page, FT_COMMAND, 200, 1200, 1000, 300, &p, nullptr), 0);
    ASSERT_EQ(b.save(path), 0);
}

}  // namespace

TEST_F(DesktopTest, ProcessMovesTheFocusByTabAndByClickAndAButtonClickRunsItsProcedure) {
    write("MAKE.QXP", "CREATE \"CUST\"\nADD \"WHO;TXT;12\"\nADD \"TOWN;TXT;12\"\nMAKE \"CUST\"\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    ASSERT_NO_FATAL_FAILURE(write_event_form("C:\\EVF.QXV"));
    write("EV.QXP",
          "OPEN FORM \"EVF\" : BLANK FORM\n"
          "trail$ = \"\"\n"
          "Quaxel.Forms(1).Controls(1).OnGotFocus = \"gotwho\"\n"
          "Quaxel.Forms(1).Controls(1).OnLostFocus = \"lostwho\"\n"
          "Quaxel.Forms(1).Controls(2).OnGotFocus = \"gottown\"\n"
          "Quaxel.Forms(1).Controls(2).OnLostFocus = \"losttown\"\n"
          "Quaxel.Forms(1).Controls(3).OnClick = \"go\"\n"
          "Quaxel.Forms(1).Controls(1).SetFocus\n"
          "OPEN \"READY.TXT\" FOR OUTPUT\n? \"ready\"\nCLOSE OUTPUT\n"
          "Quaxel.Process\n"
          "END\n"
          "SUB gotwho()\ntrail$ = trail$ + \" +who\"\nEND SUB\n"
          "SUB lostwho()\ntrail$ = trail$ + \" -who\"\nEND SUB\n"
          "SUB gottown()\ntrail$ = trail$ + \" +town\"\nEND SUB\n"
          "SUB losttown()\ntrail$ = trail$ + \" -town\"\nEND SUB\n"
          "SUB go()\nOPEN \"DONE.TXT\" FOR OUTPUT\n? TRIM$(Who); \"/\"; TRIM$(Town); trail$\nCLOSE OUTPUT\nEND SUB\n");
    Process qx = start({"EV.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(file_holds("READY.TXT", "ready")) << qx.err();
    ASSERT_TRUE(xdo(x(), "type Bob"));
    ASSERT_TRUE(xdo(x(), "key Tab"));
    ASSERT_TRUE(xdo(x(), "type Oslo"));
    // A click on the name's box takes the focus back there.
    ASSERT_TRUE(xdo(x(), "mousemove 60 121 click 1"));
    // The button's click stores the name's edit and runs go.
    ASSERT_TRUE(xdo(x(), "mousemove 60 220 click 1"));
    ASSERT_TRUE(file_holds("DONE.TXT", "Bob/Oslo +who -who +town -town +who -who"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop

namespace desktop {

// Tab from the last shown row of a detail block moves the block by a row:
// the fourth order comes into the last row, then an empty row for a new one.
TEST_F(DesktopTest, TabFromABlocksLastRowMovesItByARow) {
    write("MAKE.QXP",
          "CREATE \"CUST\"\nADD \"NAME;TXT;12\"\nADD \"ID;NUM IXD;9999\"\nMAKE \"CUST\"\n"
          "BLANK : NAME = \"Ann\" : ID = 5 : STORE\n"
          "CREATE \"ORDERS\"\nADD \"CUSTID;NUM IXD;9999\"\nADD \"ITEM;TXT;12\"\nMAKE \"ORDERS\"\n"
          "BLANK : CUSTID = 5 : ITEM = \"a\" : STORE\nBLANK : CUSTID = 5 : ITEM = \"b\" : STORE\n"
          "BLANK : CUSTID = 5 : ITEM = \"c\" : STORE\nBLANK : CUSTID = 5 : ITEM = \"d\" : STORE\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    {
        FormBuilder b("MF");
        ASSERT_TRUE(b.ok());
        b.add_text_box("Id", "CUST", 200, 200);
        DATAOBJECT* item = b.add_text_box("Item", "ORDERS", 200, 700);
        DETAILBLOCK* block = b.block({item}, 3, "ORD");
        b.link("CUST", "Id", "ORDERS", "Custid", block->number);
        ASSERT_EQ(b.save("C:\\MF.QXV"), 0);
    }
    write("ROWS.QXP",
          "OPEN FORM \"MF\"\n"
          "trail$ = \"\"\n"
          "Quaxel.Forms(1).Controls(5).OnGotFocus = \"got\"\n"
          "Quaxel.Forms(1).Controls(5).OnLostFocus = \"lost\"\n"
          "Quaxel.Forms(1).Controls(5).SetFocus\n"
          "OPEN \"READY.TXT\" FOR OUTPUT\n? \"ready\"\nCLOSE OUTPUT\n"
          "Quaxel.Process\n"
          "END\n"
          "SUB got()\ntrail$ = trail$ + \" +\" + TRIM$(Item)\n"
          "IF TRIM$(Item) = \"\" THEN OPEN \"DONE.TXT\" FOR OUTPUT : ? trail$ : CLOSE OUTPUT\nEND SUB\n"
          "SUB lost()\ntrail$ = trail$ + \" -\" + TRIM$(Item)\nEND SUB\n");
    Process qx = start({"ROWS.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(file_holds("READY.TXT", "ready")) << qx.err();
    ASSERT_TRUE(xdo(x(), "type X"));
    ASSERT_TRUE(xdo(x(), "key Tab"));
    ASSERT_TRUE(xdo(x(), "type Q"));
    ASSERT_TRUE(xdo(x(), "key Tab"));
    ASSERT_TRUE(file_holds("DONE.TXT", " +b -bX +a -aQ +")) << qx.err();
    end_with(qx, SIGTERM);
}

}  // namespace desktop

namespace desktop {

// A click on the lower arrow of a block's scroll bar moves its rows down by
// one: the last row's box then shows the fourth order.
TEST_F(DesktopTest, AClickOnABlocksScrollBarMovesItsRows) {
    write("MAKE.QXP",
          "CREATE \"CUST\"\nADD \"NAME;TXT;12\"\nADD \"ID;NUM IXD;9999\"\nMAKE \"CUST\"\n"
          "BLANK : NAME = \"Ann\" : ID = 5 : STORE\n"
          "CREATE \"ORDERS\"\nADD \"CUSTID;NUM IXD;9999\"\nADD \"ITEM;TXT;12\"\nMAKE \"ORDERS\"\n"
          "BLANK : CUSTID = 5 : ITEM = \"a\" : STORE\nBLANK : CUSTID = 5 : ITEM = \"b\" : STORE\n"
          "BLANK : CUSTID = 5 : ITEM = \"c\" : STORE\nBLANK : CUSTID = 5 : ITEM = \"d\" : STORE\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    {
        FormBuilder b("MF");
        ASSERT_TRUE(b.ok());
        b.add_text_box("Id", "CUST", 200, 200);
        DATAOBJECT* item = b.add_text_box("Item", "ORDERS", 200, 700);
        DETAILBLOCK* block = b.block({item}, 3, "ORD");
        ASSERT_EQ(SETDBFLAGS(b.ctx, block, 0x4), 0);  // a bar on the right
        ASSERT_EQ(SETDBROWOFFSET(b.ctx, block, 300), 0);
        b.link("CUST", "Id", "ORDERS", "Custid", block->number);
        ASSERT_EQ(b.save("C:\\MF.QXV"), 0);
    }
    write("BAR.QXP",
          "OPEN FORM \"MF\"\n"
          "trail$ = \"\"\n"
          "Quaxel.Forms(1).Controls(5).OnGotFocus = \"got\"\n"
          "Quaxel.Forms(1).Controls(5).OnLostFocus = \"lost\"\n"
          "Quaxel.Forms(1).Controls(5).SetFocus\n"
          "OPEN \"READY.TXT\" FOR OUTPUT\n? \"ready\"\nCLOSE OUTPUT\n"
          "Quaxel.Process\n"
          "END\n"
          "SUB got()\ntrail$ = trail$ + \" +\" + TRIM$(Item)\n"
          "OPEN \"DONE.TXT\" FOR OUTPUT : ? trail$ : CLOSE OUTPUT\nEND SUB\n"
          "SUB lost()\ntrail$ = trail$ + \" -\" + TRIM$(Item)\nEND SUB\n");
    Process qx = start({"BAR.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(file_holds("READY.TXT", "ready")) << qx.err();
    ASSERT_TRUE(file_holds("DONE.TXT", " +b")) << qx.err();
    // The bar's lower arrow: the focused row is left and the rows move.
    ASSERT_TRUE(xdo(x(), "mousemove 170 229 click 1"));
    // The last row's box now shows the fourth order.
    ASSERT_TRUE(xdo(x(), "mousemove 60 220 click 1"));
    ASSERT_TRUE(file_holds("DONE.TXT", " +b -b +a")) << qx.err();
    end_with(qx, SIGTERM);
}

}  // namespace desktop

namespace desktop {

// Process over a form of a file with no records: boxes tabbed through
// leave no record behind; the name typed after a click is the one record
// the button's STORE FORM writes.
TEST_F(DesktopTest, ProcessOnAnEmptyFileKeepsOnlyWhatWasTyped) {
    write("MAKE.QXP", "CREATE \"CUST\"\nADD \"WHO;TXT;12\"\nADD \"TOWN;TXT;12\"\nMAKE \"CUST\"\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    ASSERT_NO_FATAL_FAILURE(write_event_form("C:\\EVF.QXV"));
    write("EV.QXP",
          "GLOBAL n\n"
          "OPEN FORM \"EVF\"\n"
          "Quaxel.Forms(1).Controls(3).OnClick = \"go\"\n"
          "Quaxel.Forms(1).Controls(1).SetFocus\n"
          "OPEN \"READY.TXT\" FOR OUTPUT\n? \"ready\"\nCLOSE OUTPUT\n"
          "Quaxel.Process\n"
          "END\n"
          "SUB go()\nn = n + 1\nSTORE FORM\nOPEN \"DONE\" + TRIM$(STR$(n)) + \".TXT\" FOR OUTPUT\n"
          "? \"count \"; RECCOUNT(\"CUST\"); \" \"; TRIM$(Who)\nCLOSE OUTPUT\nEND SUB\n");
    Process qx = start({"EV.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(file_holds("READY.TXT", "ready")) << qx.err();
    ASSERT_TRUE(xdo(x(), "key Tab"));
    ASSERT_TRUE(xdo(x(), "key shift+Tab"));
    ASSERT_TRUE(xdo(x(), "mousemove 60 220 click 1"));
    ASSERT_TRUE(file_holds("DONE1.TXT", "count 0")) << qx.err();
    ASSERT_TRUE(xdo(x(), "mousemove 60 121 click 1"));
    ASSERT_TRUE(xdo(x(), "type Bob"));
    ASSERT_TRUE(xdo(x(), "mousemove 60 220 click 1"));
    ASSERT_TRUE(file_holds("DONE2.TXT", "count 1")) << qx.err();
    end_with(qx, SIGTERM);
    write("CHK.QXP",
          "OPEN FILE \"CUST\" : SELECT FIRST\n"
          "OPEN \"CHK.TXT\" FOR OUTPUT : ? RECCOUNT(\"CUST\"); TRIM$(Who) : CLOSE OUTPUT\n");
    Process check = start({"CHK.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(check.wait(60000), 0) << check.err();
    ASSERT_TRUE(file_holds("CHK.TXT", "1Bob")) << read("CHK.TXT");
}

}  // namespace desktop

namespace desktop {

// The application's OnKeyPress sees the keys typed into a text box while
// Process runs, and the box gets the character it hands back.
TEST_F(DesktopTest, TheApplicationsKeyPressChangesWhatABoxGetsInProcess) {
    write("MAKE.QXP", "CREATE \"CUST\"\nADD \"WHO;TXT;12\"\nADD \"TOWN;TXT;12\"\nMAKE \"CUST\"\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    ASSERT_NO_FATAL_FAILURE(write_event_form("C:\\EVF.QXV"));
    write("KP.QXP",
          "GLOBAL n\n"
          "OPEN FORM \"EVF\" : BLANK FORM\n"
          "Quaxel.OnKeyPress = \"pressed\"\n"
          "Quaxel.Forms(1).Controls(2).OnGotFocus = \"got\"\n"
          "Quaxel.Forms(1).Controls(1).SetFocus\n"
          "OPEN \"READY.TXT\" FOR OUTPUT\n? \"ready\"\nCLOSE OUTPUT\n"
          "Quaxel.Process\n"
          "END\n"
          "SUB pressed(c%)\nn = n + 1\nIF c% = 97 THEN c% = 122\nEND SUB\n"
          "SUB got()\nOPEN \"DONE.TXT\" FOR OUTPUT\n? TRIM$(Who); \" \"; n\nCLOSE OUTPUT\nEND SUB\n");
    Process qx = start({"KP.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(file_holds("READY.TXT", "ready")) << qx.err();
    ASSERT_TRUE(xdo(x(), "type bab"));
    ASSERT_TRUE(xdo(x(), "key Tab"));
    ASSERT_TRUE(file_holds("DONE.TXT", "bzb")) << qx.err() << read("DONE.TXT");
    end_with(qx, SIGTERM);
}

// ENTER on a command button bound to a variable: Space presses it and its
// statements run.
TEST_F(DesktopTest, SpaceOnAButtonInEntryRunsItsStatements) {
    write("ENT.QXP",
          "GLOBAL B$, R\n"
          "SET FORM USING 2\n"
          "CREATE FORM \"BF\", 400, 300\n"
          "SET FORM ATTR 0, 16\n"
          "ADD FORM 8, 10, 10, 100, 24, B$, 0, \"LET R = R + 1\", \"&Go\"\n"
          "FORM 1\n"
          "OPEN \"READY.TXT\" FOR OUTPUT\n? \"ready\"\nCLOSE OUTPUT\n"
          "ENTER 1, 1\n"
          "OPEN \"DONE.TXT\" FOR OUTPUT : ? \"R=\"; R : CLOSE OUTPUT\n");
    Process qx = start({"ENT.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(file_holds("READY.TXT", "ready")) << qx.err();
    ASSERT_TRUE(xdo(x(), "key space"));
    ASSERT_TRUE(xdo(x(), "key space"));
    ASSERT_TRUE(xdo(x(), "key Tab"));
    ASSERT_TRUE(file_holds("DONE.TXT", "R=2")) << qx.err();
    end_with(qx, SIGTERM);
}

}  // namespace desktop

namespace desktop {

// A button pressed and let go outside raises no click; a double click on a
// button without a double-click procedure raises its click twice over.
TEST_F(DesktopTest, AButtonLetGoOutsideRaisesNothingAndADoubleClickClicks) {
    write("MAKE.QXP", "CREATE \"CUST\"\nADD \"WHO;TXT;12\"\nADD \"TOWN;TXT;12\"\nMAKE \"CUST\"\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    ASSERT_NO_FATAL_FAILURE(write_event_form("C:\\EVF.QXV"));
    write("EV.QXP",
          "GLOBAL n\n"
          "OPEN FORM \"EVF\" : BLANK FORM\n"
          "Quaxel.Forms(1).Controls(3).OnClick = \"go\"\n"
          "Quaxel.Forms(1).Controls(2).OnGotFocus = \"final\"\n"
          "Quaxel.OnKeyPress = \"pressed\"\n"
          "Quaxel.Forms(1).Controls(1).SetFocus\n"
          "OPEN \"READY.TXT\" FOR OUTPUT\n? \"ready\"\nCLOSE OUTPUT\n"
          "Quaxel.Process\n"
          "END\n"
          "SUB go()\nn = n + 1\nEND SUB\n"
          "SUB pressed(c%)\nOPEN \"SEEN.TXT\" FOR OUTPUT\n? \"seen\"; n\nCLOSE OUTPUT\nc% = 0\nEND SUB\n"
          "SUB final()\nOPEN \"DONE.TXT\" FOR OUTPUT\n? \"clicks\"; n\nCLOSE OUTPUT\nEND SUB\n");
    Process qx = start({"EV.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(file_holds("READY.TXT", "ready")) << qx.err();
    ASSERT_TRUE(xdo(x(), "mousemove 60 220 mousedown 1 mousemove 400 400 mouseup 1"));
    // A key after the release: once it is seen the release was taken, and
    // the clicks that follow are not part of the press.
    ASSERT_TRUE(xdo(x(), "type x"));
    ASSERT_TRUE(file_holds("SEEN.TXT", "seen0")) << read("SEEN.TXT") << qx.err();
    ASSERT_TRUE(xdo(x(), "mousemove 60 220 click --repeat 2 --delay 80 1"));
    ASSERT_TRUE(xdo(x(), "mousemove 60 170 click 1"));
    ASSERT_TRUE(file_holds("DONE.TXT", "clicks2")) << read("DONE.TXT") << qx.err();
    end_with(qx, SIGTERM);
}

}  // namespace desktop
