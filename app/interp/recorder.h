// The statement recorder: statements made from numbered templates (string
// 25000 + n) and their operands, written as lines into a program; and the
// statements that set properties, add objects and call methods.
//
// Names given to the object statements are texts or string ids: a value
// below 0x10000 is a string id (loaded without a ",N" value-list suffix).
#pragma once
#include <cstdint>

#include "qx/dmlvalue.h"
#include "qx/program.h"

extern "C" {

// Kinds of MACSTARTPROGRAM.
enum : uint16_t {
    MSP_MACRO = 0,   // a recorded macro
    MSP_WRITER = 1,  // a program written for the system (bars)
};

// Starts recording into a new hidden program of the file (a full path): the
// program gets the name and one more empty line, its name lock is taken,
// and recording starts with a fresh entry list. A file that cannot be locked
// gives null after the message.
PROGRAMRECORD* MACSTARTPROGRAM(const char* file, uint16_t kind, const void* copy, uint16_t flags);
// Ends recording into the program: pending statements are emitted.
void MACSTOP(PROGRAMRECORD* program);
// The recording program when recording into the given one (or any, given
// none); else null.
PROGRAMRECORD* MACRECORDING(PROGRAMRECORD* program);

// Operands of the statement being recorded (slot: the placeholder number).
void MACTEXT(const char* text, uint8_t slot);
void MACTEXTN(const char* text, uint16_t length, uint8_t slot);
void MACWORD(uint16_t value, uint8_t slot);
void MACLONG(int32_t value, uint8_t slot);
void MACFLOAT(double value, uint8_t slot);
// Completes the statement with template n and emits it; a new entry starts.
// Nothing is recorded while a program runs or when not recording.
void MACSTAT(uint16_t n);
// An inline remark (flag 2) for the statement being recorded.
void MACREMARK(const char* text, uint8_t flags);
// The statement being recorded goes before the last n lines.
void MACSETINSERTPOS(uint16_t n);
// Indentation 0 to 10 of recorded lines (larger levels are ignored).
void MACSETINDENT(uint16_t level);
// Lines of the recording program (0 when not recording).
uint32_t MACCURRENTLINE(void);
// Emits entries not emitted yet.
void MACEMITPENDING(void);
// Declares an auxiliary variable once per recording (1 I%, 2 A$) after the
// recording's procedure line.
void MACDECLARELOCAL(uint16_t bit);
// Lines the recorder could not insert since recording started (too long,
// or no memory): 0 when all went in.
uint16_t MACLOSTLINES(void);

// A property assignment: object path (null: none) . property = value.
// 0, or 41 when a name given as a string id does not load.
uint16_t MACPROPSET(const char* path, uintptr_t property, const DMLVALUE* value);
// SET variable= collection.Add("name","class"); variable, name and class may
// be null.
uint16_t MACADDOBJECT(const char* variable, const char* collection, const char* name, const char* class_name);
// DIM name AS class.
uint16_t MACDIMOBJECT(const char* name, const char* class_name);
// Appends an argument to the list of the next method call; null clears the
// list. 0, 33 (the list would pass 255 characters) or 88.
uint16_t MACADDARG(const DMLVALUE* value);
// object.method(arguments collected); the list is cleared. 0 or 41.
uint16_t MACMETHODCALL(uintptr_t object, uintptr_t method);
// Writes text (length bytes) as the inside of a literal within room
// characters: 0 when it fitted whole; otherwise it was recorded into A$ in
// pieces, the output holding the literal of what is left (maybe empty), and
// the answer is 1. The output needs room bytes.
uint16_t MACSTRINGLITERAL(uint16_t length, uint16_t room, const char* text, char* output);

}  // extern "C"

namespace qx::interp {

// Forgets the recorder's state (tests, shutdown).
void reset_recorder();

}  // namespace qx::interp
