// Find, Next and Replace in both editors, driven through their dialogs by
// scripted keys on virtual time.
#include <string>
#include <vector>

#include "editors/editors.h"
#include "editors/text/editor.h"
#include "editors/text/find.h"
#include "interp/interp.h"
#include "qx/cruncher.h"
#include "qxplat/dialogs.h"
#include "qxplat/headless.h"
#include "editor_shell_support.h"

using namespace qxplat;

namespace {

// A fixture for searching and replacing in either editor. The search text and options live in
// shared state, so SetUp and TearDown both reset them, and one test's search never leaks into the
// next.
class Find : public qxtest::EditorShellTest {
protected:
    void SetUp() override {
        EditorShellTest::SetUp();
        qx::editors::reset_search();
    }
    void TearDown() override {
        qx::editors::reset_search();
        EditorShellTest::TearDown();
    }
    // The first ruler gets margins 0 and right (70 unless given), which the wrap test narrows to
    // 10.
    static void text(const std::vector<std::pair<std::string, bool>>& lines, uint16_t right = 70) {
        TEXTBUFFER* tb = qx::editors::text_buffer();
        auto* ruler = reinterpret_cast<TEXTRULER*>(tb->rulers.first);
        ruler->left = 0;
        ruler->right = right;
        PROGRAMLINE* last = nullptr;
        for (const auto& [t, hard] : lines) {
            last = qx::editors::insert_text_line(&tb->lines, last, t.c_str(), uint16_t(t.size()),
                                                 hard ? TLF_HARDEND : 0);
            last->editor_word = TXDISPLAYLENGTH(last->text);
        }
    }
    // Returns the text buffer's lines in order. Program lines are read through program_texts
    // instead.
    static std::vector<std::string> text_lines() {
        std::vector<std::string> out;
        TEXTBUFFER* tb = qx::editors::text_buffer();
        for (PROGRAMLINE* l = qx::editors::first_line(&tb->lines); l; l = qx::editors::next_line(l))
            out.push_back(l->text);
        return out;
    }
    static void show(uint16_t text_mode) {
        uint16_t column = 0;
        uint32_t line = 0;
        TXOPENBUFFER(nullptr, text_mode, &column, &line);
        SetFocus(qx::editors::editor_window());
    }
    void type(const std::string& s) {
        for (char c : s) headless::char_at(t_ += 10, uint8_t(c));
    }
    void press(unsigned vk) { headless::press_at(t_ += 10, vk); }
    // Alt plus the key code of c. Tests pass upper-case letters, because that is how a letter's
    // virtual key is given.
    void alt(char c) {
        headless::key_at(t_ += 10, VK_MENU, true);
        press(unsigned(c));
        headless::key_at(t_ += 10, VK_MENU, false);
    }
    // The block as "line:column-line:column", or "" when nothing is marked.
    static std::string block() {
        const TEXTBLOCK* b = qx::editors::text_block();
        // With no buffer set, nothing is marked, whatever the stored numbers are.
        if (!b->buffer) return "";
        return std::to_string(b->start_number) + ":" + std::to_string(b->start_column) + "-" +
               std::to_string(b->end_number) + ":" + std::to_string(b->end_column);
    }
    static std::vector<std::string> boxes() { return headless::message_box_log(); }
    uint32_t t_ = 2000;
};

TEST_F(Find, AKeywordIsFoundInItsShownFormUnlessCaseMustMatch) {
    program_lines({"a = 1", "print a"});
    show(0);
    type("print");
    press(VK_RETURN);
    // The typed "print" matches the shown " PRINT a" at columns 1 to 6, because case does not
    // matter by default.
    qx::editors::editor_menu_command(5235);
    EXPECT_EQ(block(), "1:1-1:6");  // " PRINT a"
    EXPECT_TRUE(boxes().empty());
    // Match Upper/Lowercase on: the lower-case text is not there.
    TXCLEARSELECTION();
    show(0);
    type("print");
    // Alt+M turns on case matching, so "print" no longer matches "PRINT". A single message box
    // names the missing text.
    alt('M');
    press(VK_RETURN);
    qx::editors::editor_menu_command(5235);
    EXPECT_EQ(block(), "");
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Search string not found"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("print"), std::string::npos) << shown[0];
}

TEST_F(Find, NextGoesOnAfterTheMatchAndAMarkedWordFillsTheBox) {
    text({{"one two one", true}, {"two one", true}});
    show(1);
    // Columns 4 to 7 of "one two one" are "two". The marked word fills the box, and Enter accepts
    // it.
    TXSETMARK(qx::editors::edit_view()->buffer, qx::editors::line_at(0), 4, -2);
    TXSETBLOCKEND(qx::editors::line_at(0), 7, 0);
    // The marked "two" stands in the box; the search starts at the caret.
    press(VK_RETURN);
    qx::editors::editor_menu_command(5422);
    // The first search finds the marked "two" itself, then Next finds the one at 1:0. A third
    // search finds nothing: the block is cleared and one box is shown.
    EXPECT_EQ(block(), "0:4-0:7");
    EXPECT_EQ(qx::editors::search_options().find, "two");
    qx::editors::editor_menu_command(5424);
    EXPECT_EQ(block(), "1:0-1:3");
    qx::editors::editor_menu_command(5424);
    EXPECT_EQ(block(), "");
    EXPECT_EQ(boxes().size(), 1u);
}

TEST_F(Find, TwoWordsAreFoundAcrossASoftLineEndButNotAHardOne) {
    struct Case {
        bool hard;
        const char* found;
    } cases[] = {{false, "0:4-1:5"}, {true, ""}};
    for (const Case& c : cases) {
        qx::editors::reset_text_buffer();
        text({{"one two", c.hard}, {"three", true}});
        show(1);
        // Search options of 0 ignore case. make_search_text has to run before TXSEARCH for the new
        // text to be searched.
        qx::editors::set_search("TWO THREE", "", 0);
        qx::editors::make_search_text();
        qx::editors::edit_view()->caret_column = 0;
        EXPECT_EQ(TXSEARCH(0, 0, "TWO THREE") != 0, c.found[0] != 0);
        EXPECT_EQ(block(), c.found) << c.hard;
        TXCLEARSELECTION();
    }
}

TEST_F(Find, ReplaceAsksNoThenYesAndTellsAllWereReplaced) {
    text({{"cat cat", true}, {"cat", true}});
    show(1);
    type("cat");
    press(VK_TAB);
    type("dog");
    press(VK_RETURN);
    // The answers are queued before the command. Of the three "cat"s only the second becomes
    // "dog", and the closing box still reports that all occurrences were replaced.
    press('N');  // the first: No
    press('Y');  // the second: Yes
    press('N');  // the third: No
    headless::message_box_script({IDOK});
    qx::editors::editor_menu_command(5423);
    EXPECT_EQ(text_lines()[0], "cat dog");
    EXPECT_EQ(text_lines()[1], "cat");
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("All occurrences replaced"), std::string::npos) << shown[0];
}

TEST_F(Find, UncheckingConfirmWithYesReplacesTheRestWithoutAsking) {
    program_lines({"x = 1", "x = x + 1", "? x"});
    show(0);
    type("x");
    press(VK_TAB);
    type("total");
    press(VK_RETURN);
    // The first confirmation: Confirm unchecked, then Yes.
    alt('C');
    press('Y');
    headless::message_box_script({IDOK});
    qx::editors::editor_menu_command(5236);
    EXPECT_EQ(program_texts()[0], " total = 1");
    EXPECT_EQ(program_texts()[1], " total = total + 1");
    EXPECT_EQ(program_texts()[2], " ? total");
    EXPECT_EQ(boxes().size(), 1u);
    // No queued event is left over, so no further confirmation was read.
    EXPECT_EQ(headless::pending_input(), 0u);
}

TEST_F(Find, ReplacingATextThatIsNotThereReports148) {
    text({{"nothing here", true}});
    show(1);
    type("absent");
    press(VK_TAB);
    type("x");
    press(VK_RETURN);
    qx::editors::editor_menu_command(5423);
    const auto shown = boxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("Search string not found"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("absent"), std::string::npos) << shown[0];
    EXPECT_EQ(text_lines()[0], "nothing here");
}

TEST_F(Find, AReplacementIsWrappedIntoTheMarginsAfterTheLoop) {
    text({{"aa bb cc", true}}, 10);
    show(1);
    // SEARCH_NOCONFIRM is set before the dialog, so the replacement needs no answer keys.
    qx::editors::set_search("bb", "bbbbbbbbbb", SEARCH_NOCONFIRM);
    type("bb");
    press(VK_TAB);
    type("bbbbbbbbbb");
    press(VK_RETURN);
    headless::message_box_script({IDOK});
    qx::editors::editor_menu_command(5423);
    const auto lines = text_lines();
    ASSERT_GE(lines.size(), 3u);
    // "aa bbbbbbbbbb cc" is 16 wide, so with a right margin of 10 it rewraps into "aa",
    // "bbbbbbbbbb" and "cc".
    for (const std::string& l : lines) EXPECT_LE(TXDISPLAYLENGTH(l.c_str()), 10u) << l;
    EXPECT_EQ(lines[0], "aa");
    EXPECT_EQ(lines[1], "bbbbbbbbbb");
}

}  // namespace
