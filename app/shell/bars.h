// The state of the icon bar's and the selection bar's buttons as the rest of
// the shell asks it to follow the current window (app/shell/iconbars.cpp).
#pragma once
#include <cstdint>

extern "C" {

// Refreshes the bar buttons of the kinds asked for (1, 2, 4, ..., 8192).
void UPDATEICONBAR(uint16_t kinds);
// The rewind and fast-forward buttons follow the view.
void SWITCHREWINDBUTTONS(uint16_t view);
// Enables or disables the selection-bar buttons of a mask (bit 1 << n for
// button n): mode 1 enables them all, else each as the current window allows
// (mode 0: all while the key wait lets the bar interrupt).
void ENABLESELECTIONBUTTONS(uint16_t mask, uint16_t mode = 0);
// Closes the drop-down lists of the icon bar's boxes.
void RELEASEICONBUTTONS(void);

}  // extern "C"
