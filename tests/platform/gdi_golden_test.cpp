/*
 * Draws rectangles, ellipses, round rectangles, pies and chords in six columns, one per pen style,
 * into a white 200 by 120 bitmap. It then compares every pixel with a stored PNG, which it first
 * rewrites when QX_UPDATE_GOLDEN is set.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "qxplat/gdi.h"
#include "testsupport.h"

using namespace qxplat;

namespace {

// Draws every shape with each pen style and brush kind into a bitmap.
HBITMAP draw_shapes(HDC* out_dc) {
    HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr);
    HDC dc = CreateCompatibleDC(ic);
    HBITMAP bm = CreateCompatibleBitmap(ic, 200, 120);
    // The display context is only a template for the memory DC and the bitmap.
    DeleteDC(ic);
    SelectObject(dc, bm);
    PatBlt(dc, 0, 0, 200, 120, WHITENESS);

    const int pens[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_NULL, PS_INSIDEFRAME};
    HBRUSH brushes[] = {CreateSolidBrush(RGB(255, 0, 0)), CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 255)),
                        HBRUSH(GetStockObject(NULL_BRUSH)), CreateHatchBrush(HS_CROSS, RGB(0, 128, 0))};
    for (int i = 0; i < 6; ++i) {
        // Only the inside-frame pen is 3 pixels wide; the others are 1.
        HPEN p = CreatePen(pens[i], pens[i] == PS_INSIDEFRAME ? 3 : 1, RGB(0, 0, 0));
        HGDIOBJ op = SelectObject(dc, p);
        // Brushes cycle by i % 4, so columns 4 and 5 reuse the solid red and the blue hatch
        // brushes.
        HGDIOBJ ob = SelectObject(dc, brushes[i % 4]);
        // Columns step by 32, so the last one spans x 164 to 192, inside the 200-pixel width.
        int x = 4 + i * 32;
        Rectangle(dc, x, 4, x + 28, 24);
        Ellipse(dc, x, 28, x + 28, 48);
        RoundRect(dc, x, 52, x + 28, 72, 10, 8);
        Pie(dc, x, 76, x + 28, 96, x + 28, 86, x + 14, 76);
        Chord(dc, x, 98, x + 28, 118, x + 28, 108, x, 108);
        SelectObject(dc, op);
        SelectObject(dc, ob);
        DeleteObject(p);
    }
    for (HBRUSH b : brushes) DeleteObject(b);
    *out_dc = dc;
    return bm;
}

}  // namespace

// The golden picture was checked by eye once; QX_UPDATE_GOLDEN=1 writes it anew.
TEST(GdiGolden, ShapesWithEveryPenAndBrush) {
    HDC dc;
    HBITMAP bm = draw_shapes(&dc);
    const Surface* s = bitmap_surface(bm);
    ASSERT_NE(s, nullptr);
    std::string golden = (qxtest::data_dir() / "gdi" / "shapes.png").string();
    // Any set value triggers the rewrite, and the comparison then reads back the file just
    // written.
    if (std::getenv("QX_UPDATE_GOLDEN")) {
        ASSERT_TRUE(save_png(*s, golden));
    }
    Surface want;
    ASSERT_TRUE(load_png(golden, &want));
    ASSERT_EQ(want.width, s->width);
    ASSERT_EQ(want.height, s->height);
    size_t diff = 0;
    for (size_t i = 0; i < want.px.size(); ++i) diff += want.px[i] != s->px[i];
    EXPECT_EQ(diff, 0u);
    DeleteDC(dc);
    DeleteObject(bm);
}
