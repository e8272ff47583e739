// Dialogs that programs build: CREATE DIALOG, ADD DIALOG, DIALOG and REMOVE
// DIALOG, and the procedures through which the dialog library reads and
// writes the variables its controls are bound to.
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "records/records.h"
#include "interp/convert.h"
#include "interp/dialogstmt.h"
#include "interp/evaluator.h"
#include "interp/events.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/seams.h"
#include "interp/services.h"
#include "interp/statements.h"
#include "interp/variables.h"
#include "objects/objects.h"
#include "interp/varstmts.h"
#include "interp/shellport.h"
#include "qx/appstate.h"
#include "qx/cruncher.h"
#include "qx/dialg.h"
#include "qx/errortext.h"
#include "qx/msgnum.h"
#include "qx/tokens.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"
#include "qx/util_number.h"
#include "qx/util_string.h"
#include "qxplat/user.h"

namespace qx::interp {

using namespace qxplat;

namespace {

// A node of the program's dialog list: the library's record (whose name is
// the node's key) and the sub-heap of the texts handed to the library while
// the dialog runs.
struct UserDialog {
    // The record must stay the first member. user_dialog, find_dialog and active_user_dialog cast
    // between a list node, a DIALGRECORD and a UserDialog by address alone.
    DIALGRECORD record;
    // Created with kTextHeap in make_user_dialog. run_dialog destroys and recreates it after each
    // run. free_dialog destroys it for good.
    SUBHEAP texts;
};
// The record begins with its list links. This puts the key that LISTADDNODE stores after the node
// header exactly on the record's name field.
static_assert(offsetof(DIALGRECORD, name) == sizeof(LISTNODE), "the record's name is the node's key");

// The size handed to SUBHEAPCREATE for each dialog's text sub-heap, both when the dialog is made
// and each time a run ends.
constexpr uint16_t kTextHeap = 4000;

// A node_size of 0 marks the list as not yet initialized. find_dialog answers null then,
// make_user_dialog initializes it lazily, and free_dialog zeroes it again once the last dialog
// goes.
LISTHEAD g_dialogs{};
// run_dialog sets this and restores the outer dialog on return or throw. keep_bytes, free_dialog,
// new_window and active_user_dialog all consult it.
DIALGRECORD* g_running = nullptr;  // the innermost running dialog
// Texts and numbers handed to the library outside a running dialog.
std::deque<std::string> g_texts;
// std::deque keeps the addresses of earlier elements valid across push_back, so every pointer
// handed out stays usable until the deques are cleared.
std::deque<double> g_reals;

// Valid only because record is UserDialog's first member.
UserDialog* user_dialog(DIALGRECORD* d) { return reinterpret_cast<UserDialog*>(d); }

// A nonzero LISTFINDKEY result or a null node both count as not found.
DIALGRECORD* find_dialog(const std::string& name) {
    LISTNODE* node = nullptr;
    if (!g_dialogs.node_size || LISTFINDKEY(&g_dialogs, name.c_str(), &node) || !node) return nullptr;
    return reinterpret_cast<DIALGRECORD*>(node);
}

// A copy of a text or a number that lives while the running dialog does.
void* keep_bytes(const void* bytes, size_t size) {
    if (g_running) {
        UserDialog* u = user_dialog(g_running);
        void* p = nullptr;
        if (u->texts && SUBHEAPALLOC(u->texts, uint32_t(size), &p) == 0 && p) {
            std::memcpy(p, bytes, size);
            return p;
        }
    }
    // In the fallback, a block of exactly sizeof(double) bytes is taken as a number. Any other
    // size is a text whose last byte is its terminator.
    if (size == sizeof(double)) {
        g_reals.push_back(0);
        std::memcpy(&g_reals.back(), bytes, size);
        return &g_reals.back();
    }
    // size - 1 leaves out the terminator; std::string supplies its own.
    g_texts.emplace_back(static_cast<const char*>(bytes), size - 1);
    return g_texts.back().data();
}
const char* keep_text(const std::string& text) {
    // The size includes the terminator, so keep_bytes copies it along with the text.
    return static_cast<const char*>(keep_bytes(text.c_str(), text.size() + 1));
}
const double* keep_real(double value) { return static_cast<const double*>(keep_bytes(&value, sizeof value)); }

// Frees a dialog and its node: 349 while it runs.
uint16_t free_dialog(DIALGRECORD* d) {
    // Both a non-idle state and being the running dialog refuse the free; nothing is released
    // then.
    if (d->state != DLGS_IDLE || d == g_running) return qx::msg::kCantRemoveObject;
    qx::objects::release_dialog_objects(d);
    DIALGDESTROY(d);
    if (SUBHEAP texts = user_dialog(d)->texts) SUBHEAPDESTROY(texts);
    LISTDELETE(&g_dialogs, &d->links);
    // After the last dialog is removed, the whole list is freed. The head is zeroed so that
    // node_size 0 sends the next make_user_dialog through LISTINIT again.
    if (!g_dialogs.first) {
        // An empty list takes the main heap afresh when a dialog comes again.
        LISTFREE(&g_dialogs);
        g_dialogs = LISTHEAD{};
    }
    return 0;
}

// ---- Fields ----

// "FILE.FIELD" of a file open in the current window, or null.
FIELDREC* bound_field(const char* name) {
    const char* point = std::strchr(name, '.');
    if (!point) return nullptr;
    const std::string file_name(name, size_t(point - name));
    FILEOBJECT* file = qx::records::find_open_file(qx::records::current_window(), file_name.c_str());
    if (!file) return nullptr;
    for (LISTNODE* n = file->fields.first; n; n = n->next) {
        auto* f = reinterpret_cast<FIELDREC*>(n);
        if (STRCOMPAREI(f->name, point + 1) == 0) return f;
    }
    return nullptr;
}

// True for 16-bit and 32-bit integer fields; real and text fields are not whole numbers.
bool whole_number_field(const FIELDREC* f) { return f->attr & (FA_INT16 | FA_INT32); }

// Errors raised inside the lambda come back as catch_errors' result. A whole-number field read
// without DLGV_TEXT gives the number itself in value, with a 16-bit value sign-extended, and flags
// 0. Every other case gives the address of a kept copy of the trimmed text.
uint16_t get_field(FIELDREC* f, uintptr_t* value, uint16_t* flags) {
    return catch_errors(TRAP_CALLBACK, [&] {
        if (!(*flags & DLGV_TEXT) && whole_number_field(f)) {
            DMLVALUE v{};
            if (uint16_t e = FIELDTOVALUE(&v, f, 1)) RAISEERROR(e);
            *value = uintptr_t(uint32_t(v.type == DML_INTEGER ? int32_t(v.v.i16) : v.v.i32));
            *flags = 0;
            return;
        }
        const char* text = FIELDVALUETRIMMED(f);
        *value = reinterpret_cast<uintptr_t>(keep_text(text ? text : ""));
        *flags = DLGV_TEXT;
    });
}

// A text arrives as a pointer. A real arrives as a pointer to a double, and a whole number as the
// low 32 bits of value itself.
uint16_t put_field(FIELDREC* f, uintptr_t value, uint16_t flags) {
    return catch_errors(TRAP_CALLBACK, [&] {
        if (flags & DLGV_TEXT) {
            const char* text = reinterpret_cast<const char*>(value);
            SETFIELDFROMTEXT(f, text, uint16_t(std::strlen(text)));
            return;
        }
        DMLVALUE v{};
        if (flags & DLGV_REAL) {
            v.type = DML_FLOAT;
            v.v.real = *reinterpret_cast<const double*>(value);
        } else {
            v.type = DML_LONG;
            v.v.i32 = int32_t(uint32_t(value));
        }
        // Numeric fields take the value directly. Any other field gets the number as text, so the
        // long 42 is stored as "42".
        if (whole_number_field(f) || (f->attr & FA_REAL)) {
            SETFIELDVALUE(f, &v);
            return;
        }
        const std::string text = v.type == DML_FLOAT ? std::string(FORMATDOUBLE(v.v.real)) : std::to_string(v.v.i32);
        SETFIELDFROMTEXT(f, text.c_str(), uint16_t(text.size()));
    });
}

// ---- Bound variables ----

// A binding name ("N$", "A$(3)") as a variable and its 0-based element
// (-1: the scalar).
struct Bound {
    // Null when the name matches no local or global variable.
    VARRECORD* variable = nullptr;
    // A 0-based element, or -1 for a scalar.
    int32_t element = -1;
};

// The subscript is read with atoi and shifted by the library's index, whose negative values count
// as 0. For "A$(3)" with index 2, the element is 3 - 1 + 2 = 4. A local variable of the same base
// name hides a global one.
Bound bound_variable(const char* name, int16_t index) {
    std::string base = name;
    int32_t element = -1;
    if (index < 0) index = 0;
    if (!base.empty() && base.back() == ')') {
        const size_t open = base.find('(');
        if (open != std::string::npos) {
            element = std::atoi(base.c_str() + open + 1) - 1 + index;
            base.resize(open);
        }
    }
    Bound b;
    LISTNODE* node = nullptr;
    LISTHEAD* locals = local_variables();
    if (locals && LISTFINDKEY(locals, base.c_str(), &node) == 0 && node) b.variable = reinterpret_cast<VARRECORD*>(node);
    else if (LISTFINDKEY(global_variables(), base.c_str(), &node) == 0 && node)
        b.variable = reinterpret_cast<VARRECORD*>(node);
    // An array named without a subscript takes the index itself as its element. A non-array with
    // no subscript stays a scalar.
    if (b.variable && (element >= 0 || b.variable->array)) b.element = element >= 0 ? element : index;
    return b;
}

// A binding name of a variable or element ends in ")", "%" or "$" or has
// no point; a field's is "FILE.FIELD".
bool is_variable_name(const char* name) {
    const size_t n = std::strlen(name);
    // An empty name counts as a variable; the lookup then fails with kVariableNotDefined.
    if (!n) return true;
    const char last = name[n - 1];
    return last == ')' || last == '%' || last == '$' || !std::strchr(name, '.');
}

// An element takes its kind from the array; a scalar takes its kind from its current value.
bool is_text(const VARRECORD* v, int32_t element) {
    if (element >= 0 && v->array) return v->array->kind == DML_TEXT;
    return v->value.type == DML_TEXT;
}

// An unknown variable also stores its name as the error text. A subscript past the array's end
// answers QX_DIALG_END rather than an error.
uint16_t get_data(const char* name, int16_t index, uintptr_t* value, uint16_t* flags) {
    if (!is_variable_name(name)) {
        // A field; one that is not found leaves the value as it is.
        FIELDREC* f = bound_field(name);
        return f ? get_field(f, value, flags) : 0;
    }
    const Bound b = bound_variable(name, index);
    if (!b.variable) {
        QXSETERRORTEXT(name, 255);
        return qx::msg::kVariableNotDefined;
    }
    if (b.element >= 0 && (!b.variable->array || uint32_t(b.element) >= b.variable->array->count)) return QX_DIALG_END;
    // The variable calls number elements from 1 and use 0 for the scalar, so the 0-based element 4
    // becomes 5.
    const uint32_t element = b.element >= 0 ? uint32_t(b.element) + 1 : 0;
    if ((*flags & DLGV_TEXT) || is_text(b.variable, b.element)) {
        const char* text = VARVALUETEXT(b.variable, element, 0, 0);
        // An empty element of a text array also answers QX_DIALG_END, so it counts as the array's
        // end.
        if (b.element >= 0 && is_text(b.variable, b.element) && (!text || !*text)) return QX_DIALG_END;
        *value = reinterpret_cast<uintptr_t>(keep_text(text ? text : ""));
        *flags = DLGV_TEXT;
        return 0;
    }
    // Whole numbers are handed over by value. A real goes by the address of a kept copy. Any other
    // value type reads as 0.0.
    DMLVALUE v{};
    if (b.element >= 0) GETARRAYELEMENT(b.variable, uint32_t(b.element), &v);
    else v = b.variable->value;
    if (v.type == DML_INTEGER || v.type == DML_LONG) {
        *value = uintptr_t(uint32_t(v.type == DML_INTEGER ? int32_t(v.v.i16) : v.v.i32));
        *flags = 0;
        return 0;
    }
    *value = reinterpret_cast<uintptr_t>(keep_real(v.type == DML_FLOAT ? v.v.real : 0.0));
    *flags = DLGV_REAL;
    return 0;
}

// Unlike get_data, an unknown variable here leaves the error text alone. A subscript out of range
// gives kInvalidSubscriptForArray.
uint16_t put_data(const char* name, int16_t index, uintptr_t value, uint16_t flags) {
    if (!is_variable_name(name)) {
        FIELDREC* f = bound_field(name);
        return f ? put_field(f, value, flags) : 0;
    }
    const Bound b = bound_variable(name, index);
    if (!b.variable) return qx::msg::kVariableNotDefined;
    if (b.element >= 0 && (!b.variable->array || uint32_t(b.element) >= b.variable->array->count))
        return qx::msg::kInvalidSubscriptForArray;
    // The same 0-based to 1-based shift as in get_data.
    const uint32_t element = b.element >= 0 ? uint32_t(b.element) + 1 : 0;
    return catch_errors(TRAP_CALLBACK, [&] {
        if (flags & DLGV_TEXT) {
            const char* text = reinterpret_cast<const char*>(value);
            STOREVARTEXT(b.variable, element, text, uint16_t(std::strlen(text)));
            return;
        }
        DMLVALUE v{};
        if (flags & DLGV_REAL) {
            v.type = DML_FLOAT;
            v.v.real = *reinterpret_cast<const double*>(value);
        } else {
            v.type = DML_LONG;
            v.v.i32 = int32_t(uint32_t(value));
        }
        STOREVAR(b.variable, &v, element);
    });
}

// A kept value of a binding list: after the key "NAME INDEX".
struct Kept {
    char key[60];
    int16_t index;
    char* text;
    int32_t number;
    double real;
    uint16_t flags;
};

// The Kept block follows the node header; init_list sizes each node for both.
Kept* kept(LISTNODE* n) { return static_cast<Kept*>(list_node_data(n)); }

// A linear search by exact, case-sensitive key.
Kept* find_kept(LISTHEAD* list, const char* key) {
    for (LISTNODE* n = list->first; n; n = n->next)
        if (std::strcmp(kept(n)->key, key) == 0) return kept(n);
    return nullptr;
}

// The head is zeroed first so LISTINIT never sees leftovers. The list is plain: no key or fill
// flags, on the main heap.
uint16_t init_list(LISTHEAD* list) {
    std::memset(list, 0, sizeof *list);
    return LISTINIT(list, uint16_t(sizeof(LISTNODE) + sizeof(Kept)), 0, MAINHEAP);
}

// The first value kept for a key wins; a later copy of "N$ 0" returns 0 and changes nothing.
uint16_t copy_data(LISTHEAD* list, const char* name, int16_t index, uintptr_t value, uint16_t flags) {
    char key[60];
    std::snprintf(key, sizeof key, "%s %d", name, index);
    if (find_kept(list, key)) return 0;
    LISTNODE* n = nullptr;
    if (uint16_t e = LISTADDNODE(list, nullptr, list->last, &n)) return e;
    Kept* k = kept(n);
    *k = Kept{};
    // All 60 bytes are copied, including the terminator snprintf wrote.
    std::memcpy(k->key, key, sizeof key);
    k->index = index;
    k->flags = flags;
    if (flags & DLGV_TEXT) {
        k->text = strdup(reinterpret_cast<const char*>(value));
        // A failed strdup takes the new node out again, so no node is left with a null text for a
        // text value.
        if (!k->text) {
            LISTDELETE(list, n);
            return qx::msg::kInsufficientMemory;
        }
    } else if (flags & DLGV_REAL) {
        k->real = *reinterpret_cast<const double*>(value);
    } else {
        k->number = int32_t(uint32_t(value));
    }
    return 0;
}

uint16_t free_data(LISTHEAD* list) {
    // Numbers and moved texts leave text null, which std::free accepts.
    for (LISTNODE* n = list->first; n; n = n->next) std::free(kept(n)->text);
    LISTFREE(list);
    return 0;
}

// For a key already in the destination, the source node keeps its text, which is freed with the
// source list.
uint16_t copy_list(LISTHEAD* to, LISTHEAD* from) {
    for (LISTNODE* n = from->first; n; n = n->next) {
        Kept* k = kept(n);
        if (find_kept(to, k->key)) continue;
        LISTNODE* m = nullptr;
        if (uint16_t e = LISTADDNODE(to, nullptr, to->last, &m)) return e;
        *kept(m) = *k;
        // Nulling the source pointer hands the strdup copy to the destination, so free_data on the
        // source cannot free it twice.
        k->text = nullptr;  // the text moves
    }
    return 0;
}

// Writes every kept value back to its binding through put_data. The name is the key up to its last
// space, so "A$(2) 0" gives "A$(2)" and index 0. Failures of put_data are ignored.
uint16_t reset_vars(LISTHEAD* list) {
    for (LISTNODE* n = list->first; n; n = n->next) {
        Kept* k = kept(n);
        std::string name = k->key;
        name.resize(name.rfind(' '));
        // The value is rebuilt in the form put_data reads: a text's address, the address of the
        // kept double, or the number itself.
        const uintptr_t value = (k->flags & DLGV_TEXT)   ? reinterpret_cast<uintptr_t>(k->text)
                                : (k->flags & DLGV_REAL) ? reinterpret_cast<uintptr_t>(&k->real)
                                                         : uintptr_t(uint32_t(k->number));
        put_data(name.c_str(), k->index, value, k->flags & (DLGV_TEXT | DLGV_REAL));
    }
    return 0;
}

// The frame window is recorded as null. run_dialog nests a new dialog only in an outer one that
// has a non-null window.
uint16_t new_window(qxplat::HWND window, uint16_t) {
    if (g_running) g_running->window = window == HWNDFRAME ? nullptr : window;
    return 0;
}

// Runs the program's pending events while a dialog waits, the frame
// enabled for that time: the number of an error they raised, or 0.
uint16_t check_events(uint16_t*) {
    if (!(g_run.pending_events & g_events.allowed)) return 0;
    HWND focus = GetFocus();
    const bool frame_was_enabled = HWNDFRAME && IsWindowEnabled(HWNDFRAME);
    if (HWNDFRAME) EnableWindow(HWNDFRAME, TRUE);
    const uint16_t e = catch_errors(TRAP_CALLBACK, [] {
        while (POLLEVENTS() > 0) {
        }
    });
    // Focus is put back only if it moved and the old window still exists.
    if (focus && IsWindow(focus) && GetFocus() != focus) SetFocus(focus);
    if (HWNDFRAME && !frame_was_enabled) EnableWindow(HWNDFRAME, FALSE);
    return e;
}

// The order must match DIALGCALLBACKS' fields; make_user_dialog copies this set into every record.
const DIALGCALLBACKS kCallbacks{get_data,  put_data,
                                copy_data, free_data,
                                copy_list, reset_vars,
                                init_list, qx::objects::dialog_event,
                                check_events, new_window,
                                qx::objects::register_dialog_control};

// ---- Statement arguments ----

// One statement argument for the library: its kinds, and the value (a
// text's or double's address, or the number itself).
struct Argument {
    // As read_argument sets them, the bits 0x10, 0x20 and 0x40 mark a text, a whole number and a
    // real. A real literal carries both 0x40 and 0x10, because its text is filled too.
    uint16_t kinds = 0;
    uintptr_t value = 0;
    std::string text;  // the binding name or a literal text
    double real = 0;
    // The text (a binding name or literal) passed to the library, as opposed to value.
    const char* as_text() const { return text.c_str(); }
};

// Reads a variable reference as a binding name such as "A$(3)", a field reference as "FILE.FIELD",
// and anything else as an evaluated literal. The caller's wanted bits decide whether binding or
// array bits are required.
Argument read_argument(uint16_t wanted) {
    Argument a;
    const uint8_t id = uint8_t(token_at(g_run.pointer));
    if (id == kRefVariable) {
        FIELDREC* field = nullptr;
        VARRECORD* v = nullptr;
        uint32_t element = 0;
        PARSEVARREF(&field, &v, &element);
        a.text = v->name;
        if (element) a.text += "(" + std::to_string(element) + ")";
        // A subscripted or whole array takes the array's kind; a scalar takes its value's type.
        const uint16_t kind = element && v->array ? v->array->kind : v->array ? v->array->kind : v->value.type;
        const char last = a.text.empty() ? 0 : v->name[std::strlen(v->name) - 1];
        // A name ending in "$" counts as text whatever its value holds. A kind that is none of
        // text, real or whole number takes the kind the caller wanted.
        if (kind == DML_TEXT || last == '$') a.kinds = 0x12;
        else if (kind == DML_FLOAT) a.kinds = 0x42;
        else if (kind == DML_INTEGER || kind == DML_LONG) a.kinds = 0x22;
        else a.kinds = (wanted & 0x10) ? 0x12 : (wanted & 0x20) ? 0x22 : 0x42;
        // An array named without a subscript is marked as an array only when the caller asked for
        // one.
        if (v->array && !element && (wanted & DLGV_ARRAY)) a.kinds |= DLGV_ARRAY;
    } else if (id == kRefField || id == kRefQualField) {
        FIELDREC* field = nullptr;
        VARRECORD* v = nullptr;
        uint32_t element = 0;
        PARSEVARREF(&field, &v, &element);
        std::string file_name = field->file->name;
        // The file name is cut to 30 characters, so the binding name later fits the library's
        // fields.
        if (file_name.size() > 30) file_name.resize(30);
        a.text = file_name + "." + field->name;
        const uint16_t type = field->attr & FA_TYPEMASK;
        a.kinds = type == FA_TEXT ? 0x12 : type == FA_REAL ? 0x42 : 0x22;
    } else {
        g_run.pointer = EVALEXPR(g_run.pointer);
        const DMLVALUE& v = *g_eval.sp;
        if (v.type == DML_TEXT) {
            a.text.assign(v.v.str.text, v.v.str.len);
            a.kinds = 0x2011;
        } else if (v.type == DML_INTEGER || v.type == DML_LONG) {
            a.kinds = 0x21;
            // A whole-number literal travels as the number itself.
            a.value = uintptr_t(uint32_t(v.type == DML_INTEGER ? int32_t(v.v.i16) : v.v.i32));
        } else if (v.type == DML_FLOAT) {
            a.kinds = 0x2051;
            a.real = v.v.real;
            a.text = FORMATDOUBLE(v.v.real);
        } else {
            a.text = FORMATVALUETEXT(&v, v.type);
            a.kinds = 0x2011;
        }
    }
    // When a binding or an array is wanted, the argument's bits for those two must equal the
    // wanted ones exactly. Otherwise kDataTypesDontMatch is raised.
    if ((wanted & (DLGV_BOUND | DLGV_ARRAY)) && (a.kinds & (DLGV_BOUND | DLGV_ARRAY)) != (wanted & (DLGV_BOUND | DLGV_ARRAY)))
        RAISEERROR(qx::msg::kDataTypesDontMatch);
    // Bindings and texts pass their text's address, and reals the address of their own double.
    // Whole-number literals keep the number from above.
    if (!(a.kinds & 0x2000) && (a.kinds & DLGV_BOUND)) a.value = reinterpret_cast<uintptr_t>(a.text.c_str());
    else if (a.kinds & 0x10) a.value = reinterpret_cast<uintptr_t>(a.text.c_str());
    else if (a.kinds & 0x40) a.value = reinterpret_cast<uintptr_t>(&a.real);
    return a;
}

// The library's flags of an argument (without the temporary-copy bit).
uint16_t lib_flags(const Argument& a) { return uint16_t(a.kinds & 0x1073); }

std::string name_argument() {
    // The name is evaluated with a limit of 15 and read back from the shared text buffer.
    EVALSTRARG(15);
    return g_text_buffer;
}

int16_t geometry() {
    // A following comma is consumed if present but not required.
    const int16_t n = EVALREQINT(2048);
    TESTCOMMA();
    return n;
}

void expect_comma() {
    // Unlike geometry, a missing comma here is an error.
    if (!TESTCOMMA()) RAISEERROR(qx::msg::kInvalidParameter);
}

// For a floating-point binding a literal on or off value is a number.
void numeric_value(Argument& v, const Argument& binding) {
    // Only literals are changed, and only when the binding is real-valued. A text literal "1.5"
    // becomes 1.5 and the whole number 2 becomes 2.0; value then points at real.
    if (!(binding.kinds & 0x40) || !(v.kinds & DLGV_LITERAL)) return;
    if (v.kinds & 0x10) {
        v.real = NUMTEXTTODOUBLE(v.text.c_str(), '.');
    } else if (v.kinds & 0x20) {
        v.real = double(int32_t(uint32_t(v.value)));
    } else {
        return;
    }
    v.kinds = 0x41;
    v.value = reinterpret_cast<uintptr_t>(&v.real);
}

}  // namespace

// Each failure undoes what was made before it: the node alone, or the sub-heap and then the node.
// On any error *out stays null.
uint16_t make_user_dialog(const char* name, int16_t x, int16_t y, int16_t width, int16_t height,
                          const char* caption, uint16_t point_size, const char* font, int32_t help,
                          DIALGRECORD** out) {
    *out = nullptr;
    if (find_dialog(name)) return qx::msg::kDialogBoxAlreadyExists;
    if (!g_dialogs.node_size &&
        LISTINIT(&g_dialogs, uint16_t(sizeof(UserDialog)), LIST_KEYED | LIST_KIND_NATIONAL | LIST_ZEROFILL, MAINHEAP))
        return qx::msg::kInsufficientMemory;
    LISTNODE* node = nullptr;
    if (LISTADDNODE(&g_dialogs, name, g_dialogs.last, &node) || !node) return qx::msg::kInsufficientMemory;
    auto* u = reinterpret_cast<UserDialog*>(node);
    if (SUBHEAPCREATE(&u->texts, kTextHeap, 0)) {
        LISTDELETE(&g_dialogs, node);
        return qx::msg::kInsufficientMemory;
    }
    DIALGRECORD* record = &u->record;
    record->callbacks = kCallbacks;
    record->window = nullptr;
    // An empty caption or font reaches the library as null.
    if (uint16_t e = DIALGCREATE(0, x, y, width, height, caption && *caption ? caption : nullptr,
                                 font && *font ? font : nullptr, point_size, record, name, help)) {
        SUBHEAPDESTROY(u->texts);
        LISTDELETE(&g_dialogs, node);
        return e;
    }
    record->object = 0;
    *out = record;
    return 0;
}

DIALGRECORD* find_user_dialog(const char* name) { return find_dialog(name); }

uint16_t free_user_dialog(DIALGRECORD* dialog) { return free_dialog(dialog); }

// Only while some dialog runs. The record's address is rebuilt from two window properties holding
// its high and low 32 bits, so hi 0x1 and lo 0x2000 give 0x100002000. It is returned only if it is
// still a node of the list.
DIALGRECORD* active_user_dialog() {
    HWND w = GetActiveWindow();
    if (!w || !g_running) return nullptr;
    const uint64_t hi = reinterpret_cast<uintptr_t>(GetProp(w, "Prophi"));
    const uint64_t lo = reinterpret_cast<uintptr_t>(GetProp(w, "Proplo"));
    if (!hi && !lo) return nullptr;
    auto* d = reinterpret_cast<DIALGRECORD*>(uintptr_t((hi << 32) | lo));
    for (LISTNODE* n = g_dialogs.first; n; n = n->next)
        if (reinterpret_cast<DIALGRECORD*>(n) == d) return d;
    return nullptr;
}

uint16_t dialog_binding(const char* text, uint16_t wanted, uint16_t* flags, char* out, uint16_t size,
                        int32_t* integer, double* real) {
    const size_t n = std::strlen(text);
    if (n > 4000) return qx::msg::kStringTooLong;
    std::string line(2 * n + 2, '\0');
    CBCRUNCH(text, line.data(), 0);
    line.resize(std::strlen(line.c_str()));
    std::string bound(6 * line.size() + 8, '\0');
    uint16_t length = 0;
    const size_t room = bound.size() > 0xFFFF ? 0xFFFF : bound.size();
    if (uint16_t e = bind_line(line.c_str(), bound.data(), uint16_t(room), 2, &length)) return e;
    bound.resize(length);
    const char* saved = g_run.pointer;
    Argument a;
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
        g_run.pointer = bound.c_str();
        a = read_argument(wanted);
        if (!ATSTMTEND()) RAISEERROR(qx::msg::kInvalidParameter);
    });
    // Restored after catch_errors returns, so the run pointer comes back on the error path too.
    g_run.pointer = saved;
    if (e) return e;
    *flags = lib_flags(a);
    // The text is truncated to fit size.
    std::snprintf(out, size, "%s", a.text.c_str());
    *integer = (a.kinds & 0x20) && (a.kinds & DLGV_LITERAL) ? int32_t(uint32_t(a.value)) : 0;
    *real = a.real;
    return 0;
}

// The form is CREATE DIALOG name, x, y, width, height, with optional caption, font, size and help.
// Help defaults to -1. A width or height of 0 is rejected.
void create_dialog_statement() {
    const std::string name = name_argument();
    if (name.empty()) RAISEERROR(qx::msg::kInvalidTextParameter);
    expect_comma();
    const int16_t x = geometry(), y = geometry(), width = geometry();
    const int16_t height = EVALREQINT(2048);
    if (width == 0 || height == 0) RAISEERROR(qx::msg::kInvalidParameter);
    std::string caption, font;
    uint16_t size = 0;
    int32_t help = -1;
    if (TESTCOMMA()) {
        EVALSTRARG(255);
        caption = g_text_buffer;
        if (TESTCOMMA()) {
            EVALSTRARG(32);
            font = g_text_buffer;
            // The font stops at its first comma, so "Sans,10" becomes "Sans".
            font = font.substr(0, font.find(','));
            if (TESTCOMMA()) {
                size = uint16_t(EVALNUMARG(40));
                if (TESTCOMMA()) help = EVALLONGARG(2147483647u);
            }
        }
    }
    DIALGRECORD* record = nullptr;
    if (uint16_t e = make_user_dialog(name.c_str(), x, y, width, height, caption.c_str(), size, font.c_str(), help,
                                      &record)) {
        // A memory failure is raised without the name; other failures carry the dialog's name as
        // error text.
        if (e == qx::msg::kInsufficientMemory) RAISEERROR(e);
        RAISEERRORTEXT(name.c_str(), e);
    }
    if (uint16_t e = qx::objects::create_dialog_object(record)) {
        // If the dialog's object cannot be made, the new dialog is freed again, so the program
        // never sees a dialog without an object.
        free_dialog(record);
        RAISEERRORTEXT(name.c_str(), e);
    }
}

// Kinds 1 to 9 select the control. Every kind but the icon reads a style after the four geometry
// values.
void add_dialog_statement() {
    const std::string name = name_argument();
    DIALGRECORD* d = find_dialog(name);
    if (!d) RAISEERRORTEXT(name.c_str(), qx::msg::kCantFindDialogBox);
    expect_comma();
    const int16_t kind = EVALREQINT(9);
    if (kind == 0) RAISEERROR(qx::msg::kInvalidParameter);
    expect_comma();
    const int16_t x = geometry(), y = geometry(), width = geometry(), height = geometry();
    uint32_t style = 0;
    if (kind != 9) {
        style = uint32_t(EVALLONGARG(0));
        expect_comma();
    }
    uint16_t e = 0;
    std::string caption;
    switch (kind) {
        case 1: {  // command button: caption, return value [, type [, dialog]]
            Argument text = read_argument(0);
            // A button's caption must be a literal text, and its return value must not be a text.
            if (!(text.kinds & DLGV_LITERAL) || !(text.kinds & 0x10)) RAISEERROR(qx::msg::kDataTypesDontMatch);
            caption = text.text;
            expect_comma();
            Argument value = read_argument(0);
            if (value.kinds & 0x10) RAISEERROR(qx::msg::kDataTypesDontMatch);
            uint16_t mode = DLGB_END;
            DIALGRECORD* nested = nullptr;
            if (TESTCOMMA()) {
                mode = uint16_t(EVALNUMARG(2));
                // The nested mode needs a further dialog name; without one the button falls back
                // to DLGB_END.
                if (mode == DLGB_NESTED) {
                    if (TESTCOMMA()) {
                        const std::string inner = name_argument();
                        nested = find_dialog(inner);
                        if (!nested) RAISEERRORTEXT(inner.c_str(), qx::msg::kCantFindDialogBox);
                    } else {
                        mode = DLGB_END;
                    }
                }
            }
            e = DIALGADDBUTTON(d, x, y, width, height, style, DLGV_LITERAL, text.as_text(), lib_flags(value),
                               value.value, mode, nested, nullptr, nullptr, 0);
            break;
        }
        case 2:
        case 3: {  // check box: caption, on, off, binding; option button: caption, on, binding
            Argument text = read_argument(0);
            if (!(text.kinds & 0x10)) RAISEERROR(qx::msg::kDataTypesDontMatch);
            caption = text.text;
            expect_comma();
            Argument on = read_argument(0);
            Argument off;
            expect_comma();
            if (kind == 2) {
                off = read_argument(0);
                expect_comma();
            }
            Argument binding = read_argument(DLGV_BOUND);
            // A text binding needs text on and off values. For a real binding, numeric_value turns
            // literal on and off values into numbers.
            if ((binding.kinds & 0x10) && (!(on.kinds & 0x10) || (kind == 2 && !(off.kinds & 0x10))))
                RAISEERROR(qx::msg::kDataTypesDontMatch);
            numeric_value(on, binding);
            // For an option button, off stays default-constructed with no kind bits, so
            // numeric_value leaves it alone.
            numeric_value(off, binding);
            if (kind == 2)
                e = DIALGADDCHECKBOX(d, x, y, width, height, style, lib_flags(text), text.as_text(), lib_flags(on),
                                     on.value, lib_flags(off), off.value, lib_flags(binding), binding.as_text(),
                                     nullptr, nullptr, 0);
            else
                e = DIALGADDOPTIONBUTTON(d, x, y, width, height, style, lib_flags(text), text.as_text(),
                                         lib_flags(on), on.value, lib_flags(binding), binding.as_text(), nullptr,
                                         nullptr, 0);
            break;
        }
        case 4:
        case 5: {  // frame: caption; label: text
            Argument text = read_argument(0);
            // A real literal also carries its formatted text, so it passes as a frame caption or
            // label; a whole number never does.
            if (!(text.kinds & DLGV_LITERAL) || (kind == 4 && !(text.kinds & 0x10)) || (text.kinds & 0x20))
                RAISEERROR(qx::msg::kDataTypesDontMatch);
            caption = text.text;
            if (kind == 4)
                e = DIALGADDGROUPBOX(d, x, y, width, height, style, DLGV_LITERAL, text.as_text(), nullptr, nullptr, 0);
            else
                e = DIALGADDTEXT(d, x, y, width, height, style, DLGV_LITERAL, text.as_text(), nullptr, nullptr, 0);
            break;
        }
        case 6: {  // text box: alignment, binding, maximum length
            // The alignment goes into bits 4 and up of the style, so alignment 2 adds 0x20.
            style |= uint32_t(EVALREQINT(3)) << 4;
            expect_comma();
            Argument binding = read_argument(DLGV_BOUND);
            caption = binding.text;
            uint16_t length = 0;
            if (TESTCOMMA()) length = uint16_t(EVALNUMARG(4000));
            e = DIALGADDEDIT(d, x, y, width, height, style, lib_flags(binding), binding.as_text(), length, nullptr,
                             nullptr, 0);
            break;
        }
        case 7:
        case 8: {  // list box: alignment, items, selection [, text]; combo box: alignment, value, items
            style |= uint32_t(EVALREQINT(3)) << 4;
            expect_comma();
            Argument first = read_argument(kind == 7 ? uint16_t(DLGV_BOUND | DLGV_ARRAY) : uint16_t(DLGV_BOUND));
            expect_comma();
            Argument second = read_argument(kind == 7 ? uint16_t(DLGV_BOUND | DLGV_ARRAY) : uint16_t(DLGV_BOUND | DLGV_ARRAY));
            // Both arguments must be texts, whether bindings or arrays.
            if (!(first.kinds & 0x10) || !(second.kinds & 0x10)) RAISEERROR(qx::msg::kDataTypesDontMatch);
            if (kind == 7) {
                // Without a fourth argument, the list box's text is an empty literal.
                Argument text;
                text.kinds = 0x11;
                if (TESTCOMMA()) text = read_argument(0);
                // value is set again so it points at this Argument's own text after the
                // assignment.
                text.value = reinterpret_cast<uintptr_t>(text.text.c_str());
                e = DIALGADDLISTBOX(d, x, y, width, height, style, lib_flags(text), text.as_text(), lib_flags(first),
                                    first.as_text(), lib_flags(second), second.as_text(), nullptr, nullptr, 0);
            } else {
                e = DIALGADDCOMBOBOX(d, x, y, width, height, style, lib_flags(first), first.as_text(),
                                     lib_flags(second), second.as_text(), 0, nullptr, nullptr, nullptr, 0);
            }
            break;
        }
        case 9: {  // icon: number 0 to 4
            const auto number = uint16_t(EVALREQINT(4));
            e = DIALGADDICON(d, x, y, width, height, number, qx::objects::dialog_icon(number), nullptr, nullptr, 0);
            break;
        }
        default: RAISEERROR(qx::msg::kInvalidParameter);
    }
    // The library's result 7 is reported as a name already in use, with the caption or binding as
    // error text.
    if (e == 7) RAISEERRORTEXT(caption.c_str(), qx::msg::kNameAlreadyInUse);
    if (e) RAISEERRORTEXT(name.c_str(), qx::msg::kCantCreateChildWindow);
}

void remove_dialog_statement() {
    // ALL frees dialogs from the front. The first that cannot be freed raises its error, and those
    // freed before it stay freed.
    if (TESTKEYWORD(TK_ALL)) {
        while (g_dialogs.first) {
            auto* d = reinterpret_cast<DIALGRECORD*>(g_dialogs.first);
            const std::string name = d->name;
            if (uint16_t e = free_dialog(d)) RAISEERRORTEXT(name.c_str(), e);
        }
        return;
    }
    const std::string name = name_argument();
    DIALGRECORD* d = find_dialog(name);
    if (!d) RAISEERRORTEXT(name.c_str(), qx::msg::kCantFindDialogBox);
    if (uint16_t e = free_dialog(d)) RAISEERRORTEXT(name.c_str(), e);
}

namespace {

// Runs a dialog modally: 0 with its value, the error of an event procedure
// with 0x8000, or the library's failure.
uint16_t run_dialog(DIALGRECORD* d, uint16_t* value) {
    DIALGRECORD* outer = g_running;
    g_running = d;
    uint16_t result = 0;
    // Menu events reach the program while its dialog is up.
    const bool menus = ENABLEMENUEVENTS() != 0;
    // A dialog of its own (not nested) holds the icon bar's window and the
    // help context 99 (its own help properties) while it runs.
    struct ModalState {
        bool own;
        explicit ModalState(bool o) : own(o) {
            if (!own) return;
            qx::interp::shell().enable_tool_window(false);
            HELPCONTEXT = 99;
        }
        ~ModalState() {
            if (!own) return;
            HELPCONTEXT = 0;
            qx::interp::shell().enable_tool_window(true);
        }
    };
    try {
        // The outer dialog's window is non-null only when new_window recorded a window other than
        // the frame.
        const bool nested = outer && outer->window;
        ModalState modal(!nested);
        result = nested ? DIALGNESTEDCALL(outer->window, d, value) : DIALGCALL(HWNDFRAME, d, value);
    } catch (...) {
        if (menus) DISABLEMENUEVENTS();
        g_running = outer;
        throw;
    }
    if (menus) DISABLEMENUEVENTS();
    g_running = outer;
    // A run ended by an error keeps nothing of the values it saved.
    if (result) free_data(&d->saved);
    // The texts handed to the library during the run are done with.
    UserDialog* u = user_dialog(d);
    if (u->texts) SUBHEAPDESTROY(u->texts);
    u->texts = 0;
    // A fresh sub-heap is made at once so the next run's keep_bytes has somewhere to copy. If
    // creation fails, keep_bytes uses the deques.
    SUBHEAPCREATE(&u->texts, kTextHeap, 0);
    // The deques are cleared only once no outer dialog runs, since addresses handed out during the
    // outer run may still be in use.
    if (!outer) {
        g_texts.clear();
        g_reals.clear();
    }
    return result;
}

}  // namespace

// Errors raised during the run come back as their number. A result carrying 0x8000 yields its low
// 15 bits, the event procedure's error. Any other failure becomes kCantCreateDialogBox.
uint16_t run_user_dialog(DIALGRECORD* dialog, uint16_t* value) {
    if (dialog->state != DLGS_IDLE) return qx::msg::kCantCreateDialogBox;
    uint16_t result = 0;
    if (uint16_t e = catch_errors(TRAP_CALLBACK, [&] { result = run_dialog(dialog, value); })) return e;
    if (result & 0x8000) return uint16_t(result & 0x7FFF);
    return result ? qx::msg::kCantCreateDialogBox : 0;
}

// The form is DIALOG name [, variable]. The optional target must be a variable, not a field, and
// is parsed before the dialog is looked up.
void STMTDIALOG() {
    const std::string name = name_argument();
    FIELDREC* field = nullptr;
    VARRECORD* variable = nullptr;
    uint32_t element = 0;
    if (TESTCOMMA()) {
        if (!PARSEVARREF(&field, &variable, &element) || !variable) RAISEERROR(qx::msg::kInvalidNumericParameter);
    }
    DIALGRECORD* d = find_dialog(name);
    if (!d) RAISEERRORTEXT(name.c_str(), qx::msg::kCantFindDialogBox);
    // A dialog that is already running cannot be run again.
    if (d->state != DLGS_IDLE) RAISEERRORTEXT(name.c_str(), qx::msg::kCantRemoveObject);
    uint16_t value = 0;
    const uint16_t result = run_dialog(d, &value);
    if (result & 0x8000) RAISEERROR(uint16_t(result & 0x7FFF));
    if (result) RAISEERRORTEXT(name.c_str(), qx::msg::kCantCreateDialogBox);
    // The dialog's value is stored as a 16-bit integer.
    if (variable) {
        DMLVALUE v{};
        v.type = DML_INTEGER;
        v.v.i16 = int16_t(value);
        STOREVAR(variable, &v, element);
    }
}

// Forgetting the running dialog and forcing every state to idle keeps free_dialog from refusing
// any of them, so the list always empties.
void free_all_dialogs() {
    g_running = nullptr;
    while (g_dialogs.first) {
        auto* d = reinterpret_cast<DIALGRECORD*>(g_dialogs.first);
        d->state = DLGS_IDLE;
        free_dialog(d);
    }
    g_texts.clear();
    g_reals.clear();
}

}  // namespace qx::interp
