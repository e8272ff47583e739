// The main program's folders call one way: shell -> interp -> the parts
// below it (forms and data views, exchange, editors, objects). A lower folder
// reaches a higher one only through the ports (app/ports/), so no source of a
// lower folder includes a header of a higher one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport.h"

namespace {

namespace fs = std::filesystem;

fs::path app_dir() { return fs::absolute(qxtest::data_dir()).parent_path().parent_path() / "app"; }

struct Include {
    std::string file;
    std::string header;
};

// The app headers that the sources of one folder include.
std::vector<Include> includes_of(const std::string& folder) {
    std::vector<Include> out;
    const std::regex include(R"re(^\s*#\s*include\s+"([a-z]+/[^"]+)")re");
    for (const auto& entry : fs::recursive_directory_iterator(app_dir() / folder)) {
        if (!entry.is_regular_file()) continue;
        const std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".h") continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            if (std::regex_search(line, m, include))
                out.push_back({fs::relative(entry.path(), app_dir()).string(), m[1].str()});
        }
    }
    return out;
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

TEST(Layers, LowerFoldersIncludeNothingAboveThemButTheirPort) {
    struct Rule {
        std::string folder;
        std::vector<std::string> above;  // folders it must not include
        std::string port;                // the folder of ports it may include
    };
    const Rule rules[] = {
        {"interp", {"shell/"}, ""},
        {"formview", {"interp/", "shell/"}, "ports/"},
        {"exchange", {"interp/", "shell/"}, "ports/"},
        {"editors", {"interp/", "shell/"}, "ports/"},
        {"objects", {"interp/", "shell/"}, "ports/"},
    };
    int checked = 0;
    for (const Rule& rule : rules) {
        for (const Include& inc : includes_of(rule.folder)) {
            ++checked;
            if (!rule.port.empty() && starts_with(inc.header, rule.port)) continue;
            for (const std::string& above : rule.above)
                EXPECT_FALSE(starts_with(inc.header, above)) << inc.file << " includes " << inc.header;
        }
    }
    EXPECT_GT(checked, 100);
}

// Nothing fills a table of function pointers from a static constructor: the
// ports are filled in one function at start-up.
TEST(Layers, NoPartRegistersItselfFromAStaticConstructor) {
    const std::regex registration(R"(^\s*(struct|class)\s+\w*(Registration|Link|Hook|Installation)\w*\s*\{)");
    for (const char* folder : {"shell", "interp", "formview", "exchange", "editors", "objects"}) {
        for (const auto& entry : fs::recursive_directory_iterator(app_dir() / folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".cpp") continue;
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line))
                EXPECT_FALSE(std::regex_search(line, registration)) << entry.path().filename() << ": " << line;
        }
    }
}

}  // namespace
