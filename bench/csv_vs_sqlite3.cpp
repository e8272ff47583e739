// The delimited-text filter against the sqlite3 shell's CSV import, side by
// side in one run on the same file: (a) every record written into a new
// database file on the memory file system (/dev/shm) through the named
// interface, against .import into :memory:; (b) the same into a database
// file in the temporary folder, against .import into a database file with
// journal and sync off; the table is created first on both sides. Reading
// alone, every value delivered, is shown without a peer. Each contestant
// runs in a child process of its own (ours: this program again), so its peak
// memory is its own; rounds (QX_BENCH_ROUNDS, 3) alternate which side goes
// first, and the medians of processor time are printed. Sizes: 100,000 and
// 1,000,000 lines (QX_BENCH_SIZES).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "child_run.h"
#include "qx/iefilter.h"  // before qxfile.h: the engine's own types
#include "qxfile.h"
#include "qxplat/exec.h"
#include "qxplat/module.h"

namespace {

// Both sides get the same five columns, in the order write_csv writes its fields, so sqlite3's
// .import fills an existing table rather than making one from a header line.
const char kTable[] = "CREATE TABLE t(n INTEGER, name TEXT, amount REAL, day TEXT, note TEXT);";

// What a child reports.
struct Result {
    // Stays -1 in the child's report; the parent puts the child's processor time here, measured by
    // the harness.
    double seconds = -1;
    // Ours counts the records the filter delivered; sqlite3's is the answer of its count(*) query.
    uint64_t records = 0;
    uint64_t bytes = 0;  // of the database written
    // Also filled by the parent from the harness: the largest resident set of the child's
    // processes.
    long peak_kb = 0;
    // Only the read mode adds to it: number values as they are, texts by their length.
    double checksum = 0;
    // A fixed array keeps Result plain bytes, so the child can write it raw to standard output and
    // the parent can copy it back with memcpy.
    char note[160] = {0};
};

// 0 when stat fails, so a missing database file counts as no bytes.
uint64_t size_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// Integer, text, real, date text and a delimited text with commas and
// doubled delimiters; CR LF after each line.
void write_csv(const std::string& path, uint32_t lines) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::exit(1);
    // For i = 5 the line is 5,name-0000005,1.25,1955-06-06,"Smith, John ""J5"", No. 5" and then CR
    // LF: 5/4 = 1, (5 % 4) * 25 = 25, 1950 + 5, 1 + 5, 1 + 5.
    for (uint32_t i = 0; i < lines; ++i)
        std::fprintf(f, "%u,name-%07u,%u.%02u,%04u-%02u-%02u,\"Smith, John \"\"J%u\"\", No. %u\"\r\n", i, i,
                     i / 4, (i % 4) * 25, 1950 + i % 70, 1 + i % 12, 1 + i % 28, i % 1000, i);
    std::fclose(f);
}

// ---------------------------------------------------------------------------
// Ours: the filter loaded by name, called in the driver's order.

struct Import {
    // 0 until loaded; close() frees it only when it is 32 or more.
    qxplat::HINSTANCE module = 0;
    DCGETDATAFUNCSPROC get = nullptr;
    DCFREEDATAFUNCSPROC release = nullptr;
    // Handed to every filter operation: it carries the operation table, the separators, the source
    // name and the session.
    IEJOB job{};
    // open() points job.session at session and session.num_format at num, both inside this object,
    // so an Import must stay where it is once opened.
    FILESESSION session{};
    NUMFORMAT num{};
    // One definition for each field the filter reports, in its order; index i in each_record's
    // value callback refers to defs[i] and names[i].
    std::vector<IEFIELDDEF> defs;
    std::vector<std::string> names;

    // The steps run in the filter's order: load, fetch the operation table, set the separators,
    // init, one define_field per field, prepare_for_data. On false, r.note says why; callers run
    // close() either way.
    bool open(const std::string& csv, Result& r) {
        module = qxplat::LoadLibrary((qxplat::program_dir() + "/../qxcasd30.so").c_str());
        // Handles below 32 are taken as failure, as in the loader's LoadLibrary convention.
        if (module < 32) {
            std::snprintf(r.note, sizeof r.note, "qxcasd30: %s", qxplat::module_last_error().c_str());
            return false;
        }
        get = reinterpret_cast<DCGETDATAFUNCSPROC>(qxplat::GetProcAddress(module, "DCGETDATAFUNCS"));
        release = reinterpret_cast<DCFREEDATAFUNCSPROC>(qxplat::GetProcAddress(module, "DCFREEDATAFUNCS"));
        // A nonzero answer from get counts as failure, like a missing entry point.
        if (!get || !release || get(&job.ops)) {
            std::snprintf(r.note, sizeof r.note, "no reading operations");
            return false;
        }
        job.version = IEFILTER_VERSION;
        // These three match write_csv: CR LF between records, commas between fields, double quotes
        // around the last field.
        std::strcpy(job.record_separator, "\r\n");
        std::strcpy(job.field_separator, ",");
        std::strcpy(job.field_delimiter, "\"");
        // Two decimal digits, as in the amounts write_csv writes.
        num.dec_digits = 2;
        session.num_format = &num;
        session.seps.decimal = '.';
        job.session = &session;
        // /tmp/qxbench-csv-x/work/BENCH.CSV becomes Z:\tmp\qxbench-csv-x\work\BENCH.CSV.
        std::string dos = "Z:" + csv;
        for (char& c : dos)
            if (c == '/') c = '\\';
        std::snprintf(job.source_name, sizeof job.source_name, "%s", dos.c_str());
        uint16_t e = job.ops.init(&job);
        // field_count is read after init. A definition is kept even when define_field answers an
        // error; the loop then stops and that answer is reported.
        for (uint32_t i = 0; !e && i < job.field_count; ++i) {
            IEFIELDDEF d{};
            e = job.ops.define_field(&job, &d);
            names.emplace_back(d.name ? d.name : "");
            defs.push_back(d);
        }
        if (!e) e = job.ops.prepare_for_data(&job);
        if (e) std::snprintf(r.note, sizeof r.note, "import: message %u", unsigned(e));
        return e == 0;
    }

    // Every record with every value: start(), value(i, v) for each, end().
    template <typename S, typename F, typename E>
    uint16_t each_record(Result& r, S&& start, F&& value, E&& end) {
        uint16_t e = 0;
        while ((e = job.ops.data_preamble(&job)) == 0) {
            start();
            for (size_t i = 0; i < defs.size(); ++i) {
                IEVALUE v{};
                if (job.ops.data_field(&job, &v)) break;
                value(i, v);
            }
            job.ops.data_postamble(&job);
            end();
            ++r.records;
        }
        return e;
    }

    // Each step checks what open() got, so close() also works after a failed open().
    void close() {
        if (job.ops.cleanup) job.ops.cleanup(&job);
        if (release) release(&job.ops);
        if (module >= 32) qxplat::FreeLibrary(module);
    }
};

// Only FA_REAL columns are handled as numbers; every other type is read and stored as text.
bool is_number(const IEFIELDDEF& d) {
    return (d.attr & FA_TYPEMASK) == FA_REAL;
}

// The unused folder gives ours_read the same signature as ours_store, so main can pick either one
// with a single conditional.
void ours_read(const std::string& csv, const std::string&, Result& r) {
    Import im;
    if (im.open(csv, r)) {
        uint16_t e = im.each_record(
            r, [] {},
            [&](size_t i, const IEVALUE& v) {
                if (v.attr & IE_NOVALUE) return;
                // For example, a text value name-0000005 adds 12, and a number value 1.25 adds
                // 1.25.
                r.checksum += is_number(im.defs[i]) ? *static_cast<const double*>(v.value)
                                                    : double(std::strlen(static_cast<const char*>(v.value)));
            },
            [] {});
        // The reading ends on a nonzero answer; only 10 leaves no note.
        if (e != 10) std::snprintf(r.note, sizeof r.note, "data preamble: message %u", unsigned(e));
    }
    im.close();
}

void ours_store(const std::string& csv, const std::string& folder, Result& r) {
    Import im;
    // QXFILE_NONE marks a handle not yet made; f is closed only when it was created.
    uintptr_t s = QXFILE_NONE, f = QXFILE_NONE;
    std::vector<uintptr_t> fields;
    // Keeps the first failure only: a later one never overwrites the note.
    auto fail = [&](const char* what, uint16_t e) {
        if (!r.note[0]) std::snprintf(r.note, sizeof r.note, "%s: message %u", what, unsigned(e));
    };
    // The file session must exist before any file call; FILETERM ends it on every path after this
    // point.
    if (uint16_t e = FILEINIT(0, 0, "BENCH", 0, 2048, 64, &s)) {
        fail("FILEINIT", e);
        return;
    }
    if (im.open(csv, r)) {
        std::string dos = "Z:" + folder + "/BENCH.QXF";
        for (char& c : dos)
            if (c == '/') c = '\\';
        // One field per column of the filter's definitions.
        for (size_t i = 0; i < im.defs.size(); ++i) {
            const IEFIELDDEF& d = im.defs[i];
            char format[64];
            if (is_number(d))
                FILENFORMTEXT(&d.num_format, nullptr, format);
            else
                std::snprintf(format, sizeof format, "%u", unsigned(d.width));
            // A text column at index 1 named N with width 14 gives N;TXT;14;1;0.
            std::string line =
                im.names[i] + (is_number(d) ? ";NUM;" : ";TXT;") + format + ";" + std::to_string(i) + ";0";
            uintptr_t field = QXFILE_NONE;
            // The first column creates the file with its definition; each later column is added to
            // that file.
            uint16_t e = i == 0 ? FILECREATEFILE(s, dos.c_str(), 0, line.c_str(), nullptr, nullptr, nullptr,
                                                 nullptr, &f)
                                : FILEADDFIELD(f, line.c_str(), nullptr, nullptr, nullptr, nullptr, &field);
            // FILECREATEFILE answers only the file, so the first field's handle is fetched by its
            // number, 0.
            if (!e && i == 0) e = FILENUMFIELD(f, 0, &field);
            // On a failure, fields stays short and the note is set, so no record is written.
            if (e) {
                fail(line.c_str(), e);
                break;
            }
            fields.push_back(field);
        }
        if (!r.note[0] && !fields.empty()) {
            uint16_t e = im.each_record(
                r,
                [&] {
                    // Every record starts with FILENEW; its values are assigned and then it is
                    // written in the end callback.
                    if (uint16_t n = FILENEW(f)) fail("FILENEW", n);
                },
                [&](size_t i, const IEVALUE& v) {
                    // A missing value is left as FILENEW left that field.
                    if (v.attr & IE_NOVALUE) return;
                    const uint16_t a = is_number(im.defs[i])
                                           ? FILEASSIGNEXT(fields[i], 0, QXFILE_REAL, 0,
                                                           *static_cast<const double*>(v.value), nullptr)
                                           : FILEASSIGNEXT(fields[i], 0, QXFILE_TEXT, 0, 0,
                                                           static_cast<const char*>(v.value));
                    if (a) fail("FILEASSIGNEXT", a);
                },
                [&] {
                    if (uint16_t w = FILEWRITE(f, 0)) fail("FILEWRITE", w);
                });
            if (e != 10) fail("data preamble", e);
        }
    }
    im.close();
    if (f != QXFILE_NONE) FILECLOSEFILE(f);
    FILETERM(s);
    // Counts every file in the folder whose name starts with BENCH.; the CSV lies one folder up,
    // so it never counts.
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().rfind("BENCH.", 0) == 0) r.bytes += e.file_size();
}

// ---------------------------------------------------------------------------
// Children: ours is this program again, reporting through standard output.

Result ours_in_child(const char* mode, const std::string& csv, const std::string& folder) {
    Result r;
    // The folder is made fresh: the harness writes out.txt and err.txt into it, and the store mode
    // writes its BENCH. files there.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // These five words are what main's argc == 5 branch expects: --child, the mode, the CSV and
    // the folder.
    const qxbench::Sample s = qxbench::run(folder, {qxbench::own_path(), "--child", mode, csv, folder}, "");
    const std::string out = qxbench::output_of(folder);
    // The child writes nothing but the raw Result, so any other length of out.txt means it failed
    // or stopped early.
    if (!s.error.empty() || out.size() != sizeof r) {
        std::snprintf(r.note, sizeof r.note, "child ended without a report (%s)", s.error.c_str());
    } else {
        std::memcpy(&r, out.data(), sizeof r);
    }
    // These replace the child's own figures with the harness's measures.
    r.seconds = s.cpu;
    r.peak_kb = s.peak_kb;
    // The folder is gone after this, which is why ours_store measures its file in the child.
    std::filesystem::remove_all(folder);
    return r;
}

// The sqlite3 shell with these commands; the last prints the row count.
Result sqlite3_in_child(const std::vector<std::string>& args, const std::string& folder, const std::string& db) {
    Result r;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const qxbench::Sample s = qxbench::run(folder, args, "");
    std::string out = qxbench::output_of(folder);
    r.seconds = s.cpu;
    r.peak_kb = s.peak_kb;
    // The count is the last line (pragmas print their answers first).
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // Reads the number after the last newline, or from the start when there is only one line; text
    // that is not a number yields 0.
    r.records = std::strtoull(out.c_str() + (out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1),
                              nullptr, 10);
    // :memory: has no file, so bytes stays 0.
    if (db != ":memory:") r.bytes = size_of(folder + "/" + db);
    if (!s.error.empty()) std::snprintf(r.note, sizeof r.note, "sqlite3: %s", s.error.c_str());
    std::filesystem::remove_all(folder);
    return r;
}

// With no peer, every sqlite3 column prints -.
void row(const char* phase, const Result& ours, const Result* lite) {
    char theirs[32] = "-";
    if (lite) std::snprintf(theirs, sizeof theirs, "%.3f", lite->seconds);
    std::printf("%-26s %9.3f %9s %7s %10llu %10s %8s %8s\n", phase, ours.seconds, theirs,
                lite ? qxbench::ratio(ours.seconds, lite->seconds).c_str() : "-", (unsigned long long)ours.records,
                lite ? std::to_string(lite->records).c_str() : "-", qxbench::mb(ours.peak_kb).c_str(),
                lite ? qxbench::mb(lite->peak_kb).c_str() : "-");
}

// The median of each figure of the rounds' results.
Result median(const std::vector<Result>& rs) {
    std::vector<double> secs;
    for (const Result& r : rs) secs.push_back(r.seconds);
    // rs is never empty: rounds() gives at least 1. The counts and note come from the last round
    // that had a note, or else from the first round.
    Result m = rs[0];
    for (const Result& r : rs)
        if (r.note[0]) m = r;
    // qxbench::median gives -1 when any round's time is -1, which row then prints as -1.000.
    m.seconds = qxbench::median(secs);
    // The peak is the largest of all the rounds, not a median.
    for (const Result& r : rs) m.peak_kb = std::max(m.peak_kb, r.peak_kb);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    // This is the branch the parent's ours_in_child reaches; its standard output is out.txt.
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0) {
        Result r;
        (std::strcmp(argv[2], "read") == 0 ? ours_read : ours_store)(argv[3], argv[4], r);
        // The exit status is 0 only when the whole report was written.
        return std::fwrite(&r, sizeof r, 1, stdout) == 1 ? 0 : 1;
    }
    // QX_BENCH_ROUNDS is honoured from 1 to 99; otherwise 3.
    const int rounds = qxbench::rounds(3);
    // A folder and a lock segment of its own, inherited by the children.
    qxbench::Scratch scratch("csv");
    const std::string folder = scratch.root() + "/work";
    // Tables in memory: ours is a database file on the memory file system.
    const std::string memory = "/dev/shm/qxcsv-" + std::to_string(getpid());
    std::printf("CSV reading beside the sqlite3 shell's .import; medians of %d rounds of processor time\n", rounds);
    bool agree = true;
    for (const long size : qxbench::sizes()) {
        // At least 10 lines.
        const uint32_t n = uint32_t(std::max(10L, size));
        // Made again for each size, because it is removed at the end of each.
        std::filesystem::create_directories(folder);
        const std::string csv = folder + "/BENCH.CSV";
        write_csv(csv, n);
        std::vector<Result> read, ours_a, lite_a, ours_b, lite_b;
        // Reading alone has no peer, so its rounds need no alternation.
        for (int i = 0; i < rounds; ++i) read.push_back(ours_in_child("read", csv, folder + "/read"));
        qxbench::alternate(
            rounds, [&](int) { ours_a.push_back(ours_in_child("store", csv, memory)); },
            [&](int) {
                lite_a.push_back(sqlite3_in_child({"sqlite3", ":memory:", kTable, ".mode csv", ".import " + csv + " t",
                                                   "SELECT count(*) FROM t;"},
                                                  folder + "/lite", ":memory:"));
            });
        qxbench::alternate(
            rounds, [&](int) { ours_b.push_back(ours_in_child("store", csv, folder + "/ours")); },
            [&](int) {
                lite_b.push_back(sqlite3_in_child({"sqlite3", "bench.sqlite", "PRAGMA journal_mode=OFF;",
                                                   "PRAGMA synchronous=OFF;", kTable, ".mode csv",
                                                   ".import " + csv + " t", "SELECT count(*) FROM t;"},
                                                  folder + "/lite", "bench.sqlite"));
            });
        // The CSV is measured before the folder goes.
        const uint64_t csv_bytes = size_of(csv);
        std::filesystem::remove_all(folder);
        std::filesystem::remove_all(memory);
        const Result r = median(read), oa = median(ours_a), la = median(lite_a), ob = median(ours_b),
                     lb = median(lite_b);

        std::printf("%u lines, CSV %.1f MiB\n", n, csv_bytes / 1048576.0);
        std::printf("%-26s %9s %9s %7s %10s %10s %8s %8s\n", "phase", "ours (s)", "sqlite3", "ratio", "rec ours",
                    "rec sqlite", "peak MiB", "sqlite");
        row("read every value, no peer", r, nullptr);
        row("(a) into a table in memory", oa, &la);
        row("(b) into a table in a file", ob, &lb);
        // The size ratio prints 0.00 when sqlite3 wrote no file.
        std::printf("%-26s %9.1f %9.1f %7.2f\n", "(b) file MiB", ob.bytes / 1048576.0, lb.bytes / 1048576.0,
                    lb.bytes ? double(ob.bytes) / double(lb.bytes) : 0.0);
        // All five counts must equal the lines written; each side reports its own count.
        const bool same = r.records == n && oa.records == n && la.records == n && ob.records == n && lb.records == n;
        std::printf("record counts %s\n", same ? "agree" : "DISAGREE");
        for (const auto* x : {&r, &oa, &la, &ob, &lb})
            if (x->note[0]) std::printf("note: %s\n", x->note);
        std::fflush(stdout);
        agree = agree && same;
    }
    // The exit status is 1 if any size's counts disagreed, even when later sizes agreed.
    return agree ? 0 : 1;
}
