// The expression evaluator: the value stack, the walk over operands and
// operators, the operand readers and the argument readers of statements.
#include "interp/evaluator.h"

#include "interp/channels.h"
#include "interp/arguments.h"
#include "interp/arrays.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "formview/formview.h"
#include "interp/convert.h"
#include "interp/crunched.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/lineform.h"
#include "interp/numops.h"
#include "interp/services.h"
#include "interp/variables.h"
#include "qx/util_string.h"
#include "qx/cruncher.h"
#include "qx/media.h"
#include "qx/msgnum.h"
#include "qx/reftable.h"
#include "qx/util_dos.h"
#include "exchange/exchange.h"
#include "objects/objects.h"

namespace qx::interp {

EVALCONTEXT g_eval{};
uint16_t g_eval_nesting = 0;
char g_text_buffer[kMaxText + 1];
TextArenaPosition g_arena_at{};

namespace {

// The text arena: chunks that never move, so that texts on the value stack
// and in the callers' hands stay where they are until the arena is rewound.
class TextArena {
public:
    char* take(size_t n) {
        if (n > kChunk) return nullptr;  // no text of the language is that long
        TextArenaPosition& at = g_arena_at;
        if (chunks_.empty() || at.used + n > kChunk) {
            if (at.current + 1 < chunks_.size() && !chunks_.empty()) {
                ++at.current;
            } else {
                if (chunks_.size() >= kMaxChunks) return nullptr;
                chunks_.push_back(std::make_unique<char[]>(kChunk));
                at.current = chunks_.size() - 1;
            }
            at.used = 0;
        }
        char* p = chunks_[at.current].get() + at.used;
        at.used += n;
        return p;
    }
    // Extends the text at p (n bytes long) in place by more bytes when it is
    // the last thing taken and the chunk has room.
    bool extend(const char* p, size_t n, size_t more) {
        TextArenaPosition& at = g_arena_at;
        if (chunks_.empty()) return false;
        const char* top = chunks_[at.current].get() + at.used;
        if (p + n != top || at.used + more > kChunk) return false;
        at.used += more;
        return true;
    }

private:
    static constexpr size_t kChunk = 16384;    // holds several texts of the longest kind
    static constexpr size_t kMaxChunks = 1024;  // 16 MB at most
    std::vector<std::unique_ptr<char[]>> chunks_;
};

TextArena g_arena;


constexpr uint8_t kPrecedence[18] = {0, 3, 3, 5, 5, 1, 1, 2, 2, 2, 2, 6, 0, 0, 1, 4, 1, 0};

bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }  // the digit class

// A whole number of up to five digits at p, read as the literal reader
// would read it: its length, or 0 when the literal is another kind.
inline int short_whole(const uint8_t* p, DMLVALUE* v) {
    int32_t n = 0;
    int k = 0;
    while (k < 5 && is_digit(p[k])) n = n * 10 + (p[k++] - '0');
    if (!k || is_digit(p[k]) || p[k] == '.' || p[k] == 'e') return 0;
    if (n <= INT16_MAX) {
        v->type = DML_INTEGER;
        v->v.i16 = static_cast<int16_t>(n);
    } else {
        v->type = DML_LONG;
        v->v.i32 = n;
    }
    return k;
}

// Tokens that may pair with '*' as an outer-join comparison.
constexpr uint32_t kJoinable = 1u << TK_TIMES | 1u << TK_NE | 1u << TK_EQ | 1u << TK_GE | 1u << TK_GT | 1u << TK_LE |
                               1u << TK_LT | 1u << TK_LIKE;
bool joinable(uint8_t id) { return id < 32 && (kJoinable >> id & 1u); }

uint16_t negate(DMLVALUE& v) {
    switch (v.type) {
    case DML_INTEGER: v.v.i16 = static_cast<int16_t>(-static_cast<uint16_t>(v.v.i16)); return 0;
    case DML_LONG:
    case DML_DATE:
    case DML_TIME: v.v.i32 = static_cast<int32_t>(-static_cast<uint32_t>(v.v.i32)); return 0;
    case DML_FLOAT: v.v.real = -v.v.real; return 0;
    case DML_TEXT: return qx::msg::kOperatorNotAllowedWithText;
    default: return qx::msg::kTypeMismatchInvalidUseOfObject;
    }
}

uint16_t complement(DMLVALUE& v) {
    switch (v.type) {
    case DML_INTEGER: v.v.i16 = static_cast<int16_t>(~v.v.i16); return 0;
    case DML_LONG:
    case DML_DATE:
    case DML_TIME: v.v.i32 = ~v.v.i32; return 0;
    case DML_FLOAT: v.v.real = -(v.v.real + 1); return 0;
    case DML_TEXT: return qx::msg::kFunctionNotAllowedWithText;
    default: return qx::msg::kTypeMismatchInvalidUseOfObject;
    }
}

// The current value of a field's element.
void field_value(FIELDREC* field, uint16_t element, DMLVALUE* value) {
    DMLVALUE v{};
    const uint8_t kind = field->attr & FA_TYPEMASK;
    v.type = kind;
    const uint8_t* image = field->value;
    switch (kind) {
    case FA_TEXT: {
        const uint16_t room = field->format.text.length;
        const char* text = image ? reinterpret_cast<const char*>(image) + (room + 1u) * element : "";
        v.v.str.text = const_cast<char*>(text);
        v.v.str.len = static_cast<uint16_t>(image ? strnlen(text, room) : 0);
        break;
    }
    case FA_REAL: v.v.real = 0; if (image) std::memcpy(&v.v.real, image, 8); break;
    case FA_INT16: v.v.i16 = 0; if (image) std::memcpy(&v.v.i16, image, 2); break;
    default: v.v.i32 = 0; if (image) std::memcpy(&v.v.i32, image, 4); break;
    }
    *value = v;
}

// A field reference at *code (on its 0xFF) with an optional element subscript.
// A rare operand kept out of EVALUATE's walk: inlined, these readers cost the benches 2.5 to 3%.
[[gnu::noinline]] uint16_t field_operand(EVALCONTEXT* c, const char** code, DMLVALUE* value) {
    FIELDREC* field = static_cast<FIELDREC*>(reference_at(*code, QXREF_FIELD));
    *code += kRefSize;
    if (!field) return qx::msg::kFieldNotDefined;
    uint16_t element = 0;
    if (**code == '(' && (field->attr & FA_TYPEMASK) == FA_TEXT) {
        ++*code;
        if (c->sp == c->slots) return qx::msg::kFormulaTooComplex;
        DMLVALUE* slot = --c->sp;
        uint16_t err = EVALUATE(c, code, &slot);
        c->sp = slot + 1;
        if (err) return err;
        if (**code != ')') return qx::msg::kClosingParenthesisMissing;
        ++*code;
        double index = 0;
        switch (slot->type) {
        case DML_INTEGER: index = slot->v.i16; break;
        case DML_LONG: case DML_DATE: case DML_TIME: index = slot->v.i32; break;
        case DML_FLOAT: index = std::trunc(slot->v.real); break;
        default: c->error_field = field; return qx::msg::kSubscriptNotNumeric;
        }
        const uint8_t count = field->format.text.count ? field->format.text.count : 1;
        if (index < 0 || index >= count) {
            c->error_field = field;
            return qx::msg::kInvalidSubscriptForArray;
        }
        element = static_cast<uint16_t>(index);
    }
    field_value(field, element, value);
    return 0;
}

// The variable at *code (its record looked up already, null when released).
inline uint16_t variable_operand(EVALCONTEXT* c, const char** code, DMLVALUE** value,
                                                      VARRECORD* variable) {
    *code += kRefSize;
    if (!variable) return qx::msg::kVariableNotDefined;
    if (**code == '(') {
        if (!c->array_function) return qx::msg::kInvalidStatement;
        // An element of one of the program's arrays with plain subscripts,
        // read in place; anything else through the callback.
        if (c->array_function == EXARRAYFUNCCALLBACK && g_fast_paths) {
            if (!variable->array) return callback_call(code, value, variable);
            // The callback reads under a trap of its own: with none left it
            // answers 278, and so does this.
            if (const uint32_t n = g_trap_depth < kMaxTraps ? arrays::plain_element(code, variable->array) : 0) {
                arrays::element_value(variable->array, n - 1, *value);
                return 0;
            }
        }
        return c->array_function(code, value, variable);
    }
    **value = variable->value;
    if (variable->value.type & (DML_OBJECT | DML_OBJECT2)) {
        return qx::objects::object_value(*value);
    }
    return 0;
}

// A rare operand kept out of EVALUATE's walk: inlined, these readers cost the benches 2.5 to 3%.
[[gnu::noinline]] uint16_t current_directory(DMLVALUE* value) {
    uint16_t drive = 0;
    DOSGETDRIVE(&drive);
    char dir[80] = {};
    if (DOSGETCURDIR(0, dir)) dir[0] = 0;
    char text[90];
    text[0] = static_cast<char>('A' + drive);
    text[1] = ':';
    text[2] = '\\';
    std::strcpy(text + 3, dir);
    return make_text(value, text, static_cast<uint16_t>(std::strlen(text)));
}

uint16_t statistic_of(uint16_t token) {
    switch (token) {
    case TK_SUM: return RS_SUM;
    case TK_COUNT: return RS_COUNT;
    case TK_MEAN:
    case TK_AVG: return RS_AVG;
    case TK_MAX: return RS_MAX;
    case TK_MIN: return RS_MIN;
    case TK_VAR: return RS_VAR;
    case TK_SD: return RS_SD;
    default: return 0;
    }
}

// An aggregate: "(" [ALL] field ")"; with a report group current also a
// quoted total name, and COUNT alone for the group's records. Without a
// group the rows of the current form are totalled.
// A rare operand kept out of EVALUATE's walk: inlined, these readers cost the benches 2.5 to 3%.
[[gnu::noinline]] uint16_t aggregate_operand(const char** code, uint16_t token, DMLVALUE* v) {
    const char* p = *code;
    const bool grouped = qx::exchange::current_group() != nullptr;
    if (*p != '(') {
        if (!grouped || token != TK_COUNT) return qx::msg::kInvalidParameter;
        bool taken = false;
        return qx::exchange::group_aggregate(nullptr, nullptr, RS_COUNT, false, v, &taken);
    }
    ++p;
    bool all = false;
    if (token_at(p) == TK_ALL) {
        all = true;
        p = next_element(p);
    }
    const uint16_t ref = token_at(p);
    if (grouped && (*p == ')' || *p == '"')) {
        std::string name;
        if (*p == '"') {
            const char* end = std::strchr(p + 1, '"');
            if (!end) return qx::msg::kIncorrectFunctionArgument;
            name.assign(p + 1, size_t(end - p - 1));
            p = end + 1;
        }
        if (*p != ')') return qx::msg::kInvalidParameter;
        *code = p + 1;
        bool taken = false;
        return qx::exchange::group_aggregate(nullptr, name.empty() ? nullptr : name.c_str(), statistic_of(token), all,
                                             v, &taken);
    }
    if (ref != kRefField && ref != kRefQualField) return grouped ? qx::msg::kIncorrectFunctionArgument : qx::msg::kInvalidParameter;
    auto* field = static_cast<FIELDREC*>(reference_at(p, QXREF_FIELD));
    p += kRefSize;
    if (*p != ')') return qx::msg::kInvalidParameter;
    *code = p + 1;
    if (grouped) {
        bool taken = false;
        return qx::exchange::group_aggregate(field, nullptr, statistic_of(token), all, v, &taken);
    }
    return FORMAGGREGATE(field, token, v);
}

// GROUP: the current report group's value, empty text when none.
// A rare operand kept out of EVALUATE's walk: inlined, these readers cost the benches 2.5 to 3%.
[[gnu::noinline]] uint16_t group_operand(DMLVALUE* v) {
    std::string keep;
    const DMLVALUE g = qx::exchange::group_value(keep);
    if ((g.type & ~DML_EMPTY) == DML_TEXT) return make_text(v, keep.data(), uint16_t(keep.size()));
    *v = g;
    return 0;
}

// A built-in function call at *code, run as part of a running program.
inline uint16_t function_operand(EVALCONTEXT* c, const char** code, DMLVALUE** value) {
    const uint16_t saved = g_run.run_flags;
    g_run.run_flags |= RF_RUNNING;
    const uint16_t err = EVALFUNCTION(c, code, value);
    g_run.run_flags = saved;
    return err;
}

// Reads one operand at *code into **value (its slot taken already).
uint16_t read_operand(EVALCONTEXT* c, const char** code, DMLVALUE** value) {
    const auto* p = reinterpret_cast<const uint8_t*>(*code);
    DMLVALUE* v = *value;
    if (p[0] == '"') return DMLSTROPERAND(code, v);
    if (is_digit(p[0]) || p[0] == '.') {
        if (const int k = g_fast_paths ? short_whole(p, v) : 0) {
            *code += k;
            return 0;
        }
        const uint16_t err = DMLNUMOPERAND(code, v);
        if (!err && v->type == DML_FLOAT && !std::isfinite(v->v.real)) return qx::msg::kNumberOutOfRange;
        return err;
    }
    int size = 0;
    const uint16_t id = token_at(*code, &size);
    if (!id) return qx::msg::kIncompleteStatement;
    switch (id) {
    case kRefField:
    case kRefQualField: return field_operand(c, code, v);
    case kRefVariable: return variable_operand(c, code, value, variable_at(*code));
    default: break;
    }
    const bool paren = (*code)[size] == '(';
    const bool function = (id >= TK_ABS && id <= TK_PAD_S && id != TK_ERRNO && !(id == TK_ROW && !paren)) ||
                          id == TK_IF || id == TK_NEW || id == TK_OPEN || id == TK_MOD || id == TK_IS ||
                          (id >= TK_FILEINFO && id <= TK_EODB && id != TK_RESERVED_248);
    if (function) return function_operand(c, code, value);
    *code += size;
    switch (id) {
    case TK_RESERVED_248: {
        // A total of a form formula: its id follows.
        const uint32_t id = qx::ref_get(reinterpret_cast<const uint8_t*>(*code));
        *code += 4;
        return FORMTOTALVALUE(id, v);
    }
    case TK_PI: v->type = DML_FLOAT; v->v.real = 3.14159265358979; return 0;
    case TK_TODAY: v->type = DML_DATE; FILEGETDATE(&v->v.i32); return 0;
    case TK_NOW: v->type = DML_TIME; FILEGETTIME(&v->v.i32); return 0;
    case TK_ERRNO:
        v->type = DML_INTEGER;
        v->v.i16 = static_cast<int16_t>(c->err_number ? *c->err_number : g_run.err_number);
        return 0;
    case TK_DIRECTORY: return current_directory(v);
    case TK_FILE:
    case TK_INDEX: {
        const WINDOWCONTEXT* window = current_window();
        const FILEOBJECT* file = window ? window->current_file : nullptr;
        const char* name = "";
        if (file && id == TK_FILE) name = file->name;
        else if (file && file->current_index) name = file->current_index->name;
        return make_text(v, name, static_cast<uint16_t>(strnlen(name, 31)));
    }
    case TK_USERNAME: {
        const char* name = user_name();
        return make_text(v, name, static_cast<uint16_t>(strnlen(name, 16)));
    }
    case TK_ERROR:
        if ((c->err_number ? *c->err_number : g_run.err_number) == qx::msg::kProblemSendingMciString) {
            uint32_t mci = 0;
            MCILASTERROR(&mci, nullptr, 0);
            v->type = DML_LONG;
            v->v.i32 = static_cast<int32_t>(mci);
            return 0;
        }
        v->type = DML_INTEGER;
        v->v.i16 = static_cast<int16_t>(last_dos_error());
        return 0;
    default: break;
    }
    switch (id) {
    case TK_FN: return fn_operand(c, code, v);
    case TK_POSITION: return position_operand(c, code, v);
    case TK_CALL: return call_operand(c, code, v);
    case TK_PG: v->type = DML_INTEGER; v->v.i16 = static_cast<int16_t>(qx::exchange::page_number()); return 0;
    case TK_ROW:
        v->type = DML_LONG;
        v->v.i32 = qx::formview::form_row();
        return 0;
    case TK_STATUS: v->type = DML_LONG; v->v.i32 = qx::exchange::sql_status(); return 0;
    case TK_ORDER:
        v->type = DML_INTEGER;
        v->v.i16 = static_cast<int16_t>(qx::formview::entry_order());
        return 0;
    case TK_SUM:
    case TK_COUNT:
    case TK_MEAN:
    case TK_AVG:
    case TK_MAX:
    case TK_MIN:
    case TK_VAR:
    case TK_SD: return aggregate_operand(code, id, v);
    case TK_GROUP: return group_operand(v);
    default: break;
    }
    if (id == kRefLateBound) {
        *code -= size;
        return qx::objects::member_operand(code, v);
    }
    if (id == TK_PRINTER || id == TK_FORM || id == TK_REPORT || id == TK_PAGE || id == TK_SHARE || id == TK_WHERE)
        return system_value(c, id, code, v);
    *code -= size;
    c->error_keyword = id;
    return qx::msg::kMisplacedCommand;
}

}  // namespace

char* take_text(uint16_t n) { return g_arena.take(n ? n : 1); }

uint16_t make_text(DMLVALUE* value, const char* text, uint16_t n) {
    char* p = take_text(n);
    if (!p) return qx::msg::kInsufficientMemory;
    if (n) std::memcpy(p, text, n);
    value->type = DML_TEXT;
    value->v.str.text = p;
    value->v.str.len = n;
    return 0;
}

// l + r into l, as the text operator joins them: the arena's last text
// grows in place, any other is copied with r behind it.
uint16_t join_texts(DMLVALUE& l, const DMLVALUE& r) {
    const uint32_t n = static_cast<uint32_t>(l.v.str.len) + r.v.str.len;
    if (n > kMaxText) return qx::msg::kStringTooLong;
    if (r.v.str.len == 0) return 0;
    char* at;
    if (l.v.str.len && g_arena.extend(l.v.str.text, l.v.str.len, r.v.str.len)) {
        at = l.v.str.text + l.v.str.len;
    } else {
        char* p = take_text(static_cast<uint16_t>(n));
        if (!p) return qx::msg::kInsufficientMemory;
        if (l.v.str.len) std::memcpy(p, l.v.str.text, l.v.str.len);
        at = p + l.v.str.len;
        l.v.str.text = p;
    }
    if (r.v.str.len == 1) *at = r.v.str.text[0];
    else std::memmove(at, r.v.str.text, r.v.str.len);
    l.v.str.len = static_cast<uint16_t>(n);
    return 0;
}

bool extend_text(const DMLVALUE& value, uint16_t more) {
    return g_arena.extend(value.v.str.text, value.v.str.len, more);
}



}  // namespace qx::interp

using namespace qx::interp;

namespace {

// An operator on the two values at top: two plain numbers in place, two
// texts joined in the arena, any other pair through APPLYOPERATORAT.
// Inlined into EVALUATE's walk: as a call, strings and loop benches 7% slower.
[[gnu::always_inline]] inline uint16_t apply_operator(DMLVALUE* top, uint8_t op) {
    if (!g_fast_paths) [[unlikely]]
        return APPLYOPERATORAT(top, op);
    if (numops::is_plain(top[1].type) && numops::is_plain(top[0].type)) return numops::plain_numbers(top[1], top[0], op);
    if (op == TK_PLUS && top[1].type == DML_TEXT && top[0].type == DML_TEXT) return join_texts(top[1], top[0]);
    return APPLYOPERATORAT(top, op);
}

// A call of LEN, ASC, CHR$ or INSTR at p whose arguments are all lone ones
// and whose result follows from them without an error, read in place into
// *out: the length of the call in code, or 0 for the function reader to
// read it from the start.
// *lone is set false when the argument of LEN, ASC or CHR$ is not a lone one.
inline int quick_function(const EVALCONTEXT* c, const char* p, DMLVALUE* out, bool* lone) {
    if (c->sp == c->slots) return 0;  // the reader answers 35
    const auto id = static_cast<uint8_t>(p[1]);
    if (id != TK_LEN && id != TK_ASC && id != TK_CHR_S && id != TK_INSTR) return 0;
    const char* q = p + 3;
    DMLVALUE x;
    if (!lone_argument(q, x)) {
        *lone = id == TK_INSTR;  // INSTR reads its arguments its own way
        return 0;
    }
    if (id == TK_INSTR) {
        DMLVALUE y;
        if (x.type != DML_TEXT || *q != ',') return 0;
        ++q;
        if (!lone_argument(q, y) || y.type != DML_TEXT || *q != ')') return 0;
        const std::string_view hay(x.v.str.text, x.v.str.len), needle(y.v.str.text, y.v.str.len);
        const size_t at = needle.size() == 1 ? hay.find(needle[0]) : hay.find(needle);
        set_count(out, at == std::string_view::npos ? 0 : at + 1);
        return static_cast<int>(q + 1 - p);
    }
    if (*q != ')') return 0;
    if (id == TK_CHR_S) return character_of(x, out) ? static_cast<int>(q + 1 - p) : 0;
    if (x.type != DML_TEXT) return 0;
    set_count(out, id == TK_LEN ? x.v.str.len : x.v.str.len ? static_cast<uint8_t>(x.v.str.text[0]) : 0);
    return static_cast<int>(q + 1 - p);
}

// The one operator left pending at the end of a walk, on the two values at
// sp, the result into sp[1] and the top moved there.
// Inlined into the walk's end: as a call, strings bench 8% slower, 1.6 to 2.6% more instructions.
[[gnu::always_inline]] inline uint16_t last_operator(EVALCONTEXT* c, DMLVALUE* sp, uint8_t op) {
    uint16_t err = 0;
    const uint16_t lt = sp[1].type, rt = sp[0].type;
    // A sum, a difference (the operators begin at +) or a comparison of two
    // integers or longs, as plain_numbers makes it for them: a long on
    // either side makes a sum a float; a comparison gives its truth.
    if ((op <= TK_MINUS || numops::is_comparison(op)) && (lt == DML_INTEGER || lt == DML_LONG) &&
        (rt == DML_INTEGER || rt == DML_LONG)) {
        const int32_t a = lt == DML_INTEGER ? sp[1].v.i16 : sp[1].v.i32;
        const int32_t b = rt == DML_INTEGER ? sp[0].v.i16 : sp[0].v.i32;
        if (op <= TK_MINUS) numops::sum_of_wholes(sp[1], a, b, lt == DML_LONG || rt == DML_LONG, op);
        else numops::set_truth(sp[1], numops::compare(op, numops::order_of(a, b)));
    } else {
        err = apply_operator(sp, op);
    }
    if (!err) c->sp = sp + 1;
    return err;
}

// An operator token at p: from + to the last reserved one.
inline bool operator_at(const char* p) {
    const auto b1 = static_cast<uint8_t>(p[1]);
    return static_cast<uint8_t>(p[0]) == kTokenLead && b1 >= TK_PLUS && b1 <= TK_RESERVED_17;
}

// A variable reference at p with no '(' behind it (p + kRefSize readable).
inline bool lone_variable_at(const char* p) {
    return static_cast<uint8_t>(p[0]) == kTokenLead && static_cast<uint8_t>(p[1]) == kRefVariable &&
           p[kRefSize] != '(';
}

// The shape of the expression an evaluation at p begins, while the line
// buffer holds the bytes of a kept binding and p lies in them; else null.
inline const ExprShape* shape_at(const char* p) {
    const BufferView& b = *g_buffer_view;
    const uintptr_t offset = reinterpret_cast<uintptr_t>(p) - b.origin;
    if (offset >= b.size) return nullptr;
    const uint8_t i = b.index[offset];
    return i ? &b.shapes[i - 1u] : nullptr;
}

// A variable's value as the walk takes it into an entry: not an object, the
// transient mark dropped.
inline bool plain_variable_value(const VARRECORD* v, DMLVALUE* slot) {
    if (!v || (v->value.type & (DML_OBJECT | DML_OBJECT2))) return false;
    *slot = v->value;
    if (slot->type & DML_TRANSIENT) slot->type &= static_cast<uint16_t>(~DML_TRANSIENT);
    return true;
}

}  // namespace

namespace qx::interp {

bool expression_shape(const char* p, const char* end, ExprShape& out) {
    // v, op and the first byte of b.
    if (end - p < kRefSize + 3 || !lone_variable_at(p) || !operator_at(p + kRefSize)) return false;
    const char* q = p + kRefSize + 2;
    ExprShape s;
    s.op = static_cast<uint8_t>(p[kRefSize + 1]);
    static_assert(kRefVariable > TK_LIKE, "a variable behind an operator makes no outer join");
    if (static_cast<uint8_t>(q[0]) == kTokenLead) {
        if (end - q < kRefSize + 1 || !lone_variable_at(q)) return false;
        s.b_variable = true;
        q += kRefSize;
    } else {
        // short_whole stops at the NUL, which lies before end.
        const int k = is_digit(static_cast<uint8_t>(q[0])) ? short_whole(reinterpret_cast<const uint8_t*>(q), &s.b) : 0;
        if (!k) return false;
        q += k;
    }
    if (q >= end || (static_cast<uint8_t>(q[0]) == kTokenLead && (end - q < 2 || operator_at(q)))) return false;
    s.length = static_cast<uint8_t>(q - p);
    out = s;
    return true;
}

}  // namespace qx::interp

namespace {

// The walk over operands and operators (EVALUATE's general way); out of
// line, so that a shaped expression does not pay for its frame.
uint16_t walk(EVALCONTEXT* c, const char** code, DMLVALUE** value) {
    // p and the top entry stay in locals; c->sp is written whenever the
    // top changes, so that every reader called from here sees it. The code
    // pointer goes out through a copy only to the readers that move it.
    const char* p = *code;
    DMLVALUE* const base = *value;
    DMLVALUE* sp = base;
    c->sp = base;
    uint8_t ops[12];
    int pending = 0;
    uint16_t err = 0;
    DMLVALUE* slot = base;
    for (;;) {
        // Unary signs and NOTs before the operand: bit 1 negates, bit 2
        // complements.
        unsigned unary = 0;
        for (;;) {
            const auto b0 = static_cast<uint8_t>(p[0]);
            if (b0 == kTokenLead) {
                const auto b1 = static_cast<uint8_t>(p[1]);
                // A variable, the most common operand, first. With the fast
                // paths off every operand goes to the operand reader.
                if (b1 == kRefVariable && g_fast_paths) {
                    VARRECORD* variable = variable_at(p);
                    if (variable && p[kRefSize] != '(') {
                        if (!(variable->value.type & (DML_OBJECT | DML_OBJECT2))) {
                            p += kRefSize;
                            *slot = variable->value;
                            break;
                        }
                    } else if (variable && variable->array && c->array_function == EXARRAYFUNCCALLBACK &&
                               g_trap_depth < kMaxTraps) {
                        // An element with plain subscripts, as variable_operand reads it.
                        const char* q = p + kRefSize;
                        if (const uint32_t n = arrays::plain_element(&q, variable->array)) {
                            arrays::element_value(variable->array, n - 1, slot);
                            p = q;
                            break;
                        }
                    } else if (variable && c->array_function == EXARRAYFUNCCALLBACK) {
                        // A FUNCTION call, as variable_operand makes it.
                        const char* q = p + kRefSize;
                        DMLVALUE* target = slot;
                        err = callback_call(&q, &target, variable);
                        p = q;
                        c->sp = slot;
                        break;
                    }
                    const char* q = p;
                    DMLVALUE* target = slot;
                    err = variable_operand(c, &q, &target, variable);
                    p = q;
                    c->sp = slot;
                    break;
                }
                // A built-in function of the common range with its '(' goes
                // straight to the function reader.
                if (b1 >= TK_ABS && b1 <= TK_PAD_S && b1 != TK_ERRNO && p[2] == '(' && g_fast_paths) {
                    bool lone = true;
                    if (const int k = quick_function(c, p, slot, &lone)) {
                        p += k;
                        goto read;  // never transient
                    }
                    // A function of one argument: the argument is evaluated
                    // below the result, as the function reader does.
                    if (kReadings[b1] == kOneArgument && slot != c->slots) {
                        const uint16_t saved = g_run.run_flags;
                        g_run.run_flags |= RF_RUNNING;
                        const char* q = p + 3;
                        DMLVALUE x;
                        if (!lone || !lone_argument(q, x)) {
                            DMLVALUE* arg = slot - 1;
                            c->sp = arg;
                            err = walk(c, &q, &arg);
                            c->sp = slot;
                            x = *arg;
                            x.type &= static_cast<uint16_t>(~DML_TRANSIENT);
                        }
                        if (!err)
                            err = *q != ')' ? qx::msg::kClosingParenthesisMissing
                                  : b1 == TK_CHR_S && character_of(x, slot) ? 0
                                                                            : one_argument_value(b1, x, slot);
                        if (!err) p = q + 1;
                        g_run.run_flags = saved;
                        break;
                    }
                    const char* q = p;
                    DMLVALUE* target = slot;
                    err = function_operand(c, &q, &target);
                    p = q;
                    c->sp = slot;
                    break;
                }
                if (b1 == TK_NOT) {
                    unary ^= 2;
                    p += 2;
                    continue;
                }
                if (b1 == TK_MINUS) {
                    unary ^= 1;
                    p += 2;
                    continue;
                }
                if (b1 == TK_PLUS) {
                    p += 2;
                    continue;
                }
            } else if (is_digit(b0) && g_fast_paths) {
                if (const int k = short_whole(reinterpret_cast<const uint8_t*>(p), slot)) {
                    p += k;
                    goto read;  // never transient
                }
            } else if (b0 == '(') {
                ++p;
                const char* q = p;
                DMLVALUE* inner = slot;
                err = walk(c, &q, &inner);
                p = q;
                if (err) break;
                if (*p != ')') {
                    err = qx::msg::kClosingParenthesisMissing;
                    break;
                }
                ++p;
                break;
            }
            const char* q = p;
            DMLVALUE* target = slot;
            err = read_operand(c, &q, &target);
            p = q;
            c->sp = slot;
            break;
        }
        if (err) break;
        if (slot->type & DML_TRANSIENT) slot->type &= static_cast<uint16_t>(~DML_TRANSIENT);
    read:
        if (unary) {
            if ((unary & 1) && (err = negate(*slot)) != 0) break;
            if ((unary & 2) && (err = complement(*slot)) != 0) break;
        }

        // An operator: a two-byte token from + to the second +.
        if (static_cast<uint8_t>(p[0]) != kTokenLead) break;
        uint8_t op = static_cast<uint8_t>(p[1]);
        if (op < TK_PLUS || op > TK_RESERVED_17) break;
        p += 2;
        if (joinable(op) && static_cast<uint8_t>(p[0]) == kTokenLead) {
            const auto pair = static_cast<uint8_t>(p[1]);
            if (pair >= TK_PLUS && pair <= TK_LIKE && joinable(pair) && (op == TK_TIMES || pair == TK_TIMES)) {
                if (!(c->option_flags && (*c->option_flags & EVO_OPTIMIZER))) {
                    err = qx::msg::kQueryOptimizerNotEnabled;
                    break;
                }
                if (!(*c->option_flags & EVO_OUTERJOIN)) {
                    err = qx::msg::kInvalidOuterJoinSyntax;
                    break;
                }
                if (op == TK_TIMES) op = pair;
                p += 2;
            }
        }
        ops[pending++] = op;
        while (pending >= 2 && kPrecedence[ops[pending - 2]] >= kPrecedence[ops[pending - 1]]) {
            err = apply_operator(sp, ops[pending - 2]);
            if (err) break;
            c->sp = ++sp;
            ops[pending - 2] = ops[pending - 1];
            --pending;
        }
        if (err) break;
        // The next operand's entry.
        if (sp == c->slots) {
            err = qx::msg::kFormulaTooComplex;
            break;
        }
        slot = --sp;
        c->sp = sp;
    }
    // Most expressions end with one operator pending.
    if (!err && pending == 1 && g_fast_paths) {
        err = last_operator(c, sp, ops[0]);
    } else {
        while (!err && pending > 0) {
            err = apply_operator(sp, ops[--pending]);
            if (!err) c->sp = ++sp;
        }
    }
    *code = p;
    c->sp = base;
    return err;
}

// An expression of the line's "v op b" shape read in one step, as the walk
// reads it: v into the entry, b into the next, the operator applied as the
// walk applies its last one pending. A value that the walk would not take
// so (no variable, an object) or a full stack goes the walk's way from the
// start. Out of line, so that EVALUATE itself saves no registers.
uint16_t shaped(EVALCONTEXT* c, const char** code, DMLVALUE** value, const ExprShape* s) {
    const char* p = *code;
    DMLVALUE* const base = *value;
    DMLVALUE* const right = base - 1;
    if (base != c->slots && g_fast_paths) {
        bool taken = plain_variable_value(variable_at(p), base);
        if (!s->b_variable) *right = s->b;
        else if (taken) taken = plain_variable_value(variable_at(p + kRefSize + 2), right);
        if (taken) {
            c->sp = right;
            const uint16_t err = last_operator(c, right, s->op);
            *code = p + s->length;
            c->sp = base;
            return err;
        }
    }
    return walk(c, code, value);
}

}  // namespace

uint16_t EVALUATE(EVALCONTEXT* c, const char** code, DMLVALUE** value) {
    // An expression of the line's shape in one step, any other by the walk.
    if (const ExprShape* s = shape_at(*code)) return shaped(c, code, value, s);
    return walk(c, code, value);
}

namespace {

uint16_t enter_and_evaluate(const char** code, bool push) {
    EVALCONTEXT* c = &g_eval;
    const uint16_t nesting = g_eval_nesting;
    if (push) {
        if (nesting == 0) {
            rewind_text_arena();
            // No value of a pending evaluation is left to read a kept text.
            if (retired_texts() && !evaluations_pending()) release_retired_texts();
            c->sp = c->top;
        } else if (c->sp == c->slots) {
            return qx::msg::kFormulaTooComplex;
        } else {
            --c->sp;
        }
        g_eval_nesting = static_cast<uint16_t>(nesting + 1);
    }
    DMLVALUE* slot = c->sp;
    // EVALUATE leaves the stack's top at slot on every way out.
    const uint16_t err = EVALUATE(c, code, &slot);
    // Back to the nesting it was entered at, also where a call within it
    // ended the procedure it was made from (a call whose parameters failed,
    // its error handled and the caller left from the handler's run loop).
    if (push) g_eval_nesting = nesting;
    return err;
}

}  // namespace

const char* EVALEXPR(const char* code) {
    const uint16_t err = enter_and_evaluate(&code, true);
    if (err) EVALERROR(err);
    return code;
}

uint16_t TRYEVALEXPR(const char** code) { return enter_and_evaluate(code, true); }

const char* EVALEXPRINPLACE(const char* code) {
    const uint16_t err = enter_and_evaluate(&code, false);
    if (err) EVALERROR(err);
    return code;
}

uint16_t TRYEVALEXPRINPLACE(const char** code) { return enter_and_evaluate(code, false); }

DMLVALUE take_argument(const char*& p) {
    DMLVALUE* saved = g_eval.sp;
    const uint16_t err = TRYEVALEXPR(&p);
    DMLVALUE v = *g_eval.sp;
    g_eval.sp = saved;
    if (err) RAISEERROR(err);
    v.type &= static_cast<uint16_t>(~DML_TRANSIENT);
    return v;
}

bool number_of(const DMLVALUE& v, double& out) {
    switch (v.type) {
    case DML_INTEGER: out = v.v.i16; return true;
    case DML_LONG:
    case DML_DATE:
    case DML_TIME: out = v.v.i32; return true;
    case DML_FLOAT: out = v.v.real; return true;
    default: return false;
    }
}

int16_t VALUEISTRUE(const DMLVALUE* value) {
    switch (value->type) {
    case DML_INTEGER: return value->v.i16 == -1 ? -1 : 0;
    case DML_LONG:
    case DML_DATE:
    case DML_TIME: return value->v.i32 == -1 ? -1 : 0;
    case DML_FLOAT: return value->v.real == -1.0 ? -1 : 0;
    default: return 0;
    }
}

int16_t CONDITIONTRUE(const char* code) {
    EVALEXPR(code);
    return VALUEISTRUE(g_eval.sp);
}

uint16_t VALUECLASS(void) {
    const DMLVALUE* v = g_eval.sp;
    double d;
    switch (v->type) {
    case DML_INTEGER: d = v->v.i16; break;
    case DML_LONG: d = v->v.i32; break;
    case DML_FLOAT: d = v->v.real; break;
    default: return 3;
    }
    return d == 0 ? 0 : d == -1 ? 1 : 2;
}

void VALUETODOUBLE(double* out) {
    const DMLVALUE* v = g_eval.sp;
    switch (v->type) {
    case DML_INTEGER: *out = v->v.i16; return;
    case DML_LONG:
    case DML_DATE:
    case DML_TIME: *out = v->v.i32; return;
    case DML_FLOAT: *out = v->v.real; return;
    default: RAISEERROR(qx::msg::kInvalidNumericParameter);
    }
}

uint16_t MAKETEXTVALUE(EVALCONTEXT*, const char* text, DMLVALUE* value) {
    const size_t n = std::strlen(text);
    if (n > kMaxMadeText) return qx::msg::kStringTooLong;
    return make_text(value, text, static_cast<uint16_t>(n));
}

void EVALERROR(uint16_t code) {
    EVALCONTEXT& c = g_eval;
    if (c.error_keyword) {
        const uint16_t keyword = c.error_keyword;
        c.error_keyword = 0;
        RAISEKEYWORDERROR(keyword, code);
    }
    if (c.error_name[0]) {
        char name[256];
        std::memcpy(name, c.error_name, sizeof name);
        c.error_name[0] = 0;
        RAISEERRORTEXT(name, code);
    }
    if (c.error_field) {
        FIELDREC* field = c.error_field;
        c.error_field = nullptr;
        RAISEERRORTEXT(field->name, code);
    }
    RAISEERROR(code);
}

uint16_t FIELDTOVALUE(DMLVALUE* value, FIELDREC* field, uint16_t copy) {
    field_value(field, 0, value);
    if (copy && value->type == DML_TEXT) return make_text(value, value->v.str.text, value->v.str.len);
    return 0;
}

// --- Argument readers -------------------------------------------------------

namespace {

// The value of the expression at the program pointer as a whole number
// (a float truncated toward zero); text raises 27.
double whole_argument() {
    g_run.pointer = EVALEXPR(g_run.pointer);
    const DMLVALUE* v = g_eval.sp;
    switch (v->type) {
    case DML_INTEGER: return v->v.i16;
    case DML_LONG:
    case DML_DATE:
    case DML_TIME: return v->v.i32;
    case DML_FLOAT: return std::isfinite(v->v.real) ? std::trunc(v->v.real) : 1e300;
    default: RAISEERROR(qx::msg::kInvalidNumericParameter);
    }
}

}  // namespace

int16_t EVALNUMARG(uint16_t max) {
    if (ATSTMTEND()) return 0;
    const double d = whole_argument();
    if (max ? (d < 0 || d > max) : (d < INT16_MIN || d > INT16_MAX)) RAISEERROR(qx::msg::kInvalidNumericParameter);
    return static_cast<int16_t>(d);
}

int32_t EVALLONGARG(uint32_t max) {
    if (ATSTMTEND()) return 0;
    const double d = whole_argument();
    if (max ? (d < 0 || d > max) : (d < INT32_MIN || d > INT32_MAX)) RAISEERROR(qx::msg::kInvalidNumericParameter);
    return static_cast<int32_t>(d);
}

int16_t EVALREQINT(uint16_t max) {
    const char* before = g_run.pointer;
    const int16_t n = EVALNUMARG(max);
    if (g_run.pointer == before) RAISEERROR(qx::msg::kIncompleteStatement);
    return n;
}

int16_t EVALRANGEARG(int16_t min, int16_t max) {
    if (ATSTMTEND()) return 0;
    const double d = whole_argument();
    if ((min && d < min) || (max && d > max) || d < INT16_MIN || d > INT16_MAX) RAISEERROR(qx::msg::kInvalidNumericParameter);
    return static_cast<int16_t>(d);
}

int16_t EVALREQRANGE(int16_t min, int16_t max) {
    const char* before = g_run.pointer;
    const int16_t n = EVALRANGEARG(min, max);
    if (g_run.pointer == before) RAISEERROR(qx::msg::kIncompleteStatement);
    return n;
}

uint16_t TRYEVALSTRARG(uint16_t max, uint16_t* length) {
    *length = 0;
    g_text_buffer[0] = 0;
    if (ATSTMTEND()) return 0;
    const uint16_t err = TRYEVALEXPR(&g_run.pointer);
    if (err) return err;
    const DMLVALUE* v = g_eval.sp;
    if (v->type != DML_TEXT || v->v.str.len > max || v->v.str.len > kMaxText) return qx::msg::kInvalidTextParameter;
    std::memcpy(g_text_buffer, v->v.str.text, v->v.str.len);
    g_text_buffer[v->v.str.len] = 0;
    *length = v->v.str.len;
    return 0;
}

uint16_t EVALSTRARG(uint16_t max) {
    uint16_t length = 0;
    if (ATSTMTEND()) {
        g_text_buffer[0] = 0;
        return 0;
    }
    g_run.pointer = EVALEXPR(g_run.pointer);
    const DMLVALUE* v = g_eval.sp;
    if (v->type != DML_TEXT || v->v.str.len > max || v->v.str.len > kMaxText) RAISEERROR(qx::msg::kInvalidTextParameter);
    length = v->v.str.len;
    std::memcpy(g_text_buffer, v->v.str.text, length);
    g_text_buffer[length] = 0;
    return length;
}

uint16_t INITEVALUATOR(void) {
    EVALCONTEXT& c = g_eval;
    c.top = &c.slots[kValueSlots - 1];
    c.sp = c.top;
    c.arena = &g_arena;
    c.program_pointer = &g_run.pointer;
    c.err_number = &g_run.err_number;
    c.num_format = g_numformat;
    c.array_function = EXARRAYFUNCCALLBACK;
    // The print position and geometry of the output channel.
    c.page_width = &g_channels.width;
    c.page_length = &g_channels.page_length;
    c.print_column = &g_channels.column;
    c.print_row = &g_channels.line;
    g_eval_nesting = 0;
    return init_variable_lists();
}

namespace qx::interp {

const char* evaluate_apart(const char* code, DMLVALUE* out) {
    DMLVALUE* const sp = g_eval.sp;
    const uint16_t nesting = g_eval_nesting;
    if (nesting == 0) {
        g_eval.sp = g_eval.top;
        g_eval_nesting = 1;
    }
    struct Restore {
        DMLVALUE* sp;
        uint16_t nesting;
        ~Restore() {
            g_eval.sp = sp;
            g_eval_nesting = nesting;
        }
    } restore{sp, nesting};
    const char* end = EVALEXPR(code);
    if (out) *out = *g_eval.sp;
    return end;
}

void drop_nested_value() {
    if (g_eval_nesting) ++g_eval.sp;
}

}  // namespace qx::interp
