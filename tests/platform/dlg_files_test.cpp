// Directory lists and the open and save file dialogs over a temp folder
// mapped as drive C:.
#include <cstring>
#include <fstream>

#include "dlg_support.h"
#include "qxplat/dos.h"
#include "testsupport.h"

using namespace qxplat;

namespace {
// Each test starts from the same state: the temp folder mapped as drive 2 and made current at its
// root, with A.TXT, B.DBF and C.TXT there and D.TXT in SUB, and headless virtual time starting at
// 1000.
class FileDlgTest : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        qxtest::TempDirTest::SetUp();
        headless::reset();
        headless::use_virtual_time(1000);
        dos_reset();
        ASSERT_EQ(dos_map_drive(2, dir().c_str()), 0);
        ASSERT_EQ(dos_set_drive(2), 0);
        ASSERT_EQ(dos_chdir("\\"), 0);
        for (const char* n : {"A.TXT", "B.DBF", "C.TXT"}) std::ofstream(dir() / n) << "x";
        std::filesystem::create_directory(dir() / "SUB");
        std::ofstream(dir() / "SUB" / "D.TXT") << "x";
        headless::message_box_log();
    }
    void TearDown() override {
        headless::reset();
        dos_reset();
        qxtest::TempDirTest::TearDown();
    }
    uint32_t t_ = 2000;
    // t_ starts at 2000, after the virtual clock's start of 1000, and each press comes 10 later
    // than the last, so keys queued before a dialog opens reach it in the order they were typed.
    void press(unsigned vk) { headless::press_at(t_ += 10, vk); }
    // Turns text into key presses: '.' becomes VK_OEM_PERIOD, a backslash becomes VK_OEM_5, and
    // letters are uppercased to their key codes, so "c.txt" presses C, the period, then T, X and
    // T.
    void type(const char* s) {
        for (; *s; ++s) {
            char c = *s;
            if (c == '.') press(VK_OEM_PERIOD);
            else if (c == '\\') press(VK_OEM_5);
            else press(unsigned(std::toupper(uint8_t(c))));
        }
    }
    // Reads each string of a list box, or of a combo box when combo is true, in index order; the
    // 64-byte buffer is meant for short file and folder names.
    static std::vector<std::string> items(HWND dlg, int id, bool combo = false) {
        std::vector<std::string> v;
        int n = int(SendDlgItemMessage(dlg, id, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char b[64] = {};
            SendDlgItemMessage(dlg, id, combo ? CB_GETLBTEXT : LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(b));
            v.push_back(b);
        }
        return v;
    }
};

// Description and pattern pairs are separated by zero bytes; the literal's own terminating zero
// closes the list with a double zero, which gives two pairs.
const char kFilter[] = "Text files\0*.TXT\0All files\0*.*\0";

// The hook fills this and seen_dirs while the dialog is open, so the test can check what the lists
// held after the dialog has closed.
std::vector<std::string>& seen_files() {
    static std::vector<std::string> v;
    return v;
}
std::vector<std::string>& seen_dirs() {
    static std::vector<std::string> v;
    return v;
}
int g_selchanges = 0;
// On WM_INITDIALOG the hook copies both lists. When lCustData is 1 it selects every file, because
// LB_SETSEL with TRUE and index -1 selects all items. It also counts the registered
// selection-change notifications.
UINT list_hook(HWND dlg, UINT msg, WPARAM, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto get = [&](int id) {
            std::vector<std::string> v;
            int n = int(SendDlgItemMessage(dlg, id, LB_GETCOUNT, 0, 0));
            for (int i = 0; i < n; ++i) {
                char b[64] = {};
                SendDlgItemMessage(dlg, id, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(b));
                v.push_back(b);
            }
            return v;
        };
        seen_files() = get(IDC_FILE_LIST);
        seen_dirs() = get(IDC_DIR_LIST);
        const OPENFILENAME* o = reinterpret_cast<const OPENFILENAME*>(lp);
        if (o->lCustData == 1) SendDlgItemMessage(dlg, IDC_FILE_LIST, LB_SETSEL, TRUE, -1);
        return 1;
    }
    // RegisterWindowMessage gives the same id for the same string each time, so comparing on every
    // call is stable.
    if (msg == RegisterWindowMessage("commdlg_LBSelChangedNotify")) ++g_selchanges;
    return 0;
}
}  // namespace

TEST_F(FileDlgTest, DirectoryListsInTheirTextForm) {
    DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE;
    t.cx = 100, t.cy = 100;
    t.items = {dlgtest::item(1, "LISTBOX", "", LBS_SORT, 0, 0, 80, 80), dlgtest::item(2, "STATIC", "", 0, 0, 90, 80, 9)};
    HWND dlg = CreateDialogTemplate(0, t, nullptr, dlgtest::record_proc, 0);
    // The buffer is written back: after the call it holds only the pattern part, "*.TXT".
    char path[80] = "C:\\*.TXT";
    ASSERT_TRUE(DlgDirList(dlg, path, 1, 2, DDL_DIRECTORY));
    EXPECT_STREQ(path, "*.TXT");
    // B.DBF is left out by the pattern. Folders appear in brackets because of DDL_DIRECTORY, and
    // every name is lowercased.
    EXPECT_EQ(items(dlg, 1), (std::vector<std::string>{"[sub]", "a.txt", "c.txt"}));
    char shown[32];
    GetDlgItemText(dlg, 2, shown, sizeof shown);
    EXPECT_STREQ(shown, "C:\\");
    // A bare folder name moves the listing into SUB. DDL_DRIVES adds drive entries such as
    // "[-c-]".
    char path2[80] = "SUB";
    ASSERT_TRUE(DlgDirList(dlg, path2, 1, 2, DDL_DIRECTORY | DDL_DRIVES));
    GetDlgItemText(dlg, 2, shown, sizeof shown);
    EXPECT_STREQ(shown, "C:\\SUB");
    std::vector<std::string> got = items(dlg, 1);
    EXPECT_NE(std::find(got.begin(), got.end(), "d.txt"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "[..]"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "[-c-]"), got.end());
    char sel[80];
    struct {
        const char* item;
        const char* out;
        BOOL dir;
    } cases[] = {{"d.txt", "D.TXT", FALSE}, {"[..]", "..\\", TRUE}, {"[-c-]", "C:", TRUE}};
    for (auto& c : cases) {
        SendDlgItemMessage(dlg, 1, LB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(c.item));
        EXPECT_EQ(DlgDirSelect(dlg, sel, 1), c.dir) << c.item;
        EXPECT_STREQ(sel, c.out);
    }
    // A folder that does not exist makes DlgDirList fail.
    char bad[80] = "C:\\NOWHERE\\*.*";
    EXPECT_FALSE(DlgDirList(dlg, bad, 1, 2, 0));
}

TEST_F(FileDlgTest, FilterPairsAndPatterns) {
    auto f = parse_file_filter(kFilter);
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].description, "Text files");
    EXPECT_EQ(f[1].patterns, "*.*");
    EXPECT_TRUE(parse_file_filter(nullptr).empty());
    struct {
        const char* pats;
        const char* name;
        bool match;
    } cases[] = {{"*.TXT", "a.txt", true},     {"*.TXT;*.DBF", "B.DBF", true}, {"*.TXT", "B.DBF", false},
                 {"?.TXT", "AB.TXT", false},   {"*.*", "NOEXT", true},         {"A*", "ABC.TXT", false},
                 {"A*.*", "ABC.TXT", true},    {"*", "X", true}};
    for (auto& c : cases) EXPECT_EQ(file_pattern_match(c.pats, c.name), c.match) << c.pats << " " << c.name;
}

TEST_F(FileDlgTest, OpenListsTheFolderAndReturnsTheDosPath) {
    char file[80] = "";
    char title[20] = "";
    OPENFILENAME o;
    o.lpstrFilter = kFilter;
    o.nFilterIndex = 1;
    o.lpstrFile = file;
    o.nMaxFile = sizeof file;
    o.lpstrFileTitle = title;
    o.nMaxFileTitle = sizeof title;
    o.lpstrInitialDir = "C:\\";
    // The keys typed below are queued first and consumed inside GetOpenFileName's own loop. Filter
    // index 1 selects "*.TXT", so only a.txt and c.txt are listed.
    o.Flags = OFN_FILEMUSTEXIST | OFN_ENABLEHOOK;
    o.lpfnHook = list_hook;
    g_selchanges = 0;
    type("c.txt");
    press(VK_RETURN);
    ASSERT_TRUE(GetOpenFileName(&o));
    EXPECT_STREQ(file, "C:\\C.TXT");
    EXPECT_STREQ(title, "C.TXT");
    // In "C:\\C.TXT" the name starts at index 3 and the extension at index 5, after the dot at
    // index 4.
    EXPECT_EQ(o.nFileOffset, 3);
    EXPECT_EQ(o.nFileExtension, 5);
    EXPECT_EQ(seen_files(), (std::vector<std::string>{"a.txt", "c.txt"}));
    EXPECT_EQ(seen_dirs().front(), "[sub]");
    // A missing file is refused with a message; the dialog stays until Escape.
    type("zz.txt");
    press(VK_RETURN);
    press(VK_ESCAPE);
    EXPECT_FALSE(GetOpenFileName(&o));
    // Escape cancels, so the call returns FALSE with an extended error of 0, not a failure code.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("C:\\ZZ.TXT"), std::string::npos);
    // Down in the file list tells the hook through the registered message.
    press(VK_TAB);
    // Tab moves to the file list, and Down there lands on a.txt, which Enter returns.
    press(VK_DOWN);
    press(VK_RETURN);
    ASSERT_TRUE(GetOpenFileName(&o));
    EXPECT_STREQ(file, "C:\\A.TXT");
    EXPECT_GE(g_selchanges, 1);
}

TEST_F(FileDlgTest, SaveAsksBeforeReplacingAndMultiSelectAnswers) {
    char file[80] = "";
    OPENFILENAME o;
    o.lpstrFilter = kFilter;
    o.lpstrFile = file;
    o.nMaxFile = sizeof file;
    o.lpstrInitialDir = "C:\\SUB";
    o.lpstrDefExt = "txt";
    o.Flags = OFN_OVERWRITEPROMPT;
    // The scripted message box answers are used in order: No for the first overwrite prompt, Yes
    // for the second.
    headless::message_box_script({IDNO, IDYES});
    // lpstrDefExt adds ".TXT" to "d", which names the existing file in SUB and so raises the
    // prompt.
    type("d");
    press(VK_RETURN);  // D.TXT exists: No
    press(VK_RETURN);  // again: Yes
    ASSERT_TRUE(GetSaveFileName(&o));
    EXPECT_STREQ(file, "C:\\SUB\\D.TXT");
    EXPECT_EQ(headless::message_box_log().size(), 2u);
    // A buffer too small gets the size it needs.
    char tiny[6] = "";
    o.lpstrFile = tiny;
    o.nMaxFile = sizeof tiny;
    // Flags of 0 drop the overwrite prompt. The initial folder is still C:\SUB.
    o.Flags = 0;
    type("new.txt");
    press(VK_RETURN);
    EXPECT_FALSE(GetSaveFileName(&o));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    uint16_t need;
    // The needed size is read with memcpy from the first two bytes, which avoids an unaligned
    // read.
    std::memcpy(&need, tiny, 2);
    EXPECT_EQ(need, 15);  // "C:\\SUB\\NEW.TXT" and its zero
    // Several files: the folder, then the names.
    dos_chdir("\\");
    o.lpstrFile = file;
    o.nMaxFile = sizeof file;
    o.lpstrInitialDir = "C:\\";
    o.Flags = OFN_ALLOWMULTISELECT | OFN_ENABLEHOOK;
    o.lpfnHook = list_hook;
    o.lCustData = 1;  // the hook selects every file
    // Enter alone accepts the files the hook selected.
    press(VK_RETURN);
    ASSERT_TRUE(GetOpenFileName(&o));
    EXPECT_STREQ(file, "C:\\ A.TXT C.TXT");
    EXPECT_EQ(o.nFileOffset, 4);
}

namespace {
// Double clicks the first name of the file list once the dialog is up, and
// counts the OK commands the hook is given; the first is refused.
int g_hook_oks = 0;
// On WM_INITDIALOG the hook schedules two clicks, 40 apart, 12 pixels in from the file list's left
// edge and 6 down from its top, which is on the first name. Its first IDOK returns 1, which keeps
// the dialog up; later ones return 0 and let OK proceed.
UINT double_click_hook(HWND dlg, UINT msg, WPARAM wp, LPARAM) {
    if (msg == WM_INITDIALOG) {
        RECT r{};
        GetWindowRect(GetDlgItem(dlg, IDC_FILE_LIST), &r);
        const uint32_t t = headless::time_now();
        for (uint32_t at : {t + 20, t + 60}) headless::click_at(at, r.left + 12, r.top + 6);
        return 1;
    }
    if (msg == WM_COMMAND && LOWORD(wp) == IDOK) return ++g_hook_oks == 1 ? 1 : 0;
    return 0;
}
}  // namespace

// A double click on a name is the OK button: the hook sees IDOK first and
// may keep the dialog up.
TEST_F(FileDlgTest, ADoubleClickOnANameGoesThroughTheHooksOk) {
    char file[80] = "";
    OPENFILENAME o;
    o.lpstrFilter = kFilter;
    o.nFilterIndex = 1;
    o.lpstrFile = file;
    o.nMaxFile = sizeof file;
    o.lpstrInitialDir = "C:\\";
    o.Flags = OFN_FILEMUSTEXIST | OFN_ENABLEHOOK;
    o.lpfnHook = double_click_hook;
    g_hook_oks = 0;
    // Enter is queued 500 after the current time, after both clicks, so it gives the second OK,
    // the one the hook lets through.
    headless::press_at(headless::time_now() + 500, VK_RETURN);
    ASSERT_TRUE(GetOpenFileName(&o));
    EXPECT_STREQ(file, "C:\\A.TXT");
    EXPECT_EQ(g_hook_oks, 2);  // the double click's, refused, then Enter's
}
