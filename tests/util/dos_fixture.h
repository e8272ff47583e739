// A temp folder mapped to drive D: for the DOS calls, with host-side helpers.
#pragma once
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "qxplat/dos.h"
#include "testsupport.h"

namespace qxtest {

// Read and write system calls and bytes this process has asked the OS for.
struct IoCount {
    uint64_t reads = 0, read_bytes = 0, writes = 0, write_bytes = 0;
    uint64_t text = 0;  // bytes of the counters' own text (read to take them)
};
inline IoCount io_now() {
    IoCount c;
    std::ifstream in("/proc/self/io");
    const std::string all((std::istreambuf_iterator<char>(in)), {});
    c.text = all.size();
    std::istringstream f(all);
    std::string key;
    uint64_t v;
    while (f >> key >> v) {
        if (key == "syscr:") c.reads = v;
        if (key == "rchar:") c.read_bytes = v;
        if (key == "syscw:") c.writes = v;
        if (key == "wchar:") c.write_bytes = v;
    }
    return c;
}

// What a piece of code asked of the OS, without the reading of the counters.
template <typename F>
IoCount io_during(F&& f) {
    io_now();  // the first reading may cost more than the others
    IoCount a = io_now(), b = io_now();
    f();
    IoCount c = io_now();
    // The text's length changes when a counter gains a digit: the bytes of
    // the reading before f are taken as they were.
    return {c.reads - b.reads - (b.reads - a.reads), c.read_bytes - b.read_bytes - b.text,
            c.writes - b.writes - (b.writes - a.writes),
            c.write_bytes - b.write_bytes - (b.write_bytes - a.write_bytes), 0};
}

class DosDirTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_EQ(qxplat::dos_map_drive(3, dir().c_str()), 0);
    }
    // The DOS path of a file in the temp folder.
    static std::string dos(const std::string& name) { return "D:\\" + name; }
    std::string host(const std::string& name) const { return (dir() / name).string(); }
    void write_host(const std::string& name, const std::string& bytes) const {
        std::ofstream o(host(name), std::ios::binary);
        o << bytes;
    }
    std::string read_host(const std::string& name) const {
        std::ifstream i(host(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(i), {});
    }
};

}  // namespace qxtest
