// Preparation of a query's area, its condition tree and constant folding,
// over CUST and ORD in a temporary folder.
#include "qx/query.h"
#include "query_support.h"

namespace {

using namespace qopttest;

// SetUp opens ORD and then CUST, so prepare hands over CUST first and ORD second. Areas made
// through prepare are freed in QueryTest's TearDown.
class QueryTree : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        open_files();
    }
    // A node of the tree by its path of argument numbers.
    static const QOPTNODE* at(const QOPTAREA* area, std::initializer_list<int> path) {
        // A path starts at the condition's top node. An empty path gives that node, and {0, 0}
        // gives the first argument of its first argument.
        const QOPTNODE* n = area->root.args[0];
        for (int i : path) n = n->args[i];
        return n;
    }
};

struct TreeCase {
    const char* condition;
    const char* tree;  // the tree, or empty for an error
    uint16_t error;
};

// Text comparisons and joins dump with a $ suffix. A date or time field compared with text wraps
// the text in DAYS or TIMEVAL, even when the text stands first. Missing optional arguments appear
// as _, and FN names come out in upper case. An empty condition gives the constant -1 without an
// error.
TEST_F(QueryTree, ConditionsBecomeCheckedTrees) {
    const TreeCase cases[] = {
        {"Rate = 5", "=(Rate,5)", 0},
        {"Name = City", "=$(Name,City)", 0},
        {"Name + City = \"x\"", "=$(+$(Name,City),\"x\")", 0},
        {"Name < \"b\" OR Rate > 1", "OR(<$(Name,\"b\"),>(Rate,1))", 0},
        // Dates and times compared with a text read the text as one.
        {"Born = \"01/02/03\"", "=(Born,DAYS(\"01/02/03\"))", 0},
        {"\"01/02/03\" < Born", "<(DAYS(\"01/02/03\"),Born)", 0},
        {"At >= \"10:00\"", ">=(At,TIMEVAL(\"10:00\"))", 0},
        {"Born + 1 > Rate", ">(+(Born,1),Rate)", 0},
        // Left-out arguments, the field form of PAD$, IF.
        {"MID$(Name, 2) = \"x\"", "=$(MID$(Name,2,_),\"x\")", 0},
        {"STR$(Rate) = \"1\"", "=$(STR$(Rate,_,_),\"1\")", 0},
        {"PAD$(Name) = PAD$(\"x\", 3)", "=$(PAD$F(Name,_),PAD$(\"x\",3))", 0},
        {"IF(Rate > 1, Name, City) = \"x\"", "=$(IF(>(Rate,1),Name,City),\"x\")", 0},
        {"FN pmt(Rate, 2, 3) > 0", ">(FN PMT(Rate,2,3,_,_),0)", 0},
        {"PI > TODAY - NOW", ">(PI,-(TODAY,NOW))", 0},
        {"", "-1", 0},
        // Errors.
        {"Name", "", 85},
        {"\"x\"", "", 85},
        {"Rate = Name", "", 20},
        {"Name = Rate", "", 20},
        {"MID$(Name) = \"x\"", "", 32},
        {"MID$(Name, 1, 2, 3) = \"x\"", "", 32},
        {"LEN() = 1", "", 32},
        {"IF(Rate, Name, Rate) = 1", "", 20},
        {"LEFT$(Rate) = \"x\"", "", 20},
        {"LIKE(Name, 1)", "", 181},
    };
    for (const TreeCase& c : cases) {
        const Prepared p = prepare(c.condition);
        EXPECT_EQ(p.error, c.error) << c.condition;
        // Each error gives result 8 and leaves no area, so the tree dumps as empty.
        EXPECT_EQ(p.result, c.error ? 8 : 0) << c.condition;
        EXPECT_EQ(p.tree, c.tree) << c.condition;
        if (c.error) {
            EXPECT_EQ(p.area, nullptr);
        }
    }
}

TEST_F(QueryTree, TextResultsGetRoomForTheirArguments) {
    const Prepared p = prepare("Name + City + \"abc\" = STR$(Rate)");
    ASSERT_EQ(p.error, 0);
    // Concatenation adds its arguments' room: Name 10 plus City 8 is 18, and the literal's 3 makes
    // 21.
    EXPECT_EQ(at(p.area, {0})->value.capacity, 10 + 8 + 3);
    EXPECT_EQ(at(p.area, {0, 0})->value.capacity, 10 + 8);
    // STR$ gets room for 25 characters.
    EXPECT_EQ(at(p.area, {1})->value.capacity, 25);
    // A comparison yields an integer, at the top node and at the area's root alike.
    EXPECT_EQ(at(p.area, {})->value.kind, QV_INTEGER);
    EXPECT_EQ(p.area->root.value.kind, QV_INTEGER);
}

TEST_F(QueryTree, MirroredOuterJoinsAreTurnedRound) {
    // x =* f becomes f *= x: the file of x is the optional one.
    const Prepared p = prepare("Id =* CustId.ORD");
    // In Id =* CustId.ORD, x is Id, so CUST becomes optional and needs ORD first. That is why
    // files[0] carries QJ_OPTIONAL and the outer term, and ORD is marked QJ_PREREQUISITE.
    ASSERT_EQ(p.error, 0);
    EXPECT_EQ(p.tree, "*=(CustId,Id)");
    const QOPTFILE& c = p.area->files[0];
    const QOPTFILE& o = p.area->files[1];
    EXPECT_EQ(c.join & QJ_OPTIONAL, QJ_OPTIONAL);
    EXPECT_EQ(c.outer_term, at(p.area, {}));
    EXPECT_EQ(o.join, QJ_PREREQUISITE);
    ASSERT_EQ(c.prerequisites.count, 1u);
    EXPECT_EQ(reinterpret_cast<QOPTPREREQ*>(c.prerequisites.first)->file, &o);
    // After turning round, the pattern Note stands first, so LIKE becomes PLIKE, whose first
    // argument is the pattern, as in the routines' PLIKE case.
    EXPECT_EQ(prepare("Name LIKE* Note.ORD").tree, "*PLIKE(Note,Name)");
    EXPECT_EQ(prepare("Name *= Note.ORD").tree, "*=$(Name,Note)");
}

TEST_F(QueryTree, OuterJoinsThatCannotBeMetAreRefused) {
    // Error 179 is given for an outer join against a constant. Error 180 is given when the
    // optional files conflict: a file made optional twice, two files needing each other, or a file
    // needing itself. An outer join beside an ordinary term is accepted.
    const TreeCase cases[] = {
        {"Rate *= 5", "", 179},
        // Two terms that make ORD optional.
        {"Id *= CustId.ORD AND Rate *= Qty.ORD", "", 180},
        // Each file needs the other.
        {"Id *= CustId.ORD AND Qty.ORD *= Rate", "", 180},
        // A file that needs itself.
        {"Qty.ORD *= CustId.ORD", "", 180},
        {"Id *= CustId.ORD AND Rate > 1", "AND(*=(Id,CustId),>(Rate,1))", 0},
    };
    for (const TreeCase& c : cases) {
        const Prepared p = prepare(c.condition);
        EXPECT_EQ(p.error, c.error) << c.condition;
        EXPECT_EQ(p.tree, c.tree) << c.condition;
    }
}

TEST_F(QueryTree, CallsAndArraysTakeTheirArguments) {
    // Q% is erased and dimensioned as an array, so Q%(...) becomes an element in brackets, while
    // the undimensioned F%(...) becomes a call in parentheses.
    ASSERT_EQ(interptest::run_command("ERASE Q% : DIM Q%(3)").code, 0);
    std::string fifteen = "1";
    for (int i = 2; i <= 15; ++i) fifteen += "," + std::to_string(i);
    const struct {
        std::string condition;
        std::string tree;
        uint16_t error;
    } cases[] = {
        {"F%(" + fifteen + ") > 1", ">(F%(" + fifteen + "),1)", 0},
        {"F%(" + fifteen + ",16) > 1", "", 29},
        {"F%() > 1", ">(F%(),1)", 0},
        {"Q%(1) > Rate", ">(Q%[1],Rate)", 0},
        {"Q%(1, 1, 1) > Rate", ">(Q%[1,1,1],Rate)", 0},
        {"Q%(1, 1, 1, 1) > Rate", "", 102},
        {"Q%(\"x\") > Rate", "", 103},
    };
    for (const auto& c : cases) {
        const Prepared p = prepare(c.condition);
        EXPECT_EQ(p.error, c.error) << c.condition;
        EXPECT_EQ(p.tree, c.tree) << c.condition;
    }
}

TEST_F(QueryTree, TheAreaHoldsFilesSortAndStack) {
    // One file: no neighbours.
    std::vector<FILEOBJECT*> one{cust, nullptr};
    QOPTAREA* area = nullptr;
    uint16_t delivered = 0, error = 0;
    const std::string condition = interptest::crunch("Rate > 1");
    // The fold argument is 1 here. The area keeps the address of delivered in order_delivered, so
    // the area is freed before delivered goes out of scope.
    ASSERT_EQ(QOPTPREPARE(condition.c_str(), nullptr, one.data(), 1, &area, &delivered, &error), 0);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->file_count, 1);
    EXPECT_EQ(area->first_file, &area->files[0]);
    EXPECT_EQ(area->files[0].next, nullptr);
    EXPECT_EQ(area->files[0].previous, nullptr);
    EXPECT_EQ(area->files[0].file, cust);
    EXPECT_EQ(area->files[0].access, QA_STORAGE);
    EXPECT_EQ(area->sort_direction, QSORT_NONE);
    EXPECT_EQ(area->stack[0].kind, QST_START);
    // For "Rate > 1" the area counts 3 nodes.
    EXPECT_EQ(area->node_count, 3);
    EXPECT_EQ(area->order_delivered, &delivered);
    EXPECT_EQ(area->types, nullptr);
    QOPTFREE(area);

    // Two files chained in the caller's order; a descending first sort entry.
    LISTHEAD sort{};
    ASSERT_EQ(LISTINIT(&sort, sizeof(REPENTRY), LIST_ZEROFILL, MAINHEAP), 0);
    for (const char* name : {"City", "Name"}) {
        LISTNODE* node = nullptr;
        ASSERT_EQ(LISTADDNODE(&sort, nullptr, sort.last, &node), 0);
        reinterpret_cast<REPENTRY*>(node)->field = field(cust, name);
        // Only the first entry, City, gets RE_DESCENDING, and the area takes its sort field and
        // direction from that entry.
        reinterpret_cast<REPENTRY*>(node)->flags = RE_ORDER | (sort.count == 1 ? RE_DESCENDING : 0);
    }
    const Prepared p = prepare("Rate > 1", false, &sort);
    ASSERT_EQ(p.error, 0);
    EXPECT_EQ(p.area->sort_field, field(cust, "City"));
    EXPECT_EQ(p.area->sort_direction, QSORT_DESCENDING);
    EXPECT_EQ(p.area->files[0].next, &p.area->files[1]);
    EXPECT_EQ(p.area->files[1].previous, &p.area->files[0]);
    // Clearing the descending flag on the first entry turns the direction to ascending.
    reinterpret_cast<REPENTRY*>(sort.first)->flags = RE_ORDER;
    EXPECT_EQ(prepare("Rate > 1", false, &sort).area->sort_direction, QSORT_ASCENDING);
    LISTDELETE(&sort, nullptr);
}

TEST_F(QueryTree, TheTermBufferLimitsTheCondition) {
    // Units are the text length plus 1, with a floor of 64: 0 through 63 give 64 and 64 gives 65.
    EXPECT_EQ(term_units(0), 64u);
    EXPECT_EQ(term_units(62), 64u);
    EXPECT_EQ(term_units(63), 64u);
    EXPECT_EQ(term_units(64), 65u);
    // A$ = "xx...x": 10 bytes and the literal.
    const std::string bound = interptest::crunch("A$ = \"x\"");
    // The crunched prefix is 9 bytes, followed by length - 10 x's and the closing quote. For
    // example, 62 gives 9 + 52 + 1 = 62 bytes.
    auto condition = [&](size_t length) { return bound.substr(0, 9) + std::string(length - 10, 'x') + "\""; };
    ASSERT_EQ(QOPTTEXTLENGTH(reinterpret_cast<const uint8_t*>(condition(5459).c_str())), 5459u);
    EXPECT_EQ(prepare_bound(condition(62)).error, 0);
    EXPECT_EQ(prepare_bound(condition(63)).error, 0);
    EXPECT_EQ(prepare_bound(condition(5459)).error, 0);
    // One byte over 5459 is refused with error 88, result 8 and no area.
    const Prepared refused = prepare_bound(condition(5460));
    EXPECT_EQ(refused.result, 8);
    EXPECT_EQ(refused.error, 88);
    EXPECT_EQ(refused.area, nullptr);
}

struct FoldCase {
    const char* condition;
    const char* folded;  // the folded tree, or empty for an error
    uint16_t error;
};

// AND and OR work bitwise, so only 0 decides an AND and only -1 decides an OR; "1 OR Rate = 5"
// therefore stays. X% = 2 makes Q%(1) * X% fold to 7 * 2 = 14 and MID$ from position 2 give "bcd".
// A bare X% next to a field stays a reference.
TEST_F(QueryTree, ConstantSubtreesFold) {
    const char* values = "ERASE Q%, S$ : X% = 2 : DIM Q%(3) : Q%(1) = 7 : DIM S$(2) : S$(1) = \"ab\"";
    ASSERT_EQ(interptest::run_command(values).code, 0);
    const FoldCase cases[] = {
        // The left side folds, the AND stays: a field lies below it.
        {"1 = 1 AND Rate = 5", "AND(-1%,=(Rate,5))", 0},
        // A false side decides the AND without the other.
        {"0 AND Rate = 5", "0&", 0},
        {"Rate = 5 AND 0", "0&", 0},
        {"1 OR Rate = 5", "OR(1,=(Rate,5))", 0},
        {"-1 OR Rate = 5", "-1&", 0},
        {"X% = 2 OR Rate = 5", "-1&", 0},
        // Outer joins are never cut away.
        {"0 AND Id *= CustId.ORD", "AND(0,*=(Id,CustId))", 0},
        {"LEN(\"abc\") + Rate > X%", ">(+(3&,Rate),X%)", 0},
        {"Q%(1) * X% = Rate", "=(14,Rate)", 0},
        {"S$(1) + Name = \"x\"", "=$(+$(\"ab\",Name),\"x\")", 0},
        {"MID$(\"abcdef\", X%, 3) = Name", "=$(\"bcd\",Name)", 0},
        {"IF(X% > 1, \"yes\", \"no\") = Name", "=$(\"yes\",Name)", 0},
        {"LOG(0) < Rate", "", 1},
        {"Q%(9) < Rate", "", 102},
    };
    for (const FoldCase& c : cases) {
        const Prepared p = prepare(c.condition, true);
        EXPECT_EQ(p.error, c.error) << c.condition;
        EXPECT_EQ(p.tree, c.folded) << c.condition;
        if (p.area) {
            // Each surviving top node leaves preparation with done at 0.
            EXPECT_EQ(p.area->root.args[0]->done, 0) << c.condition;
        }
    }
    // A folded array element keeps the value it had when the query was prepared.
    const Prepared p = prepare("S$(1) = Name", true);
    ASSERT_EQ(interptest::run_command("S$(1) = \"changed\"").code, 0);
    // The tree still shows "ab" after S$(1) changes, because folding copied the value in.
    EXPECT_EQ(dump_node(p.area->root.args[0]), "=$(\"ab\",Name)");
}

TEST_F(QueryTree, FoldedFunctionsGiveTheInterpretersValues) {
    for (const char* call : {"FN PMT(0.1, 12, 1000)", "DAYS(\"01/02/03\")", "FN FACT(5)",
                             "INSTR(\"abcabc\", \"ca\")", "VAL(\"12.5\")", "YEAR(40000)"}) {
        const interptest::Evaluated e = interptest::evaluate(call);
        ASSERT_EQ(e.error, 0) << call;
        double expected = 0;
        ASSERT_TRUE(::number_of(e.value, expected)) << call;
        const Prepared p = prepare(std::string(call) + " = Rate", true);
        ASSERT_EQ(p.error, 0) << call;
        double folded = 0;
        ASSERT_TRUE(value_double(at(p.area, {0})->value, folded)) << call;
        // Folded numbers must equal the interpreter's exactly, not just closely.
        EXPECT_EQ(folded, expected) << call;
    }
    for (const char* call : {"DATE$(40000)", "FORMAT$(\"ab cd ef\", 5)", "FN HEX(255)", "STR$(1.5)"}) {
        const interptest::Evaluated e = interptest::evaluate(call);
        ASSERT_EQ(e.error, 0) << call;
        const Prepared p = prepare(std::string(call) + " = Name", true);
        ASSERT_EQ(p.error, 0) << call;
        // Folded texts must dump as the interpreter's text in quotes.
        EXPECT_EQ(dump_node(at(p.area, {0})), "\"" + e.text() + "\"") << call;
    }
    // The interpreter's errors leave the query.
    EXPECT_EQ(prepare("FN FACT(-1) = Rate", true).error, 27);
}

}  // namespace
