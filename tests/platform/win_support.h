// Support for the window-system tests: a recording window class whose
// windows run handlers given by the test, on a virtual clock.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qxplat/headless.h"
#include "qxplat/user.h"

namespace wintest {

using namespace qxplat;

// One record per message reaching CALLBACK_proc, in arrival order, whether or not the window has a
// handler.
struct Rec {
    HWND hwnd;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
};

using Handler = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// The log, the handler map and the pending handler are function-local statics in inline functions,
// so every test file shares one instance; SetUp clears them.
inline std::vector<Rec>& log() {
    static std::vector<Rec> v;
    return v;
}
inline std::map<HWND, Handler>& handlers() {
    static std::map<HWND, Handler> m;
    return m;
}
// A handler for the next window created (it sees WM_NCCREATE and WM_CREATE).
inline Handler& pending_handler() {
    static Handler h;
    return h;
}

// A message is logged before anything else; the first window to receive a message while a pending
// handler is set takes that handler, and clearing it there binds it to that one window only.
inline LRESULT CALLBACK_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    log().push_back(Rec{h, m, wp, lp});
    auto it = handlers().find(h);
    if (it == handlers().end() && pending_handler()) {
        handlers()[h] = pending_handler();
        pending_handler() = nullptr;
        it = handlers().find(h);
    }
    if (it != handlers().end()) {
        // Calling a copy keeps the function object alive even if the handler replaces or erases
        // its own map entry while it runs.
        Handler f = it->second;
        return f(h, m, wp, lp);
    }
    return DefWindowProc(h, m, wp, lp);
}

inline const char* kClass = "QXTestWindow";

class WinTest : public ::testing::Test {
protected:
    // Tests start at virtual time 1000, which is why timer and message times read 1030, 1100 and
    // so on; the class has 8 extra window bytes and 4 extra class bytes, the range the word and
    // long tests probe.
    void SetUp() override {
        headless::reset();
        headless::use_virtual_time(1000);
        log().clear();
        handlers().clear();
        pending_handler() = nullptr;
        WNDCLASS wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = CALLBACK_proc;
        wc.cbWndExtra = 8;
        wc.cbClsExtra = 4;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
        wc.lpszClassName = kClass;
        // A failed registration fails the test in SetUp, before its body runs.
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    void TearDown() override {
        handlers().clear();
        headless::reset();
    }
    HWND top(const char* title = "top", DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE,
             RECT r = {100, 100, 500, 400}, Handler h = nullptr) {
        // The pending handler is set only around CreateWindow and cleared afterwards, so if
        // creation fails before any message arrives, it cannot attach to a later window.
        pending_handler() = h;
        HWND w = CreateWindow(kClass, title, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                              nullptr, nullptr, 0, nullptr);
        pending_handler() = nullptr;
        return w;
    }
    HWND child(HWND parent, int id, RECT r, Handler h = nullptr, DWORD style = WS_CHILD | WS_VISIBLE) {
        pending_handler() = h;
        // The child id travels in the menu-handle argument, which is where GetDlgItem and
        // GetDlgCtrlID find it.
        HWND w = CreateWindow(kClass, "", style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                              handle_from_id<HMENU>(uintptr_t(id)), 0, nullptr);
        pending_handler() = nullptr;
        return w;
    }
    // Dispatches everything that is in the queue now.
    static void drain() {
        // Handles only what is already queued and stops at the first WM_QUIT, which has then been
        // removed, leaving anything after it in the queue.
        MSG m;
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) break;
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    // Keeps this window's messages from the given set, in log order and with duplicates, so tests
    // can check both order and count.
    static std::vector<UINT> msgs_of(HWND h, std::initializer_list<UINT> keep) {
        std::vector<UINT> r;
        for (auto& x : log())
            if (x.hwnd == h && std::find(keep.begin(), keep.end(), x.msg) != keep.end()) r.push_back(x.msg);
        return r;
    }
    static uint32_t now() { return headless::time_now(); }
};

}  // namespace wintest
