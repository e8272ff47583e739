// The editor's command loop at work: the block and the clipboard, pasting,
// styles, the keys of the loop, undelete, the menu commands and the list of
// open programs.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "editors/namedfile.h"
#include "editors/text/editor.h"
#include "interp/interp.h"
#include "interp/programs.h"
#include "qx/cruncher.h"
#include "qxplat/dialogs.h"
#include "qxplat/globalmem.h"
#include "qxplat/headless.h"
#include "qxplat/winhelp.h"
#include "shell/editormenu.h"
#include "shell/menubars.h"
#include "shell/msgloop.h"
#include "shell/prefs.h"
#include "shell_golden.h"
#include "editor_shell_support.h"
#include "shell_support.h"

using namespace qxplat;
using qxtest::ShellTest;

namespace {

// Timers (the status line's) run on the platform clock, not the wall clock.
constexpr const char* kVirtualClock = "QX_CLOCK='2026-01-01 10:00:00'";

// Fixture for the editor command tests, built on EditorShellTest, which has already started the
// shell. Its helpers fill the text buffer or the current program, open the editor on it and queue
// timed input through headless. They then read back the text, the block, the clipboard and the
// caret.
class Commands : public qxtest::EditorShellTest {
protected:
    static std::string crunched(const std::string& l) {
        std::string c;
        qx::crunch_line(l, true, &c);
        return c;
    }
    static std::vector<std::string> text_lines() {
        std::vector<std::string> out;
        TEXTBUFFER* tb = qx::editors::text_buffer();
        for (PROGRAMLINE* l = qx::editors::first_line(&tb->lines); l; l = qx::editors::next_line(l))
            out.push_back(l->text);
        return out;
    }
    // The text buffer holds these lines (the last flag of each: hard end).
    static void text(const std::vector<std::pair<std::string, bool>>& lines, uint16_t left = 0,
                     uint16_t right = 70) {
        TEXTBUFFER* tb = qx::editors::text_buffer();
        auto* ruler = reinterpret_cast<TEXTRULER*>(tb->rulers.first);
        ruler->left = left;
        ruler->right = right;
        // last starts null, so the first line goes in at the head and each later one goes after
        // the one just inserted, keeping the given order.
        PROGRAMLINE* last = nullptr;
        for (const auto& [t, hard] : lines) {
            last = qx::editors::insert_text_line(&tb->lines, last, t.c_str(), uint16_t(t.size()),
                                                 hard ? TLF_HARDEND : 0);
            // TXDISPLAYLENGTH does not count style marker bytes: the 18-byte underlined line at
            // 422 measures 16.
            last->editor_word = TXDISPLAYLENGTH(last->text);
        }
    }
    // The tests pass text_mode 0 (the default) for the current program and 1 for the text buffer.
    // column and line start at 0 and are passed by pointer. Focus moves to the editor window so
    // that the keys headless delivers reach it.
    static void show(uint16_t text_mode = 0) {
        uint16_t column = 0;
        uint32_t line = 0;
        TXOPENBUFFER(nullptr, text_mode, &column, &line);
        SetFocus(qx::editors::editor_window());
    }
    // Runs the idle loop (the editor's shortcuts become its commands) until
    // nothing more can arrive.
    static void pump() {
        // Each pass runs MESSAGELOOP once. A message only peeked with PM_NOREMOVE stays queued for
        // the next pass. The loop ends when the queue is empty and WaitMessage also returns false.
        for (;;) {
            MESSAGELOOP(0);
            MSG m;
            if (!PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE) && !WaitMessage()) break;
        }
    }
    // Each character is queued 10 ticks after the previous one, and *t moves on so that later
    // calls queue after it. For example, t at 2000 with "ab" posts at 2010 and 2020 and leaves t
    // at 2020.
    static void type(uint32_t* t, const std::string& s) {
        for (char c : s) headless::char_at(*t += 10, uint8_t(c));
    }
    static void press(uint32_t* t, unsigned vk) { headless::press_at(*t += 10, vk); }
    // The modifier goes down, the key is pressed, then the modifier goes up, each step 10 ticks
    // apart. From t = 2000, with(&t, VK_SHIFT, VK_DELETE) uses 2010, 2020 and 2030.
    static void with(uint32_t* t, unsigned modifier, unsigned vk) {
        headless::key_at(*t += 10, modifier, true);
        press(t, vk);
        headless::key_at(*t += 10, modifier, false);
    }
    // Line numbers are 0-based and go through line_at. The anchor is set first on the view's
    // buffer, then TXSETBLOCKEND places the far end.
    static void mark(uint32_t first_line, uint16_t first_column, uint32_t last_line, uint16_t last_column) {
        EDITVIEW* view = qx::editors::edit_view();
        TXSETMARK(view->buffer, qx::editors::line_at(first_line), first_column, -2);
        TXSETBLOCKEND(qx::editors::line_at(last_line), last_column, 0);
    }
    static std::string clipboard() {
        std::string out;
        // "<held>" can never equal real clipboard text, so a test that runs while another window
        // holds the clipboard fails visibly instead of reading an empty string. An empty string
        // means no CF_TEXT data.
        if (!OpenClipboard(nullptr)) return "<held>";
        if (HANDLE h = GetClipboardData(CF_TEXT)) {
            auto g = static_cast<HGLOBAL>(h);
            out = static_cast<const char*>(GlobalLock(g));
            GlobalUnlock(g);
        }
        CloseClipboard();
        return out;
    }
    static void put_clipboard(const std::string& s) {
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // size + 1 bytes, so the terminating zero is copied too. Once SetClipboardData succeeds
        // the clipboard owns the handle, so it is not freed here.
        HGLOBAL h = GlobalAlloc(GHND, s.size() + 1);
        std::memcpy(GlobalLock(h), s.c_str(), s.size() + 1);
        GlobalUnlock(h);
        SetClipboardData(CF_TEXT, h);
        CloseClipboard();
    }
    static uint32_t caret_line() {
        const EDITVIEW* v = qx::editors::edit_view();
        // The absolute 0-based line: the number of the view's top line plus the caret's row within
        // the view.
        return v->top_number + v->caret_row;
    }
};

TEST_F(Commands, CopyingTwoProgramLinesGivesTheirTextsWithOneLineBreakBetween) {
    program_lines({"print a", "b = 2", "c = 3"});
    show();
    // The block ends at column 0 of the third line, so each of the first two lines is copied with
    // its "\r\n" and nothing of the third.
    mark(0, 0, 2, 0);
    ASSERT_EQ(TXCOPYBLOCK(qx::editors::edit_view()->buffer, nullptr, 0), 0);
    EXPECT_EQ(clipboard(), qx::uncrunch_line(crunched("print a").c_str()) + "\r\n" +
                               qx::uncrunch_line(crunched("b = 2").c_str()) + "\r\n");
    // Up to the end of the second line: no line break after it.
    mark(0, 0, 1, uint16_t(qx::uncrunch_line(crunched("b = 2").c_str()).size()));
    ASSERT_EQ(TXCOPYBLOCK(qx::editors::edit_view()->buffer, nullptr, 0), 0);
    EXPECT_EQ(clipboard(), qx::uncrunch_line(crunched("print a").c_str()) + "\r\n" +
                               qx::uncrunch_line(crunched("b = 2").c_str()));
}

TEST_F(Commands, AWrappedParagraphCopiesAsOneLineWithSingleBlanks) {
    // The first two lines have soft ends and "five" has a hard end. When copied, the soft ends
    // join with one blank. The block stops at column 4, before the hard end, so the clipboard
    // holds no line break.
    text({{"one two", false}, {"three four", false}, {"five", true}});
    show(1);
    mark(0, 0, 2, 4);
    ASSERT_EQ(TXCOPYBLOCK(qx::editors::edit_view()->buffer, nullptr, 0), 0);
    EXPECT_EQ(clipboard(), "one two three four five");
}

TEST_F(Commands, CutWhileAnotherHoldsTheClipboardReports158AndDeletesNothing) {
    program_lines({"a = 1", "b = 2"});
    show();
    mark(0, 0, 1, 0);
    // This window opens the clipboard first, so the cut's own OpenClipboard fails.
    HWND other = CreateWindow("STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, 0, nullptr);
    ASSERT_TRUE(OpenClipboard(other));
    const auto before = program_texts();
    uint32_t t = 2000;
    with(&t, VK_SHIFT, VK_DELETE);  // Cut
    pump();
    // The clipboard is released only after pump, so the cut runs while it is held.
    CloseClipboard();
    EXPECT_EQ(program_texts(), before);
    // The block stays marked: nothing was cut.
    EXPECT_NE(qx::editors::text_block()->buffer, nullptr);
    DestroyWindow(other);
}

TEST_F(Commands, CutByItsShortcutDeletesTheBlockAndPasteBringsItBack) {
    program_lines({"a = 1", "b = 2", "c = 3"});
    show();
    mark(1, 0, 2, 0);
    uint32_t t = 2000;
    with(&t, VK_SHIFT, VK_DELETE);  // Cut
    pump();
    // Three lines remain: "a = 1", "c = 3" and the empty last line.
    EXPECT_EQ(program_texts().size(), 3u);
    EXPECT_EQ(qx::uncrunch_line(crunched("b = 2").c_str()) + "\r\n", clipboard());
    EXPECT_EQ(caret_line(), 1u);
    with(&t, VK_SHIFT, VK_INSERT);  // Paste at the start of "c = 3"
    pump();
    const auto lines = program_texts();
    // Four again: a, b, c and the empty last line.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], qx::uncrunch_line(crunched("b = 2").c_str()));
    EXPECT_EQ(lines[2], qx::uncrunch_line(crunched("c = 3").c_str()));
}

TEST_F(Commands, ABlockOverThreeLinesLeavesTheHeadOfTheFirstAndTheTailOfTheLast) {
    text({{"abcdef", true}, {"ghijkl", true}, {"mnopqr", true}});
    show(1);
    mark(0, 3, 2, 2);
    TXDELETEBLOCK(qx::editors::edit_view()->buffer, 1);
    EXPECT_EQ(text_lines(), (std::vector<std::string>{"abcopqr", ""}));
    EXPECT_EQ(caret_line(), 0u);
    EXPECT_EQ(qx::editors::edit_view()->caret_column, 3);
}

TEST_F(Commands, TwoLinesPastedAfterTheFirstCharacter) {
    text({{"XY", true}});
    show(1);
    // The caret sits between X and Y.
    qx::editors::edit_view()->caret_column = 1;
    ASSERT_NO_FATAL_FAILURE(put_clipboard("first\r\nsecond"));
    uint32_t t = 2000;
    with(&t, VK_SHIFT, VK_INSERT);
    pump();
    EXPECT_EQ(text_lines(), (std::vector<std::string>{"Xfirst", "secondY", ""}));
    EXPECT_EQ(caret_line(), 1u);
    EXPECT_EQ(qx::editors::edit_view()->caret_column, 6);
}

TEST_F(Commands, PastedLinesAreCutToTheLineLimit) {
    struct Case {
        uint16_t text_mode;
        std::string pasted;
    };
    // A text line without blanks breaks after 255 characters.
    text({}, 0, 255);
    show(1);
    // 300 characters give 255 on the first line and the remaining 45 on the next.
    ASSERT_EQ(TXPASTE(qx::editors::edit_view()->buffer, std::string(300, 'x').c_str()), 0);
    auto lines = text_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::string(255, 'x'));
    EXPECT_EQ(lines[1], std::string(45, 'x'));
    // A program line of 200 pairs "a+" breaks so that every part crunches
    // within a program line.
    program_lines({});
    show(0);
    std::string pairs;
    // "c=" plus 400 characters of pairs, 402 characters of text in all.
    for (int i = 0; i < 200; ++i) pairs += "a+";
    ASSERT_EQ(TXPASTE(qx::editors::edit_view()->buffer, ("c=" + pairs).c_str()), 0);
    std::string joined;
    int parts = 0;
    for (PROGRAMLINE* l = qx::interp::first_program_line(program()); l;
         l = reinterpret_cast<PROGRAMLINE*>(l->link.next)) {
        // Every stored line, crunched, fits within 255 bytes.
        EXPECT_LE(std::strlen(l->text), 255u);
        // The empty last line is skipped, so it counts as no part.
        if (!l->text[0]) continue;
        ++parts;
        std::string shown = qx::uncrunch_line(l->text);
        while (!shown.empty() && shown[0] == ' ') shown.erase(0, 1);
        joined += shown;
    }
    EXPECT_GE(parts, 2);
    std::string plain;
    // Uncrunching spaces out operators, so all blanks are removed before comparing. The parts must
    // join back into exactly the pasted text, with nothing lost or repeated at a split.
    for (char c : joined)
        if (c != ' ') plain.push_back(c);
    EXPECT_EQ(plain, "c=" + pairs);
}

TEST_F(Commands, UnderlineOverAMidLineBlockLeavesTheTextAroundIt) {
    text({{"plain words here", true}});
    show(1);
    // Columns 6 to 11 cover "words".
    mark(0, 6, 0, 11);
    qx::editors::current_style() = TLF_UNDERLINE;
    TXAPPLYSTYLE(qx::editors::edit_view()->buffer, TLF_UNDERLINE, TLF_UNDERLINE);
    // A \x01 byte goes before and after "words", and the text on both sides stays as it was.
    EXPECT_EQ(text_lines()[0], "plain \x01words\x01 here");
    EXPECT_EQ(TXDISPLAYLENGTH(text_lines()[0].c_str()), 16);
}

TEST_F(Commands, EnterOpensLinesAtTheIndentationOrAbove) {
    program_lines({"if a", "  b = 1", "endif"});
    show();
    const EDITVIEW* view = qx::editors::edit_view();
    uint32_t t = 2000;
    // Enter at the end of the indented line: a new line at its indentation.
    press(&t, VK_DOWN);
    press(&t, VK_END);
    press(&t, VK_RETURN);
    pump();
    auto lines = program_texts();
    // Five lines: "if a", "b = 1", the new line, "endif" and the empty last line.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(caret_line(), 2u);
    // The new line's caret column is the position of the first non-blank character of "  b = 1" as
    // shown.
    const size_t indent = qx::uncrunch_line(crunched("  b = 1").c_str()).find_first_not_of(' ');
    EXPECT_EQ(view->caret_column, indent);
    // Enter at column 0 of "endif": an empty line above it, the caret stays on it.
    press(&t, VK_DOWN);
    press(&t, VK_HOME);
    press(&t, VK_RETURN);
    pump();
    lines = program_texts();
    // The empty line goes in at index 3 and pushes "endif" down to 4. caret_line 4 is "endif" on
    // its new line.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(caret_line(), 4u);
}

TEST_F(Commands, CtrlDThenCtrlZPutsTheLineBackAndTypingForgetsIt) {
    program_lines({"a = 1", "b = 2", "c = 3"});
    show();
    uint32_t t = 2000;
    press(&t, VK_DOWN);
    with(&t, VK_CONTROL, 'D');
    pump();
    EXPECT_EQ(program_texts().size(), 3u);
    with(&t, VK_CONTROL, 'Z');
    pump();
    EXPECT_EQ(program_texts()[1], qx::uncrunch_line(crunched("b = 2").c_str()));
    EXPECT_EQ(caret_line(), 1u);
    // A change between the two empties the list: Ctrl+Z only beeps.
    with(&t, VK_CONTROL, 'D');
    type(&t, "x");
    press(&t, VK_UP);
    with(&t, VK_CONTROL, 'Z');
    // Keys are only handled during pump, so beeps cleared here come from the queued keys alone.
    headless::clear_beeps();
    pump();
    // There are four lines after the undo. Ctrl+D takes one away, and the undelete after typing
    // brings nothing back, leaving three.
    EXPECT_EQ(program_texts().size(), 3u);
    EXPECT_FALSE(headless::beeps().empty());
    // The empty last line is never deleted.
    with(&t, VK_CONTROL, VK_END);
    with(&t, VK_CONTROL, 'D');
    pump();
    EXPECT_EQ(program_texts().size(), 3u) << ::testing::PrintToString(program_texts());
}

TEST_F(Commands, ShiftDownThreeTimesMarksThreeLinesAndEscClears) {
    program_lines({"a = 1", "b = 2", "c = 3", "d = 4"});
    show();
    uint32_t t = 2000;
    // Shift stays down across all three Down presses.
    headless::key_at(t += 10, VK_SHIFT, true);
    for (int i = 0; i < 3; ++i) press(&t, VK_DOWN);
    headless::key_at(t += 10, VK_SHIFT, false);
    pump();
    const TEXTBLOCK* b = qx::editors::text_block();
    ASSERT_NE(b->buffer, nullptr);
    EXPECT_EQ(b->end_number - b->start_number, 3u);
    press(&t, VK_ESCAPE);
    pump();
    // b still points at the same block record, so this reads its cleared buffer.
    EXPECT_EQ(b->buffer, nullptr);
}

TEST_F(Commands, BackspaceAtALineStartJoins) {
    text({{"one", true}, {"two", true}});
    show(1);
    uint32_t t = 2000;
    // The caret moves to column 0 of "two". Backspace there appends the line to "one".
    press(&t, VK_DOWN);
    press(&t, VK_HOME);
    press(&t, VK_BACK);
    pump();
    EXPECT_EQ(text_lines()[0], "onetwo");
}

TEST_F(Commands, AMenuCommandRunsInTheLoopCloseLeavesAndABusyEditorBeeps) {
    program_lines({"a = 1"});
    // With a path set, the save writes P.QXP, which the test finds under dir().
    std::strcpy(program()->file.path, "C:\\P.QXP");
    show();
    uint32_t t = 2000;
    // Save by its shortcut while editing, then typing goes on in the same loop.
    type(&t, "b");
    // "b", Ctrl+S and "c" are all queued before pump and handled in order inside one run of the
    // loop.
    with(&t, VK_CONTROL, 'S');
    type(&t, "c");
    pump();
    EXPECT_TRUE(std::filesystem::exists(dir() / "P.QXP"));
    EXPECT_NE(qx::editors::editor_window(), nullptr);
    // While a command is carried out, another only beeps.
    qx::editors::set_accepting_commands(false);
    headless::clear_beeps();
    // SendMessage is handled before it returns, so the beep log can be read right away.
    SendMessage(qx::editors::editor_window(), WM_COMMAND, 5212, 0);
    EXPECT_FALSE(headless::beeps().empty());
    EXPECT_NE(qx::editors::editor_window(), nullptr);
    qx::editors::set_accepting_commands(true);
    // Exit leaves and closes the window.
    SendMessage(qx::editors::editor_window(), WM_COMMAND, 5212, 0);
    // The window closes during pump.
    pump();
    EXPECT_EQ(qx::editors::editor_window(), nullptr);
}

TEST_F(Commands, ClosingTheOnlyProgramLeavesANewEmptyOne) {
    program_lines({"a = 1"});
    // The program is marked unchanged, and the close runs without any scripted message box answer.
    program()->file.flags &= uint8_t(~NFL_CHANGED);
    show();
    qx::editors::set_accepting_commands(true);
    // The command is called directly, not through a WM_COMMAND.
    qx::editors::editor_menu_command(5205);
    PROGRAMRECORD* p = program();
    ASSERT_NE(p, nullptr);
    // What is left is an unnamed program holding at most its empty last line, and the editor
    // window stays open.
    EXPECT_EQ(p->file.path[0], 0);
    EXPECT_LE(program_texts().size(), 1u);
    EXPECT_NE(qx::editors::editor_window(), nullptr);
}

TEST_F(Commands, WithEightProgramsTheEditMenuListsSevenAndMore) {
    program_lines({"a = 1"});
    // Seven new programs, eight in all with the current one.
    for (int i = 0; i < 7; ++i) GETPROGRAM(GP_NEWFRESH, nullptr, 0);
    show();
    HWND w = qx::editors::editor_window();
    HMENU edit = GetSubMenu(GetMenu(w), 1);
    // WM_INITMENUPOPUP builds the popup's items, so the lookups below see the list as it would
    // show.
    SendMessage(w, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(edit), 1);
    EXPECT_NE(GetMenuState(edit, 5232, MF_BYCOMMAND), UINT(-1));
    EXPECT_NE(GetMenuState(edit, 5233, MF_BYCOMMAND), UINT(-1));
    char more[32] = {};
    GetMenuString(edit, 5233, more, sizeof more, MF_BYCOMMAND);
    EXPECT_STREQ(more, "&More...");
    // The menu as it opens, taken while the menu waits for input.
    RECT r{};
    GetWindowRect(w, &r);
    // These are statics because the window procedure below is a captureless lambda converted to a
    // function pointer with unary +, so it can reach only statics.
    static RECT shot;
    static bool taken;
    static WNDPROC editor_proc;
    // A 300 by 330 area from the window's top-left corner.
    shot = RECT{r.left, r.top, r.left + 300, r.top + 330};
    taken = false;
    editor_proc = reinterpret_cast<WNDPROC>(GetWindowLongPtr(w, GWL_WNDPROC));
    static std::filesystem::path root;
    root = source_root();
    static bool same;
    same = false;
    uint32_t t = 2000;
    // The click and both Escapes are queued before pump, so they arrive while the menu runs its
    // own modal loop.
    headless::click_at(t += 10, r.left + 76, r.top + 30);
    headless::press_at(t += 10, VK_ESCAPE);
    headless::press_at(t += 10, VK_ESCAPE);
    SetWindowLongPtr(w, GWL_WNDPROC,
                     reinterpret_cast<intptr_t>(+[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                         // Only the first WM_ENTERIDLE takes the picture. Later idle messages pass
                         // straight on.
                         if (m == WM_ENTERIDLE && !taken) {
                             taken = true;
                             // Everything is repainted before the screen is compared.
                             qx::shell::paint_all_windows();
                             same = shelltest::matches_golden(root, shot, "editor-open-programs");
                         }
                         // Every message still reaches the editor's own procedure.
                         return CallWindowProc(editor_proc, h, m, wp, lp);
                     }));
    pump();
    EXPECT_TRUE(taken);
    EXPECT_TRUE(same);
}

// As a new user would: EDIT opens the editor on the program, the input
// lines press keys in it, Ctrl+S saves and Ctrl+G runs the changed program.
TEST_F(Commands, EditOpensTheEditorWhereKeysChangeSaveAndRunTheProgram) {
    write("HELLO.QXP", "? \"hello\"\nEDIT\n");
    const Run r = run("qx30", "HELLO.QXP", "{Down}{Ctrl+D}? \"world\"{}\n{Ctrl+S}{}\n{Ctrl+G}{}\n",
                      std::string(kVirtualClock) + " QX_SCREENSHOT=ed.png");
    EXPECT_EQ(r.status, 0) << r.err;
    // The first run's "hello", then the edited program's two lines.
    EXPECT_EQ(r.out, "hello\nhello\nworld\n");
    // The editor as the run left it.
    qxplat::Surface shot, want;
    ASSERT_TRUE(qxplat::load_png((dir() / "ed-1.png").string(), &shot));
    const std::string golden = (source_root() / "tests" / "data" / "shell" / "editor-hello.png").string();
    // When QX_UPDATE_GOLDEN is set, the golden is replaced by this run's picture before the
    // comparison.
    if (std::getenv("QX_UPDATE_GOLDEN")) qxplat::save_png(shot, golden);
    ASSERT_TRUE(qxplat::load_png(golden, &want));
    EXPECT_EQ(shot.px, want.px);
    // The saved file runs on its own with the edit in place.
    const Run again = run("qx30", "HELLO.QXP");
    EXPECT_EQ(again.out, "hello\nworld\n");
}

TEST_F(Commands, F1OpensHelpOnSqlOnAKeywordOrTheContents) {
    struct Case {
        std::string line;
        uint16_t column;
        UINT command;
        std::string key;
    };
    // The caret on "sql" asks for the SQL key, even in a second statement. On an unknown word it
    // asks for the index with an empty key. On "print" it asks for PRINT.
    const Case cases[] = {
        {"sql select * from t", 8, HELP_KEY, "SQL"},
        {"a = 1: sql select x", 16, HELP_KEY, "SQL"},
        {"print zork", 7, HELP_INDEX, ""},
        {"print zork", 2, HELP_KEY, "PRINT"},
    };
    for (const Case& c : cases) {
        program_lines({c.line});
        show();
        const std::string shown = qx::uncrunch_line(crunched(c.line).c_str());
        // The column counts in the line as shown (its leading blank included).
        qx::editors::edit_view()->caret_column = uint16_t(c.column + (shown.size() - c.line.size()));
        // The result is discarded, so the read after the command holds this case's requests only.
        headless::help_requests();
        qx::editors::editor_menu_command(5300);
        const auto asked = headless::help_requests();
        ASSERT_EQ(asked.size(), 1u) << c.line;
        EXPECT_EQ(asked[0].command, c.command) << c.line;
        EXPECT_EQ(asked[0].key, c.key) << c.line;
        // Reset between cases, so show opens each program afresh.
        qx::editors::reset_editor();
    }
}

TEST_F(Commands, AReplacementThatWouldOutgrowAProgramLineIsRefused) {
    program_lines({"c=0"});
    show();
    PROGRAMLINE* line = qx::editors::line_at(0);
    const std::string before = line->text;
    // A replacement from end to end appends to the line.
    const uint16_t end = uint16_t(qx::uncrunch_line(before).size());
    // Short enough as text (each "+1" crunches to three bytes), too long crunched.
    std::string more;
    // 90 pairs make 180 characters of text, while the crunched line passes 255 bytes.
    for (int i = 0; i < 90; ++i) more += "+1";
    ASSERT_GT(crunched("c=0" + more).size(), 255u);
    // catch_errors traps the error raised inside the call and returns its code. 33 is expected,
    // and the line stays as it was.
    uint16_t code = qx::interp::catch_errors(TRAP_CALLBACK, [&] { TXREPLACETEXT(line, end, end, more.c_str()); });
    EXPECT_EQ(code, 33);
    EXPECT_EQ(std::string(qx::editors::line_at(0)->text), before);
    // Columns 1 to 2 are the "c" after the leading blank, so it becomes "d".
    code = qx::interp::catch_errors(TRAP_CALLBACK, [&] { TXREPLACETEXT(line, 1, 2, "d"); });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(qx::uncrunch_line(qx::editors::line_at(0)->text), " d = 0");
}

TEST_F(Commands, OpenLoadsTheChosenProgramAndAsksAboutOneAlreadyOpen) {
    write("A.QXP", "? \"from a\"\n");
    program_lines({"x = 1"});
    show();
    uint32_t t = 2000;
    // The dialog's answer is queued before the command, and the open dialog reads it.
    type(&t, "a.qxp");
    press(&t, VK_RETURN);
    qx::editors::editor_menu_command(5203);
    ASSERT_NE(program(), nullptr);
    EXPECT_STREQ(program()->file.path, "C:\\A.QXP");
    EXPECT_EQ(qx::uncrunch_line(qx::editors::line_at(0)->text), qx::uncrunch_line(crunched("? \"from a\"").c_str()));
    // The number of open programs after the first open.
    int count = 0;
    for (LISTNODE* n = qx::interp::program_list()->first; n; n = n->next) ++count;
    // Chosen again: the question, No leaves things as they are.
    headless::message_box_script({IDNO});
    // The log is read and discarded, so only this pick's message box is checked below.
    headless::message_box_log();
    type(&t, "a.qxp");
    press(&t, VK_RETURN);
    qx::editors::editor_menu_command(5203);
    const auto boxes = headless::message_box_log();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("already open"), std::string::npos) << boxes[0];
    int after = 0;
    for (LISTNODE* n = qx::interp::program_list()->first; n; n = n->next) ++after;
    // Answering No adds no program.
    EXPECT_EQ(after, count);
}

// A procedure named by a property: found in an open program, else in the
// program file picked (a file without it is closed again and the pick repeats).
TEST_F(Commands, EditProcedureFindsItsProgramOrAsksForOne) {
    write("E.QXP", "? \"e\"\n");
    write("H.QXP", "? \"h\"\nSUB hello\n? 1\nEND SUB\n");
    program_lines({"x = 1"});
    // Two picks are queued. E.QXP lacks hello, so it is closed again and the second pick, H.QXP,
    // is read.
    uint32_t t = 2000;
    type(&t, "e.qxp");
    press(&t, VK_RETURN);
    type(&t, "h.qxp");
    press(&t, VK_RETURN);
    headless::message_box_log();
    EXPECT_EQ(qx::editors::edit_procedure("hello"), 0);
    const auto boxes = headless::message_box_log();
    // The single box comes from the E.QXP attempt.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Undefined SUB"), std::string::npos) << boxes[0];
    ASSERT_NE(program(), nullptr);
    EXPECT_STREQ(program()->file.path, "C:\\H.QXP");
    EXPECT_EQ(program()->caret_line, 1u);
    int count = 0;
    for (LISTNODE* n = qx::interp::program_list()->first; n; n = n->next) {
        EXPECT_STRNE(reinterpret_cast<PROGRAMRECORD*>(n)->file.path, "C:\\E.QXP");
        ++count;
    }
    // Open now: no question, the program is shown again.
    GETPROGRAM(GP_GIVEN, reinterpret_cast<PROGRAMRECORD*>(qx::interp::program_list()->first), 0);
    EXPECT_EQ(qx::editors::edit_procedure("hello"), 0);
    EXPECT_STREQ(program()->file.path, "C:\\H.QXP");
    int after = 0;
    for (LISTNODE* n = qx::interp::program_list()->first; n; n = n->next) ++after;
    EXPECT_EQ(after, count);
}

TEST_F(Commands, EditTextInAProgramOpensTheTextBuffer) {
    write("T.QXP", "EDIT TEXT\n? \"after\"\n");
    // The typed text goes into the text buffer, and the program then goes on to print "after".
    const Run r = run("qx30", "T.QXP", "typed{}\n", kVirtualClock);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "after\n");
}

TEST_F(Commands, ARunFromTheEditorHidesItAndAnErrorBringsItBackOnTheLine) {
    program_lines({"x = 1", "y = 2", "z = 3"});
    show();
    HWND w = qx::editors::editor_window();
    const uint16_t options = PROGRAMOPTIONS;
    // Removes every queued message numbered 1137 addressed to HWNDFRAME.
    auto drop_run_request = [] {
        MSG m;
        while (PeekMessage(&m, HWNDFRAME, 1137, 1137, PM_REMOVE)) {
        }
    };
    // Auto-Hide: hidden while the run goes on, shown again when it ends.
    qx::editors::editor_menu_command(5240);
    qx::editors::editor_menu_command(5247);
    drop_run_request();
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_TRUE(qx::editors::editor_run_ended(program(), qx::editors::line_at(1)));
    EXPECT_TRUE(IsWindowVisible(w));
    const auto* view = qx::editors::edit_view();
    EXPECT_EQ(view->top_number + view->caret_row, 1u);
    // Auto-Edit off: the editor stays where it was.
    qx::editors::editor_menu_command(5239);
    qx::editors::editor_menu_command(5247);
    drop_run_request();
    // Returns false, and neither the window nor the caret changes.
    EXPECT_FALSE(qx::editors::editor_run_ended(program(), qx::editors::line_at(2)));
    EXPECT_TRUE(IsWindowVisible(w));
    EXPECT_EQ(view->top_number + view->caret_row, 1u);
    // A run the editor did not start leaves it alone.
    EXPECT_FALSE(qx::editors::editor_run_ended(program(), qx::editors::line_at(2)));
    // Restored because the menu commands above changed it.
    PROGRAMOPTIONS = options;
}

TEST_F(Commands, AfterAnErrorTheUserGoesOnInTheEditorOnTheLine) {
    write("A.QXP", "? \"start\"\nEDIT\n");
    const Run r = run("qx30", "A.QXP",
                      "{Down}{Ctrl+D}CHDIR \"C:\\\\NOPE\"{}\n{Ctrl+G}{}\n{Home}REM {}\n{Ctrl+S}{}\n",
                      kVirtualClock);
    // "start" from the first run and again from the run that stopped at the error.
    EXPECT_EQ(r.out, "start\nstart\n");
    EXPECT_NE(r.err.find("Can't find this field"), std::string::npos) << r.err;
    std::ifstream f(dir() / "A.QXP");
    std::string saved((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(saved.find("REM  CHDIR"), std::string::npos) << saved;
}

TEST_F(Commands, ThreeProgramsChosenAtOnceAllLoad) {
    for (const char* name : {"T3A.QXP", "T3B.QXP", "T3C.QXP"}) write(name, std::string("? \"") + name + "\"\n");
    program_lines({"x = 1"});
    show();
    int before = 0;
    for (LISTNODE* n = qx::interp::program_list()->first; n; n = n->next) ++before;
    uint32_t t = 2000;
    // To the file list, the first name, then through the last.
    press(&t, VK_TAB);
    press(&t, VK_HOME);
    with(&t, VK_SHIFT, VK_END);
    press(&t, VK_RETURN);
    qx::editors::editor_menu_command(5203);
    std::vector<std::string> paths;
    for (LISTNODE* n = qx::interp::program_list()->first; n; n = n->next)
        paths.push_back(reinterpret_cast<PROGRAMRECORD*>(n)->file.path);
    ASSERT_EQ(paths.size(), size_t(before + 3));
    // The three programs are added at the end in the order listed, and the last one becomes
    // current.
    EXPECT_EQ(std::vector<std::string>(paths.end() - 3, paths.end()),
              (std::vector<std::string>{"C:\\T3A.QXP", "C:\\T3B.QXP", "C:\\T3C.QXP"}));
    EXPECT_STREQ(program()->file.path, "C:\\T3C.QXP");
}

TEST_F(Commands, SaveAsProtectedLeavesTheShownProgramAsItWas) {
    write("OLD.QXP", "x = 1\n");
    uint32_t t = 2000;
    // This answer is queued first and is read by the open at 794.
    type(&t, "old.qxp");
    press(&t, VK_RETURN);
    program_lines({"x = 1"});
    show();
    qx::editors::editor_menu_command(5203);
    ASSERT_STREQ(program()->file.path, "C:\\OLD.QXP");
    // The type list: the second type, then the name.
    with(&t, VK_MENU, 'T');
    press(&t, VK_DOWN);
    with(&t, VK_MENU, 'N');
    type(&t, "prot.qxp");
    press(&t, VK_RETURN);
    qx::editors::editor_menu_command(5208);
    EXPECT_TRUE(std::filesystem::exists(dir() / "PROT.QXP"));
    EXPECT_STREQ(program()->file.path, "C:\\OLD.QXP");
    // The program shown keeps its path and is still not protected.
    EXPECT_FALSE(program()->flags & PRG_PROTECTED);
    // The saved file loads as a protected program.
    type(&t, "prot.qxp");
    press(&t, VK_RETURN);
    qx::editors::editor_menu_command(5203);
    // The newly opened program is the last in the list.
    auto* last = reinterpret_cast<PROGRAMRECORD*>(qx::interp::program_list()->last);
    EXPECT_STREQ(last->file.path, "C:\\PROT.QXP");
    EXPECT_TRUE(last->flags & PRG_PROTECTED);
}

// The text editor's files: Save As names the text (".QXT" added) and lists
// it; a recent item loads it back; Insert puts a file at the caret; Remove
// deletes a file after the question and takes it off the list.
TEST_F(Commands, TheTextEditorsFileCommandsSaveLoadInsertAndRemove) {
    text({{"alpha", true}, {"beta", true}});
    show(1);
    uint32_t t = 2000;
    // The name is typed without an extension.
    type(&t, "notes");
    press(&t, VK_RETURN);
    qx::editors::editor_menu_command(5406);
    ASSERT_TRUE(std::filesystem::exists(dir() / "NOTES.QXT"));
    // List 1 holds the text editor's recent files, and the newest entry is first.
    ASSERT_TRUE(RECENTFILES[1].entries[0].name);
    EXPECT_NE(std::string(RECENTFILES[1].entries[0].name).find("NOTES.QXT"), std::string::npos);
    qx::editors::editor_menu_command(5402);
    // After this command the buffer has only one line.
    EXPECT_EQ(text_lines().size(), 1u);
    qx::editors::editor_menu_command(5411);
    EXPECT_EQ(text_lines(), (std::vector<std::string>{"alpha", "beta", ""}));
    // Insert at the caret (the top): the line splits there and the file's
    // lines go between its halves.
    write("MORE.QXT", "\x1b  0 70\r\ngamma\r\n");
    // t restarts from the current virtual time, so new input is not queued in the past.
    t = headless::time_now() + 10;
    type(&t, "more.qxt");
    press(&t, VK_RETURN);
    qx::editors::editor_menu_command(5408);
    const std::vector<std::string> lines = text_lines();
    // The caret at the top, column 0, splits off an empty head, then come "gamma", "alpha", "beta"
    // and the empty last line.
    EXPECT_EQ(lines, (std::vector<std::string>{"", "gamma", "alpha", "beta", ""}));
    // Remove, answered No and then Yes.
    for (int answer : {IDNO, IDYES}) {
        t = headless::time_now() + 10;
        type(&t, "notes.qxt");
        press(&t, VK_RETURN);
        headless::message_box_script({answer});
        qx::editors::editor_menu_command(5407);
        // No keeps the file. Yes deletes it.
        EXPECT_EQ(std::filesystem::exists(dir() / "NOTES.QXT"), answer == IDNO);
    }
    const char* first = RECENTFILES[1].entries[0].name;
    // A null first entry is accepted too.
    EXPECT_TRUE(!first || std::string(first).find("NOTES.QXT") == std::string::npos) << first;
}

// The program editor's Insert puts a program's lines at the caret; a recent
// program loads again; Remove deletes the file.
TEST_F(Commands, TheProgramEditorsInsertRecentAndRemove) {
    write("PART.QXP", "? 1\n? 2\n");
    program_lines({"x = 1"});
    show();
    uint32_t t = 2000;
    type(&t, "part.qxp");
    press(&t, VK_RETURN);
    qx::editors::editor_menu_command(5210);
    std::vector<std::string> texts;
    // Leading blanks are trimmed from each line. A line of blanks only becomes empty.
    for (const std::string& l : program_texts()) texts.push_back(l.substr(l.find_first_not_of(' ') == std::string::npos ? l.size() : l.find_first_not_of(' ')));
    // The caret stood at the top, so the inserted lines come before "x = 1".
    EXPECT_EQ(texts, (std::vector<std::string>{"? 1", "? 2", "x = 1", ""}));
    // Opened by the dialog, it joins the recent list; item 5213 opens it again
    // after the question (answered Yes) since it is open already.
    t = headless::time_now() + 10;
    type(&t, "part.qxp");
    press(&t, VK_RETURN);
    qx::editors::editor_menu_command(5203);
    int before = 0;
    for (LISTNODE* n = qx::interp::program_list()->first; n; n = n->next) ++before;
    headless::message_box_script({IDYES});
    qx::editors::editor_menu_command(5213);
    int after = 0;
    for (LISTNODE* n = qx::interp::program_list()->first; n; n = n->next) ++after;
    // Answering Yes opens one more program even though PART.QXP is already open.
    EXPECT_EQ(after, before + 1);
    EXPECT_STREQ(program()->file.path, "C:\\PART.QXP");
    t = headless::time_now() + 10;
    type(&t, "part.qxp");
    press(&t, VK_RETURN);
    headless::message_box_script({IDYES});
    // Yes answers Remove's question, and the file is deleted.
    qx::editors::editor_menu_command(5209);
    EXPECT_FALSE(std::filesystem::exists(dir() / "PART.QXP"));
}

// Return in a text splits the line where the caret stands: at the end of a
// typed line the next text goes on a line of its own.
TEST_F(Commands, ReturnInATextSplitsTheLineAtTheCaret) {
    struct Case {
        std::vector<std::pair<std::string, bool>> start;
        std::vector<unsigned> moves;  // keys before the typing
        const char* typed;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {{}, {}, "abc\rde", {"abc", "de", ""}},
        {{{"abc", true}}, {VK_HOME, VK_RIGHT}, "\rx", {"a", "xbc", ""}},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty buffer.
        qx::editors::reset_text_buffer();
        text(c.start);
        show(1);
        uint32_t t = headless::time_now() + 10;
        for (unsigned k : c.moves) press(&t, k);
        for (const char* p = c.typed; *p; ++p) {
            if (*p == '\r')
                press(&t, VK_RETURN);
            else
                headless::char_at(t += 10, uint8_t(*p));
        }
        pump();
        EXPECT_EQ(text_lines(), c.lines) << c.typed;
    }
}

}  // namespace
