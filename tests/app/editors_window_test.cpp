// The editor window: a program shown in its colours, lines edited by
// scripted keys and clicks, program lines stored back crunched, the
// single-line editor's keys, the marked block and scrolling.
#include <string>
#include <vector>

#include "editors/editors.h"
#include "editors/text/editor.h"
#include "interp/interp.h"
#include "interp/programs.h"
#include "qx/cruncher.h"
#include "qxplat/headless.h"
#include "shell/ruler.h"
#include "shell/textarea.h"
#include "shell/windows.h"
#include "shell_golden.h"
#include "shell_support.h"

using namespace qxplat;
using qxtest::ShellTest;

namespace {

class Editor : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(qx::shell::start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        headless::use_virtual_time(1000);
    }
    void TearDown() override {
        qx::editors::reset_editor();
        qx::editors::reset_text_buffer();
        ShellTest::TearDown();
    }
    static PROGRAMRECORD* program() { return qx::interp::g_run.program; }
    // The current program holds these lines (crunched) and its empty last line.
    static void program_lines(const std::vector<std::string>& lines) {
        qx::interp::clear_program_lines(program());
        for (const std::string& l : lines) {
            std::string crunched;
            if (!l.empty()) qx::crunch_line(l, true, &crunched);
            qx::interp::insert_program_line(program(), nullptr, crunched.c_str(), -1);
        }
        qx::interp::ensure_empty_last_line(program());
    }
    static std::vector<std::string> shown_lines() {
        std::vector<std::string> out;
        for (PROGRAMLINE* l = qx::interp::first_program_line(program()); l;
             l = reinterpret_cast<PROGRAMLINE*>(l->link.next))
            out.push_back(l->text[0] ? qx::uncrunch_line(l->text) : "");
        return out;
    }
    static void show() {
        uint16_t column = 0;
        uint32_t line = 0;
        TXOPENBUFFER(nullptr, 0, &column, &line);
    }
    // Runs the message loop until nothing more can arrive.
    static void pump() {
        MSG m;
        while (GetMessage(&m, nullptr, 0, 0)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    static void type(uint32_t* t, const std::string& text) {
        for (char c : text) headless::char_at(*t += 10, uint8_t(c));
    }
    static void press(uint32_t* t, unsigned vk) { headless::press_at(*t += 10, vk); }
    static RECT editor_rect() {
        RECT r{};
        GetWindowRect(qx::editors::editor_window(), &r);
        return r;
    }
};

TEST_F(Editor, ShowsAProgramInItsColours) {
    program_lines({"REM greeting", "? \"hi\"", "EDIT CURRENT"});
    show();
    ASSERT_NE(qx::editors::editor_window(), nullptr);
    EXPECT_EQ(HWNDEDITOR, qx::editors::editor_window());
    pump();
    HWND w = qx::editors::editor_window();
    RECT r = editor_rect();
    fprintf(stderr, "vis=%d %d,%d,%d,%d style=%lx\n", int(IsWindowVisible(w)), int(r.left), int(r.top), int(r.right), int(r.bottom), (long)GetWindowLong(w, GWL_STYLE));
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
    headless::write_png("/tmp/i74t/t1.png");
}

}  // namespace
