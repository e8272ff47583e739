// Global memory blocks named by handles.
#include "qxplat/globalmem.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace qxplat {

namespace {
// A block holds its bytes and a lock count; handles map to blocks by id.
struct Block {
    std::vector<uint8_t> bytes;
    int locks = 0;
};
std::map<uintptr_t, Block>& blocks() {
    static std::map<uintptr_t, Block> m;
    return m;
}
// Ids start here and only increase, so a freed handle is never issued again.
uintptr_t g_next = 0x40000;
}  // namespace

HGLOBAL GlobalAlloc(UINT, size_t bytes) {
    // Requests over 2 GiB are refused; zero bytes still gets one byte, so GlobalLock returns a
    // real pointer.
    if (bytes > (size_t(1) << 31)) return nullptr;
    uintptr_t id = g_next++;
    Block b;
    b.bytes.assign(bytes ? bytes : 1, 0);
    blocks()[id] = std::move(b);
    return handle_from_id<HGLOBAL>(id);
}

HGLOBAL GlobalReAlloc(HGLOBAL h, size_t bytes, UINT) {
    auto it = blocks().find(handle_id(h));
    if (it == blocks().end() || bytes > (size_t(1) << 31)) return nullptr;
    if (it->second.locks > 0) return nullptr;  // a locked block does not move
    // Zero again becomes one byte; grown bytes are zeroed.
    it->second.bytes.resize(bytes ? bytes : 1, 0);
    return h;
}

HGLOBAL GlobalFree(HGLOBAL h) {
    // Returns null on success and the handle back when it was unknown.
    return blocks().erase(handle_id(h)) ? nullptr : h;
}

void* GlobalLock(HGLOBAL h) {
    auto it = blocks().find(handle_id(h));
    if (it == blocks().end()) return nullptr;
    it->second.locks++;
    return it->second.bytes.data();
}

BOOL GlobalUnlock(HGLOBAL h) {
    auto it = blocks().find(handle_id(h));
    if (it == blocks().end() || it->second.locks == 0) return FALSE;
    // Returns whether the block is still locked after this unlock.
    return --it->second.locks > 0;
}

size_t GlobalSize(HGLOBAL h) {
    auto it = blocks().find(handle_id(h));
    return it == blocks().end() ? 0 : it->second.bytes.size();
}

// Reports free memory as a budget minus the bytes all blocks hold: 16 MiB unless QX_GLOBAL_BUDGET
// holds a decimal number with nothing after it. With 10 MiB held the result is 6 MiB; over budget
// gives 0.
size_t GlobalCompact(size_t) {
    size_t budget = size_t(16) << 20;
    if (const char* e = std::getenv("QX_GLOBAL_BUDGET"); e && *e) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(e, &end, 10);
        if (end && !*end) budget = static_cast<size_t>(v);
    }
    size_t held = 0;
    for (const auto& [id, block] : blocks()) held += block.bytes.size();
    return held < budget ? budget - held : 0;
}

BOOL IsGlobalHandle(HGLOBAL h) {
    return blocks().count(handle_id(h)) ? TRUE : FALSE;
}

}  // namespace qxplat
