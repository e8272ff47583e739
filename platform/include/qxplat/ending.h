// Ending on the host's signals. After end_on_signals(), TERM, INT and HUP
// end the program as closing it does: the queue gets the quit message at
// once (every modal loop ends, each wait wakes), message boxes answer their
// default without showing, and the program closes its files on the way out.
// A second signal ends the process at once (it dies by that signal).
#pragma once

#include "qxplat/wintypes.h"

namespace qxplat {

QXPLAT_API void end_on_signals();
// True once a signal asked the program to end.
QXPLAT_API bool end_requested();
// Waits until descriptor fd can be read; false when an end was asked for
// first (or is already asked for).
QXPLAT_API bool wait_readable(int fd);
// True when descriptor fd can be read now (data or its end) without waiting.
QXPLAT_API bool readable_now(int fd);

}  // namespace qxplat
