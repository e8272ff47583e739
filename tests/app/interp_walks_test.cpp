// Walks over program text: the search for DATA, RESTORE to a label, the
// label and procedure searches and the skips of WHILE and IF blocks, each
// over lines holding every keyword of the catalogue. Each walk must end and
// find what lies behind those lines.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "interp/interp.h"
#include "interp_support.h"
#include "qx/tokens.h"

using interptest::run_program;
using namespace qx::interp;

namespace {

// Every keyword of the catalogue (its names that are words, and "?") alone,
// twice in one line and in both branches of a one-line IF; then
// declarations that would declare again if a walk bound them.
std::vector<std::string> every_keyword(const std::set<std::string>& except) {
    std::vector<std::string> lines;
    auto add = [&](const char* name) {
        const std::string k = name;
        if (k.empty() || except.count(k)) return;
        const unsigned char c = static_cast<unsigned char>(k[0]);
        if (k != "?" && !(c >= 'A' && c <= 'Z')) return;
        lines.push_back(k);
        lines.push_back(k + " : " + k);
        lines.push_back("IF 1 THEN " + k + " ELSE " + k);
    };
#define QX_WALK_KEYWORD(id, constant, name) add(name);
    QX_TOKEN_TABLE(QX_WALK_KEYWORD)
#undef QX_WALK_KEYWORD
    for (const char* line : {"DIM q%", "GLOBAL g%", "SUB S(z%)", "END SUB", "FUNCTION F(y%)", "END FUNCTION"})
        lines.push_back(line);
    return lines;
}

struct Walk {
    const char* what;
    std::vector<std::string> before;
    std::set<std::string> except;  // keywords the lines between leave out
    std::vector<std::string> after;
    std::string output;
};

TEST(InterpWalks, EveryWalkCrossesEveryKeywordAndEnds) {
    const Walk walks[] = {
        // READ twice: a walk that bound the headers it passed would declare
        // their parameters again; z% also names a parameter.
        {"READ",
         {"z% = 1", "READ a$", "? a$", "RESTORE", "READ a$", "? a$; z%", "END"},
         {"DATA"},
         {"DATA \"found\""},
         "found\nfound1\n"},
        {"RESTORE label",
         {"RESTORE there", "READ a$", "? a$", "END"},
         {},
         {"there: DATA \"found\""},
         "found\n"},
        {"GOTO label", {"GOTO there"}, {}, {"there: ? \"found\""}, "found\n"},
        {"CALL procedure", {"CALL P()", "END"}, {}, {"SUB P()", "? \"found\"", "END SUB"}, "found\n"},
        {"WHILE skip", {"WHILE 0"}, {}, {"WEND", "? \"found\""}, "found\n"},
        {"IF block skip", {"IF 0 THEN"}, {"ELSE"}, {"END IF", "? \"found\""}, "found\n"},
    };
    for (const Walk& w : walks) {
        SCOPED_TRACE(w.what);
        std::vector<std::string> lines = w.before;
        const std::vector<std::string> between = every_keyword(w.except);
        ASSERT_GT(between.size(), 600u);
        lines.insert(lines.end(), between.begin(), between.end());
        lines.insert(lines.end(), w.after.begin(), w.after.end());
        const auto ran = run_program(lines);
        EXPECT_EQ(ran.code, ERR_STOP) << ran.text;
        EXPECT_EQ(ran.output, w.output);
    }
}

// The search for DATA moves line by line and statement by statement: past
// ELSE, comments and quoted colons, to the end of the program.
TEST(InterpWalks, ReadFindsEachItemOrRunsOutOfData) {
    struct Case {
        std::vector<std::string> lines;
        uint16_t code;
        std::string output;
    };
    const Case cases[] = {
        {{"READ a%", "? a%", "END", "IF 1 THEN x% = 1 ELSE x% = 2", "DATA 5"}, ERR_STOP, "5\n"},
        {{"READ a%", "? a%", "END", "IF 1 THEN x% = 1 ELSE x% = 2"}, 18, ""},
        {{"READ a%, b%", "? a%; b%", "END", "x$ = \"DATA 9\" ' DATA 8", "DATA 1 : y% = 0 : DATA 2"},
         ERR_STOP,
         "12\n"},
        {{"READ a%, b%, c%", "END", "DATA 1, 2"}, 18, ""},
        {{"READ a%", "RESTORE", "READ b%", "READ c%", "? a%; b%; c%", "END", "SUB P(a%)", "END SUB",
          "DATA 4, 5"},
         ERR_STOP,
         "445\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.front() + " / " + c.lines[c.lines.size() - 1]);
        const auto ran = run_program(c.lines);
        EXPECT_EQ(ran.code, c.code) << ran.text;
        EXPECT_EQ(ran.output, c.output);
    }
}

}  // namespace
