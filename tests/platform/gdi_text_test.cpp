#include <gtest/gtest.h>

#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

#include "qxplat/gdi.h"
#include "gdi_canvas.h"
#include "testsupport.h"

using namespace qxplat;
using qxtest::Canvas;

namespace {

// Passes only face, height and weight; everything else is zero or the ANSI character set.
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
    // Three fixed 8-pixel cells make 24 pixels across, and the cell height is 16.
    SIZE s = GetTextExtent(c.dc, "Hi!", 3);
    EXPECT_EQ(s.cx, 24);
    EXPECT_EQ(s.cy, 16);
    char name[32];
    GetTextFace(c.dc, sizeof name, name);
    EXPECT_STREQ(name, "System");
    SetBkMode(c.dc, TRANSPARENT);
    TextOut(c.dc, 0, 0, "Hi", 2);
    // "Hi" fills the first two 8-pixel cells, so all ink lies in x 0 to 15 and none from x 16 on.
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
    // Each face is deselected before it is deleted, so the canvas never holds a deleted font.
    for (const Case& k : cases) {
        HFONT f = face(k.name, k.height);
        HGDIOBJ old = SelectObject(c.dc, f);
        TEXTMETRIC tm;
        ASSERT_TRUE(GetTextMetrics(c.dc, &tm));
        EXPECT_NEAR(tm.tmHeight, k.cell, 1) << k.name;
        EXPECT_EQ((tm.tmPitchAndFamily & 1) == 0, k.fixed) << k.name;
        // Ascent plus descent must give the cell height for every face.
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
    // Measured before bold is selected; w1 and i1 compare the two letters in one face.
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
    // 80 pixels at 8 per character gives ten a line. "one two" (7) fits, "three four" (10) just
    // fits, and "five" wraps, so 3 lines of 16 make 48.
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
    // "ab" is 16 by 16: x = (200 - 16) / 2 = 92 and y = (40 - 16) / 2 = 12, so nothing may lie
    // left of column 92.
    EXPECT_EQ(c.ink(0, 0, 92, 100), 0);  // centred: starts at x = 92, y = 12
    EXPECT_GT(c.ink(92, 12, 108, 28), 0);

    // The mnemonic: "&File" draws "File" with the F underlined; "&&" is one &.
    RECT m{0, 0, 200, 20};
    EXPECT_EQ(DrawText(c.dc, "&File", -1, &m, DT_SINGLELINE | DT_CALCRECT), 16);
    // The & is not drawn, so four characters are measured: 32.
    EXPECT_EQ(m.right, 32);
    RECT amp{0, 0, 200, 20};
    DrawText(c.dc, "a&&b", -1, &amp, DT_SINGLELINE | DT_CALCRECT);
    // "&&" counts as one &, so three characters give 24; with DT_NOPREFIX all four are measured,
    // giving 32.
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
    // The clip rectangle is 16 by 16, so it holds 256 pixels, and opaque mode fills each one with
    // text or background colour.
    EXPECT_EQ(c.ink(4, 2, 20, 18), 16 * 16);  // every pixel: text or background
    // Tabs go to the default stops of eight average characters.
    Canvas t(200, 20);
    SelectObject(t.dc, GetStockObject(SYSTEM_FIXED_FONT));
    // The default stop is 8 * 8 = 64: "a" ends at 8, the tab jumps to 64, and "b" ends at 72. The
    // low word holds the width and the high word the height of 16.
    long ext = TabbedTextOut(t.dc, 0, 0, "a\tb", 3, 0, nullptr, 0);
    EXPECT_EQ(ext & 0xFFFF, 72);
    EXPECT_EQ(ext >> 16, 16);
    int stops[2] = {20, 100};
    // "a" ends at 8, the tab goes to 20, "b" ends at 28, the next tab goes to 100, and "c" ends at
    // 108.
    EXPECT_EQ(GetTabbedTextExtent(t.dc, "a\tb\tc", 5, 2, stops).cx, 108);
}

TEST(GdiText, GrayStringWithAPatternBrushDrawsTheTextWhereThePatternIsDark) {
    // A checkerboard: black where x + y is even.
    Canvas pattern(8, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if ((x + y) % 2 == 0) SetPixel(pattern.dc, x, y, RGB(0, 0, 0));
    // The brush is made from the canvas's own bitmap, pattern.bm, which holds the checkerboard.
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
    // With no output function given, the text pointer goes in the integer data argument and 2 is
    // its length.
    ASSERT_TRUE(GrayString(greyed.dc, grey, nullptr, reinterpret_cast<intptr_t>(text), 2, 0, 0, 0, 0));
    int kept = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            const COLORREF was = plain.px().at(x, y), now = greyed.px().at(x, y);
            // White pixels are skipped; every other pixel of the greyed text must match the plain
            // text and lie on a dark square.
            if (now == RGB(255, 255, 255)) continue;
            // Only the text's own pixels, in the text colour, on dark squares.
            EXPECT_EQ(now, RGB(0, 0, 255)) << x << "," << y;
            EXPECT_EQ(was, now) << x << "," << y;
            EXPECT_EQ((x + y) % 2, 0) << x << "," << y;
            ++kept;
        }
    const int all = plain.ink(0, 0, 40, 20);
    // Between a quarter and all of the plain text's pixels must survive, so the pattern thins the
    // text without dropping it.
    EXPECT_GT(kept, all / 4);
    EXPECT_LT(kept, all);
    DeleteObject(grey);
}

// The metrics of the outline faces, whatever else was asked of them first:
// the numbers are those of the faces as drawn (written down from them).
TEST(GdiText, OutlineFaceMetricsHoldBeforeAndAfterTheFirstGlyph) {
    Canvas c(10, 10);
    struct Case {
        const char* name;
        int height, weight, italic;
    };
    std::vector<Case> cases;
    // The loops run face, then height, then weight, then italic, so each line of expected holds
    // one height in the order regular, italic, bold, bold italic: 3 * 7 * 2 * 2 = 84 entries.
    for (const char* name : {"Arial", "Times New Roman", "Courier New"})
        for (int height : {-8, -11, -13, 16, 20, -24, 40})
            for (int weight : {FW_NORMAL, FW_BOLD})
                for (int italic : {0, 1}) cases.push_back({name, height, weight, italic});
    // With glyph_first set, "Wig" is measured before the metrics are read; otherwise after. Both
    // orders must give the same string.
    auto metrics = [&](const Case& k, bool glyph_first) {
        HFONT f = CreateFont(k.height, 0, 0, 0, k.weight, uint8_t(k.italic), 0, 0, ANSI_CHARSET, 0, 0, 0, 0, k.name);
        HGDIOBJ old = SelectObject(c.dc, f);
        int extent = glyph_first ? GetTextExtent(c.dc, "Wig", 3).cx : 0;
        TEXTMETRIC tm;
        GetTextMetrics(c.dc, &tm);
        if (!glyph_first) extent = GetTextExtent(c.dc, "Wig", 3).cx;
        char buf[160];
        std::snprintf(buf, sizeof buf, "%d %d %d %d %d %d %d %d %d", int(tm.tmAscent), int(tm.tmDescent),
                      int(tm.tmInternalLeading), int(tm.tmExternalLeading), int(tm.tmAveCharWidth),
                      int(tm.tmMaxCharWidth), int(tm.tmPitchAndFamily), int(tm.tmOverhang), extent);
        SelectObject(c.dc, old);
        DeleteObject(f);
        return std::string(buf);
    };
    // Ascent, descent, internal and external leading, average and largest
    // width, pitch and family, overhang, and the width of "Wig".
    const char* const expected[] = {
        "7 2 1 0 5 15 5 0 14", "7 2 1 0 5 16 5 0 14", "7 2 1 0 5 14 5 0 16", "7 2 1 0 5 15 5 0 15",
        "10 2 1 0 6 20 5 0 18", "10 2 1 0 6 22 5 0 20", "10 2 1 0 7 20 5 0 20", "10 2 1 0 7 20 5 0 22",
        "12 3 2 0 8 24 5 0 23", "12 3 2 0 8 26 5 0 23", "12 3 2 0 8 23 5 0 25", "12 3 2 0 8 24 5 0 25",
        "13 3 2 0 8 26 5 0 24", "13 3 2 0 8 28 5 0 25", "13 3 2 0 9 25 5 0 26", "13 3 2 0 9 26 5 0 26",
        "16 4 2 1 10 33 5 0 31", "16 4 2 1 10 36 5 0 32", "16 4 2 1 11 32 5 0 33", "16 4 2 1 11 33 5 0 33",
        "22 5 3 1 14 44 5 0 42", "22 5 3 1 14 49 5 0 43", "22 5 3 1 15 43 5 0 45", "22 5 3 1 15 44 5 0 44",
        "33 8 5 1 21 66 5 0 63", "33 8 5 1 21 73 5 0 63", "33 8 5 1 22 64 5 0 66", "33 8 5 1 22 66 5 0 66",
        "7 2 1 0 4 15 5 0 14", "7 2 1 0 4 15 5 0 13", "7 2 1 0 5 15 5 0 14", "7 2 1 0 4 15 5 0 13",
        "10 2 1 0 6 20 5 0 19", "10 2 1 0 6 20 5 0 17", "10 2 1 0 6 21 5 0 22", "10 2 1 0 6 20 5 0 18",
        "12 3 2 1 7 24 5 0 23", "12 3 2 1 7 24 5 0 21", "12 3 2 1 7 25 5 0 24", "12 3 2 1 7 24 5 0 23",
        "12 3 1 1 8 26 5 0 23", "12 3 1 1 8 26 5 0 22", "12 3 1 1 8 26 5 0 25", "12 3 1 1 8 26 5 0 23",
        "16 4 2 1 10 33 5 0 29", "16 4 2 1 10 33 5 0 29", "16 4 2 1 10 34 5 0 31", "16 4 2 1 10 33 5 0 30",
        "21 5 2 1 13 44 5 0 40", "21 5 2 1 13 44 5 0 39", "21 5 2 1 14 45 5 0 42", "21 5 2 1 13 44 5 0 40",
        "32 8 4 2 20 66 5 0 60", "32 8 4 2 19 66 5 0 57", "32 8 4 2 21 68 5 0 62", "32 8 4 2 20 67 5 0 60",
        "7 2 1 0 5 10 4 0 15", "7 2 1 0 5 10 4 0 15", "7 2 1 0 5 9 4 0 15", "7 2 1 0 5 10 4 0 15",
        "9 3 1 0 7 13 4 0 21", "9 3 1 0 7 14 4 0 21", "9 3 1 0 7 13 4 0 21", "9 3 1 0 7 14 4 0 21",
        "11 4 2 0 8 16 4 0 24", "11 4 2 0 8 17 4 0 24", "11 4 2 0 8 15 4 0 24", "11 4 2 0 8 17 4 0 24",
        "12 4 2 0 8 17 4 0 24", "12 4 2 0 8 18 4 0 24", "12 4 2 0 8 17 4 0 24", "12 4 2 0 8 18 4 0 24",
        "15 5 2 0 11 22 4 0 33", "15 5 2 0 11 24 4 0 33", "15 5 2 0 11 21 4 0 33", "15 5 2 0 11 23 4 0 33",
        "20 7 3 0 14 29 4 0 42", "20 7 3 0 14 31 4 0 42", "20 7 3 0 14 28 4 0 42", "20 7 3 0 14 31 4 0 42",
        "29 11 5 0 21 43 4 0 63", "29 11 5 0 21 46 4 0 63", "29 11 5 0 21 41 4 0 63", "29 11 5 0 21 45 4 0 63",
    };
    // Guards against the table and the case list getting out of step, which would shift every
    // comparison.
    ASSERT_EQ(std::size(expected), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& k = cases[i];
        EXPECT_EQ(metrics(k, false), expected[i]) << k.name << " " << k.height << " " << k.weight << " " << k.italic;
        EXPECT_EQ(metrics(k, true), expected[i]) << k.name << " " << k.height << " " << k.weight << " " << k.italic;
    }
}

// Shared faces (opened once, their glyphs rendered once) against every font
// with a face of its own: the same widths and the same pixels, for
// proportional, fixed, bold (drawn from a regular face) and OEM fonts, text
// drawn twice (the second time from the kept glyphs) and clipped.
TEST(GdiText, SharedFacesDrawWhatFacesOfTheirOwnDraw) {
    struct Font {
        const char* name;
        int height, weight;
        uint8_t charset;
    };
    const Font fonts[] = {{"Arial", -13, FW_NORMAL, ANSI_CHARSET},
                          {"Times New Roman", -17, FW_BOLD, ANSI_CHARSET},
                          {"Courier New", -12, FW_NORMAL, ANSI_CHARSET},
                          {"Arial", -15, FW_NORMAL, OEM_CHARSET}};
    const char text[] = "Hamburgefonts 0123 \xe9\xfc\x84!";
    // Each font gets its own canvas. It draws the text twice, the second time from glyphs already
    // rendered, plus once clipped. Its extent and dump are recorded together.
    auto draw = [&](bool shared) {
        set_shared_font_faces(shared);
        std::vector<std::string> out;
        for (const Font& f : fonts) {
            Canvas c(260, 60);
            HFONT h = CreateFont(f.height, 0, 0, 0, f.weight, 0, 0, 0, f.charset, 0, 0, 0, 0, f.name);
            HGDIOBJ old = SelectObject(c.dc, h);
            SetBkMode(c.dc, TRANSPARENT);
            for (int pass = 0; pass < 2; ++pass) TextOut(c.dc, 2, 2 + 20 * pass, text, int(sizeof text - 1));
            RECT clip{40, 44, 120, 52};
            ExtTextOut(c.dc, 30, 40, ETO_CLIPPED, &clip, text, int(sizeof text - 1), nullptr);
            SIZE s = GetTextExtent(c.dc, text, int(sizeof text - 1));
            out.push_back(std::to_string(s.cx) + "x" + std::to_string(s.cy) + "\n" + c.dump());
            SelectObject(c.dc, old);
            DeleteObject(h);
        }
        // Whichever mode the run used, shared faces are switched back on, so later tests start
        // with shared faces.
        set_shared_font_faces(true);
        return out;
    };
    const auto own = draw(false);
    const auto shared = draw(true);
    ASSERT_EQ(own.size(), shared.size());
    // Entry i of both runs comes from the same font, so any difference names the font at fault.
    for (size_t i = 0; i < own.size(); ++i) EXPECT_EQ(shared[i], own[i]) << fonts[i].name;
}
