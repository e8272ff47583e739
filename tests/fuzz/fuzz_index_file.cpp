// libFuzzer target: index file.
#include "entries/entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qxfuzz::index_file(data, size);
}
