// The dialogs of the query library over the test host: a fresh headless
// window system on a virtual clock, a main window that names the lock
// holder, the host's field lister, work run at moments of virtual time
// inside the modal loops, and golden pictures of tests/data/query.
#pragma once
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "query_record.h"
#include "qx/dlgctl.h"
#include "qx/msgbox.h"
#include "qx/outwin.h"
#include "qx/querydlg.h"
#include "qxplat/clock.h"
#include "qxplat/dialogs.h"
#include "qxplat/dos.h"
#include "qxplat/gdi.h"
#include "qxplat/headless.h"
#include "qxplat/user.h"
#include "screen_golden.h"

namespace qtest {

using namespace qxplat;

inline std::map<UINT, std::function<void()>>& later_work() {
    static std::map<UINT, std::function<void()>> m;
    return m;
}
inline void later_proc(HWND, UINT, UINT id, DWORD) {
    KillTimer(nullptr, id);
    auto it = later_work().find(id);
    if (it == later_work().end()) return;
    auto f = std::move(it->second);
    later_work().erase(it);
    f();
}
inline LRESULT main_proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    return DefWindowProc(h, m, wp, lp);
}

class DialogHost : public QueryRecordTest {
protected:
    void SetUp() override {
        QueryRecordTest::SetUp();
        headless::reset();
        headless::use_virtual_time(1000);
        qx::uwin::register_window_classes();
        headless::message_box_log();
        headless::message_box_script({});
        headless::clear_beeps();
        QXSETERRORTEXT(nullptr, 0);
        later_work().clear();
        WNDCLASS wc;
        wc.lpfnWndProc = main_proc;
        wc.cbWndExtra = 8;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
        wc.lpszClassName = "QXV3DATACLASS";
        ASSERT_NE(RegisterClass(&wc), 0);
        main_ = CreateWindow("QXV3DATACLASS", "Quaxel", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1024, 768,
                             nullptr, nullptr, 0, nullptr);
        UpdateWindow(main_);
        QXSETPROPL(main_, QXPROP_SYSNAME, reinterpret_cast<uintptr_t>("Quaxel"));
        QXSETPROPL(main_, QXPROP_INUSENAME, reinterpret_cast<uintptr_t>(lock_user));
        host.replistdata = &DialogHost::list_fields;
        host.library_flags = &library_flags;
        ASSERT_EQ(dos_set_drive(3), 0);
        ASSERT_EQ(dos_chdir("\\"), 0);
        t_ = 2000;
    }
    void TearDown() override {
        later_work().clear();
        headless::reset();
        QueryRecordTest::TearDown();
    }

    // The fields of a file that are not deleted, as the host lists them.
    static uint16_t list_fields(REPORTHOST*, FILEOBJECT* file, const char*, HWND list, uint16_t) {
        for (LISTNODE* n = file->fields.first; n; n = n->next) {
            const auto* f = reinterpret_cast<const FIELDREC*>(n);
            if (!(f->attr & FA_DELETED))
                SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(f->name));
        }
        return 0;
    }

    // Work at moments of virtual time: each step runs gap ms after the one
    // before, inside whatever modal loop is waiting then.
    void step(std::function<void()> f, uint32_t gap = 100) {
        t_ += gap;
        const UINT id = SetTimer(nullptr, 0, UINT(t_ - GetTickCount()), later_proc);
        later_work()[id] = std::move(f);
    }
    // The dialog that is up.
    static HWND active() { return GetActiveWindow(); }
    static void command(HWND dlg, int item, UINT code = BN_CLICKED) {
        SendMessage(dlg, WM_COMMAND, MAKEWPARAM(WORD(item), WORD(code)),
                    reinterpret_cast<LPARAM>(GetDlgItem(dlg, item)));
    }
    // A posted command: the step ends before the command runs (for commands
    // that open another dialog).
    static void post(HWND dlg, int item, UINT code = BN_CLICKED) {
        PostMessage(dlg, WM_COMMAND, MAKEWPARAM(WORD(item), WORD(code)),
                    reinterpret_cast<LPARAM>(GetDlgItem(dlg, item)));
    }
    static void choose_combo(HWND dlg, int item, const std::string& text) {
        const LRESULT at = SendDlgItemMessage(dlg, item, CB_FINDSTRINGEXACT, WPARAM(-1),
                                              reinterpret_cast<LPARAM>(text.c_str()));
        SendDlgItemMessage(dlg, item, CB_SETCURSEL, WPARAM(at), 0);
        command(dlg, item, CBN_SELCHANGE);
    }
    static void choose_line(HWND dlg, int item, int line, UINT notify = LBN_SELCHANGE) {
        SendDlgItemMessage(dlg, item, LB_SETCURSEL, WPARAM(line), 0);
        if (notify) command(dlg, item, notify);
    }
    static int find_line(HWND dlg, int item, const std::string& text) {
        return int(SendDlgItemMessage(dlg, item, LB_FINDSTRINGEXACT, WPARAM(-1),
                                      reinterpret_cast<LPARAM>(text.c_str())));
    }
    static std::vector<std::string> lines(HWND dlg, int item) {
        std::vector<std::string> v;
        const int n = int(SendDlgItemMessage(dlg, item, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char b[256] = {};
            SendDlgItemMessage(dlg, item, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(b));
            v.push_back(b);
        }
        return v;
    }
    static std::vector<std::string> combo_lines(HWND dlg, int item) {
        std::vector<std::string> v;
        const int n = int(SendDlgItemMessage(dlg, item, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char b[256] = {};
            SendDlgItemMessage(dlg, item, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(b));
            v.push_back(b);
        }
        return v;
    }
    static std::string text(HWND dlg, int item) {
        char b[1100] = {};
        GetDlgItemText(dlg, item, b, sizeof b);
        return b;
    }
    static std::string title(HWND w) {
        char b[256] = {};
        GetWindowText(w, b, sizeof b);
        return b;
    }
    static bool enabled(HWND dlg, int item) { return IsWindowEnabled(GetDlgItem(dlg, item)) != 0; }
    static bool visible(HWND dlg, int item) { return IsWindowVisible(GetDlgItem(dlg, item)) != 0; }
    static bool is_checked(HWND dlg, int item) { return IsDlgButtonChecked(dlg, item) != 0; }
    // The messages the boxes showed since the last call (their texts).
    static std::vector<std::string> boxes() {
        std::vector<std::string> v;
        for (const std::string& s : headless::message_box_log()) v.push_back(s.substr(s.find('\n') + 1));
        return v;
    }

    // Input on the clock after the steps scheduled so far.
    void press(unsigned vk) { headless::press_at(t_ += 10, vk); }
    void type(const std::string& s) {
        for (char c : s) headless::char_at(t_ += 10, uint8_t(c));
    }
    // Drags a list's line onto another with the mouse (sent to the list now;
    // what the dialog posts runs after the step).
    static void drag_line(HWND list, int from, int to) {
        auto centre = [&](int line) {
            RECT r{};
            SendMessage(list, LB_GETITEMRECT, WPARAM(line), reinterpret_cast<LPARAM>(&r));
            return MAKELPARAM(WORD((r.left + r.right) / 2), WORD((r.top + r.bottom) / 2));
        };
        SendMessage(list, WM_LBUTTONDOWN, MK_LBUTTON, centre(from));
        const int steps = from > to ? from - to : to - from;
        for (int k = 1; k <= steps; ++k)
            SendMessage(list, WM_MOUSEMOVE, MK_LBUTTON, centre(from > to ? from - k : from + k));
        SendMessage(list, WM_LBUTTONUP, 0, centre(to));
    }

    // A picture of a dialog compared with (QX_UPDATE_GOLDEN=1: written to)
    // tests/data/query/<name>.png.
    ::testing::AssertionResult matches_golden(HWND dlg, const std::string& name) {
        SetWindowPos(dlg, nullptr, 0, 0, 0, 0,
                     SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(dlg, nullptr, TRUE);
        UpdateWindow(dlg);
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) UpdateWindow(c);
        RECT area{};
        GetWindowRect(dlg, &area);
        return qxtest::screen_matches_png(area, (qxtest::data_dir() / "query" / (name + ".png")).string(),
                                          name);
    }

    // Writes a query file of the test's folder.
    void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream(dir() / name, std::ios::binary) << bytes;
    }
    std::string read_file(const std::string& name) {
        std::ifstream in(dir() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    HWND main_ = nullptr;
    uint8_t library_flags = 0;
    uint32_t t_ = 2000;
};

}  // namespace qtest
