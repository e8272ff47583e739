// File operations with wildcards and target patterns, system information,
// icons read from icon files, output windows and the name lists.
#include <cstring>
#include <fstream>
#include <sstream>

#include "interp/toplevel.h"
#include "qx/outwin.h"
#include "qxplat/controls.h"
#include "qxplat/dos.h"
#include "shell/output.h"
#include "shell/sysinfo.h"
#include "shell/windows.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

class ShellFiles : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
    }
    // Reads the file as binary. A missing file gives an empty string.
    std::string read_file(const std::string& name) {
        std::ifstream f(dir() / name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    // DOFILEOPERATION runs inside run_trapped, so an error comes back as a code instead of
    // unwinding through the test. The lambda cannot capture anything, so the arguments and the
    // count travel in a Call passed as void*.
    uint16_t operate(const char* source, const char* target, uint16_t op, uint16_t* count = nullptr) {
        struct Call {
            const char *s, *t;
            uint16_t op, n;
        } c{source, target, op, 0};
        uint16_t e = qx::interp::run_trapped(
            0x41FF, [](void* v) { auto* c = static_cast<Call*>(v); c->n = DOFILEOPERATION(c->s, c->t, c->op); },
            &c);
        if (count) *count = c.n;
        return e;
    }
};

TEST_F(ShellFiles, CopyingAPatternToAPattern) {
    write("ALPHA.DAT", "a");
    write("ABC.DAT", "b");
    write("OTHER.DAT", "c");
    uint16_t n = 0;
    // A*.DAT matches ALPHA.DAT and ABC.DAT but not OTHER.DAT. Each match is copied with its
    // extension replaced by BAK, and n counts 2.
    EXPECT_EQ(operate("C:\\A*.DAT", "C:\\*.BAK", 1, &n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(read_file("ALPHA.BAK"), "a");
    EXPECT_EQ(read_file("ABC.BAK"), "b");
    EXPECT_FALSE(std::filesystem::exists(dir() / "OTHER.BAK"));
}

TEST_F(ShellFiles, RenamingWithQuestionMarks) {
    write("REPORT.TXT", "r");
    // Each ? keeps the source character in that place and the 1 replaces the sixth: REPORT.TXT
    // becomes REPOR1.TXT. A missing source gives 15.
    EXPECT_EQ(operate("C:\\REPORT.TXT", "C:\\?????1.*", 2), 0);
    EXPECT_EQ(read_file("REPOR1.TXT"), "r");
    EXPECT_FALSE(std::filesystem::exists(dir() / "REPORT.TXT"));
    EXPECT_EQ(operate("C:\\NOSUCH.TXT", "C:\\X.TXT", 2), 15);
}

TEST_F(ShellFiles, ADriveOrDirectoryTargetKeepsTheNames) {
    std::filesystem::create_directories(dir() / "OUT");
    std::filesystem::create_directories(dir() / "DDRIVE");
    // Drive 3 is D: here, as E: is 4 further down.
    dos_map_drive(3, (dir() / "DDRIVE").c_str());
    write("ONE.TXT", "1");
    write("TWO.TXT", "2");
    uint16_t n = 0;
    EXPECT_EQ(operate("C:\\*.TXT", "C:\\OUT\\", 1, &n), 0);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(read_file("OUT/ONE.TXT"), "1");
    EXPECT_EQ(operate("C:\\TWO.TXT", "D:", 1), 0);
    EXPECT_EQ(read_file("DDRIVE/TWO.TXT"), "2");
    EXPECT_EQ(operate("C:\\ONE.TXT", "C:\\OUT", 1), 0);  // an existing directory
    // Many files onto a single file name give 41.
    EXPECT_EQ(operate("C:\\*.TXT", "C:\\SINGLE.TXT", 1), 41);
}

TEST_F(ShellFiles, TheSameFileSpelledOtherwiseIsNotCopiedOntoItself) {
    write("KEEP.DAT", "precious");
    dos_map_drive(4, dir().c_str());  // E: is C:'s folder too
    // Whether the target is reached through another drive or through a "." step, it is the same
    // file, so 43 is given and the contents are left intact.
    EXPECT_EQ(operate("C:\\KEEP.DAT", "E:\\KEEP.DAT", 1), 43);
    EXPECT_EQ(operate("C:\\KEEP.DAT", "C:\\.\\KEEP.DAT", 1), 43);
    EXPECT_EQ(read_file("KEEP.DAT"), "precious");
}

TEST_F(ShellFiles, ErasingCountsTheFiles) {
    write("T1.TMP", "");
    write("T2.TMP", "");
    uint16_t n = 0;
    EXPECT_EQ(operate("C:\\T*.TMP", nullptr, 0, &n), 0);
    EXPECT_EQ(n, 2);
    // A pattern that matches nothing is not an error: the count is simply 0.
    EXPECT_EQ(operate("C:\\NONE*.TMP", nullptr, 0, &n), 0);
    EXPECT_EQ(n, 0);
}

TEST_F(ShellFiles, SystemInformation) {
    EXPECT_EQ(GETSYSTEMINFO(2), 48);
    EXPECT_EQ(GETSYSTEMINFO(26), 367);
    EXPECT_EQ(GETSYSTEMINFO(6), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(GETSYSTEMINFO(17), 1);
    EXPECT_EQ(GETSYSTEMINFO(25), -1);
    // An index with no meaning of its own gives 0.
    EXPECT_EQ(GETSYSTEMINFO(99), 0);
    RECT r;
    GetWindowRect(HWNDFRAME, &r);
    EXPECT_EQ(GETSYSTEMINFO(11), r.right - r.left);
}

// An icon file: images of w x h at the given bits per pixel, the first
// pixel of each coloured by its index.
std::string icon_file(const std::vector<int>& bits, int w = 32, int h = 32) {
    // Both helpers write little-endian: put16 puts the low byte first, and put32 puts the low 16
    // bits first.
    auto put16 = [](std::string& s, uint16_t v) { s.push_back(char(v)), s.push_back(char(v >> 8)); };
    auto put32 = [&](std::string& s, uint32_t v) { put16(s, uint16_t(v)), put16(s, uint16_t(v >> 16)); };
    std::string head, images;
    // Header: reserved 0, type 1 for an icon file, then the number of images.
    put16(head, 0);
    put16(head, 1);
    put16(head, uint16_t(bits.size()));
    // The first image comes after the 6-byte header and one 16-byte entry per image. For two
    // images that is 6 + 32 = 38.
    uint32_t offset = uint32_t(6 + 16 * bits.size());
    for (int b : bits) {
        std::string img;
        put32(img, 40);
        put32(img, uint32_t(w));
        // The height is doubled because the colour pixels and the AND mask are stacked in one
        // bitmap.
        put32(img, uint32_t(h * 2));
        put16(img, 1);
        put16(img, uint16_t(b));
        for (int i = 0; i < 6; ++i) put32(img, 0);
        // Palette entries are stored blue, green, red, reserved, so 0x0000FF puts 0xFF in the blue
        // byte. Entry 1 is blue for 8 bits and green otherwise.
        for (int i = 0; i < (1 << b); ++i) put32(img, i == 1 ? (b == 8 ? 0x0000FF : 0x00FF00) : 0);
        // Rows are padded to 4 bytes. At 32 pixels, 4 bits gives (128 + 31) / 32 * 4 = 16 bytes
        // and 8 bits gives 32.
        const int stride = (w * b + 31) / 32 * 4;
        std::string pixels(size_t(stride) * size_t(h), '\0');
        // Rows are stored bottom-up, so the top row is the last one. Index 1 goes in the leftmost
        // pixel: the whole byte at 8 bits, the high nibble at 4 bits, the high bit at 1 bit.
        pixels[pixels.size() - size_t(stride)] = char(b == 8 ? 1 : b == 4 ? 0x10 : 0x80);  // top-left pixel: index 1
        img += pixels;
        // An all-zero AND mask, one bit per pixel, 4 bytes a row at width 32.
        img += std::string(size_t((w + 31) / 32 * 4) * size_t(h), '\0');
        // Directory entry: width, height, palette size (0 for 8 bits or more), reserved, planes,
        // bits, image size, offset.
        head.push_back(char(w));
        head.push_back(char(h));
        head.push_back(char(b >= 8 ? 0 : 1 << b));
        head.push_back(0);
        put16(head, 1);
        put16(head, uint16_t(b));
        put32(head, uint32_t(img.size()));
        put32(head, offset + uint32_t(images.size()));
        images += img;
    }
    return head + images;
}

TEST_F(ShellFiles, IconsOfSixteenAndTwoHundredFiftySixColoursTakeTheLatter) {
    write("TWO.ICO", icon_file({4, 8}));
    HICON icon = ICONFROMBITMAP("C:\\TWO.ICO");
    ASSERT_TRUE(icon);
    // Drawn into a bitmap: a window draws only where it shows.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 32, 32);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    DrawIcon(dc, 0, 0, icon);
    // Blue comes only from the 8-bit image, so it proves that image was chosen.
    EXPECT_EQ(GetPixel(dc, 0, 0) & 0xFFFFFF, RGB(0, 0, 255));  // the 256-colour image's colour 1
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DestroyIcon(icon);
    EXPECT_EQ(SETAPPICON(reinterpret_cast<uintptr_t>("C:\\TWO.ICO")), 0);
    EXPECT_STREQ(app_icon_file(), "C:\\TWO.ICO");
    // 0 clears the icon file back to an empty name.
    EXPECT_EQ(SETAPPICON(0), 0);
    EXPECT_STREQ(app_icon_file(), "");
}

TEST_F(ShellFiles, CutAndLyingIconFilesGiveNoIcon) {
    std::string good = icon_file({4});
    std::vector<std::string> bad;
    // Cuts at 0, 5, 21 and 60 bytes, at half the file, and one byte short of the end.
    for (size_t n : {0ul, 5ul, 21ul, 60ul, good.size() / 2, good.size() - 1}) bad.push_back(good.substr(0, n));
    std::string lying = good;
    lying[4] = char(200);  // an image count beyond the entries read
    bad.push_back(lying);
    std::string far = good;
    // Bytes 12 to 14 of the first entry hold its offset. Bytes 8 to 10 below hold its size.
    far[6 + 12] = char(0xFF), far[6 + 13] = char(0xFF), far[6 + 14] = char(0xFF);  // offset beyond the file
    bad.push_back(far);
    std::string huge = good;
    huge[6 + 8] = char(0xFF), huge[6 + 9] = char(0xFF), huge[6 + 10] = char(0xFF);  // size beyond the file
    bad.push_back(huge);
    std::string wrong = good;
    wrong[2] = 2;  // a cursor file
    bad.push_back(wrong);
    for (size_t i = 0; i < bad.size(); ++i) {
        write("BAD.ICO", bad[i]);
        EXPECT_EQ(ICONFROMBITMAP("C:\\BAD.ICO"), nullptr) << i;
    }
    write("BAD.ICO", wrong);
    // A cursor file gives 67 and a missing file gives 15.
    EXPECT_EQ(SETAPPICON(reinterpret_cast<uintptr_t>("C:\\BAD.ICO")), 67);
    EXPECT_EQ(SETAPPICON(reinterpret_cast<uintptr_t>("C:\\MISSING.ICO")), 15);
    EXPECT_EQ(ICONFROMBITMAP(""), nullptr);
}

// The listing's tabs and column marks go only to column output: the screen
// gets none, an output window both.
TEST_F(ShellFiles, ListingTabsOnlyUnderColumnOutput) {
    std::FILE* mirror = std::tmpfile();
    set_text_mirror(mirror);
    // Destination 0 is the screen. There the tab and the column mark print nothing, yet OUTPUTTAB
    // still returns 2.
    qx::interp::set_output_destination(0);
    OUTPUTPROC(OUTP_TEXT, "a");
    OUTPUTPROC(OUTP_TAB, nullptr);
    OUTPUTPROC(OUTP_COLUMN, nullptr);
    EXPECT_EQ(OUTPUTTAB(2), 2);
    OUTPUTPROC(OUTP_TEXT, "b");
    flush_text_mirror();
    std::rewind(mirror);
    char line[32] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, mirror));
    EXPECT_STREQ(line, "ab\n");
    set_text_mirror(nullptr);
    std::fclose(mirror);

    ASSERT_EQ(OPENOUTPUTWINDOW(qx::text_arg("Listing"), 1, 0), 1);
    // Opening a window with columns switches the output destination to it.
    EXPECT_EQ(qx::interp::output_destination(), OUTD_WINDOWCOLUMNS);
    OUTPUTPROC(OUTP_TEXT, "a");
    OUTPUTPROC(OUTP_TAB, nullptr);
    OUTPUTPROC(OUTP_COLUMN, nullptr);
    EXPECT_EQ(OUTPUTTAB(2), 2);
    OUTPUTSTRINGIDLINE(20525);
    const char* start = nullptr;
    const char* end = nullptr;
    ASSERT_EQ(GETOUTPUTWINDOWDATA(HWNDOUTPUT, &start, &end), 0);
    // Compares the window's first seven bytes.
    EXPECT_EQ(std::string(start, end).substr(0, 7), "a\t\x06\t\tOK");
    qx::interp::set_output_destination(0);
}

TEST_F(ShellFiles, WithoutTheOutputWindowPreferenceNothingOpens) {
    OUTPUTWINDOWPREF = 0;
    // With the preference off and the second argument 0, nothing opens and the destination stays
    // at 0. With 1, the window opens anyway.
    EXPECT_EQ(OPENOUTPUTWINDOW(qx::text_arg("Listing"), 0, 0), 0);
    EXPECT_EQ(HWNDOUTPUT, nullptr);
    EXPECT_EQ(qx::interp::output_destination(), 0);
    ASSERT_EQ(OPENOUTPUTWINDOW(qx::text_arg("Listing"), 1, 0), 1);
    EXPECT_TRUE(HWNDOUTPUT);
    EXPECT_EQ(qx::interp::output_destination(), OUTD_WINDOWCOLUMNS);
    EXPECT_EQ(GETOUTPUTWINDOW(), HWNDOUTPUT);
    char title[80] = {};
    GetWindowText(HWNDOUTPUT, title, sizeof title);
    EXPECT_STREQ(title, "Listing");
    // Its finished lines reach the mirror.
    std::FILE* mirror = std::tmpfile();
    set_text_mirror(mirror);
    qx::uwin::set_output_line_hook(mirror_output_line);
    // The line is finished by CRLF. The mirror gets it as "café" in UTF-8, ending in a plain
    // newline.
    DOWINDOWOUTPUT(HWNDOUTPUT, "caf\x82\r\n", 6);
    std::fflush(mirror);
    std::rewind(mirror);
    char line[32] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, mirror));
    EXPECT_STREQ(line, "caf\xc3\xa9\n");
    set_text_mirror(nullptr);
    std::fclose(mirror);
}

// A list box that keeps what it is told.
std::vector<std::string> g_lines;
std::vector<int> g_stops;
// Keeps the lines, the clearing and the tab stops it is sent. Every other message gets default
// handling.
LRESULT recording_list(HWND h, UINT m, WPARAM w, LPARAM l) {
    switch (m) {
        case LB_ADDSTRING: g_lines.push_back(reinterpret_cast<const char*>(l)); return LRESULT(g_lines.size() - 1);
        case LB_RESETCONTENT: g_lines.clear(); return 0;
        case LB_SETTABSTOPS:
            g_stops.assign(reinterpret_cast<const int*>(l), reinterpret_cast<const int*>(l) + w);
            return 1;
        default: return DefWindowProc(h, m, w, l);
    }
}

// Gives the row at index row from a fixed 3-by-3 table, three columns each.
const char* const* lookup_row(void*, uint16_t row, uint16_t* count) {
    static const char* rows[3][3] = {{"Smith", "London", "12"}, {"Jo", "Oslo", "3"}, {"Carruthers", "Rome", "1"}};
    *count = 3;
    return rows[row];
}

TEST_F(ShellFiles, AnInMemoryLookupGivesTabStopsFromItsColumns) {
    WNDCLASS wc{};
    wc.lpfnWndProc = recording_list;
    wc.lpszClassName = "RecordingList";
    RegisterClass(&wc);
    HWND list = CreateWindow("RecordingList", "", WS_CHILD, 0, 0, 10, 10, HWNDFRAME, nullptr, 0, nullptr);
    LookupRows& l = lookup_rows();
    l.in_memory = true;
    l.rows = 3;
    l.row = lookup_row;
    EXPECT_EQ(FILLNAMELIST(nullptr, nullptr, list, 8), 0);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"Smith\tLondon\t12", "Jo\tOslo\t3", "Carruthers\tRome\t1"}));
    // Widest: 10 (x7), 6 (x7), 2 (x9); then seven stops of 4.
    EXPECT_EQ(g_stops, (std::vector<int>{70, 112, 130, 134, 138, 142, 146, 150, 154, 158}));
    g_stops.clear();
    // In fixed mode no tab stops are sent at all.
    l.fixed = true;
    FILLNAMELIST(nullptr, nullptr, list, 8);
    EXPECT_TRUE(g_stops.empty());
    DestroyWindow(list);
}

}  // namespace
