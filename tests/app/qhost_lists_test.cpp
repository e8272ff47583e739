// Output lists on the screen: separators, format prefixes, labels and DOWN
// lists, LOCATE and EJECT on the screen, wrapping columns, and value texts.
#include <cstring>

#include "exchange/outputlist.h"
#include "exchange/queryhost/positioning.h"
#include "exchange/queryhost/qhstate.h"
#include "interp/channels.h"
#include "qhost_support.h"

using interptest::run_program;
using qhosttest::screen_output;
using namespace qx::interp;

namespace {

// A command line with its expected output. The LOCATE errors reuse it with the expected code as
// text.
struct Case {
    const char* line;
    const char* output;
};

TEST(QhostLists, SeparatorsWriteABlankOrNothingAndASemicolonKeepsTheLineOpen) {
    // "," writes a blank between items and ";" writes nothing. A trailing ";" keeps the line open,
    // so "c" and "d" join. A trailing "," leaves its blank and then ends the line. An AS label
    // prints nothing in a plain list, so 5 and 6 give "56".
    const auto ran = run_program({"? 1, 2", "? \"a\"; \"b\"", "? \"c\";", "? \"d\"", "? \"e\",", "? \"f\"", "? ;",
                                  "? \"g\"", "? 5 AS \"five\"; 6"});
    // A program that runs to its end reports ERR_STOP here.
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "1 2\nab\ncd\ne \nf\ng\n56\n");
}

TEST(QhostLists, FormatPrefixesAlignCutAndRoundInTheirWidth) {
    // ] right-aligns, | centres and a plain width cuts. [ drops leading blanks before padding,
    // while an unprefixed text keeps its blanks. With .0, 2.5 rounds to 3, and each item takes its
    // own width.
    const Case cases[] = {
        {"? &]10 \"abc\"; \"|\"", "       abc|\n"},
        {"? &|10 \"abc\"; \"|\"", "   abc    |\n"},
        {"? &5 \"abcdefgh\"; \"|\"", "abcde|\n"},
        {"? &8.2 3.14159; \"|\"", "3.14        |\n"},
        {"? &]8.2 3.14159; \"|\"", "        3.14|\n"},
        {"? &]12.0 2.5; \"|\"", "            3|\n"},
        {"? &]12.2 -1; \"|\"", "           -1.00|\n"},
        {"? &[6 \"  ab  \"; \"|\"", "ab    |\n"},
        {"? \"  ab  \"; \"|\"", "  ab  |\n"},
        {"? &3 \"abcdef\", &2 \"xyz\"", "abc xy\n"},
    };
    for (const Case& c : cases) {
        const auto ran = run_program({c.line});
        EXPECT_EQ(ran.code, ERR_STOP) << c.line;
        EXPECT_EQ(ran.output, c.output) << c.line;
    }
}

TEST(QhostLists, DownListsPutEachItemOnALineUnderItsLabel) {
    const auto ran = run_program({"? DOWN; 5 AS \"Count\"", "? DOWN; 1 AS \"" + std::string(35, 'L') + "\", 2",
                                  "? \"x\""});
    EXPECT_EQ(ran.code, ERR_STOP);
    // The label is right-aligned so the colon lands at column 31: 25 blanks + "Count". A
    // 35-character label is cut to 30, an unlabelled item prints alone, and a blank line ends each
    // DOWN list.
    EXPECT_EQ(ran.output, std::string(25, ' ') + "Count: 5\n\n" + std::string(30, 'L') + ": 1\n2\n\nx\n");
}

TEST(QhostLists, KeywordItemsOfTheWritePass) {
    const auto ran = run_program({"? \"a\" NEWLINE \"b\"", "? FG 2 \"c\" BF ON; \"d\" BF OFF", "? UNIQUE PAGE \"e\"",
                                  "? \"f\" AS \"label\" DISTINCT WRAP", "? \"g\"; EJECT 5; \"h\""});
    EXPECT_EQ(ran.code, ERR_STOP);
    // NEWLINE breaks the line. FG, BF, UNIQUE, PAGE, DISTINCT, WRAP and EJECT 5 print nothing on
    // the screen, and the AS label stays hidden.
    EXPECT_EQ(ran.output, "a\nb\ncd\ne\nf\ngh\n");
}

TEST(QhostLists, ErrorsOfListItems) {
    const struct {
        const char* line;
        uint16_t code;
    } cases[] = {{"? ALL", 44}, {"? ON \"\"", 40}, {"? ON \"NOPE\"", 5}, {"? &5000 1", 27}};
    for (const auto& c : cases) {
        const auto ran = run_program({c.line});
        EXPECT_EQ(ran.code, c.code) << c.line;
    }
    // For an unknown file the error text is its name.
    EXPECT_EQ(run_program({"? ON \"NOPE\""}).text, "NOPE");
}

TEST(QhostLists, LocateMovesAlongTheScreenLine) {
    const auto ran =
        run_program({"? \"abc\";", "LOCATE 10", "? \"x\"", "? \"abcdef\";", "LOCATE 3, 40", "? \"y\"",
                     "? \"ab\"; @ 6; \"z\"; @ 2; \"w\""});
    EXPECT_EQ(ran.code, ERR_STOP);
    // LOCATE 10 puts "x" after six blanks, in column 10. "abcdef" already lies past column 3, so
    // "y" starts at column 3 of a new line. With @ 6 "z" follows three blanks, and @ 2, being
    // behind the caret, starts a new line with one blank before "w".
    EXPECT_EQ(ran.output, "abc      x\nabcdef\n  y\nab   z\n w\n");
    const Case errors[] = {{"LOCATE 0", "41"}, {"LOCATE 256", "27"}, {"LOCATE 5, 0", "41"}, {"LOCATE", "41"}};
    for (const Case& c : errors) EXPECT_EQ(run_program({c.line}).code, std::stoi(c.output)) << c.line;
}

TEST(QhostLists, LocateWithDisplayPagingWalksToTheRow) {
    interptest::set_up();
    CLEARCURRENTTEXTAREA();
    qx::exchange::g_page.display_paging = 1;
    const auto ran = run_program({"? \"a\"", "LOCATE 4, 3", "? \"b\"", "LOCATE 1, 1"});
    // The paging flag is cleared before the assertions so that a failure cannot leave it set.
    qx::exchange::g_page.display_paging = 0;
    // Only the start is compared, up to the failing LOCATE.
    EXPECT_EQ(ran.output.substr(0, 8), "a\n\n   b\n");
    EXPECT_EQ(ran.code, 27);  // row 1 lies behind the caret
}

TEST(QhostLists, EjectOnTheScreenWithoutPagingDoesNothing) {
    const auto ran = run_program({"? \"a\"", "EJECT", "EJECT 3", "EJECT GROUP", "? \"b\""});
    EXPECT_EQ(ran.code, ERR_STOP);
    EXPECT_EQ(ran.output, "a\nb\n");
    EXPECT_EQ(run_program({"EJECT REPORT"}).code, 114);  // no report form output
}

TEST(QhostLists, ScreenOutputLeavesTheFormForTheTextArea) {
    interptest::set_up();
    CURWINDOW->flags |= 0x0020 | 0x0040;
    EXPECT_EQ(run_program({"? 1"}).output, "1\n");
    // After screen output none of the three flag bits checked is left set.
    EXPECT_EQ(CURWINDOW->flags & (0x0008 | 0x0020 | 0x0040), 0);
}

TEST(QhostLists, ValueTextsByKind) {
    interptest::set_up();
    // n starts at 9, so reading 0 proves that VALUETEXT wrote it.
    uint16_t n = 9;
    DMLVALUE v{};
    v.type = DML_TEXT;
    EXPECT_STREQ(VALUETEXT(&v, nullptr, &n), "");
    EXPECT_EQ(n, 0);
    v.type = DML_EMPTY;
    VALUETEXT(&v, nullptr, &n);
    EXPECT_EQ(n, 0);
    v.type = DML_DATE;
    v.v.i32 = 0;
    DATEFORMAT format{'-', '-', 0x92, 0x43, ':', 0};
    const char* made = VALUETEXT(&v, &format, &n);
    std::string text(made, n);
    // Only the length of the date text is checked, not its characters.
    EXPECT_EQ(text.size(), 10u) << text;
    v.type = DML_INTEGER;
    v.v.i16 = -42;
    made = VALUETEXT(&v, nullptr, &n);
    text.assign(made, n);
    EXPECT_EQ(text, "-42");
}

TEST(QhostLists, WrappingColumnsPrintTheirPiecesOnContinuationLines) {
    interptest::set_up();
    qhosttest::Columns c(3);
    const char* text = "The quick brown fox jumps";
    c[0]->suffix = RCS_WRAP;
    c[0]->wrap_width = 10;
    c[0]->wrap_length = uint16_t(std::strlen(text));
    // Each continuation row is 17 wide: 10 + 1 + 3 + 1 + 2. The repeated group value "y" never
    // prints, not even on the first row, and the other columns stay blank while the text wraps.
    c[2]->row_flags = 0;  // a repeated group value
    const std::string list = interptest::crunch("&10 \"The quick brown fox jumps\", &3 \"x\", &2 \"y\"");
    qx::exchange::g_column_set = c.list();
    const std::string out = screen_output([&] {
        OUTPUTLIST(list.c_str(), OL_WRITE);
        for (int i = 0; i < 3; ++i) OUTPUTLIST(list.c_str(), OL_CONTINUE);
    });
    qx::exchange::g_column_set = nullptr;
    EXPECT_EQ(out,
              "The quick  x     \n"
              "brown fox        \n"
              "jumps            \n"
              "                 \n");
    // Once the text is used up, wrap_length is 0.
    EXPECT_EQ(c[0]->wrap_length, 0);
}

TEST(QhostLists, WrapColumnKeepsWithinItsText) {
    REPCOLUMN column{};
    column.wrap_width = 4;
    column.wrap_offset = 3;
    column.wrap_length = 500;  // more than the text holds
    const std::string out = screen_output([&] { WRAPCOLUMN(&column, 4, 3, "ab cd"); });
    // The piece begins at offset 3 of "ab cd", so only "cd" is printed. The oversized wrap_length
    // is held to the text: it ends at 0, with the offset at the text's end, 5.
    EXPECT_EQ(out, "  cd\n");
    EXPECT_EQ(column.wrap_length, 0);
    EXPECT_EQ(column.wrap_offset, 5);
}

}  // namespace
