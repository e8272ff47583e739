// A dialog that a program builds through the object model, used by
// keyboard and mouse: text typed into its text box, its button clicked, and
// the button's OnClick procedure ending the dialog.
#include <csignal>

#include "desktop_support.h"

namespace desktop {

namespace {

// The OK button of the program's dialog (centred on the 1024 x 768 screen).
constexpr int kOkX = 611, kOkY = 370;

const char* const kProgram =
    "DIM d AS Dialog\n"
    "DIM t AS DialogTextBox\n"
    "DIM b AS DialogCommandButton\n"
    "n$ = \"old\"\n"
    "SET d = Quaxel.Dialogs.Add(\"d\")\n"
    "d.Caption = \"Your name\"\n"
    "d.Move(0, 0, 160, 50)\n"
    "SET t = d.Controls.Add(\"t\", \"DialogTextBox\")\n"
    "t.TextBinding = \"n$\"\n"
    "t.Move(5, 8, 100, 12)\n"
    "SET b = d.Controls.Add(\"OK\", \"DialogCommandButton\")\n"
    "b.Move(110, 7, 40, 14)\n"
    "b.OnClick = \"clicked\"\n"
    "d.OnActivate = \"shown\"\n"
    "r% = d.SetActive()\n"
    "? \"Name: \"; n$\n"
    "WAIT k$\n"
    "END\n"
    "SUB shown()\n"
    "? \"Shown\"\n"
    "END SUB\n"
    "SUB clicked()\n"
    "? \"Clicked with \"; Quaxel.Dialog.Controls(\"t\").Text\n"
    "Quaxel.Dialog.SetActive(0)\n"
    "END SUB\n";

}  // namespace

TEST_F(DesktopTest, AProgramsDialogObjectTakesTypedTextAndAClick) {
    write("DLG.QXP", kProgram);
    Process qx = start({"DLG.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "dialogobjects-shown"));
    // The text box has the focus: End, then the old text rubbed out and the new typed.
    ASSERT_TRUE(xdo(x(), "key End BackSpace BackSpace BackSpace"));
    // (No picture while the caret blinks in the text box.)
    ASSERT_TRUE(xdo(x(), "type Ann"));
    ASSERT_TRUE(xdo(x(), "mousemove " + std::to_string(kOkX) + " " + std::to_string(kOkY) + " click 1"));
    ASSERT_TRUE(shows(x(), "dialogobjects-done"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
