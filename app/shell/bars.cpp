// Bar buttons: without the icon bar library no bar is shown, so there is
// nothing to refresh; the calls mark where the bars follow the window.
#include "shell/bars.h"

extern "C" {

void UPDATEICONBAR(uint16_t) {}
void SWITCHREWINDBUTTONS(uint16_t) {}
void ENABLESELECTIONBUTTONS(uint16_t) {}
void RELEASEICONBUTTONS(void) {}

}  // extern "C"
