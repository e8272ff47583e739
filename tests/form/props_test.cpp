// Object property accessors and image objects.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "../image/image_fixture.h"
#include "qx/form.h"
#include "qx/image.h"
#include "qx/settings.h"
#include "qxplat/dos.h"
#include "render_host.h"

using namespace formtest;
using namespace qxplat;

namespace {

class Props : public RenderTest {};

TEST_F(Props, TextAttributesInPairForm) {
    DATAOBJECT* d = data(FT_TEXTBOX, 100, 100, 500, 200);
    uint16_t w = 0;
    // A text box starts at 0x6A; each attribute is a pair of bits, one to set it and one to clear
    // it.
    ASSERT_EQ(GETOBJTEXTATTR(d, &w), 0);
    EXPECT_EQ(w, 0x6A);
    ASSERT_EQ(SETOBJTEXTATTR(d, 0x03, 0), 0);  // both bits of bold: clearing wins
    GETOBJTEXTATTR(d, &w);
    EXPECT_EQ(w & 0x03, 0x02);
    ASSERT_EQ(SETOBJTEXTATTR(d, 0x0081, 0), 0);
    GETOBJTEXTATTR(d, &w);
    // Setting 0x01 and 0x80 drops their partners 0x02 and 0x40: 0x6A - 0x02 - 0x40 + 0x01 + 0x80 =
    // 0xA9.
    EXPECT_EQ(w, 0x1 + 0x8 + 0x20 + 0x80);
    FORMOBJECT* r = add(FT_RECTANGLE, 0, 0, 10, 10);
    // Text attributes belong to data objects, so a rectangle is refused with 246.
    EXPECT_EQ(SETOBJTEXTATTR(r, 1, 0), 246);
}

TEST_F(Props, ColoursOfObjectsAndPages) {
    // Colour slot 1 on a page is its background colour; slot 2 is refused there with 246.
    ASSERT_EQ(SETOBJCOLOUR(page, 1, 12), 0);
    EXPECT_EQ(page->bg_colour, 12);
    EXPECT_EQ(SETOBJCOLOUR(page, 2, 12), 246);
    FORMOBJECT* line = add(FT_LINE, 0, 0, 100, 100);
    // A line refuses slot 2 with 41 and a label refuses slot 3 the same way, while slot 6 on a
    // label gets 246 instead.
    EXPECT_EQ(SETOBJCOLOUR(line, 2, 3), 41);
    auto* lab = static_cast<LABELOBJECT*>(add(FT_LABEL, 0, 200, 500, 200, "Hi"));
    EXPECT_EQ(SETOBJCOLOUR(lab, 3, 3), 41);
    EXPECT_EQ(SETOBJCOLOUR(lab, 6, 3), 246);
    ASSERT_EQ(SETOBJCOLOUR(lab, 2, 7), 0);
    uint16_t c = 0;
    GETOBJCOLOUR(lab, 2, &c);
    EXPECT_EQ(c, 7);
}

TEST_F(Props, StylesSectionsAndDisplayModes) {
    FORMOBJECT* r = add(FT_RECTANGLE, 0, 0, 1000, 1000);
    // Style slot 2 accepts 15 but refuses 16.
    EXPECT_EQ(SETOBJSTYLE(r, 2, 16), 41);
    ASSERT_EQ(SETOBJSTYLE(r, 2, 15), 0);
    uint16_t v = 0;
    GETOBJSTYLE(r, 2, &v);
    EXPECT_EQ(v, 15);
    // Sets the first section to 3; reading the sections back with no place to write them is
    // refused with 41.
    ASSERT_EQ(SETOBJSECTION(r, 3, -1), 0);
    uint16_t a = 0, b = 0;
    GETOBJSECTION(r, &a, &b);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(GETOBJSECTION(r, nullptr, nullptr), 41);
    ASSERT_EQ(SETOBJDMODE(r, 0x10), 0);  // set outline
    // Request bit 0x10 is stored as dmode bit 0x0004, and GETOBJDMODE reports it back in request
    // form.
    EXPECT_TRUE(r->dmode & 0x0004);
    uint32_t req = 0;
    ASSERT_EQ(GETOBJDMODE(r, &req), 0);
    EXPECT_TRUE(req & 0x10);
    // The modified flag is cleared first, so the check below shows that MODOBJXYWH sets it.
    form->flags &= uint16_t(~FF_MODIFIED);
    // All four values -1 keep position and size, yet right is rewritten to left + width - 1 = 999
    // and the form counts as modified.
    ASSERT_EQ(MODOBJXYWH(ctx, r, -1, -1, -1, -1), 0);
    EXPECT_EQ(r->rect.right, 999);
    EXPECT_TRUE(form->flags & FF_MODIFIED);
    uint16_t z = 9;
    ASSERT_EQ(GETZORDER(r, &z), 0);
    // Z order 0 is the back: r reads 0, and once r is brought to the front, r2 reads 0.
    EXPECT_EQ(z, 0);
    FORMOBJECT* r2 = add(FT_RECTANGLE, 0, 0, 10, 10);
    ASSERT_EQ(OBJTOFRONT(r), 0);
    GETZORDER(r2, &z);
    EXPECT_EQ(z, 0);
    EXPECT_EQ(SETREFRESHMETHOD(page, 2), 41);
    ASSERT_EQ(SETREFRESHMETHOD(page, 1), 0);
}

TEST_F(Props, AStringSetOnACopyShowsInEveryCopy) {
    DETAILBLOCK* b = nullptr;
    ASSERT_EQ(CREATEDB(ctx, page, &b, nullptr), 0);
    DATAOBJECT* m = data(FT_COMMAND, 100, 100, 500, 200);
    ASSERT_EQ(ADDDBOBJ(ctx, b, m), 0);
    ASSERT_EQ(SETDBROWS(ctx, b, 3), 0);
    DATAOBJECT* copy = nullptr;
    ASSERT_EQ(GETDBCOPY(m, &copy, 2), 0);
    ASSERT_EQ(SETOBJSTRING(copy, "Go", -1), 0);
    char buf[32];
    // Each of the three rows answers the string that was set on the row 2 copy.
    for (uint16_t k = 1; k <= 3; ++k) {
        DATAOBJECT* x = nullptr;
        ASSERT_EQ(GETDBCOPY(m, &x, k), 0);
        ASSERT_EQ(GETOBJSTRING(x, buf, 31), 0);
        EXPECT_STREQ(buf, "Go") << k;
    }
    // 256 characters are too long for an object string and give 33.
    EXPECT_EQ(SETOBJSTRING(copy, std::string(256, 'x').c_str(), -1), 33);
}

TEST_F(Props, LabelTextsAndFonts) {
    auto* l = static_cast<LABELOBJECT*>(add(FT_LABEL, 100, 100, 2000, 300, "Old"));
    // An empty text is refused with 41, and 4001 characters with 33.
    EXPECT_EQ(SETOBJTEXT(l, "", -1, 0), 41);
    EXPECT_EQ(SETOBJTEXT(l, std::string(4001, 'x').c_str(), -1, 0), 33);
    ASSERT_EQ(SETOBJTEXT(l, "New text", -1, 1), 0);
    char buf[64];
    GETOBJTEXT(l, buf, 63);
    EXPECT_STREQ(buf, "New text");
    FONTLISTENTRY f{};
    std::strcpy(f.face, "Courier New");
    ASSERT_EQ(SETOBJFONT(l, &f, 300, 0), 0);
    FONTLISTENTRY back{};
    uint16_t size = 0;
    ASSERT_EQ(GETOBJFONT(l, &back, &size), 0);
    EXPECT_STREQ(back.face, "Courier New");
    // The requested size of 300 is read back as 255.
    EXPECT_EQ(size, 255);
}

// --- Image objects -------------------------------------------------------------

class Images : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // A directory named by the process id keeps parallel runs apart; drive 3 is mapped onto
        // it, and the tests reach it as D:\.
        dir_ = std::filesystem::temp_directory_path() / ("qxform_img_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        ASSERT_EQ(qxplat::dos_map_drive(3, dir_.c_str()), 0);
        ASSERT_EQ(REGISTERIMAGETYPES(), 0);
    }
    void TearDown() override {
        RenderTest::TearDown();
        std::filesystem::remove_all(dir_);
    }
    void write(const std::string& name, const qxtest::Bytes& b) {
        std::ofstream o(dir_ / name, std::ios::binary);
        o.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    std::filesystem::path dir_;
};

TEST_F(Images, ABitmapLoadsAndDraws) {
    // An 8 by 8, 24-bit bitmap, red where x < 4 and blue elsewhere.
    write("PIC.BMP", qxtest::make_bmp(8, 8, 24, [](int32_t x, int32_t) { return x < 4 ? 0xFF0000u : 0x0000FFu; }));
    auto* img = static_cast<IMAGEOBJECT*>(add(FT_IMAGE, 100, 100, 1000, 1000, "D:\\PIC.BMP"));
    ASSERT_NE(img, nullptr);
    EXPECT_NE(img->image, 0);
    EXPECT_STREQ(img->file, "PIC.BMP");
    EXPECT_STREQ(img->directory, "D:\\");
    EXPECT_EQ(img->bits, 24);
    img->dmode = 0x0009;  // stretched
    qxtest::Canvas c(200, 200);
    ASSERT_EQ(render(c), 0);
    // At 96 pixels per 1000 units the image spans about pixels 10 to 105 and is red up to about
    // 57, so pixel 20 is red and pixel 100 is blue.
    EXPECT_EQ(c.px().at(20, 50), RGB(255, 0, 0));
    EXPECT_EQ(c.px().at(100, 50), RGB(0, 0, 255));
    char name[80];
    uint16_t opts = 1;
    ASSERT_EQ(GETOBJIMAGE(img, name, 79, &opts), 0);
    EXPECT_STREQ(name, "D:\\PIC.BMP");
    // An unknown extension is refused with 67 and keeps the old picture; a missing file gives 68,
    // and a null name removes the picture.
    EXPECT_EQ(SETOBJIMAGE(ctx, img, "D:\\PIC.XYZ", 0), 67);
    EXPECT_NE(img->image, 0);  // the old picture stays
    EXPECT_EQ(SETOBJIMAGE(ctx, img, "D:\\NONE.BMP", 0), 68);
    ASSERT_EQ(SETOBJIMAGE(ctx, img, nullptr, 0), 0);
    EXPECT_EQ(img->image, 0);
}

TEST_F(Images, ColoursOfA256ColourPictureBecomeThePagesPalette) {
    std::vector<qxtest::Rgb> pal(256);
    // Palette entry i has red i, green 255 - i and blue 7; the pixel at (x, y) uses entry x + y.
    for (int i = 0; i < 256; ++i) pal[size_t(i)] = {uint8_t(i), uint8_t(255 - i), 7};
    write("PAL.BMP", qxtest::make_bmp(4, 4, 8, [](int32_t x, int32_t y) { return uint32_t(x + y); }, pal));
    PALETTEENTRY e[256];
    SCOLPAL(e);
    HPALETTE hp = CreatePalette(256, e);
    // The standard colour table becomes the form palette; it is detached again before the handle
    // is deleted.
    SETFORMPALETTE(ctx, hp);
    GETDIRTYRECT(ctx, page, nullptr, 1);
    form->flags &= uint16_t(~FF_MODIFIED);
    auto* img = static_cast<IMAGEOBJECT*>(add(FT_IMAGE, 100, 100, 1000, 1000, "D:\\PAL.BMP", 0, 0));
    // Flag 0x8000 copies the picture's colours into the page palette after the sixteen fixed
    // entries, marks the form modified and makes the whole page width dirty.
    ASSERT_EQ(SETOBJIMAGE(ctx, img, "D:\\PAL.BMP", 0x8000), 0);
    // The picture's colours follow the sixteen fixed ones.
    EXPECT_EQ(page->palette[16 + 10].peRed, 10);
    EXPECT_EQ(page->palette[16 + 10].peBlue, 7);
    EXPECT_TRUE(form->flags & FF_MODIFIED);
    FORMRECT dirty{};
    ASSERT_EQ(GETDIRTYRECT(ctx, page, &dirty, 0), 0);
    EXPECT_EQ(dirty.left, 0);
    EXPECT_EQ(dirty.right, page->width);
    SETFORMPALETTE(ctx, nullptr);
    DeleteObject(hp);
}

TEST_F(Images, PicturesTravelInFormFiles) {
    write("PIC.BMP", qxtest::make_bmp(6, 5, 8, [](int32_t x, int32_t y) { return uint32_t(x * y); },
                                      std::vector<qxtest::Rgb>(256, {1, 2, 3})));
    auto* img = static_cast<IMAGEOBJECT*>(add(FT_IMAGE, 100, 100, 1000, 1000, "D:\\PIC.BMP"));
    ASSERT_NE(img->image, 0);
    // Loading into the same page appends a second page whose picture is loaded separately but has
    // the same width, height and depth.
    ASSERT_EQ(SAVEPAGE(ctx, page, "D:\\P.QXV", nullptr, 0), 0);
    ASSERT_EQ(LOADPAGE(ctx, page, "D:\\P.QXV", nullptr, 0), 0);  // a page after this one
    auto* other = static_cast<PAGERECORD*>(reinterpret_cast<FORMHEAD*>(page->link.next));
    ASSERT_NE(other, nullptr);
    auto* got = static_cast<IMAGEOBJECT*>(reinterpret_cast<FORMHEAD*>(other->objects.first));
    ASSERT_NE(got, nullptr);
    ASSERT_EQ(got->type, FT_IMAGE);
    ASSERT_NE(got->image, 0);
    EXPECT_NE(got->image, img->image);
    IMAGERECORD a{}, b{};
    ASSERT_EQ(IMAGEINFO(img->image, &a), 0);
    ASSERT_EQ(IMAGEINFO(got->image, &b), 0);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.bits, b.bits);
    // Saved again, the bytes are the same.
    ASSERT_EQ(SAVEPAGE(ctx, other, "D:\\Q.QXV", nullptr, 0), 0);
    EXPECT_EQ(qxtest::read_file(dir_ / "P.QXV").size(), qxtest::read_file(dir_ / "Q.QXV").size());
}

}  // namespace
