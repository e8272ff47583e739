// The differential check of the interpreter, bounded: generated programs
// run through headless qx30 with the fast paths on and off, with and
// without virtual time, and agree in everything they print and in their
// exit status.
#include <gtest/gtest.h>

#include "differ.h"
#include "generator.h"
#include "testsupport.h"

namespace {

using qxtest::TempDirTest;

TEST(InterpDiffGenerator, TheSameSeedGivesTheSameProgram) {
    EXPECT_EQ(qxdiff::generate_program(7), qxdiff::generate_program(7));
    EXPECT_NE(qxdiff::generate_program(7), qxdiff::generate_program(8));
    // The final listing and the tail that hands over.
    EXPECT_NE(qxdiff::generate_program(9, "RUN \"P0002.QXP\"").find("fin: MEMORY GLOBAL\nRUN \"P0002.QXP\"\n"),
              std::string::npos);
}

using InterpDiff = TempDirTest;

// A batch goes on after a program that stops on an error it does not trap.
TEST_F(InterpDiff, ABatchGoesOnAfterAnUntrappedError) {
    const qxdiff::Outcome o = qxdiff::run_batch(qxtest::bin_dir() / "qx30", dir() / "b",
                                                {"? 1 / 0\nDIM a%(1)\na%(5) = 1\nfin: MEMORY GLOBAL\nEND\n",
                                                 "x$ = \"two\"\nfin: MEMORY GLOBAL\nEND\n"},
                                                {true, true});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("#P0001.QXP\n0\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("#restart P0001.QXP 4\n#P0002.QXP\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("x$ = \"two\""), std::string::npos) << o.out;
    EXPECT_NE(o.err.find("Invalid subscript for array"), std::string::npos) << o.err;
}

// Thousands of programs, every way alike.
TEST_F(InterpDiff, GeneratedProgramsRunAlikeEveryWay) {
    qxdiff::CheckOptions o;
    o.qx30 = qxtest::bin_dir() / "qx30";
    o.work = dir();
    o.first_seed = 1;
    const qxdiff::CheckResult r = qxdiff::check(o, 2000);
    EXPECT_EQ(r.programs, 2000u);
    for (const qxdiff::Finding& f : r.findings) ADD_FAILURE() << qxdiff::describe(f);
}

}  // namespace
