// Support of the shell's tests: a fresh shell in a folder of its own (its
// drive C:, Windows directory, running-copies folder and lock segment), and
// runs of the main program as a child process.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "qx/iconbar.h"
#include "qx/lock.h"
#include "qx/outwin.h"
#include "qxplat/dialogs.h"
#include "qxplat/dos.h"
#include "qxplat/headless.h"
#include "shell/headless.h"
#include "shell/ports.h"
#include "shell/shell.h"
#include "shell/toplevel.h"
#include "testsupport.h"

namespace qxtest {

class ShellTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::random_device rd;
        segment_ = "qxshell-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
        ::setenv("QX_LOCK_SEGMENT", segment_.c_str(), 1);
        ::setenv("QX_RUNTIME_DIR", (dir() / "run").c_str(), 1);
        ::setenv("QX_WINDIR", (dir() / "win").c_str(), 1);
        ::setenv("QX_DRIVE_C", dir().c_str(), 1);
        ::unsetenv("QX_ANSWERS");
        ::unsetenv("QXLOCAL");
        ::unsetenv("QX_SINGLEUSER");
        std::filesystem::create_directories(dir() / "win");
        saved_cwd_ = std::filesystem::current_path();
        source_root_ = std::filesystem::absolute(data_dir()).parent_path().parent_path();
        std::filesystem::current_path(dir());
        qxplat::dos_reset();
        qxplat::headless::reset();
        qx::uwin::register_window_classes();
        qx::ibar::register_window_classes();
        qxplat::headless::message_box_log();
        qx::shell::install_ports();
        qx::shell::reset_shell();
    }
    void TearDown() override {
        qx::shell::reset_shell();
        qxplat::headless::reset();
        qxlock::remove_segment(segment_.c_str());
        std::filesystem::current_path(saved_cwd_);
        qxplat::dos_reset();
        TempDirTest::TearDown();
    }
    // The source tree (the folder holding tests/ and examples/).
    const std::filesystem::path& source_root() const { return source_root_; }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir() / name, std::ios::binary) << text;
    }
    // A setting of [Quaxel] in QX30.INI.
    void setting(const std::string& key, const std::string& value) {
        std::ofstream(dir() / "win" / "QX30.INI", std::ios::app) << "[Quaxel]\n" << key << "=" << value << "\n";
    }

    // A run of the main program (qx30 or qxrts) in the test's folder.
    struct Run {
        int status = -1;
        std::string out, err;
    };
    Run run(const std::string& program, const std::string& args, const std::string& input = "",
            const std::string& env = "") {
        write("stdin.txt", input);
        std::string cmd = "cd '" + dir().string() + "' && " + env + " timeout 60 '" + (bin_dir() / program).string() +
                          "' " + args + " < stdin.txt 2> stderr.txt";
        Run r;
        r.status = run_command(cmd, &r.out);
        std::ifstream f(dir() / "stderr.txt");
        r.err.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        return r;
    }

private:
    std::string segment_;
    std::filesystem::path saved_cwd_;
    std::filesystem::path source_root_;
};

}  // namespace qxtest
