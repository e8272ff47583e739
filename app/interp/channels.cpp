// The output channel (screen, text files, the printer, output windows)
// with its column, line and page counting, and the input channel's file.
#include "interp/channels.h"

#include <cstring>
#include <string>

#include "interp/convert.h"
#include "interp/evaluator.h"
#include "interp/interp.h"
#include "interp/services.h"
#include "qx/fileengine.h"
#include "qx/outwin.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/charset.h"
#include "interp/shellport.h"
#include "interp/filestmts.h"
#include "exchange/exchange.h"

namespace qx::interp {

// The kind of the current output channel; the writers choose their path by its bits: 0x10 an
// output window, 0x02 the printer, either bit of 0x09 a file on g_channels.out, and 0x400 counted
// columns, lines and pages.
uint16_t g_output_kind = OUT_SCREEN;
Channels g_channels{OUT_SCREEN, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0, 66, 80, 0, 1,
                    false, false, 0};

namespace {

// The sub-heap of the channel files; it is made by the first open_buffered and then kept, and 0
// means it is not made yet.
SUBHEAP g_channel_heap = 0;

constexpr uint16_t kBufferNotText = 0xFFFE;  // the line reader met a non-text byte
constexpr uint16_t kShortWrite = 0xFFFF;     // the buffered file wrote less: the disk is full
// The most characters INPUTLINE stores in one line, whatever its maximum; one more raises the
// wrong-format error.
constexpr uint16_t kMaxStored = 4000;
// The buffer bytes BUFOPEN gives each channel file.
constexpr uint16_t kChannelBuffer = 16384;

// Either bit of 0x09 marks a kind that writes to ch.out; OUTPUTCHAR also uses it to decide whether
// a wrapped line gets a CR LF in the file.
bool is_file(uint16_t kind) { return kind & 0x09; }

// A short write, which means the disk is full, raises with -1; any other write error raises with
// 0.
[[noreturn]] void raise_write(uint16_t err) { RAISEWRITEERROR(err == kShortWrite ? -1 : 0); }

// With no output file the byte is dropped without an error; any BUFWRITEBYTE error raises and does
// not return.
void file_put(char c) {
    if (!g_channels.out) return;
    if (uint16_t err = BUFWRITEBYTE(g_channels.out, static_cast<uint8_t>(c))) raise_write(err);
}



// A failure to make the heap raises insufficient memory, and a failed open raises with the name
// and open_error_message's text.
BUFFILE* open_buffered(const char* name, uint16_t mode) {
    if (!g_channel_heap && SUBHEAPCREATE(&g_channel_heap, 4096, 0)) RAISEERROR(qx::msg::kInsufficientMemory);
    char path[qx::dos::kPathMax + 16];
    // The name is copied into a local array a little longer than the DOS path limit and ended
    // there, so an overlong name is cut off rather than written past the end.
    std::strncpy(path, name, sizeof path - 1);
    path[sizeof path - 1] = 0;
    BUFFILE* f = nullptr;
    // Listings run to hundreds of kilobytes: a write for every 512 bytes
    // cost more than the rest of a line's output.
    if (uint16_t err = BUFOPEN(path, mode, kChannelBuffer, g_channel_heap, &f))
        RAISEERRORTEXT(name, open_error_message(err));
    return f;
}

// Closes a channel file: its pending data written; 0 or the close's error.
uint16_t close_file(BUFFILE* f) {
    if (!f) return 0;
    // The open-file count is kept from wrapping below zero.
    if (g_channels.open_files) --g_channels.open_files;
    return BUFCLOSE(f);
}

// The line end of a counted channel: footing, page end and heading.
void counted_line_end() {
    Channels& ch = g_channels;
    ch.column = 0;
    ++ch.line;
    // The footing check runs on every counted line end, before the page test.
    report_footing_check();
    // A page_length of 0 turns paging off. With 66, the 66th line end sets line back to 0, puts
    // out a page feed through OUTPUTNEWPAGE and counts the new page.
    if (ch.page_length && ch.line >= ch.page_length) {
        ch.line = 0;
        OUTPUTNEWPAGE();
        ++ch.page;
        qx::exchange::page_started();
    }
}

}  // namespace

void printer_counts() {
    int16_t at[4] = {};
    qx::host::printing_position(at);
    g_channels.line = static_cast<uint16_t>(at[0] > 0 ? at[0] : 0);
    g_channels.column = static_cast<uint16_t>(at[1] > 0 ? at[1] : 0);
}

// Only the file now on ch.out is released: output falls back to the default file and its kind, or
// to the screen when there is none. The file is not closed here, only no longer counted.
bool release_output_file(BUFFILE* file) {
    Channels& ch = g_channels;
    if (!file || ch.out != file) return false;
    ch.out = ch.default_out;
    g_output_kind = ch.default_out ? ch.default_kind : static_cast<uint16_t>(OUT_SCREEN);
    if (ch.open_files) --ch.open_files;
    return true;
}

// DOS errors 2 and 3 (file and path not found) get the "can't find" text; every other error gets
// "can't open".
uint16_t open_error_message(uint16_t dos_error) { return (dos_error == 2 || dos_error == 3) ? qx::msg::kCantFindThisFile : qx::msg::kCantOpenThisFile; }

// The first close ends a file opened over the default. With the default cleared, the second closes
// the default itself, since CLOSEOUTPUTFILE spares only ch.default_out.
void close_output_files() {
    Channels& ch = g_channels;
    CLOSEOUTPUTFILE();
    ch.default_out = nullptr;
    ch.default_kind = OUT_SCREEN;
    CLOSEOUTPUTFILE();
}

void check_output_window() {
    // A window kind whose window is gone or was never set falls back to the screen.
    if ((g_output_kind & 0x10) && !(g_channels.window && qxplat::IsWindow(g_channels.window))) {
        g_channels.window = nullptr;
        g_output_kind = OUT_SCREEN;
    }
}

qxplat::HWND find_output_window(const char* title) {
    // Searches under the existing owner first, then under a fresh one, skipping an owner that is
    // missing; null when neither has a window with that title.
    for (bool fresh : {false, true}) {
        const qxplat::HWND owner = output_window_owner(fresh);
        if (!owner) continue;
        if (qxplat::HWND w = FINDOUTPUTWINDOW(owner, title, nullptr)) return w;
    }
    return nullptr;
}

uint16_t open_output_window(const char* title, bool fresh) {
    // The title is cut to 80 characters and converted from OEM to ANSI in place before it is
    // looked up or created.
    char ansi[81];
    std::strncpy(ansi, title, 80);
    ansi[80] = 0;
    qxplat::OemToAnsi(ansi, ansi);
    // A fresh window is always created, while otherwise one with the same title is reused. Returns
    // insufficient memory when no window can be had, and 0 on success.
    qxplat::HWND window = fresh ? nullptr : find_output_window(ansi);
    if (!window) window = create_output_window(ansi, fresh);
    if (!window) return qx::msg::kInsufficientMemory;
    g_channels.window = window;
    g_output_kind = OUT_WINDOW;
    return 0;
}

}  // namespace qx::interp

using namespace qx::interp;

void OUTPUTCHAR(char c) {
    const uint16_t kind = g_output_kind;
    Channels& ch = g_channels;
    if (kind == OUT_SCREEN) {
        screen_put_char(c);
        return;
    }
    // The screen takes zeros, but every other kind drops them.
    if (c == 0) return;
    // A window kind does not return after its write: it goes on to the printer, file and counting
    // steps its other bits select.
    if (kind & 0x10) {
        if (uint16_t err = DOWINDOWOUTPUT(ch.window, &c, 1)) RAISEERROR(err);
    }
    if (kind & 0x02) {
        // The printer counts its own lines and columns; the channel's
        // counts (LOCATE, EJECT, PROW) are the job's.
        shell().print_char(c);
        printer_counts();
        return;
    }
    if (is_file(kind)) {
        char out = c;
        // Conversion to ANSI applies only to files, and only when ansi_convert and report_output
        // are both set.
        if (ch.ansi_convert && ch.report_output) out = static_cast<char>(qxplat::oem_to_ansi(static_cast<uint8_t>(c)));
        file_put(out);
    }
    // Only kinds with 0x400 count. A tab leaves the column alone, CR resets the column, a form
    // feed resets column and line, and LF ends a counted line.
    if (!(kind & 0x400)) return;
    switch (c) {
    case '\t': return;
    case '\r': ch.column = 0; return;
    case '\f': ch.column = 0; ch.line = 0; return;
    case '\n': counted_line_end(); return;
    default: break;
    }
    // With width 80, the 80th printable character brings the column to 80: a file then gets CR LF
    // and the line is counted as ended.
    if (++ch.column < ch.width) return;
    if (is_file(kind)) {
        file_put('\r');
        file_put('\n');
    }
    counted_line_end();
}

namespace {

// A text file taking bytes as they are (plain or paged), written in runs;
// with the fast paths off every character goes alone.
bool plain_text_file() {
    const Channels& ch = g_channels;
    // Masking 0x400 lets the file kind pass with or without counting.
    return g_fast_paths && (g_output_kind & ~0x400) == OUT_FILE && ch.out && !(ch.ansi_convert && ch.report_output);
}

// Bytes a run to a text file may not hold: zeros are dropped and the
// controls count columns, so those go one by one.
bool breaks_run(char c) {
    return c == 0 || c == '\t' || c == '\r' || c == '\f' || c == '\n';
}

bool run_is_plain(const char* text, uint16_t n) {
    for (uint16_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(text[i]) <= '\r' && breaks_run(text[i])) return false;
    return true;
}

// A run of characters that are neither controls of the counting nor zeros,
// to a text file whose line it does not fill: one buffered write, as
// OUTPUTCHAR would have put them one by one.
bool put_file_run(const char* text, uint16_t n) {
    const uint16_t kind = g_output_kind;
    Channels& ch = g_channels;
    if (!plain_text_file()) return false;
    // A run that would reach the width goes character by character, so the wrap falls where
    // OUTPUTCHAR puts it: column 70, width 80 and 10 characters give 80 >= 80, and the run is
    // refused.
    if ((kind & 0x400) && uint32_t(ch.column) + n >= ch.width) return false;
    if (!run_is_plain(text, n)) return false;
    if (uint16_t err = BUFWRITE(ch.out, text, n)) raise_write(err);
    if (kind & 0x400) ch.column = uint16_t(ch.column + n);
    return true;
}

}  // namespace

void OUTPUTCHARS(const char* text, uint16_t n) {
    if (put_file_run(text, n)) return;
    // A window kind without counting gets the text in one window write with its zeros dropped;
    // anything else goes character by character.
    if ((g_output_kind & 0x10) && g_output_kind != OUT_SCREEN && !(g_output_kind & 0x400)) {
        std::string kept;
        for (uint16_t i = 0; i < n; ++i)
            if (text[i]) kept.push_back(text[i]);
        if (uint16_t err = DOWINDOWOUTPUT(g_channels.window, kept.data(), kept.size())) RAISEERROR(err);
        return;
    }
    for (uint16_t i = 0; i < n; ++i) OUTPUTCHAR(text[i]);
}

void OUTPUTTEXT(const char* text) {
    const size_t n = std::strlen(text);
    // Only the exact OUT_FILE kind, without counting, takes this path, whatever g_fast_paths says;
    // the text goes in parts of at most 0x7FFF bytes each.
    if (g_output_kind == OUT_FILE && g_channels.out && !(g_channels.ansi_convert && g_channels.report_output)) {
        size_t done = 0;
        while (done < n) {
            const auto part = static_cast<uint16_t>(n - done > 0x7FFF ? 0x7FFF : n - done);
            if (uint16_t err = BUFWRITE(g_channels.out, text + done, part)) raise_write(err);
            done += part;
        }
        return;
    }
    if (g_output_kind == OUT_WINDOW) {
        if (uint16_t err = DOWINDOWOUTPUT(g_channels.window, text, n)) RAISEERROR(err);
        return;
    }
    for (size_t i = 0; i < n; ++i) OUTPUTCHAR(text[i]);
}

void OUTPUTNEWLINES(uint16_t n) {
    for (uint16_t i = 0; i < n; ++i) {
        // The check runs for each line, since counting a page end can change nothing here but is
        // kept in step.
        if (plain_text_file()) {
            // CR LF in one write, then counted as the two characters are.
            if (uint16_t err = BUFWRITE(g_channels.out, "\r\n", 2)) raise_write(err);
            if (g_output_kind & 0x400) {
                g_channels.column = 0;
                counted_line_end();
            }
            continue;
        }
        OUTPUTCHAR('\r');
        OUTPUTCHAR('\n');
    }
}

void OUTPUTLINE(const char* text) {
    OUTPUTTEXT(text);
    OUTPUTNEWLINES(1);
}

void OUTPUTREPEAT(char c, uint16_t n) {
    char run[128];
    // Runs of up to 128 characters are laid out for one write. Longer runs, or ones put_file_run
    // refuses, go character by character.
    if (n <= sizeof run) {
        std::memset(run, c, n);
        if (put_file_run(run, n)) return;
    }
    for (uint16_t i = 0; i < n; ++i) OUTPUTCHAR(c);
}

void OUTPUTSPACES(uint16_t n) { OUTPUTREPEAT(' ', n); }

void OUTPUTFIELD(const char* text, uint16_t n) {
    // With n of 0 the whole text is written. Otherwise the text goes up to its first zero or n
    // characters and is padded to n: "ab" with n 5 gives "ab" and three spaces.
    if (n == 0) {
        OUTPUTTEXT(text);
        return;
    }
    const size_t length = strnlen(text, n);
    OUTPUTCHARS(text, static_cast<uint16_t>(length));
    OUTPUTSPACES(static_cast<uint16_t>(n - length));
}

namespace {

// A justified value to a text file as one run: the blanks and the text laid
// out first; false when the characters have to go one by one.
bool put_justified_run(const char* text, uint16_t length, uint16_t before, uint16_t after) {
    char run[256];
    const size_t total = size_t(before) + length + after;
    // The whole field must fit the 256-byte run, or it goes the slow way.
    if (total > sizeof run || !plain_text_file()) return false;
    const uint16_t kind = g_output_kind;
    Channels& ch = g_channels;
    if ((kind & 0x400) && ch.column + total >= ch.width) return false;
    if (!run_is_plain(text, length)) return false;
    char* p = run;
    for (uint16_t i = 0; i < before; ++i) *p++ = ' ';
    for (uint16_t i = 0; i < length; ++i) *p++ = text[i];
    for (uint16_t i = 0; i < after; ++i) *p++ = ' ';
    if (uint16_t err = BUFWRITE(ch.out, run, uint16_t(total))) raise_write(err);
    if (kind & 0x400) ch.column = uint16_t(ch.column + total);
    return true;
}

}  // namespace

void OUTPUTJUSTIFIED(const char* text, uint16_t length, uint16_t width, uint16_t mode) {
    // Mode 0 cuts the text to width and pads on the right without trimming. Other modes trim
    // blanks at both ends first.
    if (mode == 0) {
        const uint16_t n = length < width ? length : width;
        if (put_justified_run(text, n, 0, static_cast<uint16_t>(width - n))) return;
        OUTPUTCHARS(text, n);
        OUTPUTSPACES(static_cast<uint16_t>(width - n));
        return;
    }
    while (length && *text == ' ') {
        ++text;
        --length;
    }
    while (length && text[length - 1] == ' ') --length;
    if (length > width) length = width;
    const uint16_t padding = static_cast<uint16_t>(width - length);
    // Mode 2 centres with the odd blank after: "abc" in width 10 gives 3 blanks before and 4
    // after. Mode 3 aligns right, and any other nonzero mode aligns left.
    const uint16_t before = mode == 2 ? padding / 2 : mode == 3 ? padding : 0;
    if (put_justified_run(text, length, before, static_cast<uint16_t>(padding - before))) return;
    OUTPUTSPACES(before);
    OUTPUTCHARS(text, length);
    OUTPUTSPACES(static_cast<uint16_t>(padding - before));
}

void OUTPUTALIGNED(const char* text, uint16_t length, uint16_t width, uint16_t mode) {
    // Width 0 with mode 0 writes the text as it is, unpadded.
    if (width == 0 && mode == 0) OUTPUTCHARS(text, length);
    else OUTPUTJUSTIFIED(text, length, width, mode);
}

void OUTPUTTEXTLINE(const char* text, uint16_t n) {
    // With n of 0 the text goes up to its first zero, CR or LF. Otherwise exactly n characters go,
    // with those after the first zero, and any CR or LF, written as spaces.
    if (n == 0) {
        uint16_t length = 0;
        while (text[length] && text[length] != '\r' && text[length] != '\n') ++length;
        OUTPUTCHARS(text, length);
        return;
    }
    bool ended = false;
    for (uint16_t i = 0; i < n; ++i) {
        if (!ended && text[i] == 0) ended = true;
        const char c = ended ? ' ' : text[i];
        OUTPUTCHAR(c == '\r' || c == '\n' ? ' ' : c);
    }
}

void OUTPUTATTRCODE(uint16_t column_flags, uint8_t code, uint16_t field_flags) {
    // The code is written only when column_flags has a bit of 0x2E. Codes 7 and 8 become 5 and 6
    // when column_flags has a bit of 0x0E and field_flags lacks 4.
    if (!(column_flags & 0x2E)) return;
    if ((code == 7 || code == 8) && (column_flags & 0x0E) && !(field_flags & 4)) code = static_cast<uint8_t>(code - 2);
    OUTPUTCHAR(static_cast<char>(code));
}

uint16_t OUTPUTDATE(void) {
    DMLVALUE today{};
    today.type = DML_DATE;
    FILEGETDATE(&today.v.i32);
    const char* text = FORMATVALUETEXT(&today, DML_DATE);
    OUTPUTTEXT(text);
    // The length of the date text written, for the caller's column.
    return static_cast<uint16_t>(std::strlen(text));
}

void OUTPUTTIME(void) {
    DMLVALUE now{};
    now.type = DML_TIME;
    FILEGETTIME(&now.v.i32);
    // The time is put after two spaces.
    OUTPUTSPACES(2);
    OUTPUTTEXT(FORMATVALUETEXT(&now, DML_TIME));
}

void OUTPUTINT(int16_t n) {
    char text[8];
    INTTOTEXT(text, n);
    OUTPUTTEXT(text);
}

void OUTPUTLONG(int32_t n) {
    char text[16];
    LONGTOTEXT(text, n);
    OUTPUTTEXT(text);
}

void CLEARSCREENOUTPUT(void) {
    if (g_output_kind == OUT_SCREEN) clear_text_area();
}

void FINISHPAGE(void) {
    // Only counted kinds finish a page.
    if (!(g_output_kind & 0x400)) return;
    if (g_output_kind & 0x02) {
        // The printer counts its own lines: a page with lines on it is ended.
        int16_t at[4] = {};
        qx::host::printing_position(at);
        if (at[0] > 0 || at[1] > 0) shell().print_char('\f');
        printer_counts();
        return;
    }
    const uint16_t pages = g_channels.page;
    // Writes line ends until the line count returns to 0 or the page changes.
    while (g_channels.line != 0 && g_channels.page == pages) {
        const uint16_t before = g_channels.line;
        OUTPUTNEWLINES(1);
        if (g_channels.line == before && g_channels.page == pages) break;  // a channel that does not count
    }
}

void OUTPUTNEWPAGE(void) {
    // Feed mode 1 puts out nothing and mode 0 a form feed. A larger mode puts out mode - 1 line
    // ends instead, so mode 3 gives two. The screen and windows get nothing.
    const uint16_t mode = g_channels.feed_mode;
    if (mode == 1) return;
    if (mode == 0) {
        if (g_output_kind & 0x02) {
            shell().print_char('\f');
        } else if (is_file(g_output_kind)) {
            file_put('\f');
        }
        return;
    }
    for (uint16_t i = 1; i < mode; ++i) {
        if (g_output_kind & 0x02) {
            shell().print_char('\n');
        } else if (is_file(g_output_kind)) {
            file_put('\r');
            file_put('\n');
        }
    }
}

void OUTPUTATTRIBUTE(uint16_t code) {
    const uint16_t kind = g_output_kind;
    // Attributes go to the screen, the window's control, or the printer; files get none.
    if (kind == OUT_SCREEN) {
        screen_attribute(code);
    } else if (kind & 0x10) {
        if (uint16_t err = DOWINDOWCONTROL(g_channels.window, static_cast<uint8_t>(code))) RAISEERROR(err);
    } else if (kind & 0x02) {
        shell().print_attribute(code);
    }
}

void OPENOUTPUTFILE(const char* name, uint16_t flags) {
    Channels& ch = g_channels;
    // ch.out is cleared before the old file closes, so a failing close raises with it already gone
    // from the channel.
    if (ch.out && ch.out != ch.default_out) {
        BUFFILE* f = ch.out;
        ch.out = nullptr;
        if (close_file(f)) RAISEERROR(qx::msg::kProblemWritingFile);
    }
    const bool exists = DOSTESTFILE(name) == 0;
    if ((flags & OOF_NEW) && exists) RAISEERRORTEXT(name, qx::msg::kAFileWithThisNameAlreadyExists);
    // The question is asked only when no program runs, and a refusal raises a silent break.
    if ((flags & OOF_ASK) && exists && !g_run.program_running) {
        if (!ask_replace(name)) RAISEERROR(qx::msg::kBreak | ERR_SILENT);
    }
    BUFFILE* f = nullptr;
    // An append opens the file and seeks to its end; a failing seek closes the file and raises as
    // an open error. Otherwise the file is created, replacing any there.
    if ((flags & OOF_APPEND) && exists) {
        f = open_buffered(name, 0x02);
        if (uint16_t err = BUFSEEK(f, 0, 2, nullptr)) {
            BUFCLOSE(f);
            RAISEERRORTEXT(name, open_error_message(err));
        }
    } else {
        f = open_buffered(name, qx::buf::kModeCreate | 0x02);
    }
    DOSSETRAWMODE(f->handle);
    ++ch.open_files;
    ch.out = f;
    // The printer kind becomes the paged file, a paged file stays paged, and any other kind
    // becomes a plain file.
    if (g_output_kind == OUT_PRINTER) g_output_kind = OUT_PAGEDFILE;
    else if (g_output_kind != OUT_PAGEDFILE) g_output_kind = OUT_FILE;
}

void CLOSEOUTPUTFILE(void) {
    Channels& ch = g_channels;
    // The default file is never closed here, only put back. A close error is kept as the last DOS
    // error before raising.
    BUFFILE* f = ch.out != ch.default_out ? ch.out : nullptr;
    ch.out = ch.default_out;
    g_output_kind = ch.default_out ? ch.default_kind : static_cast<uint16_t>(OUT_SCREEN);
    if (const uint16_t err = close_file(f)) {
        set_last_dos_error(err);
        RAISEERROR(qx::msg::kProblemWritingFile);
    }
}

void RESETOUTPUTCHANNEL(void) {
    // A print job is ended and output goes back to the screen before the output files close.
    if (g_output_kind & 0x02) {
        g_output_kind = OUT_SCREEN;
        shell().end_print_job();
    }
    qx::interp::close_output_files();
}

void OPENINPUTFILE(const char* name) {
    Channels& ch = g_channels;
    if (ch.in && ch.in != ch.default_in) {
        BUFFILE* f = ch.in;
        ch.in = nullptr;
        if (close_file(f)) RAISEERROR(qx::msg::kProblemReadingFile);
    }
    ch.in = open_buffered(name, 0);
    ++ch.open_files;
}

void CLOSEINPUTFILE(void) {
    Channels& ch = g_channels;
    BUFFILE* f = ch.in != ch.default_in ? ch.in : nullptr;
    ch.in = ch.default_in;
    if (f && close_file(f)) RAISEERROR(qx::msg::kProblemReadingFile);
}

void RESETINPUTCHANNEL(void) {
    CLOSEINPUTFILE();
    g_channels.default_in = nullptr;
    CLOSEINPUTFILE();
}

// Gives an empty buffer and 0 when there is no input file; otherwise it gives the length
// BUFREADLINE reads.
uint16_t INPUTREADTO(char* buffer, uint16_t maximum) {
    buffer[0] = 0;
    if (!g_channels.in) return 0;
    uint16_t length = 0;
    const uint16_t err = BUFREADLINE(g_channels.in, buffer, maximum, &length);
    if (err == kBufferNotText) RAISEERROR(qx::msg::kFileContainsNonTextCharacters);
    if (err) RAISEERROR(qx::msg::kFileDataInWrongFormat);
    return length;
}

int16_t INPUTLINE(char* buffer, uint16_t maximum, uint16_t mode, uint16_t* line_flags) {
    // The low byte of *line_flags gets these flags while its high byte is kept. 0x80 marks a
    // complete line and is cleared when the line is cut by maximum or a coded line ends in byte 4.
    uint16_t flags = 0x80;
    uint16_t n = 0;
    buffer[0] = 0;
    BUFFILE* f = g_channels.in;
    const auto finish = [&](int16_t result) {
        buffer[n] = 0;
        if (line_flags) *line_flags = static_cast<uint16_t>((*line_flags & 0xFF00) | flags);
        return result;
    };
    const auto store = [&](char c) {
        if (n >= kMaxStored) RAISEERROR(qx::msg::kFileDataInWrongFormat);
        buffer[n++] = c;
    };
    // Returns n + 1 for a line of n characters, so an empty line gives 1. It returns 0 at the end
    // of the file with nothing read, and -1 at a ^Z in text mode with nothing read.
    if (!f) return finish(0);
    for (;;) {
        // A maximum of 0 sets no limit but kMaxStored. With maximum 10, nine characters are stored
        // and 10 returned without 0x80.
        if (maximum && n + 1 >= maximum) {
            flags &= 0x7F;
            return finish(static_cast<int16_t>(n + 1));
        }
        const int b = qx::buf::get_byte(f);
        if (b < 0) return finish(n ? static_cast<int16_t>(n + 1) : 0);
        const auto c = static_cast<uint8_t>(b);
        // Bytes 1-3 and 5-8 are dropped in text mode. In coded mode, at the line's start, they set
        // a flag instead (1 gives 0x10, 2 gives 0x20, 3 gives 0x40, the others 0x04); anywhere
        // else they are stored.
        if ((c >= 1 && c <= 3) || (c >= 5 && c <= 8)) {
            if (mode & IL_TEXT) continue;
            if ((mode & IL_CODED) && n == 0) {
                flags |= c == 1 ? 0x10 : c == 2 ? 0x20 : c == 3 ? 0x40 : 0x04;
                continue;
            }
            store(static_cast<char>(c));
            continue;
        }
        if (c == '\t') {
            if (mode & IL_TEXT) {
                // A tab pads to the next multiple of 8: at n 3, five spaces bring n to 8. A line
                // past 256 characters is refused.
                do {
                    if (n >= 256) RAISEERROR(qx::msg::kFileDataInWrongFormat);
                    store(' ');
                } while (n % 8);
            } else {
                store('\t');
            }
            continue;
        }
        if (c == '\n' || (c == ',' && (mode & IL_COMMA))) {
            // A coded line whose last stored byte is 4 loses it and is marked incomplete.
            if (c == '\n' && (mode & IL_CODED) && n && buffer[n - 1] == 4) {
                --n;
                flags &= 0x7F;
            }
            return finish(static_cast<int16_t>(n + 1));
        }
        if (c == '\r') continue;
        if (c == 26 && (mode & IL_TEXT)) {
            // ^Z ends the file: what follows it is never read.
            BUFSEEK(f, 0, 2, nullptr);
            return finish(n ? static_cast<int16_t>(n + 1) : -1);
        }
        if ((c == 26 || c == 27) && (mode & IL_CODED)) {
            store(static_cast<char>(c));
            continue;
        }
        // Text mode drops the other control characters NATCLASSTABLE marks.
        if ((mode & IL_TEXT) && (NATCLASSTABLE[c] & CHARCLASS_CONTROL)) continue;
        store(static_cast<char>(c));
    }
}
