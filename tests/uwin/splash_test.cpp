// The splash window, the about box and the library file checks.
#include "qx/splash.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dialog_support.h"
#include "golden.h"
#include "qx/resources.h"
#include "qxplat/exec.h"
#include "qxplat/module.h"

namespace {

using namespace uwintest;

// A file carrying a version note as the build stamps programs and libraries:
// an ELF header, the note, and two section headers (none, the note).
void write_versioned(const std::filesystem::path& path, uint16_t major, uint16_t minor, uint16_t release,
                     uint16_t build) {
    // The buffer is a 64-byte header, a 28-byte note at offset 64, and two 64-byte section headers
    // starting at offset 92.
    std::vector<uint8_t> b(64 + 28 + 128, 0);
    // Writes the low n bytes of v at the given offset, lowest byte first.
    auto put = [&](size_t at, uint64_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    std::memcpy(b.data(), "\x7f" "ELF", 4);
    b[4] = 2, b[5] = 1, b[6] = 1;
    put(16, 3, 2);            // a shared object
    put(18, 62, 2);           // x86-64
    put(20, 1, 4);
    put(0x28, 64 + 28, 8);    // section headers
    put(0x34, 64, 2);
    put(0x3A, 64, 2);
    put(0x3C, 2, 2);
    put(64, 7, 4), put(68, 8, 4), put(72, 1, 4);
    std::memcpy(&b[76], "Quaxel", 7);
    // The tests read these four fields back as two words: major and minor form the high word, and
    // release and build form the low word. For example, 3, 1, 0, 7 gives 0x00030001 and
    // 0x00000007.
    put(84, major, 2), put(86, minor, 2), put(88, release, 2), put(90, build, 2);
    // The second section header (index 1) describes the note. Index 0 stays all zero.
    const size_t note = 64 + 28 + 64;
    put(note + 4, 7, 4);      // SHT_NOTE
    put(note + 0x18, 64, 8);  // offset
    put(note + 0x20, 28, 8);  // size
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

class LibraryCheckTest : public DialogTest {
protected:
    // Puts a real library and four stamped files in one folder and loads the library by a
    // Windows-style name. Each check is then made relative to that module's folder.
    void SetUp() override {
        DialogTest::SetUp();
        std::filesystem::copy_file(std::filesystem::path(qxplat::program_dir()) / "qxtmod30.so", dir() / "qxtmod30.so");
        module_ = qxplat::LoadLibrary("C:\\QXTMOD30.DLL");
        // Values below 32 are treated as a failed load.
        ASSERT_GE(module_, 32u);
        write_versioned(dir() / "first.so", 3, 1, 0, 7);
        write_versioned(dir() / "second.so", 3, 1, 0, 9);
        write_versioned(dir() / "other.so", 3, 2, 0, 9);
        write_versioned(dir() / "prog", 3, 1, 0, 8);
    }
    void TearDown() override {
        // Clears any module that a test handed to LIBMAIN, so module 0 does not point at this
        // folder after the library is freed.
        LIBMAIN(0, 0, 0, nullptr);
        qxplat::FreeLibrary(module_);
        DialogTest::TearDown();
    }
    qxplat::HINSTANCE module_ = 0;
};

TEST_F(LibraryCheckTest, VersionsOfFilesBesideAModule) {
    // The Windows names map onto the files written in SetUp: case does not matter, ".DLL" becomes
    // ".so", and "PROG.EXE" is found as "prog".
    EXPECT_EQ(QXDLLEXISTS(module_, "FIRST.DLL"), 1);
    EXPECT_EQ(QXDLLEXISTS(module_, "PROG.EXE"), 1);
    EXPECT_EQ(QXDLLEXISTS(module_, "NONE.DLL"), 0);
    uint32_t most = 1, least = 1;
    // Both outputs start at 1, so a result of 0 below shows they were really written.
    EXPECT_EQ(QXDLLVERSION(module_, "first.dll", &most, &least), 1);
    EXPECT_EQ(most, 0x00030001u);
    EXPECT_EQ(least, 0x00000007u);
    EXPECT_EQ(QXDLLVERSION(module_, "PROG.EXE", &most, &least), 1);
    EXPECT_EQ(least, 8u);
    // A file without a version note exists with version 0.
    EXPECT_EQ(QXDLLVERSION(module_, "QXTMOD30.DLL", &most, &least), 1);
    EXPECT_EQ(most, 0u);
    EXPECT_EQ(least, 0u);
    EXPECT_EQ(QXDLLVERSION(module_, "NONE.DLL", &most, &least), 0);
    // Module 0 is the resource library's folder.
    LIBMAIN(module_, 0, 0, nullptr);
    EXPECT_EQ(QXDLLEXISTS(0, "SECOND.DLL"), 1);
}

TEST_F(LibraryCheckTest, ALibraryFitsWhenItsVersionMatchesAndIsNotOlder) {
    struct Case {
        const char *first, *second;
        uint16_t want;
    } cases[] = {
        {"FIRST.DLL", "NONE.DLL", 15},    {"NONE.DLL", "SECOND.DLL", 295}, {"FIRST.DLL", "SECOND.DLL", 0},
        {"SECOND.DLL", "FIRST.DLL", 295}, {"FIRST.DLL", "OTHER.DLL", 295}, {"QXTMOD30.DLL", "FIRST.DLL", 295},
    };
    for (const Case& c : cases) EXPECT_EQ(QXDLLISVALID(module_, c.first, c.second), c.want) << c.first << " " << c.second;
}

TEST_F(LibraryCheckTest, TheBuildStampsItsLibraries) {
    // The window library as it lies in the program's folder.
    const std::filesystem::path built = std::filesystem::path(qxplat::program_dir()).parent_path() / "libqxuwin30.so";
    // The copy is renamed to the form that the Windows name "QXUWIN30.DLL" maps onto in the
    // module's folder.
    std::filesystem::copy_file(built, dir() / "qxuwin30.so");
    uint32_t most = 0, least = 0;
    EXPECT_EQ(QXDLLVERSION(module_, "QXUWIN30.DLL", &most, &least), 1);
    // By the packing above, the build stamps version 3.0, release 0, build 367.
    EXPECT_EQ(most, 0x00030000u);
    EXPECT_EQ(least, 367u);
}

class SplashTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        main_ = make_main();
        UpdateWindow(main_);
    }
    // The message loop until the window is gone (or nothing can come).
    static void run_until_gone(HWND w) {
        MSG m;
        // Stops when the window is destroyed, or when GetMessage returns 0 on a quit.
        while (IsWindow(w) && GetMessage(&m, nullptr, 0, 0)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    HWND splash() {
        RECT client{};
        GetClientRect(main_, &client);
        // SPLASHSCREEN stores the window in var_. The tests later expect var_ to be null again
        // once the window closes.
        EXPECT_EQ(SPLASHSCREEN(&var_, main_, &client), 0);
        return var_;
    }
    HWND main_ = nullptr;
    HWND var_ = nullptr;
};

TEST_F(SplashTest, AQuietSplashClosesAfterSixSecondsWithoutTheTaskMap) {
    HWND w = splash();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetDlgCtrlID(w), 4);
    const uint32_t start = GetTickCount();
    // wParam 1 is the quiet mode, in which no task map opens when the splash closes.
    SendMessage(w, WM_USER, 1, 0);
    run_until_gone(w);
    EXPECT_FALSE(IsWindow(w));
    // The fixture runs on a virtual clock, so the elapsed time is exactly the splash timer and not
    // just roughly 6 seconds.
    EXPECT_EQ(GetTickCount() - start, 6000u);
    EXPECT_EQ(var_, nullptr);
    EXPECT_EQ(FindWindow(nullptr, "QuaxelSteps"), nullptr);
}

TEST_F(SplashTest, TheFirstTimerOpensTheTaskMap) {
    HWND w = splash();
    SendMessage(w, WM_USER, 0, 0);
    HWND map = nullptr;
    // Looks for the task map at 6.5 s, after the first timer has fired but before the loop ends,
    // while the map window still exists.
    later(6500, [&] { map = FindWindow(nullptr, "QuaxelSteps"); });
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    EXPECT_FALSE(IsWindow(w));
    EXPECT_NE(map, nullptr);
}

TEST_F(SplashTest, AClickClosesItAtOnce) {
    HWND w = splash();
    click(w);
    run_input();
    EXPECT_FALSE(IsWindow(w));
    EXPECT_EQ(var_, nullptr);
}

TEST_F(SplashTest, PicturesInColourAndOnAMonochromeDisplay) {
    HWND w = splash();
    paint_now(w);
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_TRUE(matches_golden(r, "splash"));
    DestroyWindow(w);

    // The window classes are registered again after each depth change. The end of the test sets
    // the depth back to 24 and registers again, so the display is restored for later tests.
    headless::set_display_depth(1);
    qx::uwin::register_window_classes();
    w = splash();
    paint_now(w);
    GetWindowRect(w, &r);
    EXPECT_TRUE(matches_golden(r, "splash-mono"));
    // The monochrome picture has black and white only.
    const uint32_t* px = headless::screen_pixels();
    for (int y = r.top + 8; y < r.top + 40; ++y)
        for (int x = r.left + 2; x < r.right - 2; ++x) {
            // Rows are 1024 pixels apart on the headless screen. The top byte is masked off, and
            // the strip keeps 8 pixels below the top and 2 pixels in from each side.
            const uint32_t p = px[size_t(y) * 1024 + size_t(x)] & 0xFFFFFF;
            ASSERT_TRUE(p == 0 || p == 0xFFFFFF) << x << "," << y;
        }
    headless::set_display_depth(24);
    qx::uwin::register_window_classes();
}

TEST_F(SplashTest, TheAboutBox) {
    std::string title;
    bool same = false;
    // Runs while QXABOUT's modal loop is active, so the active window is the about box.
    later(10, [&] {
        HWND dlg = GetActiveWindow();
        title = window_text(dlg);
        paint_dialog(dlg);
        RECT r{};
        GetWindowRect(dlg, &r);
        same = matches_golden(r, "about");
    });
    t_ = 1100;
    // The keypress is queued before the modal call, so the box closes at once with the return
    // value of the default button. Escape below gives 0.
    press(VK_RETURN);
    EXPECT_EQ(QXABOUT(main_, qx::text_arg("About Quaxel")), 1);
    EXPECT_EQ(title, "About Quaxel");
    EXPECT_TRUE(same);
    press(VK_ESCAPE);
    EXPECT_EQ(QXABOUT(main_, 20525), 0);  // a string id as the caption
}

}  // namespace
