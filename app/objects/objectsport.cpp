// The port of the object model to the editors above it.
#include "objects/objectsport.h"

namespace qx::objects {

ObjectsPort g_above{};

}  // namespace qx::objects
