// Form files of the earlier generation: chunked files built byte by byte
// from their tables, read by LOADFORM and LOADPAGE into the current model.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "file_host.h"
#include "qx/image.h"
#include "qxplat/globalmem.h"
#include "testsupport.h"

using namespace formtest;

namespace {

// A record of fixed size with little-endian fields set at offsets.
struct Rec {
    // The record's bytes, zero-filled to the size fixed at construction.
    std::vector<uint8_t> b;
    explicit Rec(size_t n) : b(n, 0) {}
    // at() throws std::out_of_range past the record's size, so an offset outside the layout fails
    // the test instead of writing beyond the buffer.
    Rec& u8(size_t at, unsigned v) {
        b.at(at) = uint8_t(v);
        return *this;
    }
    // Low byte first, then high byte: u16(0, 0x1234) stores 0x34 at 0 and 0x12 at 1.
    Rec& u16(size_t at, unsigned v) { return u8(at, v & 0xFF).u8(at + 1, (v >> 8) & 0xFF); }
    // Copies the characters with no terminator. The zero fill ends the string when the field has
    // room left.
    Rec& text(size_t at, const std::string& t) {
        for (size_t i = 0; i < t.size(); ++i) u8(at + i, uint8_t(t[i]));
        return *this;
    }
};

// The declared chunk sizes of a page: area, box, line, image, text, field.
struct Sizes {
    // The defaults match the records the builders below produce: Rec(15) for areas and boxes, 14
    // for lines, 34 for images, 16 for texts and 55 for fields.
    uint16_t area = 15, box = 15, line = 14, image = 34, text = 16, field = 55;
};

struct Page {
    // The millimetre sizes set the page size. Pixels over millimetres set the object scale: 800
    // pixels on 203 mm is about 100 per inch.
    uint16_t version = 106, wpx = 800, hpx = 600, wmm = 203, hmm = 152;
    Sizes sizes;
    // The number of page bytes written; page() copies only this many bytes of its 1060-byte
    // record.
    uint16_t length = 1060;
    std::vector<uint8_t> palette;  // the palette block after the page data
};

struct OldFile {
    Bytes b;
    // The form chunk is the tag followed by seven words: 10, the counts of files, links and fonts,
    // the flags, and 2.
    OldFile& form(uint16_t files = 0, uint16_t links = 0, uint16_t fonts = 1, uint16_t flags = 0) {
        b.text("FEDF").w16(10).w16(files).w16(links).w16(fonts).w16(flags).w16(2);
        return *this;
    }
    // Each font entry is a 33-byte face field followed by a pitch-and-family byte and a charset
    // byte.
    OldFile& font(const std::string& face, unsigned pitch_family = 0x22, unsigned charset = 0) {
        b.field(face, 33).w8(pitch_family).w8(charset);
        return *this;
    }
    // A file entry is a 9-byte name and a 41-byte directory.
    OldFile& file(const std::string& name, const std::string& dir) {
        b.field(name, 9).field(dir, 41);
        return *this;
    }
    // A link is four fields of 16, 9, 16 and 9 bytes.
    OldFile& link(const std::string& a, const std::string& af, const std::string& c, const std::string& cf) {
        b.field(a, 16).field(af, 9).field(c, 16).field(cf, 9);
        return *this;
    }
    OldFile& page(const Page& p = {}) {
        // The version sits at offset 84, the pixel and millimetre sizes at 86 to 92, and the six
        // declared chunk sizes at 70 to 81.
        Rec d(1060);
        d.u16(84, p.version).u16(86, p.wpx).u16(88, p.hpx).u16(90, p.wmm).u16(92, p.hmm);
        const uint16_t s[6] = {p.sizes.area, p.sizes.box, p.sizes.line, p.sizes.image, p.sizes.text, p.sizes.field};
        for (int i = 0; i < 6; ++i) d.u16(70 + 2 * i, s[i]);
        // Byte 69 holds the palette's entry count less one, at four bytes per entry; 8 bytes give
        // 1. It stays 0 without a palette.
        if (!p.palette.empty()) d.u8(69, unsigned(p.palette.size() / 4 - 1));
        b.text("FEDP").w16(p.length);
        // Only the first length bytes are written, so a smaller length cuts the record short. The
        // palette follows right after.
        b.b.insert(b.b.end(), d.b.begin(), d.b.begin() + p.length);
        b.b.insert(b.b.end(), p.palette.begin(), p.palette.end());
        return *this;
    }
    // Writes a raw tag and body with no size field. Most chunk lengths come from the sizes the
    // page declares, while text chunks carry their own total.
    OldFile& chunk(const char* tag, const std::vector<uint8_t>& body) {
        b.text(tag);
        b.b.insert(b.b.end(), body.begin(), body.end());
        return *this;
    }
};

// A field chunk: rectangle in pixels, kind and flag bytes, names.
struct Field {
    // A field 100 by 20 pixels, from 10,10 to 109,29.
    int l = 10, t = 10, r = 109, btm = 29;
    unsigned kind = 0, flags2 = 0, flags3 = 0, digits = 0, number = 1, font = 0, size = 10;
    std::string name = "NAME", file = "CUST", formula;
    // The record is built at 55 bytes or more so every offset fits, then cut to the declared size.
    // A larger size leaves zero padding after byte 54.
    std::vector<uint8_t> bytes(size_t declared = 55) const {
        Rec x(std::max<size_t>(declared, 55));
        x.u16(0, unsigned(l)).u16(2, unsigned(t)).u16(4, unsigned(r)).u16(6, unsigned(btm));
        x.u8(8, kind).u8(9, 1).u8(10, 7).u8(13, digits).u8(15, flags2).u8(17, flags3).u16(18, number);
        // Byte 21 holds the formula's length with its terminator, or 0 when there is none. The
        // formula text itself follows the record.
        x.u8(21, formula.empty() ? 0 : unsigned(formula.size() + 1));
        x.text(26, name).text(42, file).u8(52, font).u8(53, size).u8(54, 2);
        std::vector<uint8_t> v(x.b.begin(), x.b.begin() + long(declared));
        v.insert(v.end(), formula.begin(), formula.end());
        if (!formula.empty()) v.push_back(0);
        return v;
    }
};

// An image chunk and its picture bytes.
std::vector<uint8_t> image_chunk(unsigned kind, unsigned depth, unsigned w_or_hi, unsigned h_or_lo,
                                 const std::vector<uint8_t>& data) {
    // The picture's rectangle is 10,10 to 60,60, the kind is at byte 8 and the file name at 14.
    // The two size words are at 28 and 30 and the depth at 32, and the picture bytes follow the
    // record.
    Rec x(34);
    x.u16(0, 10).u16(2, 10).u16(4, 60).u16(6, 60).u8(8, kind).text(14, "PIC.BMP");
    x.u16(28, w_or_hi).u16(30, h_or_lo).u8(32, depth);
    std::vector<uint8_t> v = x.b;
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

// A well-formed metafile of exactly n bytes (an escape record, the end
// record, and a spare byte when n is odd).
std::vector<uint8_t> metafile_of(size_t n) {
    Rec m(n);
    // These are the words left for the escape record once the 18-byte header, the 6-byte end
    // record and any spare byte are taken out. Both 30000 and 30001 give (30000 - 24) / 2 = 14988.
    size_t words = (n - 18 - 6 - (n & 1)) / 2;
    // The header's size is n / 2 words, split low then high: 15000 and 0 for both sizes, so an odd
    // n rounds down.
    m.u16(0, 1).u16(2, 9).u16(4, 0x300).u16(6, unsigned(n / 2)).u16(8, unsigned(n / 2 >> 16));
    m.u16(18, unsigned(words & 0xFFFF)).u16(20, unsigned(words >> 16)).u16(22, 0x0626);
    // The escape record ends at 18 + 2 * 14988 = 29994. The end record fills bytes up to 30000,
    // and when n is odd byte 30000 is left spare.
    size_t end = 18 + words * 2;
    m.u16(end, 3).u16(end + 2, 0).u16(end + 4, 0);
    return m.b;
}

class OldFiles : public FileTest {
protected:
    // The form library and the image types are set up for each test. TearDown clears them before
    // the base fixture's own teardown.
    void SetUp() override {
        FileTest::SetUp();
        ASSERT_EQ(QXFORMINIT(), 0);
        ASSERT_EQ(REGISTERIMAGETYPES(), 0);
    }
    void TearDown() override {
        QXFORMCLEAR();
        FileTest::TearDown();
    }
    uint16_t load(const OldFile& f, const char* name = "OLD.Q2V") {
        put_file(name, f.b.b);
        // The files become seeds of the form-file fuzz corpus when asked.
        if (const char* dir = std::getenv("QX_UPDATE_SEEDS")) {
            std::ofstream out(std::string(dir) + "/old-" + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                                  "-" + name,
                              std::ios::binary);
            out.write(reinterpret_cast<const char*>(f.b.b.data()), std::streamsize(f.b.b.size()));
        }
        return LOADFORM(ctx, form, (std::string("T:\\") + name).c_str(), 1, nullptr, 0);
    }
    std::vector<FORMOBJECT*> objects_of(PAGERECORD* p) {
        std::vector<FORMOBJECT*> v;
        FORMOBJECT* o = nullptr;
        // Steps through the page: mode 1 with nullptr gives the first object and mode 4 gives the
        // one after o, until a nonzero return.
        for (uint16_t r = GETFORMOBJECT(p, 1, nullptr, &o); r == 0; r = GETFORMOBJECT(p, 4, o, &o)) v.push_back(o);
        return v;
    }
    PAGERECORD* first() { return reinterpret_cast<PAGERECORD*>(form->pages.first); }
    // The packed DIB behind an image object.
    std::vector<uint8_t> dib(IMAGEOBJECT* img) {
        IMAGERECORD rec{};
        EXPECT_EQ(IMAGEINFO(img->image, &rec), 0);
        // The image record's data is a global-memory id. The handle is locked only long enough to
        // copy GlobalSize bytes.
        auto h = qxplat::handle_from_id<qxplat::HGLOBAL>(rec.data);
        auto* p = static_cast<const uint8_t*>(qxplat::GlobalLock(h));
        std::vector<uint8_t> v(p, p + qxplat::GlobalSize(h));
        qxplat::GlobalUnlock(h);
        return v;
    }
};

TEST_F(OldFiles, AFormChunkAndOnePageGiveOneEmptyPageOfTheDeclaredSize) {
    OldFile f;
    f.form().page();
    ASSERT_EQ(load(f), 0);
    // At 1000 units per inch (10000 / 254 per mm), 203 mm gives 7992 and 152 mm gives 5984. Width
    // and height hold those counts less one.
    ASSERT_EQ(form->pages.count, 1u);
    EXPECT_EQ(first()->width + 1, 203 * 10000 / 254);  // the last coordinate
    EXPECT_EQ(first()->height + 1, 152 * 10000 / 254);
    EXPECT_TRUE(objects_of(first()).empty());
    // The loaded page gets a class ranking, with entry 5 ranked 5.
    EXPECT_EQ(first()->flags2 & FH2_RANKING, FH2_RANKING);
    EXPECT_EQ(first()->ranking[5], 5);
    // A page given in screens: 240 by 62 pixels each, millimetres from them.
    OldFile s;
    Page p;
    p.wpx = p.hpx = 0;
    s.form().page(p);
    // With no pixel sizes, the loader uses screen counts written into the page record. 2 by 3
    // screens give 480 by 186 pixels. At 960 pixels per 254 mm that is 127 by 49 mm, so 5000 by
    // 1929 units.
    s.b.b[4 + 2 + 10 + 4 + 2 + 64] = 2;  // two screens across
    s.b.b[4 + 2 + 10 + 4 + 2 + 66] = 3;  // three down
    ASSERT_EQ(load(s), 0);
    EXPECT_EQ(first()->width + 1, (480 * 254 / 960) * 10000 / 254);
    EXPECT_EQ(first()->height + 1, (186 * 254 / 960) * 10000 / 254);
}

TEST_F(OldFiles, ObjectsTakeThePagesResolution) {
    OldFile f;
    Page p;  // 800 pixels on 203 mm: 100 pixels per inch
    f.form().page(p);
    Rec area(15);
    // The rectangle is 100,50 to 199,99 in pixels. Line style is at byte 9, pattern at 12 and
    // outline at 14.
    area.u16(0, 100).u16(2, 50).u16(4, 199).u16(6, 99).u8(8, 0x03).u8(9, 4).u8(10, 5).u8(11, 5).u8(12, 3).u8(14, 6);
    f.chunk("FARA", area.b);
    Rec line(14);
    line.u16(0, 0).u16(2, 20).u16(4, 100).u16(6, 20).u8(9, 2).u8(11, 1);  // style 1 becomes 2: one pixel down
    f.chunk("FLIN", line.b);
    ASSERT_EQ(load(f), 0);
    auto objs = objects_of(first());
    ASSERT_EQ(objs.size(), 2u);
    auto* r = static_cast<SHAPEOBJECT*>(objs[0]);
    EXPECT_EQ(r->type, FT_RECTANGLE);
    // Each pixel is 10 units here. A far edge maps to the last unit of its pixel, so (199 + 1) *
    // 10 - 1 = 1999 and (99 + 1) * 10 - 1 = 999.
    EXPECT_EQ(r->rect.left, 1000);
    EXPECT_EQ(r->rect.top, 500);
    EXPECT_EQ(r->rect.right, 1999);
    EXPECT_EQ(r->rect.bottom, 999);
    EXPECT_EQ(r->dmode, 0x0007);
    EXPECT_EQ(r->line_style, 4);
    EXPECT_EQ(r->pattern, 3);
    EXPECT_EQ(r->outline, 6);
    auto* l = static_cast<LINEOBJECT*>(objs[1]);
    EXPECT_EQ(l->width, 2);
    // y = 20 pixels becomes 200 units, and the one-pixel shift gives 210. Each x end moves inward
    // by a pixel, so 0 becomes 10 and 100 becomes 990.
    EXPECT_EQ(l->rect.top, 210);
    EXPECT_EQ(l->rect.left, 10);   // x1 + 1
    EXPECT_EQ(l->rect.right, 990);  // x2 - 1
    // Every object was announced.
    EXPECT_EQ(host.count(1, FT_RECTANGLE), 1);
    EXPECT_EQ(host.count(1, FT_LINE), 1);
}

TEST_F(OldFiles, FieldsBecomeDataObjects) {
    OldFile f;
    // The form declares one file and two fonts and writes Courier as its one font entry.
    f.form(1, 0, 2).font("Courier").file("CUST", "C:\\DATA\\").page();
    Field bad_font;
    // A font index past the file's fonts falls back to font 0, as checked below.
    bad_font.font = 9;  // beyond the file's fonts
    Field numeric;
    numeric.name = "AMOUNT";
    numeric.file.clear();
    // These flags and 8 digits make the loader build the picture string 9999.00, and the cleared
    // file name leaves the field without one.
    numeric.flags2 = 0x08;
    numeric.flags3 = 0x02;
    numeric.digits = 8;
    numeric.number = 2;
    Field button;
    button.name = "GO";
    button.flags2 = 0x10;
    button.number = 3;
    std::vector<uint8_t> bb = button.bytes();
    const char kCommand[] = "RUN IT";
    // The button's command text is written into the record at offset 35, terminator included.
    std::memcpy(bb.data() + 35, kCommand, sizeof kCommand);
    Field check;
    // Kind 0x08 makes a check box, and its Yes~No formula becomes the object's data.
    check.kind = 0x08;
    check.font = 1;
    check.formula = "Yes~No";
    check.number = 4;
    f.chunk("FFLD", bad_font.bytes()).chunk("FFLD", numeric.bytes()).chunk("FFLD", bb).chunk("FFLD", check.bytes());
    ASSERT_EQ(load(f), 0);
    auto objs = objects_of(first());
    ASSERT_EQ(objs.size(), 4u);
    auto* d0 = static_cast<DATAOBJECT*>(objs[0]);
    EXPECT_EQ(d0->type, FT_TEXTBOX);
    EXPECT_EQ(d0->font, 0);
    EXPECT_STREQ(d0->field_name, "NAME");
    EXPECT_STREQ(d0->file_name, "CUST");
    EXPECT_EQ(d0->paper, 0);  // no kind flag 0x01
    EXPECT_EQ(d0->dmode & 0x02, 0x02);
    EXPECT_EQ(d0->element, -1);
    auto* d1 = static_cast<DATAOBJECT*>(objs[1]);
    EXPECT_STREQ(d1->string, "9999.00");
    EXPECT_TRUE(!d1->file_name || !*d1->file_name);
    auto* d2 = static_cast<DATAOBJECT*>(objs[2]);
    EXPECT_EQ(d2->type, FT_COMMAND);
    EXPECT_STREQ(d2->string, "RUN IT");
    EXPECT_EQ(d2->data_flags & 0x0004, 0x0004);
    EXPECT_EQ(d2->dmode & 0x02, 0);
    auto* d3 = static_cast<DATAOBJECT*>(objs[3]);
    EXPECT_EQ(d3->type, FT_CHECK);
    EXPECT_STREQ(static_cast<const char*>(d3->data), "Yes~No");
    FORMFONT* ft = nullptr;
    int i = 0;
    // The font is looked up by walking the form's font list to position d3->font.
    for (LISTNODE* n = form->fonts.first; n; n = n->next, ++i)
        if (i == d3->font) ft = reinterpret_cast<FORMFONT*>(n);
    ASSERT_NE(ft, nullptr);
    EXPECT_STREQ(ft->face, "Courier");
    ASSERT_EQ(form->files.count, 1u);
    EXPECT_STREQ(reinterpret_cast<FORMFILEENTRY*>(form->files.first)->directory, "C:\\DATA\\");
}

TEST_F(OldFiles, RepeatedAreasOnTwoPagesBecomeBlocks1And2) {
    OldFile f;
    // One link is declared between CUST and ORDERS. Each page holds a master field with flags3
    // 0x10 and two copies with 0x08, each 30 pixels below the last.
    f.form(0, 1).link("ID", "CUST", "CUSTID", "ORDERS").page();
    auto area = [&](int top) {
        Field master;
        master.file = "ORDERS";
        master.t = top, master.btm = top + 19;
        master.flags3 = 0x10;
        Field copy = master;
        copy.flags3 = 0x08;
        copy.t = top + 30, copy.btm = top + 49;
        Field copy2 = copy;
        copy2.t = top + 60, copy2.btm = top + 79;
        f.chunk("FFLD", master.bytes()).chunk("FFLD", copy.bytes()).chunk("FFLD", copy2.bytes());
    };
    area(10);
    f.page();
    area(100);
    ASSERT_EQ(load(f), 0);
    // Each page's repeated area becomes one block, named #1 and #2 in loading order and set on
    // different pages.
    ASSERT_EQ(form->blocks.count, 2u);
    auto* b1 = reinterpret_cast<DETAILBLOCK*>(form->blocks.first);
    auto* b2 = reinterpret_cast<DETAILBLOCK*>(form->blocks.last);
    EXPECT_STREQ(b1->name, "#1");
    EXPECT_STREQ(b2->name, "#2");
    EXPECT_EQ(b1->rows, 3);
    EXPECT_EQ(b1->columns, 1);
    EXPECT_EQ(b1->per_copy, 1);
    // Three rows of one column with one field each, whose copies are 30 pixels, or 300 units,
    // apart.
    EXPECT_EQ(b1->row_offset, 300);
    EXPECT_EQ(b1->flags & 0x28, 0x28);
    EXPECT_NE(b1->page, b2->page);
    EXPECT_EQ(host.count(1, FT_DETAIL), 2);
    // The form's link to the blocks' file is shared with each block.
    int owned = 0;
    // Counts the links with a nonzero block2, which must be 2, one for each block.
    for (LISTNODE* n = form->links.first; n; n = n->next) owned += reinterpret_cast<FILELINK*>(n)->block2 != 0;
    EXPECT_EQ(owned, 2);
}

TEST_F(OldFiles, ARepeatedAreaWithoutItsStartOrCutShortLeavesAFormThatClears) {
    Field copy;
    copy.flags3 = 0x08;
    OldFile orphan;
    orphan.form().page().chunk("FFLD", copy.bytes());
    // A copy with no master fails with 222, and the form must still clear to one empty page.
    EXPECT_EQ(load(orphan), 222);
    EXPECT_EQ(CLEARFORM(ctx, form), 0);
    EXPECT_TRUE(objects_of(first()).empty());
    // An area still open when a later chunk is damaged.
    Field master;
    master.flags3 = 0x10;
    OldFile cut;
    // FXYZ is an unknown tag. The load fails with 67 while the master's area is still open, and
    // clearing must leave no blocks.
    cut.form().page().chunk("FFLD", master.bytes()).chunk("FFLD", copy.bytes()).chunk("FXYZ", {});
    EXPECT_EQ(load(cut), 67);
    EXPECT_EQ(CLEARFORM(ctx, form), 0);
    EXPECT_TRUE(objects_of(first()).empty());
    EXPECT_EQ(form->blocks.count, 0u);
}

TEST_F(OldFiles, ReportsPagesOfNoSizeAndDamageAreRefused) {
    OldFile report;
    // Form flag 0x0001 marks a report, which is refused with 67.
    report.form(0, 0, 1, 0x0001).page();
    EXPECT_EQ(load(report), 67);
    Page zero;
    zero.wmm = 0;
    OldFile flat;
    flat.form().page(zero);
    EXPECT_EQ(load(flat), 67);
    Page later;
    later.version = 107;
    OldFile newer;
    newer.form().page(later);
    // Version 107 is refused, and the code returned is 107.
    EXPECT_EQ(load(newer), 107);
    OldFile unknown;
    unknown.form().page().chunk("FXYZ", {});
    EXPECT_EQ(load(unknown), 67);
    // A text chunk whose total is below its declared size, or too long a text.
    OldFile text;
    // A total of 10 is below the 16-byte text record, so the chunk is refused.
    text.form().page().chunk("FTXT", {10, 0, 0, 0});
    EXPECT_EQ(load(text), 67);
    OldFile novel;
    Rec t(16);
    // The total, 16 + 4002, carries a text of 4002 bytes with no terminator, which is refused with
    // 67.
    std::vector<uint8_t> body{uint8_t((16 + 4002) & 0xFF), uint8_t((16 + 4002) >> 8), 0, 0};
    body.insert(body.end(), t.b.begin(), t.b.end());
    body.insert(body.end(), 4002, 'x');
    novel.form().page().chunk("FTXT", body);
    EXPECT_EQ(load(novel), 67);
    // A chunk cut short.
    OldFile cut;
    cut.form().page().chunk("FARA", {1, 2, 3});
    // Three bytes where 15 are declared run off the end of the file, which gives 64.
    EXPECT_EQ(load(cut), 64);
    // Objects before any page.
    OldFile early;
    // An area chunk with no page before it fails with 67, and the form is cleared back to one
    // page.
    early.form().chunk("FARA", std::vector<uint8_t>(15));
    EXPECT_EQ(load(early), 67);
    EXPECT_EQ(form->pages.count, 1u);  // the form was cleared
}

TEST_F(OldFiles, LongerDeclaredSizesAreSkippedShorterReadAsZero) {
    OldFile f;
    Page p;
    // The field is declared as 70 bytes, so the 15 bytes past its layout are skipped. The area is
    // declared as 9 bytes, so everything after byte 8, outline included, reads as zero.
    p.sizes.field = 70;
    p.sizes.area = 9;
    f.form().page(p);
    Field fld;
    f.chunk("FFLD", fld.bytes(70));
    Rec a(9);
    a.u16(0, 100).u16(2, 100).u16(4, 200).u16(6, 200).u8(8, 1);
    f.chunk("FARA", a.b);
    ASSERT_EQ(load(f), 0);
    auto objs = objects_of(first());
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_STREQ(static_cast<DATAOBJECT*>(objs[0])->field_name, "NAME");
    EXPECT_EQ(static_cast<DATAOBJECT*>(objs[0])->point_size, 10);
    EXPECT_EQ(static_cast<SHAPEOBJECT*>(objs[1])->outline, 0);  // beyond the declared 9 bytes
}

TEST_F(OldFiles, TextsBecomeLabelsMeasuredWhenTheirSizeAsksForIt) {
    OldFile f;
    f.form().page();
    auto text = [&](const std::string& s, unsigned size, unsigned width) {
        Rec r(16);
        // Bytes 4 and 6 hold the x and y in pixels and byte 8 the width. Size is at 14 and the
        // flag byte at 15, and byte 11 becomes ref_offset.
        r.u8(0, 1).u8(1, 3).u16(4, 10).u16(6, 40).u16(8, width).u8(10, 16).u8(11, 12).u8(14, size).u8(15, 0x09);
        // The chunk starts with its total size, record plus text plus terminator, as a word
        // followed by two zero bytes.
        uint16_t total = uint16_t(16 + s.size() + 1);
        std::vector<uint8_t> body{uint8_t(total & 0xFF), uint8_t(total >> 8), 0, 0};
        body.insert(body.end(), r.b.begin(), r.b.end());
        body.insert(body.end(), s.begin(), s.end());
        body.push_back(0);
        f.chunk("FTXT", body);
    };
    text("A rather long caption", 11, 5);  // 11 - 2 is a multiple of 3: measured
    text("Kept as it is", 10, 5);
    ASSERT_EQ(load(f), 0);
    auto objs = objects_of(first());
    ASSERT_EQ(objs.size(), 2u);
    auto* measured = static_cast<LABELOBJECT*>(objs[0]);
    auto* kept = static_cast<LABELOBJECT*>(objs[1]);
    EXPECT_STREQ(static_cast<const char*>(measured->data), "A rather long caption");
    EXPECT_EQ(measured->text_len, 21);
    EXPECT_EQ(measured->ref_offset, 12);
    EXPECT_EQ(measured->attr, 0x05);  // bold and underline
    EXPECT_EQ(measured->rect.top, 280);
    EXPECT_GT(measured->rect.right, 1000);
    // The unmeasured text keeps its width byte: x 10 and width 5 pixels give 100 to 100 + 50 - 1 =
    // 149.
    EXPECT_EQ(kept->rect.right, 149);
}

TEST_F(OldFiles, APlanarBitmapSetsOneBitPerPlane) {
    OldFile f;
    Page p;
    p.version = 103;  // the oldest picture layout
    f.form().page(p);
    // Three planes of one row of 16 pixels, 2 bytes each.
    f.chunk("FWIM", image_chunk(3, 0, 16, 1, {0xFF, 0x00, 0xF0, 0xF0, 0xAA, 0xAA}));
    ASSERT_EQ(load(f), 0);
    auto objs = objects_of(first());
    ASSERT_EQ(objs.size(), 1u);
    auto* img = static_cast<IMAGEOBJECT*>(objs[0]);
    ASSERT_NE(img->image, 0);
    EXPECT_EQ(img->is_bitmap, 1);
    // Three planes widen to a 4-bit DIB with 16 colour entries, 64 bytes after the 40-byte header,
    // then rows of 8 bytes.
    EXPECT_EQ(img->bits, 4);
    std::vector<uint8_t> d = dib(img);
    ASSERT_GE(d.size(), 40u + 64 + 8);
    // Offset 14 of the DIB header is the bit count.
    EXPECT_EQ(d[14], 4);
    const uint8_t* px = d.data() + 40 + 64;
    // Pixel values: plane 1 gives bit 2, plane 2 bit 1, plane 3 bit 0.
    const uint8_t want[8] = {0x76, 0x76, 0x54, 0x54, 0x32, 0x32, 0x10, 0x10};
    // The first two pixels take bits 1,1,1 and 1,1,0 from the three planes, so 7 and 6 pack into
    // 0x76.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(px[i], want[i]) << i;
    // Fewer than four planes: the default colours 8 to 15 first, then black.
    EXPECT_EQ(d[40 + 4], 255);  // entry 1: colour 9, blue
    EXPECT_EQ(d[40 + 0] | d[40 + 1] | d[40 + 2], 0);
}

TEST_F(OldFiles, AOneBitPictureIsBlackAndWhite) {
    for (uint16_t version : {104, 103}) {
        OldFile f;
        Page p;
        p.version = version;
        p.palette = {255, 0, 0, 0, 0, 255, 0, 0};  // red and green
        f.form().page(p);
        // Rows of one byte (top first), or of a word per 16 pixels in the oldest layout.
        std::vector<uint8_t> rows = version == 104 ? std::vector<uint8_t>{0x81, 0x7E}
                                                   : std::vector<uint8_t>{0x81, 0, 0x7E, 0};
        // An 8 by 2 picture of kind 1 and depth 1, given as a red and green palette block after
        // the page.
        f.chunk("FWIM", image_chunk(1, 1, 8, 2, rows));
        ASSERT_EQ(load(f), 0);
        auto* img = static_cast<IMAGEOBJECT*>(objects_of(first())[0]);
        std::vector<uint8_t> d = dib(img);
        // The 40-byte header and two 4-byte colour entries put the bits at offset 48, with each
        // row padded to 4 bytes.
        ASSERT_GE(d.size(), 48u + 8);
        // Whatever the palette block holds, entry 0 must be black and entry 1 white.
        EXPECT_EQ(d[40] | d[41] | d[42], 0) << version;
        EXPECT_EQ(d[44] & d[45] & d[46], 255) << version;
        const uint8_t* bits = d.data() + 48;
        EXPECT_EQ(bits[4], 0x81) << version;  // the top row stored last
        EXPECT_EQ(bits[0], 0x7E) << version;
    }
}

TEST_F(OldFiles, MetafilesAreReadWhole) {
    // 30001 checks the odd case, where the spare byte must be taken as well or the area chunk
    // after it would be misread.
    for (size_t n : {30000u, 30001u}) {
        OldFile f;
        f.form().page();
        f.chunk("FWIM", image_chunk(0, 0, unsigned(n >> 16), unsigned(n & 0xFFFF), metafile_of(n)));
        f.chunk("FARA", std::vector<uint8_t>(15));  // read only when the picture took its n bytes
        ASSERT_EQ(load(f), 0) << n;
        auto objs = objects_of(first());
        ASSERT_EQ(objs.size(), 2u);
        auto* img = static_cast<IMAGEOBJECT*>(objs[0]);
        EXPECT_EQ(img->is_bitmap, 0);
        IMAGERECORD rec{};
        ASSERT_EQ(IMAGEINFO(img->image, &rec), 0);
        // GetMetaFileBits with no buffer reports the size, which must be exactly n.
        EXPECT_EQ(qxplat::GetMetaFileBits(qxplat::handle_from_id<qxplat::HMETAFILE>(rec.data), 0, nullptr), n);
        OldFile cut;
        cut.form().page();
        std::vector<uint8_t> part = metafile_of(n);
        // One byte short, the chunk ends early and the load fails with 64.
        part.pop_back();
        cut.chunk("FWIM", image_chunk(0, 0, unsigned(n >> 16), unsigned(n & 0xFFFF), part));
        EXPECT_EQ(load(cut), 64) << n;
    }
}

TEST_F(OldFiles, PicturesOfBadDepthPlanesOrSizeAreRefused) {
    struct Case {
        unsigned kind, depth, w, h;
    };
    // Depth 3, kind 5, and a 65535 by 65535 picture at 24 bits are each refused with 67.
    for (Case c : {Case{1, 3, 8, 8}, Case{5, 0, 8, 8}, Case{1, 24, 65535, 65535}}) {
        OldFile f;
        f.form().page();
        f.chunk("FWIM", image_chunk(c.kind, c.depth, c.w, c.h, std::vector<uint8_t>(64)));
        EXPECT_EQ(load(f), 67) << c.kind << " " << c.depth;
    }
}

TEST_F(OldFiles, LoadPageAddsTheFilesPagesAfterTheGivenOne) {
    OldFile f;
    // Two pages, and the first holds one box whose record is zero except for its right and bottom
    // at 10.
    f.form().page().chunk("FBOX", Rec(15).u16(4, 10).u16(6, 10).b).page();
    put_file("TWO.Q2V", f.b.b);
    ASSERT_EQ(LOADPAGE(ctx, page, "T:\\TWO.Q2V", nullptr, 0), 0);
    ASSERT_EQ(form->pages.count, 3u);
    // LOADPAGE inserts both of the file's pages after page, so the form has three and the box is
    // on the page right after it.
    auto* second = reinterpret_cast<PAGERECORD*>(page->link.next);
    EXPECT_EQ(objects_of(second).size(), 1u);
    // The host is told of both new pages.
    EXPECT_EQ(host.count(1, FT_PAGE), 2);
}

}  // namespace
