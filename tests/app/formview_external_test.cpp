// External data of forms: a text box on an external field shows the text of
// the file the field names once the page's external data is read, and the
// name again once it is cleared.
#include <string>

#include "formmaker.h"
#include "formview/forms/forms.h"
#include "formview/forms/rows.h"
#include "formview/views.h"
#include "formview_support.h"

using namespace fvtest;
using namespace qx::formview;

namespace {

const char* kDocs =
    "DOC;EXT;30;0;0\r\n"
    "TITLE;TXT;20;1;0\r\n";

class FormExternal : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        make("DOCS", kDocs);
        ASSERT_EQ(open("DOCS").code, 0);
    }
    void TearDown() override {
        if (CURWINDOW && CURWINDOW->form) caught([] { CLOSEFORM(0); });
        FileLayerTest::TearDown();
    }
    FORMINSTANCE* open_form() {
        {
            FormMaker m;
            m.add(FT_TEXTBOX, "Doc", "DOCS");
            m.add(FT_TEXTBOX, "Title", "DOCS");
            m.save("C:\\DOCF.QXV");
        }
        uint16_t r = 0;
        Caught c = caught([&] { r = OPENFORM("DOCF", 0, 0); });
        EXPECT_EQ(c.code ? c.code : r, 0) << c.text;
        return CURWINDOW ? static_cast<FORMINSTANCE*>(CURWINDOW->form) : nullptr;
    }
    // What the text box of binding n (0 the external field) hands out.
    static std::string shows(FORMINSTANCE* fi, int n) {
        LISTNODE* l = fi->bindings->first;
        for (int i = 0; i < n && l; ++i) l = l->next;
        auto* node = reinterpret_cast<BINDINGNODE*>(l);
        const char* text = node->value_text ? node->value_text : "";
        size_t length = node->value_length;
        external_text(node, &text, &length);
        return std::string(text, length);
    }
};

TEST_F(FormExternal, AnExternalTextFieldShowsItsFilesTextUntilCleared) {
    write("NOTE.TXT", "Dear reader\r\nhello");
    add(current(), {{"DOC", "C:\\NOTE.TXT"}, {"TITLE", "first"}});
    FORMINSTANCE* fi = open_form();
    ASSERT_NE(fi, nullptr);
    EXPECT_EQ(shows(fi, 0), "C:\\NOTE.TXT");
    ASSERT_EQ(READCURFORMEXT(0), 0);
    EXPECT_EQ(shows(fi, 0), "Dear reader\r\nhello");
    // A field that is not external shows its value as before.
    EXPECT_EQ(shows(fi, 1), "first");
    EXPECT_EQ(fi->external_data, 1);
    EXPECT_TRUE(CURWINDOW->flags & WCF_SHOW_ALL);
    ASSERT_EQ(CLEARCURFORMEXT(), 0);
    EXPECT_EQ(shows(fi, 0), "C:\\NOTE.TXT");
    EXPECT_EQ(fi->external_data, 0);
    EXPECT_FALSE(CURWINDOW->flags & WCF_SHOW_ALL);
}

TEST_F(FormExternal, AnotherRecordShowsItsOwnFilesText) {
    write("ONE.TXT", "one");
    write("TWO.TXT", "two");
    add(current(), {{"DOC", "C:\\ONE.TXT"}, {"TITLE", "a"}});
    add(current(), {{"DOC", "C:\\TWO.TXT"}, {"TITLE", "b"}});
    FORMINSTANCE* fi = open_form();
    ASSERT_NE(fi, nullptr);
    ASSERT_EQ(READCURFORMEXT(0), 0);
    const std::string first = shows(fi, 0);
    EXPECT_TRUE(first == "one" || first == "two") << first;
    Caught c = caught([] { move_form_file(CURWINDOW, CURWINDOW->current_file, 4); });
    ASSERT_EQ(c.code, 0) << c.text;
    const std::string second = shows(fi, 0);
    EXPECT_TRUE(second == "one" || second == "two") << second;
    EXPECT_NE(first, second);
}

TEST_F(FormExternal, ShowOfThePrintOptionsReadsTheFormsExternalData) {
    // Without a form the image windows would show it: not there yet.
    EXPECT_EQ(caught([] { show_while_printing(); }).code, 17);
    write("NOTE.TXT", "printed text");
    add(current(), {{"DOC", "C:\\NOTE.TXT"}, {"TITLE", "x"}});
    FORMINSTANCE* fi = open_form();
    ASSERT_NE(fi, nullptr);
    EXPECT_EQ(caught([] { show_while_printing(); }).code, 0);
    EXPECT_EQ(fi->external_data, 1);
    EXPECT_EQ(shows(fi, 0), "printed text");
}

TEST_F(FormExternal, TheFormObjectsShowExternalsReadsAndClears) {
    write("NOTE.TXT", "object");
    add(current(), {{"DOC", "C:\\NOTE.TXT"}, {"TITLE", "x"}});
    FORMINSTANCE* fi = open_form();
    ASSERT_NE(fi, nullptr);
    EXPECT_EQ(LOADFORMEXT(fi, 0, 2), 0);
    EXPECT_EQ(shows(fi, 0), "object");
    EXPECT_EQ(CLEARFORMEXT(fi), 0);
    EXPECT_EQ(shows(fi, 0), "C:\\NOTE.TXT");
}

TEST_F(FormExternal, AnEmptyNameOrAMissingFileShowsNoText) {
    struct Case {
        const char* name;
        const char* shows;
    } cases[] = {{"", ""}, {"C:\\NONE.TXT", "C:\\NONE.TXT"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        close_all();
        make("DOCS", kDocs);
        ASSERT_EQ(open("DOCS").code, 0);
        add(current(), {{"DOC", c.name}, {"TITLE", "t"}});
        FORMINSTANCE* fi = open_form();
        ASSERT_NE(fi, nullptr);
        // The missing file is reported; reading goes on and ends well.
        EXPECT_EQ(READCURFORMEXT(0), 0);
        EXPECT_EQ(shows(fi, 0), c.shows);
        EXPECT_EQ(shows(fi, 1), "t");
        caught([] { CLOSEFORM(0); });
    }
}

TEST_F(FormExternal, PicturesOfExternalFieldsAreNotLoadedIntoForms) {
    write("PIC.BMP", "BM");
    add(current(), {{"DOC", "C:\\PIC.BMP"}, {"TITLE", "p"}});
    FORMINSTANCE* fi = open_form();
    ASSERT_NE(fi, nullptr);
    auto* node = reinterpret_cast<BINDINGNODE*>(fi->bindings->first);
    EXPECT_EQ(LOADEXTTEXT(node, "C:\\PIC.BMP"), 17);
    EXPECT_EQ(shows(fi, 0), "C:\\PIC.BMP");
}

}  // namespace
