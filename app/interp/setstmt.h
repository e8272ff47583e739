// SET and the utility statements DEBUG, BREAK, PANEL, RENAME, COPY and
// DELETE: the run-time settings a program changes, with their ranges, and
// the file operations over wildcards.
#pragma once
#include "interp/interp.h"

extern "C" {

void STMTSET(void);
void STMTDEBUG(void);
void STMTBREAK(void);
void STMTPANEL(void);
void STMTRENAME(void);
void STMTCOPY(void);
void STMTDELETE(void);

}  // extern "C"
