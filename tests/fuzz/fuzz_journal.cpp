// libFuzzer target: the change journal met on open.
#include "entries/entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qxfuzz::journal_file(data, size);
}
