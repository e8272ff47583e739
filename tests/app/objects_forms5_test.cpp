// Forms written as programs and built again by them (the programs of
// tests/programs/objforms5): what each prints, and the text of the program
// it had its form written as.
#include <fstream>
#include <regex>
#include <sstream>

#include "program_runner.h"
#include "qx/cruncher.h"

namespace {

namespace fs = std::filesystem;

// The lines of a written program as text (its header left out), the date
// of the procedure's remark as <date>.
std::string program_text(const fs::path& file) {
    std::istringstream in(qxtest::file_text(file));
    std::string out, line;
    bool header = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (header) {
            header = false;
            continue;
        }
        out += qx::uncrunch_line(line) + "\n";
    }
    return std::regex_replace(out, std::regex("REM +[A-Za-z]{3}/[0-9]{2}/[0-9]{4}"), "REM <date>");
}

class FormsAsPrograms : public qxtest::ProgramsTest {};

TEST_F(FormsAsPrograms, EachProgramWritesWhatItShould) {
    qxtest::ProgramOptions options;
    options.at_least = 3;
    options.after = [&](const fs::path& base, const std::string& name) {
        const fs::path golden = base.string() + ".prog";
        if (!fs::exists(golden)) return;
        std::istringstream lines(qxtest::file_text(golden));
        std::string written;
        std::getline(lines, written);
        const std::string want((std::istreambuf_iterator<char>(lines)), std::istreambuf_iterator<char>());
        const std::string got = program_text(dir() / written);
        if (std::getenv("QX_UPDATE_GOLDEN"))
            std::ofstream(golden, std::ios::binary) << written << "\n" << got;
        EXPECT_EQ(got, want) << name;
        // A form built again by its program is written as the same program.
        const fs::path again = dir() / (fs::path(written).stem().string() + "AGAIN.QXP");
        if (fs::exists(again)) {
            const std::string stem = fs::path(written).stem().string();
            std::string text = program_text(again);
            text = std::regex_replace(text, std::regex(stem + "AGAIN"), stem);
            EXPECT_EQ(text, got) << name;
        }
    };
    run_programs("objforms5", options);
}

}  // namespace
