// The parts' port: filled by the shell at start-up.
#include "interp/hostport.h"

namespace qx::host {

HostPort g_port{};

}  // namespace qx::host
