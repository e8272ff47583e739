// The text of an external text field edited in the editor's window of its
// own, placed over the text box that shows it: a text written back makes the
// box show it afresh, and a text written under another name gives the field
// that name.
#include "formview/forms/textwindow.h"

#include <cstring>
#include <string>

#include "formview/forms/entry.h"
#include "formview/forms/forms.h"
#include "formview/forms/rows.h"
#include "formview/formviewport.h"
#include "ports/common.h"
#include "qx/msgnum.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/user.h"

using namespace qxplat;
using namespace qx::host;

namespace qx::formview {

namespace {

// The name the field holds, without its trailing blanks.
std::string field_file_name(BINDINGNODE* node) {
    std::string name =
        node->value_held && node->value_text ? std::string(node->value_text, node->value_length) : "";
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

bool same_file(const std::string& a, const std::string& b) {
    char full_a[128] = {}, full_b[128] = {};
    std::strncpy(full_a, a.c_str(), sizeof full_a - 1);
    std::strncpy(full_b, b.c_str(), sizeof full_b - 1);
    PATHMAKEFULL(full_a, 1);
    PATHMAKEFULL(full_b, 1);
    return STRCOMPAREI(full_a, full_b) == 0;
}

}  // namespace

bool shows_external_text(BINDINGNODE* node) {
    const char* text = nullptr;
    size_t length = 0;
    return node && (node->binding.flags & DBF_KIND) == DBK_FIELD && external_text(node, &text, &length);
}

uint16_t edit_external_text(FORMINSTANCE* fi, DATAOBJECT* object, BINDINGNODE* node, bool at_least,
                            uint16_t* changed) {
    WINDOWCONTEXT* w = fi ? fi->owner : nullptr;
    if (!w || !w->window || !node) return qx::msg::kProblemOpeningWindow;
    const std::string name = field_file_name(node);
    // The client area over the object, room made for the editor's scroll
    // bars, on the screen.
    RECT r = data_object_rect(fi, object);
    int width = r.right - r.left, height = r.bottom - r.top;
    if (!at_least) {
        width += GetSystemMetrics(SM_CXVSCROLL);
        height += GetSystemMetrics(SM_CYHSCROLL);
    }
    POINT at{r.left, r.top};
    ClientToScreen(w->window, &at);
    const RECT area{at.x, at.y, at.x + width, at.y + height};
    std::string written;
    const bool saved = qx::formview::g_above.edit_text_file(name.c_str(), area, at_least, &written);
    if (!written.empty() && !same_file(written, name)) {
        // Written under another name: the field names that file now.
        if (uint16_t e = STOREFORMVALUE(fi, node, written.c_str(), uint16_t(written.size()), 0)) return e;
        *changed = 1;
    } else if (saved) {
        CLEAROBJECTEXT(fi, node);
        if (fi->external_data)
            if (uint16_t e = READOBJECTEXT(fi, node, 0)) return e;
    }
    if (saved) *changed = 1;
    node->binding.flags |= DBF_VALUECHANGED;
    return PAINTFORMPARTS(fi, 0x17E0);
}

}  // namespace qx::formview
