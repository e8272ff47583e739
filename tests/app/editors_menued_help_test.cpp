// Help mode in the menu and icon-bar editors: a click on the caption, on the
// window's frame or on any child window (canvas, rows, items) ends help mode
// and asks for that part's help.
#include <functional>
#include <vector>

#include "editor_shell_support.h"
#include "editors/menu/menued.h"
#include "qx/help.h"
#include "qxplat/headless.h"
#include "qxplat/winhelp.h"
#include "shell/helpstate.h"

using namespace qxplat;

namespace {

class MenuEditorHelp : public qxtest::EditorShellTest {
protected:
    void TearDown() override {
        qx::editors::close_menu_editors();
        qxtest::EditorShellTest::TearDown();
    }
    // The windows below w, depth first.
    static std::vector<HWND> descendants(HWND w) {
        std::vector<HWND> out;
        std::function<void(HWND)> walk = [&](HWND parent) {
            for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                out.push_back(c);
                walk(c);
            }
        };
        walk(w);
        return out;
    }
    // Sends the click in help mode: the one context asked for.
    static uintptr_t asked_after(HWND target, UINT message, WPARAM wp) {
        SETHELPMODE(HWNDFRAME, 1);
        headless::help_requests();
        SendMessage(target, message, wp, MAKELPARAM(2, 2));
        const auto asked = headless::help_requests();
        EXPECT_EQ(INHELPMODE(HWNDFRAME), 0);
        return asked.size() == 1 ? asked[0].data : uintptr_t(-1);
    }
};

TEST_F(MenuEditorHelp, ClicksInHelpModeAskForTheEditorsContexts) {
    const struct {
        uint16_t kind;
        uintptr_t caption, child;
    } kinds[] = {{MEK_MENU, 731, 824}, {MEK_ICONBAR, 741, 825}};
    for (const auto& k : kinds) {
        HWND editor = qx::editors::open_menu_editor(HWNDFRAME, k.kind, nullptr);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(asked_after(editor, WM_NCLBUTTONDOWN, HTCAPTION), k.caption);
        EXPECT_EQ(asked_after(editor, WM_NCLBUTTONDOWN, HTBORDER), k.child);
        const std::vector<HWND> children = descendants(editor);
        ASSERT_GE(children.size(), 3u) << k.kind;
        for (HWND child : children) EXPECT_EQ(asked_after(child, WM_LBUTTONDOWN, MK_LBUTTON), k.child) << k.kind;
        // Out of help mode a click asks for nothing.
        headless::help_requests();
        SendMessage(children.front(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 2));
        SendMessage(children.front(), WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
        EXPECT_TRUE(headless::help_requests().empty());
        // A menu selection reaches the frame, which keeps its help context.
        MENUHELPID = 0;
        HMENU file = GetSubMenu(GetMenu(editor), 0);
        ASSERT_NE(file, nullptr);
        const UINT first = GetMenuItemID(file, 0);
        SendMessage(editor, WM_MENUSELECT, MAKEWPARAM(first, MF_STRING), reinterpret_cast<LPARAM>(file));
        EXPECT_NE(MENUHELPID, 0) << k.kind;
        qx::editors::close_menu_editors();
    }
}

}  // namespace
