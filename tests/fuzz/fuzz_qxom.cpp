// libFuzzer target: the QXOM host data of a form file's record.
#include "entries/entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qxfuzz::qxom_record(data, size);
}
