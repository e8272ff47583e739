// The run-time core: the callbacks that the evaluation context and the
// libraries call into the main program (each under its own error trap), the
// crunch wrappers, flushing and closing the current window's files, QUIT and
// the ordered shutdown of the application.
#pragma once
#include <cstdint>

#include "interp/interp.h"
#include "qx/dmlvalue.h"
#include "qx/fileengine.h"
#include "qx/wincontext.h"

extern "C" {

// Evaluation-context callbacks: each returns the caught message number or 0.
uint16_t CBIGETCALLBACK(FIELDREC* field, const DMLVALUE* key, uint16_t mode, uint16_t flags, int16_t* out);
uint16_t SQLERRCALLBACK(char* buffer);
uint32_t GAVAILCALLBACK(void);
int16_t PRGOPNCALLBACK(const char* name);
uint16_t SETDBASECALLBACK(const char* text, DATEFORMAT* out);
uint16_t DISKSPCCALLBACK(uint32_t* out, uint16_t drive);

// Crunches a text for the current window's current file into destination
// (mode: the cruncher's flags); raises the error with the cruncher's text.
void CRUNCHEXPR(const char* text, char* destination, uint16_t mode);
// Crunched code back to text: the length.
uint16_t UNCRUNCHEXPR(const char* code, char* destination);

// The current window's files: locks released, files ready for records
// flushed, the others closed.
void FLUSHWINDOWFILES(void);
// Closes the current window's forms and files (ask: offer to save changes).
void CLOSEWINDOWFILES(uint16_t ask);

void STMTQUIT(void);

}  // extern "C"

namespace qx::interp {

// Back to the state before a shutdown (tests).
void reset_runtime();
// FLUSHFILE under its own trap: 0 or the caught error.
uint16_t flush_file_trapped(FILEOBJECT* file);
// The shutdown's release of the other parts: the serial port, the outside
// functions.
void release_subsystems();

}  // namespace qx::interp
