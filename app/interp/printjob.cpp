// The least print job of the output channel's printer kind, on the
// platform's printer: a fixed-pitch font, lines cut at the right edge,
// pages ejected when full. The shell's text printing replaces these
// entries of the channel hooks when it is there.
#include <cstdio>
#include <string>

#include "interp/channels.h"
#include "interp/interp.h"
#include "qxplat/charset.h"
#include "qxplat/gdi.h"

using namespace qx::interp;

namespace {

// A job exists while dc is set; every hook returns at once without one.
struct PrintJob {
    qxplat::HDC dc = nullptr;
    qxplat::HGDIOBJ old_font = nullptr;
    qxplat::HFONT font = nullptr;
    qxplat::LOGFONT face{};
    // line is drawn in one TextOut call, and x then moves by char_width per character, which takes
    // a fixed-pitch font.
    std::string line;  // characters not yet drawn
    int x = 0, y = 0;
    int width = 0, height = 0;
    int line_height = 1, char_width = 1;
    int column = 0, columns = 80;
    bool page_used = false;
};

PrintJob g_job;

// The first selection keeps the device's original font for release; an earlier created font is
// deleted only after the new one is selected. If creation fails, the current font stays. The
// metrics are kept at least 1, so the column count never divides by zero.
void select_font() {
    qxplat::HFONT font = qxplat::CreateFontIndirect(&g_job.face);
    if (!font) return;
    qxplat::HGDIOBJ old = qxplat::SelectObject(g_job.dc, font);
    if (!g_job.old_font) g_job.old_font = old;
    if (g_job.font) qxplat::DeleteObject(g_job.font);
    g_job.font = font;
    qxplat::TEXTMETRIC tm{};
    if (qxplat::GetTextMetrics(g_job.dc, &tm)) {
        g_job.line_height = tm.tmHeight + tm.tmExternalLeading > 0 ? tm.tmHeight + tm.tmExternalLeading : 1;
        g_job.char_width = tm.tmAveCharWidth > 0 ? tm.tmAveCharWidth : 1;
    }
}

void flush() {
    if (g_job.line.empty()) return;
    std::string ansi(g_job.line.size(), ' ');
    // The channel's text is OEM and is converted to ANSI for drawing.
    qxplat::OemToAnsiBuff(g_job.line.data(), ansi.data(), g_job.line.size());
    qxplat::TextOut(g_job.dc, g_job.x, g_job.y, ansi.data(), static_cast<int>(ansi.size()));
    g_job.x += static_cast<int>(ansi.size()) * g_job.char_width;
    g_job.line.clear();
    g_job.page_used = true;
}

void release() {
    if (g_job.old_font) qxplat::SelectObject(g_job.dc, g_job.old_font);
    if (g_job.font) qxplat::DeleteObject(g_job.font);
    if (g_job.dc) qxplat::DeleteDC(g_job.dc);
    // The job is reset to its defaults, so the next begin_print_job starts afresh.
    g_job = PrintJob{};
}

void eject() {
    flush();
    const bool failed = qxplat::EndPage(g_job.dc) <= 0 || qxplat::StartPage(g_job.dc) <= 0;
    g_job.x = g_job.y = g_job.column = 0;
    g_job.page_used = false;
    // A page that can't be ended or begun aborts the whole document, which is released before
    // error 3 is raised.
    if (failed) {
        qxplat::AbortDoc(g_job.dc);
        release();
        RAISEERROR(3);
    }
}

void new_line() {
    flush();
    g_job.x = 0;
    g_job.column = 0;
    g_job.y += g_job.line_height;
    // A new page starts when the next line would pass the bottom edge.
    if (g_job.y + g_job.line_height > g_job.height) eject();
}

void begin_print_job() {
    if (g_job.dc) return;
    g_job.dc = qxplat::CreateDC(qxplat::kPdfDriver, qxplat::kPdfDevice, "FILE:", nullptr);
    if (!g_job.dc) RAISEERRORTEXT("Quaxel PDF on FILE:", 4);
    g_job.width = qxplat::GetDeviceCaps(g_job.dc, qxplat::HORZRES);
    g_job.height = qxplat::GetDeviceCaps(g_job.dc, qxplat::VERTRES);
    // A negative height is the character height: 10 points at 600 dots per inch gives -83.
    g_job.face.lfHeight = -(10 * qxplat::GetDeviceCaps(g_job.dc, qxplat::LOGPIXELSY) / 72);
    g_job.face.lfWeight = 400;
    std::snprintf(g_job.face.lfFaceName, sizeof g_job.face.lfFaceName, "%s", "Courier New");
    select_font();
    // e.g. 4800 dots wide with 50-dot characters gives 96 columns.
    g_job.columns = g_job.width / g_job.char_width;
    qxplat::DOCINFO info{sizeof(qxplat::DOCINFO), "Quaxel", nullptr};
    if (qxplat::StartDoc(g_job.dc, &info) <= 0 || qxplat::StartPage(g_job.dc) <= 0) {
        release();
        RAISEERROR(3);
    }
}

void end_print_job() {
    if (!g_job.dc) return;
    flush();
    bool failed = qxplat::EndPage(g_job.dc) <= 0;
    // EndDoc is tried even when EndPage failed, and the job is released either way.
    failed = qxplat::EndDoc(g_job.dc) <= 0 || failed;
    release();
    if (failed) RAISEERROR(3);
}

void print_char(char c) {
    if (!g_job.dc) return;
    switch (c) {
    case '\n': new_line(); return;
    case '\f': eject(); return;
    // A carriage return goes back to the left edge, so the next text draws over the same line.
    case '\r': flush(); g_job.x = 0; g_job.column = 0; return;
    // A tab only flushes and draws nothing itself.
    case '\t': flush(); return;
    default: break;
    }
    g_job.line.push_back(c);
    // A line reaching the column count wraps to a new line.
    if (++g_job.column >= g_job.columns) new_line();
}

void print_attribute(uint16_t code) {
    if (!g_job.dc) return;
    flush();
    qxplat::LOGFONT& f = g_job.face;
    switch (code) {
    case 48: f.lfUnderline = 1; break;
    case 49: f.lfUnderline = 0; break;
    case 50: f.lfWeight = 700; break;
    case 51: f.lfWeight = 400; break;
    case 52: f.lfItalic = 1; break;
    case 53: f.lfItalic = 0; break;
    case 55: f.lfUnderline = f.lfItalic = 0; f.lfWeight = 400; break;
    default: return;
    }
    select_font();
}

struct Registration {
    Registration() {
        // The hooks are filled only while no print job hook is set, so hooks that are already
        // there are kept.
        if (!g_channel_hooks.begin_print_job) {
            g_channel_hooks.begin_print_job = begin_print_job;
            g_channel_hooks.end_print_job = end_print_job;
            g_channel_hooks.print_char = print_char;
            g_channel_hooks.print_attribute = print_attribute;
        }
    }
} g_registration;

}  // namespace
