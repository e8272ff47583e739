// The national tables as the library's start routine sets them up for the
// country settings. Each case loads a fresh copy of the library, so that a
// start routine runs again under the settings the case writes; it sets up the
// tables that every reader sees through the exported names.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "qx/types.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "testsupport.h"

namespace fs = std::filesystem;

// The library's ordinal table: pairs of ordinal and address, ended by an entry whose ordinal is 0.
extern "C" const QXORDINAL QXUTIL30_ORDINALS[];

namespace {

// Indexes into Tables::t and kNames, in the order load fills them.
enum { CLASS, SORT, SWAP, CAPITAL };
const char* const kNames[] = {"NATCLASSTABLE", "NATSORTTABLE", "NATCASESWAPTABLE", "NATCAPITALTABLE"};

// Points QX_WINDIR at the temp folder, where load writes WIN.INI and QX30.INI, and keeps the OEM
// code page so TearDown can restore it.
class NationalTables : public qxtest::TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        saved_cp_ = qxplat::oem_code_page();
        ::setenv("QX_WINDIR", dir().c_str(), 1);
    }
    void TearDown() override {
        load("1", 437, nullptr);  // leave the documented defaults behind
        for (void* h : handles_) dlclose(h);
        qxplat::set_oem_code_page(saved_cp_);
        ::unsetenv("QX_WINDIR");
        TempDirTest::TearDown();
    }

    // Loads a fresh copy of the library under the given settings and returns
    // its four tables.
    struct Tables {
        const uint8_t* t[4];
        const QXORDINAL* ordinals;
    };
    // A null country or group2 leaves the key out of its file; an empty string writes the key with
    // no value.
    Tables load(const char* country, int code_page, const char* group2) {
        {
            std::ofstream win(dir() / "WIN.INI");
            win << "[intl]\n";
            if (country) win << "iCountry=" << country << "\n";
        }
        {
            std::ofstream qx(dir() / "QX30.INI");
            qx << "[Quaxel]\n";
            if (group2) qx << "Group2=" << group2 << "\n";
        }
        EXPECT_TRUE(qxplat::set_oem_code_page(code_page));
        // Each load copies the library under a new name, since dlopen of a path already open would
        // hand back the loaded copy without running its start routine again.
        fs::path copy = dir() / ("libqxutil30_" + std::to_string(handles_.size()) + ".so");
        fs::copy_file(qxtest::bin_dir() / "libqxutil30.so", copy);
        void* h = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(h, nullptr) << dlerror();
        if (h) handles_.push_back(h);
        // The four names are those the test links against; the tables behind them are the ones the
        // newest copy's start routine has just set up.
        return Tables{{NATCLASSTABLE, NATSORTTABLE, NATCASESWAPTABLE, NATCAPITALTABLE}, QXUTIL30_ORDINALS};
    }

private:
    int saved_cp_ = 437;
    std::vector<void*> handles_;
};

// One expected byte: which table, the character used as index, and its value.
struct Entry {
    int table;
    uint8_t ch;
    uint8_t value;
};

// Expected for country 44 with code page 437, and for every case below that is not Nordic.
const Entry kDefaults[] = {
    {CLASS, 0x00, 0x20}, {CLASS, 0x09, 0x28}, {CLASS, 0x20, 0x08}, {CLASS, '.', 0x50}, {CLASS, '!', 0x10},
    {CLASS, '5', 0xC4},  {CLASS, 'C', 0x81},  {CLASS, 'Q', 0x01},  {CLASS, 'c', 0x82}, {CLASS, 'q', 0x02},
    {CLASS, 0x7F, 0x20}, {CLASS, 0x80, 0x01}, {CLASS, 0x82, 0x02}, {CLASS, 0x9B, 0x10}, {CLASS, 0x9D, 0x10},
    {CLASS, 0xA5, 0x01}, {CLASS, 0xE1, 0x02}, {CLASS, 0xFF, 0x20}, {CLASS, 0xB0, 0x10},
    {SORT, 'A', 'a'},    {SORT, 'a', 'a'},    {SORT, 0x84, 0x61},  {SORT, 0x86, 0x82}, {SORT, 0x8E, 0x61},
    {SORT, 0x92, 0x80},  {SORT, 0x94, 0x6F},  {SORT, 0x99, 0x6F},  {SORT, 0xE1, 0x73}, {SORT, 0x9B, 0x9B},
    {SWAP, 'a', 'A'},    {SWAP, 'Z', 'z'},    {SWAP, 0x81, 0x9A},  {SWAP, 0x9A, 0x81}, {SWAP, 0x83, 0x83},
    {SWAP, 0xA4, 0xA5},  {SWAP, 0x9B, 0x9B},
    {CAPITAL, 'a', 'A'}, {CAPITAL, 0x82, 0x90}, {CAPITAL, 0x83, 0x41}, {CAPITAL, 0xA3, 0x55},
    {CAPITAL, 0x98, 0x59}, {CAPITAL, 0xAC, 0xAC},
};

// Swedish and Finnish order: a-umlaut and o-umlaut after a-ring.
const Entry kSwedish[] = {
    {SORT, 0x84, 0x83}, {SORT, 0x8E, 0x83}, {SORT, 0x94, 0x84}, {SORT, 0x99, 0x84}, {SORT, 0x86, 0x82},
    {CLASS, 0x9B, 0x10},
};

// The Nordic rows.
const Entry kNordic[] = {
    {CLASS, 0x9B, 0x02}, {CLASS, 0x9C, 0x10},  {CLASS, 0x9D, 0x01},   {CLASS, 0xAC, 0x02},
    {SORT, 0x9B, 0x81},  {SORT, 0x9D, 0x81},   {SORT, 0xAC, 0x6E},    {SWAP, 0x9B, 0x9D},
    {SWAP, 0x9D, 0x9B},  {SWAP, 0xA4, 0xA5},   {CAPITAL, 0x9B, 0x9D}, {CAPITAL, 0xA0, 0x41},
    {CAPITAL, 0xAC, 0x4E}, {SORT, 0x84, 0x61},
};

// Checks each entry, naming the table and the character in hex on a mismatch.
void expect_entries(const uint8_t* const* t, const Entry* begin, const Entry* end, const std::string& what) {
    for (const Entry* e = begin; e != end; ++e)
        EXPECT_EQ(t[e->table][e->ch], e->value)
            << what << ": table " << kNames[e->table] << " entry 0x" << std::hex << int(e->ch);
}

// Lets a whole array be passed without spelling out its end.
template <size_t N>
void expect_entries(const uint8_t* const* t, const Entry (&list)[N], const std::string& what) {
    expect_entries(t, list, list + N, what);
}

TEST_F(NationalTables, DefaultCountryAndCodePage) {
    Tables t = load("44", 437, nullptr);
    ASSERT_TRUE(t.t[0] && t.t[3]);
    expect_entries(t.t, kDefaults, "country 44, code page 437");
    // The four tables are the data exports 160 to 163.
    ASSERT_NE(t.ordinals, nullptr);
    int seen = 0;
    // Ordinals 160 to 163 must point at the class, sort, case swap and capital tables in that
    // order, and exactly four entries fall in that range.
    for (const QXORDINAL* o = t.ordinals; o->ordinal; ++o)
        if (o->ordinal >= 160 && o->ordinal <= 163) {
            EXPECT_EQ(o->proc, t.t[o->ordinal - 160]);
            ++seen;
        }
    EXPECT_EQ(seen, 4);
}

TEST_F(NationalTables, SwedenAndFinlandSortUmlautsAfterRing) {
    for (const char* country : {"46", "358"}) {
        Tables t = load(country, 437, nullptr);
        ASSERT_TRUE(t.t[1]);
        expect_entries(t.t, kSwedish, std::string("country ") + country);
        const uint8_t* sort = t.t[SORT];
        // The sort keys must rise from 'z' through 0x86, 0x84 and 0x94, so these characters sort
        // after the whole Latin alphabet and in that order.
        EXPECT_LT(sort['z'], sort[0x86]);
        EXPECT_LT(sort[0x86], sort[0x84]);
        EXPECT_LT(sort[0x84], sort[0x94]);
    }
}

TEST_F(NationalTables, NordicRowsByCountryOrCodePage) {
    struct Case {
        const char* country;
        int code_page;
        const char* group2;
        bool nordic;
    } cases[] = {
        {"45", 437, nullptr, true},  {"47", 437, nullptr, true}, {"44", 865, nullptr, true},
        {"44", 865, "1", true},      {"44", 865, "0", false},    {"45", 865, "0", true},
        {"1", 437, nullptr, false},  {"", 437, "0", false},
    };
    // Nordic rows come with country 45 or 47 whatever the other settings, or with code page 865
    // unless Group2 is 0; so 44 with 865 and Group2 0 keeps the defaults, while 45 with the same
    // settings is still Nordic.
    for (const Case& c : cases) {
        Tables t = load(c.country, c.code_page, c.group2);
        ASSERT_TRUE(t.t[0]);
        std::string what = std::string("country ") + (c.country ? c.country : "-") + ", code page " +
                           std::to_string(c.code_page) + ", Group2 " + (c.group2 ? c.group2 : "-");
        if (c.nordic)
            expect_entries(t.t, kNordic, what);
        else
            expect_entries(t.t, kDefaults, what);
    }
}

TEST_F(NationalTables, SwedishOrderWithNordicCodePage) {
    Tables t = load("46", 865, nullptr);
    ASSERT_TRUE(t.t[1]);
    // All Nordic rows but the last hold; that last row's sort value for 0x84 gives way to the
    // Swedish order, where 0x84 sorts as 0x83 and 0x94 as 0x84.
    expect_entries(t.t, kNordic + 0, kNordic + 13, "country 46, code page 865");
    EXPECT_EQ(t.t[SORT][0x84], 0x83);
    EXPECT_EQ(t.t[SORT][0x94], 0x84);
}

}  // namespace
