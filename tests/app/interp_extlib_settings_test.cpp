// The list of outside libraries lives in the settings file, which the
// program's own file statements may read but never change: a program that
// lists a library for itself finds it refused in that run and in the next.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "program_runner.h"
#include "shell_support.h"

namespace {

class ExtlibSettings : public qxtest::ShellTest {
protected:
    // Runs the lines as a program of the main program: each error is written
    // as e and its number, and the program goes on with the next line.
    Run trapped(const std::string& name, const std::string& lines) {
        write(name, "ON ERROR GOTO t\n" + lines + "END\nt: ? \"e\"; ERRNO\nRESUME NEXT\n");
        return run("qx30", name);
    }
};

TEST_F(ExtlibSettings, AProgramCannotListALibraryForItsNextRun) {
    const std::string lib = (qxtest::bin_dir() / "tests" / "qxextlib.so").string();
    const std::string ini = "[Outside Libraries]\nQXEXTLIB=" + lib + "\n";
    std::ofstream(dir() / "win" / "QX30.INI") << ini;
    const std::string widen =
        "l$ = \"LATE=" + lib + "\"\n" +
        std::string(
            "OPEN \"C:\\WIN\\QX30.INI\" FOR INPUT : INPUT LINE a$ : CLOSE INPUT : ? a$\n"
            "OPEN \"C:\\WIN\\QX30.INI\" FOR APPEND : ? l$ : CLOSE APPEND\n"
            "OPEN \"C:\\win\\qx30.ini\" FOR OUTPUT : CLOSE OUTPUT\n"
            "OPEN \"LATE.INI\" FOR OUTPUT : ? \"[Outside Libraries]\" : ? l$ : CLOSE OUTPUT\n"
            "COPY \"LATE.INI\" TO \"C:\\WIN\\QX30.INI\"\n"
            "DELETE \"C:\\WIN\\QX30.INI\"\n"
            "RENAME \"C:\\WIN\\QX30.INI\", \"C:\\WIN\\OLD.INI\"\n"
            "RENAME \"LATE.INI\", \"C:\\WIN\\QX30.INI\"\n"
            "REGISTER \"late\", \"twice\", \"AA\"\n"
            "? \"end\"\n");
    const auto first = trapped("WIDEN.QXP", widen);
    EXPECT_EQ(first.status, 0) << first.err;
    // Read, then refused: append 52, write 52, copy over it 138, delete 53,
    // rename away 91, rename another file in its place 91; REGISTER 165.
    EXPECT_EQ(first.out, "[Outside Libraries]\ne52\ne52\ne138\ne53\ne91\ne91\ne165\nend\n") << first.err;
    // The run's own settings are written as ever; the list is as it was.
    const std::string after = qxtest::file_text(dir() / "win" / "QX30.INI");
    EXPECT_EQ(after.rfind(ini, 0), 0u) << after;
    EXPECT_EQ(after.find("LATE"), std::string::npos) << after;
    // The next run reads the list as it was.
    const auto next = trapped("NEXT.QXP",
                              "REGISTER \"late\", \"twice\", \"AA\"\n"
                              "REGISTER \"qxextlib\", \"twice\", \"AA\" : ? CALL(\"twice\", 21)\n");
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.out, "e165\n42\n") << next.err;
}

}  // namespace
