/*
 * Checks every NAME.qxp of a folder against the files stored beside it. run_programs copies each
 * program into dir() and runs it through qx30. It then compares the result with NAME.out,
 * NAME.status and NAME.err, read with file_text. program_errors first strips the suppression
 * summary from standard error.
 */
#include "program_runner.h"

#include <fstream>
#include <sstream>

namespace qxtest {

std::string file_text(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::string program_errors(std::string err) {
    const std::string rule(53, '-');
    // The block starts where a rule of 53 dashes is directly followed by the Suppressions used:
    // header; without it, err comes back unchanged.
    const size_t start = err.find(rule + "\nSuppressions used:");
    if (start == std::string::npos) return err;
    // The search starts past the opening rule's dashes so that the same rule is not found again as
    // the closing one.
    const size_t end = err.find(rule, start + rule.size());
    if (end == std::string::npos) return err;
    // Blank lines after the closing rule are removed too, so a report holding only this block
    // becomes empty.
    size_t after = end + rule.size();
    while (after < err.size() && err[after] == '\n') ++after;
    return err.erase(start, after - start);
}

void ProgramsTest::run_programs(const std::string& area, const ProgramOptions& options) {
    namespace fs = std::filesystem;
    const auto folder = source_root() / "tests" / "programs" / area;
    if (options.copy_folder)
        for (const auto& entry : fs::directory_iterator(folder))
            fs::copy_file(entry.path(), dir() / entry.path().filename(), fs::copy_options::overwrite_existing);
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".qxp") continue;
        const fs::path base = entry.path().parent_path() / entry.path().stem();
        const std::string stem = base.string();
        // Programs skipped here do not count toward at_least.
        if (options.need_output && !fs::exists(stem + ".out")) continue;
        ++count;
        const std::string name = entry.path().filename().string();
        fs::copy_file(entry.path(), dir() / name, fs::copy_options::overwrite_existing);
        // NAME.in, when there is one, is the program's own standard input.
        const std::string input = fs::exists(stem + ".in") ? file_text(stem + ".in") : options.input;
        Run r = run("qx30", name, input, options.env);
        r.err = program_errors(r.err);
        EXPECT_EQ(r.out, file_text(stem + ".out")) << name;
        // std::stoi throws when the .status text does not begin with an integer.
        const int status = fs::exists(stem + ".status") ? std::stoi(file_text(stem + ".status")) : 0;
        EXPECT_EQ(r.status, status) << name << "\n" << r.err;
        if (fs::exists(stem + ".err")) {
            std::istringstream lines(file_text(stem + ".err"));
            // Each expected line need only appear somewhere in standard error, in any order; an
            // empty line always matches.
            for (std::string line; std::getline(lines, line);)
                EXPECT_NE(r.err.find(line), std::string::npos) << name << ": " << line << "\n" << r.err;
        } else {
            EXPECT_EQ(r.err, "") << name;
        }
        if (options.after) options.after(base, name);
    }
    EXPECT_GE(count, options.at_least) << area;
}

}  // namespace qxtest
