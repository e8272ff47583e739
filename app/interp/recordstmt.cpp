// The record statements: BLANK, STORE, LOCK, UNLOCK, VIEW and SELECT
// (navigation, KEY, REMOVE and WHERE; the query form is in querystmt.cpp).
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "records/records.h"
#include "interp/crunched.h"
#include "interp/dde.h"
#include "interp/evaluator.h"
#include "interp/executor.h"
#include "interp/interp.h"
#include "interp/filestmts.h"
#include "interp/runtime.h"
#include "interp/services.h"
#include "interp/shellport.h"
#include "interp/setstmt.h"
#include "qx/fe_driver.h"
#include "qx/fe_recordops.h"
#include "qx/fe_records.h"
#include "formview/formview.h"
#include "interp/statements.h"

using namespace qx::interp;

namespace {

// Each FORM variant of these statements checks this window the same way: it must exist, show a
// form view and hold a form, or the invalid-form-file error is raised.
WINDOWCONTEXT* window() { return qx::records::current_window(); }

// UNLOCK FORM: unless locks are kept, every lock the window's files hold on
// records goes.
void unlock_form() {
    WINDOWCONTEXT* w = window();
    if (!w || !(w->view & WCV_FORM) || !w->form) RAISEERROR(qx::msg::kInvalidFormFile);
    // With LockRetention set, UNLOCK FORM does nothing once the window has passed its check.
    if (LockRetention) return;
    // Each node of the window's open-file list is read as the file itself, so the list node must
    // sit at the start of FILEOBJECT.
    for (LISTNODE* m = w->open_files.first; m; m = m->next) {
        auto* f = reinterpret_cast<FILEOBJECT*>(m);
        // An entry may go with its lock: the locks are taken by their ids.
        std::vector<std::pair<int32_t, uint16_t>> locked;
        for (LISTNODE* n = f->entries.first; n; n = n->next) {
            auto* e = reinterpret_cast<RECENTRY*>(n);
            // An entry locked twice under id 7 gives the pair (7, 2), and the loop below then
            // calls FILEUNLOCKREC twice for id 7.
            if (e->lock_count) locked.emplace_back(e->record_id, e->lock_count);
        }
        for (auto [id, locks] : locked)
            for (uint16_t i = 0; i < locks; ++i) FILEUNLOCKREC(f, id, 0);
    }
}

void set_flag(FILEOBJECT* file, uint8_t flag, bool on) {
    // The result of | or & is an int, so it is cast back to the byte. For example, flags 0x05 with
    // flag 0x04 turned off give 0x01.
    file->host.interp_flags = static_cast<uint8_t>(on ? file->host.interp_flags | flag : file->host.interp_flags & ~flag);
}

void advise(FILEOBJECT* file) {
    // Only files with a DDE link are advised.
    if (file->host.dde) DDEADVISEFILE(file, 512);
}

}  // namespace

namespace qx::interp {

// BLANK [DUPLICATE] [FILE name]; BLANK FORM.
void STMTBLANK() {
    if (TESTKEYWORD(TK_FORM)) {
        WINDOWCONTEXT* w = window();
        if (!w || !(w->view & WCV_FORM) || !w->form) RAISEERROR(qx::msg::kInvalidFormFile);
        if (uint16_t e = BLANKFORM(1)) RAISEERROR(e);
        return;
    }
    // DUPLICATE picks mode 6 of FILENEWREC instead of 7.
    const bool duplicate = TESTKEYWORD(TK_DUPLICATE);
    FILEOBJECT* file = PARSEFILECLAUSE();
    CURSORREC* cursor = file->current_cursor;
    // A negative record number other than FE_NO_RECORD, on a cursor that holds an entry, makes
    // BLANK detach the cursor. In any other case the file's new record is discarded before the new
    // blank one is made.
    if (file->current_record < 0 && file->current_record != FE_NO_RECORD && cursor && cursor->entry)
        FILECURSORDETACH(cursor);
    else
        FILEDISCARDNEW(file);
    // The session's error text is emptied before each file call whose error may be raised.
    if (file->session) file->session->error_text[0] = 0;
    if (uint16_t e = FILENEWREC(file, duplicate ? 6 : 7)) qx::records::raise_file_error(file, e);
}

// STORE [, n] [FORM] [LOCK] [FORM] [FILE name].
void STMTSTORE() {
    int16_t n = 0;
    if (TESTCOMMA()) n = EVALREQRANGE(0, 2);
    // STORE, 2 only flushes the window's files and returns; FORM, LOCK and FILE are not parsed.
    if (n == 2) {
        FLUSHWINDOWFILES();
        return;
    }
    bool form = TESTKEYWORD(TK_FORM);
    const bool lock = TESTKEYWORD(TK_LOCK);
    // FORM is accepted before or after LOCK. In "STORE LOCK FORM" the first test fails and this
    // second one sets it.
    form = TESTKEYWORD(TK_FORM) || form;
    if (form) {
        WINDOWCONTEXT* w = window();
        if (!w || !(w->view & WCV_FORM) || !w->form) RAISEERROR(qx::msg::kInvalidFormFile);
        uint32_t count = 0;
        // n 0 gives no flags; n 1 adds SFR_NOFLUSH. LOCK adds SFR_KEEPLOCK in both cases.
        SAVEFORMRECORDSEX(uint16_t((n == 0 ? 0 : SFR_NOFLUSH) | (lock ? SFR_KEEPLOCK : 0)), &count);
        return;
    }
    FILEOBJECT* file = PARSEFILECLAUSE();
    CHECKRECORD(file);
    if (file->session) file->session->error_text[0] = 0;
    if (uint16_t e = STORERECORD(file, lock ? 16 : 0)) qx::records::raise_file_error(file, e);
    // Only STORE without n flushes the file; STORE, 1 leaves its changes pending.
    if (n == 0) FLUSHFILE(file);
}

// LOCK ALL [FILE name].
void STMTLOCK() {
    EXPECTKEYWORD(TK_ALL);
    FILEOBJECT* file = PARSEFILECLAUSE();
    // Only files shared for writing that are neither dBASE nor SQL get the whole-file lock; the
    // others return without error.
    const bool shared_write = (file->share & SH_WRITE) && !(file->share & (SH_DBASE | SH_SQL));
    if (!shared_write) return;
    LOCKDBFILE(file);
}

// UNLOCK [CURRENT [RECORD]] [ALL] [FILE name] [RECORD] [ALL]; UNLOCK FORM.
void STMTUNLOCK() {
    if (TESTKEYWORD(TK_FORM)) {
        unlock_form();
        return;
    }
    const bool current = TESTKEYWORD(TK_CURRENT);
    // CURRENT excludes an ALL before the FILE clause, and RECORD is read only after CURRENT. In
    // "UNLOCK FILE x ALL", ALL is picked up further down instead.
    bool all = !current && TESTKEYWORD(TK_ALL);
    FILEOBJECT* file = PARSEFILECLAUSE();
    const bool record = current && TESTKEYWORD(TK_RECORD);
    if (!all) all = TESTKEYWORD(TK_ALL);
    const uint16_t kept = LockRetention;
    // For CURRENT RECORD, retention is turned off so the current lock goes even when locks are
    // kept. It is restored before any trapped error is raised again.
    if (record) LockRetention = 0;
    const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { RELEASECURRENTLOCK(file); });
    LockRetention = kept;
    if (e) RAISEERROR(e);
    if (all) {
        // RELEASEFILERECORDS gets 0 and 1, and its error is raised through the file.
        if (uint16_t r = RELEASEFILERECORDS(file, 0, 1)) qx::records::raise_file_error(file, r);
        // The whole-file lock of LOCK ALL goes too, so a copy waiting for it
        // gets its turn.
        UNLOCKDBFILE(file);
    }
}

// VIEW: shows the current record in the window's view.
void STMTVIEW() {
    WINDOWCONTEXT* w = window();
    // Without a window or a current file, VIEW does nothing.
    if (!w || !w->current_file) return;
    qx::formview::show_current_record(w, 1);
}

}  // namespace qx::interp

namespace {

// The navigation codes of SELECT, 0 for another word.
uint16_t navigation_code() {
    if (TESTKEYWORD(TK_FIRST)) return RD_FIRST;
    if (TESTKEYWORD(TK_LAST)) return RD_LAST;
    if (TESTKEYWORD(TK_NEXT)) return RD_NEXT;
    // PREVIOUS DUPLICATE is tested here, so only a DUPLICATE standing alone reaches the last test
    // and means next-same.
    if (TESTKEYWORD(TK_PREVIOUS)) return TESTKEYWORD(TK_DUPLICATE) ? RD_PREVSAME : RD_PREV;
    if (TESTKEYWORD(TK_CURRENT)) return RD_HERE;
    if (TESTKEYWORD(TK_DUPLICATE)) return RD_NEXTSAME;
    return 0;
}

uint16_t lock_bits() {
    uint16_t bits = 0;
    if (TESTKEYWORD(TK_LOCK)) {
        bits = RD_LOCK;
        // WAIT is read only after LOCK. A WAIT without LOCK is left for the parser that follows.
        if (TESTKEYWORD(TK_WAIT)) bits |= 0x0200;
    }
    return bits;
}

void select_key();

// A block name and its optional number after SELECT FORM ... ROW or PAGE.
std::string form_block_name(uint16_t* n) {
    *n = 0;
    // There is no name when the statement ends or when LOCK or FILE comes next. Otherwise the name
    // is copied out of the text buffer before the optional number after a comma is evaluated.
    if (ATSTMTEND() || token_at(g_run.pointer) == TK_LOCK || token_at(g_run.pointer) == TK_FILE) return std::string();
    EVALSTRARG(15);
    std::string name = g_text_buffer;
    if (TESTCOMMA()) *n = uint16_t(EVALREQRANGE(1, 0));
    return name;
}

// SELECT FORM: the form's files move together (navigation, KEY), a block's
// rows move (ROW or PAGE after the code), a row is made current (ROW, DROW),
// or the form's record goes (REMOVE [CASCADE]); false for the other forms.
bool select_form() {
    RunState& r = g_run;
    WINDOWCONTEXT* w = window();
    if (!w || !w->form || !(w->view & WCV_FORM)) RAISEERROR(qx::msg::kInvalidFormFile);
    qx::formview::view_call(FORM_CLEAR_EXTERNAL, w, 0);
    std::string block;
    int32_t n = 0;
    // A ROW clause is tried before the navigation words.
    if (qx::formview::read_row_clause(&block, &n)) {
        qx::formview::select_form_row(block.c_str(), n);
        return true;
    }
    if (const uint16_t code = navigation_code()) {
        const bool page = TESTKEYWORD(TK_PAGE);
        if (page || TESTKEYWORD(TK_ROW)) {
            uint16_t n = 0;
            const std::string block = form_block_name(&n);
            const bool lock = TESTKEYWORD(TK_LOCK);
            const bool wait = lock && TESTKEYWORD(TK_WAIT);
            // FIRST ROW and LAST ROW move as pages do.
            const bool as_page = page || code == RD_FIRST || code == RD_LAST;
            if (uint16_t e = qx::formview::select_detail_block(code, as_page, block.c_str(), n, lock, wait, true))
                RAISEERROR(e);
            return true;
        }
        const uint16_t bits = lock_bits();
        FILEOBJECT* file = PARSEFILECLAUSE();
        INDEXREC* index = PARSEINDEXCLAUSE(file);
        // The parsed index serves only this move. The file's own index is put back before the
        // trapped error is raised again.
        INDEXREC* current = file->current_index;
        file->current_index = index;
        bool read = false;
        const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { read = qx::formview::move_record_refresh(w, file, code | bits); });
        file->current_index = current;
        if (e) RAISEERROR(e);
        // FHI_END is set when nothing was read and cleared when a record was.
        set_flag(file, FHI_END, !read);
        advise(file);
        return true;
    }
    if (TESTKEYWORD(TK_KEY)) {
        select_key();
        FILEOBJECT* file = w->current_file;
        // After KEY, the window's current file is refreshed with code 0.
        if (file) qx::formview::move_record_refresh(w, file, 0);
        return true;
    }
    if (TESTKEYWORD(TK_REMOVE)) {
        const bool cascade = at_token(r.pointer, TK_CASCADE);
        FILEOBJECT* file = PARSEFILECLAUSE();
        // The INDEX clause is parsed here but does not steer the delete.
        PARSEINDEXCLAUSE(file);
        qx::formview::delete_form_record(file, cascade);
        return true;
    }
    // WHERE and the query forms work as they do without FORM.
    return false;
}

// SELECT KEY value [LOCK [WAIT]] [FILE name] [INDEX key]: the first record
// whose key equals or follows the value, locked with LOCK.
void select_key() {
    RunState& r = g_run;
    r.pointer = EVALEXPR(r.pointer);
    // The value is copied off the evaluator stack. Text gets its own copy, so it survives the
    // LOCK, FILE and INDEX clauses that are evaluated next.
    DMLVALUE value = *g_eval.sp;
    std::string text;
    if (value.type == DML_TEXT) {
        text.assign(value.v.str.text, value.v.str.len);
        value.v.str.text = text.data();
    }
    const uint16_t bits = lock_bits();
    FILEOBJECT* file = PARSEFILECLAUSE();
    INDEXREC* index = PARSEINDEXCLAUSE(file);
    // KEY needs an index, and SQL files refuse it.
    if (!index) RAISEERROR(qx::msg::kThisActionRequiresAnIndex);
    if (file->share & SH_SQL) RAISEERROR(qx::msg::kNotSupportedOnOdbcFiles);
    // The value takes the key field's type before the key image is built from it.
    if (index->key_field) VALUETOFIELDTYPE(&value, index->key_field);
    uint8_t bytes[KEYIMAGE_MAX];
    KEYIMAGE key{0, bytes};
    if (file->session) file->session->error_text[0] = 0;
    if (uint16_t e = FILEKEYFROMVALUE(index, &value, &key)) qx::records::raise_file_error(file, e);
    // The read gets 0x10000 plus RD_LOCK from LOCK. The WAIT bit becomes RR_NO_COUNT here, not a
    // wait bit.
    bool found = READRECORD(file, index, &key, 0x10000u | (bits & RD_LOCK) | ((bits & 0x0200) ? uint32_t(RR_NO_COUNT) : 0u));
    // When no exact match was read but a record is current, FOUND depends on the current key.
    // Seeking "M" and landing on "N" compares >= 0, so FOUND is set.
    if (!found && file->current_record > 0) {
        uint8_t here_bytes[KEYIMAGE_MAX];
        KEYIMAGE here{0, here_bytes};
        found = FILEKEYFROMINDEX(index, &here) == 0 && FILEKEYCOMPARE(&here, &key) >= 0;
    }
    set_flag(file, FHI_FOUND, found);
    advise(file);
}

}  // namespace

namespace qx::interp {

void STMTSELECT() {
    RunState& r = g_run;
    // SELECT FORM falls through to the plain forms only when select_form returns false, as it does
    // for WHERE and the query forms.
    if (TESTKEYWORD(TK_FORM) && select_form()) return;
    int size = 0;
    const uint16_t token = token_at(r.pointer, &size);
    // A three-byte token is refused unless it is DROW or CROSSTAB. The token is kept for the ROW
    // and DROW test further down.
    if (size == 3 && token != TK_DROW && token != TK_CROSSTAB) RAISEERROR(qx::msg::kInvalidStatement);
    if (const uint16_t code = navigation_code()) {
        const uint16_t bits = lock_bits();
        FILEOBJECT* file = PARSEFILECLAUSE();
        INDEXREC* index = PARSEINDEXCLAUSE(file);
        INDEXREC* current = file->current_index;
        file->current_index = index;
        uint16_t read = 0;
        // The same index swap as in SELECT FORM: the file's index is restored before the error is
        // raised again.
        const uint16_t e = catch_errors(TRAP_CALLBACK, [&] { read = READRECORDRETRY(file, nullptr, code | bits, 0); });
        file->current_index = current;
        if (e) RAISEERROR(e);
        set_flag(file, FHI_END, !read);
        advise(file);
        return;
    }
    if (TESTKEYWORD(TK_KEY)) {
        select_key();
        return;
    }
    if (TESTKEYWORD(TK_REMOVE)) {
        // CASCADE may appear; the delete below does not depend on it.
        at_token(g_run.pointer, TK_CASCADE);
        FILEOBJECT* file = PARSEFILECLAUSE();
        INDEXREC* index = PARSEINDEXCLAUSE(file);
        if (file->session) file->session->error_text[0] = 0;
        if (uint16_t e = FILEDELETEREC(file, 1, index)) qx::records::raise_file_error(file, e);
        return;
    }
    if (TESTKEYWORD(TK_WHERE)) {
        FILEOBJECT* file = PARSEFILECLAUSE();
        // Keyword 0 gives no token that can end the condition.
        SETFILTERFROMSTMT(file, 0);
        return;
    }
    // ROW and DROW without FORM do nothing.
    if (token == TK_ROW || token == TK_DROW) return;
    query_select();
}

}  // namespace qx::interp

// Moves the index, or the storage order when the index is null, to the file's current record, then
// sets FHI_FOUND from the outcome.
void POSITIONINDEXATRECORD(FILEOBJECT* file, INDEXREC* index) {
    using namespace qx::interp;
    uint16_t e = 0;
    // With no current record (0 or below), the end-of-file path is taken.
    if (file->current_record <= 0) {
        e = qx::msg::kEndOfFile;
    } else if (index) {
        uint8_t bytes[KEYIMAGE_MAX];
        KEYIMAGE key{0, bytes};
        e = FILEKEYFROMINDEX(index, &key);
        if (!e) {
            auto position = qx::fe::driver<DRV_IDXPOSITION>(file);
            // A missing position driver or driver handle gives 41, which is raised as a file
            // error.
            e = position && index->driver_handle
                    ? position(index->driver_handle, &key, uint32_t(file->current_record))
                    : 41;
        }
    } else {
        e = FILESETSTOREPOS(file, file->current_record);
    }
    // End of file from any branch is not raised: READRECORD runs with option 16 and FOUND is
    // cleared.
    if (e == qx::msg::kEndOfFile) {
        READRECORD(file, index, nullptr, 16);
        set_flag(file, FHI_FOUND, false);
        return;
    }
    if (e) qx::records::raise_file_error(file, e);
    set_flag(file, FHI_FOUND, true);
}

// Makes index the current file's index in the current window and shows the record again. It raises
// the no-file-selected error when there is no current file.
void SETCURRENTINDEX(INDEXREC* index) {
    using namespace qx::interp;
    WINDOWCONTEXT* w = current_window();
    FILEOBJECT* file = w ? w->current_file : nullptr;
    if (!file) RAISEERROR(qx::msg::kNoFileSelected);
    // A table view is positioned at the current record under the new index before that index is
    // set.
    if (w->view & WCV_TABLE) POSITIONINDEXATRECORD(file, index);
    file->current_index = index;
    shell().notify_window_change(w, 16);
    qx::formview::show_current_record(w, 1);
}
