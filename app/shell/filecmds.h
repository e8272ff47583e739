// The file and definition commands of the dispatcher: New File, Open File,
// Modify File and Indexes, Create Template, the date and time formats, the
// printer, the transfers, queries and updates, and the smaller outside
// services the menus reach.
#pragma once
#include <cstdint>

#include "qx/cmdnum.h"
#include "qx/fileengine.h"

extern "C" {

// New File for outside callers: the flow under a trap of its own; the error
// (reported) or 0.
uint16_t CREATENEWFILEEX(uint16_t new_window);
// The New File flow (the menu passes 1).
void NEWFILECMD(uint16_t new_window);
// Runs the File Definition dialog on the current window's files and applies
// its outcome (command: kFileNewFile or kFileModifyFile). 0 cancelled, else
// the dialog's answer.
uint16_t APPLYFILEDEF(uint32_t flags, uint16_t new_window, uint16_t command);
void CREATETEMPLATECMD(void);

}  // extern "C"

namespace qx::shell::filecmds {

void new_file();
void open_file();
void open_dbase_file();
void modify_file();
void modify_index();
void create_template();
void field_selection();
void set_date();
void set_time();
void printer_setup();
void import_file();
void export_file();
void sql_connections();
void remove_cascade();
void quick_report();
void update_data();
void mail_merge();
void send_mail();
void communications();
void load_program();
void edit_dialog();

}  // namespace qx::shell::filecmds
