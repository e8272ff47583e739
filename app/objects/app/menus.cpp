// The menu objects: MenuBarCollection (the application object's MenuBars),
// MenuBar (one per menu-bar record of the shell), Menu and MenuItem (the
// entries of a bar's menus), and the request to make a bar current that a
// program's end applies.
//
// The objects hold no copy of a menu: captions, checks and states are read
// from the menu and written to it at once. What the shell needs to run an
// item (its procedure and help text) and its shortcut go to the bar's
// record through the menus port.
#include <algorithm>
#include <cstring>
#include <string>
#include <typeinfo>
#include <vector>

#include "ports/evaluation.h"
#include "ports/programs.h"
#include "ports/menus.h"
#include "ports/recorder.h"
#include "objects/app/app.h"
#include "objects/objects.h"
#include "qx/appstate.h"
#include "qx/catalogue.h"
#include "qx/cmdnum.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qxplat/user.h"

namespace qx::objects::core {

using namespace qx::host;
using namespace qxplat;

namespace {

// Class and member names (string ids).
enum : uint16_t {
    kMenuBarCollectionClass = 26303,
    kMenuBarClass = 26321,
    kMenuItemClass = 26336,
    kMenuClass = 26320,
    kCaptionId = 26430,
    kVisibleId = 26425,
    kProcedureId = 26421,
    kNumberId = 26545,
    kCheckedId = 26610,
    kEnabledId = 26611,
    kHelpTextId = 26612,
    kHelpContextId = 26613,
    kShortcutId = 26614,
    kNativeMenuBarId = 26615,
    kRunMenuBarId = 26616,
    kClearOnEndId = 26617,
    kSetActiveId = 27115,
    kSetCurrentId = 27140,
    kRestoreId = 27141,
    kMenusId = 27413,
    kItemsId = 27414,
    kSeparatorName = 29103,
    kNativeName = 29105,
    kBarVariable = 29106,
    kLevelVariable = 29107,
    kMenuBarsName = 27405,
};

constexpr uint16_t kFirstItemId = 10000;
constexpr uint16_t kLastBuiltinId = cmd::kEditorFirst;  // built-in commands lie below
constexpr uint16_t kCommandNames = 17000;  // string of a command's name: its id + this
constexpr size_t kMostEntries = 20;

struct MENUITEMOBJ;

struct MENUBAROBJ final : OBJECT {
    MENUBARRECORD* bar = nullptr;  // the shell's menu-bar record
    uint8_t deeper[20] = {};     // items placed below the first level, per top-level menu
    using OBJECT::OBJECT;
    void Attach(void* r) override {
        bar = static_cast<MENUBARRECORD*>(r);
        std::memset(deeper, 0, sizeof deeper);
    }
    void* GetUnderlying() override { return bar; }
    uint16_t Remove() override;
    uint16_t GenerateCode(const char* prefix, std::string* output) override;
};

struct MENUITEMOBJ final : OBJECT {
    HMENU popup = nullptr;  // a Menu's popup
    uint16_t id = 0;        // the command id (a Menu: 0)
    int32_t help_context = -1;
    uint16_t help_id = 0;  // the help text as a string id (0: none)
    std::string procedure, help;
    bool separator = false;
    uint8_t level = 0;       // the top-level menu it belongs to, from 0
    uint8_t separators = 0;  // a Menu: separators named in it
    using OBJECT::OBJECT;
    uint16_t Remove() override;
};

bool g_clear_on_end = true;
// Set while a bar writes its code: the getters give what a new entry has.
bool g_generating = false;
// A program's request to make a bar the built-in one, applied at its end.
BarRequest g_request;

// Neither has a class derived from it: an object is one when its type is.
MENUBAROBJ* as_bar(OBJECT* o) { return o && typeid(*o) == typeid(MENUBAROBJ) ? static_cast<MENUBAROBJ*>(o) : nullptr; }
MENUITEMOBJ* as_item(OBJECT* o) {
    return o && typeid(*o) == typeid(MENUITEMOBJ) ? static_cast<MENUITEMOBJ*>(o) : nullptr;
}

uint16_t integer(DMLVALUE* out, int32_t n) {
    out->type = DML_INTEGER;
    out->v.i16 = static_cast<int16_t>(n);
    return 0;
}
uint16_t boolean(DMLVALUE* out, bool b) { return integer(out, b ? -1 : 0); }
std::string text_of(const DMLVALUE* v) { return std::string(v->v.str.text ? v->v.str.text : "", v->v.str.len); }
uint16_t text(DMLVALUE* out, const std::string& s) { return text_value(out, s.data(), s.size()); }

OBNAMELIST* entries_of(OBJECT* o) {
    OBJECT* c = o && !o->slots.empty() ? o->slots[0] : nullptr;
    return c ? c->GetItemList() : nullptr;
}

// The bar object above an entry.
MENUBAROBJ* bar_of(OBJECT* o) {
    while (o && !as_bar(o)) o = o->owner;
    return as_bar(o);
}
MENUBARRECORD* record_of(OBJECT* o) {
    MENUBAROBJ* b = bar_of(o);
    return b ? b->bar : nullptr;
}

// The menu that holds an entry's items (a bar's menu or a Menu's popup).
HMENU menu_of(OBJECT* o) {
    if (MENUBAROBJ* b = as_bar(o)) return b->bar ? menu_of_bar(b->bar) : nullptr;
    MENUITEMOBJ* m = as_item(o);
    return m ? m->popup : nullptr;
}

// An entry's position in its parent's menu: a popup by its handle, an item
// by its id (entries that a bar keeps without objects come between), a
// separator by its place among the objects.
int position_of(OBJECT* o) {
    MENUITEMOBJ* m = as_item(o);
    HMENU parent = o->owner ? menu_of(o->owner) : nullptr;
    if (parent && m && !m->separator) {
        const int n = GetMenuItemCount(parent);
        for (int i = 0; i < n; ++i) {
            HMENU sub = GetSubMenu(parent, i);
            if (m->popup ? sub == m->popup : !sub && GetMenuItemID(parent, i) == m->id) return i;
        }
    }
    uint32_t at = 0;
    if (!o->home || OBLISTINDEXOF(o, &at, o->home)) return -1;
    return static_cast<int>(at) - 1;
}

std::string entry_text(OBJECT* o) {
    char buffer[128] = {};
    const int at = position_of(o);
    if (at >= 0) GetMenuString(menu_of(o->owner), static_cast<UINT>(at), buffer, sizeof buffer, MF_BYPOSITION);
    std::string t = buffer;
    if (size_t tab = t.find('\t'); tab != std::string::npos) t.erase(tab);
    return t;
}

void redraw() { draw_frame_menu(); }

// The entry written again with its text, the shortcut's display text after
// a tab, its state and id.
void rewrite(MENUITEMOBJ* m, const std::string& caption) {
    HMENU parent = menu_of(m->owner);
    const int at = position_of(m);
    if (!parent || at < 0) return;
    std::string t = caption;
    char shortcut[40] = {};
    if (!m->popup && record_of(m) && menu_item_shortcut(record_of(m), m->id, shortcut, sizeof shortcut))
        t += std::string("\t") + shortcut;
    const UINT state = GetMenuState(parent, static_cast<UINT>(at), MF_BYPOSITION);
    UINT flags = MF_BYPOSITION | MF_STRING;
    if (m->popup) flags |= MF_POPUP;
    if (state != static_cast<UINT>(-1)) flags |= state & (MF_CHECKED | MF_GRAYED | MF_DISABLED);
    ModifyMenu(parent, static_cast<UINT>(at), flags, m->popup ? reinterpret_cast<uintptr_t>(m->popup) : m->id,
               t.c_str());
    redraw();
}

// Destroys the objects below o (the menus are the shell's to free).
void drop_children(OBJECT* o) {
    OBNAMELIST* list = entries_of(o);
    while (list && !list->entries.empty()) {
        OBJECT* child = OBADDREF(list->entries.front().object);
        drop_children(child);
        if (OBDESTROY(&child)) {
            OBLISTREMOVE(child, list);
            OBRELEASE(&child);
        }
    }
}

// ---- Entries ----

uint16_t insert_entry(OBJECT* parent, OBCLASSDESC* desc, const std::string& name, OBJECT** out) {
    *out = nullptr;
    OBNAMELIST* list = entries_of(parent);
    MENUBAROBJ* bar = bar_of(parent);
    HMENU menu = menu_of(parent);
    if (!list || !bar || !bar->bar || !menu) return msg::kInvalidObject;
    const bool new_menu = desc->name_id == kMenuClass;
    if (as_bar(parent) && !new_menu) return msg::kInvalidParameter;
    if (list->entries.size() >= kMostEntries) return msg::kInvalidCollectionSubscript;
    const bool separator = name == "-";
    if (separator && new_menu) return msg::kInvalidObject;
    const size_t at = list->entries.size();
    uint8_t level = 0;
    uint16_t id = 0;
    bool deeper = false;
    if (as_bar(parent)) {
        level = static_cast<uint8_t>(at);
    } else {
        level = as_item(parent)->level;
        if (!new_menu) {
            if (as_bar(parent->owner)) {
                id = static_cast<uint16_t>(kFirstItemId + 100 * level + at + 1);
            } else {
                // Deeper items count up from 21 within their top-level menu;
                // id 100 would read as the next menu's.
                if (20 + bar->deeper[level] + 1 >= 100) return msg::kCantCreateObject;
                id = static_cast<uint16_t>(kFirstItemId + 100 * level + 20 + bar->deeper[level] + 1);
                deeper = true;
            }
        }
    }
    OBCLASSENTRY* entry = desc->entry;
    const bool automatic = name.empty() || separator || name.size() >= 32;
    OBJECT* made = nullptr;
    if (uint16_t err = OBCREATECHILD(parent, 0, entry, automatic ? nullptr : name.c_str(), &made, nullptr,
                                     automatic ? 2 : 0, -1))
        return err == kFailed ? msg::kInsufficientMemory : err;
    MENUITEMOBJ* m = as_item(made);
    m->level = level;
    m->id = id;
    m->separator = separator;
    char object_name[32] = {};
    made->GetName(object_name);
    bool ok = true;
    if (new_menu) {
        m->popup = CreatePopupMenu();
        ok = m->popup && AppendMenu(menu, MF_POPUP | MF_STRING, reinterpret_cast<uintptr_t>(m->popup), object_name);
    } else if (separator) {
        ok = AppendMenu(menu, MF_SEPARATOR, id, nullptr);
    } else {
        ok = AppendMenu(menu, MF_STRING, id, object_name);
    }
    if (!ok) {
        if (m->popup) DestroyMenu(m->popup);
        m->popup = nullptr;
        OBDESTROY(&made);
        return msg::kInsufficientMemory;
    }
    if (separator) {
        MENUITEMOBJ* owner = as_item(parent);
        const uint8_t n = owner ? ++owner->separators : 1;
        OBRENAMEENTRY(made, (load_oem_string(kSeparatorName) + std::to_string(n)).c_str());
    }
    if (deeper) ++bar->deeper[level];
    redraw();
    *out = made;
    OBRELEASE(&made);  // the collection holds the entry
    *out = list->entries.back().object;
    return 0;
}

uint16_t create_entry(const char* name, OBJECT* owner, uint8_t slot, OBJECT** out, int16_t position,
                      OBCLASSDESC* desc) {
    *out = nullptr;
    OBNAMELIST* list = owner && slot < owner->slots.size() && owner->slots[slot] ? owner->slots[slot]->GetItemList()
                                                                                  : nullptr;
    if (!list) return msg::kInvalidObject;
    if (position != -1 && static_cast<size_t>(position) != list->entries.size() + 1) return msg::kInvalidParameter;
    return insert_entry(owner, desc, name ? name : "", out);
}

uint16_t MENUITEMOBJ::Remove() {
    HMENU parent = menu_of(owner);
    const int at = position_of(this);
    OBJECT* self = OBADDREF(this);
    drop_children(this);
    if (parent && at >= 0) {
        RemoveMenu(parent, static_cast<UINT>(at), MF_BYPOSITION);
        if (popup) DestroyMenu(popup);
        popup = nullptr;
    }
    if (!procedure.empty() || !help.empty())
        if (MENUBARRECORD* r = record_of(this)) assign_menu_item(r, id, "", "");
    if (MENUBARRECORD* r = record_of(this); r && id) assign_menu_shortcut(r, id, nullptr);
    OBDESTROY(&self);
    OBRELEASE(&self);
    redraw();
    return 0;
}

// ---- MenuItem members ----

uint16_t get_caption(DMLVALUE* out, OBJECT* o) {
    MENUITEMOBJ* m = as_item(o);
    if (m->separator) return text(out, "-");
    std::string t = entry_text(o);
    if (g_generating) {
        // A new entry shows its name.
        char own[64] = {};
        o->GetName(own);
        if (t == own) t.clear();
    }
    return text(out, t);
}
uint16_t set_caption(const DMLVALUE* v, OBJECT* o) {
    MENUITEMOBJ* m = as_item(o);
    const std::string t = text_of(v);
    if (t == "-") {
        if (m->popup) return msg::kInvalidParameter;
        HMENU parent = menu_of(o->owner);
        const int at = position_of(o);
        if (parent && at >= 0) ModifyMenu(parent, static_cast<UINT>(at), MF_BYPOSITION | MF_SEPARATOR, m->id, nullptr);
        m->separator = true;
        redraw();
        return 0;
    }
    m->separator = false;
    rewrite(m, t);
    return 0;
}

// The id of the built-in command an entry runs, or 0: its procedure's, or
// its own for a command entry of the built-in menus.
uint16_t builtin_of(const MENUITEMOBJ* m) {
    if (m->separator || m->popup) return 0;
    if (!m->procedure.empty()) return PL_IDOFPROCITEM(m->procedure.c_str());
    return m->id && m->id < kLastBuiltinId ? m->id : 0;
}

std::string command_name(uint16_t id) {
    std::string name = load_oem_string(static_cast<uint16_t>(id + kCommandNames));
    if (name.size() > 16) name.resize(16);
    return name;
}

uint16_t get_procedure(DMLVALUE* out, OBJECT* o) {
    MENUITEMOBJ* m = as_item(o);
    if (m->separator) return text(out, "");
    if (m->procedure.empty() && !m->popup && m->id && m->id < kLastBuiltinId)
        return text(out, command_name(m->id));
    return text(out, m->procedure);
}
uint16_t set_procedure(const DMLVALUE* v, OBJECT* o) {
    MENUITEMOBJ* m = as_item(o);
    m->procedure = text_of(v);
    MENUBARRECORD* r = record_of(o);
    const uint16_t builtin =
        m->procedure.empty() || m->separator || m->popup ? 0 : PL_IDOFPROCITEM(m->procedure.c_str());
    if (builtin && builtin != m->id) {
        // The entry takes the command's id; its shortcut goes with it.
        const uint16_t old = m->id;
        char shortcut[40] = {};
        const bool had = r && old && menu_item_shortcut(r, old, shortcut, sizeof shortcut);
        if (r && old) {
            assign_menu_item(r, old, "", "");
            if (had) assign_menu_shortcut(r, old, nullptr);
        }
        const std::string caption = entry_text(o);
        m->id = builtin;
        m->help_context = builtin;
        m->help_id = builtin;
        m->help.clear();
        if (r && had) assign_menu_shortcut(r, builtin, shortcut);
        rewrite(m, caption);
    }
    if (r && m->id) assign_menu_item(r, m->id, m->procedure.c_str(), nullptr);
    return 0;
}

UINT state_of(OBJECT* o) {
    HMENU parent = menu_of(o->owner);
    const int at = position_of(o);
    return parent && at >= 0 ? GetMenuState(parent, static_cast<UINT>(at), MF_BYPOSITION) : 0;
}

// While code is written, the state of a built-in command's entry is the
// shell's and reads as a new entry's.
uint16_t get_checked(DMLVALUE* out, OBJECT* o) {
    if (g_generating && builtin_of(as_item(o))) return boolean(out, false);
    return boolean(out, (state_of(o) & MF_CHECKED) != 0);
}
uint16_t set_checked(const DMLVALUE* v, OBJECT* o) {
    HMENU parent = menu_of(o->owner);
    const int at = position_of(o);
    if (parent && at >= 0)
        CheckMenuItem(parent, static_cast<UINT>(at), MF_BYPOSITION | (v->v.i16 ? MF_CHECKED : MF_UNCHECKED));
    redraw();
    return 0;
}

uint16_t get_enabled(DMLVALUE* out, OBJECT* o) {
    if (g_generating && builtin_of(as_item(o))) return boolean(out, true);
    return boolean(out, (state_of(o) & (MF_GRAYED | MF_DISABLED)) == 0);
}
uint16_t set_enabled(const DMLVALUE* v, OBJECT* o) {
    HMENU parent = menu_of(o->owner);
    const int at = position_of(o);
    if (parent && at >= 0)
        EnableMenuItem(parent, static_cast<UINT>(at), MF_BYPOSITION | (v->v.i16 ? MF_ENABLED : MF_GRAYED));
    redraw();
    return 0;
}

uint16_t get_help(DMLVALUE* out, OBJECT* o) {
    MENUITEMOBJ* m = as_item(o);
    if (!m->help.empty() || !m->help_id || g_generating) return text(out, m->help);
    // The command's status-line text (a tool tip follows a ';').
    std::string t = load_oem_string(m->help_id);
    if (size_t semi = t.find(';'); semi != std::string::npos) t.erase(semi);
    if (t.size() > 80) t.resize(80);
    return text(out, t);
}
uint16_t set_help(const DMLVALUE* v, OBJECT* o) {
    MENUITEMOBJ* m = as_item(o);
    m->help = text_of(v);
    // A built-in command's own help stays its string.
    const uint16_t builtin = builtin_of(m);
    m->help_id = 0;
    if (builtin && !m->help.empty() && load_oem_string(builtin).compare(0, m->help.size(), m->help) == 0 &&
        m->help.find(';') == std::string::npos) {
        m->help_id = builtin;
        m->help.clear();
    }
    if (MENUBARRECORD* r = record_of(o); r && m->id) assign_menu_item(r, m->id, nullptr, m->help.c_str());
    return 0;
}

uint16_t get_help_context(DMLVALUE* out, OBJECT* o) {
    MENUITEMOBJ* m = as_item(o);
    out->type = DML_LONG;
    out->v.i32 = m->help_context;
    if (g_generating && m->help_context > 0 && m->help_context == builtin_of(m)) out->v.i32 = -1;
    return 0;
}
uint16_t set_help_context(const DMLVALUE* v, OBJECT* o) {
    as_item(o)->help_context = v->v.i32;
    return 0;
}

uint16_t get_shortcut(DMLVALUE* out, OBJECT* o) {
    MENUITEMOBJ* m = as_item(o);
    char t[40] = {};
    if (!m->separator && !m->popup && record_of(o)) menu_item_shortcut(record_of(o), m->id, t, sizeof t);
    return text(out, t);
}
uint16_t set_shortcut(const DMLVALUE* v, OBJECT* o) {
    MENUITEMOBJ* m = as_item(o);
    if (m->separator || m->popup) return msg::kInvalidParameter;
    MENUBARRECORD* r = record_of(o);
    if (!r) return msg::kInvalidObject;
    if (uint16_t err = assign_menu_shortcut(r, m->id, text_of(v).c_str())) return err;
    rewrite(m, entry_text(o));
    return 0;
}

uint16_t get_number(DMLVALUE* out, OBJECT* o) {
    MENUITEMOBJ* m = as_item(o);
    out->type = DML_LONG;
    out->v.i32 = m->popup ? static_cast<int32_t>(reinterpret_cast<uintptr_t>(m->popup) & 0xFFFF) : m->id;
    return 0;
}

OBJECT* construct_item(OBJECT* owner, OBCLASSDESC* desc) {
    auto* m = new MENUITEMOBJ(owner, desc);
    m->slots.assign(desc->slot_count, nullptr);
    return m;
}

OBJECT* construct_menu(OBJECT* owner, OBCLASSDESC* desc) {
    auto* m = new MENUITEMOBJ(owner, desc);
    m->slots.assign(desc->slot_count, nullptr);
    if (OBCREATESLOTCOLLECTION(26301, 0, kMenuItemClass, m)) {
        m->Destroy(1);
        return nullptr;
    }
    return m;
}

// ---- Code generation ----

std::string level_variable(int level) {
    return load_oem_string(kLevelVariable) + std::to_string(level);
}

// The deepest level at which an entry below parent stands (level: parent's
// entries' level), or highest when none is deeper.
int deepest_entry(OBJECT* parent, int level, int highest) {
    OBNAMELIST* list = entries_of(parent);
    if (!list) return highest;
    for (const OBNAMELIST::Entry& e : list->entries) {
        highest = std::max(highest, level);
        if (MENUITEMOBJ* m = as_item(e.object); m && m->popup) highest = deepest_entry(m, level + 1, highest);
    }
    return highest;
}

// One entry's statements on the parent's variable: a separator's Add, or a
// SET of the level's variable to a new entry with its properties, and a
// menu's own entries one level deeper.
uint16_t entry_code(OBJECT* o, const std::string& parent, int level) {
    MENUITEMOBJ* m = as_item(o);
    if (!m) return 0;
    if (m->separator) {
        record_text(parent.c_str(), 0);
        record_text("-", 1);
        record_text(o->desc->name(), 2);
        record_statement(263);
        return 0;
    }
    const std::string variable = level_variable(level);
    char own[64] = {};
    o->GetName(own);
    if (uint16_t err = record_add_object(variable.c_str(), parent.c_str(), own, o->desc->name())) return err;
    uint16_t result = o->OBJECT::GenerateCode(variable.c_str(), nullptr);
    if (!m->popup) return result;
    if (OBNAMELIST* list = entries_of(o)) {
        std::vector<OBJECT*> entries;
        for (const OBNAMELIST::Entry& e : list->entries) entries.push_back(e.object);
        for (OBJECT* e : entries)
            if (uint16_t err = entry_code(e, variable, level + 1)) return err;
    }
    return result;
}

uint16_t MENUBAROBJ::GenerateCode(const char*, std::string*) {
    const std::string variable = load_oem_string(kBarVariable);
    char own[64] = {};
    GetName(own);
    struct Mark {
        bool was = g_generating;
        Mark() { g_generating = true; }
        ~Mark() { g_generating = was; }
    } mark;
    uint16_t result = record_dim_object(variable.c_str(), desc->name());
    const int deepest = deepest_entry(this, 0, -1);
    for (int level = 0; !result && level <= deepest; ++level)
        result = record_dim_object(level_variable(level).c_str(), OBCLASSBYID(kMenuItemClass)->name);
    if (!result)
        result = record_add_object(variable.c_str(), load_oem_string(kMenuBarsName).c_str(), own, desc->name());
    if (OBNAMELIST* list = entries_of(this); list && !result) {
        std::vector<OBJECT*> menus;
        for (const OBNAMELIST::Entry& e : list->entries) menus.push_back(e.object);
        for (OBJECT* menu : menus) {
            if ((result = entry_code(menu, variable, 0))) break;
            record_statement(24);  // an empty line after each menu
        }
    }
    return result;
}

// ---- MenuBar ----

bool is_native(const MENUBAROBJ* b) { return b->bar && b->bar == menu_bar_of_set(0); }

uint16_t MENUBAROBJ::Remove() {
    if (is_native(this) || !bar) return msg::kInvalidWithNativeObject;
    discard_menu_bar(bar);  // destroys this object through its handle
    return 0;
}

// Records a request to make the bar (null: the program's bar in use) the
// built-in one when the program ends: false when refused.
bool request_menu_bar(OBJECT* bar) {
    return g_request.ask(bar, current_menu_set() == 2, UISTATEWORD & UI_PROGRAMBAR);
}

uint16_t set_current_method(OBARGS* args, OBJECT* o) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    MENUBAROBJ* b = as_bar(o);
    if (is_native(b)) return msg::kInvalidWithNativeObject;
    args->result.type = DML_EMPTY;
    return request_menu_bar(o) ? 0 : msg::kNoCurrentMenu;
}

uint16_t set_active_method(OBARGS* args, OBJECT* o) {
    if (args->count > 1) return msg::kMethodArgumentCountMismatch;
    int16_t mode = 1;
    if (args->count == 1)
        if (uint16_t err = ARGINT(args, 0, &mode)) return err;
    MENUBAROBJ* b = as_bar(o);
    if (is_native(b)) return msg::kInvalidWithNativeObject;
    args->result.type = DML_EMPTY;
    if (mode == 1) {
        install_program_menu_bar(b->bar);
        return 0;
    }
    if (mode == 2) return request_menu_bar(o) ? 0 : msg::kNoCurrentMenu;
    return msg::kInvalidParameter;
}

OBJECT* construct_bar(OBJECT* owner, OBCLASSDESC* desc) {
    auto* b = new MENUBAROBJ(owner, desc);
    b->slots.assign(desc->slot_count, nullptr);
    if (OBCREATESLOTCOLLECTION(26301, 0, kMenuClass, b)) {
        b->Destroy(1);
        return nullptr;
    }
    return b;
}

uint16_t create_bar(const char* name, OBJECT* owner, uint8_t slot, OBJECT** out, int16_t position,
                    OBCLASSDESC* desc) {
    *out = nullptr;
    MENUBARRECORD* bar = make_menu_bar();
    if (!bar) return msg::kInsufficientMemory;
    const bool named = name && name[0] && std::strlen(name) < 32;
    OBJECT* made = nullptr;
    if (uint16_t err = OBCREATECHILD(owner, slot, desc->entry, named ? name : nullptr, &made, bar, named ? 0 : 2,
                                     position)) {
        discard_menu_bar(bar);
        return err == kFailed ? msg::kInsufficientMemory : err;
    }
    *menu_bar_object(bar) = qx::objects::handle_of(made);
    OBRELEASE(&made);  // the handle and the collection hold it
    *out = qx::objects::object_of_handle(*menu_bar_object(bar));
    return 0;
}

// Objects for the entries of a menu that exists (a bar loaded or built by
// menu statements): the first failure ends the walk and is returned.
uint16_t rebuild_entries(OBJECT* parent, HMENU menu) {
    MENUBAROBJ* bar = bar_of(parent);
    const int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i) {
        HMENU sub = GetSubMenu(menu, i);
        const UINT id = sub ? 0 : GetMenuItemID(menu, i);
        // The recent files and the window list are the shell's.
        if (!sub && ((id >= cmd::kFileRecentFirst && id <= cmd::kFileRecentLast) ||
                     (id >= cmd::kWindowFirstListed && id <= cmd::kWindowLastListed)))
            continue;
        const bool separator = !sub && (GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION) & MF_SEPARATOR);
        char buffer[128] = {};
        GetMenuString(menu, static_cast<UINT>(i), buffer, sizeof buffer, MF_BYPOSITION);
        std::string name = buffer, shortcut;
        if (size_t tab = name.find('\t'); tab != std::string::npos) {
            shortcut = name.substr(tab + 1);
            name.erase(tab);
        }
        OBCLASSENTRY* entry = OBCLASSBYID(sub ? kMenuClass : kMenuItemClass);
        OBJECT* made = nullptr;
        uint16_t err = kFailed;
        if (!separator && !name.empty() && name.size() < 32)
            err = OBCREATECHILD(parent, 0, entry, name.c_str(), &made, nullptr, 0, -1);
        if (err) err = OBCREATECHILD(parent, 0, entry, nullptr, &made, nullptr, 2, -1);
        if (err) return err == kFailed ? msg::kInsufficientMemory : err;
        MENUITEMOBJ* m = as_item(made);
        m->popup = sub;
        m->id = static_cast<uint16_t>(id);
        m->separator = separator;
        if (!sub && !separator && m->id && m->id < kLastBuiltinId) {
            // A built-in command's entry: its help is the command's.
            m->help_context = m->id;
            m->help_id = m->id;
        }
        MENUITEMOBJ* owner = as_item(parent);
        m->level = owner ? owner->level : static_cast<uint8_t>(std::min(i, 19));
        if (separator) {
            const uint8_t k = owner ? ++owner->separators : 1;
            OBRENAMEENTRY(made, (load_oem_string(kSeparatorName) + std::to_string(k)).c_str());
        }
        if (!shortcut.empty() && bar && bar->bar) assign_menu_shortcut(bar->bar, m->id, shortcut.c_str());
        OBJECT* held = made;
        OBRELEASE(&made);
        if (sub)
            if (uint16_t e = rebuild_entries(held, sub)) return e;
    }
    return 0;
}

uint16_t create_new_bar(OBJECT** out, OBCLASSDESC* desc) {
    return create_bar(nullptr, root_object(), 3, out, -1, desc);
}

// ---- MenuBarCollection ----

// The object of a bar, made (and its entries with it) when the bar has
// none yet: the built-in bar is named "Native".
OBJECT* bar_object(MENUBARRECORD* bar) {
    uint32_t* cell = bar ? menu_bar_object(bar) : nullptr;
    if (!cell) return nullptr;
    if (*cell) return qx::objects::object_of_handle(*cell);
    OBJECT* root = root_object();
    if (!root || root->slots.size() <= 3 || !root->slots[3]) return nullptr;
    const bool native = bar == menu_bar_of_set(0);
    OBJECT* made = nullptr;
    const std::string name = native ? load_oem_string(kNativeName) : std::string();
    if (OBCREATECHILD(root, 3, OBCLASSBYID(kMenuBarClass), native ? name.c_str() : nullptr, &made, bar,
                      native ? 0 : 2, -1))
        return nullptr;
    *cell = qx::objects::handle_of(made);
    OBRELEASE(&made);
    OBJECT* object = qx::objects::object_of_handle(*cell);
    if (HMENU menu = menu_of_bar(bar)) rebuild_entries(object, menu);
    return object;
}

uint16_t bar_value(DMLVALUE* out, MENUBARRECORD* bar) {
    set_object_value(out, bar_object(bar), OBCLASSBYID(kMenuBarClass));
    return 0;
}

uint16_t get_native(DMLVALUE* out, OBJECT*) { return bar_value(out, menu_bar_of_set(0)); }
uint16_t get_run(DMLVALUE* out, OBJECT*) { return bar_value(out, menu_bar_of_set(current_menu_set() == 2 ? 2 : 1)); }
uint16_t get_clear_on_end(DMLVALUE* out, OBJECT*) { return boolean(out, g_clear_on_end); }
uint16_t set_clear_on_end(const DMLVALUE* v, OBJECT*) {
    g_clear_on_end = v->v.i16 != 0;
    return 0;
}
uint16_t get_bars_visible(DMLVALUE* out, OBJECT*) { return boolean(out, !placeholder_menu_up()); }
uint16_t set_bars_visible(const DMLVALUE* v, OBJECT*) {
    show_placeholder_menu(v->v.i16 == 0);
    return 0;
}
// Menu choices reach the program while its menus are enabled and its bar is
// in use or a choice is awaited.
uint16_t get_bars_enabled(DMLVALUE* out, OBJECT*) {
    return boolean(out, (UISTATEWORD & UI_MENUSON) && (UISTATEWORD & (UI_PROGRAMBAR | UI_MENUWAIT)));
}
uint16_t set_bars_enabled(const DMLVALUE* v, OBJECT*) {
    if (v->v.i16) {
        UISTATEWORD |= UI_MENUSON;
        qx::host::allow_menu_events();
    } else {
        UISTATEWORD &= static_cast<uint16_t>(~UI_MENUSON);
    }
    return 0;
}
uint16_t restore_method(OBARGS* args, OBJECT*) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    args->result.type = DML_EMPTY;
    return rebuild_menu_bar();
}

OBJECT* construct_bar_collection(OBJECT* owner, OBCLASSDESC* desc) {
    OBCLASSDESC* base = desc->base;
    OBJECT* c = base->construct(owner, desc);
    // Menu choices reach programs once the collection exists.
    if (c) UISTATEWORD |= UI_MENUSON;
    return c;
}

}  // namespace

uint16_t get_current_menu_bar(DMLVALUE* out) { return bar_value(out, menu_bar_of_set(current_menu_set())); }

void define_menu_bar_collection(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->construct = construct_bar_collection;
    ADDPROPERTY(kVisibleId, MT_INTEGER, get_bars_visible, set_bars_visible, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kEnabledId, MT_INTEGER, get_bars_enabled, set_bars_enabled, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kNativeMenuBarId, MT_OBJECT, get_native, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kRunMenuBarId, MT_OBJECT, get_run, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kClearOnEndId, MT_INTEGER, get_clear_on_end, set_clear_on_end, 0, nullptr, 0, 0, desc);
    ADDMETHOD(kRestoreId, restore_method, 0, desc);
}

void define_menu_bar(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->construct = construct_bar;
    desc->create_named = create_bar;
    desc->create_new = create_new_bar;
    ADDSLOT(kMenusId, 0, RF_DEFAULT, 26301, desc);
    ADDMETHOD(kSetActiveId, set_active_method, 0, desc);
    ADDMETHOD(kSetCurrentId, set_current_method, 0, desc);
}

void define_menu_item(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->construct = construct_item;
    desc->create_named = create_entry;
    desc->create_new = not_instantiable;
    // Design properties: their defaults decide what a bar's code leaves out.
    constexpr uint16_t D = RF_NODEFAULT;
    const DMLVALUE none = text_default(), yes = number_default(DML_INTEGER, -1),
                   no = number_default(DML_INTEGER, 0), no_help = number_default(DML_LONG, -1);
    ADDPROPERTY(kCaptionId, MT_TEXT, get_caption, set_caption, RF_DEFAULT | D, &none, 0, 80, desc);
    ADDPROPERTY(kProcedureId, MT_TEXT, get_procedure, set_procedure, D, &none, 0, 15, desc);
    ADDPROPERTY(kCheckedId, MT_INTEGER, get_checked, set_checked, D, &no, 0, 0, desc);
    ADDPROPERTY(kEnabledId, MT_INTEGER, get_enabled, set_enabled, D, &yes, 0, 0, desc);
    ADDPROPERTY(kHelpTextId, MT_TEXT, get_help, set_help, D, &none, 0, 80, desc);
    ADDPROPERTY(kHelpContextId, MT_LONG, get_help_context, set_help_context, D, &no_help, -1, 2147483647,
                desc);
    ADDPROPERTY(kShortcutId, MT_TEXT, get_shortcut, set_shortcut, D, &none, 0, 80, desc);
    ADDPROPERTY(kNumberId, MT_LONG, get_number, nullptr, 0, nullptr, 0, 0, desc);
}

void define_menu(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->construct = construct_menu;
    HIDEMEMBER(kCheckedId, desc);
    HIDEMEMBER(kProcedureId, desc);
    HIDEMEMBER(kShortcutId, desc);
    ADDSLOT(kItemsId, 0, RF_DEFAULT, 26301, desc);
}

void apply_menu_request() {
    if (g_request.made) {
        MENUBAROBJ* b = as_bar(g_request.bar);
        if (b && !b->destroyed && b->bar && b->bar != menu_bar_of_set(0))
            show_as_builtin_menu_bar(b->bar);
        else if (!g_request.bar && (UISTATEWORD & UI_PROGRAMBAR))
            show_as_builtin_menu_bar(nullptr);
    }
    g_request.forget();
}

void clear_program_menu_bars() {
    if (!g_clear_on_end) return;
    OBJECT* root = root_object();
    OBNAMELIST* list = root && root->slots.size() > 3 && root->slots[3] ? root->slots[3]->GetItemList() : nullptr;
    if (!list) return;
    for (size_t i = 0; i < list->entries.size();) {
        MENUBAROBJ* b = as_bar(list->entries[i].object);
        if (b && b->bar && b->bar != menu_bar_of_set(0) && b->bar != menu_bar_of_set(2)) {
            discard_menu_bar(b->bar);  // the entry leaves the list
            continue;
        }
        ++i;
    }
}

bool menu_requested() { return g_request.made; }

void forget_menu_requests() {
    g_request.forget();
    g_clear_on_end = true;
}

void drop_object_children(OBJECT* o) { drop_children(o); }

}  // namespace qx::objects::core

namespace qx::objects::core {
namespace {

// The object of the bar whose menu that is: a bar of the sets (its object
// made when it has none yet), else one of MenuBars.
MENUBAROBJ* bar_with_menu(HMENU menu) {
    if (!menu) return nullptr;
    for (uint16_t set = 0; set < 3; ++set)
        if (MENUBARRECORD* bar = menu_bar_of_set(set); bar && menu_of_bar(bar) == menu) return as_bar(bar_object(bar));
    OBJECT* root = root_object();
    OBNAMELIST* bars = root && root->slots.size() > 3 && root->slots[3] ? root->slots[3]->GetItemList() : nullptr;
    if (bars)
        for (const OBNAMELIST::Entry& e : bars->entries)
            if (MENUBAROBJ* b = as_bar(e.object); b && b->bar && menu_of_bar(b->bar) == menu) return b;
    return nullptr;
}

// A Menu below parent named exactly name, at any depth.
MENUITEMOBJ* menu_named(OBJECT* parent, const std::string& name) {
    OBNAMELIST* list = entries_of(parent);
    if (!list) return nullptr;
    for (const OBNAMELIST::Entry& e : list->entries) {
        MENUITEMOBJ* m = as_item(e.object);
        if (!m || !m->popup) continue;
        char own[64] = {};
        m->GetName(own);
        if (name == own) return m;
        if (MENUITEMOBJ* deeper = menu_named(m, name)) return deeper;
    }
    return nullptr;
}

}  // namespace
}  // namespace qx::objects::core

namespace qx::objects {

uint16_t OBFINDMENUPOPUP(const char* name, qxplat::HMENU* menu, int* position, qxplat::HMENU* popup,
                         core::OBJECT** object) {
    using namespace core;
    *position = -1;
    *popup = nullptr;
    *object = nullptr;
    MENUBAROBJ* bar = bar_with_menu(*menu);
    if (!bar) return msg::kInvalidObjectType;
    MENUITEMOBJ* found = menu_named(bar, name ? name : "");
    if (!found) return msg::kInvalidObjectType;
    // Only the object verbs may be in it: they are made again by the caller.
    OBNAMELIST* items = entries_of(found);
    if (items)
        for (const OBNAMELIST::Entry& e : items->entries) {
            MENUITEMOBJ* item = as_item(e.object);
            if (!item || item->popup || item->separator || item->id < cmd::kEditObjectVerbFirst ||
                item->id > cmd::kEditConvert)
                return msg::kInvalidObjectType;
        }
    while (items && !items->entries.empty()) {
        OBJECT* child = OBADDREF(items->entries.front().object);
        MENUITEMOBJ* item = as_item(child);
        if (item && (!item->procedure.empty() || !item->help.empty())) assign_menu_item(bar->bar, item->id, "", "");
        if (OBDESTROY(&child)) {
            OBLISTREMOVE(child, items);
            OBRELEASE(&child);
        }
    }
    *menu = menu_of(found->owner);
    *position = position_of(found);
    *popup = found->popup;
    *object = found;
    return 0;
}

void rebuild_menu_entries(core::OBJECT* menu) {
    core::MENUITEMOBJ* m = core::as_item(menu);
    if (!m || !m->popup) return;
    core::drop_children(menu);
    core::rebuild_entries(menu, m->popup);
}

namespace {

core::OBJECT* item_with_id(core::OBJECT* parent, uint16_t id) {
    core::OBNAMELIST* list = core::entries_of(parent);
    for (size_t i = 0; list && i < list->entries.size(); ++i) {
        core::OBJECT* o = list->entries[i].object;
        core::MENUITEMOBJ* m = core::as_item(o);
        if (m && !m->popup && m->id == id) return o;
        if (core::OBJECT* deeper = m && m->popup ? item_with_id(o, id) : nullptr) return deeper;
    }
    return nullptr;
}

}  // namespace

QXOBJHANDLE menu_item_object(MENUBARRECORD* bar, uint16_t id) {
    uint32_t* cell = bar ? host::menu_bar_object(bar) : nullptr;
    core::OBJECT* b = cell && *cell ? object_of_handle(*cell) : nullptr;
    core::OBJECT* item = b ? item_with_id(b, id) : nullptr;
    return item ? handle_of(item) : 0;
}

void rebuild_menu_objects(QXOBJHANDLE bar) {
    core::OBJECT* o = object_of_handle(bar);
    core::MENUBAROBJ* b = core::as_bar(o);
    if (!b || !b->bar) return;
    core::drop_children(o);
    std::memset(b->deeper, 0, sizeof b->deeper);
    if (qxplat::HMENU menu = host::menu_of_bar(b->bar)) core::rebuild_entries(o, menu);
}

// SET MENU FROM CURRENT: a bar the program asked for becomes the built-in
// one now; false when none was asked for.
bool menu_from_current() {
    if (!core::menu_requested()) return false;
    core::apply_menu_request();
    return true;
}

void end_of_run_bars() {
    core::apply_menu_request();
    core::clear_program_menu_bars();
    core::apply_icon_request();
    core::clear_program_icon_bars();
}

}  // namespace qx::objects
