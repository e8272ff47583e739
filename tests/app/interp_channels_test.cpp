// Output and input channels, the output statements, the context
// statements, the extended functions and the function keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "interp/channels.h"
#include "interp/context.h"
#include "interp/convert.h"
#include "interp/keys.h"
#include "interp/outputstmt.h"
#include "interp_support.h"
#include "qxplat/dialogs.h"
#include "qxplat/dos.h"
#include "testsupport.h"

using interptest::run_command;
using interptest::run_program;
using namespace qx::interp;

namespace {

// Fixture for channel tests: a temporary folder reachable as drive T, and a TearDown that puts the
// channel settings back to page length 66, width 80 and feed mode 0, with the error number
// cleared. A test that changes PG or leaves a file open therefore does not leak into the next one.
class InterpChannels : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        interptest::set_up();
        // Drive index 'T' - 'A' is 19. Mapping it to the fixture's folder lets programs name files
        // as "T:\NAME" while the test reads them back through dir().
        ASSERT_EQ(qxplat::dos_map_drive('T' - 'A', dir().c_str()), 0);
    }
    void TearDown() override {
        // Both channels are reset before the drive mapping is undone. This order means any file a
        // failed program left open is closed while its path still resolves.
        RESETOUTPUTCHANNEL();
        RESETINPUTCHANNEL();
        g_channels.page_length = 66;
        g_channels.width = 80;
        g_channels.feed_mode = 0;
        g_run.err_number = 0;
        qxplat::dos_reset();
        TempDirTest::TearDown();
    }
    // The file is written in binary so CR LF, ^Z and other control bytes reach the file exactly as
    // given.
    void write(const char* name, const std::string& body) { std::ofstream(dir() / name, std::ios::binary) << body; }
    std::string read(const char* name) {
        std::ifstream f(dir() / name, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

// The trailing semicolon keeps "a" and "b" on one line, and the NUL from CHR$(0) does not reach
// the file, giving "abc". APPEND adds "d" after it. Once both channels are closed, "screen" goes
// to the captured screen output only.
TEST_F(InterpChannels, OutputFilesAppendAndReturnToTheScreen) {
    const auto ran = run_program({"OPEN \"T:\\OUT.TXT\" FOR OUTPUT", "? \"a\";", "? \"b\" + CHR$(0) + \"c\"",
                                  "CLOSE OUTPUT", "OPEN \"T:\\OUT.TXT\" APPEND : ? \"d\" : CLOSE APPEND",
                                  "? \"screen\""});
    // Programs in these tests that run past their last line report ERR_STOP.
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(read("OUT.TXT"), "abc\r\nd\r\n");
    EXPECT_EQ(ran.output, "screen\n");
    EXPECT_EQ(g_output_kind, OUT_SCREEN);
}

// Each case sets PG, writes to P.TXT and compares the bytes. With width 10, 25 letters break into
// 10, 10 and 5. With page length 2, a form feed comes before the third line unless the third PG
// value is 0; with 1, 2 the feed becomes two extra CR LF. With width 4, the tab stays one
// unexpanded byte in the file.
TEST_F(InterpChannels, PagedFilesBreakLinesAndFeedPages) {
    const struct {
        const char* pg;
        const char* body;
        const char* bytes;
    } cases[] = {
        {"PG 66, 10", "\"abcdefghijklmnopqrstuvwxy\"", "abcdefghij\r\nklmnopqrst\r\nuvwxy\r\n"},
        {"PG 2", "\"a\" : ? \"b\" : ? \"c\"", "a\r\nb\r\n\fc\r\n"},
        {"PG 2, 80, 0, 0", "\"a\" : ? \"b\" : ? \"c\"", "a\r\nb\r\nc\r\n"},
        {"PG 2, 80, 1, 2", "\"a\" : ? \"b\" : ? \"c\"", "a\r\nb\r\n\r\n\r\nc\r\n"},
        {"PG 66, 4", "\"a\" + CHR$(9) + \"bcdef\"", "a\tbcd\r\nef\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pg);
        const auto ran = run_program({c.pg, std::string("OUTPUT TO \"T:\\P.TXT\" ") + c.body, "CLOSE OUTPUT"});
        EXPECT_EQ(ran.code, ERR_STOP);
        EXPECT_EQ(read("P.TXT"), c.bytes);
    }
}

// INPUT stops at the comma, so a$ = "x" and b$ = "y", while INPUT LINE takes the whole next line.
// &3 limits d$ to three characters: n% = 12 prints 13, then "abc". By the last INPUT LINE the file
// is spent, so e$ is empty. INPUT after CLOSE INPUT fails with 95 and leaves input_ended at -1.
TEST_F(InterpChannels, InputReadsFieldsAndLines) {
    write("IN.TXT", "x,y\r\nlast line\r\n12,abcdef\r\n");
    const auto ran = run_program({"OPEN \"T:\\IN.TXT\" FOR INPUT : INPUT a$ : INPUT b$ : INPUT LINE c$",
                                  "? a$ + \"|\" + b$ + \"|\" + c$", "INPUT n% : INPUT &3, d$ : ? n% + 1; d$",
                                  "INPUT LINE e$ : INPUT LINE e$ : ? \"[\" + e$ + \"]\"", "CLOSE INPUT",
                                  "INPUT f$"});
    EXPECT_EQ(ran.code, 95);
    EXPECT_EQ(ran.output, "x|y|last line\n13abc\n[]\n");
    EXPECT_EQ(g_channels.input_ended, -1);
}

TEST_F(InterpChannels, InputLineModes) {
    // The length 21 is passed explicitly because the text holds control bytes. The literal is
    // split after \x01 and \x02 so that the following letters are not read as more hex digits.
    write("T.TXT", std::string("a\tb\r\n\x01" "coded\x04\n\x02" "x\x1A" "rest\n", 21));
    OPENINPUTFILE("T:\\T.TXT");
    char buffer[4001];
    uint16_t flags = 0;
    // The return value is one more than the length of the text read: 9 characters give 10 and
    // "coded" gives 6. In IL_TEXT mode the tab is widened to column 8, "a" plus seven spaces.
    EXPECT_EQ(INPUTLINE(buffer, 0, IL_TEXT, &flags), 10);
    EXPECT_STREQ(buffer, "a       b");
    EXPECT_EQ(flags, 0x80);
    EXPECT_EQ(INPUTLINE(buffer, 0, IL_CODED, &flags), 6);
    EXPECT_STREQ(buffer, "coded");
    EXPECT_EQ(flags, 0x10);
    EXPECT_EQ(INPUTLINE(buffer, 0, IL_TEXT, &flags), 2);  // ^Z ends the input
    EXPECT_STREQ(buffer, "x");
    EXPECT_EQ(INPUTLINE(buffer, 0, 0, &flags), 0);  // nothing after it is read
    CLOSEINPUTFILE();
    write("R.TXT", "rest\n");
    OPENINPUTFILE("T:\\R.TXT");
    // A maximum of 3 leaves room for two characters and the NUL, so "rest" yields "re". Because
    // the line end was not reached, flag 0x80 is not set.
    EXPECT_EQ(INPUTLINE(buffer, 3, 0, &flags), 3);  // the maximum stops the reading
    EXPECT_STREQ(buffer, "re");
    EXPECT_EQ(flags & 0x80, 0);
    CLOSEINPUTFILE();
}

// Each line runs as a one-line program. The expected text is the name or word the error carries,
// such as the unfound path or the missing TO, and is empty where the error names nothing.
TEST_F(InterpChannels, StatementErrors) {
    const struct {
        const char* line;
        uint16_t code;
        const char* text;
    } cases[] = {
        {"OPEN \"\" FOR OUTPUT", 40, ""},       {"OPEN \"T:\\A\" FOR KEY", 41, ""},
        {"OPEN \"T:\\NONE\\A\" FOR INPUT", 15, "T:\\NONE\\A"},
        {"PG 0", 41, ""},                       {"PG 10, 0", 41, ""},
        {"FG 0", 27, ""},                       {"BG 5", 27, ""},
        {"OUTPUT \"x\"", 110, "TO"},            {"OUTPUT TO \"\"", 40, ""},
        {"LIST \"\"", 40, ""},                  {"NUMDELIM \",,\"", 224, ",,"},
        {"NUMDELIM \",.;\"", 28, ""},           {"NUMDELIM \",\"", 28, ""},
        {"DIRECTORY \"T:\\NOWHERE\"", 12, "T:\\NOWHERE"},
        {"KEY 41, \"x\"", 27, ""},              {"LOAD KEY \"\"", 40, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto ran = run_program({c.line});
        EXPECT_EQ(ran.code, c.code);
        EXPECT_EQ(ran.text, c.text);
    }
}

// LIST widens the tab to column 8 and drops the \x07 byte from the listing.
TEST_F(InterpChannels, ListExpandsTabs) {
    write("L.TXT", "a\tb\r\n\x07z\r\n");
    const auto ran = run_program({"LIST \"T:\\L.TXT\"", "? \"end\""});
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "a       b\nz\nend\n");
}

// DATEBASE replaces only the half of the format its picture describes. A time picture keeps the
// date bytes, and a date picture keeps tsep '.'. The picture is then rendered and parsed back to
// check that the date part survives the round trip.
TEST_F(InterpChannels, DatebaseKeepsTheOtherPart) {
    DATEFORMAT* f = program_date_format();
    const DATEFORMAT saved = *f;
    ASSERT_EQ(SETDATEFORMATTEXT(f, "dd/mm/yy"), 0);
    ASSERT_EQ(SETDATEFORMATTEXT(f, "hh:mm"), 0);
    const DATEFORMAT date_and_time = *f;
    EXPECT_EQ(run_command("DATEBASE \"hh.mm.ss\"").code, 0);
    EXPECT_EQ(std::memcmp(f, &date_and_time, 4), 0);  // the date part stays
    EXPECT_EQ(f->tsep, '.');
    EXPECT_EQ(f->tflags & DF_SECONDS, DF_SECONDS);
    EXPECT_EQ(f->tflags & DF_TIME, 0);
    EXPECT_EQ(run_command("DATEBASE \"yyyy-mm-dd\"").code, 0);
    EXPECT_EQ(f->tsep, '.');  // the time part stays
    EXPECT_EQ(f->sep1, '-');
    char picture[32];
    ASSERT_EQ(DATEFORMATPICTURE(f, picture), 0);
    DATEFORMAT back{};
    EXPECT_EQ(FILEPARSEDFORM(picture, &back), 0);
    EXPECT_EQ(std::memcmp(&back, f, 4), 0);
    *f = saved;
}

// The return value is the path's length. A backslash is inserted only when the folder text is
// longer than a drive and lacks one, so "C:" + "A.TXT" gives 7 characters, "C:A.TXT".
TEST(InterpContext, MakePath) {
    char out[160];
    EXPECT_EQ(MAKEPATH(out, "", "A.TXT"), 5);
    EXPECT_STREQ(out, "A.TXT");
    EXPECT_EQ(MAKEPATH(out, "C:", "A.TXT"), 7);
    EXPECT_STREQ(out, "C:A.TXT");
    MAKEPATH(out, "C:\\DIR\\", "A");
    EXPECT_STREQ(out, "C:\\DIR\\A");
    MAKEPATH(out, "C:\\DIR", "A");
    EXPECT_STREQ(out, "C:\\DIR\\A");
    EXPECT_EQ(CHANGEDIRECTORY(""), 0);
}

// Each expression is printed with "?". Successful cases compare the screen output; failing ones
// compare the error text, which names the function or the bad argument. For example, SLN(1000,
// 100, 9) = (1000 - 100) / 9 = 100, and FACT(171) fails with 27 because 171! exceeds the double
// range. FN names match in either case.
TEST(InterpFn, ValuesAndErrors) {
    const struct {
        const char* expression;
        const char* shown;
        uint16_t code;
        const char* text;
    } cases[] = {
        {"FN PMT(0, 10, 1000, 0, 0)", "-100", 0, ""},
        {"FN SLN(1000, 100, 0)", "900", 0, ""},
        {"FN SLN(1000, 100, 9)", "100", 0, ""},
        {"FN HEX(255)", "FF", 0, ""},
        {"FN HEX(0)", "0", 0, ""},
        {"FN HEX(-1)", "FFFFFFFF", 0, ""},
        {"FN DEC(\"ff\")", "255", 0, ""},
        {"FN DEC(\"\")", "0", 0, ""},
        {"FN PHONE(\"5551234567\")", "(555) 123-4567", 0, ""},
        {"FN PHONE(\"555 1234\")", "555-1234", 0, ""},
        {"FN PHONE(\"55512345678\")", "55512345678", 0, ""},
        {"FN fact(0) + FN FACT(1)", "2", 0, ""},
        {"FN FACT(5)", "120", 0, ""},
        {"FN FV(0, 10, -100, 0, 0)", "1000", 0, ""},
        {"FN PV(0, 10, -100)", "1000", 0, ""},
        {"FN NPER(0, -100, 1000)", "10", 0, ""},
        {"INT(FN RATE(10, -100, 800) * 10000)", "427", 0, ""},
        {"FN ROOT(\"C:\\DATA\\CUST.QXD\")", "CUST", 0, ""},
        {"FN NAME(\"C:\\DATA\\CUST.QXD\")", "CUST.QXD", 0, ""},
        {"FN ALPHA(\"a1-b2\") + FN NUMERIC(\"a1-b2\")", "ab12", 0, ""},
        {"FN FACT(171)", "", 27, "FACT"},
        {"FN DEC(\"G\")", "", 41, "G"},
        {"FN FACT(\"x\")", "", 22, "FACT"},
        {"FN ALPHA(5)", "", 23, "ALPHA"},
        {"FN PMT(0.1, 0, 1000)", "", 27, "PMT"},
        {"FN PMT(0.1, 10, 1000, 0, 2)", "", 27, "PMT"},
        {"FN NPER(0.1, 0, 1000)", "", 27, "NPER"},
        {"FN NPER(0.1, 100, 1000, 5000)", "", 27, "NPER"},
        {"FN PMT(0.1, 10, \"x\")", "", 32, "PMT"},
        {"FN NOPE(1)", "", 32, "FN"},
        {"FN FACT 1", "", 30, ""},
        {"FN FACT(1, 2)", "", 29, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const auto ran = run_command(std::string("? ") + c.expression);
        EXPECT_EQ(ran.code, c.code);
        if (c.code) EXPECT_EQ(ran.text, c.text);
        else EXPECT_EQ(ran.output, std::string(c.shown) + "\n");
    }
    // This plain TEST has no fixture TearDown, so the error number set by the failing cases is
    // cleared here.
    g_run.err_number = 0;
}

// "~" is stored as a quote, so key 3 becomes a"b". KEY 40 is also accepted without a comma. SAVE
// KEY adds .QXK and writes 41 CR LF lines, keys 0 to 40, leaving unset keys empty. LOAD KEY
// replaces every key: key 0's "q" is gone and key 3 is back. The fourth listing line shows key 3.
TEST_F(InterpChannels, KeyFilesRoundTrip) {
    const auto ran = run_program({"KEY 3, \"a~b~\" : KEY 40 \"last\" : SAVE KEY \"T:\\K1\"", "KEY 3, \"zz\" : KEY 0, \"q\"",
                                  "LOAD KEY \"T:\\K1\"", "KEY"});
    EXPECT_EQ(ran.code, ERR_STOP);
    std::string expected;
    for (int n = 0; n < 41; ++n) expected += (n == 3 ? "a\"b\"" : n == 40 ? "last" : "") + std::string("\r\n");
    EXPECT_EQ(read("K1.QXK"), expected);
    std::istringstream lines(ran.output);
    std::string line;
    for (int n = 0; n < 4; ++n) std::getline(lines, line);
    EXPECT_EQ(line, "3   a\"b\"");
    EXPECT_EQ(function_key_text(0), nullptr);
    EXPECT_STREQ(function_key_text(40), "last");
    EXPECT_STREQ(key_file_lock()->path, "T:\\K1.QXK");

    // An empty line in a key file leaves that key unset, as do keys past the file's last line.
    // CLEARKEYS also empties the lock's recorded path.
    write("K2.QXK", "one\r\n\r\nthree\r\n");
    EXPECT_EQ(run_program({"LOAD KEY \"T:\\K2\""}).code, ERR_STOP);
    EXPECT_STREQ(function_key_text(0), "one");
    EXPECT_EQ(function_key_text(1), nullptr);
    EXPECT_STREQ(function_key_text(2), "three");
    EXPECT_EQ(function_key_text(3), nullptr);
    CLEARKEYS();
    EXPECT_EQ(key_file_lock()->path[0], 0);
}

// Replacing an existing file asks first. Cancel gives error 11 and leaves the file unchanged; OK
// writes it, with an empty first line for key 0 and "new" for key 1.
TEST_F(InterpChannels, SaveKeyAsksBeforeReplacingAnotherFile) {
    write("K3.QXK", "old\r\n");
    qxplat::headless::message_box_script({qxplat::IDCANCEL});
    auto ran = run_command("KEY 1, \"new\" : SAVE KEY \"T:\\K3\"");
    EXPECT_EQ(ran.code, 11);
    EXPECT_EQ(read("K3.QXK"), "old\r\n");
    qxplat::headless::message_box_script({qxplat::IDOK});
    ran = run_command("SAVE KEY \"T:\\K3\"");
    EXPECT_EQ(ran.code, 0);
    EXPECT_EQ(read("K3.QXK").substr(0, 7), "\r\nnew\r\n");
    qxplat::headless::message_box_log();
    CLEARKEYS();
}

}  // namespace

namespace {

// QX_WINDIR is pointed at the temporary folder so the print job's PDF lands under its print
// subfolder. The variable is restored right after the run. PRINT and UL ON output go to the
// printer; only DISPLAY reaches the screen.
TEST_F(InterpChannels, PrintStartsAJobOnThePrinter) {
    const char* saved = std::getenv("QX_WINDIR");
    const std::string keep = saved ? saved : "";
    setenv("QX_WINDIR", dir().c_str(), 1);
    const auto ran = run_program({"PRINT \"on paper\"", "UL ON : ? \"more\" : DISPLAY \"screen\""});
    if (saved) setenv("QX_WINDIR", keep.c_str(), 1);
    else unsetenv("QX_WINDIR");
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "screen\n");
    EXPECT_EQ(g_output_kind, OUT_SCREEN);
    EXPECT_TRUE(std::filesystem::exists(dir() / "print" / "Quaxel.pdf"));
}

}  // namespace

namespace {

// An empty clause gives the full word 0x7FF with layout 0, and ALL sets layout 2. A USING list
// clears the word and sets only the bits its nonzero items select.
TEST(InterpPrintOptions, UsingBuildsTheOptionsWord) {
    interptest::set_up();
    const struct {
        const char* clause;
        uint16_t word;
        uint16_t layout;
    } cases[] = {
        {"", 0x7FF, 0},
        {"ALL", 0x7FF, 2},
        {"PAGE USING 1, 0, 0, 0, 0, 0, 0", 0, 0},
        {"USING 0, 0, 0, 0, 0, 0, 0, 0", 0, 0},
        {"ALL USING 1, 1", 0x7FF, 3},
        {"USING 0, 0, 1, 0, 1, 0, 0, 0, 0, 1", 0x8000 | 0x0010 | 0x0003, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clause);
        // The string is static so the text g_run.pointer is left pointing at outlives the test.
        static std::string code;
        code = interptest::crunch(c.clause);
        // Layout starts at 99 so that a parse that never sets it is visible in the comparison.
        uint16_t layout = 99, word = 0;
        const uint16_t err = catch_errors(TRAP_CALLBACK, [&] {
            g_run.pointer = code.c_str();
            word = PARSEPRINTOPTIONS(&layout);
        });
        EXPECT_EQ(err, 0);
        EXPECT_EQ(word, c.word);
        EXPECT_EQ(layout, c.layout);
    }
}

}  // namespace
