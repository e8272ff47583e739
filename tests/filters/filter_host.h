// A test host for import/export filters: loads a filter library by name,
// fills a job and calls the filter's operations in the driver's order. For
// exports it offers an in-memory source, a value-text service and a break
// check that record what the filter asked of them.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "qx/iefilter.h"
#include "qxplat/module.h"
#include "testsupport.h"

namespace qxtest {

// One value as the host keeps it.
struct Cell {
    uint16_t attr = 0;
    std::string text;  // a text value
    double number = 0;
    int32_t whole = 0;  // a long, date or time value
    int16_t small = 0;  // an integer value
};

using Record = std::vector<Cell>;

struct ImportResult {
    uint16_t result = 0;  // 10 after a complete import, else the failing step's
    std::vector<IEFIELDDEF> defs;
    std::vector<std::string> names;
    std::vector<Record> records;
};

// The fields and records an export reads, and a trace of the calls.
struct MemorySource {
    std::vector<IEFIELDDEF> defs;
    std::vector<std::string> names;
    std::vector<Record> records;
    uint32_t fail_preamble_at = 0;   // 1-based record whose preamble fails with 67
    std::vector<std::string> calls;  // "init", "define", "prepare", "preamble", "field", "post", "cleanup"
    std::vector<uint16_t> break_counts;
    size_t break_at = 0;  // 1-based break check that answers 11 (0: none)
    uint32_t value_text_calls = 0;
    std::string text;  // the value-text service's buffer
};

class FilterHost {
public:
    FilterHost();
    ~FilterHost();
    FilterHost(const FilterHost&) = delete;
    FilterHost& operator=(const FilterHost&) = delete;

    bool loaded() const { return module_ >= 32; }
    IEJOB& job() { return host_.job; }
    qxplat::FARPROC proc(const char* name) const;

    // Separators and delimiter of the job.
    void texts(const std::string& field, const std::string& record, const std::string& delimiter);
    // Merge import: the job's field list from these definitions (names kept here).
    void merge_list(const std::vector<IEFIELDDEF>& defs);

    FILTERREGINFO register_library();
    ImportResult import(const std::string& dos_path);
    uint16_t export_to(const std::string& dos_path, MemorySource& source);

private:
    struct HostJob {
        IEJOB job;  // first: the filter's job pointer is the host record's
        MemorySource* source = nullptr;
        uint32_t record = 0, field = 0;
    };
    static HostJob& host_of(IEJOB* job) { return *reinterpret_cast<HostJob*>(job); }

    static uint16_t src_init(IEJOB* job);
    static uint16_t src_define(IEJOB* job, IEFIELDDEF* def);
    static uint16_t src_prepare(IEJOB* job);
    static uint16_t src_preamble(IEJOB* job);
    static uint16_t src_field(IEJOB* job, IEVALUE* value);
    static uint16_t src_post(IEJOB* job);
    static uint16_t src_cleanup(IEJOB* job);
    static uint16_t break_check(IEJOB* job, uint16_t count);
    static const char* value_text(IEJOB* job, const IEVALUE* value, const IEFIELDDEF* def);

    qxplat::HINSTANCE module_ = 0;
    HostJob host_{};
    FILESESSION session_{};
    NUMFORMAT num_format_{};
    uint16_t list_heap_ = 0;
};

// An IEFIELDDEF of the given type and width.
IEFIELDDEF field_def(uint16_t attr, uint16_t width = 0, uint8_t text_case = 0, uint8_t count = 1);

}  // namespace qxtest

namespace qxtest {

// A fresh folder as drive D: and a host with the filter loaded.
class FilterTest : public TempDirTest {
protected:
    void SetUp() override;
    static std::string dos(const std::string& name) { return "D:\\" + name; }
    void write_file(const std::string& name, const std::string& bytes) const;
    std::string read_file(const std::string& name) const;
    FilterHost host;
};

// Columns as "NAME T12" (text) or "NAME N3" (number, "e" with exponent
// marks, "xN" for a count above 1); records as cells joined by "|", an empty
// value as "~" and numbers in %g form.
std::vector<std::string> column_texts(const ImportResult& r);
std::vector<std::string> record_texts(const ImportResult& r);

}  // namespace qxtest
