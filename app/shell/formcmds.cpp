// The File menu's commands on forms and reports (new, open, save, modify)
// and the Reorganize command.
#include "shell/formcmds.h"

#include <cctype>
#include <cstring>
#include <string>

#include "editors/editors.h"
#include "exchange/exchange.h"
#include "records/records.h"
#include "formview/formview.h"
#include "interp/interp.h"
#include "objects/objects.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/errortext.h"
#include "qx/form.h"
#include "qx/msgnum.h"
#include "qx/program.h"
#include "qx/resources.h"
#include "qx/util_string.h"
#include "shell/commands.h"
#include "shell/context.h"
#include "shell/menubars.h"
#include "shell/msgbox.h"
#include "shell/windows.h"

using namespace qxplat;

namespace qx::shell {

namespace {

// A library error is raised naming the library (the global error text).
[[noreturn]] void raise_named(uint16_t e) {
    const std::string name = QXGETERRORTEXT();
    RAISEERRORTEXT(name.c_str(), e);
}

// Only kCantOpenLibrary is raised with the library's name taken from the global error text. Any
// other nonzero code is raised plainly, and 0 returns with nothing raised.
void raise_if(uint16_t e) {
    if (e == qx::msg::kCantOpenLibrary) raise_named(e);
    if (e) RAISEERROR(e);
}

// Raises kNoFormLoaded when there is no current window, the window has no form instance, or the
// instance has no form. Callers can therefore use fi->form without checking it.
FORMINSTANCE* window_form() {
    WINDOWCONTEXT* w = CURWINDOW;
    auto* fi = w ? static_cast<FORMINSTANCE*>(w->form) : nullptr;
    if (!fi || !fi->form) RAISEERROR(qx::msg::kNoFormLoaded);
    return fi;
}

// Applies the same rule to the global REPORTFORM: it is returned only when it exists and holds a
// form, and kThereIsNoCurrentReportForm is raised otherwise.
FORMINSTANCE* report_form() {
    if (!REPORTFORM || !REPORTFORM->form) RAISEERROR(qx::msg::kThereIsNoCurrentReportForm);
    return REPORTFORM;
}

void not_designing() {
    if (qx::formview::report_designer_active()) RAISEERROR(qx::msg::kAReportIsBeingEditedInTheReport);
}

// True when the frame itself is current, nothing is current, or the current context has no window
// handle. The blank form and report commands pass this as "wanted", so they make a new data window
// only in that case.
bool frame_window_current() { return CURWINDOW == FRAMECONTEXT || !CURWINDOW || !CURWINDOW->window; }

// Runs body in a new data window when asked (and in the multiple-window
// mode); an error inside destroys the new window again and is raised on.
template <typename F>
void in_new_window(bool wanted, F&& body) {
    // made stays null unless this call created the window, so the cleanup below only destroys a
    // window made here.
    HWND made = nullptr;
    if (wanted && MDIMODE) {
        // NORECORDWINDOWS is set only around the creation call and cleared before the result is
        // checked, so a failed creation does not leave it set.
        NORECORDWINDOWS = 1;
        const uint16_t e = CREATEDATAWINDOW(&made, 0, 1);
        NORECORDWINDOWS = 0;
        if (e) RAISEERROR(e);
    }
    const uint16_t e = qx::interp::catch_errors(TRAP_CALLBACK, body);
    if (!e) return;
    // The handle is checked with IsWindow first, so a window that is already gone is not sent
    // WM_MDIDESTROY. The error is then raised again with the current global error text.
    if (made && IsWindow(made)) SendMessage(HWNDMDICLIENT, WM_MDIDESTROY, WPARAM(made), 0);
    const std::string text = QXGETERRORTEXT();
    RAISEERRORTEXT(text.c_str(), e);
}

// Cuts after the last backslash or colon, then at the first dot. For example "C:\FORMS\SALES.QXV"
// gives "SALES" and "A.B.C" gives "A"; a null path gives "".
std::string base_of(const char* path) {
    std::string s = path ? path : "";
    const size_t cut = s.find_last_of("\\:");
    if (cut != std::string::npos) s.erase(0, cut + 1);
    const size_t dot = s.find('.');
    if (dot != std::string::npos) s.erase(dot);
    return s;
}

// The open program of the report's name, or null.
PROGRAMRECORD* report_program(FORMINSTANCE* fi) {
    // Base names are compared without regard to case, and the first match wins. Programs with an
    // empty path are skipped, and an empty form name ends the loop at once, giving null.
    char own[80] = {};
    GETFORMNAME(fi->form, own, sizeof own);
    const std::string base = base_of(own);
    LISTHEAD* list = qx::interp::program_list();
    for (LISTNODE* n = list ? list->first : nullptr; n && !base.empty(); n = n->next) {
        auto* p = reinterpret_cast<PROGRAMRECORD*>(n);
        if (p->file.path[0] && STRCOMPAREI(base_of(p->file.path).c_str(), base.c_str()) == 0) return p;
    }
    return nullptr;
}

// Open Form and Open Report: the dialog, then the form, or the report
// (whose program may run instead).
void open_form_flow(bool report) {
    // Flags start at 5. 0x40000 is added in MDI mode when the frame is current. Reports hide
    // forms; forms hide reports and, in MDI mode, offer the new-window choice.
    uint32_t flags = 5;
    if (MDIMODE && frame_window_current()) flags |= 0x40000;
    if (report) {
        flags |= ADF_NOFORMS;
    } else {
        flags |= ADF_NOREPORTS;
        if (MDIMODE) flags |= ADF_NEWWINDOW;
    }
    char name[260] = {};
    HELPCONTEXT = report ? 245 : 121;
    // Any answer other than 1 leaves without change. The dialog returns at most 8 characters, with
    // .QXV as the default extension.
    if (AUTODIALOGBOX(report ? 20052 : 21020, 0, name, 8, ".QXV", flags, 0x1001) != 1) return;
    {
        // FORMFILENAME expands the short name into full, limited to 80 characters, which then
        // replaces name for every later step.
        char full[260] = {};
        FORMFILENAME(name, full, 80);
        std::strcpy(name, full);
    }
    // Only forms in MDI mode may get a new window, and only when the user chose it in the dialog.
    // Reports always load into the current window.
    const bool new_window = !report && MDIMODE && NEWWINDOWCHOICE;
    if (!new_window && CURWINDOW) qx::editors::release_image_display(CURWINDOW);
    bool ran = false;
    in_new_window(new_window, [&] {
        uint16_t form_flags = 0;
        // Any file whose flags include FF_REPORT leaves the body with ran set, whichever command
        // opened it. All other files are opened with OPENFORM, and failures are raised naming the
        // file.
        if (uint16_t e = LOADFORMFLAGS(name, MAINHEAP, &form_flags)) RAISEERRORTEXT(name, e);
        if (form_flags & FF_REPORT) {
            ran = true;
            return;
        }
        if (uint16_t e = OPENFORM(name, 0, 1)) RAISEERRORTEXT(name, e);
    });
    // Files opened as forms end here.
    if (!ran) return;
    // A report with a program: run it, or open it as the report form.
    if (MESSAGEBOX(20425, 0, 36) == 1) {
        ADDMRUFILE(name, 3, 0);
        const std::string base = base_of(name);
        // The program is run by base name, so "C:\R\SALES.QXV" runs "SALES". A 0xFFFF result is
        // not raised.
        const uint16_t e = RUNCOMMANDPROC(base.c_str(), nullptr, 0, 5);
        if (e && e != 0xFFFF) RAISEERRORTEXT(base.c_str(), e);
        return;
    }
    if (uint16_t e = OPENREPORTFORM(name, -1)) RAISEERRORTEXT(name, e);
    MACTEXT(name, 0);
    MACSTAT(276);
}

}  // namespace

// The designer library is loaded before any window is made, so a failed load leaves no new window
// behind. Inside the window, the current form is closed, a new form object is made, view mode 8 is
// set, and then the designer is opened on an unnamed form.
void new_blank_form() {
    raise_if(LOADFORMDESIGNER());
    in_new_window(frame_window_current(), [] {
        CLOSEFORM(1);
        qx::objects::core::OBJECT* made = nullptr;
        if (uint16_t e = qx::objects::forms::OBNEWFORM("", 1, &made)) RAISEERROR(e);
        SETVIEWMODE(8);
        raise_if(DESIGNFORM("", CURWINDOW));
    });
}

void new_form() { NEWFORMWITHBUILDER(CURWINDOW); }

// Order: refuse while the report designer is active, load the library, then make the report object
// (0 where forms pass 1). Next, drop the old report query and make a new one, which is stored in
// report_query before it is set up. Finally, name REPORTFORM from string 20552 and open the report
// designer with "/r ".
void new_blank_report() {
    not_designing();
    raise_if(LOADFORMDESIGNER());
    in_new_window(frame_window_current(), [] {
        qx::objects::core::OBJECT* made = nullptr;
        if (uint16_t e = qx::objects::forms::OBNEWFORM("", 0, &made)) RAISEERROR(e);
        FREEREPORTQUERY();
        QUERYRECORD* query = nullptr;
        if (uint16_t e = QRYNEWQUERY(&qx::exchange::g_buffers.queries, QK_QUERY, &query, qx::interp::report_host()))
            RAISEERROR(e);
        qx::exchange::g_buffers.report_query = query;
        if (uint16_t e = SETUPREPORTQUERY(query, qx::interp::report_host())) RAISEERROR(e);
        char full[260] = {};
        FORMFILENAME(qx::load_oem_string(20552).c_str(), full, 80);
        if (REPORTFORM) SETFORMNAME(REPORTFORM->form, full);
        raise_if(DESIGNREPORT("/r ", query, 0, CURWINDOW));
    });
}

void new_report() {
    not_designing();
    NEWREPORTWITHBUILDER(CURWINDOW);
}

void open_form_command() { open_form_flow(false); }

void open_report_command() {
    not_designing();
    open_form_flow(true);
}

// kBreak, a cancelled Save As, returns quietly. Other errors are raised with the global text. Only
// a successful save adds the name to the recent files and refreshes the window titles.
void save_form_command() {
    FORMINSTANCE* fi = window_form();
    const uint16_t e = SAVEFORMAS(fi);
    if (e == qx::msg::kBreak) return;
    if (e) {
        const std::string text = QXGETERRORTEXT();
        RAISEERRORTEXT(text.c_str(), e);
    }
    char name[80] = {};
    GETFORMNAME(fi->form, name, sizeof name);
    ADDMRUFILE(name, 3, 0);
    SETWINDOWTITLES();
}

// kTheReportDoesNotIncludeAnyFields is raised with its own text only, while other errors carry the
// global text. Unlike forms, the window titles are not refreshed.
void save_report_command() {
    FORMINSTANCE* fi = report_form();
    const uint16_t e = SAVEREPORTAS(fi);
    if (e == qx::msg::kBreak) return;
    if (e == qx::msg::kTheReportDoesNotIncludeAnyFields) RAISEERROR(e);
    if (e) {
        const std::string text = QXGETERRORTEXT();
        RAISEERRORTEXT(text.c_str(), e);
    }
    char name[80] = {};
    GETFORMNAME(fi->form, name, sizeof name);
    ADDMRUFILE(name, 3, 0);
}

void modify_form() {
    FORMINSTANCE* fi = window_form();
    char name[80] = {};
    GETFORMNAME(fi->form, name, sizeof name);
    raise_if(DESIGNFORM(name, CURWINDOW));
}

// An open program with the report's base name is closed before the designer starts. If the program
// has unsaved changes and the user does not answer 1, kBreak is raised and it stays open.
void modify_report() {
    FORMINSTANCE* fi = report_form();
    if (PROGRAMRECORD* program = report_program(fi)) {
        if ((program->file.flags & NFL_CHANGED) && MESSAGEBOX(21058, 0, 36) != 1) RAISEERROR(qx::msg::kBreak);
        CLOSEPROGRAM(program);
    }
    raise_if(DESIGNREPORT("", qx::exchange::g_buffers.report_query, 0, CURWINDOW));
}

// The argument is not used. The New File menu command runs under a trap, and any error is shown,
// then returned masked by ERR_NUMBER; success returns 0.
uint16_t create_new_file_ex(uint16_t) {
    const uint16_t e =
        qx::interp::catch_errors(TRAP_CALLBACK, [] { DOMENUCOMMAND(HWNDFRAME, cmd::kFileNewFile, 0); });
    if (e) REPORTERROR(REPORT_SHOW, e);
    return e & ERR_NUMBER;
}

// Needs a current file. dBASE and SQL files are refused with part name 1 of the file, and write
// access is checked before any question is asked. The target name starts as part name 0; strncpy
// keeps the last byte of the zeroed buffer as the terminator.
void reorganize_command() {
    WINDOWCONTEXT* w = CURWINDOW;
    if (!w || !w->current_file) RAISEERROR(qx::msg::kNoFileSelected);
    FILEOBJECT* file = w->current_file;
    if (file->share & (SH_DBASE | SH_SQL)) RAISEERRORTEXT(GETFILEPARTNAME(file, 1), qx::msg::kAccessToFileNotAllowed);
    CHECKFILEACCESS(file, NEED_WRITE);
    char name[260] = {};
    std::strncpy(name, GETFILEPARTNAME(file, 0), sizeof name - 1);
    if (MESSAGEBOX(20017, 20001, 33) != 1) return;
    if (AUTODIALOGBOX(20086, 20087, name, 8, nullptr, 13, 0) != 1) return;
    // The old name is copied before REORGFILE so it can be passed to MACTEXT beside the new one
    // afterwards.
    const std::string from = file->name;
    if (uint16_t e = REORGFILE(file, name, 0)) RAISEERRORTEXT(name, e);
    qx::formview::show_current_record(CURWINDOW, 1);
    MACTEXT(from.c_str(), 0);
    MACTEXT(name, 1);
    MACSTAT(119);
}

}  // namespace qx::shell
