// The query-by-example host: the outside library QXQBE30 loaded by name
// from the program's folder, the calls into it by ordinal, the host block
// it reads the frame's place and settings from, the callbacks through which
// it lists and opens files and fields and makes query records, and the run
// of the queries its window hands back.
#include "exchange/queryhost/qbehost.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include "exchange/exchange.h"
#include "exchange/query/optimiser.h"
#include "exchange/queryhost/buffers.h"
#include "exchange/queryhost/queryrun.h"
#include "records/records.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/recordreads.h"
#include "ports/output.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/cruncher.h"
#include "qx/errortext.h"
#include "qx/exprcrunch.h"
#include "qx/msgnum.h"
#include "qx/splash.h"
#include "qx/statusbar.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qx/tokens.h"
#include "qxplat/user.h"

using namespace qx::host;

extern "C" {
// Null until LOADQBEENGINE allocates it and null again after UNLOADQBELIBRARY deletes it. A table
// whose module is 0 exists but has no bound entries, and the next LOADQBEENGINE tries to bind them
// again.
QBELIBRARY* QBETABLE = nullptr;
// Filled once per load by fill_host_block, guarded by g_host_made. OPENQBEWINDOW refreshes its
// flags and lock_client on every open, so changes to the options or the current window since the
// load still reach the library.
QBEHOSTBLOCK QBEHOST = {};
// The library writes this through the &QBEWINDOW passed to open, load and edit. EDITQBE treats a
// null value after its wait as a break, and RUNQBE runs nothing when it is null.
QBEWINDOWRECORD* QBEWINDOW = nullptr;
}

namespace {

// The instance handle passed to the library checks and stored in the host block's instance field.
constexpr qxplat::HINSTANCE kProgram = 1;
// Appended to the folder of the program's own path, so the library is looked for beside the
// executable.
constexpr const char* kLibrary = "QXQBE30.DLL";
// The destination codes in the order of the destination numbers.
constexpr uint16_t kDestinations[] = {QBED_WINDOW, QBED_PRINTER,   QBED_FILE,  QBED_DATABASE,
                                      QBED_CLIPBOARD, QBED_SCREEN, QBED_ANSWER};

// Makes fill_host_block run only once after each load. QBESHUTDOWN and UNLOADQBELIBRARY clear it,
// so the next LOADQBEENGINE fills the block again.
bool g_host_made = false;
// The host block stores the address of this pointer, not the text. QBETITLECHANGED therefore only
// swaps the pointer, and the library reads the new title through h.title.
char* g_title = nullptr;  // the application title the host block points at

// Returns an empty string when the module path cannot be read. Both callers in LOADQBEENGINE treat
// empty as failure.
std::string program_path() {
    char path[260] = {};
    if (!qxplat::GetModuleFileName(0, path, sizeof path)) return {};
    return path;
}

// Keeps the trailing separator so the library name can be appended directly. For example,
// "C:\APP\QX.EXE" gives "C:\APP\". A path with no separator gives an empty string, so only the
// bare library name is loaded.
std::string folder_of(const std::string& path) {
    const size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// For example, "C:\APP\QX.EXE" gives "QX.EXE". A path without a backslash or colon is returned
// whole.
std::string file_of(const std::string& path) {
    const size_t cut = path.find_last_of("\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// True only once every entry has been bound, because the module is stored last in LOADQBEENGINE.
bool loaded() { return QBETABLE && QBETABLE->module; }

// Checks the stored handle with IsWindow as well, so a record whose handle no longer names a
// window counts as closed.
bool window_open() { return QBEWINDOW && QBEWINDOW->window && qxplat::IsWindow(QBEWINDOW->window); }

// The top-left corner of the frame's client area is converted to screen coordinates when a frame
// window exists. The right edge is taken from the client rectangle without conversion. The font is
// null when no display font record is set. The callbacks stored here are the QBE* functions of
// this file.
void fill_host_block() {
    QBEHOSTBLOCK& h = QBEHOST;
    qxplat::RECT r{};
    frame_client_rect(&r);
    qxplat::POINT corner{r.left, r.top};
    if (HWNDFRAME) qxplat::ClientToScreen(HWNDFRAME, &corner);
    h.left = int16_t(corner.x);
    h.top = int16_t(corner.y);
    h.right = int16_t(r.right);
    h.zero = 0;
    h.font = g_windows.display_font_record ? const_cast<qxplat::LOGFONT*>(display_font_record()) : nullptr;
    h.flags = 0;
    h.title = &g_title;
    h.sharing = SHARINGMODE;
    h.mdi_mode = MDIMODE;
    h.lock_client = CURWINDOW ? CURWINDOW->lock_client : 0;
    h.instance = kProgram;
    h.edition = EDITION;
    std::memset(h.user, 0, sizeof h.user);
    // The memset plus the size-1 limit keeps the user name zero-terminated even when it is
    // truncated. A null session user gives an empty name.
    std::strncpy(h.user, session_user() ? session_user() : "", sizeof h.user - 1);
    h.options = QUERYOPTIONS;
    h.select_file = QBESELECTFILE;
    h.open_file = QBEOPENFILE;
    h.close_file = QBECLOSEFILE;
    h.status_info = QBESTATUSINFO;
    h.field_info = QBEGETFIELDINFO;
    h.parse = QBEPARSE;
    h.query_oper = QBEQUERYOPER;
    h.query_tree = QBEQUERYTREE;
}

// The open file of that name: the current window's first, then the others'.
FILEOBJECT* find_anywhere(const char* name) {
    // The current window is searched first, so when two windows have a file of the same name, the
    // current window's file is the one returned.
    if (FILEOBJECT* f = qx::records::find_open_file(CURWINDOW, name)) return f;
    for (LISTNODE* w = WINDOWLIST.first; w; w = w->next)
        if (FILEOBJECT* f = qx::records::find_open_file(reinterpret_cast<WINDOWCONTEXT*>(w), name)) return f;
    return nullptr;
}

// Files opened with dBASE sharing report ".DBF" and all others report an empty extension. Callers
// copy the result into the library's extension buffer.
const char* extension_of(const FILEOBJECT* file) { return (file->share & SH_DBASE) ? ".DBF" : ""; }

// The window a file enumeration starts in: the current one when it has a
// file, else the first with a current file.
WINDOWCONTEXT* start_window() {
    if (CURWINDOW && CURWINDOW->current_file) return CURWINDOW;
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next)
        if (reinterpret_cast<WINDOWCONTEXT*>(n)->current_file) return reinterpret_cast<WINDOWCONTEXT*>(n);
    return nullptr;
}

}  // namespace

extern "C" {

// Works in three stages, each skipped once done: validate the library and allocate the table, bind
// the six ordinals, fill the host block. After a full success, later calls return 0 at once. Every
// entry point below calls this first.
uint16_t LOADQBEENGINE(void) {
    if (!QBETABLE) {
        const std::string program = program_path();
        // The version check runs only when the program path is known and QXDLLEXISTS reports the
        // library. A failing check sets the library name as the error's insert text and returns
        // before the table is allocated, so the next call checks again.
        if (!program.empty() && QXDLLEXISTS(kProgram, kLibrary))
            if (uint16_t e = QXDLLISVALID(kProgram, file_of(program).c_str(), kLibrary)) {
                QXSETERRORTEXT(kLibrary, 13);
                return e;
            }
        // nothrow new turns an allocation failure into the insufficient-memory message instead of
        // an exception.
        QBETABLE = new (std::nothrow) QBELIBRARY{};
        if (!QBETABLE) return qx::msg::kInsufficientMemory;
    }
    if (!QBETABLE->module) {
        const std::string program = program_path();
        if (program.empty()) return qx::msg::kCantOpenLibrary;
        const qxplat::HINSTANCE module = qxplat::LoadLibrary((folder_of(program) + kLibrary).c_str());
        // Handles below 32 are load-failure codes in the Windows module convention, so no handle
        // is kept.
        if (module < 32) return qx::msg::kCantOpenLibrary;
        QBELIBRARY& t = *QBETABLE;
        // Each entry is fetched by ordinal and assigned by name. Ordinal 7 goes to run and 8 to
        // save, even though the struct declares save before run.
        t.open = reinterpret_cast<QBEOPENPROC>(qxplat::GetProcOrdinal(module, 3));
        t.closing = reinterpret_cast<QBECLOSINGPROC>(qxplat::GetProcOrdinal(module, 4));
        t.load = reinterpret_cast<QBELOADPROC>(qxplat::GetProcOrdinal(module, 5));
        t.edit = reinterpret_cast<QBEEDITPROC>(qxplat::GetProcOrdinal(module, 6));
        t.run = reinterpret_cast<QBERUNPROC>(qxplat::GetProcOrdinal(module, 7));
        t.save = reinterpret_cast<QBESAVEPROC>(qxplat::GetProcOrdinal(module, 8));
        // If any entry is missing, the module is freed and the table reset to zeros. The table
        // stays allocated, so the next call skips the check and retries only the binding.
        if (!t.open || !t.closing || !t.load || !t.edit || !t.run || !t.save) {
            qxplat::FreeLibrary(module);
            t = QBELIBRARY{};
            return qx::msg::kCantOpenLibrary;
        }
        t.module = module;
    }
    if (!g_host_made) {
        fill_host_block();
        g_host_made = true;
    }
    return 0;
}

// When the window is already open it is activated instead of opened again: through the MDI client
// in MDI mode, otherwise by bringing it to the top. Otherwise the library's open entry gets the
// current window's current file name, or null when there is none.
uint16_t OPENQBEWINDOW(void) {
    if (uint16_t e = LOADQBEENGINE()) return e;
    if (window_open()) {
        if (MDIMODE && HWNDMDICLIENT)
            qxplat::SendMessage(HWNDMDICLIENT, qxplat::WM_MDIACTIVATE,
                                reinterpret_cast<qxplat::WPARAM>(QBEWINDOW->window), 0);
        else
            qxplat::BringWindowToTop(QBEWINDOW->window);
        return 0;
    }
    // The flags are rebuilt from QUERYOPTIONS on each open. For example, with only QOPT_OPTIMIZE
    // set, the flags become just QBEF_OPTIMIZE.
    QBEHOST.flags = uint16_t(((QUERYOPTIONS & QOPT_OPTIMIZE) ? QBEF_OPTIMIZE : 0) |
                             ((QUERYOPTIONS & QOPT_EDC) ? QBEF_EDC : 0));
    QBEHOST.lock_client = CURWINDOW ? CURWINDOW->lock_client : 0;
    const FILEOBJECT* current = CURWINDOW ? CURWINDOW->current_file : nullptr;
    return QBETABLE->open(HWNDFRAME, &QBEWINDOW, &QBEHOST, current ? current->name : nullptr);
}

// An error from the load entry gets the file name (up to 255 characters) as its insert text. An
// error from LOADQBEENGINE is returned as it is.
uint16_t LOADQBEFILE(const char* name) {
    if (uint16_t e = LOADQBEENGINE()) return e;
    const uint16_t e = QBETABLE->load(HWNDFRAME, &QBEWINDOW, &QBEHOST, name);
    if (e) QXSETERRORTEXT(name, 255);
    return e;
}

uint16_t SAVEQBEFILE(const char* name) {
    if (uint16_t e = LOADQBEENGINE()) return e;
    // The save entry receives only the window record, not the frame or the host block.
    const uint16_t e = QBETABLE->save(QBEWINDOW, name);
    if (e) QXSETERRORTEXT(name, 255);
    return e;
}

// The destination is preset to 5 (screen). It stays 5 when the library's destination code is not
// in kDestinations. The last argument is 0 when the caller wants a destination and 1 otherwise.
uint16_t EDITQBE(int16_t* destination) {
    if (uint16_t e = LOADQBEENGINE()) return e;
    if (destination) *destination = 5;
    if (uint16_t e = QBETABLE->edit(HWNDFRAME, &QBEWINDOW, &QBEHOST, destination ? 0 : 1)) return e;
    // The QBE window runs modally until it posts 2026.
    wait_for_events(uint32_t(MLM_PROGRAM) | (uint32_t(MLW_MSG2026) << 16));
    // A null window record after the wait is reported as a break rather than as a destination.
    if (!QBEWINDOW) return qx::msg::kBreak;
    // The code is turned into its index in kDestinations. For example, QBED_FILE becomes 2 and
    // QBED_ANSWER becomes 6.
    if (destination)
        for (size_t i = 0; i < std::size(kDestinations); ++i)
            if (kDestinations[i] == QBEWINDOW->destination) *destination = int16_t(i);
    return 0;
}

// If the window record is gone after the run entry, the function returns 0 without running
// anything. With keep_channel 0, the output channel is first set to the window's destination, and
// that destination is used. Otherwise the channel already set is used.
uint16_t RUNQBE(uint16_t keep_channel) {
    if (uint16_t e = LOADQBEENGINE()) return e;
    if (uint16_t e = QBETABLE->run(QBEWINDOW)) return e;
    if (!QBEWINDOW) return 0;
    if (!keep_channel) output_kind() = QBEWINDOW->destination;
    return RUNQBEQUERIES(keep_channel ? output_kind() : QBEWINDOW->destination, QBEWINDOW->queries);
}

// Does nothing when the library is not loaded or no window record exists. Any nonzero answer from
// the closing entry raises a break.
void QBEFILECLOSING(FILEOBJECT* file) {
    if (!loaded() || !QBEWINDOW) return;
    if (QBETABLE->closing(QBEWINDOW, file, 1)) raise_error(qx::msg::kBreak);
}

// Only a break answer counts as a refusal, and it is returned with ERR_SILENT added. On any other
// answer the library stays loaded, but g_host_made is cleared so the next load refills the host
// block.
uint16_t QBESHUTDOWN(void) {
    if (!loaded()) return 0;
    if (QBETABLE->closing(QBEWINDOW, nullptr, 1) == qx::msg::kBreak) return qx::msg::kBreak | ERR_SILENT;
    g_host_made = false;
    return 0;
}

// QBEM_CLOSE is sent, not posted, so the library handles it before this returns.
void CLOSEQBEWINDOW(void) {
    if (window_open()) qxplat::SendMessage(QBEWINDOW->window, QBEM_CLOSE, 0, 0);
}

// Only the pointer is kept, so the caller's text must stay valid while the library may read it
// through the host block.
void QBETITLECHANGED(char* title) {
    g_title = title;
    if (window_open()) qxplat::SendMessage(QBEWINDOW->window, qxplat::WM_COMMAND, QBEM_TITLE, 0);
}

// Frees the module and the table and forgets the window record without sending it any message.
void UNLOADQBELIBRARY(void) {
    if (!QBETABLE) return;
    if (QBETABLE->module) qxplat::FreeLibrary(QBETABLE->module);
    delete QBETABLE;
    QBETABLE = nullptr;
    QBEWINDOW = nullptr;
    g_host_made = false;
}

// Exactly four entries are read from queries, so the array must hold four pointers, with null for
// unused slots. A raised error stops the remaining queries. The window is closed either way, and
// the error is reported and returned without its flag bits.
uint16_t RUNQBEQUERIES(uint16_t destination, QUERYRECORD** queries) {
    QUERYRECORD* list[4];
    std::copy(queries, queries + 4, list);
    const uint16_t caught = catch_errors(TRAP_CALLBACK, [&] {
        // Asked once, before the first query runs.
        ask_save_changes(1);
        for (QUERYRECORD* q : list) {
            if (!q) continue;
            uint16_t which = 0;
            if (uint16_t e = QRYCHKEVAL(q, &which)) raise_error(e);
            // Inside a running program, output goes to the current output kind, named by the
            // shared text when it is not empty, with mode 2. Otherwise it goes to the destination
            // argument, unnamed, with mode 1. The output kind is put back whether the output
            // returns or throws.
            if (q->kind == QK_QUERY) {
                const uint16_t saved = output_kind();
                try {
                    if (program_running()) {
                        const char* name = shared_text()[0] ? shared_text() : nullptr;
                        OPENQUERYOUTPUT(q, output_kind(), name, 2, nullptr);
                    } else {
                        OPENQUERYOUTPUT(q, destination, nullptr, 1, nullptr);
                    }
                } catch (...) {
                    output_kind() = saved;
                    throw;
                }
                output_kind() = saved;
            } else if (q->kind >= QK_UPDATE && q->kind <= QK_INSERT_UPDATE) {
                if (RUNUPDATEQUERY(q)) QOPTADVISEFILES();
            }
        }
    });
    // Runs whether the queries succeeded or an error was caught.
    CLOSEQBEWINDOW();
    if (!caught) return 0;
    report_error(REPORT_SHOW, caught);
    return caught & ERR_NUMBER;
}

// ---- the callbacks ----

uint16_t QBEPARSE(const char* text, char* buffer, uint16_t kind) {
    // Kind 1 crunches the text into the buffer, and any other kind uncrunches it, discarding the
    // length. The caught error is returned with its flag bits intact.
    return catch_errors(TRAP_CALLBACK, [&] {
        if (kind == 1) {
            CBCRUNCH(text, buffer, 0);
        } else {
            uint16_t length = 0;
            EXUNCRUN(text, buffer, &length);
        }
    });
}

// Enumerates open files for the library. A null *file starts at the first open file of
// start_window. Otherwise it moves to the next file in the same window or, at that window's end,
// to the first file of the next window with a current file, wrapping around the list and stopping
// at the start window. At the end, *file is null and name is empty. kNoFileSelected is returned
// only when no window has a current file.
uint16_t QBESELECTFILE(FILEOBJECT** file, char* name) {
    WINDOWCONTEXT* start = start_window();
    FILEOBJECT* found = nullptr;
    if (!*file) {
        if (!start) {
            name[0] = 0;
            return qx::msg::kNoFileSelected;
        }
        found = reinterpret_cast<FILEOBJECT*>(start->open_files.first);
    } else if ((*file)->link.next) {
        found = reinterpret_cast<FILEOBJECT*>((*file)->link.next);
    } else {
        // The first file of the next window that has one, until the start.
        WINDOWCONTEXT* w = qx::records::window_of(*file);
        LISTNODE* n = w ? w->link.next : nullptr;
        // The walk is capped at 4096 windows, so it ends even if the start window is never
        // reached.
        for (size_t guard = 0; guard < 4096; ++guard) {
            if (!n) n = WINDOWLIST.first;
            auto* c = reinterpret_cast<WINDOWCONTEXT*>(n);
            // Reaching the start window again means every window was visited, so found stays null
            // and the enumeration ends.
            if (!c || c == start) break;
            if (c->current_file) {
                found = reinterpret_cast<FILEOBJECT*>(c->open_files.first);
                break;
            }
            n = n->next;
        }
    }
    *file = found;
    if (found) {
        std::strcpy(name, found->name);
    } else {
        name[0] = 0;
    }
    return 0;
}

// A file already open in any window only has its extension reported. Otherwise, in MDI mode with
// no current data window (none, or the frame itself), a data window is made first, then the file
// is opened. On return, name has its extension stripped in place and extension holds the current
// file's extension.
uint16_t QBEOPENFILE(char* name, uint16_t, uint16_t, char* extension) {
    if (FILEOBJECT* open = find_anywhere(name)) {
        std::strcpy(extension, extension_of(open));
        return 0;
    }
    const uint16_t caught = catch_errors(TRAP_CALLBACK, [&] {
        if (MDIMODE && (!CURWINDOW || CURWINDOW == FRAMECONTEXT)) {
            qxplat::HWND made = nullptr;
            if (uint16_t e = new_data_window(&made)) raise_error(e);
        }
        std::string full = name;
        // The comparison ignores case. Only ".DBF" selects open mode 2048; every other extension,
        // including none, uses 33.
        const bool dbase = STRCOMPAREI(extension, ".DBF") == 0;
        if (extension[0]) full += extension;
        OPENDBFILE(full.c_str(), dbase ? 2048 : 33, 0);
        redisplay_current(16);
        PATHSTRIPEXT(name);
        const FILEOBJECT* now = CURWINDOW ? CURWINDOW->current_file : nullptr;
        std::strcpy(extension, now ? extension_of(now) : "");
    });
    if (!caught) return 0;
    report_error(REPORT_SHOW, caught);
    // After a failure, each open file of the current window is flushed under its own trap, so one
    // failing flush does not stop the others.
    if (CURWINDOW)
        for (LISTNODE* n = CURWINDOW->open_files.first; n; n = n->next)
            catch_errors(TRAP_CALLBACK, [n] { flush_file(reinterpret_cast<FILEOBJECT*>(n)); });
    return caught & ERR_NUMBER;
}

// Closing files is not done for the library; the call always reports success.
uint16_t QBECLOSEFILE(uint16_t, uint16_t) { return 0; }

uint16_t QBESTATUSINFO(uint16_t item, uint16_t flags) {
    status_menu_select(item, flags);
    if (window_open())
        HELPCONTEXT = uint16_t(XLATMENUSELECT(QBEWINDOW->window, qxplat::WPARAM(item) | (qxplat::WPARAM(flags) << 16), 0));
    return 0;
}

// Enumerates fields. A null *field means name holds a file name, and the walk starts at that
// file's first field. Otherwise it continues after *field. Deleted fields are skipped. At the end,
// *field is null, name is empty and type is 0.
uint16_t QBEGETFIELDINFO(FIELDREC** field, char* name, uint16_t* type, uint16_t* flags) {
    LISTNODE* n = nullptr;
    if (!*field) {
        FILEOBJECT* file = find_anywhere(name);
        if (!file) return qx::msg::kNotAnOpenFile;
        n = file->fields.first;
    } else {
        n = (*field)->link.next;
    }
    while (n && (reinterpret_cast<FIELDREC*>(n)->attr & FA_DELETED)) n = n->next;
    auto* f = reinterpret_cast<FIELDREC*>(n);
    *field = f;
    *flags = 0;
    if (!f) {
        name[0] = 0;
        *type = 0;
        return 0;
    }
    std::strcpy(name, f->name);
    const uint16_t a = f->attr;
    *type = (a & FA_TEXT) ? 2 : (a & FA_DATE) ? 4 : (a & FA_TIME) ? 8 : 1;
    if (a & FA_READONLY) *flags = 4;
    return 0;
}

// Operation 1 makes a new query, 2 frees one, 4 and 5 set and clear its lists, and anything else
// is an invalid parameter. A nonzero result is raised, so it is reported and returned like a
// caught error.
uint16_t QBEQUERYOPER(uint16_t operation, void* query) {
    uint16_t result = 0;
    const uint16_t caught = catch_errors(TRAP_CALLBACK, [&] {
        auto* q = static_cast<QUERYRECORD*>(query);
        switch (operation) {
        // For operation 1, query is the address of a QUERYRECORD pointer that receives the new
        // record, not a record itself.
        case 1: result = QRYNEWQUERY(&qx::exchange::g_buffers.queries, QK_NONE, static_cast<QUERYRECORD**>(query),
                                     query_report_host());
            break;
        case 2:
            // The record stops being the last query before it is freed, so that reference never
            // points at freed memory.
            qx::exchange::forget_last_query(q);
            result = QRYFREEQUERY(&qx::exchange::g_buffers.queries, q);
            break;
        case 4: result = QRYSETLISTS(q); break;
        case 5: result = QRYCLRLISTS(q); break;
        default: result = qx::msg::kInvalidParameter; break;
        }
        if (result) raise_error(result);
    });
    if (!caught) return 0;
    report_error(REPORT_SHOW, caught);
    return caught & ERR_NUMBER;
}

// Measures the crunched condition element by element until an element of size 0. It then passes a
// null-terminated array of all open files, allocated in the library's heap and freed afterwards,
// to QOPTQBETREE. For example, 3 open files need 4 pointer slots.
uint16_t QBEQUERYTREE(const char* condition, SUBHEAP heap, LISTHEAD* result) {
    size_t length = 0;
    while (size_t step = qx::crunched_element_size(condition + length)) length += step;
    // The zero-size end element is not copied; c_str supplies a zero byte after the copied
    // elements.
    const std::string copy(condition, length);
    LISTHEAD files{};
    LISTOPENFILES(&files);
    size_t count = 0;
    for (LISTNODE* n = files.first; n; n = n->next) ++count;
    void* block = nullptr;
    if (SUBHEAPALLOC(heap, uint32_t((count + 1) * sizeof(FILEOBJECT*)), &block) || !block) {
        // The temporary file list is cleared on this failure path as well.
        CLEARLIST(&files);
        return qx::msg::kInsufficientMemory;
    }
    auto** array = static_cast<FILEOBJECT**>(block);
    size_t i = 0;
    for (LISTNODE* n = files.first; n; n = n->next) array[i++] = reinterpret_cast<QFILENODE*>(n)->file;
    array[i] = nullptr;
    CLEARLIST(&files);
    uint16_t error = 0, e = 0;
    const uint16_t caught = catch_errors(TRAP_CALLBACK, [&] { e = QOPTQBETREE(copy.c_str(), array, heap, result, &error); });
    SUBHEAPFREE(block);
    if (caught) return caught & ERR_NUMBER;
    // Code 8 with a detail error returns the detail. Code 8 with no detail returns 8, and any
    // other code is returned as it is.
    return e == 8 && error ? error : e;
}

}  // extern "C"

namespace qx::exchange {

namespace {

void raise_if(uint16_t e) {
    if (e) raise_error(e);
}

// The text argument of LOAD and SAVE QBE QUERY.
std::string name_argument() {
    // The text clause is copied out of the shared text before anything else can reuse that buffer.
    require_keyword(TK_QUERY);
    const uint16_t n = read_text_clause(255);
    return std::string(shared_text(), n);
}

}  // namespace

void qbe_file_closing(FILEOBJECT* file) { QBEFILECLOSING(file); }

// Passing the current file, or null, to the closing entry asks the library to let go of it; a
// refusal raises a break.
void STMTNEWQBE() {
    require_keyword(TK_QUERY);
    QBEFILECLOSING(CURWINDOW ? CURWINDOW->current_file : nullptr);
}

// A variable after a comma makes EDITQBE report the destination number, which is then stored in
// the variable as a 16-bit integer value. Without a variable, no destination is asked for.
void STMTEDITQBE() {
    require_keyword(TK_QUERY);
    FIELDREC* field = nullptr;
    VARRECORD* variable = nullptr;
    uint32_t element = 0;
    if (take_comma()) read_field_or_variable(&field, &variable, &element);
    raise_if(OPENQBEWINDOW());
    int16_t destination = 5;
    raise_if(EDITQBE(variable ? &destination : nullptr));
    if (variable) {
        DMLVALUE v{};
        v.type = DML_INTEGER;
        v.v.i16 = destination;
        assign_variable(variable, &v, element);
    }
}

void STMTLOADQBE() { raise_if(LOADQBEFILE(name_argument().c_str())); }

void STMTSAVEQBE() { raise_if(SAVEQBEFILE(name_argument().c_str())); }

void STMTCOPYQBE() {
    require_keyword(TK_QUERY);
    // The destructor puts back the output kind whether RUNQBE returns or raises.
    struct Restore {
        uint16_t kind = output_kind();
        ~Restore() { output_kind() = kind; }
    } restore;
    output_kind() = OUT_CLIPBOARD;
    // keep_channel 1 keeps the clipboard kind set above instead of the window's destination.
    raise_if(RUNQBE(1));
}

uint16_t open_qbe_window() { return OPENQBEWINDOW(); }

uint16_t qbe_request(uint16_t destination, QUERYRECORD** queries) {
    return RUNQBEQUERIES(destination, queries);
}

uint16_t qbe_shutdown() { return QBESHUTDOWN(); }

void close_qbe_window() { CLOSEQBEWINDOW(); }

void qbe_title_changed(char* title) { QBETITLECHANGED(title); }

}  // namespace qx::exchange
