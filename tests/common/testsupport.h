// Support shared by the tests.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace qxtest {

// A fresh temporary folder per test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

// Folder of the built program and its libraries (build/bin).
std::filesystem::path bin_dir();
// Folder of the fixture files (tests/data).
std::filesystem::path data_dir();

// Runs a command line through the shell; returns its exit status and, when
// out is given, what it wrote to standard output.
int run_command(const std::string& cmd, std::string* out = nullptr);

}  // namespace qxtest
