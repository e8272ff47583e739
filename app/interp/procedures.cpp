// Procedures: the lookup of a procedure by name, CALL and the calls of
// FUNCTIONs, entering a SUB or FUNCTION. The argument blocks are in
// procargs.cpp, the parameter binding in procbind.cpp, the one-step entry
// in procentry.cpp and the leave in procleave.cpp.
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
#include "ports/menus.h"

namespace qx::interp {

void keep_command_of_newest_frame();

bool g_entry_expected = false;

namespace calls {

SaveStack<4000> g_call_stack;
SaveStack<kLocalsStackSize> g_locals_stack;
size_t g_call_mark = 0;
LISTHEAD g_local_head{};
VARRECORD* g_event_object = nullptr;
DMLVALUE g_result{};
std::vector<std::unique_ptr<ARGBLOCK>> g_blocks;
size_t g_block_count = 0;
SpareRecords g_spare_records;

}  // namespace calls

using namespace calls;

namespace {

// The procedure the running line found (kept in its form by find_label_key)
// by the name of a variable called as a FUNCTION, or null.
inline PROGRAMLINE* remembered_procedure(const PROGRAMRECORD* program, const VARRECORD* variable) {
    if (!g_fast_paths) return nullptr;
    const LineForm* form = g_run.line ? form_of(g_run.line) : nullptr;
    if (!form || !form->labels) return nullptr;
    static_assert(sizeof variable->name == 16);
    uint64_t low, high;
    std::memcpy(&low, variable->name, 8);
    std::memcpy(&high, variable->name + 8, 8);
    for (const KeptLabel& f : form->labels->way)
        if (f.masks[0] && !(((low ^ f.words[0]) & f.masks[0]) | ((high ^ f.words[1]) & f.masks[1])) &&
            f.program == program && f.index == program->lines.key_index && f.built == flowstate::indexes_built())
            return f.line;
    return nullptr;
}

// The procedure at the program pointer in a program, or null.
PROGRAMLINE* find_in(PROGRAMRECORD* program, const char* key) {
    // A plain name is looked up without moving the program pointer; a
    // keyword goes where FINDLABEL refuses it.
    if (!token_at(key) && *key) return PROCEDURELINE(program, key);
    RunState& r = g_run;
    const char* saved = r.pointer;
    r.pointer = key;
    PROGRAMLINE* line = FINDLABEL(program, LABEL_PROCEDURE);
    r.pointer = saved;
    return line;
}

// A program file named like the procedure: loaded as a program for a call.
PROGRAMRECORD* load_for_call(const char* name, const char* directory) {
    char path[qx::dos::kPathMax + 16];
    if (directory && *directory) {
        const size_t n = std::strlen(directory);
        if (n + std::strlen(name) + 6 >= sizeof path) return nullptr;
        std::strcpy(path, directory);
        if (path[n - 1] != '\\' && path[n - 1] != '/') std::strcat(path, "\\");
        std::strcat(path, name);
    } else {
        std::strcpy(path, name);
        if (PATHMAKEFULL(path, 0)) return nullptr;
    }
    const size_t n = std::strlen(path);
    if (!(n > 4 && STRCOMPAREI(path + n - 4, ".QXR") == 0)) std::strcat(path, ".QXP");
    if (DOSTESTFILE(path) != 0) return nullptr;
    PROGRAMRECORD* previous = g_run.program;
    PROGRAMRECORD* program = GETPROGRAM(GP_NEWFRESH, nullptr, PRG_FORCALL);
    program->flags &= static_cast<uint8_t>(~PRG_UNTITLED);
    clear_program_lines(program);
    const uint16_t err = catch_errors(TRAP_CALLBACK, [&] {
        OPENINPUTFILE(path);
        const uint16_t e = PRGREADFILE(program, path, 0, 0, 0);
        CLOSEINPUTFILE();
        if (e) RAISEERROR(e);
    });
    if (err) {
        REPORTERROR(0, err);
        CLOSEPROGRAM(program);
        GETPROGRAM(GP_GIVEN, previous, 0);
        return reinterpret_cast<PROGRAMRECORD*>(1);  // a load failure
    }
    return program;
}

}  // namespace

namespace {
void variable_call_key(char (&key)[24], const VARRECORD* variable);
inline const char* function_call(const char* name, const char (&key)[24], const char* after,
                                                        const VARRECORD* variable);
inline const char* variable_function_call(const char (&key)[24], const char* after,
                                                                 const VARRECORD* variable);
}  // namespace

// A variable followed by '(' that has no array is a FUNCTION call, or an
// object's member call.
uint16_t variable_call(const char** code, DMLVALUE** value, VARRECORD* variable) {
    const uint16_t kind = variable->value.type & static_cast<uint16_t>(~DML_TRANSIENT);
    if (kind == DML_OBJECT || kind == DML_OBJECT2) return qx::objects::variable_call(code, value, variable);
    return catch_errors(TRAP_CALLBACK, [&] {
        char key[24];
        variable_call_key(key, variable);
        *code = function_call(variable->name, key, *code, variable);
        **value = g_result;
    });
}

// The evaluator's call of a variable with '(' and no array: its own trap
// and variable_call's, in one frame. With no room for both traps, or for an
// object, the two calls as they are.
uint16_t callback_call(const char** code, DMLVALUE** value, VARRECORD* variable) {
    const uint16_t kind = variable->value.type & static_cast<uint16_t>(~DML_TRANSIENT);
    if (kind == DML_OBJECT || kind == DML_OBJECT2 || g_trap_depth > kMaxTraps - 2 || !g_fast_paths) [[unlikely]] {
        return catch_errors(TRAP_CALLBACK, [&] {
            if (uint16_t err = variable_call(code, value, variable)) RAISEERROR(err);
        });
    }
    const uint8_t level = push_trap_pair(TRAP_CALLBACK);
    ErrorTrap outer(ErrorTrap::Pushed{level});
    return under_trap(outer, [&] {
        ErrorTrap inner(ErrorTrap::Pushed{static_cast<uint8_t>(level + 1)});
        const uint16_t err = under_trap(inner, [&] {
            char key[24];
            variable_call_key(key, variable);
            *code = variable_function_call(key, *code, variable);
            **value = g_result;
        });
        if (err) RAISEERROR(err);
    });
}

void enter(const char* name);

namespace {

// CALLPROCEDUREBYNAME for a procedure of the current program found
// already: the frame made and the jump done.
uint16_t call_found(uint16_t kind, PROGRAMLINE* line) {
    RunState& r = g_run;
    if (r.flow_depth >= kMaxReturnFrames) return qx::msg::kNestingDepthExceeded;
    flowstate::push_frame(kind, r.pointer, r.program);
    flowstate::jump(line);
    return 0;
}

// Runs a call that the caller has prepared: the argument block is current
// and name_at holds the name and its '('. flags: CPN_*. found: the
// procedure, when the caller found it in the current program.
void run_call(const char* name, const char* name_at, uint16_t kind, uint16_t flags, PROGRAMLINE* found = nullptr) {
    RunState& r = g_run;
    const char* after = r.pointer;
    const uint16_t was_running = r.program_running;
    const uint8_t depth = r.procedure_depth;
    r.pointer = name_at;
    if (!was_running) BEGINPROGRAMRUN();
    const uint16_t answer = found ? call_found(kind, found)
                                  : CALLPROCEDUREBYNAME(kind, name, flags & static_cast<uint16_t>(~CPN_RAISE), nullptr);
    if (answer == 0) {
        if (!was_running) keep_command_of_newest_frame();
        enter(name);
        RUNSTATEMENTS(RUN_CONTINUE);
        if (r.procedure_depth < depth && r.loop_depth > r.procedure_depth) throw ProcedureLeft{};
    } else if (answer < CPN_BUILTINDONE) {
        drop_block();
        if (!was_running) RESETRUNSTATE(0);
        r.program_running = was_running;
        r.pointer = name_at;
        if (answer == qx::msg::kUndefinedSubProcedure || answer == qx::msg::kUndefinedArrayOrFunction) UNDEFINEDNAMEERROR(kind == FRAME_SUB ? LABEL_SUBERROR : 0);
        RAISEERROR(answer);
    }
    if (!was_running) RESETRUNSTATE(0);
    r.program_running = was_running;
    r.pointer = after;
}

}  // namespace

// CALL name(arguments): true when it was a procedure call.
bool call_procedure() {
    RunState& r = g_run;
    const char* name_at = r.pointer;
    char name[24];
    const uint16_t type = READPROCNAME(name);
    if (!type) {
        r.pointer = name_at;
        return false;
    }
    if (type != 128) RAISEERRORTEXT(name, qx::msg::kCallCantCallAFunction);
    ++r.pointer;
    BUILDARGBLOCK(name);
    run_call(name, name_at, FRAME_SUB, CPN_OTHERPROGRAMS | CPN_MENUCOMMAND | CPN_PROGRAMFILE);
    return true;
}

// END SUB and END FUNCTION from the executor, or the unwinding after an error.
void leave_procedure() {
    RunState& r = g_run;
    const auto* p = reinterpret_cast<const uint8_t*>(r.pointer);
    const bool in_buffer = r.pointer >= r.line_buffer + 3 && r.pointer < r.line_buffer + kLineBufferSize;
    if (!r.text_slot_used && !r.stop_requested && g_statement_code == TK_END && in_buffer &&
        p[-3] == kTokenLead && p[-2] == kTokenLead) {
        LEAVEPROCEDURE(static_cast<uint16_t>(0x100 + p[-1]), 1);
        return;
    }
    // Unwinding: leave quietly when the newest frame is a call.
    const uint16_t code = newest_frame_code();
    if (!r.procedure_depth || (code != FRAME_SUB && code != FRAME_FUNCTION)) return;
    try {
        LEAVEPROCEDURE(0, 0);
    } catch (const qxplat::QxError&) {
    }
}

// SUB main of the program being run: false when there is none.
bool run_main() {
    RunState& r = g_run;
    static const char kMain[] = "main(";
    if (!r.program || !find_in(r.program, kMain)) return false;
    NEWARGBLOCK();
    r.pointer = kMain;
    run_call("main", kMain, FRAME_SUB, 0);
    return true;
}

}  // namespace qx::interp

using namespace qx::interp;
using namespace qx::interp::calls;

uint16_t CALLPROCEDUREBYNAME(uint16_t kind, const char* name, uint16_t flags, const char* directory) {
    RunState& r = g_run;
    const auto answer = [&](uint16_t code) -> uint16_t {
        if (flags & CPN_RAISE) {
            if (code == qx::msg::kUndefinedSubProcedure || code == qx::msg::kUndefinedArrayOrFunction) UNDEFINEDNAMEERROR(code == qx::msg::kUndefinedSubProcedure ? LABEL_SUBERROR : 0);
            RAISEERROR(code);
        }
        return code;
    };
    if (r.flow_depth >= kMaxReturnFrames) return answer(qx::msg::kNestingDepthExceeded);
    const char* key = r.pointer;
    PROGRAMRECORD* caller = r.program;
    PROGRAMLINE* line = find_in(r.program, key);
    if (!line && (flags & CPN_OTHERPROGRAMS)) {
        for (LISTNODE* n = program_list()->first; n && !line; n = n->next) {
            auto* p = reinterpret_cast<PROGRAMRECORD*>(n);
            if (p == r.program || (p->flags & PRG_HIDDEN)) continue;
            line = find_in(p, key);
            if (line) {
                GETPROGRAM(GP_GIVEN, p, 0);
                debug_notify(4);
            }
        }
    }
    if (!line && (flags & CPN_MENUCOMMAND)) {
        if (const uint16_t id = PL_IDOFPROCITEM(name)) {
            if (flags & CPN_LOOKUP) return CPN_BUILTINSTOP;
            drop_block();
            const uint16_t done = qx::host::menu_command(id);
            if (done == MENU_COMMAND_NONE) return answer(qx::msg::kInvalidStatement);
            return done ? CPN_BUILTINSTOP : CPN_BUILTINDONE;
        }
    }
    if (!line && (flags & CPN_PROGRAMFILE) && std::strlen(name) <= 8) {
        PROGRAMRECORD* previous = r.program;
        PROGRAMRECORD* loaded = load_for_call(name, directory);
        if (loaded == reinterpret_cast<PROGRAMRECORD*>(1)) return answer(0x0400);
        if (loaded) {
            line = find_in(loaded, key);
            if (line) {
                GETPROGRAM(GP_GIVEN, loaded, 0);
                debug_notify(4);
            } else {
                if (program_list()->count > 1) CLOSEPROGRAM(loaded);
                GETPROGRAM(GP_GIVEN, previous, 0);
            }
        }
    }
    if (!line) return answer(kind == FRAME_SUB ? qx::msg::kUndefinedSubProcedure : qx::msg::kUndefinedArrayOrFunction);
    if (flags & CPN_LOOKUP) {
        r.line = line;
        return 0;
    }
    push_return_frame(kind, key, caller);
    jump_to_line(line);
    return 0;
}

// The label key of a procedure: its name and "(", cut to 23 characters.
static void call_key(char (&key)[24], const char* name) {
    size_t n = strnlen(name, sizeof key - 1);
    std::memcpy(key, name, n);
    if (n < sizeof key - 1) key[n++] = '(';
    key[n] = 0;
}

namespace qx::interp {
namespace {

// The label key of a variable's name: its 16-byte field holds the name and
// its NUL, so the key is made by one move and a scan for the NUL.
void variable_call_key(char (&key)[24], const VARRECORD* variable) {
    static_assert(sizeof variable->name == 16);
    constexpr uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    uint64_t low, high;
    std::memcpy(&low, variable->name, 8);
    std::memcpy(&high, variable->name + 8, 8);
    // The first zero byte of a little-endian word is the lowest flagged one.
    const uint64_t low_zero = (low - kOnes) & ~low & kHighs;
    const uint64_t high_zero = ((high - kOnes) & ~high & kHighs) | (uint64_t{0x80} << 56);
    const unsigned n = low_zero ? static_cast<unsigned>(__builtin_ctzll(low_zero)) / 8
                                : 8 + static_cast<unsigned>(__builtin_ctzll(high_zero)) / 8;
    std::memcpy(key, &low, 8);
    std::memcpy(key + 8, &high, 8);
    key[n] = '(';
    key[n + 1] = 0;
}

// A FUNCTION call by its name and label key; its arguments follow the
// '(' at after. variable: the variable it is called through, or null.
inline const char* function_call(const char* name, const char (&key)[24], const char* after,
                                 const VARRECORD* variable) {
    RunState& r = g_run;
    const char* saved = r.pointer;
    r.pointer = after + 1;
    build_arguments(name);
    const char* end = r.pointer;
    // A built-in command called as a function leaves no value.
    g_result = DMLVALUE{};
    g_result.type = DML_EMPTY;
    PROGRAMLINE* found = variable && r.program ? remembered_procedure(r.program, variable) : nullptr;
    // run_call continues at r.pointer: the code after ')'.
    run_call(name, key, FRAME_FUNCTION, CPN_OTHERPROGRAMS | CPN_MENUCOMMAND | CPN_PROGRAMFILE | CPN_RAISE, found);
    r.pointer = saved;
    return end;
}

inline void enter_found_call(const char* name);

// function_call through a variable. A procedure remembered for it while a
// program runs is called here with run_call's steps for it: the frame, the
// entry, the nested run; anything else goes to run_call.
inline const char* variable_function_call(const char (&key)[24], const char* after, const VARRECORD* variable) {
    RunState& r = g_run;
    const char* saved = r.pointer;
    r.pointer = after + 1;
    ARGBLOCK* const block = build_arguments(variable->name);
    const size_t blocks = g_block_count;
    const char* end = r.pointer;
    g_result = DMLVALUE{};
    g_result.type = DML_EMPTY;
    PROGRAMLINE* found = r.program ? remembered_procedure(r.program, variable) : nullptr;
    const uint16_t was_running = r.program_running;
    if (!found || !was_running || r.flow_depth >= kMaxReturnFrames) [[unlikely]] {
        run_call(variable->name, key, FRAME_FUNCTION,
                 CPN_OTHERPROGRAMS | CPN_MENUCOMMAND | CPN_PROGRAMFILE | CPN_RAISE, found);
        r.pointer = saved;
        return end;
    }
    const uint8_t depth = r.procedure_depth;
    flowstate::push_frame(FRAME_FUNCTION, key, r.program);
    flowstate::jump(found);
    enter_found_call(variable->name);
    // The FUNCTION line in one step here when the run begun next would
    // take it so at its start (see take_entry_line).
    char mark;
    // Its block is still the newest when as many are in use (blocks
    // below the newest never move).
    if (!take_line_before_run(found, blocks == g_block_count ? block : nullptr, &mark) && !g_run_caller)
        g_run_caller = &mark;
    RUNSTATEMENTS(RUN_CONTINUE);
    if (r.procedure_depth < depth && r.loop_depth > r.procedure_depth) throw ProcedureLeft{};
    r.program_running = was_running;
    r.pointer = saved;
    return end;
}

}  // namespace
}  // namespace qx::interp

const char* USERFUNCTIONCALL(const char* name, const char* after) {
    char key[24];
    call_key(key, name);
    return function_call(name, key, after, nullptr);
}

// The name runs a built-in command: no procedure of the open programs bears
// it (key is the name and its parenthesis) and the menus have it.
bool names_built_in_command(const char* name, const char* key) {
    RunState& r = g_run;
    if (find_in(r.program, key)) return false;
    for (LISTNODE* n = program_list()->first; n; n = n->next) {
        auto* p = reinterpret_cast<PROGRAMRECORD*>(n);
        if (p != r.program && !(p->flags & PRG_HIDDEN) && find_in(p, key)) return false;
    }
    return PL_IDOFPROCITEM(name) != 0;
}

uint16_t RUNCOMMANDPROC(const char* name, const char* directory, uint16_t prepared, uint16_t flags) {
    RunState& r = g_run;
    (void)flags;
    char key[24];
    call_key(key, name);
    if (!prepared) NEWARGBLOCK();
    const char* saved = r.pointer;
    const uint16_t was_running = r.program_running;
    r.pointer = key;
    // A built-in command is the user's action, not a program: outside a
    // program it runs without a program run (no program runs meanwhile).
    const bool started = !was_running && !names_built_in_command(name, key);
    if (started) BEGINPROGRAMRUN();
    uint16_t answer;
    try {
        answer = CALLPROCEDUREBYNAME(FRAME_SUB, name, CPN_OTHERPROGRAMS | CPN_MENUCOMMAND | CPN_PROGRAMFILE,
                                     directory);
    } catch (...) {
        // The lookup's error leaves no program running for the top level's
        // recovery: the run had not begun.
        r.program_running = was_running;
        r.pointer = saved;
        throw;
    }
    if (answer == 0) {
        if (!was_running) keep_command_of_newest_frame();
        enter(name);
        RUNSTATEMENTS(RUN_CONTINUE);
    } else if (answer < CPN_BUILTINDONE) {
        drop_block();
    }
    if (answer >= CPN_BUILTINDONE && !prepared && !was_running) RESETPROCEDURES();
    if (started) RESETRUNSTATE(0);
    r.program_running = was_running;
    r.pointer = saved;
    if (answer == CPN_BUILTINDONE) return 0;
    return answer;
}

// A command procedure of a menu item or icon-bar button: its object is the
// call's event object, which Me names while the procedure runs.
uint16_t RUNCOMMANDPROCWITHOBJECT(const char* name, const char* directory, uint16_t prepared, uint16_t flags,
                                  uint32_t object) {
    const qx::objects::CommandObject me(object);
    VARRECORD* const saved = g_event_object;
    if (VARRECORD* v = me.variable()) g_event_object = v;
    struct Back {
        VARRECORD* saved;
        ~Back() { g_event_object = saved; }
    } back{saved};
    return RUNCOMMANDPROC(name, directory, prepared, flags);
}

namespace qx::interp {
namespace {

inline void enter_procedure(const char* name) {
    RunState& r = g_run;
    if (g_locals_stack.free_bytes() < 2 * kLocalRecord) RAISEERRORTEXT(name, qx::msg::kMaximumProcedureDepthExceeded);
    // The caller's list saved first: a list that cannot be made takes it back.
    g_locals_stack.push_into_room(&g_local_head, sizeof g_local_head);
    if (!init_local_list(&g_local_head)) {
        g_locals_stack.pop(&g_local_head, sizeof g_local_head);
        RAISEERROR(qx::msg::kInsufficientMemory);
    }
    g_entry_expected = true;
    ++r.procedure_depth;
    *local_variables_slot() = &g_local_head;
    places::enter_frame();
    const TextArenaMark mark = text_arena_mark();
    const EvalState state{g_eval.top, g_eval.sp, g_eval_nesting, text_arena_base(), mark,
                          flowstate::while_count(), flowstate::for_count(), g_event_object};
    const auto fail = [&](uint16_t code, bool popped_state) {
        if (popped_state) {
            EvalState s{};
            g_call_stack.pop(&s, sizeof s);
        }
        pop_locals_level();
        g_entry_expected = false;
        RAISEERRORTEXT(code == qx::msg::kMaximumProcedureDepthExceeded ? name : nullptr, code);
    };
    const Marker marker{3, 0};
    // Both records at once when they fit; else one by one, as each may fail.
    if (g_eval.sp <= g_eval.slots || !g_fast_paths || !g_call_stack.push_pair(state, marker)) {
        if (!g_call_stack.push(&state, sizeof state)) fail(qx::msg::kMaximumProcedureDepthExceeded, false);
        if (g_eval.sp <= g_eval.slots) fail(qx::msg::kInsufficientMemory, true);
        if (!g_call_stack.push(&marker, sizeof marker)) fail(qx::msg::kMaximumProcedureDepthExceeded, true);
    }
    // The caller's evaluation waits for the call: texts its values read in
    // place are kept while it does.
    if (state.nesting) ++g_evaluations_pending;
    g_eval_nesting = 0;
    g_eval.top = g_eval.sp - 1;
    g_eval.sp = g_eval.top;
    set_text_arena_base(mark);
}

// ENTERPROCEDURE after the frame of the call was made: an entry refused
// takes the frame back, so that no call is left half made. Made in the
// caller's frame where the call is made in one step.
inline void enter_found_call(const char* name) {
    try {
        enter_procedure(name);
    } catch (const qxplat::QxError&) {
        POPRETURNFRAME(0, 0);
        drop_block();
        throw;
    }
}

}  // namespace

void enter(const char* name) { enter_found_call(name); }

void STMTSUB() { BINDPARAMETERS(128); }
void STMTFUNCTION() { BINDPARAMETERS(63); }

}  // namespace qx::interp

void ENTERPROCEDURE(const char* name) { enter_procedure(name); }

