// Programs of tests/programs/qbuf run through the main program: what each
// prints, its exit status and messages, and the files it must not write.
#include <sstream>

#include "program_runner.h"

namespace {

using QbufPrograms = qxtest::ProgramsTest;

TEST_F(QbufPrograms, EachProgramWritesWhatItShould) {
    // NAME.absent lists the files the program must not write.
    const auto absent = [this](const std::filesystem::path& base, const std::string& name) {
        std::istringstream files(qxtest::file_text(base.string() + ".absent"));
        for (std::string file; std::getline(files, file);)
            EXPECT_FALSE(std::filesystem::exists(dir() / file)) << name << ": " << file;
    };
    run_programs("qbuf", {.at_least = 2, .after = absent});
}

}  // namespace
