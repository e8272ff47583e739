// External data of forms: a text box on an external field shows the text of
// the file the field names once the page's external data is read, and the
// name again once it is cleared.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "editors/editors.h"
#include "editors/image/image.h"
#include "editors/text/editor.h"
#include "editors/ole/ole.h"
#include "formmaker.h"
#include "formview/forms/entry.h"
#include "objects/forms/eventloop.h"
#include "formview/forms/forms.h"
#include "records/filelayer.h"
#include "formview/forms/rows.h"
#include "formview/views.h"
#include "formview_support.h"
#include "objects/app/app.h"
#include "objects/forms/forms.h"
#include "interp_support.h"
#include "qx/errortext.h"
#include "qx/image.h"
#include "qx/msgnum.h"
#include "qxplat/gdi.h"
#include "qxplat/globalmem.h"
#include "qxplat/headless.h"
#include "qxplat/ole.h"
#include "qxplat/user.h"

using namespace fvtest;
using namespace qx::formview;
using qx::objects::forms::HELDOBJECTS;
using namespace qxplat;

namespace {

const char* kDocs =
    "DOC;EXT;30;0;0\r\n"
    "TITLE;TXT;20;1;0\r\n";

// A 24-bit picture of w x h.
std::string bmp(int w, int h) {
    const int row = (w * 3 + 3) & ~3;
    std::string b(54 + size_t(row) * h, '\0');
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = char(uint8_t(v >> (8 * i)));
    };
    b[0] = 'B';
    b[1] = 'M';
    put(2, uint32_t(b.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(w), 4);
    put(22, uint32_t(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, uint32_t(row * h), 4);
    put(38, 3780, 4);
    put(42, 3780, 4);
    for (size_t i = 54; i < b.size(); ++i) b[i] = char(i * 7);
    return b;
}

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

// A page change clears the old page's external data and reads the new
// page's when the old one showed its own; a page shown without it reads
// nothing.
TEST_F(FormExternal, APageChangeCarriesTheExternalDataOver) {
    write("NOTE.TXT", "hello");
    add(current(), {{"DOC", "C:\\NOTE.TXT"}, {"TITLE", "first"}});
    FORMINSTANCE* fi = open_form();
    ASSERT_NE(fi, nullptr);
    PAGERECORD* first = fi->current_page;
    PAGERECORD* second = nullptr;
    ASSERT_EQ(CREATEPAGE(fi->context, fi->form, first, 0, 0, &second, "TWO"), 0);
    ASSERT_EQ(READCURFORMEXT(0), 0);
    EXPECT_EQ(shows(fi, 0), "hello");
    ASSERT_EQ(SETFORMPAGE(fi, second, 1), 0);
    EXPECT_EQ(fi->current_page, second);
    EXPECT_EQ(shows(fi, 0), "C:\\NOTE.TXT");  // the first page's text box let go
    EXPECT_EQ(fi->external_data, 1);
    ASSERT_EQ(SETFORMPAGE(fi, first, 1), 0);
    EXPECT_EQ(shows(fi, 0), "hello");
    ASSERT_EQ(CLEARCURFORMEXT(), 0);
    ASSERT_EQ(SETFORMPAGE(fi, second, 1), 0);
    ASSERT_EQ(SETFORMPAGE(fi, first, 1), 0);
    EXPECT_EQ(shows(fi, 0), "C:\\NOTE.TXT");
    EXPECT_EQ(fi->external_data, 0);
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
    // Without a form a file without pictures prints as it is.
    EXPECT_EQ(caught([] { show_while_printing(); }).code, 0);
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
    } cases[] = {{"", ""}, {"C:\\NONE.TXT", "C:\\NONE.TXT"}, {"C:\\NONE.BMP", "C:\\NONE.BMP"}};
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

// A picture file is never read as a text: it is read as the picture, and a
// broken one is refused by the picture's reader.
TEST_F(FormExternal, APictureFileIsNotReadAsAText) {
    write("PIC.BMP", "BM");
    write("GOOD.BMP", bmp(8, 8));
    add(current(), {{"DOC", "C:\\PIC.BMP"}, {"TITLE", "p"}});
    FORMINSTANCE* fi = open_form();
    ASSERT_NE(fi, nullptr);
    auto* node = reinterpret_cast<BINDINGNODE*>(fi->bindings->first);
    const uint16_t e = LOADEXTTEXT(node, "C:\\PIC.BMP");
    EXPECT_TRUE(e == 80 || e == 64) << e;
    EXPECT_EQ(shows(fi, 0), "C:\\PIC.BMP");
    ASSERT_EQ(LOADEXTTEXT(node, "C:\\GOOD.BMP"), 0);
    uint16_t image = 0;
    int16_t style = 0;
    EXPECT_TRUE(external_picture(node, &image, &style));
    EXPECT_EQ(CLEAROBJECTEXT(fi, node), 0);
    EXPECT_FALSE(external_picture(node, &image, &style));
}

}  // namespace

namespace {

BINDINGNODE* binding(FORMINSTANCE* fi, int n) {
    LISTNODE* l = fi->bindings->first;
    for (int i = 0; i < n && l; ++i) l = l->next;
    return reinterpret_cast<BINDINGNODE*>(l);
}

// What the form library is handed for a text box: the value and the flags.
std::pair<void*, uint16_t> handed(BINDINGNODE* node) {
    void* value = nullptr;
    uint16_t word = 0, flags = 0;
    GETDATA(nullptr, &node, FT_TEXTBOX, 0, &value, &word, &flags, 0);
    return {value, flags};
}

TEST_F(FormExternal, APictureFileIsReadForTheTextBoxAndHandedOutAsAPicture) {
    write("PIC.BMP", bmp(40, 30));
    // Its own size, or with "s" the text box's size.
    struct Case {
        const char* name;
        bool scaled;
    } cases[] = {{"C:\\PIC.BMP", false}, {"C:\\PIC.BMP,s", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        close_all();
        make("DOCS", kDocs);
        ASSERT_EQ(open("DOCS").code, 0);
        add(current(), {{"DOC", k.name}, {"TITLE", "p"}});
        FORMINSTANCE* fi = open_form();
        ASSERT_NE(fi, nullptr);
        BINDINGNODE* node = binding(fi, 0);
        EXPECT_EQ(handed(node).second & 0x0002, 0);
        ASSERT_EQ(READCURFORMEXT(0), 0);
        uint16_t image = 0;
        int16_t style = 0;
        ASSERT_TRUE(external_picture(node, &image, &style));
        EXPECT_EQ(style, -1);
        IMAGERECORD info{};
        ASSERT_EQ(IMAGEINFO(image, &info), 0);
        FORMRECT r{};
        ASSERT_EQ(GETOBJECTRECT(fi->context, node->binding.object, &r), 0);
        uint16_t ppx = 0, ppy = 0;
        qx::editors::display_resolution(&ppx, &ppy);
        EXPECT_NEAR(info.width, k.scaled ? (r.right - r.left) * ppx / 1000 + 1 : 40, 2);
        EXPECT_NEAR(info.height, k.scaled ? (r.bottom - r.top) * ppy / 1000 + 1 : 30, 2);
        const auto [value, flags] = handed(node);
        EXPECT_EQ(flags & 0x00A3, 0x0002);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(value), image);
        // The other text box is untouched.
        EXPECT_EQ(shows(fi, 1), "p");
        ASSERT_EQ(CLEARCURFORMEXT(), 0);
        EXPECT_FALSE(external_picture(node, &image, &style));
        EXPECT_NE(IMAGEINFO(image, &info), 0);  // freed
        EXPECT_EQ(shows(fi, 0), k.name);
        caught([] { CLOSEFORM(0); });
    }
}

TEST_F(FormExternal, MovingToAnotherRecordReplacesThePictureByThatRecordsData) {
    write("ONE.BMP", bmp(20, 10));
    write("TWO.TXT", "two");
    add(current(), {{"DOC", "C:\\ONE.BMP"}, {"TITLE", "a"}});
    add(current(), {{"DOC", "C:\\TWO.TXT"}, {"TITLE", "b"}});
    FORMINSTANCE* fi = open_form();
    ASSERT_NE(fi, nullptr);
    ASSERT_EQ(READCURFORMEXT(0), 0);
    BINDINGNODE* node = binding(fi, 0);
    uint16_t image = 0;
    int16_t style = 0;
    const bool first_pictured = external_picture(node, &image, &style);
    EXPECT_EQ(first_pictured, shows(fi, 1) == "a");
    // The other record, then back to the first one.
    for (const uint16_t code : {uint16_t(4), uint16_t(1)}) {
        Caught c = caught([&] { move_form_file(CURWINDOW, CURWINDOW->current_file, code); });
        ASSERT_EQ(c.code, 0) << c.text;
        const bool pictured = external_picture(node, &image, &style);
        EXPECT_NE(pictured, shows(fi, 1) == "b") << code;
        if (pictured) {
            IMAGERECORD info{};
            EXPECT_EQ(IMAGEINFO(image, &info), 0);
            EXPECT_EQ(handed(node).second & 0x0002, 0x0002);
        } else {
            EXPECT_EQ(shows(fi, 0), "two");
            EXPECT_EQ(handed(node).second & 0x0002, 0);
        }
    }
    EXPECT_EQ(external_picture(node, &image, &style), first_pictured);
}

TEST_F(FormExternal, AnObjectMissingFromTheStoreIsReportedAndTheNameStays) {
    add(current(), {{"DOC", "ORDERS.OLE,3"}, {"TITLE", "o"}});
    FORMINSTANCE* fi = open_form();
    ASSERT_NE(fi, nullptr);
    uint16_t kind = 0;
    const qxplat::RECT rect{0, 0, 50, 20};
    EXPECT_EQ(IMGLOADFILE(current(), "ORDERS.OLE,3", binding(fi, 0), nullptr, &rect, IMG_FORM, &kind), 280);
    EXPECT_EQ(kind, IMK_OBJECT);
    EXPECT_EQ(READCURFORMEXT(0), 0);
    EXPECT_EQ(external_object(binding(fi, 0)), nullptr);
    EXPECT_EQ(shows(fi, 0), "ORDERS.OLE,3");
}

}  // namespace

namespace {

void put32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b += char(uint8_t(v >> (8 * i)));
}

// A static object's stream: a 64 x 48 DIB of two colours, left and right.
std::string static_object() {
    std::string dib;
    put32(dib, 40);
    put32(dib, 64);
    put32(dib, 48);
    dib += std::string("\1\0\x18\0", 4);
    for (int i = 0; i < 6; ++i) put32(dib, 0);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) dib += x < 32 ? std::string("\x20\xC0\xF0", 3) : std::string("\x80\x20\x20", 3);
    std::string b;
    put32(b, 0x0501);
    put32(b, 3);
    put32(b, 4);
    b += std::string("DIB", 4);
    put32(b, 1693);  // 64 pixels at 96 an inch
    put32(b, 1270);  // 48 pixels
    put32(b, uint32_t(dib.size()));
    return b + dib;
}

// Object 1 of the file's objects store: a static picture.
void put_static_object(FILEOBJECT* file) {
    {
        OLESTORE s;
        ASSERT_EQ(OLESTOREOPEN(2, GETFILEPARTNAME(file, 0), &s), 0);
        OLESTREAMREC* rec = qx::editors::ole::stream_record();
        rec->store = &s;
        qx::editors::ole::stream_start(&s, 0);
        const std::string b = static_object();
        ASSERT_EQ(STREAMPUT(&rec->stream, b.data(), uint32_t(b.size())), b.size());
        rec->store = nullptr;
        ASSERT_EQ(s.first_block, 1u);
        ASSERT_EQ(OLESTORECLOSE(&s), 0);
    }
}

TEST_F(FormExternal, AnEmbeddedObjectIsDrawnInTheTextBoxByTheOwnerDrawCallback) {
    put_static_object(current());
    add(current(), {{"DOC", "DOCS.OLE,1"}, {"TITLE", "o"}});
    FORMINSTANCE* fi = open_form();
    ASSERT_NE(fi, nullptr);
    BINDINGNODE* node = binding(fi, 0);
    ASSERT_EQ(READCURFORMEXT(0), 0);
    void* object = external_object(node);
    ASSERT_NE(object, nullptr);
    auto* record = static_cast<OLEOBJRECORD*>(object);
    EXPECT_FALSE(record->window && IsWindowVisible(record->window)) << "no object window shows";
    const auto [value, flags] = handed(node);
    EXPECT_EQ(value, object);
    EXPECT_EQ(flags & 0x40A3, 0x4000);

    // Drawn within the rectangle (thousandths of an inch) on the window's
    // colour; outside it nothing changes.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 100);
    HGDIOBJ kept = SelectObject(dc, bitmap);
    RECT all{0, 0, 200, 100};
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dc, &all, black);
    DeleteObject(black);
    const int ppi = GetDeviceCaps(dc, LOGPIXELSX);
    const FORMRECT r{uint16_t(10 * 1000 / ppi), uint16_t(10 * 1000 / ppi), uint16_t(90 * 1000 / ppi),
                     uint16_t(70 * 1000 / ppi)};
    EXPECT_EQ(OWNERDRAW(dc, &r, object, 0x4000, 0), 0);
    const COLORREF left = GetPixel(dc, 15, 15), right = GetPixel(dc, 60, 15);
    EXPECT_NE(left, right);
    EXPECT_NE(left, RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(dc, 150, 90), RGB(0, 0, 0));
    SelectObject(dc, kept);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);

    // Cleared: the object is released with its record.
    auto* document = static_cast<OLEDOCUMENT*>(current()->host.objects_store);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->first, record);
    ASSERT_EQ(CLEARCURFORMEXT(), 0);
    EXPECT_EQ(external_object(node), nullptr);
    EXPECT_EQ(document->first, nullptr);
    EXPECT_EQ(shows(fi, 0), "DOCS.OLE,1");
}

}  // namespace

namespace {

// A link object of class Sheet to a document that is not there, with the
// static object's picture.
void put_link_object(FILEOBJECT* file) {
    auto str = [](std::string& b, const std::string& t) {
        put32(b, uint32_t(t.size() + 1));
        b += t;
        b += '\0';
    };
    std::string b;
    put32(b, 0x0501);
    put32(b, 1);
    str(b, "Sheet");
    str(b, "C:\\NOWHERE.XLS");
    str(b, "A1");
    put32(b, 0);  // no network name
    put32(b, 0);
    put32(b, 0);  // updated automatically
    const std::string picture = static_object();
    b += picture.substr(0, 4) + std::string("\5\0\0\0", 4) + picture.substr(8);
    OLESTORE s;
    ASSERT_EQ(OLESTOREOPEN(2, GETFILEPARTNAME(file, 0), &s), 0);
    OLESTREAMREC* rec = qx::editors::ole::stream_record();
    rec->store = &s;
    qx::editors::ole::stream_start(&s, 0);
    ASSERT_EQ(STREAMPUT(&rec->stream, b.data(), uint32_t(b.size())), b.size());
    rec->store = nullptr;
    ASSERT_EQ(OLESTORECLOSE(&s), 0);
}

// With "Automatic OLE Update" on, the links of the objects a form shows are
// updated when its external data is read: a missing document marks the link
// unavailable and the broken links are reported. Off, nothing is asked.
TEST_F(FormExternal, ShownLinksAreUpdatedWhenTheSettingAsksIt) {
    std::ofstream(dir() / "win" / "QXREG.DAT") << "Sheet = Worksheet\n"
                                                  "Sheet\\protocol\\StdFileEditing\\server = sheet\n";
    put_link_object(current());
    add(current(), {{"DOC", "DOCS.OLE,1"}, {"TITLE", "o"}});
    FORMINSTANCE* fi = open_form();
    ASSERT_NE(fi, nullptr);
    for (const uint16_t setting : {0, 1}) {
        PREFS.ole_auto_update = setting;
        qxplat::headless::message_box_log();
        qxplat::headless::message_box_script({IDNO});
        ASSERT_EQ(READCURFORMEXT(0), 0);
        auto* link = static_cast<OLEOBJRECORD*>(external_object(binding(fi, 0)));
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->type, OT_LINK);
        const std::vector<std::string> boxes = qxplat::headless::message_box_log();
        if (!setting) {
            EXPECT_EQ(link->update_option, 0);
            EXPECT_TRUE(boxes.empty());
        } else {
            EXPECT_EQ(link->update_option, -2) << "unavailable";
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes.back().substr(0, 12), "Broken Links");
        }
        ASSERT_EQ(CLEARCURFORMEXT(), 0);
    }
    PREFS.ole_auto_update = 0;
}

// The same for the object a data window shows (SHOW of the field).
TEST_F(FormExternal, AWindowsShownLinkIsUpdatedWhenTheSettingAsksIt) {
    std::ofstream(dir() / "win" / "QXREG.DAT") << "Sheet = Worksheet\n"
                                                  "Sheet\\protocol\\StdFileEditing\\server = sheet\n";
    put_link_object(current());
    add(current(), {{"DOC", "DOCS.OLE,1"}, {"TITLE", "o"}});
    PREFS.ole_auto_update = 1;
    qxplat::headless::message_box_log();
    qxplat::headless::message_box_script({IDNO});
    const interptest::Ran r = interptest::run_program({"SELECT FIRST", "SHOW DOC"});
    PREFS.ole_auto_update = 0;
    EXPECT_EQ(r.code, ERR_STOP) << r.output << r.text;
    const std::vector<std::string> boxes = qxplat::headless::message_box_log();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().substr(0, 12), "Broken Links");
}

// The Edit menu's object commands in a form act on its data object's
// object field and the object it draws: a verb on a static picture gives
// 280; a form showing no object field reports 9.
TEST_F(FormExternal, TheObjectCommandsOfAFormActOnItsObjectField) {
    put_static_object(current());
    add(current(), {{"DOC", "DOCS.OLE,1"}, {"TITLE", "o"}});
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Title", "DOCS");
        m.save("C:\\TITLEF.QXV");
    }
    uint16_t r = 0;
    Caught c = caught([&] { r = OPENFORM("TITLEF", 0, 0); });
    ASSERT_EQ(c.code ? c.code : r, 0) << c.text;
    ASSERT_TRUE(CURWINDOW->view & WCV_FORM);
    EXPECT_EQ(caught([] { OLEMENUCOMMAND(5052); }).code, 9);
    caught([] { CLOSEFORM(0); });

    FORMINSTANCE* fi = open_form();
    ASSERT_NE(fi, nullptr);
    ASSERT_EQ(READCURFORMEXT(0), 0);
    auto* drawn = static_cast<OLEOBJRECORD*>(external_object(binding(fi, 0)));
    ASSERT_NE(drawn, nullptr);
    const uint16_t uses = drawn->use_count;
    EXPECT_EQ(caught([] { OLEMENUCOMMAND(5052); }).code, 280);
    // The form's own object was used: no second record, no other use.
    EXPECT_EQ(drawn->use_count, uses);
    EXPECT_EQ(drawn->next, nullptr);
    ASSERT_EQ(CLEARCURFORMEXT(), 0);
    EXPECT_EQ(static_cast<OLEDOCUMENT*>(current()->host.objects_store)->first, nullptr);
}

}  // namespace

namespace {

// An object that changed marks only the text boxes drawing it for redrawing.
TEST_F(FormExternal, AChangedObjectMarksTheTextBoxesThatDrawIt) {
    put_static_object(current());
    add(current(), {{"DOC", "DOCS.OLE,1"}, {"TITLE", "o"}});
    FORMINSTANCE* fi = open_form();
    ASSERT_NE(fi, nullptr);
    ASSERT_EQ(READCURFORMEXT(0), 0);
    BINDINGNODE* doc = binding(fi, 0);
    BINDINGNODE* title = binding(fi, 1);
    void* object = external_object(doc);
    ASSERT_NE(object, nullptr);
    struct Case {
        void* data;
        bool doc_marked;
    } cases[] = {{object, true}, {title, false}, {nullptr, false}};
    for (const Case& c : cases) {
        doc->binding.flags &= uint16_t(~DBF_VALUECHANGED);
        title->binding.flags &= uint16_t(~DBF_VALUECHANGED);
        ASSERT_EQ(PROCESSDATA(fi->form, fi->current_page, nullptr, 0xFFFF, &CHANGEDATOBJCALLBACK, c.data), 0);
        EXPECT_EQ((doc->binding.flags & DBF_VALUECHANGED) != 0, c.doc_marked);
        EXPECT_EQ(title->binding.flags & DBF_VALUECHANGED, 0);
    }
    // The redraw after a change draws it and clears the mark.
    redraw_object_users(object);
    EXPECT_EQ(doc->binding.flags & DBF_VALUECHANGED, 0);
}

}  // namespace

namespace {

// A picture pasted as an object into a form's object field: the field
// names the new object at once and the form draws it.
TEST_F(FormExternal, AnObjectPastedIntoAFormsFieldIsShownAtOnce) {
    qxplat::headless::use_virtual_time(100000);
    add(current(), {{"DOC", ""}, {"TITLE", "o"}});
    FORMINSTANCE* fi = open_form();
    ASSERT_NE(fi, nullptr);
    ASSERT_EQ(READCURFORMEXT(0), 0);
    std::string dib = static_object();
    dib = dib.substr(dib.size() - (40 + 64 * 48 * 3));
    ASSERT_TRUE(OpenClipboard(HWNDFRAME));
    EmptyClipboard();
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    std::memcpy(GlobalLock(h), dib.data(), dib.size());
    GlobalUnlock(h);
    SetClipboardData(CF_DIB, h);
    // Native data and its owner: "Paste" embeds them.
    for (const auto& [format, bytes] :
         {std::pair<UINT, std::string>{ole_format_native(), "picture data"},
          std::pair<UINT, std::string>{ole_format_ownerlink(), std::string("Paint\0C:\\A.PNT\0\0\0", 16)}}) {
        HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(g), bytes.data(), bytes.size());
        GlobalUnlock(g);
        SetClipboardData(format, g);
    }
    CloseClipboard();
    qxplat::headless::press_at(100010, VK_RETURN);
    Caught c = caught([] { OLEMENUCOMMAND(5046); });
    ASSERT_EQ(c.code, 0) << c.text;
    auto* document = static_cast<OLEDOCUMENT*>(current()->host.objects_store);
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->first, nullptr);
    EXPECT_NE(shows(fi, 0).find(".ole,"), std::string::npos) << shows(fi, 0);
    EXPECT_EQ(external_object(binding(fi, 0)), document->first);
}

}  // namespace

namespace {

// On the printer the object is drawn scaled by the printer's pixels per
// inch over the screen's, inside the data object's rectangle.
TEST_F(FormExternal, AFormsObjectPrintsScaledByThePrintersResolution) {
    put_static_object(current());
    add(current(), {{"DOC", "DOCS.OLE,1"}, {"TITLE", "o"}});
    FORMINSTANCE* fi = open_form();
    ASSERT_NE(fi, nullptr);
    ASSERT_EQ(READCURFORMEXT(0), 0);
    void* object = external_object(binding(fi, 0));
    ASSERT_NE(object, nullptr);
    HDC dc = CreateDC(kPdfDriver, kPdfDevice, "FILE:", nullptr);
    ASSERT_NE(dc, nullptr);
    ASSERT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 300);
    const char* name = "Object";
    ASSERT_EQ(Escape(dc, STARTDOC, 6, name, nullptr), 1);
    // One inch square; the picture is 64 x 48 screen pixels (96 an inch):
    // 200 x 150 printer pixels, its left half light, its right half dark.
    const FORMRECT r{0, 0, 1000, 1000};
    EXPECT_EQ(OWNERDRAW(dc, &r, object, 0x4000, 0), 0);
    const COLORREF light = GetPixel(dc, 50, 50) & 0xFFFFFF, dark = GetPixel(dc, 150, 50) & 0xFFFFFF;
    EXPECT_NE(light, dark);
    EXPECT_EQ(GetPixel(dc, 95, 140) & 0xFFFFFF, light);
    EXPECT_EQ(GetPixel(dc, 195, 140) & 0xFFFFFF, dark);
    const COLORREF back = GetSysColor(COLOR_WINDOW) & 0xFFFFFF;
    EXPECT_EQ(GetPixel(dc, 205, 50) & 0xFFFFFF, back);
    EXPECT_EQ(GetPixel(dc, 50, 155) & 0xFFFFFF, back);
    ASSERT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 1);
    ASSERT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), 1);
    DeleteDC(dc);
}

}  // namespace

namespace {

// External fields in the rows of a detail block: each row shows the text
// or picture its own record names.
class BlockExternal : public FormExternal {
protected:
    FORMINSTANCE* open_block_form() {
        {
            FormMaker m;
            DATAOBJECT* doc = m.add(FT_TEXTBOX, "Doc", "DOCS");
            DATAOBJECT* title = m.add(FT_TEXTBOX, "Title", "DOCS", nullptr, 300);
            m.block({doc, title}, 3);
            m.save("C:\\DOCB.QXV");
        }
        uint16_t r = 0;
        Caught c = caught([&] { r = OPENFORM("DOCB", 0, 0); });
        EXPECT_EQ(c.code ? c.code : r, 0) << c.text;
        return CURWINDOW ? static_cast<FORMINSTANCE*>(CURWINDOW->form) : nullptr;
    }
    // What each text box of the current page hands out, in the page's order.
    static std::vector<std::pair<std::string, uint16_t>> page_values(FORMINSTANCE* fi) {
        std::vector<std::pair<std::string, uint16_t>> out;
        PROCESSDATA(fi->form, fi->current_page, nullptr, 0xFFFF,
                    [](DATAOBJECT*, void* host, uint16_t type, uint16_t, void* data) -> uint16_t {
                        if (type != FT_TEXTBOX || !host) return 0;
                        void* value = nullptr;
                        uint16_t word = 0, flags = 0;
                        GETDATA(nullptr, host, FT_TEXTBOX, 0, &value, &word, &flags, 0);
                        auto* list = static_cast<std::vector<std::pair<std::string, uint16_t>>*>(data);
                        const bool text = value && !(flags & 0x4002);
                        list->push_back({text ? static_cast<const char*>(value) : "", uint16_t(flags & 0x4002)});
                        return 0;
                    },
                    &out);
        return out;
    }
};

TEST_F(BlockExternal, EachRowShowsItsOwnRecordsFileAndClearingFreesThemAll) {
    write("ONE.TXT", "first note");
    write("TWO.BMP", bmp(12, 8));
    add(current(), {{"DOC", "C:\\ONE.TXT"}, {"TITLE", "a"}});
    add(current(), {{"DOC", "C:\\TWO.BMP"}, {"TITLE", "b"}});
    add(current(), {{"DOC", ""}, {"TITLE", "c"}});
    FORMINSTANCE* fi = open_block_form();
    ASSERT_NE(fi, nullptr);
    ASSERT_EQ(READCURFORMEXT(0), 0);
    const auto shown = page_values(fi);
    // Each row: its external field, then its title.
    std::vector<std::string> titles, docs;
    std::vector<uint16_t> kinds;
    for (size_t i = 0; i + 1 < shown.size(); i += 2) {
        docs.push_back(shown[i].first);
        kinds.push_back(shown[i].second);
        titles.push_back(shown[i + 1].first);
    }
    ASSERT_EQ(titles.size(), 3u) << shown.size();
    std::vector<std::string> sorted = titles;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<std::string>{"a", "b", "c"}));
    for (size_t i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE(titles[i]);
        if (titles[i] == "a") EXPECT_EQ(docs[i], "first note");
        if (titles[i] == "b") EXPECT_EQ(kinds[i], 0x0002) << "the picture";
        if (titles[i] == "c") EXPECT_EQ(docs[i], "");
    }
    EXPECT_TRUE(CURWINDOW->flags & WCF_SHOW_ALL);
    ASSERT_EQ(CLEARCURFORMEXT(), 0);
    for (const auto& [text, kind] : page_values(fi)) EXPECT_EQ(kind, 0);
    const auto cleared = page_values(fi);
    EXPECT_NE(std::find_if(cleared.begin(), cleared.end(), [](const auto& v) { return v.first == "C:\\ONE.TXT"; }),
              cleared.end());
}

}  // namespace

namespace {

// Entry on a field that shows its file's picture types nothing: the page
// is set again and the entry goes on, the field's name kept. A text field
// is still edited.
// A different object typed over an embedded object asks once: No puts the
// old reference back and the same edit goes on; Yes stores the new text
// without asking again, and the old object leaves the store with the record.
TEST_F(FormExternal, ReplacingAnObjectInTheEditAsksOnceAndARefusalGoesOnEditing) {
    put_static_object(current());
    add(current(), {{"DOC", "DOCS.OLE,1"}, {"TITLE", "o"}});
    FORMINSTANCE* fi = open_form();
    ASSERT_NE(fi, nullptr);
    const uint16_t kept = PREFS.edit_attr;
    PREFS.edit_attr &= uint16_t(~0x02);  // the caret after the text
    if (!headless::virtual_time()) headless::use_virtual_time(1000);
    uint32_t t = headless::time_now();
    auto type = [&](char c) { headless::char_at(t += 10, uint8_t(c)); };
    auto press = [&](unsigned vk) { headless::press_at(t += 10, vk); };
    // No: the edit shows the old reference again and takes the next keys.
    type('2');
    press(VK_TAB);
    type('5');
    press(VK_TAB);
    headless::message_box_log();
    headless::message_box_script({IDNO, IDYES});
    uint16_t changed = 0, e = 0;
    Caught c = caught([&] { e = ENTERFORMDATA(binding(fi, 0)->binding.object, 0, 1, 0, &changed); });
    PREFS.edit_attr = kept;
    EXPECT_EQ(c.code ? c.code : e, 0) << c.text;
    EXPECT_EQ(headless::pending_input(), 0u) << "every key went to the one edit";
    const std::vector<std::string> asked = headless::message_box_log();
    ASSERT_EQ(asked.size(), 2u) << "one question for each change, none from the store";
    EXPECT_NE(asked[0].find("permanently removes"), std::string::npos) << asked[0];
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(std::string(FIELDVALUETRIMMED(field(current(), "DOC"))), "DOCS.OLE,15");
    uint16_t pending = 0;
    qx::editors::pending_deletions(&pending);
    EXPECT_EQ(pending, 1);
    ASSERT_EQ(STORERECORD(current(), 0), 0);
    qx::editors::pending_deletions(&pending);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(OLESTOREDELETE(GETFILEPARTNAME(current(), 0), 1), 71) << "object 1 is gone already";
}

// Refused and left with Escape: nothing is stored and nothing is deleted.
TEST_F(FormExternal, AnObjectChangeRefusedInTheEditKeepsTheOldReference) {
    put_static_object(current());
    add(current(), {{"DOC", "DOCS.OLE,1"}, {"TITLE", "o"}});
    FORMINSTANCE* fi = open_form();
    ASSERT_NE(fi, nullptr);
    if (!headless::virtual_time()) headless::use_virtual_time(1000);
    uint32_t t = headless::time_now();
    headless::char_at(t += 10, uint8_t('7'));
    headless::press_at(t += 10, VK_RETURN);
    headless::press_at(t += 10, VK_ESCAPE);
    headless::message_box_log();
    headless::message_box_script({IDNO});
    uint16_t changed = 0, e = 0;
    Caught c = caught([&] { e = ENTERFORMDATA(binding(fi, 0)->binding.object, 0, 1, 0, &changed); });
    EXPECT_EQ(c.code ? c.code : e, 0) << c.text;
    EXPECT_EQ(headless::pending_input(), 0u);
    EXPECT_EQ(headless::message_box_log().size(), 1u);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(std::string(FIELDVALUETRIMMED(field(current(), "DOC"))), "DOCS.OLE,1");
    uint16_t pending = 0;
    qx::editors::pending_deletions(&pending);
    EXPECT_EQ(pending, 0);
}

// An embedded object shown in its text box is not typed into: Space and
// other keys change nothing, a double click on it runs its primary verb (a
// static object has none: its error is shown), Tab goes on.
TEST_F(FormExternal, EntryOnAShownObjectTakesNoTypingAndRunsItsVerbOnADoubleClick) {
    put_static_object(current());
    add(current(), {{"DOC", "DOCS.OLE,1"}, {"TITLE", "o"}});
    FORMINSTANCE* fi = open_form();
    ASSERT_NE(fi, nullptr);
    ASSERT_EQ(READCURFORMEXT(0), 0);
    BINDINGNODE* node = binding(fi, 0);
    ASSERT_NE(external_object(node), nullptr);
    if (!headless::virtual_time()) headless::use_virtual_time(1000);
    uint32_t t = headless::time_now();
    headless::char_at(t += 10, uint8_t('9'));
    headless::char_at(t += 10, uint8_t(' '));
    headless::press_at(t += 10, VK_TAB);
    const RECT r = data_object_rect(fi, node->binding.object);
    PostMessage(CURWINDOW->window, WM_LBUTTONDBLCLK, MK_LBUTTON,
                MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    headless::message_box_log();
    uint16_t changed = 0, e = 0;
    Caught c = caught([&] { e = ENTERFORMDATA(node->binding.object, 0, 1, 0, &changed); });
    EXPECT_EQ(c.code ? c.code : e, 0) << c.text;
    EXPECT_EQ(headless::pending_input(), 0u);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(std::string(FIELDVALUETRIMMED(field(current(), "DOC"))), "DOCS.OLE,1");
    const auto boxes = headless::message_box_log();
    ASSERT_EQ(boxes.size(), 1u) << "the verb's error";
    ASSERT_EQ(CLEARCURFORMEXT(), 0);
}

TEST_F(FormExternal, EntryOnAPictureFieldEndsAtOnce) {
    write("PIC.BMP", bmp(40, 30));
    add(current(), {{"DOC", "C:\\PIC.BMP"}, {"TITLE", "p"}});
    FORMINSTANCE* fi = open_form();
    ASSERT_NE(fi, nullptr);
    ASSERT_EQ(READCURFORMEXT(0), 0);
    BINDINGNODE* node = binding(fi, 0);
    uint16_t image = 0;
    int16_t style = 0;
    ASSERT_TRUE(external_picture(node, &image, &style));
    uint16_t changed = 0, e = 0;
    Caught c = caught([&] { e = ENTERFORMDATA(node->binding.object, 0, 1, 1, &changed); });
    EXPECT_EQ(c.code ? c.code : e, 0) << c.text;
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(external_picture(node, &image, &style));
    EXPECT_EQ(std::string(FIELDVALUETRIMMED(field(current(), "DOC"))), "C:\\PIC.BMP");
}

}  // namespace

namespace {

// Entry on a field that shows its file's text edits that text in the text
// editor's window placed over the object; a changed text is written to the
// file once the window is closed, and the user's own text waits meanwhile.
class ExternalTextEdit : public FormExternal {
protected:
    void SetUp() override {
        FormExternal::SetUp();
        ENDBUSY(0);  // the menu commands are taken, as when the user edits
    }
    void TearDown() override {
        qx::editors::reset_editor();
        qx::editors::reset_text_buffer();
        FormExternal::TearDown();
    }
    uint32_t at() {
        if (!headless::virtual_time()) headless::use_virtual_time(1000);
        if (!next_) next_ = headless::time_now();
        return next_ += 10;
    }
    void type(const std::string& text) {
        for (char c : text) headless::char_at(at(), uint8_t(c));
    }
    void press(unsigned vk) { headless::press_at(at(), vk); }
    void key(unsigned vk, bool down) { headless::key_at(at(), vk, down); }
    // Enters the external field: the caught error, *changed as entry set it.
    uint16_t enter_text(FORMINSTANCE* fi, uint16_t* changed) {
        uint16_t e = 0;
        Caught c = caught([&] { e = ENTERFORMDATA(binding(fi, 0)->binding.object, 0, 1, 1, changed); });
        last_ = c.text;
        return c.code ? c.code : e;
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir() / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    FORMINSTANCE* open_note(const std::string& text) {
        write("NOTE.TXT", text);
        add(current(), {{"DOC", "C:\\NOTE.TXT"}, {"TITLE", "t"}});
        FORMINSTANCE* fi = open_form();
        EXPECT_NE(fi, nullptr);
        EXPECT_EQ(fi ? READCURFORMEXT(0) : 1, 0);
        return fi;
    }
    std::string doc() { return FIELDVALUETRIMMED(field(current(), "DOC")); }
    uint32_t next_ = 0;
    std::string last_;
};

TEST_F(ExternalTextEdit, ATypedTextIsWrittenToTheFieldsFileAndShown) {
    FORMINSTANCE* fi = open_note("hello\r\n");
    ASSERT_NE(fi, nullptr);
    // The user's own text stays as it was.
    TEXTBUFFER* tb = qx::editors::text_buffer();
    qx::editors::insert_text_line(&tb->lines, nullptr, "mine", 4, TLF_HARDEND);
    tb->file.flags |= NFL_CHANGED;
    type("Dear ");
    uint16_t changed = 0;
    EXPECT_EQ(enter_text(fi, &changed), 0) << last_;
    EXPECT_EQ(read("NOTE.TXT"), "Dear hello\r\n");
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(shows(fi, 0), "Dear hello\r\n");
    EXPECT_EQ(doc(), "C:\\NOTE.TXT");
    EXPECT_EQ(qx::editors::editor_window(), nullptr);
    tb = qx::editors::text_buffer();
    PROGRAMLINE* first = qx::editors::first_line(&tb->lines);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->text, "mine");
    EXPECT_TRUE(tb->file.flags & NFL_CHANGED);
    EXPECT_EQ(tb->file.path[0], 0);
}

TEST_F(ExternalTextEdit, AnUnchangedTextWritesNothing) {
    FORMINSTANCE* fi = open_note("hello\r\nworld");
    ASSERT_NE(fi, nullptr);
    press(VK_DOWN);
    press(VK_END);
    uint16_t changed = 0;
    EXPECT_EQ(enter_text(fi, &changed), 0) << last_;
    EXPECT_EQ(read("NOTE.TXT"), "hello\r\nworld");
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(doc(), "C:\\NOTE.TXT");
}

// A new text in the window has no name: one is asked for when the window
// closes; Cancel writes nothing and the field keeps its file.
TEST_F(ExternalTextEdit, ACancelledSaveAsLeavesTheFieldAsItWas) {
    FORMINSTANCE* fi = open_note("hello\r\n");
    ASSERT_NE(fi, nullptr);
    key(VK_CONTROL, true);
    press('N');
    key(VK_CONTROL, false);
    type("other");
    uint16_t changed = 0;
    EXPECT_EQ(enter_text(fi, &changed), 0) << last_;
    EXPECT_EQ(read("NOTE.TXT"), "hello\r\n");
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(doc(), "C:\\NOTE.TXT");
    EXPECT_EQ(shows(fi, 0), "hello\r\n");
}

// Written under a name asked for, the field names the new file.
TEST_F(ExternalTextEdit, ATextSavedUnderANewNameGivesTheFieldThatName) {
    FORMINSTANCE* fi = open_note("hello\r\n");
    ASSERT_NE(fi, nullptr);
    key(VK_CONTROL, true);
    press('N');
    key(VK_CONTROL, false);
    type("other");
    key(VK_MENU, true);
    press(VK_F4);
    key(VK_MENU, false);
    type("new.txt");
    press(VK_RETURN);
    uint16_t changed = 0;
    EXPECT_EQ(enter_text(fi, &changed), 0) << last_;
    EXPECT_EQ(read("NOTE.TXT"), "hello\r\n");
    EXPECT_EQ(read("NEW.TXT"), "other\r\n");
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(doc(), "C:\\NEW.TXT");
    EXPECT_EQ(shows(fi, 0), "other\r\n");
}

// The window stands over the object: its left and top are the object's on
// the screen, its client area the object's plus the scroll bars. The
// editor window the user had open comes back where it was, on the user's
// text.
RECT g_opened{};
void (*g_editor_changed)(HWND) = nullptr;

TEST_F(ExternalTextEdit, TheWindowOpensOverTheObjectAndTheUsersEditorComesBack) {
    FORMINSTANCE* fi = open_note("hello\r\n");
    ASSERT_NE(fi, nullptr);
    TEXTBUFFER* tb = qx::editors::text_buffer();
    qx::editors::insert_text_line(&tb->lines, nullptr, "mine", 4, TLF_HARDEND);
    uint16_t column = 0;
    uint32_t line = 0;
    ASSERT_EQ(caught([&] { TXOPENBUFFER(nullptr, 1, &column, &line); }).code, 0);
    const HWND users = qx::editors::editor_window();
    ASSERT_NE(users, nullptr);
    MoveWindow(users, 40, 30, 500, 300, TRUE);
    g_editor_changed = qx::host::g_windows.editor_window_changed;
    qx::host::g_windows.editor_window_changed = [](HWND w) {
        if (w && !g_opened.right) GetWindowRect(w, &g_opened);
        g_editor_changed(w);
    };
    g_opened = RECT{};
    DATAOBJECT* object = binding(fi, 0)->binding.object;
    // Larger than the editor's least size.
    uint16_t units = 0;
    GETFORMUNITS(fi->context, &units);
    SETFORMUNITS(fi->context, 2);
    const FORMRECT big{20, 10, 420, 330};
    ASSERT_EQ(SETOBJECTRECT(fi->context, reinterpret_cast<FORMHEAD*>(object), &big), 0);
    SETFORMUNITS(fi->context, units);
    const RECT r = data_object_rect(fi, object);
    ASSERT_EQ(r.right - r.left, 400);
    POINT at{r.left, r.top};
    ClientToScreen(CURWINDOW->window, &at);
    type("x");
    uint16_t changed = 0;
    EXPECT_EQ(enter_text(fi, &changed), 0) << last_;
    qx::host::g_windows.editor_window_changed = g_editor_changed;
    EXPECT_EQ(g_opened.left, at.x);
    EXPECT_EQ(g_opened.top, at.y);
    EXPECT_EQ(g_opened.right - g_opened.left,
              r.right - r.left + GetSystemMetrics(SM_CXVSCROLL) + 2 * GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(g_opened.bottom - g_opened.top, r.bottom - r.top + GetSystemMetrics(SM_CYHSCROLL) +
                                                  2 * GetSystemMetrics(SM_CYFRAME) +
                                                  GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU));
    EXPECT_EQ(read("NOTE.TXT"), "xhello\r\n");
    // The user's editor again, where it stood, on the user's text.
    const HWND again = qx::editors::editor_window();
    ASSERT_NE(again, nullptr);
    RECT now{};
    GetWindowRect(again, &now);
    EXPECT_EQ(now, (RECT{40, 30, 540, 330}));
    EDITVIEW* view = qx::editors::edit_view();
    EXPECT_EQ(view->buffer, &qx::editors::text_buffer()->lines);
    ASSERT_NE(view->current_line, nullptr);
    EXPECT_STREQ(view->current_line->text, "mine");
}

// Under Process, the focus on such a box opens the editor as a window of
// its own, at least 20 characters and 15 lines (and the scroll bars) large;
// the changed text goes back to its file, the field keeps its name.
TEST_F(ExternalTextEdit, TheFocusInProcessEditsTheTextInAWindowOfItsOwn) {
    FORMINSTANCE* fi = open_note("hello\r\n");
    ASSERT_NE(fi, nullptr);
    auto* form = qx::objects::forms::form_of_instance(fi);
    ASSERT_NE(form, nullptr);
    auto* box = qx::objects::forms::OBOFRECORD(binding(fi, 0)->binding.object);
    ASSERT_NE(box, nullptr);
    g_editor_changed = qx::host::g_windows.editor_window_changed;
    qx::host::g_windows.editor_window_changed = [](HWND w) {
        if (w && !g_opened.right) GetWindowRect(w, &g_opened);
        g_editor_changed(w);
    };
    g_opened = RECT{};
    ASSERT_EQ(qx::objects::core::OBSETPROCESSSTATE(1, 1), 0);
    type("Dear ");
    HELDOBJECTS held;
    EXPECT_EQ(caught([&] { EXPECT_EQ(MOVEFOCUS(0, &held, box, box, form), 0); }).code, 0);
    qx::objects::core::OBSETPROCESSSTATE(0, 0);
    qx::host::g_windows.editor_window_changed = g_editor_changed;
    EXPECT_EQ(read("NOTE.TXT"), "Dear hello\r\n");
    EXPECT_EQ(shows(fi, 0), "Dear hello\r\n");
    EXPECT_EQ(doc(), "C:\\NOTE.TXT");
    EXPECT_EQ(CURWINDOW->edit_control, nullptr);
    EXPECT_EQ(qx::editors::editor_window(), nullptr);
    int16_t cw = 0, lh = 0;
    qx::host::g_windows.text_cell(&cw, &lh);
    EXPECT_EQ(g_opened.right - g_opened.left,
              20 * cw + GetSystemMetrics(SM_CXVSCROLL) + 2 * GetSystemMetrics(SM_CXFRAME));
    EXPECT_EQ(g_opened.bottom - g_opened.top, 15 * lh + GetSystemMetrics(SM_CYHSCROLL) +
                                                  2 * GetSystemMetrics(SM_CYFRAME) +
                                                  GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYMENU));
}

// As a user of a program would: Process with the focus on the box; the
// lines of standard input are typed into the editor's window, which is left
// as by Exit when the input ends; the text is in its file, and Process then
// ends with 11.
TEST_F(ExternalTextEdit, AProgramsProcessTakesTheTypedLinesIntoTheFile) {
    write("NOTE.TXT", "hello\r\n");
    add(current(), {{"DOC", "C:\\NOTE.TXT"}, {"TITLE", "t"}});
    ASSERT_NE(open_form(), nullptr);
    caught([] { CLOSEFORM(0); });
    close_all();
    write("EDIT.QXP",
          "OPEN FORM \"DOCF\"\r\n"
          "Quaxel.Forms(1).ShowExternals = 1\r\n"
          "Quaxel.Forms(1).Controls(1).SetFocus\r\n"
          "Quaxel.Process\r\n"
          "? \"not reached\"\r\n");
    Run r = run("qx30", "EDIT.QXP", "Dear reader\n", "QX_DISPLAY=headless QX_CLOCK='2026-01-01 10:00:00'");
    EXPECT_EQ(r.out, "") << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(read("NOTE.TXT"), "Dear reader\r\nhello\r\n");
}

// A file gone since the form showed it: the error reaches the entry, no
// window stays open and the user's own text is as it was.
TEST_F(ExternalTextEdit, AFileGoneMeanwhileIsAnErrorAndTheUsersTextStays) {
    FORMINSTANCE* fi = open_note("hello\r\n");
    ASSERT_NE(fi, nullptr);
    TEXTBUFFER* tb = qx::editors::text_buffer();
    qx::editors::insert_text_line(&tb->lines, nullptr, "mine", 4, TLF_HARDEND);
    std::filesystem::remove(dir() / "NOTE.TXT");
    uint16_t changed = 0;
    EXPECT_EQ(enter_text(fi, &changed), qx::msg::kCantFindThisFile) << last_;
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(qx::editors::editor_window(), nullptr);
    EXPECT_EQ(doc(), "C:\\NOTE.TXT");
    PROGRAMLINE* first = qx::editors::first_line(&qx::editors::text_buffer()->lines);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->text, "mine");
}

}  // namespace
