#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "qx/util_heap.h"

namespace {

struct Heap {
    SUBHEAP h = 0;
    explicit Heap(uint16_t chunk = 0, uint16_t flags = 0) { EXPECT_EQ(SUBHEAPCREATE(&h, chunk, flags), 0); }
    ~Heap() { SUBHEAPDESTROY(h); }
    void* alloc(uint32_t n) {
        void* p = nullptr;
        EXPECT_EQ(SUBHEAPALLOC(h, n, &p), 0);
        return p;
    }
    uint32_t free_bytes() const {
        uint32_t n = 0xDEAD;
        EXPECT_EQ(SUBHEAPFREEBYTES(h, &n), 0);
        return n;
    }
};

TEST(SubHeap, HandlesNameHeapsFromC000) {
    Heap a, b;
    EXPECT_EQ(a.h & 0xC000, 0xC000);
    EXPECT_NE(a.h, b.h);
    uint32_t n = 1;
    EXPECT_EQ(SUBHEAPFREEBYTES(0x1234, &n), 0);  // not a heap handle: ignored
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(SUBHEAPFREEBYTES(0xFFF0, &n), 1);  // no such heap
    SUBHEAP gone;
    ASSERT_EQ(SUBHEAPCREATE(&gone, 0, 0), 0);
    ASSERT_EQ(SUBHEAPDESTROY(gone), 0);
    EXPECT_EQ(SUBHEAPFREEBYTES(gone, &n), 1);
    void* p = reinterpret_cast<void*>(1);
    EXPECT_EQ(SUBHEAPALLOC(gone, 8, &p), 1);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(SUBHEAPDESTROY(gone), 1);
}

// Free bytes after one allocation: the chunk size, the large-block limit and
// whether the rest of the chunk is split off.
TEST(SubHeap, ChunkSizesAndLargeBlocks) {
    struct Case {
        uint16_t chunk;
        uint32_t request;
        uint32_t free_bytes;
    } cases[] = {
        {0, 16, 4076},     // default chunk 4096: 4100 - 20 - 4
        {9000, 16, 8170},  // cut to 8190: 8194 - 20 - 4
        {4096, 4092, 0},   // chunk size - 4: a large block, no chunk
        {4096, 4090, 0},   // rounds up to 4092
        {4096, 4088, 4},   // chunk size - 8: from a chunk, 8 bytes split off
        {100, 96, 0},
    };
    for (const Case& c : cases) {
        Heap h(c.chunk);
        void* p = h.alloc(c.request);
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x5A, c.request);
        EXPECT_EQ(h.free_bytes(), c.free_bytes) << c.chunk << "/" << c.request;
        EXPECT_EQ(SUBHEAPFREE(p), 0);
        EXPECT_EQ(h.free_bytes(), 0u) << "the chunk is released when its last block goes";
    }
}

TEST(SubHeap, FreeBlockHandedOutWholeOrSplit) {
    Heap h;
    void* a = h.alloc(16);
    void* b = h.alloc(16);  // a block of 20 bytes
    void* c = h.alloc(16);
    ASSERT_TRUE(a && b && c);
    const uint32_t tail = h.free_bytes();
    SUBHEAPFREE(b);
    EXPECT_EQ(h.free_bytes(), tail + 16);
    // 20 is 8 more than 12: handed out whole.
    EXPECT_EQ(h.alloc(12), b);
    EXPECT_EQ(h.free_bytes(), tail);
    SUBHEAPFREE(b);
    // 20 is 12 more than 8: split into 12 and a free block of 8.
    EXPECT_EQ(h.alloc(8), b);
    EXPECT_EQ(h.free_bytes(), tail + 4);
}

TEST(SubHeap, AdjacentFreeBlocksMerge) {
    Heap h;
    void* a = h.alloc(16);
    void* b = h.alloc(16);
    void* c = h.alloc(16);
    void* guard = h.alloc(16);
    ASSERT_TRUE(a && b && c && guard);
    const uint32_t tail = h.free_bytes();
    SUBHEAPFREE(b);
    SUBHEAPFREE(a);
    SUBHEAPFREE(c);
    // One free block of 60 bytes: 56 usable.
    EXPECT_EQ(h.free_bytes(), tail + 56);
    EXPECT_EQ(h.alloc(56), a);
    EXPECT_EQ(h.free_bytes(), tail);
}

TEST(SubHeap, ReallocInPlaceOrMoved) {
    Heap h;
    char* a = static_cast<char*>(h.alloc(16));
    std::memcpy(a, "0123456789abcdef", 16);
    // The rest of the chunk follows a free: grows in place.
    void* p = a;
    ASSERT_EQ(SUBHEAPREALLOC(100, &p), 0);
    EXPECT_EQ(p, a);
    EXPECT_EQ(h.free_bytes(), 4100u - 104 - 4);
    EXPECT_EQ(std::memcmp(p, "0123456789abcdef", 16), 0);
    // Next neighbour in use: a size the block holds keeps it in place, and a
    // tail of 10 bytes or more becomes a free block; a larger size moves it.
    void* b = h.alloc(16);
    ASSERT_NE(b, nullptr);
    const uint32_t before = h.free_bytes();
    p = a;
    ASSERT_EQ(SUBHEAPREALLOC(98, &p), 0);
    EXPECT_EQ(p, a);
    EXPECT_EQ(h.free_bytes(), before);
    ASSERT_EQ(SUBHEAPREALLOC(8, &p), 0);
    EXPECT_EQ(p, a);
    EXPECT_EQ(h.free_bytes(), before + 92 - 4);  // the tail, less its header
    EXPECT_EQ(std::memcmp(p, "01234567", 8), 0);
    ASSERT_EQ(SUBHEAPREALLOC(200, &p), 0);  // more than the block and the freed tail
    EXPECT_NE(p, a);
    EXPECT_EQ(std::memcmp(p, "01234567", 8), 0);
    // A small block that grows past the chunk limit becomes a large one and stays large.
    ASSERT_EQ(SUBHEAPREALLOC(10000, &p), 0);
    EXPECT_EQ(std::memcmp(p, "01234567", 8), 0);
    std::memset(static_cast<char*>(p) + 8, 1, 10000 - 8);
    ASSERT_EQ(SUBHEAPREALLOC(4, &p), 0);
    EXPECT_EQ(std::memcmp(p, "0123", 4), 0);
    EXPECT_EQ(SUBHEAPFREE(p), 0);
    EXPECT_EQ(SUBHEAPFREE(b), 0);
    EXPECT_EQ(h.free_bytes(), 0u);
}

TEST(SubHeap, ZeroFillClearsEveryBlock) {
    Heap h(0, SUBHEAP_ZEROFILL);
    void* a = h.alloc(40);
    std::memset(a, 0xFF, 40);
    void* keep = h.alloc(4);
    SUBHEAPFREE(a);
    void* b = h.alloc(40);
    ASSERT_EQ(b, a);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(static_cast<unsigned char*>(b)[i], 0);
    std::memset(b, 0xFF, 40);
    SUBHEAPFREE(keep);
    void* p = b;
    ASSERT_EQ(SUBHEAPREALLOC(200, &p), 0);  // in place: the new bytes are cleared
    for (int i = 40; i < 200; ++i) ASSERT_EQ(static_cast<unsigned char*>(p)[i], 0);
    unsigned char* big = static_cast<unsigned char*>(h.alloc(20000));
    for (int i = 0; i < 20000; i += 997) ASSERT_EQ(big[i], 0);
}

TEST(SubHeap, FreeingTwiceIsRefused) {
    Heap h;
    void* a = h.alloc(16);
    void* b = h.alloc(16);
    EXPECT_EQ(SUBHEAPFREE(a), 0);
    EXPECT_EQ(SUBHEAPFREE(a), 1);
    EXPECT_EQ(SUBHEAPFREE(nullptr), 0);
    EXPECT_EQ(SUBHEAPFREE(b), 0);
    EXPECT_EQ(h.free_bytes(), 0u);
}

// Many blocks of many sizes: contents survive, addresses are aligned, and
// when everything is freed the chunks are gone.
TEST(SubHeap, MixedUseKeepsContents) {
    Heap h(1024);
    std::mt19937 rng(7);
    struct Live {
        void* p;
        uint32_t n;
        unsigned char tag;
    };
    std::vector<Live> live;
    auto check = [](const Live& l) {
        for (uint32_t i = 0; i < l.n; ++i)
            if (static_cast<unsigned char*>(l.p)[i] != l.tag) return false;
        return true;
    };
    for (int step = 0; step < 4000; ++step) {
        int op = rng() % 4;
        if (op < 2 || live.empty()) {
            uint32_t n = rng() % 3 == 0 ? rng() % 2000 : rng() % 64;
            void* p = h.alloc(n);
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u);
            auto tag = static_cast<unsigned char>(rng());
            std::memset(p, tag, n);
            live.push_back({p, n, tag});
        } else if (op == 2) {
            size_t i = rng() % live.size();
            ASSERT_TRUE(check(live[i]));
            ASSERT_EQ(SUBHEAPFREE(live[i].p), 0);
            live.erase(live.begin() + i);
        } else {
            size_t i = rng() % live.size();
            ASSERT_TRUE(check(live[i]));
            uint32_t n = rng() % 3 == 0 ? rng() % 2000 : rng() % 64;
            ASSERT_EQ(SUBHEAPREALLOC(n, &live[i].p), 0);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(live[i].p) % 8, 0u);
            live[i].n = std::min(live[i].n, n);
            ASSERT_TRUE(check(live[i]));
            live[i].n = n;
            std::memset(live[i].p, live[i].tag, n);
        }
    }
    for (const Live& l : live) {
        ASSERT_TRUE(check(l));
        ASSERT_EQ(SUBHEAPFREE(l.p), 0);
    }
    EXPECT_EQ(h.free_bytes(), 0u);
}

TEST(SubHeap, DestroyFreesEverythingAndTheDescriptorIsReused) {
    SUBHEAP h;
    ASSERT_EQ(SUBHEAPCREATE(&h, 64, 0), 0);
    void* p;
    for (int i = 0; i < 50; ++i) ASSERT_EQ(SUBHEAPALLOC(h, i * 7, &p), 0);
    ASSERT_EQ(SUBHEAPALLOC(h, 100000, &p), 0);
    EXPECT_EQ(SUBHEAPDESTROY(h), 0);
    SUBHEAP again;
    ASSERT_EQ(SUBHEAPCREATE(&again, 0, 0), 0);
    EXPECT_EQ(again, h);
    SUBHEAPDESTROY(again);
}

}  // namespace

// The room of a block: at least its size, all of it the block's own (the
// neighbours keep their bytes when it is filled), and 0 once it is freed.
TEST(SubHeap, RoomOfABlockIsItsOwn) {
    Heap h;
    EXPECT_EQ(SUBHEAPROOM(nullptr), 0u);
    for (const uint32_t n : {1u, 13u, 16u, 61u, 200u, 70000u}) {
        char* before = static_cast<char*>(h.alloc(8));
        char* block = static_cast<char*>(h.alloc(n));
        char* after = static_cast<char*>(h.alloc(8));
        ASSERT_TRUE(before && block && after);
        std::memcpy(before, "BEFORE.", 8);
        std::memcpy(after, "AFTER..", 8);
        const uint32_t room = SUBHEAPROOM(block);
        EXPECT_GE(room, n) << n;
        EXPECT_LT(room, n + 16) << n;
        std::memset(block, 0x5A, room);
        EXPECT_STREQ(before, "BEFORE.") << n;
        EXPECT_STREQ(after, "AFTER..") << n;
        if (n < 1000) {  // a small block keeps its place for a size it holds
            void* grown = block;
            ASSERT_EQ(SUBHEAPREALLOC(room, &grown), 0);
            EXPECT_EQ(grown, block) << n;
        }
        EXPECT_EQ(SUBHEAPFREE(block), 0);
        if (n < 1000) EXPECT_EQ(SUBHEAPROOM(block), 0u) << n;  // freed
        SUBHEAPFREE(before);
        SUBHEAPFREE(after);
    }
}

namespace {

bool all_zero(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

}  // namespace

TEST(SubHeap, BytesNeverWrittenReadAsZeroWithoutZeroFill) {
    Heap h;
    auto* a = static_cast<unsigned char*>(h.alloc(40));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(all_zero(a, SUBHEAPROOM(a)));
    std::memset(a, 0xAA, SUBHEAPROOM(a));
    auto* b = static_cast<unsigned char*>(h.alloc(40));
    EXPECT_TRUE(all_zero(b, SUBHEAPROOM(b)));
    std::memset(b, 0xBB, SUBHEAPROOM(b));
    EXPECT_EQ(SUBHEAPFREE(a), 0);
    // Too large for the hole a left: from the part of the chunk never used.
    void* c = h.alloc(400);
    EXPECT_TRUE(all_zero(c, SUBHEAPROOM(c)));
    std::memset(c, 0xCC, 400);
    // Grown in place over the rest of the chunk: the new bytes are zero
    // but for the header of the free block that was there (each nominal
    // byte has two real ones: it lies at twice the old room).
    const uint32_t room = SUBHEAPROOM(c);
    void* p = c;
    ASSERT_EQ(SUBHEAPREALLOC(2000, &p), 0);
    ASSERT_EQ(p, c);
    auto* grown = static_cast<unsigned char*>(p);
    EXPECT_TRUE(all_zero(grown + room, room));
    EXPECT_FALSE(all_zero(grown + 2 * room, 8));
    EXPECT_TRUE(all_zero(grown + 2 * room + 8, SUBHEAPROOM(p) - 2 * room - 8));
    // A block taken again keeps what was written there (the heap clears nothing).
    EXPECT_EQ(b[0], 0xBB);
    EXPECT_EQ(SUBHEAPFREE(p), 0);
    EXPECT_EQ(SUBHEAPFREE(b), 0);
    // A second chunk, and a chunk made again after its release, start at zero.
    std::vector<void*> kept;
    for (int i = 0; i < 30; ++i) {
        void* q = h.alloc(300);
        EXPECT_TRUE(all_zero(q, SUBHEAPROOM(q))) << i;
        std::memset(q, 0xDD, SUBHEAPROOM(q));
        kept.push_back(q);
    }
    for (void* q : kept) EXPECT_EQ(SUBHEAPFREE(q), 0);
    void* fresh = h.alloc(3000);
    EXPECT_TRUE(all_zero(fresh, SUBHEAPROOM(fresh)));
    EXPECT_EQ(SUBHEAPFREE(fresh), 0);
}
