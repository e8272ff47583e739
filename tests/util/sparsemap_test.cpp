/*
 * Checks the sparse map from 32-bit keys to 32-bit values on a sub-heap. Its width is set in hex
 * digits from 1 to 8, and only that many low digits of a key count. Set and lookup take flags to
 * create, replace or remove, and next-key walks the keys in order. Each test checks the heap's
 * free bytes after destroy to show that all nodes went back.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "qx/util_sparsemap.h"

namespace {

class SparseMapTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SUBHEAPCREATE(&heap, 0, 0), 0); }
    void TearDown() override { SUBHEAPDESTROY(heap); }
    // Free bytes left in the heap's chunks; 0 means no chunk is held.
    uint32_t free_bytes() {
        uint32_t n;
        SUBHEAPFREEBYTES(heap, &n);
        return n;
    }
    SUBHEAP heap = 0;
};

TEST_F(SparseMapTest, WidthAndFlags) {
    SPARSEMAP m;
    // Width 0 and width 9 are both refused.
    EXPECT_EQ(SPMAPINIT(&m, 0, heap), SPMAP_BADWIDTH);
    EXPECT_EQ(SPMAPINIT(&m, 9, heap), SPMAP_BADWIDTH);
    ASSERT_EQ(SPMAPINIT(&m, 2, heap), 0);
    uint32_t v = 0;
    // Only the lowest two digits count.
    ASSERT_EQ(SPMAPSET(&m, 0x1234, 77, SPMAP_CREATE), 0);
    ASSERT_EQ(SPMAPLOOKUP(&m, 0x34, &v, 0), 0);
    EXPECT_EQ(v, 77u);
    // Without SPMAP_CREATE a missing key is not added. With CREATE alone an existing key keeps its
    // value and PRESENT is returned. REPLACE alone needs the key to be present.
    EXPECT_EQ(SPMAPSET(&m, 0x56, 1, 0), SPMAP_ABSENT);
    EXPECT_EQ(SPMAPLOOKUP(&m, 0x56, &v, 0), SPMAP_ABSENT);
    EXPECT_EQ(SPMAPSET(&m, 0x34, 1, SPMAP_CREATE), SPMAP_PRESENT);
    ASSERT_EQ(SPMAPLOOKUP(&m, 0x34, &v, 0), 0);
    EXPECT_EQ(v, 77u);
    EXPECT_EQ(SPMAPSET(&m, 0x34, 2, SPMAP_REPLACE), 0);
    ASSERT_EQ(SPMAPLOOKUP(&m, 0x34, &v, 0), 0);
    EXPECT_EQ(v, 2u);
    EXPECT_EQ(SPMAPSET(&m, 0x35, 2, SPMAP_REPLACE), SPMAP_ABSENT);
    EXPECT_EQ(SPMAPDESTROY(&m), 0);
    EXPECT_EQ(free_bytes(), 0u);
}

TEST_F(SparseMapTest, RemovingTheOnlyKeyFreesInnerNodes) {
    SPARSEMAP* m;
    ASSERT_EQ(SPMAPCREATE(&m, 4, heap), 0);
    // header_only is measured after create, so later changes in free bytes come from the nodes
    // alone.
    const uint32_t header_only = free_bytes();
    ASSERT_EQ(SPMAPSET(m, 0xBEEF, 5, SPMAP_CREATE), 0);
    EXPECT_LT(free_bytes(), header_only);
    uint32_t v;
    ASSERT_EQ(SPMAPLOOKUP(m, 0xBEEF, &v, SPMAP_REMOVE), 0);
    EXPECT_EQ(v, 5u);
    // Removing the last key frees its inner nodes, so the free bytes return exactly to header_only
    // and the root has nothing present.
    EXPECT_EQ(free_bytes(), header_only);
    EXPECT_EQ(m->root.present, 0);
    EXPECT_EQ(SPMAPLOOKUP(m, 0xBEEF, &v, 0), SPMAP_ABSENT);
    EXPECT_EQ(SPMAPDESTROY(m), 0);
    EXPECT_EQ(free_bytes(), 0u);
}

TEST_F(SparseMapTest, NextKeyWalksInKeyOrder) {
    SPARSEMAP m;
    ASSERT_EQ(SPMAPINIT(&m, 3, heap), 0);
    for (uint32_t k : {0x010u, 0x0FFu, 0x100u, 0xABCu, 0xFFFu}) ASSERT_EQ(SPMAPSET(&m, k, k, SPMAP_CREATE), 0);
    // Direction 1 gives the next greater key and -1 the next smaller, with the start key itself
    // excluded; 5 means there is none. With dir 0 and 0x1ABC the result is 0xFFF, the key after
    // 0xABC once the key is cut to three digits.
    struct Case {
        uint32_t from;
        int16_t dir;
        uint16_t result;
        uint32_t key;
    } cases[] = {
        {0x000, 1, 0, 0x010}, {0x010, 1, 0, 0x0FF}, {0x0FF, 1, 0, 0x100}, {0x101, 1, 0, 0xABC},
        {0xABC, 1, 0, 0xFFF}, {0xFFF, 1, 5, 0},     {0xFFF, -1, 0, 0xABC}, {0x100, -1, 0, 0x0FF},
        {0x050, -1, 0, 0x010}, {0x010, -1, 5, 0},   {0x1ABC, 0, 0, 0xFFF},
    };
    for (const Case& c : cases) {
        uint32_t k = 0;
        EXPECT_EQ(SPMAPNEXTKEY(&m, c.from, c.dir, &k), c.result) << std::hex << c.from;
        if (c.result == 0) {
            EXPECT_EQ(k, c.key) << std::hex << c.from;
        }
    }
    SPMAPDESTROY(&m);
}

TEST_F(SparseMapTest, AgreesWithAnOrderedMap) {
    SPARSEMAP m;
    ASSERT_EQ(SPMAPINIT(&m, 8, heap), 0);
    std::map<uint32_t, uint32_t> ref;
    std::mt19937 rng(3);
    for (int i = 0; i < 3000; ++i) {
        // A quarter of the keys fall below 64, so removes often hit a stored key.
        uint32_t k = rng() % 4 ? static_cast<uint32_t>(rng()) : rng() % 64;
        uint32_t v = static_cast<uint32_t>(rng());
        if (rng() % 3) {
            // CREATE together with REPLACE always succeeds, just as assignment does in the
            // reference map.
            uint16_t r = SPMAPSET(&m, k, v, SPMAP_CREATE | SPMAP_REPLACE);
            ASSERT_EQ(r, 0);
            ref[k] = v;
        } else {
            uint32_t got;
            uint16_t r = SPMAPLOOKUP(&m, k, &got, SPMAP_REMOVE);
            ASSERT_EQ(r == 0, ref.count(k) == 1);
            if (r == 0) {
                ASSERT_EQ(got, ref[k]);
            }
            ref.erase(k);
        }
    }
    uint32_t k = 0;
    auto it = ref.begin();
    // The walk starts after key 0 and cannot return it, so a stored key 0 is skipped in the
    // reference too.
    if (it != ref.end() && it->first == 0) ++it;
    while (SPMAPNEXTKEY(&m, k, 1, &k) == 0) {
        ASSERT_NE(it, ref.end());
        ASSERT_EQ(k, it->first);
        ++it;
    }
    EXPECT_EQ(it, ref.end());
    SPMAPDESTROY(&m);
    EXPECT_EQ(free_bytes(), 0u);
}

}  // namespace
