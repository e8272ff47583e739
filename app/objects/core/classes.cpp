// The class table: the 73 classes in creation order, their tree, lineage
// codes and pre-order numbers, the lookups by name and by id, the type
// tests, and the start of the object model.
//
// A lineage code is one byte per depth: the byte of a class is the counter
// of its depth at the time it was made (one counter per depth across the
// whole tree), appended to its base's code. So "V's class is the declared
// class or derives from it" is "D is a prefix of V".
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "ports/output.h"
#include "objects/core/array.h"
#include "objects/app/app.h"
#include "objects/core/core.h"
#include "objects/core/eventport.h"
#include "objects/core/model.h"
#include "objects/core/valuelist.h"
#include "objects/forms/forms.h"
#include "objects/objects.h"
#include "objects/outside/outside.h"
#include "qx/exprcrunch.h"
#include "qx/reftable.h"
#include "qx/util_list.h"
#include "qx/msgnum.h"
#include "qx/resources.h"

namespace qx::objects::core {

namespace {

using DefineProc = void (*)(OBCLASSDESC* base, OBCLASSDESC* desc);

struct ClassRow {
    uint16_t id;
    int8_t base;        // row number of the base class (-1: none)
    DefineProc own;     // the class's own registrations (null: none yet)
};

void define_auto(OBCLASSDESC* b, OBCLASSDESC* d) { define_value_class(26354, b, d); }
void define_long(OBCLASSDESC* b, OBCLASSDESC* d) { define_value_class(26355, b, d); }
void define_integer(OBCLASSDESC* b, OBCLASSDESC* d) { define_value_class(26356, b, d); }
void define_float(OBCLASSDESC* b, OBCLASSDESC* d) { define_value_class(26357, b, d); }
void define_string(OBCLASSDESC* b, OBCLASSDESC* d) { define_value_class(26358, b, d); }

// The control classes: their records and event ports by form-library type.
void define_check_box(OBCLASSDESC*, OBCLASSDESC* d) { forms::define_control(FT_CHECK, d); }
void define_option_button(OBCLASSDESC*, OBCLASSDESC* d) { forms::define_control(FT_OPTION, d); }
void define_command_button(OBCLASSDESC*, OBCLASSDESC* d) { forms::define_control(FT_COMMAND, d); }
void define_label(OBCLASSDESC*, OBCLASSDESC* d) { forms::define_control(FT_LABEL, d); }
void define_list_box(OBCLASSDESC*, OBCLASSDESC* d) { forms::define_control(FT_LIST, d); }
void define_combo_box(OBCLASSDESC*, OBCLASSDESC* d) { forms::define_control(FT_COMBO, d); }
void define_line(OBCLASSDESC*, OBCLASSDESC* d) { forms::define_control(FT_LINE, d); }
void define_rectangle(OBCLASSDESC*, OBCLASSDESC* d) { forms::define_control(FT_RECTANGLE, d); }
void define_ellipse(OBCLASSDESC*, OBCLASSDESC* d) { forms::define_control(FT_ELLIPSE, d); }
void define_text_box(OBCLASSDESC*, OBCLASSDESC* d) { forms::define_control(FT_TEXTBOX, d); }
void define_image(OBCLASSDESC*, OBCLASSDESC* d) { forms::define_control(FT_IMAGE, d); }

// Row numbers of the bases used below.
enum : int8_t {
    kObject = 0,
    kCollection = 7,
    kWindow = 13,
    kMdiWindow = 15,
    kForm = 21,
    kFormControl = 27,
    kDialogControl = 41,
    kMenuItem = 53,
    kIconControl = 57,
    kConverter = 64,
};

// The classes in creation order.
const ClassRow kClasses[] = {
    {26300, -1, nullptr},                  // Object
    {26359, kObject, define_test_object},  // TestObject
    {26354, kObject, define_auto},         // Auto
    {26355, kObject, define_long},         // Long
    {26356, kObject, define_integer},      // Integer
    {26357, kObject, define_float},        // Float
    {26358, kObject, define_string},       // String
    {26301, kObject, define_collection},   // Collection
    {26331, kObject, define_array},        // Array
    {26332, kObject, define_model},        // Model
    {26365, kObject, define_queued_port},    // QueuedEventPort
    {26366, kObject, define_unqueued_port},  // UnQueuedEventPort
    {26302, kObject, define_root},         // Quaxel
    {26369, kObject, define_window},             // Window
    {26364, kWindow, define_sdi_window},             // SDIWindow
    {26337, kWindow, define_mdi_window},             // MDIWindow
    {26340, kMdiWindow, define_view_window},          // ViewWindow
    {26341, kMdiWindow, define_output_window},    // OutputWindow
    {26342, kMdiWindow, define_crosstab_window},  // CrossTabWindow
    {26368, kMdiWindow, define_image_window},     // ImageWindow
    {26338, kCollection, define_window_collection},         // WindowCollection
    {26304, kObject, forms::define_form},  // Form
    {26372, kForm, forms::define_report_form},  // ReportForm
    {26363, kCollection, forms::define_form_collection},  // FormCollection
    {26307, kCollection, forms::define_control_collection},  // ControlCollection
    {26350, kCollection, forms::define_page_collection},  // PageCollection
    {26351, kObject, forms::define_page},  // Page
    {26330, kObject, forms::define_form_control},  // FormControl
    {26306, kFormControl, define_check_box},  // CheckBox
    {26362, kFormControl, forms::define_detail_block},  // DetailBlock
    {26310, kFormControl, define_option_button},  // OptionButton
    {26311, kFormControl, define_command_button},  // CommandButton
    {26312, kFormControl, define_label},  // Label
    {26313, kFormControl, define_list_box},  // ListBox
    {26314, kFormControl, define_combo_box},  // ComboBox
    {26315, kFormControl, define_line},  // Line
    {26316, kFormControl, define_rectangle},  // Rectangle
    {26317, kFormControl, define_ellipse},  // Ellipse
    {26318, kFormControl, define_text_box},  // TextBox
    {26319, kFormControl, define_image},  // Image
    {26305, kObject, outside::define_dialog},  // Dialog
    {26308, kObject, outside::define_dialog_control},  // DialogControl
    {26309, kDialogControl, outside::define_dialog_button},  // DialogCommandButton
    {26322, kDialogControl, outside::define_dialog_check_box},  // DialogCheckBox
    {26323, kDialogControl, outside::define_dialog_option},  // DialogOptionButton
    {26324, kDialogControl, outside::define_dialog_frame},  // DialogFrame
    {26325, kDialogControl, outside::define_dialog_label},  // DialogLabel
    {26326, kDialogControl, outside::define_dialog_text_box},  // DialogTextBox
    {26327, kDialogControl, outside::define_dialog_list_box},  // DialogListBox
    {26328, kDialogControl, outside::define_dialog_combo_box},  // DialogComboBox
    {26329, kDialogControl, outside::define_dialog_icon},  // DialogIcon
    {26303, kCollection, define_menu_bar_collection},         // MenuBarCollection
    {26321, kObject, define_menu_bar},             // MenuBar
    {26336, kObject, define_menu_item},             // MenuItem
    {26320, kMenuItem, define_menu},           // Menu
    {26367, kCollection, define_icon_bar_collection},  // IconBarCollection
    {26353, kObject, define_icon_bar},                 // IconBar
    {26370, kObject, define_icon_control},             // IconControl
    {26352, kIconControl, define_icon},                // Icon
    {26371, kIconControl, define_icon_combo_box},      // IconComboBox
    {26334, kObject, outside::define_mail_box},  // MailBox
    {26333, kObject, outside::define_mail_message},  // MailMessage
    {26335, kObject, outside::define_server},       // Server
    {26339, kObject, outside::define_auto_object},  // AutoObject
    {26343, kObject, outside::define_converter},  // Converter
    {26344, kConverter, outside::define_conv_quaxel},  // ConvQuaxel
    {26345, kConverter, outside::define_conv_spreadsheet},  // ConvSpreadsheet
    {26346, kConverter, outside::define_conv_database},  // ConvDatabase
    {26347, kConverter, outside::define_conv_ascii},  // ConvASCII
    {26348, kConverter, outside::define_conv_sql},  // ConvSQL
    {26349, kConverter, outside::define_conv_user_defined},  // ConvUserDefined
    {26360, kObject, outside::define_comms},  // Comms
    {26361, kObject, outside::define_printer},  // Printer
};
constexpr size_t kClassCount = sizeof kClasses / sizeof kClasses[0];
static_assert(kClassCount == 73);

struct ClassTable {
    std::vector<OBCLASSENTRY*> entries;  // creation order
    // Classes whose definitions wait for their first look-up, in creation
    // order, with what their definitions need: the descriptors made and
    // the flags the bases' definitions left.
    std::vector<size_t> pending;
    std::vector<OBCLASSDESC*> made;
    std::vector<uint16_t> defined_flags;
    bool copy_bases = true;
    bool defining = false;
    std::vector<OBCLASSENTRY*> by_name;  // by their names without regard to case
    std::vector<OBCLASSENTRY*> by_id;
    uint16_t lowest = 0xFFFF, highest = 0;
    uint8_t depth_counters[4] = {1, 1, 1, 1};
};
ClassTable* g_table = nullptr;

// Orders names as their upper-case forms would be ordered.
int compare_upper(const char* a, const char* b) {
    static const auto upper = [] {
        std::array<unsigned char, 256> t{};
        for (int c = 0; c < 256; ++c) t[size_t(c)] = static_cast<unsigned char>(std::toupper(c));
        return t;
    }();
    for (;; ++a, ++b) {
        const unsigned char x = upper[static_cast<unsigned char>(*a)];
        const unsigned char y = upper[static_cast<unsigned char>(*b)];
        if (x != y || !x) return x - y;
    }
}

std::vector<OBCLASSENTRY*>::iterator name_position(std::vector<OBCLASSENTRY*>& v, const char* name) {
    return std::lower_bound(v.begin(), v.end(), name,
                            [](const OBCLASSENTRY* e, const char* n) { return compare_upper(e->name, n) < 0; });
}

// Runs the definition of row i on desc: the base's definitions first, down
// to Object's, which links desc under base.
void run_definition(size_t i, OBCLASSDESC* base, OBCLASSDESC* desc) {
    const ClassRow& row = kClasses[i];
    if (row.base < 0) define_object(base, desc);
    else run_definition(static_cast<size_t>(row.base), base, desc);
    if (row.own) row.own(base, desc);
}

// The classes no object of which an empty run makes: forms and their
// controls, dialogs, mail messages, automation, the test class, the value
// classes, the windows other than the data window's and the converters of
// filters that are not built in (the collections holding them need only
// their place in the tree). A class derived from one of them is one of
// them.
bool waits(uint16_t id) {
    switch (id) {
    case 26359:  // TestObject
    case 26304:  // Form
    case 26372:  // ReportForm
    case 26307:  // ControlCollection
    case 26350:  // PageCollection
    case 26351:  // Page
    case 26330:  // FormControl
    case 26305:  // Dialog
    case 26308:  // DialogControl
    case 26333:  // MailMessage
    case 26335:  // Server
    case 26339:  // AutoObject
    case 26364:  // SDIWindow
    case 26341:  // OutputWindow
    case 26342:  // CrossTabWindow
    case 26368:  // ImageWindow
    case 26354:  // Auto
    case 26355:  // Long
    case 26356:  // Integer
    case 26357:  // Float
    case 26358:  // String
    case 26345:  // ConvSpreadsheet
    case 26346:  // ConvDatabase
    case 26349:  // ConvUserDefined
        return true;
    default:
        return false;
    }
}

// Classes that the definitions of their bases treat apart (DetailBlock gets
// none of FormControl's members): they run those definitions again.
bool runs_bases_again(uint16_t id) { return id == 26362; }

// Gives desc what its base's definitions gave the base: the members, in
// order, with the keys seen, and the class operations and words; flags are
// the base's as its definition left them.
void take_from_base(const OBCLASSDESC& from, uint16_t flags, OBCLASSDESC* desc) {
    desc->create_named = from.create_named;
    desc->create_new = from.create_new;
    desc->construct = from.construct;
    desc->members.reserve(from.members.size());
    for (const OBMEMBER* m : from.members) {
        auto* copy = new OBMEMBER(*m);
        if (copy->default_value.type == DML_TEXT) copy->default_value.v.str.text = copy->default_text.data();
        desc->members.push_back(copy);
    }
    std::memcpy(desc->member_keys, from.member_keys, sizeof desc->member_keys);
    desc->slot_count = from.slot_count;
    desc->flags = flags;
    desc->extra = from.extra;
}

uint16_t number_tree(OBCLASSDESC* desc, uint16_t* counter) {
    desc->preorder = (*counter)++;
    uint16_t below = 0;
    for (OBCLASSDESC* d = desc->first_derived; d; d = d->next_sibling) below += 1 + number_tree(d, counter);
    desc->subtree_count = below;
    return below;
}

uint16_t default_create_named(const char*, OBJECT*, uint8_t, OBJECT** out, int16_t, OBCLASSDESC*) {
    if (out) *out = nullptr;
    return msg::kNotAnInstantiableType;
}
uint16_t default_create_new(OBJECT** out, OBCLASSDESC*) {
    if (out) *out = nullptr;
    return msg::kNotAnInstantiableType;
}
OBJECT* default_construct(OBJECT*, OBCLASSDESC*) { return nullptr; }

}  // namespace

const char* OBCLASSDESC::name() const { return entry ? entry->name : ""; }

const std::vector<OBCLASSENTRY*>& class_table() {
    static const std::vector<OBCLASSENTRY*> none;
    define_pending_classes();
    return g_table ? g_table->entries : none;
}

// Linked under base with the next lineage byte of its depth.
void link_class(OBCLASSDESC* base, OBCLASSDESC* desc) {
    // A class waiting for its definition was linked when it was made.
    if (desc->lineage[0]) return;
    desc->base = base;
    desc->first_derived = desc->next_sibling = nullptr;
    std::memset(desc->lineage, 0, sizeof desc->lineage);
    if (!base) {
        desc->lineage[0] = 1;
        return;
    }
    const size_t depth = std::strlen(base->lineage);
    std::memcpy(desc->lineage, base->lineage, depth);
    if (depth < 4) desc->lineage[depth] = static_cast<char>(g_table->depth_counters[depth]++);
    OBCLASSDESC** link = &base->first_derived;
    while (*link) link = &(*link)->next_sibling;
    *link = desc;
}

OBCLASSENTRY* OBADDCLASS(uint16_t name_id) {
    char name[32] = {};
    if (QXLOADOEMSTRING(name_id, name, sizeof name) <= 0) return nullptr;
    auto* e = new OBCLASSENTRY{};
    std::memcpy(e->name, name, sizeof e->name);
    e->name[31] = 0;
    g_table->entries.push_back(e);
    auto& by_name = g_table->by_name;
    // The first class of a name keeps it.
    if (auto at = name_position(by_name, e->name); at == by_name.end() || compare_upper((*at)->name, e->name))
        by_name.insert(at, e);
    if (name_id < g_table->lowest) g_table->lowest = name_id;
    if (name_id > g_table->highest) g_table->highest = name_id;
    return e;
}

uint16_t BUILDCLASSTABLE() { return build_class_table(true, true); }

namespace {

// Runs the definition of class i of the table.
void define_class(ClassTable& t, size_t i) {
    OBCLASSDESC* desc = t.made[i];
    const ClassRow& row = kClasses[i];
    OBCLASSDESC* base = row.base < 0 ? nullptr : t.made[static_cast<size_t>(row.base)];
    if (base && t.copy_bases && !runs_bases_again(row.id)) {
        link_class(base, desc);
        take_from_base(*base, t.defined_flags[static_cast<size_t>(row.base)], desc);
        if (row.own) row.own(base, desc);
    } else {
        run_definition(i, base, desc);
    }
    t.defined_flags[i] = desc->flags;
    if (i == 0) desc->flags &= static_cast<uint16_t>(~CF_LISTED);
}

}  // namespace

void define_pending_classes() {
    ClassTable* t = g_table;
    if (!t || t->pending.empty() || t->defining) return;
    t->defining = true;
    for (size_t i : t->pending) {
        define_class(*t, i);
        t->made[i]->pending = false;
    }
    t->pending.clear();
    t->defining = false;
}

uint16_t build_class_table(bool copy_bases, bool defer) {
    // A table built again leaves the old classes to the objects made of them.
    static auto* retired = new std::vector<ClassTable*>;
    if (g_table) {
        define_pending_classes();
        retired->push_back(g_table);
    }
    g_table = new ClassTable;
    ClassTable& t = *g_table;
    t.copy_bases = copy_bases;
    t.made.assign(kClassCount, nullptr);
    t.defined_flags.assign(kClassCount, 0);
    for (size_t i = 0; i < kClassCount; ++i) {
        OBCLASSENTRY* e = OBADDCLASS(kClasses[i].id);
        if (!e) return kFailed;
        auto* desc = new OBCLASSDESC;
        desc->create_named = default_create_named;
        desc->create_new = default_create_new;
        desc->construct = default_construct;
        desc->entry = e;
        desc->name_id = kClasses[i].id;
        e->desc = desc;
        t.made[i] = desc;
        const ClassRow& row = kClasses[i];
        OBCLASSDESC* base = row.base < 0 ? nullptr : t.made[static_cast<size_t>(row.base)];
        if (defer && base && (base->pending || waits(row.id))) {
            link_class(base, desc);
            desc->pending = true;
            t.pending.push_back(i);
        } else {
            define_class(t, i);
        }
    }
    g_table->by_id.assign(g_table->highest - g_table->lowest + 1u, nullptr);
    if (g_table->by_name.size() == kClassCount && g_table->by_id.size() == kClassCount) {
        // Every id of the range names one class, each its own: an id finds
        // the class made of it.
        for (OBCLASSENTRY* e : g_table->entries) g_table->by_id[e->desc->name_id - g_table->lowest] = e;
    } else {
        for (uint32_t id = g_table->lowest; id <= g_table->highest; ++id) {
            char name[32] = {};
            if (QXLOADOEMSTRING(static_cast<uint16_t>(id), name, sizeof name) <= 0) continue;
            if (OBCLASSENTRY* e = OBTYPE(name)) {
                g_table->by_id[id - g_table->lowest] = e;
                e->desc->name_id = static_cast<uint16_t>(id);
            }
        }
    }
    uint16_t counter = 1;
    OBCLASSDESC* object = t.made[0];
    number_tree(object, &counter);
    object->subtree_count = static_cast<uint16_t>(kClassCount);
    return 0;
}

OBCLASSENTRY* OBTYPE(const char* name) {
    if (!g_table || !name) return nullptr;
    auto& by_name = g_table->by_name;
    auto at = name_position(by_name, name);
    if (at == by_name.end() || compare_upper((*at)->name, name)) return nullptr;
    define_pending((*at)->desc);
    return *at;
}

OBCLASSENTRY* class_in_tree(uint16_t name_id) {
    if (!g_table || name_id < g_table->lowest || name_id > g_table->highest) return nullptr;
    return g_table->by_id[name_id - g_table->lowest];
}

OBCLASSENTRY* OBCLASSBYID(uint16_t name_id) {
    OBCLASSENTRY* e = class_in_tree(name_id);
    if (e) define_pending(e->desc);
    return e;
}

void class_id_range(uint16_t* lowest, uint16_t* count) {
    *lowest = g_table ? g_table->lowest : 0;
    *count = g_table ? static_cast<uint16_t>(g_table->highest - g_table->lowest + 1) : 0;
}

uint16_t OBCLASSID(const OBJECT* object) { return object && object->desc ? object->desc->name_id : 0; }

uint16_t OBCHECKCLASS(const OBCLASSENTRY* declared, const OBCLASSENTRY* other) {
    if (!declared || !other || !declared->desc || !other->desc) return msg::kInternalError;
    const char* d = declared->desc->lineage;
    const char* v = other->desc->lineage;
    for (size_t i = 0; i < 4 && d[i]; ++i) {
        if (d[i] != v[i]) return v[i] ? msg::kIncompatibleObjectTypes : msg::kMoreSpecificObjectTypeRequired;
    }
    return 0;
}

uint16_t OBCHECKTYPE(const OBCLASSENTRY* declared, const DMLVALUE* value) {
    const OBJECT* object = object_of(value);
    const OBCLASSENTRY* entry = object ? object->desc->entry : entry_of(value);
    if (!entry) return msg::kInternalError;
    return OBCHECKCLASS(declared, entry);
}

OBCLASSDESC* OBNEXTCLASS(uint16_t flags, OBCLASSDESC* root, OBCLASSDESC* current) {
    define_pending_classes();
    if (flags & 0x80) return current;
    if (current->first_derived) return current->first_derived;
    for (OBCLASSDESC* c = current; c && c != root; c = c->base)
        if (c->next_sibling) return c->next_sibling;
    return nullptr;
}

OBJECT* OBNEXTINSTANCE(uint16_t flags, OBCLASSDESC* desc) {
    if (flags & 0x80) {
        desc->instance_class = desc;
        desc->instance_position = desc->newest;
    } else if (desc->instance_position) {
        desc->instance_position = desc->instance_position->next_instance;
    }
    while (!desc->instance_position && (flags & 0x100) && desc->instance_class) {
        desc->instance_class = OBNEXTCLASS(0, desc, desc->instance_class);
        if (desc->instance_class) desc->instance_position = desc->instance_class->newest;
    }
    return desc->instance_position;
}

namespace {

uint16_t g_mode = 1;
OBJECT* g_root = nullptr;
VARRECORD* g_root_variable = nullptr;
VARRECORD* g_me_variable = nullptr;

}  // namespace

uint16_t& evaluation_mode() { return g_mode; }
OBJECT* root_object() { return g_root; }
void set_root_object(OBJECT* root) { g_root = root; }

void OBRESETSTATE() { g_mode = 1; }

uint16_t OBMAKEROOTOBJECTS() {
    REPORTHOST* host = qx::host::query_report_host();
    if (!host || !host->globals) return kFailed;
    OBCLASSENTRY* root_class = OBCLASSBYID(26302);
    OBCLASSENTRY* object_class = OBCLASSBYID(26300);
    if (!root_class || !object_class) return kFailed;
    const std::string root_name = load_oem_string(kRootVariableId);
    const std::string me_name = load_oem_string(kMeVariableId);
    VARRECORD* root = TXTVAR(root_name.c_str(), host->globals, nullptr, 0);
    if (!root && EXMAKVAR(root_name.c_str(), host->globals, &root, host->globals)) return kFailed;
    VARRECORD* me = TXTVAR(me_name.c_str(), host->globals, nullptr, 0);
    if (!me && EXMAKVAR(me_name.c_str(), host->globals, &me, host->globals)) return kFailed;
    OBJECT* object = OBNEWINSTANCE(root_class, nullptr);
    if (!object) return kFailed;
    g_root = object;
    root->flags |= VAR_SYSTEM | 0x08;
    set_object_value(&root->value, object, root_class);
    me->flags |= VAR_SYSTEM | 0x08;
    set_object_value(&me->value, object, object_class);
    g_root_variable = root;
    g_me_variable = me;
    return 0;
}

VARRECORD* me_variable() { return g_me_variable; }

uint16_t OBMODELINIT() {
    if (!VALUELISTBYNUMBER(0) && BUILDPROPERTYVALUELISTS()) return kFailed;
    if (!g_table && BUILDCLASSTABLE()) return kFailed;
    if (!g_root) {
        if (OBMAKEROOTOBJECTS()) return kFailed;
        // Automation starts with the model.
        if (outside::start_automation()) return kFailed;
    }
    OBRESETSTATE();
    return 0;
}

namespace {

// Takes a system variable of the model out of the global list.
void drop_variable(VARRECORD*& v) {
    if (!v) return;
    REPORTHOST* host = qx::host::query_report_host();
    v->value.v.obj.object = nullptr;
    qx_ref_release(v);
    if (host && host->globals) LISTDELETE(host->globals, &v->link);
    v = nullptr;
}

}  // namespace

void OBMODELEND() {
    if (g_root) outside::end_automation();
    drop_variable(g_me_variable);
    drop_variable(g_root_variable);
    release_self_cells();
    forget_menu_requests();
    forget_icon_requests();
    qx::objects::release_handles();
    release_prepared_event();
    if (g_root) OBRELEASE(&g_root);
    FREEPROPERTYVALUELISTS();
}

}  // namespace qx::objects::core
