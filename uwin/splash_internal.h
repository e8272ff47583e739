// The splash window's class, for the library start.
#pragma once

namespace qx::uwin {

inline constexpr const char* kSplashClass = "QXV3SPLASHCLASS";
// The display is monochrome: the pictures take their black-and-white form.
void set_monochrome(bool mono);

}  // namespace qx::uwin
