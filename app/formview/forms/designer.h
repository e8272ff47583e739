// The outside form designer and form builder as the shell and the form
// files call them, and the Save As commands of forms and reports.
#pragma once
#include <cstdint>

#include "formview/forms/forminstance.h"
#include "qx/formdesign.h"

extern "C" {

// ---- The designer (QXFRED30 in the program's folder) ----
// Loads it once: 0, or 165 (the global error text names the library); a
// failed load is tried again by the next call.
uint16_t LOADFORMDESIGNER(void);
// Opens the designer on the window's form (caption: the name text): 505
// during data entry in it, 41 without a form, 6 for a form locked against
// design; a changed form is bound again and shown.
uint16_t DESIGNFORM(const char* caption, WINDOWCONTEXT* window);
// The same with the report form and its query.
uint16_t DESIGNREPORT(const char* caption, QUERYRECORD* query, uintptr_t extra, WINDOWCONTEXT* window);
// Has the designer write the report form's program and opens it as a
// program named after the report (21058 asked over a changed one).
uint16_t GENERATEREPORTPROGRAM(void);
// The commands: the dialog, the save and its recorder line. 11 cancelled,
// 466 a report without files; other errors with the name as error text.
uint16_t SAVEFORMAS(FORMINSTANCE* instance);
uint16_t SAVEREPORTAS(FORMINSTANCE* instance);

// ---- The builder (QXFRBL30 in the program's folder) ----
// Loads it once: 0, or 165 (also at once after a failure).
uint16_t LOADFORMBUILDER(void);
// The builder's settings file into record->settings; raises 15 naming it.
void BUILDERSETTINGSFILE(FRBLRECORD* record);
// A new form (report) built in the window; errors are raised.
void NEWFORMWITHBUILDER(WINDOWCONTEXT* window);
void NEWREPORTWITHBUILDER(WINDOWCONTEXT* window);
// The page size and the fonts' metrics for the builder (mode 1 screen, 2
// printer).
void MEASUREFORBUILDER(WINDOWCONTEXT* window, uint16_t mode, FRBLRECORD* record, FORMRECORD* form,
                       FORMCONTEXT* context);
// A new report's query: kind 1, report window output, PAGE and SELECT groups.
uint16_t SETUPREPORTQUERY(QUERYRECORD* query, REPORTHOST* host);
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
// A report is open in the designer.
bool report_designer_active();
// The window's own form is open in the designer (its window is in
// form-design state while no report is designed).
bool form_in_designer(WINDOWCONTEXT* window);
// Both libraries given back (tests).
void unload_form_designer();
void unload_form_builder();

// The entry the builder creates database files through (installed by the
// shell; null: refused with 17 naming NewFile).
extern uint16_t (*g_builder_new_file)(uint16_t new_window);

}  // namespace qx::formview
