// Reports laid out on a form: a query bound to a report form copies the
// form's band pages onto output pages, with the values of the moment frozen
// in the copies, and sends each full page to the printer or to the report
// output window (class QXV3REPORTCLASS), which shows one page at a time.
#pragma once
#include <cstdint>

#include "exchange/exchangeport.h"
#include "formview/formview.h"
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

// Zoom positions of the dialog and their percentages.
int zoom_percent(int position);
int zoom_position(int percent);
// Shows the report window's page at a resolution.
void apply_report_zoom(uint16_t ppi_x, uint16_t ppi_y);
// The report window went (its destruction).
void report_window_closed();

}  // namespace qx::formview
