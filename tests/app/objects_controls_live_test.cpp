// Text boxes of a form opened in a window: their Text reads the bound
// value, what the user is typing while the field edit window is open, and
// stores a text as if it were typed.
#include "formmaker.h"
#include "objects/forms/eventloop.h"
#include "formview/forms/forms.h"
#include "formview/views.h"
#include "formview_support.h"
#include "objects/app/app.h"
#include "objects/forms/forms.h"
#include "qxplat/controls.h"
#include "qxplat/user.h"

using namespace fvtest;
using namespace qxplat;
using namespace qx::formview;
using qx::objects::forms::HELDOBJECTS;

namespace {

// Opens a form made by FormMaker in the current window and reaches its controls through their data
// objects.
class LiveControls : public FileLayerTest {
protected:
    void TearDown() override {
        // A form still open is closed under caught, as OPENFORM is, so an error there is caught
        // instead of escaping into teardown.
        if (CURWINDOW && CURWINDOW->form) caught([] { CLOSEFORM(0); });
        FileLayerTest::TearDown();
    }
    // Gives nullptr when there is no current window, so form() and the checks after OPENFORM see
    // no form.
    FORMINSTANCE* instance() { return CURWINDOW ? static_cast<FORMINSTANCE*>(CURWINDOW->form) : nullptr; }
    qx::objects::forms::FORMOBJECTREC* form() { return qx::objects::forms::form_of_instance(instance()); }
    // The n-th data object of the form follows the order FormMaker added controls, so control(1)
    // is the first field added.
    qx::objects::core::OBJECT* control(uint16_t n) {
        DATAOBJECT* o = nullptr;
        FINDDATANUMBER(instance()->form, n, nullptr, &o);
        return qx::objects::forms::OBOFRECORD(o);
    }
    // Reads Text through the member table; the result is built from pointer and length, with a
    // null pointer read as empty.
    std::string text_of(qx::objects::core::OBJECT* o) {
        DMLVALUE v{};
        EXPECT_EQ(o->GetProperty(qx::objects::core::OBFINDMEMBER("Text", o->desc), &v), 0);
        return std::string(v.v.str.text ? v.v.str.text : "", v.v.str.len);
    }
    // The string is only borrowed for the call, and its length is cut to 16 bits.
    uint16_t set_text(qx::objects::core::OBJECT* o, const std::string& text) {
        DMLVALUE v{};
        v.type = DML_TEXT;
        v.v.str.text = const_cast<char*>(text.c_str());
        v.v.str.len = static_cast<uint16_t>(text.size());
        return o->SetProperty(qx::objects::core::OBFINDMEMBER("Text", o->desc), &v);
    }
};

TEST_F(LiveControls, TextReadsTheValueTheTypingAndStoresAsTyped) {
    make("CUST", "NAME;TXT;20;0;0\r\nCITY;TXT;20;1;0\r\n");
    ASSERT_EQ(open("CUST").code, 0);
    add(qx::records::find_open_file(CURWINDOW, "CUST"), {{"NAME", "Ann"}, {"CITY", "Oslo"}});
    close_all();
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.add(FT_TEXTBOX, "City", "CUST");
        m.save("C:\\CUSTF.QXV");
    }
    // Both the caught code and OPENFORM's own result must be 0 before the controls are looked up.
    uint16_t r = 0;
    ASSERT_EQ(caught([&] { r = OPENFORM("CUSTF", 0, 0); }).code, 0);
    ASSERT_EQ(r, 0);
    ASSERT_NE(form(), nullptr);
    qx::objects::core::OBJECT* name = control(1);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(text_of(name), "Ann");
    // Not focused: stored as if typed.
    ASSERT_EQ(set_text(name, "Bob"), 0);
    EXPECT_EQ(std::string(FIELDVALUETRIMMED(field(qx::records::find_open_file(CURWINDOW, "CUST"), "NAME"))), "Bob");
    // Focused with the edit window open: what is being typed.
    ASSERT_EQ(qx::objects::core::OBSETPROCESSSTATE(1, 1), 0);
    HELDOBJECTS held;
    ASSERT_EQ(MOVEFOCUS(0, &held, name, name, form()), 0);
    ASSERT_NE(CURWINDOW->edit_control, nullptr);
    // The edit window is changed directly, not through Text, so reading "Bea" shows Text takes
    // what is being typed over the stored value.
    SetWindowText(CURWINDOW->edit_control, "Bea");
    EXPECT_EQ(text_of(name), "Bea");
    // While focused, storing a text replaces the edit window's contents and marks it modified, as
    // typing would.
    ASSERT_EQ(set_text(name, "Cy"), 0);
    EXPECT_EQ(text_of(name), "Cy");
    EXPECT_EQ(SendMessage(CURWINDOW->edit_control, EM_GETMODIFY, 0, 0), 1);
    // Programs speak OEM, the edit window ANSI: an o with diaeresis is 0x94
    // in the one and 0xF6 in the other.
    ASSERT_EQ(set_text(name, "J\x94rn"), 0);
    char shown[16] = {};
    GetWindowText(CURWINDOW->edit_control, shown, sizeof shown);
    EXPECT_EQ(std::string(shown), "J\xF6rn");
    EXPECT_EQ(text_of(name), "J\x94rn");
    EXPECT_EQ(CLEARFORMEVENTS(nullptr), 0);
    qx::objects::core::OBSETPROCESSSTATE(0, 0);
}

TEST_F(LiveControls, RecalculateWorksOutACalculatedFieldAgain) {
    // B is calculated as twice A; after A is set to 21 the form's text box still shows B's old
    // value until Recalculate works it out again, giving 21*2 = 42 in both the field and Text.
    make("CALC", "A;NUM;9999;0;0\r\nB;NUM CAL;9999;1;0>\r\n FRM A*2\r\n");
    ASSERT_EQ(open("CALC").code, 0);
    add(qx::records::find_open_file(CURWINDOW, "CALC"), {{"A", "3"}});
    close_all();
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "B", "CALC");
        m.save("C:\\CALCF.QXV");
    }
    uint16_t r = 0;
    ASSERT_EQ(caught([&] { r = OPENFORM("CALCF", 0, 0); }).code, 0);
    ASSERT_EQ(r, 0);
    FILEOBJECT* f = qx::records::find_open_file(CURWINDOW, "CALC");
    ASSERT_NE(f, nullptr);
    qx::objects::core::OBJECT* twice = control(1);
    ASSERT_NE(twice, nullptr);
    ASSERT_EQ(caught([&] { SETFIELDFROMTEXT(field(f, "A"), "21", 2); }).code, 0);
    qx::objects::core::OBARGS args{};
    ASSERT_EQ(twice->CallMethod(qx::objects::core::OBFINDMEMBER("Recalculate", twice->desc), &args), 0);
    EXPECT_EQ(value(f, "B"), "42");
    EXPECT_EQ(text_of(twice), "42");
}

TEST_F(LiveControls, AStaticListsSelectionIsStoredIntoItsField) {
    make("CUST", "NAME;TXT;20;0;0\r\n");
    ASSERT_EQ(open("CUST").code, 0);
    add(qx::records::find_open_file(CURWINDOW, "CUST"), {{"NAME", "Ann"}});
    close_all();
    {
        FormMaker m;
        m.add(FT_LIST, "NAME", "CUST");
        m.save("C:\\LISTF.QXV");
    }
    uint16_t r = 0;
    ASSERT_EQ(caught([&] { r = OPENFORM("LISTF", 0, 0); }).code, 0);
    ASSERT_EQ(r, 0);
    FILEOBJECT* f = qx::records::find_open_file(CURWINDOW, "CUST");
    ASSERT_NE(f, nullptr);
    qx::objects::core::OBJECT* list = control(1);
    ASSERT_NE(list, nullptr);
    // Each AddItem call takes the text as its one argument; ListIndex 2 then lands on Cid, the
    // second item added, and the selection is written into NAME.
    for (const char* item : {"Bob", "Cid"}) {
        qx::objects::core::OBARGS args{};
        args.count = 1;
        args.values[0] = text_value(item);
        ASSERT_EQ(list->CallMethod(qx::objects::core::OBFINDMEMBER("AddItem", list->desc), &args), 0);
    }
    DMLVALUE two = number(2);
    ASSERT_EQ(list->SetProperty(qx::objects::core::OBFINDMEMBER("ListIndex", list->desc), &two), 0);
    EXPECT_EQ(value(f, "NAME"), "Cid");
}

}  // namespace
