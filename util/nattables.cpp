// The national character tables and the library's start routine, which
// adjusts them for the user's country.
#include <array>
#include <cstring>

#include "qx/export.h"
#include "qx/util_number.h"
#include "qx/util_string.h"
#include "util_internal.h"
#include "nattables.h"

namespace {

using Table = std::array<uint8_t, 256>;

// Builds one class byte per code at compile time. The ranges are tested in order, the first match
// wins, and unmatched codes take the final default.
constexpr Table make_class() {
    Table t{};
    for (int c = 0; c < 256; ++c) {
        uint8_t v;
        if (c <= 0x08 || (c >= 0x0E && c <= 0x1F) || c == 0x7F)
            v = 0x20;
        else if (c >= 0x09 && c <= 0x0D)
            v = 0x28;
        else if (c == 0x20)
            v = 0x08;
        else if (c == 0x2E)
            v = 0x50;
        else if (c >= '0' && c <= '9')
            v = 0xC4;
        else if (c >= 'A' && c <= 'F')
            v = 0x81;
        else if (c >= 'G' && c <= 'Z')
            v = 0x01;
        else if (c >= 'a' && c <= 'f')
            v = 0x82;
        else if (c >= 'g' && c <= 'z')
            v = 0x02;
        else if (c < 0x80)
            v = 0x10;
        else if (c == 0x80 || c == 0x8E || c == 0x8F || c == 0x90 || c == 0x92 || c == 0x99 || c == 0x9A ||
                 c == 0xA5)
            v = 0x01;
        else if ((c >= 0x81 && c <= 0x8D) || c == 0x91 || (c >= 0x93 && c <= 0x98) || (c >= 0xA0 && c <= 0xA4) ||
                 c == 0xE1)
            v = 0x02;
        else if (c == 0xFF)
            v = 0x20;
        else
            v = 0x10;
        t[c] = v;
    }
    return t;
}

// ASCII capitals fold to lowercase (c+0x20) and other codes map to themselves; the listed high
// codes are then overwritten.
constexpr Table make_sort() {
    Table t{};
    for (int c = 0; c < 256; ++c) t[c] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    constexpr uint8_t high[][2] = {
        {0x80, 0x63}, {0x81, 0x75}, {0x82, 0x65}, {0x83, 0x61}, {0x84, 0x61}, {0x85, 0x61}, {0x86, 0x82},
        {0x87, 0x63}, {0x88, 0x65}, {0x89, 0x65}, {0x8A, 0x65}, {0x8B, 0x69}, {0x8C, 0x69}, {0x8D, 0x69},
        {0x8E, 0x61}, {0x8F, 0x82}, {0x90, 0x65}, {0x91, 0x80}, {0x92, 0x80}, {0x93, 0x6F}, {0x94, 0x6F},
        {0x95, 0x6F}, {0x96, 0x75}, {0x97, 0x75}, {0x98, 0x79}, {0x99, 0x6F}, {0x9A, 0x75}, {0xA0, 0x61},
        {0xA1, 0x69}, {0xA2, 0x6F}, {0xA3, 0x75}, {0xA4, 0x6E}, {0xA5, 0x6E}, {0xE1, 0x73},
    };
    for (auto& p : high) t[p[0]] = p[1];
    return t;
}

// ASCII letters swap case, and each listed pair is written both ways, so swapping twice restores
// the code.
constexpr Table make_swap() {
    Table t{};
    for (int c = 0; c < 256; ++c) {
        if (c >= 'A' && c <= 'Z')
            t[c] = static_cast<uint8_t>(c + 0x20);
        else if (c >= 'a' && c <= 'z')
            t[c] = static_cast<uint8_t>(c - 0x20);
        else
            t[c] = static_cast<uint8_t>(c);
    }
    constexpr uint8_t pairs[][2] = {
        {0x80, 0x87}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
        {0x86, 0x8F}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5},
    };
    for (auto& p : pairs) {
        t[p[0]] = p[1];
        t[p[1]] = p[0];
    }
    return t;
}

// Starts from the swap table, so lowercase ASCII maps to capitals, then replaces the listed high
// codes.
constexpr Table make_capital() {
    Table t = make_swap();
    constexpr uint8_t plain[][2] = {
        {0x83, 0x41}, {0x85, 0x41}, {0x88, 0x45}, {0x89, 0x45}, {0x8A, 0x45}, {0x8B, 0x49},
        {0x8C, 0x49}, {0x8D, 0x49}, {0x93, 0x4F}, {0x95, 0x4F}, {0x96, 0x55}, {0x97, 0x55},
        {0x98, 0x59}, {0xA0, 0x41}, {0xA1, 0x49}, {0xA2, 0x4F}, {0xA3, 0x55},
    };
    for (auto& p : plain) t[p[0]] = p[1];
    return t;
}

// These are built at compile time, and apply copies them in fresh each run, so every run undoes
// earlier adjustments.
constexpr Table kClass = make_class();
constexpr Table kSort = make_sort();
constexpr Table kSwap = make_swap();
constexpr Table kCapital = make_capital();

// The Nordic rows: entries 0x9B-0xAC of the class, sort, case-swap and capital tables.
constexpr uint8_t kNordicFirst = 0x9B;
// 18 entries per row cover 0x9B through 0xAC inclusive (0xAC-0x9B+1).
constexpr uint8_t kNordic[4][18] = {
    {0x02, 0x10, 0x01, 0x01, 0x02, 0x02, 0x02, 0x02, 0x02, 0x02, 0x01, 0x02, 0x01, 0x10, 0x02, 0x01, 0x10, 0x02},
    {0x81, 0x9C, 0x81, 0x6C, 0x6C, 0x61, 0x69, 0x6F, 0x75, 0x6E, 0x6E, 0x6F, 0x6F, 0xA8, 0x61, 0x61, 0xAB, 0x6E},
    {0x9D, 0x9C, 0x9B, 0x9F, 0x9E, 0xA0, 0xA1, 0xA2, 0xA3, 0xA5, 0xA4, 0xA7, 0xA6, 0xA8, 0xAA, 0xA9, 0xAB, 0xAC},
    {0x9D, 0x9C, 0x9B, 0x9F, 0x9E, 0x41, 0x49, 0x4F, 0x55, 0xA5, 0xA4, 0xA7, 0xA6, 0xA8, 0xAA, 0xA9, 0xAB, 0x4E},
};

// Resets all four tables to the defaults, then applies the country changes.
void apply(const qxutil::CountrySettings& s) {
    std::memcpy(NATCLASSTABLE, kClass.data(), 256);
    std::memcpy(NATSORTTABLE, kSort.data(), 256);
    std::memcpy(NATCASESWAPTABLE, kSwap.data(), 256);
    std::memcpy(NATCAPITALTABLE, kCapital.data(), 256);

    // The class table must already be filled here, because NUMTEXTTOLONG finds digits through it.
    // Text that is not a number gives 0, and 0 matches no adjustment.
    const int32_t country = NUMTEXTTOLONG(s.country);
    // Both the OEM value and a nonzero group2 are needed, so group2 0 turns this trigger off.
    const bool nordic_page = s.oem_9b_in_ansi == 0xF8 && s.group2 != 0;
    if (country == 46 || country == 358) {
        // These codes share sort values in pairs. They lie below 0x9B, so the row copy below
        // leaves them in place.
        NATSORTTABLE[0x84] = NATSORTTABLE[0x8E] = 0x83;
        NATSORTTABLE[0x94] = NATSORTTABLE[0x99] = 0x84;
    }
    if (country == 45 || country == 47 || nordic_page) {
        uint8_t* tables[4] = {NATCLASSTABLE, NATSORTTABLE, NATCASESWAPTABLE, NATCAPITALTABLE};
        // Each of the four rows goes into its own table at 0x9B.
        for (int i = 0; i < 4; ++i) std::memcpy(tables[i] + kNordicFirst, kNordic[i], sizeof kNordic[i]);
    }
}

}  // namespace

// The tables themselves (data exports); the start routine fills them. The
// library's own code reaches them through their exported names, so that every
// reader, wherever its copy of a table lives, sees the same adjusted tables.
extern "C" {
// All zero until the start routine runs; extern "C" keeps the exported names unmangled.
__attribute__((visibility("default"))) uint8_t NATCLASSTABLE[256] = {};
__attribute__((visibility("default"))) uint8_t NATSORTTABLE[256] = {};
__attribute__((visibility("default"))) uint8_t NATCASESWAPTABLE[256] = {};
__attribute__((visibility("default"))) uint8_t NATCAPITALTABLE[256] = {};
}

namespace qxutil {

// Always returns 1.
int setup_national_tables() {
    apply(read_country_settings());
    return 1;
}

}  // namespace qxutil

namespace {
// The library's start routine: runs when the library is loaded.
__attribute__((constructor)) void qxutil_libmain() { qxutil::setup_national_tables(); }
}  // namespace
