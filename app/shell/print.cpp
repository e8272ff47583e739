// Text printing on the default printer and the printer set-up.
#include "shell/print.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "qx/appstate.h"
#include "qx/dlgctl.h"
#include "qx/help.h"
#include "qx/msgbox.h"
#include "qx/msgnum.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/stockobj.h"
#include "qx/tokens.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "qxplat/globalmem.h"
#include "qxplat/profile.h"
#include "shell/filelink.h"
#include "shell/frame.h"
#include "shell/msgbox.h"
#include "shell/output.h"
#include "shell/ports.h"
#include "shell/prefs.h"
#include "shell/windows.h"

using namespace qxplat;

extern "C" {
// When nonzero, each line feed advances two lines instead of one, both in line_count and on the
// page; ENDPRINTJOB clears it.
uint16_t PRINTDOUBLESPACING = 0;
// When nonzero, PRINTCHAR no longer starts a new line by itself once the column count reaches
// per_line.
uint16_t PRINTNOWRAP = 0;
// The word-wrap window set by PRINTERPUTCHAR(8), in average character widths: its start column
// from the left margin and its width, where 0 means up to the right margin.
uint16_t PRINTWRAPSTART = 0, PRINTWRAPCOLUMNS = 0;
// When nonzero, ENDPRINTJOB skips EndPage before EndDoc; it is cleared when a job ends.
uint16_t PRINTPAGEOPEN = 0;
}

namespace qx::shell {

namespace {

// The default printer: names, the default flag and the device settings.
struct Printer {
    // Set once the names are filled in, so GETDEFAULTPRINTER reads the profile only once until
    // SELECTPRINTER or a reset replaces the record.
    bool known = false;
    std::string device, driver, port;
    // Copied into byte 6 of the names block for the set-up dialog and read back from it; 1 after
    // GETDEFAULTPRINTER, 0 after choose_printer.
    uint16_t is_default = 0;
    // The device settings are fetched with ExtDeviceMode on first need and reused by later device
    // contexts until cleared.
    bool have_settings = false;
    DEVMODE settings{};
} g_printer;

// The geometry of the last computation.
struct Geometry {
    // Compared by GETPRINTERMETRICS with the new values; any change zeroes the saved margins.
    POINT phys{}, offset{};
    int ppi_x = 0, ppi_y = 0;
} g_geometry;

struct Job {
    bool active = false;
    bool cancel = false;
    // Lets EJECTPAGE and ENDPRINTJOB end the job without raising an error.
    bool quit = false;  // the quit message came (TERM, the frame closed): the job goes quietly
    HDC dc = nullptr;
    HWND cancel_dialog = nullptr;
    std::string line;  // the pending text of the line (OEM)
    // Lines printed on the page so far; it counts 2 per line feed under double spacing and is
    // reset to 0 by a form feed.
    int line_count = 0;
    int column = 0;
    // One of the cell codes 2, 3, 5, 6, 7, 8, taken only with a proportional font; 0 means plain
    // text measured by extent.
    uint8_t pending_mode = 0;
    // The page rectangle in device pixels relative to the printable origin, and the pen: x is
    // where the pending text starts, y is the top of the current line.
    int left = 0, right = 0, top = 0, bottom = 0, x = 0, y = 0;
    CHARMETRICS metrics{};
    bool proportional = false;
    int line_height = 16;
    // Characters per line at the average width, at least 1; the column count is compared with it.
    int per_line = 80;
    HFONT font = nullptr;
    // The font the device context had before the first job font was selected, put back before the
    // context is deleted.
    HGDIOBJ device_font = nullptr;
    bool bold = false, italic = false, underline = false;
    // Word wrap: the window, the offset of the pending text in it and the
    // place of the last blank in the pending text.
    int wrap_x = 0, wrap_w = 0, offset = 0;
    // Index in the pending text of the last blank, or -1; only a value above 0 is used as a break
    // point.
    int last_blank = -1;
} g_job;

// Output file name of the last finished job, taken from its device context just before deletion.
std::string g_last_file;

std::string load_ansi(uint16_t id, const char* fallback) {
    char buf[81] = {};
    // Falls back when the string resource yields no characters.
    return GETANSISTRING(id, buf) > 0 ? std::string(buf) : std::string(fallback);
}

void frame_windows_enabled(bool on) {
    // Disabled while a job runs so that only the cancel dialog takes input; re-enabled by the
    // cancel button and by cleanup.
    if (HWNDFRAME) EnableWindow(HWNDFRAME, on);
    if (HWND editor = qx::editors::editor_window()) EnableWindow(editor, on);
}

// The print font of the job with its styles.
void make_font() {
    LOGFONT lf = PRINTFONT.font;
    // A negative height asks for the character height in points converted to device pixels, e.g.
    // size 10 at 300 dpi gives -(3000/72) = -41; missing size or resolution fall back to 10 and
    // 300.
    lf.lfHeight = -(int32_t(PRINTFONT.size ? PRINTFONT.size : 10) * (g_geometry.ppi_y ? g_geometry.ppi_y : 300) / 72);
    lf.lfWeight = g_job.bold ? 700 : 400;
    lf.lfItalic = g_job.italic ? 1 : 0;
    lf.lfUnderline = g_job.underline ? 1 : 0;
    HFONT font = CreateFontIndirect(&lf);
    if (!font) return;
    HGDIOBJ old = SelectObject(g_job.dc, font);
    // Only the first selection records the original device font; later calls replace and delete
    // the previous job font.
    if (!g_job.device_font) g_job.device_font = old;
    if (g_job.font) DeleteObject(g_job.font);
    g_job.font = font;
}

int text_width(const std::string& oem) {
    std::string ansi(oem.size(), '\0');
    // The pending text is kept in OEM characters and converted to ANSI before measuring, as
    // draw_at does before drawing.
    OemToAnsiBuff(oem.data(), ansi.data(), oem.size());
    return GetTextExtent(g_job.dc, ansi.c_str(), int(ansi.size())).cx;
}

// The cell width of a pending mode.
int cell_width(uint8_t mode) {
    switch (mode) {
        case 2:
        case 3: return g_job.metrics.ave_width;
        case 5:
        case 6: return g_job.metrics.widest_digit;
        case 7:
        case 8: return g_job.metrics.widest_numeric;
        default: return 0;
    }
}

// Draws text at x on the current line in the pending mode; x advances.
void draw_at(const std::string& oem, int x) {
    if (oem.empty()) return;
    std::string ansi(oem.size(), '\0');
    OemToAnsiBuff(oem.data(), ansi.data(), oem.size());
    SetBkMode(g_job.dc, TRANSPARENT);
    const int cell = cell_width(g_job.pending_mode);
    // Modes 3, 6 and 8 place every character in its own cell, so digits line up in columns; modes
    // 2, 5 and 7 draw the run as a whole, and only the advance in flush_line uses the cell width.
    if (cell && (g_job.pending_mode == 3 || g_job.pending_mode == 6 || g_job.pending_mode == 8)) {
        for (size_t i = 0; i < ansi.size(); ++i) TextOut(g_job.dc, x + int(i) * cell, g_job.y, &ansi[i], 1);
    } else {
        TextOut(g_job.dc, x, g_job.y, ansi.c_str(), int(ansi.size()));
    }
}

void flush_line() {
    const int cell = cell_width(g_job.pending_mode);
    draw_at(g_job.line, g_job.x);
    // With a cell mode the advance is cells times characters, e.g. 4 characters at a widest digit
    // of 30 px move x by 120; otherwise by the measured extent.
    g_job.x += cell ? cell * int(g_job.line.size()) : text_width(g_job.line);
    g_job.line.clear();
    // The mode lasts for one run of pending text only.
    g_job.pending_mode = 0;
}

int line_step() {
    return PRINTDOUBLESPACING ? 2 : 1;
}

bool next_line_crosses() {
    // True when a further line would reach past the bottom margin; tested after y has already
    // moved down.
    return g_job.y + g_job.line_height > g_job.bottom;
}

// A new line of the word-wrap mode.
void wrap_new_line() {
    g_job.x = g_job.wrap_x;
    g_job.offset = 0;
    g_job.last_blank = -1;
    g_job.line_count += line_step();
    g_job.y += g_job.line_height * line_step();
    // The form feed goes through PRINTERPUTCHAR, which resets the page position and ejects.
    if (next_line_crosses()) PRINTERPUTCHAR(12);
}

// The characters of text that fit in the rest of the wrap window, found by
// halving.
size_t fitting(const std::string& text) {
    const int room = g_job.wrap_w - g_job.offset;
    size_t lo = 0, hi = text.size();
    while (lo < hi) {
        // Rounding mid up keeps the search moving: "abcd" with room for three characters tries 2
        // (fits, lo 2), 3 (fits, lo 3), 4 (too wide, hi 3) and returns 3.
        size_t mid = (lo + hi + 1) / 2;
        if (text_width(text.substr(0, mid)) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

bool fits(const std::string& text) {
    return g_job.offset + text_width(text) <= g_job.wrap_w;
}

// Prints the pending text, breaking it where it stops fitting; with
// end_line the line ends after it.
void flush_wrapped(bool end_line) {
    std::string& t = g_job.line;
    while (!t.empty() && !fits(t)) {
        size_t cut;
        size_t skip = 0;
        // A blank at index 0 gives no break point; then the text is cut where it stops fitting.
        if (g_job.last_blank > 0) {
            cut = size_t(g_job.last_blank);
            // The blank where the line breaks is dropped, not carried to the start of the next
            // line.
            skip = 1;
        } else {
            // When nothing fits after text already on the line, cut is 0: nothing is drawn or
            // erased, and the new line resets offset so the next pass measures from the window's
            // start.
            cut = fitting(t);
            if (!cut && g_job.offset == 0) cut = 1;  // not even one character fits: one per line
        }
        draw_at(t.substr(0, cut), g_job.wrap_x + g_job.offset);
        t.erase(0, cut + skip);
        wrap_new_line();
    }
    draw_at(t, g_job.wrap_x + g_job.offset);
    g_job.offset += text_width(t);
    t.clear();
    g_job.last_blank = -1;
    if (end_line) wrap_new_line();
}

void end_job_cleanup() {
    frame_windows_enabled(true);
    if (g_job.cancel_dialog && IsWindow(g_job.cancel_dialog)) DestroyWindow(g_job.cancel_dialog);
    g_job.cancel_dialog = nullptr;
    if (g_job.dc) {
        // The original font goes back into the context before the context and then the job font
        // are deleted, so the job font is no longer selected when freed.
        if (g_job.device_font) SelectObject(g_job.dc, g_job.device_font);
        g_last_file = printer_output_file(g_job.dc);
        DeleteDC(g_job.dc);
    }
    if (g_job.font) DeleteObject(g_job.font);
    g_job.font = nullptr;
    g_job.device_font = nullptr;
    g_job.dc = nullptr;
}

// Converts a margin in pixels back to millimetres, rounded up to tenths.
double to_mm(int pixels, int page_pixels, int page_mm) {
    // Rounds up to a tenth with a tiny allowance, so an exact tenth stays as it is: 120 px on 2400
    // px over 203 mm is 10.15 mm and becomes 10.2.
    return std::ceil(double(pixels) * page_mm / page_pixels * 10.0 - 1e-9) / 10.0;
}

}  // namespace

std::string printer_description(size_t size) {
    // The description has the form device, the " on " text, port; it is cut to size - 1 characters
    // in that order, so size 10 with device "Office" gives "Office on" and no port.
    GETDEFAULTPRINTER();
    std::string on = load_ansi(20161, " on ");
    std::string s = g_printer.device.substr(0, size ? size - 1 : 0);
    size_t room = size ? size - 1 - s.size() : 0;
    s += on.substr(0, room);
    room = size ? size - 1 - s.size() : 0;
    s += g_printer.port.substr(0, room);
    return s;
}

PrintPage print_page() {
    // The last member is whole lines per page, 0 before any line height is known.
    return PrintPage{g_job.left, g_job.right, g_job.top, g_job.bottom, g_job.x, g_job.y, g_job.line_height,
                     g_job.line_height ? (g_job.bottom - g_job.top) / g_job.line_height : 0};
}

bool print_job_active() {
    return g_job.active;
}

void printer_cell(int16_t* char_width, int16_t* line_height, int16_t* dpi_x, int16_t* dpi_y, int16_t* offset_x,
                  int16_t* offset_y) {
    *char_width = *line_height = *dpi_x = *dpi_y = *offset_x = *offset_y = 0;
    // Every output stays 0 when no printer device context can be made.
    if (GETPRINTERMETRICS() < 0) return;
    *char_width = int16_t(g_job.metrics.ave_width);
    *line_height = int16_t(g_job.line_height);
    *dpi_x = int16_t(g_geometry.ppi_x);
    *dpi_y = int16_t(g_geometry.ppi_y);
    *offset_x = int16_t(g_geometry.offset.x);
    *offset_y = int16_t(g_geometry.offset.y);
}

HDC print_job_dc() {
    return g_job.active ? g_job.dc : nullptr;
}

std::string last_print_file() {
    return g_last_file;
}

void reset_printing() {
    // A running job loses its device context and fonts here without EndDoc or AbortDoc.
    if (g_job.active) end_job_cleanup();
    g_job = Job{};
    g_printer = Printer{};
    g_geometry = Geometry{};
    g_last_file.clear();
    PRINTDOUBLESPACING = PRINTNOWRAP = PRINTWRAPSTART = PRINTWRAPCOLUMNS = PRINTPAGEOPEN = 0;
}

void printer_names(char* device, char* driver, char* port, size_t size) {
    GETDEFAULTPRINTER();
    auto copy = [&](char* out, const std::string& s) {
        // Each name is cut to size - 1 characters and always terminated.
        std::strncpy(out, s.c_str(), size - 1);
        out[size - 1] = 0;
    };
    copy(device, g_printer.device);
    copy(driver, g_printer.driver);
    copy(port, g_printer.port);
}

uint16_t printer_field(uint16_t n, int16_t* value, bool set) {
    // n runs from 1 to 10 in the order orientation, paper size, length, width, scale, copies,
    // source, quality, colour, duplex.
    if (n < 1 || n > 10) return msg::kInvalidParameter;
    // GETDEVMODEFIELD(0) only makes sure the device settings are loaded; it returns -1 when they
    // cannot be fetched.
    if (GETDEVMODEFIELD(0) < 0) return msg::kInsufficientMemory;
    DEVMODE& d = g_printer.settings;
    int16_t* targets[10] = {&d.dmOrientation, &d.dmPaperSize,     &d.dmPaperLength,   &d.dmPaperWidth, &d.dmScale,
                            &d.dmCopies,      &d.dmDefaultSource, &d.dmPrintQuality, &d.dmColor,      &d.dmDuplex};
    // The same field flags as the DM_ constants in SETPRINTERFIELDS; setting a value marks its
    // field so the driver applies it.
    const uint32_t bits[10] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x100, 0x200, 0x400, 0x800, 0x1000};
    if (!set) {
        *value = *targets[n - 1];
        return 0;
    }
    *targets[n - 1] = *value;
    d.dmFields |= bits[n - 1];
    return 0;
}

uint32_t printer_field_mask() {
    return g_printer.have_settings ? g_printer.settings.dmFields : 0;
}

uint16_t choose_printer(const char* device, const char* driver, const char* port) {
    // Any running job is ended first, because the new printer replaces the names and settings the
    // job was made from.
    ENDPRINTJOB();
    char listed[256] = {};
    // The device must have a non-empty entry in the "devices" section of the profile.
    if (!device || !device[0] || !GetProfileString("devices", device, "", listed, sizeof listed) || !listed[0])
        return msg::kInvalidParameter;
    SELECTPRINTER(device, driver, port);
    g_printer.is_default = 0;
    return 0;
}

void print_position(int16_t* out) {
    out[0] = int16_t(g_job.line_count);
    out[1] = int16_t(g_job.column);
    // Out holds the lines printed, the column, whole lines per page and characters per line.
    out[2] = int16_t(g_job.line_height > 0 ? (g_job.bottom - g_job.top) / g_job.line_height : 0);
    out[3] = int16_t(g_job.per_line);
}

void set_print_position(int16_t line, int16_t column) {
    g_job.line_count = line;
    g_job.column = column;
}

void printer_page_mm(int16_t* width, int16_t* height) {
    *width = *height = 0;
    // Outside a job a temporary context of the chosen printer is made for the query and deleted
    // after it.
    HDC dc = g_job.active ? g_job.dc : CREATEPRINTERDC(0);
    if (!dc) return;
    *width = int16_t(GetDeviceCaps(dc, HORZSIZE));
    *height = int16_t(GetDeviceCaps(dc, VERTSIZE));
    if (!g_job.active) DeleteDC(dc);
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

void GETDEFAULTPRINTER(void) {
    if (g_printer.known) return;
    // Without a device line the platform's own printer is the default.
    const std::string fallback = std::string(kPdfDevice) + "," + kPdfDriver + ",FILE:";
    char device[128] = {};
    GetProfileString("windows", "device", fallback.c_str(), device, sizeof device);
    std::string d = device;
    // Takes the text up to the next comma, drops leading blanks and uses the given default when
    // nothing is left: " Office, DRV" yields "Office", "DRV" and port "LPT1:".
    auto field = [&](std::string& out, const char* missing) {
        size_t comma = d.find(',');
        out = d.substr(0, comma);
        d = comma == std::string::npos ? "" : d.substr(comma + 1);
        while (!out.empty() && out.front() == ' ') out.erase(0, 1);
        if (out.empty()) out = missing;
    };
    field(g_printer.device, "None");
    field(g_printer.driver, "None");
    field(g_printer.port, "LPT1:");
    g_printer.is_default = 1;
    g_printer.known = true;
}

HDC PRINTERDC(const char* driver, const char* device, const char* port, uint16_t mode) {
    // The printing layer's driver entry stands in for the driver file.
    if (!g_printer.have_settings) {
        // The settings are copied from the driver once and reused for every later context.
        if (ExtDeviceMode(0, driver, &g_printer.settings, device, port, nullptr, nullptr, DM_COPY) != IDOK_DEVMODE)
            return nullptr;
        g_printer.have_settings = true;
    }
    // Only mode 2 creates a context; any other mode only loads the settings and returns null.
    if (mode != 2) return nullptr;
    HDC dc = CreateDC(driver, device, port, &g_printer.settings);
    if (!dc) {
        // On failure the current view is asked to release handles, and the context is tried once
        // more.
        view_call(VIEW_FREE_HANDLES, CURWINDOW, 0);
        dc = CreateDC(driver, device, port, &g_printer.settings);
    }
    return dc;
}

HDC CREATEPRINTERDC(uint16_t fallback) {
    GETDEFAULTPRINTER();
    HDC dc = PRINTERDC(g_printer.driver.c_str(), g_printer.device.c_str(), g_printer.port.c_str(), 2);
    if (!dc && fallback) {
        char null_port[32] = {};
        GetProfileString("windows", "NullPort", "None", null_port, sizeof null_port);
        // When the printer's port is the profile's null port, one more try is made on LPT1:.
        if (g_printer.port == null_port) dc = PRINTERDC(g_printer.driver.c_str(), g_printer.device.c_str(), "LPT1:", 2);
    }
    return dc;
}

void PRINTERFONTMETRICS(HDC own) {
    HDC dc = own ? own : g_job.dc;
    if (!dc) return;
    // With the job context the font is always rebuilt from the current styles; with a context of
    // the caller's own, only when no job font exists.
    if (!own || !g_job.font) make_font();
    char currency[8] = {};
    if (MAINSESSION) std::strncpy(currency, MAINSESSION->seps.currency, 6);
    std::string extra = std::string("()+-") + currency;
    // The currency symbol and "()+-" are measured with the digits for the numeric cell widths; a
    // nonzero result marks the font proportional, which enables the cell modes of PRINTCHAR.
    g_job.proportional = GETCHARINFO(dc, extra.c_str(), &g_job.metrics) != 0;
    if (g_job.metrics.ave_width <= 0) g_job.metrics.ave_width = 1;
    // External leading is added to the line height unless the preference omits it; the height is
    // never below 1.
    g_job.line_height = g_job.metrics.height + (PREFS.omit_ext_leading ? 0 : g_job.metrics.ext_leading);
    if (g_job.line_height <= 0) g_job.line_height = 1;
    // E.g. 2000 px between the margins at an average width of 25 px gives 80 characters per line.
    g_job.per_line = std::max(1, (g_job.right - g_job.left) / g_job.metrics.ave_width);
}

void SELECTPRINTER(const char* device, const char* driver, const char* port) {
    // The whole record is replaced, so the cached device settings are dropped and fetched anew for
    // the new printer.
    g_printer = Printer{};
    g_printer.device = device ? device : "";
    g_printer.driver = driver ? driver : "";
    g_printer.port = port ? port : "";
    g_printer.known = true;
}

int16_t GETPRINTERMETRICS(void) {
    // Outside a job a temporary context is made and deleted at the end; inside one, the job's
    // context is measured.
    const bool own = !g_job.active;
    HDC dc = own ? CREATEPRINTERDC(0) : g_job.dc;
    if (!dc) return -1;
    Geometry now;
    now.ppi_x = GetDeviceCaps(dc, LOGPIXELSX);
    now.ppi_y = GetDeviceCaps(dc, LOGPIXELSY);
    Escape(dc, GETPHYSPAGESIZE, 0, nullptr, &now.phys);
    Escape(dc, GETPRINTINGOFFSET, 0, nullptr, &now.offset);
    const int hres = GetDeviceCaps(dc, HORZRES), vres = GetDeviceCaps(dc, VERTRES);
    const int hmm = std::max(1, GetDeviceCaps(dc, HORZSIZE)), vmm = std::max(1, GetDeviceCaps(dc, VERTSIZE));
    if (now.phys.x != g_geometry.phys.x || now.phys.y != g_geometry.phys.y || now.offset.x != g_geometry.offset.x ||
        now.offset.y != g_geometry.offset.y || now.ppi_x != g_geometry.ppi_x || now.ppi_y != g_geometry.ppi_y)
        for (double& m : PREFS.margins) m = 0;
    g_geometry = now;
    // Left, right, top, bottom in pixels, each kept within its printable range.
    const int half_inch_y = int(std::lround(12.7 * vres / vmm));
    // The unprintable strip at the right and bottom edges: the physical size less the offset and
    // the printable size.
    const int unprint_r = now.phys.x - now.offset.x - hres, unprint_b = now.phys.y - now.offset.y - vres;
    struct Side {
        int index;  // into the margins: 0 left, 1 right, 2 top, 3 bottom
        int lo, hi, replacement, bit, page_px, page_mm;
    } sides[4] = {
        {0, now.offset.x, now.phys.x, now.offset.x, 1, hres, hmm},
        {2, now.offset.y, now.phys.y, std::max(half_inch_y, int(now.offset.y)), 2, vres, vmm},
        {1, unprint_r, now.phys.x - now.offset.x, unprint_r, 4, hres, hmm},
        {3, unprint_b, now.phys.y - now.offset.y, std::max(half_inch_y, unprint_b), 8, vres, vmm},
    };
    int px[4] = {};
    int16_t bits = 0;
    // The sides are checked in the order left, top, right, bottom; a margin outside its range is
    // replaced and marked in the result by bit 1, 2, 4 or 8.
    for (const Side& s : sides) {
        double& mm = PREFS.margins[s.index];
        // Millimetres to pixels: 10 mm on 2400 px over 203 mm rounds to 118.
        int p = int(std::lround(mm * s.page_px / s.page_mm));
        if (p < s.lo || p > s.hi) {
            p = s.replacement;
            double moved = to_mm(p, s.page_px, s.page_mm);
            // The side is reported only when the saved margin changes by a tenth of a millimetre
            // or more; the new value is stored in either case.
            if (std::fabs(moved - mm) >= 0.1 - 1e-9) bits = int16_t(bits | s.bit);
            mm = moved;
        }
        px[s.index] = p;
    }
    // The margins become a rectangle relative to the printable origin, which is where drawing
    // coordinates start.
    g_job.left = px[0] - now.offset.x;
    g_job.right = now.phys.x - px[1] - now.offset.x;
    g_job.top = px[2] - now.offset.y;
    g_job.bottom = now.phys.y - px[3] - now.offset.y;
    g_job.x = g_job.left;
    if (own) {
        // The job's context and font are swapped out so the font metrics of the temporary context
        // can be measured, then put back, with the temporary font deleted.
        HDC saved = g_job.dc;
        g_job.dc = dc;
        HFONT saved_font = g_job.font;
        g_job.font = nullptr;
        PRINTERFONTMETRICS(dc);
        if (g_job.font) DeleteObject(g_job.font);
        g_job.font = saved_font;
        g_job.dc = saved;
        DeleteDC(dc);
    } else {
        PRINTERFONTMETRICS(nullptr);
    }
    return bits;
}

void SETPRINTATTRIBUTE(uint16_t code) {
    if (!g_job.active) return;
    // Any other code first prints the pending text in the old styles; 100 resets the styles
    // without printing, which BEGINPRINTJOB uses at the start.
    if (code != 100) flush_line();
    switch (code) {
        case 100:
        case 101: g_job.bold = g_job.italic = g_job.underline = false; break;
        // Code 102 returns to the bold and italic of the printer font itself.
        case 102: g_job.bold = PRINTFONT.font.lfWeight > 400; g_job.italic = PRINTFONT.font.lfItalic; break;
        case 48: g_job.underline = true; break;
        case 49: g_job.underline = false; break;
        case 50: g_job.bold = true; break;
        case 51: g_job.bold = false; break;
        case 52: g_job.italic = true; break;
        case 53: g_job.italic = false; break;
        case 55: g_job.bold = g_job.italic = g_job.underline = false; break;
        // Unknown codes leave the font unchanged, though the pending text has already been
        // printed.
        default: return;
    }
    make_font();
}

bool ABPRINT(HDC, int) {
    MSG m;
    // Messages are handled during printing so the cancel dialog and the program stay responsive;
    // returning false tells the printing layer to stop the document.
    while (!g_job.cancel && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // The run ends: the job is dropped, and the loop that looks next
            // meets the quit again.
            PostQuitMessage(int(m.wParam));
            g_job.quit = g_job.cancel = true;
            break;
        }
        // Keyboard input for the cancel dialog goes to its controls first.
        if (g_job.cancel_dialog && IsDialogMessage(g_job.cancel_dialog, &m)) continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    return !g_job.cancel;
}

BOOL PRNTCAN(HWND dialog, UINT msg, WPARAM, LPARAM) {
    switch (msg) {
        case WM_INITDIALOG: {
            char title[81] = {};
            GETAPPTITLE(title, 1);
            SetWindowText(dialog, title);
            SetDlgItemText(dialog, 102, printer_description(128).c_str());
            // Closing from the system menu is greyed, so the dialog's button is the way to cancel.
            if (HMENU system = GetSystemMenu(dialog, FALSE)) EnableMenuItem(system, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
            return TRUE;
        }
        case WM_COMMAND:
            // Any command of the dialog cancels; ENDPRINTJOB then aborts the document and raises
            // the cancel message.
            g_job.cancel = true;
            frame_windows_enabled(true);
            DestroyWindow(dialog);
            g_job.cancel_dialog = nullptr;
            return TRUE;
        default: return FALSE;
    }
}

void BEGINPRINTJOB(void) {
    // The line buffer is reserved even when a job is already running, in which case nothing else
    // happens.
    g_job.line.reserve(800);
    if (g_job.active) return;
    g_job.dc = CREATEPRINTERDC(0);
    if (!g_job.dc) {
        ENDPRINTJOB();
        std::string insert = g_printer.device.empty() && g_printer.port.empty() ? "" : printer_description(81);
        raise_error(insert.empty() ? nullptr : insert.c_str(), qx::msg::kCantOpenThePrinter);
    }
    // The job is marked active before SETPRINTATTRIBUTE, which does nothing without a job.
    g_job.active = true;
    g_job.cancel = g_job.quit = false;
    // The margins and font metrics are measured on the job's own context before the pen is placed
    // at the top-left corner.
    GETPRINTERMETRICS();
    SETPRINTATTRIBUTE(100);
    g_job.line_count = g_job.column = 0;
    g_job.pending_mode = 0;
    g_job.y = g_job.top;
    // The wrap window starts as the full width between the margins until PRINTERPUTCHAR(8) sets
    // another.
    g_job.wrap_x = g_job.left;
    g_job.wrap_w = g_job.right - g_job.left;
    g_job.offset = 0;
    g_job.last_blank = -1;
    frame_windows_enabled(false);
    HWND editor = qx::editors::editor_window();
    // The cancel dialog is owned by the editor when the editor is the active window, otherwise by
    // the frame.
    HWND owner = editor && GetActiveWindow() == editor ? editor : HWNDFRAME;
    g_job.cancel_dialog = QXCREATEDIALOG(16029, owner, PRNTCAN);
    uint16_t failure = 0;
    // There is no spooler queue here: the wait for fewer than 100 jobs never holds.
    while (spooler_jobs_left() >= 100) {
        if (g_job.cancel || CHECKUSERBREAK(0)) {
            failure = qx::msg::kBreak;
            break;
        }
        WaitMessage();
    }
    char title[81] = {};
    GETAPPTITLE(title, 1);
    DOCINFO info{sizeof(DOCINFO), title, nullptr};
    // Failure 3 is used when the abort procedure or the document cannot be started.
    if (!failure && (SetAbortProc(g_job.dc, ABPRINT) < 0 || StartDoc(g_job.dc, &info) < 0)) failure = 3;
    if (failure) {
        // Cleanup re-enables the windows, removes the cancel dialog and frees the context before
        // the error is raised.
        end_job_cleanup();
        g_job.active = false;
        raise_error(nullptr, failure);
    }
}

void EJECTPAGE(void) {
    if (!g_job.active) return;
    // A failed page escape ends the job; the error is raised only when the end did not come from
    // the quit message.
    if (Escape(g_job.dc, NEWFRAME, 0, nullptr, nullptr) < 0) {
        const bool quit = g_job.quit;
        ENDPRINTJOB();
        if (!quit) raise_error(nullptr, qx::msg::kPrintCommandFailed);
    }
}

void ENDPRINTJOB(void) {
    g_job.line.clear();
    if (g_job.active) {
        const bool cancelled = g_job.cancel;
        bool failed = false;
        if (cancelled) {
            AbortDoc(g_job.dc);
        } else {
            // EndPage is called only when something went onto the current page and no page is left
            // open.
            if ((g_job.line_count || g_job.y > g_job.top) && !PRINTPAGEOPEN && EndPage(g_job.dc) < 0) failed = true;
            if (EndDoc(g_job.dc) < 0) failed = true;
        }
        end_job_cleanup();
        g_job.active = false;
        const bool quit = g_job.quit;
        g_job.quit = false;
        PRINTDOUBLESPACING = PRINTPAGEOPEN = 0;
        // After a quit the job ends without any message.
        if (quit) return;
        if (failed) raise_error(nullptr, qx::msg::kPrintCommandFailed);
        // Cancelling is reported after the job state is fully cleared.
        if (cancelled) raise_error(nullptr, 1027);
    }
    PRINTDOUBLESPACING = PRINTPAGEOPEN = 0;
}

void PRINTCHAR(uint8_t c) {
    if (!g_job.active) return;
    // A cancel seen here ends the job; the character that follows is then ignored because the job
    // is no longer active.
    if (g_job.cancel) ENDPRINTJOB();
    switch (c) {
        case 2:
        case 3:
        case 5:
        case 6:
        case 7:
        case 8:
            // Cell codes only take effect with a proportional font; they print nothing themselves.
            if (g_job.proportional) g_job.pending_mode = c;
            return;
        // Code 9 prints the pending text and moves the pen past it without starting a new line.
        case 9: flush_line(); return;
        case 10:
            flush_line();
            g_job.column = 0;
            g_job.line_count += line_step();
            g_job.y += g_job.line_height * line_step();
            g_job.x = g_job.left;
            if (next_line_crosses()) {
                // A line that would cross the bottom margin starts a new page first.
                PRINTCHAR(12);
                // The new page begins with the running report's heading.
                qx::exchange::page_started();
            }
            return;
        case 12:
            flush_line();
            g_job.line_count = g_job.column = 0;
            g_job.y = g_job.top;
            g_job.x = g_job.left;
            EJECTPAGE();
            return;
        // Code 13 only resets the column count; the pen and pending text stay where they are.
        case 13: g_job.column = 0; return;
        default:
            // The pending text holds at most 255 characters; the column still counts the dropped
            // ones.
            if (g_job.line.size() < 255) g_job.line.push_back(char(c));
            ++g_job.column;
            // Reaching the characters per line starts a new line unless PRINTNOWRAP is set.
            if (g_job.column >= g_job.per_line && !PRINTNOWRAP) PRINTCHAR(10);
            return;
    }
}

void PRINTERPUTCHAR(uint8_t c) {
    // Without a running job or the printer among the output destinations, the character goes to
    // the output window instead: a line feed as a line end, a return as nothing.
    if (!(qx::interp::output_destination() & OUTD_PRINTER) || !g_job.active) {
        if (c == 10 || c == 13)
            OUTPUTTEXT(c == 10 ? "\r\n" : "");
        else if (c == 12)
            OUTPUTCHAR(12);
        else
            OUTPUTCHAR(char(c));
        return;
    }
    if (g_job.cancel) ENDPRINTJOB();
    switch (c) {
        case 8: {
            // E.g. left 100, average width 20 and start 5 give wrap_x 200; with 0 columns the
            // window reaches the right margin, and any width is clipped there.
            g_job.wrap_x = g_job.left + PRINTWRAPSTART * g_job.metrics.ave_width;
            int width = PRINTWRAPCOLUMNS ? PRINTWRAPCOLUMNS * g_job.metrics.ave_width : g_job.right - g_job.wrap_x;
            g_job.wrap_w = std::min(width, g_job.right - g_job.wrap_x);
            g_job.offset = 0;
            return;
        }
        // Codes 9 and 10 print the pending text with wrapping; only 10 ends the line afterwards.
        case 9: flush_wrapped(false); return;
        case 10: flush_wrapped(true); return;
        case 12:
            flush_wrapped(false);
            g_job.line_count = 0;
            g_job.y = g_job.top;
            g_job.x = g_job.wrap_x;
            g_job.offset = 0;
            EJECTPAGE();
            return;
        case 13:
        case ' ':
            // A blank or return after text that no longer fits breaks the line there and is itself
            // dropped; otherwise its place is kept as the next break point.
            if (!fits(g_job.line)) {
                flush_wrapped(false);
                return;
            }
            g_job.last_blank = int(g_job.line.size());
            g_job.line.push_back(' ');
            return;
        default:
            g_job.line.push_back(char(c));
            // Long text without blanks is printed once it passes 250 characters, so the buffer
            // stays bounded.
            if (g_job.line.size() > 250) flush_wrapped(false);
            return;
    }
}

void PRINTTEXT(const char* text, int16_t n) {
    if (!text) return;
    // A negative count means the text runs up to its terminating zero.
    size_t count = n < 0 ? std::strlen(text) : size_t(n);
    for (size_t i = 0; i < count; ++i) PRINTCHAR(uint8_t(text[i]));
}

int16_t LINESLEFTONPAGE(void) {
    return int16_t(g_job.line_height ? (g_job.bottom - g_job.top - g_job.y) / g_job.line_height : 0);
}

int16_t GETDEVMODEFIELD(uint16_t n) {
    GETDEFAULTPRINTER();
    if (!g_printer.have_settings) {
        if (ExtDeviceMode(0, g_printer.driver.c_str(), &g_printer.settings, g_printer.device.c_str(),
                          g_printer.port.c_str(), nullptr, nullptr, DM_COPY) != IDOK_DEVMODE)
            return -1;
        g_printer.have_settings = true;
    }
    const DEVMODE& d = g_printer.settings;
    // Index 0 always reports 1 as the sign that the settings are loaded; 1 to 10 are the fields in
    // printer_field's order, and higher indexes give 0.
    const int16_t fields[11] = {1,           d.dmOrientation, d.dmPaperSize,    d.dmPaperLength, d.dmPaperWidth, d.dmScale,
                                d.dmCopies,  d.dmDefaultSource, d.dmPrintQuality, d.dmColor,      d.dmDuplex};
    return n <= 10 ? fields[n] : 0;
}

void SETPRINTERFIELDS(void) {
    if (GETDEVMODEFIELD(0) < 0) raise_error(nullptr, qx::msg::kCantOpenThePrinter);
    DEVMODE& d = g_printer.settings;
    int16_t* targets[10] = {&d.dmOrientation,    &d.dmPaperSize,      &d.dmPaperLength, &d.dmPaperWidth, &d.dmScale,
                            &d.dmCopies,         &d.dmDefaultSource,  &d.dmPrintQuality, &d.dmColor,     &d.dmDuplex};
    const uint32_t flags[10] = {DM_ORIENTATION, DM_PAPERSIZE,     DM_PAPERLENGTH,  DM_PAPERWIDTH, DM_SCALE,
                                DM_COPIES,      DM_DEFAULTSOURCE, DM_PRINTQUALITY, DM_COLOR,      DM_DUPLEX};
    // Up to ten comma-separated numbers in the order of printer_field are read, stopping at the
    // end of the operands or at the "?" token.
    for (int i = 0; i < 10 && !qx::interp::operand_at_end() && !qx::interp::operand_take_token(TK_ASK); ++i) {
        // Print quality (the eighth field) may be negative; all other fields range from 0 to
        // 32767.
        int32_t v = i == 7 ? qx::interp::operand_number(-32768, 32767) : qx::interp::operand_number(0, 32767);
        // A scale of 0 leaves the scale unchanged.
        if (!(i == 4 && v == 0)) {
            *targets[i] = int16_t(v);
            d.dmFields |= flags[i];
        }
        if (!qx::interp::operand_take_char(',')) break;
    }
    // A trailing "?" opens the printer set-up dialog with the new values.
    if (qx::interp::operand_take_token(TK_ASK)) PRINTERSETUPDIALOG();
}

uint32_t PRINTERSETUPDIALOG(void) {
    GETDEFAULTPRINTER();
    // The names block: three offsets, the default flag, the texts.
    const std::string names[3] = {g_printer.driver, g_printer.device, g_printer.port};
    // The 8-byte header holds three 16-bit little-endian offsets to the driver, device and port
    // texts and the default flag at byte 6.
    size_t size = 8;
    for (const std::string& n : names) size += n.size() + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, uint32_t(size));
    if (!block) raise_error(nullptr, qx::msg::kInsufficientMemory);
    auto* b = static_cast<uint8_t*>(GlobalLock(block));
    uint16_t at = 8;
    for (int i = 0; i < 3; ++i) {
        b[i * 2] = uint8_t(at);
        b[i * 2 + 1] = uint8_t(at >> 8);
        std::memcpy(b + at, names[i].c_str(), names[i].size() + 1);
        at = uint16_t(at + names[i].size() + 1);
    }
    b[6] = uint8_t(g_printer.is_default);
    GlobalUnlock(block);
    HGLOBAL mode = nullptr;
    // Known device settings are passed in, so the dialog starts from them.
    if (g_printer.have_settings) {
        mode = GlobalAlloc(GMEM_MOVEABLE, sizeof(DEVMODE));
        if (mode) {
            std::memcpy(GlobalLock(mode), &g_printer.settings, sizeof(DEVMODE));
            GlobalUnlock(mode);
        }
    }
    PRINTDLG pd;
    pd.hwndOwner = HWNDOWNER ? HWNDOWNER : HWNDFRAME;
    pd.hDevMode = mode;
    pd.hDevNames = block;
    pd.Flags = PD_PRINTSETUP | PD_ENABLESETUPHOOK | PD_ENABLEPRINTTEMPLATE | PD_ENABLESETUPTEMPLATE;
    if (HWNDFRAME && INHELPBUTTONMODE(HWNDFRAME)) pd.Flags |= PD_SHOWHELP;
    // The hook tags the dialog with help context 127, positions it over its parent, and turns
    // button 1038 into an F1 key press on the frame.
    pd.lpfnSetupHook = [](HWND dialog, UINT msg, WPARAM wp, LPARAM) -> UINT {
        switch (msg) {
            case WM_INITDIALOG:
                SetProp(dialog, QX_PROP_DIALOG, reinterpret_cast<HANDLE>(uintptr_t(127)));
                DLGPOSITION(dialog, GetParent(dialog), 0, 0, 0);
                return 1;
            case WM_DESTROY: RemoveProp(dialog, QX_PROP_DIALOG); return 0;
            case WM_COMMAND:
                if (LOWORD(wp) == 1038 && HWNDFRAME) PostMessage(HWNDFRAME, WM_KEYDOWN, VK_F1, 0);
                return 0;
            default: return 0;
        }
    };
    pd.lpPrintTemplateName = 1538;
    pd.lpSetupTemplateName = 1539;
    HELPCONTEXT = 127;
    uint32_t result = 0;
    // The result is 1 when accepted, 0 when cancelled, or the dialog's extended error in the upper
    // 16 bits.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (PrintDlg(&pd)) {
            if (pd.hDevNames) {
                auto* n = static_cast<const uint8_t*>(GlobalLock(pd.hDevNames));
                auto text = [&](int i) {
                    return std::string(reinterpret_cast<const char*>(n + (n[i * 2] | (n[i * 2 + 1] << 8))));
                };
                g_printer.driver = text(0);
                g_printer.device = text(1);
                g_printer.port = text(2);
                g_printer.is_default = n[6];
                GlobalUnlock(pd.hDevNames);
            }
            if (pd.hDevMode) {
                std::memcpy(&g_printer.settings, GlobalLock(pd.hDevMode), sizeof(DEVMODE));
                GlobalUnlock(pd.hDevMode);
                g_printer.have_settings = true;
            }
            // Margins and metrics are measured again for the newly chosen printer.
            GETPRINTERMETRICS();
            result = 1;
            break;
        }
        const DWORD e = CommDlgExtendedError();
        if (!e) break;  // cancelled
        result = e << 16;
        // One repair, then one more try.
        if (attempt == 0 && e == PDERR_DNDMMISMATCH) {
            if (pd.hDevMode) GlobalFree(pd.hDevMode);
            pd.hDevMode = nullptr;
            g_printer.have_settings = false;
            continue;
        }
        // The printer was not found: both blocks are dropped for the second try.
        if (attempt == 0 && e == PDERR_PRINTERNOTFOUND) {
            if (pd.hDevMode) GlobalFree(pd.hDevMode);
            if (pd.hDevNames) GlobalFree(pd.hDevNames);
            pd.hDevMode = pd.hDevNames = nullptr;
            g_printer.have_settings = false;
            continue;
        }
        // Any other failure, or a second failure, ends the attempts.
        QXNODIALOG(pd.hwndOwner);
        break;
    }
    // Whatever blocks the dialog left are freed, whatever the outcome.
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
    if (pd.hDevMode) GlobalFree(pd.hDevMode);
    HELPCONTEXT = 0;
    return result;
}

}  // extern "C"
