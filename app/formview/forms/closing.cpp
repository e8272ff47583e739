// Closing forms: the OnUnload event and the questions about unsaved data and
// an unsaved design, freeing instances and the marks they left on files and
// variables, ending a window's form view, and emptying a form's bindings.
#include <cstring>
#include <string>

#include "records/records.h"
#include "formview/forms/designer.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/views.h"
#include "formview/formviewport.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qx/query.h"
#include "qxplat/dialogs.h"
#include "qxplat/user.h"

using namespace qx::host;
using namespace qx::formview;

namespace {

// Each list here is walked by casting its nodes to the record kind the list holds.
template <typename T>
T* node_as(LISTNODE* n) {
    return reinterpret_cast<T*>(n);
}

// Raised when the save question is cancelled, so the close unwinds instead of going on.
constexpr uint16_t kAbandon = 1035;

// No questions are asked while a program or form code is running.
bool no_form_prompt() { return program_running() || FORMCODERUNNING; }

}  // namespace

namespace qx::formview {

// Does nothing without a data tree.
void free_node_readers(FORMINSTANCE* fi) {
    // The index readers belong to record navigation, which makes them; none
    // is made yet, so there is nothing to free beyond forgetting them.
    if (!fi->data_tree) return;
    for (LISTNODE* n = fi->data_tree->first; n; n = n->next) node_as<DATATREENODE>(n)->index_reader = nullptr;
}

void free_bindings_and_formulas(FORMINSTANCE* fi) {
    // The objects' host bytes are cleared only while the form is loaded.
    auto free_binding = [fi](BINDINGNODE* b) {
        DATABINDING& d = b->binding;
        if (d.object && fi->form) {
            void* host = nullptr;
            if (GETDATAINFO(d.object, nullptr, nullptr, &host) == 0 && host) std::memset(host, 0, sizeof(DATABINDING));
        }
    };
    if (fi->bindings) {
        for (LISTNODE* n = fi->bindings->first; n; n = n->next) free_binding(node_as<BINDINGNODE>(n));
        LISTDELETE(fi->bindings, nullptr);
    }
    // Bindings also hang off the rows of each node chained from a block. These are only cleared
    // here, and their lists are not deleted.
    if (fi->data_tree && fi->block_nodes) {
        for (LISTNODE* bn = fi->block_nodes->first; bn; bn = bn->next)
            for (DATATREENODE* d = node_as<BLOCKNODE>(bn)->chain_first; d; d = d->next_of_block)
                for (LISTNODE* r = d->rows.first; r; r = r->next)
                    for (LISTNODE* b = node_as<ROWGROUP>(r)->bindings.first; b; b = b->next)
                        free_binding(node_as<BINDINGNODE>(b));
    }
    // Each formula's totals are released, with their argument memory, before its lists and strings
    // are freed.
    if (fi->formulas) {
        for (LISTNODE* n = fi->formulas->first; n; n = n->next) {
            auto* f = node_as<FORMFORMULA>(n);
            if (f->totals) {
                for (LISTNODE* t = f->totals->first; t; t = t->next) {
                    FORMTOTALRELEASE(node_as<FORMTOTALNODE>(t)->total);
                    if (node_as<FORMTOTALNODE>(t)->argument) SUBHEAPFREE(node_as<FORMTOTALNODE>(t)->argument);
                }
                LISTFREE(f->totals);
            }
            if (f->references) LISTFREE(f->references);
            if (f->text) SUBHEAPFREE(f->text);
            if (f->code) SUBHEAPFREE(f->code);
        }
        LISTDELETE(fi->formulas, nullptr);
    }
    if (fi->totals) {
        // The totals list holds report entries, each cleared with CLRREPCALC before the list goes.
        for (LISTNODE* n = fi->totals->first; n; n = n->next) CLRREPCALC(reinterpret_cast<REPENTRY*>(n));
        LISTDELETE(fi->totals, nullptr);
    }
    if (fi->list_fields) LISTDELETE(fi->list_fields, nullptr);
    LISTDELETE(&fi->small_list1, nullptr);
    LISTDELETE(&fi->small_list2, nullptr);
    // The count is reset with the table so a later pass sees no links.
    if (fi->link_table) SUBHEAPFREE(fi->link_table);
    fi->link_table = nullptr;
    fi->link_count = 0;
}

}  // namespace qx::formview

extern "C" {

// Only a loaded form in form view gets a repaint and an ended cell edit. The flags are cleared for
// any window with a form.
void ENDWINDOWFORMVIEW(WINDOWCONTEXT* w) {
    if (!w || !w->form) return;
    if (w->form_loaded && (w->view & WCV_FORM)) {
        if (w->window) qxplat::InvalidateRect(w->window, nullptr, true);
        end_cell_edit();
    }
    w->flags &= uint16_t(~WCF_FORM_SHOWN);
    w->form_loaded = 0;
    w->view &= uint16_t(~WCV_FORM);
    update_icon_bar_kind(2);
}

// Answers 0 when another window holds a different loaded form of the same kind (same
// shown_in_window), otherwise 1.
uint16_t SOLEFORMOFKIND(FORMINSTANCE* fi) {
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) {
        auto* w = node_as<WINDOWCONTEXT>(n);
        auto* other = static_cast<FORMINSTANCE*>(w->form);
        if (w->form_loaded && other && other != fi && other->shown_in_window == fi->shown_in_window) return 0;
    }
    return 1;
}

// Every open file of the owner loses the mark of this form's kind, and a window form also drops
// the written bit. Variables lose their marks only when no other loaded form of the kind remains.
void RELEASEFORMMARKS(FORMINSTANCE* fi) {
    if (!fi) return;
    WINDOWCONTEXT* owner = fi->owner;
    if (owner && owner->open_files.node_size)
        for (LISTNODE* n = owner->open_files.first; n; n = n->next) {
            auto* f = node_as<FILEOBJECT>(n);
            if (fi->shown_in_window) {
                f->host.layer_flags &= uint8_t(~FHL_FORM);
                f->host.form_usage &= uint16_t(~FUM_WRITTEN);
            } else {
                f->host.layer_flags &= uint8_t(~FHL_REPORT_FORM);
            }
        }
    LISTHEAD* globals = global_variable_list();
    if (!globals || !SOLEFORMOFKIND(fi)) return;
    for (LISTNODE* n = globals->first; n; n = n->next) {
        auto* v = node_as<VARRECORD>(n);
        if (!(v->form_marks & (VFM_WINDOW | VFM_REPORT))) continue;
        // A window form clears the window and button-text marks, while a report form clears only
        // the report mark.
        if (fi->shown_in_window) v->form_marks &= uint8_t(~(VFM_WINDOW | VFM_BUTTONTEXT));
        else v->form_marks &= uint8_t(~VFM_REPORT);
    }
}

void ASKSAVEFORMDESIGN(FORMINSTANCE* fi) {
    if (!fi || !fi->form) return;
    uint16_t flags = 0;
    FORMFLAGS(fi->form, &flags, 1);
    // Asks only for a modified design, when no code runs and message option bit 0x800 is off.
    if (!(flags & FF_MODIFIED) || no_form_prompt() || (MESSAGEOPTIONS & 0x800)) return;
    char name[80] = {};
    GETFORMNAME(fi->form, name, sizeof name);
    // Report and window designs get different questions. An unnamed form shows string 20533 in
    // place of its name.
    const uint16_t question = (flags & FF_REPORT) ? 21099 : 21043;
    const uint16_t answer =
        show_message_box(question, name[0] ? reinterpret_cast<uintptr_t>(name) : uintptr_t(20533), MBS_YESNOCANCEL_NO);
    // The box answers 1 for Yes and 0 for Cancel.
    if (answer == 1) {
        if (uint16_t e = SAVEFORMFILE(fi)) raise_error(e);
        return;
    }
    // No lets the close go on unsaved, while Cancel raises kAbandon to stop it.
    if (answer == 0) raise_error(kAbandon);
}

// Asks only when the current window's form has changed records. While a program runs, or option
// bit 0x0002 is set, or the answer is not Yes, the changes are discarded.
void ASKSAVEFORMDATA(void) {
    WINDOWCONTEXT* w = qx::records::current_window();
    auto* fi = w ? static_cast<FORMINSTANCE*>(w->form) : nullptr;
    if (!fi || !FORMRECORDSCHANGED(fi)) return;
    if (!program_running() && !(MESSAGEOPTIONS & 0x0002)) {
        if (show_message_box(20003, 20007, MBS_YESNO) == 1) {
            if (uint16_t e = SAVEFORMRECORDS(fi)) raise_error(e);
            return;
        }
    }
    DISCARDFORMCHANGES(fi);
}

// Returns a message number and frees nothing while the report designer edits the report form. For
// a window form it does the same while navigation is active or the owner's form is in the
// designer.
uint16_t FREEFORMINSTANCE(FORMSLOT* slot) {
    if (!slot || !*slot) return 0;
    FORMINSTANCE* fi = *slot;
    if (slot == &REPORTFORM) {
        if (report_designer_active()) return qx::msg::kAReportIsBeingEditedInTheReport;
    } else {
        if (navigation_active()) return qx::msg::kFileIsBusy;
        if (form_in_designer(fi->owner)) return qx::msg::kAFormIsBeingEditedInTheForm;
        end_cell_edit();
        // The next form starts with this one's settings.
        if (FORMDEFAULTS && fi->context) {
            // The copy lives on the main heap with its palette cleared. The old default context is
            // released, and the copy becomes both defaults.
            if (FORMCONTEXT* copy = GETFORMCONTEXT(fi->context, MAINHEAP)) {
                copy->palette = nullptr;
                if (FORMDEFAULTS->context) RELEASEFORMCONTEXT(FORMDEFAULTS->context);
                FORMDEFAULTS->context = copy;
                DEFAULTFORMCONTEXT = copy;
            }
            FORMDEFAULTS->draw_default1 = fi->draw_default1;
            FORMDEFAULTS->draw_default2 = fi->draw_default2;
            FORMDEFAULTS->draw_default3 = fi->draw_default3;
        }
    }
    // The steps run in order: external data, marks, readers and list conditions first, then the
    // form record, dropped while fi->context is still valid.
    if (fi->external_data) CLEARFORMEXT(fi);
    RELEASEFORMMARKS(fi);
    free_node_readers(fi);
    forget_list_conditions(fi);
    if (fi->form) DROPFORM(fi->context, fi->form);
    fi->form = nullptr;
    // The drawing object is deleted only when the instance owns it.
    if (fi->drawing_object_owned && fi->drawing_object)
        qxplat::DeleteObject(reinterpret_cast<qxplat::HGDIOBJ>(fi->drawing_object));
    *slot = nullptr;
    // The current slot is cleared only when it pointed at the report slot being freed.
    if (CURFORMSLOT == slot && slot == &REPORTFORM) CURFORMSLOT = nullptr;
    free_instance_memory(fi);
    return 0;
}

void CLOSEFORM(uint16_t ask) { close_window_form(qx::records::current_window(), ask); }

}  // extern "C"

namespace qx::formview {

// The data question is asked only for the current window. A Cancel on the design question raises,
// so nothing closes.
void close_window_form(WINDOWCONTEXT* w, uint16_t ask) {
    if (!w) return;
    if (w == records::current_window()) ASKSAVEFORMDATA();
    auto* fi = static_cast<FORMINSTANCE*>(w->form);
    if (ask) ASKSAVEFORMDESIGN(fi);
    // The window's form is read again after the questions.
    if (!w->form) return;
    fi = static_cast<FORMINSTANCE*>(w->form);
    if (fi->form_object) {
        bool cancel = false;
        // A cancel from the OnUnload handler leaves the form open.
        if (uint16_t e = g_above.raise_form_event(fi->form_object, kOnUnloadEvent, &cancel)) raise_error(e);
        if (cancel) return;
    }
    if (w->form != fi) return;  // the event closed or replaced it
    ENDWINDOWFORMVIEW(w);
    // A refusal here raises after the view has already ended.
    if (uint16_t e = FREEFORMINSTANCE(window_slot(w))) raise_error(e);
    w->palette = nullptr;
}

void close_form(WINDOWCONTEXT* window, uint16_t flag) {
    if (window && window->form) close_window_form(window, flag);
}

void close_report_form(WINDOWCONTEXT*, uint16_t flag) {
    if (REPORTFORM) CLOSEREPORTFORM(flag);
}

// On an error the instance is freed directly, without the designer or navigation checks, and the
// error goes no further.
void drop_window_form(WINDOWCONTEXT* window) {
    if (!window || !window->form) return;
    FORMSLOT* slot = window_slot(window);
    if (catch_errors(TRAP_CALLBACK, [&] { DROPWINDOWFORM(slot); })) {
        // A refusal leaves the form: it goes with its window all the same.
        if (*slot) {
            FORMINSTANCE* fi = *slot;
            RELEASEFORMMARKS(fi);
            forget_list_conditions(fi);
            if (fi->form) DROPFORM(fi->context, fi->form);
            fi->form = nullptr;
            *slot = nullptr;
            free_instance_memory(fi);
        }
    }
    // The report form drops its link to the window being dropped.
    if (REPORTFORM && REPORTFORM->owner == window) REPORTFORM->owner = nullptr;
}

FORMRECORD* window_form_record(WINDOWCONTEXT* window) {
    auto* fi = window ? static_cast<FORMINSTANCE*>(window->form) : nullptr;
    return fi ? fi->form : nullptr;
}

}  // namespace qx::formview

extern "C" {

// After freeing, the current slot becomes the current window's slot, or null when there is no
// current window.
void CLOSEREPORTFORM(uint16_t ask) {
    if (ask) ASKSAVEFORMDESIGN(REPORTFORM);
    if (uint16_t e = FREEFORMINSTANCE(&REPORTFORM)) raise_error(e);
    WINDOWCONTEXT* w = qx::records::current_window();
    CURFORMSLOT = w ? window_slot(w) : nullptr;
}

// Unlike close_window_form, this asks no design question and raises no OnUnload event.
void DROPWINDOWFORM(FORMSLOT* slot) {
    if (!slot || !*slot) return;
    ASKSAVEFORMDATA();
    WINDOWCONTEXT* owner = (*slot)->owner;
    ENDWINDOWFORMVIEW(owner);
    if (uint16_t e = FREEFORMINSTANCE(slot)) raise_error(e);
    if (owner) owner->palette = nullptr;
}

uint16_t RESETDATATREE(FORMINSTANCE* fi) {
    if (!fi) return qx::msg::kInvalidFormFile;
    // Returns 0 and changes nothing while the owner window is busy.
    if (fi->owner && window_busy(fi->owner)) return 0;
    if (fi->form_object && g_above.form_has_focus(fi->form_object))
        return qx::msg::kInvalidNestingOfDataEntryEventProcesses;
    if (fi->shown_in_window) {
        if (fi->external_data) CLEARFORMEXT(fi);
        if (fi->owner && fi->owner->open_files.node_size)
            for (LISTNODE* n = fi->owner->open_files.first; n; n = n->next)
                node_as<FILEOBJECT>(n)->host.form_usage &= uint16_t(~FUM_WRITTEN);
    }
    free_node_readers(fi);
    free_bindings_and_formulas(fi);
    if (fi->second_heap) SUBHEAPDESTROY(fi->second_heap);
    fi->second_heap = 0;
    fi->block_nodes = fi->data_tree = nullptr;
    fi->data_mode = 0;
    // The lists are rebuilt, and NEWFORMLISTS's answer is the result.
    return NEWFORMLISTS(fi);
}

}  // extern "C"
