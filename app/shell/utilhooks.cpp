// The least behaviour of the window utilities' services the shell calls.
#include "shell/utilhooks.h"

#include <string>

#include "qx/util_dos.h"
#include "qxplat/dos.h"
#include "shell/msgbox.h"

namespace qx::shell {

namespace {

int16_t cancel_request(GenericRequest*) {
    return 0;
}

// The names that match the specification, one per line.
uint16_t list_names(ListingOutput output, const char* path, uint16_t) {
    qxplat::DosFindData found{};
    uint16_t e = qxplat::dos_find_first(path, 0, &found);
    while (!e) {
        output(10000, found.name);
        output(10000, "\r\n");
        e = qxplat::dos_find_next(&found);
    }
    qxplat::dos_find_close(&found);
    return 0;
}

uint16_t cancel_files(const char*, char*, uint16_t) {
    return 0;
}

// Copies in blocks of 8 KB: 64 when the source cannot be read, 65 when the
// target cannot be written.
uint16_t copy_plainly(qxplat::HWND, const char*, const char* source, const char* target, uint16_t) {
    uint16_t in = 0, out = 0;
    if (DOSOPENFILE(source, 0x40, &in)) return 64;
    if (DOSCREATEFILE(target, 0, &out)) {
        DOSCLOSEFILE(in);
        return 65;
    }
    std::string block(8192, '\0');
    uint16_t result = 0;
    for (;;) {
        uint16_t got = 0, put = 0;
        if (DOSREADFILE(in, block.data(), uint16_t(block.size()), &got)) {
            result = 64;
            break;
        }
        if (!got) break;
        if (DOSWRITEFILE(out, block.data(), got, &put) || put != got) {
            result = 65;
            break;
        }
    }
    DOSCLOSEFILE(in);
    if (DOSCLOSEFILE(out) && !result) result = 65;
    return result;
}

UtilityHooks least() {
    return UtilityHooks{cancel_request, list_names, cancel_files, copy_plainly};
}

UtilityHooks g_hooks = least();

}  // namespace

UtilityHooks& utility_hooks() {
    return g_hooks;
}

void reset_utility_hooks() {
    g_hooks = least();
}

}  // namespace qx::shell
