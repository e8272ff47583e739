// The option dialogs: System Options and Messages.
#pragma once
#include <cstdint>

#include "qxplat/dialogs.h"

extern "C" {

// System Options: 1 OK, 0 Cancel.
uint16_t SYSTEMOPTIONSDIALOG(void);
// Messages: 1 OK, 0 Cancel.
uint16_t MESSAGESDIALOG(void);
qxplat::BOOL OPTPROC(qxplat::HWND dialog, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);
qxplat::BOOL OMSGPROC(qxplat::HWND dialog, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);

}  // extern "C"
