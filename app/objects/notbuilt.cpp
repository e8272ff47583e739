// The answers of the object model's families not built yet (window
// objects, menus and icon bars, mail): questions about them answer that there
// is none.
#include "objects/objects.h"

namespace qx::objects {

void unbind_variable(VARRECORD*) {}






}  // namespace qx::objects

