// Lines, rectangles and ellipses: end points, styles, sections and the
// view style. Every setter redraws the form (the line's points only after
// success).
#include "objects/forms/controls.h"
#include "objects/forms/names.h"
#include "qx/msgnum.h"

namespace qx::objects::forms {

using namespace core;

// Registers the members of line, rectangle and other shape form controls and supplies their
// property accessors, each a thin wrapper over one form-library record call chosen by a template
// argument. define_shape_members hides the font, tab and focus members, then adds coordinate,
// style, section and view-style properties according to the control type. Getters return the
// library's error before touching out. Setters redraw the owning form: set_point only when the
// library call succeeds, the others whatever the result.
uint16_t get_view_style(DMLVALUE* out, OBJECT* o);
uint16_t set_view_style(const DMLVALUE* v, OBJECT* o);

namespace {

// Redraws the owning form and passes err through unchanged, so a setter that uses it redraws even
// when its library call failed.
uint16_t redraw(OBJECT* o, uint16_t err) {
    OBFORMREDRAW(owning_form(o));
    return err;
}

// Which picks left, top, right or bottom of the object's rectangle (0 to 3), so get_point<0> to
// get_point<3> serve X1, Y1, X2 and Y2 of a line.
template <int Which>
uint16_t get_point(DMLVALUE* out, OBJECT* o) {
    FORMRECT r{};
    if (uint16_t err = GETOBJECTRECT(control_context(o), record_of(o), &r)) return err;
    const int32_t values[4] = {r.left, r.top, r.right, r.bottom};
    return int_value(out, values[Which]);
}
template <int Which>
uint16_t set_point(const DMLVALUE* v, OBJECT* o) {
    // Only the chosen coordinate carries the new value and the other three go to MODLINEXYXY as
    // -1; e.g. set_point<2> with 150 calls it with -1, -1, 150, -1.
    int16_t values[4] = {-1, -1, -1, -1};
    values[Which] = v->v.i16;
    const uint16_t err =
        MODLINEXYXY(control_context(o), record_of(o), values[0], values[1], values[2], values[3]);
    if (!err) OBFORMREDRAW(owning_form(o));
    return err;
}

// Kind selects the style word read or written: as registered below, 1 serves border width, 2 fore
// pattern and 3 step width.
template <uint16_t Kind>
uint16_t get_style(DMLVALUE* out, OBJECT* o) {
    uint16_t w = 0;
    if (uint16_t err = GETOBJSTYLE(record_of(o), Kind, &w)) return err;
    return int_value(out, w);
}
template <uint16_t Kind>
uint16_t set_style(const DMLVALUE* v, OBJECT* o) {
    // The signed value is reinterpreted as an unsigned word, so -1 would arrive as 65535.
    return redraw(o, SETOBJSTYLE(record_of(o), Kind, static_cast<uint16_t>(v->v.i16)));
}

// Which 0 reads the first value of the pair (kSectionHId), 1 the second (kSectionVId).
template <int Which>
uint16_t get_section(DMLVALUE* out, OBJECT* o) {
    uint16_t a = 0, b = 0;
    if (uint16_t err = GETOBJSECTION(record_of(o), &a, &b)) return err;
    return int_value(out, Which == 0 ? a : b);
}
template <int Which>
uint16_t set_section(const DMLVALUE* v, OBJECT* o) {
    // The value not being set is passed as -1, so each call gives only one of the pair; e.g.
    // set_section<1> with 5 sends -1, 5.
    return redraw(o, SETOBJSECTION(record_of(o), Which == 0 ? v->v.i16 : -1, Which == 1 ? v->v.i16 : -1));
}

uint16_t get_rect_style(DMLVALUE* out, OBJECT* o) {
    uint32_t d = 0;
    if (uint16_t err = GETOBJDMODE(record_of(o), &d)) return err;
    // Bits are tested in the order 0x1000, 0x4000, 0x100 and the first match wins: a mode with
    // both 0x1000 and 0x100 reads 1, one with none of them reads 0.
    return int_value(out, (d & 0x1000) ? 1 : (d & 0x4000) ? 2 : (d & 0x100) ? 3 : 0);
}
uint16_t set_rect_style(const DMLVALUE* v, OBJECT* o) {
    // Indexed by the style 0 to 3; the & 3 keeps any value inside the four entries, so 5 picks
    // entry 1 (0x9200).
    static const uint32_t kRequests[] = {0xA200, 0x9200, 0x6200, 0xA100};
    return redraw(o, SETOBJDMODE(record_of(o), kRequests[v->v.i16 & 3]));
}

}  // namespace

// Each type branch returns, so a type receives one property set; all properties carry
// RF_NOGENERATE and explicit integer ranges.
void define_shape_members(uint16_t type, OBCLASSDESC* desc) {
    constexpr uint16_t G = RF_NOGENERATE;
    static const uint16_t kNoFonts[] = {
        kDBCopyId,   kFontBoldId,   kFontItalicId,  kFontUnderlineId,  kFontStringId, kFontNameId,
        kFontSizeId, kFontDeviceId, kFontPitchId,   kFontCharSetId,    kTabIndexId,   kTabStopId,
        kReadOnlyId, kFocusId,      kDetailBlockId, kDetailBlockRowId, kSetFocusId};
    for (uint16_t id : kNoFonts) HIDEMEMBER(id, desc);
    // Lines hide colours, box position, size and Enabled, and take their end points in 0 to 32767
    // instead.
    if (type == FT_LINE) {
        static const uint16_t kHidden[] = {kBackColorId,     kBorderColorId, kBackVisibleId,
                                           kBorderVisibleId, kLeftId,        kTopId,
                                           kWidthId,         kHeightId,      kEnabledId};
        for (uint16_t id : kHidden) HIDEMEMBER(id, desc);
        ADDPROPERTY(kX1Id, MT_INTEGER, get_point<0>, set_point<0>, G, nullptr, 0, 32767, desc);
        ADDPROPERTY(kY1Id, MT_INTEGER, get_point<1>, set_point<1>, G, nullptr, 0, 32767, desc);
        ADDPROPERTY(kX2Id, MT_INTEGER, get_point<2>, set_point<2>, G, nullptr, 0, 32767, desc);
        ADDPROPERTY(kY2Id, MT_INTEGER, get_point<3>, set_point<3>, G, nullptr, 0, 32767, desc);
        ADDPROPERTY(kBorderWidthId, MT_INTEGER, get_style<1>, set_style<1>, G, nullptr, 0, 20, desc);
        return;
    }
    // Every non-line type gets the fore pattern; rectangles then add sections and their own view
    // style, any remaining type the shared view style.
    ADDPROPERTY(kForePatternId, MT_INTEGER, get_style<2>, set_style<2>, G, nullptr, 0, 15, desc);
    if (type == FT_RECTANGLE) {
        ADDPROPERTY(kBorderWidthId, MT_INTEGER, get_style<1>, set_style<1>, G, nullptr, 0, 20, desc);
        ADDPROPERTY(kStepWidthId, MT_INTEGER, get_style<3>, set_style<3>, G, nullptr, 0, 20, desc);
        ADDPROPERTY(kSectionHId, MT_INTEGER, get_section<0>, set_section<0>, G, nullptr, 0, 32767, desc);
        ADDPROPERTY(kSectionVId, MT_INTEGER, get_section<1>, set_section<1>, G, nullptr, 0, 32767, desc);
        ADDPROPERTY(kRectViewStyleId, MT_INTEGER, get_rect_style, set_rect_style, G, nullptr, 0, 3, desc);
        return;
    }
    ADDPROPERTY(kStepWidthId, MT_INTEGER, get_style<3>, set_style<3>, G, nullptr, 0, 20, desc);
    ADDPROPERTY(kViewStyleId, MT_INTEGER, get_view_style, set_view_style, G, nullptr, 0, 2, desc);
    ADDPROPERTY(kBorderWidthId, MT_INTEGER, get_style<1>, set_style<1>, G, nullptr, 0, 20, desc);
}

}  // namespace qx::objects::forms
