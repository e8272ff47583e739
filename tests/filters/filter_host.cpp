/*
 * Drives the delimited-text filter library from tests: FilterHost loads qxcasd30.so from the
 * binary directory and fills an IEJOB with default separators, rows and callbacks. An import walks
 * the filter's own function table, while an export hands the filter the src_ callbacks, which read
 * a MemorySource and log each call into it. The static callbacks reach their source through
 * host_of(job); export_to sets that source only for the length of the call, and break_check treats
 * its absence as no break. FilterTest maps a DOS drive onto the temp directory for the tests'
 * paths, and column_texts and record_texts turn an ImportResult into strings to compare.
 */
#include "filter_host.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "qx/util_heap.h"
#include "qx/util_list.h"
#include "qxplat/dos.h"

namespace qxtest {

IEFIELDDEF field_def(uint16_t attr, uint16_t width, uint8_t text_case, uint8_t count) {
    IEFIELDDEF d{};
    d.attr = attr;
    d.width = width;
    d.text_case = text_case;
    d.count = count;
    return d;
}

FilterHost::FilterHost() {
    // When the library does not load, proc() gives nullptr and FilterTest::SetUp fails with the
    // loader's error.
    module_ = qxplat::LoadLibrary((bin_dir() / "qxcasd30.so").c_str());
    IEJOB& j = host_.job;
    j.version = IEFILTER_VERSION;
    // Defaults: comma and CR LF with no delimiter, names on row 1, data from row 2, and both end
    // row and end column at -1.
    texts(",", "\r\n", "");
    j.name_row = 1;
    j.start_row = 2;
    j.end_row = -1;
    j.start_column = 1;
    j.end_column = -1;
    j.options = IE_NAMES_FIRST;
    num_format_.dec_digits = 2;
    // The session points at num_format_, a member, so the host must outlive any job that uses it.
    session_.num_format = &num_format_;
    session_.seps.decimal = '.';
    j.session = &session_;
    j.break_check = break_check;
    j.value_text = value_text;
}

FilterHost::~FilterHost() {
    // The sub-heap exists only once merge_list has run.
    if (list_heap_) SUBHEAPDESTROY(list_heap_);
    if (loaded()) qxplat::FreeLibrary(module_);
}

qxplat::FARPROC FilterHost::proc(const char* name) const {
    return loaded() ? qxplat::GetProcAddress(module_, name) : nullptr;
}

void FilterHost::texts(const std::string& field, const std::string& record, const std::string& delimiter) {
    IEJOB& j = host_.job;
    auto put = [](char* dst, const std::string& s) {
        // Zero-fills the slot and copies at most IE_SEP_SIZE - 1 bytes, so a longer text is cut
        // off and the slot always ends in a zero byte.
        std::memset(dst, 0, IE_SEP_SIZE);
        std::memcpy(dst, s.data(), std::min<size_t>(s.size(), IE_SEP_SIZE - 1));
    };
    put(j.field_separator, field);
    put(j.record_separator, record);
    put(j.field_delimiter, delimiter);
}

void FilterHost::merge_list(const std::vector<IEFIELDDEF>& defs) {
    // The heap is made on the first merge list and reused; each call restarts the list with
    // LISTINIT, so it holds only the definitions from the latest call.
    if (!list_heap_) SUBHEAPCREATE(&list_heap_, 0, 0);
    IEJOB& j = host_.job;
    // Each node is a LISTNODE header followed by one IEFIELDDEF, which list_node_data returns.
    LISTINIT(&j.field_list, uint16_t(sizeof(LISTNODE) + sizeof(IEFIELDDEF)), 0, list_heap_);
    for (const IEFIELDDEF& d : defs) {
        LISTNODE* n = nullptr;
        LISTADDNODE(&j.field_list, nullptr, j.field_list.last, &n);
        *static_cast<IEFIELDDEF*>(list_node_data(n)) = d;
    }
    // IE_MERGE makes an import read columns by this list; AnExportReadsBackAsColumns shows the
    // columns inferred without it.
    j.options |= IE_MERGE;
}

FILTERREGINFO FilterHost::register_library() {
    FILTERREGINFO info{};
    // A library without DCREGISTERLIBRARY leaves the info zero-filled.
    if (auto reg = reinterpret_cast<DCREGISTERLIBRARYPROC>(proc("DCREGISTERLIBRARY"))) reg(&info);
    return info;
}

ImportResult FilterHost::import(const std::string& dos_path) {
    ImportResult r;
    IEJOB& j = host_.job;
    auto get = reinterpret_cast<DCGETDATAFUNCSPROC>(proc("DCGETDATAFUNCS"));
    auto release = reinterpret_cast<DCFREEDATAFUNCSPROC>(proc("DCFREEDATAFUNCS"));
    if (!get || !release) {
        // 307 when either entry point is missing; nothing else is touched.
        r.result = 307;
        return r;
    }
    if ((r.result = get(&j.ops))) return r;
    const FILTERFUNCS ops = j.ops;
    std::memset(j.source_name, 0, IE_NAME_SIZE);
    // The source name is cut to IE_NAME_SIZE - 1 bytes and always ends in a zero byte.
    std::memcpy(j.source_name, dos_path.data(), std::min<size_t>(dos_path.size(), IE_NAME_SIZE - 1));
    uint16_t e = ops.init(&j);
    // Fields are asked for as many times as init set field_count, and the first nonzero answer
    // ends the loop.
    for (uint32_t i = 0; !e && i < j.field_count; ++i) {
        IEFIELDDEF d{};
        if ((e = ops.define_field(&j, &d))) break;
        r.names.emplace_back(d.name ? d.name : "");  // copied at once: the next call changes it
        // The name pointer is cleared so the stored definition keeps no pointer into the filter.
        d.name = nullptr;
        r.defs.push_back(d);
    }
    if (!e) e = ops.prepare_for_data(&j);
    // Records are read until some call returns nonzero; the end of data also comes as a nonzero
    // code, which becomes r.result, 10 in these tests.
    while (!e) {
        if ((e = ops.data_preamble(&j))) break;
        Record rec;
        for (const IEFIELDDEF& d : r.defs) {
            IEVALUE v{};
            uint16_t f = ops.data_field(&j, &v);
            // 37 ends the record early without an error: the cells read so far are kept and the
            // record still goes through the postamble.
            if (f == 37) break;
            if (f) {
                e = f;
                break;
            }
            Cell c;
            c.attr = v.attr;
            // For a real, value points at a double, and otherwise at text; a null value gives 0 or
            // "".
            if ((d.attr & FA_TYPEMASK) == FA_REAL)
                c.number = v.value ? *static_cast<const double*>(v.value) : 0.0;
            else
                c.text = v.value ? static_cast<const char*>(v.value) : "";
            rec.push_back(c);
        }
        if (!e) e = ops.data_postamble(&j);
        if (!e) r.records.push_back(std::move(rec));
    }
    r.result = e;
    // Cleanup and release run whatever the result, even when init failed.
    ops.cleanup(&j);
    release(&j.ops);
    return r;
}

uint16_t FilterHost::export_to(const std::string& dos_path, MemorySource& source) {
    auto start = reinterpret_cast<DCSTARTWRITEPROC>(proc("DCSTARTWRITE"));
    if (!start) return 307;
    IEJOB& j = host_.job;
    host_.source = &source;
    // The filter reads the records through these src_ callbacks; afterwards the table is emptied
    // and the source unset, so a later break_check returns 0.
    j.ops = FILTERFUNCS{src_init, src_define, src_prepare, src_preamble, src_field, src_post, src_cleanup};
    std::memset(j.target_name, 0, IE_NAME_SIZE);
    std::memcpy(j.target_name, dos_path.data(), std::min<size_t>(dos_path.size(), IE_NAME_SIZE - 1));
    uint16_t e = start(&j);
    j.ops = FILTERFUNCS{};
    host_.source = nullptr;
    return e;
}

uint16_t FilterHost::src_init(IEJOB* job) {
    HostJob& h = host_of(job);
    h.source->calls.push_back("init");
    // The counts tell the filter how many definitions and records to expect; both cursors restart
    // at 0.
    job->field_count = uint32_t(h.source->defs.size());
    job->record_count = uint32_t(h.source->records.size());
    job->source_state = h.source;
    h.record = h.field = 0;
    return 0;
}

uint16_t FilterHost::src_define(IEJOB* job, IEFIELDDEF* def) {
    HostJob& h = host_of(job);
    h.source->calls.push_back("define");
    // Asking past the last definition gives 37.
    if (h.field >= h.source->defs.size()) return 37;
    *def = h.source->defs[h.field];
    // The name points into the source's strings and stays valid while the source lives; a missing
    // name becomes "".
    def->name = h.field < h.source->names.size() ? h.source->names[h.field].c_str() : "";
    ++h.field;
    return 0;
}

uint16_t FilterHost::src_prepare(IEJOB* job) {
    HostJob& h = host_of(job);
    h.source->calls.push_back("prepare");
    h.record = 0;
    return 0;
}

uint16_t FilterHost::src_preamble(IEJOB* job) {
    HostJob& h = host_of(job);
    h.source->calls.push_back("preamble");
    // The failure check comes before the end check and counts records from 1: with
    // fail_preamble_at 3 the first two preambles pass and the third returns 67; 0 turns it off.
    if (h.source->fail_preamble_at && h.record + 1 == h.source->fail_preamble_at) return 67;
    if (h.record >= h.source->records.size()) return 10;
    // h.record becomes the 1-based number of the current record, which src_field reads at h.record
    // - 1.
    ++h.record;
    h.field = 0;
    return 0;
}

uint16_t FilterHost::src_field(IEJOB* job, IEVALUE* value) {
    HostJob& h = host_of(job);
    h.source->calls.push_back("field");
    Record& rec = h.source->records[h.record - 1];
    // 37 ends the record when either the cells or the definitions run out.
    if (h.field >= rec.size() || h.field >= h.source->defs.size()) return 37;
    Cell& c = rec[h.field];
    value->attr = c.attr;
    // The pointer's type follows the field's definition, not the cell's attr; any type other than
    // text, real and 16-bit goes to whole, and the pointer stays valid while the source lives.
    switch (h.source->defs[h.field].attr & FA_TYPEMASK) {
        case FA_TEXT:
            value->value = c.text.data();
            break;
        case FA_REAL:
            value->value = &c.number;
            break;
        case FA_INT16:
            value->value = &c.small;
            break;
        default:
            value->value = &c.whole;
            break;
    }
    ++h.field;
    return 0;
}

uint16_t FilterHost::src_post(IEJOB* job) {
    host_of(job).source->calls.push_back("post");
    return 0;
}

uint16_t FilterHost::src_cleanup(IEJOB* job) {
    host_of(job).source->calls.push_back("cleanup");
    job->source_state = nullptr;
    return 0;
}

uint16_t FilterHost::break_check(IEJOB* job, uint16_t count) {
    MemorySource* s = host_of(job).source;
    if (!s) return 0;
    s->break_counts.push_back(count);
    // Calls are counted, and the call whose number equals break_at answers 11, which stops the
    // export; a break_at of 0 never does.
    return s->break_counts.size() == s->break_at ? 11 : 0;
}

// Values as the driver formats them: numbers right-aligned in a field of
// blanks, so the filter must drop the leading ones.
const char* FilterHost::value_text(IEJOB* job, const IEVALUE* value, const IEFIELDDEF* def) {
    MemorySource* s = host_of(job).source;
    ++s->value_text_calls;
    char buf[64] = "";
    // A value marked IE_NOVALUE comes back as "".
    if (!(value->attr & IE_NOVALUE)) {
        switch (value->attr & FA_TYPEMASK) {
            case FA_TEXT:
                return static_cast<const char*>(value->value);
            case FA_REAL:
                // For example, 12.5 with two decimal digits becomes "12.50", right-aligned in 15
                // characters.
                std::snprintf(buf, sizeof buf, "%15.*f", int(def->num_format.dec_digits),
                              *static_cast<const double*>(value->value));
                break;
            case FA_INT16:
                std::snprintf(buf, sizeof buf, "%8d", *static_cast<const int16_t*>(value->value));
                break;
            default:
                std::snprintf(buf, sizeof buf, "%12d", *static_cast<const int32_t*>(value->value));
                break;
        }
    }
    // Kept in the source, so the returned pointer stays valid until the next call.
    s->text = buf;
    return s->text.c_str();
}

void FilterTest::SetUp() {
    TempDirTest::SetUp();
    // Maps DOS drive number 3 onto the temp directory so the tests' DOS paths land there.
    ASSERT_EQ(qxplat::dos_map_drive(3, dir().c_str()), 0);
    ASSERT_TRUE(host.loaded()) << qxplat::module_last_error();
}

void FilterTest::write_file(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir() / name, std::ios::binary) << bytes;
}

std::string FilterTest::read_file(const std::string& name) const {
    std::ifstream in(dir() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> column_texts(const ImportResult& r) {
    std::vector<std::string> out;
    for (size_t i = 0; i < r.defs.size(); ++i) {
        const IEFIELDDEF& d = r.defs[i];
        bool number = (d.attr & FA_TYPEMASK) == FA_REAL;
        // For example, a text column named "Field_01" of width 8 gives "Field_01 T8"; reals get N,
        // then "e" for an exponent format and "x" with the count when it is above 1.
        std::string s = r.names[i] + (number ? " N" : " T") + std::to_string(d.width);
        if (number && (d.num_format.flags & NF_EXPONENT)) s += "e";
        if (d.count > 1) s += "x" + std::to_string(d.count);
        out.push_back(s);
    }
    return out;
}

std::vector<std::string> record_texts(const ImportResult& r) {
    std::vector<std::string> out;
    for (const Record& rec : r.records) {
        std::string s;
        for (size_t i = 0; i < rec.size(); ++i) {
            if (i) s += "|";
            const Cell& c = rec[i];
            // "~" stands for no value, reals print through %g (12.5 as "12.5"), texts as they are,
            // with cells joined by "|".
            if (c.attr & IE_NOVALUE) {
                s += "~";
            } else if ((c.attr & FA_TYPEMASK) == FA_REAL) {
                char b[32];
                std::snprintf(b, sizeof b, "%g", c.number);
                s += b;
            } else {
                s += c.text;
            }
        }
        out.push_back(s);
    }
    return out;
}

}  // namespace qxtest
