// The editors' dialogs on a desktop: Replace with its confirmation answered
// by the mouse and the keys, and the Program Command dialog, whose command
// runs and joins the history kept in the settings file.
#include <csignal>
#include <cstdlib>
#include <string>

#include "desktop_support.h"

namespace desktop {

namespace {

// The No button of the Replace confirmation and the OK button of the
// Program Command dialog, as both stand over the editor window.
constexpr At kConfirmNo{297, 272};
constexpr At kCommandOk{479, 232};

}  // namespace

TEST_F(DesktopTest, ReplaceAsksByMouseAndKeysAndACommandRunsFromItsDialog) {
    // The editor's caret blinks: new pictures are taken after a short wait,
    // and a comparison waits for the blink that matches.
    const int wait = std::getenv("QX_UPDATE_GOLDEN") ? 3000 : 60000;
    write("ED.QXP", "? \"cat\"\n? \"cat\"\nEDIT\n");
    Process qx = start({"ED.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "editors3-open", wait));
    // Replace "cat" by "dog": the first match is kept (No, by the mouse),
    // the second replaced (Yes, by its key).
    ASSERT_TRUE(xdo(x(), "key F7"));
    ASSERT_TRUE(xdo(x(), "type cat"));
    ASSERT_TRUE(xdo(x(), "key Tab"));
    ASSERT_TRUE(xdo(x(), "type dog"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "editors3-confirm", wait));
    ASSERT_TRUE(xdo(x(), click(kConfirmNo)));
    ASSERT_TRUE(shows(x(), "editors3-confirm-second", wait));
    ASSERT_TRUE(xdo(x(), "key y"));
    ASSERT_TRUE(shows(x(), "editors3-replaced", wait));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(xdo(x(), "key ctrl+s"));
    ASSERT_TRUE(file_holds("ED.QXP", "? \"cat\"\r\n? \"dog\"\r\n"));
    // Program > Command by its shortcut: a command over two lines of the
    // box, OK by the mouse.
    ASSERT_TRUE(xdo(x(), "key alt+F1"));
    ASSERT_TRUE(xdo(x(), "type '? 6 *'"));
    ASSERT_TRUE(xdo(x(), "key ctrl+Return"));
    ASSERT_TRUE(xdo(x(), "type 7"));
    ASSERT_TRUE(shows(x(), "editors3-command", wait));
    ASSERT_TRUE(xdo(x(), click(kCommandOk)));
    ASSERT_TRUE(file_holds("win/QX30.INI", "Command1=? 6 * 7"));
    ASSERT_TRUE(shows(x(), "editors3-ran", wait));
    end_with(qx, SIGTERM);
}

// The text editor's File menu by its keys: Open loads a text, Insert puts
// another text file at the caret (the line splits there), Save As writes
// it under a new name (".QXT" added) that the title then shows.
TEST_F(DesktopTest, TheTextEditorOpensInsertsAndSavesAsByItsMenuKeys) {
    const int wait = std::getenv("QX_UPDATE_GOLDEN") ? 3000 : 60000;
    write("ONE.QXT", "\x1b  0 70\r\nalpha\r\n");
    write("MORE.QXT", "\x1b  0 70\r\ngamma\r\n");
    write("TX.QXP", "EDIT TEXT\n");
    Process qx = start({"TX.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "editors3-text-empty", wait));
    ASSERT_TRUE(xdo(x(), "key alt+f"));
    ASSERT_TRUE(xdo(x(), "key o"));
    ASSERT_TRUE(xdo(x(), "type one.qxt"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "editors3-text-open", wait));
    ASSERT_TRUE(xdo(x(), "key alt+f"));
    ASSERT_TRUE(xdo(x(), "key i"));
    ASSERT_TRUE(xdo(x(), "type more.qxt"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(xdo(x(), "key alt+f"));
    ASSERT_TRUE(xdo(x(), "key a"));
    ASSERT_TRUE(xdo(x(), "type two"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(file_holds("TWO.QXT", "gamma\r\nalpha\r\n"));
    ASSERT_TRUE(shows(x(), "editors3-text-saved", wait));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
