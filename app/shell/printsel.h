// The Print command of the menus: the Print Selection dialog and the
// printing of what was chosen in it.
#pragma once
#include <cstdint>

#include "qxplat/dialogs.h"

extern "C" {

// Runs Print Selection and prints the choice: 0 cancelled, 1 printed, 3
// printed with the main window minimised meanwhile. Errors are raised.
uint16_t PRINTCOMMAND(void);
qxplat::BOOL PTYPEPROC(qxplat::HWND dialog, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);
// Prints a choice of the dialog (101 record or form ... 109 output window).
void PRINTSELECTION(uint16_t choice, uint16_t minimize, qxplat::HWND output);

}  // extern "C"

namespace qx::shell {

// The kind the Print Selection dialog chose last (101 ... 109), and the
// directory or disk file that print took (for the recorder).
uint16_t last_print_choice();
const char* last_printed_name();

}  // namespace qx::shell
