// Support for the control and dialog tests: a fresh window system on a
// virtual clock, a recording dialog procedure, scripted keys and clicks.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qxplat/dialogs.h"
#include "qxplat/headless.h"

namespace dlgtest {

using namespace qxplat;

// One WM_COMMAND as record_proc saw it: the control id from the low word and the notification code
// from the high word.
struct Cmd {
    int id;
    int code;
};
// The function-local static outlives every fixture, so DlgTest::SetUp clears it. Every dialog
// using record_proc appends to this same list.
inline std::vector<Cmd>& commands() {
    static std::vector<Cmd> v;
    return v;
}
// What the test's dialog procedure does besides recording WM_COMMAND.
inline std::function<BOOL(HWND, UINT, WPARAM, LPARAM)>& extra() {
    // This is empty by default. A test sets it to answer messages itself, and its result replaces
    // record_proc's own answer.
    static std::function<BOOL(HWND, UINT, WPARAM, LPARAM)> f;
    return f;
}
// Recording happens before the hook runs, so WM_COMMAND is logged even when extra() handles it.
// Without a hook, only WM_INITDIALOG gets TRUE.
inline BOOL record_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COMMAND) commands().push_back(Cmd{LOWORD(wp), HIWORD(wp)});
    if (extra()) return extra()(h, m, wp, lp);
    return m == WM_INITDIALOG ? TRUE : FALSE;
}

class DlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        headless::reset();
        headless::use_virtual_time(1000);
        commands().clear();
        // The hook is static and would otherwise carry one test's lambda into the next.
        extra() = nullptr;
        t_ = 2000;
    }
    void TearDown() override {
        // Clearing the hook before reset drops the lambda and whatever it captured.
        extra() = nullptr;
        headless::reset();
    }
    // Keys and clicks at the next moments of the clock.
    uint32_t t_ = 2000;
    // Each key event is 10 ticks after the last, so scripted input keeps its order on the virtual
    // clock.
    void press(unsigned vk) { headless::press_at(t_ += 10, vk); }
    void down(unsigned vk) { headless::key_at(t_ += 10, vk, true); }
    void up(unsigned vk) { headless::key_at(t_ += 10, vk, false); }
    // The Shift down, the key's press and the Shift up are queued as three events 10 ticks apart.
    void shift_press(unsigned vk) {
        down(VK_SHIFT);
        press(vk);
        up(VK_SHIFT);
    }
    void alt_press(unsigned vk) {
        down(VK_MENU);
        press(vk);
        up(VK_MENU);
    }
    // Client coordinates are turned into screen coordinates because click_at takes a screen point.
    void click_client(HWND h, int x, int y) {
        POINT p{x, y};
        ClientToScreen(h, &p);
        headless::click_at(t_ += 600, p.x, p.y);  // apart enough not to be a double click
    }
    // Runs the scripted input through the dialog's message loop.
    static void pump(HWND dlg) {
        MSG m;
        for (;;) {
            // Input still waiting in the script counts as work even when the queue is empty. The
            // loop ends only when both are drained.
            if (!headless::pending_input() && !PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) break;
            // GetMessage returning 0 or less (quit or error) also ends the loop.
            if (GetMessage(&m, nullptr, 0, 0) <= 0) break;
            if (!dlg || !IsDialogMessage(dlg, &m)) {
                TranslateMessage(&m);
                DispatchMessage(&m);
            }
        }
    }
    // Returns the notification codes for one control id, in the order they were recorded.
    static std::vector<int> codes_of(int id) {
        std::vector<int> r;
        for (const Cmd& c : commands())
            if (c.id == id) r.push_back(c.code);
        return r;
    }
    static HWND make(const DialogTemplate& t, HWND owner = nullptr) {
        return CreateDialogTemplate(0, t, owner, record_proc, 0);
    }
};

// WS_CHILD and WS_VISIBLE are always added, so callers pass only the control's own style bits.
inline DialogItem item(int id, const char* cls, const char* text, DWORD style, int x, int y, int cx, int cy) {
    DialogItem it;
    it.id = id;
    it.cls = cls;
    it.text = text;
    it.style = style | WS_CHILD | WS_VISIBLE;
    it.x = x, it.y = y, it.cx = cx, it.cy = cy;
    return it;
}

// A dialog with every control kind.
enum { kLabel = 100, kName = 101, kGroup = 102, kRadio1 = 103, kRadio2 = 104, kRadio3 = 105, kCheck = 106,
       kList = 107, kCombo = 108, kScroll = 109, kMulti = 110 };
// The WS_GROUP bits split the controls into groups: the three radios; the check box; the list with
// the combo, scroll bar and multiline edit after it; and OK with Cancel. The item order here
// matches the ids kLabel through kMulti, then IDOK and IDCANCEL.
inline DialogTemplate all_controls() {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | WS_VISIBLE;
    t.x = 10, t.y = 10, t.cx = 220, t.cy = 150;
    t.caption = "Every control";
    t.points = 8;
    t.face = "MS Sans Serif";
    t.items = {
        item(kLabel, "STATIC", "&Name:", SS_LEFT, 6, 8, 30, 9),
        item(kName, "EDIT", "Smith", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 40, 6, 80, 12),
        item(kGroup, "BUTTON", "Kind", BS_GROUPBOX, 6, 24, 80, 50),
        item(kRadio1, "BUTTON", "&Alpha", BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 12, 34, 60, 10),
        item(kRadio2, "BUTTON", "&Beta", BS_AUTORADIOBUTTON, 12, 46, 60, 10),
        item(kRadio3, "BUTTON", "&Gamma", BS_AUTORADIOBUTTON, 12, 58, 60, 10),
        item(kCheck, "BUTTON", "&Check", BS_AUTOCHECKBOX | WS_GROUP | WS_TABSTOP, 6, 80, 60, 10),
        item(kList, "LISTBOX", "", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 96, 24, 60, 50),
        item(kCombo, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 96, 80, 60, 60),
        item(kScroll, "SCROLLBAR", "", SBS_HORZ | WS_TABSTOP, 6, 96, 80, 10),
        item(kMulti, "EDIT", "one\r\ntwo", ES_MULTILINE | WS_BORDER | WS_TABSTOP, 96, 96, 60, 24),
        item(IDOK, "BUTTON", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 166, 6, 46, 14),
        item(IDCANCEL, "BUTTON", "Cancel", BS_PUSHBUTTON | WS_TABSTOP, 166, 24, 46, 14),
    };
    t.items[10].text = "one\r\ntwo";
    return t;
}

}  // namespace dlgtest
