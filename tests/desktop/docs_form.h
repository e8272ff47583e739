// The file DOCS with an external text field DOC naming C:\NOTE.TXT, one
// record, and the form DOCF showing Doc and Title.
#pragma once
#include <string>

#include "desktop_support.h"
#include "form_builder.h"

namespace desktop {

class ExternalDocsTest : public DesktopTest {
protected:
    void make_docs_form(const std::string& note_text) {
        write("MAKE.QXP",
              "CREATE \"DOCS\"\nADD \"DOC;EXT;20\"\nADD \"TITLE;TXT;12\"\nMAKE \"DOCS\"\n"
              "BLANK FILE \"DOCS\" : DOC = \"C:\\NOTE.TXT\" : TITLE = \"Note\" : STORE FILE \"DOCS\"\n");
        write("NOTE.TXT", note_text);
        Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
        ASSERT_EQ(make.wait(60000), 0) << make.err();
        FormBuilder b("DOCF");
        ASSERT_TRUE(b.ok());
        b.add_text_box("Doc", "DOCS", 200, 200, 2400);
        b.add_text_box("Title", "DOCS", 200, 700);
        ASSERT_EQ(b.save("C:\\DOCF.QXV"), 0);
    }
};

}  // namespace desktop
