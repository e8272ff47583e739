// Menu trees of the menu editor: conversions both ways, the limits of a
// written program, procedure names, the same-file refusal and the start
// file that a failed save leaves in place.
#include <fstream>
#include <string>

#include "qx/util_dos.h"
#include "qxplat/dialogs.h"
#include "qxplat/headless.h"
#include "shell/bartree.h"
#include "shell/menubars.h"
#include "shell/prefs.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

// Fixture for the bar tree tests: each test starts with the shell up, not busy, and with an empty
// message box log.
class ShellBarTree : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        // Reading the log also empties it, so boxes raised during start-up do not count against a
        // test.
        headless::message_box_log();
    }
    // One menu of n items (and, nested, depth levels of submenus).
    static BarTree menu_of(int items, int depth = 0) {
        // Builds &Top, then depth nested submenus, then the items, then depth+1 end nodes closing
        // those submenus and &Top, then one more end node closing the bar; menu_of(2, 1) gives
        // &Top, Level0, Item0, Item1, END, END, END.
        BarTree t;
        t.push_back(BarNode{BTN_ITEM, BTF_SUBMENU, "&Top"});
        for (int d = 0; d < depth; ++d) t.push_back(BarNode{BTN_ITEM, BTF_SUBMENU, "Level" + std::to_string(d)});
        for (int i = 0; i < items; ++i) t.push_back(BarNode{BTN_ITEM, 0, "Item" + std::to_string(i), "DOIT"});
        for (int d = 0; d <= depth; ++d) t.push_back(BarNode{BTN_ENDMENU});
        t.push_back(BarNode{BTN_ENDMENU});
        return t;
    }
    // Returns the whole file from the test directory, read in binary so bytes come back
    // untranslated; a missing file gives an empty string.
    std::string read(const char* name) {
        std::ifstream f(dir() / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
};

// A written bar (second argument true) fails with 27 at 21 items in one menu, and a refused tree
// leaves MENUBARSETS[2].menu unset.
TEST_F(ShellBarTree, TwentyItemsFitAndTwentyOneDoNot) {
    EXPECT_EQ(check_menu_limits(menu_of(20)), 0);
    EXPECT_EQ(check_menu_limits(menu_of(21)), 27);
    EXPECT_EQ(apply_menu_tree(menu_of(21), true), 27);
    EXPECT_FALSE(MENUBARSETS[2].menu);
    EXPECT_EQ(apply_menu_tree(menu_of(20), true), 0);
    ASSERT_TRUE(MENUBARSETS[2].menu);
    // Submenu 0 of the built bar is &Top, which holds the items directly when depth is 0.
    HMENU top = GetSubMenu(MENUBARSETS[2].menu->menu, 0);
    EXPECT_EQ(GetMenuItemCount(top), 20);
    // Tried out (not written) a bar has no limit.
    EXPECT_EQ(apply_menu_tree(menu_of(21), false), 0);
}

// Counting &Top, menu_of(1, 9) nests ten submenus and passes; menu_of(1, 10) nests eleven and
// fails with 27.
TEST_F(ShellBarTree, TenLevelsOfSubmenusAtMost) {
    EXPECT_EQ(check_menu_limits(menu_of(1, 9)), 0);
    EXPECT_EQ(check_menu_limits(menu_of(1, 10)), 27);
}

TEST_F(ShellBarTree, ProcedureNames) {
    struct Case {
        const char* name;
        uint16_t valid;
        const char* message;
    };
    const Case cases[] = {
        {"SUMUP", 1, nullptr},
        {"_Part_2", 1, nullptr},
        {"", 1, nullptr},
        {"NAME   ", 1, nullptr},
        {"ABCDEFGHIJKLMNO", 1, nullptr},
        {"ABCDEFGHIJKLMNOP", 0, "Procedure name too long"},
        {"1abc", 0, "Invalid macro name"},
        {"a-b", 0, "Invalid macro name"},
        {"PRINT", 0, "Invalid macro name"},
    };
    // Valid names return 1 and raise no box; each invalid one returns 0 and raises exactly one box
    // whose text holds the expected message.
    for (const Case& c : cases) {
        EXPECT_EQ(CHECKPROCEDURENAME(c.name), c.valid) << c.name;
        // The log is emptied by this read, so each case sees only its own box.
        const auto log = headless::message_box_log();
        if (!c.message) {
            EXPECT_TRUE(log.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(log.size(), 1u) << c.name;
        EXPECT_NE(log[0].find(c.message), std::string::npos) << c.name << ": " << log[0];
    }
}

// The first argument picks the wording: 1 gives the menu message, 0 the icon bar one; the paths
// compare without regard to case.
TEST_F(ShellBarTree, TheLoadedFileWithOtherCodeIsRefused) {
    // Starts at 1 so the last check shows that the call for different files wrote 0.
    uint16_t same = 1;
    EXPECT_EQ(check_same_file(1, "c:\\mnbar.qxp", "C:\\MNBAR.QXP", &same), 1);
    auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("File contains non menu code"), std::string::npos);
    EXPECT_EQ(check_same_file(0, "C:\\IBBAR.QXP", "C:\\IBBAR.QXP", &same), 1);
    log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("File contains non icon bar code"), std::string::npos);
    EXPECT_EQ(check_same_file(1, "C:\\MNOTHER.QXP", "C:\\MNBAR.QXP", &same), 0);
    EXPECT_EQ(same, 0);
}

TEST_F(ShellBarTree, TheRunTimeEditionStillEditsTheFullMenu) {
    EDITION = EDITION_RUNTIME;
    BarTree tree;
    // With EDITION_RUNTIME set, ":" still yields the full built-in menu; EDITION is set back to
    // full at the end so later tests see the usual edition.
    ASSERT_TRUE(menu_definition(":", &tree));
    ASSERT_GT(tree.size(), 100u);
    EXPECT_EQ(tree[0].text, "&File");
    bool exit_found = false;
    for (const BarNode& n : tree)
        if (n.command == "Exit" || n.text == "E&xit") exit_found = true;
    EXPECT_TRUE(exit_found);
    EDITION = EDITION_FULL;
}

TEST_F(ShellBarTree, TheCurrentMenuLeavesOutRecentFilesAndTheWindowList) {
    // A recent file is added so the test can show that the current menu drops the recent files
    // list and the numbered "&1 " entries.
    ADDMRUFILE("C:\\PEOPLE.QXF", 8, 0);
    UPDATEMENUSTATE();
    BarTree tree;
    ASSERT_TRUE(menu_definition("", &tree));
    for (const BarNode& n : tree) {
        EXPECT_EQ(n.text.find("PEOPLE"), std::string::npos);
        // rfind with position 0 only tests whether the text starts with "&1 ".
        EXPECT_NE(n.text.rfind("&1 ", 0), 0u) << n.text;
    }
    // The File menu ends with Exit, then its end node.
    size_t exit_at = 0;
    // exit_at keeps the last "E&xit" found; 0 means none, which the assertion below rejects.
    for (size_t i = 0; i < tree.size(); ++i)
        if (tree[i].text == "E&xit") exit_at = i;
    ASSERT_GT(exit_at, 0u);
    EXPECT_EQ(tree[exit_at + 1].kind, BTN_ENDMENU);
    // Shortcuts are split off the text; commands are named.
    bool print_found = false;
    for (const BarNode& n : tree)
        if (n.text == "&Print...") {
            print_found = true;
            EXPECT_EQ(n.shortcut, "Ctrl+P");
            EXPECT_FALSE(n.command.empty());
        }
    EXPECT_TRUE(print_found);
}

TEST_F(ShellBarTree, ABuiltTreeGivesTheSameTreeBack) {
    BarTree tree;
    ASSERT_TRUE(menu_definition(":", &tree));
    // Applied without writing, so no limit applies; reading the built menu back must give the same
    // kind, text and flags node by node.
    ASSERT_EQ(apply_menu_tree(tree, false), 0);
    ASSERT_TRUE(MENUBARSETS[2].menu);
    const BarTree back = menu_to_tree(MENUBARSETS[2].menu->menu);
    ASSERT_EQ(back.size(), tree.size());
    for (size_t i = 0; i < tree.size(); ++i) {
        EXPECT_EQ(back[i].kind, tree[i].kind) << i;
        EXPECT_EQ(back[i].text, tree[i].text) << i;
        EXPECT_EQ(back[i].flags, tree[i].flags) << i;
    }
    // Frees bar set 2 so later tests do not start with this menu built.
    FREEMENUBAR(&MENUBARSETS[2]);
}

// Writes a text through the DOS calls, as the program writer does.
uint16_t write_dos(const char* path, const std::string& text) {
    // A create error is returned unchanged; the write's count and result are not checked, and the
    // close's result is the function's result.
    uint16_t handle = 0;
    if (uint16_t e = DOSCREATEFILE(path, 0, &handle)) return e;
    uint16_t done = 0;
    DOSWRITEFILE(handle, text.data(), uint16_t(text.size()), &done);
    return DOSCLOSEFILE(handle);
}

TEST_F(ShellBarTree, AFailedStartSaveLeavesTheOldFile) {
    // replace_start_file hands the writer a temporary path and passes the writer's error through
    // as its own result.
    write("MNSTART.QXP", "old bar");
    EXPECT_EQ(replace_start_file("C:\\MNSTART.QXP",
                                 [](const char* temp) -> uint16_t {
                                     write_dos(temp, "half");
                                     return 61;  // the disk filled up
                                 }),
              61);
    // After the failure the old contents stay, and the temporary QXSTART.$$$ is not left behind.
    EXPECT_EQ(read("MNSTART.QXP"), "old bar");
    EXPECT_FALSE(std::filesystem::exists(dir() / "QXSTART.$$$"));
    EXPECT_EQ(replace_start_file("C:\\MNSTART.QXP", [](const char* temp) { return write_dos(temp, "new bar"); }), 0);
    EXPECT_EQ(read("MNSTART.QXP"), "new bar");
    EXPECT_FALSE(std::filesystem::exists(dir() / "QXSTART.$$$"));
    // On success neither the temporary file nor a QXSTART.BAK remains.
    EXPECT_FALSE(std::filesystem::exists(dir() / "QXSTART.BAK"));
    // Without an old file the new one is simply made.
    EXPECT_EQ(replace_start_file("C:\\IBSTART.QXP", [](const char* temp) { return write_dos(temp, "icons"); }), 0);
    EXPECT_EQ(read("IBSTART.QXP"), "icons");
}

}  // namespace
