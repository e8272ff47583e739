// Placing output on the output channel: LOCATE, EJECT with its keep-together
// test, and the heading every page of a query's output begins with.
#pragma once
#include <cstdint>

extern "C" {

// LOCATE column [, row] at the program pointer (also the '@' item of an
// output list): moves the output position. Raises 27 and 41.
void STMTLOCATE(void);
// EJECT REPORT, or EJECT [GROUP] [lines] at the program pointer (also the
// EJECT item of an output list).
void STMTEJECT(void);
// Starts a new page unless at least lines are left (0: always); with the
// group flag nothing happens while the report closes its last groups.
void EJECTIFLESS(uint16_t lines, uint16_t group);
// Writes the heading of a new page of the current query's output.
void PRINTPAGEHEADING(void);

}  // extern "C"
