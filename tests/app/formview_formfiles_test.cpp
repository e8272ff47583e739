// Form files written by SAVE FORM and SAVE REPORT: the form reopens with the
// same objects and links, names are completed, and the file lookup of the
// save describes each open file.
#include <filesystem>

#include "formmaker.h"
#include "formview/forms/forms.h"
#include "formview_support.h"
#include "interp_support.h"
#include "program_runner.h"

using namespace fvtest;
using namespace qx::formview;

namespace {

namespace fs = std::filesystem;

// Fixture that builds the four data files the form links together and leaves each test to open its
// own form; TearDown closes whatever form is still open.
class FormFiles : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        // ID in CUST, CUSTID in ORDERS and NOTES, and REGION in CUST and AREAS are the fields
        // make_form links on, so these definitions and the links below must stay in step.
        make("CUST", "NAME;TXT;20;0;0\r\nID;NUM IXD;9999;1;1\r\nREGION;NUM IXD;99;2;0\r\n");
        make("ORDERS", "CUSTID;NUM IXD;9999;0;0\r\nITEM;TXT IXD;20;1;1\r\n");
        make("NOTES", "CUSTID;NUM IXD;9999;0;0\r\nNOTE;TXT;20;1;0\r\n");
        make("AREAS", "REGION;NUM IXD;99;0;0\r\nAREA;TXT;20;1;0\r\n");
    }
    void TearDown() override {
        // Closes a form left open by a failed assertion before the base teardown runs; the close
        // is wrapped in caught so a throw cannot cut teardown short.
        if (CURWINDOW && CURWINDOW->form) caught([] { CLOSEFORM(0); });
        FileLayerTest::TearDown();
    }
    FORMINSTANCE* instance() { return CURWINDOW ? static_cast<FORMINSTANCE*>(CURWINDOW->form) : nullptr; }
    uint16_t open_form(const std::string& name) {
        uint16_t result = 0;
        // A thrown error outranks the returned value, so zero means the form opened and any other
        // value is the error from either path.
        Caught c = caught([&] { result = OPENFORM(name.c_str(), 0, 0); });
        return c.code ? c.code : result;
    }
    // CUST with two blocks (ORDERS, NOTES) linked by ID, and AREAS linked
    // to CUST by REGION outside any block.
    void make_form(const std::string& path, bool report = false) {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.add(FT_TEXTBOX, "Area", "AREAS");
        DETAILBLOCK* orders = m.block({m.add(FT_TEXTBOX, "Item", "ORDERS")}, 2, 1, "ORD");
        DETAILBLOCK* notes = m.block({m.add(FT_TEXTBOX, "Note", "NOTES")}, 2, 1, "NTS");
        // The ORDERS and NOTES links carry their block's number, while the AREAS link passes 0 for
        // a link outside any block.
        m.link("CUST", "Id", 0, "ORDERS", "Custid", orders->number);
        m.link("CUST", "Id", 0, "NOTES", "Custid", notes->number);
        m.link("CUST", "Region", 0, "AREAS", "Region", 0);
        m.save(path, report);
    }
    // Kinds of the objects of the form's first page, in order.
    std::vector<uint16_t> object_kinds() {
        std::vector<uint16_t> out;
        auto* page = static_cast<PAGERECORD*>(instance()->form->page);
        FORMOBJECT* o = nullptr;
        // Walks the page from the object GETFORMOBJECT returns for 1, then steps with 4 from the
        // previous object until it yields null.
        for (GETFORMOBJECT(page, 1, nullptr, &o); o; GETFORMOBJECT(page, 4, o, &o)) out.push_back(o->type);
        return out;
    }
    uint32_t link_count() {
        LISTHEAD* links = nullptr;
        EXPECT_EQ(GETFORMLINKS(instance()->form, &links), 0);
        // A form with no link list counts as zero links.
        return links ? links->count : 0;
    }
    std::string form_name() {
        char name[80] = {};
        GETFORMNAME(instance()->form, name, sizeof name);
        return name;
    }
};

TEST_F(FormFiles, SaveFormWritesAFileThatReopensToTheSameForm) {
    make_form("C:\\CUST.QXV");
    ASSERT_EQ(open_form("CUST"), 0);
    const auto kinds = object_kinds();
    ASSERT_EQ(kinds.size(), 6u);  // four text boxes and two blocks
    ASSERT_EQ(link_count(), 3u);
    // Deleting the file first means the exists check can only pass if SAVE FORM wrote it again.
    fs::remove(dir() / "CUST.QXV");
    auto r = interptest::run_command("SAVE FORM \"CUST\"");
    ASSERT_EQ(r.code, 0) << r.text;
    ASSERT_TRUE(fs::exists(dir() / "CUST.QXV"));
    r = interptest::run_command("SAVE FORM \"COPY.Q2V\"");
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_TRUE(fs::exists(dir() / "COPY.Q2V"));
    // Saving under another name renames the open form, and the stored name carries the drive, so
    // the bare "COPY.Q2V" comes back as "C:\COPY.Q2V".
    EXPECT_EQ(form_name(), "C:\\COPY.Q2V");
    caught([] { CLOSEFORM(0); });
    for (const char* name : {"CUST", "COPY.Q2V"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(open_form(name), 0);
        EXPECT_EQ(object_kinds(), kinds);
        // One own link and one per repeating block.
        EXPECT_EQ(link_count(), 3u);
        // The instance itself holds only the AREAS link; the two block links are counted in the
        // form's list of three.
        EXPECT_EQ(instance()->link_count, 1u);
        caught([] { CLOSEFORM(0); });
    }
    // The form's own name when the statement names none.
    ASSERT_EQ(open_form("CUST"), 0);
    const auto before = fs::last_write_time(dir() / "CUST.QXV");
    // Backdating the file by an hour lets the later comparison see a rewrite even where file times
    // are coarse.
    fs::last_write_time(dir() / "CUST.QXV", before - std::chrono::hours(1));
    r = interptest::run_command("SAVE FORM");
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_GT(fs::last_write_time(dir() / "CUST.QXV"), before - std::chrono::hours(1));
}

TEST_F(FormFiles, SaveReportWritesTheReportForm) {
    make_form("C:\\REP.QXV", true);
    uint16_t result = 0;
    // The open counts as passing only when it neither throws nor returns an error.
    ASSERT_EQ(caught([&] { result = OPENREPORTFORM("REP", 0); }).code, 0);
    ASSERT_EQ(result, 0);
    auto r = interptest::run_command("SAVE REPORT \"REP2\"");
    ASSERT_EQ(r.code, 0) << r.text;
    ASSERT_TRUE(fs::exists(dir() / "REP2.QXV"));
    caught([] { CLOSEREPORTFORM(0); });
    // A report form opens again as one; a window form does not take it.
    EXPECT_NE(open_form("REP2"), 0);
    ASSERT_EQ(caught([&] { result = OPENREPORTFORM("REP2", 0); }).code, 0);
    EXPECT_EQ(result, 0);
    caught([] { CLOSEREPORTFORM(0); });
}

TEST_F(FormFiles, NamesAndMissingForms) {
    // With no form open, either statement fails with 114 before touching any file.
    EXPECT_EQ(interptest::run_command("SAVE FORM \"X\"").code, 114);
    EXPECT_EQ(interptest::run_command("SAVE REPORT \"X\"").code, 114);
    make_form("C:\\CUST.QXV");
    ASSERT_EQ(open_form("CUST"), 0);
    const std::string long_name(79, 'A');
    // The 79-character name is expected to fail with 14, echo the name back, write no file under
    // its first 78 characters, and leave the form's name unchanged.
    auto r = interptest::run_command("SAVE FORM \"" + long_name + "\"");
    EXPECT_EQ(r.code, 14);
    EXPECT_EQ(r.text, long_name);
    EXPECT_FALSE(fs::exists(dir() / (long_name.substr(0, 78) + ".QXV")));
    EXPECT_EQ(form_name(), "C:\\CUST.QXV");
}

TEST_F(FormFiles, TheFileLookupDescribesOpenFiles) {
    ASSERT_EQ(open("CUST").code, 0);
    ASSERT_EQ(open("ORDERS", OPENREQ_EXCLUSIVE).code, 0);
    char buffer[66] = {};
    uint16_t flags = 0;
    // Lookup ignores case: "cust" finds the file opened as CUST and puts its directory in the
    // buffer.
    EXPECT_EQ(SETFILECALLBACK("cust", buffer, &flags, sizeof buffer, CURWINDOW), 0);
    EXPECT_STREQ(buffer, "C:\\");
    // The low two bits of flags tell the open modes apart: 2 here for the plain open, 1 for ORDERS
    // opened exclusive.
    EXPECT_EQ(flags & 3, 2);
    EXPECT_EQ(SETFILECALLBACK("ORDERS", buffer, &flags, sizeof buffer, CURWINDOW), 0);
    EXPECT_EQ(flags & 3, 1);
    // NOTES was never opened in this test, so the lookup reports 15.
    EXPECT_EQ(SETFILECALLBACK("NOTES", buffer, &flags, sizeof buffer, CURWINDOW), 15);
    // "C:\" needs 4 bytes with its terminator, so a size of 3 fails with 14.
    EXPECT_EQ(SETFILECALLBACK("CUST", buffer, &flags, 3, CURWINDOW), 14);
}

}  // namespace
