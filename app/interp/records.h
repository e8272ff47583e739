// The file and record statements and what they share: the FILE and INDEX
// clauses, filters set by WHERE, selection of records by condition with key
// ranges, ordering indexes and deleting a file's records.
#pragma once
#include <cstdint>
#include <string>

#include "qx/dmlvalue.h"
#include "qx/fe_storage.h"
#include "qx/fileengine.h"

extern "C" {

// The open file named by FILE name at the program pointer (40, 5), or the
// current file (44).
FILEOBJECT* PARSEFILECLAUSE(void);
// The index of INDEX key at the program pointer (null: storage order); without
// the clause null when no file is given, else the file's current index.
INDEXREC* PARSEINDEXCLAUSE(FILEOBJECT* file);
// WHERE condition: the file's filter; otherwise its filter is cleared.
void PARSEOPTWHERE(FILEOBJECT* file);
// Sets the filter of the one file the condition at the program pointer uses
// (an empty condition removes it); keyword: a token that may end it.
void SETFILTERFROMSTMT(FILEOBJECT* file, uint16_t keyword);
// Builds an ordering index from the field list at the program pointer.
void MAKEORDERINDEX(FILEOBJECT* file, uint16_t descending, INDEXREC** out);

// Selection by condition. Modes: 1 first, 2 last, 4 next, 8 previous, with
// 0x10 counting as first, 0x4000 no progress counting, lock bits 0x100/0x200.
// 1 when a record that satisfies the file's condition was read, else 0.
uint16_t READRECORDRETRY(FILEOBJECT* file, const KEYIMAGE* key, uint16_t mode, uint16_t option);
// Reads one record within the file's selection range: 1 read, 0 none.
uint16_t READINRANGE(uint16_t mode, uint16_t option, const KEYIMAGE* key, FILEOBJECT* file);
// The current record's key field against a bound: <0 below, 0, >0 above.
int16_t COMPAREWITHBOUND(uint16_t pattern, const DMLVALUE* bound, FILEOBJECT* file);
// Fills the selection ranges (flags 0: the range of READINRANGE) from the
// top-level AND conjuncts of a crunched condition; files joined by
// field = field go to links (flags non-zero).
void SCANCONDFIELDS(char* condition, uint16_t flags, LISTHEAD* links);
// Nonzero when the file's current record satisfies its filter (or it has none).
uint16_t TESTFILECONDITION(FILEOBJECT* file);
// Deletes the records of a file that pass its filter (all of them at once
// when it has none).
uint16_t DELETEFILERECORDS(FILEOBJECT* file);
// Writes a file's pending record and index changes.
uint16_t FLUSHFILE(FILEOBJECT* file);

}  // extern "C"

namespace qx::interp {

// The share word the next file or form open uses (8 by default) and the one
// the last OPEN FILE or OPEN FORM used.
extern uint16_t g_share_mode;
extern uint16_t g_last_open_share;

// The crunched filter text of a file (empty when it has none).
std::string file_filter(FILEOBJECT* file);
// Sets or (empty text) removes a file's filter.
void set_file_filter(FILEOBJECT* file, const std::string& crunched);

// Tests: called with each record tested against a filter.
extern void (*g_selection_test_hook)(FILEOBJECT* file);

// The least file information of EOF, FOUND and RECCOUNT for the evaluator
// while no fuller one is installed.
void install_record_functions();

}  // namespace qx::interp
