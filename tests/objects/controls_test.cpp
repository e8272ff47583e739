// The control classes over forms in memory: the members every control
// shares, buttons and their texts, text boxes on report forms, the drawing
// objects and the list controls.
#include "forms_support.h"
#include "qx/msgnum.h"

namespace {

using namespace formtest;
namespace msg = qx::msg;
using OBJECT = qx::objects::core::OBJECT;

// Adds nothing to FormsTest; it only names the suite so each test below runs with that fixture.
class Controls : public FormsTest {};

// Turns a form record into the control object that stands for it, so the tests reach properties
// and methods through the object layer rather than the record.
OBJECT* object_of_record(FORMOBJECT* r) {
    return OBOFRECORD(r);
}

// Reads the object's formula text through its record. The buffer starts zeroed, so a read that
// writes nothing gives "". The cast assumes the object is a form control.
std::string formula(OBJECT* o) {
    char text[260] = {};
    GETOBJFORMULA(static_cast<FORMCONTROLREC*>(o)->record, text, sizeof text);
    return text;
}

// Move with one argument changes only Left: Top, Width and Height are captured first and must come
// back unchanged.
TEST_F(Controls, PlacingAndOrdering) {
    TestForm f("PLACES");
    OBJECT* box = object_of_record(f.add(FT_TEXTBOX, "Amount"));
    const int32_t top = get_int(box, "Top"), width = get_int(box, "Width"), height = get_int(box, "Height");
    ASSERT_EQ(call(box, "Move", {30}), 0);
    EXPECT_EQ(get_int(box, "Left"), 30);
    EXPECT_EQ(get_int(box, "Top"), top);
    EXPECT_EQ(get_int(box, "Width"), width);
    EXPECT_EQ(get_int(box, "Height"), height);
    // Four arguments with zero width and height are still accepted.
    EXPECT_EQ(call(box, "Move", {10, 20, 0, 0}), 0);
    // Each row gives a method, its arguments and the message number expected, with 0 meaning
    // success. Move refuses a negative place, no arguments and a string. ZOrder takes no argument
    // or one, accepts 1 and refuses 2.
    const struct {
        const char* method;
        std::vector<Arg> args;
        uint16_t expected;
    } cases[] = {
        {"Move", {-1}, msg::kInvalidParameter},
        {"Move", {}, msg::kMethodArgumentCountMismatch},
        {"Move", {"x"}, msg::kNumericMethodArgumentExpected},
        {"ZOrder", {2}, msg::kInvalidParameter},
        {"ZOrder", {}, 0},
        {"ZOrder", {1}, 0},
        {"ZOrder", {0, 1}, msg::kMethodArgumentCountMismatch},
    };
    // The method name goes into the failure message so a failing row can be told apart.
    for (const auto& c : cases) EXPECT_EQ(call(box, c.method, c.args), c.expected) << c.method;
}

// TabStop reads as -1 by default. Font and colour properties read back as they were set.
TEST_F(Controls, FlagsAndFonts) {
    TestForm f("FLAGS");
    OBJECT* box = object_of_record(f.add(FT_TEXTBOX, "Amount"));
    EXPECT_EQ(get_int(box, "TabStop"), -1);
    ASSERT_EQ(set_int(box, "TabStop", 0), 0);
    EXPECT_EQ(get_int(box, "TabStop"), 0);
    uint16_t flags = 0;
    // Once TabStop is 0, the record's data flags carry the 2 bit, so the property is kept in the
    // form record and not only in the object.
    DATAFLAGS(reinterpret_cast<DATAOBJECT*>(static_cast<FORMCONTROLREC*>(box)->record), &flags, 1);
    EXPECT_TRUE(flags & 2);
    // Char set 2 is refused while 255 is kept.
    EXPECT_EQ(set_int(box, "FontCharSet", 2), msg::kInvalidParameter);
    EXPECT_EQ(set_int(box, "FontCharSet", 255), 0);
    EXPECT_EQ(get_int(box, "FontCharSet"), 255);
    ASSERT_EQ(set_text(box, "FontName", "Courier"), 0);
    EXPECT_EQ(get_text(box, "FontName"), "Courier");
    ASSERT_EQ(set_int(box, "FontBold", -1), 0);
    EXPECT_EQ(get_int(box, "FontBold"), -1);
    ASSERT_EQ(set_int(box, "ForeColor", 9), 0);
    EXPECT_EQ(get_int(box, "ForeColor"), 9);
}

// Once the text box belongs to a detail block, only placing is refused: Left and Move fail with
// the detail message, while ForeColor still succeeds.
TEST_F(Controls, InsideABlockOnlyPlacingIsRefused) {
    TestForm f("INBLOCK");
    DETAILBLOCK* block = nullptr;
    ASSERT_EQ(CREATEDB(f.instance.context, f.instance.current_page, &block, "Rows"), 0);
    FORMOBJECT* text = f.add(FT_TEXTBOX, "Amount");
    ASSERT_EQ(ADDDBOBJ(f.instance.context, block, reinterpret_cast<DATAOBJECT*>(text)), 0);
    OBJECT* box = object_of_record(text);
    EXPECT_EQ(set_int(box, "Left", 5), msg::kCantPerformOperationOnObjectInADetail);
    EXPECT_EQ(call(box, "Move", {5}), msg::kCantPerformOperationOnObjectInADetail);
    EXPECT_EQ(set_int(box, "ForeColor", 5), 0);
    // DBCopy takes a copy number from 1 up. Copy 1 gives back the box itself, and DetailBlock
    // gives the block's object.
    EXPECT_EQ(call(box, "DBCopy", {0}), msg::kInvalidParameter);
    EXPECT_EQ(call(box, "DBCopy", {-3}), msg::kInvalidParameter);
    OBARGS args;
    ASSERT_EQ(call(box, "DBCopy", {1}, &args), 0);
    EXPECT_EQ(qx::objects::core::object_of(&args.result), box);
    DMLVALUE v{};
    ASSERT_EQ(box->GetProperty(member(box, "DetailBlock"), &v), 0);
    EXPECT_EQ(qx::objects::core::object_of(&v), OBOFRECORD(block));
}

// A check box keeps ValueOn and ValueOff in one formula joined by "~".
TEST_F(Controls, CheckBoxTexts) {
    TestForm f("TICKS");
    OBJECT* tick = object_of_record(f.add(FT_CHECK, "Tick"));
    ASSERT_EQ(SETOBJFORMULA(static_cast<FORMCONTROLREC*>(tick)->record, "Y", 1), 0);
    EXPECT_EQ(get_text(tick, "ValueOn"), "Y");
    EXPECT_EQ(get_text(tick, "ValueOff"), "");
    ASSERT_EQ(set_text(tick, "ValueOff", "N"), 0);
    EXPECT_EQ(formula(tick), "Y~N");
    // The limit is on that joined formula. With 127 characters off, 127 on makes 127+1+127 = 255
    // and is refused, while 126 on makes 254 and is accepted.
    ASSERT_EQ(set_text(tick, "ValueOff", std::string(127, 'n')), 0);
    EXPECT_EQ(set_text(tick, "ValueOn", std::string(127, 'y')), msg::kStringTooLong);
    EXPECT_EQ(set_text(tick, "ValueOn", std::string(126, 'y')), 0);
    OBJECT* option = object_of_record(f.add(FT_OPTION, "Choice"));
    // In an option's values and caption, a "~" that is given is stored and read back as a double
    // quote.
    ASSERT_EQ(set_text(option, "ValueOn", "A~B"), 0);
    EXPECT_EQ(formula(option), "A\"B");
    ASSERT_EQ(set_text(option, "Caption", "say ~hi~"), 0);
    EXPECT_EQ(get_text(option, "Caption"), "say \"hi\"");
    // Unbound: the state the program gave it, kept when unbinding.
    ASSERT_EQ(set_int(tick, "Value", -1), 0);
    // Clearing ControlSource unbinds the box without resetting Value.
    ASSERT_EQ(set_text(tick, "ControlSource", ""), 0);
    EXPECT_EQ(get_int(tick, "Value"), -1);
}

// Runs a program first so that the array names$ and the string flag$ exist for the box to bind to.
TEST_F(Controls, ControlSourcesReadTheirElement) {
    open_and_run({"DIM names$(5)", "flag$ = \"\"", "END"});
    TestForm f("SOURCES");
    OBJECT* tick = object_of_record(f.add(FT_CHECK, "Tick"));
    const struct {
        const char* given;
        const char* read;
    } cases[] = {{"names$(3)", "names$(3)"}, {"names$(0)", "names$"}, {"flag$", "flag$"}, {"", ""}};
    for (const auto& c : cases) {
        ASSERT_EQ(set_text(tick, "ControlSource", c.given), 0) << c.given;
        EXPECT_EQ(get_text(tick, "ControlSource"), c.read) << c.given;
    }
    // 61 characters is refused as too long a name.
    EXPECT_EQ(set_text(tick, "ControlSource", std::string(61, 'a')), msg::kNameTooLong);
    ASSERT_EQ(set_text(tick, "ControlSource", "flag$"), 0);
    // While bound to a variable, Value cannot be set by the program.
    EXPECT_EQ(set_int(tick, "Value", 0), msg::kCantSetProperty);
}

TEST_F(Controls, CommandButtons) {
    TestForm f("BUTTONS");
    OBJECT* first = object_of_record(f.add(FT_COMMAND, "First"));
    OBJECT* second = object_of_record(f.add(FT_COMMAND, "Second"));
    // Only one button keeps Value at -1: setting it on the second clears it on the first.
    ASSERT_EQ(set_int(first, "Value", -1), 0);
    ASSERT_EQ(set_int(second, "Value", -1), 0);
    EXPECT_EQ(get_int(first, "Value"), 0);
    EXPECT_EQ(get_int(second, "Value"), -1);
    // Slot 0 holds the button's port object, which carries Procedure. A button refuses to have
    // both a Procedure and a Command, whichever is set first, and the refused setting leaves
    // Procedure empty.
    OBJECT* port = first->slots[0];
    ASSERT_EQ(set_text(port, "Procedure", "clicked"), 0);
    EXPECT_EQ(set_text(first, "Command", "SELECT NEXT"), msg::kCommandButtonsCantHaveBothAnOnClickEvent);
    ASSERT_EQ(set_text(second, "Command", "SELECT NEXT"), 0);
    EXPECT_EQ(set_text(second->slots[0], "Procedure", "clicked"),
              msg::kCommandButtonsCantHaveBothAnOnClickEvent);
    EXPECT_EQ(get_text(second->slots[0], "Procedure"), "");
}

TEST_F(Controls, TextBoxOptionsOfTheTwoKindsOfForm) {
    // The false argument makes a report form. There Aggregate is kept, but MaxLength is accepted
    // and still reads 0.
    TestForm report("REPORT", false);
    OBJECT* sum = object_of_record(report.add(FT_TEXTBOX, "Total"));
    ASSERT_EQ(set_int(sum, "Aggregate", 10), 0);
    EXPECT_EQ(get_int(sum, "Aggregate"), 10);
    ASSERT_EQ(set_int(sum, "Aggregate", 0), 0);
    EXPECT_EQ(get_int(sum, "Aggregate"), 0);
    ASSERT_EQ(set_int(sum, "MaxLength", 20), 0);
    EXPECT_EQ(get_int(sum, "MaxLength"), 0);
    // On a window form the reverse holds: MaxLength is kept and Aggregate stays 0. ValidationRule
    // and Calculation cannot be set through these properties.
    TestForm window("WINDOW");
    OBJECT* box = object_of_record(window.add(FT_TEXTBOX, "Name"));
    ASSERT_EQ(set_int(box, "MaxLength", 20), 0);
    EXPECT_EQ(get_int(box, "MaxLength"), 20);
    EXPECT_EQ(get_int(box, "Aggregate"), 0);
    ASSERT_EQ(set_int(box, "UniqueFieldFormat", 2), 0);
    ASSERT_EQ(set_int(box, "UniqueFieldFormat", 1), 0);
    EXPECT_EQ(get_int(box, "UniqueFieldFormat"), 1);
    EXPECT_EQ(set_text(box, "ValidationRule", "x > 1"), msg::kPropertyIsReadOnly);
    EXPECT_EQ(set_text(box, "Calculation", "1 + 1"), msg::kPropertyIsReadOnly);
}

TEST_F(Controls, LinesAndRectangles) {
    TestForm f("SHAPES");
    OBJECT* line = object_of_record(f.add(FT_LINE, "Rule"));
    // Move with two arguments sets only the first end, X1 and Y1. X2 and Y2 keep 30 and 40, so the
    // line is reshaped rather than shifted.
    ASSERT_EQ(call(line, "Move", {10, 20, 30, 40}), 0);
    ASSERT_EQ(call(line, "Move", {100, 200}), 0);
    const int32_t expected[] = {100, 200, 30, 40};
    const char* names[] = {"X1", "Y1", "X2", "Y2"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(get_int(line, names[i]), expected[i]) << names[i];
    ASSERT_EQ(set_int(line, "X2", 5), 0);
    EXPECT_EQ(get_int(line, "X1"), 100);
    EXPECT_EQ(get_int(line, "X2"), 5);
    // A line has no Left member at all.
    EXPECT_EQ(OBFINDMEMBER("Left", line->desc), nullptr);
    OBJECT* box = object_of_record(f.add(FT_RECTANGLE, "Frame"));
    ASSERT_EQ(set_int(box, "ViewStyle", 3), 0);
    EXPECT_EQ(get_int(box, "ViewStyle"), 3);
    ASSERT_EQ(set_int(box, "ViewStyle", 1), 0);
    EXPECT_EQ(get_int(box, "ViewStyle"), 1);
}

// create_new reads its form from CURFORMSLOT, so that is pointed at this form only for the call
// and restored straight after, before any assertion can leave the test early.
TEST_F(Controls, NewRectangleShowsOnlyItsBorderAndLeavesTheContext) {
    TestForm f("NEWRECT");
    FORMSLOT slot = &f.instance;
    FORMSLOT* saved = CURFORMSLOT;
    CURFORMSLOT = &slot;
    FORMCONTEXT* ctx = f.instance.context;
    // The pen colour, outline and draw mode are set first so the test can see which of them the
    // new rectangle takes up and which it leaves unchanged.
    SETFORMPEN(ctx, nullptr, 12);
    SETFORMOUTLINE(ctx, nullptr, 3);
    SETFORMDMODE(ctx, nullptr, 0x1 | 0x4 | 0x20);
    const uint32_t mode = GETFORMDMODE(ctx);
    OBJECT* made = nullptr;
    ASSERT_EQ(OBCLASSBYID(26316)->desc->create_new(&made, OBCLASSBYID(26316)->desc), 0);
    CURFORMSLOT = saved;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(get_int(made, "ForeVisible"), 0);
    EXPECT_EQ(get_int(made, "BackVisible"), 0);
    EXPECT_EQ(get_int(made, "BorderVisible"), -1);
    // The pen becomes the border colour. The draw mode and outline read back unchanged, so the
    // creation restores the context it altered.
    EXPECT_EQ(get_int(made, "BorderColor"), 12);
    EXPECT_EQ(GETFORMDMODE(ctx), mode);
    uint16_t outline = 0;
    GETFORMOUTLINE(ctx, &outline);
    EXPECT_EQ(outline, 3);
}

TEST_F(Controls, StaticListItems) {
    TestForm f("LISTS");
    OBJECT* list = object_of_record(f.add(FT_LIST, "Items"));
    // With two columns, each AddItem fills a row of two cells. Elements are numbered across the
    // rows from 1: row 3, column 1 is 2*2+1 = 5 ("c") and row 3, column 2 is 6 ("x"). Both 7 and 0
    // are out of range.
    ASSERT_EQ(set_int(list, "Columns", 2), 0);
    for (const char* row : {"a", "b", "c"}) ASSERT_EQ(call(list, "AddItem", {row, "x"}), 0);
    DMLVALUE v{};
    ASSERT_EQ(element(list, 0, {5}, &v), 0);
    EXPECT_EQ(std::string(v.v.str.text, v.v.str.len), "c");
    ASSERT_EQ(element(list, 0, {6}, &v), 0);
    EXPECT_EQ(std::string(v.v.str.text, v.v.str.len), "x");
    EXPECT_EQ(element(list, 0, {7}, &v), msg::kArrayPropertyInvalidSubscript);
    EXPECT_EQ(element(list, 0, {0}, &v), msg::kArrayPropertyInvalidSubscript);
    // ListCount counts cells, 3 rows × 2 = 6, while Rows counts rows.
    EXPECT_EQ(get_int(list, "ListCount"), 6);
    // A numeric first argument is taken as a place: 5 is refused and 4, just past the three rows,
    // adds a fourth.
    EXPECT_EQ(call(list, "AddItem", {5, "x"}), msg::kInvalidNumericParameter);
    EXPECT_EQ(call(list, "AddItem", {"a", "b", "c"}), msg::kMethodArgumentCountMismatch);
    EXPECT_EQ(call(list, "AddItem", {4, "d"}), 0);
    EXPECT_EQ(get_int(list, "Rows"), 4);
    EXPECT_EQ(call(list, "RemoveItem", {}), 0);
    EXPECT_EQ(get_int(list, "Rows"), 3);
    // TopRow 0 reads back as 1, and 9 is past the rows and refused.
    ASSERT_EQ(set_int(list, "TopRow", 0), 0);
    EXPECT_EQ(get_int(list, "TopRow"), 1);
    EXPECT_EQ(set_int(list, "TopRow", 9), msg::kArrayPropertyInvalidSubscript);
    EXPECT_EQ(call(list, "Populate", {}), msg::kCantExecuteWithAStaticListSourceType);
}

TEST_F(Controls, SelectionOfAMultipleList) {
    TestForm f("PICKS");
    OBJECT* list = object_of_record(f.add(FT_LIST, "Picks"));
    ASSERT_EQ(set_int(list, "MultiSelect", -1), 0);
    for (const char* row : {"1", "2", "3", "4", "5"}) ASSERT_EQ(call(list, "AddItem", {row}), 0);
    FORMHEAD* r = static_cast<FORMCONTROLREC*>(list)->record;
    ASSERT_EQ(SELECTOBJITEM(r, nullptr, 2), 0);
    ASSERT_EQ(SELECTOBJITEM(r, nullptr, 5), 0);
    // GetSelected gives the next selected row after the one given, or 0 when none follows. With
    // rows 2 and 5 picked: 0→2, 2→5, 5→0. 6 is past the five rows and refused.
    const struct { int32_t after, expected; } cases[] = {{0, 2}, {2, 5}, {5, 0}};
    for (const auto& c : cases) {
        OBARGS args;
        ASSERT_EQ(call(list, "GetSelected", {c.after}, &args), 0);
        EXPECT_EQ(args.result.v.i16, c.expected) << c.after;
    }
    EXPECT_EQ(call(list, "GetSelected", {6}), msg::kArrayPropertyInvalidSubscript);
    EXPECT_EQ(get_int(list, "SelCount"), 2);
    // Text gives the first selected row.
    EXPECT_EQ(get_text(list, "Text"), "2");
}

TEST_F(Controls, ComboBoxStyles) {
    TestForm f("COMBOS");
    OBJECT* combo = object_of_record(f.add(FT_COMBO, "Pick"));
    // Style 2 makes Text read-only, while Style 0 lets it be set.
    ASSERT_EQ(set_int(combo, "Style", 2), 0);
    EXPECT_EQ(get_int(combo, "Style"), 2);
    EXPECT_EQ(set_text(combo, "Text", "x"), msg::kTextPropertyIsReadOnlyForThisCombobox);
    ASSERT_EQ(set_int(combo, "Style", 0), 0);
    ASSERT_EQ(set_text(combo, "Text", "x"), 0);
    EXPECT_EQ(get_text(combo, "Text"), "x");
    // ScrollEnable refuses 1.
    EXPECT_EQ(set_int(combo, "ScrollEnable", 1), msg::kInvalidParameter);
    ASSERT_EQ(set_int(combo, "LimitToList", -1), 0);
    EXPECT_EQ(get_int(combo, "LimitToList"), -1);
    EXPECT_EQ(get_int(combo, "Sorted"), 0);
}

}  // namespace
