// Record-pointer tables: for every result row of a query, a sort key and the
// record numbers of the row's records; sorted in memory, or chunk by chunk
// merged into temporary "QXS" files when they are too many; then walked,
// positioning every file on the row's records again.
#pragma once
#include <cstdint>

#include "qx/fileengine.h"
#include "qx/query.h"
#include "exchange/exchange.h"
#include "qx/util_list.h"
#include "qxplat/wintypes.h"

extern "C" {

// One temporary merge file of a table.
struct RECTABLEFILE {
    uint16_t handle;  // DOS handle, 0 when closed
    char name[80];    // empty when there is no file
};

struct RECORDTABLE {
    LISTNODE link;           // node of the host's list of tables
    LISTHEAD* order;         // the query's order list: one key part per entry
    FILEOBJECT** files;      // the files whose record numbers an entry holds, in query order
    uint16_t file_count;
    qxplat::HGLOBAL block;   // the chunk's entries
    uint8_t* entries;        // the block, locked
    uint8_t* next_free;      // where the next entry goes
    uint8_t** pointers;      // one per entry of the chunk
    uint16_t key_size;
    uint16_t entry_size;     // key size + 4 x file count
    uint16_t id_size;        // 4 x file count
    uint32_t capacity;       // entries a chunk holds
    uint32_t count;          // entries in the current chunk
    uint32_t spilled;        // entries merged into the temporary file
    uint16_t spilled_flag;   // the table lives in a temporary file
    uint8_t* ids;            // after an in-memory sort: the record numbers in sorted order
    uint32_t total;          // entries to be walked
    uint32_t position;       // entries walked
    RECTABLEFILE temp;       // the current merge file
    RECTABLEFILE previous;   // the merge file read during a merge
    uint16_t final_spill;    // the temporary file holds only record numbers
    uint8_t* walk;           // record numbers read ahead from the temporary file, null until the walk
    uint32_t walk_have;      // bytes of them
    uint32_t walk_at;        // bytes taken
};

// The most entries of a chunk and the most bytes of its block; the most
// bytes of an in-memory sort's record numbers.
enum : uint32_t { RT_MAX_ENTRIES = 16377, RT_MAX_BLOCK = 524288, RT_MAX_IDS = 65510 };

// Every operation raises its errors (88 when memory fails).
void RECTABLENEW(uint16_t file_count, LISTHEAD* order, RECORDTABLE** out);
void RECTABLEINIT(RECORDTABLE* table, uint32_t memory);
void RECTABLEADD(RECORDTABLE* table);
void RECTABLESORT(RECORDTABLE* table, uint32_t memory);
// Positions every file on the next row's records: 0, 10 at the end, or the
// error of a file whose record went away meanwhile (the caller skips the row).
uint16_t RECTABLEFETCH(RECORDTABLE* table, uint16_t first);
// The next row's record numbers (file count of them) without positioning: 0 or 10.
uint16_t RECTABLEFETCHIDS(RECORDTABLE* table, uint16_t first, int32_t* out);
void RECTABLEFREE(RECORDTABLE* table);
// 1 when an index of the first query file delivers the order (and is made
// current for it), else 0.
uint16_t ORDERBYINDEX(LISTHEAD* order);

}  // extern "C"
