// The menu compiler names the command ids of the menus' items in a header.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "qx/cmdnum.h"
#include "testsupport.h"

namespace {

// The generated header is compiled in, so these asserts fail the build if menu edits or naming
// rules move these constants.
static_assert(qx::cmd::kFileOpenFile == 5009);
static_assert(qx::cmd::kOptionsSelectionBarHide == 5117);
static_assert(qx::cmd::program::kFileNew == 5202);
static_assert(qx::cmd::text::kFormatRuler == 5426);
static_assert(qx::cmd::menued::kMenuItemsAddFilesList == 6022);

class QxmenucCommands : public qxtest::TempDirTest {
protected:
    std::filesystem::path header() { return dir() / "commands.h"; }
    void write(const std::string& name, const std::string& source) {
        std::ofstream(dir() / name, std::ios::binary) << source;
    }
    // Runs qxmenuc from the tools directory next to the binaries, passing the output source, the
    // commands header, the extra options and both menu files. Each path is single-quoted for the
    // shell and stderr is dropped. The default option puts the 5200 menu's names in namespace
    // program, as the first test expects.
    int compile(const std::string& extra = "--namespace 5200=program") {
        std::filesystem::path tool = qxtest::bin_dir().parent_path() / "tools" / "qxmenuc";
        return qxtest::run_command("'" + tool.string() + "' '" + (dir() / "out.cpp").string() +
                                   "' --commands '" + header().string() + "' " + extra + " '" +
                                   (dir() / "5000.menu").string() + "' '" + (dir() / "5200.menu").string() +
                                   "' 2>/dev/null");
    }
    std::string text() {
        std::ifstream t(header(), std::ios::binary);
        // Reads the whole header as raw bytes.
        return std::string(std::istreambuf_iterator<char>(t), {});
    }
};

// A name joins the popup path and the item text, with the mnemonic '&', the part after the tab and
// punctuation removed, and each word capitalised with the rest lower-case. So File, Open,
// "&File...\tCtrl+O" gives kFileOpenFile, and "S&QL Table..." gives Sql.
TEST_F(QxmenucCommands, NamesItemsByTheirPopupsAndTexts) {
    write("5000.menu",
          "MENU 5000\n"
          "POPUP \"&File\"\n"
          "  POPUP \"&Open\"\n"
          "    ITEM 5009 \"&File...\\tCtrl+O\"\n"
          "    ITEM 5014 \"S&QL Table...\"\n"
          "  END\n"
          "  ITEM 5037 \"E&xit\"\n"
          "  ITEM 5038 \" \"\n"
          "  ITEM 5039 \"E&xit\"\n"
          "END\n"
          "POPUP \"Auto-&Edit\"\n"
          "  ITEM 5040 \"Can't &Undo\"\n"
          "END\n");
    write("5200.menu", "MENU 5200\nPOPUP \"&File\"\n  ITEM 5202 \"&New\\tCtrl+N\"\nEND\n");
    ASSERT_EQ(compile(), 0);
    const std::string h = text();
    for (const char* line : {
             "inline constexpr uint16_t kFileOpenFile = 5009;\n",
             "inline constexpr uint16_t kFileOpenSqlTable = 5014;\n",
             "inline constexpr uint16_t kFileExit = 5037;\n",
             "inline constexpr uint16_t kFileExit5039 = 5039;\n",  // a second Exit gets its id
             "inline constexpr uint16_t kAutoEditCantUndo = 5040;\n",
             "namespace program {\ninline constexpr uint16_t kFileNew = 5202;\n}",
         })
        EXPECT_NE(h.find(line), std::string::npos) << line << "\n" << h;
    EXPECT_EQ(h.find("5038"), std::string::npos) << h;  // an item without words has no name
    EXPECT_NE(h.find("namespace qx::cmd {"), std::string::npos) << h;
}

TEST_F(QxmenucCommands, RewritesTheHeaderOnlyWhenItChanges) {
    write("5000.menu", "MENU 5000\nPOPUP \"&File\"\n  ITEM 5037 \"E&xit\"\nEND\n");
    write("5200.menu", "MENU 5200\n");
    ASSERT_EQ(compile(), 0);
    // Backdating by a day makes any rewrite visible even where file times are coarse. A second
    // compile of the same sources must keep that time.
    const auto old = std::filesystem::last_write_time(header()) - std::chrono::hours(24);
    std::filesystem::last_write_time(header(), old);
    ASSERT_EQ(compile(), 0);
    EXPECT_EQ(std::filesystem::last_write_time(header()), old);
    // Changing only the item text changes the name, so the header is rewritten.
    write("5000.menu", "MENU 5000\nPOPUP \"&File\"\n  ITEM 5037 \"&Quit\"\nEND\n");
    ASSERT_EQ(compile(), 0);
    EXPECT_NE(std::filesystem::last_write_time(header()), old);
    EXPECT_NE(text().find("kFileQuit = 5037;"), std::string::npos) << text();
}

TEST_F(QxmenucCommands, RefusesAMalformedNamespace) {
    write("5000.menu", "MENU 5000\n");
    write("5200.menu", "MENU 5200\n");
    // A number without a name and a name without a number are both refused.
    EXPECT_NE(compile("--namespace 5200"), 0);
    EXPECT_NE(compile("--namespace =program"), 0);
}

}  // namespace
