// The editors' smaller dialogs (Margin Setup, Program Editor Options, Print
// Options, the Paste Item dialogs, the debug dialog), the printing and
// listing of programs and texts, and the Program Command dialogs over the
// command history.
#pragma once
#include <cstdint>

#include "editors/editors.h"
#include "qx/program.h"
#include "qxplat/dialogs.h"

extern "C" {

qxplat::BOOL PROGCMDPROC(qxplat::HWND dialog, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
// lp: a 256-byte buffer: the text to select in, the chosen text out (OEM).
qxplat::BOOL PROGCMDSELPROC(qxplat::HWND dialog, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);

// ---- Dialogs ----
// Margin Setup of the text editor: 1 OK, 0 Cancel.
uint16_t MARGINDIALOG(void);
qxplat::BOOL MARGINPROC(qxplat::HWND dialog, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
// Program Editor Options: colours and tab width.
uint16_t PEOPTDIALOG(void);
qxplat::BOOL PEOPTPROC(qxplat::HWND dialog, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
// Print Options and the printing of the buffer shown: 1 printed, 0 cancelled.
uint16_t PRINTDIALOG(void);
qxplat::BOOL EDPRTPROC(qxplat::HWND dialog, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
// The plain dialog of DEBUG DIALOG: OK ends it with 1, Cancel with 0.
qxplat::BOOL DEBUGDLGPROC(qxplat::HWND dialog, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
// Paste Field: a field of a file open in a data window, as the field's name
// qualified by its file's and a blank (80 bytes out, OEM).
uint16_t PASTEFIELDDIALOG(char* out);
qxplat::BOOL PPASTEPROC(qxplat::HWND dialog, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
// Paste Command (kind 1) and Paste Function (kind 2): 1 with the chosen
// name and a blank in out (at least 64 bytes), else 0.
uint16_t PASTECOMMANDDIALOG(char* out);
uint16_t PASTEFUNCTIONDIALOG(char* out);
qxplat::BOOL PPCOMMPROC(qxplat::HWND dialog, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
qxplat::BOOL PPFUNCPROC(qxplat::HWND dialog, qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);

// ---- Printing and listing (to the output channel) ----
// The header (file name, five blanks, date and time, two empty lines) and
// every line uncrunched; a protected program only the remark of its first line.
void PRGLISTPROGRAM(PROGRAMRECORD* program);
// The header and the marked block's lines of the program shown.
void PRGLISTSELECTION(void);
// The whole text buffer, or the marked block of it, with margins and styles.
void TXPRINTTEXT(void);
void TXPRINTSELECTION(void);
// The styles in force at a display column of a text line.
uint8_t TXBLOCKSTYLE(const PROGRAMLINE* line, uint16_t column);
// Switches the styles of toggles (TLF_UNDERLINE, TLF_BOLD, TLF_ITALIC) by
// output attributes; the new style.
uint8_t TXPRINTSTYLE(uint8_t current, uint8_t toggles);

}  // extern "C"

namespace qx::editors {


}  // namespace qx::editors
