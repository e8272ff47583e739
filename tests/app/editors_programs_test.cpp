// Program files through the main program: the programs of
// tests/programs/editors, the text form's refusals, and the crunched,
// protected and text forms written by one run and run by the next.
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "program_runner.h"
#include "qx/cruncher.h"
#include "qxplat/gdi.h"
#include "screen_golden.h"

namespace {

class EditorsPrograms : public qxtest::ProgramsTest {
protected:
    std::string read(const std::string& name) { return qxtest::file_text(dir() / name); }
    Run qx30(const std::string& name) {
        Run r = run("qx30", name);
        r.err = qxtest::program_errors(r.err);
        return r;
    }
};

TEST_F(EditorsPrograms, EachProgramWritesWhatItShould) {
    run_programs("editors", {.copy_folder = true, .at_least = 6});
}

TEST_F(EditorsPrograms, BadTextLinesStopTheStartWithTheirFileAndLine) {
    const struct {
        const char* name;
        std::string second, third;
        const char* message;
        int line;
    } cases[] = {
        {"256 characters in line 3", "? 2", std::string(256, 'x'), "File data in wrong format", 3},
        {"a NUL", std::string("? \"\0\"", 5), "? 3", "File contains non-text characters", 2},
        {"a lone 0xE9", "? \"\xE9\"", "? 3", "File contains non-text characters", 2},
        {"a character without an OEM form", "? \"\xE2\x82\xAC\"", "? 3", "File contains non-text characters", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = "? 1\n" + c.second + "\n" + c.third + "\n";
        write("T.QXP", body);
        const Run r = qx30("T.QXP");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("T.QXP, line " + std::to_string(c.line)), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(read("T.QXP"), body);
    }
}

TEST_F(EditorsPrograms, TheThreeFormsRunAlikeAndSaveBack) {
    const std::string program = "? \"start\"\nPROTECT \"S\"\nSAVE \"K\", TEXT\n          ? 1 < 2 OR SGN(-1)\n"
                                "             ? \"x\"\n";
    write("T.QXP", program);
    const Run first = qx30("T.QXP");
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.out, "start\n-1\nx\n");
    const std::string protected_form = read("S.QXP");
    const std::string text_form = read("K.QXP");
    EXPECT_EQ(protected_form.substr(0, 6), "QXPP\r\n");
    // The text as the uncruncher spells it, with the indentation as typed.
    EXPECT_EQ(text_form, "? \"start\"\r\nPROTECT \"S\"\r\nSAVE \"K\", TEXT \r\n          ? 1 < 2 OR SGN ( - 1)\r\n"
                         "             ? \"x\"\r\n\r\n");
    // The text form runs alike and writes itself again as it was.
    const Run text_run = qx30("K.QXP");
    EXPECT_EQ(text_run.out, first.out);
    EXPECT_EQ(text_run.status, 0) << text_run.err;
    EXPECT_EQ(read("K.QXP"), text_form);
    // The protected program saves itself protected again, byte for byte, and
    // never in the clear: its SAVE ..., TEXT writes a protected file too.
    const Run protected_run = qx30("S.QXP");
    EXPECT_EQ(protected_run.out, first.out);
    EXPECT_EQ(protected_run.status, 0) << protected_run.err;
    EXPECT_EQ(read("S.QXP"), protected_form);
    EXPECT_EQ(read("K.QXP").substr(0, 6), "QXPP\r\n");

    // A crunched file saves back as it was.
    std::string crunched = "QXP\r\n";
    for (const char* source : {"? \"crunched\"", "          ? 1 < 2 OR SGN(-1)", "SAVE", ""}) {
        std::vector<char> out(200);
        if (source[0]) CBCRUNCH(source, out.data(), 1);
        crunched += std::string(out.data()) + "\r\n";
    }
    write("C.QXP", crunched);
    const Run crunched_run = qx30("C.QXP");
    EXPECT_EQ(crunched_run.out, "crunched\n-1\n");
    EXPECT_EQ(crunched_run.status, 0) << crunched_run.err;
    EXPECT_EQ(read("C.QXP"), crunched);
}

TEST_F(EditorsPrograms, ARunOnlyProgramSavesAsRunOnly) {
    write("Y.QXR", "? \"run-only\"\r\nSAVE \"Z.QXP\"\r\n");
    const Run r = qx30("Y.QXR");
    EXPECT_EQ(r.out, "run-only\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("Z.QXR"), "? \"run-only\"\r\nSAVE \"Z.QXP\"\r\n\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir() / "Z.QXP"));
}

}  // namespace

namespace {

// The editor's part of a screenshot compared with (or, with
// QX_UPDATE_GOLDEN=1, written to) a PNG of tests/data/shell.
::testing::AssertionResult editor_part_matches(const std::string& shot, const std::filesystem::path& root,
                                               const std::string& name) {
    // The editor's first place on the screen, its caption and first lines.
    return qxtest::shot_matches_png(shot, qxplat::RECT{32, 48, 32 + 640, 48 + 120},
                                    (root / "tests" / "data" / "shell" / (name + ".png")).string(), name);
}

TEST_F(EditorsPrograms, EditCurrentShowsTheProgramInTheEditor) {
    write("SHOWME.QXP", "REM greeting\n? \"hi\"\nEDIT CURRENT\n");
    const Run r = run("qx30", "SHOWME.QXP", "", "QX_SCREENSHOT=ed.png");
    EXPECT_EQ(r.out, "hi\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(editor_part_matches((dir() / "ed.png").string(), source_root(), "editor-showme"));
}

TEST_F(EditorsPrograms, AskStillReadsItsLineFromStandardInput) {
    write("ASKNAME.QXP", "ASK \"Name\"; n$ : ? \"Hello \" + n$\n");
    const Run r = run("qx30", "ASKNAME.QXP", "Bob\n");
    EXPECT_EQ(r.out, "NameBob\nHello Bob\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
