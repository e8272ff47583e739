// The control stacks read and changed in place by the procedure calls,
// which push and pop a return frame and save the loop depths on every call.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "interp/flow.h"
#include "interp/interp.h"
#include "qx/errortext.h"
#include "interp/variables.h"
#include "interp/lineform.h"

namespace qx::interp {

// A label or procedure a line found (find_label_key), kept in the line's
// bound form: the entry the program's index gave and its line. Good while
// the program has the same index and no index was built since (an edit
// frees a program's index), and only for a key equal to the entry.
struct KeptLabel {
    const PROGRAMRECORD* program;
    const SORTARRAY* index;
    uint32_t built;
    uint16_t mode;
    const char* entry;
    PROGRAMLINE* line;
    size_t matched;  // the same for every key equal to the entry
    // A procedure's name of up to 15 characters with its NUL, zeros after
    // it, and the mask of those bytes, to compare a variable's name field
    // by words; an empty mask (a longer name) matches no variable.
    uint64_t words[2];
    uint64_t masks[2];
};
inline constexpr size_t kKeptLabelsPerLine = 4;
struct KeptLabels {
    KeptLabel way[kKeptLabelsPerLine];
    uint8_t next;  // the way the next new lookup takes when all are used
};

}  // namespace qx::interp

namespace qx::interp::flowstate {

extern FLOWFRAME g_frames[kMaxReturnFrames];
extern uint16_t g_while_count;
extern std::vector<FORFRAME> g_fors;
extern uint32_t g_label_indexes_built;

inline uint16_t newest_code() { return g_run.flow_depth ? g_frames[g_run.flow_depth - 1].code : 0; }
inline uint16_t while_count() { return g_while_count; }
inline uint16_t for_count() { return static_cast<uint16_t>(g_fors.size()); }
inline uint32_t indexes_built() { return g_label_indexes_built; }

inline void drop_fors(uint16_t for_count) { g_fors.resize(for_count); }
inline void drop_loops(uint16_t while_count, uint16_t for_count) {
    if (g_while_count > while_count) g_while_count = while_count;
    // The vector's bytes against the count's: no division by its record.
    const auto bytes = reinterpret_cast<uintptr_t>(g_fors.data() + g_fors.size()) -
                       reinterpret_cast<uintptr_t>(g_fors.data());
    if (bytes > size_t{for_count} * sizeof(FORFRAME)) [[unlikely]] drop_fors(for_count);
}

// Copies the line buffer up to its NUL into to (of the same size): the
// bytes copied with the NUL, 0 when it has none. The 16-byte block holding
// the NUL is copied whole (copy_line_back takes it back so).
inline uint16_t copy_line_text(char* to, const char* from) {
#if defined(__SSE2__)
    // By pairs of 16-byte blocks, up to the pair holding the NUL.
    static_assert(kLineBufferSize >= 512);
    const __m128i zero = _mm_setzero_si128();
    for (size_t at = 0; at + 32 <= kLineBufferSize; at += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at + 16), b);
        const unsigned nul = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, zero))) |
                             static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, zero))) << 16;
        if (nul) return static_cast<uint16_t>(at + static_cast<size_t>(__builtin_ctz(nul)) + 1);
    }
#endif
    const size_t n = strnlen(from, kLineBufferSize);
    if (n >= kLineBufferSize) return 0;
    std::memcpy(to, from, n + 1);
    return static_cast<uint16_t>(n + 1);
}

// Puts back what copy_line_text took (bytes from its answer): by the same
// blocks while they fit in the buffer, a short line by four at once (the
// bytes behind its NUL are read by nobody).
inline void copy_line_back(char* to, const char* from, uint16_t bytes) {
#if defined(__SSE2__)
    static_assert(kLineBufferSize >= 64);
    if (bytes <= 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 48), d);
        return;
    }
    if (bytes <= kLineBufferSize - kLineBufferSize % 16) {
        for (size_t at = 0; at < bytes; at += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at)));
        return;
    }
#endif
    std::memcpy(to, from, bytes);
}

// push_return_frame.
inline void push_frame(uint16_t code, const char* return_position, PROGRAMRECORD* caller) {
    RunState& r = g_run;
    if (r.flow_depth >= kMaxReturnFrames) RAISEERROR(qx::msg::kNestingDepthExceeded);
    FLOWFRAME& f = g_frames[r.flow_depth];
    f.program = caller ? caller : r.program;
    f.line = r.line;
    f.statement_index = static_cast<uint8_t>(r.statement_counter - 1);
    f.return_position = return_position;
    f.code = code;
    f.running = static_cast<uint8_t>(r.program_running ? 1 : 0);
    f.command.clear();
    // The line as it runs, to go on with when the frame returns.
    f.line_bytes = copy_line_text(f.line_text, r.line_buffer);
    f.mark = buffer_mark();
    f.rest = buffer_rest(r.line);
    f.generation = global_generation();
    const LISTHEAD* locals = local_variables();
    f.locals = locals;
    f.locals_first = locals ? locals->first : nullptr;
    f.locals_last = locals ? locals->last : nullptr;
    f.locals_count = locals ? locals->count : 0;
    ++r.flow_depth;
}

// The program is still open.
inline bool program_list_holds(const PROGRAMRECORD* program) {
    for (LISTNODE* n = program_list()->first; n; n = n->next)
        if (reinterpret_cast<PROGRAMRECORD*>(n) == program) return true;
    return false;
}

// The line of a returning frame as it ran at the call, when nothing its
// references rest on changed since: no global made, no variable freed but
// the call's own locals, the caller's locals as they were. The rest of the
// line goes on with the bytes it ran with, even where a statement before
// the call bound the rest of the line again (ERASE). line_back puts
// the line back and leaves the insert text as it is; line_holds empties it.
inline bool line_back(const FLOWFRAME& f) {
    const LISTHEAD* locals = local_variables();
    if (!f.line_bytes || f.generation != global_generation() || f.locals != locals ||
        (locals && (locals->first != f.locals_first || locals->last != f.locals_last ||
                    locals->count != f.locals_count)))
        return false;
    copy_line_back(g_run.line_buffer.write(), f.line_text, f.line_bytes);
    put_buffer_mark(f.mark);
    put_buffer_rest(f.line, f.rest);
    return true;
}
inline bool line_holds(const FLOWFRAME& f) {
    if (!line_back(f)) return false;
    QXGETERRORTEXT()[0] = 0;  // no insert text, as a binding leaves it
    return true;
}

// jump_to_line.
inline void jump(PROGRAMLINE* target) {
    g_run.line = reinterpret_cast<PROGRAMLINE*>(target->link.prev);
    g_run.pointer = "";
}

}  // namespace qx::interp::flowstate
