// The function-key texts and the key files.
#pragma once
#include "interp/interp.h"

extern "C" {

// Copies source to destination (unless they are the same) turning every
// '~' into a double quote; QUOTETOTILDE the reverse.
void TILDETOQUOTE(char* destination, const char* source);
void QUOTETOTILDE(char* destination, const char* source);
// Releases the key file's lock, forgets its name, frees the 41 texts and
// stops a key text being typed.
void CLEARKEYS(void);

}  // extern "C"
