// Dialogs that programs build (CREATE DIALOG, ADD DIALOG, DIALOG, REMOVE
// DIALOG): the statements after their first words, and the end of them all.
#pragma once

namespace qx::interp {

void create_dialog_statement();
void add_dialog_statement();
void remove_dialog_statement();
// Frees every dialog (the end of the run).
void free_all_dialogs();

}  // namespace qx::interp
