/*
 * Checks that Catch returns the number thrown inside its callable, or zero when nothing is thrown.
 */
#include "qxplat/error.h"

#include <gtest/gtest.h>

TEST(CatchThrow, CatchReturnsTheThrownNumberOrZero) {
    EXPECT_EQ(qxplat::Catch([] { qxplat::Throw(106); }), 106);
    EXPECT_EQ(qxplat::Catch([] {}), 0);
    // The innermost catch wins.
    uint16_t inner = 0;
    EXPECT_EQ(qxplat::Catch([&] {
                  inner = qxplat::Catch([] { qxplat::Throw(7); });
                  // The outer Catch sees 8 because the inner Catch already took the 7.
                  qxplat::Throw(8);
              }),
              8);
    EXPECT_EQ(inner, 7);
}
