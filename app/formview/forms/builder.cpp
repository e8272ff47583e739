// The outside form builder QXFRBL30: loaded once from the program's folder,
// run on the builder record, and the new form or report form it lays out,
// measured for the screen or the printer, then shown or opened in the
// designer.
#include <algorithm>
#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "records/records.h"
#include "formview/forms/designer.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/views.h"
#include "formview/formviewport.h"
#include "ports/evaluation.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/errortext.h"
#include "qx/iconbar.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qx/settings.h"
#include "qx/tokens.h"
#include "qx/util_dos.h"
#include "qx/util_heap.h"
#include "qxplat/gdi.h"
#include "qxplat/kernel.h"
#include "qxplat/module.h"
#include "qxplat/profile.h"
#include "qxplat/user.h"

using namespace qx::host;

namespace qx::formview {

// Hook used by create_file_entry for the builder's request to make a new file. While it stays
// null, that request is shown and returned as an invalid statement.
uint16_t (*g_builder_new_file)(uint16_t new_window) = nullptr;

namespace {

// Joined to the program's folder to make the load path, and named in the error text whenever the
// builder cannot be loaded.
constexpr const char* kBuilderFile = "QXFRBL30.DLL";
// Only named in the error text when LOADFORMDESIGNER fails.
constexpr const char* kDesignerFile = "QXFRED30.DLL";
// The frame posts this when a new form is shown.
constexpr qxplat::UINT kNewFormShown = 1146;

// The loaded builder library and its six entry points, taken by ordinal. LOADFORMBUILDER stores
// them only when all six are found, so a non-zero module means every pointer is set.
struct Builder {
    qxplat::HINSTANCE module = 0;
    // Set before a load is tried and cleared only by a full success or by unload_form_builder.
    // After one failed attempt, LOADFORMBUILDER answers can't-open at once without trying again.
    bool failed = false;
    FRBLCALLPROC init = nullptr, run = nullptr, end = nullptr, prepare = nullptr;
    FRBLFREELISTPROC free_list = nullptr;
    FRBLBUILDPROC build = nullptr;
};
Builder g_builder;

// Keeps everything up to and including the last backslash or colon, e.g. C:\QX\QX.EXE gives
// C:\QX\. A path with neither separator gives an empty string.
std::string folder_of(const std::string& path) {
    const size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// An empty folder is raised as name-too-long, with the module's name as the error text.
std::string program_folder() {
    char program[260] = {};
    qxplat::GetModuleFileName(0, program, sizeof program);
    const std::string folder = folder_of(program);
    if (folder.empty()) raise_error_text(program, qx::msg::kNameTooLong);
    return folder;
}

// Given to the builder in the record. Without the hook, the error text comes from string 17000
// plus the File New command number, and the invalid-statement message is both shown and returned.
uint16_t create_file_entry(uint16_t new_window) {
    if (g_builder_new_file) return g_builder_new_file(new_window);
    const std::string name = qx::load_oem_string(17000 + cmd::kFileNewFile);
    QXSETERRORTEXT(name.c_str(), 79);
    report_error(REPORT_SHOW, qx::msg::kInvalidStatement);
    return qx::msg::kInvalidStatement;
}

uint16_t open_file_entry(uint16_t new_window) { return OPENQXFILEEX(new_window); }

// Both libraries must load before either flow goes on. A failure raises with that library's file
// name as the text.
void load_libraries() {
    if (uint16_t e = LOADFORMBUILDER()) raise_error_text(kBuilderFile, e);
    if (uint16_t e = LOADFORMDESIGNER()) raise_error_text(kDesignerFile, e);
}

// The record as both flows start it.
void fill_record(FRBLRECORD* record, WINDOWCONTEXT* window, uint16_t mode) {
    // Every field not set below starts at zero, including heap, error, file_list and list_head,
    // which finish and end_builder read later.
    std::memset(record, 0, sizeof *record);
    record->version = FRBL_VERSION;
    // May raise when no settings file is found, so the record is left half filled.
    BUILDERSETTINGSFILE(record);
    record->current_window = &CURWINDOW;
    record->create_file = create_file_entry;
    record->open_file = open_file_entry;
    // Without a window the builder gets no current file.
    record->current_file = window ? window->current_file : nullptr;
    record->mode = mode;
}

// Initialise and run: the builder's answer (88 when it does not start).
uint16_t run_builder(FRBLRECORD* record) {
    // A non-zero answer from init is reported as insufficient memory and run is not called.
    // Callers treat that answer by letting finish raise it, so end_builder is not reached on that
    // path.
    if (g_builder.init(HWNDFRAME, record)) return qx::msg::kInsufficientMemory;
    return g_builder.run(HWNDFRAME, record);
}

// Called first inside the trapped block. The builder's two lists are freed with its own routine
// before the form is made.
void end_builder(FRBLRECORD* record) {
    g_builder.end(HWNDFRAME, record);
    g_builder.free_list(record->file_list);
    g_builder.free_list(record->list_head);
}

// prepare and build need the form to exist and be measured already, because build writes into its
// context. Afterwards the units are set to 2 and the aspect to the screen's pixels per inch, so a
// report measured for the printer ends with the screen's aspect.
void place_objects(FRBLRECORD* record, FORMINSTANCE* fi) {
    if (uint16_t e = g_builder.prepare(HWNDFRAME, record)) raise_error(e);
    if (uint16_t e = g_builder.build(fi->context, fi->form, record)) raise_error(e);
    SETFORMUNITS(fi->context, 2);
    const qxplat::HDC screen = qxplat::GetDC(nullptr);
    // Without a screen DC the aspect stays as it was measured.
    if (screen) {
        SETFORMASPECT(fi->context, uint16_t(qxplat::GetDeviceCaps(screen, qxplat::LOGPIXELSX)),
                      uint16_t(qxplat::GetDeviceCaps(screen, qxplat::LOGPIXELSY)));
        qxplat::ReleaseDC(nullptr, screen);
    }
}

// The record's sub-heap goes; a non-zero result is raised.
void finish(FRBLRECORD* record, uint16_t result) {
    // Zeroing the heap lets a later call skip it. A non-zero result raises, so an early
    // out-of-memory call stops the flow there.
    if (record->heap) SUBHEAPDESTROY(record->heap);
    record->heap = 0;
    if (result) raise_error(result);
}

// window_form 1 takes the current window's form and 0 takes the report form slot. Either one
// without a form record raises invalid form file.
FORMINSTANCE* new_empty_form(uint16_t window_form) {
    if (uint16_t e = g_above.new_form(window_form)) raise_error(e);
    FORMINSTANCE* fi = window_form ? static_cast<FORMINSTANCE*>(CURWINDOW ? CURWINDOW->form : nullptr) : REPORTFORM;
    if (!fi || !fi->form) raise_error(qx::msg::kInvalidFormFile);
    return fi;
}

// The default printer's information context (WIN.INI's device line), or null.
qxplat::HDC printer_context() {
    char device[160] = {};
    qxplat::GetProfileString("windows", "device", "", device, sizeof device);
    std::string d = device;
    std::string parts[3];
    for (std::string& part : parts) {
        const size_t comma = d.find(',');
        part = d.substr(0, comma);
        d = comma == std::string::npos ? "" : d.substr(comma + 1);
        while (!part.empty() && part.front() == ' ') part.erase(0, 1);
    }
    if (parts[0].empty() || parts[1].empty()) return nullptr;
    return qxplat::CreateIC(parts[1].c_str(), parts[0].c_str(), parts[2].c_str(), nullptr);
}

// Pixels to thousandths of an inch, e.g. 12 pixels at 96 per inch gives 12*1000/96 = 125. A ppi of
// zero or less returns the value unchanged.
int16_t to_thousandths(int16_t value, int ppi) { return ppi > 0 ? int16_t(int32_t(value) * 1000 / ppi) : value; }

}  // namespace

// Millimetres to thousandths of an inch (times 10000/254), with negatives taken as zero and the
// result capped at FRBL_PAGE_MAX. For example, 210 mm gives 8267.
uint16_t builder_page_side(int32_t millimetres) {
    const int64_t thousandths = int64_t(std::max<int32_t>(millimetres, 0)) * 10000 / 254;
    return uint16_t(std::min<int64_t>(thousandths, FRBL_PAGE_MAX));
}

// Resets every field, failed included, so the next LOADFORMBUILDER tries the library again.
void unload_form_builder() {
    if (g_builder.module) qxplat::FreeLibrary(g_builder.module);
    g_builder = Builder{};
}

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

uint16_t LOADFORMBUILDER(void) {
    if (g_builder.module) return 0;
    if (g_builder.failed) return qx::msg::kCantOpenLibrary;
    const std::string path = program_folder() + kBuilderFile;
    // The failed flag and the error text are set before the attempt, so every early return below
    // leaves them standing. Only the final assignment replaces them.
    g_builder.failed = true;
    QXSETERRORTEXT(kBuilderFile, 79);
    const qxplat::HINSTANCE module = qxplat::LoadLibrary(path.c_str());
    // In this API a handle below 32 is the loader's error code, not a module.
    if (module < 32) return qx::msg::kCantOpenLibrary;
    Builder b;
    b.module = module;
    // Entry points are found by ordinal, not by name.
    b.run = reinterpret_cast<FRBLCALLPROC>(qxplat::GetProcOrdinal(module, 7));
    b.prepare = reinterpret_cast<FRBLCALLPROC>(qxplat::GetProcOrdinal(module, 5));
    b.build = reinterpret_cast<FRBLBUILDPROC>(qxplat::GetProcOrdinal(module, 6));
    b.free_list = reinterpret_cast<FRBLFREELISTPROC>(qxplat::GetProcOrdinal(module, 9));
    b.init = reinterpret_cast<FRBLCALLPROC>(qxplat::GetProcOrdinal(module, 13));
    b.end = reinterpret_cast<FRBLCALLPROC>(qxplat::GetProcOrdinal(module, 15));
    // If any entry point is missing, the library is freed and the load fails, with failed still
    // set.
    if (!b.run || !b.prepare || !b.build || !b.free_list || !b.init || !b.end) {
        qxplat::FreeLibrary(module);
        return qx::msg::kCantOpenLibrary;
    }
    g_builder = b;
    return 0;
}

// Looks for the file named by string 2322 first in the Windows folder, then at the full path in
// profile key 2321, then in the program folder. A non-zero DOSTESTFILE is taken as not found, and
// only when all three fail does it raise can't-find with the name.
void BUILDERSETTINGSFILE(FRBLRECORD* record) {
    const std::string name = qx::load_oem_string(2322);
    char windows[260] = {};
    qxplat::GetWindowsDirectory(windows, sizeof windows);
    std::string path = windows;
    // A separator is added only when the folder does not already end in one.
    if (!path.empty() && path.back() != '\\') path += '\\';
    path += name;
    if (DOSTESTFILE(path.c_str())) {
        char given[260] = {};
        GETPROFS(QXSEC_MAIN, 2321, "", given, sizeof given);
        path = given;
        if (path.empty() || DOSTESTFILE(path.c_str())) {
            path = program_folder() + name;
            if (DOSTESTFILE(path.c_str())) raise_error_text(name.c_str(), qx::msg::kCantFindThisFile);
        }
    }
    // Copies at most the field size less one byte. fill_record's zeroing supplies the terminator,
    // and a longer path is cut short.
    std::strncpy(record->settings, path.c_str(), sizeof record->settings - 1);
}

// Fills the record's page size and each named font's metrics. It measures on the printer when
// asked and one can be had, otherwise on the screen.
void MEASUREFORBUILDER(WINDOWCONTEXT*, uint16_t mode, FRBLRECORD* record, FORMRECORD* form, FORMCONTEXT* context) {
    PAGERECORD* first = nullptr;
    SELECTPAGE(form, nullptr, 1, 0, &first);
    qxplat::HDC dc = nullptr;
    bool printer = false;
    if (mode == FRBL_PRINTER) {
        dc = printer_context();
        printer = dc != nullptr;
        // With no printer, the rest runs as a screen measure.
        if (!printer) mode = FRBL_SCREEN;
    }
    if (printer) {
        // HORZSIZE and VERTSIZE are millimetres, turned into thousandths of an inch.
        record->page_width = builder_page_side(qxplat::GetDeviceCaps(dc, qxplat::HORZSIZE));
        record->page_height = builder_page_side(qxplat::GetDeviceCaps(dc, qxplat::VERTSIZE));
        SETFORMASPECT(context, uint16_t(qxplat::GetDeviceCaps(dc, qxplat::LOGPIXELSX)),
                      uint16_t(qxplat::GetDeviceCaps(dc, qxplat::LOGPIXELSY)));
    } else {
        // The context's units are saved here and put back after the page size is read, so the
        // caller's units survive.
        uint16_t kept = 1;
        GETFORMUNITS(context, &kept);
        // Only screen mode resizes the first page to the icon bar frame, at least 1 by 1.
        if (mode == FRBL_SCREEN && first) {
            qxplat::RECT r{};
            GETICONBARFRAMERECT(HWNDFRAME, &r);
            SETFORMUNITS(context, 2);
            SETPAGESIZE(context, first, uint16_t(std::max<int>(r.right - r.left, 1)),
                        uint16_t(std::max<int>(r.bottom - r.top, 1)));
        }
        // The page size is read back in units 1 into the record.
        SETFORMUNITS(context, 1);
        if (first) GETPAGESIZE(context, first, &record->page_width, &record->page_height);
        SETFORMUNITS(context, kept);
        dc = qxplat::GetDC(nullptr);
    }
    // Without a DC, every font keeps the metrics it had.
    if (!dc) return;
    const int ppi_x = qxplat::GetDeviceCaps(dc, qxplat::LOGPIXELSX);
    const int ppi_y = qxplat::GetDeviceCaps(dc, qxplat::LOGPIXELSY);
    for (FRBLFONT& f : record->fonts) {
        // Slots with an empty face are skipped, and a font that cannot be made keeps its old
        // metrics.
        if (!f.font.face[0]) continue;
        SETFORMFONT(context, nullptr, &f.font, f.size);
        const qxplat::HFONT font = CREATEFORMFONT(context);
        if (!font) continue;
        const qxplat::HGDIOBJ old = qxplat::SelectObject(dc, font);
        CHARMETRICS m{};
        GETCHARINFO(dc, nullptr, &m);
        // The old font is selected back before the new one is deleted, since GDI must not delete a
        // selected font.
        qxplat::SelectObject(dc, old);
        qxplat::DeleteObject(font);
        const int16_t words[7] = {m.ave_width, m.max_width,      m.height,     m.cap_width,
                                  m.widest_numeric, m.widest_digit, m.ext_leading};
        // Height (2) and external leading (6) are vertical and use the vertical ppi. The other
        // five are widths and use the horizontal ppi.
        for (int i = 0; i < 7; ++i) f.metrics[i] = to_thousandths(words[i], (i == 2 || i == 6) ? ppi_y : ppi_x);
    }
    // A printer IC made here is deleted, while the screen DC is released.
    if (printer) qxplat::DeleteDC(dc);
    else qxplat::ReleaseDC(nullptr, dc);
}

// A null query is an invalid parameter, and each setup step stops at its first error.
uint16_t SETUPREPORTQUERY(QUERYRECORD* query, REPORTHOST* host) {
    if (!query) return qx::msg::kInvalidParameter;
    query->kind = QK_QUERY;
    query->host = host;
    query->report_options = 0x0810;
    if (uint16_t e = QRYDEFAULTFLAGS(query)) return e;
    if (uint16_t e = QRYSETBUFFERS(query)) return e;
    if (uint16_t e = QRYSETLISTS(query)) return e;
    const struct {
        uint16_t token, flags;
    } groups[] = {{237, 6}, {201, 4}};
    // Each group command is added after the current last entry. The entry it leaves last then gets
    // that group's bits: token 237 with 6, then 201 with 4.
    for (const auto& g : groups) {
        if (uint16_t e = ADDGRPCMD(&query->report, reinterpret_cast<REPENTRY*>(query->report.last), g.token))
            return e;
        if (auto* made = reinterpret_cast<REPGROUP*>(query->report.last)) made->group_bits = g.flags;
    }
    return 0;
}

// Returns 1 on any failure. Pages from 1 upward are sized in units 1 until SELECTPAGE fails or
// finds none, and one failed page is remembered while the rest are still sized.
uint16_t LAYOUTREPORTPAGES(FORMCONTEXT* context, FORMRECORD* form, QUERYRECORD* query, const uint16_t* page_size) {
    uint16_t pages[2] = {};
    if (designer_layout(context, form, pages, query, page_size)) return 1;
    uint16_t kept = 1;
    GETFORMUNITS(context, &kept);
    SETFORMUNITS(context, 1);
    uint16_t failed = 0;
    for (uint16_t n = 1;; ++n) {
        PAGERECORD* page = nullptr;
        if (SELECTPAGE(form, nullptr, 16, n, &page) || !page) break;
        if (SETPAGESIZE(context, page, page_size[0], page_size[1])) failed = 1;
    }
    SETFORMUNITS(context, kept);
    return failed;
}

// The builder runs outside the trap. Only FRBL_BUILD and FRBL_DESIGN make a form; any other answer
// ends with the record's error raised, if it is non-zero.
void NEWFORMWITHBUILDER(WINDOWCONTEXT* window) {
    load_libraries();
    FRBLRECORD record;
    fill_record(&record, window, FRBL_SCREEN);
    const uint16_t answer = run_builder(&record);
    if (answer == qx::msg::kInsufficientMemory) finish(&record, answer);
    if (answer != FRBL_BUILD && answer != FRBL_DESIGN) {
        finish(&record, record.error);
        return;
    }
    // Whatever is raised inside is caught and passed to finish, which destroys the heap first and
    // then raises it again.
    const uint16_t caught = catch_errors(TRAP_CALLBACK, [&] {
        end_builder(&record);
        FORMINSTANCE* fi = new_empty_form(1);
        // Measured in the mode the builder left in the record.
        MEASUREFORBUILDER(window, record.mode, &record, fi->form, fi->context);
        place_objects(&record, fi);
        if (answer == FRBL_DESIGN) {
            if (uint16_t e = DESIGNFORM("", CURWINDOW)) raise_error(e);
        } else {
            // A built form is shown in view mode 8, and the frame is told through a posted message
            // handled later.
            if (HWNDFRAME) qxplat::PostMessage(HWNDFRAME, kNewFormShown, 0, 0);
            set_view_mode(8);
        }
    });
    finish(&record, caught);
}

// A fresh report query replaces the old one and is set up before the builder runs, so the builder
// reaches it through record.query.
void NEWREPORTWITHBUILDER(WINDOWCONTEXT* window) {
    load_libraries();
    FREEREPORTQUERY();
    QUERYRECORD* query = nullptr;
    if (uint16_t e = QRYNEWQUERY(&qx::exchange::g_buffers.queries, QK_QUERY, &query, query_report_host())) raise_error(e);
    qx::exchange::g_buffers.report_query = query;
    if (uint16_t e = SETUPREPORTQUERY(query, query_report_host())) raise_error(e);
    FRBLRECORD record;
    fill_record(&record, window, FRBL_PRINTER);
    uint16_t* group = report_group_option();
    *group = 16;
    record.query = query;
    record.group_option = group;
    // The untitled name goes to the builder and later names a built report's form.
    const std::string untitled = qx::load_oem_string(20552);
    std::strncpy(record.report_name, untitled.c_str(), sizeof record.report_name - 1);
    const uint16_t answer = run_builder(&record);
    if (answer == qx::msg::kInsufficientMemory) finish(&record, answer);
    if (answer != FRBL_BUILD && answer != FRBL_DESIGN) {
        finish(&record, record.error);
        return;
    }
    const uint16_t caught = catch_errors(TRAP_CALLBACK, [&] {
        end_builder(&record);
        FORMINSTANCE* fi = new_empty_form(0);
        // Reports are always measured for the printer, falling back to the screen when none can be
        // had.
        MEASUREFORBUILDER(window, FRBL_PRINTER, &record, fi->form, fi->context);
        const uint16_t size[2] = {record.page_width, record.page_height};
        if (LAYOUTREPORTPAGES(fi->context, fi->form, query, size)) raise_error(qx::msg::kInvalidFormFile);
        place_objects(&record, fi);
        if (answer == FRBL_DESIGN) {
            if (uint16_t e = DESIGNREPORT("", query, 0, window)) raise_error(e);
        } else {
            char full[260] = {};
            FORMFILENAME(untitled.c_str(), full, 80);
            SETFORMNAME(fi->form, full);
            if (uint16_t e = GENERATEREPORTPROGRAM()) raise_error(e);
        }
    });
    finish(&record, caught);
}

}  // extern "C"
