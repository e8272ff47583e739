// A media library for the tests: records every command in the file named by
// QX_FAKE_MCI_LOG. "play" of a name holding NOPLAY fails with 326, a command
// holding ERROR with 263; anything else answers "ok".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qx/export.h"
#include "qxplat/mmsystem.h"

// Of the types the callers call them through (qxplat/mmsystem.h).
QX_EXPORT uint32_t mciSendString(const char* command, char* answer, unsigned size, qxplat::HWND) {
    if (const char* log = std::getenv("QX_FAKE_MCI_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n", command);
            std::fclose(f);
        }
    }
    if (std::strncmp(command, "play ", 5) == 0 && std::strstr(command, "NOPLAY")) return 326;
    if (std::strstr(command, "ERROR")) return 263;
    if (answer && size) std::snprintf(answer, size, "ok");
    return 0;
}

QX_EXPORT int mciGetErrorString(uint32_t error, char* text, unsigned size) {
    if (text && size) std::snprintf(text, size, "MCI error %u", unsigned(error));
    return 1;
}
