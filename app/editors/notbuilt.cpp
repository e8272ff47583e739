// The answers of the editor windows, the OLE objects and the image windows
// while they are not built: no window is open, statements that need them
// raise 17 naming themselves, files have no objects.
#include "editors/editors.h"
#include "interp/hostport.h"
#include "qx/msgnum.h"

namespace qx::editors {

namespace {

[[noreturn]] void not_built(const char* statement) {
    qx::host::RAISEERRORTEXT(statement, qx::msg::kInvalidStatement);
}

}  // namespace

bool editors_may_close() { return true; }
void show_statement() { not_built("SHOW"); }
void show_external_field(FIELDREC*) {}

uint16_t init_ole() { return 0; }
uint16_t objects_save_record(FILEOBJECT*, int32_t) { return 0; }
uint16_t objects_close_record(FILEOBJECT*, int32_t) { return 0; }
uint16_t objects_delete(void*, int32_t) { return 0; }
uint16_t objects_free_store(FILEOBJECT*) { return 0; }
uint16_t objects_store_info(const char*, uint16_t, int32_t* out) {
    if (out) *out = 0;
    return 0;
}

}  // namespace qx::editors
