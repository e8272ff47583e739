// The option dialogs: System Options, Page Setup, Display Options, Messages
// and Function Key Definition.
#pragma once
#include <cstdint>
#include <string>

#include "qxplat/dialogs.h"

extern "C" {

// System Options: 1 OK, 0 Cancel.
uint16_t SYSTEMOPTIONSDIALOG(void);
// Messages: 1 OK, 0 Cancel.
uint16_t MESSAGESDIALOG(void);
// Function Key Definition: 1 OK, 2 OK with the key list shown, 0 Cancel
// (the key texts as they were).
uint16_t FUNCTIONKEYSDIALOG(void);
qxplat::BOOL FKPROC(qxplat::HWND dialog, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);
// Page Setup: 1 OK, 0 Cancel.
uint16_t PAGESETUPDIALOG(void);
qxplat::BOOL FONTPROC(qxplat::HWND dialog, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);

// Display Options: 1 OK, 0 Cancel.
uint16_t DISPLAYOPTIONSDIALOG(void);
qxplat::BOOL ODISPPROC(qxplat::HWND dialog, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);

// The device whose fonts the font lists show: 1 the printer, 0 the screen.
extern uint16_t PRINTERFONTSCHOICE;
// Font-changed bits the recorder reads and clears.
enum : uint8_t { PF_DISPLAYFONTCHANGED = 4, PF_PRINTFONTCHANGED = 8 };
extern uint8_t PRINTINGFLAG;
// Fills a combo box with the faces of the chosen device (request 0) or the
// sizes of a face (1); request 2 gives the print font, 3 the display font,
// the pitch, family and character set of the face.
void FILLFONTLIST(qxplat::HWND target, const char* face, int request);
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
