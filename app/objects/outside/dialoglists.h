// Bindings of dialog controls and the list controls' record.
#pragma once
#include <cstdint>
#include <string>

#include "objects/outside/dialogs.h"
#include "qxplat/wintypes.h"

namespace qx::objects::outside {

// A binding or literal for the dialog library: its flags (DLGV_*), and the
// binding name or literal text, whole number or real.
struct Binding {
    uint16_t flags = 0;
    std::string text;
    int32_t integer = 0;
    double real = 0;
    // The library's value argument: a whole number, a real's or a text's address.
    uintptr_t argument() const;
};

// A binding read from text (at most 4000 characters): a variable or field
// binds, any other expression is evaluated into a literal. wanted: DLGV_BOUND
// requires a binding, with DLGV_ARRAY a text array; DLGV_TEXT prefers text.
uint16_t binding_from_text(const DMLVALUE* text, uint16_t wanted, Binding* out);
// A value as a literal.
uint16_t binding_from_value(const DMLVALUE* value, Binding* out);
char decimal_character();

// The messages and answers of a list control.
struct ListMsgs {
    qxplat::UINT get_text_len, get_text, delete_item, insert_item, add_item, clear, count, get_sel, set_sel;
    qxplat::LRESULT error, no_space;
    uint32_t sort_style;
};

// The list controls' shared record.
struct DLGLIST : DLGCONTROL {
    const ListMsgs* msgs = nullptr;
    using DLGCONTROL::DLGCONTROL;
    uint16_t CreateEventPorts() override;
    qxplat::LRESULT send(qxplat::UINT message, qxplat::WPARAM wp = 0, qxplat::LPARAM lp = 0) {
        return DIALGITEMSENDMESSAGE(&pair, message, wp, lp);
    }
    bool multiple() const;
    virtual uint16_t GetListIndex(DMLVALUE* out);
    virtual uint16_t SetListIndex(int16_t n);
    // The number (from 1) of the first selected item at or after a 0-based position, or 0.
    virtual int32_t NextSelected(int32_t position);
};

DLGCONTROL* make_list_control(OBJECT* owner, core::OBCLASSDESC* desc);

}  // namespace qx::objects::outside
