// The evaluator: the record combinations a prepared query delivers, by the
// access paths the planner chose, with outer joins, short cuts and the
// reads it saves.
#include "query_join_support.h"

namespace {

using namespace qopttest;

class QueryEval : public JoinTest {
protected:
    void SetUp() override {
        JoinTest::SetUp();
        t = file("T", "A;NUM IXD;;0;0\r\nB;NUM;;1;0\r\nC;TXT IXD;10;2;0\r\nS;TXT IXD;100;3;0\r\n",
                 {{{"A", "1"}, {"C", "Oslo"}, {"S", "oslo fjord"}},
                  {{"A", "5"}, {"C", "oslo"}, {"S", "Bergen"}},
                  {{"A", "5"}, {"C", "Lima"}, {"S", "lima"}},
                  {{"C", "Bergen"}},
                  {{"A", "-3"}},
                  {{"A", "9"}, {"C", "OSLOX"}, {"S", "x"}},
                  {{"A", "3"}, {"C", "Kiel"}, {"S", "kiel"}},
                  {{"A", "7"}, {"C", "Bonn"}, {"S", "bonn"}},
                  {{"A", "0"}, {"C", "bonn"}, {"S", "Oslo"}}});
    }

    // The rows of a condition over T, and the same with no index usable.
    void expect_same_rows(const std::string& condition, bool indexed) {
        QOPTAREA* a = prepare_on({t}, condition);
        ASSERT_NE(a, nullptr) << condition;
        EXPECT_EQ(a->files[0].access != QA_STORAGE, indexed) << condition;
        const std::vector<std::string> got = rows(a, {{t, "A"}, {t, "C"}});
        EXPECT_EQ(last, 4) << condition;
        for (LISTNODE* n = t->indexes.first; n; n = n->next) reinterpret_cast<INDEXREC*>(n)->flags |= IX_NOLOOKUP;
        QOPTAREA* plain = prepare_on({t}, condition);
        for (LISTNODE* n = t->indexes.first; n; n = n->next)
            reinterpret_cast<INDEXREC*>(n)->flags &= uint16_t(~IX_NOLOOKUP);
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->files[0].access, QA_STORAGE);
        const std::vector<std::string> all = rows(plain, {{t, "A"}, {t, "C"}});
        EXPECT_EQ(sorted(got), sorted(all)) << condition;
    }

    FILEOBJECT* t = nullptr;
};

TEST_F(QueryEval, IndexPathsGiveTheRowsOfTheWholeWalk) {
    const struct {
        const char* condition;
        bool indexed;
    } cases[] = {
        {"A = 5", true},
        {"A = 0", true},  // an empty field counts as 0
        {"A > 1 AND A < 9", true},
        {"A >= 3 AND A <= 5", true},
        {"A < 4", true},
        {"A > -5", true},
        {"A <= 0", true},
        {"A > 100", true},
        {"A = 4.5", true},
        {"C = \"Oslo\"", true},
        {"C = \"\"", true},
        {"C > \"B\" AND C < \"M\"", true},
        {"C >= \"Lima\"", true},
        {"C < \"b\"", true},
        {"C <= \"\"", true},
        {"C > \"Oslo\" AND C <= \"Oslo\"", true},
        {"C LIKE \"o*\"", true},
        {"C LIKE \"*o\"", true},
        {"C LIKE \"?i*\"", true},
        {"C LIKE \"[k-p]*\"", true},
        {"C LIKE \"|Oslu\"", true},
        {"S LIKE \"*o*\"", true},
        {"S LIKE \"BER*\"", true},
        {"A = 5 AND C = \"Lima\"", true},
        {"A = 5 OR C = \"Lima\"", false},
        {"B = 0", false},
    };
    for (const auto& c : cases) expect_same_rows(c.condition, c.indexed);
}

// Comparisons of numeric fields and constants give the rows of the same
// comparison worked out by the general evaluation (an operand + 0), for
// every operator, empty fields, fields of two files and fractions.
TEST_F(QueryEval, NumericComparisonsGiveTheRowsOfTheGeneralEvaluation) {
    FILEOBJECT* u = file("U", "K;NUM;;0;0\r\nD;NUM;9.99;1;0\r\n",
                         {{{"K", "5"}, {"D", "4.5"}}, {{"K", "-3"}}, {{"D", "0.25"}}, {{"K", "9"}, {"D", "9"}}});
    const char* ops[] = {"=", "<>", ">", ">=", "<", "<="};
    const char* pairs[][2] = {{"B", "0"}, {"A", "K"}, {"D", "A"}, {"4.5", "D"}, {"K", "-3"}, {"A", "B"}};
    for (const char* op : ops)
        for (const auto& p : pairs) {
            const std::string quick = std::string(p[0]) + " " + op + " " + p[1];
            const std::string general = std::string(p[0]) + " + 0 " + op + " " + p[1];
            QOPTAREA* a = prepare_on({t, u}, quick);
            ASSERT_NE(a, nullptr) << quick;
            const std::vector<std::string> got = sorted(rows(a, {{t, "A"}, {t, "C"}, {u, "K"}, {u, "D"}}));
            QOPTAREA* b = prepare_on({t, u}, general);
            ASSERT_NE(b, nullptr) << general;
            EXPECT_EQ(got, sorted(rows(b, {{t, "A"}, {t, "C"}, {u, "K"}, {u, "D"}}))) << quick;
        }
}

TEST_F(QueryEval, IndexOrderDeliversTheFirstSortKey) {
    QOPTAREA* a = prepare_on({t}, "A > 1", nullptr, sort_by(field(t, "A"), true));
    EXPECT_EQ(rows(a, {{t, "A"}}), (std::vector<std::string>{"9", "7", "5", "5", "3"}));
    QOPTAREA* b = prepare_on({t}, "A < 4", nullptr, sort_by(field(t, "A"), false));
    // The field without a value comes first; 0 is shown blank.
    EXPECT_EQ(rows(b, {{t, "A"}}), (std::vector<std::string>{"", "-3", "", "1", "3"}));
    QOPTAREA* c = prepare_on({t}, "", nullptr, sort_by(field(t, "C"), true));
    EXPECT_EQ(rows(c, {{t, "C"}}).front(), "OSLOX");
    // Given up, the order is the storage order.
    QOPTAREA* d = prepare_on({t}, "B = 0 AND A > 4", nullptr, sort_by(field(t, "A"), true));
    ASSERT_EQ(d->files[0].access, QA_JOINED_KEY | QA_LOWER_EXCLUSIVE | QA_NUMBER_RANGE | QA_DESCENDING);
    QOPTUNORDER(d);
    EXPECT_EQ(d->files[0].access, QA_JOINED_KEY | QA_LOWER_EXCLUSIVE | QA_NUMBER_RANGE);
    EXPECT_EQ(rows(d, {{t, "A"}}), (std::vector<std::string>{"5", "5", "7", "9"}));
    QOPTAREA* e = prepare_on({t}, "B = 0 AND A <> 1", nullptr, sort_by(field(t, "A"), true));
    ASSERT_EQ(e->files[0].access, QA_DESCENDING);
    QOPTUNORDER(e);
    EXPECT_EQ(e->files[0].access, QA_STORAGE);
    EXPECT_EQ(rows(e, {{t, "A"}}), (std::vector<std::string>{"5", "5", "", "-3", "9", "3", "7", ""}));
}

TEST_F(QueryEval, AConditionOnTheFirstFileTakesEveryRowOfTheSecond) {
    FILEOBJECT* y = file("Y", "YK;NUM;;0;0\r\n", {{{"YK", "1"}}, {{"YK", "2"}}, {{"YK", "3"}}});
    FILEOBJECT* w = file("W", "WK;NUM;;0;0\r\n", {});
    QOPTAREA* a = prepare_on({t, y}, "A = 5");
    EXPECT_EQ(sorted(rows(a, {{t, "C"}, {y, "YK"}})),
              (std::vector<std::string>{"Lima,1", "Lima,2", "Lima,3", "oslo,1", "oslo,2", "oslo,3"}));
    QOPTAREA* b = prepare_on({t, w}, "A = 5");
    EXPECT_TRUE(rows(b, {{t, "C"}}).empty());
    EXPECT_EQ(last, 4);
    // An empty file that is not optional ends the query before any read.
    reads().clear();
    QOPTAREA* c = prepare_on({w, t}, "WK = 1 OR A = 5");
    EXPECT_TRUE(rows(c, {{t, "C"}}).empty());
    EXPECT_EQ(last, 4);
    EXPECT_EQ(reads()[w], 0);
    EXPECT_EQ(reads()[t], 0);
    // A false constant condition ends at once; a true one takes every row.
    QOPTAREA* d = prepare_on({t}, "1 = 2");
    EXPECT_TRUE(rows(d, {{t, "C"}}).empty());
    QOPTAREA* e = prepare_on({t}, "");
    EXPECT_EQ(rows(e, {{t, "C"}}).size(), 9u);
    EXPECT_EQ(QOPTNEXT(e, nullptr, nullptr), 4);
}

TEST_F(QueryEval, OuterJoinsShowTheNullRowOnce) {
    FILEOBJECT* cust = file("CU", "Id;NUM;;0;0\r\nNm;TXT;4;1;0\r\n",
                            {{{"Id", "1"}, {"Nm", "a"}}, {{"Id", "2"}, {"Nm", "b"}}, {{"Id", "3"}, {"Nm", "c"}}});
    FILEOBJECT* ord = file("OR", "CustId;NUM IXD;;0;0\r\nQty;NUM;;1;0\r\n",
                           {{{"CustId", "1"}, {"Qty", "10"}}, {{"CustId", "1"}, {"Qty", "11"}},
                            {{"CustId", "3"}, {"Qty", "30"}}});
    QOPTAREA* a = prepare_on({ord, cust}, "Id *= CustId");
    EXPECT_EQ(sorted(rows(a, {{cust, "Nm"}, {ord, "Qty"}})),
              (std::vector<std::string>{"a,10", "a,11", "b,-", "c,30"}));
    // Negated, the null row follows a pass that found a match.
    QOPTAREA* b = prepare_on({ord, cust}, "NOT (Id *= CustId)");
    EXPECT_EQ(sorted(rows(b, {{cust, "Nm"}, {ord, "Qty"}})),
              (std::vector<std::string>{"a,-", "a,30", "b,10", "b,11", "b,30", "c,-", "c,10", "c,11"}));
    // An optional file without rows shows its null row for each row.
    FILEOBJECT* none = file("NO", "NK;NUM;;0;0\r\n", {});
    QOPTAREA* c = prepare_on({cust, none}, "Id *= NK");
    EXPECT_EQ(rows(c, {{cust, "Nm"}, {none, "NK"}}), (std::vector<std::string>{"a,-", "b,-", "c,-"}));
}

TEST_F(QueryEval, AFailingTermBacktracksToItsOwnFile) {
    FILEOBJECT* x = file("X", "K;NUM IXD;;0;0\r\n", {{{"K", "1"}}, {{"K", "2"}}});
    FILEOBJECT* y = file("Y", "YN;NUM;;0;0\r\n", {{{"YN", "1"}}, {{"YN", "2"}}, {{"YN", "3"}}});
    FILEOBJECT* z = file("Z", "ZN;NUM;;0;0\r\n", {{{"ZN", "1"}}, {{"ZN", "2"}}, {{"ZN", "3"}}, {{"ZN", "4"}}});
    QOPTAREA* a = prepare_on({x, y, z}, "K = 1 AND YN <> 2");
    ASSERT_EQ(a->first_file->file, x);
    ASSERT_EQ(a->first_file->next->file, y);
    reads().clear();
    EXPECT_EQ(rows(a, {{y, "YN"}, {z, "ZN"}}).size(), 8u);
    // Z is read for the two rows of Y that pass: its four records and its end, twice.
    EXPECT_EQ(reads()[z], 10);
    EXPECT_EQ(reads()[y], 4);
    EXPECT_EQ(qfile(a, z)->passes, 2u);
}

// When the last file runs out of rows, the files between whose rows no
// term read are stepped over: with X's second row, Y's term holds without
// reading Y and no Z matches, so Y's other rows are not tried with it. A pass whose key comes from a file before it
// counts that file's row as read.
TEST_F(QueryEval, GoingBackStepsOverFilesWhoseRowsWereNotRead) {
    FILEOBJECT* x = file("X", "K;NUM;;0;0\r\n", {{{"K", "1"}}, {{"K", "2"}}});
    FILEOBJECT* y = file("Y", "YN;NUM;;0;0\r\n", {{{"YN", "1"}}, {{"YN", "2"}}, {{"YN", "3"}}});
    FILEOBJECT* z = file("Z", "ZN;NUM;;0;0\r\n", {{{"ZN", "1"}}, {{"ZN", "1"}}});
    QOPTAREA* a = prepare_on({x, y, z}, "(K = 2 OR YN > 0) AND K + 0 = ZN + 0");
    // Nested X, Y, Z (each by storage order).
    a->first_file = qfile(a, x);
    qfile(a, x)->next = qfile(a, y);
    qfile(a, y)->next = qfile(a, z);
    qfile(a, z)->next = nullptr;
    reads().clear();
    EXPECT_EQ(rows(a, {{x, "K"}, {y, "YN"}, {z, "ZN"}}),
              (std::vector<std::string>{"1,1,1", "1,1,1", "1,2,1", "1,2,1", "1,3,1", "1,3,1"}));
    EXPECT_EQ(last, 4);
    // Z: three passes for X's first row, one for its second (two records and the end each).
    EXPECT_EQ(qfile(a, z)->passes, 4u);
    EXPECT_EQ(reads()[z], 12);
    // Z's rows found by a key taken from Y: Y's rows are all tried.
    FILEOBJECT* w = file("W", "WK;NUM IXD;;0;0\r\n", {{{"WK", "1"}}, {{"WK", "3"}}});
    QOPTAREA* b = prepare_on({x, y, w}, "YN = WK");
    ASSERT_EQ(qfile(b, w)->access & (QA_EQUAL | QA_JOINED_KEY), QA_EQUAL | QA_JOINED_KEY);
    b->first_file = qfile(b, x);
    qfile(b, x)->next = qfile(b, y);
    qfile(b, y)->next = qfile(b, w);
    qfile(b, w)->next = nullptr;
    EXPECT_EQ(rows(b, {{x, "K"}, {y, "YN"}, {w, "WK"}}),
              (std::vector<std::string>{"1,1,1", "1,3,3", "2,1,1", "2,3,3"}));
}

TEST_F(QueryEval, EvaluationFailuresAreKept) {
    ASSERT_EQ(interptest::run_command("ERASE Q% : DIM Q%(3)").code, 0);
    auto* q = static_cast<VARRECORD*>(nullptr);
    {
        const std::string bound = crunch_all("Q%(1)");
        q = static_cast<VARRECORD*>(qx_ref_resolve(qx::ref_get(reinterpret_cast<const uint8_t*>(bound.data()) + 2),
                                                   QXREF_VARIABLE));
        ASSERT_NE(q, nullptr);
        ASSERT_NE(q->array, nullptr);
    }
    const uint32_t dimension = q->array->dims[0];
    std::vector<std::vector<std::pair<const char*, std::string>>> subscripts;
    for (uint32_t i = 0; i <= dimension; ++i) subscripts.push_back({{"N", std::to_string(i)}});
    FILEOBJECT* v = file("V", "N;NUM;;0;0\r\n", subscripts);
    QOPTAREA* a = prepare_on({v}, "Q%(N) = 0");
    EXPECT_EQ(rows(a, {{v, "N"}}).size(), size_t(dimension));
    EXPECT_EQ(last, 8);
    EXPECT_EQ(last_error, qx::msg::kInvalidSubscriptForArray);
    uint16_t again = 0;
    EXPECT_EQ(QOPTNEXT(a, &again, nullptr), 8);
    EXPECT_EQ(again, qx::msg::kInvalidSubscriptForArray);
}

TEST_F(QueryEval, ThePollRoutineStopsTheQuery) {
    std::vector<std::vector<std::pair<const char*, std::string>>> many;
    for (int i = 0; i < 9; ++i) many.push_back({{"YK", std::to_string(i)}});
    FILEOBJECT* y = file("Y", "YK;NUM;;0;0\r\n", many);
    static int polls = 0;
    for (uint16_t answer : {uint16_t(0), uint16_t(11)}) {
        QOPTAREA* a = prepare_on({t, y}, "A + YK = 1000");
        polls = 0;
        uint16_t error = 0;
        uint16_t result = 0;
        QOPTPOLLPROC poll = answer ? QOPTPOLLPROC([](uint16_t count) -> uint16_t {
            polls += count;
            return 11;
        })
                                   : QOPTPOLLPROC([](uint16_t count) -> uint16_t {
                                         polls += count;
                                         return 0;
                                     });
        fvtest::Caught c = fvtest::caught([&] { result = QOPTNEXT(a, &error, poll); });
        EXPECT_EQ(c.code, 0);
        EXPECT_EQ(result, 4);
        // 9 rows of T, each with the 9 rows of Y and their end, and T's end.
        EXPECT_EQ(polls, answer ? 40 : 80) << answer;
        EXPECT_EQ(QOPTNEXT(a, &error, poll), 4);
    }
}

}  // namespace
