// Preferences held in memory, their parsers and formatters.
#include "shell/prefs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace qxplat;

namespace {

FONTSPEC default_font(const char* face, uint16_t size) {
    FONTSPEC f{};
    std::strncpy(f.font.lfFaceName, face, sizeof f.font.lfFaceName - 1);
    f.font.lfWeight = 400;
    f.size = size;
    f.font.lfHeight = int16_t(-(size * 96 / 72));
    return f;
}

// The vertical pixels per inch of the screen.
int screen_ppi() {
    int ppi = 96;
    if (HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr)) {
        ppi = GetDeviceCaps(ic, LOGPIXELSY);
        DeleteDC(ic);
    }
    return ppi > 0 ? ppi : 96;
}

}  // namespace

extern "C" {

FONTSPEC PRINTFONT = default_font("Courier New", 10);
FONTSPEC DISPLAYFONT = default_font("MS Sans Serif", 8);
uint8_t PROGRAMCOLORS[4] = {11, 10, 12, 0};

COLORREF FIFTEENCOLOUR(uint16_t number) {
    static const COLORREF table[15] = {
        RGB(0, 0, 0),       RGB(255, 0, 0),     RGB(0, 255, 0),   RGB(0, 0, 255),     RGB(0, 255, 255),
        RGB(255, 255, 0),   RGB(255, 0, 255),   RGB(192, 192, 192), RGB(128, 128, 128), RGB(128, 0, 0),
        RGB(0, 128, 0),     RGB(0, 0, 128),     RGB(0, 128, 128), RGB(128, 128, 0),   RGB(128, 0, 128),
    };
    return number < 15 ? table[number] : table[0];
}

void PARSEFONTSPEC(const char* text, uint16_t which) {
    if (!text) return;
    FONTSPEC& f = which ? DISPLAYFONT : PRINTFONT;
    std::string s = text;
    size_t pos = s.find(',');
    std::string face = s.substr(0, pos);
    std::strncpy(f.font.lfFaceName, face.c_str(), sizeof f.font.lfFaceName - 1);
    f.font.lfFaceName[sizeof f.font.lfFaceName - 1] = 0;
    // The further fields end at a blank or a comma.
    std::string rest = pos == std::string::npos ? "" : s.substr(pos + 1);
    size_t at = 0;
    for (int field = 2; field <= 5; ++field) {
        at = rest.find_first_not_of(" ,", at);
        if (at == std::string::npos) break;
        size_t end = rest.find_first_of(" ,", at);
        long v = std::strtol(rest.substr(at, end == std::string::npos ? std::string::npos : end - at).c_str(),
                             nullptr, 10);
        at = end == std::string::npos ? rest.size() : end;
        switch (field) {
            case 2:
                f.size = uint16_t(v);
                if (which) f.font.lfHeight = int16_t(-(long(f.size) * screen_ppi() / 72));
                break;
            case 3:
                if (!which) f.flag = uint16_t(v & 1);
                break;
            case 4: f.font.lfPitchAndFamily = uint8_t(v); break;
            default: f.font.lfCharSet = uint8_t(v); break;
        }
    }
    if (which) {
        // The face the device chose replaces the one asked for.
        if (HFONT font = CreateFontIndirect(&f.font)) {
            if (HDC ic = CreateIC("DISPLAY", nullptr, nullptr, nullptr)) {
                HGDIOBJ old = SelectObject(ic, font);
                char chosen[32] = {};
                if (GetTextFace(ic, sizeof chosen, chosen) > 0) {
                    std::strncpy(f.font.lfFaceName, chosen, sizeof f.font.lfFaceName - 1);
                    f.font.lfFaceName[sizeof f.font.lfFaceName - 1] = 0;
                }
                SelectObject(ic, old);
                DeleteDC(ic);
            }
            DeleteObject(font);
        }
    }
}

uint16_t FORMATFONTSPEC(const FONTSPEC* f, uint16_t which, char* out) {
    int n = std::snprintf(out, 80, "%s,%u,%u,%u,%u", f->font.lfFaceName, unsigned(f->size),
                          unsigned(which ? 0 : f->flag), unsigned(f->font.lfPitchAndFamily),
                          unsigned(f->font.lfCharSet));
    return uint16_t(n < 0 ? 0 : n);
}

}  // extern "C"

namespace qx::shell {

void reset_prefs() {
    const uint8_t colours[4] = {11, 10, 12, 0};
    std::memcpy(PROGRAMCOLORS, colours, sizeof colours);
    PRINTFONT = default_font("Courier New", 10);
    DISPLAYFONT = default_font("MS Sans Serif", 8);
}

}  // namespace qx::shell
