// The flow-control statements: GOTO, GOSUB, RETURN, ON, RESUME, WHILE/WEND,
// FOR/NEXT, IF, SELECT CASE/CASE, END, REM.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/flow.h"
#include "interp/lineform.h"
#include "interp/programs.h"
#include "interp/services.h"
#include "interp/variables.h"
#include "qx/errortext.h"
#include "qx/exprcrunch.h"
#include "qx/fe_expr.h"
#include "qx/util_string.h"
#include "formview/formview.h"
#include "interp/seams.h"
#include "interp/numops.h"
#include "objects/objects.h"

namespace qx::interp {

// Of flowstack.cpp.
WHILEFRAME* newest_while();
void push_while(const char* condition);
void pop_while();
std::vector<FORFRAME>& for_frames();
void keep_command_of_newest_frame();

namespace {

// Where the false branch of a one-line IF at p ends (the ELSE or the line
// end). In the bytes of a kept binding the end found by the first walk from
// a place is kept with the binding's places: the walk reads those bytes
// alone, and they do not change while the binding is kept.
const char* false_branch_walk(const char* p) {
    constexpr uint16_t kFlags = CBS_PAST_COLON | CBS_NESTED_IF;
    return CBNDSTAT(p, kFlags, nullptr);
}

inline const char* false_branch_end(const char* p) {
    const char* const buffer = g_run.line_buffer;
    LinePlaces* places = buffer_places();
    const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(buffer);
    if (!places || !g_fast_paths || offset >= places->size) return false_branch_walk(p);
    for (const LinePlaces::FalseEnd& f : places->false_ends)
        if (f.from == offset) return buffer + f.end;
    const char* end = false_branch_walk(p);
    // The walk reads only the binding's bytes: its stop lies in them.
    const uintptr_t stop = reinterpret_cast<uintptr_t>(end) - reinterpret_cast<uintptr_t>(buffer);
    if (stop < places->size && places->false_ends.size() < 64)
        places->false_ends.push_back({static_cast<uint16_t>(offset), static_cast<uint16_t>(stop)});
    return end;
}

// The label at the program pointer in the current program (70 without it).
PROGRAMLINE* label_line() {
    PROGRAMLINE* line = FINDLABEL(g_run.program, LABEL_LINE);
    if (!line) UNDEFINEDNAMEERROR(LABEL_LINE);
    return line;
}

void after_jump() {
    if (g_run.debugger_active && g_run.program_running) g_run.statement_counter = 0xFF;
}

void goto_label() {
    RunState& r = g_run;
    PROGRAMLINE* target = label_line();
    jump_to_line(target);
    if (!r.program_running) BEGINPROGRAMRUN();
    after_jump();
}

void gosub_label() {
    RunState& r = g_run;
    if (r.flow_depth >= kMaxReturnFrames) RAISEERROR(qx::msg::kNestingDepthExceeded);
    PROGRAMLINE* target = label_line();
    const bool command = !r.program_running;
    push_return_frame(FRAME_GOSUB, statement_end(r.pointer));
    if (command) keep_command_of_newest_frame();
    jump_to_line(target);
    if (!r.program_running) BEGINPROGRAMRUN();
    r.program_running = 1;
    r.stop_line = nullptr;
    after_jump();
}

// A whole number from 0 to 255 at the program pointer (83 when missing).
uint16_t selector_number() {
    RunState& r = g_run;
    if (ATSTMTEND() || token_at(r.pointer) == TK_GOTO || token_at(r.pointer) == TK_GOSUB) RAISEERROR(qx::msg::kIncompleteStatement);
    r.pointer = EVALEXPR(r.pointer);
    const DMLVALUE* v = g_eval.sp;
    double d = 0;
    switch (v->type) {
    case DML_INTEGER: d = v->v.i16; break;
    case DML_LONG: d = v->v.i32; break;
    case DML_FLOAT: d = v->v.real; break;
    default: RAISEERROR(qx::msg::kInvalidNumericParameter);
    }
    if (d != std::floor(d) || d < 0 || d > 255) RAISEERROR(qx::msg::kInvalidNumericParameter);
    return static_cast<uint16_t>(d);
}

// The condition of WHILE and WEND: true only for -1.
bool loop_condition() {
    RunState& r = g_run;
    if (ATSTMTEND()) return false;
    r.pointer = EVALEXPR(r.pointer);
    const DMLVALUE* v = g_eval.sp;
    switch (v->type) {
    case DML_INTEGER: return v->v.i16 == -1;
    case DML_LONG:
    case DML_DATE:
    case DML_TIME: return v->v.i32 == -1;
    case DML_FLOAT: return v->v.real == -1.0;
    case DML_TEXT: RAISEERROR(qx::msg::kInvalidNumericParameter);
    default: return false;
    }
}

// Skips forward to the WEND that closes the loop at the pointer; the
// pointer after it (0 at the program's end).
void skip_to_wend() {
    int nesting = 0;
    for (;;) {
        const uint16_t code = NEXTSTATEMENT(0);
        if (code == 0 && *g_run.pointer == 0 && !g_run.line->link.next) return;
        if (code == TK_WHILE) ++nesting;
        else if (code == TK_WEND && nesting-- == 0) break;
    }
    continue_here();
}

uint16_t kind_of(const DMLVALUE& v) { return v.type & static_cast<uint16_t>(~DML_TRANSIENT); }

void convert_or_raise(DMLVALUE& v, uint16_t kind) {
    if (kind_of(v) == kind) return;
    if (const uint16_t err = CONVERTVALUE(&v, kind)) RAISEERROR(err);
}

// A number value read from the stack top (text: 27).
DMLVALUE number_value() {
    DMLVALUE v = *g_eval.sp;
    v.type = kind_of(v);
    if (v.type == DML_DATE || v.type == DML_TIME) v.type = DML_LONG;
    if (v.type != DML_INTEGER && v.type != DML_LONG && v.type != DML_FLOAT) RAISEERROR(qx::msg::kInvalidNumericParameter);
    return v;
}

int64_t whole(const DMLVALUE& v) { return v.type == DML_INTEGER ? v.v.i16 : v.v.i32; }

// The type a FOR loop counts in (own: the counter's own kind; typed: it
// keeps a declared integer or long type).
uint16_t loop_type(uint16_t own, bool typed, const DMLVALUE& end, const DMLVALUE& step) {
    if (typed && (own == DML_INTEGER || own == DML_LONG)) return own;
    if (end.type == DML_FLOAT || step.type == DML_FLOAT || own == DML_FLOAT) return DML_FLOAT;
    const int64_t sum = whole(end) + whole(step);
    if (end.type == DML_LONG || step.type == DML_LONG || sum < INT16_MIN || sum > INT16_MAX) {
        if (sum < INT32_MIN || sum > INT32_MAX) return DML_FLOAT;
        return DML_LONG;
    }
    return own == DML_LONG ? DML_LONG : DML_INTEGER;
}

int sign(int64_t n) { return n > 0 ? 1 : n < 0 ? -1 : 0; }

// Truth of the value an IF condition left: any non-zero number; text,
// empty and objects: 27.
bool value_truth() {
    const DMLVALUE* v = g_eval.sp;
    switch (kind_of(*v)) {
    case DML_INTEGER: return v->v.i16 != 0;
    case DML_LONG:
    case DML_DATE:
    case DML_TIME: return v->v.i32 != 0;
    case DML_FLOAT: return v->v.real != 0.0;
    default: RAISEERROR(qx::msg::kInvalidNumericParameter);
    }
}

// Truth of an IF condition: through EVALEXPR (which reads a condition of
// the line's "v op b" shape in one step).
bool if_condition() {
    RunState& r = g_run;
    // A variable first is no statement end, THEN or GOTO.
    const auto* p = reinterpret_cast<const uint8_t*>(r.pointer);
    if (!(p[0] == kTokenLead && p[1] == kRefVariable) &&
        (at_statement_end(r.pointer) || token_at(r.pointer) == TK_THEN || token_at(r.pointer) == TK_GOTO))
        RAISEERROR(qx::msg::kInvalidNumericParameter);
    r.pointer = EVALEXPR(r.pointer);
    return value_truth();
}

// Runs the statement after THEN or ELSE at once through the executor.
inline void run_branch_here() {
    RunState& r = g_run;
    if (*r.pointer == 0 || *r.pointer == '\'') return;
    if (r.debugger_active && r.program_running) debug_statement(4, 0);
    if (run_statement()) r.leave = 1;
}
void run_branch() { run_branch_here(); }

// The false block of a block IF: to its ELSE or END IF.
void skip_false_block() {
    RunState& r = g_run;
    int nesting = 0;
    for (;;) {
        const uint16_t code = NEXTSTATEMENT(0);
        if (code == 0 && *r.pointer == 0 && !r.line->link.next) return;
        if (code == TK_IF) {
            // THEN with nothing (or a remark) after it opens a nested block.
            const char* p = r.pointer;
            const char* end = statement_end(p);
            const char* t = nullptr;
            for (const char* q = p; q < end; q = next_element(q)) {
                if (*q == '"') {
                    for (++q; q < end && *q != '"'; ++q) {
                    }
                    if (q >= end) break;
                    continue;
                }
                if (token_at(q) == TK_THEN) t = q;
            }
            if (t && (t[2] == 0 || t[2] == '\'')) {
                ++nesting;
                r.pointer = t + 2;
            } else {
                r.pointer += std::strlen(r.pointer);  // a single-line IF
            }
        } else if (code == TK_CASE && token_at(r.pointer) == TK_ELSE) {
            r.pointer += 2;
        } else if (code == TK_ELSE && nesting == 0) {
            PROGRAMLINE* line = r.line;
            const char* stored_start = skip_label(line->text);
            if (r.pointer - 2 != stored_start) RAISEKEYWORDERROR(TK_ELSE, qx::msg::kMisplacedCommand);
            crunch_current(line);
            r.pointer = r.line_buffer;
            if (token_at(r.pointer) == TK_ELSE) r.pointer += 2;
            run_branch();
            return;
        } else if (code == 0x800 + TK_IF) {
            if (nesting == 0) {
                continue_here();
                return;
            }
            --nesting;
        }
    }
}

// --- SELECT CASE --------------------------------------------------------------

struct Selector {
    uint16_t type;  // DML_LONG, DML_FLOAT or DML_TEXT
    int32_t l;
    double d;
    std::string text;
};

// Compares the item value at the stack top with the selector: <0, 0, >0.
int compare_item(const Selector& s, uint16_t op) {
    DMLVALUE v = *g_eval.sp;
    uint16_t kind = kind_of(v);
    if ((kind == DML_TEXT) != (s.type == DML_TEXT) || (op == TK_LIKE && s.type != DML_TEXT))
        RAISEKEYWORDERROR(TK_CASE, qx::msg::kDataTypesDontMatch);
    if (s.type == DML_TEXT) {
        std::string item(v.v.str.text ? v.v.str.text : "", v.v.str.len);
        const size_t n = std::max(item.size(), s.text.size());
        for (size_t i = 0; i < n; ++i) {
            if (i >= s.text.size()) return -1;
            if (i >= item.size()) return 1;
            const auto a = static_cast<uint8_t>(s.text[i]), b = static_cast<uint8_t>(item[i]);
            if (a != b) return a < b ? -1 : 1;
        }
        return 0;
    }
    if (kind == DML_DATE || kind == DML_TIME) kind = DML_LONG;
    if (kind == DML_INTEGER) {
        v.v.i32 = v.v.i16;
        kind = DML_LONG;
    }
    if (kind != DML_LONG && kind != DML_FLOAT) RAISEKEYWORDERROR(TK_CASE, qx::msg::kDataTypesDontMatch);
    if (kind == DML_LONG && s.type == DML_LONG) return s.l < v.v.i32 ? -1 : s.l > v.v.i32 ? 1 : 0;
    const double a = s.type == DML_LONG ? s.l : s.d;
    const double b = kind == DML_LONG ? v.v.i32 : v.v.real;
    return a < b ? -1 : a > b ? 1 : 0;
}

bool like_item(const Selector& s) {
    const DMLVALUE& v = *g_eval.sp;
    if (kind_of(v) != DML_TEXT || s.type != DML_TEXT) RAISEKEYWORDERROR(TK_CASE, qx::msg::kDataTypesDontMatch);
    return FILEMATCH(static_cast<uint16_t>(s.text.size()), s.text.data(), v.v.str.len, v.v.str.text) != 0;
}

uint16_t comparison_at(const char* p) {
    const uint16_t t = token_at(p);
    switch (t) {
    case TK_EQ: case TK_NE: case TK_LT: case TK_LE: case TK_GT: case TK_GE: case TK_LIKE: return t;
    default: return 0;
    }
}

bool holds(uint16_t op, int order) {
    switch (op) {
    case TK_NE: return order != 0;
    case TK_LT: return order < 0;
    case TK_LE: return order <= 0;
    case TK_GT: return order > 0;
    case TK_GE: return order >= 0;
    default: return order == 0;
    }
}

// Tests the items of the CASE at the pointer: true on a match, the pointer
// then behind the CASE statement.
bool case_matches(const Selector& s) {
    RunState& r = g_run;
    continue_here();
    if (TESTKEYWORD(TK_ELSE)) return true;
    for (;;) {
        const bool is = TESTKEYWORD(TK_IS) != 0;
        const uint16_t op = comparison_at(r.pointer);
        if (op) r.pointer += 2;
        else if (is) RAISEERRORTEXT(">, >=, <, <=, =, <>", qx::msg::kRequiredInStatement);
        r.pointer = EVALEXPR(r.pointer);
        bool match;
        if (token_at(r.pointer) == TK_TO) {
            if (is || op) RAISEKEYWORDERROR(TK_TO, qx::msg::kMisplacedCommand);
            const bool low = compare_item(s, TK_GE) >= 0;
            r.pointer = EVALEXPR(r.pointer + 2);
            match = low && compare_item(s, TK_LE) <= 0;
        } else if (op == TK_LIKE) {
            match = like_item(s);
        } else {
            match = holds(op ? op : uint16_t(TK_EQ), compare_item(s, op));
        }
        if (match) {
            r.pointer = statement_end(r.pointer);
            return true;
        }
        if (*r.pointer != ',') return false;
        ++r.pointer;
    }
}

// From a CASE met while running: to the END SELECT of its block.
void skip_to_end_select(PROGRAMLINE* start) {
    RunState& r = g_run;
    const uint16_t start_rest = buffer_rest(start);
    int nesting = 0;
    for (;;) {
        const uint16_t code = NEXTSTATEMENT(0);
        if (code == 0 && *r.pointer == 0 && !r.line->link.next) {
            crunch_current(start, start_rest);
            r.pointer = "";
            RAISEERROR(qx::msg::kEndSelectMissingFromSelectCase);
        }
        if (code == TK_SELECT && token_at(r.pointer) == TK_CASE) ++nesting;
        else if (code == 0x800 + TK_SELECT || code == 0x800 + TK_CASE) {
            if (nesting-- == 0) break;
        }
    }
    continue_here();
}

}  // namespace

}  // namespace qx::interp

using namespace qx::interp;

void STMTGOTO(void) { goto_label(); }

void STMTGOSUB(void) { gosub_label(); }

void STMTRETURN(void) {
    if (POPRETURNFRAME(FRAME_GOSUB, 1)) RAISEERROR(qx::msg::kReturnWithoutGosub);
}

void STMTON(void) {
    RunState& r = g_run;
    if (TESTKEYWORD(TK_ERROR)) {
        if (!TESTKEYWORD(TK_GOTO)) {
            if (r.handler_state) r.handler_state = 0;
            return;  // disarmed; what follows meets the statement-end test
        }
        if (ATSTMTEND()) RAISEERROR(qx::msg::kInvalidStatementEnding);
        PROGRAMLINE* line = FINDLABEL(r.program, LABEL_LINE);
        PROGRAMRECORD* owner = r.program;
        if (!line) {
            for (LISTNODE* n = program_list()->first; n && !line; n = n->next) {
                auto* p = reinterpret_cast<PROGRAMRECORD*>(n);
                if (p == r.program || (p->flags & PRG_HIDDEN)) continue;
                line = FINDLABEL(p, LABEL_LINE);
                owner = p;
            }
        }
        if (!line) UNDEFINEDNAMEERROR(LABEL_LINE);
        r.handler_program = owner;
        r.handler_line = line;
        r.handler_state = 1;
        return;
    }
    const uint16_t n = selector_number();
    const bool gosub = TESTKEYWORD(TK_GOSUB) != 0;
    if (!gosub && !TESTKEYWORD(TK_GOTO)) RAISEERROR(qx::msg::kGosubOrGotoRequiredInStatement);
    if (n == 0) {
        r.pointer = statement_end(r.pointer);
        return;
    }
    for (uint16_t i = 1; i < n; ++i) {
        while (*r.pointer == ' ') ++r.pointer;
        const char* start = r.pointer;
        while (NATCLASSTABLE[static_cast<uint8_t>(*r.pointer)] &
               (CHARCLASS_UPPER | CHARCLASS_LOWER | CHARCLASS_DIGIT))
            ++r.pointer;
        if (r.pointer == start || ATSTMTEND()) {
            r.pointer = statement_end(r.pointer);
            return;
        }
        while (*r.pointer == ' ') ++r.pointer;
        if (*r.pointer == ',') ++r.pointer;
    }
    while (*r.pointer == ' ') ++r.pointer;
    if (ATSTMTEND()) return;
    if (gosub) gosub_label();
    else goto_label();
}

void STMTRESUME(void) {
    RunState& r = g_run;
    if (!r.error_line) RAISEERROR(qx::msg::kResumeWithoutError);
    const auto take_error_program = [&] {
        if (r.error_program && r.error_program != r.program) {
            GETPROGRAM(GP_GIVEN, r.error_program, 0);
            debug_notify(4);
        }
    };
    if (TESTKEYWORD(TK_NEXT)) {
        take_error_program();
        r.line = r.error_line;
        r.pointer = "";
    } else if (ATSTMTEND()) {
        take_error_program();
        jump_to_line(r.error_line);
    } else {
        goto_label();
    }
    r.handler_state = 1;
    r.error_line = nullptr;
    r.error_program = nullptr;
}

void STMTWHILE(void) {
    RunState& r = g_run;
    const char* condition = r.pointer;
    if (loop_condition()) {
        push_while(condition);
        return;
    }
    skip_to_wend();
}

void STMTWEND(void) {
    RunState& r = g_run;
    WHILEFRAME* w = newest_while();
    if (!w || w->procedure_depth != r.procedure_depth) RAISEERROR(qx::msg::kWendWithoutWhile);
    PROGRAMLINE* kept_line = r.line;
    const uint16_t kept_rest = buffer_rest(kept_line);
    const char* kept_pointer = r.pointer;
    if (!buffer_holds(w->line, w->rest)) crunch_current(w->line, w->rest);
    r.pointer = w->condition;
    if (loop_condition()) return;
    pop_while();
    if (!buffer_holds(kept_line, kept_rest)) crunch_current(kept_line, kept_rest);
    r.pointer = kept_pointer;
}

namespace {

// ---- FOR on an object variable: the counter is its object's default member ----

bool object_counter(const VARRECORD* var) { return kind_of(var->value) & (DML_OBJECT | DML_OBJECT2); }

// The default member's value, read and written; errors name the variable.
DMLVALUE counter_value(VARRECORD* var) {
    DMLVALUE v = var->value;
    if (uint16_t e = qx::objects::object_value(&v)) RAISEERRORTEXT(var->name, e);
    v.type = kind_of(v);
    return v;
}
void set_counter(VARRECORD* var, const DMLVALUE& value) {
    if (uint16_t e = qx::objects::store_object(var, &value)) RAISEERRORTEXT(var->name, e);
}
// "= start" into the default member.
void start_counter(VARRECORD* var) {
    EXPECTKEYWORD(TK_EQ);
    if (uint16_t e = qx::objects::let_default(var)) RAISEERRORTEXT(var->name, e);
}

}  // namespace

void STMTFOR(void) {
    RunState& r = g_run;
    const char* named = r.pointer;
    VARRECORD* var = PARSEVARIABLE();
    // The values are evaluated with the counter held: a procedure they call
    // may remove it.
    const HeldVariable held = hold_variable(var, named);
    if (kind_of(var->value) == DML_TEXT) RAISEERRORTEXT(var->name, qx::msg::kInvalidNumericParameter);
    const bool object = object_counter(var);
    if (object) {
        start_counter(var);
    } else {
        EXPECTKEYWORD(TK_EQ);
        r.pointer = EVALEXPR(r.pointer);
        STOREVAR(held_variable(held), g_eval.sp, 0);
    }
    EXPECTKEYWORD(TK_TO);

    std::vector<FORFRAME>& fors = for_frames();
    size_t at = fors.size();
    for (size_t i = 0; i < fors.size(); ++i)
        if (fors[i].variable == var) at = i;
    if (at < fors.size()) {
        fors.resize(at + 1);
    } else {
        fors.push_back(FORFRAME{});
        at = fors.size() - 1;
    }
    fors[at].variable = var;
    fors[at].procedure_depth = r.procedure_depth;

    // A procedure the values call may push loops of its own (moving the
    // frames) and drop them again: the frame is found by its place after.
    r.pointer = EVALEXPR(r.pointer);
    DMLVALUE end = number_value();
    DMLVALUE step{};
    step.type = DML_INTEGER;
    step.v.i16 = 1;
    if (TESTKEYWORD(TK_STEP)) {
        r.pointer = EVALEXPR(r.pointer);
        step = number_value();
    }
    held_variable(held);
    const uint16_t type = object ? loop_type(counter_value(var).type, false, end, step)
                                 : loop_type(kind_of(var->value), var->flags & VAR_TYPED, end, step);
    convert_or_raise(end, type);
    convert_or_raise(step, type);
    if (at >= fors.size() || fors[at].variable != var) RAISEERROR(qx::msg::kNextWithoutFor);
    FORFRAME& f = fors[at];
    f.end = end;
    f.step = step;
    f.line = r.line;
    f.statement_index = static_cast<uint8_t>(r.statement_counter - 1);
    f.rest = buffer_rest(r.line);
    f.loop_back = (*r.pointer == 0 || *r.pointer == '\'') ? nullptr : r.pointer;
}

namespace {

// NEXT the general way, from the newest loop on.
// Kept out of STMTNEXT, whose counter step runs each pass: inlined, strings bench 2 to 4% slower.
[[gnu::noinline]] void next_loops(std::vector<FORFRAME>& fors) {
    RunState& r = g_run;
    for (;;) {
        if (fors.empty() || fors.back().procedure_depth != r.procedure_depth) RAISEERROR(qx::msg::kNextWithoutFor);
        FORFRAME& f = fors.back();
        if (!f.variable) {  // its counter was freed during the loop
            fors.pop_back();
            RAISEERROR(qx::msg::kNextWithoutFor);
        }
        if (token_at(r.pointer) == kRefVariable) {
            VARRECORD* named = variable_at(r.pointer);
            if (named != f.variable) RAISEERROR(qx::msg::kNextWithoutFor);
            r.pointer += kRefSize;
        }
        VARRECORD* var = f.variable;
        const bool object = object_counter(var);
        DMLVALUE value = object ? counter_value(var) : var->value;
        value.type = kind_of(value);
        if (value.type == DML_DATE || value.type == DML_TIME) value.type = DML_LONG;
        if (value.type != f.step.type) {
            uint16_t common = value.type;
            if (f.step.type == DML_FLOAT) common = DML_FLOAT;
            else if (f.step.type == DML_LONG && value.type != DML_FLOAT) common = DML_LONG;
            convert_or_raise(value, common);
            convert_or_raise(f.step, common);
            convert_or_raise(f.end, common);
        }
        bool ended = false;
        switch (value.type) {
        case DML_INTEGER: {
            const int32_t sum = int32_t(value.v.i16) + f.step.v.i16;
            if (sum < INT16_MIN || sum > INT16_MAX) RAISEERROR(qx::msg::kNumberOutOfRange);
            value.v.i16 = static_cast<int16_t>(sum);
            ended = value.v.i16 != f.end.v.i16 && sign(int64_t(f.end.v.i16) - value.v.i16) != sign(f.step.v.i16);
            break;
        }
        case DML_LONG: {
            // Past the kind's range the counter overflows, as an integer's does.
            if (__builtin_add_overflow(value.v.i32, f.step.v.i32, &value.v.i32)) RAISEERROR(qx::msg::kNumberOutOfRange);
            ended = value.v.i32 != f.end.v.i32 && sign(int64_t(f.end.v.i32) - value.v.i32) != sign(f.step.v.i32);
            break;
        }
        case DML_FLOAT:
            value.v.real += f.step.v.real;
            ended = (f.step.v.real > 0 && value.v.real > f.end.v.real) ||
                    (f.step.v.real < 0 && value.v.real < f.end.v.real);
            break;
        default: RAISEERRORTEXT(var->name, qx::msg::kInvalidNumericParameter);
        }
        if (object) {
            set_counter(var, value);
        } else if (var->value.type == value.type && g_fast_paths) {  // a number of its own kind: STOREVAR's plain store, by its part
            var->flags &= static_cast<uint8_t>(~VAR_STORED);
            if (value.type == DML_INTEGER) var->value.v.i16 = value.v.i16;
            else if (value.type == DML_LONG) var->value.v.i32 = value.v.i32;
            else var->value.v.real = value.v.real;
        } else {
            STOREVAR(var, &value, 0);
        }
        if (!ended) {
            PROGRAMLINE* line = f.line;
            const char* back = f.loop_back;
            // A FOR that ends its line needs no crunch: the line after it comes next.
            if (back && !buffer_holds(line, f.rest) && r.program_running) crunch_current(line, f.rest);
            r.line = line;
            r.pointer = back ? back : "";
            return;
        }
        fors.pop_back();
        if (*r.pointer != ',') return;
        ++r.pointer;
    }
}

}  // namespace

namespace {

// The variable named at p (a variable reference), remembered by its id
// while no id is released; places of locals are looked up every time.
struct NamedCounter {
    uint32_t id = 0;
    uint32_t releases = 0;
    VARRECORD* variable = nullptr;
};
NamedCounter g_named;

// Kept out of STMTNEXT, whose counter step runs each pass: inlined, strings bench 2 to 4% slower.
[[gnu::noinline]] VARRECORD* look_up_named(const char* p, uint32_t id) {
    VARRECORD* v = variable_at(p);
    if (id < QXREF_LOCAL_PLACES) g_named = NamedCounter{id, ids::release_count(), v};
    return v;
}

inline VARRECORD* named_at(const char* p) {
    const uint32_t id = qx::ref_get(reinterpret_cast<const uint8_t*>(p) + 2);
    if (id && id == g_named.id && g_named.releases == ids::release_count()) return g_named.variable;
    return look_up_named(p, id);
}

// The loop goes on at its FOR line, which is made current again.
// Kept out of STMTNEXT, whose counter step runs each pass: inlined, strings bench 2 to 4% slower.
[[gnu::noinline]] void loop_back_to(PROGRAMLINE* line, uint16_t rest, const char* back) {
    RunState& r = g_run;
    crunch_current(line, rest);
    r.line = line;
    r.pointer = back;
}

// The newest loop has ended: NEXT goes on with the next variable it names.
// Kept out of STMTNEXT, whose counter step runs each pass: inlined, strings bench 2 to 4% slower.
[[gnu::noinline]] void loop_ended(std::vector<FORFRAME>& fors) {
    RunState& r = g_run;
    fors.pop_back();
    if (*r.pointer != ',') return;
    ++r.pointer;
    next_loops(fors);
}

}  // namespace

void STMTNEXT(void) {
    RunState& r = g_run;
    std::vector<FORFRAME>& fors = for_frames();
    // The newest loop counting a long in a long variable: the general way's
    // steps for that kind, in place.
    if (fors.empty() || !g_fast_paths) return next_loops(fors);
    FORFRAME& f = fors.back();
    VARRECORD* var = f.variable;
    if (!var || f.procedure_depth != r.procedure_depth || var->value.type != DML_LONG || f.step.type != DML_LONG)
        return next_loops(fors);
    if (token_at(r.pointer) == kRefVariable) {
        if (named_at(r.pointer) != var) RAISEERROR(qx::msg::kNextWithoutFor);
        r.pointer += kRefSize;
    }
    int32_t value;
    if (__builtin_add_overflow(var->value.v.i32, f.step.v.i32, &value)) RAISEERROR(qx::msg::kNumberOutOfRange);
    const bool ended = value != f.end.v.i32 && sign(int64_t(f.end.v.i32) - value) != sign(f.step.v.i32);
    var->flags &= static_cast<uint8_t>(~VAR_STORED);
    var->value.v.i32 = value;
    if (ended) return loop_ended(fors);
    PROGRAMLINE* line = f.line;
    const char* back = f.loop_back;
    // A FOR that ends its line needs no crunch: the line after it comes next.
    if (back && !buffer_holds(line, f.rest) && r.program_running) return loop_back_to(line, f.rest, back);
    r.line = line;
    r.pointer = back ? back : "";
}

namespace {

// The rest of an IF behind its condition.
inline void if_rest(bool truth) {
    RunState& r = g_run;
    if (!take_keyword(r.pointer, TK_THEN) && token_at(r.pointer) != TK_GOTO) RAISEERROR(qx::msg::kThenOrGotoRequiredInStatement);
    const char c = *r.pointer;
    if (c == 0 || c == '\'') {
        if (!truth) skip_false_block();
        return;
    }
    if (!truth) {
        r.pointer = false_branch_end(r.pointer);
        if (!take_keyword(r.pointer, TK_ELSE)) return;
    }
    run_branch_here();
}

}  // namespace

void STMTIF(void) { if_rest(if_condition()); }

void STMTSELECTCASE(void) {
    RunState& r = g_run;
    PROGRAMLINE* select_line = r.line;
    const uint16_t select_rest = buffer_rest(select_line);
    r.pointer = EVALEXPR(r.pointer);
    const DMLVALUE& v = *g_eval.sp;
    Selector s{};
    switch (kind_of(v)) {
    case DML_INTEGER: s.type = DML_LONG; s.l = v.v.i16; break;
    case DML_LONG:
    case DML_DATE:
    case DML_TIME: s.type = DML_LONG; s.l = v.v.i32; break;
    case DML_FLOAT: s.type = DML_FLOAT; s.d = v.v.real; break;
    case DML_TEXT:
        if (check_stack()) RAISEERROR(qx::msg::kCantCreateANewObjectOrStartObject);
        s.type = DML_TEXT;
        s.text.assign(v.v.str.text ? v.v.str.text : "", v.v.str.len);
        break;
    default: RAISEERROR(qx::msg::kDataTypesDontMatch);
    }
    uint16_t code;
    do {
        code = NEXTSTATEMENT(0);
    } while (code == 0xFFFF && *r.pointer == 0 && r.line->link.next);
    if (code != TK_CASE) RAISEERROR(qx::msg::kCaseRequiredAfterSelectCase);
    int nesting = 0;
    for (;;) {
        if (code == 0 && *r.pointer == 0 && !r.line->link.next) {
            crunch_current(select_line, select_rest);
            r.pointer = "";
            RAISEERROR(qx::msg::kEndSelectMissingFromSelectCase);
        }
        if (code == TK_SELECT && token_at(r.pointer) == TK_CASE) {
            ++nesting;
        } else if (code == 0x800 + TK_SELECT || code == 0x800 + TK_CASE) {
            if (nesting-- == 0) {
                continue_here();
                return;
            }
        } else if (code == TK_CASE && nesting == 0) {
            if (case_matches(s)) return;
        }
        code = NEXTSTATEMENT(0);
    }
}

void STMTCASE(void) { skip_to_end_select(g_run.line); }

void STMTEND(void) {
    RunState& r = g_run;
    if (ATSTMTEND()) STOPPROGRAM(ERR_STOP);
    const uint16_t word = token_at(r.pointer);
    switch (word) {
    case TK_WHILE: {
        r.pointer += 2;
        WHILEFRAME* w = newest_while();
        if (!w || w->procedure_depth != r.procedure_depth) RAISEERROR(qx::msg::kWendWithoutWhile);
        skip_to_wend();
        pop_while();
        return;
    }
    case TK_IF:
    case TK_SELECT:
    case TK_CASE: r.pointer += 2; return;
    case TK_REPLICATE:
        r.pointer += 2;
        qx::formview::end_replicate();
        return;
    default: break;
    }
    if (word) RAISEKEYWORDERROR(word, qx::msg::kMisplacedCommand);
    RAISEERROR(qx::msg::kInvalidStatementEnding);
}

void STMTREM(void) { g_run.pointer += std::strlen(g_run.pointer); }

namespace qx::interp {

void clear_flow_stacks() {
    CLEARFLOWSTACKS();
    EXECDROPALL();
    RESETPROCEDURES();
}

}  // namespace qx::interp
