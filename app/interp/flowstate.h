// The control stacks read and changed in place by the procedure calls,
// which push and pop a return frame and save the loop depths on every call.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "interp/flow.h"
#include "interp/variables.h"

namespace qx::interp::flowstate {

extern FLOWFRAME g_frames[kMaxReturnFrames];
extern uint16_t g_while_count;
extern std::vector<FORFRAME> g_fors;
extern uint32_t g_label_indexes_built;

inline uint16_t newest_code() { return g_run.flow_depth ? g_frames[g_run.flow_depth - 1].code : 0; }
inline uint16_t while_count() { return g_while_count; }
inline uint16_t for_count() { return static_cast<uint16_t>(g_fors.size()); }
inline uint32_t indexes_built() { return g_label_indexes_built; }

inline void drop_loops(uint16_t while_count, uint16_t for_count) {
    if (g_while_count > while_count) g_while_count = while_count;
    if (g_fors.size() > for_count) g_fors.resize(for_count);
}

// push_return_frame.
inline void push_frame(uint16_t code, const char* return_position, PROGRAMRECORD* caller) {
    RunState& r = g_run;
    if (r.flow_depth >= kMaxReturnFrames) RAISEERROR(106);
    FLOWFRAME& f = g_frames[r.flow_depth];
    f.program = caller ? caller : r.program;
    f.line = r.line;
    f.statement_index = static_cast<uint8_t>(r.statement_counter - 1);
    f.return_position = return_position;
    f.code = code;
    f.running = static_cast<uint8_t>(r.program_running ? 1 : 0);
    f.command.clear();
    // The line as it runs, to go on with when the frame returns.
    const size_t n = strnlen(r.line_buffer, kLineBufferSize);
    f.line_bytes = n < kLineBufferSize ? static_cast<uint16_t>(n + 1) : 0;
    std::memcpy(f.line_text, r.line_buffer, f.line_bytes);
    f.generation = global_generation();
    const LISTHEAD* locals = local_variables();
    f.locals = locals;
    f.locals_first = locals ? locals->first : nullptr;
    f.locals_last = locals ? locals->last : nullptr;
    f.locals_count = locals ? locals->count : 0;
    ++r.flow_depth;
}

// jump_to_line.
inline void jump(PROGRAMLINE* target) {
    g_run.line = reinterpret_cast<PROGRAMLINE*>(target->link.prev);
    g_run.pointer = "";
}

}  // namespace qx::interp::flowstate
