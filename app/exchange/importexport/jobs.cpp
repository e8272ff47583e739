// Import and export jobs: setting a job up, the driver that binds its source
// and target and runs it, the error log and the closing dialog; and the
// transfers as the IMPORT and EXPORT statements call them.
//
// The log (QXIMPORT.LOG or QXEXPORT.LOG in the current directory) is text,
// each line ended by CR LF: a header line ("<name> Imported on <date> at
// <time>"), the column line, then one line per error:
// "%-8ld\t%-16s\t%-6d\t%s" (record number, field or index name, message
// number, the message's text cut to 80 characters).
#include <cstdio>
#include <cstring>
#include <string>

#include "exchange/exchange.h"
#include "exchange/sql/sql.h"
#include "qx/msgnum.h"
#include "exchange/importexport/importexport.h"
#include "exchange/queryhost/crosstab.h"
#include "exchange/queryhost/qbehost.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/recordreads.h"
#include "ports/windows.h"
#include "ports/menus.h"
#include "qx/appstate.h"
#include "qx/cmdnum.h"
#include "qx/errortext.h"
#include "qx/outwin.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/dialogs.h"
#include "qxplat/module.h"
#include "qxplat/user.h"

using namespace qx::host;
using namespace qxplat;
using namespace qx::exchange::ie;

// Runs one import or export job at a time through the shared job record. IMPORTINTOFILE and
// EXPORTFROMFILE fill in the job's formats, names and files. RUNIMPORTEXPORT then checks the
// target, binds the source either to the host's own IE* callbacks or to a filter library's
// DCGETDATAFUNCS table, and calls transfer. transfer writes into a database file or calls the
// target library's DCSTARTWRITE. IELOGERROR opens the log at the first error and counts each error
// in the registry, and only numbers in IEFATALERRORS stop the job. raise_result raises any failure
// that the log does not hold, and end of file counts as success.
extern "C" const uint16_t IEFATALERRORS[46] = {5,   6,   10,  11,  12,  13,  15,  40,  43,  44,  52,  53,
                                                 58,  63,  64,  65,  66,  67,  68,  69,  75,  76,  77,  88,
                                                 89,  90,  117, 122, 131, 132, 133, 136, 137, 138, 139, 140,
                                                 142, 149, 153, 164, 174, 178, 305, 306, 307, 314};

namespace qx::exchange::ie {

// Searches all 46 entries in turn. A number missing from the table is not fatal, so IELOGERROR
// writes it to the log and lets the job go on.
bool is_fatal(uint16_t number) {
    for (uint16_t n : IEFATALERRORS)
        if (n == number) return true;
    return false;
}

}  // namespace qx::exchange::ie

namespace {

constexpr uint16_t kImportLog = 1980;
constexpr uint16_t kExportLog = 1981;
constexpr uint16_t kDoneDialog = 16081;
// g_log holds this value whenever no log is open. close_log puts it back, so the next IELOGERROR
// creates a new log.
constexpr uint16_t kLogHandleNone = 0xFFFF;
constexpr UINT kDoneTimer = 600;
constexpr uint16_t kModifyDefinitionQuestion = 20030;  // "Modify File Definition"

// Opened by the first logged error of a job, and closed by RUNIMPORTEXPORT both before and after
// each run.
uint16_t g_log = kLogHandleNone;  // the open log of the running job
// Set by fail_with or by a failed log creation, then taken and cleared by raise_result.
// RUNIMPORTEXPORT also clears it at the start, so one job's text never reaches the next job.
std::string g_error_text;         // the insert text of the job's failure

// Read at each call, so IELOGERROR, raise_result and the closing dialog always agree on whether
// errors go to the file.
bool log_on() { return job().report_flags & IE_LOG_ERRORS; }

// A job with a target format is an export. A null target format means the target is a database
// file, so the import log's name is used.
std::string log_name() { return qx::load_oem_string(job().target_format ? kExportLog : kImportLog); }

bool write_line(const std::string& line) {
    const std::string text = line + "\r\n";
    uint16_t done = 0;
    // Success needs both a zero return and the full byte count. A short write, for example 10
    // bytes of 12, counts as a failure.
    return DOSWRITEFILE(g_log, text.data(), uint16_t(text.size()), &done) == 0 && done == text.size();
}

void close_log() {
    if (g_log != kLogHandleNone) DOSCLOSEFILE(g_log);
    g_log = kLogHandleNone;
}

// The moment as the program writes dates and times.
std::string now_text(bool time) {
    int32_t value = 0;
    if (time) FILEGETTIME(&value);
    else FILEGETDATE(&value);
    // A copy, so setting or clearing DF_TIME here never changes the program's own format.
    DATEFORMAT format = *g_evaluation.date_format();
    if (time) format.tflags |= DF_TIME;
    else format.tflags &= uint8_t(~DF_TIME);
    char out[64] = {};
    FILEFORMATDATE(value, &format, g_evaluation.date_names(), g_evaluation.separators(), out);
    std::string t = out;
    // Trims the formatter's padding: "  abc " becomes "abc", and an all-blank result gives an
    // empty string.
    const size_t a = t.find_first_not_of(' ');
    return a == std::string::npos ? std::string() : t.substr(a, t.find_last_not_of(' ') - a + 1);
}

std::string fill(uint16_t id, const char* a, const char* b, const char* c) {
    char out[512];
    // The loaded string serves as a printf format with three string inserts, and the result is cut
    // to fit 511 characters.
    std::snprintf(out, sizeof out, qx::load_oem_string(id).c_str(), a, b, c);
    return out;
}

// Splits a name: false when it cannot be split.
bool split(const char* name, std::string* base, std::string* ext) {
    char dir[128] = {}, file[64] = {}, b[64] = {}, e[16] = {};
    // Names over 95 characters are refused before PATHSPLIT is called, and a nonzero PATHSPLIT
    // result also counts as failure.
    if (std::strlen(name) > 95 || PATHSPLIT(name, dir, file, b, e)) return false;
    if (base) *base = b;
    if (ext) *ext = e;
    return true;
}

bool open_in_some_window(const char* name) {
    std::string base;
    // Only the base name goes to find_open_file. The answer chooses between two messages in
    // RUNIMPORTEXPORT.
    if (!split(name, &base, nullptr)) return false;
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next)
        if (qx::records::find_open_file(reinterpret_cast<WINDOWCONTEXT*>(n), base.c_str())) return true;
    return false;
}

// Keeps the insert text for raise_result and hands back the number unchanged, so callers can
// return it directly.
uint16_t fail_with(const char* text, uint16_t number) {
    g_error_text = text ? text : "";
    return number;
}

// The transfer itself, source bound: 0, 10 or a message number.
uint16_t transfer(IEJOB& j) {
    // A null target format means an import into a database file. A target format without a library
    // is refused with 17, using "SQL" as the insert text.
    if (!j.target_format) return IMPORTTODBFILE(&j);
    if (j.target_format->library.empty()) return fail_with("SQL", 17);
    const HINSTANCE module = LoadLibrary(j.target_format->library.c_str());
    // LoadLibrary reports failure as a value below 32. The not-supported number comes back only if
    // IELOGERROR returns it, which happens when logging is off or the number is in the fatal
    // table. Otherwise the error sits in the log and the result is 0.
    if (module < 32)
        return IELOGERROR(0, nullptr, qx::msg::kDataConversionFormatNotSupported)
                   ? qx::msg::kDataConversionFormatNotSupported
                   : 0;
    uint16_t r = 0;
    if (auto write = reinterpret_cast<DCSTARTWRITEPROC>(GetProcAddress(module, "DCSTARTWRITE"))) {
        r = write(&j);
        // 10 and 11 pass back unlogged. Any other nonzero answer goes to the log, and becomes 0 if
        // it was logged and is not fatal.
        if (r && r != 10 && r != 11) r = IELOGERROR(0, nullptr, r);
    } else {
        r = IELOGERROR(0, nullptr, qx::msg::kDataConversionFormatNotSupported)
                ? qx::msg::kDataConversionFormatNotSupported
                : 0;
    }
    FreeLibrary(module);
    return r;
}

// Fires once: the timer is killed, then OK is sent, so an error-free closing dialog shuts itself
// after two seconds.
void done_timer(HWND dialog, UINT, UINT id, DWORD) {
    KillTimer(dialog, id);
    SendMessage(dialog, WM_COMMAND, IDOK, 0);
}

// The closing dialog and, on its View Error Log, the log in an output window.
void closing_dialog() {
    const uint16_t answer = uint16_t(QXDIALOGBOXPARAM(kDoneDialog, HWNDFRAME, IEDONEPROC, 0));
    // Only answer 102 goes on to show the log. OK, Cancel and button 10 simply return.
    if (answer != 102) return;
    char name[80] = {};
    std::strncpy(name, log_name().c_str(), sizeof name - 1);
    RECT place{};
    // The log name is loaded again here because close_log has already run. FILELIST shows the file
    // in an output window under the frame.
    FILELIST(HWNDFRAME, name, nullptr, &place, 0, nullptr);
}

// Raises a failed job's result unless the log holds it.
void raise_result(uint16_t r) {
    // Nothing is raised on success, on end of file, or when logging is on, because the log and the
    // closing dialog then report the errors.
    if (!r || r == qx::msg::kEndOfFile || log_on()) return;
    const std::string text = g_error_text;
    g_error_text.clear();
    // A break (11) is raised as the break message.
    if (r == 11) raise_error(qx::msg::kBreak);
    raise_error_text(text.empty() ? nullptr : text.c_str(), r);
}

}  // namespace

extern "C" {

uint16_t IELOGERROR(int32_t record, const char* name, uint16_t number) {
    // With logging off, the number is passed straight back, so the caller treats any nonzero as a
    // failure. With logging on, only fatal numbers come back; the others are written and the job
    // goes on.
    if (!log_on()) return number;
    if (!number) return 0;
    Registry* reg = registry();
    if (g_log == kLogHandleNone) {
        const std::string file = log_name();
        // Any older log of the same name is deleted first, so each job's log holds only its own
        // errors.
        DOSDELETEFILE(file.c_str());
        // On failure the handle goes back to the sentinel, so the next error tries again, and the
        // file name becomes the insert text.
        if (DOSCREATEFILE(file.c_str(), 0, &g_log)) {
            g_log = kLogHandleNone;
            g_error_text = file;
            return qx::msg::kCantOpenOutputFile;
        }
        const IEJOB& j = job();
        const std::string date = now_text(false), time = now_text(true);
        const std::string header = fill(j.target_format ? 20445 : 20444,
                                        j.target_format ? j.target_name : j.source_name, date.c_str(), time.c_str());
        // The header and the column line are written once, when the log is created, ahead of the
        // first error line.
        if (!write_line(header) || !write_line(qx::load_oem_string(20446)))
            return qx::msg::kProblemWritingFile;
    }
    // This is the count the closing dialog shows. It rises before the line is written, so an error
    // whose write fails is still counted.
    if (reg) ++reg->error_count;
    std::string message = qx::load_oem_string(number);
    if (message.size() > 80) message.resize(80);
    char line[512];
    std::snprintf(line, sizeof line, qx::load_oem_string(20447).c_str(), long(record), name ? name : "", int(number),
                  message.c_str());
    if (!write_line(line)) return qx::msg::kProblemWritingFile;
    return is_fatal(number) ? number : 0;
}

uint16_t RUNIMPORTEXPORT(void) {
    IEJOB& j = job();
    Registry* reg = registry();
    if (!reg) return qx::msg::kInsufficientMemory;
    // Per-job state is reset here: the error count, any log left open, and the failure text.
    reg->error_count = 0;
    close_log();
    g_error_text.clear();
    // Paired with break_requested(0x800) after the transfer, so the two calls bracket the run.
    break_requested(0x100);
    if (j.target_name[0]) {
        std::string base, ext;
        // A target name that cannot be split fails with 14, with the name as insert text, before
        // anything is opened or logged.
        if (!split(j.target_name, &base, &ext)) return fail_with(j.target_name, 14);
        // A database target without an extension gets .QXF, appended only as far as the name
        // buffer allows. Export targets are left as they are.
        if (ext.empty() && !j.target_format) std::strncat(j.target_name, ".QXF", IE_NAME_SIZE - 1 - std::strlen(j.target_name));
        // The comparison ignores case and runs after the extension is added, so importing A.QXF
        // into A is caught.
        if (j.source_name[0] && STRCOMPAREI(j.source_name, j.target_name) == 0) {
            IELOGERROR(0, nullptr, qx::msg::kFromAndToFilesMustBeDifferent);
            return qx::msg::kFromAndToFilesMustBeDifferent;
        }
    }
    if (j.target_name[0] && DOSTESTFILE(j.target_name) == 0) {
        // An existing database file is refused unless the job merges into it. The message number
        // depends on whether the file is open in a window.
        if (!j.target_format && !(j.options & IE_MERGE)) {
            const uint16_t e = open_in_some_window(j.target_name) ? 487 : 43;
            IELOGERROR(0, j.target_name, e);
            return fail_with(j.target_name, e);
        }
        // Overwriting an existing export target needs the user's consent, asked only outside a
        // running program. A refusal returns the break message.
        if (j.target_format && !program_running() && !confirm_replace(j.target_name)) return qx::msg::kBreak;
    }
    // No return follows until the end, so every path reaches finish_group_filter and
    // end_long_operation.
    start_group_filter();
    const uint16_t long_operation = begin_long_operation();
    uint16_t r = 0;
    HINSTANCE source = 0;
    DCFREEDATAFUNCSPROC free_funcs = nullptr;
    // Without a source library, the host's own IE* callbacks supply the records.
    if (!j.source_format || j.source_format->library.empty()) {
        j.ops = FILTERFUNCS{IEINIT, IEDEFINEFIELD, IEPREPAREFORDATA, IEDATAPREAMBLE, IEDATAFIELD, IEDATAPOSTAMBLE,
                            IECLEANUP};
    } else {
        source = LoadLibrary(j.source_format->library.c_str());
        // Entry points are looked up only after a successful load. A missing DCGETDATAFUNCS is
        // logged and ends the job with 307.
        auto get = source < 32 ? nullptr
                               : reinterpret_cast<DCGETDATAFUNCSPROC>(GetProcAddress(source, "DCGETDATAFUNCS"));
        free_funcs = source < 32 ? nullptr
                                 : reinterpret_cast<DCFREEDATAFUNCSPROC>(GetProcAddress(source, "DCFREEDATAFUNCS"));
        if (!get) {
            IELOGERROR(0, nullptr, qx::msg::kDataConversionFormatNotSupported);
            r = 307;
        } else if (uint16_t e = get(&j.ops)) {
            IELOGERROR(0, nullptr, e);
            r = e;
        }
    }
    if (!r) r = transfer(j);
    // The data functions are released before the library is freed. The job's table is then
    // cleared, so it holds no pointers into the unloaded library.
    if (source >= 32) {
        if (free_funcs) free_funcs(&j.ops);
        FreeLibrary(source);
    }
    j.ops = FILTERFUNCS{};
    finish_group_filter();
    close_log();
    break_requested(0x800);
    end_long_operation(long_operation);
    // Shown only with logging on and outside a program. It runs after the log is closed, so the
    // log can be opened for viewing.
    if (log_on() && !program_running()) closing_dialog();
    return r == qx::msg::kEndOfFile ? 0 : r;
}

uint16_t IMPORTINTOFILE(FILEOBJECT* file, const char* source, uint16_t format) {
    // The registry is built on first use, and a failure there raises.
    if (!registry())
        if (uint16_t e = INITIMPORTEXPORT()) raise_error(e);
    IEJOB& j = job();
    IEFORMAT* f = nullptr;
    const char* title = nullptr;
    // An unknown id raises. A format with the SQL layout skips the job entirely.
    if (FINDIEFORMAT(format, kImport, &f, &title)) raise_error(qx::msg::kDataConversionFormatNotSupported);
    if (f && f->layout == IE_LAYOUT_SQL) {
        qx::exchange::sql::SQLIMPORT();
        return 0;
    }
    j.source_format = f;
    j.source_title = title;
    j.target_format = nullptr;
    j.target_title = nullptr;
    // A null or empty source keeps the name already in the job.
    if (source && source[0]) {
        std::memset(j.source_name, 0, IE_NAME_SIZE);
        std::strncpy(j.source_name, source, IE_NAME_SIZE - 1);
    }
    j.field_count = 0;
    j.counter = 0;
    j.import_file = file;
    j.import_index = file ? file->current_index : nullptr;
    j.export_file = nullptr;
    j.export_index = nullptr;
    // In the multiple-window mode the result gets a data window of its own
    // when the frame's context is current.
    WINDOWCONTEXT* w = qx::records::current_window();
    if (MDIMODE && (!w || !w->window || w->window == HWNDFRAME)) {
        HWND made = nullptr;
        if (uint16_t e = g_windows.new_data_window(&made)) raise_error(e);
    }
    const uint16_t r = RUNIMPORTEXPORT();
    // Cleared after the run, so the job keeps no file pointers between statements.
    j.import_file = nullptr;
    j.import_index = nullptr;
    // A new file from text: the user may go on to its definition.
    if ((format == kDelimitedId || format == kFixedTextId) && !(j.options & IE_MERGE) && !program_running() &&
        (r == 0 || r == qx::msg::kEndOfFile)) {
        WINDOWCONTEXT* now = qx::records::current_window();
        // The question is asked only when the current window has a file after the run.
        if (FILEOBJECT* made = now ? now->current_file : nullptr;
            made && show_message_box(reinterpret_cast<uintptr_t>(made->name), kModifyDefinitionQuestion,
                               MBS_YESNO) == 1)
            g_menus.menu_command(qx::cmd::kFileModifyFile);
    }
    raise_result(r);
    return r == qx::msg::kEndOfFile ? 0 : r;
}

uint16_t EXPORTFROMFILE(FILEOBJECT* file, const char* target, uint16_t format) {
    if (!registry())
        if (uint16_t e = INITIMPORTEXPORT()) raise_error(e);
    IEJOB& j = job();
    IEFORMAT* f = nullptr;
    const char* title = nullptr;
    if (FINDIEFORMAT(format, kExport, &f, &title)) raise_error(qx::msg::kDataConversionFormatNotSupported);
    if (f && f->layout == IE_LAYOUT_SQL) {
        qx::exchange::sql::SQLEXPORT();
        return 0;
    }
    j.source_format = nullptr;
    j.source_title = nullptr;
    // A title already present keeps the caller's target format. run_export clears the title, so a
    // statement always uses the format found here.
    if (!j.target_title) {
        j.target_format = f;
        j.target_title = title;
    }
    if (target && target[0]) {
        std::memset(j.target_name, 0, IE_NAME_SIZE);
        std::strncpy(j.target_name, target, IE_NAME_SIZE - 1);
    }
    j.field_count = 0;
    j.counter = 0;
    j.import_file = nullptr;
    j.import_index = nullptr;
    // A null file means the current window's file.
    if (!file) {
        WINDOWCONTEXT* w = qx::records::current_window();
        file = w ? w->current_file : nullptr;
    }
    j.export_file = file;
    // An index set beforehand, as run_export does, takes precedence over the file's current index.
    if (file && !j.export_index) j.export_index = file->current_index;
    const uint16_t r = RUNIMPORTEXPORT();
    j.export_file = nullptr;
    j.export_index = nullptr;
    raise_result(r);
    return r == qx::msg::kEndOfFile ? 0 : r;
}

BOOL IEDONEPROC(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        const Registry* reg = registry();
        // Without a registry the count shows as 0.
        const uint32_t errors = reg ? reg->error_count : 0;
        SetWindowText(dialog, qx::load_ansi_string(1500).c_str());
        SetDlgItemText(dialog, 100, qx::load_ansi_string(job().target_format ? 20441 : 20440).c_str());
        const std::string count =
            qx::load_ansi_string(20442) + std::to_string(errors) + qx::load_ansi_string(20443);
        SetDlgItemText(dialog, 101, count.c_str());
        // With errors, buttons 10 and 102 are shown and OK is hidden. Without errors only OK is
        // shown, and a two-second timer presses it.
        ShowWindow(GetDlgItem(dialog, 10), errors ? SW_SHOW : SW_HIDE);
        ShowWindow(GetDlgItem(dialog, 102), errors ? SW_SHOW : SW_HIDE);
        ShowWindow(GetDlgItem(dialog, IDOK), errors ? SW_HIDE : SW_SHOW);
        if (!errors) SetTimer(dialog, kDoneTimer, 2000, done_timer);
        return 1;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wparam);
        if (id == IDOK || id == IDCANCEL || id == 10 || id == 102) {
            KillTimer(dialog, kDoneTimer);
            // Cancel ends the dialog as OK, so closing_dialog never sees IDCANCEL. The timer is
            // killed whichever button ends the dialog.
            EndDialog(dialog, id == IDCANCEL ? IDOK : id);
            return 1;
        }
        return 0;
    }
    default: return 0;
    }
}

}  // extern "C"

namespace qx::exchange {

uint16_t init_import_export() { return INITIMPORTEXPORT(); }

// Releases the registry, then the crosstab, query and mail libraries.
void done_import_export() {
    DONEIMPORTEXPORT();
    UNLOADXTABLIBRARY();
    UNLOADQBELIBRARY();
    UNLOADMAILLIBRARY();
}

IEJOB& transfer_job() { return ie::job(); }

uint16_t run_import(IEJOB* j, FILEOBJECT* target, uint16_t kind) {
    // The native format copies records from another database file. Any other format merges into
    // the target when one is given. IMPORTINTOFILE's result is discarded, because failures that
    // are not logged raise inside it.
    if (kind == ie::kNativeId) return IMPORTFROMDBFILE(target, j->source_name, 1);
    if (target) j->options |= IE_MERGE;
    IMPORTINTOFILE(target, nullptr, kind);
    return 0;
}

uint16_t run_export(IEJOB* j, FILEOBJECT* file, INDEXREC* index, uint16_t kind) {
    // Clearing the title makes EXPORTFROMFILE take the format of kind, and the given index becomes
    // the export index.
    j->target_title = nullptr;
    j->export_index = index;
    EXPORTFROMFILE(file, nullptr, kind);
    return 0;
}

}  // namespace qx::exchange
