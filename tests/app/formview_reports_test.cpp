// Reports laid out on report forms: bands copied onto output pages, page
// breaks and footings, growing text boxes, and the pages on the PDF printer.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "exchange/queryhost/qhstate.h"
#include "exchange/queryhost/totals.h"
#include "formmaker.h"
#include "formview/forms/forms.h"
#include "formview/forms/rows.h"
#include "interp/variables.h"
#include "formview/reports/reports.h"
#include "editors/image/image.h"
#include "qx/image.h"
#include "editors/ole/ole.h"
#include "formview_support.h"
#include "interp/services.h"
#include "program_runner.h"

using namespace fvtest;
using namespace qx::formview;

namespace {

// Field definitions of CUST, one CRLF-ended line per field: NAME and CITY, both TXT of width 20.
// The record the Reports fixture adds, "Ada Lovelace Byron X", is exactly 20 characters, the whole
// width of NAME.
const char* kCust =
    "NAME;TXT;20;0;0\r\n"
    "CITY;TXT;20;1;0\r\n";

// A report form: "F_SELECT" of a height with the objects the test adds, and
// the heading and footing bands with a label each.
struct ReportMaker : FormMaker {
    // Names the form's page F_SELECT and sizes it 8000 across by band_height. Each test picks the
    // height: to make the band fit a page exactly, to overflow it, or to set the row pitch of a
    // printed report.
    explicit ReportMaker(uint16_t band_height) {
        SETPAGENAME(page(), "F_SELECT");
        SETPAGESIZE(ctx(), page(), 8000, band_height);
    }
    // ADDOBJPARAMS carries the text in and the object out. p.object starts null and is returned as
    // ADDOBJECT left it, because the call's code is only checked as an expectation. Without on,
    // the object goes on the F_SELECT page.
    FORMOBJECT* object(uint16_t type, int16_t x, int16_t y, int16_t w, int16_t h, PAGERECORD* on = nullptr,
                       const char* text = nullptr) {
        ADDOBJPARAMS p{text, uint16_t(-1), 0, nullptr};
        EXPECT_EQ(ADDOBJECT(ctx(), on ? on : page(), type, x, y, w, h, &p, nullptr), 0);
        return p.object;
    }
    // SELECTPAGE with 2 hands back in last the page that CREATEPAGE then places the new page
    // after. Each band gets one label at 100,50, 3000 wide and 250 high, and the printed tests
    // search for that label's text.
    PAGERECORD* band(const char* name, uint16_t height, const char* label) {
        PAGERECORD* last = nullptr;
        SELECTPAGE(form(), nullptr, 2, 0, &last);
        PAGERECORD* p = nullptr;
        EXPECT_EQ(CREATEPAGE(ctx(), form(), last, 8000, height, &p, ""), 0);
        SETPAGENAME(p, name);
        object(FT_LABEL, 100, 50, 3000, 250, p, label);
        return p;
    }
};

// Each test starts with CUST open, holding one record, and a fresh query on the interpreter's
// report host. A test binds a report form to query_ through start(), and TearDown undoes both,
// whatever point the test reached.
class Reports : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        make("CUST", kCust);
        ASSERT_EQ(open("CUST").code, 0);
        add(current(), {{"NAME", "Ada Lovelace Byron X"}, {"CITY", "London"}});
        ASSERT_EQ(QRYNEWQUERY(&queries_, QK_QUERY, &query_, qx::interp::report_host()), 0);
    }
    void TearDown() override {
        if (query_) {
            // report_query_freed is told while query_ still exists, before QRYFREEQUERY releases
            // it. The report form is closed after that, under caught, so a close that raises an
            // error cannot end the teardown before FileLayerTest::TearDown runs.
            report_query_freed(query_);
            QRYFREEQUERY(&queries_, query_);
        }
        if (REPORTFORM) caught([] { CLOSEREPORTFORM(0); });
        FileLayerTest::TearDown();
    }
    // Binds the report form and opens its output on the printer.
    void start(ReportMaker& m) {
        // The saved name and the bound name must match: C:\CUSTR.QXV is found as "CUSTR". The
        // layout is bound first, its output opened on the printer next, and SELECTREPORTBAND comes
        // last, on the bound query.
        m.save("C:\\CUSTR.QXV", true);
        ASSERT_EQ(BINDREPORTLAYOUT(query_, "CUSTR", 0), 0);
        ASSERT_EQ(OPENREPORTOUTPUT(query_, REPORT_TO_PRINTER), 0);
        SELECTREPORTBAND(query_);
    }
    // Returns the code OUTPUTBAND raised, caught instead of thrown, so 0 means the band was
    // output.
    uint16_t band() { return caught([&] { OUTPUTBAND(query_); }).code; }
    // The rectangles of the output page's objects, in thousandths of an inch.
    std::vector<FORMRECT> output_rects() {
        // Switching the units to 1 for the loop and back to kept afterwards leaves the output
        // context as it was for later bands. kept starts at 1, so the restore still sets a
        // sensible value if GETFORMUNITS leaves it untouched.
        REPORTOUTPUT& o = report_output();
        std::vector<FORMRECT> out;
        uint16_t kept = 1;
        GETFORMUNITS(o.context, &kept);
        SETFORMUNITS(o.context, 1);
        FORMOBJECT* obj = nullptr;
        // GETFORMOBJECT with 1 starts at the page's first object, and with 4 it steps on from obj.
        // The walk ends on an error code or a null object, so the rectangles come in page order,
        // which the tests index into.
        for (uint16_t e = GETFORMOBJECT(o.page, 1, nullptr, &obj); !e && obj; e = GETFORMOBJECT(o.page, 4, obj, &obj)) {
            FORMRECT r{};
            GETOBJECTRECT(o.context, obj, &r);
            out.push_back(r);
        }
        SETFORMUNITS(o.context, kept);
        return out;
    }
    LISTHEAD queries_{};
    QUERYRECORD* query_ = nullptr;
};

TEST_F(Reports, ABandThatJustFitsStaysOnThePageOneUnitMoreStartsANewOne) {
    ReportMaker m(600);
    m.add(FT_TEXTBOX, "Name", "CUST", nullptr, 100);
    start(m);
    REPORTOUTPUT& o = report_output();
    // The page must be taller than the 600-unit band for the positions set below to fall on it.
    ASSERT_GT(o.height, 600);
    // With 600 units left, the band fits exactly. The text box, 100 into the band, lands at height
    // - 600 + 100 = height - 500, and the position ends on height.
    o.position = o.height - 600;
    EXPECT_EQ(band(), 0);
    EXPECT_EQ(o.position, o.height);
    EXPECT_EQ(output_rects().size(), 1u);
    ASSERT_EQ(output_rects()[0].top, o.height - 500);
    // One unit short of room (599 left), the band moves to a new page where it starts at 0. The
    // position therefore ends at 600, and the box's top is its own offset, 100.
    o.position = o.height - 599;
    EXPECT_EQ(band(), 0);
    EXPECT_EQ(o.position, 600) << "the band went on a new page";
    ASSERT_EQ(output_rects().size(), 1u);
    EXPECT_EQ(output_rects()[0].top, 100);
}

TEST_F(Reports, ASelectionBandTallerThanThePageIsRefused) {
    // A 30000-high selection band is refused with 245, and no object is copied onto the output
    // page.
    ReportMaker m(30000);
    m.add(FT_TEXTBOX, "Name", "CUST", nullptr, 100);
    start(m);
    EXPECT_EQ(band(), 245);
    EXPECT_TRUE(output_rects().empty());
}

TEST_F(Reports, AGrownTextBoxPushesWhatIsBelowAndStretchesItsFrame) {
    ReportMaker m(1000);
    // Added first, the frame is r[0] on the output page. It runs from 50 to 349 top to bottom, a
    // height of 300 ending on 50 + 300 - 1.
    FORMOBJECT* frame = m.object(FT_RECTANGLE, 50, 50, 600, 300);
    DATAOBJECT* box = m.add(FT_TEXTBOX, "Name", "CUST", nullptr, 100);
    // Narrowed to 300 across and 200 high, the box can no longer hold the 20-character name on one
    // line.
    FORMRECT narrow{100, 100, 399, 299};
    SETOBJECTRECT(m.ctx(), box, &narrow);
    uint16_t flags = 0;
    // DATAFLAGS with 1 reads the box's flags and with 2 writes them back, so bit 0x0004 is added
    // to what the box already had instead of replacing it.
    DATAFLAGS(box, &flags, 1);
    flags |= 0x0004;
    DATAFLAGS(box, &flags, 2);
    // This rectangle starts at x 100, inside the box's 100 to 399, so it lies under the box and
    // must move. The next, at x 1000, shares no column with the box and must stay.
    m.object(FT_RECTANGLE, 100, 500, 400, 100);   // below it
    m.object(FT_RECTANGLE, 1000, 500, 400, 100);  // beside it
    (void)frame;
    start(m);
    REPORTOUTPUT& o = report_output();
    o.position = 0;
    ASSERT_EQ(band(), 0);
    const std::vector<FORMRECT> r = output_rects();
    ASSERT_EQ(r.size(), 4u);
    // grown is how far the box's bottom passed its designed 299. For a growth of 250, the frame's
    // bottom goes from 349 to 599, the object below starts at 750 instead of 500, and the band,
    // started at 0, leaves the position at 1250 instead of 1000.
    const int grown = int(r[1].bottom) - 299;
    ASSERT_GT(grown, 0) << "the name wraps in the narrow box";
    EXPECT_EQ(r[0].bottom, 349 + grown) << "the frame stretches";
    EXPECT_EQ(r[0].top, 50);
    EXPECT_EQ(r[2].top, 500 + grown) << "the object below moves";
    EXPECT_EQ(r[3].top, 500) << "the object beside stays";
    EXPECT_EQ(o.position, 1000 + grown);
}

TEST_F(Reports, AnExternalFieldWithItsShowBitPrintsItsFilesText) {
    make("DOCS", "DOC;EXT;30;0;0\r\n");
    ASSERT_EQ(open("DOCS").code, 0);
    write("NOTE.TXT", "From the note");
    add(current(), {{"DOC", "C:\\NOTE.TXT"}});
    ReportMaker m(1000);
    DATAOBJECT* box = m.add(FT_TEXTBOX, "Doc", "DOCS", nullptr, 100);
    DATAOBJECT* plain = m.add(FT_TEXTBOX, "Doc", "DOCS", nullptr, 400);
    // As with the flags, DATALONG reads with 1 and writes with 2. Only the first box gets 0x08, so
    // the two boxes on the same field show the difference: the first prints NOTE.TXT's contents,
    // the second the name as stored.
    uint32_t data = 0;
    DATALONG(box, &data, 1);
    data |= 0x08;
    DATALONG(box, &data, 2);
    (void)plain;
    start(m);
    report_output().position = 0;
    ASSERT_EQ(band(), 0);
    std::vector<std::string> texts;
    FORMOBJECT* o = nullptr;
    for (uint16_t e = GETFORMOBJECT(report_output().page, 1, nullptr, &o); !e && o;
         e = GETFORMOBJECT(report_output().page, 4, o, &o)) {
        void* value = nullptr;
        uint16_t flags = 0;
        // REPOUTPROC hands the printed value out through its fifth argument. A null value is kept
        // as an empty text so the list still has one entry per object.
        REPOUTPROC(o, nullptr, 0, 0, &value, nullptr, &flags, 0);
        texts.push_back(value ? static_cast<const char*>(value) : "");
    }
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "From the note");
    EXPECT_EQ(texts[1], "C:\\NOTE.TXT");
}

// A missing external file, or an object missing from its store, ends the
// band with its error naming it.
TEST_F(Reports, AMissingExternalFileOrObjectEndsTheBandNamingIt) {
    make("DOCS", "DOC;EXT;30;0;0\r\n");
    ASSERT_EQ(open("DOCS").code, 0);
    struct Case {
        const char* name;
        uint16_t code;
    };
    // Each case adds a record and binds a new form. A file that is not there ends the band with
    // 79, and an object 4 that DOCS.OLE was never given ends it with 280. Either way the error
    // text is the field's stored name.
    for (Case k : {Case{"C:\\GONE.TXT", 79}, Case{"DOCS.OLE,4", 280}}) {
        add(current(), {{"DOC", k.name}});
        ReportMaker m(1000);
        DATAOBJECT* box = m.add(FT_TEXTBOX, "Doc", "DOCS", nullptr, 100);
        // Here the data word is written as 0x08 outright, without reading it first, so any other
        // bit it had is cleared.
        uint32_t data = 0x08;
        DATALONG(box, &data, 2);
        start(m);
        report_output().position = 0;
        Caught c = caught([&] { OUTPUTBAND(query_); });
        EXPECT_EQ(c.code, k.code) << k.name;
        EXPECT_EQ(c.text, k.name);
    }
}

// A 24-bit picture of w x h: red on the left half, blue on the right.
std::string two_colour_bmp(int w, int h) {
    // Each pixel row is padded to a multiple of 4 bytes. 40 pixels take 120 bytes as they are, 64
    // take 192, and 5 would take 15 rounded up to 16.
    const int row = (w * 3 + 3) & ~3;
    // 54 bytes of headers (the 14-byte BMP file header and the 40-byte info header) come first,
    // then row times h bytes of pixels.
    std::string b(54 + size_t(row) * h, '\0');
    auto put = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b[at + i] = char(uint8_t(v >> (8 * i)));
    };
    b[0] = 'B';
    b[1] = 'M';
    // put writes v little-endian in n bytes. It places the file size at 2, the pixel offset 54 at
    // 10, then the info header's size, width, height, 1 plane, 24 bits a pixel and the pixel
    // data's size, each at the offset BMP gives it.
    put(2, uint32_t(b.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, uint32_t(w), 4);
    put(22, uint32_t(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    put(34, uint32_t(row * h), 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at = 54 + size_t(y) * row + size_t(x) * 3;
            // Pixels are stored blue, green, red. Columns left of w / 2 get a strong red and the
            // rest a strong blue. Every row is alike, so the picture reads the same whether rows
            // run bottom-up or top-down.
            b[at] = char(x < w / 2 ? 0x20 : 0xE0);      // blue
            b[at + 1] = char(0x20);                       // green
            b[at + 2] = char(x < w / 2 ? 0xE0 : 0x20);  // red
        }
    return b;
}

// What REPOUTPROC hands out for each object of the output page.
struct Handed {
    // value, word and flags as REPOUTPROC writes them for one object. All three start empty, so a
    // part it leaves alone reads as null or 0.
    void* value;
    uint16_t word, flags;
};
// Walks the output page in object order, as output_rects does, and collects one entry per object.
std::vector<Handed> handed_out() {
    std::vector<Handed> out;
    FORMOBJECT* o = nullptr;
    for (uint16_t e = GETFORMOBJECT(report_output().page, 1, nullptr, &o); !e && o;
         e = GETFORMOBJECT(report_output().page, 4, o, &o)) {
        Handed h{nullptr, 0, 0};
        REPOUTPROC(o, nullptr, 0, 0, &h.value, &h.word, &h.flags, 0);
        out.push_back(h);
    }
    return out;
}

TEST_F(Reports, AnExternalPictureIsPrintedInItsTextBoxAndFreedWithThePage) {
    make("DOCS", "DOC;EXT;30;0;0\r\n");
    ASSERT_EQ(open("DOCS").code, 0);
    write("PHOTO.BMP", two_colour_bmp(40, 20));
    add(current(), {{"DOC", "C:\\PHOTO.BMP,s"}});
    ReportMaker m(1000);
    DATAOBJECT* box = m.add(FT_TEXTBOX, "Doc", "DOCS", nullptr, 100);
    uint32_t data = 0x08;
    DATALONG(box, &data, 2);
    start(m);
    report_output().position = 0;
    ASSERT_EQ(band(), 0);
    std::vector<Handed> h = handed_out();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(h[0].flags, 0x0002);
    // The value handed out for a picture is a 16-bit image handle carried in the pointer, which
    // IMAGEINFO takes back.
    const auto image = uint16_t(reinterpret_cast<uintptr_t>(h[0].value));
    IMAGERECORD info{};
    ASSERT_EQ(IMAGEINFO(image, &info), 0);
    // Read to the box's size at the screen's resolution, not the printer's.
    FORMRECT r{};
    GETOBJECTRECT(m.ctx(), box, &r);
    uint16_t ppx = 0, ppy = 0;
    qx::editors::display_resolution(&ppx, &ppy);
    // The expected width in pixels is the box's width in thousandths times the screen's pixels per
    // inch over 1000, plus one, within 2. For example, a box 1999 wide at 96 an inch gives 1999 *
    // 96 / 1000 + 1 = 192.
    EXPECT_NEAR(info.width, (r.right - r.left) * ppx / 1000 + 1, 2);
    // For the printer (300 an inch) in its automatic depth: one bit, halftoned.
    EXPECT_EQ(info.bits, 1);
    // The binding keeps nothing; the page's copy goes with the page.
    uint16_t kept = 0;
    int16_t style = 0;
    // external_picture returns false when the box's binding keeps no picture. Freeing the page's
    // frozen values then releases the image, after which IMAGEINFO fails on its handle.
    EXPECT_FALSE(external_picture(reinterpret_cast<BINDINGNODE*>(REPORTFORM->bindings->first), &kept, &style));
    FREEFROZENVALUES(report_output().page);
    EXPECT_NE(IMAGEINFO(image, &info), 0);
}

TEST_F(Reports, APrintedPictureTakesItsDepthFromTheSpecificationOrThePrinter) {
    make("DOCS", "DOC;EXT;30;0;0\r\n");
    ASSERT_EQ(open("DOCS").code, 0);
    write("PHOTO.BMP", two_colour_bmp(40, 20));
    const struct {
        const char* spec;
        uint16_t bits;
        bool own_size;
    } cases[] = {
        {"C:\\PHOTO.BMP,s", 1, false},     // automatic: halftone at 300 an inch
        {"C:\\PHOTO.BMP,spm", 1, false},   // ordered dither asked for
        {"C:\\PHOTO.BMP,sfpc", 24, true},  // colour: read at its own resolution
    };
    // Each pass uses a new record and a new report form. At its end the query and report form are
    // torn down in TearDown's order and a new query is made, so the next start binds a fresh query
    // and TearDown still finds one to free.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        add(current(), {{"DOC", c.spec}});
        ReportMaker m(1000);
        DATAOBJECT* box = m.add(FT_TEXTBOX, "Doc", "DOCS", nullptr, 100);
        uint32_t data = 0x08;
        DATALONG(box, &data, 2);
        start(m);
        report_output().position = 0;
        ASSERT_EQ(band(), 0);
        std::vector<Handed> h = handed_out();
        ASSERT_EQ(h.size(), 1u);
        ASSERT_EQ(h[0].flags, 0x0002);
        IMAGERECORD info{};
        ASSERT_EQ(IMAGEINFO(uint16_t(reinterpret_cast<uintptr_t>(h[0].value)), &info), 0);
        EXPECT_EQ(info.bits, c.bits);
        // A picture read to the box's size comes out at a width other than its own 40 pixels. Of
        // these cases, only the colour one keeps 40.
        if (c.own_size) EXPECT_EQ(info.width, 40);
        else EXPECT_NE(info.width, 40);
        report_query_freed(query_);
        caught([] { CLOSEREPORTFORM(0); });
        QRYFREEQUERY(&queries_, query_);
        query_ = nullptr;
        ASSERT_EQ(QRYNEWQUERY(&queries_, QK_QUERY, &query_, qx::interp::report_host()), 0);
    }
}

// Appends v as four bytes, lowest first.
void put32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b += char(uint8_t(v >> (8 * i)));
}

// Object 1 of the file's objects store: a static 16 x 16 picture.
void put_static_object(FILEOBJECT* file) {
    // A BITMAPINFOHEADER: size 40, 16 by 16, one plane and 24 bits a pixel, then six zero words
    // that complete its 40 bytes (4 + 4 + 4 + 4 + 24). It is followed by 16 * 16 * 3 = 768 pixel
    // bytes, each 0x40.
    std::string dib;
    put32(dib, 40);
    put32(dib, 16);
    put32(dib, 16);
    dib += std::string("\1\0\x18\0", 4);
    for (int i = 0; i < 6; ++i) put32(dib, 0);
    dib += std::string(16 * 16 * 3, '\x40');
    // The stream wraps the DIB in three words, the four bytes of "DIB" with its closing zero, two
    // more words and the DIB's length, then the DIB itself.
    std::string b;
    put32(b, 0x0501);
    put32(b, 3);
    put32(b, 4);
    b += std::string("DIB", 4);
    put32(b, 167);
    put32(b, 167);
    put32(b, uint32_t(dib.size()));
    b += dib;
    OLESTORE s;
    // The store is opened with 2 on the name GETFILEPARTNAME gives for part 0 of the file. The one
    // stream started with 0 is the object that the record's "DOCS.OLE,1" names.
    ASSERT_EQ(OLESTOREOPEN(2, GETFILEPARTNAME(file, 0), &s), 0);
    OLESTREAMREC* rec = qx::editors::ole::stream_record();
    rec->store = &s;
    qx::editors::ole::stream_start(&s, 0);
    ASSERT_EQ(STREAMPUT(&rec->stream, b.data(), uint32_t(b.size())), b.size());
    rec->store = nullptr;
    ASSERT_EQ(OLESTORECLOSE(&s), 0);
}

TEST_F(Reports, AnExternalObjectIsDrawnByTheOwnerDrawCallbackAndReleasedWithThePage) {
    make("DOCS", "DOC;EXT;30;0;0\r\n");
    ASSERT_EQ(open("DOCS").code, 0);
    put_static_object(current());
    add(current(), {{"DOC", "DOCS.OLE,1"}});
    ReportMaker m(1000);
    DATAOBJECT* box = m.add(FT_TEXTBOX, "Doc", "DOCS", nullptr, 100);
    uint32_t data = 0x08;
    DATALONG(box, &data, 2);
    start(m);
    report_output().position = 0;
    ASSERT_EQ(band(), 0);
    std::vector<Handed> h = handed_out();
    ASSERT_EQ(h.size(), 1u);
    // Unlike a picture, the object is handed out as the store document's first entry itself.
    // Freeing the page's frozen values unlinks it, so document->first is null afterwards.
    EXPECT_EQ(h[0].flags, 0x4000);
    auto* document = static_cast<OLEDOCUMENT*>(current()->host.objects_store);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(static_cast<void*>(document->first), h[0].value);
    FREEFROZENVALUES(report_output().page);
    EXPECT_EQ(document->first, nullptr);
}

TEST_F(Reports, ZoomPositionsAndPercentages) {
    // Position 200 gives 600 per cent, and 600 per cent gives back 200. At 55 and 100, position
    // and percentage are equal, while position 101 gives 105. A percentage of 103, between those
    // of positions 100 and 101, gives position 101.
    EXPECT_EQ(zoom_percent(200), 600);
    EXPECT_EQ(zoom_percent(101), 105);
    EXPECT_EQ(zoom_percent(55), 55);
    EXPECT_EQ(zoom_position(103), 101);
    EXPECT_EQ(zoom_position(600), 200);
    EXPECT_EQ(zoom_position(100), 100);
}

TEST_F(Reports, TheLayoutNeedsAReportFormWhenCurrentIsAsked) {
    // With no name and 1, the binding asks for the current report form; none is open, so it is
    // refused with 464. The output, having no layout bound, is then refused with 114.
    EXPECT_EQ(BINDREPORTLAYOUT(query_, nullptr, 1), 464);
    EXPECT_EQ(OPENREPORTOUTPUT(query_, REPORT_TO_PRINTER), 114);
}

// The report as a user runs it: a program prints CUST through its report form.
class ReportPrograms : public FileLayerTest {
protected:
    // Runs c through qxtest::run_command and returns what it printed, ignoring its status; the PDF
    // tools' output is then searched as text.
    static std::string command(const std::string& c) {
        std::string out;
        qxtest::run_command(c, &out);
        return out;
    }
};

TEST_F(ReportPrograms, CustomersPrintedThroughTheReportForm) {
    make("CUST", kCust);
    ASSERT_EQ(open("CUST").code, 0);
    // Names are zero-padded, Name01 to Name40, so no name begins another. Without the padding, the
    // in-order search below could match Name1 inside Name10.
    for (int i = 1; i <= 40; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Name%02d", i);
        add(current(), {{"NAME", name}, {"CITY", i % 2 ? "York" : "Bath"}});
    }
    {
        ReportMaker m(300);
        m.add(FT_TEXTBOX, "Name", "CUST", nullptr, 20);
        DATAOBJECT* city = m.add(FT_TEXTBOX, "City", "CUST", nullptr, 20);
        // The city box is moved to x 2500 to 4499, beside the name, so a row stays one 300-high
        // band.
        FORMRECT r{2500, 20, 4499, 269};
        SETOBJECTRECT(m.ctx(), city, &r);
        m.band("H_PAGE", 400, "CUSTOMER HEADING");
        m.band("F_PAGE", 400, "CUSTOMER FOOTING");
        m.save("C:\\CUSTR.QXV", true);
    }
    // Everything is closed before the program runs, so its own OPEN FILE and report binding start
    // from nothing the test holds.
    close_all();
    write("CUSTREP.QXP",
          "OPEN FILE \"CUST\"\r\n"
          "HEADING\r\nOUTPUT REPORT PAGE\r\nEND HEADING\r\n"
          "FOOTING 1\r\nOUTPUT REPORT PAGE\r\nEND FOOTING\r\n"
          "SELECT Name, City REPORT USING \"CUSTR\" TO PRINTER\r\n");
    // Run headless, the printer's output lands as a PDF in win/print under the test folder, and
    // only one such file may be there.
    Run r = run("qx30", "CUSTREP.QXP", "", "QX_DISPLAY=headless");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(qxtest::program_errors(r.err), "");
    std::vector<std::filesystem::path> pdfs;
    for (const auto& e : std::filesystem::directory_iterator(dir() / "win" / "print"))
        if (e.path().extension() == ".pdf") pdfs.push_back(e.path());
    ASSERT_EQ(pdfs.size(), 1u);
    // With a 400 heading, a 400 footing and rows of 300, the 40 rows take two pages; pdfinfo pads
    // its "Pages:" line to the column matched below.
    const std::string pdf = pdfs[0].string();
    // A page holds a 400 heading, a 400 footing and rows of 300 between.
    EXPECT_NE(command("pdfinfo '" + pdf + "'").find("Pages:           2"), std::string::npos)
        << command("pdfinfo '" + pdf + "'");
    const std::string text = command("pdftotext '" + pdf + "' -");
    size_t at = 0;
    for (int i = 1; i <= 40; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "Name%02d", i);
        // Searching from the previous match makes each name prove it comes after the one before
        // it.
        const size_t found = text.find(name, at);
        ASSERT_NE(found, std::string::npos) << name << " in order\n" << text;
        at = found;
    }
    auto count = [&](const std::string& what) {
        size_t n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("CUSTOMER HEADING"), 2u);
    EXPECT_EQ(count("CUSTOMER FOOTING"), 2u);
    // Each page: its heading, its rows, its footing.
    const size_t feed = text.find('\f');
    ASSERT_NE(feed, std::string::npos);
    const std::string second = text.substr(feed + 1);
    EXPECT_EQ(second.find("CUSTOMER HEADING"), 0u) << second;
    EXPECT_LT(second.find("Name40"), second.find("CUSTOMER FOOTING"));
    EXPECT_EQ(text.substr(0, feed).find("Name40"), std::string::npos);

    // The text and the first page kept as golden files (QX_UPDATE_GOLDEN=1
    // writes them anew).
    const std::filesystem::path golden = source_root() / "tests" / "data" / "reports";
    // With QX_UPDATE_GOLDEN set, the golden text and picture are written from this run before
    // being read back, so the comparisons pass by construction. Without it, the files under
    // tests/data/reports decide.
    const bool update = std::getenv("QX_UPDATE_GOLDEN") != nullptr;
    if (update) {
        std::filesystem::create_directories(golden);
        std::ofstream(golden / "custrep.txt", std::ios::binary) << text;
    }
    std::ifstream kept(golden / "custrep.txt", std::ios::binary);
    std::stringstream want;
    want << kept.rdbuf();
    EXPECT_EQ(text, want.str());
    // pdftoppm renders only the first page, at 40 dots an inch, to page1.png; -singlefile keeps a
    // page number out of the name.
    command("pdftoppm -r 40 -f 1 -l 1 -singlefile -png '" + pdf + "' '" + (dir() / "page1").string() + "'");
    qxplat::Surface page, want_page;
    ASSERT_TRUE(qxplat::load_png((dir() / "page1.png").string(), &page));
    if (update) ASSERT_TRUE(qxplat::save_png(page, (golden / "custrep-page1.png").string()));
    ASSERT_TRUE(qxplat::load_png((golden / "custrep-page1.png").string(), &want_page));
    ASSERT_EQ(page.width, want_page.width);
    ASSERT_EQ(page.height, want_page.height);
    size_t differ = 0;
    // Pixels are compared on their low 24 bits, the colour, with the top byte masked off, and a
    // single differing pixel fails the test.
    for (size_t i = 0; i < page.px.size(); ++i) differ += (page.px[i] & 0xFFFFFFu) != (want_page.px[i] & 0xFFFFFFu);
    EXPECT_EQ(differ, 0u);
}

TEST_F(ReportPrograms, TheFootingObeysTheFirstAndLastPageSettings) {
    make("CUST", kCust);
    ASSERT_EQ(open("CUST").code, 0);
    for (int i = 1; i <= 40; ++i) add(current(), {{"NAME", "N" + std::to_string(i)}, {"CITY", "York"}});
    {
        ReportMaker m(300);
        m.add(FT_TEXTBOX, "Name", "CUST", nullptr, 20);
        m.band("F_PAGE", 400, "CUSTOMER FOOTING");
        m.save("C:\\CUSTR.QXV", true);
    }
    close_all();
    // Two pages; the footing on the pages each setting leaves it.
    const struct {
        const char* settings;
        const char* footings;  // page 1, page 2
    } cases[] = {
        {"", "11"},
        {"SET FIRST PAGE FOOTING OFF\r\n", "01"},
        {"SET LAST PAGE FOOTING OFF\r\n", "10"},
        {"SET FIRST PAGE FOOTING OFF\r\nSET LAST PAGE FOOTING OFF\r\n", "00"},
    };
    int run_number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        // The print folder is emptied before each run so the one PDF found is this run's. ec keeps
        // a missing folder from throwing.
        const std::filesystem::path print = dir() / "win" / "print";
        std::error_code ec;
        std::filesystem::remove_all(print, ec);
        // Each case writes a program of its own, FOOT1.QXP to FOOT4.QXP, after its settings lines.
        const std::string program = "FOOT" + std::to_string(++run_number) + ".QXP";
        write(program, std::string("OPEN FILE \"CUST\"\r\n") + c.settings +
                           "FOOTING 1\r\nOUTPUT REPORT PAGE\r\nEND FOOTING\r\n"
                           "SELECT Name REPORT USING \"CUSTR\" TO PRINTER\r\n");
        Run r = run("qx30", program, "", "QX_DISPLAY=headless");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        std::vector<std::filesystem::path> pdfs;
        for (const auto& e : std::filesystem::directory_iterator(print))
            if (e.path().extension() == ".pdf") pdfs.push_back(e.path());
        ASSERT_EQ(pdfs.size(), 1u);
        const std::string text = command("pdftotext '" + pdfs[0].string() + "' -");
        const size_t feed = text.find('\f');
        ASSERT_NE(feed, std::string::npos) << text;
        std::string seen;
        // One character per page, '1' where that page's text holds the footing's label, compared
        // with the case's pair.
        seen += text.substr(0, feed).find("CUSTOMER FOOTING") != std::string::npos ? '1' : '0';
        seen += text.substr(feed + 1).find("CUSTOMER FOOTING") != std::string::npos ? '1' : '0';
        EXPECT_EQ(seen, c.footings);
    }
}

TEST_F(ReportPrograms, APictureNamedByAnExternalFieldIsPrinted) {
    make("PHOTOS", "NAME;TXT;20;0;0\r\nPICTURE;EXT;30;1;0\r\n");
    ASSERT_EQ(open("PHOTOS").code, 0);
    write("PHOTO.BMP", two_colour_bmp(64, 32));
    add(current(), {{"NAME", "Harbour"}, {"PICTURE", "C:\\PHOTO.BMP,s"}});
    {
        ReportMaker m(1500);
        m.add(FT_TEXTBOX, "Name", "PHOTOS", nullptr, 20);
        DATAOBJECT* picture = m.add(FT_TEXTBOX, "Picture", "PHOTOS", nullptr, 20);
        // The picture box spans x 2500 to 4499 and y 20 to 1019 in thousandths, about 2.5 to 4.5
        // inches across.
        FORMRECT r{2500, 20, 4499, 1019};
        SETOBJECTRECT(m.ctx(), picture, &r);
        uint32_t data = 0x08;
        DATALONG(picture, &data, 2);
        m.save("C:\\PHOTOR.QXV", true);
    }
    close_all();
    write("PHOTREP.QXP", "OPEN FILE \"PHOTOS\"\r\nSELECT Name, Picture REPORT USING \"PHOTOR\" TO PRINTER\r\n");
    Run r = run("qx30", "PHOTREP.QXP", "", "QX_DISPLAY=headless");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(qxtest::program_errors(r.err), "");
    std::vector<std::filesystem::path> pdfs;
    for (const auto& e : std::filesystem::directory_iterator(dir() / "win" / "print"))
        if (e.path().extension() == ".pdf") pdfs.push_back(e.path());
    ASSERT_EQ(pdfs.size(), 1u);
    const std::string pdf = pdfs[0].string();
    const std::string text = command("pdftotext '" + pdf + "' -");
    EXPECT_NE(text.find("Harbour"), std::string::npos) << text;
    EXPECT_EQ(text.find("PHOTO.BMP"), std::string::npos) << "the picture, not its name\n" << text;
    command("pdftoppm -r 40 -f 1 -l 1 -singlefile -png '" + pdf + "' '" + (dir() / "page1").string() + "'");
    qxplat::Surface page, want_page;
    ASSERT_TRUE(qxplat::load_png((dir() / "page1.png").string(), &page));
    // Red on the left of the box, blue on the right.
    auto at = [&](double x_inch, double y_inch) {
        // At 40 dots an inch, inches times 40 give the pixel; only the colour bits are returned,
        // as in the golden comparison.
        return page.px[size_t(y_inch * 40) * page.width + size_t(x_inch * 40)] & 0xFFFFFFu;
    };
    // The two points lie an inch apart, half an inch into each half of the box (3.0 and 4.0
    // inches) and half an inch down: pixels 120 and 160 across, 20 down. They must differ, and
    // neither may be white.
    const uint32_t left = at(2.5 + 0.5, 0.5), right = at(2.5 + 1.5, 0.5);
    EXPECT_NE(left, right);
    EXPECT_NE(left, 0xFFFFFFu);
    EXPECT_NE(right, 0xFFFFFFu);
    const std::filesystem::path golden = source_root() / "tests" / "data" / "reports";
    if (std::getenv("QX_UPDATE_GOLDEN")) ASSERT_TRUE(qxplat::save_png(page, (golden / "photrep-page1.png").string()));
    ASSERT_TRUE(qxplat::load_png((golden / "photrep-page1.png").string(), &want_page));
    ASSERT_EQ(page.width, want_page.width);
    ASSERT_EQ(page.height, want_page.height);
    size_t differ = 0;
    for (size_t i = 0; i < page.px.size(); ++i) differ += (page.px[i] & 0xFFFFFFu) != (want_page.px[i] & 0xFFFFFFu);
    EXPECT_EQ(differ, 0u);
}

TEST_F(ReportPrograms, TheWindowClosedBeforeTheLastPageEndsTheReport) {
    make("CUST", kCust);
    ASSERT_EQ(open("CUST").code, 0);
    for (int i = 1; i <= 40; ++i) add(current(), {{"NAME", "N" + std::to_string(i)}, {"CITY", "York"}});
    {
        ReportMaker m(300);
        m.add(FT_TEXTBOX, "Name", "CUST", nullptr, 20);
        m.save("C:\\CUSTR.QXV", true);
    }
    close_all();
    // Nothing is scripted: the window's wait ends as a closed window.
    write("TOWIN.QXP", "OPEN FILE \"CUST\"\r\nSELECT Name REPORT USING \"CUSTR\" TO WINDOW\r\n? \"after\"\r\n");
    Run r = run("qx30", "TOWIN.QXP", "", "QX_DISPLAY=headless");
    // The break stops the program (its break handling runs).
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out.find("after"), std::string::npos) << r.out;
    // One page only: closing on the last page ends the report quietly.
    write("ONEPAGE.QXP",
          "OPEN FILE \"CUST\"\r\nSELECT Name WHERE Name = \"N1\" REPORT USING \"CUSTR\" TO WINDOW\r\n"
          "? \"after\"\r\n");
    // Only N1 is selected, so the report has one page and the window closing on it ends the
    // program normally.
    Run one = run("qx30", "ONEPAGE.QXP", "", "QX_DISPLAY=headless");
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_NE(one.out.find("after"), std::string::npos) << one.out;
    // To the screen the rows print as text, the report form bound or not.
    write("SCREEN.QXP", "OPEN FILE \"CUST\"\r\nSELECT Name WHERE Name = \"N2\" REPORT USING \"CUSTR\"\r\n");
    Run screen = run("qx30", "SCREEN.QXP", "", "QX_DISPLAY=headless");
    EXPECT_EQ(screen.status, 0) << screen.err;
    EXPECT_NE(screen.out.find("N2"), std::string::npos) << screen.out;
}

}  // namespace

namespace {

// SALES: ITEM as TXT of 20 and AMOUNT as NUM with the picture 9999.99.
const char* kSales =
    "ITEM;TXT;20;0;0\r\n"
    "AMOUNT;NUM;9999.99;1;0\r\n";

// Aggregates of the language over the rows of the form shown.
class FormTotals : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        make("SALES", kSales);
        ASSERT_EQ(open("SALES").code, 0);
    }
    void TearDown() override {
        // A test may leave a form in the current window; it is closed under caught before the file
        // layer is torn down.
        if (CURWINDOW && CURWINDOW->form) caught([] { CLOSEFORM(0); });
        FileLayerTest::TearDown();
    }
    void open_block_form() {
        {
            FormMaker m;
            DATAOBJECT* d = m.add(FT_TEXTBOX, "Amount", "SALES");
            // A block of five rows repeats the Amount box, and the aggregate tests read those
            // rows.
            m.block({d}, 5);
            m.save("C:\\SALESF.QXV");
        }
        // OPENFORM runs under caught; only a raised error is checked here, not its return.
        Caught c = caught([] { OPENFORM("SALESF", 0, 0); });
        ASSERT_EQ(c.code, 0) << c.text;
    }
    // Aggregates the AMOUNT field by the language token. The call's code is only an expectation,
    // so v is returned either way, zeroed if nothing was written.
    DMLVALUE aggregate(uint16_t token) {
        DMLVALUE v{};
        EXPECT_EQ(FORMAGGREGATE(field(current(), "AMOUNT"), token, &v), 0);
        return v;
    }
    static double number_of(const DMLVALUE& v) {
        // Reads whichever number type came back (float, 32-bit long, otherwise the 16-bit
        // integer), so sums and counts compare alike as doubles.
        return v.type == DML_FLOAT ? v.v.real : v.type == DML_LONG ? v.v.i32 : v.v.i16;
    }
};

TEST_F(FormTotals, WithoutAFormTheAggregateIsZero) {
    const DMLVALUE v = aggregate(TK_SUM);
    EXPECT_EQ(number_of(v), 0);
}

TEST_F(FormTotals, TheRowsOfABlockAreTotalledAndThePositionStays) {
    for (const char* amount : {"10", "20", "30"}) add(current(), {{"ITEM", "x"}, {"AMOUNT", amount}});
    open_block_form();
    FILEOBJECT* f = current();
    ASSERT_NE(f->current_cursor, nullptr);
    const int32_t before = f->current_cursor->record_id;
    // Over 10, 20 and 30: sum 60, count 3, max 30, average 60 / 3 = 20. Walking the rows must
    // leave the cursor on the record it had before.
    EXPECT_EQ(number_of(aggregate(TK_SUM)), 60);
    EXPECT_EQ(number_of(aggregate(TK_COUNT)), 3);
    EXPECT_EQ(number_of(aggregate(TK_MAX)), 30);
    EXPECT_EQ(number_of(aggregate(TK_AVG)), 20);
    EXPECT_EQ(f->current_cursor->record_id, before);
}

TEST_F(FormTotals, ABlockWithoutRecordsGivesTheEmptyTotal) {
    open_block_form();
    FILEOBJECT* f = current();
    // With no records there may be no cursor; 0 stands for one before and after.
    const int32_t before = f->current_cursor ? f->current_cursor->record_id : 0;
    EXPECT_EQ(number_of(aggregate(TK_SUM)), 0);
    EXPECT_EQ(number_of(aggregate(TK_COUNT)), 0);
    EXPECT_EQ(f->current_cursor ? f->current_cursor->record_id : 0, before);
}

// What a data object outside blocks shows.
std::string shown(DATAOBJECT* d) {
    void* host = nullptr;
    // GETDATAINFO gives a host pointer that holds the binding node's pointer. The text is taken by
    // value_length rather than up to a zero byte, and is empty when the node holds no value.
    GETDATAINFO(d, nullptr, nullptr, &host);
    auto* node = host ? *static_cast<BINDINGNODE**>(host) : nullptr;
    return node && node->value_held && node->value_text ? std::string(node->value_text, node->value_length) : "";
}

class FormulaTotals : public FormTotals {
protected:
    // A block of five rows on Amount and one box outside it with the formula.
    DATAOBJECT* open_total_form(const char* formula, uint16_t* error = nullptr) {
        DATAOBJECT* total = nullptr;
        {
            FormMaker m;
            DATAOBJECT* d = m.add(FT_TEXTBOX, "Amount", "SALES");
            m.block({d}, 5);
            total = m.add(FT_TEXTBOX, nullptr, nullptr, formula);
            m.save("C:\\TOTF.QXV");
        }
        // With error given, the open's code is handed to the caller instead of being expected to
        // be 0, so a test can check a refusal. A code OPENFORM returns is folded into c.code when
        // nothing was raised.
        uint16_t r = 0;
        Caught c = caught([&] { r = OPENFORM("TOTF", 0, 0); });
        if (!c.code) c.code = r;
        if (error) *error = c.code;
        else EXPECT_EQ(c.code, 0) << c.text;
        if (c.code || !CURWINDOW->form) return nullptr;
        // The one binding outside the block.
        auto* node = reinterpret_cast<BINDINGNODE*>(static_cast<FORMINSTANCE*>(CURWINDOW->form)->bindings->first);
        return node ? node->binding.object : nullptr;
    }
};

TEST_F(FormulaTotals, AFormulaShowsItsTotalsOverTheBlockRows) {
    for (const char* amount : {"10", "20", "30"}) add(current(), {{"ITEM", "x"}, {"AMOUNT", amount}});
    struct Case {
        const char* formula;
        const char* shows;
    } cases[] = {
        {"SUM(Amount)", "60"},
        {"SUM(Amount) + 1", "61"},
        {"COUNT(Amount) * 10 + MAX(Amount)", "60"},
        {"AVG(Amount * 2)", "40"},
        {"MAX(Amount) - MIN(Amount)", "20"},
    };
    // Each formula gets a form of its own, closed at the end of the pass. COUNT * 10 + MAX is 3 *
    // 10 + 30 = 60, AVG(Amount * 2) averages 20, 40 and 60 to 40, and MAX - MIN is 30 - 10 = 20.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        DATAOBJECT* total = open_total_form(c.formula);
        ASSERT_NE(total, nullptr);
        FILEOBJECT* f = current();
        const int32_t before = f->current_cursor ? f->current_cursor->record_id : 0;
        EXPECT_EQ(shown(total), c.shows);
        // A refresh works the total out again and leaves the records where they were.
        EXPECT_EQ(REFRESHFORMVALUES(static_cast<FORMINSTANCE*>(CURWINDOW->form)), 0);
        EXPECT_EQ(shown(total), c.shows);
        EXPECT_EQ(f->current_cursor ? f->current_cursor->record_id : 0, before);
        caught([] { CLOSEFORM(0); });
    }
}

TEST_F(FormulaTotals, WhileAReportGroupsBlockRunsAFormulaShowsTheGroupsTotal) {
    for (const char* amount : {"10", "20", "30"}) add(current(), {{"ITEM", "x"}, {"AMOUNT", amount}});
    DATAOBJECT* total = open_total_form("SUM(Amount)");
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(shown(total), "60");
    // A group whose total on Amount counted 4 and 5.
    REPGROUP group{};
    REPTOTAL amount{};
    amount.field = field(current(), "AMOUNT");
    amount.flags = RE_TOTAL;
    amount.summary = RS_SUM;
    // The group's totals list is built by hand, with the one total as both its first and last node
    // and a count of 1. RESETTOTALS clears the total before any record is counted.
    group.totals.first = group.totals.last = &amount.link;
    group.totals.count = 1;
    RESETTOTALS(&amount);
    auto* fi = static_cast<FORMINSTANCE*>(CURWINDOW->form);
    {
        // running makes group current only within these braces; while it is, a refresh shows the
        // group's total instead of the block's.
        qx::exchange::CurrentGroup running(&group);
        for (const char* a : {"4", "5"}) {
            add(current(), {{"ITEM", "y"}, {"AMOUNT", a}});
            // TOTALADD after each new record counts that record's amount into the group: 4 + 5 = 9
            // over 2 records.
            TOTALADD(&amount);
        }
        EXPECT_EQ(REFRESHFORMVALUES(fi), 0);
        EXPECT_EQ(shown(total), "9");
        // The language's aggregates read it too; a field it does not total is refused.
        DMLVALUE v{};
        bool taken = false;
        EXPECT_EQ(qx::exchange::group_aggregate(amount.field, nullptr, RS_COUNT, false, &v, &taken), 0);
        EXPECT_TRUE(taken);
        EXPECT_EQ(v.v.i32, 2);
        EXPECT_EQ(qx::exchange::group_aggregate(field(current(), "ITEM"), nullptr, RS_SUM, false, &v, &taken), 41);
    }
    // The group's blocks ended: the block's rows are totalled again.
    EXPECT_EQ(REFRESHFORMVALUES(fi), 0);
    // Once the group ends, the block's rows are summed again, now over five records, so the box no
    // longer shows 9.
    EXPECT_NE(shown(total), "9");
}

TEST_F(FormulaTotals, ATotalOverABlockWithoutRecordsIsEmpty) {
    DATAOBJECT* total = open_total_form("SUM(Amount)");
    ASSERT_NE(total, nullptr);
    // With no records, the total is shown as 0.
    EXPECT_EQ(shown(total), "0");
}

TEST_F(FormulaTotals, AWalkWhoseFormWentEndsWith188AndPutsTheRecordsBack) {
    for (const char* amount : {"10", "20", "30"}) add(current(), {{"ITEM", "x"}, {"AMOUNT", amount}});
    DATAOBJECT* total = open_total_form("SUM(Amount)");
    ASSERT_NE(total, nullptr);
    auto* fi = static_cast<FORMINSTANCE*>(CURWINDOW->form);
    auto* node = reinterpret_cast<BINDINGNODE*>(fi->bindings->first);
    FILEOBJECT* f = current();
    const int32_t before = f->current_cursor->record_id;
    // The window no longer shows the form while its rows are walked.
    CURWINDOW->form = nullptr;
    const uint16_t e = RECALCOBJECTTOTALS(fi, node);
    // The form is put back at once so TearDown still finds and closes it.
    CURWINDOW->form = fi;
    // The walk ends with 188, and the cursor must still be on the record it had before.
    EXPECT_EQ(e, 188);
    EXPECT_EQ(f->current_cursor->record_id, before);
}

TEST_F(FormulaTotals, ATotalOfAVariableThatTheBlockShowsAsATotalIsRefused) {
    add(current(), {{"ITEM", "x"}, {"AMOUNT", "5"}});
    // The variable lists are readied before t% is created in the global list; t% is then made an
    // array of 5 to match the block's rows.
    qx::interp::init_variable_lists();
    VARRECORD* v = CREATEVARIABLE("t%", qx::interp::global_variables());
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(caught([&] { ALLOCARRAY(v, 5); }).code, 0);
    {
        FormMaker m;
        DATAOBJECT* d = m.add(FT_TEXTBOX, "Amount", "SALES");
        // Inside the block t% shows SUM(Amount), and the formula outside totals t% row by row
        // through DROW, so one total is taken over another.
        DATAOBJECT* t = m.add(FT_TEXTBOX, "t%", nullptr, "SUM(Amount)");
        m.block({d, t}, 5);
        m.add(FT_TEXTBOX, nullptr, nullptr, "SUM(t%(DROW))");
        m.save("C:\\NEST.QXV");
    }
    uint16_t r = 0;
    Caught c = caught([&] { r = OPENFORM("NEST", 0, 0); });
    auto* fi = CURWINDOW ? static_cast<FORMINSTANCE*>(CURWINDOW->form) : nullptr;
    // Either the open refuses the form with 274, or, once the form is open, the recalculation of
    // the outside total does.
    if (!fi) {
        EXPECT_EQ(c.code ? c.code : r, 274) << c.text;
        return;
    }
    // The total outside the block is refused before any row is read.
    auto* node = reinterpret_cast<BINDINGNODE*>(fi->bindings->first);
    EXPECT_EQ(RECALCOBJECTTOTALS(fi, node), 274);
}

TEST_F(FormTotals, AProgramPrintsTheSumWithoutAForm) {
    close_all();
    write("SUM0.QXP", "OPEN FILE \"SALES\"\r\n? SUM(Amount)\r\n");
    Run r = run("qx30", "SUM0.QXP", "", "QX_DISPLAY=headless");
    EXPECT_EQ(r.status, 0) << r.err;
    // Without a form the program prints the sum as 0; only the first character of its output is
    // checked.
    EXPECT_EQ(r.out.substr(0, 1), "0") << r.out;
}

}  // namespace

namespace {

using TotalsPrograms = qxtest::ProgramsTest;

// Runs the "totals" programs with "\n\n9\n" as their input.
TEST_F(TotalsPrograms, EachProgramWritesWhatItShould) { run_programs("totals", {.input = "\n\n9\n", .at_least = 2}); }

}  // namespace
