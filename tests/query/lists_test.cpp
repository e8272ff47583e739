// The query record's lists: column, report and order texts parsed and
// written back, the default order, binding to columns, labels and names.
#include "query_record.h"
#include "qx/errortext.h"

namespace {

using qtest::QueryRecordTest;

// Each test builds its queries through the base fixture, and every list is read back either
// through its written source text or through the base's text dumps.
class Lists : public QueryRecordTest {
protected:
    // Binds a column text, builds the lists, writes them back and builds
    // them again: the column list must come back the same.
    std::string round_trip(const std::string& typed, std::string* first = nullptr) {
        QUERYRECORD* q = make_query();
        EXPECT_EQ(set_texts(q, typed), 0) << typed;
        EXPECT_EQ(QRYSETLISTS(q), 0) << typed;
        const std::string before = columns(q);
        if (first) *first = before;
        EXPECT_EQ(QRYSETDML(q), 0);
        const std::string written = source(q, QT_COLUMNS);
        // Clearing the lists first makes the second build start from empty lists, so the
        // comparison shows that only the written text was used.
        QRYCLRLISTS(q);
        EXPECT_EQ(QRYSETLISTS(q), 0) << written;
        EXPECT_EQ(columns(q), before) << typed << "\nwritten: " << written;
        EXPECT_EQ(QRYSETDML(q), 0);
        EXPECT_EQ(source(q, QT_COLUMNS), written);
        // Returns the text of the first write; the second write must match it as well, so the
        // written form reproduces itself.
        return written;
    }
    // n counts from zero; the cast relies on the columns list holding REPCOLUMN records.
    REPCOLUMN* column(QUERYRECORD* q, int n) {
        LISTNODE* node = nullptr;
        EXPECT_EQ(LISTGETNTH(&q->columns, static_cast<uint32_t>(n), &node), 0);
        return reinterpret_cast<REPCOLUMN*>(node);
    }
};

// Fields come back qualified with their file, a space after a format prefix is dropped, and "*"
// and ALL vanish. A colour change is written after the column before it, as in "BG 7Amount.CUST BG
// 1,Name.CUST", and ATTR OFF is added at the end while attributes are still on.
TEST_F(Lists, ColumnTextsRoundTrip) {
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {
        {"&[10.2 Amount, @5,3 Name; FG 3 BG 4 IT Amount AS \"Heading\" UNIQUE PAGE WRAP, ATTR OFF Name",
         "&[10.2Amount.CUST,@5,3Name.CUST; FG 3 BG 4 IT Amount.CUST AS \"Heading\" UNIQUE PAGE WRAP ATTR OFF "
         ","
         "Name.CUST"},
        {"UL Amount; UL OFF IT Name,, Total.ORDERS; FG 5 Amount; FG 2 Name",
         "UL Amount.CUST UL OFF ; IT Name.CUST,,Total.ORDERS; FG 5Amount.CUST FG 2;Name.CUST ATTR OFF "},
        {"DISTINCT Amount, Amount * 2 AS \"Double\", Name",
         "DISTINCT Amount.CUST,Amount * 2 AS \"Double\",Name.CUST"},
        {"CROSSTAB SUM Amount, Name, Total.ORDERS", "CROSSTAB SUM Amount.CUST,Name.CUST,Total.ORDERS"},
        {"Amount, EJECT GROUP 5, ON \"Page\", NEWLINE, Name FIELD",
         "Amount.CUST, EJECT GROUP 5, ON \"Page\", NEWLINE ,Name.CUST; FIELD "},
        {"&|12 Amount & ]3.1 Name", "&|12Amount.CUST;&]3.1Name.CUST"},
        {"* , ALL Amount AS \"A b\" WRAP", "Amount.CUST AS \"A b\" WRAP "},
        {"Name(2), Cust Name", "Name.CUST,Cust Name.CUST"},
        {"BG 7 Amount, @9 Name", "BG 7Amount.CUST,@9Name.CUST"},
        {"BG 7 Amount, BG 1 Name", "BG 7Amount.CUST BG 1,Name.CUST"},
    };
    for (const auto& c : cases) EXPECT_EQ(round_trip(c.typed), c.written);
}

TEST_F(Lists, ColumnSettings) {
    QUERYRECORD* q = make_query();
    ASSERT_EQ(
        set_texts(
            q, "&[10.2 Amount, @5,3 Name; FG 3 BG 4 IT BF Amount AS \"Heading\" UNIQUE WRAP, ATTR OFF Name"),
        0);
    ASSERT_EQ(QRYSETLISTS(q), 0);
    // Four columns, since Amount and Name each appear twice.
    ASSERT_EQ(q->columns.count, 4u);
    const REPCOLUMN* a = column(q, 0);
    EXPECT_STREQ(a->name, "Amount.CUST");
    EXPECT_EQ(a->field, field(cust, "Amount"));
    // A plain field column is marked RE_COLUMN only, and RS_NEW is its summary.
    EXPECT_EQ(a->flags, RE_COLUMN);
    EXPECT_EQ(a->summary, RS_NEW);
    EXPECT_EQ(a->kind, 2);
    EXPECT_EQ(a->align, RCA_LEFT);
    EXPECT_EQ(a->width, 10);
    EXPECT_EQ(a->decimals, 3);
    EXPECT_EQ(a->separators, 1);
    const REPCOLUMN* b = column(q, 1);
    EXPECT_EQ(b->width, 0);  // width and position wait for one column only
    EXPECT_EQ(b->at_column, 5);
    EXPECT_EQ(b->at_row, 3);
    EXPECT_EQ(b->separators, 0);
    const REPCOLUMN* c = column(q, 2);
    EXPECT_EQ(c->at_column, 0);
    EXPECT_EQ(c->fg, 3);
    EXPECT_EQ(c->bg, 4);
    EXPECT_EQ(c->style, RCT_ITALIC | RCT_BOLD);
    EXPECT_STREQ(c->heading, "Heading");
    EXPECT_STREQ(c->name, "Amount.CUST");
    EXPECT_EQ(c->suffix, RCS_UNIQUE | RCS_WRAP);
    const REPCOLUMN* d = column(q, 3);
    EXPECT_EQ(d->style, 0);
    EXPECT_EQ(d->fg, 3);          // colours stay in force
    EXPECT_EQ(d->separators, 1);  // the last column gets one

    // Bold is read but not written.
    ASSERT_EQ(QRYSETDML(q), 0);
    QRYCLRLISTS(q);
    ASSERT_EQ(QRYSETLISTS(q), 0);
    EXPECT_EQ(column(q, 2)->style, RCT_ITALIC);
}

// separators counts the commas that follow a column, and a semicolon counts 0. The last column
// always gets at least one, so "Amount,, Name;" gives {2, 1}, and a leading comma adds nothing.
TEST_F(Lists, Separators) {
    const struct {
        const char* typed;
        std::vector<int> seps;
    } cases[] = {
        {"Amount,", {1}},           {"Amount", {1}},   {"Amount; Name", {0, 1}},
        {"Amount,, Name;", {2, 1}}, {", Amount", {1}},
    };
    for (const auto& c : cases) {
        QUERYRECORD* q = make_query();
        ASSERT_EQ(set_texts(q, c.typed), 0);
        ASSERT_EQ(QRYSETLISTS(q), 0);
        std::vector<int> seps;
        for (LISTNODE* n = q->columns.first; n; n = n->next)
            seps.push_back(reinterpret_cast<REPCOLUMN*>(n)->separators);
        EXPECT_EQ(seps, c.seps) << c.typed;
    }
}

// A calculated column takes its name from AS and keeps its expression crunched in calc. Commands
// are stored in name as 0xFF, their token and then their argument.
TEST_F(Lists, CalculatedColumnsAndCommands) {
    QUERYRECORD* q = make_query();
    ASSERT_EQ(set_texts(q, "Amount * 2 AS \"Twice the amount\", Name + \"x\", ON Name, EJECT 7"), 0);
    ASSERT_EQ(QRYSETLISTS(q), 0);
    const REPCOLUMN* a = column(q, 0);
    EXPECT_EQ(a->flags, RE_COLUMN | RE_CALCULATED);
    EXPECT_EQ(a->kind, 2);
    EXPECT_STREQ(a->name, "Twice the amount");
    // calc_length includes one trailing byte, which is cut off before uncrunching.
    EXPECT_EQ(uncrunch(std::string(a->calc, a->calc_length - 1u)), "Amount * 2");
    // A calculated column with no AS has an empty name.
    EXPECT_EQ(column(q, 1)->name[0], 0);
    EXPECT_EQ(column(q, 1)->kind, 1);
    const REPCOLUMN* on = column(q, 2);
    EXPECT_EQ(on->flags, RE_COMMAND);
    EXPECT_EQ(std::string(on->name),
              qtest::bytes({0xFF, TK_ON, '"', '"'}));  // not a quoted text: stored empty
    EXPECT_EQ(std::string(column(q, 3)->name), qtest::bytes({0xFF, TK_EJECT, '7'}));
    // FIRSTCOLUMN and NEXTCOLUMN give only the column entries, so after column 1 there is nothing,
    // although two command entries follow it.
    EXPECT_EQ(FIRSTCOLUMN(&q->columns), column(q, 0));
    EXPECT_EQ(NEXTCOLUMN(column(q, 1)), nullptr);  // commands are passed over

    char name[81];
    // GOD_CALC_TEXT | GOD_NO_AS yields the bare expression and its length, 10 for "Amount * 2";
    // with no flags the name is shown as ". . . AS" and the quoted name.
    EXPECT_EQ(GETOBJNAME(a, name, GOD_CALC_TEXT | GOD_NO_AS), 10);
    EXPECT_STREQ(name, "Amount * 2");
    GETOBJNAME(a, name, 0);
    EXPECT_STREQ(name, ". . . AS \"Twice the amount\"");
}

// Each failing text must leave all three lists empty, clear QO_LISTS and QO_CROSSTAB, and leave
// the bound column text byte for byte as it was.
TEST_F(Lists, ColumnErrors) {
    const std::string long_text(59, 'x');
    const struct {
        std::string typed;
        uint16_t error;
    } cases[] = {
        {"CROSSTAB", 352},
        {"CROSSTAB ;", 352},
        {"ON \"" + long_text + "\"", 33},
        {"ON 5", 28},
        {"ON", 28},
        {"&[4001 Amount", 27},
        {"@256 Amount", 27},
        {"Amount AS \"" + std::string(81, 'h') + "\"", 33},
        {"Amount +", 83},
    };
    for (const auto& c : cases) {
        QUERYRECORD* q = make_query();
        ASSERT_EQ(set_texts(q, c.typed, "GROUP Name", "Name"), 0) << c.typed;
        const std::string text = bound_text(q, QT_COLUMNS);
        EXPECT_EQ(QRYSETLISTS(q), c.error) << c.typed;
        EXPECT_EQ(q->columns.count + q->report.count + q->order.count, 0u) << c.typed;
        EXPECT_EQ(q->options & (QO_LISTS | QO_CROSSTAB), 0) << c.typed;
        EXPECT_EQ(bound_text(q, QT_COLUMNS), text);
    }
}

// When CROSSTAB names no aggregate, or only DISTINCT, the summary is TK_COUNT. An aggregate
// keyword sets the summary and is not counted as a column.
TEST_F(Lists, CrosstabSummary) {
    const struct {
        const char* typed;
        uint16_t summary;
        uint32_t columns;
    } cases[] = {
        {"CROSSTAB Name, Amount", TK_COUNT, 2},
        {"CROSSTAB MAX Amount, Name", TK_MAX, 2},
        {"CROSSTAB VAR Amount", TK_VAR, 1},
        {"CROSSTAB DISTINCT Amount", TK_COUNT, 1},
    };
    for (const auto& c : cases) {
        QUERYRECORD* q = make_query();
        ASSERT_EQ(set_texts(q, c.typed), 0);
        ASSERT_EQ(QRYSETLISTS(q), 0) << c.typed;
        EXPECT_TRUE(q->options & QO_CROSSTAB);
        EXPECT_EQ(q->crosstab_summary, c.summary) << c.typed;
        EXPECT_EQ(q->columns.count, c.columns) << c.typed;
    }
}

// The report text mixes bands, groups and totals in any order. Totals after REPORT ALL or PAGE
// attach to that band, and the second "GROUP Name" adds its MIN to the first Name group, as the
// dump shows.
TEST_F(Lists, ReportText) {
    QUERYRECORD* q = make_query();
    ASSERT_EQ(
        set_texts(
            q, "Amount, Name",
            "GROUP Name, SUM(Amount), COUNT, GROUP \"Heading\" SUMMARIZE, AVG(ALL Amount), Name, "
            "REPORT ALL, MAX(Born), PAGE, Born, GROUP Amount * 2 AS \"Twice\", GROUP Name, MIN(Amount)"),
        0);
    ASSERT_EQ(QRYSETLISTS(q), 0);
    EXPECT_EQ(report(q),
              "[REPORT ] kind=0 flags=82 sum=0 all=0 bits=0 union=10\n"
              "  [Born.CUST] field=Born kind=10 flags=4 sum=10 all=10\n"
              "[Name.CUST] field=Name kind=1 flags=2 sum=40 all=0 bits=1 union=9\n"
              "  [Amount.CUST] field=Amount kind=2 flags=4 sum=1 all=0\n"
              "  [Amount.CUST] field=Amount kind=2 flags=4 sum=8 all=0\n"
              "[Heading] kind=3f flags=22 sum=40 all=0 bits=8000 union=6\n"
              "  [Amount.CUST] field=Amount kind=2 flags=4 sum=4 all=4\n"
              "  [Name.CUST] field=Name kind=1 flags=4 sum=2 all=0\n"
              "[PAGE ] kind=0 flags=82 sum=0 all=0 bits=0 union=2\n"
              "  [Born.CUST] field=Born kind=10 flags=4 sum=2 all=0\n"
              "[Twice] calc={Amount * 2} kind=2 flags=12 sum=40 all=0 bits=0 union=0\n");
    const std::string before = report(q);
    ASSERT_EQ(QRYSETDML(q), 0);
    // On writing, the REPORT band comes first, then the groups in order, PAGE after the groups it
    // followed, and the calculated group last with its expression and AS name.
    EXPECT_EQ(
        source(q, QT_REPORT),
        "REPORT MAX ( ALL Born.CUST) GROUP Name.CUST COUNT , SUM (Amount.CUST), MIN (Amount.CUST) GROUP "
        "\"Heading\" SUMMARIZE , AVG ( ALL Amount.CUST), COUNT (Name.CUST) PAGE COUNT (Born.CUST) GROUP "
        "Amount "
        "* 2 AS \"Twice\"");
    QRYCLRLISTS(q);
    ASSERT_EQ(QRYSETLISTS(q), 0);
    // Rebuilding from the written text must give the same dump, so nothing is lost by moving or
    // merging entries.
    EXPECT_EQ(report(q), before);

    char group[200];
    EXPECT_EQ(BLDGRPDML(reinterpret_cast<REPGROUP*>(q->report.last), group, sizeof group,
                        GOD_CALC_TEXT | GOD_AGGREGATE | BGD_ATTR),
              0);
    EXPECT_EQ(uncrunch(group), "GROUP Amount * 2 AS \"Twice\" ATTR 0");
    // A 10-byte buffer cannot hold the group text, so BLDGRPDML returns 508.
    EXPECT_EQ(BLDGRPDML(reinterpret_cast<REPGROUP*>(q->report.last), group, 10, GOD_CALC_TEXT), 508);
}

// 217 is given for a calculated group or total with no AS name, 87 for summing a text field, 34
// for an aggregate with no operand, 29 for an unclosed parenthesis and 27 for a bare ATTR. Every
// list stays empty.
TEST_F(Lists, ReportErrors) {
    const struct {
        const char* typed;
        uint16_t error;
    } cases[] = {
        {"GROUP Amount + 1", 217}, {"GROUP Name, SUM(Amount * 2)", 217}, {"GROUP Name, SUM(Name)", 87},
        {"GROUP Name, MIN", 34},   {"GROUP Name, SUM(Amount", 29},       {"ATTR", 27},
    };
    for (const auto& c : cases) {
        QUERYRECORD* q = make_query();
        ASSERT_EQ(set_texts(q, "Amount", c.typed), 0) << c.typed;
        EXPECT_EQ(QRYSETLISTS(q), c.error) << c.typed;
        EXPECT_EQ(q->columns.count + q->report.count + q->order.count, 0u) << c.typed;
    }
}

// SETTOTAL reads one total at the cursor. STF_CHECK_KIND refuses SUM or AVG on text or date fields
// (87), and a bare field defaults to COUNT. STF_NEED_AS requires AS on a calculated operand (217).
// A COUNT with nothing to count sets t to null.
TEST_F(Lists, TotalsOfTextAndDates) {
    const struct {
        const char* typed;
        uint16_t flags;
        uint16_t error;
        uint16_t summary;
    } cases[] = {
        {"SUM Name", STF_CHECK_KIND, 87, 0},
        {"SUM Name", 0, 0, RS_SUM},
        {"Name", STF_CHECK_KIND, 0, RS_COUNT},
        {"Born", STF_CHECK_KIND, 0, RS_COUNT},
        {"MAX(Born)", STF_CHECK_KIND, 0, RS_MAX},
        {"AVG(Born)", STF_CHECK_KIND, 87, 0},
        {"SUM(\"Anything\")", STF_CHECK_KIND, 0, RS_SUM},
        {"MEAN Amount", STF_CHECK_KIND, 0, RS_AVG},
        {"SUM(Amount * 2)", STF_NEED_AS, 217, 0},
        {"SUM(Amount * 2) AS \"Twice\"", STF_NEED_AS, 0, RS_SUM},
        {"COUNT, Amount", STF_CHECK_KIND, 0, 0},
    };
    for (const auto& c : cases) {
        std::string text;
        ASSERT_EQ(bind(c.typed, 2, cust, &text), 0) << c.typed;
        LISTHEAD totals{};
        LISTINIT(&totals, sizeof(REPTOTAL), LIST_KEYED | LIST_ZEROFILL | LIST_KIND_NATIONAL, heap);
        const char* cursor = text.c_str();
        // t starts as a non-null marker, so the null check further down proves that SETTOTAL wrote
        // it.
        REPTOTAL* t = reinterpret_cast<REPTOTAL*>(1);
        EXPECT_EQ(SETTOTAL(&cursor, &totals, &t, c.flags, heap), c.error) << c.typed;
        if (!c.error && c.summary) {
            ASSERT_NE(t, nullptr) << c.typed;
            EXPECT_EQ(t->summary, c.summary) << c.typed;
            EXPECT_EQ(t->flags & RE_TOTAL, RE_TOTAL);
        }
        if (!c.error && !c.summary) {  // COUNT with nothing to total
            EXPECT_EQ(t, nullptr) << c.typed;
        }
        CLRREPLIST(&totals);
    }
}

// On 87 the error text holds the qualified operand, and the failed total is not added to the list.
TEST_F(Lists, TotalErrorNamesTheOperand) {
    std::string text;
    ASSERT_EQ(bind("SUM Name", 2, cust, &text), 0);
    LISTHEAD totals{};
    LISTINIT(&totals, sizeof(REPTOTAL), LIST_KEYED | LIST_ZEROFILL | LIST_KIND_NATIONAL, heap);
    const char* cursor = text.c_str();
    REPTOTAL* t = nullptr;
    EXPECT_EQ(SETTOTAL(&cursor, &totals, &t, STF_CHECK_KIND, heap), 87);
    EXPECT_STREQ(QXGETERRORTEXT(), "Name.CUST");
    EXPECT_EQ(totals.count, 0u);
}

// A leading REPORT sets the by-report flag. ASC and ASCENDING are dropped when writing, since
// ascending is the default, while DESCENDING and an &n suffix are kept.
TEST_F(Lists, OrderText) {
    QUERYRECORD* q = make_query();
    ASSERT_EQ(
        set_texts(q, "Amount", "",
                  "REPORT Name DESCENDING &3, Amount ASC, \"Heading\" ASCENDING, Amount * 2 DESCENDING"),
        0);
    ASSERT_EQ(QRYSETLISTS(q), 0);
    EXPECT_EQ(order(q),
              "by-report=100\n"
              "[Name.CUST] field=Name kind=1 flags=1008 sum=3 all=0\n"
              "[Amount.CUST] field=Amount kind=2 flags=8 sum=0 all=0\n"
              "[Heading] kind=3f flags=28 sum=0 all=0\n"
              "[] calc={Amount * 2} kind=2 flags=1018 sum=0 all=0");
    ASSERT_EQ(QRYSETDML(q), 0);
    EXPECT_EQ(source(q, QT_ORDER),
              "REPORT Name.CUST DESCENDING &3,Amount.CUST,\"Heading\",Amount * 2 DESCENDING ");

    const struct {
        std::string typed;
        uint16_t error;
        uint16_t by_report;
    } cases[] = {
        {"DESCENDING Amount", 83, 0},
        {"ASCENDING Amount", 83, 0},
        {"Name, DESCENDING", 83, 0},
        {"", 0, QO_ORDER_REPORT},
        {"REPORT", 0, QO_ORDER_REPORT},
        {"Name", 0, 0},
        {"ASC(Name)", 0, 0},
        {"Name &256", 27, 0},
        {"\"" + std::string(31, 'n') + "\"", 33, 0},
    };
    for (const auto& c : cases) {
        // options starts as the opposite of the expected bit, so a pass shows that SETORDER both
        // sets and clears QO_ORDER_REPORT.
        uint16_t options = QO_ORDER_REPORT ^ c.by_report;
        LISTHEAD items{};
        LISTINIT(&items, sizeof(REPENTRY), LIST_KEYED | LIST_ZEROFILL | LIST_KIND_NATIONAL, heap);
        std::string text;
        ASSERT_EQ(bind(c.typed, 2, cust, &text), 0) << c.typed;
        EXPECT_EQ(SETORDER(text.c_str(), &items, &options, heap), c.error) << c.typed;
        if (!c.error) {
            EXPECT_EQ(options, c.by_report) << c.typed;
        }
        if (c.error) {
            EXPECT_EQ(items.count, 0u) << c.typed;
        }
        // With null list and options, SETORDER only checks the text and must return the same code.
        EXPECT_EQ(SETORDER(text.c_str(), nullptr, nullptr, heap), c.error) << c.typed;
        CLRREPLIST(&items);
    }
}

// With EXC_ORDER the checker refuses a direction word that leads an item. set_texts reports
// through which that the order text was the one that failed.
TEST_F(Lists, OrderFlagOfTheChecker) {
    char text[80] = "DESCENDING Amount";
    char out[200];
    uint16_t length = sizeof out;
    EXPECT_EQ(EXPRCHKEVAL(&host, text, out, EXC_ORDER | EXC_ALL_FILES, &length), 83);
    std::strcpy(text, "Name DESCENDING, Amount * 2 &4");
    length = sizeof out;
    EXPECT_EQ(EXPRCHKEVAL(&host, text, out, EXC_ORDER | EXC_ALL_FILES, &length), 0);
    std::strcpy(text, "Name +");
    length = sizeof out;
    EXPECT_EQ(EXPRCHKEVAL(&host, text, out, EXC_ORDER | EXC_ALL_FILES, &length), 83);

    QUERYRECORD* q = make_query();
    uint16_t which = 0;
    EXPECT_EQ(set_texts(q, "Amount", "", "DESCENDING Name", "", &which), 83);
    EXPECT_EQ(which, QM_ORDER);
}

// QRYDEFORDER puts the groups first, in group order, and adds nothing for PAGE. A group that
// matches an existing order item keeps that item's DESCENDING and &4, and order items not yet
// covered follow.
TEST_F(Lists, DefaultOrderFromGroups) {
    QUERYRECORD* q = make_query();
    ASSERT_EQ(set_texts(q, "Amount, Name", "GROUP Name, GROUP Amount * 2 AS \"Twice\", PAGE",
                        "Total.ORDERS, Name DESCENDING &4"),
              0);
    ASSERT_EQ(QRYSETLISTS(q), 0);
    ASSERT_EQ(QRYDEFORDER(q), 0);
    EXPECT_EQ(order(q),
              "by-report=0\n"
              "[Name.CUST] field=Name kind=1 flags=1008 sum=4 all=0\n"
              "[Twice] calc={Amount * 2} kind=2 flags=28 sum=0 all=0\n"
              "[Total.ORDERS] field=Total kind=2 flags=8 sum=0 all=0");
    // The new items share the groups' calculations.
    EXPECT_EQ(reinterpret_cast<REPENTRY*>(q->order.first->next)->calc,
              reinterpret_cast<REPENTRY*>(q->report.first->next->next)->calc);
    ASSERT_EQ(QRYSETDML(q), 0);
    EXPECT_EQ(source(q, QT_ORDER), "Name.CUST DESCENDING &4,\"Twice\",Total.ORDERS");
}

// With DISTINCT and no groups every column becomes an order item, Name keeping its DESCENDING from
// the old order. The old items that are not columns, Total.ORDERS and the quoted "Born", follow.
TEST_F(Lists, DefaultOrderWithDistinct) {
    QUERYRECORD* q = make_query();
    ASSERT_EQ(set_texts(q, "DISTINCT Amount, Name, Amount * 3, Born", "",
                        "Total.ORDERS, Name DESCENDING, \"Born\""),
              0);
    ASSERT_EQ(QRYSETLISTS(q), 0);
    ASSERT_EQ(QRYDEFORDER(q), 0);
    EXPECT_EQ(order(q),
              "by-report=0\n"
              "[Name.CUST] field=Name kind=1 flags=1008 sum=0 all=0\n"
              "[Amount.CUST] field=Amount kind=2 flags=8 sum=0 all=0\n"
              "[] calc={Amount * 3} kind=2 flags=8 sum=0 all=0\n"
              "[Born.CUST] field=Born kind=10 flags=8 sum=0 all=0\n"
              "[Total.ORDERS] field=Total kind=2 flags=8 sum=0 all=0\n"
              "[Born] kind=3f flags=28 sum=0 all=0");
}

// QRYBINDCALCS links each quoted name to the calculation of the column or group it names, so both
// the group and its SUM share the column's calc pointer.
TEST_F(Lists, BindingToColumns) {
    QUERYRECORD* q = make_query();
    ASSERT_EQ(set_texts(q, "Amount * 2 AS \"Twice\", Name",
                        "GROUP \"Twice\", SUM(\"Twice\"), GROUP Born, GROUP Amount + 1 AS \"Next\"",
                        "\"Twice\", \"Next\", Name, Total.ORDERS"),
              0);
    ASSERT_EQ(QRYSETLISTS(q), 0);
    ASSERT_EQ(QRYBINDCALCS(q), 0);
    const auto* twice = reinterpret_cast<REPCOLUMN*>(q->columns.first);
    const auto* group = reinterpret_cast<REPGROUP*>(q->report.first->next);
    EXPECT_EQ(group->flags, RE_GROUP | RE_QUOTED | RE_BOUND);
    EXPECT_EQ(group->calc, twice->calc);
    EXPECT_EQ(group->kind, 2);
    const auto* total = reinterpret_cast<REPENTRY*>(group->totals.first);
    EXPECT_EQ(total->flags & RE_BOUND, RE_BOUND);
    EXPECT_EQ(total->calc, twice->calc);
    // A field that is not a column stays unbound without error.
    EXPECT_EQ(reinterpret_cast<REPENTRY*>(group->link.next)->flags & RE_BOUND,
              0);  // Born is no column: no error
    std::vector<uint16_t> bound;
    for (LISTNODE* n = q->order.first; n; n = n->next)
        bound.push_back(reinterpret_cast<REPENTRY*>(n)->flags & RE_BOUND);
    // "Next" binds to the calculated group of that name, and Total.ORDERS, which is neither a
    // column nor a group, does not bind.
    EXPECT_EQ(bound, (std::vector<uint16_t>{RE_BOUND, RE_BOUND, RE_BOUND, 0}));  // "Next" is a group

    // A quoted name that names nothing.
    QUERYRECORD* r = make_query();
    ASSERT_EQ(set_texts(r, "Amount", "GROUP \"Nowhere\""), 0);
    ASSERT_EQ(QRYSETLISTS(r), 0);
    // A quoted name found nowhere gives 16, and the error text holds the name.
    EXPECT_EQ(QRYBINDCALCS(r), 16);
    EXPECT_STREQ(QXGETERRORTEXT(), "Nowhere");
}

TEST_F(Lists, ErrorsLeaveTextsAndEmptyLists) {
    QUERYRECORD* q = make_query();
    ASSERT_EQ(set_texts(q, "Amount, Name", "GROUP Name", "Name"), 0);
    ASSERT_EQ(QRYSETLISTS(q), 0);
    // A report text that fails: every list is emptied, no text changes.
    std::string report_text;
    ASSERT_EQ(bind("GROUP Amount + 1", 2, cust, &report_text), 0);
    // The bound text is copied straight into the report buffer, which holds 1024 bytes, skipping
    // set_texts so that only QRYSETLISTS sees the bad group.
    std::memcpy(q->text[QT_REPORT], report_text.c_str(), report_text.size() + 1);
    const std::string texts =
        bound_text(q, QT_COLUMNS) + "|" + bound_text(q, QT_REPORT) + "|" + bound_text(q, QT_ORDER);
    QRYCLRLISTS(q);
    EXPECT_EQ(QRYSETLISTS(q), 217);
    EXPECT_EQ(q->columns.count + q->report.count + q->order.count, 0u);
    EXPECT_EQ(q->options & QO_LISTS, 0);
    EXPECT_EQ(bound_text(q, QT_COLUMNS) + "|" + bound_text(q, QT_REPORT) + "|" + bound_text(q, QT_ORDER),
              texts);
}

// Sixty columns with long headings need more room than the column text holds; QRYSETDML returns
// 508 and the old text is kept whole.
TEST_F(Lists, WritingTooMuchIs508) {
    QUERYRECORD* q = make_query();
    ASSERT_EQ(set_texts(q, "Amount"), 0);
    ASSERT_EQ(QRYSETLISTS(q), 0);
    // Grow the list past what the column text holds.
    for (int k = 0; k < 60; ++k) {
        LISTNODE* node = nullptr;
        ASSERT_EQ(LISTADDNODE(&q->columns, nullptr, q->columns.last, &node), 0);
        auto* c = reinterpret_cast<REPCOLUMN*>(node);
        c->flags = RE_COLUMN;
        c->field = field(cust, "Amount");
        std::snprintf(c->heading, sizeof c->heading, "A rather long heading of column %d", k);
    }
    const std::string before = bound_text(q, QT_COLUMNS);
    EXPECT_EQ(QRYSETDML(q), 508);
    EXPECT_EQ(bound_text(q, QT_COLUMNS), before);
}

TEST_F(Lists, GroupLabels) {
    QUERYRECORD* q = make_query();
    ASSERT_EQ(set_texts(q, "Amount", "GROUP Name, SELECT, PAGE"), 0);
    ASSERT_EQ(QRYSETLISTS(q), 0);
    // An EJECT command added after PAGE gives a fifth entry, one that has no label.
    ASSERT_EQ(ADDGRPCMD(&q->report, reinterpret_cast<REPENTRY*>(q->report.last), TK_EJECT), 0);
    std::vector<const REPENTRY*> e;
    for (LISTNODE* n = q->report.first; n; n = n->next) e.push_back(reinterpret_cast<REPENTRY*>(n));
    ASSERT_EQ(e.size(), 5u);
    const struct {
        const REPENTRY* entry;
        uint16_t after, band;
        const char* label;
    } cases[] = {
        {e[0], 0, 0, "Report Header"},
        {e[0], 1, 0, "Report Footer"},
        {e[1], 0, 0, "Before Group Name.CUST"},
        {e[1], 1, 0, "After Group Name.CUST"},
        {e[1], 0, 1, "Before Group Band"},
        {e[1], 1, 1, "After Group Band"},
        {e[2], 0, 0, "Body Header"},
        {e[2], 1, 0, "Body"},
        {e[3], 0, 0, "Page Header"},
        {e[3], 1, 0, "Page Footer"},
        {e[4], 0, 0, ""},
    };
    for (const auto& c : cases) {
        char label[64];
        const uint16_t n = GETGRPLABEL(c.entry, label, c.after, c.band);
        EXPECT_STREQ(label, c.label);
        // The return value is the label's length, 0 for the command.
        EXPECT_EQ(n, std::strlen(c.label));
    }
}

// The query kind decides which text buffers are allocated. The title buffer holds 80 bytes, the
// rest 1024, and each starts empty. Only query and update kinds take optimize and consistency from
// query_options.
TEST_F(Lists, NewQueriesAndBuffers) {
    query_options = QOPT_OPTIMIZE | QOPT_EDC;
    const struct {
        uint16_t kind;
        uint16_t mask;
        uint16_t report_options;
        uint16_t options;
    } cases[] = {
        {QK_QUERY, 0x2F, 0x0810, QO_OPTIMIZE | QO_CONSISTENCY},
        {QK_UPDATE, 0x03, 0x0810, QO_OPTIMIZE | QO_CONSISTENCY},
        {QK_CONDITION, 0x02, 0, 0},
        {QK_FIFTH, 0x1F, 0, 0},
        {QK_NONE, 0, 0, 0},
    };
    for (const auto& c : cases) {
        QUERYRECORD* q = make_query(c.kind);
        EXPECT_EQ(q->kind, c.kind);
        EXPECT_EQ(q->host, &host);
        EXPECT_EQ(q->report_options, c.report_options);
        EXPECT_EQ(q->options, c.options);
        uint16_t mask = 0;
        for (uint16_t k = 0; k < QT_COUNT; ++k) {
            if (!q->text[k]) continue;
            // Each allocated buffer adds its own bit from the table, so mask shows exactly which
            // buffers exist.
            mask |= std::array<uint16_t, 6>{1, 4, 8, 2, 16, 32}[k];
            EXPECT_EQ(q->capacity[k], k == QT_TITLE ? 80 : 1024);
            EXPECT_EQ(q->text[k][0], 0);
        }
        EXPECT_EQ(mask, c.mask) << c.kind;
    }
    query_options = QOPT_EDC;
    QUERYRECORD* q = reinterpret_cast<QUERYRECORD*>(queries.first);
    // QRYDEFAULTFLAGS takes the flags from query_options as it is now, with EDC alone, so optimize
    // is cleared and consistency kept.
    EXPECT_EQ(QRYDEFAULTFLAGS(q), 0);
    EXPECT_EQ(q->options & (QO_OPTIMIZE | QO_CONSISTENCY), QO_CONSISTENCY);
    // The five queries made in the loop are all on the list, and freeing one leaves four.
    EXPECT_EQ(queries.count, 5u);
    QRYFREEQUERY(&queries, q);
    EXPECT_EQ(queries.count, 4u);
}

}  // namespace
