// The output port: the output and input channels, query report blocks,
// the printer and its print jobs.
#pragma once
#include "ports/common.h"

// Blocks of a query report (report_block).
enum : uint16_t {
    RB_GROUP_HEADING = 0,  // BEFORE GROUP
    RB_GROUP_FOOTING = 1,  // AFTER GROUP
    RB_BEFORE_REPORT = 2,
    RB_AFTER_REPORT = 3,
    RB_BEFORE_ROW = 4,     // BEFORE SELECT
    RB_AFTER_ROW = 5,      // AFTER SELECT
    RB_PAGE_HEADING = 6,   // HEADING
    RB_PAGE_FOOTING = 7,   // FOOTING
};

// Output kinds: where output and query results go (bits: 0x01 text file,
// 0x02 printer, 0x10 output window, 0x400 column, line and page counting;
// 0x1000 asks a query to append).
enum : uint16_t {
    OUT_SCREEN = 0,
    OUT_FILE = 1,
    OUT_DATABASE = 4,
    OUT_CROSSTAB = 32,
    OUT_CLIPBOARD = 0x208,
    OUT_PAGEDFILE = 0x401,
    OUT_PRINTER = 0xC02,
    OUT_WINDOW = 0x810,
    OUT_APPEND = 0x1000,
};

// Flags of send_output_to_file.
enum : uint16_t {
    OOF_ASK = 0x01,     // ask before replacing an existing file (no program running)
    OOF_APPEND = 0x08,  // write at the end of an existing file
    OOF_NEW = 0x10,     // the file must not exist (43)
};

// Modes of read_input_line.
enum : uint16_t {
    IL_TEXT = 1,   // tabs expanded, control characters skipped, ^Z ends the input
    IL_COMMA = 2,  // a comma ends the field
    IL_CODED = 4,  // line codes of imported program text
};

namespace qx::host {

// The output and input channels as the parts below read them: a copy taken
// at the call, so read it again after writing.
struct ChannelState {
    BUFFILE* out;          // the current output file
    BUFFILE* in;           // the current input file
    qxplat::HWND window;   // the output window of kind 0x810
    uint16_t column;       // the column and line of counted output
    uint16_t line;
    uint16_t page_length;
    uint16_t width;        // the page width of counted output
    int16_t input_ended;   // the INPUT statement's end-of-input flag
    bool ansi_convert;     // the Ansiconv setting
};

// The default printer's character cell and line height with the print
// font, its resolution (dots per inch) and unprintable offsets, in device
// units; all 0 when no printer context can be made.
struct PrinterCell {
    int16_t char_width, line_height;
    int16_t dpi_x, dpi_y;
    int16_t offset_x, offset_y;
};

// The printer object's view of the printing state.
struct PrinterNames {
    char device[64], driver[64], port[64];
};

#define QX_OUTPUT_OPERATIONS(X) \
    X(void, emit_text, (const char* text), (text))                                                                    \
    X(void, emit_char, (char c), (c))                                                                                 \
    X(void, emit_chars, (const char* text, uint16_t n), (text, n))                                                    \
    X(void, emit_line, (const char* text), (text))                                                                    \
    X(void, emit_counted_line, (const char* text, uint16_t n), (text, n))                                             \
    X(void, emit_new_lines, (uint16_t n), (n))                                                                        \
    X(void, emit_spaces, (uint16_t n), (n))                                                                           \
    X(void, emit_field, (const char* text, uint16_t n), (text, n))                                                    \
    X(void, emit_justified, (const char* text, uint16_t length, uint16_t width, uint16_t mode),                       \
      (text, length, width, mode))                                                                                    \
    X(void, emit_aligned, (const char* text, uint16_t length, uint16_t width, uint16_t mode),                         \
      (text, length, width, mode))                                                                                    \
    X(void, emit_column_attribute, (uint16_t column_flags, uint8_t code, uint16_t field_flags),                       \
      (column_flags, code, field_flags))                                                                              \
    X(void, emit_attribute, (uint16_t code), (code))                                                                  \
    X(uint16_t, emit_date, (), ())                                                                                    \
    X(void, emit_time, (), ())                                                                                        \
    X(void, emit_integer, (int32_t n), (n))                                                                           \
    X(void, send_output_to_file, (const char* name, uint16_t flags), (name, flags))                                   \
    X(void, end_file_output, (), ())                                                                                  \
    X(void, take_input_from_file, (const char* name), (name))                                                         \
    X(void, end_file_input, (), ())                                                                                   \
    X(int16_t, read_input_line, (char* buffer, uint16_t maximum, uint16_t mode, uint16_t* line_flags),                \
      (buffer, maximum, mode, line_flags))                                                                            \
    /* the output channel lets go of a file it holds, back to its default output: false when the channel              \
       has moved on from it */                                                                                        \
    X(bool, let_go_of_output_file, (BUFFILE* file), (file))                                                           \
    /* the output channel on the output window of that title (OEM; an open one is taken): 0 or 88 */                  \
    X(uint16_t, send_output_to_window, (const char* title), (title))                                                  \
    /* the message of a DOS error met opening a file */                                                               \
    X(uint16_t, message_for_open_error, (uint16_t dos_error), (dos_error))                                            \
    /* the report's own heading block */                                                                              \
    X(void, run_report_heading, (), ())                                                                               \
    /* a query report's block (RB_*; the group's for the group kinds): whether it is defined; run when asked */       \
    X(bool, query_report_block, (uint16_t kind, const REPGROUP* group, bool run), (kind, group, run))                 \
    /* the report host record handed to the query library */                                                          \
    X(REPORTHOST*, query_report_host, (), ())                                                                         \
    X(void, print_wrapped_char, (uint8_t c), (c))                                                                     \
    X(void, set_print_wrap, (uint16_t start, uint16_t columns), (start, columns))                                     \
    X(void, printer_output, (uint16_t on), (on))                                                                      \
    X(void, end_page, (), ())                                                                                         \
    /* the user cancelled the print job (its cancel dialog served first) */                                           \
    X(bool, print_job_cancelled, (), ())                                                                              \
    /* the printer's character cell, resolution and unprintable offsets in device units */                            \
    X(void, printer_character_cell, (PrinterCell * out), (out))                                                       \
    /* the print job of a report laid out on a form: 1 begins it and gives its device context, 2 ends the */          \
    /* page drawn, 0 ends the job */                                                                                  \
    X(qxplat::HDC, report_print_job, (uint16_t op), (op))                                                             \
    X(uint32_t, ask_printer_setup, (), ())                                                                            \
    /* the printer object: the current printer's names (read from WIN.INI first); a device-mode field 1 to */         \
    /* 10 read or set (its mask bit set): 0 or 88 without a device-mode record; a printer of WIN.INI's      */        \
    /* [devices] chosen (41 when the device is not listed); the margins tested (non-zero: they don't fit);  */        \
    /* the print font's setting text and its parse; the print position (line, column, lines per page,       */        \
    /* characters per line) and its change; the printable page in millimetres                              */         \
    X(void, current_printer_names, (PrinterNames * out), (out))                                                       \
    X(uint16_t, printer_mode_field, (uint16_t n, int16_t* value, bool set), (n, value, set))                          \
    X(uint16_t, use_printer, (const char* device, const char* driver, const char* port),                              \
      (device, driver, port))                                                                                         \
    X(int16_t, printer_metrics, (), ())                                                                               \
    X(void, printer_font_text, (char* out), (out))                                                                    \
    X(void, set_printer_font, (const char* text), (text))                                                             \
    X(void, printing_position, (int16_t * out), (out))                                                                \
    X(void, move_printing_position, (int16_t line, int16_t column), (line, column))                                   \
    X(void, printable_page_mm, (int16_t * width, int16_t* height), (width, height))

struct OutputPort {
    QX_OUTPUT_OPERATIONS(QX_PORT_MEMBER)
    ChannelState (*channels)();        // the channels as they are now
    uint16_t* output_kind;             // OUT_*
    NUMFORMAT** number_format;         // the format output uses
    NUMFORMAT* program_number_format;  // the program's own (NUMBASE)
};

extern OutputPort g_output;

#define QX_PORT_INSTANCE g_output
QX_OUTPUT_OPERATIONS(QX_PORT_CALL)
#undef QX_PORT_INSTANCE

inline uint16_t& output_kind() { return *g_output.output_kind; }

}  // namespace qx::host
