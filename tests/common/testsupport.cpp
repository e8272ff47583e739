/*
 * Gives each test its own temporary folder and removes it afterwards, finds the folders of the
 * built program and the fixture files, and runs shell command lines while capturing their output.
 * Environment variables override the default folders.
 */
#include "testsupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace qxtest {

void TempDirTest::SetUp() {
    // Programs the tests start draw on the virtual screen, whatever
    // display the shell running the tests has.
    ::setenv("QX_DISPLAY", "headless", 1);
    std::random_device rd;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and a random number keep names apart when runs overlap or a test repeats.
    std::string name = std::string("qxtest-") + info->test_suite_name() + "-" + info->name() + "-" +
                       std::to_string(::getpid()) + "-" + std::to_string(rd());
    // A slash in a test name would otherwise create nested folders.
    for (char& c : name)
        if (c == '/') c = '_';
    dir_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::create_directories(dir_);
}

void TempDirTest::TearDown() {
    std::error_code ec;
    // The error_code form means a failed removal does not throw during teardown.
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

std::filesystem::path bin_dir() {
    if (const char* b = std::getenv("QX_BIN")) return b;
    char buf[4096];
    // One byte is kept free because readlink does not add a terminator.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    // This takes the folder two levels above the executable, so /b/bin/t/run gives /b/bin.
    return std::filesystem::path(buf).parent_path().parent_path();
}

std::filesystem::path data_dir() {
    if (const char* d = std::getenv("QX_TEST_DATA")) return d;
    return "tests/data";
}

int run_command(const std::string& cmd, std::string* out) {
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        if (out) out->append(buf, n);
    int st = ::pclose(p);
    // A command ended by a signal gives -1, the same as a failed popen.
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace qxtest
