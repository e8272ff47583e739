// The binding store of a window: what a program's change of a list's
// selection writes into the field or variable the list is bound to.
#include "formview/forms/entry.h"
#include "formview/forms/rows.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"

extern "C" uint16_t STOREWINDOWBINDING(WINDOWCONTEXT* window, FORMINSTANCE* instance, BINDINGNODE* node,
                                       const char* text, uint16_t length) {
    if (!instance || !node) return qx::msg::kInternalError;
    WINDOWCONTEXT* saved = CURWINDOW;
    if (window) CURWINDOW = window;
    PositionList positions;
    const bool move = node->tree_node && !instance->saved_positions.count;
    uint16_t err = 0;
    if (move) {
        err = SAVEFORMPOSITIONS(instance, &positions);
        if (!err) err = GOTOBLOCKROW(node->tree_node, node->row);
    }
    // A field's current record is locked first, as an edit in the form locks it.
    const DATABINDING& b = node->binding;
    FIELDREC* field = (b.flags & DBF_KIND) == DBK_FIELD ? b.target.field.field : nullptr;
    FILEOBJECT* file = field ? field->file : nullptr;
    if (!err && file && file->current_cursor && file->current_cursor->record_id > 0 &&
        !(file->current_cursor->entry && file->current_cursor->entry->lock_count)) {
        uint16_t locked = 0;
        err = LOCKFORMRECORD(instance, file, 0, &locked);
    }
    if (!err) err = STOREFORMVALUE(instance, node, text, length, 0);
    if (move) {
        const uint16_t restored = RESTOREFORMPOSITIONS(&positions, 0);
        if (!err) err = restored;
    }
    CURWINDOW = saved;
    return err;
}
