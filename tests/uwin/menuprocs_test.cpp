/*
 * Checks the menu procedure catalogue loaded by DMLINITIALISE. PL_IDOFPROCITEM maps a name to its
 * command id, ignoring case. GETPROCNAME reads an entry's name and id back by index. Each test
 * runs between DMLINITIALISE, which must answer 1, and DMLTERMINATE.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "qx/catalogue.h"

namespace {

class MenuProcs : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DMLINITIALISE(), 1); }
    void TearDown() override { DMLTERMINATE(); }
};

TEST_F(MenuProcs, NamesToCommandIds) {
    const struct {
        const char* name;
        uint16_t id;
    } cases[] = {
        {"openfile", 5009},        {"OpenFile", 5009},         {"NEWFILE", 5003},
        {"XtabOutput", 5072},      {"XtabNumberFormat", 0},    {"XtabNumberForma", 22247},
        {"QBERun", 22213},         {"NextWindow", 5181},       {"Window9", 5152},
        {"SelectPrevPage", 22201}, {"AdjustSize", 22241},      {"NoSuchCommand", 0},
        {"", 0},
    };
    // Names match up to 15 characters, so the 16-character "XtabNumberFormat" finds nothing while
    // "XtabNumberForma" finds 22247. A null name answers 0 like an unknown one.
    for (const auto& c : cases) EXPECT_EQ(PL_IDOFPROCITEM(c.name), c.id) << c.name;
    EXPECT_EQ(PL_IDOFPROCITEM(nullptr), 0);
}

TEST_F(MenuProcs, EntriesByIndex) {
    char buf[32];
    uint16_t id = 0;
    EXPECT_EQ(GETPROCNAME(buf, 0, &id), 7);
    EXPECT_STREQ(buf, "NewFile");
    EXPECT_EQ(id, 5003);
    EXPECT_EQ(GETPROCNAME(buf, 205, &id), 10);
    EXPECT_STREQ(buf, "XtabOutput");
    EXPECT_EQ(id, 22248);
    EXPECT_EQ(GETPROCNAME(buf, 204, &id), 15);
    EXPECT_STREQ(buf, "XtabNumberForma");
    EXPECT_EQ(id, 22247);
    // Past the last entry the answers split. Indices 206 and 207 return 0 and clear both the
    // buffer and the id, while 208 leaves both untouched.
    for (uint16_t index : {206, 207}) {
        id = 1;
        std::strcpy(buf, "x");
        EXPECT_EQ(GETPROCNAME(buf, index, &id), 0);
        EXPECT_STREQ(buf, "");
        EXPECT_EQ(id, 0);
    }
    id = 77;
    std::strcpy(buf, "keep");
    EXPECT_EQ(GETPROCNAME(buf, 208, &id), 0);
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(id, 77);
}

TEST_F(MenuProcs, EveryNamedEntryReadsBackExceptTheSecondXtabOutput) {
    std::set<std::string> names;
    for (uint16_t index = 0; index < 206; ++index) {
        char buf[32];
        uint16_t id = 0;
        ASSERT_GT(GETPROCNAME(buf, index, &id), 0) << index;
        ASSERT_LT(std::strlen(buf), 16u);
        // A repeated name may only be the second XtabOutput at 205. Its name looks up the first
        // entry's id (5072, not 22248), so only first occurrences are compared.
        const bool first = names.insert(buf).second;
        if (first) EXPECT_EQ(PL_IDOFPROCITEM(buf), id) << buf;
        else EXPECT_EQ(index, 205);
    }
    EXPECT_EQ(names.size(), 205u);
}

}  // namespace
