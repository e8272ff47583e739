// Support for the tests of the library's modal dialogs: drive C: mapped to
// the test's folder, work scheduled at moments of virtual time inside a
// modal loop, typed text, keys and clicks on controls.
#pragma once
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qxplat/clock.h"
#include "qxplat/dos.h"
#include "winutil_support.h"

namespace uwintest {

inline std::map<UINT, std::function<void()>>& later_work() {
    static std::map<UINT, std::function<void()>> m;
    return m;
}
inline void later_proc(HWND, UINT, UINT id, DWORD) {
    auto it = later_work().find(id);
    KillTimer(nullptr, id);
    if (it == later_work().end()) return;
    auto f = std::move(it->second);
    later_work().erase(it);
    f();
}

class DialogTest : public UwinTest {
protected:
    void SetUp() override {
        UwinTest::SetUp();
        later_work().clear();
        dos_reset();
        ASSERT_EQ(dos_map_drive(2, dir().c_str()), 0);
        ASSERT_EQ(dos_set_drive(2), 0);
        ASSERT_EQ(dos_chdir("\\"), 0);
        t_ = 2000;
    }
    void TearDown() override {
        later_work().clear();
        dos_reset();
        UwinTest::TearDown();
    }
    // Runs f once the clock has moved on by ms (inside whatever loop waits).
    static void later(UINT ms, std::function<void()> f) {
        UINT id = SetTimer(nullptr, 0, ms, later_proc);
        later_work()[id] = std::move(f);
    }
    // Runs f at a moment of the input script's clock (after the input
    // scheduled so far).
    void after_input(std::function<void()> f, uint32_t gap = 100) {
        t_ += gap;
        later(UINT(t_ - GetTickCount()), std::move(f));
    }
    void file(const std::string& name, const std::string& bytes = "x") {
        std::ofstream(dir() / name, std::ios::binary) << bytes;
    }
    void folder(const std::string& name) { std::filesystem::create_directories(dir() / name); }
    bool exists(const std::string& name) { return std::filesystem::exists(dir() / name); }

    // Input at the next moments of the clock.
    uint32_t t_ = 2000;
    void press(unsigned vk) { headless::press_at(t_ += 10, vk); }
    void key(unsigned vk, bool down) { headless::key_at(t_ += 10, vk, down); }
    void with(unsigned modifier, unsigned vk) {
        key(modifier, true);
        press(vk);
        key(modifier, false);
    }
    void type(const std::string& s) {
        for (char c : s) headless::char_at(t_ += 10, uint8_t(c));
    }
    void click(HWND control, uint32_t gap = 600) {
        RECT r{};
        GetWindowRect(control, &r);
        headless::click_at(t_ += gap, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    void double_click_line(HWND list, int line) {
        RECT r{};
        SendMessage(list, LB_GETITEMRECT, WPARAM(line), reinterpret_cast<LPARAM>(&r));
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ClientToScreen(list, &p);
        headless::click_at(t_ += 600, p.x, p.y);
        headless::click_at(t_ += 50, p.x, p.y);
    }

    // Draws a dialog whole, frame included, after whatever its owner had
    // still to paint.
    static void paint_dialog(HWND dlg) {
        if (HWND owner = GetWindow(dlg, GW_OWNER)) UpdateWindow(owner);
        SetWindowPos(dlg, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        paint_now(dlg);
    }
    // The ids of a dialog's visible controls, in the tab order.
    static std::vector<int> visible_ids(HWND dlg) {
        std::vector<int> v;
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (IsWindowVisible(c)) v.push_back(GetDlgCtrlID(c));
        return v;
    }
    static std::vector<std::string> lines(HWND dlg, int id) {
        std::vector<std::string> v;
        const int n = int(SendDlgItemMessage(dlg, id, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char b[256] = {};
            SendDlgItemMessage(dlg, id, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(b));
            v.push_back(b);
        }
        return v;
    }
    static std::string item_text(HWND dlg, int id) {
        char b[512] = {};
        GetDlgItemText(dlg, id, b, sizeof b);
        return b;
    }
    static std::string window_text(HWND w) {
        char b[512] = {};
        GetWindowText(w, b, sizeof b);
        return b;
    }
    static std::string cur_dir() {
        char b[80] = {};
        uint16_t drive = 0;
        dos_get_drive(&drive);
        dos_get_cur_dir(uint16_t(drive + 1), b, sizeof b);
        return std::string(1, char('A' + drive)) + ":\\" + b;
    }
};

}  // namespace uwintest
