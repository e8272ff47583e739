// The screen's resolution and scroll-arrow size, measured once per process.
#include "form_internal.h"
#include "qxplat/gdi.h"
#include "qxplat/user.h"

namespace qxform {
namespace {

struct Display {
    uint16_t ppi_x = 96, ppi_y = 96;
    uint16_t arrow_w = 0, arrow_h = 0;
    Display() {
        if (qxplat::HDC ic = qxplat::CreateIC("DISPLAY", nullptr, nullptr, nullptr)) {
            int x = qxplat::GetDeviceCaps(ic, qxplat::LOGPIXELSX);
            int y = qxplat::GetDeviceCaps(ic, qxplat::LOGPIXELSY);
            // A failed query or a value outside 1..3000 leaves the 96 default, which keeps later
            // divisions by ppi away from zero.
            if (x > 0 && x <= 3000) ppi_x = uint16_t(x);
            if (y > 0 && y <= 3000) ppi_y = uint16_t(y);
            qxplat::DeleteDC(ic);
        }
        // Converts a pixel metric to thousandths of an inch, rounding up; for example 17 px at 96
        // ppi gives (17000 + 95) / 96 = 178. A negative metric counts as 0.
        auto up = [](int px, uint16_t ppi) { return uint16_t((uint32_t(px > 0 ? px : 0) * 1000u + ppi - 1) / ppi); };
        arrow_w = up(qxplat::GetSystemMetrics(qxplat::SM_CXVSCROLL), ppi_x);
        arrow_h = up(qxplat::GetSystemMetrics(qxplat::SM_CYVSCROLL), ppi_y);
    }
};

const Display& display() {
    // Built on the first call only, so the device is queried once and every accessor reads the
    // same values.
    static const Display d;
    return d;
}

}  // namespace

uint16_t screen_ppi_x() { return display().ppi_x; }
uint16_t screen_ppi_y() { return display().ppi_y; }
uint16_t arrow_width_units() { return display().arrow_w; }
uint16_t arrow_height_units() { return display().arrow_h; }

}  // namespace qxform
