/*
 * Tests the line cruncher, which turns source text into a compact form in which keywords and
 * operators become 0xFF-led token bytes, together with the readers and the uncruncher that work on
 * that form. Golden cases pin exact bytes, and property tests bound the output size and the
 * indentation count. Round trips check that uncrunching gives back the source up to blanks and
 * letter case, and that a second crunch and uncrunch is stable. The later groups drive the helpers
 * that find statement and expression ends, measure crunched text, read string and number operands,
 * convert operands to words and quote field names.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qx/catalogue.h"
#include "qx/cruncher.h"

namespace {

// Builds a string from byte values, so 0xFF and other high bytes can be written as plain ints.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
}

std::string crunch(const std::string& src, bool program, uint16_t* result = nullptr) {
    // The buffer is sized at the bound checked below, twice the source plus two, and pre-filled
    // with 0x55 so unwritten bytes stand out; the result is read up to the first NUL.
    std::vector<char> out(src.size() * 2 + 2, '\x55');
    // program selects program-line handling, under which leading blanks, labels and SUB or
    // FUNCTION headers are encoded differently.
    const uint16_t r = CBCRUNCH(src.c_str(), out.data(), program ? 1 : 0);
    if (result) *result = r;
    return std::string(out.data());
}

std::string hex(const std::string& s) {
    std::string h;
    char b[4];
    for (unsigned char c : s) {
        // "%02X " needs three characters plus the NUL, which exactly fills b.
        std::snprintf(b, sizeof b, "%02X ", c);
        h += b;
    }
    return h;
}

struct Golden {
    const char* source;
    bool program;
    std::string crunched;
    uint16_t result;
};

TEST(Cruncher, GoldenLines) {
    // One-byte tokens are 0xFF then the id (PRINT, id 185, is 0xFF 0xB9), and ids from 256 are
    // 0xFF 0xFF then the id less 256. In program lines four leading blanks become 0x1B 0x04, while
    // one blank or none becomes a single blank, and SUB or FUNCTION headers take their
    // two-byte-led form even when indented. The result is 1 when any token was written and 0
    // otherwise.
    const Golden cases[] = {
        {"IF A=1 THEN PRINT \"x y\"", false,
         bytes({0xFF, 0xA1, 'A', 0xFF, 0x06, '1', 0xFF, 0x70, 0xFF, 0xB9, '"', 'x', ' ', 'y', '"'}), 1},
        {"    PRINT X", true, bytes({0x1B, 0x04, 0xFF, 0xB9, 'X'}), 1},
        {" PRINT X", true, bytes({' ', 0xFF, 0xB9, 'X'}), 1},
        {"PRINT X", true, bytes({' ', 0xFF, 0xB9, 'X'}), 1},
        {"loop:  GOTO loop", true, "loop:" + bytes({0x1B, 0x02, 0xFF, 0x77}) + "loop", 1},
        {"10 PRINT", true, "10 " + bytes({0xFF, 0xB9}), 1},
        {"   SUB Totals", true, bytes({0xFF, 0xFF, 0x05}) + "Totals", 1},
        {"SUB Calc", true, bytes({0xFF, 0xFF, 0x05, 0xFF, 0xFF, 0x01}), 1},
        {"FUNCTION F(a)", true, bytes({0xFF, 0xFF, 0x06}) + "F(a)", 1},
        {"DIM F AS FORM", false, bytes({0xFF, 0xD7}) + "F " + bytes({0xFF, 0x55}) + "FORM", 1},
        {"DIM F AS FORM: FORM", false,
         bytes({0xFF, 0xD7}) + "F " + bytes({0xFF, 0x55}) + "FORM:" + bytes({0xFF, 0x9C}), 1},
        {"FORM", false, bytes({0xFF, 0x9C}), 1},
        {"GLOBAL w AS WINDOW, t AS TABLE", false,
         bytes({0xFF, 0xFF, 0x12}) + "w " + bytes({0xFF, 0x55}) + "WINDOW,t " + bytes({0xFF, 0x55, 0xFF, 0x6E}), 1},
        {"PRINT Customers.COUNT", false, bytes({0xFF, 0xB9}) + "Customers.COUNT", 1},
        {"PRINT X ' PRINT it", false, bytes({0xFF, 0xB9}) + "X ' PRINT it", 1},
        {"REM  keep  this \"as\" typed", false, bytes({0xFF, 0xBD}) + "  keep  this \"as\" typed", 1},
        {"SQL SELECT * FROM t", false, bytes({0xFF, 0xF0}) + " SELECT * FROM t", 1},
        {"a b", false, "a b", 0},
        {"a   b", false, "a b", 0},
        {"", false, "", 0},
        {"PRINT Amount.\"Sales 94\", Cost.ORDERS", false,
         bytes({0xFF, 0xB9}) + "Amount.\"Sales 94\",Cost.ORDERS", 1},
        {"x = LEFT$(n$, 2) + \"a\"", false,
         "x " + bytes({0xFF, 0x06, 0xFF, 0x2B}) + "(n$,2)" + bytes({0xFF, 0x01}) + "\"a\"", 1},
        {"y=1.5e-3", false, "y" + bytes({0xFF, 0x06}) + "1.5e" + bytes({0xFF, 0x02}) + "3", 1},
        {"a.PRINT!NEXT", false, "a.PRINT!NEXT", 0},
        {"IF x<>2 THEN 100 ELSE 200", false,
         bytes({0xFF, 0xA1}) + "x" + bytes({0xFF, 0x05}) + "2" + bytes({0xFF, 0x70}) + "100" +
             bytes({0xFF, 0x5E}) + "200", 1},
        {"CALL MyProc(1)", false, bytes({0xFF, 0x83}) + "MyProc(1)", 1},
        {"\tPRINT", false, "\t" + bytes({0xFF, 0xB9}), 1},
    };
    // Blanks after a token or punctuation are dropped and other runs shrink to one, while quoted
    // text, the tail of REM or SQL, and text after ' are kept as typed; dotted names such as
    // Customers.COUNT stay uncrunched.
    for (const auto& c : cases) {
        // r starts at 9, so the check shows that CBCRUNCH wrote the result.
        uint16_t r = 9;
        const std::string got = crunch(c.source, c.program, &r);
        EXPECT_EQ(hex(got), hex(c.crunched)) << c.source;
        EXPECT_EQ(r, c.result) << c.source;
    }
}

TEST(Cruncher, IndentationCountNeverWritesNulOrTokenLead) {
    // The count byte after 0x1B is capped at 0xFE, so it never becomes 0x00, which would end the
    // string, or 0xFF, which would start a token; 255 to 512 blanks all give 0x1B 0xFE.
    for (size_t n : {255u, 256u, 300u, 512u}) {
        const std::string got = crunch(std::string(n, ' ') + "PRINT", true);
        EXPECT_EQ(hex(got), hex(bytes({0x1B, 0xFE, 0xFF, 0xB9}))) << n;
    }
}

TEST(Cruncher, SourceTokenLeadByteIsTakenAsBlank) {
    // A raw 0xFF inside quotes is written as a blank, and when it ends the line DMLSTRLEN still
    // agrees with the C length of the result.
    EXPECT_EQ(hex(crunch("PRINT \"a\xFF" "b\"", false)), hex(bytes({0xFF, 0xB9}) + "\"a b\""));
    const std::string end = crunch("PRINT \"\xFF", false);
    EXPECT_EQ(DMLSTRLEN(end.c_str()), end.size());
}

TEST(Cruncher, OutputStaysWithinTwiceTheSourcePlusTwo) {
    const char* worst[] = {"?", "??????", "=<>=", "+-*/^", "a+b", "IS FN", " ", "x:"};
    for (const char* w : worst) {
        for (bool program : {false, true}) {
            const std::string src = w;
            // Sixteen guard bytes past the bound must still hold 0x55 afterwards, in both plain
            // and program mode.
            std::vector<char> out(src.size() * 2 + 2 + 16, '\x55');
            CBCRUNCH(src.c_str(), out.data(), program);
            // +1 counts the terminating NUL as used.
            size_t used = std::strlen(out.data()) + 1;
            EXPECT_LE(used, src.size() * 2 + 2) << w;
            for (size_t k = src.size() * 2 + 2; k < out.size(); ++k) EXPECT_EQ(out[k], '\x55') << w;
        }
    }
}

// Blanks outside quotes removed and letters upper-cased outside quotes: the
// normalisation under which uncrunched text equals its source.
std::string normalise(const std::string& s) {
    std::string n;
    bool quoted = false;
    for (char c : s) {
        // The quote flag flips before the blank test, so the quotes themselves are kept and blanks
        // between them survive.
        if (c == '"') quoted = !quoted;
        if (!quoted && c == ' ') continue;
        n.push_back(quoted ? c : static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    }
    return n;
}

// Besides matching the source after normalisation, the uncrunched text must crunch and uncrunch to
// exactly itself, so a second pass changes nothing.
void expect_round_trip(const std::string& src, bool program) {
    std::string c1;
    qx::crunch_line(src, program, &c1);
    const std::string u1 = qx::uncrunch_line(c1);
    EXPECT_EQ(normalise(u1), normalise(src)) << "source: " << src << " crunched: " << hex(c1);
    std::string c2;
    qx::crunch_line(u1, program, &c2);
    EXPECT_EQ(qx::uncrunch_line(c2), u1) << src;
}

TEST(Cruncher, EveryTokenNameCrunchesToItsIdAndBack) {
    for (uint16_t id = 1; id <= qx::kLastToken; ++id) {
        const std::string name = qx::dml_token(id)->name;
        if (name.empty() || name == "+" || name == ". . .") continue;
        const uint16_t want = id == TK_DESCENDING2 ? uint16_t{TK_DESCENDING} : id;
        // Ids from 256 are written as 0xFF 0xFF and the id less 256, lower ids as 0xFF and the id.
        const std::string token =
            want >= 256 ? bytes({0xFF, 0xFF, want - 256}) : bytes({0xFF, static_cast<int>(want)});
        // Each name is tried as spelt and in lower case; the all-blank string only marks the
        // second pass and is overwritten letter by letter.
        for (const std::string& spelt : {name, std::string(name.size(), ' ')}) {
            std::string src = spelt;
            if (spelt[0] == ' ')
                for (size_t k = 0; k < name.size(); ++k)
                    src[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[k])));
            uint16_t r = 0;
            EXPECT_EQ(hex(crunch(src, false, &r)), hex(token)) << src;
            EXPECT_EQ(r, 1) << src;
        }
        std::string back = qx::uncrunch_line(token);
        // A lone token uncrunches to its name and a trailing blank, except REM and SQL.
        EXPECT_EQ(back, (id == TK_REM || id == TK_SQL) ? name : name + " ") << id;
        expect_round_trip(name, false);
    }
}

TEST(Cruncher, UncrunchSpacing) {
    EXPECT_EQ(qx::uncrunch_line(crunch("IF A=1 THEN PRINT \"x y\"", false)), "IF A = 1 THEN PRINT \"x y\"");
    // The 0x1B count restores the leading blanks exactly, and the gap after a label comes back as
    // two blanks.
    EXPECT_EQ(qx::uncrunch_line(crunch("    PRINT X", true)), "    PRINT X");
    EXPECT_EQ(qx::uncrunch_line(crunch("loop:  GOTO loop", true)), "loop:  GOTO loop");
    EXPECT_EQ(qx::uncrunch_line(crunch("REM  as typed", false)), "REM  as typed");
    // Blanks are put around = and after each token, while text that was never crunched, such as
    // "(a$,2)", comes back unchanged.
    EXPECT_EQ(qx::uncrunch_line(crunch("x=LEFT$(a$,2)", false)), "x = LEFT$ (a$,2)");
    // 0xFF 0xFF 0x23 is id 256 + 35 = 291, which the catalogue tests parse from "nothing".
    EXPECT_EQ(qx::uncrunch_line(bytes({0xFF, 0xFF, 0x23})), "NOTHING ");
    EXPECT_EQ(qx::uncrunch_line(bytes({0x1B, 0xFE})), std::string(254, ' '));
}

TEST(Cruncher, RoundTripsLinesUpToNormalisation) {
    const char* lines[] = {
        "IF A=1 THEN PRINT \"x y\"",
        "    PRINT X",
        "loop:  GOTO loop",
        "   SUB Totals(a%, b$)",
        "DIM F AS FORM, t$(10)",
        "FOR i% = 1 TO 10 STEP 2: PRINT i%;: NEXT",
        "x = MID$(Name.\"Sales 94\", 2, 3) ' take part",
        "REM nothing here \"quoted\"",
        "WHILE NOT EOF(\"CUST\") AND x >= 1e4",
        "OPEN FILE \"ORDERS\" AS o",
        "SELECT ALL WHERE Cost.ORDERS > 100 ORDER BY Name DESCENDING",
        "y! = FN PMT(0.1, 12, 1000)",
        "a b c",
        "PRINT a.b!c.d, x?y",
        "ON ERROR GOTO fail",
        "CASE IS < 5",
    };
    // Each line is checked both as a plain line and as a program line.
    for (const char* l : lines) {
        expect_round_trip(l, false);
        expect_round_trip(l, true);
    }
}

// Pieces are kept apart by blanks: the cruncher reads DATE$ELSE otherwise
// than DATE$ ELSE. A qualified name keeps no blank after it, so pieces that
// end in one carry an operator.
TEST(Cruncher, RoundTripsGeneratedLines) {
    const char* pieces[] = {"PRINT", "print", "IF", "THEN", "ELSE", "x", "Total%", "name$", "a.b+", "Cost.ORDERS=",
                            "=", "<>", "<=", "+", "-", "*", "/", "^", "(", ")", ",", ";", ":", "12", "3.5",
                            "\"q  q\"", "AND", "OR", "NOT", "LEFT$", "FORM", "DIM", "AS", "GOTO", "lbl", "?",
                            "CALL", "SUB", "Customers.COUNT,", "1e", "FILE2", "_u", "DATE$", "FN", "MOD"};
    // The fixed seed makes all 2000 lines the same on every run, so a failure can be reproduced.
    std::mt19937 rng(12345);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1), blanks(0, 2), count(1, 9);
    for (int n = 0; n < 2000; ++n) {
        // Each line gets 0 to 2 leading blanks, then 1 to 9 pieces, each followed by 1 to 3
        // blanks.
        std::string line(blanks(rng), ' ');
        for (size_t k = count(rng); k; --k) {
            line += pieces[pick(rng)];
            line += std::string(1 + blanks(rng), ' ');
        }
        // Even-numbered lines are crunched as program lines, odd ones as plain lines.
        expect_round_trip(line, n % 2 == 0);
        // Stopping at the first failure keeps one bad case from filling the log with up to 2000
        // reports.
        if (HasFailure()) break;
    }
}

TEST(Readers, StatementAndExpressionEnds) {
    const struct {
        std::string text;
        uint16_t cmd, expr;
    } cases[] = {
        {"", 1, 1}, {":", 1, 1}, {"'", 1, 1}, {bytes({0xFF, 0x5E}), 1, 1}, {";", 0, 1},
        {",", 0, 1}, {"a", 0, 0}, {bytes({0xFF, 0xB9}), 0, 0},
    };
    // A statement ends at the end of text, a colon, a ' or ELSE (0xFF 0x5E, as in the golden IF
    // case), and each of these also ends an expression; a semicolon or comma ends only an
    // expression, and plain text or another token ends neither.
    for (const auto& c : cases) {
        EXPECT_EQ(DMLENDCMD(c.text.c_str()), c.cmd) << hex(c.text);
        EXPECT_EQ(DMLENDEXPR(c.text.c_str()), c.expr) << hex(c.text);
    }
}

TEST(Readers, StrLenStepsOverReferencesAndTokens) {
    // The 0xFF 0x4C and 0xFF 0x4E pieces carry four bytes that may be NUL, so DMLSTRLEN steps over
    // them instead of stopping; 0xFF 0xFF 0x05 is stepped over as one token.
    const std::string ref = bytes({'a', 0xFF, 0x4C, 0x00, 0x01, 0x00, 0x00, 'b', 0xFF, 0xFF, 0x05, 0xFF, 0xB9, 'c'});
    std::string buf = ref + std::string(1, '\0');
    EXPECT_EQ(DMLSTRLEN(buf.data()), ref.size());
    const std::string var = bytes({0xFF, 0x4E, 0x00, 0x00, 0x00, 0x00});
    buf = var + std::string(1, '\0');
    EXPECT_EQ(DMLSTRLEN(buf.data()), 6u);
    // These pieces also hold NUL bytes, and the count runs over every byte up to the final NUL.
    const std::string late = bytes({0xFF, 0xC6, 12, 0, 0, 0, 0, 1, '.', 'a', '.', 'b', 'c'});
    buf = late + std::string(1, '\0');
    EXPECT_EQ(DMLSTRLEN(buf.data()), late.size());
    const std::string type = bytes({0xFF, 0xFD, 0, 0, 9, 0, 'x'});
    buf = type + std::string(1, '\0');
    EXPECT_EQ(DMLSTRLEN(buf.data()), type.size());
    EXPECT_EQ(DMLSTRLEN(nullptr), 0u);
    EXPECT_EQ(DMLSTRLEN("plain"), 5u);
    // A lead byte just before the end never steps past the NUL.
    const char cut[] = {'x', '\xFF', '\0', 'y', 'y', '\0'};
    // Both cut strings count the two bytes before the first NUL, whatever follows it.
    EXPECT_EQ(DMLSTRLEN(cut), 2u);
    const char cut2[] = {'\xFF', '\xFF', '\0', 'y', '\0'};
    EXPECT_EQ(DMLSTRLEN(cut2), 2u);
}

TEST(Readers, StringOperand) {
    const char* text = "\"abc\"+1";
    const char* cur = text;
    DMLOPERAND op{};
    // The operand points into the source without the quotes, and cur moves past the closing quote,
    // 5 characters on.
    EXPECT_EQ(DMLSTROPERAND(&cur, &op), 0);
    EXPECT_EQ(op.type, DML_TEXT);
    EXPECT_EQ(std::string(op.v.str.text, op.v.str.len), "abc");
    EXPECT_EQ(cur, text + 5);
    // An unclosed string runs to the end of the text and still succeeds, with cur left on the NUL.
    const char* open = "\"ab";
    cur = open;
    EXPECT_EQ(DMLSTROPERAND(&cur, &op), 0);
    EXPECT_EQ(op.v.str.len, 2);
    EXPECT_EQ(*cur, '\0');
}

TEST(Readers, NumberOperand) {
    struct Case {
        std::string text;
        uint16_t result;
        uint16_t kind;
        double value;
        size_t stop;
    };
    // 32767 is read as DML_INTEGER and 32768 as DML_LONG, while "1.0", ".5" and "1234567890"
    // become DML_FLOAT. 17 digits are refused with the stop at 16, and "1e400" overflows to
    // HUGE_VAL while "1e4000" is refused.
    const Case cases[] = {
        {"12.5.3", 39, 0, 0, 4},
        {"1e4000", 39, 0, 0, 5},
        {"1e400", 0, DML_FLOAT, HUGE_VAL, 5},
        {"32768", 0, DML_LONG, 32768, 5},
        {"32767", 0, DML_INTEGER, 32767, 5},
        {"1.0", 0, DML_FLOAT, 1.0, 3},
        {"1234567890", 0, DML_FLOAT, 1234567890.0, 10},
        {"12345678901234567", 38, 0, 0, 16},
        {"2e" + bytes({0xFF, 0x02}) + "3)", 0, DML_FLOAT, 0.002, 5},
        {"2e" + bytes({0xFF, 0x01}) + "3", 0, DML_FLOAT, 2000, 5},
        {"2e" + bytes({0xFF, 0x03}) + "3", 39, 0, 0, 2},
        {"2ex", 39, 0, 0, 2},
        {"2E3", 0, DML_INTEGER, 2, 1},
        {".5", 0, DML_FLOAT, 0.5, 2},
        {"x", 83, 0, 0, 0},
        {"7+", 0, DML_INTEGER, 7, 1},
    };
    for (const auto& c : cases) {
        const char* cur = c.text.c_str();
        DMLOPERAND op{};
        EXPECT_EQ(DMLNUMOPERAND(&cur, &op), c.result) << hex(c.text);
        if (c.result == 0) {
            EXPECT_EQ(op.type, c.kind) << hex(c.text);
            if (c.kind == DML_FLOAT) {
                EXPECT_DOUBLE_EQ(op.v.real, c.value) << hex(c.text);
            } else if (c.kind == DML_INTEGER) {
                EXPECT_EQ(op.v.i16, c.value) << hex(c.text);
            } else {
                EXPECT_EQ(op.v.i32, c.value) << hex(c.text);
            }
            EXPECT_EQ(static_cast<size_t>(cur - c.text.c_str()), c.stop) << hex(c.text);
        }
        // For other failures the stop is checked too; for 83, given by text that does not start a
        // number, it is not.
        if (c.result != 0 && c.result != 83) {
            EXPECT_EQ(static_cast<size_t>(cur - c.text.c_str()), c.stop) << hex(c.text);
        }
    }
}

TEST(Readers, OperandWord) {
    DMLOPERAND op{};
    uint16_t w = 99;
    op.type = DML_TEXT;
    // Text operands are refused with 27 and w is set to 0.
    EXPECT_EQ(DMLOPRNDWORD(&op, 0, &w), 27);
    EXPECT_EQ(w, 0);
    op.type = DML_INTEGER;
    op.v.i16 = -1;
    EXPECT_EQ(DMLOPRNDWORD(&op, 0, &w), 27);
    op.v.i16 = 10;
    // A nonzero second argument acts as a limit: 10 against 5 is refused but w still receives 10,
    // while 7 against 10 is accepted; 0 sets no limit, so 32767 passes.
    EXPECT_EQ(DMLOPRNDWORD(&op, 5, &w), 27);
    EXPECT_EQ(w, 10);
    op.v.i16 = 32767;
    EXPECT_EQ(DMLOPRNDWORD(&op, 0, &w), 0);
    EXPECT_EQ(w, 32767);
    op.type = DML_LONG;
    op.v.i32 = 0x10005;
    EXPECT_EQ(DMLOPRNDWORD(&op, 0, &w), 0);
    EXPECT_EQ(w, 5);
    op.type = DML_FLOAT;
    op.v.real = 7.9;
    // Floats are cut toward zero, so 7.9 gives 7 and -0.5 gives 0, while 1e12 and NaN are refused.
    EXPECT_EQ(DMLOPRNDWORD(&op, 10, &w), 0);
    EXPECT_EQ(w, 7);
    op.v.real = -0.5;
    EXPECT_EQ(DMLOPRNDWORD(&op, 0, &w), 0);
    EXPECT_EQ(w, 0);
    op.v.real = 1e12;
    EXPECT_EQ(DMLOPRNDWORD(&op, 0, &w), 27);
    op.v.real = std::nan("");
    EXPECT_EQ(DMLOPRNDWORD(&op, 0, &w), 27);
}

TEST(Readers, QuotedFieldNames) {
    char out[64];
    // The return value points at the NUL written, out + 7 after ".ORDERS"; a name with a blank is
    // quoted, while "A_1" is not.
    EXPECT_EQ(FNAMEQ(out, "ORDERS"), out + 7);
    EXPECT_STREQ(out, ".ORDERS");
    FNAMEQ(out, "Sales 94");
    EXPECT_STREQ(out, ".\"Sales 94\"");
    FNAMEQ(out, "A_1");
    EXPECT_STREQ(out, ".A_1");
    // Names are cut to 30 characters, so the output is 31 characters and the return is out + 31.
    const char* end = FNAMEQ(out, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    EXPECT_STREQ(out, ".ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");
    EXPECT_EQ(end, out + 31);
}

TEST(Uncruncher, CapacityAndReferences) {
    const std::string c = crunch("PRINT Amount", false);
    char out[64];
    uint16_t len = 0;
    // len passes in the room in out and comes back as the text length, 12 for "PRINT Amount".
    EXPECT_EQ(qx_uncrunch(c.c_str(), out, &len, nullptr, nullptr), 0);
    EXPECT_STREQ(out, "PRINT Amount");
    EXPECT_EQ(len, 12);
    // With room 8 the result is 33, and out holds the first seven characters plus the NUL.
    len = 8;
    EXPECT_EQ(qx_uncrunch(c.c_str(), out, &len, nullptr, nullptr), 33);
    EXPECT_STREQ(out, "PRINT A");

    // The reference piece 0xFF 0x4D and its four bytes is named through the callback, and 0xFF
    // 0x08 is >, id 8 in the catalogue table.
    const std::string bound = bytes({0xFF, 0xB9, 0xFF, 0x4D, 1, 0, 0, 0, 0xFF, 0x08}) + "5";
    // The callback gets the reference bytes, writes the name into the room given and returns its
    // length.
    auto namer = [](void*, const uint8_t* ref, char* o, int room) -> int {
        const char* n = ref[1] == 0x4D ? "Cost.ORDERS" : "?";
        std::snprintf(o, static_cast<size_t>(room), "%s", n);
        return static_cast<int>(std::strlen(o));
    };
    len = sizeof out;
    EXPECT_EQ(qx_uncrunch(bound.c_str(), out, &len, namer, nullptr), 0);
    EXPECT_STREQ(out, "PRINT Cost.ORDERS > 5");
}

}  // namespace
