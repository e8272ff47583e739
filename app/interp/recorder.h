// The statement recorder: statements made from numbered templates (string
// 25000 + n) and their operands, written as lines into a program; and the
// statements that set properties, add objects and call methods.
//
// Names given to the object statements are texts or string ids: a value
// below 0x10000 is a string id (loaded without a ",N" value-list suffix).
#pragma once
#include <cstdint>

#include "interp/interp.h"
#include "qx/dmlvalue.h"
#include "qx/program.h"

namespace qx::objects::core {
struct OBJECT;
}

extern "C" {

// Set while recorded statements get remarks naming their action.
extern uint8_t MACREMARKS;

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
// The statement being recorded goes before the last n lines.
void MACSETINSERTPOS(uint16_t n);
// Indentation 0 to 10 of recorded lines (larger levels are ignored).
void MACSETINDENT(uint16_t level);
// Lines of the recording program (0 when not recording).
uint32_t MACCURRENTLINE(void);
// Emits entries not emitted yet.
void MACEMITPENDING(void);
// Lines the recorder could not insert since recording started (too long,
// or no memory): 0 when all went in.
uint16_t MACLOSTLINES(void);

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

// Records the statements that make an object's state again (its properties
// and, for a container, its children), each path beginning with parameter.
// The program-running state is off meanwhile. 0 or the object's error.
uint16_t OBJWRITECODE(const char* parameter, qx::objects::core::OBJECT* object);

// After a program run ended while recording: the recording program becomes
// current again.
void MACSHOWRECORDING(void);

// The position of node in a list (from 0), or -1.
int32_t LISTINDEXOF(const LISTHEAD* list, const LISTNODE* node);
// Joins the names of a list's entries (name nodes) with "," into buffer,
// stopping before a name that would pass maximum characters.
char* JOINNAMELIST(const LISTHEAD* list, char* buffer, uint16_t maximum);

}  // extern "C"

namespace qx::interp {

// Forgets the recorder's state (tests, shutdown).
void reset_recorder();
// The text of a command line about to run (recorded when it records
// nothing else).
void note_command_line(const char* text);
// Statement text run by a user action (a form's button) recorded as a
// command line while no program runs.
void record_statement_text(const char* text);

}  // namespace qx::interp
