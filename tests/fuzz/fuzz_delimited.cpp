// libFuzzer target: the delimited-text filter's reader.
#include "entries/entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qxfuzz::delimited_file(data, size);
}
