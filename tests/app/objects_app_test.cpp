// The application object through the main program: value objects, the
// frame's properties, arrays, events and key events, SaveSettings and the
// settings file (programs of tests/programs/appobject).
#include <sys/stat.h>

#include <sstream>

#include "objects/app/app.h"
#include "objects/core/core.h"
#include "program_runner.h"
#include "qxplat/headless.h"
#include "qxplat/user.h"
#include "shell/startup.h"

namespace {

constexpr const char* kClock = "QX_CLOCK='2024-01-01 10:00:00'";

using ObjectsApp = qxtest::ProgramsTest;

// The keys of section [Quaxel] in the settings file.
std::vector<std::string> keys_of(const std::string& ini) {
    std::vector<std::string> keys;
    std::istringstream lines(ini);
    bool in_main = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] == '[') {
            in_main = line == "[Quaxel]";
            continue;
        }
        const size_t eq = line.find('=');
        if (in_main && eq != std::string::npos) keys.push_back(line.substr(0, eq));
    }
    return keys;
}

TEST_F(ObjectsApp, EachProgramWritesWhatItShould) {
    run_programs("appobject", {.env = kClock,
                               .input = "xa\n",
                               .at_least = 9,
                               .after = [this](const std::filesystem::path&, const std::string& name) {
                                   const std::string ini = qxtest::file_text(dir() / "win" / "QX30.INI");
                                   // The file limits are written as they are set.
                                   if (name == "machine.qxp") EXPECT_NE(ini.find("Files=20,28"), std::string::npos) << ini;
                                   if (name != "settings.qxp") return;
                                   // StatusBar named: Panel holds the status bar off (and the selection bar).
                                   EXPECT_NE(ini.find("Panel=1,0"), std::string::npos) << ini;
                               }});
}

// The full save writes its 43 keys (Buffers while not 0) and nothing else.
TEST_F(ObjectsApp, SaveSettingsWritesTheKeysOfTheFullSave) {
    write("SAVE.QXP", "Quaxel.SaveSettings()\n");
    const Run r = run("qx30", "SAVE.QXP", "", kClock);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> keys = keys_of(qxtest::file_text(dir() / "win" / "QX30.INI"));
    static const char* const kFull[] = {
        "Ansiconv",
        "AutoUpdateTime",
        "Buffers",
        "Calcs",
        "Ctl3d",
        "Currency",
        "TrailCurrency",
        "Date",
        "Decimal",
        "DisplayFont",
        "EditAttr",
        "EditFont",
        "EditorTab",
        "QueryEDC",
        "Files",
        "HelpButtons",
        "Iconbar",
        "ImagePrint",
        "IncludeNulls",
        "Interfacemode",
        "Messages",
        "Numeric",
        "ODBCBufferCount",
        "OLEAutoUpdate",
        "InsertReturns",
        "SaveProgramAsText",
        "QueryOptimize",
        "ExtFileDisp",
        "Panel",
        "ShowToolTips",
        "Start",
        "TableGrid",
        "Thousand",
        "Time",
        "OutputWindow",
        "Comm",
        "CloseCommsError",
        "Dial",
        "Cominit",
        "FormPrintNoClose",
        "Font",
        "Margins",
        "MMergeNoClose",
    };
    ASSERT_EQ(std::size(kFull), 43u);
    for (const char* k : kFull) EXPECT_NE(std::find(keys.begin(), keys.end(), k), keys.end()) << k;
    // Written at start by the shell itself, not by the save.
    std::erase(keys, "UseDisplayFont");
    EXPECT_EQ(keys.size(), 43u);
}

// A settings file that cannot be written makes SaveSettings fail with 65.
TEST_F(ObjectsApp, SaveSettingsReportsAFailedWrite) {
    write("RO.QXP",
          "ON ERROR GOTO trap\nQuaxel.SaveSettings()\nQuaxel.SaveSettings(\"StatusBar\")\nEND\n"
          "trap: ? ERRNO\nRESUME NEXT\n");
    const auto ini = dir() / "win" / "QX30.INI";
    write("win/QX30.INI", "[Quaxel]\nDecimal=.\n");
    ::chmod(ini.c_str(), 0444);
    const Run r = run("qx30", "RO.QXP", "", kClock);
    ::chmod(ini.c_str(), 0644);
    EXPECT_EQ(r.out, "65\n65\n");
    EXPECT_EQ(qxtest::file_text(ini), "[Quaxel]\nDecimal=.\n");
}

}  // namespace

namespace {

using qxtest::ShellTest;

class ApplicationMembers : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        qxplat::headless::use_virtual_time(0);
        qx::shell::install_ports();
        ASSERT_TRUE(qx::shell::start_up(0, "", qxplat::SW_SHOWNORMAL));
        ENDBUSY(0);
    }
};

// Every property of the application object answers, and takes the value it
// answers: the recorder's assignments of the settings play back.
TEST_F(ApplicationMembers, EveryPropertyAnswersAndTakesItsOwnValue) {
    using namespace qx::objects::core;
    ROOTOBJECT* root = application();
    ASSERT_NE(root, nullptr);
    size_t properties = 0;
    for (OBMEMBER* m : root->desc->members) {
        if (m->is_method() || m->is_slot() || !m->getter) continue;
        ++properties;
        DMLVALUE v{};
        const uint16_t got = root->GetProperty(m, &v);
        EXPECT_EQ(got, 0) << m->name;
        // Today and Now move the clock; Running False ends the program.
        const std::string name = m->name;
        if (got || !m->setter || name == "Today" || name == "Now" || name == "Running") continue;
        std::string keep;
        if (v.type == DML_TEXT) {
            keep.assign(v.v.str.text ? v.v.str.text : "", v.v.str.len);
            v.v.str.text = keep.data();
        }
        // Without a current file there is no index to name (44).
        EXPECT_EQ(root->SetProperty(m, &v), name == "CurrentIndexName" ? 44 : 0) << m->name;
    }
    // The members the table names as properties, less the slots and the
    // hidden ones, are all there.
    EXPECT_GE(properties, 130u);
}

}  // namespace
