/*
 * Checks that the exported ordinal table maps each listed ordinal number to the address of its
 * function. by_ordinal scans the table linearly, and the single test compares the lookup for each
 * number with the function's own address, then checks that an unlisted ordinal finds nothing.
 */
#include <gtest/gtest.h>

#include "qx/cruncher.h"
#include "qx/dlgctl.h"
#include "qx/help.h"
#include "qx/media.h"
#include "qx/msgbox.h"
#include "qx/outwin.h"
#include "qx/settings.h"
#include "qx/statusbar.h"
#include "qx/stockobj.h"

// The table is read as a run of entries that ends at the first entry whose ordinal is zero.
extern "C" const QXORDINAL QXUWIN30_ORDINALS[];

namespace {

// Returns the proc of the first entry with ordinal n, or nullptr once the zero-ordinal end entry
// is reached. Asking for n = 0 therefore always gives nullptr.
void* by_ordinal(uint16_t n) {
    for (const QXORDINAL* e = QXUWIN30_ORDINALS; e->ordinal; ++e)
        if (e->ordinal == n) return e->proc;
    return nullptr;
}

TEST(UwinOrdinals, DocumentedNumbersReachTheirExports) {
    struct Case {
        uint16_t ordinal;
        void* proc;
    } cases[] = {
        {20, reinterpret_cast<void*>(&GETPROFS)},           {23, reinterpret_cast<void*>(&WRITEPROFS)},
        {52, reinterpret_cast<void*>(&CBCRUNCH)},           {57, reinterpret_cast<void*>(&QXGETMAINWIN)},
        {62, reinterpret_cast<void*>(&QXERROR)},            {74, reinterpret_cast<void*>(&QXSETERRORTEXT)},
        {75, reinterpret_cast<void*>(&QXGETERRORTEXT)},     {76, reinterpret_cast<void*>(&DLGADDCBTEXT)},
        {88, reinterpret_cast<void*>(&GETPOPUPS)},          {91, reinterpret_cast<void*>(&GETQXSTOCKOBJECT)},
        {128, reinterpret_cast<void*>(&MCILASTERROR)},      {130, reinterpret_cast<void*>(&QXGETMENUITEMID)},
        {146, reinterpret_cast<void*>(&SETHELPBUTTONS)},    {151, reinterpret_cast<void*>(&SETOUTPUTWINDOWTITLE)},
        {152, reinterpret_cast<void*>(&SETHELPMODE)},       {153, reinterpret_cast<void*>(&INHELPMODE)},
        {154, reinterpret_cast<void*>(&SETHELPBUTTONMODE)}, {155, reinterpret_cast<void*>(&INHELPBUTTONMODE)},
        {166, reinterpret_cast<void*>(&DRAWTRANSPARENTBITMAP)},
    };
    // Streaming the ordinal into the failure message names which of the nineteen pairs went wrong.
    for (const Case& c : cases) EXPECT_EQ(by_ordinal(c.ordinal), c.proc) << c.ordinal;
    // Ordinal 1 is not in the table, so the scan runs to the end entry and yields nullptr.
    EXPECT_EQ(by_ordinal(1), nullptr);
}

}  // namespace
