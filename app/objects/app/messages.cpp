// The frame's messages about objects: a form object to show in the Object
// Properties window (1148), a form event of a form's list or combo box
// (1151), an object scrolled (1153), moved and sized (1576), a window
// activated (1577, which posts 1579 to raise its OnActivate once the
// program may take events) and a window closing (1578).
#include "ports/evaluation.h"
#include "ports/recorder.h"
#include "objects/app/app.h"
#include "objects/forms/forms.h"
#include "objects/objects.h"
#include "objects/propwindow/propwindow.h"
#include "qx/appstate.h"
#include "qxplat/user.h"

namespace qx::objects {

namespace {
enum : qxplat::UINT {
    kFormObject = 1148,  // lParam: a form-library object
    kFormEvent = 1151,   // lParam: the form library's event record
    kScrolled = 1153,    // lParam: the object's handle
    kSized = 1576,       // lParam: the object's handle
    kActive = 1577,      // wParam: the window, lParam: the object's handle
    kClosing = 1578,     // lParam: the object's handle
    kActivation = 1579,  // lParam: the object's handle (posted)
};

// The form library's event codes: 1 press, 2 double click, 6 selection
// changed; keys come with the key and the shift state.
qxplat::LRESULT form_event(qxplat::LPARAM lp) {
    auto* ev = reinterpret_cast<FCEVENT*>(lp);
    if (!ev || !ev->object || core::OBISEVENTPROCESS()) return 0;
    int16_t first = static_cast<int16_t>(ev->value1), second = static_cast<int16_t>(ev->value2);
    forms::FORMEVENTREC record{ev->object, ev->code, &first, &second};
    forms::OBDISPATCHFORMEVENT(&record);
    ev->value1 = static_cast<uint16_t>(first);
    ev->value2 = static_cast<uint16_t>(second);
    return 0;
}
}  // namespace

qxplat::LRESULT object_message(qxplat::UINT message, qxplat::WPARAM, qxplat::LPARAM lp) {
    switch (message) {
    case kFormObject:
        propwindow::OBPROPWINDOWGOTO(form_object(reinterpret_cast<FORMHEAD*>(lp)));
        return 0;
    case kFormEvent: return form_event(lp);
    case kScrolled:
        propwindow::OBPROPWINDOWREFRESH(core::OBFROMHANDLE(static_cast<QXOBJHANDLE>(lp)));
        return 0;
    case kSized: {
        core::OBJECT* object = core::OBFROMHANDLE(static_cast<QXOBJHANDLE>(lp));
        if (object && qx::host::macro_recording()) core::OBRECORDWINDOWPOS(object);
        propwindow::OBPROPWINDOWREFRESH(object);
        return 0;
    }
    case kActive:
        if (lp && HWNDFRAME) qxplat::PostMessage(HWNDFRAME, kActivation, 0, lp);
        return 0;
    case kActivation:
        core::raise_window_activation(core::OBFROMHANDLE(static_cast<QXOBJHANDLE>(lp)));
        return 0;
    case kClosing:
        propwindow::OBPROPWINDOWRESET();
        return 0;
    default: return 0;
    }
}

// Closing the frame is refused while a running program has switched
// BREAK QUIT off.
bool quit_allowed() { return (qx::host::break_mask() & 4) != 0; }

// The activations posted so far: only the last one's OnActivate runs.
void activation_events() {
    if (!HWNDFRAME) return;
    qxplat::MSG m{};
    qxplat::LPARAM last = 0;
    bool any = false;
    while (qxplat::PeekMessage(&m, HWNDFRAME, kActivation, kActivation, qxplat::PM_REMOVE)) {
        last = m.lParam;
        any = true;
    }
    if (any) core::raise_window_activation(core::OBFROMHANDLE(static_cast<QXOBJHANDLE>(last)));
}

}  // namespace qx::objects
