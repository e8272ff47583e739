// The start-up check of the linked libraries' version records.
#include "qx/export.h"
#include "qx/msgnum.h"
#include "qx/types.h"
#include "shell/ports.h"
#include "shell/startup.h"

extern "C" {
// Each library's entry point fills a version record that CHECKLIBRARYVERSIONS hands to
// qx::version_matches; the code it returns is not looked at.
uint16_t QXUTILVERSION(LIBVERSIONRECORD*);
uint16_t QXDATAVERSION(LIBVERSIONRECORD*);
uint16_t QXIMAGVERSION(LIBVERSIONRECORD*);
uint16_t QXDIALVERSION(LIBVERSIONRECORD*);
uint16_t QXFORMVERSION(LIBVERSIONRECORD*);
uint16_t QXLOCKVERSION(LIBVERSIONRECORD*);
uint16_t QXIBARVERSION(LIBVERSIONRECORD*);
uint16_t QXUWINVERSION(LIBVERSIONRECORD*);
uint16_t QXFILEVERSION(LIBVERSIONRECORD*);
}

namespace qx::shell {

namespace {

// In the system's order; the query library is linked but not checked.
const LibraryCheck kLinked[] = {
    {"QXUTIL30.DLL", QXUTILVERSION}, {"QXDATA30.DLL", QXDATAVERSION}, {"QXIMAG30.DLL", QXIMAGVERSION},
    {"QXDIAL30.DLL", QXDIALVERSION}, {"QXFORM30.DLL", QXFORMVERSION}, {"QXLOCK30.DLL", QXLOCKVERSION},
    {"QXIBAR30.DLL", QXIBARVERSION}, {"QXUWIN30.DLL", QXUWINVERSION}, {"QXFILE30.DLL", QXFILEVERSION},
};

// The table the check walks; set_library_checks can swap it, and a null table brings back the nine
// linked libraries.
const LibraryCheck* g_table = kLinked;
int g_count = int(sizeof kLinked / sizeof kLinked[0]);

}  // namespace

void set_library_checks(const LibraryCheck* table, int count) {
    g_table = table ? table : kLinked;
    g_count = table ? count : int(sizeof kLinked / sizeof kLinked[0]);
}

}  // namespace qx::shell

extern "C" void CHECKLIBRARYVERSIONS(void) {
    using namespace qx::shell;
    // Entries are checked in table order, and a record that does not match raises
    // kThisFileIsOutOfDate with that entry's file name.
    for (int i = 0; i < g_count; ++i) {
        // The record is value-initialised for each library, so a field one reader leaves unset
        // holds no value from the library before it.
        LIBVERSIONRECORD rec{};
        g_table[i].version(&rec);
        if (!qx::version_matches(rec)) raise_error(g_table[i].file, qx::msg::kThisFileIsOutOfDate);
    }
}
