// Window contexts: creating them, making one current, and running a
// procedure with another context current for the length of one call.
#pragma once
#include <cstdint>

#include "qx/hostrec.h"
#include "qx/wincontext.h"
#include "qxplat/wintypes.h"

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
// Switches the current window's view (1 table, 2 record, 4 page, 8 form).
void SETVIEWMODE(uint16_t view);
// Clears the current window's text area and shows its record again.
void REDISPLAYCURRENT(void);
// Shows a window's record again (or reselects its table by code + 0x10).
void REDISPLAYWINDOW(uint16_t code, WINDOWCONTEXT* context);
// On activation the focus goes to the window's edit control, else a shown
// form redraws its focus mark.
void FOCUSWINDOWCONTROL(uint16_t activating, WINDOWCONTEXT* context);

// The host callbacks (HOSTCALLBACKS) and the events they raise.
uint16_t MDIOBREGISTERCALLBACK(uint16_t class_id, const char* name, QXOBJHANDLE* out, qxplat::HWND window);
void DEREGISTERCALLBACK(QXOBJHANDLE* object);
void QOBEVCALLBACK(QXOBJHANDLE object, uint16_t slot);
void EVARGWORDCALLBACK(void* arguments, uint16_t word);
// 1 when the event procedure set its Cancel argument, else 0.
uint16_t RAISEUNQCANCELEVENT(QXOBJHANDLE object, uint16_t slot);
// 0, or the error caught while the event procedure ran.
uint16_t RAISEACTIVATEEVENT(QXOBJHANDLE object, uint16_t slot);
// The depth of activation events running, and the in-activation flag.
extern uint16_t ACTIVATIONDEPTH;
extern uint16_t INACTIVATION;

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
// Closes a context's forms and files (asking to save) with it current.
void close_context_files(WINDOWCONTEXT* context);
// The procedures other parts run under a window's context.
uint16_t switched_paint(void* paint);          // a PAINTSTRUCT
uint16_t switched_size(void* size);            // the new client size, MAKELONG(width, height)
uint16_t switched_hscroll(void* request);      // a ScrollRequest
uint16_t switched_vscroll(void* request);
struct ScrollRequest {
    qxplat::HWND window;
    int16_t code;
    int16_t position;
};
// True when the display-font layout of a context is active.
bool display_font_layout(const WINDOWCONTEXT* context);
// Back to no switch in progress (tests).
void reset_contexts();
// The crosstab window the crosstab library registered, kept as the frame's
// property of the integer atom 1952; null when none is open.
qxplat::HWND crosstab_window();

}  // namespace qx::shell
