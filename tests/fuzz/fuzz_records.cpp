// libFuzzer target: records of files of random definitions stored, changed
// and removed through the named interface.
#include "entries/entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qxfuzz::record_operations(data, size);
}
