// Output lists: one engine for every pass over a list.
//
// An item is an expression, a field reference or a keyword item, optionally
// after a format prefix (&[width], &[|]width, &]width, &width.d); ',' writes
// one blank, ';' nothing, and a list that ends with ';' leaves the line open.
#include "exchange/outputlist.h"
#include "exchange/exchangeport.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "exchange/exchange.h"
#include "exchange/queryhost/positioning.h"
#include "exchange/queryhost/qhstate.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/cruncher.h"
#include "qx/errortext.h"
#include "qx/fe_expr.h"
#include "qx/msgnum.h"
#include "qx/outwin.h"
#include "qx/util_heap.h"
#include "qx/util_string.h"
#include "qxplat/user.h"

using namespace qx::host;
using qx::exchange::g_page;

OUTPUTLISTSTATE g_output_list{};

namespace {

OUTPUTLISTSTATE& S = g_output_list;

enum class Pass { Write, Continue, Heading, Totals, Define, Assign };

Pass pass_of(uint16_t mode) {
    if (mode & OL_ASSIGN_BIT) return Pass::Assign;
    if (mode & OL_DEFINE) return Pass::Define;
    if (mode & OL_HEADING) return Pass::Heading;
    if (mode & OL_CONTINUE) return Pass::Continue;
    if (mode & (OL_TOTALS | OL_RULE_SINGLE | OL_RULE_DOUBLE)) return Pass::Totals;
    return Pass::Write;
}

bool writing(Pass pass) { return pass == Pass::Write || pass == Pass::Continue; }

// Channel bits: tab-separated text, a tab after items, attribute codes.
constexpr uint16_t kTabSeparated = 0x0008;
constexpr uint16_t kItemTabs = 0x0200;
constexpr uint16_t kAttributeCodes = 0x0800;

bool channel_has(uint16_t bits) { return output_kind() & bits; }

// The heading (7) and value (8) codes go out unchanged on attribute-code channels.
void attribute_code(uint8_t code) { emit_column_attribute(channel_has(kAttributeCodes) ? 0x20 : 0, code, 0); }

// The window's display bits: form view, form shown, external data shown.
constexpr uint16_t kDisplayBits = 0x0008 | 0x0020 | 0x0040;
// The width a label of a DOWN list is right-aligned in, and a file's record-view label width.
constexpr uint16_t kDownLabelWidth = 30;
constexpr uint16_t kRecordLabelWidth = 15;

bool is_digit(char c) { return NATCLASSTABLE[static_cast<uint8_t>(c)] & CHARCLASS_DIGIT; }

bool operator_at(const char* p) {
    const uint16_t id = token_at(p);
    return id >= TK_PLUS && id < TK_RESERVED_17;
}

REPCOLUMN* current_column() { return static_cast<REPCOLUMN*>(S.column); }
bool print_flag_clear() { return S.column && !(current_column()->row_flags & RCR_PRINT); }
bool wrapping() { return S.column && (current_column()->suffix & RCS_WRAP); }

// Width, alignment and decimals end with their item; outside ALL the column moves on.
void end_item() {
    S.width = 0;
    S.alignment = 0;
    S.decimals = 0;
    S.number_format = &(*g_output.program_number_format);
    if (!S.all && S.column) S.column = NEXTCOLUMN(S.column);
}

// The format prefix after '&'.
void read_prefix() {
    skip_bytes(1);
    switch (*program_pointer()) {
    case '[': S.alignment = 1; skip_bytes(1); break;
    case '|': S.alignment = 2; skip_bytes(1); break;
    case ']': S.alignment = 3; skip_bytes(1); break;
    default: break;
    }
    // A width written as digits may have a point and one digit after it: the
    // decimals. The digit ends the prefix (blanks are gone from bound text, so
    // a number item may follow at once).
    const char* p = program_pointer();
    int digit = -1;
    if (is_digit(*p)) {
        uint32_t width = 0;
        for (; is_digit(*p); ++p)
            if ((width = width * 10 + static_cast<uint32_t>(*p - '0')) > kMaxText)
                raise_error(qx::msg::kInvalidNumericParameter);
        if (*p == '.' && is_digit(p[1])) {
            digit = p[1] - '0';
            p += 2;
        }
        S.width = static_cast<uint16_t>(width);
        resume_at(p);
    } else {
        S.width = static_cast<uint16_t>(read_number_clause(kMaxText));
    }
    if (digit < 0) return;
    // &12.2: 12 integer places and 2 decimals in 16 columns; &12.0: 13 columns.
    const uint16_t places = S.width;
    S.decimals = static_cast<uint16_t>(digit + 1);
    S.width = static_cast<uint16_t>(S.width + digit + 1 + (digit ? 1 : 0));
    S.item_format = NUMFORMAT{0, 0, static_cast<uint8_t>(places > 255 ? 255 : places), static_cast<uint8_t>(digit),
                              ' ', '0'};
    S.number_format = &S.item_format;
}

// A text trimmed of blanks at both ends and aligned in the width (alignment 0
// cuts or pads on the right); without width and alignment, the text as it is.
void write_trimmed(const char* text, size_t length, uint16_t width, uint16_t alignment) {
    uint16_t n = static_cast<uint16_t>(length > kMaxText ? kMaxText : length);
    if (!width && !alignment) {
        emit_chars(text, n);
        return;
    }
    while (n && *text == ' ') {
        ++text;
        --n;
    }
    while (n && text[n - 1] == ' ') --n;
    emit_justified(text, n, width ? width : n, alignment);
}

bool number_kind(const DMLVALUE& v) {
    const uint16_t kind = v.type & static_cast<uint16_t>(~DML_TRANSIENT);
    return kind == DML_INTEGER || kind == DML_LONG || kind == DML_FLOAT;
}

bool number_field(const FIELDREC* f) {
    const uint16_t type = f->attr & FA_TYPEMASK;
    return type == FA_REAL || type == FA_INT16 || type == FA_INT32;
}

void write_aligned(const std::string& text, uint16_t width, uint16_t alignment) {
    const uint16_t n = static_cast<uint16_t>(text.size() > kMaxText ? kMaxText : text.size());
    emit_aligned(text.data(), n, width, alignment);
}

// Blanks for a column that prints nothing in this row or line, or the
// pieces of a wrapping column; false when the value itself is to be written.
bool column_piece(Pass pass, uint16_t width, const std::string& text) {
    if (print_flag_clear()) {
        emit_spaces(width);
        return true;
    }
    if (pass == Pass::Continue) {
        if (wrapping()) WRAPCOLUMN(current_column(), width, S.alignment, text.c_str());
        else emit_spaces(width);
        return true;
    }
    if (!wrapping()) return false;
    WRAPCOLUMN(current_column(), width, S.alignment, text.c_str());
    return true;
}

// The label line of a DOWN item: the label right-aligned in 30 characters.
void write_down_label(const std::string& label) {
    const size_t n = label.size() > kDownLabelWidth ? kDownLabelWidth : label.size();
    emit_attribute(44);
    emit_attribute(41);
    emit_spaces(static_cast<uint16_t>(kDownLabelWidth - n));
    emit_chars(label.data(), static_cast<uint16_t>(n));
    emit_char(':');
    emit_attribute(45);
    emit_attribute(40);
    emit_char(' ');
}

// A field as a line of the record view: its label right-aligned in the
// file's label width, ':' and the value up to its first line end (only the
// value when the list holds FIELD items); a line end follows.
void write_record_view_line(const std::string& label, const char* value) {
    if (!S.field_count) {
        const size_t n = label.size() > kRecordLabelWidth ? kRecordLabelWidth : label.size();
        emit_attribute(44);
        emit_attribute(41);
        emit_spaces(static_cast<uint16_t>(kRecordLabelWidth - n));
        emit_chars(label.data(), static_cast<uint16_t>(n));
        emit_char(':');
        emit_attribute(45);
        emit_attribute(40);
        emit_char(' ');
    }
    emit_counted_line(value, 0);
    emit_new_lines(1);
}

// --- The define and assign passes --------------------------------------------

// The file a define pass adds its fields to (44 without one).
FILEOBJECT* new_file() {
    if (!S.new_file) raise_error(qx::msg::kNoFileSelected);
    return S.new_file;
}

// The field's position, storage size and widths once its type and format are set.
void finish_field(FIELDREC* field) {
    FILEOBJECT* file = field->file;
    const uint32_t position = file->fields.count ? file->fields.count - 1 : 0;
    field->row = static_cast<uint8_t>(position > 255 ? 255 : position);
    if (field->row >= file->next_row) file->next_row = static_cast<uint16_t>(field->row + 1);
    FILEFIELDSIZE(field);
    SETFIELDCOLWIDTH(field);
}

void define_value(const DMLVALUE& value, const std::string* label) {
    uint16_t length = 0;
    const char* text = VALUETEXT(&value, nullptr, &length);
    FILEOBJECT* file = new_file();
    char name[32] = {};
    if (label) {
        std::strncpy(name, label->c_str(), sizeof name - 1);
    } else {
        std::memcpy(name, text, length < sizeof name - 1 ? length : sizeof name - 1);
        MAKEFIELDNAME(file, name, static_cast<uint16_t>(file->fields.count + 1));
    }
    FIELDREC* field = ADDFIELDBYNAME(file, name);
    std::memset(&field->format, 0, sizeof field->format);
    switch (value.type & static_cast<uint16_t>(~DML_TRANSIENT)) {
    case DML_DATE:
        field->attr = FA_DATE | FA_NOVALUE;
        field->format.date = (*g_evaluation.date_format());
        break;
    case DML_TIME:
        field->attr = FA_TIME | FA_NOVALUE;
        field->format.date = (*g_evaluation.date_format());
        field->format.date.tflags |= DF_TIME;
        break;
    case DML_TEXT: {
        uint16_t width = S.width ? S.width : length;
        if (width < 1) width = 1;
        if (width > kMaxText) width = kMaxText;
        field->attr = FA_TEXT | FA_NOVALUE;
        field->format.text.length = width;
        break;
    }
    default:
        field->attr = FA_REAL | FA_NOVALUE;
        field->format.num = (*g_output.program_number_format);
        break;
    }
    finish_field(field);
}

// A copied attached text for a field of the new file (88 when it cannot be had).
char* copy_text(FILEOBJECT* file, const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text);
    void* p = nullptr;
    if (SUBHEAPALLOC(file->heap, static_cast<uint32_t>(n + 1), &p) || !p)
        raise_error(qx::msg::kInsufficientMemory);
    std::memcpy(p, text, n + 1);
    return static_cast<char*>(p);
}

// A calculation or validation text of the source field, kept for the new
// field when it crunches against the new file; otherwise dropped with its bits.
void take_formula(FIELDREC* target, const FIELDREC* source, int kind, uint16_t bits) {
    const char* text = source->texts[kind];
    if (!text || !*text) {
        target->attr = static_cast<uint16_t>(target->attr & ~bits);
        return;
    }
    FILEOBJECT* file = target->file;
    FILESESSION* session = file->session;
    if (session && session->crunch) {
        const uint8_t* code = nullptr;
        uint16_t length = 0;
        if (session->crunch(text, &code, &length, file)) {
            session->error_text[0] = 0;
            QXSETERRORTEXT(nullptr, 0);
            target->attr = static_cast<uint16_t>(target->attr & ~bits);
            return;
        }
    }
    target->texts[kind] = copy_text(file, text);
}

void define_field(FIELDREC* source) {
    FILEOBJECT* file = new_file();
    FIELDREC* field = ADDFIELDBYNAME(file, source->name);
    field->attr = static_cast<uint16_t>((source->attr & ~(FA_INDEXED | FA_UNIQUE)) | FA_NOVALUE);
    field->format = source->format;
    field->display_width = source->display_width;
    if (source->attr & (FA_CALCULATED | FA_VALIDATED | FA_INITIAL)) {
        if (source->file && source->file->session) source->file->session->error_text[0] = 0;
        if (const uint16_t e = FILESYNCFIELDTEXTS(source)) {
            field->attr = static_cast<uint16_t>(field->attr & ~(FA_CALCULATED | FA_VALIDATED | FA_INITIAL));
            qx::records::raise_file_error(source->file, e);
        }
        take_formula(field, source, TEXT_FRM, FA_CALCULATED | FA_INITIAL);
        take_formula(field, source, TEXT_VAL, FA_VALIDATED);
    }
    field->texts[TEXT_HLP] = copy_text(file, source->texts[TEXT_HLP]);
    field->texts[TEXT_COM] = copy_text(file, source->texts[TEXT_COM]);
    finish_field(field);
    if (!file->current_index && (source->attr & FA_INDEXED)) {
        INDEXREC* index = nullptr;
        if (file->session) file->session->error_text[0] = 0;
        if (const uint16_t e = FILEDEFINEINDEX(file, field->name, nullptr, field->name, nullptr, 0, 0, 1, &index))
            qx::records::raise_file_error(file, e);
        file->current_index = index;
        field->attr |= FA_INDEXED;
    }
}

uint16_t element_count(const FIELDREC* field) {
    return field->format.text.count > 1 ? field->format.text.count : 1;
}

bool is_text(const FIELDREC* field) { return (field->attr & FA_TYPEMASK) == FA_TEXT; }

// The text of an element of a text field's current value, and its length.
const char* element_text(const FIELDREC* field, uint16_t element, uint16_t* length) {
    *length = 0;
    if (!field->value || element >= element_count(field)) return "";
    const char* text = reinterpret_cast<const char*>(field->value) + element * (field->format.text.length + 1u);
    *length = static_cast<uint16_t>(strnlen(text, field->format.text.length));
    return text;
}

void store(FIELDREC* target, uint16_t element, const DMLVALUE& value) {
    if (FILEOBJECT* file = target->file; file && file->session) file->session->error_text[0] = 0;
    if (const uint16_t e = FILESTOREVALUE(target, element, &value)) qx::records::raise_file_error(target->file, e);
}

DMLVALUE text_value(const char* text, uint16_t length) {
    DMLVALUE v{};
    v.type = DML_TEXT;
    v.v.str.text = const_cast<char*>(text);
    v.v.str.len = length;
    return v;
}

void store_text(FIELDREC* target, uint16_t element, const char* text, uint16_t length) {
    const uint16_t room = target->format.text.length;
    store(target, element, text_value(length ? text : "", length < room ? length : room));
}

// The elements of a multi-element text field, each a text and its length.
// The field's empty mark follows the last store, so the empty elements go first.
void store_elements(FIELDREC* target, const std::vector<std::pair<const char*, uint16_t>>& elements) {
    for (bool filled : {false, true})
        for (uint16_t k = 0; k < elements.size(); ++k)
            if ((elements[k].second != 0) == filled) store_text(target, k, elements[k].first, elements[k].second);
}

// A text laid over the elements of a multi-element text field as a block of
// (width + 1) bytes per element: at most the text's own bytes are read, and
// the elements past its end are left empty.
void store_block(FIELDREC* target, const char* text, uint16_t length) {
    const uint32_t slot = target->format.text.length + 1u;
    std::vector<std::pair<const char*, uint16_t>> elements;
    for (uint16_t k = 0; k < element_count(target); ++k) {
        const uint32_t start = k * slot;
        uint16_t n = 0;
        if (start < length) {
            const uint32_t room = length - start < target->format.text.length ? length - start
                                                                               : target->format.text.length;
            n = static_cast<uint16_t>(strnlen(text + start, room));
        }
        elements.emplace_back(text + (n ? start : 0), n);
    }
    store_elements(target, elements);
}

// The value of an output item into a field of the new file by the field's type.
void assign_to(FIELDREC* target, DMLVALUE value) {
    if (is_text(target) && value.type == DML_TEXT) {
        const uint16_t length = value.v.str.text ? value.v.str.len : 0;
        if (element_count(target) > 1) store_block(target, value.v.str.text, length);
        else store_text(target, 0, value.v.str.text, length);
        return;
    }
    // A value of another kind than its field is converted to the field's type
    // (20 when it cannot be); an empty value stays empty.
    if (value.type & DML_EMPTY) value.type = DML_EMPTY;
    else VALUETOFIELDTYPE(&value, target);
    store(target, 0, value);
}

// The next target field of the assign pass, or null when the list has more
// items than the new file has fields.
FIELDREC* take_target() {
    FIELDREC* target = S.next_target;
    if (target) S.next_target = NEXTVIEWFIELD(target->file, target);
    return target;
}

void assign_value(const DMLVALUE& value) {
    if (FIELDREC* target = take_target()) assign_to(target, value);
}

// A field's current value into the next target: a text field of several
// elements as a block, element by element.
void assign_field(FIELDREC* source) {
    FIELDREC* target = take_target();
    if (!target) return;
    if (is_text(source)) {
        if (element_count(target) > 1) {
            std::vector<std::pair<const char*, uint16_t>> elements;
            for (uint16_t k = 0; k < element_count(target); ++k) {
                uint16_t n = 0;
                const char* text = element_text(source, k, &n);
                elements.emplace_back(text, n);
            }
            store_elements(target, elements);
            return;
        }
        uint16_t n = 0;
        const char* text = element_text(source, source->element, &n);
        assign_to(target, text_value(text, n));
        return;
    }
    DMLVALUE value{};
    if (source->attr & FA_NOVALUE) value.type = DML_EMPTY;
    else value_of_field(&value, source, 0);
    assign_to(target, value);
}

// --- Items -----------------------------------------------------------------------

void expression_item(Pass pass) {
    evaluate_clause();
    DMLVALUE value = *value_top();
    // The label is evaluated afresh, which may reuse the arena the value's text lies in.
    std::string held;
    if (value.type == DML_TEXT && value.v.str.text) {
        held.assign(value.v.str.text, value.v.str.len);
        value.v.str.text = held.data();
    }
    std::string label;
    const bool labelled = accept_keyword(TK_AS);
    if (labelled) label.assign(shared_text(), read_text_clause(255));
    switch (pass) {
    case Pass::Assign: assign_value(value); break;
    case Pass::Define: define_value(value, labelled ? &label : nullptr); break;
    case Pass::Totals:
        qx::exchange::total_column(S.column, S.width, S.mode);
        break;
    case Pass::Heading:
        attribute_code(7);
        if (labelled) write_aligned(label, S.width, S.alignment);
        else emit_spaces(S.width);
        break;
    case Pass::Write:
    case Pass::Continue: {
        if (labelled && S.down) write_down_label(label);
        attribute_code(8);
        (*g_output.number_format) = S.number_format;
        uint16_t length = 0;
        const char* text = VALUETEXT(&value, nullptr, &length);
        (*g_output.number_format) = &(*g_output.program_number_format);
        const std::string shown(text, length);
        if (!column_piece(pass, S.width, shown) &&
            !(number_kind(value) && qx::exchange::write_wide_number(shown.data(), shown.size(), S.width, S.alignment)))
            write_trimmed(shown.data(), shown.size(), S.width, S.alignment);
        if (S.down) emit_new_lines(1);
        break;
    }
    }
    if (channel_has(kItemTabs | kAttributeCodes)) emit_char('\t');
    end_item();
}

uint16_t list_field(FIELDREC* field) {
    OUTPUTLISTFIELD(field);
    return 0;
}

// A field reference item (the program pointer on its 0xFF), or an expression
// that begins with one when an operator follows it or its subscript.
void field_reference_item(Pass pass) {
    const char* start = program_pointer();
    if (operator_at(start + kRefSize)) {
        expression_item(pass);
        return;
    }
    auto* field = static_cast<FIELDREC*>(reference_at(start, QXREF_FIELD));
    if (!field) raise_error(qx::msg::kFieldNotDefined);
    skip_bytes(kRefSize);
    uint16_t element = 0;
    if ((field->attr & FA_TYPEMASK) == FA_TEXT && *program_pointer() == '(') {
        const char* at = program_pointer();
        element = FIELDSUBSCRIPT(field, &at, 0);
        resume_at(at);
        if (operator_at(program_pointer())) {
            return_to(start);
            expression_item(pass);
            return;
        }
    }
    field->element = static_cast<uint8_t>(element);
    struct ElementReset {
        FIELDREC* field;
        ~ElementReset() { field->element = 0; }
    } reset{field};
    OUTPUTLISTFIELD(field);
    // The headings of a channel with tabs after items; attribute-code channels had theirs.
    if (pass == Pass::Heading && channel_has(kItemTabs) && !channel_has(kAttributeCodes)) emit_char('\t');
}

// ALL: every shown field of the current file.
void all_item() {
    WINDOWCONTEXT* window = CURWINDOW;
    if (!window || !window->current_file) raise_error(qx::msg::kNoFileSelected);
    S.all = 1;
    FOREACHVIEWFIELD(window->current_file, list_field);
    S.all = 0;
}

// *: the shown fields of every window's files that take part in the query,
// each window's files in order up to the first that does not.
void star_item() {
    S.all = 1;
    for (LISTNODE* w = WINDOWLIST.first; w; w = w->next) {
        auto* window = reinterpret_cast<WINDOWCONTEXT*>(w);
        for (LISTNODE* n = window->open_files.first; n; n = n->next) {
            auto* file = reinterpret_cast<FILEOBJECT*>(n);
            if (!(file->host.query & FHQ_USED)) break;
            FOREACHVIEWFIELD(file, list_field);
        }
    }
    S.all = 0;
}

FILEOBJECT* find_any_open_file(const char* name) {
    if (FILEOBJECT* f = qx::records::find_open_file(CURWINDOW, name)) return f;
    for (LISTNODE* w = WINDOWLIST.first; w; w = w->next)
        if (FILEOBJECT* f = qx::records::find_open_file(reinterpret_cast<WINDOWCONTEXT*>(w), name)) return f;
    return nullptr;
}

// ON file: true when the rest of the statement is to be skipped (the file's
// current record is the one of its last ON print).
bool on_item(Pass pass) {
    const uint16_t n = read_text_clause(30);
    if (!n) raise_error(qx::msg::kNoFileNameGiven);
    const std::string name(shared_text(), n);
    FILEOBJECT* file = find_any_open_file(name.c_str());
    if (!file) raise_error_text(name.c_str(), qx::msg::kNotAnOpenFile);
    if (pass != Pass::Write) return false;
    if (file->host.on_record == file->current_record) return true;
    file->host.on_record = file->current_record;
    return false;
}

// The arguments of EJECT outside the write pass: read and left.
void skip_eject_arguments() {
    accept_keyword(TK_GROUP);
    if (!DMLENDEXPR(program_pointer())) read_number_clause(255);
}

// An attribute clause outside the writing passes: its argument is read and left.
void skip_attribute(uint16_t token) {
    if (token == TK_FG || token == TK_BG) read_number_clause(4);
    else if (!accept_keyword(TK_ON)) accept_keyword(TK_OFF);
}

}  // namespace

namespace qx::exchange {

OutputListScope::OutputListScope() : state_(g_output_list), pointer_(program_pointer()) {}

OutputListScope::~OutputListScope() {
    g_output_list = state_;
    return_to(pointer_);
}

bool write_wide_number(const char* text, size_t length, uint16_t width, uint16_t alignment) {
    if (!width || length <= width) return false;
    while (length && *text == ' ') {
        ++text;
        --length;
    }
    while (length && text[length - 1] == ' ') --length;
    if (length > kMaxText) length = kMaxText;
    if (length <= width) {
        // Without its blanks it fits: right-aligned, as numbers stand.
        emit_justified(text, static_cast<uint16_t>(length), width, alignment ? alignment : 3);
        return true;
    }
    emit_chars(text, static_cast<uint16_t>(length));
    return true;
}

}  // namespace qx::exchange

const char* VALUETEXT(const DMLVALUE* value, const DATEFORMAT* format, uint16_t* length) {
    static char buffer[128];
    const uint16_t kind = value->type & static_cast<uint16_t>(~DML_TRANSIENT);
    if (kind == DML_TEXT) {
        *length = value->v.str.text ? value->v.str.len : 0;
        return value->v.str.text ? value->v.str.text : "";
    }
    if (kind == DML_DATE || kind == DML_TIME) {
        DATEFORMAT f = format ? *format : (*g_evaluation.date_format());
        if (kind == DML_TIME) f.tflags |= DF_TIME;
        FILEFORMATDATE(value->v.i32, &f, &(*g_evaluation.date_names()), &(*g_evaluation.separators()), buffer);
        *length = static_cast<uint16_t>(std::strlen(buffer));
        return buffer;
    }
    if (kind == DML_INTEGER || kind == DML_LONG || kind == DML_FLOAT) {
        const char* text = number_as_text(value, kind);
        *length = static_cast<uint16_t>(std::strlen(text));
        return text;
    }
    *length = 0;
    return "";
}

void SHOWTEXTAREA(WINDOWCONTEXT* window) {
    if (!window || !(window->flags & kDisplayBits)) return;
    qx::exchange::g_above.mark_form_refresh(window);
    window->flags = static_cast<uint16_t>(window->flags & ~kDisplayBits);
    if (window->window && qxplat::IsWindow(window->window)) qxplat::InvalidateRect(window->window, nullptr, qxplat::TRUE);
}

void WRAPCOLUMN(REPCOLUMN* column, uint16_t width, uint16_t alignment, const char* text) {
    const size_t size = text ? std::strlen(text) : 0;
    uint16_t offset = column->wrap_offset;
    uint16_t remaining = column->wrap_length;
    // The rest lies within the text.
    if (offset > size) offset = static_cast<uint16_t>(size);
    if (remaining > size - offset) remaining = static_cast<uint16_t>(size - offset);
    uint16_t piece = 0, skip = 0;
    if (remaining && column->wrap_width) BREAKSTRING(text + offset, remaining, column->wrap_width, &piece, &skip);
    if (piece > remaining) piece = remaining;
    if (piece) write_trimmed(text + offset, piece, width ? width : piece, alignment);
    else emit_spaces(width);
    const uint16_t step = static_cast<uint16_t>(piece + skip > remaining ? remaining : piece + skip);
    column->wrap_offset = static_cast<uint16_t>(offset + step);
    column->wrap_length = static_cast<uint16_t>(remaining - step);
}

void OUTPUTLISTFIELD(FIELDREC* field) {
    const Pass pass = pass_of(S.mode);
    // The label is made only where it is shown (headings, DOWN).
    std::string as_label;
    const bool named_as = !S.all && accept_keyword(TK_AS);
    if (named_as) as_label.assign(shared_text(), read_text_clause(255));
    auto label = [&] { return named_as ? as_label : std::string(field->name); };
    const uint16_t width = S.width ? S.width : field->display_width;
    const uint16_t shown_width = static_cast<uint16_t>(width + (S.all ? 1 : 0));
    // External files (pictures, objects) shown apart leave no text in the
    // headings, totals and continuation lines.
    const bool external = (field->attr & FA_EXTERNAL) && qx::exchange::g_external_display;
    switch (pass) {
    case Pass::Assign: assign_field(field); break;
    case Pass::Define: define_field(field); break;
    case Pass::Totals:
        if (!external) qx::exchange::total_column(S.column, width, S.mode);
        break;
    case Pass::Heading:
        if (external) break;
        attribute_code(7);
        write_aligned(label(), shown_width, S.alignment);
        break;
    case Pass::Continue:
    case Pass::Write: {
        if (external && pass == Pass::Continue) break;
        attribute_code(8);
        if (external) {
            qx::exchange::g_above.show_external_field(field);
            wait_for_events(MLM_PROGRAM);
        }
        const std::string text = FIELDVALUETEXT(field);
        if (S.down) {
            write_record_view_line(label(), text.c_str());
            break;
        }
        if (column_piece(pass, width, text)) break;
        if (channel_has(kTabSeparated)) {
            emit_text(text.empty() ? " " : text.c_str());
            emit_char('\t');
            break;
        }
        if (number_field(field) && qx::exchange::write_wide_number(text.data(), text.size(), shown_width, S.alignment))
            break;
        write_aligned(text, shown_width, S.alignment);
        break;
    }
    }
    if (channel_has(kAttributeCodes)) emit_char('\t');
    end_item();
}

const char* OUTPUTLIST(const char* list, uint16_t mode) {
    const Pass pass = pass_of(mode);
    if (output_kind() == OUT_SCREEN) SHOWTEXTAREA(CURWINDOW);
    if (output_kind() & 0x02) g_page.output_flags |= OF_PAGE_OUTPUT;
    S.mode = mode;
    S.column = qx::exchange::g_column_set ? FIRSTCOLUMN(qx::exchange::g_column_set) : nullptr;
    S.width = S.alignment = S.decimals = 0;
    S.down = S.field_count = S.all = 0;
    S.number_format = &(*g_output.program_number_format);
    ReadingText items(list ? list : "");
    const bool defining = pass == Pass::Define || pass == Pass::Assign;
    bool open_line = false;  // the last item was ';'
    bool only_semicolons = true;
    bool ended = false;  // FIELD or DOWN ended a heading pass, or ON skipped the statement
    while (!no_more_clauses()) {
        g_page.page_break = 0;
        const char c = *program_pointer();
        if (c == ';') {
            skip_bytes(1);
            open_line = true;
            continue;
        }
        open_line = false;
        only_semicolons = false;
        if (c == '&') {
            read_prefix();
            continue;
        }
        if (c == ',') {
            skip_bytes(1);
            if (!S.down && !defining && !channel_has(kTabSeparated)) {
                emit_char(' ');
                if (channel_has(kItemTabs | kAttributeCodes)) emit_char('\t');
            }
            continue;
        }
        if (c == '@') {
            skip_bytes(1);
            STMTLOCATE();
            if (channel_has(kAttributeCodes)) emit_char('\t');
            continue;
        }
        int size = 0;
        const uint16_t id = token_at(program_pointer(), &size);
        if (id == kRefField || id == kRefQualField) {
            field_reference_item(pass);
            continue;
        }
        switch (id) {
        case TK_ALL: skip_bytes(uint16_t(size)); all_item(); continue;
        case TK_TIMES: skip_bytes(uint16_t(size)); star_item(); continue;
        case TK_FIELD:
            skip_bytes(uint16_t(size));
            ++S.field_count;
            if (pass == Pass::Heading) ended = true;
            break;
        case TK_DOWN:
            skip_bytes(uint16_t(size));
            if (pass == Pass::Heading) ended = true;
            else if (writing(pass)) S.down = 1;
            break;
        case TK_AS: skip_bytes(uint16_t(size)); read_text_clause(255); continue;
        case TK_UNIQUE: skip_bytes(uint16_t(size)); accept_keyword(TK_PAGE); continue;
        case TK_EJECT:
            skip_bytes(uint16_t(size));
            if (pass == Pass::Write) STMTEJECT();
            else skip_eject_arguments();
            continue;
        case TK_NEWLINE:
            skip_bytes(uint16_t(size));
            if (pass == Pass::Write) emit_new_lines(1);
            continue;
        case TK_ON:
            skip_bytes(uint16_t(size));
            if (on_item(pass)) {
                skip_to_statement_end();
                ended = true;
            }
            break;
        case TK_FG:
        case TK_BG:
        case TK_UL:
        case TK_BF:
        case TK_IT:
        case TK_ATTR:
            skip_bytes(uint16_t(size));
            if (writing(pass)) read_attribute_clause(id);
            else skip_attribute(id);
            continue;
        case TK_DISTINCT:
        case TK_WRAP: skip_bytes(uint16_t(size)); continue;
        default: expression_item(pass); continue;
        }
        if (ended) break;
    }
    if (pass == Pass::Totals) qx::exchange::total_column(nullptr, 0, mode);
    if (mode == OL_WRITE) g_page.heading_done = 0;
    if (!ended && !defining) {
        if (open_line) {
            if (!only_semicolons && (output_kind() & 0x10) && g_output.channels().window) FLUSHWINDOWOUTPUT(g_output.channels().window);
        } else if (!g_page.page_break) {
            emit_new_lines(1);
        }
    }
    return program_pointer();
}

void PRINTLIST(void) { resume_at(OUTPUTLIST(program_pointer(), OL_WRITE)); }
