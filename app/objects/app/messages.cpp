// The frame's messages about objects: a form object to show in the Object
// Properties window (1148), an object scrolled (1153) or moved and sized
// (1576). Activation (1577, 1579) and closing (1578) of window objects come
// with their window events.
#include "interp/hostport.h"
#include "objects/app/app.h"
#include "objects/forms/forms.h"
#include "objects/objects.h"
#include "objects/propwindow/propwindow.h"

namespace qx::objects {

namespace {
enum : qxplat::UINT {
    kFormObject = 1148,  // lParam: a form-library object
    kScrolled = 1153,    // lParam: the object's handle
    kSized = 1576,       // lParam: the object's handle
};
}  // namespace

qxplat::LRESULT object_message(qxplat::UINT message, qxplat::WPARAM, qxplat::LPARAM lp) {
    switch (message) {
    case kFormObject:
        propwindow::OBPROPWINDOWGOTO(form_object(reinterpret_cast<FORMHEAD*>(lp)));
        return 0;
    case kScrolled:
        propwindow::OBPROPWINDOWREFRESH(core::OBFROMHANDLE(static_cast<QXOBJHANDLE>(lp)));
        return 0;
    case kSized: {
        core::OBJECT* object = core::OBFROMHANDLE(static_cast<QXOBJHANDLE>(lp));
        if (object && qx::host::macro_recording()) core::OBRECORDWINDOWPOS(object);
        propwindow::OBPROPWINDOWREFRESH(object);
        return 0;
    }
    default: return 0;
    }
}

// Closing the frame is refused while a running program has switched
// BREAK QUIT off.
bool quit_allowed() { return (qx::host::break_mask() & 4) != 0; }

}  // namespace qx::objects
