// What this build leaves out: no part is answered by a stand-in any more (no
// stub file, no operation that raises "Invalid statement" because its part
// is missing), and the README's list of what the build does not do gives
// each item with its reason in its own words, naming no document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "testsupport.h"

namespace {

namespace fs = std::filesystem;

fs::path source_root() { return fs::absolute(qxtest::data_dir()).parent_path().parent_path(); }

std::string text_of(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(NotBuilt, NoPartIsAnsweredByAStandIn) {
    const std::regex stand_in(R"(\bnot_built\s*\()");
    int sources = 0;
    for (const auto& entry : fs::recursive_directory_iterator(source_root() / "app")) {
        const std::string file = entry.path().filename().string();
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        ++sources;
        EXPECT_EQ(file.find("notbuilt"), std::string::npos) << entry.path();
        const std::string text = text_of(entry.path());
        EXPECT_FALSE(std::regex_search(text, stand_in)) << entry.path();
    }
    EXPECT_GT(sources, 100);
}

TEST(NotBuilt, TheReadmeListsWhatIsLeftOutWithItsReasons) {
    const std::string readme = text_of(source_root() / "README.md");
    const size_t from = readme.find("## What this build does not do yet");
    ASSERT_NE(from, std::string::npos);
    const std::string section = readme.substr(from, readme.find("\n## ", from + 1) - from);
    for (const char* document : {"specification", "docs/", ".md"})
        EXPECT_EQ(section.find(document), std::string::npos) << document;
    // Each thing left out, with what it answers.
    for (const char* item : {"help file", "palette", "automation server", "OLE object server"})
        EXPECT_NE(section.find(item), std::string::npos) << item;
}

}  // namespace
