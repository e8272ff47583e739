// Preferences of the main program: the settings of the section "Quaxel" in
// the private settings file, held in memory, read at start and written back
// key by key.
#pragma once
#include <cstdint>

#include "qxplat/gdi.h"

extern "C" {

// A font of the preferences: the logical font, its size in points and, for
// the printer font, the print-font flag.
struct FONTSPEC {
    qxplat::LOGFONT font;
    uint16_t size;
    uint16_t flag;
};
extern FONTSPEC PRINTFONT;    // "Font"
extern FONTSPEC DISPLAYFONT;  // "DisplayFont"

// The program editor's colours as numbers of the fifteen-colour table, in
// the order tokens, comments, identifiers, code.
extern uint8_t PROGRAMCOLORS[4];
enum : int { PC_TOKENS = 0, PC_COMMENTS = 1, PC_IDENTIFIERS = 2, PC_CODE = 3 };
// A colour of the fixed table of fifteen (0 black .. 14 purple); black
// beyond it.
qxplat::COLORREF FIFTEENCOLOUR(uint16_t number);

// which: 0 the printer font, 1 the display font.
void PARSEFONTSPEC(const char* text, uint16_t which);
// "face,size,flag,pitch and family,character set"; the length.
uint16_t FORMATFONTSPEC(const FONTSPEC* font, uint16_t which, char* out);

}  // extern "C"

namespace qx::shell {

void reset_prefs();

}  // namespace qx::shell
