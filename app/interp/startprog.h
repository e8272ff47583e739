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

#include "interp/interp.h"
#include "qx/namedfile.h"
#include "qx/program.h"

extern "C" {

// The next line after *line that holds anything: 1 with *line and the
// position of its first statement character (indentation stepped over);
// 0 at the end.
uint16_t NEXTPROGRAMLINE(PROGRAMLINE** line, const char** position);

}  // extern "C"
