// The answers of the object model's families not built yet (the
// application object's events and windows, menus and icon bars, mail,
// message 0x1000's OnMessage): questions about them answer that there is
// none.
#include "objects/objects.h"

namespace qx::objects {

uint16_t init_mail() { return 0; }

void unbind_variable(VARRECORD*) {}

bool menu_from_current() { return false; }
bool icon_from_current() { return false; }

bool run_object_event(QUEUEDEVENT*) { return false; }
void activation_events() {}
bool keep_busy() { return false; }
bool app_takes_all_input() { return false; }
void raise_key_event(uint16_t, uint16_t, uint16_t*) {}

void* prepare_sent(bool* busy) {
    if (busy) *busy = false;
    return nullptr;
}
void add_argument(void*, DMLVALUE*, bool) {}
void run_sent() {}
bool queue_posted(qxplat::HGLOBAL, MESSAGEARGS*) { return false; }
void run_queued(void*) {}

uint16_t create_window_object(uint16_t, const char*, qxplat::HWND, QXOBJHANDLE* out) {
    if (out) *out = 0;
    return 0;
}
void destroy_object(QXOBJHANDLE* slot) {
    if (slot) *slot = 0;
}
void queue_object_event(QXOBJHANDLE, uint16_t) {}
void event_argument_int(void*, uint16_t) {}
void event_argument_ref(void*, int16_t*) {}
uint16_t event_can_pass(QXOBJHANDLE, uint16_t) { return 1; }
void* prepare_event(QXOBJHANDLE, uint16_t) { return nullptr; }
void run_prepared_event() {}
QXOBJHANDLE application_object() { return 0; }
void queue_app_event(uint16_t, int16_t, int16_t) {}
uint16_t app_cancel_event(uint16_t) { return 0; }
qxplat::LRESULT object_message(qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM) { return 0; }
void object_click(void*, bool) {}
void notify_properties(QXOBJHANDLE) {}
bool quit_allowed() { return true; }
bool unload_cancelled(WINDOWCONTEXT*) { return false; }

}  // namespace qx::objects
