// File versions. Programs and libraries carry their version as an ELF note
// (name "Quaxel", type 1, four 16-bit numbers: major, minor, release, build)
// that stands in for the version resource; it is read from the file without
// loading it.
#pragma once
#include <cstdint>
#include <string>

#include "qxplat/wintypes.h"

namespace qxplat {

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;  // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;  // major << 16 | minor
    DWORD dwFileVersionLS;  // release << 16 | build
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;

// The host file of a DOS file name as the module loader names files:
// "X.DLL" is "x.so" and "X.EXE" is "x" in the same folder; other names are
// DOS names. 0, or the DOS error of the folder.
QXPLAT_API uint16_t module_file_host(const char* dos_path, std::string* host);
// Is there such a file (named as above)?
QXPLAT_API bool module_file_exists(const char* dos_path);

// VER: the size of a file's version information (0 when it has none), the
// information itself, and its fixed part through VerQueryValue(block, "\\").
QXPLAT_API DWORD GetFileVersionInfoSize(const char* file, DWORD* handle);
QXPLAT_API BOOL GetFileVersionInfo(const char* file, DWORD handle, DWORD size, void* data);
QXPLAT_API BOOL VerQueryValue(const void* block, const char* sub_block, void** buffer, UINT* size);

}  // namespace qxplat
