// The expression compiler and evaluator through a test host's parse trees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "expr_host.h"
#include "qx/fe_driver.h"
#include "qx/fe_storage.h"
#include "qx/fileengine.h"

namespace {

using namespace exprtest;

// Each test gets a fresh session whose parse callbacks are the Host's, and a sub-heap that is
// passed to every compile.
class Expr : public ::testing::Test {
protected:
    void SetUp() override {
        Host::reset();
        ASSERT_EQ(qx::fe::session_create(&session), 0);
        session->parse = &Host::parse;
        session->parse_free = &Host::parse_free;
        ASSERT_EQ(SUBHEAPCREATE(&heap, 4096, 0), 0);
    }
    void TearDown() override {
        SUBHEAPDESTROY(heap);
        qx::fe::session_destroy(session);
        // Tests change the field hook and the enable switch, which outlive the session, so both
        // are reset here to keep them from leaking into the next test.
        qx::fe::expr_set_field_hook(nullptr, nullptr);
        FILEENABLEEXPR(1);
        Host::reset();
    }
    // Compiles the tree that b builds; the code when it compiled.
    uint16_t compile(std::function<EXPRNODE*()> b, void** code) {
        // The next parse hands this builder's tree to the compiler; the text "expr" below only has
        // to be non-empty.
        Host::build = std::move(b);
        *code = nullptr;
        uint16_t e = FILECOMPILEEXPR(session, "expr", heap, code);
        // The compiler must free every tree it parsed, whether it compiled the tree or refused it.
        EXPECT_EQ(Host::frees, Host::parses);
        return e;
    }
    // Compiles and evaluates; the evaluation's error, the value in out.
    uint16_t eval(std::function<EXPRNODE*()> b, DMLVALUE& out) {
        void* code = nullptr;
        uint16_t e = compile(std::move(b), &code);
        // Offsetting compile errors keeps them apart from evaluation errors: a refusal with 244
        // comes back as 1244.
        if (e) return uint16_t(1000 + e);
        // Zeroed first, so after a failed evaluation out holds an empty value rather than the
        // previous one.
        out = DMLVALUE{};
        e = FILEEVALEXPR(&out, code);
        // A text result may point into the code block: keep a copy.
        if (!e && out.type == DML_TEXT) {
            // Each eval overwrites last_text, so only the latest text result stays valid.
            last_text.assign(out.v.str.text, out.v.str.len);
            out.v.str.text = last_text.data();
        }
        // The code block is freed here, which is why the text had to be copied first.
        SUBHEAPFREE(code);
        return e;
    }
    // Returns "<error>" after recording the failure, so the text comparison that follows also
    // fails, and visibly.
    std::string text(std::function<EXPRNODE*()> b) {
        DMLVALUE v{};
        uint16_t e = eval(std::move(b), v);
        EXPECT_EQ(e, 0);
        if (e) return "<error>";
        EXPECT_EQ(v.type, DML_TEXT);
        return std::string(v.v.str.text, v.v.str.len);
    }
    // For comparisons and logic, where true is -1 and false is 0.
    int16_t i16v(std::function<EXPRNODE*()> b) {
        DMLVALUE v{};
        EXPECT_EQ(eval(std::move(b), v), 0);
        EXPECT_EQ(v.type, DML_INTEGER);
        return v.v.i16;
    }
    FILESESSION* session = nullptr;
    SUBHEAP heap = 0;
    std::string last_text;
};

// 0 means compiled, 244 a shape the compiler refuses, and 20 a type mismatch. Products and
// differences built as EXPR_OPERATOR nodes are refused, MID$ needs two or three arguments, and a
// date compiles inside a comparison but not on its own. With a text on the left of + the code is
// 20, with a number on the left it is 244.
TEST_F(Expr, CompiledSubsetAndRefusals) {
    TestField t(FA_TEXT, 30), r(FA_REAL), d(FA_DATE);
    struct Row {
        const char* what;
        std::function<EXPRNODE*()> build;
        uint16_t result;
    };
    const Row rows[] = {
        {"product", [] { return op(TK_TIMES, {i16(2), i16(3)}, EXPR_OPERATOR); }, 244},
        {"difference", [] { return op(TK_MINUS, {i16(2), i16(3)}, EXPR_OPERATOR); }, 244},
        {"MID$ 1", [&] { return op(TK_MID_S, {fld(&t.rec)}); }, 244},
        {"MID$ 2", [&] { return op(TK_MID_S, {fld(&t.rec), i16(2)}); }, 0},
        {"MID$ 3", [&] { return op(TK_MID_S, {fld(&t.rec), i16(2), i16(3)}); }, 0},
        {"DATE$ text", [&] { return op(TK_DATE_S, {fld(&t.rec)}); }, 20},
        {"DATE$ real", [&] { return op(TK_DATE_S, {fld(&r.rec)}); }, 0},
        {"bare date", [&] { return fld(&d.rec); }, 244},
        {"date compare", [&] { return op(TK_GT, {fld(&d.rec), i32(5)}); }, 0},
        {"number + text", [&] { return op(TK_PLUS, {i16(1), txt("a")}); }, 244},
        {"text + number", [&] { return op(TK_PLUS, {txt("a"), i16(1)}); }, 20},
        {"text = number", [&] { return op(TK_EQ, {txt("a"), i16(1)}); }, 20},
        {"IF on texts", [&] { return op(TK_IF, {i16(-1), txt("a"), txt("b")}); }, 20},
        {"LEN of number", [&] { return op(TK_LEN, {i16(1)}); }, 20},
        {"LEFT$ text count", [&] { return op(TK_LEFT_S, {txt("a"), txt("b")}); }, 20},
        {"unknown function", [&] { return op(TK_ABS, {i16(1)}); }, 244},
        {"STR$ format not text", [&] { return op(TK_STR_S, {i16(1), i16(2)}); }, 20},
        {"null tree", [] { return nullptr; }, 244},
        {"field of no type", [&] {
             // Static because the compiler reads the field after the lambda has returned; attr
             // 0x40 is expected to be refused.
             static FIELDREC odd{};
             odd.attr = 0x40;
             return fld(&odd);
         }, 244},
    };
    for (const Row& row : rows) {
        void* code = nullptr;
        EXPECT_EQ(compile(row.build, &code), row.result) << row.what;
        // compile clears code first, so code must be set exactly when the result is 0.
        EXPECT_EQ(code != nullptr, row.result == 0) << row.what;
        if (code) SUBHEAPFREE(code);
    }
}

// While expressions are switched off, every compile is refused with 167, not just the first.
TEST_F(Expr, SwitchedOffAndEmptyText) {
    EXPECT_EQ(FILEENABLEEXPR(0), 0);
    void* code = nullptr;
    Host::build = [] { return i16(1); };
    EXPECT_EQ(FILECOMPILEEXPR(session, "1", heap, &code), 167);
    EXPECT_EQ(FILECOMPILEEXPR(session, "1", heap, &code), 167);
    EXPECT_EQ(FILEENABLEEXPR(1), 1);
    EXPECT_EQ(FILECOMPILEEXPR(session, "1", heap, &code), 0);
    SUBHEAPFREE(code);
    // Empty or null text, and a session without parse_free, are refused with 244 before parse is
    // called, as the unchanged parse count shows.
    const int parses = Host::parses;
    EXPECT_EQ(FILECOMPILEEXPR(session, "", heap, &code), 244);
    EXPECT_EQ(FILECOMPILEEXPR(session, nullptr, heap, &code), 244);
    EXPECT_EQ(Host::parses, parses);
    session->parse_free = nullptr;
    EXPECT_EQ(FILECOMPILEEXPR(session, "1", heap, &code), 244);
    EXPECT_EQ(Host::parses, parses);
    session->parse_free = &Host::parse_free;
    // The host's parse error comes back from the compile unchanged.
    Host::parse_error = 109;
    EXPECT_EQ(FILECOMPILEEXPR(session, "1 2", heap, &code), 109);
}

// Worked cases: FCASE$ upper-cases only the first letter and lower-cases the rest, a MID$ start of
// 0 acts like 1 and a start past the end gives "", PAD$ pads with spaces or cuts, even with a real
// count, TRIM$ strips only trailing spaces, and LTRIM$ strips leading ones.
TEST_F(Expr, TextFunctions) {
    TestField t(FA_TEXT, 30);
    t.set_text("hello World");
    EXPECT_EQ(text([&] { return op(TK_PLUS, {op(TK_UCASE_S, {fld(&t.rec)}), txt("!")}); }), "HELLO WORLD!");
    EXPECT_EQ(text([&] { return op(TK_LCASE_S, {fld(&t.rec)}); }), "hello world");
    EXPECT_EQ(text([&] { return op(TK_FCASE_S, {txt("  mIXED case")}); }), "  Mixed case");
    EXPECT_EQ(text([&] { return op(TK_LEFT_S, {txt("abcdefghij"), i16(20)}); }), "abcdefghij");
    EXPECT_EQ(text([&] { return op(TK_LEFT_S, {txt("abcdefghij"), i16(3)}); }), "abc");
    EXPECT_EQ(text([&] { return op(TK_RIGHT_S, {txt("abcdefghij"), i16(3)}); }), "hij");
    EXPECT_EQ(text([&] { return op(TK_MID_S, {txt("abcdef"), i16(2)}); }), "bcdef");
    EXPECT_EQ(text([&] { return op(TK_MID_S, {txt("abcdef"), i16(0)}); }), "abcdef");
    EXPECT_EQ(text([&] { return op(TK_MID_S, {txt("abcdef"), i16(2), i16(3)}); }), "bcd");
    EXPECT_EQ(text([&] { return op(TK_MID_S, {txt("abc"), i16(9)}); }), "");
    EXPECT_EQ(text([&] { return op(TK_PAD_S, {txt("abc"), i16(0)}); }), "abc");
    EXPECT_EQ(text([&] { return op(TK_PAD_S, {txt("abc"), i16(5)}); }), "abc  ");
    EXPECT_EQ(text([&] { return op(TK_PAD_S, {txt("abcdef"), real(2.0)}); }), "ab");
    EXPECT_EQ(text([&] { return op(TK_TRIM_S, {txt("  ab  ")}); }), "  ab");
    EXPECT_EQ(text([&] { return op(TK_LTRIM_S, {txt("  ab  ")}); }), "ab  ");
    EXPECT_EQ(text([&] { return op(TK_CHR_S, {i16(65)}); }), "A");
    EXPECT_EQ(text([&] { return op(TK_SPACE_S, {i32(3)}); }), "   ");
    EXPECT_EQ(text([&] { return op(TK_REPLICATE, {txt("ab"), i16(3)}); }), "ababab");
    EXPECT_EQ(text([&] { return op(TK_REPLICATE, {txt("ab"), i16(1)}); }), "ab");
    EXPECT_EQ(text([&] { return op(TK_REPLICATE, {txt("ab"), i16(0)}); }), "");
    EXPECT_EQ(text([&] { return op(TK_PLUS, {op(TK_UCASE_S, {txt("ab")}), op(TK_LCASE_S, {txt("CD")})}); }),
              "ABcd");
    EXPECT_EQ(text([&] { return op(TK_PLUS, {txt("x"), op(TK_REPLICATE, {txt("yz"), i16(2)})}); }), "xyzyz");
    EXPECT_EQ(i16v([] { return op(TK_ASC, {txt("A")}); }), 65);
    EXPECT_EQ(i16v([] { return op(TK_ASC, {txt("")}); }), 0);
    // LEN of "hello World" is 11: the stored text, not the declared length of 30.
    EXPECT_EQ(i16v([&] { return op(TK_LEN, {fld(&t.rec)}); }), 11);
    // The pattern ends in "D" yet matches the lowercase "d", while TK_EQ below treats "a" and "A"
    // as unequal.
    EXPECT_EQ(i16v([&] { return op(TK_LIKE, {fld(&t.rec), txt("h*D")}); }), -1);
    EXPECT_EQ(i16v([&] { return op(TK_LIKE, {fld(&t.rec), txt("x*")}); }), 0);
}

// A count outside 0 to 4000 gives 32, and a result over 4000 gives 33. REPLICATE of 100 characters
// gives 4000 for 40 copies and 4100 (33) for 41, and 3000 + 1001 spaces is 4001 (33). REPLICATE of
// "" with 4001 still gives 32, so the count is checked even when the result would be empty.
TEST_F(Expr, TextLimits) {
    const std::string hundred(100, 'x');
    DMLVALUE v{};
    struct Row {
        const char* what;
        std::function<EXPRNODE*()> build;
        uint16_t result;
    };
    const Row rows[] = {
        {"LEFT$ 4001", [] { return op(TK_LEFT_S, {txt("abcdefghij"), i16(4001)}); }, 32},
        {"RIGHT$ -1", [] { return op(TK_RIGHT_S, {txt("abc"), i16(-1)}); }, 32},
        {"REPLICATE 41", [&] { return op(TK_REPLICATE, {txt(hundred), i16(41)}); }, 33},
        {"REPLICATE 40", [&] { return op(TK_REPLICATE, {txt(hundred), i16(40)}); }, 0},
        {"REPLICATE 4001", [&] { return op(TK_REPLICATE, {txt(""), i16(4001)}); }, 32},
        {"CHR$ 256", [] { return op(TK_CHR_S, {i16(256)}); }, 32},
        {"CHR$ 255", [] { return op(TK_CHR_S, {i16(255)}); }, 0},
        {"SPACE$ 4001", [] { return op(TK_SPACE_S, {i16(4001)}); }, 32},
        {"SPACE$ real -1", [] { return op(TK_SPACE_S, {op(TK_MINUS, {real(1.5)})}); }, 32},
        {"count 32-bit", [] { return op(TK_SPACE_S, {op(TK_MINUS, {i32(70000)})}); }, 32},
        {"concatenation over 4000",
         [&] { return op(TK_PLUS, {op(TK_SPACE_S, {i16(3000)}), op(TK_SPACE_S, {i16(1001)})}); }, 33},
        {"PAD$ 4000", [] { return op(TK_PAD_S, {txt("a"), i16(4000)}); }, 0},
    };
    // v is reused across rows; eval zeroes it before each evaluation.
    for (const Row& row : rows) EXPECT_EQ(eval(row.build, v), row.result) << row.what;
    ASSERT_EQ(eval([&] { return op(TK_REPLICATE, {txt(hundred), i16(40)}); }, v), 0);
    // 100 × 40 = 4000, exactly the limit.
    EXPECT_EQ(v.v.str.len, 4000);
}

// Besides numbers, this covers reals against -0.0, where EQ is false but NE and LE are true. Texts
// compare as unsigned bytes, "\xE9" above "z", and case matters. AND and OR work bitwise (6 AND 3
// = 2, 4 OR 1 = 5), and NOT is the complement (NOT 0 = -1).
TEST_F(Expr, NumbersComparisonsAndLogic) {
    TestField r(FA_REAL), n(FA_INT16), l(FA_INT32);
    r.set(2.5);
    n.set(int16_t(7));
    l.set(int32_t(100000));
    EXPECT_EQ(i16v([&] { return op(TK_GT, {fld(&l.rec), fld(&n.rec)}); }), -1);
    EXPECT_EQ(i16v([&] { return op(TK_LT, {fld(&r.rec), fld(&n.rec)}); }), -1);
    EXPECT_EQ(i16v([&] { return op(TK_EQ, {fld(&r.rec), real(2.5)}); }), -1);
    EXPECT_EQ(i16v([&] { return op(TK_EQ, {real(0.0), real(-0.0)}); }), 0);
    EXPECT_EQ(i16v([&] { return op(TK_NE, {real(0.0), real(-0.0)}); }), -1);
    EXPECT_EQ(i16v([&] { return op(TK_LE, {real(0.0), real(-0.0)}); }), -1);
    EXPECT_EQ(i16v([&] { return op(TK_GE, {i16(3), i16(3)}); }), -1);
    EXPECT_EQ(i16v([&] { return op(TK_LT, {txt("ab"), txt("abc")}); }), -1);
    EXPECT_EQ(i16v([&] { return op(TK_GT, {txt("\xE9"), txt("z")}); }), -1);
    EXPECT_EQ(i16v([&] { return op(TK_EQ, {txt("a"), txt("A")}); }), 0);
    EXPECT_EQ(i16v([&] { return op(TK_AND, {i16(6), i16(3)}); }), 2);
    EXPECT_EQ(i16v([&] { return op(TK_OR, {i16(4), i16(1)}); }), 5);
    EXPECT_EQ(i16v([&] { return op(TK_NOT, {i16(0)}); }), -1);
    EXPECT_EQ(i16v([&] { return op(TK_MINUS, {i16(5)}); }), -5);
    EXPECT_EQ(i16v([&] { return op(TK_PLUS, {i16(5)}); }), 5);
    DMLVALUE v{};
    ASSERT_EQ(eval([&] { return op(TK_NOT, {real(2.0)}); }, v), 0);
    EXPECT_EQ(v.type, DML_FLOAT);
    // NOT of a real keeps the real type: the complement of 2 is -3.
    EXPECT_EQ(v.v.real, -3.0);
    ASSERT_EQ(eval([&] { return op(TK_AND, {fld(&r.rec), i16(3)}); }, v), 0);
    // A real operand of AND gives a DML_LONG result: 2.5 AND 3 is 2.
    EXPECT_EQ(v.type, DML_LONG);
    EXPECT_EQ(v.v.i32, 2);
    // IF returns the long branch as DML_LONG, since 7 > 5 is true.
    ASSERT_EQ(eval([&] { return op(TK_IF, {op(TK_GT, {fld(&n.rec), i16(5)}), fld(&l.rec), i16(1)}); }, v), 0);
    EXPECT_EQ(v.type, DML_LONG);
    EXPECT_EQ(v.v.i32, 100000);
    // A real 0.0 condition is false, so the else branch is taken and its real type kept.
    ASSERT_EQ(eval([&] { return op(TK_IF, {real(0.0), i16(1), real(0.5)}); }, v), 0);
    EXPECT_EQ(v.type, DML_FLOAT);
    EXPECT_EQ(v.v.real, 0.5);
    // Short circuits skip the right side, also its errors.
    EXPECT_EQ(i16v([&] { return op(TK_AND, {i16(0), op(TK_LT, {op(TK_CHR_S, {i16(999)}), txt("a")})}); }), 0);
    EXPECT_EQ(i16v([&] { return op(TK_OR, {i16(-1), op(TK_LT, {op(TK_CHR_S, {i16(999)}), txt("a")})}); }), -1);
    EXPECT_EQ(eval([&] { return op(TK_AND, {i16(-1), op(TK_LT, {op(TK_CHR_S, {i16(999)}), txt("a")})}); }, v), 32);
    // Reals outside the 32-bit range.
    EXPECT_EQ(eval([&] { return op(TK_AND, {real(1e12), i16(1)}); }, v), 25);
    ASSERT_EQ(eval([&] { return op(TK_AND, {real(1e12), real(0.5)}); }, v), 0);
    EXPECT_EQ(v.v.i32, 0);
    EXPECT_EQ(eval([&] { return op(TK_OR, {real(1e12), i16(1)}); }, v), 26);
    ASSERT_EQ(eval([&] { return op(TK_OR, {real(1e12), real(-1.0)}); }, v), 0);
    EXPECT_EQ(v.v.i32, -1);
    ASSERT_EQ(eval([&] { return op(TK_OR, {real(-1.0), real(1e12)}); }, v), 0);
    EXPECT_EQ(v.v.i32, -1);
}

// The expected strings come from the same formatting calls with the session's names, separators
// and default formats, so the test checks that DATE$, TIME$ and STR$ use these.
TEST_F(Expr, NumberAndDateFormatting) {
    TestField r(FA_REAL), d(FA_DATE), t(FA_TIME);
    uint16_t parts[3] = {2024, 3, 5};
    int32_t day = 0;
    FILEDATETODAYS(&day, parts);
    d.set(day);
    // 13:05 is (46800 + 300) × 1000 = 47,100,000 ms.
    t.set(int32_t((13 * 3600 + 5 * 60) * 1000));
    char expect[64];
    DATEFORMAT df = qx::fe::default_date_format();
    FILEFORMATDATE(day, &df, &session->date_names, &session->seps, expect);
    EXPECT_EQ(text([&] { return op(TK_DATE_S, {fld(&d.rec)}); }), expect);
    DATEFORMAT tf = df;
    tf.tflags |= DF_TIME;
    int32_t ms;
    // Reads back the stored value so the expected time is formatted from the same bytes.
    std::memcpy(&ms, t.rec.value, 4);
    FILEFORMATDATE(ms, &tf, &session->date_names, &session->seps, expect);
    EXPECT_EQ(text([&] { return op(TK_TIME_S, {fld(&t.rec)}); }), expect);
    NUMFORMAT nf{};
    ASSERT_EQ(FILEPARSENFORM("9.99", &nf), 0);
    r.set(3.14159);
    char num[64];
    FILEFORMATNUMBER(3.14159, &nf, &session->seps, num);
    EXPECT_EQ(text([&] { return op(TK_STR_S, {fld(&r.rec), txt("9.99")}); }), num);
    // The format of STR$ may itself be an expression: LEFT$ of "9.99xx" by 4 gives "9.99".
    EXPECT_EQ(text([&] { return op(TK_STR_S, {fld(&r.rec), op(TK_LEFT_S, {txt("9.99xx"), i16(4)})}); }), num);
    // A real outside the 32-bit range as a date.
    r.set(1e12);
    DMLVALUE v{};
    EXPECT_EQ(eval([&] { return op(TK_DATE_S, {fld(&r.rec)}); }, v), 32);
}

// Two compiled codes share one result buffer: evaluating b rewrites the text va points to. A
// caller must copy a text result before the next evaluation, as eval does.
TEST_F(Expr, ResultLivesUntilNextEvaluation) {
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(compile([] { return op(TK_UCASE_S, {txt("first")}); }, &a), 0);
    ASSERT_EQ(compile([] { return op(TK_UCASE_S, {txt("other")}); }, &b), 0);
    DMLVALUE va{}, vb{};
    ASSERT_EQ(FILEEVALEXPR(&va, a), 0);
    EXPECT_EQ(std::string(va.v.str.text, va.v.str.len), "FIRST");
    ASSERT_EQ(FILEEVALEXPR(&vb, b), 0);
    EXPECT_EQ(std::string(va.v.str.text, va.v.str.len), "OTHER");
    SUBHEAPFREE(a);
    SUBHEAPFREE(b);
}

TEST_F(Expr, NestedEvaluationIsRefused) {
    TestField n(FA_INT16);
    n.set(int16_t(4));
    void* inner = nullptr;
    void* outer = nullptr;
    ASSERT_EQ(compile([] { return i16(1); }, &inner), 0);
    ASSERT_EQ(compile([&] { return op(TK_GT, {fld(&n.rec), i16(3)}); }, &outer), 0);
    struct Ctx {
        void* code;
        uint16_t result = 0;
        int calls = 0;
    } ctx{inner};
    // The hook runs while outer reads its field. The evaluation attempted inside it is refused
    // with 106, yet outer still finishes: 4 > 3 gives -1.
    qx::fe::expr_set_field_hook(
        [](void* p) {
            auto* c = static_cast<Ctx*>(p);
            DMLVALUE v{};
            c->result = FILEEVALEXPR(&v, c->code);
            ++c->calls;
        },
        &ctx);
    DMLVALUE v{};
    ASSERT_EQ(FILEEVALEXPR(&v, outer), 0);
    EXPECT_EQ(ctx.calls, 1);
    EXPECT_EQ(ctx.result, 106);
    EXPECT_EQ(v.v.i16, -1);
    qx::fe::expr_set_field_hook(nullptr, nullptr);
    // Once no evaluation is in progress, inner evaluates normally.
    EXPECT_EQ(FILEEVALEXPR(&v, inner), 0);
    EXPECT_EQ(v.v.i16, 1);
    SUBHEAPFREE(inner);
    SUBHEAPFREE(outer);
}

TEST_F(Expr, ErrorLeavesResultUntouched) {
    DMLVALUE v{};
    v.type = DML_LONG;
    v.v.i32 = 77;
    void* code = nullptr;
    ASSERT_EQ(compile([] { return op(TK_CHR_S, {i16(300)}); }, &code), 0);
    // CHR$(300) fails with 32, and v keeps its earlier DML_LONG 77.
    EXPECT_EQ(FILEEVALEXPR(&v, code), 32);
    EXPECT_EQ(v.type, DML_LONG);
    EXPECT_EQ(v.v.i32, 77);
    SUBHEAPFREE(code);
}

// A filter that compiles is stored in f->compiled. A filter the compiler cannot take (a TIMES
// operator node) still returns 0 but leaves compiled null.
TEST_F(Expr, FilterOfAFileObject) {
    ASSERT_NE(qx::fe::driver<DRV_COMPILEFILTER>(qx::fe::native_driver()), nullptr);
    FILEOBJECT* f = nullptr;
    ASSERT_EQ(FILENEWOBJ(session, "Z:\\TMP\\FILTER.QXF", nullptr, nullptr, 0, nullptr, &f, 0), 0);
    Host::build = [] { return op(TK_EQ, {i16(1), i16(1)}); };
    EXPECT_EQ(FILECOMPILEFILTER(f, "1 = 1"), 0);
    ASSERT_NE(f->compiled, nullptr);
    DMLVALUE v{};
    EXPECT_EQ(FILEEVALEXPR(&v, f->compiled), 0);
    EXPECT_EQ(v.v.i16, -1);
    Host::build = [] { return op(TK_TIMES, {i16(1), i16(1)}); };
    EXPECT_EQ(FILECOMPILEFILTER(f, "1 * 1"), 0);
    EXPECT_EQ(f->compiled, nullptr);
    EXPECT_EQ(FILEFREEOBJ(f), 0);
}

}  // namespace
