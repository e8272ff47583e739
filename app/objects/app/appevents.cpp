// The events of the object model as the interpreter and the shell raise
// them: queued object events, direct calls, the application object's frame
// and key events, and message 0x1000's OnMessage and OnMessageQueue.
//
// The shell holds objects by 32-bit handles: a handle is a place in the
// table below, which keeps one use of its object until the model ends.
#include <cstring>
#include <vector>

#include "ports/programs.h"
#include "ports/windows.h"
#include "objects/app/app.h"
#include "objects/core/eventport.h"
#include "objects/objects.h"
#include "qx/msgargs.h"
#include "qxplat/globalmem.h"

namespace qx::objects {

using namespace qx::objects::core;

namespace {

// The application object's event slots for OnMessage and OnMessageQueue; prepare_sent passes the
// first to OBEVENTCANRUN and OBEVENTPREPARE, and run_queued passes the second to run_root_event.
constexpr uint16_t kOnMessage = 25;
constexpr uint16_t kOnMessageQueue = 26;

// Handle h names g_handles[h - 1], so 0 is never a handle. A null entry is a free place that
// handle_of reuses, and each non-null entry holds one reference taken with OBADDREF.
std::vector<OBJECT*> g_handles;

EVENTARGS* args_of(void* area) {
    return static_cast<EVENTARGS*>(area);
}

// The message block and arguments of a queued OnMessageQueue.
struct PostedMessage {
    qxplat::HGLOBAL block;
    MESSAGEARGS* args;
};

// Frees the text of each text slot and resets that slot to an empty DMLVALUE, so a second pass
// finds nothing to free; slots of other types are left as they are.
void free_message_args(MESSAGEARGS* args) {
    for (DMLVALUE& v : args->slots)
        if (v.type == DML_TEXT) {
            delete[] v.v.str.text;
            v = DMLVALUE{};
        }
}

// Undoes queue_posted for an event that will not run: slot texts, arguments, global block and
// PostedMessage are freed, then block is cleared so nothing can reach them again.
void free_posted(EVENTARGS* a) {
    auto* posted = static_cast<PostedMessage*>(a->block);
    if (!posted) return;
    free_message_args(posted->args);
    delete posted->args;
    qxplat::GlobalFree(posted->block);
    delete posted;
    a->block = nullptr;
}

}  // namespace

// An object already in the table keeps its handle, so one object has one handle. Otherwise a
// reference is taken and stored in the first free place, or appended. Example: with {A, null, B},
// B gives 3, a new C fills place 2 and gives 2, and a new D then appends and gives 4. Null gives
// 0.
QXOBJHANDLE handle_of(OBJECT* object) {
    if (!object) return 0;
    for (size_t i = 0; i < g_handles.size(); ++i)
        if (g_handles[i] == object) return static_cast<QXOBJHANDLE>(i + 1);
    for (size_t i = 0; i < g_handles.size(); ++i)
        if (!g_handles[i]) {
            g_handles[i] = OBADDREF(object);
            return static_cast<QXOBJHANDLE>(i + 1);
        }
    g_handles.push_back(OBADDREF(object));
    return static_cast<QXOBJHANDLE>(g_handles.size());
}

// Zero, out-of-range handles, freed places and objects marked destroyed all give null, so a stale
// handle yields no object.
OBJECT* object_of_handle(QXOBJHANDLE handle) {
    if (!handle || handle > g_handles.size()) return nullptr;
    OBJECT* o = g_handles[handle - 1];
    return o && !o->destroyed ? o : nullptr;
}

// The caller's handle is zeroed first, so it is 0 even when its place was already empty. The
// table's reference moves into o: the place is emptied, the object detached from its record and
// its children dropped, then OBDESTROY; that reference is released only when OBDESTROY returns
// true.
void destroy_object(QXOBJHANDLE* slot) {
    if (!slot || !*slot) return;
    const QXOBJHANDLE h = *slot;
    *slot = 0;
    if (h > g_handles.size() || !g_handles[h - 1]) return;
    OBJECT* o = g_handles[h - 1];
    g_handles[h - 1] = nullptr;
    o->Attach(nullptr);
    drop_object_children(o);
    if (OBDESTROY(&o)) OBRELEASE(&o);
}

// Calls OBRELEASE on every place, empty ones included, then empties the table, so handles given
// later start again at 1.
void release_handles() {
    for (OBJECT*& o : g_handles) OBRELEASE(&o);
    g_handles.clear();
}

// The queued data holds an EVENTARGS pointer at byte offset 10, read with memcpy so no alignment
// is assumed. With a posted block, the PostedMessage is taken apart before the run: block is
// cleared so drop_object_event can't free it again, and message_args is set so run_queued finds
// the arguments. Without one, the event runs as an ordinary queued object event.
bool run_object_event(uint8_t* data) {
    EVENTARGS* args = nullptr;
    std::memcpy(&args, data + 10, sizeof args);
    if (args && args->block) {
        // OnMessageQueue of a posted block: the block's run finishes it.
        auto* posted = static_cast<PostedMessage*>(args->block);
        const PostedMessage p = *posted;
        delete posted;
        args->block = nullptr;
        args->message_args = p.args;
        // The destructor runs when the block is left: after delete p.args on the normal path, or
        // during unwinding if run_message_event throws.
        struct Drop {
            uint8_t* d;
            ~Drop() { drop_queued_object_event(d); }
        } drop{data};
        qx::host::run_message_event(p.block, p.args, args);
        delete p.args;
        return true;
    }
    return run_queued_object_event(data);
}

// For an event discarded without running: any posted message is freed first, then the queued event
// itself.
void drop_object_event(uint8_t* data) {
    EVENTARGS* args = nullptr;
    std::memcpy(&args, data + 10, sizeof args);
    if (args) free_posted(args);
    drop_queued_object_event(data);
}

bool keep_busy() {
    return OBISEVENTPROCESS();
}

uint16_t selection_bar_state() {
    return core::OBSELBARSTATE();
}

bool process_escape(const qxplat::MSG* message) {
    return core::OBPROCESSESCAPE(message);
}

// Looks at slots 21 to 23 only; a port counts only when it has procedure text and its mode has
// PM_RUNNING.
bool app_takes_all_input() {
    OBJECT* root = application();
    for (uint16_t slot : {21, 22, 23}) {
        EVENTPORT* p = OBEVENTPORT(root, slot);
        if (p && p->procedure[0] && (p->mode & PM_RUNNING)) return true;
    }
    return false;
}

// A negative slot index or a slot that can't run gives false and leaves *key unchanged. The key
// code goes in by reference, so the handler may change it, and the new code is written back only
// when OBRUNPREPARED returns 0. Kind 5 gets the key code alone; other kinds also get shift.
bool raise_key_event(uint16_t kind, uint16_t shift, uint16_t* key) {
    OBJECT* root = application();
    const int16_t slot = OBEVENTINDEX(root, kind);
    if (slot < 0 || !OBEVENTCANRUN(root, static_cast<uint16_t>(slot))) return false;
    EVENTARGS* args = OBEVENTPREPARE(root, static_cast<uint16_t>(slot));
    if (!args) return false;
    int16_t code = static_cast<int16_t>(*key);
    EVENTARGS::Arg a;
    a.int_target = &code;
    args->args.push_back(a);
    if (kind != 5) args->add_int(static_cast<int16_t>(shift));
    if (OBRUNPREPARED() == 0) *key = static_cast<uint16_t>(code);
    return true;
}

// ---- Message 0x1000 ----

void* prepare_sent(bool* busy) {
    // busy is optional. It ends true only when OnMessage can't run, and the result is then null;
    // add_argument does nothing with a null area.
    if (busy) *busy = false;
    OBJECT* root = application();
    if (!OBEVENTCANRUN(root, kOnMessage)) {
        if (busy) *busy = true;
        return nullptr;
    }
    return OBEVENTPREPARE(root, kOnMessage);
}

// By reference, value_target keeps the caller's pointer and the handler writes straight into that
// DMLVALUE, so it must stay valid until the event runs.
void add_argument(void* area, DMLVALUE* value, bool by_reference) {
    if (!area) return;
    if (by_reference) {
        EVENTARGS::Arg a;
        a.value_target = value;
        args_of(area)->args.push_back(a);
    } else {
        args_of(area)->add_value(*value);
    }
}

void run_sent() {
    run_prepared_raw();
}

// args->value selects the queued event. On success the EVENTARGS holds block and arguments through
// a new PostedMessage until run_object_event or drop_object_event takes them; on false nothing is
// kept and the caller still owns both.
bool queue_posted(qxplat::HGLOBAL block, MESSAGEARGS* args) {
    EVENTARGS* queued = OBQUEUEAPPEVENT(args->value);
    if (!queued) return false;
    queued->block = new PostedMessage{block, args};
    return true;
}

// Rebuilds the argument list from the message_args that run_object_event set: first the message
// value as a 16-bit integer, then each slot by reference, so the handler's changes land in the
// MESSAGEARGS slots. Clearing first drops any arguments queued with the event.
void run_queued(void* queued) {
    EVENTARGS* a = args_of(queued);
    if (!a) return;
    auto* args = static_cast<MESSAGEARGS*>(a->message_args);
    if (!args) return;
    a->args.clear();
    DMLVALUE value{};
    value.type = DML_INTEGER;
    value.v.i16 = static_cast<int16_t>(args->value);
    a->add_value(value);
    for (DMLVALUE& v : args->slots) {
        EVENTARGS::Arg r;
        r.value_target = &v;
        a->args.push_back(r);
    }
    run_root_event(kOnMessageQueue, a);
}

// ---- The shell's objects ----

void queue_object_event(QXOBJHANDLE object, uint16_t slot) {
    // A zero or stale handle reaches OBQUEUEEVENT as a null object.
    OBQUEUEEVENT(object_of_handle(object), slot);
}

// The value is reinterpreted as signed, so 65535 arrives as -1.
void event_argument_int(void* arguments, uint16_t value) {
    if (arguments) args_of(arguments)->add_int(static_cast<int16_t>(value));
}

// The handler writes through variable, which must stay valid until the prepared event has run.
void event_argument_ref(void* arguments, int16_t* variable) {
    if (!arguments) return;
    EVENTARGS::Arg a;
    a.int_target = variable;
    args_of(arguments)->args.push_back(a);
}

uint16_t event_can_pass(QXOBJHANDLE object, uint16_t slot) {
    return OBEVENTCANRUN(object_of_handle(object), slot);
}

void* prepare_event(QXOBJHANDLE object, uint16_t slot) {
    return OBEVENTPREPARE(object_of_handle(object), slot);
}

void run_prepared_event() {
    OBRUNPREPARED();
}

}  // namespace qx::objects

namespace qx::objects::core {
QXOBJHANDLE OBHANDLE(OBJECT* object) { return handle_of(object); }
OBJECT* OBFROMHANDLE(QXOBJHANDLE handle) { return object_of_handle(handle); }
}  // namespace qx::objects::core

namespace qx::objects {

QXOBJHANDLE application_object() {
    return handle_of(application());
}

// Only slots 18 and 20 take the two integers; other slots are queued with no arguments.
void queue_app_event(uint16_t slot, int16_t a, int16_t b) {
    EVENTARGS* args = OBQUEUEEVENT(application(), slot);
    if (!args || (slot != 18 && slot != 20)) return;
    args->add_int(a);
    args->add_int(b);
}

void record_frame_position() {
    if (OBJECT* root = application()) OBRECORDWINDOWPOS(root);
}

// An event that can't run sounds the bell and returns 1, as a cancel would; a failed prepare
// returns 0. Otherwise the handler gets cancel by reference, and any nonzero value it leaves there
// gives 1.
uint16_t app_cancel_event(uint16_t slot) {
    OBJECT* root = application();
    if (!OBEVENTCANRUN(root, slot)) {
        qx::host::alert_sound();
        return 1;
    }
    EVENTARGS* args = OBEVENTPREPARE(root, slot);
    if (!args) return 0;
    int16_t cancel = 0;
    EVENTARGS::Arg a;
    a.int_target = &cancel;
    args->args.push_back(a);
    OBRUNPREPARED();
    return cancel ? 1 : 0;
}

}  // namespace qx::objects
