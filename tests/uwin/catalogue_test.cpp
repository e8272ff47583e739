/*
 * Checks the token catalogue from outside: text is parsed to a matched length and a token id, ids
 * are turned back into names, the command and function lists are built from the table, and
 * function signatures are looked up by id or by the name after FN. The parse test brackets its
 * calls with DMLINITIALISE and DMLTERMINATE, and a later test shows that extra terminate calls
 * leave parsing usable. Two tests walk every id from 1 to qx::kLastToken through qx::dml_token, so
 * any name added to the table falls under their round-trip and length checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qx/catalogue.h"

namespace {

// One parse expectation: a result of 0 means a match of length characters giving id; for any other
// result only the result itself is compared.
struct ParseCase {
    const char* text;
    uint16_t result;
    uint16_t length;
    uint16_t id;
};

TEST(Catalogue, ParsesTokensAsTheTableSays) {
    ASSERT_EQ(DMLINITIALISE(), 1);
    // Case does not matter, and a keyword may be followed by a blank or a bracket but not by a
    // letter, digit, underscore or dot (OPEN2, SUM_A, FILE.NAME and DATE$X fail). Only <>, <= and
    // >= match as two characters, so "=<" and "><" stop after one. "LEN$" matches just the three
    // characters of LEN, ids above 255 such as 258 and 291 come from the same call, and "FN"
    // parses to 229.
    const ParseCase cases[] = {
        {"print", 0, 5, 185},      {"Print x", 0, 5, 185},  {"PRINT", 0, 5, 185},
        {"DESCENDING", 0, 10, 91}, {"DATE$", 0, 5, 31},     {"DATE$(x)", 0, 5, 31},
        {"DATE$X", 5, 0, 0},       {"<>", 0, 2, 5},         {"< 1", 0, 1, 10},
        {"<=", 0, 2, 9},           {">=", 0, 2, 7},         {">1", 0, 1, 8},
        {"?", 0, 1, 123},          {"=<", 0, 1, 6},         {"=>", 0, 1, 6},
        {"><", 0, 1, 8},           {"^", 0, 1, 11},         {"*", 0, 1, 3},
        {"OPEN2", 5, 0, 0},        {"SUM_A", 5, 0, 0},      {"FILE.NAME", 5, 0, 0},
        {"LEFT$", 0, 5, 43},       {"LEFT$A", 5, 0, 0},     {"left$(a)", 0, 5, 43},
        {"CurrencySymbol", 0, 14, 258}, {"nothing", 0, 7, 291}, {"FN", 0, 2, 229},
        {"Customer", 5, 0, 0},     {"(", 5, 0, 0},          {"", 5, 0, 0},
        {"LEN$", 0, 3, 47},
    };
    for (const auto& c : cases) {
        // Both outputs are reset for each case, so a value left by the previous case cannot
        // satisfy the check.
        uint16_t len = 0, id = 0;
        EXPECT_EQ(PARSEDMLCOMMAND(c.text, &len, &id), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(len, c.length) << c.text;
            EXPECT_EQ(id, c.id) << c.text;
        }
    }
    // Null text and null outputs give the same failure code as unmatched text.
    EXPECT_EQ(PARSEDMLCOMMAND(nullptr, nullptr, nullptr), 5);
    DMLTERMINATE();
}

TEST(Catalogue, EveryNamedTokenReadsBackToItsFirstId) {
    for (uint16_t id = 1; id <= qx::kLastToken; ++id) {
        const std::string name = qx::dml_token(id)->name;
        // Empty names, "+" and ". . ." are left out; every other name must parse at its full
        // length.
        if (name.empty() || name == "+" || name == ". . .") continue;
        uint16_t len = 0, found = 0;
        ASSERT_EQ(PARSEDMLCOMMAND(name.c_str(), &len, &found), 0) << name;
        EXPECT_EQ(len, name.size()) << name;
        // The name of TK_DESCENDING2 parses to TK_DESCENDING, so that id is expected for it.
        EXPECT_EQ(found, id == TK_DESCENDING2 ? uint16_t{TK_DESCENDING} : id) << name;
    }
}

TEST(Catalogue, GetCommandCopiesNames) {
    char buf[32];
    // Filling buf with 'x' first shows that each call writes its own terminating NUL.
    std::memset(buf, 'x', sizeof buf);
    // The return value is the copied length, and names come back upper-cased: 258, parsed above
    // from "CurrencySymbol", is copied as "CURRENCYSYMBOL".
    EXPECT_EQ(GETDMLCOMMAND(buf, 185), 5);
    EXPECT_STREQ(buf, "PRINT");
    EXPECT_EQ(GETDMLCOMMAND(buf, 258), 14);
    EXPECT_STREQ(buf, "CURRENCYSYMBOL");
    EXPECT_EQ(GETDMLCOMMAND(buf, 267), 5);
    EXPECT_STREQ(buf, ". . .");
    // Ids with no name, and ids past the table such as 292 and 0xFFFF, return 0 and leave an empty
    // string.
    for (uint16_t id : {0, 255, 256, 292, 0xFFFF}) {
        std::memset(buf, 'x', sizeof buf);
        EXPECT_EQ(GETDMLCOMMAND(buf, id), 0) << id;
        EXPECT_STREQ(buf, "") << id;
    }
    size_t longest = 0;
    // The longest name in the whole table is 14 characters, which fits the 32-byte buf with its
    // NUL; a longer name added to the table fails this check.
    for (uint16_t id = 0; id <= qx::kLastToken; ++id) longest = std::max(longest, std::strlen(qx::dml_token(id)->name));
    EXPECT_EQ(longest, 14u);
}

TEST(Catalogue, CommandListLeavesOutFunctionsAndPlaceholders) {
    const auto ids = qx::dml_command_list_ids();
    auto has = [&](uint16_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
    // The ids come back in ascending order.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    for (uint16_t id : {TK_AND, TK_OR, TK_LIKE, TK_NOT, TK_PI, TK_TODAY, TK_NOW, TK_USERNAME, TK_IF,
                        TK_PROGRAMFILE, TK_PRINTER, TK_CALL, TK_PRINT, TK_DESCENDING, TK_ERRNO})
        EXPECT_TRUE(has(id)) << id;
    // Functions such as ABS and LEFT$, the second DESCENDING id, and entries like TK_ELLIPSIS,
    // TK_PLUS and TK_FIELDREF must be absent.
    for (uint16_t id : {TK_ABS, TK_MOD, TK_NEW, TK_OPEN, TK_ENTRYORDER, TK_FN, TK_DESCENDING2, TK_ELLIPSIS,
                        TK_PLUS, TK_FIELDREF, TK_UNWRITABLE_255, TK_LEFT_S, TK_DBCOUNT})
        EXPECT_FALSE(has(id)) << id;
    // Every listed name starts with an upper-case letter, which keeps symbol and empty names out
    // of the list.
    for (uint16_t id : ids) {
        const char c = qx::dml_token(id)->name[0];
        EXPECT_TRUE(c >= 'A' && c <= 'Z') << id;
    }
}

TEST(Catalogue, InitialiseCountsCalls) {
    // The second initialise still answers 1, and after three terminates the GOTO lookup to 119
    // still works.
    EXPECT_EQ(DMLINITIALISE(), 1);
    EXPECT_EQ(DMLINITIALISE(), 1);
    DMLTERMINATE();
    DMLTERMINATE();
    DMLTERMINATE();  // one too many changes nothing
    uint16_t len = 0, id = 0;
    EXPECT_EQ(PARSEDMLCOMMAND("GOTO", &len, &id), 0);
    EXPECT_EQ(id, 119);
}

TEST(Signatures, FunctionInfo) {
    // A plain function id gives its signature directly; the text argument is not needed for it.
    const DMLFNSIGNATURE* abs = DMLFUNCTIONINFO(18, nullptr);
    ASSERT_NE(abs, nullptr);
    EXPECT_EQ(abs->id, 18);
    EXPECT_EQ(abs->count, 1);
    EXPECT_EQ(abs->result, 2);
    EXPECT_EQ(abs->args[0], 0x3E);

    // For id 229 the name after FN picks the signature, whatever its case, and the signature's id
    // (0x8005 here, 0x8011 for SYS) is not the token id.
    const DMLFNSIGNATURE* rate = DMLFUNCTIONINFO(229, "rate(1,2,3)");
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->id, 0x8005);
    EXPECT_EQ(rate->count, 6);
    EXPECT_EQ(rate->args[5], 0x803E);
    // An unknown FN name, FN with no text, and ids 38 and 80 give no signature.
    EXPECT_EQ(DMLFUNCTIONINFO(229, "XYZ(1)"), nullptr);
    EXPECT_EQ(DMLFUNCTIONINFO(229, nullptr), nullptr);
    EXPECT_EQ(DMLFUNCTIONINFO(38, nullptr), nullptr);
    EXPECT_EQ(DMLFUNCTIONINFO(80, nullptr), nullptr);

    struct Row {
        uint16_t id, count, result;
        std::vector<uint16_t> args;
    };
    // Each row is compared by count, result and every listed argument word in position order.
    const Row rows[] = {
        {161, 3, 0x3F, {0x3F, 0x3F, 0x3F}},       {249, 2, 4, {4, 4}},
        {66, 1, 0x8004, {1}},                     {42, 5, 1, {1, 1, 1, 0x803E, 0x803E}},
        {31, 2, 1, {0x3E, 0x8001}},               {29, 3, 1, {0x3E, 0x803F, 0x803E}},
        {74, 2, 0x8004, {0x3F, 0xC03F}},          {68, 2, 0x8004, {0x3F, 0x403F}},
        {63, 3, 4, {0x103E, 1, 1}},               {131, 2, 0x3F, {1, 0xA03F}},
        {33, 1, 8, {0x3E}},                       {73, 2, 8, {0x3F, 0x803E}},
        {48, 1, 2, {1}},                          {255, 1, 0x3F, {0xA03F}},
        {76, 1, 0x3F, {0x3E}},
    };
    for (const auto& r : rows) {
        const DMLFNSIGNATURE* s = DMLFUNCTIONINFO(r.id, nullptr);
        ASSERT_NE(s, nullptr) << r.id;
        EXPECT_EQ(s->count, r.count) << r.id;
        EXPECT_EQ(s->result, r.result) << r.id;
        for (size_t k = 0; k < r.args.size(); ++k) EXPECT_EQ(s->args[k], r.args[k]) << r.id << " arg " << k;
    }
    const DMLFNSIGNATURE* sys = DMLFUNCTIONINFO(229, "SYS(1)");
    ASSERT_NE(sys, nullptr);
    EXPECT_EQ(sys->id, 0x8011);
    EXPECT_EQ(sys->result, 4);
}

TEST(Signatures, FunctionListOrder) {
    const auto lines = qx::dml_function_list_lines();
    // 85 function lines are followed by 4 lines for TODAY, NOW, PI and USERNAME, which carry no
    // brackets.
    ASSERT_EQ(lines.size(), 85u + 4u);
    EXPECT_EQ(lines.front(), "IF ( )");
    // IF comes first and ENTRYORDER second, and FN FACT at 66 and FN PHONE at 84 pin where the FN
    // entries fall.
    EXPECT_EQ(lines[1], "ENTRYORDER ( )");
    EXPECT_EQ(lines[66], "FN FACT ( )");
    EXPECT_EQ(lines[84], "FN PHONE ( )");
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"TODAY", "NOW", "PI", "USERNAME"}));
}

TEST(Signatures, FnNames) {
    char out[32];
    const char* text = "  PMT (1)";
    // Leading blanks are skipped, and the returned pointer lands past the name and the blank after
    // it, on the '(' six characters in.
    const char* after = DMLGETFNNAME(text, out);
    EXPECT_STREQ(out, "PMT");
    EXPECT_EQ(after, text + 6);
    EXPECT_EQ(*after, '(');
    // Names are cut to 11 characters, so 14 letters yield ABCDEFGHIJK.
    DMLGETFNNAME("ABCDEFGHIJKLMN(", out);
    EXPECT_STREQ(out, "ABCDEFGHIJK");

    // "PV(" and "PVALUE" both give 3, lower-case "phone" gives 18, and a lone "P" or an unknown
    // name gives -1.
    EXPECT_EQ(DMLINDEXFNNAME("PV("), 3);
    EXPECT_EQ(DMLINDEXFNNAME("PVALUE"), 3);
    EXPECT_EQ(DMLINDEXFNNAME("phone"), 18);
    EXPECT_EQ(DMLINDEXFNNAME("P"), -1);
    EXPECT_EQ(DMLINDEXFNNAME("xyz"), -1);

    // DMLBOTH returns the id itself for the ids it accepts and 0 otherwise, as for 18 (a plain
    // signature) and 185 (PRINT).
    for (uint16_t id : {161, 247, 104, 131}) EXPECT_EQ(DMLBOTH(id), id);
    for (uint16_t id : {18, 185, 0}) EXPECT_EQ(DMLBOTH(id), 0);
}

}  // namespace
