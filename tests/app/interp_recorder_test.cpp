// The macro recorder as the user drives it: Record Macro names the macro and
// writes its frame, typed command lines go into it, stopping saves the file
// that replays the same work; remarks name the action behind a statement,
// long statements are cut, and texts are written as literals that replay
// unchanged.
#include <algorithm>
#include <deque>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "editors/text/editor.h"
#include "interp/events.h"
#include "interp/interp.h"
#include "interp/programs.h"
#include "interp/recorder.h"
#include "interp/startprog.h"
#include "interp/toplevel.h"
#include "interp_support.h"
#include "objects/core/core.h"
#include "qx/cruncher.h"
#include "qx/resources.h"
#include "qxplat/headless.h"
#include "shell/commands.h"
#include "shell/macrec.h"
#include "shell/startup.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Blanks outside quotes dropped.
std::string squeeze(const std::string& s) {
    std::string out;
    bool quoted = false;
    for (char c : s) {
        if (c == '"') quoted = !quoted;
        if (c != ' ' || quoted) out += c;
    }
    return out;
}

// A listed line cut at its remark: the statement without blanks, the column
// where the remark's text starts (npos: no remark) and that text.
struct Remarked {
    std::string statement;
    size_t column = std::string::npos;
    std::string remark;
};
Remarked remarked(const std::string& line) {
    Remarked r;
    size_t at = line.rfind("REM");
    if (at == std::string::npos || (at != 0 && line.compare(at - 1, 4, ":REM") != 0)) {
        r.statement = squeeze(line);
        return r;
    }
    r.statement = squeeze(line.substr(0, at ? at - 1 : 0));
    r.column = line.find_first_not_of(' ', at + 3);
    if (r.column != std::string::npos) r.remark = line.substr(r.column);
    return r;
}

// What a dialog run by a command does while it is up: each act runs from a
// timer on the active window (the dialog), the last one ends it.
std::deque<std::function<void(HWND)>> g_acts;
void act_now(HWND, UINT, UINT id, DWORD) {
    KillTimer(nullptr, id);
    if (g_acts.empty()) return;
    auto act = std::move(g_acts.front());
    g_acts.pop_front();
    act(GetActiveWindow());
}
void when_shown(std::function<void(HWND)> act) {
    g_acts.push_back(std::move(act));
    SetTimer(nullptr, 0, 10, act_now);
}
void click(HWND d, int id) { SendMessage(d, WM_COMMAND, MAKEWPARAM(WORD(id), BN_CLICKED), 0); }
void toggle(HWND d, int id) { CheckDlgButton(d, id, IsDlgButtonChecked(d, id) ? 0 : 1); }

class Recorder : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        headless::use_virtual_time(0);
        install_ports();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        headless::message_box_log();
    }
    void TearDown() override {
        MACSOURCE = 0;
        MACENDMACRO();
        qx::interp::reset_recorder();
        ShellTest::TearDown();
    }
    static uint16_t command(uint16_t id) {
        return qx::interp::catch_errors(0x41FF, [&] { DOMENUCOMMAND(HWNDFRAME, id, 0); });
    }
    // The text typed into the next dialog, then Return.
    static void type_for_dialog(const std::string& text) {
        uint32_t t = headless::time_now() + 1;
        for (char c : text) headless::char_at(t++, uint8_t(c));
        headless::press_at(t, VK_RETURN);
    }
    static std::vector<std::string> lines_of(PROGRAMRECORD* program) {
        std::vector<std::string> out;
        for (LISTNODE* n = program->lines.first->next; n; n = n->next) {
            char text[600] = {};
            uint16_t length = sizeof text;
            qx_uncrunch(reinterpret_cast<PROGRAMLINE*>(n)->text, text, &length, nullptr, nullptr);
            // The listing indents the lines inside a procedure by one blank.
            std::string line = trimmed(text);
            if (!line.empty() && line[0] == ' ') line.erase(0, 1);
            out.push_back(line);
        }
        return out;
    }
    // The lines recorded into a macro between its SUB and END SUB.
    template <typename F>
    std::vector<std::string> record(F&& body) {
        PROGRAMRECORD* program = MACBEGINMACRO("C:\\REC.QXP", "REC");
        EXPECT_TRUE(program);
        if (!program) return {};
        body();
        MACSTOP(program);
        std::vector<std::string> lines = lines_of(program);
        CLOSEPROGRAM(program);
        // SUB main() .. END SUB, an empty line, SUB REC(), DIRECTORY; END SUB
        // and the empty last line.
        if (lines.size() < 8) return {};
        return std::vector<std::string>(lines.begin() + 6, lines.end() - 2);
    }
    static std::string command_name(uint16_t id) {
        std::string name = qx::load_oem_string(uint16_t(id + 17000));
        if (size_t comma = name.find(','); comma != std::string::npos) name.erase(comma);
        return name;
    }
};

TEST_F(Recorder, RecordMacroWritesItsFrameAndSavesAFileThatReplays) {
    type_for_dialog("MYMAC");
    ASSERT_EQ(command(5133), 0);
    headless::clear_input();
    PROGRAMRECORD* program = MACRECORDING(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(qx::interp::g_run.program, program);

    // Typed command lines go before the macro's END SUB.
    interptest::Ran ran = interptest::run_command("? \"one\"");
    EXPECT_EQ(ran.output, "one\n");
    ran = interptest::run_command("A% = 6 : ? A% * 7");
    EXPECT_EQ(ran.output, "42\n");
    // RUN while recording is refused, and not recorded.
    EXPECT_EQ(interptest::run_command("RUN").code, 215);

    const std::vector<std::string> lines = lines_of(program);
    ASSERT_EQ(command(5133), 0);
    EXPECT_EQ(MACRECORDING(nullptr), nullptr);

    ASSERT_EQ(lines.size(), 10u) << ::testing::PrintToString(lines);
    const std::vector<std::string> expected = {"SUB main()", "CALL MYMAC()", "END SUB", "", "SUB MYMAC()"};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(remarked(lines[i]).statement, squeeze(expected[i])) << i;
    // The date and time of recording, as a remark at column 56.
    EXPECT_EQ(remarked(lines[4]).column, 56u) << lines[4];
    EXPECT_EQ(remarked(lines[4]).remark.size(), std::string("Jan/01/2000 00:00:00").size()) << lines[4];
    EXPECT_EQ(lines[5].rfind("DIRECTORY \"C:\\", 0), 0u) << lines[5];
    EXPECT_EQ(squeeze(lines[6]), squeeze("? \"one\""));
    EXPECT_EQ(squeeze(lines[7]), squeeze("A% = 6 : ? A% * 7"));
    EXPECT_EQ(lines[8], "END SUB");
    EXPECT_EQ(lines[9], "");

    // The saved file replays the recorded work.
    ASSERT_TRUE(std::filesystem::exists(dir() / "MYMAC.QXP"));
    Run replay = run("qx30", "MYMAC.QXP", "",
                     "QX_WINDIR='" + (dir() / "win").string() + "' QX_DRIVE_C='" + dir().string() +
                         "' QX_DISPLAY=headless");
    EXPECT_EQ(replay.out, "one\n42\n") << replay.err;
}

TEST_F(Recorder, AMacroNameMustBeAnIdentifierThatIsNoKeyword) {
    for (const char* name : {"1ABC", "PRINT", "A-B"}) {
        type_for_dialog(name);
        EXPECT_EQ(command(5133), 216) << name;
        headless::clear_input();
        EXPECT_EQ(MACRECORDING(nullptr), nullptr) << name;
    }
    char name[16];
    EXPECT_EQ(MACMACRONAME("C:\\DIR\\_MAC1.QXP", name), 0);
    EXPECT_STREQ(name, "_MAC1");
}

TEST_F(Recorder, RemarksNameTheActionBehindEachStatement) {
    const std::string first = command_name(5166), other = command_name(5172);
    const std::string menu = qx::load_oem_string(26000);
    const auto lines = record([&] {
        MACSOURCE = 1;
        CURCOMMAND = 5166;
        MACSTAT(21);
        MACSTAT(22);
        CURCOMMAND = 5172;
        MACSTAT(13);
    });
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    const Remarked a = remarked(lines[0]), b = remarked(lines[1]), c = remarked(lines[2]);
    EXPECT_EQ(a.statement, "SELECTFIRST");
    EXPECT_EQ(a.column, 56u);
    EXPECT_EQ(a.remark, menu + first);
    EXPECT_EQ(b.statement, "SELECTLAST");
    EXPECT_EQ(b.column, std::string::npos) << lines[1];
    // Another command of the same kind: blanks as wide as the prefix.
    EXPECT_EQ(c.statement, "CLS");
    EXPECT_EQ(c.column, 56u + menu.size()) << lines[2];
    EXPECT_EQ(c.remark, other);
}

TEST_F(Recorder, TheLengthOfAStatementDecidesWhereItsRemarkGoes) {
    const std::string menu = qx::load_oem_string(26000) + command_name(5166);
    struct Case {
        size_t length;
        int lines;   // lines recorded
        bool inline_remark;
    };
    for (Case c : {Case{20, 1, true}, Case{52, 1, true}, Case{53, 1, false}, Case{57, 2, false}}) {
        const std::string text = "PRINT \"" + std::string(c.length - 8, 'x') + "\"";
        const auto lines = record([&] {
            MACSOURCE = 1;
            CURCOMMAND = 5166;
            MACTEXT(text.c_str(), 0);
            MACSTAT(150);
        });
        ASSERT_EQ(int(lines.size()), c.lines) << c.length << ::testing::PrintToString(lines);
        const Remarked first = remarked(lines[0]), last = remarked(lines.back());
        EXPECT_EQ(last.statement, squeeze(text)) << c.length;
        if (c.inline_remark) {
            // At column 56, or after the statement when it reaches further.
            EXPECT_EQ(last.column, std::max<size_t>(56, text.size() + 5)) << lines[0];
            EXPECT_EQ(last.remark, menu);
        } else {
            EXPECT_EQ(last.column, std::string::npos) << lines.back();
        }
        if (c.lines == 2) {
            EXPECT_EQ(first.statement, "");
            EXPECT_EQ(first.column, 56u) << lines[0];
            EXPECT_EQ(first.remark, menu);
        }
    }
}

TEST_F(Recorder, ConditionsReadTheLowByteAndLongStatementsAreCut) {
    std::string list = "MENU 1,2, 3";
    for (int i = 0; list.size() < 200; ++i) list += ",\"item " + std::to_string(i) + "\"";
    const auto lines = record([&] {
        MACWORD(256, 0);
        MACSTAT(46);
        MACWORD(1, 0);
        MACSTAT(46);
        MACTEXT(list.c_str(), 0);
        MACSTATWRAP(150);
    });
    ASSERT_GE(lines.size(), 4u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "SET UPDATE OFF");
    EXPECT_EQ(lines[1], "SET UPDATE ON");
    // The cut lines, each ending after a comma, make up the statement.
    std::string joined;
    for (size_t i = 2; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 127u) << lines[i];
        EXPECT_EQ(lines[i].back(), i + 1 < lines.size() ? ',' : '"') << lines[i];
        joined += lines[i];
    }
    EXPECT_EQ(lines.size(), 4u);
    EXPECT_EQ(squeeze(joined), squeeze(list));
}

TEST_F(Recorder, TextsAreRecordedAsLiteralsThatReplayUnchanged) {
    const auto lines = record([&] {
        MACTEXT("WHO", 0);
        MACTEXT("a\"b", 1);
        MACSTAT(98);
        MACRECFILECMD("PEOPLE;secret", 8, 0);
        DMLVALUE argument{};
        argument.type = DML_TEXT;
        argument.v.str.text = const_cast<char*>("a\"b");
        argument.v.str.len = 3;
        MACADDARG(&argument);
        MACMETHODCALL(reinterpret_cast<uintptr_t>("Obj"), reinterpret_cast<uintptr_t>("Run"));
    });
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(squeeze(lines[2]), "Obj.Run(\"a\"+CHR$(34)+\"b\")");
    EXPECT_EQ(squeeze(lines[0]), "WHO=\"a\"+CHR$(34)+\"b\"");
    EXPECT_EQ(squeeze(lines[1]), "OPENFILE\"PEOPLE\":VIEW");
    interptest::Ran ran = interptest::run_command("? " + squeeze(lines[0]).substr(4));
    EXPECT_EQ(ran.output, "a\"b\n");
}

}  // namespace

namespace {

qx::objects::core::OBJECT* test_object(const char* name) {
    using namespace qx::objects::core;
    OBCLASSENTRY* entry = OBCLASSBYID(26359);
    for (OBJECT* o = entry ? entry->desc->newest : nullptr; o; o = o->next_instance) {
        char text[64] = {};
        if (o->GetName(text) == 0 && std::string(text) == name) return o;
    }
    return nullptr;
}

// An object's code: the Add lines of its two children and their properties,
// which a program run elsewhere reads back into the same objects.
TEST_F(Recorder, AnObjectWritesTheCodeThatMakesItAgain) {
    interptest::Ran ran = interptest::run_program(
        {"Quaxel.TestObjects.Add(\"top\").Value = 7", "Quaxel.TestObjects(\"top\").TestObjects.Add(\"a\").Value = 3",
         "Quaxel.TestObjects(\"top\").TestObjects.Add(\"b\").Value = -12"});
    ASSERT_EQ(ran.code, 0x4000) << ran.text;
    qx::objects::core::OBJECT* top = test_object("top");
    ASSERT_NE(top, nullptr);

    ASSERT_TRUE(MACBEGINMACRO("C:\\OBJ.QXP", "OBJ"));
    const std::string path = "Quaxel.TestObjects(\"top\")";
    MACTEXT("Quaxel.TestObjects.Add(\"top\")", 0);
    MACSTAT(150);
    EXPECT_EQ(OBJWRITECODE(path.c_str(), top), 0);
    MACTEXT(("? " + path + ".Value; " + path + ".TestObjects.Count").c_str(), 0);
    MACSTAT(150);
    for (const char* child : {"a", "b"}) {
        MACTEXT(("? " + path + ".TestObjects(\"" + child + "\").Value").c_str(), 0);
        MACSTAT(150);
    }
    std::vector<std::string> lines = lines_of(MACRECORDING(nullptr));
    ASSERT_TRUE(MACENDMACRO());
    std::string all;
    for (const std::string& l : lines) all += squeeze(l) + "\n";
    EXPECT_NE(all.find(squeeze(path + ".TestObjects.Add(\"a\")") + "\n"), std::string::npos) << all;
    EXPECT_NE(all.find(squeeze(path + ".TestObjects(\"b\").Value = -12") + "\n"), std::string::npos) << all;

    Run replay = run("qx30", "OBJ.QXP", "",
                     "QX_WINDIR='" + (dir() / "win").string() + "' QX_DRIVE_C='" + dir().string() +
                         "' QX_DISPLAY=headless");
    EXPECT_EQ(replay.out, "72\n3\n-12\n") << replay.err << all;
}

TEST_F(Recorder, AProgramRunEndedWhileRecordingShowsTheRecordingInTheEditor) {
    PROGRAMRECORD* program = MACBEGINMACRO("C:\\REC.QXP", "REC");
    ASSERT_TRUE(program);
    PROGRAMRECORD* other = GETPROGRAM(GP_NEW, nullptr, 0);
    qx::editors::show_in_editor(other, true);
    ASSERT_TRUE(qx::editors::editor_window());
    interptest::Ran ran = interptest::run_program({"A% = 1"});
    EXPECT_EQ(ran.code, 0x4000) << ran.text;
    EXPECT_EQ(qx::interp::g_run.program, program);
    const EDITVIEW* view = qx::editors::edit_view();
    EXPECT_EQ(view->buffer, &program->lines);
    EXPECT_EQ(&view->current_line->link, program->lines.last->prev);
    qx::editors::reset_editor();
    MACSTOP(program);
    CLOSEPROGRAM(program);
}

// Every option dialog and option command, recorded: the settings they
// changed become assignments to the application object's properties, and
// the saved recording plays back without an error.
TEST_F(Recorder, EveryOptionDialogRecordedPlaysBack) {
    type_for_dialog("OPTIONS");
    ASSERT_EQ(command(5133), 0);
    headless::clear_input();
    PROGRAMRECORD* program = MACRECORDING(nullptr);
    ASSERT_NE(program, nullptr);

    // System Options: every field and switch changed.
    when_shown([](HWND d) {
        SetDlgItemText(d, 100, "EUR");
        toggle(d, 101);
        SetDlgItemText(d, 102, ",");
        SetDlgItemText(d, 103, ".");
        SetDlgItemText(d, 104, "300");
        SetDlgItemText(d, 105, "4");
        for (int id : {106, 107, 113, 114, 115}) toggle(d, id);
        SetDlgItemText(d, 108, "C:\\");
        click(d, IDOK);
    });
    EXPECT_EQ(command(5124), 0);
    // Display Options: every switch.
    when_shown([](HWND d) {
        for (int id : {104, 105, 106, 107, 108, 109, 110}) toggle(d, id);
        SendMessage(d, WM_HSCROLL, SB_LINEUP, reinterpret_cast<LPARAM>(GetDlgItem(d, 103)));
        click(d, IDOK);
    });
    EXPECT_EQ(command(5125), 0);
    // Messages: a confirmation, a bell and the tool tips.
    when_shown([](HWND d) {
        for (int id : {100, 114, 117}) toggle(d, id);
        click(d, IDOK);
    });
    EXPECT_EQ(command(5126), 0);
    // Number, date and time formats, page and printer set-up, confirmed.
    for (uint16_t id : {5127, 5128, 5129, 5031, 5032}) {
        when_shown([](HWND d) { click(d, IDOK); });
        EXPECT_EQ(command(id), 0) << id;
        EXPECT_EQ(headless::message_box_log(), std::vector<std::string>{}) << id;
    }
    // The option commands without a dialog: the bars and paging.
    for (uint16_t id : {5109, 5115, 5117, 5123}) EXPECT_EQ(command(id), 0) << id;

    const std::vector<std::string> lines = lines_of(program);
    ASSERT_EQ(command(5133), 0);
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    for (const char* property :
         {"CurrencySymbol", "CurrencySymbolPosition", "DecimalPointSeparator", "ThousandsSeparator", "BufferCount",
          "CalcCount", "QueryShowExternalData", "ANSIConvert", "IncludeNulls", "OLEAutoUpdate", "InitialMDIMode",
          "StartDirectory", "DataViewStyle", "TableViewGrid", "EditFont", "EditColor", "FieldNameDisplay",
          "UtilityOutputDestination", "EditSelection", "DisplaySpeed", "MessageConfirmation", "MessageBell",
          "ShowToolTips", "NumericFormat", "DateFormat", "TimeFormat", "IconBarState", "StatusBar", "SelectionBar",
          "Paging"})
        EXPECT_NE(text.find("Quaxel." + std::string(property)), std::string::npos) << property << "\n" << text;

    ASSERT_TRUE(std::filesystem::exists(dir() / "OPTIONS.QXP"));
    Run replay = run("qx30", "OPTIONS.QXP", "",
                     "QX_WINDIR='" + (dir() / "win").string() + "' QX_DRIVE_C='" + dir().string() +
                         "' QX_DISPLAY=headless");
    EXPECT_EQ(replay.status, 0) << replay.err << "\n" << text;
    EXPECT_EQ(replay.err, "") << text;
}

// A typed line that ends inside a text is recorded with its closing quote,
// after a warning on a line of its own.
TEST_F(Recorder, ATypedLineEndingInATextGetsItsQuoteAndAWarning) {
    const auto lines = record([] {
        EXPECT_EQ(interptest::run_command("? \"open").output, "open\n");
        EXPECT_EQ(interptest::run_command("? \"closed\"").output, "closed\n");
    });
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "REM " + qx::load_oem_string(26201));
    EXPECT_EQ(squeeze(lines[1]), squeeze("? \"open\""));
    EXPECT_EQ(squeeze(lines[2]), squeeze("? \"closed\""));
}

// PrintSub records what the Print Selection dialog chose; the status prints
// record themselves.
TEST_F(Recorder, ThePrintCommandRecordsWhatItPrinted) {
    ASSERT_EQ(interptest::run_program({"CREATE \"PRREC\" : ADD \"NAME;TXT IXD;10\" : MAKE \"PRREC\"",
                                       "BLANK : NAME = \"Ann\" : STORE"})
                  .code,
              0x4000);
    const auto lines = record([&] {
        for (int choice : {101, 103, 104}) {
            when_shown([choice](HWND d) {
                CheckRadioButton(d, 101, 109, choice);
                click(d, IDOK);
            });
            EXPECT_EQ(command(5030), 0) << choice;
        }
    });
    std::vector<std::string> statements;
    for (const std::string& l : lines) statements.push_back(remarked(l).statement);
    const std::vector<std::string> expected = {squeeze("PRINT CURRENT:DISPLAY"), squeeze("PRINT STATUS:DISPLAY"),
                                               squeeze("PRINT STATUS FILE \"PRREC\":DISPLAY")};
    EXPECT_EQ(statements, expected);
}

// Edit Paste records the clipboard's text into A$ and onto the clipboard
// again before the paste, so that the recording pastes the same records.
TEST_F(Recorder, APasteRecordsTheClipboardsText) {
    ASSERT_EQ(interptest::run_program({"CREATE \"PSREC\" : ADD \"NAME;TXT IXD;10\" : MAKE \"PSREC\"",
                                       "BLANK : NAME = \"Ann\" : STORE", "CALL EditCopy()"})
                  .code,
              0x4000);
    const auto lines = record([&] { EXPECT_EQ(command(5045), 0); });
    // A$ is declared after the macro's SUB line, so the lines move down.
    ASSERT_GE(lines.size(), 3u) << ::testing::PrintToString(lines);
    const std::string text = lines[lines.size() - 3];
    EXPECT_EQ(text.rfind("A$ = \"Ann\"", 0), 0u) << ::testing::PrintToString(lines);
    EXPECT_EQ(remarked(lines[lines.size() - 2]).statement, squeeze("COPY FROM A$"));
    EXPECT_EQ(remarked(lines.back()).statement, squeeze("COPY TO CURRENT: VIEW"));
}

// A menu choice runs its command as the user's, not as a program's: what
// it does is recorded, and so is the line typed into Program Command, which
// runs alone, not followed by lines of the current program.
TEST_F(Recorder, AMenuChoiceRecordsLikeTheCommandItRuns) {
    const auto choose = [](uint16_t id) {
        QUEUEMENUCOMMAND(command_name(id).c_str(), 0);
        return qx::interp::catch_errors(0x41FF, [] { EXPECT_TRUE(qx::interp::pending_events()); });
    };
    const auto lines = record([&] {
        type_for_dialog("? \"Oslo");
        EXPECT_EQ(choose(5131), 0);
        headless::clear_input();
        EXPECT_EQ(choose(5096), 0);
    });
    ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "REM " + qx::load_oem_string(26201));
    EXPECT_EQ(squeeze(lines[1]), squeeze("? \"Oslo\""));
    EXPECT_EQ(remarked(lines[2]).statement, squeeze("OPEN TEXT"));
    EXPECT_FALSE(qx::interp::program_running());
}

}  // namespace
