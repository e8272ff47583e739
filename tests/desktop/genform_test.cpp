// A form written as a program and built again by it looks like the
// original: both show the same first page.
#include <algorithm>
#include <csignal>

#include "desktop_support.h"

namespace desktop {

TEST_F(DesktopTest, AFormBuiltAgainByItsProgramShowsTheSamePage) {
    write("GEN.QXP",
          "CREATE \"CUST\"\nADD \"WHO;TXT IXD;10\"\nMAKE \"CUST\"\n"
          "BLANK : WHO = \"Cy\" : STORE\nCLOSE\n"
          "OPEN FILE \"CUST\"\nSELECT FIRST\n"
          "CREATE FORM \"F1\", 400, 200\n"
          "DIM f AS Form\nSET f = Quaxel.Forms(1)\nf.ScaleMode = 2\nDIM c AS FormControl\n"
          "SET c = f.Controls.Add(\"Hello\", \"Label\")\nc.Move(10, 10, 120, 24)\n"
          "c.Caption = \"Customer\"\n"
          "SET c = f.Controls.Add(\"Who\", \"TextBox\")\nc.Move(10, 40, 120, 24)\n"
          "c.ControlSource = \"WHO.CUST\"\n"
          "SET c = f.Controls.Add(\"Go\", \"CommandButton\")\nc.Move(150, 40, 60, 24)\n"
          "c.Caption = \"Go\"\nc.OnClick = \"clicked\"\n"
          "f.Pages.Add(\"Second\", \"Page\")\n"
          "SET c = f.Controls.Add(\"Items\", \"ListBox\")\nc.Move(10, 80, 100, 60)\n"
          "c.AddItem(\"one\")\nc.AddItem(\"two\")\n"
          "SAVE FORM \"F1\"\nCLOSE FORM\nOPEN FORM \"F1\"\n"
          "Quaxel.Forms(1).GenerateCode(\"F2\")\nCLOSE FORM\n");
    // The rebuilt form, saved under a name of its own.
    write("AGAIN.QXP", "CALL F2()\nSAVE FORM \"F3\"\nCLOSE FORM\n");
    for (const char* name : {"GEN.QXP", "AGAIN.QXP"}) {
        Process run = start({name}, {{"QX_DISPLAY", "headless"}, {"QX_ANSWERS", "no"}});
        ASSERT_EQ(run.wait(60000), 0) << name << ": " << run.err();
    }
    const char* pictures[2] = {"genform-page1", "genform-rebuilt"};
    const char* forms[2] = {"F1.QXV", "F3.QXV"};
    for (int i = 0; i < 2; ++i) {
        Process qx = start({forms[i]});
        ASSERT_TRUE(qx.started());
        ASSERT_TRUE(shows(x(), pictures[i])) << forms[i];
        end_with(qx, SIGTERM);
    }
    // Under the form window's title (which names the file) the two are the same.
    qxplat::Surface first, second;
    const auto golden = source_root() / "tests" / "data" / "desktop";
    ASSERT_TRUE(qxplat::load_png((golden / "genform-page1.png").string(), &first));
    ASSERT_TRUE(qxplat::load_png((golden / "genform-rebuilt.png").string(), &second));
    ASSERT_EQ(first.width, second.width);
    ASSERT_EQ(first.height, second.height);
    const size_t below_title = size_t(first.width) * 90;
    ASSERT_TRUE(std::equal(first.px.begin() + below_title, first.px.end(), second.px.begin() + below_title));
}

}  // namespace desktop
