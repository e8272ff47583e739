// The application object Quaxel: the root of the object tree, its
// members over the shell's settings and frame, its arrays and events, and
// the process state of event and data-entry processes.
#pragma once
#include <cstdint>

#include "objects/core/core.h"
#include "objects/objects.h"
#include "qx/hostrec.h"

namespace qx::objects::core {

struct ROOTOBJECT : OBJECT {
    OBJECT* held = nullptr;     // the reference cell
    int16_t data_entry = 0;     // -1 while a data-entry process is active
    int16_t event_process = 0;  // -1 while an event process is active
    int16_t process_queue = 0;
    int16_t process_selection_bar = 0;
    int16_t focus_count = 0;
    int16_t recorded_frame[4] = {};  // the main window's place as last recorded
    int16_t recorded_state = 0;      // and its state: 0 normal, 1 minimised, 2 maximised
    uint16_t caption_length = 0;  // 0: no program caption in force
    using OBJECT::OBJECT;
    uint16_t Remove() override;
    uint16_t GetName(char* buffer) override;
};

ROOTOBJECT* application();

// Defaults of members of the class definitions: an empty text, a number of
// type DML_INTEGER or DML_LONG; and the constructor of a class that programs
// cannot make.
DMLVALUE text_default();
DMLVALUE number_default(uint16_t type, int32_t n);
uint16_t not_instantiable(OBJECT** out, OBCLASSDESC* desc);

// The 32-bit handle by which the libraries hold an object (the object keeps
// a use until the model ends), and the live object of a handle or null.
QXOBJHANDLE OBHANDLE(OBJECT* object);
OBJECT* OBFROMHANDLE(QXOBJHANDLE handle);

// ---- The process state ----
// 0, or 505 for a data-entry process without an event process or an
// event process asked again.
uint16_t OBSETPROCESSSTATE(int16_t event_process, int16_t data_entry);
bool OBISEVENTPROCESS();
bool OBISDATAENTRYPROCESS();
bool OBPROCESSQUEUEON();
// The selection bar's three flags (bits 0, 1, 2).
uint16_t OBSELBARSTATE();
void OBADDFOCUSCOUNT(int16_t n);
bool forms_kept_enabled();
// A mouse message while Backspace is held and no program runs: ends an
// event process left running, posts the click again and runs the form
// event loop. True when the message was taken.
bool OBPROCESSESCAPE(const qxplat::MSG* message);
void OBFLUSHINPUT();
// While a macro is recorded: a changed state or place of the window an
// object stands for becomes a statement (the main window for the root).
void OBRECORDWINDOWPOS(OBJECT* object);

// ---- Menu and icon-bar objects ----
// A program's request, by a bar's SetCurrent or SetActive 2, to make a bar
// the built-in one when the program ends.
struct BarRequest {
    OBJECT* bar = nullptr;  // the bar asked for, held; null: the program's bar in use
    bool made = false;
    // Records a request: false when refused (the current set is set 2, or
    // the program's bar in use is asked for while the program shows none).
    bool ask(OBJECT* wanted, bool set_two_current, bool program_bar_shown) {
        if (set_two_current) return false;
        if (wanted) {
            OBRELEASE(&bar);
            bar = OBADDREF(wanted);
        } else if (!program_bar_shown) {
            return false;
        }
        made = true;
        return true;
    }
    // No request, its bar let go.
    void forget() {
        made = false;
        OBRELEASE(&bar);
    }
};
// ---- Menu objects ----
void define_menu_bar_collection(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_menu_bar(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_menu_item(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_menu(OBCLASSDESC* base, OBCLASSDESC* desc);
// The application object's MenuBar: the current set's bar object or Nothing.
uint16_t get_current_menu_bar(DMLVALUE* out);
// A program's end: a bar it asked for becomes the built-in one, and its
// own bars go while ClearOnEnd is set.
void apply_menu_request();
void clear_program_menu_bars();
void forget_menu_requests();
bool menu_requested();
// ---- Icon-bar objects ----
void define_icon_bar_collection(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_icon_bar(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_icon_control(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_icon(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_icon_combo_box(OBCLASSDESC* base, OBCLASSDESC* desc);
// The application object's IconBar: the current set's bar object or Nothing.
uint16_t get_current_icon_bar(DMLVALUE* out);
// A program's end: a bar it asked for becomes the built-in one, and (with
// IconBars.ClearOnEnd) the program's bars go.
void apply_icon_request();
bool icon_requested();
void clear_program_icon_bars();
void forget_icon_requests();
// Leaves the program's icon-bar set and frees the program's bars: every bar
// of IconBars too with all, else all but the built-in one and set 2's.
void OBICONBARSUPDATE(bool all);
// ---- Window objects ----
void define_window(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_mdi_window(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_view_window(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_sdi_window(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_window_collection(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_output_window(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_crosstab_window(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_image_window(OBCLASSDESC* base, OBCLASSDESC* desc);
// The application object's Window: the active data window's object.
uint16_t get_active_window_object(DMLVALUE* out);
// Its ViewWindow (the program's own window), QXLWindow (the current
// window's) and Form (the form the program's window shows).
uint16_t get_own_window_object(DMLVALUE* out);
uint16_t get_qxl_window_object(DMLVALUE* out);
uint16_t get_current_form_object(DMLVALUE* out);
// SetQXLWindow and RestoreQXLWindow of the application object.
uint16_t set_qxl_window(OBARGS* args, OBJECT* object);
uint16_t restore_qxl_window(OBARGS* args, OBJECT* object);
// A child window's OnActivate, run at once; its OnUnload: true when cancelled.
void raise_window_activation(OBJECT* object);
bool window_unload_cancelled(OBJECT* object);
// OnScrollH or OnScrollV of a data window queued.
void queue_window_scroll(OBJECT* object, bool vertical);
// The window-move recording of a window object.
void record_window_position(OBJECT* object);
// The windows showing a running form: one its program disabled stays
// disabled, the current one is enabled, the others take enable.
void enable_running_form_windows(bool enable);

// Destroys the objects below o (entries of a bar or menu).
void drop_object_children(OBJECT* o);

}  // namespace qx::objects::core

namespace qx::objects {
// The shell's handles of objects: a handle holds one use until it is
// dropped (destroy_object) or the model ends.
QXOBJHANDLE handle_of(core::OBJECT* object);
core::OBJECT* object_of_handle(QXOBJHANDLE handle);
}  // namespace qx::objects
