// The main program's answers to the file engine: the procedures of the main
// session's slots (exported under their numbers) and the two handed to
// single engine calls. Each returns a message number; 0x400 added means the
// user has already seen the message.
//
// The names are those of the engine's procedure types, so they live in this
// namespace with C linkage; outside it, call them qualified.
#pragma once
#include <cstdint>

#include "qx/fileengine.h"
#include "qx/hostcallbacks.h"
#include "records/records.h"

namespace qx::records {

extern "C" {

// DOS handles.
uint16_t BEFOPENCALLBACK(FILESESSION* session);                                         // 121
uint16_t OPENFAILCALLBACK(FILESESSION* session, uint16_t dos_error, const char* name,
                          uint16_t* retry);                                             // 122
uint16_t AFTOPENCALLBACK(FILESESSION* session);                                         // 123
// Counts the handle closed and gives the close's result back.
uint16_t AFTCLOSCALLBACK(FILESESSION* session, uint16_t result);                        // 124

// Embedded objects (no objects store: 0 at once).
uint16_t OLESAVECALLBACK(FILEOBJECT* file, int32_t record_id);            // 132
uint16_t OLECLOSECALLBACK(FILEOBJECT* file);                              // 133
uint16_t OLEDELETECALLBACK(FILEOBJECT* file, const char* data_file_name); // 134
uint16_t OLECHUCKOUTCALLBACK(FILEOBJECT* file, int32_t record_id);        // 135

// Names and formula texts.
uint16_t BADFIELDNAMECALLBACK(FILEOBJECT* file, FIELDINFO* info, uint16_t error);
uint16_t ISLOCALCALLBACK(FILEOBJECT* file, uint16_t* share_flags);  // 117
uint16_t CRUNCHABLE(const char* text);                              // 118
// CRNCHCALLBACK (119) is declared in records/records.h.
uint16_t UNCRNCHCALLBACK(const uint8_t* code, const char** text, uint16_t* length, FILEOBJECT* file);  // 120
uint16_t SCANFIELDCALLBACK(const uint8_t* code, FILEOBJECT* file, SCANTESTPROC visitor);  // 136
uint16_t PARSETREECALLBACK(const char* text, PARSETREE* out);  // 137
uint16_t PARSETREEFREECALLBACK(PARSETREE* tree);               // 138

// Evaluation and validation.
uint16_t EVALCALLBACK(const uint8_t* code, DMLVALUE* out, const uint8_t** next);  // 125
uint16_t VALCALLBACK(FILESESSION* session, FIELDREC* field, const uint8_t* rest, uint16_t* retry);  // 127

// Locks.
uint16_t RECLOCKCALLBACK(FILESESSION* session, uint16_t error, FILEOBJECT* file, uint16_t* retry);  // 128
uint16_t SYSLOCKFCALLBACK(FILESESSION* session, FILEOBJECT* file, uint16_t* retry);  // 129
uint16_t SYSLOCKSCALLBACK(FILESESSION* session);                                     // 130

// Index problems.
uint16_t DUPINUINDEXCALLBACK(FILESESSION* session, FIELDREC* field, uint16_t* go_on);  // 139
uint16_t DBINDEXFAILCALLBACK(FILESESSION* session, uint32_t unused, uint16_t error, uint16_t number);  // 252
uint16_t INDEXOPENCALLBACK(FILESESSION* session, INDEXREC* index, uint16_t error, uint16_t* go_on);  // 131

// Per call: passwords of an open, progress of an index build.
uint16_t PASSWCALLBACK(FILEOBJECT* file, char* password_area, uint16_t* access);  // 126
uint16_t MAKEINDEXPOLLCALLBACK(uint32_t progress);                                 // 140

// FIELDFROMSTRING (261) is declared in records/records.h.

// Waits hundredths of a second with the lock cursor, letting messages through.
uint16_t LOCKWAIT(uint16_t hundredths);

}  // extern "C"

}  // namespace qx::records
