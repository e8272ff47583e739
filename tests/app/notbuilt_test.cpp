// The operations of the parts not built yet: each stub that answers 17 names
// the statement it serves, and the README's list of what the build does not
// do yet names every one of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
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

struct Missing {
    std::string file, operation, statement;
};

// Every operation of a stub file whose body raises 17, with the statement
// names it gives (both names of a choice between two).
std::vector<Missing> missing_operations(int* files = nullptr) {
    std::vector<Missing> out;
    const std::regex operation(R"re((\w+)\([^)]*\)\s*\{\s*(?:not_built|RAISEERRORTEXT)\(([^;]*)\);)re");
    const std::regex name("\"([^\"]+)\"");
    for (const auto& entry : fs::recursive_directory_iterator(source_root() / "app")) {
        const std::string file = entry.path().filename().string();
        if (file != "notbuilt.cpp" && file != "viewsnotbuilt.cpp") continue;
        if (files) ++*files;
        const std::string text = text_of(entry.path());
        for (auto it = std::sregex_iterator(text.begin(), text.end(), operation); it != std::sregex_iterator();
             ++it) {
            const std::string args = (*it)[2].str();
            for (auto n = std::sregex_iterator(args.begin(), args.end(), name); n != std::sregex_iterator(); ++n)
                out.push_back({fs::relative(entry.path(), source_root()).string(), (*it)[1].str(), (*n)[1].str()});
        }
    }
    return out;
}

TEST(NotBuilt, EveryStubNamesAStatementTheReadmeLists) {
    const std::string readme = text_of(source_root() / "README.md");
    const size_t from = readme.find("## What this build does not do yet");
    ASSERT_NE(from, std::string::npos);
    const std::string section = readme.substr(from, readme.find("\n## ", from + 1) - from);
    int files = 0;
    const std::vector<Missing> missing = missing_operations(&files);
    std::set<std::string> statements;
    for (const Missing& m : missing) {
        std::cout << m.file << ": " << m.operation << " -> " << m.statement << "\n";
        statements.insert(m.statement);
    }
    for (const std::string& s : statements)
        EXPECT_NE(section.find("`" + s + "`"), std::string::npos) << s << " is not in the README's list";
    // The stub files are found (they may hold no stub any more).
    EXPECT_GT(files, 0);
}

}  // namespace
