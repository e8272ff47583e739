// The outside form designer and form builder as the shell and the form
// files call them, and the Save As commands of forms and reports.
#pragma once
#include <cstdint>

#include "formview/formview.h"
#include "formview/forms/forminstance.h"
#include "qx/formdesign.h"

extern "C" {

// Has the designer write the report form's program and opens it as a
// program named after the report (21058 asked over a changed one).
uint16_t GENERATEREPORTPROGRAM(void);

// ---- The builder (QXFRBL30 in the program's folder) ----
// Loads it once: 0, or 165 (also at once after a failure).
uint16_t LOADFORMBUILDER(void);
// The builder's settings file into record->settings; raises 15 naming it.
void BUILDERSETTINGSFILE(FRBLRECORD* record);
// The page size and the fonts' metrics for the builder (mode 1 screen, 2
// printer).
void MEASUREFORBUILDER(WINDOWCONTEXT* window, uint16_t mode, FRBLRECORD* record, FORMRECORD* form,
                       FORMCONTEXT* context);
// The designer lays out the report's objects and every page takes the size:
// 0, or 1 when it failed.
uint16_t LAYOUTREPORTPAGES(FORMCONTEXT* context, FORMRECORD* form, QUERYRECORD* query, const uint16_t* page_size);

}  // extern "C"

namespace qx::formview {

// The save of a form file with the designer's part for a report form with a
// designer query: 0 or the error; wrote tells that the designer took part.
uint16_t designer_save(FORMINSTANCE* instance, const char* full, uint16_t form_flags, bool* wrote);
// A report form loaded through the designer's reader when the designer is
// there (used tells): a new report query, kept only when the file held one.
// 0 or the load's error.
uint16_t designer_load_report(FORMINSTANCE* instance, const char* full, uint16_t flags, bool* used);
// The designer's set-up of a report form that has a report query: 0 or its error.
uint16_t designer_set_up_report(FORMINSTANCE* instance, WINDOWCONTEXT* owner);
// The report's program written beside its form file (safely): 0 or the error.
uint16_t designer_write_program(FORMINSTANCE* instance, const char* full);
// The designer's layout call (1 when the library has none).
uint16_t designer_layout(FORMCONTEXT* context, FORMRECORD* form, uint16_t* pages, QUERYRECORD* query,
                         const uint16_t* page_size);
// The group option word handed to the designer and the builder.
uint16_t* report_group_option();
// A printer page side in millimetres as thousandths of an inch, at most 64000.
uint16_t builder_page_side(int32_t millimetres);
// Both libraries given back (tests).
void unload_form_designer();
void unload_form_builder();


}  // namespace qx::formview
