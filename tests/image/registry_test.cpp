// The reader registry and the image exports.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "forked_copy.h"
#include "image_fixture.h"

namespace {

using namespace qxtest;

// Runs checks in a fresh copy of the test program, whose registry starts
// empty; the copy's complaint, if any, is its message.
template <typename F>
void in_fresh_process(F body) {
    // The threadsafe style starts the child by re-running the test binary and only this test, so
    // the reader registry inside it has seen no earlier test and no earlier REGISTERIMAGETYPES.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A non-empty complaint is written to stderr and the child exits with 1. That fails
    // ExitedWithCode(0), and the complaint shows in the failure output. The empty pattern accepts
    // any stderr text.
    EXPECT_EXIT(
        {
            std::string complaint = body();
            if (!complaint.empty()) {
                // std::_Exit skips atexit handlers and static destructors, so the child ends at
                // once with the chosen code.
                std::fputs(complaint.c_str(), stderr);
                std::_Exit(1);
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// Each argument is evaluated once. On a mismatch the macro returns the message from the enclosing
// function, so it works only inside the lambdas passed to in_fresh_process, which return
// std::string.
#define CHECK_EQ(a, b)                                                                       \
    do {                                                                                     \
        auto va = (a);                                                                       \
        auto vb = (b);                                                                       \
        if (!(va == vb)) {                                                                   \
            std::ostringstream o;                                                            \
            o << #a << " is " << va << ", expected " << vb;                                  \
            return o.str();                                                                  \
        }                                                                                    \
    } while (0)

// CANREAD has three uses. With a null buffer it gives the number of readers. With a buffer and an
// id it fills that reader's extension and flags and returns the id. With an extension and id 0 it
// returns the matching id, or 0 when nothing matches.
TEST(Registry, StartsEmptyAndHoldsTheEightBuiltInReaders) {
    in_fresh_process([]() -> std::string {
        CHECK_EQ(CANREAD(nullptr, 0, nullptr), 0);
        CHECK_EQ(REGISTERIMAGETYPES(), 0);
        CHECK_EQ(CANREAD(nullptr, 0, nullptr), 8);
        char ext[5] = {};
        uint16_t flags = 0;
        CHECK_EQ(CANREAD(ext, 8, &flags), 8);
        CHECK_EQ(std::string(ext), std::string(".EPS"));
        // Flags are checked as plain numbers: 3 for ".EPS" and 1 for ".WMF".
        CHECK_EQ(flags, 3);
        CHECK_EQ(CANREAD(ext, 6, &flags), 6);
        CHECK_EQ(std::string(ext), std::string(".WMF"));
        CHECK_EQ(flags, 1);
        // Id 9 lies past the eight built-in readers, so the answer is 0.
        CHECK_EQ(CANREAD(ext, 9, &flags), 0);
        char tif[] = ".tif";
        // The lookup ignores case, so ".tif" finds ".TIF" at id 7.
        CHECK_EQ(CANREAD(tif, 0, &flags), 7);
        char none[] = ".XYZ";
        CHECK_EQ(CANREAD(none, 0, &flags), 0);
        return "";
    });
}

// Registering ".bmp" again leaves the count at 8 and keeps id 1. The extension now reads back in
// the new spelling, ".bmp", and ".Bmp" still matches it.
TEST(Registry, ReRegisteringAnExtensionKeepsItsIdAndEntries) {
    in_fresh_process([]() -> std::string {
        CHECK_EQ(REGISTERIMAGETYPES(), 0);
        IMAGEREADER bmp = qx::image::make_reader(".bmp", "C:\\READERS\\QXIRDR30.DLL", "QXBMP", 1);
        CHECK_EQ(REGISTERREADER(&bmp), 0);
        CHECK_EQ(CANREAD(nullptr, 0, nullptr), 8);
        char ext[] = ".Bmp";
        uint16_t flags = 0;
        CHECK_EQ(CANREAD(ext, 0, &flags), 1);
        CHECK_EQ(flags, 1);
        char out[5] = {};
        CHECK_EQ(CANREAD(out, 1, &flags), 1);
        CHECK_EQ(std::string(out), std::string(".bmp"));
        return "";
    });
}

// Adding four readers to the eight gives 12. Ids follow registration order, and each id maps both
// ways between id and extension.
TEST(Registry, GrowsByTenAndKeepsEveryId) {
    in_fresh_process([]() -> std::string {
        CHECK_EQ(REGISTERIMAGETYPES(), 0);
        std::vector<IMAGEREADER> more;
        for (const char* e : {".PNG", ".JPG", ".PCD", ".XYZ"}) more.push_back(qx::image::make_reader(e, "R.DLL", "R", 1));
        CHECK_EQ(REGISTERREADERLIST(more.data(), int16_t(more.size())), 0);
        CHECK_EQ(CANREAD(nullptr, 0, nullptr), 12);
        const char* all[] = {".BMP", ".PCX", ".TGA", ".GIF", ".IMG", ".WMF", ".TIF", ".EPS", ".PNG", ".JPG", ".PCD", ".XYZ"};
        for (uint16_t id = 1; id <= 12; ++id) {
            char ext[5] = {};
            CHECK_EQ(CANREAD(ext, id, nullptr), int16_t(id));
            CHECK_EQ(std::string(ext), std::string(all[id - 1]));
            char look[6];
            std::strcpy(look, all[id - 1]);
            CHECK_EQ(CANREAD(look, 0, nullptr), int16_t(id));
        }
        // A count of zero or below registers nothing and still answers 0.
        CHECK_EQ(REGISTERREADERLIST(more.data(), 0), 0);
        CHECK_EQ(REGISTERREADERLIST(more.data(), -3), 0);
        return "";
    });
}

class RegistryRead : public ImageTest {};

// The name passed in is "PICT.PCX,opt", yet the read succeeds, so only "PICT.PCX" is opened. The
// record carries the returned handle and the reader id.
TEST_F(RegistryRead, TheFilePartEndsAtTheFirstComma) {
    write("PICT.PCX", fixture("pal16.pcx"));
    Read r = read("PICT.PCX,opt", READER_PCX);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.rec.width, 19);
    EXPECT_NE(r.handle, 0);
    EXPECT_EQ(r.rec.handle, r.handle);
    EXPECT_EQ(r.rec.reader, READER_PCX);
}

// The file is checked before the reader id, so even unknown id 200 gives -6. The caller's handle
// keeps its 77.
TEST_F(RegistryRead, AMissingFileGivesMinusSixBeforeAnyReader) {
    uint16_t handle = 77;
    EXPECT_EQ(RDIMAGE(0, "D:\\NOTHERE.BMP", &handle, READER_BMP, 0, 0, nullptr, 0), -6);
    EXPECT_EQ(RDIMAGE(0, "D:\\NOTHERE.BMP", &handle, 200, 0, 0, nullptr, 0), -6);
    EXPECT_EQ(handle, 77);
}

TEST_F(RegistryRead, AnUnknownReaderIdGivesMinusOne) {
    write("A.BMP", fixture("photo.bmp"));
    EXPECT_EQ(read("A.BMP", 200).result, -1);
    EXPECT_EQ(read("A.BMP", 0).result, -1);
}

// Copy runs the body in a forked child and hands back what it sends over the channel.
TEST_F(RegistryRead, AReaderNotYetLoadedAnswersMinusFour) {
    // Fork: the replaced reader must not outlive this test.
    Copy copy([&](Channel& ch) {
        IMAGEREADER r = qx::image::make_reader(".BMP", "D:\\NOLIB.DLL", "NOLIB", 1);
        REGISTERREADER(&r);
        write("A.BMP", fixture("photo.bmp"));
        // The result goes through uint16_t so its sign survives: -4 becomes 0xFFFC, and int16_t
        // turns it back into -4.
        ch.send(uint32_t(uint16_t(read("A.BMP", READER_BMP).result)));
    });
    EXPECT_EQ(int16_t(copy.recv()), -4);
}

// FREEIMAGE frees the picture's global block as well as the record. After that, both IMAGEINFO and
// a second free answer -1. The handle is already freed, so handles_ is emptied.
TEST_F(RegistryRead, FreeingReleasesTheRecordAndItsPicture) {
    Read r = read_fixture("photo.bmp", READER_BMP);
    ASSERT_EQ(r.result, 1);
    auto block = qxplat::handle_from_id<qxplat::HGLOBAL>(r.rec.data);
    EXPECT_TRUE(qxplat::IsGlobalHandle(block));
    EXPECT_EQ(FREEIMAGE(r.handle), 0);
    EXPECT_FALSE(qxplat::IsGlobalHandle(block));
    IMAGERECORD info{};
    EXPECT_EQ(IMAGEINFO(r.handle, &info), -1);
    EXPECT_EQ(FREEIMAGE(r.handle), -1);
    handles_.clear();
}

TEST(Registry, ReportsTheImageDataVersion) { EXPECT_EQ(VERIMAGE(), 107); }

// A freed handle is not handed out again by the very next read. Only b and c are left to free.
TEST_F(RegistryRead, ImageHandlesAreNeverZeroAndNotReusedAtOnce) {
    Read a = read_fixture("mono.bmp", READER_BMP);
    Read b = read_fixture("mono.bmp", READER_BMP);
    ASSERT_EQ(a.result, 1);
    ASSERT_EQ(b.result, 1);
    EXPECT_NE(a.handle, 0);
    EXPECT_NE(a.handle, b.handle);
    EXPECT_EQ(FREEIMAGE(a.handle), 0);
    Read c = read_fixture("mono.bmp", READER_BMP);
    EXPECT_NE(c.handle, a.handle);
    handles_ = {b.handle, c.handle};
}

// A hundred bytes of 0x55 make no bitmap. RDIMAGE, given the already-open file handle, answers -1
// and leaves the caller's handle at 0.
TEST_F(RegistryRead, AFailedReadLeavesNoRecord) {
    Bytes junk(100, 0x55);
    uint16_t handle = 0;
    write("J.BMP", junk);
    uint16_t fh = 0;
    ASSERT_EQ(DOSOPENFILE(dos("J.BMP").c_str(), 0, &fh), 0);
    EXPECT_EQ(RDIMAGE(fh, dos("J.BMP").c_str(), &handle, READER_BMP, 0, 0, nullptr, 0), -1);
    DOSCLOSEFILE(fh);
    EXPECT_EQ(handle, 0);
}

}  // namespace
