// The system's picture in QXUWIN30: the splash window shown while the system
// starts, the about box, and the checks that companion library files are
// present and of a matching version.
#pragma once
#include <cstdint>

#include "qx/dlgctl.h"
#include "qx/export.h"
#include "qxplat/wintypes.h"

extern "C" {

enum : uint16_t {
    QXBMP_PICTURE = 15280,       // the picture
    QXBMP_PICTUREMONO = 15281,   // the picture on a monochrome display
    QXSPLASH_ID = 4,             // the splash window's control id
    QXSPLASH_TIMER = 501,        // ends the splash, then the task map
    QXSPLASH_QUIETTIMER = 502,   // ends the splash only
    QXSPLASH_MS = 6000,
};

// 1 when the file (a DOS name; "X.DLL" is the library x.so, "X.EXE" the
// program x) lies in the folder of the module's file (module 0: the
// resource library), else 0.
QX_EXPORT int16_t QXDLLEXISTS(qxplat::HINSTANCE module, const char* file);
// Sets both versions to 0, then to the file's version (major << 16 | minor,
// release << 16 | build) when it has one; 1 for an existing file, else 0.
QX_EXPORT int16_t QXDLLVERSION(qxplat::HINSTANCE module, const char* file, uint32_t* most, uint32_t* least);
// 0 when both files exist, the first has a version, the second's most
// significant half equals the first's and its least is not lower; 15 when
// only the second is missing; 295 otherwise.
QX_EXPORT uint16_t QXDLLISVALID(qxplat::HINSTANCE module, const char* first, const char* second);

// Shows the splash window centred in the rectangle (parent's client
// coordinates) and keeps its handle in *window; the window sets it to 0 when
// it goes. WM_USER starts its timer (wParam 0: the task map follows).
QX_EXPORT uint16_t SPLASHSCREEN(qxplat::HWND* window, qxplat::HWND parent, const qxplat::RECT* rect);
QX_EXPORT qxplat::LRESULT QXSPLASHPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);

// The about box (template 16002) with the caller's caption; 1 for OK, 0 for
// Cancel.
QX_EXPORT int16_t QXABOUT(qxplat::HWND owner, QXTEXT caption);
QX_EXPORT qxplat::BOOL ABOUTPROC(qxplat::HWND, qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM);

}  // extern "C"
