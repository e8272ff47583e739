// Programs of tests/programs/events run through the main program on a
// virtual clock: timer events, event classes, DATA, GET and WAIT, SET and the
// utility statements, QUIT; what each prints, its exit status and messages.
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
// used (sanitizer builds).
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

using InterpEventsPrograms = ShellTest;

TEST_F(InterpEventsPrograms, EachProgramWritesWhatItShould) {
    const auto folder = source_root() / "tests" / "programs" / "events";
    // The programs and the files they read.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        std::filesystem::copy_file(entry.path(), dir() / entry.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing);
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".qxp") continue;
        ++count;
        const std::string name = entry.path().filename().string();
        const std::string base = (entry.path().parent_path() / entry.path().stem()).string();
        Run r = run("qx30", name, "", "QX_CLOCK='2024-01-01 10:00:00'");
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
    EXPECT_GE(count, 20);
}

// ASK types the next line of standard input (at most its length); an ASK
// when no more input can come is a break.
TEST_F(InterpEventsPrograms, AskTakesALineOfStandardInput) {
    write("ASK.QXP", "ASK \"name? \"; n$\n? \"[\" + n$ + \"]\"\nASK & 3 \"code? \"; c$\n? \"[\" + c$ + \"]\"\n"
                     "ASK \"more? \"; m$\n");
    const Run r = run("qx30", "ASK.QXP", "Ada Lovelace\nabcdef\n", "QX_CLOCK='2024-01-01 10:00:00'");
    EXPECT_EQ(r.out, "name? Ada Lovelace\n[Ada Lovelace]\ncode? abc\n[abc]\nmore? \n");
    EXPECT_EQ(r.status, 1);
}

// ASK's position clause is LOCATE's: column first, counted from 1.
TEST_F(InterpEventsPrograms, AskPlacesItsPromptAsLocateDoes) {
    write("AT.QXP", "? \"abcdef\";\nASK @ 3 \"x\"; n$\n? \"[\" + n$ + \"]\"\nASK @ 0 \"y\"; m$\n");
    const Run r = run("qx30", "AT.QXP", "1\n2\n", "QX_CLOCK='2024-01-01 10:00:00'");
    // Standard output mirrors the prompt and the answer at column 3.
    EXPECT_EQ(r.out, "abcdef\n  x1\n[1]\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Invalid parameter"), std::string::npos) << r.err;
}

// WAIT with a reference takes a typed key (for a number, the first digit).
TEST_F(InterpEventsPrograms, WaitTakesATypedKey) {
    write("WK.QXP", "WAIT k$ : ? \"[\" + k$ + \"]\"\nWAIT d% : ? d%\nGET r$ : ? ASC(r$)\n");
    const Run r = run("qx30", "WK.QXP", "xy\na7\n", "QX_CLOCK='2024-01-01 10:00:00'");
    EXPECT_EQ(r.out, "[x]\n7\n13\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
