// Export: DCSTARTWRITE drives the job's source through its seven operations
// and writes each record as one line of delimited text.
#include "qx/export.h"

#include <cstring>

#include "delimited.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"
#include "qxplat/charset.h"

namespace qx::csv {
namespace {

// Writes a delimited text file from whatever source the job's operation table describes.
// DCSTARTWRITE checks that table and runs run_export inside one sub-heap, so the column list, the
// value buffer and the file's buffer all go with that heap. run_export calls init, define_field
// once per field, prepare_for_data, then data_preamble, data_field per column and data_postamble
// for each record, and cleanup at the end. Writer keeps the first write failure, and put_value
// adds delimiters where a value needs them.
constexpr uint16_t kBreakBatch = 10;  // records between two break checks

// Writes through the file's buffer and keeps the first failure.
struct Writer {
    BUFFILE* file;
    uint16_t error = 0;
    void put(const char* p, size_t n) {
        // Once a write has failed, later puts write nothing, so the first failure is the one
        // reported.
        if (!error && n)
            if (uint16_t e = BUFWRITE(file, p, uint16_t(n))) error = write_error(e);
    }
};

// Only text values not marked external are copied as they stand; every other value goes through
// the job's value_text.
bool is_text(uint16_t attr) {
    return (attr & FA_TYPEMASK) == FA_TEXT && !(attr & FA_EXTERNAL);
}

// The end-of-file code that ends the record loop counts as success, so a later break, write or
// close failure can still replace it.
bool succeeded(uint16_t result) {
    return result == 0 || result == kEndOfFile;
}

// A value that holds the first character of a separator or the delimiter's
// would not read back as it is.
bool needs_delimiters(const char* v, size_t n, const JobTexts& t) {
    // Only first characters are compared, since the reader starts its separator and delimiter
    // tests on a single character.
    for (size_t i = 0; i < n; ++i) {
        const char c = v[i];
        if (c == t.delimiter[0] || (t.field_len && c == t.field[0]) || (t.record_len && c == t.record[0]))
            return true;
    }
    return false;
}

// Between delimiters the delimiter's first character is doubled.
void put_value(Writer& w, const char* v, size_t n, const JobTexts& t, bool always) {
    // Without a delimiter text a value is written bare even if it holds a separator. With one,
    // IE_DELIMITED delimits every value; otherwise only values that would split are delimited.
    if (!t.delimiter_len || !(always || needs_delimiters(v, n, t))) {
        w.put(v, n);
        return;
    }
    const char quote = t.delimiter[0];
    // Example with delimiter ": the value say "hi" is written as "say ""hi""". The whole delimiter
    // text opens the value; only its first character closes it.
    w.put(t.delimiter, t.delimiter_len);
    size_t from = 0;
    for (size_t i = 0; i < n; ++i) {
        if (v[i] != quote) continue;
        // Each delimiter character is written with the text before it, then written once more to
        // double it.
        w.put(v + from, i + 1 - from);
        w.put(&quote, 1);
        from = i + 1;
    }
    w.put(v + from, n - from);
    w.put(&quote, 1);
}

// The text of one value in buf (kTextMax characters and a NUL); its length.
size_t value_text(IEJOB* job, const IEVALUE& v, const IEFIELDDEF& def, char* buf) {
    const char* src = "";
    bool text = is_text(v.attr);
    if (text) {
        if (!(v.attr & IE_NOVALUE) && v.value) src = static_cast<const char*>(v.value);
    } else if (job->value_text) {
        if (const char* t = job->value_text(job, &v, &def)) src = t;
        while (*src == ' ') ++src;
    }
    // Longer texts are cut at kTextMax characters, so buf needs kTextMax + 1 bytes.
    const size_t n = strnlen(src, kTextMax);
    std::memcpy(buf, src, n);
    buf[n] = 0;
    if (text && n && (job->options & IE_ANSI)) qxplat::OemToAnsiBuff(buf, buf, n);
    return n;
}

uint16_t run_export(IEJOB* job, SUBHEAP heap) {
    const FILTERFUNCS ops = job->ops;
    LISTHEAD columns{};
    if (LISTINIT(&columns, uint16_t(sizeof(LISTNODE) + sizeof(IEFIELDDEF)), LIST_ZEROFILL, heap))
        return kNoMemory;
    void* block = nullptr;
    if (SUBHEAPALLOC(heap, kTextMax + 1, &block) || !block) return kNoMemory;
    char* text = static_cast<char*>(block);

    // target_name need not end in a NUL, so a terminated copy is opened.
    char name[IE_NAME_SIZE + 1];
    std::memcpy(name, job->target_name, IE_NAME_SIZE);
    name[IE_NAME_SIZE] = 0;
    BUFFILE* file = nullptr;
    // An open failure returns before init, so cleanup is not called.
    if (uint16_t e = BUFOPEN(name, kOpenCreate, kFileBuffer, heap, &file)) return write_error(e);
    Writer w{file};
    const JobTexts t(job);
    const bool always = job->options & IE_DELIMITED;

    uint16_t result = ops.init(job);
    for (uint32_t i = 0; !result && i < job->field_count; ++i) {
        LISTNODE* node = nullptr;
        if (LISTADDNODE(&columns, nullptr, columns.last, &node) || !node) {
            result = kNoMemory;
            break;
        }
        result = ops.define_field(job, static_cast<IEFIELDDEF*>(list_node_data(node)));
    }
    if (!result) result = ops.prepare_for_data(job);

    uint16_t uncounted = 0;
    while (!result) {
        result = ops.data_preamble(job);
        if (result) break;
        bool first = true;
        for (LISTNODE* n = columns.first; n; n = n->next) {
            IEVALUE v{};
            // A failing data_field ends the record early: the remaining columns are left out, but
            // the record separator is still written.
            if (ops.data_field(job, &v)) break;
            const size_t len = value_text(job, v, *static_cast<const IEFIELDDEF*>(list_node_data(n)), text);
            if (!first) w.put(t.field, t.field_len);
            first = false;
            put_value(w, text, len, t, always);
        }
        result = ops.data_postamble(job);
        if (result) break;
        w.put(t.record, t.record_len);
        if (w.error) {
            result = w.error;
            break;
        }
        // Each break check is given the number of records since the last check; any nonzero answer
        // ends the loop.
        if (++uncounted == kBreakBatch) {
            uncounted = 0;
            if (job->break_check) result = job->break_check(job, kBreakBatch);
        }
    }
    // Records left over from the last batch are reported at the end; only a break answer here
    // overrides a successful result.
    if (uncounted && job->break_check && job->break_check(job, uncounted) == kBreak && succeeded(result))
        result = kBreak;

    // A write or close error is reported only when nothing earlier failed.
    ops.cleanup(job);
    const uint16_t closed = BUFCLOSE(file);
    if (succeeded(result) && w.error) result = w.error;
    if (succeeded(result) && closed) result = write_error(closed);
    return result;
}

}  // namespace
}  // namespace qx::csv

using namespace qx::csv;

QX_EXPORT uint16_t DCSTARTWRITE(IEJOB* job) {
    if (!job) return kInternal;
    if (job->version != IEFILTER_VERSION) return kWrongLibrary;
    const FILTERFUNCS& ops = job->ops;
    // All seven operations must be present, because run_export calls each of them without
    // checking.
    if (!ops.init || !ops.define_field || !ops.prepare_for_data || !ops.data_preamble || !ops.data_field ||
        !ops.data_postamble || !ops.cleanup)
        return kInternal;
    SUBHEAP heap = 0;
    if (SUBHEAPCREATE(&heap, 4096, 0)) return kNoMemory;
    uint16_t result = run_export(job, heap);
    SUBHEAPDESTROY(heap);
    return result;
}
