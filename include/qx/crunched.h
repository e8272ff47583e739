// Reading crunched code: tokens (0xFF id, or 0xFF 0xFF id - 256) and bound
// references (0xFF kind and a 4-byte slot holding a reference-table id).
#pragma once
#include <cstdint>

#include "qx/reftable.h"
#include "qx/tokens.h"

namespace qx {

// The token at p and its size in bytes (2, or 3 for ids from 256), or 0 when
// p does not stand on a token.
inline uint16_t token_at(const char* p, int* size = nullptr) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    if (b[0] != kTokenLead || b[1] == 0) return 0;
    if (b[1] == kTokenLead) {
        if (size) *size = 3;
        return static_cast<uint16_t>(0x100 + b[2]);
    }
    if (size) *size = 2;
    return b[1];
}

// True when p stands on the token id; steps over it when step is set.
inline bool at_token(const char*& p, uint16_t id) {
    int size = 0;
    if (token_at(p, &size) != id) return false;
    p += size;
    return true;
}

// The element after the one at p: a token or a reference is stepped over
// whole (a late-bound record by its length byte), any other byte alone.
inline const char* next_element(const char* p) {
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    if (b[0] != kTokenLead || b[1] == 0) return p + (b[0] ? 1 : 0);
    switch (b[1]) {
    case kRefField:
    case kRefQualField:
    case kRefVariable:
    case kRefObjectType: return p + kRefSize;
    case kRefLateBound: return p + (b[2] < 7 ? 7 : b[2]);
    case kTokenLead: return p + (b[2] ? 3 : 2);
    default: return p + 2;
    }
}

// The record of the reference whose 0xFF is at p (kind QXREF_*), or null.
inline void* reference_at(const char* p, uint16_t kind) {
    return qx_ref_resolve(ref_get(reinterpret_cast<const uint8_t*>(p) + 2), kind);
}

}  // namespace qx
