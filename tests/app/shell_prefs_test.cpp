// Preferences: migration of the old settings file, loading and writing
// keys, the file limits, the outside image readers and the templates.
#include <cstring>
#include <fstream>
#include <sstream>

#include "exchange/queryhost/qhstate.h"
#include "interp/channels.h"
#include "qx/image.h"
#include "qx/settings.h"
#include "shell/prefs.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

class ShellPrefs : public ShellTest {
protected:
    // QX30.INI's section Quaxel holds exactly these lines.
    void settings(const std::string& lines) {
        // Truncating and always writing UseDisplayFont=0 first means each test starts from exactly
        // this section plus its own lines.
        std::ofstream(dir() / "win" / "QX30.INI", std::ios::trunc) << "[Quaxel]\nUseDisplayFont=0\n" << lines;
    }
    std::string ini(const char* name) {
        std::ifstream f(dir() / "win" / name);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::string key(uint16_t id) {
        char buf[128] = {};
        GETPROFS(QXSEC_MAIN, id, "<none>", buf, sizeof buf);
        return buf;
    }
    // A single-user installation unless a test asks for sharing.
    void start() {
        ::setenv("QX_SINGLEUSER", "1", 1);
        // ASSERT_TRUE in a void helper only returns from start(), so a test keeps running after a
        // failed start-up.
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
    }
    uint16_t load() {
        // LOADPREFERENCES rereads the keys written with WRITEPROFS since start-up. Trapping it
        // turns a raised error into the returned code instead of ending the test.
        return qx::interp::run_trapped(0x41FF, [](void*) { LOADPREFERENCES(); }, nullptr);
    }
};

TEST_F(ShellPrefs, TheOldSettingsAreMigratedOnce) {
    std::filesystem::create_directories(dir() / "DATA");
    std::ofstream(dir() / "win" / "QUAXEL.INI") << "[Quaxel]\nFiles=20,30\nStart=C:\\DATA\nOther=x\n"
                                                   "[Elsewhere]\nKept=1\n";
    start();
    EXPECT_EQ(key(PK_FILES), "20,30");
    EXPECT_EQ(key(PK_START), "C:\\DATA");
    // No QX30.INI existed and the old file has no UseDisplayFont line, so the 1 comes from the
    // migration itself.
    EXPECT_EQ(key(PK_USEDISPLAYFONT), "1");
    // Only the Quaxel section moves over, so Elsewhere's Kept never reaches the new file.
    EXPECT_EQ(ini("QX30.INI").find("Kept"), std::string::npos);
    // A second start copies nothing.
    std::ofstream(dir() / "win" / "QUAXEL.INI") << "[Quaxel]\nFiles=99,99\n";
    // Once migrated, a further call returns 0 and never reads the rewritten 99,99.
    EXPECT_EQ(MIGRATESETTINGS(), 0);
    EXPECT_EQ(key(PK_FILES), "20,30");
}

TEST_F(ShellPrefs, FileLimitsKeepRoom) {
    settings("Files=3,2\n");
    start();
    // In single-user mode Files=3,2 is raised to 5 open and 6 in total.
    EXPECT_EQ(PREFS.files_open, 5);
    EXPECT_EQ(PREFS.files_total, 6);
    SHARINGMODE = SHARING_LOCAL;
    SETFILELIMITS(3, 2);
    // With SHARING_LOCAL the same 3,2 still gives 5 open, but the total rises to 13, so the floor
    // on the total depends on the sharing mode.
    EXPECT_EQ(PREFS.files_open, 5);
    EXPECT_EQ(PREFS.files_total, 13);
    SETFILELIMITS(40, 60);  // room for them is asked of the system
    EXPECT_EQ(PREFS.files_open, 40);
    EXPECT_EQ(PREFS.files_total, 60);
}

TEST_F(ShellPrefs, TheImagePrintModeComesFromItsFirstLetter) {
    const struct {
        const char* value;
        int16_t mode;
        const char* written;
    } cases[] = {{"monochrome", 4, "M"}, {"Colour", 0, "C"}, {"x", -1, ""}, {"", -1, ""}};
    start();
    for (const auto& c : cases) {
        WRITEPROFS(QXSEC_MAIN, PK_IMAGEPRINT, c.value);
        ASSERT_EQ(load(), 0);
        EXPECT_EQ(PREFS.image_print, c.mode) << c.value;
        WRITESETTING(PK_IMAGEPRINT);
        EXPECT_EQ(key(PK_IMAGEPRINT), c.written) << c.value;
    }
}

TEST_F(ShellPrefs, ExternalFilesShowInQueryOutputAsSet) {
    start();
    for (const char* value : {"1", "0"}) {
        WRITEPROFS(QXSEC_MAIN, PK_EXTFILEDISP, value);
        ASSERT_EQ(load(), 0);
        // Both directions are checked, so a flag left true from an earlier load cannot pass.
        EXPECT_EQ(qx::exchange::g_external_display, value[0] == '1') << value;
    }
}

TEST_F(ShellPrefs, AnsiConversionReachesTheChannels) {
    start();
    for (const char* value : {"1", "0"}) {
        WRITEPROFS(QXSEC_MAIN, PK_ANSICONV, value);
        ASSERT_EQ(load(), 0);
        EXPECT_EQ(qx::interp::g_channels.ansi_convert, value[0] == '1') << value;
    }
}

TEST_F(ShellPrefs, TextMarginsChangeOnlyWhatIsGiven) {
    settings("TextMargins=10,70\n");
    start();
    // Margins are kept zero-based: 10,70 becomes 9,69, and the two values not given keep 0 and 79.
    EXPECT_EQ(PREFS.text_margins[0], 9);
    EXPECT_EQ(PREFS.text_margins[1], 69);
    EXPECT_EQ(PREFS.text_margins[2], 0);
    EXPECT_EQ(PREFS.text_margins[3], 79);
    WRITEPROFS(QXSEC_MAIN, PK_TEXTMARGINS, "5,75");
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(PREFS.text_margins[0], 4);
    EXPECT_EQ(PREFS.text_margins[1], 74);
    WRITESETTING(PK_TEXTMARGINS);
    // Writing adds one to all four, so 4,74,0,79 becomes 5,75,1,80.
    EXPECT_EQ(key(PK_TEXTMARGINS), "5,75,1,80");
}

TEST_F(ShellPrefs, ZeroBuffersAreNeitherAppliedNorWritten) {
    settings("Buffers=0\n");
    start();
    // A Buffers value of 0 is ignored and the default of 100 stays.
    EXPECT_EQ(PREFS.buffers, 100);
    PREFS.buffers = 0;
    // Clearing the key first lets the check below show that WRITESETTING writes nothing for 0.
    WRITEPROFS(QXSEC_MAIN, PK_BUFFERS, nullptr);
    WRITESETTING(PK_BUFFERS);
    EXPECT_EQ(key(PK_BUFFERS), "<none>");
    WRITEPROFS(QXSEC_MAIN, PK_BUFFERS, "150");
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(PREFS.buffers, 150);
}

TEST_F(ShellPrefs, SeparatorsKeepTheirValueWhenEmpty) {
    settings("Decimal= \nThousand=\nMessages=65552\n");
    start();
    EXPECT_EQ(MAINSESSION->seps.decimal, '.');
    EXPECT_EQ(MAINSESSION->seps.thousands, ',');
    // Messages packs two values: 65552 is 0x10010, the low word 0x10 going to the options and the
    // high word 1 to the bells.
    EXPECT_EQ(MESSAGEOPTIONS, 0x10);
    EXPECT_EQ(MESSAGEBELLS, 1);
    WRITEPROFS(QXSEC_MAIN, PK_DECIMAL, ",");
    ASSERT_EQ(load(), 0);
    EXPECT_EQ(MAINSESSION->seps.decimal, ',');
}

TEST_F(ShellPrefs, ValuesAreWrittenBackInTheirForms) {
    settings("ProgramColors=1,2,3,99\nFieldsep=59\nDisplayFont=Courier New,12\n");
    start();
    EXPECT_EQ(PROGRAMCOLORS[3], 14);  // clamped to the table
    WRITESETTING(PK_PROGRAMCOLORS);
    EXPECT_EQ(key(PK_PROGRAMCOLORS), "1,2,3,14");
    // Fieldsep holds a character code: 59 loads as ";" and is written back as the number.
    EXPECT_STREQ(PREFS.field_sep, ";");
    WRITESETTING(PK_FIELDSEP);
    EXPECT_EQ(key(PK_FIELDSEP), "59");
    EXPECT_EQ(DISPLAYFONT.size, 12);
    WRITESETTING(PK_FILES);
    // With no Files line, what is written back are the limits start-up settled on, 12 and 13.
    EXPECT_EQ(key(PK_FILES), "12,13");
    EXPECT_EQ(SAVEPROPERTYSETTING(20009), 98);  // no property of that name
}

// The lambda gets its input and output through the Call passed as the void pointer. The library
// path is read as a NUL-terminated string at IR_LIBRARY whether or not parsing succeeded, so
// failing cases pass nullptr.
uint16_t parse(const char* value, std::string* library) {
    struct Call {
        const char* value;
        IMAGEREADER r;
    } c{value, {}};
    uint16_t e = qx::interp::run_trapped(
        0x41FF, [](void* v) { auto* c = static_cast<Call*>(v); PARSEREADERSPEC("TST", c->value, &c->r); }, &c);
    if (library) *library = reinterpret_cast<const char*>(c.r.bytes + IR_LIBRARY);
    return e;
}

TEST_F(ShellPrefs, AnOutsideReaderNeedsAllThreeFields) {
    start();
    std::string library;
    // A spec is a number, a library and a name; a missing name and a blank library both raise 166.
    EXPECT_EQ(parse("7,C:\\LIB\\READ.DLL", nullptr), 166);
    EXPECT_EQ(parse("7, ,RD", nullptr), 166);
    EXPECT_EQ(parse("7,C:\\LIB\\READ.DLL,RD", &library), 0);
    EXPECT_EQ(library, "C:\\LIB\\READ.DLL");
    // A bare name comes from FiltersDir, never from the search path.
    std::strcpy(PREFS.filters_dir, "C:\\FILTERS");
    EXPECT_EQ(parse("7,READ.DLL,RD", &library), 0);
    // A bare file name is joined to FiltersDir with a backslash.
    EXPECT_EQ(library, "C:\\FILTERS\\READ.DLL");
    PREFS.filters_dir[0] = 0;
    EXPECT_EQ(parse("7,READ.DLL,RD", &library), 0);
    // With FiltersDir empty, the bare name still comes back as a path holding a backslash.
    EXPECT_NE(library.find('\\'), std::string::npos);
    // A path that does not fit is refused rather than cut.
    std::string longer = "7,C:\\" + std::string(80, 'A') + "\\R.DLL,RD";
    // The 80-character folder makes the path too long for the library field, and 14 is raised
    // instead.
    EXPECT_EQ(parse(longer.c_str(), nullptr), 14);
}

TEST_F(ShellPrefs, TemplatesKeepTheirKeys) {
    std::filesystem::create_directories(dir() / "TPL");
    std::ofstream(dir() / "TPL" / "ORDERS.QXF") << "x";
    std::ofstream(dir() / "win" / "QX30.INI")
        << "[Quaxel]\nUseDisplayFont=0\n[Template]\nDirectory=C:\\TPL\nC:\\OTHER\\STOCK.QXF=Stock list\n";
    start();
    ASSERT_EQ(TEMPLATELIST.count, 2u);
    auto* first = reinterpret_cast<TEMPLATEENTRY*>(TEMPLATELIST.first);
    EXPECT_STREQ(first->path, "C:\\OTHER\\STOCK.QXF");
    EXPECT_STREQ(first->description, "Stock list");
    auto* second = reinterpret_cast<TEMPLATEENTRY*>(TEMPLATELIST.last);
    EXPECT_STREQ(second->path, "C:\\TPL\\ORDERS.QXF");
    ADDTEMPLATE("C:\\TPL\\NEW.QXF", "New one");
    ADDTEMPLATE("C:\\ELSE\\X.QXF", "");
    std::string text = ini("QX30.INI");
    EXPECT_NE(text.find("NEW.QXF=New one"), std::string::npos) << text;
    EXPECT_NE(text.find("C:\\ELSE\\X.QXF=X.QXF"), std::string::npos) << text;
}

}  // namespace
