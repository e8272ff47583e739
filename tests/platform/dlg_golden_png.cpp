// Golden pictures for the dialog tests: a part of the headless screen
// compared with (or, with QX_UPDATE_GOLDEN=1, written to) a PNG of
// tests/data/dialogs. Kept apart: only this file includes the drawing layer.
#include <cstdlib>
#include <string>

#include "qxplat/gdi.h"
#include "testsupport.h"

namespace dlggold {

bool compare_with_golden(const uint32_t* screen, int screen_w, int x, int y, int w, int h, const std::string& name,
                         std::string* why) {
    qxplat::Surface s;
    s.width = w;
    s.height = h;
    s.px.resize(size_t(w) * size_t(h));
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            uint32_t p = screen[size_t(y + r) * size_t(screen_w) + size_t(x + c)];
            s.px[size_t(r) * size_t(w) + size_t(c)] = p & 0x00FFFFFFu;  // the screen holds COLORREFs
        }
    std::string golden = (qxtest::data_dir() / "dialogs" / (name + ".png")).string();
    if (std::getenv("QX_UPDATE_GOLDEN") && !qxplat::save_png(s, golden)) {
        *why = "cannot write " + golden;
        return false;
    }
    qxplat::Surface want;
    if (!qxplat::load_png(golden, &want)) {
        *why = "cannot read " + golden;
        return false;
    }
    if (want.width != w || want.height != h) {
        *why = "size differs";
        return false;
    }
    size_t diff = 0;
    for (size_t i = 0; i < want.px.size(); ++i) diff += (want.px[i] & 0xFFFFFFu) != (s.px[i] & 0xFFFFFFu);
    if (diff) {
        *why = std::to_string(diff) + " pixels differ";
        return false;
    }
    return true;
}

}  // namespace dlggold

namespace dlggold {
// Drawing-layer objects for WM_CTLCOLOR answers in the tests.
uintptr_t solid_brush(uint32_t colorref) { return reinterpret_cast<uintptr_t>(qxplat::CreateSolidBrush(colorref)); }
void text_colour(uintptr_t dc, uint32_t colorref) { qxplat::SetTextColor(reinterpret_cast<qxplat::HDC>(dc), colorref); }
}  // namespace dlggold
