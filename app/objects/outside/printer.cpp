// The Printer object: a view of the printing state (the current printer,
// its device-mode record, the page margins, the print font and position,
// and the closing options of mail merge and form printing). It keeps
// nothing of its own.
#include <cmath>
#include <cstring>
#include <string>

#include "ports/output.h"
#include "objects/core/core.h"
#include "objects/outside/outside.h"
#include "qx/appstate.h"
#include "qx/msgnum.h"

namespace qx::objects::outside {

using namespace core;

namespace {

// Longest font text the Font property takes; set_font refuses an empty text or one longer than
// this.
constexpr size_t kFontMax = 40;
// The resolution get_dpi reports when the printer's character cell gives zero for that axis.
constexpr double kScreenDpi = 96;

// Each integer property of this object goes out as a 16-bit value, so n is cut to its low 16 bits.
// The result is always 0.
uint16_t int_out(DMLVALUE* out, int32_t n) {
    out->type = DML_INTEGER;
    out->v.i16 = int16_t(n);
    return 0;
}
// s must be a terminated text, because its length is taken with strlen.
uint16_t text_out(DMLVALUE* out, const char* s) {
    return text_value(out, s, std::strlen(s));
}

// ---- Margins: left, right, top, bottom in the printing state ----

template <int Side>
uint16_t get_margin(DMLVALUE* out, OBJECT*) {
    // Rounds to hundredths: a stored 1.234 becomes 123.4, rounds to 123, and is reported as 1.23.
    out->type = DML_FLOAT;
    out->v.real = std::round(PREFS.margins[Side] * 100.0) / 100.0;
    return 0;
}

// Stores the margins (negative entries are left as they are) and tests
// them: 150 when they do not fit the page, the values staying as set.
uint16_t store_margins(const double values[4], const bool given[4]) {
    qx::host::printer_metrics();  // the page known before the margins change
    for (int i = 0; i < 4; ++i)
        if (given[i]) PREFS.margins[i] = values[i];
    // The margins are copied after they are set and put back after the second metrics call. So
    // whatever that call leaves in PREFS.margins, the values set here stay, and only its positive
    // count decides the message.
    double kept[4];
    std::memcpy(kept, PREFS.margins, sizeof kept);
    const int16_t refused = qx::host::printer_metrics();
    std::memcpy(PREFS.margins, kept, sizeof kept);
    return refused > 0 ? msg::kInvalidMarginsSelected : 0;
}

// Side indexes PREFS.margins: 0 left, 1 right, 2 top, 3 bottom, as define_printer binds them. A
// negative value is refused before anything is stored, and the other three margins stay as they
// are.
template <int Side>
uint16_t set_margin(const DMLVALUE* v, OBJECT*) {
    if (v->v.real < 0) return msg::kInvalidMarginsSelected;
    double values[4] = {};
    bool given[4] = {};
    values[Side] = v->v.real;
    given[Side] = true;
    return store_margins(values, given);
}

// Takes one to four numbers, and the margins left out keep their values. Every argument is read
// and checked before any margin is stored, so a bad fourth argument leaves all four margins
// untouched.
uint16_t set_margins(OBARGS* args, OBJECT*) {
    if (args->count < 1 || args->count > 4) return msg::kMethodArgumentCountMismatch;
    // The arguments come as left, top, right, bottom.
    static const int kSide[4] = {0, 2, 1, 3};
    double values[4] = {};
    bool given[4] = {};
    for (int i = 0; i < args->count; ++i) {
        double d = 0;
        if (uint16_t e = ARGFLOAT(args, i, &d)) return e;
        if (d < 0) return msg::kInvalidMarginsSelected;
        values[kSide[i]] = d;
        given[kSide[i]] = true;
    }
    // The method gives no value, only the store's 0 or message number.
    args->result.type = DML_EMPTY;
    return store_margins(values, given);
}

// ---- The printer's names ----

template <int Which>
uint16_t get_name(DMLVALUE* out, OBJECT*) {
    // Which picks the name: 0 the device, 1 the driver, 2 the port, matching PrinterName, Driver
    // and PortName.
    qx::host::PrinterNames n{};
    qx::host::current_printer_names(&n);
    const char* s = Which == 0 ? n.device : Which == 1 ? n.driver : n.port;
    return text_out(out, s);
}

// Needs exactly three texts: device, driver and port. A failed read returns its message before the
// printer changes, and use_printer's answer is returned as it comes.
uint16_t setup(OBARGS* args, OBJECT*) {
    if (args->count != 3) return msg::kMethodArgumentCountMismatch;
    std::string device, driver, port;
    if (uint16_t e = ARGTEXT(args, 0, &device)) return e;
    if (uint16_t e = ARGTEXT(args, 1, &driver)) return e;
    if (uint16_t e = ARGTEXT(args, 2, &port)) return e;
    args->result.type = DML_EMPTY;
    return qx::host::use_printer(device.c_str(), driver.c_str(), port.c_str());
}

// ---- Device-mode fields (1 orientation ... 10 duplex) ----

template <int Field>
uint16_t get_field(DMLVALUE* out, OBJECT*) {
    // Field is the device-mode field number handed to the host, and false asks for a read. A host
    // failure returns its message and leaves out untouched.
    int16_t value = 0;
    if (uint16_t e = qx::host::printer_mode_field(Field, &value, false)) return e;
    return int_out(out, value);
}

template <int Field>
uint16_t set_field(const DMLVALUE* v, OBJECT*) {
    // Only the 16-bit part of the value is read. Example: a scale of -1 (field 5) gives
    // kInvalidParameter, while a quality of -4 (field 8) passes and -5 is refused.
    int16_t value = v->v.i16;
    // Lengths, widths, scale and copies cannot be negative; quality codes go down to -4.
    if ((Field >= 3 && Field <= 6 && value < 0) || (Field == 8 && value < -4)) return msg::kInvalidParameter;
    return qx::host::printer_mode_field(Field, &value, true);
}

// ---- Font, position, closing options, resolution ----

uint16_t get_font(DMLVALUE* out, OBJECT*) {
    // The buffer starts zeroed, so it ends in a terminator when the host's text is shorter than
    // 128.
    char text[128] = {};
    qx::host::printer_font_text(text);
    return text_out(out, text);
}
uint16_t set_font(const DMLVALUE* v, OBJECT*) {
    // Accepts 1 to 40 characters. Text values are counted by len, so they are copied into a string
    // to give the host a terminated text.
    if (v->v.str.len == 0 || v->v.str.len > kFontMax) return msg::kInvalidParameter;
    const std::string text(v->v.str.text, v->v.str.len);
    qx::host::set_printer_font(text.c_str());
    return 0;
}

template <int Which>
uint16_t get_position(DMLVALUE* out, OBJECT*) {
    // The host fills the row and column, zero-based, in p[0] and p[1]; the getter adds one, so a
    // host row of 4 reads as 5.
    int16_t p[4] = {};
    qx::host::printing_position(p);
    return int_out(out, p[Which] + 1);
}
template <int Which>
uint16_t set_position(const DMLVALUE* v, OBJECT*) {
    int16_t p[4] = {};
    qx::host::printing_position(p);
    // Which 0 is the row and 1 the column, and the value is checked against the host's p[2] or
    // p[3]. Example: setting Row to 5 stores 4 and moves to row 4 of the current column.
    if (v->v.i16 < 0 || v->v.i16 > p[Which + 2]) return msg::kInvalidParameter;
    p[Which] = int16_t(v->v.i16 - 1);
    qx::host::move_printing_position(p[0], p[1]);
    return 0;
}

// Reads -1 (true) when the no-close flag is clear and 0 when it is set. The setter stores the
// inverse, so any nonzero value clears the flag and reads back as -1.
uint16_t get_merge_close(DMLVALUE* out, OBJECT*) {
    return int_out(out, PREFS.mail_merge_no_close ? 0 : -1);
}
uint16_t set_merge_close(const DMLVALUE* v, OBJECT*) {
    PREFS.mail_merge_no_close = v->v.i16 ? 0 : 1;
    return 0;
}
uint16_t get_form_close(DMLVALUE* out, OBJECT*) {
    // The form-printing close option is kept as 0, 1 or 2 and read back as stored; the setter
    // refuses anything else.
    return int_out(out, PREFS.form_print_no_close);
}
uint16_t set_form_close(const DMLVALUE* v, OBJECT*) {
    if (v->v.i16 < 0 || v->v.i16 > 2) return msg::kValueTooLargeOrTooSmallForProperty;
    PREFS.form_print_no_close = uint16_t(v->v.i16);
    return 0;
}

template <int Across>
uint16_t get_dpi(DMLVALUE* out, OBJECT*) {
    // Across 1 reads dpi_x (PixelsPerInchX) and 0 reads dpi_y; a zero from the host is reported as
    // 96.
    qx::host::PrinterCell c{};
    qx::host::printer_character_cell(&c);
    const int16_t dpi = Across ? c.dpi_x : c.dpi_y;
    return int_out(out, dpi ? dpi : int16_t(kScreenDpi));
}

template <int Across>
uint16_t get_page(DMLVALUE* out, OBJECT*) {
    // The host gives the printable page in millimetres; Across 1 takes the width and 0 the height.
    int16_t w = 0, h = 0;
    qx::host::printable_page_mm(&w, &h);
    return int_out(out, Across ? w : h);
}

// Slots start null, one for each of the class's slots; slot lookups in the property window check
// their index against this size.
OBJECT* construct(OBJECT* owner, OBCLASSDESC* desc) {
    auto* o = new OBJECT(owner, desc);
    o->slots.assign(desc->slot_count, nullptr);
    return o;
}

}  // namespace

// The template arguments choose the margin side, name, device-mode field, position axis or
// DPI/page axis. CF_WINDOW8 is the flag member_lines tests before it lists a slot object of this
// class.
void define_printer(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->construct = construct;
    desc->flags |= CF_WINDOW8;
    HIDEMEMBER(27101, desc);                                                               // Delete
    HIDEMEMBER(26403, desc);                                                               // Index
    HIDEMEMBER(26400, desc);                                                               // Name
    ADDPROPERTY(63833, MT_FLOAT, get_margin<0>, set_margin<0>, 0, nullptr, 0, 0, desc);    // LeftMargin
    ADDPROPERTY(63834, MT_FLOAT, get_margin<1>, set_margin<1>, 0, nullptr, 0, 0, desc);    // RightMargin
    ADDPROPERTY(63835, MT_FLOAT, get_margin<2>, set_margin<2>, 0, nullptr, 0, 0, desc);    // TopMargin
    ADDPROPERTY(63836, MT_FLOAT, get_margin<3>, set_margin<3>, 0, nullptr, 0, 0, desc);    // BottomMargin
    ADDPROPERTY(63837, MT_TEXT, get_name<0>, nullptr, RF_DEFAULT, nullptr, 0, 0, desc);    // PrinterName
    ADDPROPERTY(63838, MT_TEXT, get_name<1>, nullptr, 0, nullptr, 0, 0, desc);             // Driver
    ADDPROPERTY(63839, MT_TEXT, get_name<2>, nullptr, 0, nullptr, 0, 0, desc);             // PortName
    ADDPROPERTY(63840, MT_INTEGER, get_field<1>, set_field<1>, 0, nullptr, 1, 2, desc);    // PageOrientation
    ADDPROPERTY(63841, MT_INTEGER, get_field<2>, set_field<2>, 0, nullptr, 0, 41, desc);   // PaperSize
    ADDPROPERTY(63842, MT_INTEGER, get_field<3>, set_field<3>, 0, nullptr, 0, 0, desc);    // PaperLength
    ADDPROPERTY(63843, MT_INTEGER, get_field<4>, set_field<4>, 0, nullptr, 0, 0, desc);    // PaperWidth
    ADDPROPERTY(63844, MT_INTEGER, get_field<5>, set_field<5>, 0, nullptr, 0, 0, desc);    // ScalingFactor
    ADDPROPERTY(63845, MT_INTEGER, get_field<6>, set_field<6>, 0, nullptr, 0, 0, desc);    // NumberOfCopies
    ADDPROPERTY(63846, MT_INTEGER, get_field<7>, set_field<7>, 0, nullptr, 1, 14, desc);   // PaperSource
    ADDPROPERTY(63847, MT_INTEGER, get_field<8>, set_field<8>, 0, nullptr, 0, 0, desc);    // PrintQuality
    ADDPROPERTY(63848, MT_INTEGER, get_field<9>, set_field<9>, 0, nullptr, 0, 2, desc);    // Color
    ADDPROPERTY(63849, MT_INTEGER, get_field<10>, set_field<10>, 0, nullptr, 1, 3, desc);  // Duplex
    ADDPROPERTY(63850, MT_TEXT, get_font, set_font, 0, nullptr, 0, 0, desc);               // Font
    ADDPROPERTY(63851, MT_INTEGER, get_position<0>, set_position<0>, 0, nullptr, 0, 0, desc);  // Row
    ADDPROPERTY(63852, MT_INTEGER, get_position<1>, set_position<1>, 0, nullptr, 0, 0, desc);  // Column
    ADDPROPERTY(63853, MT_INTEGER, get_merge_close, set_merge_close, 0, nullptr, 0, 0,
                desc);                                                                       // MailMergeClose
    ADDPROPERTY(63854, MT_INTEGER, get_form_close, set_form_close, 0, nullptr, 0, 0, desc);  // FormPrintClose
    ADDPROPERTY(63855, MT_INTEGER, get_dpi<1>, nullptr, 0, nullptr, 0, 0, desc);             // PixelsPerInchX
    ADDPROPERTY(63856, MT_INTEGER, get_dpi<0>, nullptr, 0, nullptr, 0, 0, desc);             // PixelsPerInchY
    ADDPROPERTY(63857, MT_INTEGER, get_page<1>, nullptr, 0, nullptr, 0, 0, desc);            // PageWidth
    ADDPROPERTY(63858, MT_INTEGER, get_page<0>, nullptr, 0, nullptr, 0, 0, desc);            // PageHeight
    ADDMETHOD(63859, setup, 0, desc);                                                        // Setup
    ADDMETHOD(63860, set_margins, 0, desc);                                                  // SetMargins
}

}  // namespace qx::objects::outside
