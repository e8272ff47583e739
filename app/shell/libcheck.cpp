#include "shell/libcheck.h"

#include "qx/export.h"
#include "qx/msgnum.h"

extern "C" {
uint16_t QXUTILVERSION(LIBVERSIONRECORD*);
uint16_t QXDATAVERSION(LIBVERSIONRECORD*);
uint16_t QXIMAGVERSION(LIBVERSIONRECORD*);
uint16_t QXDIALVERSION(LIBVERSIONRECORD*);
uint16_t QXFORMVERSION(LIBVERSIONRECORD*);
uint16_t QXLOCKVERSION(LIBVERSIONRECORD*);
uint16_t QXIBARVERSION(LIBVERSIONRECORD*);
uint16_t QXUWINVERSION(LIBVERSIONRECORD*);
uint16_t QXFILEVERSION(LIBVERSIONRECORD*);
uint16_t QXREPTVERSION(LIBVERSIONRECORD*);
}

namespace qx::app {

uint16_t check_library_versions(std::string* bad_name) {
    struct Lib {
        const char* file;
        uint16_t (*version)(LIBVERSIONRECORD*);
    };
    // The query library is linked but not checked here.
    static const Lib libs[] = {
        {"QXUTIL30.DLL", QXUTILVERSION}, {"QXDATA30.DLL", QXDATAVERSION},
        {"QXIMAG30.DLL", QXIMAGVERSION}, {"QXDIAL30.DLL", QXDIALVERSION},
        {"QXFORM30.DLL", QXFORMVERSION}, {"QXLOCK30.DLL", QXLOCKVERSION},
        {"QXIBAR30.DLL", QXIBARVERSION}, {"QXUWIN30.DLL", QXUWINVERSION},
        {"QXFILE30.DLL", QXFILEVERSION},
    };
    for (const Lib& lib : libs) {
        LIBVERSIONRECORD rec{};
        lib.version(&rec);
        if (!qx::version_matches(rec)) {
            if (bad_name) *bad_name = lib.file;
            return qx::msg::kOutOfDate;
        }
    }
    return 0;
}

}  // namespace qx::app
