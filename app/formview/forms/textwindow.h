// The text of an external text field edited in the editor's window of its
// own over the text box that shows it (data entry and the form event loop).
#pragma once
#include <cstdint>

#include "formview/formview.h"
#include "formview/forms/forminstance.h"

namespace qx::formview {


}  // namespace qx::formview
