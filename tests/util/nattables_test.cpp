// The national tables as the library's start routine sets them up for the
// country settings. The start routine runs when the library is loaded, so
// each case starts this test program again in a process of its own, under the
// settings the case writes; that process compares the tables with what the
// case expects and ends before running any test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "qx/types.h"
#include "qx/util_string.h"
#include "testsupport.h"

extern "C" const QXORDINAL QXUTIL30_ORDINALS[];

namespace {

enum { CLASS, SORT, SWAP, CAPITAL };
const char* const kNames[] = {"class", "sort", "case-swap", "capital"};
const uint8_t* const kTables[] = {NATCLASSTABLE, NATSORTTABLE, NATCASESWAPTABLE, NATCAPITALTABLE};

struct Entry {
    int table;
    uint8_t ch;
    uint8_t value;
};

const Entry kDefaults[] = {
    {CLASS, 0x00, 0x20},   {CLASS, 0x09, 0x28},   {CLASS, 0x20, 0x08},   {CLASS, '.', 0x50},
    {CLASS, '!', 0x10},    {CLASS, '5', 0xC4},    {CLASS, 'C', 0x81},    {CLASS, 'Q', 0x01},
    {CLASS, 'c', 0x82},    {CLASS, 'q', 0x02},    {CLASS, 0x7F, 0x20},   {CLASS, 0x80, 0x01},
    {CLASS, 0x82, 0x02},   {CLASS, 0x9B, 0x10},   {CLASS, 0x9D, 0x10},   {CLASS, 0xA5, 0x01},
    {CLASS, 0xE1, 0x02},   {CLASS, 0xFF, 0x20},   {CLASS, 0xB0, 0x10},   {SORT, 'A', 'a'},
    {SORT, 'a', 'a'},      {SORT, 0x86, 0x82},    {SORT, 0x92, 0x80},    {SORT, 0xE1, 0x73},
    {SORT, 0x9B, 0x9B},    {SWAP, 'a', 'A'},      {SWAP, 'Z', 'z'},      {SWAP, 0x81, 0x9A},
    {SWAP, 0x9A, 0x81},    {SWAP, 0x83, 0x83},    {SWAP, 0xA4, 0xA5},    {SWAP, 0x9B, 0x9B},
    {CAPITAL, 'a', 'A'},   {CAPITAL, 0x82, 0x90}, {CAPITAL, 0x83, 0x41}, {CAPITAL, 0xA3, 0x55},
    {CAPITAL, 0x98, 0x59}, {CAPITAL, 0xAC, 0xAC},
};

// Swedish and Finnish order: a-umlaut and o-umlaut after a-ring.
const Entry kSwedish[] = {
    {SORT, 0x84, 0x83}, {SORT, 0x8E, 0x83}, {SORT, 0x94, 0x84}, {SORT, 0x99, 0x84}, {SORT, 0x86, 0x82},
};

// The Nordic rows.
const Entry kNordic[] = {
    {CLASS, 0x9B, 0x02},   {CLASS, 0x9C, 0x10}, {CLASS, 0x9D, 0x01},   {CLASS, 0xAC, 0x02},
    {SORT, 0x9B, 0x81},    {SORT, 0x9D, 0x81},  {SORT, 0xAC, 0x6E},    {SWAP, 0x9B, 0x9D},
    {SWAP, 0x9D, 0x9B},    {SWAP, 0xA4, 0xA5},  {CAPITAL, 0x9B, 0x9D}, {CAPITAL, 0xA0, 0x41},
    {CAPITAL, 0xAC, 0x4E},
};

// Counts (and prints) the entries that differ from the list.
template <size_t N>
int mismatches(const Entry (&list)[N]) {
    int bad = 0;
    for (const Entry& e : list) {
        if (kTables[e.table][e.ch] == e.value) continue;
        std::printf("%s table, entry 0x%02X: 0x%02X, expected 0x%02X\n", kNames[e.table], e.ch,
                    kTables[e.table][e.ch], e.value);
        ++bad;
    }
    return bad;
}

// In the child process: the tables as loaded under the case's settings.
int child_check(const std::string& expect) {
    const bool swedish = expect.find("swedish") != std::string::npos;
    const bool nordic = expect.find("nordic") != std::string::npos;
    int bad = nordic ? mismatches(kNordic) : mismatches(kDefaults);
    if (swedish) {
        bad += mismatches(kSwedish);
        const uint8_t* s = NATSORTTABLE;
        if (!(s['z'] < s[0x86] && s[0x86] < s[0x84] && s[0x84] < s[0x94])) {
            std::printf("z, a-ring, a-umlaut, o-umlaut do not sort in that order\n");
            ++bad;
        }
    } else {
        const Entry plain[] = {
            {SORT, 0x84, 0x61}, {SORT, 0x8E, 0x61}, {SORT, 0x94, 0x6F}, {SORT, 0x99, 0x6F}};
        bad += mismatches(plain);
    }
    return bad;
}

// The test program started by NationalTables checks the tables and ends
// before any test runs; the library's start routine has run by then.
const bool kChild = [] {
    const char* expect = std::getenv("QX_TEST_NATTABLES");
    if (!expect) return false;
    int bad = child_check(expect);
    std::fflush(stdout);
    _exit(bad ? 1 : 0);
}();

class NationalTables : public qxtest::TempDirTest {
protected:
    // Writes the settings and checks the tables in a fresh process.
    void check(const char* country, int code_page, const char* group2, const char* expect) {
        {
            std::ofstream win(dir() / "WIN.INI");
            win << "[intl]\niCountry=" << country << "\n";
        }
        {
            std::ofstream qx(dir() / "QX30.INI");
            qx << "[Quaxel]\n";
            if (group2) qx << "Group2=" << group2 << "\n";
        }
        char self[4096];
        ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        ASSERT_GT(n, 0);
        self[n] = 0;
        std::string cmd = "QX_WINDIR='" + dir().string() + "' QX_OEMCP=" + std::to_string(code_page) +
                          " QX_TEST_NATTABLES=" + expect + " '" + self + "' 2>&1";
        std::string out;
        int status = qxtest::run_command(cmd, &out);
        EXPECT_EQ(status, 0) << "country " << country << ", code page " << code_page << ", Group2 "
                             << (group2 ? group2 : "-") << ":\n"
                             << out;
    }
};

TEST_F(NationalTables, FollowCountryCodePageAndGroup2) {
    struct Case {
        const char* country;
        int code_page;
        const char* group2;
        const char* expect;
    } cases[] = {
        {"44", 437, nullptr, "default"},   {"1", 437, "1", "default"},
        {"", 437, nullptr, "default"},     {"46", 437, nullptr, "swedish"},
        {"358", 437, nullptr, "swedish"},  {"45", 437, nullptr, "nordic"},
        {"47", 437, nullptr, "nordic"},    {"44", 865, nullptr, "nordic"},
        {"44", 865, "1", "nordic"},        {"44", 865, "0", "default"},
        {"45", 865, "0", "nordic"},        {"46", 865, nullptr, "swedish-nordic"},
        {"0046", 437, nullptr, "default"},  // at most 3 characters are read
    };
    for (const Case& c : cases) check(c.country, c.code_page, c.group2, c.expect);
}

TEST(NationalTablesExports, AreOrdinals160To163) {
    int seen = 0;
    for (const QXORDINAL* o = QXUTIL30_ORDINALS; o->ordinal; ++o)
        if (o->ordinal >= 160 && o->ordinal <= 163) {
            EXPECT_EQ(o->proc, kTables[o->ordinal - 160]);
            ++seen;
        }
    EXPECT_EQ(seen, 4);
}

}  // namespace
