// Program files: the text form in UTF-8 and its refusals, the crunched and
// protected forms, names and extensions, and what happens to a program whose
// reading stopped.
#include "editors_support.h"
#include "qx/tokens.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "shell/textarea.h"

using namespace edtest;
using namespace qx::interp;

namespace {

class EditorsProgramFile : public EditorsTest {
protected:
    // Runs before the base teardown so that the base fixture's own cleanup still comes last.
    void TearDown() override {
        qx::editors::abandon_named_file_save();
        EditorsTest::TearDown();
    }
    // Runs the current program from its first line: the end code and output.
    interptest::Ran run_current() {
        // Collects the end code and the printed output of one run; the program already loaded is
        // the one that runs.
        interptest::Ran ran;
        testing::internal::CaptureStdout();
        // catch_errors with TRAP_CALLBACK turns a raised error into its code; ERR_STOP is the code
        // of a run that ended normally, and start() treats it the same way.
        ran.code = catch_errors(TRAP_CALLBACK, [] { RUNPROGRAM(); });
        // Any other code goes through REPORTERROR and is masked with ERR_NUMBER, which leaves the
        // bare number the tests compare with, such as 66.
        if (ran.code != ERR_STOP) ran.code = REPORTERROR(0, ran.code) & ERR_NUMBER;
        // Resets the run state whatever the outcome, so the next run or load in the same test
        // starts fresh.
        RESETRUNSTATE(1);
        // Both flushes must come before GetCapturedStdout. Text still held in the mirror or in the
        // stdio buffer would otherwise be missing from ran.output.
        qx::shell::flush_text_mirror();
        std::fflush(stdout);
        ran.output = testing::internal::GetCapturedStdout();
        return ran;
    }
    // RUN "name" as the start road runs a program file, then its run: the
    // code that ended each and what the run printed.
    struct Started {
        // ERR_STOP when the file loaded and control passed to its run. Otherwise it is the load's
        // error, such as 66 | ERR_REPORTED.
        uint16_t load = 0;
        // Filled only when load is ERR_STOP; otherwise it keeps its default, so its output stays
        // empty.
        interptest::Ran ran;
    };
    Started start(const std::string& name) {
        Started s;
        s.load = with_arguments("\"T:\\" + name + "\"", [] { STMTRUN(); }).code;
        if (s.load == ERR_STOP) s.ran = run_current();
        // Clears g_run.chain_flags, which STMTRUN may have set, before the next start in the same
        // test.
        g_run.chain_flags = 0;
        return s;
    }
    // Takes the statement's argument text. An empty text saves to the program's own file; "T:\D",
    // TEXT names a file and asks for the text form.
    Caught save(const std::string& arguments) {
        return with_arguments(arguments, [] { qx::editors::save_current_program(); });
    }
};

// A PRINT line whose string ends in é, written as the two UTF-8 bytes C3 A9. Loaded, it becomes
// the OEM byte 0x82.
const std::string kCafe = "? \"caf\xC3\xA9\"";  // UTF-8

TEST_F(EditorsProgramFile, TheTextFormIsUtf8WithAnyLineEnd) {
    // Runs twice, without and with the UTF-8 byte order mark EF BB BF, which must be skipped
    // rather than read as program text.
    for (const std::string& lead : {std::string(), std::string("\xEF\xBB\xBF")}) {
        // One file mixes a bare LF and a CRLF line end.
        write("T.QXP", lead + kCafe + "\n? 2\r\n");
        ASSERT_EQ(load("T.QXP").code, 0);
        // After loading, é is held as 0x82. The trailing empty string is the program's closing
        // empty line.
        EXPECT_EQ(lines_of(current()), (std::vector<std::string>{crunched("? \"caf\x82\""), crunched("? 2"), ""}));
        EXPECT_TRUE(current()->flags & PRG_FILEKIND);
        EXPECT_STREQ(current()->file.path, "T:\\T.QXP");
        // Printing converts back, so 0x82 goes out as C3 A9 again.
        EXPECT_EQ(run_current().output, "caf\xC3\xA9\n2\n");
    }
}

TEST_F(EditorsProgramFile, BadTextLinesAreRefusedNamingTheFileAndLine) {
    const struct {
        const char* name;
        std::string line;
        uint16_t code;
        // The line number the message must name, counted from 1 in the file.
        uint32_t at;
    } cases[] = {
        {"a NUL", std::string("? \"\0\"", 5), 66, 2},
        {"a lone 0xE9", "? \"\xE9\"", 66, 2},
        {"no OEM form", "? \"\xE2\x82\xAC\"", 66, 2},
        {"a control byte", "? \"\x07\"", 66, 2},
        {"256 characters", "? 2\n" + std::string(256, 'x'), 67, 3},
        {"tabs past 255 columns", std::string(31, '\t') + "? 12345678", 67, 2},
    };
    // Each body puts the bad text after "? 1". In the 256-character case the bad line is the
    // third, because its text starts with a good "? 2" line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string body = "? 1\n" + c.line + "\n? 3\n";
        write("T.QXP", body);
        testing::internal::CaptureStderr();
        const Started s = start("T.QXP");
        const std::string box = testing::internal::GetCapturedStderr();
        // ERR_REPORTED is set because the refusal was already shown; the box text is read from
        // stderr.
        EXPECT_EQ(s.load, c.code | ERR_REPORTED);
        EXPECT_EQ(s.ran.output, "");  // the lines read are kept but not run
        EXPECT_NE(box.find("T.QXP, line " + std::to_string(c.at)), std::string::npos) << box;
        // The lines read before the bad one stay in the program, but the file is marked
        // NFL_INCOMPLETE and left untouched on disk.
        EXPECT_EQ(lines_of(current()).front(), crunched("? 1"));
        EXPECT_TRUE(current()->file.flags & NFL_INCOMPLETE);
        EXPECT_EQ(read("T.QXP"), body);
    }
}

// A character the code page lacks is named, with the setting that holds it.
TEST_F(EditorsProgramFile, ACharacterTheCodePageLacksIsNamed) {
    // Saves the current OEM code page so it can be restored at the end, then forces 437 for the
    // cases.
    const int page = qxplat::oem_code_page();
    qxplat::set_oem_code_page(437);
    const struct {
        std::string line;
        const char* named;
    } cases[] = {
        {"? \"\xC3\xB8\"", "T.QXP, line 2: U+00F8 is not in code page 437 (QX_OEMCP=865 holds it)"},
        {"? \"\xE2\x82\xAC\"", "T.QXP, line 2: U+20AC is in no code page of QX_OEMCP (437, 865)"},
    };
    for (const auto& c : cases) {
        write("T.QXP", "? 1\n" + c.line + "\n");
        testing::internal::CaptureStderr();
        const Started s = start("T.QXP");
        const std::string box = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.load, 66 | ERR_REPORTED);
        EXPECT_NE(box.find(c.named), std::string::npos) << box;
    }
    // Under 865 the same ø line loads and prints back unchanged as C3 B8.
    qxplat::set_oem_code_page(865);
    write("T.QXP", "? 1\n" + cases[0].line + "\n");
    EXPECT_EQ(start("T.QXP").ran.output, "1\n\xC3\xB8\n");
    qxplat::set_oem_code_page(page);
}

TEST_F(EditorsProgramFile, ACrunchedFileSavesBackByteIdentical) {
    const std::string body = "QXP\r\n" + crunched("          ? 1 < 2 OR SGN(-1)") + "\r\n" +
                             crunched("             ? \"x\"") + "\r\n\r\n";
    for (const char* magic : {"QXP", "FDP"}) {
        // Swaps the magic line by replacing the first three bytes, giving "FDP\r\n..." for the
        // second pass.
        const std::string file = magic + body.substr(3);
        write("C.QXP", file);
        ASSERT_EQ(load("C.QXP").code, 0);
        // A crunched file is not of the text kind.
        EXPECT_FALSE(current()->flags & PRG_FILEKIND);
        EXPECT_EQ(save("").code, 0);
        // A save with no name writes the crunched form back, byte for byte the same as the file
        // that was read.
        EXPECT_EQ(read("C.QXP"), file);
        // After the save, the held flag is clear and a file stamp has been recorded.
        EXPECT_EQ(current()->file.flags & NFL_HELD, 0);
        EXPECT_NE(current()->file.stamp, 0u);
    }
}

TEST_F(EditorsProgramFile, TheTextFormSavesBackAsUtf8) {
    write("T.QXP", kCafe + "\n? 2\r\n");
    ASSERT_EQ(load("T.QXP").code, 0);
    EXPECT_EQ(save("").code, 0);
    // Line ends become CRLF, and the closing empty line adds the final "\r\n".
    EXPECT_EQ(read("T.QXP"), kCafe + "\r\n? 2\r\n\r\n");
    // SAVE name, TEXT writes the text form of a crunched program too.
    write("C.QXP", "QXP\r\n" + crunched("? 7") + "\r\n\r\n");
    ASSERT_EQ(load("C.QXP").code, 0);
    // The .QXP extension is added to D. After the save, the program is of the text kind and takes
    // the new path as its own.
    EXPECT_EQ(save("\"T:\\D\", TEXT").code, 0);
    EXPECT_EQ(read("D.QXP"), "? 7\r\n\r\n");
    EXPECT_TRUE(current()->flags & PRG_FILEKIND);
    EXPECT_STREQ(current()->file.path, "T:\\D.QXP");
}

TEST_F(EditorsProgramFile, AllThreeFormsCarryAwkwardTokensAndCountsAndRunAlike) {
    // Indentation counts 10 and 13 equal LF and CR, and the tokens include LT, OR and SGN. This
    // makes the line awkward for every form.
    write("P.QXP", "          ? 1 < 2 OR SGN(-1)\n             ? \"x\"\n? 3\n");
    ASSERT_EQ(load("P.QXP").code, 0);
    const std::vector<std::string> lines = lines_of(current());
    // A count of 10 is stored after the 0x1B escape; the tokens follow 0xFF markers.
    ASSERT_NE(lines[0].find("\x1B\x0A"), std::string::npos);
    ASSERT_NE(lines[0].find(std::string("\xFF") + char(TK_LT)), std::string::npos);
    ASSERT_NE(lines[0].find(std::string("\xFF") + char(TK_OR)), std::string::npos);
    ASSERT_NE(lines[0].find(std::string("\xFF") + char(TK_SGN)), std::string::npos);
    ASSERT_NE(lines[1].find("\x1B\x0D"), std::string::npos);
    const std::string output = run_current().output;
    EXPECT_EQ(output, "-1\nx\n3\n");
    ASSERT_EQ(load("P.QXP").code, 0);
    // With no TEXT argument, a program loaded from text is still saved as text.
    EXPECT_EQ(save("\"T:\\K\"").code, 0);  // a text program keeps its form
    ASSERT_EQ(load("P.QXP").code, 0);
    // Clearing PRG_FILEKIND makes PRGSAVEFILE write the crunched form to C.QXP.
    current()->flags &= static_cast<uint8_t>(~PRG_FILEKIND);  // as Save as Text off does
    EXPECT_EQ(with_arguments("\"T:\\C\"", [] { PRGSAVEFILE(g_run.program, 0, PSK_STATEMENT, 1); }).code, 0);
    EXPECT_EQ(with_arguments("\"T:\\S\"", [] { STMTPROTECT(); }).code, 0);

    const std::string protected_file = read("S.QXP");
    // A protected file opens with the QXPP magic line.
    ASSERT_EQ(protected_file.substr(0, 6), "QXPP\r\n");
    std::istringstream in(protected_file.substr(6));
    for (std::string line; std::getline(in, line);) {
        // Every line, even the closing empty one, keeps at least its CR, so no line read here is
        // empty.
        ASSERT_FALSE(line.empty());
        ASSERT_EQ(line.back(), '\r');
        line.pop_back();
        for (size_t i = 0; i < line.size(); ++i) {
            const auto c = uint8_t(line[i]);
            const auto before = i ? uint8_t(line[i - 1]) : 0;
            // 0xFF, 0x1B and 0x16 are the bytes after which a control byte may stand.
            const bool after_escape = before == 0xFF || before == 0x1B || before == 0x16;
            if (c == 0xFF) {
                EXPECT_LT(i + 1, line.size()) << "a marker without its token";
            }
            if (c < 0x20 && c != 0x1B && c != 0x16) {
                EXPECT_TRUE(after_escape) << i;
            }
        }
        EXPECT_EQ(line.find("? "), std::string::npos);  // nothing in the clear
    }
    // Text, crunched and protected files each load to the same lines and print the same output.
    for (const char* name : {"K.QXP", "C.QXP", "S.QXP"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(load(name).code, 0);
        EXPECT_EQ(lines_of(current()), lines);
        EXPECT_EQ(run_current().output, output);
    }
    // S.QXP was loaded last, so the current program carries PRG_PROTECTED.
    EXPECT_TRUE(current()->flags & PRG_PROTECTED);
    EXPECT_EQ(read("C.QXP").substr(0, 5), "QXP\r\n");
    EXPECT_EQ(read("K.QXP").substr(0, 12), "          ? ");
}

TEST_F(EditorsProgramFile, NamesExtensionsAndMagicLines) {
    write("X.QXP", "? 1\r\n");
    // The name X.TXT loads X.QXP, and the path that is kept has the .QXP extension.
    ASSERT_EQ(load("X.TXT").code, 0);  // the extension becomes .QXP
    EXPECT_STREQ(current()->file.path, "T:\\X.QXP");
    write("Y.QXR", "? 2\r\n");
    ASSERT_EQ(load("Y.QXR").code, 0);
    EXPECT_TRUE(current()->file_flags & PRGF_RUNONLY);
    // Saving a .QXR program under a plain name writes Z.QXR, never Z.QXP.
    EXPECT_EQ(save("\"T:\\Z\"").code, 0);  // a run-only program stays run-only
    EXPECT_EQ(read("Z.QXR"), "? 2\r\n\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir() / "Z.QXP"));

    write("L.QXP", "qxp\r\n? 3\r\n");  // a magic in lower case is program text
    ASSERT_EQ(load("L.QXP").code, 0);
    EXPECT_EQ(lines_of(current()).front(), crunched("qxp"));
    // An empty file, and a file holding only a magic line, each load as a program of one empty
    // line.
    for (const std::string& body : {std::string(), std::string("QXP\r\n"), std::string("QXPP\r\n")}) {
        write("E.QXP", body);
        ASSERT_EQ(load("E.QXP").code, 0);
        EXPECT_EQ(lines_of(current()), std::vector<std::string>{""});
    }
    // A missing file fails with 15, and an empty name fails with 40.
    EXPECT_EQ(load("NONE").code, 15);
    EXPECT_EQ(with_arguments("\"\"", [] { PRGLOADFILE(0); }).code, 40);
}

TEST_F(EditorsProgramFile, ACutProgramIsNotSavedOverItsFile) {
    const std::string body = "? 1\n? \"\x07\"\n? 3\n";
    write("CUT.QXP", body);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load("CUT.QXP").code, 66 | ERR_REPORTED);
    testing::internal::GetCapturedStderr();
    const Caught refused = save("");
    // A save to its own file is refused with 67, and the message text is the file's path.
    EXPECT_EQ(refused.code, 67);
    EXPECT_EQ(refused.text, "T:\\CUT.QXP");
    EXPECT_EQ(read("CUT.QXP"), body);
    // Under another name it is saved, and that name becomes the program's.
    EXPECT_EQ(save("\"T:\\WHOLE\"").code, 0);
    // Only the lines that were read are written, followed by the closing empty line.
    EXPECT_EQ(read("WHOLE.QXP"), "? 1\r\n\r\n");
    EXPECT_STREQ(current()->file.path, "T:\\WHOLE.QXP");
    EXPECT_FALSE(current()->file.flags & NFL_INCOMPLETE);
    // With the new name and NFL_INCOMPLETE clear, saving to its own file works again.
    EXPECT_EQ(save("").code, 0);
}

TEST_F(EditorsProgramFile, InsertingAFileAndMeasuringLines) {
    write("M.QXP", "? 1\r\n? 4\r\n");
    ASSERT_EQ(load("M.QXP").code, 0);
    write("I.QXP", "QXP\r\n" + crunched("? 2") + "\r\n" + crunched("? 3") + "\r\n");
    EXPECT_EQ(with_arguments("\"T:\\I\"", [] { PRGINSERTFILE(); }).code, 0);
    // The inserted lines come after "? 4" and before the closing empty line.
    EXPECT_EQ(lines_of(current()), (std::vector<std::string>{crunched("? 1"), crunched("? 4"), crunched("? 2"),
                                                             crunched("? 3"), ""}));
    write("P.QXP", "QXPP\r\nwhatever\r\n");
    // Inserting the protected file returns 0 but adds no line, so the count stays 5.
    EXPECT_EQ(with_arguments("\"T:\\P\"", [] { PRGINSERTFILE(); }).code, 0);
    EXPECT_EQ(lines_of(current()).size(), 5u);
    // After the inserts the program is marked for remeasuring. PRGMEASURELINES clears that mark.
    EXPECT_TRUE(current()->flags & PRG_REMEASURE);
    PRGMEASURELINES(current(), nullptr);
    EXPECT_FALSE(current()->flags & PRG_REMEASURE);
    // The width is 4 because the uncruncher shows the line with a leading space.
    EXPECT_EQ(first_program_line(current())->editor_word, 4);  // " ? 1": as the uncruncher shows it
}

TEST_F(EditorsProgramFile, TestCommaKeyword) {
    const struct {
        const char* text;
        uint16_t result;
        bool comma_taken;
    } cases[] = {{", TEXT", TK_TEXT, true}, {", APPEND", 0, true}, {"TEXT", 0, false}, {"", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint16_t got = 0;
        const char* before = nullptr;
        with_arguments(c.text, [&] {
            // The pointer is taken inside with_arguments, where it already points at the argument
            // text.
            before = g_run.pointer;
            got = TESTCOMMAKEYWORD(TK_TEXT);
        });
        EXPECT_EQ(got, c.result);
        EXPECT_EQ(g_run.pointer != before, c.comma_taken);
    }
}

}  // namespace

namespace {

TEST_F(EditorsProgramFile, AChangedProgramIsOfferedForSavingBeforeItIsClosed) {
    write("Q.QXP", "? 1\r\n");
    ASSERT_EQ(load("Q.QXP").code, 0);
    PROGRAMRECORD* program = current();
    // Marks the program changed and adds a first line, so closing it must ask before it drops the
    // change.
    program->file.flags |= NFL_CHANGED;
    insert_program_line(program, reinterpret_cast<PROGRAMLINE*>(program->lines.first), crunched("? 0").c_str(), -1);
    qxplat::headless::message_box_script({qxplat::IDCANCEL});
    // A Cancel answer aborts the close with 11 | ERR_SILENT, and the program keeps all three
    // lines.
    EXPECT_EQ(caught([&] { PRGCLOSEPROGRAMS(1, program); }).code, 11 | ERR_SILENT);
    auto asked = qxplat::headless::message_box_log();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("Save current program changes?: Q.QXP"), std::string::npos) << asked[0];
    EXPECT_EQ(lines_of(program).size(), 3u);  // kept
    qxplat::headless::message_box_script({qxplat::IDYES});
    EXPECT_EQ(caught([&] { PRGCLOSEPROGRAMS(1, program); }).code, 0);
    // A Yes answer saves before closing, with the inserted line first.
    EXPECT_EQ(read("Q.QXP"), "? 0\r\n? 1\r\n\r\n");
    // Drains the log so the next check sees only the question about the text.
    qxplat::headless::message_box_log();
    // A changed text is offered the same way before the buffer is emptied.
    qx::editors::text_buffer()->file.flags |= NFL_CHANGED;
    qxplat::headless::message_box_script({qxplat::IDNO});
    // A No answer lets the buffer be emptied without saving, and returns 0.
    EXPECT_EQ(caught([] { TXRESETBUFFER(0); }).code, 0);
    asked = qxplat::headless::message_box_log();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("Save current text changes?: (untitled)"), std::string::npos) << asked[0];
    // Clears the scripted answers so later tests start with none.
    qxplat::headless::message_box_script({});
}

}  // namespace
