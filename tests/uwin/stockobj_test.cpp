/*
 * Checks the shared stock GDI objects, which are brushes, pens and fonts fetched by QXSO_ id.
 * Brushes and pens live between INITQXSTOCKOBJECTS and the matching last TERMQXSTOCKOBJECTS. Each
 * GETQXSTOCKOBJECT of a font counts one user, and each DESTROYQXSTOCKFONT releases one. The file
 * also covers character metrics, ANSI strings from ids and OEM text, and transparent bitmap
 * drawing.
 */
#include "qx/stockobj.h"

#include <cstring>

#include "qxplat/gdi.h"
#include "winutil_support.h"

namespace {

using namespace uwintest;

class StockTest : public UwinTest {};

COLORREF brush_colour(HGDIOBJ brush) {
    LOGBRUSH lb{};
    GetObject(brush, sizeof lb, &lb);
    return lb.lbColor;
}

TEST_F(StockTest, BrushesLiveWhileUsersRemain) {
    // The GDI object count is recorded before and compared afterwards, to show that the last TERM
    // frees everything INIT made.
    const size_t before = gdi_object_count();
    ASSERT_EQ(INITQXSTOCKOBJECTS(), 0);
    ASSERT_EQ(INITQXSTOCKOBJECTS(), 0);
    HGDIOBJ face = GETQXSTOCKOBJECT(QXSO_FACEBRUSH);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(brush_colour(face), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(GetObjectType(GETQXSTOCKOBJECT(QXSO_SHADOWPEN)), OBJ_PEN);
    EXPECT_EQ(GetObjectType(GETQXSTOCKOBJECT(QXSO_GREYBRUSH)), OBJ_BRUSH);
    // Ids 0, 8 and 23 give no object.
    EXPECT_EQ(GETQXSTOCKOBJECT(0), nullptr);
    EXPECT_EQ(GETQXSTOCKOBJECT(8), nullptr);
    EXPECT_EQ(GETQXSTOCKOBJECT(23), nullptr);
    EXPECT_EQ(TERMQXSTOCKOBJECTS(), 0);
    // Two INITs mean two users, so the first TERM leaves the brush alive.
    EXPECT_EQ(GetObjectType(face), OBJ_BRUSH);
    EXPECT_EQ(TERMQXSTOCKOBJECTS(), 0);
    EXPECT_EQ(GetObjectType(face), 0);
    EXPECT_EQ(GETQXSTOCKOBJECT(QXSO_FACEBRUSH), nullptr);
    EXPECT_EQ(gdi_object_count(), before);
    // Called again after the last user is gone, TERM only returns 0.
    EXPECT_EQ(TERMQXSTOCKOBJECTS(), 0);  // one too many does nothing
}

TEST_F(StockTest, TheGreyBrushIsAFiftyPercentPattern) {
    INITQXSTOCKOBJECTS();
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateBitmap(8, 2, 1, 32, nullptr);
    HGDIOBJ old_bm = SelectObject(dc, bm);
    HGDIOBJ old_brush = SelectObject(dc, GETQXSTOCKOBJECT(QXSO_GREYBRUSH));
    PatBlt(dc, 0, 0, 8, 2, PATCOPY);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(GetPixel(dc, x, y), ((x + y) % 2 == 0) ? RGB(255, 255, 255) : RGB(0, 0, 0))
                << x << "," << y;
    SelectObject(dc, old_brush);
    SelectObject(dc, old_bm);
    DeleteObject(bm);
    DeleteDC(dc);
    TERMQXSTOCKOBJECTS();
}

TEST_F(StockTest, RebuiltObjectsTakeTheNewColoursAndFontsStay) {
    INITQXSTOCKOBJECTS();
    HGDIOBJ font = GETQXSTOCKOBJECT(QXSO_SMALLFONT);
    HGDIOBJ face = GETQXSTOCKOBJECT(QXSO_FACEBRUSH);
    const int index = COLOR_BTNFACE;
    const COLORREF old_colour = GetSysColor(index), new_colour = RGB(10, 20, 30);
    SetSysColors(1, &index, &new_colour);
    // The brush is rebuilt as a new handle in the new colour, while the font handle stays the
    // same.
    EXPECT_EQ(CHANGEQXSTOCKOBJECTS(), 0);
    EXPECT_NE(GETQXSTOCKOBJECT(QXSO_FACEBRUSH), face);
    EXPECT_EQ(brush_colour(GETQXSTOCKOBJECT(QXSO_FACEBRUSH)), new_colour);
    EXPECT_EQ(GETQXSTOCKOBJECT(QXSO_SMALLFONT), font);
    SetSysColors(1, &index, &old_colour);
    // Two releases, because the font was fetched twice above (once at the start and once in the
    // check).
    DESTROYQXSTOCKFONT(QXSO_SMALLFONT);
    DESTROYQXSTOCKFONT(QXSO_SMALLFONT);
    TERMQXSTOCKOBJECTS();
}

TEST_F(StockTest, FontsAreCountedEachOnItsOwn) {
    HGDIOBJ a = GETQXSTOCKOBJECT(QXSO_SMALLFONT);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GETQXSTOCKOBJECT(QXSO_SMALLFONT), a);
    HGDIOBJ bold = GETQXSTOCKOBJECT(QXSO_BOLDFONT);
    EXPECT_NE(bold, a);
    // Two fetches mean two users: the first release returns 0 and leaves the font, the second
    // returns 1 and deletes it, and a third, like an unknown id, returns 0.
    EXPECT_EQ(DESTROYQXSTOCKFONT(QXSO_SMALLFONT), 0);
    EXPECT_EQ(GetObjectType(a), OBJ_FONT);
    EXPECT_EQ(DESTROYQXSTOCKFONT(QXSO_SMALLFONT), 1);
    EXPECT_EQ(GetObjectType(a), 0);
    EXPECT_EQ(DESTROYQXSTOCKFONT(QXSO_SMALLFONT), 0);
    EXPECT_EQ(DESTROYQXSTOCKFONT(7), 0);
    // The bold font is 8 points high in the display's resolution.
    HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    HDC dc = CreateCompatibleDC(ic);
    HGDIOBJ old = SelectObject(dc, bold);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    // At 96 dpi this is 8 * 96 / 72 = 10 pixels, using integer division.
    EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 8 * GetDeviceCaps(ic, LOGPIXELSY) / 72);
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteDC(ic);
    // The last user of the objects frees the fonts as well.
    INITQXSTOCKOBJECTS();
    TERMQXSTOCKOBJECTS();
    EXPECT_EQ(GetObjectType(bold), 0);
}

TEST_F(StockTest, CharacterMetricsTellFixedFromProportionalFonts) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, GetStockObject(SYSTEM_FIXED_FONT));
    CHARMETRICS m{};
    // A fixed-pitch font returns 0, and every width equals the average width.
    EXPECT_EQ(GETCHARINFO(dc, nullptr, &m), 0);
    EXPECT_EQ(m.ave_width, m.max_width);
    EXPECT_EQ(m.cap_width, m.ave_width);
    EXPECT_EQ(m.widest_digit, m.ave_width);
    EXPECT_EQ(m.widest_numeric, m.ave_width);
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    EXPECT_EQ(m.height, tm.tmHeight);
    EXPECT_EQ(m.ext_leading, tm.tmExternalLeading);

    SelectObject(dc, GETQXSTOCKOBJECT(QXSO_SMALLFONT));
    // The proportional small font returns 1.
    EXPECT_EQ(GETCHARINFO(dc, nullptr, &m), 1);
    EXPECT_GT(m.max_width, m.ave_width);
    EXPECT_GT(m.cap_width, 0);
    const int16_t numeric = m.widest_numeric;
    EXPECT_GE(numeric, m.widest_digit);
    // An extra character wider than the number characters widens only the numeric width.
    EXPECT_EQ(GETCHARINFO(dc, "W", &m), 1);
    EXPECT_GT(m.widest_numeric, numeric);
    EXPECT_LE(m.widest_digit, numeric);
    SelectObject(dc, old);
    DESTROYQXSTOCKFONT(QXSO_SMALLFONT);
    DeleteDC(dc);
}

TEST_F(StockTest, AnsiStringsFromIdsAndOemTexts) {
    char buf[81];
    // Returns the length of the copied text. Id 15's text has 20 characters.
    EXPECT_EQ(GETANSISTRING(15, buf), 20);
    EXPECT_STREQ(buf, "Can't find this file");
    // OEM text is converted to ANSI, with the length unchanged.
    EXPECT_EQ(GETANSISTRING(qx::text_arg("Gr\x81\xE1"), buf), 4);
    EXPECT_STREQ(buf, "Gr\xFC\xDF");
    std::string long_text(200, 'x');
    // Text is cut at 80 characters, and the 81-byte buffer leaves room for the terminator.
    EXPECT_EQ(GETANSISTRING(qx::text_arg(long_text.c_str()), buf), 80);
}

TEST_F(StockTest, TransparentBitmapsLeaveTheDestinationWhereTheirColourIs) {
    const COLORREF magenta = RGB(255, 0, 255), blue = RGB(0, 0, 255), green = RGB(0, 160, 0);
    // The picture: a blue 2 x 2 square in a magenta 4 x 4 field.
    HBITMAP picture = CreateBitmap(4, 4, 1, 32, nullptr);
    HDC pdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old_p = SelectObject(pdc, picture);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            SetPixel(pdc, x, y, (x >= 1 && x <= 2 && y >= 1 && y <= 2) ? blue : magenta);
    SelectObject(pdc, old_p);
    // The destination: green.
    HBITMAP target = CreateBitmap(8, 8, 1, 32, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old_t = SelectObject(dc, target);
    HBRUSH g = CreateSolidBrush(green);
    RECT all{0, 0, 8, 8};
    FillRect(dc, &all, g);
    const size_t before = gdi_object_count();
    // Drawn at (2, 3), the blue square at picture (1..2, 1..2) lands on (3..4, 4..5). Magenta
    // pixels leave the green background. The unchanged object count shows that any temporary
    // objects were freed.
    DRAWTRANSPARENTBITMAP(dc, picture, 2, 3, magenta);
    EXPECT_EQ(gdi_object_count(), before);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool square = x >= 3 && x <= 4 && y >= 4 && y <= 5;
            EXPECT_EQ(GetPixel(dc, x, y), square ? blue : green) << x << "," << y;
        }
    // The picture itself is as it was.
    SelectObject(pdc, picture);
    EXPECT_EQ(GetPixel(pdc, 0, 0), magenta);
    EXPECT_EQ(GetPixel(pdc, 1, 1), blue);
    SelectObject(pdc, old_p);
    SelectObject(dc, old_t);
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(g), static_cast<HGDIOBJ>(target), static_cast<HGDIOBJ>(picture)})
        DeleteObject(o);
    DeleteDC(dc);
    DeleteDC(pdc);
}

}  // namespace
