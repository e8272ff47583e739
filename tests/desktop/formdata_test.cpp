// Closing the window of a form whose record a program changed and left
// unsaved: the "Form data has been modified" question, answered by keys,
// keeps the change (Yes) or puts the record back (No).
#include <csignal>

#include "desktop_support.h"
#include "form_builder.h"

namespace desktop {

class FormDataTest : public DesktopTest {
protected:
    // CUST with Ann, and CUSTF.QXV showing the name.
    void make_customer() {
        write("MAKE.QXP",
              "CREATE \"CUST\"\nADD \"WHO;TXT;12\"\nMAKE \"CUST\"\nBLANK : WHO = \"Ann\" : STORE\n");
        Process make = start({"MAKE.QXP"}, {{"QX_DISPLAY", "headless"}});
        ASSERT_EQ(make.wait(60000), 0) << make.err();
        FormBuilder b("CUSTF");
        ASSERT_TRUE(b.ok());
        b.add_text_box("Who", "CUST", 200, 200);
        ASSERT_EQ(b.save("C:\\CUSTF.QXV"), 0);
        // The program changes the name and ends with the form open.
        write("CHG.QXP", "OPEN FORM \"CUSTF\"\nSELECT FORM FIRST : Who = \"Zed\" : FORM 1\n");
    }

    // The name the file holds, written to DONE.TXT.
    void check_name(const char* want) {
        write("CHK.QXP",
              "OPEN FILE \"CUST\" : SELECT FIRST\n"
              "OPEN \"DONE.TXT\" FOR OUTPUT : ? TRIM$(Who) : CLOSE OUTPUT\n");
        Process check = start({"CHK.QXP"}, {{"QX_DISPLAY", "headless"}});
        ASSERT_EQ(check.wait(60000), 0) << check.err();
        ASSERT_TRUE(file_holds("DONE.TXT", want));
    }
};

TEST_F(FormDataTest, TheFormDataQuestionAnsweredNoPutsTheRecordBack) {
    ASSERT_NO_FATAL_FAILURE(make_customer());
    Process qx = start({"CHG.QXP"});
    ASSERT_TRUE(qx.started());
    // The program's end closes its window: the question comes first.
    ASSERT_TRUE(shows(x(), "formdata-question"));
    ASSERT_TRUE(xdo(x(), "key n"));
    EXPECT_EQ(qx.wait(60000), 0) << qx.err();
    check_name("Ann");
}

TEST_F(FormDataTest, TheFormDataQuestionAnsweredYesKeepsTheChange) {
    ASSERT_NO_FATAL_FAILURE(make_customer());
    Process qx = start({"CHG.QXP"});
    ASSERT_TRUE(qx.started());
    ASSERT_TRUE(shows(x(), "formdata-question"));
    ASSERT_TRUE(xdo(x(), "key Return"));
    EXPECT_EQ(qx.wait(60000), 0) << qx.err();
    check_name("Zed");
}

}  // namespace desktop
