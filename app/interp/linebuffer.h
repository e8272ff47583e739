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

// A kept binding of a stored line (links.cpp keeps one in each): its stamp
// and the globals its references name. The line buffer's record points at
// the one whose bytes it holds, unchanged, or at an empty one.
struct HeldBinding {
    const char* from = nullptr;  // the line buffer (null: the empty record)
    uint32_t count = 0;          // records[] entries
    uint32_t releases = 0;       // the reference table's release count records[] is good for
    VARRECORD* const* records = nullptr;  // by a reference's offset: the global it names, or null
    uint64_t stamp = 0;          // the binding's stamp (0: none)
    const void* owner = nullptr;  // links.cpp's record of the binding
};
extern const HeldBinding kNothingHeld;
// Never null.
extern const HeldBinding* g_held;
// The stamp of the binding the line buffer holds (0: none).
inline uint64_t held_stamp() { return g_held->stamp; }

// The buffer no longer holds a kept binding.
inline void forget_held_binding() { g_held = &kNothingHeld; }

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
    // The same for a copy of a kept binding's bytes, whole, made at once
    // (nothing reads the buffer until it is done): the buffer then holds it.
    [[gnu::always_inline]] char* write_held(const HeldBinding& binding) {
        g_held = &binding;
        return bytes_;
    }

private:
    char bytes_[kLineBufferSize] = {};
};
static_assert(sizeof(LineBuffer) == kLineBufferSize);

}  // namespace qx::interp
