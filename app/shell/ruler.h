// The editor's ruler: a strip along the top of the editor window with a tick
// for every column, markers for the two margins of the block at the caret,
// and a click that moves the nearer margin and re-wraps the block.
#pragma once
#include <cstdint>

#include "qxplat/user.h"

extern "C" {

// The editor window (0 while there is none) and the ruler shown over it.
extern qxplat::HWND HWNDEDITOR;
extern qxplat::HWND HWNDRULER;
// Text rows the ruler covers: 2 while shown, 0 when hidden.
extern uint16_t RULERROWS;

// n > 0 shows the ruler when it is not shown (146 reported when it cannot be
// made), n <= 0 takes it away.
void SHOWRULER(int16_t n);
void REDRAWRULER(void);
qxplat::LRESULT RULPROC(qxplat::HWND hwnd, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);

}  // extern "C"

namespace qx::shell {

// Registers the ruler's window class (start-up); false when it cannot be.
bool register_ruler_class(qxplat::HINSTANCE instance);
void unregister_ruler_class(qxplat::HINSTANCE instance);
// Forgets the editor window and the ruler (tests, shut-down).
void reset_ruler();
// The column a click at x names: x over the character width plus the first
// visible column.
uint16_t ruler_column(int x);
// Moves the margin nearer to a column: the left one when the column lies left
// of the middle of the two, the right one when right of it; 1 when a margin
// changed.
uint16_t move_nearer_margin(uint16_t* left, uint16_t* right, uint16_t column);

}  // namespace qx::shell
