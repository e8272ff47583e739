// The desktop window: a child copy of this test program runs under Xvfb,
// opens the desktop window, clicks a dialog button through the X server's
// test input and takes a screenshot. Skipped where xvfb-run is missing.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "dlg_support.h"
#include "qxplat/sdl.h"
#include "testsupport.h"

using namespace dlgtest;

namespace {
// The few X calls the child needs, found at run time.
struct X {
    void* x11 = nullptr;
    void* xtst = nullptr;
    void* (*open)(const char*) = nullptr;
    int (*flush)(void*) = nullptr;
    int (*close)(void*) = nullptr;
    int (*motion)(void*, int, int, int, unsigned long) = nullptr;
    int (*button)(void*, unsigned, int, unsigned long) = nullptr;
    int (*key)(void*, unsigned, int, unsigned long) = nullptr;
    unsigned char (*keycode)(void*, unsigned long) = nullptr;
    bool load() {
        x11 = dlopen("libX11.so.6", RTLD_NOW);
        xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (!x11 || !xtst) return false;
        open = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
        flush = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XFlush"));
        close = reinterpret_cast<int (*)(void*)>(dlsym(x11, "XCloseDisplay"));
        motion = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(dlsym(xtst, "XTestFakeMotionEvent"));
        button = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst, "XTestFakeButtonEvent"));
        key = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(dlsym(xtst, "XTestFakeKeyEvent"));
        keycode = reinterpret_cast<unsigned char (*)(void*, unsigned long)>(dlsym(x11, "XKeysymToKeycode"));
        return open && flush && close && motion && button && key && keycode;
    }
};

X* g_x = nullptr;
void* g_dpy = nullptr;
int g_presses = 0;
// Presses the host's Return key, from a timer while a message box runs.
void press_return(HWND, UINT id, UINT, DWORD) {
    if (++g_presses > 1) return KillTimer(nullptr, id), void();
    unsigned kc = g_x->keycode(g_dpy, 0xFF0D);
    g_x->key(g_dpy, kc, 1, 0);
    g_x->key(g_dpy, kc, 0, 0);
    g_x->flush(g_dpy);
}
std::vector<int> codes_of(int id) {
    std::vector<int> r;
    for (const Cmd& c : commands())
        if (c.id == id) r.push_back(c.code);
    return r;
}

// Handles what the queue holds now.
void settle(HWND dlg) {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessage(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
}
// Handles messages until done; the queue sleeps until the host sends input.
void run_until(HWND dlg, const std::function<bool()>& done) {
    MSG m;
    while (!done() && GetMessage(&m, nullptr, 0, 0) > 0)
        if (!IsDialogMessage(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
}

// The child's part: run by the test itself under Xvfb (QX_SDL_CHILD names
// the folder for the screenshot).
void click_through_the_host(const char* out) {
    if (!sdl::start()) GTEST_SKIP() << "no desktop window";
    X x;
    if (!x.load()) GTEST_SKIP() << "no X test library";
    commands().clear();
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT;
    t.x = 40, t.y = 30, t.cx = 120, t.cy = 60;
    t.caption = "Desktop";
    t.points = 8;
    t.face = "MS Sans Serif";
    t.items = {item(500, "BUTTON", "&Press", BS_PUSHBUTTON | WS_TABSTOP, 30, 20, 60, 16)};
    HWND dlg = CreateDialogTemplate(0, t, nullptr, record_proc, 0);
    ASSERT_NE(dlg, nullptr);
    settle(dlg);
    RECT r;
    GetWindowRect(GetDlgItem(dlg, 500), &r);
    int ox = 0, oy = 0;
    ASSERT_TRUE(sdl::window_origin(&ox, &oy));
    void* d = x.open(nullptr);
    ASSERT_NE(d, nullptr);
    x.motion(d, -1, ox + (r.left + r.right) / 2, oy + (r.top + r.bottom) / 2, 0);
    x.button(d, 1, 1, 0);
    x.button(d, 1, 0, 0);
    x.flush(d);
    run_until(dlg, [] { return !codes_of(500).empty(); });
    EXPECT_EQ(codes_of(500), (std::vector<int>{int(BN_CLICKED)}));
    // A message box on the desktop waits for the host's keyboard: Return
    // presses its default button (the second one here).
    g_x = &x;
    g_dpy = d;
    g_presses = 0;
    SetTimer(nullptr, 0, 300, press_return);
    EXPECT_EQ(MessageBox(dlg, "Replace the file?", "Desktop", MB_YESNO | MB_DEFBUTTON2), IDNO);
    x.close(d);
    EXPECT_TRUE(headless::write_png((std::string(out) + "/desktop.png").c_str()));
    sdl::stop();
}
}  // namespace

class DlgSdl : public qxtest::TempDirTest {};

TEST_F(DlgSdl, ClickUnderXvfb) {
    if (const char* out = std::getenv("QX_SDL_CHILD")) return click_through_the_host(out);
    if (qxtest::run_command("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is missing";
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The X and SDL libraries keep caches for the life of the process: the
    // child leaves leak checking to the other tests.
    std::string cmd =
        "timeout -k 5 90 xvfb-run -a -s '-screen 0 1280x1024x24' env ASAN_OPTIONS=detect_leaks=0 "
        "QX_SDL_CHILD='" +
        dir().string() + "' '" + self + "' --gtest_filter=DlgSdl.ClickUnderXvfb 2>&1";
    std::string output;
    int rc = qxtest::run_command(cmd, &output);
    if (output.find("[  SKIPPED ]") != std::string::npos && output.find("[  PASSED  ] 0 tests") != std::string::npos)
        GTEST_SKIP() << output;
    ASSERT_EQ(rc, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists(dir() / "desktop.png")) << output;
}
