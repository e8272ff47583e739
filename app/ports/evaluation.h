// The evaluation port: what the parts below the interpreter ask of it about
// the statement being run. Errors and traps, the clauses at the program
// pointer, evaluation of expressions and conditions, variables and values
// as text.
#pragma once
#include "ports/common.h"

// Error code words of raised errors.
enum : uint16_t {
    ERR_NUMBER = 0x01FF,      // message number 1 to 511; 0 for a bare control code
    ERR_QUIET = 0x0200,       // shown in the status line, or not to be shown as a box
    ERR_SILENT = 0x0400,      // no message box
    ERR_RUNLOOP = 0x0800,     // accepted only by run-loop traps
    ERR_REPORTED = 0x1000,    // already reported: the run goes on with the next line
    ERR_CONFIRMED = 0x2000,   // a program error whose box the user confirmed
    ERR_STOP = 0x4000,        // end the running program, no message
    ERR_KEEPCURSOR = 0x8000,  // no box; the record prompts' remembered cursor stays
};

// Masks of the traps.
enum : uint16_t {
    TRAP_RUNLOOP = 0x69FF,   // the run loop
    TRAP_STATEMENTS = 0x61FF,  // nested statement runs
    TRAP_CALLBACK = 0x41FF,  // library callbacks, modal routines, the main loop
};

// Flags of report_error.
enum : uint16_t {
    REPORT_PROGRAM = 0x0002,  // the error belongs to a running program
    REPORT_SHOW = 0x0004,     // show it
    REPORT_UNWIND = 0x0010,   // unwind the traps of a stop
};

namespace qx::host {

#define QX_EVALUATION_OPERATIONS(X) \
    X(uint16_t, report_error, (uint16_t flags, uint16_t code), (flags, code))                                         \
    /* runs body(arg) under a trap of the mask: 0, or the caught code (278: no trap left) */                          \
    X(uint16_t, trap_errors, (uint16_t mask, void (*body)(void*), void* arg), (mask, body, arg))                      \
    X(uint16_t, break_requested, (uint16_t flags), (flags))                                                           \
    X(uint16_t, no_more_clauses, (), ())                                                                              \
    X(uint16_t, accept_keyword, (uint16_t token), (token))                                                            \
    X(void, require_keyword, (uint16_t token), (token))                                                               \
    X(int16_t, take_comma, (), ())                                                                                    \
    X(uint16_t, read_text_clause, (uint16_t max), (max))                                                              \
    X(int16_t, read_number_clause, (uint16_t max), (max))                                                             \
    X(int16_t, read_integer_clause, (uint16_t max), (max))                                                            \
    X(const char*, evaluate_code, (const char* code), (code))                                                         \
    X(const char*, evaluate_in_place, (const char* code), (code))                                                     \
    X(int16_t, truth_of, (const DMLVALUE* value), (value))                                                            \
    X(int16_t, condition_holds, (const char* code), (code))                                                           \
    X(void, run_assignment, (), ())                                                                                   \
    X(void, read_attribute_clause, (uint16_t token), (token))                                                         \
    X(uint16_t, value_of_field, (DMLVALUE* value, FIELDREC* field, uint16_t copy), (value, field, copy))              \
    X(char*, number_as_text, (const DMLVALUE* value, uint16_t kind), (value, kind))                                   \
    /* a value as text: dates and times in the session's date format */                                               \
    X(char*, display_text_of, (const DMLVALUE* value, uint16_t kind), (value, kind))                                  \
    /* evaluates code in a scope of its own (the caller's value stack stays as it is): the value into out             \
       (texts in the evaluator's arena), the position after the expression */                                         \
    X(const char*, evaluate_separately, (const char* code, DMLVALUE* out), (code, out))                               \
    /* after an evaluation nested in another, gives the value's stack entry back */                                   \
    X(void, release_nested_value, (), ())                                                                             \
    /* moving the program pointer: past n bytes already looked at (a token, a reference); to the end of the           \
       statement; past the expression there, evaluated (its value on the value stack); on to a place ahead            \
       that the caller found by scanning the statement */                                                             \
    X(void, skip_bytes, (uint16_t n), (n))                                                                            \
    X(void, skip_to_statement_end, (), ())                                                                            \
    X(void, evaluate_clause, (), ())                                                                                  \
    X(void, resume_at, (const char* place), (place))                                                                  \
    /* clauses read from another text (a bound reference, an argument made up by the caller): the place to            \
       return to after; back to a place kept before; nothing more to read of the statement */                         \
    X(const char*, read_text, (const char* text), (text))                                                             \
    X(void, return_to, (const char* kept), (kept))                                                                    \
    X(void, clear_statement, (), ())                                                                                  \
    /* the program's ERR number: an error it goes on after (SET ERROR), 0 cleared */                                  \
    X(void, note_program_error, (uint16_t number), (number))                                                          \
    /* n bytes of the evaluator's text space (null when it is exhausted) */                                           \
    X(char*, text_space, (uint16_t n), (n))                                                                           \
    /* converts a number to another numeric kind: 0, 20 or 38 */                                                      \
    X(uint16_t, recast_number, (DMLVALUE* value, uint16_t kind), (value, kind))                                       \
    /* the crunched call of a built-in function standing at call (on its token) */                                    \
    X(uint16_t, evaluate_function_call, (const char* call, DMLVALUE* out), (call, out))                               \
    /* the call FN name(arguments) standing at call (on FN) */                                                        \
    X(uint16_t, evaluate_fn_call, (const char* call, DMLVALUE* out), (call, out))                                     \
    /* the crunched expression at code; *end is left behind it */                                                     \
    X(uint16_t, evaluate_query_expression, (const char* code, const char** end, DMLVALUE* out), (code, end, out))     \
    /* CONTAINS: -1 when a line of the file matches the pattern as LIKE's left operand, else 0; errors to             \
       *error */                                                                                                      \
    X(int16_t, file_matches_pattern, (const char* file_name, const char* pattern, uint16_t length, uint16_t* error),  \
      (file_name, pattern, length, error))                                                                            \
    /* a number written by the interpreter's formatter with a picture made current for the one call */                \
    X(const char*, format_with_picture, (double value, const NUMFORMAT* picture), (value, picture))                   \
    /* 0, or the error of a stack that runs short */                                                                  \
    X(uint16_t, stack_room, (), ())                                                                                   \
    /* the user's name as the program keeps it */                                                                     \
    X(const char*, session_user, (), ())                                                                              \
    /* variables: an array of n elements made for a variable (0 or the error); a text stored into an                  \
       element (0: the variable itself when it is no array); the global variables */                                  \
    X(uint16_t, alloc_array, (VARRECORD* variable, uint32_t n), (variable, n))                                        \
    X(void, store_variable_text, (VARRECORD* variable, uint32_t element, const char* text, uint16_t length),          \
      (variable, element, text, length))                                                                              \
    /* a value stored into a variable or an element (1-based; 0 the variable itself); its display text */             \
    X(void, assign_variable, (VARRECORD* variable, const DMLVALUE* value, uint32_t element), (variable, value, element)) \
    X(const char*, variable_as_text, (const VARRECORD* variable, uint32_t element, uint16_t width, uint16_t decimals), \
      (variable, element, width, decimals))                                                                           \
    /* the value of a variable or an element (1-based; 0 the variable itself) as it is kept */                        \
    X(void, variable_value, (const VARRECORD* variable, uint32_t element, DMLVALUE* value), (variable, element, value)) \
    X(LISTHEAD*, global_variable_list, (), ())                                                                        \
    /* the REQUEST statement at the program pointer: 0 when the user cancelled */                                     \
    X(uint16_t, read_request_statement, (), ())                                                                       \
    X(uint16_t, break_mask, (), ())                                                                                   \
    /* an expression text checked (allowed kinds, flags): 0 or the error */                                           \
    X(uint16_t, validate_expression, (const char* text, uint16_t allowed_kinds, uint16_t flags),                      \
      (text, allowed_kinds, flags))                                                                                   \
    /* a field or variable reference at the program pointer, its subscripts evaluated (element 0: none) */            \
    X(uint16_t, read_field_or_variable, (FIELDREC * *field, VARRECORD * *variable, uint32_t * element),               \
      (field, variable, element))

struct EvaluationPort {
    QX_EVALUATION_OPERATIONS(QX_PORT_MEMBER)
    // Raises code with an insert text (null: none); does not return.
    void (*raise)(const char* text, uint16_t code);

    // The interpreter's state the parts read.
    const char* const* program_pointer;  // the next crunched byte of the statement being run (moved by the
                                         // operations above)
    char* text_buffer;             // the shared text buffer (the text clauses' result)
    DMLVALUE** value_top;          // the value stack's top entry after an evaluation
    const uint16_t* err_number;    // the program's ERR number
    uint8_t* report_mask;          // SET ERROR REQUEST: 64 bytes, a set bit keeps the box away
    uint8_t* program_mask;         // SET ERROR: 64 bytes, a set bit lets the program go on
    const DATEFORMAT* (*date_format)();  // the program's current date format
    const NUMSEPS* (*separators)();      // the session's decimal and thousands separators
    const DATENAMES* (*date_names)();    // the session's month and day names
};

extern EvaluationPort g_evaluation;

#define QX_PORT_INSTANCE g_evaluation
QX_EVALUATION_OPERATIONS(QX_PORT_CALL)
#undef QX_PORT_INSTANCE

[[noreturn]] inline void raise_error_text(const char* text, uint16_t code) {
    g_evaluation.raise(text, code);
    throw qxplat::QxError(code);  // not reached: the interpreter's raise unwinds
}
[[noreturn]] inline void raise_error(uint16_t code) { raise_error_text(nullptr, code); }

inline const char* program_pointer() { return *g_evaluation.program_pointer; }

// Reads the clauses of another text, then returns to the statement being run
// (also when an error unwinds).
class ReadingText {
  public:
    explicit ReadingText(const char* text) : kept_(g_evaluation.read_text(text)) {}
    ~ReadingText() { g_evaluation.return_to(kept_); }
    ReadingText(const ReadingText&) = delete;
    ReadingText& operator=(const ReadingText&) = delete;

  private:
    const char* kept_;
};
// Keeps the program pointer where it is across code that may move it (also
// when an error unwinds).
class KeepingPlace {
  public:
    KeepingPlace() : kept_(program_pointer()) {}
    ~KeepingPlace() { g_evaluation.return_to(kept_); }
    KeepingPlace(const KeepingPlace&) = delete;
    KeepingPlace& operator=(const KeepingPlace&) = delete;

  private:
    const char* kept_;
};
inline char* shared_text() { return g_evaluation.text_buffer; }
inline DMLVALUE* value_top() { return *g_evaluation.value_top; }

// Runs body under a trap of the mask: 0 when it returns, else the caught code.
template <typename F>
uint16_t catch_errors(uint16_t mask, F&& body) {
    return g_evaluation.trap_errors(mask, [](void* f) { (*static_cast<F*>(f))(); }, &body);
}

}  // namespace qx::host
