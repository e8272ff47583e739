// The editor window: a program shown in its colours, lines edited by
// scripted keys and clicks, program lines stored back crunched, the
// single-line editor's keys, the marked block and scrolling.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "editors/namedfile.h"
#include "editors/text/editor.h"
#include "interp/interp.h"
#include "interp/programs.h"
#include "qx/cruncher.h"
#include "qx/help.h"
#include "qxplat/headless.h"
#include "qxplat/winhelp.h"
#include "shell/editormenu.h"
#include "shell/menubars.h"
#include "shell/msgloop.h"
#include "shell/ruler.h"
#include "shell/textarea.h"
#include "shell/windows.h"
#include "shell_golden.h"
#include "editor_shell_support.h"
#include "shell_support.h"

using namespace qxplat;
using qxtest::ShellTest;

namespace {

// Fixture for the editor window; it uses the shell fixture's program and view helpers.
class Editor : public qxtest::EditorShellTest {
protected:
    // Follows the line's list link directly, as the program's own line list does.
    static PROGRAMLINE* next_line_of(PROGRAMLINE* l) { return reinterpret_cast<PROGRAMLINE*>(l->link.next); }
    // Shows the current program: a null buffer with mode 0 opens the program, while 1 opens the
    // text buffer, as the tests below show; the column and line it reports are ignored.
    static void show() {
        uint16_t column = 0;
        uint32_t line = 0;
        TXOPENBUFFER(nullptr, 0, &column, &line);
    }
    // Runs the message loop until nothing more can arrive.
    static void pump() {
        MSG m;
        // The scripted input is handled until GetMessage returns zero, then what is still queued
        // is drained without waiting.
        while (GetMessage(&m, nullptr, 0, 0)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    // Each character is posted 10 ticks after the one before, and the caller's time moves on with
    // it so that later keys come after.
    static void type(uint32_t* t, const std::string& text) {
        for (char c : text) headless::char_at(*t += 10, uint8_t(c));
    }
    static void press(uint32_t* t, unsigned vk) { headless::press_at(*t += 10, vk); }
    // The editor's screen rectangle, cropped by tests before comparing with a golden image.
    static RECT editor_rect() {
        RECT r{};
        GetWindowRect(qx::editors::editor_window(), &r);
        return r;
    }
};

// Edits the current line with the single-line editor on scripted keys.
struct LineRun {
    // What TXEDITLINE handed back, the text left in the edit buffer, and the caret's final column.
    uint16_t result;
    std::string text;
    uint16_t column;
};

TEST_F(Editor, ShowsAProgramInItsColours) {
    program_lines({"REM greeting", "? \"hi\"", "EDIT CURRENT"});
    show();
    ASSERT_NE(qx::editors::editor_window(), nullptr);
    EXPECT_EQ(HWNDEDITOR, qx::editors::editor_window());
    pump();
    qx::shell::paint_all_windows();
    RECT r = editor_rect();
    // Only the top 120 pixels are compared, which is enough to hold the lines shown.
    r.bottom = r.top + 120;
    EXPECT_TRUE(shelltest::matches_golden(source_root(), r, "editor-program"));
}

TEST_F(Editor, ShowsStyledTextUnderTheRuler) {
    TEXTBUFFER* tb = qx::editors::text_buffer();
    PROGRAMLINE* last = nullptr;
    // The first line holds bold and underlined runs; the italic run opens on the second line and
    // runs to the third, which carries TLF_ITALIC.
    const char* lines[] = {
        "Plain, \x02"
        "bold\x02 and \x01underlined\x01 words,",
        "\x03italic from here", "on.\x03"};
    const uint8_t flags[] = {0, 0, TLF_ITALIC | TLF_HARDEND};
    for (int i = 0; i < 3; ++i)
        last = qx::editors::insert_text_line(&tb->lines, last, lines[i], uint16_t(std::strlen(lines[i])),
                                             flags[i]);
    uint16_t column = 0;
    uint32_t line = 0;
    TXOPENBUFFER(nullptr, 1, &column, &line);
    SHOWRULER(1);
    pump();
    qx::shell::paint_all_windows();
    RECT r = editor_rect();
    r.bottom = r.top + 140;
    EXPECT_TRUE(shelltest::matches_golden(source_root(), r, "editor-text"));
}

TEST_F(Editor, AThreeLineBlockIsInverted) {
    program_lines({"a = 1", "b = 2", "c = 3", "d = 4"});
    show();
    EDITVIEW* view = qx::editors::edit_view();
    PROGRAMLINE* first = qx::interp::first_program_line(program());
    // The block runs from column 3 of the first line to column 4 of the third, so the second line
    // lies wholly inside it.
    TXSETMARK(view->buffer, first, 3, -2);
    TXSETBLOCKEND(next_line_of(next_line_of(first)), 4, 0);
    pump();
    qx::shell::paint_all_windows();
    RECT r = editor_rect();
    r.bottom = r.top + 120;
    EXPECT_TRUE(shelltest::matches_golden(source_root(), r, "editor-block"));
    // Inverted again, a cell of the block's middle line comes back.
    POINT p{2 + 10 * TEXTCHARWIDTH + 2, TEXTLINEHEIGHT + 8};
    ClientToScreen(qx::editors::editor_window(), &p);
    auto pixel = [&] { return headless::screen_pixels()[p.y * headless::screen_width() + p.x] & 0xFFFFFFu; };
    const uint32_t marked = pixel();
    // Clearing the block returns 1, repaints that cell in its normal colours and leaves the block
    // with no buffer.
    EXPECT_EQ(TXCLEARSELECTION(), 1);
    EXPECT_NE(pixel(), marked);
    EXPECT_EQ(qx::editors::text_block()->buffer, nullptr);
}

// Up stores the typed line crunched; shown again it reads " PRINT a" with a leading blank, so the
// caret ends at 7 typed characters + 1 = 8.
TEST_F(Editor, TypedLineIsStoredCrunchedWithTheCaretAfterIt) {
    program_lines({});
    show();
    SetFocus(qx::editors::editor_window());
    uint32_t t = 2000;
    type(&t, "print a");
    press(&t, VK_UP);
    pump();
    EXPECT_EQ(program_texts(), (std::vector<std::string>{" PRINT a", ""}));
    const EDITVIEW* view = qx::editors::edit_view();
    EXPECT_EQ(view->caret_column, 8);
    EXPECT_EQ(view->top_number + view->caret_row, 0u);
    EXPECT_TRUE(program()->file.flags & NFL_CHANGED);
}

// The line is stored as typed whatever place the caret leaves it at: Enter
// at its end opens the next line at its indentation, and a caret left inside
// a keyword stays on its character without parting the word.
class EditorKeys : public Editor {
protected:
    // Each text typed, then its key (0: none); Up ends the edit.
    void keys(const std::vector<std::pair<std::string, unsigned>>& keys) {
        // Each test starts from an empty program shown and focused; the final Up stores the line
        // being edited.
        program_lines({});
        show();
        SetFocus(qx::editors::editor_window());
        uint32_t t = 2000;
        for (const auto& [text, key] : keys) {
            type(&t, text);
            if (key) press(&t, key);
        }
        press(&t, VK_UP);
        pump();
    }
};

// The stored FOR line has one leading blank, so the next line opens at column 1 and the caret ends
// at 1 + 4 = 5 after "? j%".
TEST_F(EditorKeys, EnterAtTheEndOpensALineAtTheIndentation) {
    keys({{"FOR j% = 1 TO 2", VK_RETURN}, {"? j%", 0}});
    EXPECT_EQ(program_texts(), (std::vector<std::string>{" FOR j% = 1 TO 2", " ? j%", ""}));
    EXPECT_EQ(qx::editors::edit_view()->caret_column, 5);
}

// Two blanks typed are kept as they are; the caret ends at 2 + 3 = 5.
TEST_F(EditorKeys, AnIndentedLineGivesTheNextItsIndentation) {
    keys({{"  ? 1", VK_RETURN}, {"? 2", 0}});
    EXPECT_EQ(program_texts(), (std::vector<std::string>{"  ? 1", "  ? 2", ""}));
    EXPECT_EQ(qx::editors::edit_view()->caret_column, 5);
}

// Home then two Rights put the caret between "r" and "i"; the leading blank of the stored line
// moves it to 3.
TEST_F(EditorKeys, ACaretLeftInsideAKeywordKeepsItWhole) {
    keys({{"print a", VK_HOME}, {"", VK_RIGHT}, {"", VK_RIGHT}, {"", VK_DOWN}});
    EXPECT_EQ(program_texts(), (std::vector<std::string>{" PRINT a", ""}));
    // Between the "R" and the "I", behind the line's leading blank.
    EXPECT_EQ(qx::editors::edit_view()->caret_column, 3);
}

TEST_F(Editor, TypingPastTheRightMarginCarriesTheWordOn) {
    TEXTBUFFER* tb = qx::editors::text_buffer();
    TEXTRULER* ruler = reinterpret_cast<TEXTRULER*>(tb->rulers.first);
    ruler->left = 0;
    ruler->right = 10;
    uint16_t column = 0;
    uint32_t line = 0;
    TXOPENBUFFER(nullptr, 1, &column, &line);
    SetFocus(qx::editors::editor_window());
    uint32_t t = 2000;
    type(&t, "aaaa bbbb cccc");
    pump();
    std::vector<std::string> lines;
    for (PROGRAMLINE* l = qx::editors::first_line(&tb->lines); l; l = qx::editors::next_line(l))
        lines.push_back(l->text);
    EXPECT_EQ(lines, (std::vector<std::string>{"aaaa bbbb", "cccc", ""}));
    const EDITVIEW* view = qx::editors::edit_view();
    EXPECT_EQ(view->top_number + view->caret_row, 1u);
    EXPECT_EQ(view->caret_column, 4);
    EXPECT_TRUE(tb->file.flags & NFL_CHANGED);
}

TEST_F(Editor, BlockEndsStayOnTheirCharactersWhenALineIsStored) {
    program_lines({"a", "b"});
    show();
    EDITVIEW* view = qx::editors::edit_view();
    PROGRAMLINE* first = view->current_line;
    LINEEDITBUF* e = qx::editors::line_edit();
    // The line is edited into "print a + long_name_for_growth" with the block
    // ending after its "a".
    const std::string typed = "print a + long_name_for_growth";
    // The edit buffer is filled directly, with plain attributes, and marked as being edited so
    // that TXSTORELINE has a line to store.
    std::copy(typed.begin(), typed.end(), e->text);
    e->length = uint16_t(typed.size());
    e->text[e->length] = 0;
    std::fill(e->attrs, e->attrs + e->length, EA_PLAIN);
    qx::editors::line_in_edit() = true;
    TXSETMARK(view->buffer, first, 0, -2);
    TXSETBLOCKEND(first, 7, 0);
    view->caret_column = 7;
    // 435 is the code TXEDITLINE hands back for Up.
    TXSTORELINE(435);
    const TEXTBLOCK* b = qx::editors::text_block();
    ASSERT_NE(b->buffer, nullptr);
    EXPECT_NE(view->current_line, first);  // the line outgrew its node
    EXPECT_EQ(b->end_line, view->current_line);
    // The block end after "a" moves from column 7 to column 8 in the same way, and so does the
    // caret.
    EXPECT_EQ(b->start_column, 1);  // still on the "p", now behind the line's leading blank
    EXPECT_EQ(b->end_column, 8);
    EXPECT_EQ(std::string(e->text, e->length).substr(0, 8), " PRINT a");
    EXPECT_EQ(view->caret_column, 8);
}

// A split at column 0 returns 0 and leaves two texts: the line and the empty last one.
TEST_F(Editor, ProgramSplitAndJoin) {
    program_lines({"a=1:b=2"});
    show();
    EDITVIEW* view = qx::editors::edit_view();
    view->caret_column = 0;
    EXPECT_EQ(TXSPLITLINE(0), 0);
    EXPECT_EQ(program_texts().size(), 2u);
    const std::string shown = program_texts()[0];
    view->caret_column = uint16_t(shown.find(':'));
    // Split at the ':', the rest becomes a line of its own, shown as it would be if crunched
    // alone.
    EXPECT_EQ(TXSPLITLINE(0), 1);
    const auto lines = program_texts();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], shown.substr(0, shown.find(':')));
    EXPECT_EQ(lines[1], qx::uncrunch_line([&] {
                  std::string c;
                  qx::crunch_line(shown.substr(shown.find(':')), true, &c);
                  return c;
              }()));
    // Joined again.
    EXPECT_EQ(TXJOINLINES(), 1);
    EXPECT_EQ(program_texts().size(), 2u);
}

// The two lines are 124 and 134 bytes, 258 in all before being shown, so the join is refused and
// returns 0.
TEST_F(Editor, JoinOf255CharactersDoesNothing) {
    program_lines({"a=\"" + std::string(120, 'x') + "\"", "b=\"" + std::string(130, 'y') + "\""});
    show();
    const auto before = program_texts();
    ASSERT_GE(before[0].size() + before[1].size(), 255u);
    EXPECT_EQ(TXJOINLINES(), 0);
    EXPECT_EQ(program_texts(), before);
}

TEST_F(Editor, ALineThatCrunchesPast255BytesIsRefusedAndKept) {
    program_lines({"x=1"});
    show();
    std::string typed = " c=";
    while (typed.size() + 2 <= 255) typed += "a+";
    typed += "a";
    LINEEDITBUF* e = qx::editors::line_edit();
    std::copy(typed.begin(), typed.end(), e->text);
    e->length = uint16_t(typed.size());
    qx::editors::line_in_edit() = true;
    qx::editors::edit_view()->caret_column = 3;
    // Storing traps with code 33, the edit buffer keeps the typed text and the program keeps its
    // old line.
    const uint16_t code = qx::interp::catch_errors(TRAP_CALLBACK, [] { TXSTORELINE(435); });
    EXPECT_EQ(code, 33);
    EXPECT_EQ(std::string(e->text, e->length), typed);
    EXPECT_EQ(program_texts(), (std::vector<std::string>{" x = 1", ""}));
    for (PROGRAMLINE* l = qx::interp::first_program_line(program()); l;
         l = reinterpret_cast<PROGRAMLINE*>(l->link.next))
        EXPECT_LE(std::strlen(l->text), 255u);
    // A split that would leave such a part is refused alike.
}

// Loads the text and caret into the line editor, queues the scripted keys and then runs TXEDITLINE
// under a trap, which must not fire; mode 6 is used with program lines and 5 with text lines in
// these tests.
class LineEditor : public Editor {
protected:
    LineRun edit(const std::string& text, uint16_t column, uint16_t left, uint16_t width, uint16_t mode,
                 const std::function<void(uint32_t*)>& keys) {
        LINEEDITBUF* e = qx::editors::line_edit();
        std::copy(text.begin(), text.end(), e->text);
        e->length = uint16_t(text.size());
        e->text[e->length] = 0;
        std::fill(e->attrs, e->attrs + e->length, EA_PLAIN);
        TEXTCARET* k = qx::editors::editor_caret();
        k->column = column;
        k->row = 0;
        // Keys are queued after the headless clock's present time, so they arrive in the order
        // they were written.
        uint32_t t = headless::time_now() + 10;
        keys(&t);
        uint16_t result = 0;
        const uint16_t code =
            qx::interp::catch_errors(TRAP_CALLBACK, [&] { result = TXEDITLINE(k, e, left, width, mode); });
        EXPECT_EQ(code, 0);
        return LineRun{result, std::string(e->text, e->length), k->column};
    }
    // Beeps are cleared after the editor is shown, so a test sees only the beeps of its own keys.
    void SetUp() override {
        Editor::SetUp();
        program_lines({});
        show();
        SetFocus(qx::editors::editor_window());
        headless::clear_beeps();
    }
};

// A line already 255 characters long refuses the "y" with a beep; Esc then ends the edit with 27
// and no EDL_CHANGED, since nothing changed.
TEST_F(LineEditor, AFullProgramLineBeeps) {
    const std::string full(255, 'x');
    const LineRun r = edit(full, 255, 0, 255, 6, [](uint32_t* t) {
        type(t, "y");
        type(t, "\x1b");
    });
    EXPECT_EQ(r.result, 27);
    EXPECT_EQ(r.text, full);
    EXPECT_FALSE(headless::beeps().empty());
}

// In text mode the eleventh character is taken even though the width is 10, and the editor asks
// the caller to wrap.
TEST_F(LineEditor, AFullTextLineTakesTheCharacterAndAsksForAWrap) {
    const LineRun r = edit("abcdefghij", 10, 0, 10, 5, [](uint32_t* t) { type(t, "k"); });
    EXPECT_EQ(r.result, EDL_WRAP);
    EXPECT_EQ(r.text, "abcdefghijk");
}

// The caret at column 40 lies 30 columns past the text's end, so 30 blanks go in before the "x"
// and the caret ends at 41.
TEST_F(LineEditor, TypingPastTheEndPadsWithBlanks) {
    const LineRun r = edit("0123456789", 40, 0, 255, 6, [](uint32_t* t) {
        type(t, "x");
        type(t, "\x1b");
    });
    EXPECT_EQ(r.result, 27 | EDL_CHANGED);
    EXPECT_EQ(r.text, "0123456789" + std::string(30, ' ') + "x");
    EXPECT_EQ(r.column, 41);
}

// A key that would leave the line is not acted on: the text stays as it was and the key comes back
// as a code for the caller.
TEST_F(LineEditor, KeysAtTheEndsAreHandedBack) {
    const struct {
        const char* what;
        std::string text;
        uint16_t column, left;
        unsigned vk;
        uint16_t result;
    } cases[] = {
        {"Backspace at the margin", "    text", 4, 4, VK_BACK, 8},
        {"Delete at the end", "    text", 8, 4, VK_DELETE, 1},
        {"Left at the margin", "    text", 4, 4, VK_LEFT, 433},
        {"Right at the end", "    text", 8, 4, VK_RIGHT, 436},
        {"Up", "    text", 6, 4, VK_UP, 435},
    };
    for (const auto& c : cases) {
        const LineRun r = edit(c.text, c.column, c.left, 60, 5, [&](uint32_t* t) { press(t, c.vk); });
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_EQ(r.text, c.text) << c.what;
    }
}

// Tabs on an empty line only move the caret, to 8, 16 and 24, and add no text.
TEST_F(LineEditor, TabStopsFollowTheTabWidth) {
    PREFS.editor_tab = 8;
    for (int tabs = 1; tabs <= 3; ++tabs) {
        const LineRun r = edit("", 0, 0, 255, 5, [&](uint32_t* t) {
            for (int i = 0; i < tabs; ++i) type(t, "\t");
            type(t, "\x1b");
        });
        EXPECT_EQ(r.column, 8 * tabs);
        EXPECT_EQ(r.text, "");
    }
    PREFS.editor_tab = 0;  // outside 1-32: 4
    const LineRun r = edit("", 0, 0, 255, 5, [&](uint32_t* t) {
        type(t, "\t");
        type(t, "\x1b");
    });
    EXPECT_EQ(r.column, 4);
}

// The block runs from the caret's start at column 5 to column 8, on one line.
TEST_F(Editor, ShiftRightThreeTimesMarksThreeColumns) {
    program_lines({"abcdefghij = 1"});
    show();
    HWND w = qx::editors::editor_window();
    SetFocus(w);
    qx::editors::edit_view()->caret_column = 5;
    uint32_t t = 2000;
    headless::key_at(t += 10, VK_SHIFT, true);
    for (int i = 0; i < 3; ++i) press(&t, VK_RIGHT);
    headless::key_at(t += 10, VK_SHIFT, false);
    pump();
    const TEXTBLOCK* b = qx::editors::text_block();
    ASSERT_NE(b->buffer, nullptr);
    EXPECT_EQ(b->start_column, 5);
    EXPECT_EQ(b->end_column, 8);
    EXPECT_EQ(b->start_line, b->end_line);
}

// The client point of a character cell's middle, in screen coordinates.
POINT cell_point(int column, int row) {
    // The point is 2 pixels in from the client's left, plus one pixel into the cell, half a line
    // down the row.
    POINT p{2 + column * TEXTCHARWIDTH + 1, row * TEXTLINEHEIGHT + TEXTLINEHEIGHT / 2};
    ClientToScreen(qx::editors::editor_window(), &p);
    return p;
}

// Dragging away and back to the same cell before release leaves no block, only the caret at the
// clicked column.
TEST_F(Editor, ADragBackToItsCellLeavesNoBlock) {
    program_lines({"abcdefghij = 1", "second line"});
    show();
    const POINT a = cell_point(3, 0), b = cell_point(9, 1);
    uint32_t t = 2000;
    headless::button_at(t += 10, 0, true, a.x, a.y);
    headless::mouse_at(t += 10, b.x, b.y);
    headless::mouse_at(t += 10, a.x, a.y);
    headless::button_at(t += 10, 0, false, a.x, a.y);
    pump();
    EXPECT_EQ(qx::editors::text_block()->buffer, nullptr);
    EXPECT_EQ(qx::editors::edit_view()->caret_column, 3);
}

TEST_F(Editor, ADragMarksFromTheClickedCell) {
    program_lines({"abcdefghij = 1", "second line"});
    show();
    const POINT a = cell_point(3, 0), b = cell_point(6, 1);
    uint32_t t = 2000;
    headless::button_at(t += 10, 0, true, a.x, a.y);
    headless::mouse_at(t += 10, b.x, b.y);
    headless::button_at(t += 10, 0, false, b.x, b.y);
    pump();
    const TEXTBLOCK* blk = qx::editors::text_block();
    ASSERT_NE(blk->buffer, nullptr);
    EXPECT_EQ(blk->start_number, 0u);
    EXPECT_EQ(blk->start_column, 3);
    EXPECT_EQ(blk->end_number, 1u);
    EXPECT_EQ(blk->end_column, 6);
}

TEST_F(Editor, DraggingBelowTheWindowScrollsALinePerTick) {
    std::vector<std::string> lines;
    for (int i = 0; i < 100; ++i) lines.push_back("x = " + std::to_string(i));
    program_lines(lines);
    show();
    const EDITVIEW* view = qx::editors::edit_view();
    const POINT a = cell_point(2, 0);
    POINT below{a.x, 0};
    RECT client;
    GetClientRect(qx::editors::editor_window(), &client);
    // A point 5 pixels below the client area, where a held drag keeps the view scrolling.
    POINT bottom{0, client.bottom + 5};
    ClientToScreen(qx::editors::editor_window(), &bottom);
    below.y = bottom.y;
    uint32_t t = 2000;
    headless::button_at(t += 10, 0, true, a.x, a.y);
    headless::mouse_at(t += 10, below.x, below.y);
    // The 100 ticks between the move and the release leave the top line at 4, with the block still
    // marked.
    headless::button_at(t += 100, 0, false, below.x, below.y);
    pump();
    EXPECT_EQ(view->top_number, 4u);
    ASSERT_NE(qx::editors::text_block()->buffer, nullptr);
}

TEST_F(Editor, ADoubleClickSelectsANameWithItsSuffix) {
    program_lines({"name$=1"});
    show();
    const std::string shown = program_texts()[0];
    const size_t at = shown.find("name$");
    ASSERT_NE(at, std::string::npos);
    uint16_t start = 0, end = 0;
    // From inside "name$", the word found is the five characters "name" plus its "$".
    TXSELECTWORD(uint16_t(at + 2), 0, &start, &end);
    EXPECT_EQ(start, at);
    EXPECT_EQ(end, at + 5);
    // Through the window: a double click.
    const POINT p = cell_point(int(at + 2), 0);
    uint32_t t = 2000;
    headless::click_at(t += 10, p.x, p.y);
    // Two clicks 100 ticks apart make a double click that marks the same five columns.
    headless::click_at(t += 100, p.x, p.y);
    pump();
    const TEXTBLOCK* b = qx::editors::text_block();
    ASSERT_NE(b->buffer, nullptr);
    EXPECT_EQ(b->start_column, at);
    EXPECT_EQ(b->end_column, at + 5);
}

// 999 lines and the empty last one make 1000; the window is resized so the client holds exactly 20
// rows.
TEST_F(Editor, TheThumbAtTheMiddleOfAThousandLines) {
    std::vector<std::string> lines(999, "x = 1");
    program_lines(lines);
    show();
    HWND w = qx::editors::editor_window();
    RECT client, window;
    GetClientRect(w, &client);
    GetWindowRect(w, &window);
    MoveWindow(w, window.left, window.top, window.right - window.left,
               window.bottom - window.top + 20 * TEXTLINEHEIGHT - client.bottom, TRUE);
    pump();
    ASSERT_EQ(qx::editors::edit_view()->rows, 20);
    SendMessage(w, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 500), 0);
    EXPECT_EQ(qx::editors::edit_view()->top_number, 489u);
    // The thumb's position is the top line scaled to 1000 over 980 scrollable lines: 489 * 1000 /
    // 980 = 498.
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 489 * 1000 / (1000 - 20));
    EXPECT_EQ(qx::editors::edit_view()->line_count, 1000u);
}

// A protected program opens no window, and protecting the program while it is shown closes the
// window once the messages are handled.
TEST_F(Editor, AProtectedProgramIsNeverShown) {
    program_lines({"REM secret", "x = 1"});
    program()->flags |= PRG_PROTECTED;
    show();
    EXPECT_EQ(qx::editors::editor_window(), nullptr);
    // Shown while the editor showed it: the window closes.
    program()->flags &= uint8_t(~PRG_PROTECTED);
    show();
    ASSERT_NE(qx::editors::editor_window(), nullptr);
    program()->flags |= PRG_PROTECTED;
    show();
    pump();
    EXPECT_EQ(qx::editors::editor_window(), nullptr);
}

// Opening the text buffer starts it at its top; showing the program again brings back its top
// line, caret row and caret column.
TEST_F(Editor, SwitchingToTextAndBackRestoresThePlace) {
    std::vector<std::string> lines(60, "x = 1");
    program_lines(lines);
    show();
    EDITVIEW* view = qx::editors::edit_view();
    SendMessage(qx::editors::editor_window(), WM_VSCROLL, SB_PAGEDOWN, 0);
    view->caret_row = 3;
    view->caret_column = 4;
    const uint32_t top = view->top_number;
    ASSERT_GT(top, 0u);
    uint16_t column = 0;
    uint32_t line = 0;
    TXOPENBUFFER(nullptr, 1, &column, &line);
    EXPECT_EQ(view->text_mode, 1);
    EXPECT_EQ(view->top_number, 0u);
    show();
    EXPECT_EQ(view->text_mode, 0);
    EXPECT_EQ(view->top_number, top);
    EXPECT_EQ(view->caret_row, 3u);
    EXPECT_EQ(view->caret_column, 4);
}

// The first change to a program flagged PRGF_SECONDKIND clears that flag.
TEST_F(Editor, TheFirstChangeOfASecondKindProgramMakesItAPlainOne) {
    program_lines({"x = 1"});
    program()->file_flags |= PRGF_SECONDKIND;
    show();
    EXPECT_EQ(qx::interp::catch_errors(TRAP_CALLBACK, [] { TXBEGINCHANGE(); }), 0);
    EXPECT_FALSE(program()->file_flags & PRGF_SECONDKIND);
}

TEST_F(Editor, AChangeWhileAnotherBufferOfTheFileIsChangedIsRefused) {
    program_lines({"x = 1"});
    PROGRAMRECORD* mine = program();
    // A second program with the same path, also changed and flagged NFL_NOLOCK; GP_GIVEN then
    // makes the first the current program again.
    PROGRAMRECORD* other = GETPROGRAM(GP_NEWFRESH, nullptr, 0);
    std::strcpy(other->file.path, "C:\\SAME.QXP");
    other->file.flags |= NFL_CHANGED | NFL_NOLOCK;
    GETPROGRAM(GP_GIVEN, mine, 0);
    std::strcpy(mine->file.path, "C:\\SAME.QXP");
    mine->file.flags |= NFL_CHANGED | NFL_NOLOCK;
    show();
    // Clears the message box log, so the one box counted below belongs to the refused change.
    headless::message_box_log();
    const uint16_t code = qx::interp::catch_errors(TRAP_CALLBACK, [] { TXBEGINCHANGE(); });
    // The change is refused with the ERR_SILENT bit set, the changed flag is cleared and one box
    // explains the refusal.
    EXPECT_TRUE(code & ERR_SILENT);
    EXPECT_FALSE(mine->file.flags & NFL_CHANGED);
    const auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Can't lock file"), std::string::npos);
    EXPECT_NE(log[0].find("This file is being edited in another buffer"), std::string::npos);
    qx::editors::reset_editor();
    CLOSEPROGRAM(other);
}

}  // namespace

namespace {

// Reads the text of an item, by command id, from the editor window's system menu.
std::string system_item_text(UINT id) {
    char text[64] = {};
    GetMenuString(GetSystemMenu(qx::editors::editor_window(), FALSE), id, text, sizeof text, MF_BYCOMMAND);
    return text;
}

// The maximise box fills the screen's width and all its height but full_size_cut, and item 5198
// switches its text between "&Full size" and "&Last size".
TEST_F(Editor, TheMaximiseBoxTogglesFullSizeAndTheMinimiseBoxTheDefault) {
    program_lines({"x = 1"});
    show();
    HWND w = qx::editors::editor_window();
    const RECT first = editor_rect();
    EXPECT_EQ(system_item_text(5198), "&Full size");
    SendMessage(w, WM_NCLBUTTONDOWN, HTMAXBUTTON, 0);
    RECT r = editor_rect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
    // The main window's bars at the screen's bottom stay uncovered.
    EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYSCREEN) - qx::shell::full_size_cut());
    EXPECT_EQ(system_item_text(5198), "&Last size");
    // A double click on the caption goes back to the last size.
    SendMessage(w, WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    r = editor_rect();
    EXPECT_TRUE(EqualRect(&r, &first));
    EXPECT_EQ(system_item_text(5198), "&Full size");
    // The system menu's items go the same road.
    SendMessage(w, WM_SYSCOMMAND, 5198, 0);
    pump();
    EXPECT_EQ(editor_rect().left, 0);
    MoveWindow(w, 100, 100, 400, 300, TRUE);
    // After a move, the minimise box puts the window back at its first rectangle, and item 5197 is
    // left greyed.
    SendMessage(w, WM_NCLBUTTONDOWN, HTMINBUTTON, 0);
    r = editor_rect();
    EXPECT_TRUE(EqualRect(&r, &first));
    EXPECT_EQ(GetMenuState(GetSystemMenu(w, FALSE), 5197, MF_BYCOMMAND) & MF_GRAYED, UINT(MF_GRAYED));
}

TEST_F(Editor, ActivatingTheEditorGivesTheMainWindowItsShortcuts) {
    program_lines({"x = 1"});
    show();
    SetActiveWindow(HWNDFRAME);
    // The frame's accelerators are other than the editor's until the editor is activated.
    ASSERT_NE(qx::shell::frame_accelerators(), qx::shell::editor_shortcuts(EDITORMENU_PROGRAM));
    SetActiveWindow(qx::editors::editor_window());
    EXPECT_EQ(qx::shell::frame_accelerators(), qx::shell::editor_shortcuts(EDITORMENU_PROGRAM));
}

TEST_F(Editor, InHelpModeClicksAskForTheEditorsHelp) {
    program_lines({"x = 1"});
    show();
    HWND w = qx::editors::editor_window();
    const struct {
        UINT message;
        WPARAM hit;
        UINT context;
    } cases[] = {{WM_LBUTTONDOWN, 0, 720}, {WM_NCLBUTTONDOWN, HTCAPTION, 721}, {WM_NCLBUTTONDOWN, HTVSCROLL, 3}};
    // In help mode each click makes exactly one help request and ends help mode: a click on the
    // scroll bar asks for the index, and the other clicks ask for context 720 or 721.
    for (const auto& c : cases) {
        SETHELPMODE(HWNDFRAME, 1);
        headless::help_requests();
        SendMessage(w, c.message, c.hit, MAKELPARAM(20, 20));
        const auto asked = headless::help_requests();
        ASSERT_EQ(asked.size(), 1u) << c.context;
        if (c.context == 3)
            EXPECT_EQ(asked[0].command, HELP_INDEX);
        else
            EXPECT_EQ(asked[0].data, c.context);
        EXPECT_EQ(INHELPMODE(HWNDFRAME), 0);
    }
    // Out of help mode a click edits.
    SendMessage(w, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    EXPECT_TRUE(headless::help_requests().empty());
}

// While commands are refused, the keyboard menu request only beeps once.
TEST_F(Editor, TheMenuIsRefusedWithABeepWhileACommandRuns) {
    program_lines({"x = 1"});
    show();
    HWND w = qx::editors::editor_window();
    qx::editors::set_accepting_commands(false);
    headless::clear_beeps();
    SendMessage(w, WM_SYSCOMMAND, SC_KEYMENU, 0);
    EXPECT_EQ(headless::beeps().size(), 1u);
    qx::editors::set_accepting_commands(true);
}

}  // namespace
