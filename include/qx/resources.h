// Exports of the resource library QXDATA30: the texts of the system and the
// loaders of its resources. A message number is the id of its text.
#pragma once
#include <cstdint>
#include <string>

#include "qx/types.h"

extern "C" {

// Keeps the library's instance handle; returns 1.
int16_t LIBMAIN(uintptr_t instance, uint16_t data_seg, uint16_t heap_size, const char* cmd_line);
// Returns 1.
int16_t WEP(int16_t exit_type);
// The instance handle kept by LIBMAIN, for callers that load resources themselves.
uintptr_t GETRESOURCEHINST(void);

// Copies the ANSI text of a string id into buf (at most size - 1 bytes and a
// NUL); returns the length copied, 0 when the id has no string.
int16_t QXLOADSTRING(uint16_t id, char* buf, int16_t size);
// As QXLOADSTRING, in the OEM character set.
int16_t QXLOADOEMSTRING(uint16_t id, char* buf, int16_t size);

uint16_t QXDATAVERSION(LIBVERSIONRECORD* rec);

}  // extern "C"

namespace qx {

// The OEM text of a string id (at most 1023 bytes); empty when absent.
inline std::string load_oem_string(uint16_t id) {
    char buf[1024];
    int16_t n = QXLOADOEMSTRING(id, buf, sizeof buf);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

// The ANSI text of a string id (at most 1023 bytes); empty when absent.
inline std::string load_ansi_string(uint16_t id) {
    char buf[1024];
    int16_t n = QXLOADSTRING(id, buf, sizeof buf);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace qx
