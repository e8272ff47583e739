// The dialog controls that carry text and lists: DialogTextBox, and
// DialogListBox and DialogComboBox over one list implementation driven by a
// table of each control's messages. List contents live only in the shown
// control: every list operation needs the dialog displayed.
#include <cstring>
#include <string>

#include "ports/common.h"
#include "objects/core/array.h"
#include "objects/core/eventport.h"
#include "objects/outside/dialoglists.h"
#include "qx/msgnum.h"
#include "qxplat/controls.h"
#include "qxplat/user.h"

namespace qx::objects::outside {

using namespace core;
using namespace qxplat;

namespace {

// Longest item text the list routines accept or read back. read_item and add_item both refuse
// anything longer with kStringTooLong.
constexpr uint16_t kMaxText = 4000;

// The list box's message set. It is positional, so the values must follow ListMsgs' field order.
// Every list routine sends through l->msgs, which lets one implementation serve both controls.
// make_list_control picks this table when desc->name_id is 26327.
constexpr ListMsgs kListBoxMsgs{LB_GETTEXTLEN, LB_GETTEXT,   LB_DELETESTRING, LB_INSERTSTRING, LB_ADDSTRING,
                                LB_RESETCONTENT, LB_GETCOUNT, LB_GETCURSEL,   LB_SETCURSEL,    LB_ERR,
                                LB_ERRSPACE,     LBS_SORT};
// The same layout filled with the combo box's messages. make_list_control uses it for every class
// whose name_id is not 26327.
constexpr ListMsgs kComboBoxMsgs{CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_DELETESTRING, CB_INSERTSTRING, CB_ADDSTRING,
                                 CB_RESETCONTENT, CB_GETCOUNT,  CB_GETCURSEL,    CB_SETCURSEL,    CB_ERR,
                                 -2,              CBS_SORT};

// These helpers downcast from the generic object. Only the array accessors check as_list for null.
// item_of and pair_of dereference the control directly, so o must be a dialog control.
DLGCONTROL* as_control(OBJECT* o) { return dynamic_cast<DLGCONTROL*>(o); }
DLGLIST* as_list(OBJECT* o) { return dynamic_cast<DLGLIST*>(o); }
DIALGITEM* item_of(OBJECT* o) { return as_control(o)->pair.item; }
DIALGPAIR* pair_of(OBJECT* o) { return &as_control(o)->pair; }

// Maps the dialog library's status codes to message numbers. 0 stays success, and 1, 3 and 6
// become the memory, parameter and too-long messages. Any other code passes through unchanged as
// the returned message number.
uint16_t library_error(uint16_t e) {
    switch (e) {
        case 0: return 0;
        case 1: return msg::kInsufficientMemory;
        case 3: return msg::kInvalidParameter;
        case 6: return msg::kStringTooLong;
        default: return e;
    }
}

uint16_t text_out(DMLVALUE* out, const std::string& text) { return text_value(out, text.data(), text.size()); }
// Only the 16-bit integer member is read, so any non-zero value counts as true. For example, -1
// and 1 both set a bit.
bool truth(const DMLVALUE* v) { return v->v.i16 != 0; }
// DML_TRANSIENT is masked off, so a temporary text value still counts as text.
bool is_text(const DMLVALUE& v) { return (v.type & ~DML_TRANSIENT) == DML_TEXT; }

// Returned whenever an operation needs the other display state. Creation-time style setters refuse
// while the control is live, and list contents operations refuse while it is not.
constexpr uint16_t kNotShown = msg::kPropertyIsReadOnlyDuringObjectActivation;

// A style bit or bits set while the dialog is not displayed.
uint16_t set_style(OBJECT* o, uint32_t mask, uint32_t value) {
    // Library status goes through library_error, so a status of 3 reaches the caller as
    // kInvalidParameter.
    return library_error(DIALGSETITEMSTYLE(pair_of(o), mask, value, 1));
}

// ---- Text boxes ----

uint16_t get_max_length(DMLVALUE* out, OBJECT* o) { return int_out(out, item_of(o)->data.edit.max_len); }
// The signed value is reinterpreted as unsigned before reaching the library, so -1 arrives as
// 65535.
uint16_t set_max_length(const DMLVALUE* v, OBJECT* o) {
    return library_error(DIALGSETITEMMAXLENGTH(pair_of(o), uint16_t(v->v.i16)));
}

// Instantiated once per style bit in define_dialog_text_box, for multi-line, want-return and
// read-only. The getter's result is non-zero exactly when the bit is set.
template <uint32_t Bit>
uint16_t get_bit(DMLVALUE* out, OBJECT* o) {
    return truth_out(out, item_of(o)->style & Bit);
}
template <uint32_t Bit>
uint16_t set_fixed_bit(const DMLVALUE* v, OBJECT* o) {
    return set_style(o, Bit, truth(v) ? Bit : 0);
}

// Encodes the two scroll bars as one number: 1 means horizontal and 2 means vertical. Both bars
// give 3, no bars give 0.
uint16_t get_edit_scroll_bars(DMLVALUE* out, OBJECT* o) {
    const uint32_t s = item_of(o)->style;
    return int_out(out, ((s & WS_HSCROLL) ? 1 : 0) | ((s & WS_VSCROLL) ? 2 : 0));
}
// The setter decodes the same numbering. Because both bits are in the mask, 2 sets WS_VSCROLL and
// also clears any WS_HSCROLL.
uint16_t set_edit_scroll_bars(const DMLVALUE* v, OBJECT* o) {
    if (as_control(o)->live()) return kNotShown;
    if (v->v.i16 < 0 || v->v.i16 > 3) return msg::kInvalidParameter;
    return set_style(o, WS_HSCROLL | WS_VSCROLL, ((v->v.i16 & 1) ? WS_HSCROLL : 0) | ((v->v.i16 & 2) ? WS_VSCROLL : 0));
}

uint16_t get_text(DMLVALUE* out, OBJECT* o) { return as_control(o)->GetCaption(out); }
// The length is checked against the item's current max_len before the caption changes. With
// max_len 10, an 11-character value gives kStringTooLong. The combo setter below makes no such
// check.
uint16_t set_edit_text(const DMLVALUE* v, OBJECT* o) {
    if (v->v.str.len > item_of(o)->data.edit.max_len) return msg::kStringTooLong;
    return as_control(o)->SetCaption(v);
}
uint16_t set_combo_text(const DMLVALUE* v, OBJECT* o) { return as_control(o)->SetCaption(v); }

uint16_t get_text_binding(DMLVALUE* out, OBJECT* o) { return as_control(o)->GetCaptionBinding(out); }
// The binding text is parsed with DLGV_BOUND allowed, and a parse error is returned as is.
// Otherwise the binding text and its flags go to the library with a null value pointer.
uint16_t set_text_binding(const DMLVALUE* v, OBJECT* o) {
    Binding b;
    if (uint16_t e = binding_from_text(v, DLGV_BOUND, &b)) return e;
    return library_error(DIALGSETITEMTEXT(pair_of(o), b.text.c_str(), uint16_t(b.text.size()), nullptr, b.flags));
}

// TextStyle bits are 1 for uppercase, 2 for lowercase and 4 for password. Password plus uppercase
// reads as 5.
uint16_t get_text_style(DMLVALUE* out, OBJECT* o) {
    const uint32_t s = item_of(o)->style;
    return int_out(out, ((s & ES_UPPERCASE) ? 1 : 0) | ((s & ES_LOWERCASE) ? 2 : 0) | ((s & ES_PASSWORD) ? 4 : 0));
}
uint16_t set_text_style(const DMLVALUE* v, OBJECT* o) {
    const int16_t n = v->v.i16;
    // The range 0 to 7 admits every combination. The mask covers all three bits, so any bit left
    // out of n is cleared.
    if (n < 0 || n > 7) return msg::kInvalidParameter;
    const uint32_t bits = ((n & 1) ? ES_UPPERCASE : 0) | ((n & 2) ? ES_LOWERCASE : 0) | ((n & 4) ? ES_PASSWORD : 0);
    return library_error(DIALGSETITEMSTYLE(pair_of(o), ES_UPPERCASE | ES_LOWERCASE | ES_PASSWORD, bits, 0));
}

// ScrollEnable bits are 1 for automatic vertical scrolling and 2 for automatic horizontal
// scrolling. Both together give 3.
uint16_t get_edit_scroll(DMLVALUE* out, OBJECT* o) {
    const uint32_t s = item_of(o)->style;
    return int_out(out, ((s & ES_AUTOVSCROLL) ? 1 : 0) | ((s & ES_AUTOHSCROLL) ? 2 : 0));
}
uint16_t set_edit_scroll(const DMLVALUE* v, OBJECT* o) {
    const int16_t n = v->v.i16;
    if (n < 0 || n > 3) return msg::kInvalidParameter;
    const uint32_t bits = ((n & 1) ? ES_AUTOVSCROLL : 0) | ((n & 2) ? ES_AUTOHSCROLL : 0);
    return library_error(DIALGSETITEMSTYLE(pair_of(o), ES_AUTOVSCROLL | ES_AUTOHSCROLL, bits, 0));
}

// ---- The list routine ----

// The item at a 0-based position: 0, 479 or 33.
uint16_t read_item(DLGLIST* l, int32_t position, std::string* out) {
    // The length query doubles as the position check. Both the error value and any negative result
    // mean no item exists there.
    const LRESULT n = l->send(l->msgs->get_text_len, WPARAM(position));
    if (n == l->msgs->error || n < 0) return msg::kArrayPropertyInvalidSubscript;
    if (n > kMaxText) return msg::kStringTooLong;
    // The buffer is the reported length plus one for the terminator. Resizing to strlen trims it
    // to what get_text actually wrote. If 8 was reported but 5 characters were copied, the result
    // has length 5.
    std::string text(size_t(n) + 1, '\0');
    l->send(l->msgs->get_text, WPARAM(position), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::strlen(text.c_str()));
    *out = text;
    return 0;
}

// The one whole-number subscript from 1: 0, 374 or 479.
uint16_t one_subscript(const OBARGS* args, int32_t* n) {
    // Null args, or any count other than 1, is a count mismatch. A non-integer argument, or a
    // value of 0 or below, is an invalid subscript. Callers subtract 1 to get the control's index.
    if (!args || args->count != 1) return msg::kArrayPropertySubscriptCountMismatch374;
    if (ARGLONG(args, 0, n)) return msg::kArrayPropertyInvalidSubscript;
    return *n < 1 ? msg::kArrayPropertyInvalidSubscript : 0;
}

uint16_t count_of(DLGLIST* l, int32_t* n) {
    // Both the error value and any negative count are reported as an invalid subscript.
    const LRESULT c = l->send(l->msgs->count);
    if (c == l->msgs->error || c < 0) return msg::kArrayPropertyInvalidSubscript;
    *n = int32_t(c);
    return 0;
}

uint16_t add_item(DLGLIST* l, OBARGS* args, DMLVALUE* out) {
    // Takes one or two arguments: the text, up to kMaxText characters, and an optional position.
    if (!args || args->count < 1 || args->count > 2) return msg::kArrayPropertySubscriptCountMismatch374;
    if (!is_text(args->values[0])) return msg::kStringMethodArgumentExpected;
    if (args->values[0].v.str.len > kMaxText) return msg::kStringTooLong;
    // The counted text is copied into a std::string, so the control receives a terminated string.
    const std::string text(args->values[0].v.str.text ? args->values[0].v.str.text : "", args->values[0].v.str.len);
    LRESULT r = 0;
    // The optional second argument is a 1-based position, so 1 inserts at the top, index 0.
    // Without it, the add message places the item as the control's sort style dictates.
    if (args->count == 2) {
        int32_t position = 0;
        if (ARGLONG(args, 1, &position) || position < 1) return msg::kArrayPropertyInvalidSubscript;
        r = l->send(l->msgs->insert_item, WPARAM(position - 1), reinterpret_cast<LPARAM>(text.c_str()));
    } else {
        r = l->send(l->msgs->add_item, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
    // Error, no-space or a negative result all count as out of memory, including a rejected insert
    // position. The result returned is the control's own index for the new item.
    if (r == l->msgs->error || r == l->msgs->no_space || r < 0) return msg::kInsufficientMemory;
    return int_out(out, int32_t(r));
}

uint16_t remove_item(DLGLIST* l, OBARGS* args, DMLVALUE* out) {
    int32_t n = 0;
    if (uint16_t e = one_subscript(args, &n)) return e;
    // The delete message returns the number of items left, and that count is the result. Removing
    // item 2 of 5 returns 4.
    const LRESULT left = l->send(l->msgs->delete_item, WPARAM(n - 1));
    if (left == l->msgs->error || left < 0) return msg::kArrayPropertyInvalidSubscript;
    return int_out(out, int32_t(left));
}

// List(i) = t: the new text goes in before the old item leaves, so that a
// failure changes nothing.
uint16_t write_item(DLGLIST* l, OBARGS* args, const DMLVALUE* value) {
    int32_t n = 0;
    if (uint16_t e = one_subscript(args, &n)) return e;
    if (!is_text(*value)) return msg::kDataTypesDontMatch;
    // The length query only proves that position n-1 exists before anything changes.
    const LRESULT length = l->send(l->msgs->get_text_len, WPARAM(n - 1));
    if (length == l->msgs->error || length < 0) return msg::kArrayPropertyInvalidSubscript;
    const std::string text(value->v.str.text ? value->v.str.text : "", value->v.str.len);
    // Inserting at n-1 pushes the old item to index n, which is then deleted. On [a,b,c],
    // List(2)="x" inserts to give [a,x,b,c], then deletes index 2 to give [a,x,c].
    const LRESULT r = l->send(l->msgs->insert_item, WPARAM(n - 1), reinterpret_cast<LPARAM>(text.c_str()));
    if (r == l->msgs->error || r == l->msgs->no_space || r < 0) return msg::kInsufficientMemory;
    if (l->send(l->msgs->delete_item, WPARAM(n)) == l->msgs->error) {
        // If the old item cannot be deleted, the newly inserted one is removed again to restore
        // the former list.
        l->send(l->msgs->delete_item, WPARAM(n - 1));
        return msg::kArrayPropertyInvalidSubscript;
    }
    return 0;
}

// Dispatcher for the List array slot that CreateEventPorts registers as slot 0. Every request
// first needs a live DLGLIST. Reads convert the 1-based subscript to the control's 0-based index.
uint16_t list_access(uint16_t request, OBARGS* args, DMLVALUE* value, OBJECT* owner) {
    DLGLIST* l = as_list(owner);
    if (!l || !l->live()) return kNotShown;
    switch (request) {
        case AR_READ: {
            int32_t n = 0;
            if (uint16_t e = one_subscript(args, &n)) return e;
            std::string text;
            if (uint16_t e = read_item(l, n - 1, &text)) return e;
            return text_out(value, text);
        }
        case AR_WRITE: return write_item(l, args, value);
        case AR_COUNT: {
            int32_t n = 0;
            if (uint16_t e = count_of(l, &n)) return e;
            return int_out(value, n);
        }
        case AR_ADD: return add_item(l, args, value);
        case AR_REMOVE: return remove_item(l, args, value);
        case AR_CLEAR:
            // Clear takes no subscripts, and its result value is emptied.
            if (args && args->count) return msg::kArrayPropertySubscriptCountMismatch374;
            l->send(l->msgs->clear);
            value->type = DML_EMPTY;
            return 0;
        default: return ARRAYMEMBERERROR(request);
    }
}

// Dispatcher for the Selected array, slot 5. CreateEventPorts creates it only for name_id 26327,
// the class that gets kListBoxMsgs, which is why LB_ messages are sent directly here. A positive
// LB_GETSEL result means the item is selected.
uint16_t selected_access(uint16_t request, OBARGS* args, DMLVALUE* value, OBJECT* owner) {
    DLGLIST* l = as_list(owner);
    if (!l || !l->live()) return kNotShown;
    switch (request) {
        case AR_READ: {
            int32_t n = 0;
            if (uint16_t e = one_subscript(args, &n)) return e;
            const LRESULT s = l->send(LB_GETSEL, WPARAM(n - 1));
            if (s == LB_ERR) return msg::kArrayPropertyInvalidSubscript;
            return truth_out(value, s > 0);
        }
        case AR_WRITE: {
            int32_t n = 0;
            if (uint16_t e = one_subscript(args, &n)) return e;
            // The value must be an integer. Writing false to an item that is already unselected
            // returns right after the position check, without touching the control.
            if ((value->type & ~DML_TRANSIENT) != DML_INTEGER) return msg::kDataTypesDontMatch;
            const bool on = value->v.i16 != 0;
            if (!on) {
                const LRESULT s = l->send(LB_GETSEL, WPARAM(n - 1));
                if (s == LB_ERR) return msg::kArrayPropertyInvalidSubscript;
                if (s <= 0) return 0;
            }
            // A multi-select box changes one item with LB_SETSEL, with the index in lParam. A
            // single-select box either selects the item or clears the selection with -1.
            // LB_SETCURSEL with -1 returns LB_ERR even on success, so the error only counts when
            // turning selection on.
            if (l->multiple()) {
                if (l->send(LB_SETSEL, on ? 1 : 0, LPARAM(n - 1)) == LB_ERR) return msg::kArrayPropertyInvalidSubscript;
            } else if (l->send(LB_SETCURSEL, on ? WPARAM(n - 1) : WPARAM(-1)) == LB_ERR && on) {
                return msg::kArrayPropertyInvalidSubscript;
            }
            return 0;
        }
        // The count of Selected is the item count, the same as the List array's count.
        case AR_COUNT: {
            int32_t n = 0;
            if (uint16_t e = count_of(l, &n)) return e;
            return int_out(value, n);
        }
        case AR_CLEAR:
            if (args && args->count) return msg::kMethodArgumentCountMismatch;
            // An index of -1 applies LB_SETSEL to every item, so this deselects them all in a
            // multi-select box.
            if (l->multiple())
                l->send(LB_SETSEL, 0, -1);
            else
                l->send(LB_SETCURSEL, WPARAM(-1));
            value->type = DML_EMPTY;
            return 0;
        default: return ARRAYMEMBERERROR(request);
    }
}

// ---- The list base's members ----

uint16_t get_list_scroll_bars(DMLVALUE* out, OBJECT* o) { return int_out(out, (item_of(o)->style & WS_VSCROLL) ? 2 : 0); }
uint16_t set_list_scroll_bars(const DMLVALUE* v, OBJECT* o) {
    // Refused while the control is shown. Only 0 or 2 are accepted, following the text box
    // numbering in which 2 means the vertical bar.
    if (as_control(o)->live()) return kNotShown;
    if (v->v.i16 != 0 && v->v.i16 != 2) return msg::kInvalidParameter;
    return set_style(o, WS_VSCROLL, v->v.i16 ? WS_VSCROLL : 0);
}

// The sort bit comes from the control's message table, LBS_SORT or CBS_SORT, so one getter and
// setter serve both classes.
uint16_t get_sorted(DMLVALUE* out, OBJECT* o) { return truth_out(out, item_of(o)->style & as_list(o)->msgs->sort_style); }
uint16_t set_sorted(const DMLVALUE* v, OBJECT* o) {
    const uint32_t bit = as_list(o)->msgs->sort_style;
    return set_style(o, bit, truth(v) ? bit : 0);
}

uint16_t get_list_count(DMLVALUE* out, OBJECT* o) {
    DLGLIST* l = as_list(o);
    if (!l->live()) return kNotShown;
    int32_t n = 0;
    if (uint16_t e = count_of(l, &n)) return e;
    return int_out(out, n);
}

uint16_t get_list_index(DMLVALUE* out, OBJECT* o) {
    DLGLIST* l = as_list(o);
    if (!l->live()) return kNotShown;
    return l->GetListIndex(out);
}
uint16_t set_list_index(const DMLVALUE* v, OBJECT* o) {
    DLGLIST* l = as_list(o);
    if (!l->live()) return kNotShown;
    // The raw number goes to SetListIndex, which makes its own range checks.
    return l->SetListIndex(v->v.i16);
}

uint16_t get_list_binding(DMLVALUE* out, OBJECT* o) {
    // A null source reads as empty text.
    const char* s = item_of(o)->data.list.item_source;
    return text_out(out, s ? s : "");
}
uint16_t get_select_binding(DMLVALUE* out, OBJECT* o) {
    const char* s = item_of(o)->data.list.value_source;
    return text_out(out, s ? s : "");
}

uint16_t add_item_method(OBARGS* args, OBJECT* o) {
    DLGLIST* l = as_list(o);
    if (!l->live()) return kNotShown;
    // The AddItem and RemoveItem methods reuse the array routines and write their results into
    // args->result.
    return add_item(l, args, &args->result);
}
uint16_t remove_item_method(OBARGS* args, OBJECT* o) {
    DLGLIST* l = as_list(o);
    if (!l->live()) return kNotShown;
    return remove_item(l, args, &args->result);
}
uint16_t get_selected_method(OBARGS* args, OBJECT* o) {
    // Takes exactly one integer, with negatives clamped to 0. The value is the 0-based start
    // passed to NextSelected, which returns a 1-based position, so passing the last result
    // continues the scan. With items 2 and 5 selected, 0 gives 2, then 2 gives 5, then 5 gives 0.
    if (args->count != 1) return msg::kMethodArgumentCountMismatch;
    int32_t n = 0;
    if (uint16_t e = ARGLONG(args, 0, &n)) return e;
    DLGLIST* l = as_list(o);
    if (!l->live()) return kNotShown;
    return int_out(&args->result, l->NextSelected(n < 0 ? 0 : n));
}

// ---- List boxes ----

uint16_t get_sel_count(DMLVALUE* out, OBJECT* o) {
    DLGLIST* l = as_list(o);
    if (!l->live()) return kNotShown;
    // A multi-select box asks the control for its count. A single-select box reports 1 when a
    // current selection exists and 0 otherwise.
    if (l->multiple()) return int_out(out, int32_t(l->send(LB_GETSELCOUNT)));
    return int_out(out, l->send(LB_GETCURSEL) == LB_ERR ? 0 : 1);
}

uint16_t get_multi_select(DMLVALUE* out, OBJECT* o) { return truth_out(out, item_of(o)->style & LBS_MULTIPLESEL); }
uint16_t set_multi_select(const DMLVALUE* v, OBJECT* o) {
    // Both the multiple and extended bits are set or cleared together, though the getter reads
    // only LBS_MULTIPLESEL.
    const uint32_t bits = LBS_MULTIPLESEL | LBS_EXTENDEDSEL;
    return set_style(o, bits, truth(v) ? bits : 0);
}

uint16_t get_top_index(DMLVALUE* out, OBJECT* o) {
    DLGLIST* l = as_list(o);
    if (!l->live()) return kNotShown;
    // The control's 0-based top index is reported 1-based. An item at index 0 on top reads as 1.
    return int_out(out, int32_t(l->send(LB_GETTOPINDEX)) + 1);
}
uint16_t set_top_index(const DMLVALUE* v, OBJECT* o) {
    DLGLIST* l = as_list(o);
    if (!l->live()) return kNotShown;
    // Values below 1, or ones the control rejects, give the out-of-range message.
    if (v->v.i16 < 1 || l->send(LB_SETTOPINDEX, WPARAM(v->v.i16 - 1)) == LB_ERR)
        return msg::kValueTooLargeOrTooSmallForProperty;
    return 0;
}

uint16_t get_prompt(DMLVALUE* out, OBJECT* o) {
    // The prompt is stored as the item's caption, and it can be set only while the dialog is not
    // shown.
    const char* c = item_of(o)->caption;
    return text_out(out, c ? c : "");
}
uint16_t set_prompt(const DMLVALUE* v, OBJECT* o) {
    if (as_control(o)->live()) return kNotShown;
    return as_control(o)->SetCaption(v);
}

uint16_t get_list_text(DMLVALUE* out, OBJECT* o) {
    DLGLIST* l = as_list(o);
    if (!l->live()) return kNotShown;
    // Refused for multi-select boxes. With no current selection the text is empty. A bad-subscript
    // result from read_item is remapped to the array-specific message.
    if (l->multiple()) return msg::kInvalidWithMultiselect;
    const LRESULT s = l->send(LB_GETCURSEL);
    if (s == LB_ERR || s < 0) return text_out(out, "");
    std::string text;
    if (uint16_t e = read_item(l, int32_t(s), &text))
        return e == msg::kArrayPropertyInvalidSubscript ? msg::kInvalidSubscriptForArray : e;
    return text_out(out, text);
}

// A list binding must name a text array.
uint16_t array_binding(const DMLVALUE* text, Binding* b) {
    // DLGV_TEXT must be present in the parsed flags, so a binding that resolves to anything else
    // gives kDataTypesDontMatch.
    if (uint16_t e = binding_from_text(text, DLGV_BOUND | DLGV_ARRAY | DLGV_TEXT, b)) return e;
    return (b->flags & DLGV_TEXT) ? 0 : msg::kDataTypesDontMatch;
}

uint16_t text_arguments(const OBARGS* args, int most) {
    // Takes between 1 and most arguments, and every one must be text.
    if (args->count < 1 || args->count > most) return msg::kMethodArgumentCountMismatch;
    for (int i = 0; i < args->count; ++i)
        if (!is_text(args->values[i])) return msg::kStringMethodArgumentExpected;
    return 0;
}

uint16_t bind_error(uint16_t e) { return e == 1 ? msg::kInsufficientMemory : library_error(e); }

uint16_t bind_list_box(OBARGS* args, OBJECT* o) {
    // Takes up to three text arguments: the list array, the selection array and the prompt. With
    // no selection argument, that binding keeps empty text with the bound, array and text flags.
    if (uint16_t e = text_arguments(args, 3)) return e;
    Binding list, selection, prompt;
    if (uint16_t e = array_binding(&args->values[0], &list)) return e;
    if (args->count >= 2) {
        if (uint16_t e = array_binding(&args->values[1], &selection)) return e;
    } else {
        selection.flags = DLGV_BOUND | DLGV_ARRAY | DLGV_TEXT;
    }
    if (args->count == 3) {
        if (uint16_t e = binding_from_text(&args->values[2], DLGV_TEXT, &prompt)) return e;
        // An unbound integer prompt becomes its decimal text, so 42 becomes "42". Any unbound
        // prompt is then passed as literal text.
        if (!(prompt.flags & DLGV_BOUND) && (prompt.flags & DLGV_INTEGER)) prompt.text = std::to_string(prompt.integer);
        if (!(prompt.flags & DLGV_BOUND)) prompt.flags = DLGV_LITERAL | DLGV_TEXT;
    } else {
        prompt.flags = DLGV_LITERAL | DLGV_TEXT;
    }
    return bind_error(DIALGBINDLIST(pair_of(o), prompt.flags, prompt.text.c_str(), list.flags, list.text.c_str(),
                                    selection.flags, selection.text.c_str()));
}

uint16_t bind_combo_box(OBARGS* args, OBJECT* o) {
    // Takes a list array and an optional text binding. That one binding fills both the prompt and
    // the selection places of DIALGBINDLIST.
    if (uint16_t e = text_arguments(args, 2)) return e;
    Binding list, text;
    if (uint16_t e = array_binding(&args->values[0], &list)) return e;
    if (args->count == 2) {
        if (uint16_t e = binding_from_text(&args->values[1], DLGV_BOUND | DLGV_TEXT, &text)) return e;
        if (!(text.flags & DLGV_TEXT)) return msg::kDataTypesDontMatch;
    } else {
        text.flags = DLGV_LITERAL | DLGV_TEXT;
    }
    return bind_error(DIALGBINDLIST(pair_of(o), text.flags, text.text.c_str(), list.flags, list.text.c_str(),
                                    text.flags, text.text.c_str()));
}

// ---- Combo boxes ----

uint16_t get_combo_style(DMLVALUE* out, OBJECT* o) {
    // Combo styles live in the two low style bits. CBS_SIMPLE reads as 1, CBS_DROPDOWNLIST as 2,
    // and anything else, CBS_DROPDOWN included, as 0.
    const uint32_t s = item_of(o)->style & 3;
    return int_out(out, s == CBS_SIMPLE ? 1 : s == CBS_DROPDOWNLIST ? 2 : 0);
}
uint16_t set_combo_style(const DMLVALUE* v, OBJECT* o) {
    static constexpr uint32_t kStyles[] = {CBS_DROPDOWN, CBS_SIMPLE, CBS_DROPDOWNLIST};
    if (v->v.i16 < 0 || v->v.i16 > 2) return msg::kInvalidParameter;
    // kStyles is indexed by the same numbers the getter reports, so the range check must come
    // first.
    return set_style(o, 3, kStyles[v->v.i16]);
}

uint16_t get_combo_scroll(DMLVALUE* out, OBJECT* o) { return int_out(out, (item_of(o)->style & CBS_AUTOHSCROLL) ? 2 : 0); }
uint16_t set_combo_scroll(const DMLVALUE* v, OBJECT* o) {
    // Refused while the control is shown. Only 0 or 2 are accepted, and 2 stands for the
    // CBS_AUTOHSCROLL bit.
    if (as_control(o)->live()) return kNotShown;
    if (v->v.i16 != 0 && v->v.i16 != 2) return msg::kInvalidParameter;
    return set_style(o, CBS_AUTOHSCROLL, v->v.i16 ? CBS_AUTOHSCROLL : 0);
}

void define_list_base(OBCLASSDESC* desc) {
    // Members shared by list and combo boxes. Array slot 0 is List, and event slots 1 to 4 follow.
    // Slot 5 is left to each class, either the list box's Selected array or the combo box's
    // OnChange.
    ADDSLOT(27410, 0, 0, 26331, desc);                                                          // List
    ADDPROPERTY(26596, MT_INTEGER, get_list_scroll_bars, set_list_scroll_bars, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26597, MT_INTEGER, get_sorted, set_sorted, 0, nullptr, 0, 0, desc);            // Sorted
    ADDPROPERTY(26598, MT_INTEGER, get_list_count, nullptr, 0, nullptr, 0, 0, desc);           // ListCount
    ADDPROPERTY(26599, MT_INTEGER, get_list_index, set_list_index, 0, nullptr, 0, 0, desc);    // ListIndex
    ADDPROPERTY(26600, MT_TEXT, get_list_binding, nullptr, 0, nullptr, 0, 255, desc);          // ListBinding
    ADDMETHOD(27137, add_item_method, 0, desc);                                                 // AddItem
    ADDMETHOD(27138, remove_item_method, 0, desc);                                              // RemoveItem
    ADDMETHOD(27139, get_selected_method, 0, desc);                                             // GetSelected
    HIDEMEMBER(26430, desc);                                                                    // Caption
    HIDEMEMBER(26574, desc);                                                                    // CaptionBinding
    ADDSLOT(27008, 1, 0, 26366, desc);                                                          // OnDblClick
    ADDSLOT(27014, 2, 0, 26366, desc);                                                          // OnGotFocus
    ADDSLOT(27015, 3, 0, 26366, desc);                                                          // OnLostFocus
    ADDSLOT(27016, 4, 0, 26366, desc);                                                          // OnSelChange
}

}  // namespace

// ---- The list record ----

bool DLGLIST::multiple() const {
    // False when no item is attached or the item is not a list box. Otherwise it is true if either
    // the multiple or the extended selection bit is set.
    return pair.item && pair.item->kind == DLGK_LISTBOX && (pair.item->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL));
}

uint16_t DLGLIST::CreateEventPorts() {
    // Array slot 0 is always List. Slot 5 gets Selected only for name_id 26327, matching
    // define_dialog_list_box. Either creation failure reports insufficient memory.
    if (OBCREATESLOTARRAY(0, list_access, this)) return msg::kInsufficientMemory;
    if (desc->name_id == 26327 && OBCREATESLOTARRAY(5, selected_access, this)) return msg::kInsufficientMemory;
    return 0;
}

uint16_t DLGLIST::GetListIndex(DMLVALUE* out) {
    // A multi-select box reports its first selected item via NextSelected(0). A single-select box
    // reports the current selection plus one, or 0 for none, so a selected third item reads as 3.
    if (multiple()) return int_out(out, NextSelected(0));
    const LRESULT s = send(msgs->get_sel);
    return int_out(out, s == msgs->error || s < 0 ? 0 : int32_t(s) + 1);
}

uint16_t DLGLIST::SetListIndex(int16_t n) {
    // -1 and 0 both clear the selection, and anything below -1 is rejected. A multi-select box
    // clears every item first, then selects item n when n is positive.
    if (n < -1) return msg::kArrayPropertyInvalidSubscript;
    if (multiple()) {
        send(LB_SETSEL, 0, -1);
        if (n > 0 && send(LB_SETSEL, 1, LPARAM(n - 1)) == LB_ERR) return msg::kArrayPropertyInvalidSubscript;
        return 0;
    }
    if (n <= 0) {
        send(msgs->set_sel, WPARAM(-1));
        return 0;
    }
    return send(msgs->set_sel, WPARAM(n - 1)) == msgs->error ? msg::kArrayPropertyInvalidSubscript : 0;
}

int32_t DLGLIST::NextSelected(int32_t position) {
    // A single-select box returns its current selection, 1-based, only when the 0-based index is
    // at least position. A multi-select box scans from position to the end. Both return 0 when
    // nothing is found.
    if (!multiple()) {
        const LRESULT s = send(msgs->get_sel);
        return s != msgs->error && s >= position ? int32_t(s) + 1 : 0;
    }
    const LRESULT count = send(msgs->count);
    for (LRESULT i = position; i < count; ++i)
        if (send(LB_GETSEL, WPARAM(i)) > 0) return int32_t(i) + 1;
    return 0;
}

DLGCONTROL* make_list_control(OBJECT* owner, OBCLASSDESC* desc) {
    auto* l = new DLGLIST(owner, desc);
    // msgs is set before the object is returned, because every DLGLIST routine reads the control's
    // messages through it.
    l->msgs = desc->name_id == 26327 ? &kListBoxMsgs : &kComboBoxMsgs;
    return l;
}

// ---- Registration ----

void define_dialog_text_box(OBCLASSDESC*, OBCLASSDESC* desc) {
    // The Text limit of 4000 matches kMaxText. The text box numbers its own event slots, with
    // OnChange at 0 and the focus events at 1 and 2.
    ADDPROPERTY(26591, MT_TEXT, get_text, set_edit_text, RF_DEFAULT, nullptr, 0, 4000, desc);  // Text
    ADDPROPERTY(26588, MT_INTEGER, get_max_length, set_max_length, 0, nullptr, 0, 4000, desc);  // MaxLength
    ADDPROPERTY(26589, MT_INTEGER, get_bit<ES_MULTILINE>, set_fixed_bit<ES_MULTILINE>, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26590, MT_INTEGER, get_edit_scroll_bars, set_edit_scroll_bars, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26592, MT_TEXT, get_text_binding, set_text_binding, 0, nullptr, 0, 255, desc);  // TextBinding
    ADDPROPERTY(26593, MT_INTEGER, get_text_style, set_text_style, 0, nullptr, 0, 0, desc);     // TextStyle
    ADDPROPERTY(26594, MT_INTEGER, get_edit_scroll, set_edit_scroll, 0, nullptr, 0, 0, desc);   // ScrollEnable
    ADDPROPERTY(26595, MT_INTEGER, get_bit<ES_WANTRETURN>, set_fixed_bit<ES_WANTRETURN>, 0, nullptr, 0, 0, desc);
    ADDPROPERTY(26539, MT_INTEGER, get_bit<ES_READONLY>, set_fixed_bit<ES_READONLY>, 0, nullptr, 0, 0, desc);
    ADDSLOT(27014, 1, 0, 26366, desc);  // OnGotFocus
    ADDSLOT(27015, 2, 0, 26366, desc);  // OnLostFocus
    ADDSLOT(27019, 0, 0, 26366, desc);  // OnChange
    HIDEMEMBER(26430, desc);            // Caption
    HIDEMEMBER(26574, desc);            // CaptionBinding
}

void define_dialog_list_box(OBCLASSDESC*, OBCLASSDESC* desc) {
    // The list box's Text is read-only and comes from the selected item. PromptBinding reads the
    // caption binding, because the prompt is stored as the caption.
    ADDPROPERTY(26591, MT_TEXT, get_list_text, nullptr, RF_DEFAULT, nullptr, 0, 4000, desc);  // Text
    define_list_base(desc);
    ADDPROPERTY(26601, MT_INTEGER, get_sel_count, nullptr, 0, nullptr, 0, 0, desc);                // SelCount
    ADDPROPERTY(26602, MT_INTEGER, get_multi_select, set_multi_select, 0, nullptr, 0, 0, desc);    // MultiSelect
    ADDPROPERTY(26603, MT_INTEGER, get_top_index, set_top_index, 0, nullptr, 0, 0, desc);          // TopIndex
    ADDPROPERTY(26604, MT_TEXT, get_select_binding, nullptr, 0, nullptr, 0, 255, desc);            // SelectBinding
    ADDPROPERTY(26605, MT_TEXT, get_text_binding, nullptr, 0, nullptr, 0, 255, desc);              // PromptBinding
    ADDPROPERTY(26606, MT_TEXT, get_prompt, set_prompt, 0, nullptr, 0, 4000, desc);                // Prompt
    ADDMETHOD(27136, bind_list_box, 0, desc);                                                       // Bind
    ADDSLOT(27411, 5, 0, 26331, desc);                                                              // Selected
}

void define_dialog_combo_box(OBCLASSDESC*, OBCLASSDESC* desc) {
    // The combo box's Text reads and writes the caption directly, without the text box's max_len
    // check.
    ADDPROPERTY(26591, MT_TEXT, get_text, set_combo_text, RF_DEFAULT, nullptr, 0, 4000, desc);  // Text
    define_list_base(desc);
    ADDPROPERTY(26607, MT_INTEGER, get_combo_style, set_combo_style, 0, nullptr, 0, 0, desc);     // Style
    ADDPROPERTY(26608, MT_INTEGER, get_combo_scroll, set_combo_scroll, 0, nullptr, 0, 0, desc);   // ScrollEnable
    ADDPROPERTY(26592, MT_TEXT, get_text_binding, nullptr, 0, nullptr, 0, 255, desc);             // TextBinding
    ADDMETHOD(27136, bind_combo_box, 0, desc);                                                     // Bind
    ADDSLOT(27019, 5, 0, 26366, desc);                                                             // OnChange
}

}  // namespace qx::objects::outside
