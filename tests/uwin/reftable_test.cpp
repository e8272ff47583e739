/*
 * Tests the reference table, which binds a pointer under a kind to a nonzero 32-bit id. Resolving
 * an id succeeds only for a live binding of the same kind, and release removes the binding for a
 * pointer. The tests cover rebinding, bad input, ids that are not reused, ids with no zero byte,
 * out-of-order release among many records, and the little-endian layout of a four-byte id slot.
 */
#include <gtest/gtest.h>

#include <vector>

#include "qx/reftable.h"

namespace {

TEST(RefTable, BindsResolvesAndReleases) {
    int field = 0, variable = 0;
    const uint32_t f = qx_ref_bind(&field, QXREF_FIELD);
    const uint32_t v = qx_ref_bind(&variable, QXREF_VARIABLE);
    ASSERT_NE(f, 0u);
    ASSERT_NE(v, 0u);
    EXPECT_NE(f, v);
    // Binding a pointer that is already bound returns the same id.
    EXPECT_EQ(qx_ref_bind(&field, QXREF_FIELD), f);
    EXPECT_EQ(qx_ref_resolve(f, QXREF_FIELD), &field);
    EXPECT_EQ(qx_ref_resolve(f, QXREF_VARIABLE), nullptr);  // never read as another kind
    EXPECT_EQ(qx_ref_resolve(v, QXREF_VARIABLE), &variable);
    EXPECT_EQ(qx_ref_resolve(0, QXREF_FIELD), nullptr);
    // An id that was never issued resolves to nullptr.
    EXPECT_EQ(qx_ref_resolve(0xFFFFFFF0u, QXREF_FIELD), nullptr);
    EXPECT_EQ(qx_ref_bind(nullptr, QXREF_FIELD), 0u);
    // A null pointer or kind 9 is refused with id 0.
    EXPECT_EQ(qx_ref_bind(&field, 9), 0u);

    qx_ref_release(&field);
    EXPECT_EQ(qx_ref_resolve(f, QXREF_FIELD), nullptr);
    const uint32_t again = qx_ref_bind(&field, QXREF_FIELD);
    // After release the old id stays dead, and a fresh bind of the same pointer gets a new id.
    EXPECT_NE(again, f);  // ids are never reused
    EXPECT_EQ(qx_ref_resolve(again, QXREF_FIELD), &field);
    qx_ref_release(&field);
    qx_ref_release(&variable);
}

TEST(RefTable, IdsHoldNoZeroByte) {
    int records[300];
    for (int& r : records) {
        const uint32_t id = qx_ref_bind(&r, QXREF_VARIABLE);
        // Each of the four bytes of every id must be nonzero, shifting b * 8 bits for byte b.
        for (int b = 0; b < 4; ++b) EXPECT_NE((id >> (8 * b)) & 0xFFu, 0u) << id;
    }
    for (int& r : records) qx_ref_release(&r);
}

TEST(RefTable, ManyRecordsReleasedOutOfOrderKeepTheOthers) {
    constexpr int kRecords = 5000;
    static int records[kRecords];
    std::vector<uint32_t> ids(kRecords);
    for (int i = 0; i < kRecords; ++i) ids[i] = qx_ref_bind(&records[i], QXREF_VARIABLE);
    // Every third record, indices 0, 3, 6 and on, is released. The rest must keep their ids.
    for (int i = 0; i < kRecords; i += 3) qx_ref_release(&records[i]);
    for (int i = 0; i < kRecords; ++i) {
        const bool released = i % 3 == 0;
        ASSERT_EQ(qx_ref_resolve(ids[i], QXREF_VARIABLE), released ? nullptr : &records[i]) << i;
        // Rebinding a live record must return its existing id, not add a second binding.
        if (!released) ASSERT_EQ(qx_ref_bind(&records[i], QXREF_VARIABLE), ids[i]) << i;
    }
    for (int i = 0; i < kRecords; ++i) qx_ref_release(&records[i]);
    // After all records are released, no id from the run resolves.
    for (int i = 0; i < kRecords; ++i) ASSERT_EQ(qx_ref_resolve(ids[i], QXREF_VARIABLE), nullptr) << i;
}

TEST(RefTable, SlotsAreLittleEndian) {
    uint8_t slot[4];
    // ref_put writes the low byte first: 0x04030201 becomes bytes 1, 2, 3, 4.
    qx::ref_put(slot, 0x04030201u);
    EXPECT_EQ(slot[0], 1);
    EXPECT_EQ(slot[3], 4);
    EXPECT_EQ(qx::ref_get(slot), 0x04030201u);
}

}  // namespace
