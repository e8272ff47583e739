#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "testsupport.h"

namespace fs = std::filesystem;

class HiderunTest : public qxtest::TempDirTest {};

// A copy of the launcher in a folder without the run-time edition reports
// file not found (2) in its message box and ends with it; without a display
// the box's caption and text go to standard error.
TEST_F(HiderunTest, MissingRuntimeEditionReportsTwo) {
    fs::copy_file(qxtest::bin_dir() / "hiderun", dir() / "hiderun");
    fs::copy_file(qxtest::bin_dir() / "libqxplat.so", dir() / "libqxplat.so");
    std::string out;
    int rc = qxtest::run_command("cd " + dir().string() + " && QX_DISPLAY=headless ./hiderun ignored words 2>&1", &out);
    EXPECT_EQ(rc, 2);
    EXPECT_NE(out.find("[Error] Exec Failed, return code= 2"), std::string::npos) << out;
}

// With the run-time edition beside it, the launcher starts it with START.QXP,
// hidden, and ends with a success value.
TEST_F(HiderunTest, StartsTheRuntimeEditionHidden) {
    fs::copy_file(qxtest::bin_dir() / "hiderun", dir() / "hiderun");
    fs::copy_file(qxtest::bin_dir() / "libqxplat.so", dir() / "libqxplat.so");
    fs::path fake = dir() / "qxrts";
    {
        std::ofstream f(fake);
        f << "#!/bin/sh\necho \"$QX_CMDSHOW $*\" > " << (dir() / "started").string() << "\n";
    }
    fs::permissions(fake, fs::perms::owner_all);
    int rc = qxtest::run_command("cd " + dir().string() + " && QX_DISPLAY=headless ./hiderun");
    EXPECT_GT(rc, 31);
    // The started program may still be writing; wait for it to finish.
    qxtest::run_command("timeout 20 sh -c 'until [ -s " + (dir() / "started").string() + " ]; do :; done'");
    std::ifstream f(dir() / "started");
    std::string line;
    std::getline(f, line);
    EXPECT_EQ(line, "0 START.QXP");
}
