// Converters: one object per registered import/export format in
// Quaxel.Converters. A destination converter's Convert takes a source
// converter, fills the one import/export job from the two and runs it.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "objects/app/app.h"
#include "objects/core/array.h"
#include "objects/core/core.h"
#include "objects/objects.h"
#include "objects/outside/outside.h"
#include "qx/iefilter.h"
#include "qx/msgnum.h"

namespace qx::objects::outside {

using namespace core;

namespace {

// The name_id of each converter class. class_id compares against these to choose which options
// apply.
enum : uint16_t {
    kConverter = 26343,
    kConvQuaxel = 26344,
    kConvSpreadsheet = 26345,
    kConvDatabase = 26346,
    kConvASCII = 26347,
    kConvSQL = 26348,
    kConvUserDefined = 26349,
};

// Lists of a converter, in their slot order.
enum { kSourceTitles, kDestTitles, kSourcePatterns, kDestPatterns, kUserOptions, kLists };

// Bits of CONVERTER::flags. When the job is filled they map onto IE_DESCENDING, IE_MERGE and
// IE_ANSI.
enum : uint8_t { CV_DESCENDING = 1, CV_MERGE = 2, CV_ANSI = 4 };

// Index of the application slot that holds the converter collection. OBADDCONVERTER and
// remove_converters write the same index as a bare 9.
constexpr uint8_t kConvertersSlot = 9;
// Longest text the three ASCII separator properties accept.
constexpr size_t kSeparatorMax = 7;

struct CONVERTER : OBJECT {
    // The five lists are filled by Attach and read only through list_access.
    std::vector<std::string> lists[kLists];
    // Index into the source titles, with -1 meaning none. dest_format indexes the destination
    // titles the same way.
    int source_format = -1;  // index into the source titles (-1: none)
    int dest_format = -1;
    std::string source_file, dest_file;
    uint8_t flags = 0;
    // ConvQuaxel
    int16_t index_skip = 0, multi_response = 0, log_errors = 0;
    // ConvSpreadsheet
    int16_t start_row = 2, start_col = 1, end_row = -1, end_col = -1, label_row = 1, use_labels = -1;
    // ConvASCII
    std::string record_separator, field_separator, field_delimiter;
    // ConvSQL
    int16_t use_connection = -1, keep_connection = -1;

    using OBJECT::OBJECT;
    uint16_t class_id() const { return desc->name_id; }
    uint16_t Remove() override { return 1; }
    uint16_t CreateEventPorts() override;
    void Attach(void* registration) override;
    // Puts this converter's own source-side options into the job.
    void ApplyAsSource(IEJOB& job) const;
};

CONVERTER* as_converter(OBJECT* o) {
    return dynamic_cast<CONVERTER*>(o);
}

// Plain Converter and ConvQuaxel get no UserOptions list, so construct skips slot 4 and Attach
// adds nothing for them.
bool has_user_options(uint16_t id) {
    return id != kConvQuaxel && id != kConverter;
}

uint16_t text_out(DMLVALUE* out, const std::string& s) {
    return text_value(out, s.data(), s.size());
}
uint16_t int_out(DMLVALUE* out, int32_t n) {
    out->type = DML_INTEGER;
    out->v.i16 = int16_t(n);
    return 0;
}
std::string text_in(const DMLVALUE* v) {
    // A null text pointer gives an empty string.
    return std::string(v->v.str.text ? v->v.str.text : "", v->v.str.len);
}

// ---- The list arrays ----

template <int List>
uint16_t list_access(uint16_t request, OBARGS* args, DMLVALUE* value, OBJECT* owner) {
    CONVERTER* c = as_converter(owner);
    if (!c) return msg::kInvalidObject;
    const std::vector<std::string>& list = c->lists[List];
    switch (request) {
        case AR_COUNT:
            value->type = DML_LONG;
            value->v.i32 = int32_t(list.size());
            return 0;
        case AR_READ: {
            // Exactly one subscript is required.
            if (!args || args->count != 1) return msg::kArrayPropertySubscriptCountMismatch374;
            int32_t n = 0;
            // Subscripts are one-based: 1 reads list[0]. With 3 entries, 0 and 4 are refused.
            if (ARGLONG(args, 0, &n) || n < 1 || size_t(n) > list.size())
                return msg::kInvalidSubscriptForArray;
            return text_out(value, list[size_t(n - 1)]);
        }
        default:
            // Every other request goes to ARRAYMEMBERERROR, so the lists can only be counted and
            // read.
            return ARRAYMEMBERERROR(request);
    }
}

uint16_t CONVERTER::CreateEventPorts() {
    return 0;
}

OBJECT* construct(OBJECT* owner, OBCLASSDESC* desc) {
    auto* c = new CONVERTER(owner, desc);
    c->slots.assign(desc->slot_count, nullptr);
    const bool options = has_user_options(desc->name_id);
    // Slots 0 to 3 are always made, and slot 4 only with options. The || stops at the first
    // failure, and the object is then destroyed.
    if (OBCREATESLOTARRAY(0, list_access<kSourceTitles>, c) ||
        OBCREATESLOTARRAY(1, list_access<kDestTitles>, c) ||
        OBCREATESLOTARRAY(2, list_access<kSourcePatterns>, c) ||
        OBCREATESLOTARRAY(3, list_access<kDestPatterns>, c) ||
        (options && OBCREATESLOTARRAY(4, list_access<kUserOptions>, c))) {
        c->Destroy(1);
        return nullptr;
    }
    return c;
}

void CONVERTER::Attach(void* record) {
    // The record is the ConverterRegistration handed through OBCREATECHILD. A plain Converter
    // keeps its lists empty.
    if (!record || class_id() == kConverter) return;
    const auto* r = static_cast<const ConverterRegistration*>(record);
    for (uint16_t i = 0; i < r->import_count; ++i) {
        // Null titles become empty strings, so list positions stay aligned with the registration.
        lists[kSourceTitles].push_back(r->import_titles[i] ? r->import_titles[i] : "");
        // The whole pattern array may be null, not just single entries.
        lists[kSourcePatterns].push_back(r->import_patterns && r->import_patterns[i] ? r->import_patterns[i]
                                                                                     : "");
    }
    for (uint16_t i = 0; i < r->export_count; ++i) {
        lists[kDestTitles].push_back(r->export_titles[i] ? r->export_titles[i] : "");
        lists[kDestPatterns].push_back(r->export_patterns && r->export_patterns[i] ? r->export_patterns[i]
                                                                                   : "");
    }
    // The first title of each direction is selected by default, or -1 when the list is empty.
    source_format = lists[kSourceTitles].empty() ? -1 : 0;
    dest_format = lists[kDestTitles].empty() ? -1 : 0;
    if (has_user_options(class_id()))
        for (uint16_t i = 0; i < r->option_count; ++i)
            lists[kUserOptions].push_back(r->options[i] ? r->options[i] : "");
    // The separators start as the job has them.
    const IEJOB& j = exchange::ie::job();
    // strnlen is bounded by IE_SEP_SIZE, so a job field with no terminator is still read safely.
    record_separator.assign(j.record_separator, strnlen(j.record_separator, IE_SEP_SIZE));
    field_separator.assign(j.field_separator, strnlen(j.field_separator, IE_SEP_SIZE));
    field_delimiter.assign(j.field_delimiter, strnlen(j.field_delimiter, IE_SEP_SIZE));
    // Only the ANSI bit is copied from the job. The Descending and Merge bits are kept.
    flags = uint8_t((flags & ~CV_ANSI) | ((j.options & IE_ANSI) ? CV_ANSI : 0));
}

void put_separator(char* stored, const std::string& text) {
    std::memset(stored, 0, IE_SEP_SIZE);
    // The field is zeroed first, and at most 4 bytes of the text are kept.
    std::memcpy(stored, text.data(), std::min<size_t>(text.size(), 4));
}

// Copies a converter's ASCII settings into the job. A non-empty delimiter turns IE_DELIMITED on,
// and an empty one turns it off. The record separator sets IE_RECORD_SEP the same way.
void apply_separators(const CONVERTER& c, IEJOB& j) {
    put_separator(j.record_separator, c.record_separator);
    put_separator(j.field_separator, c.field_separator);
    put_separator(j.field_delimiter, c.field_delimiter);
    auto set = [&](uint8_t bit, bool on) {
        j.options = uint8_t(on ? (j.options | bit) : (j.options & ~bit));
    };
    set(IE_DELIMITED, !c.field_delimiter.empty());
    set(IE_RECORD_SEP, !c.record_separator.empty());
    set(IE_ANSI, c.flags & CV_ANSI);
}

void set_report(IEJOB& j, uint8_t bit, bool on) {
    // Sets or clears one report bit and leaves the others alone.
    j.report_flags = uint8_t(on ? (j.report_flags | bit) : (j.report_flags & ~bit));
}

// convert calls this after applying the destination's options, so on a field both sides set the
// source wins. For example, a spreadsheet source's name_row replaces the destination's.
void CONVERTER::ApplyAsSource(IEJOB& j) const {
    switch (class_id()) {
        case kConvQuaxel:
            set_report(j, IE_LOG_ERRORS, log_errors);
            break;
        case kConvSpreadsheet:
            j.start_row = start_row;
            j.end_row = end_row;
            j.start_column = start_col;
            j.end_column = end_col;
            j.name_row = label_row;
            break;
        case kConvASCII:
            apply_separators(*this, j);
            break;
        case kConvSQL:
            set_report(j, IE_SQL_CURRENT, use_connection);
            set_report(j, IE_SQL_KEEP, keep_connection);
            break;
        default:
            break;
    }
}

// ---- Members of Converter ----

uint16_t get_name(DMLVALUE* out, OBJECT* o) {
    // A zeroed 32-byte buffer for GetName.
    char name[32] = {};
    o->GetName(name);
    return text_out(out, name);
}
uint16_t set_name(const DMLVALUE* v, OBJECT* o) {
    return o->SetName(v);
}

template <std::string CONVERTER::*Field>
uint16_t get_text(DMLVALUE* out, OBJECT* o) {
    return text_out(out, as_converter(o)->*Field);
}
template <std::string CONVERTER::*Field>
uint16_t set_text(const DMLVALUE* v, OBJECT* o) {
    as_converter(o)->*Field = text_in(v);
    return 0;
}

template <int List, int CONVERTER::*Selected>
uint16_t get_format(DMLVALUE* out, OBJECT* o) {
    CONVERTER* c = as_converter(o);
    const int at = c->*Selected;
    // A selection of -1 gives empty text.
    return text_out(out, at < 0 ? std::string() : c->lists[List][size_t(at)]);
}
template <int List, int CONVERTER::*Selected>
uint16_t set_format(const DMLVALUE* v, OBJECT* o) {
    CONVERTER* c = as_converter(o);
    const std::string title = text_in(v);
    // Case-insensitive, and the first match wins. With no match the selection stays unchanged.
    for (size_t i = 0; i < c->lists[List].size(); ++i)
        if (strcasecmp(c->lists[List][i].c_str(), title.c_str()) == 0) {
            c->*Selected = int(i);
            return 0;
        }
    return msg::kInvalidParameter;
}

template <uint8_t Bit>
uint16_t get_flag(DMLVALUE* out, OBJECT* o) {
    return int_out(out, (as_converter(o)->flags & Bit) ? -1 : 0);
}
template <uint8_t Bit>
uint16_t set_flag(const DMLVALUE* v, OBJECT* o) {
    CONVERTER* c = as_converter(o);
    c->flags = uint8_t(v->v.i16 ? (c->flags | Bit) : (c->flags & ~Bit));
    return 0;
}

template <int16_t CONVERTER::*Field>
uint16_t get_int(DMLVALUE* out, OBJECT* o) {
    return int_out(out, as_converter(o)->*Field);
}
template <int16_t CONVERTER::*Field>
uint16_t set_int(const DMLVALUE* v, OBJECT* o) {
    as_converter(o)->*Field = v->v.i16;
    return 0;
}
// A logical: any non-zero value is True.
template <int16_t CONVERTER::*Field>
uint16_t set_logical(const DMLVALUE* v, OBJECT* o) {
    // Stores -1 or 0. set_int stores the raw value instead.
    as_converter(o)->*Field = v->v.i16 ? -1 : 0;
    return 0;
}

uint16_t set_use_labels(const DMLVALUE* v, OBJECT* o) {
    // Only -1 or 0 is accepted, unlike set_logical, which turns any non-zero value into -1.
    if (v->v.i16 != -1 && v->v.i16 != 0) return msg::kInvalidParameter;
    as_converter(o)->use_labels = v->v.i16;
    return 0;
}

template <std::string CONVERTER::*Field>
uint16_t set_separator(const DMLVALUE* v, OBJECT* o) {
    // Texts longer than kSeparatorMax are refused. Shorter texts are kept whole on the object.
    if (v->v.str.len > kSeparatorMax) return msg::kStringTooLong;
    as_converter(o)->*Field = text_in(v);
    return 0;
}

// The registered format of that title in a direction, or null.
IEFORMAT* find_format(const std::string& title, bool exports) {
    exchange::ie::Registry* r = exchange::ie::registry();
    // An empty title returns null without searching.
    if (!r || title.empty()) return nullptr;
    for (IEFORMAT& f : exports ? r->exports : r->imports)
        if (strcasecmp(f.title.c_str(), title.c_str()) == 0) return &f;
    return nullptr;
}

// ConvQuaxel and ConvSQL may run with no matching format, and the job then gets a null format and
// title.
bool runs_without_format(uint16_t id) {
    return id == kConvQuaxel || id == kConvSQL;
}

void put_name(char* stored, const std::string& name) {
    std::memset(stored, 0, IE_NAME_SIZE);
    // Copies at most IE_NAME_SIZE − 1 bytes into a zeroed field, so the name always ends with a
    // NUL.
    std::strncpy(stored, name.c_str(), IE_NAME_SIZE - 1);
}

// Called on the destination converter with the source converter as its one argument. It fills the
// shared job from both and runs it.
uint16_t convert(OBARGS* args, OBJECT* o) {
    CONVERTER* dest = as_converter(o);
    if (args->count != 1) return msg::kMethodArgumentCountMismatch;
    OBJECT* given = nullptr;
    if (uint16_t e = ARGOBJECT(args, 0, &given)) return e;
    if (!given || given->destroyed) return msg::kInvalidObject;
    // The argument must pass OBCHECKCLASS against the Converter class before it is cast.
    if (uint16_t e = OBCHECKCLASS(OBCLASSBYID(kConverter), given->desc->entry)) return e;
    CONVERTER* source = as_converter(given);
    if (!source || !dest) return msg::kInvalidObject;
    // The format registry is set up the first time Convert needs it.
    if (!exchange::ie::registry())
        if (uint16_t e = INITIMPORTEXPORT()) return e;
    IEJOB& j = exchange::ie::job();
    // The source side.
    if (source->source_file.empty()) return msg::kFromAndToFilesMustBeSpecified;
    // A source_format of -1 gives an empty title, so there is no format, which is allowed only for
    // ConvQuaxel and ConvSQL.
    const std::string source_title = source->source_format < 0
                                         ? std::string()
                                         : source->lists[kSourceTitles][size_t(source->source_format)];
    IEFORMAT* in = find_format(source_title, false);
    if (!in && !runs_without_format(source->class_id())) return msg::kDataConversionFormatNotSupported;
    // The destination side.
    if (dest->dest_file.empty()) return msg::kFromAndToFilesMustBeSpecified;
    const std::string dest_title =
        dest->dest_format < 0 ? std::string() : dest->lists[kDestTitles][size_t(dest->dest_format)];
    IEFORMAT* out = find_format(dest_title, true);
    if (!out && !runs_without_format(dest->class_id())) return msg::kDataConversionFormatNotSupported;
    // Fill order: names and formats, then option bits, then the destination's class options, and
    // the source's options last.
    put_name(j.source_name, source->source_file);
    j.source_format = in;
    j.source_title = in ? in->title.c_str() : nullptr;
    // Merge comes from the source's flags and Descending from the destination's flags.
    j.options = uint8_t((source->flags & CV_MERGE) ? (j.options | IE_MERGE) : (j.options & ~IE_MERGE));
    put_name(j.target_name, dest->dest_file);
    j.target_format = out;
    j.target_title = out ? out->title.c_str() : nullptr;
    j.options =
        uint8_t((dest->flags & CV_DESCENDING) ? (j.options | IE_DESCENDING) : (j.options & ~IE_DESCENDING));
    switch (dest->class_id()) {
        case kConvQuaxel:
            set_report(j, IE_COUNT_FIRST, dest->multi_response);
            set_report(j, IE_LOG_ERRORS, dest->log_errors);
            // The destination's IndexSkip becomes the job's conflict_rule.
            j.conflict_rule = uint16_t(dest->index_skip);
            break;
        case kConvSpreadsheet:
            // UseLabels 0 gives name_row -1. The default of -1 uses label_row, which defaults to
            // 1.
            j.name_row = dest->use_labels ? dest->label_row : int16_t(-1);
            break;
        case kConvASCII:
            apply_separators(*dest, j);
            break;
        case kConvSQL:
            set_report(j, IE_SQL_CURRENT, dest->use_connection);
            set_report(j, IE_SQL_KEEP, dest->keep_connection);
            break;
        default:
            break;
    }
    source->ApplyAsSource(j);
    // These per-run fields are reset so nothing from an earlier run carries over.
    j.field_count = 0;
    j.counter = 0;
    j.import_file = nullptr;
    j.import_index = nullptr;
    j.export_file = nullptr;
    j.export_index = nullptr;
    const uint16_t r = RUNIMPORTEXPORT();
    args->result.type = DML_EMPTY;
    // kEndOfFile counts as success, and every other code is passed on.
    return r == msg::kEndOfFile ? 0 : r;
}

}  // namespace

void define_converter(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->construct = construct;
    // Name is the default property and is flagged RF_NOGENERATE.
    ADDPROPERTY(26400, MT_TEXT, get_name, set_name, RF_DEFAULT | RF_NOGENERATE, nullptr, 0, 0, desc);  // Name
    ADDPROPERTY(63750, MT_TEXT, get_text<&CONVERTER::source_file>, set_text<&CONVERTER::source_file>, 0,
                nullptr, 0, 0, desc);  // SourceFile
    ADDPROPERTY(63751, MT_TEXT, get_text<&CONVERTER::dest_file>, set_text<&CONVERTER::dest_file>, 0, nullptr,
                0, 0, desc);  // DestFile
    ADDPROPERTY(63752, MT_TEXT, get_format<kSourceTitles, &CONVERTER::source_format>,
                set_format<kSourceTitles, &CONVERTER::source_format>, 0, nullptr, 0, 0,
                desc);  // SourceFormat
    ADDPROPERTY(63753, MT_TEXT, get_format<kDestTitles, &CONVERTER::dest_format>,
                set_format<kDestTitles, &CONVERTER::dest_format>, 0, nullptr, 0, 0, desc);  // DestFormat
    ADDPROPERTY(63754, MT_INTEGER, get_flag<CV_DESCENDING>, set_flag<CV_DESCENDING>, 0, nullptr, 0, 0,
                desc);  // Descending
    ADDPROPERTY(63755, MT_INTEGER, get_flag<CV_MERGE>, set_flag<CV_MERGE>, 0, nullptr, 0, 0, desc);  // Merge
    // These four slots match the list arrays that construct makes in slots 0 to 3.
    ADDSLOT(63770, 0, 0, 26331, desc);  // SourceFormats
    ADDSLOT(63771, 1, 0, 26331, desc);  // DestFormats
    ADDSLOT(63772, 2, 0, 26331, desc);  // SourceExtensions
    ADDSLOT(63773, 3, 0, 26331, desc);  // DestExtensions
}

namespace {

void add_user_options(OBCLASSDESC* desc) {
    // Slot 4 matches the UserOptions array that construct creates when has_user_options is true.
    ADDSLOT(63774, 4, 0, 26331, desc);   // UserOptions
    ADDMETHOD(63775, convert, 0, desc);  // Convert
}

// A default value for ADDPROPERTY to use.
DMLVALUE int_default(int16_t n) {
    DMLVALUE v{};
    v.type = DML_INTEGER;
    v.v.i16 = n;
    return v;
}

}  // namespace

void define_conv_quaxel(OBCLASSDESC*, OBCLASSDESC* desc) {
    const DMLVALUE zero = int_default(0);
    ADDPROPERTY(63756, MT_INTEGER, get_int<&CONVERTER::index_skip>, set_int<&CONVERTER::index_skip>, 0, &zero,
                0, 5, desc);  // IndexSkip
    ADDPROPERTY(63757, MT_INTEGER, get_int<&CONVERTER::multi_response>,
                set_logical<&CONVERTER::multi_response>, 0, nullptr, 0, 0, desc);  // MultiResponse
    ADDPROPERTY(63758, MT_INTEGER, get_int<&CONVERTER::log_errors>, set_logical<&CONVERTER::log_errors>, 0,
                nullptr, 0, 0, desc);    // LogErrors
    // ConvQuaxel adds Convert directly, without the UserOptions slot, in line with
    // has_user_options returning false for it.
    ADDMETHOD(63775, convert, 0, desc);  // Convert
}

void define_conv_spreadsheet(OBCLASSDESC*, OBCLASSDESC* desc) {
    const DMLVALUE two = int_default(2), one = int_default(1), minus = int_default(-1);
    // These defaults (2, 1, -1, -1, 1, -1) are the same as the field initializers in CONVERTER.
    ADDPROPERTY(63759, MT_INTEGER, get_int<&CONVERTER::start_row>, set_int<&CONVERTER::start_row>, 0, &two, 0,
                0,
                desc);  // StartRow
    ADDPROPERTY(63760, MT_INTEGER, get_int<&CONVERTER::start_col>, set_int<&CONVERTER::start_col>, 0, &one, 0,
                0,
                desc);  // StartCol
    ADDPROPERTY(63761, MT_INTEGER, get_int<&CONVERTER::end_row>, set_int<&CONVERTER::end_row>, 0, &minus, 0,
                0,
                desc);  // EndRow
    ADDPROPERTY(63762, MT_INTEGER, get_int<&CONVERTER::end_col>, set_int<&CONVERTER::end_col>, 0, &minus, 0,
                0,
                desc);  // EndCol
    ADDPROPERTY(63763, MT_INTEGER, get_int<&CONVERTER::label_row>, set_int<&CONVERTER::label_row>, 0, &one, 0,
                0,
                desc);  // LabelRow
    ADDPROPERTY(63764, MT_INTEGER, get_int<&CONVERTER::use_labels>, set_use_labels, 0, &minus, 0, 0,
                desc);  // UseLabels
    add_user_options(desc);
}

void define_conv_database(OBCLASSDESC*, OBCLASSDESC* desc) {
    add_user_options(desc);
}
void define_conv_user_defined(OBCLASSDESC*, OBCLASSDESC* desc) {
    add_user_options(desc);
}

void define_conv_ascii(OBCLASSDESC*, OBCLASSDESC* desc) {
    ADDPROPERTY(63765, MT_TEXT, get_text<&CONVERTER::record_separator>,
                set_separator<&CONVERTER::record_separator>, 0, nullptr, 0, 0, desc);  // RecordSeparator
    ADDPROPERTY(63766, MT_TEXT, get_text<&CONVERTER::field_separator>,
                set_separator<&CONVERTER::field_separator>, 0, nullptr, 0, 0, desc);  // FieldSeparator
    ADDPROPERTY(63767, MT_TEXT, get_text<&CONVERTER::field_delimiter>,
                set_separator<&CONVERTER::field_delimiter>, 0, nullptr, 0, 0, desc);  // FieldDelimiter
    ADDPROPERTY(26478, MT_INTEGER, get_flag<CV_ANSI>, set_flag<CV_ANSI>, 0, nullptr, 0, 0,
                desc);  // ANSIConvert
    add_user_options(desc);
}

void define_conv_sql(OBCLASSDESC*, OBCLASSDESC* desc) {
    const DMLVALUE minus = int_default(-1);
    ADDPROPERTY(63768, MT_INTEGER, get_int<&CONVERTER::use_connection>,
                set_logical<&CONVERTER::use_connection>, 0, &minus, 0, 0, desc);  // UseConnection
    ADDPROPERTY(63769, MT_INTEGER, get_int<&CONVERTER::keep_connection>,
                set_logical<&CONVERTER::keep_connection>, 0, &minus, 0, 0, desc);  // KeepConnection
    add_user_options(desc);
}

}  // namespace qx::objects::outside

namespace qx::objects {

using namespace core;

uint16_t OBADDCONVERTER(const ConverterRegistration* registration, const char* name) {
    uint16_t id = 0;
    // Maps the registration type to a class id from the enum above: 1 is ConvDatabase, 2
    // ConvSpreadsheet, 3 and 4 ConvASCII, 5 ConvSQL, 6 ConvUserDefined and 7 ConvQuaxel.
    switch (registration->type) {
        case 1:
            id = 26346;
            break;
        case 2:
            id = 26345;
            break;
        case 3:
        case 4:
            id = 26347;
            break;
        case 5:
            id = 26348;
            break;
        case 6:
            id = 26349;
            break;
        case 7:
            id = 26344;
            break;
        default:
            return msg::kInvalidObjectType320;
    }
    OBJECT* root = application();
    if (!root) return 0;  // no object model: the format goes without its converter
    OBJECT* made = nullptr;
    // The child goes into the collection slot, and the registration reaches CONVERTER::Attach. A
    // kFailed result is reported as insufficient memory.
    const uint16_t e = OBCREATECHILD(root, 9, OBCLASSBYID(id), name, &made,
                                     const_cast<ConverterRegistration*>(registration), 0, -1);
    return e == kFailed ? msg::kInsufficientMemory : e;
}

uint16_t remove_converters() {
    OBJECT* root = application();
    OBJECT* collection = root && root->slots.size() > 9 ? root->slots[9] : nullptr;
    OBNAMELIST* list = collection ? collection->GetItemList() : nullptr;
    // Always takes the front entry, marks it destroyed and removes it, until the list is empty.
    // The first error stops the loop and leaves the remaining converters in place.
    while (list && !list->entries.empty()) {
        OBJECT* c = list->entries.front().object;
        c->destroyed = 1;
        if (uint16_t e = OBLISTREMOVE(c, list)) return e;
    }
    return 0;
}

}  // namespace qx::objects
