// The frame window (class QXV3DATACLASS) and the data windows (class
// QXV3CHILDCLASS), and the private messages of the main window.
#pragma once
#include <cstdint>

#include "interp/shellport.h"
#include "qx/cmdnum.h"
#include "qxplat/user.h"

// Child ids of the MDI client and of the single data window.
enum : int { MDICLIENT_ID = 3244, MDI_FIRSTCHILD = qx::cmd::kWindowFirstListed, DATAWINDOW_ID = 2 };

extern "C" {

qxplat::LRESULT QXWNDPROC(qxplat::HWND hwnd, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);
qxplat::LRESULT QXCHILDPROC(qxplat::HWND hwnd, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);

}  // extern "C"

namespace qx::shell {

// The frame class name in use (QXV3DATACLASS, with the instance number).
const char* frame_class_name();
// True when the window's procedure is the data windows'.
bool is_data_window(qxplat::HWND hwnd);
// The number of print jobs the spooler reported left.
uint16_t spooler_jobs_left();
// A fixed size of the frame's tracking (SET POSITION) or none.
void reset_frame();

}  // namespace qx::shell
