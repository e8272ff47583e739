// Programs of tests/programs/qbuf run through the main program: what each
// prints, its exit status and messages, and the files it must not write.
#include <fstream>
#include <sstream>

#include "shell_support.h"

using qxtest::ShellTest;

namespace {

std::string read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

using QbufPrograms = ShellTest;

TEST_F(QbufPrograms, EachProgramWritesWhatItShould) {
    const auto folder = source_root() / "tests" / "programs" / "qbuf";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".qxp") continue;
        ++count;
        const std::string name = entry.path().filename().string();
        const std::string base = (entry.path().parent_path() / entry.path().stem()).string();
        std::filesystem::copy_file(entry.path(), dir() / name, std::filesystem::copy_options::overwrite_existing);
        Run r = run("qx30", name);
        EXPECT_EQ(r.out, read_file(base + ".out")) << name;
        const int status = std::filesystem::exists(base + ".status") ? std::stoi(read_file(base + ".status")) : 0;
        EXPECT_EQ(r.status, status) << name << "\n" << r.err;
        if (std::filesystem::exists(base + ".err")) {
            std::istringstream lines(read_file(base + ".err"));
            for (std::string line; std::getline(lines, line);)
                EXPECT_NE(r.err.find(line), std::string::npos) << name << ": " << line << "\n" << r.err;
        } else {
            EXPECT_EQ(r.err, "") << name;
        }
        std::istringstream absent(std::filesystem::exists(base + ".absent") ? read_file(base + ".absent") : "");
        for (std::string file; std::getline(absent, file);)
            EXPECT_FALSE(std::filesystem::exists(dir() / file)) << name << ": " << file;
    }
    EXPECT_GE(count, 2);
}

}  // namespace
