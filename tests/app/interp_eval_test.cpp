// The expression evaluator, the operators and the built-in functions.
#include <gtest/gtest.h>

#include <cmath>

#include "interp/lineform.h"
#include "interp_support.h"
#include "qx/tokens.h"

using interptest::evaluate;

namespace {

// NumberCase pairs one expression with the kind the evaluator must give and the value it must
// reach within 1e-9. The one table mixes operators, literal sizes and built-ins, so a single loop
// checks kind and value together.
struct NumberCase {
    const char* expression;
    uint16_t kind;
    double value;
};

// Reads a DMLVALUE as a double by its tag. DML_INTEGER reads the 16-bit member, and DML_LONG,
// DML_DATE and DML_TIME share the 32-bit member. Every other tag, DML_FLOAT among them, reads the
// real member.
double number(const DMLVALUE& v) {
    switch (v.type) {
    case DML_INTEGER: return v.v.i16;
    case DML_LONG: case DML_DATE: case DML_TIME: return v.v.i32;
    default: return v.v.real;
    }
}

// The cases pin down precedence and kinds. 2^3^2 is 64, so ^ groups left: (2^3)^2 = 8^2. -2^2 is
// 4, so unary minus binds before ^. NOT complements, so NOT 5 is -6 and NOT 1.5 stays a float at
// -2.5. Literals grow with their size: 32767 is an integer, 32768 a long and 1234567890 a float.
// Dividing by zero or taking MOD 0 gives integer 0, not an error.
TEST(InterpEval, NumbersAndOperators) {
    const NumberCase cases[] = {
        {"2^3^2", DML_FLOAT, 64},
        {"-2^2", DML_FLOAT, 4},
        {"NOT 0", DML_INTEGER, -1},
        {"NOT 5", DML_INTEGER, -6},
        {"NOT 1.5", DML_FLOAT, -2.5},
        {"1 = 1 AND 2 = 2", DML_INTEGER, -1},
        {"32767", DML_INTEGER, 32767},
        {"32768", DML_LONG, 32768},
        {"1234567890", DML_FLOAT, 1234567890},
        {"1e3", DML_FLOAT, 1000},
        {"1e-2", DML_FLOAT, 0.01},
        {"30000 + 30000", DML_LONG, 60000},
        {"2 * 3", DML_INTEGER, 6},
        {"7 / 2", DML_FLOAT, 3.5},
        {"7 / 0", DML_INTEGER, 0},
        {"7 MOD 0", DML_INTEGER, 0},
        {"-7 MOD 2", DML_INTEGER, -1},
        {"0 ^ 0", DML_FLOAT, 1},
        {"1e10 AND 0", DML_LONG, 0},
        {"1e10 OR -1", DML_LONG, -1},
        {"100000 + 1", DML_FLOAT, 100001},
        {"100000 MOD 7", DML_LONG, 100000 % 7},
        {"5.5 MOD 2", DML_LONG, 1},
        {"2 + 3 * 4", DML_INTEGER, 14},
        {"(2 + 3) * 4", DML_INTEGER, 20},
        {"10 - 4 - 3", DML_INTEGER, 3},
        {"2 * 3 MOD 4", DML_INTEGER, 2},
        {"1 + 2 > 2", DML_INTEGER, -1},
        {"\"abc\" < \"abd\"", DML_INTEGER, -1},
        {"\"ab\" < \"abc\"", DML_INTEGER, -1},
        {"\"A\" = \"a\"", DML_INTEGER, 0},
        {"\"Hello\" LIKE \"h*\"", DML_INTEGER, -1},
        {"INT(-1.5)", DML_FLOAT, -2},
        {"FIX(2.345, 2)", DML_FLOAT, 2.35},
        {"FIX(-2.345, 2)", DML_FLOAT, -2.34},
        {"ABS(-3)", DML_FLOAT, 3},
        {"SGN(-0.5)", DML_INTEGER, -1},
        {"SQR(16)", DML_FLOAT, 4},
        {"LEN(\"hello\")", DML_INTEGER, 5},
        {"ASC(\"A\")", DML_INTEGER, 65},
        {"ASC(\"\")", DML_INTEGER, 0},
        {"VAL(\"  12.5kg\")", DML_FLOAT, 12.5},
        {"VAL(\"kg 12\")", DML_FLOAT, 0},
        {"INSTR(\"banana\", \"an\")", DML_INTEGER, 2},
        {"INSTR(3, \"banana\", \"an\")", DML_INTEGER, 4},
        {"INSTR(\"banana\", \"x\")", DML_INTEGER, 0},
        {"IF(0, 1, 2)", DML_INTEGER, 2},
        {"IF(3, 1, 2)", DML_INTEGER, 1},
        {"DAY(DAYS(\"24 12 1999\"))", DML_LONG, 24},
        {"MONTH(\"24 12 1999\")", DML_LONG, 12},
        {"YEAR(\"24 12 1999\")", DML_LONG, 1999},
        {"HRS(\"13:45\")", DML_LONG, 13},
        {"MINS(\"13:45\")", DML_LONG, 45},
        {"ERRNO", DML_INTEGER, 0},
        {"PI", DML_FLOAT, 3.14159265358979},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.expression);
        const auto e = evaluate(c.expression);
        // ASSERT_EQ returns from the whole test, so the first case that fails with an error skips
        // every case after it; SCOPED_TRACE names that case.
        ASSERT_EQ(e.error, 0);
        EXPECT_EQ(e.value.type, c.kind);
        // Every kind is compared through number(). The 1e-9 tolerance covers rounded results such
        // as FIX giving 2.35, and the 14-digit PI literal.
        EXPECT_NEAR(number(e.value), c.value, 1e-9);
    }
}

// The "v op b" shape is recognised where the walk would read just that:
// its length, its operator and its literal as the walk reads them.
TEST(InterpEval, ExpressionShapesAreWhatTheWalkReads) {
    // This test crunches source and calls expression_shape directly, so it prepares the
    // interpreter state itself first.
    interptest::set_up();
    // length is the shape's byte count, or -1 where no shape is expected. b_variable marks a
    // variable right operand; only a literal right operand has b_kind and b checked.
    struct ShapeCase {
        const char* source;
        int length;  // the shape's length in bytes, -1: none
        bool b_variable;
        uint16_t b_kind;
        int32_t b;
    };
    // A variable reference and an operator token each take their bytes.
    const int v = static_cast<int>(qx::kRefSize), op = 2;
    // Only a variable, one operator, and a variable or a small integer or long literal is a shape.
    // Each of these gives none: 123456, 1.5, 1e2, a second operator, text, a function call, a bare
    // variable, a leading minus and parentheses.
    const ShapeCase cases[] = {
        {"x% + 1", v + op + 1, false, DML_INTEGER, 1},
        {"x% <= y&%", v + op + v, true, 0, 0},
        {"x% - 32768", v + op + 5, false, DML_LONG, 32768},
        {"x% MOD 12345", v + op + 5, false, DML_INTEGER, 12345},
        {"x% + 123456", -1, false, 0, 0},
        {"x% + 1.5", -1, false, 0, 0},
        {"x% + 1e2", -1, false, 0, 0},
        {"x% + 1 * 2", -1, false, 0, 0},
        {"x% + y% - 1", -1, false, 0, 0},
        {"x% + \"a\"", -1, false, 0, 0},
        {"x% + LEN(\"a\")", -1, false, 0, 0},
        {"x%", -1, false, 0, 0},
        {"-x% + 1", -1, false, 0, 0},
        {"(x% + 1)", -1, false, 0, 0},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.source);
        const std::string code = interptest::crunch(c.source);
        qx::interp::ExprShape shape;
        // The end pointer lies one past the terminating NUL of c_str(), so the walk may read that
        // zero byte as part of the input.
        const bool found = qx::interp::expression_shape(code.c_str(), code.c_str() + code.size() + 1, shape);
        ASSERT_EQ(found, c.length >= 0);
        if (!found) continue;
        EXPECT_EQ(shape.length, c.length);
        EXPECT_EQ(shape.b_variable, c.b_variable);
        // A variable right operand carries no literal, so nothing more is checked.
        if (c.b_variable) continue;
        EXPECT_EQ(shape.b.type, c.b_kind);
        // A long literal is compared through its 32-bit member, an integer through its 16-bit
        // member.
        EXPECT_EQ(c.b_kind == DML_LONG ? shape.b.v.i32 : shape.b.v.i16, c.b);
    }
    // Bytes cut short of the shape's end read as none.
    const std::string code = interptest::crunch("x% + 1");
    qx::interp::ExprShape shape;
    // The end here falls right after the operator, v+op bytes in. The one-byte literal lies beyond
    // it, so the shape is refused.
    EXPECT_FALSE(qx::interp::expression_shape(code.c_str(), code.c_str() + v + op, shape));
}

TEST(InterpEval, DatesKeepTheirKind) {
    auto d = evaluate("DAYS(\"31 12 1999\")");
    ASSERT_EQ(d.error, 0);
    // The day number of 31 12 1999, read from the 32-bit member, is reused below as a plain
    // number.
    const int32_t day = d.value.v.i32;
    // A date plus 1 is the next day and stays a date; a date compared with a
    // date text compares day numbers.
    auto next = evaluate("TODAY + 1 - TODAY");
    ASSERT_EQ(next.error, 0);
    EXPECT_EQ(next.value.type, DML_DATE);
    EXPECT_EQ(next.value.v.i32, 1);
    // TODAY - TODAY keeps the date kind, as the previous check shows. Adding the day number makes
    // a date equal to 31 12 1999, which is later than the text "30 12 1999", so the result is -1.
    auto same = evaluate("TODAY - TODAY + " + std::to_string(day) + " > \"30 12 1999\"");
    ASSERT_EQ(same.error, 0);
    EXPECT_EQ(same.value.v.i16, -1);
}

struct TextCase {
    const char* expression;
    const char* text;
};

TEST(InterpEval, Texts) {
    const TextCase cases[] = {
        {"\"[\" + MID$(\"   ab\") + \"]\"", "[ ab  ]"},
        {"\"[\" + MID$(\"hello\", 7) + \"]\"", "[]"},
        {"\"[\" + LEFT$(\"  ab\") + \"]\"", "[ab  ]"},
        {"\"[\" + RIGHT$(\"ab  \") + \"]\"", "[  ab]"},
        {"MID$(\"hello\", 2, 3)", "ell"},
        {"MID$(\"hello\", 0, 2)", "he"},
        {"LEFT$(\"hello\", 2) + RIGHT$(\"hello\", 2)", "helo"},
        {"CHR$(65) + CHR$(66)", "AB"},
        {"SPACE$(3) + \"x\"", "   x"},
        {"UCASE$(\"abc\") + LCASE$(\"DEF\") + FCASE$(\"gHI\")", "ABCdefGhi"},
        {"TRIM$(\"  a  \") + \"|\" + LTRIM$(\"  a  \") + \"|\"", "  a|a  |"},
        {"REPLICATE(\"ab\", 3)", "ababab"},
        {"PAD$(\"ab\", 4) + \"|\"", "ab  |"},
        {"PAD$(\"abcdef\", 3)", "abc"},
        {"FORMAT$(\"the cat sat\", 7, 2)", "sat"},
        {"FORMAT$(\"the cat sat\", 7, 0)", "the cat\r\nsat"},
        {"FORMAT$(\"abcdefghij\", 4, 2)", "efgh"},
        {"STR$(3.5)", "3.5"},
        {"STR$(3.14159, 4, 2)", "   3.14"},
        {"ERR$(27)", "Invalid numeric parameter"},
        {"IF(1 = 1, \"yes\", \"no\")", "yes"},
        {"\"[\" + FILE + INDEX + \"]\"", "[]"},
        {"DAY$(DAYS(\"1 1 1970\"))", "Thursday"},
        {"MONTH$(\"1 6 1970\")", "June"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.expression);
        const auto e = evaluate(c.expression);
        ASSERT_EQ(e.error, 0);
        // The type is asserted before text() reads the string, so a number result never reaches
        // the text comparison.
        ASSERT_EQ(e.value.type, DML_TEXT);
        EXPECT_EQ(e.text(), c.text);
    }
}

// 2000 + 2000 characters joins to 4000. One more character, by + or by REPLICATE (2 x 2001 =
// 4002), raises error 33.
TEST(InterpEval, ConcatenationReachesFourThousandCharacters) {
    auto ok = evaluate("SPACE$(2000) + SPACE$(2000)");
    ASSERT_EQ(ok.error, 0);
    EXPECT_EQ(ok.value.v.str.len, 4000);
    EXPECT_EQ(evaluate("SPACE$(2000) + SPACE$(2001)").error, 33);
    EXPECT_EQ(evaluate("REPLICATE(\"ab\", 2001)").error, 33);
}

struct ErrorCase {
    const char* expression;
    uint16_t error;
};

// Several cases share one code. LOG(0), SQR(-1) and (-8)^0.5 all give 27, the code ERR$(27) names
// as "Invalid numeric parameter". 1e10 AND 1 fails with 25, while 1e10 AND 0 succeeded in the
// number table. So an out-of-range operand passes only where the other operand alone decides the
// result.
TEST(InterpEval, Errors) {
    const ErrorCase cases[] = {
        {"1e10 AND 1", 25},
        {"1e10 OR 0", 26},
        {"LOG(0)", 27},
        {"SQR(-1)", 27},
        {"CHR$(256)", 32},
        {"STR$(1, 10, 5)", 74},
        {"(1 + 2", 29},
        {"\"a\" - 1", 20},
        {"\"a\" * \"b\"", 21},
        {"-\"a\"", 21},
        {"NOT \"a\"", 22},
        {"INT(\"a\")", 22},
        {"LEN(5)", 23},
        {"12345678901234567", 38},
        {"1.2.3", 39},
        {"1e1234", 39},
        {"LEFT$(\"a\" 2)", 29},
        {"MID$(\"abc\", 1 \"x\")", 29},
        {"FIX(2)", 31},
        {"ABS 2", 30},
        {"1e300 * 1e300", 159},
        {"EXP(1000)", 161},
        {"(-8) ^ 0.5", 27},
        {"1e20 MOD 3", 38},
        {"PRINTER(11)", 32},
        {"THEN", 34},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(evaluate(c.expression).error, c.error);
    }
}

// Only -1 counts as true, whatever the numeric kind. Integer 1 gives 0, float -1.0 gives -1, and
// text gives 0.
TEST(InterpEval, TruthIsMinusOneOnly) {
    // The {type, {}} initialiser zero-fills the union before one member is set.
    DMLVALUE one{DML_INTEGER, {}};
    one.v.i16 = 1;
    EXPECT_EQ(VALUEISTRUE(&one), 0);
    DMLVALUE minus{DML_FLOAT, {}};
    minus.v.real = -1.0;
    EXPECT_EQ(VALUEISTRUE(&minus), -1);
    DMLVALUE text{DML_TEXT, {}};
    EXPECT_EQ(VALUEISTRUE(&text), 0);
}

// Each "1+(" leaves a pending 1 and + waiting. 90 levels sum 91 ones without trouble, but 100
// levels overflow the operand stack with error 35. The limit therefore lies between these two
// depths.
TEST(InterpEval, PendingOperandsBeyondTheStackGiveFormulaTooComplex) {
    std::string deep, shallow;
    for (int i = 0; i < 100; ++i) deep += "1+(";
    deep += "1";
    deep += std::string(100, ')');
    EXPECT_EQ(evaluate(deep).error, 35);
    for (int i = 0; i < 90; ++i) shallow += "1+(";
    shallow += "1";
    shallow += std::string(90, ')');
    const auto ok = evaluate(shallow);
    ASSERT_EQ(ok.error, 0);
    EXPECT_EQ(ok.value.v.i16, 91);
    // Parentheses alone take no slot.
    const auto nested = evaluate(std::string(150, '(') + "7" + std::string(150, ')'));
    ASSERT_EQ(nested.error, 0);
    EXPECT_EQ(nested.value.v.i16, 7);
}

// Functions read in place by the walk answer at the stack's edge as the
// function reader does: 35 when their own entry is the last, and for an
// argument that needs an entry below it.
TEST(InterpEval, FunctionsAtTheEdgeOfTheStack) {
    struct Case {
        int depth;
        const char* operand;
        uint16_t error;
        int number;
    };
    // Worked: at depth 99, the operand 3 gives 99 + 3 = 102, but any function there gives 35. At
    // 98, LEN and INSTR fit, but an inner + or an inner function needs one more entry. So
    // ASC(CHR$(65)) succeeds only at 97, giving 97 + 65 = 162. ASC(CHR$(1 + 64)) succeeds only at
    // 96, giving 161.
    const Case cases[] = {
        {99, "3", 0, 102},
        {99, "LEN(\"abc\")", 35, 0},
        {99, "CHR$(65)", 35, 0},
        {99, "INSTR(\"abc\", \"c\")", 35, 0},
        {98, "LEN(\"abc\")", 0, 101},
        {98, "INSTR(\"abc\", \"c\")", 0, 101},
        {98, "CHR$(1 + 2)", 35, 0},
        {98, "ASC(CHR$(65))", 35, 0},
        {97, "ASC(CHR$(65))", 0, 162},
        {97, "ASC(CHR$(1 + 64))", 35, 0},
        {97, "LEN(\"ab\" + \"c\")", 0, 100},
        {96, "ASC(CHR$(1 + 64))", 0, 161},
    };
    for (const Case& c : cases) {
        std::string e;
        for (int i = 0; i < c.depth; ++i) e += "1+(";
        e += c.operand;
        e += std::string(size_t(c.depth), ')');
        // Each level adds three characters, so this substring traces just the operand under test.
        SCOPED_TRACE(e.substr(size_t(3 * c.depth)));
        SCOPED_TRACE(c.depth);
        const auto r = evaluate(e);
        ASSERT_EQ(r.error, c.error);
        if (c.error) continue;
        EXPECT_EQ(number(r.value), c.number);
    }
}

// RND(0) repeats the last number, and a second RND(5) gives the same number as the first. RND(-1)
// gives a different one. Every result lies in [0, 1).
TEST(InterpEval, RandomNumbersFollowTheSeedingRules) {
    const auto a = evaluate("RND(5)");
    const auto again = evaluate("RND(0)");
    const auto b = evaluate("RND(5)");
    ASSERT_EQ(a.error, 0);
    EXPECT_EQ(again.value.v.real, a.value.v.real);
    EXPECT_EQ(b.value.v.real, a.value.v.real);
    EXPECT_GE(a.value.v.real, 0.0);
    EXPECT_LT(a.value.v.real, 1.0);
    const auto next = evaluate("RND(-1)");
    EXPECT_NE(next.value.v.real, a.value.v.real);
}

}  // namespace
