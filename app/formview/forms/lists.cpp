// List and combo boxes filled from a source: array variables, one per
// column, or the records of an open file, one field per column. Filling a
// list never moves the file it reads.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "records/records.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/forms/rows.h"
#include "formview/forms/runtime.h"
#include "ports/evaluation.h"
#include "ports/recordreads.h"
#include "qx/appstate.h"
#include "qx/crunched.h"
#include "qx/errortext.h"
#include "qx/fe_records.h"
#include "qx/fe_storage.h"
#include "qx/fe_recordops.h"
#include "qx/fe_expr.h"
#include "qx/msgnum.h"
#include "qx/reftable.h"
#include "qx/util_string.h"

using namespace qx::host;

namespace qx::formview {

namespace {

// Case-insensitive lookup that skips deleted fields; a null file or name gives null.
FIELDREC* find_field(FILEOBJECT* file, const char* name) {
    for (LISTNODE* n = file && name ? file->fields.first : nullptr; n; n = n->next) {
        auto* f = reinterpret_cast<FIELDREC*>(n);
        if (!(f->attr & FA_DELETED) && STRCOMPAREI(f->name, name) == 0) return f;
    }
    return nullptr;
}

// Column flags passed to SETOBJCOLFLAGS.
constexpr uint16_t kNumberColumn = 1, kTextColumn = 2;
// Cells hold at most 255 characters.
constexpr uint16_t kCellText = 255;

// One column while a list is filled.
struct ColumnWork {
    std::string cell;
    VARRECORD* variable = nullptr;
    uint32_t index = 0, step = 1, end = 0;
    FIELDREC* field = nullptr;
};

// The float, integer and long kinds make number columns; any other kind makes a text column.
bool numeric_kind(uint16_t kind) { return kind == DML_FLOAT || kind == DML_INTEGER || kind == DML_LONG; }

LISTHEAD* new_row(SUBHEAP heap) {
    LISTHEAD* list = nullptr;
    if (LISTCREATE(&list, sizeof(LISTNODE) + 256, LIST_KEYED, heap) || !list) return nullptr;
    return list;
}

// Builds a temporary row with one node per column, in column order, hands its first node to
// ADDOBJITEM, and frees the temporary list whether or not the add succeeded.
uint16_t add_row(DATAOBJECT* object, SUBHEAP heap, const std::vector<ColumnWork>& columns) {
    LISTHEAD* row = new_row(heap);
    if (!row) return qx::msg::kInsufficientMemory;
    uint16_t e = 0;
    for (const ColumnWork& c : columns) {
        LISTNODE* n = nullptr;
        if ((e = LISTADDNODE(row, c.cell.c_str(), row->last, &n)) != 0) {
            e = qx::msg::kInsufficientMemory;
            break;
        }
    }
    if (!e) e = ADDOBJITEM(object, row->first, -1);
    LISTFREE(row);
    return e;
}

// Accepts only a 6-byte binding that starts with 0xFF and the variable reference kind, and
// resolves the reference held in its last four bytes; anything else gives null.
VARRECORD* variable_named(const std::string& name) {
    std::string bound;
    if (bind_form_reference(name.c_str(), &bound)) return nullptr;
    const auto* p = reinterpret_cast<const uint8_t*>(bound.data());
    if (bound.size() != 6 || p[0] != 0xFF || p[1] != qx::kRefVariable) return nullptr;
    return static_cast<VARRECORD*>(qx_ref_resolve(qx::ref_get(p + 2), QXREF_VARIABLE));
}

// Each spec is parsed into its column and typed, then rows are built with all columns in lockstep.
// Filling stops as soon as any column reaches its end or yields empty text, and a row in progress
// at that point is not added.
uint16_t fill_from_arrays(DATAOBJECT* object, FORMINSTANCE* fi, std::vector<ColumnWork>& columns,
                          const std::vector<std::string>& specs) {
    for (size_t i = 0; i < columns.size(); ++i) {
        if (uint16_t e = ARRAYCOLUMNSPEC(&columns[i], specs[i].c_str())) return e;
        const uint8_t kind = columns[i].variable->array->kind;
        SETOBJCOLFLAGS(object, uint16_t(i + 1), numeric_kind(kind) ? kNumberColumn : kTextColumn);
    }
    for (;;) {
        for (ColumnWork& c : columns) {
            if (c.index >= c.end) return 0;
            char text[kCellText + 1] = {};
            ARRAYELEMENTTEXT(c.variable, c.index, text);
            if (!text[0]) return 0;
            c.cell = text;
            c.index += c.step;
        }
        if (uint16_t e = add_row(object, fi->heap, columns)) return e;
    }
}

// The conditions given by UPDATE FORM LIST ... WHERE, crunched, by form
// instance and list object.
std::map<std::pair<FORMINSTANCE*, DATAOBJECT*>, std::string>& list_conditions() {
    static std::map<std::pair<FORMINSTANCE*, DATAOBJECT*>, std::string> map;
    return map;
}

// The condition comes from the entry kept by UPDATE FORM LIST ... WHERE if there is one, else from
// the form's stored text crunched against the file, else there is none.
uint16_t fill_from_file(DATAOBJECT* object, FORMINSTANCE* fi, std::vector<ColumnWork>& columns,
                        const std::vector<std::string>& names, const char* source, const char* order) {
    char* condition = nullptr;
    DATAFORMULA(fi->form, object, &condition, 0, 1);
    const std::string condition_text = condition ? condition : "";
    if (condition) SUBHEAPFREE(condition);
    std::string crunched;
    const auto kept = list_conditions().find({fi, object});
    if (kept != list_conditions().end()) crunched = kept->second;
    WINDOWCONTEXT* w = fi->owner ? fi->owner : records::current_window();
    FILEOBJECT* file = w ? records::find_open_file(w, source) : nullptr;
    if (!file) return qx::msg::kInvalidParameter;
    // A condition kept as text with the form becomes the file's filter form
    // through the engine's crunch callback.
    if (kept == list_conditions().end() && !condition_text.empty()) {
        const uint8_t* code = nullptr;
        uint16_t length = 0;
        if (uint16_t e = qx::records::CRNCHCALLBACK(condition_text.c_str(), &code, &length, file)) {
            QXSETERRORTEXT(condition_text.c_str(), 0);
            return e;
        }
        crunched.assign(reinterpret_cast<const char*>(code), length);
        while (!crunched.empty() && crunched.back() == 0) crunched.pop_back();
    }
    for (size_t i = 0; i < columns.size(); ++i) {
        columns[i].field = find_field(file, names[i].c_str());
        if (!columns[i].field) return qx::msg::kInvalidParameter;
        // Text, date and time fields make text columns; other fields make number columns.
        const bool text = (columns[i].field->attr & FA_TYPEMASK) == FA_TEXT ||
                          (columns[i].field->attr & FA_TYPEMASK) == FA_DATE ||
                          (columns[i].field->attr & FA_TYPEMASK) == FA_TIME;
        SETOBJCOLFLAGS(object, uint16_t(i + 1), text ? kTextColumn : kNumberColumn);
    }
    INDEXREC* index = file->current_index;
    // order is "FIELD" or "FIELD.FILE". The file part must name this file and the field must have
    // an index; for example, "NAME.CUST" orders by NAME's index when the file is CUST.
    if (order && order[0]) {
        std::string field_name = order, file_name;
        const size_t dot = field_name.find('.');
        if (dot != std::string::npos) {
            file_name = field_name.substr(dot + 1);
            field_name.resize(dot);
            if (STRCOMPAREI(file_name.c_str(), file->name) != 0) return qx::msg::kCantOrderUsingSpecifiedFile;
        }
        FIELDREC* field = find_field(file, field_name.c_str());
        if (!field || !field->index) return qx::msg::kCantOrderUsingSpecifiedField;
        index = field->index;
    }
    // The file's place is put back whatever happens.
    PositionList saved;
    // The record, index position and storage position are saved here and put back by
    // RESTOREFORMPOSITIONS after the fill.
    POSITIONENTRY p{};
    p.file = file;
    p.record_id = file->current_cursor ? file->current_cursor->record_id : FE_NO_RECORD;
    p.valid = 1;
    p.index = file->current_index;
    if (p.index) FILESAVEINDEXPOS(p.index, p.index_position);
    FILESAVEPOS(file, p.storage_position);
    saved.entries.push_back(p);
    saved.active = true;
    uint8_t order_position[128] = {};
    const bool other_index = index && index != file->current_index;
    // An ordering index that is not the current one has its own position saved and restored.
    if (other_index) FILESAVEINDEXPOS(index, order_position);
    // The file's own filter gives way to the list's condition for the fill.
    std::string kept_filter;
    // The filter, range and condition are saved, and the filter is cleared before the list's
    // condition goes on inside the trap.
    get_file_filter(file, &kept_filter);
    const auto kept_range = file->host.range;
    const auto kept_condition = file->host.condition;
    put_file_filter(file, std::string());
    // Trapping raised errors lets the restore below run even when a read or add fails; the trapped
    // error takes precedence over the restore's result.
    uint16_t first_error = catch_errors(TRAP_CALLBACK, [&] {
        if (!crunched.empty()) put_file_filter(file, crunched);
        // The first read uses one code and every later read another; the loop ends when
        // read_record_retrying reports no record.
        for (uint16_t code = 0x2001;; code = 0x2004) {
            if (!read_record_retrying(file, index, code, 2)) return;
            for (ColumnWork& c : columns) {
                char text[kCellText + 1] = {};
                const uint16_t e = FILEVALUETEXT(c.field, 0, text, sizeof text);
                // A value too long for a cell becomes "TOOLONG" instead of failing the fill.
                if (e == qx::msg::kStringTooLong)
                    c.cell = "TOOLONG";
                else if (e)
                    raise_error(e);
                else
                    c.cell = text;
            }
            if (uint16_t e = add_row(object, fi->heap, columns)) raise_error(e);
        }
    });
    put_file_filter(file, kept_filter);
    file->host.range = kept_range;
    file->host.condition = kept_condition;
    if (other_index) FILERESTOREINDEXPOS(index, order_position);
    const uint16_t r = RESTOREFORMPOSITIONS(&saved, 1);
    return first_error ? first_error : r;
}

std::vector<std::string> strings_of(LISTHEAD* list) {
    std::vector<std::string> out;
    for (LISTNODE* n = list ? list->first : nullptr; n; n = n->next) out.emplace_back(list_node_key(n));
    return out;
}

}  // namespace

// Empty crunched text removes the entry, so the stored text condition applies again.
void set_list_condition(FORMINSTANCE* instance, DATAOBJECT* object, const std::string& crunched) {
    if (crunched.empty())
        list_conditions().erase({instance, object});
    else
        list_conditions()[{instance, object}] = crunched;
}

// erase returns the next iterator, which keeps the walk valid while entries are removed.
void forget_list_conditions(FORMINSTANCE* instance) {
    for (auto it = list_conditions().begin(); it != list_conditions().end();)
        it = it->first.first == instance ? list_conditions().erase(it) : std::next(it);
}

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

// index is 0-based, while variable_as_text takes it 1-based. out is left empty for a null
// variable, an out-of-range index or null text, and 0 is always returned.
uint16_t ARRAYELEMENTTEXT(VARRECORD* variable, uint32_t index, char* out) {
    out[0] = 0;
    if (!variable || !variable->array || index >= variable->array->count) return 0;
    const char* text = variable_as_text(variable, index + 1, 0, 0);
    if (!text) return 0;
    size_t n = std::strlen(text);
    if (n > kCellText) n = kCellText;
    std::memcpy(out, text, n);
    out[n] = 0;
    return 0;
}

// Parses "NAME(s1[,s2[,s3]])". Dimensions count until one has size below 2, and the number of
// subscripts must match. For a 3x4 array, "A(1,0)" gives start 1, product 12, last 4, step 3 and
// end 12, so the elements read are 1, 4, 7 and 10.
uint16_t ARRAYCOLUMNSPEC(void* node, const char* text) {
    auto* c = static_cast<ColumnWork*>(node);
    const std::string spec = text ? text : "";
    const size_t open = spec.find('(');
    std::string name = spec.substr(0, open);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    VARRECORD* v = variable_named(name);
    if (!v) {
        QXSETERRORTEXT(name.c_str(), 0);
        return qx::msg::kVariableNotDefined;
    }
    if (!v->array) {
        QXSETERRORTEXT(name.c_str(), 0);
        return qx::msg::kArrayVariableNotDimensioned;
    }
    if (open == std::string::npos) return qx::msg::kOpeningParenthesisMissing;
    std::vector<uint32_t> subscripts;
    size_t i = open + 1;
    for (;;) {
        uint32_t n = 0;
        bool digits = false;
        while (i < spec.size() && spec[i] >= '0' && spec[i] <= '9') {
            n = n * 10 + uint32_t(spec[i++] - '0');
            digits = true;
        }
        // Each subscript needs digits, and a fourth subscript is rejected.
        if (!digits || subscripts.size() == 3) return qx::msg::kClosingParenthesisMissing;
        subscripts.push_back(n);
        if (i < spec.size() && spec[i] == ',') {
            ++i;
            continue;
        }
        break;
    }
    // Nothing may follow the closing parenthesis.
    if (i >= spec.size() || spec[i] != ')' || i + 1 != spec.size()) return qx::msg::kClosingParenthesisMissing;
    uint32_t product = 1, start = 0, last = 1;
    size_t counted = 0;
    for (size_t d = 0; d < 3; ++d) {
        const uint32_t size = v->array->dims[d];
        if (size < 2) break;
        if (d < subscripts.size()) start += subscripts[d] * product;
        product *= size;
        last = size;
        ++counted;
    }
    // With no dimension of size 2 or more, the array counts as one dimension of its element count.
    if (counted == 0) {
        product = v->array->count;
        last = product ? product : 1;
        counted = 1;
    }
    if (subscripts.size() != counted) return qx::msg::kInvalidSubscriptForArray;
    c->variable = v;
    c->index = start;
    c->step = product / last;
    c->end = product;
    return 0;
}

uint16_t FILLLISTOBJECT(FORMINSTANCE* fi, DATAOBJECT* object) {
    if (!fi || !object) return 0;
    uint16_t type = 0, data_flags = 0;
    void* host = nullptr;
    if (uint16_t e = GETDATAINFO(object, &type, &data_flags, &host)) return e;
    // An object whose data flags have bits 13–14 equal to 1, or whose list flags include 0x2000,
    // is left unfilled.
    if (((data_flags >> 13) & 3) == 1) return 0;
    uint16_t flags = 0, columns = 1;
    GETOBJLISTFLAGS(object, &flags);
    GETOBJLISTCOLS(object, &columns);
    if (flags & 0x2000) return 0;
    char source[40] = {}, order[40] = {};
    GETOBJSRCFILE(object, source, sizeof source);
    GETOBJSRCORDER(object, order, sizeof order);
    LISTHEAD* list = nullptr;
    GETOBJSRCFIELDS(object, &list, fi->heap);
    const std::vector<std::string> specs = strings_of(list);
    if (list) LISTFREE(list);
    if (specs.empty()) return 0;  // nothing to fill from: the items stay
    SETOBJITEMS(object, nullptr);
    // The items are already cleared, so a column-count mismatch leaves the list empty.
    if (specs.size() != columns) return qx::msg::kInvalidParameter;
    std::vector<ColumnWork> work(columns);
    // List flag 0x8000 selects a file source; otherwise the columns come from arrays, with the
    // program pointer kept and restored around the fill.
    if (!(flags & 0x8000)) {
        const char* kept = program_pointer();
        const uint16_t e = fill_from_arrays(object, fi, work, specs);
        return_to(kept);
        return e;
    }
    return fill_from_file(object, fi, work, specs, source, order);
}

}  // extern "C"
