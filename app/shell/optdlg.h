// The option dialogs: System Options and Messages.
#pragma once
#include <cstdint>
#include <string>

#include "qxplat/dialogs.h"

extern "C" {

// System Options: 1 OK, 0 Cancel.
uint16_t SYSTEMOPTIONSDIALOG(void);
// Messages: 1 OK, 0 Cancel.
uint16_t MESSAGESDIALOG(void);
qxplat::BOOL OPTPROC(qxplat::HWND dialog, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);
qxplat::BOOL OMSGPROC(qxplat::HWND dialog, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);

// Shows a margin (millimetres) in the unit of the preferences (Usecm: cm,
// else inches) with two decimals and the current separators.
void SHOWMARGIN(qxplat::HWND dialog, int item, double mm);

}  // extern "C"

namespace qx::shell {

// The text of a margin in the current unit, and a margin text back in
// millimetres (no number: 0).
std::string margin_text(double mm);
double margin_from_text(const char* text);

}  // namespace qx::shell
