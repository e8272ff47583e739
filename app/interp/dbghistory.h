// The debugger's history: a tree of call records, each with the statements
// and calls that ran in it, kept within a budget, and the History dialog
// (16062) that lists one record at a time.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qx/program.h"
#include "qxplat/dialogs.h"

namespace qx::interp {

// Entry kinds: a statement, a call (with its record), the END SUB or END
// FUNCTION of a call (added to a statement), a remark; an SQL statement
// carries HK_SQL.
enum : uint8_t { HK_STATEMENT = 1, HK_CALL = 2, HK_RETURN = 4, HK_REMARK = 9, HK_SQL = 0x10 };

// What a statement, a call and the whole history may take.
inline constexpr uint32_t kHistoryStatementCost = 28;
inline constexpr uint32_t kHistoryCallCost = 60;
inline constexpr uint32_t kHistoryBudget = 19939;

struct HistoryCall;

struct HistoryEntry {
    uint8_t kind;
    PROGRAMRECORD* program;
    const PROGRAMLINE* line;
    uint16_t index;  // the statement of the line
    HistoryCall* call;
    uint32_t serial;  // the order entries were made in
};

struct HistoryCall {
    PROGRAMRECORD* program = nullptr;  // the SUB or FUNCTION line (none for the top level)
    const PROGRAMLINE* line = nullptr;
    uint16_t index = 0;
    uint16_t depth = 0;
    uint32_t serial = 0;
    bool finished = false;
    bool incomplete = false;  // older entries were dropped
    HistoryCall* parent = nullptr;
    std::vector<HistoryEntry> entries;
    std::vector<std::unique_ptr<HistoryCall>> children;
};

// History options (bits of the debugger's options).
enum : uint16_t { DBO_HISTEXPANDED = 0x20, DBO_HISTPROCEDURES = 0x40, DBO_HISTCOMMENTS = 0x80 };

void HISTORYRESET();
void HISTORYSTATEMENT(PROGRAMRECORD* program, const PROGRAMLINE* line, uint16_t index, uint8_t kind);
// A procedure was entered at a depth: its record becomes the current one.
void HISTORYCALL(PROGRAMRECORD* program, const PROGRAMLINE* line, uint16_t index, uint16_t depth);
// The END SUB or END FUNCTION of the current call.
void HISTORYRETURN(PROGRAMRECORD* program, const PROGRAMLINE* line, uint16_t index);
// Procedures deeper than depth have ended.
void history_leave(uint16_t depth);

HistoryCall* history_root();
HistoryCall* history_current();
uint32_t history_used();

// The lines the History list shows for a record, with the call each line
// stands for (null for a statement).
struct HistoryLine {
    std::string text;
    HistoryCall* call;
};
std::vector<HistoryLine> history_lines(const HistoryCall* record, uint16_t options);

// The statements begun between two positions of crunched text: colons
// outside quotes, THEN, ELSE and a GOTO directly after an IF's condition.
unsigned count_statement_starts(const char* from, const char* to);
// The statement at an index of a crunched line, turned back into text; the
// columns it takes in the line's text when asked.
std::string statement_text(const char* line, unsigned index, uint16_t* from = nullptr, uint16_t* to = nullptr);

qxplat::BOOL history_procedure(qxplat::HWND w, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);

}  // namespace qx::interp
