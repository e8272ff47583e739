// The answers of the object model's families not built yet (window
// objects, menus and icon bars, mail, the Object Properties window, the
// frame messages of form objects): questions about them answer that there
// is none.
#include "objects/objects.h"
#include "objects/propwindow/propwindow.h"
#include "qx/msgnum.h"

namespace qx::objects {

uint16_t init_mail() { return 0; }

void unbind_variable(VARRECORD*) {}

bool menu_from_current() { return false; }
bool icon_from_current() { return false; }

void activation_events() {}


qxplat::LRESULT object_message(qxplat::UINT, qxplat::WPARAM, qxplat::LPARAM) { return 0; }
void notify_properties(QXOBJHANDLE) {}  // the window is never open
bool quit_allowed() { return true; }


}  // namespace qx::objects

// The Object Properties window itself: its lists, line texts and the
// setting and recording of values are built (propwindow/), the window is
// not; it is never open.
namespace qx::objects::propwindow {

bool is_open() { return false; }
uint16_t OBPROPWINDOWOPEN() { return msg::kInvalidStatement; }  // "EditProperties"
uint16_t OBPROPWINDOWSHOW() { return 0; }
void OBPROPWINDOWREFRESH(OBJECT*) {}
void OBPROPWINDOWRESET() {}
void window_rect_changed() {}
uint16_t selected_class(std::string*) { return msg::kObjectPropertiesDialogNotOpen; }
uint16_t selected_object(std::string*) { return msg::kObjectPropertiesDialogNotOpen; }
uint16_t select_class(const std::string&) { return msg::kObjectPropertiesDialogNotOpen; }
uint16_t select_object(const std::string&) { return msg::kObjectPropertiesDialogNotOpen; }

}  // namespace qx::objects::propwindow
