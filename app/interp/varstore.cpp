// Variables and arrays: references with subscripts, storing with
// conversion, array blocks, and the evaluator's array callback.
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "records/records.h"
#include "interp/arrays.h"
#include "interp/convert.h"
#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/flow.h"
#include "interp/interp.h"
#include "interp/menustmt.h"
#include "interp/services.h"
#include "interp/variables.h"
#include "objects/objects.h"
#include "qx/exprcrunch.h"
#include "qx/reftable.h"

namespace qx::interp {

uint16_t g_entry_order = 0;
uint16_t g_row = 0;

void store_target_value(FIELDREC* field, VARRECORD* variable, uint32_t element, const DMLVALUE& value) {
    if (variable) {
        STOREVAR(variable, &value, element);
        return;
    }
    field->element = static_cast<uint8_t>(element ? element - 1 : 0);
    SETFIELDVALUE(field, &value);
    field->element = 0;
}

void store_target_text(FIELDREC* field, VARRECORD* variable, uint32_t element, const char* text, uint16_t length) {
    if (variable) {
        STOREVARTEXT(variable, element, text, length);
        return;
    }
    field->element = static_cast<uint8_t>(element ? element - 1 : 0);
    SETFIELDFROMTEXT(field, text, length);
    field->element = 0;
}

namespace {

constexpr uint32_t kBlock = ARRAY_BLOCK_ELEMENTS;
constexpr int32_t kAllowance = 32767;

using arrays::element_at;
using arrays::element_size;

// Elements held by block b (the last one holds the remainder).
uint32_t block_elements(const ARRAYDESC* a, uint16_t b) {
    return b + 1u < a->block_count ? kBlock : ((a->count - 1) % kBlock) + 1;
}

char** text_slot(const ARRAYDESC* a, uint32_t n) { return reinterpret_cast<char**>(element_at(a, n)); }

size_t descriptor_bytes(uint16_t block_count) {
    return offsetof(ARRAYDESC, blocks) + sizeof(void*) * (block_count ? block_count : 1);
}

void* heap_alloc(size_t n) {
    void* p = nullptr;
    if (SUBHEAPALLOC(variable_heap(), static_cast<uint32_t>(n ? n : 1), &p)) return nullptr;
    return p;
}

void heap_free(void* p) {
    if (p) SUBHEAPFREE(p);
}

// The characters of a variable's text or a text element given up while a
// caller's evaluation is pending: values on the value stack read texts in
// place, and a procedure the evaluation called may change or free the
// variable they were read from. Such texts are kept until no caller's
// evaluation is pending and an outermost evaluation begins.
std::vector<void*> g_retired_texts;

void free_text(void* p) {
    if (!p) return;
    if (evaluations_pending()) g_retired_texts.push_back(p);
    else SUBHEAPFREE(p);
}

// Frees the texts of elements [from, count) of a text array and clears them.
void free_texts(ARRAYDESC* a, uint32_t from) {
    if (a->kind != DML_TEXT) return;
    for (uint32_t n = from; n < a->count; ++n) {
        char** slot = text_slot(a, n);
        free_text(*slot);
        *slot = nullptr;
    }
}

void free_array(ARRAYDESC* a) {
    if (!a) return;
    free_texts(a, 0);
    for (uint16_t b = 0; b < a->block_count; ++b) heap_free(a->blocks[b]);
    heap_free(a);
}

// An array of the dimensions with zero-filled blocks, or null when memory runs out.
ARRAYDESC* new_array(uint8_t kind, const uint16_t dims[3]) {
    uint32_t count = 1;
    for (int i = 0; i < 3; ++i)
        if (dims[i]) count *= dims[i];
    const auto blocks = static_cast<uint16_t>(count / kBlock + 1);
    auto* a = static_cast<ARRAYDESC*>(heap_alloc(descriptor_bytes(blocks)));
    if (!a) return nullptr;
    std::memset(a, 0, descriptor_bytes(blocks));
    a->size = static_cast<uint16_t>(17 + 4 * blocks);
    a->count = count;
    a->kind = kind;
    std::memcpy(a->dims, dims, sizeof a->dims);
    a->block_count = blocks;
    for (uint16_t b = 0; b < blocks; ++b) {
        const size_t bytes = block_elements(a, b) * element_size(kind);
        a->blocks[b] = heap_alloc(bytes);
        if (!a->blocks[b]) {
            a->count = 0;  // no texts yet
            free_array(a);
            return nullptr;
        }
        std::memset(a->blocks[b], 0, bytes);
    }
    return a;
}

uint8_t array_kind(const VARRECORD* v) {
    const uint16_t kind = v->value.type;
    if (kind == DML_TEXT || (v->flags & VAR_TYPED)) return static_cast<uint8_t>(kind);
    return DML_FLOAT;
}

int dimension_count(const uint16_t dims[3]) {
    int n = 0;
    while (n < 3 && dims[n]) ++n;
    return n;
}

// Re-dimensioning: keeps the elements when only the last dimension changes.
void redimension(VARRECORD* v, const uint16_t dims[3]) {
    ARRAYDESC* old = v->array;
    const int n = dimension_count(dims);
    bool keep = old && dimension_count(old->dims) == n;
    for (int i = 0; keep && i + 1 < n; ++i) keep = old->dims[i] == dims[i];
    ARRAYDESC* fresh = new_array(old ? old->kind : array_kind(v), dims);
    if (!fresh) {
        ERASEARRAY(v);
        RAISEERROR(qx::msg::kInsufficientMemory);
    }
    if (keep) {
        const uint32_t kept = old->count < fresh->count ? old->count : fresh->count;
        const size_t size = element_size(old->kind);
        for (uint32_t e = 0; e < kept; ++e) {
            std::memcpy(element_at(fresh, e), element_at(old, e), size);
            if (old->kind == DML_TEXT) *text_slot(old, e) = nullptr;  // moved
        }
    }
    free_array(old);
    v->array = fresh;
}

// The value of the expression at *code.
DMLVALUE evaluate_at(const char** code) {
    DMLVALUE* saved = g_eval.sp;
    const uint16_t err = TRYEVALEXPR(code);
    const DMLVALUE v = *g_eval.sp;
    if (g_eval_nesting) g_eval.sp = saved;
    if (err) EVALERROR(err);
    return v;
}

// A subscript value: an integer as it is, a long by its low 16 bits, a float truncated.
int32_t subscript_of(const DMLVALUE& v) {
    switch (v.type & static_cast<uint16_t>(~DML_TRANSIENT)) {
    case DML_INTEGER: return v.v.i16;
    case DML_LONG:
    case DML_DATE:
    case DML_TIME: return static_cast<int16_t>(v.v.i32);
    case DML_FLOAT: {
        const double d = std::trunc(v.v.real);
        return d < INT32_MIN ? INT32_MIN : d > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d);
    }
    default: RAISEERROR(qx::msg::kSubscriptNotNumeric);
    }
}

// An owned, terminated copy of a text in *slot (reused when of the same length).
// Whether a text of length fits the slot's block as it is, which then
// holds no more than about twice what it needs.
bool fits_in_place(char* slot, uint16_t length) {
    const uint32_t room = SUBHEAPROOM(slot);
    return length + 1u <= room && room <= 2u * (length + 1u) + 16u;
}

void store_text(char*& slot, uint16_t& slot_length, const char* text, uint16_t length) {
    // No variable holds more than the language's longest text: a longer one
    // (an SQL column, a value from outside) keeps its first kMaxText
    // characters, as a text field of that length does.
    if (length > kMaxText) length = kMaxText;
    if (length == 0) {
        free_text(slot);
        slot = nullptr;
        slot_length = 0;
        return;
    }
    // A caller's pending evaluation may hold the old characters: they stay
    // as they are, and the text gets a buffer of its own.
    if (slot && evaluations_pending()) {
        char* fresh = static_cast<char*>(heap_alloc(length + 1u));
        if (!fresh) RAISEERROR(qx::msg::kInsufficientMemory);
        std::memcpy(fresh, text, length);
        fresh[length] = 0;
        free_text(slot);
        slot = fresh;
        slot_length = length;
        return;
    }
    // Another text than the slot's own: the buffer is resized, where it is
    // when the heap has room.
    void* resized = slot;
    const bool apart = slot && (text + length <= slot || text > slot + slot_length);
    if (slot && slot_length == length) {
        std::memmove(slot, text, length);
    } else if (slot && g_fast_paths && fits_in_place(slot, length)) {
        std::memmove(slot, text, length);
    } else if (apart && SUBHEAPREALLOC(length + 1u, &resized) == SUBHEAP_OK) {
        slot = static_cast<char*>(resized);
        std::memcpy(slot, text, length);
    } else {
        // The text may be the slot's own: copy before the old buffer goes.
        char* fresh = static_cast<char*>(heap_alloc(length + 1u));
        if (!fresh) RAISEERROR(qx::msg::kInsufficientMemory);
        std::memcpy(fresh, text, length);
        heap_free(slot);
        slot = fresh;
    }
    slot[length] = 0;
    slot_length = length;
}

void raise_named(const VARRECORD* v, uint16_t code) { RAISEERRORTEXT(v->name, code); }

// A lone subscript read in place, as the evaluator would read it.
inline bool plain_subscript(const char** code, int32_t& s) {
    return arrays::subscripts_in_place() && arrays::lone_subscript(*code, s);
}

bool is_object(const VARRECORD* v) { return v->value.type & (DML_OBJECT | DML_OBJECT2); }

// A number of the given kind (integer, long, date, time or float) copied
// by its kind and its own part alone: the rest of a number's record means
// nothing, and reading the whole record just after its parts were written
// stalls the processor.
void copy_number(DMLVALUE& to, const DMLVALUE& from, uint16_t kind) {
    to.type = kind;
    switch (kind) {
    case DML_FLOAT: to.v.real = from.v.real; break;
    case DML_INTEGER: to.v.i16 = from.v.i16; break;
    default: to.v.i32 = from.v.i32; break;
    }
}

// The number from (of from_kind) converted to kind, into to (which may be
// from itself); to is left as it was on an error (20: not a number or kind,
// 38: out of range).
inline uint16_t convert_number(const DMLVALUE& from, uint16_t from_kind, uint16_t kind,
                                                      DMLVALUE& to) {
    // Conversions that keep the value exactly.
    if (from_kind == kind && (kind == DML_INTEGER || kind == DML_LONG || kind == DML_FLOAT)) {
        copy_number(to, from, kind);
        return 0;
    }
    if (from_kind == DML_INTEGER && kind == DML_LONG) {
        const int32_t n = from.v.i16;
        to.v.i32 = n;
        to.type = kind;
        return 0;
    }
    double d;
    switch (from_kind) {
    case DML_INTEGER: d = from.v.i16; break;
    case DML_LONG:
    case DML_DATE:
    case DML_TIME: d = from.v.i32; break;
    case DML_FLOAT: d = from.v.real; break;
    default: return qx::msg::kDataTypesDontMatch;
    }
    switch (kind) {
    case DML_FLOAT:
        to.v.real = d;
        break;
    case DML_INTEGER:
        if (!(d <= INT16_MAX && d >= INT16_MIN)) return qx::msg::kNumberOutOfRange;
        to.v.i16 = static_cast<int16_t>(std::trunc(d));
        break;
    case DML_LONG:
        if (!(d <= INT32_MAX && d >= INT32_MIN)) return qx::msg::kNumberOutOfRange;
        to.v.i32 = static_cast<int32_t>(std::trunc(d));
        break;
    default: return qx::msg::kDataTypesDontMatch;
    }
    to.type = kind;
    return 0;
}

using arrays::plain_element;

}  // namespace

}  // namespace qx::interp

using namespace qx::interp;

namespace {

// Kept out of STOREVAR's leaf: inlined, the stores cost strings, array and loop benches 3%.
[[gnu::noinline]] uint32_t read_subscripts(const char** code, VARRECORD* v, uint16_t mode) {
    if ((mode & SUBS_REFERENCE) && !v->array) raise_named(v, qx::msg::kArrayVariableNotDimensioned);
    if ((mode & SUBS_REFERENCE) && **code == '(')
        if (const uint32_t n = plain_element(code, v->array)) return n;
    if (**code != '(') RAISEERROR(qx::msg::kOpeningParenthesisMissing);
    ++*code;
    int32_t subs[3] = {0, 0, 0};
    uint16_t dims[3] = {0, 0, 0};
    int32_t allowance = kAllowance;
    for (int i = 0; i < 3; ++i) {
        int32_t s = 0;
        if (!g_fast_paths || !plain_subscript(code, s)) s = subscript_of(evaluate_at(code));
        if (mode & SUBS_REFERENCE) {
            if (s < 0 || s >= v->array->dims[i]) raise_named(v, qx::msg::kInvalidSubscriptForArray);
        } else {
            if (s < 0 || s >= kAllowance || s > allowance) raise_named(v, qx::msg::kInvalidSubscriptForArray);
            allowance /= s + 1;
            dims[i] = static_cast<uint16_t>(s + 1);
        }
        subs[i] = s;
        if (**code != ',' || i == 2) break;
        ++*code;
    }
    if (**code != ')') RAISEERROR(qx::msg::kClosingParenthesisMissing);
    ++*code;
    if (mode & SUBS_REFERENCE) {
        const ARRAYDESC* a = v->array;
        const uint32_t d1 = a->dims[0] ? a->dims[0] : 1, d2 = a->dims[1] ? a->dims[1] : 1;
        return static_cast<uint32_t>(subs[0]) + static_cast<uint32_t>(subs[1]) * d1 +
               static_cast<uint32_t>(subs[2]) * d1 * d2 + 1;
    }
    if (mode & SUBS_REDIMENSION) {
        redimension(v, dims);
    } else {
        ERASEARRAY(v);
        v->array = new_array(array_kind(v), dims);
        if (!v->array) RAISEERROR(qx::msg::kInsufficientMemory);
    }
    return 0;
}

}  // namespace

uint32_t EVALSUBSCRIPTS(const char** code, VARRECORD* v, uint16_t mode) {
    // Plain subscripts of a reference in place; anything else is read from the start.
    if ((mode & SUBS_REFERENCE) && v->array && **code == '(')
        if (const uint32_t n = plain_element(code, v->array)) return n;
    return read_subscripts(code, v, mode);
}

uint16_t PARSEVARREF(FIELDREC** field, VARRECORD** variable, uint32_t* element) {
    RunState& r = g_run;
    *field = nullptr;
    *variable = nullptr;
    *element = 0;
    const uint16_t id = token_at(r.pointer);
    if (id == kRefVariable) {
        VARRECORD* v = variable_at(r.pointer);
        if (!v) RAISEERROR(qx::msg::kVariableNotDefined);
        r.pointer += kRefSize;
        *variable = v;
        if (*r.pointer == '(' && !is_object(v)) *element = EVALSUBSCRIPTS(&r.pointer, v, SUBS_REFERENCE);
        const uint16_t kind = *element ? v->array->kind : v->value.type;
        return kind == DML_TEXT ? 0 : 1;
    }
    if (id == kRefField || id == kRefQualField) {
        FIELDREC* f = static_cast<FIELDREC*>(reference_at(r.pointer, QXREF_FIELD));
        if (!f) RAISEERROR(qx::msg::kFieldNotDefined);
        r.pointer += kRefSize;
        *field = f;
        const uint8_t kind = f->attr & FA_TYPEMASK;
        if (*r.pointer == '(' && kind == FA_TEXT) {
            *element = FIELDSUBSCRIPT(f, &r.pointer, 0) + 1u;
        }
        return kind == FA_TEXT ? 0 : kind;
    }
    RAISEERROR(qx::msg::kVariableRequiredInStatement);
}

VARRECORD* PARSEVARIABLE(void) {
    if (token_at(g_run.pointer) != kRefVariable) RAISEERROR(qx::msg::kVariableRequiredInStatement);
    VARRECORD* v = variable_at(g_run.pointer);
    if (!v) RAISEERROR(qx::msg::kVariableNotDefined);
    g_run.pointer += kRefSize;
    return v;
}

uint16_t CONVERTVALUE(DMLVALUE* value, uint16_t kind) {
    return convert_number(*value, value->type & static_cast<uint16_t>(~DML_TRANSIENT), kind, *value);
}

namespace {

// Kept out of STOREVAR's leaf: inlined, the stores cost strings, array and loop benches 3%.
[[gnu::noinline]] void store_other(VARRECORD* v, const DMLVALUE* value, uint32_t element, uint16_t kind);

// A text into a text variable.
// Kept out of STOREVAR's leaf: inlined, the stores cost strings, array and loop benches 3%.
[[gnu::noinline]] void store_text_value(VARRECORD* v, const DMLVALUE* value) {
    store_text(v->value.v.str.text, v->value.v.str.len, value->v.str.text, value->v.str.len);
}

// A number into an element of its own kind in place; anything else the
// general way.
// Kept out of STOREVAR's leaf: inlined, the stores cost strings, array and loop benches 3%.
[[gnu::noinline]] void store_element(VARRECORD* v, const DMLVALUE* value, uint32_t element, uint16_t kind) {
    if (const ARRAYDESC* a = v->array; a && element <= a->count && a->kind == kind) {
        uint8_t* slot = element_at(a, element - 1);
        switch (kind) {
        case DML_INTEGER: std::memcpy(slot, &value->v.i16, 2); return;
        case DML_LONG: std::memcpy(slot, &value->v.i32, 4); return;
        case DML_FLOAT: std::memcpy(slot, &value->v.real, 8); return;
        default: break;
        }
    }
    store_other(v, value, element, kind);
}

}  // namespace

void STOREVAR(VARRECORD* v, const DMLVALUE* value, uint32_t element) {
    v->flags &= static_cast<uint8_t>(~VAR_STORED);
    const uint16_t kind = value->type & static_cast<uint16_t>(~DML_TRANSIENT);
    if (!g_fast_paths) [[unlikely]] {
        store_other(v, value, element, kind);
        return;
    }
    if (!element) {
        const uint16_t own = v->value.type;
        // A number into a scalar of its own kind is stored as it is.
        if (own == kind && (kind == DML_INTEGER || kind == DML_LONG || kind == DML_FLOAT)) {
            copy_number(v->value, *value, kind);
            return;
        }
        // A float into a typed long or integer scalar (a long and a long
        // make a float): truncated toward zero, 38 outside the range.
        if (kind == DML_FLOAT && (v->flags & VAR_TYPED)) {
            const double d = value->v.real;
            if (own == DML_LONG) {
                if (!(d <= INT32_MAX && d >= INT32_MIN)) RAISEERROR(qx::msg::kNumberOutOfRange);
                v->value.v.i32 = static_cast<int32_t>(d);
                return;
            }
            if (own == DML_INTEGER) {
                if (!(d <= INT16_MAX && d >= INT16_MIN)) RAISEERROR(qx::msg::kNumberOutOfRange);
                v->value.v.i16 = static_cast<int16_t>(d);
                return;
            }
        }
        if (own == DML_TEXT && kind == DML_TEXT) {
            store_text_value(v, value);
            return;
        }
    } else {
        store_element(v, value, element, kind);
        return;
    }
    store_other(v, value, element, kind);
}

namespace {

void store_other(VARRECORD* v, const DMLVALUE* value, uint32_t element, uint16_t kind) {
    if (element) {
        ARRAYDESC* a = v->array;
        if (!a) raise_named(v, qx::msg::kArrayVariableNotDimensioned);
        if (element > a->count) raise_named(v, qx::msg::kInvalidSubscriptForArray);
        const uint32_t n = element - 1;
        if (a->kind == DML_TEXT) {
            if (kind != DML_TEXT) RAISEERROR(qx::msg::kDataTypesDontMatch);
            char*& slot = *text_slot(a, n);
            uint16_t length = static_cast<uint16_t>(slot ? std::strlen(slot) : 0);
            store_text(slot, length, value->v.str.text, value->v.str.len);
            return;
        }
        if (kind == DML_TEXT) RAISEERROR(qx::msg::kDataTypesDontMatch);
        DMLVALUE converted;
        if (uint16_t err = convert_number(*value, kind, a->kind, converted)) RAISEERROR(err);
        uint8_t* slot = element_at(a, n);
        switch (a->kind) {
        case DML_FLOAT: std::memcpy(slot, &converted.v.real, 8); break;
        case DML_INTEGER: std::memcpy(slot, &converted.v.i16, 2); break;
        default: std::memcpy(slot, &converted.v.i32, 4); break;
        }
        return;
    }
    if (v->value.type == DML_TEXT) {
        const char* text = value->v.str.text;
        uint16_t length = value->v.str.len;
        char formatted[80];
        if (kind == DML_DATE || kind == DML_TIME) {
            DATEFORMAT f = current_date_format();
            if (kind == DML_TIME) f.tflags |= DF_TIME;
            formatted[0] = 0;
            FILEFORMATDATE(value->v.i32, &f, &session_date_names(), &session_seps(), formatted);
            text = formatted;
            length = static_cast<uint16_t>(strnlen(formatted, sizeof formatted - 1));
        } else if (kind != DML_TEXT) {
            RAISEERROR(qx::msg::kDataTypesDontMatch);
        }
        store_text(v->value.v.str.text, v->value.v.str.len, text, length);
        return;
    }
    if (kind == DML_TEXT) RAISEERROR(qx::msg::kDataTypesDontMatch);
    if (is_object(v)) {
        if (uint16_t err = qx::objects::store_object(v, value)) raise_named(v, err);
        return;
    }
    const uint16_t stored_kind = kind == DML_DATE || kind == DML_TIME ? static_cast<uint16_t>(DML_LONG) : kind;
    if (stored_kind != DML_FLOAT && stored_kind != DML_INTEGER && stored_kind != DML_LONG) RAISEERROR(qx::msg::kDataTypesDontMatch);
    if (!(v->flags & VAR_TYPED)) {
        copy_number(v->value, *value, stored_kind);
        return;
    }
    DMLVALUE converted;
    if (uint16_t err = convert_number(*value, stored_kind, v->value.type, converted)) RAISEERROR(err);
    copy_number(v->value, converted, converted.type);
}

}  // namespace

void STOREVARTEXT(VARRECORD* v, uint32_t element, const char* text, uint16_t length) {
    uint16_t kind = element && v->array ? v->array->kind : v->value.type;
    if (kind != DML_TEXT && !element && !(v->flags & VAR_TYPED) && !is_object(v)) kind = DML_FLOAT;
    DMLVALUE value{};
    if (kind == DML_TEXT || is_object(v)) {
        value.type = DML_TEXT;
        value.v.str.text = const_cast<char*>(text);
        value.v.str.len = length;
        STOREVAR(v, &value, element);
        return;
    }
    char copy[kMaxText + 1];
    const uint16_t n = length > kMaxText ? kMaxText : length;
    std::memcpy(copy, text, n);
    copy[n] = 0;
    if (kind == DML_FLOAT) {
        value.type = DML_FLOAT;
        value.v.real = 0;
        TEXTTODOUBLE(copy, &value.v.real, session_seps().decimal);
    } else {
        int32_t l = 0;
        if (uint16_t err = TEXTTOLONG(copy, &l)) RAISEERRORTEXT(copy, err);
        if (kind == DML_INTEGER) {
            value.type = DML_INTEGER;
            value.v.i16 = static_cast<int16_t>(l);
        } else {
            value.type = DML_LONG;
            value.v.i32 = l;
        }
    }
    STOREVAR(v, &value, element);
}

void GETARRAYELEMENT(const VARRECORD* v, uint32_t n, DMLVALUE* value) {
    arrays::element_value(v->array, n, value);
}

uint16_t ALLOCARRAY(VARRECORD* v, uint32_t n) {
    if (v->array && v->array->dims[0] >= n) return 0;
    ERASEARRAY(v);
    if (n == 0 || n > 0xFFFF) return qx::msg::kInsufficientMemory;
    const uint16_t dims[3] = {static_cast<uint16_t>(n), 1, 1};
    v->array = new_array(array_kind(v), dims);
    return v->array ? 0 : qx::msg::kInsufficientMemory;
}

void ERASEARRAY(VARRECORD* v) {
    free_array(v->array);
    v->array = nullptr;
}

void FREEVARVALUE(VARRECORD* v) {
    v->flags &= static_cast<uint8_t>(~VAR_STORED);
    DMLVALUE& value = v->value;
    if (value.type == DML_TEXT) {
        free_text(value.v.str.text);
        value.v.str.text = nullptr;
        value.v.str.len = 0;
    } else if (is_object(v)) {
        qx::objects::release_object(v);
    } else if ((v->flags & VAR_TYPED) && value.type == DML_FLOAT) {
        value.v.real = 0;
    } else if ((v->flags & VAR_TYPED) && value.type == DML_LONG) {
        value.v.i32 = 0;
    } else {
        value.type = DML_INTEGER;
        value.v.real = 0;
    }
    ARRAYDESC* a = v->array;
    if (!a) return;
    free_texts(a, 0);
    for (uint16_t b = 0; b < a->block_count; ++b)
        std::memset(a->blocks[b], 0, block_elements(a, b) * element_size(a->kind));
    const bool kept = (v->flags & (VAR_MARK_USED | VAR_MARK)) || (v->flags2 & (VAR2_FILEBOUND | VAR2_KEEP3));
    if (!kept) ERASEARRAY(v);
}

VARRECORD* CREATEVARIABLE(const char* name, LISTHEAD* list) {
    VARRECORD* v = nullptr;
    const uint16_t err = EXMAKVAR(name, list, &v, global_variables());
    if (err == qx::msg::kVariableAlreadyDeclared) {
        LISTNODE* node = nullptr;
        LISTFINDKEY(list, name, &node);
        return reinterpret_cast<VARRECORD*>(node);
    }
    if (err) RAISEERRORTEXT(name, err);
    return v;
}

void DELETEVARIABLE(VARRECORD* v, LISTHEAD* list) {
    qx::interp::forget_bound_variable(v);
    qx::interp::forget_loop_counter(v);
    v->flags2 &= static_cast<uint8_t>(~(VAR2_FILEBOUND | VAR2_KEEP3));
    v->flags &= static_cast<uint8_t>(~(VAR_MARK_USED | VAR_MARK));
    FREEVARVALUE(v);
    ERASEARRAY(v);
    qx::interp::release_variable_id(v);
    if (list != qx::interp::global_variables()) qx::interp::count_local_variable_freed();
    LISTDELETE(list, &v->link);
}

namespace {

// An element read the general way, under the callback's trap: an error
// comes back as its number. Plain subscripts within the bounds raise
// nothing, so need no trap, but still one to be had.
// Kept out of the element readers' in-place way: inlined, strings, array and loop benches 3% slower.
[[gnu::noinline]] uint16_t element_callback(const char** code, DMLVALUE** value, VARRECORD* v) {
    // With no trap left the general way answers 278: so must this one.
    if (**code == '(' && g_trap_depth < kMaxTraps)
        if (const uint32_t n = plain_element(code, v->array)) {
            GETARRAYELEMENT(v, n - 1, *value);
            return 0;
        }
    return catch_errors(TRAP_CALLBACK, [&] {
        const uint32_t n = EVALSUBSCRIPTS(code, v, SUBS_REFERENCE | SUBS_INPLACE);
        GETARRAYELEMENT(v, n - 1, *value);
    });
}

}  // namespace

uint16_t EXARRAYFUNCCALLBACK(const char** code, DMLVALUE** value, VARRECORD* v) {
    return v->array ? element_callback(code, value, v) : callback_call(code, value, v);
}

namespace qx::interp {

uint32_t g_evaluations_pending = 0;

void release_retired_texts() {
    for (void* p : g_retired_texts) SUBHEAPFREE(p);
    g_retired_texts.clear();
}

bool retired_texts() { return !g_retired_texts.empty(); }

}  // namespace qx::interp
