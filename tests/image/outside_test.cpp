// Outside image readers, through the test reader library beside the tests.
#include <gtest/gtest.h>

#include <filesystem>

#include "image_fixture.h"
#include "qxplat/gdi.h"
#include "qxplat/module.h"

namespace {

using namespace qxtest;

// The library's host folder written as a path on drive Z:, with every slash turned into a
// backslash.
std::string library_path() {
    std::string host = (std::filesystem::canonical(bin_dir()) / "tests").string();
    std::string dos = "Z:" + host + "\\QXTESTRD.DLL";
    for (char& c : dos)
        if (c == '/') c = '\\';
    return dos;
}

// The library as the tests see it: its log and its init answer.
struct ReaderLibrary {
    // Loaded as each test object is built; SetUp asserts the handle is 32 or more.
    qxplat::HINSTANCE module = qxplat::LoadLibrary(library_path().c_str());
    // Looks the export up on each call; without it the log is empty.
    std::string log() const {
        auto f = reinterpret_cast<const char* (*)()>(qxplat::GetProcAddress(module, "QXTESTRD_LOG"));
        return f ? f() : "";
    }
    // Sets the answer the library's init entry gives; the tests show it also clears the log.
    void reset(int16_t init_answer) const {
        auto f = reinterpret_cast<void (*)(int16_t)>(qxplat::GetProcAddress(module, "QXTESTRD_RESET"));
        if (f) f(init_answer);
    }
};

std::string current_dir() {
    char buf[128] = {};
    PATHCURDIR(buf);
    return buf;
}

class OutsideTest : public ImageTest {
protected:
    void SetUp() override {
        ImageTest::SetUp();
        // A handle below 32 means the load failed.
        ASSERT_GE(lib.module, 32u) << library_path() << ": " << qxplat::module_last_error();
        // Init answers 5 at first, so no test starts with an init entry that has answered zero.
        lib.reset(5);
        write("PICT.TRD", Bytes(10, 1));
    }
    // Registers (again) a reader of the test library, ready to be loaded.
    uint16_t reader(const char* ext, const char* prefix, const std::string& library = library_path()) {
        // Builds a reader record for ext, library and prefix, registers it, then asks CANREAD for
        // the id now tied to the extension. The extension is copied into a writable 6-byte buffer,
        // so it can have at most five characters.
        IMAGEREADER r = qx::image::make_reader(ext, library.c_str(), prefix, 1);
        EXPECT_EQ(REGISTERREADER(&r), 0);
        char e[6];
        std::strcpy(e, ext);
        return uint16_t(CANREAD(e, 0, nullptr));
    }
    ReaderLibrary lib;
};

TEST_F(OutsideTest, TheExtendedReadEntryIsPreferred) {
    uint16_t id = reader(".TR1", "BOTH");
    // The test expects outside readers to get ids above 8.
    ASSERT_GT(id, 8);
    Read r = read("PICT.TRD,grey please", id, RDI_CROP_TL, 5, 7);
    ASSERT_EQ(r.result, 1) << lib.log();
    // The log shows what the extended entry got: the block's size, version 1, the name without
    // options, the options, the size asked, 96 per inch when no resolution is given, the flags as
    // a number and the reader id.
    std::string want = "BOTH_READEXT size=" + std::to_string(sizeof(READEXTBLOCK)) +
                       " version=1 name=D:\\PICT.TRD options=grey please size=5x7 res=96 flags=128 zero=0 reader=" +
                       std::to_string(id) + ";";
    EXPECT_EQ(lib.log(), want);
    EXPECT_EQ(r.rec.kind, IMAGE_BITMAP);
    EXPECT_EQ(r.rec.reader, id);
    // Without a draw entry the built-in drawing serves it.
    qxplat::HDC dc = qxplat::CreateCompatibleDC(0);
    qxplat::HBITMAP bm = qxplat::CreateBitmap(4, 4, 1, 32, nullptr);
    qxplat::HGDIOBJ old = qxplat::SelectObject(dc, bm);
    qxplat::RECT rect{0, 0, 1, 1};
    EXPECT_EQ(DRAWIMAGE(dc, r.handle, &rect, nullptr, DRI_STRETCH, nullptr), 1);
    EXPECT_EQ(qxplat::GetPixel(dc, 0, 1) & 0xFFFFFF, qxplat::RGB(255, 0, 0));
    qxplat::SelectObject(dc, old);
    qxplat::DeleteObject(bm);
    qxplat::DeleteDC(dc);
    // Its own free entry frees it.
    EXPECT_EQ(FREEIMAGE(r.handle), 0);
    // Cleared so TearDown does not free the handle a second time.
    handles_.clear();
    EXPECT_NE(lib.log().find("BOTH_FREE;"), std::string::npos);
    // Only the extended read entry ran, never the plain one.
    EXPECT_EQ(lib.log().find("BOTH_READ;"), std::string::npos);
    // No options after the comma: none handed over.
    lib.reset(0);
    EXPECT_EQ(read("PICT.TRD,", id).result, 1);
    EXPECT_NE(lib.log().find("options=(none)"), std::string::npos) << lib.log();
}

TEST_F(OutsideTest, TheInitEntryRunsUntilItAnswersZero) {
    uint16_t id = reader(".TR2", "LATE");
    // While init answers 5, RDIMAGE hands that answer back instead of reading.
    EXPECT_EQ(read("PICT.TRD", id).result, 5);
    EXPECT_EQ(lib.log(), "LATE_INIT id=" + std::to_string(id) + " ext=.TR2;");
    // The next read runs init again and gets 5 again.
    EXPECT_EQ(read("PICT.TRD", id).result, 5);
    lib.reset(0);
    // Once init answers 0 the same read goes on to the read entry.
    EXPECT_EQ(read("PICT.TRD", id).result, 1);
    EXPECT_EQ(lib.log(), "LATE_INIT id=" + std::to_string(id) + " ext=.TR2;LATE_READ name=D:\\PICT.TRD;");
    lib.reset(7);
    // After init has answered 0 it is not called again, whatever it would answer now.
    EXPECT_EQ(read("PICT.TRD", id).result, 1);
    EXPECT_EQ(lib.log(), "LATE_READ name=D:\\PICT.TRD;");
}

TEST_F(OutsideTest, ALibraryWithoutReadEntriesAnswersMinusFive) {
    uint16_t id = reader(".TR3", "NONE");
    // NONE gives no read entries, so both reads answer -5 and nothing is logged, not even init.
    EXPECT_EQ(read("PICT.TRD", id).result, -5);
    EXPECT_EQ(read("PICT.TRD", id).result, -5);
    EXPECT_EQ(lib.log(), "");
    // Thirteen characters of a prefix count.
    uint16_t cut = reader(".TR5", "LATEXXXXXXXXXXXXX");
    EXPECT_EQ(read("PICT.TRD", cut).result, -5);
}

TEST_F(OutsideTest, AFailedLoadLeavesTheCurrentDirectoryAsItWas) {
    std::filesystem::create_directory(dir() / "SUB");
    ASSERT_EQ(PATHCHANGEDIR("D:\\"), 0);
    std::string before = current_dir();
    // The library is registered under a path where no file exists yet.
    uint16_t id = reader(".TR4", "BOTH", "D:\\SUB\\NOLIB.DLL");
    // -4 for a library that fails to load.
    EXPECT_EQ(read("PICT.TRD", id).result, -4);
    EXPECT_EQ(current_dir(), before);
    // A library that failed is tried again at the next read.
    std::filesystem::copy_file(bin_dir() / "tests" / "qxtestrd.so", dir() / "SUB" / "nolib.so");
    // The failed load was not remembered, and the directory is again left as it was.
    EXPECT_EQ(read("PICT.TRD", id).result, 1);
    EXPECT_EQ(current_dir(), before);
}

}  // namespace
