// Golden pictures: a picture compared with (or, with QX_UPDATE_GOLDEN=1,
// written to) a PNG, taken from a part of the headless screen or of a
// screenshot file.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "qxplat/gdi.h"
#include "qxplat/headless.h"

namespace qxtest {

// picture (colours only) against the PNG golden; name names it in a failure.
inline ::testing::AssertionResult matches_png(const qxplat::Surface& picture, const std::string& golden,
                                              const std::string& name) {
    if (std::getenv("QX_UPDATE_GOLDEN") && !qxplat::save_png(picture, golden))
        return ::testing::AssertionFailure() << "cannot write " << golden;
    qxplat::Surface want;
    if (!qxplat::load_png(golden, &want)) return ::testing::AssertionFailure() << "cannot read " << golden;
    if (want.width != picture.width || want.height != picture.height)
        return ::testing::AssertionFailure() << name << ": size differs";
    size_t diff = 0;
    for (size_t i = 0; i < want.px.size(); ++i)
        diff += (want.px[i] & 0xFFFFFFu) != (picture.px[i] & 0xFFFFFFu);
    if (diff) return ::testing::AssertionFailure() << name << ": " << diff << " pixels differ";
    return ::testing::AssertionSuccess();
}

// The colours of a part of a picture of the given width.
inline qxplat::Surface part_of(const uint32_t* px, int width, const qxplat::RECT& area) {
    qxplat::Surface s;
    s.width = area.right - area.left;
    s.height = area.bottom - area.top;
    s.px.resize(size_t(s.width) * size_t(s.height));
    for (int r = 0; r < s.height; ++r)
        for (int c = 0; c < s.width; ++c)
            s.px[size_t(r) * size_t(s.width) + size_t(c)] =
                px[size_t(area.top + r) * size_t(width) + size_t(area.left + c)] & 0xFFFFFFu;
    return s;
}

// A part of the headless screen against the PNG golden.
inline ::testing::AssertionResult screen_matches_png(const qxplat::RECT& area, const std::string& golden,
                                                     const std::string& name) {
    return matches_png(part_of(qxplat::headless::screen_pixels(), qxplat::headless::screen_width(), area),
                       golden, name);
}

// A part of a screenshot file against the PNG golden.
inline ::testing::AssertionResult shot_matches_png(const std::string& shot, const qxplat::RECT& area,
                                                   const std::string& golden, const std::string& name) {
    qxplat::Surface screen;
    if (!qxplat::load_png(shot, &screen)) return ::testing::AssertionFailure() << "no screenshot " << shot;
    return matches_png(part_of(screen.px.data(), screen.width, area), golden, name);
}

}  // namespace qxtest
