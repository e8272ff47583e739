// The start sequence of the main program: the command line, memory and
// lists, the frame's context, the application initialisation, locking, the
// block cache, the library check and the start directory; then the
// top-level cycle (toplevel.cpp).
#include "shell/startup.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "editors/editors.h"
#include "exchange/exchange.h"
#include "records/records.h"
#include "formview/formview.h"
#include "interp/interp.h"
#include "qx/appstate.h"
#include "qx/catalogue.h"
#include "qx/datenames.h"
#include "qx/dlgctl.h"
#include "qx/errortext.h"
#include "qx/form.h"
#include "qx/image.h"
#include "qx/msgbox.h"
#include "qx/msgnum.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/settings.h"
#include "qx/util_cache.h"
#include "qx/util_dos.h"
#include "qx/util_heap.h"
#include "qx/util_list.h"
#include "qxplat/clock.h"
#include "qxplat/dos.h"
#include "qxplat/ending.h"
#include "qxplat/exec.h"
#include "qxplat/ipc.h"
#include "qxplat/kernel.h"
#include "qxplat/profile.h"
#include "qxplat/user.h"
#include "shell/context.h"
#include "shell/editormenu.h"
#include "shell/filelink.h"
#include "shell/frame.h"
#include "shell/helpstate.h"
#include "shell/hostsvc.h"
#include "shell/iconbars.h"
#include "shell/keys.h"
#include "shell/layout.h"
#include "shell/menubars.h"
#include "shell/msgbox.h"
#include "shell/msgloop.h"
#include "shell/output.h"
#include "shell/ports.h"
#include "shell/prefs.h"
#include "shell/print.h"
#include "shell/ruler.h"
#include "shell/sysinfo.h"
#include "shell/textarea.h"
#include "shell/toplevel.h"
#include "shell/utilhooks.h"
#include "shell/windows.h"
#include "shell/resids.h"

using namespace qxplat;

namespace qx::shell {

namespace {

// Start-up state.
struct Start {
    // Holds the tick count taken when start_up begins; on success start_up replaces it with the
    // elapsed ticks.
    uint32_t start_ticks = 0;
    HINSTANCE instance = 0;
    CommandLine line;
    int show = SW_SHOWNORMAL;
    bool minimised = false;
    // These four flags record which classes this copy registered itself; shut_down unregisters
    // only those and then clears the flags, so a second call does nothing.
    bool frame_registered = false;
    bool child_registered = false;
    bool icon_registered = false;
    bool ruler_registered = false;
    bool catalogue = false;
    // Set by FATALSTARTERROR so that start_up does not show a second box for the same failure.
    bool fatal_shown = false;
    // Stays true from the start of start_up until the start sequence completes; start_failed
    // reports it.
    bool failed = false;
    // Set when another running copy is found; decide_sharing_and_user then keeps that copy's user
    // name instead of looking one up.
    bool previous_copy = false;
    std::string title;
    // The frame's QXPROP_SYSNAME property holds a pointer to this string's characters, so the
    // string lives in g_start rather than on the stack.
    std::string system_name;  // OEM, for the boxes' titles
    std::string start_dir;
    // A cache of fonts indexed by the three attribute bits (0 to 7); CREATEAPPFONT fills it and
    // DELETEAPPFONTS empties it.
    HFONT fonts[8] = {};
} g_start;

// The start reads its settings in stretches that wait for nothing and look
// at no other copy; within one, each profile is read once.
std::optional<qxplat::ProfileReadBatch> g_start_reads;

// Creates a batch only when none is open, so a second begin does not discard the profiles already
// read.
void begin_start_reads() {
    if (!g_start_reads) g_start_reads.emplace();
}

void end_start_reads() {
    g_start_reads.reset();
}

// A setting of the main section, addressed by key id.
std::string setting(uint16_t key_id, const char* def, size_t max) {
    // One byte beyond max holds the terminator; the resize then drops the unused zeros. For
    // example, max 16 gives a 17-byte buffer, and "ADA" comes back as a 3-character string.
    std::string buf(max + 1, '\0');
    GETPROFS(QXSEC_MAIN, key_id, def, buf.data(), uint16_t(buf.size()));
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

std::string string_of(uint16_t id) {
    char buf[256];
    // A zero or negative length from the loader yields an empty string.
    int16_t n = QXLOADSTRING(id, buf, sizeof buf);
    return std::string(buf, n > 0 ? size_t(n) : 0);
}

// Removes only trailing blanks; leading and inner spaces stay.
void trim_right(char* s) {
    size_t n = std::strlen(s);
    while (n && s[n - 1] == ' ') s[--n] = 0;
}

void set_user_name(const std::string& name) {
    // Names longer than 16 characters are cut to 16; the explicit terminator covers the case where
    // strncpy writes none.
    std::strncpy(USERNAME, name.c_str(), 16);
    USERNAME[16] = 0;
}

// Step 13v: the sharing mode, then the user name when no previous copy
// supplied it.
void decide_sharing_and_user() {
    // The checks run in order: QX_SINGLEUSER set to exactly "1" forces single-user mode; otherwise
    // QXLOCAL, a non-empty setting 1703 or working local locking selects local mode; network mode
    // applies only when none of these holds.
    const char* single = std::getenv("QX_SINGLEUSER");
    if (single && std::strcmp(single, "1") == 0)
        SHARINGMODE = SHARING_SINGLE;
    else if (std::getenv("QXLOCAL") || !setting(1703, "", 16).empty() || LOCALLOCKINGWORKS())
        SHARINGMODE = SHARING_LOCAL;
    else
        SHARINGMODE = SHARING_NETWORK;
    // The lookups stop at the first non-empty name: setting 1701, the login name, the machine
    // name, the MACHINE variable and setting 20212. String 1500 is used last, and only in
    // single-user mode.
    if (!g_start.previous_copy) {
        set_user_name(setting(1701, "", 16));
        // The network's user is the login name here.
        if (!USERNAME[0]) set_user_name(user_name());
        if (!USERNAME[0]) {
            char machine[16];
            if (DOSMACHINENAME(machine) == 0) {
                trim_right(machine);
                set_user_name(machine);
            }
        }
        if (!USERNAME[0]) {
            // set_user_name cuts the name to 16 characters anyway.
            if (const char* m = std::getenv("MACHINE")) set_user_name(std::string(m).substr(0, 128));
        }
        if (!USERNAME[0]) set_user_name(setting(20212, "", 16));
        if (!USERNAME[0] && SHARINGMODE == SHARING_SINGLE) set_user_name(string_of(1500));
    }
    // The name is trimmed before registration so that trailing blanks from any source do not
    // become part of this copy's recorded name.
    trim_right(USERNAME);
    register_running_copy(USERNAME, INSTANCENUMBER);
}

// Only checks that the shared object exists in the program directory; it does not load the file.
bool library_present(const char* name) {
    std::string path = program_dir() + "/" + name + ".so";
    return access(path.c_str(), F_OK) == 0;
}

// Steps 13a to 13w.
void init_application() {
    g_start.minimised = g_start.show == SW_SHOWMINIMIZED || g_start.show == SW_MINIMIZE ||
                        g_start.show == SW_SHOWMINNOACTIVE;
    BEGINBUSY();
    // Any value other than exactly "1" turns MDI mode off.
    MDIMODE = setting(1677, "1", 8) == "1" ? 1 : 0;
    // The read batch is closed while the previous copy is looked up, because a stretch of batched
    // reads must not look at another copy; it is opened again afterwards.
    end_start_reads();
    RunningCopy previous;
    if (previous_running_copy(&previous)) {
        g_start.previous_copy = true;
        set_user_name(previous.user);
        // Numbers follow the previous copy, so after copy 0 this one is 1; REGISTERWINDOWCLASSES
        // may raise the number further.
        INSTANCENUMBER = uint16_t(previous.instance + 1);
    }
    begin_start_reads();
    if (uint16_t e = REGISTERWINDOWCLASSES(g_start.instance)) FATALSTARTERROR(nullptr, e);
    if (MAKEHOSTCALLBACKS(&THEHOSTCALLBACKS) || MAKEREPORTHOST(&THEREPORTHOST))
        FATALSTARTERROR(nullptr, msg::kInsufficientMemory);
    if (library_present("qxxdbf30")) LIBRARYFLAGS |= LIBF_DBASE;
    if (library_present("qxxtab30")) LIBRARYFLAGS |= LIBF_XTAB;
    if (library_present("qxqbe30")) LIBRARYFLAGS |= LIBF_QBE;
    // The shortcut table depends on MDIMODE, so MDIMODE must be read before this call.
    set_frame_accelerators(QXLOADACCELERATORS(MDIMODE ? res::kMdiShortcuts : res::kFrameShortcuts));
    CREATEAPPFONT(0);
    g_start.title = string_of(1500);
    HWNDFRAME = CreateWindow(frame_class_name(), g_start.title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                             GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                             g_start.instance, nullptr);
    if (!HWNDFRAME) FATALSTARTERROR(nullptr, msg::kCantCreateMainWindow);
    qxplat::ipc::listen(false);  // other copies reach the frame (DDE, message 0x1000)
    // The frame context was made before any window existed; it now gets the frame as both its
    // window and its output window.
    FRAMECONTEXT->window = HWNDFRAME;
    FRAMECONTEXT->output_window = HWNDFRAME;
    g_start.system_name = g_start.title;
    QXSETPROPL(HWNDFRAME, QXPROP_SYSNAME, reinterpret_cast<uintptr_t>(g_start.system_name.c_str()));
    SHOWWAITCURSOR();
    g_start.catalogue = DMLINITIALISE() != 0;
    // The icon bar is shown only when the setting is "1"; any other value hides it.
    ICONBARHIDDEN = setting(PK_ICONBAR, "1", 8) == "1" ? 0 : 1;
    // DMLINITIALISE returning 0 counts as failure here, the same as a failure of the menu-bar
    // sets.
    if (!g_start.catalogue || !INITMENUBARSETS()) FATALSTARTERROR(HWNDFRAME, msg::kInsufficientMemory);
    ShowWindow(HWNDFRAME, g_start.show);
    SETAPPTITLE(nullptr);
    if (MDIMODE) {
        HWND data = nullptr;
        // In MDI mode the first data window is made through CREATEDATAWINDOW; any error it returns
        // ends the start.
        if (uint16_t e = CREATEDATAWINDOW(&data, 0, 0)) FATALSTARTERROR(HWNDFRAME, e);
        ShowWindow(data, SW_SHOWNORMAL);
        UpdateWindow(data);
        SetFocus(data);
    }
    // The bars: the status bar when the Panel setting shows it.
    std::string panel = setting(PK_PANEL, "1,1", 8);
    if (panel.size() < 3 || panel[2] == '1') SHOWSTATUSBAR(2);
    if (panel.empty() || panel[0] == '1') SHOWSELECTIONBAR(2);
    // The text area that prepare freed is made here again, now sized for the frame.
    if (init_text_area(FRAMECONTEXT, text_area_lines())) FATALSTARTERROR(HWNDFRAME, msg::kInsufficientMemory);
    FRAMECONTEXT->text.caret.window = HWNDFRAME;
    RELAYOUTWINDOW(HWNDFRAME, nullptr);
    CLEARCURRENTTEXTAREA();
    if (!MDIMODE) {
        // Without MDI, one child window with DATAWINDOW_ID fills the free client area left by the
        // bars.
        RECT r = free_client_rect();
        HWND data = CreateWindow("QXV3CHILDCLASS", g_start.title.c_str(), WS_CHILD | WS_HSCROLL | WS_VSCROLL, r.left,
                                 r.top, r.right - r.left, r.bottom - r.top, HWNDFRAME,
                                 reinterpret_cast<HMENU>(uintptr_t(DATAWINDOW_ID)), g_start.instance, nullptr);
        if (!data) FATALSTARTERROR(HWNDFRAME, msg::kInsufficientMemory);
        ShowWindow(data, SW_SHOWNORMAL);
        UpdateWindow(data);
        SetFocus(data);
    }
    uint32_t version = GetVersion();
    // The top byte of the version holds the major number and the next byte the minor number. A
    // system reporting 3.20 fails this check, while 3.30 and 4.0 pass.
    uint8_t dos_major = uint8_t(version >> 24), dos_minor = uint8_t(version >> 16);
    if (dos_major < 3 || (dos_major == 3 && dos_minor < 30))
        FATALSTARTERROR(HWNDFRAME, msg::kDosVersion33OrHigherRequired);
    if (uint16_t e = qx::exchange::init_import_export()) FATALSTARTERROR(HWNDFRAME, e);
    decide_sharing_and_user();
    RegisterClipboardFormat("QXCLIPFLD");
    BEGINBUSY();
}

// Step 24: the start directory, from the Start preference or the directory
// of the word naming what to open.
void choose_start_directory() {
    // The Start preference (up to 66 characters) is the default; the directory part of the word
    // naming what to open replaces it when that part is non-empty.
    std::string dir = setting(1606, "", 66);
    if (g_start.line.has_open_word) {
        char part[80] = {};
        // A non-zero return from PATHSPLIT is reported as a name that is too long, citing at most
        // 80 characters of the word.
        if (PATHSPLIT(g_start.line.open_word.c_str(), part, nullptr, nullptr, nullptr))
            raise_error(g_start.line.open_word.substr(0, 80).c_str(), msg::kNameTooLong);
        if (part[0]) dir = part;
    }
    // The directory is changed only when DOSTESTFILE returns non-zero for START.QXP and a
    // directory was chosen; a failed change raises an error.
    if (DOSTESTFILE("START.QXP") != 0 && !dir.empty()) {
        if (PATHCHANGEDIR(dir.c_str())) raise_error(dir.c_str(), msg::kCantAccessDirectory);
    }
    // The directory recorded is the current one after any change, so it is set even when nothing
    // was changed.
    char cur[80] = {};
    PATHCURDIR(cur);
    g_start.start_dir = cur;
}

// Steps 12 to 25, under the start-up's trap.
void start_body(void*) {
    // Runs under run_trapped in start_up, so every raise_error here, including the one from
    // FATALSTARTERROR, unwinds back to start_up with its code.
    MIGRATESETTINGS();
    if (uint16_t e = qx::objects::init_object_model()) raise_error(nullptr, e);
    init_application();
    if (HWNDFRAME) {
        SetWindowText(HWNDFRAME, g_start.title.c_str());
        // The property points at the LOCKUSERNAME buffer itself, so names stored later by
        // set_lock_user_name are seen without setting the property again.
        QXSETPROPL(HWNDFRAME, QXPROP_INUSENAME, reinterpret_cast<uintptr_t>(LOCKUSERNAME));
    }
    // The batch ends before locking is set up, since logging on involves other copies.
    end_start_reads();
    if (uint16_t e = set_up_locking(g_start.line.lock_directory.c_str(), 2)) raise_error(nullptr, e);
    FRAMECONTEXT->flags |= WCF_STARTED;
    // Data windows made before the log-on get their clients now: a window
    // without one would lock through another copy's client.
    for (LISTNODE* n = WINDOWLIST.first; n && locking_set_up(); n = n->next) {
        auto* c = reinterpret_cast<WINDOWCONTEXT*>(n);
        if (c == FRAMECONTEXT || (c->reserved[0] & WCR_LOCKCLIENT)) continue;
        open_window_lock_client(c);
        if (!(c->reserved[0] & WCR_LOCKCLIENT))
            raise_error(nullptr, msg::kTooManyConcurrentUsagesCloseAViewWindow);
    }
    BLOCKCACHE* cache = nullptr;
    // The cache is created with bounds 100 and 1000 and the -c switch's value (9 by default); any
    // failure is reported as insufficient memory.
    if (BLKCREATECACHE(100, 1000, g_start.line.cache, &MAINSESSION->cache_word, &cache))
        raise_error(nullptr, msg::kInsufficientMemory);
    // Reads in storage order and appended blocks go in runs of pages, one
    // transfer each (the cache keeps the settings when it is resized).
    cache->run_pages = 16;
    cache->write_run_pages = 16;
    MAINSESSION->cache = cache;
    // A new batch covers the reads of preferences, history and recent-file lists up to the start
    // directory.
    begin_start_reads();
    LOADPREFERENCES();
    qx::interp::reset_command_history();
    LOADCOMMANDHISTORY();
    CHECKLIBRARYVERSIONS();
    // Three recent lists, one per slot of RECENTFILES: files, text and programs, each read from
    // its own first key.
    LOADMRULIST(&RECENTFILES[0], PK_MRUFILE1, 0);
    LOADMRULIST(&RECENTFILES[1], PK_TXMRUFILE1, 1);
    LOADMRULIST(&RECENTFILES[2], PK_PGMRUFILE1, 2);
    REGISTERIMAGETYPES();
    LOADIMAGEREADERS();
    if (uint16_t e = qx::editors::init_ole()) raise_error(nullptr, e);
    choose_start_directory();
    end_start_reads();
    ENGINECALLBACKS();
    SHOWNORMALCURSOR();
}

// Steps 7 to 10: memory, lists, the frame's context, the interpreter and
// the main session. False when the program cannot start.
bool prepare() {
    // The five sub-heaps are created in order; the first failure returns false, and start_up's
    // shut_down then destroys those already made, because it destroys only handles that are
    // non-zero.
    const uint16_t chunks[5] = {8000, 8000, 4000, 4000, 1024};
    SUBHEAP* heaps[5] = {&MAINHEAP, &FILELISTHEAP, &SHELLHEAPS[0], &SHELLHEAPS[1], &SHELLHEAPS[2]};
    for (int i = 0; i < 5; ++i)
        if (SUBHEAPCREATE(heaps[i], chunks[i], 0)) return false;
    void* block = nullptr;
    if (SUBHEAPALLOC(MAINHEAP, 4004, &block) || !block) return false;
    // The form context of the default form instance.
    DEFAULTFORMCONTEXT = GETFORMCONTEXT(nullptr, MAINHEAP);
    if (!DEFAULTFORMCONTEXT) return false;
    qx::objects::install_form_callbacks(DEFAULTFORMCONTEXT);
    if (!qx::formview::init_form_defaults(DEFAULTFORMCONTEXT)) return false;
    // List nodes are zero-filled blocks of WINDOWCONTEXT size taken from MAINHEAP, which is why
    // code elsewhere can cast each LISTNODE to a WINDOWCONTEXT.
    if (LISTINIT(&WINDOWLIST, sizeof(WINDOWCONTEXT), LIST_ZEROFILL, MAINHEAP)) return false;
    CURWINDOW = nullptr;
    FRAMECONTEXT = new_window_context(nullptr, 2);
    if (!FRAMECONTEXT) return false;
    free_text_area(FRAMECONTEXT);  // made again once the frame exists
    FRAMECONTEXT->view = WCV_RECORD;
    // Until a data window exists, the current and active contexts are both the frame's.
    CURWINDOW = ACTIVEWINDOW = FRAMECONTEXT;
    if (qx::interp::init_interpreter() || qx::objects::init_mail()) return false;
    if (qx::fe::session_create(&MAINSESSION)) return false;
    // The default separators are a period for decimals, a comma for thousands and a leading "$"
    // for currency.
    MAINSESSION->seps.decimal = '.';
    MAINSESSION->seps.thousands = ',';
    std::strcpy(MAINSESSION->seps.currency, "$");
    MAINSESSION->seps.currency_after = 0;
    INITDATESTRINGS();
    return true;
}

}  // namespace

bool start_up(HINSTANCE instance, const char* command_line, int show) {
    g_start.start_ticks = GetTickCount();
    g_start.instance = instance;
    g_start.line = parse_command_line(command_line);
    g_start.show = start_show_command(g_start.line, show);
    g_start.failed = true;
    // A failure here returns before anything has been made, so no shut_down is needed.
    if (QXLOADMENU(0) != reinterpret_cast<HMENU>(uintptr_t(1))) return false;
    // Asks for a 64-message queue and then smaller sizes down to 1; if none is accepted the loop
    // simply ends and the start goes on.
    for (int size = 64; size > 0 && !SetMessageQueue(size); --size) {
    }
    UISTATEWORD = UI_MENUSON;
    // The destructor closes any open read batch on every return from start_up, including the
    // failure paths.
    struct EndReads {
        ~EndReads() { end_start_reads(); }
    } end_reads;
    begin_start_reads();
    if (!prepare()) {
        shut_down();
        return false;
    }
    // A zero result means start_body completed. Code 1024 comes from FATALSTARTERROR, which has
    // already shown its box; any other code gets an error box unless a fatal box was shown.
    uint16_t caught = qx::interp::run_trapped(TRAP_CALLBACK, start_body, nullptr);
    if (caught) {
        if (caught != 1024 && !g_start.fatal_shown) ERRORBOX(QXGETERRORTEXT(), caught);
        APPSHUTDOWN();
        shut_down();
        return false;
    }
    g_start.failed = false;
    // From here on start_ticks holds the duration of the start in ticks.
    g_start.start_ticks = GetTickCount() - g_start.start_ticks;
    return true;
}

// Works on a partly made start, because each step checks its own handle, pointer or flag, and it
// can be called more than once.
void shut_down() {
    flush_text_mirror();
    qx::objects::end_object_model();
    qxplat::ipc::stop();
    if (HWNDFRAME && IsWindow(HWNDFRAME)) DestroyWindow(HWNDFRAME);
    HWNDFRAME = HWNDMDICLIENT = HWNDSTATUSBAR = nullptr;
    free_title_groups();
    FREEALLMENUBARS(1);
    HWNDICONBAR = HWNDSELECTIONBAR = 0;
    qx::interp::free_select_query();
    qx::exchange::free_all_buffers();
    // The files still open (the frame's context) close before locking ends.
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next) close_context_files(reinterpret_cast<WINDOWCONTEXT*>(n));
    end_locking();
    while (WINDOWLIST.first) free_window_context(reinterpret_cast<WINDOWCONTEXT*>(WINDOWLIST.first));
    FRAMECONTEXT = CURWINDOW = ACTIVEWINDOW = nullptr;
    // Runs under catch_errors so that an error while freeing the report form does not stop the
    // rest of the shutdown.
    if (REPORTFORM) qx::interp::catch_errors(TRAP_CALLBACK, [] { FREEFORMINSTANCE(&REPORTFORM); });
    qx::formview::end_form_defaults();
    if (DEFAULTFORMCONTEXT) RELEASEFORMCONTEXT(DEFAULTFORMCONTEXT);
    DEFAULTFORMCONTEXT = nullptr;
    qx::exchange::done_import_export();
    if (MAINSESSION) qx::fe::session_destroy(MAINSESSION);
    MAINSESSION = nullptr;
    qx::interp::evaluator_callbacks();  // the evaluator forgets the session and the window
    if (g_start.catalogue) DMLTERMINATE();
    DELETEAPPFONTS();
    unregister_running_copy();
    if (g_start.frame_registered) UnregisterClass(frame_class_name(), g_start.instance);
    if (g_start.child_registered) UnregisterClass("QXV3CHILDCLASS", g_start.instance);
    if (g_start.icon_registered) UnregisterClass("QXV3ICONCLASS", g_start.instance);
    if (g_start.ruler_registered) unregister_ruler_class(g_start.instance);
    // The heaps are destroyed last, after everything allocated in them, and zeroed so that a
    // repeated call skips them.
    for (SUBHEAP* h : {&MAINHEAP, &FILELISTHEAP, &SHELLHEAPS[0], &SHELLHEAPS[1], &SHELLHEAPS[2]}) {
        if (*h) SUBHEAPDESTROY(*h);
        *h = 0;
    }
    // The list head is cleared because its nodes lived in MAINHEAP, which has just been destroyed.
    WINDOWLIST = LISTHEAD{};
    THEREPORTHOST = nullptr;
    THEHOSTCALLBACKS = nullptr;
    g_start.frame_registered = g_start.child_registered = g_start.icon_registered = false;
    g_start.ruler_registered = g_start.catalogue = false;
}

void set_edition(uint16_t edition) {
    EDITION = edition;
}

bool start_failed() {
    return g_start.failed;
}

const std::string& start_directory() {
    return g_start.start_dir;
}

const CommandLine& start_command_line() {
    return g_start.line;
}

// Shuts down first, because shut_down relies on the flags in g_start that are then replaced by
// defaults; the globals are reset to the same values the state file starts with.
void reset_shell() {
    shut_down();
    g_start = Start{};
    reset_message_loop();
    reset_top_level();
    reset_error_boxes();
    reset_keys();
    reset_layout();
    reset_windows();
    reset_help_state();
    reset_frame();
    qx::editors::reset_editor();
    reset_ruler();
    reset_editor_menus();
    reset_contexts();
    reset_prefs();
    reset_output();
    reset_utility_hooks();
    reset_sysinfo();
    reset_printing();
    set_text_mirror(nullptr);
    set_library_checks(nullptr, 0);
    set_frame_accelerators(nullptr);
    reset_menu_state();
    reset_icon_bars();
    EDITION = EDITION_FULL;
    MDIMODE = 1;
    SHARINGMODE = SHARING_SINGLE;
    std::memset(USERNAME, 0, sizeof USERNAME);
    INSTANCENUMBER = 0;
    LIBRARYFLAGS = 0;
    DOSERROR = 0;
    UISTATEWORD = 0;
    QUERYOPTIONS = 0;
    HWNDOWNER = nullptr;
    HELPCONTEXT = 0;
    MESSAGEOPTIONS = MESSAGEBELLS = 0;
    PROGRAMOPTIONS = 1;
}

}  // namespace qx::shell

using namespace qx::shell;

extern "C" {

// A ProgramEnd exception carries the exit code through program_end_code. shut_down runs on both
// the normal path and the exception path; a start-up failure returns 0 after start_up has cleaned
// up.
int WINMAIN(HINSTANCE instance, HINSTANCE, const char* command_line, int show) {
    if (!start_up(instance, command_line, show)) return 0;
    int code = 0;
    try {
        code = run_top_level();
    } catch (const ProgramEnd& end) {
        code = program_end_code(end.code);
    }
    // Ended by a signal: what closing the frame does first (the programs,
    // channels and windows with their files closed), without questions.
    if (qxplat::end_requested()) qx::interp::run_trapped(TRAP_CALLBACK, [](void*) { APPSHUTDOWN(); }, nullptr);
    shut_down();
    return code;
}

// When RegisterClass fails, INSTANCENUMBER is raised and frame_class_name() is asked again; the
// function gives up once the number reaches 100.
uint16_t REGISTERWINDOWCLASSES(HINSTANCE instance) {
    WNDCLASS wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = QXWNDPROC;
    wc.cbWndExtra = sizeof(void*);
    wc.hInstance = instance;
    wc.hIcon = QXLOADICON(15800);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    // A frame class of that name in use: the copy takes the next number.
    for (;;) {
        wc.lpszClassName = frame_class_name();
        if (RegisterClass(&wc)) break;
        if (++INSTANCENUMBER >= 100) return qx::msg::kCantRegisterWindowClasses;
    }
    g_start.frame_registered = true;
    // The class table lives in this process only, so every copy registers
    // the data windows' class of its own.
    WNDCLASS child;
    child.style = CS_DBLCLKS;
    child.lpfnWndProc = QXCHILDPROC;
    child.cbWndExtra = sizeof(void*);
    child.hInstance = instance;
    child.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    child.lpszClassName = "QXV3CHILDCLASS";
    // If the child class is already registered, GetClassInfo accepts it; child_registered then
    // stays false, so shut_down leaves that class alone.
    if (RegisterClass(&child)) {
        g_start.child_registered = true;
    } else {
        WNDCLASS existing;
        if (!GetClassInfo(instance, "QXV3CHILDCLASS", &existing)) return qx::msg::kCantRegisterWindowClasses;
    }
    // The icon window that stands for a data window.
    WNDCLASS icon = child;
    icon.lpfnWndProc = QXICONPROC;
    icon.lpszClassName = "QXV3ICONCLASS";
    if (RegisterClass(&icon)) g_start.icon_registered = true;
    if (register_ruler_class(instance)) g_start.ruler_registered = true;
    return 0;
}

void FATALSTARTERROR(HWND owner, uint16_t number) {
    MessageBeep(0);
    char text[81];
    QXLOADSTRING(number, text, sizeof text);
    // Before init_application sets the title, string 1500 serves as the box's title.
    std::string title = g_start.title.empty() ? string_of(1500) : g_start.title;
    MessageBox(owner, text, title.c_str(), MB_ICONHAND | MB_OK | MB_TASKMODAL);
    g_start.fatal_shown = true;
    // Code 1024 tells start_up that the failure was already shown.
    raise_error(nullptr, 1024);
}

HFONT CREATEAPPFONT(uint16_t attributes) {
    // Only the three low bits count, so 9 gives the same underlined font as 1, and 6 gives a bold
    // italic font in slot 6.
    attributes &= 7;
    if (g_start.fonts[attributes]) return g_start.fonts[attributes];
    LOGFONT lf{};
    lf.lfHeight = 16;
    std::strcpy(lf.lfFaceName, "System");
    lf.lfUnderline = (attributes & 1) ? 1 : 0;
    lf.lfWeight = (attributes & 2) ? 700 : 400;
    lf.lfItalic = (attributes & 4) ? 1 : 0;
    g_start.fonts[attributes] = CreateFontIndirect(&lf);
    return g_start.fonts[attributes];
}

void DELETEAPPFONTS(void) {
    for (HFONT& f : g_start.fonts) {
        // Each slot is cleared after deletion, so a later CREATEAPPFONT call makes its font again.
        if (f) DeleteObject(f);
        f = nullptr;
    }
}

void ENGINECALLBACKS(void) {
    if (!MAINSESSION) return;
    char logic[9] = {};
    // Reads at most 8 characters. logic_chars receives the upper-case forms followed by the
    // lower-case forms, so "ab" becomes "ABab", terminated after 2n characters.
    QXLOADSTRING(3002, logic, sizeof logic);
    size_t n = std::strlen(logic);
    for (size_t i = 0; i < n; ++i) {
        MAINSESSION->logic_chars[i] = char(std::toupper(uint8_t(logic[i])));
        MAINSESSION->logic_chars[n + i] = char(std::tolower(uint8_t(logic[i])));
    }
    MAINSESSION->logic_chars[2 * n] = 0;
    // The date texts of the window utilities, each cut to its slot.
    DATENAMES& names = MAINSESSION->date_names;
    // A slot keeps its earlier text when GETDATESTRING fails; otherwise at most size-1 characters
    // are copied and the terminator is written after them.
    auto take = [](char* slot, size_t size, uint16_t kind, uint16_t n) {
        char text[16] = {};
        if (!GETDATESTRING(text, kind, n)) return;
        const size_t length = strnlen(text, size - 1);
        std::memcpy(slot, text, length);
        slot[length] = 0;
    };
    // There are 13 month slots; slot i receives month i+1, and the 7 weekday slots are filled the
    // same way.
    for (uint16_t i = 0; i < 13; ++i) {
        take(names.month[i], sizeof names.month[i], QXDATE_MONTH, uint16_t(i + 1));
        take(names.short_month[i], sizeof names.short_month[i], QXDATE_SHORTMONTH, uint16_t(i + 1));
    }
    for (uint16_t i = 0; i < 7; ++i) take(names.weekday[i], sizeof names.weekday[i], QXDATE_DAY, uint16_t(i + 1));
    // The session is pointed at the current window's lock client only when a current window
    // exists.
    if (CURWINDOW) MAINSESSION->client_ptr = &CURWINDOW->lock_client;
    qx::records::install_engine_callbacks(MAINSESSION);
    qx::interp::evaluator_callbacks();
}

}  // extern "C"
