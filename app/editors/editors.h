// The program and text editors, the OLE objects of files and the image
// windows as the interpreter and the shell call them. Until they are built,
// app/editors/notbuilt.cpp answers: no editor window is open, a statement
// that needs an editor raises 17 naming itself, a file has no objects.
#pragma once
#include <cstdint>

#include "qx/fileengine.h"
#include "qx/program.h"
#include "qxplat/wintypes.h"

extern "C" {
// Keeps the editor's view of a program in its record when the editor shows it.
void SAVEPROGEDITPOS(PROGRAMRECORD* program);
}

namespace qx::editors {

// ---- The program and text editors ----
qxplat::HWND editor_window();     // null when no editor is open
uint16_t editor_mode();           // the text editor's mode word
bool editor_has_block();          // a block is marked in the editor
void editor_forget_block();       // forgets and redraws the block marks
// Makes a program current and shows it in the program editor at its saved
// place: when the editor is open, or with open (EDIT NEXT, EDIT CURRENT).
void show_in_editor(PROGRAMRECORD* program, bool open = false);
// The editor's menu commands: an id of either editor's menu while the
// editor is open; carried out when no command loop runs (a command that
// gives a key enters the loop with it).
bool is_editor_command(uint16_t id);
void editor_menu_command(uint16_t id);
// Opens the editor on the current program and edits it (EDIT, the idle loop).
void edit_current_program();
// The editor left as by its Exit command.
void exit_editor_window();
// A run the editor started has ended (error_line: where it stopped on an
// error, else null): a hidden editor is shown again and, after an error with
// Auto-Edit on, shows the line. True when the editor took over.
bool editor_run_ended(PROGRAMRECORD* program, PROGRAMLINE* error_line);
// EDIT TEXT: the text buffer in the editor.
void edit_text();
// A program's lines are about to go: the editor stops showing them.
void forget_program(PROGRAMRECORD* program);
// False when a menu or icon-bar editor refuses to close.
bool editors_may_close();
// MERGE ... TEXT name: loads a text file into the text buffer: 0 or an error.
uint16_t load_text_buffer(const char* name);
// The lines the text buffer holds (its empty last line counted).
uint32_t text_buffer_lines();
// ? TEXT [MERGE]: the text buffer to the output channel.
void text_buffer_output();
// ? LIST: the current program's listing to the output channel.
void program_listing();

// ---- Statements ----
// LOAD, SAVE and NEW of TEXT.
void load_text();
void save_text();
void new_text();
// SHOW picture-field, SHOW [name]: the image window (not built yet).
void show_statement();

// Shows an external field's file in the window's image window.
void show_external_field(FIELDREC* field);

// ---- OLE objects of database files ----
uint16_t init_ole();
// The store is the file's host area pointer; no store, no call.
uint16_t objects_save_record(FILEOBJECT* file, int32_t record_id);
uint16_t objects_close_record(FILEOBJECT* file, int32_t record_id);
uint16_t objects_delete(void* store, int32_t number);
uint16_t objects_free_store(FILEOBJECT* file);
// The count (kind 9) or allocated size (kind 10) of the objects store of
// that name: 0 or an error.
uint16_t objects_store_info(const char* name, uint16_t kind, int32_t* out);

}  // namespace qx::editors
