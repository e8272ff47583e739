// Starts the run-time edition of the main program hidden, with its start-up
// program. The launcher's own command line has no effect.
#include <cstdio>

#include "qxplat/exec.h"

int main() {
    char cmd[20] = "QXRTS.EXE START.QXP";
    uint16_t rc = qxplat::WinExec(cmd, qxplat::SW_HIDE);
    if (rc < 32) {
        char text[128];
        std::snprintf(text, sizeof text, "Exec Failed, return code= %d", rc);
        // Without an owner window the box goes to standard error.
        std::fprintf(stderr, "Error: %s\n", text);
    }
    return rc;
}
