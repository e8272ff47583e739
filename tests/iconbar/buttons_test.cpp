// Button faces: where their pictures come from and how the four states look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "qx/buttonface.h"
#include "qx/image.h"
#include "qx/catalogue.h"
#include "qx/resloaders.h"
#include "qx/stockobj.h"
#include "qxplat/dos.h"
#include "qxplat/gdi.h"
#include "qxplat/module.h"
#include "qxplat/user.h"
#include "testsupport.h"

namespace {

using namespace qxplat;

// Size in pixels of every drawn face; expect_cell also uses kH - 1 as the height of one strip cell
// and kW - 1 as the offset of the shape half.
constexpr int kW = 30, kH = 22;

struct Canvas {
    HDC dc;
    HBITMAP bm;
    HGDIOBJ old;
    int w, h;
    // A 32-bit bitmap in a memory DC, filled white so that pixels no drawing touched read as
    // white.
    Canvas(int width, int height) : w(width), h(height) {
        dc = CreateCompatibleDC(0);
        bm = CreateBitmap(w, h, 1, 32, nullptr);
        old = SelectObject(dc, bm);
        PatBlt(dc, 0, 0, w, h, WHITENESS);
    }
    ~Canvas() {
        // The original bitmap is selected back before the canvas bitmap is deleted, because a
        // bitmap still selected into a DC should not be deleted.
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
    // Masking to 24 bits drops the top byte, so pixels compare equal to RGB() values and system
    // colours.
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }
    Surface surface() const {
        Surface s;
        s.width = w;
        s.height = h;
        // Pixels go into px row by row from the top, left to right, the layout that save_png and
        // load_png use.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) s.px.push_back(at(x, y));
        return s;
    }
};

// A bitmap's pixels.
struct Pixels {
    // The DC is made by the member initialiser, so it already exists when the constructor body
    // selects the bitmap into it.
    HDC dc = CreateCompatibleDC(0);
    HGDIOBJ old;
    explicit Pixels(HBITMAP bm) { old = SelectObject(dc, bm); }
    ~Pixels() {
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y) & 0xFFFFFF; }
};

COLORREF face_colour() { return GetSysColor(COLOR_BTNFACE) & 0xFFFFFF; }

class ButtonTest : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_EQ(dos_map_drive(3, dir().c_str()), 0);
        DMLINITIALISE();
    }
    void TearDown() override {
        // Cached bitmaps are released so that the next test loads its pictures again.
        DELETEQXBITMAPS();
        TempDirTest::TearDown();
    }
    // The face's inside shows picture cell `row` of a strip bitmap: its
    // colours where the shape is black, the face elsewhere.
    void expect_cell(const Canvas& c, HBITMAP strip, int row, int o = 0) {
        Pixels p(strip);
        // Only the inner area from 3 up to kW - 5 and kH - 5 is compared; the face's edges are
        // left out.
        for (int y = 3; y < kH - 4; ++y)
            for (int x = 3; x < kW - 4; ++x) {
                // The picture cell starts at x, and its shape lies kW - 1 to the right; for row 5,
                // face pixel (3, 3) is compared with strip pixel (3, 108), and its shape is read
                // at (32, 108).
                bool shape = p.at(kW - 1 + x, row * (kH - 1) + y) == 0;
                COLORREF want = shape ? p.at(x, row * (kH - 1) + y) : face_colour();
                // o shifts the face pixels compared, as for a pressed face drawn 2 pixels lower
                // and to the right.
                ASSERT_EQ(c.at(x + o, y + o), want) << x << "," << y;
            }
    }
};

TEST_F(ButtonTest, ProcedurePicturesByName) {
    char name[16];
    uint16_t id = 0, found = 0;
    // The search stops at the first index whose id is 5090, and name keeps that procedure's name.
    for (uint16_t i = 0; i < 208 && !found; ++i)
        if (GETPROCNAME(name, i, &id) && id == 5090) found = 1;
    ASSERT_TRUE(found);
    EXPECT_EQ(WIDBMPFROMSTR(name), 15304);
    // Names the catalogue cuts or gives another id.
    EXPECT_EQ(WIDBMPFROMSTR("XtabOutput"), 15509);
    EXPECT_EQ(WIDBMPFROMSTR("xtabnumberformat"), 15508);
    EXPECT_EQ(WIDBMPFROMSTR("XtabProperties"), 15510);
    EXPECT_EQ(WIDBMPFROMSTR("SelectTool"), 15376);
    // An unknown name and an empty name both give 0.
    EXPECT_EQ(WIDBMPFROMSTR("No Such Procedure"), 0);
    EXPECT_EQ(WIDBMPFROMSTR(""), 0);
}

TEST_F(ButtonTest, ACellOfAStockStripLoadedOnce) {
    Canvas c(kW, kH);
    ASSERT_EQ(FDRAWBUTTON(c.dc, 0, 0, kW - 1, kH - 1, 15461, 0, kW, kH, 0, BUTTON_NORMAL), 1);
    HBITMAP strip = QXLOADSTOCKBITMAP(0, 15456);
    ASSERT_NE(strip, nullptr);
    // In these tests the cell is the id's offset from its strip's id: 15461 - 15456 = 5, 15462 -
    // 15456 = 6, and 15509 - 15504 = 5 for XtabOutput.
    expect_cell(c, strip, 5);
    // The count is taken after the first draw, so the objects that draw made already are included.
    size_t objects = gdi_object_count();
    ASSERT_EQ(FDRAWBUTTON(c.dc, 0, 0, kW - 1, kH - 1, 15462, 0, kW, kH, 0, BUTTON_NORMAL), 1);
    EXPECT_EQ(QXLOADSTOCKBITMAP(0, 15456), strip);
    // A second draw from the same strip makes no new GDI object, and the strip handle is the same,
    // so the strip is loaded only once.
    EXPECT_EQ(gdi_object_count(), objects);
    expect_cell(c, strip, 6);
    EXPECT_EQ(QXLOADSTOCKBITMAP(0, 15457), nullptr);
    // By a procedure's name.
    ASSERT_EQ(FDRAWBUTTON(c.dc, 0, 0, kW - 1, kH - 1, reinterpret_cast<uintptr_t>("XtabOutput"), 0, kW, kH, 0,
                          BUTTON_NORMAL),
              1);
    expect_cell(c, QXLOADSTOCKBITMAP(0, 15504), 5);
}

TEST_F(ButtonTest, OtherBitmapsOfTheResourceLibraryAreDeletedAfterDrawing) {
    Canvas c(kW, kH);
    EXPECT_EQ(FDRAWBUTTON(c.dc, 0, 0, kW - 1, kH - 1, 15284, 0, kW, kH, 0, BUTTON_NORMAL), 1);
    size_t objects = gdi_object_count();  // the shared brushes and pens made by now
    EXPECT_EQ(FDRAWBUTTON(c.dc, 0, 0, kW - 1, kH - 1, 15284, 0, kW, kH, 0, BUTTON_NORMAL), 1);
    EXPECT_EQ(gdi_object_count(), objects);
    // Drawing 15291 fails and returns 0.
    EXPECT_EQ(FDRAWBUTTON(c.dc, 0, 0, kW - 1, kH - 1, 15291, 0, kW, kH, 0, BUTTON_NORMAL), 0);
}

// A picture file of one row of cells: a blue bar as the picture.
void write_picture(const std::filesystem::path& p) {
    // A 24-bit row is padded to a multiple of 4 bytes: 87 * 3 = 261 rounds up to 264.
    const int w = 87, h = 21, stride = (w * 3 + 3) & ~3;
    std::vector<uint8_t> b = {'B', 'M'};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    // The BMP file header: file size 54 + 264 * 21 = 5598, a reserved zero word, and the pixel
    // data offset of 54 (14 header bytes plus the 40-byte info header).
    put32(54 + stride * h);
    put32(0);
    put32(54);
    put32(40);
    put32(w);
    put32(h);
    // One plane and 24 bits per pixel, as two 16-bit fields.
    b.insert(b.end(), {1, 0, 24, 0});
    // Compression, image size, the two resolutions and the two colour counts, all zero.
    for (int i = 0; i < 6; ++i) put32(0);
    for (int k = 0; k < h; ++k) {
        // BMP rows are stored from the bottom up, so stored row k holds picture row h - 1 - k.
        int y = h - 1 - k;
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < w; ++x) {
            // Three cells 29 pixels wide; a band of x % 29 from 4 to 23 and y from 8 to 11 is blue
            // on black in the first cell and black on white in the other two.
            bool in = x % 29 >= 4 && x % 29 < 24 && y >= 8 && y < 12;
            uint32_t c = x < 29 ? (in ? 0xFF0000u : 0) : (in ? 0 : 0xFFFFFFu);  // blue, as blue-green-red bytes
            // c >> 16 is the blue byte, which is written first.
            row[size_t(x) * 3] = uint8_t(c >> 16);
            row[size_t(x) * 3 + 1] = uint8_t(c >> 8);
            row[size_t(x) * 3 + 2] = uint8_t(c);
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

TEST_F(ButtonTest, APictureFileIsReadOnceUntilTheBitmapsAreDeleted) {
    ASSERT_EQ(REGISTERIMAGETYPES(), 0);
    std::filesystem::create_directory(dir() / "PICS");
    write_picture(dir() / "PICS" / "A.BMP");
    const char* text = "D:\\PICS\\A.BMP";
    Canvas c(kW, kH);
    ASSERT_EQ(FDRAWBUTTON(c.dc, 0, 0, kW - 1, kH - 1, reinterpret_cast<uintptr_t>(text), 0, kW, kH, 0, BUTTON_NORMAL), 1);
    // (10, 9) lies inside the band and so is blue; (10, 5) lies above the band and shows the face
    // colour.
    EXPECT_EQ(c.at(10, 9), RGB(0, 0, 255));
    EXPECT_EQ(c.at(10, 5), face_colour());
    std::filesystem::remove(dir() / "PICS" / "A.BMP");
    Canvas d(kW, kH);
    // With the file gone, the same path spelled in lower case still draws the picture.
    EXPECT_EQ(FDRAWBUTTON(d.dc, 0, 0, kW - 1, kH - 1, reinterpret_cast<uintptr_t>("d:\\pics\\a.bmp"), 0, kW, kH, 0,
                          BUTTON_NORMAL),
              1);
    EXPECT_EQ(d.at(10, 9), RGB(0, 0, 255));
    DELETEQXBITMAPS();
    // Once the bitmaps are deleted, the file has to be read again, and it no longer exists, so the
    // draw returns 0.
    EXPECT_EQ(FDRAWBUTTON(d.dc, 0, 0, kW - 1, kH - 1, reinterpret_cast<uintptr_t>(text), 0, kW, kH, 0, BUTTON_NORMAL), 0);
}

TEST_F(ButtonTest, ALibrarysOwnBitmaps) {
    Canvas c(kW, kH);
    // The text is a library name and a bitmap number separated by a space; this library has bitmap
    // 101 but not 102.
    ASSERT_EQ(FDRAWBUTTON(c.dc, 0, 0, kW - 1, kH - 1, reinterpret_cast<uintptr_t>("MYLIB.DLL 101"), 0, kW, kH, 0,
                          BUTTON_NORMAL),
              1);
    EXPECT_EQ(c.at(12, 8), RGB(0xC0, 0x80, 0));
    EXPECT_EQ(c.at(5, 8), face_colour());
    EXPECT_EQ(FDRAWBUTTON(c.dc, 0, 0, kW - 1, kH - 1, reinterpret_cast<uintptr_t>("MYLIB.DLL 102"), 0, kW, kH, 0,
                          BUTTON_NORMAL),
              0);
    // A library that failed to load is not tried again while it is the last failure.
    const auto lib = qxtest::bin_dir() / "tests";
    const char* nolib = "NOLIBX.DLL 101";
    EXPECT_EQ(FDRAWBUTTON(c.dc, 0, 0, kW - 1, kH - 1, reinterpret_cast<uintptr_t>(nolib), 0, kW, kH, 0, BUTTON_NORMAL),
              0);
    // The copy makes the library loadable, yet the next draw still fails because this library is
    // still the last failure.
    std::filesystem::copy_file(lib / "mylib.so", lib / "nolibx.so", std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(FDRAWBUTTON(c.dc, 0, 0, kW - 1, kH - 1, reinterpret_cast<uintptr_t>(nolib), 0, kW, kH, 0, BUTTON_NORMAL),
              0);
    // Another library loaded (its bitmap 102 does not exist) ends that.
    EXPECT_EQ(FDRAWBUTTON(c.dc, 0, 0, kW - 1, kH - 1, reinterpret_cast<uintptr_t>("MYLIB.DLL 102"), 0, kW, kH, 0,
                          BUTTON_NORMAL),
              0);
    // Once another library has loaded in between, NOLIBX.DLL is tried again and now loads from
    // nolibx.so.
    EXPECT_EQ(FDRAWBUTTON(c.dc, 0, 0, kW - 1, kH - 1, reinterpret_cast<uintptr_t>(nolib), 0, kW, kH, 0, BUTTON_NORMAL),
              1);
    std::filesystem::remove(lib / "nolibx.so");
}

// A library named with a folder is taken only from the program's folder.
TEST_F(ButtonTest, ALibraryOutsideTheProgramsFolderIsRefused) {
    Canvas c(kW, kH);
    std::filesystem::create_directories(dir() / "LIBS");
    std::filesystem::copy_file(qxtest::bin_dir() / "tests" / "mylib.so", dir() / "LIBS" / "mylib.so",
                               std::filesystem::copy_options::overwrite_existing);
    // Refused although the file exists in the mapped folder.
    EXPECT_EQ(FDRAWBUTTON(c.dc, 0, 0, kW - 1, kH - 1, reinterpret_cast<uintptr_t>("D:\\LIBS\\MYLIB.DLL 101"), 0, kW,
                          kH, 0, BUTTON_NORMAL),
              0);
    char program[260] = {};
    ASSERT_GT(qxplat::GetModuleFileName(0, program, sizeof program), 0u);
    std::string own(program);
    // Keeps the folder up to and including its last backslash; with no backslash, npos + 1 wraps
    // to 0 and the whole string is erased.
    own.erase(own.find_last_of('\\') + 1);
    const std::string text = own + "MYLIB.DLL 101";
    EXPECT_EQ(FDRAWBUTTON(c.dc, 0, 0, kW - 1, kH - 1, reinterpret_cast<uintptr_t>(text.c_str()), 0, kW, kH, 0,
                          BUTTON_NORMAL),
              1);
    EXPECT_EQ(c.at(12, 8), RGB(0xC0, 0x80, 0));
}

TEST_F(ButtonTest, TheFourStates) {
    Canvas c(4 * (kW + 2), kH + 2);
    for (uint16_t state = 0; state < 4; ++state)
        ASSERT_EQ(FDRAWBUTTON(c.dc, 1 + state * (kW + 2), 1, 0, 0, 15461, 0, kW, kH, 0, state), 1);
    HBITMAP strip = QXLOADSTOCKBITMAP(0, 15456);
    // Latched sinks the picture one pixel, pressed two.
    Canvas n(kW, kH), l(kW, kH), p(kW, kH);
    FDRAWBUTTON(n.dc, 0, 0, 0, 0, 15461, 0, kW, kH, 0, BUTTON_NORMAL);
    FDRAWBUTTON(p.dc, 0, 0, 0, 0, 15461, 0, kW, kH, 0, BUTTON_PRESSED);
    expect_cell(n, strip, 5, 0);
    // The pressed face matches the normal cell moved 2 pixels right and down.
    expect_cell(p, strip, 5, 2);
    const std::string golden = (qxtest::data_dir() / "iconbar" / "states.png").string();
    Surface got = c.surface();
    // With QX_UPDATE_GOLDEN set, the current picture is written as the golden file first, so the
    // comparison that follows passes.
    if (std::getenv("QX_UPDATE_GOLDEN")) {
        std::filesystem::create_directories(qxtest::data_dir() / "iconbar");
        ASSERT_TRUE(save_png(got, golden));
    }
    Surface want;
    ASSERT_TRUE(load_png(golden, &want));
    ASSERT_EQ(want.width, got.width);
    ASSERT_EQ(want.height, got.height);
    size_t diff = 0;
    // Counts pixels that differ in their low 24 bits; a single difference fails the test.
    for (size_t i = 0; i < want.px.size(); ++i) diff += (want.px[i] & 0xFFFFFF) != (got.px[i] & 0xFFFFFF);
    EXPECT_EQ(diff, 0u);
}

TEST_F(ButtonTest, StretchedAndOwnerDrawn) {
    Canvas c(2 * kW, 2 * kH);
    // Drawn with the flag set into a rectangle twice the face size.
    ASSERT_EQ(FDRAWBUTTON(c.dc, 0, 0, 2 * kW - 1, 2 * kH - 1, 15461, 0, kW, kH, 1, BUTTON_NORMAL), 1);
    Canvas n(kW, kH);
    FDRAWBUTTON(n.dc, 0, 0, 0, 0, 15461, 0, kW, kH, 0, BUTTON_NORMAL);
    for (int y = 0; y < 2 * kH; y += 3)
        for (int x = 0; x < 2 * kW; x += 3) ASSERT_EQ(c.at(x, y), n.at(x / 2, y / 2)) << x << "," << y;
    Canvas o(kW, kH);
    // Drawing the same id and state this way gives exactly the same pixels as FDRAWBUTTON at 0, 0.
    ASSERT_EQ(OWNERDRAWBUTTON(o.dc, 15461, kW, kH, BUTTON_NORMAL), 1);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) ASSERT_EQ(o.at(x, y), n.at(x, y));
}

}  // namespace
