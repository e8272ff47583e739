// Conditions in other shapes: the nested lists of groups, comparisons and
// expression items that the query-by-example library reads, the SQL
// condition text of a term for the SQL link, and the number texts both use.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "exchange/query/optinternal.h"
#include "ports/evaluation.h"
#include "qx/catalogue.h"
#include "qx/msgnum.h"
#include "qx/reftable.h"
#include "qx/tokens.h"

using namespace qx::exchange;
using namespace qx::exchange::qopt;

namespace {

// Rewrites a prepared condition tree in other shapes and formats the number texts they use.
// Converter walks the tree from the top and builds nested item lists: an optional OR group, then
// AND groups, then OR groups of comparisons, whose arguments become arithmetic, function,
// constant, field, variable, element and call items. SqlWriter writes one equality or inequality
// term as SQL text with token bytes, or only counts its length. QOPTQBETREE prepares a condition
// through QOPTPREPARE, converts it into lists in the caller's heap, and frees the area, so the
// lists outlive it. QOPTNUMBERTEXT picks a number picture by magnitude and returns a static buffer
// that the next call overwrites.
constexpr uint16_t kNotExpressible = 167;
// Rooms of item texts.
constexpr size_t kVariableRoom = 16, kKeywordRoom = 32, kFieldRoom = 62;

// The pictures of number texts: integers, longs, doubles by the digits
// before the point (1 to 6) and the exponent form.
const char* const kPictures[9] = {
    "-99999",           "-9999999999",      "-9.9999999999999", "-99.999999999999",
    "-999.99999999999", "-9999.9999999999", "-99999.999999999", "-999999.99999999",
    "-9.9999999999999e-999",
};
// The exponent picture as the engine's picture reader takes it (at most 14
// digits; the exponent's width is the formatter's).
const char* const kExponentText = "-9.9999999999999e";
// Indexes 2 to 7 of kPictures are chosen by magnitude in QOPTNUMBERTEXT.
enum { kIntegerPicture = 0, kLongPicture = 1, kExponentPicture = 8 };

// All nine formats are filled once, on the first picture_format call, and g_parsed records that
// this has happened.
NUMFORMAT g_formats[9];
bool g_parsed = false;

// Matches by string content, not by pointer. Slot 8 is compared against kPictures[8] but holds the
// format parsed from kExponentText. An unknown picture returns null, and the caller then parses it
// itself.
const NUMFORMAT* picture_format(const char* picture) {
    if (!g_parsed) {
        for (int i = 0; i < 9; ++i) FILEPARSENFORM(i == kExponentPicture ? kExponentText : kPictures[i], &g_formats[i]);
        g_parsed = true;
    }
    for (int i = 0; i < 9; ++i)
        if (std::strcmp(picture, kPictures[i]) == 0) return &g_formats[i];
    return nullptr;
}

// Text and numeric variants map to one kind. The six comparisons take consecutive kinds from
// QBE_EQ in the order EQ, NE, GT, GE, LT, LE. Zero means the operation is not a comparison.
uint16_t comparison_kind(uint16_t code) {
    switch (code) {
        case QOP_EQ: case QOP_TEQ: return QBE_EQ;
        case QOP_NE: case QOP_TNE: return QBE_EQ + 1;
        case QOP_GT: case QOP_TGT: return QBE_EQ + 2;
        case QOP_GE: case QOP_TGE: return QBE_EQ + 3;
        case QOP_LT: case QOP_TLT: return QBE_EQ + 4;
        case QOP_LE: case QOP_TLE: return QBE_EQ + 5;
        case QOP_LIKE: return QBE_LIKE;
        case QOP_PLIKE: return QBE_PLIKE;
        case QOP_CONTAINS: return QBE_CONTAINS;
        default: return 0;
    }
}

// Only PLUS has a text variant. Zero tells expression to try a function instead.
uint16_t arithmetic_kind(uint16_t code) {
    switch (code) {
        case QOP_PLUS: case QOP_TPLUS: return QBE_PLUS;
        case QOP_MINUS: return QBE_PLUS + 1;
        case QOP_TIMES: return QBE_PLUS + 2;
        case QOP_DIVIDE: return QBE_PLUS + 3;
        case QOP_POWER: return QBE_PLUS + 4;
        case QOP_MOD: return QBE_PLUS + 5;
        default: return 0;
    }
}

// The keyword token of an operation that converts to a function item, 0
// for none; FN functions answer TK_FN.
uint16_t function_token(uint16_t code) {
    switch (code) {
        case QOP_NOT: return TK_NOT;
        case QOP_NEG: return TK_MINUS;
        case QOP_ATN: return TK_ATN;
        case QOP_CHR: return TK_CHR_S;
        case QOP_SIN: return TK_SIN;
        case QOP_LOG: return TK_LOG;
        case QOP_EXP: return TK_EXP;
        case QOP_ABS: return TK_ABS;
        case QOP_SQR: return TK_SQR;
        case QOP_STR: return TK_STR_S;
        case QOP_DAYS: return TK_DAYS;
        case QOP_DAY: return TK_DAY;
        case QOP_DAYNAME: return TK_DAY_S;
        case QOP_MONTHNAME: return TK_MONTH_S;
        case QOP_MONTH: return TK_MONTH;
        case QOP_YEAR: return TK_YEAR;
        case QOP_TIMETEXT: return TK_TIME_S;
        case QOP_TIMEVAL: return TK_TIMEVAL;
        case QOP_HRS: return TK_HRS;
        case QOP_MINS: return TK_MINS;
        case QOP_SECS: return TK_SECS;
        case QOP_THOUSECS: return TK_THOUSECS;
        case QOP_RIGHT: return TK_RIGHT_S;
        case QOP_LEFT: return TK_LEFT_S;
        case QOP_MID: return TK_MID_S;
        case QOP_LCASE: return TK_LCASE_S;
        case QOP_UCASE: return TK_UCASE_S;
        case QOP_FCASE: return TK_FCASE_S;
        case QOP_TRIM: return TK_TRIM_S;
        case QOP_LTRIM: return TK_LTRIM_S;
        case QOP_PAD: case QOP_PADFIELD: return TK_PAD_S;
        case QOP_DATETEXT: return TK_DATE_S;
        case QOP_LEN: return TK_LEN;
        case QOP_ASC: return TK_ASC;
        case QOP_DDE: return TK_DDE_S;
        case QOP_INSTR: return TK_INSTR;
        case QOP_VAL: return TK_VAL;
        case QOP_FORMAT: return TK_FORMAT_S;
        default:
            if ((code >= QOP_FN_FACT && code <= QOP_FN_SLN) || (code >= QOP_FN_ALPHA && code <= QOP_FN_PHONE)) return TK_FN;
            return 0;
    }
}

// Other constant codes give 0, which expression still passes to GETDMLCOMMAND.
uint16_t constant_token(uint16_t constant_code) {
    switch (constant_code) {
        case kPi: return TK_PI;
        case kNow: return TK_NOW;
        case kToday: return TK_TODAY;
        case kUserName: return TK_USERNAME;
        default: return 0;
    }
}

// Every item and item text is allocated in heap_.
class Converter {
public:
    explicit Converter(SUBHEAP heap) : heap_(heap) {}

    // An OR chain at the top becomes one OR group whose members are AND levels. For example, a OR
    // (b AND c) gives an OR group holding comparison a and an AND group [b, c].
    uint16_t top(LISTHEAD* list, QOPTNODE* n) {
        if (is_chain(n, QOP_OR)) {
            QOPTQBEITEM* group = nullptr;
            if (uint16_t e = add(list, QBE_OR, &group)) return e;
            return each_operand(n, QOP_OR, [&](QOPTNODE* operand) { return and_level(&group->items, operand); });
        }
        return and_level(list, n);
    }

private:
    // Only binary operation nodes with the given code continue a chain.
    static bool is_chain(const QOPTNODE* n, uint16_t code) {
        return n->kind == QN_OPERATION && n->code == code && n->arg_count == 2;
    }
    template <typename F>
    static uint16_t each_operand(QOPTNODE* n, uint16_t code, F&& fn) {
        if (is_chain(n, code)) {
            if (uint16_t e = each_operand(n->args[0], code, fn)) return e;
            return each_operand(n->args[1], code, fn);
        }
        return fn(n);
    }

    uint16_t and_level(LISTHEAD* list, QOPTNODE* n) {
        if (is_chain(n, QOP_AND)) {
            QOPTQBEITEM* group = nullptr;
            if (uint16_t e = add(list, QBE_AND, &group)) return e;
            return each_operand(n, QOP_AND, [&](QOPTNODE* operand) { return or_level(&group->items, operand); });
        }
        return or_level(list, n);
    }

    // An OR under an AND becomes a nested group whose members must be comparisons. For example, (a
    // OR b) AND c gives an AND group holding [OR group [a, b], c]. Any deeper AND fails in
    // comparison.
    uint16_t or_level(LISTHEAD* list, QOPTNODE* n) {
        if (is_chain(n, QOP_OR)) {
            QOPTQBEITEM* group = nullptr;
            if (uint16_t e = add(list, QBE_OR, &group)) return e;
            return each_operand(n, QOP_OR, [&](QOPTNODE* operand) { return comparison(&group->items, operand); });
        }
        return comparison(list, n);
    }

    // Anything other than a comparison at this level, such as a bare field or an AND, returns
    // kFormulaTooComplex.
    uint16_t comparison(LISTHEAD* list, QOPTNODE* n) {
        const uint16_t kind = n->kind == QN_OPERATION ? comparison_kind(n->code) : 0;
        if (!kind) return qx::msg::kFormulaTooComplex;
        QOPTQBEITEM* item = nullptr;
        if (uint16_t e = add(list, kind, &item)) return e;
        return arguments(&item->items, n);
    }

    // Stops, without an error, at the first constant argument whose value has no kind; the
    // arguments after it are not converted.
    uint16_t arguments(LISTHEAD* list, QOPTNODE* n) {
        for (uint16_t i = 0; i < n->arg_count; ++i) {
            QOPTNODE* arg = n->args[i];
            if (arg->kind == QN_CONSTANT && !(arg->value.kind & QV_KIND)) break;
            if (uint16_t e = expression(list, arg)) return e;
        }
        return 0;
    }

    uint16_t expression(LISTHEAD* list, QOPTNODE* n) {
        QOPTQBEITEM* item = nullptr;
        char name[kKeywordRoom] = {};
        switch (n->kind) {
            case QN_OPERATION: {
                if (uint16_t kind = arithmetic_kind(n->code)) {
                    if (uint16_t e = add(list, kind, &item)) return e;
                    return arguments(&item->items, n);
                }
                const uint16_t token = function_token(n->code);
                if (!token) return qx::msg::kFormulaTooComplex;
                // The name is the keyword for TK_FN, a space, and the code name without its first
                // three characters. A 7-character name adds its last 4, and a name of 3 characters
                // or fewer adds nothing after the space.
                if (token == TK_FN) {
                    const char* fn = QOPTCODENAME(n->code);
                    GETDMLCOMMAND(name, TK_FN);
                    std::snprintf(name + std::strlen(name), sizeof name - std::strlen(name), " %s",
                                  fn && std::strlen(fn) > 3 ? fn + 3 : "");
                } else {
                    GETDMLCOMMAND(name, token);
                }
                if (uint16_t e = add(list, QBE_FUNCTION, &item, name, kKeywordRoom)) return e;
                return arguments(&item->items, n);
            }
            case QN_CONSTANT: {
                // Named constants become function items carrying their keyword.
                if (n->constant_code) {
                    GETDMLCOMMAND(name, constant_token(n->constant_code));
                    return add(list, QBE_FUNCTION, &item, name, kKeywordRoom);
                }
                std::string text;
                double d = 0;
                switch (n->value.kind & QV_KIND) {
                    case QV_TEXT:
                        // The text is copied by its length, and the room of length + 1 keeps all
                        // of it up to any embedded zero.
                        text.assign(static_cast<const char*>(n->value.data), n->value.length);
                        return add(list, QBE_TEXT, &item, text.c_str(), text.size() + 1);
                    // Doubles get a picture chosen by magnitude; integers and longs use the fixed
                    // integer and long pictures.
                    case QV_DOUBLE:
                        value_double(n->value, d);
                        text = QOPTNUMBERTEXT(d, nullptr);
                        break;
                    case QV_INTEGER:
                        value_double(n->value, d);
                        text = QOPTNUMBERTEXT(d, kPictures[kIntegerPicture]);
                        break;
                    case QV_LONG:
                        value_double(n->value, d);
                        text = QOPTNUMBERTEXT(d, kPictures[kLongPicture]);
                        break;
                    default: return qx::msg::kDataTypesDontMatch;
                }
                return add(list, QBE_NUMBER, &item, text.c_str(), text.size() + 1);
            }
            case QN_FIELD: {
                // Written as name, a dot and the file's name; a field with no file ends in the
                // dot. The result is cut to kFieldRoom − 1 characters.
                std::string field = std::string(n->field->name) + "." + (n->field->file ? n->field->file->name : "");
                return add(list, QBE_FIELD, &item, field.c_str(), kFieldRoom);
            }
            case QN_VARIABLE: return add(list, QBE_VARIABLE, &item, n->variable->name, kVariableRoom);
            // The variable's name becomes the item text, and the node's arguments become its
            // sub-items.
            case QN_ELEMENT:
            case QN_CALL:
                if (uint16_t e = add(list, n->kind == QN_ELEMENT ? QBE_ELEMENT : QBE_CALL, &item, n->variable->name,
                                     kVariableRoom))
                    return e;
                return arguments(&item->items, n);
            default: return qx::msg::kFormulaTooComplex;
        }
    }

    // A new item at the end of a list, with a text of room bytes (cut).
    uint16_t add(LISTHEAD* list, uint16_t kind, QOPTQBEITEM** out, const char* text = nullptr, size_t room = 0) {
        // Appends after list->last. Each item gets its own zero-filled sublist in heap_, so any
        // item can hold children.
        LISTNODE* node = nullptr;
        if (LISTADDNODE(list, nullptr, list->last, &node) || !node) return qx::msg::kInsufficientMemory;
        auto* item = reinterpret_cast<QOPTQBEITEM*>(node);
        item->kind = kind;
        item->text = nullptr;
        if (LISTINIT(&item->items, sizeof(QOPTQBEITEM), LIST_ZEROFILL, heap_)) return qx::msg::kInsufficientMemory;
        if (text) {
            void* block = nullptr;
            if (SUBHEAPALLOC(heap_, uint32_t(room), &block) || !block) return qx::msg::kInsufficientMemory;
            // The block is zeroed before at most room − 1 bytes are copied, so the text always
            // ends in a zero.
            std::memset(block, 0, room);
            std::memcpy(block, text, strnlen(text, room - 1));
            item->text = static_cast<char*>(block);
        }
        *out = item;
        return 0;
    }

    SUBHEAP heap_;
};

// SQL text of one argument or term (out null: measure only).
class SqlWriter {
public:
    explicit SqlWriter(std::string* out) : out_(out) {}

    // Only EQ and NE operations can be written, and only when the first argument's value has a
    // kind. The output is the left side, the 0xFF byte, the EQ or NE token, then the right side if
    // there is one. A nested term is wrapped in parentheses.
    uint16_t term(QOPTNODE* n, bool nested) {
        if (n->kind == QN_OPERATION) {
            const bool eq = n->code == QOP_EQ || n->code == QOP_TEQ;
            const bool ne = n->code == QOP_NE || n->code == QOP_TNE;
            if ((!eq && !ne) || n->arg_count < 1 || !(n->args[0]->value.kind & QV_KIND)) return kNotExpressible;
            if (nested) put('(');
            if (uint16_t e = term(n->args[0], true)) return e;
            put(char(0xFF));
            put(char(eq ? TK_EQ : TK_NE));
            if (n->arg_count > 1)
                if (uint16_t e = term(n->args[1], true)) return e;
            if (nested) put(')');
            return 0;
        }
        if (n->kind == QN_FIELD) {
            // Fields are written as bound references; an id of 0 means the field cannot be
            // expressed. The reference is 0xFF, the field marker and the id as ref_put lays it
            // out.
            const uint32_t id = qx_ref_bind(n->field, QXREF_FIELD);
            if (!id) return kNotExpressible;
            uint8_t ref[kRefBytes] = {0xFF, qx::kRefField};
            qx::ref_put(ref + 2, id);
            for (uint8_t b : ref) put(char(b));
            return 0;
        }
        if ((n->kind == QN_CONSTANT && !n->constant_code) || n->kind == QN_VARIABLE) {
            // A variable is refreshed first so its current value is written.
            if (n->kind == QN_VARIABLE) refresh_variable(n);
            double d = 0;
            switch (n->value.kind & QV_KIND) {
                case QV_TEXT: return text(static_cast<const char*>(n->value.data), n->value.length);
                // Integers and longs are read as 32-bit values and written as decimal digits.
                case QV_INTEGER:
                case QV_LONG: {
                    int32_t v = 0;
                    value_long(n->value, v);
                    return number(std::to_string(v));
                }
                case QV_DOUBLE:
                    value_double(n->value, d);
                    return number(QOPTNUMBERTEXT(d, nullptr));
                default: return kNotExpressible;
            }
        }
        return kNotExpressible;
    }

private:
    void put(char c) {
        // length_ grows even when only measuring, so both modes report the same length.
        if (out_) *out_ += c;
        ++length_;
    }

    // A quoted text: an inner quote is written twice, so that no value can
    // end the literal early; a text holding a terminator or a token byte is
    // left to the local test.
    uint16_t text(const char* t, uint16_t n) {
        for (uint16_t i = 0; i < n; ++i)
            if (t[i] == 0 || uint8_t(t[i]) == 0xFF || uint8_t(t[i]) == 0xFE) return kNotExpressible;
        put('"');
        for (uint16_t i = 0; i < n; ++i) {
            // For example, ab"c is written as "ab""c", 7 bytes.
            if (t[i] == '"') put('"');
            put(t[i]);
        }
        put('"');
        return 0;
    }

    // Digits of a number: signs as the crunched '-' and '+' tokens.
    uint16_t number(const std::string& digits) {
        // For example, -1.5e-3 becomes the byte pair 0xFF, TK_MINUS, then 1.5e, then 0xFF,
        // TK_MINUS, then 3. Blanks are skipped.
        for (char c : digits) {
            if (c == ' ') continue;
            if (c == '-' || c == '+') {
                put(char(0xFF));
                put(char(c == '-' ? TK_MINUS : TK_PLUS));
                continue;
            }
            put(c);
        }
        return 0;
    }

public:
    // Public so that QOPTSQLTERM can read it after writing or measuring.
    uint32_t length_ = 0;

private:
    std::string* out_;
};

}  // namespace

extern "C" {

// Returns the static buffer, which holds its text only until the next call.
const char* QOPTNUMBERTEXT(double value, const char* picture) {
    static char buffer[80];
    if (!picture) {
        const double x = std::fabs(value);
        int pick = 2;
        // Zero and magnitudes up to 0.9999999999999 or above 999999.99999999 use the exponent
        // form. Otherwise the count of digits before the point picks the picture: 5.0 takes index
        // 2 and 1234.5 takes index 5.
        if (x > 999999.99999999 || x <= 0.9999999999999) pick = kExponentPicture;
        else if (x > 99999.999999999) pick = 7;
        else if (x > 9999.9999999999) pick = 6;
        else if (x > 999.99999999999) pick = 5;
        else if (x > 99.999999999999) pick = 4;
        else if (x > 9.9999999999999) pick = 3;
        picture = kPictures[pick];
    }
    const NUMFORMAT* format = picture_format(picture);
    NUMFORMAT parsed{};
    // A picture outside the nine is parsed on every call.
    if (!format) {
        FILEPARSENFORM(picture, &parsed);
        format = &parsed;
    }
    const char* text = qx::host::format_with_picture(value, format);
    // A null result gives an empty text, and the copy stops at 79 characters.
    std::snprintf(buffer, sizeof buffer, "%s", text ? text : "");
    // Blanks the picture leaves (the sign's place, unused decimals, the
    // exponent's width) are left out, so that the text reads as one number.
    size_t n = 0;
    for (const char* p = buffer; *p; ++p)
        if (*p != ' ') buffer[n++] = *p;
    buffer[n] = 0;
    return buffer;
}

uint16_t QOPTQBELIST(LISTHEAD* list, QOPTNODE* condition, SUBHEAP heap) {
    // The list must already be initialised by the caller, as QOPTQBETREE does.
    if (!list || !condition) return qx::msg::kFormulaTooComplex;
    Converter converter(heap);
    return converter.top(list, condition);
}

uint16_t QOPTQBETREE(const char* condition, FILEOBJECT** files, SUBHEAP heap, LISTHEAD* list, uint16_t* error) {
    *error = 0;
    QOPTAREA* area = nullptr;
    uint16_t delivered = 0;
    // Prepared without a sort list and without folding; delivered only receives the unused sort
    // answer.
    if (QOPTPREPARE(condition, nullptr, files, 0, &area, &delivered, error)) return 8;
    uint16_t e = LISTINIT(list, sizeof(QOPTQBEITEM), LIST_ZEROFILL, heap) ? qx::msg::kInsufficientMemory : 0;
    try {
        // root.args[0] is the top of the condition under the root node.
        if (!e) e = QOPTQBELIST(list, area->root.args[0], heap);
    } catch (...) {
        // The area is freed on an exception as well; the lists already made stay in the caller's
        // heap.
        QOPTFREE(area);
        throw;
    }
    QOPTFREE(area);
    if (e) {
        *error = e;
        return 8;
    }
    return 0;
}

// A null cursor only measures, and *length gives the byte count. With a cursor, the text is
// copied, the cursor moves past it and a zero is written there, so the buffer needs length + 1
// bytes. On error, neither the cursor nor length is touched.
uint16_t QOPTSQLTERM(QOPTNODE* term, uint16_t nested, char** cursor, uint32_t* length) {
    std::string text;
    SqlWriter writer(cursor ? &text : nullptr);
    if (uint16_t e = writer.term(term, nested != 0)) return e;
    if (length) *length = writer.length_;
    if (cursor) {
        std::memcpy(*cursor, text.data(), text.size());
        *cursor += text.size();
        **cursor = 0;
    }
    return 0;
}

}  // extern "C"
