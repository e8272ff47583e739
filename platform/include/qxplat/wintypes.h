// Basic types of the window system: numbers, handles, points, rectangles and
// the records that messages carry.
//
// Message parameters are pointer-wide. Where a message packs two 16-bit
// values they share wParam (low word first, MAKEWPARAM) or lParam
// (MAKELPARAM); a handle or a pointer always travels alone in lParam.
#pragma once
#include <cstdint>

// Default visibility keeps each marked declaration exported from the shared library even when the
// build hides symbols by default.
#define QXPLAT_API __attribute__((visibility("default")))

namespace qxplat {

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = unsigned int;
using BOOL = int;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ATOM = uint16_t;
using COLORREF = uint32_t;

inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Handles are opaque numbers, never addresses; a number is not given out
// twice while the process runs.
#define QXPLAT_HANDLE(name) \
    struct name##__;        \
    using name = name##__*
// Each handle is a pointer to its own incomplete struct, so an HWND and an HMENU never convert
// into each other implicitly, and nullptr serves as the empty handle of every kind.
QXPLAT_HANDLE(HWND);
QXPLAT_HANDLE(HMENU);
QXPLAT_HANDLE(HACCEL);
QXPLAT_HANDLE(HCURSOR);
QXPLAT_HANDLE(HICON);
QXPLAT_HANDLE(HBRUSH);
QXPLAT_HANDLE(HDC);
QXPLAT_HANDLE(HBITMAP);
QXPLAT_HANDLE(HHOOK);
QXPLAT_HANDLE(HGLOBAL);
#undef QXPLAT_HANDLE
using HANDLE = void*;
// A module instance, as the module loader gives it (below 32: a failure code).
using HINSTANCE = uintptr_t;
using HMODULE = HINSTANCE;

// The handle is only a carrier for the number and is never dereferenced.
// handle_id(handle_from_id<H>(n)) gives back n for any uintptr_t.
template <typename H>
inline H handle_from_id(uintptr_t id) {
    return reinterpret_cast<H>(id);
}
template <typename H>
inline uintptr_t handle_id(H h) {
    return reinterpret_cast<uintptr_t>(h);
}

// Only bits 0 to 15 are kept, so 0x12345678 gives 0x5678. HIWORD gives 0x1234, and any bits above
// 31 of a 64-bit value are dropped by both.
constexpr WORD LOWORD(uintptr_t v) {
    return WORD(v & 0xFFFF);
}
constexpr WORD HIWORD(uintptr_t v) {
    return WORD((v >> 16) & 0xFFFF);
}
constexpr BYTE LOBYTE(uintptr_t v) {
    return BYTE(v & 0xFF);
}
constexpr BYTE HIBYTE(uintptr_t v) {
    return BYTE((v >> 8) & 0xFF);
}
// MAKELONG(0x5678, 0x1234) is 0x12345678, the inverse of LOWORD and HIWORD.
constexpr DWORD MAKELONG(WORD lo, WORD hi) {
    return DWORD(lo) | (DWORD(hi) << 16);
}
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) {
    return WPARAM(MAKELONG(lo, hi));
}
// The value is widened from an unsigned DWORD, so on a 64-bit build the upper half is zero. A high
// word of 0x8000 therefore gives a positive LPARAM, not a negative one.
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
    return LPARAM(MAKELONG(lo, hi));
}
// Signed coordinates packed in a parameter.
constexpr int GET_X_LPARAM(LPARAM v) {
    // The cast to int16_t sign-extends the word, so 0xFFFF reads back as -1. This lets coordinates
    // left of or above the origin survive packing.
    return int(int16_t(LOWORD(uintptr_t(v))));
}
constexpr int GET_Y_LPARAM(LPARAM v) {
    return int(int16_t(HIWORD(uintptr_t(v))));
}
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    // Red takes the lowest byte, so RGB(0x11, 0x22, 0x33) is 0x00332211. The top byte stays zero,
    // and the three Get*Value functions undo this layout.
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
    return BYTE(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c) {
    return BYTE((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c) {
    return BYTE((c >> 16) & 0xFF);
}

// Points, sizes and rectangles start zeroed, so a default RECT is empty at the origin.
struct POINT {
    int x = 0;
    int y = 0;
};
struct SIZE {
    int cx = 0;
    int cy = 0;
};
// Right and bottom are exclusive.
struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};
// All four edges must match. Two empty rectangles at different places compare unequal.
inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool operator==(const POINT& a, const POINT& b) {
    return a.x == b.x && a.y == b.y;
}

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT, DWORD);
using HOOKPROC = LRESULT (*)(int, WPARAM, LPARAM);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
using PROPENUMPROC = BOOL (*)(HWND, const char*, HANDLE, LPARAM);

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt;
};

struct WNDCLASS {
    UINT style = 0;
    WNDPROC lpfnWndProc = nullptr;
    int cbClsExtra = 0;
    int cbWndExtra = 0;
    HINSTANCE hInstance = 0;
    HICON hIcon = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;  // a brush, or (HBRUSH)(COLOR_x + 1)
    const char* lpszMenuName = nullptr;
    const char* lpszClassName = nullptr;
};

struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    HINSTANCE hInstance = 0;
    HMENU hMenu = nullptr;
    HWND hwndParent = nullptr;
    // The order here is cy, cx, y, x, the reverse of MDICREATESTRUCT. Positional brace
    // initialisation must follow this order, not x first.
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    LONG style = 0;
    const char* lpszName = nullptr;
    const char* lpszClass = nullptr;
    DWORD dwExStyle = 0;
};

struct CLIENTCREATESTRUCT {
    HMENU hWindowMenu = nullptr;
    UINT idFirstChild = 0;
};

struct MDICREATESTRUCT {
    const char* szClass = nullptr;
    const char* szTitle = nullptr;
    HINSTANCE hOwner = 0;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    DWORD style = 0;
    LPARAM lParam = 0;
};

struct WINDOWPOS {
    HWND hwnd = nullptr;
    HWND hwndInsertAfter = nullptr;
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
    UINT flags = 0;
};

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

struct NCCALCSIZE_PARAMS {
    RECT rgrc[3];
    WINDOWPOS* lppos = nullptr;
};

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = FALSE;
    RECT rcPaint;
    BOOL fRestore = FALSE;
    BOOL fIncUpdate = FALSE;
    // The reserved bytes start zeroed along with the rest of the record.
    BYTE rgbReserved[16] = {};
};

struct ACCEL {
    BYTE fVirt = 0;
    WORD key = 0;
    WORD cmd = 0;
};

struct MOUSEHOOKSTRUCT {
    POINT pt;
    HWND hwnd = nullptr;
    UINT wHitTestCode = 0;
    uintptr_t dwExtraInfo = 0;
};

struct WINDOWPLACEMENT {
    // A default-constructed record already carries its own size in length.
    UINT length = sizeof(WINDOWPLACEMENT);
    UINT flags = 0;
    UINT showCmd = 0;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};

}  // namespace qxplat
