// Buffered files: writing, reading, seeking and the text line reader.
#include <cstring>
#include <vector>

#include "dos_fixture.h"
#include "qx/util_buffile.h"
#include "qx/util_dos.h"
#include "qx/util_heap.h"
#include "qxplat/dos.h"

namespace {

// Fixture that gives each test a private sub-heap on top of the DOS directory fixture, so the
// BUFOPEN calls below have a heap to allocate from.
class BufFileTest : public qxtest::DosDirTest {
protected:
    void SetUp() override {
        qxtest::DosDirTest::SetUp();
        ASSERT_EQ(SUBHEAPCREATE(&heap, 0, 0), 0);
    }
    // The sub-heap is destroyed before the base teardown runs, which reverses the order that SetUp
    // built them in.
    void TearDown() override {
        SUBHEAPDESTROY(heap);
        qxtest::DosDirTest::TearDown();
    }
    // Turns a bare name into its DOS path with dos() and copies it into an 80-byte buffer for
    // BUFOPEN. A failed open only records a test failure, so callers check the returned pointer
    // themselves.
    BUFFILE* open(const std::string& name, uint16_t mode, uint16_t size = 0) {
        std::string p = dos(name);
        std::vector<char> buf(p.begin(), p.end());
        // Padding with zeros leaves the path terminated whenever it is shorter than 80 bytes.
        buf.resize(80, 0);
        BUFFILE* f = nullptr;
        EXPECT_EQ(BUFOPEN(buf.data(), mode, size, heap, &f), 0);
        return f;
    }
    uint16_t heap = 0;
};

// One expected BUFREADLINE call. The length and text are compared only when the expected result is
// 0.
struct Line {
    uint16_t result;
    uint16_t length;
    std::string text;
};

// The input bytes written to the file, the buffer size handed to each call, and the calls expected
// in order.
struct LineCase {
    const char* name;
    std::string input;
    uint16_t room;
    std::vector<Line> lines;
};

TEST_F(BufFileTest, ReadLineCases) {
    const std::string tab8(8, ' ');
    // In these cases the reported length is the stored text plus one when a line feed ends the
    // line: "ABC\n" gives 4, while a final "C" with no line feed gives 1. A tab pads to the next
    // multiple of 8, so from column 10 it adds 6 spaces. "ABC" plus its terminator fits exactly in
    // 4 bytes. Eight tab spaces, the X and a terminator need 10, so a size of 8 returns 1.
    const LineCase cases[] = {
        {"crlf and last line without lf", "AB\r\nC", 80, {{0, 3, "AB"}, {0, 1, "C"}, {0, 0, ""}}},
        {"empty line", "\n", 80, {{0, 1, ""}, {0, 0, ""}}},
        {"escape keeps a control byte", "\x1b\x07X\n", 80, {{0, 4, "\x1b\x07X"}}},
        {"bare control byte", "A\x07", 80, {{0xFFFE, 0, ""}}},
        {"dropped bytes", std::string("A\0B\x0c\x1a\n", 6), 80, {{0, 3, "AB"}}},
        {"tab at column 0", "\tX\n", 80, {{0, 10, tab8 + "X"}}},
        {"tab at column 10", "ABCDEFGHIJ\tX\n", 80, {{0, 18, "ABCDEFGHIJ      X"}}},
        {"tab at column 8", "ABCDEFGH\tX\n", 80, {{0, 18, "ABCDEFGH" + tab8 + "X"}}},
        {"0xFF marks one byte", "\xff\x07\n", 80, {{0, 3, "\xff\x07"}}},
        {"escape after escape stays on", "\x16\x16\x07\n", 80, {{0, 4, "\x16\x16\x07"}}},
        {"0xFF marking does not chain", "\xff\x16\x07", 80, {{0xFFFE, 0, ""}}},
        {"line too long", "ABCDEF\n", 4, {{1, 0, ""}}},
        {"exact fit", "ABC\n", 4, {{0, 4, "ABC"}}},
        {"tab does not fit", "\tX\n", 8, {{1, 0, ""}}},
    };
    // Each case rewrites T.TXT and opens it fresh with a size of 16, so no state carries over
    // between cases.
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_host("T.TXT", c.input);
        BUFFILE* f = open("T.TXT", 0x40, 16);
        ASSERT_NE(f, nullptr);
        for (const Line& want : c.lines) {
            // The '#' fill exposes a missing terminator, because the text is compared up to the
            // first zero byte.
            std::vector<char> buf(c.room, '#');
            // This sentinel shows whether the call wrote a length at all.
            uint16_t len = 0xAAAA;
            uint16_t r = BUFREADLINE(f, buf.data(), c.room, &len);
            ASSERT_EQ(r, want.result);
            if (r == 0) {
                EXPECT_EQ(len, want.length);
                EXPECT_EQ(std::string(buf.data()), want.text);
            }
        }
        EXPECT_EQ(BUFCLOSE(f), 0);
    }
}

TEST_F(BufFileTest, WritesAcrossBlocksAndReadsBack) {
    // 100 single bytes plus a 150-byte chunk make 250 bytes, which spans several 64-byte blocks.
    BUFFILE* f = open("W.DAT", 0x100 | 2, 64);
    ASSERT_NE(f, nullptr);
    std::string expect;
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(BUFWRITEBYTE(f, uint8_t('0' + i % 10)), 0);
        expect += char('0' + i % 10);
    }
    std::string chunk(150, 'x');
    ASSERT_EQ(BUFWRITE(f, chunk.data(), uint16_t(chunk.size())), 0);
    expect += chunk;
    uint32_t pos = 0;
    ASSERT_EQ(BUFSEEK(f, 0, 2, &pos), 0);  // the end includes what is still buffered
    EXPECT_EQ(pos, expect.size());
    ASSERT_EQ(BUFSEEK(f, 10, 0, &pos), 0);
    ASSERT_EQ(BUFWRITE(f, "ABCDE", 5), 0);  // overwrite inside the file
    expect.replace(10, 5, "ABCDE");
    ASSERT_EQ(BUFSEEK(f, 0, 0, &pos), 0);
    std::string back(expect.size(), '\0');
    ASSERT_EQ(BUFREAD(f, back.data(), uint16_t(back.size())), 0);
    EXPECT_EQ(back, expect);
    char one;
    // A short read returns 1 and leaves the file at its end.
    EXPECT_EQ(BUFREAD(f, &one, 1), 1);  // the file ends first
    EXPECT_EQ(BUFATEOF(f), 1);
    ASSERT_EQ(BUFCLOSE(f), 0);
    EXPECT_EQ(read_host("W.DAT"), expect);
}

// Appending never reads the block after the file's end back; writing over a
// file reads each block it covers, so the bytes beyond what it writes stay.
TEST_F(BufFileTest, AppendingReadsNothingBack) {
    std::string text;
    // 1000 bytes, written below as ten 100-byte pieces.
    for (int i = 0; i < 1000; ++i) text += char('a' + i % 26);
    BUFFILE* f = open("A.DAT", 0x100 | 2, 64);
    ASSERT_NE(f, nullptr);
    const uint64_t before = qxplat::dos_call_count(qxplat::DosCall::read);
    for (size_t at = 0; at < text.size(); at += 100) ASSERT_EQ(BUFWRITE(f, text.data() + at, 100), 0);
    EXPECT_EQ(qxplat::dos_call_count(qxplat::DosCall::read), before);
    ASSERT_EQ(BUFCLOSE(f), 0);
    EXPECT_EQ(read_host("A.DAT"), text);

    // The file is reopened without truncation, so the earlier 1000 bytes remain.
    f = open("A.DAT", 0x42, 64);
    ASSERT_NE(f, nullptr);
    const uint64_t again = qxplat::dos_call_count(qxplat::DosCall::read);
    const std::string over(300, '#');
    ASSERT_EQ(BUFWRITE(f, over.data(), uint16_t(over.size())), 0);
    // The 300 bytes cover offsets 0 to 299, which lie in five 64-byte blocks. Only four of them
    // cost a read here.
    EXPECT_EQ(qxplat::dos_call_count(qxplat::DosCall::read) - again, 4u);  // the four blocks after the first
    std::string rest(20, '\0');
    ASSERT_EQ(BUFREAD(f, rest.data(), 20), 0);
    // The bytes right after the overwritten area still come from the original text.
    EXPECT_EQ(rest, text.substr(300, 20));
    ASSERT_EQ(BUFCLOSE(f), 0);
    EXPECT_EQ(read_host("A.DAT"), over + text.substr(300));

    // A file that ends inside a block: writing past its end reads nothing more.
    f = open("A.DAT", 0x42, 64);
    ASSERT_NE(f, nullptr);
    uint32_t pos = 0;
    // 1000 is 15 times 64 plus 40, so the end falls 40 bytes into a block.
    ASSERT_EQ(BUFSEEK(f, 0, 2, &pos), 0);
    const uint64_t end = qxplat::dos_call_count(qxplat::DosCall::read);
    const std::string more(200, '+');
    ASSERT_EQ(BUFWRITE(f, more.data(), uint16_t(more.size())), 0);
    EXPECT_EQ(qxplat::dos_call_count(qxplat::DosCall::read), end);
    ASSERT_EQ(BUFCLOSE(f), 0);
    EXPECT_EQ(read_host("A.DAT"), over + text.substr(300) + more);
}

TEST_F(BufFileTest, CommitThenWriteOnKeepsOffsets) {
    BUFFILE* f = open("C.DAT", 0x100 | 2, 64);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(BUFWRITE(f, "0123456789", 10), 0);
    // After a commit the host file already holds the first 10 bytes. The second write must then
    // continue at offset 10 rather than at 0.
    ASSERT_EQ(BUFCOMMIT(f), 0);
    EXPECT_EQ(read_host("C.DAT"), "0123456789");
    ASSERT_EQ(BUFWRITE(f, "abcdefghij", 10), 0);
    ASSERT_EQ(BUFCOMMIT(f), 0);
    ASSERT_EQ(BUFCLOSE(f), 0);
    EXPECT_EQ(read_host("C.DAT"), "0123456789abcdefghij");
}

TEST_F(BufFileTest, SeekWithinTheBlockDoesNotTouchTheDisk) {
    std::string data;
    for (int i = 0; i < 300; ++i) data += char('a' + i % 26);
    write_host("S.DAT", data);
    BUFFILE* f = open("S.DAT", 0x42, 128);
    ASSERT_NE(f, nullptr);
    uint32_t pos = 0;
    // Both seeks land inside the first 128-byte block (100, then 100 - 50 = 50), so no read or
    // write is expected.
    auto io = qxtest::io_during([&] {
        ASSERT_EQ(BUFSEEK(f, 100, 0, &pos), 0);
        ASSERT_EQ(BUFSEEK(f, -50, 1, &pos), 0);
    });
    EXPECT_EQ(pos, 50u);
    EXPECT_EQ(io.reads + io.writes, 0u);
    EXPECT_EQ(qx::buf::get_byte(f), data[50]);
    // Offset 260 lies in the third block, starting at 256, so this byte must come from a fresh
    // load.
    ASSERT_EQ(BUFSEEK(f, 260, 0, &pos), 0);  // another block
    EXPECT_EQ(qx::buf::get_byte(f), data[260]);
    // Seeking to 400 in a 300-byte file returns 1.
    EXPECT_EQ(BUFSEEK(f, 400, 0, &pos), 1);  // beyond the data
    ASSERT_EQ(BUFSEEK(f, 0, 0, &pos), 0);
    std::string all;
    // get_byte returns a negative value at end of file, which stops the loop after all 300 bytes.
    for (int b; (b = qx::buf::get_byte(f)) >= 0;) all += char(b);
    EXPECT_EQ(all, data);
    EXPECT_EQ(qx::buf::get_byte(f), -1);
    EXPECT_EQ(BUFCLOSE(f), 0);
}

TEST_F(BufFileTest, OpenModes) {
    char missing[80] = "D:\\NONE.DAT";
    BUFFILE* f = nullptr;
    // Opening a missing file returns 2 and leaves the output pointer null.
    EXPECT_EQ(BUFOPEN(missing, 0x40, 0, heap, &f), 2);
    EXPECT_EQ(f, nullptr);
    write_host("E.DAT", "x");
    char exists[80] = "D:\\E.DAT";
    uint16_t h = 0;
    EXPECT_EQ(DOSOPENBYMODE(exists, 0x502, &h), 80);  // only a new file
    ASSERT_EQ(DOSOPENBYMODE(exists, 0x302, &h), 0);   // create or truncate
    EXPECT_EQ(DOSCLOSEFILE(h), 0);
    EXPECT_EQ(read_host("E.DAT"), "");
    char dir[80] = "D:\\";
    // Given only a directory, the call writes a generated file name back into the buffer. The
    // 80-byte array leaves room for it, and the longer string is checked next.
    ASSERT_EQ(DOSOPENBYMODE(dir, 0x902, &h), 0);  // a temporary file
    EXPECT_GT(std::strlen(dir), 3u);
    EXPECT_EQ(DOSCLOSEFILE(h), 0);
    // The generated file still exists after its handle is closed.
    EXPECT_EQ(DOSTESTFILE(dir), 0);
}

}  // namespace
