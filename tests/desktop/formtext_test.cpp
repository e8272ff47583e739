// A form's external text field on the desktop: a click into the field opens
// the text editor in a window of its own over the field; what is typed there
// goes to the field's file once the window is closed, and the form shows it.
#include <csignal>
#include <string>

#include "desktop_support.h"
#include "docs_form.h"
#include "form_builder.h"
#include "qx/form.h"

namespace desktop {

TEST_F(ExternalDocsTest, AFieldsTextIsEditedInAWindowOverTheFieldAndWrittenBack) {
    ASSERT_NO_FATAL_FAILURE(make_docs_form("Hello from the file\r\n"));
    Process qx = start({"DOCF.QXV"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "formext-name"));
    // The selection bar's EXT button shows the file's text.
    ASSERT_TRUE(xdo(x(), "mousemove 357 731 click 1"));
    ASSERT_TRUE(shows(x(), "formext-text"));
    // A click into the field: the editor over it, the caret at the start.
    ASSERT_TRUE(xdo(x(), "mousemove 60 115 click 1"));
    ASSERT_TRUE(shows(x(), "formtext-window"));
    ASSERT_TRUE(xdo(x(), "type 'Dear reader. '"));
    ASSERT_TRUE(shows(x(), "formtext-typed"));
    ASSERT_TRUE(xdo(x(), "key alt+F4"));
    ASSERT_TRUE(file_holds("NOTE.TXT", "Dear reader. Hello from the file\r\n"));
    ASSERT_TRUE(shows(x(), "formtext-written"));
    end_with(qx, SIGTERM);
}

// Under Process the focus on such a box opens the editor in a window of its
// own, at least 20 characters and 15 lines large; the text typed there is
// written once the window is closed.
TEST_F(ExternalDocsTest, ProcessEditsAHiddenTextBoxInAWindowOfItsOwn) {
    ASSERT_NO_FATAL_FAILURE(make_docs_form("Hello from the file\r\n"));
    write("EDIT.QXP",
          "OPEN FORM \"DOCF\"\n"
          "Quaxel.Forms(1).ShowExternals = 1\n"
          "Quaxel.Forms(1).Controls(1).SetFocus\n"
          "Quaxel.Process\n");
    Process qx = start({"EDIT.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "formtext-process"));
    ASSERT_TRUE(xdo(x(), "type 'Dear reader. '"));
    ASSERT_TRUE(xdo(x(), "key alt+F4"));
    ASSERT_TRUE(file_holds("NOTE.TXT", "Dear reader. Hello from the file\r\n"));
    ASSERT_TRUE(shows(x(), "formtext-processed"));
    end_with(qx, SIGTERM);
}

}  // namespace desktop
