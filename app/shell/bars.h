// The state of the icon bar's and the selection bar's buttons as the rest of
// the shell asks it to follow the current window. The bars themselves are
// windows of the icon bar library.
#pragma once
#include <cstdint>

extern "C" {

// Refreshes the bar buttons of the kinds asked for (1, 2, 4, 128, 512, 1024).
void UPDATEICONBAR(uint16_t kinds);
// The rewind and fast-forward buttons follow the view.
void SWITCHREWINDBUTTONS(uint16_t view);
// Enables the selection-bar buttons of a mask.
void ENABLESELECTIONBUTTONS(uint16_t mask);
// Releases the pressed icon-bar buttons.
void RELEASEICONBUTTONS(void);

}  // extern "C"
