// Stack blocks: a last-in, first-out allocator per thread. Each thread has a
// 64 KB region that is used from the top down like a stack; the stack
// position is a 16-bit offset into it, kept just below each block.
#include <cstring>
#include <memory>

#include "qx/export.h"
#include "qx/util_scratch.h"

namespace {

constexpr uint32_t kRegion = 0x10000;
constexpr uint16_t kTop = 0xFFFE;

struct BlockStack {
    std::unique_ptr<unsigned char[]> region;
    uint16_t sp = kTop;            // current stack position
    uint16_t* limit = nullptr;     // where the caller keeps its stack limit
};

BlockStack& stack() {
    thread_local BlockStack s;
    if (!s.region) s.region.reset(new unsigned char[kRegion]);
    return s;
}

}  // namespace

QX_EXPORT uint16_t STKALLOC(uint16_t size, void** result) {
    if (!result) return 1;
    *result = nullptr;
    BlockStack& s = stack();
    const uint32_t taken = (uint32_t{size} + 1) & ~1u;
    if (taken + 2 > s.sp) return 3;
    const uint16_t block = static_cast<uint16_t>(s.sp - taken);
    std::memcpy(&s.region[block - 2], &s.sp, 2);
    s.sp = static_cast<uint16_t>(block - 2);
    *result = &s.region[block];
    return 0;
}

QX_EXPORT uint16_t STKFREE(void* block) {
    BlockStack& s = stack();
    auto* p = static_cast<unsigned char*>(block);
    if (!p || p < s.region.get() + 2 || p > s.region.get() + kTop) return 0;
    const uint32_t off = static_cast<uint32_t>(p - s.region.get());
    if (off - 2 != s.sp) return 0;
    std::memcpy(&s.sp, &s.region[off - 2], 2);
    return 0;
}

QX_EXPORT uint16_t STKSETMARK(uint16_t* limit) {
    stack().limit = limit;
    return 0;
}
