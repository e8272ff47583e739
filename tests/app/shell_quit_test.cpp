// Closing the frame while a running program has switched BREAK QUIT off.
#include "formview_support.h"
#include "interp/interp.h"
#include "interp/shellport.h"
#include "qxplat/dialogs.h"

namespace {

using FrameQuit = fvtest::FileLayerTest;

// Removing 4 from the break mask switches BREAK QUIT off. The close then shows one busy box and
// posts no QXM_SHUTDOWN, and the mask is restored for the tests that follow.
TEST_F(FrameQuit, BreakQuitOffRefusesClosingTheFrame) {
    qx::interp::g_run.break_mask = 0x00FF & ~4;
    // This first call drains boxes from earlier steps, so the count below sees only the close.
    qxplat::headless::message_box_log();
    qxplat::SendMessage(HWNDFRAME, qxplat::WM_CLOSE, 0, 0);
    const auto boxes = qxplat::headless::message_box_log();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Application busy"), std::string::npos) << boxes[0];
    qxplat::MSG m{};
    EXPECT_FALSE(qxplat::PeekMessage(&m, HWNDFRAME, QXM_SHUTDOWN, QXM_SHUTDOWN, qxplat::PM_NOREMOVE));
    qx::interp::g_run.break_mask = 0x00FF;
}

}  // namespace
