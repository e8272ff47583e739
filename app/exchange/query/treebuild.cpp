// The condition tree: built from the normalised text, one node per literal,
// reference and operation, each operation checked against its row of the
// signature table; folding of the subtrees that cannot change during the
// query; and freeing of subtrees.
#include <charconv>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/query/optinternal.h"
#include "ports/evaluation.h"
#include "qx/msgnum.h"
#include "qx/reftable.h"

using namespace qx::exchange;
using namespace qx::exchange::qopt;

namespace {

// A call or array reference may carry at most 15 arguments. The count is checked before each
// argument is read, so reading a sixteenth fails with kClosingParenthesisMissing.
constexpr uint16_t kMaxCallArgs = 15;
// An array element takes at most three subscripts. A fourth fails with kInvalidSubscriptForArray,
// but only after all of them have been parsed.
constexpr uint16_t kMaxSubscripts = 3;
// The room of a text variable's value and of a call's text result.
constexpr uint16_t kVariableTextRoom = 4000;
// The room of a text result whose arguments hold no text.
constexpr uint16_t kDefaultTextRoom = 25;

// The mirrored outer joins and the codes that replace them (operands exchanged).
uint16_t mirrored(uint16_t code) {
    // A mirrored join is rewritten as the outer join with its operands exchanged, so the order
    // comparisons turn round: a JO_GT b becomes b OJ_LT a. A result of 0 tells operation() there
    // is no replacement.
    switch (code) {
        case QOP_JO_EQ: return QOP_OJ_EQ;
        case QOP_JO_NE: return QOP_OJ_NE;
        case QOP_JO_GT: return QOP_OJ_LT;
        case QOP_JO_GE: return QOP_OJ_LE;
        case QOP_JO_LT: return QOP_OJ_GT;
        case QOP_JO_LE: return QOP_OJ_GE;
        case QOP_JO_LIKE: return QOP_OJ_PLIKE;
        default: return 0;
    }
}

// The text form of an operation whose first operand is a text.
uint16_t text_variant(uint16_t code) {
    // Codes with no text form come back unchanged, and the signature table then decides whether a
    // text operand is allowed.
    switch (code) {
        case QOP_PLUS: return QOP_TPLUS;
        case QOP_EQ: return QOP_TEQ;
        case QOP_NE: return QOP_TNE;
        case QOP_GT: return QOP_TGT;
        case QOP_GE: return QOP_TGE;
        case QOP_LT: return QOP_TLT;
        case QOP_LE: return QOP_TLE;
        case QOP_OJ_EQ: return QOP_OJ_TEQ;
        case QOP_OJ_NE: return QOP_OJ_TNE;
        case QOP_OJ_GT: return QOP_OJ_TGT;
        case QOP_OJ_GE: return QOP_OJ_TGE;
        case QOP_OJ_LT: return QOP_OJ_TLT;
        case QOP_OJ_LE: return QOP_OJ_TLE;
        default: return code;
    }
}

// The test relies on all outer-join codes, text forms included, being numbered in one run from
// QOP_OJ_EQ to QOP_OJ_TLE.
bool is_outer_join(uint16_t code) { return code >= QOP_OJ_EQ && code <= QOP_OJ_TLE; }
// Comparisons of a date or time field with a text read the text as one.
bool compares_dates(uint16_t code) {
    // By the time this is asked, a mirrored code has already been replaced by its outer-join form.
    return (code >= QOP_EQ && code <= QOP_LE) || (code >= QOP_OJ_EQ && code <= QOP_JO_LE);
}

// The field type of a field node (FA_DATE, FA_TIME ...), 0 for other nodes.
uint16_t field_type(const QOPTNODE* n) {
    return n->kind == QN_FIELD ? uint16_t(n->field->attr & FA_TYPEMASK) : 0;
}

// These are the only value kinds the tree holds. Fields, variables, calls and arrays of any other
// kind are refused with kQueryOptimizationError.
bool plain_kind(uint16_t kind) {
    return kind == QV_TEXT || kind == QV_DOUBLE || kind == QV_INTEGER || kind == QV_LONG;
}

// Calls fn for every field node of a subtree.
template <typename F>
void each_field(QOPTNODE* n, F&& fn) {
    // Walks depth first and includes n itself. The callback runs once per field node, so a field
    // used twice is visited twice.
    if (n->kind == QN_FIELD) fn(n);
    for (uint16_t i = 0; i < n->arg_count; ++i) each_field(n->args[i], fn);
}

// short_cut uses this so that folding never frees a subtree holding an outer join, since the
// optional file's outer_term points at that node.
bool has_outer_join(const QOPTNODE* n) {
    if (n->kind == QN_OPERATION && is_outer_join(n->code)) return true;
    for (uint16_t i = 0; i < n->arg_count; ++i)
        if (has_outer_join(n->args[i])) return true;
    return false;
}

// A recursive-descent reader over the escape-coded text. Each element() call consumes exactly one
// element and leaves p_ just past it. On failure it returns nullptr and keeps the first error code
// in error_.
class Builder {
public:
    Builder(QOPTAREA* area, const uint8_t* text) : a_(area), p_(text) {}

    // stack_room is checked on every entry because recursion depth follows the nesting of the
    // text. Every element begins with kEsc, and the byte after it selects the reader.
    QOPTNODE* element() {
        if (uint16_t e = stack_room()) return fail(e);
        if (p_[0] != kEsc) return fail(qx::msg::kQueryOptimizationError);
        const uint8_t c = p_[1];
        if (c == kNumber) return number();
        if (c == kText) return text();
        if (c >= kUserName && c <= kPi) return special();
        if (c == kFieldRef || c == kQualFieldRef) return field();
        if (c == kVarRef) return variable();
        if (c >= QOP_FIRST && c <= QOP_LAST) return operation();
        return fail(qx::msg::kInvalidStatement);
    }

    // After the top-level element, the builder requires this to point at the text's terminating
    // zero.
    const uint8_t* position() const { return p_; }
    uint16_t error() const { return error_; }

private:
    // Only the first error is kept. The innermost cause therefore survives while enclosing readers
    // also return nullptr.
    QOPTNODE* fail(uint16_t e) {
        if (!error_) error_ = e;
        return nullptr;
    }
    QOPTNODE* make(uint16_t kind, uint16_t room) {
        QOPTNODE* n = new_node(a_, kind, room);
        if (!n) fail(qx::msg::kInsufficientMemory);
        return n;
    }
    // done = 1 marks a leaf whose value is already known, so nothing has to compute it later.
    QOPTNODE* constant() {
        QOPTNODE* n = make(QN_CONSTANT, QN_LEAF_ARGS);
        if (n) n->done = 1;
        return n;
    }
    // Exactly length bytes are copied into a buffer given by give_text_buffer.
    QOPTNODE* text_constant(const char* text, size_t length) {
        QOPTNODE* n = constant();
        if (!n) return nullptr;
        if (!give_text_buffer(a_, n, uint32_t(length))) return fail(qx::msg::kInsufficientMemory);
        std::memcpy(n->value.data, text, length);
        n->value.kind = QV_TEXT;
        n->value.length = uint16_t(length);
        return n;
    }

    // 0xFE 0xFD [sign] digits [. digits] [e [sign] digits] 0xFE 0xFB
    QOPTNODE* number() {
        const uint8_t* q = p_ + 2;
        std::string s;
        if (q[0] == kEsc && (q[1] == kMinusSign || q[1] == kPlusSign)) {
            if (q[1] == kMinusSign) s += '-';
            q += 2;
        }
        auto digits = [&] {
            const size_t before = s.size();
            while (*q >= '0' && *q <= '9') s += char(*q++);
            return s.size() - before;
        };
        size_t count = digits();
        // The decimal point is copied as is. A fraction without integer digits still counts its
        // fraction digits toward count.
        if (*q == '.') {
            if (!count) s += '0';
            s += char(*q++);
            count += digits();
        }
        // Neither integer nor fraction digits, as with a bare '.', is refused.
        if (!count) return fail(qx::msg::kQueryOptimizationError);
        if (*q == 'e' || *q == 'E') {
            s += 'e';
            ++q;
            // An exponent sign is introduced by kExpSign, not by kEsc as the leading sign is.
            if (q[0] == kExpSign && (q[1] == kMinusSign || q[1] == kPlusSign)) {
                if (q[1] == kMinusSign) s += '-';
                q += 2;
            }
            if (!digits()) return fail(qx::msg::kQueryOptimizationError);
        }
        if (q[0] != kEsc || q[1] != kNumberEnd) return fail(qx::msg::kQueryOptimizationError);
        p_ = q + 2;
        double d = 0;
        // The sign is kept out of from_chars and applied afterwards. A result too large for a
        // double, or text left unread, gives kNumberOutOfRange.
        const char* first = s.data() + (s[0] == '-' ? 1 : 0);
        const auto [end, ec] = std::from_chars(first, s.data() + s.size(), d);
        if (ec != std::errc() || end != s.data() + s.size()) return fail(qx::msg::kNumberOutOfRange);
        QOPTNODE* n = constant();
        if (!n) return nullptr;
        n->store.real = s[0] == '-' ? -d : d;
        n->value.kind = QV_DOUBLE;
        return n;
    }

    // Scans to the kEsc kTextEnd pair. A zero byte reached first means the text never ends, and
    // the reader fails.
    QOPTNODE* text() {
        const uint8_t* start = p_ + 2;
        const uint8_t* q = start;
        while (*q && !(q[0] == kEsc && q[1] == kTextEnd)) ++q;
        if (!*q) return fail(qx::msg::kQueryOptimizationError);
        p_ = q + 2;
        return text_constant(reinterpret_cast<const char*>(start), size_t(q - start));
    }

    // Codes from kUserName to kPi other than the four handled here fail with kInvalidStatement.
    // constant_code keeps the code that made the constant.
    QOPTNODE* special() {
        const uint8_t c = p_[1];
        p_ += 2;
        QOPTNODE* n = nullptr;
        if (c == kUserName) {
            const char* name = qx::host::session_user();
            // A missing user name gives an empty text. A longer name is cut to 20 bytes.
            n = text_constant(name ? name : "", name ? strnlen(name, 20) : 0);
        } else if (c == kToday || c == kNow) {
            if ((n = constant())) {
                n->value.kind = QV_LONG;
                // TODAY and NOW are read once, at build time, into a 32-bit integer.
                if (c == kToday) FILEGETDATE(&n->store.i32);
                else FILEGETTIME(&n->store.i32);
            }
        } else if (c == kPi) {
            if ((n = constant())) {
                n->value.kind = QV_DOUBLE;
                n->store.real = 3.14159265358979;
            }
        } else {
            return fail(qx::msg::kInvalidStatement);
        }
        if (n) n->constant_code = c;
        return n;
    }

    // p_ moves past the reference even when it does not resolve. The field must belong to one of
    // the area's files; if several entries match, the last one is taken.
    QOPTNODE* field() {
        auto* f = static_cast<FIELDREC*>(qx_ref_resolve(reference_id(p_), QXREF_FIELD));
        p_ += kRefBytes;
        if (!f) return fail(qx::msg::kQueryOptimizationError);
        QOPTFILE* file = nullptr;
        for (uint16_t i = 0; i < a_->file_count; ++i)
            if (a_->files[i].file == f->file) file = &a_->files[i];
        if (!file) return fail(qx::msg::kQueryOptimizationError);
        uint16_t kind = f->attr & FA_TYPEMASK;
        // Date and time fields are held as QV_LONG. field_type still reads their attribute, so
        // comparisons against text can convert the text.
        if (kind == FA_DATE || kind == FA_TIME) kind = QV_LONG;
        if (!plain_kind(kind)) return fail(qx::msg::kQueryOptimizationError);
        QOPTNODE* n = make(QN_FIELD, QN_LEAF_ARGS);
        if (!n) return nullptr;
        n->field = f;
        n->file = file;
        n->value.kind = kind;
        // The node points at the field's own value storage rather than copying it.
        n->value.data = f->value;
        if (kind == QV_TEXT) n->value.capacity = f->format.text.length;
        return n;
    }

    QOPTNODE* variable() {
        auto* v = static_cast<VARRECORD*>(qx_ref_resolve(reference_id(p_), QXREF_VARIABLE));
        p_ += kRefBytes;
        if (!v) return fail(qx::msg::kQueryOptimizationError);
        // A parenthesis or kEmptyArgs after the reference makes it a function call, or an array
        // element when the variable has an array.
        if (*p_ == '(' || (p_[0] == kEsc && p_[1] == kEmptyArgs)) return call_or_element(v);
        const uint16_t kind = v->value.type;
        if (!plain_kind(kind)) return fail(qx::msg::kQueryOptimizationError);
        QOPTNODE* n = make(QN_VARIABLE, QN_LEAF_ARGS);
        if (!n) return nullptr;
        n->variable = v;
        n->done = 1;
        // Plain variables count as done, but fixed values are read again through refresh_variable
        // where short_cut needs them.
        refresh_variable(n);
        if (kind == QV_TEXT) n->value.capacity = kVariableTextRoom;
        return n;
    }

    // The longest text an array holds now.
    static uint16_t longest_text(const ARRAYDESC* array) {
        size_t longest = 0;
        for (uint32_t i = 0; i < array->count; ++i) {
            const auto* block = static_cast<char* const*>(array->blocks[i / ARRAY_BLOCK_ELEMENTS]);
            const char* text = block[i % ARRAY_BLOCK_ELEMENTS];
            if (text) longest = std::max(longest, std::strlen(text));
        }
        return uint16_t(std::min<size_t>(longest, kVariableTextRoom));
    }

    QOPTNODE* call_or_element(VARRECORD* v) {
        QOPTNODE* n = make(v->array ? QN_ELEMENT : QN_CALL, QN_CALL_ARGS);
        if (!n) return nullptr;
        n->variable = v;
        // The only escape routed here is kEmptyArgs, so an empty call just skips it.
        if (p_[0] == kEsc) {
            p_ += 2;
        } else {
            ++p_;
            for (;;) {
                if (n->arg_count == kMaxCallArgs) return fail(qx::msg::kClosingParenthesisMissing);
                QOPTNODE* arg = element();
                if (!arg) return nullptr;
                arg->parent = n;
                n->args[n->arg_count++] = arg;
                if (*p_ == ',') {
                    ++p_;
                    continue;
                }
                if (*p_ != ')') return fail(qx::msg::kClosingParenthesisMissing);
                ++p_;
                break;
            }
        }
        // A call's result kind is the variable's type. A text result gets a buffer of
        // kVariableTextRoom bytes.
        if (!v->array) {
            const uint16_t kind = v->value.type;
            if (!plain_kind(kind)) return fail(qx::msg::kQueryOptimizationError);
            n->value.kind = kind;
            if (kind == QV_TEXT && !give_text_buffer(a_, n, kVariableTextRoom)) return fail(qx::msg::kInsufficientMemory);
            return n;
        }
        if (n->arg_count > kMaxSubscripts) return fail(qx::msg::kInvalidSubscriptForArray);
        // Each subscript needs a numeric kind; a text subscript fails with kSubscriptNotNumeric.
        for (uint16_t i = 0; i < n->arg_count; ++i)
            if (!(n->args[i]->value.kind & QV_NUMBER)) return fail(qx::msg::kSubscriptNotNumeric);
        if (!plain_kind(v->array->kind)) return fail(qx::msg::kQueryOptimizationError);
        n->value.kind = v->array->kind;
        // The room of a text element is set only when subscripts are given. It reflects the
        // array's longest text at build time.
        if (n->value.kind == QV_TEXT && n->arg_count) n->value.capacity = longest_text(v->array);
        return n;
    }

    // Records the outer join of node, whose second argument is the field of
    // the file it makes optional.
    QOPTNODE* outer_join(QOPTNODE* node) {
        QOPTNODE* right = node->args[1];
        if (right->kind != QN_FIELD) return fail(qx::msg::kInvalidOuterJoinSyntax);
        QOPTFILE* optional = right->file;
        if (optional->join & QJ_OPTIONAL) return fail(qx::msg::kTooManyOuterJoins);
        optional->join |= QJ_OPTIONAL;
        optional->outer_term = node;
        bool failed = false;
        each_field(node->args[0], [&](QOPTNODE* f) {
            QOPTFILE* needed = f->file;
            needed->join |= QJ_PREREQUISITE;
            for (LISTNODE* l = optional->prerequisites.first; l; l = l->next)
                if (reinterpret_cast<QOPTPREREQ*>(l)->file == needed) return;
            LISTNODE* added = nullptr;
            if (LISTADDNODE(&optional->prerequisites, nullptr, optional->prerequisites.last, &added) ||
                !added) {
                failed = true;
                return;
            }
            reinterpret_cast<QOPTPREREQ*>(added)->file = needed;
        });
        if (failed) return fail(qx::msg::kInsufficientMemory);
        if (reaches(optional, optional)) return fail(qx::msg::kTooManyOuterJoins);
        return node;
    }

    // Whether from's prerequisites (and theirs) lead to target.
    bool reaches(QOPTFILE* from, QOPTFILE* target) {
        std::vector<bool> seen(a_->file_count, false);
        std::vector<QOPTFILE*> todo{from};
        while (!todo.empty()) {
            QOPTFILE* f = todo.back();
            todo.pop_back();
            for (LISTNODE* l = f->prerequisites.first; l; l = l->next) {
                QOPTFILE* next = reinterpret_cast<QOPTPREREQ*>(l)->file;
                if (next == target) return true;
                const size_t i = size_t(next - a_->files);
                if (!seen[i]) {
                    seen[i] = true;
                    todo.push_back(next);
                }
            }
        }
        return false;
    }

    // The row of the mirrored replacement bounds the argument count while parsing. The final row,
    // chosen after date conversion, text variants and PAD, checks counts and kinds.
    QOPTNODE* operation() {
        uint16_t code = p_[1];
        p_ += 2;
        const uint16_t replacement = mirrored(code);
        const QOPTTYPEROW* row = &a_->types[replacement ? replacement : code];
        QOPTNODE* n = make(QN_OPERATION, QN_OPERATION_ARGS);
        if (!n) return nullptr;
        uint16_t count = 0;
        if (p_[0] == kEsc && p_[1] == kEmptyArgs) {
            p_ += 2;
        } else {
            if (*p_ != '(') return fail(qx::msg::kOpeningParenthesisMissing);
            ++p_;
            for (;;) {
                if (count >= row->max_args) return fail(qx::msg::kIncorrectFunctionArgument);
                QOPTNODE* arg = element();
                if (!arg) return nullptr;
                n->args[count++] = arg;
                if (*p_ == ',') {
                    ++p_;
                    continue;
                }
                if (*p_ != ')') return fail(qx::msg::kClosingParenthesisMissing);
                ++p_;
                break;
            }
        }
        n->arg_count = count;
        if (replacement) {
            code = replacement;
            // Operands are exchanged only when exactly two arguments were read.
            if (count == 2) std::swap(n->args[0], n->args[1]);
        }
        n->code = code;
        if (is_outer_join(code)) {
            if (count != 2) return fail(qx::msg::kIncorrectFunctionArgument);
            if (!outer_join(n)) return nullptr;
        }
        // The first operand is tested first. When a date or time field meets a text, the text is
        // wrapped in QOP_DAYS or QOP_TIMEVAL, so datefield EQ text compares datefield with
        // DAYS(text). This runs before the text variant is chosen, so a converted first operand no
        // longer selects the text form.
        if (count == 2 && compares_dates(code)) {
            int other = -1;
            uint16_t type = field_type(n->args[0]);
            if (type == FA_DATE || type == FA_TIME) {
                other = 1;
            } else if ((type = field_type(n->args[1])) == FA_DATE || type == FA_TIME) {
                other = 0;
            }
            if (other >= 0 && n->args[other]->value.kind == QV_TEXT) {
                QOPTNODE* convert = make(QN_OPERATION, QN_CONVERSION_ARGS);
                if (!convert) return nullptr;
                convert->code = type == FA_DATE ? QOP_DAYS : QOP_TIMEVAL;
                convert->value.kind = a_->types[convert->code].result;
                convert->arg_count = 1;
                convert->args[0] = n->args[other];
                convert->args[0]->parent = convert;
                n->args[other] = convert;
            }
        }
        if (count && n->args[0]->value.kind == QV_TEXT) code = text_variant(code);
        // PAD on a field operand uses the separate QOP_PADFIELD row.
        if (code == QOP_PAD && count && n->args[0]->kind == QN_FIELD) code = QOP_PADFIELD;
        n->code = code;
        row = &a_->types[code];
        // Both branches of IF must agree on being text or not.
        if (code == QOP_IF && count == 3 &&
            (n->args[1]->value.kind == QV_TEXT) != (n->args[2]->value.kind == QV_TEXT))
            return fail(qx::msg::kDataTypesDontMatch);
        if (count < row->min_args || count > row->max_args) return fail(qx::msg::kIncorrectFunctionArgument);
        // Missing trailing arguments are filled with QV_LEFT_OUT constants up to max_args, so
        // every operation has exactly max_args arguments.
        while (count < row->max_args) {
            QOPTNODE* left_out = constant();
            if (!left_out) return nullptr;
            left_out->value.kind = QV_LEFT_OUT;
            n->args[count++] = left_out;
        }
        n->arg_count = count;
        uint32_t room = 0;
        for (uint16_t i = 0; i < count; ++i) {
            // Each row kind is a bit mask of accepted kinds. The capacities of text arguments are
            // summed to size the result: TPLUS of 4000- and 30-byte texts gets 4030 bytes.
            if (!(n->args[i]->value.kind & row->kinds[i])) return fail(qx::msg::kDataTypesDontMatch);
            if (n->args[i]->value.kind == QV_TEXT) room += n->args[i]->value.capacity;
            n->args[i]->parent = n;
        }
        // QV_ANY takes the kind of the second argument, such as the first branch of IF.
        n->value.kind = row->result == QV_ANY ? n->args[1]->value.kind : row->result;
        if (n->value.kind == QV_TEXT) {
            // A text result from non-text arguments gets 25 bytes. A sum of 65536 or more fails
            // with kStringTooLong.
            if (!room) room = kDefaultTextRoom;
            if (room >= 65536) return fail(qx::msg::kStringTooLong);
            if (!give_text_buffer(a_, n, room)) return fail(qx::msg::kInsufficientMemory);
        }
        return n;
    }

    // a_ supplies nodes, files and the signature table. p_ is the read position, and error_ is the
    // first error, with 0 meaning none.
    QOPTAREA* a_;
    const uint8_t* p_;
    uint16_t error_ = 0;
};

// ---------------------------------------------------------------------------
// Folding.

// A node whose arguments are all fixed (an array element without
// subscripts never is).
bool is_constant(const QOPTNODE* n) {
    // Every argument must pass is_fixed. An operation or call with no arguments therefore counts
    // as constant and is evaluated once while folding.
    if (n->kind == QN_ELEMENT && !n->arg_count) return false;
    for (uint16_t i = 0; i < n->arg_count; ++i)
        if (!is_fixed(n->args[i])) return false;
    return true;
}

void free_arguments(QOPTAREA* area, QOPTNODE* n) {
    // arg_count is reset so a later free or fold sees no arguments.
    for (uint16_t i = 0; i < n->arg_count; ++i) QOPTFREENODE(area, n->args[i]);
    n->arg_count = 0;
}

// The node becomes a constant holding its value.
void make_constant(QOPTAREA* area, QOPTNODE* n) {
    // The value computed by the evaluator is kept. constant_code 0 tells it apart from USERNAME,
    // TODAY, NOW and PI constants.
    free_arguments(area, n);
    n->kind = QN_CONSTANT;
    n->constant_code = 0;
    n->done = 1;
}

// AND with a fixed argument that is not true, OR with one that is, when the
// other argument holds no outer join: the node is that constant at once.
bool short_cut(QOPTAREA* area, QOPTNODE* n, uint16_t fixed) {
    if (n->kind != QN_OPERATION || (n->code != QOP_AND && n->code != QOP_OR) || n->arg_count != 2)
        return false;
    QOPTNODE* arg = n->args[fixed];
    if (!is_fixed(arg) || has_outer_join(n->args[1 - fixed])) return false;
    // A fixed variable is refreshed so its current value decides the truth.
    if (arg->kind == QN_VARIABLE) refresh_variable(arg);
    const bool truth = QOPTVALUETRUE(&arg->value) == -1;
    const bool is_and = n->code == QOP_AND;
    if (is_and == truth) return false;
    make_constant(area, n);
    n->value.kind = QV_LONG;
    // The result now lives in the node's own store.
    n->value.data = &n->store;
    n->store.i32 = is_and ? 0 : -1;
    return true;
}

uint16_t fold(QOPTAREA* area, QOPTNODE* n) {
    // Other kinds are leaves and already hold their values.
    if (n->kind != QN_OPERATION && n->kind != QN_ELEMENT && n->kind != QN_CALL) return 0;
    if (uint16_t e = stack_room()) return e;
    // Arguments are folded before the node, so is_constant sees folded children. After a short cut
    // the node has no arguments left, so folding stops.
    for (uint16_t i = 0; i < n->arg_count; ++i) {
        if (uint16_t e = fold(area, n->args[i])) return e;
        if (short_cut(area, n, i)) return 0;
    }
    if (!is_constant(n)) return 0;
    uint16_t e = 0;
    if (n->kind == QN_OPERATION) e = evaluate_operation(n);
    else if (n->kind == QN_CALL) e = evaluate_call(area, n);
    else e = evaluate_element(area, n);
    // On an evaluation error the node is left as it is and the error goes to the caller.
    if (e) return e;
    make_constant(area, n);
    return 0;
}

}  // namespace

extern "C" {

uint16_t QOPTBUILDTREE(const uint8_t* text, QOPTAREA* area) {
    // Null or empty text becomes the number -1, which QOPTVALUETRUE reads as true, so an absent
    // condition accepts every record.
    static const uint8_t kTrue[] = {kEsc, kNumber, kEsc, kMinusSign, '1', kEsc, kNumberEnd, 0};
    if (!text || !*text) text = kTrue;
    Builder builder(area, text);
    QOPTNODE* child = builder.element();
    if (!child) return builder.error();
    // Any byte left after the top-level element is an error.
    if (*builder.position()) return qx::msg::kQueryOptimizationError;
    area->root.args[0] = child;
    area->root.arg_count = 1;
    child->parent = &area->root;
    // The root's kind is recorded before the check, so a failing build still has it set.
    area->root.value.kind = child->value.kind;
    if (!(child->value.kind & QV_NUMBER)) return qx::msg::kStatementDoesntGiveTrueOrFalse;
    return 0;
}

uint16_t QOPTFOLD(QOPTAREA* area) {
    // Nothing is folded when no tree has been built.
    if (!area->root.arg_count) return 0;
    return fold(area, area->root.args[0]);
}

void QOPTFREENODE(QOPTAREA* area, QOPTNODE* node) {
    // The root is part of the area rather than a heap node, so it is never freed. Children go
    // first, then an owned text buffer, then the node; node_count never drops below zero.
    if (!node || node == &area->root) return;
    free_arguments(area, node);
    if (node->owns_text) SUBHEAPFREE(node->value.data);
    SUBHEAPFREE(node);
    if (area->node_count) --area->node_count;
}

}  // extern "C"
