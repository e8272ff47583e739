// Golden pictures of the shell tests: a part of the headless screen
// compared with (or, with QX_UPDATE_GOLDEN=1, written to) a PNG of
// tests/data/shell.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

#include "qxplat/gdi.h"
#include "qxplat/headless.h"
#include "testsupport.h"

namespace shelltest {

// root: the source tree (the tests change the current folder).
inline ::testing::AssertionResult matches_golden(const std::filesystem::path& root, const qxplat::RECT& area,
                                                 const std::string& name) {
    const int w = area.right - area.left, h = area.bottom - area.top;
    const int sw = qxplat::headless::screen_width();
    const uint32_t* screen = qxplat::headless::screen_pixels();
    qxplat::Surface s;
    s.width = w;
    s.height = h;
    s.px.resize(size_t(w) * size_t(h));
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c)
            s.px[size_t(r) * size_t(w) + size_t(c)] =
                screen[size_t(area.top + r) * size_t(sw) + size_t(area.left + c)] & 0xFFFFFFu;
    const std::string golden = (root / "tests" / "data" / "shell" / (name + ".png")).string();
    if (std::getenv("QX_UPDATE_GOLDEN") && !qxplat::save_png(s, golden))
        return ::testing::AssertionFailure() << "cannot write " << golden;
    qxplat::Surface want;
    if (!qxplat::load_png(golden, &want)) return ::testing::AssertionFailure() << "cannot read " << golden;
    if (want.width != w || want.height != h) return ::testing::AssertionFailure() << name << ": size differs";
    size_t diff = 0;
    for (size_t i = 0; i < want.px.size(); ++i) diff += (want.px[i] & 0xFFFFFFu) != (s.px[i] & 0xFFFFFFu);
    if (diff) return ::testing::AssertionFailure() << name << ": " << diff << " pixels differ";
    return ::testing::AssertionSuccess();
}

}  // namespace shelltest
