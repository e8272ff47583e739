// Property value lists: the fixed choices of a property (True/False, a
// COM port, a paper size) or an editor button (a colour, a procedure, a
// menu command). A member whose name ends in ",N" uses list N. The table
// is built once at start, of lists read from strings 29200-29254 (each read
// when first asked) and a few kinds of their own; the Object Properties
// window binds and asks them.
//
// Operations answer 0 for a result and 1 for none, as the lists' callers
// expect (FindValue and FindLabel: 1 is "not in the list").
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "objects/core/core.h"

namespace qx::objects::core {

// Flags of a list.
enum : uint16_t {
    VL_CHOICES = 0x01,  // entries to choose from
    VL_PAIRS = 0x02,    // entries are value=label pairs
    VL_EDITOR = 0x04,   // an editor button is offered
};
// Enumerate's flag: start again.
inline constexpr uint16_t VL_RESTART = 0x80;

struct VALUELIST {
    uint16_t flags = 0;
    virtual ~VALUELIST() = default;
    uint16_t GetFlags() const { return flags; }
    virtual uint16_t Enumerate(std::string* out, uint16_t how);
    virtual uint16_t GetEntry(std::string* out, uint16_t index);
    virtual uint16_t FindValue(const std::string& value, std::string* out);
    virtual uint16_t FindLabel(const std::string& label, std::string* out);
    virtual uint16_t GetCount();
    virtual void Bind(OBJECT* object);
    virtual OBJECT* FindObject(const std::string& name);
    virtual uint16_t GetEditKind(const std::string& value);
    virtual uint16_t Edit(DMLVALUE* value);
    virtual void SetAnchor(int32_t left_top, int32_t right_bottom, OBJECT* object);
};

inline constexpr uint16_t kValueListCount = 68;

// Builds the table: 0, or 1 when it cannot be had. A list that cannot be
// built stays null.
uint16_t BUILDPROPERTYVALUELISTS();
void FREEPROPERTYVALUELISTS();
// List n, or null.
VALUELIST* VALUELISTBYNUMBER(uint16_t n);

}  // namespace qx::objects::core
