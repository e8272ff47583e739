// The Model object: reflection over the class table and member tables, and
// the lasting state of the Object Properties window (its rectangle, the
// class, object and member shown, the history of shown objects and the
// iteration positions of its lists).
#pragma once
#include <cstdint>
#include <string>

#include "objects/core/core.h"

namespace qx::objects::core {

// One place of the history: the object (one use), the member selected on
// it and the list's top line.
struct MODELPLACE {
    OBJECT* object = nullptr;
    OBMEMBER* member = nullptr;
    int16_t top = 0;
};

inline constexpr int kHistoryPlaces = 21;

struct MODELOBJECT : OBJECT {
    OBCLASSDESC* class_position = nullptr;  // MODELNEXTCLASS
    OBMEMBER* member_shown = nullptr;
    OBJECT* object_shown = nullptr;  // one use
    OBCLASSDESC* class_shown = nullptr;
    std::string object_path;  // at most 31 characters
    uint16_t shown = 1;
    int16_t rect[4] = {};  // left, top, right, bottom
    uint16_t word = 0;
    MODELPLACE history[kHistoryPlaces];
    int current = 0;
    using OBJECT::OBJECT;
    ~MODELOBJECT() override;
};

void define_model(OBCLASSDESC* base, OBCLASSDESC* desc);
// The newest Model instance (the root object's), or null.
MODELOBJECT* OBCURRENTMODEL();
// The class-name ids: the lowest and how many (73).
void class_id_range(uint16_t* lowest, uint16_t* count);

void MODELHISTORYRESET(MODELOBJECT* model, const MODELPLACE& value);
void MODELHISTORYPUSH(MODELOBJECT* model, const MODELPLACE& value);
void MODELHISTORYUPDATE(MODELOBJECT* model, const MODELPLACE& value);
// 0, or 1 at the first place (Back) or before an empty place (Forward).
uint16_t MODELHISTORYBACK(MODELOBJECT* model, MODELPLACE* value);
uint16_t MODELHISTORYFORWARD(MODELOBJECT* model, MODELPLACE* value);
// Direction 2 asks for Back, any other for Forward.
bool MODELHISTORYCANMOVE(const MODELOBJECT* model, uint16_t direction);
// Bit 1: an object of the history is destroyed or held by nothing but the
// model; bit 2: the same of the object shown.
uint16_t MODELHISTORYSTATE(const MODELOBJECT* model);
// Lets go of every place.
void MODELHISTORYCLEAR(MODELOBJECT* model);
OBCLASSDESC* MODELNEXTCLASS(MODELOBJECT* model, uint16_t flags);
OBJECT* MODELNEXTOBJECT(uint16_t flags, OBCLASSDESC* desc);
// The next member whose kind has a bit of mask (0x80 restarts).
OBMEMBER* MODELNEXTMEMBER(OBCLASSDESC* desc, uint16_t mask);

}  // namespace qx::objects::core
