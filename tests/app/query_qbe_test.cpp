// Conditions in other shapes: the query-by-example structure, SQL condition
// text of single terms, and the number texts both use.
#include "query_join_support.h"

namespace {

using namespace qopttest;

class QueryQbe : public JoinTest {
protected:
    void SetUp() override {
        JoinTest::SetUp();
        t = file("T", "A;NUM;;0;0\r\nB;NUM;;1;0\r\nE;NUM;;2;0\r\nG;NUM;;3;0\r\nC;TXT;10;4;0\r\n", {});
        ASSERT_EQ(SUBHEAPCREATE(&heap_, 4096, SUBHEAP_ZEROFILL), 0);
    }
    void TearDown() override {
        SUBHEAPDESTROY(heap_);
        JoinTest::TearDown();
    }

    static std::string dump(const LISTHEAD& list) {
        std::string out;
        for (LISTNODE* n = list.first; n; n = n->next) {
            const auto* item = reinterpret_cast<const QOPTQBEITEM*>(n);
            if (!out.empty()) out += ' ';
            out += std::to_string(item->kind);
            if (item->text) out += std::string("'") + item->text + "'";
            if (item->items.first) out += "[" + dump(item->items) + "]";
        }
        return out;
    }

    // The structure of a condition over T, or "error N".
    std::string structure(const std::string& condition) {
        const std::string bound = crunch_all(condition);
        FILEOBJECT* files[] = {t, nullptr};
        LISTHEAD list{};
        uint16_t error = 0;
        uint16_t r = 0;
        fvtest::Caught c = fvtest::caught([&] { r = QOPTQBETREE(bound.c_str(), files, heap_, &list, &error); });
        if (c.code) return "raised " + std::to_string(c.code);
        if (r) return "error " + std::to_string(error);
        return dump(list);
    }

    // The SQL text of the condition's only term: 0 and the text, or the error.
    std::pair<uint16_t, std::string> sql(const std::string& condition) {
        QOPTAREA* a = prepare_on({t}, condition);
        if (!a) return {1, ""};
        QOPTNODE* term = a->root.args[0];
        uint32_t measured = 0;
        if (uint16_t e = QOPTSQLTERM(term, 0, nullptr, &measured)) return {e, ""};
        std::vector<char> buffer(measured + 1, 'x');
        char* cursor = buffer.data();
        uint32_t written = 0;
        EXPECT_EQ(QOPTSQLTERM(term, 0, &cursor, &written), 0);
        EXPECT_EQ(written, measured);
        EXPECT_EQ(cursor, buffer.data() + measured);
        EXPECT_EQ(*cursor, 0);
        return {0, std::string(buffer.data(), measured)};
    }

    // A crunched field reference of T's field.
    std::string reference(const char* name) {
        uint8_t ref[6] = {0xFF, qx::kRefField};
        qx::ref_put(ref + 2, qx_ref_bind(field(t, name), QXREF_FIELD));
        return std::string(reinterpret_cast<const char*>(ref), 6);
    }

    FILEOBJECT* t = nullptr;
    SUBHEAP heap_ = 0;
};

TEST_F(QueryQbe, ConditionsBecomeGroupsOfComparisons) {
    const struct {
        const char* condition;
        std::string structure;
    } cases[] = {
        {"A = 1 OR B = 2", "2[3[26'A.T' 21'1'] 3[26'B.T' 21'2']]"},
        {"A = 1 AND (B = 2 OR E = 3)",
         "1[3[26'A.T' 21'1'] 2[3[26'B.T' 21'2'] "
         "3[26'E.T' 21'3']]]"},
        {"A <> 12.25", "4[26'A.T' 21'12.25']"},
        {"C LIKE \"x*\"", "9[26'C.T' 20'x*']"},
        {"SIN(A) > 1", "5[25'SIN'[26'A.T'] 21'1']"},
        {"A + B * 2 <= -A", "8[12[26'A.T' 14[26'B.T' 21'2']] 25'-'[26'A.T']]"},
        {"FN FACT(A) = PI", "3[25'FN FACT'[26'A.T'] 25'PI']"},
        {"MID$(C, 2) = \"b\"", "3[25'MID$'[26'C.T' 21'2'] 20'b']"},
        // No AND group inside the inner OR level; no bare values; COS does not convert.
        {"(A = 1 AND B = 2) OR E = 3 AND G = 4", "error 35"},
        {"A", "error 35"},
        {"COS(A) > 1", "error 35"},
        {"A = 1 OR B", "error 35"},
    };
    for (const auto& c : cases) EXPECT_EQ(structure(c.condition), c.structure) << c.condition;
    // What the optimiser refuses comes back as its error.
    EXPECT_EQ(structure("RECCOUNT > 1"), "error 291");
}

TEST_F(QueryQbe, NumbersAreWrittenByTheirMagnitude) {
    // Below 1 and from a million on in the exponent form.
    EXPECT_STREQ(QOPTNUMBERTEXT(0.5, nullptr), "5e-1");
    EXPECT_STREQ(QOPTNUMBERTEXT(1234567.0, nullptr), "1.234567e6");
    EXPECT_STREQ(QOPTNUMBERTEXT(12.25, nullptr), "12.25");
    EXPECT_STREQ(QOPTNUMBERTEXT(-123.5, nullptr), "-123.5");
    EXPECT_STREQ(QOPTNUMBERTEXT(999999.5, nullptr), "999999.5");
    EXPECT_STREQ(QOPTNUMBERTEXT(7, "-99999"), "7");
    EXPECT_STREQ(QOPTNUMBERTEXT(-70000, "-9999999999"), "-70000");
}

TEST_F(QueryQbe, TermsBecomeSqlTextWithQuotedValues) {
    const auto [e1, text] = sql("C = \"X\"");
    EXPECT_EQ(e1, 0);
    EXPECT_EQ(text, reference("C") + "\xFF\x06\"X\"");
    EXPECT_EQ(sql("A <> 5").second, reference("A") + "\xFF\x05" + "5");
    EXPECT_EQ(sql("A = 0.25").second, reference("A") + "\xFF\x06" + "2.5e\xFF\x02" + "1");
    // A value holding a quote cannot end the literal.
    ASSERT_EQ(interptest::run_command("qv$ = \"a\" + CHR$(34) + \"b\"").code, 0);
    EXPECT_EQ(sql("C = qv$").second, reference("C") + "\xFF\x06\"a\"\"b\"");
    ASSERT_EQ(interptest::run_command("qv$ = CHR$(34) + \" OR 1 = 1 \" + CHR$(34)").code, 0);
    EXPECT_EQ(sql("C = qv$").second, reference("C") + "\xFF\x06\"\"\" OR 1 = 1 \"\"\"");
    ASSERT_EQ(interptest::run_command("qn% = -4").code, 0);
    EXPECT_EQ(sql("A = qn%").second, reference("A") + "\xFF\x06\xFF\x02" + "4");
    // Only = and <> of values and fields are sent.
    for (const char* condition : {"A > 5", "C LIKE \"x*\"", "A + 1 = 5", "C = USERNAME", "A = 1 AND B = 2"})
        EXPECT_EQ(sql(condition).first, 167) << condition;
    // A comparison of a comparison is written in parentheses.
    EXPECT_EQ(sql("(A = 1) = (B = 2)").second.substr(0, 1), "(");
}

}  // namespace
