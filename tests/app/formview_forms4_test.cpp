// Forms built by programs: pages and their sizes, objects added, changed and
// removed, drawing attributes, lists filled from arrays and files, and a
// form written as a program that builds the same form again.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "formview/forms/entry.h"
#include "interp/filestmts.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/forms/runtime.h"
#include "formview/views.h"
#include "formview_support.h"
#include "interp_support.h"
#include "program_runner.h"

using namespace fvtest;
using namespace qx::formview;

namespace {

// Layout of the CUST file that SetUp creates, one CRLF-ended line per field; the tests below use
// its fields WHO, CITY and NOTE by name.
const char* kCust =
    "WHO;TXT IXD;10;0;1\r\n"
    "CITY;TXT;12;1;0\r\n"
    "NOTE;TXT;400;2;0\r\n";

// Each test starts with CUST open and holding two records, Cy/Oslo and Al/Rome. A test runs a
// program through the interpreter, then inspects the form that the run leaves in CURWINDOW or
// REPORTFORM.
class Forms4 : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        interptest::set_up();
        make("CUST", kCust);
        // The ASSERT stops the setup here if the open fails, because the add calls that follow
        // work on the current file.
        ASSERT_EQ(open("CUST").code, 0);
        add(current(), {{"WHO", "Cy"}, {"CITY", "Oslo"}, {"NOTE", "short"}});
        // This record's NOTE is 300 'x' characters. The list test expects this row to show
        // "TOOLONG" in the NOTE column.
        add(current(), {{"WHO", "Al"}, {"CITY", "Rome"}, {"NOTE", std::string(300, 'x')}});
        // These two globals are cleared before the test and again in TearDown, so that a value a
        // program run leaves in them does not carry into the next test.
        g_program_unit = 0;
        g_changed_marker = false;
    }
    void TearDown() override {
        // The report form is closed first and the window form second. Each close runs inside
        // caught(), so an error raised while closing stays inside the teardown. The base teardown
        // runs last, after both forms are closed.
        if (REPORTFORM) caught([] { CLOSEREPORTFORM(0); });
        if (CURWINDOW && CURWINDOW->form) caught([] { CLOSEFORM(0); });
        g_program_unit = 0;
        g_changed_marker = false;
        FileLayerTest::TearDown();
    }
    // Returns nullptr when there is no current window. Otherwise it returns the window's form
    // pointer, which can itself be null: the report-form test expects null while only a report
    // form is open.
    FORMINSTANCE* instance() { return CURWINDOW ? static_cast<FORMINSTANCE*>(CURWINDOW->form) : nullptr; }
    // Runs program lines; the error code (0 when the run ended normally).
    uint16_t run(const std::vector<std::string>& lines) {
        // The whole result is kept in last, so that a failing assertion can stream last.text and
        // last.output.
        const auto r = interptest::run_program(lines);
        last = r;
        return r.code == 0x4000 ? 0 : r.code;
    }
    std::vector<PAGERECORD*> pages(FORMINSTANCE* fi) {
        std::vector<PAGERECORD*> out;
        PAGERECORD* p = nullptr;
        // As used here, mode 1 from a null page yields the first page and mode 4 from p yields the
        // next one. The walk ends on a nonzero code or a null page, so a form whose first lookup
        // fails gives an empty vector.
        for (uint16_t e = SELECTPAGE(fi->form, nullptr, 1, 0, &p); !e && p; e = SELECTPAGE(fi->form, p, 4, 0, &p))
            out.push_back(p);
        return out;
    }
    std::vector<FORMOBJECT*> objects(PAGERECORD* page) {
        std::vector<FORMOBJECT*> out;
        // Each list node is read as the object itself, so the node's address is taken as the
        // object's address.
        for (LISTNODE* n = page->objects.first; n; n = n->next) out.push_back(reinterpret_cast<FORMOBJECT*>(n));
        return out;
    }
    // One line per object of the first page: type, rectangle, names.
    std::string describe(FORMINSTANCE* fi) {
        std::ostringstream s;
        // Only the first page is described; front() on a form with no pages would be undefined.
        for (FORMOBJECT* o : objects(pages(fi).front())) {
            FORMRECT r{};
            // The rectangle is read in unit 2, the unit the programs here set with SET FORM USING
            // 2, so the edges come out in the numbers the statements used. The unit is then set
            // back to 1, the unit a form keeps (see LinesByStyleAndTheProgramsUnit), rather than
            // to the unit saved before the read.
            SETFORMUNITS(fi->context, 2);
            GETOBJECTRECT(fi->context, o, &r);
            SETFORMUNITS(fi->context, 1);
            // The line format is "type left,top,right,bottom"; the rebuild test parses the number
            // part back in this order.
            s << o->type << " " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
            // A data object adds " field.file", with an empty part for either name when it is
            // null.
            if (o->flags2 & FH2_DATA) {
                auto* d = reinterpret_cast<DATAOBJECT*>(o);
                s << " " << (d->field_name ? d->field_name : "") << "." << (d->file_name ? d->file_name : "");
            }
            if (o->type == FT_LABEL)
                s << " " << std::string(static_cast<const char*>(o->data), reinterpret_cast<LABELOBJECT*>(o)->text_len);
            s << "\n";
        }
        return s.str();
    }
    // Looks up the binding at 0-based position n. It returns an empty string when that binding
    // holds no value, and "?" when there are fewer than n+1 bindings.
    std::string shown_value(FORMINSTANCE* fi, size_t n) {
        size_t i = 0;
        for (LISTNODE* x = fi->bindings->first; x; x = x->next, ++i)
            if (i == n) {
                auto* b = reinterpret_cast<BINDINGNODE*>(x);
                return b->value_held && b->value_text ? std::string(b->value_text, b->value_length) : "";
            }
        return "?";
    }
    std::vector<std::string> items(FORMHEAD* list) {
        std::vector<std::string> out;
        uint16_t count = 0, columns = 1;
        // columns starts at 1, so it stays 1 if GETOBJLISTCOLS leaves it unchanged. Rows and
        // columns are counted from 1, and cells are joined with "|". Each cell is cut to the
        // 300-byte buffer.
        GETOBJITEMCOUNT(list, &count);
        GETOBJLISTCOLS(list, &columns);
        for (uint16_t i = 1; i <= count; ++i) {
            std::string row;
            for (uint16_t c = 1; c <= columns; ++c) {
                char text[300] = {};
                GETOBJCOLUMNTEXT(list, i, c, text, sizeof text);
                row += (c > 1 ? "|" : "") + std::string(text);
            }
            out.push_back(row);
        }
        return out;
    }
    interptest::Ran last;
};

// Label, two text boxes bound to WHO and CITY, and a line, sized in unit 2. The record on show is
// the one SELECT FIRST made current, which the test expects to be Al/Rome.
TEST_F(Forms4, AFormBuiltFromNothingShowsItsValues) {
    ASSERT_EQ(run({"SELECT FIRST", "SET FORM USING 2", "CREATE FORM \"CF\", 400, 200",
                   "ADD FORM 5, 10, 10, \"Customer\"", "ADD FORM 6, 10, 40, 120, 24, WHO",
                   "ADD FORM 6, 10, 70, 120, 24, CITY", "ADD FORM 3, 10, 100, 300, 0", "FORM 1"}),
              0)
        << last.text;
    FORMINSTANCE* fi = instance();
    ASSERT_TRUE(fi);
    EXPECT_TRUE(CURWINDOW->view & WCV_FORM);
    const auto objs = objects(pages(fi).front());
    // The statement numbers map to types as checked here: 5 makes FT_LABEL, 6 makes FT_TEXTBOX and
    // 3 makes FT_LINE.
    ASSERT_EQ(objs.size(), 4u);
    EXPECT_EQ(objs[0]->type, FT_LABEL);
    EXPECT_EQ(objs[1]->type, FT_TEXTBOX);
    EXPECT_EQ(objs[3]->type, FT_LINE);
    EXPECT_EQ(shown_value(fi, 0), "Al");
    EXPECT_EQ(shown_value(fi, 1), "Rome");
    // At 96 ppi a pixel is 1000/96 thousandths: 10 pixels start at 105.
    EXPECT_EQ(objs[1]->rect.left, 105);
}

TEST_F(Forms4, TheProgramAFormIsWrittenAsBuildsTheSameForm) {
    ASSERT_EQ(run({"SET FORM USING 2", "CREATE FORM \"CF\", 400, 200", "ADD FORM 5, 10, 10, \"Customer\"",
                   "ADD FORM 6, 10, 40, 120, 24, WHO", "ADD FORM 6, 10, 70, 120, 24, CITY",
                   "ADD FORM 1, 200, 10, 80, 40", "ADD FORM 3, 10, 100, 300, 0", "FORM 1"}),
              0)
        << last.text;
    FORMINSTANCE* fi = instance();
    ASSERT_TRUE(fi);
    const std::string first = describe(fi);
    // Writes the form as a program to C:\REBUILD.QXP, which the test file layer places in dir().
    // Only the body of SUB REBUILD() is read back.
    ASSERT_EQ(SAVEFPROC(nullptr, fi->form, "C:\\REBUILD.QXP"), 0);
    std::ifstream in(dir() / "REBUILD.QXP", std::ios::binary);
    std::vector<std::string> body;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        // The file is written with CRLF line ends, and getline splits only on LF, so the trailing
        // CR is dropped before the lines are compared.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "SUB REBUILD()") {
            inside = true;
            continue;
        }
        if (inside && line == "END SUB") break;
        // Lines that begin with OPEN FILE or FILE are dropped, so the rerun uses the CUST file the
        // fixture already holds open.
        if (inside && line.rfind("OPEN FILE", 0) != 0 && line.rfind("FILE ", 0) != 0) body.push_back(line);
    }
    ASSERT_FALSE(body.empty());
    // The first form is closed before the rerun, so instance() afterwards returns the rebuilt form
    // rather than the first one.
    caught([] { CLOSEFORM(0); });
    ASSERT_EQ(run(body), 0) << last.text;
    ASSERT_TRUE(instance());
    // The program gives sizes in whole thousandths: edges agree to the pixel.
    const std::string second = describe(instance());
    EXPECT_EQ(second.size(), first.size()) << first << second;
    std::istringstream a(first), b(second);
    for (std::string x, y; std::getline(a, x) && std::getline(b, y);) {
        int t1, l1, o1, r1, b1, t2, l2, o2, r2, b2;
        char c;
        // Each line parses as t = type, l = left, o = top, r = right and b = bottom; c swallows
        // the commas. Type, left and top must match exactly, while right and bottom may differ by
        // one.
        std::istringstream(x) >> t1 >> l1 >> c >> o1 >> c >> r1 >> c >> b1;
        std::istringstream(y) >> t2 >> l2 >> c >> o2 >> c >> r2 >> c >> b2;
        EXPECT_EQ(t1, t2) << x << " / " << y;
        EXPECT_EQ(l1, l2) << x << " / " << y;
        EXPECT_EQ(o1, o2) << x << " / " << y;
        EXPECT_LE(std::abs(r1 - r2), 1) << x << " / " << y;
        EXPECT_LE(std::abs(b1 - b2), 1) << x << " / " << y;
        auto names = [](const std::string& line) {
            // Returns everything after the second space, that is after the rectangle: the "
            // field.file" or label text. It is empty when the line has no names.
            const size_t at = line.find(' ', line.find(' ') + 1);
            return at == std::string::npos ? std::string() : line.substr(at);
        };
        EXPECT_EQ(names(x), names(y));
    }
}

TEST_F(Forms4, PagesTheirSizesAndTheFormStatement) {
    // CREATE FORM with the single size 0 takes its first page's size from the printer and the
    // default height. The page "Totals" gets four extra numbers, and FORM 9 asks for a page past
    // the last one.
    ASSERT_EQ(run({"SET FORM USING 2", "CREATE FORM \"X\", 0", "CREATE PAGE \"P2\", 300, 300",
                   "CREATE PAGE \"Totals\", 8, 10, 3, 2", "FORM 9"}),
              0)
        << last.text;
    FORMINSTANCE* fi = instance();
    ASSERT_TRUE(fi);
    const auto all = pages(fi);
    ASSERT_EQ(all.size(), 3u);
    // The printer's width (7980 thousandths) and the default height (1000).
    EXPECT_EQ(all[0]->width + 1, 7980);
    EXPECT_EQ(all[0]->height + 1, 1000);
    EXPECT_STREQ(all[2]->page_name, "Totals");
    uint8_t order[6] = {};
    // Mode 1 reads a page's order into the array. The order that CREATE PAGE's extra numbers gave
    // Totals is compared with what P2 reads back after the order {3,2,0,1,4,5} is set on it
    // directly with mode 2.
    ASSERT_EQ(PAGEHIERARCHY(all[2], order, 1), 0);
    uint8_t expected[6] = {};
    const uint8_t given[6] = {3, 2, 0, 1, 4, 5};
    PAGEHIERARCHY(all[1], const_cast<uint8_t*>(given), 2);
    PAGEHIERARCHY(all[1], expected, 1);
    EXPECT_TRUE(std::equal(order, order + 6, expected));
    EXPECT_EQ(fi->current_page, all[2]);  // FORM 9: the last page
    // Line 3, column 10 at the top left, capped at the page.
    ASSERT_EQ(run({"FORM 2, 3, 10"}), 0) << last.text;
    int16_t cw = 0, ch = 0;
    qx::host::text_cell(&cw, &ch);
    EXPECT_EQ(fi->current_page, all[1]);
    EXPECT_EQ(CURWINDOW->scroll_y, 2 * ch);
    EXPECT_EQ(CURWINDOW->scroll_x, 9 * cw);
    // A point far past the page stops at the page's edge: scroll_y becomes the page height
    // converted from thousandths to pixels at 96 ppi.
    ASSERT_EQ(run({"FORM 2, 3000, 3000"}), 0) << last.text;
    EXPECT_EQ(CURWINDOW->scroll_y, all[1]->height * 96 / 1000);
    // The menu commands step through the pages and stop at the ends.
    step_form_page(0);
    EXPECT_EQ(fi->current_page, all[2]);
    EXPECT_FALSE(form_page_exists(1));
    step_form_page(0);
    EXPECT_EQ(fi->current_page, all[2]);
    step_form_page(13);
    step_form_page(13);
    EXPECT_EQ(fi->current_page, all[0]);
    EXPECT_TRUE(form_page_exists(1));
    EXPECT_FALSE(form_page_exists(-1));
}

TEST_F(Forms4, LinesByStyleAndTheProgramsUnit) {
    ASSERT_EQ(run({"SET FORM USING 2", "CREATE FORM \"L\", 400, 200", "ADD FORM 3, 10, 10, 100, 20",
                   "ADD FORM 3, 10, 50, 100, 20, 1", "SET FORM USING 3", "ADD FORM 1, 1000, 1000, 500, 500"}),
              0)
        << last.text;
    FORMINSTANCE* fi = instance();
    const auto objs = objects(pages(fi).front());
    ASSERT_EQ(objs.size(), 3u);
    // px truncates. For example, a left edge of 105 thousandths gives 105 * 96 / 1000 = 10.08,
    // which becomes 10 pixels.
    auto px = [](uint16_t u) { return u * 96 / 1000; };
    // Style 0: horizontal, 100 long; style 1: the slope kept.
    EXPECT_EQ(objs[0]->rect.top, objs[0]->rect.bottom);
    EXPECT_EQ(px(objs[0]->rect.right) - px(objs[0]->rect.left), 100);
    EXPECT_EQ(px(objs[1]->rect.bottom) - px(objs[1]->rect.top), 20);
    // Unit 3 is the form's own thousandths; the form keeps its unit.
    EXPECT_EQ(objs[2]->rect.left, 1000);
    uint16_t units = 0;
    GETFORMUNITS(fi->context, &units);
    EXPECT_EQ(units, 1);
}

TEST_F(Forms4, AttributesChangeLaterObjectsOrOneObject) {
    // UL is on only for label "one". MODIFY at 12,12 hits label "one" and turns its UL off and its
    // pen to 4. Label "two" keeps its pen, and the form's own setting ends with UL off.
    ASSERT_EQ(run({"SET FORM USING 2", "CREATE FORM \"A\", 400, 200", "SET FORM UL ON",
                   "ADD FORM 5, 10, 10, 100, 20, \"one\"", "SET FORM UL OFF", "ADD FORM 5, 10, 40, 100, 20, \"two\"",
                   "MODIFY FORM 5, 12, 12 UL OFF FG 4"}),
              0)
        << last.text;
    FORMINSTANCE* fi = instance();
    const auto objs = objects(pages(fi).front());
    ASSERT_EQ(objs.size(), 2u);
    EXPECT_EQ(reinterpret_cast<LABELOBJECT*>(objs[0])->attr & 0x04, 0);
    EXPECT_EQ(reinterpret_cast<LABELOBJECT*>(objs[0])->pen, 4);
    EXPECT_EQ(reinterpret_cast<LABELOBJECT*>(objs[1])->attr & 0x04, 0);
    EXPECT_NE(reinterpret_cast<LABELOBJECT*>(objs[1])->pen, 4);
    EXPECT_EQ(fi->context->text_attr & 0x04, 0);
}

TEST_F(Forms4, APlaceholderSizedToTheBoxAndTheChangedMarker) {
    // The placeholder box is 5 * 8 = 40 pixels wide and bound to NUM1. After FORM, NUM1 changes,
    // so its binding has a value that just changed.
    ASSERT_EQ(run({"GLOBAL NUM1", "NUM1 = 7", "SET FORM USING 2", "CREATE FORM \"P\", 400, 200",
                   "SET FORM ATTR 0, 1", "ADD FORM 7, 10, 10, 5 * 8, 20, NUM1", "FORM 1",
                   "SET FORM DISPLAY * ON", "NUM1 = 12", "FORM"}),
              0)
        << last.text << last.output;
    FORMINSTANCE* fi = instance();
    auto* box = reinterpret_cast<DATAOBJECT*>(objects(pages(fi).front()).front());
    char text[40] = {};
    // Mode 1 asks for the placeholder text shown in place of the value; at most 39 characters go
    // into the zeroed buffer.
    DATASTRING(fi->form, box, text, 39, 1);
    int16_t height = 0, average = 0;
    OBJECTFONTMETRICS(fi, box, &height, &average);
    // n is 40 / average character width, used only when it falls in 5..15; otherwise n is 5. For
    // an average of 8, n is 5: the last 5 characters "99.00" become "-9.00" once the first one is
    // replaced by '-'.
    const int n = std::clamp(40 / std::max<int16_t>(average, 1), 5, 15) == 40 / std::max<int16_t>(average, 1)
                      ? 40 / std::max<int16_t>(average, 1)
                      : 5;
    std::string expected = std::string("999999999999.00").substr(size_t(15 - n));
    expected[0] = '-';
    EXPECT_EQ(text, expected);
    // SET FORM DISPLAY *: a value that just changed draws with "*" first.
    void* host = nullptr;
    GETDATAINFO(box, nullptr, nullptr, &host);
    void* value = nullptr;
    uint16_t word = 0, flags = 0;
    // host points to the binding node pointer. The flags are set by hand so that GETDATA draws the
    // box as a shown record whose value just changed.
    auto* node = *static_cast<BINDINGNODE**>(host);
    node->binding.flags |= DBF_VALUECHANGED | DBF_HASRECORD | DBF_SHOWN;
    GETDATA(box, host, FT_TEXTBOX, 0, &value, &word, &flags, 0);
    ASSERT_TRUE(value);
    EXPECT_EQ(static_cast<const char*>(value)[0], '*');
}

TEST_F(Forms4, ListsFilledFromArraysAndFromTheFile) {
    // A$ holds "a1".."a10", B% holds 1..10, and C$ holds "c" except C$(4), which is empty. Each
    // UPDATE FORM LIST picks its list by a point inside it: 222,12 falls in the third list, 12,12
    // in the first and 12,202 in the second.
    ASSERT_EQ(run({"GLOBAL L$, CNT", "L$ = \"\"", "DIM A$(10)", "DIM B%(10)", "DIM C$(10)", "CNT = 0",
                   "WHILE CNT < 10 : A$(CNT) = \"a\" + STR$(CNT + 1) : B%(CNT) = CNT + 1 : C$(CNT) = \"c\" : CNT = CNT + 1 : WEND", "C$(4) = \"\"",
                   "SET FORM USING 2", "CREATE FORM \"LI\", 400, 300", "ADD FORM 11, 10, 10, 200, 150, L$, 0, 0",
                   "ADD FORM 11, 10, 200, 200, 80, L$, 0, 0", "ADD FORM 11, 220, 10, 100, 150, L$, 0, 0",
                   "UPDATE FORM LIST 11, 222, 12, 2, 1, \"80\", 1, C$(0)",
                   "UPDATE FORM LIST 11, 12, 12, 2, 2, \"80;80\", 1, A$(0), B%(0)",
                   "UPDATE FORM LIST 11, 12, 202, 1, 2, \"80;80\", 1, WHO, NOTE ORDER WHO"}),
              0)
        << last.text << last.output;
    FORMINSTANCE* fi = instance();
    const auto objs = objects(pages(fi).front());
    const auto arrays = items(objs[0]);
    ASSERT_EQ(arrays.size(), 10u);
    // Row 10 joins A$(9) and B%(9). STR$ adds no space here, giving "a10" rather than "a 10".
    EXPECT_EQ(arrays[9], "a10|10");
    const auto records = items(objs[1]);
    ASSERT_EQ(records.size(), 2u);
    // ORDER WHO puts Al before Cy. The 300-character NOTE of Al shows as "TOOLONG".
    EXPECT_EQ(records[0], "Al|TOOLONG");
    EXPECT_EQ(records[1], "Cy|short");
    // An empty element ends the rows.
    EXPECT_EQ(items(objs[2]).size(), 4u);
    // A stored order without an index, and one naming another file.
    SETOBJSRCORDER(objs[1], "CITY", 4);
    EXPECT_EQ(FILLLISTOBJECT(fi, reinterpret_cast<DATAOBJECT*>(objs[1])), 489);
    SETOBJSRCORDER(objs[1], "WHO.OTHER", 9);
    EXPECT_EQ(FILLLISTOBJECT(fi, reinterpret_cast<DATAOBJECT*>(objs[1])), 488);
}

// A list filled from a file reads it without the file's own filter and
// with the list's condition; the file keeps its filter afterwards.
TEST_F(Forms4, AListFromAFileTakesItsConditionAndLeavesTheFilesFilter) {
    struct Case {
        const char* clause;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"", {"Al", "Cy"}},
        {" WHERE CITY = \"Oslo\"", {"Cy"}},
        {" WHERE CITY <> \"Paris\" ORDER WHO", {"Al", "Cy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clause);
        // SELECT WHERE puts a filter on CUST that keeps only Rome. Yet the unfiltered list shows
        // both records, and a list WHERE on Oslo still finds Cy.
        ASSERT_EQ(run({"GLOBAL L$", "SELECT WHERE CITY = \"Rome\"", "SET FORM USING 2", "CREATE FORM \"LW\", 400, 300",
                       "ADD FORM 11, 10, 10, 200, 150, L$, 0, 0",
                       std::string("UPDATE FORM LIST 11, 12, 12, 1, 1, \"80\", 1, WHO") + c.clause}),
                  0)
            << last.text << last.output;
        FORMINSTANCE* fi = instance();
        std::vector<std::string> rows = items(objects(pages(fi).front())[0]);
        // The rows are sorted before the comparison because only the last case gives an ORDER.
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, c.rows);
        EXPECT_FALSE(qx::interp::file_filter(current()).empty());
        // The form is closed on each pass so the next run creates it afresh.
        caught([] { CLOSEFORM(0); });
    }
    // A condition that is no condition is refused as SELECT WHERE refuses it.
    EXPECT_NE(run({"GLOBAL L$", "SET FORM USING 2", "CREATE FORM \"LW\", 400, 300",
                   "ADD FORM 11, 10, 10, 200, 150, L$, 0, 0",
                   "UPDATE FORM LIST 11, 12, 12, 1, 1, \"80\", 1, WHO WHERE"}),
              0);
}

// The object statements on a report form: labels, field boxes, check
// boxes and option buttons bound to fields or variables go on it (a field's
// file gets the report form's mark, not the window form's); text boxes
// for variables, lists and combo boxes are refused with 296; SET REPORT
// sets the attributes of its later objects; MODIFY and REMOVE work on it.
TEST_F(Forms4, ObjectStatementsOnAReportForm) {
    // A text box for a variable, a list and a combo box. Each is tried on a fresh report form,
    // which is closed again after the run.
    const char* refused[] = {"ADD FORM 8, 10, 40, 60, 20, V$", "ADD FORM 11, 10, 40, 60, 20, L$, 0, 0",
                             "ADD FORM 12, 10, 40, 60, 20, L$, 0, 0"};
    for (const char* line : refused) {
        SCOPED_TRACE(line);
        EXPECT_EQ(run({"GLOBAL V$, L$", "SET FORM USING 2", "CREATE REPORT \"RQ\", 400, 300", line}), 296);
        caught([] { CLOSEREPORTFORM(0); });
    }
    // The label "Names" at 10,10 is removed later by REMOVE at 12,12. The text box at 10,40 is hit
    // by MODIFY at 12,42 and moved to 20,60. This leaves text box, check box and option button, in
    // the order they were added.
    ASSERT_EQ(run({"GLOBAL F%", "SET FORM USING 2", "CREATE REPORT \"RP\", 400, 300",
                   "ADD FORM 5, 10, 10, 100, 20, \"Names\"", "SET REPORT UL ON",
                   "ADD FORM 6, 10, 40, 100, 20, WHO", "ADD FORM 9, 10, 70, 100, 20, F%, 0, \"1\", \"0\"",
                   "ADD FORM 10, 10, 100, 100, 20, CITY, 0, \"Oslo\"",
                   "MODIFY FORM 6, 12, 42, 20, 60, 120, 80", "REMOVE FORM 5, 12, 12"}),
              0)
        << last.text << last.output;
    ASSERT_TRUE(REPORTFORM);
    // Only a report form is open; the window holds no form.
    EXPECT_EQ(instance(), nullptr);
    const auto objs = objects(pages(REPORTFORM).front());
    ASSERT_EQ(objs.size(), 3u);
    EXPECT_EQ(objs[0]->type, FT_TEXTBOX);
    EXPECT_EQ(objs[1]->type, FT_CHECK);
    EXPECT_EQ(objs[2]->type, FT_OPTION);
    FORMRECT r{};
    // The unit is saved, switched to 2 for the read, and then restored, so the edges can be
    // compared with MODIFY's numbers 20 and 60.
    uint16_t kept = 1;
    GETFORMUNITS(REPORTFORM->context, &kept);
    SETFORMUNITS(REPORTFORM->context, 2);
    GETOBJECTRECT(REPORTFORM->context, objs[0], &r);
    SETFORMUNITS(REPORTFORM->context, kept);
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 60);
    EXPECT_TRUE(current()->host.layer_flags & FHL_REPORT_FORM);
    EXPECT_FALSE(current()->host.layer_flags & FHL_FORM);
    uint16_t flags = 0;
    FORMFLAGS(REPORTFORM->form, &flags, 1);
    EXPECT_TRUE(flags & FF_REPORT);
    EXPECT_NE(REPORTFORM->context->text_attr & 0x04, 0);  // SET REPORT UL ON
    // No object at the point.
    EXPECT_EQ(run({"MODIFY FORM 6, 300, 290"}), qx::msg::kCantFindFormObject);
    ASSERT_EQ(caught([] { CLOSEREPORTFORM(0); }).code, 0);
    // Closing the report form takes its mark off the file.
    EXPECT_FALSE(current()->host.layer_flags & FHL_REPORT_FORM);
}

// A list's condition goes with the form into its file as text; the form
// opened again turns it into the file's filter form and fills the list by
// it.
TEST_F(Forms4, AListConditionIsKeptWithTheFormsFile) {
    // The form is saved, closed and opened again, so the list's condition must come back from the
    // form's file.
    ASSERT_EQ(run({"GLOBAL L$", "SET FORM USING 2", "CREATE FORM \"LK\", 400, 300",
                   "ADD FORM 11, 10, 10, 200, 150, L$, 0, 0",
                   "UPDATE FORM LIST 11, 12, 12, 1, 1, \"80\", 1, WHO WHERE CITY = \"Oslo\"",
                   "SAVE FORM \"LK\"", "CLOSE FORM", "OPEN FORM \"LK\""}),
              0)
        << last.text << last.output;
    FORMINSTANCE* fi = instance();
    ASSERT_NE(fi, nullptr);
    auto* list = reinterpret_cast<DATAOBJECT*>(objects(pages(fi).front())[0]);
    char* text = nullptr;
    // Mode 1 hands back the condition as text in memory the caller frees with SUBHEAPFREE. Mode 2,
    // used below, sets the condition from a text of the given length.
    ASSERT_EQ(DATAFORMULA(fi->form, list, &text, 0, 1), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::string(text).find("Oslo"), std::string::npos) << text;
    SUBHEAPFREE(text);
    EXPECT_EQ(items(objects(pages(fi).front())[0]), std::vector<std::string>{"Cy"});
    // The file keeps no filter of the list's.
    EXPECT_TRUE(qx::interp::file_filter(current()).empty());
    // A condition text given to the object is read the same way.
    char rome[] = "CITY = \"Rome\"";
    text = rome;
    ASSERT_EQ(DATAFORMULA(fi->form, list, &text, int16_t(std::strlen(rome)), 2), 0);
    // The list is filled again under the Rome condition, so it now shows only Al.
    EXPECT_EQ(FILLLISTOBJECT(fi, list), 0);
    EXPECT_EQ(items(objects(pages(fi).front())[0]), std::vector<std::string>{"Al"});
}

// The choice of a list or combo box as a stored value: a combo restricted
// to its items refuses an empty choice; a multiple-selection list bound to
// an array element fills the elements from there, an empty one after.
TEST_F(Forms4, AListsChoiceIsStored) {
    ASSERT_EQ(run({"GLOBAL K$, M$, A$", "DIM A$(3)", "DIM M$(5)", "A$(0) = \"apple\"", "A$(1) = \"banana\"",
                   "A$(2) = \"cherry\"", "M$(3) = \"old\"", "M$(4) = \"kept\"", "SET FORM USING 2",
                   "CREATE FORM \"LC\", 400, 300", "ADD FORM 12, 10, 10, 200, 24, K$, 0, 0",
                   "ADD FORM 11, 10, 60, 200, 100, M$(1), 0, 0",
                   "UPDATE FORM LIST 12, 12, 12, 2, 1, \"80\", 1, A$(0)",
                   "UPDATE FORM LIST 11, 12, 62, 2, 1, \"80\", 1, A$(0)"}),
              0)
        << last.text << last.output;
    FORMINSTANCE* fi = instance();
    DATAOBJECT *combo = nullptr, *list = nullptr;
    // Data objects are numbered in the order they were added: 1 is the combo bound to K$ and 2 is
    // the list bound to M$(1). Both take their items apple, banana and cherry from A$.
    ASSERT_EQ(FINDDATANUMBER(fi->form, 1, nullptr, &combo), 0);
    ASSERT_EQ(FINDDATANUMBER(fi->form, 2, nullptr, &list), 0);
    uint16_t flags = 0;
    GETOBJLISTFLAGS(combo, &flags);
    // With 0x08 added, the combo has no chosen item yet and refuses with kEnteredValueIsNotInList.
    // Once item 2 is chosen, the store succeeds.
    SETOBJLISTFLAGS(combo, uint16_t(flags | 0x08));
    EXPECT_EQ(STORELISTCHOICE(fi, object_binding(combo), FT_COMBO, 0), qx::msg::kEnteredValueIsNotInList);
    SELECTOBJITEM(combo, nullptr, 2);
    EXPECT_EQ(STORELISTCHOICE(fi, object_binding(combo), FT_COMBO, 0), 0);
    GETOBJLISTFLAGS(list, &flags);
    // With 0x02 added, items 1 and 3 are chosen in the list.
    SETOBJLISTFLAGS(list, uint16_t(flags | 0x02));
    SELECTOBJITEM(list, nullptr, 1);
    SELECTOBJITEM(list, nullptr, 3);
    EXPECT_EQ(STORELISTCHOICE(fi, object_binding(list), FT_LIST, 0), 0);
    VARRECORD* k = object_binding(combo)->binding.target.variable.variable;
    VARRECORD* m = object_binding(list)->binding.target.variable.variable;
    ASSERT_TRUE(k && m);
    EXPECT_EQ(std::string(qx::host::variable_as_text(k, 0, 0, 0)), "banana");
    std::string elements;
    // Storing starts at M$(1): apple goes to element 1 and cherry to element 2. Element 3 is
    // emptied, which removes "old". Element 4 keeps "kept" and element 5 stays empty, giving
    // "/apple/cherry//kept/".
    for (uint32_t i = 1; i <= 5; ++i) elements += std::string(qx::host::variable_as_text(m, i, 0, 0)) + "/";
    EXPECT_EQ(elements, "/apple/cherry//kept/");
}

TEST_F(Forms4, CopiesOfTheFirstDataObjectMakeRowsOrColumns) {
    struct Case {
        const char* copy;  // where the copy of the first box goes
        uint16_t rows, columns;
    };
    // Each case adds two copies of the first WHO box. Copies placed below it make three rows of
    // one column; copies placed to its right make one row of three columns.
    for (const Case& c : {Case{"ADD FORM 6, 10, 40, 100, 20, WHO", 3, 1}, Case{"ADD FORM 6, 150, 10, 100, 20, WHO", 1, 3}}) {
        SCOPED_TRACE(c.copy);
        ASSERT_EQ(run({"SET FORM USING 2", "CREATE FORM \"B\", 400, 300", "ADD FORM REPLICATE ON",
                       "ADD FORM 6, 10, 10, 100, 20, WHO", "ADD FORM 6, 10, 70, 30, 20, CITY", c.copy, c.copy,
                       "ADD FORM REPLICATE OFF"}),
                  0)
            << last.text;
        FORMINSTANCE* fi = instance();
        DETAILBLOCK* block = nullptr;
        // The form's first detail block carries the row and column counts that the copies
        // produced.
        ASSERT_EQ(FIRSTDB(fi->form, &block), 0);
        uint16_t rows = 0, columns = 0;
        GETDBROWS(block, &rows);
        GETDBCOLUMNS(block, &columns);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(columns, c.columns);
        // The copies left the page; the block shows its rows.
        EXPECT_TRUE(fi->data_tree && fi->data_tree->count);
    }
}

// SET FORM ON/OFF with ROW or DROW switches only the objects of that row.
TEST_F(Forms4, OnAndOffInOneRow) {
    // With REPLICATE on, the three WHO boxes become rows 1 to 3. FINDDATANUMBER with 1 to 3 finds
    // them in that order.
    ASSERT_EQ(run({"SET FORM USING 2", "CREATE FORM \"B\", 400, 300", "ADD FORM REPLICATE ON",
                   "ADD FORM 6, 10, 10, 100, 20, WHO", "ADD FORM 6, 10, 40, 100, 20, WHO", "ADD FORM 6, 10, 70, 100, 20, WHO",
                   "ADD FORM REPLICATE OFF", "SET FORM OFF WHO ROW 2"}),
              0)
        << last.text;
    FORMINSTANCE* fi = instance();
    std::vector<bool> off;
    for (uint16_t n = 1; n <= 3; ++n) {
        DATAOBJECT* o = nullptr;
        ASSERT_EQ(FINDDATANUMBER(fi->form, n, nullptr, &o), 0);
        uint32_t dmode = 0;
        GETOBJDMODE(o, &dmode);
        // The bit tested is 64 shifted into the upper half of the mode word. Only row 2's box has
        // it after SET FORM OFF WHO ROW 2.
        off.push_back((dmode & (uint32_t(64) << 16)) != 0);
    }
    EXPECT_EQ(off, (std::vector<bool>{false, true, false}));
    // A ROW followed by another name gives 188, and row 4 of three rows gives 38. SET FORM OFF WHO
    // without ROW sets the bit on all three boxes.
    EXPECT_EQ(run({"SET FORM ON WHO ROW 2, CITY"}), 188);
    EXPECT_EQ(run({"SET FORM OFF WHO ROW 4"}), 38);
    EXPECT_EQ(run({"SET FORM OFF WHO"}), 0);
    for (uint16_t n = 1; n <= 3; ++n) {
        DATAOBJECT* o = nullptr;
        ASSERT_EQ(FINDDATANUMBER(fi->form, n, nullptr, &o), 0);
        uint32_t dmode = 0;
        GETOBJDMODE(o, &dmode);
        EXPECT_TRUE(dmode & (uint32_t(64) << 16)) << n;
    }
}

// FormNextPage and FormPrevPage turn the pages while there are more.
TEST_F(Forms4, ThePageCommandsTurnThePages) {
    ASSERT_EQ(run({"SET FORM USING 2", "CREATE FORM \"TWO\", 400, 200", "ADD FORM 5, 10, 10, 200, 20, \"One\"",
                   "CREATE PAGE \"Back\", 400, 200", "FORM 1"}),
              0)
        << last.text;
    FORMINSTANCE* fi = instance();
    const auto all = pages(fi);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(fi->current_page, all[0]);
    EXPECT_FALSE(form_page_exists(-1));
    EXPECT_TRUE(form_page_exists(1));
    // Each step runs inside caught(), so the test can check that the step raised no error. 0 moves
    // to the next page and 13 to the one before.
    ASSERT_EQ(caught([] { step_form_page(0); }).code, 0);
    EXPECT_EQ(fi->current_page, all[1]);
    EXPECT_TRUE(form_page_exists(-1));
    EXPECT_FALSE(form_page_exists(1));
    ASSERT_EQ(caught([] { step_form_page(13); }).code, 0);
    EXPECT_EQ(fi->current_page, all[0]);
}

using Forms4Programs = qxtest::ProgramsTest;

// Runs every program of the set "forms4", with at_least set to 3.
TEST_F(Forms4Programs, EachProgramWritesWhatItShould) { run_programs("forms4", {.at_least = 3}); }

}  // namespace
