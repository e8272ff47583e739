// The answers of the OLE objects while they are not built: files have no
// objects.
#include "editors/editors.h"

namespace qx::editors {

bool editors_may_close() { return true; }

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
