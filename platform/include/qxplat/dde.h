// Dynamic data exchange: the messages, how their parameters are packed and
// the blocks they carry.
//
// lParam of a DDE message holds two 32-bit parts, low and high
// (PackDDElParam): INITIATE and the ACK that answers it: application and
// topic atoms; ACK: status word and item atom (the commands block when it
// answers an EXECUTE); DATA, POKE: block and item atom; ADVISE: options
// block and item atom; REQUEST, UNADVISE: format and item atom; EXECUTE:
// 0 and the commands block; TERMINATE: nothing. wParam is the sender's window.
//
// Blocks are global memory blocks, little-endian: DDEDATA and DDEPOKE are a
// flags word, the format word and the data; DDEADVISE a flags word and the
// format word; commands are a NUL-ended text.
#pragma once
#include "qxplat/user.h"

namespace qxplat {

inline constexpr UINT WM_DDE_TERMINATE = 0x03E1;
inline constexpr UINT WM_DDE_ADVISE = 0x03E2;
inline constexpr UINT WM_DDE_UNADVISE = 0x03E3;
inline constexpr UINT WM_DDE_ACK = 0x03E4;
inline constexpr UINT WM_DDE_DATA = 0x03E5;
inline constexpr UINT WM_DDE_REQUEST = 0x03E6;
inline constexpr UINT WM_DDE_POKE = 0x03E7;
inline constexpr UINT WM_DDE_EXECUTE = 0x03E8;
inline constexpr UINT WM_DDE_LAST = 0x03E8;

// Flags of DDEDATA, DDEPOKE and DDEADVISE.
inline constexpr WORD DDE_FACKREQ = 0x8000;
inline constexpr WORD DDE_FDEFERUPD = 0x4000;
inline constexpr WORD DDE_FRELEASE = 0x2000;
inline constexpr WORD DDE_FRESPONSE = 0x1000;
// Status words of WM_DDE_ACK.
inline constexpr WORD DDE_FACK = 0x8000;
inline constexpr WORD DDE_FBUSY = 0x4000;

// Offsets in DDEDATA and DDEPOKE blocks (DDEADVISE ends after the format).
inline constexpr size_t DDE_FLAGS_AT = 0;
inline constexpr size_t DDE_FORMAT_AT = 2;
inline constexpr size_t DDE_DATA_AT = 4;

inline constexpr LPARAM PackDDElParam(uintptr_t low, uintptr_t high) {
    return LPARAM((uint64_t(uint32_t(high)) << 32) | uint32_t(low));
}
inline constexpr uintptr_t DDELow(LPARAM lp) {
    return uintptr_t(uint32_t(uint64_t(lp)));
}
inline constexpr uintptr_t DDEHigh(LPARAM lp) {
    return uintptr_t(uint32_t(uint64_t(lp) >> 32));
}

}  // namespace qxplat
