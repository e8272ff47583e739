/*
 * Tests AUTODIALOG, which builds a request dialog from an AUTODLGREQUEST and returns 1 on OK and 0
 * on cancel or Escape. Each test fills the request, then queues keys, typing and timed callbacks
 * through DialogTest helpers before the call. Those run while AUTODIALOG's dialog loop is active,
 * and a callback at 10 ms reads the dialog's visible items, texts and lists. After the call the
 * test checks the caller's text buffer and the result, pattern and state fields. File tests create
 * files and folders in the test drive first, and the last test compares painted layouts with
 * golden pictures.
 */
#include "qx/reqdlg.h"

#include <cstring>
#include <string>

#include "dialog_support.h"
#include "golden.h"
#include "qx/dlgctl.h"
#include "qx/msgbox.h"
#include "qxplat/clock.h"

namespace {

using namespace uwintest;

class ReqDlgTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        main_ = make_main();
        UpdateWindow(main_);
        // The main window's system-name property supplies the dialog title when no title is asked
        // for.
        QXSETPROPL(main_, QXPROP_SYSNAME, reinterpret_cast<uintptr_t>(kSysName));
        // The request is zeroed so a field left set by an earlier run cannot change the dialog.
        std::memset(&req_, 0, sizeof req_);
        req_.owner = main_;
        req_.text = text_;
        std::memset(text_, 0, sizeof text_);
    }
    static constexpr const char* kSysName = "Quaxel";
    // Runs the request; inspect (when given) looks at the dialog at 10 ms.
    int16_t run(std::function<void(HWND)> inspect = nullptr) {
        // The callback runs at 10 ms on the active window, which is then the dialog.
        if (inspect)
            later(10, [inspect] { inspect(GetActiveWindow()); });
        return AUTODIALOG(&req_);
    }
    HWND main_ = nullptr;
    AUTODLGREQUEST req_{};
    char text_[256];
};

TEST_F(ReqDlgTest, WithoutMaximumLengthOnlyThePromptAndOkShow) {
    req_.prompt = qx::text_arg("Press OK");
    std::vector<int> ids;
    std::string title;
    EXPECT_EQ(run([&](HWND dlg) {
                  ids = visible_ids(dlg);
                  title = window_text(dlg);
              }),
              0);  // nothing more comes: Escape
    // With max_len 0 only the prompt (100) and OK (1) are visible.
    EXPECT_EQ(ids, (std::vector<int>{100, 1}));
    EXPECT_EQ(title, kSysName);
}

TEST_F(ReqDlgTest, OkStoresTheTextInOemAndCancelLeavesIt) {
    req_.prompt = qx::text_arg("Name");
    req_.max_len = 20;
    std::strcpy(text_, "OLD\x84");  // OEM a-umlaut
    std::string shown;
    later(10, [&] { shown = item_text(GetActiveWindow(), 102); });
    press(VK_END);
    type("\xE9");  // ANSI e-acute
    press(VK_ESCAPE);
    // The first run ends by Escape, and the text is left as it was. The keys for the second run
    // are queued only after that.
    EXPECT_EQ(AUTODIALOG(&req_), 0);
    EXPECT_EQ(shown, "OLD\xE4");  // shown in ANSI
    EXPECT_STREQ(text_, "OLD\x84");  // Cancel: the caller's text as it was

    press(VK_END);
    type("\xE9");
    press(VK_RETURN);
    EXPECT_EQ(AUTODIALOG(&req_), 1);
    // The second run starts again from the same text, so "OLD\x84" is shown, extended and stored
    // back.
    EXPECT_STREQ(text_, "OLD\x84\x82");  // OEM
}

TEST_F(ReqDlgTest, NeedTextAndClearButtons) {
    req_.prompt = qx::text_arg("Name");
    req_.max_len = 10;
    req_.flags_a = ADA_CLEAR;
    std::vector<int> ids;
    bool ok_before = true, ok_after = false, clear_after = false;
    later(10, [&] {
        HWND dlg = GetActiveWindow();
        ids = visible_ids(dlg);
        ok_before = IsWindowEnabled(GetDlgItem(dlg, IDOK));
    });
    type("AB");
    after_input([&] {
        HWND dlg = GetActiveWindow();
        ok_after = IsWindowEnabled(GetDlgItem(dlg, IDOK));
        clear_after = IsWindowEnabled(GetDlgItem(dlg, 3));
    });
    EXPECT_EQ(run(), 0);
    // ADA_CLEAR adds buttons 2 and 3 next to the edit (102) and OK (1).
    EXPECT_EQ(ids, (std::vector<int>{100, 102, 1, 2, 3}));
    // OK starts disabled while the edit is empty and is enabled once text is typed.
    EXPECT_FALSE(ok_before);
    EXPECT_TRUE(ok_after);
    EXPECT_TRUE(clear_after);
}

TEST_F(ReqDlgTest, TimedRequestEndsAfterTwoSecondsWithOk) {
    req_.prompt = qx::text_arg("Saved");
    req_.flags_a = ADA_TIMED;
    const uint32_t start = GetTickCount();
    EXPECT_EQ(run(), 1);
    // The timed request closes with OK after exactly 2000 ticks, with no input queued.
    EXPECT_EQ(GetTickCount() - start, 2000u);
}

TEST_F(ReqDlgTest, PromptAsTitleAndCheckBox) {
    static char check[] = "&Descending Order";
    req_.prompt = qx::text_arg("Open Index");
    req_.prompt2 = qx::text_arg("Select index");
    req_.flags_a = ADA_PROMPTTITLE | ADA_CHECKBOX;
    req_.check_text = check;
    req_.max_len = 8;
    std::string title, prompt;
    std::vector<int> ids;
    later(10, [&] {
        HWND dlg = GetActiveWindow();
        title = window_text(dlg);
        prompt = item_text(dlg, 100);
        ids = visible_ids(dlg);
    });
    with(VK_MENU, 'D');  // the check box's mnemonic
    press(VK_RETURN);
    EXPECT_EQ(AUTODIALOG(&req_), 1);
    EXPECT_EQ(title, "Open Index");
    EXPECT_EQ(prompt, "Select index");
    // The check box (111) sits between the prompt and the edit.
    EXPECT_EQ(ids, (std::vector<int>{100, 111, 102, 1}));
    // Alt+D checks the box, and result reports it as 1.
    EXPECT_EQ(req_.result, 1);
}

TEST_F(ReqDlgTest, AccessButtonsNameTheCheckedOne) {
    req_.prompt = qx::text_arg("Open");
    req_.max_len = 8;
    req_.flags_a = ADA_ACCESS;
    req_.flags_b = ADB_EXCLUSIVE;
    int16_t first = -1;
    later(10, [&] { first = int16_t(IsDlgButtonChecked(GetActiveWindow(), 113)); });
    with(VK_MENU, 'S');
    press(VK_RETURN);
    EXPECT_EQ(run(), 1);
    // Button 113 is checked when the dialog opens.
    EXPECT_EQ(first, 1);
    EXPECT_EQ(req_.result, 1);  // "&Shared access"
}

TEST_F(ReqDlgTest, FilePatternTypedRefillsTheListAndStaysOpen) {
    for (const char* n : {"A.TXT", "B.DBF", "C.TXT"}) file(n);
    folder("SUB");
    req_.prompt = qx::text_arg("Open");
    req_.max_len = 12;
    req_.kind = ADK_FILES;
    req_.flags_a = ADA_FILENAME;
    std::vector<std::string> before, after, dirs;
    std::string edit;
    bool open = false;
    later(10, [&] {
        HWND dlg = GetActiveWindow();
        before = lines(dlg, 103);
        dirs = lines(dlg, 110);
    });
    type("*.TXT");
    press(VK_RETURN);
    after_input([&] {
        HWND dlg = GetActiveWindow();
        open = IsWindow(dlg) && GetDlgItem(dlg, 103);
        // Enter on a pattern refills the file list (103) with the matches and keeps the dialog
        // open. A later Escape ends it with 0.
        after = lines(dlg, 103);
        edit = item_text(dlg, 102);
    });
    EXPECT_EQ(run(), 0);
    // Files are listed in lower case.
    EXPECT_EQ(before, (std::vector<std::string>{"a.txt", "b.dbf", "c.txt"}));
    EXPECT_TRUE(open);
    EXPECT_EQ(after, (std::vector<std::string>{"a.txt", "c.txt"}));
    EXPECT_EQ(edit, "*.TXT");
    EXPECT_EQ(std::string(req_.pattern), "*.TXT");
    // The directory list (110) shows subfolders first, then the drives in the form shown.
    EXPECT_EQ(dirs, (std::vector<std::string>{"[sub]", "[-c-]", "[-z-]"}));
}

TEST_F(ReqDlgTest, TypedWildcardsFilterTheListAtOnce) {
    for (const char* n : {"A.TXT", "B.DBF", "C.TXT"}) file(n);
    req_.prompt = qx::text_arg("Open");
    req_.max_len = 12;
    req_.kind = ADK_FILES;
    req_.flags_a = ADA_WILDFILTER | ADA_CLEAR;
    std::vector<std::string> listed;
    std::string after_clear;
    bool ok_after_clear = true;
    type("*.DBF");
    after_input([&] {
        HWND dlg = GetActiveWindow();
        listed = lines(dlg, 103);
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(3, BN_CLICKED), 0);  // Clear
        after_clear = item_text(dlg, 102);
        ok_after_clear = IsWindowEnabled(GetDlgItem(dlg, IDOK));
    });
    EXPECT_EQ(run(), 0);
    // ADA_WILDFILTER filters the list while typing, with no Enter needed.
    EXPECT_EQ(listed, (std::vector<std::string>{"b.dbf"}));
    // Bit 1 of state is set after the filtered run.
    EXPECT_EQ(req_.state & 1, 1);
    EXPECT_EQ(after_clear, "");
    // Clear empties the edit, which disables OK again.
    EXPECT_FALSE(ok_after_clear);
}

TEST_F(ReqDlgTest, FileNameAnswerIsAFullPath) {
    file("A.TXT");
    folder("SUB");
    file("SUB/B.TXT");
    req_.prompt = qx::text_arg("Open");
    req_.max_len = 12;
    req_.kind = ADK_FILES;
    req_.flags_a = ADA_FILENAME;
    type("sub\\b.txt");
    press(VK_RETURN);
    EXPECT_EQ(run(), 1);
    // The typed relative name is returned as a full DOS path in upper case.
    EXPECT_STREQ(text_, "C:\\SUB\\B.TXT");
    // Accepting the name also makes its folder the current directory.
    EXPECT_EQ(cur_dir(), "C:\\SUB");
}

TEST_F(ReqDlgTest, DirectoryListDoubleClickEntersTheDirectory) {
    folder("SUB");
    file("SUB/B.TXT");
    file("A.TXT");
    req_.prompt = qx::text_arg("Open");
    req_.max_len = 12;
    req_.kind = ADK_FILES;
    req_.flags_a = ADA_FILENAME;
    std::vector<std::string> after;
    std::string caption;
    later(10, [&] {
        HWND dlg = GetActiveWindow();
        double_click_line(GetDlgItem(dlg, 110), 0);  // [sub]
        after_input([&] {
            HWND d = GetActiveWindow();
            after = lines(d, 103);
            caption = item_text(d, 105);
        });
    });
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(after, (std::vector<std::string>{"b.txt"}));
    // The double click enters SUB: the file list then shows its files, and item 105 shows the new
    // path.
    EXPECT_EQ(caption, "C:\\SUB");
}

// A function-local static, so fill_three can log without capture and each test clears it itself.
std::vector<std::string>& filled() {
    static std::vector<std::string> v;
    return v;
}
// data is a pointer to the pattern string. Each call logs the pattern and code, then adds three
// lines with tab-separated columns and a trailing full stop.
int16_t fill_three(uintptr_t data, HWND list, uint16_t code) {
    filled().push_back(reinterpret_cast<const char*>(data) + std::string(":") + std::to_string(code));
    for (const char* s : {"Alpha\t12\tx.", "Beta\t3\ty.", "Gamma\t456\tz."}) DLGADDLBTEXT(list, qx::text_arg(s));
    return 0;
}

TEST_F(ReqDlgTest, CallbackListLinesGoIntoTheEdit) {
    filled().clear();
    req_.prompt = qx::text_arg("Choose");
    req_.max_len = 30;
    req_.kind = 11;
    req_.options = ADO_COLUMNS;
    req_.col_widths[0] = 8;
    req_.col_widths[1] = 5;
    req_.list_proc = fill_three;
    std::string edit;
    later(10, [&] {
        HWND dlg = GetActiveWindow();
        SendDlgItemMessage(dlg, 103, LB_SETCURSEL, 1, 0);
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(103, LBN_SELCHANGE), 0);
        edit = item_text(dlg, 102);
    });
    press(VK_RETURN);
    EXPECT_EQ(run(), 1);
    // The list is filled once, with pattern "*.*" and code 0x010B.
    EXPECT_EQ(filled(), (std::vector<std::string>{"*.*:" + std::to_string(0x010B)}));
    // "Beta" pads to width 8 and "3" pads to width 5, giving "Beta    3    y".
    EXPECT_EQ(edit, "Beta    3    y");  // padded columns, the full stop dropped
    EXPECT_STREQ(text_, "Beta    3    y");
}

TEST_F(ReqDlgTest, TabStringPadsColumnsToTheirWidths) {
    req_.max_len = 40;
    req_.col_widths[0] = 10;
    req_.col_widths[1] = 5;
    char line[64] = "ab\tc";
    // "ab" pads to width 10, then "c" is appended: 10 + 1 = 11.
    EXPECT_EQ(EXDLGTABSTRING(&req_, line), 11);
    EXPECT_STREQ(line, "ab        c");
    std::strcpy(line, "name\tno\tlast\tx\ty\tz");
    req_.col_widths[2] = 6;
    EXPECT_EQ(EXDLGTABSTRING(&req_, line), 25);  // five columns at most
    // Widths 10, 5 and 6 pad the first three columns. "x" has width 0 and is not padded, "y" joins
    // it as the fifth column, and the rest keeps its tab: 10 + 5 + 6 + 1 + 1 + 2 = 25.
    EXPECT_STREQ(line, "name      no   last  xy\tz");
    req_.max_len = 12;
    std::strcpy(line, "ab\tc\td");
    EXPECT_EQ(EXDLGTABSTRING(&req_, line), 12);
    // "ab" (10) and "c" padded to 5 would make 16, but max_len 12 cuts the result to "ab", 8
    // spaces, "c" and one space.
    EXPECT_STREQ(line, "ab        c ");
}

TEST_F(ReqDlgTest, ShortenedDirectoryBeforeAFileName) {
    folder("DEPARTMENT/ACCOUNTS/YEARLY/ARCHIVE");
    ASSERT_EQ(dos_chdir("\\DEPARTMENT\\ACCOUNTS\\YEARLY\\ARCHIVE"), 0);
    req_.prompt = qx::text_arg("Destination File");
    req_.max_len = 8;
    req_.flags_a = ADA_FILENAME | ADA_NEEDTEXT;
    std::strcpy(text_, "NEW");
    std::string shown;
    later(10, [&] { shown = item_text(GetActiveWindow(), 102); });
    press(VK_RETURN);
    EXPECT_EQ(run(), 1);
    // The edit shows the directory shortened, with "..." in place of its first part, but the
    // answer holds the full path.
    EXPECT_EQ(shown, "C:...\\ACCOUNTS\\YEARLY\\ARCHIVE\\NEW");
    EXPECT_STREQ(text_, "C:\\DEPARTMENT\\ACCOUNTS\\YEARLY\\ARCHIVE\\NEW");
}

// Adds sixteen names, ignoring its data and code, so the multi-column layout has more lines than
// fit in one column.
int16_t fill_many(uintptr_t, HWND list, uint16_t) {
    for (const char* s : {"ADAMS", "BAKER", "CLARK", "DAVIS", "EVANS", "FOX", "GREEN", "HILL", "IRVING", "JONES",
                          "KING", "LEWIS", "MOORE", "NASH", "OWEN", "PRICE"})
        DLGADDLBTEXT(list, qx::text_arg(s));
    return 0;
}

// One row of the layout table: the golden picture name and the request fields that differ between
// layouts.
struct Layout {
    const char* name;
    uint16_t max_len, flags_a;
    uint8_t kind, options;
    AUTODLGDATAPROC fill;
};

TEST_F(ReqDlgTest, LayoutsMatchTheirPictures) {
    for (const char* n : {"ALPHA.TXT", "BETA.TXT", "GAMMA.QXF"}) file(n);
    folder("DATA");
    const Layout layouts[] = {
        {"request-text", 30, ADA_NEEDTEXT, ADK_TEXT, 0, nullptr},
        {"request-password", 10, ADA_PASSWORD | ADA_CLEAR, ADK_TEXT, 0, nullptr},
        {"request-list", 20, ADA_NEEDTEXT, 11, ADO_COLUMNS, fill_three},
        {"request-filename", 12, ADA_FILENAME | ADA_NEEDTEXT, ADK_FILES, 0, nullptr},
        {"request-columns", 6, 0, 11, ADO_MULTICOL, fill_many},
    };
    for (const Layout& l : layouts) {
        std::memset(&req_, 0, sizeof req_);
        req_.owner = main_;
        req_.text = text_;
        // Every layout starts with the same text, so all the pictures show the same contents.
        std::strcpy(text_, "secret");
        req_.prompt = qx::text_arg("Enter a value");
        req_.max_len = l.max_len;
        req_.flags_a = l.flags_a;
        req_.kind = l.kind;
        req_.options = l.options;
        req_.col_widths[0] = 8;
        req_.list_proc = l.fill;
        bool same = false;
        later(10, [&] {
            HWND dlg = GetActiveWindow();
            paint_dialog(dlg);
            RECT r{};
            GetWindowRect(dlg, &r);
            same = matches_golden(r, l.name);
        });
        // Only the 10 ms callback is queued, so each dialog ends with Escape and returns 0.
        EXPECT_EQ(AUTODIALOG(&req_), 0);
        EXPECT_TRUE(same) << l.name;
    }
}

}  // namespace


