// Golden pictures of the window-utility tests: a part of the headless screen
// compared with (or, with QX_UPDATE_GOLDEN=1, written to) a PNG of
// tests/data/uwin.
#pragma once
#include <string>

#include "screen_golden.h"
#include "testsupport.h"

namespace uwintest {

inline ::testing::AssertionResult matches_golden(const qxplat::RECT& area, const std::string& name) {
    return qxtest::screen_matches_png(area, (qxtest::data_dir() / "uwin" / (name + ".png")).string(), name);
}

}  // namespace uwintest
