// Golden pictures of the shell tests: a part of the headless screen
// compared with (or, with QX_UPDATE_GOLDEN=1, written to) a PNG of
// tests/data/shell.
#pragma once
#include <filesystem>
#include <string>

#include "screen_golden.h"
#include "testsupport.h"

namespace shelltest {

// root: the source tree (the tests change the current folder).
inline ::testing::AssertionResult matches_golden(const std::filesystem::path& root, const qxplat::RECT& area,
                                                 const std::string& name) {
    return qxtest::screen_matches_png(area, (root / "tests" / "data" / "shell" / (name + ".png")).string(),
                                      name);
}

}  // namespace shelltest
