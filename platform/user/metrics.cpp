// System metrics and colours of a 96-dpi, true-colour screen (1024x768
// unless the desktop window sets its size).
#include "qxplat/gdi.h"
#include "user_impl.h"

namespace qxplat {

// Answers each metric from fixed values. Only the screen size and the full-screen size read
// screen_shape(), so only they follow the desktop window's size. Any index not listed returns 0,
// the same value some listed metrics return, so a caller cannot tell an unknown index from a real
// 0.
int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN:
            return screen_shape().width;
        case SM_CYSCREEN:
            return screen_shape().height;
        case SM_CXVSCROLL:
            return 17;
        case SM_CYHSCROLL:
            return 17;
        case SM_CYCAPTION:
            return 20;
        case SM_CXBORDER:
            return 1;
        case SM_CYBORDER:
            return 1;
        case SM_CXDLGFRAME:
            return 4;
        case SM_CYDLGFRAME:
            return 4;
        case SM_CYVTHUMB:
            return 17;
        case SM_CXHTHUMB:
            return 17;
        case SM_CXICON:
            return 32;
        case SM_CYICON:
            return 32;
        case SM_CXCURSOR:
            return 32;
        case SM_CYCURSOR:
            return 32;
        case SM_CYMENU:
            return 18;
        case SM_CXFULLSCREEN:
            return screen_shape().width;
        case SM_CYFULLSCREEN:
            // Leaves out one caption height: a 768-pixel screen gives 748, and the 20 matches the
            // SM_CYCAPTION value above.
            return screen_shape().height - 20;
        case SM_CYKANJIWINDOW:
            return 0;
        case SM_MOUSEPRESENT:
            return 1;
        case SM_CYVSCROLL:
            return 17;
        case SM_CXHSCROLL:
            return 17;
        case SM_DEBUG:
            return 0;
        case SM_SWAPBUTTON:
            return 0;
        case SM_CXMIN:
            return 100;
        case SM_CYMIN:
            return 26;
        case SM_CXSIZE:
            return 18;
        case SM_CYSIZE:
            return 18;
        case SM_CXFRAME:
            return 4;
        case SM_CYFRAME:
            return 4;
        case SM_CXMINTRACK:
            return 100;
        case SM_CYMINTRACK:
            return 26;
        case SM_CXDOUBLECLK:
            return 4;
        case SM_CYDOUBLECLK:
            return 4;
        case SM_CXICONSPACING:
            return 64;
        case SM_CYICONSPACING:
            return 64;
        case SM_MENUDROPALIGNMENT:
            return 0;
        case SM_PENWINDOWS:
            return 0;
        case SM_DBCSENABLED:
            return 0;
        case SM_CMOUSEBUTTONS:
            return 3;
        default:
            return 0;
    }
}

// Indexed directly by the COLOR_ constants, so the entry order must follow their values, one slot
// for each index from 0 through COLOR_ENDCOLORS. SetSysColors writes here and every later
// GetSysColor reads the new value.
static COLORREF g_colours[COLOR_ENDCOLORS + 1] = {
    RGB(192, 192, 192),  // scroll bar
    RGB(0, 128, 128),    // background
    RGB(0, 0, 128),      // active caption
    RGB(255, 255, 255),  // inactive caption
    RGB(255, 255, 255),  // menu
    RGB(255, 255, 255),  // window
    RGB(0, 0, 0),        // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(192, 192, 192),  // active border
    RGB(192, 192, 192),  // inactive border
    RGB(255, 255, 232),  // application workspace
    RGB(0, 0, 128),      // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(192, 192, 192),  // button face
    RGB(128, 128, 128),  // button shadow
    RGB(128, 128, 128),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(0, 0, 0),        // inactive caption text
    RGB(255, 255, 255),  // button highlight
};

COLORREF GetSysColor(int index) {
    // An out-of-range index gives 0, which is the same value as black.
    if (index < 0 || index > COLOR_ENDCOLORS) return 0;
    return g_colours[index];
}

BOOL SetSysColors(int count, const int* indices, const COLORREF* colours) {
    // A negative count fails. A count of 0 with null arrays is accepted and still broadcasts the
    // change.
    if (count < 0 || (count && (!indices || !colours))) return FALSE;
    // Invalid indices are skipped one by one without failing the call, so a batch may apply only
    // in part. An index given twice ends with its last colour.
    for (int i = 0; i < count; ++i)
        if (indices[i] >= 0 && indices[i] <= COLOR_ENDCOLORS) g_colours[indices[i]] = colours[i];
    // Every top-level window is told, even when no index was valid, so each can repaint in the
    // current colours.
    SendMessage(HWND_BROADCAST, WM_SYSCOLORCHANGE, 0, 0);
    return TRUE;
}

}  // namespace qxplat
