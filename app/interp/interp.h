// The interpreter's entry points for the rest of the main program: the run
// loop, errors and error traps, the run state, open programs, the program
// loader's read path and starting a program.
//
// Errors are raised by number and unwind (as qxplat::QxError) to the
// innermost error trap that accepts them. A trap is an ErrorTrap object on
// the stack of the code that pushed it; see ErrorTrap below.
#pragma once
#include <cstdint>
#include <new>

#include "qx/dmlvalue.h"
#include "qx/msgnum.h"
#include "qx/program.h"
#include "interp/fastpaths.h"
#include "ports/evaluation.h"
#include "ports/output.h"
#include "ports/programs.h"
#include "ports/windows.h"
#include "qxplat/error.h"

extern "C" {

// Modes of RUNSTATEMENTS.
enum : uint8_t {
    RUN_CRUNCH = 1,    // crunch and run the text at the program pointer
    RUN_CONTINUE = 2,  // go on with the line after the current one
};

// The run loop (RUNSTATEMENTS never returns a value the callers use).
void RUNSTATEMENTS(uint8_t mode);
// The run loop's decision on a caught error: 1 resume at the program pointer,
// 2 go on with the next line; otherwise it raises again.
uint8_t RUNERRORRECOVER(uint16_t code);
// Tidies up after a run the top level started and posts 1129 to the frame.
void ENDPROGRAMRUN(uint8_t restore_window);
// Remembers where the program stopped and raises code.
[[noreturn]] void STOPPROGRAM(uint16_t code);

[[noreturn]] void RAISEERROR(uint16_t code);
// text: the insert text of the message (kept when an earlier raise attached one), or null.
[[noreturn]] void RAISEERRORTEXT(const char* text, uint16_t code);
// Raises code with the catalogue name of a keyword as its text.
[[noreturn]] void RAISEKEYWORDERROR(uint16_t token, uint16_t code);
// Raises a file-engine error with the engine's error text.
[[noreturn]] void RAISEFILEERROR(uint16_t code);
// 153 when dos_result is -1, else 65.
[[noreturn]] void RAISEWRITEERROR(int32_t dos_result);
// Shows a caught error and sets the program's error state; returns the code
// as the report changed it.
uint16_t REPORTERROR(uint16_t flags, uint16_t code);
// The break-key check of long operations: 0 or 11 (flag 0x1000 raises 11).
uint16_t CHECKUSERBREAK(uint16_t flags);

// Start of a program run and its end (the least of what flow control does).
void BEGINPROGRAMRUN(void);
void RESETRUNSTATE(uint8_t clear);

// Open programs.
uint16_t INITPROGRAMS(void);
// The program of a kind (GP_*); raises 212 and 88.
PROGRAMRECORD* GETPROGRAM(uint16_t kind, PROGRAMRECORD* program, uint8_t flags);
// The open program whose file has that full name, or null.
PROGRAMRECORD* FINDOPENPROGRAM(const char* name);
// Closes a program (the last one is kept, emptied and untitled); the current
// program afterwards.
PROGRAMRECORD* CLOSEPROGRAM(PROGRAMRECORD* program);


// The RUN statement (RUN, or RUN with a program name at the program pointer):
// posts the run request to the frame and stops the running code.
void STMTRUN(void);
// Starts the current program from its first line (the frame's run request).
void RUNPROGRAM(void);

// The evaluator's set-up at start (the value stack, the text arena): 0 or 88.
uint16_t INITEVALUATOR(void);

}  // extern "C"

namespace qx::interp {

inline constexpr uint8_t kMaxTraps = 110;
inline constexpr uint8_t kMaxRunNesting = 99;
inline constexpr uint16_t kLineBufferSize = 513;

// One error trap: the procedure and control-flow depths at its push and the
// codes it accepts. The catch point is the C++ frame of the trap's owner.
struct ERRFRAME {
    uint8_t procedure_depth;
    uint16_t mask;
    uint16_t flow_depth;
};

// Interpreter run state (one instance).
struct RunState {
    uint16_t error_code;         // the code the last catch returned
    uint16_t run_flags;          // RF_*
    uint8_t run_nesting;         // active RUNSTATEMENTS calls
    uint8_t statement_counter;   // statements begun in the current line (0xFF: a pending single step)
    uint16_t program_running;
    PROGRAMRECORD* program;      // the current program
    PROGRAMLINE* line;           // the current line
    const char* pointer;         // the program pointer: the next crunched byte
    char line_buffer[kLineBufferSize];  // the current line crunched again with its references bound
    uint8_t procedure_depth;     // active SUB and FUNCTION calls
    uint16_t flow_depth;         // frames of the control-flow stack
    // ON ERROR: 0 disarmed; bit 1: the program goes on after the error being handled.
    uint16_t handler_state;
    PROGRAMRECORD* handler_program;
    PROGRAMLINE* handler_line;
    PROGRAMRECORD* error_program;  // where the last error arose (for RESUME)
    PROGRAMLINE* error_line;
    uint16_t resume_ui_state;
    uint8_t report_mask[64];   // SET ERROR REQUEST n OFF: no box for n
    uint8_t program_mask[64];  // SET ERROR n OFF: the program goes on after n
    PROGRAMLINE* stop_line;    // where the program was stopped
    // The error-text slot: the first text of an error stays until it is reported.
    bool text_slot_used;
    uint8_t first_raise_depth;
    bool stop_requested;
    uint8_t stop_level;  // kMaxTraps when unset
    bool modal_trap_armed;
    bool modal_deeper;   // the modal outer trap takes errors at deeper levels
    bool modal_pending;  // an error was thrown to the modal outer trap
    uint8_t run_trap_level;  // the innermost run loop's trap (0: none pushed)
    bool debugger_active;
    bool debugger_immediate;
    uint32_t progress[2];
    uint32_t progress_time;
    uint16_t break_mask;
    uint8_t leave;           // a handler asks the run loop to return after the statement
    uint16_t display_delay;  // hundredths of a second per statement
    const char* shown_statement;
    uint16_t err_number;     // the program's ERR number
    bool bulk_change;        // many records changed since the last flush
    bool cleanup_running;
    uint16_t enabled_events;  // enabled event classes
    uint16_t pending_events;  // pending event classes
    uint16_t chain_flags;     // RF2_*
    uint8_t loop_depth;       // the procedure depth the innermost run loop began at
};

// Run flags.
enum : uint16_t {
    RF_RUNNING = 0x0001,    // RUNSTATEMENTS runs
    RF_ARGUMENTS = 0x0002,  // procedure arguments are being collected
};

extern RunState g_run;
extern ERRFRAME g_traps[kMaxTraps];
extern uint8_t g_trap_depth;

// Thrown by a call that returns into a statement of a procedure that was
// left meanwhile (its error handled, RESUME NEXT went on in the caller and
// ended it), when the innermost run loop began in a procedure deeper than
// the one now running: the rest of that statement is not run, and that run
// loop returns as the procedure's END would have made it.
struct ProcedureLeft {};

// A pushed error trap. Typical use:
//
//     ErrorTrap trap(TRAP_CALLBACK);
//     uint16_t code = trap.code();          // 278 when no trap could be pushed
//     if (!code) {
//         try { ...; } catch (const qxplat::QxError& e) {
//             if (!trap.owns(e)) throw;
//             code = e.msg();               // the trap stays pushed
//         }
//     }
//     trap.pop();
//
// The destructor pops the trap when it is still pushed; an error that
// unwinds past it has already walked the depth below it.
class ErrorTrap {
public:
    explicit ErrorTrap(uint16_t mask) noexcept;
    // A trap push_trap_pair pushed already, at its level.
    struct Pushed {
        uint8_t level;
    };
    explicit ErrorTrap(Pushed pushed) noexcept : level_(pushed.level) {}
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    ~ErrorTrap();

    // 0, or 278 when 110 traps were in use and none was pushed.
    uint16_t code() const { return level_ ? 0 : qx::msg::kErrorNestingDepthExceeded; }
    bool pushed() const { return level_ != 0 && g_trap_depth >= level_; }
    uint8_t level() const { return level_; }
    // The error was thrown to this trap.
    bool owns(const qxplat::QxError& e) const;
    void pop() noexcept {
        if (level_ && g_trap_depth >= level_) g_trap_depth = static_cast<uint8_t>(level_ - 1);
    }

private:
    uint8_t level_;
};

// Traps are pushed and popped on every call and run loop: in place.
inline ErrorTrap::ErrorTrap(uint16_t mask) noexcept : level_(0) {
    if (g_trap_depth >= kMaxTraps) return;
    g_traps[g_trap_depth] = ERRFRAME{g_run.procedure_depth, mask, g_run.flow_depth};
    level_ = ++g_trap_depth;
}
inline ErrorTrap::~ErrorTrap() { pop(); }
inline bool ErrorTrap::owns(const qxplat::QxError&) const {
    return level_ != 0 && g_trap_depth == level_ && !g_run.modal_pending;
}

// Two traps of the mask pushed as two ErrorTrap(mask) push them, for a
// caller that saw room for both (g_trap_depth <= kMaxTraps - 2): the
// outer's level, the inner's the next.
inline uint8_t push_trap_pair(uint16_t mask) noexcept {
    const uint8_t depth = g_trap_depth;
    const ERRFRAME frame{g_run.procedure_depth, mask, g_run.flow_depth};
    g_traps[depth] = frame;
    g_traps[depth + 1] = frame;
    g_trap_depth = static_cast<uint8_t>(depth + 2);
    return static_cast<uint8_t>(depth + 1);
}

// Runs body under a trap that was pushed: 0 when it returns, else the caught
// code; the trap is popped either way. Memory that cannot be had is the
// system's error 88, raised to the traps like any other.
template <typename F>
inline uint16_t under_trap(ErrorTrap& trap, F&& body) {
    uint16_t code = 0;
    try {
        try {
            body();
        } catch (const std::bad_alloc&) {
            RAISEERROR(qx::msg::kInsufficientMemory);
        }
    } catch (const qxplat::QxError& e) {
        if (!trap.owns(e)) throw;
        code = e.msg();
    }
    trap.pop();
    return code;
}

// Runs body under a trap of the mask: 0 when it returns, else the caught code.
// The trap is popped either way (278 when none could be pushed).
template <typename F>
uint16_t catch_errors(uint16_t mask, F&& body) {
    ErrorTrap trap(mask);
    if (const uint16_t code = trap.code()) return code;
    return under_trap(trap, body);
}

// Runs body(arg) under a trap of the mask: 0, or the caught code.
uint16_t run_trapped(uint16_t mask, void (*body)(void*), void* arg);

// Sets or clears a message number's bit in one of the two 512-bit masks.
void set_mask_bit(uint8_t* mask, uint16_t number, bool on);

// The list of open programs.
extern LISTHEAD g_programs;
inline LISTHEAD* program_list() { return &g_programs; }

}  // namespace qx::interp
