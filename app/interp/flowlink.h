// What the event, run-control and SET statements use of flow control and
// procedures: labels, procedure calls by name, argument blocks, executed
// texts.
#pragma once
#if __has_include("interp/flow.h")
#include "interp/flow.h"
#else
#include <cstdint>

#include "qx/dmlvalue.h"
#include "qx/program.h"

extern "C" {
// These values repeat flow.h's and are compiled only when flow.h cannot be included, so a change
// to either copy must be made to both.
enum : uint16_t { FRAME_GOSUB = 118, FRAME_SUB = 261, FRAME_FUNCTION = 262 };
enum : uint16_t {
    CPN_OTHERPROGRAMS = 0x01,
    CPN_MENUCOMMAND = 0x02,
    CPN_PROGRAMFILE = 0x04,
    CPN_RAISE = 0x08,
    CPN_LOOKUP = 0x10,
};
enum : uint16_t { CPN_BUILTINSTOP = 0xFFFF, CPN_BUILTINDONE = 0xFFFE };
enum : uint16_t { LABEL_LINE = 1, LABEL_PROCEDURE = 2, LABEL_SUBERROR = 4 };
// Only assigns the running flag; it starts no run by itself.
void SETPROGRAMRUNNING(uint16_t flag);
void EXECUTETEXT(void);
PROGRAMLINE* FINDLABEL(PROGRAMRECORD* program, uint16_t mode);
[[noreturn]] void UNDEFINEDNAMEERROR(uint16_t mode);
// Answers 0, CPN_BUILTINSTOP, CPN_BUILTINDONE or an error number; with CPN_RAISE set, errors are
// raised instead of answered.
uint16_t CALLPROCEDUREBYNAME(uint16_t kind, const char* name, uint16_t flags, const char* directory);
uint16_t RUNCOMMANDPROC(const char* name, const char* directory, uint16_t prepared, uint16_t flags);
void NEWARGBLOCK(void);
void FREEARGBLOCK(void* block);
void ENTERPROCEDURE(const char* name);
void BINDPARAMETERS(uint16_t kind);
void LEAVEPROCEDURE(uint16_t kind, uint8_t recrunch);
uint16_t RESETPROCEDURES(void);
uint16_t READPROCNAME(char* buffer);
}  // extern "C"

namespace qx::interp {
// ARGBLOCK stays incomplete in this branch, so code built against it can hold and pass the block
// pointer but cannot read its entries.
struct ARGBLOCK;
ARGBLOCK* current_arg_block();
void add_value_argument(const DMLVALUE& value);
}  // namespace qx::interp
#endif
