// The menu and icon-bar editors opened from the frame's File > Modify menu
// and left by their keys: the close question lets them go on No and on a
// Yes that saved, a bare New is no change, a saved bar saves again, and the
// frame closes past them. Then what meets a user inside them: the speed-key
// list, the icon bar's last buttons and a new button's properties.
#include <csignal>
#include <string>

#include "desktop_support.h"

namespace desktop {

namespace {

size_t count_of(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

}  // namespace

TEST_F(DesktopTest, TheBarEditorsCloseAfterTheirQuestion) {
    Process qx = start();
    ASSERT_TRUE(qx.started());
    to_idle(x());
    // File > Modify > Menu; File > New gives a tree that nothing changed:
    // Exit asks nothing.
    ASSERT_TRUE(xdo(x(), "key alt+f m n"));
    ASSERT_TRUE(shows(x(), "bared-menu"));
    ASSERT_TRUE(xdo(x(), "key ctrl+n"));
    ASSERT_TRUE(shows(x(), "bared-new"));
    ASSERT_TRUE(xdo(x(), "key alt+f x"));
    ASSERT_TRUE(shows(x(), "bared-closed"));
    // An added item: Exit asks, No leaves the editor.
    ASSERT_TRUE(xdo(x(), "key alt+f m n"));
    ASSERT_TRUE(shows(x(), "bared-menu"));
    ASSERT_TRUE(xdo(x(), "key ctrl+d"));
    ASSERT_TRUE(xdo(x(), "key alt+f x"));
    ASSERT_TRUE(shows(x(), "bared-ask"));
    ASSERT_TRUE(xdo(x(), "key n"));
    ASSERT_TRUE(shows(x(), "bared-closed"));
    // An untitled tree: Yes asks for a name, saves there and leaves.
    ASSERT_TRUE(xdo(x(), "key alt+f m n"));
    ASSERT_TRUE(shows(x(), "bared-menu"));
    ASSERT_TRUE(xdo(x(), "key ctrl+d"));
    ASSERT_TRUE(xdo(x(), "key alt+f x"));
    ASSERT_TRUE(shows(x(), "bared-ask"));
    ASSERT_TRUE(xdo(x(), "key y"));
    ASSERT_TRUE(shows(x(), "bared-name"));
    ASSERT_TRUE(xdo(x(), "type MNYES"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "bared-closed"));
    EXPECT_EQ(count_of(read("MNYES.QXP"), "\"&Menu\""), 1u);
    // Saved under a name, changed and saved again onto the editor's own file,
    // changed once more: Yes saves it and leaves the editor.
    ASSERT_TRUE(xdo(x(), "key alt+f m n"));
    ASSERT_TRUE(shows(x(), "bared-menu"));
    ASSERT_TRUE(xdo(x(), "key ctrl+d"));
    ASSERT_TRUE(xdo(x(), "key ctrl+s"));
    ASSERT_TRUE(shows(x(), "bared-name-listed"));
    ASSERT_TRUE(xdo(x(), "type MNKEEP"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    ASSERT_TRUE(shows(x(), "bared-saved"));
    EXPECT_EQ(count_of(read("MNKEEP.QXP"), "\"&Menu\""), 1u);
    ASSERT_TRUE(xdo(x(), "key ctrl+d"));
    ASSERT_TRUE(xdo(x(), "key ctrl+s"));
    ASSERT_TRUE(shows(x(), "bared-saved-again"));
    EXPECT_EQ(count_of(read("MNKEEP.QXP"), "\"&Menu\""), 2u);
    ASSERT_TRUE(xdo(x(), "key ctrl+d"));
    ASSERT_TRUE(xdo(x(), "key alt+f x"));
    ASSERT_TRUE(shows(x(), "bared-ask-saved"));
    ASSERT_TRUE(xdo(x(), "key y"));
    ASSERT_TRUE(shows(x(), "bared-closed"));
    EXPECT_EQ(count_of(read("MNKEEP.QXP"), "\"&Menu\""), 3u);
    // The icon-bar editor asks its own question; No leaves it too.
    ASSERT_TRUE(xdo(x(), "key alt+f m i"));
    ASSERT_TRUE(shows(x(), "bared-icons"));
    ASSERT_TRUE(xdo(x(), "key ctrl+d"));
    ASSERT_TRUE(xdo(x(), "key alt+f x"));
    ASSERT_TRUE(shows(x(), "bared-ask-icons"));
    ASSERT_TRUE(xdo(x(), "key n"));
    ASSERT_TRUE(shows(x(), "bared-closed"));
    // The frame closed over a changed editor asks the same; after No the
    // program ends (with status 1: no program was found at the start).
    ASSERT_TRUE(xdo(x(), "key alt+f m n"));
    ASSERT_TRUE(shows(x(), "bared-menu"));
    ASSERT_TRUE(xdo(x(), "key ctrl+d"));
    ASSERT_TRUE(close_host_window(x()));
    ASSERT_TRUE(shows(x(), "bared-ask-frame"));
    ASSERT_TRUE(xdo(x(), "key n"));
    EXPECT_EQ(qx.wait(60000), 1) << qx.err();
}

// The speed-key list of Menu Item Properties opens above its field when the
// screen has no room below; the icon-bar editor scrolls to a button the
// keys reach beyond its right edge; a new button starts with help context 0.
TEST_F(DesktopTest, TheBarEditorsShowWhatTheirKeysReach) {
    write("MENUED.QXP", "CALL ModifyMenu()\n");
    Process qx = start({"MENUED.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "menued-open"));
    // File's submenu, down to Remove..., its properties and the key list.
    ASSERT_TRUE(xdo(x(), "key Return Down Down Down Down Down Down"));
    ASSERT_TRUE(xdo(x(), "key ctrl+t"));
    ASSERT_TRUE(shows(x(), "bared-properties"));
    ASSERT_TRUE(xdo(x(), "key alt+k alt+Down"));
    ASSERT_TRUE(shows(x(), "bared-speedkeys"));
    ASSERT_TRUE(xdo(x(), "key Escape Escape"));
    ASSERT_TRUE(xdo(x(), "key alt+f x"));
    ASSERT_TRUE(shows(x(), "bared-menu-gone"));
    // The current icon bar: wider than the editor, which gets a scroll bar;
    // Right along the row brings the last buttons in.
    ASSERT_TRUE(xdo(x(), "key alt+f m i"));
    ASSERT_TRUE(shows(x(), "bared-icons-wide"));
    std::string rights = "key";
    for (int i = 0; i < 34; ++i) rights += " Right";
    ASSERT_TRUE(xdo(x(), rights));
    ASSERT_TRUE(shows(x(), "bared-icons-end"));
    ASSERT_TRUE(xdo(x(), "key ctrl+d"));
    ASSERT_TRUE(xdo(x(), "key ctrl+t"));
    ASSERT_TRUE(shows(x(), "bared-icon-properties"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
