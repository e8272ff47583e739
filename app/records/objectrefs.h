// The reference texts of the objects of external fields: a field's text
// names its object as ".ole," and the object's number after the name.
#pragma once
#include <cstdint>

extern "C" {
// The object number of a reference text (".OLE," and a number, in any
// case), else OLE_NONE.
int32_t OLEREFNUMBER(const char* text);
// The reference text of an object for a field's text: its extension becomes
// ".ole," and the number (OLE_NONE: the extension is dropped).
void OLEWRITEREF(const char* text, char* out, uint16_t size, int32_t number);
}

// No object (object numbers of the objects store are positive).
inline constexpr int32_t OLE_NONE = int32_t(0x80000000u);
