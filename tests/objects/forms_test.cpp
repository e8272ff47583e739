// The form classes over forms in memory: the objects the form library's
// callbacks make, Form's own members and links, the Controls defaults,
// pages, detail blocks and the events of form objects.
#include <functional>

#include "forms_support.h"
#include "qx/msgnum.h"
#include "shell/textarea.h"
#include "qx/util_list.h"

namespace {

using namespace formtest;
namespace msg = qx::msg;
using OBJECT = qx::objects::core::OBJECT;

class Forms : public FormsTest {};

// The form's object joins the root collection in slot 1 under the form name. The form's slot 1
// holds its pages and slot 0 its controls, and an unnamed object gets a type name with a number.
TEST_F(Forms, EveryRecordHasItsObjectInTheRightCollection) {
    TestForm f("FIRST");
    FORMOBJECTREC* form = f.object();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->instance, &f.instance);
    EXPECT_STREQ(form->desc->name(), "Form");
    OBNAMELIST* forms = root_object()->slots[1]->GetItemList();
    EXPECT_EQ(OBLISTFIND("FIRST", forms), form);
    OBJECT* page = f.page_object();
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->desc->name(), "Page");
    // A new form's page collection already holds the one page the constructor selected.
    EXPECT_EQ(form->slots[1]->GetItemList()->entries.size(), 1u);
    f.add(FT_TEXTBOX, "Amount");
    f.add(FT_ELLIPSE, nullptr);
    OBNAMELIST* controls = form->slots[0]->GetItemList();
    ASSERT_EQ(controls->entries.size(), 2u);
    EXPECT_STREQ(controls->entries[0].object->desc->name(), "TextBox");
    EXPECT_EQ(controls->entries[1].name, "Ellipse1");
    // A form not shown in a window gets the ReportForm class instead of Form.
    TestForm report("REPORT", false);
    EXPECT_STREQ(report.object()->desc->name(), "ReportForm");
}

TEST_F(Forms, DroppingAnObjectDestroysItsObject) {
    TestForm f("DROPS");
    FORMOBJECT* line = f.add(FT_LINE, "Line9");
    OBJECT* object = OBOFRECORD(line);
    // The extra reference keeps the object alive past DROPOBJECT, so its destroyed flag can still
    // be read; it is released at the end.
    OBJECT* held = OBADDREF(object);
    ASSERT_EQ(DROPOBJECT(f.instance.context, line), 0);
    EXPECT_TRUE(held->destroyed);
    // Dropping the record also takes its object out of the controls collection.
    EXPECT_EQ(f.object()->slots[0]->GetItemList()->entries.size(), 0u);
    OBRELEASE(&held);
}

TEST_F(Forms, RenamingRenamesTheLibraryRecord) {
    TestForm f("NAMES");
    FORMOBJECT* box = f.add(FT_CHECK, "Box");
    OBJECT* object = OBOFRECORD(box);
    ASSERT_EQ(set_text(object, "Name", "Ticked"), 0);
    char name[32] = {};
    GETFOBJNAME(box, name, sizeof name);
    EXPECT_STREQ(name, "Ticked");
    f.add(FT_CHECK, "Other");
    // A name held by another control is refused, and the library record keeps the name it had.
    EXPECT_EQ(set_text(object, "Name", "Other"), msg::kNameAlreadyInUse);
    GETFOBJNAME(box, name, sizeof name);
    EXPECT_STREQ(name, "Ticked");
}

TEST_F(Forms, ScaleModeMapsTheContextUnits) {
    TestForm f("SCALE");
    const struct {
        int16_t set, reads;
        uint16_t units;
    } cases[] = {{0, 0, 4}, {1, 1, 3}, {2, 2, 2}, {3, 3, 1}, {5, 1, 3}, {7, 3, 1}};
    for (const auto& c : cases) {
        ASSERT_EQ(set_int(f.object(), "ScaleMode", c.set), 0);
        EXPECT_EQ(get_int(f.object(), "ScaleMode"), c.reads) << c.set;
        EXPECT_EQ(f.instance.context->unit_mode, c.units) << c.set;
    }
    // Eight is past the accepted settings and is refused.
    EXPECT_NE(set_int(f.object(), "ScaleMode", 8), 0);
}

TEST_F(Forms, FileNameIsCompletedFromTheCurrentName) {
    TestForm f("FILES");
    ASSERT_EQ(SETFORMNAME(f.instance.form, "D:\\FORMS\\OLD.QXV"), 0);
    // A rootless name "\X" against the current "D:\FORMS\OLD.QXV" takes the drive and extension,
    // giving "D:\X.QXV".
    ASSERT_EQ(set_text(f.object(), "FileName", "\\X"), 0);
    EXPECT_EQ(get_text(f.object(), "FileName"), "D:\\X.QXV");
    // A bare name is completed against the name now current, "D:\X.QXV", so it lands at
    // "D:\NEW.QXV".
    ASSERT_EQ(set_text(f.object(), "FileName", "NEW.QXV"), 0);
    EXPECT_EQ(get_text(f.object(), "FileName"), "D:\\NEW.QXV");
}

TEST_F(Forms, FlagsReadAsTruth) {
    TestForm f("FLAGS");
    // Flags read as -1 when set and 0 when clear, and setting 1 still reads back as -1.
    EXPECT_EQ(get_int(f.object(), "UserFocusChange"), -1);
    ASSERT_EQ(set_int(f.object(), "UserFocusChange", 0), 0);
    ASSERT_EQ(set_int(f.object(), "UserFocusChange", 1), 0);
    EXPECT_EQ(get_int(f.object(), "UserFocusChange"), -1);
    EXPECT_EQ(get_int(f.object(), "AutoRedraw"), 0);
}

TEST_F(Forms, RedrawIsAskedUnlessAProgramRunsWithoutAutoRedraw) {
    TestForm f("REDRAW");
    f.window.view = WCV_FORM;
    // The form has no instance shown in a window here: an asked redraw has
    // nothing to draw and succeeds.
    EXPECT_EQ(OBFORMREDRAW(f.object()), 0);
    // g_run is shared by every test, so the running flag is saved and put back after being forced
    // on.
    uint16_t& running = qx::interp::g_run.program_running;
    const uint16_t saved = running;
    running = 1;
    EXPECT_EQ(OBFORMREDRAW(f.object()), 0);
    ASSERT_EQ(set_int(f.object(), "AutoRedraw", -1), 0);
    EXPECT_EQ(OBFORMREDRAW(f.object()), 0);
    running = saved;
    TestForm report("NOWINDOW", false);
    // A form with no window refreshes without error.
    EXPECT_EQ(form_refresh(report.object()), 0);
}

// A link node of the form library: master field and file, linked field and file, block.
FILELINK link(const char* master_file, const char* linked_file, uint16_t block = 0) {
    // Both sides join on a field named ID; block2 of 0 makes a form-level link, which is the only
    // kind LinksCountOnlyFormLevelLinks expects the Links array to count.
    FILELINK l{};
    l.type = FT_LINK;
    std::strcpy(l.field1, "ID");
    std::strcpy(l.file1, master_file);
    std::strcpy(l.field2, "ID");
    std::strcpy(l.file2, linked_file);
    l.block2 = block;
    l.flags = 1;
    return l;
}
// Builds a zero-filled list of the given links, checks it with OBCHECKLINKGRAPH and stores it as
// the form's links; a failed step stops the test.
void store_links(TestForm& f, const std::vector<FILELINK>& links) {
    LISTHEAD* list = nullptr;
    ASSERT_EQ(LISTCREATE(&list, sizeof(FILELINK), LIST_ZEROFILL, f.instance.heap), 0);
    for (const FILELINK& l : links) {
        LISTNODE* n = nullptr;
        ASSERT_EQ(LISTADDNODE(list, nullptr, list->last, &n), 0);
        // Only the bytes after the list node header are copied, so the node keeps the list
        // pointers LISTADDNODE gave it.
        std::memcpy(reinterpret_cast<char*>(n) + sizeof(LISTNODE), reinterpret_cast<const char*>(&l) + sizeof(LISTNODE),
                    sizeof(FILELINK) - sizeof(LISTNODE));
    }
    ASSERT_EQ(OBCHECKLINKGRAPH(list), 0);
    ASSERT_EQ(SETOBJLINKS(f.instance.form, f.instance.form, list), 0);
    LISTFREE(list);
}

TEST_F(Forms, LinksCountOnlyFormLevelLinks) {
    TestForm f("LINKS");
    // A link into block 1 is a block link, so the Links array stays empty and subscript 1 is
    // refused.
    store_links(f, {link("A", "B", 1)});
    EXPECT_EQ(array_count(f.object(), 2), 0);
    DMLVALUE v{};
    EXPECT_EQ(element(f.object(), 2, {1}, &v), msg::kInvalidSubscriptForArray);
    store_links(f, {link("A", "B", 1), link("CUST", "ORDERS")});
    EXPECT_EQ(array_count(f.object(), 2), 1);
    ASSERT_EQ(element(f.object(), 2, {1}, &v), 0);
    // An element reads as the linked field and file, then "=", then the master field and file;
    // subscript 2 of the second dimension is refused, and three subscripts are too many.
    EXPECT_EQ(std::string(v.v.str.text, v.v.str.len), "ID.ORDERS=ID.CUST");
    ASSERT_EQ(element(f.object(), 2, {1, 1}, &v), 0);
    EXPECT_EQ(std::string(v.v.str.text, v.v.str.len), "ID.CUST");
    EXPECT_EQ(element(f.object(), 2, {1, 2}, &v), msg::kInvalidSubscriptForArray);
    EXPECT_EQ(element(f.object(), 2, {1, 1, 1}, &v), msg::kArrayPropertySubscriptCountMismatch374);
}

TEST_F(Forms, SetLinksWithoutArgumentsDropsBlockLinksToo) {
    TestForm f("SETLINKS");
    store_links(f, {link("A", "B", 1), link("C", "D")});
    // SetLinks with an argument is refused; with none, it clears every link, block links included,
    // and the instance's link count too.
    EXPECT_EQ(call(f.object(), "SetLinks", {"X"}), msg::kMethodArgumentCountMismatch);
    ASSERT_EQ(call(f.object(), "SetLinks", {}), 0);
    EXPECT_EQ(f.instance.form->links.count, 0u);
    EXPECT_EQ(f.instance.link_count, 0);
}

TEST_F(Forms, LinkGraphRefusesLoops) {
    struct Case {
        std::vector<FILELINK> links;
        uint16_t expected;
    };
    // These cases expect names to be compared without regard to case and loops to be found
    // regardless of link direction. In the fourth case A-B, C-D, B-D and C-A close the ring
    // A-B-D-C-A, even though no chain of links returns to its start, while the first three of
    // those links alone are accepted. In the last case a-B and b-A close a loop of two.
    const Case cases[] = {
        {{link("A", "A")}, msg::kInvalidLinkFieldSpecification},
        {{link("A", "B"), link("B", "C"), link("C", "A")}, msg::kInvalidLinkFieldSpecification},
        {{link("A", "B"), link("C", "D"), link("B", "D")}, 0},
        {{link("A", "B"), link("C", "D"), link("B", "D"), link("C", "A")}, msg::kInvalidLinkFieldSpecification},
        {{link("a", "B"), link("b", "A")}, msg::kInvalidLinkFieldSpecification},
    };
    // No form is needed here, so the lists come from a sub-heap of their own.
    SUBHEAP heap = 0;
    ASSERT_EQ(SUBHEAPCREATE(&heap, 4000, 0), 0);
    for (const Case& c : cases) {
        LISTHEAD* list = nullptr;
        ASSERT_EQ(LISTCREATE(&list, sizeof(FILELINK), LIST_ZEROFILL, heap), 0);
        for (const FILELINK& l : c.links) {
            LISTNODE* n = nullptr;
            ASSERT_EQ(LISTADDNODE(list, nullptr, list->last, &n), 0);
            std::memcpy(reinterpret_cast<char*>(n) + sizeof(LISTNODE),
                        reinterpret_cast<const char*>(&l) + sizeof(LISTNODE), sizeof(FILELINK) - sizeof(LISTNODE));
        }
        EXPECT_EQ(OBCHECKLINKGRAPH(list), c.expected) << c.links.size();
        LISTFREE(list);
    }
    SUBHEAPDESTROY(heap);
}

TEST_F(Forms, ControlDefaults) {
    TestForm f("DEFAULTS");
    OBJECT* controls = f.object()->slots[0];
    // A raw zero in the context can't be read as DefAlignment, yet each of 0, 1 and 2 set through
    // the property reads back as set.
    f.instance.context->alignment = 0;
    uint16_t err = 0;
    get_int(controls, "DefAlignment", &err);
    EXPECT_EQ(err, msg::kNotAnIndex);
    for (int16_t a : {0, 1, 2}) {
        ASSERT_EQ(set_int(controls, "DefAlignment", a), 0);
        EXPECT_EQ(get_int(controls, "DefAlignment"), a);
    }
    ASSERT_EQ(set_int(controls, "DefViewStyle", 3), 0);
    EXPECT_EQ(get_int(controls, "DefViewStyle"), 3);
    ASSERT_EQ(set_int(controls, "DefViewStyle", 0), 0);
    EXPECT_EQ(get_int(controls, "DefViewStyle"), 0);
    ASSERT_EQ(set_int(controls, "DefVisible", 0), 0);
    EXPECT_EQ(get_int(controls, "DefVisible"), 0);
    ASSERT_EQ(set_int(controls, "DefVisible", -1), 0);
    EXPECT_EQ(get_int(controls, "DefVisible"), -1);

    // DefFontString takes five comma-separated fields; the second is the size read back by
    // DefFontSize.
    ASSERT_EQ(set_text(controls, "DefFontString", "Arial,12,0,34,0"), 0);
    EXPECT_EQ(get_text(controls, "DefFontString"), "Arial,12,0,34,0");
    EXPECT_EQ(get_int(controls, "DefFontSize"), 12);
    // Four fields are incomplete, and a size of 300, a 2 in the third field or a 7 in the fifth is
    // out of range; each refused set leaves the earlier string in place.
    EXPECT_EQ(set_text(controls, "DefFontString", "Courier,10,0,1"), msg::kIncompleteStatement84);
    EXPECT_EQ(set_text(controls, "DefFontString", "Courier,300,0,1,0"), msg::kNumberOutOfRange);
    EXPECT_EQ(set_text(controls, "DefFontString", "Courier,10,2,1,0"), msg::kNumberOutOfRange);
    EXPECT_EQ(set_text(controls, "DefFontString", "Courier,10,0,1,7"), msg::kNumberOutOfRange);
    EXPECT_EQ(get_text(controls, "DefFontString"), "Arial,12,0,34,0");
    ASSERT_EQ(set_text(controls, "DefFontName", "Times"), 0);
    // DefFontName replaces only the face, and the other four fields are kept.
    EXPECT_EQ(get_text(controls, "DefFontString"), "Times,12,0,34,0");

    ASSERT_EQ(set_int(controls, "TabStop", -1), 0);
    EXPECT_EQ(get_int(controls, "TabStop"), -1);
    EXPECT_EQ(get_int(controls, "ReadOnly"), 0);
    // A nonzero Currency is kept as truth: it reads back as -1, and form_data_defaults reports
    // currency 1 with flags 2 for these settings.
    ASSERT_EQ(set_int(controls, "Currency", 5), 0);
    uint16_t flags = 0, currency = 0;
    ASSERT_TRUE(form_data_defaults(&f.instance, &flags, &currency));
    EXPECT_EQ(flags, 2);
    EXPECT_EQ(currency, 1);
    EXPECT_EQ(get_int(controls, "Currency"), -1);
}

TEST_F(Forms, DefPageTakesPagesOfItsOwnForm) {
    TestForm f("PAGES1");
    TestForm g("PAGES2");
    char own[32] = {}, other[32] = {};
    f.page_object()->GetName(own);
    g.page_object()->GetName(other);
    ASSERT_EQ(set_text(g.page_object(), "Name", "Elsewhere"), 0);
    OBJECT* controls = f.object()->slots[0];
    // DefPage accepts only pages of this form; the other form's renamed page is refused by name.
    EXPECT_EQ(set_text(controls, "DefPage", "Elsewhere"), msg::kInvalidObjectName);
    ASSERT_EQ(set_text(controls, "DefPage", own), 0);
    EXPECT_EQ(get_text(controls, "DefPage"), own);
}

TEST_F(Forms, PagePaletteAndDirtyRectangle) {
    TestForm f("PALETTE");
    OBJECT* page = f.page_object();
    DMLVALUE v{};
    // The palette in slot 0 takes subscripts 1 to 256, so 0 and 257 are refused and the count is
    // 256.
    EXPECT_EQ(element(page, 0, {0}, &v), msg::kArrayPropertyInvalidSubscript);
    EXPECT_EQ(element(page, 0, {257}, &v), msg::kArrayPropertyInvalidSubscript);
    // SetPalette takes a 0-based index and three components: index 0 fills element 1, with the
    // first component in the low byte, so 1, 2, 3 read as 0x030201. An index of 256 or a component
    // of 256 is refused.
    ASSERT_EQ(call(page, "SetPalette", {0, 1, 2, 3}), 0);
    ASSERT_EQ(element(page, 0, {1}, &v), 0);
    EXPECT_EQ(v.v.i32, 0x030201);
    EXPECT_EQ(call(page, "SetPalette", {256, 1, 2, 3}), msg::kInvalidSubscriptForArray);
    EXPECT_EQ(call(page, "SetPalette", {1, 1, 256, 3}), msg::kNumberOutOfRange);
    EXPECT_EQ(array_count(page, 0), 256);

    ASSERT_EQ(set_int(f.object(), "ScaleMode", 2), 0);
    // The dirty rectangle is cleared first, so the single-argument SetDirtyRect is what sets all
    // four corners to 10.
    SETDIRTYRECT(f.instance.context, f.instance.current_page, nullptr);
    ASSERT_EQ(call(page, "SetDirtyRect", {10}), 0);
    for (const char* corner : {"DirtyX1", "DirtyY1", "DirtyX2", "DirtyY2"}) EXPECT_EQ(get_int(page, corner), 10);
    // After DirtyX2 is set to -1, DirtyX1 also reads -1.
    ASSERT_EQ(set_int(page, "DirtyX2", -1), 0);
    EXPECT_EQ(get_int(page, "DirtyX1"), -1);
    EXPECT_EQ(call(page, "SetDirtyRect", {1, 2, 3, 4, 5}), msg::kMethodArgumentCountMismatch);
}

TEST_F(Forms, DeletingTheOnlyPageIsRefusedAndEmptiesIt) {
    TestForm f("ONLYPAGE");
    f.add(FT_LABEL, "Caption1");
    OBJECT* page = f.page_object();
    EXPECT_EQ(get_int(page, "Count"), 1);
    // The only page can't be deleted, yet the attempt still removes its controls, and the page
    // keeps number 1.
    EXPECT_EQ(call(page, "Delete", {}), msg::kCantRemoveObject);
    EXPECT_EQ(get_int(page, "Count"), 0);
    EXPECT_EQ(get_int(page, "Number"), 1);
}

TEST_F(Forms, RefreshStyleOfTheStoredValue) {
    TestForm f("REFRESH");
    OBJECT* page = f.page_object();
    ASSERT_EQ(set_int(page, "RefreshStyle", 1), 0);
    EXPECT_EQ(get_int(page, "RefreshStyle"), 1);
    // Only the settings accepted here read back; a stored 2 put in directly gives
    // kInvalidParameter on read.
    EXPECT_NE(set_int(page, "RefreshStyle", 2), 0);
    f.instance.current_page->refresh = 2;
    uint16_t err = 0;
    get_int(page, "RefreshStyle", &err);
    EXPECT_EQ(err, msg::kInvalidParameter);
}

TEST_F(Forms, EventSlotsByType) {
    TestForm f("SLOTS");
    FORMOBJECT* check = f.add(FT_CHECK, "Check");
    FORMOBJECT* text = f.add(FT_TEXTBOX, "Text");
    EXPECT_EQ(OBEVENTSLOTOF(27002, check), 0);      // OnClick
    // A check box has no slot for double clicks, so OBEVENTBOUND refuses that event for it.
    EXPECT_EQ(OBEVENTSLOTOF(27008, check), -1);     // OnDblClick
    EXPECT_EQ(OBEVENTSLOTOF(27009, text), 4);       // OnKeyDown
    EXPECT_EQ(OBEVENTSLOTOF(27017, f.instance.form), 6);  // OnLoad
    uint16_t bound = 1;
    EXPECT_EQ(OBEVENTBOUND(check, 27008, &bound), msg::kInvalidObjectType320);
    ASSERT_EQ(OBEVENTBOUND(check, 27002, &bound), 0);
    EXPECT_EQ(bound, 0);
    // An event counts as bound once its port holds a procedure name.
    std::strcpy(OBEVENTPORT(OBOFRECORD(check), 0)->procedure, "TICK");
    ASSERT_EQ(OBEVENTBOUND(check, 27002, &bound), 0);
    EXPECT_EQ(bound, 1);
    uint16_t state = 7;
    ASSERT_EQ(OBBUTTONSTATE(check, FT_CHECK, &state), 0);
    EXPECT_EQ(state, 0);
    // A check box reports a button state, and asking a text box for one is refused.
    EXPECT_EQ(OBBUTTONSTATE(text, FT_TEXTBOX, &state), msg::kInvalidObject);
}

TEST_F(Forms, DoubleClickOfACheckBoxRunsItsClickProcedure) {
    TestForm f("DOUBLE");
    FORMOBJECT* check = f.add(FT_CHECK, "Check");
    // The check box has no double-click slot, yet raising the double click runs the procedure
    // bound to its click port 0.
    open_and_run({"END", "SUB TICK()", "? \"ticked\"", "END SUB"});
    std::strcpy(OBEVENTPORT(OBOFRECORD(check), 0)->procedure, "TICK");
    testing::internal::CaptureStdout();
    EXPECT_EQ(OBRAISEFORMEVENT(check, 27008), 0);
    // The text mirror and stdout are flushed before the capture is read, so the printed line
    // reaches it.
    qx::shell::flush_text_mirror();
    std::fflush(stdout);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("ticked"), std::string::npos) << "[" << out << "]";
}

TEST_F(Forms, BlockMembers) {
    TestForm f("BLOCKS");
    DETAILBLOCK* block = nullptr;
    ASSERT_EQ(CREATEDB(f.instance.context, f.instance.current_page, &block, "Rows1"), 0);
    OBJECT* object = OBOFRECORD(block);
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->desc->name(), "DetailBlock");
    ASSERT_EQ(set_int(object, "Interleave", -1), 0);
    EXPECT_EQ(get_int(object, "Interleave"), -1);
    // Drawing is not built: the redraw after a change answers 17 outside programs.
    set_int(object, "AutoScroll", -1);
    EXPECT_EQ(get_int(object, "AutoScroll"), -1);
    EXPECT_EQ(get_int(object, "Interleave"), 0);
    EXPECT_EQ(get_int(object, "Child"), 0);
    EXPECT_EQ(get_int(object, "Linked"), 0);
    EXPECT_EQ(get_text(object, "SlaveLink"), "");
    FORMOBJECT* label = f.add(FT_LABEL, "Words");
    OBARGS args;
    args.count = 1;
    set_object_value(&args.values[0], OBOFRECORD(label));
    EXPECT_EQ(object->CallMethod(member(object, "Add"), &args), msg::kIncompatibleObjectTypes);
    EXPECT_EQ(call(object, "SetMSLink", {"A"}), msg::kMethodArgumentCountMismatch);
    EXPECT_EQ(call(object, "SelectNext", {3}), msg::kNumberOutOfRange);
}

}  // namespace

namespace {

using namespace formtest;
namespace msg = qx::msg;
using OBJECT = qx::objects::core::OBJECT;

class Focus : public FormsTest {
protected:
    // Runs body with stdout captured and flushes the text mirror and stdout before returning what
    // was printed.
    std::string captured(const std::function<void()>& body) {
        testing::internal::CaptureStdout();
        body();
        qx::shell::flush_text_mirror();
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(Focus, MovingTheFocusRaisesLostAndGotFocus) {
    TestForm f("FOCUS");
    FORMOBJECT* first = f.add(FT_TEXTBOX, "First");
    FORMOBJECT* second = f.add(FT_OPTION, "Second");
    open_and_run({"END", "SUB GOT()", "? \"got \"; Me.Name", "END SUB", "SUB LOST()", "? \"lost \"; Me.Name",
                  "END SUB"});
    // Port 2 holds the got-focus procedure and port 3 the lost-focus one; the second control has
    // only got-focus bound.
    std::strcpy(OBEVENTPORT(OBOFRECORD(first), 2)->procedure, "GOT");
    std::strcpy(OBEVENTPORT(OBOFRECORD(first), 3)->procedure, "LOST");
    std::strcpy(OBEVENTPORT(OBOFRECORD(second), 2)->procedure, "GOT");
    FORMHEAD* focused = nullptr;
    // OBFOCUSEDFORMOBJ answers 0 while no object has focus and 1 with the object once one has.
    EXPECT_EQ(OBFOCUSEDFORMOBJ(&f.window, &focused), 0);
    EXPECT_EQ(captured([&] { EXPECT_EQ(OBFORMFOCUSTO(&f.instance, first, 1), 0); }), "got First\n");
    EXPECT_EQ(OBFOCUSEDFORMOBJ(&f.window, &focused), 1);
    EXPECT_EQ(focused, first);
    EXPECT_EQ(captured([&] { EXPECT_EQ(OBFORMFOCUSTO(&f.instance, second, 1), 0); }), "lost First\ngot Second\n");
    EXPECT_EQ(OBFOCUSEDFORMOBJ(&f.window, &focused), 1);
    EXPECT_EQ(focused, second);
    // With a last argument of 0, focus moves back to First without raising either event.
    EXPECT_EQ(captured([&] { EXPECT_EQ(OBFORMFOCUSTO(&f.instance, first, 0), 0); }), "");
    EXPECT_EQ(OBFOCUSEDFORMOBJ(&f.window, &focused), 1);
    EXPECT_EQ(focused, first);
}

TEST_F(Focus, OnUnloadCanKeepTheFormOpen) {
    TestForm f("UNLOAD");
    EXPECT_FALSE(qx::objects::unload_cancelled(&f.window));
    // Once the window's closing raised it, the form's own closing does not.
    bool again = true;
    EXPECT_EQ(qx::objects::raise_form_event(f.object(), 27018, &again), 0);
    EXPECT_FALSE(again);
    qx::objects::end_unload();
    // STAY sets its argument to 1, and the test expects this to cancel the unload once it is bound
    // to the form's port 7.
    open_and_run({"END", "SUB STAY(cancel%)", "cancel% = 1", "END SUB"});
    std::strcpy(OBEVENTPORT(f.object(), 7)->procedure, "STAY");
    EXPECT_TRUE(qx::objects::unload_cancelled(&f.window));
    bool cancel = false;
    EXPECT_EQ(qx::objects::raise_form_event(f.object(), 27018, &cancel), 0);
    EXPECT_TRUE(cancel);
    // form_object maps the library's form record back to the same Form object.
    EXPECT_EQ(qx::objects::form_object(f.instance.form), f.object());
    EXPECT_FALSE(qx::objects::form_has_focus(f.object()));
}

}  // namespace

namespace {

using namespace formtest;
namespace msg = qx::msg;
using OBJECT = qx::objects::core::OBJECT;

class Blocks : public FormsTest {};

TEST_F(Blocks, LinksAndRowsOfABlock) {
    TestForm f("BLOCKS2");
    DETAILBLOCK* block = nullptr;
    ASSERT_EQ(CREATEDB(f.instance.context, f.instance.current_page, &block, "Rows"), 0);
    OBJECT* object = OBOFRECORD(block);
    DMLVALUE v{};
    // A block with no link refuses reads of its slot 1 array, its slot 0 array is empty, and
    // SetMSLink refuses a file not attached to the block.
    EXPECT_EQ(element(object, 1, {1}, &v), msg::kCantPerformOperationOnAnUnlinkedDetailBlock);
    EXPECT_EQ(array_count(object, 0), 0);
    EXPECT_EQ(call(object, "SetMSLink", {"ID.OTHER", "ID.MASTER"}), msg::kFileNotAttachedToDetailBlock);

    FORMOBJECT* text = f.add(FT_TEXTBOX, "Amount");
    // With the text box in the block and three rows set, GETDBCOPY gives row 2's copy of it, which
    // has an object of its own.
    ASSERT_EQ(ADDDBOBJ(f.instance.context, block, reinterpret_cast<DATAOBJECT*>(text)), 0);
    ASSERT_EQ(SETDBROWS(f.instance.context, block, 3), 0);
    DATAOBJECT* copy = nullptr;
    ASSERT_EQ(GETDBCOPY(reinterpret_cast<DATAOBJECT*>(text), &copy, 2), 0);
    ASSERT_NE(copy, nullptr);
    OBJECT* copy_object = OBOFRECORD(copy);
    ASSERT_NE(copy_object, nullptr);
    OBARGS args;
    args.count = 1;
    set_object_value(&args.values[0], copy_object);
    // Only primary objects can leave a block, and a control outside the block can't be removed
    // from it.
    EXPECT_EQ(object->CallMethod(member(object, "Remove"), &args),
              msg::kCantRemoveNonPrimaryObjectFromDetailBlock);
    set_object_value(&args.values[0], OBOFRECORD(f.add(FT_CHECK, "Loose")));
    EXPECT_EQ(object->CallMethod(member(object, "Remove"), &args), msg::kControlNotInDetailBlock);
    // A primary member of a block can't be deleted on its own.
    EXPECT_EQ(call(OBOFRECORD(text), "Delete", {}), msg::kCantPerformOperationOnObjectInADetail);
}

}  // namespace

namespace {

using namespace formtest;
namespace msg = qx::msg;

class References : public FormsTest {};

TEST_F(References, VariableReferencesGiveTheirElement) {
    open_and_run({"DIM counts%(5)", "total% = 1", "END"});
    const struct {
        const char* text;
        int32_t element;
        uint16_t expected;
    } cases[] = {{"counts%(3)", 3, 0}, {"total%", -1, 0}, {"counts%(9)", -1, msg::kInvalidSubscriptForArray}};
    for (const auto& c : cases) {
        const std::string code = interptest::crunch(c.text);
        VARRECORD* variable = nullptr;
        // Starting at 7 shows that a successful parse writes the element.
        int32_t element = 7;
        EXPECT_EQ(OBPARSEVARREF(code.c_str(), &variable, &element), c.expected) << c.text;
        if (!c.expected) {
            EXPECT_NE(variable, nullptr) << c.text;
            EXPECT_EQ(element, c.element) << c.text;
        }
    }
    VARRECORD* variable = nullptr;
    int32_t element = 0;
    // A number is not a variable reference.
    EXPECT_EQ(OBPARSEVARREF(interptest::crunch("5").c_str(), &variable, &element), msg::kVariableNotDefined);
}

TEST_F(References, FontText) {
    FONTLISTENTRY font{};
    std::strcpy(font.face, "Courier New");
    font.device = 3;
    font.pitch_family = 49;
    font.charset = 255;
    std::string text;
    OBFONTTEXT(&font, 9, &text);
    // The text is the face, the size, then three numbers; device 3 gives 1 in the third field, and
    // the pitch family and charset follow unchanged.
    EXPECT_EQ(text, "Courier New,9,1,49,255");
    uint16_t size = 0;
    // A 33-character face is refused as too long.
    EXPECT_EQ(OBPARSEFONTTEXT("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFG,9,0,0,0", &font, &size), msg::kNameTooLong);
    char joined[8];
    // "ID.CUST" is seven characters plus its NUL and fits the 8-byte buffer, while "ID.CUSTS"
    // needs 9 and is refused.
    EXPECT_EQ(OBJOINNAME(joined, sizeof joined, "ID", "CUST"), 0);
    EXPECT_STREQ(joined, "ID.CUST");
    EXPECT_EQ(OBJOINNAME(joined, sizeof joined, "ID", "CUSTS"), msg::kStringTooLong);
}

}  // namespace
