// The string table compiler: malformed sources are refused; message
// numbers are named in a header.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport.h"

namespace {

class Qxrc : public qxtest::TempDirTest {
protected:
    // Writes the source to in.str and runs qxrc on it, discarding stderr. The table is read from
    // out.cpp only on success, so after a failure table keeps its old content.
    int compile(const std::string& source, std::string* table = nullptr) {
        std::filesystem::path in = dir() / "in.str", out = dir() / "out.cpp";
        std::ofstream(in, std::ios::binary) << source;
        std::filesystem::path tool = qxtest::bin_dir().parent_path() / "tools" / "qxrc";
        int rc = qxtest::run_command("'" + tool.string() + "' '" + out.string() + "' '" + in.string() +
                                     "' 2>/dev/null");
        if (table && rc == 0) {
            std::ifstream t(out, std::ios::binary);
            table->assign(std::istreambuf_iterator<char>(t), {});
        }
        return rc;
    }
};

TEST_F(Qxrc, AcceptsWellFormedSources) {
    std::string table;
    ASSERT_EQ(compile("# comment\n\n7\tOne\\ttwo\\x20\n3\tq\\\\\"?\\x82\n", &table), 0);
    // Sorted by id, escapes resolved into octal bytes of the table.
    EXPECT_NE(table.find("{3, 5, 0}"), std::string::npos) << table;
    EXPECT_NE(table.find("{7, 8, 6}"), std::string::npos) << table;
    // In the emitted literal the question mark comes out as \077, 0x82 as \202, and each text ends
    // in an explicit \0.
    EXPECT_NE(table.find("\"q\\\\\\\"\\077\\202\\0\""), std::string::npos) << table;
}

TEST_F(Qxrc, RefusesMalformedLines) {
    // In order: no tab, a non-numeric id, an id above 65535, an empty text, a trailing blank, an
    // unknown escape, a one-digit \x, \x00, a repeated id, a CR before the newline, a non-ASCII
    // byte and a trailing backslash.
    const char* bad[] = {
        "12 no tab\n", "x1\ttext\n", "65536\ttext\n",    "5\t\n",     "5\ttrailing \n", "5\tbad \\q escape\n",
        "5\t\\x4\n",   "5\t\\x00\n", "5\tone\n5\ttwo\n", "5\tcr\r\n", "5\t\xc3\xa9\n",  "5\tends in \\\n",
    };
    for (const char* src : bad) EXPECT_NE(compile(src), 0) << src;
}

class QxrcMessages : public qxtest::TempDirTest {
protected:
    std::filesystem::path header() { return dir() / "messages.h"; }
    int compile(const std::string& source) {
        std::filesystem::path in = dir() / "in.str", out = dir() / "out.cpp";
        std::ofstream(in, std::ios::binary) << source;
        std::filesystem::path tool = qxtest::bin_dir().parent_path() / "tools" / "qxrc";
        // The same run as Qxrc::compile with --messages added, so the header of message names is
        // written as well.
        return qxtest::run_command("'" + tool.string() + "' '" + out.string() + "' --messages '" +
                                   header().string() + "' '" + in.string() + "' 2>/dev/null");
    }
    std::string text() {
        std::ifstream t(header(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(t), {});
    }
};

// Names come from the leading words of the text. Apostrophes, colons and format specifiers are
// dropped, the words stop at the first sentence end or newline, and at most eight are kept. A text
// with no words gives kMessage, and a repeated text takes its id as a suffix (kNotAnIndex4).
TEST_F(QxrcMessages, NamesEachMessageAfterItsText) {
    ASSERT_EQ(compile("1\tNot an index\n"
                      "2\tCan't open %-8s now. Try again\n"
                      "3\tSQL command too long\n"
                      "4\tNot an index\n"
                      "5\tRecord is locked by:\\x20\n"
                      "6\tThere is a problem.\\nThe key is lost\n"
                      "7\tOne two three four five six seven eight nine\n"
                      "8\t%s\n"
                      "1200\tOutside the message range\n"),
              0);
    const std::string h = text();
    for (const char* line : {
             "inline constexpr uint16_t kNotAnIndex = 1;  // \"Not an index\"\n",
             "inline constexpr uint16_t kCantOpenNow = 2;",
             "inline constexpr uint16_t kSqlCommandTooLong = 3;",
             "inline constexpr uint16_t kNotAnIndex4 = 4;",
             "inline constexpr uint16_t kRecordIsLockedBy = 5;  // \"Record is locked by:\\x20\"\n",
             "inline constexpr uint16_t kThereIsAProblem = 6;",
             "inline constexpr uint16_t kOneTwoThreeFourFiveSixSevenEight = 7;",
             "inline constexpr uint16_t kMessage = 8;",
         })
        EXPECT_NE(h.find(line), std::string::npos) << line << "\n" << h;
    // Id 1200 lies outside the named range, so it gets no constant.
    EXPECT_EQ(h.find("1200"), std::string::npos) << h;
}

TEST_F(QxrcMessages, RefusesNamesThatStillClash) {
    // 3 would take kFoo, then kFoo3, which 2 holds.
    EXPECT_NE(compile("1\tFoo\n2\tFoo 3\n3\tFoo\n"), 0);
}

TEST_F(QxrcMessages, LeavesAnUnchangedHeaderAlone) {
    ASSERT_EQ(compile("1\tNot an index\n"), 0);
    const auto old = std::filesystem::last_write_time(header()) - std::chrono::hours(24);
    std::filesystem::last_write_time(header(), old);
    // Adding an id outside the range leaves the header's content, and so its time, unchanged;
    // changing a text does rewrite it.
    ASSERT_EQ(compile("1\tNot an index\n1500\tQuaxel\n"), 0);
    EXPECT_EQ(std::filesystem::last_write_time(header()), old);
    ASSERT_EQ(compile("1\tNot an index file\n"), 0);
    EXPECT_NE(std::filesystem::last_write_time(header()), old);
    EXPECT_NE(text().find("kNotAnIndexFile = 1;"), std::string::npos);
}

}  // namespace
