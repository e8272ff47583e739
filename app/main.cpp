// Entry of the main program and of its run-time edition.
#include <cstdio>
#include <string>

#include "qx/export.h"
#include "shell/libcheck.h"

extern "C" uint16_t QXREPTVERSION(LIBVERSIONRECORD*);

int main(int argc, char** argv) {
    std::string bad;
    if (uint16_t msg = qx::app::check_library_versions(&bad)) {
        std::fprintf(stderr, "This file is out of date: %s (%u)\n", bad.c_str(), msg);
        return 1;
    }
    LIBVERSIONRECORD rept{};
    QXREPTVERSION(&rept);  // linked, though not among the checked libraries
    std::printf("Quaxel 3.0 build %u: libraries checked\n", rept.build);
    if (argc > 1) {
        std::fprintf(stderr, "%s: programs cannot be run by this build yet\n", argv[1]);
        return 2;
    }
    return 0;
}
