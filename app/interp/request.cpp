// The REQUEST statement: a message box with the chosen icon and buttons
// (types 100 to 151) or the shell's generic request dialog asking for a
// text, a name or an entry of a list of records or array elements (types 0
// to 27).
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "records/records.h"
#include "interp/convert.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/seams.h"
#include "interp/filestmts.h"
#include "interp/services.h"
#include "interp/shellport.h"
#include "interp/statements.h"
#include "interp/variables.h"
#include "interp/varstmts.h"
#include "qx/msgnum.h"
#include "qx/appstate.h"
#include "qx/fe_driver.h"
#include "qx/fe_recordops.h"
#include "qx/fe_storage.h"
#include "qx/tokens.h"
#include "qx/wincontext.h"

namespace qx::interp {

namespace {

// How a generic request type asks.
struct RequestType {
    uint16_t kind;
    uint32_t flags;
    const char* extension;
    uint16_t max_length;
    bool needs_file;  // the current file is asked about
    bool strip;       // the extension is removed from the answer
};

constexpr RequestType kTypes[28] = {
    {0, 0, nullptr, 0, false, false},           {0, 1, nullptr, 0, false, false},
    {0, 0x10, nullptr, 0, false, false},        {0, 0x11, nullptr, 0, false, false},
    {0, 1, nullptr, 20, false, false},          {6, 1, nullptr, 30, true, false},
    {7, 1, nullptr, 30, true, false},           {2, 1, nullptr, 30, true, false},
    {4, 1, nullptr, 30, true, false},           {3, 1, nullptr, 54, true, false},
    {5, 1, nullptr, 30, false, false},          {1, 5, ".QXF", 8, false, true},
    {1, 5, ".QXP", 8, false, true},             {1, 5, ".QXT", 8, false, false},
    {1, 5, ".QXQ", 8, false, true},             {1, 5, ".QXU", 8, false, true},
    {1, 5, ".QXK", 8, false, false},            {1, 5, "*.*", 12, false, false},
    {1, 0x205, "*.*", 12, false, false},        {1, 5, ".QXV", 8, false, true},
    {8, 1, nullptr, 20, false, false},          {0, 0x1001, nullptr, 0, false, false},
    {0, 0x2001, nullptr, 0, false, false},      {0, 0x21, nullptr, 20, false, false},
    {8, 1, nullptr, 20, false, false},          {8, 1, nullptr, 20, false, false},
    {0x1001, 0x205, "*.*", 12, false, false},   {0x6001, 0x205, "*.*", 12, false, false},
};

// The prompt of type 27 when the statement gives no first text; a number passed in place of a text
// pointer.
constexpr uint16_t kSaveFilePrompt = 20111;
// The open mode the dialog reports that makes request_dialog append ".DBF" to the answer instead
// of stripping an extension.
constexpr uint16_t kDbaseOpenMode = 2048;

// The message-box style of types 100 to 151: 100 + 13 x icon + variant.
uint16_t box_style(uint16_t type) {
    // Indexed by (type - 100) / 13, which stays 0 to 3 for types 100 to 151.
    static constexpr uint16_t icons[4] = {0x40, 0x30, 0x20, 0x10};
    // Worked example: type 120 gives n = 20, variant 7, icon index 1, so 0x30 | ((7 - 5) | 0x100)
    // = 0x132. Variants 0 to 5 are ORed in as they are; 11 and 12 become 2 and 3 with 0x200.
    const uint16_t n = uint16_t(type - 100);
    const uint16_t variant = n % 13;
    uint16_t style = icons[n / 13];
    if (variant <= 5) style |= variant;
    else if (variant <= 10) style |= uint16_t((variant - 5) | 0x100);
    else style |= uint16_t((variant - 9) | 0x200);
    return style;
}

// A reference read for the answer.
struct Target {
    // A Target with neither field nor variable set means no reference was given; store_number then
    // stores nothing.
    FIELDREC* field = nullptr;
    VARRECORD* variable = nullptr;
    uint32_t element = 0;
};

// Parses the reference at the program pointer and advances the pointer past it.
Target read_target() {
    Target t;
    PARSEVARREF(&t.field, &t.variable, &t.element);
    return t;
}

// The answer is always stored as a 16-bit integer; a variable takes precedence over a field.
void store_number(const Target& t, int16_t value) {
    DMLVALUE v{};
    v.type = DML_INTEGER;
    v.v.i16 = value;
    if (t.variable) STOREVAR(t.variable, &v, t.element);
    else if (t.field) SETFIELDVALUE(t.field, &v);
}

// Only spaces are removed, from both ends: "  12 " becomes "12".
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    size_t from = 0;
    while (from < s.size() && s[from] == ' ') ++from;
    return s.substr(from);
}

// The target's current value as text (at most 255 characters).
std::string current_text(const Target& t) {
    std::string text;
    if (t.variable) {
        // Text variables keep their blanks; the text of other variable types loses leading and
        // trailing blanks.
        const char* v = VARVALUETEXT(t.variable, t.element, 0, 0);
        text = v ? v : "";
        if (t.variable->value.type != DML_TEXT) text = trimmed(text);
    } else if (t.field) {
        DMLVALUE v{};
        // A failing conversion raises its error before any dialog is shown.
        if (uint16_t e = FIELDTOVALUE(&v, t.field, 1)) RAISEERROR(e);
        if (v.type == DML_TEXT) text.assign(v.v.str.text, v.v.str.len);
        else if (!(v.type & DML_EMPTY)) text = trimmed(FORMATVALUETEXT(&v, v.type));
    }
    // The cap lets the text fit the 256-byte answer buffer of request_dialog with its terminating
    // NUL.
    if (text.size() > 255) text.resize(255);
    return text;
}

// The answer without its extension (the part from the last point of the
// last name).
void strip_extension(char* text) {
    // The point counts only when no backslash or colon follows it: "C:\DATA\SALES.QXF" becomes
    // "C:\DATA\SALES", while "C:\DIR.X\NAME" is left unchanged.
    char* point = std::strrchr(text, '.');
    if (point && !std::strchr(point, '\\') && !std::strchr(point, ':')) *point = 0;
}

// ---- List sources ----

using qx::fe::driver;

// Where a file stands: its record, the position of an index and the
// storage position.
struct Spot {
    // A record number of zero or less means the file stood on no record.
    int32_t record = 0;
    INDEXREC* index = nullptr;
    // Filled by the driver's save hooks; each saved flag is true only when its hook exists and
    // returned 0.
    uint8_t index_pos[128] = {};
    uint8_t pos[8] = {};
    bool index_saved = false, pos_saved = false;
};

// Missing driver hooks leave the matching saved flag false, and back_to then skips that restore.
Spot save_spot(FILEOBJECT* file, INDEXREC* index) {
    Spot s;
    s.record = file->current_record;
    s.index = index;
    if (index)
        if (auto save = driver<DRV_SAVEINDEXPOS>(file)) s.index_saved = save(index, s.index_pos) == 0;
    if (auto save = driver<DRV_SAVEPOS>(file)) s.pos_saved = save(file, s.pos) == 0;
    return s;
}

// Reads the record of a spot again: false when it had none.
bool back_to(FILEOBJECT* file, const Spot& s) {
    // The index and storage positions are put back before the record is read at the current spot.
    if (s.record <= 0) return false;
    if (s.index_saved)
        if (auto restore = driver<DRV_RESTOREINDEXPOS>(file)) restore(s.index, s.index_pos);
    if (s.pos_saved)
        if (auto restore = driver<DRV_RESTOREPOS>(file)) restore(file, s.pos);
    return READRECORD(file, s.index, nullptr, (1u << RR_DISCARD_SHIFT) | RD_HERE) != 0;
}

// What a list request lists: records of a file through an index (the first
// shown field is the key), or the elements of arrays.
struct ListSource {
    // A list reads either records (fields set, file and index used) or arrays (arrays set);
    // read_list_source never fills both kinds.
    FILEOBJECT* file = nullptr;
    INDEXREC* index = nullptr;
    // All fields belong to the file of fields[0]; read_list_source raises kDataTypesDontMatch
    // otherwise.
    FIELDREC* fields[4] = {};
    VARRECORD* arrays[4] = {};
    uint16_t columns = 0;
    uint16_t rows = 0;  // the row count asked for
    uint16_t mode = 0;  // 1 filtered, 2 a prepared list, 4 records, 8 arrays, 0x10 ordered
    bool filtered() const { return mode & 1; }
    // The spots of the rows read so far (a row's position is its number here).
    std::vector<Spot> spots;
    // The values of the last row read, and the prepared rows.
    std::string values[4];
    // Point into values, so they stay valid only until the next record_values call.
    const char* pointers[4] = {};
    // Prepared rows are handed out through prepared_pointers, which prepared_row rebuilds on each
    // call.
    std::vector<std::vector<std::string>> prepared;
    std::vector<const char*> prepared_pointers;
};

// The shown values of the current record.
uint16_t record_values(ListSource& l) {
    // Each pointer is taken after its string is assigned, because the assignment may move the
    // string's buffer.
    for (uint16_t i = 0; i < l.columns; ++i) {
        const char* text = FIELDVALUETRIMMED(l.fields[i]);
        l.values[i] = text ? text : "";
        l.pointers[i] = l.values[i].c_str();
    }
    return l.columns;
}

// One record of the list (runs under a trap: the dialog reads it).
bool read_list_record(ListSource& l, uint16_t mode, const RequestRowPos* at, const char* key) {
    // Mode 1 reads the first record, 2 the last, 4 and 8 the record after or before a row already
    // read, and 16 the first record at or after a typed key.
    FILEOBJECT* file = l.file;
    const uint16_t quiet = 0x4000;
    switch (mode) {
        case 1: return READRECORDRETRY(file, nullptr, RD_FIRST | quiet, 0) != 0;
        case 2: return READRECORDRETRY(file, nullptr, RD_LAST | quiet, 0) != 0;
        case 4:
        case 8:
            // at->key is the row's index into spots, as read_list_row assigns it; an unknown row,
            // or a spot without a record, ends the list.
            if (!at || at->key >= l.spots.size() || !back_to(file, l.spots[at->key])) return false;
            return READRECORDRETRY(file, nullptr, uint16_t((mode == 4 ? RD_NEXT : RD_PREV) | quiet), 0) != 0;
        case 16: {
            // The typed key is converted to the index key field's type and then to a key image.
            // Any failure along the way means no record.
            if (!key || !*key || !l.index || !l.index->key_field) return false;
            DMLVALUE value{};
            value.type = DML_TEXT;
            std::string text = key;
            value.v.str.text = text.data();
            value.v.str.len = uint16_t(text.size());
            if (VALUETOFIELDTYPE(&value, l.index->key_field)) return false;
            uint8_t bytes[KEYIMAGE_MAX];
            KEYIMAGE image{0, bytes};
            if (FILEKEYFROMVALUE(l.index, &value, &image)) return false;
            if (!READRECORD(file, l.index, &image, 1u << RR_DISCARD_SHIFT)) return false;
            // A record found by key that fails the file condition is replaced by the next record.
            if (!file->host.condition || TESTFILECONDITION(file)) return true;
            return READRECORDRETRY(file, nullptr, RD_NEXT | quiet, 0) != 0;
        }
        default: return false;
    }
}

// The dialog's row callback. Errors raised while reading are trapped, and every failure is
// reported as end of file.
uint16_t read_list_row(void* data, uint16_t mode, const RequestRowPos* at, const char* key, RequestRowPos* pos,
                       const char* values[4], uint16_t* count) {
    auto& l = *static_cast<ListSource*>(data);
    bool found = false;
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { found = read_list_record(l, mode, at, key); });
    if (e || !found || l.file->current_record <= 0) return qx::msg::kEndOfFile;
    // The key is the spots index the new spot is about to take, so read_list_record can go back to
    // this row later.
    pos->key = uint32_t(l.spots.size());
    pos->record = uint32_t(l.file->current_record);
    l.spots.push_back(save_spot(l.file, l.index));
    *count = record_values(l);
    for (uint16_t i = 0; i < *count; ++i) values[i] = l.pointers[i];
    return 0;
}

// The row number must be below the row count handed to the shell, which is prepared.size(). The
// returned array is rebuilt on the next call.
const char* const* prepared_row(void* data, uint16_t row, uint16_t* count) {
    auto& l = *static_cast<ListSource*>(data);
    const auto& values = l.prepared[row];
    l.prepared_pointers.clear();
    for (const std::string& v : values) l.prepared_pointers.push_back(v.c_str());
    *count = uint16_t(values.size());
    return l.prepared_pointers.data();
}

// The rows of a prepared list: the elements of the arrays, or the first
// records of the file, at most the row count.
void prepare_rows(ListSource& l) {
    // Rows are capped at the first array's count and at the requested rows. With rows 10 and 3
    // elements there are 3 rows; a shorter later array gives empty texts. Elements are numbered
    // from 1.
    if (l.mode & 8) {
        uint32_t n = l.arrays[0]->array->count;
        if (n > l.rows) n = l.rows;
        for (uint32_t r = 0; r < n; ++r) {
            std::vector<std::string> row;
            for (uint16_t i = 0; i < l.columns; ++i) {
                const VARRECORD* a = l.arrays[i];
                const char* text = r < a->array->count ? VARVALUETEXT(const_cast<VARRECORD*>(a), r + 1, 0, 0) : "";
                std::string v = text ? text : "";
                if (a->array->kind != DML_TEXT) v = trimmed(v);
                row.push_back(v);
            }
            l.prepared.push_back(std::move(row));
        }
        return;
    }
    // Records are read from the first one onward until the row count is reached or a read fails.
    bool got = read_list_record(l, 1, nullptr, nullptr);
    while (got && l.prepared.size() < l.rows) {
        record_values(l);
        l.prepared.emplace_back(l.values, l.values + l.columns);
        if (l.prepared.size() < l.rows) got = READRECORDRETRY(l.file, nullptr, RD_NEXT | 0x4000, 0) != 0;
    }
}

// The file's state a list request changes and gives back: its filter, its
// current index and record.
class FileScope {
public:
    // Captures the filter, whether a condition is set, the current index and the current spot,
    // before the request changes them.
    FileScope(FILEOBJECT* file) : file_(file), filter_(file_filter(file)), condition_(file->host.condition),
                                  index_(file->current_index), spot_(save_spot(file, file->current_index)) {}
    // Errors are trapped because the destructor may run while another error is unwinding the
    // stack. After restore() has run, it does nothing.
    ~FileScope() { catch_errors(TRAP_CALLBACK, [this] { restore(); }); }
    FileScope(const FileScope&) = delete;
    FileScope& operator=(const FileScope&) = delete;
    // Puts everything back; raises the error of reading the record again.
    void restore() {
        if (done_) return;
        done_ = true;
        // The old filter is put back only when a condition was set; otherwise the file is left
        // without a filter.
        set_file_filter(file_, condition_ ? filter_ : std::string());
        file_->current_index = index_;
        // When the file stood on no record before, a blank new record is made instead of reading
        // one.
        if (!back_to(file_, spot_) && spot_.record <= 0)
            if (uint16_t e = FILENEWREC(file_, NR_BLANK | NR_RELEASE)) qx::records::raise_file_error(file_, e);
    }

private:
    FILEOBJECT* file_;
    std::string filter_;
    uint8_t condition_;
    INDEXREC* index_;
    Spot spot_;
    bool done_ = false;
};

// Reads the list source at the program pointer (after the row count).
void read_list_source(ListSource& l, uint16_t type) {
    // The list references must follow the row count after a comma.
    if (!TESTCOMMA()) RAISEERROR(qx::msg::kInvalidParameter);
    // Type 20 starts as records read one by one (4), type 24 as that plus the filtered bit (5), so
    // its current filter is kept without WHERE. Type 25 starts as a prepared list (2).
    l.mode = type == 20 ? 4 : type == 24 ? 5 : 2;
    for (uint16_t i = 0; i < 4; ++i) {
        if (i && !TESTCOMMA()) break;
        FIELDREC* field = nullptr;
        VARRECORD* variable = nullptr;
        uint32_t element = 0;
        PARSEVARREF(&field, &variable, &element);
        // A variable as the first reference switches the whole list to arrays and drops the
        // one-by-one reading.
        if (i == 0 && variable) l.mode = uint16_t((l.mode & ~4u) | 8u);
        if (l.mode & 8) {
            // Arrays must be named whole, without an element, and must be dimensioned.
            if (!variable || !variable->array || element) {
                if (variable) RAISEERRORTEXT(variable->name, qx::msg::kArrayVariableNotDimensioned);
                RAISEERROR(qx::msg::kDataTypesDontMatch);
            }
            l.arrays[i] = variable;
        } else {
            if (!field || (i && field->file != l.fields[0]->file)) RAISEERROR(qx::msg::kDataTypesDontMatch);
            l.fields[i] = field;
        }
        // At most four columns are read; a missing comma ends the list early.
        l.columns = uint16_t(i + 1);
    }
}

// A list's answer: cut to the key field's display length, or, from arrays
// of numbers into a number, at the first blank; no trailing blanks.
void cut_list_answer(const ListSource& l, const Target& value, char* buffer) {
    // Example: with a display width of 8, "ABCDEFGHIJ" becomes "ABCDEFGH".
    if (l.fields[0] && l.fields[0]->display_width && std::strlen(buffer) > l.fields[0]->display_width)
        buffer[l.fields[0]->display_width] = 0;
    // A numeric array answer is cut at its first blank unless the value target is a text variable
    // or a text array.
    if (l.arrays[0] && l.arrays[0]->array->kind != DML_TEXT &&
        !(value.variable && (value.variable->value.type == DML_TEXT ||
                             (value.variable->array && value.variable->array->kind == DML_TEXT)))) {
        if (char* blank = std::strchr(buffer, ' ')) *blank = 0;
    }
    for (size_t n = std::strlen(buffer); n && buffer[n - 1] == ' '; --n) buffer[n - 1] = 0;
}

// An optional result reference follows a comma; the button number the box returns is stored there.
uint16_t request_box(const std::string& first, const std::string& second, uint16_t type) {
    Target result;
    if (TESTCOMMA() && !ATSTMTEND()) result = read_target();
    const uint16_t answer = shell().message_box(reinterpret_cast<uintptr_t>(first.c_str()),
                                                second.empty() ? 0 : reinterpret_cast<uintptr_t>(second.c_str()),
                                                box_style(type));
    store_number(result, int16_t(answer));
    return answer;
}

// The statement continues as [, result [, value [, maximum length for types 4 and 23]]]. The
// answer goes to value, and the confirmation number goes to result.
uint16_t request_dialog(const std::string& first, const std::string& second, uint16_t type, int16_t x, int16_t y) {
    const RequestType& r = kTypes[type];
    // Types whose needs_file flag is set raise kNoFileSelected when the current window has no
    // file.
    if (r.needs_file && !(CURWINDOW && CURWINDOW->current_file)) RAISEERROR(qx::msg::kNoFileSelected);
    uint16_t max_length = r.max_length;
    Target result, value;
    bool has_value = false;
    if (TESTCOMMA()) {
        // The result may be left out with an empty position, as in ",,value".
        if (*g_run.pointer != ',' && !ATSTMTEND()) result = read_target();
        if (TESTCOMMA()) {
            value = read_target();
            has_value = true;
            if ((type == 4 || type == 23) && TESTCOMMA()) max_length = uint16_t(EVALNUMARG(255));
        }
    }
    const bool is_list = type == 20 || type == 24 || type == 25;
    const std::string initial = has_value ? current_text(value) : std::string();
    std::unique_ptr<ListSource> list;
    std::unique_ptr<FileScope> scope;
    uint16_t kind = r.kind;
    if (is_list) {
        uint16_t rows = 0;
        // List types require a non-zero row count after another comma.
        if (!TESTCOMMA() || ATSTMTEND() || (rows = uint16_t(EVALNUMARG(72))) == 0)
            RAISEERROR(qx::msg::kInvalidParameter);
        list = std::make_unique<ListSource>();
        list->rows = rows;
        read_list_source(*list, type);
        if (!(list->mode & 8)) {
            FILEOBJECT* file = list->fields[0]->file;
            list->file = file;
            // The key index is the first field's own index, else the file's current index. An
            // INDEX clause overrides both.
            INDEXREC* index = list->fields[0]->index ? list->fields[0]->index : file->current_index;
            if (TESTKEYWORD(TK_INDEX)) index = PARSEINDEXARGUMENT(file);
            // An initial answer for a date or time key is checked against the key's type before
            // the dialog opens, raising the error with that text.
            if (!initial.empty() && index && index->key_field &&
                (index->key_field->attr & FA_TYPEMASK & (FA_DATE | FA_TIME))) {
                std::string text = initial;
                DMLVALUE v{};
                v.type = DML_TEXT;
                v.v.str.text = text.data();
                v.v.str.len = uint16_t(text.size());
                if (uint16_t e = VALUETOFIELDTYPE(&v, index->key_field)) RAISEERRORTEXT(initial.c_str(), e);
            }
            // Records are released before FileScope saves the file's state.
            RELEASEFILERECORDS(file, 0, 0);
            scope = std::make_unique<FileScope>(file);
            // WHERE sets the filter from the statement, reading up to ORDER.
            if (TESTKEYWORD(TK_WHERE)) {
                SETFILTERFROMSTMT(file, TK_ORDER);
                list->mode |= 1;
            } else if (!list->filtered()) {
                set_file_filter(file, std::string());
            }
            if (TESTKEYWORD(TK_ORDER)) list->mode |= 0x10;
            file->current_index = index;
            list->index = index;
        }
        // Worked example: type 20 or 24 without ORDER gives kind 9 (rows read by callback). Type
        // 25 with ORDER gives 8 | 0x200 = 0x208. Arrays always give 8.
        kind = uint16_t(((list->mode & 4) ? 9 : 8) | ((list->mode & 0x10) ? 0x200 : 0));
    }
    // Clears the shell's request list on every exit from here, errors included.
    struct ListGuard {
        bool on = false;
        ~ListGuard() {
            if (on) shell().set_request_list(nullptr);
        }
    } guard;
    if (list) {
        RequestList source{};
        source.data = list.get();
        if ((kind & 0xFF) == 9) {
            source.read = read_list_row;
        } else {
            prepare_rows(*list);
            source.row = prepared_row;
            source.rows = uint16_t(list->prepared.size());
            source.in_memory = (list->mode & 8) != 0;
        }
        // Only the first three columns get widths; array columns get 0.
        for (uint16_t i = 0; i < 3 && i < list->columns; ++i)
            source.widths[i] = list->fields[i] ? list->fields[i]->display_width : 0;
        shell().set_request_list(&source);
        guard.on = true;
    }
    // The initial answer is at most 255 characters (current_text), so it always fits with its NUL.
    char buffer[256] = {};
    std::strncpy(buffer, initial.c_str(), sizeof buffer - 1);
    uint32_t flags = r.flags;
    bool strip = r.strip;
    // For types 17 and 18 a * or ? in the initial answer sets 0x100. In type 17 a later point
    // clears it again: "*.DBF" ends clear, "DATA*" ends set and also strips the extension.
    if (type == 17 || type == 18) {
        for (const char* p = buffer; *p; ++p) {
            if (*p == '*' || *p == '?') flags |= 0x100;
            else if (type == 17 && *p == '.' && (flags & 0x100)) flags &= ~uint32_t(0x100);
        }
        if (type == 17 && (flags & 0x100)) strip = true;
    }
    std::string extension = r.extension ? r.extension : "";
    // Types 26 and 27 filter by the initial answer's extension: "REPORT.TXT" gives "*.TXT", and no
    // extension gives "*.*".
    if (type == 26 || type == 27) {
        const char* point = std::strrchr(buffer, '.');
        extension = point && !std::strchr(point, '\\') ? std::string("*") + point : std::string("*.*");
    }
    const QXTEXT prompt = type == 27 && first.empty() ? QXTEXT(kSaveFilePrompt) : reinterpret_cast<QXTEXT>(first.c_str());
    uint16_t open_mode = 0;
    const uint16_t confirmed =
        shell().request_dialog(prompt, second.empty() ? 0 : reinterpret_cast<QXTEXT>(second.c_str()), buffer,
                               max_length, extension.empty() ? nullptr : extension.c_str(), flags, kind, x, y,
                               &open_mode);
    // Terminates the buffer whatever the dialog wrote into it.
    buffer[sizeof buffer - 1] = 0;
    if (list) {
        // The file is restored before the answer is cut, so a failure to read the old record is
        // raised here. The scope's destructor then does nothing.
        if (scope) scope->restore();
        cut_list_answer(*list, value, buffer);
    }
    // ".DBF" is appended only when it fits in the buffer; otherwise the type's strip rule applies.
    if (open_mode == kDbaseOpenMode && std::strlen(buffer) + 4 < sizeof buffer) std::strcat(buffer, ".DBF");
    else if (strip) strip_extension(buffer);
    // The confirmation number is stored even when the dialog was cancelled; the value target is
    // written only on confirmation.
    store_number(result, int16_t(confirmed));
    if (confirmed && has_value) {
        const auto length = uint16_t(std::strlen(buffer));
        if (value.variable) STOREVARTEXT(value.variable, value.element, buffer, length);
        else if (value.field) SETFIELDFROMTEXT(value.field, buffer, length);
    }
    return confirmed;
}

}  // namespace

// The syntax is [@x[, y],] first[, second[, type]], followed by the targets. A type of 100 or more
// opens a message box; a lower type opens the request dialog.
uint16_t request_statement() {
    int16_t x = 0, y = 0;
    if (*g_run.pointer == '@') {
        ++g_run.pointer;
        x = EVALNUMARG(32767);
        if (TESTCOMMA()) {
            // A number after the comma is y; anything else is the prompt.
            const char* at = g_run.pointer;
            // The expression after the comma is evaluated only to learn its type. A non-text value
            // is read again as y, while a text is left to be read as the prompt.
            const char* after = EVALEXPR(at);
            if (g_eval.sp->type != DML_TEXT) {
                g_run.pointer = at;
                y = EVALNUMARG(32767);
                TESTCOMMA();
            }
            (void)after;
        }
    }
    std::string first, second;
    uint16_t type = 0;
    if (!ATSTMTEND()) {
        EVALSTRARG(72);
        first = g_text_buffer;
        if (TESTCOMMA() && *g_run.pointer != ',' && !ATSTMTEND()) {
            EVALSTRARG(72);
            second = g_text_buffer;
        }
        if (TESTCOMMA() && *g_run.pointer != ',' && !ATSTMTEND()) type = uint16_t(EVALNUMARG(151));
    }
    // Types 28 to 99 name neither a dialog type nor a box style, so they are rejected.
    if (type >= 28 && type < 100) RAISEERROR(qx::msg::kInvalidParameter);
    if (type >= 100) return request_box(first, second, type);
    return request_dialog(first, second, type, x, y);
}

// The answer is stored by the targets; the return value is not used here.
void STMTREQUEST() { request_statement(); }

}  // namespace qx::interp
