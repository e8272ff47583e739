// The application's mail: the library binding made at start-up.
#include "exchange/exchange.h"
#include "objects/objects.h"

namespace qx::objects {

uint16_t init_mail() { return LOADMAILLIBRARY(); }

}  // namespace qx::objects
