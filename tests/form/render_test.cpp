// Page rendering: background and margins, the coverage list, the host's
// values, texts and fonts, and golden pictures of every kind of object.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <string>

#include "qx/form.h"
#include "qxplat/user.h"
#include "render_host.h"

using namespace formtest;
using namespace qxplat;

namespace {

class Render : public RenderTest {};

constexpr COLORREF kWhite = RGB(255, 255, 255);

TEST_F(Render, BackgroundAloneAndTheMarginsBeyondThePage) {
    // The canvas is blackened first, so every pixel checked below must have been painted by the
    // render.
    page->background = 1;
    page->bg_colour = 6;  // yellow
    FORMOBJECT* r = add(FT_RECTANGLE, 100, 100, 1000, 1000);
    r->dmode = 0x0001;
    qxtest::Canvas c(700, 450);
    PatBlt(c.dc, 0, 0, 700, 450, BLACKNESS);
    // At 96 pixels per 1000 units, the 6000 by 4000 page ends near pixel 576 by 384; the area
    // asked for reaches 7000 by 4600, and the canvas beyond the page takes the window colour.
    const uint16_t open[4] = {0, 0, 7000, 4600};  // beyond the page: open to the right and below
    // Rendered with 0x8000, the host is never asked for a value.
    ASSERT_EQ(RENDERPAGE(ctx, c.dc, page, open, 0x8000, 0), 0);
    EXPECT_EQ(c.px().at(50, 50), RGB(255, 255, 0));
    EXPECT_EQ(c.px().at(575, 383), RGB(255, 255, 0));
    EXPECT_EQ(c.px().at(650, 100), GetSysColor(COLOR_WINDOW));  // right of the page
    EXPECT_EQ(c.px().at(100, 420), GetSysColor(COLOR_WINDOW));  // below it
    EXPECT_TRUE(draw.asked.empty());
    // Form flag 0x0004: the background only, whatever the kinds asked for.
    DATAOBJECT* t = data(FT_TEXTBOX, 2000, 2000, 500, 200);
    form->flags |= FF_NOOBJECTS;
    ASSERT_EQ(render(c), 0);
    // Pixel (62, 62), about 646 units in, lies inside the rectangle yet shows the background
    // yellow.
    EXPECT_EQ(c.px().at(50 + 96 / 8, 50 + 96 / 8), RGB(255, 255, 0));
    EXPECT_EQ(draw.times_asked(t), 0);
}

TEST_F(Render, AnOpaqueRectangleHidesALabelUnlessPrinting) {
    // The opaque rectangle, 900 to 1899 across and 900 to 1499 down, wholly covers the text box at
    // 1000 to 1499 and 1000 to 1199, so a screen render never asks for its value.
    DATAOBJECT* hidden = data(FT_TEXTBOX, 1000, 1000, 500, 200);
    FORMOBJECT* cover = add(FT_RECTANGLE, 900, 900, 1000, 600);
    cover->dmode = 0x0001;
    qxtest::Canvas c(600, 400);
    ASSERT_EQ(render(c), 0);
    EXPECT_EQ(draw.times_asked(hidden), 0);
    ASSERT_EQ(render(c, 0x27FF), 0);  // printing: no coverage list
    EXPECT_EQ(draw.times_asked(hidden), 1);
}

TEST_F(Render, AnObjectInAFilledEllipsesCornerIsDrawn) {
    // The corner box lies in the first ellipse's bounding square but outside its curve, so it
    // stays visible; the middle box, added after the first ellipse, is covered only by the second,
    // identical one.
    DATAOBJECT* corner = data(FT_TEXTBOX, 1010, 1010, 100, 100);
    FORMOBJECT* e = add(FT_ELLIPSE, 1000, 1000, 2000, 2000);
    e->dmode = 0x0001;
    DATAOBJECT* middle = data(FT_TEXTBOX, 1800, 1800, 200, 200);
    FORMOBJECT* e2 = add(FT_ELLIPSE, 1000, 1000, 2000, 2000);
    e2->dmode = 0x0001;
    qxtest::Canvas c(600, 400);
    ASSERT_EQ(render(c), 0);
    EXPECT_EQ(draw.times_asked(corner), 1);
    EXPECT_EQ(draw.times_asked(middle), 0);
}

TEST_F(Render, ASmallerOpaqueObjectLeavesFourPiecesTopLeftRightBottom) {
    FORMOBJECT* big = add(FT_RECTANGLE, 1000, 1000, 1000, 1000);
    big->dmode = 0;  // transparent: only its own pieces count
    FORMOBJECT* small = add(FT_RECTANGLE, 1400, 1400, 200, 200);
    small->dmode = 0x0001;
    qxtest::Canvas c(600, 400);
    ASSERT_EQ(render(c), 0);
    // Mirrors the layout of a coverage list node as the test reads it: the owner and the inclusive
    // edges of one piece.
    struct Piece {
        LISTNODE link;
        const void* owner;
        uint16_t l, t, r, b, transparent;
    };
    std::vector<Piece*> mine;
    for (LISTNODE* n = page->coverage.first; n; n = n->next) {
        auto* p = reinterpret_cast<Piece*>(n);
        if (p->owner == big) mine.push_back(p);
    }
    // The opaque square at 1400 to 1599 cuts big, 1000 to 1999, into pieces above, left of, right
    // of and below it.
    ASSERT_EQ(mine.size(), 4u);
    EXPECT_EQ(mine[0]->b, 1399);  // top
    EXPECT_EQ(mine[1]->r, 1399);  // left
    EXPECT_EQ(mine[2]->l, 1600);  // right
    EXPECT_EQ(mine[3]->t, 1600);  // bottom: the earlier piece, trimmed
    EXPECT_EQ(mine[3]->b, 1999);
    // Switching design view builds the list anew; hidden objects count there.
    small->dmode |= 0x0400;
    ASSERT_EQ(render(c, 0x47FF), 0);
    // Coverage flag 0x4000 records that the list was built for design view.
    EXPECT_EQ(page->coverage_flags & 0x4000, 0x4000);
    ASSERT_EQ(render(c), 0);
    int pieces = 0;
    for (LISTNODE* n = page->coverage.first; n; n = n->next) pieces += reinterpret_cast<Piece*>(n)->owner == big;
    EXPECT_EQ(pieces, 1);  // the hidden rectangle no longer cuts
}

TEST_F(Render, TheFirstHostErrorIsTheResultEvenWithInFormBars) {
    DATAOBJECT* a = data(FT_TEXTBOX, 100, 100, 500, 200);
    draw.answers[a] = {nullptr, 0, 0, 343};
    DETAILBLOCK* b = nullptr;
    ASSERT_EQ(CREATEDB(ctx, page, &b, nullptr), 0);
    DATAOBJECT* m = data(FT_TEXTBOX, 1000, 1000, 500, 200);
    ASSERT_EQ(ADDDBOBJ(ctx, b, m), 0);
    ASSERT_EQ(SETDBROWS(ctx, b, 3), 0);
    ASSERT_EQ(SETDBFLAGS(ctx, b, 0x4), 0);  // a bar on the right
    ASSERT_EQ(page->sbars.count, 1u);
    qxtest::Canvas c(600, 400);
    // The 343 from the first text box becomes the render's result, yet drawing goes on, so the
    // block's scroll bar is still asked once.
    EXPECT_EQ(render(c), 343);
    EXPECT_EQ(draw.times_asked(page->sbars.first), 1);  // the bar was drawn all the same
}

TEST_F(Render, ChangedValuesOnlySkipUnchangedObjects) {
    DATAOBJECT* t = data(FT_TEXTBOX, 100, 100, 500, 200);
    DATAOBJECT* k = data(FT_CHECK, 100, 500, 800, 200);
    // Answer flag 0x8000 together with render flags 0x17FF leaves both objects undrawn, so the
    // canvas shows no ink.
    draw.answers[t] = {nullptr, 0, 0x8000, 0};
    draw.answers[k] = {nullptr, 0, 0x8000, 0};
    qxtest::Canvas c(600, 400);
    ASSERT_EQ(render(c, 0x17FF), 0);
    EXPECT_EQ(c.ink(0, 0, 600, 400), 0);
}

TEST_F(Render, FontHeightsAndTheLinesOfATextBlock) {
    LOGFONT lf{};
    ASSERT_EQ(SETLFSTRUCT(ctx, &lf), 0);
    // A 10-point font is -13 at the default 96 dpi (10 × 96 / 72 = 13.3) and -42 at 300 dpi
    // (41.7).
    EXPECT_EQ(lf.lfHeight, -13);
    SETFORMASPECT(ctx, 300, 300);
    ASSERT_EQ(SETLFSTRUCT(ctx, &lf), 0);
    EXPECT_EQ(lf.lfHeight, -42);
    EXPECT_EQ(SETLFSTRUCT(ctx, nullptr), 41);
}

TEST_F(Render, LabelLinesBreakAtCrLfAndSoftBreaksAndEndAt240) {
    auto label = [&](const std::string& text, int16_t y) {
        // Each label fills a 1000-unit row, 96 pixels at this canvas's scale, so the label at row
        // k starts at pixel 96·k.
        auto* l = static_cast<LABELOBJECT*>(add(FT_LABEL, 0, y, 32000, 1000, "x"));
        SETOBJTEXT(l, text.c_str(), int16_t(text.size()), 0);
        l->rect = {0, uint16_t(y), 32000, uint16_t(y + 999)};
        return l;
    };
    SETPAGESIZE(ctx, page, 32000, 4000);
    label("ab\r\nc", 0);
    label("ab\r\r\nc", 1000);
    label(std::string(300, 'i'), 2000);
    label(std::string(240, 'i'), 3000);
    qxtest::Canvas c(3072, 384);
    ASSERT_EQ(render(c), 0);
    int line = 16;  // below the first line of a 10-point text
    // Ink below the first line in rows 0 and 96 shows that each of the first two labels broke its
    // text onto a second line.
    EXPECT_GT(c.ink(0, line, 40, 40), 0);
    EXPECT_GT(c.ink(0, 96 + line, 40, 96 + 40), 0);
    // 300 characters draw exactly like 240, so text past 240 characters is dropped.
    for (int x = 0; x < 3072; ++x)
        for (int y = 0; y < 20; ++y) ASSERT_EQ(c.px().at(x, 192 + y), c.px().at(x, 288 + y)) << x << "," << y;
}

TEST_F(Render, AStyledLineDrawsTheBoldRunRightAfterThePlainOne) {
    DATAOBJECT* t = data(FT_TEXTBOX, 100, 100, 3000, 400);
    t->dmode = 0x0001;
    // Mirrors STYLEDLINE's layout; the \002 bytes mark where the bold run starts and ends.
    struct Line {
        STYLEDLINE* next;
        uint8_t flags;
        char text[16];
    } line{nullptr, 0, "a\002b\002c"};
    STYLEDTEXT st{reinterpret_cast<STYLEDLINE*>(&line), nullptr};
    // Answer flag 0x0010 hands the host's value over as a STYLEDTEXT list.
    draw.answers[t] = {&st, 0, 0x0010, 0};
    qxtest::Canvas c(400, 100);
    ASSERT_EQ(render(c), 0);
    // The same runs drawn by hand.
    qxtest::Canvas want(400, 100);
    LOGFONT lf{};
    SETLFSTRUCT(ctx, &lf);
    HFONT plain = CreateFontIndirect(&lf);
    lf.lfWeight = 700;
    HFONT bold = CreateFontIndirect(&lf);
    // 100 units at 96 pixels per 1000 is 9.6, drawn at pixel 9; each run starts where the previous
    // run's extent ends.
    int x = 9, y = 9;
    SetBkMode(want.dc, TRANSPARENT);
    HGDIOBJ old = SelectObject(want.dc, plain);
    TextOut(want.dc, x, y, "a", 1);
    x += GetTextExtent(want.dc, "a", 1).cx;
    SelectObject(want.dc, bold);
    TextOut(want.dc, x, y, "b", 1);
    x += GetTextExtent(want.dc, "b", 1).cx;
    SelectObject(want.dc, plain);
    TextOut(want.dc, x, y, "c", 1);
    SelectObject(want.dc, old);
    DeleteObject(plain);
    DeleteObject(bold);
    EXPECT_EQ(c.dump(), want.dump());
}

TEST_F(Render, ACheckBoxIs13PixelsAt96And40At300) {
    DATAOBJECT* k = data(FT_CHECK, 0, 0, 1000, 500);
    k->dmode = 0x0001;
    draw.answers[k] = {const_cast<char*>(""), 0, 0x0008, 0};
    qxtest::Canvas c(120, 60);
    ASSERT_EQ(render(c), 0);
    // The outline's black pixels span the box's width.
    int left = 1000, right = -1;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x)
            if (c.px().at(x, y) == RGB(0, 0, 0)) left = std::min(left, x), right = std::max(right, x);
    EXPECT_EQ(right - left + 1, 13);
    SETFORMASPECT(ctx, 300, 300);
    qxtest::Canvas p(320, 160);
    ASSERT_EQ(render(p), 0);
    left = 1000, right = -1;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x)
            if (p.px().at(x, y) == RGB(0, 0, 0)) left = std::min(left, x), right = std::max(right, x);
    EXPECT_EQ(right - left + 1, 40);
}

TEST_F(Render, GreyedButtonsKeepTheirDisabledBitUntilAnswered) {
    DATAOBJECT* o = data(FT_OPTION, 100, 100, 1000, 300);
    // Answer flags 0x0024 grey the button and set dmode bit 0x0800; the bit stays through later
    // renders until an answer of 0x0004 clears it.
    draw.answers[o] = {const_cast<char*>(""), 0, 0x0024, 0};
    qxtest::Canvas c(300, 100);
    ASSERT_EQ(render(c), 0);
    EXPECT_TRUE(o->dmode & 0x0800);
    draw.answers[o].flags = 0x0004;
    ASSERT_EQ(render(c), 0);
    EXPECT_FALSE(o->dmode & 0x0800);
}

TEST_F(Render, ATextBoxDrawnByTheHostGetsItsRectangle) {
    DATAOBJECT* t = data(FT_TEXTBOX, 100, 200, 500, 300);
    // Answer flag 0x4000 hands the text box to slot 2, which receives its rectangle in page units,
    // 100 and 200.
    draw.answers[t] = {nullptr, 0, 0x4000, 0};
    qxtest::Canvas c(300, 100);
    ASSERT_EQ(render(c), 0);
    ASSERT_EQ(draw.owner_drawn.size(), 1u);
    EXPECT_EQ(draw.owner_drawn[0].left, 100);
    EXPECT_EQ(draw.owner_drawn[0].top, 200);
    SETFORMCALLBACK(ctx, nullptr, 2);
    // Without a slot 2 callback, such a box fails the render with 41.
    EXPECT_EQ(render(c), 41);
}

TEST_F(Render, FocusTwiceLeavesTheScreenAsBefore) {
    DATAOBJECT* b = data(FT_COMMAND, 100, 100, 1000, 300);
    b->dmode = 0x0205;
    qxtest::Canvas c(200, 100);
    ASSERT_EQ(render(c), 0);
    std::vector<uint32_t> before = c.px().px;
    DRAWFOCUS(ctx, c.dc, b);
    EXPECT_TRUE(c.px().px != before);
    // A second DRAWFOCUS restores every pixel, so the focus mark toggles instead of being drawn
    // over.
    DRAWFOCUS(ctx, c.dc, b);
    EXPECT_TRUE(c.px().px == before);
    uint16_t state = 0x0004;
    b->dmode = 0x0001;
    EXPECT_EQ(BUTTONONOFF(ctx, page, c.dc, b, &state), 0);
    EXPECT_EQ(state, 0x8000);
}

TEST_F(Render, PatternBrushesAndPaletteCopies) {
    // Pattern indices stop at 15; the brush for index 0 belongs to the caller, which deletes it.
    EXPECT_EQ(GETPATBRUSH(16), nullptr);
    HBRUSH b = GETPATBRUSH(0);
    ASSERT_NE(b, nullptr);
    DeleteObject(b);
    PALETTEENTRY e[256];
    SCOLPAL(e);
    HPALETTE pal = CreatePalette(256, e);
    page->palette[3] = {1, 2, 3, 0};
    form->flags &= uint16_t(~FF_MODIFIED);
    // A null palette returns 0 without marking the form modified; a real one overwrites entry 3
    // and marks it.
    EXPECT_EQ(SETPAGEPAL(page, nullptr), 0);
    EXPECT_FALSE(form->flags & FF_MODIFIED);
    EXPECT_EQ(SETPAGEPAL(page, pal), 0);
    EXPECT_EQ(page->palette[3].peGreen, 255);
    EXPECT_TRUE(form->flags & FF_MODIFIED);
    EXPECT_EQ(SETPALPAGE(pal, nullptr), 41);
    DeleteObject(pal);
}

TEST_F(Render, StartAndClearAreCounted) {
    // An extra init and clear pair leaves the fixture's own init standing, so rendering still
    // works.
    EXPECT_EQ(QXFORMINIT(), 0);
    QXFORMCLEAR();
    DATAOBJECT* t = data(FT_TEXTBOX, 100, 100, 500, 200);
    (void)t;
    qxtest::Canvas c(100, 60);
    EXPECT_EQ(render(c), 0);  // the shared objects are still there
    // A null context or a null device context is refused with 41.
    EXPECT_EQ(RENDERPAGE(nullptr, c.dc, page, nullptr, 0x87FF, 0), 41);
    EXPECT_EQ(RENDERPAGE(ctx, nullptr, page, nullptr, 0x87FF, 0), 41);
}

// --- Golden pictures -----------------------------------------------------------

TEST_F(Render, GoldenShapesAndPatterns) {
    // Sixteen rectangles, 350 units apart, show patterns 0 to 15.
    for (int i = 0; i < 16; ++i) {
        auto* r = static_cast<SHAPEOBJECT*>(add(FT_RECTANGLE, int16_t(100 + i * 350), 100, 300, 500));
        r->dmode = 0x0007;
        r->pen = 4;
        r->outline = 1;
        r->pattern = uint8_t(i);
    }
    // Each shape is 700 by 600 units; the step and the line style vary with the dmode named beside
    // each call.
    auto shape = [&](uint16_t type, int16_t x, int16_t y, uint16_t dmode, uint8_t step, uint8_t line) {
        auto* s = static_cast<SHAPEOBJECT*>(add(type, x, y, 700, 600));
        s->dmode = dmode;
        s->pen = 10;
        s->paper = 8;
        s->outline = 1;
        s->step = step;
        s->line_style = line;
        return s;
    };
    shape(FT_RECTANGLE, 100, 800, 0x0023, 0, 0);   // shadowed
    shape(FT_RECTANGLE, 1000, 800, 0x0043, 4, 0);  // raised bevel
    shape(FT_RECTANGLE, 1900, 800, 0x0083, 4, 0);  // sunken bevel
    shape(FT_RECTANGLE, 2800, 800, 0x0017, 0, 3);  // rounded, outlined
    shape(FT_ELLIPSE, 3700, 800, 0x0027, 0, 2);    // shadowed ellipse
    shape(FT_ELLIPSE, 4600, 800, 0x0047, 4, 0);    // bevelled ellipse
    auto* sec = shape(FT_RECTANGLE, 100, 1600, 0x0004, 0, 1);
    sec->section1 = 3;
    sec->section2 = 2;
    auto* line = static_cast<LINEOBJECT*>(add(FT_LINE, 1000, 1600, 700, 600));
    line->dmode = 0x0021;
    line->pen = 2;
    line->width = 3;
    // 576 by 384 pixels is the 6000 by 4000 page at 96 pixels per 1000 units.
    qxtest::Canvas c(576, 384);
    ASSERT_EQ(render(c), 0);
    golden(c, "shapes.png");
}

TEST_F(Render, GoldenLabelsButtonsAndBoxes) {
    SETFORMUNITS(ctx, 1);
    auto* l1 = static_cast<LABELOBJECT*>(add(FT_LABEL, 100, 100, 1500, 300, "Paper and shadow"));
    l1->dmode = 0x0023;
    l1->paper = 6;
    auto* l2 = static_cast<LABELOBJECT*>(add(FT_LABEL, 2000, 100, 1500, 300, "Shadowed text"));
    l2->dmode = 0x0021;
    static char caption[] = "Choice";
    struct Box {
        uint16_t type, flags;
    };
    const Box boxes[] = {{FT_OPTION, 0x0004}, {FT_OPTION, 0x0008}, {FT_OPTION, 0x0024},
                         {FT_CHECK, 0x0004},  {FT_CHECK, 0x0008},  {FT_CHECK, 0x0024}};
    int i = 0;
    for (const Box& b : boxes) {
        // Options fill the first row and check boxes the second: i % 3 picks the column, 1600
        // units apart, and i / 3 the row, 400 units apart.
        DATAOBJECT* o = data(b.type, int16_t(100 + (i % 3) * 1600), int16_t(700 + (i / 3) * 400), 1400, 300);
        o->dmode = 0x0003;
        o->paper = 0;
        SETOBJSTRING(o, caption, -1);
        // The caption is both the object's own string and the value the host answers, each with
        // its own flags.
        draw.answers[o] = {caption, 0, b.flags, 0};
        ++i;
    }
    DATAOBJECT* cmd = data(FT_COMMAND, 100, 1700, 1400, 400);
    cmd->dmode = 0x0201;
    static char ok[] = "OK";
    draw.answers[cmd] = {ok, 0, 0, 0};
    DATAOBJECT* cmd2 = data(FT_COMMAND, 1800, 1700, 1400, 400);
    cmd2->dmode = 0x0007;
    cmd2->paper = 8;
    draw.answers[cmd2] = {ok, 0, 0x0004, 0};
    DATAOBJECT* text = data(FT_TEXTBOX, 3500, 1700, 2000, 800);
    text->dmode = 0x0087;
    static char words[] = "Text in a box that wraps over lines";
    // Flag 0x0001 marks the answer as text, which wraps inside the 2000 by 800 box.
    draw.answers[text] = {words, 0, 0x0001, 0};
    qxtest::Canvas c(576, 384);
    ASSERT_EQ(render(c), 0);
    golden(c, "controls.png");
}

}  // namespace

namespace {

class RenderPrint : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // QX_WINDIR names a per-process temporary directory for the printing test, which is
        // removed afterwards.
        dir_ = std::filesystem::temp_directory_path() / ("qxform_print_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        setenv("QX_WINDIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        RenderTest::TearDown();
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
};

TEST_F(RenderPrint, APagePrintedToPdfCarriesItsTexts) {
    auto* l = static_cast<LABELOBJECT*>(add(FT_LABEL, 500, 500, 3000, 400, "Printed label"));
    l->dmode = 0x0001;
    DATAOBJECT* t = data(FT_TEXTBOX, 500, 1200, 3000, 400);
    t->dmode = 0x0005;
    static char value[] = "Field value";
    draw.answers[t] = {value, 0, 0x0080, 0};
    FORMOBJECT* skip = add(FT_LABEL, 500, 2000, 3000, 400, "Not printed");
    // dmode 0x0101 keeps this label off the printed output, as the text search below checks.
    skip->dmode = 0x0101;
    HDC dc = CreateDC(kPdfDriver, kPdfDevice, "FILE:", nullptr);
    ASSERT_NE(dc, nullptr);
    // Page units are scaled to the printer's own resolution before rendering.
    SETFORMASPECT(ctx, uint16_t(GetDeviceCaps(dc, LOGPIXELSX)), uint16_t(GetDeviceCaps(dc, LOGPIXELSY)));
    const char* name = "Form page";
    // The document runs STARTDOC, the page render, NEWFRAME and ENDDOC in that order, and each
    // escape answers 1.
    ASSERT_EQ(Escape(dc, STARTDOC, int(std::strlen(name)), name, nullptr), 1);
    ASSERT_EQ(RENDERPAGE(ctx, dc, page, nullptr, 0xA7FF, 0), 0);
    ASSERT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 1);
    ASSERT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), 1);
    // The output file's name is read while the device context still exists.
    std::string file = printer_output_file(dc);
    DeleteDC(dc);
    std::string text;
    // pdftotext prints the PDF's text to standard output; both printable texts must appear there
    // and the skipped label must not.
    ASSERT_EQ(qxtest::run_command("pdftotext '" + file + "' -", &text), 0);
    EXPECT_NE(text.find("Printed label"), std::string::npos) << text;
    EXPECT_NE(text.find("Field value"), std::string::npos) << text;
    EXPECT_EQ(text.find("Not printed"), std::string::npos) << text;
}

}  // namespace
