// The outside form designer QXFRED30: loaded once from the program's folder
// and reached by ordinal; opening it on a window's form or the report form,
// its part in saving a report form, the report's program it writes, and the
// Save Form As and Save Report As commands.
#include <cctype>
#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "records/records.h"
#include "formview/forms/designer.h"
#include "formview/forms/entry.h"
#include "formview/forms/forms.h"
#include "formview/forms/internal.h"
#include "formview/views.h"
#include "formview/formviewport.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "ports/menus.h"
#include "ports/recorder.h"
#include "qx/appstate.h"
#include "qx/errortext.h"
#include "qx/msgnum.h"
#include "qx/program.h"
#include "qx/resources.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/clock.h"
#include "qxplat/kernel.h"
#include "qxplat/module.h"
#include "qxplat/user.h"

using namespace qx::host;

namespace qx::formview {

namespace {

// The designer library's file name, loaded from the folder of the running program and also set as
// the error text whenever the library or one of its entries is missing.
constexpr const char* kDesignerFile = "QXFRED30.DLL";

// The designer's entry points, each fetched by ordinal; an entry stays null when the library does
// not export that ordinal, so every caller tests the one it needs.
struct Designer {
    // Zero while the designer is not loaded; LOADFORMDESIGNER answers 0 at once when it is set.
    qxplat::HINSTANCE module = 0;
    FREDINITPROC init = nullptr;
    FREDDESIGNPROC design = nullptr;
    FREDLAYOUTPROC layout = nullptr;
    FREDPREPAREPROC prepare = nullptr;
    FREDPROGRAMPROC program = nullptr;
    FREDHOSTDATAPROC host_data = nullptr;
    FREDREADPROC reader = nullptr;
    FREDSETUPPROC set_up = nullptr;
};
Designer g_designer;

// True only while DESIGNREPORT's design call runs, so that a window marked as designing can be
// told apart from one whose own form is being designed.
bool g_report_designing = false;
// One shared word: its address goes to the designer's program, save, load and set-up calls, so the
// designer can change it in place.
uint16_t g_group_option = 16;                // the report's group option word

// The save's data for the designer's form-file writer.
FREDSAVEDATA g_save_data{};

// The save callback handed to SAVEFORM; it forwards the file to the designer with g_save_data,
// which designer_save fills only for the length of that SAVEFORM call. The second argument is
// ignored.
uint16_t write_host_data(BUFFILE* file, uint32_t) {
    return g_designer.host_data ? g_designer.host_data(file, &g_save_data) : 0;
}

// The load's data for the designer's form-file reader.
FREDLOADDATA g_load_data{};

// The load callback handed to LOADFORM, the counterpart of write_host_data, using g_load_data as
// designer_load_report sets it.
uint16_t read_host_data(BUFFILE* file, uint32_t) {
    return g_designer.reader ? g_designer.reader(file, &g_load_data) : 0;
}

// The name with its extension replaced.
std::string with_extension(const std::string& name, const char* extension) {
    // A dot counts as the extension only when it comes after the last backslash or colon:
    // "C:\REP\SALES.QXV" with ".QXP" gives "C:\REP\SALES.QXP", while "C:\A.B\X" gives
    // "C:\A.B\X.QXP".
    const size_t cut = name.find_last_of("\\:");
    const size_t dot = name.rfind('.');
    std::string stem = (dot != std::string::npos && (cut == std::string::npos || dot > cut)) ? name.substr(0, dot) : name;
    return stem + extension;
}

// The folder keeps its trailing separator so that a file name can be appended; "C:\REP\SALES.QXV"
// gives "C:\REP\", and a bare "SALES" gives an empty string.
std::string folder_of(const std::string& path) {
    const size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// The open program whose file has that base name, or null.
PROGRAMRECORD* open_program_named(const std::string& base) {
    // open_programs may answer null, in which case no program matches.
    LISTHEAD* list = open_programs();
    for (LISTNODE* n = list ? list->first : nullptr; n; n = n->next) {
        auto* p = reinterpret_cast<PROGRAMRECORD*>(n);
        // Programs without a path are skipped; the base names are compared without regard to case.
        if (p->file.path[0] && STRCOMPAREI(form_base_name(p->file.path).c_str(), base.c_str()) == 0) return p;
    }
    return nullptr;
}

// A temporary file of the folder: "QXP" and four hex digits.
std::string temporary_in(const std::string& folder) {
    // Names start from the low 16 bits of the tick count and wrap through the masking, so a start
    // of 0xFFFE tries QXPFFFE, QXPFFFF, QXP0000 and so on. A non-zero DOSTESTFILE answer is taken
    // as a free name, and an empty string comes back when every try fails.
    for (uint32_t n = (qxplat::GetTickCount() & 0xFFFF); n < 0x30000; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "QXP%04X.TMP", unsigned(n & 0xFFFF));
        const std::string path = folder + name;
        if (DOSTESTFILE(path.c_str())) return path;
    }
    return {};
}

// The designer writes the program into a new buffered file: 0 or the error.
uint16_t write_program(const std::string& path, FORMINSTANCE* fi, QUERYRECORD* query, const std::string& base) {
    uintptr_t handle = 0;
    // A failed open, or a success that yields no handle, is reported as kCantOpenThisFile.
    if (OPENBUFFERED(path.c_str(), (uint32_t(0x0302) << 16) | 512u, &handle) || !handle)
        return qx::msg::kCantOpenThisFile;
    auto* file = reinterpret_cast<BUFFILE*>(handle);
    const uint16_t e = g_designer.program(path.c_str(), fi->context, fi->form, fi->heap, query_report_host(), query,
                                          &g_group_option, file, base.c_str());
    // The file is closed whether or not the designer failed; the designer's error is reported
    // ahead of the close's.
    const uint16_t closed = CLOSEBUFFERED(handle, 1);
    return e ? e : closed;
}

// The report's program beside its form file, written through a temporary
// file of that folder and renamed into place, so that a failure leaves the
// program as it was.
uint16_t write_program_beside(const std::string& form_name, FORMINSTANCE* fi, QUERYRECORD* query) {
    const std::string target = with_extension(form_name, ".QXP");
    const std::string folder = folder_of(target);
    // The temporary file sits in the target's folder, so the final step is a rename within one
    // folder.
    const std::string made = temporary_in(folder);
    if (made.empty()) return qx::msg::kCantOpenThisFile;
    // A failed write deletes only the partial temporary file, leaving the target untouched.
    if (uint16_t e = write_program(made, fi, query, form_base_name(form_name.c_str()))) {
        DOSDELETEFILE(made.c_str());
        return e;
    }
    std::string aside;
    // An existing program is first renamed aside, so that the final rename cannot collide with it
    // and it can be restored.
    if (!DOSTESTFILE(target.c_str())) {
        aside = temporary_in(folder);
        if (aside.empty() || DOSRENAMEFILE(target.c_str(), aside.c_str())) {
            DOSDELETEFILE(made.c_str());
            return qx::msg::kCantOpenThisFile;
        }
    }
    // When the new file cannot take the target's name, the old program is renamed back and the new
    // file is deleted.
    if (uint16_t e = DOSRENAMEFILE(made.c_str(), target.c_str())) {
        if (!aside.empty()) DOSRENAMEFILE(aside.c_str(), target.c_str());
        DOSDELETEFILE(made.c_str());
        return e;
    }
    // The old copy is deleted only after the new file is in place.
    if (!aside.empty()) DOSDELETEFILE(aside.c_str());
    return 0;
}

// The window's form is loaded again from what the designer left: bound to
// its files and shown.
void reload_after_design(FORMSLOT* slot) {
    // Does nothing when the slot or its instance is null.
    if (!slot || !*slot) return;
    FORMINSTANCE* fi = *slot;
    // A rebinding error is raised rather than returned, since this helper answers nothing.
    if (uint16_t e = REBINDFORM(slot)) raise_error(e);
    // Invalidating the whole client area repaints the reloaded form.
    if (fi->owner && fi->owner->window) qxplat::InvalidateRect(fi->owner->window, nullptr, true);
}

// The context is still one of the windows (the design call may have closed it).
bool is_window_context(WINDOWCONTEXT* w) {
    // Only the window list and the frame context are searched; a null context never matches.
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next)
        if (reinterpret_cast<WINDOWCONTEXT*>(n) == w) return true;
    return w && w == FRAMECONTEXT;
}

// Form-design state back to what it was before the call.
void end_design_state(WINDOWCONTEXT* w, uint16_t kept) {
    if (!is_window_context(w)) return;
    // Only the WCR_DESIGNING bit is taken from the kept word, and every other mark keeps its
    // current value. For example, if the bit was clear before the call, it is cleared again.
    w->reserved[WCR_MARKS] = uint16_t((w->reserved[WCR_MARKS] & ~WCR_DESIGNING) | (kept & WCR_DESIGNING));
}

// A form whose flags carry FF_RESTRICTED cannot be designed; both design commands answer
// kAccessToFileNotAllowed for it.
bool locked_against_design(FORMRECORD* form) {
    uint16_t flags = 0;
    FORMFLAGS(form, &flags, 1);
    return flags & FF_RESTRICTED;
}

}  // namespace

bool window_busy(WINDOWCONTEXT* window) {
    return window_in_design(window);
}
bool report_designer_active() { return g_report_designing; }
// DESIGNREPORT also marks its window as designing, so this answer stays false while the report
// designer runs.
bool form_in_designer(WINDOWCONTEXT* window) {
    return window_in_design(window) && !g_report_designing;
}

uint16_t* report_group_option() { return &g_group_option; }

// Step 5 and 7 of a save: a report form with a designer query hands the
// designer's data to the save and has its program written beside it.
uint16_t designer_save(FORMINSTANCE* fi, const char* full, uint16_t form_flags, bool* wrote) {
    *wrote = false;
    QUERYRECORD* query = qx::exchange::g_buffers.report_query;
    // A form that is not a report, or a save with no report query, gets a plain save, and wrote
    // stays false.
    if (!(form_flags & FF_REPORT) || !query) return SAVEFORM(fi->context, fi->form, full, nullptr, 0);
    if (uint16_t e = LOADFORMDESIGNER()) return e;
    // The save needs all three entries; a missing one is reported as the library failing to open,
    // with the library's name as the error text.
    if (!g_designer.prepare || !g_designer.host_data || !g_designer.program) {
        QXSETERRORTEXT(kDesignerFile, 79);
        return qx::msg::kCantOpenLibrary;
    }
    if (uint16_t e = g_designer.prepare(query)) return e;
    // The full name is copied into a zeroed 260-byte area, cut to 259 characters, so it always
    // ends in a zero.
    char name_area[260] = {};
    std::strncpy(name_area, full, sizeof name_area - 1);
    g_save_data = FREDSAVEDATA{name_area, fi->form, query, &g_group_option, fi->heap};
    // For the length of the save, the query's host points at the name area; the old host is put
    // back after the save, whatever it answered.
    REPORTHOST* kept = query->host;
    query->host = reinterpret_cast<REPORTHOST*>(name_area);
    const uint16_t e = SAVEFORM(fi->context, fi->form, full, write_host_data, 0);
    query->host = kept;
    // Cleared because name_area goes out of scope when this function returns.
    g_save_data = FREDSAVEDATA{};
    if (e) return e;
    *wrote = true;
    return 0;
}

uint16_t designer_load_report(FORMINSTANCE* fi, const char* full, uint16_t flags, bool* used) {
    *used = false;
    // Without the designer the report loads as a plain form; the error text
    // the attempt left is not the open's.
    const std::string text = QXGETERRORTEXT();
    // When the designer or its reader is missing, the error text saved before the attempt is
    // restored, because LOADFORMDESIGNER sets it to the library's name. The answer is 0 with used
    // false, so the caller loads a plain form.
    if (LOADFORMDESIGNER() || !g_designer.reader) {
        QXSETERRORTEXT(text.c_str(), 0);
        return 0;
    }
    *used = true;
    // Any earlier report query is freed before a new one is made and installed.
    FREEREPORTQUERY();
    QUERYRECORD* query = nullptr;
    if (uint16_t e = QRYNEWQUERY(&qx::exchange::g_buffers.queries, QK_QUERY, &query, query_report_host())) return e;
    qx::exchange::g_buffers.report_query = query;
    uint32_t report_read = 0;
    // The designer's reader signals a report query in the file by setting report_read through this
    // pointer.
    g_load_data = FREDLOADDATA{fi->context, fi->form, FRED_LOAD_NUMBER, &report_read, query, &g_group_option};
    uint16_t e = LOADFORM(fi->context, fi->form, full, flags, read_host_data, 0);
    // When the load fails because the input file cannot be opened, open file handles are freed and
    // the load is tried exactly once more.
    if (e == qx::msg::kCantOpenInputFile) {
        uint16_t count = 0;
        FREEFILEHANDLES(&count);
        e = LOADFORM(fi->context, fi->form, full, flags, read_host_data, 0);
    }
    g_load_data = FREDLOADDATA{};
    // A file without a report query keeps none.
    if (!report_read || e) FREEREPORTQUERY();
    return e;
}

// Does not load the designer: no report query, no loaded library or no set-up entry gives 0 with
// nothing done.
uint16_t designer_set_up_report(FORMINSTANCE* fi, WINDOWCONTEXT* owner) {
    QUERYRECORD* query = qx::exchange::g_buffers.report_query;
    if (!query || !g_designer.module || !g_designer.set_up) return 0;
    // A zeroed scratch block of FRED_SETUP_BLOCK bytes for the designer.
    uint8_t block[FRED_SETUP_BLOCK] = {};
    // The owner's current file is passed, or null when there is no owner.
    return g_designer.set_up(block, query, fi->form, &g_group_option, query_report_host(),
                             owner ? owner->current_file : nullptr);
}

uint16_t designer_write_program(FORMINSTANCE* fi, const char* full) {
    return write_program_beside(full, fi, qx::exchange::g_buffers.report_query);
}

// Every entry is reset to null, so the next LOADFORMDESIGNER loads the library afresh.
void unload_form_designer() {
    if (g_designer.module) qxplat::FreeLibrary(g_designer.module);
    g_designer = Designer{};
}

uint16_t designer_layout(FORMCONTEXT* context, FORMRECORD* form, uint16_t* pages, QUERYRECORD* query,
                         const uint16_t* page_size) {
    // Does not load the designer; it answers 1 when the layout entry is missing, which includes a
    // designer that was never loaded.
    if (!g_designer.layout) return 1;
    return g_designer.layout(context, form, pages, query, page_size);
}

}  // namespace qx::formview

using namespace qx::formview;

extern "C" {

void* FORMDESIGNLIB(void) {
    return g_designer.module ? reinterpret_cast<void*>(g_designer.module) : nullptr;
}

uint16_t LOADFORMDESIGNER(void) {
    if (g_designer.module) return 0;
    char program[260] = {};
    // The designer is looked for in the folder of the running program's file.
    qxplat::GetModuleFileName(0, program, sizeof program);
    const std::string folder = folder_of(program);
    // A program path without a separator raises kNameTooLong naming that path.
    if (folder.empty()) raise_error_text(program, qx::msg::kNameTooLong);
    const std::string path = folder + kDesignerFile;
    // The error text is set before the load, so any failure names the library; it stays set on
    // success as well.
    QXSETERRORTEXT(kDesignerFile, 79);
    const qxplat::HINSTANCE module = qxplat::LoadLibrary(path.c_str());
    // A handle below 32 is treated as a failed load.
    if (module < 32) return qx::msg::kCantOpenLibrary;
    // The entries are gathered in a local, so g_designer stays unloaded if the check below fails.
    Designer d;
    d.module = module;
    d.init = reinterpret_cast<FREDINITPROC>(qxplat::GetProcOrdinal(module, 2));
    d.design = reinterpret_cast<FREDDESIGNPROC>(qxplat::GetProcOrdinal(module, 4));
    d.layout = reinterpret_cast<FREDLAYOUTPROC>(qxplat::GetProcOrdinal(module, 9));
    d.prepare = reinterpret_cast<FREDPREPAREPROC>(qxplat::GetProcOrdinal(module, 11));
    d.program = reinterpret_cast<FREDPROGRAMPROC>(qxplat::GetProcOrdinal(module, 13));
    d.host_data = reinterpret_cast<FREDHOSTDATAPROC>(qxplat::GetProcOrdinal(module, 14));
    d.reader = reinterpret_cast<FREDREADPROC>(qxplat::GetProcOrdinal(module, 18));
    d.set_up = reinterpret_cast<FREDSETUPPROC>(qxplat::GetProcOrdinal(module, 19));
    // A library without the design entry is not the designer.
    if (!d.design) {
        // The library is given back when it lacks the design entry.
        qxplat::FreeLibrary(module);
        return qx::msg::kCantOpenLibrary;
    }
    g_designer = d;
    // The init entry, when present, runs once, right after the entries are installed.
    if (g_designer.init) g_designer.init();
    return 0;
}

uint16_t DESIGNFORM(const char* caption, WINDOWCONTEXT* window) {
    // Defaults to the current window; designing the current window is refused while a data-entry
    // process runs.
    WINDOWCONTEXT* w = window ? window : qx::records::current_window();
    if (w && w == qx::records::current_window() && entry_running()) return qx::msg::kInvalidNestingOfDataEntryEventProcesses;
    if (uint16_t e = LOADFORMDESIGNER()) return e;
    auto* fi = w ? static_cast<FORMINSTANCE*>(w->form) : nullptr;
    // A null window, a window without a form instance, or an instance without a form gives
    // kInvalidParameter.
    if (!fi || !fi->form) return qx::msg::kInvalidParameter;
    if (locked_against_design(fi->form)) return qx::msg::kAccessToFileNotAllowed;
    // Any cell edit in progress is ended before the designer takes over the window.
    end_cell_edit();
    const uint16_t kept = w->reserved[WCR_MARKS];
    w->reserved[WCR_MARKS] |= WCR_DESIGNING;
    uint16_t answer = 0;
    // The design call runs under catch_errors; its error is returned only after the design mark
    // has been restored.
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
        answer = g_designer.design(HWNDFRAME, w->window, caption ? caption : "", w, fi->form, fi->context, nullptr, 0);
    });
    end_design_state(w, kept);
    if (e) return e;
    // The form is reloaded only when the designer answered non-zero and the window still holds the
    // same instance.
    if (answer && w->form == fi) reload_after_design(window_slot(w));
    return 0;
}

// Designs the global report form; the window is optional and may be null all the way through.
uint16_t DESIGNREPORT(const char* caption, QUERYRECORD* query, uintptr_t extra, WINDOWCONTEXT* window) {
    if (uint16_t e = LOADFORMDESIGNER()) return e;
    FORMINSTANCE* fi = REPORTFORM;
    if (!fi || !fi->form) return qx::msg::kInvalidParameter;
    if (locked_against_design(fi->form)) return qx::msg::kAccessToFileNotAllowed;
    WINDOWCONTEXT* w = window ? window : qx::records::current_window();
    const uint16_t kept = w ? w->reserved[WCR_MARKS] : 0;
    if (w) w->reserved[WCR_MARKS] |= WCR_DESIGNING;
    // The report flag and the icon bar kind 2 are set before the call and updated again after it.
    g_report_designing = true;
    update_icon_bar_kind(2);
    uint16_t answer = 0;
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] {
        answer = g_designer.design(HWNDFRAME, w ? w->window : nullptr, caption ? caption : "", w, fi->form,
                                   fi->context, query, extra);
    });
    g_report_designing = false;
    end_design_state(w, kept);
    update_icon_bar_kind(2);
    if (e) return e;
    // Reloads only when the designer answered non-zero and REPORTFORM is still the same instance.
    if (answer && REPORTFORM == fi) reload_after_design(&REPORTFORM);
    return 0;
}

uint16_t GENERATEREPORTPROGRAM(void) {
    FORMINSTANCE* fi = REPORTFORM;
    if (!fi || !fi->form) return qx::msg::kInvalidFormFile;
    uint16_t uses = 0;
    // TESTFORFILES leaves uses at zero when no field refers to a file, and such a report is
    // refused.
    PROCESSFILES(fi->form, TESTFORFILES, &uses);
    if (!uses) return qx::msg::kTheReportDoesNotIncludeAnyFields;
    if (uint16_t e = LOADFORMDESIGNER()) return e;
    if (!g_designer.program) {
        QXSETERRORTEXT(kDesignerFile, 79);
        return qx::msg::kCantOpenLibrary;
    }
    WINDOWCONTEXT* w = fi->owner ? fi->owner : qx::records::current_window();
    // The report's files are bound through its owner window, or the current window when it has
    // none.
    if (uint16_t e = SETFORMFILES(fi->form, SETFILECALLBACK, w)) return e;
    char temp[260] = {};
    if (!qxplat::GetTempFileName(0, "QXP", 0, temp)) return qx::msg::kCantOpenThisFile;
    char own[80] = {};
    GETFORMNAME(fi->form, own, sizeof own);
    // The base name names the program for the designer and is matched against open programs.
    const std::string base = form_base_name(own);
    if (uint16_t e = write_program(temp, fi, qx::exchange::g_buffers.report_query, base)) {
        DOSDELETEFILE(temp);
        return e;
    }
    bool replace = true;
    if (PROGRAMRECORD* open = open_program_named(base)) {
        // A changed open program is replaced only when message box 21058 answers 1; otherwise it
        // is kept and nothing is read in.
        if ((open->file.flags & NFL_CHANGED) && show_message_box(21058, 0, 36) != 1) replace = false;
        if (replace) discard_program(open);
    }
    uint16_t e = 0;
    if (replace) {
        // A fresh program takes the text; when none can be made, the temporary file is deleted and
        // kInsufficientMemory is returned.
        PROGRAMRECORD* program = switch_program(GP_NEWFRESH, nullptr, 0);
        if (!program) {
            DOSDELETEFILE(temp);
            return qx::msg::kInsufficientMemory;
        }
        // Reading runs under catch_errors; a trapped error takes the place of the read's own
        // answer.
        const uint16_t caught = catch_errors(TRAP_CALLBACK, [&] {
            take_input_from_file(temp);
            e = qx::formview::g_above.read_program(program, temp);
            end_file_input();
        });
        if (caught) e = caught;
        // The program's path is the form's name with ".QXP", or the base name when the form has
        // none.
        const std::string path = with_extension(own[0] ? own : base, ".QXP");
        std::memset(program->file.path, 0, sizeof program->file.path);
        std::strncpy(program->file.path, path.c_str(), sizeof program->file.path - 1);
        program->flags &= uint8_t(~PRG_UNTITLED);
        if (qx::formview::g_above.editor_open()) qx::formview::g_above.show_in_editor(program);
    }
    // The temporary file is deleted on every path past a successful write.
    DOSDELETEFILE(temp);
    if (e) return e;
    // The frame is notified only after a replacement that ended without error.
    if (replace && HWNDFRAME) qxplat::PostMessage(HWNDFRAME, 1137, 0, 0);
    return 0;
}

uint16_t SAVEFORMAS(FORMINSTANCE* fi) {
    if (!fi || !fi->form) return qx::msg::kInvalidFormFile;
    char name[80] = {};
    GETFORMNAME(fi->form, name, sizeof name);
    HELPCONTEXT = 246;
    // The name is at most 78 characters with ".QXV" as the default extension; any answer other
    // than 1 ends the command with kBreak.
    const uint16_t answer = general_request(21021, 0, name, 78, ".QXV", 5, 0x2001);
    if (answer != 1) return qx::msg::kBreak;
    char full[260] = {};
    FORMFILENAME(name, full, 80);
    if (uint16_t e = SAVEFORMTOFILE(fi, full)) {
        // On failure, the error text names the full file name.
        QXSETERRORTEXT(full, 255);
        return e;
    }
    // The command is recorded as the file name followed by statement 278.
    record_text(full, 0);
    record_statement(278);
    return 0;
}

uint16_t SAVEREPORTAS(FORMINSTANCE* fi) {
    if (!fi || !fi->form) return qx::msg::kInvalidFormFile;
    uint16_t uses = 0;
    PROCESSFILES(fi->form, TESTFORFILES, &uses);
    if (!uses) return qx::msg::kTheReportDoesNotIncludeAnyFields;
    char own[80] = {};
    GETFORMNAME(fi->form, own, sizeof own);
    // A report still carrying the untitled name starts the request with an empty name.
    const std::string untitled = qx::load_oem_string(20552);
    char name[80] = {};
    const std::string base = form_base_name(own);
    if (STRCOMPAREI(base.c_str(), untitled.c_str()) != 0) std::strncpy(name, base.c_str(), 78);
    for (;;) {
        HELPCONTEXT = 247;
        const uint16_t answer = general_request(21939, 0, name, 78, ".QXV", 5, 0x2001);
        if (answer != 1) return qx::msg::kBreak;
        const std::string chosen = form_base_name(name);
        // The untitled name is refused with an error box, and the request is shown again.
        if (STRCOMPAREI(chosen.c_str(), untitled.c_str()) == 0) {
            show_error_box(chosen.c_str(), qx::msg::kInvalidMacroName);
            continue;
        }
        // The report's program becomes a procedure of that name.
        if (check_procedure_name(chosen.c_str()) != 1) continue;
        // The loop ends only when check_procedure_name answers 1 for the chosen base name.
        break;
    }
    char full[260] = {};
    FORMFILENAME(name, full, 80);
    if (uint16_t e = SAVEFORMTOFILE(fi, full)) {
        QXSETERRORTEXT(full, 255);
        return e;
    }
    record_text(full, 0);
    // Recorded like Save Form As, but with statement 279.
    record_statement(279);
    return 0;
}

}  // extern "C"
