// What the optimiser's own files share: the bytes of normalised text, the
// walk over its elements, nodes and buffers in the area's heap, and values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "exchange/query/optimiser.h"

namespace qx::exchange::qopt {

// Escape bytes of normalised text.
inline constexpr uint8_t kEsc = 0xFE;
inline constexpr uint8_t kToken = 0xFF;
inline constexpr uint8_t kNumber = 0xFD;
inline constexpr uint8_t kExpSign = 0xFC;
inline constexpr uint8_t kNumberEnd = 0xFB;
inline constexpr uint8_t kText = 0xFA;
inline constexpr uint8_t kTextEnd = 0xF9;
inline constexpr uint8_t kPi = 0xF8;
inline constexpr uint8_t kToday = 0xF7;
inline constexpr uint8_t kNow = 0xF6;
inline constexpr uint8_t kUserName = 0xF5;
inline constexpr uint8_t kEmptyArgs = 0xF4;
inline constexpr uint8_t kVarRef = 0x3C;
inline constexpr uint8_t kQualFieldRef = 0x3D;
inline constexpr uint8_t kFieldRef = 0x3E;
inline constexpr uint8_t kPlusSign = 'B';
inline constexpr uint8_t kMinusSign = 'C';
// Bytes of a reference: lead, kind and the 4-byte id.
inline constexpr size_t kRefBytes = 6;

// The size of the element at p (a token, a reference, a literal, an escape
// pair or one byte); 0 at the end. Never reaches past the terminator.
size_t element_size(const uint8_t* p);
// The reference id stored behind p[0], p[1].
uint32_t reference_id(const uint8_t* p);

// The units of the term buffer for a condition of a length (12 bytes each,
// 6 in each half): the length and its terminator, at least 64.
inline uint32_t term_units(uint32_t length) { return length + 1 < 64 ? 64 : length + 1; }
// The most units: units x 12 stays below 65536.
inline constexpr uint32_t kMaxTermUnits = 5460;

// The stack check of the interpreter's port: 0 or its error (17 without a port).
uint16_t stack_room();

// Nodes and buffers in the area's heap (zero-filled blocks); null when the
// heap is exhausted. A node counts in the area's node count.
QOPTNODE* new_node(QOPTAREA* area, uint16_t kind, uint16_t room);
// A text buffer of room bytes plus a terminator owned by the node.
bool give_text_buffer(QOPTAREA* area, QOPTNODE* node, uint32_t room);
// Makes a text value's buffer hold at least room characters and a
// terminator (a block of a sub-heap, moved when it grows). False when it
// cannot grow.
bool ensure_text_room(QOPTVALUE* value, uint32_t room);

// The number of a value: false when it is no number (a text or left out).
inline bool value_double(const QOPTVALUE& v, double& out) {
    switch (v.kind & QV_KIND) {
        case QV_DOUBLE: std::memcpy(&out, v.data, sizeof out); return true;
        case QV_INTEGER: {
            int16_t n;
            std::memcpy(&n, v.data, sizeof n);
            out = n;
            return true;
        }
        case QV_LONG: {
            int32_t n;
            std::memcpy(&n, v.data, sizeof n);
            out = n;
            return true;
        }
        default: return false;
    }
}
bool value_long(const QOPTVALUE& v, int32_t& out);
// Reads a variable node's current value from its variable; a text of an
// array element or call is in the node's own buffer.
void refresh_variable(QOPTNODE* node);
// A constant or variable node (folding and the evaluator treat both as fixed).
inline bool is_fixed(const QOPTNODE* n) { return n->kind == QN_CONSTANT || n->kind == QN_VARIABLE; }

// The tree's evaluation of one call or array element node whose arguments
// are current: 0 or a message number.
uint16_t evaluate_call(QOPTAREA* area, QOPTNODE* node);
uint16_t evaluate_element(QOPTAREA* area, QOPTNODE* node);
// The routine of an operation node on its arguments: 0 or 1.
uint16_t evaluate_operation(QOPTNODE* node);

}  // namespace qx::exchange::qopt
