// The switch of the interpreter's fast paths and run-time caches, read once
// when the process starts.
#include <cstdlib>

#include "interp/fastpaths.h"

namespace qx::interp {

bool g_fast_paths = [] {
    const char* off = std::getenv("QX_NO_FAST_PATHS");
    return !(off && *off && *off != '0');
}();

}  // namespace qx::interp
