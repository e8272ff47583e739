// The item properties dialog of the menu and icon-bar editor.
#include "editors/menu/menued.h"

using namespace qxplat;

extern "C" {

HWND OPENITEMPROPERTIES(MENUCANVASRECORD* canvas, HWND owner, uint16_t create) {
    (void)owner;
    (void)create;
    if (canvas && canvas->properties && IsWindow(canvas->properties)) SetFocus(canvas->properties);
    return canvas ? canvas->properties : nullptr;
}

void SHOWITEMPROPERTIES(HWND dialog, HWND item) {
    (void)dialog;
    (void)item;
}

}  // extern "C"
