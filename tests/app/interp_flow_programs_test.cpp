// Programs of tests/programs/flow run through the main program: jumps, loops,
// procedures, executed texts, RUN, CHAIN and procedures called from program
// files, with what each prints, its exit status and its messages.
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

using InterpFlowPrograms = ShellTest;

TEST_F(InterpFlowPrograms, EachProgramWritesWhatItShould) {
    const auto folder = source_root() / "tests" / "programs" / "flow";
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::copy_file(entry.path(), dir() / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".qxp") continue;
        const std::string base = (entry.path().parent_path() / entry.path().stem()).string();
        if (!std::filesystem::exists(base + ".out")) continue;
        ++count;
        const std::string name = entry.path().filename().string();
        const Run r = run("qx30", name);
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
    EXPECT_GE(count, 17);
}

}  // namespace
