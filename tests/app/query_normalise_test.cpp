// The normaliser: conditions crunched as the interpreter crunches them and
// the prefix text they become, or the error they give.
#include <pthread.h>

#include "interp/variables.h"
#include "query_support.h"

namespace {

using namespace qopttest;

class QueryNormalise : public QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        // Plain names are variables once they exist (else they are bound late).
        interptest::set_up();
        std::vector<std::string> names{"A", "B", "C", "D", "E"};
        for (int i = 1; i <= 16; ++i) names.push_back("T" + std::to_string(i));
        const fvtest::Caught c = fvtest::caught([&] {
            for (const std::string& name : names)
                CREATEVARIABLE(name.c_str(), qx::interp::global_variables());
        });
        ASSERT_EQ(c.code, 0);
    }
};

// What the stack check answers when the stack runs short.
constexpr uint16_t kStackShort = 279;

struct Case {
    const char* source;
    const char* dump;  // the normalised text, or empty for an error
    uint16_t error;
};

TEST_F(QueryNormalise, ConditionsBecomePrefixText) {
    const Case cases[] = {
        // Precedence and associativity.
        {"A OR B AND C", "AND(OR(A,B),C)", 0},
        {"A + B * C ^ D", "+(A,*(B,^(C,D)))", 0},
        {"A - B - C", "-(-(A,B),C)", 0},
        {"A MOD B + C / D", "+(MOD(A,B),/(C,D))", 0},
        {"A < B = C >= D", "=(<(A,B),>=(C,D))", 0},
        {"A LIKE B CONTAINS C", "CONTAINS(LIKE(A,B),C)", 0},
        {"(A OR B) AND ((C))", "AND(OR(A,B),C)", 0},
        // Prefix operators bind tighter than every binary one.
        {"NOT A = B", "=(NOT(A),B)", 0},
        {"-A * B", "*(NEG(A),B)", 0},
        {"A * -B", "*(A,NEG(B))", 0},
        {"NOT -A", "NOT(NEG(A))", 0},
        // NOT inwards, double negations, complements.
        {"NOT (A = B)", "<>(A,B)", 0},
        {"NOT (A <> B)", "=(A,B)", 0},
        {"NOT (A > B)", "<=(A,B)", 0},
        {"NOT (A < B)", ">=(A,B)", 0},
        {"NOT (A LIKE B)", "NOTLIKE(A,B)", 0},
        {"NOT (A CONTAINS B)", "NOTCONTAINS(A,B)", 0},
        {"NOT (A AND B)", "OR(NOT(A),NOT(B))", 0},
        {"NOT (A OR B = C)", "AND(NOT(A),<>(B,C))", 0},
        {"NOT NOT A", "A", 0},
        {"NOT NOT NOT (A = B)", "<>(A,B)", 0},
        {"NOT (NOT A AND B)", "OR(A,NOT(B))", 0},
        {"-(-A)", "A", 0},
        {"-(-(-A))", "NEG(A)", 0},
        {"+A", "A", 0},
        {"NOT +(NOT A)", "A", 0},
        // Outer joins.
        {"A *= B", "*=(A,B)", 0},
        {"A =* B", "=*(A,B)", 0},
        {"A *<> B", "*<>(A,B)", 0},
        {"A LIKE* B", "LIKE*(A,B)", 0},
        {"NOT A *= B", "*=(NOT(A),B)", 0},
        // Literals, special values, functions and variables with arguments.
        {"A = 1.5e-3", "=(A,1.5e-3)", 0},
        {"A$ = \"x y\"", "=(A$,\"x y\")", 0},
        {"A = PI + TODAY - NOW", "=(A,-(+(PI,TODAY),NOW))", 0},
        {"A$ = USERNAME", "=(A$,USERNAME)", 0},
        {"LEFT$(A$, B + 1) = MID$(A$, 2)", "=(LEFT$(A$,+(B,1)),MID$(A$,2))", 0},
        {"IF(A, B, C) > LEN(A$)", ">(IF(A,B,C),LEN(A$))", 0},
        {"F%(A, B + C) > G%()", ">(F%(A,+(B,C)),G%())", 0},
        {"X = 1", "", 291},  // a name bound late
        {"FN pmt(1, 2, 3) > 0", ">(FN PMT(1,2,3),0)", 0},
        {"FN PMT(1, 2, 3) > 0", ">(FN PMT(1,2,3),0)", 0},
        {"FN IBM(A$) = FN OEM(A$)", "=(FN IBM(A$),FN IBM(A$))", 0},
        {"A = 1 ' the rest is a remark", "=(A,1)", 0},
        {"A = 1 REM more", "=(A,1)", 0},
        // Errors.
        {"FN nosuch(1) > 0", "", 167},
        {"RECCOUNT > 0", "", 291},
        {"ROW(1) > 0", "", 291},
        {"ERRNO = 0", "", 291},
        {"(A = B", "", 29},
        {"A = B)", "", 30},
        {"LEFT$ A$ = B$", "", 30},
        {"A = (B, C)", "", 181},
        {"A,B", "", 181},
        {"A = ", "", 181},
        {"A = B \"x\"", "", 181},
        {"LEFT$(A$, 1", "", 102},
        {"EOF(\"X\") = 0", "", 181},
    };
    for (const Case& c : cases) {
        const Normalised n = normalise(c.source);
        EXPECT_EQ(n.error, c.error) << c.source;
        EXPECT_EQ(n.dump, c.dump) << c.source;
    }
}

TEST_F(QueryNormalise, TextThatTheCruncherDoesNotMakeIsRefused) {
    const std::string a = interptest::crunch("A$ = B$");
    const struct {
        std::string bound;
        uint16_t error;
    } cases[] = {
        {a.substr(0, 6) + " " + a.substr(6), 181},                   // a blank outside a literal
        {a.substr(0, 8) + "\"abc", 28},                             // no closing quote
        {a.substr(0, 8) + "\"a\xFE" "b\"", 181},                   // 0xFE inside a literal
        {a.substr(0, 8) + "\xFF\xFF\x01", 291},                     // a token of the extended range
        {a.substr(0, 8) + "\xFF\xC6\x09\x00\x00\x00\x00\x01x", 291},  // a late-bound member
        {a.substr(0, 8) + "abc", 181},                              // a name that is no reference
    };
    for (const auto& c : cases) EXPECT_EQ(normalise_bound(c.bound).error, c.error) << c.bound;
    for (const char* empty : {"", "' a remark"}) {
        EXPECT_EQ(normalise_bound(empty).error, 0);
        EXPECT_EQ(normalise_bound(empty).dump, "");
    }
}

// Sixteen terms joined by AND nest at most five deep, in their order.
TEST_F(QueryNormalise, LongChainsAreBalanced) {
    for (const char* op : {"AND", "OR"}) {
        std::string source, order;
        for (int i = 1; i <= 16; ++i) {
            source += std::string(i > 1 ? " " + std::string(op) + " " : "") + "T" + std::to_string(i);
            order += "T" + std::to_string(i);
        }
        const Normalised n = normalise(source);
        ASSERT_EQ(n.error, 0);
        int depth = 0, deepest = 0;
        std::string names;
        for (size_t i = 0; i < n.dump.size(); ++i) {
            if (n.dump[i] == '(') deepest = std::max(deepest, ++depth);
            if (n.dump[i] == ')') --depth;
            if (n.dump[i] == 'T') names += n.dump.substr(i, n.dump.find_first_of(",)", i) - i);
        }
        EXPECT_EQ(names, order) << n.dump;
        EXPECT_LE(deepest + 1, 5) << n.dump;
        EXPECT_EQ(n.dump.substr(0, std::strlen(op) * 4 + 4),
                  std::string(op) + "(" + op + "(" + op + "(" + op + "(");
    }
    // Three terms are left as they are.
    EXPECT_EQ(normalise("A AND B AND C").dump, "AND(AND(A,B),C)");
    // Chains inside chains are balanced too.
    EXPECT_EQ(normalise("A OR (B AND C AND D AND E)").dump, "OR(A,AND(AND(B,C),AND(D,E)))");
}

// The normaliser runs in a thread with little stack: deep nesting fails
// with the stack check's error instead of overflowing.
TEST_F(QueryNormalise, DeepNestingFailsWithTheStackCheck) {
    struct Job {
        std::string bound;
        uint16_t error = 0;
        uint16_t result = 0;
    } job;
    // Longer than a crunched line: made from the pieces of one.
    const std::string a = interptest::crunch("A$ = \"x\"");
    job.bound = std::string(2700, '(') + a.substr(0, 6) + std::string(2700, ')') + a.substr(6);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* p) -> void* {
                      auto* j = static_cast<Job*>(p);
                      QOPTAREA* area = nullptr;
                      uint16_t delivered = 0;
                      FILEOBJECT* none[] = {nullptr};
                      j->result =
                          QOPTPREPARE(j->bound.c_str(), nullptr, none, 1, &area, &delivered, &j->error);
                      QOPTFREE(area);
                      return nullptr;
                  },
                  &job),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(job.result, 8);
    EXPECT_EQ(job.error, kStackShort);
    // The same nesting on the main stack is fine.
    EXPECT_EQ(normalise_bound(job.bound).dump, "=(A$,\"x\")");
}

}  // namespace
