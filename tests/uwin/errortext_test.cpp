/*
 * Tests the error-text store and the layout of the host records. QXSETERRORTEXT keeps at most 80
 * characters, or only the count it is given when that count is nonzero, and returns the length it
 * kept. QX_ERRORTEXT_KEEP leaves the stored text as it is, and a null pointer clears it. The
 * layout checks are compile-time static_asserts.
 */
#include "qx/errortext.h"

#include <gtest/gtest.h>

#include <string>

#include "qx/hostrec.h"
#include "qx/program.h"
#include "qx/variables.h"
#include "qx/wincontext.h"

TEST(ErrorText, KeepsEightyCharactersAndHonoursItsArguments) {
    std::string hundred(100, 'x');
    // A count of 0 means no limit of its own, so 100 characters are cut to 80, and 80 is returned.
    EXPECT_EQ(QXSETERRORTEXT(hundred.c_str(), 0), 80);
    EXPECT_EQ(std::string(QXGETERRORTEXT()), std::string(80, 'x'));
    EXPECT_EQ(QXSETERRORTEXT("CUSTOMER", 4), 4);
    EXPECT_STREQ(QXGETERRORTEXT(), "CUST");
    EXPECT_EQ(QXSETERRORTEXT(QX_ERRORTEXT_KEEP, 0), 4);
    EXPECT_STREQ(QXGETERRORTEXT(), "CUST");
    EXPECT_EQ(QXSETERRORTEXT(nullptr, 0), 0);
    EXPECT_STREQ(QXGETERRORTEXT(), "");
}

TEST(HostRecords, SlotsStandInTheirOrder) {
    // The nine host procedures and the report callbacks keep their order.
    static_assert(offsetof(HOSTCALLBACKS, set_titles) == 8 * sizeof(void*));
    static_assert(offsetof(REPORTHOST, repfopen) < offsetof(REPORTHOST, obtype));
    static_assert(offsetof(REPORTHOST, obtype) < offsetof(REPORTHOST, callbacks));
    static_assert(offsetof(WINDOWCONTEXT, link) == 0);
    static_assert(offsetof(VARRECORD, link) == 0);
    static_assert(offsetof(PROGRAMRECORD, link) == 0);
    SUCCEED();
}
