#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "shell_support.h"
#include "testsupport.h"

// Every deliverable links only along the system's link graph (plus the
// platform layer and system libraries).
TEST(Startup, LinksOnlyAlongTheLinkGraph) {
    const std::map<std::string, std::set<std::string>> allowed = {
        {"qx30", {"util", "lock", "data", "file", "uwin", "dial", "ibar", "imag", "form", "rept"}},
        {"qxrts", {"util", "lock", "data", "file", "uwin", "dial", "ibar", "imag", "form", "rept"}},
        {"libqxutil30.so", {}},
        {"libqxlock30.so", {}},
        {"libqxdata30.so", {}},
        {"libqxfile30.so", {"util", "lock"}},
        {"libqxuwin30.so", {"util", "data", "file"}},
        {"libqxdial30.so", {"util"}},
        {"libqxibar30.so", {"util", "imag", "data", "uwin"}},
        {"libqximag30.so", {"util", "uwin"}},
        {"libqxform30.so", {"util", "data", "imag", "file", "uwin", "ibar"}},
        {"libqxrept30.so", {"util", "data", "uwin", "lock", "form", "file"}},
        {"qxcasd30.so", {"util", "data"}},
        {"hiderun", {}},
    };
    for (const auto& [file, libs] : allowed) {
        std::string out;
        ASSERT_EQ(qxtest::run_command("readelf -d " + (qxtest::bin_dir() / file).string(), &out), 0) << file;
        // Lines like: (NEEDED) Shared library: [libqxutil30.so]
        for (size_t at = out.find("[libqx"); at != std::string::npos; at = out.find("[libqx", at + 1)) {
            size_t line = out.rfind('\n', at);
            if (out.substr(line + 1, at - line).find("NEEDED") == std::string::npos) continue;
            std::string lib = out.substr(at + 6, 4);
            if (lib == "plat") continue;
            EXPECT_TRUE(libs.count(lib)) << file << " links libqx" << lib;
        }
    }
    std::string out;
    ASSERT_EQ(qxtest::run_command("ldd " + (qxtest::bin_dir() / "qx30").string(), &out), 0);
    EXPECT_EQ(out.find("not found"), std::string::npos) << out;
}

// The drawing, hashing and typed-call libraries are bound on first use: no
// deliverable lists them, and a headless run that uses none maps none.
namespace {
const char* const kBoundOnUse[] = {"libpng", "libfreetype", "libfontconfig", "libsodium", "libffi", "libcairo",
                                   "libSDL2"};
}  // namespace

TEST(Startup, BoundOnUseLibrariesAreNotLinked) {
    for (const char* file : {"qx30", "qxrts", "libqxplat.so", "libqxdata30.so", "libqxfile30.so"}) {
        std::string out;
        ASSERT_EQ(qxtest::run_command("readelf -d " + (qxtest::bin_dir() / file).string(), &out), 0) << file;
        for (const char* lib : kBoundOnUse) EXPECT_EQ(out.find(lib), std::string::npos) << file << " links " << lib;
    }
}

class StartupRun : public qxtest::ShellTest {};

TEST_F(StartupRun, AnEmptyHeadlessRunMapsNoLibraryItDoesNotUse) {
    write("E.QXP", "END\n");
    const Run r = run("qx30", "E.QXP", "", "QX_DISPLAY=headless LD_DEBUG=files");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.err.find("file=libqxplat.so"), std::string::npos) << "the loader reports no files";
    for (const char* lib : {"libfreetype", "libfontconfig", "libsodium", "libffi", "libcairo", "libSDL2"})
        EXPECT_EQ(r.err.find(lib), std::string::npos) << lib;
}

// The programs list the C runtime libraries before ours, which is sound only
// while no library of ours exports a C name that one of them defines.
TEST(Startup, NoExportTakesANameOfTheRuntimeLibraries) {
    auto c_names = [](const std::string& file, std::set<std::string>* names) {
        std::string out;
        if (qxtest::run_command("nm -D --defined-only '" + file + "'", &out) != 0) return false;
        std::istringstream in(out);
        std::string line;
        while (std::getline(in, line)) {
            std::string name = line.substr(line.rfind(' ') + 1);
            name = name.substr(0, name.find('@'));
            if (!name.empty() && name.compare(0, 2, "_Z") != 0) names->insert(name);
        }
        return true;
    };
    std::set<std::string> runtime;
    std::string ldd;
    ASSERT_EQ(qxtest::run_command("ldd " + (qxtest::bin_dir() / "qx30").string(), &ldd), 0);
    for (const char* lib : {"libstdc++.so.6", "libm.so.6", "libgcc_s.so.1", "libc.so.6"}) {
        size_t at = ldd.find(std::string(lib) + " => ");
        ASSERT_NE(at, std::string::npos) << lib;
        at += std::strlen(lib) + 4;
        ASSERT_TRUE(c_names(ldd.substr(at, ldd.find(' ', at) - at), &runtime)) << lib;
    }
    ASSERT_GT(runtime.count("malloc"), 0u);
    for (const char* file : {"qx30", "qxrts", "libqxutil30.so", "libqxlock30.so", "libqxdata30.so", "libqxfile30.so",
                             "libqxuwin30.so", "libqxdial30.so", "libqxibar30.so", "libqximag30.so", "libqxform30.so",
                             "libqxrept30.so", "libqxplat.so"}) {
        std::set<std::string> ours;
        ASSERT_TRUE(c_names((qxtest::bin_dir() / file).string(), &ours)) << file;
        // A program's copies of the runtime's data (stdout) are found in the
        // program, which the loader always looks in first.
        std::string relocs;
        ASSERT_EQ(qxtest::run_command("readelf -rW " + (qxtest::bin_dir() / file).string(), &relocs), 0);
        std::istringstream in(relocs);
        for (std::string line; std::getline(in, line);)
            if (line.find("R_X86_64_COPY") != std::string::npos) {
                std::istringstream fields(line);
                std::string offset, info, type, value, name;
                fields >> offset >> info >> type >> value >> name;
                ours.erase(name.substr(0, name.find('@')));
            }
        for (const std::string& name : ours) EXPECT_EQ(runtime.count(name), 0u) << file << " exports " << name;
    }
}

// A desktop window asked for that cannot be made ends the start with status
// 2 and the reason, with or without a program (no copy runs on unseen);
// without QX_DISPLAY a display that cannot be reached leaves the program
// running without one, as said on standard error.
TEST_F(StartupRun, AWindowThatCannotBeMadeEndsTheStart) {
    int number = 4000 + int(::getpid() % 1000);
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
           std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
        ++number;
    std::filesystem::create_directories(dir() / "xdg");
    const std::string nowhere = "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_RUNTIME_DIR='" + (dir() / "xdg").string() +
                                "' DISPLAY=:" + std::to_string(number);
    write("P.QXP", "? \"hello\"\n");
    struct Case {
        std::string env, args;
    };
    for (const Case& c : {Case{nowhere + " QX_DISPLAY=sdl", "P.QXP"}, Case{nowhere + " QX_DISPLAY=sdl", ""},
                          Case{nowhere + " QX_DISPLAY=sdl SDL_VIDEODRIVER=dummy", "P.QXP"}}) {
        const Run r = run("qx30", c.args, "", c.env);
        EXPECT_EQ(r.status, 2) << c.env << " " << c.args << "\n" << r.err;
        EXPECT_EQ(r.out, "") << c.env;
        EXPECT_NE(r.err.find("Quaxel: the desktop window cannot be opened: "), std::string::npos) << r.err;
    }
    const Run r = run("qx30", "P.QXP", "", nowhere + " QX_DISPLAY=");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "hello\n");
    EXPECT_NE(r.err.find("running without one"), std::string::npos) << r.err;
}
