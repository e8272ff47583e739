// Text printing on the default printer: one job at a time, a page area set
// by the page margins, the print font, styles switched by attribute codes,
// lines cut at the right margin or word-wrapped, a cancel dialog; the
// default printer, its device settings and the printer set-up dialog.
#pragma once
#include <cstdint>
#include <string>

#include "qxplat/gdi.h"

extern "C" {

// The job's switches: double spacing, no wrapping beyond the right margin,
// and the word-wrap window of control code 8 (start column, column count).
extern uint16_t PRINTDOUBLESPACING;
extern uint16_t PRINTNOWRAP;
extern uint16_t PRINTWRAPSTART, PRINTWRAPCOLUMNS;
// The page is left open at the end of the job.
extern uint16_t PRINTPAGEOPEN;

void BEGINPRINTJOB(void);
void ENDPRINTJOB(void);
void EJECTPAGE(void);
void PRINTCHAR(uint8_t c);
void PRINTERPUTCHAR(uint8_t c);
void PRINTTEXT(const char* text, int16_t n);
int16_t LINESLEFTONPAGE(void);
void SETPRINTATTRIBUTE(uint16_t code);
void GETDEFAULTPRINTER(void);
// Makes a printer of WIN.INI's devices the one printed on (its device
// settings forgotten).
void SELECTPRINTER(const char* device, const char* driver, const char* port);
qxplat::HDC CREATEPRINTERDC(uint16_t fallback);
qxplat::HDC PRINTERDC(const char* driver, const char* device, const char* port, uint16_t mode);
// The adjusted-margin bits (1 left, 2 top, 4 right, 8 bottom), -1 when no
// printer context can be made.
int16_t GETPRINTERMETRICS(void);
void PRINTERFONTMETRICS(qxplat::HDC own);
// 1 when a printer was chosen, else 0 (the dialog's error in the high word).
uint32_t PRINTERSETUPDIALOG(void);
int16_t GETDEVMODEFIELD(uint16_t n);
// SET PRINTER: the values are read from the statement.
void SETPRINTERFIELDS(void);
bool ABPRINT(qxplat::HDC dc, int code);
qxplat::BOOL PRNTCAN(qxplat::HWND dialog, qxplat::UINT msg, qxplat::WPARAM wp, qxplat::LPARAM lp);

}  // extern "C"

namespace qx::shell {

// The printer's description: device, " on " and port, within size - 1.
std::string printer_description(size_t size);
// The page geometry of the job in device pixels (tests).
struct PrintPage {
    int left, right, top, bottom, x, y;
    int line_height, lines;
};
PrintPage print_page();
bool print_job_active();
// The printer's character cell and line height with the print font, its
// dots per inch and unprintable offsets (device units; 0 without a printer).
void printer_cell(int16_t* char_width, int16_t* line_height, int16_t* dpi_x, int16_t* dpi_y, int16_t* offset_x,
                  int16_t* offset_y);
// The device context of the job running, or null.
qxplat::HDC print_job_dc();
// The file the last job went to.
std::string last_print_file();
void reset_printing();

// The printer object's reach into the printing state.
void printer_names(char* device, char* driver, char* port, size_t size);
// Device-mode field n (1 orientation ... 10 duplex) read or set with its
// mask bit: 0, or 88 when the printer has no device-mode record.
uint16_t printer_field(uint16_t n, int16_t* value, bool set);
// The device-mode record's field mask (tests).
uint32_t printer_field_mask();
// A printer of WIN.INI's [devices] chosen: 0, or 41 (the printer kept).
uint16_t choose_printer(const char* device, const char* driver, const char* port);
// Line, column, lines per page, characters per line.
void print_position(int16_t* out);
void set_print_position(int16_t line, int16_t column);
// The printable width and height in millimetres (0 without a printer).
void printer_page_mm(int16_t* width, int16_t* height);

}  // namespace qx::shell
