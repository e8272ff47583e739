// The headless display: the default back end and the one every test uses.
// A virtual 1024x768 screen, input scripted at times of the clock, the
// clock itself made virtual on request, and a picture of the screen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "qxplat/wintypes.h"

namespace qxplat::headless {

// Clock. Virtual time moves only when asked to, or when the queue waits for
// the next timer or scripted input (it then jumps there; nothing sleeps).
QXPLAT_API void use_virtual_time(uint32_t start_ms);
QXPLAT_API bool virtual_time();
QXPLAT_API void advance_time(uint32_t ms);
QXPLAT_API uint32_t time_now();

// Input at times of the clock (absolute milliseconds).
QXPLAT_API void key_at(uint32_t t, unsigned vk, bool down);
QXPLAT_API void press_at(uint32_t t, unsigned vk);  // down, then up
// A character typed that has no key of its own (an ANSI byte): WM_CHAR to the
// focus window.
QXPLAT_API void char_at(uint32_t t, uint8_t ansi);
QXPLAT_API void mouse_at(uint32_t t, int x, int y);
// button: 0 left, 1 right, 2 middle; screen coordinates.
QXPLAT_API void button_at(uint32_t t, int button, bool down, int x, int y);
QXPLAT_API void click_at(uint32_t t, int x, int y);  // left down and up
// A turn of the mouse wheel by lines (up when positive): the window under
// the point scrolls by as many lines.
QXPLAT_API void wheel_at(uint32_t t, int lines, int x, int y);
// A host that gives characters of its own keyboard layout (char_at): keys
// then make only control characters and those typed with Alt.
QXPLAT_API void set_host_text_input(bool on);
QXPLAT_API size_t pending_input();
QXPLAT_API void clear_input();

// What the program did to the user.
QXPLAT_API std::vector<unsigned> beeps();
QXPLAT_API void clear_beeps();
QXPLAT_API bool caret_visible();  // shown and in the lit half of its blink
QXPLAT_API SIZE caret_size();     // of the caret last created (0, 0 when none)
QXPLAT_API HCURSOR current_cursor();

// The colour depth the display reports (GetDeviceCaps BITSPIXEL; 24, or 1
// for a monochrome display). reset() goes back to 24.
QXPLAT_API void set_display_depth(int bits);

// Back to the state of a fresh process: every window, class, message,
// timer, hook, menu, accelerator table, clipboard datum and scripted input
// gone; keys up; real time.
QXPLAT_API void reset();

// The screen: 32-bit 0x00BBGGRR pixels (COLORREFs), row by row.
QXPLAT_API int screen_width();
QXPLAT_API int screen_height();
// A new size of the screen (1024x768 at first): the desktop takes it, a
// window that filled the screen fills it again, a maximised one is
// maximised anew, and everything is drawn again.
QXPLAT_API void set_screen_size(int width, int height);
QXPLAT_API const uint32_t* screen_pixels();
// The same pixels for the drawing layer to draw into.
QXPLAT_API uint32_t* screen_buffer();
QXPLAT_API bool write_png(const char* path);
// A screen nobody looks at (no display, no picture of it asked for): windows
// are not painted; what would be painted is taken as painted.
QXPLAT_API void set_unseen(bool unseen);
QXPLAT_API bool unseen();

}  // namespace qxplat::headless
