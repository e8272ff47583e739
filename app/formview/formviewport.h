// What the forms, views and reports ask of the parts above them: the object
// model (the Form objects of forms and the objects of their controls, their
// references and events; the form event loop of Process), the program and
// text editors, the image windows and pictures of external fields, the
// objects of object fields and their store. The shell fills every member at
// start-up (qx::shell::install_ports); the forms and views include no header
// of app/objects or app/editors.
#pragma once
#include <cstdint>
#include <string>

#include "qx/fileengine.h"
#include "qx/form.h"
#include "qx/objectref.h"
#include "qx/program.h"
#include "qx/wincontext.h"
#include "qxplat/wintypes.h"

namespace qx::formview {

struct FormviewPort {
    // ---- The object model ----
    // A reference taken to an object (null: one to nothing) and let go; what
    // became of the object since: 0 nothing, 1 its data changed, 2 it was
    // replaced, 3 it went.
    void (*take_reference)(OBJECT* object, OBREF* ref);
    void (*drop_reference)(OBREF* ref);
    uint16_t (*check_reference)(const OBREF* ref);
    // What references to the object see: its data changed (1), or its
    // contents were rebuilt (2).
    void (*count_change)(OBJECT* object, uint16_t kind);
    // The Form or ReportForm object of a form-library record, or null; its
    // name set: 0 or the error.
    OBJECT* (*object_of_form)(FORMHEAD* record);
    uint16_t (*name_object)(OBJECT* object, const char* name);
    // A new empty form with its Form object, in the current window
    // (in_window) or as the report form: 0 or the error.
    uint16_t (*new_form)(uint16_t in_window);
    // The form library's procedures by which every form context keeps its
    // records' objects (slot 3) and their host data (slot 4).
    FORMOBJNOTIFYPROC object_notify;
    FORMHOSTDATAPROC object_host_data;
    // A Form object's event raised (the string id of its name); with cancel,
    // a cancel argument whose answer comes back there: 0 or the error.
    uint16_t (*raise_form_event)(OBJECT* form, uint16_t event, bool* cancel);
    // A data object's OnClick or OnDblClick raised when a procedure is bound
    // to it: 0 or the error.
    uint16_t (*raise_click)(FORMHEAD* record, bool double_click);
    // A control of the Form object has the focus; the form event loop of
    // Process runs.
    bool (*form_has_focus)(OBJECT* form);
    bool (*form_loop_running)();

    // ---- Programs and texts ----
    // Whether the program editor is open; a program shown in it.
    bool (*editor_open)();
    void (*show_in_editor)(PROGRAMRECORD* program);
    // The open input file read into the program's lines (its own errors
    // reported): 0 or the message number.
    uint16_t (*read_program)(PROGRAMRECORD* program, const char* path);
    // A text file edited in a window over the area: true when the changed
    // text was written; *name: the name it bears at the end (empty: none).
    bool (*edit_text_file)(const char* name, const qxplat::RECT& area, bool at_least, std::string* name_out);

    // ---- Pictures and objects of external fields ----
    // Draws an object field's object inside a form's data object (the forms'
    // owner-draw callback).
    FORMOWNERDRAWPROC owner_draw;
    // A file specification loaded into a form's data object (for printing:
    // in print mode): 0 or a message number.
    uint16_t (*load_picture)(FILEOBJECT* file, const char* spec, void* data_object,
                             const qxplat::RECT* target, bool printing);
    // A loaded image freed and its handle cleared.
    void (*free_image)(uint16_t* handle);
    // The screen's pixels per inch.
    void (*display_resolution)(uint16_t* x, uint16_t* y);
    // The window's picture shown again; the file's shown external field (null:
    // none); the next (1), previous (-1) or first (0) external field shown.
    void (*show_window_picture)(WINDOWCONTEXT* window);
    FIELDREC* (*shown_external_field)(FILEOBJECT* file);
    int16_t (*step_external)(int16_t direction);
    // An object a form shows: a verb run (0 or the error), let go (force),
    // its links checked; the open objects brought up to date.
    uint16_t (*object_verb)(void* object, uint16_t verb);
    void (*release_object)(void* object, uint16_t force);
    uint16_t (*check_links)(void* object);
    void (*update_open_objects)();
    // The Edit menu's object commands: 1 when taken. Raises.
    uint16_t (*object_menu_command)(uint16_t id);
    // The count (kind 9) or allocated size (kind 10) of the objects store of
    // that name: 0 or an error.
    uint16_t (*store_info)(const char* name, uint16_t kind, int32_t* out);
};

// The port in force (filled at start-up).
extern FormviewPort g_above;

}  // namespace qx::formview
