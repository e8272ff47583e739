// The code of a menu bar and of an icon bar: the statements a bar object
// writes have the shape of a bar program, and a program run elsewhere reads
// them back into a bar whose entries read as the first one's do.
#include <string>
#include <vector>

#include "editors/programfile.h"
#include "interp/interp.h"
#include "interp/programs.h"
#include "interp/recorder.h"
#include "interp/startprog.h"
#include "interp_support.h"
#include "objects/core/core.h"
#include "qx/cruncher.h"
#include "qxplat/headless.h"
#include "shell/barprog.h"
#include "shell/startup.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

// Drops every space outside double quotes, flipping the quoted state at each quote character, so
// `SET Bar= Add("A B")` becomes `SETBar=Add("A B")`; written and expected lines both pass through
// here, so spacing never decides a match.
std::string squeeze(const std::string& s) {
    std::string out;
    bool quoted = false;
    for (char c : s) {
        if (c == '"') quoted = !quoted;
        if (c != ' ' || quoted) out += c;
    }
    return out;
}

// Each test starts a headless shell on virtual time from 0 with ports installed and the busy state
// ended; the bar it builds is found again through its class's instance chain.
class BarCode : public ShellTest {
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
        // Ends any recording a test left open when an assertion returned it early from between
        // MACBEGINMACRO and MACENDMACRO, before the recorder is reset.
        MACENDMACRO();
        qx::interp::reset_recorder();
        ShellTest::TearDown();
    }

    // Walks the class's instances from the newest through next_instance, skipping destroyed ones
    // and any whose GetName fails; the name compare is exact, and an unknown class id or no match
    // gives nullptr.
    static qx::objects::core::OBJECT* object_named(uint16_t class_id, const char* name) {
        using namespace qx::objects::core;
        OBCLASSENTRY* entry = OBCLASSBYID(class_id);
        for (OBJECT* o = entry ? entry->desc->newest : nullptr; o; o = o->next_instance) {
            char text[64] = {};
            if (!o->destroyed && o->GetName(text) == 0 && std::string(text) == name) return o;
        }
        return nullptr;
    }

    // NEXTPROGRAMLINE moves both the line and the text position on each step; each line is
    // uncrunched into a 600-byte buffer whose size goes in as the length limit, then squeezed.
    static std::vector<std::string> lines_of(PROGRAMRECORD* program) {
        std::vector<std::string> out;
        PROGRAMLINE* line = reinterpret_cast<PROGRAMLINE*>(program->lines.first);
        const char* at = nullptr;
        while (NEXTPROGRAMLINE(&line, &at)) {
            char text[600] = {};
            uint16_t length = sizeof text;
            qx_uncrunch(at, text, &length, nullptr, nullptr);
            out.push_back(squeeze(text));
        }
        return out;
    }

    // Reads the file into a fresh program with its untitled flag cleared and its lines emptied;
    // the caller owns the record and must CLOSEPROGRAM it.
    static PROGRAMRECORD* load(const std::string& file) {
        PROGRAMRECORD* program = GETPROGRAM(GP_NEWFRESH, nullptr, 0);
        program->flags &= uint8_t(~PRG_UNTITLED);
        qx::interp::clear_program_lines(program);
        OPENINPUTFILE(file.c_str());
        EXPECT_EQ(PRGREADFILE(program, file.c_str(), 0, 0, 0), 0);
        CLOSEINPUTFILE();
        return program;
    }

    // Fits OBJWRITECODE to the callback shape WRITESTARTPROGRAM takes, which hands back the bar
    // passed to it as a void pointer.
    static uint16_t write_code(void* object) {
        return OBJWRITECODE(nullptr, static_cast<qx::objects::core::OBJECT*>(object));
    }

    // The bar's code is written as a bar program (its shape is checked) and
    // as a macro that then runs the dump; the dump's output there must be
    // the one of the bar it was written from.
    void writes_back(qx::objects::core::OBJECT* bar, uint16_t kind, const std::string& program_name,
                     const std::vector<std::string>& dump, const std::vector<std::string>& expected_lines) {
        // The dump runs first against the live bar; its output is what the replay in the other
        // process must print.
        interptest::Ran original = interptest::run_program(dump);
        ASSERT_EQ(original.code, 0x4000) << original.text;

        // The replay process maps drive C to the test directory, so the program written here under
        // C: is the one it can load.
        const std::string file = "C:\\" + program_name + ".QXP";
        // WRITESTARTPROGRAM reports success with 1 here, unlike the zero-on-success calls around
        // it.
        ASSERT_EQ(WRITESTARTPROGRAM(nullptr, file.c_str(), write_code, bar, kind, 0), 1);
        EXPECT_TRUE(headless::message_box_log().empty());
        PROGRAMRECORD* program = load(file);
        const std::vector<std::string> lines = lines_of(program);
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        // Each expected statement is squeezed and looked for between two newlines, so it must fill
        // a whole line; the program's first line has no newline before it and so can't be one of
        // them.
        for (const std::string& e : expected_lines)
            EXPECT_NE(all.find("\n" + squeeze(e) + "\n"), std::string::npos) << e << "\n" << all;
        char name[16] = {};
        // The written program must read back as a bar of the same kind; the joined lines go with
        // the failure so the shape can be seen.
        EXPECT_EQ(READSTARTPROGRAM(kind, name, program), 0) << all;
        CLOSEPROGRAM(program);

        // While the recording is open the bar's code goes into it, then every dump statement, each
        // followed by MACSTAT, so REPLAY first rebuilds the bar and then prints it.
        ASSERT_TRUE(MACBEGINMACRO("C:\\REPLAY.QXP", "REPLAY"));
        EXPECT_EQ(OBJWRITECODE(nullptr, bar), 0);
        for (const std::string& l : dump) {
            MACTEXT(l.c_str(), 0);
            MACSTAT(150);
        }
        ASSERT_TRUE(MACENDMACRO());
        // A separate qx30 process runs the replay headless with its Windows and C directories
        // under the test directory; its standard output must equal the first run's.
        Run replay = run("qx30", "REPLAY.QXP", "",
                         "QX_WINDIR='" + (dir() / "win").string() + "' QX_DRIVE_C='" + dir().string() +
                             "' QX_DISPLAY=headless");
        EXPECT_EQ(replay.out, original.output) << replay.err << all;
        // Each dump line prints a member name followed by '|', so an output lacking '|' means
        // nothing was dumped, and two empty outputs can't pass as equal.
        EXPECT_NE(original.output.find('|'), std::string::npos);
    }
};

// A menu bar of two menus with a separator, a submenu, a shortcut, a help
// text holding quotes, a changed caption and state, an unnamed item.
TEST_F(BarCode, AMenuBarWritesTheCodeThatMakesItAgain) {
    // The bar is looked up after this program has ended, so it must still exist then; menu 1 gets
    // Total, a separator, Check and the submenu More, and menu 2 a single unnamed item.
    interptest::Ran made = interptest::run_program({
        "DIM b AS MenuBar",
        "DIM m AS Menu",
        "DIM s AS Menu",
        "DIM i AS MenuItem",
        "Quaxel.MenuBars.ClearOnEnd = 0",
        "SET b = Quaxel.MenuBars.Add(\"MNTOOLS\")",
        "SET m = b.Menus.Add(\"&Sums\")",
        "SET i = m.Items.Add(\"Total\")",
        "i.Procedure = \"Sum\"",
        "i.Shortcut = \"Ctrl+S\"",
        "i.HelpText = \"Adds \" + CHR$(34) + \"all\" + CHR$(34)",
        "i.HelpContextID = 12",
        "SET i = m.Items.Add(\"-\")",
        "SET i = m.Items.Add(\"Check\")",
        "i.Caption = \"Checked one\"",
        "i.Checked = -1",
        "i.Enabled = 0",
        "SET s = m.Items.Add(\"More\", \"Menu\")",
        "s.HelpText = \"Deeper\"",
        "SET i = s.Items.Add(\"Deep\")",
        "i.Procedure = \"Deep\"",
        "SET m = b.Menus.Add(\"&Other\")",
        "m.Enabled = 0",
        "SET i = m.Items.Add(\"\")",
    });
    ASSERT_EQ(made.code, 0x4000) << made.text;
    qx::objects::core::OBJECT* bar = object_named(26321, "MNTOOLS");
    ASSERT_NE(bar, nullptr);

    const std::string b = "Quaxel.MenuBars(\"MNTOOLS\")";
    // Menu 1's fourth item is the submenu More, after Total, the separator and Check.
    const std::string m1 = b + ".Menus(1)", m2 = b + ".Menus(2)", sub = m1 + ".Items(4)";
    std::vector<std::string> dump = {"? " + b + ".Menus.Count"};
    // Adds one print per member, as `? "Caption|";path.Caption`, so every output line names the
    // member it shows.
    auto show = [&](const std::string& p, std::vector<const char*> members) {
        for (const char* member : members)
            dump.push_back("? \"" + std::string(member) + "|\";" + p + "." + member);
    };
    const std::vector<const char*> menu = {"Name",    "Caption",  "Items.Count",
                                           "Enabled", "HelpText", "HelpContextID"};
    const std::vector<const char*> item = {"Name",    "Caption",  "Procedure",     "Shortcut", "Checked",
                                           "Enabled", "HelpText", "HelpContextID", "Number"};
    show(m1, menu);
    for (int n = 1; n <= 3; ++n) show(m1 + ".Items(" + std::to_string(n) + ")", item);
    show(sub, menu);
    show(sub + ".Items(1)", item);
    show(m2, menu);
    show(m2 + ".Items(1)", item);
    // One variable per depth (Level0 for menus, Level1 for items, Level2 for the submenu's items)
    // is reused by each SET; the separator is added without a SET, and the unnamed item comes back
    // as MenuItem1.
    writes_back(
        bar, BARKIND_MENUBAR, "MNTOOLS", dump,
        {"DIM Bar AS MenuBar", "DIM Level0 AS MenuItem", "DIM Level1 AS MenuItem", "DIM Level2 AS MenuItem",
         "SET Bar= MenuBars.Add(\"MNTOOLS\",\"MenuBar\")", "SET Level0= Bar.Add(\"&Sums\",\"Menu\")",
         "SET Level1= Level0.Add(\"Total\",\"MenuItem\")", "Level1.Shortcut = \"Ctrl+S\"",
         "Level0.Add(\"-\",\"MenuItem\")", "Level1.Caption = \"Checked one\"", "Level1.Checked = -1",
         "SET Level1= Level0.Add(\"More\",\"Menu\")", "SET Level2= Level1.Add(\"Deep\",\"MenuItem\")",
         "SET Level1= Level0.Add(\"MenuItem1\",\"MenuItem\")"});
    // Values that a new entry has are left out.
    PROGRAMRECORD* program = load("C:\\MNTOOLS.QXP");
    for (const std::string& l : lines_of(program)) {
        EXPECT_EQ(l.find("Caption=\"Total\""), std::string::npos) << l;
        EXPECT_EQ(l.find("HelpContextID=-1"), std::string::npos) << l;
        EXPECT_EQ(l.find("Checked=0"), std::string::npos) << l;
    }
    CLOSEPROGRAM(program);

    // The menu editor loads the written program as a bar it may write again.
    interptest::Ran removed = interptest::run_program({"Quaxel.MenuBars(\"MNTOOLS\").Delete()"});
    ASSERT_EQ(removed.code, 0x4000) << removed.text;
    // result starts at 9 so the check that it is 0 proves the load wrote it.
    BarTree tree;
    uint16_t result = 9;
    BARLOADRESULT loaded{};
    ASSERT_TRUE(LOADMENUDEFINITION(BAR_MENUBAR, "C:\\MNTOOLS.QXP", &tree, nullptr, &result, &loaded));
    EXPECT_EQ(result, 0);
    std::string texts;
    // Items print as text[command,shortcut] and every other node as '/', so the '/' after Total is
    // the separator and the '/' pairs after Deep and MenuItem1 are non-item nodes the tree holds
    // at those places.
    for (const BarNode& n : tree)
        texts += n.kind == BTN_ITEM ? n.text + "[" + n.command + "," + n.shortcut + "]" : "/";
    EXPECT_EQ(texts, "&Sums[,]Total[Sum,Ctrl+S]/Checked one[,]More[,]Deep[Deep,]//&Other[,]MenuItem1[,]//")
        << texts;
}

// An icon bar with both selectors, a selected and a disabled button, help
// texts, a picture and a gap in the order numbers.
TEST_F(BarCode, AnIconBarWritesTheCodeThatMakesItAgain) {
    // Gives the icon's Bitmap property a file that exists under drive C.
    write("PIC.BMP", "BM");
    // Sum asks for position 5 though only one entry stands before it, which leaves a gap in the
    // order numbers; the unnamed icon gets only a procedure.
    interptest::Ran made = interptest::run_program({
        "DIM b AS IconBar",
        "DIM i AS Icon",
        "DIM c AS IconComboBox",
        "Quaxel.IconBars.ClearOnEnd = 0",
        "SET b = Quaxel.IconBars.Add(\"IBTOOLS\")",
        "SET c = b.Icons.Add(\"Filesel\", \"IconComboBox\")",
        "SET i = b.Icons.Add(\"Sum\", \"Icon\")",
        "i.HelpText = \"Adds \" + CHR$(34) + \"up\" + CHR$(34)",
        "i.HelpContextID = 7",
        "i.Bitmap = \"PIC.BMP\"",
        "i.Position = 5",
        "SET i = b.Icons.Add(\"Stop\", \"Icon\")",
        "i.Selected = -1",
        "SET i = b.Icons.Add(\"\", \"Icon\")",
        "i.Enabled = 0",
        "i.Procedure = \"Other\"",
        "SET c = b.Icons.Add(\"Indexsel\", \"IconComboBox\")",
        "c.Style = 1",
        "b.Move(10, 20, 200, 30)",
        "b.State = 4",
    });
    ASSERT_EQ(made.code, 0x4000) << made.text;
    qx::objects::core::OBJECT* bar = object_named(26353, "IBTOOLS");
    ASSERT_NE(bar, nullptr);

    const std::string b = "Quaxel.IconBars(\"IBTOOLS\")";
    std::vector<std::string> dump;
    auto show = [&](const std::string& p, std::vector<const char*> members) {
        for (const char* member : members)
            dump.push_back("? \"" + std::string(member) + "|\";" + p + "." + member);
    };
    // Icons 1 and 5 are the two combo boxes, Filesel and Indexsel, so they show Style; the three
    // buttons between show Procedure, Bitmap and Selected instead.
    show(b, {"Icons.Count", "Left", "Top", "Width", "Height", "State"});
    const std::vector<const char*> common = {"Name", "Position", "HelpText", "HelpContextID", "Enabled"};
    for (int n = 1; n <= 5; ++n) {
        const std::string p = b + ".Icons(" + std::to_string(n) + ")";
        show(p, common);
        if (n == 1 || n == 5)
            show(p, {"Style"});
        else
            show(p, {"Procedure", "Bitmap", "Selected"});
    }
    // The icon bar's code uses a single Item variable for every entry, since icons have no levels;
    // only values that differ from a new entry's are set.
    writes_back(
        bar, BARKIND_ICONBAR, "IBTOOLS", dump,
        {"DIM Bar AS IconBar", "DIM Item AS IconControl", "SET Bar= IconBars.Add(\"IBTOOLS\",\"IconBar\")",
         "SET Item= Bar.Add(\"Filesel\",\"IconComboBox\")", "SET Item= Bar.Add(\"Sum\",\"Icon\")",
         "Item.Position = 5", "Item.Selected = -1", "Item.Enabled = 0",
         "SET Item= Bar.Add(\"Indexsel\",\"IconComboBox\")", "Item.Style = 1", "Bar.State = 4"});

    // The icon-bar editor loads the written program as a bar it may write
    // again: the gaps before the buttons come back as empty places.
    interptest::Ran removed = interptest::run_program({"Quaxel.IconBars(\"IBTOOLS\").Delete()"});
    ASSERT_EQ(removed.code, 0x4000) << removed.text;
    IconTree icons;
    uint16_t result = 9;
    BARLOADRESULT loaded{};
    ASSERT_TRUE(LOADMENUDEFINITION(BAR_ICONBAR, "C:\\IBTOOLS.QXP", nullptr, &icons, &result, &loaded));
    EXPECT_EQ(result, 0);
    std::string buttons;
    // A button shows its command in brackets and any other node '/'; Filesel sits at place 1,
    // three empty places fill 2 to 4, and Sum lands at 5 as its Position asked.
    for (const IconNode& n : icons) buttons += n.kind == BTN_ITEM ? "[" + n.command + "]" : "/";
    EXPECT_EQ(buttons, "[5195][][][][Sum][Stop][Other][5196]/") << buttons;
}

// The built-in bar's code names its commands by their procedures and
// leaves out what the shell keeps (their states, help and help context);
// read back, an entry has the command's id and help again.
TEST_F(BarCode, TheBuiltInBarWritesItsCommandsByName) {
    // Reading NativeMenuBar's name is enough for object_named to find that bar afterwards under
    // the name Native.
    interptest::Ran made = interptest::run_program({"? Quaxel.MenuBars.NativeMenuBar.Name"});
    ASSERT_EQ(made.code, 0x4000) << made.text;
    qx::objects::core::OBJECT* bar = object_named(26321, "Native");
    ASSERT_NE(bar, nullptr);
    // The recording's program record stays usable while recording, so the written lines are read
    // from it before MACENDMACRO.
    PROGRAMRECORD* program = MACBEGINMACRO("C:\\REPLAY.QXP", "REPLAY");
    ASSERT_TRUE(program);
    // There the built-in bar makes room for the one written here.
    MACTEXT("Quaxel.MenuBars.NativeMenuBar.Name = \"Builtin\"", 0);
    MACSTAT(150);
    EXPECT_EQ(OBJWRITECODE(nullptr, bar), 0);
    // The first item of the second entry in the first menu sits at depth 2, so its code is written
    // through Level2.
    const std::string entry = "Quaxel.MenuBars(\"Native\").Menus(1).Items(2).Items(1)";
    MACTEXT(("? " + entry + ".Number;\"|\";" + entry + ".Procedure;\"|\";" + entry + ".HelpText").c_str(), 0);
    MACSTAT(150);
    std::string all;
    for (const std::string& l : lines_of(program)) all += l + "\n";
    ASSERT_TRUE(MACENDMACRO());
    // The command is named by its procedure, and its help context and text are left out, yet the
    // replay prints them again because reading an entry back restores what the shell keeps for
    // that command.
    EXPECT_NE(all.find("\nLevel2.Procedure=\"OpenFile\"\n"), std::string::npos) << all;
    EXPECT_EQ(all.find("HelpContextID=5009"), std::string::npos) << all;
    EXPECT_EQ(all.find("HelpText=\"Open a database file\""), std::string::npos) << all;
    Run replay = run("qx30", "REPLAY.QXP", "",
                     "QX_WINDIR='" + (dir() / "win").string() + "' QX_DRIVE_C='" + dir().string() +
                         "' QX_DISPLAY=headless");
    EXPECT_EQ(replay.out, "5009|OpenFile|Open a database file\n") << replay.err << all;
}

}  // namespace
