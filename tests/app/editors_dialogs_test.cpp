// The editors' dialogs by scripted keys on virtual time: Program Command and
// its history, Margin Setup, Program Editor Options, and the listings that
// Print Options and ? LIST write.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "editors/text/dialogs.h"
#include "editors/text/editor.h"
#include "interp/channels.h"
#include "interp/flow.h"
#include "interp/interp.h"
#include "qx/appstate.h"
#include "qx/cruncher.h"
#include "qx/resloaders.h"
#include "qxplat/controls.h"
#include "qxplat/dialogs.h"
#include "qxplat/headless.h"
#include "shell/commands.h"
#include "shell_golden.h"
#include "editor_shell_support.h"
#include "interp_support.h"

using namespace qxplat;

namespace {

// A fixture whose helpers queue keyboard events on a virtual clock ahead of the dialog that reads
// them. They also read back the command history, the settings file and written files, open the
// text editor, fill its buffer and capture a listing. Each queued event moves t_ on by 10, so
// events keep the order in which the test wrote them.
class Dialogs : public qxtest::EditorShellTest {
protected:
    void type(const std::string& s) {
        // Each character becomes its own char event, one tick after the one before.
        for (char c : s) headless::char_at(t_ += 10, uint8_t(c));
    }
    void press(unsigned vk) { headless::press_at(t_ += 10, vk); }
    // Three events: modifier down, the key, modifier up. From t_ = 2000 they fall at 2010, 2020
    // and 2030, so the key lands while the modifier is held.
    void with(unsigned modifier, unsigned vk) {
        headless::key_at(t_ += 10, modifier, true);
        press(vk);
        headless::key_at(t_ += 10, modifier, false);
    }
    // Walks the history list from its first line through link.next and uncrunches each stored
    // line. The vector is in list order, and it is empty when the history has no lines.
    static std::vector<std::string> history() {
        std::vector<std::string> out;
        for (PROGRAMLINE* l = qx::interp::first_program_line(qx::interp::command_history()); l;
             l = reinterpret_cast<PROGRAMLINE*>(l->link.next))
            out.push_back(qx::uncrunch_line(l->text));
        return out;
    }
    std::string ini() {
        // If the settings file does not exist, the stream fails to open and the function returns
        // an empty string, so find() checks on it simply fail.
        std::ifstream in(dir() / "win" / "QX30.INI");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string file(const std::string& name) {
        // Binary mode keeps the "\r\n" pairs exactly as written, which the listing tests compare
        // byte for byte.
        std::ifstream in(dir() / name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void show(uint16_t text_mode) {
        uint16_t column = 0;
        uint32_t line = 0;
        // Passes a zero column and line to TXOPENBUFFER. Focus then moves to the editor window so
        // that later keys go to it rather than to the frame.
        TXOPENBUFFER(nullptr, text_mode, &column, &line);
        SetFocus(qx::editors::editor_window());
    }
    static void text(const std::vector<std::pair<std::string, bool>>& lines) {
        TEXTBUFFER* tb = qx::editors::text_buffer();
        // Only the buffer's first ruler is set, with margins 0 and 40. Every line added here falls
        // under it until a dialog starts a new ruler.
        auto* ruler = reinterpret_cast<TEXTRULER*>(tb->rulers.first);
        ruler->left = 0;
        ruler->right = 40;
        PROGRAMLINE* last = nullptr;
        for (const auto& [t, hard] : lines) {
            // Each line goes in after the previous one. A true flag marks the line as a
            // paragraph's hard end; a false flag leaves a soft, wrapped end.
            last = qx::editors::insert_text_line(&tb->lines, last, t.c_str(), uint16_t(t.size()),
                                                 hard ? TLF_HARDEND : 0);
            // editor_word holds the line's display width, which the margin test checks after a
            // rewrap.
            last->editor_word = TXDISPLAYLENGTH(last->text);
        }
    }
    // Everything a listing writes, through the output channel to a file.
    std::string listed(void (*body)()) {
        // The output file is opened, written by body and closed inside the trap, so an error
        // anywhere comes back as a nonzero code instead of leaving the trap.
        const uint16_t e = qx::interp::catch_errors(TRAP_CALLBACK, [&] {
            OPENOUTPUTFILE("LIST.TXT", 0);
            body();
            CLOSEOUTPUTFILE();
        });
        EXPECT_EQ(e, 0);
        return file("LIST.TXT");
    }
    // Starts the virtual clock at 2000; every helper adds 10 before each event it queues.
    uint32_t t_ = 2000;
};

TEST_F(Dialogs, TheStepButtonsAreGreyWhereTheHistoryEnds) {
    struct Case {
        std::vector<std::string> lines;
        bool previous, next, select;
    } cases[] = {
        {{}, false, false, false},
        {{"? 1"}, false, false, true},
        {{"? 1", "? 2"}, true, false, true},
    };
    for (const Case& c : cases) {
        // Resetting the history for each case stops lines from an earlier case from adding up.
        qx::interp::reset_command_history();
        for (const std::string& l : c.lines) ADDCOMMANDLINE(l.c_str(), nullptr, 1);
        char newest[300] = {};
        GETLINETEXT(newest, 1 | 8);
        // The dialog is created and inspected without running a key loop, then destroyed, so no
        // scripted keys are needed.
        HWND d = QXCREATEDIALOGPARAM(16072, HWNDFRAME, PROGCMDPROC, 0);
        ASSERT_NE(d, nullptr);
        // Streaming the line count labels a failure with the case it came from.
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(d, 106)) != 0, c.previous) << c.lines.size();
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(d, 107)) != 0, c.next) << c.lines.size();
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(d, 100)) != 0, c.select) << c.lines.size();
        DestroyWindow(d);
    }
}

TEST_F(Dialogs, ACommandOverTwoLinesRunsAsOneAndJoinsTheHistory) {
    qx::interp::reset_command_history();
    // Ctrl+Enter breaks the line inside the box; the final Enter confirms the whole text, which
    // runs as " ? 6 * 7".
    type("? 6 *");
    with(VK_CONTROL, VK_RETURN);
    type("7");
    press(VK_RETURN);
    // The command runs inside the error trap; 0 means it finished without an error.
    EXPECT_EQ(qx::interp::catch_errors(TRAP_CALLBACK, [] { DOMENUCOMMAND(HWNDFRAME, 5131, 0); }), 0);
    EXPECT_EQ(std::string(qx::editors::program_command_text()), " ? 6 * 7");
    ASSERT_EQ(history().size(), 1u);
    // The joined line is written to the settings file as a single entry, "Command1=? 6 * 7".
    EXPECT_NE(ini().find("Command1=? 6 * 7"), std::string::npos) << ini();
    // The newest entry stands in the box next time; Cancel runs nothing.
    press(VK_ESCAPE);
    // The Escape queued above closes the reopened dialog, and PROGCMDRUN returns 0 without adding
    // a second history entry.
    EXPECT_EQ(PROGCMDRUN(), 0);
    EXPECT_EQ(history().size(), 1u);
}

TEST_F(Dialogs, AnSqlConnectWithALoginStaysOutOfTheSettingsFile) {
#if defined(QX_SANITIZED)  // a sanitizer build, any compiler
    // The ODBC driver manager's blocks of a connect are reported from
    // libraries unloaded by then, where no suppression can name them.
    GTEST_SKIP() << "leak reports from unloaded ODBC libraries";
#endif
    qx::interp::reset_command_history();
    type("SQL CONNECT 1 books reader secret");
    press(VK_RETURN);
    // The OK answer is queued for the message box that REPORTERROR shows for the failed command.
    headless::message_box_script({IDOK});
    // The command runs and fails (17): its error is shown as the menu's road shows it.
    const uint16_t e = qx::interp::catch_errors(TRAP_CALLBACK, [] { DOMENUCOMMAND(HWNDFRAME, 5131, 0); });
    if (e) REPORTERROR(REPORT_SHOW, e);
    // The failed command still enters the history, yet the login word never reaches the settings
    // file.
    EXPECT_EQ(history().size(), 1u);
    EXPECT_EQ(ini().find("secret"), std::string::npos) << ini();
}

TEST_F(Dialogs, DeletedLinesStayWithCancelAndAMaximumOfNoneKeepsOne) {
    qx::interp::reset_command_history();
    // Three lines are added, oldest first, so "? 3" is the newest.
    for (const char* l : {"? 1", "? 2", "? 3"}) ADDCOMMANDLINE(l, nullptr, 1);
    // Select..., two lines deleted, Cancel; then Cancel.
    with(VK_MENU, 'S');
    with(VK_MENU, 'D');
    with(VK_MENU, 'D');
    press(VK_ESCAPE);
    press(VK_ESCAPE);
    // Both Cancels undo the two deletions, so all three lines are still there.
    EXPECT_EQ(PROGCMDRUN(), 0);
    EXPECT_EQ(history().size(), 3u);
    // Select..., the last line deleted, maximum 0, OK; then Cancel.
    with(VK_MENU, 'S');
    with(VK_MENU, 'D');
    t_ += 100;  // the list takes the focus 60 ms after the dialog opens
    // Alt+M moves to the maximum box, where the typed 0 is stored as a limit of 1. Of "? 1" and "?
    // 2", left after deleting one line, only the newer "? 2" is kept.
    with(VK_MENU, 'M');
    type("0");
    press(VK_RETURN);
    press(VK_ESCAPE);
    EXPECT_EQ(PROGCMDRUN(), 0);
    EXPECT_EQ(qx::interp::command_history_limit(), 1u);
    EXPECT_NE(ini().find("Count=1"), std::string::npos) << ini();
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(history()[0], "? 2");
}

TEST_F(Dialogs, MarginsWithoutRoomAreRefusedAndTheDialogStays) {
    // A right margin of 5 lies left of the left margin 10, and a right margin of 10 equals it.
    // Both are refused: Enter brings up the error box, Escape then cancels, and MARGINDIALOG
    // returns 0.
    for (const char* right : {"5", "10"}) {
        show(1);
        type("10");
        press(VK_TAB);
        type(right);
        press(VK_RETURN);
        press(VK_ESCAPE);
        EXPECT_EQ(MARGINDIALOG(), 0u) << right;
        const auto boxes = headless::message_box_log();
        ASSERT_EQ(boxes.size(), 1u) << right;
        EXPECT_NE(boxes[0].find("Invalid margins selected"), std::string::npos) << boxes[0];
    }
}

TEST_F(Dialogs, NewMarginsInMidTextStartARulerAtTheParagraph) {
    // The buffer holds three paragraphs. The second spans two lines, joined by a soft end.
    text({{"first paragraph", true}, {"second one is", false}, {"wrapped here", true}, {"third", true}});
    show(1);
    // The caret in the second paragraph's second line.
    EDITVIEW* view = qx::editors::edit_view();
    // Row 2 is "wrapped here", the second line of the second paragraph, so the new ruler must
    // start one line above the caret.
    view->caret_row = 2;
    TXSYNCTOPLINE();
    // The typed margins 5 and 15 are stored as 4 and 14, giving a width of 10 for every line from
    // the paragraph's first line onwards.
    type("5");
    press(VK_TAB);
    type("15");
    press(VK_RETURN);
    ASSERT_EQ(MARGINDIALOG(), 1u);
    TEXTBUFFER* tb = qx::editors::text_buffer();
    PROGRAMLINE* first = qx::editors::first_line(&tb->lines);
    PROGRAMLINE* second = qx::editors::next_line(first);
    EXPECT_EQ(qx::editors::ruler_of(first)->right, 40u);
    // The first paragraph keeps the old ruler (right margin 40), and only the line where the
    // paragraph starts carries TLF_NEWRULER.
    EXPECT_FALSE(first->editor_byte & TLF_NEWRULER);
    EXPECT_TRUE(second->editor_byte & TLF_NEWRULER);
    EXPECT_EQ(qx::editors::ruler_of(second)->left, 4u);
    EXPECT_EQ(qx::editors::ruler_of(second)->right, 14u);
    for (PROGRAMLINE* l = second; l; l = qx::editors::next_line(l)) EXPECT_LE(l->editor_word, 10u) << l->text;
    EXPECT_EQ(std::string(first->text), "first paragraph");
}

TEST_F(Dialogs, TabWidthsOutOfRangeAreNotTakenAndCancelRestoresTheColours) {
    // A typed 40 or 0 leaves the tab width at 4, while 8 is taken. PREFS.editor_tab is reset to 4
    // before each round, so each case starts from the same value.
    for (const auto& [typed, kept] : std::vector<std::pair<std::string, uint16_t>>{{"40", 4}, {"0", 4}, {"8", 8}}) {
        PREFS.editor_tab = 4;
        HWND d = QXCREATEDIALOGPARAM(16205, HWNDFRAME, PEOPTPROC, 0);
        ASSERT_NE(d, nullptr);
        SetDlgItemText(d, 100, typed.c_str());
        SendMessage(d, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(PREFS.editor_tab, kept) << typed;
        DestroyWindow(d);
    }
    // The four program colours are saved so that the effect of Cancel can be checked afterwards.
    const uint8_t saved[4] = {PROGRAMCOLORS[0], PROGRAMCOLORS[1], PROGRAMCOLORS[2], PROGRAMCOLORS[3]};
    HWND d = QXCREATEDIALOGPARAM(16205, HWNDFRAME, PEOPTPROC, 0);
    ASSERT_NE(d, nullptr);
    SendDlgItemMessage(d, 101, CB_SETCURSEL, 1, 0);
    // Picking item 1 and sending CBN_SELCHANGE changes colour 0 right away, while the dialog is
    // still open.
    SendMessage(d, WM_COMMAND, MAKEWPARAM(101, CBN_SELCHANGE), LPARAM(GetDlgItem(d, 101)));
    EXPECT_EQ(PROGRAMCOLORS[0], 1u);
    // The owner-drawn samples of the four choices.
    UpdateWindow(d);
    RECT r{};
    GetWindowRect(d, &r);
    EXPECT_TRUE(shelltest::matches_golden(source_root(), r, "program_editor_options"));
    SendMessage(d, WM_COMMAND, IDCANCEL, 0);
    // Cancel puts back all four colours as they were before the dialog opened.
    EXPECT_TRUE(std::equal(saved, saved + 4, PROGRAMCOLORS));
    DestroyWindow(d);
}

TEST_F(Dialogs, AProgramSelectionListsOnlyItsMarkedColumns) {
    ::setenv("QX_CLOCK", "2024-03-01 10:00:00", 1);
    program_lines({"a = 1", "b = 2", "c = 3"});
    show(0);
    // From "= 1" to "c =".
    TXSETMARK(qx::editors::edit_view()->buffer, qx::editors::line_at(0), 3, -2);
    TXSETBLOCKEND(qx::editors::line_at(2), 4, 0);
    const std::string out = listed([] { PRGLISTSELECTION(); });
    // The header ends in three empty CRLF lines, so the body starts 6 bytes after the match.
    const size_t header = out.find("\r\n\r\n\r\n");
    ASSERT_NE(header, std::string::npos) << out;
    EXPECT_EQ(out.substr(header + 6), "= 1\r\nb = 2\r\nc =\r\n");
    ::unsetenv("QX_CLOCK");
}

TEST_F(Dialogs, AProtectedProgramWithoutARemarkListsOnlyItsHeader) {
    program_lines({"a = 1", "? a"});
    program()->flags |= PRG_PROTECTED;
    const std::string out = listed([] { PRGLISTPROGRAM(qx::interp::g_run.program); });
    // The cast keeps the mask in the width of flags when the protection bit is cleared again.
    program()->flags &= uint8_t(~PRG_PROTECTED);
    ASSERT_GE(out.size(), 6u);
    // Only the header is written: the listing ends with its 6 closing bytes, and no program text
    // appears in it.
    EXPECT_EQ(out.substr(out.size() - 6), "\r\n\r\n\r\n") << out;
    EXPECT_EQ(out.find("a = 1"), std::string::npos) << out;
}

// Paste Field lists the files of the windows with the current one chosen,
// then the one chosen last; the field goes in qualified by its file. Paste
// Expression types the formula built in the builder.
TEST_F(Dialogs, PasteFieldAndPasteExpressionTypeIntoTheProgram) {
    // The program builds CUST and then ORD, so ORD is the current file when the dialog opens. It
    // is expected to end with ERR_STOP.
    const auto made = interptest::run_program({"CREATE \"CUST\" : ADD \"NAME;TXT;20\" : ADD \"CITY;TXT;10\"",
                                               "MAKE \"CUST\"", "CREATE \"ORD\" : ADD \"ITEM;TXT;10\"",
                                               "MAKE \"ORD\""});
    ASSERT_EQ(made.code, ERR_STOP) << made.text;
    ASSERT_STREQ(CURWINDOW->current_file->name, "ORD");
    char out[80] = {};
    // Enter accepts the defaults, the current file and its first field. The pasted text is
    // "ITEM.ORD", followed by a space.
    press(VK_RETURN);
    EXPECT_EQ(PASTEFIELDDIALOG(out), 1u);
    EXPECT_STREQ(out, "ITEM.ORD ");
    // The other file by the keys: back to the box, up, into the list, down.
    with(VK_SHIFT, VK_TAB);
    press(VK_UP);
    press(VK_TAB);
    press(VK_DOWN);
    press(VK_RETURN);
    EXPECT_EQ(PASTEFIELDDIALOG(out), 1u);
    EXPECT_STREQ(out, "CITY.CUST ");
    press(VK_RETURN);
    EXPECT_EQ(PASTEFIELDDIALOG(out), 1u);
    EXPECT_STREQ(out, "NAME.CUST ") << "the file chosen last comes first";
    press(VK_ESCAPE);
    // Escape makes the dialog return 0.
    EXPECT_EQ(PASTEFIELDDIALOG(out), 0u);

    program_lines({""});
    show(0);
    qx::editors::set_accepting_commands(true);
    // The timer runs inside the dialog that command 5225 opens. It kills itself first so that it
    // fires only once, then fills control 120 and confirms with OK.
    SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT id, DWORD) {
        KillTimer(nullptr, id);
        HWND d = GetActiveWindow();
        SetDlgItemText(d, 120, "ITEM + \"x\"");
        SendMessage(d, WM_COMMAND, IDOK, 0);
    });
    qx::editors::editor_menu_command(5225);
    const std::vector<std::string> lines = program_texts();
    EXPECT_TRUE(headless::message_box_log().empty());
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].find("ITEM + \"x\""), std::string::npos) << lines[0];
}

}  // namespace
