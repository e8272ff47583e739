// The answers of the object model's families not built yet (window
// objects, menus and icon bars, mail, the Object Properties window, the
// frame messages of form objects): questions about them answer that there
// is none.
#include "objects/objects.h"

namespace qx::objects {

uint16_t init_mail() { return 0; }

void unbind_variable(VARRECORD*) {}

bool menu_from_current() { return false; }
bool icon_from_current() { return false; }

void activation_events() {}


uint16_t create_window_object(uint16_t, const char*, qxplat::HWND, QXOBJHANDLE* out) {
    if (out) *out = 0;
    return 0;
}
void destroy_object(QXOBJHANDLE* slot) {
    if (slot) *slot = 0;
}
qxplat::LRESULT object_message(qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM) { return 0; }
void object_click(void*, bool) {}
void notify_properties(QXOBJHANDLE) {}
bool quit_allowed() { return true; }
bool unload_cancelled(WINDOWCONTEXT*) { return false; }

FORMOBJNOTIFYPROC form_notify_proc() { return nullptr; }
FORMHOSTDATAPROC form_host_data_proc() { return nullptr; }
core::OBJECT* form_object(FORMHEAD*) { return nullptr; }
uint16_t raise_form_event(core::OBJECT*, uint16_t, bool* cancel) {
    if (cancel) *cancel = false;
    return 0;
}
bool form_has_focus(core::OBJECT*) { return false; }

}  // namespace qx::objects
