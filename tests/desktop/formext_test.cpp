// External data of a form on the desktop: the selection bar's EXT button
// shows the text of the file an external field names in place of the name.
#include <csignal>

#include "desktop_support.h"
#include "form_builder.h"
#include "qx/form.h"

namespace desktop {

TEST_F(DesktopTest, TheExternalButtonShowsAFieldsTextInAForm) {
    write("MAKE.QXP",
          "CREATE \"DOCS\"\nADD \"DOC;EXT;20\"\nADD \"TITLE;TXT;12\"\nMAKE \"DOCS\"\n"
          "BLANK FILE \"DOCS\" : DOC = \"C:\\NOTE.TXT\" : TITLE = \"Note\" : STORE FILE \"DOCS\"\n");
    write("NOTE.TXT", "Hello from the file");
    Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
    ASSERT_EQ(make.wait(60000), 0) << make.err();
    {
        FormBuilder b("DOCF");
        ASSERT_TRUE(b.ok());
        b.add_text_box("Doc", "DOCS", 200, 200, 2400);
        b.add_text_box("Title", "DOCS", 200, 700);
        ASSERT_EQ(b.save("C:\\DOCF.QXV"), 0);
    }
    Process qx = start({"DOCF.QXV"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "formext-name"));
    ASSERT_TRUE(xdo(x(), "mousemove 357 731 click 1"));
    ASSERT_TRUE(shows(x(), "formext-text"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
