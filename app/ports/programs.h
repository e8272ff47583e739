// The programs port: open programs and their lines, the run state, the
// language's events and object events, the command history and the
// debugger's settings.
#pragma once
#include "ports/common.h"

// Kinds of switch_program.
enum : uint16_t {
    GP_NEW = 1,       // a new program; an empty untitled one is reused
    GP_PREVIOUS = 2,
    GP_NEXT = 3,
    GP_GIVEN = 4,
    GP_NEWFRESH = 5,  // a new program, never reusing an untitled one
    GP_NEWQUIET = 6,  // as GP_NEW, without the warning about open programs
};

// Load flags of PRGLOADFILE.
enum : uint16_t {
    PLF_NONEW = 0x01,       // do not look for NEW after the file name
    PLF_KEEP = 0x02,        // keep the current program current
    PLF_KEEPEDITOR = 0x04,  // do not close the editor for a protected file
    PLF_SERIES = 0x08,      // one of a series: switch_program kind 6
};

// Program statement flags of the run state.
enum : uint16_t {
    RF2_PROGEDIT = 0x02,
    RF2_EDITSAVE = 0x04,
    RF2_EDITOR = 0x08,
    RF2_RESTART = 0x10,
    RF2_CHAIN = 0x20,
};

namespace qx::host {

#define QX_PROGRAM_OPERATIONS(X) \
    /* a form object's text run nested (mode 0 statements, 1 a crunched formula, 2 bound statements) */               \
    X(uint16_t, run_object_text, (const char* text, uint16_t length, uint16_t mode, char* buffer, uint32_t size,      \
      const char** end),                                                                                              \
      (text, length, mode, buffer, size, end))                                                                        \
    /* the language's event masks (kinds 1 enabled, 2 defined, 4 locked, 8 held): read one, set bits of some */       \
    X(uint16_t, event_mask, (uint16_t kind), (kind))                                                                  \
    X(uint16_t, change_event_masks, (uint16_t what, uint16_t bits, uint16_t on), (what, bits, on))                    \
    /* the language's events waiting in all the queues */                                                             \
    X(int32_t, queued_event_count, (), ())                                                                            \
    X(PROGRAMRECORD*, switch_program, (uint16_t kind, PROGRAMRECORD* program, uint8_t flags),                         \
      (kind, program, flags))                                                                                         \
    X(PROGRAMRECORD*, discard_program, (PROGRAMRECORD* program), (program))                                           \
    X(void, reset_run, (uint8_t clear), (clear))                                                                      \
    X(void, run_current_program, (), ())                                                                              \
    /* the run state moved: the run goes on in a program at the start of a line (nothing of a statement left          \
       to read); a line's node replaced by another (the run's current line follows); a CHAIN or restart               \
       asked for dropped; the running flag cleared while a program is written aside (its value before),               \
       and put back */                                                                                                \
    X(void, continue_run_at, (PROGRAMRECORD* program, PROGRAMLINE* line), (program, line))                            \
    X(void, follow_line_move, (PROGRAMLINE* from, PROGRAMLINE* to), (from, to))                                       \
    X(void, cancel_chain, (), ())                                                                                     \
    X(uint16_t, suspend_run, (), ())                                                                                  \
    X(void, resume_run, (uint16_t was_running), (was_running))                                                        \
    /* the run's current line moves on to the next line, whose text the statement read */                             \
    X(void, pass_over_line, (PROGRAMLINE* next), (next))                                                              \
    X(LISTHEAD*, open_programs, (), ())                                                                               \
    X(PROGRAMLINE*, add_program_line, (PROGRAMRECORD* program, PROGRAMLINE* after, const char* text,                  \
      int32_t length),                                                                                                \
      (program, after, text, length))                                                                                 \
    X(PROGRAMLINE*, program_first_line, (PROGRAMRECORD* program), (program))                                          \
    /* the SUB or FUNCTION line of a program named name, or null */                                                   \
    X(PROGRAMLINE*, procedure_heading, (PROGRAMRECORD* program, const char* name), (program, name))                   \
    /* the program editor on a procedure, asking for its program file while no open one holds it */                   \
    X(uint16_t, edit_procedure, (const char* name), (name))                                                           \
    X(void, empty_program, (PROGRAMRECORD* program), (program))                                                       \
    X(uint16_t, end_with_empty_line, (PROGRAMRECORD* program), (program))                                             \
    X(LISTNODE*, add_name_node, (LISTHEAD* list, LISTNODE* after, const char* text, int16_t length),                  \
      (list, after, text, length))                                                                                    \
    /* the command history: its cursor (GETLINETEXT's flags), its record, its maximum (written as Count),   */        \
    /* an entry deleted (the cursor moves to the one before it, or to the first) */                                   \
    X(uint16_t, history_line, (char* out, uint16_t how), (out, how))                                                  \
    X(PROGRAMRECORD*, history_program, (), ())                                                                        \
    X(uint16_t, history_limit, (), ())                                                                                \
    X(void, change_history_limit, (uint16_t n), (n))                                                                  \
    X(void, drop_history_line, (PROGRAMLINE* line), (line))                                                           \
    /* a fresh argument block for an event call; an argument (by_reference: the variable written back when            \
       the procedure ends, else null) */                                                                              \
    X(void, new_argument_block, (), ())                                                                               \
    X(void, pass_event_argument, (const DMLVALUE* value, VARRECORD* by_reference), (value, by_reference))             \
    /* runs the SUB by name with the current argument block (mask 0: the dispatch mask in force); raises */           \
    X(void, call_event_procedure, (const char* name, uint16_t mask), (name, mask))                                    \
    /* a variable outside every list holding the value (a by-reference argument); freed with its text */              \
    X(VARRECORD*, argument_variable, (const DMLVALUE* value), (value))                                                \
    X(void, free_argument_variable, (VARRECORD* variable), (variable))                                                \
    /* queues an event of a class (7 to 10) now: its 18 data bytes, null when nothing was queued; 288 raised          \
       when the class is full */                                                                                      \
    X(uint8_t*, queue_event, (uint16_t event_class), (event_class))                                                   \
    /* runs a queued OnMessageQueue of a posted message block (the object model's run_queued is called                \
       back with queued), finishing and freeing the block */                                                          \
    X(void, run_message_event, (qxplat::HGLOBAL block, MESSAGEARGS* args, void* queued), (block, args, queued))       \
    /* runs the pending language events: 0 none ran, 1 one ran, -1 a menu event asked to stop */                      \
    X(int16_t, dispatch_pending_events, (), ())                                                                       \
    /* menu-command events allowed while the loop runs: 1 when this call allowed them */                              \
    X(uint16_t, allow_menu_events, (), ())                                                                            \
    X(void, stop_menu_events, (), ())                                                                                 \
    /* the debugger's window is open */                                                                               \
    X(bool, debugger_shown, (), ())                                                                                   \
    /* the debugging settings (0 the debug switch, 1 the statement delay, 2 the debug window shown, 3 the             \
       SQL debug level): read, and set (0 or the error) */                                                            \
    X(int32_t, debug_setting, (uint16_t which), (which))                                                              \
    X(uint16_t, set_debug_setting, (uint16_t which, int32_t value), (which, value))

struct ProgramPort {
    QX_PROGRAM_OPERATIONS(QX_PORT_MEMBER)
    // The run state the parts read (moved by the operations above).
    const uint16_t* program_running;              // a program runs
    PROGRAMRECORD* const* current_program;        // the current program
    PROGRAMLINE* const* current_line;             // its current line
    const uint16_t* chain_flags;                  // RF2_*
};

extern ProgramPort g_programs;

#define QX_PORT_INSTANCE g_programs
QX_PROGRAM_OPERATIONS(QX_PORT_CALL)
#undef QX_PORT_INSTANCE

inline bool program_running() { return *g_programs.program_running != 0; }
inline PROGRAMRECORD* current_program() { return *g_programs.current_program; }
inline PROGRAMLINE* current_line() { return *g_programs.current_line; }
inline uint16_t chain_flags() { return *g_programs.chain_flags; }

}  // namespace qx::host
