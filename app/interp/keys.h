// The function-key texts and the key files.
#pragma once
#include <cstdint>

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
// The lock record of the loaded key file.
NAMEDFILELOCK* key_file_lock();

struct KeyHooks {
    void (*stop_playback)();  // the keyboard stops typing a key text
};

extern KeyHooks g_key_hooks;

}  // namespace qx::interp
