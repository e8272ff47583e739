// System information items, wildcard file operations, the free space of a
// drive, the "records processed" message, the application icon and icons
// read from icon files, and the tool-tip window.
#pragma once
#include <cstdint>

#include "qxplat/wintypes.h"

extern "C" {

// The tool-tip window (0 when tool tips are off).
extern qxplat::HWND HWNDTIPS;
// Copies replace existing files without asking (the program's switch).
extern uint16_t NOASKCOPY;

int16_t GETSYSTEMINFO(int16_t item);
uint32_t GETDISKFREE(uint16_t drive);
// operation: 0 erase, 1 copy, 2 rename; the number of files handled.
uint16_t DOFILEOPERATION(const char* source, const char* target, uint16_t operation);
uint16_t HASWILDCARDS(const char* path);
void SHOWRECORDSPROCESSED(uint32_t count, uint32_t total, uint16_t mode);
// source: a resource number (below 65536; 0 means 15800) or the address of
// an icon file's name; 0 or a message number.
uint16_t SETAPPICON(uintptr_t source);
// An icon read from an icon file, 0 on any failure.
qxplat::HICON ICONFROMBITMAP(const char* file);
uint16_t SHOWTOOLTIPS(uint16_t on);

}  // extern "C"

namespace qx::shell {

// The icon file's name last set as the application icon ("" for none).
const char* app_icon_file();
void reset_sysinfo();

}  // namespace qx::shell
