// Procedure calls' argument blocks: the procedure name before '(', the
// blocks and their arguments as a call reads them, and the values events
// and other callers add.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "editors/programfile.h"
#include "interp/channels.h"
#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/flow.h"
#include "interp/flowstate.h"
#include "interp/menustmt.h"
#include "interp/programs.h"
#include "interp/services.h"
#include "interp/statements.h"
#include "interp/variables.h"
#include "objects/objects.h"
#include "qx/catalogue.h"
#include "qx/exprcrunch.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "interp/shellport.h"
#include "interp/notbuilt.h"
#include "interp/calls.h"

namespace qx::interp {

using namespace calls;


ARGBLOCK* current_arg_block() { return g_block_count ? g_blocks[g_block_count - 1].get() : nullptr; }

void add_value_argument(const DMLVALUE& value) {
    ARGBLOCK* block = current_arg_block();
    if (!block) {
        NEWARGBLOCK();
        block = current_arg_block();
    }
    if (block->count >= kMaxArguments) RAISEERROR(197);
    ARGENTRY& arg = block->args[block->count++];
    clear_argument(arg);
    arg.value = value;
    if (text_kind(value.type)) {
        arg.text.assign(value.v.str.text ? value.v.str.text : "", value.v.str.len);
        arg.value.v.str.text = arg.text.data();
    }
}

void add_event_argument(const DMLVALUE* value, VARRECORD* by_reference) {
    add_value_argument(by_reference ? by_reference->value : *value);
    if (!by_reference) return;
    ARGENTRY& arg = current_arg_block()->args[current_arg_block()->count - 1];
    arg.variable = by_reference;
    arg.flags = ARG_BYREF;
    if (!(by_reference->flags2 & VAR2_LOCAL)) {
        arg.id = id_of_variable(by_reference);
        arg.releases = ids::release_count();
    }
}

VARRECORD* temp_variable(const DMLVALUE* value) {
    auto* v = new VARRECORD{};
    const uint16_t kind = value->type & static_cast<uint16_t>(~DML_TRANSIENT);
    if (kind == DML_TEXT) {
        v->value.type = DML_TEXT;
        STOREVAR(v, value, 0);
    } else {
        v->value = *value;
        v->value.type = kind;
        v->flags = VAR_TYPED;
    }
    return v;
}

void free_temp_variable(VARRECORD* variable) {
    if (!variable) return;
    if (variable->value.type == DML_TEXT) {
        DMLVALUE empty{};
        empty.type = DML_TEXT;
        STOREVAR(variable, &empty, 0);
    }
    delete variable;
}

bool caller_local_list(LISTHEAD* out) {
    return g_run.procedure_depth && g_locals_stack.peek(out, static_cast<uint16_t>(sizeof *out));
}

}  // namespace qx::interp

using namespace qx::interp;
using namespace qx::interp::calls;

uint16_t READPROCNAME(char* buffer) {
    RunState& r = g_run;
    const char* p = r.pointer;
    while (*p == ' ') ++p;
    if (!is_name_start(static_cast<uint8_t>(*p))) RAISEERROR(196);
    size_t n = 0;
    while (is_name_char(static_cast<uint8_t>(p[n]))) ++n;
    if (n > 15) {
        char name[40];
        const size_t k = n < 39 ? n : 39;
        std::memcpy(name, p, k);
        name[k] = 0;
        RAISEERRORTEXT(name, 201);
    }
    uint16_t kind = 128;
    size_t t = n;
    if (p[t] == '$') {
        kind = 1;
        ++t;
    } else if (p[t] == '%') {
        kind = 62;
        ++t;
        if (p[t] == '%') ++t;
    } else if (p[t] == '#' || p[t] == '!' || p[t] == '&') {
        kind = 62;
        ++t;
        if (p[t] == '%') ++t;
    }
    std::memcpy(buffer, p, t);
    buffer[t] = 0;
    r.pointer = p + t;
    return *r.pointer == '(' ? kind : 0;
}

char* ALLOCSTRING(uint16_t n) { return take_text(n); }

DMLVALUE* PROCEDURERESULT(void) { return &g_result; }

void NEWARGBLOCK(void) {
    if (g_block_count == g_blocks.size()) g_blocks.push_back(std::make_unique<ARGBLOCK>());
    g_blocks[g_block_count++]->count = 0;
}

void FREEARGBLOCK(void* block) {
    if (!g_block_count || g_blocks[g_block_count - 1].get() != block) RAISEERROR(195);
    drop_block();
}

namespace {

// An array of the caller by reference, whole ("a()") or an element: true
// when taken.
[[gnu::noinline]] bool array_argument(ARGENTRY& arg, VARRECORD* v, const char* after) {
    RunState& r = g_run;
    if (after[1] == ')' && (after[2] == ',' || after[2] == ')')) {
        arg.variable = v;
        arg.flags = ARG_BYREF | ARG_ARRAY;
        arg.element = kWholeArray;
        arg.value.type = v->array->kind;
        r.pointer = after + 2;
        return true;
    }
    const char* code = after;
    const uint32_t element = EVALSUBSCRIPTS(&code, v, SUBS_REFERENCE);
    if (*code != ',' && *code != ')') return false;
    arg.variable = v;
    arg.flags = ARG_BYREF;
    arg.element = element;
    GETARRAYELEMENT(v, element - 1, &arg.value);
    r.pointer = code;
    return true;
}

// A text argument's characters, kept in the entry.
[[gnu::noinline]] void keep_argument_text(ARGENTRY& arg) {
    arg.text.assign(arg.value.v.str.text ? arg.value.v.str.text : "", arg.value.v.str.len);
    arg.value.v.str.text = arg.text.data();
}

// The arguments of a call into block, up to its ")".
[[gnu::always_inline]] inline void fill_arguments(ARGBLOCK* block, const char* name) {
    RunState& r = g_run;
    r.run_flags |= RF_ARGUMENTS;
    while (*r.pointer == ' ') ++r.pointer;
    if (*r.pointer == ')') {
        ++r.pointer;
        r.run_flags &= static_cast<uint16_t>(~RF_ARGUMENTS);
        return;
    }
    for (;;) {
        if (block->count >= kMaxArguments) RAISEERRORTEXT(name, 197);
        ARGENTRY& arg = block->args[block->count];
        clear_argument(arg);
        bool done = false;
        if (token_at(r.pointer) == kRefVariable) {
            auto* v = variable_in_call_at(r.pointer);
            if (!v) RAISEERROR(36);
            // A global is held, should it be taken by reference: a later
            // argument may call a procedure that removes it. No procedure
            // removes a local of the caller (nor could its place name it
            // when the callee binds).
            if (!(v->flags2 & VAR2_LOCAL)) {
                const HeldVariable held = hold_variable(v, r.pointer);
                arg.id = held.id;
                arg.releases = held.releases;
            }
            const char* after = r.pointer + kRefSize;
            const bool event_object = v == g_event_object && v;
            if ((*after == ',' || *after == ')') && !event_object) {
                arg.variable = v;
                arg.flags = ARG_BYREF;
                arg.value = v->value;
                r.pointer = after;
                done = true;
            } else if (after[0] != '(') {
                // A plain variable first: what the small reader takes.
                if (!small_expr_at(&r.pointer)) r.pointer = EVALEXPR(r.pointer);
                arg.value = *g_eval.sp;
                done = true;
            } else if (v->array) {
                done = array_argument(arg, v, after);
            }
        }
        if (!done) {
            if (!small_expr(&r.pointer)) r.pointer = EVALEXPR(r.pointer);
            arg.value = *g_eval.sp;
        }
        if (text_kind(arg.value.type)) keep_argument_text(arg);
        ++block->count;
        if (*r.pointer == ',') {
            ++r.pointer;
            continue;
        }
        if (*r.pointer == ')') {
            ++r.pointer;
            break;
        }
        RAISEERRORTEXT(name, 29);
    }
    r.run_flags &= static_cast<uint16_t>(~RF_ARGUMENTS);
}

// BUILDARGBLOCK's body, also made in place by a FUNCTION call through a
// variable: the block made, the newest.
[[gnu::always_inline]] inline ARGBLOCK* build_block(const char* name) {
    const size_t below = g_block_count;
    ARGBLOCK* block;
    if (g_block_count < g_blocks.size()) {
        block = g_blocks[g_block_count++].get();
        block->count = 0;
    } else {
        NEWARGBLOCK();
        block = current_arg_block();
    }
    try {
        fill_arguments(block, name);
    } catch (...) {
        // A block an error left unfinished goes, with any an error left
        // above it, so that the next call binds its own arguments.
        while (g_block_count > below) drop_block();
        throw;
    }
    return block;
}

}  // namespace

ARGBLOCK* qx::interp::calls::build_arguments(const char* name) { return build_block(name); }

void BUILDARGBLOCK(const char* name) { build_block(name); }
