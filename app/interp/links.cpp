// The interpreter's links to the shell (boxes, the text area, the math
// fault routine, the stack check, the frame's messages, the current window),
// through the shell's port, and to the query library's expression cruncher:
// binding program lines. A stored line's binding is kept in the line's bound
// form (lineform.h) and reused while the variables it names stay as they
// were at its binding (bind_stored_line); other text is bound anew each time
// (bind_line).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "exchange/exchange.h"
#include "interp/crunched.h"
#include "interp/interp.h"
#include "interp/lineform.h"
#include "interp/services.h"
#include "interp/variables.h"
#include "objects/objects.h"
#include "qx/errortext.h"
#include "qx/dlgctl.h"
#include "qx/exprcrunch.h"
#include "qx/reftable.h"
#include "qx/variables.h"
#include "interp/shellport.h"
#include "qx/appstate.h"
#include "qxplat/user.h"

namespace qx::interp {

ShellPort g_shell{};

namespace {

FILEOBJECT* current_file() { return CURWINDOW ? CURWINDOW->current_file : nullptr; }

}  // namespace

// The report host the cruncher binds through: the shell's, or, before the
// shell made one, a record that lends the interpreter's variables alone.
REPORTHOST* report_host() {
    if (THEREPORTHOST) return THEREPORTHOST;
    static REPORTHOST own{};
    lend_variables(&own.globals, &own.locals, &own.procedure_depth);
    own.obtype = qx::objects::obtype;
    return &own;
}

// The shell answers by the frame's address alone, and an address it found
// roomy stays roomy for every shallower frame of the same thread: such
// frames are not asked again.
namespace {
thread_local const char* t_roomy_from = nullptr;
}

uint16_t check_stack() {
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (!g_fast_paths) [[unlikely]]
        return shell().check_stack();
    if (t_roomy_from && here >= t_roomy_from) [[likely]]
        return 0;
    const uint16_t answer = shell().check_stack();
    if (!answer) t_roomy_from = here;
    return answer;
}

void math_error(MathFault fault, const char* name) {
    const uint16_t kind = fault == MathFault::kDomain  ? MATH_DOMAIN
                          : fault == MathFault::kRange ? MATH_OVERFLOW
                                                       : MATH_FPFAULT;
    shell().math_error(kind, name);
    RAISEERRORTEXT(nullptr, fault == MathFault::kDomain ? qx::msg::kInvalidNumericParameter : fault == MathFault::kRange ? qx::msg::kPrecisionErrorInMathFunction : qx::msg::kFloatingPointMathError);
}

uint16_t error_box(uint16_t shown) {
    const char* text = QXGETERRORTEXT();
    // An SQL system's message is longer than the insert text holds: the box
    // shows it whole, its reason included.
    if ((shown & ERR_NUMBER) == qx::msg::kErrorFromSqlSystem && text[0]) {
        const char* whole = qx::exchange::sql_error_text();
        if (std::strncmp(whole, text, std::strlen(text)) == 0) text = whole;
    }
    return shell().error_box(text, shown) ? 1 : 0;
}

void screen_put_char(char c) { shell().put_char(static_cast<uint8_t>(c)); }

bool break_key_pressed() { return shell().message_loop(MLM_PROGRAM | MLM_RETBREAK) == KEY_BREAK; }

void post_frame_message(uint16_t message) {
    if (!HWNDFRAME || !qxplat::IsWindow(HWNDFRAME)) return;
    qxplat::MSG m;
    if (qxplat::PeekMessage(&m, HWNDFRAME, message, message, qxplat::PM_NOREMOVE)) return;
    qxplat::PostMessage(HWNDFRAME, message, 0, 0);
}

WINDOWCONTEXT* current_window() { return CURWINDOW; }

uint16_t take_ui_state() {
    const uint16_t word = UISTATEWORD;
    UISTATEWORD &= static_cast<uint16_t>(~(UI_MENUWAIT | UI_ICONWAIT));
    return word;
}

const char* user_name() { return USERNAME; }

uint16_t last_dos_error() { return DOSERROR; }

void set_last_dos_error(uint16_t error) { DOSERROR = error; }

void clear_text_area() { shell().clear_text_area(); }

void screen_attribute(uint16_t code) { shell().set_attribute(code); }

bool ask_replace(const char* path) {
    char question[QX_REPLACEFILEMSG_ROOM];
    if (REPLACEFILEMSG(question, path)) RAISEERRORTEXT(path, qx::msg::kNameTooLong);
    return shell().message_box(reinterpret_cast<uintptr_t>(question), 0, MBS_OKCANCEL) == 1;
}

qxplat::HWND output_window_owner(bool fresh) { return shell().output_window_owner(fresh); }

qxplat::HWND create_output_window(const char* title, bool fresh) { return shell().create_output_window(title, fresh); }

char* g_insert = nullptr;  // the error insert text, set by the first binding

namespace {

// Bound lines kept for reuse, in the bound form of their stored line
// (lineform.h), which a change of the line's text drops. A line whose names
// are all suffixed variables binds the same way again while the global
// variables (none made or freed) stay the same and, inside a procedure, the
// local list holds the same names in the same order as before its binding.
// The locals the binding made are made again. A kept line names each local
// by its place in the call, so a procedure's lines bind once for all its
// calls: bound into the line buffer of a call whose places follow its list,
// the kept bytes are the binding; anywhere else the slots of local variables
// are filled with the ids of the records now at their positions. Any other
// line reads fields, files, windows or values and is bound anew.
constexpr uint16_t kNotLocal = 0xFFFF;
constexpr size_t kMaxShapedLocals = 64;
constexpr uint16_t kMaxLineSlots = 64;

struct SlotRef {
    uint16_t offset;  // of the 4-byte slot in the bound text
    uint16_t local;   // position in the local list after the binding, or kNotLocal
};

// What a line's binding depends on besides its text: the global list, the
// global generation (globals made, records other than locals freed) and,
// inside a procedure, the local list in force with its count of locals.
struct BindWorld {
    LISTHEAD* globals = nullptr;
    LISTHEAD* locals = nullptr;  // null outside every procedure
    uint32_t local_count = 0;
    uint32_t generation = 0;
};

struct BoundLine {
    const char* source = nullptr;  // the line's text; null while the entry is empty
    BindWorld world;               // before the binding
    const char* bound_data = nullptr;  // bound's bytes
    uint16_t bound_bytes = 0;  // bound's size with its NUL
    bool no_slots = false;     // the line names no variable
    // The local names before the binding by words: per local its two words
    // and the masks of its bytes (NUL included).
    std::vector<uint64_t> name_words;
    std::string bound;         // the output, NUL excluded
    std::vector<std::string> made;  // the locals the binding made, in order
    std::vector<SlotRef> slots;
    uint32_t version = 0;      // its fill, a number no other fill of any entry had
    uint8_t way = 0;           // its place in its set
    bool local_slots = false;  // some slot names a local variable
    // The call shape (places::Frame::shape) under which the local names were
    // last found equal: a call of that shape holds them while its list has
    // world.local_count locals and lost none.
    mutable uint32_t shape = 0;
    // The places of bound's bytes: what EVALUATE and IF find there while
    // the line buffer holds them (the false branches' ends are added then).
    mutable LinePlaces places;
    // The globals its references name, by the offset of each reference's
    // first byte (a local's place and anything else: null), resolved when
    // it is kept and again when a record was released since (the places'
    // view points at them).
    mutable std::vector<VARRECORD*> globals_at;
};

// The fills of entries made so far.
uint32_t g_fills = 0;

}  // namespace

// Two ways per line, so that a procedure line that makes a local on each
// call keeps both its first binding of a call and its later ones.
struct BoundSet {
    BoundLine way[2];
    uint8_t recent = 0;
};

void free_part(BoundSet* p) { delete p; }

namespace {

// A line without kept bindings reads the empty set, which is only read: its
// entries match no line.
const BoundSet g_no_set;

inline const BoundSet& bound_set(const PROGRAMLINE* line) {
    const LineForm* f = form_of(line);
    return f && f->binding ? *f->binding : g_no_set;
}

// Makes way w of the line's set its recent one.
void make_recent(const PROGRAMLINE* line, BoundSet& set, uint8_t w) {
    set.recent = w;
    own_form(line).recent_binding = &set.way[w];
}

// The line's set, made when it has none.
BoundSet& own_bound_set(const PROGRAMLINE* line) {
    LineForm& f = own_form(line);
    if (!f.binding) f.binding = new BoundSet;
    return *f.binding;
}

bool in_procedure(const REPORTHOST* host) {
    return host->procedure_depth && *host->procedure_depth && host->locals && *host->locals;
}

// The world now, as the report host lends it (inside: in_procedure(host),
// where the caller knows it). The generation is read last: the reference
// table's count is an atomic read, and fields read after it are read again.
inline BindWorld bind_world(const REPORTHOST* host, bool inside) {
    BindWorld w;
    w.globals = host->globals;
    if (inside) {
        w.locals = *host->locals;
        w.local_count = w.locals->count;
    }
    w.generation = global_generation();
    return w;
}
inline BindWorld bind_world(const REPORTHOST* host) { return bind_world(host, in_procedure(host)); }

const char* variable_name(LISTNODE* n) { return reinterpret_cast<VARRECORD*>(n)->name; }

inline uint64_t load_word(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Whether the local list in force holds the names of kept's locals before
// its binding, in order, compared by words (a record's name field holds 16
// bytes), with as many locals.
bool same_local_names(const BoundLine& kept) {
    const LISTHEAD* locals = kept.world.locals;
    if (locals->count != kept.world.local_count) return false;
    const uint64_t* w = kept.name_words.data();
    size_t k = 0;
    for (const LISTNODE* n = locals->first; n; n = n->next, ++k, w += 4) {
        if (k >= kept.world.local_count) return false;
        const char* name = reinterpret_cast<const VARRECORD*>(n)->name;
        static_assert(sizeof(VARRECORD::name) >= 16);
        if ((((load_word(name) ^ w[0]) & w[1]) | ((load_word(name + 8) ^ w[2]) & w[3])) != 0) return false;
    }
    return k == kept.world.local_count;
}

// Whether a binding into the line buffer may name locals by their places:
// the buffer is that of a call whose places follow the local list in force.
inline bool binds_by_places(const BindWorld& now) {
    return now.locals && places::places_usable() && now.locals == local_variables();
}

// same_local_names in a call: by the call's shape when its names were
// found equal under it before (a call whose places are usable has lost no
// local), else compared (and the shape noted when the list holds just the
// shape's locals).
inline bool local_names_hold(const BoundLine& kept, const BindWorld& now) {
    if (!now.local_count) return true;  // no name to compare
    if (!binds_by_places(now)) return same_local_names(kept);
    const places::Frame* f = places::g_frame;
    if (kept.shape == f->shape && kept.shape) [[likely]]
        return true;
    if (!same_local_names(kept)) return false;
    if (f->shape && kept.world.local_count == f->shape_count) kept.shape = f->shape;
    return true;
}

// The one rule of a kept binding, asked by every way that reuses one: it
// holds in the world now while it was filled from the line's text, the
// global list and the global generation are those of its binding and,
// unless it names no variable, the local list in force is the one it was
// bound in, holding as many locals and, inside a procedure, the same names
// in the same order.
inline bool binding_holds(const PROGRAMLINE* line, const BoundLine& kept, const BindWorld& now) {
    const BindWorld& was = kept.world;
    if (kept.source != line->text || was.globals != now.globals || was.generation != now.generation) return false;
    if (kept.no_slots) return true;
    if (was.locals != now.locals) return false;
    // Outside every procedure a world has no locals to count.
    return !now.locals || (was.local_count == now.local_count && local_names_hold(kept, now));
}

// The count of fills came round: no entry or call keeps a shape named by
// an earlier number, and the count begins again.
void forget_shapes() {
    for_each_form([](LineForm& f) {
        if (f.binding) f.binding->way[0].shape = f.binding->way[1].shape = 0;
    });
    for (places::Frame& f : places::g_frames) f.shape = 0;
    g_fills = 1;
}

// Keeps a binding made in world (as it was before the binding); false (the
// entry emptied) when it made globals or its local list is too long.
bool keep(BoundLine& kept, const char* source, const BindWorld& world, const char* out, uint16_t n,
          const EXVBINDINFO& info) {
    kept.source = nullptr;
    kept.places.retire();  // no mark names the places of the fill before
    if (++g_fills == 0) [[unlikely]]
        forget_shapes();
    kept.version = g_fills;
    kept.globals_at.clear();
    kept.name_words.clear();
    kept.made.clear();
    kept.slots.clear();
    kept.local_slots = false;
    kept.shape = 0;
    if (global_generation() != world.generation) return false;
    LISTNODE* nodes[kMaxShapedLocals];
    size_t count = 0;
    if (world.locals) {
        if (world.locals->count > kMaxShapedLocals) return false;
        for (LISTNODE* node = world.locals->first; node; node = node->next) {
            if (count >= kMaxShapedLocals) return false;
            nodes[count] = node;
            if (count < world.local_count) {
                const char* name = variable_name(node);
                const size_t len = strnlen(name, sizeof(VARRECORD::name) - 1);
                uint64_t w[2] = {0, 0};
                std::memcpy(w, name, len);
                for (size_t h = 0; h < 2; ++h) {
                    const size_t from = h * 8;
                    const size_t bytes = len + 1 <= from ? 0 : std::min<size_t>(len + 1 - from, 8);
                    kept.name_words.push_back(w[h]);
                    kept.name_words.push_back(bytes == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * bytes)) - 1);
                }
            } else {
                kept.made.emplace_back(variable_name(node));
            }
            ++count;
        }
        if (count != world.locals->count || count < world.local_count) return false;
    }
    for (uint16_t i = 0; i < info.variable_slot_count; ++i) {
        const uint16_t offset = info.variable_slots[i];
        if (offset < 2 || offset + 4u > n) return false;
        SlotRef r{offset, kNotLocal};
        VARRECORD* record = variable_of_id(qx::ref_get(reinterpret_cast<const uint8_t*>(out) + offset));
        if (world.locals) {
            if (!record) return false;
            for (size_t k = 0; k < count; ++k)
                if (nodes[k] == &record->link) {
                    r.local = static_cast<uint16_t>(k);
                    kept.local_slots = true;
                    break;
                }
        }
        if (r.local == kNotLocal && record) {
            const size_t at = offset - 2u;  // the reference's first byte
            if (kept.globals_at.size() <= at) kept.globals_at.resize(at + 1, nullptr);
            kept.globals_at[at] = record;
        }
        kept.slots.push_back(r);
    }
    kept.bound.assign(out, n);
    kept.bound_data = kept.bound.c_str();
    kept.bound_bytes = static_cast<uint16_t>(n + 1);
    for (const SlotRef& r : kept.slots)
        if (r.local != kNotLocal)
            qx::ref_put(reinterpret_cast<uint8_t*>(kept.bound.data()) + r.offset, places::id_of_place(r.local));
    // Ids and places fill the same four bytes: the places hold for the
    // binding either way.
    kept.places.make(kept.bound_data, kept.bound_bytes);
    kept.world = world;
    kept.no_slots = kept.slots.empty();
    BufferView& view = kept.places.view;
    view.from = g_run.line_buffer;
    view.count = static_cast<uint32_t>(kept.globals_at.size());
    view.releases = ids::release_count();
    view.records = kept.globals_at.data();
    view.owner = &kept;
    kept.source = source;
    return true;
}

// The cruncher flags of a stored line bound into the line buffer.
constexpr uint16_t kStoredFlags = 3;

// Binds the stored line anew into the line buffer and keeps the binding in
// its form when it may be reused.
uint16_t bind_afresh(REPORTHOST* host, const PROGRAMLINE* line, const BindWorld& world,
                                       const BoundSet& tried) {
    const char* source = line->text;
    char* out = g_run.line_buffer.write();
    uint16_t slot_offsets[kMaxLineSlots];
    EXVBINDINFO info{};
    info.variable_slots = slot_offsets;
    info.variable_slot_room = kMaxLineSlots;
    uint16_t n = 0;
    const uint16_t err = EXVCRUNCHINFO(host, source, out, &n, kStoredFlags, current_file(), kLineBufferSize, &info);
    if (err) return err;
    if (info.variables_only) {
        BoundSet& set = &tried == &g_no_set ? own_bound_set(line) : const_cast<BoundSet&>(tried);
        const uint8_t w = set.recent ^ 1;
        set.way[w].way = w;
        if (keep(set.way[w], source, world, out, n, info)) {
            make_recent(line, set, w);
            // The buffer holds the kept bytes, their locals named by places or
            // by ids (the same layout, the same globals).
            const BoundLine& kept = set.way[w];
            if (kept.local_slots && binds_by_places(world))
                std::memcpy(g_run.line_buffer.write_held(kept.places.view), kept.bound.data(), n);
            else
                g_run.line_buffer.write_held(kept.places.view);
        }
    }
    return 0;
}

// The kept bytes with their NUL into the line buffer, by 16-byte moves (the
// last one overlapping the one before it).
inline void copy_bound(const BoundLine& kept, char* out) {
    const char* b = kept.bound_data;
    const size_t m = kept.bound_bytes;
    if (m >= 16) {
#pragma GCC unroll 1
        for (size_t i = 0; i + 16 < m; i += 16) __builtin_memcpy(out + i, b + i, 16);
        __builtin_memcpy(out + m - 16, b + m - 16, 16);
    } else if (m >= 8) {
        __builtin_memcpy(out, b, 8);
        __builtin_memcpy(out + m - 8, b + m - 8, 8);
    } else {
        for (size_t i = 0; i < m; ++i) out[i] = b[i];
    }
}

// The kept bytes into the line buffer, which then holds them (its record
// names their view).
inline void put_bound(const BoundLine& kept) {
    copy_bound(kept, g_run.line_buffer.write_held(kept.places.view));
}

// Makes again the locals kept's binding made (into nodes from at, when
// given); false when one cannot be made.
bool make_locals(const BoundLine& kept, const BindWorld& now, LISTNODE** nodes = nullptr, size_t at = 0) {
    for (const std::string& name : kept.made) {
        VARRECORD* v = nullptr;
        if (make_variable(name.c_str(), now.locals, &v, now.globals) || !v) return false;
        if (nodes) nodes[at++] = &v->link;
    }
    return true;
}

// A binding that holds (binding_holds) into the line buffer, the locals it
// made made again: its bytes as kept, or, where its locals may not be named
// by places, with the ids of the records now at their positions (the same
// layout, the same globals). False when a local cannot be made.
bool put_kept(const BoundLine& kept, const BindWorld& now) {
    if (!kept.local_slots || binds_by_places(now)) {
        if (!make_locals(kept, now)) return false;
        put_bound(kept);
        return true;
    }
    LISTNODE* nodes[kMaxShapedLocals];
    size_t count = 0;
    for (LISTNODE* n = now.locals->first; n && count < kept.world.local_count; n = n->next) nodes[count++] = n;
    if (!make_locals(kept, now, nodes, count)) return false;
    count += kept.made.size();
    char* out = g_run.line_buffer.write();
    std::memcpy(out, kept.bound.data(), kept.bound.size());
    out[kept.bound.size()] = 0;
    uint32_t ids[kMaxShapedLocals];
    std::fill_n(ids, count, 0u);
    for (const SlotRef& r : kept.slots) {
        if (r.local == kNotLocal) continue;
        uint32_t& id = ids[r.local];
        if (!id) id = id_of_variable(reinterpret_cast<VARRECORD*>(nodes[r.local]));
        if (!id) return false;
        qx::ref_put(reinterpret_cast<uint8_t*>(out) + r.offset, id);
    }
    // The kept bytes are in whole, their locals named by ids.
    g_run.line_buffer.write_held(kept.places.view);
    return true;
}

// A stored line the short way did not take: either kept binding that
// holds reused, or the line bound anew; from the other way in the world
// as it was when the recent way was tried (tried).
uint16_t bind_stored_other(const PROGRAMLINE* line, const BindWorld* tried = nullptr) {
    buffer_written();  // set again where a kept binding's bytes go in
    static char* const insert = QXGETERRORTEXT();
    g_insert = insert;
    insert[0] = 0;  // no insert text
    const BoundSet& set = bound_set(line);
    REPORTHOST* host = THEREPORTHOST ? THEREPORTHOST : report_host();
    const BindWorld world = tried ? *tried : bind_world(host);
    for (uint8_t i = tried ? 1 : 0; i < 2; ++i) {
        const uint8_t w = set.recent ^ i;
        const BoundLine& kept = set.way[w];
        if (binding_holds(line, kept, world) && put_kept(kept, world)) {
            make_recent(line, const_cast<BoundSet&>(set), w);
            return 0;
        }
    }
    return bind_afresh(host, line, world, set);
}

// A stored line run inside a procedure, by its recent binding when that
// holds; anything else is bind_stored_other's.
// Kept out of bind_stored_line, run for every line: inlined, the loop benches ran 2.4 to 2.8% more instructions.
[[gnu::noinline]] uint16_t bind_stored_procedure_line(const PROGRAMLINE* line, const BoundLine& kept,
                                                     const REPORTHOST* host) {
    const BindWorld now = bind_world(host, true);
    // put_kept's way by places; the way by ids is bind_stored_other's.
    if ((kept.local_slots && !binds_by_places(now)) || !binding_holds(line, kept, now))
        return bind_stored_other(line);
    *g_insert = 0;  // no insert text
    // The other way, in the world the rule saw before any local was made.
    if (!kept.made.empty() && !make_locals(kept, now)) return bind_stored_other(line, &kept.world);
    put_bound(kept);
    return 0;
}

// A stored line bound into the line buffer the general way: anew, nothing
// kept (the fast paths off).
// Kept out of bind_stored_line, run for every line: inlined, the benches ran 1.3 to 1.5% more instructions.
[[gnu::noinline]] uint16_t bind_stored_anew(const PROGRAMLINE* line) {
    buffer_written();
    static char* const insert = QXGETERRORTEXT();
    g_insert = insert;
    insert[0] = 0;  // no insert text
    REPORTHOST* host = THEREPORTHOST ? THEREPORTHOST : report_host();
    return EXVCRUNCH(host, line->text, g_run.line_buffer.write(), nullptr, kStoredFlags, current_file(), kLineBufferSize);
}

}  // namespace

bool entry_line_binding(const PROGRAMLINE* line, EntryLineBinding& out) {
    if (!g_fast_paths) return false;
    const BoundSet& set = bound_set(line);
    const BoundLine& kept = set.way[set.recent];
    const REPORTHOST* host = THEREPORTHOST;
    // bind_stored_procedure_line's way for a line that makes locals in a
    // call whose list is empty.
    if (!host || kept.no_slots || !kept.world.locals || kept.made.empty() || kept.world.local_count) return false;
    const BindWorld now = bind_world(host);
    if (!binding_holds(line, kept, now) || !binds_by_places(now)) return false;
    out.entry = &kept;
    out.version = kept.version;
    out.serial = kept.places.view.serial;
    out.bound = kept.bound_data;
    out.bound_bytes = kept.bound_bytes;
    out.made = &kept.made;
    return true;
}

namespace {
template <bool kFresh>
inline char* entry_holds(const PROGRAMLINE* line, const void* entry, uint32_t version) {
    const BoundSet& set = bound_set(line);
    const BoundLine& kept = set.way[set.recent];
    // The entry's fields are refilled only with a new version: those
    // entry_line_binding found of it hold while its version stands. Right
    // after the call's entry its fresh frame has usable places.
    if (&kept != entry || kept.version != version) return nullptr;
    const REPORTHOST* host = THEREPORTHOST;
    if (!host) return nullptr;
    const BindWorld now = bind_world(host);
    const bool holds = binding_holds(line, kept, now) &&
                       (kFresh ? now.locals == local_variables() : binds_by_places(now));
    return holds ? g_insert : nullptr;
}
}  // namespace

char* entry_binding_holds(const PROGRAMLINE* line, const void* entry, uint32_t version) {
    return entry_holds<false>(line, entry, version);
}
char* entry_binding_holds_fresh(const PROGRAMLINE* line, const void* entry, uint32_t version) {
    return entry_holds<true>(line, entry, version);
}

uint16_t bind_stored_line(const PROGRAMLINE* line) {
    // Every way below puts a kept binding's bytes into the line buffer with
    // their view (put_bound), or goes through bind_stored_other or
    // bind_stored_anew, which clear them first.
    if (!g_fast_paths) [[unlikely]]
        return bind_stored_anew(line);
    // The line's recent binding, kept in its form.
    const LineForm* form = form_of(line);
    const auto* kept = static_cast<const BoundLine*>(form ? form->recent_binding : nullptr);
    const REPORTHOST* host = THEREPORTHOST;
    if (kept && host) {
        if (in_procedure(host)) return bind_stored_procedure_line(line, *kept, host);
        // Outside every procedure the bytes go in as kept.
        if (binding_holds(line, *kept, bind_world(host, false))) {
            *g_insert = 0;  // no insert text
            put_bound(*kept);
            return 0;
        }
    }
    return bind_stored_other(line);
}

// The buffer's binding names its globals by bytes it holds unchanged (kept
// names them); released records are looked up again from those bytes.
VARRECORD* held_global_again(const char* p) {
    const auto& kept = *static_cast<const BoundLine*>(g_buffer_view->owner);
    for (const SlotRef& r : kept.slots)
        if (r.local == kNotLocal)
            kept.globals_at[r.offset - 2u] =
                ids::resolve(qx::ref_get(reinterpret_cast<const uint8_t*>(kept.bound_data) + r.offset));
    kept.places.view.releases = ids::release_count();
    return kept.globals_at[static_cast<size_t>(p - kept.places.view.from)];
}

uint16_t bind_line(const char* source, char* out, uint16_t capacity, uint16_t flags, uint16_t* length) {
    if (out == g_run.line_buffer) buffer_written();
    static char* const insert = QXGETERRORTEXT();
    g_insert = insert;
    insert[0] = 0;  // no insert text
    REPORTHOST* host = THEREPORTHOST ? THEREPORTHOST : report_host();
    return EXVCRUNCH(host, source, out, length, flags, current_file(), capacity);
}

const char* statement_end(const char* p) { return CBNDSTAT(p, 0, current_file()); }

}  // namespace qx::interp
