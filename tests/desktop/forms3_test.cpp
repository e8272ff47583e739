// Data entry in a form on the desktop: ENTER puts the edit control over the
// first text box, keys type into it, a click moves the entry to another
// text box, Return ends the entry, and the record is saved.
#include <csignal>
#include <cstring>

#include "desktop_support.h"
#include "form_builder.h"
#include "qx/form.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"

namespace desktop {

namespace {

// The form CUSTF.QXV: the customer's name and town.
void write_customer_form(const char* path) {
    FormBuilder b("CUSTF");
    ASSERT_TRUE(b.ok());
    b.add_text_box("Who", "CUST", 200, 200);
    b.add_text_box("Town", "CUST", 200, 700);
    ASSERT_EQ(b.save(path), 0);
}

}  // namespace

TEST_F(DesktopTest, AFormIsEnteredByKeysAndByTheMouse) {
    write("MAKE.QXP", "CREATE \"CUST\"\nADD \"WHO;TXT;12\"\nADD \"TOWN;TXT;12\"\nMAKE \"CUST\"\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    ASSERT_NO_FATAL_FAILURE(write_customer_form("C:\\CUSTF.QXV"));
    write("ENT.QXP",
          "OPEN FORM \"CUSTF\" : BLANK FORM : ENTER : STORE FORM\n"
          "SELECT LAST : OPEN \"DONE.TXT\" FOR OUTPUT : ? TRIM$(Who); \"/\"; TRIM$(Town) : CLOSE OUTPUT\n");
    Process qx = start({"ENT.QXP"});
    ASSERT_TRUE(qx.started());
    // The edit control stands over the name, its caret waiting.
    ASSERT_TRUE(shows(x(), "forms3-entry"));
    ASSERT_TRUE(xdo(x(), "type Bob"));
    // A click on the town's text box moves the entry there.
    ASSERT_TRUE(xdo(x(), "mousemove 60 167 click 1"));
    ASSERT_TRUE(shows(x(), "forms3-town"));
    ASSERT_TRUE(xdo(x(), "type Oslo"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(file_holds("DONE.TXT", "Bob/Oslo"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop

namespace desktop {

// With no program running, a click on a text box of the form starts entry
// there; Tab past the last box asks to save, and Yes writes the record.
TEST_F(DesktopTest, AClickOnAFormStartsEntryWithoutAProgram) {
    write("MAKE.QXP",
          "CREATE \"CUST\"\nADD \"WHO;TXT;12\"\nADD \"TOWN;TXT;12\"\nMAKE \"CUST\"\n"
          "BLANK : WHO = \"Ann\" : TOWN = \"Oslo\" : STORE\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    ASSERT_NO_FATAL_FAILURE(write_customer_form("C:\\CUSTF.QXV"));
    Process qx = start({"CUSTF.QXV"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "forms3-open"));
    ASSERT_TRUE(xdo(x(), "mousemove 60 167 click 1"));
    ASSERT_TRUE(shows(x(), "forms3-clicked"));
    ASSERT_TRUE(xdo(x(), "key End type Rome"));
    ASSERT_TRUE(xdo(x(), "key Tab"));
    ASSERT_TRUE(shows(x(), "forms3-save"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "forms3-saved"));
    end_with(qx, SIGTERM);
    write("CHK.QXP",
          "OPEN FILE \"CUST\" : SELECT FIRST\n"
          "OPEN \"DONE.TXT\" FOR OUTPUT : ? TRIM$(Who); \"/\"; TRIM$(Town) : CLOSE OUTPUT\n");
    Process check = start({"CHK.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(check.wait(60000), 0) << check.err();
    ASSERT_TRUE(file_holds("DONE.TXT", "Ann/OsloRome"));
}

}  // namespace desktop

namespace desktop {

// A form of two pages opened from its file: the selection bar's page
// buttons follow the page shown, and a click on them turns the page.
TEST_F(DesktopTest, ThePageButtonsTurnThePagesOfAFormFromAFile) {
    write("MAKE.QXP",
          "CREATE \"CUST\"\nADD \"WHO;TXT;12\"\nMAKE \"CUST\"\n"
          "BLANK : WHO = \"Ann\" : STORE\n"
          "SET FORM USING 2\n"
          "CREATE FORM \"TWO\", 400, 200\n"
          "ADD FORM 5, 10, 10, 200, 20, \"First page\"\n"
          "ADD FORM 6, 10, 40, 120, 24, WHO\n"
          "CREATE PAGE \"Back\", 400, 200\n"
          "FORM 2\n"
          "ADD FORM 5, 10, 10, 200, 20, \"Second page\"\n"
          "SAVE FORM \"TWO\"\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    Process qx = start({"TWO.QXV"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "forms4-page1"));
    ASSERT_TRUE(xdo(x(), "mousemove 422 731 click 1"));
    ASSERT_TRUE(shows(x(), "forms4-page2"));
    ASSERT_TRUE(xdo(x(), "mousemove 393 731 click 1"));
    ASSERT_TRUE(shows(x(), "forms4-back"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop

namespace desktop {

// Entry through a list and a check box by keys: Alt with the check box's
// mnemonic moves there from the text box, Space ticks it, Shift+Tab goes
// back to the list, a letter picks its row and Tab leaves the form.
TEST_F(DesktopTest, AListAndAMnemonicTakeEntryByKeys) {
    write("ENT.QXP",
          "GLOBAL L$, V$, N$\n"
          "DIM A$(3)\n"
          "A$(0) = \"apple\" : A$(1) = \"banana\" : A$(2) = \"cherry\"\n"
          "SET FORM USING 2\n"
          "CREATE FORM \"LF\", 400, 300\n"
          "ADD FORM 7, 10, 10, 150, 22, N$\n"
          "ADD FORM 11, 10, 40, 150, 80, L$, 0, 0\n"
          "ADD FORM 9, 10, 130, 100, 24, V$, 0, \"Y\", \"N\", \"&Gold\"\n"
          "UPDATE FORM LIST 11, 12, 42, 2, 1, \"80\", 1, A$(0)\n"
          "FORM 1\n"
          "OPEN \"READY.TXT\" FOR OUTPUT\n? \"ready\"\nCLOSE OUTPUT\n"
          "ENTER\n"
          "OPEN \"DONE.TXT\" FOR OUTPUT : ? N$; \"/\"; L$; \"/\"; V$ : CLOSE OUTPUT\n");
    Process qx = start({"ENT.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(file_holds("READY.TXT", "ready")) << qx.err();
    ASSERT_TRUE(xdo(x(), "type Bo"));
    ASSERT_TRUE(xdo(x(), "key alt+g"));
    ASSERT_TRUE(xdo(x(), "key space"));
    ASSERT_TRUE(xdo(x(), "key shift+Tab"));
    ASSERT_TRUE(xdo(x(), "type b"));
    ASSERT_TRUE(shows(x(), "forms3-list"));
    ASSERT_TRUE(xdo(x(), "key Tab"));
    ASSERT_TRUE(xdo(x(), "key Tab"));
    ASSERT_TRUE(file_holds("DONE.TXT", "Bo/banana/Y")) << qx.err();
    end_with(qx, SIGTERM);
}

}  // namespace desktop

namespace desktop {

// Alt with a caption's character while a check box is entered moves the
// entry to the check box it names; Space ticks that one.
TEST_F(DesktopTest, AnAltMnemonicMovesTheEntryFromACheckBox) {
    write("ENT.QXP",
          "GLOBAL V$, W$\n"
          "SET FORM USING 2\n"
          "CREATE FORM \"MN\", 400, 300\n"
          "ADD FORM 9, 10, 50, 80, 24, V$, 0, \"Y\", \"N\", \"&Vip\"\n"
          "ADD FORM 9, 10, 90, 80, 24, W$, 0, \"Y\", \"N\", \"&Plain\"\n"
          "FORM 1\n"
          "BREAK ENTER ON\n"
          "OPEN \"READY.TXT\" FOR OUTPUT\n? \"ready\"\nCLOSE OUTPUT\n"
          "ENTER 2, 1, ON\n"
          "OPEN \"DONE.TXT\" FOR OUTPUT : ? V$; \"/\"; W$; ORDER : CLOSE OUTPUT\n");
    Process qx = start({"ENT.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(file_holds("READY.TXT", "ready")) << qx.err();
    ASSERT_TRUE(xdo(x(), "key alt+v"));
    ASSERT_TRUE(xdo(x(), "key space"));
    ASSERT_TRUE(xdo(x(), "key Escape"));
    ASSERT_TRUE(file_holds("DONE.TXT", "Y/-1")) << read("DONE.TXT") << qx.err();
    end_with(qx, SIGTERM);
}

}  // namespace desktop

namespace desktop {

// With no program running, Alt with a check box's mnemonic enters it and
// Space ticks it.
TEST_F(DesktopTest, AnAltMnemonicEntersItsCheckBoxWithoutAProgram) {
    write("MAKE.QXP",
          "CREATE \"CUST\"\nADD \"WHO;TXT;12\"\nADD \"TOWN;TXT;12\"\nMAKE \"CUST\"\n"
          "BLANK : WHO = \"Ann\" : TOWN = \"Oslo\" : STORE\n"
          "SET FORM USING 2\n"
          "CREATE FORM \"AM\", 400, 200\n"
          "ADD FORM 6, 10, 10, 120, 24, WHO\n"
          "ADD FORM 9, 10, 50, 120, 24, TOWN, 0, \"Rome\", \"Oslo\", \"&Rome\"\n"
          "SAVE FORM \"AM\"\n");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    Process qx = start({"AM.QXV"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "forms3-mnemonic-open"));
    ASSERT_TRUE(xdo(x(), "key alt+r"));
    ASSERT_TRUE(xdo(x(), "key space"));
    ASSERT_TRUE(shows(x(), "forms3-mnemonic-ticked"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
