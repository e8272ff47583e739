// The clipboard, global memory blocks, and the picture of the screen.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "qxplat/globalmem.h"
#include "win_support.h"

using namespace wintest;

namespace {
// Copies s with its terminating NUL into a new moveable block, then unlocks it so the clipboard
// can take the block over.
HGLOBAL text_block(const char* s) {
    HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, std::strlen(s) + 1);
    std::memcpy(GlobalLock(g), s, std::strlen(s) + 1);
    GlobalUnlock(g);
    return g;
}
// Reads a block as a C string; when the lock yields null, the result is an empty string.
std::string text_of(HANDLE h) {
    HGLOBAL g = static_cast<HGLOBAL>(h);
    const char* p = static_cast<const char*>(GlobalLock(g));
    std::string s = p ? p : "";
    GlobalUnlock(g);
    return s;
}
}  // namespace

TEST_F(WinTest, ClipboardFormatsOwnerAndText) {
    HWND a = top("a");
    HWND b = top("b");
    // Registered names match without regard to case, so the lower-case call gets the same id. The
    // stored name keeps the first spelling, and registered ids start at 0xC000.
    UINT fmt = RegisterClipboardFormat("QXCLIPFLD");
    EXPECT_GE(fmt, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat("qxclipfld"), fmt);
    char name[32];
    // The return is the name's length without its NUL: 9 for "QXCLIPFLD".
    EXPECT_EQ(GetClipboardFormatName(fmt, name, sizeof name), 9);
    EXPECT_STREQ(name, "QXCLIPFLD");
    EXPECT_EQ(SetClipboardData(CF_TEXT, text_block("x")), nullptr);  // not open
    ASSERT_TRUE(OpenClipboard(a));
    // Only one window can hold the clipboard open at a time, so b is refused while a has it.
    EXPECT_FALSE(OpenClipboard(b));
    EXPECT_TRUE(EmptyClipboard());
    // Only CF_OEMTEXT is put here; CF_TEXT is reported available later because it is made from the
    // OEM text.
    HGLOBAL oem = text_block("Caf\x82");  // e acute in the OEM set
    SetClipboardData(CF_OEMTEXT, oem);
    SetClipboardData(fmt, text_block("fields"));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(GetClipboardOwner(), a);
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_TRUE(IsClipboardFormatAvailable(fmt));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
    ASSERT_TRUE(OpenClipboard(b));
    // The format that was put returns the very handle given; asking for CF_TEXT yields a separate
    // converted block.
    EXPECT_EQ(GetClipboardData(CF_OEMTEXT), oem);
    EXPECT_EQ(text_of(GetClipboardData(CF_TEXT)), "Caf\xE9");  // converted to ANSI
    EXPECT_EQ(text_of(GetClipboardData(fmt)), "fields");
    std::vector<UINT> fmts;
    // Enumeration starts from 0, and each call returns the format after f, with 0 ending the walk.
    // The formats actually set come first in their order, then the converted CF_TEXT.
    for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f)) fmts.push_back(f);
    EXPECT_EQ(fmts, (std::vector<UINT>{CF_OEMTEXT, fmt, CF_TEXT}));
    log().clear();
    EmptyClipboard();  // the previous owner hears of it; its blocks are freed
    EXPECT_EQ(msgs_of(a, {WM_DESTROYCLIPBOARD}).size(), 1u);
    EXPECT_FALSE(IsGlobalHandle(oem));
    EXPECT_EQ(CountClipboardFormats(), 0);
    EXPECT_EQ(GetClipboardOwner(), b);
    CloseClipboard();
}

TEST_F(WinTest, ClipboardRendersDelayedFormatsOnRequest) {
    HWND a =
        top("a", WS_OVERLAPPEDWINDOW, {0, 0, 200, 200}, [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_RENDERFORMAT) SetClipboardData(UINT(wp), text_block("late"));
            return DefWindowProc(w, m, wp, lp);
        });
    OpenClipboard(a);
    EmptyClipboard();
    // A null handle promises the format for later; a answers WM_RENDERFORMAT when the read below
    // asks for it.
    SetClipboardData(CF_TEXT, nullptr);
    CloseClipboard();
    // Opening with no window is enough to read the data.
    OpenClipboard(nullptr);
    EXPECT_EQ(text_of(GetClipboardData(CF_TEXT)), "late");
    CloseClipboard();
}

TEST_F(WinTest, GlobalBlocks) {
    // GHND zero-fills the block, which the check on p[9] relies on.
    HGLOBAL g = GlobalAlloc(GHND, 10);
    ASSERT_TRUE(g);
    EXPECT_EQ(GlobalSize(g), 10u);
    auto* p = static_cast<uint8_t*>(GlobalLock(g));
    EXPECT_EQ(p[9], 0);
    EXPECT_EQ(GlobalReAlloc(g, 20, GMEM_MOVEABLE), nullptr);  // locked blocks stay put
    GlobalUnlock(g);
    EXPECT_EQ(GlobalReAlloc(g, 20, GMEM_MOVEABLE), g);
    EXPECT_EQ(GlobalSize(g), 20u);
    // GlobalFree returns null on success. The handle is then dead, so a lock gives null and the
    // size reads 0.
    EXPECT_EQ(GlobalFree(g), nullptr);
    EXPECT_EQ(GlobalLock(g), nullptr);
    EXPECT_EQ(GlobalSize(g), 0u);
}

TEST_F(WinTest, TheScreenShowsWindowFramesAndIsWrittenAsPng) {
    HWND h = top("t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 300, 250});
    SetFocus(h);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    const uint32_t* px = headless::screen_pixels();
    // Pixels are row-major, so at(150, 110) reads px[110 * width + 150].
    auto at = [&](int x, int y) { return px[y * headless::screen_width() + x]; };
    // The window spans 100..300 by 100..250: its corner is frame, y 110 is in the caption, y 200
    // is in the client, and 50,50 lies outside it.
    EXPECT_EQ(at(100, 100), RGB(0, 0, 0));  // frame line
    EXPECT_EQ(at(150, 110), RGB(0, 0, 128));  // active caption
    EXPECT_EQ(at(150, 200), RGB(255, 255, 255));  // client in the window colour
    EXPECT_EQ(at(50, 50), RGB(0, 128, 128));  // desktop
    // screen_buffer is the same storage, so at() still reads live pixels after the window is
    // destroyed.
    EXPECT_EQ(headless::screen_buffer(), px);
    // mkdtemp rewrites the trailing XXXXXX in place, so it is given the string's own writable
    // buffer.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qxwinXXXXXX").string();
    ASSERT_TRUE(mkdtemp(tmpl.data()));
    auto path = std::filesystem::path(tmpl) / "SCREEN.PNG";
    ASSERT_TRUE(headless::write_png(path.c_str()));
    DestroyWindow(h);
    EXPECT_EQ(at(150, 200), RGB(0, 128, 128));  // the desktop again
    std::ifstream f(path, std::ios::binary);
    char sig[8];
    f.read(sig, 8);
    EXPECT_EQ(std::string(sig, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    f.close();
    std::filesystem::remove_all(tmpl);
}
