// The main program's answers to the file engine: DOS handle economy,
// embedded objects, formula texts, evaluation and validation, lock retries,
// index and name problems, passwords and fields named in text.
#include "records/files/callbacks.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "records/filelayer.h"
#include "records/objectrefs.h"
#include "records/recordsport.h"
#include "records/recstate.h"
#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/windows.h"
#include "qx/appstate.h"
#include "qx/cruncher.h"
#include "qx/errortext.h"
#include "qx/exprcrunch.h"
#include "qx/fe_driver.h"
#include "qx/fe_expr.h"
#include "qx/lock.h"
#include "qx/msgnum.h"
#include "qx/reftable.h"
#include "qx/resloaders.h"
#include "qx/resources.h"
#include "qx/tokens.h"
#include "qx/util_dos.h"
#include "qx/util_heap.h"
#include "qx/util_string.h"
#include "qxplat/clock.h"
#include "qxplat/dialogs.h"
#include "qxplat/user.h"

using namespace qx::host;


namespace qx::records {

namespace {

// The conversion buffer of the formula callbacks: the engine copies what it
// finds there before the next call.
constexpr uint16_t kConvertSize = 512;
// Both CRNCHCALLBACK and UNCRNCHCALLBACK write their result here and hand the engine a pointer
// into it. Each crunch or uncrunch therefore overwrites the last one. kConvertSize is also passed
// to the expression cruncher as the capacity.
char g_convert[kConvertSize];

// The file whose formulas were crunched last: the parse callback binds
// plain field names against it.
FILEOBJECT* g_formula_file = nullptr;

// Set while a validation's REQUEST runs.
bool g_request_running = false;

// Refusals of record locks counted for callers that hand over no counter,
// and when the last one came.
uint16_t g_uncounted_retries = 0;
// Tick count of the last uncounted refusal. RECLOCKCALLBACK starts a new row when the gap exceeds
// LockDelayRecord * 20 + 1000 ms; with LockDelayRecord 50 that is 2000 ms.
uint32_t g_uncounted_at = 0;

// Session used for errors caught in EVALCALLBACK, whose signature carries no session.
FILESESSION* main_session() { return MAINSESSION; }

// A null session does nothing and a null text stores an empty one. The copy is cut at the buffer
// size minus one, and the last byte is always forced to 0, so a long insert is truncated but stays
// terminated.
void copy_error_text(FILESESSION* s, const char* text) {
    if (!s) return;
    std::strncpy(s->error_text, text ? text : "", sizeof s->error_text - 1);
    s->error_text[sizeof s->error_text - 1] = 0;
}

// An error caught inside a callback: its insert text goes to the session's
// error text, and the interpreter's error state is cleared for the next one.
uint16_t caught(FILESESSION* s, uint16_t code) {
    // The insert is read before report_error, so it is captured before the error state is cleared.
    // An empty insert leaves the session's existing error text untouched.
    const char* insert = QXGETERRORTEXT();
    if (s && insert && insert[0]) copy_error_text(s, insert);
    report_error(0, code);
    return code;
}


// A token takes two bytes, kTokenLead then the token's own byte, which is why callers step past a
// token with p + 2.
bool is_token(const char* p, uint8_t token) {
    return uint8_t(p[0]) == kTokenLead && uint8_t(p[1]) == token;
}

// Crunches a text into a buffer sized from it (the cruncher needs twice the
// text and 2 bytes).
std::vector<char> crunch_text(const char* text) {
    // A null text crunches as an empty one. For a 10-character text the zero-filled line is 22
    // bytes.
    const size_t n = text ? std::strlen(text) : 0;
    std::vector<char> line(2 * n + 2, 0);
    CBCRUNCH(text ? text : "", line.data(), 0);
    return line;
}

// A text of a string id (OEM).
std::string string_of(uint16_t id) { return qx::load_oem_string(id); }

// Whether a file's password field admits the user's password: an empty
// field admits only an empty password, as two texts compare.
bool password_admits(const uint8_t* area, uint16_t field, const char* password) {
    // FILEPASSMATCH answers 0 on a match. A set field never admits an empty password, because
    // password[0] is tested before the match.
    if (!FILEPASSISSET(area, field)) return password[0] == 0;
    return password[0] && FILEPASSMATCH(area, field, password) == 0;
}

// A null file gives an empty name, so message boxes always get a text.
const char* file_name_of(const FILEOBJECT* f) { return f ? f->name : ""; }

// Compares node addresses with the file's own link, so this tests for the same object, not for an
// equal name.
bool listed(const LISTHEAD& list, const FILEOBJECT* f) {
    for (LISTNODE* n = list.first; n; n = n->next)
        if (n == &f->link) return true;
    return false;
}

// A file object that some window or the main session still holds.
bool file_is_open(const FILEOBJECT* f) {
    // Used by PARSETREECALLBACK before it trusts g_formula_file. A pointer to a closed file is in
    // no list and so reads as not open.
    if (!f) return false;
    if (MAINSESSION && listed(MAINSESSION->files, f)) return true;
    for (LISTNODE* n = WINDOWLIST.first; n; n = n->next)
        if (listed(reinterpret_cast<WINDOWCONTEXT*>(n)->open_files, f)) return true;
    return false;
}

}  // namespace

uint16_t wait_for(uint16_t hundredths);  // shared with the file layer's busy wait

// Shows the cursor QXLOADCURSOR returns, only when it loads, and puts the previous cursor back
// after the wait. Always returns 0.
uint16_t wait_for(uint16_t hundredths) {
    using namespace qxplat;
    HCURSOR lock = QXLOADCURSOR(15003);
    HCURSOR previous = lock ? SetCursor(lock) : nullptr;
    wait_with_messages(hundredths);
    if (lock) SetCursor(previous);
    return 0;
}

// Only the module's own count is zeroed; running delays and callers' counters stay as they are.
void reset_lock_retry_count() { g_uncounted_retries = 0; }

namespace {

// The delay of a refused lock now running: a lock given up by another copy
// ends the wait early, and a refusal again before the delay is over waits
// out its rest without counting as another retry, so the retries keep the
// settings' number and pace.
struct LockDelay {
    // The file whose refusal began the delay; a refusal for another file starts its own delay.
    const FILEOBJECT* file = nullptr;
    // Milliseconds, as GetTickCount counts; new_delay turns hundredths into ms by multiplying by
    // 10.
    uint32_t end = 0;  // tick count
    bool running = false;
};
// Record locks and system locks keep separate delays, so one kind of refusal does not cut short
// the other's wait.
LockDelay g_record_delay, g_system_delay;

// Waits until the tick count reaches end, a hundredth of a second at a time
// with the messages let through in between; true when a lock was given up
// meanwhile, which ends the wait at once (the lock table wakes a copy asleep
// on it). In virtual time the clock moves instead.
bool wait_for_release(uint32_t end) {
    using namespace qxplat;
    HCURSOR lock = QXLOADCURSOR(15003);
    HCURSOR previous = lock ? SetCursor(lock) : nullptr;
    // The release count is taken before waiting; any change from it means some lock was given up
    // during the wait.
    const uint32_t seen = qxlock::release_count();
    bool released = false;
    // The signed difference keeps the test right when the tick count wraps past zero.
    while (int32_t(end - GetTickCount()) > 0) {
        const uint32_t left = end - GetTickCount();
        // Steps of 10 ms. With less than 10 ms left the loop ends, so that last part is not
        // waited.
        const uint16_t slice = uint16_t(left >= 10 ? 1 : 0);
        if (slice == 0) break;
        // Under the virtual clock a one-hundredth wait_with_messages advances time. Otherwise
        // wait_release blocks up to 10 ms for a release, then pending messages are let through.
        if (clock_is_virtual()) {
            wait_with_messages(slice);
        } else {
            qxlock::wait_release(seen, 10);
            wait_with_messages(0);
        }
        if (qxlock::release_count() != seen) {
            released = true;
            break;
        }
    }
    if (lock) SetCursor(previous);
    return released;
}

// Within the delay of an earlier refusal of the same file: its rest is
// waited out (true); otherwise a new delay begins with the next count.
bool rest_of_delay(LockDelay& d, const FILEOBJECT* file) {
    // Returns false, and stops the delay, when none is running, when it belongs to another file or
    // when its end has passed, so the caller counts a new retry.
    if (!d.running || d.file != file || int32_t(d.end - qxplat::GetTickCount()) <= 0) {
        d.running = false;
        return false;
    }
    // After an early release the delay stays running, so a refusal before its end waits only the
    // remainder, again uncounted. A delay waited out is ended.
    if (wait_for_release(d.end)) return true;
    d.running = false;
    return true;
}

void new_delay(LockDelay& d, const FILEOBJECT* file, uint16_t hundredths) {
    d.file = file;
    // For example, 50 hundredths gives an end 500 ms ahead.
    d.end = qxplat::GetTickCount() + uint32_t(hundredths) * 10;
    d.running = true;
    // A wait that ran to its end ends the delay. One ended by a release keeps it running for
    // rest_of_delay.
    if (!wait_for_release(d.end)) d.running = false;
}

}  // namespace

extern "C" {

// ---------------------------------------------------------------------------
// DOS handles.

uint16_t BEFOPENCALLBACK(FILESESSION*) {
    // Frees handles only once the open count has reached the limit. The engine gets
    // FREEFILEHANDLES' error; the number freed is not used here.
    if (OPENHANDLECOUNT < OPENFILELIMIT) return 0;
    uint16_t count = 0;
    return FREEFILEHANDLES(&count);
}

uint16_t OPENFAILCALLBACK(FILESESSION*, uint16_t dos_error, const char*, uint16_t* retry) {
    // DOSERROR is recorded for every failure, before the filter below.
    DOSERROR = dos_error;
    // Only DOS errors 4 and 18 lead to freeing handles; any other failure is left to the engine.
    if (dos_error != 4 && dos_error != 18) return 0;
    uint16_t count = 0;
    if (uint16_t e = FREEFILEHANDLES(&count)) return e;
    // Retry is asked for only when some handle was actually freed; otherwise the open would fail
    // again the same way.
    if (count && retry) *retry = 1;
    return 0;
}

uint16_t AFTOPENCALLBACK(FILESESSION*) {
    ++OPENHANDLECOUNT;
    return 0;
}

uint16_t AFTCLOSCALLBACK(FILESESSION*, uint16_t result) {
    // The handle is gone even when writing its last buffer failed; only an
    // invalid handle (DOS error 6) closed nothing.
    if (result != 6 && OPENHANDLECOUNT) --OPENHANDLECOUNT;
    return result;
}

// ---------------------------------------------------------------------------
// Embedded objects.

uint16_t OLESAVECALLBACK(FILEOBJECT* file, int32_t record_id) {
    // A file without an objects store has nothing to save and answers 0.
    if (!file || !file->host.objects_store) return 0;
    return qx::records::g_above.save_record_objects(file, record_id);
}

uint16_t OLECLOSECALLBACK(FILEOBJECT* file) {
    // Deletions are forgotten for every closing file, even one without a store.
    if (file) qx::records::g_above.forget_deletions(file);
    if (!file || !file->host.objects_store) return 0;
    uint16_t r = qx::records::g_above.free_store(file);
    // The store pointer is cleared only after a successful free; after a failure it is kept along
    // with the error.
    if (!r) file->host.objects_store = nullptr;
    return r;
}

uint16_t OLEDELETECALLBACK(FILEOBJECT* file, const char*) {
    if (!file || !file->host.objects_store) return 0;
    char text[256];
    // Only FA_EXTERNAL fields are looked at. A field whose value text cannot be read is skipped.
    for (LISTNODE* n = file->fields.first; n; n = n->next) {
        auto* field = reinterpret_cast<FIELDREC*>(n);
        if (!(field->attr & FA_EXTERNAL)) continue;
        if (FILEVALUETEXT(field, 0, text, sizeof text)) continue;
        const int32_t number = OLEREFNUMBER(text);
        // Reference numbers of 0 or less, and OLE_NONE, name no stored object. The first failing
        // delete ends the walk, and objects deleted before it stay deleted.
        if (number > 0 && number != OLE_NONE)
            if (uint16_t r = qx::records::g_above.delete_object(file->host.objects_store, number)) return r;
    }
    return 0;
}

uint16_t OLECHUCKOUTCALLBACK(FILEOBJECT* file, int32_t record_id) {
    if (!file || !file->host.objects_store) return 0;
    return qx::records::g_above.close_record_objects(file, record_id);
}

// ---------------------------------------------------------------------------
// Names and formula texts.

uint16_t BADFIELDNAMECALLBACK(FILEOBJECT* file, FIELDINFO* info, uint16_t error) {
    // Null arguments return the engine's error unchanged.
    if (!file || !info) return error;
    uint16_t result = error;
    if (!no_prompt()) {
        char repaired[32] = {};
        // The repair works on a zero-filled copy, so the original name stays intact for the
        // question and for a refusal.
        std::memcpy(repaired, info->name, sizeof info->name);
        // Files with SH_SQL allow 30 characters and other files 15.
        const uint16_t max = (file->share & SH_SQL) ? 30 : 15;
        if (FILECHECKFIELDNAME(file, repaired, max, 1) == 0) {
            char question[300];
            // The question is built from string 20160 with the old name, then the repaired one.
            std::snprintf(question, sizeof question, string_of(20160).c_str(), info->name, repaired);
            // Only answer 1 takes the repaired name into info. The copy is terminated at the end
            // of the name field.
            if (show_message_box(reinterpret_cast<uintptr_t>(question), error, MBS_YESNO) == 1) {
                std::memcpy(info->name, repaired, sizeof info->name);
                info->name[sizeof info->name - 1] = 0;
                result = 0;
            }
        }
    }
    // Without a prompt, after a refusal or when the name cannot be repaired, the rejected name
    // becomes the session's error text as the insert.
    if (result && file->session) copy_error_text(file->session, info->name);
    return result;
}

uint16_t ISLOCALCALLBACK(FILEOBJECT* file, uint16_t* share_flags) {
    if (!file || !share_flags) return 0;
    // Handle 0xFFFF means the data file is not open yet. It is then opened through the driver just
    // for this test and closed again below.
    const bool opened_here = file->data_file.handle == 0xFFFF;
    if (opened_here) {
        auto open = qx::fe::driver<DRV_OPENHANDLE>(file);
        if (!open) return 0;
        if (uint16_t e = open(file)) return e;
    }
    // Starts as remote, so a failed DOSISREMOTE leaves share_flags unchanged.
    uint16_t remote = 1;
    if ((SHARINGMODE & 0x01) && DOSISREMOTE(file->data_file.handle, &remote) == 0 && !remote) {
        *share_flags |= 0x02 | 0x04 | 0x40;
        const uint16_t flags = file->host.open_flags;
        // Example: open_flags 0 adds both 0x01 and 0x08; 0x01 adds neither; 0x03 adds 0x01 only.
        if ((flags & 0x03) != 0x01) *share_flags |= 0x01;
        if ((flags & 0x05) != 0x01) *share_flags |= 0x08;
    }
    if (opened_here) {
        auto close = qx::fe::driver<DRV_DATACLOSE>(file);
        if (close) close(file);
    }
    return 0;
}

// Answers 1 when CBCRUNCH returns nonzero. The crunched line is thrown away.
uint16_t CRUNCHABLE(const char* text) {
    std::vector<char> line(2 * (text ? std::strlen(text) : 0) + 2, 0);
    return CBCRUNCH(text ? text : "", line.data(), 0) ? 1 : 0;
}

uint16_t CRNCHCALLBACK(const char* text, const uint8_t** code, uint16_t* length, FILEOBJECT* file) {
    std::vector<char> line = crunch_text(text);
    // Clearing the error text first means that text copied after a failure belongs to this crunch.
    QXSETERRORTEXT(nullptr, 0);
    // Recorded even when the crunch fails, so PARSETREECALLBACK binds against this file next.
    g_formula_file = file;
    uint16_t n = 0;
    const uint16_t r = EXVCRUNCH(THEREPORTHOST, line.data(), g_convert, &n, EXV_FIELD_FORMULA, file, kConvertSize);
    if (r) {
        // With a null file there is no session, and the error text is not copied.
        if (file) copy_error_text(file->session, QXGETERRORTEXT());
        return r;
    }
    // The code stays valid only until the next crunch or uncrunch overwrites g_convert.
    if (code) *code = reinterpret_cast<const uint8_t*>(g_convert);
    if (length) *length = n;
    return 0;
}

uint16_t UNCRNCHCALLBACK(const uint8_t* code, const char** text, uint16_t* length, FILEOBJECT*) {
    // Capacity on the way in; EXUNCRUN leaves the text length in n.
    uint16_t n = kConvertSize;
    const uint16_t r = EXUNCRUN(reinterpret_cast<const char*>(code), g_convert, &n);
    if (r) return r;
    if (text) *text = g_convert;
    if (length) *length = n;
    return 0;
}

uint16_t SCANFIELDCALLBACK(const uint8_t* code, FILEOBJECT* file, SCANTESTPROC visitor) {
    if (!code || !visitor) return 0;
    const char* p = reinterpret_cast<const char*>(code);
    // Walks the crunched elements by their sizes and stops at the first element of size 0.
    while (const size_t step = qx::crunched_element_size(p)) {
        // Only elements exactly kRefSize long that begin with a field or qualified-field token are
        // references. The 32-bit id follows the two token bytes.
        if (step == size_t(kRefSize) && (is_token(p, kRefField) || is_token(p, kRefQualField))) {
            const uint32_t id = qx::ref_get(reinterpret_cast<const uint8_t*>(p + 2));
            // Ids that no longer resolve are skipped. The first nonzero visitor answer ends the
            // scan.
            if (auto* field = static_cast<FIELDREC*>(qx_ref_resolve(id, QXREF_FIELD)))
                if (uint16_t r = visitor(field, file)) return r;
        }
        p += step;
    }
    return 0;
}

uint16_t PARSETREECALLBACK(const char* text, PARSETREE* out) {
    if (!out) return msg::kInvalidParameter;
    SUBHEAP heap = 0;
    // Each tree gets its own 4096-byte sub-heap. It belongs to out on success and is freed by
    // PARSETREEFREECALLBACK.
    if (SUBHEAPCREATE(&heap, 4096, 0)) return msg::kInsufficientMemory;
    std::vector<char> line = crunch_text(text);
    // A local buffer rather than g_convert, so a crunch result the engine still holds is not
    // overwritten.
    std::vector<char> bound(kConvertSize, 0);
    uint16_t n = 0;
    // The file of the last crunch, while it is still open; else the current file.
    FILEOBJECT* file = file_is_open(g_formula_file) ? g_formula_file : nullptr;
    if (!file && CURWINDOW) file = CURWINDOW->current_file;
    uint16_t r = EXVCRUNCH(THEREPORTHOST, line.data(), bound.data(), &n, EXV_FIELD_FORMULA, file, kConvertSize);
    EXPRNODE* root = nullptr;
    if (!r) {
        const char* p = bound.data();
        r = EXPRCHECK(&p, nullptr, heap, &root, nullptr);
        // Text left after a complete expression makes the parse fail with 109.
        if (!r && *p) r = 109;
    }
    if (r) {
        // On any failure the heap is destroyed here and out is left untouched.
        SUBHEAPDESTROY(heap);
        return r;
    }
    out->heap = heap;
    out->root = root;
    return 0;
}

uint16_t PARSETREEFREECALLBACK(PARSETREE* tree) {
    // A null tree is accepted. Clearing the fields makes a second free do nothing.
    if (tree && tree->heap) SUBHEAPDESTROY(tree->heap);
    if (tree) {
        tree->heap = 0;
        tree->root = nullptr;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Evaluation and validation.

uint16_t EVALCALLBACK(const uint8_t* code, DMLVALUE* out, const uint8_t** next) {
    if (!code) return msg::kInvalidParameter;
    // Each part is evaluated apart: the caller's value stack and texts stay
    // as they are, whatever happens inside.
    const char* end = nullptr;
    DMLVALUE value{};
    // Errors inside are trapped with TRAP_CALLBACK and come back as a return value through caught,
    // not as a raised error.
    const uint16_t err = catch_errors(TRAP_CALLBACK, [&] {
        const char* p = evaluate_separately(reinterpret_cast<const char*>(code), &value);
        // Each '?' after a value chooses a branch. The first branch is evaluated to find its ':'.
        // When the condition holds it is evaluated again for the result and the loop ends;
        // otherwise the part after ':' is evaluated, and another '?' can follow it.
        while (is_token(p, TK_QUERYMARK)) {
            const bool condition = truth_of(&value) != 0;
            const char* first = p + 2;
            const char* colon = evaluate_separately(first, &value);
            if (*colon != ':') raise_error(msg::kInvalidStatement);
            if (condition) {
                p = evaluate_separately(first, &value);
                break;
            }
            p = evaluate_separately(colon + 1, &value);
        }
        end = p;
    });
    if (err) return caught(main_session(), err);
    // Outputs are written only when no error was caught.
    if (out) *out = value;
    if (next) *next = reinterpret_cast<const uint8_t*>(end);
    return 0;
}

uint16_t VALCALLBACK(FILESESSION* session, FIELDREC* field, const uint8_t* rest, uint16_t* retry) {
    if (retry) *retry = 0;
    const char* p = reinterpret_cast<const char*>(rest);
    uint16_t result = msg::kFieldDoesntMatchValidation;
    // ELSE followed by REQUEST: the request statement is read from the text after these four token
    // bytes.
    if (p && is_token(p, TK_ELSE) && is_token(p + 2, TK_REQUEST)) {
        // A validation reached while a request is already running belongs to the answer being
        // stored. It passes, and clearing the flag tells the outer call that this happened.
        if (g_request_running) {
            g_request_running = false;
            result = 0;
        } else {
            uint16_t accepted = 0;
            g_request_running = true;
            const uint16_t err = catch_errors(TRAP_CALLBACK, [&] {
                ReadingText request(p + 4);
                accepted = read_request_statement();
            });
            if (err) result = caught(session, err);
            else if (!accepted)
                result = msg::kFieldDoesntMatchValidation | 0x400;
            else {
                // Accepted. An answer stored into a validated field was taken
                // as it came: that value is validated again (and asked about
                // again when it breaks the rule).
                result = 0;
                // The flag was cleared by a nested validation, which shows an answer was stored
                // meanwhile, so the engine is asked to validate again.
                if (!g_request_running && retry) *retry = 1;
            }
            g_request_running = false;
        }
    } else if (p && is_token(p, TK_ELSE)) {
        DMLVALUE value{};
        const uint16_t err = catch_errors(TRAP_CALLBACK, [&] { evaluate_separately(p + 2, &value); });
        if (err) {
            result = caught(session, err);
        } else if (value.type == DML_TEXT && value.v.str.len <= 256) {
            if (session) {
                const size_t n = value.v.str.len < sizeof session->error_text - 1 ? value.v.str.len
                                                                                   : sizeof session->error_text - 1;
                std::memcpy(session->error_text, value.v.str.text, n);
                session->error_text[n] = 0;
            }
            result = msg::kFieldDoesntMatchValidation;
        } else {
            result = msg::kInvalidTextParameter;
        }
    }
    // When no message text was given, the field's name becomes the insert.
    if (result && session && !session->error_text[0] && field) copy_error_text(session, field->name);
    return result;
}

// ---------------------------------------------------------------------------
// Locks.

uint16_t RECLOCKCALLBACK(FILESESSION* session, uint16_t error, FILEOBJECT* file, uint16_t* retry) {
    const char* holder = session ? session->error_text : "";
    // On entry the session's error text holds the name of the lock's holder; it is kept for the
    // message below.
    set_lock_user_name(holder);
    // A refusal during a running delay of the same file waits the rest and retries without
    // counting.
    if (rest_of_delay(g_record_delay, file)) {
        if (retry) *retry = 1;
        if (session) session->error_text[0] = 0;
        return 0;
    }
    int16_t* counter = host_call() ? host_call()->lock_retries : nullptr;
    // Without a counter the refusals in a row count here; a refusal long
    // after the last one starts a new row.
    const uint32_t now = qxplat::GetTickCount();
    if (!counter && now - g_uncounted_at > uint32_t(LockDelayRecord) * 20 + 1000) g_uncounted_retries = 0;
    g_uncounted_at = now;
    // Example: with LockRetryRecord 3, refusals seen at counts 0, 1 and 2 wait a delay and retry;
    // the fourth prompts, or fails without a prompt.
    const int16_t done = counter ? *counter : int16_t(g_uncounted_retries);
    bool again = false;
    if (done < int16_t(LockRetryRecord)) {
        again = true;
        new_delay(g_record_delay, file, LockDelayRecord);
    } else if (no_prompt()) {
        // Without a prompt the error is returned and only the module's own count is reset.
        g_uncounted_retries = 0;
        return error;
    } else {
        g_uncounted_retries = 0;
        // For error 130 with a known holder, the text of 130 is followed by LOCKUSERNAME.
        std::string second = (error == 130 && holder[0]) ? string_of(130) + " " + LOCKUSERNAME : string_of(error);
        const uint16_t answer = show_message_box(reinterpret_cast<uintptr_t>(file_name_of(file)),
                                           reinterpret_cast<uintptr_t>(second.c_str()),
                                           qxplat::MB_RETRYCANCEL | qxplat::MB_ICONQUESTION);
        // Any answer but Retry returns the error with bit 0x400 added.
        if (answer != 1) return uint16_t(error | 0x400);
        again = true;
        // Set to -1 so that the increment below brings it to 0, giving a full new round of
        // retries.
        if (counter) *counter = -1;
    }
    if (again) {
        if (retry) *retry = 1;
        if (counter) ++*counter;
        else ++g_uncounted_retries;
        // The current window's lock client is refreshed before each retry.
        if (CURWINDOW) LOCKREFRESHCLIENT(CURWINDOW->lock_client);
        if (session) session->error_text[0] = 0;
    }
    return 0;
}

uint16_t SYSLOCKFCALLBACK(FILESESSION*, FILEOBJECT* file, uint16_t* retry) {
    // Same pattern as RECLOCKCALLBACK, but with the system delay and the global SYSLOCKRETRIES; it
    // serves both busy slots.
    if (rest_of_delay(g_system_delay, file)) {
        if (retry) *retry = 1;
        return 0;
    }
    if (SYSLOCKRETRIES < LockRetrySystem) {
        new_delay(g_system_delay, file, LockDelaySystem);
        ++SYSLOCKRETRIES;
        if (retry) *retry = 1;
        return 0;
    }
    SYSLOCKRETRIES = 0;
    if (no_prompt()) return msg::kFileIsBusy;
    // Help context 2127 is set for the Retry/Cancel box of message 127.
    HELPCONTEXT = 2127;
    const uint16_t answer = show_message_box(reinterpret_cast<uintptr_t>(file_name_of(file)), 127,
                                       qxplat::MB_RETRYCANCEL | qxplat::MB_ICONEXCLAMATION);
    // Any answer but Retry returns 127 with bit 0x400 added.
    if (answer != 1) return 127 | 0x400;
    if (retry) *retry = 1;
    return 0;
}

uint16_t SYSLOCKSCALLBACK(FILESESSION*) {
    // A lock that succeeded ends the row of refusals, so the next busy file starts again from 0.
    SYSLOCKRETRIES = 0;
    return 0;
}

// ---------------------------------------------------------------------------
// Index problems.

// Asked always, in programs too: OK builds the index without its unique
// rule, Cancel stops the build.
uint16_t DUPINUINDEXCALLBACK(FILESESSION*, FIELDREC* field, uint16_t* go_on) {
    // The field's trimmed value is the insert. The build goes on only on answer 1, and the
    // callback itself always returns 0.
    const uint16_t answer =
        show_error_box(field ? FIELDVALUETRIMMED(field) : "", qx::msg::kDuplicateEntryForThisIndex | 0x800);
    if (go_on) *go_on = answer == 1 ? 1 : 0;
    return 0;
}

uint16_t INDEXOPENCALLBACK(FILESESSION* session, INDEXREC* index, uint16_t error, uint16_t* go_on) {
    // Without a prompt the file is marked FHO_INDEX_FAILED in place of a message. Either way the
    // open continues, and the error text is cleared for the next message.
    if (no_prompt(true)) {
        if (index && index->file) index->file->host.open_flags |= FHO_INDEX_FAILED;
    } else {
        show_error_box(session ? session->error_text : "", error);
    }
    if (go_on) *go_on = 1;
    if (session) session->error_text[0] = 0;
    return 0;
}

uint16_t DBINDEXFAILCALLBACK(FILESESSION* session, uint32_t, uint16_t error, uint16_t number) {
    if (no_prompt(true)) return error;
    if (session && number) {
        char tail[8];
        // Example: error text "ORDERS" with number 3 becomes "ORDERS 3", cut to the buffer. The
        // 8-byte tail holds a space, up to five digits and the terminator.
        std::snprintf(tail, sizeof tail, " %u", unsigned(number));
        const size_t n = std::strlen(session->error_text);
        std::strncpy(session->error_text + n, tail, sizeof session->error_text - 1 - n);
        session->error_text[sizeof session->error_text - 1] = 0;
    }
    show_error_box(session ? session->error_text : "", error);
    if (session) session->error_text[0] = 0;
    // The engine's error is returned on every path, shown first unless there is no prompt.
    return error;
}

// ---------------------------------------------------------------------------
// Per call.

uint16_t PASSWCALLBACK(FILEOBJECT* file, char* password_area, uint16_t* access) {
    if (!file || !password_area || !access) return msg::kInvalidParameter;
    const auto* area = reinterpret_cast<const uint8_t*>(password_area);
    const uint16_t before = *access;
    // FHO_RIGHTS is set before checking, and the FHO_FULL and FHO_WRITE bits are cleared below as
    // rights are denied.
    file->host.open_flags |= FHO_RIGHTS;
    uint8_t none[kPasswordBlock] = {};
    const HostCall* call = host_call();
    if (call && call->granted >= 0) {
        // Rights kept from a file this one replaces: no password is asked.
        const uint16_t given = uint16_t(call->granted);
        if (!(given & FHO_FULL)) {
            *access &= uint16_t(~SH_DELETE);
            file->host.open_flags &= uint16_t(~FHO_FULL);
        }
        if (!(given & FHO_WRITE)) {
            *access &= uint16_t(~SH_WRITE);
            file->host.open_flags &= uint16_t(~FHO_WRITE);
        }
        return (given & FHO_RIGHTS) ? 0 : 6;
    }
    uint8_t* user = call && call->passwords ? call->passwords : none;
    // The password block holds the read password at 0, update at kPasswordField and full at twice
    // that.
    char* read = reinterpret_cast<char*>(user);
    char* write = read + kPasswordField;
    char* full = read + 2 * kPasswordField;
    const bool any = FILEPASSISSET(area, 0) || FILEPASSISSET(area, 1) || FILEPASSISSET(area, 2);
    // The prompt appears only when the file has some password and no full password was given. It
    // asks with 41 when all three are set, else 40.
    if (!full[0] && any) {
        char answer[kPasswordField] = {};
        const bool all_three = FILEPASSISSET(area, 0) && FILEPASSISSET(area, 1) && FILEPASSISSET(area, 2);
        if (ask_password(file->name, all_three ? 41 : 40, answer, sizeof answer)) {
            answer[sizeof answer - 1] = 0;
            const char* source = answer;
            // Typed answers fill the block in the order full, update, read, and the answer buffer
            // is then wiped.
            NEXTSEMITOKEN(&source, full, kPasswordField);
            NEXTSEMITOKEN(&source, write, kPasswordField);
            NEXTSEMITOKEN(&source, read, kPasswordField);
        }
        explicit_bzero(answer, sizeof answer);
    }
    uint16_t result = 0;
    // Rights fall step by step. Failing the full check drops delete; failing update with both the
    // update and full texts drops write; failing read as well refuses with 6. Example: only an
    // update password "rw" set, typed at the prompt: delete is dropped and write kept through the
    // full text.
    if (!password_admits(area, PASS_FULL, full)) {
        *access &= uint16_t(~SH_DELETE);
        file->host.open_flags &= uint16_t(~FHO_FULL);
        if (!password_admits(area, PASS_UPDATE, write) && !password_admits(area, PASS_UPDATE, full)) {
            *access &= uint16_t(~SH_WRITE);
            file->host.open_flags &= uint16_t(~FHO_WRITE);
            if (!password_admits(area, PASS_READ, read) && !password_admits(area, PASS_READ, full)) result = 6;
        }
    }
    explicit_bzero(none, sizeof none);
    if (result) return result;
    // A changed access is noted in the status outside programs: 20042 when the write bit changed,
    // otherwise 20041.
    if (*access != before && !program_running())
        note_in_status(((*access ^ before) & SH_WRITE) ? 20042 : 20041);
    return 0;
}

uint16_t MAKEINDEXPOLLCALLBACK(uint32_t) {
    // Inside a program an index build is never interrupted from here.
    if (program_running()) return 0;
    return break_requested(0x1000 | 0x0400 | 1);
}

uint16_t FIELDFROMSTRING(const char* text, FIELDREC** out) {
    if (out) *out = nullptr;
    if (!text) return msg::kInvalidFieldName;
    const char* dot = std::strchr(text, '.');
    const size_t name_length = dot ? size_t(dot - text) : std::strlen(text);
    // Field names longer than 30 characters are refused before copying; the file part is cut at 30
    // and uppercased.
    if (name_length > 30) return msg::kInvalidFieldName;
    char name[32] = {};
    std::memcpy(name, text, name_length);
    FILEOBJECT* file = nullptr;
    if (dot) {
        char file_name[32] = {};
        std::strncpy(file_name, dot + 1, 30);
        STRUPPER(file_name);
        // The current window is searched first, then the other windows in list order; the first
        // match wins.
        file = find_open_file(CURWINDOW, file_name);
        for (LISTNODE* n = WINDOWLIST.first; n && !file; n = n->next) {
            auto* w = reinterpret_cast<WINDOWCONTEXT*>(n);
            if (w != CURWINDOW) file = find_open_file(w, file_name);
        }
        if (!file) return msg::kNotAnOpenFile;
    } else {
        file = CURWINDOW ? CURWINDOW->current_file : nullptr;
        if (!file) return msg::kNoFileSelected;
    }
    LISTNODE* node = nullptr;
    // The field name is looked up as given, without uppercasing.
    if (LISTFINDKEY(&file->fields, name, &node) || !node) return msg::kCantFindThisField;
    if (out) *out = reinterpret_cast<FIELDREC*>(node);
    return 0;
}

// Same wait as wait_for; always 0.
uint16_t LOCKWAIT(uint16_t hundredths) { return wait_for(hundredths); }

}  // extern "C"

// A null session is ignored. The same pair of system-lock callbacks fills both the update and the
// file-check slots, and the dBASE index slot takes its routine through a cast to QXFARPROC.
void install_engine_callbacks(FILESESSION* s) {
    if (!s) return;
    s->before_open = BEFOPENCALLBACK;
    s->open_failed = OPENFAILCALLBACK;
    s->after_open = AFTOPENCALLBACK;
    s->after_close = AFTCLOSCALLBACK;
    s->object_save = OLESAVECALLBACK;
    s->object_close = OLECLOSECALLBACK;
    s->object_delete = OLEDELETECALLBACK;
    s->object_discard = OLECHUCKOUTCALLBACK;
    s->field_name = BADFIELDNAMECALLBACK;
    s->is_local = ISLOCALCALLBACK;
    s->crunchable = CRUNCHABLE;
    s->crunch = CRNCHCALLBACK;
    s->uncrunch = UNCRNCHCALLBACK;
    s->scan = SCANFIELDCALLBACK;
    s->evaluate = EVALCALLBACK;
    s->validate = VALCALLBACK;
    s->record_lock = RECLOCKCALLBACK;
    s->update_busy = SYSLOCKFCALLBACK;
    s->update_done = SYSLOCKSCALLBACK;
    s->file_check_busy = SYSLOCKFCALLBACK;
    s->file_check_done = SYSLOCKSCALLBACK;
    s->duplicate_key = DUPINUINDEXCALLBACK;
    s->dbase_index = reinterpret_cast<QXFARPROC>(&DBINDEXFAILCALLBACK);
    s->index_open = INDEXOPENCALLBACK;
    s->parse = PARSETREECALLBACK;
    s->parse_free = PARSETREEFREECALLBACK;
}

}  // namespace qx::records
