// The objects part as the parts above it reach it: the object model as the
// interpreter and the shell call it (object variables and member
// references, the application object and its events, window objects,
// message 0x1000's OnMessage, the process state), object references and
// names, the form event loop and new forms.
#pragma once
#include <cstdint>

#include "exchange/exchangeport.h"
#include "qx/cmdnum.h"
#include "qx/dialg.h"
#include "qx/dmlvalue.h"
#include "qx/form.h"
#include "qx/hostrec.h"
#include "qx/msgargs.h"
#include "qx/objectref.h"
#include "qx/variables.h"
#include "qx/wincontext.h"
#include "qxplat/wintypes.h"

struct QUEUEDEVENT;
struct MENUBARRECORD;
namespace qx::objects::core {
struct OBJECT;

// An object's name set from a text: 0 or an error.
uint16_t OBSETNAME(OBJECT* object, const char* text);
// References to objects (OBREF, declared with the parts that hold them):
// OBREFCHECK answers 0 unchanged, 1 changed, 2 replaced, 3 gone.
void OBREFTAKE(OBJECT* object, OBREF* ref);
void OBREFDROP(OBREF* ref);
uint16_t OBREFCHECK(const OBREF* ref);
void OBREFBUMP(OBJECT* object, uint16_t kind);
// mode 1 keeps forms enabled while no program runs, 2 clears that, 0 keeps it.
void OBENABLEFORMWINDOWS(uint16_t mode);
}  // namespace qx::objects::core

namespace qx::objects::forms {
// The form event loop runs.
bool form_loop_running();
// The focus mark of the form the window shows (none: nothing).
void show_form_focus(WINDOWCONTEXT* window);
// During data entry, the window of a form whose focused control lives takes
// the focus back.
void OBRESTOREFOCUS(WINDOWCONTEXT* window);
// A new empty form named name: the current window's form (window_flag set)
// or the report form; its object through out. 0 or an error.
uint16_t OBNEWFORM(const char* name, uint16_t window_flag, core::OBJECT** out);
}  // namespace qx::objects::forms

namespace qx::objects {

// ---- Start and end ----
// Hands the form library's object-notify and host-data callbacks (slots 3
// and 4) to a form context; new contexts copy them from the default one.
void install_form_callbacks(FORMCONTEXT* context);
uint16_t init_object_model();
// Takes the model's objects and its system variables (Quaxel, Me) down.
void end_object_model();
uint16_t init_mail();
// The class record of a class name, or null (the host record's OBTYPE).
void* obtype(const char* class_name);

// Writes the statements that make the object's state again through the
// macro recorder (its code-generation operation), each path beginning with
// prefix: 0 or the last error.
uint16_t generate_code(core::OBJECT* object, const char* prefix);

// ---- Object variables and member references ----
// Assigns a value to an object variable: 0 or an error.
uint16_t store_object(VARRECORD* variable, const DMLVALUE* value);
// Releases the object an object variable holds.
void release_object(VARRECORD* variable);
// The statement that begins with an object variable (its default member),
// at the program pointer behind the reference: 0 or an error.
uint16_t default_statement(VARRECORD* variable);
// LET of an object variable: its default property from the expression
// after '=': 0 or an error.
uint16_t let_default(VARRECORD* variable);
// An object member assignment at the program pointer (its 0xC6 record).
uint16_t member_assignment();
// A variable followed by '(' that has no array: an object member call.
uint16_t variable_call(const char** code, DMLVALUE** value, VARRECORD* variable);
// DIM var AS [NEW] class (type: the class record, null for "Integer").
uint16_t init_object(VARRECORD* variable, void* type, bool make_new);
// The class named at *code (an object-type reference, or a keyword that
// names a class, such as Form), stepped over; null (not stepped) for none.
void* class_at(const char** code);
// An object value resolved in place (its default member): 0 or an error.
uint16_t object_value(DMLVALUE* value);
// Object references taken as objects (on) or as their default members'
// values (off) from now on: the evaluation mode word before, for
// restore_evaluation_mode (IS reads its arguments so).
uint16_t take_references(bool on);
void restore_evaluation_mode(uint16_t mode);
// The late-bound member of an operand at *code: 0 or an error.
uint16_t member_operand(const char** code, DMLVALUE* value);
// A member reference used as a statement: a method call or a property
// assignment at the program pointer.
void STMTMEMBER();
// SET objectvariable = ...: 0 or an error.
uint16_t object_assignment();
// The class name of an object variable and the name of the object it holds
// (null: Nothing), for the variable lists.
const char* class_name(const VARRECORD* variable);
const char* object_name(const VARRECORD* variable);

// Me names the object of a handle while a command procedure of it runs (a
// menu item or icon-bar button chosen; handle 0: Me is left alone), until
// the scope ends. variable(): the variable Me is, while it names the object.
class CommandObject {
public:
    explicit CommandObject(QXOBJHANDLE object);
    ~CommandObject();
    CommandObject(const CommandObject&) = delete;
    CommandObject& operator=(const CommandObject&) = delete;
    VARRECORD* variable() const { return held_ ? me_ : nullptr; }

private:
    VARRECORD* me_ = nullptr;
    void* saved_ = nullptr;
    core::OBJECT* held_ = nullptr;
};

// ---- Menus and icon bars of the model ----
// SET MENU FROM CURRENT, SET ICON FROM CURRENT: false when there is none.
bool menu_from_current();
bool icon_from_current();
// A program ended: a bar it asked for becomes the built-in one, and the
// bars it made go while MenuBars.ClearOnEnd is set.
void end_of_run_bars();
// The objects of a bar's entries made again from its menu (the shell
// changed the menu).
void rebuild_menu_objects(QXOBJHANDLE bar);
// The MenuItem object of a command id of a menu-bar record (0: none, or the
// bar has no objects).
QXOBJHANDLE menu_item_object(MENUBARRECORD* bar, uint16_t id);
// The pop-up menu of the object verbs: the Menu named name (exactly) on the
// bar whose menu is *menu, holding only the object verbs and Convert, whose item
// objects are destroyed. *menu becomes the menu holding the pop-up,
// *position its place there, *popup its handle, *object the Menu. 0, or 246
// "Invalid object type" when there is no such bar or menu.
uint16_t OBFINDMENUPOPUP(const char* name, qxplat::HMENU* menu, int* position, qxplat::HMENU* popup,
                         core::OBJECT** object);
// A Menu's item objects made again from its pop-up.
void rebuild_menu_entries(core::OBJECT* menu);
// Defines button order of an icon-bar record (USERICONBAR) as the ICON
// statement gives it: a selector when selector is CMD_FILEBOX (files) or another
// non-zero number (indexes), else an Icon with the bitmap text, procedure,
// help text and context (0: kept), the command id it reports (0: its order
// number, or a built-in procedure's) and flags (bit 0 disabled, bit 1
// selected). A button of the other kind with that number is replaced in its
// place; a new one's object is named name when free. 0 or a message number
// (348 for a second selector of a kind; the setters' errors, after which
// the button is gone).
uint16_t OBICONBARSETITEM(void* bar, uint16_t order, const char* name, uint16_t selector, const char* bitmap,
                          const char* procedure, const char* help, int32_t help_context, uint16_t command,
                          uint16_t flags);

// ---- Events ----
// Runs an object event (classes 7 to 10) from its data bytes: true when it ran.
bool run_object_event(uint8_t* data);
// Lets go of what an object event that will not run holds.
void drop_object_event(uint8_t* data);
// Lets go of the objects the shell holds by handle (the model ends).
void release_handles();
// The activation events of menu and icon-bar objects (message 1579).
void activation_events();
// The application object's Process state holds the busy state.
bool keep_busy();
// While a program runs, the application object lets every message through.
bool app_takes_all_input();
// The selection bar's flags while a program runs (OBSELBARSTATE): bit 0 the
// buttons are open to the user, bit 1 too, bit 2 they are not.
uint16_t selection_bar_state();
// The message loop's mouse messages: the escape from an event process left
// running (OBPROCESSESCAPE); true when the message was taken.
bool process_escape(const qxplat::MSG* message);
// Offers a key to the application object's key events (3 down, 4 up,
// 5 press); the handler may change the key. True when a procedure ran.
bool raise_key_event(uint16_t kind, uint16_t shift, uint16_t* key);

// ---- Message 0x1000's OnMessage and OnMessageQueue ----
// The argument area of a direct call of OnMessage; null when nothing is
// bound. *busy: a procedure is bound but cannot run now (160).
void* prepare_sent(bool* busy);
// An argument of the value's type, by reference when by_reference is set.
void add_argument(void* area, DMLVALUE* value, bool by_reference);
void run_sent();
// Queues OnMessageQueue with the block and the arguments (taken over);
// false when nothing is bound.
bool queue_posted(qxplat::HGLOBAL block, MESSAGEARGS* args);
void run_queued(void* queued);

// ---- The shell's objects ----
// A window object of the class named by the string id in the application
// object's window collection: 0 or a message number, the object through out.
uint16_t create_window_object(uint16_t class_id, const char* name, qxplat::HWND window, QXOBJHANDLE* out);
void destroy_object(QXOBJHANDLE* slot);
void queue_object_event(QXOBJHANDLE object, uint16_t slot);
void event_argument_int(void* arguments, uint16_t value);
void event_argument_ref(void* arguments, int16_t* variable);
// Nonzero when the slot's event can be handed on now.
uint16_t event_can_pass(QXOBJHANDLE object, uint16_t slot);
// The argument area of the slot's event prepared for a direct call, null
// when none is bound or the slot is not enabled now.
void* prepare_event(QXOBJHANDLE object, uint16_t slot);
void run_prepared_event();
QXOBJHANDLE application_object();
// The application object's window events (slots 16 to 24); a cancellable
// one answers 1 when cancelled.
void queue_app_event(uint16_t slot, int16_t a, int16_t b);
uint16_t app_cancel_event(uint16_t slot);
// The main window was moved or sized while a macro is recorded.
void record_frame_position();
// Frame messages the object model answers (1148, 1151, 1153, 1159, 1576 to 1579).
qxplat::LRESULT object_message(qxplat::UINT message, qxplat::WPARAM wp, qxplat::LPARAM lp);
// A click on a form's edit control during a key wait: OnClick or OnDblClick.
void object_click(void* object, bool double_click);
void notify_properties(QXOBJHANDLE object);  // the Object Properties window
// Opens the Object Properties window or brings it forward: 0 or 88.
uint16_t edit_properties();
// A program started or ended: the Object Properties window hides, shows or
// is disabled for the debugger.
void run_state_changed();
bool quit_allowed();
// The form's OnUnload and the object's QueryUnload: true when cancelled.
bool unload_cancelled(WINDOWCONTEXT* context);
// The window's closing is over: an OnUnload it raised is forgotten.
void end_unload();

// ---- Dialogs that programs build ----
// The Dialog object of a new dialog record in Quaxel.Dialogs: 0 or the error.
uint16_t create_dialog_object(DIALGRECORD* record);
// Lets go of the objects of a dialog and its controls (the dialog is freed).
void release_dialog_objects(DIALGRECORD* record);
// The dialog library's DLGOBREGISTER and DLGQOBEVCALLBACK.
uint16_t register_dialog_control(QXOBJHANDLE dialog_object, uint16_t class_id, QXOBJHANDLE* out,
                                 const char* name, uintptr_t data);
uint16_t dialog_event(QXOBJHANDLE object, uint16_t event);
// The icon of a dialog's icon control: 0 the program's own, 1 stop sign,
// 2 question mark, 3 exclamation mark, 4 information; loaded once each.
uintptr_t dialog_icon(uint16_t number);

// ---- Forms ----
// The form library's slot 3 (records made, dropped, renamed, named) and
// slot 4 (host data in form files) procedures of every form context.
FORMOBJNOTIFYPROC form_notify_proc();
FORMHOSTDATAPROC form_host_data_proc();
// The language object of a form-library record, or null.
core::OBJECT* form_object(FORMHEAD* record);
// Raises a Form object's event (the string id of its name); with cancel, a
// cancel argument whose answer comes back there. 0 or the error.
uint16_t raise_form_event(core::OBJECT* form, uint16_t event, bool* cancel);
// A control of the Form object has the focus.
bool form_has_focus(core::OBJECT* form);
// A form-library record's OnClick or OnDblClick raised when a procedure is
// bound to it: 0 or the error.
uint16_t raise_bound_click(FORMHEAD* record, bool double_click);

// ---- Converters ----
// One registered import/export format as its converter takes it over.
using ConverterRegistration = qx::exchange::ConverterRegistration;
// Makes the format's converter in Quaxel.Converters, named after the
// format's code: 0, 320 for an unknown type, or the error.
uint16_t OBADDCONVERTER(const ConverterRegistration* registration, const char* name);
// Lets go of every converter: 0 or the first failure.
uint16_t remove_converters();

// ---- Comms, mail and the printer ----
// The frame's WM_COMMNOTIFY: queues the Comms object's OnCommEvent.
void comm_notify(int port, uint16_t flags);
// The mail poll timer fired (timer 9 of the frame): 0 or the library's answer.
uint16_t OBPOLLMAIL();
// Programs are reset or the system ends: the poll stops, a logon ends.
void end_mail();

}  // namespace qx::objects
