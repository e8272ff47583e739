// New records made through a form: a blank record for a file of the form,
// and the record a control bound to a field of a file without a current
// record makes when it takes the focus, kept when something is typed into
// it and discarded when the control is left unchanged.
#include <cstring>
#include <map>
#include <string>

#include "records/records.h"
#include "formview/forms/entry.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/forms/rows.h"
#include "formview/formviewport.h"
#include "ports/evaluation.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/msgnum.h"

using namespace qx::host;

namespace qx::formview {

namespace {

constexpr uint16_t kRepaintChanged = 6112;  // the changed parts of a form

template <typename T>
T* node_as(LISTNODE* n) {
    return reinterpret_cast<T*>(n);
}

// The list a binding belongs to: the form's own objects or its row's.
LISTHEAD* group_of(FORMINSTANCE* fi, BINDINGNODE* node) {
    DATATREENODE* d = node->tree_node;
    if (!d) return fi->bindings;
    uint16_t i = 0;
    for (LISTNODE* r = d->rows.first; r; r = r->next, ++i)
        if (i == node->row) return &node_as<ROWGROUP>(r)->bindings;
    return nullptr;
}

FILEOBJECT* field_file(BINDINGNODE* node) {
    const DATABINDING& b = node->binding;
    if ((b.flags & DBF_KIND) != DBK_FIELD || !b.target.field.field) return nullptr;
    return b.target.field.field->file;
}

// The object reference of the instance's Form object: 0 unchanged.
struct FormGuard {
    OBREF ref{};
    bool held = false;
    explicit FormGuard(FORMINSTANCE* fi) {
        if (fi->form_object) {
            g_above.take_reference(fi->form_object, &ref);
            held = true;
        }
    }
    ~FormGuard() {
        if (held) g_above.drop_reference(&ref);
    }
    uint16_t state() { return held ? g_above.check_reference(&ref) : 0; }
    bool gone() { return state() >= 2; }
};

// A new record of the file that nothing was stored into yet.
bool unsaved_new(FILEOBJECT* f) {
    CURSORREC* c = f ? f->current_cursor : nullptr;
    return c && c->entry && c->record_id == 0;
}

// No record to show: none at all, or a new one whose fields are all empty.
bool no_current_record(FILEOBJECT* f) {
    CURSORREC* c = f->current_cursor;
    if (!c || c->record_id == FE_NO_RECORD) return true;
    if (c->record_id != 0 || !c->entry) return false;
    for (LISTNODE* n = f->fields.first; n; n = n->next) {
        auto* field = reinterpret_cast<FIELDREC*>(n);
        if (!(field->attr & (FA_DELETED | FA_NOVALUE))) return false;
    }
    return true;
}

// The values of the record a control made as it took the focus, so that
// a record an event procedure changed meanwhile is not dropped.
std::string record_values(FILEOBJECT* f) {
    std::string out;
    for (LISTNODE* n = f->fields.first; n; n = n->next) {
        auto* field = reinterpret_cast<FIELDREC*>(n);
        if (field->attr & FA_DELETED) continue;
        if (!(field->attr & FA_NOVALUE))
            if (const char* v = FIELDVALUETRIMMED(field)) out += v;
        out += '\x01';
    }
    return out;
}
std::map<FILEOBJECT*, std::string> g_made;

}  // namespace

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

uint16_t NEWFORMRECORD(FORMINSTANCE* fi, FILEOBJECT* file, LISTHEAD* bindings, uint16_t keep) {
    if (!fi || !file || !file->current_cursor) return qx::msg::kInternalError;
    FormGuard guard(fi);
    uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
        if (!keep) DISCARDNEWRECORD(file, file->current_cursor);
        const uint16_t mode = keep ? (NR_BLANK | NR_INITIAL | NR_RELEASE) : (NR_BLANK | NR_RELEASE);
        if (uint16_t r = FILENEWREC(file, mode)) raise_error(r);
    });
    if (e) return e;
    for (LISTNODE* n = bindings ? bindings->first : nullptr; n; n = n->next) {
        BINDINGNODE* b = node_as<BINDINGNODE>(n);
        const uint16_t kept = b->binding.flags & (DBF_HASRECORD | DBF_STATECHANGED);
        e = EVALDATAOBJECT(fi, b, nullptr, EDO_STORE);
        if (guard.gone()) return 0;
        b->binding.flags = uint16_t((b->binding.flags & ~(DBF_HASRECORD | DBF_STATECHANGED)) | kept);
        if (e && e != qx::msg::kNoRecordSelected) return e;
    }
    return PAINTFORMPARTS(fi, kRepaintChanged);
}

uint16_t NEWRECORDFROMCONTROL(uint16_t keep, BINDINGNODE* node, FORMINSTANCE* fi) {
    FILEOBJECT* file = node ? field_file(node) : nullptr;
    // A detail row's record is made when the first value is stored into it.
    if (!fi || !file || node->tree_node) return 0;
    LISTHEAD* group = group_of(fi, node);
    FormGuard guard(fi);
    if (keep) {
        if (!no_current_record(file)) return 0;
        if (uint16_t e = NEWFORMRECORD(fi, file, nullptr, 1)) return e;
        if (guard.state()) return 0;
        if (uint16_t e = FILLLINKFIELDS(fi, nullptr, 0, file, 1)) return e;
        g_made[file] = record_values(file);
    } else {
        if (!(node->binding.flags & DBF_NEWRECORD)) return 0;
        // Nothing was put into it: the record goes, a blank one stands
        // instead; one that was changed is kept.
        if (unsaved_new(file)) {
            const auto made = g_made.find(file);
            const bool untouched = made != g_made.end() && made->second == record_values(file);
            if (made != g_made.end()) g_made.erase(made);
            if (!untouched) return COMMITNEWRECORD(fi, node);
            if (uint16_t e = NEWFORMRECORD(fi, file, nullptr, 0)) return e;
        }
        if (guard.state()) return 0;
    }
    for (LISTNODE* n = group ? group->first : nullptr; n; n = n->next) {
        BINDINGNODE* b = node_as<BINDINGNODE>(n);
        if (keep) b->binding.flags |= DBF_NEWRECORD;
        else if (field_file(b) == file || b->tree_node) b->binding.flags &= uint16_t(~DBF_NEWRECORD);
    }
    if (uint16_t e = EVALBINDINGLIST(fi, group, nullptr, 0); e && e != qx::msg::kNoRecordSelected) return e;
    if (guard.gone()) return 0;
    return PAINTFORMPARTS(fi, kRepaintChanged);
}

uint16_t COMMITNEWRECORD(FORMINSTANCE* fi, BINDINGNODE* node) {
    if (!fi || !node) return 0;
    LISTHEAD* group = group_of(fi, node);
    bool marked = false;
    for (LISTNODE* n = group ? group->first : nullptr; n; n = n->next) {
        BINDINGNODE* b = node_as<BINDINGNODE>(n);
        marked = marked || (b->binding.flags & DBF_NEWRECORD);
        b->binding.flags &= uint16_t(~DBF_NEWRECORD);
    }
    FILEOBJECT* file = field_file(node);
    if (file) g_made.erase(file);
    // A new record something was put into takes its provisional id, so
    // that saving writes it.
    if (marked && file && unsaved_new(file))
        if (uint16_t e = FILENEWRECID(file)) return e;
    if (!marked) return 0;
    FormGuard guard(fi);
    if (uint16_t e = EVALBINDINGLIST(fi, group, nullptr, 0); e && e != qx::msg::kNoRecordSelected) return e;
    if (guard.gone()) return 0;
    return PAINTFORMPARTS(fi, kRepaintChanged);
}

}  // extern "C"
