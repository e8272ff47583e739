// Support for the window-utility tests: a fresh headless window system on a
// virtual clock, settings in a temporary Windows directory, and a main window
// of the frame class that logs what reaches it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qx/outwin.h"
#include "qxplat/dialogs.h"
#include "qxplat/headless.h"
#include "qxplat/user.h"
#include "qxplat/winhelp.h"
#include "testsupport.h"

namespace uwintest {

using namespace qxplat;

struct Seen {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

inline std::vector<Seen>& main_log() {
    static std::vector<Seen> v;
    return v;
}

// What reaches the test dialogs.
inline std::vector<Seen>& dialog_log() {
    static std::vector<Seen> v;
    return v;
}
inline BOOL dialog_proc(HWND, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND || m >= WM_USER) dialog_log().push_back({m, wp, lp});
    return m == WM_INITDIALOG ? TRUE : FALSE;
}

inline LRESULT main_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m >= WM_USER || m == WM_COMMAND || m == WM_ENABLE || m == WM_KEYDOWN)
        main_log().push_back({m, wp, lp});
    return DefWindowProc(h, m, wp, lp);
}

class UwinTest : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        saved_windir_ = std::getenv("QX_WINDIR") ? std::getenv("QX_WINDIR") : "";
        setenv("QX_WINDIR", dir().c_str(), 1);
        headless::reset();
        headless::use_virtual_time(1000);
        qx::uwin::register_window_classes();
        headless::message_box_log();
        headless::message_box_script({});
        headless::clear_beeps();
        main_log().clear();
        dialog_log().clear();
        headless::help_requests();
        WNDCLASS wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = main_proc;
        wc.cbWndExtra = 8;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
        wc.lpszClassName = "QXV3DATACLASS";
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    void TearDown() override {
        headless::reset();
        if (saved_windir_.empty())
            unsetenv("QX_WINDIR");
        else
            setenv("QX_WINDIR", saved_windir_.c_str(), 1);
        TempDirTest::TearDown();
    }
    // The main window: visible, at (100, 100), 600 x 400.
    HWND make_main(const char* title = "Quaxel") {
        return CreateWindow("QXV3DATACLASS", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 600, 400,
                            nullptr, nullptr, 0, nullptr);
    }
    // A modeless dialog of the given controls (dialog units), 200 x 120 units.
    HWND make_dialog(HWND owner, const std::vector<DialogItem>& items, DLGPROC proc = dialog_proc) {
        DialogTemplate t;
        t.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | WS_VISIBLE;
        t.cx = 200;
        t.cy = 120;
        t.caption = "Test";
        for (DialogItem i : items) {
            i.style |= WS_CHILD | WS_VISIBLE;
            t.items.push_back(i);
        }
        return CreateDialogTemplate(0, t, owner, proc, 0);
    }
    static DialogItem item(int id, const char* cls, const char* text, DWORD style, int x, int y, int cx,
                           int cy) {
        DialogItem i;
        i.id = id, i.cls = cls, i.text = text, i.style = style;
        i.x = x, i.y = y, i.cx = cx, i.cy = cy;
        return i;
    }
    // Runs the scripted input, then whatever it left in the queue.
    static void run_input() {
        MSG m;
        while (headless::pending_input() > 0 && GetMessage(&m, nullptr, 0, 0)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        drain();
    }
    // Paints a window and its children now.
    static void paint_now(HWND w) {
        InvalidateRect(w, nullptr, TRUE);
        UpdateWindow(w);
        for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
    }
    static std::vector<Seen> dialog_seen(UINT msg) {
        std::vector<Seen> r;
        for (const Seen& s : dialog_log())
            if (s.msg == msg) r.push_back(s);
        return r;
    }
    // The messages the main window got, of one number.
    static std::vector<Seen> seen(UINT msg) {
        std::vector<Seen> r;
        for (const Seen& s : main_log())
            if (s.msg == msg) r.push_back(s);
        return r;
    }
    // Dispatches everything in the queue now.
    static void drain() {
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) break;
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }

private:
    std::string saved_windir_;
};

}  // namespace uwintest
