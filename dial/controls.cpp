// Controls of program-built dialogs: adding each kind, and the operations
// on one control (its text, state, style, values and bindings).
#include <cstring>
#include <map>
#include <string>

#include "dial_internal.h"
#include "qx/util_number.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"

using namespace qxplat;
using namespace qx::dial;

namespace {

// Builds and edits the controls of dialogs that a program assembles at run time. Each add entry
// point first checks its flag bits, then goes through add_kind and add. These append a DIALGITEM
// to the dialog's control list, combine the caller's style with the kind's base style, number the
// control, run a kind-specific setup lambda and register an object through the dialog's callback;
// if setup fails, the item is unlinked again. The item operations take a DIALGPAIR of dialog and
// item. Some act on the live window that control_window returns, some change only the stored item,
// and several refuse with kReadOnlyWhileShown while is_running holds. Option buttons and check
// boxes keep a binding and on/off values in DIALGVALUEs, which convert_literal adjusts and
// set_value stores; get_value hands texts out through a per-item string map that forget_handed
// clears.
constexpr DWORD kGroup = 0x00020000;  // WS_GROUP
constexpr DWORD kDefPush = 0x0001;    // BS_DEFPUSHBUTTON
constexpr DWORD kLeftText = 0x0020;   // BS_LEFTTEXT
constexpr DWORD kAlignMask = 0x0003;  // SS_LEFT, SS_CENTER, SS_RIGHT

// Message sets that let one piece of list code drive both kinds. The combo set has 0 in the fourth
// slot, where the list set has LB_SETSEL.
const DIALGLISTMSGS kListMsgs{LB_ADDSTRING,  LB_RESETCONTENT, LB_SETCURSEL, LB_SETSEL,
                              LB_GETCOUNT,   LB_GETTEXTLEN,   LB_GETTEXT,   LB_GETCURSEL};
const DIALGLISTMSGS kComboMsgs{CB_ADDSTRING,    CB_RESETCONTENT, CB_SETCURSEL, 0,
                               CB_GETCOUNT,     CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_GETCURSEL};

// Each kind: its object class (string id), base style and window class.
struct Kind {
    // Handed to the register_object callback as the new control's object class.
    uint16_t class_id;
    // ORed into every new control's style, on top of the caller's style and any group bit.
    DWORD style;
    // Stored as item->cls, the window class the control is created with.
    const char* cls;
};
// Indexed directly by the kind value, so its order must follow the kind numbering; the empty first
// entry fills the slot no kind uses.
constexpr Kind kKinds[10] = {
    {0, 0, ""},
    {26309, 0x50010000, "BUTTON"},    // command button
    {26324, 0x50000007, "BUTTON"},    // frame
    {26323, 0x50010009, "BUTTON"},    // option button
    {26326, 0x50810000, "EDIT"},      // text box
    {26327, 0x50810001, "LISTBOX"},   // list box
    {26328, 0x50810000, "COMBOBOX"},  // combo box
    {26325, 0x50000000, "STATIC"},    // label
    {26329, 0x50000003, "STATIC"},    // icon
    {26322, 0x50010003, "BUTTON"},    // check box
};

// The OEM texts handed out in DMLVALUEs, one per control.
std::map<const DIALGITEM*, std::string>& handed() {
    // Lives for the whole process. The pointer placed in a DMLVALUE points into this string, so it
    // stays valid until the next get_value for the same item or until forget_handed erases the
    // entry.
    static std::map<const DIALGITEM*, std::string> m;
    return m;
}

// Every item operation starts with this check, so a pair with a null dialog or item becomes
// kInvalidParameter rather than a dereference.
bool usable(DIALGPAIR* p) {
    return p && p->dialog && p->item;
}

// The caption of a control (kind none, literal or expression).
uint16_t set_caption(DIALGRECORD* d, DIALGITEM* item, uint16_t flags, const char* caption) {
    // The low two flag bits are the caption kind. When they are 0, or when caption is null, copy
    // stays null, the old caption is dropped and the kind becomes DLGC_NONE.
    char* copy = nullptr;
    if ((flags & 3) && caption) {
        copy = pool_text(d->pool, caption, kMaxTextLen);
        if (!copy) return kOutOfMemory;
    }
    // The old caption is freed only after the new copy has succeeded, so an out-of-memory return
    // leaves the item unchanged.
    pool_free(item->caption);
    item->caption = copy;
    item->caption_kind = copy ? uint16_t(flags & 3) : uint16_t(DLGC_NONE);
    return 0;
}

// Undoes an add. Restoring last_kind makes the next add decide its group bit exactly as if the
// failed control had never existed.
void remove_item(DIALGRECORD* d, DIALGITEM* item, uint16_t last_kind) {
    // A button's setup may already have made itself the default, so the dialog must not keep
    // pointing at the unlinked node.
    if (d->default_button == item) d->default_button = nullptr;
    LISTDELETE(&d->controls, &item->links);
    --d->control_count;
    d->last_kind = last_kind;
}

// The kind's own setup of a new control; 0 or the failure.
template <typename Setup>
uint16_t add(DIALGRECORD* d, int16_t x, int16_t y, int16_t w, int16_t h, uint32_t style, uint16_t kind,
             const char* name, QXOBJHANDLE* object_out, uintptr_t object_data, Setup setup) {
    // Saved before anything changes, so that remove_item can put it back on failure.
    const uint16_t last = d->last_kind;
    DIALGITEM* item = nullptr;
    // The limit is checked against the count before any node is allocated.
    if (d->control_count >= kMaxControls) return kNoMemory;
    // Appends after the current last node, which keeps controls in creation order. A nonzero
    // return or a null node both count as out of memory.
    if (LISTADDNODE(&d->controls, nullptr, d->controls.last, reinterpret_cast<LISTNODE**>(&item)) || !item)
        return kOutOfMemory;
    ++d->control_count;
    item->x = x, item->y = y, item->width = w, item->height = h;
    // The group bit starts a new group whenever the kind changes. Example: label, option, option
    // gives the label a group, the first option a new group, and the second option no group bit,
    // so the two options form one group.
    item->style = style | kKinds[kind].style | (kind != last ? kGroup : 0);
    item->kind = kind;
    // Ids follow the count, so the first control gets kFirstId + 1. After a failed add the count
    // drops, and the next control reuses the same id.
    item->id = uint16_t(kFirstId + d->control_count);
    item->cls = kKinds[kind].cls;
    d->last_kind = kind;
    // Setup returns 0 or an error code; any nonzero value unlinks the node and is passed back
    // unchanged.
    if (uint16_t e = setup(item)) {
        remove_item(d, item, last);
        return e;
    }
    // With no registration callback, object_out keeps whatever setup left there.
    if (!d->callbacks.register_object) return 0;
    const uint16_t e = d->callbacks.register_object(d->object, kKinds[kind].class_id, &item->object, name, object_data);
    // object_out is written even when registration returns an error, with whatever item->object
    // holds.
    if (object_out) *object_out = item->object;
    return e;
}

// The item of an add operation, for the kinds that keep it.
template <typename Setup>
uint16_t add_kind(DIALGRECORD* d, int16_t x, int16_t y, int16_t w, int16_t h, uint32_t style, uint16_t kind,
                  const char* name, QXOBJHANDLE* object_out, uintptr_t data, Setup setup) {
    // Clearing object_out inside setup means it reads 0 whenever setup fails or no callback
    // registers an object; DIALGADDCONTROL calls add directly and skips this clearing.
    if (!d) return kInvalidParameter;
    return add(d, x, y, w, h, style, kind, name, object_out, data, [&](DIALGITEM* item) {
        if (object_out) *object_out = 0;
        return setup(item);
    });
}

bool numeric(uint16_t flags) {
    return (flags & (DLGV_INTEGER | DLGV_REAL)) != 0;
}

// A literal on or off value under a binding: numbers for a numeric binding
// (texts read with the decimal separator, whole numbers widened), texts for
// a text binding. 20 for a number under a text binding.
uint16_t convert_literal(uint16_t binding, uint16_t* flags, uintptr_t* arg, double* keep, char decimal) {
    // Values marked DLGV_KEEP, and expression values, pass through untouched.
    if ((*flags & DLGV_KEEP) || !(*flags & DLGV_LITERAL)) return 0;
    // Example: a numeric binding with the literal text "3,5" and decimal ',' becomes the real 3.5,
    // and a literal integer 7 becomes 7.0. A literal that is already real returns here unchanged.
    if (numeric(binding)) {
        if (*flags & DLGV_TEXT)
            *keep = NUMTEXTTODOUBLE(reinterpret_cast<const char*>(*arg), decimal);
        else if (*flags & DLGV_INTEGER)
            *keep = double(int32_t(uint32_t(*arg)));
        else
            return 0;
        *flags = DLGV_LITERAL | DLGV_REAL;
        *arg = reinterpret_cast<uintptr_t>(keep);
    } else if ((binding & DLGV_TEXT) && !(*flags & DLGV_TEXT)) {
        // A text binding accepts only text literals; a numeric literal is refused before anything
        // is stored.
        return kTypeMismatch;
    }
    return 0;
}

// The binding and the on (and off) values of an option button or check box.
uint16_t bind_values(DIALGPAIR* p, uint16_t binding_flags, const char* binding, uint16_t on_flags,
                     uintptr_t on_value, uint16_t off_flags, uintptr_t off_value, char decimal) {
    // Only option buttons and check boxes carry a binding.
    if (!usable(p)) return kInvalidParameter;
    DIALGITEM* item = p->item;
    const bool check = item->kind == DLGK_CHECKBOX;
    if (!check && item->kind != DLGK_OPTION) return kInvalidParameter;
    // While the dialog runs, only calls that keep the existing binding are allowed; set_one always
    // passes DLGV_KEEP, so single-value changes still work.
    if (is_running(p->dialog) && !(binding_flags & DLGV_KEEP)) return kReadOnlyWhileShown;
    DIALGVALUE* b = check ? &item->data.check.binding : &item->data.option.binding;
    // When the binding is kept, its stored flags decide how the literals are converted.
    const uint16_t bound = (binding_flags & DLGV_KEEP) ? b->flags : binding_flags;
    double on_real = 0, off_real = 0;
    if (uint16_t e = convert_literal(bound, &on_flags, &on_value, &on_real, decimal)) return e;
    // Only check boxes have an off value; for option buttons off_flags and off_value are ignored.
    if (check)
        if (uint16_t e = convert_literal(bound, &off_flags, &off_value, &off_real, decimal)) return e;
    SUBHEAP pool = p->dialog->pool;
    DIALGVALUE* on = check ? &item->data.check.on : &item->data.option.on;
    // Binding, on and off are stored in that order; a false return from any set_value becomes
    // kNoMemory.
    if (!set_value(pool, b, binding_flags, reinterpret_cast<uintptr_t>(binding)) ||
        !set_value(pool, on, on_flags, on_value) ||
        (check && !set_value(pool, &item->data.check.off, off_flags, off_value)))
        return kNoMemory;
    return 0;
}

// The value of a control as a DMLVALUE (texts in OEM).
uint16_t get_value(DIALGPAIR* p, bool off, DMLVALUE* out) {
    if (!usable(p) || !out) return kInvalidParameter;
    DIALGITEM* item = p->item;
    const bool check = item->kind == DLGK_CHECKBOX;
    if (!check && item->kind != DLGK_OPTION) return kInvalidParameter;
    const DIALGVALUE& b = check ? item->data.check.binding : item->data.option.binding;
    const DIALGVALUE& v = check ? (off ? item->data.check.off : item->data.check.on) : item->data.option.on;
    // With no binding there is nothing to read; kUnbound comes before any check of the value
    // itself.
    if (!b.flags) return kUnbound;
    // A bound value is an expression and has no literal to return.
    if (v.flags & DLGV_BOUND) return kBound;
    if (!(v.flags & DLGV_LITERAL)) return kInvalidParameter;
    if (v.flags & DLGV_TEXT) {
        // The OEM text is kept in the map so the pointer written to out survives the return; a
        // later call for the same item overwrites it.
        std::string& s = handed()[item];
        s = to_oem(v.text);
        out->type = DML_TEXT;
        out->v.str.text = s.data();
        // The length is cut to 16 bits, like the DMLVALUE field it is stored in.
        out->v.str.len = uint16_t(s.size());
    } else if (v.flags & DLGV_INTEGER) {
        out->type = DML_LONG;
        out->v.i32 = v.integer;
    } else if (v.flags & DLGV_REAL) {
        out->type = DML_FLOAT;
        out->v.real = v.real;
    } else {
        return kInvalidParameter;
    }
    return 0;
}

// One value replaced through the binding operation, the others kept.
uint16_t set_one(DIALGPAIR* p, int which, uint16_t flags, uintptr_t value, char decimal) {
    if (!usable(p)) return kInvalidParameter;
    DIALGITEM* item = p->item;
    const bool check = item->kind == DLGK_CHECKBOX;
    if (!check && item->kind != DLGK_OPTION) return kInvalidParameter;
    const DIALGVALUE& b = check ? item->data.check.binding : item->data.option.binding;
    if (!b.flags) return kUnbound;
    // An option button whose on value is bound cannot have it replaced here.
    if (!check && (item->data.option.on.flags & DLGV_BOUND)) return kBound;
    const uint16_t keep = DLGV_KEEP;
    // Passing DLGV_KEEP for the binding lets bind_values accept the call while the dialog runs,
    // and keeps convert_literal away from the untouched values.
    return bind_values(p, keep, nullptr, which == 0 ? flags : keep, which == 0 ? value : 0, which == 1 ? flags : keep,
                       which == 1 ? value : 0, decimal);
}

}  // namespace

namespace qx::dial {
// Erasing a key that is not present does nothing, so this is harmless for items that never handed
// out a text.
void forget_handed(const DIALGITEM* item) {
    handed().erase(item);
}
}  // namespace qx::dial

QX_EXPORT uint16_t DIALGADDCONTROL(DIALGRECORD* d, int16_t x, int16_t y, int16_t w, int16_t h, uint32_t style,
                                   uint16_t kind, const char* name, QXOBJHANDLE* object_out, uintptr_t data,
                                   DIALGITEM** item_out) {
    // Kinds outside the button to check box range have no kKinds entry and are refused before add.
    // No caption or kind data is set; setup only hands the item back.
    if (!d || kind < DLGK_BUTTON || kind > DLGK_CHECKBOX) return kInvalidParameter;
    return add(d, x, y, w, h, style, kind, name, object_out, data, [&](DIALGITEM* item) -> uint16_t {
        if (item_out) *item_out = item;
        return 0;
    });
}

QX_EXPORT uint16_t DIALGADDBUTTON(DIALGRECORD* d, int16_t x, int16_t y, int16_t w, int16_t h, uint32_t style,
                                  uint16_t caption_flags, const char* caption, uint16_t return_flags,
                                  uintptr_t return_value, uint16_t mode, DIALGRECORD* nested, const char* name,
                                  QXOBJHANDLE* object_out, uintptr_t data) {
    // Masks of flag bits these arguments may not carry.
    if ((caption_flags & 0x1E0) || (return_flags & 0x1D0)) return kBadFlags;
    return add_kind(d, x, y, w, h, style, DLGK_BUTTON, name, object_out, data, [&](DIALGITEM* item) -> uint16_t {
        if (uint16_t e = set_caption(d, item, caption_flags, caption)) return e;
        item->data.button.mode = mode;
        item->data.button.nested = nested;
        // The low two bits of return_flags record whether the return is a literal or an
        // expression.
        item->data.button.return_kind = uint16_t(return_flags & 3);
        // For a bound return, return_value is read as a pointer to expression text and copied into
        // the pool; only a non-null text that fails to copy is an error.
        if (return_flags & DLGV_BOUND) {
            item->data.button.return_expr =
                pool_text(d->pool, reinterpret_cast<const char*>(return_value), kMaxTextLen);
            if (return_value && !item->data.button.return_expr) return kOutOfMemory;
        } else {
            // A literal return keeps only the low 32 bits of return_value, as a signed number.
            item->data.button.return_value = int32_t(uint32_t(return_value));
        }
        // At most one stored button carries kDefPush: a new default clears it from the previous
        // default before taking its place.
        if (style & kDefPush) {
            if (d->default_button) d->default_button->style &= ~kDefPush;
            d->default_button = item;
        }
        return 0;
    });
}

QX_EXPORT uint16_t DIALGADDTEXT(DIALGRECORD* d, int16_t x, int16_t y, int16_t w, int16_t h, uint32_t style,
                                uint16_t caption_flags, const char* caption, const char* name,
                                QXOBJHANDLE* object_out, uintptr_t data) {
    // Labels are checked against a narrower mask than the other captioned kinds.
    if (caption_flags & 0x180) return kBadFlags;
    return add_kind(d, x, y, w, h, style, DLGK_LABEL, name, object_out, data,
                    [&](DIALGITEM* item) { return set_caption(d, item, caption_flags, caption); });
}

QX_EXPORT uint16_t DIALGADDICON(DIALGRECORD* d, int16_t x, int16_t y, int16_t w, int16_t h, uint16_t number,
                                uintptr_t icon, const char* name, QXOBJHANDLE* object_out, uintptr_t data) {
    // Icons take no caller style, only the kind's base style and any group bit; the caption kind
    // marks the item as drawing an icon.
    return add_kind(d, x, y, w, h, 0, DLGK_ICON, name, object_out, data, [&](DIALGITEM* item) -> uint16_t {
        item->caption_kind = DLGC_ICON;
        item->icon = icon;
        item->data.icon.number = number;
        return 0;
    });
}

QX_EXPORT uint16_t DIALGADDEDIT(DIALGRECORD* d, int16_t x, int16_t y, int16_t w, int16_t h, uint32_t style,
                                uint16_t caption_flags, const char* caption, uint16_t max_len, const char* name,
                                QXOBJHANDLE* object_out, uintptr_t data) {
    if (caption_flags & 0x1E0) return kBadFlags;
    // An oversized limit is refused before any node is added.
    if (max_len > kMaxTextLen) return kStringTooLong;
    return add_kind(d, x, y, w, h, style, DLGK_TEXTBOX, name, object_out, data, [&](DIALGITEM* item) {
        item->data.edit.max_len = max_len;
        return set_caption(d, item, caption_flags, caption);
    });
}

QX_EXPORT uint16_t DIALGADDGROUPBOX(DIALGRECORD* d, int16_t x, int16_t y, int16_t w, int16_t h, uint32_t style,
                                    uint16_t caption_flags, const char* caption, const char* name,
                                    QXOBJHANDLE* object_out, uintptr_t data) {
    if (caption_flags & 0x1E0) return kBadFlags;
    return add_kind(d, x, y, w, h, style, DLGK_FRAME, name, object_out, data,
                    [&](DIALGITEM* item) { return set_caption(d, item, caption_flags, caption); });
}

QX_EXPORT uint16_t DIALGADDOPTIONBUTTON(DIALGRECORD* d, int16_t x, int16_t y, int16_t w, int16_t h,
                                        uint32_t style, uint16_t caption_flags, const char* caption,
                                        uint16_t on_flags, uintptr_t on_value, uint16_t binding_flags,
                                        const char* binding, const char* name, QXOBJHANDLE* object_out,
                                        uintptr_t data) {
    // Besides the shared caption mask, the binding flags may not have their lowest bit set.
    if ((caption_flags & 0x1E0) || (on_flags & 0x180) || (binding_flags & 0x181)) return kBadFlags;
    return add_kind(d, x, y, w, h, style, DLGK_OPTION, name, object_out, data, [&](DIALGITEM* item) -> uint16_t {
        if (uint16_t e = set_caption(d, item, caption_flags, caption)) return e;
        if (!set_value(d->pool, &item->data.option.on, on_flags, on_value) ||
            !set_value(d->pool, &item->data.option.binding, binding_flags, reinterpret_cast<uintptr_t>(binding)))
            return kOutOfMemory;
        return 0;
    });
}

QX_EXPORT uint16_t DIALGADDCHECKBOX(DIALGRECORD* d, int16_t x, int16_t y, int16_t w, int16_t h, uint32_t style,
                                    uint16_t caption_flags, const char* caption, uint16_t on_flags,
                                    uintptr_t on_value, uint16_t off_flags, uintptr_t off_value,
                                    uint16_t binding_flags, const char* binding, const char* name,
                                    QXOBJHANDLE* object_out, uintptr_t data) {
    // On and off values must have the same type bits. Example: an integer on value with a text off
    // value gives kBadFlags.
    constexpr uint16_t kTypes = DLGV_TEXT | DLGV_INTEGER | DLGV_REAL;
    if ((caption_flags & 0x1E0) || (binding_flags & 0x181) || (on_flags & kTypes) != (off_flags & kTypes))
        return kBadFlags;
    return add_kind(d, x, y, w, h, style, DLGK_CHECKBOX, name, object_out, data, [&](DIALGITEM* item) -> uint16_t {
        if (uint16_t e = set_caption(d, item, caption_flags, caption)) return e;
        if (!set_value(d->pool, &item->data.check.on, on_flags, on_value) ||
            !set_value(d->pool, &item->data.check.off, off_flags, off_value) ||
            !set_value(d->pool, &item->data.check.binding, binding_flags, reinterpret_cast<uintptr_t>(binding)))
            return kOutOfMemory;
        return 0;
    });
}

namespace {

uint16_t bind_list(DIALGRECORD* d, DIALGITEM* item, uint16_t binding_flags, const char* binding,
                   uint16_t items_flags, const char* items, uint16_t values_flags, const char* values) {
    // Of the bits in 0x1E0, all are refused except DLGV_TEXT.
    if ((binding_flags | items_flags | values_flags) & 0x1E0 & ~DLGV_TEXT) return kBadFlags;
    // Both sources are copied before anything changes. If either copy fails, both copies are freed
    // and the item is left as it was.
    char* item_source = items ? pool_text(d->pool, items, kMaxTextLen) : nullptr;
    char* value_source = values ? pool_text(d->pool, values, kMaxTextLen) : nullptr;
    if ((items && !item_source) || (values && !value_source)) {
        pool_free(item_source);
        pool_free(value_source);
        return kOutOfMemory;
    }
    // The list's binding is kept in the caption fields, through the same path as a caption.
    if (uint16_t e = set_caption(d, item, binding_flags, binding)) {
        pool_free(item_source);
        pool_free(value_source);
        return e;
    }
    // The old sources are freed only once the new copies and the binding have succeeded.
    pool_free(item->data.list.item_source);
    pool_free(item->data.list.value_source);
    // A source is kept only when the low two bits of its flags name a kind; otherwise its copy is
    // freed and the field is cleared.
    item->data.list.item_source = (items_flags & 3) ? item_source : (pool_free(item_source), nullptr);
    item->data.list.value_source = (values_flags & 3) ? value_source : (pool_free(value_source), nullptr);
    // Chooses the message set by kind, so later list code needs no kind test.
    item->data.list.msgs = item->kind == DLGK_LISTBOX ? &kListMsgs : &kComboMsgs;
    return 0;
}

uint16_t add_list(DIALGRECORD* d, int16_t x, int16_t y, int16_t w, int16_t h, uint32_t style, uint16_t kind,
                  uint16_t binding_flags, const char* binding, uint16_t items_flags, const char* items,
                  uint16_t values_flags, const char* values, const char* name, QXOBJHANDLE* object_out,
                  uintptr_t data) {
    // Checked before add so that bad flags create no item at all; bind_list checks again because
    // DIALGBINDLIST reaches it directly.
    if ((binding_flags | items_flags | values_flags) & 0x1E0 & ~DLGV_TEXT) return kBadFlags;
    return add_kind(d, x, y, w, h, style, kind, name, object_out, data, [&](DIALGITEM* item) {
        item->data.list.msgs = kind == DLGK_LISTBOX ? &kListMsgs : &kComboMsgs;
        return bind_list(d, item, binding_flags, binding, items_flags, items, values_flags, values);
    });
}

}  // namespace

QX_EXPORT uint16_t DIALGADDLISTBOX(DIALGRECORD* d, int16_t x, int16_t y, int16_t w, int16_t h, uint32_t style,
                                   uint16_t binding_flags, const char* binding, uint16_t items_flags,
                                   const char* items, uint16_t values_flags, const char* values, const char* name,
                                   QXOBJHANDLE* object_out, uintptr_t data) {
    return add_list(d, x, y, w, h, style, DLGK_LISTBOX, binding_flags, binding, items_flags, items, values_flags,
                    values, name, object_out, data);
}

QX_EXPORT uint16_t DIALGADDCOMBOBOX(DIALGRECORD* d, int16_t x, int16_t y, int16_t w, int16_t h, uint32_t style,
                                    uint16_t binding_flags, const char* binding, uint16_t items_flags,
                                    const char* items, uint16_t values_flags, const char* values,
                                    const char* name, QXOBJHANDLE* object_out, uintptr_t data) {
    return add_list(d, x, y, w, h, style, DLGK_COMBOBOX, binding_flags, binding, items_flags, items, values_flags,
                    values, name, object_out, data);
}

QX_EXPORT uint16_t DLGSETCHECKBINDING(DIALGRECORD* d, DIALGITEM* item, uint16_t binding_flags,
                                      const char* binding, uint16_t on_flags, uintptr_t on_value,
                                      uint16_t off_flags, uintptr_t off_value) {
    // Unlike DIALGSETCHECKBINDING, this stores the three values as given: there is no running
    // check and no literal conversion.
    if (!d || !item || item->kind != DLGK_CHECKBOX) return kInvalidParameter;
    if (!set_value(d->pool, &item->data.check.binding, binding_flags, reinterpret_cast<uintptr_t>(binding)) ||
        !set_value(d->pool, &item->data.check.on, on_flags, on_value) ||
        !set_value(d->pool, &item->data.check.off, off_flags, off_value))
        return kOutOfMemory;
    return 0;
}

// ---- Item operations ----------------------------------------------------------

QX_EXPORT uint16_t DIALGSETITEMTEXT(DIALGPAIR* p, const char* text, uint16_t length, char*, uint16_t flags) {
    if (!usable(p)) return kInvalidParameter;
    // The text runs up to length bytes or its first NUL, whichever comes first.
    const std::string oem = text ? std::string(text, strnlen(text, length)) : std::string();
    // With a live window the text goes straight to the window and the stored caption is left
    // alone. Bound text cannot be shown there.
    if (HWND w = control_window(p->dialog, p->item)) {
        if (flags & DLGV_BOUND) return kReadOnlyWhileShown;
        SetWindowText(w, to_ansi(oem).c_str());
        return 0;
    }
    // Without a window the text becomes the stored caption. Any set_caption failure is reported as
    // kNoMemory.
    return set_caption(p->dialog, p->item, flags, oem.c_str()) ? kNoMemory : 0;
}

QX_EXPORT uint16_t DIALGGETITEMTEXT(DIALGPAIR* p, char* buffer, uint16_t size) {
    if (!usable(p) || !buffer || !size) return kInvalidParameter;
    std::string text;
    if (HWND w = control_window(p->dialog, p->item)) {
        // Reads at most kMaxTextLen characters from the window, then trims the string to the
        // length actually read.
        std::string s(kMaxTextLen + 1, '\0');
        s.resize(size_t(GetWindowText(w, s.data(), int(s.size()))));
        text = to_oem(s.c_str());
    } else if (p->item->caption_kind == DLGC_EXPRESSION) {
        return kReadOnlyWhileShown;
    } else {
        text = to_oem(p->item->caption ? p->item->caption : "");
    }
    // Cut to fit the buffer with its terminator. Example: size 5 and the text "Hello world" give
    // "Hell".
    text.resize(std::min<size_t>(text.size(), size - 1));
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

QX_EXPORT uint16_t DIALGENABLEITEM(DIALGPAIR* p, int16_t enable) {
    if (!usable(p)) return kInvalidParameter;
    // The stored style is updated every time, so a window created later starts in the same state;
    // a live window is changed as well.
    if (enable)
        p->item->style &= ~WS_DISABLED;
    else
        p->item->style |= WS_DISABLED;
    if (HWND w = control_window(p->dialog, p->item)) EnableWindow(w, enable ? TRUE : FALSE);
    return 0;
}

QX_EXPORT uint16_t DIALGSETVISIBLEITEM(DIALGPAIR* p, int16_t visible) {
    if (!usable(p)) return kInvalidParameter;
    // Same pattern as enabling: the stored style is updated and a live window follows it.
    if (visible)
        p->item->style |= WS_VISIBLE;
    else
        p->item->style &= ~WS_VISIBLE;
    if (HWND w = control_window(p->dialog, p->item)) ShowWindow(w, visible ? SW_SHOW : SW_HIDE);
    return 0;
}

QX_EXPORT uint16_t DIALGSETITEMALIGN(DIALGPAIR* p, int16_t align) {
    if (!usable(p)) return kInvalidParameter;
    if (is_running(p->dialog)) return kReadOnlyWhileShown;
    if (align != 0 && align != 1) return kInvalidParameter;
    // 1 sets the text-on-the-left button style and 0 clears it.
    p->item->style = align ? (p->item->style | kLeftText) : (p->item->style & ~kLeftText);
    return 0;
}

QX_EXPORT uint16_t DIALGSETLABELALIGN(DIALGPAIR* p, int16_t align) {
    // Index 0 is left, 1 is right and 2 is center, so the align value is not the SS constant
    // itself.
    static constexpr DWORD kAlign[] = {SS_LEFT, SS_RIGHT, SS_CENTER};
    if (!usable(p)) return kInvalidParameter;
    if (is_running(p->dialog)) return kReadOnlyWhileShown;
    if (align < 0 || align > 2) return kInvalidParameter;
    p->item->style = (p->item->style & ~kAlignMask) | kAlign[align];
    return 0;
}

QX_EXPORT uint16_t DIALGSETITEMICON(DIALGPAIR* p, uintptr_t icon, uint16_t number) {
    if (!usable(p)) return kInvalidParameter;
    p->item->icon = icon;
    if (p->item->kind == DLGK_ICON) p->item->data.icon.number = number;
    // Repaints the whole dialog, since icons may be drawn by the dialog rather than by the
    // control.
    if (p->dialog->window) InvalidateRect(p->dialog->window, nullptr, TRUE);
    return 0;
}

QX_EXPORT uint16_t DIALGSETITEMMAXLENGTH(DIALGPAIR* p, uint16_t length) {
    if (!usable(p) || p->item->kind != DLGK_TEXTBOX) return kInvalidParameter;
    if (length > kMaxTextLen) return kStringTooLong;
    p->item->data.edit.max_len = length;
    // A live text box gets the new limit at once; otherwise it only applies when the window is
    // made.
    if (HWND w = control_window(p->dialog, p->item)) SendMessage(w, EM_LIMITTEXT, length, 0);
    return 0;
}

QX_EXPORT uint16_t DIALGSETITEMSTYLE(DIALGPAIR* p, uint32_t mask, uint32_t value, int16_t fixed) {
    if (!usable(p)) return kInvalidParameter;
    HWND w = control_window(p->dialog, p->item);
    // fixed marks a change that cannot be made once the window exists.
    if (w && fixed) return kReadOnlyWhileShown;
    // Only the masked bits change. Example: mask WS_VISIBLE with value 0 hides the control.
    p->item->style = (p->item->style & ~mask) | (value & mask);
    if (w) {
        // The whole stored style is pushed to the live window, and its visibility is set from that
        // style.
        SetWindowLong(w, GWL_STYLE, LONG(p->item->style));
        ShowWindow(w, (p->item->style & WS_VISIBLE) ? SW_SHOW : SW_HIDE);
        InvalidateRect(w, nullptr, TRUE);
    }
    return 0;
}

QX_EXPORT uint16_t DIALGMOVEITEM(DIALGPAIR* p, int16_t x, int16_t y, int16_t w, int16_t h) {
    if (!usable(p)) return kInvalidParameter;
    DIALGITEM* item = p->item;
    item->x = x, item->y = y, item->width = w, item->height = h;
    if (HWND c = control_window(p->dialog, item)) {
        // The stored rectangle is in dialog units; MapDialogRect turns it into the pixels
        // MoveWindow needs.
        RECT r{x, y, x + w, y + h};
        MapDialogRect(p->dialog->window, &r);
        MoveWindow(c, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
    return 0;
}

QX_EXPORT uint16_t DIALGGETVALUE(DIALGPAIR* p, int16_t* value) {
    if (!usable(p) || !value) return kInvalidParameter;
    HWND w = control_window(p->dialog, p->item);
    // The check state is read only from a live window; without one the call is refused.
    if (!w) return kReadOnlyWhileShown;
    *value = int16_t(SendMessage(w, BM_GETCHECK, 0, 0));
    return 0;
}

QX_EXPORT LRESULT DIALGITEMSENDMESSAGE(DIALGPAIR* p, UINT message, WPARAM wp, LPARAM lp) {
    HWND w = usable(p) ? control_window(p->dialog, p->item) : nullptr;
    // Returns 0 when no window exists, which cannot be told apart from a message whose result is
    // 0.
    return w ? SendMessage(w, message, wp, lp) : 0;
}

QX_EXPORT uint16_t DIALGBINDLIST(DIALGPAIR* p, uint16_t binding_flags, const char* binding, uint16_t items_flags,
                                 const char* items, uint16_t values_flags, const char* values) {
    if (!usable(p) || (p->item->kind != DLGK_LISTBOX && p->item->kind != DLGK_COMBOBOX)) return kInvalidParameter;
    if (is_running(p->dialog)) return kReadOnlyWhileShown;
    const uint16_t e =
        bind_list(p->dialog, p->item, binding_flags, binding, items_flags, items, values_flags, values);
    // Bad flags are reported as kInvalidParameter, and any other bind_list failure as kNoMemory.
    return e == kBadFlags ? kInvalidParameter : e ? kNoMemory : 0;
}

QX_EXPORT uint16_t DIALGGETBUTTONDEFAULT(DIALGPAIR* p, int16_t* is_default) {
    if (!usable(p) || !is_default) return kInvalidParameter;
    *is_default = p->dialog->default_button == p->item ? 1 : 0;
    return 0;
}

QX_EXPORT uint16_t DIALGGETBUTTONNESTED(DIALGPAIR* p, const char** name) {
    if (!usable(p) || !name) return kInvalidParameter;
    // Only buttons have a nested dialog; any other kind, or a button without one, gives an empty
    // name.
    const DIALGRECORD* n = p->item->kind == DLGK_BUTTON ? p->item->data.button.nested : nullptr;
    *name = n ? n->name : "";
    return 0;
}

QX_EXPORT uint16_t DIALGSETOPTIONVALUE(DIALGPAIR* p, int16_t checked) {
    if (!usable(p)) return kInvalidParameter;
    HWND w = control_window(p->dialog, p->item);
    if (!w) return kReadOnlyWhileShown;
    if (checked) {
        // The other buttons of its group are unchecked.
        HWND dlg = p->dialog->window;
        // Walks the dialog's group forward from this button until the walk wraps back to it,
        // unchecking each one it passes.
        for (HWND c = GetNextDlgGroupItem(dlg, w, FALSE); c && c != w; c = GetNextDlgGroupItem(dlg, c, FALSE))
            SendMessage(c, BM_SETCHECK, 0, 0);
    }
    SendMessage(w, BM_SETCHECK, checked ? 1 : 0, 0);
    return 0;
}

QX_EXPORT uint16_t DIALGSETOPTIONBINDING(DIALGPAIR* p, uint16_t binding_flags, const char* binding,
                                         uint16_t on_flags, uintptr_t on_value, char decimal) {
    // Option buttons have no off value, so it is passed as kept.
    return bind_values(p, binding_flags, binding, on_flags, on_value, DLGV_KEEP, 0, decimal);
}

QX_EXPORT uint16_t DIALGSETCHECKBINDING(DIALGPAIR* p, uint16_t binding_flags, const char* binding,
                                        uint16_t on_flags, uintptr_t on_value, uint16_t off_flags,
                                        uintptr_t off_value, char decimal) {
    return bind_values(p, binding_flags, binding, on_flags, on_value, off_flags, off_value, decimal);
}

QX_EXPORT uint16_t DIALGSETBUTTONDEFAULT(DIALGPAIR* p, int16_t is_default) {
    if (!usable(p) || p->item->kind != DLGK_BUTTON) return kInvalidParameter;
    if (is_running(p->dialog)) return kReadOnlyWhileShown;
    DIALGRECORD* d = p->dialog;
    if (is_default) {
        // Moving the default clears kDefPush from the previous default, keeping a single default
        // button.
        if (d->default_button && d->default_button != p->item) d->default_button->style &= ~kDefPush;
        p->item->style |= kDefPush;
        d->default_button = p->item;
    } else {
        p->item->style &= ~kDefPush;
        if (d->default_button == p->item) d->default_button = nullptr;
    }
    return 0;
}

QX_EXPORT uint16_t DIALGSETBUTTONCANCEL(DIALGPAIR* p, int16_t cancel) {
    if (!usable(p) || p->item->kind != DLGK_BUTTON) return kInvalidParameter;
    if (is_running(p->dialog)) return kReadOnlyWhileShown;
    p->item->data.button.mode = cancel ? DLGB_CANCEL : DLGB_END;
    // Cancel and end buttons open no nested dialog, so any nested link is dropped.
    p->item->data.button.nested = nullptr;
    return 0;
}

QX_EXPORT uint16_t DIALGITEMSETFOCUS(DIALGPAIR* p, int16_t* noted) {
    if (!usable(p)) return kInvalidParameter;
    HWND w = control_window(p->dialog, p->item);
    if (!w) return kReadOnlyWhileShown;
    // Focus is only recorded in focus_request, not set here; noted reports that the request was
    // taken.
    p->dialog->focus_request = w;
    if (noted) *noted = 1;
    return 0;
}

QX_EXPORT uint16_t DIALGGETOPTIONONVAL(DIALGPAIR* p, DMLVALUE* value) {
    // Option and check on values share this path; get_value picks the field by the item's kind.
    return get_value(p, false, value);
}
QX_EXPORT uint16_t DIALGGETCHECKONVAL(DIALGPAIR* p, DMLVALUE* value) {
    return get_value(p, false, value);
}
QX_EXPORT uint16_t DIALGGETCHECKOFFVAL(DIALGPAIR* p, DMLVALUE* value) {
    return get_value(p, true, value);
}
QX_EXPORT uint16_t DIALGSETOPTIONONVAL(DIALGPAIR* p, uint16_t flags, uintptr_t value, char decimal) {
    return set_one(p, 0, flags, value, decimal);
}
QX_EXPORT uint16_t DIALGSETCHECKONVAL(DIALGPAIR* p, uint16_t flags, uintptr_t value, char decimal) {
    return set_one(p, 0, flags, value, decimal);
}
QX_EXPORT uint16_t DIALGSETCHECKOFFVAL(DIALGPAIR* p, uint16_t flags, uintptr_t value, char decimal) {
    return set_one(p, 1, flags, value, decimal);
}

QX_EXPORT uint16_t DIALGGETBUTTONRETURN(DIALGPAIR* p, int32_t* value) {
    if (!usable(p) || p->item->kind != DLGK_BUTTON || !value) return kInvalidParameter;
    // A bound return is an expression and has no literal value to hand out.
    if (p->item->data.button.return_kind == DLGV_BOUND) return kBound;
    *value = p->item->data.button.return_value;
    return 0;
}

QX_EXPORT uint16_t DIALGSETBUTTONRETURN(DIALGPAIR* p, int32_t value) {
    if (!usable(p) || p->item->kind != DLGK_BUTTON) return kInvalidParameter;
    // Any stored return expression is freed and replaced by the literal value.
    pool_free(p->item->data.button.return_expr);
    p->item->data.button.return_expr = nullptr;
    p->item->data.button.return_value = value;
    p->item->data.button.return_kind = 33;
    return 0;
}
