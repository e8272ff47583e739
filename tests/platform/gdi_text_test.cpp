#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qxplat/gdi.h"
#include "gdi_canvas.h"
#include "testsupport.h"

using namespace qxplat;
using qxtest::Canvas;

namespace {

HFONT face(const char* name, int height, int weight = FW_NORMAL) {
    return CreateFont(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, name);
}

}  // namespace

TEST(GdiText, SystemFontIsTheBuiltInFixedFace) {
    Canvas c(40, 20);
    SelectObject(c.dc, GetStockObject(SYSTEM_FIXED_FONT));
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_EQ(tm.tmAscent, 12);
    EXPECT_EQ(tm.tmAveCharWidth, 8);
    EXPECT_EQ(tm.tmPitchAndFamily & 1, 0);  // fixed pitch
    SIZE s = GetTextExtent(c.dc, "Hi!", 3);
    EXPECT_EQ(s.cx, 24);
    EXPECT_EQ(s.cy, 16);
    char name[32];
    GetTextFace(c.dc, sizeof name, name);
    EXPECT_STREQ(name, "System");
    SetBkMode(c.dc, TRANSPARENT);
    TextOut(c.dc, 0, 0, "Hi", 2);
    EXPECT_GT(c.ink(0, 0, 16, 16), 10);
    EXPECT_EQ(c.ink(16, 0, 40, 20), 0);
}

TEST(GdiText, MetricCompatibleFacesStandInForTheSystemsNames) {
    Canvas c(10, 10);
    struct Case {
        const char* name;
        int height;
        int cell;  // expected tmHeight
        bool fixed;
    } cases[] = {
        {"Arial", -16, 18, false},            // character height 16: cell of 18 as Arial has
        {"Times New Roman", -16, 18, false},
        {"Courier New", -16, 18, true},
        {"MS Sans Serif", 20, 20, false},     // a positive height is the cell height
    };
    for (const Case& k : cases) {
        HFONT f = face(k.name, k.height);
        HGDIOBJ old = SelectObject(c.dc, f);
        TEXTMETRIC tm;
        ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
        EXPECT_NEAR(tm.tmHeight, k.cell, 1) << k.name;
        EXPECT_EQ((tm.tmPitchAndFamily & 1) == 0, k.fixed) << k.name;
        EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight) << k.name;
        char got[32];
        GetTextFace(c.dc, sizeof got, got);
        EXPECT_STREQ(got, k.name);
        SelectObject(c.dc, old);
        DeleteObject(f);
    }
    // Proportional: 'W' is wider than 'i'; bold is wider than regular.
    HFONT f = face("Arial", -20);
    HFONT b = face("Arial", -20, FW_BOLD);
    SelectObject(c.dc, f);
    int w1 = GetTextExtent(c.dc, "W", 1).cx, i1 = GetTextExtent(c.dc, "i", 1).cx;
    int plain = GetTextExtent(c.dc, "Hello", 5).cx;
    SelectObject(c.dc, b);
    EXPECT_GT(GetTextExtent(c.dc, "Hello", 5).cx, plain);
    EXPECT_GT(w1, i1);
    SelectObject(c.dc, GetStockObject(SYSTEM_FONT));
    DeleteObject(f);
    DeleteObject(b);
}

TEST(GdiText, DrawTextWrapsAlignsAndMeasures) {
    Canvas c(200, 100);
    SelectObject(c.dc, GetStockObject(SYSTEM_FIXED_FONT));
    RECT r{0, 0, 80, 0};  // ten characters a line
    int h = DrawText(c.dc, "one two three four five", -1, &r, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(h, 48);  // "one two", "three four", "five"
    EXPECT_EQ(r.bottom, 48);
    EXPECT_EQ(r.right, 80);

    RECT one{0, 0, 200, 40};
    EXPECT_EQ(DrawText(c.dc, "ab", 2, &one, DT_SINGLELINE | DT_CALCRECT), 16);
    EXPECT_EQ(one.right, 16);
    RECT box{0, 0, 200, 40};
    SetBkMode(c.dc, TRANSPARENT);
    DrawText(c.dc, "ab", 2, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    EXPECT_EQ(c.ink(0, 0, 92, 100), 0);  // centred: starts at x = 92, y = 12
    EXPECT_GT(c.ink(92, 12, 108, 28), 0);

    // The mnemonic: "&File" draws "File" with the F underlined; "&&" is one &.
    RECT m{0, 0, 200, 20};
    EXPECT_EQ(DrawText(c.dc, "&File", -1, &m, DT_SINGLELINE | DT_CALCRECT), 16);
    EXPECT_EQ(m.right, 32);
    RECT amp{0, 0, 200, 20};
    DrawText(c.dc, "a&&b", -1, &amp, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(amp.right, 24);
    RECT raw{0, 0, 200, 20};
    DrawText(c.dc, "a&&b", -1, &raw, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    EXPECT_EQ(raw.right, 32);
}

TEST(GdiText, OpaqueAndClippedTextStayInTheirRectangles) {
    Canvas c(60, 20);
    SelectObject(c.dc, GetStockObject(SYSTEM_FIXED_FONT));
    SetBkColor(c.dc, RGB(0, 0, 255));
    RECT r{4, 2, 20, 18};
    ExtTextOut(c.dc, 4, 2, ETO_OPAQUE | ETO_CLIPPED, &r, "WWWWWW", 6, nullptr);
    EXPECT_EQ(c.ink(20, 0, 60, 20), 0);
    EXPECT_EQ(c.ink(4, 2, 20, 18), 16 * 16);  // every pixel: text or background
    // Tabs go to the default stops of eight average characters.
    Canvas t(200, 20);
    SelectObject(t.dc, GetStockObject(SYSTEM_FIXED_FONT));
    long ext = TabbedTextOut(t.dc, 0, 0, "a\tb", 3, 0, nullptr, 0);
    EXPECT_EQ(ext & 0xFFFF, 72);
    EXPECT_EQ(ext >> 16, 16);
    int stops[2] = {20, 100};
    EXPECT_EQ(GetTabbedTextExtent(t.dc, "a\tb\tc", 5, 2, stops).cx, 108);
}

TEST(GdiText, GrayStringWithAPatternBrushDrawsTheTextWhereThePatternIsDark) {
    // A checkerboard: black where x + y is even.
    Canvas pattern(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x + y) % 2 == 0) SetPixel(pattern.dc, x, y, RGB(0, 0, 0));
    HBRUSH grey = CreatePatternBrush(pattern.bm);
    ASSERT_NE(grey, nullptr);
    Canvas plain(40, 20), greyed(40, 20);
    for (Canvas* c : {&plain, &greyed}) {
        SelectObject(c->dc, GetStockObject(SYSTEM_FIXED_FONT));
        SetTextColor(c->dc, RGB(0, 0, 255));
        SetBkMode(c->dc, TRANSPARENT);
    }
    TextOut(plain.dc, 0, 0, "Hi", 2);
    const char* text = "Hi";
    ASSERT_TRUE(GrayString(greyed.dc, grey, nullptr, reinterpret_cast<intptr_t>(text), 2, 0, 0, 0, 0));
    int kept = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            const COLORREF was = plain.px().at(x, y), now = greyed.px().at(x, y);
            if (now == RGB(255, 255, 255)) continue;
            // Only the text's own pixels, in the text colour, on dark squares.
            EXPECT_EQ(now, RGB(0, 0, 255)) << x << "," << y;
            EXPECT_EQ(was, now) << x << "," << y;
            EXPECT_EQ((x + y) % 2, 0) << x << "," << y;
            ++kept;
        }
    const int all = plain.ink(0, 0, 40, 20);
    EXPECT_GT(kept, all / 4);
    EXPECT_LT(kept, all);
    DeleteObject(grey);
}
