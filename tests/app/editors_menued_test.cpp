// The menu editor through the main program: opened by ModifyMenu on the
// current bar, edited by keys from standard input, its close question and
// its saves.
#include <filesystem>

#include "program_runner.h"
#include "qxplat/gdi.h"
#include "screen_golden.h"

namespace {

class MenuEditorRuns : public qxtest::ProgramsTest {
protected:
    void SetUp() override {
        qxtest::ProgramsTest::SetUp();
        write("MENUED.QXP", "CALL ModifyMenu()\n");
    }
    Run edit(const std::string& input, const std::string& answers) {
        return run("qx30", "MENUED.QXP", input, "QX_SCREENSHOT=me.png QX_ANSWERS=" + answers);
    }
    bool exists(const std::string& name) { return std::filesystem::exists(dir() / name); }
};

// The editor's part of a screenshot against (or, with QX_UPDATE_GOLDEN=1,
// written to) a PNG of tests/data/shell.
::testing::AssertionResult editor_matches(const std::string& shot, const std::filesystem::path& root,
                                          const std::string& name) {
    return qxtest::shot_matches_png(shot, qxplat::RECT{8, 70, 8 + 1000, 70 + 630},
                                    (root / "tests" / "data" / "shell" / (name + ".png")).string(), name);
}

TEST_F(MenuEditorRuns, EnterOpensTheFirstMenuOfTheCurrentBar) {
    const Run r = edit("{Enter}{}\n", "no");
    EXPECT_EQ(r.status, 0) << r.err;
    // Nothing changed: no question at the end.
    EXPECT_EQ(r.err.find("Save changed menu bar?"), std::string::npos) << r.err;
    EXPECT_TRUE(editor_matches((dir() / "me-1.png").string(), source_root(), "menued-file-open"));
}

TEST_F(MenuEditorRuns, ACutAsksAtTheEndAndNoWritesNothing) {
    const Run r = edit("{Shift+Del}{}\n", "no");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Save changed menu bar?"), std::string::npos) << r.err;
    for (const auto& entry : std::filesystem::directory_iterator(dir()))
        EXPECT_NE(entry.path().filename().string().substr(0, 2), "MN") << entry.path();
}

TEST_F(MenuEditorRuns, YesWithoutANameKeepsTheTreeUnsaved) {
    // The name request finds nothing more to read: Cancel, nothing written.
    const Run r = edit("{Shift+Del}{}\n", "yes");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Save changed menu bar?"), std::string::npos) << r.err;
    EXPECT_FALSE(exists("MNSTART.QXP"));
}

TEST_F(MenuEditorRuns, SaveAsksANameForAnUntitledTreeAndWritesTheEditedBar) {
    const Run r = edit("{Shift+Del}{}\n{Ctrl+S}MNTEST\n", "no");
    EXPECT_EQ(r.status, 0) << r.err;
    // Saved: the end asks nothing.
    EXPECT_EQ(r.err.find("Save changed menu bar?"), std::string::npos) << r.err;
    ASSERT_TRUE(exists("MNTEST.QXP"));
    const std::string program = qxtest::file_text(dir() / "MNTEST.QXP");
    EXPECT_NE(program.find("MenuBars(\"MNTEST\")"), std::string::npos);
    // Edit is the first menu now; a File comes only further down.
    const size_t edit = program.find("\"&Edit\""), file = program.find("\"&File\"");
    ASSERT_NE(edit, std::string::npos);
    EXPECT_TRUE(file == std::string::npos || file > edit);
}

TEST_F(MenuEditorRuns, AddedItemsGoAndASecondUndoDoesNothing) {
    // Ctrl+D adds "&Menu" before Edit; one Undo takes it back; the second
    // changes nothing more.
    const Run r = edit("{Right}{}\n{Ctrl+D}{}\n{Ctrl+Z}{}\n{Ctrl+Z}{}\n{Ctrl+S}MNUNDO\n", "no");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(exists("MNUNDO.QXP"));
    const std::string program = qxtest::file_text(dir() / "MNUNDO.QXP");
    EXPECT_EQ(program.find("&Menu"), std::string::npos);
    EXPECT_NE(program.find("&File"), std::string::npos);
}

TEST_F(MenuEditorRuns, ThePropertiesDialogFollowsTheFocusAndSetApplies) {
    // Ctrl+T on File's first item opens the dialog with its caption; Set
    // applies it (the tree is marked changed, so the end asks).
    const Run unchanged = edit("{Enter}{}\n{Down}{}\n{Ctrl+T}{}\n", "no");
    EXPECT_EQ(unchanged.err.find("Save changed menu bar?"), std::string::npos) << unchanged.err;
    EXPECT_TRUE(editor_matches((dir() / "me-1.png").string(), source_root(), "menued-properties"));
    const Run set = edit("{Enter}{}\n{Down}{}\n{Ctrl+T}{}\n{Alt+S}{}\n", "no");
    EXPECT_NE(set.err.find("Save changed menu bar?"), std::string::npos) << set.err;
}

TEST_F(MenuEditorRuns, TheIconBarEditorShowsTheBarAndAsksForItsChanges) {
    // Ctrl+D before the second button adds a RunProgram button.
    write("IBED.QXP", "CALL ModifyIconbar()\n");
    const Run r = run("qx30", "IBED.QXP", "{Right}{}\n{Ctrl+D}{}\n", "QX_SCREENSHOT=ib.png QX_ANSWERS=no");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Save changed icon bar?"), std::string::npos) << r.err;
    EXPECT_TRUE(editor_matches((dir() / "ib-1.png").string(), source_root(), "menued-iconbar"));
}

TEST_F(MenuEditorRuns, AMnemonicKeyCyclesThroughTheItemsItNames) {
    // A bar of three menus, two of them on A: from Apples, A reaches Avocado
    // and a second A comes round to Apples again; Shift+Del cuts that one.
    write("FRUIT.QXP",
          "DIM b AS MenuBar\nSET b = Quaxel.MenuBars.Add(\"Fruit\")\n"
          "b.Menus.Add(\"&Apples\")\nb.Menus.Add(\"A&vocado\")\nb.Menus.Add(\"&Berries\")\n"
          "b.Menus(2).Caption = \"&Avocado\"\n"
          "b.SetActive()\nCALL ModifyMenu()\n");
    const struct {
        const char* keys;
        const char* gone;
        const char* kept;
    } cases[] = {{"a", "&Avocado", "&Apples"}, {"aa", "&Apples", "&Avocado"}};
    for (const auto& c : cases) {
        std::string input;
        for (const char* k = c.keys; *k; ++k) input += std::string(1, *k) + "{}\n";
        input += "{Shift+Del}{}\n{Ctrl+S}MNFRUIT\n";
        std::filesystem::remove(dir() / "MNFRUIT.QXP");
        const Run r = run("qx30", "FRUIT.QXP", input, "QX_ANSWERS=no");
        EXPECT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(exists("MNFRUIT.QXP")) << c.keys << r.err;
        const std::string program = qxtest::file_text(dir() / "MNFRUIT.QXP");
        EXPECT_EQ(program.find(std::string("\"") + c.gone + "\""), std::string::npos) << c.keys << program;
        EXPECT_NE(program.find(std::string("\"") + c.kept + "\""), std::string::npos) << c.keys << program;
        EXPECT_NE(program.find("\"&Berries\""), std::string::npos) << c.keys;
    }
}

}  // namespace
