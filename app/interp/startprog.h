// Programs that build a menu bar or an icon bar: written through the
// statement recorder, and checked on loading for exactly the shape the
// writer gives them.
//
// A named program (MNxxx.QXP, IBxxx.QXP):
//
//     SUB main()
//     IF MenuBars.Exists("NAME") THEN
//        MenuBars("NAME").Delete()
//     END IF
//
//     CALL NAME()
//     MenuBars("NAME").SetActive()
//     MenuBars("NAME").SetCurrent()
//     END SUB
//
//     SUB NAME() :REM date of writing
//     ...definitions...
//     END SUB
//
// The start programs MNSTART.QXP and IBSTART.QXP hold the procedure alone.
// The definitions: a DIM of the bar's variable, DIMs of the item variables,
// then property assignments and Add calls on declared objects (and the
// lines that build a long text in A$).
#pragma once
#include <cstdint>

#include "qx/namedfile.h"
#include "qx/program.h"

extern "C" {

// Kinds of bar.
enum : uint16_t { BARKIND_ICONBAR = 0, BARKIND_MENUBAR = 1 };

// Writes the definitions through the recorder; 0 or a message number.
typedef uint16_t (*BARCODEGENERATOR)(void* parameters);

// Writes the program of a bar into the file (a full path): the frame of
// lines above around what the generator records (only the procedure for a
// default program). 1 when it was written and saved, the result record then
// holding the program's name record; else 0 after the error was reported.
uint16_t WRITESTARTPROGRAM(NAMEDFILELOCK* result, const char* path, BARCODEGENERATOR generator, void* parameters,
                           uint16_t kind, uint16_t default_program);
// 0 when the program has exactly the written shape, else 1 (2 for the
// start programs). The procedure name, as the program writes it, goes into
// name (16 bytes) when the procedure line was reached.
uint16_t READSTARTPROGRAM(uint16_t kind, char* name, PROGRAMRECORD* program);
// The next line after *line that holds anything: 1 with *line and the
// position of its first statement character (indentation stepped over);
// 0 at the end.
uint16_t NEXTPROGRAMLINE(PROGRAMLINE** line, const char** position);

}  // extern "C"
