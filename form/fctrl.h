// Run-time list and combo controls: the state of one handled message and
// the capture loop the mouse tracking shares.
#pragma once
#include <functional>

#include "qxplat/user.h"
#include "render.h"

namespace qxform {

// Timer of the list's scroll-bar repeat and of the tracking outside the rows.
inline constexpr qxplat::UINT kListTimer = 135;

// Key flags of the handlers.
enum : uint16_t { KF_SHIFT = 0x04, KF_CTRL = 0x08 };
uint16_t key_flags();

// Whether the left mouse button is down now.
bool button_held();

// Follows the mouse while the left button is held, the window capturing it:
// the window's mouse moves and timer messages go to `step`, key messages
// are dropped and anything else is dispatched. Ends at the release, or when
// nothing more can arrive.
void track_mouse(qxplat::HWND wnd, const std::function<void(const qxplat::MSG&)>& step);

}  // namespace qxform
