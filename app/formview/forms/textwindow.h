// The text of an external text field edited in the editor's window of its
// own over the text box that shows it (data entry and the form event loop).
#pragma once
#include <cstdint>

#include "formview/forms/forminstance.h"

namespace qx::formview {

// Whether a field's text box shows the text of the file the field names.
bool shows_external_text(BINDINGNODE* node);
// Edits that text in the editor window placed over the object (at_least: no
// smaller than the editor's least size) until the window is closed: 0 or an
// error. *changed is set when the text was written or the field took the
// name it was written under.
uint16_t edit_external_text(FORMINSTANCE* instance, DATAOBJECT* object, BINDINGNODE* node, bool at_least,
                            uint16_t* changed);

}  // namespace qx::formview
