// Messages between running copies on one machine.
//
// A copy that listens has a Unix-domain socket "<process id>.sock" in the
// folder "ipc" (mode 0700) of the user's private folder (runtime_dir(),
// qxplat/kernel.h). Another copy's top-level window gets a
// local handle (find_window); SendMessage and PostMessage of message 0x1000
// to it carry the bytes of the global block in wParam: a send waits and the
// block comes back as the receiver left it; a post hands the block over (the
// sender's copy is freed). The receiver gets a block of its own and serves
// the request from its message loop. Peers of another user are refused on
// both sides (their credentials are checked on every connection).
#pragma once
#include <string>

#include "qxplat/wintypes.h"

namespace qxplat::ipc {

// The message whose global block travels between copies.
inline constexpr UINT WM_QXEVENTBLOCK = 0x1000;

// This copy answers other copies from now on; false when the folder or the
// socket cannot be made (or the folder is not this user's own). wait_idle:
// when nothing else can come, the message loop waits for other copies;
// otherwise only while a DDE conversation with another copy is open.
QXPLAT_API bool listen(bool wait_idle = true);
// Stops answering.
QXPLAT_API void stop();
// A local handle for a top-level window of another running copy of this
// user, by class and (when not null) title; null when none is found.
QXPLAT_API HWND find_window(const char* cls, const char* title);
QXPLAT_API bool is_remote(HWND window);
// DDE messages (qxplat/dde.h) go to other copies' windows as well: an
// initiate sent to HWND_BROADCAST reaches every top-level window of every
// copy that listens, whose acknowledgement, sent back, arrives while the
// broadcast waits; the sender's window, atoms and blocks become the
// receiver's own (proxy handle, atoms, GMEM_DDESHARE blocks). When a copy
// ends, each window that talked with it gets WM_DDE_TERMINATE from it.
// The folder of the sockets.
QXPLAT_API std::string folder();

}  // namespace qxplat::ipc
