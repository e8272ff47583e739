// The focus of forms: which control of a form has it, its focus mark, the
// routines the form event loop and data entry call, and the shell's seams
// that reach form objects (a click during a key wait, closing a window).
#include "formview/formview.h"
#include "ports/evaluation.h"
#include "objects/app/app.h"
#include "objects/forms/forms.h"
#include "objects/forms/names.h"
#include "objects/objects.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"
#include "qxplat/user.h"

namespace qx::objects::forms {

using namespace core;

namespace {

// Null for a null object or one that is not a control, such as a Form.
FORMHEAD* record_of(OBJECT* control) {
    auto* c = dynamic_cast<FORMCONTROLREC*>(control);
    return c ? c->record : nullptr;
}

// The Form object whose instance uses the context.
FORMOBJECTREC* form_of_context(FORMCONTEXT* context) {
    // Searches the item list in the root object's second slot; null when the root has no such
    // slot.
    OBJECT* root = root_object();
    if (!context || !root || root->slots.size() < 2 || !root->slots[1]) return nullptr;
    for (auto& e : root->slots[1]->GetItemList()->entries) {
        FORMOBJECTREC* f = as_form(e.object);
        if (f && f->instance && f->instance->context == context) return f;
    }
    return nullptr;
}

}  // namespace

// Toggles the mark: it draws only to erase a shown mark, or while the form's window is active and
// has the keyboard focus. Example: mark 0 with a live focused control draws with show 1 and sets
// the mark to 1; the next call draws with show 0 and sets it to 0. With no live focused control
// the mark is reset to 0.
void OBFORMFOCUSMARK(qxplat::HDC dc, FORMOBJECTREC* form) {
    if (!form || !form->instance) return;
    WINDOWCONTEXT* w = window_of(form);
    if (!w || !w->window) return;
    if (!form->focus_mark && !(ACTIVEWINDOW == w && qxplat::GetFocus() == w->window)) return;
    OBJECT* focused = OBIFALIVE(form->focused);
    const uint16_t show = focused && !form->focus_mark ? 1 : 0;
    DRAWFORMFOCUS(form->instance, record_of(focused), dc, show);
    form->focus_mark = focused ? static_cast<uint16_t>(!form->focus_mark) : 0;
}

// The use held on the new control keeps it from being freed while the focus events run.
uint16_t OBSETFOCUSCONTROL(FORMOBJECTREC* form, bool raise_events, OBJECT* control) {
    OBJECT* held = OBADDREF(control);
    uint16_t err = 0;
    if (form->focused) {
        OBJECT* old = form->focused;
        // The old mark is erased while the old control is still the focused one, so the drawing
        // finds its record.
        if (form->focus_mark && OBIFALIVE(old)) OBFORMFOCUSMARK(nullptr, form);
        OBJECT* raising = OBADDREF(old);
        // form->focused is already null and the focus count lowered while OnLostFocus runs; the
        // extra use on the old control keeps it alive through the event.
        OBHOLDERSET(&form->focused, nullptr);
        OBADDFOCUSCOUNT(-1);
        if (raise_events && OBIFALIVE(raising)) err = OBRAISEFORMEVENT(record_of(raising), kOnLostFocusId);
        OBRELEASE(&raising);
    }
    // An error from OnLostFocus leaves the form with no focused control; a null or dead new
    // control does too.
    if (!err && OBIFALIVE(held)) {
        // A form in the designer refuses the focus even when no events are to be raised.
        if (qx::formview::form_in_designer(window_of(form)))
            err = msg::kAFormIsBeingEditedInTheForm;
        else if (raise_events)
            err = OBRAISEFORMEVENT(record_of(held), kOnGotFocusId);
        // The control is stored only if OnGotFocus succeeded and did not destroy it; the mark is
        // drawn after storing.
        if (!err && OBIFALIVE(held)) {
            OBHOLDERSET(&form->focused, held);
            OBADDFOCUSCOUNT(1);
            OBFORMFOCUSMARK(nullptr, form);
        }
    }
    OBRELEASE(&held);
    return err;
}

// ---- The routines of the form event loop and data entry ----

uint16_t OBFORMFOCUSTO(FORMINSTANCE* instance, FORMHEAD* object, uint16_t raise_events) {
    FORMOBJECTREC* form = form_of_instance(instance);
    if (!form) return msg::kInternalError;
    OBJECT* control = OBOFRECORD(object);
    uint16_t result = 0;
    // An error caught from the callback takes precedence over the result of OBSETFOCUSCONTROL.
    const uint16_t caught = qx::host::catch_errors(
        TRAP_CALLBACK, [&] { result = OBSETFOCUSCONTROL(form, raise_events != 0, control); });
    return caught ? caught : result;
}

// Returns 1 with the record of the live focused control, else 0 with *out null; window->form is
// read as the form instance.
uint16_t OBFOCUSEDFORMOBJ(WINDOWCONTEXT* window, FORMHEAD** out) {
    *out = nullptr;
    auto* instance = window ? static_cast<FORMINSTANCE*>(window->form) : nullptr;
    FORMOBJECTREC* form = form_of_instance(instance);
    OBJECT* focused = form ? OBIFALIVE(form->focused) : nullptr;
    *out = record_of(focused);
    return *out ? 1 : 0;
}

void OBSHOWFOCUS(FORMCONTEXT* context) {
    if (FORMOBJECTREC* form = form_of_context(context)) OBFORMFOCUSMARK(nullptr, form);
}

// Only during the data entry process, and only when the form is not destroyed and still has a live
// focused control.
void OBRESTOREFOCUS(WINDOWCONTEXT* window) {
    if (!OBISDATAENTRYPROCESS() || !window || !window->window) return;
    FORMOBJECTREC* form = form_of_instance(static_cast<FORMINSTANCE*>(window->form));
    if (!form || form->destroyed || !OBIFALIVE(form->focused)) return;
    qxplat::SetFocus(window->window);
}

}  // namespace qx::objects::forms

// ---- Seams of the shell ----

namespace qx::objects {

void object_click(void* object, bool double_click) {
    auto* record = static_cast<FORMHEAD*>(object);
    if (!record) return;
    // The event's result is discarded.
    forms::OBRAISEFORMEVENT(record, double_click ? forms::kOnDblClickId : forms::kOnClickId);
}

uint16_t raise_bound_click(FORMHEAD* record, bool double_click) {
    const uint16_t event = double_click ? forms::kOnDblClickId : forms::kOnClickId;
    uint16_t bound = 0;
    // Returns 0 without raising when there is no slot, the bound check fails or no procedure is
    // named. Unlike OBRAISEFORMEVENT, a double click has no fallback here: a check box double
    // click returns 0.
    if (forms::OBEVENTSLOTOF(event, record) < 0 || forms::OBEVENTBOUND(record, event, &bound) || !bound) return 0;
    return forms::OBRAISEFORMEVENT(record, event);
}

FORMOBJNOTIFYPROC form_notify_proc() { return &forms::OBFORMNOTIFY; }
FORMHOSTDATAPROC form_host_data_proc() { return &forms::OBFORMHOSTDATA; }

core::OBJECT* form_object(FORMHEAD* record) { return forms::OBOFRECORD(record); }

namespace {
// The form whose OnUnload the window's closing has raised already: the
// form's own closing does not raise it again.
FORMINSTANCE* g_unload_raised = nullptr;
}  // namespace

uint16_t raise_form_event(core::OBJECT* form, uint16_t event, bool* cancel) {
    if (cancel) *cancel = false;
    forms::FORMOBJECTREC* f = forms::as_form(form);
    if (!f || !f->instance || !f->instance->form) return 0;
    // The OnUnload that unload_cancelled already raised for this instance is skipped once and the
    // mark cleared.
    if (event == forms::kOnUnloadId && f->instance == g_unload_raised) {
        g_unload_raised = nullptr;
        return 0;
    }
    if (!cancel) return forms::OBRAISEFORMEVENT(f->instance->form, event);
    // With cancel, the event gets one integer argument starting at 0; a nonzero value after the
    // run sets *cancel. Pairs outside kRows run nothing and leave *cancel false.
    int16_t answer = 0;
    const uint16_t err = forms::OBRAISEFORMEVENTARGS(f->instance->form, event, &answer, nullptr);
    *cancel = answer != 0;
    return err;
}

bool form_has_focus(core::OBJECT* form) {
    forms::FORMOBJECTREC* f = forms::as_form(form);
    return f && forms::OBIFALIVE(f->focused);
}

// The form's OnUnload runs first; a nonzero cancel returns true without marking the instance.
// Otherwise the mark set here stops raise_form_event from raising OnUnload a second time.
bool unload_cancelled(WINDOWCONTEXT* context) {
    auto* instance = context ? static_cast<FORMINSTANCE*>(context->form) : nullptr;
    if (instance && instance->form && forms::form_of_instance(instance)) {
        int16_t cancel = 0;
        forms::OBRAISEFORMEVENTARGS(instance->form, forms::kOnUnloadId, &cancel, nullptr);
        if (cancel) return true;
        g_unload_raised = instance;
    }
    // Then the window's own OnUnload.
    if (!context || !core::window_unload_cancelled(object_of_handle(context->object))) return false;
    // The window's OnUnload cancelled the close, so the mark is cleared and a later close raises
    // the form's OnUnload again.
    g_unload_raised = nullptr;
    return true;
}

void end_unload() {
    // Clears the mark so a later OnUnload of the same instance is not skipped.
    g_unload_raised = nullptr;
}

}  // namespace qx::objects

namespace qx::objects::forms {

void show_form_focus(WINDOWCONTEXT* window) {
    auto* instance = window ? static_cast<FORMINSTANCE*>(window->form) : nullptr;
    if (instance) OBSHOWFOCUS(instance->context);
}

}  // namespace qx::objects::forms
