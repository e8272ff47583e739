/*
 * Checks the scratch arena and the per-thread stack blocks. The arena hands out bytes from its
 * base upward and keeps marks as offsets, so a release takes the top back to a mark. It grows in
 * 4096-byte steps while staying within 65535 bytes, and a reset returns it to one step. Stack
 * blocks are taken downward and only the newest can be freed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "qx/util_scratch.h"

namespace {

TEST(ScratchArena, TakeMarkAndRelease) {
    SCRATCHARENA* a;
    ASSERT_EQ(ARENACREATE(&a), 0);
    EXPECT_EQ(a->size, 4096);
    EXPECT_EQ(a->top, a->base);
    EXPECT_EQ(a->end, a->base + 4096);

    char* t1 = ARENATAKE(a, 100);
    EXPECT_EQ(t1, a->base);
    // ARENAMARK returns the previous mark offset, 0 here, and records the current top, 100.
    // ARENARELEASE later takes that returned value back: it drops the top to the current mark and
    // restores the saved offset. Marks therefore nest like a stack, with 100 then 150 for the
    // inner one.
    uint16_t outer = ARENAMARK(a);
    EXPECT_EQ(outer, 0);
    EXPECT_EQ(a->mark_offset, 100);
    ARENATAKE(a, 50);
    uint16_t inner = ARENAMARK(a);
    EXPECT_EQ(inner, 100);
    ARENATAKE(a, 20);
    EXPECT_EQ(ARENARELEASE(a, inner), 100);
    EXPECT_EQ(a->top, a->base + 150);
    EXPECT_EQ(ARENARELEASE(a, outer), 0);
    EXPECT_EQ(a->top, a->base + 100) << "back where it was before the mark";
    EXPECT_EQ(a->mark, a->base);

    // Exactly the remaining bytes: refused.
    size_t left = a->end - a->top;
    EXPECT_EQ(ARENATAKE(a, static_cast<uint16_t>(left)), nullptr);
    EXPECT_NE(ARENATAKE(a, static_cast<uint16_t>(left - 1)), nullptr);
}

TEST(ScratchArena, GrowsInStepsAndResets) {
    SCRATCHARENA* a;
    ASSERT_EQ(ARENACREATE(&a), 0);
    std::memcpy(ARENATAKE(a, 6), "hello", 6);
    ARENAMARK(a);
    // Growing keeps the contents and the mark. The size rounds up to a multiple of 4096: 6 bytes
    // used plus 9000 requested needs more than 8192, so the size becomes 12288.
    ASSERT_EQ(ARENAGROW(a, 9000), 0);
    EXPECT_EQ(a->size, 12288);
    EXPECT_EQ(a->end, a->base + 12288);
    EXPECT_STREQ(a->base, "hello");
    EXPECT_EQ(a->mark, a->base + 6);
    char* big = ARENATAKE(a, 9000);
    ASSERT_NE(big, nullptr);
    std::memset(big, 'x', 9000);
    // 9006 bytes in use plus 60000 requested would pass 65535, so the call returns 88 and the size
    // stays unchanged.
    EXPECT_EQ(ARENAGROW(a, 60000), 88) << "past 65535 bytes";
    EXPECT_EQ(a->size, 12288);
    ASSERT_EQ(ARENARESET(a), 0);
    EXPECT_EQ(a->size, 4096);
    EXPECT_EQ(a->top, a->base);
    EXPECT_EQ(a->mark_offset, 0);
    // After the reset, 61000 bytes round up to 61440, which is 15 steps and still within 65535.
    ASSERT_EQ(ARENAGROW(a, 61000), 0);
    EXPECT_EQ(a->size, 61440);
}

TEST(ScratchArena, StaleMarkCannotPassTheTop) {
    SCRATCHARENA* a;
    ASSERT_EQ(ARENACREATE(&a), 0);
    ARENATAKE(a, 10);
    // A release offset beyond the top still leaves the mark at or below the top.
    EXPECT_EQ(ARENARELEASE(a, 500), 0);
    EXPECT_LE(a->mark, a->top);
}

TEST(StackBlocks, LastInFirstOut) {
    // A fresh thread has a stack of its own.
    std::thread([] {
        // Odd sizes round up to even, and each block sits two bytes below the previous one's end.
        // Freeing b while c lives is ignored, so b has to be freed again after d and c. The next
        // 5-byte request then lands at b's address.
        void *a, *b, *c;
        ASSERT_EQ(STKALLOC(4, &a), 0);
        ASSERT_EQ(STKALLOC(5, &b), 0);
        ASSERT_EQ(STKALLOC(4, &c), 0);
        // Each block lies below the previous one, past the saved position word.
        EXPECT_EQ(static_cast<char*>(a) - static_cast<char*>(b), 6 + 2) << "5 bytes take 6";
        EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(c), 4 + 2);
        std::memset(b, 0x77, 5);
        // An older block while a newer one lives: nothing happens.
        STKFREE(b);
        void* d;
        ASSERT_EQ(STKALLOC(2, &d), 0);
        EXPECT_EQ(static_cast<char*>(c) - static_cast<char*>(d), 2 + 2);
        STKFREE(d);
        STKFREE(c);
        STKFREE(b);
        void* e;
        ASSERT_EQ(STKALLOC(5, &e), 0);
        EXPECT_EQ(e, b);
        STKFREE(e);
        STKFREE(a);
        void* f;
        ASSERT_EQ(STKALLOC(4, &f), 0);
        EXPECT_EQ(f, a);
        STKFREE(f);
        // More than the region holds: refused, nothing taken.
        void* g;
        // The failure code is 3 and the output pointer is set to null.
        EXPECT_EQ(STKALLOC(0xFFFF, &g), 3);
        EXPECT_EQ(g, nullptr);
        uint16_t limit = 0;
        EXPECT_EQ(STKSETMARK(&limit), 0);
    }).join();
}

}  // namespace
