// Texts of form objects run as nested pieces of program: a button's
// statements (going on through the program's lines while a procedure it
// called runs) and a formula's chain of choices.
#include <cstring>
#include <vector>

#include "interp/lineform.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "qx/cruncher.h"
#include "qx/exprcrunch.h"
#include "qx/msgnum.h"

namespace qx::interp {

namespace {

constexpr uint8_t kMaxProcedureDepth = 99;

// Runs the statements at the program pointer to the end of the text; an
// END SUB at the level the text began ends no procedure of its own.
void run_text_statements(uint8_t depth) {
    RunState& r = g_run;
    while (*r.pointer) {
        if (*r.pointer == ':') {
            ++r.pointer;
            continue;
        }
        if (*r.pointer == '\'') break;
        if (r.procedure_depth <= depth) {
            int size = 0;
            if (token_at(r.pointer, &size) == TK_END && token_at(r.pointer + size) == TK_SUB)
                RAISEERROR(qx::msg::kEndSubWithoutSub);
        }
        if (EXECUTESTATEMENT()) break;
    }
}

}  // namespace

uint16_t run_form_text(const char* text, uint16_t length, uint16_t mode, char* buffer, uint32_t size,
                       const char** end) {
    RunState& r = g_run;
    if (mode == 1) {
        // A crunched formula: value, or condition ? value : rest.
        if (length + 1u > size) return qx::msg::kStringTooLong;
        std::memcpy(buffer, text, length);
        buffer[length] = 0;
        const char* p = buffer;
        const uint16_t e = catch_errors(TRAP_STATEMENTS, [&] {
            for (;;) {
                const char* after = EVALEXPR(p);
                if (token_at(after) != TK_QUERYMARK) {
                    p = after;
                    break;
                }
                const bool condition = VALUEISTRUE(g_eval.sp) != 0;
                const char* value = after + 2;
                const char* colon = CBNDSTAT(value, 0, nullptr);
                if (condition) {
                    EVALEXPR(value);
                    p = *colon == ':' ? colon + 1 : colon;
                    p = CBNDSTAT(p, CBS_PAST_COLON, nullptr);
                    break;
                }
                if (*colon != ':') RAISEERROR(qx::msg::kIncompleteStatement84);
                p = colon + 1;
            }
        });
        if (end) *end = text + (p - buffer);
        return e;
    }
    if (mode == 2) {
        // Statements the form crunched and bound already.
        if (length + 1u > size) return qx::msg::kStringTooLong;
        std::memcpy(buffer, text, length);
        buffer[length] = 0;
    } else {
        // Statements: crunched and bound into the level's own buffer.
        std::vector<char> crunched(size_t(length) * 2 + 8, 0);
        std::string source(text, length);
        CBCRUNCH(source.c_str(), crunched.data(), 0);
        uint16_t bound = 0;
        const uint16_t capacity = uint16_t(size > 0xFFFF ? 0xFFFF : size);
        // The text is no program line: its first word is no label.
        if (uint16_t e = bind_line(crunched.data(), buffer, capacity, EXV_ALL_FILES, &bound)) return e;
    }
    if (r.procedure_depth >= kMaxProcedureDepth) return qx::msg::kMaximumProcedureDepthExceeded;
    const uint8_t depth = ++r.procedure_depth;
    const uint16_t flow = r.flow_depth;
    // The program's lines may be crunched into the line buffer meanwhile:
    // the caller's line comes back afterwards.
    std::vector<char> outer_line(kLineBufferSize);
    std::memcpy(outer_line.data(), r.line_buffer, kLineBufferSize);
    PROGRAMLINE* outer = r.line;
    const uint16_t outer_rest = buffer_rest(outer);
    const uint16_t e = catch_errors(TRAP_STATEMENTS, [&] {
        r.pointer = buffer;
        run_text_statements(depth);
        if (r.procedure_depth < depth) RAISEERROR(qx::msg::kEndSubWithoutSub);
        // A procedure or a jump into the program: its lines run until the
        // flow comes back to where the text began.
        while (r.program_running && (r.flow_depth > flow || r.procedure_depth > depth)) {
            PROGRAMLINE* next = r.line ? reinterpret_cast<PROGRAMLINE*>(r.line->link.next) : nullptr;
            if (!next) {
                RESETRUNSTATE(0);
                break;
            }
            r.line = next;
            if (uint16_t b = bind_stored_line(next)) RAISEERROR(b);
            r.pointer = r.line_buffer;
            run_text_statements(depth);
        }
    });
    if (r.procedure_depth >= depth) r.procedure_depth = uint8_t(depth - 1);
    std::memcpy(r.line_buffer.write(), outer_line.data(), kLineBufferSize);
    put_buffer_rest(outer, outer_rest);
    if (r.line != outer && outer) r.line = outer;
    if (end) *end = text + length;
    return e;
}

}  // namespace qx::interp
