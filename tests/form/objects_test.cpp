// Objects: construction, class-ranked placement, the font table, copies and
// reading attributes back into the context.
#include <gtest/gtest.h>

#include "form_host.h"

using namespace formtest;

namespace {

class Objects : public FormTest {};

TEST_F(Objects, RectangleOfZeroSizeIsOneUnit) {
    // A width and height of 0 still give a one-unit box, so right is left + 1 and bottom is top +
    // 1 (100 to 101, 200 to 201).
    FORMOBJECT* r = add(FT_RECTANGLE, 100, 200, 0, 0);
    EXPECT_EQ(r->rect.left, 100);
    EXPECT_EQ(r->rect.right, 101);
    EXPECT_EQ(r->rect.bottom, 201);
    // A negative origin is expected to be clamped to 0, with the right edge at 9 rather than 5 or
    // 10.
    FORMOBJECT* n = add(FT_RECTANGLE, -5, -5, 10, 10);
    EXPECT_EQ(n->rect.left, 0);
    EXPECT_EQ(n->rect.right, 9);
    // Both rectangles must have been reported to the host, each as an event of kind 1.
    EXPECT_EQ(host.count(1, FT_RECTANGLE), 2);
    // Type 12 is refused with 246, and a null context is refused with 41 before the type is looked
    // at.
    EXPECT_EQ(ADDOBJECT(ctx, page, 12, 0, 0, 1, 1, nullptr, nullptr), 246);
    EXPECT_EQ(ADDOBJECT(nullptr, page, 3, 0, 0, 1, 1, nullptr, nullptr), 41);
}

TEST_F(Objects, LineKeepsItsPointOrderWithRounding) {
    // After SETFORMUNITS(ctx, 2) the stored coordinates are no longer the raw inputs. The expected
    // values pin both the unit conversion and the rounding of the start and end points.
    SETFORMUNITS(ctx, 2);
    FORMOBJECT* l = add(FT_LINE, 50, 10, 10, 30);
    // x: 50 is the larger, so it is an end coordinate; 10 a start.
    EXPECT_EQ(l->rect.left, 531);
    EXPECT_EQ(l->rect.right, 105);
    EXPECT_EQ(l->rect.top, 105);
    EXPECT_EQ(l->rect.bottom, 322);
}

TEST_F(Objects, ClassRankingPlacesNewObjects) {
    uint8_t values[6] = {2, 3, 4, 5, 0, 1};  // ranking 4, 5, 0, 1, 2, 3: labels at the back
    PAGEHIERARCHY(page, values, 2);
    // New objects are slotted into the list by the rank of their class rather than appended, so
    // the label stays ahead of the textbox and the rectangle.
    FORMOBJECT* label = add(FT_LABEL, 100, 100, 500, 200, "Name");
    FORMOBJECT* box = add(FT_TEXTBOX, 100, 400, 500, 200);
    FORMOBJECT* rect = add(FT_RECTANGLE, 0, 0, 100, 100);
    EXPECT_EQ(objects(), (std::vector<FORMOBJECT*>{label, box, rect}));
    // A second label lands after the first label but before the textbox, so objects of one class
    // keep their order of insertion.
    FORMOBJECT* label2 = add(FT_LABEL, 100, 700, 500, 200, "Other");
    EXPECT_EQ(objects(), (std::vector<FORMOBJECT*>{label, label2, box, rect}));
    // The ellipse's class rank puts it at the front of the list.
    FORMOBJECT* ellipse = add(FT_ELLIPSE, 0, 0, 100, 100);
    EXPECT_EQ(objects().front(), ellipse);
    // TOFRONT succeeds, and the ellipse is still first.
    EXPECT_EQ(TOFRONT(page), 0);
    EXPECT_EQ(objects().front(), ellipse);
}

TEST_F(Objects, FontTableReusesAndFills) {
    FORMOBJECT* a = add(FT_LABEL, 0, 0, 100, 100, "A");
    FORMOBJECT* b = add(FT_LABEL, 0, 200, 100, 100, "B");
    // Both labels take font index 0, the current font already in the table, so nothing is added.
    EXPECT_EQ(static_cast<LABELOBJECT*>(a)->font, 0);
    EXPECT_EQ(static_cast<LABELOBJECT*>(b)->font, 0);
    FONTLISTENTRY font{};
    // Each add with a new current face appends one entry: 254 new faces plus entry 0 fill the
    // table to 255.
    for (int i = 1; i < 255; ++i) {
        snprintf(font.face, sizeof font.face, "Face %d", i);
        SETFORMFONT(ctx, nullptr, &font, 0);
        ASSERT_NE(add(FT_LABEL, 0, 0, 10, 10, "x"), nullptr);
    }
    EXPECT_EQ(form->fonts.count, 255u);
    // A 256th face has no room, so both the label add and the textbox add fail with 88.
    snprintf(font.face, sizeof font.face, "Face 256");
    SETFORMFONT(ctx, nullptr, &font, 0);
    ADDOBJPARAMS p{"x", 0, 0, nullptr};
    EXPECT_EQ(ADDOBJECT(ctx, page, FT_LABEL, 0, 0, 10, 10, &p, nullptr), 88);
    EXPECT_EQ(ADDOBJECT(ctx, page, FT_TEXTBOX, 0, 0, 10, 10, &p, nullptr), 88);
    // Face 1 was stored at index 1 and so on, so Face 7 is found again at index 7 and no entry is
    // appended.
    snprintf(font.face, sizeof font.face, "Face 7");
    SETFORMFONT(ctx, nullptr, &font, 0);
    FORMOBJECT* again = add(FT_LABEL, 0, 0, 10, 10, "y");
    EXPECT_EQ(static_cast<LABELOBJECT*>(again)->font, 7);
}

TEST_F(Objects, NoFontFaceGivesInsufficientMemory) {
    // GETFORMCONTEXT(nullptr, heap) gives a context with no font face. Objects that need a font
    // fail with 88, while a rectangle is still added.
    FORMCONTEXT* bare = GETFORMCONTEXT(nullptr, heap);
    ADDOBJPARAMS p{"x", 0, 0, nullptr};
    EXPECT_EQ(ADDOBJECT(bare, page, FT_LABEL, 0, 0, 10, 10, &p, nullptr), 88);
    EXPECT_EQ(ADDOBJECT(bare, page, FT_CHECK, 0, 0, 10, 10, &p, nullptr), 88);
    EXPECT_EQ(ADDOBJECT(bare, page, FT_RECTANGLE, 0, 0, 10, 10, &p, nullptr), 0);
    RELEASEFORMCONTEXT(bare);
}

TEST_F(Objects, LabelTextLimit) {
    // 4001 characters is one over the label limit. After pop_back the 4000-character text is
    // accepted and stored in full.
    std::string big(4001, 'a');
    ADDOBJPARAMS p{big.c_str(), 0, 0, nullptr};
    EXPECT_EQ(ADDOBJECT(ctx, page, FT_LABEL, 0, 0, 10, 10, &p, nullptr), 88);
    big.pop_back();
    p.text = big.c_str();
    EXPECT_EQ(ADDOBJECT(ctx, page, FT_LABEL, 0, 0, 10, 10, &p, nullptr), 0);
    EXPECT_EQ(strlen(GETOBJECTTEXT(p.object)), 4000u);
}

TEST_F(Objects, HostRefusalRemovesTheObject) {
    // The host refuses ellipses, so the object is removed again: 343 is returned and the page
    // stays empty.
    host.refuse_type = FT_ELLIPSE;
    ADDOBJPARAMS p{nullptr, 0, 0, nullptr};
    EXPECT_EQ(ADDOBJECT(ctx, page, FT_ELLIPSE, 0, 0, 10, 10, &p, "E"), 343);
    EXPECT_EQ(GETOBJECTCOUNT(page), 0);
    // No event of kind 2 reaches the host for the removed object.
    EXPECT_EQ(host.count(2), 0);
    // A 31-character name is refused with 33, and no object is left behind.
    std::string long_name(31, 'n');
    EXPECT_EQ(ADDOBJECT(ctx, page, FT_RECTANGLE, 0, 0, 10, 10, &p, long_name.c_str()), 33);
    EXPECT_EQ(GETOBJECTCOUNT(page), 0);
}

TEST_F(Objects, NamesFromTheHostAndTheCaller) {
    ADDOBJPARAMS p{nullptr, 0, 0, nullptr};
    ASSERT_EQ(ADDOBJECT(ctx, page, FT_RECTANGLE, 0, 0, 10, 10, &p, "Box"), 0);
    char name[40];
    // GETFOBJNAME is limited to 30 characters here; the buffer has room for 40.
    GETFOBJNAME(p.object, name, 30);
    EXPECT_STREQ(name, "Box");
    // With no name given, the name comes from the host.
    ASSERT_EQ(ADDOBJECT(ctx, page, FT_RECTANGLE, 0, 0, 10, 10, &p, nullptr), 0);
    GETFOBJNAME(p.object, name, 30);
    EXPECT_EQ(std::string(name).rfind("Obj", 0), 0u);  // made up by the host
    // A 31-character name is refused with 33, and the host-made name is kept.
    EXPECT_EQ(SETFOBJNAME(p.object, std::string(31, 'x').c_str(), 0), 33);
    GETFOBJNAME(p.object, name, 30);
    EXPECT_EQ(std::string(name).rfind("Obj", 0), 0u);
    uint32_t ud = 0;
    // The add also gave the object nonzero user data.
    GETOBJUDATA(p.object, &ud);
    EXPECT_NE(ud, 0u);
}

TEST_F(Objects, CopyAcrossFormsTranslatesTheFont) {
    FORMOBJECT* label = add(FT_LABEL, 0, 0, 100, 100, "Copy me");
    FORMRECORD* other = nullptr;
    // A second form with its own page, created through Host::get_info, is the copy target.
    ASSERT_EQ(CREATEFORM(ctx, 0, 0, &Host::get_info, 0, &other, nullptr), 0);
    FONTLISTENTRY f2{};
    strcpy(f2.face, "Courier New");
    PAGERECORD* op = static_cast<PAGERECORD*>(other->page);
    // Courier New goes into the other form first, so its font table differs from this one and the
    // label's font must be translated.
    SETFORMFONT(ctx, nullptr, &f2, 0);
    ADDOBJPARAMS p{"z", 0, 0, nullptr};
    ADDOBJECT(ctx, op, FT_LABEL, 0, 0, 10, 10, &p, nullptr);
    FORMOBJECT* copy = nullptr;
    ASSERT_EQ(COPYOBJECT(ctx, page, label, op, 0, &copy), 0);
    EXPECT_EQ(static_cast<LABELOBJECT*>(copy)->font, 1);  // Arial appended to the other form
    // A copy across forms shares the text: it carries FH2_SHARED and FH1_NONOTIFY and has the same
    // text pointer as the original.
    EXPECT_TRUE(copy->flags2 & FH2_SHARED);
    EXPECT_TRUE(copy->flags1 & FH1_NONOTIFY);
    EXPECT_EQ(GETOBJECTTEXT(copy), GETOBJECTTEXT(label));
    FORMOBJECT* same = nullptr;
    ASSERT_EQ(COPYOBJECT(ctx, page, label, page, 0, &same), 0);
    EXPECT_EQ(static_cast<LABELOBJECT*>(same)->font, 0);
    EXPECT_EQ(DROPOBJECT(ctx, same), 0);
    EXPECT_STREQ(GETOBJECTTEXT(label), "Copy me");  // a sharing copy frees nothing
    // Dropping the cross-form copy and then the other form must also succeed.
    EXPECT_EQ(DROPOBJECT(ctx, copy), 0);
    EXPECT_EQ(DROPFORM(ctx, other), 0);
}

TEST_F(Objects, CopyOptionsForDataObjects) {
    // SETFIELDEXTRA(ctx, 8) gives each data object an 8-byte extra area, which is then filled with
    // a marker.
    SETFIELDEXTRA(ctx, 8);
    DATAOBJECT* d = add_data(0, 0);
    void* area = nullptr;
    GETDATAINFO(d, nullptr, nullptr, &area);
    ASSERT_NE(area, nullptr);
    memcpy(area, "HOSTDATA", 8);
    FORMOBJECT* c = nullptr;
    // With all three option bits set, the copy brings the extra area's bytes along and gets data
    // number 2. With no bits set, the copy has no area.
    ASSERT_EQ(COPYOBJECT(ctx, page, d, page, 0x01 | 0x02 | 0x04, &c), 0);
    GETDATAINFO(c, nullptr, nullptr, &area);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(memcmp(area, "HOSTDATA", 8), 0);
    EXPECT_EQ(static_cast<DATAOBJECT*>(c)->data_number, 2);
    ASSERT_EQ(COPYOBJECT(ctx, page, d, page, 0, &c), 0);
    GETDATAINFO(c, nullptr, nullptr, &area);
    EXPECT_EQ(area, nullptr);
    // A page pointer passed as the object is refused with 246.
    EXPECT_EQ(COPYOBJECT(ctx, page, reinterpret_cast<FORMOBJECT*>(page), page, 0, &c), 246);
}

TEST_F(Objects, SetFormContextTakesTheObjectsAttributes) {
    // The attributes current when the line is made are stored in it. The context is then changed,
    // so the read-back shows which values came from the line.
    SETFORMPEN(ctx, nullptr, 4);
    SETFORMPATTERN(ctx, nullptr, 6);
    SETFORMSTEP(ctx, nullptr, 9);
    SETFORMLINE(ctx, nullptr, 7);
    FORMOBJECT* line = add(FT_LINE, 0, 0, 100, 0);
    SETFORMPEN(ctx, nullptr, 1);
    SETFORMPATTERN(ctx, nullptr, 2);
    SETFORMLINE(ctx, nullptr, 1);
    SETFORMOUTLINE(ctx, nullptr, 12);
    // With dmode set to all ones, only the bits in mask 0x0521 are replaced from the line, giving
    // 0xFFFF with 0x0520 cleared.
    ctx->dmode = 0xFFFF;
    EXPECT_EQ(SETFORMCONTEXT(ctx, form, line), 0);
    uint16_t v;
    GETFORMPEN(ctx, &v);
    EXPECT_EQ(v, 4);
    GETFORMLINE(ctx, &v);
    EXPECT_EQ(v, 7);
    GETFORMPATTERN(ctx, &v);
    EXPECT_EQ(v, 2);  // a line leaves outline, pattern and step alone
    GETFORMOUTLINE(ctx, &v);
    EXPECT_EQ(v, 12);
    EXPECT_EQ(ctx->dmode, uint16_t((0xFFFF & ~0x0521) | (0x0001 & 0x0521)));
    // A command data object brings a step of 3, replacing the 9 set earlier.
    DATAOBJECT* cmd = add_data(0, 0, 100, 100, nullptr, 0, FT_COMMAND);
    SETFORMCONTEXT(ctx, form, cmd);
    GETFORMSTEP(ctx, &v);
    EXPECT_EQ(v, 3);
    // Passing the form itself as the object fails with 246.
    EXPECT_EQ(SETFORMCONTEXT(ctx, form, form), 246);
}

}  // namespace
