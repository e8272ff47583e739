// What other parts read and mark of the forms shown in windows: the names
// and the current page that the operands FORM, REPORT and PAGE read, a
// change counted on a window's form, its refresh mark, and the page size
// used when the printer gives none.
#include <cstring>
#include <string>

#include "records/records.h"
#include "formview/forms/forminstance.h"
#include "formview/forms/forms.h"
#include "formview/views.h"
#include "formview/formviewport.h"

namespace qx::formview {

namespace {

FORMINSTANCE* instance_of(WINDOWCONTEXT* window) {
    return window ? static_cast<FORMINSTANCE*>(window->form) : nullptr;
}

}  // namespace

std::string form_name_text(bool report) {
    FORMRECORD* form = report ? (REPORTFORM ? REPORTFORM->form : nullptr) : window_form_record(records::current_window());
    char name[80] = {};
    if (!form || GETFORMNAME(form, name, sizeof name)) return std::string();
    std::string text = name;
    if (size_t slash = text.find_last_of("\\/:"); slash != std::string::npos) text.erase(0, slash + 1);
    if (size_t dot = text.find('.'); dot != std::string::npos) text.erase(dot);
    return text;
}

int16_t form_page_number() {
    FORMINSTANCE* fi = instance_of(records::current_window());
    if (!fi || !fi->form || !fi->current_page) return 0;
    int16_t n = 1;
    for (LISTNODE* p = fi->form->pages.first; p; p = p->next, ++n)
        if (reinterpret_cast<PAGERECORD*>(p) == fi->current_page) return n;
    return 0;
}

// Object references to the form see the change (a whole-file delete update).
void bump_form_changes(WINDOWCONTEXT* window, uint16_t kind) {
    FORMINSTANCE* fi = instance_of(window);
    if (fi && fi->form_object) g_above.count_change(fi->form_object, kind);
}

// The form is drawn whole the next time it is shown (an output list took
// the window's text area).
void mark_form_refresh(WINDOWCONTEXT* window) {
    if (FORMINSTANCE* fi = instance_of(window)) fi->needs_refresh = 1;
}

}  // namespace qx::formview

extern "C" void DEFAULTPAGESIZE(uint16_t* width, uint16_t* height) {
    *width = 768;
    *height = 960;
}
