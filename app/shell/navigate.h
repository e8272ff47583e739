// Record navigation of the current window: the selection commands of the
// menu, the selection bar and the control keys, the reselection of a record
// by a selection code, the prompts that offer to save a changed record, form
// or file definition, the display group filter's condition and the snapshot
// of a window's selection around a long operation.
#pragma once
#include <cstdint>

#include "qx/fileengine.h"
#include "qx/wincontext.h"

extern "C" {

// The code of the last navigation command (rewind and fast forward read it).
extern uint16_t LASTNAVCODE;

// Navigation commands of SELECTRECORDCMD.
enum : uint16_t {
    NAV_FIRST = 3,
    NAV_REWIND = 4,
    NAV_PREVIOUS = 5,
    NAV_CURRENT = 6,
    NAV_NEXT = 7,
    NAV_FFORWARD = 8,
    NAV_LAST = 9,
    NAV_KEY = 10,
    NAV_FILTER = 11,
    NAV_SHOW = 12,
    NAV_PREVBLOCK = 15,
    NAV_NEXTBLOCK = 16,
    NAV_NEXTFILE = 17,
    NAV_INDEX = 18,
};

// Carries out a navigation command; a navigation code chosen while a rewind
// or fast forward runs is carried out in its place. The last code carried
// out.
uint16_t SELECTRECORDCMD(uint16_t code);
// Moves the current window by a selection code (1 first, 2 last, 4 next,
// 8 previous, 16 current) and shows it: 0, or 10 at the end of the file.
uint16_t SHOWBYCODE(uint16_t code);
// The same, raising any result.
void SELECTBYCODEERR(uint16_t code);
// The table view's selection: the rows of the window follow the code (1
// first, 2 last, 4 and 8 one row, 132 and 136 a screen down and up, 16 the
// current record at the top, 144 and 0 the current record in its row).
// 0, or 10 when no record was read.
uint16_t TABLESELECT(WINDOWCONTEXT* window, uint16_t code);
// Offers to save changes, then reads the current file's record by the code:
// 1 read, 0 none. The ERR form raises 10 when nothing was read.
uint16_t LOADCURRENTRECORD(uint16_t code);
void LOADCURRENTRECORDERR(uint16_t code);
// The save prompt of a changed record or form (kind bits: 1 offer Cancel,
// 0x10 show the changed state first, 0x20 in form view hand No back). 0 when
// nothing was asked, else the answer; Cancel with kind 1 raises 1035.
uint16_t ASKSAVECHANGES(uint16_t kind);
// The save prompt of a changed file definition; Cancel raises 1035.
void ASKSAVEFILEDEF(void);
// The condition dialog for a file's display group filter: 1 when confirmed.
uint16_t ASKCONDITION(FILEOBJECT* file, uint16_t title);
// Replaces the display group condition of a file (empty: none).
void SETGROUPCONDITION(FILEOBJECT* file, const char* text, uint16_t length);

}  // extern "C"

namespace qx::shell {

// The repeat state of a rewind or fast forward: the byte (1 repeated next,
// 2 repeated previous, 0 none) and the steps taken.
struct RepeatState {
    uint8_t kind = 0;
    uint16_t count = 0;
};
extern RepeatState g_repeat;

// Forgets the navigation state (tests).
void reset_navigation();

}  // namespace qx::shell
