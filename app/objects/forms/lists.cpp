// List boxes and combo boxes: items and columns, their source (typed in,
// a file or array variables), selection, headings and widths, and the five
// array members that reach single items, selection states, widths,
// headings and source fields.
#include <algorithm>
#include <cstring>
#include <vector>

#include "formview/formview.h"
#include "ports/evaluation.h"
#include "ports/recorder.h"
#include "objects/core/array.h"
#include "objects/forms/controls.h"
#include "objects/forms/names.h"
#include "qx/msgnum.h"
#include "qx/util_list.h"

namespace qx::objects::forms {

using namespace core;

uint16_t set_data_control_source(const DMLVALUE* v, OBJECT* o, bool keep_state);

namespace {

// Bits of the list flags word. LF_KINDS covers the three source-kind bits (0x2000 | 0x4000 |
// 0x8000 = 0xE000). set_source_type clears all three and sets exactly one. get_source_type tests
// them in the order static, data, array.
enum : uint16_t {
    LF_SORTED = 0x0001,
    LF_MULTI = 0x0002,
    LF_HEADINGS = 0x0004,
    LF_LIMIT = 0x0008,
    LF_SCROLL = 0x0010,
    LF_STATIC = 0x2000,
    LF_ARRAY = 0x4000,
    LF_DATA = 0x8000,
    LF_KINDS = 0xE000,
};

// Redraws the owning form whatever err holds, then hands err back unchanged, so callers can wrap a
// library call in one return.
uint16_t redraw(OBJECT* o, uint16_t err) {
    OBFORMREDRAW(owning_form(o));
    return err;
}
// Like redraw, but a failed call leaves the form undrawn.
uint16_t redraw_on_success(OBJECT* o, uint16_t err) {
    if (!err) OBFORMREDRAW(owning_form(o));
    return err;
}

// Starts from 0, so if GETOBJLISTFLAGS leaves f untouched, every flag reads as clear; the call's
// own result is not looked at.
uint16_t list_flags(OBJECT* o) {
    uint16_t f = 0;
    GETOBJLISTFLAGS(record_of(o), &f);
    return f;
}
bool is_static(OBJECT* o) {
    return (list_flags(o) & LF_STATIC) != 0;
}
// Item count of the list. It is 0 unless GETOBJITEMCOUNT fills it in.
uint16_t rows_of(OBJECT* o) {
    uint16_t n = 0;
    GETOBJITEMCOUNT(record_of(o), &n);
    return n;
}
// The count is zeroed first, so callers that ignore the result still see 0 columns on failure. A
// failed library call becomes kInternalError.
uint16_t columns_of(OBJECT* o, uint16_t* out) {
    *out = 0;
    if (GETOBJLISTCOLS(record_of(o), out)) return msg::kInternalError;
    return 0;
}
// Name of the list's source file, read into a zero-filled 40-byte buffer; empty when no file is
// set.
std::string src_file(OBJECT* o) {
    char name[40] = {};
    GETOBJSRCFILE(record_of(o), name, sizeof name);
    return name;
}
// Text of one cell, read into a 260-byte buffer. Callers pass rows and columns counted from 1,
// after checking them against rows_of and columns_of.
std::string cell(OBJECT* o, uint16_t row, uint16_t column) {
    char text[260] = {};
    GETOBJCOLUMNTEXT(record_of(o), row, column, text, sizeof text);
    return text;
}
// Asks GETOBJCURSEL with a starting row `after` and keeps only the low 16 bits of its 32-bit
// answer. get_selected_method passes its argument as `after`; every other caller uses 0.
uint16_t lowest_selected(OBJECT* o, uint16_t after = 0) {
    uint32_t n = 0;
    GETOBJCURSEL(record_of(o), &n, after);
    return static_cast<uint16_t>(n & 0xFFFF);
}
// Row 0 gives empty text without asking the library. write_selection and set_list_index rely on
// this, so a cleared selection stores an empty text.
std::string bound_text(OBJECT* o, uint16_t row) {
    if (!row) return {};
    char text[260] = {};
    GETOBJUSECOLTXT(record_of(o), row, text);
    return text;
}

// A row of column texts as the form library takes it; freed with the list.
struct TextRow {
    // Owned list, freed by the destructor. A partly built list is freed the same way when make
    // fails.
    LISTHEAD* list = nullptr;
    ~TextRow() {
        if (list) LISTFREE(list);
    }
    // Each node is sized for 255 characters plus a terminator, and each text is cut to 255
    // characters to fit. Nodes are appended after list->last, so they keep the order of texts. Any
    // failure returns false.
    bool make(SUBHEAP heap, const std::vector<std::string>& texts) {
        if (LISTCREATE(&list, sizeof(LISTNODE) + 256, LIST_KEYED, heap) || !list) return false;
        for (const std::string& t : texts) {
            LISTNODE* n = nullptr;
            if (LISTADDNODE(list, t.substr(0, 255).c_str(), list->last, &n)) return false;
        }
        return true;
    }
};
// Heap of the control's instance, or 0 when the control has no instance.
SUBHEAP heap_of(OBJECT* o) {
    FORMINSTANCE* i = control_instance(o);
    return i ? i->heap : 0;
}

// Converts argument i to an integer. It is false when the value is not numeric.
bool subscript(const OBARGS* args, int i, int32_t* out) {
    return value_int(&args->values[i], out);
}

// One subscript (or none: 1) of the arrays that take only one.
uint16_t one_subscript(uint16_t request, OBARGS* args, int32_t* n) {
    *n = 1;
    // A whole-array read takes no subscript, so n stays at 1.
    if (request == AR_READWHOLE) return 0;
    // Every other request needs exactly one subscript.
    if (!args || args->count != 1) return msg::kArrayPropertySubscriptCountMismatch374;
    if (!subscript(args, 0, n)) return msg::kArrayPropertyNumericSubscriptExpected;
    return 0;
}

// ---- Writing the selection to the control source ----

uint16_t write_selection(OBJECT* o, uint16_t row) {
    // Static lists, and controls whose control source text is empty, store nothing and report
    // success.
    if (is_static(o) || control_source_text(record_of(o)).empty()) return 0;
    BINDINGNODE* node = control_binding(o);
    // A control source that is a formula cannot be written, and is refused with kInternalError.
    if (!node || (node->binding.flags & DBF_KIND) == DBK_FORMULA) return msg::kInternalError;
    FORMOBJECTREC* form = owning_form(o);
    const std::string text = bound_text(o, row);
    // Stores the bound-column text of the given row through the form's window binding.
    STOREWINDOWBINDING(window_of(form), control_instance(o), node, text.c_str(),
                       static_cast<uint16_t>(text.size()));
    return 0;
}

// ---- Methods ----

uint16_t clear_items(OBJECT* o) {
    // Item changes are refused for a control inside a detail block. This check comes before the
    // static-source check, so its error wins.
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    if (!is_static(o)) return msg::kCantExecuteUnlessStaticListSourceType;
    // SETOBJITEMS with a null list empties the items. The form is redrawn even if this fails.
    return redraw(o, SETOBJITEMS(record_of(o), nullptr));
}

// Arguments are an optional numeric position followed by up to one text per column. Without a
// position, the item is added with position 0.
uint16_t add_item(OBARGS* args, OBJECT* o) {
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    if (!is_static(o)) return msg::kCantExecuteUnlessStaticListSourceType;
    if (!args || args->count == 0) return msg::kMethodArgumentCountMismatch;
    int first = 0;
    int16_t position = 0;
    // The DML_TRANSIENT bit is stripped before the type is compared, here and in every later type
    // test.
    const uint16_t kind = args->values[0].type & ~DML_TRANSIENT;
    if (kind == DML_INTEGER || kind == DML_LONG || kind == DML_FLOAT) {
        int32_t p = 0;
        value_int(&args->values[0], &p);
        const uint16_t rows = rows_of(o);
        // Position p may run from 1 to rows + 1. The end position is passed as 0; any other
        // position is passed as is. With 3 rows, p = 4 gives 0 and p = 2 gives 2. p = 0 is
        // refused.
        if (p < 1 || p > rows + 1) return msg::kInvalidNumericParameter;
        position = p == rows + 1 ? 0 : static_cast<int16_t>(p);
        first = 1;
    }
    uint16_t columns = 0;
    if (columns_of(o, &columns)) return msg::kInternalError;
    // Fewer texts than columns are allowed, and the missing columns stay empty. With 3 columns and
    // one text "a", texts becomes {"a", "", ""}.
    if (args->count - first > columns) return msg::kMethodArgumentCountMismatch;
    std::vector<std::string> texts(columns);
    for (int i = first; i < args->count; ++i) {
        if ((args->values[i].type & ~DML_TRANSIENT) != DML_TEXT) return msg::kInvalidTextParameter;
        texts[size_t(i - first)] = value_text(&args->values[i]);
    }
    TextRow row;
    if (!row.make(heap_of(o), texts)) return msg::kInsufficientMemory;
    // ADDOBJITEM gets the first node of the row list. The TextRow frees the whole list when this
    // function returns.
    if (uint16_t err = ADDOBJITEM(record_of(o), row.list->first, position)) return err;
    OBFORMREDRAW(owning_form(o));
    // The result is set to empty only after the item was added and the form redrawn.
    args->result.type = DML_EMPTY;
    return 0;
}

// args may be null when reached through the array member AR_REMOVE; then the last row is removed.
uint16_t remove_item(OBARGS* args, OBJECT* o) {
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    if (args && args->count > 1) return msg::kMethodArgumentCountMismatch;
    if (!is_static(o)) return msg::kCantExecuteUnlessStaticListSourceType;
    const uint16_t rows = rows_of(o);
    // With no argument, the last row is the default. On an empty list this is 0, which the range
    // test refuses.
    int32_t p = rows;
    // A non-numeric argument is refused. A numeric one replaces the default.
    if (args && args->count == 1 && (!value_int(&args->values[0], &p))) return msg::kInvalidNumericParameter;
    if (p < 1 || p > rows) return msg::kInvalidNumericParameter;
    // Library errors are returned without a redraw. The form is redrawn only after a row was
    // dropped.
    if (uint16_t err = DROPOBJITEM(record_of(o), static_cast<int16_t>(p))) return err;
    OBFORMREDRAW(owning_form(o));
    if (args) args->result.type = DML_EMPTY;
    return 0;
}

uint16_t add_item_method(OBARGS* args, OBJECT* o) {
    return add_item(args, o);
}
uint16_t remove_item_method(OBARGS* args, OBJECT* o) {
    return remove_item(args, o);
}
// The result is set before clear_items runs, so it is empty even when clearing fails.
uint16_t clear_method(OBARGS* args, OBJECT* o) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    args->result.type = DML_EMPTY;
    return clear_items(o);
}
// Only lists with a file or array source can be refilled. FILLLISTOBJECT refills the list from the
// control's data, and the form is redrawn even on error.
uint16_t populate_method(OBARGS* args, OBJECT* o) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    if (is_static(o)) return msg::kCantExecuteWithAStaticListSourceType;
    args->result.type = DML_EMPTY;
    return redraw(o, FILLLISTOBJECT(control_instance(o), data_of(o)));
}
// The optional argument is the starting row, from 0 up to the row count. It is passed to
// lowest_selected as `after`.
uint16_t get_selected_method(OBARGS* args, OBJECT* o) {
    if (args->count > 1) return msg::kMethodArgumentCountMismatch;
    int32_t n = 0;
    if (args->count == 1)
        if (uint16_t err = ARGLONG(args, 0, &n)) return err;
    if (n < 0 || n > rows_of(o)) return msg::kArrayPropertyInvalidSubscript;
    return int_value(&args->result, lowest_selected(o, static_cast<uint16_t>(n)));
}
// Sets widths from column 1 on: at least one and at most one width per column. When there are no
// columns, every call fails the count test.
uint16_t set_column_widths_method(OBARGS* args, OBJECT* o) {
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    uint16_t columns = 0;
    // On failure columns stays 0, so the argument count test refuses the call.
    columns_of(o, &columns);
    if (args->count == 0 || args->count > columns) return msg::kMethodArgumentCountMismatch;
    // The buffer has at least one entry, so data() is never null, even with 0 columns.
    std::vector<uint16_t> widths(std::max<uint16_t>(columns, 1), 0);
    FORMCONTEXT* ctx = control_context(o);
    // When fewer widths than columns are given, the current widths are read first, so the trailing
    // columns keep theirs. With 3 columns and arguments (50, -5), widths {a, b, c} become {50, 0,
    // c}.
    if (args->count < columns) GETOBJCOLWIDTHS(ctx, record_of(o), widths.data());
    for (int i = 0; i < args->count; ++i) {
        int32_t w = 0;
        if (uint16_t err = ARGLONG(args, i, &w)) return err;
        // Negative widths are stored as 0.
        widths[size_t(i)] = static_cast<uint16_t>(std::max<int32_t>(w, 0));
    }
    args->result.type = DML_EMPTY;
    return redraw(o, SETOBJCOLWIDTHS(ctx, record_of(o), widths.data()));
}

// A source text of the list: a variable (its text as given) or a field of
// the source file. kind 1 variable, 2 field.
uint16_t parse_source(OBJECT* o, const std::string& text, int* kind, std::string* name, std::string* file,
                      int32_t* element) {
    // OBPARSESOURCEREF fills in at most one of variable or field. It may also set element, which
    // callers start at -1.
    VARRECORD* variable = nullptr;
    FIELDREC* field = nullptr;
    if (uint16_t err = OBPARSESOURCEREF(control_instance(o), text.c_str(), &variable, &field, element))
        return err;
    // For a variable, name is the whole text as given, not just the variable's name.
    if (variable) {
        *kind = 1;
        *name = text;
        return 0;
    }
    // For a field, name is the field's name and file is its file's name, or empty when the field
    // has no file.
    if (field) {
        *kind = 2;
        *name = field->name;
        *file = field->file ? field->file->name : "";
        return 0;
    }
    *kind = 0;
    // Neither was found. kind 0 together with kInternalError is the case source_access maps to
    // kInvalidParameter for AR_ADD.
    return msg::kInternalError;
}

// Replaces all list sources at once from text arguments, each a variable or a field.
uint16_t set_list_sources(OBARGS* args, OBJECT* o) {
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    FORMHEAD* r = record_of(o);
    // With no arguments, every source is cleared.
    if (!args || args->count == 0) return SETOBJSRCFIELDS(r, nullptr);
    std::vector<std::string> texts;
    std::string first_file;
    for (int i = 0; i < args->count; ++i) {
        if ((args->values[i].type & ~DML_TRANSIENT) != DML_TEXT) return msg::kStringMethodArgumentExpected;
        int kind = 0;
        std::string name, file;
        int32_t element = -1;
        if (uint16_t err = parse_source(o, value_text(&args->values[i]), &kind, &name, &file, &element))
            return err;
        // A variable source must name its starting element. The -1 start value catches a parse
        // that set none.
        if (kind == 1 && element < 0) return msg::kStartingArrayElementRequired;
        // The first argument that is a field decides the source file. It requires a data source
        // type and stores the file at once, before later arguments are checked. Later fields must
        // name the same file, compared with case. If the first argument is a variable, first_file
        // stays empty, so a later field passes only when its file name is empty.
        if (kind == 2) {
            if (i == 0) {
                if (!(list_flags(o) & LF_DATA)) return msg::kWrongListSourceType;
                if (uint16_t err = SETOBJSRCFILE(r, file.c_str(), static_cast<uint16_t>(file.size())))
                    return err;
                first_file = file;
            } else if (file != first_file) {
                return msg::kFieldDoesNotMatchSpecifiedFile;
            }
        }
        texts.push_back(name);
    }
    // The source names are handed over as one text row. It is freed when this function returns.
    TextRow row;
    if (!row.make(heap_of(o), texts)) return msg::kInsufficientMemory;
    return SETOBJSRCFIELDS(r, row.list);
}
// The result is set to empty before the sources are set, so it is empty on failure too.
uint16_t set_list_sources_method(OBARGS* args, OBJECT* o) {
    args->result.type = DML_EMPTY;
    return set_list_sources(args, o);
}

// ---- Array members ----

uint16_t list_access(uint16_t request, OBARGS* args, DMLVALUE* value, OBJECT* o) {
    // Array member 0: the cells of the list, reached either as (row, column) or by one running
    // index taken row by row.
    switch (request) {
        case AR_COUNT: {
            uint16_t columns = 0;
            columns_of(o, &columns);
            // The count of the array is rows × columns.
            return int_value(value, rows_of(o) * columns);
        }
        case AR_ADD:
            return add_item(args, o);
        case AR_REMOVE:
            return remove_item(args, o);
        case AR_CLEAR:
            if (args && args->count) return msg::kMethodArgumentCountMismatch;
            return clear_items(o);
        case AR_READ:
        case AR_READWHOLE:
        case AR_WRITE:
            break;
        default:
            return ARRAYMEMBERERROR(request);
    }
    // A whole-array read, which takes no subscripts, reads row 1, column 1.
    int32_t row = 1, column = 1;
    uint16_t columns = 0;
    if (columns_of(o, &columns)) return msg::kInternalError;
    if (request != AR_READWHOLE) {
        // One or two numeric subscripts are accepted.
        if (!args || args->count < 1 || args->count > 2) return msg::kArrayPropertySubscriptCountMismatch374;
        int32_t a = 0, b = 0;
        if (!subscript(args, 0, &a) || (args->count == 2 && !subscript(args, 1, &b)))
            return msg::kArrayPropertyNumericSubscriptExpected;
        if (args->count == 2) {
            row = a, column = b;
        } else {
            // A single running index a becomes row = ceil(a / columns) and column = a − (row − 1)
            // × columns. With 3 columns, a = 7 gives row 3, column 1. a = 0 is refused here. A
            // negative a, or 0 columns, yields row 0, which the range test below refuses.
            if (a == 0) return msg::kArrayPropertyInvalidSubscript;
            row = columns ? (a + columns - 1) / columns : 0;
            column = a - (row - 1) * columns;
        }
    }
    // Both subscripts are checked against the current rows and columns, counting from 1.
    if (row < 1 || row > rows_of(o) || column < 1 || column > columns)
        return msg::kArrayPropertyInvalidSubscript;
    // AR_READ and AR_READWHOLE return the cell text.
    if (request != AR_WRITE) return text_result(value, cell(o, uint16_t(row), uint16_t(column)));
    // A write needs text of at most 255 characters and a static list, checked in that order. So a
    // wrong type is reported before a wrong source type.
    if ((value->type & ~DML_TRANSIENT) != DML_TEXT) return msg::kDataTypesDontMatch;
    if (value->v.str.len > 255) return msg::kStringTooLong;
    if (!is_static(o)) return msg::kCantExecuteUnlessStaticListSourceType;
    const std::string text = value_text(value);
    return redraw(o, SETOBJCOLUMNTEXT(record_of(o), uint16_t(row), uint16_t(column), text.c_str(),
                                      static_cast<uint16_t>(text.size())));
}

// Forward declaration, so that AR_CLEAR of the selection array can use set_list_index.
uint16_t set_list_index(OBJECT* o, int32_t n);

// Array member 2: one boolean per row, telling whether that row is selected.
uint16_t selected_access(uint16_t request, OBARGS* args, DMLVALUE* value, OBJECT* o) {
    // The count of the array is the row count.
    if (request == AR_COUNT) return int_value(value, rows_of(o));
    if (request == AR_CLEAR) {
        if (args && args->count) return msg::kMethodArgumentCountMismatch;
        // Clearing the array goes through set_list_index with 0, which also writes empty text to
        // the control source.
        return set_list_index(o, 0);
    }
    if (request != AR_READ && request != AR_READWHOLE && request != AR_WRITE)
        return ARRAYMEMBERERROR(request);
    int32_t row = 1;
    if (uint16_t err = one_subscript(request, args, &row)) return err;
    if (row < 1 || row > rows_of(o)) return msg::kArrayPropertyInvalidSubscript;
    FORMHEAD* r = record_of(o);
    if (request != AR_WRITE) {
        uint16_t answer = 0;
        if (uint16_t err = ISOBJITEMSELECTED(r, uint16_t(row), &answer)) return err;
        // ISOBJITEMSELECTED reports 1000 for a selected row. Any other answer reads as false.
        return bool_value(value, answer == 1000);
    }
    const uint16_t kind = value->type & ~DML_TRANSIENT;
    // Only integer and long values are accepted; a float is refused.
    if (kind != DML_INTEGER && kind != DML_LONG) return msg::kDataTypesDontMatch;
    const bool on = kind == DML_INTEGER ? value->v.i16 != 0 : value->v.i32 != 0;
    // The row whose text goes to the control source. When a row is selected, that row. When a row
    // is deselected, the result of lowest_selected after the change.
    uint16_t shown = uint16_t(row);
    if (on) {
        if (uint16_t err = SELECTOBJITEM(r, nullptr, uint16_t(row))) return err;
    } else {
        if (uint16_t err = DESELECTOBJITEM(r, nullptr, uint16_t(row))) return err;
        shown = lowest_selected(o);
    }
    // The result of write_selection is not passed on. The redraw below always returns success.
    write_selection(o, shown);
    return redraw(o, 0);
}

// Array member 1: the width of each column, with one subscript counting from 1.
uint16_t width_access(uint16_t request, OBARGS* args, DMLVALUE* value, OBJECT* o) {
    if (request != AR_READ && request != AR_READWHOLE && request != AR_WRITE)
        return ARRAYMEMBERERROR(request);
    int32_t column = 1;
    if (uint16_t err = one_subscript(request, args, &column)) return err;
    uint16_t columns = 0;
    // On failure columns stays 0, so every subscript is refused.
    columns_of(o, &columns);
    if (column < 1 || column > columns) return msg::kArrayPropertyInvalidSubscript;
    FORMCONTEXT* ctx = control_context(o);
    if (request != AR_WRITE) {
        uint16_t w = 0;
        if (uint16_t err = GETOBJCOLWIDTH(ctx, record_of(o), uint16_t(column), &w)) return err;
        return int_value(value, w);
    }
    int32_t w = 0;
    const uint16_t kind = value->type & ~DML_TRANSIENT;
    // The value must be integer or long, and must also convert through value_int. The detail-block
    // test comes after this, so a type error is reported first.
    if ((kind != DML_INTEGER && kind != DML_LONG) || !value_int(value, &w)) return msg::kDataTypesDontMatch;
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    // A negative width is stored as 0. The form is redrawn only when the width was set.
    return redraw_on_success(o,
                             SETOBJCOLWIDTH(ctx, record_of(o), uint16_t(column), uint16_t(std::max(w, 0))));
}

// Array member 3: the heading of each column, with one subscript counting from 1.
uint16_t heading_access(uint16_t request, OBARGS* args, DMLVALUE* value, OBJECT* o) {
    if (request != AR_READ && request != AR_READWHOLE && request != AR_WRITE)
        return ARRAYMEMBERERROR(request);
    int32_t column = 1;
    if (uint16_t err = one_subscript(request, args, &column)) return err;
    uint16_t columns = 0;
    columns_of(o, &columns);
    if (column < 1 || column > columns) return msg::kArrayPropertyInvalidSubscript;
    if (request != AR_WRITE) {
        char text[260] = {};
        if (uint16_t err = GETOBJHEADING(record_of(o), uint16_t(column), text, sizeof text)) return err;
        return text_result(value, text);
    }
    if ((value->type & ~DML_TRANSIENT) != DML_TEXT) return msg::kDataTypesDontMatch;
    // Headings are limited to 255 characters, and the detail-block test comes after the type and
    // length tests.
    if (value->v.str.len > 255) return msg::kStringTooLong;
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    const std::string text = value_text(value);
    return redraw(o, SETOBJHEADING(record_of(o), uint16_t(column), text.c_str(), uint16_t(text.size())));
}

// Array member 4: the list's sources. Reading gives the field or variable text, with the source
// file appended when one is set. Writing and adding parse a new source and then refill the list.
uint16_t source_access(uint16_t request, OBARGS* args, DMLVALUE* value, OBJECT* o) {
    FORMHEAD* r = record_of(o);
    uint16_t count = 0;
    GETOBJSRCCOUNT(r, &count);
    switch (request) {
        case AR_COUNT:
            return int_value(value, count);
        case AR_CLEAR:
            if (args && args->count) return msg::kMethodArgumentCountMismatch;
            return set_list_sources(nullptr, o);
        case AR_READ:
        case AR_READWHOLE: {
            int32_t i = 1;
            if (uint16_t err = one_subscript(request, args, &i)) return err;
            if (i < 1 || i > count) return msg::kArrayPropertyInvalidSubscript;
            // At most 31 characters are read into the 40-byte buffer. With field "Name" and source
            // file "People", the result is "Name.People".
            char text[40] = {};
            GETOBJSRCFIELD(r, uint16_t(i), text, 31);
            std::string out = text;
            const std::string file = src_file(o);
            if (!file.empty()) out += "." + file;
            return text_result(value, out);
        }
        case AR_WRITE:
        case AR_ADD:
            break;
        default:
            return ARRAYMEMBERERROR(request);
    }
    // AR_ADD stores at count + 1, just after the last source.
    int32_t i = count + 1;
    const DMLVALUE* given = value;
    if (request == AR_WRITE) {
        if (uint16_t err = one_subscript(request, args, &i)) return err;
        if (i < 1 || i > count) return msg::kArrayPropertyInvalidSubscript;
    } else {
        // AR_ADD takes its text from its one argument, not from value.
        if (!args || args->count != 1) return msg::kArrayPropertySubscriptCountMismatch374;
        given = &args->values[0];
    }
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    // The same type fault yields a different message for add and for write.
    if ((given->type & ~DML_TRANSIENT) != DML_TEXT)
        return request == AR_ADD ? msg::kStringMethodArgumentExpected : msg::kDataTypesDontMatch;
    const std::string text = value_text(given);
    std::string stored;
    // Empty text stores an empty name in slot i without parsing it.
    if (!text.empty()) {
        // Texts of 31 characters or more are refused. This matches the 31 characters read back
        // above.
        if (text.size() >= 31) return msg::kStringTooLong;
        int kind = 0;
        std::string name, file;
        int32_t element = -1;
        const uint16_t err = parse_source(o, text, &kind, &name, &file, &element);
        // A text that is neither a variable nor a field gives kInvalidParameter for add. For
        // write, the kInternalError passes through.
        if (err && kind == 0 && err == msg::kInternalError)
            return request == AR_ADD ? msg::kInvalidParameter : err;
        if (err) return err;
        const std::string current = src_file(o);
        // A variable needs the list to have no source file. A field must match the existing source
        // file, ignoring case, when sources already exist. When there are none yet, the field's
        // file becomes the source file.
        if (kind == 1) {
            if (!current.empty()) return msg::kDataTypesDontMatch;
        } else if (count) {
            if (current.empty()) return msg::kDataTypesDontMatch;
            if (strcasecmp(current.c_str(), file.c_str()) != 0) return msg::kFieldDoesNotMatchSpecifiedFile;
        } else if (uint16_t e = SETOBJSRCFILE(r, file.c_str(), uint16_t(file.size()))) {
            return e;
        }
        stored = name;
    }
    // The new source is stored, then the list is refilled from it. The form is redrawn even when
    // filling fails.
    if (uint16_t err = SETOBJSRCFIELD(r, uint16_t(i), stored.c_str(), uint16_t(stored.size()))) return err;
    const uint16_t err = FILLLISTOBJECT(control_instance(o), data_of(o));
    return redraw(o, err);
}

// ---- Properties ----

template <uint16_t Flag, bool Block>
uint16_t get_flag(DMLVALUE* out, OBJECT* o) {
    // Reports one list-flag bit as a boolean.
    return bool_value(out, (list_flags(o) & Flag) != 0);
}
// Sets the bit when the value's 16-bit integer is nonzero, and clears it otherwise. Redraw chooses
// whether the form is redrawn after the change.
template <uint16_t Flag, bool Redraw>
uint16_t set_flag(const DMLVALUE* v, OBJECT* o) {
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    uint16_t f = list_flags(o);
    f = static_cast<uint16_t>(v->v.i16 ? f | Flag : f & ~Flag);
    const uint16_t err = SETOBJLISTFLAGS(record_of(o), f);
    return Redraw ? redraw(o, err) : err;
}

// Scroll enable is reported as 2 when LF_SCROLL is set and 0 otherwise.
uint16_t get_scroll_enable(DMLVALUE* out, OBJECT* o) {
    return int_value(out, (list_flags(o) & LF_SCROLL) ? 2 : 0);
}
// Only 0 and 2 are accepted. The flag changes without a redraw.
uint16_t set_scroll_enable(const DMLVALUE* v, OBJECT* o) {
    if (v->v.i16 != 0 && v->v.i16 != 2) return msg::kInvalidParameter;
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    uint16_t f = list_flags(o);
    f = static_cast<uint16_t>(v->v.i16 ? f | LF_SCROLL : f & ~LF_SCROLL);
    return SETOBJLISTFLAGS(record_of(o), f);
}

// A list with a file or array source but no sources yet reports 0 columns, whatever the library
// holds.
uint16_t get_columns(DMLVALUE* out, OBJECT* o) {
    uint16_t n = 0;
    if (uint16_t err = columns_of(o, &n)) return err;
    uint16_t sources = 0;
    GETOBJSRCCOUNT(record_of(o), &sources);
    if (!is_static(o) && !sources) n = 0;
    return int_value(out, n);
}
// Only static lists take a column count. The form is redrawn on success.
uint16_t set_columns(const DMLVALUE* v, OBJECT* o) {
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    if (!is_static(o)) return msg::kCantExecuteUnlessStaticListSourceType;
    return redraw_on_success(o, SETOBJLISTCOLS(record_of(o), static_cast<uint16_t>(v->v.i16)));
}
uint16_t get_bound_column(DMLVALUE* out, OBJECT* o) {
    uint16_t n = 0;
    if (uint16_t err = GETOBJUSECOL(record_of(o), &n)) return err;
    return int_value(out, n);
}
uint16_t set_bound_column(const DMLVALUE* v, OBJECT* o) {
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    return SETOBJUSECOL(record_of(o), static_cast<uint16_t>(v->v.i16));
}
uint16_t get_rows(DMLVALUE* out, OBJECT* o) {
    return int_value(out, rows_of(o));
}
// Same as the count of the List array: rows × columns.
uint16_t get_list_count(DMLVALUE* out, OBJECT* o) {
    return list_access(AR_COUNT, nullptr, out, o);
}

// Source type 0 is static, 1 is a data file and 2 is arrays, tested in that order. A flags word
// with none of the three bits gives kInternalError.
uint16_t get_source_type(DMLVALUE* out, OBJECT* o) {
    const uint16_t f = list_flags(o);
    if (f & LF_STATIC) return int_value(out, 0);
    if (f & LF_DATA) return int_value(out, 1);
    if (f & LF_ARRAY) return int_value(out, 2);
    return msg::kInternalError;
}
uint16_t set_source_type(const DMLVALUE* v, OBJECT* o) {
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    FORMHEAD* r = record_of(o);
    uint16_t f = list_flags(o);
    const bool was_static = (f & LF_STATIC) != 0;
    bool refill = false;
    // All three kind bits are cleared, so exactly one is set below.
    f &= static_cast<uint16_t>(~LF_KINDS);
    switch (v->v.i16) {
        case 0:
            f |= LF_STATIC;
            break;
        // Data file source. The list is refilled only when it was static before. If no source file
        // is set, the sources are cleared.
        case 1:
            refill = was_static;
            f |= LF_DATA;
            if (src_file(o).empty()) SETOBJSRCFIELDS(r, nullptr);
            break;
        // Every value other than 0 and 1 selects the array source. A source file left from a data
        // source is cleared together with its sources.
        default:
            refill = was_static;
            f |= LF_ARRAY;
            if (!src_file(o).empty()) {
                SETOBJSRCFILE(r, "", 0);
                SETOBJSRCFIELDS(r, nullptr);
            }
            break;
    }
    if (uint16_t err = SETOBJLISTFLAGS(r, f)) return err;
    uint16_t err = 0;
    // The form is redrawn even when no refill was needed.
    if (refill) err = FILLLISTOBJECT(control_instance(o), data_of(o));
    return redraw(o, err);
}

uint16_t get_top_row(DMLVALUE* out, OBJECT* o) {
    uint16_t n = 0;
    if (uint16_t err = GETOBJTOPINDEX(record_of(o), &n)) return err;
    return int_value(out, n);
}
// A top row of 0 is taken as 1. Rows past the last one are refused.
uint16_t set_top_row(const DMLVALUE* v, OBJECT* o) {
    int32_t n = v->v.i16;
    if (n == 0) n = 1;
    if (n > rows_of(o)) return msg::kArrayPropertyInvalidSubscript;
    return redraw(o, SETOBJTOPINDEX(record_of(o), static_cast<uint16_t>(n)));
}
uint16_t get_sel_count(DMLVALUE* out, OBJECT* o) {
    uint16_t n = 0;
    if (uint16_t err = GETOBJSELCOUNT(record_of(o), &n)) return err;
    return int_value(out, n);
}
uint16_t get_list_index(DMLVALUE* out, OBJECT* o) {
    return int_value(out, lowest_selected(o));
}

// Selects row n, or none for n = 0, from 0 up to the row count. Then it brings the control source
// up to date.
uint16_t set_list_index(OBJECT* o, int32_t n) {
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    if (n < 0 || n > rows_of(o)) return msg::kInvalidParameter;
    FORMHEAD* r = record_of(o);
    // SELECTOBJITEM is first called with row 0. For n = 0 that is the only selection call.
    if (uint16_t err = SELECTOBJITEM(r, nullptr, 0)) return err;
    uint16_t result = 0;
    if (n) {
        result = SELECTOBJITEM(r, nullptr, uint16_t(n));
        if (!result) {
            FORMOBJECTREC* form = owning_form(o);
            // If this control holds the form's focus, it is marked as modified. Otherwise a bound
            // control stores the selected row's bound text at once.
            if (form && OBIFALIVE(form->focused) == o)
                DOFCMODIFY(reinterpret_cast<FORMOBJECT*>(r), 1);
            else if (control_binding(o))
                result = OBSTORECONTROLTEXT(bound_text(o, uint16_t(n)), o);
        }
    }
    // Writes the selected row's text to the control source; for n = 0, an empty text. The form is
    // redrawn and the selection result is returned, whatever write_selection reports.
    write_selection(o, uint16_t(n));
    OBFORMREDRAW(owning_form(o));
    return result;
}
uint16_t set_list_index_property(const DMLVALUE* v, OBJECT* o) {
    return set_list_index(o, v->v.i16);
}

uint16_t get_file_name(DMLVALUE* out, OBJECT* o) {
    return text_result(out, src_file(o));
}
uint16_t get_order(DMLVALUE* out, OBJECT* o) {
    char text[40] = {};
    GETOBJSRCORDER(record_of(o), text, sizeof text);
    return text_result(out, text);
}
uint16_t set_order(const DMLVALUE* v, OBJECT* o) {
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    const std::string text = value_text(v);
    return SETOBJSRCORDER(record_of(o), text.c_str(), static_cast<uint16_t>(text.size()));
}
// The stored formula is passed through shown_text before it is returned.
uint16_t get_filter(DMLVALUE* out, OBJECT* o) {
    char text[260] = {};
    GETOBJFORMULA(record_of(o), text, sizeof text);
    return text_result(out, shown_text(text));
}
uint16_t set_filter(const DMLVALUE* v, OBJECT* o) {
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    // tilde_to_quote converts the text before it is checked and stored. An empty filter skips
    // validate_expression and clears the formula.
    const std::string text = tilde_to_quote(value_text(v));
    if (!text.empty())
        if (uint16_t err = qx::host::validate_expression(text.c_str(), 0xFFFF, 3)) return err;
    return SETOBJFORMULA(record_of(o), text.c_str(), static_cast<int16_t>(text.size()));
}
uint16_t get_control_source(DMLVALUE* out, OBJECT* o) {
    return text_result(out, control_source_text(record_of(o)));
}
uint16_t set_control_source(const DMLVALUE* v, OBJECT* o) {
    return set_data_control_source(v, o, false);
}

// Bound-column text of the row given by lowest_selected. When that row is 0, the text is empty.
uint16_t get_list_text(DMLVALUE* out, OBJECT* o) {
    return text_result(out, bound_text(o, lowest_selected(o)));
}

// Library combo types 2, 1 and 4 are reported as styles 0, 1 and 2. Any other type gives
// kInternalError.
uint16_t get_style(DMLVALUE* out, OBJECT* o) {
    uint16_t s = 0;
    if (uint16_t err = GETCOMBOTYPE(record_of(o), &s)) return err;
    switch (s) {
        case 2:
            return int_value(out, 0);
        case 1:
            return int_value(out, 1);
        case 4:
            return int_value(out, 2);
        default:
            return msg::kInternalError;
    }
}
// Styles 0 to 2 map back through kStyles to library types 2, 1 and 4.
uint16_t set_style(const DMLVALUE* v, OBJECT* o) {
    if (in_detail_block(o)) return msg::kCantPerformOperationOnObjectInADetail;
    static const uint16_t kStyles[] = {2, 1, 4};
    if (v->v.i16 < 0 || v->v.i16 > 2) return msg::kInvalidParameter;
    return redraw(o, SETCOMBOTYPE(record_of(o), kStyles[v->v.i16]));
}
// Library type 4, which is style 2. A failed read counts as not a drop-down list.
bool drop_down_list(OBJECT* o) {
    uint16_t s = 0;
    return !GETCOMBOTYPE(record_of(o), &s) && s == 4;
}
// A drop-down list reports the selected row's bound text, like a list box. Other styles report the
// typed-in combo text.
uint16_t get_combo_text(DMLVALUE* out, OBJECT* o) {
    if (drop_down_list(o)) return get_list_text(out, o);
    char text[260] = {};
    GETCOMBOTEXT(record_of(o), text, sizeof text);
    return text_result(out, text);
}
uint16_t set_combo_text(const DMLVALUE* v, OBJECT* o) {
    // The text of a drop-down list cannot be set.
    if (drop_down_list(o)) return msg::kTextPropertyIsReadOnlyForThisCombobox;
    const std::string text = value_text(v);
    return redraw(o, SETCOMBOTEXT(record_of(o), text.c_str(), static_cast<uint16_t>(text.size())));
}

// Reports whether bit On is set in the display mode. Off plays no part when reading.
template <uint32_t On, uint32_t Off>
uint16_t get_dmode(DMLVALUE* out, OBJECT* o) {
    uint32_t d = 0;
    if (uint16_t err = GETOBJDMODE(record_of(o), &d)) return err;
    return bool_value(out, (d & On) != 0);
}
// Passes On or Off to SETOBJDMODE as the whole mode value, then redraws. For Windows defaults,
// these are 0x40000 and 0x80000.
template <uint32_t On, uint32_t Off>
uint16_t set_dmode(const DMLVALUE* v, OBJECT* o) {
    return redraw(o, SETOBJDMODE(record_of(o), v->v.i16 ? On : Off));
}

DMLVALUE int_default(int16_t v) {
    DMLVALUE d{};
    d.type = DML_INTEGER;
    d.v.i16 = v;
    return d;
}
// Points at a string literal; the const_cast only fits the type of str.text.
DMLVALUE text_default() {
    DMLVALUE d{};
    d.type = DML_TEXT;
    d.v.str.text = const_cast<char*>("");
    return d;
}

}  // namespace

// Creates the five array members, in the order the slot numbers follow, and stops at the first
// failure. The numbers match the second argument of ADDSLOT below: List 0, ColumnWidths 1,
// Selected 2, ColumnHeadings 3, ListSources 4.
uint16_t create_list_arrays(OBJECT* control) {
    if (uint16_t err = OBCREATESLOTARRAY(0, list_access, control)) return err;
    if (uint16_t err = OBCREATESLOTARRAY(1, width_access, control)) return err;
    if (uint16_t err = OBCREATESLOTARRAY(2, selected_access, control)) return err;
    if (uint16_t err = OBCREATESLOTARRAY(3, heading_access, control)) return err;
    return OBCREATESLOTARRAY(4, source_access, control);
}

void define_list_members(uint16_t type, OBCLASSDESC* desc) {
    HIDEMEMBER(kShadowId, desc);
    HIDEMEMBER(kForeVisibleId, desc);
    HIDEMEMBER(kBackVisibleId, desc);
    HIDEMEMBER(kBorderVisibleId, desc);
    // ND, ALL and GR are the flag combinations used for the properties below.
    constexpr uint16_t ND = RF_NODEFAULT, ALL = RF_NOGENERATE | RF_NODEFAULT | RF_NORECORD,
                       GR = RF_NOGENERATE | RF_NORECORD;
    const DMLVALUE one = int_default(1), zero = int_default(0), two = int_default(2), none = text_default();
    // The second argument is the array index that create_list_arrays gives to each access
    // function.
    ADDSLOT(kListId, 0, 0, 26331, desc);
    ADDSLOT(kSelectedId, 2, 0, 26331, desc);
    ADDSLOT(kColumnWidthsId, 1, 0, 26331, desc);
    ADDSLOT(kColumnHeadingsId, 3, 0, 26331, desc);
    ADDSLOT(kListSourcesId, 4, 0, 26331, desc);
    ADDMETHOD(kPopulateId, populate_method, 0, desc);
    ADDMETHOD(kClearId, clear_method, 0, desc);
    ADDMETHOD(kGetSelectedId, get_selected_method, 0, desc);
    ADDMETHOD(kAddItemId, add_item_method, 0, desc);
    ADDMETHOD(kRemoveItemId, remove_item_method, 0, desc);
    ADDMETHOD(kSetColumnWidthsId, set_column_widths_method, 0, desc);
    ADDMETHOD(kSetListSourcesId, set_list_sources_method, 0, desc);
    ADDPROPERTY(kWindowsDefaultsId, MT_INTEGER, get_dmode<0x40000, 0x80000>, set_dmode<0x40000, 0x80000>, 0,
                nullptr, 0, 0, desc);
    // Columns and BoundColumn both default to 1 and take 0 to 99.
    ADDPROPERTY(kColumnsId, MT_INTEGER, get_columns, set_columns, ALL, &one, 0, 99, desc);
    ADDPROPERTY(kBoundColumnId, MT_INTEGER, get_bound_column, set_bound_column, ALL, &one, 0, 99, desc);
    ADDPROPERTY(kRowsId, MT_INTEGER, get_rows, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kListCountId, MT_INTEGER, get_list_count, nullptr, 0, nullptr, 0, 0, desc);
    // Source type defaults to 0 (static) and takes 0 to 2.
    ADDPROPERTY(kListSourceTypeId, MT_INTEGER, get_source_type, set_source_type, ND, &zero, 0, 2, desc);
    ADDPROPERTY(kSortedId, MT_INTEGER, get_flag<LF_SORTED, true>, set_flag<LF_SORTED, true>, ND, &zero, 0, 0,
                desc);
    ADDPROPERTY(kHeadingsId, MT_INTEGER, get_flag<LF_HEADINGS, true>, set_flag<LF_HEADINGS, true>, ND, &zero,
                0, 0, desc);
    ADDPROPERTY(kTopRowId, MT_INTEGER, get_top_row, set_top_row, GR, nullptr, 0, 0, desc);
    ADDPROPERTY(kSelCountId, MT_INTEGER, get_sel_count, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kListIndexId, MT_INTEGER, get_list_index, set_list_index_property, GR, nullptr, 0, 0, desc);
    ADDPROPERTY(kFileNameId, MT_TEXT, get_file_name, nullptr, 0, nullptr, 0, 30, desc);
    ADDPROPERTY(kOrderId, MT_TEXT, get_order, set_order, ND, &none, 0, 30, desc);
    ADDPROPERTY(kFilterId, MT_TEXT, get_filter, set_filter, ALL, &none, 0, 255, desc);
    ADDPROPERTY(kControlSourceId, MT_TEXT, get_control_source, set_control_source, ND, &none, 0, 0, desc);
    // List boxes add MultiSelect and a read-only Text, then stop. Combo boxes add Style, a
    // writable Text, LimitToList and ScrollEnable instead.
    if (type == FT_LIST) {
        ADDPROPERTY(kMultiSelectId, MT_INTEGER, get_flag<LF_MULTI, true>, set_flag<LF_MULTI, true>, ND, &zero,
                    0, 0, desc);
        ADDPROPERTY(kTextId, MT_TEXT, get_list_text, nullptr, RF_DEFAULT, nullptr, 0, 255, desc);
        return;
    }
    ADDPROPERTY(kStyleId, MT_INTEGER, get_style, set_style, ND, &two, 0, 2, desc);
    ADDPROPERTY(kTextId, MT_TEXT, get_combo_text, set_combo_text, RF_DEFAULT | GR, nullptr, 0, 255, desc);
    // LimitToList is set without redrawing the form.
    ADDPROPERTY(kLimitToListId, MT_INTEGER, get_flag<LF_LIMIT, true>, set_flag<LF_LIMIT, false>, ND, &zero, 0,
                0, desc);
    ADDPROPERTY(kScrollEnableId, MT_INTEGER, get_scroll_enable, set_scroll_enable, ND, &zero, 0, 0, desc);
}

// Statements of a list control after the common ones.
uint16_t generate_list_code(FORMCONTROLREC* control) {
    // The common statements are recorded first, and their error ends the generation.
    if (uint16_t err = generate_control_steps(control)) return err;
    OBJECT* o = control;
    uint16_t columns = 0;
    columns_of(o, &columns);
    // For a static list, one statement gives the column count. Then one statement per row follows,
    // with its cells as literals joined by commas. A cell program_literal cannot express fails the
    // whole generation with kStringTooLong.
    if (is_static(o)) {
        qx::host::record_text("mycontrol.", 0);
        qx::host::record_number(columns, 1);
        qx::host::record_statement(282);
        for (uint16_t row = 1; row <= rows_of(o); ++row) {
            std::string texts;
            for (uint16_t c = 1; c <= columns; ++c) {
                std::string literal;
                if (!program_literal(cell(o, row, c), &literal)) return msg::kStringTooLong;
                if (c > 1) texts += ",";
                texts += literal;
            }
            qx::host::record_text("mycontrol.", 0);
            qx::host::record_text(texts.c_str(), 1);
            qx::host::record_statement(275);
        }
    }
    uint16_t sources = 0;
    GETOBJSRCCOUNT(control->record, &sources);
    // Each source is read back through source_access, so a field's text carries ".file" when a
    // source file is set.
    for (uint16_t i = 1; i <= sources; ++i) {
        DMLVALUE v{};
        OBARGS args;
        args.count = 1;
        args.values[0].type = DML_INTEGER;
        args.values[0].v.i16 = static_cast<int16_t>(i);
        if (uint16_t err = source_access(AR_READ, &args, &v, o)) return err;
        qx::host::record_text("mycontrol.", 0);
        const std::string text = value_text(&v);
        qx::host::record_text(text.c_str(), 1);
        qx::host::record_statement(274);
    }
    // The bound column is recorded as 1 if GETOBJUSECOL does not fill it in.
    uint16_t bound = 1;
    GETOBJUSECOL(control->record, &bound);
    qx::host::record_text("mycontrol.", 0);
    qx::host::record_number(bound, 1);
    qx::host::record_statement(285);
    FORMCONTEXT* ctx = control_context(o);
    // One to nine columns are recorded in one statement, with widths joined by commas. Ten or more
    // are recorded as one statement per column, with its number and width. With 0 columns, neither
    // loop records anything.
    if (columns && columns < 10) {
        std::string widths;
        for (uint16_t c = 1; c <= columns; ++c) {
            uint16_t w = 0;
            GETOBJCOLWIDTH(ctx, control->record, c, &w);
            if (c > 1) widths += ",";
            widths += std::to_string(w);
        }
        qx::host::record_text("mycontrol.", 0);
        qx::host::record_text(widths.c_str(), 1);
        qx::host::record_statement(271);
    } else {
        for (uint16_t c = 1; c <= columns; ++c) {
            uint16_t w = 0;
            GETOBJCOLWIDTH(ctx, control->record, c, &w);
            qx::host::record_text("mycontrol.", 0);
            qx::host::record_number(c, 1);
            qx::host::record_number(w, 2);
            qx::host::record_statement(272);
        }
    }
    // Headings are recorded only when LF_HEADINGS is set, and empty headings are skipped.
    if (list_flags(o) & LF_HEADINGS) {
        for (uint16_t c = 1; c <= columns; ++c) {
            char text[260] = {};
            GETOBJHEADING(control->record, c, text, sizeof text);
            if (!text[0]) continue;
            qx::host::record_text("mycontrol.", 0);
            qx::host::record_number(c, 1);
            qx::host::record_text(text, 2);
            qx::host::record_statement(273);
        }
    }
    // This closing statement is recorded after all of the control's statements.
    qx::host::record_statement(24);
    return 0;
}

}  // namespace qx::objects::forms
