// The text area store and its mirror on standard output.
#include <cstdio>
#include <cstring>

#include "shell_support.h"

using namespace qx::shell;
using qxtest::ShellTest;

namespace {

class ShellTextArea : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // start_up must succeed before CURWINDOW and its text area exist, and ASSERT_TRUE ends the
        // fixture at once if it fails.
        ASSERT_TRUE(start_up(0, "", qxplat::SW_SHOWNORMAL));
        // The mirror is a temporary file, so whatever the text area completes can be read back
        // byte for byte.
        mirror_ = std::tmpfile();
        set_text_mirror(mirror_);
    }
    void TearDown() override {
        // The mirror is detached before the file is closed, so no later output can reach a closed
        // stream.
        set_text_mirror(nullptr);
        std::fclose(mirror_);
        ShellTest::TearDown();
    }
    void put(const std::string& s) {
        // Puts one byte at a time, and the cast to uint8_t keeps bytes above 0x7F from turning
        // negative.
        for (char c : s) TEXTPUTCHAR(uint8_t(c));
    }
    std::string mirrored() {
        // Flushes and rewinds each time, so every call returns all that has been mirrored so far,
        // not just the newest output.
        std::fflush(mirror_);
        std::rewind(mirror_);
        std::string out;
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, mirror_)) > 0) out.append(buf, n);
        return out;
    }
    std::string current_line() {
        uint16_t n = 0;
        // text_line_chars gives the length through n, and the string is built from that count
        // rather than from a terminator.
        const char* s = text_line_chars(reinterpret_cast<TEXTLINE*>(CURWINDOW->current_line), &n);
        return std::string(s, n);
    }

private:
    std::FILE* mirror_ = nullptr;
};

TEST_F(ShellTextArea, CompletedLinesGoToTheMirror) {
    put("hello\nsecond");
    // Only a line ended by a line feed is mirrored, so "second" stays open in the current line.
    EXPECT_EQ(mirrored(), "hello\n");
    EXPECT_EQ(current_line(), "second");
    // flush_text_mirror writes the open line with a line feed, and the unchanged contents after
    // the second flush show it adds nothing twice.
    flush_text_mirror();
    EXPECT_EQ(mirrored(), "hello\nsecond\n");
    flush_text_mirror();  // nothing new
    EXPECT_EQ(mirrored(), "hello\nsecond\n");
}

TEST_F(ShellTextArea, OemTextIsMirroredInUtf8) {
    put("caf\x82 \x9c\n");  // e acute and the pound sign in code page 437
    EXPECT_EQ(mirrored(), "caf\xc3\xa9 \xc2\xa3\n");
}

TEST_F(ShellTextArea, CarriageReturnOverwritesFromColumnZero) {
    put("abcdef\rXY\n");
    // After "abcdef" the carriage return sets the caret to column 0, so "XY" replaces "ab" while
    // "cdef" stays in place.
    EXPECT_EQ(mirrored(), "XYcdef\n");
}

TEST_F(ShellTextArea, CharactersPastColumn271AreDropped) {
    put(std::string(300, 'x'));
    // After 300 characters the caret stops at TEXTLINE_COLUMNS, and the line keeps 272 characters
    // while the other 28 are dropped.
    EXPECT_EQ(CURWINDOW->text.caret_column, TEXTLINE_COLUMNS);
    EXPECT_EQ(current_line().size(), 272u);
    SETTEXTCARET(CURWINDOW, 0, 280);  // ignored
    EXPECT_EQ(CURWINDOW->text.caret_column, TEXTLINE_COLUMNS);
    // Moving the caret back to column 10 and putting byte 0 cuts the line to 10 characters.
    SETTEXTCARET(CURWINDOW, 0, 10);
    TEXTPUTCHAR(0);
    EXPECT_EQ(current_line().size(), 10u);
}

TEST_F(ShellTextArea, AGapIsFilledWithBlanks) {
    // With the caret at column 3 on an empty line, columns 0 to 2 are mirrored as blanks.
    SETTEXTCARET(CURWINDOW, 0, 3);
    put("x\n");
    EXPECT_EQ(mirrored(), "   x\n");
}

TEST_F(ShellTextArea, ALineFeedAtTheLastRowEmptiesTheLineThatComesRound) {
    WINDOWCONTEXT* c = CURWINDOW;
    uint16_t last = c->text.caret.row_limit;
    // Puts row_limit + 1 lines, so the last line feed falls on the last row and the caret stays
    // there instead of moving past it.
    for (int i = 0; i <= last; ++i) put("line" + std::to_string(i) + "\n");
    EXPECT_EQ(c->text.caret_row, int32_t(last));
    put("more");
    EXPECT_EQ(c->text.caret_row, int32_t(last));
    EXPECT_EQ(current_line(), "more");
    put("\n");
    // The line that comes round to the last row starts empty, and the caret stays on that row.
    EXPECT_EQ(current_line(), "");
    EXPECT_EQ(c->text.caret_row, int32_t(last));
}

TEST_F(ShellTextArea, ClearingHomesTheCaretAndKeepsTheOpenLine) {
    put("open");
    CLEARCURRENTTEXTAREA();
    // Clearing first mirrors the open line, then empties the area.
    EXPECT_EQ(mirrored(), "open\n");
    EXPECT_EQ(CURWINDOW->text.caret_row, 0);
    EXPECT_EQ(CURWINDOW->text.caret_column, 0);
    EXPECT_EQ(CURWINDOW->current_line, CURWINDOW->text_lines.first);
    EXPECT_EQ(current_line(), "");
}

TEST_F(ShellTextArea, AttributeCodesChangeTheNextCharacters) {
    EXPECT_EQ(CURWINDOW->text.attribute, 1);
    // Each code changes the attribute in turn, and the value they leave is the one the next
    // character stores in attrs.
    SETOUTPUTATTRIBUTE(42);
    SETOUTPUTATTRIBUTE(54);
    EXPECT_EQ(CURWINDOW->text.attribute, 0x89);
    put("a");
    auto* line = reinterpret_cast<TEXTLINE*>(CURWINDOW->current_line);
    EXPECT_EQ(line->attrs[0], 0x89);
    SETOUTPUTATTRIBUTE(55);
    SETOUTPUTATTRIBUTE(50);
    EXPECT_EQ(CURWINDOW->text.attribute, 0x29);
    put("\n");
    // A line feed puts the attribute back to 1, the value it had at start.
    EXPECT_EQ(CURWINDOW->text.attribute, 1);
}

TEST_F(ShellTextArea, TheReverseDirectionStepsBack) {
    put("one\ntwo");
    CURWINDOW->text.reverse = 1;
    // With reverse set, a line feed moves the caret up a row, from "two" on row 1 back to "one" on
    // row 0.
    put("\n");
    EXPECT_EQ(CURWINDOW->text.caret_row, 0);
    EXPECT_EQ(current_line(), "one");
    // At row 0 a further line feed keeps the caret on row 0, and the line there comes up empty.
    put("\n");
    EXPECT_EQ(CURWINDOW->text.caret_row, 0);
    EXPECT_EQ(current_line(), "");
}

}  // namespace
