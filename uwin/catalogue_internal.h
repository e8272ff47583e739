// Catalogue helpers shared inside the library.
#pragma once
#include <cstddef>
#include <cstdint>

namespace qx::uwin {

// Id of the token named by the first len characters of text (no regard to
// case), 0 when none.
uint16_t lookup_token_name(const char* text, size_t len);

// Reads one token at the start of text: its id and source length, or 0.
uint16_t parse_token(const char* text, uint16_t* length);

// Fills the menu procedure list and its name index; false when the index is full.
bool build_menu_procs();

}  // namespace qx::uwin
