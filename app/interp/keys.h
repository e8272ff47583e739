// The function-key texts and the key files.
#pragma once
#include <cstdint>
#include <string>

#include "qx/namedfile.h"

extern "C" {

// Copies source to destination (unless they are the same) turning every
// '~' into a double quote; QUOTETOTILDE the reverse.
void TILDETOQUOTE(char* destination, const char* source);
void QUOTETOTILDE(char* destination, const char* source);
// Releases the key file's lock, forgets its name, frees the 41 texts and
// stops a key text being typed.
void CLEARKEYS(void);
// The bodies of LOAD KEY and SAVE KEY for a full path with its extension.
void LOADKEYFILE(const char* path);
void SAVEKEYFILE(const char* path);

}  // extern "C"

namespace qx::interp {

inline constexpr int kFunctionKeys = 41;

// The text of key n (0 to 40), or null when it is undefined.
const char* function_key_text(int n);
// Gives key n its own copy of a text (null or empty: undefined); false when
// memory is short (the key keeps its text).
bool set_function_key_text(int n, const char* text);
// The listing of KEY without operands: each key's number and text.
void list_function_keys();
// The full name of a key file (raises the path's error).
std::string key_file_path(const char* name);
// The lock record of the loaded key file.
NAMEDFILELOCK* key_file_lock();


}  // namespace qx::interp
