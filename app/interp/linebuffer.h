// The line buffer (the running line bound again with its references) and
// the record of which kept binding it holds. What the bound form keeps of a
// binding (the shapes of its places, the globals its references name, the
// plan of a SUB or FUNCTION statement) is read through the record: it holds
// wherever the buffer holds that binding, with no look at its bytes.
#pragma once
#include <cstdint>
#include <cstring>

struct VARRECORD;
struct PROGRAMLINE;

namespace qx::interp {

inline constexpr uint16_t kLineBufferSize = 513;

struct ExprShape;
struct LinePlaces;

// A kept binding of a stored line as the line buffer's record names it
// (links.cpp keeps one with each binding, lineform.h its places): its serial
// and, while the buffer holds its bytes, what EVALUATE, IF and the variable
// look-ups read of them. g_no_view names none.
struct BufferView {
    // Of the binding's fill, from a 64-bit count that never comes round, so
    // it names that fill for the process's life (0: none).
    uint64_t serial = 0;
    // The shapes: the places from origin (the line buffer's address of the
    // first place with a shape) on, below size bytes behind it, have an index
    // byte (size 0: no shape at all).
    uintptr_t origin = 0;
    uintptr_t size = 0;
    const uint8_t* index = nullptr;  // the byte of origin's place
    const ExprShape* shapes = nullptr;
    LinePlaces* places = nullptr;
    // The globals: by the offset of a reference's first byte from the line
    // buffer (from), the global it names, or null (a local, or no
    // reference); good while the reference table's release count is
    // releases, resolved again from the binding's bytes when it is not.
    const char* from = nullptr;
    uint32_t count = 0;  // records[] entries
    uint32_t releases = 0;
    VARRECORD* const* records = nullptr;
    const void* owner = nullptr;  // links.cpp's record of the binding
};

// The view of the kept binding whose bytes the line buffer holds, or
// g_no_view when it holds anything else (g_rest_view for the rest of a
// line, below): every write into the line buffer sets or clears it (a
// binding copied in sets it; any other text clears it; a copy put back puts
// back its mark). A kept binding's only with the fast paths.
extern const BufferView* g_buffer_view;
extern const BufferView g_no_view;

// The line buffer holds a stored line's text from offset on (never 0),
// bound alone at the buffer's start: a forward scan (to END IF, WEND, CASE,
// END SELECT) stopped partway along the line, and the statements before
// that place are not bound. A position kept in the buffer then means its
// place in that binding, not in the whole line's, so whoever keeps one
// keeps the offset with its line (buffer_rest) and binds the line again
// the same way (crunch_current with the offset). The record holds while
// the buffer's view is g_rest_view (a view of no kept binding, as g_no_view
// is), so every write of the buffer, which sets the view, clears it, but
// for a copy put back (put_buffer_rest) or a binding written behind the
// bytes already run in their layout (ERASE).
struct BufferRest {
    const PROGRAMLINE* line = nullptr;
    uint16_t offset = 0;
};
extern BufferRest g_buffer_rest;
extern const BufferView g_rest_view;

// The offset in line's text the line buffer's binding begins at when it
// holds the rest of that line, else 0.
inline uint16_t buffer_rest(const PROGRAMLINE* line) {
    return g_buffer_view == &g_rest_view && g_buffer_rest.line == line ? g_buffer_rest.offset : 0;
}
// After a write of the line buffer (a copy put back, a rest bound): it
// holds what buffer_rest answered for line when the copy was taken (0: what
// the write left, nothing of a rest).
inline void put_buffer_rest(const PROGRAMLINE* line, uint16_t offset) {
    if (!offset) return;
    g_buffer_rest = {line, offset};
    g_buffer_view = &g_rest_view;
}

// The line buffer was written with anything but a kept binding.
inline void buffer_written() { g_buffer_view = &g_no_view; }
// The serial of the binding the line buffer holds (0: none).
inline uint64_t buffer_serial() { return g_buffer_view->serial; }

// The line buffer's bytes. Read through the conversion; every write goes
// through write(), which clears the record first, so that it can never
// describe bytes the buffer no longer holds. A copy of the whole buffer (a
// run state put back) clears it too.
class LineBuffer {
public:
    LineBuffer() = default;
    LineBuffer(const LineBuffer& other) { std::memcpy(bytes_, other.bytes_, sizeof bytes_); }
    LineBuffer& operator=(const LineBuffer& other) {
        buffer_written();
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        return *this;
    }
    operator const char*() const { return bytes_; }
    char* write() {
        buffer_written();
        return bytes_;
    }
    // The same for a copy of a kept binding's bytes, whole, made at once
    // (nothing reads the buffer until it is done): the buffer then holds it.
    char* write_held(const BufferView& binding) {
        g_buffer_view = &binding;
        return bytes_;
    }

private:
    char bytes_[kLineBufferSize] = {};
};
static_assert(sizeof(LineBuffer) == kLineBufferSize);

}  // namespace qx::interp
