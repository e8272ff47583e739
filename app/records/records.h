// The records part (the file layer) as the parts above it reach it: the
// file layer's operations, its state and the object reference texts of
// external fields, whole; and from its insides, the engine callbacks other
// parts call directly and the log-on to the lock manager.
#pragma once
#include <cstdint>

#include "qx/fileengine.h"
#include "records/filelayer.h"
#include "records/objectrefs.h"
#include "records/recstate.h"

namespace qx::records {

extern "C" {
// The engine's crunch callback (119): a formula text crunched for a file
// into *code (length bytes); 0 or a message number.
uint16_t CRNCHCALLBACK(const char* text, const uint8_t** code, uint16_t* length, FILEOBJECT* file);
// A field named "field" or "field.file" (the interpreter's host block; 261).
uint16_t FIELDFROMSTRING(const char* text, FIELDREC** out);
}  // extern "C"

// This copy's user in the lock manager (0 before the log-on or after it ended).
uint32_t lock_user();
bool logged_on();

}  // namespace qx::records

extern "C" {

// Logs this copy on at start-up: directory is the -n switch's text (empty
// when none), mode 2. 0, or a message number; 169 and 138 are raised.
uint16_t NETLOCKINIT(const char* directory, uint16_t mode);
// At the end of the program: the frame's client closed, then the log-off.
// The first error.
uint16_t NETLOCKTERM(void);

}  // extern "C"
