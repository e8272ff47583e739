// The run-time core: the callbacks that the evaluation context and the
// libraries call into the main program (each under its own error trap), the
// crunch wrappers, flushing and closing the current window's files, QUIT and
// the ordered shutdown of the application.
#pragma once
#include <cstdint>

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
// Writes a file's pending changes; the first error is raised.
uint16_t FLUSHFILE(FILEOBJECT* file);
// Closes the current window's forms and files (ask: offer to save changes),
// and those of every window.
void CLOSEWINDOWFILES(uint16_t ask);
void CLOSEALLWINDOWS(uint16_t ask);

void STMTQUIT(void);
// The ordered shutdown, once, from the frame's close handling.
void APPSHUTDOWN(void);

}  // extern "C"

namespace qx::interp {

// Back to the state before a shutdown (tests).
void reset_runtime();
// FLUSHFILE under its own trap: 0 or the caught error.
uint16_t flush_file_trapped(FILEOBJECT* file);
// The shutdown's release of the other parts: the serial port, the outside
// functions.
void release_subsystems();


// The no-prompt state: while set nothing is asked of the user, as while a
// program runs (the file layer reads it; the parts that run commands
// unattended set it).
extern bool g_no_prompt;

}  // namespace qx::interp
