// The operation routines: a table of operations on values and what they
// give, and the functions handed to the interpreter, which must give the
// interpreter's own results.
#include "query_support.h"

namespace {

using namespace qopttest;

using QueryRoutines = QueryTest;

// Runs the routine of code on the arguments: the dump of its result, or
// "fails" when it answers 1.
std::string apply(uint16_t code, std::vector<QOPTVALUE*> args, QOPTVALUE* result) {
    // A nonzero answer from the routine is the only failure sign checked. Otherwise the result is
    // shown in dump_value's form: a plain double, an int16 with %, an int32 with &, or text in
    // quotes. This lets the table tell, for example, MOD's long "1&" from DIVIDE's double "3.5".
    if (QOPTROUTINES[code](result, args.data(), uint16_t(args.size()))) return "fails";
    return dump_value(*result);
}

// The table pins edge cases that differ from plain arithmetic. DIVIDE and MOD by zero give 0
// rather than failing. AND with a false first operand and OR with a true one never read their text
// second operand. NEG keeps -32768% as it is. The comparisons give integers of -1 or 0. Codes 0,
// QOP_JO_EQ and 120 must answer nonzero.
TEST_F(QueryRoutines, NativeRoutines) {
    // Values keeps every QOPTVALUE in a deque, so the pointers stored in the cases stay valid
    // while later values are added, and all of them live until the test ends.
    Values v;
    const struct {
        uint16_t code;
        std::vector<QOPTVALUE*> args;
        const char* result;
    } cases[] = {
        {QOP_DIVIDE, {v.number(7), v.number(0)}, "0"},
        {QOP_DIVIDE, {v.number(7), v.integer(2)}, "3.5"},
        {QOP_POWER, {v.number(2), v.number(10)}, "1024"},
        {QOP_POWER, {v.number(-8), v.number(0.5)}, "fails"},
        {QOP_TIMES, {v.longint(3), v.integer(-2)}, "-6"},
        {QOP_MINUS, {v.number(1), v.number(3)}, "-2"},
        {QOP_MOD, {v.number(7), v.number(3)}, "1&"},
        {QOP_MOD, {v.number(7), v.number(0)}, "0&"},
        {QOP_MOD, {v.number(7), v.text("3")}, "fails"},
        {QOP_NOT, {v.number(0)}, "-1"},
        {QOP_NOT, {v.integer(-1)}, "0"},
        {QOP_POS, {v.integer(5)}, "5%"},
        {QOP_NEG, {v.longint(5)}, "-5&"},
        {QOP_NEG, {v.integer(-32768)}, "-32768%"},
        {QOP_EQ, {v.integer(2), v.number(2)}, "-1%"},
        {QOP_LE, {v.number(3), v.longint(2)}, "0%"},
        {QOP_AND, {v.number(5), v.number(3)}, "0&"},
        {QOP_AND, {v.number(-1), v.number(3)}, "3&"},
        {QOP_AND, {v.number(0), v.text("never read")}, "0&"},
        {QOP_OR, {v.number(1), v.number(2)}, "3&"},
        {QOP_OR, {v.integer(-1), v.text("never read")}, "-1&"},
        {QOP_TEQ, {v.text("abc"), v.text("ABC")}, "0%"},
        {QOP_TLT, {v.text("ab"), v.text("abc")}, "-1%"},
        {QOP_TPLUS, {v.text("ab"), v.text("cdefghijklmn")}, "\"abcdefghijklmn\""},
        {QOP_LIKE, {v.text("Smith"), v.text("S*h")}, "-1%"},
        {QOP_PLIKE, {v.text("S*h"), v.text("Smith")}, "-1%"},
        {QOP_NOTLIKE, {v.text("Smith"), v.text("J*")}, "-1%"},
        {QOP_LEFT, {v.text("  ab"), v.left_out()}, "\"ab  \""},
        {QOP_RIGHT, {v.text("ab  "), v.left_out()}, "\"  ab\""},
        {QOP_LEFT, {v.text("abcde"), v.number(2)}, "\"ab\""},
        {QOP_RIGHT, {v.text("abcde"), v.number(9)}, "\"abcde\""},
        {QOP_MID, {v.text("abcde"), v.number(9), v.left_out()}, "\"\""},
        {QOP_MID, {v.text("abcde"), v.number(2), v.number(2)}, "\"bc\""},
        {QOP_MID, {v.text("abcde"), v.number(0), v.number(2)}, "\"ab\""},
        {QOP_MID, {v.text("abcde"), v.number(4), v.left_out()}, "\"de\""},
        {QOP_CHR, {v.number(65)}, "\"A\""},
        {QOP_CHR, {v.number(256)}, "fails"},
        {QOP_LOG, {v.number(0)}, "fails"},
        {QOP_SQR, {v.number(0)}, "fails"},
        {QOP_SQR, {v.number(9)}, "3"},
        {QOP_INT, {v.number(-1.5)}, "-2"},
        {QOP_ABS, {v.integer(-4)}, "4%"},
        {QOP_SGN, {v.number(-0.5)}, "-1%"},
        {QOP_TRIM, {v.text("  a  ")}, "\"  a\""},
        {QOP_LTRIM, {v.text("  a  ")}, "\"a  \""},
        {QOP_UCASE, {v.text("aBc1")}, "\"ABC1\""},
        {QOP_LCASE, {v.text("aBc1")}, "\"abc1\""},
        {QOP_FCASE, {v.text("1 hELLO wORLD")}, "\"1 Hello world\""},
        {QOP_PAD, {v.text("abc"), v.number(5)}, "\"abc  \""},
        {QOP_PAD, {v.text("abc"), v.number(2)}, "\"ab\""},
        {QOP_PAD, {v.text("abc"), v.left_out()}, "\"abc\""},
        {QOP_LEN, {v.text("abc")}, "3&"},
        {QOP_ASC, {v.text("")}, "0%"},
        {QOP_ASC, {v.text("A")}, "65%"},
        {QOP_IF, {v.number(-1), v.text("yes"), v.text("no")}, "\"yes\""},
        {QOP_IF, {v.number(1), v.integer(1), v.longint(2)}, "2&"},
        // An outer join on the null row of its optional file.
        {QOP_OJ_EQ, {v.number(5), v.null_number(true)}, "-1%"},
        {QOP_OJ_EQ, {v.number(5), v.null_number(false)}, "0%"},
        {QOP_OJ_EQ, {v.number(5), v.number(5)}, "-1%"},
        {QOP_OJ_TGT, {v.text("b"), v.text("a")}, "-1%"},
        // Codes without an operation.
        {0, {v.number(1)}, "fails"},
        {QOP_JO_EQ, {v.number(1), v.number(1)}, "fails"},
        {120, {v.number(1)}, "fails"},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh 8-byte result, so a text grown by an earlier case cannot carry
        // its kind or length into the next.
        QOPTVALUE* result = v.result();
        EXPECT_EQ(apply(c.code, c.args, result), c.result) << QOPTCODENAME(c.code) << " " << c.code;
    }
    // The width of PAD$ of a field is the field's.
    QOPTVALUE* field = v.text("ab");
    // Length 2 with capacity 4 gives "ab  ", because PADFIELD with a left-out width pads to the
    // capacity. QOP_PAD with a left-out width returns "abc" unchanged.
    field->capacity = 4;
    EXPECT_EQ(apply(QOP_PADFIELD, {field, v.left_out()}, v.result()), "\"ab  \"");
}

// A negative argument reseeds, 1 draws the next number, and 0 repeats the last draw. Here -7
// seeds, first and second are two draws, and 0 gives second again. Reseeding with -7 then makes
// the next draw equal first, so the sequence depends only on the seed.
TEST_F(QueryRoutines, RndDrawsAndReseeds) {
    Values v;
    auto draw = [&](double x) {
        QOPTVALUE* r = v.result();
        // The one-element argument vector is a temporary, so it lasts until the end of this full
        // expression, which covers the call.
        EXPECT_EQ(QOPTROUTINES[QOP_RND](r, std::vector<QOPTVALUE*>{v.number(x)}.data(), 1), 0);
        double d = 0;
        value_double(*r, d);
        return d;
    };
    draw(-7);
    // Each declarator is its own full expression, so first is always drawn before second.
    const double first = draw(1), second = draw(1);
    EXPECT_NE(first, second);
    EXPECT_EQ(draw(0), second);
    EXPECT_GE(first, 0);
    EXPECT_LT(first, 1);
    draw(-7);
    EXPECT_EQ(draw(1), first);
}

// Each case is first evaluated by the interpreter. Omitted trailing arguments of the expression
// are passed to the routine as left-out values.
TEST_F(QueryRoutines, DelegatedFunctionsGiveTheInterpretersResults) {
    Values v;
    const struct {
        uint16_t code;
        std::vector<QOPTVALUE*> args;
        const char* expression;
    } cases[] = {
        {QOP_DATETEXT, {v.number(40000), v.left_out()}, "DATE$(40000)"},
        {QOP_FORMAT, {v.text("ab cd ef"), v.number(5), v.left_out()}, "FORMAT$(\"ab cd ef\", 5)"},
        {QOP_INSTR, {v.text("abcabc"), v.text("ca"), v.left_out()}, "INSTR(\"abcabc\", \"ca\")"},
        {QOP_INSTR, {v.number(4), v.text("abcabc"), v.text("bc")}, "INSTR(4, \"abcabc\", \"bc\")"},
        {QOP_FN_PMT, {v.number(0.1), v.number(12), v.number(1000), v.left_out(), v.left_out()},
         "FN PMT(0.1, 12, 1000)"},
        {QOP_FN_PMT, {v.number(0.1), v.number(12), v.number(1000), v.number(0), v.number(1)},
         "FN PMT(0.1, 12, 1000, 0, 1)"},
        {QOP_FN_IBM, {v.text("abc")}, "FN OEM(\"abc\")"},
        {QOP_STR, {v.number(2.5), v.left_out(), v.left_out()}, "STR$(2.5)"},
        {QOP_DAYS, {v.text("01/02/03")}, "DAYS(\"01/02/03\")"},
        {QOP_TIMEVAL, {v.text("10:30")}, "TIMEVAL(\"10:30\")"},
        {QOP_TIMETEXT, {v.longint(37800000), v.left_out()}, "TIME$(37800000)"},
    };
    for (const auto& c : cases) {
        const interptest::Evaluated e = interptest::evaluate(c.expression);
        ASSERT_EQ(e.error, 0) << c.expression;
        // A text answer needs a result already marked QV_TEXT. Numbers are compared as doubles, so
        // an integer from one side still matches a double from the other.
        QOPTVALUE* result = e.value.type == DML_TEXT ? v.text_result() : v.result();
        const std::string got = apply(c.code, c.args, result);
        if (e.value.type == DML_TEXT) {
            EXPECT_EQ(got, "\"" + e.text() + "\"") << c.expression;
            continue;
        }
        double expected = 0, mine = 0;
        ASSERT_TRUE(::number_of(e.value, expected)) << c.expression;
        ASSERT_NE(got, "fails") << c.expression;
        // value_double reads the routine's result whatever its numeric kind.
        ASSERT_TRUE(value_double(*result, mine)) << c.expression;
        EXPECT_EQ(mine, expected) << c.expression;
    }
    // A left-out first argument, a value no variable holds.
    EXPECT_EQ(apply(QOP_DATETEXT, {v.left_out(), v.left_out()}, v.text_result()), "fails");
    // The interpreter's error is raised.
    QOPTVALUE* r = v.result();
    // Passing the address of one pointer serves as a one-element argument array.
    QOPTVALUE* minus_one = v.number(-1);
    const fvtest::Caught c = fvtest::caught([&] { QOPTROUTINES[QOP_FN_FACT](r, &minus_one, 1); });
    // FN FACT(-1) does not answer 1. It raises the interpreter's error 27, which fvtest::caught
    // takes in place of a return value.
    EXPECT_EQ(c.code, 27);
}

// Each line of the file is matched against the right operand as LIKE matches,
// the line in LIKE's left place: a line is never read as a pattern.
TEST_F(QueryRoutines, ContainsMatchesTheFilesLinesAgainstThePattern) {
    // The lines are Smith, Bob and *. "Ann" gives 0% although a line is "*", because lines are
    // never patterns. "smi*" matching Smith shows that the match ignores case.
    write("PATTERNS.TXT", "Smith\r\nBob\r\n*\r\n");
    const std::string file = "C:\\PATTERNS.TXT";
    Values v;
    const struct {
        const char* text;
        const char* result;
    } cases[] = {{"S*h", "-1%"}, {"?o?", "-1%"}, {"Ann", "0%"}, {"smi*", "-1%"}, {"Smith", "-1%"}, {"x*", "0%"}};
    for (const auto& c : cases) {
        // The same file and pattern go to the routine and then to the interpreter's CONTAINS, and
        // each must give the expected -1% or 0%.
        EXPECT_EQ(apply(QOP_CONTAINS, {v.text(file), v.text(c.text)}, v.result()), c.result) << c.text;
        // The interpreter's CONTAINS agrees.
        const interptest::Evaluated e = interptest::evaluate("\"" + file + "\" CONTAINS \"" + c.text + "\"");
        ASSERT_EQ(e.error, 0);
        EXPECT_EQ(std::to_string(e.value.v.i16) + "%", c.result) << c.text;
    }
    EXPECT_EQ(apply(QOP_NOTCONTAINS, {v.text(file), v.text("Ann")}, v.result()), "-1%");
    // An empty file name gives 0% without raising, unlike a named file that does not exist.
    EXPECT_EQ(apply(QOP_CONTAINS, {v.text(""), v.text("Ann")}, v.result()), "0%");
    QOPTVALUE* r = v.result();
    std::vector<QOPTVALUE*> missing{v.text("C:\\NOFILE.TXT"), v.text("x")};
    const fvtest::Caught c = fvtest::caught([&] { QOPTROUTINES[QOP_CONTAINS](r, missing.data(), 2); });
    // The missing file raises 15 rather than answering 0%.
    EXPECT_EQ(c.code, 15);
}

}  // namespace
