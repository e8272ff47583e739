// The built-in commands reached from programs: CALL of a command's name runs
// its dialog (keys scripted), a user's procedure of that name wins, and a
// command without a handler answers 17.
#include <fstream>
#include <iterator>
#include <string>

#include "interp_support.h"
#include "qxplat/headless.h"
#include "shell/commands.h"
#include "shell/runport.h"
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
        install_interpreter_port();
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

TEST_F(ShellCommands, ACommandWithoutAHandlerAnswers17) {
    EXPECT_FALSE(has_menu_command(5009));
    EXPECT_TRUE(has_menu_command(5137));
    interptest::Ran ran = interptest::run_program({"CALL OpenFile()"});
    EXPECT_EQ(ran.code, 17) << ran.text;
}

}  // namespace
