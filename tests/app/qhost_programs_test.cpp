// Programs of tests/programs/qhost run through the main program: what each
// prints, its exit status and messages, and the files it writes (the files
// of NAME.files compared byte for byte). The clock starts at a fixed time.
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

// Standard error without the leak checker's list of the suppressions it used.
std::string program_errors(std::string err) {
    const std::string rule(53, '-');
    const size_t start = err.find(rule + "\nSuppressions used:");
    if (start == std::string::npos) return err;
    const size_t end = err.find(rule, start + rule.size());
    if (end == std::string::npos) return err;
    size_t after = end + rule.size();
    while (after < err.size() && err[after] == '\n') ++after;
    return err.erase(start, after - start);
}

using QhostPrograms = ShellTest;

TEST_F(QhostPrograms, EachProgramWritesWhatItShould) {
    const auto folder = source_root() / "tests" / "programs" / "qhost";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".qxp") continue;
        ++count;
        const std::string name = entry.path().filename().string();
        const std::filesystem::path base = entry.path().parent_path() / entry.path().stem();
        std::filesystem::copy_file(entry.path(), dir() / name, std::filesystem::copy_options::overwrite_existing);
        Run r = run("qx30", name, "", "QX_CLOCK='2024-03-05 10:00:00'");
        r.err = program_errors(r.err);
        EXPECT_EQ(r.out, read_file(base.string() + ".out")) << name;
        const auto status_file = base.string() + ".status";
        const int status = std::filesystem::exists(status_file) ? std::stoi(read_file(status_file)) : 0;
        EXPECT_EQ(r.status, status) << name << "\n" << r.err;
        if (std::filesystem::exists(base.string() + ".err")) {
            std::istringstream lines(read_file(base.string() + ".err"));
            for (std::string line; std::getline(lines, line);)
                EXPECT_NE(r.err.find(line), std::string::npos) << name << ": " << line << "\n" << r.err;
        } else {
            EXPECT_EQ(r.err, "") << name;
        }
        const std::filesystem::path files = base.string() + ".files";
        if (!std::filesystem::is_directory(files)) continue;
        for (const auto& expected : std::filesystem::directory_iterator(files)) {
            const auto written = dir() / expected.path().filename();
            ASSERT_TRUE(std::filesystem::exists(written)) << name << ": " << written;
            EXPECT_EQ(read_file(written), read_file(expected.path())) << name << ": " << written.filename();
        }
    }
    EXPECT_GE(count, 5);
}

}  // namespace
