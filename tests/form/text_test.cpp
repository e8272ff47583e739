// Text measuring of the form model: the single-line mark of text boxes and
// the soft breaks of label texts, which fall where DrawText breaks.
#include <gtest/gtest.h>

#include <string>

#include "form_host.h"
#include "qxplat/gdi.h"

using namespace formtest;

namespace {

class Text : public FormTest {
protected:
    // Lines DrawText makes of a text in Arial 10 at 96 ppi for a width.
    static int drawtext_lines(const std::string& text, int width) {
        qxplat::HDC ic = qxplat::CreateIC("DISPLAY", nullptr, nullptr, nullptr);
        qxplat::LOGFONT lf{};
        lf.lfHeight = -13;
        lf.lfWeight = 400;
        lf.lfPitchAndFamily = 0x22;
        strcpy(lf.lfFaceName, "Arial");
        qxplat::HFONT f = qxplat::CreateFontIndirect(&lf);
        qxplat::HGDIOBJ old = qxplat::SelectObject(ic, f);
        qxplat::RECT r{0, 0, width, 0};
        int h = qxplat::DrawText(ic, text.c_str(), -1, &r, qxplat::DT_WORDBREAK | qxplat::DT_CALCRECT | qxplat::DT_NOPREFIX);
        qxplat::RECT one{0, 0, width, 0};
        int lh = qxplat::DrawText(ic, "M", 1, &one, qxplat::DT_CALCRECT | qxplat::DT_SINGLELINE);
        qxplat::SelectObject(ic, old);
        qxplat::DeleteObject(f);
        qxplat::DeleteDC(ic);
        return lh ? h / lh : 0;
    }
    static int soft_lines(const char* text) {
        int n = 1;
        for (const char* p = text; (p = strstr(p, "\r\r\n")); p += 3) ++n;
        return n;
    }
};

TEST_F(Text, TextBoxSingleLineMarkFollowsItsHeight) {
    SETFORMUNITS(ctx, 2);
    DATAOBJECT* box = add_data(10, 10, 100, 8);
    EXPECT_TRUE(box->data_flags & DF_SINGLELINE);
    SELECTOBJ(page, box, nullptr);
    EXPECT_EQ(MODIFYOBJECT(ctx, page, 10, 10, 100, 60, 0, nullptr), 0);
    EXPECT_FALSE(box->data_flags & DF_SINGLELINE);
    DATAOBJECT* check = add_data(10, 200, 100, 8, nullptr, 0, FT_CHECK);
    EXPECT_FALSE(check->data_flags & DF_SINGLELINE);
}

TEST_F(Text, LabelBreaksWhereDrawTextBreaks) {
    const std::string text = "The quick brown fox jumps over the lazy dog and keeps running far away";
    SETFORMUNITS(ctx, 2);
    for (int width : {60, 100, 150, 300, 1000}) {
        SCOPED_TRACE(width);
        FORMOBJECT* label = add(FT_LABEL, 10, 10, int16_t(width), 20, text.c_str(), 0, 0x0002);
        const char* wrapped = GETOBJECTTEXT(label);
        EXPECT_EQ(soft_lines(wrapped), drawtext_lines(text, width));
        // Without its soft breaks the text is unchanged.
        std::string plain(wrapped);
        for (size_t at; (at = plain.find("\r\r\n")) != std::string::npos;) plain.erase(at, 3);
        EXPECT_EQ(plain, text);
        // Wrapped height: one line of M per line.
        FORMRECT r;
        GETOBJECTRECT(ctx, label, &r);
        EXPECT_GE(r.bottom - r.top + 1, soft_lines(wrapped) * 14);
        DROPOBJECT(ctx, label);
    }
}

TEST_F(Text, BreakingAgainIsStableAndFollowsTheWidth) {
    SETFORMUNITS(ctx, 2);
    FORMOBJECT* label = add(FT_LABEL, 10, 10, 80, 20, "alpha beta gamma delta", 0, 0x0002);
    std::string first = GETOBJECTTEXT(label);
    EXPECT_GT(soft_lines(first.c_str()), 1);
    SELECTOBJ(page, label, nullptr);
    SETFORMTEXTATTR(ctx, page, 0x0004);  // italic: wrapped again
    SETFORMTEXTATTR(ctx, page, 0x0008);
    EXPECT_EQ(first, GETOBJECTTEXT(label));
    ASSERT_EQ(MODIFYOBJECT(ctx, page, 10, 10, 600, 20, 0, nullptr), 0);
    EXPECT_STREQ(GETOBJECTTEXT(label), "alpha beta gamma delta");
}

TEST_F(Text, LabelPlacedAtItsReferencePoint) {
    SETFORMUNITS(ctx, 2);
    FORMOBJECT* label = add(FT_LABEL, 50, 40, 0, 0, "Total", 0, 0x0001);
    auto* l = static_cast<LABELOBJECT*>(label);
    FORMRECT r;
    GETOBJECTRECT(ctx, label, &r);
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 40 - l->ref_offset);
    EXPECT_GT(r.right, 60);
    // Near the top the label starts at 0 and the offset is the point's own.
    FORMOBJECT* high = add(FT_LABEL, 50, 3, 0, 0, "Total", 0, 0x0001);
    EXPECT_EQ(high->rect.top, 0);
    EXPECT_EQ(static_cast<LABELOBJECT*>(high)->ref_offset, 3);
}

}  // namespace
