// The built-in commands reached from programs: CALL of a command's name runs
// its dialog (keys scripted), a user's procedure of that name wins, and a
// command whose part is not built yet answers 17.
#include <fstream>
#include <iterator>
#include <string>

#include "interp_support.h"
#include "qxplat/headless.h"
#include "shell/commands.h"
#include "shell/iconbars.h"
#include "shell/layout.h"
#include "shell/menubars.h"
#include "shell/ports.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;
using qxtest::ShellTest;

namespace {

class ShellCommands : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        headless::use_virtual_time(0);
        install_ports();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
        headless::message_box_log();
    }
    std::string settings() {
        std::ifstream f(dir() / "win" / "QX30.INI");
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // A key pressed once the next dialog waits.
    void key_for_dialog(unsigned vk) { headless::press_at(headless::time_now() + 1, vk); }
};

TEST_F(ShellCommands, CallingACommandRunsItsDialog) {
    struct Case {
        const char* command;
        const char* written;  // a settings key its OK writes
        uint16_t id;
    };
    for (Case c : {Case{"PageSetup", "Margins=", 5031}, Case{"SetSystem", "Buffers=", 5124},
                   Case{"SetDisplay", "DisplayFont=", 5125}, Case{"SetMessages", "Messages=", 5126}}) {
        std::filesystem::remove(dir() / "win" / "QX30.INI");
        key_for_dialog(VK_ESCAPE);
        interptest::Ran ran = interptest::run_program({std::string("CALL ") + c.command + "()", "? \"after\""});
        EXPECT_EQ(ran.code, 0x4000) << c.command << " " << ran.text;
        EXPECT_EQ(ran.output, "after\n") << c.command;
        EXPECT_EQ(settings().find(c.written), std::string::npos) << c.command;
        headless::clear_input();

        key_for_dialog(VK_RETURN);
        ran = interptest::run_program({std::string("CALL ") + c.command + "()", "? \"after\""});
        EXPECT_EQ(ran.code, 0x4000) << c.command << " " << ran.text;
        EXPECT_EQ(ran.output, "after\n") << c.command;
        EXPECT_NE(settings().find(c.written), std::string::npos) << c.command << "\n" << settings();
        headless::clear_input();  // the key's release
        EXPECT_EQ(CURCOMMAND, c.id) << c.command;
    }
}

TEST_F(ShellCommands, AProcedureOfTheCommandsNameWins) {
    interptest::Ran ran =
        interptest::run_program({"CALL PageSetup()", "END", "SUB PageSetup()", "? \"mine\"", "END SUB"});
    EXPECT_EQ(ran.output, "mine\n");
    EXPECT_EQ(settings().find("Margins="), std::string::npos);
}

TEST_F(ShellCommands, ACommandRunsItsHandlerAndAnswersItsErrors) {
    EXPECT_TRUE(has_menu_command(5009));
    EXPECT_TRUE(has_menu_command(5137));
    EXPECT_FALSE(has_menu_command(5178));
    // Next External needs a current file.
    interptest::Ran ran = interptest::run_program({"CALL NextExternal()"});
    EXPECT_EQ(ran.code, 44) << ran.text;
    // Open File's request cancelled: the program goes on.
    ran = interptest::run_program({"CALL OpenFile()", "? \"after\""});
    EXPECT_EQ(ran.output, "after\n") << ran.text;
}

// The bar commands show and hide the bars, write their settings and dock
// them.
TEST_F(ShellCommands, BarCommandsShowHideAndDock) {
    const uint16_t icon_hidden = ICONBARHIDDEN, selection_hidden = SELECTIONBARHIDDEN,
                   status_hidden = STATUSBARHIDDEN;
    interptest::Ran ran = interptest::run_program({"CALL SetIconBar()", "CALL SelectionBar()", "CALL SetStatusBar()"});
    EXPECT_EQ(ran.code, 0x4000) << ran.text;
    EXPECT_EQ(ICONBARHIDDEN, !icon_hidden);
    EXPECT_EQ(SELECTIONBARHIDDEN, !selection_hidden);
    EXPECT_EQ(STATUSBARHIDDEN, !status_hidden);
    EXPECT_NE(settings().find(std::string("Iconbar=") + (ICONBARHIDDEN ? "0" : "1")), std::string::npos) << settings();
    EXPECT_NE(settings().find(std::string("Panel=") + (SELECTIONBARHIDDEN ? "0," : "1,") + (STATUSBARHIDDEN ? "0" : "1")),
              std::string::npos)
        << settings();

    // Shown again, the icon bar docks at the left.
    if (ICONBARHIDDEN) interptest::run_program({"CALL SetIconBar()"});
    ASSERT_FALSE(ICONBARHIDDEN);
    ran = interptest::run_program({"CALL MoveIconLeft()"});
    EXPECT_EQ(ran.code, 0x4000) << ran.text;
    const auto* record = static_cast<const USERICONBAR*>(MENUBARSETS[CURRENTICONSET].iconbar);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->position, ICONBAR_LEFT);
}

}  // namespace
