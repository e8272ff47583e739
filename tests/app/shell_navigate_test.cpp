// Record navigation, the save prompts and the built-in commands of the data
// menus, run from programs and straight through the dispatcher; what they
// record while a macro is being recorded, compared as text.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formview/fileinfo.h"
#include "records/filelayer.h"
#include "interp/events.h"
#include "interp/interp.h"
#include "interp/programs.h"
#include "interp/recorder.h"
#include "interp/runtime.h"
#include "interp/flow.h"
#include "interp/startprog.h"
#include "qx/errortext.h"
#include "interp_support.h"
#include "program_runner.h"
#include "qx/cruncher.h"
#include "qx/fe_driver.h"
#include "qx/fe_records.h"
#include "qxplat/dialogs.h"
#include "qxplat/headless.h"
#include "shell/commands.h"
#include "shell/iconbars.h"
#include "shell/layout.h"
#include "shell/macrec.h"
#include "shell/menubars.h"
#include "shell/msgloop.h"
#include "shell/navigate.h"
#include "shell/ports.h"
#include "shell/prefs.h"
#include "qx/reqdlg.h"
#include "shell/utilhooks.h"
#include "shell/output.h"
#include "editors/editors.h"
#include "exchange/exchange.h"
#include "exchange/queryhost/buffers.h"
#include "exchange/importexport/importexport.h"
#include "shell_golden.h"
#include "shell_support.h"
#include "shell/windows.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

std::string squeeze(const std::string& s) {
    std::string out;
    bool quoted = false;
    for (char c : s) {
        if (c == '"') quoted = !quoted;
        if (c != ' ' || quoted) out += c;
    }
    return out;
}

using NavigatePrograms = qxtest::ProgramsTest;

TEST_F(NavigatePrograms, EachProgramWritesWhatItShould) { run_programs("navigate", {.at_least = 1}); }

class Navigate : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        headless::use_virtual_time(0);
        install_ports();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        headless::message_box_log();
        reset_navigation();
        reset_recorded_directory();
    }
    void TearDown() override {
        qx::interp::reset_recorder();
        headless::message_box_script({});
        MESSAGEOPTIONS = 0;
        ShellTest::TearDown();
    }
    // A file PEOPLE of n records WHO = "R1" .. "Rn", open and current.
    void people(int n, const char* kind = "TXT") {
        std::vector<std::string> lines = {std::string("CREATE \"PEOPLE\" : ADD \"WHO;") + kind +
                                          ";300\" : MAKE \"PEOPLE\""};
        for (int i = 1; i <= n; ++i) lines.push_back("BLANK : WHO = \"R" + std::to_string(i) + "\" : STORE");
        lines.push_back("SELECT FIRST");
        interptest::Ran ran = interptest::run_program(lines);
        ASSERT_EQ(ran.code, 0x4000) << ran.text;
        ASSERT_TRUE(CURWINDOW && CURWINDOW->current_file);
    }
    std::string who() {
        FIELDREC* field = reinterpret_cast<FIELDREC*>(CURWINDOW->current_file->fields.first);
        std::string text = FIELDVALUETEXT(field);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    // A command carried out as the user's: the caught code.
    static uint16_t command(uint16_t id) {
        return qx::interp::catch_errors(0x41FF, [&] { DOMENUCOMMAND(HWNDFRAME, id, 0); });
    }
    static std::vector<std::string> lines_of(PROGRAMRECORD* program) {
        std::vector<std::string> out;
        PROGRAMLINE* line = reinterpret_cast<PROGRAMLINE*>(program->lines.first);
        const char* at = nullptr;
        while (NEXTPROGRAMLINE(&line, &at)) {
            char text[600] = {};
            uint16_t length = sizeof text;
            qx_uncrunch(at, text, &length, nullptr, nullptr);
            if (text[0]) out.push_back(squeeze(text));
        }
        return out;
    }
    // What body records between a macro's SUB and END SUB lines.
    template <typename F>
    std::vector<std::string> record(F&& body) {
        PROGRAMRECORD* before = qx::interp::g_run.program;
        PROGRAMRECORD* program = MACSTARTPROGRAM("C:\\MACRO.QXP", MSP_MACRO, nullptr, 0);
        EXPECT_TRUE(program);
        if (!program) return {};
        // The user's program stays current while the macro is recorded.
        if (before) GETPROGRAM(GP_GIVEN, before, 0);
        MACSTAT(17);
        MACTEXT("Rec", 0);
        MACSTAT(16);
        body();
        MACSTOP(program);
        auto lines = lines_of(program);
        CLOSEPROGRAM(program);
        if (lines.size() >= 2) lines = std::vector<std::string>(lines.begin() + 1, lines.end() - 1);
        return lines;
    }
    static std::vector<std::string> squeezed(std::vector<std::string> lines) {
        for (auto& l : lines) l = squeeze(l);
        return lines;
    }
};

TEST_F(Navigate, TheSelectionCommandsMoveAndRecord) {
    people(3);
    const auto lines = record([&] {
        EXPECT_EQ(command(5172), 0);  // SelectLast
        EXPECT_EQ(who(), "R3");
        EXPECT_EQ(command(5168), 0);  // SelectPrevious
        EXPECT_EQ(who(), "R2");
        EXPECT_EQ(command(5166), 0);  // SelectFirst
        EXPECT_EQ(who(), "R1");
        EXPECT_EQ(command(5168), 10);  // before the first
        EXPECT_EQ(command(5170), 0);  // SelectNext
        EXPECT_EQ(who(), "R2");
    });
    EXPECT_EQ(lines, squeezed({"SELECT LAST:VIEW", "SELECT PREVIOUS:VIEW", "SELECT FIRST:VIEW", "SELECT NEXT:VIEW"}));
    EXPECT_EQ(LASTNAVCODE, NAV_NEXT);
}

// Moving and sizing the main window while a macro is recorded: one
// statement per change, none for a move to where it already stood.
TEST_F(Navigate, TheMainWindowsMovesAreRecorded) {
    const auto lines = record([&] {
        MoveWindow(HWNDFRAME, 10, 20, 640, 400, TRUE);
        MoveWindow(HWNDFRAME, 10, 20, 640, 400, TRUE);
        MoveWindow(HWNDFRAME, 12, 20, 600, 400, TRUE);
        ShowWindow(HWNDFRAME, SW_SHOWMAXIMIZED);
        ShowWindow(HWNDFRAME, SW_SHOWNORMAL);
    });
    EXPECT_EQ(lines, squeezed({"Quaxel.Move(10,20,640,400)", "Quaxel.Move(12,20,600,400)",
                               "Quaxel.WindowState = 2", "Quaxel.WindowState = 0"}));
}

// A data window's moves: the active one through Quaxel.Window, its state
// through its name; a move to where it stands records nothing.
TEST_F(Navigate, ADataWindowsMovesAreRecorded) {
    ASSERT_TRUE(MDIMODE && CURWINDOW && CURWINDOW->window);
    HWND w = CURWINDOW->window;
    const auto lines = record([&] {
        MoveWindow(w, 5, 6, 300, 200, TRUE);
        MoveWindow(w, 5, 6, 300, 200, TRUE);
        ShowWindow(w, SW_SHOWMAXIMIZED);
        ShowWindow(w, SW_SHOWNORMAL);
    });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines, squeezed({"Quaxel.Window.Move(5,6,300,200)", "Quaxel.Windows(\"ViewWindow1\").WindowState = 2",
                               "Quaxel.Windows(\"ViewWindow1\").WindowState = 0"}))
        << ::testing::PrintToString(lines);
}

TEST_F(Navigate, FastForwardRunsToTheEndAndRecordsOneLoop) {
    people(6);
    const auto lines = record([&] { EXPECT_EQ(command(5171), 10); });
    EXPECT_EQ(who(), "R6");
    EXPECT_EQ(lines, squeezed({"SELECT NEXT:VIEW", "WHILE NOT EOF(\"\"):SELECT NEXT:VIEW:WEND"}))
        << ::testing::PrintToString(lines);
}

// Previous chosen while the fifth record of the run is shown: the steps
// taken are recorded as a counted loop, then Previous is carried out.
int g_reads = 0;
void previous_at_fifth(FILEOBJECT*) {
    if (++g_reads == 5) PostMessage(HWNDFRAME, QXM_KEYCOMMAND, NAV_PREVIOUS, 0);
}

TEST_F(Navigate, FastForwardInterruptedByPrevious) {
    people(9);
    g_reads = 0;
    qx::records::set_read_hook(previous_at_fifth);
    UISTATEWORD |= UI_IDLE;
    std::vector<std::string> lines;
    lines = record([&] { EXPECT_EQ(command(5171), 0); });
    qx::records::set_read_hook(nullptr);
    EXPECT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], squeeze("FOR I%=1 TO 5:SELECT NEXT:VIEW:NEXT I%"));
    EXPECT_EQ(lines.back(), squeeze("SELECT PREVIOUS:VIEW"));
    EXPECT_EQ(LASTNAVCODE, NAV_PREVIOUS);
}

// The break key during a run: the steps taken are recorded, then Break.
void break_at_third(FILEOBJECT*) {
    if (++g_reads == 3) PostMessage(HWNDFRAME, QXM_KEYCOMMAND, 459, 0);
}

TEST_F(Navigate, FastForwardStoppedByTheBreakKey) {
    people(9);
    g_reads = 0;
    qx::records::set_read_hook(break_at_third);
    UISTATEWORD |= UI_IDLE;
    const auto lines = record([&] { EXPECT_EQ(command(5171), 11); });
    qx::records::set_read_hook(nullptr);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().rfind("FORI%=1TO", 0), 0u) << lines.back();
}

TEST_F(Navigate, CloseFileAsksToSaveAChangedRecord) {
    people(2);
    // Cancel: 1035, the record stays changed and the file open.
    headless::message_box_script({IDCANCEL});
    interptest::Ran ran = interptest::run_program({"WHO = \"Zed\"", "CALL CloseFile()", "? \"after\""});
    EXPECT_EQ(ran.code, 11) << ran.text;
    auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("This record has been modified"), std::string::npos) << log[0];
    ASSERT_TRUE(CURWINDOW->current_file);
    EXPECT_TRUE(RECORDCHANGED(CURWINDOW->current_file));
    // No: the file closes, the change unsaved.
    headless::message_box_script({IDNO});
    ran = interptest::run_program({"CALL CloseFile()", "? \"after\""});
    EXPECT_EQ(ran.code, 0x4000) << ran.text;
    EXPECT_EQ(ran.output, "after\n");
    EXPECT_EQ(CURWINDOW->current_file, nullptr);
}

// An import job is recorded as the properties of its converters and a
// Convert call; an update as its statements and its condition.
TEST_F(Navigate, TransfersAndUpdatesAreRecorded) {
    IEJOB& job = qx::exchange::transfer_job();
    const IEJOB kept = job;
    job.source_format = nullptr;
    job.target_format = nullptr;
    job.source_title = nullptr;
    job.target_title = nullptr;
    std::strcpy(job.source_name, "C:\\OLD.QXF");
    std::strcpy(job.target_name, "");
    job.options = IE_MERGE;
    job.conflict_rule = 1;
    std::vector<char> update(256), condition(256);
    CBCRUNCH("Qty = Qty + 1 : Seen = TODAY", update.data(), 0);
    CBCRUNCH("Qty < 10", condition.data(), 0);
    const auto lines = record([&] {
        MACRECIMPORTEXPORT();
        MACRECUPDATE(update.data(), condition.data());
    });
    job = kept;
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    // (Lines compared without their blanks.)
    for (const char* want : {"Quaxel.Converters.QXF.SourceFile=\"C:\\OLD.QXF\"", "Quaxel.Converters.QXF.Merge=-1",
                             "Quaxel.Converters.QXF.IndexSkip=1",
                             "Quaxel.Converters.QXF.Convert(Quaxel.Converters.QXF)", "UPDATEQty=Qty+1\nSeen=TODAY\n",
                             "WHEREQty<10\nENDUPDATE\n"})
        EXPECT_NE(all.find(want), std::string::npos) << want << "\n" << all;
}

// A query is recorded as its heading, its clauses and its destination; an
// optimiser switch that differs from the kept options is set around it.
TEST_F(Navigate, AQueryIsRecordedWithItsClauses) {
    QUERYOPTIONS = 0;
    MACSAVEQUERYOPTIONS();
    MAKEQUERYBUFFER();
    QUERYRECORD* q = qx::exchange::g_buffers.query_buffer;
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(QRYSETBUFFERS(q), 0);
    ASSERT_GT(q->capacity[QT_COLUMNS], 20);
    CBCRUNCH("Name, City", q->text[QT_COLUMNS], 0);
    CBCRUNCH("City = \"Oslo\"", q->text[QT_CONDITION], 0);
    q->options = uint16_t(q->options | QO_OPTIMIZE);
    q->header_options = QH_DATE;
    const auto lines = record([&] { MACRECQUERY(q, 3074, ""); });
    q->options = uint16_t(q->options & ~QO_OPTIMIZE);
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    for (const char* want : {"Quaxel.QueryOptimizer=-1\n", "SETQUERYHEADING\"\",1,0\n", "SELECTName,City\n",
                             "WHERECity=\"Oslo\"\nTOPRINTER\nENDSELECT\nQuaxel.QueryOptimizer=0\n"})
        EXPECT_NE(all.find(want), std::string::npos) << want << "\n" << all;
}

TEST_F(Navigate, ThePrinterChosenIsRecordedWithItsDeviceMode) {
    const auto lines = record([] { MACRECPRINTERSETUP(); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("SETPRINTER\"", 0), 0u) << lines[0];
    EXPECT_EQ(std::count(lines[0].begin(), lines[0].end(), ','), 11) << lines[0];
}

TEST_F(Navigate, TheDispatchersAnswers) {
    EXPECT_EQ(command(5178), 211);
    EXPECT_EQ(command(5075), 44);  // no current file
    EXPECT_EQ(command(5009), 0);  // the request cancelled
    EXPECT_FALSE(has_menu_command(5178));
    // RunProgram posts the run request when no program runs.
    MSG m{};
    while (PeekMessage(&m, HWNDFRAME, QXM_RUNREQUEST, QXM_RUNREQUEST, PM_REMOVE)) {
    }
    EXPECT_EQ(command(5134), 0);
    EXPECT_TRUE(PeekMessage(&m, HWNDFRAME, QXM_RUNREQUEST, QXM_RUNREQUEST, PM_REMOVE));
}

// A built-in command that fails, run as a program's call of it or as a
// menu event, leaves the program pointer where the statement had it: the
// statement goes on reading its own text.
TEST_F(Navigate, AFailingMenuCommandGivesTheProgramPointerBack) {
    static const char statement[] = ": ? \"rest\"";
    qx::interp::RunState& r = qx::interp::g_run;
    r.pointer = statement;
    EXPECT_EQ(qx::interp::catch_errors(TRAP_CALLBACK,
                                       [] { CALLPROCEDUREBYNAME(FRAME_SUB, "SelectNext", CPN_MENUCOMMAND, nullptr); }),
              qx::msg::kNoFileSelected);
    EXPECT_EQ(r.pointer, statement);
    // The same command chosen from a menu while a statement waits for events.
    r.pointer = statement;
    const uint16_t e = qx::interp::catch_errors(TRAP_CALLBACK, [] {
        QUEUEMENUCOMMAND("SelectNext", 0);
        while (POLLEVENTS() > 0) {
        }
    });
    EXPECT_EQ(e & ERR_NUMBER, qx::msg::kNoFileSelected);
    EXPECT_EQ(r.pointer, statement);
}

TEST_F(Navigate, ARecentTextFileIsDroppedWith15) {
    ADDMRUFILE("C:\\NOTES.TXT", 0, 0);
    ASSERT_TRUE(RECENTFILES[0].entries[0].name);
    REPORTERROR(0, 0);
    uint16_t code = command(5038);
    EXPECT_EQ(code, 15);
    EXPECT_NE(std::string(QXGETERRORTEXT() ? QXGETERRORTEXT() : "").find("NOTES.TXT"), std::string::npos);
    for (const MRUENTRY& e : RECENTFILES[0].entries) {
        if (e.name) {
            EXPECT_EQ(std::string(e.name).find("NOTES.TXT"), std::string::npos);
        }
    }
}

TEST_F(Navigate, RemoveAnsweredNoRemovesAndRecordsNothing) {
    people(2);
    headless::message_box_script({IDNO});
    const auto lines = record([&] { EXPECT_EQ(command(5084), 0); });
    EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
    EXPECT_EQ(FILEINFOFROMDISK(16, CURWINDOW->current_file), 2);
}

TEST_F(Navigate, RemovingTheLastRecordRecordsThenEndsTheFile) {
    people(1);
    headless::message_box_script({IDYES});
    const auto lines = record([&] { EXPECT_EQ(command(5084), 10); });
    EXPECT_EQ(lines, squeezed({"SELECT REMOVE : VIEW"}));
    EXPECT_EQ(FILEINFOFROMDISK(16, CURWINDOW->current_file), 0);
}

TEST_F(Navigate, SavingANewRecordAsksToContinue) {
    people(1);
    interptest::Ran ran = interptest::run_program({"BLANK : WHO = \"New\""});
    ASSERT_EQ(ran.code, 0x4000) << ran.text;
    headless::message_box_script({IDNO});
    EXPECT_EQ(command(5081), 0);
    auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Continue data entry?"), std::string::npos);
    EXPECT_EQ(FILEINFOFROMDISK(16, CURWINDOW->current_file), 2);
    // An existing record: no question; switched off: none either.
    EXPECT_EQ(command(5081), 0);
    EXPECT_TRUE(headless::message_box_log().empty());
    MESSAGEOPTIONS |= 0x80;
    ran = interptest::run_program({"BLANK : WHO = \"Two\""});
    EXPECT_EQ(command(5081), 0);
    EXPECT_TRUE(headless::message_box_log().empty());
}

TEST_F(Navigate, SetIconBarRecordsItsStateAndTheLayoutBit) {
    const auto lines = record([&] { EXPECT_EQ(command(5109), 0); });
    const std::string state = ICONBARHIDDEN ? "0" : "-1";
    EXPECT_EQ(lines, squeezed({"Quaxel.IconBarState = " + state, "Quaxel.SaveSettings(\"IconBarState\")"}));
    EXPECT_EQ((DISPLAYFLAGS & 4) != 0, !ICONBARHIDDEN);
    command(5109);
    EXPECT_EQ((DISPLAYFLAGS & 4) != 0, !ICONBARHIDDEN);
}

TEST_F(Navigate, LongFieldValuesGoThroughASign) {
    DMLVALUE v{};
    v.type = DML_TEXT;
    std::string text(242, 'x');
    v.v.str.text = text.data();
    v.v.str.len = 242;
    const auto lines = record([&] { MACRECFIELDVALUE("WHO.PEOPLE", &v, FA_TEXT); });
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "DIMA$");
    EXPECT_EQ(lines[1], "A$=\"" + std::string(229, 'x') + "\"");
    EXPECT_EQ(lines[2], "A$=A$+\"" + std::string(13, 'x') + "\"");
    EXPECT_EQ(lines[3], "WHO.PEOPLE=A$");
    v.v.str.len = 20;
    EXPECT_EQ(record([&] { MACRECFIELDVALUE("WHO.PEOPLE", &v, FA_TEXT); }),
              std::vector<std::string>{"WHO.PEOPLE=\"" + std::string(20, 'x') + "\""});
    const auto pieces = [&](uint16_t n) {
        return record([&] { MACRECLONGTEXT(text.c_str(), n); }).size();
    };
    EXPECT_EQ(pieces(229), 2u);  // DIM A$ and one piece
    EXPECT_EQ(pieces(230), 3u);
}

TEST_F(Navigate, DirectoriesFileNamesAndColumns) {
    const auto lines = record([&] {
        MACRECDIRECTORY(1);
        MACRECDIRECTORY(1);
        MACRECFILECMD("PEOPLE;pw", 8, 0);
        MACRECFILECMD("PEOPLE;a;b", 288, 1);
        MACRECCALL(5166);
    });
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0].rfind("DIRECTORY\"", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], squeeze("OPEN FILE \"PEOPLE\":VIEW"));
    EXPECT_EQ(lines[2], squeeze("OPEN FILE WINDOW SHARE \"PEOPLE\":VIEW"));
    EXPECT_EQ(lines[3], squeeze("CALL SelectFirst()"));
    char buffer[8];
    struct Case {
        uint32_t number;
        const char* letters;
    };
    for (Case c : {Case{0, "A"}, Case{25, "Z"}, Case{26, "AA"}, Case{27, "AB"}, Case{701, "ZZ"}, Case{702, "AAA"}})
        EXPECT_STREQ(COLUMNLETTERS(c.number, buffer), c.letters) << c.number;
}

// The rows of a table of ten: the record texts from the top down and the
// current row.
struct Rows {
    std::vector<std::string> records;
    int current = -1;
};
Rows rows_of(FILEOBJECT* file) {
    Rows r;
    CURSORREC* current = file->current_cursor;
    FIELDREC* field = reinterpret_cast<FIELDREC*>(file->fields.first);
    for (LISTNODE* n = file->cursors.first; n; n = n->next) {
        auto* c = reinterpret_cast<CURSORREC*>(n);
        if (c->record_id == FE_NO_RECORD) continue;
        FILESETCURSOR(file, c);
        std::string text = FIELDVALUETEXT(field);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (c == current) r.current = int(r.records.size());
        r.records.push_back(text);
    }
    FILESETCURSOR(file, current);
    return r;
}
std::vector<std::string> names(int from, int to) {
    std::vector<std::string> out;
    for (int i = from; i <= to; ++i) out.push_back("R" + std::to_string(i));
    return out;
}

TEST_F(Navigate, TheTableRowsFollowTheCodes) {
    people(25);
    WINDOWCONTEXT* w = CURWINDOW;
    w->table_count = 10;
    FILEOBJECT* file = w->current_file;
    EXPECT_EQ(TABLESELECT(w, 1), 0);
    Rows r = rows_of(file);
    EXPECT_EQ(r.records, names(1, 10));
    EXPECT_EQ(r.current, 0);
    // A screen down with record 10 in the bottom row: 10 on top, current.
    for (int i = 0; i < 9; ++i) ASSERT_EQ(TABLESELECT(w, 4), 0);
    r = rows_of(file);
    EXPECT_EQ(r.records, names(1, 10));
    EXPECT_EQ(r.current, 9);
    EXPECT_EQ(TABLESELECT(w, 132), 0);
    r = rows_of(file);
    EXPECT_EQ(r.records, names(10, 19));
    EXPECT_EQ(r.current, 0);
    // One row down from the bottom scrolls by one.
    for (int i = 0; i < 10; ++i) ASSERT_EQ(TABLESELECT(w, 4), 0);
    r = rows_of(file);
    EXPECT_EQ(r.records, names(11, 20));
    EXPECT_EQ(r.current, 9);
    // The current record third from the end: the last ten, current in row 8.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(TABLESELECT(w, 4), 0);
    EXPECT_EQ(TABLESELECT(w, 16), 0);
    r = rows_of(file);
    EXPECT_EQ(r.records, names(16, 25));
    EXPECT_EQ(r.current, 7);
    // Next on the last record: 10, the rows as they were.
    EXPECT_EQ(TABLESELECT(w, 2), 0);
    const Rows last = rows_of(file);
    EXPECT_EQ(last.records, names(16, 25));
    EXPECT_EQ(last.current, 9);
    EXPECT_EQ(TABLESELECT(w, 4), 10);
    r = rows_of(file);
    EXPECT_EQ(r.records, last.records);
    EXPECT_EQ(r.current, 9);
    // A screen up: 16 at the bottom.
    EXPECT_EQ(TABLESELECT(w, 136), 0);
    r = rows_of(file);
    EXPECT_EQ(r.records, names(7, 16));
    EXPECT_EQ(r.current, 9);
    EXPECT_TRUE(headless::message_box_log().empty());
}

TEST_F(Navigate, AShortFileFillsTheTopRows) {
    people(5);
    CURWINDOW->table_count = 10;
    EXPECT_EQ(TABLESELECT(CURWINDOW, 1), 0);
    Rows r = rows_of(CURWINDOW->current_file);
    EXPECT_EQ(r.records, names(1, 5));
    EXPECT_EQ(r.current, 0);
}

// SET HEADING retitles the frame at once.
TEST_F(Navigate, SetHeadingRetitlesTheFrame) {
    ShowWindow(HWNDFRAME, SW_RESTORE);
    MoveWindow(HWNDFRAME, 0, 0, 480, 320, TRUE);
    interptest::Ran ran = interptest::run_command("SET HEADING \"Sums\"");
    EXPECT_EQ(ran.code, 0) << ran.text;
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    UpdateWindow(HWNDFRAME);
    char title[128] = {};
    GetWindowText(HWNDFRAME, title, sizeof title);
    EXPECT_NE(std::string(title).find("Sums"), std::string::npos) << title;
    RECT frame;
    GetWindowRect(HWNDFRAME, &frame);
    frame.bottom = frame.top + 24;
    EXPECT_TRUE(shelltest::matches_golden(source_root(), frame, "frame-heading"));
}

// The settings an options dialog changed are recorded, the others not.
TEST_F(Navigate, ChangedSettingsAreRecorded) {
    const uint16_t buffers = PREFS.buffers, grid = TABLEGRID;
    const double left = PREFS.margins[0];
    const auto lines = record([&] {
        MACSETTINGS kept;
        MACSAVESETTINGS(&kept);
        MACRECSETTINGS(&kept);
        PREFS.buffers = uint16_t(buffers + 4);
        TABLEGRID = grid ? 0 : 1;
        PREFS.margins[0] = 12.5;
        MACRECSETTINGS(&kept);
    });
    PREFS.buffers = buffers;
    TABLEGRID = grid;
    PREFS.margins[0] = left;
    ASSERT_EQ(lines.size(), 6u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], squeeze("Quaxel.BufferCount = " + std::to_string(buffers + 4)));
    EXPECT_EQ(lines[1], squeeze("Quaxel.SaveSettings(\"BufferCount\")"));
    EXPECT_EQ(lines[2], squeeze(std::string("Quaxel.TableViewGrid = ") + (grid ? "0" : "-1")));
    EXPECT_EQ(lines[4].rfind("Quaxel.Printer.LeftMargin=12.5", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5], squeeze("SAVE SET"));
}

std::string g_typed_key;
uint16_t g_checked = 0;
int16_t type_key(AUTODLGREQUEST* r) {
    std::strcpy(r->text, g_typed_key.c_str());
    r->result = g_checked;
    return 1;
}

// Key Lookup reads by the typed key: an exact key records SELECT KEY; a
// missing one selects the next in sequence and raises the quiet 8.
TEST_F(Navigate, KeyLookupReadsByTheTypedKey) {
    people(9, "TXT IXD");
    utility_hooks().generic_request = type_key;
    g_typed_key = "R3";
    const auto lines = record([&] { EXPECT_EQ(command(5173), 0); });
    EXPECT_EQ(who(), "R3");
    EXPECT_EQ(lines, squeezed({"SELECT KEY \"R3\":VIEW"}));
    g_typed_key = "R55";
    EXPECT_EQ(command(5173), 8);
    EXPECT_EQ(who(), "R6");
    utility_hooks().generic_request = nullptr;
}

TEST_F(Navigate, KeyLookupNeedsAnIndex) {
    people(2);
    utility_hooks().generic_request = type_key;
    EXPECT_EQ(command(5173), 7);
    utility_hooks().generic_request = nullptr;
}

// With the output window active, EditCopy copies its selection (not a
// record) and records CALL EditCopy().
TEST_F(Navigate, EditCopyOfTheOutputWindow) {
    if (!MDIMODE) GTEST_SKIP() << "output windows need the multiple-window mode";
    people(1);
    ASSERT_EQ(OPENOUTPUTWINDOW(QXTEXT("Out"), 1, 0), 1);
    HWND active = GETACTIVEMDICHILD();
    if (window_kind(active) != WK_OUTPUT) SendMessage(HWNDMDICLIENT, WM_MDIACTIVATE, WPARAM(HWNDOUTPUT), 0);
    ASSERT_EQ(window_kind(GETACTIVEMDICHILD()), WK_OUTPUT);
    const auto lines = record([&] { EXPECT_EQ(command(5044), 0); });
    EXPECT_EQ(lines, squeezed({"CALL EditCopy()"}));
}

// Open Index with Descending Order: the user's next moves to the record
// that sorts before, and is recorded as Next.
TEST_F(Navigate, NextOnADescendingIndex) {
    people(5, "TXT IXD");
    utility_hooks().generic_request = type_key;
    g_typed_key = "who";
    g_checked = 1;
    std::vector<std::string> lines = record([&] {
        EXPECT_EQ(command(5013), 0);  // OpenIndex
        EXPECT_EQ(command(5166), 0);  // SelectFirst
        EXPECT_EQ(who(), "R5");
        EXPECT_EQ(command(5170), 0);  // SelectNext
        EXPECT_EQ(who(), "R4");
    });
    g_checked = 0;
    utility_hooks().generic_request = nullptr;
    EXPECT_EQ(lines, squeezed({"INDEX \"who\"", "VIEW", "SELECT FIRST:VIEW", "SELECT NEXT:VIEW"}));
    g_typed_key = "NOSUCH";
    utility_hooks().generic_request = type_key;
    EXPECT_EQ(command(5013), 1);
    utility_hooks().generic_request = nullptr;
}

// A dBASE file whose driver opens index files: Open Index and OPEN INDEX hand
// it the name, in the file's folder unless it has one, and make current the
// index the driver added, else the file's first; Open Index records OPEN
// INDEX and shows the first record. (A native file stands in for the dBASE
// file, with a driver table of its own.)
std::vector<std::string> g_index_files;
uint16_t g_index_error = 0;
bool g_index_adds = false;
uint16_t open_index_file(FILEOBJECT* file, const char* path) {
    g_index_files.push_back(path);
    if (g_index_error) return g_index_error;
    if (g_index_adds) {
        INDEXREC* index = nullptr;
        return FILEDEFINEINDEX(file, "WHO", nullptr, "BYWHO", nullptr, 0, 0, 0, &index);
    }
    return 0;
}

TEST_F(Navigate, ADBaseFilesDriverOpensItsIndexFiles) {
    people(3, "TXT IXD");
    FILEOBJECT* file = CURWINDOW->current_file;
    FILEDRIVER* own = file->driver;
    FILEDRIVER dbase = *own;
    qx::fe::set_driver<DRV_EXTRALINE, open_index_file>(dbase);
    const uint16_t share = file->share;
    file->driver = &dbase;
    file->share = uint16_t(file->share | SH_DBASE);
    file->current_index = nullptr;
    auto* first = reinterpret_cast<INDEXREC*>(file->indexes.first);
    ASSERT_NE(first, nullptr);
    const std::string folder = file->directory ? file->directory : "";
    utility_hooks().generic_request = type_key;
    g_typed_key = "PEOPLE";
    g_index_files.clear();
    ASSERT_EQ(command(5170), 0);  // SelectNext
    auto lines = record([&] { EXPECT_EQ(command(5013), 0); });
    EXPECT_EQ(g_index_files, std::vector<std::string>{folder + "PEOPLE"});
    EXPECT_EQ(file->current_index, first);
    EXPECT_EQ(who(), "R1");
    EXPECT_EQ(lines, squeezed({"OPEN INDEX \"PEOPLE\""}));
    // The driver's error is raised; a cancelled dialog is a break.
    g_index_error = 2;
    EXPECT_EQ(command(5013), 2);
    g_index_error = 0;
    utility_hooks().generic_request = [](AUTODLGREQUEST*) -> int16_t { return 0; };
    EXPECT_EQ(command(5013), 11);
    utility_hooks().generic_request = nullptr;
    // The statement: a text of at most 12 characters.
    g_index_files.clear();
    g_index_adds = true;
    file->current_index = nullptr;
    EXPECT_EQ(interptest::run_command("OPEN INDEX \"C:\\IX\\P.MDX\"").code, 0);
    g_index_adds = false;
    EXPECT_EQ(g_index_files, std::vector<std::string>{"C:\\IX\\P.MDX"});
    ASSERT_NE(file->current_index, nullptr);
    EXPECT_STREQ(file->current_index->name, "BYWHO");
    EXPECT_EQ(reinterpret_cast<LISTNODE*>(file->current_index), file->indexes.last);
    file->driver = own;
    file->share = share;
}

// The status reports go to an output window when the utility output is
// set so, else into the text area; the recorded form follows.
TEST_F(Navigate, StatusReportsAndTheirRecordedForm) {
    people(1);
    const uint16_t pref = OUTPUTWINDOWPREF;
    OUTPUTWINDOWPREF = 0;
    auto lines = record([&] {
        EXPECT_EQ(command(5100), 0);
        EXPECT_EQ(command(5098), 0);
    });
    EXPECT_EQ(lines, squeezed({"? STATUS", "? STATUS FILE \"PEOPLE\""}));
    if (MDIMODE) {
        OUTPUTWINDOWPREF = 1;
        lines = record([&] { EXPECT_EQ(command(5100), 0); });
        EXPECT_EQ(lines, squeezed({"Quaxel.Windows.Add(\"\",\"OutputWindow\").Caption = \"Status - System\":? STATUS"}));
        EXPECT_EQ(window_kind(HWNDOUTPUT), WK_OUTPUT);
    }
    OUTPUTWINDOWPREF = pref;
    EXPECT_EQ(command(5099), 114);
}

TEST_F(Navigate, SetPagingTogglesAndRecordsWithoutASave) {
    const uint16_t before = MENUSTATE.paging;
    const auto lines = record([&] {
        EXPECT_EQ(command(5123), 0);
        EXPECT_EQ(command(5123), 0);
    });
    EXPECT_EQ(MENUSTATE.paging, before);
    const std::string first = before ? "0" : "-1", second = before ? "-1" : "0";
    EXPECT_EQ(lines, squeezed({"Quaxel.Paging = " + first, "Quaxel.Paging = " + second}));
}

// The dialog that is up takes a button once the loop is idle.
int g_button = 0;
void press_button(HWND, UINT, UINT id, DWORD) {
    KillTimer(nullptr, id);
    SendMessage(GetActiveWindow(), WM_COMMAND, MAKEWPARAM(WORD(g_button), 0), 0);
}

// SetNumber: Cancel changes nothing; OK writes the setting and records the
// format's picture.
TEST_F(Navigate, SetNumberRecordsThePicture) {
    g_button = IDCANCEL;
    SetTimer(nullptr, 0, 10, press_button);
    auto lines = record([&] { EXPECT_EQ(command(5127), 0); });
    EXPECT_TRUE(lines.empty()) << ::testing::PrintToString(lines);
    g_button = IDOK;
    SetTimer(nullptr, 0, 10, press_button);
    lines = record([&] { EXPECT_EQ(command(5127), 0); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Quaxel.NumericFormat=\"", 0), 0u) << lines[0];
}

TEST_F(Navigate, AutoUpdateTogglesAndRecordsSetUpdate) {
    people(1);
    const auto lines = record([&] {
        EXPECT_EQ(command(5077), 0);
        EXPECT_EQ(MENUSTATE.auto_update, 1);
        EXPECT_EQ(command(5077), 0);
        EXPECT_EQ(MENUSTATE.auto_update, 0);
    });
    EXPECT_EQ(lines, squeezed({"SET UPDATE ON", "SET UPDATE OFF"}));
}

void leave_editor(HWND, UINT, UINT id, DWORD) {
    KillTimer(nullptr, id);
    qx::editors::exit_editor_window();
}

// EditProgram edits the current program (EDIT CURRENT); with the editor
// open it steps to the next program (EDIT NEXT).
TEST_F(Navigate, EditProgramRecordsWhichProgram) {
    PROGRAMRECORD* program = GETPROGRAM(GP_NEW, nullptr, 0);
    std::vector<char> line(64);
    CBCRUNCH("? 1", line.data(), 1);
    qx::interp::insert_program_line(program, nullptr, line.data(), -1);
    qx::interp::ensure_empty_last_line(program);
    SetTimer(nullptr, 0, 10, leave_editor);
    const auto lines = record([&] { EXPECT_EQ(command(5136), 0); });
    EXPECT_EQ(lines, squeezed({"EDIT CURRENT"}));
}

// Window3 with two data windows does nothing; NewWindow makes one and
// records it.
TEST_F(Navigate, WindowCommands) {
    if (!MDIMODE) GTEST_SKIP() << "data windows need the multiple-window mode";
    auto count = [] {
        int n = 0;
        for (LISTNODE* l = WINDOWLIST.first; l; l = l->next) {
            auto* c = reinterpret_cast<WINDOWCONTEXT*>(l);
            if (c != FRAMECONTEXT && c->window) ++n;
        }
        return n;
    };
    const int before = count();
    const auto lines = record([&] { EXPECT_EQ(command(5140), 0); });
    EXPECT_EQ(count(), before + 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ViewWindow"), std::string::npos) << lines[0];
    if (count() == 2) {
        HWND active = GETACTIVEMDICHILD();
        EXPECT_EQ(command(5146), 0);  // Window3
        EXPECT_EQ(GETACTIVEMDICHILD(), active);
    }
    EXPECT_EQ(command(5144), 0);  // Window1
}

// Rewind in a record view runs back to the first record and records one
// WHILE loop.
TEST_F(Navigate, RewindRunsToTheStart) {
    people(4);
    EXPECT_EQ(command(5172), 0);  // SelectLast
    const auto lines = record([&] { EXPECT_EQ(command(5167), 10); });
    EXPECT_EQ(who(), "R1");
    EXPECT_EQ(lines, squeezed({"SELECT PREVIOUS:VIEW", "WHILE NOT EOF(\"\"):SELECT PREVIOUS:VIEW:WEND"}));
}

// RemoveAll asks, records and empties the file; DuplicateRecord makes a new
// record of the current one's values.
TEST_F(Navigate, RemoveAll) {
    people(3);
    headless::message_box_script({IDYES});
    auto lines = record([&] { EXPECT_EQ(command(5087), 0); });
    EXPECT_EQ(FILEINFOFROMDISK(16, CURWINDOW->current_file), 0);
    EXPECT_EQ(lines, squeezed({"REMOVE FROM FILE \"PEOPLE\""}));
}

TEST_F(Navigate, DuplicateRecord) {
    people(1);
    // The view's in-place editing takes keys; without any it ends with Break.
    const auto lines = record([&] { EXPECT_EQ(command(5082), 11); });
    EXPECT_EQ(who(), "R1");
    EXPECT_TRUE(RECORDCHANGED(CURWINDOW->current_file));
    EXPECT_EQ(lines, squeezed({"BLANK DUPLICATE:VIEW"}));
}

int g_files_asked = 0;
uint16_t no_file(const char*, char*, uint16_t) {
    ++g_files_asked;
    return 0;
}

TEST_F(Navigate, FilesRunsTheHousekeepingDialog) {
    auto saved = utility_hooks().files_dialog;
    utility_hooks().files_dialog = no_file;
    g_files_asked = 0;
    EXPECT_EQ(command(5105), 0);
    EXPECT_EQ(g_files_asked, 1);
    utility_hooks().files_dialog = saved;
}

}  // namespace
