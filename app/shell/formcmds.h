// The File menu's commands on forms and reports and the Reorganize command,
// as the command dispatcher runs them (errors are raised).
#pragma once
#include <cstdint>

namespace qx::shell {

void new_blank_form();       // NewBlankForm
void new_form();             // NewForm: the form builder
void new_blank_report();     // NewBlankReport
void new_report();           // NewReport: the form builder
void open_form_command();    // OpenForm
void open_report_command();  // OpenReport
void save_form_command();    // SaveForm: Save Form As
void save_report_command();  // SaveReport: Save Report As
void modify_form();          // ModifyForm: the designer
void modify_report();        // ModifyReport: the report designer
void reorganize_command();   // ReorganizeSub
// The New File command for outside callers: 0, or the error it reported.
uint16_t create_new_file_ex(uint16_t new_window);

}  // namespace qx::shell
