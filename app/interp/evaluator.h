// The expression evaluator: the value stack, operands and arguments, the
// operators and the built-in functions. Expressions are evaluated straight
// from crunched code at the program pointer.
#pragma once
#include "interp/interp.h"
#include "ports/evaluation.h"
#include <cstddef>
#include <cstdint>

#include "qx/dmlvalue.h"
#include "qx/fileengine.h"
#include "qx/tokens.h"
#include "qx/variables.h"
#include "qx/wincontext.h"

extern "C" {

// Host callbacks of the evaluation context; a slot left null makes the
// operand or function that needs it answer 17.
typedef uint16_t (*FORMBLOCKPROC)(const char** code, int16_t* out);  // FORMEODB, FORMDBCOUNT
// Key look-up through a field's index: out -1 when the key value is there,
// else 0. CBI_TEST only asks the index; CBI_READ also reads the first record
// with that key and makes it current (CBI_LOCK: locked).
typedef uint16_t (*CBIGETPROC)(FIELDREC* field, const DMLVALUE* key, uint16_t mode, uint16_t flags,
                               int16_t* out);
enum : uint16_t { CBI_TEST = 0, CBI_READ = 1 };
enum : uint16_t { CBI_LOCK = 0x0001 };
typedef uint16_t (*SQLERRPROC)(char* buffer);
typedef uint16_t (*DEONUMATPOSPROC)(int16_t x, int16_t y, int16_t* out);
typedef uint32_t (*GAVAILPROC)(void);
typedef int16_t (*PRGOPNPROC)(const char* name);
typedef uint16_t (*SETDBASEPROC)(const char* text, DATEFORMAT* out);
typedef uint16_t (*FIELDFROMSTRINGPROC)(const char* name, FIELDREC** out);
// DDE request: application, topic, item, the two options; the answer (at most
// 4000 characters) in out with its length.
typedef uint16_t (*DDEREQUESTPROC)(const char* app, const char* topic, const char* item, uint16_t first,
                                   uint16_t second, char* out, uint16_t* length);
typedef uint16_t (*DISKSPCPROC)(uint32_t* out, uint16_t drive);
typedef uint16_t (*GETFILEINFOPROC)(const char* name, uint16_t kind, int32_t* out);
typedef uint16_t (*GETFIELDINFOPROC)(FIELDREC* field, uint16_t kind, char* out);
typedef uint16_t (*EXARRAYFUNCPROC)(const char** code, DMLVALUE** value, VARRECORD* variable);

struct EVALCONTEXT {
    DMLVALUE slots[100];
    DMLVALUE* top;  // the slot an outermost evaluation uses (the highest)
    DMLVALUE* sp;   // the current top entry; the stack grows downwards
    void* arena;    // the text arena of computed texts
    uint16_t error_keyword;  // an error is reported with this keyword's text
    FIELDREC* error_field;   // an error is reported naming this field
    char error_name[256];    // an error is reported with this text
    const char** program_pointer;
    FILESESSION* session;
    TEXTAREA* caret;           // the current window's caret record
    const char* last_message;  // the text of the last error message
    uint16_t* page_width;
    uint16_t* page_length;
    uint16_t* print_column;
    uint16_t* print_row;
    uint16_t* err_number;
    NUMFORMAT* num_format;
    DATEFORMAT* date_format;
    char* decimal;
    uint16_t* option_flags;  // EVO_*
    FORMBLOCKPROC form_eodb;
    FORMBLOCKPROC form_dbcount;
    CBIGETPROC cbiget;
    SQLERRPROC sql_error;
    DEONUMATPOSPROC entry_order_at;
    GAVAILPROC free_memory;
    PRGOPNPROC program_open;
    SETDBASEPROC set_date_format;
    FIELDFROMSTRINGPROC field_from_string;
    DDEREQUESTPROC dde_request;
    DISKSPCPROC disk_space;
    GETFILEINFOPROC file_info;
    GETFIELDINFOPROC field_info;
    EXARRAYFUNCPROC array_function;
};

// Option flags of the evaluation context.
enum : uint16_t {
    EVO_OPTIMIZER = 0x0001,   // the query optimiser is enabled
    EVO_OUTERJOIN = 0x0010,   // outer-join comparisons are allowed
};

// Evaluates the expression at *code into **value; the code pointer is left
// behind it. 0 or an error number.
uint16_t EVALUATE(EVALCONTEXT* context, const char** code, DMLVALUE** value);
// Evaluates onto a new stack entry and raises any error; the pointer behind
// the expression.
const char* EVALEXPR(const char* code);
// The same, returning the error (35 when the stack is full) and advancing *code.
uint16_t TRYEVALEXPR(const char** code);
// Into the current top entry, without pushing.
const char* EVALEXPRINPLACE(const char* code);
uint16_t TRYEVALEXPRINPLACE(const char** code);


// Evaluates one argument at p (advanced behind it) and takes its value off
// the stack, no longer transient; raises.
DMLVALUE take_argument(const char*& p);
// A number's value as a double; false for a text or another kind.
bool number_of(const DMLVALUE& v, double& out);

// -1 when the value is exactly -1 (a number), else 0.
int16_t VALUEISTRUE(const DMLVALUE* value);
// Evaluates the condition at code (EVALEXPR) and tests it.
int16_t CONDITIONTRUE(const char* code);
// 0 zero, 1 exactly -1, 2 another number, 3 not an integer, long or float.
uint16_t VALUECLASS(void);
// The top entry as a double; text raises 27.
void VALUETODOUBLE(double* out);
// A text value of a terminated text, copied into the text arena; 33 beyond 3998 characters.
uint16_t MAKETEXTVALUE(EVALCONTEXT* context, const char* text, DMLVALUE* value);

// Argument readers (at the program pointer).
int16_t EVALNUMARG(uint16_t max);
int32_t EVALLONGARG(uint32_t max);
int16_t EVALREQINT(uint16_t max);
int16_t EVALRANGEARG(int16_t min, int16_t max);
int16_t EVALREQRANGE(int16_t min, int16_t max);
// A text into the shared text buffer (terminated); its length.
uint16_t EVALSTRARG(uint16_t max);
uint16_t TRYEVALSTRARG(uint16_t max, uint16_t* length);
// Raises code with the context's keyword, name or field.
[[noreturn]] void EVALERROR(uint16_t code);


// Combines the two top entries of the value stack by an operator token.
void APPLYOPERATOR(uint8_t op);
// The same on a stack whose top entry is *top (the right operand; the left is top[1]).
uint16_t APPLYOPERATORAT(DMLVALUE* top, uint8_t op);
// A built-in function call at *code (on its token) into **value.
uint16_t EVALFUNCTION(EVALCONTEXT* context, const char** code, DMLVALUE** value);
double RAISEPOWER(double base, double exponent);

}  // extern "C"

namespace qx::interp {

struct ExprShape;
// Whether an evaluation that begins at p (the bytes up to end, a NUL among
// them) reads "v op b" as ExprShape describes it, and that shape into out.
bool expression_shape(const char* p, const char* end, ExprShape& out);

inline constexpr int kValueSlots = 100;
inline constexpr uint16_t kMaxText = qx::host::kMaxText;  // a text value, the shared text buffer
inline constexpr uint16_t kMaxMadeText = 3998;  // a function result built as a terminated text

extern EVALCONTEXT g_eval;
// Nesting count of EVALEXPR calls; 0 starts the next evaluation afresh.
extern uint16_t g_eval_nesting;
// The shared text buffer of EVALSTRARG.
extern char g_text_buffer[kMaxText + 1];

// Evaluates code in a scope of its own: the caller's value stack stays as
// it is (the text arena is not rewound); the value into out, the position
// after the expression.
const char* evaluate_apart(const char* code, DMLVALUE* out);
// After an evaluation nested in another, gives the value's stack entry back.
void drop_nested_value();
// What EXARRAYFUNCCALLBACK does for a variable that holds no array (a
// FUNCTION or member call), under the callback's trap: 0 or the error.
uint16_t callback_call(const char** code, DMLVALUE** value, VARRECORD* variable);

// Operands that begin with a keyword token and are provided by other files:
// each reads from *code, which stands behind the token, and fills *value.
// 0 or an error number.
uint16_t fn_operand(EVALCONTEXT* context, const char** code, DMLVALUE* value);        // FN (extfunc)
uint16_t position_operand(EVALCONTEXT* context, const char** code, DMLVALUE* value);  // POSITION (runctl)
uint16_t call_operand(EVALCONTEXT* context, const char** code, DMLVALUE* value);      // CALL (extlib)

// A computed text of n characters in the text arena (null when memory is
// short, and for more than a chunk holds).
char* take_text(uint16_t n);
// A count of characters or a position in a text as a value: an integer,
// a long beyond 32767 (a text handed in from outside may be longer than
// any variable holds), so that a length never turns negative.
inline void set_count(DMLVALUE* value, size_t n) {
    if (n <= INT16_MAX) {
        value->type = DML_INTEGER;
        value->v.i16 = static_cast<int16_t>(n);
    } else {
        value->type = DML_LONG;
        value->v.i32 = static_cast<int32_t>(n);
    }
}
// A text value of n characters copied into the arena: 0 or 88.
uint16_t make_text(DMLVALUE* value, const char* text, uint16_t n);
// Lengthens a text value in place by more characters when it is the last
// text taken from the arena and there is room after it.
bool extend_text(const DMLVALUE& value, uint16_t more);
// Joins r to the text l (into l) as the text operator + does: 0, 33 or 88.
uint16_t join_texts(DMLVALUE& l, const DMLVALUE& r);
// Positions in the text arena: a procedure call sets the base to the
// caller's mark, so that the callee's evaluations keep the caller's texts.
struct TextArenaMark {
    size_t chunk;
    size_t used;
};
// Where the arena takes its next text (chunk, bytes used) and its base.
struct TextArenaPosition {
    size_t current;
    size_t used;
    TextArenaMark base;
};
extern TextArenaPosition g_arena_at;
inline TextArenaMark text_arena_mark() { return TextArenaMark{g_arena_at.current, g_arena_at.used}; }
inline TextArenaMark text_arena_base() { return g_arena_at.base; }
inline void set_text_arena_base(const TextArenaMark& mark) { g_arena_at.base = mark; }
inline void rewind_text_arena_to(const TextArenaMark& mark) {
    g_arena_at.current = mark.chunk;
    g_arena_at.used = mark.used;
}
// Empties the text arena (an outermost evaluation starts) down to its base.
inline void rewind_text_arena() { rewind_text_arena_to(g_arena_at.base); }

}  // namespace qx::interp
