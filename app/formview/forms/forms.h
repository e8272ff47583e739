// Forms as the interpreter and the shell call them: the form statements,
// the start-up of the default instance, and the entries of the form parts
// built later (display, evaluation, data entry, form files), whose stand-ins
// live in formview/viewsnotbuilt.cpp.
#pragma once
#include <cstdint>

#include "formview/forms/forminstance.h"

extern "C" {

// ---- Entries of the form parts built later ----
// Shows a page of the form (redraw flag).
uint16_t SETFORMPAGE(FORMINSTANCE* instance, PAGERECORD* page, uint16_t redraw);
// Fills a list or combo box from its source.
uint16_t FILLLISTOBJECT(FORMINSTANCE* instance, DATAOBJECT* object);
// The start-up processing of a freshly shown form.
uint16_t RUNFORMSTARTUP(FORMINSTANCE* instance);
// Writes the changed records of the form's files; drops them unwritten.
uint16_t SAVEFORMRECORDS(FORMINSTANCE* instance);
void DISCARDFORMCHANGES(FORMINSTANCE* instance);
// Clears the form's external data objects.
uint16_t CLEARFORMEXT(FORMINSTANCE* instance);
// The outside form designer library when it is loaded, else null.
void* FORMDESIGNLIB(void);
// The form data callback (slot 1) and the owner-draw callback (slot 2).
uint16_t GETDATA(void* object, void* host_area, uint16_t type, uint16_t data_flags, void** value, uint16_t* word,
                 uint16_t* flag_word, uint32_t host_data);
uint16_t OWNERDRAW(qxplat::HDC dc, const FORMRECT* rect, void* value, uint16_t flag_word, uint32_t host_data);
// Readies the top-level nodes (rows, scroll bars, index readers); loads the
// tree's records; evaluates a list of bindings; clears their changed marks.
uint16_t PREPARETOPNODES(FORMINSTANCE* instance);
uint16_t LOADFORMRECORDS(FORMINSTANCE* instance);
uint16_t EVALBINDINGLIST(FORMINSTANCE* instance, LISTHEAD* bindings, void* trigger, uint16_t initial);
void CLEAREVALMARKS(FORMINSTANCE* instance);
// Whether a file the form uses has a modified current record.
uint16_t FORMRECORDSCHANGED(FORMINSTANCE* instance);
// Moves the form's master file to a position and its linked files with it.
uint16_t MOVEFORMMASTER(FORMINSTANCE* instance, int32_t position, uint16_t mode);
// Saves the form (or report form) to its file.
uint16_t SAVEFORMFILE(FORMINSTANCE* instance);

}  // extern "C"

namespace qx::formview {

// Makes FORMDEFAULTS with the start-up's context (false: no memory); frees it.
bool init_form_defaults(FORMCONTEXT* context);
void end_form_defaults();

// Opens a form named at start in the current window: 0 or the error.
uint16_t open_form(const char* name);
// Closes a window's form before its files go (ask: the questions): 0, or
// the error or 1035 when the form stays.
uint16_t close_files_form(WINDOWCONTEXT* window, uint16_t ask);
// Binds a window's form to its files again: 0 or the error.
uint16_t rebind_window_form(WINDOWCONTEXT* window);
// A data window that goes drops its form (no event, no design question).
void drop_window_form(WINDOWCONTEXT* window);
// The loaded form of a window's instance, or null.
FORMRECORD* window_form_record(WINDOWCONTEXT* window);
// The share mode the form's files open with (0: the default open mode).
extern uint16_t g_form_open_share;

// The slot form statements work on (the current window's, or REPORTFORM).
FORMSLOT* current_form_slot();

}  // namespace qx::formview
