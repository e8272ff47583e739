// Services of the window utilities that the shell calls: the generic request
// dialog, the directory listing, the file operations dialog and the file
// copy. Each entry is the library's own; tests put stand-ins in.
#pragma once
#include <cstdint>

#include "qxplat/wintypes.h"

struct AUTODLGREQUEST;

namespace qx::shell {

// The listing callback: (code, text) as OUTPUTPROC takes them.
using ListingOutput = int16_t (*)(uint16_t code, const char* text);

struct UtilityHooks {
    // The generic request dialog: 1 confirmed, 0 cancelled, -1 no dialog.
    int16_t (*generic_request)(AUTODLGREQUEST* request);
    // Writes a directory listing of a path pattern line by line; 0 or
    // a message number.
    uint16_t (*directory_list)(ListingOutput output, const char* path, uint16_t option);
    // The file operations dialog: 0, or 1 with a file name (OEM, at least
    // 67 bytes) to display.
    uint16_t (*files_dialog)(const char* title, char* file, uint16_t size);
    // Copies a file: 0 or a message number.
    uint16_t (*file_copy)(qxplat::HWND owner, const char* title, const char* source, const char* target,
                          uint16_t ask);
};

UtilityHooks& utility_hooks();
void reset_utility_hooks();

}  // namespace qx::shell
