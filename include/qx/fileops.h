// File operations of QXUWIN30: the "File Operations" dialog and the file
// copy, the "Directory" dialog and the directory listing, and the DOS
// routines for directory searches and the date and time.
#pragma once
#include <cstdint>

#include "qx/dlgctl.h"
#include "qx/export.h"
#include "qx/fileengine.h"
#include "qx/util_heap.h"
#include "qxplat/wintypes.h"

extern "C" {

// Told of each completed operation of the File Operations dialog (OEM paths):
// 126 after a copy (source, destination), 124 after a rename (old path, new
// name), 125 after a delete (path, "").
typedef void (*FILEOPNOTIFYPROC)(const char* first, const char* second, uint16_t code);
enum : uint16_t { QXFILEOP_RENAMED = 124, QXFILEOP_DELETED = 125, QXFILEOP_COPIED = 126 };

// The File Operations dialog (template 16057). 1 when "&Display" chose a file:
// its full OEM path is in text (at least 67 bytes); else 0. The current
// directory is the same afterwards as before.
QX_EXPORT int16_t FILESDIALOG(qxplat::HWND owner, QXTEXT title, char* text, FILEOPNOTIFYPROC notify);
QX_EXPORT qxplat::BOOL QXFILEPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);
// Copies source to destination in blocks of 8,192 bytes. With ask set, an
// existing destination is replaced only when the user answers OK (else 0).
// The copy is written beside the destination and takes its place only when
// complete: a failure leaves the old destination as it was. 0, 43 (one file
// under both names), 138 (access denied or a sharing conflict), 68, 69, 64,
// 65 or 153 (disk full).
QX_EXPORT uint16_t FILECOPY(qxplat::HWND window, QXTEXT title, const char* source, const char* destination,
                            int16_t ask);

// The Directory dialog (template 16055): on OK path (67 bytes) receives the
// chosen directory and pattern as one absolute upper-case path and details
// 0 or 1; 1 for OK, 0 for Cancel. The current directory is the same
// afterwards as before.
QX_EXPORT int16_t DIRDIALOG(qxplat::HWND owner, char* path, int16_t* details);
QX_EXPORT qxplat::BOOL DIRDIALOGPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);

// The caller's output of a listing: code 10000 writes the text; 10003 asks
// whether the listing may go on (non-zero stops it and becomes the result);
// 10004 and 10005 mark the end of a column (the text is empty).
typedef uint16_t (*DIROUTPUTPROC)(const char* text, uint16_t code, uintptr_t data);
enum : uint16_t {
    QXDIR_TEXT = 10000,
    QXDIR_GOON = 10003,
    QXDIR_FIELD = 10004,     // after a field that another follows
    QXDIR_LASTFIELD = 10005, // after the last field of a detail line, and after the empty second field
};
// Lists the files of a path ("C:\DIR\*.TXT") with or without sizes, dates
// and times, the list built in heap. 0, 14 (the path cannot be split), 12
// (the directory cannot be read), 88, or the output's answer to 10003.
QX_EXPORT uint16_t DIRECTORYLIST(DIROUTPUTPROC output, const char* path, const DATEFORMAT* format,
                                 int16_t details, SUBHEAP heap, uintptr_t data);

// The disk transfer area of a directory search (43 bytes, as DOS lays it
// out): 21 bytes of search state, then the attribute byte, the time and date
// words, the 32-bit size and the 8.3 name with its NUL, little-endian.
enum : uint16_t {
    QXDTA_ATTRIBUTE = 21,
    QXDTA_TIME = 22,
    QXDTA_DATE = 24,
    QXDTA_SIZE = 26,
    QXDTA_NAME = 30,
    QXDTA_LENGTH = 43,
};
// Find first and find next with buffer (QXDTA_LENGTH bytes) as the transfer
// area; 0 or the DOS error (18: no more files).
QX_EXPORT uint16_t DOSFINDFIRST(uint8_t* buffer, const char* pattern, uint16_t attributes);
QX_EXPORT uint16_t DOSFINDNEXT(uint8_t* buffer);

struct DOSDATETIME {
    uint8_t day_of_week;  // 0 Sunday
    uint8_t year;         // the year minus 1980
    uint8_t month, day, hour, minute, second, hundredths;
};
QX_EXPORT uint16_t DOSGETDATETIME(DOSDATETIME* stamp);
// The system never lets a program set the machine's clock: 22 always.
QX_EXPORT uint16_t DOSSETDATETIME(const DOSDATETIME* stamp);

}  // extern "C"

#ifndef QXUWIN_API
#define QXUWIN_API __attribute__((visibility("default")))
#endif

namespace qx::uwin {
// Receives the bytes of each block FILECOPY reads and writes (tests).
using CopyBlockHook = void (*)(uint32_t read, uint32_t written);
QXUWIN_API void set_copy_block_hook(CopyBlockHook hook);
}  // namespace qx::uwin
