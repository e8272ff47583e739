// Programs of tests/programs/records run through the main program: what each
// prints, its exit status and its messages.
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

// Standard error without the leak checker's list of the suppressions it
// used (sanitizer builds), which is no message of the program.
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

using RecordPrograms = ShellTest;

TEST_F(RecordPrograms, EachProgramWritesWhatItShould) {
    const auto folder = source_root() / "tests" / "programs" / "records";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".qxp") continue;
        ++count;
        const std::string name = entry.path().filename().string();
        const std::string base = (entry.path().parent_path() / entry.path().stem()).string();
        std::filesystem::copy_file(entry.path(), dir() / name, std::filesystem::copy_options::overwrite_existing);
        Run r = run("qx30", name);
        r.err = program_errors(r.err);
        EXPECT_EQ(r.out, read_file(base + ".out")) << name;
        const int status = std::filesystem::exists(base + ".status") ? std::stoi(read_file(base + ".status")) : 0;
        EXPECT_EQ(r.status, status) << name << "\n" << r.err;
        if (!std::filesystem::exists(base + ".err")) {
            EXPECT_EQ(r.err, "") << name;
            continue;
        }
        std::istringstream lines(read_file(base + ".err"));
        for (std::string line; std::getline(lines, line);)
            EXPECT_NE(r.err.find(line), std::string::npos) << name << ": " << line << "\n" << r.err;
    }
    EXPECT_GE(count, 1);
}

}  // namespace
