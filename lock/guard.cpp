// The network guard file beside a database file.
#include "tables.h"

namespace qxlock {

uint16_t guard_check(const char*) { return 0; }

}  // namespace qxlock
