// Menu command ids are named (qx/cmdnum.h): no source of app/ writes one as
// a number. The ids are those of the built-in menus' items and those that
// qx/cmdnum.h declares for commands no menu holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "testsupport.h"

namespace {

namespace fs = std::filesystem;

fs::path source_root() {
    return fs::absolute(qxtest::data_dir()).parent_path().parent_path();
}

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::set<long> command_ids() {
    std::set<long> ids;
    const std::regex item(R"(^\s*ITEM\s+(\d+)\s)");
    for (const auto& entry : fs::directory_iterator(source_root() / "resources" / "menus")) {
        if (entry.path().extension() != ".menu") continue;
        std::istringstream in(read_all(entry.path()));
        std::string line;
        std::smatch m;
        while (std::getline(in, line))
            if (std::regex_search(line, m, item)) ids.insert(std::stol(m[1].str()));
    }
    // Single commands and First..Last ranges; kBase and kEditorFirst..kEditorEnd
    // only bound ranges (5200 is also a menu's and a shortcut table's id).
    const std::regex declared(R"(uint16_t\s+(k\w+)\s*=\s*(\d+);)");
    const std::string cmdnum = read_all(source_root() / "include" / "qx" / "cmdnum.h");
    std::map<std::string, long> firsts;
    for (std::sregex_iterator it(cmdnum.begin(), cmdnum.end(), declared), end; it != end; ++it) {
        const std::string name = (*it)[1].str();
        const long v = std::stol((*it)[2].str());
        if (name == "kBase" || name == "kEditorFirst" || name == "kEditorEnd" || v < 5000) continue;
        ids.insert(v);
        if (name.size() > 5 && name.compare(name.size() - 5, 5, "First") == 0)
            firsts[name.substr(0, name.size() - 5)] = v;
        if (name.size() > 4 && name.compare(name.size() - 4, 4, "Last") == 0) {
            const auto f = firsts.find(name.substr(0, name.size() - 4));
            if (f != firsts.end())
                for (long id = f->second; id <= v; ++id) ids.insert(id);
        }
    }
    return ids;
}

// The text of a source with its comments and its string and character
// literals blanked out (line breaks kept, so that lines still count).
std::string code_only(const std::string& s) {
    std::string out = s;
    for (size_t i = 0; i < out.size();) {
        if (out.compare(i, 2, "//") == 0) {
            while (i < out.size() && out[i] != '\n') out[i++] = ' ';
        } else if (out.compare(i, 2, "/*") == 0) {
            const size_t end = out.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? out.size() : end + 2;
            for (; i < stop; ++i)
                if (out[i] != '\n') out[i] = ' ';
        } else if (out[i] == '"' || out[i] == '\'') {
            const char quote = out[i];
            out[i++] = ' ';
            while (i < out.size() && out[i] != quote && out[i] != '\n') {
                if (out[i] == '\\') out[i++] = ' ';
                if (i < out.size() && out[i] != '\n') out[i++] = ' ';
            }
            if (i < out.size() && out[i] == quote) out[i++] = ' ';
        } else {
            ++i;
        }
    }
    return out;
}

TEST(CommandIds, NoSourceOfAppWritesACommandIdAsANumber) {
    const std::set<long> ids = command_ids();
    ASSERT_GT(ids.size(), 200u);
    ASSERT_TRUE(ids.count(5009) && ids.count(5164) && ids.count(5402) && ids.count(5039));
    ASSERT_FALSE(ids.count(5200));
    const std::regex number(R"(\b(\d{4})\b)");
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(source_root() / "app")) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        ++files;
        std::istringstream in(code_only(read_all(entry.path())));
        std::string line;
        for (int no = 1; std::getline(in, line); ++no)
            for (std::sregex_iterator it(line.begin(), line.end(), number), end; it != end; ++it)
                EXPECT_FALSE(ids.count(std::stol((*it)[1].str())))
                    << fs::relative(entry.path(), source_root()).string() << ":" << no << ": "
                    << (*it)[1].str();
    }
    EXPECT_GT(files, 100);
}

// The check finds a number in code but not in a comment or a text.
TEST(CommandIds, TheCheckReadsCodeOnly) {
    EXPECT_EQ(code_only("f(5009); // 5010\n\"5011\" '5' /* 5012 */ g(5013);"),
              "f(5009);" + std::string(8, ' ') + "\n" + std::string(22, ' ') + "g(5013);");
}

}  // namespace
