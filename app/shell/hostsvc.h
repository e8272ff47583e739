// The records handed to the libraries (REPORTHOST, HOSTCALLBACKS), the
// report callbacks, and the low-level services used all over the main
// program: environment lookup, calls into outside libraries, the machine
// name, the stack check, global blocks, free memory and name nodes.
#pragma once
#include "interp/shellport.h"
#include <cstddef>
#include <cstdint>

#include "qx/hostrec.h"
#include "qx/util_list.h"

extern "C" {

uint16_t MAKEREPORTHOST(REPORTHOST** out);
uint16_t MAKEHOSTCALLBACKS(HOSTCALLBACKS** out);

// The report callbacks (exports 200 to 203).
uint16_t REPFOPEN(REPORTHOST* host, const char* name, uint16_t mode1, uint16_t mode2, FILEOBJECT** out);
uint16_t REPRECORD(REPORTHOST* host, const char* name, uint16_t kind);
uint16_t REPSTATE(REPORTHOST* host, uint16_t change, uint16_t redisplay);
uint16_t REPLISTDATA(REPORTHOST* host, FILEOBJECT* file, const char* path, qxplat::HWND list, uint16_t kind);

// Copies the value of an environment variable (at most 128 bytes including
// its zero) into buffer, which needs 129 bytes; 1 when found, else 0 and an
// empty buffer. The whole name must match, followed by "=".
uint16_t GETENVVAR(const char* name, char* buffer);

// Calls function with the arguments held in words as they would stand on
// the called function's stack (the word at the lowest address belongs to
// the last argument). types lists the count arguments in call order. A
// result of more than 4 bytes of type CDT_VOID is written by the function
// into a return area passed as a last hidden argument, then copied; other
// results store the returned value, exactly length bytes of it. 0, or 166
// when the types do not account for the words.
uint16_t CALLDLLFUNCTION(void (*function)(), const uint16_t* words, uint16_t word_count, int16_t result_length,
                         void* result, const uint8_t* types, uint16_t count, uint8_t result_type);

// The machine name (16 bytes); -1 with DOSERROR set when there is none.
int16_t DOSMACHINENAME(char* buffer);
// 279 when at most 8192 bytes of the thread's stack remain, else 0.
uint16_t CHECKSTACK(void);
// A locked global block: its handle, and its address through pointer (null
// and 0 on failure).
uintptr_t GLOBALALLOCLOCK(uint16_t flags, uint32_t size, void** pointer);
void GLOBALFREEPTR(void* pointer);
// Free global memory and the free bytes of the shell's first four heaps.
uint32_t GETFREEMEMORY(void);

// A name node after after (null: at the head): room, length, a word and a
// byte of 0, then the text and its zero. Null when memory is short.
LISTNODE* INSERTNAMENODE(LISTHEAD* list, LISTNODE* after, const char* text, int16_t length);
// The same; raises 88 instead of answering null.
LISTNODE* INSERTNAMENODEERR(LISTHEAD* list, LISTNODE* after, const char* text, int16_t length);

}  // extern "C"

namespace qx::shell {

// The size of a name node for a text of the given length, and its room.
uint16_t name_node_size(uint16_t length);

}  // namespace qx::shell
