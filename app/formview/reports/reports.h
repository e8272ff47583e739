// Reports laid out on a form: a query bound to a report form copies the
// form's band pages onto output pages, with the values of the moment frozen
// in the copies, and sends each full page to the printer or to the report
// output window (class QXV3REPORTCLASS), which shows one page at a time.
#pragma once
#include <cstdint>

#include "exchange/exchangeport.h"
#include "formview/forms/forminstance.h"
#include "qx/form.h"
#include "qx/query.h"
#include "qxplat/user.h"

extern "C" {

// The query's option bit of a bound report form.
enum : uint16_t { QO_REPORT_FORM = 0x0040 };
// Bits of the output record's state.
enum : uint16_t { ROS_NEXT = 0x01, ROS_CLOSED = 0x02, ROS_FLAG8 = 0x04 };
// Controls of the report output window.
enum : uint16_t { RW_HBAR = 100, RW_VBAR = 101, RW_NEXT = 102, RW_CLOSE = 103, RW_ZOOM = 104 };
// The strip of buttons at the top of the window, in pixels.
inline constexpr int REPORT_STRIP = 25;

// A frozen value of one object of the output page.
enum : uint16_t { FV_TEXT = 1, FV_PICTURE = 2, FV_ON = 4, FV_OFF = 8, FV_LONGTEXT = 16, FV_OBJECT = 0x4000 };

// The report output record.
struct REPORTOUTPUT {
    QUERYRECORD* query;
    uint16_t state;  // ROS_*
    char name[13];
    int32_t scroll_x, scroll_y;  // pixels of the current zoom
    qxplat::HWND window, hbar, vbar, next, close, zoom;
    char mnemonics[3];
    FORMCONTEXT* context;
    FORMRECORD* form;
    PAGERECORD* page;           // the output page
    uint16_t width, height;     // thousandths of an inch
    int32_t page_x, page_y;     // the page in pixels at 100 %
    int32_t zoom_x, zoom_y;     // and at the current zoom
    uint16_t ppi_x, ppi_y;      // resolution at 100 %
    uint16_t zoom_ppi_x, zoom_ppi_y;
    uint16_t trial_ppi_x, trial_ppi_y;
    uint16_t shown_ppi_x, shown_ppi_y;  // the resolution the window shows now
    int32_t position;           // thousandths of an inch
    uint16_t footing_height, heading_height;
    FORMPROC saved_data, saved_draw;
    uint16_t open;              // the output was opened
    qxplat::HDC printer;        // the print job's context (printer output)
    uint16_t printing;
};

// REPORT ... USING name or USING CURRENT (must be open): binds the query to
// the report form. 464 without an open report form when one is required.
uint16_t BINDREPORTLAYOUT(QUERYRECORD* query, const char* name, uint16_t must_be_open);
// Starts the output to the printer (kind REPORT_TO_PRINTER) or a new report
// window: 0 or the error (114 without a bound report form).
uint16_t OPENREPORTOUTPUT(QUERYRECORD* query, uint16_t kind);
// OUTPUT REPORT PAGE: the report form's current page as a band at the
// current position. Errors are raised.
void OUTPUTBAND(QUERYRECORD* query);
// Ends the page (with its footing) and starts the next one unless final.
// Errors are raised (11 when the window was closed before the last page).
void OUTPUTREPORTPAGE(QUERYRECORD* query, uint16_t final);
// Ends the output and frees it: 0, or 114 without a query.
uint16_t CLOSEREPORTOUTPUT(QUERYRECORD* query);
// Makes "F_SELECT" the report form's current page.
void SELECTREPORTBAND(QUERYRECORD* query);
// Matches the columns of the query with the data objects of "F_SELECT".
uint16_t BINDREPORTCOLUMNS(QUERYRECORD* query);
// Marks the report form's files that are open in a data window.
uint16_t BINDREPORTFILES(QUERYRECORD* query);
// The report form's current page: its external data read for the output
// (objects with bit 3 of their data value), measured at the screen's
// resolution; the printer's depth when printing. Raises naming the file.
void READREPORTEXT(QUERYRECORD* query);
// Frees the frozen values of the objects of an output page.
void FREEFROZENVALUES(PAGERECORD* page);
// Callback slot 1 of the output form.
uint16_t REPOUTPROC(void* object, void* host_area, uint16_t type, uint16_t data_flags, void** value, uint16_t* word,
                    uint16_t* flag_word, uint32_t host_data);
qxplat::LRESULT REPWNDPROC(qxplat::HWND hwnd, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);
qxplat::BOOL REPZOOMPROC(qxplat::HWND dialog, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);

}  // extern "C"

namespace qx::formview {

// The one output record.
REPORTOUTPUT& report_output();
// Whether a query is bound to the report form.
bool report_bound(const QUERYRECORD* query);
// A query record is being freed: its output is closed and it is unbound.
void report_query_freed(QUERYRECORD* query);
// The page heading of a bound report: the heading block runs with
// "H_PAGE" as the current page.
void report_page_heading();
// Zoom positions of the dialog and their percentages.
int zoom_percent(int position);
int zoom_position(int percent);
// Shows the report window's page at a resolution.
void apply_report_zoom(uint16_t ppi_x, uint16_t ppi_y);
// The report window went (its destruction).
void report_window_closed();

}  // namespace qx::formview
