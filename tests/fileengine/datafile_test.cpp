// The data file: header, record bytes, block chains, free chain, scans,
// damaged files, both record decoders, the password area and the driver table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "fe_support.h"
#include "qx/fe_driver.h"
#include "qx/fe_storage.h"

namespace {

using fetest::read_file;

// Reads four bytes at an offset as a little-endian value: bytes 03 00 00 80 give 0x80000003.
uint32_t le32(const std::string& f, size_t at) {
    return uint32_t(uint8_t(f[at])) | (uint32_t(uint8_t(f[at + 1])) << 8) |
           (uint32_t(uint8_t(f[at + 2])) << 16) | (uint32_t(uint8_t(f[at + 3])) << 24);
}

// memcpy reads a field value from the byte image whatever its alignment.
template <class T>
T get(const FIELDREC* f) {
    T v;
    std::memcpy(&v, f->value, sizeof v);
    return v;
}

// Each test works on the object "DATA" with 64-byte blocks, version 5 and exclusive write access.
// The fields' values share one image buffer, which layout rebuilds.
class DataFileTest : public fetest::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_NE(qx::fe::session_cache(session), nullptr);
        qx::fe::set_password_hash_limits(0, 0);
        file = object("DATA");
        ASSERT_NE(file, nullptr);
        file->state = FS_DEFINED;
        file->share = SH_WRITE | SH_EXCLUSIVE;
        file->header.version = 5;
        file->header.block_size = 64;
    }
    // The data file is detached before it is closed, and the cache is freed before the session
    // goes.
    void TearDown() override {
        FILEDATADETACH(file);
        FILEDATACLOSE(file);
        qx::fe::session_cache_free(session);
        SessionTest::TearDown();
    }
    // Each call lays the image out again, so values set earlier are lost. Give every field before
    // setting values.
    FIELDREC* add(const char* name, uint16_t type, uint16_t len = 0, uint8_t count = 0) {
        FIELDREC* f = nullptr;
        EXPECT_EQ(FILENEWFIELD(file, name, &f), 0);
        f->attr = type;
        f->format.text.length = len;
        f->format.text.count = count;
        // Text needs length plus one byte per element, rounded up to even: length 10 gives 12, and
        // length 5 with three elements gives 18. Reals take 8 bytes, INT16 takes 2, and other
        // types take 4.
        if (type == FA_TEXT)
            f->storage_size = uint16_t((((len + 1) * (count > 1 ? count : 1)) + 1) & ~1);
        else
            f->storage_size = type == FA_REAL ? 8 : type == FA_INT16 ? 2 : 4;
        fields.push_back(f);
        layout();
        return f;
    }
    // Each field gets a two-byte prefix followed by its storage, with value just past the prefix.
    // Example: T (12 bytes) and N (2 bytes) put T's value at 2 and N's at 16, in 18 bytes.
    void layout() {
        size_t size = 0;
        for (FIELDREC* f : fields) size += 2 + f->storage_size;
        image.assign(size, 0);
        size_t off = 0;
        for (FIELDREC* f : fields) {
            // value[-2] is the prefix byte, set to 1 by set_none and to 0 by set_text and set_num.
            f->value = image.data() + off + 2;
            off += 2 + f->storage_size;
        }
    }
    void set_text(FIELDREC* f, const std::string& t, int element = 0) {
        // Elements are length plus one bytes apart: with length 5 they start at 0, 6 and 12, where
        // ArraysJoinedByTab reads them.
        uint8_t* v = f->value + element * (f->format.text.length + 1);
        std::memcpy(v, t.c_str(), t.size() + 1);
        f->value[-2] = 0;
        f->attr &= uint16_t(~FA_NOVALUE);
    }
    template <class T>
    void set_num(FIELDREC* f, T v) {
        std::memcpy(f->value, &v, sizeof v);
        f->value[-2] = 0;
        f->attr &= uint16_t(~FA_NOVALUE);
    }
    void set_none(FIELDREC* f) {
        f->value[-2] = 1;
        f->attr |= FA_NOVALUE;
    }
    // The data file is closed and attached again, so each test works on a file opened from disk.
    void create_and_attach() {
        ASSERT_EQ(FILEDATACREATE(file), 0);
        ASSERT_EQ(FILEDATACLOSE(file), 0);
        ASSERT_EQ(FILEDATAATTACH(file), 0);
    }
    // Id 0 asks for a new record; the id given is the record's first block.
    int32_t write_new() {
        int32_t id = 0;
        EXPECT_EQ(qx::fe::data_write_record(file, 0, &id), 0);
        return id;
    }
    // Committed first, so the file on disk holds every write made so far.
    std::string bytes() {
        EXPECT_EQ(FILEDATACOMMIT(file), 0);
        return read_file(dir() / "DATA.QXF");
    }
    FILEOBJECT* file = nullptr;
    std::vector<FIELDREC*> fields;
    std::vector<uint8_t> image;
};

TEST_F(DataFileTest, NewFileIsOneBlock) {
    create_and_attach();
    std::string f = bytes();
    // A new file is one block, its header.
    ASSERT_EQ(f.size(), 64u);
    EXPECT_EQ(le32(f, 0), 0u);
    EXPECT_EQ(le32(f, 4), 0u);
    EXPECT_EQ(le32(f, 8), 1u);
    EXPECT_EQ(le32(f, 12), 0u);
    EXPECT_EQ(le32(f, 16), 1u);
    EXPECT_EQ(uint8_t(f[20]), 64);
    EXPECT_EQ(uint8_t(f[57]), 5);
    EXPECT_EQ(file->version, 5);
    EXPECT_EQ(file->data_mode, DM_OPEN);
}

TEST_F(DataFileTest, FirstRecordBytes) {
    FIELDREC* t = add("T", FA_TEXT, 10);
    FIELDREC* n = add("N", FA_INT16);
    create_and_attach();
    set_text(t, "AB");
    set_num<int16_t>(n, 5);
    EXPECT_EQ(write_new(), 1);
    std::string f = bytes();
    // A record that fits one block adds one block.
    ASSERT_EQ(f.size(), 128u);
    std::string want("\x00\x00\x00\x80\x41\x42\x00\xFF\x02\x05\x00", 11);
    want.resize(64, '\0');
    EXPECT_EQ(f.substr(64), want);
    EXPECT_EQ(le32(f, 8), 2u) << "sequence";
    EXPECT_EQ(le32(f, 12), 1u) << "records";
    // Read back with both decoders.
    for (int which : {16, 386}) {
        set_text(t, "zz");
        set_num<int16_t>(n, 0);
        ASSERT_EQ(qx::fe::read_record_with(file, 1, which), 0);
        EXPECT_STREQ(reinterpret_cast<char*>(t->value), "AB");
        EXPECT_EQ(get<int16_t>(n), 5);
    }
}

TEST_F(DataFileTest, BlockBoundaryAndAddedField) {
    FIELDREC* t = add("T", FA_TEXT, 100);
    create_and_attach();
    set_text(t, std::string(59, 'x'));  // 60 bytes: exactly one block's data
    EXPECT_EQ(write_new(), 1);
    // Blocks counts the header: the header plus one.
    EXPECT_EQ(file->header.blocks, 2u);
    set_text(t, std::string(60, 'y'));
    EXPECT_EQ(write_new(), 2);
    // 61 bytes with the terminator is one more than a block holds, so the record takes two blocks.
    EXPECT_EQ(file->header.blocks, 4u);
    std::string f = bytes();
    EXPECT_EQ(le32(f, 128), 0x80000003u) << "block 2 starts the record and links to block 3";
    // A field added later reads as no value.
    FIELDREC* added = add("ADDED", FA_INT32);
    ASSERT_EQ(qx::fe::data_read_record(file, 1), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t->value)), std::string(59, 'x'));
    EXPECT_TRUE(added->attr & FA_NOVALUE);
    EXPECT_EQ(added->value[-2] & 1, 1);
    ASSERT_EQ(qx::fe::data_read_record(file, 2), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t->value)), std::string(60, 'y'));
}

TEST_F(DataFileTest, FreeChainAndReuse) {
    FIELDREC* t = add("T", FA_TEXT, 100);
    create_and_attach();
    // Four short records take blocks 1 to 4; the 80-character one then takes blocks 5 and 6.
    for (int i = 0; i < 4; ++i) {
        set_text(t, "r" + std::to_string(i));
        ASSERT_EQ(write_new(), i + 1);
    }
    set_text(t, std::string(80, 'L'));
    ASSERT_EQ(write_new(), 5);  // blocks 5 and 6
    // Freeing record 5 puts its two blocks on the free chain.
    ASSERT_EQ(qx::fe::data_free_chain(file, 5), 0);
    std::string f = bytes();
    EXPECT_EQ(uint8_t(f[5 * 64 + 3]), 0xC0);
    EXPECT_EQ(le32(f, 6 * 64), 0u);
    EXPECT_EQ(le32(f, 0), 5u | 0x40000000u);
    EXPECT_EQ(le32(f, 4), 2u);
    // Freeing record 2 puts block 2 at the head of the chain, linked on to block 5: three free
    // blocks in all.
    ASSERT_EQ(qx::fe::data_free_chain(file, 2), 0);
    f = bytes();
    EXPECT_EQ(le32(f, 2 * 64) & 0x00FFFFFF, 5u);
    EXPECT_EQ(uint8_t(f[2 * 64 + 3]), 0xC0);
    EXPECT_EQ(le32(f, 0), 2u | 0x40000000u);
    EXPECT_EQ(le32(f, 4), 3u);
    // Reading a freed record gives 71.
    EXPECT_EQ(qx::fe::data_read_record(file, 5), 71);
    // A writer with shared access appends; an exclusive one reuses.
    file->share = SH_WRITE;
    // Though blocks are free, this shared writer appends at block 7.
    set_text(t, "shared");
    EXPECT_EQ(write_new(), 7);
    file->share = SH_WRITE | SH_EXCLUSIVE;
    set_text(t, "exclusive");
    // This exclusive writer takes the chain's head, block 2, leaving head 5 and two free blocks.
    EXPECT_EQ(write_new(), 2);
    EXPECT_EQ(file->header.free_count, 2u);
    EXPECT_EQ(file->header.free_head, 5u);
    ASSERT_EQ(qx::fe::data_read_record(file, 2), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(t->value), "exclusive");
    // Rewriting a two-block record with a short value frees its tail.
    set_text(t, std::string(80, 'M'));
    // Takes two blocks; the shorter rewrite below keeps the id and frees the second one.
    int32_t id = write_new();
    uint32_t free_before = file->header.free_count;
    set_text(t, "short");
    int32_t same = 0;
    ASSERT_EQ(qx::fe::data_write_record(file, id, &same), 0);
    EXPECT_EQ(same, id);
    EXPECT_EQ(file->header.free_count, free_before + 1);
    ASSERT_EQ(qx::fe::data_read_record(file, id), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(t->value), "short");
}

TEST_F(DataFileTest, ScanInStorageOrder) {
    FIELDREC* t = add("T", FA_TEXT, 100);
    create_and_attach();
    int32_t out = 0;
    // An empty file gives 10 and no record.
    EXPECT_EQ(qx::fe::data_scan(file, 0, 1, &out), 10);
    for (int i = 0; i < 3; ++i) {
        set_text(t, i == 1 ? std::string(80, 'x') : "a");
        // Record 2 takes blocks 2 and 3, so the next record starts at block 4.
        write_new();  // ids 1, 2 (two blocks), 4
    }
    ASSERT_EQ(qx::fe::data_scan(file, 0, 1, &out), 0);
    EXPECT_EQ(out, 1);
    // The record after 2 is 4, not 3: block 3 continues record 2.
    ASSERT_EQ(qx::fe::data_scan(file, 1, 4, &out), 0);
    EXPECT_EQ(out, 2);
    ASSERT_EQ(qx::fe::data_scan(file, 2, 4, &out), 0);
    EXPECT_EQ(out, 4);
    // After the last record there is none, and the answer is 10.
    EXPECT_EQ(qx::fe::data_scan(file, 4, 4, &out), 10);
    ASSERT_EQ(qx::fe::data_scan(file, 0, 2, &out), 0);
    EXPECT_EQ(out, 4);
    ASSERT_EQ(qx::fe::data_scan(file, 4, 8, &out), 0);
    EXPECT_EQ(out, 2);
    EXPECT_EQ(qx::fe::data_scan(file, 1, 8, &out), 10) << "previous from the first record";
    ASSERT_EQ(qx::fe::data_scan(file, 3, 0x10, &out), 0);
    EXPECT_EQ(out, 4);
    // With 4 freed, the scan from block 3 answers with record 2.
    ASSERT_EQ(qx::fe::data_free_chain(file, 4), 0);
    ASSERT_EQ(qx::fe::data_scan(file, 3, 0x10, &out), 0);
    EXPECT_EQ(out, 2) << "nothing after: the scan turns back";
}

TEST_F(DataFileTest, VersionZeroNumbers) {
    FIELDREC* r = add("R", FA_REAL);
    FIELDREC* i = add("I", FA_INT32);
    file->header.version = 0;
    create_and_attach();
    EXPECT_EQ(file->version, 0);
    set_num(r, 1.5);
    set_num<int32_t>(i, -7);
    ASSERT_EQ(write_new(), 1);
    std::string f = bytes();
    // Skips the header block and the record block's four-byte link; 24 bytes cover both stored
    // numbers.
    std::string rec = f.substr(64 + 4, 24);
    EXPECT_EQ(uint8_t(rec[0]), 0xFF);
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(uint8_t(rec[k]) & 1, 1) << k;
    EXPECT_EQ(rec[11], 0);
    EXPECT_EQ(uint8_t(rec[12]), 0xFF);
    EXPECT_EQ(rec[23], 0);
    for (int which : {16, 386}) {
        set_num(r, 0.0);
        set_num<int32_t>(i, 0);
        ASSERT_EQ(qx::fe::read_record_with(file, 1, which), 0);
        EXPECT_EQ(get<double>(r), 1.5);
        EXPECT_EQ(get<int32_t>(i), -7);
    }
    int32_t id = 0;
    // Rewriting record 1 in place must give the same 24 bytes.
    ASSERT_EQ(qx::fe::data_write_record(file, 1, &id), 0);
    EXPECT_EQ(bytes().substr(64 + 4, 24), rec) << "written again in the version-0 form";
}

TEST_F(DataFileTest, TypesChangeWithoutRewriting) {
    FIELDREC* a = add("A", FA_INT16);
    FIELDREC* b = add("B", FA_REAL);
    FIELDREC* c = add("C", FA_TEXT, 10);
    FIELDREC* d = add("D", FA_TEXT, 10);
    create_and_attach();
    set_num<int16_t>(a, 5);
    set_num(b, -2.75);
    set_text(c, "12");
    set_none(d);
    ASSERT_EQ(write_new(), 1);
    // Change every type.
    a->attr = FA_TEXT;
    // Storage sizes change with the types, so layout runs again before the read.
    a->format.text.length = 10;
    a->storage_size = 12;
    b->attr = FA_INT32;
    b->storage_size = 4;
    c->attr = FA_REAL;
    c->storage_size = 8;
    d->attr = FA_INT32;
    d->storage_size = 4;
    layout();
    ASSERT_EQ(qx::fe::data_read_record(file, 1), 0);
    // The stored record is not rewritten; the read converts. 5 becomes "5", -2.75 becomes -2
    // (truncated toward zero), and "12" becomes 12.0. No value stays no value.
    EXPECT_STREQ(reinterpret_cast<char*>(a->value), "5");
    EXPECT_EQ(get<int32_t>(b), -2);
    EXPECT_EQ(get<double>(c), 12.0);
    EXPECT_TRUE(d->attr & FA_NOVALUE);
}

TEST_F(DataFileTest, ArraysJoinedByTab) {
    FIELDREC* t = add("T", FA_TEXT, 5, 3);
    create_and_attach();
    set_text(t, "ab", 0);
    set_text(t, "", 1);
    set_text(t, "cdefg", 2);
    ASSERT_EQ(write_new(), 1);
    std::string f = bytes();
    // An empty middle element shows as two tabs together; only the last element ends with the
    // terminator.
    EXPECT_EQ(f.substr(68, 10), std::string("ab\t\tcdefg\0", 10));
    // Cleared so the read must put every element back itself.
    std::fill(image.begin(), image.end(), 0);
    ASSERT_EQ(qx::fe::data_read_record(file, 1), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(t->value), "ab");
    EXPECT_STREQ(reinterpret_cast<char*>(t->value + 6), "");
    EXPECT_STREQ(reinterpret_cast<char*>(t->value + 12), "cdefg");
}

TEST_F(DataFileTest, LargeLinkBlocks) {
    FIELDREC* t = add("T", FA_TEXT, 100);
    // This access bit selects the large-link layout, with a reserved byte after each link.
    file->access |= 0x100;
    create_and_attach();
    set_text(t, std::string(70, 'q'));  // 59 data bytes a block: two blocks
    ASSERT_EQ(write_new(), 1);
    std::string f = bytes();
    // 71 bytes with the terminator: 59 in the first block and 12 in the second, so the file is
    // three blocks.
    ASSERT_EQ(f.size(), 192u);
    EXPECT_EQ(le32(f, 64), 0x80000002u);
    EXPECT_EQ(f[68], 0) << "reserved byte";
    EXPECT_EQ(f.substr(69, 59), std::string(59, 'q'));
    EXPECT_EQ(le32(f, 128), 0u);
    EXPECT_EQ(f.substr(133, 12), std::string(11, 'q') + std::string(1, '\0'));
    // The marker is kept in the header's password area, from offset 24.
    EXPECT_EQ(uint8_t(f[24]) != 0, true);
    // The marker in the password area brings the format back on opening.
    ASSERT_EQ(FILEDATADETACH(file), 0);
    file->access = 0;
    ASSERT_EQ(FILEDATAATTACH(file), 0);
    EXPECT_TRUE(file->access & 0x100);
    set_text(t, "");
    ASSERT_EQ(qx::fe::data_read_record(file, 1), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t->value)), std::string(70, 'q'));
    ASSERT_EQ(qx::fe::data_free_chain(file, 1), 0);
    EXPECT_EQ(file->header.free_head, 1u | 0x40000000u);
    set_text(t, "again");
    // The freed block 1 is the only free block, so the exclusive writer gets id 1 again.
    EXPECT_EQ(write_new(), 1) << "an exclusive writer takes the freed block";
}

// Both decoders must give the same image and the same field attributes for random records, with
// both data file versions and both link layouts.
TEST_F(DataFileTest, DecodersAgreeOnRandomRecords) {
    for (uint16_t version : {0, 5}) {
        for (bool large_link : {false, true}) {
            SCOPED_TRACE(testing::Message() << "version " << version << " large " << large_link);
            // A new object each round, so rounds neither share a file nor carry fields over.
            file = object("R" + std::to_string(version) + (large_link ? "L" : "S"));
            file->state = FS_DEFINED;
            file->share = SH_WRITE | SH_EXCLUSIVE;
            file->header.version = version;
            if (large_link) file->access |= 0x100;
            fields.clear();
            std::mt19937 rng(11 + version + (large_link ? 100 : 0));
            const uint16_t types[] = {FA_TEXT, FA_REAL, FA_INT16, FA_INT32, FA_DATE, FA_TIME};
            for (int i = 0; i < 12; ++i) {
                uint16_t ty = types[rng() % 6];
                std::string name = "F" + std::to_string(i);
                add(name.c_str(), ty, uint16_t(ty == FA_TEXT ? 1 + rng() % 120 : 0),
                    uint8_t(ty == FA_TEXT && rng() % 4 == 0 ? 3 : 0));
            }
            file->header.block_size = 128;
            create_and_attach();
            std::vector<std::vector<uint8_t>> written;
            for (int r = 0; r < 60; ++r) {
                for (FIELDREC* f : fields) {
                    // About one value in five is left with no value.
                    if (rng() % 5 == 0) {
                        set_none(f);
                        continue;
                    }
                    switch (f->attr & 0x3F) {
                        case FA_TEXT: {
                            uint16_t n = f->format.text.count > 1 ? 3 : 1;
                            for (uint16_t el = 0; el < n; ++el) {
                                std::string s;
                                size_t len = rng() % (f->format.text.length + 1);
                                for (size_t k = 0; k < len; ++k) s += char(' ' + 1 + rng() % 90);
                                set_text(f, s, el);
                            }
                            break;
                        }
                        case FA_REAL:
                            // Divided by 7, so most values have fractions.
                            set_num(f, double(int32_t(rng())) / 7.0);
                            break;
                        case FA_INT16:
                            set_num<int16_t>(f, int16_t(rng()));
                            break;
                        default:
                            set_num<int32_t>(f, int32_t(rng()));
                            break;
                    }
                }
                ASSERT_GT(write_new(), 0);
            }
            int32_t id = 0;
            int records = 0;
            // Visits every record: first with code 1, then the one after each id with code 4.
            for (uint16_t e = qx::fe::data_scan(file, 0, 1, &id); e == 0;
                 e = qx::fe::data_scan(file, id, 4, &id)) {
                // The two reads start from different fill bytes, so a byte one decoder leaves
                // unwritten shows up as a difference.
                std::fill(image.begin(), image.end(), 0xAA);
                ASSERT_EQ(qx::fe::read_record_with(file, id, 16), 0);
                std::vector<uint8_t> a = image;
                std::vector<uint16_t> attrs_a;
                for (FIELDREC* f : fields) attrs_a.push_back(f->attr);
                // The attributes are compared as well, since the no-value mark is kept there too.
                std::fill(image.begin(), image.end(), 0x55);
                ASSERT_EQ(qx::fe::read_record_with(file, id, 386), 0);
                std::vector<uint16_t> attrs_b;
                for (FIELDREC* f : fields) attrs_b.push_back(f->attr);
                ASSERT_EQ(a, image) << "record " << id;
                ASSERT_EQ(attrs_a, attrs_b);
                ++records;
            }
            EXPECT_EQ(records, 60);
            ASSERT_EQ(FILEDATADETACH(file), 0);
        }
    }
    EXPECT_EQ(FILESETREADER(16), 16);
    EXPECT_EQ(FILESETREADER(1), 386);
}

TEST_F(DataFileTest, BadHeadersAndBlocks) {
    FIELDREC* t = add("T", FA_TEXT, 100);
    create_and_attach();
    set_text(t, std::string(80, 'x'));
    ASSERT_EQ(write_new(), 1);
    std::string good = bytes();
    ASSERT_EQ(FILEDATADETACH(file), 0);
    // Each case patches the good file at one offset, and attaching must refuse it with 67.
    struct Case {
        size_t at;
        std::string bytes;
        uint16_t want;
    } cases[] = {
        {0, std::string("\x09\x00\x00\x00", 4), 67},   // free head beyond the blocks
        {4, std::string("\x03\x00\x00\x00", 4), 67},   // free count
        {12, std::string("\x03\x00\x00\x00", 4), 67},  // records
        {20, std::string("\x20\x00", 2), 67},          // block size 32
        {20, std::string("\x60\x00", 2), 67},          // block size 96
        {57, std::string("\x06\x00", 2), 67},          // version 6
    };
    for (const Case& c : cases) {
        std::string f = good;
        f.replace(c.at, c.bytes.size(), c.bytes);
        fetest::write_file(dir() / "DATA.QXF", f);
        EXPECT_EQ(FILEDATAATTACH(file), c.want) << c.at;
        FILEDATACLOSE(file);
    }
    // Damaged chains.
    std::string f = good;
    // The first block no longer starts a record; reading it, block 0 or an id past the file all
    // give 72.
    f[64 + 3] = 0;  // the record's first block loses its flag
    fetest::write_file(dir() / "DATA.QXF", f);
    ASSERT_EQ(FILEDATAATTACH(file), 0);
    EXPECT_EQ(qx::fe::data_read_record(file, 1), 72);
    EXPECT_EQ(qx::fe::data_read_record(file, 0), 72);
    EXPECT_EQ(qx::fe::data_read_record(file, 99), 72);
    ASSERT_EQ(FILEDATADETACH(file), 0);
    f = good;
    // A continuation block marked free gives 71, the same code as reading a freed record.
    f[128 + 3] = 0x40;  // its continuation block is marked free
    fetest::write_file(dir() / "DATA.QXF", f);
    ASSERT_EQ(FILEDATAATTACH(file), 0);
    EXPECT_EQ(qx::fe::data_read_record(file, 1), 71);
    ASSERT_EQ(FILEDATADETACH(file), 0);
    f = good;
    // A link past the end of the file is damage.
    f[64] = 0x7F;  // a link beyond the file
    fetest::write_file(dir() / "DATA.QXF", f);
    ASSERT_EQ(FILEDATAATTACH(file), 0);
    EXPECT_EQ(qx::fe::data_read_record(file, 1), 72);
    f = good;
    f[65] = 0;
    // Block 1 now links to itself; the chain must be stopped, not followed for ever.
    f[64] = 1;  // a chain that loops on itself
    fetest::write_file(dir() / "DATA.QXF", f);
    ASSERT_EQ(FILEDATADETACH(file), 0);
    ASSERT_EQ(FILEDATAATTACH(file), 0);
    EXPECT_EQ(qx::fe::data_read_record(file, 1), 72);
    // A bad number kind.
    ASSERT_EQ(FILEDATADETACH(file), 0);
    f = good;
    // The byte patched here breaks the record's value, which must give 72 on reading.
    f[68] = char(0xFF);
    f[69] = 3 - 3;
    fetest::write_file(dir() / "DATA.QXF", f);
    ASSERT_EQ(FILEDATAATTACH(file), 0);
    EXPECT_EQ(qx::fe::data_read_record(file, 1), 72);
    // After the damage errors, commit still succeeds.
    EXPECT_EQ(FILEDATACOMMIT(file), 0);
}

// A chain whose links come back to one of its blocks ends with the damage
// error, however many blocks the header claims.
TEST_F(DataFileTest, LoopingChainsEndWithTheDamageError) {
    FIELDREC* t = add("T", FA_TEXT, 100);
    create_and_attach();
    set_text(t, std::string(80, 'x'));
    ASSERT_EQ(write_new(), 1);  // blocks 1 and 2
    std::string f = bytes();
    ASSERT_EQ(FILEDATADETACH(file), 0);
    // With the block count this high, it puts no limit on the chain, so the loop itself must be
    // caught.
    f.replace(16, 4, std::string("\xF0\xFF\xFF\x00", 4));  // a header of 16 million blocks
    f[128] = 1;                                            // block 2 links back to block 1
    f.replace(128 + 4, 60, std::string(60, 'y'));          // and its text goes on
    fetest::write_file(dir() / "DATA.QXF", f);
    ASSERT_EQ(FILEDATAATTACH(file), 0);
    EXPECT_EQ(qx::fe::read_record_with(file, 1, 16), 72);
    EXPECT_EQ(qx::fe::read_record_with(file, 1, 386), 72);
    int32_t id = 0;
    // Rewriting or freeing the damaged chain gives 72 as well.
    EXPECT_EQ(qx::fe::data_write_record(file, 1, &id), 72) << "the old chain is reused block by block";
    EXPECT_EQ(qx::fe::data_free_chain(file, 1), 72);
}

// A free chain that leads back into the blocks a write has taken, or into a
// live record, is damage: no block is written twice.
TEST_F(DataFileTest, AFreeChainRoundALoopIsDamage) {
    FIELDREC* t = add("T", FA_TEXT, 200);
    create_and_attach();
    set_text(t, std::string(100, 'a'));
    ASSERT_EQ(write_new(), 1);  // blocks 1 and 2
    set_text(t, std::string(100, 'b'));
    ASSERT_EQ(write_new(), 3);  // blocks 3 and 4
    ASSERT_EQ(qx::fe::data_free_chain(file, 3), 0);
    std::string f = bytes();
    ASSERT_EQ(FILEDATADETACH(file), 0);
    // With the chain made to go 3, 4, 3 and the count made three, a write needing three blocks
    // would take block 3 twice.
    f[4] = 3;       // three free blocks, says the header
    f[4 * 64] = 3;  // the chain's last block leads back to its first
    fetest::write_file(dir() / "DATA.QXF", f);
    ASSERT_EQ(FILEDATAATTACH(file), 0);
    // 171 bytes with the terminator need three blocks.
    set_text(t, std::string(170, 'c'));  // three blocks: 3, 4, then 3 again
    int32_t id = 0;
    EXPECT_EQ(qx::fe::data_write_record(file, 0, &id), 72);
    ASSERT_EQ(FILEDATADETACH(file), 0);
    // The free chain now leads from block 4 into record 1's first block.
    f[4 * 64] = 1;  // into the live record at block 1
    fetest::write_file(dir() / "DATA.QXF", f);
    ASSERT_EQ(FILEDATAATTACH(file), 0);
    EXPECT_EQ(qx::fe::data_write_record(file, 0, &id), 72);
    // The refused write left record 1 as it was.
    EXPECT_EQ(qx::fe::read_record_with(file, 1, 386), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t->value)), std::string(100, 'a'));
}

// Damaged bytes anywhere in a data file give messages, never a crash.
TEST_F(DataFileTest, RandomDamageNeverCrashes) {
    // Forty records of random size with two text elements, a real and an INT16, then sixty rounds
    // of random damage.
    FIELDREC* t = add("T", FA_TEXT, 100, 2);
    FIELDREC* r = add("R", FA_REAL);
    FIELDREC* n = add("N", FA_INT16);
    create_and_attach();
    std::mt19937 rng(3);
    for (int i = 0; i < 40; ++i) {
        set_text(t, std::string(rng() % 100, 'a'), 0);
        set_text(t, std::string(rng() % 30, 'b'), 1);
        set_num(r, double(i));
        set_num<int16_t>(n, int16_t(i));
        write_new();
    }
    const std::string good = bytes();
    ASSERT_EQ(FILEDATADETACH(file), 0);
    for (int round = 0; round < 60; ++round) {
        std::string f = good;
        int hits = 1 + int(rng() % 8);
        for (int h = 0; h < hits; ++h) {
            // One hit in five lands in the header block, the rest anywhere after it.
            size_t at = rng() % 5 == 0 ? rng() % 64 : 64 + rng() % (f.size() - 64);
            f[at] = char(rng() % 3 == 0 ? 0xFF : rng() % 2 ? 0 : rng());
        }
        fetest::write_file(dir() / "DATA.QXF", f);
        // Cleared so a large-link marker from the previous round does not carry over.
        file->access = 0;
        if (FILEDATAATTACH(file) != 0) {
            FILEDATACLOSE(file);
            continue;
        }
        const int32_t blocks = int32_t(file->header.blocks);
        // The results are ignored; the reads run up to two ids past the last block, and the test
        // passes if nothing crashes.
        for (int32_t id = 0; id < blocks + 2; ++id) {
            qx::fe::read_record_with(file, id, 16);
            qx::fe::read_record_with(file, id, 386);
        }
        int32_t out = 0;
        for (uint16_t code : {1, 2, 4, 8, 0x10, 0x20, 0x40})
            qx::fe::data_scan(file, int32_t(rng() % 50), code, &out);
        qx::fe::data_free_chain(file, int32_t(rng() % 50));
        int32_t id = 0;
        qx::fe::data_write_record(file, int32_t(rng() % 50), &id);
        qx::fe::data_write_record(file, 0, &id);
        FILEDATADETACH(file);
    }
}

TEST_F(DataFileTest, ModesAndReset) {
    // Before the data file is attached, commit and reading the password area give 41.
    EXPECT_EQ(FILEDATACOMMIT(file), 41);
    uint8_t area[33];
    EXPECT_EQ(FILEGETPASSAREA(file, area), 41);
    file->state = FS_NAMED;
    EXPECT_EQ(FILEDATAATTACH(file), 41);
    file->state = FS_DEFINED;
    // Attaching in the defined state, before the data file exists, gives 52.
    EXPECT_EQ(FILEDATAATTACH(file), 52) << "no data file yet";
    add("T", FA_TEXT, 10);
    create_and_attach();
    // Attaching a file that is already attached gives 0.
    EXPECT_EQ(FILEDATAATTACH(file), 0);
    write_new();
    // The reset leaves one header block of the new size, 256 bytes.
    ASSERT_EQ(FILEDATARESET(file, 256), 0);
    EXPECT_EQ(file->share, 15);
    std::string f = bytes();
    ASSERT_EQ(f.size(), 256u);
    EXPECT_EQ(le32(f, 16), 1u);
    EXPECT_EQ(le32(f, 8), 1u);
    ASSERT_EQ(FILEDATADETACH(file), 0);
    EXPECT_EQ(file->data_mode, DM_CLOSED);
}

TEST_F(DataFileTest, PasswordAreaHoldsHashes) {
    create_and_attach();
    uint8_t area[33] = {};
    ASSERT_EQ(FILEPASSSET(area, PASS_READ, "reader"), 0);
    ASSERT_EQ(FILEPASSSET(area, PASS_FULL, "secret"), 0);
    EXPECT_EQ(FILEPASSISSET(area, PASS_UPDATE), 0);
    ASSERT_EQ(FILESETPASSAREA(file, area), 0);
    std::string f = bytes();
    // Only hashes are kept: neither password appears in the file.
    EXPECT_EQ(f.find("secret"), std::string::npos);
    EXPECT_EQ(f.find("reader"), std::string::npos);
    EXPECT_NE(f.substr(24, 33), std::string(reinterpret_cast<char*>(area), 33)) << "scrambled on disk";
    uint8_t back[33];
    ASSERT_EQ(FILEGETPASSAREA(file, back), 0);
    EXPECT_EQ(std::memcmp(back, area, 33), 0);
    EXPECT_EQ(FILEPASSMATCH(back, PASS_FULL, "secret"), 0);
    // Matching is case-sensitive: a wrong password gives 6.
    EXPECT_EQ(FILEPASSMATCH(back, PASS_FULL, "Secret"), 6);
    EXPECT_EQ(FILEPASSMATCH(back, PASS_READ, "reader"), 0);
    // A kind with no password set matches any text.
    EXPECT_EQ(FILEPASSMATCH(back, PASS_UPDATE, "anything"), 0) << "no password asked";
    EXPECT_EQ(FILEPASSMATCH(back, 3, "x"), 41);
    // An empty password unsets the kind.
    ASSERT_EQ(FILEPASSSET(back, PASS_FULL, ""), 0);
    EXPECT_EQ(FILEPASSISSET(back, PASS_FULL), 0);
    // The large-link marker survives a write and a read.
    file->access |= 0x100;
    // The area is written with the marker bit set; clearing the bit and reading the area back must
    // set it again, while the area itself reads back unchanged.
    ASSERT_EQ(FILESETPASSAREA(file, area), 0);
    file->access &= uint16_t(~0x100);
    ASSERT_EQ(FILEGETPASSAREA(file, back), 0);
    EXPECT_TRUE(file->access & 0x100);
    EXPECT_EQ(std::memcmp(back, area, 33), 0);
    EXPECT_EQ(FILEPASSMATCH(back, PASS_READ, "reader"), 0);
}

TEST_F(DataFileTest, BlockSizeOfANewFile) {
    add("A", FA_TEXT, 30);
    // 32 bytes for field A gives the smallest size, 64.
    EXPECT_EQ(qx::fe::data_choose_block_size(file, nullptr), 64);
    add("B", FA_TEXT, 300);  // 31 + 128
    add("C", FA_REAL);       // 10
    add("D", FA_TEXT, 200);  // 128: sum 297
    EXPECT_EQ(qx::fe::data_choose_block_size(file, nullptr), 128);
    DATAFILEHEADER stats{};
    stats.records = 100;
    stats.blocks = 101;
    stats.block_size = 1024;  // average 1034: four times 128 is below it
    EXPECT_EQ(qx::fe::data_choose_block_size(file, &stats), 512);
    stats.block_size = 64;  // average 64
    EXPECT_EQ(qx::fe::data_choose_block_size(file, &stats), 64);
    // With these two settings, the preset size is taken over the computed 128.
    file->copy_word = 0x1000;
    file->preset_block_size = 256;
    EXPECT_EQ(qx::fe::data_choose_block_size(file, nullptr), 256);
}

TEST(DriverTable, NativeAndOutsideTables) {
    const FILEDRIVER* d = qx::fe::native_driver();
    // Native slots that must be filled; the next line lists slots that must be empty.
    for (int s : {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                  21, 22, 23, 24, 25, 26, 27, 28, 29, 33, 38, 39, 40, 41, 42, 43, 54, 55, 56, 69})
        EXPECT_NE(d->slot[s], nullptr) << s;
    for (int s : {30, 34, 36, 37, 64, 71}) EXPECT_EQ(d->slot[s], nullptr) << s;
    // Slot 21 takes an index handle: its entry hands the call on to
    // FILEIDXINSERT (see NamedSlotsReachTheirEntries).
    EXPECT_NE(d->slot[21], nullptr);
    // Slot 27 is FILEKEYFROMFIELD itself.
    EXPECT_EQ(d->slot[27], reinterpret_cast<QXFARPROC>(&FILEKEYFROMFIELD));
    // Its slots 1 and 15 are empty, slot 54 is shared with the native table, and slots 56 and
    // slot58b are filled.
    FILEDRIVER* b = qx::fe::dbase_driver();
    EXPECT_EQ(b->slot[1], nullptr);
    EXPECT_EQ(b->slot[15], nullptr);
    EXPECT_EQ(b->slot[54], d->slot[54]);
    EXPECT_NE(b->slot[56], nullptr);
    EXPECT_NE(b->slot58b, nullptr);
    // It shares slot 56 with the native table.
    FILEDRIVER* q = qx::fe::sql_driver();
    EXPECT_EQ(q->slot[1], nullptr);
    EXPECT_EQ(q->slot[56], d->slot[56]);
}

TEST(DriverTable, NamedSlotsReachTheirEntries) {
    FILEDRIVER* b = qx::fe::dbase_driver();
    // DRV_REGISTER reads slot 58, and DRV_UNREGISTER reads the separate slot58b.
    EXPECT_EQ(reinterpret_cast<QXFARPROC>(qx::fe::driver<DRV_REGISTER>(b)), b->slot[58]);
    EXPECT_EQ(reinterpret_cast<QXFARPROC>(qx::fe::driver<DRV_UNREGISTER>(b)), b->slot58b);
    // The index slots hold functions of the slot's own type that hand the
    // call on to the native procedure.
    auto insert = qx::fe::driver<DRV_IDXINSERT>(qx::fe::native_driver());
    // Both calls get the same null arguments, so the results must be equal.
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(insert(nullptr, nullptr, 1), FILEIDXINSERT(nullptr, nullptr, 1));
    // A file object with no driver, or a null one, gives a null entry.
    FILEOBJECT bare{};
    EXPECT_EQ(qx::fe::driver<DRV_DATAOPEN>(&bare), nullptr);
    EXPECT_EQ(qx::fe::driver<DRV_DATAOPEN>(static_cast<const FILEOBJECT*>(nullptr)), nullptr);
}

TEST_F(DataFileTest, DbaseLibraryAbsent) {
    session->error_text[0] = 0;
    // Loading fails with 165, and the error text names the library file.
    EXPECT_EQ(qx::fe::dbase_load(session), 165);
    EXPECT_NE(std::string(session->error_text).find("QXXDBF30.DLL"), std::string::npos);
    // Before loading, slot 56 clears the indexed bit of the field it names.
    FIELDREC* k = add("KEY", FA_INT32);
    // The field is marked indexed so the define call can be seen to clear the mark.
    k->attr |= FA_INDEXED;
    auto define = reinterpret_cast<uint16_t (*)(FILEOBJECT*, const char*, const char*, const char*,
                                                const char*, uint16_t, uint16_t, uint16_t, INDEXREC**)>(
        qx::fe::dbase_driver()->slot[56]);
    // The call answers 0 and leaves no index behind, only the cleared mark.
    EXPECT_EQ(define(file, "KEY", nullptr, "IX", nullptr, 0, 0, 0, nullptr), 0);
    EXPECT_FALSE(k->attr & FA_INDEXED);
}

}  // namespace
