// Entry of the main program and of its run-time edition.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qxplat/dos.h"
#include "qxplat/ending.h"
#include "qxplat/headless.h"
#include "qxplat/sdl.h"
#include "qxplat/user.h"
#include "shell/headless.h"
#include "shell/ports.h"
#include "qx/appstate.h"
#include "shell/startup.h"

#ifndef QX_RUNTIME
#define QX_RUNTIME 0
#endif

int main(int argc, char** argv) {
    qx::shell::set_edition(QX_RUNTIME ? EDITION_RUNTIME : EDITION_FULL);
    // The command line as the system passes it; words that are host paths
    // become DOS paths.
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        if (word[0] != '-' && word[0] != ':' && word.find('/') != std::string::npos) {
            std::string dos;
            if (qxplat::dos_from_host(word.c_str(), &dos) == 0) word = dos;
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    int show = qxplat::SW_SHOWNORMAL;
    if (const char* s = std::getenv("QX_CMDSHOW"); s && *s) show = std::atoi(s);
    // TERM, INT and HUP end the program as closing its frame does.
    qxplat::end_on_signals();
    // The frame on the desktop where there is a display, else headless. A
    // desktop window asked for by name that cannot be made ends the start:
    // nobody would see the program.
    if (std::string why; qxplat::sdl::wanted() && !qxplat::sdl::start(&why)) {
        const char* asked = std::getenv("QX_DISPLAY");
        if (asked && std::strcmp(asked, "sdl") == 0) {
            std::fprintf(stderr, "Quaxel: the desktop window cannot be opened: %s\n", why.c_str());
            return 2;
        }
        std::fprintf(stderr, "Quaxel: the display cannot be opened (%s); running without one\n", why.c_str());
    }
    // Without a display and with no picture of the screen asked for, nobody
    // sees a window: nothing is painted.
    if (!qxplat::sdl::active()) {
        const char* picture = std::getenv("QX_SCREENSHOT");
        if (!picture || !*picture) qxplat::headless::set_unseen(true);
    }
    qx::shell::install_ports();
    qx::shell::start_headless_run(stdin);
    WINMAIN(0, 0, line.c_str(), show);
    std::fflush(stdout);
    return qx::shell::exit_status();
}
