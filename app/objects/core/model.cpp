// The class Model: reflection over classes and members, the state of the
// Object Properties window and its history of shown objects.
#include "objects/core/model.h"

#include <cstring>

#include "ports/recorder.h"
#include "objects/app/app.h"
#include "objects/core/valuelist.h"
#include "objects/propwindow/propwindow.h"
#include "qx/msgnum.h"

namespace qx::objects::core {

namespace {

// Members registered on the Model class receive its objects, so the cast is not checked.
MODELOBJECT* as_model(OBJECT* o) { return static_cast<MODELOBJECT*>(o); }

uint16_t integer(DMLVALUE* out, int32_t n) {
    out->type = DML_INTEGER;
    // Values are cut to 16 bits: 70000 becomes 4464.
    out->v.i16 = static_cast<int16_t>(n);
    return 0;
}
uint16_t text(DMLVALUE* out, const std::string& s) { return text_value(out, s.data(), s.size()); }
std::string text_of(const DMLVALUE* v) {
    return std::string(v->v.str.text ? v->v.str.text : "", v->v.str.len);
}

// The Model's setters do nothing while the window itself is the recorder's
// source of actions.
bool window_is_acting() { return qx::host::recorder_source() == 7; }

// ---- Reflection ----

// Reads the type argument (and the member argument when member is given)
// of a reflection method with count arguments.
uint16_t read_type(OBARGS* args, int count, OBCLASSDESC** desc, OBMEMBER** member) {
    // The argument count must match exactly. type is an offset from the lowest class id: with
    // lowest L, type 4 looks up class L+4, and ids without an entry or descriptor are refused. The
    // member index counts table order, with default members at the head and the rest in
    // registration order.
    if (args->count != count) return msg::kMethodArgumentCountMismatch;
    int16_t type = 0;
    if (uint16_t err = ARGINT(args, 0, &type)) return err;
    uint16_t lowest = 0, total = 0;
    class_id_range(&lowest, &total);
    OBCLASSENTRY* e = type >= 0 && type < total ? OBCLASSBYID(static_cast<uint16_t>(lowest + type)) : nullptr;
    if (!e || !e->desc) return msg::kInvalidNumericParameter;
    *desc = e->desc;
    if (!member) return 0;
    int16_t index = 0;
    if (uint16_t err = ARGINT(args, 1, &index)) return err;
    if (index < 0 || static_cast<size_t>(index) >= e->desc->members.size()) return msg::kInvalidNumericParameter;
    *member = e->desc->members[static_cast<size_t>(index)];
    return 0;
}

uint16_t get_type_count(DMLVALUE* out, OBJECT*) {
    uint16_t lowest = 0, total = 0;
    class_id_range(&lowest, &total);
    // The count of ids in the range, including ids that read_type would refuse.
    return integer(out, total);
}

uint16_t type_name(OBARGS* args, OBJECT*) {
    OBCLASSDESC* d = nullptr;
    if (uint16_t err = read_type(args, 1, &d, nullptr)) return err;
    return text(&args->result, d->name());
}

uint16_t super_type(OBARGS* args, OBJECT*) {
    OBCLASSDESC* d = nullptr;
    if (uint16_t err = read_type(args, 1, &d, nullptr)) return err;
    // The root class has no base and gives empty text.
    return text(&args->result, d->base ? d->base->name() : "");
}

uint16_t member_count(OBARGS* args, OBJECT*) {
    OBCLASSDESC* d = nullptr;
    if (uint16_t err = read_type(args, 1, &d, nullptr)) return err;
    return integer(&args->result, static_cast<int32_t>(d->members.size()));
}

// The member methods of (type, member): each gives one fact of the member.
template <uint16_t (*Fact)(OBARGS*, OBMEMBER*)>
uint16_t member_fact(OBARGS* args, OBJECT*) {
    OBCLASSDESC* d = nullptr;
    OBMEMBER* m = nullptr;
    if (uint16_t err = read_type(args, 2, &d, &m)) return err;
    return Fact(args, m);
}

uint16_t fact_name(OBARGS* a, OBMEMBER* m) { return text(&a->result, m->name); }
uint16_t fact_type(OBARGS* a, OBMEMBER* m) { return integer(&a->result, m->type); }
uint16_t fact_flags(OBARGS* a, OBMEMBER* m) { return integer(&a->result, m->kind); }
uint16_t fact_contents(OBARGS* a, OBMEMBER* m) {
    // Only slot members have contents: the name of the class registered for the slot. A slot whose
    // class id has no entry gives kInternalError.
    if (!m->is_slot()) return text(&a->result, "");
    OBCLASSENTRY* e = OBCLASSBYID(m->slot_class);
    if (!e) return msg::kInternalError;
    return text(&a->result, e->name);
}
uint16_t fact_enum_count(OBARGS* a, OBMEMBER* m) {
    VALUELIST* list = VALUELISTBYNUMBER(m->value_list);
    // A member without a value list counts 0 entries.
    return integer(&a->result, list ? list->GetCount() : 0);
}
uint16_t fact_has_default(OBARGS* a, OBMEMBER* m) {
    return integer(&a->result, m->default_value.type != DML_EMPTY ? -1 : 0);
}
uint16_t fact_default(OBARGS* a, OBMEMBER* m) {
    if (m->default_value.type == DML_EMPTY) return text(&a->result, "");
    // Text defaults are copied out via text_value, with the DML_TRANSIENT bit ignored in the type
    // test; other types are copied as they are.
    if ((m->default_value.type & ~DML_TRANSIENT) == DML_TEXT) {
        const DMLVALUE& v = m->default_value;
        return text_value(&a->result, v.v.str.text ? v.v.str.text : "", v.v.str.len);
    }
    a->result = m->default_value;
    return 0;
}
// Only the low 16 bits are shown, as signed: a maximum of 40000 reads as -25536.
uint16_t fact_upper(OBARGS* a, OBMEMBER* m) { return integer(&a->result, static_cast<int16_t>(m->maximum & 0xFFFF)); }
uint16_t fact_lower(OBARGS* a, OBMEMBER* m) { return integer(&a->result, static_cast<int16_t>(m->minimum & 0xFFFF)); }
uint16_t fact_writeable(OBARGS* a, OBMEMBER* m) {
    // Only properties and arrays with a setter give -1.
    return integer(&a->result, !m->is_method() && !m->is_slot() && m->setter ? -1 : 0);
}

uint16_t member_enum(OBARGS* args, OBJECT*) {
    OBCLASSDESC* d = nullptr;
    OBMEMBER* m = nullptr;
    if (args->count != 3) return msg::kMethodArgumentCountMismatch;
    // The count is lowered to 2 so that read_type's exact check accepts the first two arguments.
    // It is restored before the error test, so args->count is 3 again on every path.
    args->count = 2;
    uint16_t err = read_type(args, 2, &d, &m);
    args->count = 3;
    if (err) return err;
    int16_t entry = 0;
    if (uint16_t e = ARGINT(args, 2, &entry)) return e;
    VALUELIST* list = VALUELISTBYNUMBER(m->value_list);
    std::string s;
    // A negative entry, a missing list, or a nonzero GetEntry result all give
    // kInvalidNumericParameter.
    if (!list || entry < 0 || list->GetEntry(&s, static_cast<uint16_t>(entry))) return msg::kInvalidNumericParameter;
    return text(&args->result, s);
}

// ---- The window's state ----

uint16_t get_visible(DMLVALUE* out, OBJECT*) { return integer(out, propwindow::is_open() ? -1 : 0); }
uint16_t set_visible(const DMLVALUE* value, OBJECT* o) {
    if (window_is_acting()) return 0;
    MODELOBJECT* model = as_model(o);
    // Nonzero opens the window and records shown as 1; zero records 0 and calls OBPROPWINDOWSHOW
    // instead.
    if (value->v.i16) {
        model->shown = 1;
        return propwindow::OBPROPWINDOWOPEN();
    }
    model->shown = 0;
    propwindow::OBPROPWINDOWSHOW();
    return 0;
}

// Left, Top, Width, Height over the saved rectangle.
template <int Edge>
uint16_t get_edge(DMLVALUE* out, OBJECT* o) {
    // rect holds left, top, right, bottom. With {10,20,110,70}, Width is 100 and Height is 50.
    const int16_t* r = as_model(o)->rect;
    switch (Edge) {
    case 0: return integer(out, r[0]);
    case 1: return integer(out, r[1]);
    case 2: return integer(out, r[2] - r[0]);
    default: return integer(out, r[3] - r[1]);
    }
}
template <int Edge>
uint16_t set_edge(const DMLVALUE* value, OBJECT* o) {
    if (window_is_acting()) return 0;
    int16_t* r = as_model(o)->rect;
    const int16_t n = value->v.i16;
    switch (Edge) {
    // Left and Top move the whole rectangle and keep its size, so the right edge is computed
    // before r[0] is overwritten. For {10,20,110,70}, Left = 30 gives r[2] = 130 and width stays
    // 100. Width and Height move only the far edge.
    case 0: r[2] = static_cast<int16_t>(r[2] - r[0] + n); r[0] = n; break;
    case 1: r[3] = static_cast<int16_t>(r[3] - r[1] + n); r[1] = n; break;
    case 2: r[2] = static_cast<int16_t>(r[0] + n); break;
    default: r[3] = static_cast<int16_t>(r[1] + n); break;
    }
    propwindow::window_rect_changed();
    return 0;
}

uint16_t get_object_type(DMLVALUE* out, OBJECT*) {
    std::string s;
    if (uint16_t err = propwindow::selected_class(&s)) return err;
    return text(out, s);
}
uint16_t set_object_type(const DMLVALUE* value, OBJECT*) {
    // The open check comes before the acting check, so a closed window always gives
    // kObjectPropertiesDialogNotOpen.
    if (!propwindow::is_open()) return msg::kObjectPropertiesDialogNotOpen;
    if (window_is_acting()) return 0;
    return propwindow::select_class(text_of(value));
}
uint16_t get_object(DMLVALUE* out, OBJECT*) {
    std::string s;
    if (uint16_t err = propwindow::selected_object(&s)) return err;
    return text(out, s);
}
uint16_t set_object(const DMLVALUE* value, OBJECT*) {
    if (!propwindow::is_open()) return msg::kObjectPropertiesDialogNotOpen;
    if (window_is_acting()) return 0;
    return propwindow::select_object(text_of(value));
}
uint16_t get_member(DMLVALUE* out, OBJECT*) {
    if (!propwindow::is_open()) return msg::kObjectPropertiesDialogNotOpen;
    // While the window is open, Member always reads as empty text, and the setter accepts a value
    // and discards it.
    return text(out, "");
}
uint16_t set_member(const DMLVALUE*, OBJECT*) {
    return propwindow::is_open() ? 0 : msg::kObjectPropertiesDialogNotOpen;
}
uint16_t get_references(DMLVALUE* out, OBJECT*) {
    // A 32-bit long, not cut to 16 bits like the integer results.
    out->type = DML_LONG;
    out->v.i32 = object_use_total();
    return 0;
}

OBJECT* construct_model(OBJECT* owner, OBCLASSDESC* desc) {
    auto* model = new MODELOBJECT(owner, desc);
    // slot_count is the highest registered slot plus one, as ADDSLOT sets it.
    model->slots.assign(desc->slot_count, nullptr);
    return model;
}

void release_place(MODELPLACE* p) {
    // Also resets member and top, so a cleared place reads as empty.
    if (p->object) OBRELEASE(&p->object);
    p->member = nullptr;
    p->top = 0;
}

void store_place(MODELPLACE* p, const MODELPLACE& value) {
    OBJECT* old = p->object;
    // The new use is taken before the old one is released, so storing the object already held
    // never lets its count fall to zero in between.
    p->object = value.object ? OBADDREF(value.object) : nullptr;
    p->member = value.member;
    p->top = value.top;
    if (old) OBRELEASE(&old);
}

}  // namespace

MODELOBJECT::~MODELOBJECT() {
    for (MODELPLACE& p : history) release_place(&p);
    if (object_shown) OBRELEASE(&object_shown);
}

void define_model(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->construct = construct_model;
    desc->flags = static_cast<uint16_t>((desc->flags & ~CF_LISTED) | CF_WINDOW8);
    HIDEMEMBER(26400, desc);  // Name
    // RF_DEFAULT puts the class count at the head of the table. The others are appended in this
    // order, which fixes the member indices the reflection methods see.
    ADDPROPERTY(63900, MT_INTEGER, get_type_count, nullptr, RF_DEFAULT, nullptr, 0, 0, desc);
    ADDMETHOD(63906, type_name, 0, desc);
    ADDMETHOD(63907, super_type, 0, desc);
    ADDMETHOD(63908, member_count, 0, desc);
    ADDMETHOD(63909, member_fact<fact_name>, 0, desc);
    ADDMETHOD(63910, member_fact<fact_type>, 0, desc);
    ADDMETHOD(63911, member_fact<fact_flags>, 0, desc);
    ADDMETHOD(63912, member_fact<fact_contents>, 0, desc);
    ADDMETHOD(63913, member_fact<fact_enum_count>, 0, desc);
    ADDMETHOD(63914, member_enum, 0, desc);
    ADDMETHOD(63915, member_fact<fact_has_default>, 0, desc);
    ADDMETHOD(63916, member_fact<fact_default>, 0, desc);
    ADDMETHOD(63917, member_fact<fact_upper>, 0, desc);
    ADDMETHOD(63918, member_fact<fact_lower>, 0, desc);
    ADDMETHOD(63919, member_fact<fact_writeable>, 0, desc);
    ADDPROPERTY(26425, MT_INTEGER, get_visible, set_visible, RF_NORECORD, nullptr, 0, 0, desc);  // Visible,2
    ADDPROPERTY(26427, MT_INTEGER, get_edge<1>, set_edge<1>, RF_NORECORD, nullptr, 0, 0, desc);  // Top
    ADDPROPERTY(26426, MT_INTEGER, get_edge<0>, set_edge<0>, RF_NORECORD, nullptr, 0, 0, desc);  // Left
    ADDPROPERTY(26428, MT_INTEGER, get_edge<2>, set_edge<2>, RF_NORECORD, nullptr, 0, 0, desc);  // Width
    ADDPROPERTY(26429, MT_INTEGER, get_edge<3>, set_edge<3>, RF_NORECORD, nullptr, 0, 0, desc);  // Height
    ADDPROPERTY(63901, MT_TEXT, get_object_type, set_object_type, RF_NORECORD, nullptr, 0, 0, desc);
    ADDPROPERTY(63902, MT_TEXT, get_object, set_object, RF_NORECORD, nullptr, 0, 0, desc);
    ADDPROPERTY(63903, MT_TEXT, get_member, set_member, RF_NORECORD, nullptr, 0, 0, desc);
    ADDPROPERTY(63904, MT_LONG, get_references, nullptr, 0, nullptr, 0, 0, desc);
}

MODELOBJECT* OBCURRENTMODEL() {
    OBCLASSENTRY* e = OBCLASSBYID(26332);
    // Null when the class, its descriptor, or any instance is missing.
    return e && e->desc && e->desc->newest ? as_model(e->desc->newest) : nullptr;
}

// ---- History ----

void MODELHISTORYCLEAR(MODELOBJECT* model) {
    for (MODELPLACE& p : model->history) release_place(&p);
    model->current = 0;
}

void MODELHISTORYRESET(MODELOBJECT* model, const MODELPLACE& value) {
    MODELHISTORYCLEAR(model);
    store_place(&model->history[0], value);
}

void MODELHISTORYPUSH(MODELOBJECT* model, const MODELPLACE& value) {
    MODELPLACE* places = model->history;
    // The current object again only updates its place; no new entry is made.
    if (places[model->current].object == value.object) {
        store_place(&places[model->current], value);
        return;
    }
    if (model->current < kHistoryPlaces - 1) {
        ++model->current;
    } else {
        release_place(&places[0]);
        for (int i = 0; i + 1 < kHistoryPlaces; ++i) places[i] = places[i + 1];
        // Plain assignment: the last place's use now belongs to the place before it, so it must
        // not be released.
        places[kHistoryPlaces - 1] = MODELPLACE{};
    }
    store_place(&places[model->current], value);
    // Pushing discards forward history, which is what MODELHISTORYFORWARD's empty-place test
    // relies on.
    for (int i = model->current + 1; i < kHistoryPlaces; ++i) release_place(&places[i]);
}

void MODELHISTORYUPDATE(MODELOBJECT* model, const MODELPLACE& value) {
    MODELPLACE& p = model->history[model->current];
    // Only the place showing the same object is updated.
    if (p.object == value.object) store_place(&p, value);
}

uint16_t MODELHISTORYBACK(MODELOBJECT* model, MODELPLACE* value) {
    // The place being left is saved first. On success value is a plain copy, and no use is taken
    // for the caller.
    MODELHISTORYUPDATE(model, *value);
    if (model->current == 0) return 1;
    *value = model->history[--model->current];
    return 0;
}

uint16_t MODELHISTORYFORWARD(MODELOBJECT* model, MODELPLACE* value) {
    MODELHISTORYUPDATE(model, *value);
    // 1 at the last place or when the next place is empty.
    if (model->current + 1 >= kHistoryPlaces || !model->history[model->current + 1].object) return 1;
    *value = model->history[++model->current];
    return 0;
}

bool MODELHISTORYCANMOVE(const MODELOBJECT* model, uint16_t direction) {
    // Direction 2 asks about going back; any other value asks about going forward.
    if (direction == 2) return model->current > 0;
    return model->current + 1 < kHistoryPlaces && model->history[model->current + 1].object;
}

uint16_t MODELHISTORYSTATE(const MODELOBJECT* model) {
    // The uses the model holds on an object.
    auto held_by_model = [model](const OBJECT* o) {
        int n = model->object_shown == o ? 1 : 0;
        for (const MODELPLACE& p : model->history) n += p.object == o ? 1 : 0;
        return n;
    };
    // An object counts as gone when destroyed, or when every use it has is held by this model. For
    // example, 2 uses with 2 history places on it counts as gone. A null place never does.
    auto gone = [&](const OBJECT* o) { return o && (o->destroyed || o->uses <= held_by_model(o)); };
    uint16_t state = 0;
    for (const MODELPLACE& p : model->history)
        if (gone(p.object)) state |= 1;
    if (gone(model->object_shown)) state |= 2;
    return state;
}

OBCLASSDESC* MODELNEXTCLASS(MODELOBJECT* model, uint16_t flags) {
    OBCLASSENTRY* root = OBCLASSBYID(26300);
    if (!root) return nullptr;
    // Flag 0x80 restarts at the root class. Once OBNEXTCLASS yields null, the position stays null
    // and later calls return null until a restart.
    if (flags & 0x80) return model->class_position = root->desc;
    if (!model->class_position) return nullptr;
    model->class_position = OBNEXTCLASS(0, root->desc, model->class_position);
    return model->class_position;
}

OBJECT* MODELNEXTOBJECT(uint16_t flags, OBCLASSDESC* desc) { return OBNEXTINSTANCE(flags, desc); }

OBMEMBER* MODELNEXTMEMBER(OBCLASSDESC* desc, uint16_t mask) {
    // The low four bits of kind are tested against mask. The walk shares desc->member_position
    // with OBNEXTMEMBER, so two walks over one class at the same time move each other's position.
    for (OBMEMBER* m = OBNEXTMEMBER(mask & 0x80, desc); m; m = OBNEXTMEMBER(0, desc))
        if ((m->kind & 0x0F) & mask) return m;
    return nullptr;
}

}  // namespace qx::objects::core
