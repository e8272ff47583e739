// The records of the Dialog and DialogControl classes and what their files
// share.
#pragma once
#include <cstdint>

#include "objects/core/core.h"
#include "objects/outside/outside.h"
#include "qx/dialg.h"

namespace qx::objects::outside {

using core::OBARGS;
using core::OBJECT;

struct DIALOGOBJECT : OBJECT {
    DIALGRECORD* record = nullptr;
    using OBJECT::OBJECT;
    uint16_t Remove() override;
    void Attach(void* r) override { record = static_cast<DIALGRECORD*>(r); }
    void* GetUnderlying() override { return record; }
    uint16_t SetName(const DMLVALUE* value) override;
};

// A control's object: the pair of its dialog record and control record.
struct DLGCONTROL : OBJECT {
    DIALGPAIR pair{};
    using OBJECT::OBJECT;
    void Attach(void* p) override {
        if (p) pair = *static_cast<DIALGPAIR*>(p);
    }
    void* GetUnderlying() override { return nullptr; }
    bool live() const { return pair.dialog && pair.dialog->window; }
    // The family's own operations, reached by the members of the same names.
    virtual uint16_t GetEnabled(DMLVALUE* out);
    virtual uint16_t SetEnabled(const DMLVALUE* value);
    virtual uint16_t GetCaption(DMLVALUE* out);
    virtual uint16_t SetCaption(const DMLVALUE* value);
    virtual uint16_t GetCaptionBinding(DMLVALUE* out);
    virtual uint16_t SetCaptionBinding(const DMLVALUE* value);
    virtual uint16_t SetFocus(OBARGS* args);
};

bool dialog_displayed(const DIALGRECORD* r);
uint16_t int_out(DMLVALUE* out, int32_t n);
uint16_t truth_out(DMLVALUE* out, bool b);
// Move's one to four arguments over x, y, width and height: 0 or the error.
uint16_t move_arguments(const OBARGS* args, int16_t place[4]);
// The control's object lets go of its records (its dialog is freed).
void forget_control(OBJECT* control);

}  // namespace qx::objects::outside
