// Member references and object variables as the interpreter meets them:
// the path walk of a late-bound record, a member's value in an expression,
// a member reference as a statement or after LET, an object variable's
// value, default member and declaration, and SET.
//
// A late-bound record is 0xFF 0xC6, its length L (from the 0xFF), the
// 4-byte id of the variable the path starts from (0: the root object, and
// the flag byte then says whether the path is a single plain name), the
// flag byte, and the path text up to the record's end: names after "." or
// "!", subscripts and arguments in parentheses as line-crunched text. What
// follows the record ("=" and the value) is ordinary bound code.
//
// Variables keep the declared class in their value's class entry and the
// held object (one use); a value handed to an expression carries the
// object's own class entry instead.
#include <cstring>

#include "ports/evaluation.h"
#include "ports/output.h"
#include "objects/core/array.h"
#include "objects/core/core.h"
#include "objects/objects.h"
#include "objects/app/app.h"
#include "qx/errortext.h"
#include "qx/exprcrunch.h"
#include "qx/msgnum.h"
#include "qx/resources.h"

namespace qx::objects::core {

using namespace qx::host;

namespace {

// member_operand compares a record's second byte against this same value before handing the record
// to member_value.
constexpr uint8_t kLate = 0xC6;
// argument_text reports an invalid collection subscript when the span from "(" to its ")" is
// longer than this many bytes, and subscript_from_text reports an invalid parameter.
constexpr size_t kMaxArgumentText = 256;

// Resolution flags.
enum : uint16_t {
    // The walk itself keeps only PF_FIELD and PF_VARIABLE; resolve adds PF_PAREN, PF_MORE and
    // PF_ITEM just before calling MEMBERNOTFOUND, which picks its message by testing FIELD,
    // VARIABLE, MORE and ITEM in that order.
    PF_FIELD = 0x01,      // the path is a single plain name
    PF_VARIABLE = 0x02,   // a global variable of the name may stand for it
    PF_ITEM = 0x04,       // an item lookup by "!"
    PF_PAREN = 0x08,      // "(" follows the name
    PF_MORE = 0x10,       // "." or "!" follows the name
};

// The mode word kept for the length of a scope.
struct ModeScope {
    // The whole mode word is saved before the constructor body changes it, and the destructor puts
    // it back whole, so nested scopes unwind to exactly the mode each one found.
    uint16_t saved = evaluation_mode();
    // Per OBSETREFMODE below, reference mode clears bit 0 of the mode word and value mode sets it;
    // the other bits are left alone.
    explicit ModeScope(bool reference) { OBSETREFMODE(reference ? 1 : 0); }
    ~ModeScope() { evaluation_mode() = saved; }
};

// A use held on an object while a routine of it runs.
struct Hold {
    OBJECT* object;
    // The use is taken when the Hold is built and released by the destructor, so it is dropped on
    // every return path, including early error returns.
    explicit Hold(OBJECT* o) : object(OBADDREF(o)) {}
    ~Hold() { OBRELEASE(&object); }
};

// member_text uses this so that the first error text set on a failure stays; outer callers that
// fail because of it do not overwrite the more specific text.
bool no_error_text() {
    const char* t = QXGETERRORTEXT();
    return !t || !t[0];
}
// Does nothing when some error text is already present or there is no member. Otherwise it sets
// the member's name, or the default-member description when by_default is set, as the error text,
// capped at 80 characters.
void member_text(const OBMEMBER* member, const OBJECT* object, bool by_default) {
    if (!no_error_text() || !member) return;
    const std::string text = by_default ? default_member_text(member, object) : std::string(member->name);
    QXSETERRORTEXT(text.c_str(), 80);
}

// The object in the variable's cell; it may be null or destroyed, so callers test both before
// using it.
OBJECT* held(const VARRECORD* v) { return static_cast<OBJECT*>(v->value.v.obj.object); }
// When the variable stores no class entry, the entry looked up by id 26300 is used instead, so
// type checks still get a class to compare against.
OBCLASSENTRY* declared(const VARRECORD* v) {
    auto* e = static_cast<OBCLASSENTRY*>(v->value.v.obj.entry);
    return e ? e : OBCLASSBYID(26300);
}
// Null-tolerant; either object type bit counts, so both kinds of object value are treated alike.
bool is_object_variable(const VARRECORD* v) { return v && (v->value.type & (DML_OBJECT | DML_OBJECT2)); }

// The variable's cell as an object holder.
OBJECT** cell_of(VARRECORD* v) { return reinterpret_cast<OBJECT**>(&v->value.v.obj.object); }

// Storing the object the cell already holds returns at once, so SET x = x does not drop its use.
// Otherwise the new use is taken before the old one is released.
void hold_in(VARRECORD* v, OBJECT* object) {
    OBJECT** cell = cell_of(v);
    if (*cell == object) return;
    OBJECT* old = *cell;
    *cell = OBADDREF(object);
    if (old) old->Release(&old);
}

// Searches the host's globals and, when present, its locals at the current procedure depth (0
// without one); with no report host, no variable is found.
VARRECORD* find_variable(const std::string& name) {
    REPORTHOST* host = query_report_host();
    if (!host) return nullptr;
    return TXTVAR(name.c_str(), host->globals, host->locals ? *host->locals : nullptr,
                  host->procedure_depth ? *host->procedure_depth : 0);
}

// Null when the host, its current window or that window's file is missing; bind_text passes it to
// the cruncher as the file the text is bound for.
FILEOBJECT* current_file() {
    REPORTHOST* host = query_report_host();
    WINDOWCONTEXT* w = host && host->current_window ? *host->current_window : nullptr;
    return w ? w->current_file : nullptr;
}

// The text of a keyword token (a class such as Form is also a keyword).
const char* keyword_text(uint16_t id) {
    // Each entry of QX_TOKEN_TABLE becomes one case returning its text; ids outside the table give
    // null, so class_at finds no class for them.
    switch (id) {
#define QX_TOKEN_TEXT(number, ident, text) \
    case number: return text;
        QX_TOKEN_TABLE(QX_TOKEN_TEXT)
#undef QX_TOKEN_TEXT
    default: return nullptr;
    }
}

// A bare object variable as an argument stands for its object.
bool object_argument(const char** p, DMLVALUE* out) {
    // Only a variable reference followed directly by "," or ")" qualifies, so "x.Name" or "x + 1"
    // still go through normal evaluation. The value carries the variable's declared class entry,
    // and a destroyed object goes in as a null object rather than as an error.
    if (token_at(*p) != kRefVariable) return false;
    const char* after = *p + kRefSize;
    if (*after != ',' && *after != ')') return false;
    auto* v = static_cast<VARRECORD*>(reference_at(*p, QXREF_VARIABLE));
    if (!is_object_variable(v)) return false;
    OBJECT* obj = held(v);
    set_object_value(out, obj && !obj->destroyed ? obj : nullptr, declared(v));
    *p = after;
    return true;
}

// ---- Arguments ----

// Evaluates bound arguments at p (after "(") up to ")": the position after it.
uint16_t arguments_from_code(const char** p, OBARGS* args) {
    // An empty list "()" consumes the ")" and leaves args with no values.
    if (**p == ')') {
        ++*p;
        return 0;
    }
    for (;;) {
        // Fifteen values fit; a sixteenth argument reports an argument count mismatch before it is
        // evaluated.
        if (args->count >= 15) return msg::kMethodArgumentCountMismatch;
        DMLVALUE v{};
        const char* at = *p;
        if (!object_argument(&at, &v)) {
            // An error raised while evaluating is caught by catch_errors and returned as a code,
            // so a bad argument ends this call instead of unwinding past it.
            if (uint16_t err = catch_errors(TRAP_CALLBACK, [&] { at = evaluate_separately(at, &v); })) return err;
        }
        const uint8_t i = args->count++;
        args->values[i] = v;
        args->values[i].type &= static_cast<uint16_t>(~DML_TRANSIENT);
        // Text is copied into args->texts[i] and the value is pointed at that copy, so the
        // argument's text lives as long as args rather than in the evaluator's storage.
        if (args->values[i].type == DML_TEXT) {
            args->texts[i].assign(v.v.str.text ? v.v.str.text : "", v.v.str.len);
            args->values[i].v.str.text = args->texts[i].data();
        }
        *p = at;
        // After each argument a "," moves on to the next one and a ")" ends the list. For "1,2)"
        // the result is two values, with *p just past the ")"; anything else after a value is a
        // missing parenthesis.
        if (**p == ',') {
            ++*p;
            continue;
        }
        if (**p == ')') {
            ++*p;
            return 0;
        }
        return msg::kClosingParenthesisMissing;
    }
}

// The first ")" at depth 0 from q (or "," too when commas end), quotes and
// crunched elements passed over; end when there is none.
const char* scan_to_close(const char* q, const char* end, bool commas_end) {
    // Example with commas_end set, on "a(1,2),b)": the "(" at offset 1 raises the depth to 1, so
    // the "," at 3 and the ")" at 5 pass (the ")" drops the depth back to 0), and the scan stops
    // on the "," at offset 6.
    int depth = 0;
    while (q < end) {
        const uint8_t c = static_cast<uint8_t>(*q);
        // A quote skips to its closing quote; an unclosed quote runs to end, which callers report
        // as a missing ")" or an invalid parameter.
        if (c == '"') {
            const char* close = static_cast<const char*>(std::memchr(q + 1, '"', size_t(end - q - 1)));
            q = close ? close + 1 : end;
            continue;
        }
        // A crunched element is stepped over whole by next_element, so none of its bytes are read
        // as quotes or parentheses.
        if (c == kTokenLead) {
            q = next_element(q);
            continue;
        }
        if (c == '(') ++depth;
        // The depth test comes before the decrement, so a ")" at depth 0 stops the scan, while one
        // closing a nested "(" only lowers the depth.
        if (depth == 0 && (c == ')' || (commas_end && c == ','))) break;
        if (c == ')') --depth;
        ++q;
    }
    return q;
}

// The text from p (after "(") to its matching ")", quotes and nested
// parentheses respected; p is left after the ")".
uint16_t argument_text(const char** p, const char* end, std::string* out) {
    // Reaching end means no matching ")". On success *p is moved just past the ")", and out holds
    // the text between the parentheses without them.
    const char* q = scan_to_close(*p, end, false);
    if (q >= end) return msg::kClosingParenthesisMissing;
    if (size_t(q - *p) > kMaxArgumentText) return msg::kInvalidCollectionSubscript;
    out->assign(*p, size_t(q - *p));
    *p = q + 1;
    return 0;
}

// Binds line-crunched text for the current file into out.
uint16_t bind_text(const std::string& text, std::string* out) {
    // The 1100-byte buffer's size is passed as the cruncher's limit, and the length the cruncher
    // reports is what gets copied out.
    char bound[1100];
    uint16_t length = 0;
    if (uint16_t err = EXVCRUNCH(query_report_host(), text.c_str(), bound, &length, EXV_EXPRESSION, current_file(),
                                 sizeof bound))
        return err;
    out->assign(bound, length);
    return 0;
}

// PARSEARGTEXT: the arguments in the record's text at p (after "(").
uint16_t arguments_from_text(const char** p, const char* end, OBARGS* args) {
    // An empty "()" yields no arguments without binding anything. Otherwise a ")" is appended to
    // the bound text so that arguments_from_code finds its terminator; "1, 2" binds to code that
    // parses as two values.
    std::string text, bound;
    if (uint16_t err = argument_text(p, end, &text)) return err;
    if (text.empty()) return 0;
    if (uint16_t err = bind_text(text, &bound)) return err;
    bound += ')';
    const char* q = bound.c_str();
    return arguments_from_code(&q, args);
}

// OBEVALARGTEXT: one subscript at p, up to "," or ")" (p left on it).
uint16_t subscript_from_text(const char** p, const char* end, DMLVALUE* out, std::string* keep) {
    // Stops on the "," or ")" that ends this one subscript at depth 0; running to end, or a span
    // longer than kMaxArgumentText, is an invalid parameter.
    const char* q = scan_to_close(*p, end, true);
    if (q >= end || size_t(q - *p) > kMaxArgumentText) return msg::kInvalidParameter;
    std::string bound;
    if (uint16_t err = bind_text(std::string(*p, size_t(q - *p)), &bound)) return err;
    // The subscript is evaluated in value mode; the caller's mode comes back when the scope ends.
    ModeScope mode(false);
    const char* after = nullptr;
    DMLVALUE v{};
    if (uint16_t err = catch_errors(TRAP_CALLBACK, [&] { after = evaluate_separately(bound.c_str(), &v); })) return err;
    // The bound text must be used up by one expression; anything left over is reported as an
    // invalid collection subscript.
    if (after && *after) return msg::kInvalidCollectionSubscript;
    v.type &= static_cast<uint16_t>(~DML_TRANSIENT);
    // The text is copied into *keep, which the caller owns, so the key stays valid after the bound
    // text goes out of scope.
    if (v.type == DML_TEXT) {
        keep->assign(v.v.str.text ? v.v.str.text : "", v.v.str.len);
        v.v.str.text = keep->data();
    }
    *out = v;
    *p = q;
    return 0;
}

// Matches the class whose name id is 26339, the same id object_assignment checks CreateObject and
// GetObject targets against.
bool is_automation_object(const OBJECT* obj) { return obj && obj->desc && obj->desc->name_id == 26339; }

// ---- The path walk ----

struct Walk {
    // p is the read position in the path text, end is the record's end, and flags holds PF_ bits
    // for not-found messages.
    const char* p;
    const char* end;
    uint16_t flags;
};

// Names start with an ASCII letter or "_" and go on with letters, digits or "_"; the casts keep
// high bytes out of undefined behaviour in the ctype calls.
bool name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A peek that never reads at or past end.
bool at(const Walk& w, char c) { return w.p < w.end && *w.p == c; }

// RESOLVEMEMBERPATH from obj: the object and member the path names.
uint16_t resolve(Walk& w, OBJECT* obj, MemberPath* out) {
    // Each pass takes any subscripts and then one "." or "!" name. Passes continue through objects
    // and through object properties that have more path after them, and stop on a member to use or
    // at the end of the path, where member is null. For "a.b(1).c": "a" may give an object, "b" an
    // object property read now, "(1)" an item, and "c" the member returned.
    for (;;) {
        // Each key replaces obj with the item GetItem gives, so "(1,2)" indexes twice in turn; an
        // empty "()" is passed over.
        while (at(w, '(')) {
            if (!obj || obj->destroyed) return msg::kMemberRefersToNothing;
            // The walk stops before the "(" so the caller still sees it there and gives the
            // subscripts to array_request.
            if (dynamic_cast<ARRAYOBJECT*>(obj)) {
                // The subscripts belong to the array's default member.
                out->object = obj;
                out->member = obj->desc->default_member();
                return 0;
            }
            ++w.p;
            if (at(w, ')')) {
                ++w.p;
                break;
            }
            for (;;) {
                DMLVALUE key{};
                std::string keep;
                if (uint16_t err = subscript_from_text(&w.p, w.end, &key, &keep)) return err;
                OBJECT* item = nullptr;
                const uint16_t err = obj->GetItem(&key, &item);
                // An invalid-object error returns with the object reached and no member; every
                // other GetItem failure becomes an invalid collection subscript.
                if (err == msg::kInvalidObject) {
                    out->object = obj;
                    out->member = nullptr;
                    return err;
                }
                if (err) return msg::kInvalidCollectionSubscript;
                obj = item;
                if (at(w, ',')) {
                    ++w.p;
                    continue;
                }
                // subscript_from_text left the position on the closing ")", since a "," was
                // handled just above.
                ++w.p;  // the ")"
                break;
            }
        }
        if (!at(w, '.') && !at(w, '!')) {
            out->object = obj;
            out->member = nullptr;
            return 0;
        }
        // A "!" is passed on to FindMember as the kind of lookup, and it changes the not-found
        // message to the item one.
        const bool bang = *w.p++ == '!';
        if (!obj || obj->destroyed) return msg::kMemberRefersToNothing;
        std::string name;
        if (w.p >= w.end || !name_start(*w.p)) return msg::kMemberNameMissing;
        while (w.p < w.end && name_char(*w.p)) name.push_back(*w.p++);
        // A name over 31 characters is consumed but reported as a missing member name.
        if (name.size() > 31) return msg::kMemberNameMissing;
        OBMEMBER* member = nullptr;
        // FindMember gets the rest of the path after the name and returns the object holding the
        // member, or null when nothing matched; a null member with a found object means the name
        // stood for an object to walk on from.
        OBJECT* found = obj->FindMember(name.c_str(), w.p, bang, &member);
        if (!found) {
            // PF_VARIABLE is set only when the walk starts at the root object; an object variable
            // of that name then becomes the start. Clearing the flag gives this fallback to the
            // first name only.
            if (w.flags & PF_VARIABLE) {
                VARRECORD* v = find_variable(name);
                if (is_object_variable(v) && held(v)) {
                    obj = held(v);
                    w.flags &= static_cast<uint16_t>(~PF_VARIABLE);
                    continue;
                }
            }
            uint16_t flags = w.flags;
            if (at(w, '(')) flags |= PF_PAREN;
            if (at(w, '.') || at(w, '!')) flags |= PF_MORE;
            // After "!", the field message gives way to the item message.
            if (bang) flags = static_cast<uint16_t>((flags & ~PF_FIELD) | PF_ITEM);
            return MEMBERNOTFOUND(flags, name.c_str());
        }
        w.flags &= static_cast<uint16_t>(~PF_VARIABLE);
        if (!member) {
            obj = found;
            continue;
        }
        // Automation members hand the rest of the path to the port's resolve, which may move w.p
        // further.
        if ((member->kind & 0x0F) == MK_AUTOMATION) {
            if (uint16_t err = automation_port().resolve(found, member, &w.p, w.end)) return err;
            out->object = found;
            out->member = member;
            return 0;
        }
        const bool goes_on = at(w, '.') || at(w, '!') || at(w, '(');
        // An object property with more path after it is read now to walk on from its object; any
        // other member is returned unread, so the caller can get, set or call it.
        if (member->type == MT_OBJECT && (member->kind & 0x0F) == MK_PROPERTY && goes_on) {
            DMLVALUE v{};
            v.type = DML_OBJECT;
            if (uint16_t err = found->GetProperty(member, &v)) {
                member_text(member, found, false);
                return err;
            }
            // A property holding no object makes the next name or subscript fail with
            // kMemberRefersToNothing.
            obj = object_of(&v);
            continue;
        }
        out->object = found;
        out->member = member;
        return 0;
    }
}

// The start of a record's path: its variable's object or the root object.
struct Record {
    // head is the record's first byte, text and end bound the path text, variable is the starting
    // variable or null for the root, and flag is the record's flag byte.
    const char* head;
    const char* text;
    const char* end;
    VARRECORD* variable;
    uint8_t flag;
};

Record read_record(const char* p) {
    Record r{};
    r.head = p;
    const auto* b = reinterpret_cast<const uint8_t*>(p);
    // The lead bytes, the length byte, the 4-byte id and the flag take 8 bytes, so a length under
    // 8 is read as 8, which leaves an empty path.
    const uint8_t length = b[2] < 8 ? 8 : b[2];
    r.end = p + length;
    r.text = p + 8;
    const uint32_t id = ref_get(b + 3);
    // An id of 0 leaves variable null, which start_walk takes to mean the root object.
    r.variable = id ? static_cast<VARRECORD*>(qx_ref_resolve(id, QXREF_VARIABLE)) : nullptr;
    r.flag = b[7];
    return r;
}

// A variable start uses its held object, or null when it is not an object variable, so the first
// name fails with kMemberRefersToNothing. A root start always allows the variable fallback and
// takes PF_FIELD from bit 0 of the flag.
Walk start_walk(const Record& r, OBJECT** start) {
    Walk w{r.text, r.end, 0};
    if (r.variable) {
        *start = is_object_variable(r.variable) ? held(r.variable) : nullptr;
    } else {
        *start = root_object();
        w.flags = static_cast<uint16_t>((r.flag & 1 ? PF_FIELD : 0) | PF_VARIABLE);
    }
    return w;
}

// The object keeps a use for the length of the call, and a failure gets the member's name as error
// text when none is set.
uint16_t call_method(OBJECT* obj, OBMEMBER* member, OBARGS* args) {
    Hold hold(obj);
    const uint16_t err = obj->CallMethod(member, args);
    if (err) member_text(member, obj, false);
    return err;
}

// An object value as an expression sees it in value mode: its default property.
uint16_t default_value(DMLVALUE* value) {
    // In value mode an object stands for its default property. A default method needs "(" and a
    // slot is an incomplete reference; an automation object without a default member asks the port
    // for its value. Errors describe the member as the default member of its class.
    OBJECT* obj = object_of(value);
    if (!obj || obj->destroyed) return msg::kObjectVariableNotSet;
    OBMEMBER* member = obj->desc->default_member();
    if (!member && is_automation_object(obj)) return automation_port().value(obj, nullptr, nullptr, value);
    if (!member) return msg::kCantFindPropertyOrMethod;
    uint16_t err = 0;
    if (member->is_method()) err = msg::kOpeningParenthesisMissing;
    else if (member->is_slot()) err = msg::kIncompletePropertyOrMethodReference;
    else err = obj->GetProperty(member, value);
    if (err) member_text(member, obj, true);
    return err;
}

// MEMBERVALUE: the value of the record at *code.
uint16_t member_value(const char** code, DMLVALUE* value) {
    // *code is moved to the record's end before the walk, so the caller resumes after the record
    // whether or not the walk succeeds. Each pass of the loop gets one member's value and goes on
    // while the result is an object followed by more path.
    const Record r = read_record(*code);
    OBJECT* obj = nullptr;
    Walk w = start_walk(r, &obj);
    *code = r.end;
    for (;;) {
        MemberPath path;
        if (uint16_t err = resolve(w, obj, &path)) return err;
        obj = path.object;
        OBMEMBER* member = path.member;
        // The path ended on an object, not a member. In reference mode a missing object gives a
        // null object value with the class entry of id 26300; in value mode it is an error.
        if (!member) {
            if (!obj || obj->destroyed) {
                if (!OBISREFMODE()) return msg::kMemberRefersToNothing;
                set_object_value(value, nullptr, OBCLASSBYID(26300));
                return 0;
            }
            set_object_value(value, obj);
            return OBISREFMODE() ? 0 : default_value(value);
        }
        // Arguments are optional for an automation member; without "(" the port gets no argument
        // list.
        if ((member->kind & 0x0F) == MK_AUTOMATION) {
            OBARGS args;
            const bool with_arguments = at(w, '(');
            if (with_arguments) {
                ++w.p;
                if (uint16_t err = arguments_from_text(&w.p, w.end, &args)) return err;
            }
            Hold hold(obj);
            if (uint16_t err = automation_port().value(obj, member, with_arguments ? &args : nullptr, value)) {
                // A server exception brings its own text.
                if (err != msg::kOleAutomationErrorServerException) member_text(member, obj, false);
                return err;
            }
        } else if (member->is_method()) {
            if (!at(w, '(')) {
                member_text(member, obj, false);
                return msg::kOpeningParenthesisMissing;
            }
            ++w.p;
            OBARGS args;
            if (uint16_t err = arguments_from_text(&w.p, w.end, &args)) return err;
            if (uint16_t err = call_method(obj, member, &args)) return err;
            // A method used in an expression must return something; an empty result reports that
            // it returns no value.
            if (args.result.type == DML_EMPTY) {
                member_text(member, obj, false);
                return msg::kMethodDoesNotReturnAValue;
            }
            *value = args.result;
            // A text result is rebuilt through text_value rather than left pointing at the
            // method's storage.
            if (value->type == DML_TEXT) {
                if (uint16_t err = text_value(value, value->v.str.text, value->v.str.len)) return err;
            }
        } else if (member->is_array() && at(w, '(') && dynamic_cast<ARRAYOBJECT*>(obj)) {
            ++w.p;
            OBARGS args;
            if (uint16_t err = arguments_from_text(&w.p, w.end, &args)) return err;
            if (uint16_t err = array_request(obj, AR_READ, &args, value)) {
                member_text(member, obj, false);
                return err;
            }
            if (value->type == DML_TEXT) {
                if (uint16_t err = text_value(value, value->v.str.text, value->v.str.len)) return err;
            }
        } else {
            if (at(w, '(')) {
                member_text(member, obj, false);
                return member->is_array() ? msg::kArrayMemberNotSupported : msg::kNotAMethod;
            }
            if (member->is_slot()) {
                member_text(member, obj, false);
                return msg::kIncompletePropertyOrMethodReference;
            }
            if (uint16_t err = obj->GetProperty(member, value)) {
                member_text(member, obj, false);
                return err;
            }
        }
        const bool object_result = value->type & (DML_OBJECT | DML_OBJECT2);
        if (object_result && (at(w, '.') || at(w, '!') || at(w, '('))) {
            // A property that returns its own object cannot be walked further; that is reported as
            // an invalid collection subscript.
            if (object_of(value) == obj && !member->is_method()) return msg::kInvalidCollectionSubscript;
            obj = object_of(value);
            // Flags are cleared so names met later in the path get the plain property message, not
            // the field or variable ones.
            w.flags = 0;
            continue;
        }
        // An object result at the end of the path becomes its default property in value mode.
        if (object_result && !OBISREFMODE()) return default_value(value);
        return 0;
    }
}

// The value after "=" at the program pointer, for a member of this type.
DMLVALUE value_after_equals(const OBMEMBER* member) {
    // Object-typed members take the right-hand side in reference mode, all others in value mode;
    // the caller's mode returns when this returns.
    ModeScope mode(member->type == MT_OBJECT);
    evaluate_clause();
    DMLVALUE v = *value_top();
    v.type &= static_cast<uint16_t>(~DML_TRANSIENT);
    return v;
}

bool at_statement_end() { return no_more_clauses() != 0; }

// The record at the program pointer as a statement (a member reference used
// as one, or after LET when let is set: a method cannot stand there).
uint16_t member_statement_at(bool let) {
    // The text is cleared so that member_text's first-text-wins rule starts fresh for this
    // statement.
    QXSETERRORTEXT(nullptr, 0);
    const Record r = read_record(program_pointer());
    OBJECT* obj = nullptr;
    Walk w = start_walk(r, &obj);
    // The program goes on after the record, where accept_keyword and evaluate_clause find the "="
    // and the value.
    resume_at(r.end);
    for (;;) {
        MemberPath path;
        if (uint16_t err = resolve(w, obj, &path)) return err;
        obj = path.object;
        OBMEMBER* member = path.member;
        bool by_default = false;
        // A path naming the object itself uses its default member, and by_default makes error
        // texts describe it as such.
        if (!member) {
            if (!obj || obj->destroyed) return msg::kMemberRefersToNothing;
            member = obj->desc->default_member();
            if (!member) return msg::kCantFindPropertyOrMethod;
            by_default = true;
        }
        // For automation, "= value" assigns. Otherwise the statement must be a call with arguments
        // in parentheses, and an object result is walked on only when "." or "!" follows.
        if ((member->kind & 0x0F) == MK_AUTOMATION) {
            Hold hold(obj);
            if (accept_keyword(TK_EQ)) {
                const DMLVALUE v = value_after_equals(member);
                const uint16_t err = automation_port().assign(obj, member, &v);
                if (err && err != msg::kOleAutomationErrorServerException) member_text(member, obj, false);
                return err;
            }
            if (let) return msg::kEqualSignMissing;
            // A method stands with its arguments in parentheses.
            if (!at(w, '(')) return msg::kInvalidStatement;
            ++w.p;
            OBARGS args;
            if (uint16_t err = arguments_from_text(&w.p, w.end, &args)) return err;
            const bool more = at(w, '.') || at(w, '!');
            DMLVALUE result{};
            result.type = DML_EMPTY;
            if (uint16_t err = automation_port().call(obj, member, &args, more, &result)) {
                if (err != msg::kOleAutomationErrorServerException) member_text(member, obj, false);
                return err;
            }
            if (more && (result.type & (DML_OBJECT | DML_OBJECT2)) && object_of(&result)) {
                obj = object_of(&result);
                w.flags = 0;
                continue;
            }
            return 0;
        }
        if (member->is_method()) {
            // Under LET a method cannot stand; as a statement its arguments may be left out only
            // when nothing else follows.
            if (let) {
                member_text(member, obj, by_default);
                return msg::kCantAssignAMethod;
            }
            OBARGS args;
            if (at(w, '(')) {
                ++w.p;
                if (uint16_t err = arguments_from_text(&w.p, w.end, &args)) return err;
            } else if (accept_keyword(TK_EQ)) {
                member_text(member, obj, by_default);
                return msg::kCantAssignAMethod;
            } else if (!at_statement_end()) {
                member_text(member, obj, by_default);
                return msg::kOpeningParenthesisMissing;
            }
            if (uint16_t err = call_method(obj, member, &args)) return err;
            if ((args.result.type & (DML_OBJECT | DML_OBJECT2)) && (at(w, '.') || at(w, '!') || at(w, '('))) {
                obj = object_of(&args.result);
                w.flags = 0;
                continue;
            }
            return 0;
        }
        // With more path after the element, the element is read and must be an object; otherwise
        // the element is written from "= value".
        if (member->is_array() && at(w, '(') && dynamic_cast<ARRAYOBJECT*>(obj)) {
            ++w.p;
            OBARGS args;
            if (uint16_t err = arguments_from_text(&w.p, w.end, &args)) return err;
            if (at(w, '.') || at(w, '!')) {
                DMLVALUE element{};
                if (uint16_t err = array_request(obj, AR_READ, &args, &element)) return err;
                if (!(element.type & (DML_OBJECT | DML_OBJECT2))) return msg::kEqualSignMissing;
                obj = object_of(&element);
                w.flags = 0;
                continue;
            }
            if (!accept_keyword(TK_EQ)) {
                member_text(member, obj, false);
                return msg::kEqualSignMissing;
            }
            DMLVALUE v = value_after_equals(member);
            // A zero-length text gets a pointer to an empty literal rather than whatever the value
            // held.
            if (v.type == DML_TEXT && !v.v.str.len) v.v.str.text = const_cast<char*>("");
            Hold hold(obj);
            if (uint16_t err = array_request(obj, AR_WRITE, &args, &v)) {
                member_text(member, obj, false);
                return err;
            }
            return 0;
        }
        // A plain property takes no parentheses and needs "="; it is set while the object holds a
        // use.
        if (at(w, '(')) {
            member_text(member, obj, by_default);
            return member->is_array() ? msg::kArrayMemberNotSupported : msg::kNotAMethod;
        }
        if (!accept_keyword(TK_EQ)) {
            member_text(member, obj, by_default);
            return msg::kEqualSignMissing;
        }
        const DMLVALUE v = value_after_equals(member);
        Hold hold(obj);
        if (uint16_t err = obj->SetProperty(member, &v)) {
            member_text(member, obj, by_default);
            return err;
        }
        return 0;
    }
}

// The object variable's default property takes a value.
uint16_t set_default(VARRECORD* variable, const DMLVALUE* value) {
    // Only the first 15 characters of the variable's name are used as error text.
    OBJECT* obj = held(variable);
    if (!obj || obj->destroyed) {
        QXSETERRORTEXT(variable->name, 15);
        return msg::kObjectVariableNotSet;
    }
    OBMEMBER* member = obj->desc->default_member();
    if (!member) return msg::kCantFindPropertyOrMethod;
    if (member->is_method()) {
        member_text(member, obj, true);
        return msg::kCantAssignAMethod;
    }
    Hold hold(obj);
    if (uint16_t err = obj->SetProperty(member, value)) {
        // The text SetProperty may have set is cleared, so the default-member description takes
        // its place.
        QXSETERRORTEXT(nullptr, 0);
        member_text(member, obj, true);
        return err;
    }
    return 0;
}

}  // namespace

// Nonzero clears bit 0 (reference mode) and zero sets it (value mode); the other bits are kept.
void OBSETREFMODE(uint16_t flag) {
    if (flag) evaluation_mode() &= static_cast<uint16_t>(~1u);
    else evaluation_mode() |= 1;
}

// Joins the member name, the string loaded for kDefaultMemberOfId, the object's class name (empty
// for a null object) and a closing parenthesis.
std::string default_member_text(const OBMEMBER* member, const OBJECT* object) {
    return std::string(member->name) + load_oem_string(kDefaultMemberOfId) + (object ? object->desc->name() : "") +
           ")";
}

// One port for the program, built on its first use as a function-local static.
AutomationPort& automation_port() {
    static AutomationPort port;
    return port;
}

// Exported form of subscript_from_text; *p is left on the "," or ")" that ends the subscript.
uint16_t evaluate_subscript_text(const char** p, const char* end, DMLVALUE* out, std::string* keep) {
    return subscript_from_text(p, end, out, keep);
}

// The name (up to 31 characters) becomes the error text. A single plain name at the root gives
// "can't find this field"; a first name at the root with more path after it gives "object variable
// not defined", because PF_VARIABLE is still set there.
uint16_t MEMBERNOTFOUND(uint16_t flags, const char* name) {
    QXSETERRORTEXT(name, 31);
    if (flags & PF_FIELD) return msg::kCantFindThisField;
    if (flags & PF_VARIABLE) return msg::kObjectVariableNotDefined;
    if (flags & PF_MORE) return msg::kElementNotFound;
    if (flags & PF_ITEM) return msg::kCollectionMemberNotFound;
    return msg::kCantFindPropertyOrMethod;
}

}  // namespace qx::objects::core

// ---- What the interpreter and the shell call ----

namespace qx::objects {

// Returns the whole previous mode word so restore_evaluation_mode can put it back later.
uint16_t take_references(bool on) {
    const uint16_t saved = core::evaluation_mode();
    core::OBSETREFMODE(on ? 1 : 0);
    return saved;
}

void restore_evaluation_mode(uint16_t mode) { core::evaluation_mode() = mode; }

// While this object lives, the Me variable holds the given object, which has a use taken. With no
// live object or no Me variable, the constructor leaves Me untouched; the destructor puts back the
// previous object and drops the use.
CommandObject::CommandObject(QXOBJHANDLE object) {
    core::OBJECT* o = object ? object_of_handle(object) : nullptr;
    me_ = core::me_variable();
    if (!o || o->destroyed || !me_) return;
    held_ = core::OBADDREF(o);
    saved_ = me_->value.v.obj.object;
    me_->value.v.obj.object = o;
}

CommandObject::~CommandObject() {
    if (!held_) return;
    me_->value.v.obj.object = saved_;
    core::OBRELEASE(&held_);
}

using namespace qx::objects::core;
using namespace qx::host;

// A nonzero result from OBMODELINIT becomes an internal error.
uint16_t init_object_model() { return OBMODELINIT() ? msg::kInternalError : 0; }

void end_object_model() { OBMODELEND(); }

void* obtype(const char* class_name) { return OBTYPE(class_name); }

// A non-object value goes to the variable's default property. An object is checked against the
// declared class only when it has a class description and the variable stores an entry; "more
// specific type required" is turned into the SET message.
uint16_t store_object(VARRECORD* variable, const DMLVALUE* value) {
    if (!(value->type & (DML_OBJECT | DML_OBJECT2))) return set_default(variable, value);
    OBJECT* object = object_of(value);
    if (object && object->desc && static_cast<OBCLASSENTRY*>(variable->value.v.obj.entry)) {
        if (uint16_t err = OBCHECKTYPE(declared(variable), value))
            return err == msg::kMoreSpecificObjectTypeRequired ? msg::kCantSetAnObjectVariableToALess : err;
    }
    hold_in(variable, object);
    return 0;
}

// The Me variable's object is never released through here.
void release_object(VARRECORD* variable) {
    if (variable == me_variable()) return;
    OBRELEASE(cell_of(variable));
}

// The variable stands as a statement. A default method takes its arguments from the bound code
// right after the variable; any other default member needs "= value".
uint16_t default_statement(VARRECORD* variable) {
    QXSETERRORTEXT(nullptr, 0);
    OBJECT* obj = held(variable);
    if (!obj || obj->destroyed) {
        QXSETERRORTEXT(variable->name, 15);
        return msg::kObjectVariableNotSet;
    }
    OBMEMBER* member = obj->desc->default_member();
    if (!member) return msg::kCantFindPropertyOrMethod;
    if (member->is_method()) {
        // The program pointer sits just after the variable reference, so "(" must be the next
        // byte.
        if (*program_pointer() != '(') {
            member_text(member, obj, true);
            return msg::kOpeningParenthesisMissing;
        }
        const char* p = program_pointer() + 1;
        OBARGS args;
        if (uint16_t err = arguments_from_code(&p, &args)) return err;
        resume_at(p);
        return call_method(obj, member, &args);
    }
    require_keyword(TK_EQ);
    const DMLVALUE v = value_after_equals(member);
    return set_default(variable, &v);
}

// Under LET the default member must be a property; the value after "=" goes to set_default.
uint16_t let_default(VARRECORD* variable) {
    QXSETERRORTEXT(nullptr, 0);
    OBJECT* obj = held(variable);
    if (!obj || obj->destroyed) return msg::kObjectVariableNotSet;
    OBMEMBER* member = obj->desc->default_member();
    if (!member) return msg::kCantFindPropertyOrMethod;
    if (member->is_method()) return msg::kCantAssignAMethod;
    const DMLVALUE v = value_after_equals(member);
    return set_default(variable, &v);
}

// Both LET path = value and path = value pass let as true, so a method named there is an error.
uint16_t member_assignment() {
    // The statement starts on the record (after LET, or as an assignment).
    return member_statement_at(true);
}

// A default method call in an expression; *code moves past the arguments only when the call
// succeeds and returns a value.
uint16_t variable_call(const char** code, DMLVALUE** value, VARRECORD* variable) {
    OBJECT* obj = held(variable);
    if (!obj || obj->destroyed) return msg::kObjectVariableNotSet;
    OBMEMBER* member = obj->desc->default_member();
    if (!member) return msg::kCantFindPropertyOrMethod;
    if (!member->is_method()) {
        QXSETERRORTEXT(member->name, 31);
        return msg::kNotAMethod;
    }
    if (**code != '(') return msg::kOpeningParenthesisMissing;
    const char* p = *code + 1;
    OBARGS args;
    if (uint16_t err = arguments_from_code(&p, &args)) return err;
    if (uint16_t err = call_method(obj, member, &args)) return err;
    if (args.result.type == DML_EMPTY) return msg::kMethodDoesNotReturnAValue;
    **value = args.result;
    if (args.result.type == DML_TEXT) {
        if (uint16_t err = text_value(*value, args.result.v.str.text, args.result.v.str.len)) return err;
    }
    *code = p;
    return 0;
}

// Releases any object held before and stores the object type and class entry. A class whose low
// two flag bits equal 1 gets an instance even without New, and one from OBNEWINSTANCE when
// create_new fails; other classes get the creation error with the class name as error text.
uint16_t init_object(VARRECORD* variable, void* type, bool make_new) {
    auto* entry = static_cast<OBCLASSENTRY*>(type);
    if (!entry) entry = OBCLASSBYID(26356);  // a plain DIM: Integer
    if (!entry) return msg::kInvalidObjectType320;
    OBRELEASE(cell_of(variable));
    variable->value.type = DML_OBJECT;
    variable->value.v.obj.entry = entry;
    OBCLASSDESC* desc = entry->desc;
    const bool bare = (desc->flags & 3) == 1;
    if (make_new) {
        OBJECT* made = nullptr;
        const uint16_t err = desc->create_new(&made, desc);
        if (err) {
            if (!bare) {
                QXSETERRORTEXT(entry->name, 31);
                return err;
            }
            *cell_of(variable) = OBNEWINSTANCE(entry, nullptr);
        } else {
            *cell_of(variable) = OBADDREF(made);
        }
    } else if (bare) {
        *cell_of(variable) = OBNEWINSTANCE(entry, nullptr);
    }
    // A class with CF_MARKVAR sets bit 0x10 in the variable's flags.
    if (desc->flags & CF_MARKVAR) variable->flags |= 0x10;
    return 0;
}

// An object variable's value in an expression: reference mode keeps the object (or a null object
// carrying the value's class entry), value mode turns it into its default property.
uint16_t object_value(DMLVALUE* value) {
    OBJECT* obj = object_of(value);
    if (!obj || obj->destroyed) {
        if (!OBISREFMODE()) return msg::kObjectVariableNotSet;
        set_object_value(value, nullptr, entry_of(value));
        return 0;
    }
    set_object_value(value, obj);
    if (OBISREFMODE()) return 0;
    return default_value(value);
}

uint16_t member_operand(const char** code, DMLVALUE* value) {
    // The second byte must mark a late-bound record; anything else is an internal error.
    if (static_cast<uint8_t>((*code)[1]) != 0xC6) return msg::kInternalError;
    return member_value(code, value);
}

void STMTMEMBER() {
    // The executor has stepped over the record's two lead bytes.
    return_to(program_pointer() - 2);
    if (uint16_t err = member_statement_at(false)) {
        const char* text = QXGETERRORTEXT();
        raise_error_text(text && text[0] ? text : nullptr, err);
    }
}

// Takes either a bound object-type reference or a keyword token whose text OBTYPE knows as a
// class; *code moves past the token only when a class is found.
void* class_at(const char** code) {
    int size = 0;
    const uint16_t token = token_at(*code, &size);
    if (token == kRefObjectType) {
        void* entry = reference_at(*code, QXREF_OBJTYPE);
        *code += kRefSize;
        return entry;
    }
    const char* text = token ? keyword_text(token) : nullptr;
    OBCLASSENTRY* entry = text ? OBTYPE(text) : nullptr;
    if (entry) *code += size;
    return entry;
}

// SET: to an object property through a late-bound record, or to an object variable from Nothing,
// New, CreateObject, GetObject, another object variable or any object expression.
uint16_t object_assignment() {
    QXSETERRORTEXT(nullptr, 0);
    const char* p = program_pointer();
    if (token_at(p) == kRefLateBound) {
        // SET of an object property: SET path.member = object.
        const Record r = read_record(p);
        OBJECT* start = nullptr;
        Walk w = start_walk(r, &start);
        resume_at(r.end);
        MemberPath path;
        if (uint16_t err = resolve(w, start, &path)) return err;
        // Only a member typed as an object, and not a slot, can be SET.
        if (!path.member || path.member->type != MT_OBJECT || path.member->is_slot()) return msg::kInvalidObject;
        if (!accept_keyword(TK_EQ)) return msg::kEqualSignMissing;
        const DMLVALUE v = value_after_equals(path.member);
        if (!(v.type & (DML_OBJECT | DML_OBJECT2))) return msg::kInvalidObject;
        return path.object->SetProperty(path.member, &v);
    }
    auto* v = static_cast<VARRECORD*>(reference_at(p, QXREF_VARIABLE));
    resume_at(p + kRefSize);
    if (!v) return msg::kObjectVariableNotDefined;
    // The Me variable and system variables are read-only to SET; their name, up to 15 characters,
    // is given with the error.
    if (v == me_variable() || (v->flags & VAR_SYSTEM)) {
        const std::string name(v->name, strnlen(v->name, 15));
        raise_error_text(name.c_str(), msg::kVariableIsReadOnly);
    }
    if (!accept_keyword(TK_EQ)) return msg::kEqualSignMissing;
    auto less_specific = [](uint16_t err) {
        return err == msg::kMoreSpecificObjectTypeRequired ? msg::kCantSetAnObjectVariableToALess : err;
    };
    const char* q = program_pointer();
    int size = 0;
    const uint16_t token = token_at(q, &size);
    // Nothing only releases the held object; the declared class stays in the variable's entry.
    if (token == TK_NOTHING) {
        resume_at(q + size);
        OBRELEASE(cell_of(v));
        return 0;
    }
    if (token == TK_NEW) {
        q += size;
        // The token is taken before class_at moves q, so a failed lookup can tell a bad object
        // type from a missing type name.
        const uint16_t type_token = token_at(q);
        auto* entry = static_cast<OBCLASSENTRY*>(class_at(&q));
        resume_at(q);
        if (!entry) return type_token == kRefObjectType ? msg::kInvalidObjectType320 : msg::kTypeNameMissing;
        // The new class is checked against the declared one before the old object is released.
        if (uint16_t err = OBCHECKCLASS(declared(v), entry)) return less_specific(err);
        OBRELEASE(cell_of(v));
        OBJECT* made = nullptr;
        if (uint16_t err = entry->desc->create_new(&made, entry->desc)) {
            QXSETERRORTEXT(entry->name, 31);
            return err;
        }
        *cell_of(v) = OBADDREF(made);
        return 0;
    }
    // CreateObject takes one text, the id; GetObject takes a file and an optional id, so
    // GetObject("f") gives file "f" and id "". The id may be up to 63 characters and the file up
    // to 88.
    if (token == TK_CREATEOBJECT || token == TK_GETOBJECT) {
        if (uint16_t err = OBCHECKCLASS(declared(v), OBCLASSBYID(26339))) return less_specific(err);
        q += size;
        if (*q != '(') return msg::kOpeningParenthesisMissing;
        ++q;
        OBARGS args;
        if (uint16_t err = arguments_from_code(&q, &args)) return err;
        resume_at(q);
        const bool get = token == TK_GETOBJECT;
        if (args.count < 1 || args.count > (get ? 2 : 1)) return msg::kInvalidParameter;
        for (int i = 0; i < args.count; ++i)
            if (args.values[i].type != DML_TEXT) return msg::kDataTypesDontMatch;
        std::string file = get ? args.texts[0] : "";
        std::string id = get ? (args.count > 1 ? args.texts[1] : "") : args.texts[0];
        if (id.size() > 63 || file.size() > 88) return msg::kStringTooLong;
        if (!automation_port().create) return msg::kCantGetObject;
        OBJECT* made = nullptr;
        if (uint16_t err = automation_port().create(id, get ? &file : nullptr, &made)) return err;
        OBRELEASE(cell_of(v));
        *cell_of(v) = OBADDREF(made);
        return 0;
    }
    // SET a = b, with b an object variable and the statement ending right after it (end, ":", "'"
    // or ELSE), copies the held object without evaluating; SET a = a does nothing.
    if (token == kRefVariable) {
        auto* w = static_cast<VARRECORD*>(reference_at(q, QXREF_VARIABLE));
        const char* after = q + kRefSize;
        if (is_object_variable(w) && (*after == 0 || *after == ':' || *after == '\'' || token_at(after) == TK_ELSE)) {
            resume_at(after);
            if (w == v) return 0;
            DMLVALUE value = w->value;
            // The value keeps b's variable value but takes the held object's own class entry for
            // the type check.
            if (held(w)) set_object_value(&value, held(w));
            if (uint16_t err = OBCHECKTYPE(declared(v), &value)) return less_specific(err);
            hold_in(v, held(w));
            return 0;
        }
    }
    DMLVALUE value{};
    uint16_t err = 0;
    {
        // The expression is evaluated in reference mode so that an object result is not turned
        // into its default property; the mode is restored before errors are mapped.
        ModeScope mode(true);
        err = catch_errors(TRAP_CALLBACK, [&] {
            evaluate_clause();
            value = *value_top();
        });
    }
    // "Can't find property or method" from the expression is reported as "object not found".
    if (err) return err == msg::kCantFindPropertyOrMethod ? msg::kObjectNotFound : err;
    if (!(value.type & (DML_OBJECT | DML_OBJECT2))) return msg::kInvalidObject;
    if (uint16_t e = OBCHECKTYPE(declared(v), &value)) return less_specific(e);
    hold_in(v, object_of(&value));
    return 0;
}

// The held object's class name, else the declared entry's name, else null.
const char* class_name(const VARRECORD* variable) {
    const OBJECT* obj = static_cast<const OBJECT*>(variable->value.v.obj.object);
    if (obj) return obj->desc->name();
    const auto* entry = static_cast<const OBCLASSENTRY*>(variable->value.v.obj.entry);
    return entry ? entry->name : nullptr;
}

// The name lives in one static 32-byte buffer, so each call overwrites what the last one returned;
// null when there is no live object or GetName returns nonzero.
const char* object_name(const VARRECORD* variable) {
    static char name[32];
    OBJECT* obj = static_cast<OBJECT*>(variable->value.v.obj.object);
    if (!obj || obj->destroyed || obj->GetName(name)) return nullptr;
    return name;
}

}  // namespace qx::objects
