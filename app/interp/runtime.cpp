// The run-time core: evaluator callbacks under their own traps, the crunch
// wrappers, the window files' flush and close, QUIT and APPSHUTDOWN, and the
// entries that put the events and the shutdown behind the shell's port.
#include "interp/runtime.h"

#include <cmath>
#include <cstring>
#include <string>

#include "formview/filelayer.h"
#include "formview/fvstate.h"
#include "interp/channels.h"
#include "interp/comms.h"
#include "interp/context.h"
#include "interp/evaluator.h"
#include "interp/events.h"
#include "interp/executor.h"
#include "interp/flow.h"
#include "interp/interp.h"
#include "interp/keys.h"
#include "interp/runctl.h"
#include "interp/services.h"
#include "interp/variables.h"
#include "interp/varstmts.h"
#include "qx/errortext.h"
#include "qx/exprcrunch.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/fe_storage.h"
#include "qx/outwin.h"
#include "qx/tokens.h"
#include "qx/util_dos.h"
#include "qxplat/user.h"
#include "shell/context.h"
#include "shell/hostsvc.h"
#include "shell/msgloop.h"
#include "shell/runport.h"
#include "shell/shellstate.h"

namespace qx::interp {

RuntimeHooks g_runtime_hooks{};
bool g_no_prompt = false;

namespace {

bool g_shut_down = false;

// The virtual key of a key command, for EVENTDEFAULT's key-down message.
uint8_t virtual_key_of(uint16_t code) {
    using namespace qxplat;
    static const struct {
        uint16_t code;
        uint8_t vk;
    } kKeys[] = {{433, VK_LEFT}, {434, VK_RIGHT}, {435, VK_UP},   {436, VK_DOWN},  {437, VK_PRIOR},
                 {438, VK_NEXT}, {441, VK_DELETE}, {442, VK_END}, {444, VK_INSERT}, {445, VK_HOME}};
    if (code >= 464 && code <= 473) return static_cast<uint8_t>(VK_F1 + (code - 464));
    for (const auto& k : kKeys)
        if (k.code == code) return k.vk;
    return 0;
}

// --- The shell's port --------------------------------------------------------

bool port_pending_events() {
    if (g_run.program_running) return false;
    bool ran = false;
    while (POLLEVENTS() > 0) ran = true;
    return ran;
}

bool port_key_events_enabled() { return (g_active_events & EVB_KEY) != 0; }

void port_queue_key(uint16_t key) { QUEUEKEYEVENT(key, virtual_key_of(key), 0); }

bool port_queue_panel(uint16_t code) { return QUEUEPANELEVENT(code) != 0; }

bool port_queue_mouse(uint16_t button) {
    const uint32_t at = qxplat::GetMessagePos();
    qxplat::POINT p{static_cast<int16_t>(at & 0xFFFF), static_cast<int16_t>(at >> 16)};
    WINDOWCONTEXT* w = current_window();
    if (w && w->window) qxplat::ScreenToClient(w->window, &p);
    return QUEUEMOUSEEVENT(button, static_cast<uint16_t>(p.x), static_cast<uint16_t>(p.y), 0) != 0;
}

bool port_queue_timer() { return QUEUETIMEREVENT() != 0; }

void port_end_menu_command() { ENDMENUCOMMAND(g_run.procedure_depth); }

uint16_t (*g_previous_init)() = nullptr;
void (*g_previous_callbacks)() = nullptr;

uint16_t port_init_interpreter() {
    if (g_previous_init)
        if (uint16_t err = g_previous_init()) return err;
    return INITEVENTTABLE(EVB_NOPROGRAM);
}

void port_evaluator_callbacks() {
    if (g_previous_callbacks) g_previous_callbacks();
    EVALCONTEXT& c = g_eval;
    c.cbiget = CBIGETCALLBACK;
    c.sql_error = SQLERRCALLBACK;
    c.free_memory = GAVAILCALLBACK;
    c.program_open = PRGOPNCALLBACK;
    c.set_date_format = SETDBASECALLBACK;
    c.disk_space = DISKSPCCALLBACK;
}

// --- The file layer's hooks ------------------------------------------------

void wait_hundredths(uint16_t hundredths) { WAITCENTISECONDS(hundredths); }

uint16_t flush_file_hook(FILEOBJECT* file) {
    return catch_errors(TRAP_CALLBACK, [file] { FLUSHFILE(file); });
}

struct HookRegistration {
    HookRegistration() { g_hooks.flush_window_files = FLUSHWINDOWFILES; }
} g_hook_registration;

// Every open program closed (the last one is kept, emptied).
void close_all_programs() {
    LISTHEAD* list = program_list();
    for (uint32_t n = list ? list->count : 0; n > 0; --n)
        CLOSEPROGRAM(reinterpret_cast<PROGRAMRECORD*>(list->first));
}

}  // namespace

void install_runtime() {
    qx::shell::RunPort& p = qx::shell::run_port();
    p.reset_events = RESETEVENTS;
    p.end_menu_command = port_end_menu_command;
    p.pending_events = port_pending_events;
    p.key_events_enabled = port_key_events_enabled;
    p.queue_key_event = port_queue_key;
    p.queue_menu_command = QUEUEMENUCOMMAND;
    p.queue_panel_event = port_queue_panel;
    p.queue_mouse_event = port_queue_mouse;
    p.queue_timer_event = port_queue_timer;
    p.app_shutdown = APPSHUTDOWN;
    if (p.init_interpreter != port_init_interpreter) {
        g_previous_init = p.init_interpreter;
        p.init_interpreter = port_init_interpreter;
    }
    if (p.evaluator_callbacks != port_evaluator_callbacks) {
        g_previous_callbacks = p.evaluator_callbacks;
        p.evaluator_callbacks = port_evaluator_callbacks;
    }
    qx::formview::g_hooks.wait_centiseconds = wait_hundredths;
    qx::formview::g_hooks.flush_file = flush_file_hook;
    qx::formview::g_hooks.prompts_suppressed = [] { return g_no_prompt; };
    g_variable_hooks.restore_data = restore_data;
    g_shut_down = false;
}

}  // namespace qx::interp

using namespace qx::interp;

uint16_t CBIGETCALLBACK(FIELDREC* field, const DMLVALUE* key, uint16_t mode, uint16_t flags, int16_t* out) {
    return catch_errors(TRAP_CALLBACK, [&] {
        *out = 0;
        if (!field || !field->file || !key) RAISEERROR(41);
        FILEOBJECT* file = field->file;
        INDEXREC* index = field->index;
        if (!index) FIELDERROR(field, 7);
        if (file->share & SH_SQL) RAISEERROR(454);
        DMLVALUE value = *key;
        std::string text;
        if (value.type == DML_TEXT) {
            text.assign(value.v.str.text ? value.v.str.text : "", value.v.str.len);
            value.v.str.text = text.data();
        }
        VALUETOFIELDTYPE(&value, field);
        uint8_t bytes[KEYIMAGE_MAX + 1] = {};
        KEYIMAGE image{0, bytes};
        if (file->session) file->session->error_text[0] = 0;
        if (uint16_t e = FILEKEYFROMVALUE(index, &value, &image)) qx::formview::raise_file_error(file, e);
        bool found = qx::formview::index_holds_key(index, &image);
        if (mode == CBI_READ) {
            // Only a key that is there moves the file: a miss leaves the record.
            const uint32_t read = 0x10000u | ((flags & CBI_LOCK) ? uint32_t(RD_LOCK) : 0u);
            if (found) found = READRECORD(file, index, &image, read) != 0;
            file->host.interp_flags =
                uint8_t(found ? file->host.interp_flags | FHI_FOUND : file->host.interp_flags & ~FHI_FOUND);
        }
        *out = found ? -1 : 0;
    });
}

uint16_t SQLERRCALLBACK(char* buffer) {
    if (buffer) buffer[0] = 0;
    return g_runtime_hooks.sql_error ? g_runtime_hooks.sql_error(buffer) : 0;
}

uint32_t GAVAILCALLBACK(void) { return GETFREEMEMORY(); }

int16_t PRGOPNCALLBACK(const char* name) { return FINDOPENPROGRAM(name) ? -1 : 0; }

uint16_t SETDBASECALLBACK(const char* text, DATEFORMAT* out) {
    uint16_t result = 0;
    const uint16_t caught = catch_errors(TRAP_CALLBACK, [&] { result = SETDATEFORMATTEXT(out, text); });
    return caught ? caught : result;
}

uint16_t DISKSPCCALLBACK(uint32_t* out, uint16_t drive) {
    uint32_t high = 0;
    uint32_t free_bytes = 0;
    if (uint16_t err = DOSDISKFREE(drive, &high, &free_bytes)) {
        set_last_dos_error(err);
        *out = 0;
        return 13;
    }
    *out = high ? 0xFFFFFFFFu : free_bytes;
    return 0;
}

void CRUNCHEXPR(const char* text, char* destination, uint16_t mode) {
    uint16_t length = 0;
    QXSETERRORTEXT(nullptr, 0);
    WINDOWCONTEXT* w = current_window();
    const uint16_t err = EXVCRUNCH(report_host(), text, destination, &length, mode, w ? w->current_file : nullptr,
                                   kLineBufferSize);
    if (err) {
        const char* message = QXGETERRORTEXT();
        RAISEERRORTEXT(message && message[0] ? message : nullptr, err);
    }
}

uint16_t UNCRUNCHEXPR(const char* code, char* destination) {
    uint16_t length = 0;
    EXUNCRUN(code, destination, &length);
    return length;
}

uint16_t FLUSHFILE(FILEOBJECT* file) {
    if (uint16_t err = FILEFLUSH(file)) RAISEFILEERROR(err);
    return 0;
}

void FLUSHWINDOWFILES(void) {
    WINDOWCONTEXT* w = current_window();
    if (!w) return;
    UNLOCKALLRECORDS();
    for (LISTNODE* n = w->open_files.first; n;) {
        LISTNODE* next = n->next;
        auto* file = reinterpret_cast<FILEOBJECT*>(n);
        if (file->state == FS_READY) FLUSHFILE(file);
        else CLOSEDBFILE(file, 0, 1);
        n = next;
    }
}

void CLOSEWINDOWFILES(uint16_t ask) {
    WINDOWCONTEXT* w = current_window();
    if (!w) return;
    FLUSHWINDOWFILES();
    if ((w->view & WCV_FORM) && qx::formview::g_hooks.close_form) qx::formview::g_hooks.close_form(w, ask ? 1 : 0);
    if (!w->window && qx::formview::g_hooks.set_window_titles) qx::formview::g_hooks.set_window_titles();
    while (w->open_files.first) CLOSEDBFILE(reinterpret_cast<FILEOBJECT*>(w->open_files.first), 0, 1);
}

void CLOSEALLWINDOWS(uint16_t ask) {
    for (bool fresh : {false, true})
        if (const qxplat::HWND owner = output_window_owner(fresh)) DESTROYOUTPUTWINDOW(owner, nullptr);
    WINDOWCONTEXT* current = CURWINDOW;
    if (current && current->window) {
        CLOSEWINDOWFILES(1);
        if (qx::formview::g_hooks.close_report_form) qx::formview::g_hooks.close_report_form(current, 1);
    }
    if (MDIMODE && HWNDMDICLIENT) {
        for (LISTNODE* n = WINDOWLIST.first; n;) {
            LISTNODE* next = n->next;
            auto* c = reinterpret_cast<WINDOWCONTEXT*>(n);
            if (c != FRAMECONTEXT && c != current && c->window) {
                if (ask) qxplat::SendMessage(c->window, qxplat::WM_SYSCOMMAND, qxplat::SC_CLOSE, 0);
                else
                    qxplat::SendMessage(HWNDMDICLIENT, qxplat::WM_MDIDESTROY,
                                        reinterpret_cast<qxplat::WPARAM>(c->window), 0);
            }
            n = next;
        }
    }
    if (current && current != CURWINDOW) ACTIVATEWINDOWCONTEXT(current);
}

void QUITSTATEMENT(void) {
    RESETRUNSTATE(1);
    if (HWNDFRAME) qxplat::PostMessage(HWNDFRAME, qxplat::WM_CLOSE, 0, 0);
}

void APPSHUTDOWN(void) {
    if (g_shut_down) return;
    RESETEVENTS(0);
    g_run.pending_events = 0;
    if (!g_runtime_hooks.stop_recording || !g_runtime_hooks.stop_recording()) close_all_programs();
    RESETOUTPUTCHANNEL();
    RESETINPUTCHANNEL();
    if (g_runtime_hooks.editors_may_close && !g_runtime_hooks.editors_may_close())
        RAISEERROR(ERR_SILENT | 11);
    g_shut_down = true;
    if (FRAMECONTEXT && CURWINDOW != FRAMECONTEXT) ACTIVATEWINDOWCONTEXT(FRAMECONTEXT);
    if (g_runtime_hooks.release_subsystems) g_runtime_hooks.release_subsystems();
    CLOSEALLWINDOWS(0);
    RESETPROCEDURES();
    CLEARVARS(global_variables());
    CLEARKEYS();
    SHOWWAITCURSOR();
}

namespace {

const StatementRegistration g_quit(TK_QUIT, QUITSTATEMENT);

}  // namespace
