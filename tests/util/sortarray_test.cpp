/*
 * Checks the sorted pointer array kept on a sub-heap. Entries are string pointers stored in
 * descending order without duplicate texts, and they are found through one of several comparison
 * kinds. The array grows in steps of 128 in capacity. In fixed form it lives in a caller's buffer
 * that never grows. Insert may move the array, so it takes the address of the array pointer, while
 * find, delete and replace take the array itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qx/util_sortarray.h"

namespace {

class SortArrayTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(SUBHEAPCREATE(&heap, 0, 0), 0); }
    void TearDown() override { SUBHEAPDESTROY(heap); }
    // Copies the stored pointers out as strings, in array order.
    std::vector<std::string> entries(SORTARRAY* a) {
        std::vector<std::string> v;
        for (int i = 0; i < a->count; ++i) v.emplace_back(sortarr_entries(a)[i]);
        return v;
    }
    SUBHEAP heap = 0;
};

TEST_F(SortArrayTest, KeepsDescendingOrder) {
    SORTARRAY* a;
    ASSERT_EQ(SORTARRCREATE(&a, SORTKIND_EXACT, heap), 0);
    EXPECT_EQ(a->capacity, 128);
    static const char B[] = "B", A[] = "A", C[] = "C";
    ASSERT_EQ(SORTARRINSERT(&a, B), 0);
    ASSERT_EQ(SORTARRINSERT(&a, A), 0);
    ASSERT_EQ(SORTARRINSERT(&a, C), 0);
    EXPECT_EQ(sortarr_entries(a)[0], C);
    EXPECT_EQ(entries(a), (std::vector<std::string>{"C", "B", "A"}));
    std::string c2 = "C";
    // A duplicate is found by its text: a different pointer holding equal text is refused.
    EXPECT_EQ(SORTARRINSERT(&a, c2.c_str()), SORTARR_DUPLICATE);

    char* e = nullptr;
    // On a miss, e is set to the greatest stored entry below the key: AB gives A and D gives C. It
    // is null when every entry is greater, as with "0".
    EXPECT_EQ(SORTARRFIND(a, "B", &e), 0);
    EXPECT_EQ(e, B);
    EXPECT_EQ(SORTARRFIND(a, "AB", &e), SORTARR_NOTFOUND);
    EXPECT_EQ(e, A);
    EXPECT_EQ(SORTARRFIND(a, "0", &e), SORTARR_NOTFOUND);
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(SORTARRFIND(a, "D", &e), SORTARR_NOTFOUND);
    EXPECT_EQ(e, C);

    // Delete and replace go by address, not only by text.
    EXPECT_EQ(SORTARRDELETE(a, c2.c_str()), SORTARR_NOTFOUND);
    // Replace locates the old pointer and puts the new one in its slot. Both texts are C here, so
    // the order still holds.
    EXPECT_EQ(SORTARRREPLACE(a, C, c2.c_str()), 0);
    EXPECT_EQ(sortarr_entries(a)[0], c2.c_str());
    EXPECT_EQ(SORTARRDELETE(a, c2.c_str()), 0);
    EXPECT_EQ(entries(a), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(SORTARRFREE(a), 0);
}

// NATIONAL folds case through the national tables. LABEL matches a stored name ending in ':'
// against one ending in a blank or nothing, and is case-sensitive. NAME treats '(' as the end of a
// name on either side. EXACT compares bytes only. Kind 4 is refused when the array is created.
TEST_F(SortArrayTest, ComparisonKinds) {
    struct Case {
        uint16_t kind;
        const char* stored;
        const char* searched;
        bool found;
    } cases[] = {
        {SORTKIND_NATIONAL, "label", "LABEL", true},
        {SORTKIND_NATIONAL, "\x84pfel", "\x8e" "PFEL", true},  // a-umlaut and its capital
        {SORTKIND_EXACT, "label", "LABEL", false},
        {SORTKIND_LABEL, "Start:", "Start ", true},
        {SORTKIND_LABEL, "Start:", "Start", true},
        {SORTKIND_LABEL, "Start:", "start:", false},
        {SORTKIND_NAME, "Func(", "Func", true},
        {SORTKIND_NAME, "Func", "Func(1)", true},
        {SORTKIND_NAME, "Func", "Funct", false},
        {SORTKIND_EXACT, "Func", "Func(", false},
    };
    for (const Case& c : cases) {
        SORTARRAY* a;
        ASSERT_EQ(SORTARRCREATE(&a, c.kind, heap), 0);
        ASSERT_EQ(SORTARRINSERT(&a, c.stored), 0);
        char* e;
        EXPECT_EQ(SORTARRFIND(a, c.searched, &e) == 0, c.found) << c.kind << " " << c.stored << " / " << c.searched;
        SORTARRFREE(a);
    }
    SORTARRAY* a;
    EXPECT_EQ(SORTARRCREATE(&a, 4, heap), SORTARR_BADKIND);
}

// The array starts at capacity 128, which holds 30 entries. The 31st insert raises the capacity to
// 256.
TEST_F(SortArrayTest, GrowsBy128Bytes) {
    SORTARRAY* a;
    ASSERT_EQ(SORTARRCREATE(&a, SORTKIND_EXACT, heap), 0);
    std::vector<std::string> keys;
    for (int i = 0; i < 200; ++i) keys.push_back("k" + std::to_string(1000 + i));
    for (int i = 0; i < 30; ++i) ASSERT_EQ(SORTARRINSERT(&a, keys[i].c_str()), 0);
    EXPECT_EQ(a->capacity, 128);
    ASSERT_EQ(SORTARRINSERT(&a, keys[30].c_str()), 0);
    EXPECT_EQ(a->capacity, 256);
    for (int i = 31; i < 200; ++i) ASSERT_EQ(SORTARRINSERT(&a, keys[i].c_str()), 0);
    EXPECT_EQ(a->count, 200);
    // The keys rise with i, so descending order puts key 199-i at index i.
    for (int i = 0; i < 200; ++i) {
        char* e;
        ASSERT_EQ(SORTARRFIND(a, keys[i].c_str(), &e), 0);
        ASSERT_EQ(e, keys[i].c_str());
        if (i) {
            ASSERT_EQ(std::string(sortarr_entries(a)[i]), keys[199 - i]);
        }
    }
    SORTARRFREE(a);
}

TEST_F(SortArrayTest, FixedArrayHoldsWhatFitsInItsBuffer) {
    // SORTARR_FIXEDSIZE(5) sizes the buffer for five entries. The sixth is refused by both insert
    // forms, and SORTARRINSERT leaves the fixed array where it is.
    alignas(8) unsigned char buf[SORTARR_FIXEDSIZE(5)];
    auto* a = reinterpret_cast<SORTARRAY*>(buf);
    ASSERT_EQ(SORTARRINITFIXED(a, SORTKIND_EXACT, sizeof buf), 0);
    const char* keys[] = {"a", "b", "c", "d", "e", "f"};
    for (int i = 0; i < 5; ++i) ASSERT_EQ(SORTARRINSERTFIXED(a, keys[i]), 0);
    EXPECT_EQ(SORTARRINSERTFIXED(a, keys[5]), SORTARR_FULL);
    EXPECT_EQ(SORTARRINSERT(&a, keys[5]), SORTARR_FULL);  // never grows
    EXPECT_EQ(reinterpret_cast<unsigned char*>(a), buf);
    EXPECT_EQ(a->count, 5);
    // A 30-byte buffer takes no more entries than fit in it.
    alignas(8) unsigned char small[30];
    a = reinterpret_cast<SORTARRAY*>(small);
    ASSERT_EQ(SORTARRINITFIXED(a, SORTKIND_EXACT, sizeof small), 0);
    EXPECT_EQ(SORTARRINSERTFIXED(a, keys[0]), 0);
    EXPECT_EQ(SORTARRINSERTFIXED(a, keys[1]), 0);
    EXPECT_EQ(SORTARRINSERTFIXED(a, keys[2]), SORTARR_FULL);
    // Four bytes are too small for the array at all, so initialisation itself returns
    // SORTARR_FULL.
    EXPECT_EQ(SORTARRINITFIXED(a, SORTKIND_EXACT, 4), SORTARR_FULL);
}

}  // namespace
