// What the output window's store and its window procedure share.
#pragma once
#include <cstdint>

#include "qx/outwin.h"
#include "qxplat/user.h"

namespace qx::uwin {

inline constexpr const char* kOutputClass = "QXV3OUTPUTCLASS";
inline constexpr const char* kStatusClass = "QXV3STATUSCLASS";
inline constexpr uint32_t kStoreStep = 4000;
inline constexpr uint16_t kObjectClassOutputWindow = 26341;  // "OutputWindow"
// Properties of the output-window ring.
inline constexpr const char* kRingFirst = "WLFP";
inline constexpr const char* kRingNext = "WLNP";
inline constexpr const char* kRingPrev = "WLPP";
inline constexpr const char* kRingMdi = "WLMP";

// The record of an output window (window long 0), null for none.
OUTPUTRECORD* record_of(qxplat::HWND window);
// The owner whose ring holds the window.
qxplat::HWND ring_owner(qxplat::HWND window);
void ring_unlink(qxplat::HWND window);
// Placement memory: the position of the last output window created.
void remember_place(int x, int y);

// Shows or hides the scroll bars as the content needs, with their positions.
void update_scroll_bars(qxplat::HWND window, OUTPUTRECORD* r);
// Invalidates one row of the view (0 = the top row).
void invalidate_row(qxplat::HWND window, const OUTPUTRECORD* r, int row);

// The icon of minimised output windows and the accelerator table of the popups.
qxplat::HICON library_icon();
qxplat::HACCEL output_accelerators();

// Registers the status bar's class (with the output windows').
bool register_status_class();

}  // namespace qx::uwin
