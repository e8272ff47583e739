// The compiled form of an expression, shared by its compiler and evaluator.
// In memory only: one block from the caller's sub-heap, a header, the
// instructions, then the text constants.
#pragma once
#include <cstdint>
#include <cstring>

#include "qx/fe_expr.h"

namespace qx::fe::expr {

// Value types of compiled code (the field and value type bits).
enum : uint8_t { V_TEXT = 1, V_REAL = 2, V_I16 = 4, V_I32 = 8, V_DATE = 16, V_TIME = 32 };

enum Op : uint8_t {
    OP_I16 = 1,      // push 16-bit constant: value
    OP_I32,          // push 32-bit constant: value
    OP_REAL,         // push real constant: value
    OP_TEXT,         // push text constant: pool offset (4), length (2)
    OP_FIELD,        // push field value: type (1), field (pointer)
    OP_CONV,         // conversion: CV_* (1)
    OP_NEG,          // type (1)
    OP_NOT,          // type (1)
    OP_CMP,          // type (1), token 5 to 10 (1)
    OP_AND,          // type (1): 16, 32 or real (real gives 32)
    OP_OR,           // type (1)
    OP_JMP,          // relative target (4)
    OP_JF,           // type (1), relative target (4): pop, jump when 0
    OP_JZK,          // type (1), relative target (4): jump when 0, keeping it
    OP_JONESK,       // type (1), relative target (4): jump when all ones, keeping it
    OP_CONCAT,
    OP_LIKE,
    OP_CHR,
    OP_SPACE,
    OP_STR,          // mode (1): 0 default, 1 inline NUMFORMAT (6), 2 format text on the stack
    OP_DATE,         // mode (1), time flag (1), inline DATEFORMAT (6) when mode 1
    OP_LEFT,
    OP_RIGHT,
    OP_MID,
    OP_PAD,
    OP_REPL,
    OP_ASC,
    OP_LEN,
    OP_LCASE,
    OP_UCASE,
    OP_FCASE,
    OP_TRIM,
    OP_LTRIM,
    OP_RET,          // type (1)
};

enum Conv : uint8_t {
    CV_I16_I32 = 1,
    CV_I16_REAL,
    CV_I32_REAL,
    CV_I32_I16,    // 32 outside -32768 to 32767
    CV_REAL_I32,   // 32 outside the 32-bit range
    CV_REAL_COUNT, // 32 outside 0 to 32767
};

inline constexpr uint32_t kMagic = 0x43455851;  // "QXEC"
inline constexpr uint16_t kMaxText = 4000;
inline constexpr uint16_t kArenaBit = 0x8000;
inline constexpr uint32_t kMaxCode = 16384;
inline constexpr uint32_t kMaxArena = 32768;
inline constexpr uint16_t kMaxDepth = 128;

struct CodeHeader {
    uint32_t magic;
    uint32_t code_length;
    uint32_t pool_length;
    uint16_t depth;
    FILESESSION* session;
};

inline const uint8_t* code_of(const CodeHeader* h) { return reinterpret_cast<const uint8_t*>(h + 1); }
inline const char* pool_of(const CodeHeader* h) {
    return reinterpret_cast<const char*>(code_of(h) + h->code_length);
}

// The engine's text arena: made and enlarged by the compiler, emptied by
// every evaluation.
struct Arena {
    char* base = nullptr;
    uint32_t top = 0;
    uint32_t size = 0;
    bool unusable = false;
};
Arena& arena();
bool eval_busy();

}  // namespace qx::fe::expr
