// The variable statements: DIM and GLOBAL, REDIM, CLEAR, ERASE, MEMORY and
// FILLARRAY, with the value texts of variables.
#include <cstring>
#include <string>
#include <vector>

#include "interp/channels.h"
#include "interp/convert.h"
#include "interp/crunched.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/menustmt.h"
#include "interp/services.h"
#include "interp/variables.h"
#include "interp/varstmts.h"
#include "interp/runctl.h"

#include "objects/objects.h"
#include "qx/exprcrunch.h"
#include "qx/fe_expr.h"
#include "qx/errortext.h"
#include "interp/statements.h"

using namespace qx::interp;

namespace {

// True when the value's type carries either object bit, DML_OBJECT or DML_OBJECT2.
bool is_object(const VARRECORD* v) { return v->value.type & (DML_OBJECT | DML_OBJECT2); }

// True only when there is a current window and it has a current file. REMOVEVAR and CLEARVARS use
// this to decide whether a file-bound variable stays.
bool file_is_current() {
    const WINDOWCONTEXT* w = current_window();
    return w && w->current_file;
}

// The list a statement without GLOBAL works on: the local list inside a procedure.
LISTHEAD* statement_list(bool global) {
    LISTHEAD* locals = local_variables();
    // The global list is used when GLOBAL was given, at procedure depth 0, or when no local list
    // is in force; otherwise the running procedure's locals are used.
    return global || !g_run.procedure_depth || !locals ? global_variables() : locals;
}

// A pattern text of at most 15 characters, upper-cased.
std::string read_pattern() {
    // EVALSTRARG leaves the text in g_text_buffer and returns its length, which is capped at 15.
    // Each byte is then upper-cased through to_upper_char.
    const uint16_t n = EVALSTRARG(15);
    std::string pattern(g_text_buffer, n);
    for (char& c : pattern) c = static_cast<char>(to_upper_char(static_cast<uint8_t>(c)));
    return pattern;
}

bool matches(const VARRECORD* v, const std::string& pattern) {
    // An empty pattern matches every variable. strnlen bounds the name by its field size, so a
    // name that fills the whole field needs no terminator.
    return pattern.empty() ||
           FILEMATCH(static_cast<uint16_t>(strnlen(v->name, sizeof v->name)), v->name,
                     static_cast<uint16_t>(pattern.size()), pattern.data());
}

// Serves both DIM and REDIM for each comma-separated reference. REDIM needs an array that already
// exists and only re-evaluates its subscripts; the continue goes straight to TESTCOMMA. DIM
// refuses an array that is already dimensioned.
void dimension_statement(uint16_t mode) {
    RunState& r = g_run;
    do {
        VARRECORD* v = PARSEVARIABLE();
        if (mode == SUBS_DIMENSION && v->array) RAISEERRORTEXT(v->name, qx::msg::kArrayAlreadyDimensioned);
        if (mode == SUBS_REDIMENSION) {
            if (!v->array) RAISEERRORTEXT(v->name, qx::msg::kArrayVariableNotDimensioned);
            EVALSUBSCRIPTS(&r.pointer, v, mode);
            continue;
        }
        if (*r.pointer == '(') {
            // Arrays of object variables are refused before any subscript is evaluated.
            if (is_object(v)) RAISEERRORTEXT(v->name, qx::msg::kCannotDimAnArrayOfObjects);
            EVALSUBSCRIPTS(&r.pointer, v, mode);
        } else if (TESTKEYWORD(TK_AS)) {
            const bool make_new = TESTKEYWORD(TK_NEW);
            LISTHEAD* list = (v->flags2 & VAR2_LOCAL) ? local_variables() : global_variables();
            const bool reference = token_at(r.pointer) == kRefObjectType;
            // class_at reads the type name and moves the program pointer past it. A
            // reference-object token with no class found gives kInvalidObjectType320, and any
            // other missing type gives kTypeNameMissing.
            void* type = qx::objects::class_at(&r.pointer);
            if (!reference && !type) {
                // The name is copied before DELETEVARIABLE frees the record, because the error
                // text needs it after v->name is gone. The failed declaration therefore leaves no
                // variable behind.
                const std::string name = v->name;
                DELETEVARIABLE(v, list);
                RAISEERRORTEXT(name.c_str(), qx::msg::kTypeNameMissing);
            }
            if (!type) {
                const std::string name = v->name;
                DELETEVARIABLE(v, list);
                RAISEERRORTEXT(name.c_str(), qx::msg::kInvalidObjectType320);
            }
            if (!is_object(v)) RAISEERRORTEXT(v->name, qx::msg::kNotAnObjectVariable);
            if (uint16_t err = qx::objects::init_object(v, type, make_new)) RAISEERROR(err);
        } else if (is_object(v)) {
            // An object variable declared without subscripts or AS is initialised with no type.
            if (uint16_t err = qx::objects::init_object(v, nullptr, false)) RAISEERROR(err);
        }
    } while (TESTCOMMA());
}

}  // namespace

namespace qx::interp {

void STMTDIM() { dimension_statement(SUBS_DIMENSION); }

void STMTREDIM() { dimension_statement(SUBS_REDIMENSION); }

void STMTCLEAR() {
    RunState& r = g_run;
    // CLEAR ERRNO, CLEAR ERROR, CLEAR ORDER and CLEAR ROW each reset a single value and return.
    // ROW is matched by token and skipped as a 2-byte token by hand.
    if (TESTKEYWORD(TK_ERRNO)) {
        r.err_number = 0;
        return;
    }
    if (TESTKEYWORD(TK_ERROR)) {
        set_last_dos_error(0);
        return;
    }
    if (TESTKEYWORD(TK_ORDER)) {
        g_entry_order = 0;
        return;
    }
    if (token_at(r.pointer) == TK_ROW) {
        r.pointer += 2;
        g_row = 0;
        return;
    }
    int size = 0;
    const bool global = token_at(r.pointer, &size) == TK_GLOBAL;
    if (global) r.pointer += size;
    // Clearing variables must end the line, so a following ':' raises an error.
    if (*r.pointer == ':') RAISEKEYWORDERROR(TK_CLEAR, qx::msg::kCommandMustBeAtEndOfLine);
    CLEARVARS(statement_list(global));
}

// ERASE: the variables go, so the rest of the line is bound again afterwards,
// in place.
void STMTERASE() {
    RunState& r = g_run;
    std::vector<VARRECORD*> named;
    std::vector<std::string> patterns;
    // Names and patterns are all collected first, and removal starts only after the whole argument
    // list has been read.
    do {
        if (token_at(r.pointer) == kRefVariable) {
            named.push_back(PARSEVARIABLE());
        } else {
            patterns.push_back(read_pattern());
        }
    } while (TESTCOMMA());
    // The rest of the line as token text, while its references still resolve.
    std::string rest;
    if (*r.pointer == ':') {
        // The buffer is zero-filled and sized at twice the crunched length plus two, so the text
        // that EXUNVCRUN writes is always terminated.
        std::vector<char> text(2 * VCRSTRLEN(r.pointer) + 2, 0);
        EXUNVCRUN(r.pointer, text.data());
        rest = text.data();
    }
    LISTHEAD* globals = global_variables();
    for (VARRECORD* v : named) {
        // Only globals are removed. Named locals are skipped, and so are variables that REMOVEVAR
        // keeps.
        if (!(v->flags2 & VAR2_LOCAL) && REMOVEVAR(v, globals)) {
            // A variable named twice is gone after its first removal.
            for (VARRECORD*& other : named)
                if (other == v) other = nullptr;
        }
    }
    for (const std::string& pattern : patterns) {
        for (LISTNODE* n = globals->first; n;) {
            // next is read before REMOVEVAR, because removing v frees its node.
            LISTNODE* next = n->next;
            auto* v = reinterpret_cast<VARRECORD*>(n);
            if (matches(v, pattern)) REMOVEVAR(v, globals);
            n = next;
        }
    }
    if (rest.empty()) return;
    // The rest is bound again where it stands, behind the bytes already run.
    // A text binds to the same bytes wherever it is written, so the buffer
    // keeps the layout the whole line has when bound at once, and every
    // position kept in it (a call's or GOSUB's return, FOR, WHILE, an
    // evaluation under way) still means the same place when a return binds
    // the whole stored line again (after a call that made or freed a global).
    // In a buffer holding the rest of a line alone (buffer_rest) the layout
    // is that one's, and the buffer still holds that rest.
    const uint16_t bound_from = buffer_rest(r.line);
    char* const buffer = r.line_buffer.write();
    // When the program pointer lies inside the line buffer, the rest is bound at the same offset.
    // For example, a pointer 40 bytes in binds at buffer+40 with kLineBufferSize-40 bytes of room.
    // A pointer outside the buffer binds from offset 0.
    const bool in_buffer = r.pointer >= buffer && r.pointer < buffer + kLineBufferSize;
    const size_t at = in_buffer ? static_cast<size_t>(r.pointer - buffer) : 0;
    uint16_t length = 0;
    if (uint16_t err = bind_line(rest.c_str(), buffer + at, static_cast<uint16_t>(kLineBufferSize - at), 3, &length)) {
        // The error text, when there is one, goes with the binding error; otherwise the error is
        // raised with no text.
        const char* text = QXGETERRORTEXT();
        RAISEERRORTEXT(text && text[0] ? text : nullptr, err);
    }
    put_buffer_rest(r.line, bound_from);
    // Execution continues at the start of the freshly bound rest.
    r.pointer = buffer + at;
}

}  // namespace qx::interp

namespace {

// One line of the listing: name, subscripts and value.
void list_value(const VARRECORD* v, const DMLVALUE& value) {
    // Texts are quoted, and a null text prints as an empty pair of quotes. Any type not listed
    // counts as an object and prints its object name or "Nothing", returning before the debugger's
    // type note.
    OUTPUTTEXT(" = ");
    char number[24];
    switch (value.type) {
    case DML_TEXT:
        OUTPUTCHAR('"');
        if (value.v.str.text) OUTPUTCHARS(value.v.str.text, value.v.str.len);
        OUTPUTCHAR('"');
        break;
    case DML_INTEGER: INTTOTEXT(number, value.v.i16); OUTPUTTEXT(number); break;
    case DML_LONG:
    case DML_DATE:
    case DML_TIME: LONGTOTEXT(number, value.v.i32); OUTPUTTEXT(number); break;
    case DML_FLOAT: OUTPUTREAL(value.v.real); break;
    default: {
        const char* name = qx::objects::object_name(v);
        OUTPUTTEXT(name && name[0] ? name : "Nothing");
        return;
    }
    }
    // With the debugger active, a type note follows the value: Integer, Real, or Long for long,
    // date and time values.
    if (g_run.debugger_active) {
        if (value.type == DML_INTEGER) OUTPUTTEXT("' Integer");
        else if (value.type == DML_FLOAT) OUTPUTTEXT("' Real");
        else if (value.type != DML_TEXT) OUTPUTTEXT("' Long");
    }
}

// Prints the name, the class of an object variable when it has one, and the scalar value. Then
// each array element gets its own line.
void list_variable(const VARRECORD* v) {
    OUTPUTTEXT(v->name);
    if (is_object(v)) {
        const char* cls = qx::objects::class_name(v);
        if (cls && cls[0]) {
            OUTPUTTEXT(" (");
            OUTPUTTEXT(cls);
            OUTPUTTEXT(" Object)");
        }
    }
    list_value(v, v->value);
    OUTPUTNEWLINES(1);
    const ARRAYDESC* a = v->array;
    if (!a) return;
    int dims = 0;
    while (dims < 3 && a->dims[dims]) ++dims;
    uint16_t subs[3] = {0, 0, 0};
    for (uint32_t n = 0; n < a->count; ++n) {
        OUTPUTTEXT(v->name);
        OUTPUTCHAR('(');
        char number[8];
        for (int i = 0; i < dims; ++i) {
            if (i) OUTPUTCHAR(',');
            INTTOTEXT(number, static_cast<int16_t>(subs[i]));
            OUTPUTTEXT(number);
        }
        OUTPUTCHAR(')');
        DMLVALUE value{};
        GETARRAYELEMENT(v, n, &value);
        list_value(v, value);
        OUTPUTNEWLINES(1);
        // Subscripts count from 0 with the first one fastest, like an odometer. With dims {2,3}
        // the order is (0,0), (1,0), (0,1), (1,1), (0,2) and so on, matching the 0-based element
        // n.
        for (int i = 0; i < dims; ++i) {
            if (++subs[i] < a->dims[i]) break;
            subs[i] = 0;
        }
    }
}

}  // namespace

namespace qx::interp {

void STMTMEMORY() {
    int size = 0;
    // MEMORY takes an optional GLOBAL, then a pattern of up to 15 characters.
    const bool global = token_at(g_run.pointer, &size) == TK_GLOBAL;
    if (global) g_run.pointer += size;
    const std::string pattern = read_pattern();
    LISTVARIABLES(global, pattern.c_str());
}

}  // namespace qx::interp

namespace {

// The names FILLARRAY stores by kind.
std::vector<std::string> fill_names(int16_t kind) {
    // Kind 0 gives the window's open files. Kinds 1 and 2 give the current file's non-deleted
    // fields, either directly or through its field references, skipping null ones. Any other kind
    // gives its indexes. The result is empty without a window, and for kinds other than 0 without
    // a current file.
    std::vector<std::string> names;
    const WINDOWCONTEXT* w = current_window();
    if (!w) return names;
    if (kind == 0) {
        for (LISTNODE* n = w->open_files.first; n; n = n->next)
            names.emplace_back(reinterpret_cast<FILEOBJECT*>(n)->name);
        return names;
    }
    const FILEOBJECT* file = w->current_file;
    if (!file) return names;
    if (kind == 1) {
        for (LISTNODE* n = file->fields.first; n; n = n->next) {
            const auto* f = reinterpret_cast<FIELDREC*>(n);
            if (!(f->attr & FA_DELETED)) names.emplace_back(f->name);
        }
    } else if (kind == 2) {
        for (LISTNODE* n = file->refs.first; n; n = n->next) {
            const FIELDREC* f = reinterpret_cast<FIELDREF*>(n)->field;
            if (f && !(f->attr & FA_DELETED)) names.emplace_back(f->name);
        }
    } else {
        for (LISTNODE* n = file->indexes.first; n; n = n->next)
            names.emplace_back(reinterpret_cast<INDEXREC*>(n)->name);
    }
    return names;
}

}  // namespace

namespace qx::interp {

void STMTFILLARRAY() {
    RunState& r = g_run;
    VARRECORD* v = PARSEVARIABLE();
    if (!v->array) RAISEERRORTEXT(v->name, qx::msg::kArrayVariableNotDimensioned);
    // With no subscript, filling starts at element 1.
    uint32_t element = 1;
    if (*r.pointer == '(') element = EVALSUBSCRIPTS(&r.pointer, v, SUBS_REFERENCE);
    TESTCOMMA();
    const int16_t kind = EVALREQINT(3);
    std::vector<std::string> names = fill_names(kind);
    // An empty entry follows the names, and it needs an element too. For example, with count 5 and
    // start 3, two names fill 3 and 4 and the empty text goes to 5. Three names are stored at 3 to
    // 5, and then the empty text at 6 raises the subscript error.
    names.emplace_back();
    for (const std::string& name : names) {
        if (element > v->array->count) RAISEERRORTEXT(v->name, qx::msg::kInvalidSubscriptForArray);
        STOREVARTEXT(v, element++, name.data(), static_cast<uint16_t>(name.size()));
    }
}

}  // namespace qx::interp

uint16_t REMOVEVAR(VARRECORD* v, LISTHEAD* list) {
    // Returns 1 only when the variable was deleted. The KEEP1/KEEP2 flags, a file binding while a
    // file is current, and the used, mark, icon-item or mouse flags each keep it.
    if (v->flags2 & (VAR2_KEEP1 | VAR2_KEEP2)) return 0;
    if ((v->flags2 & VAR2_FILEBOUND) && file_is_current()) return 0;
    if (v->flags & (VAR_MARK_USED | VAR_MARK | VAR_ICONITEM | uint8_t(VAR_MOUSE))) return 0;
    DELETEVARIABLE(v, list);
    return 1;
}

// Variables with none of these flags are deleted. A file binding keeps a variable untouched while
// a file is current; otherwise the flag is cleared and the other rules decide. Kept-flag variables
// lose their value unless VAR_KEEPVALUE is set. Icon-item and mouse bindings are forgotten, after
// which KEEP1–3 reset the value and anything else is deleted.
void CLEARVARS(LISTHEAD* list) {
    constexpr uint8_t kKept = VAR_MARK_USED | VAR_MARK | VAR_SYSTEM;
    constexpr uint8_t kBound = uint8_t(VAR_ICONITEM) | uint8_t(VAR_MOUSE);
    constexpr uint8_t kKept2 = VAR2_KEEP1 | VAR2_KEEP2 | VAR2_KEEP3;
    // n advances before any deletion frees the current node.
    for (LISTNODE* n = list->first; n;) {
        LISTNODE* next = n->next;
        auto* v = reinterpret_cast<VARRECORD*>(n);
        n = next;
        if (!(v->flags & (kKept | kBound)) && !(v->flags2 & (kKept2 | VAR2_FILEBOUND))) {
            DELETEVARIABLE(v, list);
            continue;
        }
        if (v->flags2 & VAR2_FILEBOUND) {
            if (file_is_current()) continue;
            v->flags2 &= static_cast<uint8_t>(~VAR2_FILEBOUND);
        }
        if (v->flags & kKept) {
            if (!(v->flags & VAR_KEEPVALUE)) FREEVARVALUE(v);
            continue;
        }
        if (v->flags & kBound) forget_bound_variable(v);
        if (v->flags2 & kKept2) FREEVARVALUE(v);
        else DELETEVARIABLE(v, list);
    }
    // Only clearing the global list calls restore_data.
    if (list == global_variables()) restore_data();
}

void LISTVARIABLES(uint16_t global, const char* pattern) {
    CLEARSCREENOUTPUT();
    // A null pattern becomes empty and so lists every variable. Object variables are left out when
    // output goes to a file.
    const std::string p = pattern ? pattern : "";
    LISTHEAD* list = statement_list(global != 0);
    for (LISTNODE* n = list->first; n; n = n->next) {
        const auto* v = reinterpret_cast<VARRECORD*>(n);
        if (!matches(v, p)) continue;
        if (is_object(v) && g_output_kind == OUT_FILE) continue;
        list_variable(v);
    }
}

const char* VARVALUETEXT(const VARRECORD* v, uint32_t element, uint16_t width, uint16_t decimals) {
    // Element 0 reads the scalar value, and element k reads array element k-1. A text is returned
    // in place, not copied, with null given as "". Types that are neither text nor numeric give
    // "".
    DMLVALUE value = v->value;
    if (element) GETARRAYELEMENT(v, element - 1, &value);
    if (value.type == DML_TEXT) return value.v.str.text ? value.v.str.text : "";
    if (!(value.type & (DML_INTEGER | DML_LONG | DML_FLOAT | DML_DATE | DML_TIME))) return "";
    if (!width) return FORMATNUMVALUE(&value, value.type);
    // The integer places are the width minus the decimals, less one more for the point when there
    // are decimals. Width 8 with 2 decimals gives 5 places. Width 3 with 3 decimals gives -1,
    // which is clamped to 0.
    const int places = width - decimals - (decimals ? 1 : 0);
    NUMFORMAT format{0, 0, static_cast<uint8_t>(places > 0 ? places : 0), static_cast<uint8_t>(decimals), ' ', '0'};
    // The temporary format is put in g_numformat only for this call, and the previous one is
    // restored afterwards.
    NUMFORMAT* saved = g_numformat;
    g_numformat = &format;
    const char* text = FORMATNUMVALUE(&value, value.type);
    g_numformat = saved;
    return text;
}

void OUTPUTREAL(double x) {
    // Zero prints as a single '0' without going through FORMATDOUBLE.
    if (x == 0) OUTPUTCHAR('0');
    else OUTPUTTEXT(FORMATDOUBLE(x));
}
