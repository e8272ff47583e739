// Index files: format of new files, sharing, lookup, cursor movement,
// insertion and deletion, and damaged blocks.
#include <random>

#include "index_support.h"

namespace {

using fetest::Bytes;
using fetest::le16;
using fetest::le32;
using fetest::text_key;

class IndexFileTest : public fetest::IndexTest {};

// A new index file is two blocks: the header and an empty leaf at block 1, which is both the root
// and the first leaf, with height 0. Versions 1 and 0 give kind 3, 4 gives kind 4, and 5 gives
// kind 5. Kinds 3 and 4 put a 5-byte or 6-byte 0xFF entry in the leaf at 522, and the count word
// at 520 is one less than those bytes, 4 or 5. Kind 5 starts with a count of 0 and keeps its last
// leaf at header offset 26.
TEST_F(IndexFileTest, NewFilesByKind) {
    struct Case {
        uint16_t number, version, kind;
        std::string leaf;
        uint16_t count;
    } cases[] = {
        {7, 1, 3, std::string("\xFF\0\0\0\0", 5), 4},
        {123, 4, 4, std::string("\xFF\0\0\0\0\0", 6), 5},
        {9, 5, 5, std::string(), 0},
        {10, 0, 3, std::string("\xFF\0\0\0\0", 5), 4},
    };
    for (const Case& c : cases) {
        create(c.number, c.version);
        std::string f = bytes_of(c.number);
        ASSERT_EQ(f.size(), 1024u) << c.number;
        EXPECT_EQ(le32(f, 0), 0u);
        EXPECT_EQ(le32(f, 4), 0u);
        EXPECT_EQ(le32(f, 8), 1u);
        EXPECT_EQ(le32(f, 12), 1u);
        EXPECT_EQ(le32(f, 16), 2u);
        EXPECT_EQ(le16(f, 20), 0);
        EXPECT_EQ(le16(f, 22), c.kind);
        EXPECT_EQ(le16(f, 24), c.kind == 5 ? 0 : 2);
        EXPECT_EQ(le32(f, 26), c.kind == 5 ? 1u : 0u);
        EXPECT_EQ(le32(f, 512), 0u);
        EXPECT_EQ(le32(f, 516), 0u);
        EXPECT_EQ(le16(f, 520), c.count);
        EXPECT_EQ(f.substr(522, c.leaf.size()), c.leaf);
    }
    EXPECT_TRUE(std::filesystem::exists(dir() / "CUST.7"));
    EXPECT_TRUE(std::filesystem::exists(dir() / "CUST.123"));
}

TEST_F(IndexFileTest, SharingAndBadKinds) {
    INDEXCURSOR* a = create(7, 5);
    INDEXCURSOR* b = nullptr;
    ASSERT_EQ(open(7, 5, 0, &b), 0);
    // Two cursors on the same index number share one file_id.
    EXPECT_EQ(uint32_t(a->file_id), uint32_t(b->file_id));
    INDEXCURSOR* c = nullptr;
    // Creating a file that already exists gives 43, and version 6 gives 41.
    EXPECT_EQ(open(7, 5, IDXOPEN_CREATE, &c), 43);
    EXPECT_EQ(open(8, 6, IDXOPEN_CREATE, &c), 41);
    close(a);
    close(b);
    // A kind word of 7 refuses the open; 1 reads as kind 3.
    std::string f = bytes_of(7);
    f[22] = 7;
    fetest::write_file(dir() / "CUST.7", f);
    EXPECT_EQ(open(7, 5, 0, &c), 89);
    // Reads CUST.7 again, and the result is replaced below.
    f = bytes_of(10 - 3);  // same file
    create(11, 1);
    close(cursors.back());
    f = bytes_of(11);
    // A kind word of 1 on a version-1 file still opens as version 5. Its entries report the
    // sequence 0xFFFFFFFF.
    f[22] = 1;
    fetest::write_file(dir() / "CUST.11", f);
    ASSERT_EQ(open(11, 5, 0, &c), 0);
    EXPECT_EQ(insert(c, text_key("a"), 1), 0);
    EXPECT_EQ(FILEIDXMOVE(c, IDXMOVE_FIRST), 0);
    EXPECT_EQ(uint32_t(c->record_id), 1u);
    EXPECT_EQ(uint32_t(c->sequence), 0xFFFFFFFFu);
}

TEST_F(IndexFileTest, ThreeKeysInOneLeaf) {
    INDEXCURSOR* c = create(7, 1);
    ASSERT_EQ(insert(c, text_key("b"), 2), 0);
    ASSERT_EQ(insert(c, text_key("c"), 3), 0);
    ASSERT_EQ(insert(c, text_key("a"), 1), 0);
    ASSERT_EQ(FILEIDXFLUSH(c), 0);
    std::string f = bytes_of(7);
    Bytes a = text_key("a"), b = text_key("b"), cc = text_key("c");
    std::string want;
    // Each expected entry is the key image followed by the record id in three little-endian bytes;
    // ids 1 to 3 fit in the first byte. The entries follow in key order whatever the insertion
    // order, and the 0xFF entry closes the leaf.
    for (auto* k : {&a, &b, &cc}) {
        want.append(reinterpret_cast<const char*>(k->data()), k->size());
        uint32_t rid = k == &a ? 1 : k == &b ? 2 : 3;
        want += char(rid);
        want += std::string(2, '\0');
    }
    want += std::string("\xFF\0\0\0\0", 5);
    // The count word is the bytes in use minus one, as for a new file.
    EXPECT_EQ(le16(f, 520), want.size() - 1);
    EXPECT_EQ(f.substr(522, want.size()), want);
    EXPECT_EQ(le16(f, 20), 0);
}

TEST_F(IndexFileTest, EqualKeysNewestFirst) {
    for (uint16_t version : {1, 5}) {
        INDEXCURSOR* c = create(version == 1 ? 7 : 8, version);
        Bytes k = text_key("same");
        for (uint32_t rid = 1; rid <= 3; ++rid) {
            ASSERT_EQ(insert(c, k, rid), 0);
            // Bit 1 of the flags is set after inserting a key that was already present.
            EXPECT_EQ(c->flags & 1, rid > 1 ? 1 : 0);
        }
        ASSERT_EQ(FILEIDXMOVE(c, IDXMOVE_FIRST), 0);
        std::vector<uint32_t> ids, seqs;
        do {
            ids.push_back(uint32_t(c->record_id));
            seqs.push_back(uint32_t(c->sequence));
        } while (FILEIDXMOVE(c, IDXMOVE_NEXT) == 0);
        // Equal keys come back newest first. Kind 5 numbers them with sequences that count down to
        // 0 for the oldest.
        EXPECT_EQ(ids, (std::vector<uint32_t>{3, 2, 1}));
        if (version == 5) {
            EXPECT_EQ(seqs, (std::vector<uint32_t>{2, 1, 0}));
        }
        // Any sequence lands on the newest (kind 5) or first (kinds 3, 4) entry.
        ASSERT_EQ(find(c, k), 0);
        EXPECT_EQ(uint32_t(c->record_id), 3u);
        if (version == 5) {
            // For kind 5, sequence 0 finds the oldest entry, record 1, and a sequence that no
            // entry has (9) gives 10.
            ASSERT_EQ(find(c, k, 0), 0);
            EXPECT_EQ(uint32_t(c->record_id), 1u);
            EXPECT_EQ(find(c, k, 9), 10);
        }
    }
}

TEST_F(IndexFileTest, UniqueRefusesAPresentKey) {
    INDEXCURSOR* c = create(7, 5, true);
    ASSERT_EQ(insert(c, text_key("k"), 1), 0);
    ASSERT_EQ(FILEIDXFLUSH(c), 0);
    std::string before = bytes_of(7);
    EXPECT_EQ(insert(c, text_key("k"), 2), 57);
    ASSERT_EQ(FILEIDXFLUSH(c), 0);
    // A refused unique insert leaves the file byte for byte as it was.
    EXPECT_EQ(bytes_of(7), before);
}

// For example, i=7 gives "key0007-padding-padding-padding". At 31 characters, few such keys fit in
// a 512-byte block, so splits come quickly.
Bytes long_key(int i) {
    char t[64];
    std::snprintf(t, sizeof t, "key%04d-padding-padding-padding", i);
    return text_key(t);
}

TEST_F(IndexFileTest, SplitGrowsTheTreeAndDeletionShrinksIt) {
    INDEXCURSOR* c = create(7, 1);
    int n = 0;
    for (; n < 200; ++n) {
        ASSERT_EQ(insert(c, long_key(n), uint32_t(n + 1)), 0);
        ASSERT_EQ(FILEIDXFLUSH(c), 0);
        // Flushing after every insert lets the header's height word show the first split as soon
        // as it happens.
        if (le16(bytes_of(7), 20) == 1) break;
    }
    std::string f = bytes_of(7);
    ASSERT_EQ(le16(f, 20), 1) << "the first split makes a root";
    uint32_t first = le32(f, 12);
    EXPECT_NE(first, 1u) << "the new left block becomes the first leaf";
    // Block 1 stays the right half of the first split. Each count word is bytes minus one, hence
    // the +1.
    uint16_t left_bytes = uint16_t(le16(f, first * 512 + 8) + 1);
    uint16_t right_bytes = uint16_t(le16(f, 512 + 8) + 1);
    EXPECT_LT(left_bytes, right_bytes) << "the left block holds about a third";
    EXPECT_GT(left_bytes, 100);
    // Grow to several levels, then delete everything.
    for (int i = n + 1; i < 1500; ++i) ASSERT_EQ(insert(c, long_key(i), uint32_t(i + 1)), 0);
    ASSERT_EQ(FILEIDXFLUSH(c), 0);
    auto shape = fetest::check_shape(bytes_of(7));
    EXPECT_GE(shape.height, 2u);
    uint32_t blocks = shape.blocks;
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(erase(c, long_key(i), uint32_t(i + 1)), 0) << i;
    ASSERT_EQ(FILEIDXFLUSH(c), 0);
    shape = fetest::check_shape(bytes_of(7));
    EXPECT_EQ(shape.height, 0u);
    // When everything is erased, every block except the header and one leaf goes to the free
    // chain, while the block count stays the same.
    EXPECT_EQ(shape.free_count, blocks - 2);
    EXPECT_EQ(FILEIDXMOVE(c, IDXMOVE_FIRST), 10);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(insert(c, long_key(i), uint32_t(i + 1)), 0);
    ASSERT_EQ(FILEIDXFLUSH(c), 0);
    shape = fetest::check_shape(bytes_of(7));
    // Refilling to 300 keys leaves the block count unchanged, so freed blocks were taken from the
    // free chain before the file grew.
    EXPECT_EQ(shape.blocks, blocks) << "freed blocks are used again first";
}

TEST_F(IndexFileTest, DeleteUnknownAndCursorFollows) {
    for (uint16_t version : {1, 5}) {
        INDEXCURSOR* c = create(version == 1 ? 7 : 8, version);
        // The loop makes keys b, c, d, e and f with record ids 1 to 5, for example i=1 gives "b"
        // with id 1.
        for (uint32_t i = 1; i <= 5; ++i) ASSERT_EQ(insert(c, text_key(std::string(1, char('a' + i))), i), 0);
        // A wrong record id for a present key, or an absent key, both give 10.
        EXPECT_EQ(erase(c, text_key("b"), 9), 10);
        EXPECT_EQ(erase(c, text_key("zz"), 1), 10);
        ASSERT_EQ(find(c, text_key("c")), 0);
        // With no key, the delete removes the cursor's own entry ("c", id 2). The cursor then
        // stands on the following entry "d", id 3.
        ASSERT_EQ(FILEIDXDELETE(c, nullptr, 0), 0);  // the cursor's own entry
        EXPECT_EQ(uint32_t(c->record_id), 3u);
        EXPECT_EQ(FILEIDXMOVE(c, IDXMOVE_CHECK), 0);
        EXPECT_EQ(key_of(c), text_key("d"));
        ASSERT_EQ(FILEIDXMOVE(c, IDXMOVE_LAST), 0);
        // Deleting the last entry "f" leaves the cursor on "e", id 4. Moving on from there gives
        // 10 and keeps the cursor where it is.
        ASSERT_EQ(FILEIDXDELETE(c, nullptr, 0), 0);
        EXPECT_EQ(key_of(c), text_key("e"));
        EXPECT_EQ(uint32_t(c->record_id), 4u);
        EXPECT_EQ(FILEIDXMOVE(c, IDXMOVE_NEXT), 10);
        EXPECT_EQ(key_of(c), text_key("e"));
    }
}

TEST_F(IndexFileTest, FindRangeAndMovementEdges) {
    for (uint16_t version : {1, 4, 5}) {
        INDEXCURSOR* c = create(uint16_t(20 + version), version);
        // On an empty index both moves give 10, and an unknown move code gives 89.
        EXPECT_EQ(FILEIDXMOVE(c, IDXMOVE_NEXTSAME), 10);
        EXPECT_EQ(FILEIDXMOVE(c, IDXMOVE_NEXT), 10);
        EXPECT_EQ(FILEIDXMOVE(c, 0x200), 89);
        for (uint32_t i = 1; i <= 4; ++i) ASSERT_EQ(insert(c, text_key(std::string(1, char('a' + i))), i), 0);
        // A key beyond every key gives 10 with the cursor on the last entry and flag bit 2 set. An
        // absent key inside the range, "bb", also gives 10, but leaves the cursor on the next
        // greater key "c" (id 2) with bit 2 clear.
        EXPECT_EQ(find(c, text_key("z")), 10);
        EXPECT_EQ(uint32_t(c->record_id), 4u) << "beyond every key: the last entry";
        EXPECT_EQ(c->flags & 2, 2);
        EXPECT_EQ(find(c, text_key("bb")), 10);
        EXPECT_EQ(uint32_t(c->record_id), 2u);
        EXPECT_EQ(c->flags & 2, 0);
        EXPECT_EQ(FILEIDXMOVE(c, IDXMOVE_NEXT), 0);
        EXPECT_EQ(uint32_t(c->record_id), 3u);
        INDEXCURSOR* fresh = nullptr;
        ASSERT_EQ(open(uint16_t(20 + version), version, 0, &fresh), 0);
        // A cursor that has not been positioned moves NEXT onto the first entry. PREV from the
        // first entry, or NEXT from the last, gives 10 and leaves it in place.
        EXPECT_EQ(FILEIDXMOVE(fresh, IDXMOVE_NEXT), 0);
        EXPECT_EQ(uint32_t(fresh->record_id), 1u);
        EXPECT_EQ(FILEIDXMOVE(fresh, IDXMOVE_PREV), 10);
        EXPECT_EQ(uint32_t(fresh->record_id), 1u);
        ASSERT_EQ(FILEIDXMOVE(fresh, IDXMOVE_LAST), 0);
        EXPECT_EQ(FILEIDXMOVE(fresh, IDXMOVE_NEXT), 10);
        EXPECT_EQ(uint32_t(fresh->record_id), 4u);
        EXPECT_EQ(FILEIDXMOVE(fresh, IDXMOVE_PREVKEY), 0);
        EXPECT_EQ(uint32_t(fresh->record_id), 3u);
        // Range.
        uint32_t count = 9;
        // The count and the pointer start with non-zero values so that the test can see a reversed
        // range clear them both to zero.
        uint32_t* list = reinterpret_cast<uint32_t*>(1);
        Bytes lo = text_key("d"), hi = text_key("b");
        KEYIMAGE kl{uint16_t(lo.size()), lo.data()}, kh{uint16_t(hi.size()), hi.data()};
        ASSERT_EQ(FILEIDXRANGE(c, &kl, &kh, &count, &list), 0);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(list, nullptr);
        // The range from "b" to "d" includes both ends, giving ids 1, 2 and 3. The list is handed
        // back through FILEIDXFREERANGE.
        ASSERT_EQ(FILEIDXRANGE(c, &kh, &kl, &count, &list), 0);
        ASSERT_EQ(count, 3u);
        EXPECT_EQ(list[0], 1u);
        EXPECT_EQ(list[2], 3u);
        FILEIDXFREERANGE(ctx(), list);
        // Another cursor deletes the entry this one stands on.
        ASSERT_EQ(find(c, text_key("c")), 0);
        ASSERT_EQ(erase(fresh, text_key("c"), 2), 0);
        // The entry under cursor c was erased through the other cursor, so CHECK reports 10.
        EXPECT_EQ(FILEIDXMOVE(c, IDXMOVE_CHECK), 10);
        ASSERT_EQ(find(c, text_key("b")), 0);
        ASSERT_EQ(insert(fresh, text_key("c"), 2), 0);
        ASSERT_EQ(find(c, text_key("c")), 0);
        ASSERT_EQ(erase(fresh, text_key("c"), 2), 0);
        // After the same erase, NEXT goes on to the entry that followed the removed one, "d" (id
        // 3).
        EXPECT_EQ(FILEIDXMOVE(c, IDXMOVE_NEXT), 0);
        EXPECT_EQ(uint32_t(c->record_id), 3u) << "the entry that followed it";
        // Position on a key and record id.
        KEYIMAGE kd{uint16_t(lo.size()), lo.data()};
        // Positioning needs both the key and a record id that belongs to it: "d" with 3 succeeds,
        // and "d" with 7 gives 10.
        EXPECT_EQ(FILEIDXPOSITION(c, &kd, 3), 0);
        EXPECT_EQ(FILEIDXPOSITION(c, &kd, 7), 10);
    }
}

TEST_F(IndexFileTest, RunOverTwoLeaves) {
    for (uint16_t version : {1, 5}) {
        INDEXCURSOR* c = create(uint16_t(30 + version), version);
        Bytes run = text_key("mmmmmmmmmm");
        ASSERT_EQ(insert(c, text_key("a"), 1), 0);
        ASSERT_EQ(insert(c, text_key("z"), 2), 0);
        // 300 equal keys, ids 100 to 399, overflow one leaf, so the run spans at least two leaves.
        for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(insert(c, run, 100 + i), 0);
        ASSERT_EQ(FILEIDXFLUSH(c), 0);
        auto shape = fetest::check_shape(bytes_of(uint16_t(30 + version)));
        EXPECT_GE(shape.leaves, 2u);
        // find lands on the newest entry of the run. NEXTSAME then steps through all 300 entries
        // across the leaf boundary.
        ASSERT_EQ(find(c, run), 0);
        uint32_t seen = 1;
        while (FILEIDXMOVE(c, IDXMOVE_NEXTSAME) == 0) ++seen;
        EXPECT_EQ(seen, 300u);
        ASSERT_EQ(find(c, run), 0);
        // NEXTKEY skips the rest of the run to "z" (id 2). PREVKEY from there stops at the run's
        // first entry, which is its newest, id 399, and PREVKEY again reaches "a".
        ASSERT_EQ(FILEIDXMOVE(c, IDXMOVE_NEXTKEY), 0);
        EXPECT_EQ(uint32_t(c->record_id), 2u);
        ASSERT_EQ(FILEIDXMOVE(c, IDXMOVE_PREVKEY), 0);
        EXPECT_EQ(uint32_t(c->record_id), 399u) << "the first entry of the run";
        ASSERT_EQ(FILEIDXMOVE(c, IDXMOVE_PREVKEY), 0);
        EXPECT_EQ(uint32_t(c->record_id), 1u);
        // Delete the run from its oldest entry on.
        for (uint32_t i = 0; i < 300; ++i) ASSERT_EQ(erase(c, run, 100 + i), 0) << i;
        ASSERT_EQ(FILEIDXFLUSH(c), 0);
        fetest::check_shape(bytes_of(uint16_t(30 + version)));
        ASSERT_EQ(FILEIDXMOVE(c, IDXMOVE_FIRST), 0);
        EXPECT_EQ(uint32_t(c->record_id), 1u);
        ASSERT_EQ(FILEIDXMOVE(c, IDXMOVE_NEXT), 0);
        EXPECT_EQ(uint32_t(c->record_id), 2u);
        EXPECT_EQ(FILEIDXMOVE(c, IDXMOVE_NEXT), 10);
    }
}

TEST_F(IndexFileTest, ReleaseReopensAndRefresh) {
    INDEXCURSOR* c = create(7, 5);
    ASSERT_EQ(insert(c, text_key("a"), 1), 0);
    uint16_t n = 0;
    // Release reports 1 in n, and RELEASEALL afterwards reports 0. The cursor still reads its
    // entry after both calls.
    ASSERT_EQ(FILEIDXRELEASE(c, &n), 0);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(FILEIDXRELEASEALL(ctx(), &n), 0);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(FILEIDXMOVE(c, IDXMOVE_FIRST), 0);
    EXPECT_EQ(uint32_t(c->record_id), 1u);
    ASSERT_EQ(FILEIDXREFRESH(c), 0);
    ASSERT_EQ(FILEIDXMOVE(c, IDXMOVE_FIRST), 0);
    ASSERT_EQ(insert(c, text_key("b"), 2), 0);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(insert(c, long_key(i), uint32_t(10 + i)), 0);
    // Refresh succeeds while the file is clean, but gives 89 once inserts have left header changes
    // unwritten, so the flush must come first.
    EXPECT_EQ(FILEIDXREFRESH(c), 89) << "the header has unwritten changes";
    ASSERT_EQ(FILEIDXFLUSH(c), 0);
    std::string moved = (dir() / "MOVED.7").string();
    // The cursor is renamed before the file is moved on disk. The following read then finds the
    // greatest key, long_key(39), whose record id is 10+39 = 49.
    ASSERT_EQ(FILEIDXSETNAME(c, fetest::dos_name(dir() / "MOVED.7").c_str()), 0);
    std::filesystem::rename(dir() / "CUST.7", moved);
    ASSERT_EQ(FILEIDXMOVE(c, IDXMOVE_LAST), 0);
    EXPECT_EQ(uint32_t(c->record_id), 49u);
}

TEST_F(IndexFileTest, DamagedBlocksGiveMessages) {
    INDEXCURSOR* c = create(7, 1);
    for (int i = 0; i < 60; ++i) ASSERT_EQ(insert(c, long_key(i), uint32_t(i + 1)), 0);
    close(c);
    std::string good = bytes_of(7);
    // The byte offsets of the first leaf and the root are taken from header offsets 12 and 8.
    const size_t leaf = size_t(le32(good, 12)) * 512, root = size_t(le32(good, 8)) * 512;
    struct Case {
        size_t at;
        std::string bytes;
        uint16_t want_a, want_b;
    } cases[] = {
        {leaf + 8, std::string("\xFF\xFF", 2), 60, 60},              // count field 0xFFFF
        {leaf + 8, std::string("\xF8\x01", 2), 60, 60},              // count beyond the block
        {root + 8, std::string("\xFF\xFF", 2), 0, 60},               // root count 0xFFFF
        {root + 10, std::string("\x01\x00\x77\x77\x00", 5), 0, 61},  // a child beyond the file
        {8, std::string("\x90\x00\x00\x00", 4), 0, 61},              // root beyond the file
        {12, std::string("\x90\x00\x00\x00", 4), 61, 0},             // first leaf beyond the file
        {leaf + 4, std::string("\x90\x00\x00\x00", 4), 0, 0},        // next leaf beyond the file
    };
    for (const Case& k : cases) {
        std::string f = good;
        f.replace(k.at, k.bytes.size(), k.bytes);
        fetest::write_file(dir() / "CUST.7", f);
        INDEXCURSOR* d = nullptr;
        ASSERT_EQ(open(7, 1, 0, &d), 0);
        uint16_t a = FILEIDXMOVE(d, IDXMOVE_FIRST);
        uint16_t b = find(d, Bytes{0x01, 0});
        // A wanted value of 0 means that result is not checked for the case.
        if (k.want_a) {
            EXPECT_EQ(a, k.want_a) << k.at;
        }
        if (k.want_b) {
            EXPECT_EQ(b, k.want_b) << k.at;
        }
        // Walking on over damage ends with a message, never a crash.
        for (int i = 0; i < 100 && FILEIDXMOVE(d, IDXMOVE_NEXT) == 0; ++i) {
        }
        // The results of insert and erase are ignored. These calls only have to return over
        // damaged blocks.
        insert(d, long_key(999), 999);
        erase(d, long_key(3), 4);
        close(d);
        // Dropping and remaking the session cache keeps blocks read from this case's bytes out of
        // the next case.
        qx::fe::session_cache_free(session);
        qx::fe::session_cache(session);
    }
}

// Links that go round a loop end with the damage error, however many blocks
// the header claims: a leaf whose neighbours disagree, keys that go back, an
// empty last leaf that is its own predecessor.
TEST_F(IndexFileTest, LoopingLinksEndWithTheDamageError) {
    for (uint16_t version : {1, 5}) {
        SCOPED_TRACE(version);
        const uint16_t number = uint16_t(50 + version);
        INDEXCURSOR* c = create(number, version);
        for (int i = 0; i < 60; ++i) ASSERT_EQ(insert(c, long_key(i), uint32_t(i + 1)), 0);
        close(c);
        const std::string good = bytes_of(number);
        const uint32_t first = le32(good, 12);
        const size_t leaf = size_t(first) * 512;
        auto damaged = [&](size_t at, uint32_t v) {
            std::string f = good;
            // With so many blocks claimed, a range check on block numbers cannot stop a looping
            // walk, so the loop itself has to be detected.
            f.replace(16, 4, std::string("\x00\x00\x00\x10", 4));  // 268 million blocks
            f[at] = char(v);
            f[at + 1] = char(v >> 8);
            f[at + 2] = char(v >> 16);
            f[at + 3] = char(v >> 24);
            fetest::write_file(dir() / ("CUST." + std::to_string(number)), f);
            INDEXCURSOR* d = nullptr;
            EXPECT_EQ(open(number, version, 0, &d), 0);
            return d;
        };
        auto walk = [&](INDEXCURSOR* d, uint16_t from, uint16_t step) {
            uint16_t e = FILEIDXMOVE(d, from);
            // The step limit of 1000 makes an undetected loop fail the test rather than hang it.
            for (int i = 0; e == 0 && i < 1000; ++i) e = FILEIDXMOVE(d, step);
            return e;
        };
        // The first leaf's next link points at itself.
        INDEXCURSOR* d = damaged(leaf + 4, first);
        EXPECT_EQ(walk(d, IDXMOVE_FIRST, IDXMOVE_NEXT), 61);
        EXPECT_EQ(walk(d, IDXMOVE_FIRST, IDXMOVE_NEXTKEY), 61);
        close(d);
        // Its neighbour's previous link points at the neighbour itself.
        const uint32_t second = le32(good, leaf + 4);
        ASSERT_NE(second, 0u);
        d = damaged(size_t(second) * 512, second);
        EXPECT_EQ(walk(d, IDXMOVE_LAST, IDXMOVE_PREV), 61);
        EXPECT_EQ(walk(d, IDXMOVE_LAST, IDXMOVE_PREVKEY), 61);
        close(d);
        // The first leaf links to itself both ways: its keys would repeat.
        std::string f = good;
        f.replace(leaf, 4, std::string(reinterpret_cast<const char*>(&first), 4));
        f.replace(leaf + 4, 4, std::string(reinterpret_cast<const char*>(&first), 4));
        fetest::write_file(dir() / ("CUST." + std::to_string(number)), f);
        ASSERT_EQ(open(number, version, 0, &d), 0);
        EXPECT_EQ(walk(d, IDXMOVE_FIRST, IDXMOVE_NEXT), 61);
        uint32_t n = 0;
        uint32_t* list = nullptr;
        Bytes lo = long_key(0), hi = long_key(99);
        KEYIMAGE kl{uint16_t(lo.size()), lo.data()}, kh{uint16_t(hi.size()), hi.data()};
        // The range scan over the self-linked leaf also ends with 61.
        EXPECT_EQ(FILEIDXRANGE(d, &kl, &kh, &n, &list), 61);
        close(d);
    }
}

}  // namespace

namespace {

// Damaged bytes anywhere in an index file give messages, never a crash.
TEST_F(IndexFileTest, RandomDamageNeverCrashes) {
    // The fixed seed makes each run apply the same damage.
    std::mt19937 rng(5);
    for (uint16_t version : {1, 4, 5}) {
        const uint16_t number = uint16_t(40 + version);
        INDEXCURSOR* c = create(number, version);
        for (int i = 0; i < 400; ++i) ASSERT_EQ(insert(c, long_key(int(rng() % 300)), uint32_t(i + 1)), 0);
        close(c);
        const std::string good = bytes_of(number);
        for (int round = 0; round < 100; ++round) {
            std::string f = good;
            int hits = 1 + int(rng() % 6);
            for (int h = 0; h < hits; ++h) {
                // About a quarter of the hits land in the first 30 header bytes, and the rest
                // anywhere after block 0. Each hit writes 0 a third of the time, otherwise 0xFF a
                // third of that remainder, otherwise a random byte.
                size_t at = rng() % 4 == 0 ? rng() % 30 : 512 + rng() % (f.size() - 512);
                f[at] = char(rng() % 3 == 0 ? 0 : rng() % 3 == 0 ? 0xFF : rng());
            }
            fetest::write_file(dir() / ("CUST." + std::to_string(number)), f);
            INDEXCURSOR* d = nullptr;
            uint16_t e = open(number, version, 0, &d);
            // Files whose damage makes the open fail are skipped. Every other result below is
            // ignored, and only returning matters.
            if (e) continue;
            for (int op = 0; op < 40; ++op) {
                Bytes k = long_key(int(rng() % 300));
                switch (rng() % 8) {
                    case 0:
                        find(d, k);
                        break;
                    case 1:
                        insert(d, k, rng() % 500);
                        break;
                    case 2:
                        erase(d, k, rng() % 500);
                        break;
                    case 3:
                        FILEIDXDELETE(d, nullptr, 0);
                        break;
                    case 4: {
                        uint32_t n = 0;
                        uint32_t* list = nullptr;
                        Bytes hi = long_key(int(rng() % 300));
                        KEYIMAGE kl{uint16_t(k.size()), k.data()}, kh{uint16_t(hi.size()), hi.data()};
                        if (FILEIDXRANGE(d, &kl, &kh, &n, &list) == 0) FILEIDXFREERANGE(ctx(), list);
                        break;
                    }
                    default: {
                        static const uint16_t moves[] = {1, 2, 4, 8, 0x10, 0x20, 0x40, 0x80, 0x100};
                        FILEIDXMOVE(d, moves[rng() % 9]);
                        break;
                    }
                }
            }
            close(d);
        }
    }
}

// Insertions of ever greater keys going to the end of the last leaf without a
// descent, against descending for each: the same blocks for every kind, with
// smaller keys, a repeat of the greatest, deletions and splits mixed in.
TEST_F(IndexFileTest, AppendingAtTheEndWritesWhatDescendingWrites) {
    for (uint16_t version : {1, 4, 5}) {
        std::string files[2];
        for (int on = 0; on < 2; ++on) {
            // Both runs seed the generator with the version, so the appending run and the
            // descending run apply identical operations.
            qx::fe::set_index_append(on == 1);
            const uint16_t number = uint16_t(40 + version * 2 + on);
            INDEXCURSOR* c = create(number, version);
            std::mt19937 rng(version);
            for (int i = 0; i < 3000; ++i) {
                char k[40];
                // The six-digit counter keeps each key greater than the last, with 0 to 19 x's
                // appended, so key lengths vary.
                std::snprintf(k, sizeof k, "k%06d%.*s", i, int(rng() % 20), "xxxxxxxxxxxxxxxxxxxx");
                ASSERT_EQ(insert(c, text_key(k), uint32_t(i + 1)), 0) << i;
                switch (rng() % 50) {
                    case 0:  // the greatest key again
                        ASSERT_EQ(insert(c, text_key(k), uint32_t(90000 + i)), 0);
                        break;
                    case 1:  // a smaller key
                        ASSERT_EQ(insert(c, text_key("a" + std::to_string(rng() % 9)), uint32_t(80000 + i)), 0);
                        break;
                    case 2:  // the greatest key goes
                        ASSERT_EQ(erase(c, text_key(k), uint32_t(i + 1)), 0);
                        break;
                    default:
                        break;
                }
            }
            ASSERT_EQ(FILEIDXFLUSH(c), 0);
            files[on] = bytes_of(number);
            close(c);
        }
        // Appending is switched back on after the two runs.
        qx::fe::set_index_append(true);
        EXPECT_EQ(files[1], files[0]) << "version " << version;
        // A height of at least 1 shows that splits took part in the comparison.
        EXPECT_GE(fetest::check_shape(files[1]).height, 1u);
    }
}

}  // namespace
