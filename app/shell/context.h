// Window contexts: creating them, making one current, and running a
// procedure with another context current for the length of one call.
#pragma once
#include <cstdint>

#include "qx/wincontext.h"

extern "C" {

typedef uint16_t (*CONTEXTPROC)(void* argument);

// Runs procedure(argument) with context current and puts the previous one
// back, also when the procedure raises (the error is then raised again).
// 467 without calling when another switch is active; on the current context
// itself the procedure runs directly.
uint16_t WITHWINDOWCONTEXT(WINDOWCONTEXT* context, CONTEXTPROC procedure, void* argument);
// Copies the flags that follow the user from a context into CURWINDOW.
void CARRYWINDOWFLAGS(WINDOWCONTEXT* from);
// Makes a context current and active.
void ACTIVATEWINDOWCONTEXT(WINDOWCONTEXT* context);

}  // extern "C"

namespace qx::shell {

// Adds a context to WINDOWLIST, set up as a new data window's (from the
// current context, when there is one); null when memory runs out.
WINDOWCONTEXT* new_window_context(qxplat::HWND window, uint16_t text_rows);
// Frees a context's text area and open-file list and removes it from the
// list; the frame context becomes current when it was.
void free_window_context(WINDOWCONTEXT* context);
// The context a window keeps in its first window long.
WINDOWCONTEXT* window_context(qxplat::HWND window);

}  // namespace qx::shell
