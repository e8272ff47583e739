// Support for the icon bar tests: a fresh headless window system on a
// virtual clock, a frame window and a notify procedure that log the bars'
// messages in order (the notify procedure hands status texts on to a tip
// window, as the main program's does), and golden pictures of the screen.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qx/buttonface.h"
#include "qx/iconbar.h"
#include "qx/util_heap.h"
#include "qxplat/controls.h"
#include "qxplat/gdi.h"
#include "qxplat/headless.h"
#include "qxplat/user.h"
#include "screen_golden.h"
#include "testsupport.h"

namespace ibtest {

using namespace qxplat;

inline constexpr uint32_t kStart = 100000;  // virtual time at the start of a test
// Passed to CREATEICONBAR as the user value of every bar that make_bar creates.
inline constexpr uint32_t kUserValue = 77;
inline constexpr char kFrameClass[] = "IBTestFrame";

// One logged message: its window, number, parameters and the virtual time at which it arrived.
struct Seen {
    HWND window;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    uint32_t time;
};

// Plain window procedures cannot reach the fixture, so they record into this shared object; SetUp
// replaces it with a fresh Logs before each test.
struct Logs {
    std::vector<Seen> frame, notify;
    HWND tip = nullptr;           // receives the status texts
    bool frame_acts = false;      // the frame destroys and moves bars as asked
    std::vector<uint16_t> acted;  // what DESTROYICONBAR / REPOSITIONICONBAR answered
};
// A function-local static gives one instance for the whole test program; only SetUp's reset keeps
// one test's messages out of the next.
inline Logs& logs() {
    static Logs l;
    return l;
}

// The bar messages are taken to be the inclusive range QXIB_HOVER to QXIB_FILLLIST.
inline bool bar_message(UINT m) {
    return m >= QXIB_HOVER && m <= QXIB_FILLLIST;
}

inline LRESULT frame_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // Logging comes first, so a bar message is recorded even when frame_acts then destroys or
    // moves that bar.
    if (bar_message(m) || m == WM_COMMAND) logs().frame.push_back({h, m, wp, lp, headless::time_now()});
    // With frame_acts set, QXIB_CLOSE destroys the bar whose handle is in lp and QXIB_DOCK docks
    // it at position wp; each call's result is appended to acted.
    if (logs().frame_acts && m == QXIB_CLOSE) logs().acted.push_back(DESTROYICONBAR(uintptr_t(lp)));
    if (logs().frame_acts && m == QXIB_DOCK)
        logs().acted.push_back(REPOSITIONICONBAR(uintptr_t(lp), uint16_t(wp)));
    return DefWindowProc(h, m, wp, lp);
}

inline LRESULT notify_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    // Every message is logged, and 1 is returned for all of them.
    logs().notify.push_back({h, m, wp, lp, headless::time_now()});
    // Status texts reach the tip window as WM_USER with the same parameters, but only after a test
    // sets logs().tip.
    if (m == QXIB_STATUS && logs().tip) SendMessage(logs().tip, WM_USER, wp, lp);
    return 1;
}

// Window procedure of the MDI child class that AnMdiChildNeverFloats creates.
inline LRESULT child_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    return DefMDIChildProc(h, m, wp, lp);
}

class BarTest : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The headless system is reset before virtual time starts and the bar classes are
        // registered, so each test begins with no windows and the clock at kStart.
        headless::reset();
        headless::use_virtual_time(kStart);
        qx::ibar::register_window_classes();
        logs() = Logs{};
        WNDCLASS wc;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = frame_proc;
        wc.cbWndExtra = 8;  // the help-mode words
        wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_APPWORKSPACE + 1));
        wc.lpszClassName = kFrameClass;
        ASSERT_NE(RegisterClass(&wc), 0);
        // wc is reused for the child class, so that class also gets CS_DBLCLKS and 8 extra window
        // bytes; only its procedure, brush and name change.
        wc.lpfnWndProc = child_proc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
        wc.lpszClassName = "IBTestChild";
        ASSERT_NE(RegisterClass(&wc), 0);
        // Every bar and item is allocated from this 8192-byte sub-heap through make_bar.
        ASSERT_EQ(SUBHEAPCREATE(&heap_, 8192, 0), 0);
    }
    void TearDown() override {
        // Bars are destroyed while their frames still exist, before the reset removes all windows;
        // the cached bitmaps and the sub-heap are released afterwards.
        for (HWND f : frames_) DESTROYICONBARS(f);
        headless::reset();
        DELETEQXBITMAPS();
        SUBHEAPDESTROY(heap_);
        TempDirTest::TearDown();
    }

    // A visible, active frame.
    HWND make_frame(int x = 100, int y = 100, int w = 600, int h = 400) {
        HWND f = CreateWindow(kFrameClass, "Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, w, h, nullptr,
                              nullptr, 0, nullptr);
        SetActiveWindow(f);
        UpdateWindow(f);
        // Recorded so that TearDown destroys this frame's bars and run_for has a window to own its
        // timer.
        frames_.push_back(f);
        return f;
    }
    uintptr_t make_bar(HWND frame, const char* name, uint16_t position, const RECT* floating = nullptr,
                       WNDPROC notify = notify_proc) {
        // Every bar shares the fixture's sub-heap and kUserValue; tests may swap in another notify
        // procedure.
        return CREATEICONBAR(frame, 0, name, position, floating, kUserValue, notify, heap_);
    }
    uintptr_t add_button(uintptr_t bar, const char* name, uint16_t command, int16_t order,
                         uintptr_t status = 0, uint32_t help = 0, uintptr_t bitmap = 15456) {
        // A button has no window class; MAKELONG puts 22 in the low word and 30 in the high word,
        // and the picture defaults to 15456.
        return ADDICONBARITEM(bar, name, command, order, nullptr, 0, 0, MAKELONG(22, 30), bitmap, 0, status,
                              help);
    }
    uintptr_t add_combo(uintptr_t bar, const char* name, uint16_t command, int16_t order, int width = 100) {
        // A drop-down combo box whose width goes into the high word, with 120 in the low word.
        return ADDICONBARITEM(bar, name, command, order, "combobox", CBS_DROPDOWNLIST | WS_VSCROLL, 0,
                              MAKELONG(120, WORD(width)), 0, 0, 0, 0);
    }

    // A bar or item handle is the bitwise complement of its record's address, so applying ~ again
    // gives back the pointer.
    static ICONBARRECORD* record(uintptr_t bar) { return reinterpret_cast<ICONBARRECORD*>(~bar); }
    static ICONBARITEM* item(uintptr_t handle) { return reinterpret_cast<ICONBARITEM*>(~handle); }
    static HWND window_of(uintptr_t bar) { return record(bar)->window; }
    // A window's rectangle in its parent's client coordinates.
    static RECT place(HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        HWND parent = GetParent(w);
        POINT a{r.left, r.top}, b{r.right, r.bottom};
        // ScreenToClient converts one point at a time, so the two corners are converted
        // separately.
        ScreenToClient(parent, &a);
        ScreenToClient(parent, &b);
        return RECT{a.x, a.y, b.x, b.y};
    }
    static POINT centre(HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        // Integer division rounds down for these positive coordinates: left 100 and right 131 give
        // x 115.
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }

    // Runs the scripted input, then whatever it left in the queue.
    static void run_input() {
        MSG m;
        // The loop stops once the scripted input is used up, or when GetMessage returns 0 for
        // WM_QUIT; drain then handles whatever those messages posted.
        while (headless::pending_input() > 0 && GetMessage(&m, nullptr, 0, 0)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        drain();
    }
    static void drain() {
        MSG m;
        // PeekMessage never waits, so drain returns as soon as the queue is empty, or at WM_QUIT,
        // which it leaves undispatched.
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_QUIT) break;
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    // Lets virtual time run on by ms, handling what falls due meanwhile.
    void run_for(uint32_t ms) {
        // The timer belongs to the first frame; with no frame it is a thread timer on a null
        // window.
        HWND f = frames_.empty() ? nullptr : frames_.front();
        const UINT id = 4242;
        SetTimer(f, id, ms, nullptr);
        MSG m;
        while (GetMessage(&m, nullptr, 0, 0)) {
            // Only this timer's tick ends the wait; the bars' own timers that fall due in the
            // meantime are dispatched normally.
            if (m.message == WM_TIMER && m.hwnd == f && m.wParam == id) break;
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        // The timer is killed so that it cannot tick again later in the test.
        KillTimer(f, id);
        drain();
    }
    static std::vector<Seen> frame_seen(UINT msg) {
        // The entries of one message kind, copied in arrival order.
        std::vector<Seen> r;
        for (const Seen& s : logs().frame)
            if (s.msg == msg) r.push_back(s);
        return r;
    }
    static std::vector<Seen> notify_seen(UINT msg) {
        std::vector<Seen> r;
        for (const Seen& s : logs().notify)
            if (s.msg == msg) r.push_back(s);
        return r;
    }
    static bool has_prop(HWND w, const char* name) {
        struct Find {
            const char* name;
            bool found;
        } find{name, false};
        // The callback cannot capture, so Find travels through lp; names compare without case, and
        // returning TRUE walks every property.
        EnumProps(
            w,
            [](HWND, const char* n, HANDLE, LPARAM lp) -> BOOL {
                auto* f = reinterpret_cast<Find*>(lp);
                if (!strcasecmp(n, f->name)) f->found = true;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&find));
        return find.found;
    }

    // A part of the screen against (or, with QX_UPDATE_GOLDEN=1, written to) a
    // PNG of tests/data/iconbar.
    static ::testing::AssertionResult matches_golden(const RECT& area, const std::string& name) {
        // The file used is tests/data/iconbar/<name>.png.
        return qxtest::screen_matches_png(area, (qxtest::data_dir() / "iconbar" / (name + ".png")).string(),
                                          name);
    }

    // Created in SetUp and destroyed in TearDown, after every frame's bars are gone.
    SUBHEAP heap_ = 0;
    std::vector<HWND> frames_;
};

}  // namespace ibtest
