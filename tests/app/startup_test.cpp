#include <gtest/gtest.h>

#include <map>
#include <set>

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
