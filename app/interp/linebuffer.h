// The line buffer (the running line bound again with its references) and
// the record of which kept binding it holds. The record is what the bound
// form's parts keyed to a binding (the variables its references name, the
// plan of a SUB or FUNCTION statement) are checked against: a part read from
// a binding holds wherever the buffer holds that binding, with no look at
// its bytes.
#pragma once
#include <cstdint>
#include <cstring>

struct VARRECORD;

namespace qx::interp {

inline constexpr uint16_t kLineBufferSize = 513;

// Which kept binding the line buffer holds, unchanged, and the variables
// its references name (links.cpp sets it when it copies a kept binding in).
struct BufferHolds {
    const char* from = nullptr;  // the line buffer, while a binding is held
    uint32_t count = 0;          // records[] entries (0: nothing held)
    uint32_t releases = 0;       // the reference table's release count records[] is good for
    VARRECORD* const* records = nullptr;  // by a reference's offset: the global it names, or null
    uint64_t stamp = 0;          // the binding's stamp (0: no kept binding)
};
extern BufferHolds g_buffer_holds;

// The buffer no longer holds a kept binding.
inline void forget_held_binding() {
    g_buffer_holds.count = 0;
    g_buffer_holds.stamp = 0;
}

// The line buffer's bytes. Read through the conversion; every write goes
// through write(), which forgets the binding it held first, so the record
// above can never describe bytes the buffer no longer holds. A copy of the
// whole buffer (a run state put back) forgets it too.
class LineBuffer {
public:
    LineBuffer() = default;
    LineBuffer(const LineBuffer& other) { std::memcpy(bytes_, other.bytes_, sizeof bytes_); }
    LineBuffer& operator=(const LineBuffer& other) {
        forget_held_binding();
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        return *this;
    }
    operator const char*() const { return bytes_; }
    [[gnu::always_inline]] char* write() {
        forget_held_binding();
        return bytes_;
    }

private:
    char bytes_[kLineBufferSize] = {};
};
static_assert(sizeof(LineBuffer) == kLineBufferSize);

}  // namespace qx::interp
