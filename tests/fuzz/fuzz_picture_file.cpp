// libFuzzer target: picture files of the image library's built-in readers.
#include "entries/entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qxfuzz::picture_file(data, size);
}
