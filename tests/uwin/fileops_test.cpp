// The file copy and the File Operations dialog.
#include "qx/fileops.h"

#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <string>

#include "dialog_support.h"
#include "forked_copy.h"
#include "qx/msgbox.h"

namespace {

using namespace uwintest;

// Keeps the (read, written) byte counts of each block that the copy hook reports. It is a
// function-local static that outlives each test, so SetUp clears it.
std::vector<std::pair<uint32_t, uint32_t>>& blocks() {
    static std::vector<std::pair<uint32_t, uint32_t>> v;
    return v;
}
void record_block(uint32_t read, uint32_t written) {
    blocks().push_back({read, written});
}

// One call of the dialog's notify callback: the source path, the second name (empty for a delete)
// and the operation code.
struct Notice {
    std::string first, second;
    uint16_t code;
    bool operator==(const Notice& o) const { return first == o.first && second == o.second && code == o.code; }
};
std::vector<Notice>& notices() {
    static std::vector<Notice> v;
    return v;
}
// Given to FILESDIALOG; the strings are copied at once, so nothing depends on how long the
// caller's pointers live.
void notify(const char* a, const char* b, uint16_t code) {
    notices().push_back({a, b, code});
}

class FileOpsTest : public DialogTest {
protected:
    // The base SetUp runs first. The main window is created and painted, and the records are
    // cleared before the hook starts filling them.
    void SetUp() override {
        DialogTest::SetUp();
        main_ = make_main();
        UpdateWindow(main_);
        blocks().clear();
        notices().clear();
        qx::uwin::set_copy_block_hook(record_block);
    }
    // The hook is removed before the base teardown so that no later test records into these
    // vectors.
    void TearDown() override {
        qx::uwin::set_copy_block_hook(nullptr);
        DialogTest::TearDown();
    }
    std::string contents(const std::string& name) {
        std::ifstream in(dir() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    size_t file_count() {
        size_t n = 0;
        // Counts regular files in every subfolder, so a temporary or partial copy left anywhere
        // would raise the count.
        for (auto& e : std::filesystem::recursive_directory_iterator(dir())) n += e.is_regular_file();
        return n;
    }
    HWND main_ = nullptr;
};

// FILECOPY returns 43 when both names resolve to the same file, whatever their case, ".." parts or
// the current directory. It writes nothing and shows no message box.
TEST_F(FileOpsTest, OneFileUnderTwoNamesIsRefused) {
    file("a.txt", "first");
    folder("SUB");
    EXPECT_EQ(FILECOPY(main_, qx::text_arg("Copy"), "A.TXT", "a.txt", 1), 43);
    EXPECT_EQ(FILECOPY(main_, qx::text_arg("Copy"), "C:\\SUB\\..\\A.TXT", "A.TXT", 1), 43);
    ASSERT_EQ(dos_chdir("\\SUB"), 0);
    EXPECT_EQ(FILECOPY(main_, qx::text_arg("Copy"), "..\\A.TXT", "C:\\A.TXT", 0), 43);
    EXPECT_EQ(contents("a.txt"), "first");
    EXPECT_EQ(file_count(), 1u);
    EXPECT_TRUE(headless::message_box_log().empty());
}

TEST_F(FileOpsTest, ReplacingAsksAndCancelLeavesTheFile) {
    file("A.TXT", "new text");
    file("B.TXT", "old");
    // Cancel at the replace question leaves the destination untouched, yet FILECOPY still returns
    // 0. The box text is the title argument followed by "Replace existing" and the destination
    // name.
    headless::message_box_script({IDCANCEL});
    EXPECT_EQ(FILECOPY(main_, qx::text_arg("Copy Files"), "A.TXT", "B.TXT", 1), 0);
    auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Copy Files\nReplace existing B.TXT");
    EXPECT_EQ(contents("B.TXT"), "old");
    EXPECT_EQ(file_count(), 2u);

    headless::message_box_script({IDOK});
    EXPECT_EQ(FILECOPY(main_, qx::text_arg("Copy Files"), "A.TXT", "B.TXT", 1), 0);
    EXPECT_EQ(contents("B.TXT"), "new text");
    EXPECT_EQ(file_count(), 2u);
}

TEST_F(FileOpsTest, CopyMovesBlocksOfEightKilobytes) {
    std::string bytes(20000, '\0');
    // A varying byte pattern makes a misplaced or dropped block show up in the compared contents.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    file("BIG.DAT", bytes);
    EXPECT_EQ(FILECOPY(main_, 0, "BIG.DAT", "COPY.DAT", 0), 0);
    using B = std::pair<uint32_t, uint32_t>;
    // 20000 = 8192 + 8192 + 3616, so the last block is short. A file of exactly 16384 bytes gives
    // two blocks and no empty third one.
    EXPECT_EQ(blocks(), (std::vector<B>{{8192, 8192}, {8192, 8192}, {3616, 3616}}));
    EXPECT_EQ(contents("COPY.DAT"), bytes);

    blocks().clear();
    file("EXACT.DAT", std::string(16384, 'x'));
    EXPECT_EQ(FILECOPY(main_, 0, "EXACT.DAT", "E2.DAT", 0), 0);
    EXPECT_EQ(blocks(), (std::vector<B>{{8192, 8192}, {8192, 8192}}));
    EXPECT_EQ(contents("E2.DAT").size(), 16384u);
}

TEST_F(FileOpsTest, MissingSourceAndFolder) {
    // 68 means the source is missing, and 69 means the destination folder is missing.
    EXPECT_EQ(FILECOPY(main_, 0, "NONE.TXT", "B.TXT", 0), 68);
    file("A.TXT");
    EXPECT_EQ(FILECOPY(main_, 0, "A.TXT", "C:\\NOWHERE\\B.TXT", 0), 69);
    EXPECT_EQ(file_count(), 1u);
}

TEST_F(FileOpsTest, AFullDiskKeepsTheOldDestinationWhole) {
    file("A.DAT", std::string(20000, 'a'));
    file("B.DAT", "the old destination");
    // Inside the lambda, setrlimit caps written file size at 8192 bytes. Ignoring SIGXFSZ turns a
    // write past the cap into an error return instead of the signal's termination.
    qxtest::Copy copy([&](qxtest::Channel& ch) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &lim);
        ch.send(FILECOPY(nullptr, 0, "A.DAT", "B.DAT", 0));
    });
    // The write past the cap ends the copy with 153. The old destination keeps its contents, and
    // no partial file remains.
    EXPECT_EQ(copy.recv(), 153u);
    EXPECT_EQ(copy.wait(), 0);
    EXPECT_EQ(contents("B.DAT"), "the old destination");
    EXPECT_EQ(file_count(), 2u);  // no partial copy left behind
}

class FilesDialogTest : public FileOpsTest {
protected:
    // Shows the dialog titled "Quaxel", with notify receiving each file operation.
    int16_t run(char* text) { return FILESDIALOG(main_, qx::text_arg("Quaxel"), text, notify); }
    // Selects lines of the file list as a click would.
    static void select_files(HWND dlg, int first, int last) {
        // Selecting lines by message does not notify the dialog, so LBN_SELCHANGE is sent
        // afterwards, as a click would cause.
        SendDlgItemMessage(dlg, 103, LB_SELITEMRANGE, TRUE, MAKELPARAM(WORD(first), WORD(last)));
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(103, LBN_SELCHANGE), 0);
    }
    static void open_dir(HWND dlg, int line) {
        // Makes the directory line current and then sends the double-click notification that opens
        // it.
        SendDlgItemMessage(dlg, 110, LB_SETCURSEL, WPARAM(line), 0);
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(110, LBN_DBLCLK), 0);
    }
};

TEST_F(FilesDialogTest, DeletingSelectedFilesAsksOnceAndNotifiesEach) {
    folder("SUB");
    for (const char* n : {"SUB/A.TXT", "SUB/B.TXT", "SUB/C.TXT", "SUB/D.TXT"}) file(n);
    headless::message_box_script({IDYES});
    bool buttons = false, edit = true;
    // The callback opens SUB and selects three of its four files. t_ then places the scripted
    // Alt+L after that selection.
    later(10, [&] {
        HWND dlg = GetActiveWindow();
        open_dir(dlg, 0);  // [sub]
        select_files(dlg, 0, 2);
        // With files selected, button 114 is enabled and 111 disabled, and the name edit 102 is
        // disabled.
        buttons = IsWindowEnabled(GetDlgItem(dlg, 114)) && !IsWindowEnabled(GetDlgItem(dlg, 111));
        edit = IsWindowEnabled(GetDlgItem(dlg, 102));
    });
    t_ = 1100;
    with(VK_MENU, 'L');
    char text[80] = {};
    EXPECT_EQ(run(text), 0);
    EXPECT_TRUE(buttons);
    EXPECT_FALSE(edit);
    auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Quaxel\nA.TXT,B.TXT,C.TXT\n\nThis action deletes these files.\n\nDo you want to continue?");
    EXPECT_EQ(notices(), (std::vector<Notice>{{"C:\\SUB\\A.TXT", "", 125},
                                              {"C:\\SUB\\B.TXT", "", 125},
                                              {"C:\\SUB\\C.TXT", "", 125}}));
    EXPECT_FALSE(exists("SUB/A.TXT"));
    EXPECT_TRUE(exists("SUB/D.TXT"));
    EXPECT_EQ(cur_dir(), "C:\\");
}

TEST_F(FilesDialogTest, LongDeleteListsEndWithAnEllipsis) {
    for (const char* n : {"ALPHA.TXT", "BRAVO.TXT", "CHARLIE.TXT", "DELTA.TXT", "ECHO.TXT", "FOXTROT.TXT",
                          "GOLF.TXT"})
        file(n);
    // Answering No deletes nothing and sends no notices.
    headless::message_box_script({IDNO});
    later(10, [&] { select_files(GetActiveWindow(), 0, 6); });
    t_ = 1100;
    with(VK_MENU, 'L');
    char text[80] = {};
    EXPECT_EQ(run(text), 0);
    auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    // Only the first six names are listed, with "..." after them.
    EXPECT_EQ(log[0].substr(0, log[0].find("\n\n")),
              "Quaxel\nALPHA.TXT,BRAVO.TXT,CHARLIE.TXT,DELTA.TXT,ECHO.TXT,FOXTROT.TXT...");
    EXPECT_TRUE(notices().empty());
    EXPECT_TRUE(exists("GOLF.TXT"));
}

TEST_F(FilesDialogTest, CopyingSeveralFilesAsksForTheDestination) {
    folder("DEST");
    file("A.TXT", "a");
    file("B.TXT", "b");
    later(10, [&] { select_files(GetActiveWindow(), 0, 1); });
    t_ = 1100;
    // With several files selected, Alt+C asks for a destination folder. Each copy is notified with
    // code 126 and both full paths.
    with(VK_MENU, 'C');
    type("DEST");
    press(VK_RETURN);
    char text[80] = {};
    EXPECT_EQ(run(text), 0);
    EXPECT_EQ(notices(), (std::vector<Notice>{{"C:\\A.TXT", "C:\\DEST\\A.TXT", 126},
                                              {"C:\\B.TXT", "C:\\DEST\\B.TXT", 126}}));
    EXPECT_EQ(contents("DEST/B.TXT"), "b");
}

TEST_F(FilesDialogTest, TheEditNamesOneFileToRenameOrDisplay) {
    file("A.TXT");
    t_ = 1100;
    // Alt+N moves to the name edit and Alt+R renames the named file. The notice gives code 124 and
    // the new name as typed. Alt+D then ends the dialog with 1 and the file's full path in text.
    with(VK_MENU, 'N');  // to the edit
    type("a.txt");
    with(VK_MENU, 'R');
    type("Z.TXT");
    press(VK_RETURN);
    with(VK_MENU, 'N');
    type("z.txt");
    with(VK_MENU, 'D');
    char text[80] = {};
    EXPECT_EQ(run(text), 1);
    EXPECT_STREQ(text, "C:\\Z.TXT");
    EXPECT_EQ(notices(), (std::vector<Notice>{{"C:\\A.TXT", "Z.TXT", 124}}));
    EXPECT_TRUE(exists("Z.TXT"));
}

TEST_F(FilesDialogTest, APatternInTheEditListsItsFiles) {
    for (const char* n : {"A.TXT", "B.DAT", "C.TXT"}) file(n);
    std::vector<std::string> listed;
    std::string edit;
    bool ops = true;
    t_ = 1100;
    with(VK_MENU, 'N');
    // A wildcard in the edit lists only the matching files, in lower case. The edit shows the
    // pattern upper-cased, and button 112 is disabled.
    type("*.dat");
    press(VK_RETURN);
    // Reads the dialog's state once the scripted input has run, while the dialog is still open.
    after_input([&] {
        HWND dlg = GetActiveWindow();
        listed = lines(dlg, 103);
        edit = item_text(dlg, 102);
        ops = IsWindowEnabled(GetDlgItem(dlg, 112));
    });
    char text[80] = {};
    EXPECT_EQ(run(text), 0);
    EXPECT_EQ(listed, (std::vector<std::string>{"b.dat"}));
    EXPECT_EQ(edit, "*.DAT");
    EXPECT_FALSE(ops);
}

}  // namespace
