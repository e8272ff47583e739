// The run-time core: evaluator callbacks under their own traps, the crunch
// wrappers, the window files' flush and close, QUIT and APPSHUTDOWN, and the
// entries that put the events and the shutdown behind the shell's port.
#include "interp/runtime.h"

#include <cmath>
#include <cstring>
#include <string>

#include "editors/editors.h"
#include "objects/objects.h"
#include "records/records.h"
#include "formview/formview.h"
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
#include "qx/msgnum.h"
#include "qx/errortext.h"
#include "qx/exprcrunch.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "qx/fe_storage.h"
#include "qx/outwin.h"
#include "qx/tokens.h"
#include "qx/util_dos.h"
#include "qxplat/user.h"
#include "qx/appstate.h"
#include "editors/editors.h"
#include "objects/objects.h"
#include "exchange/exchange.h"
#include "interp/dde.h"
#include "interp/extlib.h"
#include "interp/dialogstmt.h"
#include "interp/seams.h"
#include "interp/shellport.h"

namespace qx::interp {

// Not read by any function in this file.
bool g_no_prompt = false;

namespace {

// Set by APPSHUTDOWN only after the editors agree to close, so a second call returns at once,
// while a refused shutdown can run again; reset_runtime clears it.
bool g_shut_down = false;

// Every open program closed (the last one is kept, emptied).
void close_all_programs() {
    // The count is read once, before the loop, and the list's head is closed on each pass, so the
    // loop runs exactly that many times whatever CLOSEPROGRAM does to the links.
    LISTHEAD* list = program_list();
    for (uint32_t n = list ? list->count : 0; n > 0; --n)
        CLOSEPROGRAM(reinterpret_cast<PROGRAMRECORD*>(list->first));
}

}  // namespace

void reset_runtime() { g_shut_down = false; }

uint16_t flush_file_trapped(FILEOBJECT* file) {
    // FLUSHFILE reports a failure only by raising, so the caught message number is the only error
    // this returns.
    return catch_errors(TRAP_CALLBACK, [file] { FLUSHFILE(file); });
}

void release_subsystems() {
    qx::editors::close_menu_editors();
    qx::editors::release_image_windows();
    qx::exchange::close_sql_connections();
    COMCLOSE();
    qx::objects::end_mail();
    UNREGISTERFUNCTIONS(nullptr);
}

}  // namespace qx::interp

using namespace qx::interp;

// *out is zeroed first inside the trap, so any error raised later leaves it at 0 while the message
// number is returned.
uint16_t CBIGETCALLBACK(FIELDREC* field, const DMLVALUE* key, uint16_t mode, uint16_t flags, int16_t* out) {
    return catch_errors(TRAP_CALLBACK, [&] {
        *out = 0;
        if (!field || !field->file || !key) RAISEERROR(qx::msg::kInvalidParameter);
        FILEOBJECT* file = field->file;
        INDEXREC* index = field->index;
        if (!index) FIELDERROR(field, qx::msg::kThisActionRequiresAnIndex);
        if (file->share & SH_SQL) RAISEERROR(qx::msg::kNotSupportedOnOdbcFiles);
        // The key is converted in a local copy, and a text key's characters are first copied into
        // a local string (a null text reads as empty), so the conversion works on storage this
        // call owns.
        DMLVALUE value = *key;
        std::string text;
        if (value.type == DML_TEXT) {
            text.assign(value.v.str.text ? value.v.str.text : "", value.v.str.len);
            value.v.str.text = text.data();
        }
        VALUETOFIELDTYPE(&value, field);
        uint8_t bytes[KEYIMAGE_MAX + 1] = {};
        KEYIMAGE image{0, bytes};
        // The session's error text is emptied before the key is built, so text found there after a
        // failure belongs to this call.
        if (file->session) file->session->error_text[0] = 0;
        if (uint16_t e = FILEKEYFROMVALUE(index, &value, &image)) qx::records::raise_file_error(file, e);
        // The index is asked through a cursor of its own (the dBASE driver's
        // indexes through their own place).
        bool found = (file->share & SH_DBASE) ? qx::records::index_holds_key(index, &image)
                                              : qx::formview::cursor_holds_key(index, &image);
        if (mode == CBI_READ) {
            // Only a key that is there moves the file: a miss leaves the record.
            const uint32_t read = 0x10000u | ((flags & CBI_LOCK) ? uint32_t(RD_LOCK) : 0u);
            // FHI_FOUND is set or cleared to match the outcome, so a read that fails clears it
            // even when the key was in the index.
            if (found) found = READRECORD(file, index, &image, read) != 0;
            file->host.interp_flags =
                uint8_t(found ? file->host.interp_flags | FHI_FOUND : file->host.interp_flags & ~FHI_FOUND);
        }
        *out = found ? -1 : 0;
    });
}

uint16_t SQLERRCALLBACK(char* buffer) {
    if (buffer) buffer[0] = 0;
    return qx::exchange::sql_error(buffer);
}

uint32_t GAVAILCALLBACK(void) { return shell().free_memory(); }

int16_t PRGOPNCALLBACK(const char* name) { return FINDOPENPROGRAM(name) ? -1 : 0; }

uint16_t SETDBASECALLBACK(const char* text, DATEFORMAT* out) {
    uint16_t result = 0;
    // If an error is raised, result stays 0 and the caught number is returned; otherwise
    // SETDATEFORMATTEXT's own answer is returned.
    const uint16_t caught = catch_errors(TRAP_CALLBACK, [&] { result = SETDATEFORMATTEXT(out, text); });
    return caught ? caught : result;
}

uint16_t DISKSPCCALLBACK(uint32_t* out, uint16_t drive) {
    uint32_t high = 0;
    uint32_t free_bytes = 0;
    if (uint16_t err = DOSDISKFREE(drive, &high, &free_bytes)) {
        set_last_dos_error(err);
        *out = 0;
        return qx::msg::kCantAccessDiskInformation;
    }
    *out = high ? 0xFFFFFFFFu : free_bytes;
    return 0;
}

void CRUNCHEXPR(const char* text, char* destination, uint16_t mode) {
    uint16_t length = 0;
    // The error text is cleared before crunching, so a message found after a failure comes from
    // this crunch; an empty message is raised as null with the number alone.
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
    // Record locks are released before any file is flushed or closed. The next link is read before
    // each file is handled, so closing a file that unlinks it does not end the walk.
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
    if (w->view & WCV_FORM) qx::formview::close_form(w, ask ? 1 : 0);
    if (!w->window) shell().set_window_titles();
    while (w->open_files.first) CLOSEDBFILE(reinterpret_cast<FILEOBJECT*>(w->open_files.first), 0, 1);
}

void CLOSEALLWINDOWS(uint16_t ask) {
    // Both output windows are destroyed, the one for fresh output and the other.
    for (bool fresh : {false, true})
        if (const qxplat::HWND owner = output_window_owner(fresh)) DESTROYOUTPUTWINDOW(owner, nullptr);
    WINDOWCONTEXT* current = CURWINDOW;
    if (current && current->window) {
        CLOSEWINDOWFILES(1);
        qx::formview::close_report_form(current, 1);
    }
    // Other MDI children (not the frame or the current window) get SC_CLOSE when asking, as a
    // user's close would, or are destroyed through the MDI client directly.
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
    // Closing may change CURWINDOW, so the window current at entry is activated again.
    if (current && current != CURWINDOW) shell().activate_context(current);
}

void STMTQUIT(void) {
    // The reset with clear empties the flow stacks, the report query and set-up, the channel files
    // and mail; the frame's WM_CLOSE is only posted, so it is handled after the statement returns.
    RESETRUNSTATE(1);
    if (HWNDFRAME) qxplat::PostMessage(HWNDFRAME, qxplat::WM_CLOSE, 0, 0);
}

void APPSHUTDOWN(void) {
    if (g_shut_down) return;
    DDETERMINATEALL();  // conversations end before the rest
    RESETEVENTS(0);
    g_run.pending_events = 0;
    // Programs are closed only when stop_recording reports that it recorded nothing.
    if (!stop_recording()) close_all_programs();
    RESETOUTPUTCHANNEL();
    RESETINPUTCHANNEL();
    // An editor that refuses to close raises a silent break before g_shut_down is set, so the
    // events and channels are reset but a later shutdown runs in full.
    if (!qx::editors::editors_may_close()) RAISEERROR(ERR_SILENT | qx::msg::kBreak);
    g_shut_down = true;
    if (FRAMECONTEXT && CURWINDOW != FRAMECONTEXT) shell().activate_context(FRAMECONTEXT);
    release_subsystems();
    CLOSEALLWINDOWS(0);
    free_all_dialogs();
    RESETPROCEDURES();
    CLEARVARS(global_variables());
    CLEARKEYS();
    shell().wait_cursor();
}

