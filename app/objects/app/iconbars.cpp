// The icon-bar objects: IconBarCollection (the application object's
// IconBars), IconBar (one icon-bar record of the shell), its Icons, and the
// buttons IconControl, Icon (a push button) and IconComboBox (the file or
// index selector).
//
// The shell's records are the truth: a bar object stands for a USERICONBAR,
// a button object for one of its USERICONITEMs. The bar's window, when it
// has one, is changed through the icon bar library as the properties
// change. Bars that the shell made get their objects when a program first
// asks for them.
#include <cstring>
#include <string>
#include <vector>

#include "ports/programs.h"
#include "ports/windows.h"
#include "ports/menus.h"
#include "ports/recorder.h"
#include "objects/app/app.h"
#include "objects/objects.h"
#include "qx/appstate.h"
#include "qx/catalogue.h"
#include "qx/iconbarrec.h"
#include "qx/msgnum.h"
#include "qx/resources.h"
#include "qx/util_dos.h"
#include "qx/util_string.h"
#include "qxplat/module.h"
#include "qxplat/user.h"

namespace qx::objects::core {

using namespace qx::host;
using namespace qxplat;

namespace {

// Class, property, method, slot and string ids passed to OBCLASSBYID, ADDPROPERTY, ADDMETHOD and
// QXLOADOEMSTRING. kMaxButtons limits both the number of buttons on a bar and the order numbers
// allocate_button hands out.
enum : uint16_t {
    kIconBarClass = 26353,
    kIconControlClass = 26370,
    kIconClass = 26352,
    kIconComboBoxClass = 26371,
    kTopId = 26427,
    kLeftId = 26426,
    kWidthId = 26428,
    kHeightId = 26429,
    kVisibleId = 26425,
    kEnabledId = 26611,
    kHelpTextId = 26612,
    kHelpContextId = 26613,
    kProcedureId = 26421,
    kClearOnEndId = 26617,
    kStateId = 63316,
    kIconsId = 63317,
    kPositionId = 63318,
    kBitmapId = 63319,
    kSelectedId = 63320,
    kStyleId = 63321,
    kNativeIconBarId = 63322,
    kRunIconBarId = 63323,
    kMoveId = 27110,
    kSetActiveId = 27115,
    kSetCurrentId = 27140,
    kRestoreId = 27141,
    kUpdateId = 63335,
    kButtonToolText = 22222,
    kNativeName = 29105,
    kBarVariable = 29106,
    kIconBarsName = 27406,
    kMaxButtons = 36,
};

constexpr UINT kDockBar = 1530;  // the frame docks a bar: state, the bar's handle

// bar is the record given through Attach; destroy_object calls Attach(nullptr), so the accessors
// below check bar for null before using it. ICONOBJ follows the same pattern for one button
// record.
struct ICONBAROBJ : OBJECT {
    USERICONBAR* bar = nullptr;
    using OBJECT::OBJECT;
    void Attach(void* r) override { bar = static_cast<USERICONBAR*>(r); }
    void* GetUnderlying() override { return bar; }
    uint16_t Remove() override;
    uint16_t GenerateCode(const char* prefix, std::string* output) override;
};

struct ICONOBJ : OBJECT {
    USERICONITEM* item = nullptr;
    using OBJECT::OBJECT;
    void Attach(void* r) override { item = static_cast<USERICONITEM*>(r); }
    void* GetUnderlying() override { return item; }
    uint16_t Remove() override;
};

// Read by clear_program_icon_bars at a program's end; forget_icon_requests sets it back to true.
bool g_clear_on_end = true;
// A program's request to make a bar the built-in one, applied at its end.
BarRequest g_request;

ICONBAROBJ* as_bar(OBJECT* o) { return dynamic_cast<ICONBAROBJ*>(o); }
ICONOBJ* as_button(OBJECT* o) { return dynamic_cast<ICONOBJ*>(o); }

// Walks up the owners from o until it reaches an IconBar, so a button finds its bar through any
// objects between them; null when there is none.
ICONBAROBJ* bar_of(OBJECT* o) {
    while (o && !as_bar(o)) o = o->owner;
    return as_bar(o);
}

// Narrows to 16 bits, so 70000 is stored as 4464. Returning 0 lets getters return its result
// directly.
uint16_t integer(DMLVALUE* out, int32_t n) {
    out->type = DML_INTEGER;
    out->v.i16 = static_cast<int16_t>(n);
    return 0;
}
uint16_t boolean(DMLVALUE* out, bool b) { return integer(out, b ? -1 : 0); }
// Uses the stored length rather than a terminator; a null text gives an empty string.
std::string text_of(const DMLVALUE* v) { return std::string(v->v.str.text ? v->v.str.text : "", v->v.str.len); }
uint16_t text(DMLVALUE* out, const std::string& s) { return text_value(out, s.data(), s.size()); }

bool is_selector(const USERICONITEM* i) { return i->command == CMD_FILEBOX || i->command == CMD_INDEXBOX; }

// Which selectors the bar holds: bit 1 the file selector, 2 the index one.
uint16_t selector_bits(const USERICONBAR* r) {
    // Example: a bar with both selectors gives 3, which set_style refuses; a null record or one
    // with no item list gives 0.
    uint16_t bits = 0;
    if (r && r->items)
        for (const USERICONITEM* i = r->items->first; i; i = i->next) {
            if (i->command == CMD_FILEBOX) bits |= 1;
            if (i->command == CMD_INDEXBOX) bits |= 2;
        }
    return bits;
}

// A null record is neither the built-in bar nor the current one.
bool is_native(const USERICONBAR* r) { return r && r == icon_bar_of_set(0); }
bool is_current(const USERICONBAR* r) { return r && r == icon_bar_of_set(current_icon_set()); }

// The bar's window is made again from its record.
void show_again(USERICONBAR* r) {
    // changed is set in every case so the record is shown anew later; the window is rebuilt at
    // once only when the bar has one and belongs to the current set.
    r->changed = 1;
    if (r->live && is_current(r)) show_current_icon_bar();
}

// ---- Objects of records ----

OBJECT* collection_of_bars() {
    // IconBarCollection is the root object's slot 4; null when the root has fewer than five slots.
    OBJECT* root = root_object();
    return root && root->slots.size() > 4 ? root->slots[4] : nullptr;
}

// A selector record gets an IconComboBox, any other an Icon. The name is used only when it is
// non-empty, under 32 characters and not already in the bar's Icons list; otherwise the object is
// made unnamed. The creation reference is swapped for the table's: handle_of takes one, OBRELEASE
// drops the other, and out is read back through the handle.
uint16_t make_button_object(OBJECT* bar, USERICONITEM* item, const char* name, int16_t position, OBJECT** out) {
    *out = nullptr;
    OBCLASSENTRY* entry = OBCLASSBYID(is_selector(item) ? kIconComboBoxClass : kIconClass);
    OBNAMELIST* list = bar->slots.empty() || !bar->slots[0] ? nullptr : bar->slots[0]->GetItemList();
    const bool named = name && name[0] && std::strlen(name) < 32 && (!list || !OBLISTFIND(name, list));
    OBJECT* made = nullptr;
    const uint16_t err =
        OBCREATECHILD(bar, 0, entry, named ? name : nullptr, &made, item, named ? 0 : 2, position);
    if (err) return err == kFailed ? msg::kCantCreateObject : err;
    item->object = qx::objects::handle_of(made);
    OBRELEASE(&made);
    *out = qx::objects::object_of_handle(item->object);
    return 0;
}

// The IconBar object of a record, made with its buttons' objects when the
// record has none yet.
OBJECT* bar_object(USERICONBAR* r) {
    // A record with a handle returns its object, null when the handle is stale. A new bar goes at
    // the end of root slot 4, and only the built-in bar is named. Buttons without objects then get
    // theirs; the first failure ends the loop, leaving later buttons without objects, but the bar
    // object is still returned.
    if (!r) return nullptr;
    if (r->object) return qx::objects::object_of_handle(r->object);
    OBJECT* bars = collection_of_bars();
    if (!bars) return nullptr;
    // The built-in bar is named "Native".
    const bool native = r == icon_bar_of_set(0);
    char name[32] = {};
    if (native) QXLOADOEMSTRING(kNativeName, name, sizeof name);
    OBJECT* made = nullptr;
    if (OBCREATECHILD(root_object(), 4, OBCLASSBYID(kIconBarClass), native ? name : nullptr, &made, r, native ? 0 : 2,
                      -1))
        return nullptr;
    r->object = qx::objects::handle_of(made);
    OBRELEASE(&made);
    OBJECT* object = qx::objects::object_of_handle(r->object);
    if (object && r->items)
        for (USERICONITEM* i = r->items->first; i; i = i->next) {
            OBJECT* button = nullptr;
            if (!i->object && make_button_object(object, i, nullptr, -1, &button)) break;
        }
    return object;
}

uint16_t bar_value(DMLVALUE* out, USERICONBAR* r) {
    // Returns 0 even when bar_object gives null, which set_object_value then receives.
    set_object_value(out, bar_object(r), OBCLASSBYID(kIconBarClass));
    return 0;
}

// ---- IconBarCollection ----

uint16_t get_enabled_bars(DMLVALUE* out, OBJECT*) { return boolean(out, (UISTATEWORD & UI_ICONWAIT) != 0); }
uint16_t set_enabled_bars(const DMLVALUE* v, OBJECT*) {
    if (v->v.i16) {
        UISTATEWORD |= UI_ICONWAIT;
        allow_menu_events();
    } else {
        UISTATEWORD &= static_cast<uint16_t>(~UI_ICONWAIT);
    }
    return 0;
}
uint16_t get_native(DMLVALUE* out, OBJECT*) { return bar_value(out, icon_bar_of_set(0)); }
// Set 2's bar when set 2 is current, otherwise set 1's, so the built-in set 0 is never reported
// here.
uint16_t get_run(DMLVALUE* out, OBJECT*) { return bar_value(out, icon_bar_of_set(current_icon_set() == 2 ? 2 : 1)); }
uint16_t get_clear_on_end(DMLVALUE* out, OBJECT*) { return boolean(out, g_clear_on_end); }
uint16_t set_clear_on_end(const DMLVALUE* v, OBJECT*) {
    g_clear_on_end = v->v.i16 != 0;
    return 0;
}
uint16_t restore_bars(OBARGS* args, OBJECT*) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    args->result.type = DML_EMPTY;
    return reload_icon_bar();
}

// ---- IconBar ----

uint16_t create_bar(const char* name, OBJECT* owner, uint8_t slot, OBJECT** out, int16_t position,
                    OBCLASSDESC* desc) {
    *out = nullptr;
    // The record is made first and freed again when OBCREATECHILD fails, so a failed create leaves
    // no record. Names follow the button rule without the duplicate check.
    USERICONBAR* r = new_icon_bar();
    if (!r) return msg::kInsufficientMemory;
    const bool named = name && name[0] && std::strlen(name) < 32;
    OBJECT* made = nullptr;
    if (uint16_t err = OBCREATECHILD(owner, slot, desc->entry, named ? name : nullptr, &made, r, named ? 0 : 2,
                                     position)) {
        free_icon_bar(r);
        return err == kFailed ? msg::kInsufficientMemory : err;
    }
    r->object = qx::objects::handle_of(made);
    OBRELEASE(&made);
    *out = qx::objects::object_of_handle(r->object);
    return 0;
}
uint16_t create_new_bar(OBJECT** out, OBCLASSDESC* desc) { return create_bar(nullptr, root_object(), 4, out, -1, desc); }

uint16_t ICONBAROBJ::Remove() {
    // The built-in and the current bar can't be removed. free_icon_bar ends this object as well,
    // so no member is touched after it.
    if (!bar || is_native(bar) || is_current(bar)) return msg::kInvalidWithNativeObject;
    free_icon_bar(bar);  // destroys this object through its handle
    return 0;
}

// The floating rectangle: from the window when the bar has one (a docked
// bar is made floating first), else the record's.
RECT bar_rect(USERICONBAR* r) {
    // Reading the rectangle of a docked window sends it floating first, so setting Left, Top,
    // Width or Height, or calling Move, undocks the bar. The record's float_rect is the answer
    // when there is no window or GETICONBARRECT fails.
    if (r->live) {
        if (GETICONBARPOSITION(r->live) != ICONBAR_FLOATING && HWNDFRAME)
            SendMessage(HWNDFRAME, kDockBar, ICONBAR_FLOATING, static_cast<LPARAM>(r->live));
        RECT rc{};
        if (r->live && GETICONBARRECT(r->live, &rc)) return rc;
    }
    return RECT{r->float_rect.left, r->float_rect.top, r->float_rect.right, r->float_rect.bottom};
}

// Writes both the window and the record so they agree, narrowing each edge to 16 bits, then
// reports the property change through the object's handle.
void store_rect(OBJECT* o, USERICONBAR* r, RECT rc) {
    if (r->live) SETICONBARRECT(r->live, &rc);
    r->float_rect = IBRECT{static_cast<int16_t>(rc.left), static_cast<int16_t>(rc.top),
                           static_cast<int16_t>(rc.right), static_cast<int16_t>(rc.bottom)};
    r->changed = 1;
    qx::objects::notify_properties(qx::objects::handle_of(o));
}

// Edge 0 to 3 picks Left, Top, Width and Height. Width and height are right - left and bottom -
// top here, with no +1 as in move_bar: (10,20,110,70) reads as width 100, height 50. Unlike
// bar_rect, reading never undocks the bar.
template <int Edge>
uint16_t get_bar_edge(DMLVALUE* out, OBJECT* o) {
    ICONBAROBJ* b = as_bar(o);
    if (!b || !b->bar) return msg::kInvalidObject;
    RECT rc{};
    if (b->bar->live && GETICONBARRECT(b->bar->live, &rc)) {
    } else {
        rc = RECT{b->bar->float_rect.left, b->bar->float_rect.top, b->bar->float_rect.right, b->bar->float_rect.bottom};
    }
    const LONG v[4] = {rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top};
    return integer(out, v[Edge]);
}

// Left and Top move the rectangle and keep its size; Width and Height move only the right or
// bottom edge. Example: (10,20,110,70) with Left 30 becomes (30,20,130,70).
template <int Edge>
uint16_t set_bar_edge(const DMLVALUE* v, OBJECT* o) {
    ICONBAROBJ* b = as_bar(o);
    if (!b || !b->bar) return msg::kInvalidObject;
    RECT rc = bar_rect(b->bar);
    const LONG n = v->v.i16;
    if (Edge == 0) rc = RECT{n, rc.top, n + rc.right - rc.left, rc.bottom};
    if (Edge == 1) rc = RECT{rc.left, n, rc.right, n + rc.bottom - rc.top};
    if (Edge == 2) rc.right = rc.left + n;
    if (Edge == 3) rc.bottom = rc.top + n;
    store_rect(o, b->bar, rc);
    return 0;
}

uint16_t get_state(DMLVALUE* out, OBJECT* o) {
    ICONBAROBJ* b = as_bar(o);
    if (!b || !b->bar) return msg::kInvalidObject;
    // A bar with a window reports the window's position, otherwise the stored one.
    return integer(out, b->bar->live ? GETICONBARPOSITION(b->bar->live) : b->bar->position);
}
uint16_t set_state(const DMLVALUE* v, OBJECT* o) {
    ICONBAROBJ* b = as_bar(o);
    if (!b || !b->bar) return msg::kInvalidObject;
    const int16_t state = v->v.i16;
    // Left and right states are refused while the bar holds a selector, the same rule
    // create_selector keeps. The frame is asked to redock only when the window's position differs
    // from the new state.
    if ((state == ICONBAR_LEFT || state == ICONBAR_RIGHT) && selector_bits(b->bar))
        return msg::kStateNotAllowedWithIconComboBox;
    b->bar->position = state;
    if (b->bar->live && GETICONBARPOSITION(b->bar->live) != static_cast<uint16_t>(state) && HWNDFRAME)
        SendMessage(HWNDFRAME, kDockBar, static_cast<WPARAM>(state), static_cast<LPARAM>(b->bar->live));
    qx::objects::notify_properties(qx::objects::handle_of(o));
    return 0;
}

uint16_t move_bar(OBARGS* args, OBJECT* o) {
    ICONBAROBJ* b = as_bar(o);
    if (!b || !b->bar) return msg::kInvalidObject;
    // One to four integers replace Left, Top, Width and Height in that order; the others keep
    // their current values. Width and height count both edges here: (10,20,109,69) is 100 by 50,
    // and Move 30 stores (30,20,129,69). A bad argument marks the record changed and returns the
    // error with nothing stored.
    if (args->count < 1 || args->count > 4) return msg::kMethodArgumentCountMismatch;
    const RECT rc = bar_rect(b->bar);
    LONG v[4] = {rc.left, rc.top, rc.right - rc.left + 1, rc.bottom - rc.top + 1};
    for (int i = 0; i < args->count; ++i) {
        int16_t n = 0;
        if (uint16_t err = ARGINT(args, i, &n)) {
            b->bar->changed = 1;
            return err;
        }
        v[i] = n;
    }
    args->result.type = DML_EMPTY;
    store_rect(o, b->bar, RECT{v[0], v[1], v[0] + v[2] - 1, v[1] + v[3] - 1});
    return 0;
}

// Records a request to make the bar (null: set 1's) the built-in one when
// the program ends: false when refused.
bool request_icon_bar(OBJECT* bar) {
    // The request records whether set 2 is current and whether UI_ICONWAIT is set.
    return g_request.ask(bar, current_icon_set() == 2, UISTATEWORD & UI_ICONWAIT);
}

uint16_t set_current(OBARGS* args, OBJECT* o) {
    // Takes no arguments and refuses the built-in bar; a refused request is reported as
    // kNoCurrentIconBar.
    if (args->count) return msg::kMethodArgumentCountMismatch;
    ICONBAROBJ* b = as_bar(o);
    if (!b || !b->bar) return msg::kInvalidObject;
    if (is_native(b->bar)) return msg::kInvalidWithNativeObject;
    args->result.type = DML_EMPTY;
    return request_icon_bar(o) ? 0 : msg::kNoCurrentIconBar;
}

uint16_t set_active(OBARGS* args, OBJECT* o) {
    // Mode 1, the default, installs the bar now; mode 2 only records a request, as SetCurrent
    // does; any other mode gives kInvalidParameter. The argument is read before the object is
    // checked, so a bad argument is reported first.
    if (args->count > 1) return msg::kMethodArgumentCountMismatch;
    int16_t mode = 1;
    if (args->count == 1)
        if (uint16_t err = ARGINT(args, 0, &mode)) return err;
    ICONBAROBJ* b = as_bar(o);
    if (!b || !b->bar) return msg::kInvalidObject;
    if (is_native(b->bar)) return msg::kInvalidWithNativeObject;
    args->result.type = DML_EMPTY;
    if (mode == 1) {
        install_program_icon_bar(b->bar);
        return 0;
    }
    if (mode == 2) return request_icon_bar(o) ? 0 : msg::kNoCurrentIconBar;
    return msg::kInvalidParameter;
}

uint16_t update_bar(OBARGS* args, OBJECT* o) {
    if (args->count) return msg::kMethodArgumentCountMismatch;
    ICONBAROBJ* b = as_bar(o);
    // Only the current bar is accepted. While set 2 is current nothing is redrawn, yet the call
    // still succeeds.
    if (!b || !is_current(b->bar)) return msg::kInvalidObject;
    args->result.type = DML_EMPTY;
    if (current_icon_set() != 2) {
        b->bar->changed = 1;
        show_current_icon_bar();
    }
    return 0;
}

OBJECT* construct_bar(OBJECT* owner, OBCLASSDESC* desc) {
    auto* b = new ICONBAROBJ(owner, desc);
    // Slots start null; the Icons collection of IconControl objects is made under the same id
    // define_icon_bar gives ADDSLOT. On failure the half-made object is destroyed and null
    // returned.
    b->slots.assign(desc->slot_count, nullptr);
    if (OBCREATESLOTCOLLECTION(26301, 0, kIconControlClass, b)) {
        b->Destroy(1);
        return nullptr;
    }
    return b;
}

// ---- Buttons ----

USERICONITEM* item_of(OBJECT* o) {
    ICONOBJ* i = as_button(o);
    return i ? i->item : nullptr;
}

// An extra reference keeps this object alive across drop_icon_item, and item is cleared before it.
// If the object isn't destroyed by then, OBDESTROY runs here; the extra reference is released
// after. The bar is found beforehand so its window can be rebuilt without the button.
uint16_t ICONOBJ::Remove() {
    ICONBAROBJ* b = bar_of(owner);
    if (!b || !b->bar || !item) return msg::kInvalidObject;
    OBJECT* self = OBADDREF(this);
    USERICONITEM* i = item;
    item = nullptr;
    drop_icon_item(b->bar, i);  // destroys this object through its handle
    if (!destroyed) OBDESTROY(&self);
    OBRELEASE(&self);
    show_again(b->bar);
    return 0;
}

// A place for a new button: its order number and the button it goes
// before (null: at the end).
uint16_t allocate_button(USERICONBAR* r, int16_t position, USERICONITEM** out) {
    *out = nullptr;
    // Order numbers stay strictly increasing along the list and between 1 and 35. At the end the
    // new order is last + 1 (1 for an empty list); before position p it is the p-th button's order
    // minus 1, refused when the button before already holds it. Example: orders 2, 5, inserting at
    // 2 gives 4; orders 3, 4, inserting at 2 fails; order 1 first, inserting at 1 gives 0 and
    // fails.
    if (!r || !r->items) return msg::kInvalidObject;
    USERICONLIST* list = r->items;
    if (list->count >= kMaxButtons) return msg::kCantCreateObject;
    USERICONITEM* before = nullptr;
    int32_t order = 0;
    if (position == -1) {
        order = list->last ? list->last->order + 1 : 1;
    } else {
        if (position < 1 || position > list->count) return msg::kInvalidCollectionSubscript;
        before = list->first;
        for (int16_t k = 1; before && k < position; ++k) before = before->next;
        if (!before) return msg::kInvalidCollectionSubscript;
        order = before->order - 1;
        if (before->prev && before->prev->order == order) return msg::kInvalidCollectionSubscript;
    }
    if (order <= 0 || order >= kMaxButtons) return msg::kCantCreateObject;
    return insert_icon_button(r, before, static_cast<uint16_t>(order), out);
}

std::string load_text(uint16_t id) {
    // Loads into a zero-filled 256-byte buffer and returns the text up to its first null.
    char buffer[256] = {};
    QXLOADOEMSTRING(id, buffer, sizeof buffer);
    return buffer;
}

// A name that PL_IDOFPROCITEM knows makes the button run that built-in procedure: command, status
// and help context take its id, and the name fills texts 0 and 2, the ones set_procedure and
// set_bitmap write. Any other name becomes the procedure, the command is the order, and text 2 is
// the default tooltip string. Any failure after allocate_button drops the record, so no half-made
// button stays.
uint16_t create_icon(const char* name, OBJECT* owner, uint8_t, OBJECT** out, int16_t position, OBCLASSDESC*) {
    *out = nullptr;
    ICONBAROBJ* b = as_bar(owner);
    if (!b || !b->bar) return msg::kInvalidObject;
    USERICONITEM* item = nullptr;
    if (uint16_t err = allocate_button(b->bar, position, &item)) return err;
    const std::string n = name ? name : "";
    const uint16_t builtin = n.empty() ? 0 : PL_IDOFPROCITEM(n.c_str());
    uint16_t err = 0;
    if (builtin) {
        item->command = item->status = builtin;
        item->help_context = builtin;
        err = assign_icon_item_text(item, 0, n.c_str());
        if (!err) err = assign_icon_item_text(item, 2, n.c_str());
    } else {
        item->command = item->order;
        item->help_context = 0;
        err = assign_icon_item_text(item, 0, n.c_str());
        if (!err) err = assign_icon_item_text(item, 2, load_text(kButtonToolText).c_str());
    }
    OBJECT* made = nullptr;
    if (!err) err = make_button_object(owner, item, name, position, &made);
    if (err) {
        drop_icon_item(b->bar, item);
        return err;
    }
    *out = made;
    show_again(b->bar);
    return 0;
}

uint16_t create_selector(const char* name, OBJECT* owner, uint8_t, OBJECT** out, int16_t position, OBCLASSDESC*) {
    *out = nullptr;
    ICONBAROBJ* b = as_bar(owner);
    // Refused on a left or right bar, or when the bar already has a selector of that kind. The
    // kind comes from the name alone: "Indexsel" in any case gives the index selector, anything
    // else, null included, the file selector.
    if (!b || !b->bar) return msg::kInvalidObject;
    if (b->bar->position == ICONBAR_LEFT || b->bar->position == ICONBAR_RIGHT)
        return msg::kStateNotAllowedWithIconComboBox;
    const bool index = name && !STRCOMPAREI(name, "Indexsel");
    const uint16_t kind = index ? CMD_INDEXBOX : CMD_FILEBOX;
    if (selector_bits(b->bar) & (index ? 2 : 1)) return msg::kCantCreateObject;
    USERICONITEM* item = nullptr;
    if (uint16_t err = allocate_button(b->bar, position, &item)) return err;
    item->command = item->status = kind;
    item->help_context = kind;
    // The shell shows a selector by its name.
    uint16_t err = assign_icon_item_text(item, 0, index ? "Indexsel" : "Filesel");
    OBJECT* made = nullptr;
    if (!err) err = make_button_object(owner, item, name, position, &made);
    if (err) {
        drop_icon_item(b->bar, item);
        return err;
    }
    *out = made;
    show_again(b->bar);
    return 0;
}

OBJECT* construct_button(OBJECT* owner, OBCLASSDESC* desc) {
    auto* i = new ICONOBJ(owner, desc);
    i->slots.assign(desc->slot_count, nullptr);
    return i;
}

// The window of the button's bar, 0 when there is none; it is the first argument of the
// SETICONBARITEM calls below.
uintptr_t live_bar(OBJECT* o) {
    ICONBAROBJ* b = bar_of(o);
    return b && b->bar ? b->bar->live : 0;
}

// IconControl

uint16_t get_position(DMLVALUE* out, OBJECT* o) {
    USERICONITEM* i = item_of(o);
    return i ? integer(out, i->order) : msg::kInvalidObject;
}
uint16_t set_position(const DMLVALUE* v, OBJECT* o) {
    USERICONITEM* i = item_of(o);
    ICONBAROBJ* b = bar_of(o);
    if (!i || !b || !b->bar) return msg::kInvalidObject;
    // The new order must lie strictly between the neighbours' orders and be at least 1, so the
    // list order never changes: with neighbours 3 and 6, only 4 or 5 is accepted. A button that is
    // neither a selector nor runs a built-in procedure keeps its command equal to its order.
    const int16_t n = v->v.i16;
    if ((i->prev && n <= i->prev->order) || (i->next && n >= i->next->order) || n < 1)
        return msg::kInvalidCollectionSubscript;
    i->order = static_cast<uint16_t>(n);
    if (!is_selector(i) && !PL_IDOFPROCITEM(i->proc ? i->proc : "")) i->command = i->order;
    show_again(b->bar);
    return 0;
}

uint16_t get_help_text(DMLVALUE* out, OBJECT* o) {
    USERICONITEM* i = item_of(o);
    if (!i) return msg::kInvalidObject;
    // Stored help text comes first; otherwise the string whose id is status, or an empty text when
    // status is 0.
    if (i->help) return text(out, i->help);
    return text(out, i->status ? load_text(i->status) : std::string());
}
uint16_t set_help_text(const DMLVALUE* v, OBJECT* o) {
    USERICONITEM* i = item_of(o);
    if (!i) return msg::kInvalidObject;
    const std::string t = text_of(v);
    if (uint16_t err = assign_icon_item_text(i, 1, t.c_str())) return err;
    // Zeroing status makes get_help_text return the stored text from now on.
    i->status = 0;
    if (i->live) SETICONBARITEMSTATUS(live_bar(o), i->live, i->order, reinterpret_cast<uintptr_t>(i->help));
    return 0;
}

uint16_t get_help_context(DMLVALUE* out, OBJECT* o) {
    USERICONITEM* i = item_of(o);
    if (!i) return msg::kInvalidObject;
    out->type = DML_LONG;
    out->v.i32 = i->help_context;
    return 0;
}
uint16_t set_help_context(const DMLVALUE* v, OBJECT* o) {
    USERICONITEM* i = item_of(o);
    if (!i) return msg::kInvalidObject;
    i->help_context = v->v.i32;
    if (i->live) SETICONBARITEMHELP(live_bar(o), i->live, i->command, static_cast<uint32_t>(i->help_context));
    return 0;
}

uint16_t get_button_visible(DMLVALUE* out, OBJECT* o) {
    USERICONITEM* i = item_of(o);
    // True exactly when the button has a window item; Visible has no setter.
    return i ? boolean(out, i->live != 0) : msg::kInvalidObject;
}

bool runs_builtin(const USERICONITEM* i) { return i->proc && i->proc[0] && PL_IDOFPROCITEM(i->proc); }

uint16_t get_button_enabled(DMLVALUE* out, OBJECT* o) {
    USERICONITEM* i = item_of(o);
    if (!i) return msg::kInvalidObject;
    return boolean(out, i->live ? ISICONBARITEMENABLED(i->live) != 0 : !(i->state & UIS_DISABLED));
}
uint16_t set_button_enabled(const DMLVALUE* v, OBJECT* o) {
    USERICONITEM* i = item_of(o);
    if (!i) return msg::kInvalidObject;
    // The shell keeps selectors and built-in commands up to date itself.
    if (is_selector(i) || runs_builtin(i)) return 0;
    if (v->v.i16) i->state &= static_cast<uint8_t>(~UIS_DISABLED);
    else if (!(i->state & UIS_PRESSED)) i->state |= UIS_DISABLED;
    if (i->live) ENABLEICONBARITEM(i->live, (i->state & UIS_DISABLED) ? 0 : 1);
    return 0;
}

// Icon

uint16_t get_procedure(DMLVALUE* out, OBJECT* o) {
    USERICONITEM* i = item_of(o);
    return i ? text(out, i->proc ? i->proc : "") : msg::kInvalidObject;
}
uint16_t set_procedure(const DMLVALUE* v, OBJECT* o) {
    USERICONITEM* i = item_of(o);
    ICONBAROBJ* b = bar_of(o);
    if (!i || !b) return msg::kInvalidObject;
    const std::string t = text_of(v);
    // At most 15 characters. A built-in procedure's id becomes the command, otherwise the order
    // does. When the text can't be stored, the button is removed and kInsufficientMemory returned,
    // which OBICONBARSETITEM takes to mean the object is gone.
    if (t.size() > 15) return msg::kStringTooLong;
    const uint16_t builtin = t.empty() ? 0 : PL_IDOFPROCITEM(t.c_str());
    i->command = builtin ? builtin : i->order;
    if (assign_icon_item_text(i, 0, t.c_str())) {
        o->Remove();
        return msg::kInsufficientMemory;
    }
    if (i->live) SETICONBARITEMPROC(live_bar(o), i->live, i->command, reinterpret_cast<uintptr_t>(i->proc));
    return 0;
}

bool ends_with(const std::string& s, const char* end) {
    const size_t n = std::strlen(end);
    // The comparison ignores case, so ".dll" matches ".DLL".
    return s.size() >= n && !STRCOMPAREI(s.substr(s.size() - n).c_str(), end);
}

// The program's own folder ("C:\QX\"), where picture libraries must be.
std::string program_folder() {
    char program[260] = {};
    // Keeps everything through the last backslash; an unreadable module name, or one with no
    // backslash, gives an empty string.
    if (!GetModuleFileName(0, program, sizeof program)) return {};
    std::string own(program);
    own.erase(own.find_last_of('\\') + 1);
    return own;
}

uint16_t get_bitmap(DMLVALUE* out, OBJECT* o) {
    USERICONITEM* i = item_of(o);
    return i ? text(out, i->picture ? i->picture : "") : msg::kInvalidObject;
}
uint16_t set_bitmap(const DMLVALUE* v, OBJECT* o) {
    USERICONITEM* i = item_of(o);
    if (!i) return msg::kInvalidObject;
    const std::string t = text_of(v);
    // The text is split at its first blank into a file and a rest with leading blanks trimmed.
    // With a rest, the file must end in .DLL or .EXE, any folder given must be the program's own
    // (slashes read as backslashes, case ignored), and the stored text names the program folder:
    // "pics.dll 12" becomes that folder followed by "pics.dll 12". Without a rest, a .BMP file is
    // made a full path; other text is stored as given.
    if (t.size() > 255) return msg::kStringTooLong;
    const size_t blank = t.find(' ');
    std::string file = t.substr(0, blank), rest;
    if (blank != std::string::npos) {
        rest = t.substr(blank);
        while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
    }
    std::string stored = t;
    if (!rest.empty()) {
        // A bitmap of a library: only a library of the program's own folder.
        if (!ends_with(file, ".DLL") && !ends_with(file, ".EXE")) return msg::kInvalidParameter;
        const std::string own = program_folder();
        const size_t cut = file.find_last_of("\\/:");
        if (cut != std::string::npos) {
            std::string folder = file.substr(0, cut + 1);
            for (char& ch : folder)
                if (ch == '/') ch = '\\';
            if (own.empty() || STRCOMPAREI(folder.c_str(), own.c_str())) return msg::kInvalidParameter;
            file = file.substr(cut + 1);
        }
        stored = own + file + " " + rest;
    } else if (ends_with(file, ".BMP")) {
        char full[260] = {};
        std::strncpy(full, file.c_str(), sizeof full - 1);
        PATHMAKEFULL(full, 1);
        stored = full;
    }
    if (assign_icon_item_text(i, 2, stored.c_str())) return msg::kInsufficientMemory;
    if (i->live) SETICONBARITEMBITMAP(live_bar(o), i->live, i->command, reinterpret_cast<uintptr_t>(i->picture));
    return 0;
}

uint16_t get_selected(DMLVALUE* out, OBJECT* o) {
    USERICONITEM* i = item_of(o);
    if (!i) return msg::kInvalidObject;
    return boolean(out, i->live ? ISICONBARITEMSELECTED(i->live) != 0 : (i->state & UIS_PRESSED) != 0);
}
uint16_t set_selected(const DMLVALUE* v, OBJECT* o) {
    USERICONITEM* i = item_of(o);
    if (!i) return msg::kInvalidObject;
    // Buttons running a built-in procedure are left to the shell. Selecting also enables the
    // button; unselecting leaves its enabled state alone.
    if (runs_builtin(i)) return 0;
    if (v->v.i16) i->state = static_cast<uint8_t>((i->state | UIS_PRESSED) & ~UIS_DISABLED);
    else i->state &= static_cast<uint8_t>(~UIS_PRESSED);
    if (i->live) {
        SELECTICONBARITEM(i->live, (i->state & UIS_PRESSED) ? 1 : 0);
        ENABLEICONBARITEM(i->live, (i->state & UIS_DISABLED) ? 0 : 1);
    }
    return 0;
}

// IconComboBox

uint16_t get_style(DMLVALUE* out, OBJECT* o) {
    USERICONITEM* i = item_of(o);
    // 1 for the index selector, 0 for the file selector.
    return i ? integer(out, i->command == CMD_INDEXBOX ? 1 : 0) : msg::kInvalidObject;
}
uint16_t set_style(const DMLVALUE* v, OBJECT* o) {
    USERICONITEM* i = item_of(o);
    ICONBAROBJ* b = bar_of(o);
    if (!i || !b || !b->bar) return msg::kInvalidObject;
    // CMD_FILEBOX + 1 is taken as the index kind here. With both selectors on the bar, switching
    // either would make a second of one kind, so it is refused.
    const uint16_t kind = static_cast<uint16_t>(CMD_FILEBOX + (v->v.i16 ? 1 : 0));
    if (kind == i->command) return 0;
    if (selector_bits(b->bar) == 3) return msg::kInvalidNumericParameter;
    i->command = i->status = kind;
    i->help_context = kind;
    if (uint16_t err = assign_icon_item_text(i, 0, kind == CMD_INDEXBOX ? "Indexsel" : "Filesel")) return err;
    show_again(b->bar);
    return 0;
}

// ---- Code generation ----

// The bar's statements: its variable and the buttons' one declared, the bar
// added to IconBars with its place, then each button added in order with
// its properties. A selector is added by its kind's name, which makes it.
uint16_t ICONBAROBJ::GenerateCode(const char*, std::string*) {
    // The prefix and output arguments go unused; the statements go out through the record_ calls.
    // Item is declared only when Icons has entries. A button without a record is skipped, an error
    // adding a button stops the run, and the value returned is the last button's GenerateCode
    // result, or the bar's own when there are none.
    const std::string variable = load_text(kBarVariable);
    const char* item_variable = "Item";
    OBNAMELIST* list = slots.empty() || !slots[0] ? nullptr : slots[0]->GetItemList();
    uint16_t result = record_dim_object(variable.c_str(), desc->name());
    if (!result && list && !list->entries.empty())
        result = record_dim_object(item_variable, OBCLASSBYID(kIconControlClass)->name);
    char own[64] = {};
    GetName(own);
    if (!result) result = record_add_object(variable.c_str(), load_text(kIconBarsName).c_str(), own, desc->name());
    if (result) return result;
    result = OBJECT::GenerateCode(variable.c_str(), nullptr);
    std::vector<OBJECT*> buttons;
    if (list)
        for (const OBNAMELIST::Entry& e : list->entries) buttons.push_back(e.object);
    for (OBJECT* button : buttons) {
        USERICONITEM* i = item_of(button);
        if (!i) continue;
        char name[64] = {};
        if (is_selector(i))
            std::strcpy(name, i->command == CMD_INDEXBOX ? "Indexsel" : "Filesel");
        else
            button->GetName(name);
        record_statement(24);  // an empty line before each button
        if (uint16_t err = record_add_object(item_variable, variable.c_str(), name, button->desc->name()))
            return err;
        result = button->GenerateCode(item_variable, nullptr);
    }
    return result;
}

}  // namespace

// ---- Definitions ----

void define_icon_bar_collection(OBCLASSDESC*, OBCLASSDESC* desc) {
    // Enabled reads and sets the UI_ICONWAIT bit; the native and run bars are read-only.
    ADDPROPERTY(kEnabledId, MT_INTEGER, get_enabled_bars, set_enabled_bars, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kNativeIconBarId, MT_OBJECT, get_native, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kRunIconBarId, MT_OBJECT, get_run, nullptr, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(kClearOnEndId, MT_INTEGER, get_clear_on_end, set_clear_on_end, 0, nullptr, 0, 0, desc);
    ADDMETHOD(kRestoreId, restore_bars, 0, desc);
}

void define_icon_bar(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->construct = construct_bar;
    desc->create_named = create_bar;
    desc->create_new = create_new_bar;
    ADDSLOT(kIconsId, 0, RF_DEFAULT, 26301, desc);
    // Top, Left, Width and Height share templates whose numbers index get_bar_edge's array: 0
    // Left, 1 Top, 2 Width, 3 Height.
    ADDPROPERTY(kTopId, MT_INTEGER, get_bar_edge<1>, set_bar_edge<1>, RF_NODEFAULT, nullptr, -32768, 32767, desc);
    ADDPROPERTY(kLeftId, MT_INTEGER, get_bar_edge<0>, set_bar_edge<0>, RF_NODEFAULT, nullptr, -32768, 32767, desc);
    ADDPROPERTY(kWidthId, MT_INTEGER, get_bar_edge<2>, set_bar_edge<2>, RF_NODEFAULT, nullptr, -32768, 32767, desc);
    ADDPROPERTY(kHeightId, MT_INTEGER, get_bar_edge<3>, set_bar_edge<3>, RF_NODEFAULT, nullptr, -32768, 32767, desc);
    ADDPROPERTY(kStateId, MT_INTEGER, get_state, set_state, RF_NODEFAULT, nullptr, 0, 4, desc);
    ADDMETHOD(kMoveId, move_bar, 0, desc);
    ADDMETHOD(kSetCurrentId, set_current, 0, desc);
    ADDMETHOD(kSetActiveId, set_active, 0, desc);
    ADDMETHOD(kUpdateId, update_bar, 0, desc);
}

void define_icon_control(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->construct = construct_button;
    // IconControl itself can't be made; buttons come from create_icon and create_selector.
    // Position accepts 1 to 36, and a help context of -1 is the default.
    desc->create_new = not_instantiable;
    // Design properties: their defaults decide what a bar's code leaves out.
    constexpr uint16_t D = RF_NODEFAULT;
    const DMLVALUE none = text_default(), zero = number_default(DML_INTEGER, 0),
                   yes = number_default(DML_INTEGER, -1), no_help = number_default(DML_LONG, -1);
    ADDPROPERTY(kPositionId, MT_INTEGER, get_position, set_position, D, &zero, 1, 36, desc);
    ADDPROPERTY(kHelpTextId, MT_TEXT, get_help_text, set_help_text, D, &none, 0, 255, desc);
    ADDPROPERTY(kHelpContextId, MT_LONG, get_help_context, set_help_context, D, &no_help, -1, 2147483647,
                desc);
    ADDPROPERTY(kVisibleId, MT_INTEGER, get_button_visible, nullptr, D, &yes, 0, 0, desc);
    ADDPROPERTY(kEnabledId, MT_INTEGER, get_button_enabled, set_button_enabled, D, &yes, 0, 0, desc);
}

void define_icon(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->create_named = create_icon;
    constexpr uint16_t D = RF_NODEFAULT;
    const DMLVALUE none = text_default(), no = number_default(DML_INTEGER, 0);
    ADDPROPERTY(kProcedureId, MT_TEXT, get_procedure, set_procedure, D, nullptr, 0, 255, desc);
    ADDPROPERTY(kBitmapId, MT_TEXT, get_bitmap, set_bitmap, D, &none, 0, 255, desc);
    ADDPROPERTY(kSelectedId, MT_INTEGER, get_selected, set_selected, D, &no, 0, 0, desc);
}

void define_icon_combo_box(OBCLASSDESC*, OBCLASSDESC* desc) {
    desc->create_named = create_selector;
    const DMLVALUE file_list = number_default(DML_INTEGER, 0);
    ADDPROPERTY(kStyleId, MT_INTEGER, get_style, set_style, RF_NODEFAULT, &file_list, 0, 1, desc);
}

uint16_t get_current_icon_bar(DMLVALUE* out) { return bar_value(out, icon_bar_of_set(current_icon_set())); }

void apply_icon_request() {
    // A bar object that still lives and isn't already the built-in bar is shown as the built-in
    // one; a request with no bar passes null. A bar destroyed since the request is ignored. The
    // request is forgotten whether made or not.
    if (g_request.made) {
        ICONBAROBJ* b = as_bar(g_request.bar);
        if (b && !b->destroyed && b->bar && b->bar != icon_bar_of_set(0)) show_as_native_icon_bar(b->bar);
        else if (!g_request.bar) show_as_native_icon_bar(nullptr);
    }
    g_request.forget();
}

bool icon_requested() { return g_request.made; }

void OBICONBARSUPDATE(bool all) {
    // The program's set is left first and its bar freed.
    if (current_icon_set() == 1) UISTATEWORD &= static_cast<uint16_t>(~UI_ICONWAIT);
    leave_program_icon_bar();
    if (all) {
        if (USERICONBAR* native = icon_bar_of_set(0)) free_icon_bar(native);
        if (USERICONBAR* other = icon_bar_of_set(2)) free_icon_bar(other);
    }
    OBJECT* bars = collection_of_bars();
    OBNAMELIST* list = bars ? bars->GetItemList() : nullptr;
    if (!list) return;
    // The index isn't advanced after a free, because the freed entry leaves the list and the next
    // one moves into place i.
    for (size_t i = 0; i < list->entries.size();) {
        ICONBAROBJ* b = as_bar(list->entries[i].object);
        if (b && b->bar && (all || (b->bar != icon_bar_of_set(0) && b->bar != icon_bar_of_set(2)))) {
            free_icon_bar(b->bar);  // the entry leaves the list
            continue;
        }
        ++i;
    }
}

void clear_program_icon_bars() {
    if (g_clear_on_end) OBICONBARSUPDATE(false);
}

void forget_icon_requests() {
    g_request.forget();
    g_clear_on_end = true;
}

}  // namespace qx::objects::core

namespace qx::objects {

// Makes or updates the button of number order on a shell record, making the bar's object first
// when needed. The walk stops at the first order not below the one given: an equal order is the
// existing button, a greater one is where a new button goes before.
uint16_t OBICONBARSETITEM(void* bar_record, uint16_t order, const char* name, uint16_t selector, const char* bitmap,
                          const char* procedure, const char* help, int32_t help_context, uint16_t command,
                          uint16_t flags) {
    using namespace core;
    auto* r = static_cast<USERICONBAR*>(bar_record);
    OBJECT* bar = r && r->items ? bar_object(r) : nullptr;
    if (!bar) return msg::kInvalidObject;
    USERICONITEM* item = r->items->first;
    while (item && item->order < order) item = item->next;
    USERICONITEM* before = item;
    if (item && item->order != order) item = nullptr;
    // Any nonzero selector other than CMD_FILEBOX means the index selector.
    const uint16_t kind = selector == CMD_FILEBOX ? CMD_FILEBOX : CMD_INDEXBOX;
    const uint16_t bit = kind == CMD_INDEXBOX ? 2 : 1;
    // A second selector of one kind is refused unless it is the same button being updated.
    if (selector && (selector_bits(r) & bit) && !(item && item->command == kind)) return msg::kCantCreateObject;
    // A button of the other kind goes; the new one takes its place in Icons.
    int16_t place = -1;
    if (item && is_selector(item) != (selector != 0)) {
        if (OBJECT* old = item->object ? object_of_handle(item->object) : nullptr) {
            uint32_t at = 0;
            // A zero return from OBLISTINDEXOF is success, with the old object's index in at.
            if (old->home && !OBLISTINDEXOF(old, &at, old->home)) place = static_cast<int16_t>(at);
        }
        before = item->next;
        drop_icon_item(r, item);
        item = nullptr;
    }
    if (!item) {
        if (uint16_t err = insert_icon_button(r, before, order, &item)) return err;
        item->command = selector ? kind : order;
        if (place < 0) {
            // In Icons where the record stands among the buttons that have objects.
            int16_t k = 1;
            for (USERICONITEM* i = r->items->first; i && i != item; i = i->next)
                if (i->object) ++k;
            OBNAMELIST* icons = bar->slots.empty() || !bar->slots[0] ? nullptr : bar->slots[0]->GetItemList();
            // The place is kept only while it lies within Icons; otherwise -1 appends. Example:
            // records 1, 2, 3 with objects for 1 and 3 only, and a new record before 3: k counts
            // to 2, so the new object goes before 3's.
            if (icons && static_cast<size_t>(k) <= icons->entries.size()) place = k;
        }
    }
    if (!item->object) {
        if (selector) item->command = kind;
        OBJECT* made = nullptr;
        // A failure drops the record just inserted or found, so no button without an object stays.
        if (uint16_t err = make_button_object(bar, item, name, place, &made)) {
            drop_icon_item(r, item);
            return err;
        }
    }
    OBJECT* o = object_of_handle(item->object);
    if (!o) return msg::kInvalidObject;
    if (selector) {
        // IconComboBox: the number becomes the command and help text id; the
        // help context is the command's when none is given or held.
        item->command = item->status = kind;
        if (help && help[0])
            if (uint16_t err = assign_icon_item_text(item, 1, help)) return err;
        // A help context of 0 keeps the held one; a held value of 0 or below becomes the kind.
        if (help_context) item->help_context = help_context;
        else if (item->help_context <= 0) item->help_context = kind;
        if (uint16_t err = assign_icon_item_text(item, 0, kind == CMD_INDEXBOX ? "Indexsel" : "Filesel")) return err;
        show_again(r);
        return 0;
    }
    // Icon: its help, picture and procedure (a failure removes it), then its
    // state, which a built-in procedure's button leaves to the shell.
    if (help_context) item->help_context = help_context;
    // Wraps a C string as a text value without copying it, so the setters read the caller's text.
    auto text_value = [](const char* t) {
        DMLVALUE tv{};
        tv.type = DML_TEXT;
        tv.v.str.text = const_cast<char*>(t);
        tv.v.str.len = static_cast<uint16_t>(std::strlen(t));
        return tv;
    };
    uint16_t err = 0;
    if (help && help[0]) {
        const DMLVALUE tv = text_value(help);
        err = set_help_text(&tv, o);
    }
    if (!err && bitmap && bitmap[0]) {
        const DMLVALUE tv = text_value(bitmap);
        err = set_bitmap(&tv, o);
    }
    if (!err) {
        const DMLVALUE tv = text_value(procedure ? procedure : "");
        err = set_procedure(&tv, o);
        if (err == msg::kInsufficientMemory) return err;  // the setter removed the button
        // A number given for the button is what it reports, unless it runs a
        // built-in command.
        if (!err && command && !runs_builtin(item)) item->command = command;
    }
    // Any other failure removes the button and reports the error.
    if (err) {
        o->Remove();
        return err;
    }
    DMLVALUE v{};
    v.type = DML_INTEGER;
    // Bit 1 of flags disables the button and bit 2 selects it; both setters leave a button running
    // a built-in procedure to the shell.
    v.v.i16 = (flags & 1) ? 0 : -1;
    set_button_enabled(&v, o);
    v.v.i16 = (flags & 2) ? -1 : 0;
    set_selected(&v, o);
    show_again(r);
    return 0;
}

// SET ICON FROM CURRENT: a bar the program asked for becomes the built-in
// one now; false when none was asked for.
bool icon_from_current() {
    if (!core::icon_requested()) return false;
    core::apply_icon_request();
    return true;
}

}  // namespace qx::objects
