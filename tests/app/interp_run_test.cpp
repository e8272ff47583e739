// The run loop, the statement executor, ? with a print list, and programs
// read from program files.
#include <gtest/gtest.h>

#include <fstream>

#include "interp/executor.h"
#include "interp/programs.h"
#include "interp/services.h"
#include "interp_support.h"
#include "qx/errortext.h"
#include "qx/tokens.h"
#include "qxplat/dialogs.h"
#include "qxplat/dos.h"
#include "shell/textarea.h"
#include "testsupport.h"

using interptest::run_command;
using interptest::run_program;
using namespace qx::interp;

namespace {

// Traced results: 2^3^2 is 64, so ^ groups from the left, and -2^2 is 4, so the minus binds first.
// NOT 5 is -6, and a true comparison is -1. 30000 + 30000 does not wrap. 7 MOD 0 gives 0, and -7
// MOD 2 keeps the dividend's sign. "A" = "a" is false.
TEST(InterpRun, OperatorsPrintOnePerLine) {
    const auto ran = run_program({"? 2^3^2", "? -2^2", "? NOT 5", "? 1 = 1 AND 2 = 2", "? 30000 + 30000",
                                  "? 7 / 2", "? 7 MOD 0", "? -7 MOD 2", "? \"ab\" < \"abc\"", "? \"A\" = \"a\"",
                                  "? 0 ^ 0", "? 1e10 AND 0"});
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "64\n4\n-6\n-1\n60000\n3.5\n0\n-1\n-1\n0\n1\n0\n");
}

// INT(-1.5) rounds down to -2, and FIX(2.345, 2) gives 2.35. MID$ from past the end is empty.
// LEFT$ moves the leading blanks to the end and keeps the length. LIKE ignores case.
TEST(InterpRun, FunctionsPrintOnePerLine) {
    const auto ran = run_program({"? INT(-1.5)", "? FIX(2.345, 2)", "? \"[\" + MID$(\"   ab\") + \"]\"",
                                  "? \"[\" + MID$(\"hello\", 7) + \"]\"", "? \"[\" + LEFT$(\"  ab\") + \"]\"",
                                  "? \"Hello\" LIKE \"h*\""});
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "-2\n2.35\n[ ab  ]\n[]\n[ab  ]\n-1\n");
}

TEST(InterpRun, AnErrorEndsTheProgramAfterTheLinesBefore) {
    const struct {
        const char* line;
        uint16_t code;
    } cases[] = {{"? 1e10 AND 1", 25}, {"? LOG(0)", 27},       {"? CHR$(256)", 32},
                 {"? STR$(1, 10, 5)", 74}, {"? (1 + 2", 29}, {"? \"a\" - 1", 20},
                 {"? 12345678901234567", 38}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each failing line sits between two prints. Only "before" appears, and the run state
        // keeps the error number with the program no longer running.
        const auto ran = run_program({"? \"before\"", c.line, "? \"after\""});
        EXPECT_EQ(ran.code, c.code);
        EXPECT_EQ(ran.output, "before\n");
        EXPECT_EQ(g_run.err_number, c.code);
        EXPECT_FALSE(g_run.program_running);
    }
}

// A comma prints a blank and a semicolon nothing, and a trailing semicolon keeps the line open. &n
// pads to n characters left-aligned, &]n right-aligned and &|n centred; a width shorter than the
// text cuts it.
TEST(InterpRun, PrintListSeparatorsAndPrefixes) {
    const auto ran = run_program({"? 1, 2; 3", "? \"a\";", "? \"b\"", "? &5 \"x\"; \"|\"", "? &]5 \"x\"; \"|\"",
                                  "? &|5 \"x\"; \"|\"", "? &3 \"abcdef\"", "? &8.2 PI; \"|\"", "?",
                                  "? 1 ' a remark", "? 1 : ? 2", "? 3 ELSE ? 4"});
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output,
              "1 23\nab\nx    |\n    x|\n  x  |\nabc\n3.14        |\n\n1\n1\n2\n3\n");
}

TEST(InterpRun, ALineThatBeginsWithElseSkipsToItsEndIf) {
    // The leading ELSE skips the nested IF block along with its END IF and stops at the END IF of
    // its own level; the one-line IF b THEN needs none. With no END IF at all, the run ends with
    // 121.
    const auto ran = run_program(
        {"? 1", "ELSE", "? 2", "IF a THEN", "? 3", "IF b THEN ? 4", "END IF", "? 5", "END IF", "? 6"});
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "1\n6\n");
    const auto missing = run_program({"ELSE", "? 1"});
    EXPECT_EQ(missing.code, 121);
}

TEST(InterpRun, StatementCodes) {
    // A token above the table, a word that cannot begin a statement, a
    // statement of the forms' part run without a form.
    EXPECT_EQ(run_command("WHERE").code, 34);
    EXPECT_EQ(run_command("FORM").code, 114);
    EXPECT_EQ(run_command("\"a\" = 1").code, 108);
    // EXECUTESTATEMENT reads from g_run.pointer. REPORTERROR(0, code) then yields the error
    // number, here 17.
    const uint16_t code = catch_errors(TRAP_CALLBACK, [] {
        static char line[] = "\xFF\xFF\x24";
        g_run.pointer = line;
        EXECUTESTATEMENT();
    });
    EXPECT_EQ(REPORTERROR(0, code), 17);
    // A command line made only of colons runs nothing.
    const auto colons = run_command("::");
    EXPECT_EQ(colons.code, 0);
    EXPECT_EQ(colons.output, "");
}

TEST(InterpRun, RunStopsTheProgramAndAsksForARestart) {
    // chain_flags is cleared before and after, so RF2_RESTART can only come from this RUN and does
    // not reach later tests.
    g_run.chain_flags = 0;
    const auto ran = run_program({"? 1 : RUN : ? 2", "? 3"});
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "1\n");
    EXPECT_TRUE(g_run.chain_flags & RF2_RESTART);
    g_run.chain_flags = 0;
}

TEST(InterpRun, MisplacedKeywordNamesTheWord) {
    interptest::set_up();
    const uint16_t code = catch_errors(TRAP_CALLBACK, [] {
        static char line[] = "\xFF\xD0";  // WHERE
        g_run.pointer = line;
        EXECUTESTATEMENT();
    });
    EXPECT_EQ(code, 34);
    EXPECT_STREQ(QXGETERRORTEXT(), "WHERE");
    // Reporting the caught error clears its insert text before the next test.
    REPORTERROR(0, code);
}

TEST(InterpRun, RunningOffTheEndInsideAProcedureGives298) {
    // p has no END SUB, so after printing 1 the run reaches the program's last line while still
    // inside the procedure.
    const auto ran = run_program({"CALL p()", "SUB p()", "? 1"});
    EXPECT_EQ(ran.code, 298);
    EXPECT_EQ(ran.output, "1\n");
}

// Maps drive T to the test's temporary folder so RUN can name files on T:, and resets the drive
// table afterwards.
class InterpProgramFile : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        interptest::set_up();
        ASSERT_EQ(qxplat::dos_map_drive('T' - 'A', dir().c_str()), 0);
    }
    void TearDown() override {
        qxplat::dos_reset();
        TempDirTest::TearDown();
    }
    void write(const char* name, const std::string& body) {
        // Binary mode keeps the line ends exactly as written.
        std::ofstream(dir() / name, std::ios::binary) << body;
    }
    // Runs RUN "name" as the start road does, then the run request.
    interptest::Ran run_file(const std::string& name) {
        // Static because the lambdas given to catch_errors capture nothing, and g_run.pointer must
        // still point into the text while STMTRUN reads it.
        static std::string text;
        text = "\"T:\\" + name;
        const uint16_t stopped = catch_errors(TRAP_CALLBACK, [] {
            g_run.pointer = text.c_str();
            STMTRUN();
        });
        interptest::Ran ran;
        // A loaded program stops RUN with ERR_STOP. Any other code is a load failure, turned into
        // its number, such as 15 for a missing file.
        if (stopped != ERR_STOP) {
            ran.code = REPORTERROR(0, stopped) & ERR_NUMBER;
            return ran;
        }
        testing::internal::CaptureStdout();
        ran.code = catch_errors(TRAP_CALLBACK, [] { RUNPROGRAM(); });
        if (ran.code != ERR_STOP) ran.code = REPORTERROR(0, ran.code) & ERR_NUMBER;
        RESETRUNSTATE(1);
        // The text mirror is flushed first and then stdout, so everything printed is in the
        // capture before it is read.
        qx::shell::flush_text_mirror();
        std::fflush(stdout);
        ran.output = testing::internal::GetCapturedStdout();
        return ran;
    }
};

TEST_F(InterpProgramFile, TextProgramsAreCrunchedAsTheyAreRead) {
    write("HELLO.QXP", "? \"hi\"\r\n  ? 1 + 1\r\n\t' tab\r\n");
    const auto ran = run_file("HELLO.QXP");
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "hi\n2\n");
    EXPECT_TRUE(g_run.program->flags & PRG_FILEKIND);
    EXPECT_NE(std::string(g_run.program->file.path).find("HELLO.QXP"), std::string::npos);
}

TEST_F(InterpProgramFile, CrunchedBodiesAreStoredAsRead) {
    std::string line(" \xFF\x7B" "7");  // ? 7
    write("CRUNCH.QXP", "QXP\r\n" + line + "\r\n");
    auto ran = run_file("crunch.txt");  // the extension becomes .QXP
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "7\n");
    // A body after a "QXP" header line is taken as already crunched, so PRG_FILEKIND is clear. The
    // .QXR file with an "FDP" header comes back run-only and of the second kind.
    EXPECT_FALSE(g_run.program->flags & PRG_FILEKIND);
    write("SECOND.QXR", "FDP\r\n" + line + "\r\n");
    ran = run_file("SECOND.QXR");
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_TRUE(g_run.program->file_flags & PRGF_RUNONLY);
    EXPECT_TRUE(g_run.program->file_flags & PRGF_SECONDKIND);
}

TEST_F(InterpProgramFile, BadFilesAreRefused) {
    EXPECT_EQ(run_file("NONE.QXP").code, 15);
    write("BINARY.QXP", "? 1\r\n\x01\x02\r\n");
    testing::internal::CaptureStderr();
    auto ran = run_file("BINARY.QXP");
    const std::string box = testing::internal::GetCapturedStderr();
    EXPECT_NE(box.find("non-text"), std::string::npos);
    EXPECT_EQ(ran.code, 66);  // the lines read before the fault stay, but a cut program is not run
    EXPECT_EQ(ran.output, "");
    write("LONG.QXP", "? 1\r\n" + std::string(300, 'x') + "\r\n");
    testing::internal::CaptureStderr();
    // A 300-character line is refused with a "wrong format" box.
    run_file("LONG.QXP");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("wrong format"), std::string::npos);
}

}  // namespace

namespace {

TEST(InterpOpenPrograms, ManyProgramsWarnEveryEighth) {
    interptest::set_up();
    std::vector<PROGRAMRECORD*> made;
    PROGRAMRECORD* start = g_run.program;
    while (program_list()->count < 8) made.push_back(GETPROGRAM(GP_NEWFRESH, nullptr, 0));
    // Reading the log empties it, so only boxes shown from here on are counted.
    qxplat::headless::message_box_log();
    testing::internal::CaptureStderr();
    made.push_back(GETPROGRAM(GP_NEWFRESH, nullptr, 0));
    auto log = qxplat::headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("8 Program files are already open"), std::string::npos) << log[0];
    while (program_list()->count < 16) made.push_back(GETPROGRAM(GP_NEWQUIET, nullptr, PRG_HIDDEN));
    made.push_back(GETPROGRAM(GP_NEWFRESH, nullptr, 0));
    log = qxplat::headless::message_box_log();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("16 Program files"), std::string::npos) << log[0];
    // Closing them leaves the list as it was; closing the last program keeps it, emptied.
    for (PROGRAMRECORD* p : made) CLOSEPROGRAM(p);
    EXPECT_EQ(program_list()->count, 1u);
    EXPECT_EQ(g_run.program, start);
}

}  // namespace
