// The classes Form and ReportForm: the language object of an open form
// instance, its members, its links between files, the control holders of
// the focus and the redraw rule of every property setter.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "formview/formview.h"
#include "ports/programs.h"
#include "ports/windows.h"
#include "objects/app/app.h"
#include "objects/core/array.h"
#include "objects/core/eventport.h"
#include "objects/forms/eventloop.h"
#include "objects/forms/forms.h"
#include "objects/forms/names.h"
#include "qx/appstate.h"
#include "qx/errortext.h"
#include "qx/fileengine.h"
#include "qx/msgnum.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"

namespace qx::objects::forms {

using namespace core;

namespace {

FORMOBJECTREC* F(OBJECT* o) { return as_form(o); }

// The text is built from the value's pointer and length, so it may hold embedded zero bytes; a
// null text pointer with length 0 gives an empty string.
std::string text_of(const DMLVALUE* v) { return std::string(v->v.str.text ? v->v.str.text : "", v->v.str.len); }
uint16_t text_out(DMLVALUE* out, const std::string& s) { return text_value(out, s.data(), s.size()); }

// ---- Links ----

// A list of FILELINK nodes in a heap of its own, freed with it.
struct JoinList {
    SUBHEAP heap = 0;
    LISTHEAD* list = nullptr;
    ~JoinList() {
        if (heap) SUBHEAPDESTROY(heap);
    }
    // Starts an empty, zero-filled list of FILELINK-sized nodes for links built from scratch.
    uint16_t make() {
        if (SUBHEAPCREATE(&heap, 4000, 0)) return msg::kInsufficientMemory;
        if (LISTCREATE(&list, sizeof(FILELINK), LIST_ZEROFILL, heap) != LIST_OK) return msg::kInsufficientMemory;
        return 0;
    }
    // The links of a form or a block.
    uint16_t fetch(FORMHEAD* owner) {
        if (SUBHEAPCREATE(&heap, 4000, 0)) return msg::kInsufficientMemory;
        return GETOBJLINKS(owner, &list, heap);
    }
    // Adds a copy of link at the end of the list. Only the bytes after the LISTNODE header are
    // copied, so the new node keeps the next/previous pointers the list gave it. Its type is then
    // forced to FT_LINK.
    uint16_t append(const FILELINK& link) {
        LISTNODE* n = nullptr;
        if (LISTADDNODE(list, nullptr, list->last, &n) != LIST_OK) return msg::kInsufficientMemory;
        std::memcpy(reinterpret_cast<char*>(n) + sizeof(LISTNODE),
                    reinterpret_cast<const char*>(&link) + sizeof(LISTNODE), sizeof(FILELINK) - sizeof(LISTNODE));
        reinterpret_cast<FILELINK*>(n)->type = FT_LINK;
        return 0;
    }
    // Walks the list from first to last; an unmade list gives an empty vector.
    std::vector<FILELINK*> nodes() const {
        std::vector<FILELINK*> out;
        for (LISTNODE* n = list ? list->first : nullptr; n; n = n->next) out.push_back(reinterpret_cast<FILELINK*>(n));
        return out;
    }
};

// Zeroes the whole buffer and copies at most 31 characters, so the name always ends in a zero. A
// longer name is cut to 31 characters.
void copy_name(char (&to)[32], const char* from) {
    std::memset(to, 0, sizeof to);
    std::strncpy(to, from, sizeof to - 1);
}

// A form-level link node from two field references (linked side first).
uint16_t link_from_texts(FORMINSTANCE* instance, const std::string& linked, const std::string& master,
                         FILELINK* out, FIELDREC** linked_field, FIELDREC** master_field) {
    if (uint16_t err = OBCRUNCHFIELDREF(instance, linked.c_str(), linked_field)) return err;
    if (uint16_t err = OBCRUNCHFIELDREF(instance, master.c_str(), master_field)) return err;
    *out = FILELINK{};
    out->type = FT_LINK;
    copy_name(out->field1, (*master_field)->name);
    copy_name(out->file1, (*master_field)->file->name);
    copy_name(out->field2, (*linked_field)->name);
    copy_name(out->file2, (*linked_field)->file->name);
    out->block2 = 0;
    out->flags = 1;
    return 0;
}

std::string linked_text(const FILELINK* l) { return link_side(l->field2, l->file2); }
std::string master_text(const FILELINK* l) { return link_side(l->field1, l->file1); }

// The text of a link for the Links arrays: part 0 linked, 1 master, 2 both.
uint16_t link_text(const FILELINK* l, int part, DMLVALUE* out) {
    if (part == 0) return text_out(out, linked_text(l));
    if (part == 1) return text_out(out, master_text(l));
    return text_out(out, linked_text(l) + "=" + master_text(l));
}

// Refills the instance's link table from a list: one entry per node.
uint16_t refill_link_table(FORMINSTANCE* instance, const std::vector<FILELINK*>& nodes) {
    if (!instance) return 0;
    LINKENTRY* table = nullptr;
    if (!nodes.empty()) {
        void* block = nullptr;
        if (!instance->heap || SUBHEAPALLOC(instance->heap, sizeof(LINKENTRY) * nodes.size(), &block) || !block)
            return msg::kInsufficientMemory;
        table = static_cast<LINKENTRY*>(block);
        for (size_t i = 0; i < nodes.size(); ++i) {
            FIELDREC* a = nullptr;
            FIELDREC* b = nullptr;
            OBCRUNCHFIELDREF(instance, master_text(nodes[i]).c_str(), &a);
            OBCRUNCHFIELDREF(instance, linked_text(nodes[i]).c_str(), &b);
            table[i] = LINKENTRY{a ? a->file : nullptr, a, b ? b->file : nullptr, b};
        }
    }
    if (instance->link_table) SUBHEAPFREE(instance->link_table);
    instance->link_table = table;
    instance->link_count = static_cast<uint16_t>(nodes.size());
    return 0;
}

// Serves the Links array. It works on a fresh copy of all the form's links, but counts, indexes
// and reads only the form-level ones (block2 of 0), so links of detail blocks stay hidden from it.
uint16_t links_access(uint16_t request, OBARGS* args, DMLVALUE* value, OBJECT* owner) {
    FORMOBJECTREC* form = F(owner);
    if (!form || !form->instance) return msg::kInternalError;
    JoinList links;
    if (uint16_t err = links.fetch(form->instance->form)) return err;
    std::vector<FILELINK*> own;
    for (FILELINK* l : links.nodes())
        if (l->block2 == 0) own.push_back(l);
    switch (request) {
        case AR_COUNT: return int_value(value, static_cast<int32_t>(own.size()));
        case AR_READWHOLE:
        case AR_READ: {
            // AR_READWHOLE keeps n = 1 and part = 2, so it yields the first own link as
            // "linked=master", and fails with an invalid subscript when the form has none.
            int32_t n = 1, part = 2;
            if (request == AR_READ) {
                // The subscripts are a 1-based link number and an optional part, which must be 0
                // (linked) or 1 (master). For example, Links(2, 1) gives the master side of the
                // second form-level link.
                if (!args || args->count < 1 || args->count > 2) return msg::kArrayPropertySubscriptCountMismatch374;
                if (!value_int(&args->values[0], &n)) return msg::kInvalidSubscriptForArray;
                if (args->count == 2 && (!value_int(&args->values[1], &part) || part < 0 || part > 1))
                    return msg::kInvalidSubscriptForArray;
            }
            // This check runs for both read requests, after any subscripts have been read.
            if (n < 1 || static_cast<size_t>(n) > own.size()) return msg::kInvalidSubscriptForArray;
            return link_text(own[static_cast<size_t>(n - 1)], part, value);
        }
        // Takes the linked reference, then the master reference. The new node goes at the end of
        // the copied list, and the whole list, including block links, is then checked for loops.
        case AR_ADD: {
            if (!args || args->count != 2) return msg::kArrayPropertySubscriptCountMismatch374;
            std::string linked, master;
            if (uint16_t err = ARGTEXT(args, 0, &linked)) return err;
            if (uint16_t err = ARGTEXT(args, 1, &master)) return err;
            FILELINK link{};
            FIELDREC* a = nullptr;
            FIELDREC* b = nullptr;
            if (uint16_t err = link_from_texts(form->instance, linked, master, &link, &a, &b)) return err;
            if (uint16_t err = links.append(link)) return err;
            if (uint16_t err = OBCHECKLINKGRAPH(links.list)) return err;
            // The grown table first: a failure leaves the form's links as they were.
            std::vector<FILELINK*> all = links.nodes();
            FORMINSTANCE* instance = form->instance;
            if (uint16_t err = refill_link_table(instance, all)) return err;
            if (uint16_t err = SETOBJLINKS(instance->form, instance->form, links.list)) {
                // append added the new node last, so dropping the last pointer rebuilds the table
                // as it was before the add.
                all.pop_back();
                refill_link_table(instance, all);
                return err;
            }
            value->type = DML_EMPTY;
            return 0;
        }
        default: return ARRAYMEMBERERROR(request);
    }
}

// ---- TabIndexControl ----

uint16_t tab_index_access(uint16_t request, OBARGS* args, DMLVALUE* value, OBJECT* owner) {
    FORMOBJECTREC* form = F(owner);
    if (!form || !form->instance) return msg::kInternalError;
    FORMRECORD* record = form->instance->form;
    if (request == AR_READ) {
        if (!args || args->count != 1) return msg::kArrayPropertySubscriptCountMismatch374;
        int32_t n = 0;
        if (!value_int(&args->values[0], &n) || n < 1 || n > 65535) return msg::kInvalidSubscriptForArray;
        PAGERECORD* page = nullptr;
        DATAOBJECT* object = nullptr;
        if (FINDDATANUMBER(record, static_cast<uint16_t>(n), &page, &object) || !object)
            return msg::kInvalidSubscriptForArray;
        OBJECT* control = OBOFRECORD(object);
        if (!control) return msg::kInvalidSubscriptForArray;
        set_object_value(value, control);
        return 0;
    }
    // The count is the highest data number found on any page, not the number of data objects. With
    // numbers 1, 2 and 5 it is 5, and reading 3 or 4 then fails. A form with no numbered data
    // objects gives 0.
    if (request == AR_COUNT) {
        uint16_t highest = 0;
        for (LISTNODE* n = record->pages.first; n; n = n->next) {
            auto* page = reinterpret_cast<PAGERECORD*>(n);
            DATAOBJECT* d = nullptr;
            for (uint16_t e = FIRSTDATA(page, 0xFFFF, &d); !e && d; e = NEXTDATA(d, 0xFFFF, &d)) {
                uint16_t number = 0;
                if (!DATANUMBER(d, &number)) highest = std::max(highest, number);
            }
        }
        return int_value(value, highest);
    }
    return ARRAYMEMBERERROR(request);
}

// ---- Members ----

uint16_t get_scale_mode(DMLVALUE* out, OBJECT* o) {
    uint16_t mode = 0;
    if (uint16_t err = GETFORMUNITS(context_of(F(o)), &mode)) return err;
    static const int16_t kModes[] = {0, 3, 2, 1, 0};
    return int_value(out, mode <= 4 ? kModes[mode] : 0);
}
// Only the low three bits are used, then taken modulo 4. This makes 0, 1, 2 and 3 set units 4, 3,
// 2 and 1, which get_scale_mode reads back as 0, 1, 2 and 3. For example, 5 gives 5 % 4 = 1, so
// unit 3 is set and reads back as 1. -1 has low bits 7, giving 3, so unit 1 is set.
uint16_t set_scale_mode(const DMLVALUE* v, OBJECT* o) {
    static const uint16_t kUnits[] = {4, 3, 2, 1};
    return SETFORMUNITS(context_of(F(o)), kUnits[(v->v.i16 & 7) % 4]);
}

uint16_t get_show_externals(DMLVALUE* out, OBJECT* o) {
    FORMOBJECTREC* f = F(o);
    return bool_value(out, f->instance && f->instance->external_data == 1);
}
// The library is called only when the wanted state differs from the current one, so setting the
// same value again only redraws. The load or clear runs with CURWINDOW switched to the form's
// window when it has one, and CURWINDOW is restored before any error is returned.
uint16_t set_show_externals(const DMLVALUE* v, OBJECT* o) {
    FORMOBJECTREC* f = F(o);
    if (!f->instance) return msg::kInternalError;
    const bool on = v->v.i16 != 0;
    if (on != (f->instance->external_data == 1)) {
        WINDOWCONTEXT* saved = CURWINDOW;
        if (WINDOWCONTEXT* w = window_of(f)) CURWINDOW = w;
        const uint16_t err = on ? LOADFORMEXT(f->instance, 0, 2) : CLEARFORMEXT(f->instance);
        CURWINDOW = saved;
        if (err) return err;
    }
    return OBFORMREDRAW(f);
}

uint16_t get_window(DMLVALUE* out, OBJECT* o) {
    // The language object of the form's data window.
    FORMOBJECTREC* f = F(o);
    WINDOWCONTEXT* w = f && f->instance ? f->instance->owner : nullptr;
    OBJECT* window = w ? qx::objects::object_of_handle(w->object) : nullptr;
    if (!window) return msg::kInternalError;
    set_object_value(out, window);
    return 0;
}

// Without an instance or form record, the zeroed buffer gives an empty text.
uint16_t get_file_name(DMLVALUE* out, OBJECT* o) {
    FORMOBJECTREC* f = F(o);
    char name[80] = {};
    if (f->instance && f->instance->form) GETFORMNAME(f->instance->form, name, sizeof name);
    return text_out(out, name);
}

// Completes a name against the form's current name before storing it. Suppose the current name is
// C:\A\B.F. Then "\X.F" becomes "C:\X.F", "X.F" becomes "C:\A\X.F", and "D:X.F" is kept as given.
// A leading backslash gets no drive when the current name has none, and a relative name stays as
// given when the current name has no backslash.
uint16_t OBFORMSETFILENAME(const std::string& given, FORMOBJECTREC* f) {
    if (!f->instance || !f->instance->form) return msg::kInternalError;
    char current[80] = {};
    GETFORMNAME(f->instance->form, current, sizeof current);
    std::string name = given;
    const std::string now = current;
    if (!name.empty() && name[0] == '\\') {
        if (now.size() >= 2 && now[1] == ':') name = now.substr(0, 2) + name;
    } else if (name.size() < 2 || name[1] != ':') {
        const size_t slash = now.find_last_of('\\');
        if (slash != std::string::npos) name = now.substr(0, slash + 1) + name;
    }
    // The completed name must leave room for the terminator in the 80-byte buffer, so at most 78
    // characters are accepted.
    if (name.size() >= 79) return msg::kStringTooLong;
    char full[80] = {};
    FORMFILENAME(name.c_str(), full, sizeof full);
    if (uint16_t err = SETFORMNAME(f->instance->form, full)) return err;
    // Window titles show the form's name, so they are refreshed after every successful rename.
    qx::host::set_window_titles();
    return 0;
}
uint16_t set_file_name(const DMLVALUE* v, OBJECT* o) { return OBFORMSETFILENAME(text_of(v), F(o)); }

uint16_t get_auto_redraw(DMLVALUE* out, OBJECT* o) { return bool_value(out, F(o)->auto_redraw != 0); }
uint16_t set_auto_redraw(const DMLVALUE* v, OBJECT* o) {
    // Any nonzero value is stored as -1. The three flag properties below work the same way, so
    // reads give the language's true of -1, through bool_value.
    F(o)->auto_redraw = v->v.i16 ? -1 : 0;
    return 0;
}
uint16_t get_auto_locking(DMLVALUE* out, OBJECT* o) { return bool_value(out, F(o)->auto_locking != 0); }
uint16_t set_auto_locking(const DMLVALUE* v, OBJECT* o) {
    F(o)->auto_locking = v->v.i16 ? -1 : 0;
    return 0;
}
uint16_t get_user_focus(DMLVALUE* out, OBJECT* o) { return bool_value(out, F(o)->user_focus_change != 0); }
uint16_t set_user_focus(const DMLVALUE* v, OBJECT* o) {
    F(o)->user_focus_change = v->v.i16 ? -1 : 0;
    return 0;
}

// Holds of focus controls may point at objects that have gone away, so the held object is passed
// through OBIFALIVE before it becomes the value.
uint16_t control_value(DMLVALUE* out, OBJECT* control) {
    OBJECT* alive = OBIFALIVE(control);
    set_object_value(out, alive, OBCLASSBYID(26330));
    return 0;
}
uint16_t get_last_active(DMLVALUE* out, OBJECT* o) { return control_value(out, F(o)->last_active); }
uint16_t get_next_active(DMLVALUE* out, OBJECT* o) { return control_value(out, F(o)->next_active); }

uint16_t get_tab_count(DMLVALUE* out, OBJECT* o) {
    FORMOBJECTREC* f = F(o);
    uint16_t count = 0;
    // Without an instance this reads as 0. It asks the library for a count, unlike the
    // TabIndexControl count, which is the highest data number.
    if (f->instance) GETDATACOUNT(f->instance->form, nullptr, &count);
    return int_value(out, count);
}

uint16_t get_page(DMLVALUE* out, OBJECT* o) {
    FORMOBJECTREC* f = F(o);
    OBJECT* page = f->instance ? OBOFRECORD(f->instance->current_page) : nullptr;
    set_object_value(out, page, OBCLASSBYID(26351));
    return 0;
}

// True only when the current window holds this very instance and its view's low byte is form view.
// A report form, or the form in another view, reads false.
uint16_t get_active(DMLVALUE* out, OBJECT* o) {
    FORMOBJECTREC* f = F(o);
    WINDOWCONTEXT* w = CURWINDOW;
    return bool_value(out, f->instance && w && w->form == f->instance && (w->view & 0xFF) == WCV_FORM);
}

// ---- Methods ----

uint16_t save_method(OBARGS* args, OBJECT* o) {
    FORMOBJECTREC* f = F(o);
    if (args->count > 1) return msg::kMethodArgumentCountMismatch;
    // A given name renames the form first. A rename error returns before anything is written.
    if (args->count == 1) {
        std::string name;
        if (uint16_t err = ARGTEXT(args, 0, &name)) return err;
        if (uint16_t err = OBFORMSETFILENAME(name, f)) return err;
    }
    WINDOWCONTEXT* saved = CURWINDOW;
    if (WINDOWCONTEXT* w = window_of(f)) CURWINDOW = w;
    // The save runs under the form's window, and CURWINDOW is put back before the result is set.
    // The save's error is still returned with an empty result.
    const uint16_t err = SAVEFORMFILE(f->instance);
    CURWINDOW = saved;
    args->result.type = DML_EMPTY;
    return err;
}

// Replaces the form-level links with the pairs given, each pair being a linked reference then a
// master reference. An odd count is rejected before anything changes. Any reference or loop error
// also returns before the form is touched.
uint16_t set_links_method(OBARGS* args, OBJECT* o) {
    FORMOBJECTREC* f = F(o);
    if (args->count % 2) return msg::kMethodArgumentCountMismatch;
    if (!f->instance) return msg::kInternalError;
    FORMINSTANCE* instance = f->instance;
    args->result.type = DML_EMPTY;
    JoinList fresh;
    if (uint16_t err = fresh.make()) return err;
    // With no arguments, the form is given an empty list and the instance's table is emptied.
    if (args->count == 0) {
        if (uint16_t err = SETOBJLINKS(instance->form, instance->form, fresh.list)) return err;
        return refill_link_table(instance, {});
    }
    for (int i = 0; i < args->count; i += 2) {
        std::string linked, master;
        if (uint16_t err = ARGTEXT(args, i, &linked)) return err;
        if (uint16_t err = ARGTEXT(args, i + 1, &master)) return err;
        FILELINK link{};
        FIELDREC* a = nullptr;
        FIELDREC* b = nullptr;
        if (uint16_t err = link_from_texts(instance, linked, master, &link, &a, &b)) return err;
        if (uint16_t err = fresh.append(link)) return err;
    }
    // Loops are checked among the new form-level links alone, before the block links are added
    // back.
    if (uint16_t err = OBCHECKLINKGRAPH(fresh.list)) return err;
    JoinList current;
    if (uint16_t err = current.fetch(instance->form)) return err;
    // The links of detail blocks (block2 not 0) are carried over unchanged from the current list.
    for (FILELINK* l : current.nodes())
        if (l->block2 != 0)
            if (uint16_t err = fresh.append(*l)) return err;
    // The table is made before the form takes the links: a failure changes nothing.
    LINKENTRY* old_table = instance->link_table;
    const uint16_t old_count = instance->link_count;
    // Clearing the pointer keeps refill_link_table from freeing the old table, which must survive
    // until the form has accepted the new list.
    instance->link_table = nullptr;
    if (uint16_t err = refill_link_table(instance, fresh.nodes())) {
        instance->link_table = old_table;
        instance->link_count = old_count;
        return err;
    }
    // When the form refuses the list, the new table is freed and the old one restored, so the
    // instance still matches the form's old links.
    if (uint16_t err = SETOBJLINKS(instance->form, instance->form, fresh.list)) {
        if (instance->link_table) SUBHEAPFREE(instance->link_table);
        instance->link_table = old_table;
        instance->link_count = old_count;
        return err;
    }
    if (old_table) SUBHEAPFREE(old_table);
    return 0;
}

uint16_t generate_code_method(OBARGS* args, OBJECT* o) {
    if (args->count != 1) return msg::kMethodArgumentCountMismatch;
    std::string name;
    if (uint16_t err = ARGTEXT(args, 0, &name)) return err;
    // Names longer than 97 characters are rejected before anything is written.
    if (name.size() > 97) return msg::kStringTooLong;
    args->result.type = DML_EMPTY;
    return write_form_program(o, name.c_str());
}

uint16_t refresh_method(OBARGS* args, OBJECT* o) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    args->result.type = DML_EMPTY;
    return form_refresh(F(o));
}

uint16_t set_active_method(OBARGS* args, OBJECT* o) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    args->result.type = DML_EMPTY;
    // A form with no window, such as the report form, makes this a no-op that still succeeds.
    WINDOWCONTEXT* w = window_of(F(o));
    if (!w) return 0;
    CURWINDOW = w;
    if ((w->view & 0xFF) != WCV_FORM) qx::host::set_view_mode(WCV_FORM);
    return 0;
}

uint16_t recalculate_method(OBARGS* args, OBJECT* o) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    args->result.type = DML_EMPTY;
    // The form's values are refreshed even when auto-redraw suppresses the repaint while a program
    // runs.
    if (uint16_t err = REFRESHFORMVALUES(F(o)->instance)) return err;
    return OBFORMREDRAW(o);
}

uint16_t process_clear_method(OBARGS* args, OBJECT* o) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    args->result.type = DML_EMPTY;
    return CLEARFORMEVENTS(F(o)->instance);
}

// ---- Class operations ----

OBJECT* construct_common(OBJECT* owner, OBCLASSDESC* desc, bool full) {
    auto* f = new FORMOBJECTREC(owner, desc);
    f->slots.assign(desc->slot_count, nullptr);
    bool failed = f->CreateEventPorts() != 0;
    if (full && !failed) {
        failed = OBCREATESLOTARRAY(3, tab_index_access, f) != 0;
        for (uint8_t s = 4; s <= 10 && !failed; ++s) failed = OBCREATESLOTPORT(s, false, f) != 0;
    }
    if (failed) {
        f->Destroy(1);
        return nullptr;
    }
    return f;
}
OBJECT* construct_form(OBJECT* owner, OBCLASSDESC* desc) { return construct_common(owner, desc, true); }
OBJECT* construct_report_form(OBJECT* owner, OBCLASSDESC* desc) { return construct_common(owner, desc, false); }

// Names longer than 12 characters are refused. A desc->extra of 0 marks the report form, and only
// one can exist: while REPORTFORM is set, another is refused.
uint16_t create_named(const char* name, OBJECT*, uint8_t, OBJECT** out, int16_t, OBCLASSDESC* desc) {
    *out = nullptr;
    if (name && std::strlen(name) > 12) return msg::kNameTooLong;
    if (desc->extra == 0 && REPORTFORM) return msg::kCantCreateObject;
    if (uint16_t err = OBNEWFORM(name, desc->extra, out)) return err;
    // For a Form, the first page of the form the current window holds after creation is marked
    // dirty.
    if (desc->extra == 1 && CURWINDOW && CURWINDOW->form) {
        auto* instance = static_cast<FORMINSTANCE*>(CURWINDOW->form);
        PAGERECORD* first = nullptr;
        if (!SELECTPAGE(instance->form, nullptr, 1, 0, &first) && first) MAKEDIRTY(first, 1);
    }
    return 0;
}
uint16_t create_new(OBJECT** out, OBCLASSDESC* desc) {
    return create_named(nullptr, root_object(), 1, out, -1, desc);
}

// Slots 0 to 2 and the members that Form and ReportForm both have. The slot numbers must match
// those that CreateEventPorts fills.
void define_shared(OBCLASSDESC* desc) {
    ADDSLOT(kControlsId, 0, RF_DEFAULT, 26307, desc);
    ADDSLOT(kPagesId, 1, 0, 26350, desc);
    ADDSLOT(kLinksId, 2, 0, 26331, desc);
    ADDMETHOD(kSaveId, save_method, 0, desc);
    ADDMETHOD(kSetLinksId, set_links_method, 0, desc);
    ADDMETHOD(kGenerateCodeId, generate_code_method, 0, desc);
    ADDPROPERTY(kScaleModeId, MT_INTEGER, get_scale_mode, set_scale_mode, 0, nullptr, 0, 7, desc);
    ADDPROPERTY(kShowExternalsId, MT_INTEGER, get_show_externals, set_show_externals, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kWindowId, MT_OBJECT, get_window, nullptr, RF_NOGENERATE, nullptr, 0, 0, desc);
    ADDPROPERTY(kFileNameId, MT_TEXT, get_file_name, set_file_name, 0, nullptr, 0, 79, desc);
}

}  // namespace

// ---- The record's operations ----

FORMOBJECTREC::~FORMOBJECTREC() {
    // Drops the holds on the pressed button and the three focus controls, then withdraws the
    // object's user-data number so form-library records no longer find it.
    OBRELEASE(&pressed);
    OBRELEASE(&last_active);
    OBRELEASE(&focused);
    OBRELEASE(&next_active);
    forget_udata(this);
}

uint16_t FORMOBJECTREC::CreateEventPorts() {
    if (uint16_t err = OBCREATESLOTCOLLECTION(26307, 0, 26330, this)) return err;
    if (uint16_t err = OBCREATESLOTCOLLECTION(26350, 1, 26351, this)) return err;
    return OBCREATESLOTARRAY(2, links_access, this);
}

// When the last use is being released, the focus holders are emptied and the pressed button is
// cleared, which also resets that control's button state, before the base release runs.
void FORMOBJECTREC::Release(OBJECT** holder) {
    if (uses == 1) {
        OBHOLDERSET(&last_active, nullptr);
        OBHOLDERSET(&focused, nullptr);
        OBHOLDERSET(&next_active, nullptr);
        OBSETPRESSEDBUTTON(nullptr, this);
    }
    OBJECT::Release(holder);
}

// A shown form cannot be removed while the form designer has it. Otherwise its window closes the
// form, and removal succeeds only if the window then holds no form. A report form follows the same
// rule with the report designer and REPORTFORM.
uint16_t FORMOBJECTREC::Remove() {
    if (!instance) return msg::kCantRemoveObject;
    if (instance->shown_in_window) {
        WINDOWCONTEXT* w = instance->owner;
        if (!w) return msg::kCantRemoveObject;
        if (qx::formview::form_in_designer(w)) return msg::kAFormIsBeingEditedInTheForm;
        qx::formview::close_form(w, 0);
        return w->form ? msg::kCantRemoveObject : 0;
    }
    if (qx::formview::report_designer_active()) return msg::kAReportIsBeingEditedInTheReport;
    CLOSEREPORTFORM(0);
    return REPORTFORM ? msg::kCantRemoveObject : 0;
}

void FORMOBJECTREC::Attach(void* record) {
    instance = static_cast<FORMINSTANCE*>(record);
    // The Controls collection in slot 0 is given the same instance, so it resolves controls
    // against this form.
    if (!slots.empty() && slots[0]) slots[0]->Attach(record);
}

uint16_t FORMOBJECTREC::SetName(const DMLVALUE* value) {
    return rename_with_record(this, instance ? instance->form : nullptr, value);
}

uint16_t FORMOBJECTREC::NotifyChanged() {
    if (instance && instance->form) {
        uint16_t word = 0;
        // The flags are read (mode 1), FF_MODIFIED is added, and they are written back (mode 2). A
        // failed read skips the write, but the base notification still runs.
        if (!FORMFLAGS(instance->form, &word, 1)) {
            word |= FF_MODIFIED;
            FORMFLAGS(instance->form, &word, 2);
        }
    }
    return OBJECT::NotifyChanged();
}

// ---- Routines of the family ----

void OBSETPRESSEDBUTTON(FORMHEAD* button, FORMOBJECTREC* form) {
    if (OBJECT* old = OBIFALIVE(form->pressed)) {
        if (auto* control = dynamic_cast<FORMCONTROLREC*>(old)) control->button_state = 0;
    }
    OBRELEASE(&form->pressed);
    if (OBJECT* now = OBOFRECORD(button)) form->pressed = OBADDREF(now);
}

// Works from any object of the form, such as a page, control or collection. While a program runs,
// the repaint happens only when AutoRedraw is on; otherwise it always happens. An object with no
// owning form does nothing.
uint16_t OBFORMREDRAW(OBJECT* object) {
    FORMOBJECTREC* form = owning_form(object);
    if (!form) return 0;
    if (qx::host::program_running() && !form->auto_redraw) return 0;
    return form_refresh(form);
}

// Repaints only when the form's window holds this instance in form view and the designer is not
// editing it. Every other case returns 0 without drawing. CURWINDOW is switched to that window for
// the redraw and then restored.
uint16_t form_refresh(FORMOBJECTREC* form) {
    WINDOWCONTEXT* w = window_of(form);
    if (!w || w->form != form->instance) return 0;
    if ((w->view & 0xFF) != WCV_FORM) return 0;
    // The designer draws the form it has.
    if (qx::formview::form_in_designer(w)) return 0;
    WINDOWCONTEXT* saved = CURWINDOW;
    CURWINDOW = w;
    const uint16_t err = REDRAWFORM(form->instance, form->instance->external_data);
    CURWINDOW = saved;
    return err;
}

// Rejects a link from a file to itself and any link that would close a loop among files. Each file
// joined so far carries a group number, and a link between two files already in the same group
// fails. For example, after A-B and B-C all three files are in group 1, so C-A is refused. A
// repeated link between the same two files is also refused. After A-B (group 1) and C-D (group 2),
// a B-C link relabels group 1 as 2.
uint16_t OBCHECKLINKGRAPH(LISTHEAD* list) {
    // File names compare ignoring case; a group number of 0 is none.
    std::map<std::string, uint16_t> groups;
    auto key = [](const char* name) {
        std::string k(name);
        for (char& c : k) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return k;
    };
    uint16_t next_group = 1;
    for (LISTNODE* n = list ? list->first : nullptr; n; n = n->next) {
        const auto* l = reinterpret_cast<const FILELINK*>(n);
        const std::string master = key(l->file1), linked = key(l->file2);
        if (master == linked) return msg::kInvalidLinkFieldSpecification;
        // operator[] enters an unseen file with group 0, so both references stay valid for the
        // assignments below.
        uint16_t& gm = groups[master];
        uint16_t& gl = groups[linked];
        if (!gm && !gl) {
            gm = gl = next_group++;
        } else if (gm && gl) {
            if (gm == gl) return msg::kInvalidLinkFieldSpecification;
            const uint16_t from = gm, to = gl;
            for (auto& [name, g] : groups)
                if (g == from) g = to;
        } else if (gm) {
            gl = gm;
        } else {
            gm = gl;
        }
    }
    return 0;
}

// ---- Class definitions ----

void define_form(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->construct = construct_form;
    desc->create_named = create_named;
    desc->create_new = create_new;
    desc->extra = 1;
    define_shared(desc);
    ADDSLOT(kTabIndexControlId, 3, 0, 26331, desc);
    ADDPROPERTY(kAutoRedrawId, MT_INTEGER, get_auto_redraw, set_auto_redraw, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kLastActiveControlId, MT_OBJECT, get_last_active, nullptr, RF_NOGENERATE, nullptr, 0, 0, desc);
    ADDPROPERTY(kNextActiveControlId, MT_OBJECT, get_next_active, nullptr, RF_NOGENERATE, nullptr, 0, 0, desc);
    ADDPROPERTY(kAutoLockingId, MT_INTEGER, get_auto_locking, set_auto_locking, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kUserFocusChangeId, MT_INTEGER, get_user_focus, set_user_focus, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kTabCountId, MT_INTEGER, get_tab_count, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kPageId, MT_OBJECT, get_page, nullptr, RF_NOGENERATE, nullptr, 0, 0, desc);
    ADDPROPERTY(kActiveId, MT_INTEGER, get_active, nullptr, 0, nullptr, 0, 0, desc);
    ADDMETHOD(kRefreshId, refresh_method, 0, desc);
    ADDMETHOD(kSetActiveId, set_active_method, 0, desc);
    ADDMETHOD(kRecalculateId, recalculate_method, 0, desc);
    ADDMETHOD(kProcessClearId, process_clear_method, 0, desc);
    static const struct {
        uint16_t name;
        uint8_t slot;
    } kEvents[] = {{kOnClickId, 4},   {kOnDblClickId, 5},  {kOnLoadId, 6},  {kOnUnloadId, 7},
                   {kOnKeyDownId, 8}, {kOnKeyPressId, 9}, {kOnKeyUpId, 10}};
    for (const auto& e : kEvents) ADDSLOT(e.name, e.slot, 0, 26366, desc);
}

// The hidden members correspond to the slots 3 to 10 that construct_report_form does not create.
// extra = 0 gives the one-report-form rule in create_named.
void define_report_form(OBCLASSDESC*, OBCLASSDESC* desc) {
    // The members of Form that a report form has not.
    static const uint16_t kFormOnly[] = {kTabIndexControlId, kAutoRedrawId, kLastActiveControlId, kNextActiveControlId,
                        kAutoLockingId, kUserFocusChangeId, kTabCountId, kPageId, kActiveId, kRefreshId,
                        kSetActiveId, kRecalculateId, kProcessClearId, kOnClickId, kOnDblClickId, kOnLoadId,
                        kOnUnloadId, kOnKeyDownId, kOnKeyPressId, kOnKeyUpId};
    for (uint16_t id : kFormOnly) HIDEMEMBER(id, desc);
    desc->construct = construct_report_form;
    desc->create_named = create_named;
    desc->create_new = create_new;
    desc->extra = 0;
}

}  // namespace qx::objects::forms
