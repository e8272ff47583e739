// Bar programs: the recorded statements of objects, the writer and the
// shape check of menu and icon-bar programs, saving trees with their limits
// and names, and loading a bar program into the scratch set.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "interp/channels.h"
#include "interp/interp.h"
#include "interp/programs.h"
#include "interp/recorder.h"
#include "interp/startprog.h"
#include "editors/programfile.h"
#include "qx/cruncher.h"
#include "qx/resources.h"
#include "qx/reqdlg.h"
#include "qxplat/headless.h"
#include "shell/barprog.h"
#include "shell/iconbars.h"
#include "shell/menubars.h"
#include "shell/ports.h"
#include "shell/utilhooks.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

// The answers of the file requests, in turn.
std::vector<std::string> g_answers;
// Hands out the queued answers in order, removing each one as it is used. With the queue empty it
// returns 0 and leaves the text alone, which the tests treat as a cancelled request. An example is
// EditorChoicesWithoutAProgram, where "*" with no answers loads nothing. Each answer must fit the
// request's text buffer.
int16_t answer_request(AUTODLGREQUEST* r) {
    if (g_answers.empty()) return 0;
    std::strcpy(r->text, g_answers.front().c_str());
    g_answers.erase(g_answers.begin());
    return 1;
}

// A statement without the blanks outside quoted texts: the uncruncher
// spaces its tokens its own way.
std::string squeeze(const std::string& s) {
    // Drops blanks only outside quoted text. For example, Bar.Move(12, "a b") becomes
    // Bar.Move(12,"a b"). The flag flips before the blank test, so the quote characters themselves
    // are always kept. A doubled quote flips the flag twice, which leaves the state as it was.
    std::string out;
    bool quoted = false;
    for (char c : s) {
        if (c == '"') quoted = !quoted;
        if (c != ' ' || quoted) out += c;
    }
    return out;
}

// Starts the shell once per test with ports installed and file requests answered from g_answers.
// Every test then writes, loads and reads bar programs through drive C:, which maps to the test's
// folder.
class ShellBarProgram : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The ports must be installed before start_up, which the next line asserts succeeds.
        install_ports();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        // Reading the message log here discards whatever start-up left in it. The tests read it
        // the same way to clear it between steps, so each empty() check sees only its own
        // messages.
        headless::message_box_log();
        g_answers.clear();
        utility_hooks().generic_request = answer_request;
    }
    void TearDown() override {
        // The recorder is reset before the base teardown, so a test that stops mid-recording
        // leaves nothing for the next one.
        qx::interp::reset_recorder();
        ShellTest::TearDown();
    }
    // Drive C: is the test's folder.
    static std::string path(const char* name) { return std::string("C:\\") + name; }
    std::string read(const char* name) {
        // Binary mode keeps "\r\n" intact for byte comparisons such as "old\r\n". A missing file
        // gives an empty string, because the stream fails and both iterators are at the end.
        std::ifstream f(dir() / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    }
    // The statement texts of a program's lines that hold anything.
    static std::vector<std::string> lines_of(PROGRAMRECORD* program) {
        std::vector<std::string> out;
        // The walk starts at the list's first node. NEXTPROGRAMLINE advances both the line and the
        // text pointer, and it yields only lines that hold text.
        PROGRAMLINE* line = reinterpret_cast<PROGRAMLINE*>(program->lines.first);
        const char* at = nullptr;
        while (NEXTPROGRAMLINE(&line, &at)) {
            char text[600] = {};
            // The length goes in as the buffer size. Each line is uncrunched into 600 bytes and
            // then squeezed, so tests compare statements without token spacing.
            uint16_t length = sizeof text;
            qx_uncrunch(at, text, &length, nullptr, nullptr);
            out.push_back(squeeze(text));
        }
        return out;
    }
    // A program file loaded into a new open program.
    static PROGRAMRECORD* load(const std::string& file) {
        // A fresh program has its untitled flag cleared and its lines emptied before the file is
        // read into it. The input file is opened and closed around the read, and a read result
        // other than 0 fails the test without stopping it.
        PROGRAMRECORD* program = GETPROGRAM(GP_NEWFRESH, nullptr, 0);
        program->flags &= uint8_t(~PRG_UNTITLED);
        qx::interp::clear_program_lines(program);
        OPENINPUTFILE(file.c_str());
        EXPECT_EQ(PRGREADFILE(program, file.c_str(), 0, 0, 0), 0);
        CLOSEINPUTFILE();
        return program;
    }
    // Records into a scratch program and hands its lines back.
    template <typename F>
    std::vector<std::string> record(F&& body) {
        // Opens SCRATCH.QXP for the recorder. The three calls before body() produce the "SUB
        // Rec()" line that tests find at index 0. MACSTOP adds the closing "END SUB", so what body
        // records lies between the first and last lines.
        PROGRAMRECORD* program = MACSTARTPROGRAM(path("SCRATCH.QXP").c_str(), MSP_WRITER, nullptr, 0);
        EXPECT_TRUE(program);
        if (!program) return {};
        MACSTAT(17);
        MACTEXT("Rec", 0);
        MACSTAT(16);
        body();
        MACSTOP(program);
        // The lines are taken while the program is still open, because the record isn't used after
        // CLOSEPROGRAM.
        auto lines = lines_of(program);
        CLOSEPROGRAM(program);
        return lines;
    }
    // One top-level menu of n items (with depth levels of submenus).
    static BarTree menu_of(int items, int depth = 0) {
        // Worked example: menu_of(2, 1) gives Top, Sub0, Item0, Item1, then two ENDMENUs (one for
        // Sub0 and one for Top) and a final ENDMENU for the bar. That makes 7 nodes; in general
        // there are 1 + depth + items + depth + 2.
        BarTree t;
        t.push_back(BarNode{BTN_ITEM, BTF_SUBMENU, "&Top"});
        for (int d = 0; d < depth; ++d) t.push_back(BarNode{BTN_ITEM, BTF_SUBMENU, "Sub" + std::to_string(d)});
        for (int i = 0; i < items; ++i) t.push_back(BarNode{BTN_ITEM, 0, "Item" + std::to_string(i), "DOIT"});
        for (int d = 0; d <= depth; ++d) t.push_back(BarNode{BTN_ENDMENU});
        t.push_back(BarNode{BTN_ENDMENU});
        return t;
    }
    static BarTree sample_menu() {
        // One top menu holding an item with help and shortcut, a separator, a greyed and checked
        // caption with quotes, and a submenu with Exit. The three ENDMENUs close More, Sums and
        // the bar, so Exit sits at Level2.
        BarTree t;
        t.push_back(BarNode{BTN_ITEM, BTF_SUBMENU, "&Sums"});
        t.push_back(BarNode{BTN_ITEM, 0, "&Add up", "SUMUP", "Adds the column", "Ctrl+S"});
        t.push_back(BarNode{BTN_SEPARATOR});
        t.push_back(BarNode{BTN_ITEM, BTF_GREY | BTF_CHECKED, "Say \"hi\"", "SAYHI"});
        t.push_back(BarNode{BTN_ITEM, BTF_SUBMENU, "&More"});
        t.push_back(BarNode{BTN_ITEM, 0, "E&xit", "Exit"});
        t.push_back(BarNode{BTN_ENDMENU});
        t.push_back(BarNode{BTN_ENDMENU});
        t.push_back(BarNode{BTN_ENDMENU});
        return t;
    }
    uint16_t save_menu(const BarTree& tree, const char* given, uint16_t start = 0, uint16_t* again = nullptr,
                       uint16_t same = 0, const char* loaded = nullptr) {
        // The name is copied into a writable 80-byte buffer because SAVEMENUDEFINITION takes it as
        // a char pointer. The cancelled output is read into a local and dropped.
        char name[80] = {};
        std::strcpy(name, given);
        uint16_t cancelled = 0, again_flag = 0;
        const uint16_t r = SAVEMENUDEFINITION(BAR_MENUBAR, &tree, nullptr, start, name, &cancelled, &same,
                                              &again_flag, loaded);
        if (again) *again = again_flag;
        return r;
    }
};

// Quotes in a property text are written as CHR$(34) pieces. Because the text ends in a quote, the
// expression ends with +"". A null object records the bare property. The numeric property 65000
// returns 41 and records nothing, which leaves four lines: SUB, the two statements and END SUB.
TEST_F(ShellBarProgram, APropertyTextWithAQuoteUsesChr34) {
    const auto lines = record([] {
        const char text[] = "Say \"hi\"";
        DMLVALUE v{};
        v.type = DML_TEXT;
        v.v.str.text = const_cast<char*>(text);
        v.v.str.len = uint16_t(std::strlen(text));
        EXPECT_EQ(MACPROPSET("Level1", reinterpret_cast<uintptr_t>("Caption"), &v), 0);
        DMLVALUE n{};
        n.type = DML_INTEGER;
        n.v.i16 = -1;
        MACPROPSET(nullptr, reinterpret_cast<uintptr_t>("Checked"), &n);
        EXPECT_EQ(MACPROPSET("Level1", 65000, &n), 41);
    });
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], squeeze("Level1.Caption = \"Say \"+CHR$(34)+\"hi\"+CHR$(34)+\"\""));
    EXPECT_EQ(lines[2], squeeze("Checked = -1"));
}

// Worked numbers: the piece length is 210 - 6 - 5 = 199. Two pieces make 398 characters in A$, so
// the assignment line carries the last 400 - 398 = 2 characters.
TEST_F(ShellBarProgram, ALongTextIsBuiltInAuxiliaryVariable) {
    const std::string text(400, 'x');
    const auto lines = record([&] {
        DMLVALUE v{};
        v.type = DML_TEXT;
        v.v.str.text = const_cast<char*>(text.data());
        v.v.str.len = uint16_t(text.size());
        MACPROPSET("Level1", reinterpret_cast<uintptr_t>("HelpText"), &v);
    });
    // SUB, DIM A$, two pieces, the assignment with the rest, END SUB.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], squeeze("SUB Rec()"));
    EXPECT_EQ(lines[1], squeeze("DIM A$"));
    const size_t piece = 210 - 6 - 5;
    EXPECT_EQ(lines[2], squeeze("A$=\"" + std::string(piece, 'x') + "\""));
    EXPECT_EQ(lines[3], squeeze("A$=A$+\"" + std::string(piece, 'x') + "\""));
    EXPECT_EQ(lines[4], squeeze("Level1.HelpText = A$ + \"" + std::string(400 - 2 * piece, 'x') + "\""));
    EXPECT_EQ(lines[5], squeeze("END SUB"));
}

// Arguments gather until the next method call, which writes them in order: Move(12,"abc"). A call
// with none gives Bar.Delete(). After the 250-character text, the next argument returns 33 and is
// not taken. The call with method 65001 returns 41 and adds no line, so the gathered arguments
// appear nowhere.
TEST_F(ShellBarProgram, MethodCallsAndTheirArguments) {
    uint16_t too_long = 0;
    const auto lines = record([&] {
        EXPECT_EQ(MACMETHODCALL(reinterpret_cast<uintptr_t>("Bar"), reinterpret_cast<uintptr_t>("Delete")), 0);
        DMLVALUE n{};
        n.type = DML_INTEGER;
        n.v.i16 = 12;
        const std::string word = "abc";
        DMLVALUE t{};
        t.type = DML_TEXT;
        t.v.str.text = const_cast<char*>(word.data());
        t.v.str.len = uint16_t(word.size());
        MACADDARG(&n);
        MACADDARG(&t);
        MACMETHODCALL(reinterpret_cast<uintptr_t>("Bar"), reinterpret_cast<uintptr_t>("Move"));
        // 250 characters of text leave no room for another argument.
        const std::string big(250, 'y');
        DMLVALUE b{};
        b.type = DML_TEXT;
        b.v.str.text = const_cast<char*>(big.data());
        b.v.str.len = uint16_t(big.size());
        EXPECT_EQ(MACADDARG(&b), 0);
        too_long = MACADDARG(&n);
        MACADDARG(nullptr);
        EXPECT_EQ(MACMETHODCALL(reinterpret_cast<uintptr_t>("Bar"), 65001), 41);
    });
    EXPECT_EQ(too_long, 33);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], squeeze("Bar.Delete()"));
    EXPECT_EQ(lines[2], squeeze("Bar.Move(12,\"abc\")"));
}

// MACWORD(256) and MACWORD(1) give SET UPDATE OFF and ON, so only the low byte of each decides the
// result. The 256-character second text is expected to add nothing to "INDEX NAME". Both VIEW
// lines come back unindented once uncrunched, and an indent of 11 is expected to be ignored.
TEST_F(ShellBarProgram, ConditionsReadTheLowByteOfTheirOperand) {
    const std::string long_name(256, 'k');
    const auto lines = record([&] {
        MACWORD(256, 0);
        MACSTAT(46);
        MACWORD(1, 0);
        MACSTAT(46);
        MACTEXT("NAME", 0);
        MACTEXT(long_name.c_str(), 1);
        MACSTAT(6);
        MACSETINDENT(2);
        MACSTAT(3);
        MACSETINDENT(11);  // beyond the levels: ignored
        MACSTAT(3);
    });
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[1], squeeze("SET UPDATE OFF"));
    EXPECT_EQ(lines[2], squeeze("SET UPDATE ON"));
    EXPECT_EQ(lines[3], squeeze("INDEX NAME"));
    EXPECT_EQ(lines[4], "VIEW");
    EXPECT_EQ(lines[5], "VIEW");
}

TEST_F(ShellBarProgram, AWrittenMenuReadsBackWithItsShape) {
    // Saving returns 1 with no message. Loading then shows the layout: main() deletes any bar of
    // that name, calls the procedure and makes the bar active. This is followed by the procedure
    // declaring Bar and the Level objects.
    ASSERT_EQ(save_menu(sample_menu(), path("MNSUMS.QXP").c_str()), 1);
    EXPECT_TRUE(headless::message_box_log().empty());
    PROGRAMRECORD* program = load(path("MNSUMS.QXP"));
    const auto lines = lines_of(program);
    ASSERT_GT(lines.size(), 12u);
    EXPECT_EQ(lines[0], squeeze("SUB main()"));
    EXPECT_EQ(lines[1], squeeze("IF MenuBars.Exists(\"MNSUMS\") THEN"));
    EXPECT_EQ(lines[5], squeeze("MenuBars(\"MNSUMS\").SetActive()"));
    // The Delete call is indented by three blanks.
    PROGRAMLINE* third = reinterpret_cast<PROGRAMLINE*>(program->lines.first);
    // Three links past the first node is the Delete line. The test expects its stored text to
    // begin with byte 0x1B and then 3, the count of leading blanks.
    for (int i = 0; i < 3; ++i) third = reinterpret_cast<PROGRAMLINE*>(third->link.next);
    EXPECT_EQ(uint8_t(third->text[0]), 0x1B);
    EXPECT_EQ(uint8_t(third->text[1]), 3);
    // The procedure line is expected to start with "SUB MNSUMS():REM", so text follows the REM
    // after the squeezed header.
    EXPECT_EQ(lines[8].rfind("SUBMNSUMS():REM", 0), 0u) << lines[8];
    EXPECT_EQ(lines[9], squeeze("DIM Bar AS MenuBar"));
    EXPECT_EQ(lines[10], squeeze("DIM Level0 AS MenuItem"));
    EXPECT_EQ(lines[13], squeeze("SET Bar= MenuBars.Add(\"MNSUMS\",\"MenuBar\")"));
    const std::string all = [&] {
        std::string s;
        for (const auto& l : lines) s += l + "\n";
        return s;
    }();
    EXPECT_NE(all.find(squeeze("SET Level1= Level0.Add(\"&Add up\",\"MenuItem\")") + "\n"), std::string::npos) << all;
    EXPECT_NE(all.find(squeeze("Level1.Shortcut = \"Ctrl+S\"") + "\n"), std::string::npos) << all;
    EXPECT_NE(all.find(squeeze("Level0.Add(\"-\",\"MenuItem\")") + "\n"), std::string::npos) << all;
    EXPECT_NE(all.find(squeeze("Level1.Caption = \"Say \"+CHR$(34)+\"hi\"+CHR$(34)+\"\"") + "\n"), std::string::npos) << all;
    EXPECT_NE(all.find(squeeze("Level1.Enabled = 0") + "\n"), std::string::npos) << all;
    EXPECT_NE(all.find(squeeze("SET Level2= Level1.Add(\"E&xit\",\"MenuItem\")") + "\n"), std::string::npos) << all;
    // READSTARTPROGRAM fills in the procedure name and returns 0 for the kind written. Asking for
    // the icon-bar kind of a menu program gives 1.
    char name[16] = {};
    EXPECT_EQ(READSTARTPROGRAM(BARKIND_MENUBAR, name, program), 0);
    EXPECT_STREQ(name, "MNSUMS");
    EXPECT_EQ(READSTARTPROGRAM(BARKIND_ICONBAR, name, program), 1);
    // A line of other code in the procedure.
    PROGRAMLINE* end = reinterpret_cast<PROGRAMLINE*>(program->lines.last->prev);
    char crunched[64] = {};
    CBCRUNCH("PRINT \"x\"", crunched, 1);
    qx::interp::insert_program_line(program, reinterpret_cast<PROGRAMLINE*>(end->link.prev), crunched, -1);
    EXPECT_EQ(READSTARTPROGRAM(BARKIND_MENUBAR, name, program), 1);
    CLOSEPROGRAM(program);
}

TEST_F(ShellBarProgram, TheStartProgramHoldsTheProcedureAlone) {
    // Saved under the start name, the file holds only SUB MNSTART(), with no main() wrapper. The
    // check accepts a null name there. With the same inserted PRINT line it returns 2, not the 1
    // seen for the wrapped file.
    ASSERT_EQ(save_menu(sample_menu(), path("MNSTART.QXP").c_str()), 1);
    PROGRAMRECORD* program = load(path("MNSTART.QXP"));
    const auto lines = lines_of(program);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], squeeze("SUB MNSTART()"));
    EXPECT_EQ(READSTARTPROGRAM(BARKIND_MENUBAR, nullptr, program), 0);
    PROGRAMLINE* end = reinterpret_cast<PROGRAMLINE*>(program->lines.last->prev);
    char crunched[64] = {};
    CBCRUNCH("PRINT \"x\"", crunched, 1);
    qx::interp::insert_program_line(program, reinterpret_cast<PROGRAMLINE*>(end->link.prev), crunched, -1);
    EXPECT_EQ(READSTARTPROGRAM(BARKIND_MENUBAR, nullptr, program), 2);
    CLOSEPROGRAM(program);
}

TEST_F(ShellBarProgram, TheProcedureNameComesBackAsWritten) {
    // The file is written in lower case, with HelpText built using CHR$(9) and a negative
    // HelpContextID. The check still returns 0 and reports the name as "mnlow", exactly as
    // written.
    write("MNLOW.QXP",
          "sub main()\r\nif MenuBars.Exists(\"MNLOW\") then\r\n   MenuBars(\"MNLOW\").Delete()\r\nend if\r\n\r\n"
          "call mnlow()\r\nMenuBars(\"MNLOW\").SetActive()\r\nMenuBars(\"MNLOW\").SetCurrent()\r\nend sub\r\n\r\n"
          "sub mnlow()\r\ndim b as MenuBar\r\ndim m as MenuItem\r\nset b = MenuBars.Add(\"MNLOW\",\"MenuBar\")\r\n"
          "set m = b.Add(\"File\",\"Menu\")\r\nm.HelpText = \"x\"+CHR$(9)\r\nm.HelpContextID = -5\r\nend sub\r\n");
    PROGRAMRECORD* program = load(path("MNLOW.QXP"));
    char name[16] = {};
    EXPECT_EQ(READSTARTPROGRAM(BARKIND_MENUBAR, name, program), 0);
    EXPECT_STREQ(name, "mnlow");
    CLOSEPROGRAM(program);
    // An object that was not declared.
    write("MNSTART.QXP", "sub mnstart()\r\ndim b as MenuBar\r\nz.Caption = \"x\"\r\nend sub\r\n");
    program = load(path("MNSTART.QXP"));
    EXPECT_EQ(READSTARTPROGRAM(BARKIND_MENUBAR, name, program), 2);
    CLOSEPROGRAM(program);
}

TEST_F(ShellBarProgram, TwentyItemsAreWrittenTwentyOneAreNot) {
    // With 21 items the save returns 0 and logs one "Invalid numeric parameter" message, and no
    // file is created. With 20 items the same path is written and nothing is logged.
    EXPECT_EQ(save_menu(menu_of(21), path("MNBIG.QXP").c_str()), 0);
    auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Invalid numeric parameter"), std::string::npos) << log[0];
    EXPECT_FALSE(std::filesystem::exists(dir() / "MNBIG.QXP"));
    EXPECT_EQ(save_menu(menu_of(20), path("MNBIG.QXP").c_str()), 1);
    EXPECT_TRUE(std::filesystem::exists(dir() / "MNBIG.QXP"));
    EXPECT_TRUE(headless::message_box_log().empty());
}

TEST_F(ShellBarProgram, TooManyDeepItemsArePartiallySaved) {
    // Five submenus of 20 items each make 100 items in all. The save still returns 1 but sets
    // again and logs a partial-save message, and what was written passes the shape check.
    BarTree t;
    t.push_back(BarNode{BTN_ITEM, BTF_SUBMENU, "&Top"});
    for (int s = 0; s < 5; ++s) {
        t.push_back(BarNode{BTN_ITEM, BTF_SUBMENU, "Sub" + std::to_string(s)});
        for (int i = 0; i < 20; ++i) t.push_back(BarNode{BTN_ITEM, 0, "I" + std::to_string(i), "DOIT"});
        t.push_back(BarNode{BTN_ENDMENU});
    }
    t.push_back(BarNode{BTN_ENDMENU});
    t.push_back(BarNode{BTN_ENDMENU});
    uint16_t again = 0;
    EXPECT_EQ(save_menu(t, path("MNDEEP.QXP").c_str(), 0, &again), 1);
    EXPECT_EQ(again, 1);
    auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("File has only been partially saved"), std::string::npos) << log[0];
    PROGRAMRECORD* program = load(path("MNDEEP.QXP"));
    EXPECT_EQ(READSTARTPROGRAM(BARKIND_MENUBAR, nullptr, program), 0);
    CLOSEPROGRAM(program);
}

TEST_F(ShellBarProgram, TheFileItWasLoadedFromWithOtherCodeIsRefused) {
    // The file holds "? 1", so it contains code other than the menu. The queued answer names the
    // same file in lower case. The save is refused with "non menu code", and the file's bytes are
    // unchanged.
    write("MNMIX.QXP", "? 1\r\n");
    g_answers = {"C:\\mnmix.qxp"};
    EXPECT_EQ(save_menu(sample_menu(), path("MNMIX.QXP").c_str(), 0, nullptr, 1, path("MNMIX.QXP").c_str()), 0);
    auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("File contains non menu code"), std::string::npos);
    EXPECT_EQ(read("MNMIX.QXP"), "? 1\r\n");
    // Under another name it is saved.
    g_answers = {path("MNOTHER.QXP")};
    EXPECT_EQ(save_menu(sample_menu(), path("MNMIX.QXP").c_str(), 0, nullptr, 1, path("MNMIX.QXP").c_str()), 1);
    EXPECT_TRUE(std::filesystem::exists(dir() / "MNOTHER.QXP"));
}

TEST_F(ShellBarProgram, AFailedStartBarSaveLeavesTheOldFile) {
    // "*" with start 1 targets MNSTART.QXP in the start directory. The 21-item tree is refused
    // both this way and by explicit path, and the old bytes survive. A 3-item tree then replaces
    // the file.
    write("MNSTART.QXP", "old\r\n");
    g_answers = {};
    EXPECT_EQ(save_menu(menu_of(21), "*", 1), 0);
    EXPECT_EQ(read("MNSTART.QXP"), "old\r\n");
    EXPECT_EQ(save_menu(menu_of(21), path("MNSTART.QXP").c_str(), 0), 0);
    EXPECT_EQ(read("MNSTART.QXP"), "old\r\n");
    headless::message_box_log();
    EXPECT_EQ(save_menu(menu_of(3), "*", 1), 1);
    EXPECT_NE(read("MNSTART.QXP"), "old\r\n");
}

TEST_F(ShellBarProgram, AnIconBarProgramReadsBack) {
    // A separator counts as a position. The first button is at 1 and the separator at 2, which is
    // why SUMUP is written with Position = 3. The "5195" button is expected as the Filesel combo
    // box.
    IconTree icons;
    icons.push_back(IconNode{BTN_ITEM, 0, "5195"});
    icons.push_back(IconNode{BTN_ITEM, ICF_SEPARATOR});
    icons.push_back(IconNode{BTN_ITEM, ICF_DISABLED, "SUMUP", "C:\\SUM.BMP", "Adds \"all\""});
    icons.push_back(IconNode{BTN_ENDBAR});
    char name[80] = {};
    std::strcpy(name, path("IBSUMS.QXP").c_str());
    uint16_t cancelled = 0, same = 0, again = 0;
    ASSERT_EQ(SAVEMENUDEFINITION(BAR_ICONBAR, nullptr, &icons, 0, name, &cancelled, &same, &again, nullptr), 1);
    PROGRAMRECORD* program = load(path("IBSUMS.QXP"));
    const auto lines = lines_of(program);
    ASSERT_GT(lines.size(), 14u);
    EXPECT_EQ(lines[1], squeeze("IF IconBars.Exists(\"IBSUMS\") THEN"));
    EXPECT_EQ(lines[11], squeeze("SET Bar= IconBars.Add(\"IBSUMS\",\"IconBar\")"));
    EXPECT_EQ(lines[12], squeeze("SET Btn= Bar.Add(\"Filesel\",\"IconComboBox\")"));
    EXPECT_EQ(lines[14], squeeze("SET Btn= Bar.Add(\"SUMUP\",\"Icon\")"));
    EXPECT_EQ(lines[15], squeeze("Btn.Position = 3"));
    EXPECT_EQ(READSTARTPROGRAM(BARKIND_ICONBAR, nullptr, program), 0);
    CLOSEPROGRAM(program);
    // More than 36 buttons: the first 36 are written.
    IconTree many(40, IconNode{BTN_ITEM, 0, "DOIT"});
    many.push_back(IconNode{BTN_ENDBAR});
    std::strcpy(name, path("IBMANY.QXP").c_str());
    ASSERT_EQ(SAVEMENUDEFINITION(BAR_ICONBAR, nullptr, &many, 0, name, &cancelled, &same, &again, nullptr), 1);
    EXPECT_EQ(again, 1);
    auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Too many icons or separators"), std::string::npos);
}

// A written menu bar runs into set 2 through the menu objects and reads
// back as the tree it was written from; the sets stay as they were.
TEST_F(ShellBarProgram, AWrittenMenuBarLoadsBackIntoTheSameTree) {
    // Result starts at 9, so the expected 0 shows that the load wrote it. Every field of each node
    // must match the written tree. Set 0 keeps its built-in menu and set 2 stays empty, so running
    // the program into the tree leaves the sets untouched.
    const BarTree written = sample_menu();
    ASSERT_EQ(save_menu(written, path("MNSUMS.QXP").c_str()), 1);
    headless::message_box_log();
    MENUBARRECORD* builtin = MENUBARSETS[0].menu;
    BarTree tree;
    uint16_t result = 9;
    BARLOADRESULT loaded{};
    ASSERT_TRUE(LOADMENUDEFINITION(BAR_MENUBAR, path("MNSUMS.QXP").c_str(), &tree, nullptr, &result, &loaded));
    EXPECT_TRUE(headless::message_box_log().empty());
    EXPECT_EQ(result, 0);
    ASSERT_EQ(tree.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(tree[i].kind, written[i].kind) << i;
        EXPECT_EQ(tree[i].flags, written[i].flags) << i;
        EXPECT_EQ(tree[i].text, written[i].text) << i;
        EXPECT_EQ(tree[i].command, written[i].command) << i;
        EXPECT_EQ(tree[i].shortcut, written[i].shortcut) << i;
    }
    EXPECT_EQ(MENUBARSETS[0].menu, builtin);
    EXPECT_FALSE(MENUBARSETS[2].menu);
}

TEST_F(ShellBarProgram, AFailedBarProgramLeavesTheSetsAsTheyWere) {
    // The bar is made, then the program fails.
    write("MNSUMS.QXP",
          "SUB MNSUMS()\r\nDIM Bar AS MenuBar\r\nSET Bar = MenuBars.Add(\"MNSUMS\", \"MenuBar\")\r\n"
          "SET Level0 = Bar.Add(\"One\", \"Menu\")\r\nDIM a%(2)\r\na%(3) = 1\r\nEND SUB\r\n");
    // Sets, current set numbers, the frame window's menu and the running program are recorded
    // first. A failed LOADBARPROGRAM returns 0 and logs a message, and all of them must match
    // afterwards. The program file must also not remain open.
    const MENUBARSET before[3] = {MENUBARSETS[0], MENUBARSETS[1], MENUBARSETS[2]};
    const uint16_t menu_set = CURRENTMENUSET, icon_set = CURRENTICONSET;
    HMENU frame_menu = GetMenu(HWNDFRAME);
    PROGRAMRECORD* current = qx::interp::g_run.program;
    uint16_t result = 9;
    BARLOADRESULT loaded{};
    EXPECT_EQ(LOADBARPROGRAM(path("MNSUMS.QXP").c_str(), BAR_MENUBAR, nullptr, nullptr, &result, &loaded), 0);
    EXPECT_FALSE(headless::message_box_log().empty());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(MENUBARSETS[i].menu, before[i].menu) << i;
        EXPECT_EQ(MENUBARSETS[i].iconbar, before[i].iconbar) << i;
    }
    EXPECT_EQ(CURRENTMENUSET, menu_set);
    EXPECT_EQ(CURRENTICONSET, icon_set);
    EXPECT_EQ(GetMenu(HWNDFRAME), frame_menu);
    EXPECT_EQ(qx::interp::g_run.program, current);
    EXPECT_FALSE(FINDOPENPROGRAM(path("MNSUMS.QXP").c_str()));
    // Into a tree: the same.
    BarTree tree;
    EXPECT_FALSE(LOADMENUDEFINITION(BAR_MENUBAR, path("MNSUMS.QXP").c_str(), &tree, nullptr, &result, &loaded));
    EXPECT_EQ(MENUBARSETS[2].menu, before[2].menu);
    EXPECT_EQ(CURRENTMENUSET, menu_set);
    // A file that is not there.
    EXPECT_EQ(LOADBARPROGRAM(path("MNNONE.QXP").c_str(), BAR_MENUBAR, nullptr, nullptr, &result, &loaded), 0);
    EXPECT_EQ(MENUBARSETS[2].menu, before[2].menu);
    // An icon-bar program builds its bar, which takes the current set's place.
    IconTree icons{IconNode{BTN_ITEM, 0, "SUMUP"}, IconNode{BTN_ENDBAR}};
    char name[80] = {};
    std::strcpy(name, path("IBSUMS.QXP").c_str());
    uint16_t cancelled = 0, same = 0, again = 0;
    ASSERT_EQ(SAVEMENUDEFINITION(BAR_ICONBAR, nullptr, &icons, 0, name, &cancelled, &same, &again, nullptr), 1);
    headless::message_box_log();
    // A successful icon-bar load returns 1 with no message. The current icon set number stays the
    // same, but its bar is replaced by the one built: one item whose procedure is SUMUP. Set 2
    // gets no icon bar.
    EXPECT_EQ(LOADBARPROGRAM(name, BAR_ICONBAR, nullptr, nullptr, &result, &loaded), 1);
    EXPECT_TRUE(headless::message_box_log().empty());
    EXPECT_EQ(CURRENTICONSET, icon_set);
    EXPECT_FALSE(MENUBARSETS[2].iconbar);
    auto* built = static_cast<USERICONBAR*>(MENUBARSETS[icon_set].iconbar);
    ASSERT_TRUE(built && built->items && built->items->first);
    EXPECT_EQ(built->items->count, 1);
    EXPECT_STREQ(built->items->first->proc, "SUMUP");
}

TEST_F(ShellBarProgram, TheStartNameSavesIntoTheStartDirectory) {
    // With start set, "*" writes MNSTART.QXP into the test's folder. Without it, "*" asks for a
    // name; the empty answer queue cancels, so the result is 0 with no message.
    ASSERT_EQ(save_menu(menu_of(2), "*", 1), 1);
    EXPECT_TRUE(std::filesystem::exists(dir() / "MNSTART.QXP"));
    // Not as start, "*" asks for a name: cancelled, nothing is written.
    EXPECT_EQ(save_menu(menu_of(2), "*", 0), 0);
    EXPECT_TRUE(headless::message_box_log().empty());
}

TEST_F(ShellBarProgram, AProgramThatBuildsNothingLeavesTheBar) {
    // A procedure that builds nothing gives a return of 0 and a result of 1 with no message. The
    // frame menu and set 0 stay as they were.
    write("MNEMPTY.QXP", "SUB MNEMPTY()\r\nEND SUB\r\n");
    HMENU frame_menu = GetMenu(HWNDFRAME);
    MENUBARRECORD* builtin = MENUBARSETS[0].menu;
    uint16_t result = 0;
    EXPECT_EQ(LOADBARPROGRAM(path("MNEMPTY.QXP").c_str(), BAR_MENUBAR, nullptr, nullptr, &result, nullptr), 0);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(headless::message_box_log().empty());
    EXPECT_EQ(GetMenu(HWNDFRAME), frame_menu);
    EXPECT_EQ(MENUBARSETS[0].menu, builtin);
    EXPECT_FALSE(MENUBARSETS[2].menu);
    // Into the editor's tree: an empty menu, and the file's name for saving.
    BarTree tree;
    BARLOADRESULT loaded{};
    // Into a tree, the empty program gives a single ENDMENU and sets other_code to 1. It also
    // reports the file's path, which the editor can then save to.
    ASSERT_TRUE(LOADMENUDEFINITION(BAR_MENUBAR, path("MNEMPTY.QXP").c_str(), &tree, nullptr, &result, &loaded));
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].kind, BTN_ENDMENU);
    EXPECT_EQ(loaded.other_code, 1);
    EXPECT_STREQ(loaded.file.path, "C:\\MNEMPTY.QXP");
    // A program open for editing is not run.
    PROGRAMRECORD* program = load(path("MNEMPTY.QXP"));
    EXPECT_FALSE(LOADMENUDEFINITION(BAR_MENUBAR, path("MNEMPTY.QXP").c_str(), &tree, nullptr, &result, &loaded));
    const auto log = headless::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Can't lock file"), std::string::npos) << log[0];
    CLOSEPROGRAM(program);
}

TEST_F(ShellBarProgram, EditorChoicesWithoutAProgram) {
    BarTree tree;
    // A null name gives an empty menu tree. ":" gives the built-in menu, with more than 100 nodes.
    // "*" with no queued answer returns false.
    ASSERT_TRUE(LOADMENUDEFINITION(BAR_MENUBAR, nullptr, &tree, nullptr, nullptr, nullptr));
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree[0].kind, BTN_ENDMENU);
    ASSERT_TRUE(LOADMENUDEFINITION(BAR_MENUBAR, ":", &tree, nullptr, nullptr, nullptr));
    EXPECT_GT(tree.size(), 100u);
    // "*" asks; cancelling loads nothing.
    g_answers = {};
    EXPECT_FALSE(LOADMENUDEFINITION(BAR_MENUBAR, "*", &tree, nullptr, nullptr, nullptr));
}

// The built-in icon bar as the editor's tree, tried out as the current bar,
// and read back from the bar shown.
TEST_F(ShellBarProgram, IconBarTreesBothWays) {
    // The width is set only around loading the built-in icon bar and is then put back to 0. The
    // tree has 17 nodes, for orders 1 to 16 and the end node, and order 6 is an empty command.
    set_icon_bar_screen_width(640);
    IconTree tree;
    ASSERT_TRUE(LOADMENUDEFINITION(BAR_ICONBAR, ":", nullptr, &tree, nullptr, nullptr));
    set_icon_bar_screen_width(0);
    ASSERT_EQ(tree.size(), 17u);  // orders 1 to 16 and the end node
    EXPECT_EQ(tree[0].command, "5195");
    EXPECT_EQ(tree[1].command, "5196");
    EXPECT_EQ(tree[2].command, "OpenFile");
    EXPECT_EQ(tree[5].command, "");  // order 6 is a gap
    EXPECT_EQ(tree[15].command, "RunProgram");
    EXPECT_EQ(tree[16].kind, BTN_ENDBAR);

    // Tried out: a bar of the box, a gap, a greyed and a pressed button.
    IconTree mine(4);
    mine[0].command = "5195";
    mine[2].command = "SaveRecord";
    mine[2].flags = ICF_DISABLED;
    mine[3].command = "5133";  // a command number
    mine[3].flags = ICF_SELECTED;
    mine[3].help = "Mine";
    mine.push_back(IconNode{BTN_ENDBAR});
    ASSERT_EQ(APPLYICONBARTREE(mine, nullptr, 0, nullptr), 0);
    const auto* shown = static_cast<const USERICONBAR*>(MENUBARSETS[CURRENTICONSET].iconbar);
    ASSERT_NE(shown, nullptr);
    std::vector<uint16_t> orders;
    for_each_icon_item(shown, [&](const USERICONITEM& i) { orders.push_back(i.order); });
    EXPECT_EQ(orders, (std::vector<uint16_t>{1, 3, 4}));

    IconTree back;
    // "" reads back the bar shown. The gap returns as an empty command. The numeric command 5133
    // returns as the text loaded for 5133 + 17000, and flags and help come back as they were
    // applied.
    ASSERT_TRUE(LOADMENUDEFINITION(BAR_ICONBAR, "", nullptr, &back, nullptr, nullptr));
    ASSERT_EQ(back.size(), 5u);
    EXPECT_EQ(back[0].command, "5195");
    EXPECT_EQ(back[1].command, "");
    EXPECT_EQ(back[2].command, "SaveRecord");
    EXPECT_EQ(back[2].flags, ICF_DISABLED);
    EXPECT_EQ(back[3].command, qx::load_oem_string(5133 + 17000));
    EXPECT_EQ(back[3].flags, ICF_SELECTED);
    EXPECT_EQ(back[3].help, "Mine");
    EXPECT_EQ(back[4].kind, BTN_ENDBAR);
}

}  // namespace

namespace {

using ShellStartBars = ShellBarProgram;

// The start directory's MNSTART.QXP and IBSTART.QXP put up their bars when
// the program starts, before what the command line names runs.
TEST_F(ShellStartBars, TheStartBarsAreLoadedAtStart) {
    // P.QXP prints the current menu-bar name, icon-bar name and icon count. It is run first with
    // no start files, giving "Native Native 26".
    write("P.QXP", "? Quaxel.MenuBar.Name; \" \"; Quaxel.IconBar.Name; \" \"; Quaxel.IconBar.Icons.Count\r\n");
    Run r = run("qx30", "P.QXP");
    EXPECT_EQ(r.out, "Native Native 26\n");
    IconTree icons{IconNode{BTN_ITEM, 0, "SUMUP"}, IconNode{BTN_ITEM, 0, "SAYHI"}, IconNode{BTN_ENDBAR}};
    char name[80] = {};
    std::strcpy(name, path("IBSTART.QXP").c_str());
    uint16_t cancelled = 0, same = 0, again = 0;
    ASSERT_EQ(SAVEMENUDEFINITION(BAR_ICONBAR, nullptr, &icons, 0, name, &cancelled, &same, &again, nullptr), 1);
    ASSERT_EQ(save_menu(sample_menu(), path("MNSTART.QXP").c_str()), 1);
    // After both start files are written, they are loaded before P.QXP runs, so it prints their
    // names and the 2 buttons. The exit status is 0.
    r = run("qx30", "P.QXP");
    EXPECT_EQ(r.out, "MNSTART IBSTART 2\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // A start bar that fails is reported; the built-in bar stays.
    write("IBSTART.QXP", "SUB IBSTART()\r\nERROR 41\r\nEND SUB\r\n");
    r = run("qx30", "P.QXP");
    EXPECT_EQ(r.out, "MNSTART Native 26\n");
}

}  // namespace
