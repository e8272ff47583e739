// The common Open and Save dialogs of the generic request.
#include <cstring>
#include <string>

#include "dialog_support.h"
#include "qx/dlgctl.h"
#include "qx/msgbox.h"
#include "qx/reqdlg.h"

namespace {

using namespace uwintest;

// Fixture for one call to AUTODIALOG: each test gets a fresh main window and a zeroed request
// whose prompt becomes the dialog caption and whose answer is written into text_.
class CommDlgTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        main_ = make_main();
        UpdateWindow(main_);
        // The request and the caller's buffer are zeroed, so no field or earlier answer carries
        // over between tests.
        std::memset(&req_, 0, sizeof req_);
        std::memset(text_, 0, sizeof text_);
        req_.owner = main_;
        // The dialog writes its answer here and also reads a starting path from it, as the Save
        // test shows.
        req_.text = text_;
        req_.prompt = qx::text_arg("Open Program");
        req_.max_len = 8;
        req_.kind = 1;
        req_.options = ADO_OPEN;
    }
    // Reads every entry of a combo box in order, into a 128-byte buffer per entry.
    std::vector<std::string> combo_lines(HWND dlg, int id) {
        std::vector<std::string> v;
        const int n = int(SendDlgItemMessage(dlg, id, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char b[128] = {};
            SendDlgItemMessage(dlg, id, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(b));
            v.push_back(b);
        }
        return v;
    }
    void pattern(const char* p) { std::strcpy(req_.pattern, p); }
    HWND main_ = nullptr;
    AUTODLGREQUEST req_{};
    char text_[256];
};

TEST_F(CommDlgTest, FiltersFollowThePatternsExtension) {
    // The pattern's extension picks the filter list: QXP adds the related program types, NDX and
    // DBF each list the other, an unknown extension gets a generic entry that ADA_CHECKBOX
    // renames, ADB_FIRSTFILTER and ADB_REPORTS leave a single entry, and an empty pattern leaves
    // only All files. The lower-case "*.qxp" shows the extension is compared regardless of case.
    struct Case {
        const char* pattern;
        uint16_t flags_a, flags_b;
        std::vector<std::string> want;
    } cases[] = {
        {"*.QXP", 0, 0,
         {"Program file (*.QXP)", "Protected program (*.QXR)", "Text file (*.QXT)", "All files (*.*)"}},
        {"*.qxp", 0, ADB_FIRSTFILTER, {"Program file (*.QXP)"}},
        {"*.NDX", 0, 0, {"dBASE index (*.NDX)", "dBASE file (*.DBF)", "All files (*.*)"}},
        {"*.DBF", 0, 0, {"dBASE file (*.DBF)", "Index files (*.NDX;*.mdx)", "All files (*.*)"}},
        {"*.ABC", 0, 0, {"File selection (*.ABC)", "All files (*.*)"}},
        {"*.XYZ", ADA_CHECKBOX, 0, {"External files (*.XYZ)", "All files (*.*)"}},
        {"*.QXV", 0, ADB_REPORTS, {"Report files (*.QXV)"}},
        {"", 0, 0, {"All files (*.*)"}},
    };
    for (const Case& c : cases) {
        pattern(c.pattern);
        req_.flags_a = c.flags_a;
        req_.flags_b = c.flags_b;
        std::vector<std::string> got;
        // The callback reads the filter combo while the dialog is up; nothing is chosen, so
        // AUTODIALOG answers 0.
        later(10, [&] { got = combo_lines(GetActiveWindow(), IDC_FILTER_COMBO); });
        EXPECT_EQ(AUTODIALOG(&req_), 0) << c.pattern;
        EXPECT_EQ(got, c.want) << c.pattern;
    }
}

TEST_F(CommDlgTest, MultipleSelectionAnswersTheFirstFilesFullPath) {
    folder("PROGS");
    for (const char* n : {"PROGS/ALPHA.QXP", "PROGS/BETA.QXP", "PROGS/GAMMA.QXP"}) file(n);
    // The changed folder is where the chosen file is looked for, so the answer begins C:\PROGS.
    ASSERT_EQ(dos_chdir("\\PROGS"), 0);
    pattern("*.QXP");
    req_.flags_a = ADA_MULTISELECT;
    std::string caption;
    later(10, [&] { caption = window_text(GetActiveWindow()); });
    // Keys are queued before AUTODIALOG runs: Home then two Shift+Down select three files, yet
    // only the first file comes back, with its full path.
    press(VK_TAB);  // to the file list
    press(VK_HOME);
    with(VK_SHIFT, VK_DOWN);
    with(VK_SHIFT, VK_DOWN);
    press(VK_RETURN);
    EXPECT_EQ(AUTODIALOG(&req_), 1);
    EXPECT_EQ(caption, "Open Program");
    EXPECT_STREQ(text_, "C:\\PROGS\\ALPHA.QXP");
}

TEST_F(CommDlgTest, TooManyFilesAskAgain) {
    for (const char* n : {"ALPHABET.QXP", "BETAGAMM.QXP", "GAMMADEL.QXP", "DELTAEPS.QXP", "EPSILONZ.QXP",
                          "ZETAETAT.QXP"})
        file(n);
    pattern("*.QXP");
    // Six selected names of 12 characters already make 72 characters without separators or folder,
    // more than the 66-character buffer.
    req_.max_len = 0;  // a name buffer of 66 characters
    req_.flags_a = ADA_MULTISELECT;
    int runs = 0;
    later(10, [&] { ++runs; });
    press(VK_TAB);
    press(VK_HOME);
    for (int i = 0; i < 5; ++i) with(VK_SHIFT, VK_DOWN);
    press(VK_RETURN);
    later(3000, [&] { runs += 10; });
    // After the warning the dialog opens again and nothing more is chosen, so the request ends
    // with 0.
    EXPECT_EQ(AUTODIALOG(&req_), 0);
    EXPECT_EQ(runs, 11);  // the second dialog was up at 3 s
    auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("You have selected too many files to open at once"), std::string::npos);
}

TEST_F(CommDlgTest, APathLongerThanTheCallersRoomIsRefused) {
    // The full path of PROGRAMS.QXP in this folder is longer than the room the request gives, so
    // the dialog refuses it.
    const std::string deep = "DIRECTORY/SUBFOLDER/ANOTHER1/ANOTHER2/ANOTHER3/ANOTHER4";
    folder(deep);
    file(deep + "/PROGRAMS.QXP");
    ASSERT_EQ(dos_chdir("\\DIRECTORY\\SUBFOLDER\\ANOTHER1\\ANOTHER2\\ANOTHER3\\ANOTHER4"), 0);
    // KEEP marks the buffer, showing afterwards that the refused answer was not written.
    std::strcpy(text_, "KEEP");
    type("PROGRAMS.QXP");
    press(VK_RETURN);
    EXPECT_EQ(AUTODIALOG(&req_), 0);
    EXPECT_STREQ(text_, "KEEP");
    auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Name too long"), std::string::npos);
}

// ADA_ACCESS with ADB_NEWWINDOW | ADB_EXCLUSIVE makes controls 124, 1065 and 1066 visible; the
// last value in shown is the check state of 1065 when the callback ran.
TEST_F(CommDlgTest, ExtraControlsShowByFlagsAndReportTheirStates) {
    file("DATA.QXF");
    pattern("*.QXF");
    req_.max_len = 66;
    req_.flags_a = ADA_ACCESS;
    req_.flags_b = ADB_NEWWINDOW | ADB_EXCLUSIVE;
    req_.new_window = 0;
    std::vector<int> shown;
    later(10, [&] {
        HWND dlg = GetActiveWindow();
        for (int id : {124, 1065, 1066}) if (IsWindowVisible(GetDlgItem(dlg, id))) shown.push_back(id);
        shown.push_back(int(IsDlgButtonChecked(dlg, 1065)));
    });
    // The Alt keys toggle the two check boxes, whose states come back in new_window and result.
    with(VK_MENU, 'W');  // "New &window"
    with(VK_MENU, 'S');  // "&Shared"
    with(VK_MENU, 'N');  // back to the name
    type("DATA.QXF");
    press(VK_RETURN);
    EXPECT_EQ(AUTODIALOG(&req_), 1);
    EXPECT_EQ(shown, (std::vector<int>{124, 1065, 1066, 1}));
    EXPECT_EQ(req_.new_window, 1);
    EXPECT_EQ(req_.result, 1);
    EXPECT_STREQ(text_, "C:\\DATA.QXF");
}

TEST_F(CommDlgTest, TypedPatternTakesTheRequestsExtension) {
    for (const char* n : {"A.QXP", "B.TXT"}) file(n);
    pattern("*.QXP");
    std::vector<std::string> listed;
    std::string edit;
    // A typed wildcard followed by Return refilters the list instead of closing, and by default
    // the request's extension replaces the typed one, so "*.TXT" becomes "*.QXP" and only a.qxp is
    // listed, shown in lower case.
    type("*.TXT");
    press(VK_RETURN);
    // The callback runs once the queued keys are used up, so it sees the list after refiltering.
    after_input([&] {
        HWND dlg = GetActiveWindow();
        listed = lines(dlg, IDC_FILE_LIST);
        edit = item_text(dlg, IDC_FILE_NAME_EDIT);
    });
    EXPECT_EQ(AUTODIALOG(&req_), 0);
    EXPECT_EQ(edit, "*.QXP");
    EXPECT_EQ(listed, (std::vector<std::string>{"a.qxp"}));

    req_.flags_a = ADA_WILDFILTER;  // the typed pattern keeps its own
    type("*.TXT");
    press(VK_RETURN);
    after_input([&] { listed = lines(GetActiveWindow(), IDC_FILE_LIST); });
    EXPECT_EQ(AUTODIALOG(&req_), 0);
    EXPECT_EQ(listed, (std::vector<std::string>{"b.txt"}));
}

TEST_F(CommDlgTest, SaveKeepsTheChosenFilterAndSplitsThePath) {
    folder("OUT");
    pattern("*.QXP");
    // With ADO_SPLITPATH the starting text is split between the folder label and the name field.
    req_.options = ADO_SPLITPATH;  // Save
    req_.max_len = 66;
    std::strcpy(text_, "C:\\OUT\\NEW.QXP");
    std::string dir, name;
    later(10, [&] {
        HWND dlg = GetActiveWindow();
        dir = item_text(dlg, IDC_DIR_TEXT);
        name = item_text(dlg, IDC_FILE_NAME_EDIT);
        // CB_SETCURSEL sends no notification, so CBN_SELCHANGE is sent by hand for the dialog to
        // act on the new filter.
        SendDlgItemMessage(dlg, IDC_FILTER_COMBO, CB_SETCURSEL, 2, 0);
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(IDC_FILTER_COMBO, CBN_SELCHANGE), 0);
        SetDlgItemText(dlg, IDC_FILE_NAME_EDIT, "NEW.QXT");
    });
    press(VK_RETURN);
    EXPECT_EQ(AUTODIALOG(&req_), 1);
    EXPECT_EQ(dir, "C:\\OUT");
    EXPECT_EQ(name, "NEW.QXP");
    // The third entry, index 2, is reported counted from 1 as 3, and the answer joins the folder
    // with the name typed last.
    EXPECT_EQ(req_.filter_index, 3);
    EXPECT_STREQ(text_, "C:\\OUT\\NEW.QXT");
}

TEST_F(CommDlgTest, ProcFileNames) {
    // A multiple-selection answer, a folder then blank-separated names, is reduced to the first
    // name joined to the folder, and 1 is returned.
    char several[] = "C:\\DATA A.QXF B.QXF";
    EXPECT_EQ(PROCFILENAMES(several), 1);
    EXPECT_STREQ(several, "C:\\DATA\\A.QXF");
    // A root folder that already ends in a backslash gets no second one.
    char root[] = "C:\\ A.QXF B.QXF";
    EXPECT_EQ(PROCFILENAMES(root), 1);
    EXPECT_STREQ(root, "C:\\A.QXF");
    // A single path returns 0 and is converted from the ANSI to the OEM character set, so 0xC4
    // becomes 0x8E.
    char one[] = "C:\\DATA\\\xC4.QXF";  // ANSI A-umlaut
    EXPECT_EQ(PROCFILENAMES(one), 0);
    EXPECT_STREQ(one, "C:\\DATA\\\x8E.QXF");
}

}  // namespace
