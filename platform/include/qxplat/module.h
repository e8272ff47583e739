// Modules: libraries loaded by name.
//
// A name without a folder ("QXXDBF30.DLL", "qxcasd30") loads
// <program dir>/<lower-case base name>.so. An absolute DOS path ("C:\QX\X.DLL")
// or host path ("/opt/qx/x.so") loads <that folder>/<lower-case base name>.so
// (a host path ending in ".so" as it is). Relative paths, the current
// directory and the host's search path are never used.
#pragma once
#include <cstdint>
#include <string>

#define QXPLAT_API __attribute__((visibility("default")))

namespace qxplat {

// A loaded module; values below 32 are the failure codes of LoadLibrary.
using HINSTANCE = uintptr_t;
using FARPROC = void*;

// Loads a module. Failures: 2 file not found, 3 path not found (a relative
// or unresolvable path), 11 not a loadable library.
QXPLAT_API HINSTANCE LoadLibrary(const char* name);
// Counts one use down; the last unloads. 0 or 6 for an unknown module.
QXPLAT_API int FreeLibrary(HINSTANCE module);
// Entry point by name that the module itself defines (not one of the
// libraries it uses), or null.
QXPLAT_API FARPROC GetProcAddress(HINSTANCE module, const char* name);
// Entry point by ordinal, through the module's table <LIBNAME>_ORDINALS
// (LIBNAME: its upper-case base name), or null.
QXPLAT_API FARPROC GetProcOrdinal(HINSTANCE module, uint16_t ordinal);
// The last failure's host text, for logs.
QXPLAT_API std::string module_last_error();

// The DOS path of a loaded library (<its folder>\<NAME>.DLL), or of the
// running program for any other module (<program dir>\<NAME>.EXE). Returns
// the length copied, 0 when it does not fit or has no DOS form.
QXPLAT_API uint32_t GetModuleFileName(HINSTANCE module, char* buf, uint32_t size);

}  // namespace qxplat
