// Form files built and kept by the tests: little-endian bytes made by hand,
// and a folder of its own mapped as drive T: for each test.
#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "form_host.h"
#include "qxplat/dos.h"

namespace formtest {

// Little-endian bytes built by hand from the format's tables.
struct Bytes {
    // The bytes in the order they were written; every writer appends to the end and returns *this,
    // so calls chain.
    std::vector<uint8_t> b;
    Bytes& w8(unsigned v) {
        b.push_back(uint8_t(v));
        return *this;
    }
    // Low byte first: w16(0x1234) appends 0x34 then 0x12, and w32 writes its low word first, so
    // w32(0x12345678) gives 78 56 34 12.
    Bytes& w16(unsigned v) { return w8(v & 0xFF).w8((v >> 8) & 0xFF); }
    Bytes& w32(uint32_t v) { return w16(v & 0xFFFF).w16(v >> 16); }
    Bytes& text(const std::string& s) {
        for (char c : s) w8(uint8_t(c));
        return *this;
    }
    // Writes exactly n bytes: s is cut if it is longer and padded with zeros if it is shorter. So
    // field("Arial", 32) gives five letters and 27 zeros, and a string of length n gets no NUL.
    Bytes& field(const std::string& s, size_t n) {
        for (size_t i = 0; i < n; ++i) w8(i < s.size() ? uint8_t(s[i]) : 0);
        return *this;
    }
    Bytes& zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    Bytes& append(const Bytes& o) {
        b.insert(b.end(), o.b.begin(), o.b.end());
        return *this;
    }
};

class FileTest : public FormTest {
protected:
    // The folder name holds the process id and the test name, so two processes or two tests never
    // share files. The base SetUp runs first.
    void SetUp() override {
        FormTest::SetUp();
        dir_ = std::filesystem::temp_directory_path() /
               ("qxform-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
        // Drive numbers count from A as 0, so 19 is the letter the tests' paths use.
        qxplat::dos_map_drive(19, dir_.c_str());  // T:
    }
    // Reverses SetUp: the drive is unmapped before its folder is deleted, and the base tears down
    // last.
    void TearDown() override {
        qxplat::dos_map_drive(19, nullptr);
        std::filesystem::remove_all(dir_);
        FormTest::TearDown();
    }
    // Reads the whole file from the test folder. A missing file gives an empty vector, because the
    // iterator over a failed stream is at its end at once.
    std::vector<uint8_t> bytes(const char* name) {
        std::ifstream in(dir_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Creates or truncates the file and writes b exactly as given.
    void put_file(const char* name, const std::vector<uint8_t>& b) {
        std::ofstream out(dir_ / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }

    std::filesystem::path dir_;
};

}  // namespace formtest
