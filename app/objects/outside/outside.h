// The object model's classes over things outside the object tree: the
// dialogs that programs build (Dialog and its DialogControl family over the
// dialog library's records), the converters, Comms, the mail objects and the
// printer.
#pragma once
#include <cstdint>

#include "objects/core/core.h"
#include "qx/dialg.h"

namespace qx::objects::outside {

using core::OBCLASSDESC;

void define_dialog(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_dialog_control(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_dialog_button(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_dialog_check_box(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_dialog_option(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_dialog_frame(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_dialog_label(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_dialog_icon(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_dialog_text_box(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_dialog_list_box(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_dialog_combo_box(OBCLASSDESC* base, OBCLASSDESC* desc);

void define_converter(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_conv_quaxel(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_conv_spreadsheet(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_conv_database(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_conv_ascii(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_conv_sql(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_conv_user_defined(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_comms(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_mail_box(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_mail_message(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_printer(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_server(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_auto_object(OBCLASSDESC* base, OBCLASSDESC* desc);
// Automation starts with the object model and ends with it (its servers
// and their objects removed): 0, or 1 when it could not start.
uint16_t start_automation();
void end_automation();

// The Dialog object of a dialog record, or null.
core::OBJECT* dialog_object(const DIALGRECORD* record);

}  // namespace qx::objects::outside
