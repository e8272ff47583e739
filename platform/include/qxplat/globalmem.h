// Global memory blocks: movable blocks named by handles, as the clipboard and
// large buffers use them. A handle's number is not given out twice.
#pragma once
#include <cstddef>
#include <cstdint>

#include "qxplat/wintypes.h"

namespace qxplat {

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GMEM_DDESHARE = 0x2000;
inline constexpr UINT GMEM_SHARE = GMEM_DDESHARE;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;

QXPLAT_API HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
QXPLAT_API HGLOBAL GlobalReAlloc(HGLOBAL h, size_t bytes, UINT flags);
QXPLAT_API HGLOBAL GlobalFree(HGLOBAL h);  // 0 on success, else h
QXPLAT_API void* GlobalLock(HGLOBAL h);
QXPLAT_API BOOL GlobalUnlock(HGLOBAL h);
QXPLAT_API size_t GlobalSize(HGLOBAL h);  // 0 for a handle that is not a block
QXPLAT_API BOOL IsGlobalHandle(HGLOBAL h);
// The largest block that can be had now: a fixed budget (16 MB, or the bytes
// given by QX_GLOBAL_BUDGET) less the bytes of the blocks held. The minimum
// asked for is not used.
QXPLAT_API size_t GlobalCompact(size_t minimum);

}  // namespace qxplat
