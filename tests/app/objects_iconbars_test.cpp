// Icon-bar objects in a started shell: the bars a program makes go when it
// ends (IconBars.ClearOnEnd), a bar asked for with SetCurrent becomes the
// built-in one, and a bar made current shows its buttons.
#include <string>
#include <vector>

#include "interp/interp.h"
#include "interp_support.h"
#include "qx/appstate.h"
#include "qxplat/headless.h"
#include "shell/iconbars.h"
#include "shell/menubars.h"
#include "shell_support.h"

using namespace qx::shell;
using namespace qxplat;

namespace {

class ObjectsIconBars : public qxtest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(start_up(0, "", SW_SHOWNORMAL));
        ENDBUSY(0);
    }
    // A run as the top level makes it: its end tidies the bars.
    static interptest::Ran run(const std::vector<std::string>& lines) {
        interptest::Ran r = interptest::run_program(lines);
        ENDPROGRAMRUN(0);
        return r;
    }
    static USERICONBAR* set_bar(int set) { return static_cast<USERICONBAR*>(MENUBARSETS[set].iconbar); }
};

TEST_F(ObjectsIconBars, TheBarsOfAProgramGoWhenItEnds) {
    auto r = run({"DIM b AS IconBar", "SET b = Quaxel.IconBars.Add(\"One\")", "SET b = Quaxel.IconBars.Add(\"Two\")",
                  "SET b = Quaxel.IconBars.Add(\"Three\")", "SET b = Quaxel.IconBars.Add(\"Four\")",
                  "? Quaxel.IconBars.Count"});
    EXPECT_EQ(r.output, "4\n");
    EXPECT_FALSE(set_bar(1));
    r = run({"? Quaxel.IconBars.Count", "Quaxel.IconBars.ClearOnEnd = 0", "DIM b AS IconBar",
             "SET b = Quaxel.IconBars.Add(\"Kept\")"});
    EXPECT_EQ(r.output, "0\n");
    r = run({"? Quaxel.IconBars.Count; Quaxel.IconBars(\"Kept\").Name"});
    EXPECT_EQ(r.output, "1Kept\n");
}

TEST_F(ObjectsIconBars, ABarAskedForBecomesTheBuiltInOne) {
    USERICONBAR* before = set_bar(0);
    const auto r = run({"DIM b AS IconBar", "DIM i AS Icon", "SET b = Quaxel.IconBars.Add(\"Mine\")",
                        "SET i = b.Icons.Add(\"Sum\", \"Icon\")", "b.SetActive()", "? Quaxel.IconBar.Name",
                        "b.SetCurrent()", "? Quaxel.IconBars.NativeIconBar.Name"});
    EXPECT_EQ(r.output, "Mine\nNative\n");
    USERICONBAR* now = set_bar(0);
    ASSERT_TRUE(now && now->items && now->items->first);
    EXPECT_NE(now, before);
    EXPECT_STREQ(now->items->first->proc, "Sum");
    EXPECT_EQ(CURRENTICONSET, 0);
    // Shown: its button is a live item of the bar.
    EXPECT_TRUE(now->live && now->items->first->live);
}

}  // namespace
