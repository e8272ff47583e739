// The query run and the query's output destination.
#pragma once
#include <cstdint>

#include "qx/fileengine.h"
#include "qx/query.h"
#include "exchange/exchange.h"

extern "C" {

// Runs a query to the output channel's destination (the current output
// kind; name: the new database file's name): the rows output. Errors are
// raised after everything the run made is freed.
uint32_t RUNQUERY(QUERYRECORD* query, const char* name);
// RUNQUERY of the program's query buffer.
uint32_t RUNQUERYBUFFER(void);
// Crunches an attached text of a new file's field into the file's heap,
// replacing the text; on failure the text is dropped, the error shown and given back.
uint16_t CRUNCHFIELDTEXT(FILEOBJECT* file, char** text, uint16_t* length);

// Writes the query as a query SELECT to its destination (kind without the
// append bit, the target name) into the macro being recorded: 0.
uint16_t RECORDQUERYMACRO(QUERYRECORD* query, uint16_t kind, const char* name);
// Puts the query's output text on the clipboard as text: 0, 88 when the
// text cannot be built, 158 when the clipboard cannot be opened or emptied.
uint16_t CLIPBOARDQUERYTEXT(FILEOBJECT* file, QUERYRECORD* query);
// Asks for the name of a new database file into name (80 characters): 0, or 11 when cancelled.
uint16_t QOPTASKNEWFILE(uint16_t help, char* name);

}  // extern "C"

namespace qx::exchange {
// A query run is going on.
extern uint16_t g_running;
}  // namespace qx::exchange
