// DDEREQ stores the values it receives in the fields of the current file.
// A forked copy serves the System topic.
#include <memory>
#include <string>

#include "forked_copy.h"
#include "formview_support.h"
#include "interp/dde.h"
#include "interp/filestmts.h"
#include "interp_support.h"
#include "qxplat/dde.h"
#include "qxplat/ipc.h"
#include "qxplat/user.h"

using namespace fvtest;
using namespace qxplat;

namespace {

// Answers WM_DDE_INITIATE by passing the client window from wp and the high and low words of lp,
// in that order, to DDEINITIATE; every other message goes to DefWindowProc.
LRESULT server_frame(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_DDE_INITIATE)
        return DDEINITIATE(handle_from_id<HWND>(wp), uint16_t(DDEHigh(lp)), uint16_t(DDELow(lp)));
    return DefWindowProc(w, m, wp, lp);
}

class DdeFields : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        // The shell listens in the test's own folder; the copy joins it.
        server_ = std::make_unique<qxtest::Copy>([](qxtest::Channel& ch) {
            WNDCLASS wc{};
            wc.lpfnWndProc = server_frame;
            wc.lpszClassName = "QXTESTFIELDSERVER";
            RegisterClass(&wc);
            CreateWindow("QXTESTFIELDSERVER", "Server", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr,
                         0, nullptr);
            ch.send(ipc::listen(true) ? 1 : 0);
            MSG m;
            while (GetMessage(&m, nullptr, 0, 0)) DispatchMessage(&m);
        });
        ASSERT_EQ(server_->recv(), 1u);
    }
    void TearDown() override {
        // Conversations end before the copy is destroyed, so none is left pointing at a server
        // that has gone.
        DDETERMINATEALL();
        server_.reset();
        FileLayerTest::TearDown();
    }
    std::unique_ptr<qxtest::Copy> server_;
};

TEST_F(DdeFields, RequestedValuesGoIntoFields) {
    auto ran = interptest::run_program({
        "CREATE \"PEOPLE\"",
        "ADD \"WHO;TXT IXD;10\"",
        "ADD \"TOWN;TXT;12\"",
        "MAKE \"PEOPLE\"",
    });
    ASSERT_EQ(ran.code, ERR_STOP) << ran.code << " " << ran.text;
    // The three values of the System topic's SysItems item go, in order, to the fields WHO and
    // TOWN and then to A$.
    ran = interptest::run_command(
        "DDEINIT 1, \"QX30\", \"System\" : DDEREQ 1, \"SysItems\", WHO, TOWN, A$ : ? WHO + \"/\" + TOWN + "
        "\"/\" + A$");
    EXPECT_EQ(ran.code, 0) << ran.text;
    EXPECT_EQ(ran.output, "SysItems/Topics/Formats\n");
}

}  // namespace
