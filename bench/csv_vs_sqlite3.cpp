// The delimited-text filter against the sqlite3 shell's CSV import, side by
// side in one run on the same file: (a) reading it, every value delivered,
// against .import into :memory:; (b) the same with every record written into
// a new database file through the named interface, against .import into a
// database file with journal and sync off and its table created first.
// Each contestant runs in a child process of its own, so its peak memory is
// its own. QX_BENCH_RECORDS sets the number of lines (1,000,000).
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "qx/iefilter.h"  // before qxfile.h: the engine's own types
#include "qxfile.h"
#include "qxplat/exec.h"
#include "qxplat/module.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kTable[] = "CREATE TABLE t(n INTEGER, name TEXT, amount REAL, day TEXT, note TEXT);";

// What a child reports.
struct Result {
    double seconds = -1;
    uint64_t records = 0;
    uint64_t bytes = 0;  // of the database written
    long peak_kb = 0;
    double checksum = 0;
    char note[160] = {0};
};

uint64_t size_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? uint64_t(st.st_size) : 0;
}

// Integer, text, real, date text and a delimited text with commas and
// doubled delimiters; CR LF after each line.
void write_csv(const std::string& path, uint32_t lines) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::exit(1);
    for (uint32_t i = 0; i < lines; ++i)
        std::fprintf(f, "%u,name-%07u,%u.%02u,%04u-%02u-%02u,\"Smith, John \"\"J%u\"\", No. %u\"\r\n", i, i,
                     i / 4, (i % 4) * 25, 1950 + i % 70, 1 + i % 12, 1 + i % 28, i % 1000, i);
    std::fclose(f);
}

// ---------------------------------------------------------------------------
// Ours: the filter loaded by name, called in the driver's order.

struct Import {
    qxplat::HINSTANCE module = 0;
    DCGETDATAFUNCSPROC get = nullptr;
    DCFREEDATAFUNCSPROC release = nullptr;
    IEJOB job{};
    FILESESSION session{};
    NUMFORMAT num{};
    std::vector<IEFIELDDEF> defs;
    std::vector<std::string> names;

    bool open(const std::string& csv, Result& r) {
        module = qxplat::LoadLibrary((qxplat::program_dir() + "/../qxcasd30.so").c_str());
        if (module < 32) {
            std::snprintf(r.note, sizeof r.note, "qxcasd30: %s", qxplat::module_last_error().c_str());
            return false;
        }
        get = reinterpret_cast<DCGETDATAFUNCSPROC>(qxplat::GetProcAddress(module, "DCGETDATAFUNCS"));
        release = reinterpret_cast<DCFREEDATAFUNCSPROC>(qxplat::GetProcAddress(module, "DCFREEDATAFUNCS"));
        if (!get || !release || get(&job.ops)) {
            std::snprintf(r.note, sizeof r.note, "no reading operations");
            return false;
        }
        job.version = IEFILTER_VERSION;
        std::strcpy(job.record_separator, "\r\n");
        std::strcpy(job.field_separator, ",");
        std::strcpy(job.field_delimiter, "\"");
        num.dec_digits = 2;
        session.num_format = &num;
        session.seps.decimal = '.';
        job.session = &session;
        std::string dos = "Z:" + csv;
        for (char& c : dos)
            if (c == '/') c = '\\';
        std::snprintf(job.source_name, sizeof job.source_name, "%s", dos.c_str());
        uint16_t e = job.ops.init(&job);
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

    void close() {
        if (job.ops.cleanup) job.ops.cleanup(&job);
        if (release) release(&job.ops);
        if (module >= 32) qxplat::FreeLibrary(module);
    }
};

bool is_number(const IEFIELDDEF& d) {
    return (d.attr & FA_TYPEMASK) == FA_REAL;
}

void ours_read(const std::string& folder, Result& r) {
    Import im;
    if (im.open(folder + "/BENCH.CSV", r)) {
        uint16_t e = im.each_record(
            r, [] {},
            [&](size_t i, const IEVALUE& v) {
                if (v.attr & IE_NOVALUE) return;
                r.checksum += is_number(im.defs[i]) ? *static_cast<const double*>(v.value)
                                                    : double(std::strlen(static_cast<const char*>(v.value)));
            },
            [] {});
        if (e != 10) std::snprintf(r.note, sizeof r.note, "data preamble: message %u", unsigned(e));
    }
    im.close();
}

void ours_store(const std::string& folder, Result& r) {
    Import im;
    uintptr_t s = QXFILE_NONE, f = QXFILE_NONE;
    std::vector<uintptr_t> fields;
    auto fail = [&](const char* what, uint16_t e) {
        if (!r.note[0]) std::snprintf(r.note, sizeof r.note, "%s: message %u", what, unsigned(e));
    };
    if (uint16_t e = FILEINIT(0, 0, "BENCH", 0, 2048, 64, &s)) {
        fail("FILEINIT", e);
        return;
    }
    if (im.open(folder + "/BENCH.CSV", r)) {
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
            std::string line =
                im.names[i] + (is_number(d) ? ";NUM;" : ";TXT;") + format + ";" + std::to_string(i) + ";0";
            uintptr_t field = QXFILE_NONE;
            uint16_t e = i == 0 ? FILECREATEFILE(s, dos.c_str(), 0, line.c_str(), nullptr, nullptr, nullptr,
                                                 nullptr, &f)
                                : FILEADDFIELD(f, line.c_str(), nullptr, nullptr, nullptr, nullptr, &field);
            if (!e && i == 0) e = FILENUMFIELD(f, 0, &field);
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
                    if (uint16_t n = FILENEW(f)) fail("FILENEW", n);
                },
                [&](size_t i, const IEVALUE& v) {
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
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename().string().rfind("BENCH.", 0) == 0 && e.path().extension() != ".CSV")
            r.bytes += e.file_size();
}

// ---------------------------------------------------------------------------
// Children.

Result ours_in_child(void (*run)(const std::string&, Result&), const std::string& folder) {
    Result r;
    int fds[2];
    if (pipe(fds)) return r;
    auto t = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Result mine;
        run(folder, mine);
        ssize_t n = write(fds[1], &mine, sizeof mine);
        _exit(n == ssize_t(sizeof mine) ? 0 : 1);
    }
    close(fds[1]);
    ssize_t got = read(fds[0], &r, sizeof r);
    close(fds[0]);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    double seconds = std::chrono::duration<double>(Clock::now() - t).count();
    if (got != ssize_t(sizeof r)) {
        r = Result{};
        std::snprintf(r.note, sizeof r.note, "child ended without a report (status %d)", status);
    }
    r.seconds = seconds;
    r.peak_kb = ru.ru_maxrss;
    return r;
}

// The sqlite3 shell with these commands; the last prints the row count.
Result sqlite3_in_child(const std::vector<std::string>& args, const std::string& db) {
    Result r;
    int fds[2];
    if (pipe(fds)) return r;
    auto t = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    r.seconds = std::chrono::duration<double>(Clock::now() - t).count();
    r.peak_kb = ru.ru_maxrss;
    // The count is the last line (pragmas print their answers first).
    while (!out.empty() && out.back() == '\n') out.pop_back();
    r.records = std::strtoull(out.c_str() + (out.rfind('\n') == std::string::npos ? 0 : out.rfind('\n') + 1),
                              nullptr, 10);
    if (db != ":memory:") r.bytes = size_of(db);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::snprintf(r.note, sizeof r.note, "sqlite3 ended with status %d", status);
    return r;
}

void row(const char* phase, const Result& ours, const Result& lite) {
    char q[16] = "-";
    if (ours.seconds > 0 && lite.seconds > 0) std::snprintf(q, sizeof q, "%.2f", ours.seconds / lite.seconds);
    std::printf("%-22s %9.3f %9.3f %7s %10llu %10llu %8.1f %8.1f\n", phase, ours.seconds, lite.seconds, q,
                (unsigned long long)ours.records, (unsigned long long)lite.records, ours.peak_kb / 1024.0,
                lite.peak_kb / 1024.0);
}

}  // namespace

int main() {
    uint32_t n = 1000000;
    if (const char* e = std::getenv("QX_BENCH_RECORDS")) n = uint32_t(std::max(10L, std::atol(e)));
    const std::string folder = std::filesystem::temp_directory_path() / ("qxcsv-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string csv = folder + "/BENCH.CSV";
    write_csv(csv, n);

    Result ours_a = ours_in_child(ours_read, folder);
    Result lite_a = sqlite3_in_child(
        {"sqlite3", ":memory:", kTable, ".mode csv", ".import " + csv + " t", "SELECT count(*) FROM t;"},
        ":memory:");
    const std::string db = folder + "/bench.sqlite";
    Result ours_b = ours_in_child(ours_store, folder);
    Result lite_b =
        sqlite3_in_child({"sqlite3", db, "PRAGMA journal_mode=OFF;", "PRAGMA synchronous=OFF;", kTable,
                          ".mode csv", ".import " + csv + " t", "SELECT count(*) FROM t;"},
                         db);
    const uint64_t csv_bytes = size_of(csv);
    std::filesystem::remove_all(folder);

    std::printf("%u lines, CSV %.1f MiB\n", n, csv_bytes / 1048576.0);
    std::printf("%-22s %9s %9s %7s %10s %10s %8s %8s\n", "phase", "ours (s)", "sqlite3", "ratio", "rec ours",
                "rec sqlite", "peak MiB", "sqlite");
    row("(a) read, :memory:", ours_a, lite_a);
    row("(b) into a file", ours_b, lite_b);
    std::printf("%-22s %9.1f %9.1f %7.2f\n", "(b) file MiB", ours_b.bytes / 1048576.0,
                lite_b.bytes / 1048576.0, lite_b.bytes ? double(ours_b.bytes) / double(lite_b.bytes) : 0.0);
    bool agree = ours_a.records == lite_a.records && ours_b.records == lite_b.records && ours_a.records == n;
    std::printf("record counts %s\n", agree ? "agree" : "DISAGREE");
    for (const auto* r : {&ours_a, &lite_a, &ours_b, &lite_b})
        if (r->note[0]) std::printf("note: %s\n", r->note);
    return agree ? 0 : 1;
}
