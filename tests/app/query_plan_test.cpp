// The planner: the join order of the files and the access path of each,
// from the terms of the condition and the files' indexes.
#include "query_join_support.h"

namespace {

using namespace qopttest;

class QueryPlan : public JoinTest {
protected:
    void SetUp() override {
        JoinTest::SetUp();
        t = file("T",
                 "A;NUM IXD;;0;0\r\nB;NUM;;1;0\r\nE;NUM;;2;0\r\nG;NUM;;3;0\r\nC;TXT IXD;10;4;0\r\n"
                 "S;TXT IXD;100;5;0\r\nL;TXT IXD;101;6;0\r\n",
                 {{{"A", "1"}, {"C", "x"}}, {{"A", "5"}, {"C", "y"}}});
        x = file("X", "K;NUM IXD;;0;0\r\nXN;NUM;;1;0\r\n", {{{"K", "1"}}, {{"K", "2"}}});
        y = file("Y", "YK;NUM IXD;;0;0\r\nYN;NUM;;1;0\r\n",
                 {{{"YK", "1"}}, {{"YK", "2"}}, {{"YK", "2"}}, {{"YK", "3"}}, {{"YK", "4"}}, {{"YK", "5"}}});
    }

    FILEOBJECT* t = nullptr;
    FILEOBJECT* x = nullptr;
    FILEOBJECT* y = nullptr;
};

TEST_F(QueryPlan, OneFileGetsItsAccessPathFromItsTerms) {
    const struct {
        const char* condition;
        uint16_t access;
        const char* index;  // the key field, or null for storage order
    } cases[] = {
        {"A = 5", QA_FIXED_KEY | QA_EQUAL, "A"},
        {"5 = A", QA_FIXED_KEY | QA_EQUAL, "A"},
        {"A > 1 AND A < 9", QA_JOINED_KEY | QA_LOWER_EXCLUSIVE | QA_UPPER_EXCLUSIVE | QA_NUMBER_RANGE, "A"},
        {"A >= 1 AND A <= 9", QA_JOINED_KEY | QA_LOWER_INCLUSIVE | QA_UPPER_INCLUSIVE | QA_NUMBER_RANGE, "A"},
        {"A > 1 AND A > 3", QA_JOINED_KEY | QA_LOWER_EXCLUSIVE | QA_NUMBER_RANGE, "A"},
        {"C > \"b\"", QA_JOINED_KEY | QA_LOWER_EXCLUSIVE | QA_TEXT_RANGE, "C"},
        {"C = \"x\"", QA_FIXED_KEY | QA_EQUAL, "C"},
        {"B = 5", QA_STORAGE, nullptr},
        {"A <> 5", QA_STORAGE, nullptr},
        {"A = 5 OR A = 6", QA_STORAGE, nullptr},
        {"A = B", QA_STORAGE, nullptr},
        // Patterns: a leading wildcard is served on a field of 100
        // characters, not on a longer one.
        {"S LIKE \"*x\"", QA_FIXED_KEY | QA_PATTERN | QA_SHORT_PATTERN, "S"},
        {"S LIKE \"ab*\"", QA_FIXED_KEY | QA_PATTERN | QA_SHORT_PATTERN, "S"},
        {"L LIKE \"*x\"", QA_STORAGE, nullptr},
        {"L LIKE \"ab*\"", QA_FIXED_KEY | QA_PATTERN, "L"},
    };
    for (const auto& c : cases) {
        QOPTAREA* a = prepare_on({t}, c.condition);
        ASSERT_NE(a, nullptr) << c.condition;
        const QOPTFILE& f = a->files[0];
        EXPECT_EQ(f.access, c.access) << c.condition;
        if (c.index) {
            ASSERT_NE(f.index, nullptr) << c.condition;
            EXPECT_STREQ(f.index->key_field->name, c.index) << c.condition;
        } else {
            EXPECT_EQ(f.index, nullptr) << c.condition;
        }
    }
}

TEST_F(QueryPlan, ARangeKeepsItsBoundsAndKeyedTerm) {
    QOPTAREA* a = prepare_on({t}, "A > 1 AND A < 9");
    const QOPTFILE& f = a->files[0];
    double lower = 0, upper = 0;
    ASSERT_TRUE(f.lower && value_double(*f.lower, lower));
    ASSERT_TRUE(f.upper && value_double(*f.upper, upper));
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(upper, 9);
    // The terms were turned round, the value first.
    EXPECT_EQ(dump_node(a->root.args[0]), "AND(<(1,A),>(9,A))");
    ASSERT_NE(f.keyed_term, nullptr);
    EXPECT_EQ(&f.keyed_term->value, f.upper);

    QOPTAREA* b = prepare_on({t}, "A > 1 AND A > 3");
    ASSERT_TRUE(b->files[0].lower && value_double(*b->files[0].lower, lower));
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(b->files[0].upper, nullptr);
}

TEST_F(QueryPlan, AJoinReadsTheSmallerFileFirstAndTheLargerByItsIndex) {
    for (const char* condition : {"K = YK", "YK = K"}) {
        for (bool x_first : {true, false}) {
            QOPTAREA* a = prepare_on(x_first ? std::vector<FILEOBJECT*>{x, y} : std::vector<FILEOBJECT*>{y, x},
                                     condition);
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->first_file->file, x) << condition;
            ASSERT_NE(a->first_file->next, nullptr);
            EXPECT_EQ(a->first_file->next->file, y) << condition;
            EXPECT_EQ(a->first_file->next->next, nullptr);
            EXPECT_EQ(a->first_file->next->previous, a->first_file);
            EXPECT_EQ(qfile(a, y)->access, QA_JOINED_KEY | QA_EQUAL) << condition;
            EXPECT_EQ(qfile(a, x)->access, QA_STORAGE) << condition;
        }
    }
}

TEST_F(QueryPlan, TermsOnlyOnTheSecondFilePutItFirst) {
    QOPTAREA* a = prepare_on({x, y}, "YK = 3 AND YN = 0");
    EXPECT_EQ(a->first_file->file, y);
    EXPECT_EQ(a->first_file->access, QA_FIXED_KEY | QA_EQUAL);
    // Files that no term names keep their order after the others.
    QOPTAREA* b = prepare_on({t, x, y}, "YN = 0");
    EXPECT_EQ(b->first_file->file, y);
    EXPECT_EQ(b->first_file->next->file, t);
    EXPECT_EQ(b->first_file->next->next->file, x);
}

// A bound on one side of a join of two number fields reaches the other
// side's index: the file that drives reads only its range. The condition
// stays as written.
TEST_F(QueryPlan, ABoundOnOneSideOfAJoinNarrowsTheOther) {
    const struct {
        const char* condition;
        uint16_t x_access;
        std::vector<std::string> rows;
    } cases[] = {
        {"K = YK AND YK < 2", QA_JOINED_KEY | QA_UPPER_EXCLUSIVE | QA_NUMBER_RANGE, {"1,1"}},
        {"YK > 1 AND YK = K", QA_JOINED_KEY | QA_LOWER_EXCLUSIVE | QA_NUMBER_RANGE, {"2,2", "2,2"}},
        {"K = YK AND 2 <= YK", QA_JOINED_KEY | QA_LOWER_INCLUSIVE | QA_NUMBER_RANGE, {"2,2", "2,2"}},
        {"K = YK AND YK = 2", QA_FIXED_KEY | QA_EQUAL, {"2,2", "2,2"}},
        // A bound on a field that is not the joined one, or a bound that is
        // no constant: nothing is carried over.
        {"K = YK AND YN < 2", QA_STORAGE, {"1,1", "2,2", "2,2"}},
        {"K = YK AND YK < YN + 2", QA_STORAGE, {"1,1"}},
    };
    for (const auto& c : cases) {
        QOPTAREA* a = prepare_on({y, x}, c.condition);
        ASSERT_NE(a, nullptr) << c.condition;
        if (c.x_access != QA_STORAGE) {
            EXPECT_EQ(a->first_file->file, x) << c.condition;
            EXPECT_EQ(qfile(a, x)->access, c.x_access) << c.condition;
            EXPECT_EQ(qfile(a, y)->access, QA_JOINED_KEY | QA_EQUAL) << c.condition;
        } else {
            EXPECT_EQ(qfile(a, x)->access & (QA_NUMBER_RANGE | QA_FIXED_KEY), 0) << c.condition;
        }
        EXPECT_EQ(sorted(rows(a, {{x, "K"}, {y, "YK"}})), c.rows) << c.condition;
    }
    // Only the written terms are evaluated.
    EXPECT_EQ(dump_node(prepare_on({y, x}, "K = YK AND YK < 2")->root.args[0]), "AND(=(K,YK),>(2,YK))");
    // An outer-joined file takes no bound from the other side.
    QOPTAREA* b = prepare_on({x, y}, "K *= YK AND K < 2");
    EXPECT_EQ(qfile(b, y)->access, QA_JOINED_KEY | QA_EQUAL);
}

TEST_F(QueryPlan, IndexesOfOutsideFilesAndMarkedIndexesAreNotUsed) {
    for (uint16_t kind : {uint16_t(SH_DBASE), uint16_t(SH_SQL)}) {
        t->share |= kind;
        QOPTAREA* a = prepare_on({t}, "A = 5");
        t->share &= uint16_t(~kind);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->files[0].access, QA_STORAGE);
    }
    INDEXREC* ix = field(t, "A")->index;
    ix->flags |= IX_NOLOOKUP;
    QOPTAREA* a = prepare_on({t}, "A = 5");
    ix->flags &= uint16_t(~IX_NOLOOKUP);
    EXPECT_EQ(a->files[0].access, QA_STORAGE);
}

TEST_F(QueryPlan, TheFirstSortKeyIsDeliveredByTheFirstFilesIndex) {
    for (bool descending : {false, true}) {
        QOPTAREA* a = prepare_on({t}, "B = 1", nullptr, sort_by(field(t, "A"), descending));
        EXPECT_EQ(a->files[0].access, descending ? QA_DESCENDING : QA_ASCENDING);
        EXPECT_EQ(a->files[0].index, field(t, "A")->index);
        EXPECT_EQ(delivered, 1);
    }
    // A lookup on the same index keeps its key and delivers the order.
    QOPTAREA* a = prepare_on({t}, "A > 1", nullptr, sort_by(field(t, "A"), false));
    EXPECT_EQ(a->files[0].access, QA_JOINED_KEY | QA_LOWER_EXCLUSIVE | QA_NUMBER_RANGE | QA_ASCENDING);
    EXPECT_EQ(delivered, 1);
    // A lookup on another index, or a sort key of an unindexed field: not.
    for (const char* sort_field : {"C", "B"}) {
        QOPTAREA* b = prepare_on({t}, "A = 5", nullptr, sort_by(field(t, sort_field), false));
        EXPECT_EQ(b->files[0].access, QA_FIXED_KEY | QA_EQUAL) << sort_field;
        EXPECT_EQ(delivered, 0) << sort_field;
    }
    QOPTAREA* c = prepare_on({x, y}, "", nullptr, sort_by(field(y, "YK"), false));
    EXPECT_EQ(qfile(c, y)->access, QA_STORAGE);
    EXPECT_EQ(delivered, 0);
}

TEST_F(QueryPlan, OuterJoinsMarkTheirFilesAndPlaceThemAfterTheOthers) {
    QOPTAREA* a = prepare_on({y, x}, "K *= YK");
    EXPECT_EQ(a->first_file->file, x);
    QOPTFILE* optional = qfile(a, y);
    EXPECT_EQ(optional->join & (QJ_OPTIONAL | QJ_NOT_NEGATED), QJ_OPTIONAL | QJ_NOT_NEGATED);
    EXPECT_EQ(optional->access, QA_JOINED_KEY | QA_EQUAL);
    EXPECT_EQ(optional->keyed_term, a->root.args[0]->args[0]);
    QOPTAREA* b = prepare_on({y, x}, "NOT (K *= YK)");
    EXPECT_EQ(qfile(b, y)->join & (QJ_OPTIONAL | QJ_NOT_NEGATED), QJ_OPTIONAL);
}

}  // namespace

namespace {

TEST_F(QueryPlan, SqlTablesThatTheLinkRefusesKeepTheirAccess) {
    // Tables marked as of one SQL source, but without the link's driver:
    // the link's preparation fails and the plan stays as it was.
    t->share |= SH_SQL;
    x->share |= SH_SQL;
    QOPTAREA* a = prepare_on({t, x}, "A = K AND C = \"x\"");
    t->share &= uint16_t(~SH_SQL);
    x->share &= uint16_t(~SH_SQL);
    ASSERT_NE(a, nullptr);
    for (uint16_t i = 0; i < a->file_count; ++i) {
        EXPECT_EQ(a->files[i].sql_statement, nullptr);
        EXPECT_EQ(a->files[i].access & QA_SQL, 0);
    }
    EXPECT_EQ(rows(a, {{t, "C"}, {x, "K"}}), (std::vector<std::string>{"x,1"}));
}

}  // namespace
