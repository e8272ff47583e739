// The form event loop behind the application object's Process: the focus
// among the controls of running forms, the edits of controls, their stored
// values and events, and the lock manager's notices for forms.
#pragma once
#include <cstdint>
#include <vector>

#include "formview/formview.h"
#include "objects/core/core.h"
#include "objects/objects.h"
#include "qxplat/wintypes.h"

namespace qx::objects::forms {

using core::OBJECT;
struct FORMOBJECTREC;

// The objects an operation of the loop works on, each with one use held,
// so that an event procedure that deletes one cannot free it underneath.
struct HELDOBJECTS {
    std::vector<OBJECT*> objects;
};
void HOLDOBJECT(HELDOBJECTS* list, OBJECT* object);
void RELEASEOBJECT(HELDOBJECTS* list, OBJECT* object);
void RELEASEALLOBJECTS(HELDOBJECTS* list);

// One control object described: all null for a destroyed control.
struct CONTROLINFO {
    OBJECT* control;
    FORMOBJECTREC* form;
    BINDINGNODE* binding;
    uint16_t type;        // FT_*
    uint16_t data_flags;  // the data object's flags
    DATAOBJECT* object;
    FORMINSTANCE* instance;
    WINDOWCONTEXT* window;
};
uint16_t DESCRIBECONTROL(CONTROLINFO* info, OBJECT* control);

// 1 when the control of the form can take the focus.
uint16_t CANFOCUSCONTROL(FORMOBJECTREC* form, OBJECT* control);
// Kind 1 click, 2 double click: *handled when a bound procedure ran.
uint16_t RAISECONTROLEVENT(uint16_t kind, uint16_t* handled, OBJECT* control);
uint16_t MOVEFOCUS(uint16_t click, HELDOBJECTS* held, OBJECT* target, OBJECT* wanted, FORMOBJECTREC* form);
uint16_t LEAVECONTROL(HELDOBJECTS* held, FORMOBJECTREC* form);
uint16_t ENTERCONTROL(uint16_t click, HELDOBJECTS* held, OBJECT* control);
uint16_t STARTCONTROLEDIT(CONTROLINFO* info, uint16_t click, HELDOBJECTS* held);
uint16_t CLICKCONTROL(CONTROLINFO* info, HELDOBJECTS* held);
uint16_t CONTROLKEY(CONTROLINFO* info, uint16_t command, HELDOBJECTS* held);

// The Form object of a data window that shows a running form, else null.
FORMOBJECTREC* FORMOBJECTOFWINDOW(WINDOWCONTEXT* window);


}  // namespace qx::objects::forms

extern "C" {

// Runs the loop until the event process is switched off, an error or a
// break ends it, or an event was handled with no control focused: 0 or
// the message number.
uint16_t FORMEVENTLOOP(void);
// Completes pending control edits and clears the form's queued events.
uint16_t CLEARFORMEVENTS(FORMINSTANCE* instance);
// Every data window's focused control loses the focus and its cell edit ends.
void STOPALLFORMEDITS(void);
// A watched record changed: windows whose form has no focused control and
// no cell edit show it afresh.
void FORMRECORDNOTIFY(uint16_t message, uint32_t record);

}  // extern "C"
