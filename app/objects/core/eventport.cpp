// The two event-port classes, queueing object events in the interpreter's
// classes 7 to 10, and direct calls of events that must run before the
// raising code goes on.
//
// A queued event's 18 data bytes hold the object (one use held until the
// event has run or is dropped), the slot number and the event's argument
// list. An event runs with the system variable Me holding its object; the
// procedure's name is read from the port when the event runs, so a binding
// changed meanwhile takes effect and an emptied one drops the event.
#include "objects/core/eventport.h"

#include <cstring>
#include <memory>
#include <typeinfo>

#include "ports/evaluation.h"
#include "ports/programs.h"
#include "qx/msgnum.h"

namespace qx::objects::core {

using namespace qx::host;

namespace {

// Limit on nested direct calls: run_prepared_raw raises g_direct_depth only while a procedure
// actually runs, and a guard lowers it on every exit. OBEVENTCANRUN answers 0 for a bound event
// once 8 calls are nested. At depth 7 it still answers 1, and that call lifts the depth to 8.
constexpr int kMaxDirectDepth = 8;
int g_direct_depth = 0;

// The prepared direct call.
struct Prepared {
    OBJECT* object = nullptr;  // one use held
    char procedure[16] = {};
    std::unique_ptr<EVENTARGS> args;
};
// Holds at most one prepared call. Preparing again releases the earlier object's use and replaces
// its argument list, which frees the list returned by the earlier OBEVENTPREPARE.
Prepared g_prepared;

EVENTPORT* as_port(OBJECT* o) {
    // The message loop asks after every row of a run: a port itself is
    // told by its type alone.
    if (o && typeid(*o) == typeid(EVENTPORT)) return static_cast<EVENTPORT*>(o);
    // Null for a null object or one that is not an EVENTPORT; subclasses of EVENTPORT take this
    // slower path.
    return dynamic_cast<EVENTPORT*>(o);
}

uint8_t state_bit() {
    // Matched against a port's mode bits: the default 3 runs in both states, 1 only while idle, 2
    // only while a program runs, and 0 never.
    return program_running() ? PM_RUNNING : PM_IDLE;
}

// Me holds the event's object while its procedure runs.
class MeScope {
public:
    // Takes a use of the object, so it outlives the procedure. Without a Me variable only that use
    // is held. The destructor puts back the saved object, so a direct call made from inside an
    // event restores the outer event's Me.
    explicit MeScope(OBJECT* object) : me_(me_variable()), held_(OBADDREF(object)) {
        if (me_) {
            saved_ = me_->value.v.obj.object;
            me_->value.v.obj.object = object;
        }
    }
    ~MeScope() {
        if (me_) me_->value.v.obj.object = saved_;
        OBRELEASE(&held_);
    }
    MeScope(const MeScope&) = delete;
    MeScope& operator=(const MeScope&) = delete;

private:
    VARRECORD* me_;
    OBJECT* held_;
    void* saved_ = nullptr;
};

// The variables of by-reference arguments, freed however the call ends.
struct Temps {
    std::vector<VARRECORD*> list;
    ~Temps() {
        for (VARRECORD* v : list) free_argument_variable(v);
    }
};

// Copies a by-reference argument's final value back to the caller. For an integer target, a text
// result or a failed conversion leaves the target unchanged; otherwise its 16-bit value is stored.
void write_back(const EVENTARGS::Arg& a, VARRECORD* v) {
    if (a.int_target) {
        DMLVALUE n = v->value;
        if (n.type == DML_TEXT || recast_number(&n, DML_INTEGER)) return;
        *a.int_target = n.v.i16;
        return;
    }
    DMLVALUE& target = *a.value_target;
    if (v->value.type == DML_TEXT) {
        const uint16_t n = v->value.v.str.len;
        // One extra byte keeps the copy zero-terminated; memcpy is skipped for empty text, whose
        // pointer may be null.
        char* copy = new char[n + 1u];
        if (n) std::memcpy(copy, v->value.v.str.text, n);
        copy[n] = 0;
        // The target's earlier text is freed with delete[], so a text target's buffer must come
        // from new[]. A number never replaces text (next branch).
        if (target.type == DML_TEXT) delete[] target.v.str.text;
        target.type = DML_TEXT;
        target.v.str.text = copy;
        target.v.str.len = n;
        return;
    }
    if (target.type == DML_TEXT) return;
    DMLVALUE n = v->value;
    // A number of another type is recast to the target's type, so an integer target stays an
    // integer; if the recast fails, nothing is written.
    if (n.type != target.type && recast_number(&n, target.type)) return;
    target = n;
}

// Calls the procedure with the arguments and Me set; raises its errors.
void run_event(const char* name, OBJECT* object, EVENTARGS* args) {
    // Locals are destroyed in reverse order, so the temporary variables are freed before Me is
    // restored. refs runs parallel to args->args, with null for by-value arguments, so the
    // write-back loop can index both with the same i.
    MeScope me(object);
    Temps temps;
    new_argument_block();
    std::vector<VARRECORD*> refs;
    if (args) {
        for (const EVENTARGS::Arg& a : args->args) {
            // By-reference arguments go through a temporary variable that holds the caller's
            // current value; an int target is passed as DML_INTEGER.
            if (a.int_target || a.value_target) {
                DMLVALUE v{};
                if (a.int_target) {
                    v.type = DML_INTEGER;
                    v.v.i16 = *a.int_target;
                } else {
                    v = *a.value_target;
                }
                VARRECORD* t = argument_variable(&v);
                temps.list.push_back(t);
                refs.push_back(t);
                pass_event_argument(nullptr, t);
            } else {
                refs.push_back(nullptr);
                pass_event_argument(&a.value, nullptr);
            }
        }
    }
    // The copy does not depend on the port's procedure array, which the running procedure may
    // rebind.
    const std::string procedure = name;
    call_event_procedure(procedure.c_str(), 0);
    // Write-back happens only when the procedure returns normally; if it raises, the guards above
    // still free the temporaries and restore Me.
    if (!args) return;
    for (size_t i = 0; i < args->args.size(); ++i)
        if (refs[i]) write_back(args->args[i], refs[i]);
}

struct QueuedData {
    OBJECT* object;
    uint16_t slot;
    EVENTARGS* args;
};

// Layout: object pointer in bytes 0-7, slot in 8-9, argument-list pointer in 10-17, 18 bytes in
// all. memcpy is used because offset 10 is not aligned for a pointer.
QueuedData read_data(const uint8_t* data) {
    QueuedData d{};
    std::memcpy(&d.object, data, sizeof d.object);
    std::memcpy(&d.slot, data + 8, sizeof d.slot);
    std::memcpy(&d.args, data + 10, sizeof d.args);
    return d;
}
static_assert(sizeof(OBJECT*) == 8 && sizeof(EVENTARGS*) == 8, "a queued event's data holds two pointers");

// ---- The classes' members ----

uint16_t get_procedure(DMLVALUE* out, OBJECT* o) {
    const char* p = as_port(o)->procedure;
    return text_value(out, p, std::strlen(p));
}

// Text over 15 characters is refused with out untouched. Otherwise all 16 bytes are zeroed first,
// so the name stays terminated and whole-array copies and compares stay consistent. For example,
// "Click1" leaves 10 trailing zeros, and empty text leaves the port unbound.
uint16_t copy_name(const DMLVALUE* value, char* out) {
    if (value->v.str.len > 15) return msg::kStringTooLong;
    std::memset(out, 0, 16);
    if (value->v.str.len) std::memcpy(out, value->v.str.text, value->v.str.len);
    return 0;
}

uint16_t set_queued_procedure(const DMLVALUE* value, OBJECT* o) {
    return copy_name(value, as_port(o)->procedure);
}

// The name is checked before the port is touched; an unchanged name returns 0 without calling
// NotifyChanged.
uint16_t set_unqueued_procedure(const DMLVALUE* value, OBJECT* o) {
    char name[16];
    if (uint16_t err = copy_name(value, name)) return err;
    EVENTPORT* p = as_port(o);
    if (std::strcmp(name, p->procedure) == 0) return 0;
    std::memcpy(p->procedure, name, sizeof name);
    return o->NotifyChanged();
}

uint16_t get_priority(DMLVALUE* out, OBJECT* o) {
    // Priority 0 to 3 is shown as a letter: 2 gives "C".
    const char letter = static_cast<char>('A' + as_port(o)->priority);
    return text_value(out, &letter, 1);
}

uint16_t set_priority(const DMLVALUE* value, OBJECT* o) {
    // Only the first character counts and case is ignored: "dog" sets priority 3. Empty text
    // yields 0, which fails the range check.
    const char c = value->v.str.len
                       ? static_cast<char>(std::toupper(static_cast<unsigned char>(value->v.str.text[0])))
                       : 0;
    if (c < 'A' || c > 'D') return msg::kInvalidPriorityLevel;
    as_port(o)->priority = static_cast<uint8_t>(c - 'A');
    return 0;
}

uint16_t get_mode(DMLVALUE* out, OBJECT* o) {
    out->type = DML_INTEGER;
    out->v.i16 = as_port(o)->mode;
    return 0;
}

uint16_t set_mode(const DMLVALUE* value, OBJECT* o) {
    // Only the low two bits are kept: 5 becomes 1, idle only.
    as_port(o)->mode = static_cast<uint8_t>(value->v.i16 & 3);
    return 0;
}

OBJECT* construct_queued(OBJECT* owner, OBCLASSDESC* desc) {
    return new EVENTPORT(owner, desc, true);
}
OBJECT* construct_unqueued(OBJECT* owner, OBCLASSDESC* desc) {
    return new EVENTPORT(owner, desc, false);
}

void define_port(OBCLASSDESC* desc, bool queued) {
    desc->construct = queued ? construct_queued : construct_unqueued;
    // Clears CF_LISTED and sets CF_WINDOW8 on top of the flags the descriptor already has.
    desc->flags = static_cast<uint16_t>((desc->flags & ~CF_LISTED) | CF_WINDOW8);
    HIDEMEMBER(27101, desc);  // Delete
    HIDEMEMBER(26403, desc);  // Index
    HIDEMEMBER(26400, desc);  // Name
    DMLVALUE three{};
    three.type = DML_INTEGER;
    three.v.i16 = 3;
    // Procedure has no registered length: the setter answers 33 beyond 15.
    // Its empty default keeps unbound events out of generated programs.
    DMLVALUE none{};
    // The braces zero-initialize none, so its length is 0 without being set.
    none.type = DML_TEXT;
    none.v.str.text = const_cast<char*>("");
    // RF_DEFAULT puts Procedure at the head of the member table. Queued and unqueued ports differ
    // only in the setter: the unqueued one notifies on change.
    ADDPROPERTY(26421, MT_TEXT, get_procedure, queued ? set_queued_procedure : set_unqueued_procedure,
                RF_DEFAULT, &none, 0, 0, desc);
    if (queued) {
        DMLVALUE a{};
        a.type = DML_TEXT;
        a.v.str.text = const_cast<char*>("A");
        a.v.str.len = 1;
        // Only queued ports get a priority; its default "A" maps to class 7.
        ADDPROPERTY(26422, MT_TEXT, get_priority, set_priority, 0, &a, 1, 1, desc);
    }
    ADDPROPERTY(26423, MT_INTEGER, get_mode, set_mode, 0, &three, 0, 3, desc);
}

}  // namespace

void EVENTARGS::add_int(int16_t v) {
    Arg a;
    a.value.type = DML_INTEGER;
    a.value.v.i16 = v;
    args.push_back(a);
}

// DML_TRANSIENT is stripped from the stored type. Text is copied into the Arg's own string, and
// the pointer is cleared before the move because moving a std::string can relocate its characters.
// After push_back it is pointed at the stored element's string.
void EVENTARGS::add_value(const DMLVALUE& v) {
    Arg a;
    a.value = v;
    a.value.type &= static_cast<uint16_t>(~DML_TRANSIENT);
    if (a.value.type == DML_TEXT) {
        a.text.assign(v.v.str.text ? v.v.str.text : "", v.v.str.len);
        a.value.v.str.text = nullptr;
    }
    args.push_back(std::move(a));
    if (args.back().value.type == DML_TEXT) args.back().value.v.str.text = args.back().text.data();
}

void define_queued_port(OBCLASSDESC*, OBCLASSDESC* desc) {
    define_port(desc, true);
}
void define_unqueued_port(OBCLASSDESC*, OBCLASSDESC* desc) {
    define_port(desc, false);
}

uint16_t OBCREATESLOTPORT(uint8_t slot, bool queued, OBJECT* owner) {
    return OBCREATESLOTOBJECT(queued ? 26365 : 26366, slot, owner);
}

EVENTPORT* OBEVENTPORT(OBJECT* object, uint16_t slot) {
    // Null for a null object, a slot past the end, or a slot holding no port.
    if (!object || slot >= object->slots.size()) return nullptr;
    return as_port(object->slots[slot]);
}

const char* OBEVENTPROCNAME(OBJECT* object, uint16_t slot) {
    EVENTPORT* p = OBEVENTPORT(object, slot);
    return p ? p->procedure : nullptr;
}

EVENTARGS* OBQUEUEEVENT(OBJECT* object, uint16_t slot) {
    EVENTPORT* p = OBEVENTPORT(object, slot);
    // Queued ports use class 7 plus their priority, so priority C goes to class 9; unqueued ports
    // always use class 7. The argument list is allocated and the use is taken only after
    // queue_event gives data, so a full queue leaves nothing to free. The run or the drop of the
    // event releases that use.
    if (!p || !p->procedure[0] || !(p->mode & state_bit())) return nullptr;
    uint8_t* data = queue_event(static_cast<uint16_t>(7 + (p->queued ? p->priority : 0)));
    if (!data) return nullptr;
    auto* args = new EVENTARGS;
    OBADDREF(object);
    std::memcpy(data, &object, sizeof object);
    std::memcpy(data + 8, &slot, sizeof slot);
    std::memcpy(data + 10, &args, sizeof args);
    return args;
}

EVENTARGS* OBQUEUEAPPEVENT(uint16_t value) {
    EVENTARGS* args = OBQUEUEEVENT(root_object(), 26);
    // extra is set only when the event was queued.
    if (args) args->extra = value;
    return args;
}

uint16_t OBEVENTCANRUN(OBJECT* object, uint16_t slot) {
    EVENTPORT* p = OBEVENTPORT(object, slot);
    // The mode is not consulted here; OBEVENTPREPARE checks it.
    if (!p || !p->procedure[0]) return 1;
    return g_direct_depth < kMaxDirectDepth ? 1 : 0;
}

EVENTARGS* OBEVENTPREPARE(OBJECT* object, uint16_t slot) {
    EVENTPORT* p = OBEVENTPORT(object, slot);
    if (!p || !p->procedure[0] || !(p->mode & state_bit())) return nullptr;
    OBRELEASE(&g_prepared.object);
    g_prepared.object = OBADDREF(object);
    // The name is copied now, unlike queued events, so a rebinding between prepare and run is not
    // seen.
    std::memcpy(g_prepared.procedure, p->procedure, sizeof g_prepared.procedure);
    g_prepared.args = std::make_unique<EVENTARGS>();
    return g_prepared.args.get();
}

void run_prepared_raw() {
    // The prepared call is moved into locals first, so g_prepared is empty before the procedure
    // runs, and a prepare made inside the procedure does not touch this call. The release guard
    // precedes the early return, so the object's use is let go on every path, including raised
    // errors.
    Prepared call;
    std::swap(call.object, g_prepared.object);
    std::memcpy(call.procedure, g_prepared.procedure, sizeof call.procedure);
    call.args = std::move(g_prepared.args);
    struct Release {
        Prepared& c;
        ~Release() { OBRELEASE(&c.object); }
    } release{call};
    if (!call.object || call.object->destroyed || !call.procedure[0]) return;
    ++g_direct_depth;
    struct Depth {
        ~Depth() { --g_direct_depth; }
    } depth;
    run_event(call.procedure, call.object, call.args.get());
}

uint16_t OBRUNPREPARED() {
    // catch_errors turns a raised error into its code; the code is reported and also returned, and
    // 0 means it ran or there was nothing to run.
    uint16_t err = catch_errors(TRAP_CALLBACK, [] { run_prepared_raw(); });
    if (err) report_error(0, err);
    return err;
}

void release_prepared_event() {
    // The stale procedure name is harmless: with a null object, run_prepared_raw returns at once.
    OBRELEASE(&g_prepared.object);
    g_prepared.args.reset();
}

bool direct_event_running() {
    return g_direct_depth > 0;
}

int16_t OBEVENTINDEX(OBJECT* object, uint16_t kind) {
    // Only an exact class id matches, so a class with an id not in the table gets -1. For example,
    // kind 3 on the ComboBox row reads slots[2], which is 11.
    if (!object || kind < 1 || kind > 6) return -1;
    struct Row {
        uint16_t class_id;
        int8_t slots[6];
    };
    static const Row kRows[] = {
        {26302, {-1, -1, 22, 21, 23, -1}},  // Quaxel
        {26304, {4, 5, 8, 10, 9, -1}},      // Form
        {26306, {0, -1, -1, -1, -1, -1}},   // CheckBox
        {26311, {0, -1, -1, -1, -1, -1}},   // CommandButton
        {26310, {0, 1, -1, -1, -1, -1}},    // OptionButton
        {26312, {0, 1, -1, -1, -1, -1}},    // Label
        {26315, {0, 1, -1, -1, -1, -1}},    // Line
        {26316, {0, 1, -1, -1, -1, -1}},    // Rectangle
        {26317, {0, 1, -1, -1, -1, -1}},    // Ellipse
        {26319, {0, 1, -1, -1, -1, -1}},    // Image
        {26313, {5, 6, -1, -1, -1, 9}},     // ListBox
        {26314, {5, 6, 11, 9, 10, 12}},     // ComboBox
        {26318, {0, 1, 4, 6, 5, -1}},       // TextBox
    };
    const uint16_t id = OBCLASSID(object);
    for (const Row& r : kRows)
        if (r.class_id == id) return r.slots[kind - 1];
    return -1;
}

bool run_queued_object_event(uint8_t* data) {
    QueuedData d = read_data(data);
    // Both guards free on every return and on a raised error: the argument list, and the use taken
    // when the event was queued.
    std::unique_ptr<EVENTARGS> args(d.args);
    struct Release {
        OBJECT*& o;
        ~Release() { OBRELEASE(&o); }
    } release{d.object};
    if (!d.object || d.object->destroyed) return false;
    // The name is read from the port now; a port that is gone or unbound makes the event drop,
    // returning false.
    const char* name = OBEVENTPROCNAME(d.object, d.slot);
    if (!name || !name[0]) return false;
    run_event(name, d.object, args.get());
    return true;
}

void drop_queued_object_event(uint8_t* data) {
    QueuedData d = read_data(data);
    delete d.args;
    OBRELEASE(&d.object);
    // Zeroing leaves null pointers behind, so a later read or drop of the same bytes finds nothing
    // to free.
    std::memset(data, 0, 18);
}

// The interpreter's run of an event with an argument list of its own
// (OnMessage, OnMessageQueue): the root object is Me.
void run_root_event(uint16_t slot, EVENTARGS* args) {
    OBJECT* root = root_object();
    const char* name = OBEVENTPROCNAME(root, slot);
    // The argument list stays the caller's; no use is taken here beyond MeScope's.
    if (!root || !name || !name[0]) return;
    run_event(name, root, args);
}

}  // namespace qx::objects::core
