// The string table compiler refuses malformed sources.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "testsupport.h"

namespace {

class Qxrc : public qxtest::TempDirTest {
protected:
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
    EXPECT_NE(table.find("\"q\\\\\\\"\\077\\202\\0\""), std::string::npos) << table;
}

TEST_F(Qxrc, RefusesMalformedLines) {
    const char* bad[] = {
        "12 no tab\n", "x1\ttext\n", "65536\ttext\n",    "5\t\n",     "5\ttrailing \n", "5\tbad \\q escape\n",
        "5\t\\x4\n",   "5\t\\x00\n", "5\tone\n5\ttwo\n", "5\tcr\r\n", "5\t\xc3\xa9\n",  "5\tends in \\\n",
    };
    for (const char* src : bad) EXPECT_NE(compile(src), 0) << src;
}

}  // namespace
