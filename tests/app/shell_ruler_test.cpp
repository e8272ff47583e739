// The editor's ruler: one ruler however often it is shown, a click moving the
// nearer margin and re-wrapping the block, and its picture.
#include "editors/text/textbuf.h"
#include "qxplat/headless.h"
#include "shell/ruler.h"
#include "shell/textarea.h"
#include "shell/windows.h"
#include "shell_golden.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

// SetUp sizes the frame to 480 by 320 and makes a plain child window stand in as the editor, with
// an empty buffer and margins 0 and 60. TearDown hides the ruler before resetting the buffer.
class Ruler : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        ShowWindow(HWNDFRAME, SW_RESTORE);
        MoveWindow(HWNDFRAME, 0, 0, 480, 320, TRUE);
        HWNDEDITOR = CreateWindow("STATIC", nullptr, WS_CHILD | WS_VISIBLE, 10, 40, 400, 200, HWNDFRAME, nullptr, 0,
                                  nullptr);
        ASSERT_NE(HWNDEDITOR, nullptr);
        qx::editors::reset_text_buffer();
        EDITVIEW* view = qx::editors::edit_view();
        view->current_ruler->left = 0;
        view->current_ruler->right = 60;
    }
    void TearDown() override {
        SHOWRULER(0);
        qx::editors::reset_text_buffer();
        ShellTest::TearDown();
    }
    static int children_of_editor() {
        int n = 0;
        for (HWND w = GetWindow(HWNDEDITOR, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) ++n;
        return n;
    }
    static void click_column(int column) {
        // Aiming at the middle of the column's cell keeps the click off a column boundary: with
        // width w, column 20 is clicked at 20w + w/2.
        const int x = column * TEXTCHARWIDTH + TEXTCHARWIDTH / 2;
        SendMessage(HWNDRULER, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 5));
    }
};

TEST_F(Ruler, ShownTwiceMakesOneRulerAndHidingForgetsIt) {
    SHOWRULER(1);
    HWND first = HWNDRULER;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(RULERROWS, 2);
    EXPECT_EQ(qx::editors::edit_view()->ruler_rows, 2);
    SHOWRULER(1);
    EXPECT_EQ(HWNDRULER, first);
    // The ruler is the editor's only child, so a second show made no second window.
    EXPECT_EQ(children_of_editor(), 1);
    SHOWRULER(0);
    EXPECT_EQ(HWNDRULER, nullptr);
    EXPECT_EQ(RULERROWS, 0);
    EXPECT_EQ(children_of_editor(), 0);
    // Hiding destroys the window, not just hides it.
    EXPECT_FALSE(IsWindow(first));
}

TEST_F(Ruler, AClickMovesTheNearerMargin) {
    SHOWRULER(1);
    TEXTRULER* ruler = qx::editors::edit_view()->current_ruler;
    click_column(20);
    EXPECT_EQ(ruler->left, 20);
    EXPECT_EQ(ruler->right, 60);
    EXPECT_EQ(qx::editors::edit_view()->caret_column, 20);
    // Now 40 is the middle: nothing moves.
    click_column(40);
    EXPECT_EQ(ruler->left, 20);
    EXPECT_EQ(ruler->right, 60);
    ruler->left = 0;
    // Between 0 and 60, 40 lies 20 from the right margin and 40 from the left, so the right margin
    // moves to 40, and the change marks the buffer as changed.
    click_column(40);
    EXPECT_EQ(ruler->left, 0);
    EXPECT_EQ(ruler->right, 40);
    EXPECT_TRUE(qx::editors::text_buffer()->file.flags & NFL_CHANGED);
}

TEST(RulerMargins, TheMiddleDecides) {
    struct Case {
        uint16_t column, left, right;
    } const cases[] = {{20, 20, 60}, {40, 0, 40}, {30, 0, 60}, {0, 0, 60}, {70, 0, 70}};
    for (const Case& c : cases) {
        uint16_t left = 0, right = 60;
        const uint16_t changed = move_nearer_margin(&left, &right, c.column);
        EXPECT_EQ(left, c.left) << c.column;
        EXPECT_EQ(right, c.right) << c.column;
        // The returned flag is nonzero just when either margin differs from 0 and 60.
        EXPECT_EQ(changed, c.left != 0 || c.right != 60) << c.column;
    }
}

TEST_F(Ruler, AClickReWrapsTheBlock) {
    TEXTBUFFER* tb = qx::editors::text_buffer();
    const char text[] = "one two three four five six seven eight nine ten eleven twelve";
    ASSERT_NE(qx::editors::insert_text_line(&tb->lines, nullptr, text, sizeof text - 1, TLF_HARDEND), nullptr);
    EDITVIEW* view = qx::editors::edit_view();
    view->current_line = qx::editors::first_line(&tb->lines);
    SHOWRULER(1);
    click_column(40);
    int lines = 0;
    for (PROGRAMLINE* l = qx::editors::first_line(&tb->lines); l; l = qx::editors::next_line(l)) {
        // After the click the right margin is 40, so no re-wrapped line is wider than that.
        EXPECT_LE(TXDISPLAYLENGTH(l->text), 40);
        ++lines;
    }
    EXPECT_GE(lines, 3);  // two lines of text and the empty last one
}

TEST_F(Ruler, Picture) {
    EDITVIEW* view = qx::editors::edit_view();
    view->current_ruler->left = 4;
    view->current_ruler->right = 30;
    SHOWRULER(1);
    UpdateWindow(HWNDRULER);
    RECT r;
    GetWindowRect(HWNDRULER, &r);
    // The ruler's screen rectangle is compared with the stored picture, which holds margins 4 and
    // 30.
    EXPECT_TRUE(shelltest::matches_golden(source_root(), r, "editor-ruler"));
    // Scrolled by three columns the ticks move and every eighth stays long.
    view->first_column = 3;
    // REDRAWRULER is needed because changing first_column alone does not repaint the ruler.
    REDRAWRULER();
    UpdateWindow(HWNDRULER);
    EXPECT_TRUE(shelltest::matches_golden(source_root(), r, "editor-ruler-scrolled"));
}

}  // namespace
