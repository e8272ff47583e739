// Records of the named interface are decoded field by field as the fields
// are used: every value reads as it does when the whole record is decoded at
// once, with either decoder, also after fields changed their type.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "fe_support.h"
#include "qx/fe_storage.h"
#include "qx/lock.h"
#include "qxfile.h"

namespace {

class DecodeOnUse : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::random_device rd;
        // The segment name joins the process id with a random number, so each run and each test
        // gets its own name. It is put in the environment before FILEINIT, the first engine call
        // here.
        seg = "/qxfe-decode-" + std::to_string(::getpid()) + "-" + std::to_string(rd());
        ::setenv("QX_LOCK_SEGMENT", seg.c_str(), 1);
        ASSERT_EQ(FILEINIT(0, 0, "DECODE", 0, 32, 8, &session), 0);
        name = fetest::dos_name(dir() / "MIX.QXF");
    }
    void TearDown() override {
        // The reader goes back to 386 because the test switches it to 16. FILETERM then ends the
        // session before the lock segment named in SetUp is removed.
        FILESETREADER(386);
        EXPECT_EQ(FILETERM(session), 0);
        qxlock::remove_segment(seg);
        ::unsetenv("QX_LOCK_SEGMENT");
        TempDirTest::TearDown();
    }
    // Every value of every record, as text, in storage order.
    std::vector<std::string> read_all(bool on_use) {
        // The handle is the bitwise complement of the session's address, so `~session` reaches the
        // session. The decode mode is set there before the file is opened, so each call reads the
        // file in one mode only.
        reinterpret_cast<FILESESSION*>(~session)->decode_on_use = on_use;
        uintptr_t f = QXFILE_NONE;
        std::vector<std::string> out;
        EXPECT_EQ(FILEOPENFILE(session, name.c_str(), QXFILE_SHARE_WRITE | QXFILE_SHARE_EXCLUSIVE, &f), 0);
        // If the open fails, the list comes back empty, and the caller's check for 300 rows then
        // fails.
        if (f == QXFILE_NONE) return out;
        uint32_t fields = 0;
        FILECOUNTFIELDS(f, &fields);
        // Mode 0x01 reads the first record and 0x04 each next one. The loop stops at the first
        // non-zero result, which ends the file or reports an error. Either way, the rows hold only
        // records that were read.
        for (uint16_t e = FILEREAD(f, QXFILE_NONE, nullptr, 0x01); e == 0; e = FILEREAD(f, QXFILE_NONE, nullptr, 0x04)) {
            // Last field first, so that a field is found after the ones before it.
            std::string row;
            // `i-- > 0` visits fields-1 down to 0; with five fields that is 4, 3, 2, 1, 0. With
            // zero fields the loop does nothing.
            for (uint32_t i = fields; i-- > 0;) {
                uintptr_t h = QXFILE_NONE;
                FILENUMFIELD(f, i, &h);
                // Three elements are read from every field, to match the three of TAGS. The extra
                // elements of one-element fields are compared the same way in both modes.
                for (uint16_t el = 0; el < 3; ++el) {
                    // The text starts as "?", so a call that writes nothing still leaves a mark in
                    // the row.
                    char t[128] = "?";
                    EXPECT_EQ(FILESTRINGVALUE(h, el, t, sizeof t), 0);
                    DMLVALUE v{};
                    char b[128];
                    FILEVALUE(h, el, &v, b, sizeof b);
                    // Each element adds its text and its value's type code, so a difference in
                    // either one changes the row.
                    row += std::string(t) + "/" + std::to_string(v.type) + "|";
                }
            }
            out.push_back(row);
        }
        EXPECT_EQ(FILECLOSEFILE(f), 0);
        return out;
    }
    std::string seg, name;
    uintptr_t session = QXFILE_NONE;
};

TEST_F(DecodeOnUse, ValuesReadAsWhenDecodedAtOnce) {
    // `h[0]` is the NAME field made by FILECREATEFILE; `h[1]` to `h[4]` are the four fields added
    // next.
    uintptr_t f = QXFILE_NONE, h[5];
    ASSERT_EQ(FILECREATEFILE(session, name.c_str(), 0, "NAME;TXT;20;0;0", nullptr, nullptr, nullptr, nullptr, &f), 0);
    ASSERT_EQ(FILENUMFIELD(f, 0, &h[0]), 0);
    // These lines give a text of three 5-character elements, a 16-bit integer, a 32-bit integer
    // and a real. The fourth column numbers each field's row after NAME's row 0.
    const char* defs[] = {"TAGS;TXT;5 LRM3;1;0", "N16;NMI;99999.;2;0", "N32;NML;-0000000000.;3;0",
                          "R;NUM;9999999.99;4;0"};
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(FILEADDFIELD(f, defs[i], nullptr, nullptr, nullptr, nullptr, &h[i + 1]), 0);
    ASSERT_EQ(FILESAVEDEF(f), 0);
    // The fixed seed gives the same 300 records on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    auto text = [&](size_t max) {
        // Lengths run from 0 to max inclusive, so empty texts are written too.
        std::string t(rng() % (max + 1), 'x');
        for (char& c : t) c = char(rng() % 3 == 0 ? '0' + rng() % 10 : 'a' + rng() % 26);
        return t;
    };
    for (int r = 0; r < 300; ++r) {
        ASSERT_EQ(FILENEW(f), 0);
        // A field is assigned three times in four; otherwise it is left unset, so records without
        // values are compared as well.
        if (rng() % 4) {
            ASSERT_EQ(FILESTRINGASSIGN(h[0], 0, text(20).c_str()), 0);
        }
        for (uint16_t el = 0; el < 3; ++el) {
            if (rng() % 2) {
                ASSERT_EQ(FILESTRINGASSIGN(h[1], el, text(5).c_str()), 0);
            }
        }
        if (rng() % 4) {
            // The values run from -30000 to 29999, which fits a 16-bit field.
            ASSERT_EQ(FILEASSIGNEXT(h[2], 0, QXFILE_INT16, int32_t(rng() % 60000) - 30000, 0, nullptr), 0);
        }
        if (rng() % 4) {
            ASSERT_EQ(FILEASSIGNEXT(h[3], 0, QXFILE_INT32, int32_t(rng()), 0, nullptr), 0);
        }
        if (rng() % 4) {
            // Dividing by 64 gives exact binary fractions, so text forms of the real do not depend
            // on rounding.
            ASSERT_EQ(FILEASSIGNEXT(h[4], 0, QXFILE_REAL, 0, double(int32_t(rng())) / 64, nullptr), 0);
        }
        ASSERT_EQ(FILEWRITE(f, 0), 0);
    }
    ASSERT_EQ(FILECLOSEFILE(f), 0);
    for (uint16_t reader : {386, 16}) {
        SCOPED_TRACE(reader);
        FILESETREADER(reader);
        // Decoding the whole record at once gives the rows that decoding on use must match.
        const std::vector<std::string> at_once = read_all(false);
        ASSERT_EQ(at_once.size(), 300u);
        EXPECT_EQ(read_all(true), at_once);
    }
    // Fields change their type: numbers stored where a text is read, texts
    // where numbers are, numbers of another width.
    fetest::write_file(dir() / "MIX.QXD",
                       "5\r\nNAME;NUM;999999999.99;0;0\r\nTAGS;TXT;5 LRM3;1;0\r\nN16;TXT;12;2;0\r\n"
                       "N32;NMI;99999.;3;0\r\nR;NML;-0000000000.;4;0\r\n");
    // The rewritten definition turns NAME into a real, N16 into a text, N32 into a 16-bit and R
    // into a 32-bit field. The data file stays as written, so the old bytes are read under the new
    // types.
    for (uint16_t reader : {386, 16}) {
        SCOPED_TRACE(reader);
        FILESETREADER(reader);
        const std::vector<std::string> at_once = read_all(false);
        ASSERT_EQ(at_once.size(), 300u);
        EXPECT_EQ(read_all(true), at_once);
    }
}

}  // namespace
