/*
 * Checks the exported ordinal table of the utility library. The list ends at an entry whose
 * ordinal is 0, ordinals strictly increase, every entry has a procedure, and sample ordinals map
 * to the expected functions and national tables.
 */
#include <gtest/gtest.h>

#include "qx/types.h"
#include "qx/util_list.h"
#include "qx/util_number.h"
#include "qx/util_scratch.h"
#include "qx/util_sparsemap.h"
#include "qx/util_string.h"

extern "C" const QXORDINAL QXUTIL30_ORDINALS[];

namespace {

// Scans linearly up to the zero-ordinal terminator and returns null for an ordinal that is not in
// the table.
const void* by_ordinal(uint16_t n) {
    for (const QXORDINAL* o = QXUTIL30_ORDINALS; o->ordinal; ++o)
        if (o->ordinal == n) return o->proc;
    return nullptr;
}

TEST(UtilOrdinals, SortedAndComplete) {
    uint16_t prev = 0;
    // Starting prev at 0 means the first ordinal only has to be positive. Strict increase also
    // rules out duplicate ordinals.
    for (const QXORDINAL* o = QXUTIL30_ORDINALS; o->ordinal; ++o) {
        EXPECT_GT(o->ordinal, prev);
        EXPECT_NE(o->proc, nullptr) << o->ordinal;
        prev = o->ordinal;
    }
    // The national tables are data, so they are compared as plain pointers, while each function is
    // cast to const void* for the comparison.
    struct Case {
        uint16_t ordinal;
        const void* proc;
    } cases[] = {
        {50, reinterpret_cast<const void*>(&STRLENGTH)},   {70, reinterpret_cast<const void*>(&STRFINDSTR)},
        {80, reinterpret_cast<const void*>(&MEMFILL)},     {89, reinterpret_cast<const void*>(&MEMMOVEHUGE)},
        {90, reinterpret_cast<const void*>(&LISTINIT)},    {103, reinterpret_cast<const void*>(&LISTGETNTH)},
        {110, reinterpret_cast<const void*>(&SUBHEAPCREATE)}, {115, reinterpret_cast<const void*>(&SUBHEAPDESTROY)},
        {120, reinterpret_cast<const void*>(&SORTARRCREATE)}, {127, reinterpret_cast<const void*>(&SORTARRREPLACE)},
        {150, reinterpret_cast<const void*>(&NUMTEXTTOLONG)}, {154, reinterpret_cast<const void*>(&NUMDOUBLETOTEXT)},
        {160, NATCLASSTABLE}, {161, NATSORTTABLE}, {162, NATCASESWAPTABLE}, {163, NATCAPITALTABLE},
        {180, reinterpret_cast<const void*>(&STKALLOC)},   {182, reinterpret_cast<const void*>(&STKSETMARK)},
        {190, reinterpret_cast<const void*>(&ARENACREATE)}, {195, reinterpret_cast<const void*>(&ARENAMARK)},
        {200, reinterpret_cast<const void*>(&SPMAPCREATE)}, {205, reinterpret_cast<const void*>(&SPMAPDESTROY)},
    };
    for (const Case& c : cases) EXPECT_EQ(by_ordinal(c.ordinal), c.proc) << c.ordinal;
}

}  // namespace
