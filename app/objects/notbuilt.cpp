// The object model's answers while it is not built: statements that need
// objects raise 17 naming themselves; questions about objects answer that
// there are none.
#include "interp/hostport.h"
#include "objects/objects.h"
#include "qx/msgnum.h"

namespace qx::objects {

namespace {

[[noreturn]] void not_built(const char* statement) {
    qx::host::RAISEERRORTEXT(statement, qx::msg::kInvalidStatement);
}

}  // namespace

uint16_t init_object_model() { return 0; }
uint16_t init_mail() { return 0; }
void* obtype(const char*) { return nullptr; }

uint16_t store_object(VARRECORD*, const DMLVALUE*) { not_built("SET"); }
void release_object(VARRECORD*) {}
uint16_t default_statement(VARRECORD* variable) { not_built(variable ? variable->name : "Object"); }
uint16_t let_default(VARRECORD*) { not_built("LET"); }
uint16_t member_assignment() { not_built("Object"); }
uint16_t variable_call(const char**, DMLVALUE**, VARRECORD* variable) { not_built(variable ? variable->name : "Object"); }
uint16_t init_object(VARRECORD*, void*, bool) { not_built("DIM"); }
uint16_t object_value(DMLVALUE*) { not_built("Object"); }
uint16_t member_operand(const char**, DMLVALUE*) { not_built("Object"); }
uint16_t object_assignment() { not_built("SET"); }
void member_statement() { not_built("Object"); }
void unbind_variable(VARRECORD*) {}
const char* class_name(const VARRECORD*) { return nullptr; }
const char* object_name(const VARRECORD*) { return nullptr; }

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
