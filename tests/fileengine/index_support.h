// Index files in a test's own folder, and a reader of their blocks.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fe_support.h"
#include "qx/fe_storage.h"

namespace fetest {

using Bytes = std::vector<uint8_t>;

// Reads four bytes at the offset as a little-endian number, so bytes 01 02 00 00 give 0x201 = 513.
// The string must hold at least at+4 bytes.
inline uint32_t le32(const std::string& f, size_t at) {
    return uint32_t(uint8_t(f[at])) | (uint32_t(uint8_t(f[at + 1])) << 8) |
           (uint32_t(uint8_t(f[at + 2])) << 16) | (uint32_t(uint8_t(f[at + 3])) << 24);
}
// Two-byte little-endian counterpart of le32: bytes 00 02 give 512.
inline uint16_t le16(const std::string& f, size_t at) {
    return uint16_t(uint8_t(f[at]) | (uint8_t(f[at + 1]) << 8));
}

// Builds the key image of a text with key_image and returns only its first k.length bytes. The
// length starts at 0 and key_image fills it in. Tests compare these bytes directly with index file
// contents and with key_of results.
inline Bytes text_key(const std::string& t) {
    uint8_t b[KEYIMAGE_MAX];
    KEYIMAGE k{0, b};
    qx::fe::key_image(FA_TEXT, 5, t.c_str(), &k);
    return Bytes(b, b + k.length);
}

// Fixture that opens the "CUST" object with write and exclusive sharing. It records every cursor
// it opens so that TearDown can close whichever ones a test left open.
class IndexTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // The index calls depend on the session cache, so SetUp stops here when there is none.
        ASSERT_NE(qx::fe::session_cache(session), nullptr);
        file = object("CUST");
        ASSERT_NE(file, nullptr);
        file->share = SH_WRITE | SH_EXCLUSIVE;
    }
    // Cursors are closed before the session cache is freed, and both happen before the base
    // teardown.
    void TearDown() override {
        for (INDEXCURSOR* c : cursors) FILEIDXCLOSE(c);
        cursors.clear();
        qx::fe::session_cache_free(session);
        SessionTest::TearDown();
    }
    FEDRIVERCTX* ctx() { return reinterpret_cast<FEDRIVERCTX*>(&file->driver_context); }
    INDEXREC* index_rec(uint16_t number) {
        // The counter makes every index record name distinct within a test: index 7 asked for
        // first gives "IX7_1", and index 7 asked for again gives "IX7_2".
        std::string name = "IX" + std::to_string(number) + "_" + std::to_string(++made);
        INDEXREC* ix = nullptr;
        EXPECT_EQ(FILENEWINDEX(file, name.c_str(), &ix), 0);
        ix->number = number;
        return ix;
    }
    // Opens (or creates) index file <number> for a data file of the version.
    uint16_t open(uint16_t number, uint16_t version, uint16_t flags, INDEXCURSOR** out) {
        // Only opens that succeed are recorded, so TearDown never closes a cursor that was never
        // opened.
        uint16_t e = FILEIDXOPEN(ctx(), index_rec(number), version, flags, nullptr, out);
        if (!e) cursors.push_back(*out);
        return e;
    }
    // Asks for creation, adding the unique flag when requested. The open must return 0, or the
    // expectation fails.
    INDEXCURSOR* create(uint16_t number, uint16_t version, bool unique = false) {
        INDEXCURSOR* c = nullptr;
        EXPECT_EQ(open(number, version, uint16_t(IDXOPEN_CREATE | (unique ? IDXOPEN_UNIQUE : 0)), &c), 0);
        return c;
    }
    // Removes the first matching entry from the list before closing, so that TearDown does not
    // close the same cursor a second time.
    void close(INDEXCURSOR* c) {
        for (auto it = cursors.begin(); it != cursors.end(); ++it)
            if (*it == c) {
                cursors.erase(it);
                break;
            }
        EXPECT_EQ(FILEIDXCLOSE(c), 0);
    }
    // The index file for number n lives next to the data as "CUST.n": number 123 reads "CUST.123".
    std::string bytes_of(uint16_t number) { return read_file(dir() / ("CUST." + std::to_string(number))); }

    static uint16_t insert(INDEXCURSOR* c, const Bytes& k, uint32_t rid) {
        // KEYIMAGE holds a non-const pointer, hence the cast. The key size is cut to 16 bits.
        KEYIMAGE ki{uint16_t(k.size()), const_cast<uint8_t*>(k.data())};
        return FILEIDXINSERT(c, &ki, rid);
    }
    static uint16_t erase(INDEXCURSOR* c, const Bytes& k, uint32_t rid) {
        KEYIMAGE ki{uint16_t(k.size()), const_cast<uint8_t*>(k.data())};
        return FILEIDXDELETE(c, &ki, rid);
    }
    // With the default sequence 0xFFFFFFFF, a search on equal keys lands on the newest entry, as
    // EqualKeysNewestFirst shows.
    static uint16_t find(INDEXCURSOR* c, const Bytes& k, uint32_t seq = 0xFFFFFFFFu, uint16_t pos = 1) {
        KEYIMAGE ki{uint16_t(k.size()), const_cast<uint8_t*>(k.data())};
        return FILEIDXFIND(c, &ki, seq, pos);
    }
    static Bytes key_of(const INDEXCURSOR* c) {
        // Copies the cursor's key up to its first zero byte, and at most 101 bytes. It then
        // appends one zero so the result can be compared with a text_key image.
        size_t n = strnlen(reinterpret_cast<const char*>(c->key), 101);
        Bytes b(c->key, c->key + n);
        b.push_back(0);
        return b;
    }

    FILEOBJECT* file = nullptr;
    std::vector<INDEXCURSOR*> cursors;
    // Counter used only to make index record names unique.
    int made = 0;
};

// Checks the block structure of an index file: every level a linked list,
// the free chain, and every block either in the tree or free. Returns the
// number of leaf entries' blocks walked, or fails the test.
struct TreeShape {
    // blocks comes from header offset 16, free_count from offset 4 and height from offset 20.
    // leaves counts the blocks on the bottom level, and tree_blocks counts every block reached by
    // the level walks.
    uint32_t blocks = 0, free_count = 0, height = 0, leaves = 0, tree_blocks = 0;
};

inline uint32_t first_child(const std::string& f, uint32_t block, uint16_t kind) {
    // The first entry of a block starts 10 bytes in. Its key runs up to a zero byte, and the child
    // block number follows that zero.
    size_t p = size_t(block) * 512 + 10;
    size_t z = p;
    while (f[z]) ++z;
    if (kind != 5) {
        // Kinds 3 and 4 store the child number in a fixed width after the zero, 3 bytes or 4 bytes
        // little-endian. For example, the bytes 05 00 00 give block 5.
        uint16_t w = kind == 4 ? 4 : 3;
        uint32_t v = 0;
        for (uint16_t i = 0; i < w; ++i) v |= uint32_t(uint8_t(f[z + 1 + i])) << (8 * i);
        return v;
    }
    // Kind 5 puts a header byte after the zero, and its low three bits say how many number bytes
    // follow. A header of 0x02 followed by 07 01 gives 0x107 = 263.
    uint8_t h = uint8_t(f[z + 1]);
    uint32_t v = 0;
    for (int i = 0; i < (h & 7); ++i) v |= uint32_t(uint8_t(f[z + 2 + i])) << (8 * i);
    return v;
}

// The header block is block 0. Offset 0 holds the free-chain head, 4 the free count, 8 the root,
// 12 the first leaf, 16 the block count, 20 the height and 22 the kind. Offset 26 holds the last
// leaf, which is checked only for kind 5. Each block is 512 bytes.
inline TreeShape check_shape(const std::string& f) {
    TreeShape s;
    EXPECT_GE(f.size(), 1024u);
    s.blocks = le32(f, 16);
    s.free_count = le32(f, 4);
    s.height = le16(f, 20);
    uint16_t kind = le16(f, 22);
    EXPECT_EQ(f.size(), size_t(s.blocks) * 512);
    std::set<uint32_t> seen;
    // Free blocks chain through their first four bytes. The same set later catches a block that is
    // both free and in the tree.
    uint32_t b = le32(f, 0), n = 0;
    while (b) {
        EXPECT_LT(b, s.blocks);
        EXPECT_TRUE(seen.insert(b).second) << "free chain loops";
        // Stops on an out-of-range link, or after more steps than there are blocks, so a broken
        // chain cannot run forever.
        if (b >= s.blocks || n > s.blocks) return s;
        b = le32(f, size_t(b) * 512);
        ++n;
    }
    EXPECT_EQ(n, s.free_count);
    uint32_t left = le32(f, 8);
    // Level 0 is the root's level. Each level is walked leftwards-first through the next link at
    // +4, and the previous link at +0 must name the block just visited.
    for (uint32_t level = 0; level <= s.height; ++level) {
        if (level == s.height) {
            EXPECT_EQ(left, le32(f, 12)) << "first leaf";
        }
        uint32_t prev = 0, blk = left, last = 0;
        while (blk) {
            EXPECT_TRUE(seen.insert(blk).second) << "block " << blk << " twice";
            EXPECT_EQ(le32(f, size_t(blk) * 512), prev) << "prev link of " << blk;
            s.tree_blocks++;
            if (level == s.height) s.leaves++;
            prev = blk;
            last = blk;
            blk = le32(f, size_t(blk) * 512 + 4);
            // Stops before a bad link could index past the end of the string.
            if (blk >= s.blocks) {
                ADD_FAILURE() << "link out of range";
                return s;
            }
        }
        if (level == s.height && kind == 5) {
            EXPECT_EQ(last, le32(f, 26)) << "last leaf";
        }
        // Moves down to the next level through the leftmost block's first child.
        if (level < s.height) left = first_child(f, left, kind);
    }
    // Block 0 is the header, so every other block must be either in the tree or on the free chain.
    EXPECT_EQ(s.tree_blocks + s.free_count, s.blocks - 1);
    return s;
}

}  // namespace fetest
