// libFuzzer target: SQL results through the SQLite ODBC driver.
#include "entries/entries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return qxfuzz::sql_results(data, size);
}
