// File and field information for the language (FILEINFO, FIELDINFO$ and the
// functions that ask about one file: RECCOUNT, EOF, FOUND, NEW, MOD, OPEN,
// SER), and the system and file status reports written to the output channel.
#pragma once
#include <cstdint>

#include "qx/fileengine.h"

extern "C" {

// A number about a file (kinds 0 to 18; true is -1): name "*" answers kind 11
// (the input channel's end flag) and 16 (rows of the form's first repeating
// block); another name is an open file of the current window, an empty one
// the current file. Returns 5 for a name that is not open and 44 without a
// current file (kind 15 answers 0 instead). Header reads raise their errors.
uint16_t GETFILEINFO(const char* name, uint16_t kind, int32_t* out);
// A text about a field (kinds 0 to 8) into out (room for the longest attached
// text and its NUL); kinds above 8 give an empty text.
uint16_t GETFIELDINFO(FIELDREC* field, uint16_t kind, char* out);
// Kinds 16 (record count), 17 (serial counter) and 18 (serial counter, then
// raised by one) read afresh from the data file's header; raises.
int32_t FILEINFOFROMDISK(uint16_t kind, FILEOBJECT* file);

// The status reports, written to the output channel; raise 11 at the break key.
void PRINTSYSTEMSTATUS(void);
void PRINTFILESTATUS(FILEOBJECT* file);
// The block of one file that both reports write.
void PRINTFILEBLOCK(FILEOBJECT* file);
// The file status report's field list.
void PRINTFIELDLIST(FILEOBJECT* file);
// One attached text of a field: kind 0 FRM, 1 VAL, 2 HLP, 3 COM, 6 without
// its name; wrapped after column 65 with an indent of 8 blanks.
void PRINTFIELDTEXT(uint16_t kind, const char* text);

}  // extern "C"
