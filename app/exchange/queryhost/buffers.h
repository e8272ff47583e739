// The query host's own query records (the program's query and update
// buffers and the report query), the files a running query or update walks,
// the optimiser's slot, and the update run.
#pragma once
#include <cstdint>

#include "qx/fileengine.h"
#include "qx/query.h"
#include "exchange/exchange.h"

extern "C" {

struct QOPTAREA;

// Kinds of update records: QK_UPDATE (2) replaces values; these delete the
// target's records or add records to the target.
enum : uint16_t { QK_DELETE_UPDATE = 3, QK_INSERT_UPDATE = 4 };

// Bits of the query host's run flags.
enum : uint16_t {
    RF_UPDATING = 0x0010,    // an update or a query into a database file runs
    RF_QUERYOPT = 0x0040,    // an optimiser area is in use
};
extern uint16_t g_query_flags;

// Step codes of QUERYFILESTEP.
enum : uint16_t { QS_FIRST = 1, QS_NEXT = 4, QS_AFTER_CHANGE = 16 };

// The buffers; errors are raised. The load and save forms read their file
// name (a text of at most 78 characters) at the program pointer.
void LOADQUERYBUFFER(void);
void SAVEQUERYBUFFER(void);
void FREEQUERYBUFFER(void);
void LOADUPDATEBUFFER(void);
void SAVEUPDATEBUFFER(void);
void FREEUPDATEBUFFER(void);
// Frees each buffer that uses a file being closed.
void RELEASEQUERIESOFFILE(FILEOBJECT* file);


// Deletes every node of a list.
void CLEARLIST(LISTHEAD* list);
// Appends a QFILENODE per open file: the current window's, then those of the
// other windows whose names are not listed yet.
void LISTOPENFILES(LISTHEAD* list);
// The active optimiser area: 106 when one is active already.
uint16_t SETQUERYOPT(QOPTAREA* area);
void FREEQUERYOPT(void);
// Compiles the query's condition for the engine (left null when it cannot be).
void COMPILEQUERYCOND(QUERYRECORD* query);
// Positions a file of a query on its first (1) or next (4, or 16 after a
// deleted or re-keyed record) record in its order and range: 1 when a
// record is current, 0 at the end. Raises other errors naming the file.
uint16_t QUERYFILESTEP(FILEOBJECT* file, uint16_t code);
// The optimiser's poll: counts records read and checks the break key; 11 to stop.
uint16_t QUERYPOLL(uint16_t count);

}  // extern "C"

namespace qx::exchange {


// The compiled condition of a query (COMPILEQUERYCOND), or null.
void* compiled_condition(const QUERYRECORD* query);
// Frees the compiled condition of a query.
void forget_condition(const QUERYRECORD* query);

}  // namespace qx::exchange
