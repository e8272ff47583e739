// Runs the programs of a folder tests/programs/<area> through the main
// program: each NAME.qxp is copied into the test's folder and run as
// `qx30 NAME.qxp` (standard input NAME.in when there is one, else the
// options' input); what it prints must be NAME.out, its exit status
// NAME.status (0 when absent), and each line of NAME.err must be in its
// standard error (which must be empty when NAME.err is absent).
#pragma once
#include <filesystem>
#include <functional>
#include <string>

#include "shell_support.h"

namespace qxtest {

// The whole content of a file (empty when it cannot be read).
std::string file_text(const std::filesystem::path& p);

// Standard error without the leak checker's list of the suppressions it
// used (sanitizer builds), which is no message of the program.
std::string program_errors(std::string err);

// What the programs of one folder need beyond the common run.
struct ProgramOptions {
    std::string env;            // assignments put before the command, e.g. QX_CLOCK='...'
    std::string input;          // standard input of every run
    bool copy_folder = false;   // copy every file of the folder (the files the programs read)
    bool need_output = false;   // run only the programs that have a NAME.out
    int at_least = 1;           // the least number of programs run
    // Further checks of one program after its run: base is the folder's
    // path of the program without its extension, name its file name.
    std::function<void(const std::filesystem::path& base, const std::string& name)> after;
};

class ProgramsTest : public ShellTest {
protected:
    void run_programs(const std::string& area, const ProgramOptions& options = {});
};

}  // namespace qxtest
