// Report groups and totals of a query's output: the per-row decisions
// (duplicates, repeated group values, wrapping columns), the group breaks,
// the accumulated totals and their lines.
#pragma once
#include <cstdint>
#include <string>

#include "qx/dmlvalue.h"
#include "qx/query.h"
#include "exchange/exchange.h"

extern "C" {

// Bits of ROWSTATUS.
enum : uint16_t { ROW_GROUPS = 0x01, ROW_PRINT = 0x02 };
// Kinds of GROUPBREAK.
enum : uint16_t { GB_ROW = 0, GB_FIRST = 1, GB_END = 2 };

uint16_t ROWSTATUS(QUERYRECORD* query, uint16_t* lines);
void DISTINCTCHECK(QUERYRECORD* query);
void GROUPBREAK(LISTHEAD* levels, const char* list, uint16_t kind);
void GROUPTOTALS(uint16_t kind, const char* label, const char* list, REPGROUP* level);

}  // extern "C"

namespace qx::exchange {

// The accumulators of a total.
struct TotalState {
    double sum = 0, squares = 0, maximum = 0, minimum = 0;
    uint32_t values = 0, rows = 0;
    // Welford's running mean and squared deviations: a variance that never
    // falls below 0 by rounding.
    double mean_rows = 0, deviations_rows = 0;
    double mean_values = 0, deviations_values = 0;
};
TotalState& total_state(const REPTOTAL* total);
// The report level and the group levels of a report list.
REPGROUP* report_level(LISTHEAD* levels);
// A level's record count.
uint32_t& level_count(const REPGROUP* level);
// Whether the report prints only group and total lines.
bool totals_only(const QUERYRECORD* query);

// Makes a group the current one while it lives (current_group() is in the
// exchange face).
class CurrentGroup {
public:
    explicit CurrentGroup(REPGROUP* group);
    ~CurrentGroup();
    CurrentGroup(const CurrentGroup&) = delete;
    CurrentGroup& operator=(const CurrentGroup&) = delete;

private:
    REPGROUP* kept_;
};

}  // namespace qx::exchange
