// A file's field selection and the walk of the shown fields that follows it.
#include <algorithm>
#include <unordered_map>

#include "records/filelayer.h"
#include "records/recordsport.h"
#include "ports/windows.h"

using namespace qx::host;

namespace qx::records {

namespace {

// Selections by file object address: an entry is made on first use through field_selection and
// goes only through forget_field_selection.
std::unordered_map<const FILEOBJECT*, FieldSelection> g_selections;

// Deleted fields stay in the lists with this flag set, so every walk below skips them instead of
// stopping.
bool deleted(const FIELDREC* f) { return (f->attr & FA_DELETED) != 0; }

}  // namespace

// A selection left by a file that went without telling is not taken over by
// another one made at the same address.
FieldSelection& field_selection(FILEOBJECT* file) {
    // An unknown file gets a default selection here. The file's first field node serves as the
    // owner stamp: a mismatch means a different file, so the old selection is dropped and
    // restamped.
    FieldSelection& s = g_selections[file];
    if (s.owner_fields != file->fields.first) {
        s = FieldSelection{};
        s.owner_fields = file->fields.first;
    }
    return s;
}

void forget_field_selection(FILEOBJECT* file) { g_selections.erase(file); }

void clear_field_selection(FILEOBJECT* file) { field_selection(file).fields.clear(); }

// Returns 120 for a null field or a field of another file. A field already selected is not added
// again, so the list keeps the order of first addition.
uint16_t add_selected_field(FILEOBJECT* file, FIELDREC* field) {
    if (!field || field->file != file) return 120;
    std::vector<FIELDREC*>& s = field_selection(file).fields;
    if (std::find(s.begin(), s.end(), field) == s.end()) s.push_back(field);
    return 0;
}

// A null file counts as off. Otherwise this may create an empty entry for the file.
bool field_selection_on(FILEOBJECT* file) { return file && field_selection(file).on; }

std::vector<FIELDREC*> selected_fields(FILEOBJECT* file) {
    if (!file) return {};
    return field_selection(file).fields;
}

}  // namespace qx::records

using namespace qx::records;

extern "C" {

// Uses find instead of field_selection, so walking never creates or resets an entry. A stale
// entry, whose stamp no longer matches the file, falls back to the file's own field list.
FIELDREC* NEXTVIEWFIELD(FILEOBJECT* file, FIELDREC* field) {
    if (!file) return nullptr;
    auto it = g_selections.find(file);
    if (it != g_selections.end() && it->second.on && it->second.owner_fields == file->fields.first) {
        const auto& s = it->second.fields;
        size_t i = 0;
        // A field not in the selection ends the walk. Example: the selection is [A, B (deleted),
        // C] and field is A. Then i becomes 1, B is skipped and C is returned.
        if (field) {
            i = size_t(std::find(s.begin(), s.end(), field) - s.begin());
            if (i == s.size()) return nullptr;
            ++i;
        }
        for (; i < s.size(); ++i)
            if (!deleted(s[i])) return s[i];
        return nullptr;
    }
    // Field list nodes are read as field records, so the walk goes on from the given field's next
    // link, or from the first field.
    LISTNODE* n = field ? field->link.next : file->fields.first;
    while (n && deleted(reinterpret_cast<FIELDREC*>(n))) n = n->next;
    return reinterpret_cast<FIELDREC*>(n);
}

uint16_t SETFIELDSELECTION(FILEOBJECT* file, uint16_t on) {
    if (!file) return 0;
    FieldSelection& s = field_selection(file);
    if (on) {
        // Turning on an empty selection does nothing and sends no notices.
        if (s.fields.empty()) return 0;
        s.on = true;
        // The column width is set again only for the last selected field.
        SETFIELDCOLWIDTH(s.fields.back());
    } else {
        s.on = false;
    }
    qx::records::g_above.field_selection_switched(file);
    update_icon_bar_kind(4);
    // Clears the display bits of the current window so its view is drawn again with the new field
    // set.
    if (WINDOWCONTEXT* w = current_window()) w->flags = uint16_t(w->flags & ~WCF_DISPLAYBITS);
    return 0;
}

}  // extern "C"
