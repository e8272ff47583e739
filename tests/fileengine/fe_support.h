// Sessions and file objects in a test's own folder.
#pragma once
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "qx/fileengine.h"
#include "testsupport.h"

namespace fetest {

// The DOS name of a host path (drive Z: is the host's root).
inline std::string dos_name(const std::filesystem::path& p) {
    std::string s = "Z:" + p.string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void write_file(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

class SessionTest : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        ASSERT_EQ(qx::fe::session_create(&session), 0);
    }
    void TearDown() override {
        qx::fe::session_destroy(session);
        TempDirTest::TearDown();
    }
    // A file object named after a base name in the test's folder.
    FILEOBJECT* object(const std::string& base) {
        FILEOBJECT* f = nullptr;
        EXPECT_EQ(FILENEWOBJ(session, dos_name(dir() / (base + ".QXF")).c_str(), nullptr, nullptr, 0,
                             nullptr, &f, 0),
                  0);
        return f;
    }
    // Reads a definition file with the native procedures.
    uint16_t read_def(FILEOBJECT* f) {
        return FILEREADDEF(f, FILEDEFINEFIELD, FILEDEFINEINDEX, FILEADDFIELDREF, nullptr);
    }
    FILESESSION* session = nullptr;
};

}  // namespace fetest
