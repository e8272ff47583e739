// What queries, transfers and the file dialogs ask of the parts above them:
// the forms, views and report forms that show their results, the object
// model's converters, the image window. The shell fills every member at
// start-up (qx::shell::install_ports); exchange includes no header of those
// parts.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qx/fileengine.h"
#include "qx/query.h"
#include "qx/wincontext.h"

// Destinations of a report (the query's output kind).
enum : uint16_t { REPORT_TO_PRINTER = 0x0C02, REPORT_TO_WINDOW = 0x0810 };

namespace qx::exchange {

// One registered import/export format as the object model's converter takes
// it over.
struct ConverterRegistration {
    const char* const* import_titles;
    const char* const* import_patterns;
    const char* const* export_titles;
    const char* const* export_patterns;
    uint16_t import_count, export_count;
    const char* const* options;  // the user-option texts
    uint16_t option_count;
    uint16_t type;  // 1 database, 2 spreadsheet, 3 and 4 text, 5 SQL, 6 user-defined, 7 native
};

struct ExchangePort {
    // ---- Views and forms ----
    // Shows the window's current record again (refresh flag).
    void (*show_record)(WINDOWCONTEXT* window, uint16_t refresh);
    // A change counted on the window's open form (kind 1); the form marked
    // for refresh.
    void (*count_form_change)(WINDOWCONTEXT* window, uint16_t kind);
    void (*mark_form_refresh)(WINDOWCONTEXT* window);
    // The records of a file as labels across and down the page (flags: 1 a
    // test page, 2 one label a row). Errors are raised.
    void (*print_labels)(FILEOBJECT* file, uint16_t flags);
    // UPDATE ROW and UPDATE LIST of the current form: a row clause at the
    // program pointer read (true, with the block's name and the row), a row
    // and the list updated. All raise their errors.
    bool (*read_row_clause)(std::string* block, int32_t* n);
    void (*update_form_row)(const char* block, int32_t n);
    void (*update_form_list)();

    // ---- The report form a query's output goes to ----
    // Whether a query is bound to the report form; whether its output is open.
    bool (*report_bound)(const QUERYRECORD* query);
    bool (*report_open)();
    // Output to the printer or a new report window started (0 or the
    // error), ended and freed (0, or 114 without a query).
    uint16_t (*open_report)(QUERYRECORD* query, uint16_t kind);
    uint16_t (*close_report)(QUERYRECORD* query);
    // The report output window a query was sent to closed.
    void (*close_report_window)(QUERYRECORD* query);
    // The query's columns and files bound to the report form: 0 or the error.
    uint16_t (*bind_report_columns)(QUERYRECORD* query);
    uint16_t (*bind_report_files)(QUERYRECORD* query);
    // "F_SELECT" made the current page; the current page output as a band;
    // the page ended (and the next begun unless final); the page heading.
    // All raise their errors.
    void (*select_report_band)(QUERYRECORD* query);
    void (*output_band)(QUERYRECORD* query);
    void (*end_report_page)(QUERYRECORD* query, uint16_t final);
    void (*report_page_heading)();

    // ---- Converters and the image window ----
    // A format's converter made in Quaxel.Converters, named after the
    // format's code (0, 320 for an unknown type, or the error); all let go.
    uint16_t (*add_converter)(const ConverterRegistration* registration, const char* name);
    uint16_t (*remove_converters)();
    // Shows an external field's file in the window's image window.
    void (*show_external_field)(FIELDREC* field);
};

// The port in force (filled at start-up).
extern ExchangePort g_above;

}  // namespace qx::exchange
