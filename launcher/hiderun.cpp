// HIDERUN: starts the run-time edition hidden with the start-up program and
// ends; a failure to start it is shown in a message box. The launcher's own
// command line has no effect.
#include <cstdio>

#include "qxplat/dialogs.h"
#include "qxplat/exec.h"
#include "qxplat/sdl.h"

int main() {
    char cmd[20] = "QXRTS.EXE START.QXP";
    uint16_t rc = qxplat::WinExec(cmd, qxplat::SW_HIDE);
    if (rc < 32) {
        char text[128];
        std::snprintf(text, sizeof text, "Exec Failed, return code= %d", rc);
        // On the desktop when there is one; without a display the box's
        // caption and text go to standard error.
        if (qxplat::sdl::wanted()) qxplat::sdl::start();
        qxplat::MessageBox(nullptr, text, "Error", qxplat::MB_OK);
        qxplat::sdl::stop();
    }
    return rc;
}
