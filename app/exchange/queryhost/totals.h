// Report groups and totals of a query's output: the per-row decisions
// (duplicates, repeated group values, wrapping columns), the group breaks,
// the accumulated totals and their lines.
#pragma once
#include <cstdint>
#include <string>

#include "qx/dmlvalue.h"
#include "qx/query.h"

extern "C" {

// Bits of ROWSTATUS.
enum : uint16_t { ROW_GROUPS = 0x01, ROW_PRINT = 0x02 };
// Kinds of GROUPBREAK.
enum : uint16_t { GB_ROW = 0, GB_FIRST = 1, GB_END = 2 };

uint16_t ROWSTATUS(QUERYRECORD* query, uint16_t* lines);
void MARKPRINTCOLUMNS(QUERYRECORD* query, uint16_t heading_done);
void DISTINCTCHECK(QUERYRECORD* query);
void GROUPBREAK(LISTHEAD* levels, const char* list, uint16_t kind);
void GROUPTOTALS(uint16_t kind, const char* label, const char* list, REPGROUP* level);
void RESETTOTALS(REPTOTAL* total);
void TOTALADD(REPTOTAL* total);
void CLEARREPORTSETUP(void);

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
// The value of a statistic (RS_* bit) of a total.
double total_value(const REPTOTAL* total, uint16_t statistic);
// The report level and the group levels of a report list.
REPGROUP* report_level(LISTHEAD* levels);
// A level's record count.
uint32_t& level_count(const REPGROUP* level);
// Whether the report prints only group and total lines.
bool totals_only(const QUERYRECORD* query);

// The report group whose blocks run now (null: none): its totals answer the
// language's aggregates and its value the GROUP operand.
REPGROUP* current_group();
class CurrentGroup {
public:
    explicit CurrentGroup(REPGROUP* group);
    ~CurrentGroup();
    CurrentGroup(const CurrentGroup&) = delete;
    CurrentGroup& operator=(const CurrentGroup&) = delete;

private:
    REPGROUP* kept_;
};
// An aggregate (RS_* statistic) of the current group: of the total on the
// field, or the one a name gives (field null), or with neither the group's
// record count. 0, 41 when there is no such total; false in *taken when no
// group is current. all: the count takes the rows without a value too.
uint16_t group_aggregate(FIELDREC* field, const char* name, uint16_t statistic, bool all, DMLVALUE* out,
                         bool* taken);
// The current group's value (empty text when none); a text is copied to keep.
DMLVALUE group_value(std::string& keep);

}  // namespace qx::exchange
