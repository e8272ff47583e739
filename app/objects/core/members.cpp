// Member tables: registration of properties, methods and slots, and the
// members every class inherits from Object.
//
// A member name string is "Name" or "Name,N", N the number of its value
// list. A derived class inherits by running its base's definition on its
// own descriptor first; registering a name again replaces the member and
// moves it to where it was registered again. A default member heads the
// table.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ports/common.h"
#include "objects/core/core.h"
#include "qx/msgnum.h"
#include "qx/resources.h"

namespace qx::objects::core {

void link_class(OBCLASSDESC* base, OBCLASSDESC* desc);

namespace {

bool same_name(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// Names equal without regard to case have equal keys; the key is compared
// before the names.
struct Folding {
    unsigned char to[256];
    Folding() {
        for (int c = 0; c < 256; ++c) to[c] = static_cast<unsigned char>(std::tolower(c));
    }
};

uint32_t member_name_key(const char* name) {
    static const Folding fold;
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        h = (h ^ fold.to[*p]) * 16777619u;
    return h;
}

// False when no member of that key was ever registered in the class.
bool may_have(const OBCLASSDESC* desc, uint32_t key) {
    return desc->member_keys[(key >> 6) & 3] & (uint64_t(1) << (key & 63));
}

OBMEMBER* find_member(const char* name, const OBCLASSDESC* desc) {
    const uint32_t key = member_name_key(name);
    if (!may_have(desc, key)) return nullptr;
    for (OBMEMBER* m : desc->members)
        if (m->name_key == key && same_name(m->name, name)) return m;
    return nullptr;
}

// Takes the member of that name (and key) out of the table (it is replaced).
void remove_member(const char* name, uint32_t key, OBCLASSDESC* desc) {
    auto& m = desc->members;
    if (!may_have(desc, key)) return;
    auto it = std::find_if(m.begin(), m.end(),
                           [&](const OBMEMBER* x) { return x->name_key == key && same_name(x->name, name); });
    if (it == m.end()) return;
    delete *it;
    m.erase(it);
}

// Members live as long as the program (a class table built again keeps the
// old one); a member let go leaves its place to the next. Members are made
// where the tables are built and changed, which take no lock either.
struct MemberBlocks {
    static constexpr size_t kPerBlock = 256;
    union Place {
        Place* next;
        alignas(OBMEMBER) unsigned char bytes[sizeof(OBMEMBER)];
    };
    Place* free = nullptr;
    Place* block = nullptr;
    size_t used = kPerBlock;
};

MemberBlocks& member_blocks() {
    static auto* blocks = new MemberBlocks;
    return *blocks;
}

// name holds at most 31 characters; key is its member_name_key.
OBMEMBER* insert_member(const char* name, uint32_t key, uint16_t flags, OBCLASSDESC* desc) {
    auto* member = new OBMEMBER{};
    std::memcpy(member->name, name, strnlen(name, 31));
    member->name_key = key;
    desc->member_keys[(member->name_key >> 6) & 3] |= uint64_t(1) << (member->name_key & 63);
    member->default_value.type = DML_EMPTY;
    if (flags & RF_DEFAULT) desc->members.insert(desc->members.begin(), member);
    else desc->members.push_back(member);
    return member;
}

// The number after a member name's comma, as atoi reads it.
uint16_t list_number(const char* text) {
    int n = 0;
    const char* p = text;
    for (; *p >= '0' && *p <= '9' && p - text < 6; ++p) n = n * 10 + (*p - '0');
    if (*p || p == text) return static_cast<uint16_t>(std::atoi(text));
    return static_cast<uint16_t>(n);
}

uint8_t marks_of(uint16_t flags) {
    uint8_t marks = 0;
    if (flags & RF_NOGENERATE) marks |= MM_NOGENERATE;
    if (flags & RF_NODEFAULT) marks |= MM_NODEFAULT;
    if (flags & RF_NORECORD) marks |= MM_NORECORD;
    if (flags & RF_DESIGN1) marks |= MM_DESIGN1;
    if (flags & RF_DESIGN2) marks |= MM_DESIGN2;
    return marks;
}

// ---- Object's members ----

uint16_t get_name(DMLVALUE* out, OBJECT* object) {
    char name[32] = {};
    if (object->GetName(name)) return msg::kCantFindPropertyOrMethod;
    return text_value(out, name, std::strlen(name));
}
uint16_t set_name(const DMLVALUE* value, OBJECT* object) { return object->SetName(value); }
uint16_t get_tag(DMLVALUE* out, OBJECT* object) { return text_value(out, object->tag.data(), object->tag.size()); }
uint16_t set_tag(const DMLVALUE* value, OBJECT* object) {
    object->tag.assign(value->v.str.text ? value->v.str.text : "", value->v.str.len);
    return 0;
}
uint16_t get_parent(DMLVALUE* out, OBJECT* object) {
    set_object_value(out, object->owner, object->owner ? nullptr : OBCLASSBYID(26300));
    return 0;
}
uint16_t get_index(DMLVALUE* out, OBJECT* object) {
    uint32_t position = 0;
    if (!object->home || OBLISTINDEXOF(object, &position, object->home)) return msg::kCantFindPropertyOrMethod;
    out->type = DML_INTEGER;
    out->v.i16 = static_cast<int16_t>(position);
    return 0;
}
uint16_t get_type(DMLVALUE* out, OBJECT* object) {
    const char* name = object->desc->name();
    return text_value(out, name, std::strlen(name));
}
uint16_t delete_method(OBARGS* args, OBJECT* object) { return object->Delete(args); }

}  // namespace

void* OBMEMBER::operator new(std::size_t size) {
    if (size != sizeof(OBMEMBER)) return ::operator new(size);
    MemberBlocks& b = member_blocks();
    if (MemberBlocks::Place* p = b.free) {
        b.free = p->next;
        return p;
    }
    if (b.used == MemberBlocks::kPerBlock) {
        b.block = static_cast<MemberBlocks::Place*>(::operator new(sizeof(MemberBlocks::Place) * MemberBlocks::kPerBlock));
        b.used = 0;
    }
    return &b.block[b.used++];
}

void OBMEMBER::operator delete(void* p, std::size_t size) noexcept {
    if (!p) return;
    if (size != sizeof(OBMEMBER)) return ::operator delete(p);
    MemberBlocks& b = member_blocks();
    auto* place = static_cast<MemberBlocks::Place*>(p);
    place->next = b.free;
    b.free = place;
}

uint16_t OBLOADMEMBERNAME(uint16_t name_id, char* buffer, uint16_t* list) {
    char text[64] = {};
    if (list) *list = 0;
    const int16_t n = QXLOADOEMSTRING(name_id, text, sizeof text);
    if (n <= 0) {
        buffer[0] = 0;
        return 0;
    }
    char* comma = std::strchr(text, ',');
    if (comma) {
        *comma = 0;
        if (list) *list = list_number(comma + 1);
    }
    std::strncpy(buffer, text, 31);
    buffer[31] = 0;
    return static_cast<uint16_t>(std::strlen(buffer));
}

uint16_t ADDPROPERTY(uint16_t name_id, uint16_t type, GETTERPROC getter, SETTERPROC setter, uint16_t flags,
                     const DMLVALUE* default_value, int32_t minimum, int32_t maximum, OBCLASSDESC* desc) {
    char name[32];
    uint16_t list = 0;
    if (!OBLOADMEMBERNAME(name_id, name, &list)) return kFailed;
    const uint32_t key = member_name_key(name);
    remove_member(name, key, desc);
    if ((flags & RF_DEFAULT) && !desc->members.empty())
        desc->members.front()->kind &= static_cast<uint8_t>(~MK_DEFAULT);
    OBMEMBER* m = insert_member(name, key, flags, desc);
    m->name_id = name_id;
    m->value_list = list;
    m->getter = getter;
    m->setter = setter;
    m->kind = (flags & RF_ARRAY) ? MK_ARRAY : MK_PROPERTY;
    if (flags & RF_DEFAULT) m->kind |= MK_DEFAULT;
    m->marks = marks_of(flags);
    m->type = type;
    if (default_value) {
        m->default_value = *default_value;
        if (default_value->type == DML_TEXT) {
            m->default_text.assign(default_value->v.str.text ? default_value->v.str.text : "",
                                   default_value->v.str.len);
            m->default_value.v.str.text = m->default_text.data();
        }
    }
    if (minimum || maximum) {
        m->minimum = minimum;
        m->maximum = maximum;
        m->kind |= MK_RANGE;
    }
    return 0;
}

uint16_t ADDMETHOD(uint16_t name_id, METHODPROC routine, uint16_t flags, OBCLASSDESC* desc) {
    char name[32] = {};
    if (QXLOADOEMSTRING(name_id, name, sizeof name) <= 0) return kFailed;
    const uint32_t key = member_name_key(name);
    remove_member(name, key, desc);
    OBMEMBER* m = insert_member(name, key, flags, desc);
    m->name_id = name_id;
    m->method = routine;
    m->kind = MK_METHOD;
    // A default method is marked too, so that the head is known as default.
    if (flags & RF_DEFAULT) {
        for (OBMEMBER* other : desc->members) other->kind &= static_cast<uint8_t>(~MK_DEFAULT);
        m->kind |= MK_DEFAULT;
    }
    m->type = MT_ANY;
    return 0;
}

uint16_t ADDSLOT(uint16_t name_id, uint8_t slot, uint16_t flags, uint16_t class_id, OBCLASSDESC* desc) {
    char name[32] = {};
    if (QXLOADOEMSTRING(name_id, name, sizeof name) <= 0) return kFailed;
    const uint32_t key = member_name_key(name);
    remove_member(name, key, desc);
    OBMEMBER* m = insert_member(name, key, flags, desc);
    m->name_id = name_id;
    m->slot = slot;
    m->slot_class = class_id;
    m->type = MT_OBJECT;
    m->kind = MK_SLOT;
    if (flags & RF_DEFAULT) {
        for (OBMEMBER* other : desc->members) other->kind &= static_cast<uint8_t>(~MK_DEFAULT);
        m->kind |= MK_DEFAULT;
    }
    if (slot + 1 > desc->slot_count) desc->slot_count = static_cast<uint8_t>(slot + 1);
    return 0;
}

uint16_t HIDEMEMBER(uint16_t name_id, OBCLASSDESC* desc) {
    char name[32];
    if (!OBLOADMEMBERNAME(name_id, name, nullptr)) return kFailed;
    remove_member(name, member_name_key(name), desc);
    return 0;
}

OBMEMBER* OBFINDMEMBER(const char* name, const OBCLASSDESC* desc) { return find_member(name, desc); }

OBMEMBER* OBMEMBERBYSLOT(uint8_t slot, const OBCLASSDESC* desc) {
    for (OBMEMBER* m : desc->members)
        if (m->is_slot() && m->slot == slot) return m;
    return nullptr;
}

OBMEMBER* OBNEXTMEMBER(uint16_t flags, OBCLASSDESC* desc) {
    if (flags & 0x80) desc->member_position = 0;
    if (desc->member_position >= desc->members.size()) return nullptr;
    return desc->members[desc->member_position++];
}

void define_object(OBCLASSDESC* base, OBCLASSDESC* desc) {
    link_class(base, desc);
    DMLVALUE empty{};
    empty.type = DML_TEXT;
    empty.v.str.text = const_cast<char*>("");
    empty.v.str.len = 0;
    ADDPROPERTY(26400, MT_TEXT, get_name, set_name, RF_NORECORD | RF_NOGENERATE, nullptr, 0, 0, desc);
    ADDPROPERTY(26401, MT_TEXT, get_tag, set_tag, 0, &empty, 0, 0, desc);
    ADDPROPERTY(26402, MT_OBJECT, get_parent, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26403, MT_INTEGER, get_index, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26404, MT_TEXT, get_type, nullptr, 0, nullptr, 0, 0, desc);
    ADDMETHOD(27101, delete_method, 0, desc);
}

}  // namespace qx::objects::core
