// libFuzzer target: menu and icon bar programs.
#include "entries/entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qxfuzz::bar_program(data, size);
}
