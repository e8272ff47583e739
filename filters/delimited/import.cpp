// Import: the seven reading operations. The first pass (DCINIT) reads the
// whole file to learn its columns, their types and widths; the second pass
// (DCPREPAREFORDATA onwards) hands out one line per record.
#include <algorithm>
#include <cstring>
#include <new>

#include "delimited.h"
#include "qx/export.h"
#include "qx/resources.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"
#include "qx/util_number.h"

namespace qx::csv {
namespace {

// Reads a delimited text file as records of typed columns. DCINIT keeps all state in a sub-heap
// hung on the job, and builds the columns either from the merge list or by scanning the whole
// file, with learn deciding each column's type and width. DCDEFINEFIELD then hands out one column
// per call. DCPREPAREFORDATA reopens the file, each DCDATAPREAMBLE reads one line into the
// columns' values, and DCDATAFIELD hands those out in order. DCCLEANUP frees everything at once.
constexpr uint16_t kTypeMask = FA_TYPEMASK;
constexpr uint16_t kTextColumn = uint16_t(FA_TEXT) | uint16_t(IE_NOVALUE);
constexpr uint16_t kNumberColumn = uint16_t(FA_REAL) | uint16_t(IE_NOVALUE);
// Applied only when a column that held numbers meets a value that is not a number.
constexpr uint16_t kNumberFromText = 23;  // least width of a number column turned text
constexpr uint16_t kNameString = 21940;   // "Field_"

// Kept in a zero-filled list node, so a def.attr type of zero means no non-empty value has been
// seen yet.
struct Column {
    IEFIELDDEF def;
    char* list_name;  // a copy of the merge list's name (never handed out)
    void* value;      // the value in the current record (from the first record on)
    uint16_t attr;    // the value's attribute word
};

// Lives in the job's sub-heap and is found through job->source_state by every operation.
struct ReadState {
    SUBHEAP heap;
    BUFFILE* file;
    LISTHEAD columns;
    char* value;        // the reader's buffer: kValueMax characters and a NUL
    LISTNODE* cursor;   // the column handed out next, null past the last
    char name[32];      // the generated field name
    uint8_t name_len;   // its length; the last two characters count
    bool values_ready;  // every column has its value
    bool ended;         // the second pass met the end of the file
    char decimal;
    NUMFORMAT num_format;  // the session's
    ValueReader reader;
};

Column& column_of(LISTNODE* node) {
    return *static_cast<Column*>(list_node_data(node));
}

ReadState* state_of(IEJOB* job) {
    return job ? static_cast<ReadState*>(job->source_state) : nullptr;
}

bool is_number(const Column& c) {
    return (c.def.attr & kTypeMask) == FA_REAL;
}

// source_name need not end in a NUL, so a terminated copy is opened. The reader restarts on the
// new file using the state's value buffer.
uint16_t open_source(IEJOB* job, ReadState* st) {
    char name[IE_NAME_SIZE + 1];
    std::memcpy(name, job->source_name, IE_NAME_SIZE);
    name[IE_NAME_SIZE] = 0;
    if (uint16_t e = BUFOPEN(name, kOpenRead, kFileBuffer, st->heap, &st->file)) {
        st->file = nullptr;
        return read_error(e);
    }
    st->reader.start(st->file, st->value, job);
    return 0;
}

// Can be called again: the file pointer is cleared after closing.
void close_source(ReadState* st) {
    if (st->file) BUFCLOSE(st->file);
    st->file = nullptr;
}

uint16_t add_column(ReadState* st, Column** out) {
    LISTNODE* node = nullptr;
    if (LISTADDNODE(&st->columns, nullptr, st->columns.last, &node) || !node) return kNoMemory;
    *out = &column_of(node);
    return 0;
}

// A column for each field of the merge list: texts stay texts, dates and
// times are read as texts, everything else as numbers.
uint16_t columns_from_list(IEJOB* job, ReadState* st) {
    // Merge columns take their definitions and widths from the list alone; no file is scanned.
    for (LISTNODE* n = job->field_list.first; n; n = n->next) {
        const auto* def = static_cast<const IEFIELDDEF*>(list_node_data(n));
        Column* c = nullptr;
        if (uint16_t e = add_column(st, &c)) return e;
        c->def = *def;
        // The name handed out is always the generated one; the list's name, up to 30 characters,
        // is kept only in list_name.
        c->def.name = nullptr;
        if (def->name) {
            size_t len = strnlen(def->name, 30);
            void* copy = nullptr;
            if (SUBHEAPALLOC(st->heap, uint32_t(len + 1), &copy) || !copy) return kNoMemory;
            std::memcpy(copy, def->name, len);
            static_cast<char*>(copy)[len] = 0;
            c->list_name = static_cast<char*>(copy);
        }
        const uint16_t type = def->attr & kTypeMask;
        if (type == FA_TEXT)
            c->def.attr = uint16_t(def->attr | IE_NOVALUE);
        else if (type == FA_DATE || type == FA_TIME)
            c->def.attr = kTextColumn;
        else
            c->def.attr = kNumberColumn;
    }
    return 0;
}

// What one value of the first pass tells of its column.
void learn(ReadState* st, Column& c, const char* text, uint16_t len) {
    // Empty values change neither width nor type.
    if (!len) return;
    c.def.width = std::max(c.def.width, len);
    const uint16_t type = c.def.attr & kTypeMask;
    if (type == FA_TEXT) return;
    NumberKind kind = number_kind(text, len, st->decimal);
    if (kind == NumberKind::none) {
        // One value that is not a number makes the column text for good. If it held numbers
        // before, its width rises to at least kNumberFromText.
        c.def.attr = kTextColumn;
        c.def.count = 1;
        if (type == FA_REAL) c.def.width = std::max(c.def.width, kNumberFromText);
        return;
    }
    c.def.attr = kNumberColumn;
    c.def.num_format = st->num_format;
    // An exponent value such as 1.5E3 switches the session format to exponent form, with one
    // integer digit and two decimals.
    if (kind == NumberKind::exponent) {
        c.def.num_format.flags |= NF_EXPONENT;
        c.def.num_format.int_digits = 1;
        c.def.num_format.dec_digits = 2;
    }
}

// Each line's values fill the columns in order, and a line longer than any before adds columns.
// Example: lines a,b and then 1,2,3 give three columns, the third created at the second line.
uint16_t scan_file(IEJOB* job, ReadState* st) {
    if (uint16_t e = open_source(job, st)) return e;
    LISTNODE* cursor = st->columns.first;
    uint32_t index = 0;  // of the value in its line
    for (;;) {
        End end;
        uint16_t e = st->reader.read(&end);
        if (e == kWrongFormat) {
            close_source(st);
            return e;
        }
        // A last line that took nothing from the file, or only a DOS end-of-file mark, adds no
        // values.
        if (end == End::file && index == 0 && st->reader.nothing()) break;
        if (!cursor) {
            Column* c = nullptr;
            if (uint16_t a = add_column(st, &c)) {
                close_source(st);
                return a;
            }
            cursor = st->columns.last;
        }
        learn(st, column_of(cursor), st->reader.text(), st->reader.length());
        cursor = cursor->next;
        ++index;
        if (end == End::file) break;
        if (end == End::record) {
            cursor = st->columns.first;
            index = 0;
        }
    }
    close_source(st);
    for (LISTNODE* n = st->columns.first; n; n = n->next) {
        Column& c = column_of(n);
        // Columns that only ever held empty values become one-character text columns.
        if (!(c.def.attr & kTypeMask)) {
            c.def.attr = kTextColumn;
            c.def.width = 1;
            c.def.count = 1;
        }
    }
    return 0;
}

// Each column's value, made at the first record.
uint16_t make_values(ReadState* st) {
    for (LISTNODE* n = st->columns.first; n; n = n->next) {
        Column& c = column_of(n);
        // A number takes the 8 bytes of a double. A text takes its width plus a NUL, multiplied by
        // count when count is above 1, and the width grows to fill that space: width 10 and count
        // 3 give 33 bytes and width 32.
        uint32_t size = 8;
        if (!is_number(c)) {
            size = uint32_t(c.def.width) + 1;
            if (c.def.count > 1) {
                size *= c.def.count;
                c.def.width = uint16_t(std::min<uint32_t>(size - 1, 0xFFFF));
            }
        }
        if (SUBHEAPALLOC(st->heap, size, &c.value) || !c.value) return kNoMemory;
    }
    st->values_ready = true;
    return 0;
}

void take_value(ReadState* st, Column& c, const char* text, uint16_t len) {
    if (is_number(c)) {
        // An empty value leaves the 0.0 that the preamble set.
        if (len) *static_cast<double*>(c.value) = NUMTEXTTODOUBLE(text, st->decimal);
    } else {
        char* out = static_cast<char*>(c.value);
        const uint16_t n = std::min(len, c.def.width);
        std::memcpy(out, text, n);
        out[n] = 0;
        // Line breaks kept inside a delimited value become blanks unless the column keeps breaks.
        if (!(c.def.text_case & IE_CASE_BREAKS))
            for (uint16_t i = 0; i < n; ++i)
                if (out[i] == '\r' || out[i] == '\n') out[i] = ' ';
    }
    if (len) c.attr = uint16_t(c.attr & ~IE_NOVALUE);
}

}  // namespace
}  // namespace qx::csv

using namespace qx::csv;

QX_EXPORT uint16_t DCINIT(IEJOB* job) {
    if (!job) return kInternal;
    if (job->version != IEFILTER_VERSION) return kWrongLibrary;
    // Cleared first so that DCCLEANUP finds nothing if the heap cannot be made. Once the state is
    // set, a later failure leaves the heap for DCCLEANUP.
    job->source_state = nullptr;
    SUBHEAP heap = 0;
    if (SUBHEAPCREATE(&heap, 4096, 0)) return kNoMemory;
    void* block = nullptr;
    if (SUBHEAPALLOC(heap, sizeof(ReadState), &block) || !block) {
        SUBHEAPDESTROY(heap);
        return kNoMemory;
    }
    // Because the state is built inside the sub-heap, destroying the heap frees it too.
    auto* st = new (block) ReadState{};
    st->heap = heap;
    job->source_state = st;
    void* value = nullptr;
    if (SUBHEAPALLOC(heap, kValueMax + 1, &value) || !value) return kNoMemory;
    st->value = static_cast<char*>(value);
    if (LISTINIT(&st->columns, uint16_t(sizeof(LISTNODE) + sizeof(Column)), LIST_ZEROFILL, heap))
        return kNoMemory;
    const FILESESSION* session = job->session;
    st->decimal = session && session->seps.decimal ? session->seps.decimal : '.';
    if (session && session->num_format) st->num_format = *session->num_format;

    // A merge with a non-empty field list uses that list; otherwise the file is scanned.
    uint16_t e =
        (job->options & IE_MERGE) && job->field_list.count ? columns_from_list(job, st) : scan_file(job, st);
    if (e) return e;
    job->field_count = st->columns.count;
    st->cursor = st->columns.first;
    // Three characters are left for the two counting digits and the NUL.
    QXLOADOEMSTRING(kNameString, st->name, int16_t(sizeof st->name - 3));
    std::strcat(st->name, "00");
    st->name_len = uint8_t(std::strlen(st->name));
    return 0;
}

QX_EXPORT uint16_t DCDEFINEFIELD(IEJOB* job, IEFIELDDEF* def) {
    ReadState* st = state_of(job);
    if (!st || !st->cursor || !def) return kInternal;
    Column& c = column_of(st->cursor);
    *def = c.def;
    // Every definition points at the same name buffer, which changes right after, so a caller must
    // copy the name before the next call.
    def->name = st->name;
    c.attr = c.def.attr;
    st->cursor = st->cursor->next;
    // The last two characters count on: the last from 0 to 9, the one before
    // it from 0 to 9 and on through the character set from A.
    if (st->name_len >= 2) {
        char& units = st->name[st->name_len - 1];
        char& tens = st->name[st->name_len - 2];
        // Example: ...09 becomes ...10, and ...99 becomes ...A0.
        if (units == '9') {
            units = '0';
            tens = tens == '9' ? 'A' : char(tens + 1);
        } else {
            ++units;
        }
    }
    return 0;
}

QX_EXPORT uint16_t DCPREPAREFORDATA(IEJOB* job) {
    ReadState* st = state_of(job);
    if (!st) return kInternal;
    // Closing first covers both paths: the scan has already closed the file, and a merge never
    // opened one. Reopening restarts at the first line.
    close_source(st);
    st->ended = false;
    st->cursor = st->columns.first;
    return open_source(job, st);
}

QX_EXPORT uint16_t DCDATAPREAMBLE(IEJOB* job) {
    ReadState* st = state_of(job);
    if (!st || !st->file) return kInternal;
    if (st->ended) return kEndOfFile;
    if (!st->values_ready)
        if (uint16_t e = make_values(st)) return e;
    // Each record starts every column empty and marked IE_NOVALUE, so a short line leaves its
    // missing columns without values.
    for (LISTNODE* n = st->columns.first; n; n = n->next) {
        Column& c = column_of(n);
        c.attr = uint16_t(c.def.attr | IE_NOVALUE);
        if (is_number(c))
            *static_cast<double*>(c.value) = 0.0;
        else
            *static_cast<char*>(c.value) = 0;
    }
    st->cursor = st->columns.first;
    LISTNODE* at = st->columns.first;
    for (uint32_t index = 0;; ++index) {
        End end;
        if (st->reader.read(&end) == kWrongFormat) return kWrongFormat;
        // A trailing empty line or a lone DOS end-of-file mark ends the data without producing a
        // record.
        if (end == End::file && index == 0 && st->reader.nothing()) {
            st->ended = true;
            return kEndOfFile;
        }
        // Values past the last column are read and dropped.
        if (at) {
            take_value(st, column_of(at), st->reader.text(), st->reader.length());
            at = at->next;
        }
        if (end == End::record) return 0;
        // A last line without a record separator still yields its record; the next call returns
        // the end-of-file code.
        if (end == End::file) {
            st->ended = true;
            return 0;
        }
    }
}

QX_EXPORT uint16_t DCDATAFIELD(IEJOB* job, IEVALUE* value) {
    ReadState* st = state_of(job);
    if (!st || !value) return kInternal;
    if (!st->cursor) return kNoField;
    Column& c = column_of(st->cursor);
    // Points at the column's own storage, which the next preamble overwrites.
    value->value = c.value;
    value->attr = c.attr;
    st->cursor = st->cursor->next;
    return 0;
}

QX_EXPORT uint16_t DCDATAPOSTAMBLE(IEJOB*) {
    return 0;
}

QX_EXPORT uint16_t DCCLEANUP(IEJOB* job) {
    ReadState* st = state_of(job);
    if (!st) return 0;
    close_source(st);
    // The heap holds the state itself, so st is not used after this point.
    SUBHEAPDESTROY(st->heap);
    job->source_state = nullptr;
    return 0;
}
