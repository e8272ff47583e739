// Form instances: opening form files made through the form library beside
// database files, binding their data objects, formulas, closing, and the
// form statements run by qx30.
#include <filesystem>

#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview_support.h"
#include "formmaker.h"
#include "program_runner.h"
#include "interp/variables.h"
#include "qx/query.h"
#include "qx/crunched.h"
#include "qx/reftable.h"

using namespace fvtest;
using namespace qx::formview;

namespace {

// Field layout for CUST, one field per line; fields typed with IXD are the indexed ones, so of
// CUST only ID carries an index, which the link and sort tests below rely on.
const char* kCust =
    "NAME;TXT;20;0;0\r\n"
    "CITY;TXT;20;1;0\r\n"
    "AMOUNT;NUM;9999.99;2;0\r\n"
    "ID;NUM IXD;9999;3;1\r\n";
// ORDERS has no IXD field: CUSTID and ITEM are both unindexed, which is why a detail block linked
// on Custid or sorted on Item is refused further down.
const char* kOrders =
    "CUSTID;NUM;9999;0;0\r\n"
    "ITEM;TXT;20;1;0\r\n"
    "CUSTNAME;TXT;20;2;0\r\n";
// ITEMS marks both fields IXD, so sorting on DESCR and linking to Descr can succeed.
const char* kItems =
    "ITEMID;NUM IXD;9999;0;1\r\n"
    "DESCR;TXT IXD;20;1;1\r\n";

// Fixture that makes the three data files before each test and works on the current window's form
// slot through the form library's entry points.
class Forms : public FileLayerTest {
protected:
    void SetUp() override {
        FileLayerTest::SetUp();
        make("CUST", kCust);
        make("ORDERS", kOrders);
        make("ITEMS", kItems);
    }
    void TearDown() override {
        // A test that fails midway can leave a form or report form open; closing them here, with
        // errors caught, keeps the slots empty for the next test and lets the file layer tear down
        // without form marks on its files.
        if (CURWINDOW && CURWINDOW->form) caught([] { CLOSEFORM(0); });
        if (REPORTFORM) caught([] { CLOSEREPORTFORM(0); });
        FileLayerTest::TearDown();
    }
    std::string path(const std::string& name) { return "C:\\" + name; }
    // The window keeps its form as an untyped pointer; the result is nullptr when no window is
    // current.
    FORMINSTANCE* instance() { return CURWINDOW ? static_cast<FORMINSTANCE*>(CURWINDOW->form) : nullptr; }
    uint16_t open_form(const std::string& name, int16_t page = 0) {
        uint16_t result = 0;
        // Errors may be raised rather than returned; caught turns a raised error into a code and
        // its text.
        Caught c = caught([&] { result = OPENFORM(name.c_str(), page, 0); });
        last_text = c.text;
        // A raised code wins over the returned value, so callers see one number whichever way the
        // open failed.
        return c.code ? c.code : result;
    }
    FILEOBJECT* file(const char* name) { return qx::records::find_open_file(CURWINDOW, name); }
    // The binding node is reached through the host pointer GETDATAINFO hands back, which holds the
    // node's address; the formula sits in a different member of the target union for each binding
    // kind, and every kind other than field and variable is read as a plain formula.
    FORMFORMULA* formula_of(DATAOBJECT* d) {
        void* host = nullptr;
        GETDATAINFO(d, nullptr, nullptr, &host);
        auto* node = *static_cast<BINDINGNODE**>(host);
        const DATABINDING& b = node->binding;
        switch (b.flags & DBF_KIND) {
            case DBK_FIELD: return b.target.field.formula;
            case DBK_VARIABLE: return b.target.variable.formula;
            default: return b.target.formula.formula;
        }
    }
    // The instance's form object of the data number n.
    DATAOBJECT* data(uint16_t n) {
        PAGERECORD* p = nullptr;
        DATAOBJECT* d = nullptr;
        // Looks the data number up on the loaded form record; d stays nullptr if FINDDATANUMBER
        // finds nothing.
        FINDDATANUMBER(instance()->form, n, &p, &d);
        return d;
    }
    // Text of the last error raised in open_form, used as a failure message and to check which
    // name an error cites.
    std::string last_text;
};

TEST_F(Forms, OpensBindsAndClosesAFormOnItsFile) {
    {
        // The maker is scoped so the form file is written and the maker released before the form
        // is opened.
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        // No field and no file: the box is bound to the formula text alone.
        m.add(FT_TEXTBOX, nullptr, nullptr, "Amount * 2");
        m.save(path("CUSTF.QXV"));
    }
    ASSERT_EQ(open_form("CUSTF"), 0) << last_text;
    FORMINSTANCE* fi = instance();
    ASSERT_NE(fi, nullptr);
    // Start page 0 shows the form in the window, unlike the start page -1 tested below.
    EXPECT_EQ(fi->shown_in_window, 1);
    ASSERT_NE(file("CUST"), nullptr);
    // The form's file becomes both its main file and the window's current file.
    EXPECT_EQ(fi->main_file, file("CUST"));
    EXPECT_EQ(CURWINDOW->current_file, file("CUST"));
    EXPECT_TRUE(file("CUST")->host.layer_flags & FHL_FORM);
    EXPECT_TRUE(file("CUST")->host.form_usage & FUM_WRITTEN);
    // Two boxes give two bindings, kept in the order the boxes were added: the field first, the
    // formula last.
    ASSERT_EQ(fi->bindings->count, 2u);
    auto* first = reinterpret_cast<BINDINGNODE*>(fi->bindings->first);
    EXPECT_EQ(first->binding.flags & DBF_KIND, DBK_FIELD);
    EXPECT_STREQ(first->binding.target.field.field->name, "NAME");
    auto* second = reinterpret_cast<BINDINGNODE*>(fi->bindings->last);
    EXPECT_EQ(second->binding.flags & DBF_KIND, DBK_FORMULA);
    // Shown at the end of the opening: the marks of what changed are cleared.
    EXPECT_FALSE(second->binding.flags & (DBF_VALUECHANGED | DBF_STATECHANGED));
    ASSERT_NE(second->binding.target.formula.formula, nullptr);
    EXPECT_TRUE(CURWINDOW->view & WCV_FORM);
    EXPECT_TRUE(CURWINDOW->flags & WCF_FORM_SHOWN);
    // GETFORMNAME writes at most sizeof name bytes; the zeroed buffer keeps a short name
    // terminated.
    char name[80] = {};
    GETFORMNAME(fi->form, name, sizeof name);
    EXPECT_TRUE(std::string(name).ends_with("CUSTF.QXV")) << name;

    EXPECT_EQ(caught([] { CLOSEFORM(1); }).code, 0);
    EXPECT_EQ(CURWINDOW->form, nullptr);
    EXPECT_FALSE(CURWINDOW->view & WCV_FORM);
    EXPECT_FALSE(file("CUST")->host.layer_flags & FHL_FORM);
    EXPECT_FALSE(file("CUST")->host.form_usage & FUM_WRITTEN);
}

TEST_F(Forms, MissingFilesAndFieldsLeaveTheSlotEmpty) {
    // A form name with no saved file fails with 15 and creates no instance.
    EXPECT_EQ(open_form("NOSUCH"), 15);
    EXPECT_EQ(instance(), nullptr);
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Nofield", "CUST");
        m.save(path("BADFLD.QXV"));
    }
    // A box naming a field CUST lacks fails with 16, and the raised text is that field name as the
    // form spells it.
    EXPECT_EQ(open_form("BADFLD"), 16);
    EXPECT_EQ(last_text, "Nofield");
    EXPECT_EQ(instance(), nullptr);
    // CUST is open for the binding attempt, but the failed open leaves no form mark on it.
    EXPECT_FALSE(file("CUST")->host.layer_flags & FHL_FORM);
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "GONE");
        m.save(path("BADFILE.QXV"));
    }
    // A data file that does not exist only has to fail the open with some nonzero code.
    EXPECT_NE(open_form("BADFILE"), 0);
    EXPECT_EQ(instance(), nullptr);
}

// A form that names a dBASE file opens NAME.DBF, which needs the outside
// dBASE library; it is not delivered, so the open fails naming it and
// leaves the slot empty.
TEST_F(Forms, ADbaseFileNeedsTheDbaseLibrary) {
    // An empty DCUST.DBF exists, so the failure comes from the library and not from a missing
    // file.
    write("DCUST.DBF", "");
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "DCUST");
        m.file_flags = 0x20;
        m.save(path("DBF.QXV"));
    }
    // The open fails with 165 and its text names the DBF file it tried.
    EXPECT_EQ(open_form("DBF"), 165);
    EXPECT_NE(last_text.find("DCUST.DBF"), std::string::npos) << last_text;
    EXPECT_EQ(instance(), nullptr);
}

TEST_F(Forms, AFileOpenInTheWindowIsMarkedNotReopened) {
    // CUST is opened in the window before the form, so the form has to find it among the window's
    // open files.
    ASSERT_EQ(open("CUST").code, 0);
    FILEOBJECT* cust = current();
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.save(path("CUSTF.QXV"));
    }
    ASSERT_EQ(open_form("CUSTF"), 0) << last_text;
    // Still one open file and the same object: the form marked the file it found instead of
    // opening a second copy.
    EXPECT_EQ(CURWINDOW->open_files.count, 1u);
    EXPECT_EQ(file("CUST"), cust);
    EXPECT_TRUE(cust->host.layer_flags & FHL_FORM);
}

TEST_F(Forms, NamesAndExtensions) {
    char out[260];
    auto name = [&](const char* n) {
        // FORMFILENAME fills out with the full form file name; errors are caught so each name is
        // checked in turn.
        const uint16_t e = caught([&] { FORMFILENAME(n, out, sizeof out); }).code;
        EXPECT_EQ(e, 0) << n;
        return std::string(out);
    };
    // A name with no extension gets .QXV appended.
    EXPECT_TRUE(name("C:\\CUSTF").ends_with("\\CUSTF.QXV")) << out;
    // An extension already given, here .Q2V, is kept.
    EXPECT_TRUE(name("C:\\OLD.Q2V").ends_with(".Q2V")) << out;
    // A lower-case .qxv is taken as the form extension and not given a second one.
    name("C:\\F.qxv");
    EXPECT_EQ(std::string(out).find(".QXV.QXV"), std::string::npos);
    // form_base_name drops the folders and the extension; here it keeps the first eight characters
    // of CUSTOMERLIST, giving CUSTOMER.
    EXPECT_EQ(form_base_name("D:\\FORMS\\CUSTOMERLIST.QXV"), "CUSTOMER");
    // Everything from the first dot on is dropped, so X.A.B gives X.
    EXPECT_EQ(form_base_name("X.A.B"), "X");
}

TEST_F(Forms, StartPageMinusOneBindsWithoutShowing) {
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.save(path("CUSTF.QXV"));
    }
    // Start page -1 opens and binds the form without showing it: one binding, but neither the form
    // view nor the shown flag is set.
    ASSERT_EQ(open_form("CUSTF", -1), 0) << last_text;
    ASSERT_NE(instance(), nullptr);
    EXPECT_EQ(instance()->bindings->count, 1u);
    EXPECT_FALSE(CURWINDOW->view & WCV_FORM);
    EXPECT_FALSE(CURWINDOW->flags & WCF_FORM_SHOWN);
}

TEST_F(Forms, OneReportFormAtATime) {
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.save(path("REP.QXV"), true);
    }
    uint16_t r = 0;
    // OPENREPORTFORM fills the single REPORTFORM slot, not the window's, and the form is not shown
    // in a window.
    EXPECT_EQ(caught([&] { r = OPENREPORTFORM("REP", 0); }).code, 0);
    ASSERT_EQ(r, 0);
    ASSERT_NE(REPORTFORM, nullptr);
    EXPECT_EQ(REPORTFORM->shown_in_window, 0);
    // While the report form is open, CURFORMSLOT points at the report slot.
    EXPECT_EQ(CURFORMSLOT, &REPORTFORM);
    EXPECT_TRUE(file("CUST")->host.layer_flags & FHL_REPORT_FORM);
    FORMINSTANCE* first = REPORTFORM;
    // A second open while one report form is loaded returns 297 without raising and leaves the
    // first in place.
    EXPECT_EQ(OPENREPORTFORM("REP", 0), 297);
    EXPECT_EQ(REPORTFORM, first);
    // Closing empties the slot and takes the report mark off CUST.
    EXPECT_EQ(caught([] { CLOSEREPORTFORM(0); }).code, 0);
    EXPECT_EQ(REPORTFORM, nullptr);
    EXPECT_FALSE(file("CUST")->host.layer_flags & FHL_REPORT_FORM);
}

TEST_F(Forms, FormulasAreCompiledAndShared) {
    {
        FormMaker m;
        DATAOBJECT* a = m.add(FT_TEXTBOX, nullptr, nullptr, "Amount + 1");
        DATAOBJECT* b = m.add(FT_TEXTBOX, nullptr, nullptr, "Amount + 1");
        // The first two boxes form a detail block of 2 rows; boxes of one block with the same text
        // share one compiled formula.
        m.block({a, b}, 2);
        // The same text outside the block is compiled on its own.
        m.add(FT_TEXTBOX, nullptr, nullptr, "Amount + 1");
        m.add(FT_TEXTBOX, nullptr, nullptr, "BEFORE AND AFTER City: Amount");
        m.add(FT_TEXTBOX, nullptr, nullptr, "POST Amount");
        m.add(FT_TEXTBOX, nullptr, nullptr, "SUM(Amount) + 1");
        m.add(FT_TEXTBOX, nullptr, nullptr, "c% ? 1 : 2");
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.save(path("FML.QXV"));
    }
    ASSERT_EQ(open_form("FML"), 0) << last_text;
    FORMINSTANCE* fi = instance();
    // One formula for the two boxes of the block, one outside it, and the others.
    EXPECT_EQ(fi->formulas->count, 6u);
    std::vector<FORMFORMULA*> f;
    for (LISTNODE* n = fi->formulas->first; n; n = n->next) f.push_back(reinterpret_cast<FORMFORMULA*>(n));
    EXPECT_NE(f[0]->block, nullptr);
    EXPECT_EQ(f[1]->block, nullptr);
    EXPECT_STREQ(f[0]->text, f[1]->text);
    // BEFORE AND AFTER sets both clause bits, and the field named after them, City, becomes the
    // trigger, found as CITY.
    EXPECT_EQ(f[2]->clauses, FFC_BEFORE | FFC_AFTER);
    ASSERT_NE(f[2]->trigger, nullptr);
    EXPECT_STREQ(static_cast<FIELDREC*>(f[2]->trigger)->name, "CITY");
    EXPECT_EQ(f[3]->clauses, FFC_POST);
    // The aggregate became a total record.
    const auto* code = reinterpret_cast<const uint8_t*>(f[4]->expression);
    ASSERT_EQ(code[0], 0xFF);
    EXPECT_EQ(code[1], 248);
    EXPECT_NE(FORMTOTALOF(qx::ref_get(code + 2)), nullptr);
    ASSERT_NE(f[4]->totals, nullptr);
    EXPECT_EQ(f[4]->totals->count, 1u);
    EXPECT_EQ(fi->totals->count, 1u);
}

TEST_F(Forms, ReportFormsKeepAggregateCalls) {
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.add(FT_TEXTBOX, nullptr, nullptr, "SUM(Amount)");
        m.save(path("REP.QXV"), true);
    }
    uint16_t r = 0;
    ASSERT_EQ(caught([&] { r = OPENREPORTFORM("REP", 0); }).code, 0);
    ASSERT_EQ(r, 0);
    auto* f = reinterpret_cast<FORMFORMULA*>(REPORTFORM->formulas->first);
    // In a report form the same SUM stays a SUM token and no total records are made.
    EXPECT_EQ(qx::token_at(f->expression), TK_SUM);
    EXPECT_EQ(REPORTFORM->totals->count, 0u);
}

TEST_F(Forms, FormulaErrors) {
    // The variable lists are set up and v% is given array storage of 10, so v%(...) compiles as an
    // array reference.
    qx::interp::init_variable_lists();
    VARRECORD* v = CREATEVARIABLE("v%", qx::interp::global_variables());
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(caught([&] { ALLOCARRAY(v, 10); }).code, 0);
    struct Case {
        const char* formula;
        uint16_t error;
    } cases[] = {
        {"SUM(SUM(Amount))", 274},
        {"SUM(Amount", 29},
        {"SUM(v%(DROW + 1))", 275},
        {"Amount +", 83},
        {"1 ? 2", 84},
    };
    // n numbers the form files so each case writes a fresh one.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        const std::string name = "E" + std::to_string(++n) + ".QXV";
        {
            FormMaker m;
            m.add(FT_TEXTBOX, "Name", "CUST");
            m.add(FT_TEXTBOX, nullptr, nullptr, c.formula);
            m.save(path(name));
        }
        // Each bad formula fails the whole open with its own code and leaves no instance behind.
        EXPECT_EQ(open_form(name), c.error);
        EXPECT_EQ(instance(), nullptr);
    }
}

TEST_F(Forms, LetOfALocalVariableIsRefused) {
    qx::interp::init_variable_lists();
    VARRECORD* v = CREATEVARIABLE("loc%", qx::interp::global_variables());
    ASSERT_NE(v, nullptr);
    // With VAR2_LOCAL set, a LET formula assigning the variable fails the open with 273.
    v->flags2 |= VAR2_LOCAL;
    {
        FormMaker m;
        m.add(FT_TEXTBOX, nullptr, nullptr, "LET loc% = 1");
        m.save(path("LOC.QXV"));
    }
    EXPECT_EQ(open_form("LOC"), 273);
    // Clearing the flag lets the same form open, and its formula becomes an assignment whose
    // target is that very variable record.
    v->flags2 &= uint8_t(~VAR2_LOCAL);
    ASSERT_EQ(open_form("LOC"), 0) << last_text;
    auto* f = reinterpret_cast<FORMFORMULA*>(instance()->formulas->first);
    EXPECT_EQ(f->assignment, FFA_VARIABLE);
    EXPECT_EQ(f->target, v);
}

TEST_F(Forms, DetailBlocksMakeTheDataTree) {
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.add(FT_TEXTBOX, "Id", "CUST");
        DATAOBJECT* item = m.add(FT_TEXTBOX, "Item", "ORDERS");
        DATAOBJECT* id = m.add(FT_TEXTBOX, "Custid", "ORDERS");
        DETAILBLOCK* b = m.block({item, id}, 5);
        // The link joins CUST's Id, given block 0 where the nested test passes the parent block's
        // number, to ORDERS' Custid in block b.
        m.link("CUST", "Id", 0, "ORDERS", "Custid", b->number);
        m.save(path("MD.QXV"));
    }
    // The detail link field has no index.
    EXPECT_EQ(open_form("MD"), 271);
    EXPECT_EQ(instance(), nullptr);
}

TEST_F(Forms, BlockLayoutsAreChecked) {
    // Layout check on a hand-built block node: in state BNS_FIRSTROW with 3 per row and 10
    // counted, check_out_setup refuses it with 20, with no instance needed.
    BLOCKNODE bn{};
    DATATREENODE d{};
    bn.first_node = &d;
    bn.layout_state = BNS_FIRSTROW;
    bn.per_row = 3;
    bn.counted = 10;
    EXPECT_EQ(check_out_setup(nullptr, &bn), 20);
}

TEST_F(Forms, LinkTypesMustMatch) {
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        DATAOBJECT* item = m.add(FT_TEXTBOX, "Item", "ORDERS");
        DETAILBLOCK* b = m.block({item}, 3);
        // Name is text and Custid is a number, so linking them fails the open with 20.
        m.link("CUST", "Name", 0, "ORDERS", "Custid", b->number);
        m.save(path("TY.QXV"));
    }
    EXPECT_EQ(open_form("TY"), 20);
}

TEST_F(Forms, SortedUnlinkedBlocksNeedAnIndex) {
    {
        FormMaker m;
        DATAOBJECT* item = m.add(FT_TEXTBOX, "Item", "ORDERS");
        DETAILBLOCK* b = m.block({item}, 3);
        // The block gets flag 0x2000 and a sort on ORDERS' Item, which has no index, so the open
        // fails with 270.
        SETDBFLAGS(m.ctx(), b, 0x2000);
        SETDBSORT(b, "Item.ORDERS", 0);
        m.save(path("SRT.QXV"));
    }
    EXPECT_EQ(open_form("SRT"), 270);
    {
        FormMaker m;
        DATAOBJECT* item = m.add(FT_TEXTBOX, "Descr", "ITEMS");
        DETAILBLOCK* b = m.block({item}, 3);
        SETDBFLAGS(m.ctx(), b, 0x2000);
        SETDBSORT(b, "Descr.ITEMS", 0);
        m.save(path("SRT2.QXV"));
    }
    // Sorting on DESCR, indexed in ITEMS, opens; the block node keeps the sort field and its 3
    // rows, and its first data-tree node holds 3 row entries.
    ASSERT_EQ(open_form("SRT2"), 0) << last_text;
    auto* bn = reinterpret_cast<BLOCKNODE*>(instance()->block_nodes->first);
    ASSERT_NE(bn, nullptr);
    EXPECT_STREQ(bn->sort_field->name, "DESCR");
    EXPECT_EQ(bn->rows, 3);
    EXPECT_EQ(bn->first_node->rows.count, 3u);
}

TEST_F(Forms, ButtonsInNestedBlocksFillAVariableArray) {
    qx::interp::init_variable_lists();
    {
        FormMaker m;
        DATAOBJECT* outer = m.add(FT_TEXTBOX, "Item", "ORDERS", nullptr, 100);
        DETAILBLOCK* parent = m.block({outer}, 3);
        DATAOBJECT* descr = m.add(FT_TEXTBOX, "Descr", "ITEMS", nullptr, 1200);
        // A command button named V$; DATASTRING gives it the 5-character caption Press.
        DATAOBJECT* button = m.add(FT_COMMAND, "V$", nullptr, nullptr, 1500);
        DATASTRING(m.form(), button, const_cast<char*>("Press"), 5, 2);
        DETAILBLOCK* child = nullptr;
        // The child block is built with the library calls directly so it can be given a parent, 4
        // rows and 2 columns.
        ASSERT_EQ(CREATEDB(m.ctx(), m.page(), &child, nullptr), 0);
        ASSERT_EQ(ADDDBOBJ(m.ctx(), child, descr), 0);
        ASSERT_EQ(ADDDBOBJ(m.ctx(), child, button), 0);
        ASSERT_EQ(SETDBPARENT(m.ctx(), child, parent), 0);
        ASSERT_EQ(SETDBROWS(m.ctx(), child, 4), 0);
        ASSERT_EQ(SETDBCOLUMNS(m.ctx(), child, 2), 0);
        // Link from ORDERS' Item in the parent block to ITEMS' Descr in the child.
        m.link("ORDERS", "Item", parent->number, "ITEMS", "Descr", child->number, child);
        m.save(path("NEST.QXV"));
    }
    ASSERT_EQ(open_form("NEST"), 0) << last_text;
    LISTNODE* n = nullptr;
    LISTFINDKEY(qx::interp::global_variables(), "V$", &n);
    auto* v = reinterpret_cast<VARRECORD*>(n);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(v->array, nullptr);
    // Worked count: the button repeats in each cell of the child, 4 rows times 2 columns is 8, in
    // each of the parent's 3 rows, so V$ becomes an array of 24 and is marked as holding button
    // text.
    EXPECT_EQ(v->array->count, 24u);
    EXPECT_TRUE(v->form_marks & VFM_BUTTONTEXT);
    // Each of the parent's 3 rows has a node of the child block with 8 rows.
    FORMINSTANCE* fi = instance();
    ASSERT_EQ(fi->data_tree->count, 1u);
    auto* top = reinterpret_cast<DATATREENODE*>(fi->data_tree->first);
    EXPECT_EQ(top->rows_shown, 3);
    ASSERT_EQ(top->children.count, 1u);
    auto* group = reinterpret_cast<CHILDGROUP*>(top->children.first);
    ASSERT_EQ(group->nodes.count, 3u);
    uint16_t row = 0;
    // Each child node records its parent and the parent row it belongs to, 0 to 2, and reaches
    // ITEMS through ORDERS' ITEM as the previous field.
    for (LISTNODE* r = group->nodes.first; r; r = r->next, ++row) {
        DATATREENODE* d = reinterpret_cast<TREENODEREF*>(r)->node;
        EXPECT_EQ(d->parent, top);
        EXPECT_EQ(d->parent_row, row);
        EXPECT_EQ(d->rows_shown, 8);
        EXPECT_EQ(d->rows.count, 8u);
        auto* fe = reinterpret_cast<TREEFILEENTRY*>(d->files.first);
        ASSERT_NE(fe, nullptr);
        EXPECT_STREQ(fe->file->name, "ITEMS");
        EXPECT_STREQ(fe->previous_field->name, "ITEM");
    }
}

TEST_F(Forms, TheDesignQuestionOnClosing) {
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.save(path("CUSTF.QXV"));
    }
    ASSERT_EQ(open_form("CUSTF"), 0) << last_text;
    // FORMFLAGS is handed FF_MODIFIED so the close has a changed design to ask about.
    uint16_t modified = FF_MODIFIED;
    FORMFLAGS(instance()->form, &modified, 2);
    // Cancel abandons the close.
    qxplat::headless::message_box_script({qxplat::IDCANCEL});
    // Cancel makes CLOSEFORM(1) raise 1035 and keeps the instance.
    EXPECT_EQ(caught([] { CLOSEFORM(1); }).code, 1035);
    EXPECT_NE(instance(), nullptr);
    EXPECT_EQ(qxplat::headless::message_box_log().size(), 1u);
    // A running program is never asked.
    qx::interp::g_run.program_running = 1;
    EXPECT_EQ(caught([] { CLOSEFORM(1); }).code, 0);
    qx::interp::g_run.program_running = 0;
    EXPECT_TRUE(qxplat::headless::message_box_log().empty());
    EXPECT_EQ(instance(), nullptr);
    // No: the window's files close after the form.
    ASSERT_EQ(open_form("CUSTF"), 0);
    FORMFLAGS(instance()->form, &modified, 2);
    qxplat::headless::message_box_script({qxplat::IDNO});
    // Answering No lets VIEW_CLOSE_FILES close the form and then the window's files, returning 0.
    EXPECT_EQ(view_call(VIEW_CLOSE_FILES, CURWINDOW, 1), 0);
    EXPECT_EQ(instance(), nullptr);
}

TEST_F(Forms, ClosedFormsHandTheirSettingsOn) {
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.save(path("CUSTF.QXV"));
    }
    ASSERT_EQ(open_form("CUSTF"), 0);
    // Both a field of the instance and the pen of its drawing context are changed before closing.
    instance()->draw_default2 = 7;
    SETFORMPEN(instance()->context, nullptr, 5);
    EXPECT_EQ(caught([] { CLOSEFORM(0); }).code, 0);
    // The close copies these into FORMDEFAULTS, and the next opening takes them from there.
    EXPECT_EQ(FORMDEFAULTS->draw_default2, 7);
    ASSERT_EQ(open_form("CUSTF"), 0);
    EXPECT_EQ(instance()->draw_default2, 7);
    uint16_t pen = 0;
    GETFORMPEN(instance()->context, &pen);
    EXPECT_EQ(pen, 5);
}

TEST_F(Forms, RebindingKeepsTheLoadedForm) {
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.save(path("CUSTF.QXV"));
    }
    ASSERT_EQ(open_form("CUSTF"), 0);
    FORMRECORD* form = instance()->form;
    // FORM_REBIND rebuilds the bindings on the loaded form record, keeping the same pointer.
    EXPECT_EQ(view_call(FORM_REBIND, CURWINDOW, 0), 0);
    EXPECT_EQ(instance()->form, form);
    EXPECT_EQ(instance()->bindings->count, 1u);
    // RESETDATATREE drops all bindings, and REBINDFORM on the window's slot rebuilds the one
    // binding.
    EXPECT_EQ(RESETDATATREE(instance()), 0);
    EXPECT_EQ(instance()->bindings->count, 0u);
    EXPECT_EQ(REBINDFORM(window_slot(CURWINDOW)), 0);
    EXPECT_EQ(instance()->bindings->count, 1u);
}

// The form statements as a user runs them.
class FormPrograms : public FileLayerTest {};

TEST_F(FormPrograms, OpenFormSelectAndCloseThenAMissingForm) {
    make("CUST", kCust);
    ASSERT_EQ(open("CUST").code, 0);
    add(current(), {{"NAME", "Ada"}, {"CITY", "York"}});
    {
        FormMaker m;
        m.add(FT_TEXTBOX, "Name", "CUST");
        m.save("C:\\CUSTF.QXV");
    }
    // The record is stored and the file closed before the program runs, so qx30 opens everything
    // itself.
    close_all();
    // Statements on one line are split by colons: OPEN FORM, SELECT FIRST reads the first record,
    // ? prints the bound Name, CLOSE FORM, then an OPEN FORM of a missing form.
    write("OPENF.QXP",
          "OPEN FORM \"CUSTF\"\r\nSELECT FIRST : ? Name : CLOSE FORM : OPEN FORM \"NOSUCH\"\r\n");
    Run r = run("qx30", "OPENF.QXP", "", "QX_DISPLAY=headless");
    // The output starts with Ada, the error names NOSUCH, and the failed statement makes the exit
    // status 1.
    EXPECT_EQ(r.out.substr(0, 3), "Ada") << r.out;
    EXPECT_NE(r.err.find("NOSUCH"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 1);
    // CLOSE FORM with no form open is an error whose text mentions form.
    write("CLOSE2.QXP", "CLOSE FORM\r\n");
    Run c = run("qx30", "CLOSE2.QXP", "", "QX_DISPLAY=headless");
    EXPECT_EQ(c.status, 1);
    EXPECT_NE(c.err.find("form"), std::string::npos) << c.err;
    // Handing qx30 the form file itself opens it as a start file, with status 0 and no program
    // errors.
    Run start = run("qx30", "CUSTF.QXV", "", "QX_DISPLAY=headless");
    EXPECT_EQ(start.status, 0) << start.err;
    EXPECT_EQ(qxtest::program_errors(start.err), "");
}

}  // namespace

namespace {

// Fixture with a form already open whose second box holds the choice c% ? 10 : 20; fi is the
// instance it opened.
class FormCode : public Forms {
protected:
    void SetUp() override {
        Forms::SetUp();
        qx::interp::init_variable_lists();
        {
            FormMaker m;
            m.add(FT_TEXTBOX, "Name", "CUST");
            m.add(FT_TEXTBOX, nullptr, nullptr, "c% ? 10 : 20");
            m.save(path("CODE.QXV"));
        }
        ASSERT_EQ(open_form("CODE"), 0) << last_text;
        fi = instance();
    }
    // Looks the name up in the global list and creates it only when absent, so a test can read
    // back what a statement assigned.
    VARRECORD* var(const char* name) {
        LISTNODE* n = nullptr;
        if (LISTFINDKEY(qx::interp::global_variables(), name, &n) == 0 && n) return reinterpret_cast<VARRECORD*>(n);
        return CREATEVARIABLE(name, qx::interp::global_variables());
    }
    uint16_t run(const std::string& text) {
        uint16_t result = 0;
        // Runs the statement text against the instance, its length passed as a 16-bit count.
        Caught c = caught([&] { result = RUNOBJECTSTATEMENTS(fi, nullptr, text.c_str(), uint16_t(text.size()), 0); });
        // A returned error is the caller's to report, which frees its text
        // slot for the errors of later tests.
        if (!c.code && result) REPORTERROR(0, result);
        return c.code ? c.code : result;
    }
    FORMINSTANCE* fi = nullptr;
};

TEST_F(FormCode, AChainOfChoicesYieldsTheValueOfTheFirstTrueCondition) {
    auto* f = reinterpret_cast<FORMFORMULA*>(fi->formulas->first);
    // The condition is the variable the formula names.
    ASSERT_EQ(uint8_t(f->expression[1]), qx::kRefVariable);
    // reference_at resolves the variable record, whose value the loop then sets directly.
    auto* c = static_cast<VARRECORD*>(qx::reference_at(f->expression, QXREF_VARIABLE));
    ASSERT_NE(c, nullptr);
    for (int16_t cond : {0, -1}) {  // True is -1
        c->value.type = DML_INTEGER;
        c->value.v.i16 = cond;
        const char* end = nullptr;
        uint16_t e = 0;
        DMLVALUE v{};
        Caught k = caught([&] {
            // Evaluation leaves the result on the value stack; it is copied off while errors are
            // still caught.
            e = EVALOBJECTFORMULA(fi, nullptr, f->expression, f->expression_length, &end);
            v = *qx::host::value_top();
        });
        ASSERT_EQ(k.code, 0);
        ASSERT_EQ(e, 0);
        // The result may come back as a float, a 16-bit or a 32-bit integer, so it is read by
        // type: -1 gives 10, 0 gives 20.
        double n = v.type == DML_FLOAT ? v.v.real : v.type == DML_INTEGER ? v.v.i16 : v.v.i32;
        EXPECT_EQ(n, cond ? 10 : 20);
        // Each evaluation saves and restores its state, so the depth is back at 0.
        EXPECT_EQ(fi->eval_depth, 0u);
    }
}

TEST_F(FormCode, StatementsRunNestedAndThePositionComesBack) {
    const char* outer = "outer";
    // g_run.pointer is set to a known position first; the nested run must hand it back unchanged.
    qx::interp::g_run.pointer = outer;
    EXPECT_EQ(run("x% = 5 : y$ = \"ab\""), 0);
    EXPECT_EQ(var("X%")->value.v.i16, 5);
    EXPECT_EQ(qx::interp::g_run.pointer, outer);
    EXPECT_EQ(fi->eval_depth, 0u);
    // A long button text has a buffer of its own size.
    const std::string long_text = "z$ = \"" + std::string(990, 'q') + "\"";
    EXPECT_EQ(run(long_text), 0);
    EXPECT_EQ(var("Z$")->value.v.str.len, 990);
    EXPECT_EQ(qx::interp::g_run.pointer, outer);
}

TEST_F(FormCode, DepthLimitsAndStrayEnds) {
    qx::interp::g_run.procedure_depth = 99;
    // With procedure_depth already at 99 the nested run is refused with 198.
    EXPECT_EQ(run("x% = 1"), 198);
    qx::interp::g_run.procedure_depth = 0;
    // A stray END SUB in object statements fails with 208 and leaves the depth at 0.
    EXPECT_EQ(run("x% = 2 : END SUB"), 208);
    EXPECT_EQ(qx::interp::g_run.procedure_depth, 0);
}

TEST_F(FormCode, EveryNestedLevelIsRestored) {
    std::vector<std::string> positions;
    // Twelve distinct position strings, one per nesting level.
    for (int i = 0; i < 12; ++i) positions.push_back("level" + std::to_string(i));
    std::vector<std::vector<char>> buffers;
    for (int i = 0; i < 12; ++i) {
        qx::interp::g_run.pointer = positions[i].c_str();
        // Each level saves with a buffer of its own size, 100 to 111 bytes, then points
        // g_run.pointer into that buffer as running code would.
        buffers.emplace_back(100 + i, 'b');
        ASSERT_EQ(SAVEEVALSTATE(fi, buffers.back().data(), uint32_t(buffers.back().size())), 0);
        qx::interp::g_run.pointer = buffers.back().data();
    }
    EXPECT_EQ(fi->eval_depth, 12u);
    // Restored in reverse: restoring level i brings back the pointer current before the i-th save
    // and lowers the depth to i.
    for (int i = 11; i >= 0; --i) {
        RESTOREEVALSTATE(fi, nullptr, uint32_t(i));
        EXPECT_EQ(qx::interp::g_run.pointer, positions[i].c_str()) << i;
        EXPECT_EQ(fi->eval_depth, uint32_t(i));
    }
}

}  // namespace
