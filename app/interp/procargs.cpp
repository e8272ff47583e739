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

#include "editors/editors.h"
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
#include "interp/seams.h"
#include "interp/calls.h"

namespace qx::interp {

using namespace calls;


// The current block is the newest one in use. g_blocks keeps blocks past g_block_count so they can
// be reused, so null here means that no block is in use.
ARGBLOCK* current_arg_block() { return g_block_count ? g_blocks[g_block_count - 1].get() : nullptr; }

// Appends a copy of value to the current block, opening a block first if none is in use. A text
// value's characters are copied into the entry's own string, and the value is pointed at that
// copy, so the caller's text may change or go away before the call reads it.
void add_value_argument(const DMLVALUE& value) {
    ARGBLOCK* block = current_arg_block();
    if (!block) {
        NEWARGBLOCK();
        block = current_arg_block();
    }
    // The check comes before the increment, so count never passes kMaxArguments and a refused
    // argument leaves the block as it was.
    if (block->count >= kMaxArguments) RAISEERROR(qx::msg::kTooManyProcedureArguments);
    ARGENTRY& arg = block->args[block->count++];
    // Entries are reused by later calls, so whatever the slot held before is cleared before the
    // new value goes in.
    clear_argument(arg);
    arg.value = value;
    if (text_kind(value.type)) {
        arg.text.assign(value.v.str.text ? value.v.str.text : "", value.v.str.len);
        arg.value.v.str.text = arg.text.data();
    }
}

// By reference, the argument takes the variable's current value and records the variable with
// ARG_BYREF. A variable that is not a local also gets its id and the current release count, which
// bind_argument hands to held_variable when the argument is bound.
void add_event_argument(const DMLVALUE* value, VARRECORD* by_reference) {
    add_value_argument(by_reference ? by_reference->value : *value);
    if (!by_reference) return;
    // The entry that add_value_argument just appended is the last one in the current block.
    ARGENTRY& arg = current_arg_block()->args[current_arg_block()->count - 1];
    arg.variable = by_reference;
    arg.flags = ARG_BYREF;
    if (!(by_reference->flags2 & VAR2_LOCAL)) {
        arg.id = id_of_variable(by_reference);
        arg.releases = ids::release_count();
    }
}

// The transient bit is dropped, so the record keeps a plain kind. Text goes through STOREVAR so
// the record holds its own characters; other kinds are copied as they are and marked VAR_TYPED.
// The record is later released with free_temp_variable.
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

namespace {

// Temporary variables freed by their owner while a call still borrowed them.
std::vector<VARRECORD*> g_left_temps;

// Storing an empty text first lets STOREVAR release the characters the record holds before the
// record itself is deleted.
void delete_temp(VARRECORD* variable) {
    if (variable->value.type == DML_TEXT) {
        DMLVALUE empty{};
        empty.type = DML_TEXT;
        STOREVAR(variable, &empty, 0);
    }
    delete variable;
}

}  // namespace

// A record that still carries borrow marks is not deleted. It is set aside in g_left_temps until
// free_returned_temp or free_left_temps deletes it.
void free_temp_variable(VARRECORD* variable) {
    if (!variable) return;
    if (variable->flags2 & calls::kBorrowMarks) {
        g_left_temps.push_back(variable);
        return;
    }
    delete_temp(variable);
}

// Returns false, and deletes nothing, when the record is still borrowed or was never set aside.
// Otherwise it removes the record from the set-aside list and deletes it.
bool free_returned_temp(VARRECORD* variable) {
    if (g_left_temps.empty() || (variable->flags2 & calls::kBorrowMarks)) return false;
    const auto at = std::find(g_left_temps.begin(), g_left_temps.end(), variable);
    if (at == g_left_temps.end()) return false;
    g_left_temps.erase(at);
    delete_temp(variable);
    return true;
}

// The list is taken whole before any deletion, so g_left_temps ends up empty. Each record's borrow
// marks are cleared, and it is deleted whatever call still marked it.
void free_left_temps() {
    std::vector<VARRECORD*> left;
    left.swap(g_left_temps);
    for (VARRECORD* v : left) {
        v->flags2 &= static_cast<uint8_t>(~calls::kBorrowMarks);
        delete_temp(v);
    }
}

// Inside a procedure, the caller's list is the record on top of the locals stack, where
// enter_procedure pushed g_local_head. peek copies it into out without popping it.
bool caller_local_list(LISTHEAD* out) {
    return g_run.procedure_depth && g_locals_stack.peek(out, static_cast<uint16_t>(sizeof *out));
}

}  // namespace qx::interp

using namespace qx::interp;
using namespace qx::interp::calls;

// Reads the name at the program pointer into buffer and moves the pointer past the name and its
// suffix. It returns 0 unless '(' follows; otherwise it returns 128 with no suffix, 1 for '$', and
// 62 for '%', '#', '!' or '&', any of which may take one further '%'. For example, "total%(" gives
// "total%" and 62. The buffer gets at most 15 name characters, two suffix characters and the NUL.
uint16_t READPROCNAME(char* buffer) {
    RunState& r = g_run;
    const char* p = r.pointer;
    while (*p == ' ') ++p;
    if (!is_name_start(static_cast<uint8_t>(*p))) RAISEERROR(qx::msg::kProcedureNameMissing);
    size_t n = 0;
    while (is_name_char(static_cast<uint8_t>(p[n]))) ++n;
    // The error text shows at most 39 characters of the over-long name.
    if (n > 15) {
        char name[40];
        const size_t k = n < 39 ? n : 39;
        std::memcpy(name, p, k);
        name[k] = 0;
        RAISEERRORTEXT(name, qx::msg::kProcedureNameTooLong);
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
    // A new block is made only when every existing one is in use; a reused block just has its
    // count reset.
    if (g_block_count == g_blocks.size()) g_blocks.push_back(std::make_unique<ARGBLOCK>());
    g_blocks[g_block_count++]->count = 0;
}

void FREEARGBLOCK(void* block) {
    // Blocks must be freed newest first; any other block raises an internal error.
    if (!g_block_count || g_blocks[g_block_count - 1].get() != block) RAISEERROR(qx::msg::kInternalProcedureError);
    drop_block();
}

// An array of the caller by reference, whole ("a()") or an element: true
// when taken.
bool qx::interp::calls::array_argument(ARGENTRY& arg, VARRECORD* v, const char* after) {
    RunState& r = g_run;
    // after points at '('. "a()" followed by ',' or ')' passes the whole array, and the pointer is
    // left on that ',' or ')'.
    if (after[1] == ')' && (after[2] == ',' || after[2] == ')')) {
        arg.variable = v;
        arg.flags = ARG_BYREF | ARG_ARRAY;
        arg.element = kWholeArray;
        arg.value.type = v->array->kind;
        r.pointer = after + 2;
        return true;
    }
    const char* code = after;
    // When something other than ',' or ')' follows the subscripts, false is returned with the
    // program pointer unmoved. The subscript result is one-based, so GETARRAYELEMENT is given
    // element - 1.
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
void qx::interp::calls::keep_argument_text(ARGENTRY& arg) {
    arg.text.assign(arg.value.v.str.text ? arg.value.v.str.text : "", arg.value.v.str.len);
    arg.value.v.str.text = arg.text.data();
}

void BUILDARGBLOCK(const char* name) { build_arguments(name); }
