// Running program-built dialogs: the in-memory template, the dialog's own
// loop, the dialog procedure, and the exchange of values with the program's
// variables through the interpreter's procedures.
//
// The template is the 16-bit layout, written byte by byte, little-endian:
// style (32), control count (8), x, y, cx, cy (16 each), an empty menu, an
// empty class and the caption (zero-ended); with a point size the size (16)
// and the face; then per control x, y, cx, cy, id (16 each), style (32), the
// class name, the text (zero-ended) and a zero byte (no creation data).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dial_internal.h"
#include "qx/util_number.h"
#include "qxplat/atom.h"
#include "qxplat/charset.h"
#include "qxplat/dialogs.h"
#include "qxplat/gdi.h"
#include "qxplat/globalmem.h"

using namespace qxplat;
using namespace qx::dial;

namespace {

constexpr DWORD kDialogStyle = 0x80400080;  // pop-up, dialog frame, modal frame
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kCaption = 0x00C00000;
// Tells the template reader that a point size and face follow the caption; build_template writes
// both only when this bit is set.
constexpr DWORD kSetFont = 0x00000040;
// Posted once after creation so the first GetMessage returns at once and the loop moves the state
// from starting to running without waiting for input.
constexpr UINT kMsgTurn = 2024;
constexpr size_t kGrowBy = 256, kLowWater = 19;
// End code of a dialog closed because the message loop ended; DIALGCALL returns 0 for it and
// leaves the return value unwritten.
constexpr uint16_t kEndCancelled = 0xFFFF;

// Numbers handed to object_event: opened and closed go to the dialog's object, click to a
// control's object.
enum : uint16_t { kEvOpened = 1, kEvClosed = 2, kEvClick = 0 };

// ---- The template ------------------------------------------------------------------

class TemplateWriter {
public:
    ~TemplateWriter() {
        if (block_) {
            if (data_) GlobalUnlock(block_);
            GlobalFree(block_);
        }
    }
    // 0, 1 (no block) or 2 (cannot lock).
    uint16_t open(size_t size) {
        block_ = GlobalAlloc(GMEM_MOVEABLE, size);
        if (!block_) return 1;
        data_ = static_cast<uint8_t*>(GlobalLock(block_));
        if (!data_) return 2;
        size_ = size;
        return 0;
    }
    // Each writer answers 0 on success and nonzero when the block cannot grow. build_template ORs
    // the answers, so one failure anywhere makes the result nonzero. u16 writes the low byte
    // first: 0x1234 becomes 34 12.
    uint16_t u8(uint8_t v) { return room(1) ? 1 : (data_[at_++] = v, 0); }
    uint16_t u16(uint16_t v) { return u8(uint8_t(v)) | u8(uint8_t(v >> 8)); }
    uint16_t u32(uint32_t v) { return u16(uint16_t(v)) | u16(uint16_t(v >> 16)); }
    // A null text is written as a single zero byte. Growth keeps 19 bytes spare beyond the text
    // and its terminator: with 56 bytes, 40 written and a 10-character text, 16 is less than 30,
    // so the block grows once to 312.
    uint16_t text(const char* s) {
        const size_t n = s ? std::strlen(s) : 0;
        // Grown by 256 bytes at a time while fewer than 19 would remain.
        while (size_ - at_ < n + 1 + kLowWater)
            if (grow()) return 1;
        if (n) std::memcpy(data_ + at_, s, n);
        at_ += n;
        data_[at_++] = 0;
        return 0;
    }
    const uint8_t* data() const { return data_; }
    // Bytes written so far, not the block's size; the dialog is created from this many.
    size_t size() const { return at_; }
    void release() { GlobalUnlock(block_); }

private:
    uint16_t room(size_t n) {
        while (size_ - at_ < n)
            if (grow()) return 1;
        return 0;
    }
    // A moveable block may move when reallocated, so it is unlocked first and locked again for its
    // new address. data_ stays null in between, so after a failed relock the destructor frees the
    // block without unlocking it. A failed reallocation keeps the old block for the destructor.
    uint16_t grow() {
        GlobalUnlock(block_);
        data_ = nullptr;
        HGLOBAL bigger = GlobalReAlloc(block_, size_ + kGrowBy, GMEM_MOVEABLE);
        if (!bigger) return 1;
        block_ = bigger;
        data_ = static_cast<uint8_t*>(GlobalLock(block_));
        if (!data_) return 2;
        size_ += kGrowBy;
        return 0;
    }
    HGLOBAL block_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t size_ = 0, at_ = 0;
};

// A value from the interpreter as text (OEM).
std::string value_text(uintptr_t value, uint16_t flags) {
    // A text value is a pointer to OEM text, and a real is a pointer to a double formatted with a
    // '.' separator. Anything else is the value itself read as a signed 32-bit integer: 0xFFFFFFFF
    // gives -1.
    if (flags & DLGV_TEXT) return value ? reinterpret_cast<const char*>(value) : "";
    char buf[40] = {};
    if (flags & DLGV_REAL) {
        double d = 0;
        if (value) std::memcpy(&d, reinterpret_cast<const void*>(value), sizeof d);
        NUMDOUBLETOTEXT(d, '.', buf);
    } else {
        std::snprintf(buf, sizeof buf, "%ld", long(int32_t(uint32_t(value))));
    }
    return buf;
}

// The value of a name (variable or field) as text; 0 or the interpreter's error.
uint16_t get_text(DIALGRECORD* d, const char* name, int16_t index, std::string* out) {
    // flags asks for text going in; get_data may answer another type, and value_text turns
    // whatever comes back into text.
    uintptr_t value = 0;
    uint16_t flags = DLGV_TEXT;
    if (uint16_t e = d->callbacks.get_data(name, index, &value, &flags)) return e;
    *out = value_text(value, flags);
    return 0;
}

// Starts with 56 bytes plus 55 per control and grows as needed. The control count is written as
// one byte, which kMaxControls keeps in range. A null caption still writes its zero byte. The loop
// stops at the first write failure.
uint16_t build_template(DIALGRECORD* d, TemplateWriter* t) {
    if (uint16_t e = t->open(56 + 55 * size_t(d->control_count))) return e;
    DWORD style = kDialogStyle | kVisible;
    if (d->caption) style |= kCaption;
    if (d->point_size) style |= kSetFont;
    uint16_t e = t->u32(style) | t->u8(uint8_t(d->control_count)) | t->u16(uint16_t(d->x)) |
                 t->u16(uint16_t(d->y)) | t->u16(uint16_t(d->width)) | t->u16(uint16_t(d->height)) | t->text("") |
                 t->text("") | t->text(d->caption);
    if (d->point_size) e |= t->u16(d->point_size) | t->text(d->font_name);
    for (LISTNODE* n = d->controls.first; n && !e; n = n->next) {
        const DIALGITEM* item = reinterpret_cast<DIALGITEM*>(n);
        std::string text;
        // Literal captions go into the template as they are, while expression captions are
        // evaluated now so the first paint shows them. List and combo boxes get no text here;
        // fill_items adds their items. A failed evaluation leaves the text empty and the dialog
        // still opens.
        if (item->caption_kind == DLGC_LITERAL && item->caption && item->kind != DLGK_LISTBOX &&
            item->kind != DLGK_COMBOBOX) {
            text = item->caption;
        } else if (item->caption_kind == DLGC_EXPRESSION && item->kind != DLGK_LISTBOX &&
                   item->kind != DLGK_COMBOBOX) {
            std::string oem;
            if (get_text(d, to_oem(item->caption).c_str(), 0, &oem) == 0) text = to_ansi(oem);
        }
        e |= t->u16(uint16_t(item->x)) | t->u16(uint16_t(item->y)) | t->u16(uint16_t(item->width)) |
             t->u16(uint16_t(item->height)) | t->u16(item->id) | t->u32(item->style) | t->text(item->cls) |
             t->text(text.c_str()) | t->u8(0);
    }
    return e;
}

// ---- Values of the controls --------------------------------------------------------------

bool on_value_is_text(const DIALGVALUE& on) {
    // Only a literal text on value makes the reads ask the interpreter for text; any other on
    // value asks for a number.
    return (on.flags & DLGV_LITERAL) && (on.flags & DLGV_TEXT);
}

// Is a value from the interpreter equal to a control's on value?
bool equals(const DIALGVALUE& on, uintptr_t value, uint16_t flags) {
    // A text on value matches only a text from the interpreter, compared in OEM. A number is read
    // as a double, either from a real's pointer or from a signed 32-bit value, and compared with
    // the on value's real or integer. An integer on value 1 matches an interpreter real 1.0.
    if (on.flags & DLGV_TEXT) return (flags & DLGV_TEXT) && value_text(value, flags) == to_oem(on.text);
    double v = 0;
    if (flags & DLGV_TEXT) return false;
    if (flags & DLGV_REAL) {
        if (value) std::memcpy(&v, reinterpret_cast<const void*>(value), sizeof v);
    } else {
        v = double(int32_t(uint32_t(value)));
    }
    return (on.flags & DLGV_REAL) ? v == on.real : v == double(on.integer);
}

// Stores a typed value into a binding.
uint16_t put_value(DIALGRECORD* d, const DIALGVALUE& binding, const DIALGVALUE& v) {
    // The binding's text names the variable. A bound value copies another variable's value with
    // the type get_data reports. Literal texts go out in OEM, reals as a pointer to a local copy,
    // and integers as the value; those pointers live only for the put_data call.
    const std::string name = to_oem(binding.text);
    if (v.flags & DLGV_BOUND) {
        uintptr_t value = 0;
        uint16_t flags = 0;
        if (uint16_t e = d->callbacks.get_data(to_oem(v.text).c_str(), 0, &value, &flags)) return e;
        return d->callbacks.put_data(name.c_str(), 0, value, flags);
    }
    if (v.flags & DLGV_TEXT) {
        const std::string text = to_oem(v.text);
        return d->callbacks.put_data(name.c_str(), 0, reinterpret_cast<uintptr_t>(text.c_str()), DLGV_TEXT);
    }
    if (v.flags & DLGV_REAL) {
        double real = v.real;
        return d->callbacks.put_data(name.c_str(), 0, reinterpret_cast<uintptr_t>(&real), DLGV_REAL);
    }
    return d->callbacks.put_data(name.c_str(), 0, uintptr_t(uint32_t(v.integer)), DLGV_INTEGER);
}

// Serves list and combo boxes through the control's own message numbers in msgs. A negative length
// gives an empty line, and a negative answer to the text request trims the buffer to nothing.
std::string list_line(HWND c, const DIALGLISTMSGS* m, int i) {
    const LRESULT n = SendMessage(c, m->get_text_len, WPARAM(i), 0);
    if (n < 0) return {};
    std::string s(size_t(n) + 1, '\0');
    s.resize(size_t(std::max<LRESULT>(SendMessage(c, m->get_text, WPARAM(i), reinterpret_cast<LPARAM>(s.data())), 0)));
    return s;
}

// Compares each line exactly, in order; the first match wins and -1 means none.
int find_line(HWND c, const DIALGLISTMSGS* m, const std::string& ansi) {
    const int n = int(SendMessage(c, m->get_count, 0, 0));
    for (int i = 0; i < n; ++i)
        if (list_line(c, m, i) == ansi) return i;
    return -1;
}

bool multi_select(const DIALGITEM* item) {
    return (item->style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) && item->kind == DLGK_LISTBOX;
}

// Saves the bound variables' values before the dialog can change them.
uint16_t save_variables(DIALGRECORD* d) {
    // Copies each bound variable's current value into the saved list through copy_data, so
    // end_dialog can restore them on Cancel. Option and check boxes read their binding, and text
    // and combo boxes their expression caption. A list box's value source is read index by index,
    // at most 0x7FFF lines, until the first nonzero answer, whether end or error. Any other error
    // stops the walk and is returned.
    const DIALGCALLBACKS& cb = d->callbacks;
    auto keep = [&](const char* ansi_name, int16_t index, uint16_t ask) -> uint16_t {
        const std::string name = to_oem(ansi_name);
        uintptr_t value = 0;
        uint16_t flags = ask;
        if (uint16_t e = cb.get_data(name.c_str(), index, &value, &flags)) return e;
        return cb.copy_data(&d->saved, name.c_str(), index, value, flags);
    };
    for (LISTNODE* n = d->controls.first; n; n = n->next) {
        const DIALGITEM* item = reinterpret_cast<DIALGITEM*>(n);
        uint16_t e = 0;
        switch (item->kind) {
            case DLGK_OPTION:
                if (item->data.option.binding.flags & DLGV_BOUND)
                    e = keep(item->data.option.binding.text, 0,
                             on_value_is_text(item->data.option.on) ? DLGV_TEXT : 0);
                break;
            case DLGK_CHECKBOX:
                if (item->data.check.binding.flags & DLGV_BOUND)
                    e = keep(item->data.check.binding.text, 0, on_value_is_text(item->data.check.on) ? DLGV_TEXT : 0);
                break;
            case DLGK_TEXTBOX:
            case DLGK_COMBOBOX:
                if (item->caption_kind == DLGC_EXPRESSION) e = keep(item->caption, 0, DLGV_TEXT);
                break;
            case DLGK_LISTBOX:
                if (item->data.list.value_source)
                    for (int16_t i = 0; i < 0x7FFF && keep(item->data.list.value_source, i, DLGV_TEXT) == 0; ++i) {
                    }
                break;
            default:
                break;
        }
        if (e) return e;
    }
    return 0;
}

// The items of a list or combo box from its item source.
uint16_t fill_items(DIALGRECORD* d, const DIALGITEM* item, HWND c) {
    // The control is emptied first, so a refill never doubles its items, and without an item
    // source it stays empty. Lines are read from index 0 until QX_DIALG_END; any other error is
    // returned.
    const DIALGLISTMSGS* m = item->data.list.msgs;
    SendMessage(c, m->reset, 0, 0);
    if (!item->data.list.item_source) return 0;
    const std::string source = to_oem(item->data.list.item_source);
    for (int16_t i = 0; i < 0x7FFF; ++i) {
        std::string text;
        const uint16_t e = get_text(d, source.c_str(), i, &text);
        if (e == QX_DIALG_END) break;
        if (e) return e;
        SendMessage(c, m->add_item, 0, reinterpret_cast<LPARAM>(to_ansi(text).c_str()));
    }
    return 0;
}

// first is true when the dialog opens and false on the reload after a nested dialog. On a reload,
// lists keep their items, and labels, frames, buttons, unbound boxes and captionless text boxes
// keep what they show. An expression caption is read once per control, for list boxes inside their
// own case, and the first error is returned.
uint16_t load_controls(DIALGRECORD* d, bool first) {
    for (LISTNODE* n = d->controls.first; n; n = n->next) {
        DIALGITEM* item = reinterpret_cast<DIALGITEM*>(n);
        HWND c = control_window(d, item);
        if (!c) continue;
        const bool expression = item->caption_kind == DLGC_EXPRESSION;
        std::string value;
        if (expression && item->kind != DLGK_LISTBOX)
            if (uint16_t e = get_text(d, to_oem(item->caption).c_str(), 0, &value)) return e;
        switch (item->kind) {
            case DLGK_LABEL:
            case DLGK_FRAME:
            case DLGK_BUTTON:
                if (first && expression) SetWindowText(c, to_ansi(value).c_str());
                break;
            case DLGK_TEXTBOX:
                // With a maximum length the control is limited and the value cut to it, so a
                // 10-character limit shows at most 10 characters of a longer variable.
                if (item->data.edit.max_len) {
                    SendMessage(c, EM_LIMITTEXT, item->data.edit.max_len, 0);
                    if (value.size() > item->data.edit.max_len) value.resize(item->data.edit.max_len);
                }
                // A literal caption is already in the template; a text box without a caption is
                // cleared only when the dialog opens.
                if (expression)
                    SetWindowText(c, to_ansi(value).c_str());
                else if (first && item->caption_kind == DLGC_NONE)
                    SetWindowText(c, "");
                break;
            case DLGK_OPTION:
            case DLGK_CHECKBOX: {
                if (expression) SetWindowText(c, to_ansi(value).c_str());
                const DIALGVALUE& b = item->kind == DLGK_OPTION ? item->data.option.binding : item->data.check.binding;
                const DIALGVALUE& on = item->kind == DLGK_OPTION ? item->data.option.on : item->data.check.on;
                // An unbound box starts unchecked and is left alone on reloads. A bound box is
                // checked exactly when its variable equals its on value.
                if (!(b.flags & DLGV_BOUND)) {
                    if (first) SendMessage(c, BM_SETCHECK, 0, 0);
                    break;
                }
                uintptr_t v = 0;
                uint16_t flags = on_value_is_text(on) ? DLGV_TEXT : 0;
                if (uint16_t e = d->callbacks.get_data(to_oem(b.text).c_str(), 0, &v, &flags)) return e;
                SendMessage(c, BM_SETCHECK, equals(on, v, flags) ? 1 : 0, 0);
                break;
            }
            case DLGK_LISTBOX: {
                if (first)
                    if (uint16_t e = fill_items(d, item, c)) return e;
                if (!expression) break;
                if (uint16_t e = get_text(d, to_oem(item->caption).c_str(), 0, &value)) return e;
                // In a multi-select box every selection is cleared before the match is selected;
                // in a single-select box a -1 from find_line clears the selection.
                const int at = find_line(c, item->data.list.msgs, to_ansi(value));
                if (multi_select(item)) {
                    SendMessage(c, LB_SETSEL, FALSE, -1);
                    if (at >= 0) SendMessage(c, LB_SETSEL, TRUE, at);
                } else {
                    SendMessage(c, LB_SETCURSEL, WPARAM(at), 0);
                }
                break;
            }
            case DLGK_COMBOBOX: {
                if (first)
                    if (uint16_t e = fill_items(d, item, c)) return e;
                std::string text;
                if (expression)
                    text = to_ansi(value);
                else if (item->caption_kind == DLGC_LITERAL && item->caption)
                    text = item->caption;
                else
                    break;
                // A matching line is selected; otherwise the text goes into the edit field as it
                // stands.
                const int at = find_line(c, item->data.list.msgs, text);
                if (at >= 0)
                    SendMessage(c, CB_SETCURSEL, WPARAM(at), 0);
                else
                    SetWindowText(c, text.c_str());
                break;
            }
            case DLGK_ICON:
                // The control stays hidden; paint_icons draws the icon itself.
                if (first) ShowWindow(c, SW_HIDE);
                break;
            default:
                break;
        }
    }
    return 0;
}

// Stores the controls' values into their variables; a failure comes back
// marked as a callback error.
uint16_t store_values(DIALGRECORD* d) {
    for (LISTNODE* n = d->controls.first; n; n = n->next) {
        const DIALGITEM* item = reinterpret_cast<DIALGITEM*>(n);
        HWND c = control_window(d, item);
        if (!c) continue;
        uint16_t e = 0;
        const bool checked = SendMessage(c, BM_GETCHECK, 0, 0) != 0;
        switch (item->kind) {
            case DLGK_OPTION:
                if (checked && (item->data.option.binding.flags & DLGV_BOUND))
                    e = put_value(d, item->data.option.binding, item->data.option.on);
                break;
            case DLGK_CHECKBOX:
                if (item->data.check.binding.flags & DLGV_BOUND)
                    e = put_value(d, item->data.check.binding, checked ? item->data.check.on : item->data.check.off);
                break;
            case DLGK_TEXTBOX:
            case DLGK_COMBOBOX:
                if (item->caption_kind == DLGC_EXPRESSION) {
                    std::string s(kMaxTextLen + 1, '\0');
                    s.resize(size_t(GetWindowText(c, s.data(), int(s.size()))));
                    const std::string text = to_oem(s.c_str());
                    e = d->callbacks.put_data(to_oem(item->caption).c_str(), 0,
                                              reinterpret_cast<uintptr_t>(text.c_str()), DLGV_TEXT);
                }
                break;
            case DLGK_LISTBOX: {
                if (!item->data.list.value_source) break;
                std::vector<int> selected;
                if (multi_select(item)) {
                    const LRESULT count = SendMessage(c, LB_GETSELCOUNT, 0, 0);
                    // A failed count, like a line over 4098 characters below, ends storing with
                    // kTooLong marked as a callback error.
                    if (count < 0) return kTooLong | kCallbackError;
                    selected.resize(size_t(count));
                    if (count) SendMessage(c, LB_GETSELITEMS, WPARAM(count), reinterpret_cast<LPARAM>(selected.data()));
                } else if (LRESULT at = SendMessage(c, LB_GETCURSEL, 0, 0); at >= 0) {
                    selected.push_back(int(at));
                }
                const std::string target = to_oem(item->data.list.value_source);
                for (size_t i = 0; i < selected.size() && !e; ++i) {
                    if (SendMessage(c, LB_GETTEXTLEN, WPARAM(selected[i]), 0) > kMaxTextLen) return kTooLong | kCallbackError;
                    const std::string text = to_oem(list_line(c, item->data.list.msgs, selected[i]).c_str());
                    e = d->callbacks.put_data(target.c_str(), int16_t(i), reinterpret_cast<uintptr_t>(text.c_str()),
                                              DLGV_TEXT);
                }
                break;
            }
            default:
                break;
        }
        if (e) return e | kCallbackError;
    }
    return 0;
}

// Ends with or without storing; 0 or the error.
uint16_t end_dialog(HWND w, DIALGRECORD* d, bool store) {
    // When the parent window is a running dialog, this dialog's saved values first go into the
    // parent's saved list. Without storing, the variables are restored only when the nested bit is
    // set, which DIALGNESTEDCALL sets on the dialog that opens a nested one. With storing, every
    // control is written back.
    if (DIALGRECORD* parent = record_of(GetParent(w))) d->callbacks.copy_list(&parent->saved, &d->saved);
    if (!store) {
        if (d->nested & 1) return d->callbacks.reset_vars(&d->saved);
        return 0;
    }
    return store_values(d);
}

// Errors already marked as callback errors stay as they are; the rest get kOwnError, so 88 becomes
// 0x4058, and DIALGCALL strips that mark.
uint16_t marked(uint16_t e) {
    return (e & kCallbackError) ? e : uint16_t(e | kOwnError);
}

// pressed is 0 for OK and -1 for Cancel; the saved values are freed because the dialog ends.
void finish(DIALGRECORD* d, int16_t pressed) {
    d->pressed = pressed;
    d->state = DLGS_ENDING;
    d->callbacks.free_data(&d->saved);
}

// The event number of a control's notification, or -1.
int event_of(uint16_t kind, UINT code) {
    // Text boxes report change 0, focus 1 and lost focus 2. List and combo boxes report
    // double-click 1, focus 2, lost focus 3 and selection 4, and combo edits 5. closing_events
    // uses the same lost-focus numbers.
    switch (kind) {
        case DLGK_BUTTON:
        case DLGK_OPTION:
        case DLGK_CHECKBOX:
            return code == BN_CLICKED ? kEvClick : -1;
        case DLGK_TEXTBOX:
            return code == EN_CHANGE ? 0 : code == EN_SETFOCUS ? 1 : code == EN_KILLFOCUS ? 2 : -1;
        case DLGK_LISTBOX:
            return code == LBN_DBLCLK ? 1 : code == LBN_SETFOCUS ? 2 : code == LBN_KILLFOCUS ? 3
                 : code == LBN_SELCHANGE ? 4 : -1;
        case DLGK_COMBOBOX:
            return code == CBN_DBLCLK ? 1 : code == CBN_SETFOCUS ? 2 : code == CBN_KILLFOCUS ? 3
                 : code == CBN_SELCHANGE ? 4 : code == CBN_EDITCHANGE ? 5 : -1;
        default:
            return -1;
    }
}

// pressed takes the id first. A nonzero answer from the click handler skips the button's own
// action. A nested button opens its dialog and this one stays running; an error there is put in
// end_code. Otherwise the dialog ends, storing only for DLGB_END. A top-level dialog then takes
// its return value from the literal or from the expression, cut to an integer and then to 16 bits,
// so a real 3.7 gives 3.
void command_button(HWND w, DIALGRECORD* d, DIALGITEM* item, UINT code) {
    d->pressed = int16_t(item->id);
    if (d->callbacks.object_event && code == BN_CLICKED && d->callbacks.object_event(item->object, kEvClick))
        return;
    const auto& b = item->data.button;
    if (b.mode == DLGB_NESTED) {
        uint16_t value = 0;
        if (uint16_t e = DIALGNESTEDCALL(w, b.nested, &value)) {
            d->end_code = marked(e);
            d->callbacks.free_data(&d->saved);
        }
        return;
    }
    if (uint16_t e = end_dialog(w, d, b.mode == DLGB_END)) {
        d->end_code = marked(e);
        return;
    }
    if (!record_of(GetParent(w))) {
        int32_t value = b.return_value;
        if (b.return_kind == DLGV_BOUND && b.return_expr) {
            const std::string name = to_oem(b.return_expr);
            uintptr_t v = 0;
            uint16_t flags = 0;
            if (uint16_t e = d->callbacks.get_data(name.c_str(), 0, &v, &flags)) {
                d->end_code = marked(e);
                return;
            }
            d->callbacks.copy_data(&d->saved, name.c_str(), 0, v, flags);
            if (flags & DLGV_TEXT)
                value = int32_t(NUMTEXTTODOUBLE(reinterpret_cast<const char*>(v), '.'));
            else if (flags & DLGV_REAL)
                value = int32_t(*reinterpret_cast<const double*>(v));
            else
                value = int32_t(uint32_t(v));
        }
        d->callbacks.free_data(&d->saved);
        d->return_value = uint16_t(value);
        d->state = DLGS_ENDING;
        return;
    }
    d->state = DLGS_ENDING;
    d->callbacks.free_data(&d->saved);
}

void set_window_props(HWND w, DIALGRECORD* d) {
    // Stores the record pointer as two 32-bit halves for record_of, the name as a global atom that
    // WM_DESTROY deletes, and a non-negative help context as two 16-bit halves.
    const uint64_t a = reinterpret_cast<uintptr_t>(d);
    SetProp(w, "Prophi", reinterpret_cast<HANDLE>(uintptr_t(a >> 32)));
    SetProp(w, "Proplo", reinterpret_cast<HANDLE>(uintptr_t(a & 0xFFFFFFFFu)));
    SetProp(w, "Dlgcustom", reinterpret_cast<HANDLE>(uintptr_t(GlobalAddAtom(d->name))));
    if (d->help_context >= 0) {
        const uint32_t v = uint32_t(d->help_context);
        SetProp(w, "Prophelphi", reinterpret_cast<HANDLE>(uintptr_t(v >> 16)));
        SetProp(w, "Prophelplo", reinterpret_cast<HANDLE>(uintptr_t(v & 0xFFFF)));
    }
}

// The focus goes to the default button when only frames, labels and icons
// stand before the first command button.
bool focus_default(DIALGRECORD* d) {
    // Frame, label, button gives true. A text box before the first button gives false, and so does
    // a list with no button.
    if (!d->default_button) return false;
    for (LISTNODE* n = d->controls.first; n; n = n->next) {
        const uint16_t kind = reinterpret_cast<DIALGITEM*>(n)->kind;
        if (kind == DLGK_BUTTON) return true;
        if (kind != DLGK_FRAME && kind != DLGK_LABEL && kind != DLGK_ICON) return false;
    }
    return false;
}

BOOL init_dialog(HWND w, DIALGRECORD* d) {
    // The window and its properties come first because record_of and control_window need them
    // while the controls load. Variables are saved before loading, so Cancel can bring back what
    // they held. An error goes into end_code, which the loop reads after the first message and
    // then ends. Returning FALSE after SetFocus keeps the system from choosing the focus itself.
    d->window = w;
    set_window_props(w, d);
    place(d);
    d->loaded = 1;
    uint16_t e = save_variables(d);
    if (!e) e = load_controls(d, true);
    if (e) {
        d->end_code = marked(e);
        return TRUE;
    }
    if (d->callbacks.object_event) d->callbacks.object_event(d->object, kEvOpened);
    UpdateWindow(w);
    if (focus_default(d)) {
        SetFocus(control_window(d, d->default_button));
        return FALSE;
    }
    return TRUE;
}

// Each visible icon item with an icon handle has its control hidden and its icon drawn at its
// rectangle mapped to pixels; BeginPaint and EndPaint validate the area.
void paint_icons(HWND w, DIALGRECORD* d) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    for (LISTNODE* n = d->controls.first; n; n = n->next) {
        const DIALGITEM* item = reinterpret_cast<DIALGITEM*>(n);
        if (item->kind != DLGK_ICON || !item->icon || !(item->style & WS_VISIBLE)) continue;
        if (HWND c = control_window(d, item)) ShowWindow(c, SW_HIDE);
        RECT r{item->x, item->y, item->x + item->width, item->y + item->height};
        MapDialogRect(w, &r);
        DrawIcon(dc, r.left, r.top, reinterpret_cast<HICON>(item->icon));
    }
    EndPaint(w, &ps);
}

// The lost-focus event of the control that has the focus, then the dialog's
// closing event, each run at once; the first answer that is not 0.
uint16_t closing_events(HWND w, DIALGRECORD* d) {
    // When object_event answers nonzero, check_events runs and its answer decides. The focused
    // control's lost-focus number is 2 for text boxes and 3 for list and combo boxes, and a
    // nonzero answer there skips the closing event.
    const DIALGCALLBACKS& cb = d->callbacks;
    auto run = [&](QXOBJHANDLE object, uint16_t event) -> uint16_t {
        if (!cb.object_event(object, event)) return 0;
        uint16_t word = 0;
        return cb.check_events ? cb.check_events(&word) : 0;
    };
    HWND focus = GetFocus();
    if (focus && IsChild(w, focus))
        if (DIALGITEM* item = item_of(d, GetDlgCtrlID(focus))) {
            const int event = item->kind == DLGK_TEXTBOX                                     ? 2
                              : item->kind == DLGK_LISTBOX || item->kind == DLGK_COMBOBOX ? 3
                                                                                            : -1;
            if (event >= 0)
                if (uint16_t a = run(item->object, uint16_t(event))) return a;
        }
    return run(d->object, kEvClosed);
}

}  // namespace

// The record arrives with WM_INITDIALOG from DIALGCALL. Later messages find it through the
// window's properties, and none is found before that or after WM_DESTROY removes them. Commands
// count only while the low byte of the state says running; the loop keeps the high byte whenever
// it changes the step.
QX_EXPORT BOOL DIALGDLGPROC(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_INITDIALOG) {
        auto* d = reinterpret_cast<DIALGRECORD*>(lp);
        return d ? init_dialog(w, d) : FALSE;
    }
    DIALGRECORD* d = record_of(w);
    if (!d) return FALSE;
    switch (msg) {
        case WM_COMMAND: {
            if ((d->state & 0xFF) != DLGS_RUNNING) return TRUE;
            const int id = LOWORD(wp);
            const UINT code = HIWORD(wp);
            if (id == IDOK || id == IDCANCEL) {
                // OK stores and Cancel restores. A failure is put in end_code, which ends the
                // loop; only success finishes with pressed 0 or -1.
                if (uint16_t e = end_dialog(w, d, id == IDOK))
                    d->end_code = marked(e);
                else
                    finish(d, id == IDOK ? 0 : -1);
                return TRUE;
            }
            DIALGITEM* item = item_of(d, id);
            if (!item) return FALSE;
            if (item->kind == DLGK_BUTTON) {
                command_button(w, d, item, code);
                return TRUE;
            }
            const int event = event_of(item->kind, code);
            if (event < 0 || !d->callbacks.object_event) return FALSE;
            // The notification becomes the control's event, and the handler's answer tells whether
            // the message was handled.
            return d->callbacks.object_event(item->object, uint16_t(event)) ? TRUE : FALSE;
        }
        case WM_PAINT:
            paint_icons(w, d);
            return TRUE;
        case WM_DESTROY:
            // Deletes the name atom and removes every property, so record_of finds nothing
            // afterwards, and clears window so is_running answers false.
            if (ATOM a = ATOM(reinterpret_cast<uintptr_t>(GetProp(w, "Dlgcustom")))) GlobalDeleteAtom(a);
            for (const char* p : {"Prophi", "Proplo", "Dlgcustom", "Prophelphi", "Prophelplo"}) RemoveProp(w, p);
            d->window = nullptr;
            return FALSE;
        default:
            return FALSE;
    }
}

// Runs the dialog modally with its own loop. The owner is disabled, the window is created modeless
// from the template, and messages are pumped until an end code or the ending state. new_window
// reports the dialog when it opens and the owner when it closes. The template block is freed when
// t goes out of scope.
QX_EXPORT uint16_t DIALGCALL(HWND owner, DIALGRECORD* d, uint16_t* return_value) {
    if (!d) return kInvalidParameter;
    TemplateWriter t;
    if (uint16_t e = build_template(d, &t)) return e;
    d->loaded = 1;
    d->pressed = -1;
    d->end_code = 0;
    d->return_value = 0;
    HWND had_focus = GetFocus();
    if (owner) EnableWindow(owner, FALSE);
    HWND w = CreateDialogIndirectSized(d->instance, t.data(), t.size(), owner, DIALGDLGPROC,
                                       reinterpret_cast<LPARAM>(d));
    t.release();
    if (!w) {
        if (owner) EnableWindow(owner, TRUE);
        d->loaded = 0;
        return kOutOfMemory;
    }
    const DIALGCALLBACKS& cb = d->callbacks;
    if (cb.new_window) cb.new_window(w, 1);
    d->state = DLGS_STARTING;
    PostMessage(w, kMsgTurn, 0, 0);

    uint16_t c = 0;
    while (true) {
        MSG m;
        // Nothing can arrive any more (a run without a display whose input
        // ended; GetMessage would answer that with a quit of its own making):
        // the dialog ends as Cancel and the program goes on.
        const bool input_ended = !PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE) && !WaitMessage();
        const BOOL got = input_ended ? FALSE : GetMessage(&m, nullptr, 0, 0);
        if (got <= 0) {
            // The program quits: the dialog ends as Cancel and the quit goes on.
            if (!input_ended) PostQuitMessage(int(m.wParam));
            // A dialog not already ending is sent Cancel directly, with the state forced to
            // running so the command is not ignored. If that did not end it, kEndCancelled is
            // recorded.
            if ((d->state & 0xFF) != DLGS_ENDING && d->end_code == 0 && IsWindow(w)) {
                d->state = uint16_t((d->state & 0xFF00) | DLGS_RUNNING);
                SendMessage(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                if ((d->state & 0xFF) != DLGS_ENDING && !d->end_code) d->end_code = kEndCancelled;
            }
            c = d->end_code;
            break;
        }
        // IsDialogMessage gives the dialog its keyboard handling; messages it does not take, and
        // any after the window is gone, are dispatched normally.
        if (!IsWindow(w) || !IsDialogMessage(w, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        if ((d->state & 0xFF) == DLGS_STARTING) d->state = uint16_t((d->state & 0xFF00) | DLGS_RUNNING);
        c = d->end_code;
        // A nonzero answer from check_events ends the dialog with that answer plus kCallbackError:
        // answer 5 gives 0x8005.
        if (!c && cb.check_events) {
            uint16_t word = 0;
            if (uint16_t answer = cb.check_events(&word)) {
                d->state = uint16_t((d->state & 0xFF00) | DLGS_ENDING);
                c = uint16_t(answer + kCallbackError);
            }
        }
        if (!c) {
            // A close request posts OK or Cancel, as DLGS_CANCEL chooses, and is then cleared, so
            // it passes through the dialog procedure like a pressed button. A focus request is
            // applied only to a visible, enabled window that lacks the focus, and it is cleared
            // either way.
            if (d->state & DLGS_CLOSE) {
                PostMessage(w, WM_COMMAND, MAKEWPARAM((d->state & DLGS_CANCEL) ? IDCANCEL : IDOK, BN_CLICKED), 0);
                d->state &= uint16_t(~(DLGS_CLOSE | DLGS_CANCEL));
            } else if (HWND f = d->focus_request) {
                if (f != GetFocus() && IsWindowVisible(f) && IsWindowEnabled(f)) SetFocus(f);
                d->focus_request = nullptr;
            }
        }
        // The loop leaves on any end code, or once a button or request has moved the state to
        // ending.
        if (c || (d->state & 0xFF) != DLGS_RUNNING) break;
    }
    // Lost-focus and closing events run only when the dialog ended without an error and its window
    // still exists; an answer becomes a callback error.
    if (!c && cb.object_event && IsWindow(w))
        if (uint16_t answer = closing_events(w, d)) c = uint16_t(answer + kCallbackError);

    // The owner is enabled again before the focus goes back, to the window that had it or else to
    // the owner, and only then is the dialog destroyed.
    d->state = DLGS_IDLE;
    if (cb.new_window) cb.new_window(owner, 0);
    if (owner) EnableWindow(owner, TRUE);
    if (had_focus && IsWindow(had_focus))
        SetFocus(had_focus);
    else if (owner)
        SetFocus(owner);
    if (IsWindow(w)) DestroyWindow(w);
    d->loaded = 0;
    d->window = nullptr;
    // kEndCancelled returns 0. A marked code loses kOwnError, so 0x4058 returns 88 while 0x8005
    // returns unchanged. Otherwise the return value is written and 0 returned.
    if (c == kEndCancelled) return 0;
    if (c > 0x3FFF) return uint16_t(c & ~kOwnError);
    if (return_value) *return_value = d->return_value;
    return 0;
}

QX_EXPORT uint16_t DIALGNESTEDCALL(HWND running, DIALGRECORD* nested, uint16_t* return_value) {
    // running is the window of the dialog that opens the nested one; without its record kTooLong
    // comes back. The nested bit makes a later Cancel there restore its saved variables. Its
    // controls are stored first so the nested dialog sees their values, and a storing error comes
    // back already marked. After success the controls are reloaded without refilling lists, and
    // repainted.
    DIALGRECORD* d = record_of(running);
    if (!d) return kTooLong;
    d->nested |= 1;
    if (uint16_t e = store_values(d)) return e;
    d->loaded = 0;
    const uint16_t r = DIALGCALL(running, nested, return_value);
    if (r == 0) {
        d->loaded = 1;
        if (uint16_t e = load_controls(d, false)) return marked(e);
        UpdateWindow(running);
    }
    return r;
}
