// Dialogs that programs build (CREATE DIALOG, ADD DIALOG, DIALOG, REMOVE
// DIALOG): the statements after their first words, and the end of them all.
#pragma once
#include <cstdint>

#include "qx/dialg.h"

namespace qx::interp {

// What the object model's Dialog objects ask (through the windows port).
// A new dialog record in the program's list: 0, 190, 88 or the library's failure.
uint16_t make_user_dialog(const char* name, int16_t x, int16_t y, int16_t width, int16_t height,
                          const char* caption, uint16_t point_size, const char* font, int32_t help,
                          DIALGRECORD** out);
DIALGRECORD* find_user_dialog(const char* name);
// Frees a dialog with its objects: 0, or 349 while it runs.
uint16_t free_user_dialog(DIALGRECORD* dialog);
// Runs a dialog modally: 0 with its value, an event procedure's error, or 192.
uint16_t run_user_dialog(DIALGRECORD* dialog, uint16_t* value);
// The running dialog whose window is the active one, or null.
DIALGRECORD* active_user_dialog();
// A binding read from text: a variable or field binds, anything else is
// evaluated into a literal; wanted as for the DIALOG statement's arguments.
// The library's flags, the text (binding name or literal), a whole number
// and a real.
uint16_t dialog_binding(const char* text, uint16_t wanted, uint16_t* flags, char* out, uint16_t size,
                        int32_t* integer, double* real);

void create_dialog_statement();
void add_dialog_statement();
void remove_dialog_statement();
// Frees every dialog (the end of the run).
void free_all_dialogs();

}  // namespace qx::interp
