// The object model's core: the class table (73 classes, their tree and
// lineage codes), member tables, objects with their use counts, slots and
// names, collections and their name lists, member access and dispatch,
// object variables and member references of programs.
//
// An object is an OBJECT: a C++ object whose virtual functions are the
// operation table; a class descriptor carries the three class operations as
// plain function pointers. Member, class and entry names compare ignoring
// case, as the keyed lists of the utility library do.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "objects/objects.h"
#include "qx/dmlvalue.h"
#include "qx/objectref.h"
#include "qx/variables.h"

namespace qx::objects::core {

struct OBJECT;
struct OBCLASSDESC;
struct OBCLASSENTRY;
struct OBMEMBER;
struct OBNAMELIST;
struct OBARGS;

// Results of the core's own operations that are no messages.
enum : uint16_t {
    kFailed = 1,          // OBCREATECHILD, OBMAKEROOTOBJECTS, BUILDCLASSTABLE; OBDESTROY: empty cell
    kNotEntered = 5,      // the object is in no list, or no entry has that name
    kCollectionsFull = 13,  // OBDESTROY: one of the object's collections still has entries
};

// Type codes of members.
enum : uint16_t {
    MT_TEXT = 1,
    MT_FLOAT = 2,
    MT_INTEGER = 4,
    MT_LONG = 8,
    MT_DATE = 16,
    MT_DATETIME = 32,
    MT_NUMBER = 62,
    MT_ANY = 63,
    MT_OBJECT = 256,
};

// Member kinds (low bits) and kind bits.
enum : uint8_t {
    MK_PROPERTY = 1,
    MK_METHOD = 2,
    MK_SLOT = 4,
    MK_ARRAY = 9,
    MK_DEFAULT = 0x10,
    MK_RANGE = 0x40,
};

// Registration flags.
enum : uint16_t {
    RF_DEFAULT = 0x001,
    RF_ARRAY = 0x002,
    RF_NORECORD = 0x080,
    RF_NOGENERATE = 0x100,
    RF_NODEFAULT = 0x200,
    RF_DESIGN1 = 0x400,
    RF_DESIGN2 = 0x800,
};

// Member marks.
enum : uint8_t {
    MM_NORECORD = 0x01,
    MM_NOGENERATE = 0x10,
    MM_NODEFAULT = 0x20,
    MM_DESIGN1 = 0x40,
    MM_DESIGN2 = 0x80,
};

// Class flags.
enum : uint16_t {
    CF_INITIAL = 0x16,
    CF_LISTED = 0x04,    // offered in the Object Properties window's class list
    CF_WINDOW8 = 0x08,   // read by the Object Properties window
    CF_DERIVED = 0x10,   // that window lists derived classes' instances too
    CF_MARKVAR = 0x20,   // a declared variable is marked
    CF_DEBUGVAL = 0x40,  // the debugger shows the default property
};

// Routine shapes: a getter (out value, object), a setter (value, object),
// a method (arguments, object). Each returns a message number.
using GETTERPROC = uint16_t (*)(DMLVALUE* out, OBJECT* object);
using SETTERPROC = uint16_t (*)(const DMLVALUE* value, OBJECT* object);
using METHODPROC = uint16_t (*)(OBARGS* args, OBJECT* object);

struct OBMEMBER {
    char name[32];
    uint32_t name_key;     // member_name_key of name
    uint16_t name_id;
    uint16_t type;
    uint8_t kind;
    uint8_t marks;
    GETTERPROC getter;     // a property's getter
    METHODPROC method;     // a method's routine
    uint8_t slot;          // a slot member's slot number
    uint16_t slot_class;   // and the class-name id of its object
    SETTERPROC setter;     // null: read-only
    DMLVALUE default_value;  // type DML_EMPTY: none
    std::string default_text;
    int32_t minimum, maximum;
    uint16_t value_list;
    // Members come from blocks of many: a class table makes a thousand.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;
    bool is_method() const { return (kind & 0x0F) == MK_METHOD; }
    bool is_slot() const { return (kind & 0x0F) == MK_SLOT; }
    bool is_array() const { return (kind & 0x0F) == MK_ARRAY; }
    bool is_default() const { return kind & MK_DEFAULT; }
};

// Automation members: an AutoObject answers its own member record of kind
// MK_AUTOMATION for a name its interface knows; the member walker routes
// that member's operations through this port (filled when the automation
// classes are defined).
inline constexpr uint8_t MK_AUTOMATION = 3;
struct AutomationPort {
    // Subscripts and chains after the resolved name at *p (moved past them).
    uint16_t (*resolve)(OBJECT* object, OBMEMBER* member, const char** p, const char* end) = nullptr;
    // The member's value (args null: none); member null: the object's own value.
    uint16_t (*value)(OBJECT* object, OBMEMBER* member, OBARGS* args, DMLVALUE* out) = nullptr;
    // A statement call; the result is asked for only when want_result.
    uint16_t (*call)(OBJECT* object, OBMEMBER* member, OBARGS* args, bool want_result, DMLVALUE* out) = nullptr;
    uint16_t (*assign)(OBJECT* object, OBMEMBER* member, const DMLVALUE* value) = nullptr;
    // CREATEOBJECT (file null) and GETOBJECT.
    uint16_t (*create)(const std::string& id, const std::string* file, OBJECT** out) = nullptr;
};
AutomationPort& automation_port();
// A subscript's text at *p (up to ")" or ","), evaluated: 0 or the error.
uint16_t evaluate_subscript_text(const char** p, const char* end, DMLVALUE* out, std::string* keep);

// The class operations.
using CREATENAMEDPROC = uint16_t (*)(const char* name, OBJECT* owner, uint8_t slot, OBJECT** out, int16_t position,
                                     OBCLASSDESC* desc);
using CREATENEWPROC = uint16_t (*)(OBJECT** out, OBCLASSDESC* desc);
using CONSTRUCTPROC = OBJECT* (*)(OBJECT* owner, OBCLASSDESC* desc);

struct OBCLASSDESC {
    CREATENAMEDPROC create_named;
    CREATENEWPROC create_new;
    CONSTRUCTPROC construct;
    std::vector<OBMEMBER*> members;  // registration order, the default member first
    uint64_t member_keys[4] = {};    // a bit for each name key ever registered
    OBJECT* newest = nullptr;        // the newest instance
    size_t member_position = 0;      // OBNEXTMEMBER
    OBJECT* instance_position = nullptr;  // OBNEXTINSTANCE
    OBCLASSDESC* instance_class = nullptr;
    OBCLASSENTRY* entry = nullptr;
    uint16_t name_id = 0;
    uint8_t slot_count = 0;
    OBCLASSDESC* base = nullptr;
    OBCLASSDESC* first_derived = nullptr;
    OBCLASSDESC* next_sibling = nullptr;
    uint16_t subtree_count = 0;
    uint16_t preorder = 0;
    uint16_t flags = CF_INITIAL;
    char lineage[5] = {};
    uint16_t extra = 0;  // the one more word of Form and ReportForm
    bool pending = false;  // linked in the tree, its definition not run yet
    const char* name() const;
    OBMEMBER* default_member() const {
        return !members.empty() && members.front()->is_default() ? members.front() : nullptr;
    }
};

struct OBCLASSENTRY {
    char name[32];
    OBCLASSDESC* desc;
};

// The arguments of a method and its result (type DML_EMPTY: none).
struct OBARGS {
    uint8_t count = 0;
    DMLVALUE values[15] = {};
    std::string texts[15];  // the characters of text arguments
    DMLVALUE result{DML_EMPTY, {}};
};

// An object name list (held by every collection).
struct OBNAMELIST {
    struct Entry {
        std::string name;
        OBJECT* object;
    };
    OBCLASSDESC* item_class = nullptr;
    std::vector<Entry> entries;
    std::vector<uint16_t> counters;  // automatic names, by pre-order number
    bool set_up = false;
};

// The common head of every object; the virtual functions are the 21
// operations of an object.
struct OBJECT {
    OBJECT* owner = nullptr;
    uint16_t uses = 0;
    std::vector<OBJECT*> slots;  // one cell per slot member of the class
    OBNAMELIST* home = nullptr;
    uint16_t slot_number = 0;
    OBCLASSDESC* desc = nullptr;
    OBJECT* next_instance = nullptr;
    OBJECT* prev_instance = nullptr;
    uint8_t destroyed = 0;
    std::string tag;
    // What an object reference compares: bumped when the data under the
    // object changes, and when its contents are rebuilt.
    uint32_t changes = 0;
    uint16_t replaces = 0;

    OBJECT(OBJECT* owner, OBCLASSDESC* desc);
    virtual ~OBJECT();
    OBJECT(const OBJECT&) = delete;
    OBJECT& operator=(const OBJECT&) = delete;

    virtual void Nop() {}
    virtual void Destroy(uint16_t flags);
    virtual uint16_t CreateEventPorts() { return 0; }
    virtual void Release(OBJECT** holder);
    virtual uint16_t Remove() { return 1; }
    virtual uint16_t GetItem(const DMLVALUE* key, OBJECT** out);
    virtual OBJECT* FindMember(const char* name, const char* position, bool item, OBMEMBER** out);
    virtual uint16_t GetMemberText(OBMEMBER* member, char* buffer, uint16_t size);
    virtual uint16_t GetProperty(OBMEMBER* member, DMLVALUE* out);
    virtual uint16_t AccessArrayProperty(OBMEMBER* member);
    virtual uint16_t SetProperty(OBMEMBER* member, const DMLVALUE* value);
    virtual uint16_t CallMethod(OBMEMBER* member, OBARGS* args);
    virtual uint16_t GetName(char* buffer);
    virtual OBNAMELIST* GetItemList() { return nullptr; }
    virtual OBJECT* GetFirstItem() { return nullptr; }
    virtual uint16_t GenerateCode(const char* prefix, std::string* output);
    virtual void Attach(void*) {}
    virtual void* GetUnderlying() { return nullptr; }
    virtual uint16_t SetName(const DMLVALUE* value);
    virtual uint16_t Delete(OBARGS* args);
    virtual uint16_t NotifyChanged();
};

// A collection: an object with a name list.
struct COLLECTION : OBJECT {
    OBNAMELIST list;
    using OBJECT::OBJECT;
    ~COLLECTION() override;
    OBNAMELIST* GetItemList() override { return &list; }
    OBJECT* GetFirstItem() override;
};

// ---- Class table ----
uint16_t BUILDCLASSTABLE();
// copy_bases false: every class runs all its bases' definitions again (what
// BUILDCLASSTABLE's copies of the bases' tables must equal).
// defer: the classes an empty run makes no object of are defined when one
// of them is first looked up.
uint16_t build_class_table(bool copy_bases, bool defer = false);
OBCLASSENTRY* OBADDCLASS(uint16_t name_id);
OBCLASSENTRY* OBTYPE(const char* name);
OBCLASSENTRY* OBCLASSBYID(uint16_t name_id);
// The class of an id without running definitions left for later: for
// what reads only its place in the tree (its name, lineage and numbers).
OBCLASSENTRY* class_in_tree(uint16_t name_id);
// Runs the definitions left for later (all of them, in creation order);
// define_pending does so when desc is one of them.
void define_pending_classes();
inline void define_pending(const OBCLASSDESC* desc) {
    if (desc && desc->pending) define_pending_classes();
}
uint16_t OBCLASSID(const OBJECT* object);
uint16_t OBCHECKTYPE(const OBCLASSENTRY* declared, const DMLVALUE* value);
uint16_t OBCHECKCLASS(const OBCLASSENTRY* declared, const OBCLASSENTRY* other);
OBCLASSDESC* OBNEXTCLASS(uint16_t flags, OBCLASSDESC* root, OBCLASSDESC* current);
OBJECT* OBNEXTINSTANCE(uint16_t flags, OBCLASSDESC* desc);
uint16_t OBMODELINIT();
uint16_t OBMAKEROOTOBJECTS();
void OBRESETSTATE();
// Frees everything the model made (tests and shut-down).
void OBMODELEND();
// The classes in creation order (tests).
const std::vector<OBCLASSENTRY*>& class_table();

// ---- Members ----
uint16_t OBLOADMEMBERNAME(uint16_t name_id, char* buffer, uint16_t* list);
uint16_t ADDPROPERTY(uint16_t name_id, uint16_t type, GETTERPROC getter, SETTERPROC setter, uint16_t flags,
                     const DMLVALUE* default_value, int32_t minimum, int32_t maximum, OBCLASSDESC* desc);
uint16_t ADDMETHOD(uint16_t name_id, METHODPROC routine, uint16_t flags, OBCLASSDESC* desc);
uint16_t ADDSLOT(uint16_t name_id, uint8_t slot, uint16_t flags, uint16_t class_id, OBCLASSDESC* desc);
uint16_t HIDEMEMBER(uint16_t name_id, OBCLASSDESC* desc);
OBMEMBER* OBFINDMEMBER(const char* name, const OBCLASSDESC* desc);
OBMEMBER* OBMEMBERBYSLOT(uint8_t slot, const OBCLASSDESC* desc);
OBMEMBER* OBNEXTMEMBER(uint16_t flags, OBCLASSDESC* desc);
// Registers the members of Object (and links desc into the tree).
void define_object(OBCLASSDESC* base, OBCLASSDESC* desc);

// ---- Objects ----
OBJECT* OBADDREF(OBJECT* object);
inline OBJECT* OBHOLD(OBJECT* object) { return OBADDREF(object); }
void OBRELEASE(OBJECT** holder);
void OBSETHOLDER(OBJECT** holder, OBJECT* object);
inline void OBHOLDERSET(OBJECT** holder, OBJECT* object) { OBSETHOLDER(holder, object); }
OBJECT* OBNEWINSTANCE(OBCLASSENTRY* entry, OBJECT* owner);
uint16_t OBCREATECHILD(OBJECT* owner, uint8_t slot, OBCLASSENTRY* entry, const char* name, OBJECT** out,
                       void* record, uint16_t flags, int16_t position);
uint16_t OBDESTROY(OBJECT** holder);
uint16_t OBCREATESLOTOBJECT(uint16_t class_id, uint8_t slot, OBJECT* object);
uint16_t OBCREATESLOTCOLLECTION(uint16_t collection_id, uint8_t slot, uint16_t item_class_id, OBJECT* object);
uint16_t OBAPPLYDEFAULTS(OBJECT* object, OBCLASSDESC* desc);
uint16_t OBGETNAME(OBJECT* object, char* buffer);
uint16_t OBRENAMEENTRY(OBJECT* object, const char* name);
uint16_t OBPATHNAME(OBJECT* object, uint16_t flags, std::string* out);
inline bool OBISDESTROYED(const OBJECT* object) { return object && object->destroyed; }
// The sum of all uses held (diagnostics).
int32_t object_use_total();

// References to objects: OBREFTAKE, OBREFDROP, OBREFCHECK and OBREFBUMP are in
// objects/objects.h.

// ---- Name lists and collections ----
uint16_t OBLISTADD(const char* name, OBJECT* object, uint16_t slot, int32_t position, OBNAMELIST* list);
uint16_t OBLISTREMOVE(OBJECT* object, OBNAMELIST* list);
uint32_t OBLISTREMOVEALL(OBNAMELIST* list);
OBJECT* OBLISTFIND(const char* name, OBNAMELIST* list);
OBJECT* OBLISTITEM(uint32_t position, OBNAMELIST* list);
uint16_t OBLISTINDEXOF(OBJECT* object, uint32_t* position, OBNAMELIST* list);
void OBNAMELISTSETCLASS(OBCLASSDESC* desc, OBNAMELIST* list);
void OBNAMELISTFREE(OBNAMELIST* list);
uint16_t OBAUTONAME(std::string* out, OBCLASSDESC* desc);
void define_collection(OBCLASSDESC* base, OBCLASSDESC* desc);

// ---- Values, arguments ----
uint16_t ARGINT(const OBARGS* args, int i, int16_t* out);
uint16_t ARGLONG(const OBARGS* args, int i, int32_t* out);
uint16_t ARGFLOAT(const OBARGS* args, int i, double* out);
uint16_t ARGTEXT(const OBARGS* args, int i, std::string* out);
uint16_t ARGOBJECT(const OBARGS* args, int i, OBJECT** out);
// An object value: the object and its class entry (a null object keeps entry).
void set_object_value(DMLVALUE* value, OBJECT* object, OBCLASSENTRY* entry = nullptr);
inline OBJECT* object_of(const DMLVALUE* value) { return static_cast<OBJECT*>(value->v.obj.object); }
inline OBCLASSENTRY* entry_of(const DMLVALUE* value) { return static_cast<OBCLASSENTRY*>(value->v.obj.entry); }
// A text value whose characters outlive the statement's evaluation.
uint16_t text_value(DMLVALUE* value, const char* text, size_t length);

// ---- Classes defined here ----
void define_test_object(OBCLASSDESC* base, OBCLASSDESC* desc);
void define_value_class(uint16_t id, OBCLASSDESC* base, OBCLASSDESC* desc);
void define_root(OBCLASSDESC* base, OBCLASSDESC* desc);
OBJECT* root_object();
// Lets go of the uses test objects hold on themselves (the model ends).
void release_self_cells();
VARRECORD* me_variable();
void set_root_object(OBJECT* root);

// ---- Object variables and member references ----
// The object-evaluation mode word: bit 0 value mode, bit 1 the alternative
// evaluator for subscripts.
uint16_t& evaluation_mode();
void OBSETREFMODE(uint16_t flag);
inline bool OBISREFMODE() { return !(evaluation_mode() & 1); }

// The result of walking a member path.
struct MemberPath {
    OBJECT* object = nullptr;
    OBMEMBER* member = nullptr;
};

// Text of the insert for a default member: "Name (default member of Class)".
std::string default_member_text(const OBMEMBER* member, const OBJECT* object);
uint16_t MEMBERNOTFOUND(uint16_t flags, const char* name);

// Shared names (string ids).
enum : uint16_t {
    kNothingId = 29100,
    kRootVariableId = 29101,
    kMeVariableId = 29102,
    kDefaultMemberOfId = 29109,
};

}  // namespace qx::objects::core
