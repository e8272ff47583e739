// The switch of the interpreter's fast paths and run-time caches.
#pragma once

namespace qx::interp {

// Whether the interpreter takes its fast paths and run-time caches (true, as
// shipped) or none of them, every statement, expression and binding then
// going its general way: QX_NO_FAST_PATHS=1 in the environment when the
// process starts turns them off. Both ways give the same results; the
// differential check of the interpreter runs programs both ways to prove it.
extern bool g_fast_paths;

}  // namespace qx::interp
