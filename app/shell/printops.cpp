// The printer's operations of the ports the shell fills: printing and fonts
// of the interpreter's shell port, the printer and the channels of the
// output port.
#include <cstdio>

#include "interp/interp.h"
#include "interp/shellport.h"
#include "ports/output.h"
#include "qx/msgnum.h"
#include "shell/optdlg.h"
#include "shell/ports.h"
#include "shell/prefs.h"
#include "shell/print.h"
#include "shell/windows.h"

namespace qx::shell {

namespace {

// ---- The shell port ----

// The printer's metrics read again: 0, or 4 when no printer context can be made.
uint16_t printer_metrics() { return GETPRINTERMETRICS() < 0 ? qx::msg::kCantOpenThePrinter : 0; }

bool printer_dialog() { return (PRINTERSETUPDIALOG() & 0xFFFF) != 0; }

uint16_t select_printer(const char* device, const char* driver, const char* port, bool driver_setup) {
    SELECTPRINTER(device, driver, port);
    if (driver_setup) SETPRINTERFIELDS();
    return printer_metrics();
}

void printer_value(int16_t n, char* text, uint16_t size, int16_t* number) {
    if (n >= 1) {
        *number = GETDEVMODEFIELD(uint16_t(n));
        return;
    }
    char device[80] = {}, driver[80] = {}, port[80] = {};
    printer_names(device, driver, port, sizeof device);
    std::snprintf(text, size, "%s", n < 0 ? device : port);
}

uint16_t page_setup(const char* text) {
    if (!text) {
        if (!PAGESETUPDIALOG()) return qx::msg::kBreak;
    } else {
        // The printer's page is known first, so that the margins given are
        // measured against it rather than forgotten as a new printer's.
        if (GETPRINTERMETRICS() < 0) return msg::kCantOpenThePrinter;
        PARSEMARGINS(text);
    }
    const int16_t adjusted = GETPRINTERMETRICS();
    if (adjusted < 0) return qx::msg::kCantOpenThePrinter;
    return adjusted ? qx::msg::kInvalidMarginsSelected : 0;
}

uint16_t set_printer_font(const char* text) {
    PARSEFONTSPEC(text, 0);
    return printer_metrics();
}

uint16_t set_text_font(const char* text) {
    SETDISPLAYFONT(text);
    if (print_job_active()) SETPRINTATTRIBUTE(55);
    return printer_metrics();
}

// ---- The output port ----

// The output channel goes to the printer (on bit 1; bit 2 double spacing)
// or back to the screen.
void printer_output(uint16_t on) {
    RESETOUTPUTCHANNEL();
    if (!on) return;
    BEGINPRINTJOB();
    PRINTDOUBLESPACING = (on & 2) ? 1 : 0;
    qx::interp::g_output_kind = OUT_PRINTER;
    qx::interp::printer_counts();
}

// A report's print job: 1 begun, 2 a new page (the job's device context),
// else ended.
qxplat::HDC report_print_job(uint16_t op) {
    switch (op) {
        case 1: BEGINPRINTJOB(); return print_job_dc();
        case 2: EJECTPAGE(); return print_job_dc();
        default: ENDPRINTJOB(); return nullptr;
    }
}

// The output channels' state, the printer's page in it while output goes
// to a print job.
qx::host::ChannelState channels() {
    const qx::interp::Channels& c = qx::interp::g_channels;
    qx::host::ChannelState state{c.out, c.in, c.window, c.column, c.line, c.page_length, c.width, c.input_ended, c.ansi_convert};
    if ((qx::interp::g_output_kind & 0x02) && print_job_active()) {
        // The printer's page: its lines and characters per line.
        int16_t at[4] = {};
        print_position(at);
        state.page_length = static_cast<uint16_t>(at[2] > 0 ? at[2] : 1);
        state.width = static_cast<uint16_t>(at[3] > 0 ? at[3] : 1);
    }
    return state;
}

}  // namespace

void fill_printer_operations(qx::interp::ShellPort& p) {
    p.begin_print_job = BEGINPRINTJOB;
    p.end_print_job = ENDPRINTJOB;
    p.print_char = [](char c) { PRINTCHAR(uint8_t(c)); };
    p.print_attribute = SETPRINTATTRIBUTE;
    p.printer_dialog = printer_dialog;
    p.select_printer = select_printer;
    p.printer_value = printer_value;
    p.page_setup = page_setup;
    p.set_printer_font = set_printer_font;
    p.set_text_font = set_text_font;
}

void fill_printer_operations(qx::host::OutputPort& output) {
    output.print_wrapped_char = PRINTERPUTCHAR;
    output.set_print_wrap = [](uint16_t start, uint16_t columns) {
        PRINTWRAPSTART = start;
        PRINTWRAPCOLUMNS = columns;
    };
    output.printer_output = printer_output;
    output.print_job_cancelled = [] { return print_job_dc() && !ABPRINT(print_job_dc(), 0); };
    output.printer_character_cell = [](qx::host::PrinterCell* c) {
        printer_cell(&c->char_width, &c->line_height, &c->dpi_x, &c->dpi_y, &c->offset_x, &c->offset_y);
    };
    output.report_print_job = report_print_job;
    output.ask_printer_setup = PRINTERSETUPDIALOG;
    output.current_printer_names = [](qx::host::PrinterNames* n) {
        printer_names(n->device, n->driver, n->port, sizeof n->device);
    };
    output.printer_mode_field = printer_field;
    output.use_printer = choose_printer;
    output.printer_metrics = GETPRINTERMETRICS;
    output.printer_font_text = [](char* out) { FORMATFONTSPEC(&PRINTFONT, 0, out); };
    output.set_printer_font = [](const char* text) { PARSEFONTSPEC(text, 0); };
    output.printing_position = print_position;
    output.move_printing_position = set_print_position;
    output.printable_page_mm = printer_page_mm;
    output.channels = channels;
}

}  // namespace qx::shell
