// The form event loop behind Process: the focus moved by keys among the
// controls of a form, typed values stored on leaving a text box, the
// controls' focus and click events, and the ways the loop ends.
#include "formview_support.h"
#include "formmaker.h"

using namespace fvtest;

namespace {

const char* kCust =
    "NAME;TXT;20;0;0\r\n"
    "CITY;TXT;20;1;0\r\n"
    "ID;NUM IXD;9999;2;1\r\n";

class FormEvents : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        make("CUST", kCust);
    }
    // Name and City of CUST as text boxes.
    void make_cust_form(const std::string& name) {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.add(FT_TEXTBOX, "City", "CUST");
        m.save("C:\\" + name + ".QXV");
    }
};

// Focus procedures that print the control and the value it stored.
const char* kFocusProcs =
    "END\r\n"
    "SUB lostname()\r\n? \"lost Name \"; TRIM$(Name)\r\nEND SUB\r\n"
    "SUB lostcity()\r\n? \"lost City \"; TRIM$(City)\r\nEND SUB\r\n"
    "SUB gotname()\r\n? \"got Name\"\r\nEND SUB\r\n"
    "SUB gotcity()\r\n? \"got City\"\r\nEND SUB\r\n";

const char* kBind =
    "OPEN FORM \"CUSTF\" : BLANK FORM\r\n"

    "Quaxel.Forms(1).Controls(1).OnLostFocus = \"lostname\"\r\n"
    "Quaxel.Forms(1).Controls(2).OnLostFocus = \"lostcity\"\r\n";

TEST_F(FormEvents, TwoLinesTypedIntoTwoTextBoxesAreStoredAsTheFocusLeavesThem) {
    make_cust_form("CUSTF");
    write("ENTRY.QXP", std::string(kBind) + "Quaxel.Forms(1).Controls(1).SetFocus\r\nQuaxel.Process\r\n? \"not reached\"\r\n" +
                           kFocusProcs);
    Run r = run("qx30", "ENTRY.QXP", "Bob\nOslo\n", "QX_DISPLAY=headless");
    EXPECT_EQ(r.out, "lost Name Bob\nlost City Oslo\n") << r.err;
    // With no input left the loop ends with 11 and the run fails.
    EXPECT_EQ(r.status, 1) << r.err;
}

}  // namespace
